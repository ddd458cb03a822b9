/*
 * Checks the threading and timing primitives: clock, events, semaphores, mutexes, critical
 * sections, timers, thread-local slots, interlocked operations, threads and debug output. A wait
 * with time 0 serves as a probe that reports the state without blocking, though it also consumes
 * an auto-reset signal or a semaphore count. Tests with several threads use a second event, an
 * atomic counter or a join to order their steps, and bound their polling so that a lost wake-up is
 * reported as a failure. Clock source, processor count and debug sink are shared by the process,
 * so tests that replace them restore them.
 */
#include "host/Clock.h"
#include "host/CriticalSection.h"
#include "host/DebugOutput.h"
#include "host/Event.h"
#include "host/Interlocked.h"
#include "host/Mutex.h"
#include "host/Semaphore.h"
#include "host/Thread.h"
#include "host/Tls.h"
#include "host/WaitableTimer.h"
#include "tests/support/WaitBound.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

TEST(Clock, TickCounterFollowsTheInjectedClockAndWraps)
{
    host::UseManualClock(5'000'000);
    EXPECT_EQ(host::TickCountMs(), 5u);
    // The clock now stands at 5999999 ns: milliseconds are rounded down, so the next nanosecond
    // makes it 6.
    host::AdvanceManualClock(999'999);
    EXPECT_EQ(host::TickCountMs(), 5u);
    host::AdvanceManualClock(1);
    EXPECT_EQ(host::TickCountMs(), 6u);
    // The time is 2^32 + 7 ms, and the 32-bit counter keeps only the 7.
    host::UseManualClock((uint64_t(1) << 32) * 1'000'000 + 7'000'000);
    EXPECT_EQ(host::TickCountMs(), 7u);
    EXPECT_EQ(host::PerformanceFrequency(), 1'000'000'000u);
    host::SetClockSource(nullptr);
}

TEST(Event, ManualStaysSignalledAutoReleasesOneWaiter)
{
    // The first argument selects manual reset, the second the initial state, so automatic starts
    // with one signal to take.
    host::Event manual(true, false), automatic(false, true);
    EXPECT_EQ(manual.Wait(0), host::WaitResult::Timeout);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), host::WaitResult::Signaled);
    EXPECT_EQ(manual.Wait(0), host::WaitResult::Signaled);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), host::WaitResult::Timeout);
    EXPECT_EQ(automatic.Wait(0), host::WaitResult::Signaled);
    EXPECT_EQ(automatic.Wait(0), host::WaitResult::Timeout);
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    host::Event go(false, false), done(false, false);
    std::thread t([&] {
        EXPECT_EQ(go.Wait(host::kInfinite), host::WaitResult::Signaled);
        done.Set();
    });
    // This may run before the thread reaches its wait; the signal stays up until it is taken, so
    // it is not lost.
    go.Set();
    EXPECT_EQ(done.Wait(host::kInfinite), host::WaitResult::Signaled);
    t.join();
}

TEST(Event, AnAutoResetEventReleasesOneWaiterPerSetAndAManualOneReleasesThemAll)
{
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "auto");
        host::Event event(manual, false);
        std::atomic<int> released{0};
        std::vector<std::thread> waiters;
        for (int i = 0; i < 3; ++i)
            waiters.emplace_back([&] {
                if (event.Wait(host::kInfinite) == host::WaitResult::Signaled)
                    ++released;
            });
        // Each Set waits until its release has shown (or, for an auto-reset event, until no
        // second waiter could have been released by it).
        auto settle = [&](int expected) {
            for (testsupport::WaitBound bound; bound.Open() && released.load() < expected;)
                host::SleepMs(1);
            // Extra time for a waiter released by mistake to show itself, which the count alone
            // would miss.
            host::SleepMs(20);
        };
        event.Set();
        settle(manual ? 3 : 1);
        EXPECT_EQ(released.load(), manual ? 3 : 1);
        EXPECT_EQ(event.IsSignaled(), manual); // the auto-reset event was taken
        event.Set();
        settle(manual ? 3 : 2);
        EXPECT_EQ(released.load(), manual ? 3 : 2);
        // For the auto-reset event this frees the last waiter; the manual one is still signalled
        // and has none left.
        event.Set();
        for (std::thread& t : waiters)
            t.join();
        EXPECT_EQ(released.load(), 3);
    }
}

