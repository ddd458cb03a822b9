/*
 * Creates, binds and releases the surfaces the renderer draws into, through one table of records
 * indexed by target id. Creation and binding read the device, sizes and options from a fresh
 * environment, which an installed source can replace. CreateDeviceRenderTargets fills the table,
 * SetRenderTarget binds a record with its viewport and clear rule, and ReleaseAllRenderTargets
 * empties it. Record 6 also has per-frame state: its clear marks it drawn, eResolveDepthTexture
 * marks it resolved, eDepthTextureOfFrame tests both marks and eEndDepthTextureFrame drops them.
 */
#include "game/render/device/eRenderTargets.h"

#include "game/core/debug/bTicker.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderHooks.h"
#include "host/DebugOutput.h"

using namespace host::d3d9;

eRenderTarget gRenderTargets[kRenderTargetCount];
eRenderTarget* gCurrentRenderTarget = nullptr;
cGlobalPlat gGlobalPlat;

namespace {

eRenderTargetEnvironmentSource gEnvironmentSource = nullptr;
uint32_t gTimedPhaseStart = 0;
// The depth views cleared and drew the depth texture this frame (render thread).
bool gDepthTextureDrawn = false;
// With anti-aliasing: their multisampled surface was resolved into the texture since.
bool gDepthTextureResolved = false;

// Whether record 6 draws into a surface of its own instead of its texture's level 0.
bool DepthTextureHasOwnSurface(const eRenderTarget& r)
{
    // GetSurfaceLevel adds a reference, which is given back below. Only the pointers are compared:
    // without anti-aliasing the record's surface came from this same call, so they match.
    IDirect3DSurface9* level = nullptr;
    if (r.texture == nullptr || FAILED(r.texture->GetSurfaceLevel(0, &level)) || level == nullptr)
        return false;
    const bool own = level != r.surface;
    level->Release();
    return own;
}

// The program's environment: the display configuration and its device object.
eRenderTargetEnvironment DisplayEnvironment()
{
    eRenderTargetEnvironment env;
    env.device = gD3DDevice;
    eDisplayConfig& display = GetRenderDisplayConfig();
    env.engine = display.Engine();
    env.windowed = display.mWindowed != 0;
    env.windowWidth = uint32_t(display.GetOption(20));
    env.windowHeight = uint32_t(display.GetOption(21));
    if (const DisplayMode* mode = display.GetCurrentMode()) {
        env.modeWidth = mode->width;
        env.modeHeight = mode->height;
        env.colourFormat = mode->backBufferFormat;
    }
    // The engine's render-target format takes precedence over the display mode's back-buffer
    // format.
    if (env.engine)
        env.colourFormat = env.engine->mRenderTargetFormat;
    env.antiAliasLevel = display.GetOption(2);
    env.multisampledR32F = env.engine && env.engine->mR32FAntiAlias != 0;
    env.smokeBuffers = display.HasSmokeBuffers();
    env.multiGpu = display.mMultiGpuConfigured != 0;
    env.carEffectDetail = display.GetOption(7);
    env.roadReflection = display.GetOption(6);
    env.worldShadows = display.GetOption(14);
    // Lets target creation write option 14 back to the configuration when the shadow map cannot be
    // made.
    env.setWorldShadows = [](int v) { GetRenderDisplayConfig().SetOption(14, v); };
    return env;
}

void TargetMessage(const char* text)
{
    host::DebugOutput(text);
}

// In full screen without a current mode both sizes stay 0, and CreateRenderTarget then refuses to
// make a target.
void ScreenSize(const eRenderTargetEnvironment& env, uint32_t* w, uint32_t* h)
{
    *w = env.windowed ? env.windowWidth : env.modeWidth;
    *h = env.windowed ? env.windowHeight : env.modeHeight;
}

void ReleaseRecordObjects(eRenderTarget& r)
{
    SafeRelease(r.surface);
    // Kinds 1 and 6 borrow the device's depth surface without a reference of their own. Releasing
    // it here would take away the one that record 0 holds, so their pointer is only dropped.
    if (r.kind != 1 && r.kind != 6)
        SafeRelease(r.depth);
    else
        r.depth = nullptr;
    SafeRelease(r.texture);
    r.created = 0;
}

// A texture of width x height (levels), its level-0 surface and a depth surface of the same size.
bool CreateTextureSurfaceDepth(IDirect3DDevice9* device, uint32_t width, uint32_t height, uint32_t levels,
                               D3DFORMAT colour, D3DFORMAT depth, IDirect3DTexture9** texture,
                               IDirect3DSurface9** surface, IDirect3DSurface9** depthSurface)
{
    // True only when all three objects exist. After a partial failure the objects already made
    // stay in the output pointers; the callers pass the engine's map holders, so
    // ReleaseAllRenderTargets still finds and releases them.
    if (!device)
        return false;
    if (FAILED(device->CreateTexture(width, height, levels, D3DUSAGE_RENDERTARGET, colour, D3DPOOL_DEFAULT, texture)))
        *texture = nullptr;
    if (*texture && FAILED((*texture)->GetSurfaceLevel(0, surface)))
        *surface = nullptr;
    if (FAILED(device->CreateDepthStencilSurface(width, height, depth, D3DMULTISAMPLE_NONE, 0, 1, depthSurface)))
        *depthSurface = nullptr;
    return *texture && *surface && *depthSurface;
}

} // namespace

