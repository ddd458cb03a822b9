#include "packages/ostrel/OstrelTimer.h"

#include "packages/ostrel/OstrelThread.h"
#include "packages/ostrel/TickTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <string>
#include <thread>
#include <vector>

using ostreltest::AdvanceTicks;
using ostreltest::ManualTickClock;
using ostreltest::WaitUntil;

namespace {

struct Calls {
    int count = 0;
    std::vector<int32_t> lateness;
    std::vector<void*> data;
};
Calls g_calls;

void Record(void* userData, int32_t late)
{
    ++g_calls.count;
    g_calls.lateness.push_back(late);
    g_calls.data.push_back(userData);
}

// Distinct callbacks to fill the table.
template <int N>
void Numbered(void*, int32_t) { ++g_calls.count; }

template <int... N>
std::vector<OstrelTimerCallback> MakeNumbered(std::integer_sequence<int, N...>)
{
    return {&Numbered<N>...};
}
const std::vector<OstrelTimerCallback> kOthers = MakeNumbered(std::make_integer_sequence<int, 17>{});

class TimerTable : public ManualTickClock {
protected:
    void SetUp() override
    {
        ManualTickClock::SetUp();
        g_calls = {};
    }
    void TearDown() override
    {
        ostrel_timer_remove(&Record);
        for (OstrelTimerCallback callback : kOthers)
            ostrel_timer_remove(callback);
        ManualTickClock::TearDown();
    }
    // 'S' services the timers, 'T' lets one tick pass.
    void Run(const std::string& script)
    {
        for (char step : script) {
            if (step == 'S')
                ostrel_timer_service();
            else
                AdvanceTicks(1);
        }
    }
};

TEST_F(ManualTickClock, RateHundredHasPeriodOfHundredThousandAndCountsHundredTicksPerSecond)
{
    EXPECT_EQ(ostrel_tick_rate(), 100);
    EXPECT_EQ(ostrel_timer_period(), 100000);
    ostrel_ticks_reset();
    AdvanceTicks(100); // one second of the manual clock
    EXPECT_EQ(ostrel_ticks(), 100);
    // Nothing more happens while the clock stands still.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ostrel_ticks(), 100);
    // Half a tick is not a tick; the rest of it is.
    host::AdvanceManualClock(ostreltest::kTickNs / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ostrel_ticks(), 100);
    host::AdvanceManualClock(ostreltest::kTickNs / 2);
    EXPECT_TRUE(WaitUntil([] { return ostrel_ticks() == 101; }));
}

TEST_F(ManualTickClock, TickCounterQueriesAlarmAndReset)
{
    ostrel_ticks_reset();
    EXPECT_EQ(ostrel_ticks_since_last(), 0);
    AdvanceTicks(3);
    EXPECT_EQ(ostrel_ticks_since_last(), 3);
    EXPECT_EQ(ostrel_ticks_since_last(), 0);
    ostrel_alarm_set(2);
    EXPECT_FALSE(ostrel_alarm_reached());
    AdvanceTicks(1);
    EXPECT_FALSE(ostrel_alarm_reached());
    AdvanceTicks(1);
    EXPECT_TRUE(ostrel_alarm_reached());
    const int32_t service = ostrel_service_ticks();
    ostrel_ticks_reset();
    EXPECT_EQ(ostrel_ticks(), 0);
    EXPECT_TRUE(ostrel_alarm_reached()); // the alarm was cleared with the counter
    EXPECT_EQ(ostrel_service_ticks(), service); // the service counter is never reset
}

TEST_F(ManualTickClock, StopEndsTheThreadAndRestartResetsOnlyTheTickCounter)
{
    AdvanceTicks(2);
    const int32_t service = ostrel_service_ticks();
    ostrel_timer_stop();
    EXPECT_EQ(ostrel_tick_rate(), 0);
    EXPECT_EQ(ostrel_timer_period(), 0);
    host::AdvanceManualClock(5 * ostreltest::kTickNs);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ostrel_service_ticks(), service);

    ASSERT_EQ(ostrel_timer_start(50), 50);
    EXPECT_EQ(ostrel_timer_period(), 200000);
    EXPECT_EQ(ostrel_ticks(), 0);
    host::AdvanceManualClock(2 * ostreltest::kTickNs); // one tick at 50 per second
    EXPECT_TRUE(WaitUntil([&] { return ostrel_service_ticks() == service + 1; }));
    EXPECT_EQ(ostrel_ticks(), 1);
}

