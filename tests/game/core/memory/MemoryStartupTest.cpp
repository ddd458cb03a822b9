// The allocation front end over the real memory framework, started by the first allocation.
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/AttribAllocator.h"
#include "game/core/memory/FastMem.h"
#include "game/core/memory/HeapAllocators.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/PoolTable.h"
#include "game/core/memory/SlotPool.h"
#include "game/core/memory/bMalloc.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/Tracker.h"
#include "tests/game/core/memory/TestAllocators.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace {

// The framework started here is shared by the whole process, so each test gives back what it takes
// and removes its overrides.
class MemoryStartupTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so that the tests need not depend on which of
    // them runs first.
    static void SetUpTestSuite()
    {
        // The first allocation from a pool without an override starts the framework.
        void* first = bMalloc(32, 0, 0);
        ASSERT_NE(first, nullptr);
        bFree(first);
    }
};

TEST_F(MemoryStartupTest, TheFirstAllocationStartsTheFrameworkAndFillsTheCategoryTable)
{
    EXPECT_TRUE(IsMemoryFrameworkStarted());
    const MemoryCategoryTable& t = gMemoryCategoryTable;
    // The table must agree with a lookup by name, because callers pass its indices straight to
    // bMalloc.
    struct Case {
        int index;
        const char* name;
    } cases[] = {{t.Global, "Global"},       {t.FE, "FE"},
                 {t.Rendering, "Rendering"}, {t.Audio, "Audio"},
                 {t.VodoAudio, "VodoAudio"}, {t.GamePlay, "GamePlay"},
                 {t.Cars, "Cars"},           {t.World, "World"},
                 {t.Animation, "Animation"}, {t.Online, "Online"},
                 {t.Debug, "Debug"},         {t.MainDamage, "MainDamage"},
                 {t.SQL, "SQL"},             {t.Transient, "Transient"},
                 {t.ResourcesGlobal, "ResourcesGlobal"}, {t.Rudar, "Rudar"}};
    for (const Case& c : cases) {
        EXPECT_GE(c.index, 0) << c.name;
        EXPECT_EQ(c.index, MemoryFramework::FindCategoryIndex(c.name)) << c.name;
    }
    // This entry names no category and keeps -1, while the entries above must be 0 or greater.
    EXPECT_EQ(t.Unused, -1);
    for (int pool = 0; pool < 32; ++pool)
        EXPECT_EQ(bGetPoolInfo(pool)->inUse, pool <= 17) << pool;
    // Several pools may share a category, as 0, 1, 2 and 14 do. Pools 3, 7 and 11 are marked in
    // use although no category stands behind them, so the two properties have to be checked
    // separately.
    struct PoolCase {
        int pool;
        int category;
    } pools[] = {{0, t.Global}, {1, t.Global}, {2, t.Global}, {14, t.Global}, {4, t.MainDamage}, {5, t.Audio},
                 {6, t.VodoAudio}, {8, t.Online}, {9, t.FE}, {10, t.FE}, {12, t.GamePlay}, {13, t.GamePlay},
                 {3, -1}, {7, -1}, {11, -1}, {31, -1}};
    for (const PoolCase& c : pools)
        EXPECT_EQ(bPoolCategory(c.pool), c.category) << c.pool;
}

// Private memory the process has brought in (anonymous pages), from /proc/self/status.
size_t ResidentAnonymousBytes()
{
    // Stays 0 if the file cannot be opened or has no such line, and 0 also satisfies the upper
    // limit tested below.
    size_t kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        // Stops at the first line that matches; sscanf returns 1 only once the number has been
        // read.
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "RssAnon: %zu kB", &kb) == 1)
                break;
        std::fclose(f);
    }
    return kb * 1024;
}

TEST_F(MemoryStartupTest, TheWorldBlockIsKeptForTheStreamingPools)
{
    void* world = GetWorldStreamingBlock();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(world) % 128, 0u);
    EXPECT_GE(GetSizeByAddress(world), kWorldStreamingBlockSize);
}

