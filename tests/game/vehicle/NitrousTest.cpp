#include "game/vehicle/ForcedInduction.h"
#include "game/vehicle/Nitrous.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float kNitrousDt = 0.01f;

NitrousInput Tank(float capacity)
{
    NitrousInput in;
    in.hasNitrous = true;
    in.canUse = true;
    in.capacity = capacity;
    in.torque = 0.5f;
    in.speedMph = 60.0f;
    in.referenceSpeedMph = 100.0f; // 60 % of the top speed: a 20 s refill
    in.forwardGear = true;
    return in;
}

} // namespace

TEST(Nitrous, FullTankBurnsForItsCapacityAndRefillsAfterTheCountDown)
{
    NitrousInput in = Tank(10.0f);
    in.button = true;
    float level = 1.0f, burn = 0.0f;
    int ticks = 0;
    for (; level > 0.0f && ticks < 2000; ++ticks)
        EXPECT_FLOAT_EQ(UpdateNitrous(in, kNitrousDt, &level, &burn), 1.5f);
    EXPECT_NEAR(ticks * kNitrousDt, 10.0f, 0.02f);

    // Released at 4 s: 0.6 left.
    level = 1.0f;
    burn = 0.0f;
    for (int i = 0; i < 400; ++i)
        UpdateNitrous(in, kNitrousDt, &level, &burn);
    EXPECT_NEAR(level, 0.6f, 1e-3f);
    in.button = false;
    EXPECT_EQ(UpdateNitrous(in, kNitrousDt, &level, &burn), 1.0f);
    EXPECT_LT(burn, 1.0f); // no longer burning at once
    // The count-down takes a second, then an empty tank fills in 20 s.
    level = 0.0f;
    int countDown = 0;
    while (burn > 0.0f && countDown < 500)
        UpdateNitrous(in, kNitrousDt, &level, &burn), ++countDown;
    EXPECT_NEAR(countDown * kNitrousDt, 1.0f, 0.02f);
    EXPECT_EQ(level, 0.0f);
    int fill = 0;
    while (level < 1.0f && fill < 5000)
        UpdateNitrous(in, kNitrousDt, &level, &burn), ++fill;
    EXPECT_NEAR(fill * kNitrousDt, 20.0f, 0.05f);
}

TEST(Nitrous, APlayerWhoForbidsRechargingGetsNoRefill)
{
    NitrousInput in = Tank(10.0f);
    in.speedMph = 100.0f;
    in.referenceSpeedMph = 100.0f;
    in.forwardGear = true;
    float level = 0.2f, burn = 0.0f;
    UpdateNitrous(in, 1.0f, &level, &burn);
    EXPECT_GT(level, 0.2f); // allowed: it refills
    in.rechargeAllowed = false;
    level = 0.2f;
    for (int i = 0; i < 600; ++i)
        UpdateNitrous(in, kNitrousDt, &level, &burn);
    EXPECT_EQ(level, 0.2f);
}

TEST(Nitrous, RefillTimeFollowsTheShareOfTopSpeed)
{
    struct Case {
        float speed, seconds; // 0: no refill
    } cases[] = {{80.0f, 15.0f}, {60.0f, 20.0f}, {40.0f, 25.0f}, {20.0f, 0.0f}};
    for (const Case& c : cases) {
        NitrousInput in = Tank(10.0f);
        in.speedMph = c.speed;
        float level = 0.0f, burn = 0.0f;
        UpdateNitrous(in, 1.0f, &level, &burn);
        EXPECT_NEAR(level, c.seconds > 0.0f ? 1.0f / c.seconds : 0.0f, 1e-6f) << c.speed;
    }
    // No refill in reverse, or when the player forbids it; none at all without nitrous.
    NitrousInput in = Tank(10.0f);
    in.forwardGear = false;
    float level = 0.0f, burn = 0.0f;
    UpdateNitrous(in, 1.0f, &level, &burn);
    EXPECT_EQ(level, 0.0f);
    in = Tank(10.0f);
    in.rechargeAllowed = false;
    UpdateNitrous(in, 1.0f, &level, &burn);
    EXPECT_EQ(level, 0.0f);
    in = Tank(0.0f); // an empty capacity empties the tank
    level = 0.5f;
    EXPECT_EQ(UpdateNitrous(in, 1.0f, &level, &burn), 1.0f);
    EXPECT_EQ(level, 0.0f);
}

