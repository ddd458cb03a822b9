#pragma once
// The 47 render views of the frame and what is decided about them once per frame: the view mode
// (0 one player, 1 with its reflection view, 2 with reflection and rear-view mirror, 3 and 4 two
// players), the enabled views, every active view's matrices, a snapshot of each view for the render
// thread, the list of views drawn this frame, and the sun's shadow cascades.
//
// Game thread. A mode change waits for the render thread's frame to end before it changes the
// enabled views, so the render thread never sees a half-changed set.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"
#include "game/render/device/eView.h"

#include <cstdint>
#include <vector>

struct eGlobalFrameSources;

// The view with that id (null outside 0..46).
eView* eGetView(int id);

// What the views read of the rest of the game each frame. The program fills it from the display
// configuration and the game state; tests set it directly.
struct eRenderViewSettings {
    float displayAspect = 4.0f / 3.0f; // width / height
    bool smokeBuffers = false;         // the display configuration has smoke buffers
    bool worldDrawing = true;
    int32_t gameState = 6;             // 3 front end loaded, 4 and 5 nothing is drawn, 6 in the world
    bool envMapsNeedUpdate = false;
    int32_t carEffects = 0;            // video option 7 (1: environment halves alternate)
    int32_t roadReflections = 0;       // video option 6
    int32_t worldShadows = 0;          // video option 14 (0..3)
    bool row2Switch = false;           // the engine's switch that refreshes environment row 2
    bool frontEndActive = false;
    bool hudShowsRearViewMirror = false; // the first local player's HUD shows the mirror
    int32_t overrideMode = 0;          // non-zero: the mode to use instead of the automatic one
};
eRenderViewSettings& eGetRenderViewSettings();

// The neighbours the per-frame update calls (null: nothing happens). The mode switch waits for
// the render thread through `waitForRenderThread` (null: the hand-off's wait).
struct eRenderViewHooks {
    void (*waitForRenderThread)() = nullptr;
    void (*updateWorldLighting)() = nullptr;
    void (*updateSunAndSky)() = nullptr;
    void (*updateReflectionViews)() = nullptr;
    void (*frontEndActive)(bool active) = nullptr;
};
eRenderViewHooks& eGetRenderViewHooks();

// One view's record for the render thread (taken each frame).
struct eViewSnapshot {
    uint8_t hasCamera = 0;
    uint8_t enabled = 0;
    uint16_t fovH = 0, fovV = 0;
    bVector3 position{}, direction{}, up{}, right{};
    float nearClip = 0.0f, farClip = 0.0f;
    bMatrix4 eye{};
    eViewMatrices matrices;
};

namespace RenderViews {

// The automatic mode from the attached cameras (called when cameras attach or detach).
int ChooseMode();
int AutomaticMode();
int CurrentMode();
// The start of each frame's update: wanted mode, mirror maintenance, depth views, enabled views.
void ApplyMode();
// The per-frame update (game thread, before the frame is recorded). The depth views (28 and 29),
// while enabled, take player 1's matrices: they draw that view's scene into the depth texture.
void UpdateFrame();
// A depth view sees through player 1's camera this frame (enabled, and player 1 has a camera).
bool DepthViewPlaced(const eView* view);
// Every view into its snapshot.
void Snapshot();
const eViewSnapshot& SnapshotOf(int id);
// The views to draw this frame, in drawing order.
void BuildDrawList(std::vector<int>* list);
// One refresh of environment row 2 on the next draw list.
void RequestEnvRow2Refresh();
// Places the reflection views of the three environment rows and the planar map at the point.
void UpdateReflections(const bVector3& point);
// The three light counters of the frame (published and reset by UpdateFrame) and the dimming.
void CountLight(int counter);
uint32_t PublishedLightCount(int counter);
float LightDimming();
// The field-of-view factor of the last update (0.9 for a cinematic framing, else 1).
float FovFactor();
// Copies the environment views' matrices (rows 0..2 and the planar map) into the three copies of
// the global shader scope.
void PublishEnvMatrices();
// The wiring done once at render start-up: render-target entries 3, 4, 5 and 8 to their views, the
// environment matrices published.
void WireStartup();
// Back to the start-up state: no cameras, mode 0, views disabled, identity matrices (tests).
void ResetForTests();

} // namespace RenderViews

// The sun's shadow cascades: split distances, light view, per-cascade matrices and lookup offsets.
struct eShadowCaster {
    bVector3 boundsMin{};
    bVector3 boundsMax{};
};

namespace ShadowCascades {

constexpr int kCascades = 3;
// The split scale (1 by default; in-game cinematics may change it).
void SetSplitScale(float scale);
float SplitScale();
// Splits 4s + 1, 18s + 12, 106s + 64.
void Splits(float out[kCascades]);
// The normalised direction the sun shines along (world axes; (0, 0, -1) by default).
void SetSunDirection(const bVector3& direction);
const bVector3& SunDirection();
// Computes the matrices of the first n cascades (n = world shadows).
void Update();
int CascadeCount();
// The split distance cascade i was built with (0 for an unused cascade).
float CascadeSplit(int i);
const bMatrix4& CascadeMatrix(int i);
const bMatrix4& LightView();
// The lookup offset of cascades 0 and 1 (x, y, ratio, ratio).
const bVector4& LookupOffset(int i);
// The caster's bounding sphere touches cascade i.
bool CasterInCascade(const eShadowCaster& caster, int cascade);
// The tunable bound of the light-space test (1.0).
void SetCasterBound(float bound);
// The cascade matrices and the two lookup offsets into the global scope's frame sources.
void FillGlobalSources(eGlobalFrameSources* out);

} // namespace ShadowCascades
