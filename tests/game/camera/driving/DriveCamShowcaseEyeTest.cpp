// The showcase shot's eye kept out of the world: above the ground under it and in front of a wall
// between it and the car, with the car kept where it was on screen.
#include "tests/game/camera/driving/DriveCamTestSupport.h"

#include "game/camera/spine/ShowcaseCameraMover.h"

#include <cmath>

namespace {

class ShowcaseEyeTest : public drivecamtest::DriveCamFixture {
protected:
    // The car's position on screen (x / depth, y / depth) and its depth in the mover's view.
    static bVector3 ShowcaseEyeScreen(const bMatrix4& view, const bVector3& point)
    {
        bVector3 q;
        bTransformPoint(&point, &view, &q);
        return bVector3{q.x / q.z, q.y / q.z, q.z};
    }
};

TEST_F(ShowcaseEyeTest, TheEyeStaysAboveTheGroundAndTheCarKeepsItsPlaceOnScreen)
{
    PlaceCar({10.0f, 0.0f, 0.0f});
    world.groundHeight = -50.0f; // far below: the orbit as it is
    ShowcaseCameraMover open(1, &anchor, false);
    open.Update(1.0f / 60.0f);
    const bVector3 freeEye = EyeOf(open.GetViewMatrix());
    EXPECT_NEAR(freeEye.z, 5.0f * std::sin(10.0f * 3.14159265f / 180.0f), 2e-3f);
    const bVector3 freeScreen = ShowcaseEyeScreen(open.GetViewMatrix(), anchor.mPosition);
    open.Disable();

    world.groundHeight = 2.0f; // a rise under the eye
    ShowcaseCameraMover raised(1, &anchor, false);
    raised.Update(1.0f / 60.0f);
    const bVector3 eye = EyeOf(raised.GetViewMatrix());
    EXPECT_NEAR(eye.z, 2.25f, 1e-3f) << "a quarter metre over the ground";
    EXPECT_NEAR(eye.x, freeEye.x, 1e-3f);
    EXPECT_NEAR(eye.y, freeEye.y, 1e-3f);
    // The re-aim is a first-order one: from 1.4 m higher the car lands within a few hundredths of
    // its place (looking along the old line of sight instead would drop it by a quarter).
    const bVector3 screen = ShowcaseEyeScreen(raised.GetViewMatrix(), anchor.mPosition);
    EXPECT_NEAR(screen.x, freeScreen.x, 0.01f);
    EXPECT_NEAR(screen.y, freeScreen.y, 0.05f);
    raised.Disable();
}

TEST_F(ShowcaseEyeTest, AWallBetweenTheEyeAndTheCarBringsTheEyeInFrontOfIt)
{
    PlaceCar({10.0f, 0.0f, 0.0f});
    world.groundHeight = -50.0f;
    // A wall across y = 3 (the orbit's eye is 5 m to the car's left, at y = 5).
    world.cast = [](int, uint32_t, const bVector3& from, const bVector3& to, DriveCamHit* hit) {
        if ((from.y - 3.0f) * (to.y - 3.0f) >= 0.0f)
            return false;
        const float f = (3.0f - from.y) / (to.y - from.y);
        hit->point = from + (to - from) * f;
        hit->normal = bVector3{0.0f, -1.0f, 0.0f};
        return true;
    };
    ShowcaseCameraMover mover(1, &anchor, false);
    for (int i = 0; i < 30; ++i)
        mover.Update(1.0f / 60.0f);
    const bVector3 eye = EyeOf(mover.GetViewMatrix());
    EXPECT_LT(eye.y, 3.0f) << "the eye came through the wall to the car's side of it";
    EXPECT_GT(ShowcaseEyeScreen(mover.GetViewMatrix(), anchor.mPosition).z, 0.0f) << "the car is in front";
    mover.Disable();
}

} // namespace
