/*
 * Checks the suspension arithmetic against hand-worked numbers, from the static spring solve
 * through the per-wheel step to the mounting, toe, rest and probe helpers. The step tests convert
 * a tuning block, install it with SetAxles, store a compression and then describe the ground
 * through contactDistance, where ride height minus distance is the new compression. Storing the
 * compression before Step matters because the damper works on the change between the two. Wheels 0
 * and 1 are the front pair, 2 and 3 the rear.
 */
#include "game/vehicle/Suspension.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Suspension;

namespace {

// ConvertAxle turns these tuning units into metric ones: the travel of 6 is in inches and becomes
// 0.1524 m. Knee speed and digression keep their defaults, so a test that depends on them sets
// them itself.
AxleTuning Axle()
{
    AxleTuning t;
    t.travel = 6.0f;
    t.springRate = 300.0f;
    t.springProgression = 2.0f;
    t.bumpDamping = 20.0f;
    t.reboundDamping = 30.0f;
    t.antirollRate = 100.0f;
    t.trackWidth = 1.6f;
    t.tireWidth = 245.0f;
    return t;
}

// Level ground under every wheel, headings straight ahead.
StepInput LevelGround(float mass)
{
    // contactDistance is left to the caller, since it decides the compression: with 0.15 of ride
    // height, a distance of 0.10 means 0.05 m.
    StepInput in;
    for (int i = 0; i < 4; ++i) {
        in.normal[i] = {0.0f, 1.0f, 0.0f};
        in.heading[i] = {0.0f, 0.0f, 1.0f};
        in.rideHeight[i] = 0.15f;
    }
    in.dt = 1.0f / 60.0f;
    in.mass = mass;
    in.damperForceLimit = 10.0f;
    return in;
}

} // namespace

TEST(Suspension, StaticCompressionSolvesTheSpringForEveryProgression)
{
    struct Case {
        float k, p, c;
    };
    // With k 50000, p 2 and a load of 4000 the equation is 2x² + x = 0.08, giving x ≈ 0.0702 m.
    // Progression 0 has no square term, so the plain quadratic formula would divide by zero there.
    for (const Case& c : {Case{50000, 0, -4000}, Case{50000, 2, -4000}, Case{50000, 10, -4000}, Case{80000, 0.5f, -100}}) {
        const float x = SolveStaticCompression(c.k, c.p, c.c);
        ASSERT_TRUE(std::isfinite(x)) << c.p;
        EXPECT_GT(x, 0.0f);
        // The spring force at x carries the load.
        EXPECT_NEAR(c.k * x * (1.0f + c.p * x), -c.c, 1e-3f * -c.c) << c.k << " " << c.p;
    }
    EXPECT_FLOAT_EQ(SolveStaticCompression(50000.0f, 0.0f, -4000.0f), 0.08f); // linear: -c/k
    EXPECT_EQ(SolveStaticCompression(50000.0f, 2.0f, 10.0f), 0.0f);          // no weight
    EXPECT_EQ(SolveStaticCompression(0.0f, 2.0f, -4000.0f), 0.0f);           // no spring
}

TEST(Suspension, AtRestEachWheelSitsAtItsStaticCompressionAndTheLoadsCarryTheWeight)
{
    const float mass = 1400.0f;
    const float frontShare = 0.55f;
    for (float progression : {0.0f, 3.0f}) {
        AxleTuning front = Axle(), rear = Axle();
        front.springProgression = rear.springProgression = progression;
        rear.springRate = 250.0f;
        SuspensionState s;
        s.SetAxles(ConvertAxle(front), ConvertAxle(rear));
        StepInput in = LevelGround(mass);
        for (int i = 0; i < 4; ++i) {
            // Weight goes in as a negative force: 1400 × -9.81 = -13734 N, of which 55 % rests on
            // the front axle, about 3777 N per front wheel.
            const float x = s.GetStaticCompression(i, mass * -9.81f, frontShare);
            // Stored and new compression are made equal, so the damper speed is 0 and the springs
            // alone carry the car.
            s.SetCompression(i, x);
            in.contactDistance[i] = in.rideHeight[i] - x;
        }
        const StepOutput& out = s.Step(in);
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(out.compression[i], s.GetStaticCompression(i, mass * -9.81f, frontShare), 1e-6f);
            sum += out.tireLoad[i];
        }
        EXPECT_NEAR(sum, mass * 9.81f, 1e-3f * mass * 9.81f) << progression;
        EXPECT_NEAR(out.tireLoad[0] + out.tireLoad[1], frontShare * mass * 9.81f, 1e-3f * mass * 9.81f);
        EXPECT_EQ(out.loadedWheels, 4);
    }
}