TEST(Nitrous, RemoteCarsBurnWithoutUsingTheTankAndAIBonusSlowsUse)
{
    NitrousInput in = Tank(10.0f);
    in.button = true;
    in.remote = true;
    float level = 1.0f, burn = 0.0f;
    for (int i = 0; i < 100; ++i)
        EXPECT_FLOAT_EQ(UpdateNitrous(in, kNitrousDt, &level, &burn), 1.5f);
    EXPECT_EQ(level, 1.0f);
    in.remote = false;
    in.ai = true;
    in.aiBonus = 1.0f;
    UpdateNitrous(in, 1.0f, &level, &burn);
    EXPECT_NEAR(level, 0.95f, 1e-6f);
    in.powerScale = 2.0f;
    EXPECT_FLOAT_EQ(UpdateNitrous(in, kNitrousDt, &level, &burn), 3.0f);
}

TEST(Nitrous, StartsFromTenMphAndBurnsDownToFive)
{
    struct Case {
        bool forward, blown, burning;
        float mph, burn;
        bool raceStarted, can;
    } cases[] = {
        {true, false, false, 10.0f, 0.0f, true, true},  {true, false, false, 9.9f, 0.0f, true, false},
        {true, false, true, 6.0f, 1.0f, true, true},    {true, false, true, 4.9f, 1.0f, true, false},
        {true, false, false, 50.0f, 0.5f, true, false}, // still counting down
        {false, false, false, 50.0f, 0.0f, true, false}, {true, true, false, 50.0f, 0.0f, true, false},
        {true, false, false, 50.0f, 0.0f, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanUseNitrous(c.forward, c.blown, c.burning, c.mph, c.burn, c.raceStarted), c.can) << c.mph;
}

TEST(EngineFailure, SputtersForItsTimeThenBlowsOnce)
{
    EngineFailure f;
    f.Start(3.0f, 100.0f);
    EXPECT_TRUE(f.IsFailing());
    f.Start(10.0f, 100.0f); // a running failure keeps its time
    EXPECT_FLOAT_EQ(f.GetFailureTime(), 103.0f);
    int blows = 0;
    float maxSputter = 0.0f;
    for (int i = 1; i <= 400; ++i) {
        float s = 0.0f;
        if (f.Update(100.0f + i * 0.01f, &s)) {
            ++blows;
            EXPECT_NEAR(i * 0.01f, 3.0f, 0.011f);
            EXPECT_TRUE(f.Blow());
        }
        maxSputter = std::fmax(maxSputter, std::fabs(s));
        EXPECT_LE(std::fabs(s), 0.5f);
    }
    EXPECT_EQ(blows, 1);
    EXPECT_GT(maxSputter, 0.45f);
    EXPECT_TRUE(f.IsBlown());
    EXPECT_FALSE(f.IsFailing());
    EXPECT_FALSE(f.Blow()); // a second blow does nothing
    f.Start(1.0f, 200.0f); // a blown engine does not fail again
    EXPECT_FALSE(f.IsFailing());
    f.Repair();
    EXPECT_FALSE(f.IsBlown());
    f.Start(1e-7f, 200.0f);
    EXPECT_FALSE(f.IsFailing());
}

TEST(ForcedInduction, SpoolingUnitSpoolsThenSlowsAndBlowsOff)
{
    InductionRecord r;
    r.type = 1;
    r.boost = 10.0f;
    r.spoolTime = 2.0f;
    r.throttleMin = 0.2f;
    r.blowOff = true;
    ForcedInduction unit(r);
    const float dt = 0.01f;
    int ticks = 0;
    while (!unit.IsSpooled() && ticks < 1000)
        unit.Update(7000.0f, 1000.0f, 6000.0f, 1.0f, dt, 0.2f, 0.4f), ++ticks;
    // Spooled is seen on the tick after the spool passed 0.91 (1.82 s at 0.5 per second).
    EXPECT_NEAR((ticks - 1) * dt, 1.82f, 0.011f);
    float before = unit.GetSpool();
    unit.Update(7000.0f, 1000.0f, 6000.0f, 1.0f, dt, 0.2f, 0.4f);
    EXPECT_NEAR(unit.GetSpool() - before, 0.15f / 2.0f * dt, 1e-5f);
    EXPECT_GT(unit.GetTorqueGain(), 0.0f);
    EXPECT_GT(unit.GetPressure(), 0.0f);
    // Lifting to 0.3: blow-off, no target pressure or gain at once, the pressure falls at 30/s.
    const float pressure = unit.GetPressure();
    before = unit.GetSpool();
    unit.Update(7000.0f, 1000.0f, 6000.0f, 0.3f, dt, 0.2f, 0.4f);
    EXPECT_TRUE(unit.IsBlowingOff());
    EXPECT_EQ(unit.GetTorqueGain(), 0.0f);
    EXPECT_NEAR(unit.GetPressure(), std::fmax(pressure - 0.3f, 0.0f), 1e-5f);
    // Below the throttle minimum the spool falls at 0.5 per second.
    before = unit.GetSpool();
    unit.Update(7000.0f, 1000.0f, 6000.0f, 0.1f, dt, 0.2f, 0.4f);
    EXPECT_NEAR(before - unit.GetSpool(), 0.5f * dt, 1e-5f);
}

TEST(ForcedInduction, ThrottleAndRpmDrivenUnits)
{
    InductionRecord r;
    r.type = 2;
    r.boost = 8.0f;
    r.throttleMin = 0.2f;
    r.throttleMax = 0.9f;
    r.spoolStart = 0.5f;
    ForcedInduction unit(r);
    // At the red line the fade leaves 0.75 of the pressure and the gain (high gain 0.4).
    for (int i = 0; i < 100; ++i)
        unit.Update(7000.0f, 1000.0f, 7000.0f, 1.0f, 0.01f, 0.2f, 0.4f);
    EXPECT_NEAR(unit.GetPressure(), 8.0f * 0.75f, 1e-4f);
    EXPECT_NEAR(unit.GetTorqueGain(), 0.4f * 0.75f, 1e-5f);
    // Type 4 does not fade; half throttle responds (0.5 - 0.2) / 0.8.
    r.type = 4;
    unit.SetRecord(r);
    unit.Update(7000.0f, 1000.0f, 7000.0f, 0.5f, 0.01f, 0.2f, 0.4f);
    EXPECT_NEAR(unit.GetResponse(), 0.375f, 1e-6f);
    EXPECT_NEAR(unit.GetTorqueGain(), 0.375f * 0.4f, 1e-6f);
    // Type 3 without throttle response: the response is always 1, the spool follows rpm from
    // (7000 - 1000) × 0.5 + 1000 = 4000 to the red line.
    r.type = 3;
    unit.SetRecord(r);
    unit.Update(7000.0f, 1000.0f, 5500.0f, 0.05f, 0.01f, 0.2f, 0.4f);
    EXPECT_EQ(unit.GetResponse(), 1.0f);
    EXPECT_NEAR(unit.GetSpool(), 0.5f, 1e-6f);
    // Below the spool start the low-rpm gain applies in full.
    unit.Update(7000.0f, 1000.0f, 3000.0f, 1.0f, 0.01f, 0.2f, 0.4f);
    EXPECT_EQ(unit.GetSpool(), 0.0f);
    // Type 0: nothing.
    r.type = 0;
    unit.SetRecord(r);
    unit.Update(7000.0f, 1000.0f, 7000.0f, 1.0f, 0.01f, 0.2f, 0.4f);
    EXPECT_EQ(unit.GetTorqueGain(), 0.0f);
    EXPECT_EQ(unit.GetSpool(), 0.0f);
}

TEST(ForcedInduction, DegenerateRecordsStayFinite)
{
    // A spooling unit without a spool time is spooled at once instead of dividing by zero; an
    // engine without a red line gets no fade and no blend.
    InductionRecord r;
    r.type = 1;
    r.boost = 10.0f;
    ForcedInduction unit(r);
    unit.Update(7000.0f, 1000.0f, 6000.0f, 1.0f, 0.01f, 0.2f, 0.4f);
    EXPECT_EQ(unit.GetSpool(), 1.0f);
    unit.Update(7000.0f, 1000.0f, 6000.0f, 0.0f, 0.01f, 0.2f, 0.4f);
    EXPECT_EQ(unit.GetSpool(), 0.0f);
    for (int type : {2, 3, 4}) {
        r.type = type;
        unit.SetRecord(r);
        unit.Update(0.0f, 0.0f, 0.0f, 1.0f, 0.01f, 0.2f, 0.4f);
        EXPECT_TRUE(std::isfinite(unit.GetTorqueGain())) << type;
        EXPECT_TRUE(std::isfinite(unit.GetPressure())) << type;
    }
}
