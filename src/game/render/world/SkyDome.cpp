/*
 * Swaps the textures of two sky domes to the current pair of styles and draws one of them around
 * the camera of a view. SetSkyStyles stores the pair, BuildSkyStyleKeys hashes texture names into
 * keys and BindSkyTextures copies the keys into a replacement table; RenderSky runs the last two
 * itself before it draws. All of them work on one shared state object. LoadSkyModels binds the
 * models once their solids can be found, and UnloadSkyModels lets go of them again.
 */
#include "game/render/world/SkyDome.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/draw/eSolidDraw.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/world/ScenerySection.h"

#include <cmath>
#include <cstdio>

namespace SkyDome {
namespace {

// The applied pair starts at -1, so the first SetSkyStyles call with real style numbers counts as
// a change, even for the default pair 1, 1. The entries array has two places per key row and backs
// the table.
struct SkyState {
    int fromStyle = 1;
    int toStyle = 1;
    int appliedFrom = -1;
    int appliedTo = -1;
    bool dirty = true;
    StyleKeys keys;
    eTextureReplacementEntry entries[2 * kKeyRows];
    eTextureReplacementTable table;
    bool tableReady = false;
    eModel dome;
    eModel envDome;
    eModel third;
    bMatrix4 shared{};
    bMatrix4 thirdMatrix{};
    SkyDraw last;
    int draws = 0;

