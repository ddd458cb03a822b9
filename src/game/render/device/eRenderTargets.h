#pragma once
// The render-target table: one record per surface the renderer draws into (back buffer, the
// multisampled scene target, the depth-texture target, the quarter-size target, the shadow map,
// the reflection and environment-map targets). Passes select a record instead of handling
// surfaces; the device set-up and the reset create and release the records. Render thread only.
#include "host/d3d9/D3D9.h"

#include <cstdint>

class D3DEngine;

constexpr int kRenderTargetCount = 24;

struct eRenderTarget {
    int32_t kind = 0; // the target id; selects the viewport offset and the clear rule
    int32_t view = 0;
    host::d3d9::IDirect3DSurface9* surface = nullptr;
    host::d3d9::IDirect3DSurface9* depth = nullptr; // not owned for kinds 1 and 6 (the device's)
    host::d3d9::IDirect3DTexture9* texture = nullptr;
    int32_t inUse = 0;
    int32_t width = 0, height = 0;
    uint8_t created = 0;
};
extern eRenderTarget gRenderTargets[kRenderTargetCount];
extern eRenderTarget* gCurrentRenderTarget;

// What the table reads of the display and the options; the program's comes from the display
// configuration, tests install their own.
struct eRenderTargetEnvironment {
    host::d3d9::IDirect3DDevice9* device = nullptr;
    D3DEngine* engine = nullptr;       // the paraboloid and plane holders, the R32F flag
    bool windowed = false;
    uint32_t windowWidth = 0, windowHeight = 0; // video options 20 and 21
    uint32_t modeWidth = 0, modeHeight = 0;     // the current display mode
    host::d3d9::D3DFORMAT colourFormat = host::d3d9::D3DFMT_X8R8G8B8;
    int antiAliasLevel = 0;            // video option 2
    bool multisampledR32F = false;     // D3DEngine's flag
    bool smokeBuffers = false;
    bool multiGpu = false;
    int carEffectDetail = 0;           // video option 7
    int roadReflection = 0;            // video option 6
    int worldShadows = 0;              // video option 14
    void (*setWorldShadows)(int value) = nullptr;
};
using eRenderTargetEnvironmentSource = eRenderTargetEnvironment (*)();
void eSetRenderTargetEnvironment(eRenderTargetEnvironmentSource source);
eRenderTargetEnvironment eCurrentRenderTargetEnvironment();

// Clear rules by kind.
bool eRenderTargetClearsDepth(int kind);
bool eRenderTargetClearsColour(int kind);
host::d3d9::D3DMULTISAMPLE_TYPE eMultisampleOfLevel(int antiAliasLevel);

void RegisterRenderTarget(int id, int view, host::d3d9::IDirect3DTexture9* texture,
                          host::d3d9::IDirect3DSurface9* surface, host::d3d9::IDirect3DSurface9* depth, int width,
                          int height, bool created);
bool CreateRenderTarget(int id, int view, host::d3d9::D3DFORMAT colour, host::d3d9::D3DFORMAT depthFormat, int width,
                        int height, int depthMode);
void SetRenderTarget(eRenderTarget* record, bool clear, uint32_t colour);
void ReleaseRenderTarget(eRenderTarget* record);
void CreateFrameTargets();
void CreateQuarterTarget();
// The rear-view mirror's target (record 4, for view 3): half the screen's width and a quarter of
// its height (each rounded down to a multiple of 8 first), colour A8R8G8B8 with a D24S8 depth
// surface. The mirror's passes draw the mirror view into it and the composition shows its texture
// in the mirror's rectangle.
constexpr int kMirrorTargetId = 4;
// The depth views' target (record 6, made with the frame targets when the display configuration has
// smoke buffers): a screen-sized R32F texture (A8R8G8B8 with anti-aliasing on a device without
// multisampled R32F) that the depth views draw each pixel's depth into, z / w of the first player's
// projection, 1.0 where nothing is; drawn with the device's depth surface.
constexpr int kDepthTextureTargetId = 6;
constexpr int kMirrorTargetView = 3;
void CreateMirrorTarget();
bool CreateEnvMapTargets();
bool CreateParaboloidEnvMapTargets(int row);
bool CreatePlaneEnvMapTarget(int index);
void ReleaseAllRenderTargets();
// The whole device-dependent creation except D3DEngine's screen targets: frame targets, the
// shadow map (world shadows off when it fails), environment maps, quarter target.
void CreateDeviceRenderTargets();
// The screen-sized target of D3DEngine (record 7, kind 3).
void CreateScreenRenderTargets(host::d3d9::D3DFORMAT format, uint32_t width, uint32_t height);
bool ChooseViewMultisample(int* out, int view, int viewType, int drawKind);
host::d3d9::IDirect3DSurface9* CreateCaptureSurface(host::d3d9::IDirect3DSurface9* reference);

// The environment-map bindings the global scopes' samplers point at.
struct cGlobalPlat {
    struct TextureBinding {
        uint32_t words[2] = {};
        host::d3d9::IDirect3DBaseTexture9* texture = nullptr;
        uint32_t rest[3] = {};
    };
    struct SamplerRecord {
        TextureBinding* binding = nullptr;
    };
    SamplerRecord cubeSampler;
    TextureBinding cubeBinding;
    SamplerRecord paraboloidSamplers[4];
    TextureBinding paraboloidBindings[4];
    SamplerRecord planeSamplers[2];
    TextureBinding planeBindings[2];
    uint32_t trailing[4] = {};
};
extern cGlobalPlat gGlobalPlat;

// Installs the table's functions in the device and display hooks (program start-up).
void eInstallRenderTargetHooks();

// The effects of the five target-switch frame records (begin scene; scene target cleared; scene
// target; depth texture cleared, which also stamps the start of the timed render phase; depth
// texture).
void eTargetBeginScene();
void eTargetSceneCleared();
void eTargetScene();
void eTargetDepthTextureCleared();
void eTargetDepthTexture();
uint32_t eTimedRenderPhaseStart();
// The end of a depth view's pass (render thread): with anti-aliasing the depth views draw into a
// multisampled surface of their own beside record 6's texture, and that surface is resolved into
// the texture here, so the texture holds what they drew. Without anti-aliasing the texture is the
// surface drawn into and nothing is copied.
void eResolveDepthTexture();
// The depth texture of the frame being drawn, as the sprites read it (render thread): record 6's
// texture once the first depth view's pass has cleared it this frame and, with anti-aliasing, once
// a pass's end has resolved the drawing into it; null before that and after the frame's compose.
// Also null when the texture is not R32F (anti-aliasing on a device without multisampled R32F
// targets makes it A8R8G8B8): the sprites' program reads each texel's depth as one float.
host::d3d9::IDirect3DTexture9* eDepthTextureOfFrame();
// The compose's end: the next frame's depth views have not drawn yet.
void eEndDepthTextureFrame();
