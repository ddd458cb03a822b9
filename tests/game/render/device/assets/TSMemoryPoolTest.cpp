#include "game/render/device/assets/TSMemoryPool.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A 128-aligned area for one pool.
struct TSPoolArea {
    explicit TSPoolArea(size_t size) : bytes(static_cast<uint8_t*>(std::aligned_alloc(128, size))), size(size) {}
    ~TSPoolArea() { std::free(bytes); }
    uint8_t* bytes;
    size_t size;
};

size_t TSOffsetOf(const TSMemoryPool& pool, const void* p)
{
    return size_t(static_cast<const uint8_t*>(p) - pool.GetBase());
}

// The block list covers the area in address order without gaps, no two free blocks touch, and the
// free bytes, blocks in use and spare records add up.
void TSCheckInvariants(TSMemoryPool& pool, int records)
{
    uint8_t* at = pool.GetBase();
    uint32_t freeBytes = 0, largest = 0;
    int used = 0, listed = 0;
    const TSMemoryBlock* prev = nullptr;
    for (const TSMemoryBlock* b = pool.FirstBlock(); b; b = b->next) {
        ASSERT_EQ(b->address, at);
        ASSERT_EQ(b->size % 128, 0u);
        ASSERT_GT(b->size, 0u);
        ASSERT_EQ(b->prev, prev);
        if (!b->used) {
            ASSERT_FALSE(prev && !prev->used) << "two free blocks touch";
            freeBytes += b->size;
            largest = std::max(largest, b->size);
        } else {
            ++used;
        }
        at += b->size;
        prev = b;
        ++listed;
    }
    ASSERT_EQ(at, pool.GetBase() + pool.GetSize());
    EXPECT_EQ(pool.GetFreeBytes(), freeBytes);
    EXPECT_EQ(pool.GetBlocksInUse(), used);
    EXPECT_EQ(pool.GetSpareRecords() + listed, records);
    EXPECT_EQ(pool.GetLargestFreeBlock(), largest);
}

} // namespace

TEST(TSMemoryPool, RequestsTakeWholeMultiplesOf128)
{
    TSPoolArea area(4096);
    TSMemoryPool pool(area.bytes, area.size);
    const struct {
        uint32_t asked, taken;
    } cases[] = {{1, 128}, {128, 128}, {129, 256}, {0, 128}, {1000, 1024}};
    for (const auto& c : cases) {
        void* p = pool.Allocate(c.asked, nullptr, "x", false, false);
        ASSERT_NE(p, nullptr) << c.asked;
        EXPECT_EQ(pool.FindBlock(p)->size, c.taken) << c.asked;
        EXPECT_EQ(pool.FindBlock(p)->requestedSize, c.asked);
        EXPECT_EQ(pool.GetFreeBytes(), 4096u - c.taken);
        pool.Free(p);
        EXPECT_EQ(pool.GetFreeBytes(), 4096u);
    }
    EXPECT_EQ(pool.Allocate(4097, nullptr, "big", false, false), nullptr);
    EXPECT_EQ(pool.Allocate(0xFFFFFFFFu, nullptr, "huge", true, false), nullptr);
    TSCheckInvariants(pool, TSMemoryPool::kRecordCount);
}

// Free blocks [0,256) [384,896) [1024,2048): best fit takes the top of the tightest block, low-end
// placement the start of the first block that fits, the default the top of the last one.
TEST(TSMemoryPool, PlacementTakesTopOrStartOfTheChosenBlock)
{
    TSPoolArea area(2048);
    TSMemoryPool pool(area.bytes, area.size);
    void* a = pool.Allocate(256, nullptr, "a", false, true);
    void* b = pool.Allocate(128, nullptr, "b", false, true);
    void* c = pool.Allocate(512, nullptr, "c", false, true);
    void* d = pool.Allocate(128, nullptr, "d", false, true);
    ASSERT_EQ(TSOffsetOf(pool, a), 0u);
    ASSERT_EQ(TSOffsetOf(pool, b), 256u);
    ASSERT_EQ(TSOffsetOf(pool, c), 384u);
    ASSERT_EQ(TSOffsetOf(pool, d), 896u);
    pool.Free(a);
    pool.Free(c);
    EXPECT_EQ(pool.GetLargestFreeBlock(), 1024u);

    void* best = pool.Allocate(100, nullptr, "best", true, false);
    EXPECT_EQ(TSOffsetOf(pool, best), 128u);
    void* low = pool.Allocate(300, nullptr, "low", false, true);
    EXPECT_EQ(TSOffsetOf(pool, low), 384u);
    void* top = pool.Allocate(128, nullptr, "top", false, false);
    EXPECT_EQ(TSOffsetOf(pool, top), 1920u);
    // Best fit ties go to the first block in address order: [0,128) and [768,896) are both 128.
    void* tie = pool.Allocate(128, nullptr, "tie", true, false);
    EXPECT_EQ(TSOffsetOf(pool, tie), 0u);
    TSCheckInvariants(pool, TSMemoryPool::kRecordCount);
}

