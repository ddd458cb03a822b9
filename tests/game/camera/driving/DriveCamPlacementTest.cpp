// Driving camera placement and behaviours: spike damping of the averages, looking back, the
// first-person frame, the corner cycling of point of view 6 and the modifier behaviours.
#include "tests/game/camera/driving/DriveCamTestSupport.h"

#include "game/camera/spine/CameraSmoothing.h"

namespace {

using drivecamtest::K;

class DriveCamPlacementTest : public drivecamtest::DriveCamFixture {
protected:
    DCFrame Frame(const DriveCamSettings* camera = nullptr)
    {
        DCFrame f;
        f.dt = 1.0f / 60.0f;
        f.camera = camera;
        f.anchor = &anchor;
        return f;
    }
};

const bVector3& PlacementLastSample(const tAverage<bVector3>& a)
{
    return a.GetSample((a.GetPosition() + a.GetCapacity() - 1) % a.GetCapacity());
}

TEST_F(DriveCamPlacementTest, SpikeSixtyTimesTheAverageIsRecordedAsTheAverage)
{
    PlaceCar({0.0f, 0.0f, 0.5f}, 20.0f);
    anchor.mAcceleration = bVector3{1.0f, 0.0f, 0.0f};
    DrivingCameraMover mover(1, &anchor, K("test_car"), 2, true);
    for (int i = 0; i < 60; ++i)
        mover.Update(1.0f / 60.0f);
    const bVector3 average = mover.GetAccelerationAverage().GetAverage();
    const bVector3 velocity = mover.GetVelocityAverage().GetAverage();
    ASSERT_GT(average.x, 0.0f);
    // The response table is linear between its knots: find the input whose response is 60 times
    // the running average (between the knots 0.05 and 0.2 at 50/3 and 100/3).
    const float target = 60.0f * average.x;
    ASSERT_GT(target, 0.05f);
    ASSERT_LT(target, 0.2f);
    anchor.mAcceleration = bVector3{50.0f / 3.0f + (target - 0.05f) / 0.15f * (50.0f / 3.0f), 0.0f, 0.0f};
    anchor.mVelocity = bVector3{90.0f, 0.0f, 0.0f};
    mover.Update(1.0f / 60.0f);
    EXPECT_NEAR(PlacementLastSample(mover.GetAccelerationAverage()).x, average.x, 1e-6f);
    EXPECT_NEAR(PlacementLastSample(mover.GetVelocityAverage()).x, velocity.x, 1e-4f);
    // An ordinary change is recorded as it is.
    anchor.mAcceleration = bVector3{2.0f, 0.0f, 0.0f};
    mover.Update(1.0f / 60.0f);
    EXPECT_NEAR(PlacementLastSample(mover.GetAccelerationAverage()).x, 0.006f, 1e-4f);
}

TEST_F(DriveCamPlacementTest, LookingBackMirrorsEyeAndLookAt)
{
    world.hasGround = false;
    PlaceCar({10.0f, 5.0f, 0.5f});
    DrivingCameraMover mover(1, &anchor, K("test_car"), 3, false);
    for (int i = 0; i < 5; ++i)
        mover.Update(1.0f / 60.0f);
    const bMatrix4 ahead = mover.GetLastMatrix();
    const uint16_t fov = GetViewCamera(1)->current.fieldOfView;
    mover.SetLookBack(true);
    mover.Update(0.0f);
    const bMatrix4 back = mover.GetLastMatrix();
    const bVector3 e0 = EyeOf(ahead), e1 = EyeOf(back);
    EXPECT_LT(e0.x, 10.0f - 5.0f); // behind the car
    EXPECT_NEAR(e1.x - 10.0f, -(e0.x - 10.0f), 1e-3f);
    EXPECT_NEAR(e1.y - 5.0f, -(e0.y - 5.0f), 1e-3f);
    EXPECT_NEAR(e1.z, e0.z, 1e-4f);
    // The line of sight turns round, the up stays.
    EXPECT_NEAR(back.At(0, 2), -ahead.At(0, 2), 1e-3f);
    EXPECT_NEAR(back.At(2, 1), ahead.At(2, 1), 1e-3f);
    EXPECT_EQ(GetViewCamera(1)->current.fieldOfView, fov);
}

TEST_F(DriveCamPlacementTest, ReversingAgainstTheChaseDirectionKeepsIt)
{
    world.hasGround = false;
    PlaceCar({0.0f, 0.0f, 0.5f}, 10.0f);
    DrivingCameraMover mover(1, &anchor, K("test_car"), 3, false);
    for (int i = 0; i < 3; ++i)
        mover.Update(1.0f / 60.0f);
    // Turn the car a little and drive it backwards: the chase direction stays where it was.
    anchor.mOrientation[0] = bVector4{0.9950042f, 0.0998334f, 0.0f, 0.0f};
    anchor.mOrientation[1] = bVector4{-0.0998334f, 0.9950042f, 0.0f, 0.0f};
    anchor.mVelocity = bVector3{-10.0f, -1.0f, 0.0f};
    const DC::Cubic3D before = mover.GetDirectionFollower();
    mover.Update(1.0f / 60.0f);
    const DC::Cubic3D& after = mover.GetDirectionFollower();
    EXPECT_EQ(after.x.target, before.x.target);
    EXPECT_EQ(after.y.target, before.y.target);
    EXPECT_EQ(after.z.target, before.z.target);
    // Driving forwards again, the direction follows the car.
    anchor.mVelocity = bVector3{10.0f, 1.0f, 0.0f};
    mover.Update(1.0f / 60.0f);
    EXPECT_NE(mover.GetDirectionFollower().y.target, before.y.target);
}

TEST_F(DriveCamPlacementTest, FirstPersonRollsWithTheCar)
{
    world.hasGround = false;
    PlaceCar({0.0f, 0.0f, 1.0f});
    // Rolled 90 degrees: the car's up axis points along -y.
    anchor.mOrientation[1] = bVector4{0.0f, 0.0f, 1.0f, 0.0f};
    anchor.mOrientation[2] = bVector4{0.0f, -1.0f, 0.0f, 0.0f};
    DrivingCameraMover mover(1, &anchor, K("test_car"), 0, false);
    ASSERT_TRUE(mover.IsFirstPersonView());
    const bMatrix4& m = mover.GetLastMatrix();
    // View up (the negated down column) is the car's up; the line of sight is the car's forward,
    // pitched down a little.
    EXPECT_NEAR(-m.At(1, 1), -1.0f, 0.01f);
    EXPECT_NEAR(m.At(0, 2), 1.0f, 0.01f);
    const bVector3 eye = EyeOf(m);
    EXPECT_NEAR(eye.x, 2.0f, 1e-3f); // the bumper: 2 m ahead of the car's centre
}

TEST_F(DriveCamPlacementTest, UpsideDownFlipsTheFirstPersonFrame)
{
    world.hasGround = false;
    PlaceCar({0.0f, 0.0f, 1.0f});
    anchor.mOrientation[1] = bVector4{0.0f, -1.0f, 0.0f, 0.0f};
    anchor.mOrientation[2] = bVector4{0.0f, 0.0f, -1.0f, 0.0f};
    DrivingCameraMover mover(1, &anchor, K("test_car"), 0, false);
    const bVector3 eye = EyeOf(mover.GetLastMatrix());
    EXPECT_GT(eye.z, 1.0f); // the height goes up, not through the road
}

TEST_F(DriveCamPlacementTest, PovSixChangesCornerOnlyAtSlotBoundaries)
{
    world.hasGround = false;
    PlaceCar({0.0f, 0.0f, 0.5f});
    const bVector3 corner2{-2.19f, -0.6f, -3.5f}; // corner 2 of the model frame, moved with the car
    world.cast = [&](int kind, uint32_t option, const bVector3&, const bVector3& to, DriveCamHit*) {
        // The corner probes are kind-3 casts with option word 0 (the line of sight casts kind 2).
        return kind == 3 && option == 0u && std::fabs(to.x - corner2.x) < 0.01f && std::fabs(to.y - corner2.y) < 0.01f &&
               std::fabs(to.z - corner2.z) < 0.01f;
    };
    DrivingCameraMover mover(1, &anchor, K("test_car"), 6, true);
    std::vector<int> corners;
    for (uint32_t second = 0; second < 45; ++second) {
        world.frameClock = second * 4000u;
        mover.Update(1.0f);
        if (corners.empty() || corners.back() != DriveCamCornerState().corner) {
            corners.push_back(DriveCamCornerState().corner);
            EXPECT_EQ(second % 10u, 0u) << "a corner change inside a slot at " << second;
        }
    }
    EXPECT_EQ(corners, (std::vector<int>{1, 3, 0, 1, 3}));
    // Inside a slot the pan turns by 4 units a frame.
    const int16_t pan = DriveCamCornerState().pan;
    world.frameClock += 4000u;
    mover.Update(1.0f);
    EXPECT_EQ(DriveCamCornerState().pan, int16_t(pan - 4));
    // With every corner blocked the current one stays.
    world.cast = [](int kind, uint32_t, const bVector3&, const bVector3&, DriveCamHit*) { return kind == 3; };
    const int before = DriveCamCornerState().corner;
    world.frameClock = 50u * 4000u;
    mover.Update(1.0f);
    EXPECT_EQ(DriveCamCornerState().corner, before);
}

TEST_F(DriveCamPlacementTest, GearChangeBelowTenMetresPerSecondStartsNothing)
{
    DCGearChange gear;
    PlaceCar({0.0f, 0.0f, 0.5f}, 9.9f);
    anchor.mGearChanged = true;
    DCFrame f = Frame();
    gear.Update(f);
    EXPECT_EQ(gear.timer, 0.0f);
    anchor.mSpeed = 10.5f;
    gear.Update(f);
    EXPECT_NEAR(gear.timer, 0.6f, 1e-5f); // the curve's length
    // Braking stops it.
    anchor.mBraking = true;
    anchor.mGearChanged = false;
    f = Frame();
    gear.Update(f);
    EXPECT_EQ(gear.timer, 0.0f);
}

TEST_F(DriveCamPlacementTest, LookAheadReplacesItsNavigatorAfterATeleport)
{
    world.hasRoad = true;
    world.roadY = 3.0f;
    DriveCamSettings camera;
    camera.Bind(K("cam_near"));
    ASSERT_TRUE(camera.lookAhead);
    DCLookAhead ahead;
    PlaceCar({0.0f, 0.0f, 0.5f}, 20.0f);
    for (int i = 0; i < 30; ++i) {
        anchor.mPosition.x += 0.3f;
        DCFrame f = Frame(&camera);
        ahead.Update(f);
    }
    EXPECT_EQ(ahead.placements, 1);
    anchor.mPosition.x += 15.0f; // a jump, but under 20 m and near the navigator
    DCFrame f = Frame(&camera);
    ahead.Update(f);
    EXPECT_EQ(ahead.placements, 1);
    anchor.mPosition.x += 21.0f;
    f = Frame(&camera);
    ahead.Update(f);
    EXPECT_EQ(ahead.placements, 2);
    // The road to the left (+y) turns the look-at to the left: the look-at's y shift is negative
    // of sin(angle) for a positive angle.
    EXPECT_TRUE(std::isfinite(f.lookAt.x) && std::isfinite(f.lookAt.y));
}

TEST_F(DriveCamPlacementTest, LookAheadIsOffUnlessTheCameraAsks)
{
    world.hasRoad = true;
    DriveCamSettings camera;
    camera.Bind(K("cam_high"));
    ASSERT_FALSE(camera.lookAhead);
    DCLookAhead ahead;
    PlaceCar({0.0f, 0.0f, 0.5f}, 20.0f);
    DCFrame f = Frame(&camera);
    ahead.Update(f);
    EXPECT_EQ(ahead.placements, 0);
    EXPECT_EQ(f.lookAt.x, 0.0f);
}

TEST_F(DriveCamPlacementTest, HorizontalImpactHoldsTheExtraDurationAtAQuarterSecond)
{
    DCImpact impact;
    PlaceCar({0.0f, 0.0f, 0.5f}, 20.0f);
    anchor.mBarrierImpact = 1.0f;
    anchor.mAcceleration = bVector3{20.0f, 0.0f, 0.0f};
    int frames = 0;
    for (; frames < 120; ++frames) {
        DCFrame f = Frame();
        impact.Update(f);
        anchor.mAcceleration = bVector3{0.0f, 0.0f, 0.0f};
        if (impact.strength == 0.0f && impact.timer <= 0.0f)
            break;
        EXPECT_FLOAT_EQ(f.extraDuration, 0.25f) << frames;
    }
    EXPECT_NEAR(float(frames), 0.8f * 60.0f, 2.0f);
    // After the impact the recovery runs out.
    DCFrame f = Frame();
    impact.Update(f);
    EXPECT_LT(f.extraDuration, 0.25f);
}

TEST_F(DriveCamPlacementTest, NitrousHoldsTheLagThenDecaysLinearly)
{
    DCNos nos;
    PlaceCar({0.0f, 0.0f, 0.5f}, 30.0f);
    anchor.mNitrous = true;
    anchor.mNitrousAmount = 0.9f;
    anchor.mGearRatio = 0.5f;
    for (int i = 0; i < 3; ++i) {
        DCFrame f = Frame();
        f.fov = 1000;
        nos.Update(f);
        EXPECT_FLOAT_EQ(f.extraDuration, 0.3f);
        EXPECT_EQ(f.fov, int16_t(1000 + int32_t(10.0f * 182.04444885253906f)));
        EXPECT_FLOAT_EQ(f.eye.x, -0.6f);
    }
    anchor.mNitrous = false;
    float last = 0.3f;
    for (int i = 0; i < 70; ++i) {
        DCFrame f = Frame();
        nos.Update(f);
        EXPECT_LE(f.extraDuration, last);
        last = f.extraDuration;
        if (i == 29) {
            EXPECT_NEAR(f.extraDuration, 0.3f * (1.0f - 30.0f / 60.0f), 1e-3f);
        }
    }
    EXPECT_EQ(last, 0.0f);
}

TEST_F(DriveCamPlacementTest, BrakingNeverStartsLookingBackAndHoldsUntilReleased)
{
    DCBraking braking;
    PlaceCar({0.0f, 0.0f, 0.5f}, 20.0f);
    anchor.mBraking = true;
    DCFrame f = Frame();
    f.acceleration = bVector3{-0.5f, 0.0f, 0.0f};
    f.lookBack = true;
    braking.Update(f);
    EXPECT_FALSE(braking.active);
    f = Frame();
    f.acceleration = bVector3{-0.5f, 0.0f, 0.0f};
    braking.Update(f);
    EXPECT_TRUE(braking.active);
    EXPECT_FLOAT_EQ(f.eye.z, 0.15f);
    EXPECT_FLOAT_EQ(f.lookAt.z, -0.2f);
    // Slower than the minimum speed, no deceleration: still on down to 0.1 m/s.
    anchor.mSpeed = 0.2f;
    f = Frame();
    braking.Update(f);
    EXPECT_TRUE(braking.active);
    anchor.mSpeed = 0.1f;
    f = Frame();
    braking.Update(f);
    EXPECT_FALSE(braking.active);
}

TEST_F(DriveCamPlacementTest, DodgeIgnoresCarsBehindAndOutsideTheBand)
{
    DCDodgeCars dodge;
    PlaceCar({0.0f, 0.0f, 0.5f}, 30.0f);
    const Attrib::Instance& tuning = DCTuning(DCBehaviorClasses::Dodge(), false, 0);
    ASSERT_TRUE(DriveCamAttrib::Bool(tuning, K("Enabled")));
    ASSERT_FLOAT_EQ(DriveCamAttrib::Float(tuning, K("MaximumDistance")), 25.0f);
    struct Case {
        bVector3 at;
        bool moves;
    };
    const Case cases[] = {{{10.0f, 1.0f, 0.5f}, true},   // ahead, in the band
                          {{-10.0f, 1.0f, 0.5f}, false}, // behind
                          {{2.0f, 0.0f, 0.5f}, false},   // nearer than the minimum
                          {{40.0f, 0.0f, 0.5f}, false},  // beyond the maximum
                          {{4.0f, 10.0f, 0.5f}, false}}; // off to the side (dot <= 0.5)
    for (const Case& c : cases) {
        DriveCamObstacle o;
        bIdentityMatrix(&o.matrix);
        o.matrix[3] = bVector4{c.at.x, c.at.y, c.at.z, 1.0f};
        o.velocity = bVector3{-10.0f, 0.0f, 0.0f};
        world.obstacles = {o};
        DCFrame f = Frame();
        dodge.Update(f);
        EXPECT_EQ(f.up != (bVector3{0.0f, 0.0f, 1.0f}), c.moves) << c.at.x << "," << c.at.y;
    }
}

} // namespace

