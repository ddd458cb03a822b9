/*
 * Tests a pool allocator that serves requests from both ends of a caller-supplied block and
 * borrows system memory when that block is too small. The fixture opens one pool over its own
 * buffer, registers an override so that the global allocation calls reach it, and tracks live
 * pointers so that it can be closed cleanly. Tests then compare addresses, hole choices and
 * statistics with the layout they expect. Closing a pool with live allocations stops the program,
 * so each block must be freed first.
 */
#include "game/core/memory/MemoryPool.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"
#include "packages/memoryframework/Diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace bMemoryPoolLayout;

// The index is combined with the flags in one word, so it must stay clear of the flag bits; 25
// fits below bit 5. It also lies above 17, the highest pool the start-up test expects in use.
constexpr int kIndex = 25;
constexpr uint32_t kLow = bAllocFlags::kTemporary; // bit 6: low end of the first fitting block
constexpr uint32_t kBest = bAllocFlags::kBestFit;
constexpr uint32_t kAlign4 = 0x100;                // 4-byte alignment: no padding anywhere

class MemoryPoolTest : public ::testing::Test {
protected:
    // Some tests call TearDown and SetUp again for a fresh pool per case, so both must be
    // repeatable within one test.
    void SetUp() override
    {
        memory.assign(64 * 1024, 0);
        bInitMemoryPool(kIndex, memory.data(), memory.size(), "TestPool");
        pool = bMemoryPoolHandle(kIndex);
        bMakeMemoryPoolOverride(kIndex, &record);
        bSetPoolOverride(kIndex, &record);
    }
    // The order matters. The override goes first because its record belongs to the fixture, the
    // toggle is cleared because a test may have left it set, and the live blocks are freed before
    // closing.
    void TearDown() override
    {
        bSetPoolOverride(kIndex, nullptr);
        bSetPoolDirectionToggle(kIndex, false);
        for (void* p : live)
            bMemoryPoolFree(pool, p);
        live.clear();
        bCloseMemoryPool(kIndex);
    }
    // Only successful allocations are recorded, so a test may expect null without leaving anything
    // for TearDown.
    void* Alloc(size_t size, uint32_t flags)
    {
        void* p = bMemoryPoolAllocate(pool, size, "test", 0, kIndex | flags);
        if (p)
            live.push_back(p);
        return p;
    }
    // The pointer must be in the live list: erasing at end() is undefined. Blocks freed by other
    // means have to be removed from the list by hand, or TearDown frees them twice.
    void Free(void* p)
    {
        live.erase(std::find(live.begin(), live.end(), p));
        bMemoryPoolFree(pool, p);
    }
    bMemoryPoolStats Stats()
    {
        bMemoryPoolStats s{};
        bGetMemoryPoolStats(kIndex, &s);
        return s;
    }
    uintptr_t Addr(const void* p) const { return reinterpret_cast<uintptr_t>(p); }
    // Asks the pool for its range instead of using the buffer, so the expectations follow the
    // limits the pool really works with.
    uintptr_t Base() const
    {
        uintptr_t start = 0;
        size_t size = 0;
        bGetMemoryPoolRange(kIndex, &start, &size);
        return start;
    }
    size_t Size() const
    {
        uintptr_t start = 0;
        size_t size = 0;
        bGetMemoryPoolRange(kIndex, &start, &size);
        return size;
    }
    // Bytes a request takes with 4-byte alignment (no padding).
    static size_t Taken(size_t size) { return std::max((size + kAllocationHeaderSize + 3) & ~size_t(3), kFreeBlockSize); }

    // Backs the pool, so it must not be resized while the pool is open.
    std::vector<unsigned char> memory;
    void* pool = nullptr;
    bPoolOverride record;
    std::vector<void*> live;
};

