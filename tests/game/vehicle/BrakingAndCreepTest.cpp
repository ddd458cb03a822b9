// The demo cars' longitudinal behaviour on flat ground, built through the vehicle object from the
// demo content's records with the real behaviours: full braking from 30 m/s and the roll of a car
// left with every pedal released. Both the player's full chassis (driver class 0) and the simple
// chassis every opponent drives (driver class 3) are measured; the measured figures are printed.
#include "tests/game/vehicle/DemoCarOnFlatGround.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace demo_flat {

// Driver class 0 runs the full chassis, class 3 (an AI racer) the simple one.
class DemoCarLongitudinalByClass : public DemoCarOnFlatGround, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(DemoCarLongitudinalByClass, FullBrakesFrom30MetresPerSecondDecelerateLikeARoadCar)
{
    MakeCar(GetParam());
    Settle();
    ASSERT_TRUE(RunUpTo(30.0f)) << "reached only " << ForwardSpeed() << " m/s";
    const float start = ForwardSpeed();
    const float firstSecond = BrakeFor(1.0f);
    std::printf("[ measured ] driver class %u: full brake from %.2f m/s: %.2f m/s^2 over the first second, "
                "%.2f m/s left\n",
                GetParam(), start, firstSecond, ForwardSpeed());
    // A road car on dry tarmac with the brakes full on slows at roughly 7 to 10 m/s², a sports car
    // on sticky tyres a little more.
    EXPECT_GT(firstSecond, 6.0f);
    EXPECT_LT(firstSecond, 12.0f);
}

TEST_P(DemoCarLongitudinalByClass, ACarWithEveryPedalReleasedRollsNoFasterThanAWalk)
{
    MakeCar(GetParam());
    Settle();
    gPedals = Pedals{};
    float fastest = 0.0f;
    for (int i = 0; i < 600; ++i) {
        Tick();
        fastest = std::max(fastest, std::fabs(ForwardSpeed()));
    }
    std::printf("[ measured ] driver class %u: pedals released 10 s from rest: %.2f m/s now, %.2f m/s at most, "
                "gear %d\n",
                GetParam(), ForwardSpeed(), fastest, transmission->GetGear());
    // An automatic in gear creeps at walking pace at most.
    EXPECT_LT(fastest, 2.5f);
}

TEST_P(DemoCarLongitudinalByClass, ACarCoastingInGearSlowsDown)
{
    MakeCar(GetParam());
    Settle();
    ASSERT_TRUE(RunUpTo(20.0f)) << "reached only " << ForwardSpeed() << " m/s";
    gPedals = Pedals{};
    const float start = ForwardSpeed();
    float after[3] = {};
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 300; ++i)
            Tick();
        after[s] = ForwardSpeed();
    }
    std::printf("[ measured ] driver class %u: coasting from %.2f m/s: %.2f m/s after 5 s, %.2f after 10 s, "
                "%.2f after 15 s, gear %d\n",
                GetParam(), start, after[0], after[1], after[2], transmission->GetGear());
    // Air drag and engine braking take speed away, below 45 mph as well (air drag alone would
    // leave the car rolling on at 17-18 m/s after 10 s); nothing pushes a car whose pedals are
    // all released.
    EXPECT_LT(after[0], start - 1.0f);
    EXPECT_LT(after[1], 0.75f * start);
    EXPECT_LT(after[2], after[1] + 0.01f);
}

// The top speed the vehicle AI plans with (from the car's tuning record, as the AI reads it when it
// is built) is the speed the car's drive train reaches flat out on a straight: an AI car moved
// without physics runs at up to that speed, so a figure above what the engine and gears can pull
// against the drag sends it far faster than the same car driven by the chassis.
TEST_P(DemoCarLongitudinalByClass, ThePlannedTopSpeedIsWhatTheCarReachesFlatOut)
{
    MakeCar(GetParam());
    const uint32_t key = PhysicsSpecs::FindCarTuningSpecKey(&car->GetAttributes(), 0);
    ASSERT_NE(key, 0u);
    PhysicsSpecs::SpecAccessor tuning(PhysicsSpecs::GetKeys().car_tuning, PhysicsSpecs::kCarTuningLayoutSize, key);
    DrivetrainTuning drivetrain;
    ReadDrivetrainTuning(tuning, &drivetrain);
    float planned = 0.0f;
    float table[10] = {};
    ASSERT_TRUE(ComputeAccelerationTable(drivetrain, &planned, table, 10));
    Settle();
    // Full throttle for 80 s: the car has run into its top gear and levelled off (the last 10 s
    // add under 0.2 m/s) and is still on the 8 km of ground.
    gPedals = Pedals{1.0f, 0.0f, 0.0f};
    float reached = 0.0f, at70 = 0.0f;
    for (int i = 0; i < 80 * 60; ++i) {
        Tick();
        reached = std::max(reached, ForwardSpeed());
        if (i == 70 * 60)
            at70 = reached;
    }
    std::printf("[ measured ] driver class %u: flat out for 80 s: %.2f m/s (%.2f at 70 s); planned top speed %.2f m/s\n",
                GetParam(), reached, at70, planned);
    EXPECT_LT(reached, at70 + 0.2f);
    EXPECT_NEAR(planned, reached, 0.06f * reached);
}

INSTANTIATE_TEST_SUITE_P(PlayerAndOpponent, DemoCarLongitudinalByClass, ::testing::Values(0u, 3u));

} // namespace demo_flat