TEST_F(MemoryStartupTest, TheWorldBlockReadsFilledButTakesNoMemoryUntilUsed)
{
    // Start-up filled the block with the World category's clear-alloc byte without bringing its
    // pages into memory.
    EXPECT_LT(ResidentAnonymousBytes(), kWorldStreamingBlockSize / 4);
    // The resident size is measured before this point, so the reads below cannot affect it.
    const auto* world = static_cast<const unsigned char*>(GetWorldStreamingBlock());
    ASSERT_NE(world, nullptr);
    // The step is not a multiple of the page size, so the samples fall at varying offsets within
    // their pages. The last byte gets its own check, as the steps need not land on it.
    for (size_t at = 0; at < kWorldStreamingBlockSize; at += 1000003)
        ASSERT_EQ(world[at], 0xAA) << at;
    EXPECT_EQ(world[kWorldStreamingBlockSize - 1], 0xAA);
}

TEST_F(MemoryStartupTest, AlignmentAndOffsetFlagsReachTheHeaps)
{
    // The offset has bits of its own: 0x100000 stands for 8, so that block starts 120 bytes past a
    // multiple of 128. The last case shows that a request without alignment bits still gets 4.
    struct Case {
        size_t size;
        uint32_t flags;
        uint32_t alignment;
        uint32_t offset;
    } cases[] = {{16, 0x400, 16, 0},       {24, 0x2000, 128, 0},      {5000, 0x2000, 128, 0},
                 {5000, 0x2000 | 0x100000, 128, 8}, {100000, 0x1000 | 0x40, 64, 0}, {3, 0, 4, 0}};
    for (const Case& c : cases) {
        void* p = bMalloc(c.size, c.flags, gMemoryCategoryTable.Global);
        ASSERT_NE(p, nullptr) << c.size;
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + c.offset) % c.alignment, 0u) << c.size << " " << std::hex << c.flags;
        // Writes each requested byte before the free, so that a block shorter than promised would
        // overwrite what follows it.
        std::memset(p, 0x11, c.size);
        bFree(p);
    }
}

TEST_F(MemoryStartupTest, TheGlobalDeleteFreesTrackedAndUntrackedBlocks)
{
    void* small = bMalloc(40, 0, gMemoryCategoryTable.Global);   // small-block heap: untracked
    void* large = bMalloc(40000, 0, gMemoryCategoryTable.Global); // general heap: tracked
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    // Tracking alone cannot tell bFree who owns a block: small ones are missing from it and must
    // be found by their address.
    EXPECT_FALSE(MemoryFramework::IsTracked(small));
    EXPECT_TRUE(MemoryFramework::IsTracked(large));
    EXPECT_GE(GetSizeByAddress(small), 40u);
    EXPECT_GE(GetSizeByAddress(large), 40000u);
    bFree(small);
    bFree(large);
    EXPECT_FALSE(MemoryFramework::IsTracked(large));
    // The freed blocks are handed out again.
    void* again = bMalloc(40000, 0, gMemoryCategoryTable.Global);
    // Getting the same address back depends on no other general-heap allocation coming between the
    // free and this request.
    EXPECT_EQ(again, large);
    bFree(again);
}

TEST_F(MemoryStartupTest, AnOverrideRangeWinsOverTheFramework)
{
    void* block = bMalloc(64, 0, gMemoryCategoryTable.Global);
    int frees = 0;
    bPoolOverride record;
    record.user = &frees;
    record.rangeStart = reinterpret_cast<uintptr_t>(block);
    record.rangeSize = 64;
    // Only counts the call and leaves the memory alone, so the block still belongs to the
    // framework and can really be freed later.
    record.free = [](void* user, void*) { ++*static_cast<int*>(user); };
    {
        // Pool 30 is not used by the framework. The inner scope ends the override before the
        // second free.
        ScopedPoolOverride scoped(30, &record);
        bFree(block);
        EXPECT_EQ(frees, 1);
    }
    bFree(block); // now the framework takes it back
    EXPECT_EQ(frees, 1);
}