TEST_F(ManualTickClock, StartWhileRunningReplacesTheClock)
{
    ASSERT_EQ(ostrel_timer_start(100), 100);
    ostrel_ticks_reset();
    AdvanceTicks(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ostrel_ticks(), 4); // one thread counts, not two
}

TEST(OstrelTimerStart, UnusableRatesStartNothing)
{
    for (int32_t rate : {0, -1, -100, 10000001, INT_MAX}) {
        EXPECT_EQ(ostrel_timer_start(rate), 0) << rate;
        EXPECT_EQ(ostrel_tick_rate(), 0) << rate;
    }
    EXPECT_EQ(ostrel_wait_ticks(5), 0); // no tick thread: nothing to wait for
}

struct TimerCase {
    const char* name;
    int32_t period;
    int32_t delay;
    const char* script;
    std::vector<int32_t> lateness; // of every call, in order
};

TEST_F(TimerTable, ScheduleFollowsPeriodAndDelay)
{
    const TimerCase cases[] = {
        {"every service", -1, 0, "SSS", {0, 0, 0}},
        {"every service across ticks", -1, 0, "STSTTS", {0, 1, 2}},
        {"every service after delay", -1, 2, "SSTSTSS", {0, 0}},
        {"every tick at most once", 0, 0, "SSS", {0}},
        {"every tick", 0, 0, "SSTSSTS", {0, 0, 0}},
        {"every tick, late", 0, 0, "TTTS", {3}},
        {"every third tick", 3, 0, "STTSTS", {0, 0}},
        {"every third tick, late", 3, 0, "STTTTTS", {0, 2}},
        {"delayed first call", 1, 2, "STSTSTS", {0, 0}},
        {"delay that wraps the counter is far away", 1, INT_MAX, "STTS", {}},
    };
    for (const TimerCase& c : cases) {
        g_calls = {};
        ASSERT_TRUE(ostrel_timer_add(&Record, c.period, c.delay, nullptr)) << c.name;
        Run(c.script);
        ostrel_timer_remove(&Record);
        EXPECT_EQ(g_calls.lateness, c.lateness) << c.name;
    }
}

TEST_F(TimerTable, AddingTheSameCallbackReplacesItsEntry)
{
    int first = 0, second = 0;
    ASSERT_TRUE(ostrel_timer_add(&Record, 50, 50, &first));
    ASSERT_TRUE(ostrel_timer_add(&Record, -1, 0, &second));
    Run("SS");
    EXPECT_EQ(g_calls.data, (std::vector<void*>{&second, &second}));
    // It took one entry: fifteen other callbacks still fit, the sixteenth does not.
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(ostrel_timer_add(kOthers[i], 1, 1000, nullptr)) << i;
    EXPECT_FALSE(ostrel_timer_add(kOthers[15], 1, 1000, nullptr));
}

TEST_F(TimerTable, FullTableRefusesAnotherCallbackAndKeepsItsEntries)
{
    for (int i = 0; i < kOstrelTimerCount; ++i)
        ASSERT_TRUE(ostrel_timer_add(kOthers[i], -1, 0, nullptr)) << i;
    EXPECT_FALSE(ostrel_timer_add(kOthers[16], -1, 0, nullptr));
    EXPECT_FALSE(ostrel_timer_add(&Record, -1, 0, nullptr));
    ostrel_timer_service();
    EXPECT_EQ(g_calls.count, kOstrelTimerCount);
    // A callback already present can still be updated.
    EXPECT_TRUE(ostrel_timer_add(kOthers[3], 1, 100, nullptr));
    g_calls = {};
    ostrel_timer_service();
    EXPECT_EQ(g_calls.count, kOstrelTimerCount - 1);
    // Removing one frees its entry for another.
    ostrel_timer_remove(kOthers[0]);
    EXPECT_TRUE(ostrel_timer_add(kOthers[16], -1, 0, nullptr));
}

