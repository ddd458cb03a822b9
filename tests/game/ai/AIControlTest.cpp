// The vehicle AI's controls: run conditions, the bang-bang throttle, the geometric steering, the
// reverse decision, the PID throttle's integrating pedal and the PID steering's low-speed gains.
#include "game/ai/AIControls.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AIControlTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr float kCtrlDt = 1.0f / 60.0f;

class AIControlFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scope.started); }
    ctrltest::CarScope scope;
    ctrltest::Car& car() { return *scope.car; }
    ctrltest::TestAI& ai() { return *scope.ai; }
};

uint32_t CtrlNameKey(const AIControl& control)
{
    uint32_t key = 0;
    control.GetName(&key);
    return key;
}

} // namespace

TEST_F(AIControlFixture, EveryControlIsMadeByItsRegisteredNameAndAnswersItsOwnName)
{
    const struct {
        const char* registered;
        const char* own;
    } names[] = {{"AIControlNone", "AIControlNone"},
                 {"AIControlReverse", "AIControlReverse"},
                 {"AIControlSteering", "AIControlSteering"},
                 {"AIControlThrottle", "AIControlThrottle"},
                 {"AIControlPidSteering", "AIControlPidSteering"},
                 {"AIControlPidThrottle", "AIControlThrottlePid"}};
    for (const auto& n : names) {
        std::unique_ptr<AIControl> control(
            AIControl::Factory::CreateInstance(UCrc32::HashString(n.registered), scope.Cache()));
        ASSERT_NE(control, nullptr) << n.registered;
        EXPECT_EQ(CtrlNameKey(*control), UCrc32::HashString(n.own)) << n.registered;
        EXPECT_STREQ(control->GetNameText(), "");
        EXPECT_EQ(&control->GetComCache(), &scope.Cache());
    }
    // Nothing is registered under the PID throttle's own name.
    EXPECT_EQ(AIControl::Factory::Find(UCrc32::HashString("AIControlThrottlePid")), nullptr);
}

TEST_F(AIControlFixture, EachControlRunsOnlyOnItsRequestWithItsInterfacesAndNotWhileReversing)
{
    AIControlNone none(scope.Cache());
    AIControlReverse reverse(scope.Cache());
    AIControlSteering steering(scope.Cache());
    AIControlThrottle throttle(scope.Cache());
    AIControlPidSteering pidSteering(scope.Cache());
    AIControlPidThrottle pidThrottle(scope.Cache());
    const AIControl* all[] = {&none, &reverse, &steering, &throttle, &pidSteering, &pidThrottle};
    // The request bit each needs (0: never runs) and whether a timed reverse stops it.
    const struct {
        uint32_t bit;
        bool stopsWhileReversing;
        uint32_t needs;
    } expected[] = {{0, false, 0},
                    {AIVehicle::kDriveReverse, true, 0x1014},
                    {AIVehicle::kDriveSteering, false, 0x101C},
                    {AIVehicle::kDriveThrottle, false, 0x1014},
                    {AIVehicle::kDriveSteering, true, 0x105C},
                    {AIVehicle::kDriveThrottle, true, 0x1014}};
    EXPECT_EQ(AIComCache::kSteeringNeeds, 0x101Cu);
    EXPECT_EQ(AIComCache::kThrottleNeeds, 0x1014u);
    ASSERT_TRUE(scope.Cache().Has(0x105C));

    for (int i = 0; i < 6; ++i) {
        ai().SetDriveFlags(0);
        EXPECT_FALSE(all[i]->CanRun()) << i;
        ai().SetDriveFlags(AIVehicle::kDriveSteering | AIVehicle::kDriveThrottle | AIVehicle::kDriveReverse);
        EXPECT_EQ(all[i]->CanRun(), expected[i].bit != 0) << i;
        ai().SetDriveFlags(expected[i].bit | AIVehicle::kDrivePattern);
        EXPECT_EQ(all[i]->CanRun(), expected[i].bit != 0) << i;
        // Each interface the control needs, taken away on its own.
        ai().SetDriveFlags(0xF);
        for (uint32_t bit = 1; bit <= AIComCache::kTransmission; bit <<= 1) {
            if ((expected[i].needs & bit) == 0)
                continue;
            scope.Cache().bits &= ~bit;
            EXPECT_FALSE(all[i]->CanRun()) << i << " without " << bit;
            scope.Cache().bits |= bit;
        }
    }
    ai().SetDriveFlags(0xF);
    ai().SetReverseTime(2.0f);
    ASSERT_TRUE(ai().IsReversing());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(all[i]->CanRun(), expected[i].bit != 0 && !expected[i].stopsWhileReversing) << i;
}

