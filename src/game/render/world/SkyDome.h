#pragma once
// The sky dome: the sky style keys (layers 1 to 4 and the environment map of the current "from"
// and "to" sky styles), the texture replacement table that swaps the base sky textures for them,
// the three sky models placed when a track load finishes, and the per-view sky draw.
//
// Base set 1 textures ("SKY_STYLE_01_LAYER%d", "SKY_STYLE_01_ENVMAP") take the "from" style's
// textures, base set 2 ("SKY_STYLE_02_...") the "to" style's. Main player views draw the sky dome
// (model 0xED85BA82) at 0.7 x the view's scale, the other views the environment-map dome
// ("SKYDOME_ENVMAP_XENON"); the third sky model (0x90F70174) is placed but not drawn here.
#include "game/core/math/bMatrix.h"
#include "game/render/device/assets/eModel.h"

#include <cstdint>

class eView;

namespace SkyDome {

constexpr uint32_t kSkyDomeKey = 0xED85BA82u;
constexpr uint32_t kThirdSkyModelKey = 0x90F70174u;
constexpr uint32_t kSkyPassFlags = 0x20000u;
constexpr float kDomeScale = 0.7f;
constexpr int kKeyRows = 5; // layers 1..4 and the environment map

struct StyleKeys {
    uint32_t base[kKeyRows][2] = {};  // base set 1, base set 2
    uint32_t style[kKeyRows][2] = {}; // from style, to style
};

uint32_t EnvMapDomeKey();
bool IsSkyStyleEnabled();

// The current style pair, which BuildSkyStyleKeys reads.
void SetSkyStyles(int fromStyle, int toStyle);
int FromStyle();
int ToStyle();
void BuildSkyStyleKeys();
const StyleKeys& CurrentStyleKeys();
// The sky-keys dirty flag (set at start and whenever the style pair changes); the environment map
// update reads and clears it.
bool SkyKeysDirty();
void SetSkyKeysDirty(bool dirty);

// Rebuilds the 10-entry replacement table from the keys and binds it to both domes.
void BindSkyTextures();
const eTextureReplacementTable& ReplacementTable();

// ---- models ----
// True at once when the model already holds a key; false when no solid with the key is loaded;
// otherwise the model is bound and the matrix becomes the identity, or the placement of the
// scenery instance that uses that model (whose scenery info then lets go of its four models).
bool PlaceSkyModel(eModel& model, bMatrix4& matrix, uint32_t key);
// When a track load finishes: the sky dome and the environment-map dome with the shared matrix,
// then the third model with its own.
void LoadSkyModels();
// Track unload: the three models released and both matrices the identity.
void UnloadSkyModels();
eModel& SkyDomeModel();
eModel& EnvMapDomeModel();
eModel& ThirdSkyModel();
const bMatrix4& SharedSkyMatrix();
const bMatrix4& ThirdSkyMatrix();

// ---- drawing ----
// The view's scale factor: 0.08 for the environment-map views (21..27, 41..46), 0.015 for the
// rear-view mirror and picture-in-picture views (3, 15), 1 otherwise.
float ViewScaleFactor(int viewId);
// Main views: the flag given, or views 1, 2 (the players) and 18 (anti-alias).
bool IsMainSkyView(int viewId, bool mainViewFlag);

// What one sky draw did (kept for the run's report and tests).
struct SkyDraw {
    int viewId = 0;
    int pass = 0;
    bool domeDrawn = false; // true: the sky dome, false: the environment-map dome
    float scale = 0.0f;
    bMatrix4 matrix{};
};
// Draws the sky in a view (pass 1: the view's main sky pass, 3: its second; both alike). Nothing
// in game-flow states 4 and 5 or without room in the frame buffer. `gameFlowState` is the flow's
// current state, `sunHeading` the published sun heading in degrees, `camera` the view camera's
// world position. False when nothing was drawn.
bool RenderSky(eView& view, int pass, bool mainViewFlag, const bVector3& camera, float sunHeading, int gameFlowState);
const SkyDraw& LastSkyDraw();
int SkyDrawCount();

} // namespace SkyDome
