/*
 * Exercises a small-block allocator that divides one region into 4096-byte pages, each serving a
 * single size class at a time. A request is rounded up to a class, takes a block from a page of
 * that class or claims a free page, and returns null when neither exists or the size is too large.
 * Emptied pages go back to a shared free count and can serve another class. Each test builds its
 * allocator from a configuration and a parameter string, and passes a category entry whose
 * counters follow the allocations and frees.
 */
#include "game/core/memory/DynamicSBA.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace MemoryFramework;
using namespace MemoryFramework::Allocator;

// Ownership ends through FreeSelf and not through delete, so a Holder must use this deleter.
struct Destroy {
    void operator()(IAllocator* a) const
    {
        if (a)
            a->FreeSelf();
    }
};
using Holder = std::unique_ptr<IAllocator, Destroy>;

// The holder owns the allocator and the returned pointer is borrowed, so the holder must outlive
// its use. A failed creation comes back as null.
DynamicSBABase* Make(const DynamicSBAConfig& config, const char* group, Holder& holder)
{
    ParameterList parameters;
    EXPECT_TRUE(parameters.Parse(group));
    holder.reset(CreateDynamicSBA(config, parameters));
    return static_cast<DynamicSBABase*>(holder.get());
}

// The alignment must be a power of two, as the mask is formed by subtracting 1: 8 gives 7.
CategoryAllocatorEntry EntryWithAlignment(uint32_t alignment)
{
    CategoryAllocatorEntry entry;
    entry.defaultAlignment = alignment;
    entry.alignmentMask = alignment - 1;
    return entry;
}

TEST(DynamicSBA, ASixMegabyteBlockYieldsWholePagesAfterTheObject)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 6M, pagesize = 1M", holder);
    ASSERT_NE(sba, nullptr);
    // 6M holds 1536 pages of 4096 bytes, and one page's worth is lost to the allocator object at
    // the front. The object therefore lies outside the range it reports.
    EXPECT_EQ(sba->PageCount(), 1535u);
    EXPECT_EQ(sba->FreePageCount(), 1535u);
    uintptr_t first = 0, end = 0;
    sba->GetRange(first, end);
    EXPECT_EQ(end - first, 1535u * 4096);
    EXPECT_EQ(first % 4096, 0u);
    EXPECT_TRUE(sba->Contains(reinterpret_cast<void*>(first)));
    EXPECT_FALSE(sba->Contains(reinterpret_cast<void*>(end)));
    EXPECT_FALSE(sba->Contains(sba));
}

// The header space is the offset of the first block in a page. For a power-of-two class such as 64
// it is a multiple of the class size, so later blocks, each 64 further on, keep that alignment.
TEST(DynamicSBA, ClassesRoundUpToTheGranuleAndAlignAsTheirSize)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 256k", holder);
    struct Case {
        uint32_t classSize;
        uint32_t headerSpace;
    } cases[] = {{8, 24}, {16, 32}, {24, 32}, {32, 32}, {64, 64}, {512, 512}, {520, 32}};
    for (const Case& c : cases)
        EXPECT_EQ(sba->HeaderSpace(sba->ClassIndex(c.classSize)), c.headerSpace) << c.classSize;

    Holder small;
    DynamicSBABase* four = Make(kDynamicSBA4K, "size = 64k", small);
    EXPECT_EQ(four->HeaderSpace(four->ClassIndex(4)), 20u);
    EXPECT_EQ(four->HeaderSpace(four->ClassIndex(12)), 20u);
    Holder cars;
    DynamicSBABase* carsSba = Make(kDynamicSBACARS, "size = 64k", cars);
    // The configuration decides how far this goes: here class 64 is aligned to 16 only, while
    // class 128 still gets its full size.
    EXPECT_EQ(carsSba->ClassAlignment(carsSba->ClassIndex(64)), 16u);
    EXPECT_EQ(carsSba->ClassAlignment(carsSba->ClassIndex(128)), 128u);
}