// The bang-bang pedals, by desired speed, forward speed and gear.
TEST_F(AIControlFixture, SimpleThrottlePedalsFollowTheDesiredSpeed)
{
    const struct {
        float desired, speed;
        int gear;
        float gas, brake;
    } cases[] = {
        {20.0f, 22.0f, 2, 0.0f, 0.0f},  // 2 m/s too fast: coasts
        {20.0f, 23.0f, 2, 0.0f, 1.0f},  // 3 m/s too fast: brakes fully
        {4.0f, 4.5f, 2, 0.0f, 1.0f},    // desired below 5: brakes fully
        {20.0f, 10.0f, 2, 1.0f, 0.0f},  // too slow: full gas
        {20.0f, 20.0f, 2, 1.0f, 0.0f},  // exactly there: full gas
        {0.4f, 0.0f, 2, 0.0f, 1.0f},    // desired below 0.5: stop
        {20.0f, -2.0f, 2, 0.0f, 1.0f},  // rolling backward in a forward gear
        {10.0f, 2.0f, 0, 0.0f, 1.0f},   // reverse gear, still rolling forward
        {10.0f, 0.5f, 0, 1.0f, 0.0f},   // reverse gear: gas
    };
    AIControlThrottle throttle(scope.Cache());
    for (const auto& c : cases) {
        ai().SetDesiredSpeed(c.desired);
        scope.Drive(c.speed);
        car().gearbox.gear = c.gear;
        ai().SetControlHandBrake(1.0f);
        throttle.Update(kCtrlDt);
        EXPECT_FLOAT_EQ(ai().GetControlGas(), c.gas) << c.desired << " " << c.speed << " gear " << c.gear;
        EXPECT_FLOAT_EQ(ai().GetControlBrake(), c.brake) << c.desired << " " << c.speed << " gear " << c.gear;
        EXPECT_FLOAT_EQ(ai().GetControlHandBrake(), 0.0f);
    }
    EXPECT_TRUE(car().gearbox.shifts.empty());
}

TEST_F(AIControlFixture, SimpleThrottleKeepsATrafficCarsGearAndADamagedOneGetsNoPedal)
{
    AIControlThrottle throttle(scope.Cache());
    car().vehicle.driverClass = IVehicle::kDriverTraffic;
    ai().SetDesiredSpeed(15.0f);
    scope.Drive(5.0f);
    car().vehicle.damaged = true;
    throttle.Update(kCtrlDt);
    EXPECT_EQ(car().gearbox.gear, 1);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 0.0f);
    EXPECT_FLOAT_EQ(ai().GetControlBrake(), 0.0f);
    throttle.Update(kCtrlDt); // already in neutral: no further shift
    EXPECT_EQ(car().gearbox.shifts.size(), 1u);
    car().vehicle.damaged = false;
    throttle.Update(kCtrlDt);
    EXPECT_EQ(car().gearbox.gear, 2);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 1.0f);
}

// The wanted input is the angle to the target over the 45 degree lock, times the gain unless the
// hand brake is on; mirrored in reverse gear.
TEST_F(AIControlFixture, SimpleSteeringTurnsByTheAngleToTheTargetOverTheLock)
{
    const struct {
        float degrees;
        int gear;
        float slip, grip, handBrake;
        float expected;
    } cases[] = {
        {10.0f, 2, 0.0f, 0.0f, 0.0f, 10.0f / 45.0f},
        {-30.0f, 2, 0.0f, 0.0f, 0.0f, -30.0f / 45.0f},
        {60.0f, 2, 0.0f, 0.0f, 0.0f, 1.0f},                                  // beyond the lock
        {10.0f, 0, 0.0f, 0.0f, 0.0f, -10.0f / 45.0f},                        // reverse gear
        {10.0f, 2, 0.05f, 0.0f, 0.0f, 10.0f / 45.0f * (std::pow(0.1f, 0.9f) + 1.0f)},
        {10.0f, 2, 0.05f, 1.25f, 0.0f, 10.0f / 45.0f * (std::pow(0.1f, 0.9f) + 1.0f) / 1.25f},
        {10.0f, 2, 0.05f, 1.25f, 1.0f, 10.0f / 45.0f},                       // hand brake: no gain
        {100.0f, 2, 0.0f, 0.0f, 0.0f, 1.0f},                                 // 100 degrees: still in front
    };
    AIControlSteering steering(scope.Cache());
    ai().SetDesiredSpeed(20.0f);
    scope.Drive(10.0f);
    for (const auto& c : cases) {
        scope.AimAt(c.degrees);
        car().gearbox.gear = c.gear;
        car().vehicle.slip = c.slip;
        car().chassis.grip = c.grip;
        ai().SetControlHandBrake(c.handBrake);
        steering.Update(kCtrlDt);
        EXPECT_NEAR(ai().GetControlSteering(), c.expected, 1e-4f) << c.degrees << " gear " << c.gear;
        EXPECT_FALSE(ai().IsTargetBehind());
    }
}

