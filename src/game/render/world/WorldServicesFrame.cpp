// The world render's share of each frame. Run by the render views' sun-and-sky step (game thread,
// before the views build their matrices): the scenery sway clock, the visual-style blend and the two
// player views' visual treatments; and the sway of swaying scenery objects. The frame program's
// draw categories of the world (sky, scenery, world models, skid marks, the camera cut and the sun)
// are its hooks, installed here.
#include "game/core/util/WorldFrameClock.h"
#include "game/render/device/cGlobalScope.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/draw/eDataRender.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/draw/eSolidDraw.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/grade/AdVisibility.h"
#include "game/render/device/materials/eMaterialServices.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/world/SkidMark.h"
#include "game/render/world/WorldModel.h"
#include "game/render/world/SceneryRender.h"
#include "game/render/world/SkyDome.h"
#include "game/render/world/VisualStyle.h"
#include "game/render/world/VisualTreatmentState.h"
#include "game/render/world/WorldLight.h"
#include "game/render/world/WorldServices.h"

#include <algorithm>

namespace {

float gWorldFrameLastSeconds = -1.0f;

// The camera's world position from its world-to-camera matrix (rigid: rotation rows, then the
// translation row).
bVector3 WorldFrameCameraPosition(const bMatrix4& m)
{
    const bVector3 t{m.At(3, 0), m.At(3, 1), m.At(3, 2)};
    return bVector3{-(t.x * m.At(0, 0) + t.y * m.At(0, 1) + t.z * m.At(0, 2)),
                    -(t.x * m.At(1, 0) + t.y * m.At(1, 1) + t.z * m.At(1, 2)),
                    -(t.x * m.At(2, 0) + t.y * m.At(2, 1) + t.z * m.At(2, 2))};
}

void WorldFrameSunAndSky()
{
    const float now = GetGameTimeSeconds();
    const float dt = gWorldFrameLastSeconds < 0.0f ? 0.0f : now - gWorldFrameLastSeconds;
    gWorldFrameLastSeconds = now;
    AdvanceScenerySwayClock(dt > 0.0f ? dt : 0.0f);

    const int32_t state = eGetRenderViewSettings().gameState;
    // Until the zone looks drive the pair, both styles are the default one.
    GetVisualStyleState().Evaluate(kVisualStyleDefaultKey, kVisualStyleDefaultKey, 0.0f, state);
    UpdateSunStateFromVisualStyle(GetVisualStyleState());

    VisualTreatmentInputs inputs;
    inputs.gameFlowState = state;
    UpdateVisualTreatments(inputs, inputs);

}

// The frame's scenery views: every enabled view the scenery draws for, then the draw lists.
void WorldFrameSceneryViews()
{
    ClearSceneryViews();
    static constexpr int kViews[] = {EVIEW_PLAYER1, EVIEW_PLAYER2, EVIEW_PLAYER1_RVM, EVIEW_ENVMAP_PARABOLOID0_FRONT,
                                     EVIEW_ENVMAP_PARABOLOID0_BACK, EVIEW_ENVMAP_PARABOLOID1_FRONT,
                                     EVIEW_ENVMAP_PARABOLOID1_BACK, EVIEW_ENVMAP_PARABOLOID2_FRONT,
                                     EVIEW_ENVMAP_PARABOLOID2_BACK, EVIEW_ENVMAP_PLANE0_FRONT, EVIEW_DEPTHTEXTURE,
                                     EVIEW_DEPTHTEXTURE_TRANSPARENT, EVIEW_SHADOWMAP10, EVIEW_SHADOWMAP11,
                                     EVIEW_SHADOWMAP12};
    for (int id : kViews) {
        eView* view = eGetView(id);
        if (view != nullptr && view->Enabled())
            AddSceneryView(view, 0);
    }
    BuildSceneryDrawLists();
}

// The ad element a scenery object shows, when it is an ad board: its solid samples the texture of a
// placed ad element (of several elements of that texture, the one placed nearest the middle of the
// object's box). 0: none.
uint32_t WorldFrameAdElementKey(const SceneryDrawEntry& entry)
{
    AdElementList& ads = eGetAdElementList();
    if (ads.Count() == 0 || entry.model == nullptr || entry.instance == nullptr)
        return 0;
    const eDrawModel* draw = eModelDrawModel(*entry.model);
    if (draw == nullptr || draw->solid == nullptr)
        return 0;
    const auto& textures = draw->solid->textures;
    const bVector3 middle = (entry.instance->boxMin + entry.instance->boxMax) * 0.5f;
    uint32_t key = 0;
    float nearest = 0.0f;
    for (size_t i = 0; i < ads.Count(); ++i) {
        const IGAAdElement& ad = ads[i];
        if (ad.key == 0 || std::none_of(textures.begin(), textures.end(), [&](const eTextureInfo* texture) {
                return texture != nullptr && texture->nameHash == ad.textureHash;
            }))
            continue;
        const bVector3 d = bVector3{ad.world.v3.x, ad.world.v3.y, ad.world.v3.z} - middle;
        const float distance = bDot(d, d);
        if (key == 0 || distance < nearest)
            key = ad.key, nearest = distance;
    }
    return key;
}

// One scenery object of a view's draw list: its model at its placement (the model's own draw
// record, else its solid's). An ad board drawn in a player's view is drawn as its ad element's, so
// that the frame program counts the pixels it leaves for the ad measure.
void WorldFrameSubmitSceneryObject(const SceneryViewRecord& view, const SceneryDrawEntry& entry, uint32_t, int,
                                   int16_t, SceneryLighting)
{
    if (view.view == nullptr || entry.model == nullptr)
        return;
    const bool player = view.viewId == EVIEW_PLAYER1 || view.viewId == EVIEW_PLAYER2;
    const uint32_t ad = player ? WorldFrameAdElementKey(entry) : 0;
    if (ad != 0)
        view.view->Render(entry.model, entry.matrix, nullptr, kDrawAdElement, ad);
    else
        view.view->Render(entry.model, entry.matrix);
}

void WorldFrameSubmitScenery(eView* view, uint32_t passFlags)
{
    SubmitSceneryDrawList(view, passFlags, -1, -1);
}

// The sky of a view from its camera (nothing for a view without one).
void WorldFrameSky(eView* view, int pass, int mainView)
{
    const eCameraMover* mover = view->GetCameraMover();
    const eCamera* camera = mover != nullptr ? mover->GetCamera() : nullptr;
    if (camera == nullptr)
        return;
    SkyDome::RenderSky(*view, pass, mainView != 0, WorldFrameCameraPosition(camera->matrix), GlobalSunHeading(),
                       eGetRenderViewSettings().gameState);
}

void WorldFrameWorldModels(eView* view, uint32_t passFlags)
{
    RenderAllWorldModels(*view, passFlags);
}

void WorldFrameSkidMarks(eView* view)
{
    DrawSkidMarks(*view);
}

bool WorldFrameSun(eFrameSun* out)
{
    const SunInfo& sun = GetWorldSunInfo();
    out->blendRate = sun.lightBlendRate;
    return false;
}

// The frame's global lighting values: the sun's colour and direction, and the city's sky light
// (the ambient colour of the shade, the haze the fog turns towards).
constexpr bVector4 kWorldAmbientColour{0.55f, 0.57f, 0.63f, 1.0f};
constexpr bVector4 kWorldHazeColour{0.66f, 0.74f, 0.84f, 1.0f};

void WorldFrameGlobalValues(eGlobalFrameSources* out)
{
    const eSunInfo& sun = GetSunInfo();
    out->sunColour = sun.colour;
    out->ambientColour = kWorldAmbientColour;
    out->fogColour = kWorldHazeColour;
    out->sunHazeColour = kWorldHazeColour;
    out->hasLightingEnvironment = true;
    out->sunDirection = sun.direction;
}

struct WorldFrameInstaller {
    WorldFrameInstaller()
    {
        eFrameProgramHooks& frame = eGetFrameProgramHooks();
        frame.beginCameraCut = &BeginFrameCameraCut;
        frame.endCameraCut = &EndFrameCameraCut;
        frame.isCameraCut = &IsCameraCut;
        frame.buildSceneryViews = &WorldFrameSceneryViews;
        frame.submitScenery = &WorldFrameSubmitScenery;
        frame.renderSky = &WorldFrameSky;
        frame.renderWorldModels = &WorldFrameWorldModels;
        frame.drawSkidMarks = &WorldFrameSkidMarks;
        frame.sun = &WorldFrameSun;
        eSetGlobalFrameSource(&WorldFrameGlobalValues);
        eRenderViewHooks& hooks = eGetRenderViewHooks();
        if (hooks.updateSunAndSky == nullptr)
            hooks.updateSunAndSky = &WorldFrameSunAndSky;
        SceneryRenderHooks scenery = GetSceneryRenderHooks();
        if (scenery.computeSway == nullptr)
            scenery.computeSway = &SwaySceneryObject;
        if (scenery.submit == nullptr)
            scenery.submit = &WorldFrameSubmitSceneryObject;
        SetSceneryRenderHooks(scenery);
    }
};

WorldFrameInstaller gWorldFrameInstaller;

} // namespace
