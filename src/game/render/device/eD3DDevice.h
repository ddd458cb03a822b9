#pragma once
// D3DEngine: the renderer's device object. It holds the card's capabilities, the usable display
// modes, the presentation parameters, the device's event query and the environment-map holders,
// creates and resets the device, and records what the device can do (shader level, hardware
// instancing, anti-aliased R32F targets). Used on the render thread once the device exists.
//
// The device itself is the one global the whole renderer draws through (gD3DDevice).
#include "game/render/device/eVideoOptions.h"
#include "host/d3d9/D3D9.h"

#include <cstdint>
#include <vector>

// The device of the renderer; null until D3DEngine::CreateDevice has made it.
extern host::d3d9::IDirect3DDevice9* gD3DDevice;

// Shadow maps are drawn (cleared when the shadow option is 0 or the shader level is 2).
extern bool gShadowMapsEnabled;

// What a device creation, reset and shutdown also touch of the rest of the renderer (the device
// state caches, the damage textures, the texture lists, the render targets, the mark meshes, the
// colour-cube textures); their owners install the hooks, null hooks are skipped.
struct eDeviceHooks {
    void (*invalidateStateCaches)() = nullptr;
    void (*setDamageTextures)(bool enabled) = nullptr;
    void (*releaseTextureLists)() = nullptr;
    void (*releaseAllRenderTargets)() = nullptr;
    void (*releaseMarkMeshes)() = nullptr;
    void (*releaseColourCubeTextures)() = nullptr;
    // The render-target table's screen-sized targets (entry 7, one target, the given format, the
    // back-buffer size, kind 3).
    void (*createScreenTargets)(host::d3d9::D3DFORMAT format, uint32_t width, uint32_t height) = nullptr;
};
void eSetDeviceHooks(const eDeviceHooks& hooks);
const eDeviceHooks& eGetDeviceHooks();

// The settings the R32F anti-aliasing check reads, from the host settings store (the game's
// settings key under HKEY_LOCAL_MACHINE), and the platform facts it weighs.
struct eR32FSettings {
    bool keyOpened = false;
    bool allowPresent = false;
    uint32_t allow = 0;      // "AllowR32FAA"
    bool forcePresent = false;
    uint32_t force = 0;      // "ForceR32AA"
};
eR32FSettings ReadR32FSettings();

class D3DEngine {
public:
    struct ParaboloidEnvMap {
        host::d3d9::IDirect3DTexture9* textures[3] = {};
        host::d3d9::IDirect3DSurface9* surfaces[3] = {};
        host::d3d9::IDirect3DSurface9* depth[3] = {};
    };
    struct PlaneEnvMap {
        host::d3d9::IDirect3DTexture9* texture = nullptr;
        host::d3d9::IDirect3DSurface9* surface = nullptr;
        host::d3d9::IDirect3DSurface9* depth = nullptr;
    };
    struct CubeEnvMap {
        host::d3d9::IDirect3DCubeTexture9* target = nullptr;
        host::d3d9::IDirect3DSurface9* faces[6] = {};
    };

    explicit D3DEngine(host::d3d9::HWND window);
    ~D3DEngine();
    D3DEngine(const D3DEngine&) = delete;
    D3DEngine& operator=(const D3DEngine&) = delete;

    host::d3d9::HRESULT CreateDevice(host::d3d9::IDirect3D9* d3d, uint32_t adapter, host::d3d9::HWND focusWindow,
                                     const VideoOptions& options);
    host::d3d9::HRESULT Reset(const VideoOptions& options);
    void BuildPresentParameters(const VideoOptions& options);
    int DetectShaderLevel();
    // The shader level for a pair of profile names (the table of profile prefixes; 3 when no row
    // matches).
    static int ShaderLevelForProfiles(const char* vertexProfile, const char* pixelProfile);
    void CheckR32FAntiAlias();
    void CheckR32FAntiAlias(const eR32FSettings& settings, bool vistaOrLater);
    void SetDamageTextures(bool enabled);
    void CreateScreenTargets();
    void Shutdown();

    bool HasShaderLevel(int level) const { return mShaderLevel >= level; }
    void SetResourcesValid(double value) { mResourcesValid = value != 0.0 ? 1 : 0; }
    CubeEnvMap* GetCubeEnvMap() { return mCubeEnvMap; }
    ParaboloidEnvMap* GetParaboloidEnvMap() { return mParaboloidEnvMap; }
    PlaneEnvMap* GetPlaneEnvMap() { return mPlaneEnvMap; }

    host::d3d9::D3DCAPS9 mCaps{};
    host::d3d9::D3DPRESENT_PARAMETERS mPresent{};
    host::d3d9::IDirect3DQuery9* mEventQuery = nullptr;
    int32_t mQueryCount = 0;
    int32_t mSpare0 = 0;
    int32_t mForceDiscard = 0;
    int32_t mR32FAAChecked = 0;
    host::d3d9::D3DFORMAT mRenderTargetFormat = host::d3d9::D3DFMT_A8R8G8B8;
    int32_t mCurrentMode = -1;
    std::vector<DisplayMode> mModes;
    int32_t mSpare1 = 0;
    uint8_t mWindowed = 0;
    host::d3d9::HWND mWindow = nullptr;
    CubeEnvMap* mCubeEnvMap = nullptr;
    ParaboloidEnvMap* mParaboloidEnvMap = nullptr;
    PlaneEnvMap* mPlaneEnvMap = nullptr;
    uint8_t mResourcesValid = 1;
    int32_t mShaderLevel = 5;
    uint8_t mHardwareInstancing = 0;
    uint8_t mR32FAntiAlias = 0;

    // What the creation chose and asked (the Direct3D object, the adapter identifier's vendor).
    host::d3d9::IDirect3D9* mD3D = nullptr;
    uint32_t mAdapter = 0;
    uint32_t mVendorId = 0;
};