TEST(Event, SettingASignalledEventLeavesNoWaiterAsleepOnTheSignal)
{
    // A Set that finds the event signalled asks the kernel for nothing: the Set that raised the
    // signal woke a sleeper already. Three waiters take an auto-reset event over and over while
    // it is set twice a round (the second Set mostly on a signalled event): every signal must be
    // taken, never left standing with all the waiters asleep.
    host::Event event(false, false);
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            // The stop flag is read after the wait, so the signals that end the waiters are not
            // counted as taken.
            while (event.Wait(host::kInfinite) == host::WaitResult::Signaled && !stop.load())
                ++taken;
        });
    // A failed round stops the rounds; the waiters are still released and joined before it is
    // reported, so a failure reads as one and does not end the test program.
    int standing = -1;
    for (int round = 0; round < 2000 && standing < 0; ++round) {
        event.Set();
        event.Set();
        testsupport::WaitBound bound;
        // Seeing the signal gone means that a waiter took it; the bound keeps a lost wake-up from
        // hanging the test.
        while (bound.Open() && event.IsSignaled())
            std::this_thread::yield();
        if (event.IsSignaled())
            standing = round;
    }
    EXPECT_EQ(standing, -1) << "a signal stood with every waiter asleep";
    if (standing < 0) {
        // The second Set may merge with a first one not yet taken, so a round brings one or two
        // takes and 2000 is only the lower limit.
        EXPECT_GE(taken.load(), 2000);
    }
    stop.store(true);
    for (int released = 0; released < 3; ++released) {
        testsupport::WaitBound bound;
        // Each waiter needs a signal of its own to end. Setting again before the last one was
        // taken would merge the two and leave a waiter asleep.
        while (bound.Open() && event.IsSignaled())
            std::this_thread::yield();
        event.Set();
    }
    for (std::thread& t : waiters)
        t.join();

    // A manual-reset event set twice releases every sleeper.
    for (int round = 0; round < 200; ++round) {
        host::Event manual(true, false);
        std::atomic<int> started{0}, released{0};
        std::vector<std::thread> sleepers;
        for (int i = 0; i < 3; ++i)
            sleepers.emplace_back([&] {
                ++started;
                if (manual.Wait(host::kInfinite) == host::WaitResult::Signaled)
                    ++released;
            });
        // Set once the three are running (most are then in their wait).
        testsupport::WaitBound running;
        // The counter shows that the threads run, not that they sleep yet; a late one finds the
        // manual event still signalled.
        while (running.Open() && started.load() < 3)
            std::this_thread::yield();
        manual.Set();
        manual.Set();
        testsupport::WaitBound bound;
        while (bound.Open() && released.load() < 3)
            std::this_thread::yield();
        // Read before the rescuing Set below, so sleepers freed only by that one do not count.
        const int releasedBySets = released.load();
        // Whatever happened, the sleepers end before the round is judged.
        manual.Set();
        for (std::thread& t : sleepers)
            t.join();
        ASSERT_EQ(releasedBySets, 3) << "round " << round;
    }
}

