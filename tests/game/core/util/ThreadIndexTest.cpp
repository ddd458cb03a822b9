/*
 * Checks that a thread receives a small index on its first call and the same one on later calls.
 * Indices are handed out in order from a process-wide table of limited size, and a thread that
 * finds it full gets a negative value. The test that fills the table therefore runs in a child
 * process.
 */
#include "game/core/util/ThreadIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

TEST(ThreadIndex, EachThreadGetsTheNextIndexOnce)
{
    const int32_t mine = GetThreadIndex();
    ASSERT_GE(mine, 0);
    EXPECT_EQ(GetThreadIndex(), mine);
    const uint32_t before = GetIndexedThreadCount();
    // Starts at a value no thread is given, so an assignment that never happened would show.
    int32_t other = -5;
    int32_t otherAgain = -5;
    std::thread t([&] {
        other = GetThreadIndex();
        otherAgain = GetThreadIndex();
    });
    t.join();
    // Indices count up from zero, so the next one equals the number of threads indexed so far.
    EXPECT_EQ(other, int32_t(before));
    EXPECT_EQ(otherAgain, other);
    EXPECT_EQ(GetIndexedThreadCount(), before + 1);
    EXPECT_EQ(GetThreadIndex(), mine);
}

// Runs in a child process, since it fills the process-wide table.
void ManyThreadsAtOnce()
{
    // Holds all threads back until they exist, so that their first calls collide.
    std::atomic<bool> go{false};
    const uint32_t start = GetIndexedThreadCount();
    const int threads = 200;
    std::vector<int32_t> got(threads, -2);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) {
        pool.emplace_back([&, i] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            // Each thread writes only its own element, so the vector needs no lock.
            got[size_t(i)] = GetThreadIndex();
        });
    }
    go = true;
    for (auto& t : pool) {
        t.join();
    }
    std::vector<int32_t> given;
    int refused = 0;
    for (int32_t v : got) {
        if (v < 0) {
            ++refused;
        } else {
            given.push_back(v);
        }
    }
    // Sorting puts equal indices side by side, which adjacent_find relies on.
    std::sort(given.begin(), given.end());
    const bool distinct = std::adjacent_find(given.begin(), given.end()) == given.end();
    const bool allTaken = given.size() == kMaxIndexedThreads - start;
    const bool inRange = given.empty() || (given.front() >= int32_t(start) && given.back() < kMaxIndexedThreads);
    // The parent sees only the exit code, so all the checks are folded into it.
    std::exit(distinct && allTaken && inRange && refused == threads - int(given.size()) ? 0 : 1);
}

TEST(ThreadIndexDeathTest, SimultaneousFirstCallsTakeDistinctPlacesAndAFullTableRefuses)
{
    // This style starts the test binary afresh for the child instead of only forking the running
    // process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ManyThreadsAtOnce(), ::testing::ExitedWithCode(0), "");
}

} // namespace