TEST_F(MemoryPoolTest, AlignmentComesFromTheFlagsOrThePoolDefaultAtBothEnds)
{
    // The flags hold the alignment shifted left by six: 16 << 6 = 0x400 and 128 << 6 = 0x2000.
    // Without alignment bits the pool default of 16 applies.
    struct Case {
        uint32_t flags;
        uint32_t alignment;
    } cases[] = {{0, 16}, {0x400, 16}, {0x2000, 128}, {kLow, 16}, {kLow | 0x400, 16}, {kLow | 0x2000, 128},
                 {0x800, 32}, {kLow | 0x1000, 64}};
    for (const Case& c : cases) {
        void* p = Alloc(24, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Addr(p) % c.alignment, 0u) << std::hex << c.flags;
        // The reported size is the 24 bytes requested, not the space taken with header and
        // padding.
        EXPECT_EQ(bMemoryPoolBlockSize(p), 24u);
    }
    EXPECT_EQ(bMemoryPoolBlockSize(nullptr), 0u);
}

TEST_F(MemoryPoolTest, TheAlignmentOffsetPointIsAligned)
{
    for (uint32_t offsetBytes : {4u, 8u, 12u, 40u}) {
        for (uint32_t end : {0u, kLow}) {
            // The offset moves the aligned point into the block: with 40, the block itself starts
            // 88 bytes past a multiple of 128, since 88 + 40 = 128.
            void* p = Alloc(64, 0x2000 | bAllocFlags::FromAlignmentOffset(offsetBytes) | end);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((Addr(p) + offsetBytes) % 128, 0u) << offsetBytes << " " << end;
        }
    }
}

TEST_F(MemoryPoolTest, AZeroByteRequestTakesAHeaderPlusPadding)
{
    void* p = Alloc(0, kLow);
    ASSERT_NE(p, nullptr);
    const bMemoryPoolStats s = Stats();
    EXPECT_GE(s.allocatedBytes, kAllocationHeaderSize);
    // Reaching a multiple of 16 takes at most 15 bytes of padding.
    EXPECT_LT(s.allocatedBytes, kAllocationHeaderSize + 16);
    EXPECT_EQ(Addr(p) % 16, 0u);
}

TEST_F(MemoryPoolTest, PermanentBlocksComeFromTheHighEndAndTemporaryFromTheLowEnd)
{
    void* high = Alloc(100, kAlign4);
    void* low = Alloc(100, kAlign4 | kLow);
    // 100 is already a multiple of 4, so no rounding separates the data from the end of the pool.
    EXPECT_EQ(Addr(high) + 100, Base() + Size()); // ends at the block's end
    EXPECT_EQ(Addr(low), Base() + kAllocationHeaderSize);
    bSetPoolDirectionToggle(kIndex, true); // the toggle inverts bit 6
    void* toggled = Alloc(100, kAlign4);
    // Without bit 6 the request now goes to the low end and lands directly behind the block
    // already there, one header and 100 bytes further on.
    EXPECT_EQ(Addr(toggled), Addr(low) + Taken(100));
}

// Lays out, from the low end: hole A (a bytes), separator, hole B (b bytes), separator, rest.
struct Holes {
    void* a;
    void* b;
};

TEST_F(MemoryPoolTest, FirstFitTakesTheLowestFittingHoleAndBestFitTheTightest)
{
    // Sizes include the header and are rounded up to 4. In the fourth case hole A takes 160 bytes
    // and the request 152; the 8 left over are too few for a free block, so B is chosen. In the
    // last case B takes 192 and leaves 40, which is enough.
    struct Case {
        uint32_t fit;
        size_t holeA, holeB, request;
        int expectHole; // 0 = A, 1 = B, 2 = the rest of the pool
    } cases[] = {
        {0, 400, 200, 150, 0},
        {kBest, 400, 200, 150, 1},
        {kBest, 200, 200, 150, 0},          // ties: the first in walk order
        {0, 150 + 8, 400, 150, 1},          // a leftover of 1-23 bytes is not used ...
        {0, 150, 400, 150, 0},              // ... unless the fit is exact
        {kBest, 150 + 8, 150 + 40, 150, 1}, // best fit keeps the same rule
    };
    for (const Case& c : cases) {
        // Gives each case an untouched pool. The last one is left for the framework's own
        // TearDown.
        TearDown();
        SetUp();
        void* a = Alloc(c.holeA - kAllocationHeaderSize, kAlign4 | kLow);
        // A live separator keeps the two freed holes from merging with each other; the second one
        // keeps B from merging with the rest.
        Alloc(40, kAlign4 | kLow);
        void* b = Alloc(c.holeB - kAllocationHeaderSize, kAlign4 | kLow);
        Alloc(40, kAlign4 | kLow);
        // The header sits directly before the data, so stepping back over it gives the start of
        // the block, which is also where the hole begins.
        const uint8_t* holeA = static_cast<uint8_t*>(a) - kAllocationHeaderSize;
        const uint8_t* holeB = static_cast<uint8_t*>(b) - kAllocationHeaderSize;
        Free(a);
        Free(b);
        void* p = Alloc(c.request - kAllocationHeaderSize, kAlign4 | kLow | c.fit);
        const uint8_t* block = static_cast<uint8_t*>(p) - kAllocationHeaderSize;
        const int hole = block == holeA ? 0 : block == holeB ? 1 : 2;
        EXPECT_EQ(hole, c.expectHole) << "fit " << c.fit << " holes " << c.holeA << "/" << c.holeB;
    }
}

