/*
 * Creates, resets and shuts down the Direct3D 9 device and works out which features it offers.
 * CreateDevice builds the present parameters from the video options, makes the global device, then
 * sets the shader level, instancing and R32F antialiasing flags from it; Reset runs the same
 * parameter builder for the live device. Work owned by other subsystems goes through a table of
 * optional hooks, each tested before it is called. State caches are invalidated after each
 * creation or reset, because the device's render states are then back at their defaults.
 */
#include "game/render/device/eD3DDevice.h"

#include "game/shell/PCSettings.h"
#include "host/Registry.h"
#include "host/d3d9/D3DX9.h"

#include <cstring>

using namespace host::d3d9;

IDirect3DDevice9* gD3DDevice = nullptr;
bool gShadowMapsEnabled = true;

namespace {

eDeviceHooks gDeviceHooks;

struct ShaderRow {
    const char* vertex;
    const char* pixel;
    int level;
};
// Each pair of prefixes appears once and all have the same length, so at most one row can match
// and the order of rows does not matter.
constexpr ShaderRow kShaderRows[] = {
    {"vs_4_0", "ps_4_0", 4}, {"vs_3_0", "ps_3_0", 3}, {"vs_2_0", "ps_2_0", 2},
    {"vs_2_0", "ps_2_a", 2}, {"vs_2_0", "ps_2_b", 2}, {"vs_2_a", "ps_2_0", 2},
    {"vs_2_a", "ps_2_a", 2}, {"vs_2_a", "ps_2_b", 2}, {"vs_1_1", "ps_1_1", 1},
};

bool BeginsWith(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void InvalidateCaches()
{
    if (gDeviceHooks.invalidateStateCaches)
        gDeviceHooks.invalidateStateCaches();
}

// Accepts only a 4-byte DWORD and leaves the output untouched otherwise, so the caller's default
// survives. The bytes are joined lowest first: 01 02 00 00 gives 0x0201, or 513.
bool ReadDword(host::registry::KeyHandle key, const char* name, uint32_t* value)
{
    uint32_t type = 0, size = 4;
    uint8_t bytes[4] = {};
    if (host::registry::QueryValue(key, name, &type, bytes, &size) != host::registry::kSuccess ||
        type != host::registry::kTypeDword || size != 4)
        return false;
    *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

} // namespace

// Replaces the whole table, so a hook left unset in the new one is no longer called.
void eSetDeviceHooks(const eDeviceHooks& hooks)
{
    gDeviceHooks = hooks;
}

const eDeviceHooks& eGetDeviceHooks()
{
    return gDeviceHooks;
}

// The presence flags separate a missing value from a stored 0, which CheckR32FAntiAlias treats
// differently. If the key does not open, the struct keeps its initial values.
eR32FSettings ReadR32FSettings()
{
    eR32FSettings s;
    host::registry::KeyHandle key;
    if (host::registry::OpenKey(host::registry::Root::LocalMachine, GetProductRegistryKeyPath(), false, &key) !=
        host::registry::kSuccess)
        return s;
    s.keyOpened = true;
    s.allowPresent = ReadDword(key, "AllowR32FAA", &s.allow);
    s.forcePresent = ReadDword(key, "ForceR32AA", &s.force);
    host::registry::CloseKey(key);
    return s;
}

D3DEngine::D3DEngine(HWND window) : mWindow(window)
{
    mCubeEnvMap = new CubeEnvMap();
    mParaboloidEnvMap = new ParaboloidEnvMap();
    mPlaneEnvMap = new PlaneEnvMap();
    InvalidateCaches();
}

D3DEngine::~D3DEngine()
{
    // The interfaces must be released before the structs that hold their pointers are deleted.
    SafeRelease(mPlaneEnvMap->texture);
    SafeRelease(mPlaneEnvMap->surface);
    SafeRelease(mPlaneEnvMap->depth);
    for (int i = 0; i < 3; ++i) {
        SafeRelease(mParaboloidEnvMap->textures[i]);
        SafeRelease(mParaboloidEnvMap->surfaces[i]);
        SafeRelease(mParaboloidEnvMap->depth[i]);
    }
    delete mCubeEnvMap;
    delete mParaboloidEnvMap;
    delete mPlaneEnvMap;
}

// Fills mPresent for the current mode; a mode index outside the list leaves the previous
// parameters in place. A window takes its size from the options, while full screen takes size and
// refresh rate from the mode. The back buffer format comes from the mode in both cases.
void D3DEngine::BuildPresentParameters(const VideoOptions& options)
{
    if (mCurrentMode < 0 || mCurrentMode >= int32_t(mModes.size()))
        return;
    const DisplayMode& mode = mModes[size_t(mCurrentMode)];
    D3DPRESENT_PARAMETERS p{};
    const bool windowed = mWindowed != 0;
    p.BackBufferWidth = windowed ? UINT(options.At(kVoWidth)) : mode.width;
    p.BackBufferHeight = windowed ? UINT(options.At(kVoHeight)) : mode.height;
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    p.FullScreen_RefreshRateInHz = windowed ? 0 : mode.refresh;
    p.BackBufferFormat = mode.backBufferFormat;
    p.BackBufferCount = 1;
    const int32_t aa = options.At(kVoAntiAliasing);
    // The option is a step, not a sample count: 1 gives 2 samples, 2 gives 4, 3 gives 8, and other
    // values give none.
    p.MultiSampleType = aa == 1 ? D3DMULTISAMPLE_2_SAMPLES
                        : aa == 2 ? D3DMULTISAMPLE_4_SAMPLES
                        : aa == 3 ? D3DMULTISAMPLE_8_SAMPLES
                                  : D3DMULTISAMPLE_NONE;
    p.MultiSampleQuality = 0;
    // Direct3D 9 allows multisampling only with the discard swap effect, so antialiasing forces it
    // whatever the caps say.
    const bool discard = (mCaps.Caps3 & D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD) != 0 || mForceDiscard != 0 || aa > 0;
    p.SwapEffect = discard ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
    p.hDeviceWindow = mWindow;
    p.Windowed = windowed ? 1 : 0;
    p.EnableAutoDepthStencil = 1;
    p.AutoDepthStencilFormat = D3DFMT_D24S8;
    p.Flags = windowed ? DWORD(D3DPRESENTFLAG_DEVICECLIP) : DWORD(0);
    p.PresentationInterval = options.At(kVoVSync) != 0 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
    mPresent = p;
}

// A pair not in the table, such as vs_3_0 with ps_2_0, or a null profile keeps the starting level
// of 3.
int D3DEngine::ShaderLevelForProfiles(const char* vertexProfile, const char* pixelProfile)
{
    int level = 3;
    for (const ShaderRow& row : kShaderRows)
        if (BeginsWith(vertexProfile, row.vertex) && BeginsWith(pixelProfile, row.pixel))
            level = row.level;
    return level;
}

int D3DEngine::DetectShaderLevel()
{
    return ShaderLevelForProfiles(D3DXGetVertexShaderProfile(gD3DDevice), D3DXGetPixelShaderProfile(gD3DDevice));
}

void D3DEngine::CheckR32FAntiAlias()
{
    // This platform is past the old consumer family of systems.
    CheckR32FAntiAlias(ReadR32FSettings(), true);
}

// The order of the tests sets the priority. A stored allow value of 0 ends the check, so allow 0
// with force 1 still gives 0. Otherwise the device is asked about 2-sample R32F, the vendor rule
// may clear the answer, and a nonzero force value overrides both.
void D3DEngine::CheckR32FAntiAlias(const eR32FSettings& s, bool vistaOrLater)
{
    if (s.keyOpened && s.allowPresent && s.allow == 0) {
        mR32FAntiAlias = 0;
        return;
    }
    mR32FAntiAlias = mD3D != nullptr && SUCCEEDED(mD3D->CheckDeviceMultiSampleType(mAdapter, D3DDEVTYPE_HAL, D3DFMT_R32F,
                                                                                  0, D3DMULTISAMPLE_2_SAMPLES, nullptr))
                         ? 1
                         : 0;
    if (!vistaOrLater && mVendorId == 0x10DE)
        mR32FAntiAlias = 0;
    if (s.forcePresent && s.force != 0)
        mR32FAntiAlias = 1;
}

// Must run before the other device work, since it sets the global device. When both creation
// attempts fail, the global is null, the error is returned and the feature flags are not updated.
HRESULT D3DEngine::CreateDevice(IDirect3D9* d3d, uint32_t adapter, HWND focusWindow, const VideoOptions& options)
{
    mD3D = d3d;
    mAdapter = adapter;
    if (d3d == nullptr)
        return D3DERR_INVALIDCALL;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    uint32_t chosen = adapter;
    const UINT adapters = d3d->GetAdapterCount();
    for (UINT i = 0; i < adapters; ++i) {
        D3DADAPTER_IDENTIFIER9 id{};
        if (FAILED(d3d->GetAdapterIdentifier(i, 0, &id)))
            continue;
        if (i == adapter)
            mVendorId = id.VendorId;
        // The whole description, terminator included.
        if (std::memcmp(id.Description, "NVIDIA PerfHUD", sizeof("NVIDIA PerfHUD")) == 0) {
            // A match replaces both the adapter and the device type for the first creation attempt
            // only.
            chosen = i;
            type = D3DDEVTYPE_REF;
            break;
        }
    }
    BuildPresentParameters(options);
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = d3d->CreateDevice(chosen, type, focusWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &mPresent, &device);
    if (FAILED(hr)) {
        device = nullptr;
        // The second attempt goes back to the requested adapter and hardware type, and moves
        // vertex processing to the CPU.
        hr = d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, focusWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &mPresent,
                               &device);
        if (FAILED(hr))
            device = nullptr;
    }
    gD3DDevice = device;
    if (device != nullptr) {
        // Presents one cleared frame, so the window shows black instead of undefined back buffer
        // contents. The stencil clear relies on the automatic D24S8 surface asked for in the
        // present parameters.
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        device->EndScene();
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    InvalidateCaches();
    if (device != nullptr)
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    if (device == nullptr)
        return hr;
    mShaderLevel = DetectShaderLevel();
    // Level 3 and above is taken to include instancing. Below that, the driver is probed with a
    // special format code, and instancing is switched on by writing the same code to the point
    // size state.
    if (mShaderLevel >= 3) {
        mHardwareInstancing = 1;
    } else if (SUCCEEDED(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_SURFACE, D3DFMT_INST))) {
        mHardwareInstancing = SUCCEEDED(device->SetRenderState(D3DRS_POINTSIZE, D3DFMT_INST)) ? 1 : 0;
    }
    CheckR32FAntiAlias();
    // Tested after DetectShaderLevel, as it needs the level. This code only turns shadow maps off.
    if (options.At(kVoShadows) == 0 || mShaderLevel == 2)
        gShadowMapsEnabled = false;
    return hr;
}

// Direct3D 9 refuses a reset while default-pool resources exist, so the caller must release them
// first and re-create them afterwards.
HRESULT D3DEngine::Reset(const VideoOptions& options)
{
    if (gD3DDevice == nullptr)
        return D3DERR_INVALIDCALL;
    BuildPresentParameters(options);
    const HRESULT hr = gD3DDevice->Reset(&mPresent);
    InvalidateCaches();
    if (mVendorId == 0x10DE)
        mR32FAntiAlias = 0;
    // The reset put this state back to its default, so the setting made in CreateDevice has to be
    // repeated.
    if (SUCCEEDED(hr))
        gD3DDevice->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    return hr;
}

void D3DEngine::SetDamageTextures(bool enabled)
{
    if (gDeviceHooks.setDamageTextures)
        gDeviceHooks.setDamageTextures(enabled);
}

// The size comes from mPresent, so the present parameters must have been built first.
void D3DEngine::CreateScreenTargets()
{
    if (gDeviceHooks.createScreenTargets)
        gDeviceHooks.createScreenTargets(mRenderTargetFormat, mPresent.BackBufferWidth, mPresent.BackBufferHeight);
}

// Textures, targets, meshes and the query are released before the device they were made from, so
// the device goes last.
void D3DEngine::Shutdown()
{
    if (gDeviceHooks.releaseTextureLists)
        gDeviceHooks.releaseTextureLists();
    if (gDeviceHooks.releaseAllRenderTargets)
        gDeviceHooks.releaseAllRenderTargets();
    if (gDeviceHooks.releaseMarkMeshes)
        gDeviceHooks.releaseMarkMeshes();
    if (gDeviceHooks.releaseColourCubeTextures)
        gDeviceHooks.releaseColourCubeTextures();
    SafeRelease(mEventQuery);
    SafeRelease(gD3DDevice);
}