void eSetRenderTargetEnvironment(eRenderTargetEnvironmentSource source)
{
    gEnvironmentSource = source;
}

// With no source installed, or after null is set, the display configuration supplies the values.
// The result is a snapshot: later option changes show only in the next call.
eRenderTargetEnvironment eCurrentRenderTargetEnvironment()
{
    return gEnvironmentSource ? gEnvironmentSource() : DisplayEnvironment();
}

bool eRenderTargetClearsDepth(int kind)
{
    return kind != 1 && kind != 3;
}

// Kinds 2, 4, 5, 7 and 17 upwards keep their colour on a clear. SetRenderTarget overrides both
// rules with several graphics processors, and for kind 1.
bool eRenderTargetClearsColour(int kind)
{
    return kind == 0 || kind == 1 || kind == 3 || kind == 6 || (kind >= 8 && kind <= 16);
}

D3DMULTISAMPLE_TYPE eMultisampleOfLevel(int level)
{
    // Levels 1, 2 and 3 give 2, 4 and 8 samples; every other value, negative ones included, turns
    // multisampling off.
    switch (level) {
    case 1: return D3DMULTISAMPLE_2_SAMPLES;
    case 2: return D3DMULTISAMPLE_4_SAMPLES;
    case 3: return D3DMULTISAMPLE_8_SAMPLES;
    default: return D3DMULTISAMPLE_NONE;
    }
}

// Stores the pointers as given, without adding references. The created flag decides ownership:
// when set, releasing the record releases its objects; when clear, they belong to someone else and
// are only forgotten.
void RegisterRenderTarget(int id, int view, IDirect3DTexture9* texture, IDirect3DSurface9* surface,
                          IDirect3DSurface9* depth, int width, int height, bool created)
{
    if (id < 0 || id >= kRenderTargetCount)
        return;
    eRenderTarget& r = gRenderTargets[id];
    r.kind = id;
    r.view = view;
    r.texture = texture;
    r.surface = surface;
    r.depth = depth;
    r.width = width;
    r.height = height;
    r.inUse = 1;
    r.created = created ? 1 : 0;
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (surface && env.device) {
        env.device->SetRenderTarget(0, surface);
        // Direct3D 9 wants a bound depth surface to suit the target's size and multisampling, so
        // it is unbound before the colour clear. The target stays bound without depth afterwards,
        // and the caller has to bind what it needs next.
        env.device->SetDepthStencilSurface(nullptr);
        env.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    }
}

bool CreateRenderTarget(int id, int view, D3DFORMAT colour, D3DFORMAT depthFormat, int width, int height, int depthMode)
{
    if (id < 0 || id >= kRenderTargetCount)
        return false;
    eRenderTarget& r = gRenderTargets[id];
    r.kind = id;
    r.view = view;
    r.inUse = 1;
    r.width = width;
    r.height = height;
    // Set before anything is made, because ReleaseRenderTarget skips records without it and the
    // failure path below relies on it to free a half-made record. A failed record keeps inUse at
    // 1, so its surface pointer tells whether it exists.
    r.created = 1;
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    bool ok = env.device && width > 0 && height > 0;
    if (ok && FAILED(env.device->CreateTexture(uint32_t(width), uint32_t(height), 1, D3DUSAGE_RENDERTARGET, colour,
                                               D3DPOOL_DEFAULT, &r.texture))) {
        r.texture = nullptr;
        ok = false;
    }
    if (ok && FAILED(r.texture->GetSurfaceLevel(0, &r.surface))) {
        r.surface = nullptr;
        ok = false;
    }
    // Mode 3 makes no depth surface. In the other modes bit 0 is the discard argument: mode 0
    // keeps the depth contents when another surface is bound, mode 1 lets the driver drop them.
    if (ok && depthMode != 3 &&
        FAILED(env.device->CreateDepthStencilSurface(uint32_t(width), uint32_t(height), depthFormat,
                                                     D3DMULTISAMPLE_NONE, 0, depthMode & 1, &r.depth))) {
        r.depth = nullptr;
        ok = false;
    }
    if (!ok)
        ReleaseRenderTarget(&r);
    return ok;
}

