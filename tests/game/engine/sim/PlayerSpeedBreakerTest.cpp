/*
 * Drives the speed breaker, the rumble channels, the milestone tracker and RealStep with hand-made
 * inputs and checks their state after each call. Breaker tests build a car with CarAt, charge the
 * meter with Fill or Add, switch with Toggle and advance time with Step, while Posted logs each on
 * or off event in order. Charge must come before Toggle, because an empty breaker refuses to
 * engage. Many steps are chosen so that float sums come out exact, which lets those checks use
 * plain equality.
 */
#include "game/engine/sim/PlayerSpeedBreaker.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace Sim;

struct Posted {
    std::vector<std::pair<bool, float>> events;
    // Static so that it fits a plain function pointer; the user pointer leads back to the Posted
    // that owns the log.
    static void Record(void* user, bool engaged, float meter)
    {
        static_cast<Posted*>(user)->events.emplace_back(engaged, meter);
    }
};

// Converts metres per second to miles per hour, so dividing by it goes the other way: 30.0f / kMph
// is about 13.41 m/s.
constexpr float kMph = 2.23699f;

// Starts from a car the breaker accepts, so a test that changes one field knows that field caused
// the result.
SpeedBreakerCar CarAt(float metresPerSecond, float topSpeed = 80.0f)
{
    SpeedBreakerCar car;
    car.present = true;
    car.hasInterfaces = true;
    car.speed = metresPerSecond;
    car.topSpeed = topSpeed;
    return car;
}

struct SpeedBreakerTest : ::testing::Test {
    Posted posted;
    // Declared after posted, so the log is constructed before the breaker that keeps its address
    // and destroyed after it.
    PlayerSpeedBreaker breaker{&Posted::Record, &posted};
};

TEST_F(SpeedBreakerTest, ThirtyMphIsTheLowestUsableSpeed)
{
    breaker.Fill(true);
    EXPECT_FALSE(breaker.Toggle(CarAt(29.9f / kMph)));
    EXPECT_TRUE(posted.events.empty());

    ASSERT_TRUE(breaker.Toggle(CarAt(30.0f / kMph)));
    EXPECT_TRUE(breaker.IsEngaged());
    // The same limit applies while engaged: dropping to 29.9 mph ends it in a single step.
    breaker.Step(CarAt(29.9f / kMph), 0.01f, 0.01f);
    EXPECT_FALSE(breaker.IsEngaged());
    ASSERT_EQ(posted.events.size(), 2u);
    EXPECT_TRUE(posted.events[0].first);
    EXPECT_FALSE(posted.events[1].first);
}

TEST_F(SpeedBreakerTest, UnusableCarsTurnItOffOnce)
{
    // Each lambda captures nothing, so it converts to a function pointer, and it spoils one flag
    // of an otherwise usable car.
    const std::vector<std::pair<const char*, void (*)(SpeedBreakerCar&)>> cases = {
        {"no car", [](SpeedBreakerCar& c) { c.present = false; }},
        {"scene", [](SpeedBreakerCar& c) { c.sceneActive = true; }},
        {"held", [](SpeedBreakerCar& c) { c.held = true; }},
        {"simplified", [](SpeedBreakerCar& c) { c.simplified = true; }},
        {"disabled", [](SpeedBreakerCar& c) { c.disabled = true; }},
        {"interfaces missing", [](SpeedBreakerCar& c) { c.hasInterfaces = false; }},
    };
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        Posted p;
        PlayerSpeedBreaker b{&Posted::Record, &p};
        b.Fill(true);
        ASSERT_TRUE(b.Toggle(CarAt(40.0f)));
        SpeedBreakerCar car = CarAt(40.0f);
        spoil(car);
        b.Step(car, 0.1f, 0.1f);
        // Repeats the unusable step to show that the off event is not posted again: one event from
        // Toggle and one from the first Step make two.
        b.Step(car, 0.1f, 0.1f);
        EXPECT_FALSE(b.IsEngaged());
        EXPECT_EQ(p.events.size(), 2u);
    }
}

