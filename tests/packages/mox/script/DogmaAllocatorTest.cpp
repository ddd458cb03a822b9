#include "packages/mox/RecordingHost.h"

#include "packages/mox/script/DogmaAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using moxtest::RecordingHost;

namespace {

// The general pool's parameters: blocks of 4 to 256 bytes, no size storing, large blocks tracked.
DogmaAllocator* MakeGeneral(uint32_t first = 4096, uint32_t overflow = 4096)
{
    return new DogmaAllocator(first, overflow, 4, 256, 0, false, 0, true, true);
}

} // namespace

TEST(DogmaAllocator, OneByteFromTheGeneralPoolIsAFourByteBlock)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral();
    EXPECT_EQ(pool->AlignSize(1), 4u);
    uint8_t* a = static_cast<uint8_t*>(pool->Alloc(1));
    uint8_t* b = static_cast<uint8_t*>(pool->Alloc(1));
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(pool->GetBytesAllocated(), 8u);
    EXPECT_EQ(pool->GetSizeStats(4)->live, 2u);
    // A freed 4-byte block carries its free-list link and comes back first.
    pool->Free(a, 1);
    pool->Free(b, 1);
    EXPECT_EQ(pool->Alloc(3), b);
    EXPECT_EQ(pool->Alloc(4), a);
    delete pool;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(DogmaAllocator, MaximumPooledSizeComesFromAPoolOneMoreGoesToTheHost)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral();
    const size_t hostBlocks = host.LiveBlocks();
    void* pooled = pool->Alloc(256);
    EXPECT_TRUE(pool->OwnsPooled(pooled));
    EXPECT_EQ(host.LiveBlocks(), hostBlocks);
    void* large = pool->Alloc(257);
    EXPECT_FALSE(pool->OwnsPooled(large));
    EXPECT_TRUE(pool->IsLarge(large));
    EXPECT_EQ(host.LastAllocSize(), 257u + DogmaAllocator::kLargeHeader);
    EXPECT_EQ(host.LiveBlocks(), hostBlocks + 1);
    EXPECT_EQ(pool->GetItemsAllocated(), 2u);
    pool->Free(large, 257);
    EXPECT_EQ(host.LiveBlocks(), hostBlocks);
    // A large block still alive at destruction is returned by the destructor.
    pool->Alloc(1000);
    delete pool;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(DogmaAllocator, LastFreedIsFirstReusedOnlyForTheSameSize)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral();
    void* a = pool->Alloc(24);
    void* b = pool->Alloc(24);
    pool->Free(a, 24);
    pool->Free(b, 24);
    EXPECT_EQ(pool->GetFreeListEntries(), 2u);
    EXPECT_EQ(pool->GetBytesOnFreeLists(), 48u);
    void* other = pool->Alloc(32);
    EXPECT_NE(other, a);
    EXPECT_NE(other, b);
    EXPECT_EQ(pool->Alloc(21), b); // 21 aligns to 24
    EXPECT_EQ(pool->Alloc(24), a);
    EXPECT_EQ(pool->GetFreeListEntries(), 0u);
    delete pool;
}

TEST(DogmaAllocator, OlderPoolWithRoomIsUsedBeforeANewOverflowPool)
{
    RecordingHost host;
    // First pool with a data area of 192 bytes (the pool record takes 64).
    DogmaAllocator* pool = MakeGeneral(256, 256);
    ASSERT_EQ(pool->GetPoolCount(), 1u);
    void* first = pool->Alloc(160); // 32 bytes left in the first pool
    (void)first;
    void* big = pool->Alloc(100); // does not fit: a new overflow pool
    EXPECT_EQ(pool->GetPoolCount(), 2u);
    void* filler = pool->Alloc(80); // the newest pool: 92 left, 4 of them spent aligning
    (void)big;
    (void)filler;
    void* small = pool->Alloc(24); // newest has 8 left: the older pool's 32 bytes serve it
    EXPECT_EQ(pool->GetPoolCount(), 2u);
    EXPECT_EQ(static_cast<uint8_t*>(small) - static_cast<uint8_t*>(first), 160);
    delete pool;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(DogmaAllocator, ForeignBlockIsReportedAndLeftUntouched)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral();
    void* mine = pool->Alloc(16);
    const uint32_t items = pool->GetItemsAllocated();
    uint8_t foreign[64];
    std::memset(foreign, 0x5A, sizeof foreign);
    pool->Free(foreign + 16, 16);
    pool->FreeSized(foreign + 16, 16);
    const std::string bFound =
        "bFound && \"Error! Deallocate recieved pointer to object that was not allocated here!\"";
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{bFound, bFound}));
    for (uint8_t byte : foreign)
        ASSERT_EQ(byte, 0x5A);
    EXPECT_EQ(pool->GetItemsAllocated(), items);
    EXPECT_EQ(pool->GetFreeListEntries(), 0u);
    // A carved block of the pool given with a size that runs past the carved part (a size of
    // the largest pooled blocks and a short one) is refused and left as it was, and so is an
    // address that is not on a block boundary.
    std::memset(mine, 0x3C, 16);
    pool->Free(mine, 256);
    pool->Free(mine, 64);
    pool->Free(static_cast<uint8_t*>(mine) + 2, 4);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{bFound, bFound, bFound}));
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(mine)[i], 0x3C) << i;
    EXPECT_EQ(pool->GetItemsAllocated(), items);
    EXPECT_EQ(pool->GetFreeListEntries(), 0u);
    pool->Free(nullptr, 8);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"pNowFree != NULL && \"Attempting to Deallocate NULL pointer!\""}));
    delete pool;
}

