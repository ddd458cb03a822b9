// Library core: recursive locks, periodic tasks, memory groups, network state and idle callbacks.
#include <gtest/gtest.h>

#include <sys/single_threaded.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "NetTestSupport.h"
#include "host/NetworkAdapter.h"
#include "packages/net/NetHostLookup.h"
#include "packages/net/NetLib.h"
#include "packages/net/NetUtil.h"
#include "packages/net/NetworkState.h"
#include "packages/net/UpnpClient.h"
#include "tests/support/FreshProcess.h"

using namespace nettest;

TEST(NetLock, ThreeEntersNeedThreeLeavesBeforeAWaiterGetsIt)
{
    NetLock lock;
    NetLockInit(&lock, "test");
    NetLockEnter(&lock);
    NetLockEnter(&lock);
    NetLockEnter(&lock);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        NetLockEnter(&lock);
        got = true;
        NetLockLeave(&lock);
    });
    NetLockLeave(&lock);
    NetLockLeave(&lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load()) << "two leaves must not release a lock entered three times";
    NetLockLeave(&lock);
    waiter.join();
    EXPECT_TRUE(got.load());
    NetLockDestroy(&lock);
}

TEST(NetLock, TryFromAnotherThreadFailsWithoutBlocking)
{
    NetLock lock;
    NetLockInit(&lock, "test");
    NetLockEnter(&lock);
    int other = -1;
    std::thread t([&] { other = NetLockTry(&lock); });
    t.join();
    EXPECT_EQ(0, other);
    EXPECT_EQ(1, NetLockTry(&lock)); // the holder may try again: the count rises
    NetLockLeave(&lock);
    NetLockLeave(&lock);
    std::thread t2([&] {
        other = NetLockTry(&lock);
        if (other)
            NetLockLeave(&lock);
    });
    t2.join();
    EXPECT_EQ(1, other);
    NetLockDestroy(&lock);
}

TEST(NetLock, ManyThreadsKeepACounterExact)
{
    NetLock lock;
    NetLockInit(&lock, "test");
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int k = 0; k < 2000; ++k) {
                NetLockEnter(&lock);
                NetLockEnter(&lock);
                ++counter;
                NetLockLeave(&lock);
                NetLockLeave(&lock);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(8000, counter);
    NetLockDestroy(&lock);
}

// Threads take the lock by enter and by try at once; each asks whether it holds the lock before,
// inside and after its hold, and marks itself inside so two holders at once would show.
TEST(NetLock, HeldAndTryAnswerEachCallerWhileThreadsContend)
{
    NetLock lock;
    NetLockInit(&lock, "test");
    std::atomic<int> inside{0};
    std::atomic<int> wrongHeld{0}, overlaps{0}, holds{0};
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < 3000; ++k) {
                if (NetLockHeld(&lock))
                    ++wrongHeld;
                const bool byTry = ((k + t) % 3) == 0;
                if (byTry) {
                    if (!NetLockTry(&lock))
                        continue;
                } else {
                    NetLockEnter(&lock);
                }
                if (inside.exchange(1) != 0)
                    ++overlaps;
                if (!NetLockHeld(&lock) || NetLockTry(&lock) != 1)
                    ++wrongHeld;
                ++counter;
                ++holds;
                inside.store(0);
                NetLockLeave(&lock); // the nested try
                if (!NetLockHeld(&lock))
                    ++wrongHeld;
                NetLockLeave(&lock);
                if (NetLockHeld(&lock))
                    ++wrongHeld;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(0, overlaps.load()) << "two threads held the lock at once";
    EXPECT_EQ(0, wrongHeld.load()) << "a thread misjudged whether it holds the lock";
    EXPECT_EQ(holds.load(), counter);
    EXPECT_GE(holds.load(), 8000); // every enter holds; only tries may miss
    EXPECT_FALSE(NetLockHeld(&lock));
    EXPECT_EQ(1, NetLockTry(&lock)) << "a free lock is taken by a try";
    NetLockLeave(&lock);
    NetLockDestroy(&lock);
}