// A traffic car steers along its navigator: the drive-to point becomes the corridor's steering
// target before the angle is taken; other drivers keep the point their action set.
TEST_F(AIControlFixture, SimpleSteeringOfATrafficCarFollowsItsNavigatorsCorridor)
{
    aitest::SmallCityScope city;
    car().body.position = bVector3{40.0f, 0.0f, -1.75f};
    car().body.forward = bVector3{1.0f, 0.0f, 0.0f};
    car().vehicle.driverClass = IVehicle::kDriverTraffic;
    ai().ResetDriveToNav(0, false);
    WRoadNav* nav = ai().GetDriveToNav();
    ASSERT_TRUE(nav != nullptr && nav->IsValid());
    ai().SetDesiredSpeed(10.0f);
    scope.Drive(10.0f);
    const bVector3 elsewhere{40.0f, 0.0f, 200.0f};
    ai().SetDriveToPoint(elsewhere);
    AIControlSteering steering(scope.Cache());
    steering.Update(kCtrlDt);
    const bVector3 followed = nav->GetSteeringTarget();
    EXPECT_EQ(*ai().GetDriveToPoint(), followed);

    car().vehicle.driverClass = IVehicle::kDriverRacer;
    ai().SetDriveToPoint(elsewhere);
    steering.Update(kCtrlDt);
    EXPECT_EQ(*ai().GetDriveToPoint(), elsewhere);
    EXPECT_FLOAT_EQ(ai().GetControlSteering(), -1.0f); // 90 degrees to the left: beyond the lock
}

TEST_F(AIControlFixture, BothSteeringControlsLeaveTheWheelStraightWhenStoppingAtAStandstill)
{
    AIControlSteering steering(scope.Cache());
    AIControlPidSteering pid(scope.Cache());
    AIControl* controls[] = {&steering, &pid};
    ai().SetDesiredSpeed(0.0f);
    scope.Drive(0.5f);
    scope.AimAt(30.0f);
    for (AIControl* c : controls) {
        ai().SetControlSteering(0.7f);
        c->Update(kCtrlDt);
        EXPECT_FLOAT_EQ(ai().GetControlSteering(), 0.0f);
    }
    // With a desired speed they steer.
    ai().SetDesiredSpeed(5.0f);
    steering.Update(kCtrlDt);
    EXPECT_GT(ai().GetControlSteering(), 0.0f);
}

// 120 degrees off, forward gear, too fast for reverse: the simple set goes to full lock toward the
// target and makes a hand-brake turn with full gas.
TEST_F(AIControlFixture, ATargetBehindGivesFullLockAndAHandBrakeTurn)
{
    AIControlReverse reverse(scope.Cache());
    AIControlSteering steering(scope.Cache());
    AIControlThrottle throttle(scope.Cache());
    ai().SetDesiredSpeed(20.0f);
    scope.Drive(16.0f);
    for (float degrees : {120.0f, -120.0f}) {
        scope.AimAt(degrees);
        reverse.Update(kCtrlDt);
        EXPECT_FALSE(ai().IsReverseWanted());
        steering.Update(kCtrlDt);
        EXPECT_TRUE(ai().IsTargetBehind());
        EXPECT_FLOAT_EQ(ai().GetControlSteering(), degrees > 0.0f ? 1.0f : -1.0f);
        throttle.Update(kCtrlDt);
        EXPECT_FLOAT_EQ(ai().GetControlHandBrake(), 1.0f);
        EXPECT_FLOAT_EQ(ai().GetControlGas(), 1.0f);
        EXPECT_FLOAT_EQ(ai().GetControlBrake(), 0.0f);
    }
    EXPECT_TRUE(car().gearbox.shifts.empty());
    // Reverse wanted: no hand-brake turn, the pedals follow the speed.
    ai().SetReverseWanted(true);
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlHandBrake(), 0.0f);
}

