/*
 * Checks the rules that turn controls and motion into a chassis step's inputs: driver controls,
 * slip angle, boost permission, the hold at rest, wheelspin rumble, centre of mass, landing aid
 * and slides. The functions take plain values, so no car or chassis is built. What must last
 * between calls, such as the rest timer, belongs to the caller and is passed by pointer. Larger
 * rule sets run as tables whose rows start from the default inputs and change only what matters.
 */
#include "game/vehicle/ChassisState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// Metres per second in one mile per hour. Speeds are passed in m/s, while thresholds such as
// reverseBrakeThreshold are in mph, so the rows convert only the speeds.
constexpr float kStateMph = 0.44703f;
}

TEST(ChassisSnapshot, InputRules)
{
    struct Case {
        const char* what;
        SnapshotControls in;
        float gas, brake, handbrake;
    };
    // Starts from default controls, so a row names only the inputs it depends on. Changing a
    // default in SnapshotControls can therefore change what a row tests.
    auto with = [](auto change) {
        SnapshotControls c;
        change(c);
        return c;
    };
    // The first three rows bracket the launch hold: it needs drive on both axles and a low speed,
    // and swaps the gas for full brake. The clamp row shows that gas and brake are held to 0..1
    // while a handbrake of 1.7 passes through. The reverse guard compares 6 mph backwards with a
    // threshold of 5 and adds full brake without cutting the gas; at 4 mph it stays out.
    const Case cases[] = {
        {"launch hold of an all-wheel-drive car",
         with([](SnapshotControls& c) { c.torqueSplit = 0.5f; c.handbrake = 1; c.speed = 10 * kStateMph; c.gas = 0.5f; }), 0, 1, 1},
        {"rear drive passes unchanged",
         with([](SnapshotControls& c) { c.torqueSplit = 0.0f; c.handbrake = 1; c.speed = 10 * kStateMph; c.gas = 0.5f; }), 0.5f, 0, 1},
        {"too fast for the hold",
         with([](SnapshotControls& c) { c.torqueSplit = 0.5f; c.handbrake = 1; c.speed = 21 * kStateMph; c.gas = 0.5f; }), 0.5f, 0, 1},
        {"clamped", with([](SnapshotControls& c) { c.gas = 1.5f; c.brake = -0.5f; c.handbrake = 1.7f; }), 1, 0, 1.7f},
        {"reverse guard",
         with([](SnapshotControls& c) { c.hasGearbox = true; c.gear = 0; c.vehicleSpeed = -6 * kStateMph; c.reverseBrakeThreshold = 5; c.gas = 0.3f; }), 0.3f, 1, 0},
        {"no reverse guard without a threshold",
         with([](SnapshotControls& c) { c.hasGearbox = true; c.gear = 0; c.vehicleSpeed = -6 * kStateMph; c.gas = 1; }), 1, 0, 0},
        {"reverse under the threshold",
         with([](SnapshotControls& c) { c.hasGearbox = true; c.gear = 0; c.vehicleSpeed = -4 * kStateMph; c.reverseBrakeThreshold = 5; }), 0, 0, 0},
        {"no brakes", with([](SnapshotControls& c) { c.brake = 1; c.handbrake = 1; c.noBrakes = true; c.gas = 0.2f; }), 0.2f, 0, 0},
        {"wrecked", with([](SnapshotControls& c) { c.gas = 1; c.wrecked = true; }), 0, 1, 1},
        {"engine destroyed", with([](SnapshotControls& c) { c.gas = 1; c.engineDestroyed = true; }), 0, 1, 1},
    };
    for (const Case& c : cases) {
        // A fresh state for each row, so a value written by one case cannot satisfy the next.
        ChassisState s;
        ApplySnapshotControls(c.in, &s);
        EXPECT_FLOAT_EQ(s.gas, c.gas) << c.what;
        EXPECT_FLOAT_EQ(s.brake, c.brake) << c.what;
        EXPECT_FLOAT_EQ(s.handbrake, c.handbrake) << c.what;
    }
    ChassisState s;
    SnapshotControls steer;
    steer.steering = -3.0f;
    steer.auxiliary = 2.0f;
    ApplySnapshotControls(steer, &s);
    EXPECT_EQ(s.steering, -1.0f);
    EXPECT_EQ(s.auxiliaryAxis, 1.0f);
}

TEST(ChassisSnapshot, SlipAngleFromOneMetrePerSecondForward)
{
    // atan(1 / 1) is 45 degrees, an eighth of a turn. The limit of 1 m/s includes the value
    // itself: at 0.999 the answer drops straight to 0, as it does when moving backwards.
    EXPECT_NEAR(SlipAngleTurns({1.0f, 0.0f, 1.0f}), 0.125f, 1e-6f); // exactly 1.0 m/s: computed
    EXPECT_EQ(SlipAngleTurns({1.0f, 0.0f, 0.999f}), 0.0f);
    EXPECT_EQ(SlipAngleTurns({1.0f, 0.0f, -5.0f}), 0.0f);
    EXPECT_NEAR(SlipAngleTurns({-2.0f, 0.0f, 2.0f}), -0.125f, 1e-6f);
}

