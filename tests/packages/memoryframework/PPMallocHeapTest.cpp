#include "packages/memoryframework/PPMallocHeap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using MemoryFramework::PPMallocHeap;

constexpr uint32_t kSizeMask = 0x7FFFFFF8u;

// A heap over one private 1 MB core that never grows.
class HeapTest : public ::testing::Test {
protected:
    static constexpr size_t kCoreSize = 1u << 20;
    void SetUp() override
    {
        void* p = mmap(nullptr, kCoreSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        core = static_cast<char*>(p);
        ASSERT_TRUE(heap.Construct(core, kCoreSize, false, false));
        heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(heap.Validate(3), 0);
        heap.Destroy();
        munmap(core, kCoreSize);
    }
    size_t Chunk(void* p) { return heap.GetChunkSize(p) & kSizeMask; }
    char* core = nullptr;
    PPMallocHeap heap;
};

TEST(PPMallocHeapSizes, ChunkSizeOfRequests)
{
    struct Case {
        size_t request;
        size_t chunk;
    } cases[] = {
        {0, 16},          {1, 16},          {12, 16},         {13, 24},
        {61, 72},         {64, 72},         {68, 72},         {69, 80},
        {80, 88},         {500, 504},       {0x7FFFFFED, 0x7FFFFFF8},
        {0x7FFFFFEE, 0},  {SIZE_MAX, 0},    {SIZE_MAX - 10, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PPMallocHeap::ChunkSizeFor(c.request), c.chunk) << c.request;
}

TEST_F(HeapTest, RequestsTakeTheirChunkSize)
{
    for (size_t n : {size_t(1), size_t(13), size_t(64), size_t(80), size_t(600), size_t(5000)}) {
        void* p = heap.Malloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Chunk(p), PPMallocHeap::ChunkSizeFor(n)) << n;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        EXPECT_EQ(heap.GetUsableSize(p), PPMallocHeap::ChunkSizeFor(n) - 4);
    }
}

TEST_F(HeapTest, HugeRequestsFailWithNull)
{
    EXPECT_EQ(heap.Malloc(SIZE_MAX), nullptr);
    EXPECT_EQ(heap.Malloc(SIZE_MAX - 11), nullptr);
    EXPECT_EQ(heap.Malloc(0x80000000u), nullptr);
    EXPECT_EQ(heap.Memalign(SIZE_MAX - 64, 64), nullptr);
    EXPECT_EQ(heap.Memalign(100, size_t(1) << 40), nullptr);
    void* p = heap.Malloc(100);
    EXPECT_EQ(heap.Realloc(p, SIZE_MAX), nullptr);
    EXPECT_EQ(heap.GetUsableSize(p), 100u); // the block is kept
    EXPECT_EQ(heap.Malloc(kCoreSize), nullptr); // more than the core: null, nothing printed
}

TEST_F(HeapTest, QuickListsServeFreedSmallBlocksWithinTheLimit)
{
    void* guard = nullptr;
    void* small = heap.Malloc(64); // chunk 72, the default limit
    void* larger = heap.Malloc(80); // chunk 88
    guard = heap.Malloc(16);
    ASSERT_TRUE(small && larger && guard);
    heap.Free(small);
    heap.Free(larger);
    // A chunk in a quick list still counts as in use; one in a bin does not.
    EXPECT_EQ(heap.GetUsableSize(small), 68u);
    EXPECT_EQ(heap.GetUsableSize(larger), 0u);
    EXPECT_EQ(heap.Malloc(64), small);
    EXPECT_EQ(heap.Malloc(80), larger);

    heap.SetOption(PPMallocHeap::kOptionQuickListLimit, 80);
    EXPECT_EQ(heap.GetQuickListLimit(), 88u);
    heap.Free(larger);
    EXPECT_EQ(heap.GetUsableSize(larger), 84u);
    EXPECT_EQ(heap.Malloc(80), larger);

    heap.SetOption(PPMallocHeap::kOptionQuickListLimit, 0);
    heap.Free(small);
    EXPECT_EQ(heap.GetUsableSize(small), 0u);
}

TEST_F(HeapTest, AdjacentFreeBlocksMergeAndTheTopChunkGrows)
{
    size_t top0 = heap.GetTopSize();
    void* a = heap.Malloc(196); // chunk 200
    void* b = heap.Malloc(196);
    void* guard = heap.Malloc(500);
    EXPECT_EQ(heap.GetTopSize(), top0 - 200 - 200 - 504);
    heap.Free(a);
    heap.Free(b);
    // One free chunk of 400 bytes at a: a request of that chunk size takes it exactly.
    EXPECT_EQ(heap.Malloc(396), a);
    heap.Free(guard);
    EXPECT_EQ(heap.GetTopSize(), top0 - 400);
    heap.Free(a);
    EXPECT_EQ(heap.GetTopSize(), top0);
}

TEST_F(HeapTest, TwoEndedHeapPlacesTemporaryBlocksAtTheHighEnd)
{
    heap.SetOption(PPMallocHeap::kOptionTwoEnded, 1);
    auto end = reinterpret_cast<uintptr_t>(core) + kCoreSize;
    char* permanent = static_cast<char*>(heap.Malloc(1000));
    char* temporary = static_cast<char*>(heap.Malloc(1000, PPMallocHeap::kFlagHigh));
    ASSERT_TRUE(permanent && temporary);
    EXPECT_LT(reinterpret_cast<uintptr_t>(permanent), reinterpret_cast<uintptr_t>(core) + 256);
    // The temporary chunk ends at the fence, 16 bytes below the core end.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(temporary) - 8 + Chunk(temporary), end - 16);
    EXPECT_EQ(heap.GetBoundary(), reinterpret_cast<uintptr_t>(temporary) - 8);
    // A small temporary block freed above the boundary does not go to a quick list.
    char* smallHigh = static_cast<char*>(heap.Malloc(24, PPMallocHeap::kFlagHigh));
    char* spacer = static_cast<char*>(heap.Malloc(24, PPMallocHeap::kFlagHigh));
    heap.Free(smallHigh);
    EXPECT_EQ(heap.GetUsableSize(smallHigh), 0u);
    heap.Free(spacer);
    heap.Free(temporary);
    heap.Free(permanent);
    EXPECT_EQ(heap.GetTopSize(), heap.GetLargestFreeBlock(true));
}

TEST_F(HeapTest, PermanentRequestWithRoomOnlyAboveTheBoundaryIsServed)
{
    heap.SetOption(PPMallocHeap::kOptionTwoEnded, 1);
    char* high1 = static_cast<char*>(heap.Malloc(5000, PPMallocHeap::kFlagHigh));
    char* high2 = static_cast<char*>(heap.Malloc(5000, PPMallocHeap::kFlagHigh));
    ASSERT_TRUE(high1 && high2);
    // Fill the top chunk so that it cannot serve another request.
    size_t rest = heap.GetTopSize();
    char* filler = static_cast<char*>(heap.Malloc(rest - 16 - 11));
    ASSERT_NE(filler, nullptr);
    EXPECT_LT(heap.GetTopSize(), 4000u);
    heap.Free(high1); // a free chunk above the boundary, not touching the top chunk
    char* p = static_cast<char*>(heap.Malloc(4000));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, high1 - 8);
    EXPECT_LT(p, high1 + 5000);
    heap.Free(p);
    heap.Free(high2);
    heap.Free(filler);
}