TEST(Event, ATimedWaitEndsAfterItsTimeWhenNothingSetsTheEvent)
{
    host::Event event(false, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(event.Wait(30), host::WaitResult::Timeout);
    // Only the lower limit is checked, since a busy system may wake the thread any time later.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    event.Set();
    EXPECT_EQ(event.Wait(30), host::WaitResult::Signaled);
}

TEST(Event, AWaiterMayDestroyTheEventAsSoonAsItsWaitReturns)
{
    // The setter must not touch the event after the waiter could have seen the signal (shows
    // under the address sanitizer as a use after free).
    for (int i = 0; i < 500; ++i) {
        auto* event = new host::Event(false, false);
        // The pointer is captured by value, and Set may still be returning when the main thread
        // deletes the event.
        std::thread setter([event] { event->Set(); });
        EXPECT_EQ(event->Wait(host::kInfinite), host::WaitResult::Signaled);
        delete event;
        setter.join();
    }
}

TEST(Semaphore, CountsAndRefusesToPassItsMaximum)
{
    // The arguments are the initial count and the maximum; a start above the maximum or below zero
    // yields no semaphore.
    auto s = host::Semaphore::Create(1, 2);
    ASSERT_TRUE(s);
    EXPECT_FALSE(host::Semaphore::Create(3, 2));
    EXPECT_FALSE(host::Semaphore::Create(-1, 2));
    // A value no count can have, so the check below proves that Release wrote the previous count.
    int32_t previous = -5;
    EXPECT_TRUE(s->Release(1, &previous));
    EXPECT_EQ(previous, 1);
    // The count already stands at its maximum of 2; releasing zero is refused as well.
    EXPECT_FALSE(s->Release(1));
    EXPECT_FALSE(s->Release(0));
    EXPECT_EQ(s->Wait(0), host::WaitResult::Signaled);
    EXPECT_EQ(s->Wait(0), host::WaitResult::Signaled);
    EXPECT_EQ(s->Wait(0), host::WaitResult::Timeout);
}

TEST(NamedObjects, SecondCreateUnderANameSharesTheFirst)
{
    bool existed = true;
    auto a = host::Semaphore::Create(0, 5, "hostTestSem", &existed);
    EXPECT_FALSE(existed);
    // The 3 is ignored because the name already exists: b is the first semaphore, whose count is
    // still 0.
    auto b = host::Semaphore::Create(3, 5, "hostTestSem", &existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(b->Count(), 0);
    // Without a name nothing is shared, so this makes a new semaphore.
    auto c = host::Semaphore::Create(0, 5, nullptr, &existed);
    EXPECT_FALSE(existed);
    EXPECT_NE(c.get(), a.get());
}

TEST(Mutex, RecursiveForTheOwnerAndTimesOutForOthers)
{
    host::Mutex m;
    EXPECT_EQ(m.Wait(0), host::WaitResult::Signaled);
    EXPECT_EQ(m.Wait(0), host::WaitResult::Signaled);
    std::thread other([&] {
        EXPECT_EQ(m.Wait(0), host::WaitResult::Timeout);
        // Only the owner may release; a refused attempt from another thread must not disturb the
        // owner's two holds.
        EXPECT_FALSE(m.Release());
    });
    other.join();
    EXPECT_TRUE(m.Release());
    EXPECT_TRUE(m.Release());
    // Two waits allow two releases; the third finds the mutex no longer owned.
    EXPECT_FALSE(m.Release());
    std::thread after([&] {
        EXPECT_EQ(m.Wait(0), host::WaitResult::Signaled);
        EXPECT_TRUE(m.Release());
    });
    after.join();
}

TEST(CriticalSection, TryEnterFailsWhileAnotherThreadHoldsIt)
{
    host::CriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter()); // recursive for the owner
    // This has to be tried from another thread, since the owner would simply enter again.
    std::thread other([&] { EXPECT_FALSE(cs.TryEnter()); });
    other.join();
    // One Leave for the Enter and one for the successful TryEnter.
    cs.Leave();
    cs.Leave();
}

TEST(WaitableTimer, SignalsAtItsDueTimeAndNotBeforeBeingSet)
{
    host::WaitableTimer timer(false);
    EXPECT_EQ(timer.Wait(0), host::WaitResult::Timeout);
    // Set takes the due time and the period: due at once, with no repetition.
    timer.Set(0, 0);
    EXPECT_EQ(timer.Wait(0), host::WaitResult::Signaled);
    EXPECT_EQ(timer.Wait(0), host::WaitResult::Timeout); // one-shot, synchronisation timer
    timer.Set(1, 1);
    EXPECT_EQ(timer.Wait(host::kInfinite), host::WaitResult::Signaled);
    // A second signal without another Set can only come from the period; a one-shot timer would
    // leave this wait hanging.
    EXPECT_EQ(timer.Wait(host::kInfinite), host::WaitResult::Signaled); // periodic
    timer.Cancel();
    EXPECT_EQ(timer.Wait(0), host::WaitResult::Timeout);
}

TEST(Tls, ValuesArePerThreadAndClearedWhenTheIndexIsReused)
{
    int index = host::TlsAlloc();
    ASSERT_GE(index, 0);
    int value = 0;
    EXPECT_EQ(host::TlsGetValue(index), nullptr);
    EXPECT_TRUE(host::TlsSetValue(index, &value));
    // The slot was filled by the main thread only, so this thread must see it empty.
    std::thread other([&] { EXPECT_EQ(host::TlsGetValue(index), nullptr); });
    other.join();
    EXPECT_EQ(host::TlsGetValue(index), &value);
    EXPECT_TRUE(host::TlsFree(index));
    EXPECT_FALSE(host::TlsSetValue(index, &value));
    EXPECT_FALSE(host::TlsFree(index));
    int again = host::TlsAlloc();
    // The freed index is handed out again, which is what makes the next check meaningful: the old
    // pointer must not show through.
    ASSERT_EQ(again, index);
    EXPECT_EQ(host::TlsGetValue(again), nullptr);
    host::TlsFree(again);
    EXPECT_EQ(host::TlsGetValue(-1), nullptr);
    // Valid indices end one below kTlsSlotCount.
    EXPECT_FALSE(host::TlsSetValue(host::kTlsSlotCount, &value));
}

TEST(Interlocked, OperationsReturnTheDocumentedValues)
{
    int32_t w = 5;
    // Increment and decrement return the new value, while the exchanges return the one that was
    // there before.
    EXPECT_EQ(host::InterlockedIncrement(&w), 6);
    EXPECT_EQ(host::InterlockedDecrement(&w), 5);
    EXPECT_EQ(host::InterlockedExchange(&w, 9), 5);
    EXPECT_EQ(host::InterlockedExchangeAdd(&w, 3), 9);
    // The new value comes before the one compared with: 12 is not 0, so nothing is stored and 12
    // is returned.
    EXPECT_EQ(host::InterlockedCompareExchange(&w, 1, 0), 12); // no match, unchanged
    EXPECT_EQ(w, 12);
    EXPECT_EQ(host::InterlockedCompareExchange(&w, 1, 12), 12);
    EXPECT_EQ(w, 1);
    uint64_t q = ~0ull;
    EXPECT_EQ(host::InterlockedCompareExchange(&q, 7ull, ~0ull), ~0ull);
    EXPECT_EQ(q, 7u);
}

namespace {
// Hands the argument back as the exit code, so a test can see that both arrive intact.
uint32_t ReturnArgument(void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}
uint32_t WaitOnEvent(void* p)
{
    static_cast<host::Event*>(p)->Wait(host::kInfinite);
    return 3;
}
} // namespace

TEST(Thread, SuspendedThreadRunsOnlyAfterResumeAndReportsItsExitCode)
{
    // Other thread objects may exist in the process, so the counts are compared with this starting
    // value.
    int before = host::LiveThreadObjectCount();
    host::Event release(true, false);
    uint32_t id = 0;
    // The fourth argument creates the thread suspended. It uses the event on this stack, so it
    // must have ended before the test returns.
    host::ThreadHandle t = host::CreateThread(&WaitOnEvent, &release, 0, true, &id);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(host::GetThreadId(t), id);
    uint32_t code = 0;
    EXPECT_TRUE(host::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, host::kStillActive);
    EXPECT_EQ(host::WaitForThread(t, 0), host::WaitResult::Timeout);
    host::ResumeThread(t);
    release.Set();
    EXPECT_EQ(host::WaitForThread(t, host::kInfinite), host::WaitResult::Signaled);
    EXPECT_TRUE(host::GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(host::LiveThreadObjectCount(), before + 1); // the thread let go of its own reference
    EXPECT_TRUE(host::CloseThreadHandle(t));
    EXPECT_EQ(host::LiveThreadObjectCount(), before);
}

// Asks twice, so that a repeated call is checked as well as the first, and records the kernel's
// own answer beside them.
static uint32_t ReportCurrentThreadId(void* p)
{
    auto* ids = static_cast<uint32_t*>(p);
    ids[0] = host::CurrentThreadId();
    ids[1] = host::CurrentThreadId();
    ids[2] = uint32_t(syscall(SYS_gettid));
    return 0;
}

TEST(Thread, CurrentThreadIdIsTheSystemIdOfEachThreadAndOfAForkedChild)
{
    // Asking here, before the fork, means that an id remembered by the parent would show up
    // wrongly in the child.
    const uint32_t self = host::CurrentThreadId();
    EXPECT_EQ(self, uint32_t(syscall(SYS_gettid)));
    EXPECT_EQ(host::CurrentThreadId(), self);

    uint32_t ids[3] = {};
    uint32_t created = 0;
    host::ThreadHandle t = host::CreateThread(&ReportCurrentThreadId, ids, 0, false, &created);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(host::WaitForThread(t, host::kInfinite), host::WaitResult::Signaled);
    EXPECT_TRUE(host::CloseThreadHandle(t));
    // Read only after the wait has seen the thread end, so all three entries are written.
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(ids[1], ids[2]);
    EXPECT_EQ(created, ids[2]);
    EXPECT_NE(ids[0], self);

    // The child of a fork runs under its own id, not the id its parent's thread had.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uint32_t report[2] = {host::CurrentThreadId(), uint32_t(syscall(SYS_gettid))};
        const bool written = write(fds[1], report, sizeof report) == ssize_t(sizeof report);
        // The child leaves through _exit, so it neither runs the parent's exit handlers nor
        // flushes copies of its buffered output.
        _exit(written ? 0 : 1);
    }
    // With the parent's write end closed, a child that dies without reporting makes the read
    // return 0 instead of blocking for good.
    close(fds[1]);
    uint32_t report[2] = {};
    const ssize_t got = read(fds[0], report, sizeof report);
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, ssize_t(sizeof report));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(report[0], report[1]);
    // A process's first thread has the process id as its thread id.
    EXPECT_EQ(report[1], uint32_t(child));
    EXPECT_NE(report[0], self);
    EXPECT_EQ(host::CurrentThreadId(), self);
}