TEST(ChassisSnapshot, BoostNeedsLowSpeedOrLittleSideslip)
{
    struct Case {
        float lateral, speedMph;
        bool allowed;
    };
    // Sideslip limit: 20 - 5 = 15 degrees.
    const float s60 = 60.0f * kStateMph;
    // The first row slides far beyond 15 degrees but passes because 49 mph counts as low speed. At
    // 60 mph, 10 degrees passes and 16 fails, and the minus sign on the failing row shows that the
    // side does not matter.
    const Case cases[] = {{s60, 49.0f, true},
                          {s60 * std::sin(10.0f * 3.14159265f / 180.0f), 60.0f, true},
                          {-s60 * std::sin(16.0f * 3.14159265f / 180.0f), 60.0f, false},
                          {0.0f, 120.0f, true}};
    for (const Case& c : cases) {
        const float speed = c.speedMph * kStateMph;
        EXPECT_EQ(IsBoostAllowed({c.lateral, 0.0f, speed}, speed, 20.0f), c.allowed) << c.lateral << " " << c.speedMph;
    }
}

TEST(ChassisRest, HeldAfterHalfASecondWithTheBrakeOnAndNoGas)
{
    float timer = 0.0f;
    const float dt = 1.0f / 60.0f;
    int firstHeld = -1;
    for (int i = 0; i < 60; ++i) {
        // Result 2 means the car is only being slowed, 1 that it is held and 0 that it is left
        // alone. The timer belongs to the caller and grows by dt from call to call.
        const RestHold h = DecideRestHold(true, false, false, {0.1f, 0.0f, 0.2f}, 0.05f, 0.0f, 1.0f, 0.0f, dt, &timer);
        // The first held tick is recorded before the waiting checks below, so that tick skips
        // them. If the hold never came, firstHeld would stay at -1 and fail the range check after
        // the loop.
        if (h.result == 1 && firstHeld < 0) {
            firstHeld = i;
            EXPECT_NEAR(h.factor, std::sqrt(0.05f), 1e-6f);
        }
        if (firstHeld < 0) {
            EXPECT_EQ(h.result, 2) << i;
            EXPECT_EQ(h.factor, 1.0f);
        }
    }
    // The timer passes 0.5 s after 30 or 31 ticks of 1/60 s (as the float sum rounds).
    EXPECT_GE(firstHeld, 30);
    EXPECT_LE(firstHeld, 31);
    // Gas releases the hold and clears the timer.
    EXPECT_EQ(DecideRestHold(true, false, false, {0.1f, 0.0f, 0.2f}, 0.05f, 0.0f, 1.0f, 0.3f, dt, &timer).result, 0);
    EXPECT_EQ(timer, 0.0f);
    // Not eligible: cleared; a held remote car: untouched.
    timer = 0.7f;
    EXPECT_EQ(DecideRestHold(false, false, false, {}, 0.0f, 1.0f, 0.0f, 0.0f, dt, &timer).result, 0);
    EXPECT_EQ(timer, 0.0f);
    timer = 0.7f;
    EXPECT_EQ(DecideRestHold(true, true, false, {}, 0.0f, 1.0f, 0.0f, 0.0f, dt, &timer).result, 0);
    EXPECT_EQ(timer, 0.7f);
    // Without a brake a slow car is only slowed, never held.
    timer = 0.7f;
    // The timer already stands past 0.5 s, so the missing brake is the only thing that keeps the
    // result at 2.
    EXPECT_EQ(DecideRestHold(true, false, false, {0.1f, 0.0f, 0.1f}, 0.0f, 0.0f, 0.0f, 0.0f, dt, &timer).result, 2);
}