TEST_F(HeapTest, MemalignHonoursAlignmentAndOffset)
{
    struct Case {
        size_t alignment, offset, effectiveAlignment, effectiveOffset;
    } cases[] = {
        {16, 0, 16, 0}, {24, 0, 32, 0}, {32, 0, 32, 0},     {64, 0, 64, 0},       {100, 0, 128, 0},
        {4096, 0, 4096, 0}, {64, 8, 64, 8}, {64, 12, 64, 16}, {4096, 40, 4096, 40},
    };
    std::vector<void*> blocks;
    for (const Case& c : cases) {
        for (size_t n : {size_t(1), size_t(100), size_t(3000)}) {
            // A small block first so that the next one does not start aligned by chance.
            blocks.push_back(heap.Malloc(8));
            auto* p = static_cast<char*>(heap.Memalign(n, c.alignment, c.offset));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + c.effectiveOffset) % c.effectiveAlignment, 0u)
                << c.alignment << " " << c.offset << " " << n;
            EXPECT_GE(heap.GetUsableSize(p), n);
            std::memset(p, 0x5A, n);
            blocks.push_back(p);
        }
    }
    EXPECT_EQ(heap.Validate(3), 0);
    for (void* p : blocks)
        heap.Free(p);
}

TEST_F(HeapTest, MemalignOfEightWithoutOffsetIsMalloc)
{
    void* p = heap.Memalign(100, 8, 0);
    EXPECT_EQ(Chunk(p), 104u);
    void* q = heap.Memalign(100, 4, 0);
    EXPECT_EQ(static_cast<char*>(q), static_cast<char*>(p) + 104);
}

