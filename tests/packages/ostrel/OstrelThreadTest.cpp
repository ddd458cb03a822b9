#include "packages/ostrel/OstrelThread.h"

#include "packages/ostrel/TickTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>

using ostreltest::ManualTickClock;
using ostreltest::WaitUntil;

namespace {

TEST(OstrelPriority, LevelsMapToSystemPrioritiesAndBack)
{
    struct Case {
        int level;
        int system;
    };
    const Case listed[] = {{3, 15}, {2, 2}, {1, 1}, {0, 0}, {-1, -1}, {-2, -2}, {-3, -15}};
    for (const Case& c : listed) {
        EXPECT_EQ(ostrel_priority_to_system(c.level), c.system) << c.level;
        EXPECT_EQ(ostrel_priority_from_system(c.system), c.level) << c.system;
    }
    for (int level : {4, -4, 15, INT_MIN, INT_MAX})
        EXPECT_EQ(ostrel_priority_to_system(level), 0) << level;
    for (int system : {6, 3, -3, -7, 14, 0x7FFFFFFF})
        EXPECT_EQ(ostrel_priority_from_system(system), 0) << system;
}

struct Probe {
    std::atomic<int> ran{0};
    std::atomic<bool> sawItselfCurrent{false};
    std::atomic<bool> sawMainCurrent{true};
    std::atomic<uint32_t> release{0};
    std::atomic<bool> unwound{false};
    std::atomic<bool> pastTheEnd{false};
    std::atomic<bool> done{false};
    OstrelThread* record = nullptr;
    OstrelEvent event;
};

// Sets the flag when the thread's frame is left, however the thread ends.
struct UnwindMark {
    std::atomic<bool>& flag;
    ~UnwindMark() { flag = true; }
};

void Runs(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    ++probe->ran;
    if (probe->record)
        probe->sawItselfCurrent = ostrel_thread_is_current(probe->record);
    probe->sawMainCurrent = ostrel_thread_is_current(nullptr);
    while (!probe->release.load())
        ostrel_sleep_ms(1);
    probe->done = true; // the last touch of the probe
}

TEST(OstrelThread, CreateRunsTheEntryAndKeepsTheHandleInTheRecord)
{
    ostrel_thread_register_main();
    Probe probe;
    OstrelThread record;
    probe.record = &record;
    ASSERT_TRUE(ostrel_thread_create(&record, &Runs, &probe, 0, 1));
    EXPECT_TRUE(WaitUntil([&] { return probe.ran.load() == 1; }));
    EXPECT_NE(record.handle, nullptr);
    EXPECT_NE(record.id, 0u);
    EXPECT_FALSE(ostrel_thread_is_current(&record));
    EXPECT_TRUE(ostrel_thread_is_current(nullptr));
    EXPECT_TRUE(ostrel_thread_is_current(OSTREL_THREAD_CURRENT));
    EXPECT_EQ(ostrel_thread_get_priority(&record), 1);
    ostrel_thread_set_priority(&record, -3);
    EXPECT_EQ(ostrel_thread_get_priority(&record), -3);
    ostrel_thread_set_priority(&record, 9);
    EXPECT_EQ(ostrel_thread_get_priority(&record), 0);
    EXPECT_FALSE(ostrel_thread_finished(&record));
    probe.release = 1;
    EXPECT_TRUE(ostrel_thread_wait_finished(&record, 0));
    EXPECT_TRUE(probe.sawItselfCurrent.load());
    EXPECT_FALSE(probe.sawMainCurrent.load());
    ostrel_thread_kill(&record); // only closes the handle of a finished thread
    EXPECT_EQ(record.handle, nullptr);
    EXPECT_FALSE(ostrel_thread_finished(&record));
}

TEST(OstrelThread, CreateWithoutRecordAndFailedCreates)
{
    Probe probe;
    probe.release = 1;
    ASSERT_TRUE(ostrel_thread_create(nullptr, &Runs, &probe, 64 * 1024, 0));
    EXPECT_TRUE(WaitUntil([&] { return probe.done.load(); }));

    OstrelThread record;
    record.reserved = 7;
    EXPECT_FALSE(ostrel_thread_create(&record, &Runs, &probe, size_t(1) << 60, 0)); // no such stack
    EXPECT_FALSE(ostrel_thread_create(&record, nullptr, &probe, 0, 0));
    EXPECT_EQ(record.handle, nullptr);
    EXPECT_EQ(record.id, 0u);
    EXPECT_EQ(record.reserved, 7);
    EXPECT_EQ(probe.ran.load(), 1);
}

TEST(OstrelThread, MainThreadRecordAndPriorityOfTheCallingThread)
{
    ostrel_thread_register_main();
    ostrel_thread_register_main(); // a second registration changes nothing
    EXPECT_TRUE(ostrel_thread_is_current(nullptr));
    std::atomic<bool> otherIsMain{true};
    std::atomic<int> otherLevel{99};
    ostrel_thread_set_priority(nullptr, 2);
    std::thread other([&] {
        otherIsMain = ostrel_thread_is_current(nullptr);
        ostrel_thread_set_priority(OSTREL_THREAD_CURRENT, -2);
        otherLevel = ostrel_thread_get_priority(OSTREL_THREAD_CURRENT);
    });
    other.join();
    EXPECT_FALSE(otherIsMain.load());
    EXPECT_EQ(otherLevel.load(), -2);
    EXPECT_EQ(ostrel_thread_get_priority(nullptr), 2);
    EXPECT_EQ(ostrel_thread_get_priority(OSTREL_THREAD_CURRENT), 2); // the same thread
    ostrel_thread_set_priority(nullptr, 0);

    ostrel_thread_unregister_main();
    EXPECT_FALSE(ostrel_thread_is_current(nullptr));
    EXPECT_EQ(ostrel_thread_get_priority(nullptr), 0);
    ostrel_thread_register_main();
    EXPECT_TRUE(ostrel_thread_is_current(nullptr));
}

void WaitsForever(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    UnwindMark mark{probe->unwound};
    ostrel_event_wait(&probe->event);
    probe->pastTheEnd = true;
}

TEST(OstrelThread, KillEndsAWaitingThreadAndUnwindsIt)
{
    Probe probe;
    ASSERT_TRUE(ostrel_event_create(&probe.event));
    OstrelThread record;
    ASSERT_TRUE(ostrel_thread_create(&record, &WaitsForever, &probe, 0, 0));
    ostrel_thread_kill(&record);
    EXPECT_EQ(record.handle, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return probe.unwound.load(); }));
    ostrel_event_set(&probe.event); // too late: the thread has gone
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(probe.pastTheEnd.load());
    ostrel_event_close(&probe.event);
}

