// The car render data's frame service over the connections: the connections hold the only loader
// references of their cars, and the service attaches their render infos as their loads finish.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/engine/stages/GameFlowState.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/draw/eRenderViewIds.h"

#include <algorithm>

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

using CarRenderWiringTest = CarConnFixture;

TEST_F(CarRenderWiringTest, TheFrameServiceAttachesEachCarOnItsConnectionsOneLoaderReference)
{
    ScriptedCarPeer peer;
    CarRenderData data;
    CarRenderConn* a = OpenCar(&peer, "CARA", 11);
    CarRenderConn* b = OpenCar(&peer, "CARB", 12);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 2);
    for (int frame = 0; frame < 20; ++frame) {
        services.Settle();
        data.ServicePendingRenderInfos();
    }
    EXPECT_EQ(a->State, 2);
    EXPECT_EQ(b->State, 2);
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 2) << "the service must not load the cars a second time";
    for (CarRenderConn* c : {a, b}) {
        const CarLoader::LoadedCar* entry = CarLoader::Get().FindEntry(uint32_t(c->Ride->LoaderHandle));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->refCount, 1);
    }
    a->Release();
    b->Release();
    for (int frame = 0; frame < 3; ++frame)
        data.ServicePendingRenderInfos();
    EXPECT_EQ(CarLoader::Get().ReferencedCount(), 0);
}

// The render side follows the game flow: while the front end is loaded the car render and the
// render views are in the front end's state (the views then draw the planar environment map the
// showroom's paint reflects), in the world and during the loads between them in the race's. Both
// the frame's car update and the frame's car preparation (which runs alone while the world's update
// is held) take it.
TEST_F(CarRenderWiringTest, TheRenderSideFollowsTheGameFlowIntoTheFrontEndAndBack)
{
    InstallCarRenderFrameHooks();
    eFrameProgramHooks& hooks = eGetFrameProgramHooks();
    ASSERT_NE(hooks.updateCarRender, nullptr);
    ASSERT_NE(hooks.prepareCarsForFrame, nullptr);
    struct Case {
        int32_t phase;
        int32_t state;
    };
    const Case cases[] = {{GameFlowState::kFrontEnd, 3},     {GameFlowState::kLoadingRegion, 6},
                          {GameFlowState::kLoadingTrack, 6}, {GameFlowState::kInGame, 6},
                          {GameFlowState::kUnloadingTrack, 6}, {GameFlowState::kFrontEnd, 3}};
    for (bool update : {true, false}) {
        for (const Case& c : cases) {
            GameFlowState::SetPhase(c.phase);
            // The other state first, so each case shows the step setting it.
            GetCarRenderSettings().gameState = c.state == 3 ? 6 : 3;
            eGetRenderViewSettings().gameState = c.state == 3 ? 6 : 3;
            if (update)
                hooks.updateCarRender(0.0f);
            else
                hooks.prepareCarsForFrame();
            EXPECT_EQ(GetCarRenderSettings().gameState, c.state) << "phase " << c.phase << (update ? " (update)" : " (preparation)");
            EXPECT_EQ(eGetRenderViewSettings().gameState, c.state) << "phase " << c.phase;
            std::vector<int> list;
            RenderViews::BuildDrawList(&list);
            EXPECT_EQ(std::count(list.begin(), list.end(), int(EVIEW_ENVMAP_PLANE0_FRONT)), c.state == 3 ? 1 : 0)
                << "phase " << c.phase << ": the planar environment map is drawn in the front end only";
        }
    }
    GameFlowState::SetPhase(0);
    eGetRenderViewSettings().gameState = 6;
    GetCarRenderSettings().gameState = 6;
}

} // namespace