    SkyState()
    {
        bIdentityMatrix(&shared);
        bIdentityMatrix(&thirdMatrix);
    }
};

SkyState& Sky()
{
    // Never destroyed: its models and table stay linked in lists that live until the end.
    static SkyState* state = new SkyState;
    return *state;
}

// The style is padded to two digits: style 3, layer 2 hashes "SKY_STYLE_03_LAYER2".
uint32_t SkyLayerKey(int style, int layer)
{
    char name[40];
    std::snprintf(name, sizeof name, "SKY_STYLE_%02d_LAYER%d", style, layer);
    return bStringHash(name);
}

uint32_t SkyEnvMapKey(int style)
{
    char name[40];
    std::snprintf(name, sizeof name, "SKY_STYLE_%02d_ENVMAP", style);
    return bStringHash(name);
}

constexpr float kAngleUnitsPerDegree = 182.04445f;
constexpr float kTurnRadians = 6.28318530717958647692f;

} // namespace

uint32_t EnvMapDomeKey() { return bStringHash("SKYDOME_ENVMAP_XENON"); }
bool IsSkyStyleEnabled() { return true; }

void SetSkyStyles(int fromStyle, int toStyle)
{
    SkyState& s = Sky();
    s.fromStyle = fromStyle;
    s.toStyle = toStyle;
    // Repeating the same pair does not raise the dirty flag again, so a caller may set the styles
    // every frame without asking for another environment map update.
    if (fromStyle != s.appliedFrom || toStyle != s.appliedTo) {
        s.appliedFrom = fromStyle;
        s.appliedTo = toStyle;
        if (IsSkyStyleEnabled()) {
            BuildSkyStyleKeys();
            s.dirty = true;
        }
    }
}
int FromStyle() { return Sky().fromStyle; }
int ToStyle() { return Sky().toStyle; }

void BuildSkyStyleKeys()
{
    SkyState& s = Sky();
    // Rows 0 to 3 are layers 1 to 4, row 4 is the environment map. With styles 3 and 5, row 1
    // pairs layer 2 of style 1 with layer 2 of style 3, and layer 2 of style 2 with layer 2 of
    // style 5.
    for (int row = 0; row < kKeyRows; ++row) {
        const bool env = row == kKeyRows - 1;
        const int layer = row + 1;
        s.keys.base[row][0] = env ? SkyEnvMapKey(1) : SkyLayerKey(1, layer);
        s.keys.base[row][1] = env ? SkyEnvMapKey(2) : SkyLayerKey(2, layer);
        s.keys.style[row][0] = env ? SkyEnvMapKey(s.fromStyle) : SkyLayerKey(s.fromStyle, layer);
        s.keys.style[row][1] = env ? SkyEnvMapKey(s.toStyle) : SkyLayerKey(s.toStyle, layer);
    }
}

const StyleKeys& CurrentStyleKeys() { return Sky().keys; }
bool SkyKeysDirty() { return Sky().dirty; }
void SetSkyKeysDirty(bool dirty) { Sky().dirty = dirty; }

void BindSkyTextures()
{
    SkyState& s = Sky();
    if (!s.tableReady) {
        s.table.Init(s.entries, 2 * kKeyRows);
        s.tableReady = true;
    }
    // Row r fills slots 2r (from) and 2r + 1 (to), so the environment map in row 4 takes slots 8
    // and 9, the last of the 10.
    for (int row = 0; row < kKeyRows; ++row) {
        s.table.SetFrom(2 * row, s.keys.base[row][0]);
        s.table.SetTo(2 * row, s.keys.style[row][0]);
        s.table.SetFrom(2 * row + 1, s.keys.base[row][1]);
        s.table.SetTo(2 * row + 1, s.keys.style[row][1]);
    }
    s.dome.SetReplacementTable(&s.table);
    s.envDome.SetReplacementTable(&s.table);
}

const eTextureReplacementTable& ReplacementTable() { return Sky().table; }

bool PlaceSkyModel(eModel& model, bMatrix4& matrix, uint32_t key)
{
    // A model that is already bound keeps its matrix as it is, so a second load without an unload
    // in between does not move it.
    if (model.GetNameHash() != 0)
        return true;
    if (eFindSolid(key) == nullptr)
        return false;
    model.Init(key);
    bIdentityMatrix(&matrix);
    if (const SceneryInstance* instance = FindSceneryInstanceByModel(key)) {
        for (int r = 0; r < 3; ++r)
            matrix[r] = bVector4{instance->rotation[r].x, instance->rotation[r].y, instance->rotation[r].z, 0.0f};
        matrix[3] = bVector4{instance->position.x, instance->position.y, instance->position.z, 1.0f};
        if (const SceneryInfo* info = FindSceneryInfoByModel(key)) {
            // The scenery stops drawing it: the sky draws it instead.
            for (eModel* m : info->models)
                if (m != nullptr)
                    m->UnInit();
        }
    }
    return true;
}

// Both domes write the same matrix, so a newly bound environment-map dome, placed second, decides
// it; when its solid is not found, the sky dome's placement stays. RenderSky does not read this
// matrix but builds its own.
void LoadSkyModels()
{
    SkyState& s = Sky();
    PlaceSkyModel(s.dome, s.shared, kSkyDomeKey);
    PlaceSkyModel(s.envDome, s.shared, EnvMapDomeKey());
    PlaceSkyModel(s.third, s.thirdMatrix, kThirdSkyModelKey);
}

void UnloadSkyModels()
{
    SkyState& s = Sky();
    s.dome.UnInit();
    s.envDome.UnInit();
    s.third.UnInit();
    bIdentityMatrix(&s.shared);
    bIdentityMatrix(&s.thirdMatrix);
}

eModel& SkyDomeModel() { return Sky().dome; }
eModel& EnvMapDomeModel() { return Sky().envDome; }
eModel& ThirdSkyModel() { return Sky().third; }
const bMatrix4& SharedSkyMatrix() { return Sky().shared; }
const bMatrix4& ThirdSkyMatrix() { return Sky().thirdMatrix; }

float ViewScaleFactor(int viewId)
{
    if ((viewId >= 21 && viewId <= 27) || (viewId >= 41 && viewId <= 46))
        return 0.08f;
    if (viewId == 3 || viewId == 15)
        return 0.015f;
    return 1.0f;
}

bool IsMainSkyView(int viewId, bool mainViewFlag)
{
    return mainViewFlag || viewId == 1 || viewId == 2 || viewId == 18;
}

bool RenderSky(eView& view, int pass, bool mainViewFlag, const bVector3& camera, float sunHeading, int gameFlowState)
{
    if (gameFlowState == 4 || gameFlowState == 5)
        return false;
    // Failing here leaves the keys, the table and the last-draw record untouched.
    bMatrix4* matrix = eFrameMallocMatrices(1);
    if (matrix == nullptr)
        return false;
    BuildSkyStyleKeys();
    BindSkyTextures();

    const int id = view.GetId();
    const float f = ViewScaleFactor(id);
    const bool main = IsMainSkyView(id, mainViewFlag);
    // View 1 gives 0.7 x 1 = 0.7 and view 21 gives 0.08. View 3 gives 0.015, or 0.7 x 0.015 =
    // 0.0105 when the flag makes it a main view.
    const float scale = main ? kDomeScale * f : f;

    // Rotation about z (up) by the sun heading, through a 16-bit angle.
    const int angle = int(sunHeading * kAngleUnitsPerDegree);
    // The 16-bit cast wraps the angle into one turn: 90 degrees is 16384, or pi/2, while -90 is
    // -16384, which wraps to 49152, or 270 degrees.
    const float radians = float(uint16_t(angle)) * kTurnRadians / 65536.0f;
    const float c = std::cos(radians), sn = std::sin(radians);
    bMatrix4 rotation;
    bIdentityMatrix(&rotation);
    rotation.At(0, 0) = c;
    rotation.At(0, 1) = sn;
    rotation.At(1, 0) = -sn;
    rotation.At(1, 1) = c;
    bMatrix4 placed;
    bIdentityMatrix(&placed);
    placed.At(0, 0) = placed.At(1, 1) = placed.At(2, 2) = scale;
    placed[3] = bVector4{camera.x, camera.y, camera.z, 1.0f};
    // With row vectors the rotation applies first, so the dome turns about its own origin and is
    // then scaled and moved to the camera. The other order would also swing the camera offset
    // around the world origin.
    bMulMatrix4(&rotation, &placed, matrix);

    SkyState& s = Sky();
    eModel& model = main ? s.dome : s.envDome;
    // The dome's own draw record, else its solid's.
    const eDrawModel* draw = eModelDrawModel(model);
    if (draw != nullptr)
        view.Render(draw, matrix, nullptr, kSkyPassFlags, nullptr, 0, 0);
    else
        view.Render(&model, matrix);
    // The matrix is copied by value, so the record does not point into frame memory.
    s.last.viewId = id;
    s.last.pass = pass;
    s.last.domeDrawn = main;
    s.last.scale = scale;
    s.last.matrix = *matrix;
    ++s.draws;
    return true;
}

const SkyDraw& LastSkyDraw() { return Sky().last; }
int SkyDrawCount() { return Sky().draws; }

} // namespace SkyDome