// A lock taken while the process has one thread, then waited for by a thread started while it is
// held: the leave must hand the lock over and wake the sleeping waiter. Only a process that never
// had a second thread starts that way, so the test runs in a fresh copy of the program.
TEST(NetLock, TakenBeforeASecondThreadStartsIsHandedToItsSleepingWaiter)
{
    if (!testsupport::InFreshProcess(std::chrono::seconds(120)))
        return;
    ASSERT_TRUE(__libc_single_threaded) << "the fresh process already had a second thread";
    NetLock lock;
    NetLockInit(&lock, "test");
    NetLockEnter(&lock);
    NetLockEnter(&lock);
    std::atomic<int> got{0};
    std::thread waiter([&] {
        NetLockEnter(&lock);
        got = 1;
        NetLockLeave(&lock);
    });
    // The waiter marks the busy word 2 before it sleeps; wait for that mark (bounded) so the leave
    // below really has a sleeper to wake.
    for (int k = 0; k < 20000 && lock.busy.load() != 2; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(2u, lock.busy.load()) << "the waiter never marked itself asleep";
    EXPECT_EQ(0, got.load());
    NetLockLeave(&lock);
    EXPECT_EQ(0, got.load()) << "one of two leaves released the lock";
    NetLockLeave(&lock);
    waiter.join(); // hangs (and the fresh copy is killed) when the leave forgets its sleeper
    EXPECT_EQ(1, got.load());
    EXPECT_FALSE(NetLockHeld(&lock));
    EXPECT_EQ(1, NetLockTry(&lock)) << "the lock is free once the waiter left";
    NetLockLeave(&lock);
    NetLockDestroy(&lock);
}

namespace {
std::vector<int> gCalls;
int gTaskIds[40];
void RecordTask(void* user) { gCalls.push_back(*static_cast<int*>(user)); }
void DeleteSelfAndNext(void* user)
{
    gCalls.push_back(*static_cast<int*>(user));
    NetLibDelPeriodicTask(RecordTask, &gTaskIds[2]);
}
} // namespace

TEST(NetPeriodic, DeletedTaskIsNotCalledAndTheTableCompacts)
{
    NetLibRunPeriodicTasks(); // compacts entries a stopped library left cleared
    ASSERT_EQ(0, NetLibPeriodicTaskCount()) << "no library may run in this test";
    for (int k = 0; k < 40; ++k)
        gTaskIds[k] = k;
    gCalls.clear();
    ASSERT_EQ(0, NetLibAddPeriodicTask(RecordTask, &gTaskIds[0]));
    ASSERT_EQ(0, NetLibAddPeriodicTask(DeleteSelfAndNext, &gTaskIds[1]));
    ASSERT_EQ(0, NetLibAddPeriodicTask(RecordTask, &gTaskIds[2]));
    ASSERT_EQ(0, NetLibAddPeriodicTask(RecordTask, &gTaskIds[3]));
    NetLibRunPeriodicTasks();
    // Task 2 was deleted by task 1 during the pass: its hole took the last entry (3).
    EXPECT_EQ((std::vector<int>{0, 1, 3}), gCalls);
    EXPECT_EQ(3, NetLibPeriodicTaskCount());
    gCalls.clear();
    NetLibRunPeriodicTasks();
    EXPECT_EQ((std::vector<int>{0, 1, 3}), gCalls);
    NetLibDelPeriodicTask(RecordTask, &gTaskIds[0]);
    NetLibDelPeriodicTask(DeleteSelfAndNext, &gTaskIds[1]);
    NetLibDelPeriodicTask(RecordTask, &gTaskIds[3]);
    NetLibRunPeriodicTasks();
    EXPECT_EQ(0, NetLibPeriodicTaskCount());
}

TEST(NetPeriodic, ThirtyThirdTaskIsRefused)
{
    NetLibRunPeriodicTasks();
    ASSERT_EQ(0, NetLibPeriodicTaskCount());
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ(0, NetLibAddPeriodicTask(RecordTask, &gTaskIds[k]));
    EXPECT_EQ(-1, NetLibAddPeriodicTask(RecordTask, &gTaskIds[32]));
    EXPECT_EQ(32, NetLibPeriodicTaskCount());
    gCalls.clear();
    NetLibRunPeriodicTasks();
    EXPECT_EQ(32u, gCalls.size());
    for (int k = 0; k < 32; ++k)
        NetLibDelPeriodicTask(RecordTask, &gTaskIds[k]);
    NetLibRunPeriodicTasks();
    EXPECT_EQ(0, NetLibPeriodicTaskCount());
}

TEST(NetMemGroup, SeventeenPushesKeepSixteenAndDefaultStays)
{
    EXPECT_EQ(NetSel("dflt"), NetMemGroupCurrent());
    NetMemGroupPop();
    EXPECT_EQ(NetSel("dflt"), NetMemGroupCurrent());
    for (uint32_t k = 1; k <= 17; ++k)
        NetMemGroupPush(k);
    EXPECT_EQ(16u, NetMemGroupCurrent());
    for (int k = 0; k < 16; ++k)
        NetMemGroupPop();
    EXPECT_EQ(NetSel("dflt"), NetMemGroupCurrent());
}

namespace {
bool NoAdapter(uint8_t*) { return false; }
bool FakeAdapter(uint8_t* a)
{
    const uint8_t bytes[6] = {0x00, 0x1b, 0x21, 0xAB, 0xcd, 0xEF};
    std::memcpy(a, bytes, 6);
    return true;
}

struct NetworkFixture : ::testing::Test {
    RecordingAllocator alloc;
    void SetUp() override { ASSERT_EQ(0, NetworkStartup(nullptr)); }
    void TearDown() override
    {
        NetworkShutdown(nullptr);
        host::SetAdapterAddressSource(nullptr);
        EXPECT_TRUE(alloc.Live().empty()) << "the network library leaked blocks";
    }
};

std::vector<uint32_t> gIdleTimes;
void IdleRecord(void*, uint32_t now) { gIdleTimes.push_back(now); }
} // namespace

TEST_F(NetworkFixture, StatusSelectorsAndConnect)
{
    EXPECT_EQ(-1, NetworkStartup(nullptr));
    EXPECT_EQ(1, NetworkStatus(NetSel("open"), 0, nullptr, 0));
    EXPECT_EQ(int(NetSel("-dsc")), NetworkStatus(NetSel("conn"), 0, nullptr, 0));
    EXPECT_EQ(0, NetworkStatus(NetSel("onln"), 0, nullptr, 0));
    UpnpClient* upnp = NetworkUpnpClient();
    ASSERT_NE(nullptr, upnp);
    EXPECT_EQ(int(NetSel("idle")), UpnpClientStatus(upnp, NetSel("ctrl"), nullptr, 0));
    EXPECT_EQ(0, NetworkConnect(0, 0, 0));
    EXPECT_EQ(int(NetSel("+onl")), NetworkStatus(NetSel("conn"), 0, nullptr, 0));
    EXPECT_EQ(1, NetworkStatus(NetSel("onln"), 0, nullptr, 0));
    // Going online starts the port mapper's discovery macro (its first command runs at once),
    // once per transition.
    EXPECT_EQ(int(NetSel("disc")), UpnpClientStatus(upnp, NetSel("ctrl"), nullptr, 0));
    EXPECT_EQ(int(NetSel("disc")), UpnpClientStatus(upnp, NetSel("macr"), nullptr, 0));
    EXPECT_EQ(-1, UpnpClientControl(upnp, NetSel("disc"), 0, nullptr, nullptr)) << "busy discovering";
    NetworkConnect(0, 0, 0);
    EXPECT_EQ(int(NetSel("disc")), UpnpClientStatus(upnp, NetSel("macr"), nullptr, 0));
    // Stop before any idle pass sends the discovery request off this machine.
    EXPECT_EQ(0, UpnpClientControl(upnp, NetSel("abrt"), 0, nullptr, nullptr));
    EXPECT_EQ(1, UpnpClientStatus(upnp, NetSel("idle"), nullptr, 0));
    NetworkDisconnect();
    EXPECT_EQ(int(NetSel("-dsc")), NetworkStatus(NetSel("conn"), 0, nullptr, 0));
    EXPECT_EQ(1, NetworkStatus(NetSel("bbnd"), 0, nullptr, 0));
    EXPECT_EQ(4, NetworkStatus(NetSel("type"), 0, nullptr, 0));
    EXPECT_EQ(-1, NetworkStatus(NetSel("zzzz"), 0, nullptr, 0));
    EXPECT_EQ(int(NetworkLocalAddress()), NetworkStatus(NetSel("addr"), 0, nullptr, 0));
    // Every block carries a module tag.
    const auto tags = alloc.TagsSeen();
    EXPECT_NE(tags.end(), std::find(tags.begin(), tags.end(), NetSel("ncon")));
    EXPECT_NE(tags.end(), std::find(tags.begin(), tags.end(), NetSel("twsk")));
}

TEST(NetworkState, WithoutStateEverySelectorButOpenIsMinusOne)
{
    EXPECT_EQ(0, NetworkStatus(NetSel("open"), 0, nullptr, 0));
    EXPECT_EQ(-1, NetworkStatus(NetSel("conn"), 0, nullptr, 0));
    EXPECT_EQ(-1, NetworkShutdown(nullptr));
    EXPECT_STREQ("", NetworkMacAddressText());
}

TEST_F(NetworkFixture, AdapterAddress)
{
    host::SetAdapterAddressSource(&NoAdapter);
    uint8_t buf[16];
    std::memset(buf, 0x55, sizeof(buf));
    EXPECT_EQ(-1, NetworkStatus(NetSel("macx"), 0, buf, 16)) << "no adapter must not report success";
    EXPECT_STREQ("", NetworkMacAddressText());
    host::SetAdapterAddressSource(&FakeAdapter);
    EXPECT_EQ(1, NetworkStatus(NetSel("macx"), 0, buf, 16));
    EXPECT_EQ(0xAB, buf[3]);
    EXPECT_STREQ("$001b21abcdef", NetworkMacAddressText());
    host::SetAdapterAddressSource(&NoAdapter);
    EXPECT_STREQ("$001b21abcdef", NetworkMacAddressText()) << "read once and kept";
}

TEST_F(NetworkFixture, IdleDispatchRunsAtMostEveryFiveMilliseconds)
{
    ManualTick tick(0xFFFFFFF0u); // close to the wrap of the millisecond clock
    int user = 0;
    EXPECT_EQ(0, NetIdleAdd(IdleRecord, &user));
    EXPECT_EQ(-1, NetIdleAdd(IdleRecord, &user));
    gIdleTimes.clear();
    NetIdleDispatch();
    EXPECT_EQ(1u, gIdleTimes.size()) << "the first dispatch runs at once";
    tick.Advance(3);
    NetIdleDispatch();
    EXPECT_EQ(1u, gIdleTimes.size()) << "3 ms later nothing runs";
    tick.Advance(14); // crosses the wrap
    NetIdleDispatch();
    ASSERT_EQ(2u, gIdleTimes.size());
    EXPECT_EQ(1u, gIdleTimes[1]);
    EXPECT_EQ(0, NetIdleDel(IdleRecord, &user));
    EXPECT_EQ(-1, NetIdleDel(IdleRecord, &user));
    // The port mapper of the network state holds one of the 32 entries.
    int users[32];
    for (int k = 0; k < 31; ++k)
        ASSERT_EQ(0, NetIdleAdd(IdleRecord, &users[k]));
    EXPECT_EQ(-2, NetIdleAdd(IdleRecord, &users[31]));
    NetIdleClear();
}
