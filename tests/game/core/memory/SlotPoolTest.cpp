/*
 * Drives the slot pool with small pools whose expected slot numbers, counters and block counts can
 * be worked out by hand. NewPool creates each pool through an override installed on pool 21, so
 * its blocks come from a private arena that records flags, category and frees. Tests compare those
 * records with the pool's own counters, and often allocate and free in a set order because the
 * free list is last in, first out. TearDown deletes what NewPool collected while the arena is
 * still installed.
 */
#include "game/core/memory/SlotPool.h"

#include "game/core/memory/AllocationFlags.h"
#include "tests/game/core/memory/TestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kPool = 21;

class SlotPoolTest : public ::testing::Test {
protected:
    // A pool made here belongs to the fixture, so a test must not delete it as well. A failed
    // creation is returned as null and not collected.
    SlotPool* NewPool(int slotSize, int slots, uint32_t extraFlags = 0)
    {
        SlotPool* pool = bNewSlotPool(slotSize, slots, "Test SlotPool", 3, kPool | extraFlags);
        if (pool)
            pools.push_back(pool);
        return pool;
    }
    void TearDown() override
    {
        for (SlotPool* p : pools)
            bDeleteSlotPool(p);
    }

    // Declaration order matters: scoped points at arena.record, so it must be built after the
    // arena and destroyed before it.
    ArenaOverride arena{1 << 20};
    ScopedPoolOverride scoped{kPool, &arena.record};
    std::vector<SlotPool*> pools;
};

TEST_F(SlotPoolTest, SlotSizesRoundUpToFourBytesAndHoldALink)
{
    // 13 rounds up to 16, while 12 stays 12, so the step is four, not eight. 1 and 4 still give 8,
    // because a free slot has to hold a pointer.
    struct Case {
        int requested;
        int slotSize;
    } cases[] = {{5, 8}, {8, 8}, {12, 12}, {13, 16}, {1, 8}, {4, 8}};
    for (const Case& c : cases) {
        SlotPool* pool = NewPool(c.requested, 4);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->slotSize, c.slotSize) << "requested " << c.requested;
    }
}

TEST_F(SlotPoolTest, CreationAddsSixteenByteAlignmentOnlyWhenTheFlagsCarryNone)
{
    NewPool(16, 4);
    EXPECT_EQ(arena.lastFlags & bAllocFlags::kAlignMask, 0x400u);
    EXPECT_EQ(bAllocFlags::PoolIndex(arena.lastFlags), kPool);
    EXPECT_EQ(arena.lastCategory, 3);
    NewPool(16, 4, 0x2000);
    EXPECT_EQ(arena.lastFlags & bAllocFlags::kAlignMask, 0x2000u);
}

TEST_F(SlotPoolTest, ANewPoolHasTheDefaultFlagsAndHandsOutSlotsInAddressOrder)
{
    SlotPool* pool = NewPool(16, 3);
    EXPECT_EQ(pool->flags, 11u);
    EXPECT_EQ(pool->totalSlots, 3);
    EXPECT_EQ(pool->highWaterMark, 0);
    uint8_t* a = static_cast<uint8_t*>(pool->Malloc());
    uint8_t* b = static_cast<uint8_t*>(pool->Malloc());
    // The second slot starts exactly one slot size on, so no per-slot header lies between them.
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(pool->GetSlotNumber(a), 0);
    EXPECT_EQ(pool->GetSlotNumber(b), 1);
}

TEST_F(SlotPoolTest, AFullGrowingPoolAddsAQuarterPlusOneAndUsesTheNewSlotsFirst)
{
    SlotPool* pool = NewPool(16, 4);
    void* slots[4];
    for (void*& s : slots)
        s = pool->Malloc();
    EXPECT_TRUE(pool->IsFull());
    void* fifth = pool->Malloc();
    ASSERT_NE(fifth, nullptr);
    // Growth is 4 / 4 + 1 = 2 slots, which takes the total from 4 to 6.
    EXPECT_EQ(pool->totalSlots, 6);
    ASSERT_NE(pool->nextBlock, nullptr);
    EXPECT_EQ(pool->nextBlock->slotsInBlock, 2);
    EXPECT_EQ(pool->GetSlotNumber(fifth), 4);
    // Free pushes slot 0 in front of the unused slot 5, so the next two Malloc calls return 0 and
    // then 5.
    pool->Free(slots[0]); // an older free slot goes to the front ...
    EXPECT_EQ(pool->Malloc(), slots[0]);
    EXPECT_EQ(pool->GetSlotNumber(pool->Malloc()), 5); // ... the expansion's second slot follows
}

TEST_F(SlotPoolTest, APoolThatMayNotGrowReturnsNullWhenEmpty)
{
    SlotPool* pool = NewPool(16, 2);
    // Growth is on by default, so it is switched off before the pool runs out.
    pool->flags &= ~SlotPool::kFlagMayGrow;
    EXPECT_NE(pool->Malloc(), nullptr);
    EXPECT_NE(pool->Malloc(), nullptr);
    EXPECT_EQ(pool->Malloc(), nullptr);
    // The failed third call must leave the count at the two slots really handed out.
    EXPECT_EQ(pool->inUse, 2);
}