TEST(TSMemoryPool, FreeingTheMiddleOfThreeMergesIntoOneBlock)
{
    TSPoolArea area(128 * 3);
    TSMemoryPool pool(area.bytes, area.size);
    void* x = pool.Allocate(128, nullptr, "x", false, true);
    void* y = pool.Allocate(128, nullptr, "y", false, true);
    void* z = pool.Allocate(128, nullptr, "z", false, true);
    pool.Free(x);
    pool.Free(z);
    pool.Free(y);
    ASSERT_NE(pool.FirstBlock(), nullptr);
    EXPECT_EQ(pool.FirstBlock()->next, nullptr);
    EXPECT_EQ(pool.FirstBlock()->size, 384u);
    EXPECT_EQ(pool.GetLargestFreeBlock(), 384u);
    // An address that starts no block, or lies outside, is ignored.
    pool.Free(area.bytes + 128);
    pool.Free(&pool);
    TSCheckInvariants(pool, TSMemoryPool::kRecordCount);
}

TEST(TSMemoryPool, FixedAddressMustLieInOneFreeBlock)
{
    TSPoolArea area(2048);
    TSMemoryPool pool(area.bytes, area.size);
    void* used = pool.Allocate(256, nullptr, "used", false, true); // [0,256)
    ASSERT_NE(used, nullptr);
    EXPECT_EQ(pool.Allocate(128, nullptr, "f", false, false, area.bytes + 128), nullptr); // inside a used block
    EXPECT_EQ(pool.Allocate(256, nullptr, "f", false, false, area.bytes + 1920), nullptr); // runs off the end
    EXPECT_EQ(pool.Allocate(128, nullptr, "f", false, false, area.bytes + 1000), nullptr); // not on a granule
    void* f = pool.Allocate(200, nullptr, "f", false, false, area.bytes + 512);
    EXPECT_EQ(f, area.bytes + 512);
    TSCheckInvariants(pool, TSMemoryPool::kRecordCount);
}

TEST(TSMemoryPool, ResizeShrinksAndMergesTheTail)
{
    TSPoolArea area(2048);
    TSMemoryPool pool(area.bytes, area.size);
    void* a = pool.Allocate(1024, nullptr, "a", false, true);
    void* b = pool.Allocate(512, nullptr, "b", false, true);
    pool.Resize(a, 300); // tail [384,1024) stands before a used block: a new free block
    EXPECT_EQ(pool.FindBlock(a)->size, 384u);
    EXPECT_EQ(pool.FindBlock(a)->requestedSize, 300u);
    pool.Resize(b, 1); // tail [1152,1536) joins the free end
    EXPECT_EQ(pool.FindBlock(b)->size, 128u);
    EXPECT_EQ(pool.GetFreeBytes(), 2048u - 384 - 128);
    EXPECT_EQ(pool.GetLargestFreeBlock(), 2048u - 1152);
    pool.Resize(b, 4096); // growing does nothing
    EXPECT_EQ(pool.FindBlock(b)->size, 128u);
    TSCheckInvariants(pool, TSMemoryPool::kRecordCount);
}

TEST(TSMemoryPool, MarksTagTheNameAndTrackForeignLoads)
{
    TSPoolArea area(4096);
    TSMemoryPool pool(area.bytes, area.size);
    char tagged[32];
    TSMemoryPool::TagName(tagged, "[U]", "texture pack");
    EXPECT_STREQ(tagged, "[U] texture pack");
    void* p = pool.AllocateForCore(300, "texture pack", 0);
    ASSERT_NE(p, nullptr);
    TSMemoryBlock* b = pool.FindBlock(p);
    EXPECT_STREQ(b->name, "[U] texture pack");
    EXPECT_FALSE(pool.HasPendingForeignLoads());
    pool.SetLoadingMark(p, nullptr);
    EXPECT_STREQ(b->name, "[UL] texture pack");
    EXPECT_TRUE(pool.HasPendingForeignLoads());
    pool.SetLoadedMark(p);
    EXPECT_STREQ(b->name, "[UD] texture pack");
    EXPECT_FALSE(pool.HasPendingForeignLoads());
    // A section's own block is not foreign.
    TSBlockTag tag;
    tag.pending = 1;
    tag.owner = &pool;
    void* own = pool.Allocate(128, &tag, "section", true, false);
    EXPECT_TRUE(pool.FindBlock(own)->pending);
    EXPECT_FALSE(pool.HasPendingForeignLoads());
    // Names are cut to 31 characters.
    void* longName = pool.AllocateForCore(1, "a name far longer than thirty-one characters", 0);
    EXPECT_EQ(std::strlen(pool.FindBlock(longName)->name), 31u);
}

