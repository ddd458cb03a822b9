/*
 * Tests the tyre model from the inside out: the slip curve, the force function and the anti-lock
 * cut alone, then whole wheel steps, the drive split and the grip modifiers. RollingWheel supplies
 * a wheel without slip, and the step tests change the inputs they are about. TireStep takes the
 * wheel state, the last forces and a parameter block that it also writes, so the block holds the
 * final slip values afterwards. A seeded sweep checks the output bounds, and the last test
 * requires grouped steps to match single ones bit for bit.
 */
#include "game/vehicle/Tire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using namespace Tire;

namespace {

// Tyre constants of a plausible road tyre.
TireModelParams AxleParams()
{
    TireModelParams p;
    p.lateralStiffness = 1.0f;
    p.longitudinalStiffness = 1.2f;
    p.saturationShape = 0.5f;
    p.frictionFalloff = 0.1f;
    return p;
}

// A loaded wheel rolling freely straight ahead at `speed` on level ground.
WheelTireState RollingWheel(float speed, float load = 4000.0f)
{
    WheelTireState s;
    s.contactVelocity = {0.0f, 0.0f, speed};
    s.radius = 0.33f;
    // Rim speed equals road speed, so the wheel starts without slip: 20 m/s on a radius of 0.33 m
    // is about 60.6 rad/s. A load of 0 makes no force, and a negative load marks a free wheel,
    // which takes a path of its own in the step.
    s.angularVelocity = speed / s.radius;
    s.load = load;
    s.timeStep = 1.0f / 60.0f;
    s.mu = 1.1f;
    s.vehicleMass = 1500.0f;
    s.speed = std::fabs(speed);
    s.gasTractionCap = 3.0f;
    return s;
}

} // namespace

TEST(TireModel, TractionCurveMeetsTheBaseAtUnitDemandForEveryShape)
{
    // Whatever the shape, demand 1 has to land on 0.15, so that the parts of the curve below and
    // above it join without a jump in slip. Negative demands mirror this.
    for (float shape : {-2.0f, -0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 3.0f}) {
        EXPECT_FLOAT_EQ(TractionCurve(1.0f, shape), 0.15f) << shape;
        EXPECT_FLOAT_EQ(TractionCurve(-1.0f, shape), -0.15f) << shape;
        const float deep = TractionCurve(-3.0f, shape);
        EXPECT_LT(deep, 0.0f);
        EXPECT_LT(std::fabs(deep), 1.0f);
        EXPECT_LE(std::fabs(TractionCurve(1e6f, shape)), kMaxSlipRatio);
    }
    // Below unit demand the parabola of the shape: h = (0.5 - s) / 2, kappa = (0.15 - h) x + h x^2.
    const float h = (0.5f - 0.1f) * 0.5f;
    // Shape 0.1 gives h = 0.2, so half demand is -0.05 × 0.5 + 0.2 × 0.25 = 0.025. At demand 1 the
    // h terms cancel and leave 0.15, which is why the join holds for any shape.
    EXPECT_FLOAT_EQ(TractionCurve(0.5f, 0.1f), (0.15f - h) * 0.5f + h * 0.25f);
    EXPECT_EQ(TractionCurve(0.0f, 0.3f), 0.0f);
}

// The slip ratio stays within its limit, exactly at it, for demands past every reach and for a
// demand or shape that is not a number (the limit then holds, signed like a negative demand).
TEST(TireModel, TractionCurveHoldsItsLimitForEveryDemand)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    const struct {
        float x, shape, kappa;
    } cases[] = {
        {1e6f, 0.5f, kMaxSlipRatio},  {-1e6f, 0.5f, -kMaxSlipRatio}, {inf, 0.5f, kMaxSlipRatio},
        {-inf, 0.5f, -kMaxSlipRatio}, {nan, 0.5f, kMaxSlipRatio},    {-nan, 0.5f, kMaxSlipRatio},
        {0.5f, nan, kMaxSlipRatio},   {-0.5f, nan, -kMaxSlipRatio},  {20.0f, nan, kMaxSlipRatio},
    };
    // The sign comes from comparing the demand with 0, not from its sign bit: comparisons with a
    // NaN are false, so nan and -nan both yield the positive limit, while -0.5 with a NaN shape
    // keeps its minus.
    for (const auto& c : cases)
        EXPECT_EQ(TractionCurve(c.x, c.shape), c.kappa) << c.x << " " << c.shape;
}

