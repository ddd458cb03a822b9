/*
 * Checks a time value held as 32-bit ticks, 4000 to the second, where both 0 and 0x7FFFFFFF mean
 * unset. Split breaks the raw value into parts, PrintToString sends the parts to a replaceable
 * formatter, and CountDown subtracts seconds and tells whether the time is still set.
 */
#include "game/core/util/Timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

struct Printed {
    int hours, minutes, seconds, hundredths, extra, flags;
};
Printed gLast;

// Keeps the arguments for the test and returns the text length, as the timer passes that result
// on.
int RecordingFormatter(char* buffer, int h, int m, int s, int hs, int extra, int flags)
{
    gLast = {h, m, s, hs, extra, flags};
    return std::snprintf(buffer, Timer::kTimeTextSize, "%d|%d|%d|%d|%d", h, m, s, hs, flags);
}

TEST(Timer, SplitsTicksIntoHoursMinutesSecondsAndMilliseconds)
{
    struct Case {
        int32_t ticks;
        int h, m, s, ms;
    };
    // 14938000 / 4000 is 3734.5 s, or 1 h 2 min 14.5 s. Fractions are cut, not rounded: 3999 ticks
    // are 999.75 ms and give 999. Split does not treat 0x7FFFFFFF as unset.
    const Case cases[] = {
        {14938000, 1, 2, 14, 500},
        {4000, 0, 0, 1, 0},
        {3999, 0, 0, 0, 999},
        {14400000, 1, 0, 0, 0},
        {-4000, 0, 0, -1, 0}, // the stored value as it is
        {0x7FFFFFFF, 149, 7, 50, 911},
    };
    for (const Case& c : cases) {
        int h, m, s, ms;
        Timer(c.ticks).Split(&h, &m, &s, &ms);
        EXPECT_EQ(h, c.h) << c.ticks;
        EXPECT_EQ(m, c.m) << c.ticks;
        EXPECT_EQ(s, c.s) << c.ticks;
        EXPECT_EQ(ms, c.ms) << c.ticks;
    }
}

TEST(Timer, PrintsThroughTheFormatter)
{
    SetTimeFormatter(&RecordingFormatter);
    struct Case {
        int32_t ticks;
        int flags;
        Printed expected;
    };
    // Negative times reach the formatter as a magnitude plus flag 1. The magnitude of 0x80000000
    // does not fit in an int32_t, so it can't be had by plain negation.
    const Case cases[] = {
        {14938000, 0, {1, 2, 14, 50, 0, 0}},
        {-4000, 0, {0, 0, 1, 0, 0, 1}},      // minus flag added
        {-4000, 2, {0, 0, 1, 0, 0, 2}},      // flags bit 1: no minus flag from the timer
        {0, 4, {0, 0, 0, 0, 0, 4}},          // unset prints zero with the caller's flags
        {0x7FFFFFFF, 0, {0, 0, 0, 0, 0, 0}}, // unset too
        {int32_t(0x80000000), 0, {149, 7, 50, 91, 0, 1}}, // the most negative value prints its magnitude
    };
    for (const Case& c : cases) {
        char text[Timer::kTimeTextSize];
        const int n = Timer(c.ticks).PrintToString(text, c.flags);
        EXPECT_EQ(n, int(std::string(text).size()));
        EXPECT_EQ(gLast.hours, c.expected.hours) << c.ticks;
        EXPECT_EQ(gLast.minutes, c.expected.minutes) << c.ticks;
        EXPECT_EQ(gLast.seconds, c.expected.seconds) << c.ticks;
        EXPECT_EQ(gLast.hundredths, c.expected.hundredths) << c.ticks;
        EXPECT_EQ(gLast.extra, 0);
        EXPECT_EQ(gLast.flags, c.expected.flags) << c.ticks;
    }
    // Null brings back the built-in format, which leaves out the hours when they are zero.
    SetTimeFormatter(nullptr);
    char text[Timer::kTimeTextSize];
    Timer(14938000).PrintToString(text, 0);
    EXPECT_STREQ(text, "1:02:14.50");
    Timer(-4000).PrintToString(text, 0);
    EXPECT_STREQ(text, "-0:01.00");
}

TEST(Timer, CountDown)
{
    struct Case {
        int32_t ticks;
        float seconds;
        int32_t after;
        bool stillSet;
    };
    // 6000 ticks less 2 s (8000 ticks) would be -2000 and stops at 0. A negative step adds time:
    // 0.004 s is 16 ticks, which takes 0x7FFFFFF0 past the int32_t range, and the result is held
    // at 0x7FFFFFFF. 1e30 s is far outside that range as well and must still end at 0.
    const Case cases[] = {
        {6000, 2.0f, 0, false},
        {0x7FFFFFFF, 1.0f, 0x7FFFFFFF, false}, // unset stays unset
        {0, 1.0f, 0, false},
        {10000, 1.0f, 6000, true},
        {10000, 0.00024f, 10000, true}, // less than a tick truncates to nothing
        {-4000, 1.0f, 0, false},        // a negative time below 0 becomes unset
        {0x7FFFFFF0, -0.004f, 0x7FFFFFFF, false}, // landing on the unset value
        {100, 1e30f, 0, false},
    };
    for (const Case& c : cases) {
        Timer t(c.ticks);
        EXPECT_EQ(t.CountDown(c.seconds), c.stillSet) << c.ticks;
        EXPECT_EQ(t.Ticks(), c.after) << c.ticks;
    }
    // The neighbours of zero count as set, negative ones too.
    EXPECT_TRUE(Timer(1).IsSet());
    EXPECT_TRUE(Timer(-1).IsSet());
}

} // namespace