TEST_F(TimerTable, ServiceOnAnotherThreadRunsNothing)
{
    ASSERT_TRUE(ostrel_timer_add(&Record, -1, 0, nullptr));
    std::thread other([] { ostrel_timer_service(); });
    other.join();
    EXPECT_EQ(g_calls.count, 0);
    ostrel_timer_service();
    EXPECT_EQ(g_calls.count, 1);
}

int g_nestedOuter = 0;
int g_nestedInner = 0;
void ServicesItself(void*, int32_t)
{
    ++g_nestedOuter;
    ostrel_timer_service(); // must not call this timer again, but runs the others
}
void Inner(void*, int32_t) { ++g_nestedInner; }

TEST_F(TimerTable, CallbackThatServicesTimersIsNotReentered)
{
    g_nestedOuter = g_nestedInner = 0;
    ASSERT_TRUE(ostrel_timer_add(&ServicesItself, -1, 0, nullptr));
    ASSERT_TRUE(ostrel_timer_add(&Inner, -1, 0, nullptr));
    ostrel_timer_service();
    EXPECT_EQ(g_nestedOuter, 1);
    EXPECT_EQ(g_nestedInner, 2); // once in the nested service, once after it
    ostrel_timer_remove(&ServicesItself);
    ostrel_timer_remove(&Inner);
}

int g_selfRemoved = 0;
void RemovesItself(void*, int32_t)
{
    ++g_selfRemoved;
    ostrel_timer_remove(&RemovesItself);
}

TEST_F(TimerTable, RemovedTimersDoNotRun)
{
    g_selfRemoved = 0;
    ASSERT_TRUE(ostrel_timer_add(&RemovesItself, -1, 0, nullptr));
    ASSERT_TRUE(ostrel_timer_add(&Record, -1, 0, nullptr));
    ostrel_timer_remove(&Record);
    Run("SSTS");
    EXPECT_EQ(g_selfRemoved, 1);
    EXPECT_EQ(g_calls.count, 0);
    // Both entries are free again.
    for (int i = 0; i < kOstrelTimerCount; ++i)
        EXPECT_TRUE(ostrel_timer_add(kOthers[i], 1, 1000, nullptr)) << i;
}

std::atomic<int> g_tickCalls{0};
std::atomic<bool> g_tickOnOtherThread{false};
std::thread::id g_testThread;
void OnTick()
{
    ++g_tickCalls;
    if (std::this_thread::get_id() != g_testThread)
        g_tickOnOtherThread = true;
}

TEST_F(ManualTickClock, TickCallbacksRunOnTheTickThreadEveryTick)
{
    g_testThread = std::this_thread::get_id();
    g_tickCalls = 0;
    EXPECT_FALSE(ostrel_tick_callback_set(kOstrelTickCallbackCount, &OnTick));
    EXPECT_FALSE(ostrel_tick_callback_set(-1, &OnTick));
    ASSERT_TRUE(ostrel_tick_callback_set(7, &OnTick));
    AdvanceTicks(3);
    // The callbacks run just after the counters move.
    EXPECT_TRUE(WaitUntil([] { return g_tickCalls.load() == 3; }));
    ASSERT_TRUE(ostrel_tick_callback_set(7, nullptr));
    AdvanceTicks(2);
    EXPECT_EQ(g_tickCalls.load(), 3);
    EXPECT_TRUE(g_tickOnOtherThread.load());
}

int g_servicedWhileWaiting = 0;
void CountService(void*, int32_t) { ++g_servicedWhileWaiting; }

TEST_F(ManualTickClock, WaitTicksServicesTimersUntilTheTicksPassed)
{
    g_servicedWhileWaiting = 0;
    ASSERT_TRUE(ostrel_timer_add(&CountService, -1, 0, nullptr));
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!done) {
            host::AdvanceManualClock(ostreltest::kTickNs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int32_t before = ostrel_ticks();
    const int32_t over = ostrel_wait_ticks(3);
    const int32_t after = ostrel_ticks();
    ostrel_alarm_set(2);
    const int32_t alarmOver = ostrel_wait_alarm();
    done = true;
    driver.join();
    ostrel_timer_remove(&CountService);
    EXPECT_GE(over, 0);
    EXPECT_GE(after - before, 3);
    EXPECT_GE(alarmOver, 0);
    EXPECT_TRUE(ostrel_alarm_reached());
    EXPECT_GT(g_servicedWhileWaiting, 0);
}

} // namespace