// Block records are used again: a record that served a marked, tagged and offset block and went
// back when the blocks around it merged serves free blocks and untagged used blocks later, which
// show nothing of it.
TEST(TSMemoryPool, RecordsTakenAgainCarryNothingOfTheirLastBlock)
{
    TSPoolArea area(64 * 1024);
    TSMemoryPool pool(area.bytes, area.size, 8);
    TSBlockTag tag;
    tag.pending = 1;
    tag.fileLoaded = 1;
    tag.owner = &pool;
    void* low = pool.Allocate(1000, nullptr, "low", false, true);
    void* marked = pool.Allocate(3000, &tag, "a marked block", false, true);
    void* offset = pool.AllocateForCore(700, "offset", bAllocFlags::FromAlignmentOffset(40));
    void* high = pool.Allocate(500, nullptr, "high", false, false);
    ASSERT_TRUE(low && marked && offset && high);
    pool.SetLoadingMark(marked, [](void*, void*, uint32_t) {});
    ASSERT_NE(pool.FindAllocatedBlock(offset), nullptr);
    // Every block goes, so their records merge back and are given back one after another.
    for (void* p : {low, marked, high})
        pool.Free(p);
    pool.FreeForCore(offset);
    ASSERT_EQ(pool.GetBlocksInUse(), 0);
    // Split the area again and again: the free rests and the new blocks take the records back.
    std::vector<void*> blocks;
    for (uint32_t size : {200u, 5000u, 128u, 900u, 3000u, 128u})
        blocks.push_back(pool.Allocate(size, nullptr, "", size % 3 == 0, size % 2 == 0));
    for (size_t i = 1; i < blocks.size(); i += 2)
        pool.Free(blocks[i]);
    TSCheckInvariants(pool, 8);
    int freeBlocks = 0;
    for (const TSMemoryBlock* b = pool.FirstBlock(); b; b = b->next) {
        SCOPED_TRACE(TSOffsetOf(pool, b->address));
        EXPECT_EQ(b->pending, 0);
        EXPECT_EQ(b->fileLoaded, 0);
        EXPECT_EQ(b->moveCallback, nullptr);
        EXPECT_EQ(b->owner, nullptr);
        EXPECT_EQ(b->userOffset, 0u);
        EXPECT_STREQ(b->name, "");
        if (!b->used) {
            EXPECT_EQ(b->requestedSize, 0u);
            ++freeBlocks;
        }
    }
    EXPECT_GE(freeBlocks, 3);
    EXPECT_FALSE(pool.HasPendingForeignLoads());
}

// Through the core allocator: pool 7 is this pool, the placement bits are read as this pool reads
// them, and an alignment offset (above 128 too) gives an address inside the block whose offset
// point is 128-aligned; the global delete frees it.
TEST(TSMemoryPool, CoreAllocationsWithAlignmentOffsetsStayInsideTheirBlock)
{
    TSPoolArea area(64 * 1024);
    TSMemoryPool pool(area.bytes, area.size);
    pool.Register();
    ASSERT_EQ(TSMemoryPool::Instance(), &pool);
    void* low = bMalloc(100, 7 | 0x40, 0);
    EXPECT_EQ(low, area.bytes);
    bFree(low);
    for (uint32_t offset : {4u, 64u, 128u, 132u, 1000u, 8188u}) {
        SCOPED_TRACE(offset);
        void* p = bMalloc(100, 7 | bAllocFlags::FromAlignmentOffset(offset), 0);
        ASSERT_NE(p, nullptr);
        TSMemoryBlock* b = pool.FindAllocatedBlock(p);
        ASSERT_NE(b, nullptr);
        EXPECT_GE(static_cast<uint8_t*>(p), b->address);
        EXPECT_LE(static_cast<uint8_t*>(p) + 100, b->address + b->size);
        EXPECT_EQ(TSOffsetOf(pool, static_cast<uint8_t*>(p) + offset) % 128, 0u);
        bFree(p);
        EXPECT_EQ(pool.GetFreeBytes(), 64u * 1024);
        EXPECT_EQ(pool.GetBlocksInUse(), 0);
    }
    pool.Unregister();
    EXPECT_EQ(TSMemoryPool::Instance(), nullptr);
}

