// The cars in the rear-view mirror through the whole frame program on the null device: the car
// render's frame hooks prepare the cars and draw them in each view the frame submits, and the car
// behind the player, which the first player view does not see, is drawn into the mirror's sort
// slot at the cars' layer, while the player's own car stays out of its mirror.
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/device/RenderThreadFixture.h"

#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <vector>

namespace {

using carconntest::CarConnFixture;
using carconntest::ConnTestMover;
using carconntest::ScriptedCarPeer;

// A car draw as the frame's sort saw it: the view, the sort slot and layer current at the draw,
// and the model.
struct SortedDraw {
    int view, slot, layer;
    uint32_t key;
};

std::vector<SortedDraw>& SortedDraws()
{
    static std::vector<SortedDraw> draws;
    return draws;
}

class CarMirrorFrameTest : public CarConnFixture {
protected:
    void SetUp() override
    {
        CarConnFixture::SetUp();
        eResetFrameProgram();
        d3d = host::d3d9::CreateNullDirect3D(host::d3d9::DefaultNullScript());
        eDisplayConfig& display = GetRenderDisplayConfig();
        display.StoreRecord(DefaultVideoOptions());
        display.mWindowed = 1;
        display.Engine()->mWindowed = 1;
        display.mWindow = &window;
        display.Engine()->mWindow = &window;
        display.UseDirect3D(d3d);
        ASSERT_TRUE(display.InitDisplayModes());
        ASSERT_GE(display.SelectDisplayMode(640, 480, 60), 0);
        ASSERT_EQ(display.InitDevice(), 0);
        display.SetRenderingEnabled(true);
        savedViews = eGetRenderViewSettings();
        eGetRenderViewSettings().gameState = 6;
        // The view mode with the rear-view mirror.
        eGetRenderViewSettings().overrideMode = 2;
        eGetView(EVIEW_PLAYER2)->SetEnabled(false);
        InstallCarRenderFrameHooks();
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        hooks.drawModel = [](eView* view, eModel*, uint32_t key, const bMatrix4*, uint32_t, const eLocalLight*) {
            SortedDraws().push_back(
                {view != nullptr ? view->GetId() : -1, eGetRenderSort().CurrentSlot(), eGetRenderSort().CurrentLayer(), key});
        };
        SetCarRenderDrawHooks(hooks);
        SortedDraws().clear();
    }
    void TearDown() override
    {
        eWaitForRenderFrame();
        eResetFrameProgram();
        eGetRenderViewSettings() = savedViews;
        eDisplayConfig& display = GetRenderDisplayConfig();
        display.SetRenderingEnabled(false);
        if (gD3DDevice != nullptr)
            display.Shutdown();
        display.UseDirect3D(nullptr);
        if (d3d != nullptr)
            d3d->Release();
        eGetView(EVIEW_PLAYER1_RVM)->SetCameraMover(nullptr);
        CarConnFixture::TearDown();
    }

    RenderThreadRig thread;
    host::Window window;
    host::d3d9::IDirect3D9* d3d = nullptr;
    eRenderViewSettings savedViews;
};

TEST_F(CarMirrorFrameTest, TheCarBehindThePlayerIsDrawnIntoTheMirrorsSlotAtTheCarsLayer)
{
    ScriptedCarPeer peer;
    CarRenderConn* player = OpenCar(&peer, "CARA", 71);
    CarRenderConn* behind = OpenCar(&peer, "CARB", 72);
    player->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    behind->Ride->Parts[7] = Part(1, carconntest::kBodyList);
    AttachAll();
    bMatrix4 m;
    bIdentityMatrix(&m);
    SetBody(71, m);
    m.v3.x = -12.0f; // twelve metres behind the player's car, which faces +x
    SetBody(72, m);
    // The player's view sees what lies ahead of the player's car, the mirror what lies behind.
    GetCarRenderSettings().projectedSize = [](const eView* view, const bVector3& at, float) {
        const bool ahead = at.x > -6.0f;
        if (view != nullptr && view->GetId() == EVIEW_PLAYER1)
            return ahead ? 150.0f : 0.0f;
        if (view != nullptr && view->GetId() == EVIEW_PLAYER1_RVM)
            return ahead ? 0.0f : 60.0f;
        return 0.0f;
    };
    ConnTestMover chase, mirror;
    chase.target = mirror.target = 71;
    eGetView(EVIEW_PLAYER1)->SetCameraMover(&chase);
    eGetView(EVIEW_PLAYER1_RVM)->SetCameraMover(&mirror);
    // Each car's body models, at every level of detail it has.
    auto bodyOf = [](const CarRenderConn* car, uint32_t key) {
        for (int lod = car->RenderInfo->MinLod(); lod <= car->RenderInfo->MaxLod(); ++lod)
            if (key != 0 && car->RenderInfo->Part(7, lod).key == key)
                return true;
        return false;
    };
    ASSERT_NE(player->RenderInfo->Part(7, player->RenderInfo->MinLod()).model, nullptr);
    ASSERT_NE(behind->RenderInfo->Part(7, behind->RenderInfo->MinLod()).model, nullptr);
    for (int lod = behind->RenderInfo->MinLod(); lod <= behind->RenderInfo->MaxLod(); ++lod)
        ASSERT_FALSE(bodyOf(player, behind->RenderInfo->Part(7, lod).key)) << "the two cars share a body model";
    // Two frames: the first one's update takes the cars' state from the simulation side.
    for (int frame = 0; frame < 2; ++frame) {
        SortedDraws().clear();
        eUpdateRenderWorld(1.0f / 60.0f);
        eRenderFrame();
    }
    ASSERT_TRUE(eFrameMirrorActive());
    size_t behindInMirror = 0, playerInMirror = 0, playerInView = 0, behindInView = 0;
    for (const SortedDraw& d : SortedDraws()) {
        if (d.view == EVIEW_PLAYER1_RVM) {
            EXPECT_EQ(d.slot, RENDER_VIEW_RVM);
            EXPECT_EQ(d.layer, RENDER_LAYER_CARS);
            behindInMirror += bodyOf(behind, d.key) ? 1 : 0;
            playerInMirror += bodyOf(player, d.key) ? 1 : 0;
        } else if (d.view == EVIEW_PLAYER1) {
            EXPECT_EQ(d.slot, RENDER_VIEW_MAIN_PLAYER_1);
            EXPECT_EQ(d.layer, RENDER_LAYER_CARS);
            playerInView += bodyOf(player, d.key) ? 1 : 0;
            behindInView += bodyOf(behind, d.key) ? 1 : 0;
        }
    }
    EXPECT_EQ(behindInMirror, 1u) << "the car behind is not in the mirror";
    EXPECT_EQ(playerInMirror, 0u) << "the player's car in its own mirror";
    EXPECT_EQ(playerInView, 1u);
    EXPECT_EQ(behindInView, 0u);
    eGetView(EVIEW_PLAYER1)->SetCameraMover(nullptr);
    ReleaseBodies();
    player->Release();
    behind->Release();
}

} // namespace
