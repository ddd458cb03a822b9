// The null device's resource creation: every request checked against the device's limits and
// the script's creation filter before the object is made.
#include <algorithm>

#include "host/d3d9/NullObjects.h"

namespace host::d3d9::null {

// ---- creation ----

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture) {
    // Held until return, so the checks, the filter's answer and the registration run as one step
    // against other calls that take mLock.
    std::lock_guard guard(mLock);
    const char* call = "CreateTexture";
    CheckThread(call);
    // The pointer is tested before it is written. Clearing it straight afterwards means that a
    // refusal further down leaves the caller with null instead of a stale pointer.
    if (!texture) return Invalid("%s without an output pointer", call);
    *texture = nullptr;
    if (width == 0 || height == 0) return Invalid("%s of %ux%u", call, width, height);
    bool depth = IsDepthFormat(format);
    // A depth format passes only together with D3DUSAGE_DEPTHSTENCIL, so D3DFMT_D24S8 with usage 0
    // is refused here. P8 is excluded by name, whatever IsColourFormat says of it.
    if (!(IsColourFormat(format) || (depth && (usage & D3DUSAGE_DEPTHSTENCIL))) || format == D3DFMT_P8)
        return Invalid("%s: format %u is not a texture format of this device", call, unsigned(format));
    if (width > mAdapter.caps.MaxTextureWidth || height > mAdapter.caps.MaxTextureHeight)
        return Invalid("%s of %ux%u, above the device's %ux%u", call, width, height, unsigned(mAdapter.caps.MaxTextureWidth),
                       unsigned(mAdapter.caps.MaxTextureHeight));
    // Only the top level is held to whole 4x4 blocks. An 8x8 texture passes, although its chain
    // goes on to 4x4, 2x2 and 1x1, and MakeLevel is given those small sizes as they are.
    if (IsBlockCompressed(format) && (width % 4 || height % 4))
        return Invalid("%s: a block-compressed texture of %ux%u (sides must be multiples of 4)", call, width, height);
    // The longest chain these sides allow. A request for 0 levels passes the comparison below and
    // is turned into this full count later.
    uint32_t chain = FullChain(width, height);
    if (levels > chain) return Invalid("%s: %u levels for %ux%u (at most %u)", call, levels, width, height, chain);
    if (usage & ~kTextureUsages) return Invalid("%s: usage 0x%X", call, unsigned(usage));
    // Direct3D 9 keeps textures the device renders into in the default pool, so the managed,
    // system-memory and scratch pools are refused for both usages.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) && pool != D3DPOOL_DEFAULT)
        return Invalid("%s: a render-target or depth texture must be in the default pool", call);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Invalid("%s: a dynamic texture cannot be managed", call);
    // Relies on D3DPOOL_SCRATCH (3) being the highest pool value: 0 to 3 pass, 4 and above do not.
    if (pool > D3DPOOL_SCRATCH) return Invalid("%s: pool %u", call, unsigned(pool));
    // Must come before the request is built, so that the filter, levelCount and the loop below see
    // the real number of levels and not 0.
    if (levels == 0) levels = chain;
    // Filled by position, so the order matters: after the sides come a depth of 1 and the level
    // count, then the byte length that buffers use (0 here). The two closing flags are set by
    // CreateRenderTarget and CreateDepthStencilSurface respectively.
    NullCreateRequest request{D3DRTYPE_TEXTURE, pool, usage, format, width, height, 1, levels, 0, false, false};
    // The script's filter comes after the device's own checks, so it sees only requests the device
    // would accept. It comes before the allocation, so a refusal has nothing to undo, and its code
    // is returned unchanged.
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<Texture>();
    object->kind = Kind::Texture;
    object->pool = pool;
    object->image.format = format;
    object->image.usage = usage;
    object->image.levelCount = levels;
    // Sides halve per level and stop at 1. For 256x64, level 6 is 4x1 and level 7 is 2x1, because
    // 64 >> 7 is 0 and is raised to 1.
    for (uint32_t i = 0; i < levels; ++i)
        object->image.levels.push_back(MakeLevel(format, std::max(1u, width >> i), std::max(1u, height >> i), 1));
    *texture = Register(std::move(object));
    return D3D_OK;
}