TEST(TireModel, AntiLockCutsToTheLevelsMidPoint)
{
    struct Case {
        int level;
        float brakeShare; // brake torque / traction torque
        float speed;
        bool cut;
        float expectedShare;
    };
    // A cut replaces the torque with the level's midpoint and may even raise it slightly: at level
    // 1, 0.99 of the traction becomes 1.00. Level 2 turns 0.90 into 0.86 but leaves 0.80 alone.
    // Levels 0 and 4 let twice the traction through.
    const Case cases[] = {
        {2, -0.90f, 10.0f, true, -0.86f}, {2, -0.80f, 10.0f, false, -0.80f}, {1, -0.99f, 10.0f, true, -1.00f},
        {3, -0.70f, 10.0f, true, -0.70f}, {3, -0.69f, 0.1f, false, -0.69f}, {0, -2.00f, 10.0f, false, -2.00f},
        {4, -2.00f, 10.0f, false, -2.00f},
    };
    for (const Case& c : cases) {
        // The torque is passed by address and changed in place. Braking is negative: a share of
        // -0.9 enters as -900 against 1000 of traction.
        float brake = c.brakeShare * 1000.0f;
        EXPECT_EQ(ApplyAntiLockLimit(c.level, c.speed, 1000.0f, 0.0f, &brake), c.cut) << c.level << " " << c.brakeShare;
        EXPECT_NEAR(brake, c.expectedShare * 1000.0f, 1e-2f) << c.level << " " << c.brakeShare;
    }
    // The engine's drag is taken off the cut torque, never below zero.
    float brake = -900.0f;
    // Level 2 cuts to 860; the drag already supplies 100 of it, which leaves 760 for the brakes.
    // With 5000 of drag nothing is left, and the result stops at 0 instead of turning into a
    // driving torque.
    ASSERT_TRUE(ApplyAntiLockLimit(2, 10.0f, 1000.0f, -100.0f, &brake));
    EXPECT_NEAR(brake, -760.0f, 1e-2f);
    brake = -900.0f;
    ASSERT_TRUE(ApplyAntiLockLimit(2, 10.0f, 1000.0f, 5000.0f, &brake));
    EXPECT_EQ(brake, 0.0f);
}

TEST(TireStep, AssistLevelTwoCutsANinetyPercentBrakeAndReportsTheLock)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(20.0f);
    // An unbraked step measures the traction torque first, so that the brake can be set as a share
    // of it.
    const float traction = TireStep(s, params, {}).tractionTorque;
    ASSERT_GT(traction, 1.0f);

    s.brakeTorque = 0.9f * traction;
    s.brakeInput = 1.0f;
    s.brakePedal = 1.0f; // full pedal: no pedal-proportional limit
    for (int level : {0, 2}) {
        s.assistLevel = level;
        const WheelTireForces out = TireStep(s, params, {});
        if (level == 2) {
            // locked reports that the limiter cut the brake; level 0 passes the same 0.9 share on
            // and leaves it at 0.
            EXPECT_EQ(out.locked, 1);
            EXPECT_NEAR(out.brakeTorqueSum, -0.86f * traction, 1e-3f * traction);
        } else {
            EXPECT_EQ(out.locked, 0);
            EXPECT_NEAR(out.brakeTorqueSum, -0.9f * traction, 1e-3f * traction);
        }
    }
}

TEST(TireStep, HalfPedalBrakesWithinItsShareOfTheTraction)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(20.0f);
    s.brakeTorque = 50000.0f;
    s.brakeInput = 0.5f;
    s.brakePedal = 0.5f;
    const WheelTireForces out = TireStep(s, params, {});
    // The requested 0.5 × 50000 far exceeds the traction, so the pedal limit decides: w = 0.4 /
    // 0.85 ≈ 0.471, and 0.1 + 0.3 × 0.471 ≈ 0.241 of the traction torque remains.
    const float w = (0.5f - 0.1f) / 0.85f;
    EXPECT_NEAR(out.brakeTorqueSum / out.tractionTorque, -(0.1f + 0.3f * w), 1e-4f);
}

TEST(TireModel, LowLateralSpeedLimitsTheSideForceToStoppingAQuarterOfTheCar)
{
    TireModelParams p = AxleParams();
    p.slipAngle = 0.3f;
    p.load = 4000.0f;
    p.mu = 1.0f;
    p.timeStep = 1.0f / 60.0f;
    // A light car keeps the stopping limit below what the tyre could deliver: taking 0.2 m/s from
    // 100 kg in 1/60 s needs 1200 N, against a load of 4000 N at mu 1.
    p.vehicleMass = 400.0f;
    struct Case {
        float lateralVelocity;
        bool limited;
    };
    for (const Case c : {Case{0.2f, true}, Case{-0.2f, true}, Case{0.6f, false}}) {
        // Slip angle and lateral velocity are separate inputs of the force function, so the slip
        // stays at 0.3 rad and only the low-speed limit reacts. The 0.6 m/s case is compared with
        // the same 1200 N and has to exceed it.
        p.lateralVelocity = c.lateralVelocity;
        const TireForces f = ComputeTireForces(p);
        const float limit = 0.2f * 60.0f * p.vehicleMass / 4.0f;
        if (c.limited)
            EXPECT_NEAR(std::fabs(f.fy), limit, 1e-3f * limit) << c.lateralVelocity;
        else
            EXPECT_GT(std::fabs(f.fy), limit) << c.lateralVelocity;
    }
    // A zero step disables the limit instead of dividing by it.
    p.lateralVelocity = 0.2f;
    p.timeStep = 0.0f;
    EXPECT_TRUE(std::isfinite(ComputeTireForces(p).fy));
}

