/*
 * Tests the 32-bit ticker, which is a 64-bit counter shifted right far enough for a requested
 * number of milliseconds to fit a 32-bit difference. The tests run on a manual host clock, so
 * elapsed times are exact apart from rounding. The counter, its frequency, the shift and the scale
 * are global state, and the fixture resets them around each test. A counter is installed before
 * bInitTicker, which derives the shift and scale from its frequency.
 */
#include "game/core/debug/bTicker.h"

#include "host/Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A 3 GHz counter on the manual host clock.
uint64_t ThreeGigahertz() { return host::NowNanoseconds() * 3; }

class Ticker : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::UseManualClock(1'000'000'000ull);
        bResetTicker();
    }
    void TearDown() override
    {
        bSetTickerCounter(nullptr, 0);
        bResetTicker();
        host::SetClockSource(nullptr);
    }
};

TEST_F(Ticker, ShiftCoversTheRequestedSpan)
{
    struct Case {
        uint64_t frequency;
        float span;
        int shift;
    };
    const Case cases[] = {
        {3'000'000'000ull, 60000.0f, 7}, // 2^38 ticks cover about 91,600 ms
        {3'000'000'000ull, 715.0f, 0},   // 2^31 ticks cover about 716 ms
        {3'000'000'000ull, 716.0f, 1},
        {1'000'000'000ull, 60000.0f, 5},
        {10'000'000ull, 60000.0f, 0},
        {1'000'000'000ull, 0.0f, 0},
        {1ull, std::numeric_limits<float>::infinity(), 63}, // the shift stays inside the 64-bit counter
    };
    for (const Case& c : cases) {
        // Without the reset, a row with a smaller span than the one before it would leave the
        // earlier shift in place.
        bResetTicker();
        bSetTickerCounter(&ThreeGigahertz, c.frequency);
        EXPECT_EQ(bInitTicker(c.span), c.shift) << c.frequency << " Hz, " << c.span << " ms";
        EXPECT_EQ(bGetTickerShift(), c.shift);
        // Each shift step doubles the length of a tick. At 3 GHz and shift 7 a tick lasts 128 /
        // 3,000,000 ms, about 0.0000427 ms.
        const float expected = 1000.0f / float(c.frequency) * std::ldexp(1.0f, c.shift);
        EXPECT_FLOAT_EQ(bGetTickerMillisecondsPerTick(), expected);
        const float covered = bGetTickerMillisecondsPerTick() * 2147483648.0f;
        // The row with shift 63 asks for an infinite span, which no finite range can cover.
        if (c.shift < 63) {
            EXPECT_GE(covered, c.span); // a 32-bit difference spans what was asked
        }
        if (c.shift > 0 && c.shift < 63) {
            EXPECT_LT(covered / 2.0f, c.span); // and no shift more than needed
        }
    }
}

TEST_F(Ticker, SmallerSpanChangesNothingEqualOrLargerSetsUpAgain)
{
    bSetTickerCounter(&ThreeGigahertz, 3'000'000'000ull);
    EXPECT_EQ(bInitTicker(60000.0f), 7);
    // The 0 returned here means nothing was changed, not that the shift is 0; the next line still
    // reads 7.
    EXPECT_EQ(bInitTicker(1000.0f), 0);
    EXPECT_EQ(bGetTickerShift(), 7);
    EXPECT_EQ(bInitTicker(60000.0f), 7);
    // 200,000 ms at 3 GHz are 6 * 10^11 ticks. Shift 8 covers 2^39, about 5.5 * 10^11, which is
    // too few, so 9 is needed.
    EXPECT_EQ(bInitTicker(200000.0f), 9);
    EXPECT_EQ(bGetTickerShift(), 9);
}

TEST_F(Ticker, DifferenceBeforeSetUpIsZeroAndSetsUp)
{
    bSetTickerCounter(&ThreeGigahertz, 3'000'000'000ull);
    EXPECT_EQ(bGetTickerMillisecondsPerTick(), 0.0f);
    // The first call finds no scale and returns 0, but it sets the ticker up on the way, so the
    // same call three lines down gives a real time.
    EXPECT_EQ(bGetTickerDifference(0, 1000000), 0.0f);
    EXPECT_EQ(bGetTickerShift(), 7);
    EXPECT_GT(bGetTickerMillisecondsPerTick(), 0.0f);
    EXPECT_GT(bGetTickerDifference(0, 1000000), 0.0f);
}

TEST_F(Ticker, MeasuresTheInjectableClock)
{
    bSetTickerCounter(&ThreeGigahertz, 3'000'000'000ull);
    bInitTicker(60000.0f);
    // 3,000,000,000 >> 7 is 23,437,500.
    EXPECT_EQ(bGetTicker(), uint32_t((1'000'000'000ull * 3) >> 7));
    const uint32_t start = bGetTicker();
    host::AdvanceManualClock(250'000'000ull);
    EXPECT_NEAR(bGetTickerElapsed(start), 250.0f, 0.01f);
    // Brings the total since start to 60 seconds, the full span that was asked for.
    host::AdvanceManualClock(59'750'000'000ull);
    EXPECT_NEAR(bGetTickerElapsed(start), 60000.0f, 1.0f);

    // The host's own counter (nanoseconds) on the same clock.
    bSetTickerCounter(nullptr, 0);
    bResetTicker();
    EXPECT_EQ(bInitTicker(60000.0f), 5);
    const uint32_t hostStart = bGetTicker();
    host::AdvanceManualClock(1'234'000'000ull);
    EXPECT_NEAR(bGetTickerElapsed(hostStart), 1234.0f, 0.01f);
}

TEST_F(Ticker, DifferenceIsRightAcrossTheWrap)
{
    bSetTickerCounter(&ThreeGigahertz, 3'000'000'000ull);
    bInitTicker(60000.0f);
    const float msPerTick = bGetTickerMillisecondsPerTick();
    // Unsigned subtraction wraps: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ticks.
    EXPECT_FLOAT_EQ(bGetTickerDifference(0xFFFFFFF0u, 0x10u), msPerTick * 32.0f);

    // A ticker value that wraps while the clock runs.
    bSetTickerCounter(nullptr, 0);
    bResetTicker();
    bInitTicker(60000.0f); // shift 5 on a nanosecond counter: wraps every 2^37 ns
    // Puts the clock one second before the wrap; the two-second advance below then crosses it,
    // leaving the later reading smaller than the first.
    host::UseManualClock((1ull << 37) - 1'000'000'000ull);
    const uint32_t start = bGetTicker();
    host::AdvanceManualClock(2'000'000'000ull);
    EXPECT_LT(bGetTicker(), start);
    EXPECT_NEAR(bGetTickerElapsed(start), 2000.0f, 0.01f);
}

TEST_F(Ticker, NoCounterFrequencyLeavesItNotSetUp)
{
    // A frequency of 0 allows no scale, so set-up gives up and differences stay 0 instead of
    // dividing by zero.
    bSetTickerCounter(&ThreeGigahertz, 0);
    EXPECT_EQ(bInitTicker(60000.0f), 0);
    EXPECT_EQ(bGetTickerMillisecondsPerTick(), 0.0f);
    EXPECT_EQ(bGetTickerDifference(0, 100), 0.0f);
}

} // namespace