TEST_F(MemoryStartupTest, AnUnknownCategoryIndexIsServedAsGlobal)
{
    // Indices above the table and below zero must both be caught before they are used for a
    // lookup.
    void* p = bMalloc(64, 0, 999);
    ASSERT_NE(p, nullptr);
    bFree(p);
    p = bMalloc(64, 0, -5);
    ASSERT_NE(p, nullptr);
    bFree(p);
}

TEST_F(MemoryStartupTest, RequestsNearTheTopOfTheSizeRangeReturnNull)
{
    EXPECT_EQ(bMalloc(~size_t(0), 0, 0), nullptr);
    // Room for a 128-byte alignment would push this size past the top of the range, and a wrapped
    // sum would look like a small, valid request.
    EXPECT_EQ(bMalloc(~size_t(0) - 100, 0x2000, 0), nullptr);
    // The limit itself is already refused, so it is an exclusive bound.
    EXPECT_EQ(bMalloc(kMaxMallocSize, 0, 0), nullptr);
}

TEST_F(MemoryStartupTest, PointerNodesComeFromTheirSlotPool)
{
    bPNode* a = bMallocPNode();
    bPNode* b = bMallocPNode();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // A new node starts out cleared, so callers may link it without resetting its fields.
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(a->pointer, nullptr);
    SlotPoolList& list = bGetSlotPoolList();
    SlotPool* pool = nullptr;
    // The list is circular, so the walk ends when the next pool is the head again. Testing p first
    // covers an empty list, and testing pool ends the loop at the first match.
    for (SlotPool* p = list.head; p && !pool; p = p->next == list.head ? nullptr : p->next)
        if (p->name && std::strcmp(p->name, "bPNode SlotPool") == 0)
            pool = p;
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->slotsInBlock, 256);
    EXPECT_EQ(pool->slotSize, static_cast<int>(sizeof(bPNode)));
    EXPECT_EQ(SlotPool::GrowSlots(pool->slotsInBlock), 65);
    // The pool's own record is aligned to 16 as well, not just its slots.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool) % 16, 0u);
    bFreePNode(a);
    bFreePNode(b);
}

TEST_F(MemoryStartupTest, TheGlobalSmallBlockAllocatorSetsItselfUpThroughTheFrontEnd)
{
    // Nothing here calls Init: the first request makes the global instance fetch its arena.
    void* block = gFastMem.Alloc(24, "test");
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(gFastMem.IsInitialised());
    EXPECT_STREQ(gFastMem.Name(), "gFastMem");
    EXPECT_EQ(GetSizeByAddress(gFastMem.CurrentBlock()) >= FastMem::kGlobalGrowthSize, true);
    gFastMem.Free(block, 24, "test");
    void* large = gFastMem.Alloc(4000, "large"); // through bMalloc
    ASSERT_NE(large, nullptr);
    // The static delete has only the size to go by, so it must be the size requested. 4000 is
    // above the classes, so the block returns to the front end rather than to a free list.
    FastMem::DeleteSized(large, 4000);
}

