// The showroom orbit camera: eased transitions, the shortest way round, rates and limits, and
// the orbit matrix.
#include "game/camera/driving/SelectCarMover.h"
#include "game/camera/spine/Camera.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/views/eRenderViews.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Steps an orbit camera mover through eased transitions, manual rates and limits, and compares the
// results with values worked out by hand. Each test builds a mover for EVIEW_PLAYER1, sets an
// orbit or starts a transition, then calls Update in steps of 1/60 s and reads the orbit back, in
// two tests also the view's camera. The render views and cameras are global, so both are reset
// before and after each test; otherwise one test's camera could show up in the next.
class SelectCarMoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderViews::ResetForTests();
        ResetAllCamerasForTests();
    }
    void TearDown() override
    {
        RenderViews::ResetForTests();
        ResetAllCamerasForTests();
    }
};

TEST_F(SelectCarMoverTest, EasedFactorWithOneHalfCycle)
{
    // With one half-cycle the factor reaches 1 at u = sqrt(1/3), about 0.577, and holds it to the
    // end, so the motion is over before its nominal duration is.
    const float first = std::sqrt(1.0f / 3.0f);
    EXPECT_FLOAT_EQ(SelectCarCameraMover::EasedFactor(first, 7.0f, 1), 1.0f);
    EXPECT_LT(SelectCarCameraMover::EasedFactor(first - 0.01f, 7.0f, 1), 1.0f);
    for (float u = first; u <= 1.0f; u += 0.01f)
        EXPECT_FLOAT_EQ(SelectCarCameraMover::EasedFactor(u, 7.0f, 1), 1.0f) << u;
    EXPECT_FLOAT_EQ(SelectCarCameraMover::EasedFactor(0.0f, 7.0f, 1), 0.0f);
    // More half-cycles dip below 1 again before the end.
    bool dipped = false;
    bool reached = false;
    for (float u = 0.0f; u < 1.0f; u += 0.005f) {
        const float l = SelectCarCameraMover::EasedFactor(u, 1.0f, 4);
        // A dip counts only after the factor has been at 1, because the first climb from 0 is
        // below 1 as well.
        reached = reached || l >= 1.0f;
        dipped = dipped || (reached && l < 1.0f);
    }
    EXPECT_TRUE(dipped);
}

TEST_F(SelectCarMoverTest, TransitionTakesTheShortWayRound)
{
    SelectCarCameraMover mover(EVIEW_PLAYER1);
    mover.SetOrbit(bVector3{10.0f, 350.0f, 6.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.0f});
    mover.StartTransition(bVector3{10.0f, 10.0f, 6.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.5f}, 1.0f, 7.0f, 1);
    // From 350 to 10 the end is kept as 370, so the yaw rises by 20 degrees instead of falling by
    // 340.
    EXPECT_FLOAT_EQ(mover.GetEnd().yaw, 370.0f);
    float previous = 350.0f, turned = 0.0f;
    // 70 steps are about 1.17 s, past the 1 s duration, so the mover has settled by the end.
    for (int i = 0; i < 70; ++i) {
        mover.Update(1.0f / 60.0f);
        // The yaw read back wraps, so a step from 359 to 1 shows as -358; adding 360 restores the
        // true 2.
        float step = mover.GetOrbit().yaw - previous;
        if (step < -180.0f)
            step += 360.0f;
        EXPECT_GE(step, -1e-3f);
        turned += step;
        previous = mover.GetOrbit().yaw;
    }
    EXPECT_NEAR(turned, 20.0f, 1e-3f);
    EXPECT_NEAR(mover.GetOrbit().yaw, 10.0f, 1e-3f);
    EXPECT_EQ(mover.GetState(), SelectCarCameraMover::kSettled);
    EXPECT_FLOAT_EQ(mover.GetLookAtOffset().z, 0.5f);
}

TEST_F(SelectCarMoverTest, ZeroDurationCompletesInOneUpdate)
{
    SelectCarCameraMover mover(EVIEW_PLAYER1);
    mover.StartTransition(bVector3{20.0f, 90.0f, 8.0f}, 350.0f, 50.0f, bVector3{0.0f, 0.0f, 0.0f}, 0.0f, 7.0f, 1);
    EXPECT_FLOAT_EQ(mover.GetEnd().roll, -10.0f); // nearest the start roll 0
    mover.Update(1.0f / 60.0f);
    EXPECT_EQ(mover.GetState(), SelectCarCameraMover::kSettled);
    EXPECT_FLOAT_EQ(mover.GetOrbit().pitch, 20.0f);
    EXPECT_FLOAT_EQ(mover.GetOrbit().yaw, 90.0f);
    // The end of -10 serves the way there only; the settled roll reads back as 350.
    EXPECT_FLOAT_EQ(mover.GetOrbit().roll, 350.0f);
    EXPECT_FLOAT_EQ(mover.GetOrbit().fieldOfView, 50.0f);
    // The camera keeps angles in 16 bits, 65536 units to a turn: 50 degrees * 182.04444 is cut to
    // 9102.
    EXPECT_EQ(GetViewCamera(EVIEW_PLAYER1)->current.fieldOfView, uint16_t(int(50.0f * 182.04444f)));
}