TEST_F(SlotPoolTest, MallocZeroesSlotsAndFastMallocDoesNot)
{
    SlotPool* pool = NewPool(32, 2);
    pool->flags &= ~SlotPool::kFlagMayGrow;
    auto* a = static_cast<uint8_t*>(pool->Malloc());
    std::memset(a, 0x77, 32);
    // The freed slot becomes the head of the list, so the next Malloc returns the same address and
    // its old contents can be checked.
    pool->Free(a);
    auto* again = static_cast<uint8_t*>(pool->Malloc());
    ASSERT_EQ(again, a);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(again[i], 0);
    std::memset(again, 0x77, 32);
    pool->Free(again);
    auto* fast = static_cast<uint8_t*>(pool->FastMalloc());
    ASSERT_EQ(fast, a);
    // Byte 20 lies beyond the link that Free writes at the start of the slot, so the old fill
    // survives there.
    EXPECT_EQ(fast[20], 0x77);
}

TEST_F(SlotPoolTest, MallocChainTakesNothingWhenItCannotTakeEverything)
{
    SlotPool* pool = NewPool(16, 2);
    pool->flags &= ~SlotPool::kFlagMayGrow;
    void* last = reinterpret_cast<void*>(1);
    // Three slots are asked of two. The two free ones must stay on the list instead of being
    // handed out as a partial chain.
    EXPECT_EQ(pool->MallocChain(3, &last), nullptr);
    EXPECT_EQ(pool->NumFree(), 2);
    EXPECT_EQ(pool->inUse, 0);
    EXPECT_EQ(pool->MallocChain(0, &last), nullptr);
}

TEST_F(SlotPoolTest, MallocChainLinksZeroedSlotsAndGrowsByAtLeastTheRequest)
{
    SlotPool* pool = NewPool(24, 4);
    void* last = nullptr;
    void* first = pool->MallocChain(10, &last);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool->totalSlots, 14); // grew by max(10, 4/4 + 1)
    EXPECT_EQ(pool->inUse, 10);
    EXPECT_EQ(pool->highWaterMark, 0);
    int count = 0;
    void* slot = first;
    void* previous = nullptr;
    // Each slot begins with the pointer to the next one, so only the bytes after it are checked
    // for zero. The null link in the last slot ends the walk.
    while (slot) {
        for (size_t i = sizeof(void*); i < 24; ++i)
            ASSERT_EQ(static_cast<uint8_t*>(slot)[i], 0);
        previous = slot;
        std::memcpy(&slot, slot, sizeof(void*));
        ++count;
    }
    EXPECT_EQ(count, 10);
    EXPECT_EQ(previous, last);
}

TEST_F(SlotPoolTest, TheHighWaterMarkFollowsMallocAndFastMallocButNotMallocChain)
{
    SlotPool* pool = NewPool(16, 8);
    void* a = pool->Malloc();
    void* b = pool->FastMalloc();
    EXPECT_EQ(pool->highWaterMark, 2);
    pool->Free(a);
    pool->Free(b);
    EXPECT_EQ(pool->highWaterMark, 2);
    // A caller that does not need the tail may pass null. Five slots are then in use, yet the mark
    // stays at 2.
    pool->MallocChain(5, nullptr);
    EXPECT_EQ(pool->inUse, 5);
    EXPECT_EQ(pool->highWaterMark, 2);
}

TEST_F(SlotPoolTest, SlotNumbersCountAcrossTheBlockChain)
{
    SlotPool* pool = NewPool(16, 4);
    std::vector<void*> slots;
    // Slots 0 to 3 fill the first block and 4 and 5 come from the expansion, whose numbering
    // continues where the first block ends.
    for (int i = 0; i < 6; ++i)
        slots.push_back(pool->Malloc());
    EXPECT_EQ(pool->GetSlotNumber(slots[3]), 3);
    EXPECT_EQ(pool->GetSlotNumber(slots[4]), 4);
    EXPECT_EQ(pool->GetSlotNumber(slots[5]), 5);
    int outside = 0;
    EXPECT_EQ(pool->GetSlotNumber(&outside), -1);
    EXPECT_EQ(pool->GetSlotNumber(reinterpret_cast<uint8_t*>(pool)), -1); // the header is no slot
}

TEST_F(SlotPoolTest, GetAllocatedSlotFindsTheNthSlotInUseInSlotOrder)
{
    SlotPool* pool = NewPool(16, 6);
    std::vector<void*> slots;
    for (int i = 0; i < 6; ++i)
        slots.push_back(pool->Malloc());
    // Slots 1, 2, 4 and 5 remain in use, so index 2 skips the free slot 3 and gives slot 4. Index
    // 4 is past the last one.
    pool->Free(slots[0]);
    pool->Free(slots[3]);
    EXPECT_EQ(pool->GetAllocatedSlot(0), slots[1]);
    EXPECT_EQ(pool->GetAllocatedSlot(2), slots[4]);
    EXPECT_EQ(pool->GetAllocatedSlot(3), slots[5]);
    EXPECT_EQ(pool->GetAllocatedSlot(4), nullptr);
}

