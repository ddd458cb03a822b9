#pragma once
// The device state cache: the last value the renderer gave the device for each render state,
// sampler texture, the index buffer, the vertex streams and the two shaders, so that unchanged
// values are not sent again. An entry holding kStateUnknown (0x00ABCDEF) is unknown: the next set
// reaches the device whatever the value (so a real value of 0x00ABCDEF is sent every time). The
// shader entries use null as their unknown value. Render thread only; no lock.
//
// Also the two constant blocks that shaders read: gIdentityConstants (the 4x4 identity, the sprite
// manager's global parameter block) and a second 64-byte block cleared at start-up.
#include <cstdint>

namespace host::d3d9 {
class IDirect3DDevice9;
class IDirect3DBaseTexture9;
class IDirect3DIndexBuffer9;
class IDirect3DVertexBuffer9;
class IDirect3DVertexShader9;
class IDirect3DPixelShader9;
class IDirect3DVertexDeclaration9;
} // namespace host::d3d9

constexpr uint32_t kStateUnknown = 0x00ABCDEF;
constexpr int kCachedRenderStates = 208;
constexpr int kCachedSamplers = 16;
constexpr int kCachedStreams = 8;

struct eStreamCacheEntry {
    uintptr_t buffer;
    uint32_t offset;
    uint32_t stride;
};

struct eStateCache {
    uint32_t renderStates[kCachedRenderStates];
    uintptr_t samplerTextures[kCachedSamplers];
    uintptr_t indexBuffer;
    eStreamCacheEntry streams[kCachedStreams];
    host::d3d9::IDirect3DVertexShader9* vertexShader;
    host::d3d9::IDirect3DPixelShader9* pixelShader;
    uintptr_t vertexDeclaration;
};
extern eStateCache gStateCache;

alignas(16) extern float gIdentityConstants[16];
alignas(16) extern float gClearedConstants[16];

// Every entry unknown (called by the device object's constructor, after every device creation and
// after every reset).
void InvalidateStateCaches();
void InvalidateTextureCache();
void InvalidateStreamCache();
// The identity into gIdentityConstants, zeros into the second block.
void InitShaderConstantBlocks();

// 0 without a device call when the stream already holds exactly (buffer, offset, stride);
// otherwise stores the triple and returns SetStreamSource's result.
int32_t SetStreamSourceCached(host::d3d9::IDirect3DDevice9* device, uint32_t stream,
                              host::d3d9::IDirect3DVertexBuffer9* buffer, uint32_t offset, uint32_t stride);
// SetRenderState without consulting the cache (states that are never cached).
int32_t SetRenderStateDirect(host::d3d9::IDirect3DDevice9* device, uint32_t state, uint32_t value);

// The cached sets the state manager and the sprite and instance managers use: the device is called
// only when the value differs from the cached one or the entry is unknown. States and samplers
// beyond the cache always reach the device.
int32_t SetRenderStateCached(host::d3d9::IDirect3DDevice9* device, uint32_t state, uint32_t value);
int32_t SetTextureCached(host::d3d9::IDirect3DDevice9* device, uint32_t sampler,
                         host::d3d9::IDirect3DBaseTexture9* texture);
int32_t SetIndicesCached(host::d3d9::IDirect3DDevice9* device, host::d3d9::IDirect3DIndexBuffer9* indices);
int32_t SetVertexShaderCached(host::d3d9::IDirect3DDevice9* device, host::d3d9::IDirect3DVertexShader9* shader);
int32_t SetPixelShaderCached(host::d3d9::IDirect3DDevice9* device, host::d3d9::IDirect3DPixelShader9* shader);
int32_t SetVertexDeclarationCached(host::d3d9::IDirect3DDevice9* device,
                                   host::d3d9::IDirect3DVertexDeclaration9* declaration);
