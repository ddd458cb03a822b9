// Frames drawn while the simulation is held (a cop camera's cut stops it and zooms in): the world's
// update, which prepares the cars, does not run, yet every frame drawn prepares them for itself, so
// each car is drawn at the level of detail its size in the view has in that frame, from blocks of
// that frame's scratch memory.
#include "tests/game/render/cars/CarRenderConnSupport.h"
#include "tests/game/render/device/RenderThreadFixture.h"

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

struct HeldFrameDraw {
    int view;
    uint32_t key;
};

std::vector<HeldFrameDraw>& HeldFrameDraws()
{
    static std::vector<HeldFrameDraw> draws;
    return draws;
}

float& HeldFrameCarSize()
{
    static float size = 60.0f;
    return size;
}

class CarHeldFrameTest : public CarConnFixture {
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
        eGetView(EVIEW_PLAYER2)->SetEnabled(false);
        InstallCarRenderFrameHooks();
        CarRenderDrawHooks hooks = GetCarRenderDrawHooks();
        hooks.drawModel = [](eView* view, eModel*, uint32_t key, const bMatrix4*, uint32_t, const eLocalLight*) {
            HeldFrameDraws().push_back({view != nullptr ? view->GetId() : -1, key});
        };
        SetCarRenderDrawHooks(hooks);
        HeldFrameCarSize() = 60.0f;
        GetCarRenderSettings().projectedSize = [](const eView* view, const bVector3&, float) {
            return view != nullptr && view->GetId() == EVIEW_PLAYER1 ? HeldFrameCarSize() : 0.0f;
        };
        HeldFrameDraws().clear();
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
        CarConnFixture::TearDown();
    }

    // The level of detail of the car's body drawn in the first player view in the frames since
    // the last call, one entry a draw.
    std::vector<int> BodyLodsDrawn(const CarRenderConn* car)
    {
        std::vector<int> lods;
        for (const HeldFrameDraw& d : HeldFrameDraws()) {
            if (d.view != EVIEW_PLAYER1)
                continue;
            for (int lod = car->RenderInfo->MinLod(); lod <= car->RenderInfo->MaxLod(); ++lod)
                if (d.key != 0 && car->RenderInfo->Part(7, lod).key == d.key)
                    lods.push_back(lod);
        }
        HeldFrameDraws().clear();
        return lods;
    }

    RenderThreadRig thread;
    host::Window window;
    host::d3d9::IDirect3D9* d3d = nullptr;
    eRenderViewSettings savedViews;
};

TEST_F(CarHeldFrameTest, EachFrameDrawnWhileTheWorldIsHeldDrawsTheCarAtTheDetailOfItsSizeInThatFrame)
{
    ScriptedCarPeer peer;
    CarRenderConn* car = OpenCar(&peer, "CARA", 81);
    car->Ride->Parts[7] = Part(0, carconntest::kBodyList);
    AttachAll();
    bMatrix4 m;
    bIdentityMatrix(&m);
    m.v3.x = 100.0f;
    SetBody(81, m);
    ConnTestMover chase;
    chase.target = 0;
    eGetView(EVIEW_PLAYER1)->SetCameraMover(&chase);
    ASSERT_NE(car->RenderInfo->Part(7, car->RenderInfo->MinLod()).model, nullptr);

    // Frames with the world's update: the car is small in the view, drawn at a low detail.
    for (int frame = 0; frame < 2; ++frame) {
        eUpdateRenderWorld(1.0f / 60.0f);
        eRenderFrame();
    }
    const std::vector<int> far = BodyLodsDrawn(car);
    ASSERT_FALSE(far.empty()) << "the car is not drawn";
    ASSERT_GT(far.back(), car->RenderInfo->MinLod());

    // The world held and the camera zoomed in on the car: frames drawn without the world's
    // update, each drawing the car once, at its finest detail.
    HeldFrameCarSize() = 250.0f;
    for (int frame = 0; frame < 4; ++frame) {
        eRenderFrame();
        const std::vector<int> near = BodyLodsDrawn(car);
        ASSERT_EQ(near.size(), 1u) << "frame " << frame;
        EXPECT_EQ(near[0], car->RenderInfo->MinLod()) << "frame " << frame;
    }
    // The world runs again: one preparation a frame, as before.
    HeldFrameCarSize() = 60.0f;
    eUpdateRenderWorld(1.0f / 60.0f);
    eRenderFrame();
    const std::vector<int> again = BodyLodsDrawn(car);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], far.back());

    eGetView(EVIEW_PLAYER1)->SetCameraMover(nullptr);
    ReleaseBodies();
    car->Release();
}

} // namespace