TEST(TireModel, ForcesFollowTheSlipSigns)
{
    TireModelParams p = AxleParams();
    p.load = 4000.0f;
    p.slipRatio = 0.1f;
    EXPECT_GT(ComputeTireForces(p).fx, 0.0f);
    p.slipRatio = -0.1f;
    EXPECT_LT(ComputeTireForces(p).fx, 0.0f);
    p.slipRatio = 0.0f;
    p.slipAngle = 0.05f; // sliding toward +lateral pushes back
    EXPECT_LT(ComputeTireForces(p).fy, 0.0f);
    // Without a reference load both forces are exactly 0, although the load and the slip angle are
    // still set.
    p.referenceLoad = 0.0f;
    const TireForces none = ComputeTireForces(p);
    EXPECT_EQ(none.fx, 0.0f);
    EXPECT_EQ(none.fy, 0.0f);
}

TEST(TireStep, AnUnloadedWheelMakesNoForceAndStaysFinite)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(15.0f, 0.0f);
    s.driveTorque = 800.0f;
    s.gas = 1.0f;
    const WheelTireForces out = TireStep(s, params, {});
    EXPECT_EQ(out.fx, 0.0f);
    EXPECT_EQ(out.fy, 0.0f);
    EXPECT_TRUE(std::isfinite(out.angularVelocity));

    // A free wheel (negative load): drive spins it, brakes add to its running sum.
    s.load = -1.0f;
    s.brakeTorque = 100.0f;
    s.brakeInput = 1.0f;
    // The brake sum continues from the last step's forces, so a caller has to pass those back in
    // for it to accumulate.
    WheelTireForces previous;
    previous.brakeTorqueSum = 10.0f;
    const WheelTireForces free = TireStep(s, params, previous);
    // The drive adds 800 / 10 / 60 ≈ 1.33 rad/s. The brake does not slow the free wheel in this
    // step; it only moves the sum, from 10 to -90.
    EXPECT_FLOAT_EQ(free.angularVelocity, s.angularVelocity + 800.0f / 10.0f / 60.0f);
    EXPECT_FLOAT_EQ(free.brakeTorqueSum, 10.0f - 100.0f);
}

TEST(TireStep, TheGearboxLimitHoldsTheWheelAndRecomputesTheSlip)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(10.0f);
    s.driveTorque = 2000.0f;
    s.gas = 0.5f;
    s.gear = 3;
    const float free = TireStep(s, params, {}).slipRatio;
    s.wheelSpeedLimit = 10.0f / s.radius * 1.02f; // 2 % above rolling
    // Starting at the limit means that the held speed needs no acceleration, so the acceleration
    // bound cannot interfere.
    s.angularVelocity = s.wheelSpeedLimit;
    const WheelTireForces out = TireStep(s, params, {});
    EXPECT_FLOAT_EQ(out.angularVelocity, s.wheelSpeedLimit);
    // The slip has to be worked out again from the held speed: the rim moves at 10.2 m/s over a 10
    // m/s road, so it is 1 - 10 / 10.2 ≈ 0.0196.
    EXPECT_NEAR(out.slipRatio, 1.0f - 10.0f / (s.wheelSpeedLimit * s.radius), 1e-5f);
    EXPECT_LT(out.slipRatio, free);
}

TEST(TireStep, WheelAccelerationIsBounded)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(30.0f);
    // Rolling at 30 m/s needs about 90.9 rad/s, more than one step may add, so the speed lands on
    // the bound itself. From 300 rad/s the same happens downward, with the negative minimum.
    s.angularVelocity = 0.0f; // far below rolling speed
    WheelTireForces out = TireStep(s, params, {});
    EXPECT_FLOAT_EQ(out.angularVelocity, kMaxWheelAcceleration * s.timeStep);
    s.angularVelocity = 300.0f;
    out = TireStep(s, params, {});
    EXPECT_FLOAT_EQ(out.angularVelocity, 300.0f + kMinWheelAcceleration * s.timeStep);
    s.simplePhysics = true; // the simplified model jumps straight to its target
    out = TireStep(s, params, {});
    // Falling further than the lower bound allows in one step shows that the bound does not hold
    // in this mode.
    EXPECT_LT(out.angularVelocity, 300.0f + kMinWheelAcceleration * s.timeStep);
}

