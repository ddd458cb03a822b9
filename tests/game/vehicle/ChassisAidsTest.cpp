// The driving aids of the full chassis on plain values: the pursuit bonus, ground hold, stability
// control, brake distribution with the burnout hold, the air spin limit, the drift exit help and
// the yaw scaling by speed band.
#include "game/vehicle/ChassisAids.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kKmh = 1.0f / 3.6f;
constexpr float kDeg = 3.14159265f / 180.0f;
constexpr float kMph = 0.44703f;

StabilityInput Sliding(int mode, float kmh, float slipDegrees, float yawRate)
{
    StabilityInput in;
    in.mode = mode;
    in.speed = kmh * kKmh;
    in.slipAngle = slipDegrees * kDeg;
    in.yawRate = yawRate;
    in.dt = 1.0f / 60.0f;
    return in;
}

} // namespace

TEST(PursuitAssist, AFlaggedPursuitOfAOneAxleCarAtRestGivesFactorPoint7AndAssistPoint3)
{
    struct Case {
        bool surrounded;
        float speed, share, factor, assist;
    } cases[] = {
        {true, 0.0f, 1.0f, 0.7f, 0.3f},   {true, 0.0f, 0.0f, 0.7f, 0.3f}, {true, 15.0f, 1.0f, 1.0f, 0.0f},
        {true, 30.0f, 1.0f, 1.0f, 0.0f},  {true, 7.5f, 1.0f, 0.85f, 0.15f}, {true, 0.0f, 0.5f, 1.0f, 0.0f},
        {false, 0.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        const PursuitAssist a = ComputePursuitAssist(c.surrounded, c.speed, c.share);
        EXPECT_NEAR(a.factor, c.factor, 1e-5f) << c.speed << " " << c.share;
        EXPECT_NEAR(a.yawAssist, c.assist, 1e-5f) << c.speed << " " << c.share;
    }
}

TEST(GroundHold, IsFullWhileTheSpeedBreakerRunsAndFadesOverATenthOfASecond)
{
    float level = StepGroundHold(0.0f, true, 0.01f);
    EXPECT_EQ(level, 1.0f);
    level = StepGroundHold(level, false, 0.05f);
    EXPECT_NEAR(level, 0.5f, 1e-6f);
    level = StepGroundHold(level, false, 0.08f);
    EXPECT_EQ(level, 0.0f);
}

TEST(StabilityControl, DoesNothingAt39KmhAndActsAsMode2At41KmhInMode1WithA20DegreeSlip)
{
    float timer = 0.0f;
    // Yaw rate 0.7: above mode 2's base threshold 0.55, below mode 1's 0.75.
    StabilityOutput out = StepStabilityControl(Sliding(1, 39.0f, 20.0f, 0.7f), &timer);
    EXPECT_FALSE(out.active);
    for (float b : out.brake)
        EXPECT_EQ(b, 0.0f);
    out = StepStabilityControl(Sliding(1, 41.0f, 20.0f, 0.7f), &timer);
    EXPECT_TRUE(out.active);
    EXPECT_EQ(out.mode, 2);
    EXPECT_FLOAT_EQ(out.brake[0], 0.5f);
    EXPECT_FLOAT_EQ(out.brake[2], 0.8f);
    EXPECT_EQ(out.brake[1], 0.0f);
    // A small slip keeps mode 1, whose threshold the same yaw rate does not reach.
    out = StepStabilityControl(Sliding(1, 41.0f, 10.0f, 0.7f), &timer);
    EXPECT_FALSE(out.active);
}

TEST(StabilityControl, BrakesTheFrontAndRearWheelOfTheSideTheCarYawsTowardByMode)
{
    struct Case {
        int mode;
        float yaw;
        int front, rear;
        float frontBrake, rearBrake;
    } cases[] = {
        {2, 1.0f, 0, 2, 0.5f, 0.8f},
        {2, -1.0f, 1, 3, 0.5f, 0.8f},
        {3, 1.0f, 0, 2, 0.85f, 0.6f},
        // Modes above the tables' three act as mode 3.
        {7, -1.0f, 1, 3, 0.85f, 0.6f},
    };
    for (const Case& c : cases) {
        float timer = 0.0f;
        const StabilityOutput out = StepStabilityControl(Sliding(c.mode, 80.0f, 5.0f, c.yaw), &timer);
        EXPECT_TRUE(out.active) << c.mode;
        EXPECT_FLOAT_EQ(out.brake[c.front], c.frontBrake) << c.mode;
        EXPECT_FLOAT_EQ(out.brake[c.rear], c.rearBrake) << c.mode;
        EXPECT_EQ(out.brake[c.front ^ 1], 0.0f);
        EXPECT_EQ(out.brake[c.rear ^ 1], 0.0f);
    }
}

TEST(StabilityControl, UndersteerAtFullLockBrakesTheInsideWheelAfterSevenTenthsOfASecond)
{
    float timer = 0.0f;
    StabilityInput in = Sliding(3, 80.0f, 1.0f, 0.1f);
    in.steering = 1.0f;
    in.frontShare = 0.0f;
    StabilityOutput out;
    int ticks = 0;
    for (; ticks < 100 && !out.active; ++ticks)
        out = StepStabilityControl(in, &timer);
    // Active once the timer from the last tick exceeds 0.7 s.
    EXPECT_NEAR(float(ticks - 1) * in.dt, 0.7f, 2.0f * in.dt);
    EXPECT_FLOAT_EQ(out.brake[1], 0.5f);
    EXPECT_EQ(out.redirectTo, 1);
    EXPECT_EQ(out.redirectFrom, 2);
    // A front-drive car brakes the rear wheel instead.
    in.frontShare = 1.0f;
    out = StepStabilityControl(in, &timer);
    EXPECT_FLOAT_EQ(out.brake[3], 0.85f);
    EXPECT_EQ(out.brake[1], 0.0f);
    // Letting go of the lock clears the timer; an early return does as well.
    in.steering = 0.0f;
    StepStabilityControl(in, &timer);
    EXPECT_EQ(timer, 0.0f);
    timer = 5.0f;
    StepStabilityControl(Sliding(0, 80.0f, 1.0f, 0.1f), &timer);
    EXPECT_EQ(timer, 0.0f);
}

TEST(BrakeDistribution, TheBurnoutHoldGivesTheDrivenAxleABrakeOfAQuarterAtFiveMph)
{
    BrakeInput in;
    in.gas = 0.9f;
    in.brake = 0.6f;
    in.speed = 5.0f * kMph;
    in.frontShare = 0.0f; // rear drive
    BrakeOutput out = DistributeBrakes(in);
    EXPECT_TRUE(out.burnout);
    EXPECT_NEAR(out.brake[2], 0.25f, 1e-3f);
    EXPECT_NEAR(out.brake[3], 0.25f, 1e-3f);
    EXPECT_FLOAT_EQ(out.brake[0], 0.6f);
    in.frontShare = 1.0f; // front drive
    out = DistributeBrakes(in);
    EXPECT_NEAR(out.brake[0], 0.25f, 1e-3f);
    EXPECT_FLOAT_EQ(out.brake[2], 0.6f);
    // Above 10 mph, or with the gas at 0.8, there is no hold.
    in.speed = 11.0f * kMph;
    EXPECT_FALSE(DistributeBrakes(in).burnout);
    in.speed = 5.0f * kMph;
    in.gas = 0.8f;
    EXPECT_FALSE(DistributeBrakes(in).burnout);
}

TEST(BrakeDistribution, StabilityBrakesReplaceThePedalAndTheHandbrakeGainsInASlideToOneSide)
{
    BrakeInput in;
    in.brake = 0.2f;
    in.stabilityBrake[1] = 0.5f;
    in.handbrake = 0.5f;
    in.forwardSpeed = in.speed = 20.0f;
    in.slipAngle = 0.35f;
    BrakeOutput out = DistributeBrakes(in);
    EXPECT_FLOAT_EQ(out.brake[0], 0.2f);
    EXPECT_FLOAT_EQ(out.brake[1], 0.5f);
    EXPECT_EQ(out.handbrake[0], 0.0f);
    EXPECT_FLOAT_EQ(out.handbrake[2], 1.0f);
    EXPECT_FLOAT_EQ(out.handbrake[3], 1.0f);
    in.slipAngle = -0.35f; // the other side adds nothing
    EXPECT_FLOAT_EQ(DistributeBrakes(in).handbrake[2], 0.5f);
    in.slipAngle = 0.35f;
    in.forwardSpeed = 81.0f * kMph;
    EXPECT_FLOAT_EQ(DistributeBrakes(in).handbrake[2], 0.5f);
}

TEST(AirControl, TheAngularSpeedNeverExceedsFourRadiansPerSecond)
{
    const bVector3 cases[] = {{10, 0, 0}, {3, 3, 3}, {0, -1, 0}, {0, 0, 0}, {-100, 50, 2}};
    for (const bVector3& w : cases) {
        const bVector3 l = LimitAngularSpeed(w, kAirMaxAngularSpeed);
        const float length = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
        const float before = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
        EXPECT_LE(length, 4.0f + 1e-5f);
        EXPECT_NEAR(length, std::fmin(before, 4.0f), 1e-4f);
        if (before > 0.0f) { // direction kept
            EXPECT_NEAR((l.x * w.x + l.y * w.y + l.z * w.z) / (length * before), 1.0f, 1e-5f);
        }
    }
}

class DriftExitTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDriftExitForTest(); }
    void TearDown() override { ResetDriftExitForTest(); }
    DriftExitInput Input(float slipDegrees) const
    {
        DriftExitInput in;
        in.humanControl = true;
        in.slipAngle = slipDegrees / 360.0f;
        in.speed = 25.0f;
        in.gear = 4;
        in.exitAngle = 20.0f;
        in.releaseAngle = 5.0f;
        in.duration = 0.45f;
        in.gain = 1.0f;
        in.dt = 0.1f;
        return in;
    }
};