// Follows the same order as CreateTexture, with depth as a third side. There is no branch that
// lets a depth format in, and dynamic is the one usage bit accepted, so the rule tying render
// targets to the default pool is not needed here.
HRESULT Device::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                    D3DPOOL pool, IDirect3DVolumeTexture9** texture) {
    std::lock_guard guard(mLock);
    const char* call = "CreateVolumeTexture";
    CheckThread(call);
    if (!texture) return Invalid("%s without an output pointer", call);
    *texture = nullptr;
    if (width == 0 || height == 0 || depth == 0) return Invalid("%s of %ux%ux%u", call, width, height, depth);
    if (!IsColourFormat(format) || format == D3DFMT_P8) return Invalid("%s: format %u is not a volume format of this device", call, unsigned(format));
    // One limit serves the three sides. With an extent of 512, 512x512x512 passes and 513x1x1 is
    // refused.
    DWORD extent = mAdapter.caps.MaxVolumeExtent;
    if (width > extent || height > extent || depth > extent)
        return Invalid("%s of %ux%ux%u, above the device's %u", call, width, height, depth, unsigned(extent));
    // Depth is left out of the test because a compression block covers 4x4 texels within one
    // slice, so a volume of 8x8x3 is fine.
    if (IsBlockCompressed(format) && (width % 4 || height % 4))
        return Invalid("%s: a block-compressed volume of %ux%u (sides must be multiples of 4)", call, width, height);
    // Depth goes into the chain length too, since the loop below shrinks it along with the other
    // sides.
    uint32_t chain = FullChain(width, height, depth);
    if (levels > chain) return Invalid("%s: %u levels for %ux%ux%u (at most %u)", call, levels, width, height, depth, chain);
    if (usage & ~DWORD(D3DUSAGE_DYNAMIC)) return Invalid("%s: usage 0x%X", call, unsigned(usage));
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Invalid("%s: a dynamic texture cannot be managed", call);
    if (pool > D3DPOOL_SCRATCH) return Invalid("%s: pool %u", call, unsigned(pool));
    if (levels == 0) levels = chain;
    NullCreateRequest request{D3DRTYPE_VOLUMETEXTURE, pool, usage, format, width, height, depth, levels, 0, false, false};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<VolumeTexture>();
    object->kind = Kind::VolumeTexture;
    object->pool = pool;
    object->image.format = format;
    object->image.usage = usage;
    object->image.levelCount = levels;
    // The three sides are clamped separately: for 64x64x8, level 3 is 8x8x1 and level 4 is 4x4x1,
    // not 4x4x0.
    for (uint32_t i = 0; i < levels; ++i)
        object->image.levels.push_back(
            MakeLevel(format, std::max(1u, width >> i), std::max(1u, height >> i), std::max(1u, depth >> i)));
    *texture = Register(std::move(object));
    return D3D_OK;
}

// A cube has square faces, so a single edge stands for width and height in the checks, the request
// and the levels. The edge is compared with MaxTextureWidth.
HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** texture) {
    std::lock_guard guard(mLock);
    const char* call = "CreateCubeTexture";
    CheckThread(call);
    if (!texture) return Invalid("%s without an output pointer", call);
    *texture = nullptr;
    if (edge == 0) return Invalid("%s of edge 0", call);
    if (!IsColourFormat(format) || format == D3DFMT_P8) return Invalid("%s: format %u is not a cube format of this device", call, unsigned(format));
    if (edge > mAdapter.caps.MaxTextureWidth) return Invalid("%s of edge %u, above the device's %u", call, edge, unsigned(mAdapter.caps.MaxTextureWidth));
    if (IsBlockCompressed(format) && edge % 4) return Invalid("%s: a block-compressed cube of edge %u", call, edge);
    uint32_t chain = FullChain(edge);
    if (levels > chain) return Invalid("%s: %u levels for edge %u (at most %u)", call, levels, edge, chain);
    if (usage & ~kTextureUsages & ~DWORD(D3DUSAGE_DEPTHSTENCIL)) return Invalid("%s: usage 0x%X", call, unsigned(usage));
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return Invalid("%s: a render-target cube must be in the default pool", call);
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Invalid("%s: a dynamic texture cannot be managed", call);
    if (pool > D3DPOOL_SCRATCH) return Invalid("%s: pool %u", call, unsigned(pool));
    if (levels == 0) levels = chain;
    // The filter receives the edge as both width and height, and the level count of a single face,
    // not the total over six faces.
    NullCreateRequest request{D3DRTYPE_CUBETEXTURE, pool, usage, format, edge, edge, 1, levels, 0, false, false};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<CubeTexture>();
    object->kind = Kind::CubeTexture;
    object->pool = pool;
    object->image.format = format;
    object->image.usage = usage;
    object->image.levelCount = levels;
    object->image.faces = 6;
    // Levels are stored face by face in one flat list, so level i of face f sits at f * levelCount
    // + i. With edge 8 and 4 levels the list has 24 entries, and level 1 of face 2 is entry 9.
    // Code that indexes the list depends on this nesting of the loops.
    for (uint32_t f = 0; f < 6; ++f)
        for (uint32_t i = 0; i < levels; ++i)
            object->image.levels.push_back(MakeLevel(format, std::max(1u, edge >> i), std::max(1u, edge >> i), 1));
    *texture = Register(std::move(object));
    return D3D_OK;
}