void SetRenderTarget(eRenderTarget* record, bool clear, uint32_t colour)
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (!record || !env.device)
        return;
    env.device->SetRenderTarget(0, record->surface);
    env.device->SetDepthStencilSurface(record->depth);
    D3DVIEWPORT9 vp;
    vp.X = 0;
    // Kinds 12, 14 and 16 draw into the lower half of a surface twice as high as the record says.
    // With a height of 256 the viewport covers rows 256 to 511, while the partner kinds 11, 13 and
    // 15 cover rows 0 to 255.
    vp.Y = (record->kind == 12 || record->kind == 14 || record->kind == 16) ? DWORD(record->height) : 0;
    vp.Width = DWORD(record->width);
    vp.Height = DWORD(record->height);
    vp.MinZ = 0.0f;
    vp.MaxZ = 1.0f;
    // Comes after the target is bound, since binding target 0 resets the viewport to the whole
    // surface, and before the clear, which is limited to the viewport. Clearing one paraboloid
    // half therefore keeps the other.
    env.device->SetViewport(&vp);
    if (clear) {
        DWORD flags;
        // With several graphics processors every bound surface is cleared whatever its kind.
        if (env.multiGpu) {
            flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
        } else {
            flags = 0;
            if (eRenderTargetClearsDepth(record->kind))
                flags |= D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
            if (eRenderTargetClearsColour(record->kind))
                flags |= D3DCLEAR_TARGET;
            // With smoke buffers only the colour is cleared, so the depth already in the surface
            // shared with records 0 and 6 survives. Without them the depth and stencil are cleared
            // here too.
            if (record->kind == 1)
                flags = env.smokeBuffers ? D3DCLEAR_TARGET : (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
        }
        // Clear fails when asked for depth with no depth surface bound. Record 7, made without
        // one, has only the depth and stencil flags by its kind, so nothing remains and the call
        // is skipped.
        if (!record->depth)
            flags &= ~DWORD(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
        if (flags)
            env.device->Clear(0, nullptr, flags, colour, 1.0f, 0);
    }
    gCurrentRenderTarget = record;
}

void ReleaseRenderTarget(eRenderTarget* record)
{
    if (!record || !record->created)
        return;
    ReleaseRecordObjects(*record);
}

void CreateFrameTargets()
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    IDirect3DDevice9* device = env.device;
    if (!device)
        return;
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* depth = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        back = nullptr;
    if (FAILED(device->GetDepthStencilSurface(&depth)))
        depth = nullptr;
    uint32_t w = 0, h = 0;
    ScreenSize(env, &w, &h);
    // GetBackBuffer added a reference as well, and record 0 owns it because it is registered as
    // created. Record 3 names the same two surfaces as not created, so they are released once.
    RegisterRenderTarget(0, 1, nullptr, back, depth, int(w), int(h), true);
    RegisterRenderTarget(3, 0, nullptr, back, depth, int(w), int(h), false);
    // Records 1 and 6 use the device's depth surface without a reference of their own; records 0
    // and 3 hold the one reference GetDepthStencilSurface gave (record 0 releases it).

    IDirect3DSurface9* scene = nullptr;
    if (FAILED(device->CreateRenderTarget(w, h, env.colourFormat, eMultisampleOfLevel(env.antiAliasLevel), 0, 0,
                                          &scene)))
        scene = nullptr;
    RegisterRenderTarget(1, 1, nullptr, scene, depth, int(w), int(h), true);

    if (env.smokeBuffers) {
        const bool aa = env.antiAliasLevel > 0;
        // Texture and multisampled surface share one format, as the later resolve between them
        // needs. When A8R8G8B8 has to be used, eDepthTextureOfFrame refuses the texture.
        const D3DFORMAT format = (aa && !env.multisampledR32F) ? D3DFMT_A8R8G8B8 : D3DFMT_R32F;
        IDirect3DTexture9* texture = nullptr;
        IDirect3DSurface9* surface = nullptr;
        if (FAILED(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &texture)))
            texture = nullptr;
        // A Direct3D 9 texture cannot be multisampled, so anti-aliased drawing goes to a separate
        // surface that is resolved into the texture at the end of a pass.
        if (aa) {
            if (FAILED(device->CreateRenderTarget(w, h, format, eMultisampleOfLevel(env.antiAliasLevel), 0, 0,
                                                  &surface)))
                surface = nullptr;
        } else if (texture && FAILED(texture->GetSurfaceLevel(0, &surface))) {
            surface = nullptr;
        }
        RegisterRenderTarget(6, 1, texture, surface, depth, int(w), int(h), true);
    }
}