TEST(ChassisRumble, WheelspinRumbleFollowsSlipAndThrottle)
{
    struct Case {
        const char* what;
        RumbleInput in;
        float expected;
    };
    auto with = [](auto change) {
        RumbleInput r;
        change(r);
        return r;
    };
    // Rows that test the scaling set rumbleMax to 1, since the default cuts the peak of 0.15 to
    // 0.015. Slip of 0.25 is half of the 0.5 peak and gives 0.075; reverse gives half the peak
    // with the sign turned. The launch row gets 0.0225 with no slip at all.
    const Case cases[] = {
        {"low throttle", with([](RumbleInput& r) { r.throttle = 0.6f; r.largestGroundSlip = 0.5f; r.speed = 20; }), 0.0f},
        {"not the player", with([](RumbleInput& r) { r.throttle = 1; r.driverClass = 3; r.largestGroundSlip = 0.5f; r.speed = 20; }), 0.0f},
        {"peak slip, full throttle",
         with([](RumbleInput& r) { r.throttle = 1; r.largestGroundSlip = 0.5f; r.speed = 20; r.rumbleMax = 1; }), 0.15f},
        {"capped", with([](RumbleInput& r) { r.throttle = 1; r.largestGroundSlip = 0.5f; r.speed = 20; }), 0.015f},
        {"half way up the slip",
         with([](RumbleInput& r) { r.throttle = 1; r.largestGroundSlip = 0.25f; r.speed = 20; r.rumbleMax = 1; }), 0.5f * 0.15f},
        {"reverse",
         with([](RumbleInput& r) { r.throttle = 1; r.largestGroundSlip = 0.5f; r.speed = 20; r.gear = 0; r.rumbleMax = 1; }), -0.075f},
        {"launch",
         with([](RumbleInput& r) { r.throttle = 1; r.largestGroundSlip = 0.0f; r.speed = 0; r.rumbleMax = 1; }), 0.15f * 0.15f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WheelspinRumble(c.in), c.expected, 1e-6f) << c.what;
}

TEST(ChassisPlacement, CentreOfMassFollowsTheWeightShareAndRideHeight)
{
    CentreOfMassInput in;
    in.anyWheelDown = true;
    in.frontWeightBias = 55.0f;
    in.frontAxleZ = 1.3f;
    in.wheelbase = 2.7f;
    in.rideHeightCurve = 4.0f;
    in.halfHeight = 0.6f;
    in.rideHeightFront = 0.12f;
    in.rideHeightRear = 0.10f;
    bVector3 c = ComputeCentreOfMass(in);
    // The rear axle lies at 1.3 - 2.7 = -1.4, and 55 % of the wheelbase ahead of it is 0.085. The
    // ride height is in inches: 4 × 0.0254 raises y from -0.72 to about -0.618. The rear ride
    // height plays no part in the expected value.
    EXPECT_FLOAT_EQ(c.z, 1.3f - 2.7f + 2.7f * 0.55f);
    EXPECT_FLOAT_EQ(c.y, -(0.6f + 0.12f) + 4.0f * 0.0254f);
    EXPECT_EQ(c.x, 0.0f);
    // In the air the weight sits mid-wheelbase; an explicit ride height replaces the curve.
    in.anyWheelDown = false;
    in.explicitRideHeight = 6.0f;
    c = ComputeCentreOfMass(in);
    EXPECT_FLOAT_EQ(c.z, 1.3f - 2.7f + 2.7f * 0.5f);
    EXPECT_FLOAT_EQ(c.y, -(0.6f + 0.12f) + 6.0f * 0.0254f);
    // Just after a landing the body sits lower.
    in.groundTime = 0.5f;
    // The input still carries the explicit ride height of 6, so only the landing term is new: it
    // lowers y from about -0.568 to -0.714.
    EXPECT_FLOAT_EQ(ComputeCentreOfMass(in).y, -(0.6f + 0.12f) + 6.0f * 0.0254f - 0.96f * 0.152f);
}

TEST(ChassisPlacement, LandingAidAndSlides)
{
    const bVector3 w{0.6f, -1.2f, 0.3f};
    const bVector3 j{500.0f, -800.0f, 300.0f};
    // The torque opposes the spin on each axis: x is -0.3 × 0.6 / 0.1 × 500 = -900. For y the
    // inertia is given as -800 and its size is used, so the result is +2880, still against the
    // negative spin.
    const bVector3 t = LandingAidTorque(0.1f, 0.9f, w, j, 0.1f);
    EXPECT_FLOAT_EQ(t.x, -0.3f * 0.6f / 0.1f * 500.0f);
    EXPECT_FLOAT_EQ(t.y, 0.3f * 1.2f / 0.1f * 800.0f);
    // The aid works only strictly between 0 and 0.3 s after touching down; both ends already give
    // nothing.
    for (const float groundTime : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(LandingAidTorque(groundTime, 0.9f, w, j, 0.1f).x, 0.0f) << groundTime;
    EXPECT_EQ(LandingAidTorque(0.1f, 0.8f, w, j, 0.1f).x, 0.0f);

    // -2 over 10 gives -0.2: the front slide keeps its sign and counts only when the steering
    // points the other way.
    EXPECT_FLOAT_EQ(FrontSlide(10.0f, 10.0f, -2.0f, 0.1f), -0.2f);
    EXPECT_EQ(FrontSlide(10.0f, 10.0f, -2.0f, -0.1f), 0.0f); // sliding with the steering
    EXPECT_EQ(FrontSlide(1.0f, 10.0f, -2.0f, 0.1f), 0.0f);
    // The rear slide is a size without a sign, 3 / 10 = 0.3, and is capped at 1 where 30 / 10
    // would give 3.
    EXPECT_FLOAT_EQ(RearSlide(10.0f, 10.0f, -3.0f), 0.3f);
    EXPECT_FLOAT_EQ(RearSlide(10.0f, 10.0f, 30.0f), 1.0f);
    EXPECT_EQ(RearSlide(10.0f, -1.0f, 3.0f), 0.0f);
}