// Buffers have no sides or level chain, so the checks come down to length, usage and pool. The fvf
// code is stored as given and is not part of what the filter sees.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer) {
    std::lock_guard guard(mLock);
    const char* call = "CreateVertexBuffer";
    CheckThread(call);
    if (!buffer) return Invalid("%s without an output pointer", call);
    *buffer = nullptr;
    if (length == 0) return Invalid("%s of 0 bytes", call);
    if (usage & ~kBufferUsages) return Invalid("%s: usage 0x%X", call, unsigned(usage));
    // A managed resource has its video copy refreshed by the runtime from system memory, which
    // Direct3D 9 does not allow together with dynamic usage.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Invalid("%s: a dynamic buffer cannot be managed", call);
    if (pool > D3DPOOL_SCRATCH) return Invalid("%s: pool %u", call, unsigned(pool));
    // Format, sides and levels stay unset for a vertex buffer. Its size travels in the length
    // field, which the texture calls leave at 0.
    NullCreateRequest request{D3DRTYPE_VERTEXBUFFER, pool, usage, D3DFMT_UNKNOWN, 0, 0, 0, 0, length, false, false};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<VertexBuffer>();
    object->kind = Kind::VertexBuffer;
    object->pool = pool;
    object->fvf = fvf;
    object->store.length = length;
    object->store.usage = usage;
    // The bytes are zeroed at creation, so the contents are defined before the first write.
    // data.size() equals store.length from here on.
    object->store.data.assign(length, 0);
    *buffer = Register(std::move(object));
    return D3D_OK;
}

// Works like CreateVertexBuffer, except that the format fixes the width of an index. It is
// therefore checked, passed to the filter and kept on the object.
HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer) {
    std::lock_guard guard(mLock);
    const char* call = "CreateIndexBuffer";
    CheckThread(call);
    if (!buffer) return Invalid("%s without an output pointer", call);
    *buffer = nullptr;
    if (length == 0) return Invalid("%s of 0 bytes", call);
    // Indices are 16 or 32 bits wide, and D3DFMT_UNKNOWN is refused like other formats. There is
    // no default width.
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return Invalid("%s: format %u is not an index format", call, unsigned(format));
    if (usage & ~kBufferUsages) return Invalid("%s: usage 0x%X", call, unsigned(usage));
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return Invalid("%s: a dynamic buffer cannot be managed", call);
    if (pool > D3DPOOL_SCRATCH) return Invalid("%s: pool %u", call, unsigned(pool));
    NullCreateRequest request{D3DRTYPE_INDEXBUFFER, pool, usage, format, 0, 0, 0, 0, length, false, false};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<IndexBuffer>();
    object->kind = Kind::IndexBuffer;
    object->pool = pool;
    object->format = format;
    object->store.length = length;
    object->store.usage = usage;
    object->store.data.assign(length, 0);
    *buffer = Register(std::move(object));
    return D3D_OK;
}

// The unnamed DWORD is the multisample quality. It is ignored, and the description below reports
// quality 0 whatever was asked for. The pool is not a parameter: it is fixed to the default pool.
HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   DWORD, BOOL lockable, IDirect3DSurface9** surface) {
    std::lock_guard guard(mLock);
    const char* call = "CreateRenderTarget";
    CheckThread(call);
    if (!surface) return Invalid("%s without an output pointer", call);
    *surface = nullptr;
    if (width == 0 || height == 0) return Invalid("%s of %ux%u", call, width, height);
    // Block-compressed formats are fine for textures but cannot be rendered into, so the test is
    // stricter than CreateTexture's.
    if (!IsColourFormat(format) || IsBlockCompressed(format) || format == D3DFMT_P8)
        return Invalid("%s: format %u is not a render-target format", call, unsigned(format));
    if (width > mAdapter.caps.MaxTextureWidth || height > mAdapter.caps.MaxTextureHeight)
        return Invalid("%s of %ux%u, above the device's limits", call, width, height);
    if (!IsSupportedMultiSample(multiSample)) return Invalid("%s: multisample type %u", call, unsigned(multiSample));
    // A multisampled target holds several samples per pixel and has no plain row layout to hand
    // out, so it must be resolved into another surface before it can be read.
    if (lockable && multiSample != D3DMULTISAMPLE_NONE) return Invalid("%s: a multisampled target cannot be lockable", call);
    // The first of the two closing flags is set, which tells the filter this is a
    // CreateRenderTarget call and not an offscreen surface, whose resource type is the same.
    NullCreateRequest request{D3DRTYPE_SURFACE, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, format, width, height, 1, 1, 0, true, false};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<Surface>();
    object->kind = Kind::Surface;
    object->pool = D3DPOOL_DEFAULT;
    // Also filled by position, in the field order of D3DSURFACE_DESC: the 0 after the multisample
    // type is the quality, and width and height come last.
    object->desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, 0, width, height};
    // BOOL is an integer, so a nonzero value other than 1 also counts as true.
    object->lockable = lockable != 0;
    // The memory is sized for one sample per pixel: the multisample type goes into the description
    // and does not reach MakeLevel.
    object->own = MakeLevel(format, width, height, 1);
    *surface = Register(std::move(object));
    return D3D_OK;
}

