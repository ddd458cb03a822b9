/*
 * Checks each draw before it reaches the device. Allowed turns away a null device or too large a
 * count, and the guarded function then returns kDrawDropped without a device call. The two
 * user-pointer forms also reset the renderer's cached state afterwards, through the hooks held in
 * gRenderState.
 */
#include "game/core/util/DrawGuards.h"

#include "game/core/debug/bDebug.h"

#include <atomic>
#include <cstdio>

namespace {

// Both hooks start null, so draws made before the renderer registers them simply skip the cache
// reset.
DrawGuardRenderState gRenderState;
std::atomic<uint32_t> gDropped{0};

// True when the draw may go to the device; otherwise records the drop.
bool Allowed(const char* label, IDrawDevice* device, uint32_t primitiveCount)
{
    // The limit itself is excluded: 99,999 primitives pass, 100,000 are dropped.
    if (device != nullptr && primitiveCount < kMaxGuardedPrimitives) {
        return true;
    }
    // Relaxed is enough because the count publishes no other data.
    gDropped.fetch_add(1, std::memory_order_relaxed);
    char text[192];
    // The label is cut to 120 characters so the line fits: with a ten-digit count the text takes
    // at most 161 bytes, terminator included.
    std::snprintf(text, sizeof text, "Draw dropped: %u primitives in %.120s\n", primitiveCount,
                  label ? label : "(unnamed draw)");
    bDebugOutput(0, text);
    return false;
}

void AfterUserPointerDraw()
{
    if (gRenderState.resetRenderSlots) {
        gRenderState.resetRenderSlots();
    }
    if (gRenderState.setCachedIndexBuffer) {
        gRenderState.setCachedIndexBuffer(kUnknownIndexBuffer);
    }
}

} // namespace

void SetDrawGuardRenderState(const DrawGuardRenderState& state)
{
    gRenderState = state;
}

uint32_t GetDroppedDrawCount()
{
    return gDropped.load(std::memory_order_relaxed);
}

int32_t DrawIndexedPrimitiveGuarded(const char* label, IDrawDevice* device, int primitiveType,
                                    int32_t baseVertexIndex, uint32_t minVertexIndex, uint32_t numVertices,
                                    uint32_t startIndex, uint32_t primitiveCount)
{
    if (!Allowed(label, device, primitiveCount)) {
        return kDrawDropped;
    }
    // No cache reset here: this form draws from the buffers already bound.
    return device->DrawIndexedPrimitive(primitiveType, baseVertexIndex, minVertexIndex, numVertices, startIndex,
                                        primitiveCount);
}

int32_t DrawIndexedPrimitiveUPGuarded(const char* label, IDrawDevice* device, int primitiveType,
                                      uint32_t minVertexIndex, uint32_t numVertices, uint32_t primitiveCount,
                                      const void* indexData, int indexFormat, const void* vertexData,
                                      uint32_t vertexStride)
{
    if (!Allowed(label, device, primitiveCount)) {
        return kDrawDropped;
    }
    const int32_t result = device->DrawIndexedPrimitiveUP(primitiveType, minVertexIndex, numVertices, primitiveCount,
                                                          indexData, indexFormat, vertexData, vertexStride);
    // Runs even when the device reports failure, since the cached bindings can't be relied on
    // after the attempt. The result is held so the caller still gets the device's code.
    AfterUserPointerDraw();
    return result;
}

int32_t DrawPrimitiveUPGuarded(const char* label, IDrawDevice* device, int primitiveType, uint32_t primitiveCount,
                               const void* vertexData, uint32_t vertexStride)
{
    if (!Allowed(label, device, primitiveCount)) {
        return kDrawDropped;
    }
    const int32_t result = device->DrawPrimitiveUP(primitiveType, primitiveCount, vertexData, vertexStride);
    AfterUserPointerDraw();
    return result;
}
