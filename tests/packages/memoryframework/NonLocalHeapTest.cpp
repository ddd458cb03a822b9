/*
 * Checks NonLocalHeap by the addresses it returns, since the heap keeps its records apart from the
 * range it manages. The fixture gives it a 1 MB region, descriptor callbacks that count
 * allocations and frees, and a copy callback that only logs. Expected values are therefore plain
 * arithmetic on the region base, with sizes rounded up to 16. Several tests finish by freeing
 * their blocks and expecting the largest free size to equal the whole region again, which shows
 * that the pieces merged.
 */
#include "packages/memoryframework/NonLocalHeap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using MemoryFramework::NonLocalHeap;

// The managed range is never touched by the heap, so any address range will do.
constexpr uintptr_t kRegion = 0x10000000;
constexpr size_t kRegionSize = 1u << 20;

struct Descriptors {
    int allocated = 0;
    int freed = 0;
    static void* Alloc(void* context, size_t size)
    {
        ++static_cast<Descriptors*>(context)->allocated;
        return std::malloc(size);
    }
    static void Free(void* context, void* block)
    {
        ++static_cast<Descriptors*>(context)->freed;
        std::free(block);
    }
};

struct Copies {
    // The copy callback gets no context argument, so the log has to be static. It outlives each
    // test, which is why SetUp clears it.
    static std::vector<std::pair<uintptr_t, uintptr_t>>& Log()
    {
        static std::vector<std::pair<uintptr_t, uintptr_t>> log;
        return log;
    }
    // Must not dereference its arguments: they are addresses in a range that the tests never map.
    static void Copy(uintptr_t to, uintptr_t from, size_t) { Log().push_back({to, from}); }
};

class NonLocal : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(heap.SetCallbacks(Descriptors::Alloc, Descriptors::Free, &descriptors, kRegion, kRegionSize));
        heap.SetCopyFunction(Copies::Copy);
        Copies::Log().clear();
    }
    // Bit 0 of the size field is not part of the size, so it is masked off. The block must be
    // known to the heap, as the lookup result is dereferenced unchecked.
    size_t SegmentSize(uintptr_t block) { return heap.FindSegment(block)->size & ~size_t(1); }
    // Declared before the heap and so destroyed after it, because the heap was given its address
    // as callback context.
    Descriptors descriptors;
    NonLocalHeap heap;
};

