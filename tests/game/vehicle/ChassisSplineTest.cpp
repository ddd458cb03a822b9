// The cinematic chassis: its control interface's clamps, the procedural body motions, the wheel
// state the cinematic's locks and drive speed give, the suspension that only lifts, pitches and
// rolls the body, and following, teleporting and re-seating on a target.
#include "game/vehicle/ChassisSpline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LightChassisTestSupport.h"

namespace {

using namespace light_chassis_test;

// The chassis pointer stays null until Make() runs, so a test calls it first and stops if the
// build failed. Control() is used after that, since the tests read the values it sets back through
// this pointer.
class ChassisSplineCar : public LightChassisFixture {
protected:
    // The body is placed before the chassis is built, at the height where the springs are pressed
    // in by 0.04, so the first step already finds the wheels carrying load.
    ChassisSpline* Make()
    {
        car->body.position = {0, HeightFor(0.04f), 0};
        chassis = Build<ChassisSpline>("ChassisSpline", GetBehaviorMechanics().suspension);
        return chassis;
    }
    // Asks the car's owner object for the interface instead of casting the chassis, so the test
    // reaches the control the way another part of the car would. The pointer starts as null for
    // the caller to check.
    INISCarControl* Control()
    {
        INISCarControl* control = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(car->owner), &control);
        return control;
    }
    ChassisSpline* chassis = nullptr;
};

class ChassisSplineFrontDrive : public ChassisSplineCar {
protected:
    // Takes the shared figures and changes only torque_split, so a difference from the base
    // fixture's results comes from the split alone.
    std::vector<TuningField> Tuning() const override
    {
        std::vector<TuningField> t = LightTuning();
        for (TuningField& f : t)
            if (std::string(f.name) == "torque_split")
                f.values = {1.0f};
        return t;
    }
};

// The drawing feed and the spike strip read each wheel's radius and compression through the
// chassis interface.
TEST_F(ChassisSplineCar, TheWheelsAnswerTheirRadiusAndCompressionThroughTheChassisInterface)
{
    ASSERT_NE(Make(), nullptr);
    chassis->OnTaskSimulate(kDt);
    const IChassis* ic = chassis;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(ic->GetWheelRadius(i), 0.3f) << i;
        EXPECT_EQ(ic->GetWheelRadius(i), chassis->GetWheel(i).radius) << i;
        // Asserted above zero first, so that the equality below cannot pass merely because both
        // answers are 0.
        ASSERT_GT(chassis->GetWheel(i).probe.compression, 0.0f) << i;
        EXPECT_EQ(ic->GetWheelCompression(i), chassis->GetWheel(i).probe.compression) << i;
    }
}

TEST_F(ChassisSplineCar, TheControlClampsTiltAndSteering)
{
    ASSERT_NE(Make(), nullptr);
    INISCarControl* control = Control();
    ASSERT_NE(control, nullptr);
    // The limit is held to 0..80: 100 comes back as 80 and -5 as 0.
    control->SetTiltLimit(100.0f);
    EXPECT_EQ(chassis->GetTiltLimit(), 80.0f);
    control->SetTiltLimit(-5.0f);
    EXPECT_EQ(chassis->GetTiltLimit(), 0.0f);
    // The first argument is the steering command, cut from 0.3 to 0.125, and the second the blend,
    // held to 0..1. The -0.05 further down lies inside the range and passes unchanged while its
    // blend of -1 becomes 0.
    control->SetSteering(0.3f, 2.0f);
    EXPECT_EQ(chassis->GetSteeringCommand(), 0.125f);
    EXPECT_EQ(chassis->GetSteeringBlend(), 1.0f);
    control->SetSteering(-0.05f, -1.0f);
    EXPECT_EQ(chassis->GetSteeringCommand(), -0.05f);
    EXPECT_EQ(chassis->GetSteeringBlend(), 0.0f);
    control->SetFollowMode(1);
    EXPECT_TRUE(control->IsTeleportMode());
}