TEST_F(SlotPoolTest, EmptyExpansionsAreGivenBack)
{
    SlotPool* pool = NewPool(16, 4);
    std::vector<void*> slots;
    for (int i = 0; i < 8; ++i) // two expansions of 2 slots, all in use
        slots.push_back(pool->Malloc());
    EXPECT_EQ(pool->totalSlots, 8);
    pool->Free(slots[6]); // second expansion: one of two slots free
    pool->Free(slots[4]);
    pool->Free(slots[5]); // first expansion: both free
    const int freesBefore = arena.frees;
    bFreeEmptySlotPoolExpansions();
    EXPECT_EQ(arena.frees, freesBefore + 1);
    // The block of slots 4 and 5 is gone, while slot 6 stays free because slot 7 keeps its block
    // alive.
    EXPECT_EQ(pool->totalSlots, 6);
    EXPECT_EQ(pool->NumFree(), 1);
    // Every free slot left on the list lies in a block that is still in the chain.
    for (void* s = pool->freeList; s; std::memcpy(&s, s, sizeof(void*)))
        ASSERT_GE(pool->GetSlotNumber(s), 0);

    // Slots 4 and 5 are left out since their block no longer exists. Freeing 7 empties the
    // remaining expansion.
    for (int i : {0, 1, 2, 3, 7})
        pool->Free(slots[i]);
    pool->FreeEmptyExpansions();
    EXPECT_EQ(arena.frees, freesBefore + 2);
    EXPECT_EQ(pool->totalSlots, 4);
    // The first block stays even with all four of its slots free; only expansions are given back.
    EXPECT_EQ(pool->nextBlock, nullptr);
    EXPECT_EQ(pool->NumFree(), 4);
    int onList = 0;
    for (void* s = pool->freeList; s; std::memcpy(&s, s, sizeof(void*)))
        ++onList;
    // Walking the list shows that the links themselves agree with NumFree, not just the counter.
    EXPECT_EQ(onList, 4);
}

TEST_F(SlotPoolTest, DeletionFreesEveryBlockAndUnlistsThePool)
{
    // Created without NewPool, because this test deletes the pool itself and TearDown would delete
    // it a second time.
    SlotPool* pool = bNewSlotPool(16, 2, "Doomed", 0, kPool);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(bGetSlotPoolList().Contains(pool));
    for (int i = 0; i < 5; ++i)
        pool->Malloc(); // three expansions of 2 / 4 + 1 = 1 slot
    // The step stays at 1 even when the total has reached 4, where 4 / 4 + 1 would add 2. It
    // follows the first block's size, not the running total.
    EXPECT_EQ(pool->totalSlots, 5);
    const int freesBefore = arena.frees;
    bDeleteSlotPool(pool); // slots still in use: deleted regardless
    // One first block and three expansions make four frees.
    EXPECT_EQ(arena.frees, freesBefore + 4);
    EXPECT_FALSE(bGetSlotPoolList().Contains(pool));
    bDeleteSlotPool(nullptr);
}

TEST_F(SlotPoolTest, ClearRebuildsTheFirstBlock)
{
    SlotPool* pool = NewPool(16, 3);
    pool->Malloc();
    pool->Malloc();
    pool->Clear();
    EXPECT_EQ(pool->inUse, 0);
    // Clear takes back slots still in use, so pointers obtained earlier must not be used
    // afterwards; the first slot is handed out again.
    EXPECT_EQ(pool->Malloc(), pool->Slots());
}

TEST_F(SlotPoolTest, CreationFailsQuietlyWhenThePoolCannotBeAllocated)
{
    // 1024 * 4096 is 4 MiB, more than the 1 MiB arena can supply.
    EXPECT_EQ(bNewSlotPool(1024, 4096, "Huge", 0, kPool), nullptr);
    EXPECT_EQ(bNewSlotPool(16, 0, "Empty", 0, kPool), nullptr);
    // The product is 2^60, whose low 32 bits are all zero, so a size computed in 32 bits would
    // look tiny.
    EXPECT_EQ(bNewSlotPool(0x40000000, 0x40000000, "Overflow", 0, kPool), nullptr);
}

TEST_F(SlotPoolTest, ADisabledListCreatesUnlistedPools)
{
    SlotPoolList other;
    other.enabled = 0;
    SlotPool* pool = other.NewSlotPool(16, 2, "Unlisted", kPool, 0);
    ASSERT_NE(pool, nullptr);
    EXPECT_FALSE(other.Contains(pool));
    EXPECT_FALSE(bGetSlotPoolList().Contains(pool));
    // Deletion must also work for a pool that no list holds.
    bDeleteSlotPool(pool);
}

} // namespace