TEST_F(DriftExitTest, ASlidePastTheExitAngleThenBackUnderTheReleaseAngleYawsTheCarForTheDuration)
{
    float cooldown = 0.0f;
    EXPECT_EQ(StepDriftExit(Input(25.0f), &cooldown), 0.0f);
    EXPECT_TRUE(GetDriftExitShared().armed);
    const float torque = StepDriftExit(Input(3.0f), &cooldown);
    // (slip in turns) × blend of the two gains at 25 m/s × gain × dt.
    const float q = 0.5f;
    EXPECT_NEAR(torque, (3.0f / 360.0f) * ((1 - q) * 5e6f + q * 3.5e8f) * 0.1f, 1.0f);
    int running = 1;
    while (StepDriftExit(Input(3.0f), &cooldown) != 0.0f && running < 50)
        ++running;
    EXPECT_EQ(running, 5); // 0.45 s at 0.1 s a tick
}

TEST_F(DriftExitTest, IsHeldOffByACollisionLowGearsAndWithoutTheHumanAIsControl)
{
    float cooldown = 2.0f;
    StepDriftExit(Input(25.0f), &cooldown);
    EXPECT_FALSE(GetDriftExitShared().armed);
    EXPECT_NEAR(cooldown, 1.9f, 1e-5f);
    cooldown = 0.0f;
    DriftExitInput low = Input(25.0f);
    low.gear = 2;
    StepDriftExit(low, &cooldown);
    EXPECT_FALSE(GetDriftExitShared().armed);
    DriftExitInput off = Input(25.0f);
    off.humanControl = false;
    EXPECT_EQ(StepDriftExit(off, &cooldown), 0.0f);
    EXPECT_FALSE(GetDriftExitShared().armed);
}