TEST(ChassisSplineMotions, APulsePeaksAtHalfItsAmplitudeHalfwayAndEndsAtZero)
{
    // The second argument of BodyMotionAmplitude is the height and the first the lever: atan(0.5 /
    // 1.1) is about 24.4 degrees, or 0.136 half turns, so this pulse should peak near 0.068.
    BodyPulse pulse{1.0f, 0.0f, BodyMotionAmplitude(1.1f, 0.5f), 0.0f};
    ASSERT_GT(pulse.amplitude, 0.0f);
    float peak = 0.0f;
    // Ten steps of 0.05 s reach the middle of the 1 s pulse. The largest output seen must equal
    // the last one, which shows that nothing before the midpoint overshoots it.
    for (int i = 0; i < 10; ++i) {
        UpdatePulse(&pulse, 0.05f);
        peak = std::max(peak, pulse.output);
    }
    EXPECT_NEAR(pulse.output, 0.5f * pulse.amplitude, 1e-4f); // at 0.5 s
    EXPECT_NEAR(peak, 0.5f * pulse.amplitude, 1e-4f);
    for (int i = 0; i < 10; ++i)
        UpdatePulse(&pulse, 0.05f);
    // Exact zeros, not near ones: a finished pulse has its output and its duration cleared, so a
    // zero duration marks it as no longer running.
    EXPECT_EQ(pulse.output, 0.0f);
    EXPECT_EQ(pulse.duration, 0.0f);
    // The amplitude is the angle of the height over the lever, in half turns, signed by the height.
    EXPECT_NEAR(BodyMotionAmplitude(1.0f, 1.0f), 0.25f, 1e-4f);
    // Equal height and lever give atan(1) = 45 degrees, a quarter of a half turn; a negative
    // height flips only the sign.
    EXPECT_NEAR(BodyMotionAmplitude(1.0f, -1.0f), -0.25f, 1e-4f);
}

TEST(ChassisSplineMotions, AShakeFadesInOscillatesAndStops)
{
    // The shake lasts 2 s with a 0.25 s period and a 0.5 s fade-in, which makes two fade-in
    // cycles. The weight rises in steps, once per whole cycle, not smoothly with time.
    BodyShake shake{2.0f, 0.25f, 0.5f, 0.0f, 0.1f, 0.0f};
    UpdateShake(&shake, 0.1f); // first cycle of two fade-in cycles: weight 0
    EXPECT_EQ(shake.output, 0.0f);
    // 0.3 s is one whole cycle plus 0.05 s, a fifth of a period: cos(72 degrees) = 0.309, times
    // 0.1, times the weight 1/2, gives about 0.0155.
    UpdateShake(&shake, 0.2f); // 0.3 s: second cycle, weight 1/2, phase 0.05 s
    EXPECT_NEAR(shake.output, std::cos(0.05f / 0.25f * 6.2831855f) * 0.1f * 0.5f, 1e-5f);
    // 0.8 s is three whole cycles plus the same 0.05 s, so the phase matches the check above and
    // the output is exactly doubled by the full weight.
    UpdateShake(&shake, 0.5f); // 0.8 s: full weight
    EXPECT_NEAR(shake.output, std::cos(0.05f / 0.25f * 6.2831855f) * 0.1f, 1e-4f);
    // The time is now 2.3 s, past the 2 s duration, so the shake clears its amplitude and duration
    // along with the output.
    UpdateShake(&shake, 1.5f);
    EXPECT_EQ(shake.output, 0.0f);
    EXPECT_EQ(shake.amplitude, 0.0f);
    EXPECT_EQ(shake.duration, 0.0f);
}

TEST_F(ChassisSplineCar, BothLocksShowBrakeOneHandbrakeZeroAndStopEveryWheel)
{
    ASSERT_NE(Make(), nullptr);
    // The car moves at 10 m/s so that the zero wheel speeds below come from the locks and not from
    // standing still.
    car->body.velocity = {0, 0, 10.0f};
    Control()->SetWheelLocks(true, true);
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(car->input.brake, 1.0f);
    EXPECT_EQ(car->input.handbrake, 0.0f);
    EXPECT_EQ(car->input.gas, 0.5f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(chassis->GetWheel(i).locked) << i;
        EXPECT_EQ(chassis->GetWheelAngularVelocity(i), 0.0f) << i;
        EXPECT_EQ(chassis->GetWheelGrip(i), 0.0f) << i;
    }
    // With only the second lock the display changes over: full handbrake and no brake. The brake
    // value of 1 from the step before must not linger.
    Control()->SetWheelLocks(false, true);
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(car->input.brake, 0.0f);
    EXPECT_EQ(car->input.handbrake, 1.0f);
}