void CreateQuarterTarget()
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    uint32_t w = 0, h = 0;
    ScreenSize(env, &w, &h);
    // Each side is rounded down to a multiple of 8 before the division: 1680 x 1050 becomes 1680 x
    // 1048 and gives a target of 420 x 262.
    CreateRenderTarget(8, 0, D3DFMT_A8R8G8B8, D3DFMT_D24S8, int((w & ~7u) / 4), int((h & ~7u) / 4), 0);
}

void CreateMirrorTarget()
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    uint32_t w = 0, h = 0;
    ScreenSize(env, &w, &h);
    // A screen of 1680 x 1050 gives 840 x 262 here.
    CreateRenderTarget(kMirrorTargetId, kMirrorTargetView, D3DFMT_A8R8G8B8, D3DFMT_D24S8, int((w & ~7u) / 2),
                       int((h & ~7u) / 4), 0);
}

// Makes one texture per row, twice as high as wide, and registers its surface twice, once for each
// half. Row 1 fills records 13 and 14 with views 23 and 24. The objects belong to the engine's
// holder, so both records are registered as not created.
bool CreateParaboloidEnvMapTargets(int row)
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (row < 0 || row > 2 || !env.engine || !env.engine->GetParaboloidEnvMap())
        return false;
    D3DEngine::ParaboloidEnvMap& maps = *env.engine->GetParaboloidEnvMap();
    const uint32_t size = env.carEffectDetail == -1 ? 32 : 256;
    static const uint32_t kLevels[3] = {4, 4, 1};
    if (!CreateTextureSurfaceDepth(env.device, size, 2 * size, kLevels[row], D3DFMT_A8R8G8B8, D3DFMT_D24S8,
                                   &maps.textures[row], &maps.surfaces[row], &maps.depth[row]))
        return false;
    RegisterRenderTarget(11 + 2 * row, 21 + 2 * row, nullptr, maps.surfaces[row], maps.depth[row], int(size),
                         int(size), false);
    RegisterRenderTarget(12 + 2 * row, 22 + 2 * row, nullptr, maps.surfaces[row], maps.depth[row], int(size),
                         int(size), false);
    // The shader side reaches the texture through sampler, binding and texture pointer. The
    // sampler keeps pointing at the same binding, so replacing or clearing the binding's texture
    // is enough after a reset.
    gGlobalPlat.paraboloidBindings[row].texture = maps.textures[row];
    gGlobalPlat.paraboloidSamplers[row].binding = &gGlobalPlat.paraboloidBindings[row];
    if (cGlobalScope* scope = eGetGlobalScope())
        scope->SetEnvMapSampler(cGlobalScope::kEnvMapParaboloid0Sampler + row, &gGlobalPlat.paraboloidSamplers[row]);
    return true;
}

bool CreatePlaneEnvMapTarget(int index)
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    // Only index 0 is accepted, although the binding table has room for two planes.
    if (index != 0 || !env.engine || !env.engine->GetPlaneEnvMap())
        return false;
    D3DEngine::PlaneEnvMap& map = *env.engine->GetPlaneEnvMap();
    const uint32_t size = env.carEffectDetail == -1 ? 32 : 512;
    if (!CreateTextureSurfaceDepth(env.device, size, size, 1, D3DFMT_A8R8G8B8, D3DFMT_D24S8, &map.texture,
                                   &map.surface, &map.depth))
        return false;
    RegisterRenderTarget(17, 27, nullptr, map.surface, map.depth, int(size), int(size), false);
    gGlobalPlat.planeBindings[0].texture = map.texture;
    gGlobalPlat.planeSamplers[0].binding = &gGlobalPlat.planeBindings[0];
    if (cGlobalScope* scope = eGetGlobalScope())
        scope->SetEnvMapSampler(cGlobalScope::kEnvMapPlane0Sampler, &gGlobalPlat.planeSamplers[0]);
    return true;
}