// Both unnamed parameters, the multisample quality and the discard flag, are ignored. As with
// render targets, the surface goes into the default pool.
HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                          DWORD, BOOL, IDirect3DSurface9** surface) {
    std::lock_guard guard(mLock);
    const char* call = "CreateDepthStencilSurface";
    CheckThread(call);
    if (!surface) return Invalid("%s without an output pointer", call);
    *surface = nullptr;
    if (width == 0 || height == 0) return Invalid("%s of %ux%u", call, width, height);
    if (!IsDepthFormat(format)) return Invalid("%s: format %u is not a depth format", call, unsigned(format));
    if (!IsSupportedMultiSample(multiSample)) return Invalid("%s: multisample type %u", call, unsigned(multiSample));
    // Here the second closing flag is set, marking a standalone depth surface for the filter.
    NullCreateRequest request{D3DRTYPE_SURFACE, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, format, width, height, 1, 1, 0, false, true};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<Surface>();
    object->kind = Kind::Surface;
    object->pool = D3DPOOL_DEFAULT;
    object->desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, 0, width, height};
    // The caller has no lockable argument here. The format decides, so D3DFMT_D16_LOCKABLE gives a
    // lockable surface and D3DFMT_D24S8 does not.
    object->lockable = format == D3DFMT_D16_LOCKABLE;
    object->own = MakeLevel(format, width, height, 1);
    *surface = Register(std::move(object));
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface) {
    std::lock_guard guard(mLock);
    const char* call = "CreateOffscreenPlainSurface";
    CheckThread(call);
    if (!surface) return Invalid("%s without an output pointer", call);
    *surface = nullptr;
    if (width == 0 || height == 0) return Invalid("%s of %ux%u", call, width, height);
    if (!IsColourFormat(format)) return Invalid("%s: format %u", call, unsigned(format));
    // Offscreen plain surfaces may live in the default, system-memory or scratch pool. Direct3D 9
    // has no managed kind.
    if (pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH) return Invalid("%s: pool %u", call, unsigned(pool));
    NullCreateRequest request{D3DRTYPE_SURFACE, pool, 0, format, width, height, 1, 1, 0, false, false};
    HRESULT hr = Filter(request);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<Surface>();
    object->kind = Kind::Surface;
    object->pool = pool;
    object->desc = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    // Lockable whichever pool was chosen, since no argument says otherwise.
    object->lockable = true;
    object->own = MakeLevel(format, width, height, 1);
    *surface = Register(std::move(object));
    return D3D_OK;
}

// Serves two uses: with a null query it only tells whether the type is supported, and with an
// output pointer it also makes the query. A null pointer is therefore no error here, unlike in the
// other creation calls.
HRESULT Device::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    std::lock_guard guard(mLock);
    CheckThread("CreateQuery");
    bool supported = std::find(mQueryTypes.begin(), mQueryTypes.end(), type) != mQueryTypes.end();
    if (!supported) {
        // An unsupported type is an ordinary answer, so it does not go through Invalid. The output
        // is still cleared if there is one.
        if (query) *query = nullptr;
        return D3DERR_NOTAVAILABLE;
    }
    if (!query) return D3D_OK;
    auto object = std::make_unique<Query>();
    object->kind = Kind::Query;
    object->pool = D3DPOOL_DEFAULT;
    object->type = type;
    *query = Register(std::move(object));
    return D3D_OK;
}

// Returns nothing, so a refused call is noticeable only through Invalid, and the previous ramp
// stays in force.
void Device::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) {
    std::lock_guard guard(mLock);
    CheckThread("SetGammaRamp");
    // One swap chain exists, number 0. The flags are 0 (no calibration) or D3DSGR_CALIBRATE (1),
    // so 2 and above are refused.
    if (swapChain != 0 || !ramp || flags > D3DSGR_CALIBRATE) {
        Invalid("SetGammaRamp(%u, 0x%X, %p)", swapChain, unsigned(flags), static_cast<const void*>(ramp));
        return;
    }
    // The ramp is copied whole, so the caller's memory is not needed afterwards. The counter below
    // rises for accepted calls only.
    mGamma = *ramp;
    ++mStats.gammaRampSets;
}

void Device::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) {
    std::lock_guard guard(mLock);
    // A refused call leaves the caller's ramp untouched.
    if (swapChain != 0 || !ramp) {
        Invalid("GetGammaRamp(%u)", swapChain);
        return;
    }
    *ramp = mGamma;
}

} // namespace host::d3d9::null