TEST_F(AIControlFixture, ReverseControlShiftsIntoReverseForATargetFarBehindOnlyWhenSlow)
{
    AIControlReverse reverse(scope.Cache());
    scope.AimAt(140.0f);
    scope.Drive(16.0f);
    reverse.Update(kCtrlDt);
    EXPECT_FALSE(ai().IsReverseWanted());
    EXPECT_TRUE(car().gearbox.shifts.empty());
    scope.Drive(10.0f);
    scope.AimAt(130.0f); // within 135 degrees: no shift yet
    reverse.Update(kCtrlDt);
    EXPECT_TRUE(ai().IsReverseWanted());
    EXPECT_TRUE(car().gearbox.shifts.empty());
    scope.AimAt(140.0f);
    reverse.Update(kCtrlDt);
    EXPECT_EQ(car().gearbox.gear, 0);
    // In reverse gear reversing stays wanted at any speed; a target ahead shifts back to first.
    scope.Drive(-20.0f);
    reverse.Update(kCtrlDt);
    EXPECT_TRUE(ai().IsReverseWanted());
    EXPECT_EQ(car().gearbox.shifts.size(), 1u);
    scope.AimAt(60.0f);
    reverse.Update(kCtrlDt);
    EXPECT_EQ(car().gearbox.gear, 2);
    EXPECT_EQ(car().gearbox.shifts, (std::vector<int>{0, 2}));
}

// Below 10 m/s the gains are (-1, 0, 0): each tick the pedal moves by -(v - s).
TEST_F(AIControlFixture, PidThrottleAtFiveMetresPerSecondIntegratesTheShortfallIntoThePedal)
{
    AIControlPidThrottle throttle(scope.Cache());
    scope.Drive(5.0f);
    const struct {
        float desired;
        float pedal; // after the tick
    } ticks[] = {{5.5f, 0.5f}, {5.2f, 0.7f}, {4.9f, 0.6f}, {4.6f, 0.2f},
                 {7.0f, 1.0f}, // 2 m/s too slow adds +2: the pedal saturates at full gas
                 {7.0f, 1.0f}, {4.5f, 0.5f}, {3.0f, -1.0f}};
    for (const auto& t : ticks) {
        ai().SetDesiredSpeed(t.desired);
        throttle.Update(kCtrlDt);
        EXPECT_NEAR(throttle.GetPedal(), t.pedal, 1e-5f) << t.desired;
        EXPECT_NEAR(ai().GetControlGas(), std::max(t.pedal, 0.0f), 1e-5f);
        EXPECT_NEAR(ai().GetControlBrake(), std::max(-t.pedal, 0.0f), 1e-5f);
        EXPECT_FLOAT_EQ(throttle.GetController().GetGain(0), -1.0f);
        EXPECT_FLOAT_EQ(throttle.GetController().GetGain(1), 0.0f);
        EXPECT_FLOAT_EQ(throttle.GetController().GetGain(2), 0.0f);
        EXPECT_FLOAT_EQ(throttle.GetPreviousDesiredSpeed(), t.desired);
    }
    throttle.Reset();
    EXPECT_FLOAT_EQ(throttle.GetPedal(), 0.0f);
}

TEST_F(AIControlFixture, PidThrottleHoldsAtAStartBrakesToStopAndTurnsWithTheHandBrake)
{
    AIControlPidThrottle throttle(scope.Cache());
    scope.Drive(0.0f);
    ai().SetDesiredSpeed(20.0f);
    car().vehicle.held = true;
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 0.8f);
    car().vehicle.held = false;
    ai().SetTargetBehind(true);
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlHandBrake(), 1.0f);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 1.0f);
    ai().SetTargetBehind(false);
    // Desired below 0.5: full brake, except a traffic car already at or below its set point.
    scope.Drive(3.0f);
    ai().SetDesiredSpeed(0.0f);
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlBrake(), 1.0f);
    car().vehicle.driverClass = IVehicle::kDriverTraffic;
    scope.Drive(0.0f);
    throttle.Reset();
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlBrake(), 0.0f); // e = 0: the controller's pedal (no change)
    EXPECT_FLOAT_EQ(throttle.GetPedal(), 0.0f);
    // Reverse gear: gas until rolling forward faster than 1 m/s.
    car().vehicle.driverClass = IVehicle::kDriverRacer;
    ai().SetDesiredSpeed(10.0f);
    car().gearbox.gear = 0;
    scope.Drive(0.5f);
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 1.0f);
    scope.Drive(1.5f);
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(ai().GetControlBrake(), 1.0f);
}

