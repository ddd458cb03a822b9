#include "packages/zt/util/Stopwatch.h"

#include "host/Clock.h"

#include <gtest/gtest.h>

namespace {

using namespace zt::core::timer;

// A time-stamp counter at 3 ticks per nanosecond of the manual clock, and a sleep that moves it.
uint64_t ThreeGhzStamp() { return host::NowNanoseconds() * 3 + 12345; }
uint64_t SameRateStamp() { return host::NowNanoseconds() + host::NowNanoseconds() / 200; }
void ManualSleep(uint32_t ms) { host::AdvanceManualClock(uint64_t(ms) * 1000000ull); }

class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::UseManualClock(5'000'000'000ull);
        SetTimeStampSource(&ThreeGhzStamp);
        SetCalibrationSleep(&ManualSleep);
        ResetCalibration();
        Calibrate();
    }
    void TearDown() override
    {
        SetTimeStampSource(nullptr);
        SetCalibrationSleep(nullptr);
        host::SetClockSource(nullptr);
        ResetCalibration(); // the next stopwatch calibrates against the real clocks
    }
};

TEST_F(StopwatchTest, CalibrationMeasuresTheTimeStampRate)
{
    const Calibration& c = GetCalibration();
    EXPECT_EQ(c.counterFrequency, 1'000'000'000ull);
    EXPECT_EQ(c.timeStampFrequency, 3'000'000'000ull);
    EXPECT_EQ(c.counterOverhead, 0u); // the manual clock does not move between reads
    EXPECT_FLOAT_EQ(c.counterScale[2], 1e-6f);
    EXPECT_DOUBLE_EQ(TicksPerUnit(kUnitNanoseconds), 3.0);
    EXPECT_DOUBLE_EQ(TicksPerUnit(kUnitMilliseconds), 3e6);
    EXPECT_DOUBLE_EQ(TicksPerUnit(kUnitMinutes), 180e9);
    EXPECT_DOUBLE_EQ(TicksPerUnit(kUnitTimeStamp), 1.0);
    EXPECT_DOUBLE_EQ(TicksPerUnit(7), 1.0);

    // Counters that agree within 2% are taken to run at one rate, without measuring.
    SetTimeStampSource(&SameRateStamp);
    const uint64_t before = host::NowNanoseconds();
    ResetCalibration();
    Calibrate();
    EXPECT_EQ(host::NowNanoseconds(), before);
    EXPECT_EQ(GetCalibration().timeStampFrequency, 1'000'000'000ull);
}

TEST_F(StopwatchTest, ReportsInTheChosenUnit)
{
    struct Case {
        int unit;
        uint64_t elapsedNs;
        uint64_t ticks;
    };
    const Case cases[] = {
        {kUnitMilliseconds, 250'000'000, 250},
        {kUnitMicroseconds, 1'500'000, 1500},
        {kUnitNanoseconds, 777, 777},
        {kUnitSeconds, 2'600'000'000, 3}, // rounded
        {kUnitMinutes, 100'000'000'000, 2},
        {kUnitMinutes, 90'000'000'000, 1}, // 1.5 rounds down: the rounding term is 0.49999
        {kUnitCounter, 1234, 1234},
        {kUnitCounterAlt, 1234, 1234},
        {kUnitTimeStamp, 1000, 3000},
    };
    for (const Case& c : cases) {
        Stopwatch watch(c.unit, true);
        host::AdvanceManualClock(c.elapsedNs);
        watch.Stop();
        EXPECT_EQ(watch.GetTicks(), c.ticks) << c.unit;
    }
    Stopwatch ms(kUnitMilliseconds, true);
    host::AdvanceManualClock(250'000'000);
    ms.Stop();
    EXPECT_FLOAT_EQ(ms.GetTime(), 250.0f);
}

TEST_F(StopwatchTest, StoppedAtOnceCountsOneTick)
{
    Stopwatch watch(kUnitCounter, true);
    watch.Stop();
    EXPECT_EQ(watch.GetAccumulatedTicks(), 1u);
    EXPECT_FALSE(watch.IsRunning());
}

TEST_F(StopwatchTest, RunningIntervalCountsWithoutStopping)
{
    Stopwatch watch(kUnitMicroseconds, true);
    host::AdvanceManualClock(10'000);
    EXPECT_EQ(watch.GetTicks(), 10u);
    EXPECT_TRUE(watch.IsRunning());
    host::AdvanceManualClock(5'000);
    watch.Stop();
    EXPECT_EQ(watch.GetTicks(), 15u);
    host::AdvanceManualClock(1'000'000);
    EXPECT_EQ(watch.GetTicks(), 15u); // stopped: time no longer counts
    watch.Start();
    host::AdvanceManualClock(5'000);
    EXPECT_EQ(watch.GetTicks(), 20u); // accumulates across runs
}

TEST(StopwatchCalibration, AStoppedClockFallsBackToTheCounterRate)
{
    host::UseManualClock(1);
    SetTimeStampSource(&ThreeGhzStamp);
    SetCalibrationSleep([](uint32_t) {}); // time never moves
    ResetCalibration();
    Calibrate();
    EXPECT_EQ(GetCalibration().timeStampFrequency, GetCalibration().counterFrequency);
    SetTimeStampSource(nullptr);
    SetCalibrationSleep(nullptr);
    host::SetClockSource(nullptr);
    ResetCalibration();
}

} // namespace