TEST_F(MemoryPoolTest, FreeingThreeNeighboursInAnyOrderLeavesOneFreeBlock)
{
    // All six orders, so that a freed block meets free neighbours below, above, on both sides and
    // on neither.
    int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (auto& order : orders) {
        TearDown();
        SetUp();
        void* p[3];
        for (void*& q : p)
            q = Alloc(100, kLow);
        // The three blocks sit together at the low end, which leaves the rest of the pool as a
        // single free block.
        EXPECT_EQ(Stats().freeBlocks, 1);
        for (int i : order)
            Free(p[i]);
        const bMemoryPoolStats s = Stats();
        EXPECT_EQ(s.freeBlocks, 1) << order[0] << order[1] << order[2];
        EXPECT_EQ(s.allocatedBytes, 0u);
        EXPECT_EQ(s.liveAllocations, 0);
        // Equality with the whole range shows that the headers and padding came back as well.
        EXPECT_EQ(static_cast<size_t>(bMemoryPoolTotalFree(pool)), Size());
        bMemoryPoolValidateFull(pool);
    }
}

TEST_F(MemoryPoolTest, ARequestBeyondTheInitialBlockBorrowsAndGivesBackASystemBlock)
{
    // Larger than the whole 64 KB buffer, so no free block in it could serve the request.
    void* big = Alloc(80 * 1024, 0);
    ASSERT_NE(big, nullptr);
    bMemoryPoolStats s = Stats();
    EXPECT_EQ(s.borrowedBlocks, 1);
    EXPECT_GE(s.totalBytes, Size() + kMinBorrow);
    EXPECT_FALSE(bIsInPool(kIndex, big)); // outside the initial block ...
    // The block is released through bFree, not the fixture's helper, so it must leave the live
    // list here.
    live.pop_back();
    bFree(big); // ... yet the global delete finds its pool
    s = Stats();
    // The borrowed block goes back as soon as its only allocation is freed, not when the pool
    // closes.
    EXPECT_EQ(s.borrowedBlocks, 0);
    EXPECT_EQ(s.totalBytes, Size());
    EXPECT_EQ(s.liveAllocations, 0);
}

TEST_F(MemoryPoolTest, StatisticsFollowAllocationsAndFrees)
{
    void* a = Alloc(1000, kAlign4);
    void* b = Alloc(500, kAlign4);
    bMemoryPoolStats s = Stats();
    EXPECT_EQ(s.liveAllocations, 2);
    EXPECT_EQ(s.allocationCount, 2);
    EXPECT_EQ(s.allocatedBytes, Taken(1000) + Taken(500));
    Free(a);
    s = Stats();
    // The peak keeps the sum of both blocks after one of them is gone.
    EXPECT_EQ(s.peakAllocatedBytes, Taken(1000) + Taken(500));
    EXPECT_EQ(s.allocatedBytes, Taken(500));
    EXPECT_EQ(s.freeBytes, Size() - Taken(500));
    EXPECT_EQ(s.lowestFreeBytes, Size() - Taken(1000) - Taken(500));
    // a's block at the top is free again but cut off from the rest by b.
    EXPECT_EQ(bMemoryPoolLargestAllocatable(pool), static_cast<int>(Size() - Taken(1000) - Taken(500) - kLargestSlack));
    (void)b;
}

