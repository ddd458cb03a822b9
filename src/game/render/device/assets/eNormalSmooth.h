#pragma once
// Normal smoothing across seams: solids that meet at seams (car panels) average their normals
// there. Samples (chunk 0x134018, 8 bytes: u32 seam key, u8 group, i8 x, y, z; v stands for
// v / 127) sorted by key; targets (chunk 0x134019, 12 bytes: u32 seam key, u32 group mask, u32
// vertex number).
#include <cstddef>
#include <cstdint>

struct eSolid;

struct eNormalSample {
    uint32_t key = 0;
    uint8_t group = 0;
    int8_t x = 0, y = 0, z = 0;
};

constexpr int kSmoothMaxSolids = 256;

// Decodes n samples of 8 bytes.
void eDecodeNormalSamples(const uint8_t* bytes, int n, eNormalSample* out);
// 0 for a null array or negative count, else 1: merges the samples of every solid with a
// smoothing record (k-way by key; equal keys: the earlier solid first) and applies them to each.
int eSmoothVertices(eSolid** solids, int count);
// Up to 256 loaded solids found by hash; returns eSmoothVertices' result.
int eSmoothSolidsByHash(const uint32_t* hashes, int count);
// Writes the averaged normal of every target of the solid whose key has samples; returns the
// vertices written. The normal writer is the solid's vertex access (tests may replace it).
int eApplySmoothNormals(eSolid* solid, const eNormalSample* samples, int n);
using eSmoothNormalWriter = bool (*)(eSolid* solid, uint32_t vertex, float x, float y, float z);
void eSetSmoothNormalWriter(eSmoothNormalWriter writer);
