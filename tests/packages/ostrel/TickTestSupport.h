#pragma once
// Drives the platform core's tick clock from a manual host clock: time moves only when a test
// advances it, and the tick thread counts exactly the ticks that became due.
#include "host/Clock.h"
#include "packages/ostrel/OstrelThread.h"
#include "packages/ostrel/OstrelTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace ostreltest {

constexpr uint64_t kTickNs = 10'000'000; // one tick at 100 per second

// Waits in real time (bounded) until the condition holds.
template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(2000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Advances the manual clock by n ticks and waits until the tick thread has counted them.
inline void AdvanceTicks(int n)
{
    const int32_t goal = ostrel_service_ticks() + n;
    host::AdvanceManualClock(uint64_t(n) * kTickNs);
    ASSERT_TRUE(WaitUntil([&] { return ostrel_service_ticks() - goal >= 0; }))
        << "tick thread did not reach " << goal << ", at " << ostrel_service_ticks();
}

// A running tick clock at 100 per second over a manual host clock; the test thread is the main thread.
class ManualTickClock : public ::testing::Test {
protected:
    void SetUp() override
    {
        host::UseManualClock(5'000'000'000ull);
        ostrel_thread_register_main();
        ASSERT_EQ(ostrel_timer_start(100), 100);
    }
    void TearDown() override
    {
        ostrel_timer_stop();
        host::SetClockSource(nullptr);
    }
};

} // namespace ostreltest