TEST(YawControl, EachTwentyMphBandTakesItsEntryAndDragRacingMultipliesBy1Point6)
{
    const float entries[] = {1.0f, 0.8f, 0.5f};
    struct Case {
        float mph;
        int mode;
        float k;
    } cases[] = {{0, 0, 1.0f}, {19.9f, 0, 1.0f}, {20, 0, 0.8f}, {45, 0, 0.5f}, {200, 0, 0.5f}, {30, 1, 1.28f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(YawControlScale(entries, 3, c.mph, c.mode), c.k) << c.mph;
    EXPECT_FLOAT_EQ(YawControlScale(nullptr, 0, 50.0f, 0), 1.0f);
}

TEST(DriftControl, AHandbrakeTurnSplitsTheDriveEvenlyOnceItSlidesAndArmsTheLaunchControl)
{
    DriftControl st;
    DriftControlInput in;
    in.steering = 0.8f;
    in.handbrake = 1.0f;
    in.gear = 3;
    in.dt = 0.1f;
    // Not sliding yet: the turn is flagged, the split kept.
    EXPECT_FALSE(StepDriftControl(in, &st));
    EXPECT_TRUE(st.handbrakeTurn);
    EXPECT_FALSE(st.shareOverride);
    EXPECT_NEAR(st.cooldown, 0.9f, 1e-6f);
    in.slipAngle = 5.0f * kDeg;
    EXPECT_TRUE(StepDriftControl(in, &st));
    EXPECT_TRUE(st.shareOverride);
    EXPECT_FALSE(st.handbrakeTurn);
    // Still sliding in a forward gear: the split returns.
    in.handbrake = 0.0f;
    EXPECT_FALSE(StepDriftControl(in, &st));
    EXPECT_FALSE(st.shareOverride);
}

TEST(DriftControl, ReversingFastWithTheHandbrakeOffHoldsTheEvenSplitUntilTheCarStraightens)
{
    DriftControl st;
    DriftControlInput in;
    in.gear = 0;
    in.forwardSpeed = -3.0f;
    in.dt = 0.1f;
    EXPECT_FALSE(StepDriftControl(in, &st)); // no launch control for a reversal
    EXPECT_TRUE(st.shareOverride);
    in.forwardSpeed = -1.0f;
    in.slipAngle = 10.0f * kDeg;
    StepDriftControl(in, &st); // still in reverse and sliding: held
    EXPECT_TRUE(st.shareOverride);
    in.slipAngle = 1.0f * kDeg;
    StepDriftControl(in, &st);
    EXPECT_FALSE(st.shareOverride);
    // The drift time counts only while the AI's drift test holds.
    in.drifting = true;
    StepDriftControl(in, &st);
    StepDriftControl(in, &st);
    EXPECT_NEAR(st.driftTime, 0.2f, 1e-6f);
    in.drifting = false;
    StepDriftControl(in, &st);
    EXPECT_EQ(st.driftTime, 0.0f);
}

TEST(DonutHelp, SpinsARearDrivenCarTowardTheSteeringAndHoldsItsDirectionForASecond)
{
    DonutInput in;
    in.donutTorque = 3000.0f;
    in.rearGroundSlip = 2.0f;
    in.gas = 1.0f;
    in.steering = 0.5f;
    in.wheelsOnGround = 4;
    in.dt = 0.25f;
    DonutState st;
    EXPECT_FLOAT_EQ(StepDonutHelp(in, &st), 3000.0f);
    in.steering = -0.5f; // the other way is refused while the hold runs
    EXPECT_FLOAT_EQ(StepDonutHelp(in, &st), 0.0f);
    for (int i = 0; i < 3; ++i)
        StepDonutHelp(in, &st);
    EXPECT_FLOAT_EQ(StepDonutHelp(in, &st), -3000.0f);
    // A large rear slip angle turns it against the slide; a front share, little slip, part gas or a
    // wheel in the air none.
    DonutState fresh;
    DonutInput slide = in;
    slide.rearSlipAngle = 5.0f;
    EXPECT_FLOAT_EQ(StepDonutHelp(slide, &fresh), -3000.0f);
    const auto none = [&](DonutInput c) {
        DonutState s2;
        return StepDonutHelp(c, &s2);
    };
    DonutInput c = in;
    c.frontShare = 0.5f;
    EXPECT_EQ(none(c), 0.0f);
    c = in;
    c.rearGroundSlip = 1.5f;
    EXPECT_EQ(none(c), 0.0f);
    c = in;
    c.gas = 0.99f;
    EXPECT_EQ(none(c), 0.0f);
    c = in;
    c.wheelsOnGround = 3;
    EXPECT_EQ(none(c), 0.0f);
    c = in;
    c.rearSlipAngle = -8.0f;
    EXPECT_EQ(none(c), 0.0f);
}

TEST(DriftThrust, PushesADriftingCarForwardByItsSidewaysSpeedAsTheMomentumBuilds)
{
    DriftThrustInput in;
    in.gain = 0.1f;
    in.mass = 1000.0f;
    in.gas = 1.0f;
    in.speed = 20.0f;
    in.lateralVelocity = -8.9406f;
    in.drifting = true;
    in.wheelsOnGround = 4;
    in.dt = 0.3f;
    float level = 0.0f;
    float thrust = StepDriftThrust(in, &level);
    EXPECT_NEAR(level, 0.5f, 1e-6f);
    const float fast = (89.406f - 20.0f) / (89.406f - 8.9406f);
    EXPECT_NEAR(thrust, 0.1f * 1000.0f * fast * 8.9406f * 0.5f, 1e-2f);
    thrust = StepDriftThrust(in, &level);
    EXPECT_FLOAT_EQ(level, 1.0f);
    in.drifting = false;
    in.dt = 1.5f;
    StepDriftThrust(in, &level);
    EXPECT_NEAR(level, 0.5f, 1e-6f);
    in.lateralVelocity = 2.0f; // too little sideways speed
    EXPECT_EQ(StepDriftThrust(in, &level), 0.0f);
}

TEST(LaunchHelp, ASlideInTheFirstSecondArmsItAndStraighteningOutPushesBySpeed)
{
    LaunchHelpInput in;
    in.gear = 0;
    in.allWheelsDown = true;
    in.dt = 0.1f;
    LaunchHelpState st;
    StepLaunchHelp(in, &st);
    in.gear = 2;
    in.slipAngle = 10.0f * kDeg;
    EXPECT_EQ(StepLaunchHelp(in, &st), 0.0f);
    EXPECT_TRUE(st.armed);
    in.slipAngle = 0.5f * kDeg;
    in.speed = 35.0f * kMph;
    EXPECT_NEAR(StepLaunchHelp(in, &st), 0.5f, 1e-3f);
    in.speed = 10.0f * kMph;
    EXPECT_NEAR(StepLaunchHelp(in, &st), 1.0f, 1e-6f);
    // The brake ends it; so does the first second running out.
    in.brake = 0.2f;
    EXPECT_EQ(StepLaunchHelp(in, &st), 0.0f);
    EXPECT_FALSE(st.armed);
    in.brake = 0.0f;
    in.slipAngle = 10.0f * kDeg;
    for (int i = 0; i < 10; ++i)
        StepLaunchHelp(in, &st);
    EXPECT_FALSE(st.armed);
    EXPECT_EQ(st.factor, 0.0f);
}

TEST(CoastDamping, CoastingWhileCounterSteeringDampsTheYawHarderAsTheCoastLasts)
{
    CoastDampingInput in;
    in.steering = -0.5f;
    in.speed = 10.0f;
    in.counterSteering = true;
    in.yawInertia = 2000.0f;
    in.yawRate = 1.5f;
    in.dt = 0.25f;
    const AidTable& table = CoastCounterSteerDampingTable();
    float timer = 0.0f;
    float previous = 0.0f;
    for (int i = 1; i <= 6; ++i) {
        const float torque = StepCoastCounterSteerDamping(in, &timer);
        EXPECT_FLOAT_EQ(timer, 0.25f * float(i));
        EXPECT_FLOAT_EQ(torque, -table.Value(timer) * 0.5f * 2000.0f * 1.5f);
        EXPECT_LE(torque, previous); // never weaker as the coast goes on, always against the yaw
        previous = torque;
    }
    EXPECT_LT(previous, 0.0f);
    // Any of: a pedal, no counter-steer, 8.9406 m/s or less ends it and clears the timer.
    struct Case {
        float gas, brake, speed;
        bool counter;
    } cases[] = {{0.2f, 0.0f, 10.0f, true}, {0.0f, 0.2f, 10.0f, true}, {0.0f, 0.0f, 8.9f, true},
                 {0.0f, 0.0f, 10.0f, false}};
    for (const Case& c : cases) {
        CoastDampingInput off = in;
        off.gas = c.gas;
        off.brake = c.brake;
        off.speed = c.speed;
        off.counterSteering = c.counter;
        float t = 1.0f;
        EXPECT_EQ(StepCoastCounterSteerDamping(off, &t), 0.0f);
        EXPECT_EQ(t, 0.0f);
    }
}

TEST(ReversalHelp, ThrowingAFastCarIntoTheOtherGearPushesAgainstItsTravelUntilTheHelpEnds)
{
    const AidTable& table = ReversalHelpTable();
    ReversalHelpInput in;
    in.gear = 0; // reverse at 40 mph forward
    in.allWheelsDown = true;
    in.gas = 1.0f;
    in.forwardSpeed = 40.0f * kMph;
    in.dt = 0.1f;
    float timer = 0.0f;
    float a = StepReversalHelp(in, &timer);
    EXPECT_FLOAT_EQ(timer, 0.1f);
    EXPECT_FLOAT_EQ(a, -table.Value(0.1f)); // against the forward travel
    in.gas = 0.5f;
    a = StepReversalHelp(in, &timer);
    EXPECT_FLOAT_EQ(a, -0.5f * table.Value(0.2f));
    // Below 20 mph in reverse the help stops and its timer clears.
    in.forwardSpeed = 15.0f * kMph;
    EXPECT_EQ(StepReversalHelp(in, &timer), 0.0f);
    EXPECT_EQ(timer, 0.0f);

    // First gear while rolling backward at 40 mph: pushed forward, again against the travel.
    in.gear = 2;
    in.gas = 1.0f;
    in.forwardSpeed = -40.0f * kMph;
    EXPECT_FLOAT_EQ(StepReversalHelp(in, &timer), -table.Value(0.1f));
    // Once started it runs on into a forward crawl, pushing along the travel, to the table's end.
    in.forwardSpeed = 10.0f * kMph;
    EXPECT_FLOAT_EQ(StepReversalHelp(in, &timer), table.Value(0.2f));
    int pushes = 0;
    while (StepReversalHelp(in, &timer) != 0.0f)
        ++pushes;
    EXPECT_EQ(timer, 0.0f);
    EXPECT_NEAR(float(pushes + 2) * in.dt, table.XEnd(), in.dt + 1e-4f);
}

TEST(ReversalHelp, NeedsAReversalUnderWaySmallSteeringAndFourWheelsDown)
{
    ReversalHelpInput in;
    in.gear = 2;
    in.allWheelsDown = true;
    in.gas = 1.0f;
    in.forwardSpeed = 5.0f * kMph; // an ordinary slow start: no reversal began
    in.dt = 0.1f;
    float timer = 0.0f;
    EXPECT_EQ(StepReversalHelp(in, &timer), 0.0f);
    EXPECT_EQ(timer, 0.0f);
    ReversalHelpInput fast = in;
    fast.gear = 0;
    fast.forwardSpeed = 40.0f * kMph;
    const struct {
        float steering;
        bool allDown;
    } cases[] = {{0.2f, true}, {-0.3f, true}, {0.0f, false}};
    for (const auto& c : cases) {
        ReversalHelpInput off = fast;
        off.steering = c.steering;
        off.allWheelsDown = c.allDown;
        timer = 0.0f;
        EXPECT_EQ(StepReversalHelp(off, &timer), 0.0f);
        EXPECT_EQ(timer, 0.0f);
    }
    // Between 20 and 35 mph in reverse nothing starts it.
    fast.forwardSpeed = 30.0f * kMph;
    timer = 0.0f;
    EXPECT_EQ(StepReversalHelp(fast, &timer), 0.0f);
}
