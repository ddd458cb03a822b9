#include "packages/ostrel/OstrelExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<int> g_order;

template <int N>
void Callback() { g_order.push_back(N); }

template <int... N>
std::vector<OstrelExitCallback> MakeCallbacks(std::integer_sequence<int, N...>)
{
    return {&Callback<N>...};
}
const std::vector<OstrelExitCallback> kCallbacks = MakeCallbacks(std::make_integer_sequence<int, 66>{});

class ExitTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ostrel_atexit_run(); // start from an empty table
        g_order.clear();
    }
    void TearDown() override
    {
        ostrel_atexit_run();
        g_order.clear();
    }
};

TEST_F(ExitTable, SameCallbackTwiceTakesOneSlot)
{
    EXPECT_TRUE(ostrel_atexit_add(kCallbacks[0]));
    EXPECT_TRUE(ostrel_atexit_add(kCallbacks[0]));
    for (int i = 1; i < kOstrelExitCallbackCount; ++i)
        EXPECT_TRUE(ostrel_atexit_add(kCallbacks[i])) << i;
    ostrel_atexit_run();
    EXPECT_EQ(g_order.size(), size_t(kOstrelExitCallbackCount));
}

TEST_F(ExitTable, SixtyFifthDistinctCallbackIsNotStored)
{
    for (int i = 0; i < kOstrelExitCallbackCount; ++i)
        ASSERT_TRUE(ostrel_atexit_add(kCallbacks[i])) << i;
    EXPECT_FALSE(ostrel_atexit_add(kCallbacks[64]));
    EXPECT_TRUE(ostrel_atexit_add(kCallbacks[5])); // already present
    ostrel_atexit_run();
    ASSERT_EQ(g_order.size(), size_t(kOstrelExitCallbackCount));
    for (int n : g_order)
        EXPECT_NE(n, 64);
}

TEST_F(ExitTable, RunCallsLastSlotFirstAndEmptiesTheTable)
{
    for (int i : {3, 1, 4, 10})
        ASSERT_TRUE(ostrel_atexit_add(kCallbacks[i]));
    ostrel_atexit_remove(kCallbacks[1]); // frees slot 1 ...
    ASSERT_TRUE(ostrel_atexit_add(kCallbacks[9])); // ... which the next addition takes
    ostrel_atexit_remove(kCallbacks[42]); // not present: nothing happens
    ostrel_atexit_run();
    EXPECT_EQ(g_order, (std::vector<int>{10, 4, 9, 3}));
    g_order.clear();
    ostrel_atexit_run();
    EXPECT_TRUE(g_order.empty());
    EXPECT_FALSE(ostrel_atexit_add(nullptr));
}

void SayBye() { std::fputs("exit callback ran\n", stderr); }

TEST(OstrelExitDeathTest, ExitRunsTheCallbacksAndEndsWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ostrel_atexit_add(&SayBye);
            ostrel_exit();
        },
        ::testing::ExitedWithCode(0), "exit callback ran");
}

} // namespace
