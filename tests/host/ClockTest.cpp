#include "host/Clock.h"

#include <gtest/gtest.h>

#include <time.h>

#include <vector>

namespace {

std::vector<uint64_t>& RecordedWaits()
{
    static std::vector<uint64_t> waits;
    return waits;
}

void RecordWait(uint64_t deadline) { RecordedWaits().push_back(deadline); }

uint64_t FixedClock() { return 7000; }

uint64_t ThreadCpuNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

class ClockWaitTest : public ::testing::Test {
protected:
    void SetUp() override { RecordedWaits().clear(); }
    void TearDown() override { host::SetClockSource(nullptr); }
};

} // namespace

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

TEST_F(ClockWaitTest, AWaitOnTheManualClockMovesItToTheDeadlineAndNeverBack)
{
    struct Case {
        uint64_t deadline;
        uint64_t after;
    } cases[] = {
        {1'250'000, 1'250'000}, // ahead: the clock jumps there
        {1'250'001, 1'250'001}, // one nanosecond ahead still moves it
        {1'000'000, 1'250'001}, // passed: nothing changes
        {1'250'001, 1'250'001}, // now: nothing changes
    };
    host::UseManualClock(1'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline);
        host::WaitUntilNanoseconds(c.deadline);
        EXPECT_EQ(host::NowNanoseconds(), c.after);
    }
}

TEST_F(ClockWaitTest, TheMonotonicClockSleepsUntilTheDeadlineWithoutSpinning)
{
    host::SetClockSource(nullptr);
    const uint64_t cpuBefore = ThreadCpuNanoseconds();
    const uint64_t deadline = host::NowNanoseconds() + 120'000'000;
    host::WaitUntilNanoseconds(deadline);
    EXPECT_GE(host::NowNanoseconds(), deadline);
    // A thread that polled the clock would have used about the whole 120 ms; a sleeping one uses
    // next to nothing, though an instrumented build on a loaded machine can still charge it a few
    // milliseconds of set-up and wake-up.
    EXPECT_LT(ThreadCpuNanoseconds() - cpuBefore, 60'000'000u);
}

TEST_F(ClockWaitTest, AnInstalledWaitIsAskedOnlyForDeadlinesStillAheadAndAClockChangePutsTheDefaultBack)
{
    host::UseManualClock(5000);
    host::SetClockWait(&RecordWait);
    host::WaitUntilNanoseconds(4000); // passed: no wait
    host::WaitUntilNanoseconds(5000); // now: no wait
    host::WaitUntilNanoseconds(6000);
    EXPECT_EQ(RecordedWaits(), std::vector<uint64_t>{6000});
    EXPECT_EQ(host::NowNanoseconds(), 5000u); // the recorder does not move the clock

    host::SetClockWait(nullptr); // the manual clock's own wait again
    host::WaitUntilNanoseconds(6000);
    EXPECT_EQ(host::NowNanoseconds(), 6000u);

    host::SetClockWait(&RecordWait);
    host::UseManualClock(0); // a new clock brings its own wait
    host::WaitUntilNanoseconds(100);
    EXPECT_EQ(RecordedWaits().size(), 1u);
    EXPECT_EQ(host::NowNanoseconds(), 100u);
}

TEST_F(ClockWaitTest, ASourceTheHostCannotMoveReturnsAtOnce)
{
    host::SetClockSource(&FixedClock);
    host::WaitUntilNanoseconds(1'000'000'000'000ull); // would never come: must not block
    EXPECT_EQ(host::NowNanoseconds(), 7000u);
}
