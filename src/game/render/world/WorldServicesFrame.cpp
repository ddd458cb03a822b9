// The world render's share of each frame, run by the render views' sun-and-sky step (game thread,
// before the views build their matrices): the scenery sway clock, the visual-style blend, the two
// player views' visual treatments and the sky dome of each enabled player view; and the sway of
// swaying scenery objects.
#include "game/core/util/WorldFrameClock.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/world/SceneryRender.h"
#include "game/render/world/SkyDome.h"
#include "game/render/world/VisualStyle.h"
#include "game/render/world/VisualTreatmentState.h"
#include "game/render/world/WorldLight.h"
#include "game/render/world/WorldServices.h"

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

    VisualTreatmentInputs inputs;
    inputs.gameFlowState = state;
    UpdateVisualTreatments(inputs, inputs);

    for (int id : {int(EVIEW_PLAYER1), int(EVIEW_PLAYER2)}) {
        eView* view = eGetView(id);
        if (view == nullptr || !view->Enabled())
            continue;
        const eCameraMover* mover = view->GetCameraMover();
        const eCamera* camera = mover != nullptr ? mover->GetCamera() : nullptr;
        if (camera == nullptr)
            continue;
        SkyDome::RenderSky(*view, 1, false, WorldFrameCameraPosition(camera->matrix), GlobalSunHeading(), state);
    }
}

struct WorldFrameInstaller {
    WorldFrameInstaller()
    {
        eRenderViewHooks& hooks = eGetRenderViewHooks();
        if (hooks.updateSunAndSky == nullptr)
            hooks.updateSunAndSky = &WorldFrameSunAndSky;
        SceneryRenderHooks scenery = GetSceneryRenderHooks();
        if (scenery.computeSway == nullptr) {
            scenery.computeSway = &SwaySceneryObject;
            SetSceneryRenderHooks(scenery);
        }
    }
};

WorldFrameInstaller gWorldFrameInstaller;

} // namespace