// The decisive property: no input within the game's ranges makes a non-finite or out-of-range
// output.
TEST(TireStep, SeededSweepStaysFiniteAndInsideTheClamps)
{
    // The fixed seed repeats the same generator output in each run. How the distributions map it
    // to values is left to the standard library, so a failing case number may stand for other
    // inputs under another library.
    std::mt19937 rng(20261218u);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Carried from case to case, so the forces of an unrelated earlier wheel feed the next step as
    // well.
    WheelTireForces previous;
    for (int i = 0; i < 40000; ++i) {
        TireModelParams params;
        params.lateralStiffness = uni(0.0f, 3.0f);
        params.longitudinalStiffness = uni(0.0f, 3.0f);
        params.saturationShape = uni(-1.0f, 2.0f);
        params.frictionFalloff = uni(0.0f, 0.5f);
        WheelTireState s;
        const float speed = uni(-20.0f, 90.0f);
        const float yaw = uni(-3.2f, 3.2f);
        s.contactVelocity = {std::sin(yaw) * speed, uni(-1.0f, 1.0f), std::cos(yaw) * speed};
        // About one case in ten crawls, where ratios of speeds are hardest to keep bounded.
        // s.speed still takes the earlier draw, so the contact patch may creep while the car speed
        // reads up to 90 m/s.
        if (pick(0, 9) == 0)
            s.contactVelocity = {uni(-0.3f, 0.3f), 0.0f, uni(-0.3f, 0.3f)};
        s.radius = uni(0.25f, 0.45f);
        s.angularVelocity = uni(-100.0f, 350.0f);
        // About one wheel in eight has exactly no load. Negative loads are not drawn, so the
        // free-wheel path is left to its own tests.
        s.load = pick(0, 7) == 0 ? 0.0f : uni(0.0f, 15000.0f);
        s.camber = uni(-0.1f, 0.1f);
        s.driveTorque = uni(-3000.0f, 6000.0f);
        s.engineDragTorque = uni(-500.0f, 0.0f);
        s.surfaceGrip = uni(0.0f, 1.5f);
        s.surfaceDrag = uni(0.0f, 2.5f);
        s.wheelSpeedLimit = pick(0, 2) == 0 ? 0.0f : uni(-100.0f, 300.0f);
        s.timeStep = pick(0, 9) == 0 ? 1.0f / 120.0f : 1.0f / 60.0f;
        s.mu = uni(0.0f, 2.0f);
        s.curveShape = uni(-1.0f, 1.0f);
        s.brakeInput = uni(0.0f, 1.0f);
        s.handbrakeInput = pick(0, 3) == 0 ? uni(0.0f, 1.0f) : 0.0f;
        s.assistLevel = pick(0, 3);
        s.brakeTorque = uni(0.0f, 20000.0f);
        s.handbrakeTorque = uni(0.0f, 20000.0f);
        s.launchAmount = pick(0, 3) == 0 ? uni(0.0f, 1.0f) : 0.0f;
        s.gasTractionCap = uni(0.0f, 3.0f);
        s.tractionCap = pick(0, 2) == 0 ? uni(0.0f, 2.0f) : 0.0f;
        s.gas = uni(0.0f, 1.0f);
        s.brakePedal = s.brakeInput;
        s.vehicleMass = uni(500.0f, 3000.0f);
        s.speed = std::fabs(speed);
        s.bodySlipAngle = uni(-1.0f, 1.0f);
        s.clutchEngaged = pick(0, 1) == 1;
        s.physicsMode = int16_t(pick(0, 4));
        s.gear = int16_t(pick(0, 8));
        s.previousAligning = pick(0, 1) ? previous.aligning : uni(-5000.0f, 20000.0f);

        const WheelTireForces out = TireStep(s, params, previous);
        const float values[] = {out.angularVelocity, out.fx,        out.fy,   out.torqueRatio,    out.groundSlip,
                                out.tractionTorque,  out.slipSpeed, out.vLong, out.brakeTorqueSum, out.aligning,
                                out.slipRatio,       out.slipAngle};
        for (float v : values)
            ASSERT_TRUE(std::isfinite(v)) << "case " << i;
        ASSERT_LT(std::fabs(out.slipRatio), 0.999999f + 1e-7f) << "case " << i;
        ASSERT_LE(std::fabs(out.torqueRatio), kMaxTorqueRatio) << "case " << i;
        ASSERT_LE(std::fabs(out.groundSlip), kMaxGroundSlip) << "case " << i;
        // Even an unloaded wheel reports at least 1e-6 of traction torque, so ratios taken against
        // it have a divisor.
        ASSERT_GE(out.tractionTorque, 1e-6f) << "case " << i;
        // The speed change is turned back into an acceleration. Floats near 350 are about 3e-5
        // apart, which at 120 steps per second makes an error of about 0.004; the slack of 0.01
        // covers it.
        const float accel = (out.angularVelocity - s.angularVelocity) / s.timeStep;
        ASSERT_GE(accel, kMinWheelAcceleration - 0.01f) << "case " << i;
        ASSERT_LE(accel, kMaxWheelAcceleration + 0.01f) << "case " << i;
        previous = out;
    }
}

