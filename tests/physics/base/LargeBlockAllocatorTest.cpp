/*
 * Checks a heap that cuts chunks from pages supplied by a block server, and the servers' own
 * limits, largely by exact byte counts. Most tests pair the allocator with the system server
 * through a fixture; two others use a memory limit or a fixed arena, with a listener that records
 * failures. Freed chunks merge with free neighbours or with the top, the unused tail that new
 * chunks are cut from, and garbageCollect gives unused pages back. The expected numbers rest on 16
 * bytes of overhead per chunk, sizes in steps of 16 and a smallest chunk of 256.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cstdlib>
#include <random>
#include <vector>

#include "physics/base/memory/hkLargeBlockAllocator.h"
#include "physics/base/memory/hkMemoryBlockServer.h"

namespace {

// The server is declared before the allocator because the allocator is built with its address;
// members are destroyed in reverse order, so the server also outlives it.
struct AllocatorFixture {
    explicit AllocatorFixture(int64_t minPage = 4096) : server(minPage), alloc(&server) {}
    hkSystemMemoryBlockServer server;
    hkLargeBlockAllocator alloc;
};

// Records the sizes and frees nothing, so a retry after cannotAllocate meets the same shortage and
// the request goes on to allocationFailed.
struct RecordingListener : hkLargeBlockLimitedMemoryListener {
    std::vector<int> cannot, failed;
    void cannotAllocate(int size) override { cannot.push_back(size); }
    void allocationFailed(int size) override { failed.push_back(size); }
};

} // namespace

TEST(LargeBlockAllocator, TreeIndex)
{
    // Each power of two from 256 up has two bins, split at its midpoint: 512 to 767 gives 2 and
    // 768 to 1023 gives 3. Sizes below 256 share bin 0, and 0x1000000, which would come to 32, is
    // held at the last bin, 31.
    const std::pair<uint32_t, int> cases[] = {{255, 0},  {256, 0},  {383, 0},   {384, 1},       {512, 2},
                                              {767, 2},  {768, 3},  {1024, 4},  {0xFFFFFF, 31}, {0x1000000, 31},
                                              {4096, 8}, {6144, 9}, {65536, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(hkLargeBlockAllocator::getTreeIndex(c.first), c.second) << c.first;
    }
}

TEST(LargeBlockAllocator, ChunkSizes)
{
    AllocatorFixture f;
    // The chunk is the request plus 16, rounded up to a multiple of 16 and never below 256: 240 +
    // 16 = 256 fits exactly, 241 + 16 = 257 becomes 272, and 1000 + 16 = 1016 becomes 1024.
    const std::pair<int, int> cases[] = {{1, 256}, {240, 256}, {241, 272}, {256, 272}, {257, 288}, {1000, 1024}};
    for (const auto& c : cases) {
        void* p = f.alloc.allocate(c.first);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        EXPECT_EQ(f.alloc.getAllocTotalSize(p, c.first), c.second) << c.first;
        // The usable size is what the chunk can hold, not what was asked for: a request for 1 byte
        // reports 240.
        EXPECT_EQ(f.alloc.getAllocSize(p, c.first), c.second - 16);
        EXPECT_TRUE(f.alloc.isValidAlloc(p));
    }
    EXPECT_TRUE(f.alloc.checkHeap());
}

TEST(LargeBlockAllocator, FreeChunkSplitsOnlyWithRemainderOver255)
{
    struct Case {
        int freedChunk;
        int request; // chunk size asked for
        int usedAfter;
    };
    // Taking 768 from 1024 leaves 256, enough for a chunk of its own, so the rest is split off.
    // Taking 784 leaves 240, too small to stand alone, so the caller gets all 1024 bytes and they
    // all count as used.
    const Case cases[] = {{1024, 768, 768}, {1024, 784, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        AllocatorFixture f;
        void* a = f.alloc.allocate(c.freedChunk - 16);
        // Without this block the freed chunk would border the top and merge into it, and no free
        // chunk would be left to test.
        void* guard = f.alloc.allocate(100);
        f.alloc.free(a);
        // Measured after the free, so it holds only the guard's bytes and the difference below is
        // the new chunk alone.
        const int64_t base = f.alloc.getUsedBytes();
        void* b = f.alloc.allocate(c.request - 16);
        EXPECT_EQ(b, a); // best fit reuses the freed chunk before the top
        EXPECT_EQ(f.alloc.getUsedBytes() - base, c.usedAfter);
        EXPECT_EQ(f.alloc.getAllocTotalSize(b, 0), c.usedAfter);
        EXPECT_TRUE(f.alloc.checkHeap());
        f.alloc.free(b);
        f.alloc.free(guard);
        EXPECT_TRUE(f.alloc.checkHeap());
    }
}

TEST(LargeBlockAllocator, NeighboursMergeAndChunkBelowTopJoinsTop)
{
    AllocatorFixture f;
    // 500 + 16 = 516 rounds up to 528, so the two neighbours together make the 1056 bytes expected
    // below.
    void* a = f.alloc.allocate(500);
    void* b = f.alloc.allocate(500);
    void* guard = f.alloc.allocate(100);
    const int64_t topBefore = f.alloc.getTopSize();
    f.alloc.free(a);
    f.alloc.free(b);
    EXPECT_TRUE(f.alloc.checkHeap());
    // the merged chunk (1056 bytes) serves a 1056-byte request exactly
    void* c = f.alloc.allocate(1040);
    EXPECT_EQ(c, a);
    EXPECT_EQ(f.alloc.getAllocTotalSize(c, 0), 1056);
    EXPECT_EQ(f.alloc.getTopSize(), topBefore);
    f.alloc.free(guard); // the chunk below the top: merges into it
    EXPECT_EQ(f.alloc.getTopSize(), topBefore + 256);
    EXPECT_TRUE(f.alloc.checkHeap());
    // With the guard already gone, this chunk borders the top as well, and nothing in use remains.
    f.alloc.free(c);
    EXPECT_EQ(f.alloc.getUsedBytes(), 0);
}

TEST(LargeBlockAllocator, TopSplitNeedsMoreThan256Left)
{
    // page of 4096 bytes: 48-byte header, 16-byte fence: the first top holds 4032 bytes
    AllocatorFixture f(4096);
    void* first = f.alloc.allocate(100); // 256 from the top: 3776 remain
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(f.alloc.getNumPages(), 1);
    EXPECT_EQ(f.alloc.getTopSize(), 3776);
    void* exact = f.alloc.allocate(3520 - 16); // would leave exactly 256: a new page is taken
    ASSERT_NE(exact, nullptr);
    EXPECT_EQ(f.alloc.getNumPages(), 2);
    // A second heap repeats the same start, since the first has already moved on to another page.
    // Here 3776 - 3504 = 272 is left, just over the limit.
    AllocatorFixture g(4096);
    g.alloc.allocate(100);
    void* fits = g.alloc.allocate(3504 - 16); // leaves 272: split in place
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(g.alloc.getNumPages(), 1);
    EXPECT_EQ(g.alloc.getTopSize(), 272);
    EXPECT_TRUE(f.alloc.checkHeap());
    EXPECT_TRUE(g.alloc.checkHeap());
}

TEST(LargeBlockAllocator, GarbageCollectReturnsEmptyPages)
{
    AllocatorFixture f(4096);
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) {
        // 700 + 16 rounds up to 720, and a page with 4032 usable bytes holds five such chunks: the
        // fifth still leaves 432 for the top. Forty blocks therefore need well over four pages.
        blocks.push_back(f.alloc.allocate(700));
    }
    const int pages = f.alloc.getNumPages();
    EXPECT_GT(pages, 4);
    const int64_t serverBefore = f.server.getTotalAllocated();
    // free everything except one block in the last page
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        f.alloc.free(blocks[i]);
    }
    f.alloc.garbageCollect();
    EXPECT_EQ(f.alloc.getNumPages(), 1);
    EXPECT_LT(f.server.getTotalAllocated(), serverBefore);
    EXPECT_TRUE(f.alloc.checkHeap());
    EXPECT_TRUE(f.alloc.isValidAlloc(blocks.back()));
    // Allocating right after the collection shows that the heap no longer refers to the pages it
    // gave back.
    void* again = f.alloc.allocate(700);
    EXPECT_NE(again, nullptr);
    f.alloc.free(again);
    f.alloc.free(blocks.back());
    f.alloc.garbageCollect();
    EXPECT_EQ(f.alloc.getNumPages(), 0);
    EXPECT_EQ(f.server.getTotalAllocated(), 0);
    EXPECT_EQ(f.alloc.getTopSize(), 0);
    // a fresh allocation after a full collection works from scratch
    void* fresh = f.alloc.allocate(300);
    EXPECT_NE(fresh, nullptr);
    f.alloc.free(fresh);
}

TEST(LargeBlockAllocator, RandomChurnKeepsHeapConsistent)
{
    AllocatorFixture f(65536);
    // The fixed seed repeats the same sequence on each run, so a failing step can be reproduced.
    std::mt19937 rng(99);
    struct Live {
        unsigned char* p;
        int size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 4000; ++step) {
        // Three draws in five allocate, so the live set tends to grow while frees keep punching
        // holes in it.
        if (live.empty() || rng() % 5 < 3) {
            const int size = 1 + int(rng() % (rng() % 8 == 0 ? 20000 : 1500));
            auto* p = static_cast<unsigned char*>(f.alloc.allocate(size));
            ASSERT_NE(p, nullptr);
            // The low 8 bits of the step mark the block, so overlapping blocks from different
            // steps will usually disagree when one is checked.
            const unsigned char fill = static_cast<unsigned char>(step);
            std::memset(p, fill, size_t(size));
            live.push_back({p, size, fill});
        } else {
            const size_t i = rng() % live.size();
            // Sampling every 97th byte keeps the check cheap on blocks of up to 20000 bytes. It
            // runs before the free, while the contents still belong to the test.
            for (int k = 0; k < live[i].size; k += 97) {
                ASSERT_EQ(live[i].p[k], live[i].fill);
            }
            f.alloc.free(live[i].p);
            // The last entry fills the gap, which avoids shifting the vector; the order of live
            // blocks doesn't matter.
            live[i] = live.back();
            live.pop_back();
        }
        if (step % 500 == 0) {
            ASSERT_TRUE(f.alloc.checkHeap()) << step;
        }
        // Collecting halfway, with blocks still live, must leave them in place: their fill bytes
        // are checked when they are freed later.
        if (step == 2000) {
            f.alloc.garbageCollect();
            ASSERT_TRUE(f.alloc.checkHeap());
        }
    }
    // The sum over the live blocks is worked out independently, and the allocator's counter, its
    // calculated total and its statistics must all match it. Chunk sizes are summed, not requested
    // sizes, because overhead and rounding count as used.
    int64_t used = 0;
    for (const Live& l : live) {
        used += f.alloc.getAllocTotalSize(l.p, 0);
        EXPECT_TRUE(f.alloc.isValidAlloc(l.p));
    }
    EXPECT_EQ(f.alloc.getUsedBytes(), used);
    EXPECT_EQ(f.alloc.calculateUsedMemory(), used);
    hkMemoryStatistics stats;
    f.alloc.calculateStatistics(stats);
    EXPECT_EQ(stats.used, used);
    EXPECT_EQ(stats.available, stats.allocated - used);
    EXPECT_GE(stats.largestBlock, f.alloc.getTopSize());
    for (const Live& l : live) {
        f.alloc.free(l.p);
    }
    f.alloc.garbageCollect();
    EXPECT_EQ(f.alloc.getNumPages(), 0);
}

TEST(LargeBlockAllocator, IterationVisitsChunksInAddressOrder)
{
    AllocatorFixture f(4096);
    void* a = f.alloc.allocate(300);
    void* b = f.alloc.allocate(300);
    // The second block keeps this chunk apart from the top, so it stays a separate free entry in
    // the walk.
    f.alloc.free(a);
    std::vector<std::pair<void*, bool>> seen;
    hkLargeBlockAllocator::Iterator it;
    for (bool ok = f.alloc.iterateBegin(it); ok; ok = f.alloc.iterateNext(it)) {
        seen.push_back({it.payload, it.isInUse()});
    }
    ASSERT_EQ(seen.size(), 3u); // a (free), b (in use), top (free)
    EXPECT_EQ(seen[0].first, a);
    EXPECT_FALSE(seen[0].second);
    EXPECT_EQ(seen[1].first, b);
    EXPECT_TRUE(seen[1].second);
    EXPECT_FALSE(seen[2].second);
    // A freed chunk is refused, and so is an address inside a live block: only the exact pointer
    // handed out counts as valid.
    EXPECT_FALSE(f.alloc.isValidAlloc(a));
    EXPECT_FALSE(f.alloc.isValidAlloc(static_cast<char*>(b) + 16));
}

TEST(LargeBlockAllocator, ListenerGetsTwoChancesThenNull)
{
    hkSystemMemoryBlockServer server(4096);
    server.setMemoryLimit(8192);
    RecordingListener listener;
    hkLargeBlockAllocator alloc(&server, &listener);
    void* a = alloc.allocate(3000); // one page of up to 8192
    ASSERT_NE(a, nullptr);
    const int64_t used = alloc.getUsedBytes();
    // Far beyond the 8192-byte limit, so no page can be obtained however often the allocator
    // tries.
    void* b = alloc.allocate(100000);
    EXPECT_EQ(b, nullptr);
    ASSERT_EQ(listener.cannot.size(), 1u);
    ASSERT_EQ(listener.failed.size(), 1u);
    // The listener is told the chunk size, not the request: 100000 + 16 = 100016, already a
    // multiple of 16.
    EXPECT_EQ(listener.failed[0], int(hkLargeBlockAllocator::getChunkSizeFor(100000)));
    EXPECT_EQ(alloc.getUsedBytes(), used);
    EXPECT_TRUE(alloc.checkHeap());
    // critical allocations ignore the limit
    void* c = alloc.criticalAlloc(50000);
    ASSERT_NE(c, nullptr);
    std::memset(c, 1, 50000);
    alloc.criticalFree(c, 50000);
    void* d = alloc.criticalAlloc(100); // fits the page: served by the allocator itself
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 16, 0u);
    alloc.criticalFree(d, 100);
    // Both critical blocks are gone again, whichever way they were served, so the count is back to
    // the first block alone.
    EXPECT_EQ(alloc.getUsedBytes(), used);
    alloc.free(a);
}

TEST(SystemMemoryBlockServer, LimitsAndRecommendations)
{
    hkSystemMemoryBlockServer s(0);
    // Recommendations start at 131072 and grow in steps of 32768, so one byte more gives 163840.
    // With no limit set, the available memory is reported as -1.
    EXPECT_EQ(s.recommendSize(100), 131072);
    EXPECT_EQ(s.recommendSize(131072), 131072);
    EXPECT_EQ(s.recommendSize(131073), 131072 + 32768);
    EXPECT_EQ(s.getTotalAvailableMemory(), -1);
    int64_t got = 0;
    void* p = s.allocate(1000, got);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 1000);
    // A limit below the 1000 bytes already handed out is refused; 3000 is accepted and leaves
    // 2000.
    EXPECT_FALSE(s.setMemoryLimit(500));
    EXPECT_TRUE(s.setMemoryLimit(3000));
    EXPECT_EQ(s.getTotalAvailableMemory(), 2000);
    // The remaining 2000 bytes now cap the recommendation, which would otherwise be 131072.
    EXPECT_EQ(s.recommendSize(10), 2000);
    EXPECT_EQ(s.allocate(2001, got), nullptr);
    s.free(p, 1000);
    EXPECT_EQ(s.getTotalAllocated(), 0);
}

namespace {
// One arena that a single page lives in and grows or shrinks within.
class ArenaServer : public hkMemoryBlockServer {
public:
    // aligned_alloc expects a size that is a multiple of the alignment, so the capacity should be
    // a multiple of 16.
    explicit ArenaServer(int64_t capacity) : m_capacity(capacity), m_arena(static_cast<char*>(std::aligned_alloc(16, size_t(capacity)))) {}
    ~ArenaServer() override { std::free(m_arena); }
    bool isSingleBlockServer() override { return true; }
    int64_t recommendSize(int64_t size) override { return size; }
    void* allocate(int64_t size, int64_t& sizeOut) override
    {
        // There is one arena, so a second page is refused until the first is freed; the allocator
        // has to grow its page through resize instead.
        if (m_given || size > m_capacity) {
            return nullptr;
        }
        m_given = true;
        m_size = sizeOut = size;
        return m_arena;
    }
    void free(void*, int64_t) override { m_given = false; }
    // Growing and shrinking only change the recorded size. The block never moves, so pointers into
    // the page and their contents stay good.
    bool resize(void* block, int64_t, int64_t newSize, int64_t& sizeOut) override
    {
        if (block != m_arena || newSize > m_capacity) {
            return false;
        }
        ++resizes;
        m_size = sizeOut = newSize;
        return true;
    }
    int64_t getTotalAvailableMemory() override { return m_capacity - m_size; }
    int64_t getMemoryLimit() override { return m_capacity; }
    bool setMemoryLimit(int64_t) override { return false; }
    // Critical memory comes from malloc, outside the arena, and leaves its size untouched.
    void* criticalAlloc(int64_t size) override { return std::malloc(size_t(size)); }
    void criticalFree(void* p, int64_t) override { std::free(p); }
    int64_t pageSize() const { return m_size; }
    int resizes = 0;

private:
    int64_t m_capacity;
    char* m_arena;
    bool m_given = false;
    int64_t m_size = 0;
};
} // namespace

TEST(LargeBlockAllocator, SingleBlockServerGrowsAndShrinksItsPage)
{
    ArenaServer server(1 << 20);
    RecordingListener listener;
    hkLargeBlockAllocator alloc(&server, &listener);
    std::vector<void*> blocks;
    // Each chunk takes 3024 bytes and the server recommends no more than it is asked for, so
    // twenty of them force the page to grow.
    for (int i = 0; i < 20; ++i) {
        void* p = alloc.allocate(3000);
        ASSERT_NE(p, nullptr);
        std::memset(p, i, 3000);
        blocks.push_back(p);
    }
    EXPECT_EQ(alloc.getNumPages(), 1);
    EXPECT_GT(server.resizes, 0);
    EXPECT_TRUE(alloc.checkHeap());
    // a freed chunk below the top merges into it; a later large request grows the page again
    alloc.free(blocks.back());
    blocks.pop_back();
    alloc.garbageCollect(); // top stays small: no shrink
    void* big = alloc.allocate(40000);
    ASSERT_NE(big, nullptr);
    EXPECT_TRUE(alloc.checkHeap());
    alloc.free(big);
    // a large free top is given back by shrinking the page
    alloc.garbageCollect();
    // The freed chunk alone was 40016 bytes, so a top below 32768 shows that the page really
    // shrank.
    EXPECT_LT(alloc.getTopSize(), 32768);
    EXPECT_TRUE(alloc.checkHeap());
    for (size_t i = 0; i < blocks.size(); ++i) {
        // The last byte of each block still holds its index, so neither growing nor shrinking
        // damaged live data.
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[2999], static_cast<unsigned char>(i));
    }
    // beyond the arena: the listener has its two chances, then null
    EXPECT_EQ(alloc.allocate(2 << 20), nullptr);
    // Exactly one call also shows that the earlier growth succeeded without troubling the
    // listener.
    EXPECT_EQ(listener.cannot.size(), 1u);
    EXPECT_EQ(listener.failed.size(), 1u);
    for (void* p : blocks) {
        alloc.free(p);
    }
    EXPECT_TRUE(alloc.checkHeap());
}
