// The online clock: session milliseconds over the 32-bit wrap, the sample table, the correction,
// the statistics update, the race flags going down and the latency tiers.
#include "game/engine/services/OnlineClock.h"
#include "game/engine/sim/SimSystem.h"
#include "game/online/OnlineClockSync.h"

#include <gtest/gtest.h>

namespace {

uint32_t gOcTicks = 0;
uint32_t OcTicks() { return gOcTicks; }

class OnlineClockFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetOnlineTickSource(&OcTicks);
        gOcTicks = 5000;
        StartOnlineSession();
        GetOnlineActiveGameState() = OnlineActiveGameState();
        GetOnlineActiveGameState().exists = true;
        GetOnlineActiveGameState().raceState = 1;
    }
    void TearDown() override
    {
        SetOnlineTickSource(nullptr);
        GetOnlineActiveGameState() = OnlineActiveGameState();
    }
    OnlineClockSync clock;
};

TEST_F(OnlineClockFixture, SessionMillisecondsSurviveTheWrap)
{
    gOcTicks = 0xFFFFFF00u;
    StartOnlineSession();
    gOcTicks += 0x200; // wrapped past zero
    EXPECT_EQ(OnlineSessionMilliseconds(), 0x200u);
    EXPECT_FLOAT_EQ(OnlineSessionSeconds(), 0.512f);
}

TEST_F(OnlineClockFixture, LatencyTiers)
{
    const struct {
        float ms;
        int32_t tier;
    } cases[] = {{0, 0}, {150, 0}, {151, 1}, {250, 1}, {251, 2}, {350, 2}, {351, 3}, {500, 3}, {501, 4}, {5000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(OnlineLatencyTier(c.ms), c.tier) << c.ms;
}

TEST_F(OnlineClockFixture, SampleTableKeepsTheFourSmallestKeys)
{
    clock.ApplySync(1.0f);
    clock.AddSample(5000, 1000, 40.0f);
    EXPECT_EQ(clock.OffsetAverage(), 4000);
    for (float key : {50.0f, 60.0f, 70.0f})
        clock.AddSample(9000, 1000, key);
    EXPECT_EQ(clock.OffsetAverage(), (4000 + 8000 * 3) / 4);
    // A larger key than all four: only the count grows.
    clock.AddSample(100000, 0, 80.0f);
    EXPECT_EQ(clock.SampleCount(), 5u);
    EXPECT_EQ(clock.OffsetAverage(), (4000 + 8000 * 3) / 4);
    // The smallest so far becomes the first; the former fourth drops out.
    clock.AddSample(2000, 1000, 10.0f);
    EXPECT_FLOAT_EQ(clock.SampleAt(0).key, 10.0f);
    EXPECT_FLOAT_EQ(clock.SampleAt(3).key, 60.0f);
    EXPECT_EQ(clock.OffsetAverage(), (1000 + 4000 + 8000 * 2) / 4);
}

TEST_F(OnlineClockFixture, SamplesAreIgnoredOutsideRaceStatesOneToSeven)
{
    GetOnlineActiveGameState().raceState = 8;
    clock.AddSample(5000, 1000, 40.0f);
    EXPECT_EQ(clock.SampleCount(), 0u);
    EXPECT_EQ(clock.OffsetAverage(), 0);
}

TEST_F(OnlineClockFixture, SyncRestartsTheLoopsCarriedAndPendingTime)
{
    GetOnlineClock().carry = 0.3f;
    GetOnlineClock().lag = 0.2f;
    clock.ApplySync(4.0f);
    EXPECT_EQ(GetOnlineClock().carry, 0.0f);
    EXPECT_EQ(GetOnlineClock().lag, 0.0f);
    EXPECT_TRUE(clock.IsSynced());
    EXPECT_FLOAT_EQ(clock.SyncedSeconds(), 4.0f);
}

// The race flags go down (the next event prepares): a clock that was running keeps where it
// stood against the session, so the race start takes up the two seconds the session went on
// while the simulation stood; one that was not running keeps nothing.
TEST_F(OnlineClockFixture, StoppingTheRaceFlagsKeepsARunningClocksStandingForTheRestart)
{
    for (const bool running : {true, false}) {
        OnlineClockSync c;
        c.ApplySync(0.0f);
        GetOnlineActiveGameState().raceRunning = running;
        GetOnlineActiveGameState().remoteCarsReady = running;
        ASSERT_EQ(c.IsRunning(), running);
        c.StopRaceFlags();
        EXPECT_FALSE(GetOnlineActiveGameState().raceRunning);
        EXPECT_FALSE(GetOnlineActiveGameState().remoteCarsReady);
        EXPECT_FALSE(c.IsRunning());
        gOcTicks += 2000;
        EXPECT_EQ(c.ResumeAgainstSession(Sim::GetTimeMicroseconds()), running ? 2000000 : 0) << running;
    }
}

TEST_F(OnlineClockFixture, TenSamplesMoveRaceStateOneToTwoOnce)
{
    clock.ApplySync(0.0f);
    for (int i = 0; i < 10; ++i)
        clock.AddSample(0, 0, 100.0f + float(i));
    gOcTicks += 16;
    EXPECT_TRUE(clock.UpdateStats());
    EXPECT_FLOAT_EQ(clock.FrameSeconds(), 0.016f);
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 2);
    EXPECT_FALSE(clock.UpdateStats());
    EXPECT_EQ(GetOnlineActiveGameState().raceState, 2);
}

TEST_F(OnlineClockFixture, ClockSecondsAddOffsetCorrectionAndSimulationTime)
{
    clock.ApplySync(0.0f);
    clock.AddSample(3000000, 1000000, 5.0f); // offset 2 s
    clock.AddCorrection(500000); // a catch-up step of the simulation loop
    EXPECT_NEAR(clock.ClockSeconds(1500000), 2.0f + 0.5f + 1.5f, 1e-5f);
}

} // namespace