void KillsItself(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    UnwindMark mark{probe->unwound};
    ostrel_thread_kill(OSTREL_THREAD_CURRENT);
    probe->pastTheEnd = true;
}

void ExitsItself(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    UnwindMark mark{probe->unwound};
    ostrel_thread_exit();
}

TEST(OstrelThread, ThreadsEndingThemselvesAreFinished)
{
    for (OstrelThreadEntry entry : {&KillsItself, &ExitsItself}) {
        Probe probe;
        OstrelThread record;
        ASSERT_TRUE(ostrel_thread_create(&record, entry, &probe, 0, 0));
        EXPECT_TRUE(ostrel_thread_wait_finished(&record, 0));
        EXPECT_TRUE(probe.unwound.load());
        EXPECT_FALSE(probe.pastTheEnd.load());
        ostrel_thread_kill(&record);
    }
}

void WaitsForEvent(void* argument)
{
    auto* probe = static_cast<Probe*>(argument);
    ostrel_event_wait(&probe->event);
}

TEST_F(ManualTickClock, WaitFinishedGivesUpAfterItsTicks)
{
    Probe probe;
    ASSERT_TRUE(ostrel_event_create(&probe.event));
    OstrelThread record;
    ASSERT_TRUE(ostrel_thread_create(&record, &WaitsForEvent, &probe, 0, 0));
    std::atomic<bool> done{false};
    std::thread driver([&] {
        while (!done) {
            host::AdvanceManualClock(ostreltest::kTickNs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const int32_t start = ostrel_ticks();
    EXPECT_FALSE(ostrel_thread_wait_finished(&record, 3));
    EXPECT_GT(ostrel_ticks() - start, 3);
    done = true;
    driver.join();
    ostrel_event_set(&probe.event);
    EXPECT_TRUE(ostrel_thread_wait_finished(&record, 0));
    ostrel_thread_kill(&record);
    ostrel_event_close(&probe.event);
}

TEST(OstrelEvent, AutoResetSignalIsConsumedOnce)
{
    OstrelEvent event;
    ASSERT_TRUE(ostrel_event_create(&event));
    EXPECT_FALSE(ostrel_event_test(&event)); // created unsignalled
    ostrel_event_set(&event);
    ostrel_event_set(&event); // signals do not add up
    EXPECT_TRUE(ostrel_event_test(&event));
    EXPECT_FALSE(ostrel_event_test(&event));
    EXPECT_FALSE(ostrel_event_wait_ticks(&event, 1)); // 10 ms, nothing comes
    ostrel_event_set(&event);
    EXPECT_TRUE(ostrel_event_wait_ticks(&event, 1));
    ostrel_event_set(&event);
    ostrel_event_wait(&event);
    EXPECT_FALSE(ostrel_event_test(&event));
    ostrel_event_close(&event);
    EXPECT_EQ(event.handle, nullptr);
    // A closed or empty event is inert.
    ostrel_event_set(&event);
    EXPECT_FALSE(ostrel_event_test(&event));
    EXPECT_FALSE(ostrel_event_wait_ticks(&event, 1));
    ostrel_event_wait(&event);
    EXPECT_FALSE(ostrel_event_create(nullptr));
}

TEST(OstrelEvent, SetFromAnotherThreadWakesTheWaiter)
{
    OstrelEvent event;
    ASSERT_TRUE(ostrel_event_create(&event));
    std::thread setter([&] { ostrel_event_set(&event); });
    ostrel_event_wait(&event);
    setter.join();
    ostrel_event_close(&event);
}

TEST(OstrelCrit, RecursiveForItsHolderExclusiveForOthers)
{
    OstrelCrit crit;
    crit.reserved = 5;
    ostrel_crit_construct(&crit);
    EXPECT_EQ(crit.reserved, 0);
    ostrel_crit_init(&crit);
    ostrel_crit_enter(&crit);
    ostrel_crit_enter(&crit);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        ostrel_crit_enter(&crit);
        entered = true;
        ostrel_crit_leave(&crit);
    });
    ostrel_crit_leave(&crit);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(entered.load()); // still held once
    ostrel_crit_leave(&crit);
    other.join();
    EXPECT_TRUE(entered.load());
    ostrel_crit_delete(&crit);
}

} // namespace