TEST(DogmaAllocator, FreedBlockWithAnOverwrittenSizeIsReportedWhenTakenAgain)
{
    RecordingHost host;
    // The garbage-collected values' parameters: the size stored at byte 8 of a free block.
    DogmaAllocator* pool = new DogmaAllocator(4096, 4096, 12, 128, 0, true, 8, true, false);
    uint8_t* a = static_cast<uint8_t*>(pool->Alloc(40));
    pool->Free(a, 40);
    uint32_t stored;
    std::memcpy(&stored, a + 8, 4);
    EXPECT_EQ(stored, 40u);
    const uint32_t wrong = 44;
    std::memcpy(a + 8, &wrong, 4);
    // The block is still taken (and counted) after the report.
    EXPECT_EQ(pool->Alloc(40), a);
    EXPECT_EQ(host.TakeAsserts(), (std::vector<std::string>{"pReturn[mnOffsetToStoreSize] == (nSize)"}));
    EXPECT_EQ(pool->GetItemsAllocated(), 1u);
    EXPECT_EQ(pool->GetFreeListEntries(), 0u);
    EXPECT_EQ(pool->GetSizeStats(40)->live, 1u);
    delete pool;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

TEST(DogmaAllocator, SizedBlocksCheckTheSizeAndStayEightAligned)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral();
    pool->Alloc(4); // puts the carving point off an 8-byte boundary
    void* a = pool->AllocSized(16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    void* b = pool->AllocSized(24);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
    // A wrong size is reported; the block goes back with the size it was made with.
    pool->FreeSized(a, 40);
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"*pBuffer == nAllocatedSize && \"Buffer Deallocated with the wrong Size!!!!\""}));
    EXPECT_EQ(pool->AllocSized(16), a);
    pool->FreeSized(b, 24);
    EXPECT_EQ(pool->AllocSized(24), b);
    delete pool;
}

TEST(DogmaAllocator, ZeroOverflowSizeIsReportedAndTheRequestStillServed)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral(128, 0);
    void* a = pool->Alloc(200);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(pool->OwnsPooled(a));
    EXPECT_EQ(host.TakeAsserts(),
              (std::vector<std::string>{"mnOverflowPoolSize != 0 && \"Attempting to allocate a overflow pool of 0 bytes\""}));
    delete pool;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

// Decisive: a seeded churn of random sizes (pooled and large) against a model of live blocks.
// No two live blocks overlap, every block keeps what was written into it, and the counters
// agree with the model throughout.
TEST(DogmaAllocator, RandomChurnKeepsBlocksDisjointAndIntact)
{
    RecordingHost host;
    DogmaAllocator* pool = MakeGeneral(2048, 1024);
    std::mt19937 rng(61);
    struct Live {
        uint8_t* block;
        uint32_t size;
        uint8_t fill;
    };
    std::vector<Live> live;
    uint32_t bytes = 0;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || rng() % 100 < 55) {
            const uint32_t size = rng() % 10 == 0 ? 257 + rng() % 300 : 1 + rng() % 256;
            uint8_t* block = static_cast<uint8_t*>(pool->Alloc(size));
            ASSERT_NE(block, nullptr);
            const uint8_t fill = uint8_t(rng());
            std::memset(block, fill, size);
            live.push_back({block, size, fill});
            bytes += pool->AlignSize(size);
        } else {
            const size_t i = rng() % live.size();
            const Live l = live[i];
            for (uint32_t k = 0; k < l.size; ++k)
                ASSERT_EQ(l.block[k], l.fill) << "step " << step;
            pool->Free(l.block, l.size);
            bytes -= pool->AlignSize(l.size);
            live[i] = live.back();
            live.pop_back();
        }
        ASSERT_EQ(pool->GetItemsAllocated(), live.size());
        ASSERT_EQ(pool->GetBytesAllocated(), bytes);
    }
    std::sort(live.begin(), live.end(), [](const Live& a, const Live& b) { return a.block < b.block; });
    for (size_t i = 1; i < live.size(); ++i)
        ASSERT_LE(live[i - 1].block + pool->AlignSize(live[i - 1].size), live[i].block);
    for (const Live& l : live)
        for (uint32_t k = 0; k < l.size; ++k)
            ASSERT_EQ(l.block[k], l.fill);
    EXPECT_TRUE(host.TakeAsserts().empty());
    delete pool;
    EXPECT_EQ(host.LiveBlocks(), 0u);
}

