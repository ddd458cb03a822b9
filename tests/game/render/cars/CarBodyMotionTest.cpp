// The drawn body's motion: rate-limited steering, the shift jolt, the engine twist and idle shake,
// the ground shake, the lean, and the composition with the ride height and the wheel-arch clamp.
#include "tests/game/render/cars/CarRenderConnSupport.h"

#include "game/render/cars/CarBodyMotion.h"

#include <cmath>

namespace {

using carconntest::CarConnFixture;
using carconntest::ScriptedCarPeer;

constexpr float kDeg = CarBodyMotion::kDegrees;

TEST(CarBodyMotionSteering, TheFrontWheelsTurnAtTheSteeringRateUpToTheMaximumAngle)
{
    CarMotionTuning t;
    t.maxSteerDegrees = 30.0f;
    t.steerRateDegrees = 60.0f; // 6 degrees in a tenth of a second
    struct Case {
        float current, target, expected;
    } cases[] = {
        {0.0f, 0.5f, 6.0f * kDeg},          // limited by the rate
        {0.0f, 0.05f, 0.05f},               // within one step: the target
        {0.3f, -0.5f, 0.3f - 6.0f * kDeg},  // the other way
        {0.5f, 1.0f, 30.0f * kDeg},         // clamped to the maximum angle
        {-0.5f, -1.0f, -30.0f * kDeg},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CarBodyMotion::SteerToward(c.current, c.target, t, 0.1f), c.expected, 1e-6f)
            << c.current << " toward " << c.target;
}

TEST(CarBodyMotionEngine, TheShiftJoltNodsTheBodySmallerInHighGearsAndAQuarterOnADownshift)
{
    CarMotionTuning t;
    t.joltDecay = 10.0f;
    t.joltAngle = 2.0f;
    CarEngineInput in;
    in.gear = 4;
    in.speed = 20.0f;
    in.longitudinal = 0.3f * 9.8f; // ramp (0.3 - 0.1) / 0.4 = 0.5
    const float up = std::pow(0.95f, 2.0f) * std::sin(0.5f) * 2.0f * kDeg * 0.5f;
    CarEngineMotion m;
    m.jolt = 1.0f;
    CarBodyMotion::StepEngine(&m, in, t, 0.1f);
    EXPECT_NEAR(m.joltPitch, up, 1e-7f);
    EXPECT_NEAR(m.jolt, 0.5f, 1e-6f) << "the jolt decays by decay x dt / angle";
    m = CarEngineMotion{};
    m.jolt = -1.0f;
    CarBodyMotion::StepEngine(&m, in, t, 0.1f);
    EXPECT_NEAR(m.joltPitch, up * 0.25f, 1e-7f);
    EXPECT_NEAR(m.jolt, -0.5f, 1e-6f);
    // No jolt in first gear or below 10 m/s: both cleared.
    for (CarEngineInput slow : {CarEngineInput{1, 20.0f}, CarEngineInput{3, 9.0f}}) {
        m = CarEngineMotion{};
        m.jolt = 1.0f;
        CarBodyMotion::StepEngine(&m, slow, t, 0.1f);
        EXPECT_EQ(m.jolt, 0.0f);
        EXPECT_EQ(m.joltPitch, 0.0f);
    }
}

TEST(CarBodyMotionEngine, TheTwistFollowsTheResponseAndACinematicPitchReplacesOnlyTheIdleShake)
{
    CarMotionTuning t;
    t.twistAngle = 4.0f;
    t.twistResponse = 0.05f;
    t.twistRate = 100.0f;
    t.shakeFrequency = 2.0f;
    t.shakePerRev = 1.0f;
    t.shakeBase = 0.5f;
    CarEngineInput in;
    in.engineResponse = 1.0f;
    in.engineSpeed = 0.5f;
    in.phase = 0.125f; // sin(2 pi x 0.125 x 2) = 1
    CarEngineMotion m;
    CarBodyMotion::StepEngine(&m, in, t, 0.1f);
    // Response 0 -> 1 in 0.1 s: rate 10, x 0.05 = 0.5, ramp over 0..0.2 gives 1: the full twist.
    const float maximum = 4.0f * kDeg * 0.5f * 1.0f;
    EXPECT_NEAR(m.twist, maximum, 1e-6f);
    EXPECT_FLOAT_EQ(m.response, 1.0f);
    EXPECT_NEAR(m.idleShake, 0.5f * (0.5f * kDeg + 0.5f * kDeg), 1e-6f);
    // A cinematic pitch replaces the idle shake; the twist is still computed.
    in.cinematicPitch = 0.2f;
    m = CarEngineMotion{};
    CarBodyMotion::StepEngine(&m, in, t, 0.1f);
    EXPECT_FLOAT_EQ(m.idleShake, 0.2f);
    EXPECT_NEAR(m.twist, maximum, 1e-6f);
    // A steady response: the twist relaxes toward 0 at the twist rate.
    CarBodyMotion::StepEngine(&m, in, t, 0.1f);
    EXPECT_FLOAT_EQ(m.twist, 0.0f);
    // A cinematic roll replaces the twist.
    in.cinematicRoll = 0.3f;
    CarBodyMotion::StepEngine(&m, in, t, 0.1f);
    EXPECT_FLOAT_EQ(m.twist, 0.3f);
    // A response change below 0.005 is ignored.
    CarEngineMotion jitter;
    jitter.response = 0.5f;
    CarEngineInput small;
    small.engineResponse = 0.504f;
    CarBodyMotion::StepEngine(&jitter, small, t, 0.1f);
    EXPECT_FLOAT_EQ(jitter.response, 0.5f);
}

TEST(CarBodyMotionGround, TheShakeKeepsToTheSideOfTheWheelsOnTheGround)
{
    const CarVibrationRecord r{2.0f, 1.0f, 0.0f, 10.0f};
    const float phase = 0.1f;
    const float g = 1.0f * kDeg * 1.0f * 0.5f; // ramp at 5 m/s: 0.5
    const float f = 2.0f * 0.5f;
    const float pitch = std::sin(6.2831855f * f * phase) * g * 0.5f;
    const float roll = g * std::sin(6.2831855f * f * (phase + 0.33f));
    struct Case {
        uint32_t contact;
        float pitch, roll;
    } cases[] = {
        {0xF, pitch, roll},
        {0xC, std::fabs(pitch), roll},   // no front wheel down: pitch forced positive
        {0x3, -std::fabs(pitch), roll},  // no rear wheel down: forced negative
        {0x6, pitch, std::fabs(roll)},   // wheels 0 and 3 up: roll forced positive
        {0x9, pitch, -std::fabs(roll)},  // wheels 1 and 2 up: forced negative
        {0x0, 0.0f, 0.0f},               // airborne: nothing
    };
    for (const Case& c : cases) {
        float p = 0.0f, q = 0.0f;
        CarBodyMotion::Vibrate(5.0f, c.contact, r, 1.0f, phase, &p, &q);
        EXPECT_NEAR(p, c.pitch, 1e-7f) << c.contact;
        EXPECT_NEAR(q, c.roll, 1e-7f) << c.contact;
    }
    const bVector3 rest[4] = {{1.3f, 0.8f, 0.0f}, {1.3f, -0.8f, 0.0f}, {-1.3f, -0.8f, 0.0f}, {-1.3f, 0.8f, 0.0f}};
    EXPECT_NEAR(CarBodyMotion::VibrationLift(0.01f, 0.0f, rest), 1.3f * std::sin(0.01f), 1e-7f);
    EXPECT_NEAR(CarBodyMotion::VibrationLift(-0.01f, 0.0f, rest), 1.3f * std::sin(0.01f), 1e-7f)
        << "a nose-down pitch lifts by the rear wheel's offset";
    EXPECT_NEAR(CarBodyMotion::VibrationLift(0.0f, 0.02f, rest), 0.8f * std::sin(0.02f), 1e-7f);
}

TEST(CarBodyMotionLean, TheBodyLeansTowardItsTargetAtItsRateAndStandingStillOnlyTheBiasRemains)
{
    CarMotionTuning t;
    t.rollAngle = 4.0f;
    t.rollRate = 100.0f;
    t.rollRange = 1.0f;
    t.braking = {3.0f, 0.1f, 100.0f};
    float roll = 0.0f, pitch = 0.0f;
    // Half a g sideways: ramp 0.75, target (0.75 - 0.5) x 4 deg x 2 = 2 deg.
    CarBodyMotion::StepLean(&roll, &pitch, 0.0f, 0.5f * 9.8f, 20.0f, 1.0f, 1.0f, 0.0f, t, 1.0f);
    EXPECT_NEAR(roll, 2.0f * kDeg, 1e-6f);
    EXPECT_NEAR(pitch, 0.0f, 1e-7f);
    // A fifth of a g sideways is below the dead band.
    roll = 0.0f;
    CarBodyMotion::StepLean(&roll, &pitch, 0.0f, 0.19f * 9.8f, 20.0f, 1.0f, 1.0f, 0.0f, t, 1.0f);
    EXPECT_FLOAT_EQ(roll, 0.0f);
    // Standing still: the roll bias alone.
    CarBodyMotion::StepLean(&roll, &pitch, -5.0f, 5.0f, 0.5f, 1.0f, 1.0f, 0.01f, t, 1.0f);
    EXPECT_NEAR(roll, 0.01f, 1e-7f);
    EXPECT_FLOAT_EQ(pitch, 0.0f);
}

TEST(CarBodyMotionCompose, TheArchClampLiftsTheBodyByTheWheelsExcessAndDropsTheWheelsAsMuch)
{
    CarMotionTuning t;
    t.archClearance = 20.0f; // 0.508 m
    t.rideHeightLow = 2.0f;
    t.rideHeightHigh = 4.0f;
    t.staticPitch = 1.0f;
    CarBodyTerms terms;
    terms.blownRoll = 0.01f;
    terms.blownLift = -0.01125f;
    CarEngineMotion engine;
    engine.twist = 0.02f;
    const float heights[4] = {0.1f, 0.2f, 0.15f, 0.1f};
    const float radii[4] = {0.35f, 0.35f, 0.3f, 0.3f};
    const CarBodyPose pose = CarBodyMotion::Compose(terms, engine, t, 1.0f, 1.0f, 0.5f, heights, radii);
    EXPECT_NEAR(pose.roll, 0.03f, 1e-7f);
    EXPECT_NEAR(pose.pitch, 1.0f * kDeg, 1e-7f);
    EXPECT_NEAR(pose.height, 3.0f * 0.0254f, 1e-7f);
    EXPECT_NEAR(pose.wheelDrop, 0.55f - 0.508f, 1e-6f);
    EXPECT_NEAR(pose.lift, -0.01125f + 0.55f - 0.508f, 1e-6f);
    // Wheels within their arches, or no clearance at all: no clamp.
    t.archClearance = 40.0f;
    EXPECT_EQ(CarBodyMotion::Compose(terms, engine, t, 1.0f, 1.0f, 0.5f, heights, radii).wheelDrop, 0.0f);
    t.archClearance = 0.0f;
    EXPECT_EQ(CarBodyMotion::Compose(terms, engine, t, 1.0f, 1.0f, 0.5f, heights, radii).wheelDrop, 0.0f);
}

using CarBodyMotionConnTest = CarConnFixture;

TEST_F(CarBodyMotionConnTest, AWheelAboveItsArchLiftsTheDrawnBodyAndKeepsTheWheelOnTheGround)
{
    ScriptedCarPeer peer;
    for (float& h : peer.chassisHeight)
        h = 0.3f;
    CarRenderConn* car = OpenCar(&peer, "CARA", 78);
    bMatrix4 body;
    bIdentityMatrix(&body);
    SetBody(78, body);
    carconntest::ConnTestMover mover;
    mover.target = 78;
    eGetView(1)->SetCameraMover(&mover);
    AttachAll();
    Frame({1});
    ASSERT_EQ(car->State, 3);
    const float bodyBefore = car->BodyState.v3.z;
    const float wheelBefore = car->Wheels.wheel[0].v3.z;
    car->Motion.archClearance = 10.0f; // 0.254 m, below the wheels' tops
    Frame({1});
    const float excess = 0.3f + car->WheelRadius[0] - 0.254f;
    ASSERT_GT(excess, 0.0f);
    EXPECT_NEAR(car->BodyState.v3.z - bodyBefore, excess, 1e-5f);
    EXPECT_NEAR(car->Wheels.wheel[0].v3.z - wheelBefore, -excess, 1e-5f);
    eGetView(1)->SetCameraMover(nullptr);
    car->Release();
    ReleaseBodies();
}

} // namespace