// A set-point jump of more than 1 m/s records no derivative in that tick's history update.
TEST_F(AIControlFixture, PidThrottleSetPointJumpRecordsNoDerivative)
{
    AIControlPidThrottle throttle(scope.Cache());
    scope.Drive(12.0f);
    ai().SetDesiredSpeed(20.0f); // from 0: a jump
    throttle.Update(kCtrlDt);
    const Average& rates = throttle.GetController().GetHistory().GetDerivatives();
    ASSERT_EQ(rates.GetCount(), 1);
    EXPECT_FLOAT_EQ(rates.GetSample(0), 0.0f);
    scope.Drive(13.0f);
    ai().SetDesiredSpeed(20.5f); // within 1 m/s: the rate of (v - s) is recorded
    throttle.Update(kCtrlDt);
    ASSERT_EQ(rates.GetCount(), 2);
    EXPECT_NEAR(rates.GetSample(1), ((13.0f - 20.5f) - (12.0f - 20.0f)) / kCtrlDt, 1e-2f);
    ai().SetDesiredSpeed(25.0f);
    throttle.Update(kCtrlDt);
    EXPECT_FLOAT_EQ(rates.GetSample(2), 0.0f);
}

// Below 10 m/s the PID steering takes its gains from the low-speed tables at every tick.
TEST_F(AIControlFixture, PidSteeringBelowTenMetresPerSecondUsesTheLowSpeedGains)
{
    AIControlPidSteering steering(scope.Cache());
    ai().SetDesiredSpeed(8.0f);
    scope.AimAt(20.0f);
    const float step = 160.0f / 9.0f;
    for (float b : {2.0f, 5.0f, 9.0f}) {
        scope.Drive(b);
        for (int tick = 0; tick < 8; ++tick)
            steering.Update(kCtrlDt);
        const float f = b / step;
        EXPECT_NEAR(steering.GetController().GetGain(0), 0.328f + (0.22f - 0.328f) * f, 1e-5f) << b;
        EXPECT_NEAR(steering.GetController().GetGain(1), 0.21f + (0.244f - 0.21f) * f, 1e-5f) << b;
        EXPECT_NEAR(steering.GetController().GetGain(2), 0.0758f * f, 1e-5f) << b;
        // Heading and course agree here: the output is the gains times the terms over the lock.
        const float p = steering.GetController().GetTerm(0);
        EXPECT_NEAR(p, 20.0f * 3.14159265f / 180.0f, 1e-4f);
        const float expected = steering.GetController().ComputeOutput() / (0.125f * 6.2831853f);
        EXPECT_NEAR(ai().GetControlSteering(), std::clamp(expected, -1.0f, 1.0f), 1e-5f);
    }
    // The adaptive limits the gains keep above 10 m/s.
    const float low[] = {0.4f, 0.1f, 0.01f}, high[] = {1.0f, 0.4f, 0.1f};
    for (int i = 0; i < 3; ++i) {
        const AdaptivePIDControllerBase::Range limits = steering.GetController().GetGainLimits(i);
        EXPECT_FLOAT_EQ(limits.min, low[i]);
        EXPECT_FLOAT_EQ(limits.max, high[i]);
        EXPECT_FLOAT_EQ(steering.GetController().GetLearningRate(i), 0.00001f);
    }
}