// Stops at the first failure, so a failed row also leaves the later rows and the plane map unmade.
// CreateDeviceRenderTargets carries on regardless of the result.
bool CreateEnvMapTargets()
{
    for (int r = 0; r < 3; ++r) {
        if (!CreateParaboloidEnvMapTargets(r))
            return false;
    }
    return CreatePlaneEnvMapTarget(0);
}

void CreateDeviceRenderTargets()
{
    CreateFrameTargets();
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (env.worldShadows > 0) {
        // The option's value is the width in units of 1024 texels: 2 gives a map of 2048 x 1024.
        // On failure the record has already been released, and the option is set to 0 so that
        // later environments report no shadows.
        if (!CreateRenderTarget(10, 31, D3DFMT_R32F, D3DFMT_D24S8, env.worldShadows * 1024, 1024, 1)) {
            TargetMessage("eRenderTargets: the shadow map cannot be created; world shadows are off\n");
            if (env.setWorldShadows)
                env.setWorldShadows(0);
        }
    }
    CreateEnvMapTargets();
    CreateQuarterTarget();
    CreateMirrorTarget();
    // The registrations left the last target bound without depth: back to the back buffer and the
    // device's depth surface, as a new device has them.
    if (gRenderTargets[0].surface)
        SetRenderTarget(&gRenderTargets[0], false, 0);
}

void CreateScreenRenderTargets(D3DFORMAT format, uint32_t width, uint32_t height)
{
    // Mode 3 leaves out the depth surface, so the depth format passed here is not used.
    CreateRenderTarget(7, 0, format, D3DFMT_D24S8, int(width), int(height), 3);
}

// Default-pool objects must be gone before a Direct3D 9 device can be reset. The engine's maps are
// released through their holders, the table's own objects through the records.
void ReleaseAllRenderTargets()
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (env.roadReflection)
        ReleaseRenderTarget(&gRenderTargets[2]);
    if (env.engine) {
        if (D3DEngine::ParaboloidEnvMap* maps = env.engine->GetParaboloidEnvMap()) {
            for (int r = 0; r < 3; ++r) {
                SafeRelease(maps->surfaces[r]);
                SafeRelease(maps->depth[r]);
                SafeRelease(maps->textures[r]);
            }
        }
        if (D3DEngine::PlaneEnvMap* map = env.engine->GetPlaneEnvMap()) {
            SafeRelease(map->surface);
            SafeRelease(map->depth);
            SafeRelease(map->texture);
        }
    }
    // The samplers still point at these bindings, so the textures just released must not remain in
    // them.
    for (cGlobalPlat::TextureBinding& b : gGlobalPlat.paraboloidBindings)
        b.texture = nullptr;
    gGlobalPlat.planeBindings[0].texture = nullptr;
    ReleaseRenderTarget(&gRenderTargets[8]);
    ReleaseRenderTarget(&gRenderTargets[10]);
    for (eRenderTarget& r : gRenderTargets) {
        // Records released above have lost their created flag and are not released twice. Records
        // 3 and 11 to 17 borrow from record 0 or the engine's holders, so only their pointers are
        // cleared.
        if (r.created)
            ReleaseRecordObjects(r);
        else
            r.surface = r.depth = nullptr, r.texture = nullptr; // borrowed pointers of registered views
    }
    gCurrentRenderTarget = nullptr;
}

// Writes 1 or 2 for view types 2, 11, 16 and 18 and leaves the output untouched for others, so the
// caller must set a default first. Type 11 with smoke buffers gives 2 for draw kinds 3 and 4,
// otherwise 1.
bool ChooseViewMultisample(int* out, int /*view*/, int viewType, int drawKind)
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (viewType == 11 || viewType == 18) {
        *out = !env.smokeBuffers ? 2 : ((drawKind == 3 || drawKind == 4) ? 2 : 1);
    } else if (viewType == 2 || viewType == 16) {
        *out = (env.antiAliasLevel > 0 && !env.multisampledR32F) ? 2 : 1;
    }
    return true;
}