TEST_F(SpeedBreakerTest, FullMeterLastsTenRealSecondsPerCapacityWhateverTheTimeScale)
{
    // Each step is 1.25 s of real time, so the meter falls in exact eighths (per unit capacity).
    for (float capacity : {1.0f, 2.0f}) {
        for (float scale : {1.0f, 0.25f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << "capacity " << capacity << " scale " << scale);
            Posted p;
            PlayerSpeedBreaker b{&Posted::Record, &p};
            b.SetCapacity(capacity);
            b.Fill(true);
            ASSERT_TRUE(b.Toggle(CarAt(40.0f)));
            // Ten seconds per unit of capacity at 1.25 s a step gives 8 steps for capacity 1 and
            // 16 for capacity 2.
            const int steps = int(8 * capacity);
            // Simulated time shrinks with the scale, and RealStep undoes that: at 0.25 dt is
            // 0.3125, and 0.3125 / 0.25 is 1.25 again.
            const float dt = 1.25f * scale;
            for (int i = 0; i < steps - 1; ++i)
                b.Step(CarAt(40.0f), dt, RealStep(dt, scale));
            EXPECT_TRUE(b.IsEngaged());
            EXPECT_GT(b.GetMeter(), 0.0f);
            // The last step both empties the meter and disengages, so the off event carries a
            // meter of exactly 0.
            b.Step(CarAt(40.0f), dt, RealStep(dt, scale));
            EXPECT_FALSE(b.IsEngaged());
            EXPECT_EQ(b.GetMeter(), 0.0f);
            ASSERT_EQ(p.events.size(), 2u);
            EXPECT_EQ(p.events[1], std::make_pair(false, 0.0f));
        }
    }
}

TEST_F(SpeedBreakerTest, EmptyMeterFillsBySpeedRatioAfterTheDelay)
{
    struct Case {
        float ratio;
        float seconds; // to fill, 0 when it never charges
    };
    for (const Case c : {Case{0.8f, 30.0f}, Case{0.6f, 50.0f}, Case{0.4f, 70.0f}, Case{0.3f, 0.0f}}) {
        SCOPED_TRACE(c.ratio);
        Posted p;
        PlayerSpeedBreaker b{&Posted::Record, &p};
        const SpeedBreakerCar car = CarAt(c.ratio * 80.0f, 80.0f);
        // Sixteen steps fill the meter; the first steps only grow the delay past 5 s.
        const float dt = c.seconds > 0.0f ? c.seconds / 16.0f : 1.0f;
        int delaySteps = 0;
        // At ratio 0.8 dt is 1.875, so three steps take the delay from zero to 5.625. The step
        // that crosses 5 s must not charge yet.
        while (b.GetRechargeDelay() <= 5.0f) {
            b.Step(car, dt, dt);
            ++delaySteps;
            ASSERT_EQ(b.GetMeter(), 0.0f);
            // Ends the test if the delay stops growing, instead of looping forever.
            ASSERT_LT(delaySteps, 100);
        }
        if (c.seconds == 0.0f) {
            for (int i = 0; i < 200; ++i)
                b.Step(car, dt, dt);
            EXPECT_EQ(b.GetMeter(), 0.0f);
            continue;
        }
        for (int i = 0; i < 15; ++i)
            b.Step(car, dt, dt);
        EXPECT_LT(b.GetMeter(), 1.0f);
        b.Step(car, dt, dt);
        EXPECT_EQ(b.GetMeter(), 1.0f);
        EXPECT_TRUE(p.events.empty()); // charging changes no flag
    }
}

TEST_F(SpeedBreakerTest, EngagingResetsTheRechargeDelay)
{
    const SpeedBreakerCar car = CarAt(64.0f, 80.0f);
    for (int i = 0; i < 6; ++i)
        breaker.Step(car, 1.0f, 1.0f);
    ASSERT_GT(breaker.GetRechargeDelay(), 5.0f);
    // Recharging has not begun after six one-second steps, so the charge needed to engage is added
    // by hand.
    breaker.Add(0.5f);
    ASSERT_TRUE(breaker.Toggle(car));
    breaker.Step(car, 1.0f, 1.0f);
    EXPECT_EQ(breaker.GetRechargeDelay(), 0.0f);
    // Toggling an engaged breaker switches it off and also answers true.
    ASSERT_TRUE(breaker.Toggle(car));
    const float meter = breaker.GetMeter();
    breaker.Step(car, 1.0f, 1.0f);
    // At ratio 0.8 the car would charge if the old delay of over 5 s had survived, so an unchanged
    // meter proves the restart.
    EXPECT_EQ(breaker.GetMeter(), meter);
}

TEST_F(SpeedBreakerTest, ToggleOnEmptyMeterAnswersFalseAndPostsNothing)
{
    EXPECT_FALSE(breaker.Toggle(CarAt(40.0f)));
    EXPECT_TRUE(posted.events.empty());
    // Add clamps at both ends: 0 + 2 stops at 1, and 1 - 3 stops at 0.
    breaker.Add(2.0f);
    EXPECT_EQ(breaker.GetMeter(), 1.0f);
    breaker.Add(-3.0f);
    EXPECT_EQ(breaker.GetMeter(), 0.0f);
}