TEST_F(HeapTest, ValidateFindsDamagedChunkHeaders)
{
    char* a = static_cast<char*>(heap.Malloc(200));
    char* b = static_cast<char*>(heap.Malloc(200));
    char* c = static_cast<char*>(heap.Malloc(200));
    heap.Free(b);
    EXPECT_EQ(heap.Validate(3), 0);
    EXPECT_TRUE(heap.IsValid(3));
    uint32_t saved;
    std::memcpy(&saved, c - 4, 4);
    uint32_t broken = 3; // size 0 with both low bits set
    std::memcpy(c - 4, &broken, 4);
    EXPECT_GT(heap.Validate(3), 0);
    EXPECT_FALSE(heap.IsValid(3));
    EXPECT_EQ(heap.Validate(0), 0); // level 0 checks nothing
    std::memcpy(c - 4, &saved, 4);
    // A free chunk whose footer disagrees with its size.
    std::memcpy(&saved, c - 8, 4);
    uint32_t wrongFooter = saved + 8;
    std::memcpy(c - 8, &wrongFooter, 4);
    EXPECT_GT(heap.Validate(3), 0);
    std::memcpy(c - 8, &saved, 4);
    EXPECT_EQ(heap.Validate(3), 0);
    heap.Free(a);
    heap.Free(c);
}

TEST_F(HeapTest, ReallocShrinksInPlaceAndFreesTheTail)
{
    size_t top0 = heap.GetTopSize();
    char* p = static_cast<char*>(heap.Malloc(1000));
    std::memset(p, 7, 1000);
    EXPECT_EQ(heap.Realloc(p, 100), p);
    EXPECT_EQ(Chunk(p), 104u);
    EXPECT_EQ(heap.GetTopSize(), top0 - 104); // the tail went back into the top chunk
    EXPECT_EQ(heap.Realloc(p, 92), p);          // a tail of 8 bytes stays with the block
    EXPECT_EQ(Chunk(p), 104u);
    // Growing into the top chunk keeps the block and its contents.
    EXPECT_EQ(heap.Realloc(p, 20000), p);
    EXPECT_EQ(p[99], 7);
    heap.Free(p);
}

TEST_F(HeapTest, ReallocMovesWhenItCannotGrowInPlace)
{
    char* p = static_cast<char*>(heap.Malloc(200));
    void* guard = heap.Malloc(200);
    for (int i = 0; i < 200; ++i)
        p[i] = static_cast<char>(i);
    char* q = static_cast<char*>(heap.Realloc(p, 5000));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i));
    EXPECT_EQ(heap.GetUsableSize(p), 0u);
    heap.Free(q);
    heap.Free(guard);
}

// Deterministic churn over both ends with alignment, reallocation and content checks.
TEST_F(HeapTest, ChurnKeepsBlocksIntactAndTheHeapConsistent)
{
    heap.SetOption(PPMallocHeap::kOptionTwoEnded, 1);
    struct Live {
        unsigned char* p;
        size_t n;
        unsigned char tag;
    };
    std::vector<Live> live;
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int step = 0; step < 20000; ++step) {
        uint32_t r = next();
        if (live.size() < 200 && (r % 3 != 0 || live.empty())) {
            size_t n = (r % 7 == 0) ? 1 + next() % 20000 : 1 + next() % 300;
            uint32_t flags = (next() % 4 == 0) ? PPMallocHeap::kFlagHigh : 0;
            unsigned char* p;
            if (next() % 5 == 0) {
                p = static_cast<unsigned char*>(heap.Memalign(n, size_t(8) << (next() % 6), 0, flags));
            } else {
                p = static_cast<unsigned char*>(heap.Malloc(n, flags));
            }
            if (!p)
                continue;
            unsigned char tag = static_cast<unsigned char>(step);
            std::memset(p, tag, n);
            live.push_back({p, n, tag});
        } else {
            size_t i = next() % live.size();
            Live& l = live[i];
            for (size_t k = 0; k < l.n; ++k) {
                ASSERT_EQ(l.p[k], l.tag) << "step " << step;
            }
            if (next() % 4 == 0) {
                size_t n = 1 + next() % 4000;
                auto* q = static_cast<unsigned char*>(heap.Realloc(l.p, n));
                if (q) {
                    size_t keep = std::min(n, l.n);
                    for (size_t k = 0; k < keep; ++k) {
                        ASSERT_EQ(q[k], l.tag);
                    }
                    std::memset(q, l.tag, n);
                    l.p = q;
                    l.n = n;
                }
                continue;
            }
            heap.Free(l.p);
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 1000 == 0) {
            ASSERT_EQ(heap.Validate(3), 0) << "step " << step;
        }
    }
    for (Live& l : live)
        heap.Free(l.p);
    EXPECT_EQ(heap.Validate(3), 0);
    size_t largest = heap.GetLargestFreeBlock(true);
    EXPECT_EQ(largest, heap.GetTopSize());
    EXPECT_EQ(largest, kCoreSize - 64 - 16); // everything merged back: header and fence remain
}

