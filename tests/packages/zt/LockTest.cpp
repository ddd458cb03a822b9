#include "host/Clock.h"
#include "host/Event.h"
#include "packages/zt/thread/Condition.h"
#include "packages/zt/thread/Mutex.h"
#include "packages/zt/thread/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zt::core::thread;

namespace {

// Runs `hold` on another thread that keeps `m` locked until the test ends the scope.
class HeldElsewhere {
public:
    explicit HeldElsewhere(Mutex& m)
        : m_thread([&] {
              m.Lock(kDeadlineForever);
              m_locked.Set();
              m_release.Wait(host::kInfinite);
              m.Unlock();
          })
    {
        m_locked.Wait(host::kInfinite);
    }
    ~HeldElsewhere()
    {
        m_release.Set();
        m_thread.join();
    }

private:
    host::Event m_locked{true, false};
    host::Event m_release{true, false};
    std::thread m_thread;
};

struct DeadlineCase {
    const char* name;
    bool intraProcess;
    int deadlineKind; // 0: kDeadlineNow, 1: a deadline already passed
};

} // namespace

class MutexDeadline : public ::testing::TestWithParam<DeadlineCase> {};

TEST_P(MutexDeadline, TakenMutexTimesOutWithMinusTwo)
{
    const DeadlineCase& c = GetParam();
    host::UseManualClock(1000ull * 1000000); // tick 1000
    MutexParameters p(c.intraProcess, nullptr);
    Mutex m(p);
    {
        HeldElsewhere held(m);
        uint32_t deadline = c.deadlineKind == 0 ? kDeadlineNow : 400;
        EXPECT_EQ(m.Lock(deadline), kWaitTimeout);
        EXPECT_EQ(m.GetLockCount(), 1); // still the holder's
    }
    EXPECT_EQ(m.Lock(kDeadlineNow), 1);
    EXPECT_EQ(m.Unlock(), 0);
    host::SetClockSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, MutexDeadline,
                         ::testing::Values(DeadlineCase{"SectionNow", true, 0}, DeadlineCase{"SectionPast", true, 1},
                                           DeadlineCase{"KernelNow", false, 0}, DeadlineCase{"KernelPast", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mutex, LockCountsAreRecursiveForBothKinds)
{
    for (bool intra : {true, false}) {
        MutexParameters p(intra, intra ? nullptr : "ztRecursive");
        Mutex m(p);
        EXPECT_EQ(m.IsIntraProcess(), intra);
        EXPECT_EQ(m.Lock(kDeadlineForever), 1);
        EXPECT_EQ(m.Lock(kDeadlineNow), 2);
        EXPECT_EQ(m.Unlock(), 1);
        EXPECT_EQ(m.Unlock(), 0);
        EXPECT_EQ(m.Unlock(), -1); // not held: nothing released
    }
}

TEST(Mutex, InitRefusesNullParametersAndAFutureDeadlineWaitsForTheHolder)
{
    Mutex m;
    EXPECT_FALSE(m.Init(nullptr));
    host::Event locked(true, false), release(true, false);
    std::thread holder([&] {
        m.Lock(kDeadlineForever);
        locked.Set();
        release.Wait(host::kInfinite);
        m.Unlock();
    });
    locked.Wait(host::kInfinite);
    release.Set();
    // Far enough away that the holder lets go first.
    EXPECT_EQ(m.Lock(DeadlineIn(60000)), 1);
    m.Unlock();
    holder.join();
}

TEST(Semaphore, IntraProcessCountsWithoutTheKernelAndTimesOut)
{
    host::UseManualClock(50ull * 1000000);
    SemaphoreParameters p(2);
    Semaphore s(p);
    EXPECT_EQ(s.Wait(kDeadlineNow), 1);
    EXPECT_EQ(s.Wait(kDeadlineForever), 0);
    EXPECT_EQ(s.Wait(10), kWaitTimeout); // deadline 10 already passed at tick 50
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.Release(0), 0);
    EXPECT_EQ(s.Release(-3), 0);
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_EQ(s.Release(2), 2);
    EXPECT_EQ(s.Wait(kDeadlineNow), 1);
    host::SetClockSource(nullptr);
}

TEST(Semaphore, InitRulesAndNegativeInitialCount)
{
    Semaphore s;
    EXPECT_FALSE(s.Init(nullptr));
    SemaphoreParameters p(-4);
    EXPECT_TRUE(s.Init(&p));
    EXPECT_EQ(s.GetCount(), 0);
    EXPECT_FALSE(s.Init(&p)); // already made
}

TEST(Semaphore, ReleaseWakesABlockedWaiter)
{
    SemaphoreParameters p(0);
    Semaphore s(p);
    std::atomic<int> result{99};
    std::thread waiter([&] { result = s.Wait(kDeadlineForever); });
    // The waiter may or may not have blocked yet; either way the unit reaches it.
    EXPECT_GE(s.Release(1), 0);
    waiter.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(s.GetCount(), 0);
}

TEST(Semaphore, AWaiterThatTimesOutGivesItsUnitBack)
{
    SemaphoreParameters p(0);
    Semaphore s(p);
    EXPECT_EQ(s.Wait(kDeadlineNow), kWaitTimeout);
    EXPECT_EQ(s.GetCount(), 0); // not left at -1
    EXPECT_EQ(s.Release(1), 1);  // no waiter to hand the unit to: it stays counted
    EXPECT_EQ(s.Wait(kDeadlineNow), 0);
}

TEST(Semaphore, KernelFormCountsAndTimesOut)
{
    SemaphoreParameters p(1, false, "ztKernelSem");
    Semaphore s(p);
    EXPECT_EQ(s.Wait(kDeadlineNow), 0);
    EXPECT_EQ(s.Wait(kDeadlineNow), kWaitTimeout);
    EXPECT_EQ(s.Release(3), 3);
    EXPECT_EQ(s.Wait(kDeadlineForever), 2);
    EXPECT_EQ(s.Release(Semaphore::kMaximumCount), -1); // past the maximum: refused
    EXPECT_EQ(s.GetCount(), 2);
}

TEST(Condition, SignalWakesTheWaiterThatHeldTheMutex)
{
    Mutex m;
    Condition c;
    host::Event waiting(true, false);
    bool flag = false;
    int32_t result = 99;
    std::thread waiter([&] {
        m.Lock(kDeadlineForever);
        waiting.Set();
        while (!flag)
            result = c.Wait(m, kDeadlineForever);
        EXPECT_EQ(m.GetLockCount(), 1);
        m.Unlock();
    });
    waiting.Wait(host::kInfinite);
    m.Lock(kDeadlineForever); // only possible once the waiter is inside Wait
    flag = true;
    EXPECT_TRUE(c.Signal(false));
    m.Unlock();
    waiter.join();
    EXPECT_GE(result, 0);
}

TEST(Condition, BroadcastWakesEveryWaiter)
{
    Mutex m;
    Condition c;
    SemaphoreParameters p(0);
    Semaphore ready(p);
    bool flag = false;
    int woken = 0;
    std::thread waiters[3];
    for (auto& t : waiters) {
        t = std::thread([&] {
            m.Lock(kDeadlineForever);
            ready.Release(1);
            while (!flag)
                c.Wait(m, kDeadlineForever);
            ++woken;
            m.Unlock();
        });
    }
    for (int i = 0; i < 3; ++i)
        ready.Wait(kDeadlineForever);
    m.Lock(kDeadlineForever);
    flag = true;
    EXPECT_TRUE(c.Signal(true));
    m.Unlock();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken, 3);
}