// The proportional term blends the heading error and the course error, the larger dominating;
// errors on opposite sides follow the heading alone.
TEST_F(AIControlFixture, PidSteeringBlendsHeadingAndCourseErrors)
{
    const float rad = 3.14159265f / 180.0f;
    const struct {
        float target, travel; // degrees off the heading, positive toward +x
        float a1, a2;         // the heading and course errors, degrees
    } cases[] = {{10.0f, 90.0f, 10.0f, -80.0f}, {50.0f, 30.0f, 50.0f, 20.0f}, {-40.0f, -10.0f, -40.0f, -30.0f}};
    for (const auto& c : cases) {
        AIControlPidSteering steering(scope.Cache());
        ai().SetDesiredSpeed(8.0f);
        car().vehicle.speed = 5.0f;
        car().body.velocity = bVector3{std::sin(c.travel * rad) * 5.0f, 0.0f, std::cos(c.travel * rad) * 5.0f};
        scope.AimAt(c.target);
        steering.Update(kCtrlDt);
        const float a1 = c.a1 * rad, a2 = c.a2 * rad;
        float expected = a1;
        if (a1 * a2 >= 0.0f)
            expected = (a1 * a1 * a1 + a2 * a2 * a2) / (a1 * a1 + a2 * a2);
        EXPECT_NEAR(steering.GetHeadingHistory().GetError(), a1, 1e-4f) << c.target;
        EXPECT_NEAR(steering.GetCourseHistory().GetError(), a2, 1e-4f) << c.target;
        EXPECT_NEAR(steering.GetController().GetTerm(0), expected, 1e-4f) << c.target;
    }
}

TEST_F(AIControlFixture, PidSteeringInReverseGearSteersOppositeAndRollingBackStraight)
{
    AIControlPidSteering steering(scope.Cache());
    ai().SetDesiredSpeed(8.0f);
    scope.Drive(5.0f);
    const struct {
        float degrees;
        int gear;
        float speed;
        float expected;
    } cases[] = {{20.0f, 0, 5.0f, -1.0f}, {-20.0f, 0, 5.0f, 1.0f}, {20.0f, 0, -3.0f, -1.0f}, {20.0f, 2, -3.0f, 0.0f}};
    for (const auto& c : cases) {
        scope.AimAt(c.degrees);
        car().gearbox.gear = c.gear;
        car().vehicle.speed = c.speed;
        steering.Update(kCtrlDt);
        EXPECT_FLOAT_EQ(ai().GetControlSteering(), c.expected) << c.degrees << " gear " << c.gear;
    }
}

TEST(AIControlTables, ReferenceTablesAndTheSteeringGain)
{
    const PointTable& steer = AIControlTables::SteeringReference();
    EXPECT_EQ(steer.GetCount(), 10);
    EXPECT_FLOAT_EQ(steer.GetValue(3.0f), -1.0f);
    EXPECT_FLOAT_EQ(steer.GetValue(10.5f), (-3.5f - 4.94f) * 0.5f);
    EXPECT_FLOAT_EQ(steer.GetValue(40.0f), -10.0f);
    const PointTable& throttle = AIControlTables::ThrottleReference();
    EXPECT_EQ(throttle.GetCount(), 9);
    EXPECT_FLOAT_EQ(throttle.GetValue(-15.0f), 55.0f);
    EXPECT_FLOAT_EQ(throttle.GetValue(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(throttle.GetValue(25.0f), -55.0f);
    EXPECT_FLOAT_EQ(AIControlTables::LowSpeedSteeringP().GetValue(0.0f), 0.328f);
    EXPECT_FLOAT_EQ(AIControlTables::LowSpeedSteeringI().GetValue(160.0f), 0.344f);
    EXPECT_FLOAT_EQ(AIControlTables::LowSpeedSteeringD().GetValue(160.0f / 9.0f), 0.0758f);
}

TEST_F(AIControlFixture, SteeringGainGrowsWithTheSlipAngleAndIsZeroRollingBackward)
{
    const struct {
        float speed, slip, grip, gain;
    } cases[] = {{10.0f, 0.0f, 0.0f, 1.0f},
                 {10.0f, 0.1f, 0.0f, std::pow(0.2f, 0.9f) + 1.0f},
                 {10.0f, -0.1f, 2.0f, (std::pow(0.2f, 0.9f) + 1.0f) / 2.0f},
                 {-1.0f, 0.1f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        scope.Drive(c.speed);
        car().vehicle.slip = c.slip;
        car().chassis.grip = c.grip;
        EXPECT_NEAR(AIControlSteeringGain(scope.Cache()), c.gain, 1e-5f) << c.speed << " " << c.slip;
    }
    scope.Cache().chassis = nullptr;
    EXPECT_FLOAT_EQ(AIControlSteeringGain(scope.Cache()), 0.0f);
    EXPECT_NEAR(AIControlMaxSteeringAngle(scope.Cache()), 0.7853982f, 1e-6f);
}