TEST(Suspension, DigressiveDamperBendsAboveTheKnee)
{
    struct Case {
        float digression, speedInPerS, expectedInPerS;
    };
    // The knee is 10 in/s. At 40 in/s with digression 0.5 the damper sees 20, which equals 10 ×
    // (40 / 10)^0.5; 8 in/s is below the knee and digression 0 has no bend, so both pass
    // unchanged.
    for (const Case& c : {Case{0.5f, 40.0f, 20.0f}, Case{0.5f, 8.0f, 8.0f}, Case{0.0f, 40.0f, 40.0f}}) {
        AxleTuning t = Axle();
        t.damperKneeSpeed = 10.0f;
        t.damperDigression = c.digression;
        t.antirollRate = 0.0f;
        SuspensionState s;
        s.SetAxles(ConvertAxle(t), ConvertAxle(t));
        StepInput in = LevelGround(1400.0f);
        const float start = 0.05f;
        // 40 in/s is 1.016 m/s, or about 0.0169 m in one step. From 0.05 m this ends near 0.067 m,
        // well within the travel, so bottoming cannot disturb the force.
        const float dx = c.speedInPerS * kInchToMetre * in.dt;
        for (int i = 0; i < 4; ++i) {
            s.SetCompression(i, start);
            in.contactDistance[i] = in.rideHeight[i] - (start + dx);
        }
        const StepOutput& out = s.Step(in);
        const float x = start + dx;
        const AxleConstants a = ConvertAxle(t);
        const float spring = a.springRate * x * (1.0f + a.progression * x);
        const float damped = c.expectedInPerS * kInchToMetre;
        EXPECT_NEAR(out.springForce[0], spring + a.bumpDamping * damped, 1e-2f) << c.digression << " " << c.speedInPerS;
        if (c.digression > 0.0f && c.speedInPerS > 10.0f)
            EXPECT_NEAR(out.limitedDamperSpeed[0], damped, 1e-5f);
        else
            EXPECT_EQ(out.limitedDamperSpeed[0], 0.0f);
    }
}

TEST(Suspension, TiltedHeadingKeepsPartOfTheLoadForTheTyres)
{
    const float pi = 3.14159265f;
    struct Case {
        float tiltDegrees, factor;
    };
    // The factor follows 4 cos² - 3 but stops at 0.3: 10 degrees gives about 0.879, while 30
    // degrees gives 0 and 60 degrees gives -2, so both land on the floor.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{30.0f, 0.3f}, Case{60.0f, 0.3f}, Case{10.0f, 4.0f * (1.0f - std::pow(std::sin(10.0f * pi / 180.0f), 2.0f)) - 3.0f}}) {
        const float t = c.tiltDegrees * pi / 180.0f;
        EXPECT_NEAR(ContactAngleFactor({0.0f, std::sin(t), std::cos(t)}, {0.0f, 1.0f, 0.0f}), c.factor, 1e-5f) << c.tiltDegrees;
    }
    // Through the step: the spring force stays, the tyre load is 30 %.
    SuspensionState s;
    s.SetAxles(ConvertAxle(Axle()), ConvertAxle(Axle()));
    StepInput in = LevelGround(1400.0f);
    for (int i = 0; i < 4; ++i) {
        s.SetCompression(i, 0.05f);
        in.contactDistance[i] = in.rideHeight[i] - 0.05f;
    }
    // Only wheel 2 is tilted, by 30 degrees; wheel 3 stays level for comparison.
    in.heading[2] = {0.0f, 0.5f, 0.8660254f};
    const StepOutput& out = s.Step(in);
    EXPECT_NEAR(out.tireLoad[2], 0.3f * out.springForce[2], 1e-3f);
    EXPECT_NEAR(out.tireLoad[3], out.springForce[3], 1e-3f);
}

