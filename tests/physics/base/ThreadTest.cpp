/*
 * Runs the threading primitives on real threads: hkThread's status and ids, hkSemaphore's counting
 * and wake-ups, hkCriticalSection's ownership, recursion, sleeping and wait markers, and the
 * access marks of hkMultiThreadCheck. Worker functions receive a pointer to data owned by the
 * test, so each test joins its threads before that data goes away and reads plain, non-atomic
 * results only after the join. A lost wake-up shows up as a join that never returns, and a failure
 * of mutual exclusion as a counter that falls short of its expected total.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "host/Clock.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/thread/hkCriticalSection.h"
#include "physics/base/thread/hkMultiThreadCheck.h"
#include "physics/base/thread/hkSemaphore.h"
#include "physics/base/thread/hkThread.h"

using namespace physics_test;

TEST(Thread, StatusAndIds)
{
    hkThread never;
    EXPECT_EQ(never.getStatus(), hkThread::THREAD_NOT_STARTED);

    struct Shared {
        // Starts empty, so the worker stays blocked, and its status stays running, until the test
        // releases it.
        hkSemaphore go{0, 1};
        uint64_t seenId = 0;
    } shared;
    hkThread t;
    ASSERT_EQ(t.startThread(
                  [](void* p) -> void* {
                      auto* s = static_cast<Shared*>(p);
                      s->seenId = hkThread::getMyThreadId();
                      s->go.acquire();
                      return nullptr;
                  },
                  &shared),
              0);
    EXPECT_EQ(t.getStatus(), hkThread::THREAD_RUNNING); // blocked on the semaphore
    EXPECT_NE(t.getThreadId(), hkThread::getMyThreadId());
    // The id has to fit in 32 bits even though it is handed around as a 64-bit value.
    EXPECT_LE(t.getThreadId(), 0xFFFFFFFFull); // a 32-bit id, zero-extended
    shared.go.release(1);
    t.joinThread();
    EXPECT_EQ(t.getStatus(), hkThread::THREAD_TERMINATED);
    // seenId is a plain field written by the worker; the join makes this read free of a race.
    EXPECT_EQ(shared.seenId, t.getThreadId());
}

TEST(Semaphore, CountsAndMaximum)
{
    hkSemaphore s(2, 3);
    s.acquire();
    s.acquire();
    EXPECT_EQ(s.getCount(), 0);
    EXPECT_TRUE(s.release(3));
    // A release that would pass the maximum is refused as a whole: the count stays at 3.
    EXPECT_FALSE(hkSemaphore::release(&s, 1)); // would pass the maximum
    EXPECT_EQ(s.getCount(), 3);
    hkSemaphore::acquire(&s);
    EXPECT_EQ(s.getCount(), 2);
}

TEST(Semaphore, WakesWaitingThreads)
{
    hkSemaphore s(0, 10);
    std::atomic<int> woke{0};
    std::vector<hkThread> threads(3);
    struct Arg {
        hkSemaphore* s;
        std::atomic<int>* woke;
    } arg{&s, &woke};
    for (hkThread& t : threads) {
        t.startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                a->s->acquire();
                a->woke->fetch_add(1);
                return nullptr;
            },
            &arg);
    }
    // The release may come before some threads have begun to wait. Units not yet taken stay in the
    // count, so the test passes in either order.
    s.release(3);
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(woke.load(), 3);
}

TEST(Semaphore, NoUnitIsLostBetweenReleasesAndSleepers)
{
    // Releases come one at a time with pauses longer than a waiter looks before sleeping, so
    // waiters both catch units while looking and sleep and are woken; each unit wakes one.
    hkSemaphore s(0, 1000);
    // Four threads taking 200 units each need exactly the 800 released below. One lost unit would
    // leave a thread waiting and its join would not return.
    struct Arg {
        hkSemaphore* s;
        std::atomic<int> taken{0};
    } arg{&s};
    std::vector<hkThread> threads(4);
    for (hkThread& t : threads) {
        t.startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                for (int i = 0; i < 200; ++i) {
                    a->s->acquire();
                    a->taken.fetch_add(1);
                }
                return nullptr;
            },
            &arg);
    }
    for (int i = 0; i < 800; ++i) {
        // The maximum of 1000 lies above the 800 units, so no release can be refused even if no
        // waiter has run yet.
        ASSERT_TRUE(s.release(1));
        // Pauses for 300 microseconds after every 50th release, 16 times in all, to let waiters
        // run dry and fall asleep.
        if (i % 50 == 0) {
            struct timespec ts = {0, 300 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(arg.taken.load(), 800);
    EXPECT_EQ(s.getCount(), 0);
}

TEST(CriticalSection, RecordsOwnerAndLinksIntoGlobalList)
{
    // The list is global and may already hold other sections, so the counts are compared with this
    // starting value.
    const int before = hkCriticalSection::getNumLinkedSections();
    {
        hkCriticalSection a(4000), b;
        EXPECT_EQ(hkCriticalSection::getNumLinkedSections(), before + 2);
        EXPECT_TRUE(a.isLinked());
        EXPECT_EQ(a.getSpinCount(), 4000);
        EXPECT_EQ(a.getOwnerThreadId(), hkCriticalSection::NO_OWNER);
        a.enter();
        EXPECT_EQ(a.getOwnerThreadId(), hkThread::getMyThreadId());
        a.enter(); // recursive
        EXPECT_EQ(a.getOwnerThreadId(), hkThread::getMyThreadId());
        a.leave();
        EXPECT_EQ(a.getOwnerThreadId(), hkCriticalSection::NO_OWNER); // reset although still held once
        a.leave();
        // The list head has an owner field of its own, and neither linking the sections nor
        // entering them leaves an owner recorded there.
        EXPECT_EQ(hkCriticalSection::getListHead().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
    }
    EXPECT_EQ(hkCriticalSection::getNumLinkedSections(), before);
    EXPECT_EQ(hkCriticalSection::getListHead().getOwnerThreadId(), hkCriticalSection::NO_OWNER);
}

namespace {
// Shared by the test and the waiting thread. While both run, only the atomic flag passes between
// them; markers is filled by the waiting thread and read by the test after the join.
struct ContendedArgs {
    hkCriticalSection* section;
    bool timers;
    std::vector<std::string> markers;
    std::atomic<bool> aboutToEnter{false};
    alignas(16) char buffer[1024];
};

// The waiting thread's marker reads the clock just before the thread blocks; a clock that says
// when the contending thread read it lets the holder wait for that without reading the other
// thread's stream while it is written.
thread_local bool tContending = false;
// Global because the clock source is a plain function without arguments and has no other way to
// reach the test.
std::atomic<bool> gContenderReadTheClock{false};
uint64_t ClockSeenByTheHolder()
{
    // Only a read made by the contending thread while it enters raises the flag, so clock reads
    // from other threads cannot end the holder's wait early.
    if (tContending)
        gContenderReadTheClock.store(true);
    // A constant time is enough, since the test compares only the marker strings.
    return 0;
}

// Records into a monitor stream of its own over the caller's buffer, enters the held section, and
// copies the recorded marker strings out after leaving it.
void* contendedEnter(void* p)
{
    auto* a = static_cast<ContendedArgs*>(p);
    hkMonitorStream::initThread();
    hkMonitorStream* s = hkMonitorStream::getInstancePtr();
    s->setStaticBuffer(a->buffer, sizeof(a->buffer));
    hkCriticalSection::setTimersEnabled(a->timers);
    // Says only that the thread is about to enter, not that it is waiting; the clock flag covers
    // the rest.
    a->aboutToEnter.store(true);
    tContending = true;
    a->section->enter();
    tContending = false;
    EXPECT_EQ(a->section->getOwnerThreadId(), hkThread::getMyThreadId());
    a->section->leave();
    // Copies the leading Command of each record but steps by the size of a TimerCommand, so the
    // walk is right only while the stream holds nothing but timer commands.
    for (const char* q = s->start; q < s->pos;) {
        hkMonitorStream::Command c;
        std::memcpy(&c, q, sizeof(c));
        a->markers.push_back(c.string);
        q += sizeof(hkMonitorStream::TimerCommand);
    }
    // The buffer belongs to the caller's args, so the stream lets go of it before the thread shuts
    // the stream down.
    s->setStaticBuffer(nullptr, 0);
    hkMonitorStream::quitThread();
    return nullptr;
}
} // namespace

TEST(CriticalSection, WaitIsBracketedByTimerMarkersWhenEnabled)
{
    for (bool timers : {true, false}) {
        SCOPED_TRACE(timers);
        hkCriticalSection section;
        ContendedArgs args;
        args.section = &section;
        args.timers = timers;
        section.enter(); // held: the other thread's first try must fail
        // Cleared before the thread starts, so a value left from an earlier pass cannot count as
        // this one's.
        gContenderReadTheClock.store(false);
        // Installed before the thread starts and removed only after the join, so the contender's
        // marker is timed by this clock.
        host::SetClockSource(&ClockSeenByTheHolder);
        hkThread t;
        ASSERT_EQ(t.startThread(contendedEnter, &args), 0);
        while (!args.aboutToEnter.load()) {
        }
        // The wait is bounded at 200000 sleeps of at least 10 microseconds, two seconds or more in
        // all. If the marker never comes, the test ends in a failed assertion instead of hanging.
        if (timers) {
            // the waiting thread writes its marker (reading the clock) before it blocks
            for (int i = 0; i < 200000 && !gContenderReadTheClock.load(); ++i) {
                struct timespec ts = {0, 10000};
                nanosleep(&ts, nullptr);
            }
        }
        // A waiting thread must not touch the owner field before it gets in.
        EXPECT_EQ(section.getOwnerThreadId(), hkThread::getMyThreadId());
        section.leave();
        t.joinThread();
        host::SetClockSource(nullptr);
        if (timers) {
            ASSERT_EQ(args.markers.size(), 2u);
            EXPECT_EQ(args.markers[0], "TtCriticalLock");
            EXPECT_EQ(args.markers[1], "Et");
        } else {
            // This pass does not wait for the contender to block; no marker is expected whether or
            // not it had to wait.
            EXPECT_TRUE(args.markers.empty());
        }
    }
}

TEST(CriticalSection, MutualExclusion)
{
    hkCriticalSection section;
    struct Arg {
        hkCriticalSection* s;
        // Deliberately not atomic: only the section protects it, so overlapping increments would
        // lose some of the 4 * 20000 = 80000.
        long counter = 0;
    } arg{&section};
    std::vector<hkThread> threads(4);
    for (hkThread& t : threads) {
        t.startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                for (int i = 0; i < 20000; ++i) {
                    a->s->enter();
                    ++a->counter;
                    a->s->leave();
                }
                return nullptr;
            },
            &arg);
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(arg.counter, 80000);
}

TEST(CriticalSection, NoWaiterIsLeftAsleepWhenHoldersSometimesStall)
{
    // Holders that now and then keep the section for longer than waiters spin send waiters to
    // sleep; every one of them must be woken again, or the threads never finish.
    hkCriticalSection section(0);
    struct Arg {
        hkCriticalSection* s;
        long counter = 0;
    } arg{&section};
    std::vector<hkThread> threads(6);
    for (hkThread& t : threads) {
        t.startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                for (int i = 0; i < 3000; ++i) {
                    a->s->enter();
                    // The counter is read under the section, so exactly every 500th entry stalls
                    // while holding it, 18000 / 500 = 36 times over the run.
                    if (++a->counter % 500 == 0) {
                        struct timespec ts = {0, 200 * 1000};
                        nanosleep(&ts, nullptr);
                    }
                    a->s->leave();
                }
                return nullptr;
            },
            &arg);
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(arg.counter, 18000);
}

TEST(CriticalSection, EnteringAfterLookingExcludesAndIsWokenByEveryLeave)
{
    // Threads entering without a spin sleep whenever the section is held; holders that stall now
    // and then keep several of them asleep at once, and each must be woken and let in. Half the
    // threads enter the ordinary way, so both kinds of waiter share the sleeper count.
    hkCriticalSection section(0);
    struct Arg {
        hkCriticalSection* s;
        bool afterLooking;
        // A pointer, because each thread has its own Arg for its way of entering while all of them
        // count in one place.
        long* counter;
    };
    long counter = 0;
    // Filled completely before any thread starts: the threads keep pointers to its elements, which
    // growth of the vector would move.
    std::vector<Arg> args;
    for (int i = 0; i < 6; ++i) {
        args.push_back({&section, i % 2 == 1, &counter});
    }
    std::vector<hkThread> threads(args.size());
    for (size_t i = 0; i < threads.size(); ++i) {
        threads[i].startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                for (int i = 0; i < 3000; ++i) {
                    if (a->afterLooking) {
                        a->s->enterAfterLooking();
                    } else {
                        a->s->enter();
                    }
                    // Both ways of entering must have recorded the owner by the time they return.
                    EXPECT_EQ(a->s->getOwnerThreadId(), hkThread::getMyThreadId());
                    if (++*a->counter % 500 == 0) {
                        struct timespec ts = {0, 200 * 1000};
                        nanosleep(&ts, nullptr);
                    }
                    a->s->leave();
                }
                return nullptr;
            },
            &args[i]);
    }
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(counter, 18000);

    // the holder re-enters without waiting
    section.enter();
    // The section is now held twice by this thread, so it needs two leaves. After the first it
    // must still not look free.
    section.enterAfterLooking();
    EXPECT_EQ(section.getOwnerThreadId(), hkThread::getMyThreadId());
    section.leave();
    EXPECT_FALSE(section.looksFree());
    section.leave();
    EXPECT_TRUE(section.looksFree());
}

TEST(CriticalSection, TryEnterFailsOnlyForOtherThreadsWhileHeld)
{
    hkCriticalSection section;
    struct Arg {
        hkCriticalSection* s;
        bool got = true;
    } arg{&section};
    // Tries the section from a new thread and joins it before reading the result. A successful try
    // is undone at once, so the probe does not change who holds the section.
    auto tryFromOtherThread = [&arg] {
        hkThread t;
        t.startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                a->got = a->s->tryEnter();
                if (a->got) {
                    a->s->leave();
                }
                return nullptr;
            },
            &arg);
        t.joinThread();
        return arg.got;
    };
    EXPECT_TRUE(tryFromOtherThread());
    ASSERT_TRUE(section.tryEnter());
    EXPECT_EQ(section.getOwnerThreadId(), hkThread::getMyThreadId());
    EXPECT_TRUE(section.tryEnter()); // the holder re-enters
    EXPECT_FALSE(tryFromOtherThread());
    section.leave();
    // The owner field is reset by the first leave although the section is still held once, so
    // NO_OWNER does not mean that others can enter.
    EXPECT_EQ(section.getOwnerThreadId(), hkCriticalSection::NO_OWNER);
    EXPECT_FALSE(tryFromOtherThread()); // still held once
    section.leave();
    EXPECT_TRUE(tryFromOtherThread());
}

TEST(CriticalSection, SleepingWaitersWakeWhenTheHolderLeaves)
{
    // Held far longer than any waiter spins, so every waiter goes to sleep and must be woken.
    hkCriticalSection section(0);
    // started is raised before entering and entered after it, so the test can tell threads that
    // have arrived from threads that got in.
    struct Arg {
        hkCriticalSection* s;
        std::atomic<int> started{0};
        std::atomic<int> entered{0};
    } arg{&section};
    section.enter();
    std::vector<hkThread> threads(3);
    for (hkThread& t : threads) {
        t.startThread(
            [](void* p) -> void* {
                auto* a = static_cast<Arg*>(p);
                a->started.fetch_add(1);
                a->s->enter();
                a->entered.fetch_add(1);
                a->s->leave();
                return nullptr;
            },
            &arg);
    }
    while (arg.started.load() < 3) {
    }
    // The 50 milliseconds give the waiters time to fall asleep. The check that none has entered
    // holds whatever the timing, because the section is held throughout.
    struct timespec ts = {0, 50 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    EXPECT_EQ(arg.entered.load(), 0);
    // This one leave has to be enough for all three: the waiters' own leaves must let the
    // remaining ones in.
    section.leave();
    for (hkThread& t : threads) {
        t.joinThread();
    }
    EXPECT_EQ(arg.entered.load(), 3);
    EXPECT_EQ(section.getOwnerThreadId(), hkCriticalSection::NO_OWNER);
}

TEST(MultiThreadCheck, DisabledMarkerIgnoresMarks)
{
    hkMultiThreadCheck c;
    // init leaves the marker disabled until enable is called. Marks then change neither the id nor
    // the count, and the marker still answers that it is marked for write, so callers that check
    // for a write mark pass.
    c.init();
    c.markForRead();
    c.markForWrite();
    EXPECT_EQ(c.m_threadId, hkMultiThreadCheck::DISABLED);
    EXPECT_EQ(c.m_markCount, 0);
    EXPECT_TRUE(c.isMarkedForWrite());
}

TEST(MultiThreadCheck, WriteAndReadMarks)
{
    ScopedThreadMemory tm;
    // The lock shared by the markers exists from staticInit until staticQuit, after which getLock
    // returns null.
    hkMultiThreadCheck::staticInit();
    ASSERT_NE(hkMultiThreadCheck::getLock(), nullptr);
    EXPECT_EQ(hkMultiThreadCheck::getLock()->getSpinCount(), 1000);
    hkMultiThreadCheck c;
    c.init();
    c.enable();
    EXPECT_EQ(c.m_threadId, hkMultiThreadCheck::UNMARKED);
    // Write marks by one thread nest by count: two marks and one unmark leave a count of 1 with
    // the thread still recorded, and only the last unmark clears the id.
    c.markForWrite();
    c.markForWrite();
    c.unmarkForWrite();
    EXPECT_EQ(c.m_threadId, hkMultiThreadCheck::getMyId());
    EXPECT_EQ(c.m_markCount, 1);
    EXPECT_TRUE(c.isMarkedForWrite());
    c.unmarkForWrite();
    EXPECT_EQ(c.m_threadId, hkMultiThreadCheck::UNMARKED);
    EXPECT_FALSE(c.isMarkedForWrite());

    struct Case {
        hkMultiThreadCheck::ReadMode mode;
        uint32_t id;
    };
    // Each read mode records an id of its own in place of a thread id, and one unmark returns the
    // marker to unmarked.
    for (const Case& k : {Case{hkMultiThreadCheck::RECURSIVE, hkMultiThreadCheck::MARKED_RO_RECURSIVE},
                          Case{hkMultiThreadCheck::THIS_OBJECT_ONLY, hkMultiThreadCheck::MARKED_RO}}) {
        c.markForRead(k.mode);
        EXPECT_EQ(c.m_threadId, k.id);
        EXPECT_EQ(c.m_markBitStack & 1, 0);
        c.unmarkForRead();
        EXPECT_EQ(c.m_threadId, hkMultiThreadCheck::UNMARKED);
    }
    // a read mark inside a write mark keeps the writer
    c.markForWrite();
    c.markForRead();
    EXPECT_EQ(c.m_threadId, hkMultiThreadCheck::getMyId());
    // 2 is binary 10: the low bit is 0 for the innermost mark, the read, as in the cases above,
    // with a set bit above it.
    EXPECT_EQ(c.m_markBitStack, 2);
    // Marks come off in reverse order, the read before the write that encloses it.
    c.unmarkForRead();
    c.unmarkForWrite();
    hkMultiThreadCheck::staticQuit();
    EXPECT_EQ(hkMultiThreadCheck::getLock(), nullptr);
}