TEST_F(MemoryPoolTest, TrimShrinksABlockInPlace)
{
    void* p = Alloc(4000, kLow);
    const size_t before = Stats().allocatedBytes;
    bMemoryPoolTrim(nullptr, p, 100);
    EXPECT_EQ(bMemoryPoolBlockSize(p), 100u);
    // The data shrinks by 3900 bytes; the limit of 3800 leaves room for rounding.
    EXPECT_LT(Stats().allocatedBytes, before - 3800);
    void* next = Alloc(100, kLow);
    EXPECT_LT(Addr(next), Addr(p) + 400); // the trimmed tail is reused
    bMemoryPoolTrim(nullptr, p, 200);      // growing is not a trim
    EXPECT_EQ(bMemoryPoolBlockSize(p), 100u);
}

TEST_F(MemoryPoolTest, AllocationsAreListedInAddressOrder)
{
    void* a = Alloc(10, 0);
    void* b = Alloc(10, 0);
    void* c = Alloc(10, kLow);
    void* out[8];
    ASSERT_EQ(bGetMemoryPoolAllocations(kIndex, out, 8), 3);
    EXPECT_EQ(out[0], c);
    EXPECT_EQ(out[1], b); // high-end blocks are placed downward
    EXPECT_EQ(out[2], a);
    // The array's capacity caps the result, so a count equal to the capacity may mean that more
    // allocations exist.
    EXPECT_EQ(bGetMemoryPoolAllocations(kIndex, out, 2), 2);
}

TEST_F(MemoryPoolTest, RequestsNearTheTopOfTheSizeRangeReturnNull)
{
    // Adding a header to this size would wrap around to a small number, so the check must come
    // before the sum is used.
    EXPECT_EQ(Alloc(~size_t(0) - 8, 0), nullptr);
    EXPECT_EQ(Alloc(0x7FFFFFFF, 0), nullptr);
    EXPECT_EQ(Stats().liveAllocations, 0);
}