TEST_F(ChassisSplineCar, TheDriveSpeedReachesOnlyTheDrivenAxle)
{
    ASSERT_NE(Make(), nullptr);
    Control()->SetDriveSpeed(5.0f);
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(car->input.gas, 1.0f);
    // torque_split 0: the rear wheels are driven.
    EXPECT_EQ(chassis->GetWheel(0).driveSpeed, 0.0f);
    EXPECT_EQ(chassis->GetWheel(2).driveSpeed, 5.0f);
    // The wheel turns at drive speed over radius, as if rolling at 5 m/s, although the test gives
    // the body no velocity of its own.
    EXPECT_NEAR(chassis->GetWheelAngularVelocity(2), 5.0f / chassis->GetWheel(2).radius, 1e-3f);
}

TEST_F(ChassisSplineFrontDrive, ASplitOfOneLeavesTheRearWithoutDrive)
{
    ASSERT_NE(Make(), nullptr);
    Control()->SetDriveSpeed(5.0f);
    chassis->OnTaskSimulate(kDt);
    // The mirror of the test before: wheels 0 and 1 are the front axle, 2 and 3 the rear, and a
    // split of 1 moves the whole drive speed to the front.
    EXPECT_EQ(chassis->GetWheel(0).driveSpeed, 5.0f);
    EXPECT_EQ(chassis->GetWheel(3).driveSpeed, 0.0f);
}

TEST_F(ChassisSplineCar, OnlyVerticalForcePitchAndRollReachTheBody)
{
    ASSERT_NE(Make(), nullptr);
    // Sideways speed and yaw are given on purpose: they are what would raise side forces and a yaw
    // torque if the chassis passed them on to the body.
    car->body.velocity = {3.0f, 0, 10.0f};
    car->body.spin = {0, 0.5f, 0};
    chassis->OnTaskSimulate(kDt);
    chassis->OnTaskSimulate(kDt); // the second step sees the wheels' change of velocity
    EXPECT_EQ(chassis->GetNumWheelsOnGround(), 4);
    EXPECT_GT(car->body.force.y, 0.0f);
    EXPECT_NEAR(car->body.force.x, 0.0f, 1e-3f);
    EXPECT_NEAR(car->body.force.z, 0.0f, 1e-3f);
    EXPECT_NEAR(car->body.torque.y, 0.0f, 1e-3f);
}

TEST_F(ChassisSplineCar, AirborneWheelsApplyNothingAndTheirTimeGrows)
{
    ASSERT_NE(Make(), nullptr);
    ground.present = false;
    chassis->OnTaskSimulate(kDt);
    // Drops the first step's forces so that the force check sees the second step alone. The air
    // times are kept by the chassis and still count both steps.
    car->body.Clear();
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(chassis->GetNumWheelsOnGround(), 0);
    EXPECT_NEAR(chassis->GetAirborneTime(), 2 * kDt, 1e-6f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(chassis->GetWheel(i).probe.airTime, 2 * kDt, 1e-6f);
    // Only the air's drag may act; no spring pushes the body up.
    EXPECT_LE(car->body.force.y, 1e-3f);
}

TEST_F(ChassisSplineCar, FollowingPinsTheHorizontalMotionToTheTarget)
{
    ASSERT_NE(Make(), nullptr);
    bMatrix4 target{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 5, 0, 1}};
    EXPECT_TRUE(chassis->FollowTarget(target, false, kDt));
    // The target moves by 0.5 and 1.0 m in a step of 0.5 s, so the body must get velocities of 1
    // and 2 m/s. Its height of 5 is ignored while following.
    target.v3 = {0.5f, 5, 1.0f, 1};
    const float y = car->body.position.y;
    EXPECT_TRUE(chassis->FollowTarget(target, false, 0.5f));
    EXPECT_NEAR(car->body.position.x, 0.5f, 1e-6f);
    EXPECT_NEAR(car->body.position.z, 1.0f, 1e-6f);
    EXPECT_EQ(car->body.position.y, y); // the suspension keeps the height
    EXPECT_NEAR(car->body.velocity.x, 1.0f, 1e-5f);
    EXPECT_NEAR(car->body.velocity.z, 2.0f, 1e-5f);
    // A target turned by 0.1 rad: the body's heading follows and the yaw rate is the turn over dt.
    const float a = 0.1f;
    target.v0 = {std::cos(a), 0, -std::sin(a), 0};
    target.v2 = {std::sin(a), 0, std::cos(a), 0};
    EXPECT_TRUE(chassis->FollowTarget(target, false, 0.5f));
    // 0.1 rad in 0.5 s is 0.2 rad/s. Only the size is checked here; the circle test below fixes
    // the sign.
    EXPECT_NEAR(std::fabs(car->body.spin.y), a / 0.5f, 1e-4f);
    EXPECT_NEAR(car->body.orientation.v2.x, std::sin(a), 1e-5f);
    EXPECT_NEAR(car->body.orientation.v2.z, std::cos(a), 1e-5f);
}