TEST(DriveSplit, SharesFollowTheSplitAndTheLocking)
{
    DriveSplitInput in;
    in.driveTorque = 1000.0f;
    in.engineDrag = -100.0f;
    // Equal traction makes the two sides of an axle alike, so only the front share decides: 0.4 of
    // 1000 is 400 in front, 200 per wheel, and leaves 300 for each rear wheel.
    for (DriveSplitWheel& w : in.wheels)
        w.tractionTorque = 2000.0f;

    struct Case {
        float frontShare;
        float expected[4];
    };
    for (const Case& c : {Case{0.0f, {0, 0, 500, 500}}, Case{1.0f, {500, 500, 0, 0}}, Case{0.4f, {200, 200, 300, 300}}}) {
        in.frontShare = c.frontShare;
        const DriveSplitOutput out = DistributeDriveTorque(in);
        float sum = 0.0f, drag = 0.0f;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out.driveTorque[i], c.expected[i], 1e-3f) << c.frontShare << " wheel " << i;
            sum += out.driveTorque[i];
            drag += out.engineDrag[i];
        }
        // The split may neither lose nor add torque, for the drive as for the engine drag.
        EXPECT_NEAR(sum, 1000.0f, 1e-2f);
        EXPECT_NEAR(drag, -100.0f, 1e-3f);
    }

    // A fully locking rear differential shares by the cross-weighted loads of the two sides.
    in.frontShare = 0.0f;
    in.locking[1] = 1.0f;
    in.wheels[2].tractionTorque = 500.0f;
    const DriveSplitOutput locked = DistributeDriveTorque(in);
    // Each side is weighted by the other side's traction: 2000 × 0.5 = 1000 for wheel 2 against
    // 250 for wheel 3, so wheel 2 gets 1000 / 1250 of the torque, 800.
    EXPECT_NEAR(locked.driveTorque[2], 1000.0f * (2000.0f * 0.5f) / (2000.0f * 0.5f + 0.5f * 500.0f), 1e-2f);
    EXPECT_NEAR(locked.driveTorque[2] + locked.driveTorque[3], 1000.0f, 1e-2f);
    // An open differential (locking 0) splits evenly whatever the grip.
    in.locking[1] = 0.0f;
    const DriveSplitOutput open = DistributeDriveTorque(in);
    EXPECT_NEAR(open.driveTorque[2], 500.0f, 1e-3f);
}

TEST(DriveSplit, TheSideThatSlipsMoreGetsLess)
{
    struct Case {
        float locking, u0, u1;
        bool grounded;
        float expected0;
    };
    // Each side's weight is the other side's use plus 0.001, so full locking gives 0.101 / 0.602 ≈
    // 0.168. At locking 0.5 the weights are divided by their common length of about 0.511 and
    // mixed half and half with the base split: 0.349 against 0.740, or a share of about 0.320.
    const Case cases[] = {
        {1.0f, 0.5f, 0.1f, true, 0.101f / (0.101f + 0.501f)}, // re-weighted by the other side's use
        {0.5f, 0.5f, 0.1f, true, (0.5f * 0.101f / std::sqrt(0.501f * 0.501f + 0.101f * 0.101f) + 0.25f) /
                                     (0.5f * 0.101f / std::sqrt(0.501f * 0.501f + 0.101f * 0.101f) + 0.25f +
                                      0.5f * 0.501f / std::sqrt(0.501f * 0.501f + 0.101f * 0.101f) + 0.25f)},
        {1.0f, 0.5f, -0.1f, true, 0.5f},  // opposite signs: the load shares stand
        {1.0f, 0.5f, 0.0005f, true, 0.5f}, // one side barely used
        {1.0f, 0.5f, 0.1f, false, 0.5f},  // a side in the air: the base split
        {0.0f, 0.5f, 0.1f, true, 0.5f},   // open
    };
    for (const Case& c : cases) {
        DifferentialSide a, b;
        // Equal weights leave the base split at 0.5, so a shift can only come from the
        // utilisation.
        a.weight = b.weight = 1000.0f;
        a.utilisation = c.u0;
        b.utilisation = c.u1;
        b.grounded = c.grounded;
        float s0 = -1.0f, s1 = -1.0f;
        DifferentialShares(0.5f, c.locking, a, b, &s0, &s1);
        EXPECT_NEAR(s0, c.expected0, 1e-4f) << c.locking << " " << c.u0 << " " << c.u1;
        EXPECT_NEAR(s0 + s1, 1.0f, 1e-5f);
    }
}

