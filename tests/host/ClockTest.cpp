#include "host/Clock.h"

#include <gtest/gtest.h>

TEST(Clock, ManualClockMovesOnlyWhenAdvanced)
{
    host::UseManualClock(1000);
    EXPECT_EQ(host::NowNanoseconds(), 1000u);
    host::AdvanceManualClock(500);
    EXPECT_EQ(host::NowNanoseconds(), 1500u);
    host::SetClockSource(nullptr);
    uint64_t a = host::NowNanoseconds();
    uint64_t b = host::NowNanoseconds();
    EXPECT_LE(a, b);
}
