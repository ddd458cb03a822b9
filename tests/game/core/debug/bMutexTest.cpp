/*
 * Exercises the mutex wrapper, from its state before Create to use after Destroy, and the record
 * of which thread is the main one. Lock and Unlock return the nesting depth left after the call,
 * or -1 when no mutex exists.
 */
#include "game/core/debug/bMutex.h"
#include "game/core/debug/bThread.h"
#include "game/core/debug/bTicker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(bMutexLock, NothingToLockBeforeCreate)
{
    bMutex lock;
    EXPECT_FALSE(lock.IsCreated());
    EXPECT_EQ(lock.Lock(), -1);
    EXPECT_EQ(lock.Unlock(), -1);
    lock.Destroy();
    EXPECT_FALSE(lock.IsCreated());
}

TEST(bMutexLock, RecursiveForItsHolderExclusiveForOthers)
{
    bMutex lock;
    lock.Create();
    ASSERT_TRUE(lock.IsCreated());
    EXPECT_EQ(lock.Lock(), 1);
    EXPECT_EQ(lock.Lock(), 2);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Lock();
        entered = true;
        lock.Unlock();
    });
    // The depth goes from 2 to 1, so this thread still holds the lock and the other one must keep
    // waiting.
    EXPECT_EQ(lock.Unlock(), 1);
    // Gives the other thread time to enter wrongly. A slow start of that thread cannot fail the
    // check, since it expects no entry.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(lock.Unlock(), 0);
    other.join();
    EXPECT_TRUE(entered.load());
    lock.Destroy();
    EXPECT_FALSE(lock.IsCreated());
    EXPECT_EQ(lock.Lock(), -1);
    lock.Create(); // can be built again
    EXPECT_EQ(lock.Lock(), 1);
    EXPECT_EQ(lock.Unlock(), 0);
}

TEST(bMainThread, RecordedThreadIsTheMainThread)
{
    bInitTimersAndMainThread();
    EXPECT_GT(bGetTickerMillisecondsPerTick(), 0.0f);
    EXPECT_TRUE(bIsMainThread());
    EXPECT_EQ(bRecordMainThread(), zt::core::thread::GetCurrentThreadHandle());
    std::atomic<bool> otherIsMain{true};
    std::thread other([&] { otherIsMain = bIsMainThread(); });
    other.join();
    EXPECT_FALSE(otherIsMain.load());
    bSleep(1);
    bResetTicker();
}

} // namespace