// With every block record taken, an allocation fails cleanly and frees give them back.
TEST(TSMemoryPool, RunningOutOfBlockRecordsFailsCleanly)
{
    constexpr int kRecords = 6;
    TSPoolArea area(128 * 32);
    TSMemoryPool pool(area.bytes, area.size, kRecords);
    std::vector<void*> got;
    // Low-end placement carves one used block and leaves one free remainder each time.
    while (void* p = pool.Allocate(128, nullptr, "r", false, true))
        got.push_back(p);
    EXPECT_EQ(int(got.size()), kRecords - 1);
    TSCheckInvariants(pool, kRecords);
    for (void* p : got)
        pool.Free(p);
    EXPECT_EQ(pool.GetFreeBytes(), 128u * 32);
    TSCheckInvariants(pool, kRecords);
}

// Seeded random allocations, resizes and frees of every placement keep the list whole.
TEST(TSMemoryPool, RandomChurnKeepsTheBlockListWhole)
{
    TSPoolArea area(256 * 1024);
    TSMemoryPool pool(area.bytes, area.size, 64);
    std::mt19937 rng(20261220);
    std::vector<void*> live;
    for (int step = 0; step < 3000; ++step) {
        const int op = int(rng() % 10);
        if (op < 5 || live.empty()) {
            const uint32_t size = 1 + rng() % 9000;
            const int mode = int(rng() % 3);
            if (void* p = pool.Allocate(size, nullptr, "c", mode == 0, mode == 1))
                live.push_back(p);
        } else if (op < 6) {
            // The size is drawn before the block (each draw a statement of its own: the order of a
            // call's arguments is the compiler's choice, and the recorded hashes fix this one).
            const uint32_t newSize = uint32_t(rng() % 4000);
            pool.Resize(live[rng() % live.size()], newSize);
        } else {
            const size_t i = rng() % live.size();
            pool.Free(live[i]);
            live.erase(live.begin() + ptrdiff_t(i));
        }
        if (step % 50 == 0) {
            TSCheckInvariants(pool, 64);
            if (HasFatalFailure())
                return;
        }
    }
    for (void* p : live)
        pool.Free(p);
    TSCheckInvariants(pool, 64);
    EXPECT_EQ(pool.GetFreeBytes(), 256u * 1024);
}

// A block is found by its exact start: freeing an address inside a used block, the start of a
// free block or a block freed already changes nothing; a long name is cut to the name field.
TEST(TSMemoryPool, FreeTakesOnlyTheStartOfAUsedBlock)
{
    TSPoolArea area(64 * 1024);
    TSMemoryPool pool(area.bytes, area.size, 16);
    auto* a = static_cast<uint8_t*>(pool.Allocate(300, nullptr, "a name longer than the thirty-one characters", false, true));
    auto* b = static_cast<uint8_t*>(pool.Allocate(128, nullptr, "b", false, true));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ("a name longer than the thirty-o", pool.FirstBlock()->name);
    const uint32_t freeBytes = pool.GetFreeBytes();
    pool.Free(a + 128);
    pool.Free(b + 128); // the start of the free rest of the area
    EXPECT_EQ(freeBytes, pool.GetFreeBytes());
    EXPECT_EQ(2, pool.GetBlocksInUse());
    pool.Free(a);
    pool.Free(a);
    EXPECT_EQ(freeBytes + 384, pool.GetFreeBytes());
    EXPECT_EQ(1, pool.GetBlocksInUse());
    // The freed start is used again, and freed by its new owner.
    auto* c = static_cast<uint8_t*>(pool.Allocate(200, nullptr, "c", false, true));
    EXPECT_EQ(a, c);
    pool.Free(b);
    pool.Free(c);
    EXPECT_EQ(0, pool.GetBlocksInUse());
    EXPECT_EQ(64u * 1024, pool.GetFreeBytes());
    TSCheckInvariants(pool, 16);
}

