/*
 * Exercises starting, polling, joining, naming and placing threads, then the per-thread handle
 * cache with its registry, and thread-local slots. Most tests start threads that block on an
 * event, look at them while they are certainly still running, then set the event and join. The set
 * must come before a join without a deadline, or the test hangs. Processor numbering, the record
 * pool and the handle registry are shared by the whole process, so tests that touch them reset
 * them first or measure against a count taken at the start.
 */
#include "host/Event.h"
#include "host/Thread.h"
#include "packages/zt/thread/Thread.h"
#include "packages/zt/thread/TlsSlot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zt::core::thread;

namespace {

int ReturnSeven(void*) { return 7; }
int Return259(void*) { return 259; }

int WaitThenReturn(void* p)
{
    static_cast<host::Event*>(p)->Wait(host::kInfinite);
    return 11;
}

// Stores the handle from one call and compares it with a second call, so exit code 1 means that
// the thread got the same handle twice.
int ReportOwnHandle(void* p)
{
    *static_cast<ThreadHandle*>(p) = GetCurrentThreadHandle();
    return GetCurrentThreadHandle() == *static_cast<ThreadHandle*>(p) ? 1 : 0;
}

struct Runner : IRunnable {
    int Run(void* argument) override { return *static_cast<int*>(argument) * 2; }
};

} // namespace

TEST(Thread, JoinReturnsTheExitCodeAndASecondJoinReturnsTwoAgain)
{
    Thread t;
    int code = 0;
    EXPECT_EQ(t.Join(kDeadlineForever, &code), 0); // nothing started
    EXPECT_EQ(t.Poll(&code), 0);
    ASSERT_NE(t.Begin(&ReturnSeven, nullptr), nullptr);
    EXPECT_EQ(t.Join(kDeadlineForever, &code), 2);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(t.GetHandle(), nullptr);
    // Clearing the code proves that the second Join writes 7 again. The handle is already gone by
    // then, so the answer has to come from the record, which outlives it.
    code = 0;
    EXPECT_EQ(t.Join(kDeadlineNow, &code), 2);
    EXPECT_EQ(code, 7);
    EXPECT_EQ(t.GetRecord()->state.load(), kThreadFinished);
}

TEST(Thread, PollAndJoinReportARunningThreadUntilItEnds)
{
    host::Event release(true, false);
    Thread t;
    ASSERT_NE(t.Begin(&WaitThenReturn, &release), nullptr);
    int code = -1;
    // The thread cannot have ended, because the event it waits for is set only further down. Poll
    // and Join answer 0 for nothing started, 1 for still running and 2 for ended.
    EXPECT_EQ(t.Poll(&code), 1);
    EXPECT_EQ(t.Join(kDeadlineNow, &code), 1);
    // The exit code is written only once the thread has ended, so the caller's value survives both
    // calls above.
    EXPECT_EQ(code, -1);
    release.Set();
    EXPECT_EQ(t.Join(kDeadlineForever, &code), 2);
    EXPECT_EQ(code, 11);
}

TEST(Thread, AThreadReturning259IsSeenAsEndedByPoll)
{
    Thread t;
    ThreadHandle h = t.Begin(&Return259, nullptr);
    ASSERT_NE(h, nullptr);
    // Waiting on the handle directly, not through Join, leaves Poll to be the first to find the
    // thread ended. Windows reports 259 as the exit code of a running thread, so the code alone
    // cannot tell the two states apart.
    ASSERT_EQ(host::WaitForThread(h, host::kInfinite), host::WaitResult::Signaled);
    int code = 0;
    EXPECT_EQ(t.Poll(&code), 2);
    EXPECT_EQ(code, 259);
}

TEST(Thread, ObjectThreadRunsItsRunOperation)
{
    Runner runner;
    int value = 21;
    Thread t;
    ASSERT_NE(t.BeginObject(&runner, &value), nullptr);
    int code = 0;
    EXPECT_EQ(t.Join(kDeadlineForever, &code), 2);
    EXPECT_EQ(code, 42);
}