TEST(Suspension, TravelSteepGroundAndMissingGroundLimitTheLoad)
{
    SuspensionState s;
    s.SetAxles(ConvertAxle(Axle()), ConvertAxle(Axle()));
    StepInput in = LevelGround(1400.0f);
    const float travel = 6.0f * kInchToMetre;
    for (int i = 0; i < 4; ++i)
        s.SetCompression(i, 0.05f);
    in.contactDistance[0] = in.rideHeight[0] - (travel + 0.04f); // pushed past the travel
    in.contactDistance[1] = in.rideHeight[1] - 0.05f;
    in.normal[1] = {0.0f, 0.17f, 0.985f};                      // ground about 80 degrees off
    in.contactDistance[2] = in.rideHeight[2] + 0.3f;           // wheel hanging in the air
    in.contactDistance[3] = in.rideHeight[3] - 0.05f;
    const StepOutput& out = s.Step(in);
    // Compression stops at 0.1524 m, and the 0.04 m beyond it is reported as bottomingDepth.
    EXPECT_FLOAT_EQ(out.compression[0], travel);
    EXPECT_NEAR(out.bottomingDepth, 0.04f, 1e-5f);
    // Wheel 1 has the same compression inputs as wheel 3, so only the steep normal can have
    // removed its force.
    EXPECT_EQ(out.springForce[1], 0.0f);
    EXPECT_EQ(out.compression[2], 0.0f);
    EXPECT_EQ(out.springForce[2], 0.0f);
    EXPECT_GT(out.springForce[3], 0.0f);
    EXPECT_EQ(out.loadedWheels, 2);
}

TEST(Suspension, CompressionInputSeedsOneStep)
{
    SuspensionState s;
    s.SetAxles(ConvertAxle(Axle()), ConvertAxle(Axle()));
    StepInput in = LevelGround(1400.0f);
    for (int i = 0; i < 4; ++i)
        in.contactDistance[i] = in.rideHeight[i] - 0.02f;
    // The ground would give 0.02 m, so reading 0.07 after the step proves that the input won. That
    // step uses up the mark, and the second one follows the ground again.
    s.SetWheelCompressionInput(1, 0.07f);
    s.Step(in);
    // The marked step starts every wheel from its stored input.
    EXPECT_NEAR(s.GetCompression(1), 0.07f, 1e-6f);
    s.Step(in);
    EXPECT_NEAR(s.GetCompression(1), 0.02f, 1e-6f);
}

TEST(Suspension, WheelsMountAtTheTrackAndAxles)
{
    const AxleTuning front = Axle();
    AxleTuning rear = Axle();
    rear.trackWidth = 1.7f;
    const bVector3 fl = WheelMountPosition(0, front, rear, 1.3f, 2.7f, 0.4f);
    const bVector3 rr = WheelMountPosition(3, front, rear, 1.3f, 2.7f, 0.4f);
    // Half of the track less one tyre width, with 245 mm taken as 0.245 m: (1.6 - 0.245) / 2 =
    // 0.6775 m. Left is negative x, and the rear axle lies one wheelbase behind the front, at 1.3
    // - 2.7 = -1.4 m.
    EXPECT_FLOAT_EQ(fl.x, -(1.6f - 0.245f) / 2.0f);
    EXPECT_FLOAT_EQ(fl.z, 1.3f);
    EXPECT_FLOAT_EQ(rr.x, (1.7f - 0.245f) / 2.0f);
    EXPECT_FLOAT_EQ(rr.z, 1.3f - 2.7f);
    EXPECT_FLOAT_EQ(rr.y, -0.4f);
}

