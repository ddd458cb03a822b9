#include "packages/memoryframework/PPMallocHeap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <thread>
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
    // A free chunk without its free mark (a free of the block below would not merge with it),
    // and an in-use chunk with one (a free of the block below would take it for a free chunk).
    for (char* chunk : {b - 8, c - 8}) {
        std::memcpy(&saved, chunk + 4, 4);
        uint32_t flipped = saved ^ 4;
        std::memcpy(chunk + 4, &flipped, 4);
        EXPECT_GT(heap.Validate(3), 0);
        std::memcpy(chunk + 4, &saved, 4);
    }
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

// With its own lock on the heap serves several threads at once: each thread's blocks keep what
// it wrote, and once all are freed the heap is whole again. (A process with one thread skips the
// lock; these threads make it take it.)
TEST_F(HeapTest, LockedHeapServesSeveralThreadsAtOnce)
{
    heap.SetOption(PPMallocHeap::kOptionLock, 1);
    constexpr int kThreads = 4;
    bool intact[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &intact] {
            struct Live {
                unsigned char* p;
                size_t n;
            };
            std::vector<Live> live;
            const auto tag = static_cast<unsigned char>(0x40 + t);
            uint32_t seed = 777u + uint32_t(t);
            bool ok = true;
            for (int step = 0; step < 20000 && ok; ++step) {
                seed = seed * 1664525u + 1013904223u;
                const uint32_t r = seed >> 8;
                if (live.size() < 64 && (r % 3 != 0 || live.empty())) {
                    const size_t n = 1 + (r >> 4) % 600;
                    auto* p = static_cast<unsigned char*>(heap.Malloc(n));
                    if (p) {
                        std::memset(p, tag, n);
                        live.push_back({p, n});
                    }
                } else {
                    const size_t i = (r >> 4) % live.size();
                    for (size_t k = 0; k < live[i].n; ++k)
                        ok = ok && live[i].p[k] == tag;
                    heap.Free(live[i].p);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            for (const Live& l : live)
                heap.Free(l.p);
            intact[t] = ok;
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(intact[t]) << "thread " << t;
    ASSERT_EQ(heap.Validate(3), 0);
    EXPECT_EQ(heap.GetLargestFreeBlock(true), kCoreSize - 64 - 16);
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

// When a two-ended heap commits more of its core, the new memory becomes the top chunk, so the
// boundary moves up past the blocks that were above it: a free block there now serves permanent
// requests, and the next bin's search finds it before the old top chunk.
TEST(PPMallocHeapGrowth, FreeBlockAboveTheBoundaryServesPermanentRequestsOnceTheCoreGrows)
{
    PPMallocHeap heap;
    ASSERT_TRUE(heap.Construct(nullptr, 0, true, true));
    heap.SetOption(PPMallocHeap::kOptionCommitIncrement, 65536);
    void* first = heap.Malloc(100); // the first system core, 64 KB committed
    ASSERT_NE(first, nullptr);
    heap.SetOption(PPMallocHeap::kOptionTwoEnded, 1);
    // Temporary blocks from the top chunk's high end: a, then b below it, then c below b.
    void* a = heap.Malloc(200, PPMallocHeap::kFlagHigh);
    void* b = heap.Malloc(1000, PPMallocHeap::kFlagHigh);
    void* c = heap.Malloc(200, PPMallocHeap::kFlagHigh);
    ASSERT_TRUE(a && b && c);
    ASSERT_LT(c, b);
    ASSERT_LT(b, a);
    heap.Free(b); // a free chunk between two blocks in use, above the boundary
    // A permanent request files b into its bin and passes it over: it comes from the top chunk.
    void* d = heap.Malloc(500);
    ASSERT_NE(d, nullptr);
    EXPECT_LT(static_cast<char*>(d), static_cast<char*>(c));
    // Larger than the top chunk: the core grows.
    void* big = heap.Malloc(100000);
    ASSERT_NE(big, nullptr);
    EXPECT_GT(static_cast<char*>(big), static_cast<char*>(a));
    EXPECT_GT(heap.GetBoundary(), reinterpret_cast<uintptr_t>(big));
    // A permanent request served from the next bin above its own: b's bin comes before the old
    // top chunk's.
    EXPECT_EQ(heap.Malloc(500), b);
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

// ---- placement ----

// A mixed sequence of requests over a 1 MB core: small, quick-list, exact-bin and large-bin
// sizes, blocks of a few tens of kilobytes, aligned blocks, reallocations both ways, frees in a
// scattered order, and in the two-ended heaps temporary blocks from the high end. The core fills
// up at times, so some requests fail and the two-ended heaps retry at the other end. Every block's
// offset from the core's start (or the failure of a request) and its chunk size is folded into a
// digest; the digests were recorded from the heap as it places blocks, so any change to which
// address a request gets, or to the chunk it is given, shows here.
uint64_t PlacementDigest(bool twoEnded, size_t quickListLimit)
{
    constexpr size_t kCore = size_t(1) << 20;
    void* p = mmap(nullptr, kCore, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return 0;
    char* base = static_cast<char*>(p);
    uint64_t digest = 1469598103934665603ull;
    auto fold = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            digest ^= (v >> (8 * i)) & 0xFF;
            digest *= 1099511628211ull;
        }
    };
    {
        PPMallocHeap heap;
        heap.Construct(base, kCore, false, false);
        heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
        heap.SetOption(PPMallocHeap::kOptionQuickListLimit, quickListLimit);
        heap.SetOption(PPMallocHeap::kOptionTwoEnded, twoEnded ? 1 : 0);
        auto record = [&](void* block) {
            fold(block ? static_cast<uint64_t>(static_cast<char*>(block) - base) : ~uint64_t(0));
            fold(block ? heap.GetChunkSize(block) : 0);
        };
        constexpr size_t kSlots = 700;
        void* slots[kSlots] = {};
        uint32_t seed = 2024;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int step = 0; step < 30000; ++step) {
            const size_t slot = next() % kSlots;
            const uint32_t flags = twoEnded && next() % 3 == 0 ? PPMallocHeap::kFlagHigh : 0;
            if (slots[slot]) {
                const uint32_t r = next() % 10;
                if (r == 0) {
                    void* q = heap.Realloc(slots[slot], 1 + next() % 3000, flags);
                    record(q);
                    if (q)
                        slots[slot] = q;
                } else {
                    heap.Free(slots[slot]);
                    slots[slot] = nullptr;
                }
                continue;
            }
            const uint32_t r = next() % 100;
            size_t n;
            if (r < 55)
                n = 1 + next() % 88;     // quick lists and the smallest bins
            else if (r < 80)
                n = 89 + next() % 420;   // exact bins
            else if (r < 97)
                n = 509 + next() % 8000; // large bins
            else
                n = 8509 + next() % 60000;
            // Each draw in a statement of its own: the order in which a call's arguments are
            // evaluated is the compiler's choice, and the recorded digests fix this one.
            void* block;
            if (next() % 16 == 0) {
                const size_t offset = 8 * (next() % 3);
                const size_t alignment = size_t(16) << (next() % 5);
                block = heap.Memalign(n, alignment, offset, flags);
            } else {
                block = heap.Malloc(n, flags);
            }
            record(block);
            slots[slot] = block;
            if (step % 5000 == 4999) {
                fold(heap.GetLargestFreeBlock(false));
                fold(heap.GetTopSize());
                fold(heap.GetBoundary() ? heap.GetBoundary() - reinterpret_cast<uintptr_t>(base) : 0);
            }
        }
        for (size_t i = 0; i < kSlots; i += 2)
            heap.Free(slots[i]);
        record(heap.Malloc(300000));
        fold(heap.GetLargestFreeBlock(true));
        if (heap.Validate(3) != 0)
            digest = 0;
        heap.Destroy();
    }
    munmap(base, kCore);
    return digest;
}

TEST(PPMallocHeapPlacement, MixedSequenceGivesTheRecordedAddresses)
{
    struct Case {
        bool twoEnded;
        size_t quickListLimit;
        uint64_t digest;
    } cases[] = {
        {false, 64, 16031124299486273763ull},
        {false, 80, 5263019105650864575ull},
        {false, 0, 4411744473769248922ull},
        {true, 64, 17096798732321276940ull},
        {true, 80, 827917923493815225ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacementDigest(c.twoEnded, c.quickListLimit), c.digest)
            << "two-ended " << c.twoEnded << ", quick-list limit " << c.quickListLimit;
}

// A long churn over a table of 4,096 live blocks, as a program's heap sees it: each step frees the
// block in a pseudo-random slot or allocates one there, now and then reallocating instead. The
// bins fill deep, so the searches pass many chunks, and in the two-ended runs the blocks of both
// ends lie on both sides of the boundary. Every block's offset (or a failure) and chunk size, and
// at times the largest free block, the top chunk and the boundary, are folded into a digest; the
// digests were recorded from the heap as it places blocks.
enum class ChurnEnds { kOne, kTwo, kSwitched, kGrowing };

uint64_t ChurnDigest(ChurnEnds ends, bool smallBlocks)
{
    constexpr size_t kCore = size_t(16) << 20;
    void* p = nullptr;
    if (ends != ChurnEnds::kGrowing) {
        p = mmap(nullptr, kCore, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED)
            return 0;
    }
    uint64_t digest = 1469598103934665603ull;
    auto fold = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            digest ^= (v >> (8 * i)) & 0xFF;
            digest *= 1099511628211ull;
        }
    };
    {
        PPMallocHeap heap;
        char* base = static_cast<char*>(p);
        if (ends == ChurnEnds::kGrowing) {
            // A system core committed 64 KB at a time: the top chunk moves up past the chunks
            // above the boundary each time the core grows.
            heap.Construct(nullptr, 0, false, false);
            heap.SetOption(PPMallocHeap::kOptionCommitIncrement, 64u << 10);
            base = static_cast<char*>(heap.Malloc(100)) - 8;
        } else {
            heap.Construct(base, kCore, false, false);
            heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
        }
        heap.SetOption(PPMallocHeap::kOptionTwoEnded, ends == ChurnEnds::kOne ? 0 : 1);
        auto record = [&](void* block) {
            fold(block ? static_cast<uint64_t>(static_cast<char*>(block) - base) : ~uint64_t(0));
            fold(block ? heap.GetChunkSize(block) : 0);
        };
        constexpr size_t kSlots = 4096;
        std::vector<void*> slots(kSlots);
        uint32_t seed = 77;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        auto pick = [&]() -> size_t {
            const uint32_t r = next() % 100;
            if (smallBlocks)
                return r < 80 ? 1 + next() % 128 : 129 + next() % 896;
            if (r < 70)
                return 8 + next() % 249;
            if (r < 97)
                return 257 + next() % 3840;
            return 4097 + next() % 61440;
        };
        bool high = false;
        for (int step = 0; step < 150000; ++step) {
            if (ends == ChurnEnds::kSwitched && step % 30000 == 29999)
                heap.SetOption(PPMallocHeap::kOptionTwoEnded, (step / 30000) % 2);
            const size_t slot = next() % kSlots;
            // Runs of requests from one end, switching ends at random.
            if (next() % 3 == 0)
                high = !high;
            const uint32_t flags = high ? PPMallocHeap::kFlagHigh : 0;
            if (slots[slot]) {
                if (next() % 20 == 0) {
                    const size_t n = pick();
                    void* q = heap.Realloc(slots[slot], n, flags);
                    record(q);
                    if (q)
                        slots[slot] = q;
                } else {
                    heap.Free(slots[slot]);
                    slots[slot] = nullptr;
                }
            } else {
                const size_t n = pick();
                slots[slot] = heap.Malloc(n, flags);
                record(slots[slot]);
            }
            if (step % 10000 == 9999) {
                fold(heap.GetLargestFreeBlock(false));
                fold(heap.GetTopSize());
                fold(heap.GetBoundary() ? heap.GetBoundary() - reinterpret_cast<uintptr_t>(base) : 0);
                if (heap.Validate(3) != 0)
                    return 0;
            }
        }
        for (void* block : slots)
            heap.Free(block);
        fold(heap.GetLargestFreeBlock(true));
        fold(heap.GetTopSize());
        if (heap.Validate(3) != 0)
            digest = 0;
        heap.Destroy();
    }
    if (p)
        munmap(p, kCore);
    return digest;
}

TEST(PPMallocHeapPlacement, LongChurnGivesTheRecordedAddressesAtBothEnds)
{
    struct Case {
        ChurnEnds ends;
        bool smallBlocks;
        uint64_t digest;
    } cases[] = {
        {ChurnEnds::kOne, true, 11712616549391303286ull},
        {ChurnEnds::kOne, false, 10658398874117981833ull},
        {ChurnEnds::kTwo, true, 3234468996012261495ull},
        {ChurnEnds::kTwo, false, 1155133545383108240ull},
        {ChurnEnds::kSwitched, false, 4673829958871792204ull},
        {ChurnEnds::kGrowing, false, 17453289778285942905ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChurnDigest(c.ends, c.smallBlocks), c.digest)
            << "ends " << static_cast<int>(c.ends) << ", small blocks " << c.smallBlocks;
}

// ---- cores far apart in the address space ----

namespace far {

constexpr size_t kGB = size_t(1) << 30;

// A private read-write mapping of `size` bytes at least `distance` bytes above (distance > 0) or
// below (distance < 0) `anchor`; null when the address space has no room there.
char* MapAway(const char* anchor, int64_t distance, size_t size)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        int64_t step = distance + (distance > 0 ? 1 : -1) * int64_t(attempt) * int64_t(kGB);
        uintptr_t want = reinterpret_cast<uintptr_t>(anchor) + static_cast<uintptr_t>(step);
        want &= ~uintptr_t(0xFFFF);
        void* p = mmap(reinterpret_cast<void*>(want), size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
        if (p == MAP_FAILED)
            continue;
        int64_t got = static_cast<int64_t>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(anchor));
        if ((distance > 0 && got >= distance) || (distance < 0 && got <= distance))
            return static_cast<char*>(p);
        munmap(p, size); // an older kernel took the address as a hint only
    }
    return nullptr;
}

struct Region {
    char* base = nullptr;
    size_t size = 0;
    bool Holds(const void* p) const
    {
        return static_cast<const char*>(p) >= base && static_cast<const char*>(p) < base + size;
    }
};

// A heap over a small first core that never grows; far cores are added by the tests.
class FarCoreTest : public ::testing::Test {
protected:
    static constexpr size_t kFirstSize = 256u << 10;
    void SetUp() override
    {
        void* p = mmap(nullptr, kFirstSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        first = {static_cast<char*>(p), kFirstSize};
        ASSERT_TRUE(heap.Construct(first.base, first.size, false, false));
        heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(heap.Validate(3), 0);
        heap.Destroy();
        munmap(first.base, first.size);
        for (const Region& r : others)
            munmap(r.base, r.size);
    }
    // Maps a region `distance` bytes away from the first core; skips the test when impossible.
    Region Away(int64_t distance, size_t size)
    {
        char* p = MapAway(first.base, distance, size);
        if (p)
            others.push_back({p, size});
        return {p, size};
    }
    Region first;
    std::vector<Region> others;
    PPMallocHeap heap;
};

TEST_F(FarCoreTest, CoresFarAboveOrBelowTheFirstServeAllocations)
{
    const int64_t distances[] = {int64_t(8 * kGB), -int64_t(8 * kGB), int64_t(1024 * kGB), -int64_t(600 * kGB)};
    std::vector<char*> bigs;
    for (int64_t distance : distances) {
        Region r = Away(distance, 1u << 20);
        if (!r.base)
            continue; // no room at that distance on this machine
        ASSERT_TRUE(heap.AddCore(r.base, r.size, false, false)) << distance;
        // The earlier cores are full up to less than 900 KB, so the request comes from the new one.
        char* big = static_cast<char*>(heap.Malloc(900u << 10));
        ASSERT_NE(big, nullptr) << distance;
        EXPECT_TRUE(r.Holds(big)) << distance;
        std::memset(big, 0x5A, 900u << 10);
        bigs.push_back(big);
        char* small = static_cast<char*>(heap.Malloc(40));
        ASSERT_NE(small, nullptr);
        heap.Free(small);
        EXPECT_EQ(heap.Validate(3), 0) << distance;
    }
    if (bigs.empty())
        GTEST_SKIP() << "no far address range could be mapped";
    for (char* big : bigs)
        heap.Free(big);
}

TEST_F(FarCoreTest, FreeListsSpanCoresAndFreesMergeInEachCore)
{
    Region far1 = Away(-int64_t(8 * kGB), 1u << 20);
    Region far2 = Away(-int64_t(24 * kGB), 1u << 20);
    if (!far1.base || !far2.base)
        GTEST_SKIP() << "no far address range could be mapped";
    ASSERT_TRUE(heap.AddCore(far1.base, far1.size, false, false));
    ASSERT_TRUE(heap.AddCore(far2.base, far2.size, false, false));
    const Region cores[] = {first, far1, far2};

    // Fill every core with blocks of a few sizes (small bins, large bins, quick lists).
    std::vector<char*> blocks;
    const size_t sizes[] = {24, 200, 700, 3000};
    for (size_t i = 0;; ++i) {
        size_t n = sizes[i % 4];
        char* p = static_cast<char*>(heap.Malloc(n));
        if (!p)
            break;
        std::memset(p, int(i), n);
        blocks.push_back(p);
    }
    size_t perCore[3] = {};
    for (char* p : blocks)
        for (int c = 0; c < 3; ++c)
            perCore[c] += cores[c].Holds(p);
    for (int c = 0; c < 3; ++c)
        EXPECT_GT(perCore[c], 100u) << c;

    // Free every other block first: the bins then link chunks of all three cores together.
    for (size_t i = 0; i < blocks.size(); i += 2)
        heap.Free(blocks[i]);
    EXPECT_EQ(heap.Validate(3), 0);
    // Take some back (exact fits from mixed bins), then free everything.
    for (size_t i = 0; i < blocks.size(); i += 2)
        blocks[i] = static_cast<char*>(heap.Malloc(sizes[i % 4]));
    EXPECT_EQ(heap.Validate(3), 0);
    for (size_t i = 0; i < blocks.size(); i += 2)
        if (blocks[i])
            heap.Free(blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        heap.Free(blocks[i]);
    EXPECT_EQ(heap.Validate(3), 0);

    // Each core is one free chunk again: the largest fills a whole core (header and fence aside),
    // and both far cores can hand out nearly all of themselves at once.
    EXPECT_EQ(heap.GetLargestFreeBlock(true), (1u << 20) - 64 - 16);
    constexpr size_t kNearlyWhole = (1u << 20) - 64 - 16 - 32;
    char* w1 = static_cast<char*>(heap.Malloc(kNearlyWhole));
    char* w2 = static_cast<char*>(heap.Malloc(kNearlyWhole));
    ASSERT_NE(w1, nullptr);
    ASSERT_NE(w2, nullptr);
    EXPECT_TRUE((far1.Holds(w1) && far2.Holds(w2)) || (far2.Holds(w1) && far1.Holds(w2)));
}

TEST_F(FarCoreTest, FreedBlocksOfAFarCoreGoToTheirListsAsInTheFirst)
{
    // The same frees and requests in the first core and in a far one give the same places.
    Region far1 = Away(int64_t(8 * kGB), kFirstSize);
    if (!far1.base)
        GTEST_SKIP() << "no far address range could be mapped";
    auto run = [&](const Region& core) {
        // Quick-list sizes (freed last, taken first), a small chunk between blocks in use (to the
        // unsorted list as it is, then its exact fit) and two neighbours that merge.
        char* a = static_cast<char*>(heap.Malloc(40));
        char* b = static_cast<char*>(heap.Malloc(40));
        char* c = static_cast<char*>(heap.Malloc(200));
        char* d = static_cast<char*>(heap.Malloc(200));
        char* guard = static_cast<char*>(heap.Malloc(40));
        EXPECT_TRUE(core.Holds(a) && core.Holds(guard));
        std::vector<ptrdiff_t> places;
        heap.Free(a);
        heap.Free(b);
        char* b2 = static_cast<char*>(heap.Malloc(40));
        char* a2 = static_cast<char*>(heap.Malloc(40));
        heap.Free(c);
        char* c2 = static_cast<char*>(heap.Malloc(200));
        heap.Free(c2);
        heap.Free(d);
        char* cd = static_cast<char*>(heap.Malloc(405));
        for (char* p : {b2, a2, c2, cd})
            places.push_back(p - a);
        EXPECT_EQ(heap.Validate(3), 0);
        return places;
    };
    const std::vector<ptrdiff_t> near = run(first);
    const std::vector<ptrdiff_t> expected = {48, 0, 96, 96};
    EXPECT_EQ(near, expected);
    // The first core is full from here on: every request comes from the far core.
    while (heap.Malloc(4000)) {
    }
    while (heap.Malloc(40)) {
    }
    ASSERT_TRUE(heap.AddCore(far1.base, far1.size, false, false));
    EXPECT_EQ(run(far1), expected);
}

TEST_F(FarCoreTest, CoresInTooManySeparateRangesAreRefusedAndTheHeapStaysSound)
{
    // Each core lies 8 GB beyond the last, so no two share a range; the heap holds a limited
    // number of ranges and refuses the rest without harm.
    int accepted = 0, refused = 0;
    for (int i = 1; i <= 24; ++i) {
        Region r = Away(-int64_t(i) * int64_t(8 * kGB), 64u << 10);
        if (!r.base)
            break;
        if (heap.AddCore(r.base, r.size, false, false))
            ++accepted;
        else
            ++refused;
    }
    if (accepted + refused < 24)
        GTEST_SKIP() << "not enough far address ranges could be mapped";
    // The first core holds one range; every other range takes one far core.
    EXPECT_EQ(accepted, int(PPMallocHeap::kWindowCount) - 1);
    EXPECT_EQ(refused, 24 - accepted);
    std::vector<void*> blocks;
    while (void* p = heap.Malloc(1000))
        blocks.push_back(p);
    EXPECT_GT(blocks.size(), size_t(accepted) * 50);
    for (void* p : blocks)
        heap.Free(p);
}

TEST(FarCores, CoreLowInTheAddressSpaceWorksBesideOneHighUp)
{
    // A first core in the lowest gigabyte, a second one wherever the system puts it (high up).
    constexpr size_t kSize = 1u << 20;
    void* want = reinterpret_cast<void*>(uintptr_t(256) << 20);
    void* low = mmap(want, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (low == MAP_FAILED || low != want) {
        if (low != MAP_FAILED)
            munmap(low, kSize);
        GTEST_SKIP() << "the low address range is taken";
    }
    void* high = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(high, MAP_FAILED);
    {
        PPMallocHeap heap;
        ASSERT_TRUE(heap.Construct(low, kSize, false, false));
        heap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
        void* a = heap.Malloc(700u << 10);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(heap.AddCore(high, kSize, false, false));
        void* b = heap.Malloc(700u << 10);
        ASSERT_NE(b, nullptr);
        EXPECT_GE(static_cast<char*>(b), static_cast<char*>(high));
        heap.Free(a);
        heap.Free(b);
        EXPECT_EQ(heap.Validate(3), 0);
        EXPECT_EQ(heap.GetLargestFreeBlock(true), kSize - 64 - 16);
        heap.Destroy();
    }
    munmap(low, kSize);
    munmap(high, kSize);
}

} // namespace far
