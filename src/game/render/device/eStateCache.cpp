/*
 * Filters Direct3D 9 state changes: a cached setter compares its argument with the value recorded
 * in gStateCache, skips the device call on a match, and otherwise records the value and forwards
 * it. The cached setters share that one global, so a change made on the device by another route
 * leaves an entry stale until an invalidation function marks it unknown. A static object does this
 * once at start-up and also fills the two constant blocks.
 */
#include "game/render/device/eStateCache.h"

#include "game/render/device/assets/cParamScope.h"

#include "host/d3d9/D3D9.h"

#include <cstring>

using namespace host::d3d9;

eStateCache gStateCache;
alignas(16) float gIdentityConstants[16];
alignas(16) float gClearedConstants[16];

namespace {

// Every entry starts unknown, as after InvalidateStateCaches.
struct StateCacheStartup {
    StateCacheStartup()
    {
        // gStateCache begins as zero bytes, and 0 is a real value for a render state or a null
        // texture. Without this call a first set to 0 would look unchanged and be skipped.
        InvalidateStateCaches();
        InitShaderConstantBlocks();
    }
} gStateCacheStartup;

} // namespace

void InvalidateTextureCache()
{
    for (uintptr_t& t : gStateCache.samplerTextures)
        t = kStateUnknown;
    // The binder's cache of bound scopes stands for textures the device may no longer hold.
    eInvalidateScopeBindings();
}

void InvalidateStreamCache()
{
    for (eStreamCacheEntry& s : gStateCache.streams)
        s = {kStateUnknown, kStateUnknown, kStateUnknown};
}

void InvalidateStateCaches()
{
    InvalidateTextureCache();
    gStateCache.indexBuffer = kStateUnknown;
    InvalidateStreamCache();
    for (uint32_t& v : gStateCache.renderStates)
        v = kStateUnknown;
    gStateCache.vertexShader = nullptr;
    gStateCache.pixelShader = nullptr;
    gStateCache.vertexDeclaration = kStateUnknown;
}

void InitShaderConstantBlocks()
{
    for (int i = 0; i < 16; ++i)
        gIdentityConstants[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    std::memset(gClearedConstants, 0, sizeof gClearedConstants);
}

int32_t SetStreamSourceCached(IDirect3DDevice9* device, uint32_t stream, IDirect3DVertexBuffer9* buffer,
                              uint32_t offset, uint32_t stride)
{
    if (stream < kCachedStreams) {
        eStreamCacheEntry& e = gStateCache.streams[stream];
        const uintptr_t b = reinterpret_cast<uintptr_t>(buffer);
        // An unknown buffer field marks the whole entry unknown. Null is stored as 0, so a
        // repeated (null, 0, 0) makes no call, while the same buffer with stride 24 instead of 32
        // does.
        if (e.buffer == b && e.offset == offset && e.stride == stride && e.buffer != kStateUnknown)
            return 0;
        e = {b, offset, stride};
    }
    return device->SetStreamSource(stream, buffer, offset, stride);
}

int32_t SetRenderStateDirect(IDirect3DDevice9* device, uint32_t state, uint32_t value)
{
    // The cache entry keeps its old value, so mixing this with SetRenderStateCached for one state
    // could make that function skip a value the device no longer holds.
    return device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

int32_t SetRenderStateCached(IDirect3DDevice9* device, uint32_t state, uint32_t value)
{
    if (state < uint32_t(kCachedRenderStates)) {
        uint32_t& cached = gStateCache.renderStates[state];
        if (cached == value && cached != kStateUnknown)
            return 0;
        cached = value;
    }
    return device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}

int32_t SetTextureCached(IDirect3DDevice9* device, uint32_t sampler, IDirect3DBaseTexture9* texture)
{
    if (sampler < uint32_t(kCachedSamplers)) {
        uintptr_t& cached = gStateCache.samplerTextures[sampler];
        const uintptr_t t = reinterpret_cast<uintptr_t>(texture);
        if (cached == t && cached != kStateUnknown)
            return 0;
        cached = t;
    }
    return device->SetTexture(sampler, texture);
}

int32_t SetIndicesCached(IDirect3DDevice9* device, IDirect3DIndexBuffer9* indices)
{
    const uintptr_t i = reinterpret_cast<uintptr_t>(indices);
    if (gStateCache.indexBuffer == i && i != kStateUnknown)
        return 0;
    gStateCache.indexBuffer = i;
    return device->SetIndices(indices);
}

int32_t SetVertexShaderCached(IDirect3DDevice9* device, IDirect3DVertexShader9* shader)
{
    // Null fails the first test and is sent every time, and the next real shader after it is sent
    // as well.
    if (shader && gStateCache.vertexShader == shader)
        return 0;
    gStateCache.vertexShader = shader;
    return device->SetVertexShader(shader);
}

int32_t SetPixelShaderCached(IDirect3DDevice9* device, IDirect3DPixelShader9* shader)
{
    if (shader && gStateCache.pixelShader == shader)
        return 0;
    gStateCache.pixelShader = shader;
    return device->SetPixelShader(shader);
}

int32_t SetVertexDeclarationCached(IDirect3DDevice9* device, IDirect3DVertexDeclaration9* declaration)
{
    const uintptr_t d = reinterpret_cast<uintptr_t>(declaration);
    if (gStateCache.vertexDeclaration == d && d != kStateUnknown)
        return 0;
    gStateCache.vertexDeclaration = d;
    return device->SetVertexDeclaration(declaration);
}