TEST(Suspension, RearToeTurnsTheRearWheelsInOpposition)
{
    // A positive toe turns the left wheel toward positive x, which is inward, by sin 2° ≈ 0.035;
    // the right wheel mirrors it.
    const bVector3 left = RearWheelHeading(2, 2.0f);
    const bVector3 right = RearWheelHeading(3, 2.0f);
    EXPECT_NEAR(left.x, std::sin(2.0f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_NEAR(right.x, -left.x, 1e-7f);
    EXPECT_NEAR(left.z, std::cos(2.0f * 3.14159265f / 180.0f), 1e-6f);
    EXPECT_EQ(RearWheelHeading(2, 0.0f).x, 0.0f);
}

TEST(Suspension, AtRestParkedAndProbeConditions)
{
    const bVector3 level{0, 1, 0};
    const bVector3 slope{0.5f, 0.8660254f, 0}; // 30 degrees: the sine of the slope is 0.5
    struct Case {
        float speed;
        bVector3 normal;
        int wheels;
        float brake, handbrake, gas, angular;
        bool rest;
    };
    // The first three rows bracket the speed limit: between 0.19 and 0.21 on level ground, but no
    // lower than 0.29 on the slope. The others vary the first row's wheel count, brakes, gas or
    // angular speed.
    const Case cases[] = {
        {0.19f, level, 4, 1, 0, 0, 0, true},     {0.21f, level, 4, 1, 0, 0, 0, false},
        {0.29f, slope, 4, 1, 0, 0, 0, true},     {0.19f, level, 3, 1, 0, 0, 0, false},
        {0.19f, level, 4, 0, 0, 0, 0, false},    {0.19f, level, 4, 0, 1, 0, 0, true},
        {0.19f, level, 4, 1, 0, 0.2f, 0, false}, {0.19f, level, 4, 1, 0, 0, 0.3f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAtRest(c.speed, c.normal, c.wheels, c.brake, c.handbrake, c.gas, c.angular), c.rest) << c.speed;

    // The vertical -5 is ignored, while 0.3 on both horizontal axes still counts as parked.
    EXPECT_TRUE(IsParked(true, 0.0f, 0.9f, 0.0f, {0.3f, -5.0f, -0.3f}));
    EXPECT_FALSE(IsParked(false, 0.0f, 0.9f, 0.0f, {0, 0, 0}));
    EXPECT_FALSE(IsParked(true, 0.0f, 0.5f, 0.5f, {0, 0, 0}));
    EXPECT_FALSE(IsParked(true, 0.0f, 0.9f, 0.0f, {0.5f, 0, 0}));

    // Probe: sideways travel, downward travel and the radius, capped by the half height.
    EXPECT_FLOAT_EQ(ProbeLength({3, -6, 4}, 0.1f, 0.3f, 1.0f), 0.5f + 0.6f + 0.3f - 0.4f);
    // Upward motion adds nothing and leaves the radius. The next case would reach 30 × 0.1 + 0.3 =
    // 3.3 and is capped at 1.
    EXPECT_FLOAT_EQ(ProbeLength({0, 6, 0}, 0.1f, 0.3f, 1.0f), 0.3f);
    EXPECT_FLOAT_EQ(ProbeLength({30, 0, 0}, 0.1f, 0.3f, 1.0f), 1.0f);
}

TEST(Suspension, SeedingFromTheGroundAndSurfaceBumps)
{
    SuspensionState s;
    s.SetAxles(ConvertAxle(Axle()), ConvertAxle(Axle()));
    const bVector3 up{0, 1, 0};
    EXPECT_TRUE(s.SeedFromGround(0, true, 0.15f, up, {0, 1, 0}, 0.10f));
    EXPECT_NEAR(s.GetCompression(0), 0.05f, 1e-6f);
    // Ground at 0.20 m lies beyond the 0.15 m ride height, so the wheel hangs and its compression
    // reads 0. A missing ground hit and the wheel index 7 are refused as well.
    EXPECT_FALSE(s.SeedFromGround(1, true, 0.15f, up, {0, 1, 0}, 0.20f));
    EXPECT_EQ(s.GetCompression(1), 0.0f);
    EXPECT_FALSE(s.SeedFromGround(2, false, 0.15f, up, {0, 1, 0}, 0.0f));
    EXPECT_FALSE(s.SeedFromGround(7, true, 0.15f, up, {0, 1, 0}, 0.0f));

    EXPECT_EQ(SurfaceBump(0.0f, 3.0f, {0.3f, 0.7f, 0}), 0.0f);
    EXPECT_EQ(SurfaceBump(0.02f, 1.0f, {2.0f, 5.0f, 0}), 0.0f); // lattice points carry no bump
    float largest = 0.0f;
    // Steps of 0.37 and 0.11 reach points between the lattice points, where the bump shows; its
    // size may go up to 1.5 × 0.02 = 0.03.
    for (int i = 0; i < 100; ++i)
        largest = std::fmax(largest, std::fabs(SurfaceBump(0.02f, 1.3f, {0.37f * (float)i, 0.11f * (float)i, 0})));
    EXPECT_GT(largest, 0.0f);
    EXPECT_LE(largest, 0.02f * 1.5f);
}
