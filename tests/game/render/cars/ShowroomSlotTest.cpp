// The front end's showroom slots: a slot draws its car through the front end's car view callback
// where the showroom stands it, once its ride's models are loaded, and not while it is hidden or
// the first player's camera stands inside it.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/engine/stages/GameFlowState.h"
#include "game/render/cars/CarLoader.h"
#include "game/render/cars/ShowroomSlot.h"
#include "game/render/device/frame/eFrameProgram.h"

#include <cmath>

namespace {

using carconntest::Draws;
using ShowroomSlotTest = carconntest::CarConnFixture;

// The draws one call of the frame's car view callback makes in the first player view, from a
// camera 8 m behind (10, 20, 0) looking along +x.
std::vector<carconntest::ConnDraw> ShowroomDraws()
{
    eView* view = eGetView(1);
    bMatrix4& place = view->Matrices().inverseView;
    place.v0 = bVector4{0, -1, 0, 0};
    place.v1 = bVector4{0, 0, -1, 0};
    place.v2 = bVector4{1, 0, 0, 0};
    place.v3 = bVector4{2, 20, 1.5f, 1};
    eFrameMallocBuffer::Swap();
    AdvanceCarRenderFrame();
    Draws().clear();
    InstallCarRenderFrameHooks();
    eFrameProgramHooks& hooks = eGetFrameProgramHooks();
    EXPECT_NE(hooks.carViewCallback, nullptr);
    if (hooks.carViewCallback != nullptr)
        hooks.carViewCallback(view, 0, 0);
    return Draws();
}

TEST_F(ShowroomSlotTest, TheFrontEndsCarViewCallbackDrawsTheLoadedVisibleSlotWhereItStands)
{
    GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    GetCarRenderSettings().gameState = 3;
    RideInfo ride = Ride(0, {{7, carconntest::kBodyList}, {CarSlot::kWheelFront, carconntest::kWheelList}});
    ride.Lod[0] = ride.Lod[1] = 0;
    ride.LoaderHandle = int32_t(CarLoader::Get().RequestLoad(ride));
    for (int i = 0; i < 40 && !CarLoader::Get().IsLoaded(uint32_t(ride.LoaderHandle)); ++i)
        services.Settle();
    ASSERT_TRUE(CarLoader::Get().IsLoaded(uint32_t(ride.LoaderHandle)));

    const int before = ShowroomSlot::Count();
    {
        ShowroomSlot slot(nullptr, 0);
        EXPECT_EQ(ShowroomSlot::Count(), before + 1);
        bMatrix4 axes;
        bIdentityMatrix(&axes);
        slot.Place(bVector3{10.0f, 20.0f, 0.0f}, axes, nullptr);
        slot.SetVisible(true);
        EXPECT_TRUE(ShowroomDraws().empty()) << "a slot without a ride has nothing to draw";

        slot.SetRide(&ride);
        EXPECT_FALSE(slot.IsVisible()) << "a new ride hides the slot until the showroom shows it";
        ASSERT_NE(slot.GetRenderInfo(), nullptr);
        EXPECT_TRUE(ShowroomDraws().empty()) << "hidden";

        slot.SetVisible(true);
        const std::vector<carconntest::ConnDraw> draws = ShowroomDraws();
        ASSERT_GE(draws.size(), 3u) << "the body and the wheels";
        int atTheSlot = 0;
        for (const carconntest::ConnDraw& d : draws)
            atTheSlot += std::fabs(d.world.v3.x - 10.0f) < 2.0f && std::fabs(d.world.v3.y - 20.0f) < 2.0f ? 1 : 0;
        EXPECT_EQ(atTheSlot, int(draws.size())) << "every part stands at the slot's place";

        // A first player's camera that stands inside the car (so near that the car takes its
        // finest LOD) does not draw it.
        const float size = carconntest::SizeOfCars();
        carconntest::SizeOfCars() = 500.0f;
        eView* view = eGetView(1);
        view->Matrices().inverseView.v3 = bVector4{10.2f, 20.0f, 0.6f, 1};
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        Draws().clear();
        eGetFrameProgramHooks().carViewCallback(view, 0, 0);
        EXPECT_TRUE(Draws().empty()) << "the camera is inside the car";
        view->Matrices().inverseView.v3 = bVector4{6.5f, 20.0f, 0.6f, 1};
        eFrameMallocBuffer::Swap();
        AdvanceCarRenderFrame();
        eGetFrameProgramHooks().carViewCallback(view, 0, 0);
        EXPECT_FALSE(Draws().empty()) << "a camera just outside the car's box draws it";
        carconntest::SizeOfCars() = size;

        // A ride whose models were never asked for is not drawn.
        RideInfo unloaded = ride;
        unloaded.LoaderHandle = 0x7FFF;
        slot.SetRide(&unloaded);
        slot.SetVisible(true);
        EXPECT_TRUE(ShowroomDraws().empty()) << "its models are not loaded";
    }
    EXPECT_EQ(ShowroomSlot::Count(), before);
    EXPECT_TRUE(ShowroomDraws().empty());
    CarLoader::Get().Release(uint32_t(ride.LoaderHandle));
    GameFlowState::SetPhase(0);
}

} // namespace