// The reference surface supplies only the format; the size is fixed at 640 x 480. The result is
// neither multisampled nor lockable, and the caller owns its reference. Null comes back on any
// failure.
IDirect3DSurface9* CreateCaptureSurface(IDirect3DSurface9* reference)
{
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    D3DSURFACE_DESC desc;
    if (!env.device || !reference || FAILED(reference->GetDesc(&desc)))
        return nullptr;
    IDirect3DSurface9* s = nullptr;
    if (FAILED(env.device->CreateRenderTarget(640, 480, desc.Format, D3DMULTISAMPLE_NONE, 0, 0, &s)))
        return nullptr;
    return s;
}

// ---- the target-switch frame records' effects ----

void eTargetBeginScene()
{
    // The scene is begun before the back buffer is bound and cleared to colour 0.
    const eRenderTargetEnvironment env = eCurrentRenderTargetEnvironment();
    if (env.device)
        env.device->BeginScene();
    SetRenderTarget(&gRenderTargets[0], true, 0);
}

void eTargetSceneCleared()
{
    SetRenderTarget(&gRenderTargets[1], true, 0);
}

void eTargetScene()
{
    SetRenderTarget(&gRenderTargets[1], false, 0);
}

void eTargetDepthTextureCleared()
{
    gTimedPhaseStart = bGetTicker();
    // All bits set clear the red channel to 1.0, the depth value that stands for nothing drawn.
    SetRenderTarget(&gRenderTargets[6], true, 0xFFFFFFFFu);
    // A record without a surface never counts as drawn, so readers get null. The new clear also
    // makes an earlier resolve out of date.
    gDepthTextureDrawn = gRenderTargets[6].surface != nullptr;
    gDepthTextureResolved = false;
}

void eTargetDepthTexture()
{
    SetRenderTarget(&gRenderTargets[6], false, 0);
}

uint32_t eTimedRenderPhaseStart()
{
    return gTimedPhaseStart;
}

void eResolveDepthTexture()
{
    const eRenderTarget& r = gRenderTargets[6];
    IDirect3DDevice9* device = eCurrentRenderTargetEnvironment().device;
    // Does nothing when the texture itself was the surface drawn into, or when no depth view has
    // cleared record 6 this frame.
    if (!gDepthTextureDrawn || device == nullptr || r.surface == nullptr || !DepthTextureHasOwnSurface(r))
        return;
    IDirect3DSurface9* level = nullptr;
    if (FAILED(r.texture->GetSurfaceLevel(0, &level)) || level == nullptr)
        return;
    // Whole surfaces of one size: each texel takes the resolved samples of its pixel.
    gDepthTextureResolved = SUCCEEDED(device->StretchRect(r.surface, nullptr, level, nullptr, D3DTEXF_NONE));
    level->Release();
}

// Returns the record's pointer without adding a reference, so it must not be released by the
// reader or kept past ReleaseAllRenderTargets.
IDirect3DTexture9* eDepthTextureOfFrame()
{
    const eRenderTarget& r = gRenderTargets[6];
    if (!gDepthTextureDrawn || r.texture == nullptr || r.surface == nullptr)
        return nullptr;
    if (DepthTextureHasOwnSurface(r) && !gDepthTextureResolved)
        return nullptr;
    D3DSURFACE_DESC desc;
    if (FAILED(r.texture->GetLevelDesc(0, &desc)) || desc.Format != D3DFMT_R32F)
        return nullptr;
    return r.texture;
}

void eEndDepthTextureFrame()
{
    gDepthTextureDrawn = false;
    gDepthTextureResolved = false;
}

// Must run before eRenderResources sets its own CreateFrameTargets hook, which replaces this one
// and calls CreateDeviceRenderTargets itself.
void eInstallRenderTargetHooks()
{
    eSetRenderHook(eRenderHook::CreateFrameTargets, CreateDeviceRenderTargets);
    eSetRenderHook(eRenderHook::ReleaseAllRenderTargets, ReleaseAllRenderTargets);
    // The whole hook set is read, changed and written back, so members set by other code are kept.
    eDeviceHooks hooks = eGetDeviceHooks();
    hooks.releaseAllRenderTargets = ReleaseAllRenderTargets;
    hooks.createScreenTargets = CreateScreenRenderTargets;
    eSetDeviceHooks(hooks);
}