TEST_F(ChassisSplineCar, ACarFollowingACircleStaysOnItsWheelsAndHeadsAlongThePath)
{
    ASSERT_NE(Make(), nullptr);
    const float radius = 30.0f, rate = 0.4f; // rad/s: 12 m/s round the circle
    for (int i = 0; i <= 300; ++i) {
        const float a = rate * kDt * float(i);
        // Heading along the circle's tangent, counter-clockwise seen from above.
        const bVector3 forward{-std::sin(a), 0.0f, std::cos(a)};
        // The rows are the side, up and forward axes and then the position. The side axis is the
        // forward one turned a quarter turn in the ground plane, which keeps the matrix
        // orthonormal.
        const bMatrix4 target{{forward.z, 0, -forward.x, 0}, {0, 1, 0, 0}, {forward.x, 0, forward.z, 0},
                              {radius * std::cos(a), 0.0f, radius * std::sin(a), 1}};
        ASSERT_TRUE(chassis->FollowTarget(target, i == 0, kDt));
        // Kept before the body is integrated: at 12 m/s the integration carries it on by another
        // step's travel, and a comparison after that would miss the target point.
        const bVector3 pinned = car->body.position;
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt); // vertical motion from the springs and gravity
        // The test's vehicle does not work out its own speed, so it is refreshed from the body's
        // horizontal velocity for the next step.
        car->vehicle.speed = std::sqrt(car->body.velocity.x * car->body.velocity.x +
                                       car->body.velocity.z * car->body.velocity.z);
        if (i == 0) {
            // The snap placed the car; from here it follows.
            car->body.position = {radius, HeightFor(0.04f), 0};
            continue;
        }
        ASSERT_TRUE(std::isfinite(car->body.position.y)) << i;
        EXPECT_NEAR(pinned.x, radius * std::cos(a), 1e-3f) << i;
        EXPECT_NEAR(pinned.z, radius * std::sin(a), 1e-3f) << i;
        EXPECT_NEAR(car->body.orientation.v2.x, forward.x, 1e-3f) << i;
        EXPECT_NEAR(car->body.orientation.v2.z, forward.z, 1e-3f) << i;
    }
    EXPECT_EQ(chassis->GetNumWheelsOnGround(), 4);
    EXPECT_NEAR(car->body.velocity.y, 0.0f, 0.1f);
    EXPECT_NEAR(std::hypot(car->body.velocity.x, car->body.velocity.z), radius * rate, 0.05f);
    // A positive turn about y swings +z towards +x. This path swings the heading from +z towards
    // -x, hence -0.4.
    EXPECT_NEAR(car->body.spin.y, -rate, 1e-3f); // the yaw rate of the path (heading measured from -x)
}

TEST_F(ChassisSplineCar, TiltBeyondTheAllowanceIsTurnedBack)
{
    ASSERT_NE(Make(), nullptr);
    const bMatrix4 target{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0.5f, 0, 1}};
    chassis->FollowTarget(target, false, kDt);
    // The body rolled by 40 degrees about z, the allowance is 30 (a 60 degree limit).
    const float roll = 40.0f * 3.1415927f / 180.0f;
    // Only the side and up rows turn; the forward row stays, so this is pure roll. The y part of
    // the up row is the cosine of the tilt, which is why acos gives the angle back below.
    car->body.orientation.v0 = {std::cos(roll), std::sin(roll), 0, 0};
    car->body.orientation.v1 = {-std::sin(roll), std::cos(roll), 0, 0};
    chassis->FollowTarget(target, false, kDt);
    const float up = car->body.orientation.v1.y;
    EXPECT_NEAR(std::acos(up) * 180.0f / 3.1415927f, 30.0f, 0.05f);

    // Pitched by 40 degrees about x with a 20-degree limit: turned back to 10 degrees.
    Control()->SetTiltLimit(20.0f);
    const float pitch = 40.0f * 3.1415927f / 180.0f;
    // The whole matrix is replaced, because the 30 degrees of roll left by the first half would
    // otherwise mix with the pitch.
    car->body.orientation = bMatrix4{{1, 0, 0, 0},
                                     {0, std::cos(pitch), std::sin(pitch), 0},
                                     {0, -std::sin(pitch), std::cos(pitch), 0},
                                     {0, 0, 0, 1}};
    chassis->FollowTarget(target, false, kDt);
    const bMatrix4& m = car->body.orientation;
    EXPECT_NEAR(std::acos(m.v1.y) * 180.0f / 3.1415927f, 10.0f, 0.05f);
    EXPECT_NEAR(m.v1.x, 0.0f, 1e-4f); // no roll was added
    // The axes stay orthonormal.
    EXPECT_NEAR(m.v0.x * m.v1.x + m.v0.y * m.v1.y + m.v0.z * m.v1.z, 0.0f, 1e-5f);
    EXPECT_NEAR(m.v2.x * m.v2.x + m.v2.y * m.v2.y + m.v2.z * m.v2.z, 1.0f, 1e-5f);
}