TEST(DynamicSBA, RequestSizesAndTheirBlocks)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 256k", holder);
    CategoryAllocatorEntry entry = EntryWithAlignment(4);
    struct Case {
        size_t size;
        size_t blockSize; // 0: null
    } cases[] = {{0, 0}, {1, 8}, {20, 24}, {24, 24}, {500, 504}, {520, 520}, {521, 0}};
    for (const Case& c : cases) {
        void* block = sba->Alloc(entry, c.size);
        if (c.blockSize == 0) {
            EXPECT_EQ(block, nullptr) << c.size;
            continue;
        }
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(sba->GetBlockSize(block), c.blockSize) << c.size;
        EXPECT_EQ(sba->Free(entry, block), c.blockSize);
    }
    EXPECT_EQ(entry.count, 0u);
    // Of the seven requests the two refused ones leave no trace in the history. Each block is
    // freed before the next is taken, so the high-water mark is the largest block and not a sum.
    EXPECT_EQ(entry.allocationHistory, 5u);
    EXPECT_EQ(entry.freeHistory, 5u);
    EXPECT_EQ(entry.sizeHighWater, 520u);
    int outside = 0;
    EXPECT_EQ(sba->GetBlockSize(&outside), 0u);
    // A foreign pointer is answered with 0, which lets a caller tell that the block belongs
    // elsewhere.
    EXPECT_EQ(sba->Free(entry, &outside), 0u);
}

TEST(DynamicSBA, AlignedRequestsWithAnOffsetOrAStricterAlignmentThanTheClassAreDeclined)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 256k", holder);
    CategoryAllocatorEntry entry = EntryWithAlignment(4);
    // The last two arguments are alignment and offset. A nonzero offset is declined even though
    // class 32 would meet the alignment.
    EXPECT_EQ(sba->AllocAligned(entry, 32, 1, 16, 4), nullptr);
    EXPECT_EQ(sba->AllocAligned(entry, 96, 1, 32, 0), nullptr); // class 96 blocks are 16-aligned
    EXPECT_EQ(sba->AllocAligned(entry, 48, 1, 16, 0) != nullptr, true);
    EXPECT_EQ(sba->AllocAligned(entry, 24, 1, 8, 0) != nullptr, true);
    // The size is first rounded up to a multiple of the alignment, so 100 with 64 becomes 128.
    void* b = sba->AllocAligned(entry, 100, 1, 64, 0);          // rounds to the 128 class
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_EQ(sba->GetBlockSize(b), 128u);
    EXPECT_EQ(sba->AllocAligned(entry, 520, 1, 16, 0), nullptr); // rounds to 528: too large
}

TEST(DynamicSBA, BlocksOfAClassAreAlignedAndDistinct)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 256k", holder);
    CategoryAllocatorEntry entry = EntryWithAlignment(4);
    for (uint32_t size : {8u, 24u, 64u, 512u}) {
        std::set<void*> seen;
        // Forty blocks of 512 need six pages at seven per page, so this size also checks blocks
        // across page boundaries.
        for (int i = 0; i < 40; ++i) {
            void* b = sba->Alloc(entry, size);
            ASSERT_NE(b, nullptr);
            EXPECT_TRUE(seen.insert(b).second);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % sba->BlockAlignment(sba->ClassIndex(size)), 0u);
        }
        for (void* b : seen)
            sba->Free(entry, b);
    }
    // Each class has given back its blocks by now, so no page may still be held by a class.
    EXPECT_EQ(sba->FreePageCount(), sba->PageCount());
}

TEST(DynamicSBA, AnEmptiedPageIsReusedByAnotherClass)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 64k", holder);
    CategoryAllocatorEntry entry = EntryWithAlignment(4);
    const size_t pages = sba->FreePageCount();
    void* a = sba->Alloc(entry, 16);
    // Clearing the low 12 bits of an address gives the start of its page.
    const uintptr_t page = reinterpret_cast<uintptr_t>(a) & ~uintptr_t(4095);
    EXPECT_EQ(sba->FreePageCount(), pages - 1);
    // This was the page's sole block, so the page must be released at once. The next class then
    // receives the same page.
    sba->Free(entry, a);
    EXPECT_EQ(sba->FreePageCount(), pages);
    void* b = sba->Alloc(entry, 200);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) & ~uintptr_t(4095), page);
    EXPECT_EQ(sba->GetBlockSize(b), 200u);
}

