/*
 * Checks general-purpose heaps that a factory builds from a text description and places at the
 * start of the memory they manage. The tests allocate and free through a category entry, which the
 * heap updates as its running statistics, and compare addresses and counters with the arena's
 * limits. A holder owns each heap and gives the whole block back at the end, including allocations
 * a test left in it.
 */
#include "game/core/memory/HeapAllocators.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace MemoryFramework;
using namespace MemoryFramework::Allocator;

// Uses FreeSelf instead of delete, because the allocator object lies inside the block that it
// gives back.
struct HeapDestroy {
    void operator()(IAllocator* a) const
    {
        if (a)
            a->FreeSelf();
    }
};
using HeapHolder = std::unique_ptr<IAllocator, HeapDestroy>;

// The holder owns the heap and the returned pointer only borrows it, so it is valid no longer than
// the holder. The cast relies on the factory making exactly this type.
PPMallocMutexed* MakeHeap(const char* group, HeapHolder& holder)
{
    ParameterList parameters;
    EXPECT_TRUE(parameters.Parse(group));
    holder.reset(CreatePPMallocMutex(parameters));
    return static_cast<PPMallocMutexed*>(holder.get());
}

TEST(PPMallocMutexed, TheArenaStartsOneHundredAndTwentyEightBytesIntoTheBlock)
{
    HeapHolder holder;
    PPMallocMutexed* heap = MakeHeap("size = 7M, pagesize = 1M, permanent = 0", holder);
    ASSERT_NE(heap, nullptr);
    uintptr_t first = 0, end = 0;
    heap->GetRange(first, end);
    EXPECT_EQ(first - reinterpret_cast<uintptr_t>(heap), 128u);
    // The configured size covers the object as well: 7340032 - 128 = 7339904 bytes are left for
    // the arena.
    EXPECT_EQ(end - first, 7u * 1024 * 1024 - 128);
    // The heap's own record is taken from the arena first.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(heap->Heap()), first);
    CategoryAllocatorEntry entry;
    entry.defaultAlignment = 16;
    void* block = heap->Alloc(entry, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(reinterpret_cast<uintptr_t>(block), first + sizeof(PPMallocHeap));
    EXPECT_EQ(heap->GetBlockSize(heap), 0u); // below the arena
    // The end of the range is exclusive, so the address just past the arena is already foreign and
    // has size 0.
    EXPECT_EQ(heap->GetBlockSize(reinterpret_cast<void*>(end)), 0u);
    EXPECT_GE(heap->GetBlockSize(block), 100u);
    heap->Free(entry, block);
}

TEST(PPMallocMutexed, StatisticsCountChunkSizes)
{
    HeapHolder holder;
    PPMallocMutexed* heap = MakeHeap("size = 1M", holder);
    CategoryAllocatorEntry entry;
    entry.defaultAlignment = 16;
    // The third argument is 1 for a permanent block and 0 for a temporary one; the alignment and
    // the alignment offset follow.
    void* a = heap->AllocAligned(entry, 100, 1, 16, 0);
    void* b = heap->AllocAligned(entry, 1000, 1, 128, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 128, 0u);
    EXPECT_EQ(entry.count, 2u);
    EXPECT_EQ(entry.allocationHistory, 2u);
    // Whole chunks are counted, so the total may exceed the 100 + 1000 bytes requested.
    EXPECT_GE(entry.size, 1100u);
    const uint64_t peak = entry.size;
    EXPECT_GT(heap->Free(entry, a), 0u);
    EXPECT_GT(heap->Free(entry, b), 0u);
    EXPECT_EQ(entry.count, 0u);
    EXPECT_EQ(entry.size, 0u);
    EXPECT_EQ(entry.sizeHighWater, peak);
    EXPECT_EQ(entry.freeHistory, 2u);
    // An address outside the arena is refused with a result of 0 instead of being freed.
    int outside = 0;
    EXPECT_EQ(heap->Free(entry, &outside), 0u);
    EXPECT_TRUE(heap->Validate());
    size_t largest = 0;
    EXPECT_TRUE(heap->GetLargestFree(largest));
    // Close to the full megabyte can only be free in one piece if the two freed chunks have merged
    // back.
    EXPECT_GT(largest, 900u * 1024);
}

TEST(PPMallocMutexed, APermanentHeapPutsTemporaryBlocksAtTheHighEnd)
{
    HeapHolder holder;
    PPMallocMutexed* heap = MakeHeap("size = 4M", holder); // permanent defaults to 1: two-ended
    CategoryAllocatorEntry entry;
    void* permanent = heap->AllocAligned(entry, 256, 1, 16, 0);
    void* temporary = heap->AllocAligned(entry, 256, 0, 16, 0);
    ASSERT_NE(permanent, nullptr);
    ASSERT_NE(temporary, nullptr);
    // Neighbouring blocks would lie a few hundred bytes apart; a gap above 2 MB in a 4 MB heap
    // means opposite ends.
    EXPECT_GT(reinterpret_cast<uintptr_t>(temporary), reinterpret_cast<uintptr_t>(permanent) + 2 * 1024 * 1024);
}

TEST(PPMallocMutexed, TrimShrinksInPlaceAndGrowingStops)
{
    HeapHolder holder;
    PPMallocMutexed* heap = MakeHeap("size = 1M", holder);
    CategoryAllocatorEntry entry;
    void* block = heap->AllocAligned(entry, 4000, 1, 16, 0);
    const uint64_t before = entry.size;
    heap->Trim(entry, block, 100);
    EXPECT_LT(entry.size, before);
    EXPECT_GE(heap->GetBlockSize(block), 100u);
    // Runs in a child process, so this heap survives. Trim must keep the address, and 8000 bytes
    // do not fit in the trimmed chunk.
    EXPECT_EXIT(heap->Trim(entry, block, 8000), ::testing::ExitedWithCode(3), "Trim died, as PPMalloc wanted to move block");
}

TEST(PPMallocMutexed, AGroupTooSmallForTheHeapMakesNoAllocator)
{
    ParameterList parameters;
    // The text itself parses; it is the factory that turns the size down, so there is nothing to
    // own or free.
    ASSERT_TRUE(parameters.Parse("size = 0"));
    EXPECT_EQ(CreatePPMallocMutex(parameters), nullptr);
}

} // namespace