namespace {

struct ChurnFold {
    uint64_t h = 1469598103934665603ull;
    void Add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= (v >> (8 * i)) & 0xFFu;
            h *= 1099511628211ull;
        }
    }
};

// Folds what a seeded churn shows of the allocator: where every block lands (the block it reuses,
// or its pool and its offset from the pool's first block), the bytes of every freed block as the
// free leaves them (fill, link, stored size), the counters after every step and the per-size
// statistics at the end. `firstPool` and `overflowPool` are the allocator's pool sizes.
uint64_t FoldChurn(DogmaAllocator* pool, uint32_t maxSize, uint32_t firstPool, uint32_t overflowPool, uint32_t seed)
{
    std::mt19937 rng(seed);
    struct Live {
        uint8_t* block;
        uint32_t size;
    };
    std::vector<Live> live;
    std::map<const uint8_t*, uint64_t> seen; // address -> the id of its first block
    // The pools met so far: the first block carved from each and the bytes a pool can carve (its
    // size less its 64-byte record).
    struct PoolSpan {
        const uint8_t* first;
        uint32_t capacity;
    };
    std::vector<PoolSpan> pools;
    ChurnFold fold;
    for (uint32_t step = 0; step < 30000; ++step) {
        if (live.empty() || rng() % 100 < 52) {
            const uint32_t size = rng() % 16 == 0 ? maxSize + 1 + rng() % 200 : 1 + rng() % maxSize;
            const uint32_t poolsBefore = pool->GetPoolCount();
            uint8_t* block = static_cast<uint8_t*>(pool->Alloc(size));
            const auto found = seen.find(block);
            if (found != seen.end()) {
                fold.Add(1);
                fold.Add(found->second);
            } else if (pool->OwnsPooled(block)) {
                if (pool->GetPoolCount() != poolsBefore || pools.empty())
                    pools.push_back({block, ((pools.empty() ? firstPool : overflowPool) - 64u) & ~15u});
                size_t p = 0;
                while (p < pools.size() && !(block >= pools[p].first && block < pools[p].first + pools[p].capacity))
                    ++p;
                fold.Add(2);
                fold.Add(p);
                fold.Add(p < pools.size() ? uint64_t(block - pools[p].first) : 0);
                seen.emplace(block, step);
            } else {
                fold.Add(3);
            }
            fold.Add(uint64_t(reinterpret_cast<uintptr_t>(block) & 7u));
            std::memset(block, int(step), size);
            live.push_back({block, size});
        } else {
            const size_t i = rng() % live.size();
            const Live l = live[i];
            live[i] = live.back();
            live.pop_back();
            const bool pooled = pool->OwnsPooled(l.block);
            pool->Free(l.block, l.size);
            if (pooled)
                for (uint32_t k = 0; k < pool->AlignSize(l.size); ++k)
                    fold.Add(l.block[k]);
        }
        fold.Add(pool->GetItemsAllocated());
        fold.Add(pool->GetBytesAllocated());
        fold.Add(pool->GetFreeListEntries());
        fold.Add(pool->GetBytesOnFreeLists());
        fold.Add(pool->GetPoolCount());
        fold.Add(pool->GetBytesUsed());
    }
    for (uint32_t size = 0; size <= maxSize; size += 4) {
        const DogmaAllocator::SizeStats* stats = pool->GetSizeStats(size);
        fold.Add(stats->allocations);
        fold.Add(stats->live);
        fold.Add(stats->peak);
    }
    for (const Live& l : live)
        pool->Free(l.block, l.size);
    return fold.h;
}

} // namespace

// Recorded: the placement, freed contents, counters and statistics of two seeded churns, one on
// the general pool's parameters and one on the garbage-collected values' (the size stored at byte
// 8, no eight-byte alignment), both with small pools so that links cross several pools.
TEST(DogmaAllocator, SeededChurnsKeepTheirRecordedPlacementContentsAndStatistics)
{
    struct Case {
        const char* name;
        uint32_t minimum, maximum, linkOffset;
        bool storeSize;
        uint32_t sizeOffset;
        bool alignEights;
        uint64_t expected;
    };
    const Case cases[] = {
        {"general", 4, 256, 0, false, 0, true, 0xe24f604cc3a1cc35ull},
        {"values", 12, 128, 0, true, 8, false, 0x36e48a64e3502c87ull},
    };
    for (const Case& c : cases) {
        RecordingHost host;
        DogmaAllocator* pool = new DogmaAllocator(3000, 2000, c.minimum, c.maximum, c.linkOffset, c.storeSize,
                                                  c.sizeOffset, true, c.alignEights);
        const uint64_t folded = FoldChurn(pool, c.maximum, 3000, 2000, 97);
        EXPECT_EQ(folded, c.expected) << c.name << std::hex << " 0x" << folded;
        EXPECT_TRUE(host.TakeAsserts().empty()) << c.name;
        delete pool;
        EXPECT_EQ(host.LiveBlocks(), 0u) << c.name;
    }
}