// Counts how often the chassis releases the engine, so the test can demand exactly one release
// over the teleport and the snap together.
struct NisEngine : INISCarEngine {
    explicit NisEngine(UCOM::Object* owner) : INISCarEngine(owner) {}
    void ClearEngineTarget() override { ++cleared; }
    void SetNitrous(bool) override {}
    int cleared = 0;
};

TEST_F(ChassisSplineCar, TeleportPlacesAndSnapReseatsTheCar)
{
    NisEngine engine(car->owner);
    ASSERT_NE(Make(), nullptr);
    Control()->SetFollowMode(1);
    car->body.velocity = {1, 2, 3};
    // The forward row points along +x, a quarter turn from the start. Unlike following, a teleport
    // also takes the target's height and stops the body.
    bMatrix4 target{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {10, 2, 20, 1}};
    EXPECT_TRUE(chassis->FollowTarget(target, false, kDt));
    EXPECT_EQ(car->body.position.x, 10.0f);
    EXPECT_EQ(car->body.position.y, 2.0f);
    EXPECT_EQ(car->body.velocity.z, 0.0f);
    EXPECT_EQ(car->body.orientation.v2.x, 1.0f);

    Control()->SetFollowMode(2);
    // The tilt limit and drive speed are moved off their defaults first, so that the resets below
    // can be seen.
    Control()->SetTiltLimit(10.0f);
    Control()->SetDriveSpeed(4.0f);
    // The vehicle refuses the placement. FollowTarget passes the failure on, yet the mode, tilt
    // limit, drive speed and engine are reset all the same.
    car->vehicle.placeResult = false;
    EXPECT_FALSE(chassis->FollowTarget(target, false, kDt));
    EXPECT_EQ(chassis->GetFollowMode(), 0);
    EXPECT_EQ(car->vehicle.placed.z, 20.0f);
    EXPECT_EQ(chassis->GetTiltLimit(), ChassisSpline::kDefaultTiltLimit);
    EXPECT_EQ(chassis->GetDriveSpeed(), 0.0f);
    EXPECT_EQ(engine.cleared, 1); // the engine went back to the wheels
}

TEST_F(ChassisSplineCar, WheelSpeedsAndSlipFollowTheCinematic)
{
    ASSERT_NE(Make(), nullptr);
    // Locks are set and simulated first, so SetWheelSpeeds has something to release. It takes
    // effect at once, with no further step before the checks.
    Control()->SetWheelLocks(true, false);
    chassis->OnTaskSimulate(kDt);
    chassis->SetWheelSpeeds(6.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(chassis->GetWheel(i).locked);
        EXPECT_NEAR(chassis->GetWheelAngularVelocity(i) * chassis->GetWheel(i).radius, 6.0f, 1e-4f);
        EXPECT_NEAR(chassis->GetWheelGroundSlip(i), 0.0f, 1e-5f);
    }
    EXPECT_EQ(chassis->GetWheelTractionTorque(0), 9999.0f);
    EXPECT_EQ(chassis->GetNumWheelsOnSurfaceSet(), 4);
    EXPECT_EQ(chassis->GetWheelSlipSpeedLimit(1), 0.5f);
    EXPECT_EQ(chassis->GetSteerAngle(2), 0.0f);
}

} // namespace