TEST(DynamicSBA, WithEveryPageInUseAFullClassReturnsNullAndKeepsItsPages)
{
    Holder holder;
    // Two pages after the object: fill them both with 512-byte blocks (7 per page).
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 12k", holder);
    ASSERT_NE(sba, nullptr);
    // 12k is three pages less the one holding the object. With 512 bytes of header space a page
    // fits (4096 - 512) / 512 = 7 blocks, so 14 fill both.
    ASSERT_EQ(sba->PageCount(), 2u);
    CategoryAllocatorEntry entry = EntryWithAlignment(4);
    std::vector<void*> blocks;
    for (int i = 0; i < 14; ++i) {
        void* b = sba->Alloc(entry, 512);
        ASSERT_NE(b, nullptr) << i;
        blocks.push_back(b);
    }
    EXPECT_EQ(sba->Alloc(entry, 512), nullptr);
    // The repeat checks that a failed request leaves the page lists in a usable state.
    EXPECT_EQ(sba->Alloc(entry, 512), nullptr);
    EXPECT_EQ(sba->Alloc(entry, 8), nullptr); // no page left for a new class either
    // A block freed in a full page is found again: the page came back from the full list.
    sba->Free(entry, blocks[3]);
    // The freed block is the sole free one in either page, so the same address has to come back.
    EXPECT_EQ(sba->Alloc(entry, 512), blocks[3]);
    sba->Free(entry, blocks[10]);
    sba->Free(entry, blocks[2]);
    EXPECT_NE(sba->Alloc(entry, 512), nullptr);
    EXPECT_NE(sba->Alloc(entry, 512), nullptr);
    EXPECT_EQ(sba->Alloc(entry, 512), nullptr);
    // Three frees were matched by three allocations, and the refused requests were not counted.
    EXPECT_EQ(entry.count, 14u);
}

TEST(DynamicSBA, TheDatabaseMemberServesUpToTwoKilobytes)
{
    Holder holder;
    DynamicSBABase* sql = Make(kDynamicSBASQL, "size = 256k, pagesize = 64k", holder);
    CategoryAllocatorEntry entry = EntryWithAlignment(4);
    // This configuration's largest class is 2048, a power of two, so its blocks are aligned to
    // their own size.
    void* b = sql->Alloc(entry, 2048);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 2048, 0u);
    EXPECT_EQ(sql->Alloc(entry, 2049), nullptr);
    sql->Free(entry, b);
}

} // namespace

namespace {

// One thread fills and empties the pages of a class (each full page is marked in its class word,
// the mark cleared when a block of it is freed) while another asks the size of a block it holds
// in one of those pages: the answer is the class size every time, and the size is read under the
// allocator's lock like every change of the mark (a ThreadSanitizer run sees no race).
TEST(DynamicSBA, ABlocksSizeIsItsClassWhileAnotherThreadFillsAndEmptiesItsPage)
{
    Holder holder;
    DynamicSBABase* sba = Make(kDynamicSBASKD, "size = 256k", holder);
    ASSERT_NE(sba, nullptr);
    CategoryAllocatorEntry entry = EntryWithAlignment(8);
    void* held = sba->Alloc(entry, 64);
    ASSERT_NE(held, nullptr);
    std::atomic<bool> done{false};
    std::thread filler([&] {
        // Each thread has its own entry, so the counters are not shared between them.
        CategoryAllocatorEntry own = EntryWithAlignment(8);
        std::vector<void*> blocks;
        for (int round = 0; round < 200; ++round) {
            // A page holds (4096 - 64) / 64 = 63 blocks of this class, so 80 are enough to fill
            // the page of the held block and spill into another.
            for (int i = 0; i < 80; ++i)
                if (void* b = sba->Alloc(own, 64))
                    blocks.push_back(b);
            for (void* b : blocks)
                sba->Free(own, b);
            blocks.clear();
        }
        done = true;
    });
    size_t wrong = 0, asked = 0;
    // The second condition guarantees at least one query even if the filler finishes first. Avoid
    // fatal assertions in this loop: returning before the join would destroy a running thread
    // object and end the program.
    while (!done.load() || asked == 0) {
        wrong += sba->GetBlockSize(held) != 64 ? 1 : 0;
        ++asked;
    }
    // The join must come before the holder goes out of scope, because the filler uses the
    // allocator it owns.
    filler.join();
    EXPECT_EQ(wrong, 0u) << "of " << asked;
    sba->Free(entry, held);
}

} // namespace