TEST(Thread, NameIsCutTo63CharactersAndGivenToTheSystemThread)
{
    host::Event release(true, false);
    std::string longName(70, 'n');
    ThreadParameters p;
    p.name = longName.c_str();
    Thread t;
    ThreadHandle h = t.Begin(&WaitThenReturn, &release, &p);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::string(t.GetRecord()->name), std::string(63, 'n'));
    char seen[80];
    EXPECT_EQ(host::GetThreadName(h, seen, sizeof seen), 63u);
    t.SetName(nullptr); // no change
    EXPECT_EQ(std::string(t.GetRecord()->name).size(), 63u);
    // The thread is still blocked on the event here, so the new name has a live system thread to
    // reach.
    t.SetName("Worker");
    host::GetThreadName(h, seen, sizeof seen);
    EXPECT_STREQ(seen, "Worker");
    release.Set();
    EXPECT_EQ(t.Join(), 2);
}

TEST(Thread, AutomaticIdealProcessorsFollowTheCounterModuloTheProcessorCount)
{
    // A fixed count of 4 makes the expected numbers the same on every machine. The override is
    // process-wide, so the end of the test sets it back to 0.
    host::SetProcessorCountOverride(4);
    SetProcessorCounter(0);
    host::Event release(true, false);
    Thread threads[5];
    // The counter goes up before it is used and is folded only for the choice: 1, 2, 3, 4, 5
    // modulo 4 give 1, 2, 3, 0, 1.
    const int expected[5] = {1, 2, 3, 0, 1};
    for (int i = 0; i < 5; ++i) {
        ThreadHandle h = threads[i].Begin(&WaitThenReturn, &release);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(host::GetThreadIdealProcessor(h), expected[i]) << i;
    }
    // An explicit processor equal to the counter moves the counter past it.
    ThreadParameters p;
    // The five automatic starts left the counter at 5, so this request matches it.
    p.processor = 5;
    Thread t;
    ThreadHandle h = t.Begin(&WaitThenReturn, &release, &p);
    EXPECT_EQ(host::GetThreadIdealProcessor(h), 1); // 5 folded into 4 processors
    EXPECT_EQ(GetProcessorCounter(), 6);
    // 2 differs from the counter, now 6, so the counter stays where it is.
    p.processor = 2;
    Thread u;
    h = u.Begin(&WaitThenReturn, &release, &p);
    EXPECT_EQ(host::GetThreadIdealProcessor(h), 2);
    EXPECT_EQ(GetProcessorCounter(), 6);
    release.Set();
    for (auto& th : threads)
        EXPECT_EQ(th.Join(), 2);
    t.Join();
    u.Join();
    host::SetProcessorCountOverride(0);
}

struct PriorityCase {
    int asked;
    int applied;
};

TEST(Thread, RefusedPriorityLevelsAreRetriedTowardsAcceptedOnes)
{
    // Each row holds the level asked for and the level the system ends up with. Refused levels
    // above zero end at 15, whether they start below it (3) or above it (20). Refused levels below
    // zero settle at -2 from -5 or -14, and at -15 from -20.
    const PriorityCase cases[] = {{1, 1}, {-1, -1}, {3, 15}, {14, 15}, {-5, -2}, {-14, -2},
                                  {20, 15}, {-20, -15}, {15, 15}, {-15, -15}};
    host::Event release(true, false);
    Thread t;
    ThreadHandle h = t.Begin(&WaitThenReturn, &release);
    for (const PriorityCase& c : cases) {
        EXPECT_TRUE(t.SetPriority(c.asked)) << c.asked;
        EXPECT_EQ(host::GetThreadPriority(h), c.applied) << c.asked;
    }
    release.Set();
    t.Join();
    EXPECT_FALSE(t.SetPriority(0)); // no handle after Join
}

TEST(Thread, RecordsBeyondThePoolComeFromTheHeapAndAreDeleted)
{
    host::Event release(true, false);
    // Other live Thread objects may already hold pool records, so the test fills only what is
    // left.
    int free = Thread::kRecordPoolSize - PooledThreadRecordsInUse();
    int heapBefore = HeapThreadRecordsAlive();
    std::vector<std::unique_ptr<Thread>> threads;
    for (int i = 0; i < free; ++i) {
        threads.push_back(std::make_unique<Thread>());
        ASSERT_NE(threads.back()->Begin(&WaitThenReturn, &release), nullptr);
        EXPECT_TRUE(threads.back()->GetRecord()->pooled);
    }
    EXPECT_EQ(PooledThreadRecordsInUse(), Thread::kRecordPoolSize);
    Thread extra;
    ASSERT_NE(extra.Begin(&WaitThenReturn, &release), nullptr);
    EXPECT_FALSE(extra.GetRecord()->pooled);
    EXPECT_EQ(HeapThreadRecordsAlive(), heapBefore + 1);
    release.Set();
    int code = 0;
    EXPECT_EQ(extra.Join(kDeadlineForever, &code), 2);
    EXPECT_EQ(code, 11);
    for (auto& t : threads)
        t->Join();
    // Destroying these owners gives their records back to the pool. Without this the next Begin
    // would find the pool full and take another heap record.
    threads.clear();
    // The record is freed when both the owner and the thread have let go.
    extra.Begin(&ReturnSeven, nullptr); // drops the heap record; the new one is pooled
    EXPECT_TRUE(extra.GetRecord()->pooled);
    extra.Join();
    EXPECT_EQ(HeapThreadRecordsAlive(), heapBefore);
}