TEST(TireGrip, ModifiersApplyInOrderToTheRightWheels)
{
    struct Case {
        const char* what;
        GripModifierInput in;
        float mu, surfaceGrip, surfaceDrag, brakeTorque, falloff;
    };
    // Each case starts from a default input on rear wheel 2 and changes only what its lambda sets,
    // so a difference from the "none" row belongs to that modifier.
    auto with = [](auto change) {
        GripModifierInput in;
        in.wheel = 2;
        change(in);
        return in;
    };
    // Ground hold adds level times steering size in front, 1 + 0.5 × 0.8 = 1.4, and half of that
    // at the rear, 1.2. The drift scales mu by 0.7 and doubles the falloff to 0.4, but no longer
    // does so at 2 s. Full brake lowers mu to 0.8 and raises the brake torque fivefold unless the
    // assist is on. Launch grip reaches rear wheel 2 and not front wheel 1.
    const Case cases[] = {
        {"none", with([](GripModifierInput&) {}), 1.0f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"flat", with([](GripModifierInput& i) { i.flat = true; }), 0.4f, 0.5f, 2.5f, 100.0f, 0.2f},
        {"full brake, no assist", with([](GripModifierInput& i) { i.brakePedal = 1.0f; }), 0.8f, 1.0f, 0.1f, 500.0f, 0.2f},
        {"full brake, assist", with([](GripModifierInput& i) { i.brakePedal = 1.0f; i.assistLevel = 1; }), 1.0f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"boost", with([](GripModifierInput& i) { i.boost = true; i.boostGripGain = 0.25f; }), 1.25f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"ground hold rear", with([](GripModifierInput& i) { i.groundHoldLevel = 0.5f; i.steering = -0.8f; }), 1.2f, 1.0f, 0.1f, 100.0f, 0.01f},
        {"ground hold front", with([](GripModifierInput& i) { i.wheel = 0; i.groundHoldLevel = 0.5f; i.steering = -0.8f; }), 1.4f, 1.0f, 0.1f, 100.0f, 0.01f},
        {"launch", with([](GripModifierInput& i) { i.launching = true; i.launchFactor = 0.3f; }), 1.5f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"launch front", with([](GripModifierInput& i) { i.wheel = 1; i.launching = true; i.launchFactor = 0.3f; }), 1.0f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"steer hold", with([](GripModifierInput& i) { i.steerHoldTime = 0.3f; i.gas = 0.5f; i.steerGripGain = 0.4f; }), 1.2f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"steer hold, no brakes", with([](GripModifierInput& i) { i.steerHoldTime = 0.3f; i.noBrakes = true; i.steerGripGain = 0.4f; }), 1.0f, 1.0f, 0.1f, 100.0f, 0.2f},
        {"drift", with([](GripModifierInput& i) { i.drifting = true; i.driftTime = 1.0f; i.speedMph = 50.0f; i.driftFalloffScale = 2.0f; i.handbrake = 1.0f; i.steering = 0.5f; i.driftRearGrip = 0.7f; }), 0.7f, 1.0f, 0.1f, 100.0f, 0.4f},
        {"late drift", with([](GripModifierInput& i) { i.drifting = true; i.driftTime = 2.0f; i.speedMph = 50.0f; i.driftFalloffScale = 2.0f; i.handbrake = 1.0f; i.steering = 0.5f; i.driftRearGrip = 0.7f; }), 1.0f, 1.0f, 0.1f, 100.0f, 0.2f},
    };
    for (const Case& c : cases) {
        WheelTireState st;
        st.mu = 1.0f;
        st.surfaceGrip = 1.0f;
        st.surfaceDrag = 0.1f;
        st.brakeTorque = 100.0f;
        TireModelParams p;
        p.frictionFalloff = 0.2f;
        // State and parameter block are changed in place, so both are built afresh for each case;
        // otherwise the factors would pile up.
        ApplyGripModifiers(c.in, &st, &p);
        EXPECT_NEAR(st.mu, c.mu, 1e-5f) << c.what;
        EXPECT_EQ(st.surfaceGrip, c.surfaceGrip) << c.what;
        EXPECT_EQ(st.surfaceDrag, c.surfaceDrag) << c.what;
        EXPECT_EQ(st.brakeTorque, c.brakeTorque) << c.what;
        EXPECT_NEAR(p.frictionFalloff, c.falloff, 1e-6f) << c.what;
    }
}

TEST(TireGrip, DriftSurfacesAreCountedOnlyUnderGroundedWheels)
{
    const uint32_t keys[4] = {0x19db2f1e, 0x64ed295d, 0x12345678, 0xa23ad1ec};
    const bool all[4] = {true, true, true, true};
    const bool some[4] = {true, false, true, false};
    // Three of the four surfaces count when all wheels touch the ground. With only wheels 0 and 2
    // down, one of these two counts and those under wheels 1 and 3 drop out.
    EXPECT_EQ(CountWheelsOnDriftSurfaces(keys, all), 3);
    EXPECT_EQ(CountWheelsOnDriftSurfaces(keys, some), 1);
    EXPECT_FALSE(IsDriftSurface(0));
}

TEST(TireStep, BrakesHoldAWheelNearStandstill)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(0.5f);
    s.brakeTorque = 3000.0f;
    s.brakeInput = 0.8f;
    s.brakePedal = 1.0f;
    s.driveTorque = 200.0f; // smaller than the brake: treated as 0
    const WheelTireForces out = TireStep(s, params, {});
    // Near standstill the brake torque follows from the load, 0.8 × 0.5 × 4000 / 0.33 ≈ 4848, and
    // not from the brake's own 0.8 × 3000 = 2400.
    EXPECT_NEAR(out.brakeTorqueSum, -0.8f * 0.5f * s.load / s.radius, 1e-2f);
    EXPECT_LE(out.angularVelocity, s.angularVelocity);
    // A wheel barely turning at a crawl reports no ground slip.
    WheelTireState crawl = RollingWheel(0.2f);
    // Free rolling would be about 0.61 rad/s, so the rim is 0.035 m/s slower than the road, yet
    // the slip has to read exactly 0.
    crawl.angularVelocity = 0.5f;
    EXPECT_EQ(TireStep(crawl, params, {}).groundSlip, 0.0f);
}