TEST(Thread, StackSizeAndHintsNeverMakeTheThreadFail)
{
    // The requested stack of 100 bytes is far too small to run on, yet the thread must still
    // start; the 42 travels in the pointer itself.
    host::ThreadHandle t = host::CreateThread(&ReturnArgument, reinterpret_cast<void*>(42), 100, true, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(host::SetThreadPriority(t, 2));   // raising may be refused by the system: still accepted
    EXPECT_FALSE(host::SetThreadPriority(t, 7)); // not a priority level
    EXPECT_EQ(host::GetThreadPriority(t), 2);
    // With four processors pretended, indices 0 to 3 are valid and 4 is refused.
    host::SetProcessorCountOverride(4);
    EXPECT_EQ(host::SetThreadIdealProcessor(t, 3), host::kNoIdealProcessor);
    EXPECT_EQ(host::SetThreadIdealProcessor(t, 4), -1);
    // Each accepted call returns the previous setting; the 3 shows that the refused call changed
    // nothing.
    EXPECT_EQ(host::SetThreadIdealProcessor(t, host::kNoIdealProcessor), 3);
    host::SetProcessorCountOverride(0);
    EXPECT_TRUE(host::SetThreadAffinityMask(t, 1ull << 62)); // no such processor: ignored
    host::SetThreadName(t, "A thread with a rather long name");
    char name[8];
    // The full length of 32 is returned although the buffer takes only seven characters and the
    // closing zero.
    EXPECT_EQ(host::GetThreadName(t, name, sizeof name), 32u);
    EXPECT_STREQ(name, "A threa");
    host::ResumeThread(t);
    EXPECT_EQ(host::WaitForThread(t, host::kInfinite), host::WaitResult::Signaled);
    uint32_t code = 0;
    host::GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 42u);
    host::CloseThreadHandle(t);
}