TEST(Thread, StartedThreadSeesItsOwnHandle)
{
    ThreadHandle seen = nullptr;
    Thread t;
    ThreadHandle h = t.Begin(&ReportOwnHandle, &seen);
    int code = 0;
    // The handle is compared before Join closes it.
    ASSERT_EQ(host::WaitForThread(h, host::kInfinite), host::WaitResult::Signaled);
    EXPECT_EQ(seen, h);
    t.Join(kDeadlineForever, &code);
    EXPECT_EQ(code, 1);
}

TEST(ThreadHandles, CurrentHandleIsRealCachedAndRegistered)
{
    ThreadHandle a = GetCurrentThreadHandle();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetCurrentThreadHandle(), a);
    EXPECT_EQ(host::GetThreadId(a), host::CurrentThreadId());
    ThreadHandle other = nullptr;
    std::thread t([&] { other = GetCurrentThreadHandle(); });
    t.join();
    // The registry still holds the ended thread's handle open, so its value cannot have been
    // reused for another one.
    EXPECT_NE(other, a);
    int before = RegisteredThreadHandleCount();
    PruneThreadHandles(false); // the ended thread's handle goes
    EXPECT_EQ(RegisteredThreadHandleCount(), before - 1);
}

TEST(ThreadHandles, AFullRegistryLeavesTheHandleCachedAndClosesItAtThreadEnd)
{
    PruneThreadHandles(false);
    int objectsBefore = host::LiveThreadObjectCount();
    std::vector<ThreadHandle> fillers;
    // Duplicates of the current thread's handle are distinct values for one live thread, so they
    // take up entries without starting threads. A refused handle still belongs to the caller, who
    // closes it.
    for (;;) {
        ThreadHandle h = host::DuplicateCurrentThreadHandle();
        if (!RegisterThreadHandle(h, true)) {
            host::CloseThreadHandle(h);
            break;
        }
        fillers.push_back(h);
    }
    ASSERT_EQ(RegisteredThreadHandleCount(), kThreadHandleRegistrySize);

    host::Event done(true, false);
    int threadObjectsWhileRunning = 0;
    std::thread t([&] {
        ThreadHandle mine = GetCurrentThreadHandle();
        ASSERT_NE(mine, nullptr);
        // Still open and still the cached value: usable by the thread.
        EXPECT_EQ(GetCurrentThreadHandle(), mine);
        uint32_t code = 0;
        EXPECT_TRUE(host::GetExitCodeThread(mine, &code));
        EXPECT_EQ(code, host::kStillActive);
        EXPECT_EQ(host::GetThreadId(mine), host::CurrentThreadId());
        threadObjectsWhileRunning = host::LiveThreadObjectCount();
    });
    t.join();
    // Only the new thread adds an object. The fillers all refer to the thread that made them, so
    // they do not change the count.
    EXPECT_EQ(threadObjectsWhileRunning, objectsBefore + 1);
    EXPECT_EQ(host::LiveThreadObjectCount(), objectsBefore); // closed at the thread's end

    // Taking the fillers out again leaves room in the registry for later tests in this process.
    for (ThreadHandle h : fillers)
        EXPECT_TRUE(RegisterThreadHandle(h, false));
    EXPECT_FALSE(RegisterThreadHandle(nullptr, true));
}

TEST(TlsSlot, HoldsOneValuePerThread)
{
    TlsSlot slot;
    ASSERT_NE(slot.GetIndex(), -1);
    int a = 0, b = 0;
    EXPECT_TRUE(slot.SetValue(&a));
    std::thread t([&] {
        // A new thread starts with null, although the main thread has already stored a value in
        // the same slot.
        EXPECT_EQ(slot.GetValue(), nullptr);
        slot.SetValue(&b);
        EXPECT_EQ(slot.GetValue(), &b);
    });
    t.join();
    EXPECT_EQ(slot.GetValue(), &a);
}