namespace {

// A jump cut (the driving action's MJumpCut): the next update snaps the followers to their
// targets; without it the chase direction trails a car turned round in one frame.
TEST_F(DriveCamPlacementTest, AJumpCutSnapsTheNextUpdateOnly)
{
    world.hasGround = false;
    PlaceCar({0.0f, 0.0f, 0.5f}, 10.0f);
    DrivingCameraMover mover(1, &anchor, K("test_car"), 3, true);
    for (int i = 0; i < 30; ++i)
        mover.Update(1.0f / 60.0f);
    EXPECT_FALSE(mover.GetSnap());
    // The car turned a quarter round and drives off that way.
    anchor.mOrientation[0] = bVector4{0.0f, 1.0f, 0.0f, 0.0f};
    anchor.mOrientation[1] = bVector4{-1.0f, 0.0f, 0.0f, 0.0f};
    anchor.mVelocity = bVector3{0.0f, 10.0f, 0.0f};
    mover.Update(1.0f / 60.0f);
    const DC::Cubic3D& trailing = mover.GetDirectionFollower();
    EXPECT_GT(std::fabs(trailing.y.value - trailing.y.target), 0.05f) << "without the cut the direction trails";
    mover.RequestCut();
    EXPECT_TRUE(mover.GetSnap());
    mover.Update(1.0f / 60.0f);
    EXPECT_FALSE(mover.GetSnap()) << "the cut lasts one update";
    const DC::Cubic3D& cut = mover.GetDirectionFollower();
    EXPECT_NEAR(cut.x.value, cut.x.target, 1e-4f);
    EXPECT_NEAR(cut.y.value, cut.y.target, 1e-4f);
    EXPECT_NEAR(cut.z.value, cut.z.target, 1e-4f);
}

} // namespace
