#pragma once
// Guarded forms of three draw calls: a draw of 100,000 primitives or more is not passed to the
// device. Such a draw is reported as a failure (kDrawDropped) and counted, and a debug line
// names the caller's label, so an oversized batch never passes for drawn.
#include <cstdint>

// The three draw calls of the device the guards sit in front of (the renderer's device
// implements it). Results are the device's result codes (0 success).
class IDrawDevice {
public:
    virtual ~IDrawDevice() = default;
    virtual int32_t DrawIndexedPrimitive(int primitiveType, int32_t baseVertexIndex, uint32_t minVertexIndex,
                                         uint32_t numVertices, uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual int32_t DrawIndexedPrimitiveUP(int primitiveType, uint32_t minVertexIndex, uint32_t numVertices,
                                           uint32_t primitiveCount, const void* indexData, int indexFormat,
                                           const void* vertexData, uint32_t vertexStride) = 0;
    virtual int32_t DrawPrimitiveUP(int primitiveType, uint32_t primitiveCount, const void* vertexData,
                                    uint32_t vertexStride) = 0;
};

constexpr uint32_t kMaxGuardedPrimitives = 100000;
// Result of a dropped draw: the device's "invalid call".
constexpr int32_t kDrawDropped = int32_t(0x8876086Cu);
// Written into the renderer's cached index buffer after a user-pointer draw, so the next
// index-buffer bind always reaches the device.
constexpr uint32_t kUnknownIndexBuffer = 0x00ABCDEF;

// The renderer's cached state that a user-pointer draw invalidates (registered by the renderer;
// either hook may be null).
struct DrawGuardRenderState {
    void (*resetRenderSlots)() = nullptr;            // mark the cached stream words unknown
    void (*setCachedIndexBuffer)(uint32_t) = nullptr; // store the cached index-buffer word
};
void SetDrawGuardRenderState(const DrawGuardRenderState& state);

int32_t DrawIndexedPrimitiveGuarded(const char* label, IDrawDevice* device, int primitiveType,
                                    int32_t baseVertexIndex, uint32_t minVertexIndex, uint32_t numVertices,
                                    uint32_t startIndex, uint32_t primitiveCount);
int32_t DrawIndexedPrimitiveUPGuarded(const char* label, IDrawDevice* device, int primitiveType,
                                      uint32_t minVertexIndex, uint32_t numVertices, uint32_t primitiveCount,
                                      const void* indexData, int indexFormat, const void* vertexData,
                                      uint32_t vertexStride);
int32_t DrawPrimitiveUPGuarded(const char* label, IDrawDevice* device, int primitiveType, uint32_t primitiveCount,
                               const void* vertexData, uint32_t vertexStride);

// Draws dropped by the guards since start.
uint32_t GetDroppedDrawCount();
