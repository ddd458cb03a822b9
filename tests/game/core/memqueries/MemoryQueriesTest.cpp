/*
 * Checks how much memory a pool number reports as free, and which pool a pointer belongs to. The
 * first tests use override records over invented address ranges, which are compared but never read
 * or written. The last one builds a real heap from a script and compares the answers with the
 * framework's own accounting. The pool table, the state values and the category table are global,
 * so tests put them back afterwards.
 */
#include "game/core/memory/MemoryQueries.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/PoolTable.h"
#include "packages/memoryframework/TestHeaps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A pool override record over a fixed address range whose total-free query answers a set value.
struct FakePool {
    // The record points back at this object, so it must stay in place while installed. No free
    // query is set here; a test that needs one adds it.
    explicit FakePool(uintptr_t start, size_t size, int free = 0) : freeBytes(free)
    {
        record.name = "test pool";
        record.user = this;
        record.rangeStart = start;
        record.rangeSize = size;
    }
    bPoolOverride record;
    int freeBytes;
};

class MemoryQueries : public ::testing::Test {
protected:
    // The records are locals of the test bodies and are already destroyed here, so the table must
    // drop its pointers before another test looks at it. The two state values are cleared by calls
    // of their own.
    void TearDown() override
    {
        bResetPoolTable();
        bSetPoolStateValue(7, 0);
        bSetPoolStateValue(11, 0);
    }
};

} // namespace

TEST_F(MemoryQueries, APoolWithoutCategoryOrRecordHasNothingFree)
{
    bResetPoolTable();
    EXPECT_EQ(bCountFreeMemory(3), 0);
    EXPECT_EQ(bCountFreeMemory(7), 0);
    // Numbers below and above the pools used here also answer zero, so a caller may pass them
    // without a check.
    EXPECT_EQ(bCountFreeMemory(-1), 0);
    EXPECT_EQ(bCountFreeMemory(32), 0);
}

TEST_F(MemoryQueries, AnOverrideRecordAnswersWithItsOwnQuery)
{
    FakePool pool(0x10000000, 0x1000, 12345);
    pool.record.totalFree = [](void* user) { return static_cast<FakePool*>(user)->freeBytes; };
    bSetPoolOverride(9, &pool.record);
    EXPECT_EQ(bCountFreeMemory(9), 12345);
    // A changed value shows up in the next call, so the answer is asked for each time and not
    // cached.
    pool.freeBytes = 7;
    EXPECT_EQ(bCountFreeMemory(9), 7);
}

TEST_F(MemoryQueries, TheArenaFlagNeedsThePointerInPoolSevenOrElevenAndThatPoolsState)
{
    FakePool seven(0x20000000, 0x1000);
    FakePool eleven(0x30000000, 0x1000);
    FakePool nine(0x40000000, 0x1000);
    bSetPoolOverride(7, &seven.record);
    bSetPoolOverride(11, &eleven.record);
    bSetPoolOverride(9, &nine.record);
    const void* in7 = reinterpret_cast<const void*>(uintptr_t(0x20000010));
    // 0x30000FFF is the last byte of the range 0x30000000 + 0x1000, and 0x30001000 is the first
    // one outside it.
    const void* in11 = reinterpret_cast<const void*>(uintptr_t(0x30000FFF));
    const void* in9 = reinterpret_cast<const void*>(uintptr_t(0x40000010));
    const void* past11 = reinterpret_cast<const void*>(uintptr_t(0x30001000));
    // Any nonzero state raises the flag, negative ones such as -4 included, and each pool's state
    // affects only its own pointers.
    struct Case {
        int32_t state7, state11;
        bool flag7, flag11;
    } cases[] = {{0, 0, false, false}, {1, 0, true, false}, {0, -4, false, true}, {64, 64, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state7 * 100 + c.state11);
        bSetPoolStateValue(7, c.state7);
        bSetPoolStateValue(11, c.state11);
        EXPECT_EQ(bArenaFlagForPointer(in7), c.flag7);
        EXPECT_EQ(bArenaFlagForPointer(in11), c.flag11);
        EXPECT_FALSE(bArenaFlagForPointer(in9));
        EXPECT_FALSE(bArenaFlagForPointer(past11));
        EXPECT_FALSE(bArenaFlagForPointer(nullptr));
    }
    EXPECT_EQ(bPoolOfPointer(in7), 7);
    EXPECT_EQ(bPoolOfPointer(in11), 11);
    // Pool 9 has a record covering this address, yet the lookup does not report it.
    EXPECT_EQ(bPoolOfPointer(in9), -1);
    bSetPoolStateValue(9, 5); // only pools 7 and 11 have a state value
    EXPECT_EQ(bGetPoolStateValue(9), 0);
}

using GeneralHeapQuery = MemoryFrameworkTest::Framework;

TEST_F(GeneralHeapQuery, PoolZeroAnswersTheGeneralHeapsSizeLessItsAllocatedBytes)
{
    // Pool 0 must have no override here, or the record would answer in place of the general heap.
    bResetPoolTable();
    // Both categories draw on the same 1M heap, so allocations in either one reduce what pool 0
    // has free.
    Run("AddAllocator SKD_PP PPMallocMutex [ size = 1M, pagesize = 64k, permanent = 0 ]\n"
        "AddCategory Global [ budget = 0 ]\n"
        "AddCategoryAllocator Global SKD_PP [ defaultalignment = 16, tracking = 1 ]\n"
        "AddCategory FE [ budget = 0 ]\n"
        "AddCategoryAllocator FE SKD_PP [ defaultalignment = 16, tracking = 1 ]\n");
    ASSERT_NE(MemoryFramework::FindAllocator("SKD_PP"), nullptr);
    EXPECT_EQ(bCountFreeMemory(0), int64_t(1) << 20);
    void* a = MemoryFramework::AllocateInCategory(1000, "Global", "a", MemoryFramework::kAllocPermanent);
    void* b = MemoryFramework::AllocateInCategory(5000, "FE", "b", MemoryFramework::kAllocPermanent);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    int64_t used = 0;
    for (const char* name : {"Global", "FE"})
        used += int64_t(MemoryFramework::GetCategory(name)->GetEntry(0).size);
    // The entries may count more than the 1000 + 5000 bytes requested, so the exact free size is
    // derived from their sum.
    EXPECT_GE(used, 6000);
    EXPECT_EQ(bCountFreeMemory(0), (int64_t(1) << 20) - used);
    // Other pools answer their category's available memory: pools 9 and 10 are FE's.
    MemoryCategoryTable saved = gMemoryCategoryTable;
    // Pools 9 and 10 reach their category through this index, which is looked up by name because
    // the script has just created the category.
    gMemoryCategoryTable.FE = MemoryFramework::FindCategoryIndex("FE");
    ASSERT_GE(gMemoryCategoryTable.FE, 0);
    EXPECT_EQ(bCountFreeMemory(9), MemoryFramework::GetCategoryAvailableMemory(gMemoryCategoryTable.FE));
    EXPECT_EQ(bCountFreeMemory(10), bCountFreeMemory(9));
    EXPECT_LT(bCountFreeMemory(9), int64_t(1) << 20);
    gMemoryCategoryTable = saved;
    // Each block goes back to the category it came from, after which the full 1048576 bytes are
    // free again.
    MemoryFramework::FreeInCategory("Global", a);
    MemoryFramework::FreeInCategory("FE", b);
    EXPECT_EQ(bCountFreeMemory(0), int64_t(1) << 20);
}