// Every placement (best fit, low end, top, fixed addresses inside and across free blocks), shrinks,
// frees and the record limit, step by step: each answer, the free bytes, the largest free block and
// the blocks in use are folded into one hash, with the block list at the end. The hash was recorded
// from the plain list walks, so the pool places every block where they placed it.
TEST(TSMemoryPool, ChurnPlacesEveryBlockAsRecorded)
{
    TSPoolArea area(1024 * 1024);
    uint64_t hash = 1469598103934665603ull;
    const auto fold = [&hash](uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            hash ^= (v >> (8 * k)) & 0xFF;
            hash *= 1099511628211ull;
        }
    };
    for (int records : {40, 400}) {
        TSMemoryPool pool(area.bytes, area.size, records);
        std::mt19937 rng(uint32_t(records) * 77u);
        std::vector<void*> live;
        for (int step = 0; step < 6000; ++step) {
            const int op = int(rng() % 12);
            void* answer = nullptr;
            if (op < 6 || live.empty()) {
                const uint32_t size = 1 + rng() % (op == 0 ? 200000 : 12000);
                const int mode = int(rng() % 4);
                void* fixed = nullptr;
                if (mode == 3) {
                    // A free block's start or a granule inside it, or any granule of the area.
                    std::vector<const TSMemoryBlock*> frees;
                    for (const TSMemoryBlock* b = pool.FirstBlock(); b; b = b->next)
                        if (!b->used)
                            frees.push_back(b);
                    if (!frees.empty() && rng() % 4 != 0) {
                        const TSMemoryBlock* b = frees[rng() % frees.size()];
                        fixed = b->address + (rng() % 2 == 0 ? 0 : 128 * (rng() % (b->size / 128)));
                    } else {
                        fixed = area.bytes + 128 * (rng() % (area.size / 128));
                    }
                }
                answer = pool.Allocate(size, nullptr, "h", mode == 0, mode == 1, fixed);
                if (answer)
                    live.push_back(answer);
            } else if (op < 8) {
                // The size is drawn before the block (each draw a statement of its own: the order of a
                // call's arguments is the compiler's choice, and the recorded hashes fix this one).
                const uint32_t newSize = uint32_t(rng() % 9000);
                pool.Resize(live[rng() % live.size()], newSize);
            } else {
                const size_t i = rng() % live.size();
                pool.Free(live[i]);
                live.erase(live.begin() + ptrdiff_t(i));
            }
            fold(answer ? TSOffsetOf(pool, answer) : ~uint64_t(0));
            fold(pool.GetFreeBytes());
            fold(uint64_t(pool.GetBlocksInUse()) << 32 | uint64_t(pool.GetSpareRecords()));
            if (step % 7 == 0)
                fold(pool.GetLargestFreeBlock());
            if (step % 500 == 0) {
                TSCheckInvariants(pool, records);
                if (HasFatalFailure())
                    return;
            }
        }
        for (const TSMemoryBlock* b = pool.FirstBlock(); b; b = b->next)
            fold(TSOffsetOf(pool, b->address) << 32 | uint64_t(b->size) << 1 | b->used);
        for (void* p : live)
            pool.Free(p);
        TSCheckInvariants(pool, records);
    }
    EXPECT_EQ(hash, 4873618761392711280ull);
}

// Best fit over 1 to 9 free blocks of 128 to 512 bytes between used ones (with many equal sizes)
// and the large free rest of the pool: each request goes to the top of the least free block that
// holds it, the lowest such on a tie, or to the rest when none of them does.
TEST(TSMemoryPool, BestFitTakesTheLowestOfTheLeastBlocksThatHoldTheRequest)
{
    TSPoolArea area(256 * 1024);
    std::mt19937 rng(128);
    for (int holes = 1; holes <= 9; ++holes) {
        for (int trial = 0; trial < 6; ++trial) {
            TSMemoryPool pool(area.bytes, area.size, 64);
            std::vector<void*> gaps;
            std::vector<uint32_t> sizes;
            for (int i = 0; i < holes; ++i) {
                sizes.push_back(128u * (1u + rng() % 4u));
                gaps.push_back(pool.Allocate(sizes.back(), nullptr, "gap", false, true, nullptr));
                ASSERT_NE(pool.Allocate(128, nullptr, "spacer", false, true, nullptr), nullptr);
            }
            for (void* g : gaps)
                pool.Free(g);
            for (uint32_t request : {1u, 128u, 129u, 256u, 300u, 384u, 512u, 513u}) {
                const uint32_t e = (request + 127u) / 128u * 128u;
                int want = -1;
                for (int i = 0; i < holes; ++i)
                    if (sizes[size_t(i)] >= e && (want < 0 || sizes[size_t(i)] < sizes[size_t(want)]))
                        want = i;
                const uint8_t* expected = want >= 0 ? static_cast<uint8_t*>(gaps[size_t(want)]) + sizes[size_t(want)] - e
                                                    : area.bytes + area.size - e;
                void* got = pool.Allocate(request, nullptr, "fit", true, false, nullptr);
                ASSERT_EQ(static_cast<void*>(const_cast<uint8_t*>(expected)), got)
                    << holes << " free blocks, trial " << trial << ", request " << request;
                pool.Free(got);
            }
        }
    }
}