TEST_F(MemoryStartupTest, AttribAllocatorKeepsAPrivateArena)
{
    // Starts with one reference, so the single Release below brings the count to 0 and no delete
    // follows.
    auto* attrib = new AttribAllocator;
    EXPECT_EQ(attrib->GetBuffer(), AttribAllocator::kArenaSize);
    void* small = attrib->Allocate(40, "attr");
    // 40 bytes are rounded up to a 48-byte block, and that is what the remaining buffer shrinks
    // by.
    EXPECT_EQ(attrib->GetBuffer(), AttribAllocator::kArenaSize - 48);
    void* large = attrib->Allocate(5000, "big"); // above the classes: from the front end
    ASSERT_NE(large, nullptr);
    // The block must not lie between the start of the arena and its end.
    EXPECT_FALSE(attrib->Arena().CurrentBlock() <= large &&
                 large < static_cast<const uint8_t*>(attrib->Arena().CurrentBlock()) + AttribAllocator::kArenaSize);
    attrib->Free(large, 5000, "big");
    attrib->Free(small, 40, "attr");
    EXPECT_EQ(attrib->Release(), 0);
    EXPECT_EQ(bGetAttribAllocator(), bGetAttribAllocator());
    // Asking for the shared instance adds no reference: the count is still 1 after several calls.
    EXPECT_EQ(bGetAttribAllocator()->RefCount(), 1);
}

TEST_F(MemoryStartupTest, LargestMallocSizeAsksTheOverrideOrThePoolsCategory)
{
    // Pool 3 has neither an override nor a category, so there is nobody to ask and the answer is
    // 0.
    EXPECT_EQ(bLargestMallocSize(3), 0);
    EXPECT_GT(bLargestMallocSize(0), 1024 * 1024);
    bPoolOverride record;
    record.largestFree = [](void*) { return 12345; };
    // Declared after the record, so the override is removed before the record goes away.
    ScopedPoolOverride scoped(3, &record);
    EXPECT_EQ(bLargestMallocSize(3), 12345);
}

TEST_F(MemoryStartupTest, TheNonLocalHeapFactoryServesBlocksOfItsRegion)
{
    // This heap has no holder, so the test itself has to shut it down and then let it free itself.
    MemoryFramework::ParameterList parameters;
    ASSERT_TRUE(parameters.Parse("size = 1M"));
    MemoryFramework::Allocator::IAllocator* heap = MemoryFramework::Allocator::CreateNonLocalMallocMutex(parameters);
    ASSERT_NE(heap, nullptr);
    MemoryFramework::CategoryAllocatorEntry entry;
    entry.defaultAlignment = 16;
    void* block = heap->AllocAligned(entry, 1000, 1, 128, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(heap->Contains(block));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 128, 0u);
    EXPECT_GE(heap->GetBlockSize(block), 1000u);
    EXPECT_EQ(entry.count, 1u);
    // The result is the size of the chunk given back, which may exceed the request.
    EXPECT_GE(heap->Free(entry, block), 1000u);
    EXPECT_EQ(entry.count, 0u);
    heap->Shutdown();
    heap->FreeSelf();
}

TEST_F(MemoryStartupTest, PoolReportsGoToTheOverridesDump)
{
    // Static because the dump callback captures nothing and can reach only variables of static
    // duration.
    static int dumps;
    static int dumpTo;
    // Reset by hand, since static variables keep their values if the test runs again in the same
    // process.
    dumps = 0;
    dumpTo = 0;
    bPoolOverride record;
    record.dump = [](void*, int, int to) {
        ++dumps;
        dumpTo = to;
    };
    ScopedPoolOverride scoped(11, &record);
    ReportPoolMemory(11, 0, ~uintptr_t(0));
    EXPECT_EQ(dumps, 1);
    // The upper limit passed in does not fit in an int, so the callback receives the largest int
    // instead.
    EXPECT_EQ(dumpTo, 0x7FFFFFFF);
    ReportPoolMemory(7, 0, ~uintptr_t(0)); // no override, no category: nothing
    EXPECT_EQ(dumps, 1);
}

using MemoryStartupDeathTest = MemoryStartupTest;

TEST_F(MemoryStartupDeathTest, FreeingABlockNoAllocatorOwnsStops)
{
    // A stack address lies in no pool range and no heap, so each owner in turn has to decline it
    // before the program stops.
    int onTheStack = 0;
    EXPECT_EXIT(bFree(&onTheStack), ::testing::ExitedWithCode(3), "does not belong to any of the managed allocators!");
}

} // namespace