TEST_F(MemoryPoolTest, BMallocServesThePoolThroughItsOverride)
{
    // The second argument carries the pool index. The block never enters the live list, so the
    // test has to free it itself.
    void* p = bMalloc(48, kIndex, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(bIsInPool(kIndex, p));
    EXPECT_EQ(Addr(p) % 16, 0u); // the pool default
    EXPECT_EQ(Stats().liveAllocations, 1);
    bFree(p);
    EXPECT_EQ(Stats().liveAllocations, 0);
}

// Writes text into a free block's body the way the dump reads it back: every fourth byte skipped.
size_t PlaceText(uint8_t* body, size_t at, const char* text)
{
    for (const char* c = text;; ++c) {
        // The skipped bytes are those at offsets 3, 7, 11 and so on within the body. "Engine"
        // placed at 0 puts "Eng" at 0 to 2, "ine" at 4 to 6 and its terminator at 8.
        if (at % 4 == 3)
            body[at++] = 0xEE;
        body[at++] = static_cast<uint8_t>(*c);
        // Returns the offset after the terminator, where the next text can start.
        if (!*c)
            return at;
    }
}

// Global because the sink lambdas capture nothing and so cannot reach a local string.
std::string gCaptured;

TEST_F(MemoryPoolTest, TheDumpShowsGapsAndTheTextLeftInThem)
{
    // This test writes its own bytes into a freed body. With the default setting such a write
    // counts as a stomp, as the death test below shows.
    bSetMemoryPoolFill(kIndex, false);
    Alloc(200, kAlign4 | kLow);
    // Stays between two live blocks, so that freeing it leaves a gap of its own.
    void* b = Alloc(200, kAlign4 | kLow);
    Alloc(200, kAlign4 | kLow);
    uint8_t* blockStart = static_cast<uint8_t*>(b) - kAllocationHeaderSize;
    Free(b);
    uint8_t* body = blockStart + kFreeBlockSize;
    std::memset(body, 0xEE, 150);
    size_t at = 0;
    // Only two of the four texts are reported: the repeat that differs in case and the
    // three-letter text are dropped.
    for (const char* text : {"Engine", "engine", "Eng", "Wheel"})
        at = PlaceText(body, at, text);
    EXPECT_EQ(bMemoryPoolFreeText(kIndex, blockStart), "Engine, Wheel");
    EXPECT_EQ(bMemoryPoolFreeText(kIndex, Alloc(8, 0)), "");

    gCaptured.clear();
    MemoryFramework::SetDebugSink([](const char* text) { gCaptured += text; });
    bMemoryPoolDump(pool, 0, 0x7FFFFFFF);
    MemoryFramework::SetDebugSink(nullptr);
    EXPECT_NE(gCaptured.find("\nMemoryPool: \"TestPool\"\nAllocationNumber Address      Size    Debug Text (& Line)\n"),
              std::string::npos);
    EXPECT_NE(gCaptured.find("     *************** FREE       228   **************   Prev = Engine, Wheel        0"),
              std::string::npos)
        << gCaptured;

    gCaptured.clear();
    MemoryFramework::SetDebugSink([](const char* text) { gCaptured += text; });
    bMemoryPoolDump(pool, 1, 5); // every allocation counts as number 0: none in [1, 5)
    MemoryFramework::SetDebugSink(nullptr);
    EXPECT_EQ(gCaptured.find("0x"), std::string::npos);
}

using MemoryPoolDeathTest = MemoryPoolTest;

TEST_F(MemoryPoolDeathTest, AByteWrittenIntoFreedMemoryIsAStomp)
{
    void* a = Alloc(200, kLow);
    // Keeps the freed block apart from the rest of the pool.
    Alloc(200, kLow);
    Free(a);
    bMemoryPoolValidateFull(pool); // sound so far
    // Offset 50 lies beyond the free block's own record, in the part that validation compares with
    // its fill pattern.
    static_cast<uint8_t*>(a)[50] = 0;
    EXPECT_EXIT(bMemoryPoolValidateFull(pool), ::testing::ExitedWithCode(3),
                "Stomp detected in pool TestPool");
}

TEST_F(MemoryPoolDeathTest, AClobberedFreeBlockMagicIsReported)
{
    void* a = Alloc(200, kLow);
    Alloc(200, kLow);
    Free(a);
    // The first low-end allocation starts at the base of the pool, so the free block it leaves
    // does too, with its magic in bytes 20 to 23.
    std::memset(reinterpret_cast<uint8_t*>(Base()) + 20, 0, 4); // magic of the free block a left
    EXPECT_EXIT(bMemoryPoolValidate(pool), ::testing::ExitedWithCode(3), "missing magic number");
}

TEST_F(MemoryPoolDeathTest, FreeingABlockWithAWrongMagicStops)
{
    void* a = Alloc(200, kLow);
    // Byte 17 of the header holds the magic. The right value is put back at the end, because
    // TearDown frees this block in the parent process and would stop there too.
    uint8_t* magic = static_cast<uint8_t*>(a) - kAllocationHeaderSize + 17;
    *magic = 0x11;
    EXPECT_EXIT(bMemoryPoolFree(nullptr, a), ::testing::ExitedWithCode(3), "magic");
    *magic = kAllocationMagic;
}

TEST_F(MemoryPoolDeathTest, ClosingAPoolWithALiveAllocationDumpsAndStops)
{
    Alloc(200, kLow);
    // Only the child process stops; in the parent, TearDown frees the block and closes the pool
    // normally.
    EXPECT_EXIT(bCloseMemoryPool(kIndex), ::testing::ExitedWithCode(3), "MemoryPool: \"TestPool\"");
}

// Does without the fixture, which would already have this pool index open.
TEST(MemoryPoolLifecycle, ClosingAnEmptyPoolSucceeds)
{
    std::vector<unsigned char> memory(4096);
    bInitMemoryPool(kIndex, memory.data(), memory.size(), "Empty");
    EXPECT_TRUE(bGetMemoryPool(kIndex));
    EXPECT_EQ(bGetPoolInfo(kIndex)->defaultAlignment, 16);
    bCloseMemoryPool(kIndex);
    EXPECT_FALSE(bGetMemoryPool(kIndex));
    bCloseMemoryPool(kIndex); // no pool: nothing happens
}

} // namespace
