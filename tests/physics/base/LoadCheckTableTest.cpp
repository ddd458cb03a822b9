// The per-class load checks every reader runs: each library adds its own and all of them run,
// so adding one never drops another's.
#include <gtest/gtest.h>

#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkLoadedObjectCheck.h"
#include "physics/base/string/hkString.h"

namespace {

int g_loadCheckTableCallsA = 0;
int g_loadCheckTableCallsB = 0;

// Refuses objects of its own made-up class only, so other tests' loads are not affected.
hkResult loadCheckTableRefuseA(const char* className, const void*)
{
    ++g_loadCheckTableCallsA;
    return hkStringCompare(className, "LoadCheckTableClassA") == 0 ? HK_FAILURE : HK_SUCCESS;
}

hkResult loadCheckTableRefuseB(const char* className, const void*)
{
    ++g_loadCheckTableCallsB;
    return hkStringCompare(className, "LoadCheckTableClassB") == 0 ? HK_FAILURE : HK_SUCCESS;
}

TEST(LoadCheckTable, EveryAddedCheckRunsOnce)
{
    ASSERT_EQ(hkLoadedObjectCheck::addLoadCheck(&loadCheckTableRefuseA), HK_SUCCESS);
    ASSERT_EQ(hkLoadedObjectCheck::addLoadCheck(&loadCheckTableRefuseB), HK_SUCCESS);
    ASSERT_EQ(hkLoadedObjectCheck::addLoadCheck(&loadCheckTableRefuseA), HK_SUCCESS);
    EXPECT_EQ(hkLoadedObjectCheck::addLoadCheck(nullptr), HK_FAILURE);
    const int object = 0;
    g_loadCheckTableCallsA = g_loadCheckTableCallsB = 0;
    EXPECT_EQ(hkLoadedObjectCheck::runLoadCheck("LoadCheckTableClassC", &object), HK_SUCCESS);
    EXPECT_EQ(g_loadCheckTableCallsA, 1) << "a check added twice runs once";
    EXPECT_EQ(g_loadCheckTableCallsB, 1);
    EXPECT_EQ(hkLoadedObjectCheck::runLoadCheck("LoadCheckTableClassA", &object), HK_FAILURE);
    EXPECT_EQ(hkLoadedObjectCheck::runLoadCheck("LoadCheckTableClassB", &object), HK_FAILURE)
        << "the later check runs although an earlier one was added first";
}

TEST(LoadCheckTable, FinishedChecksAndTheReaderSlotRunToo)
{
    ASSERT_EQ(hkLoadedObjectCheck::addFinishedCheck(&loadCheckTableRefuseB), HK_SUCCESS);
    ASSERT_EQ(hkLoadedObjectCheck::addLoadCheck(&loadCheckTableRefuseB), HK_SUCCESS); // whichever test runs first
    const int object = 0;
    EXPECT_EQ(hkLoadedObjectCheck::runFinishedCheck("LoadCheckTableClassB", &object), HK_FAILURE);
    EXPECT_EQ(hkLoadedObjectCheck::runFinishedCheck("LoadCheckTableClassC", &object), HK_SUCCESS);

    // a check set through the binary reader's own slot runs beside the added ones
    const hkBinaryPackfileReader::LoadCheck previous = hkBinaryPackfileReader::getLoadCheck();
    hkBinaryPackfileReader::setLoadCheck([](const char* className, const void*) {
        return hkStringCompare(className, "LoadCheckTableClassD") == 0 ? HK_FAILURE : HK_SUCCESS;
    });
    EXPECT_EQ(hkLoadedObjectCheck::runLoadCheck("LoadCheckTableClassD", &object), HK_FAILURE);
    EXPECT_EQ(hkLoadedObjectCheck::runLoadCheck("LoadCheckTableClassB", &object), HK_FAILURE);
    hkBinaryPackfileReader::setLoadCheck(previous);
    EXPECT_EQ(hkLoadedObjectCheck::runLoadCheck("LoadCheckTableClassD", &object), HK_SUCCESS);
}

} // namespace
