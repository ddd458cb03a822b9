/*
 * Checks that a lock taken twice by one thread keeps a second thread out until the second unlock,
 * and that the hold count returns to zero.
 */
#include "packages/dresk/Dresk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

TEST(DreskLock, InitMarksTheLibraryAndTheLockIsRecursive)
{
    EXPECT_EQ(Dresk::Init(), 0);
    EXPECT_TRUE(Dresk::IsInitialised());
    EXPECT_EQ(Dresk::Lock(), 0);
    EXPECT_EQ(Dresk::Lock(), 0);
    EXPECT_EQ(Dresk::GetLockCount(), 2);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        Dresk::Lock();
        entered = true;
        Dresk::Unlock();
    });
    // Gives the other thread time to reach its own Lock call, so finding it outside means
    // something.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    EXPECT_EQ(Dresk::Unlock(), 0);
    EXPECT_FALSE(entered.load()); // still held once
    EXPECT_EQ(Dresk::Unlock(), 0);
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(Dresk::GetLockCount(), 0);
}