TEST(NonLocalHeapClasses, SizeClassIsLog2MinusSix)
{
    // The class is floor(log2(size)) - 6, clamped to 0..7: 127 gives 6 - 6 = 0, 128 gives 7 - 6 =
    // 1, and 1 << 30 would give 24 but stays at 7.
    struct Case {
        size_t size;
        unsigned cls;
    } cases[] = {{1, 0}, {16, 0}, {127, 0}, {128, 1}, {255, 1}, {256, 2}, {4096, 6}, {8191, 6}, {8192, 7}, {1u << 30, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(NonLocalHeap::SizeClass(c.size), c.cls) << c.size;
}

TEST_F(NonLocal, SmallRequestsTakeSixteenByteSegmentsFromTheLowEnd)
{
    uintptr_t a = heap.Alloc(1);
    uintptr_t b = heap.Alloc(17);
    EXPECT_EQ(a, kRegion);
    EXPECT_EQ(SegmentSize(a), 16u);
    EXPECT_EQ(heap.GetSize(a), 16);
    EXPECT_EQ(b, kRegion + 16);
    EXPECT_EQ(heap.GetSize(b), 32);
    // Only the exact start of a block is recognised; an address inside it is unknown and yields
    // -1.
    EXPECT_EQ(heap.GetSize(a + 4), -1);
    EXPECT_EQ(heap.GetSize(0x1234), -1);
    EXPECT_EQ(heap.Alloc(0xFFFFFFEFu), 0u);
    EXPECT_EQ(heap.Alloc(kRegionSize + 16), 0u);
}

TEST_F(NonLocal, HighRequestsComeFromTheTop)
{
    uintptr_t h = heap.Alloc(100, NonLocalHeap::kFlagHigh);
    // 100 rounds up to 112, so the block ends exactly at the region's end.
    EXPECT_EQ(h, kRegion + kRegionSize - 112);
    uintptr_t h2 = heap.AllocAligned(100, 4096, 0, NonLocalHeap::kFlagHigh);
    EXPECT_EQ(h2 % 4096, 0u);
    // Same as h2 + 112 <= h: the aligned block must end at or below the first one.
    EXPECT_LT(h2 + 112, h + 1);
    heap.Free(h);
    heap.Free(h2);
    EXPECT_EQ(heap.GetLargestFree(), kRegionSize);
}

TEST_F(NonLocal, FreedNeighboursMergeButNeverWithTheRegionHeader)
{
    uintptr_t a = heap.Alloc(100);
    uintptr_t b = heap.Alloc(100);
    uintptr_t c = heap.Alloc(100);
    heap.Free(a); // next to the region header: stays a 112-byte segment of its own
    EXPECT_EQ(heap.Alloc(112), a);
    heap.Free(a);
    heap.Free(b);
    // a and b form one 224-byte segment.
    uintptr_t d = heap.Alloc(224);
    EXPECT_EQ(d, a);
    EXPECT_EQ(SegmentSize(d), 224u);
    heap.Free(d);
    heap.Free(c);
    EXPECT_EQ(heap.GetLargestFree(), kRegionSize);
    heap.Free(c); // an unknown address does nothing
    EXPECT_EQ(heap.GetLargestFree(), kRegionSize);
}

TEST_F(NonLocal, AlignedGapBelowTheMinimumRemainderStaysInTheBlock)
{
    uintptr_t first = heap.Alloc(4080); // the free space now starts at kRegion + 0xFF0
    ASSERT_EQ(first, kRegion);
    // The alignment applies to b + 8, so the first fit after offset 0xFF0 is 0xFF8, leaving a gap
    // of 8 bytes.
    uintptr_t b = heap.AllocAligned(100, 4096, 8);
    EXPECT_EQ((b + 8) % 4096, 0u);
    EXPECT_EQ(b, kRegion + 0xFF8);
    const NonLocalHeap::Segment* s = heap.FindSegment(b);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start, kRegion + 0xFF0); // the 8-byte gap is inside the used segment
    EXPECT_EQ(heap.GetSize(b), 112);
    // A larger gap becomes a free segment of its own.
    uintptr_t c = heap.AllocAligned(16, 4096, 0);
    EXPECT_EQ(c % 4096, 0u);
    EXPECT_EQ(heap.FindSegment(c)->start, c);
    heap.Free(b);
    heap.Free(c);
    heap.Free(first);
    EXPECT_EQ(heap.GetLargestFree(), kRegionSize);
}

TEST_F(NonLocal, ReallocMovesLargerKeepsEqualRefusesSmaller)
{
    uintptr_t a = heap.Alloc(100);
    // Keeps the space after a occupied, so that a leaves a separate 112-byte hole once it moves.
    uintptr_t guard = heap.Alloc(16);
    EXPECT_EQ(heap.Realloc(a, 100), a);
    // A refused shrink returns 0 but leaves the block live at its old size.
    EXPECT_EQ(heap.Realloc(a, 50), 0u);
    EXPECT_EQ(heap.GetSize(a), 112);
    uintptr_t moved = heap.Realloc(a, 1000);
    ASSERT_NE(moved, 0u);
    EXPECT_NE(moved, a);
    ASSERT_EQ(Copies::Log().size(), 1u);
    EXPECT_EQ(Copies::Log()[0], std::make_pair(moved, a));
    EXPECT_EQ(heap.GetSize(a), -1);
    EXPECT_EQ(heap.Realloc(0, 10), a); // null block: a plain allocation, here in the freed space
    heap.Free(moved);
    heap.Free(guard);
    heap.Free(a);
}

TEST_F(NonLocal, TableGrowsAtThe2048thLiveBlock)
{
    std::vector<uintptr_t> blocks;
    for (int i = 0; i < 2047; ++i)
        blocks.push_back(heap.Alloc(16));
    EXPECT_EQ(heap.GetBucketCount(), 4096u);
    blocks.push_back(heap.Alloc(16));
    // The 2048th entry reaches half of 4096 buckets, and the table grows to 2 * 4096 + 1.
    EXPECT_EQ(heap.GetBucketCount(), 8193u);
    EXPECT_EQ(heap.GetEntryCount(), 2048u);
    for (uintptr_t b : blocks)
        EXPECT_EQ(heap.GetSize(b), 16);
    for (uintptr_t b : blocks)
        heap.Free(b);
    EXPECT_EQ(heap.GetEntryCount(), 0u);
    EXPECT_EQ(heap.GetLargestFree(), kRegionSize);
}

TEST_F(NonLocal, DestroyReturnsEveryDescriptorAndReleasesRegions)
{
    // A lambda without captures is needed for the callback, so the counter is static and is reset
    // for repeated runs.
    static int released = 0;
    released = 0;
    ASSERT_TRUE(heap.AddRegion(0x20000000, 65536, [](uintptr_t, size_t, void*) { ++released; }, nullptr));
    for (int i = 0; i < 100; ++i)
        heap.Alloc(16 + i * 16, i % 2 ? NonLocalHeap::kFlagHigh : 0);
    heap.Destroy();
    EXPECT_EQ(released, 1);
    // The blocks were left live on purpose: Destroy itself has to return their descriptors.
    EXPECT_EQ(descriptors.allocated, descriptors.freed);
}

} // namespace