TEST_F(SelectCarMoverTest, RatesDuringATransitionAreDropped)
{
    SelectCarCameraMover mover(EVIEW_PLAYER1);
    mover.StartTransition(bVector3{0.0f, 0.0f, 5.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.0f}, 0.5f, 7.0f, 1);
    mover.SetYawRate(2.0f, false);
    EXPECT_EQ(mover.GetState(), SelectCarCameraMover::kTransition);
    for (int i = 0; i < 40; ++i)
        mover.Update(1.0f / 60.0f);
    ASSERT_EQ(mover.GetState(), SelectCarCameraMover::kSettled);
    // The rate given during the transition is dropped, not saved up: the yaw has not moved after
    // settling.
    EXPECT_FLOAT_EQ(mover.GetOrbit().yaw, 0.0f);
    mover.SetYawRate(2.0f, true); // the first rate after it switches to manual
    EXPECT_EQ(mover.GetState(), SelectCarCameraMover::kManual);
    mover.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(mover.GetOrbit().yaw, 2.0f);
}

TEST_F(SelectCarMoverTest, YawAndPitchLimits)
{
    SelectCarCameraMover mover(EVIEW_PLAYER1);
    mover.SetOrbit(bVector3{5.0f, 100.0f, 5.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.0f});
    mover.SetLimits(30.0f, 30.0f, -10.0f, 20.0f); // equal yaw limits: no yaw limit
    mover.SetYawRate(10.0f, false);
    mover.SetPitchRate(4.0f, false);
    for (int i = 0; i < 30; ++i)
        mover.Update(1.0f / 60.0f);
    EXPECT_NEAR(mover.GetOrbit().yaw, 40.0f, 1e-3f); // 100 + 300, wrapped
    // 5 + 30 * 4 would be 125; the upper pitch limit holds it at 20.
    EXPECT_FLOAT_EQ(mover.GetOrbit().pitch, 20.0f);
    mover.SetLimits(80.0f, 120.0f + 360.0f, -10.0f, 20.0f);
    mover.SetOrbit(bVector3{5.0f, 100.0f, 5.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 30; ++i)
        mover.Update(1.0f / 60.0f);
    // The upper limit of 480 means 120. The rate of 10 survives SetOrbit, so the yaw runs from 100
    // to 120 in two updates and stays.
    EXPECT_FLOAT_EQ(mover.GetOrbit().yaw, 120.0f);
    mover.SetYawRate(-10.0f, false);
    for (int i = 0; i < 30; ++i)
        mover.Update(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(mover.GetOrbit().yaw, 80.0f);
}

TEST_F(SelectCarMoverTest, OrbitMatrixLooksAtTheCar)
{
    SelectCarCameraMover mover(EVIEW_PLAYER1);
    mover.SetBasePoint(bVector3{10.0f, 20.0f, 0.0f});
    mover.SetLimits(0.0f, 0.0f, -90.0f, 90.0f);
    mover.SetOrbit(bVector3{80.0f, 30.0f, 6.0f}, 0.0f, 40.0f, bVector3{0.0f, 0.0f, 1.0f});
    bMatrix4 view;
    bVector3 eye;
    mover.BuildOrbitMatrix(&view, &eye);
    // The point looked at is the base point plus the look-at offset, and the orbit's third value,
    // 6, is the distance from it.
    const bVector3 target{10.0f, 20.0f, 1.0f};
    const bVector3 d = eye - target;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 6.0f, 1e-4f);
    mover.Update(1.0f / 60.0f);
    EXPECT_NEAR(GetViewCamera(EVIEW_PLAYER1)->current.focalDistance, 6.0f, 1e-4f);
    EXPECT_NEAR(GetViewCamera(EVIEW_PLAYER1)->current.position.x, eye.x, 1e-3f);
    EXPECT_NEAR(GetViewCamera(EVIEW_PLAYER1)->current.position.z, eye.z, 1e-3f);
}

} // namespace