TEST(Condition, TimeOutRelocksAndWaitWithoutTheMutexDoesNotWait)
{
    Mutex m;
    Condition c;
    EXPECT_LT(c.Wait(m, kDeadlineForever), 0); // not held: returns at once
    m.Lock(kDeadlineForever);
    EXPECT_EQ(c.Wait(m, kDeadlineNow), kWaitTimeout);
    EXPECT_EQ(m.GetLockCount(), 1);
    m.Unlock();
    EXPECT_TRUE(c.Signal(false)); // nobody waiting (the one that gave up is not woken)
    EXPECT_TRUE(c.Signal(true));
    m.Lock(kDeadlineForever);
    EXPECT_EQ(c.Wait(m, kDeadlineNow), kWaitTimeout); // no signal was stored
    m.Unlock();
}

TEST(Mutex, AFutureDeadlineExpiresWhenTheTickCounterReachesIt)
{
    host::UseManualClock(1000ull * 1000000); // tick 1000
    Mutex m;
    {
        HeldElsewhere held(m);
        std::atomic<int32_t> result{0};
        std::thread waiter([&] { result = m.Lock(1005); });
        // Real time does not end the wait: only the tick counter passing the deadline does.
        EXPECT_EQ(result.load(), 0);
        host::AdvanceManualClock(5ull * 1000000);
        waiter.join();
        EXPECT_EQ(result.load(), kWaitTimeout);
    }
    host::SetClockSource(nullptr);
}