TEST(TireStep, LaunchWheelspinSpinsUpAtTheBoundedRate)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(0.0f);
    s.angularVelocity = 0.0f;
    s.driveTorque = 5000.0f;
    s.gas = 1.0f;
    s.gear = 2;
    const WheelTireForces out = TireStep(s, params, {});
    // The drive far exceeds the traction, so the ratio sits on its cap. From standstill, the wheel
    // speed after one step is the bounded acceleration times the step.
    EXPECT_FLOAT_EQ(out.torqueRatio, kMaxTorqueRatio);
    EXPECT_FLOAT_EQ(out.angularVelocity, kMaxWheelAcceleration * s.timeStep);
    EXPECT_GT(out.fx, 0.0f);
    // Without a drive or brake the slip stays within ±0.05 and the wheel keeps rolling.
    WheelTireState free = RollingWheel(15.0f);
    const WheelTireForces rolling = TireStep(free, params, {});
    EXPECT_LE(std::fabs(rolling.slipRatio), 0.05f);
    EXPECT_NEAR(rolling.angularVelocity, free.angularVelocity, 0.5f);
}

TEST(TireStep, ADrivenWheelInGearBrakedAgainstItsTravelSlowsTheCar)
{
    // A driven wheel with the clutch engaged whose net torque opposes its travel: engine braking
    // alone, and full brakes that the anti-lock limit cuts back to less than the engine drag. The
    // gearbox lets the wheel turn a little faster than the road; the tyre must still pull against
    // the travel and the wheel must not spin up.
    struct Case {
        const char* name;
        float speed;
        int gear;
        float engineDrag, brakeTorque;
    };
    // The third row mirrors the first: the car travels backward and the drag is positive, so the
    // engine torque again opposes the motion.
    const Case cases[] = {
        {"engine braking forward", 20.0f, 3, -300.0f, 0.0f},
        {"anti-lock brakes with engine drag", 20.0f, 3, -300.0f, 2000.0f},
        {"engine braking rolling back in reverse", -5.0f, 0, 300.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TireModelParams params = AxleParams();
        WheelTireState s = RollingWheel(c.speed);
        s.curveShape = 0.3f;
        s.gear = int16_t(c.gear);
        s.clutchEngaged = true;
        s.driveTorque = c.engineDrag;
        s.engineDragTorque = c.engineDrag;
        s.brakeTorque = c.brakeTorque;
        s.brakeInput = c.brakeTorque > 0.0f ? 1.0f : 0.0f;
        s.brakePedal = s.brakeInput;
        s.assistLevel = 1;
        const float rolling = c.speed / s.radius;
        // Scaling keeps the sign: 60.6 becomes 61.8 rad/s forward and -15.15 becomes about -15.45
        // in reverse, so the limit is the faster speed in either direction.
        s.wheelSpeedLimit = rolling * 1.02f; // the engine side 2 % above the road
        const WheelTireForces out = TireStep(s, params, {});
        // The product is negative when the force points against the travel, which lets one check
        // serve both directions.
        EXPECT_LT(out.fx * c.speed, 0.0f) << "fx " << out.fx;
        EXPECT_LT(out.slipRatio * c.speed, 0.0f) << "slip " << out.slipRatio;
        EXPECT_LE(std::fabs(out.angularVelocity), std::fabs(rolling));
    }
}

// A wheel sliding straight sideways has the slip angle of a right angle, which the final
// evaluation takes at the clamped 1.57077 rad: the step's forces are the force function's at the
// final inputs it leaves in the parameter block, not those of the unclamped angle.
TEST(TireStep, ASidewaysSlideTakesItsForcesAtTheClampedSlipAngle)
{
    TireModelParams params = AxleParams();
    WheelTireState s = RollingWheel(0.0f);
    s.contactVelocity = {6.0f, 0.0f, 0.0f};
    s.speed = 6.0f;
    s.angularVelocity = 0.0f;
    const WheelTireForces out = TireStep(s, params, {});
    // The reported angle stays the true one, while the parameter block holds the clamped value
    // that the forces were computed from.
    EXPECT_EQ(out.slipAngle, std::atan2(6.0f, 0.0f));
    EXPECT_EQ(params.slipAngle, 1.57077f);
    // Evaluating the block again has to give exactly the same forces, which would fail if the step
    // changed an input after its last evaluation.
    const TireForces expected = ComputeTireForces(params);
    EXPECT_EQ(out.fx, expected.fx);
    EXPECT_EQ(out.fy, expected.fy);
    EXPECT_EQ(out.aligning, expected.aligning);
    // The unclamped angle's tangent has the other sign: its side force would push the other way.
    TireModelParams unclamped = params;
    // The float nearest to a right angle lies just above it, where the tangent is hugely negative;
    // 1.57077 lies below, where it is hugely positive.
    unclamped.slipAngle = out.slipAngle;
    EXPECT_LT(ComputeTireForces(unclamped).fy * expected.fy, 0.0f);
}

// Several wheels stepped at once give each wheel what its own step gives, bit for bit, whatever
// the others do: a free wheel, a braked one, a driven one spinning up, one sliding sideways, one
// cornering, one on a surface without grip, one creeping sideways (its side force held to what
// stops it), one rolling straight with nothing on it (seven wheels: a group of four and three
// more).
TEST(TireStep, WheelsSteppedTogetherEachGetTheirOwnStep)
{
    constexpr int kWheels = 7;
    WheelTireState states[kWheels];
    TireModelParams params[kWheels];
    WheelTireForces last[kWheels];
    for (int i = 0; i < kWheels; ++i) {
        params[i] = AxleParams();
        // A different aligning value per wheel makes a mix-up between wheels visible.
        params[i].previousAligning = 100.0f * float(i);
    }
    states[0] = RollingWheel(12.0f, -1.0f);
    states[0].brakeTorque = 800.0f;
    states[0].brakeInput = 0.5f;
    states[0].driveTorque = 300.0f;
    // Values unlike zero show which fields a free wheel carries over and which it clears.
    last[0].brakeTorqueSum = -40.0f;
    last[0].fx = 55.0f;
    last[0].tractionTorque = 900.0f;
    states[1] = RollingWheel(20.0f);
    states[1].brakeTorque = 3000.0f;
    states[1].brakeInput = 1.0f;
    states[1].brakePedal = 0.6f;
    states[2] = RollingWheel(3.0f);
    states[2].driveTorque = 2500.0f;
    states[2].gas = 1.0f;
    states[2].wheelSpeedLimit = 40.0f;
    states[3] = RollingWheel(0.0f);
    states[3].contactVelocity = {-5.0f, 0.0f, 0.0f};
    states[3].speed = 5.0f;
    states[4] = RollingWheel(25.0f);
    states[4].contactVelocity = {2.0f, 0.0f, 25.0f};
    states[4].camber = 0.02f;
    states[4].driveTorque = 400.0f;
    states[4].gas = 0.5f;
    states[5] = RollingWheel(15.0f);
    states[5].contactVelocity = {1.0f, 0.0f, 15.0f};
    states[5].surfaceGrip = 0.0f;
    states[5].driveTorque = 600.0f;
    states[6] = RollingWheel(4.0f);
    states[6].contactVelocity = {0.3f, 0.0f, 4.0f};
    states[6].camber = -0.01f;
    states[6].driveTorque = 200.0f;
    states[6].gas = 0.3f;

    TireModelParams alone[kWheels];
    WheelTireForces expected[kWheels];
    for (int i = 0; i < kWheels; ++i) {
        // The step writes its parameter block, so the single steps work on copies and leave params
        // untouched as input for the group.
        alone[i] = params[i];
        expected[i] = TireStep(states[i], alone[i], last[i]);
    }
    WheelTireForces together[kWheels];
    for (int i = 0; i < kWheels; ++i)
        together[i] = last[i];
    // together is both input and output: the last forces are read from it and then overwritten, so
    // it has to be filled before this call.
    TireSteps(states, params, together, kWheels);
    // Comparing bits is stricter than comparing floats, for which 0.0 and -0.0 are equal. memcpy
    // reads the bits without breaking the aliasing rules.
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    for (int i = 0; i < kWheels; ++i) {
        const WheelTireForces& a = together[i];
        const WheelTireForces& e = expected[i];
        // got and want have to list the fields in the same order, since they are compared by
        // index. The last two entries check the slip values written back to the parameter blocks.
        const float got[] = {a.angularVelocity, a.fx, a.fy, a.torqueRatio, a.groundSlip, a.tractionTorque, a.slipSpeed,
                             a.slipAngle, a.vLong, a.vLat, a.brakeTorqueSum, a.aligning, a.slipRatio,
                             params[i].slipRatio, params[i].slipAngle};
        const float want[] = {e.angularVelocity, e.fx, e.fy, e.torqueRatio, e.groundSlip, e.tractionTorque, e.slipSpeed,
                              e.slipAngle, e.vLong, e.vLat, e.brakeTorqueSum, e.aligning, e.slipRatio,
                              alone[i].slipRatio, alone[i].slipAngle};
        for (size_t f = 0; f < sizeof(got) / sizeof(got[0]); ++f)
            EXPECT_EQ(bits(got[f]), bits(want[f])) << "wheel " << i << " field " << f;
        EXPECT_EQ(a.locked, e.locked) << i;
    }
    // The free wheel kept its last state but for its forces, slip angle, brake sum and speed.
    EXPECT_EQ(together[0].fx, 0.0f);
    EXPECT_EQ(together[0].tractionTorque, 900.0f);
    EXPECT_NE(together[0].brakeTorqueSum, -40.0f);
    // The braked wheel carries a brake torque, the driven one a drive demand, the sliding ones a
    // side force.
    EXPECT_LT(together[1].brakeTorqueSum, 0.0f);
    EXPECT_GT(together[2].torqueRatio, 0.0f);
    EXPECT_NE(together[3].fy, 0.0f);
    EXPECT_NE(together[4].fy, 0.0f);
    EXPECT_EQ(together[5].fx, 0.0f);
    // Stopping 0.3 m/s in 1/60 s with a quarter of 1500 kg takes 6750 N, the most side force this
    // wheel may make.
    const float stop = 0.3f / states[6].timeStep * states[6].vehicleMass * 0.25f;
    EXPECT_LE(std::fabs(together[6].fy), stop);
}