TEST(PPMallocHeapGrowth, LargeRequestsTakeSeparateSystemBlocks)
{
    PPMallocHeap heap;
    ASSERT_TRUE(heap.Construct(nullptr, 0, true, true));
    heap.SetOption(PPMallocHeap::kOptionCoreReserveSize, 65536);
    heap.SetOption(PPMallocHeap::kOptionCommitIncrement, 65536);
    void* small = heap.Malloc(100); // the first system core
    ASSERT_NE(small, nullptr);
    char* big = static_cast<char*>(heap.Malloc(300000));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(heap.GetSeparateBlockCount(), 1u);
    EXPECT_GE(heap.GetUsableSize(big), 300000u);
    std::memset(big, 1, 300000);
    char* aligned = static_cast<char*>(heap.Memalign(300000, 4096));
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
    EXPECT_EQ(heap.GetSeparateBlockCount(), 2u);
    EXPECT_EQ(heap.Validate(3), 0);
    heap.Free(big);
    heap.Free(aligned);
    EXPECT_EQ(heap.GetSeparateBlockCount(), 0u);
    EXPECT_EQ(heap.GetSeparateBlockBytes(), 0u);
    heap.Free(small);
    heap.Destroy();
}

TEST(PPMallocHeapGrowth, HeapCommitsMoreOfItsCoreWhenFull)
{
    PPMallocHeap heap;
    ASSERT_TRUE(heap.Construct(nullptr, 0, true, true));
    heap.SetOption(PPMallocHeap::kOptionSeparateThreshold, size_t(64) << 20);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) {
        void* p = heap.Malloc(3u << 20);
        ASSERT_NE(p, nullptr) << i;
        std::memset(p, i, 3u << 20);
        blocks.push_back(p);
    }
    EXPECT_EQ(heap.Validate(3), 0);
    for (void* p : blocks)
        heap.Free(p);
    EXPECT_EQ(heap.Validate(3), 0);
    heap.Destroy();
}

TEST(PPMallocHeapGrowth, TrimmingDecommitsFreeMemoryAtTheCoreEnd)
{
    constexpr size_t kSize = 8u << 20;
    void* region = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    static int releases = 0;
    releases = 0;
    auto release = [](void*, void* address, size_t size) {
        ++releases;
        munmap(address, size);
    };
    PPMallocHeap heap;
    ASSERT_TRUE(heap.Construct(region, kSize, true, true, release, nullptr));
    heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
    size_t top0 = heap.GetTopSize();
    void* p = heap.Malloc(6u << 20);
    ASSERT_NE(p, nullptr);
    heap.Free(p); // a free run of nearly 8 MB at the core end: 6 MB (three 2 MB steps) are decommitted
    EXPECT_EQ(heap.GetTopSize(), top0 - (6u << 20));
    EXPECT_EQ(heap.Validate(3), 0);
    EXPECT_EQ(heap.Malloc(3u << 20), nullptr);
    heap.SetOption(PPMallocHeap::kOptionMayGrow, 1);
    heap.SetOption(PPMallocHeap::kOptionSeparateThreshold, size_t(64) << 20);
    char* q = static_cast<char*>(heap.Malloc(3u << 20)); // commits again inside the core
    ASSERT_NE(q, nullptr);
    EXPECT_GE(q, static_cast<char*>(region));
    EXPECT_LT(q, static_cast<char*>(region) + kSize);
    std::memset(q, 3, 3u << 20);
    EXPECT_EQ(heap.Validate(3), 0);
    heap.Free(q);
    heap.Destroy();
    EXPECT_EQ(releases, 1);
}

} // namespace