TEST(Thread, HandleOfAForeignThreadReportsItsEnd)
{
    int before = host::LiveThreadObjectCount();
    host::ThreadHandle h = nullptr;
    host::Event taken(false, false), leave(false, false);
    std::thread t([&] {
        // For a thread not made by CreateThread, both calls return the same handle, but each
        // counts as a reference to be closed.
        h = host::DuplicateCurrentThreadHandle();
        host::ThreadHandle again = host::DuplicateCurrentThreadHandle();
        EXPECT_EQ(again, h);
        host::CloseThreadHandle(again);
        taken.Set();
        leave.Wait(host::kInfinite);
    });
    // This wait also orders the threads: h is written before the event is set, so it can be read
    // afterwards.
    taken.Wait(host::kInfinite);
    uint32_t code = 0;
    host::GetExitCodeThread(h, &code);
    EXPECT_EQ(code, host::kStillActive);
    leave.Set();
    t.join();
    // A wait of 0 is enough, because the end must already be reported once join has returned.
    EXPECT_EQ(host::WaitForThread(h, 0), host::WaitResult::Signaled);
    host::GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 0u);
    host::CloseThreadHandle(h);
    EXPECT_EQ(host::LiveThreadObjectCount(), before);
}

TEST(DebugOutput, GoesToTheSinkWhenOneIsSet)
{
    std::string seen;
    // The lambda captures nothing, so it can serve as a plain function pointer; the string reaches
    // it through the user argument.
    host::SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &seen);
    host::DebugOutput("abc");
    // A null text must add nothing to what the sink has seen.
    host::DebugOutput(nullptr);
    host::DebugOutput("\n");
    // Removed before seen goes out of scope, or later output would write to a dead string.
    host::SetDebugOutputSink(nullptr, nullptr);
    EXPECT_EQ(seen, "abc\n");
}