TEST_F(SpeedBreakerTest, FillTurnsAnEngagedBreakerOffWithOneEvent)
{
    breaker.Fill(true);
    ASSERT_TRUE(breaker.Toggle(CarAt(40.0f)));
    breaker.Fill(true);
    EXPECT_FALSE(breaker.IsEngaged());
    // The breaker is already off, so this fill posts nothing and the count stays at two.
    breaker.Fill(false);
    ASSERT_EQ(posted.events.size(), 2u);
    EXPECT_EQ(posted.events[1], std::make_pair(false, 1.0f));
}

TEST(PlayerRumble, CloseCallsAreTakenOnlyWhileChannelAIsIdle)
{
    PlayerRumble rumble;
    rumble.OnCloseCall(9.0f, 100.0f, 35.0f);
    const RumbleChannel first = rumble.ChannelA();
    EXPECT_FLOAT_EQ(first.intensity1, 0.5f);
    EXPECT_FLOAT_EQ(first.intensity2, 0.5f);
    EXPECT_FLOAT_EQ(first.remaining, 0.5f);
    rumble.Tick(0.1f);
    // Channel A still has 0.4 s left, so this call is dropped: it neither replaces A nor spills
    // into B.
    rumble.OnCloseCall(15.0f, 150.0f, 70.0f);
    EXPECT_FLOAT_EQ(rumble.ChannelA().intensity1, 0.5f);
    EXPECT_FLOAT_EQ(rumble.ChannelA().remaining, 0.4f);
    EXPECT_EQ(rumble.ChannelB().remaining, 0.0f);
    rumble.Tick(0.4f);
    EXPECT_FALSE(rumble.IsActive());
    EXPECT_EQ(rumble.SumIntensity1(), 0.0f);
    // The same arguments that were refused above are accepted now that A has run out.
    rumble.OnCloseCall(15.0f, 150.0f, 70.0f);
    EXPECT_FLOAT_EQ(rumble.ChannelA().remaining, 0.85f);
}

TEST(PlayerRumble, NearMissesFillChannelB)
{
    PlayerRumble rumble;
    rumble.OnNearMiss(3.0f, 0.0f, 140.0f);
    EXPECT_FLOAT_EQ(rumble.ChannelB().intensity1, 1.0f);
    EXPECT_FLOAT_EQ(rumble.ChannelB().intensity2, 1.0f);
    EXPECT_FLOAT_EQ(rumble.ChannelB().remaining, 0.15f);
    EXPECT_TRUE(rumble.IsActive());
    EXPECT_FLOAT_EQ(rumble.SumIntensity2(), 1.0f);
    rumble.Tick(0.15f);
    EXPECT_FALSE(rumble.IsActive());
}

TEST(SpeedMilestones, EachMilestoneIsReportedOnItsRisingEdge)
{
    SpeedMilestoneTracker tracker;
    EXPECT_EQ(tracker.Report(SpeedMilestoneFlags(44.71f)), uint32_t(SPEED_MILESTONE_100));
    EXPECT_EQ(tracker.Report(SpeedMilestoneFlags(50.0f)), 0u);
    // Falling below 100 mph (44.70 m/s is about 99.99) reports nothing but rearms the milestone,
    // so the next crossing counts again.
    EXPECT_EQ(tracker.Report(SpeedMilestoneFlags(44.70f)), 0u);
    EXPECT_EQ(tracker.Report(SpeedMilestoneFlags(44.71f)), uint32_t(SPEED_MILESTONE_100));
    // 90 m/s is about 201 mph, passing two milestones at once; the 100 bit is left out because it
    // was already set in the previous report.
    EXPECT_EQ(tracker.Report(SpeedMilestoneFlags(90.0f)), uint32_t(SPEED_MILESTONE_150 | SPEED_MILESTONE_200));
    EXPECT_EQ(SpeedMilestoneFlags(67.06f), uint32_t(SPEED_MILESTONE_100 | SPEED_MILESTONE_150));
}

TEST(RealStep, TinyTimeScalesGiveNoRealTime)
{
    EXPECT_EQ(RealStep(0.5f, 0.25f), 2.0f);
    // Dividing would give 500,000 seconds here, so scales this small yield zero, as does a scale
    // of zero.
    EXPECT_EQ(RealStep(0.5f, 0.000001f), 0.0f);
    EXPECT_EQ(RealStep(0.5f, 0.0f), 0.0f);
}

} // namespace
