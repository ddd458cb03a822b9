#pragma once
// The immediate geometry ring: three frames, each a dynamic write-only vertex buffer of 15,000
// 32-byte vertices (position 3 floats, colour ABGR word, texture coordinates 2 floats, 8 bytes
// unused) kept locked, and up to 50 batches {matrix, texture, vertex count, first vertex}. The
// game thread fills the current frame between BeginImmediateBatch and EndImmediateBatch; the frame
// kick advances the ring (0, 1, 2, 0, ...).
#include "game/core/math/bMatrix.h"

#include <cstdint>

namespace host::d3d9 {
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class IDirect3DBaseTexture9;
} // namespace host::d3d9

constexpr uint32_t kImmediateVertices = 15000;
constexpr uint32_t kImmediateVertexBytes = 32;
constexpr uint32_t kImmediateBufferBytes = kImmediateVertices * kImmediateVertexBytes; // 480,000
constexpr uint32_t kImmediateBatches = 50;

struct eImmediateVertex {
    float x, y, z;
    uint32_t colour; // ABGR byte order
    float s, t;
    uint32_t unused[2];
};
static_assert(sizeof(eImmediateVertex) == kImmediateVertexBytes);

struct eImmediateBatch {
    bMatrix4 matrix;
    host::d3d9::IDirect3DBaseTexture9* texture;
    uint32_t vertexCount;
    uint32_t firstVertex;
};

struct eImmediateFrame {
    host::d3d9::IDirect3DVertexBuffer9* buffer = nullptr;
    eImmediateVertex* write = nullptr; // the locked buffer
    eImmediateBatch batches[kImmediateBatches] = {};
    uint32_t batchCount = 0;
    uint32_t positions = 0, colours = 0, texCoords = 0;
    uint8_t batchOpen = 0;
};

struct eImmediateRing {
    eImmediateFrame frames[3];
    int current = 0;
};
extern eImmediateRing gImmediateRing;

// Creates the three buffers and locks each whole; false when a buffer cannot be made (that frame
// then records nothing).
bool CreateImmediateRing(host::d3d9::IDirect3DDevice9* device);
void ReleaseImmediateRing();
void AdvanceImmediateRing();
// False when 50 batches are open already or fewer than vertexCount vertices remain.
bool BeginImmediateBatch(host::d3d9::IDirect3DBaseTexture9* texture, uint32_t vertexCount, const bMatrix4* matrix);
void AddPosition(float x, float y, float z);
// ARGB in; stored with the red and blue bytes swapped.
void AddColour(uint32_t argb);
void AddTexCoord(float s, float t);
void EndImmediateBatch();
