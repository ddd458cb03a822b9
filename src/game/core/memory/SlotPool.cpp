/*
 * Builds pools of equal slots on bMallocCore and threads the free ones onto one list that can
 * cross blocks. The allocating methods take from the head of that list and Free puts back there;
 * inUse and totalSlots must move with it, since NumFree trusts the counts. Expand adds a block and
 * FreeEmptyExpansions gives back the empty ones. Pools themselves sit in a circular list, and the
 * bPNode functions at the end use one pool created on demand.
 */
#include "game/core/memory/SlotPool.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"

#include <cstring>
#include <vector>

namespace {

// The link is copied bytewise because slot sizes are only multiples of 4: with 12-byte slots and
// 8-byte pointers the second slot is not pointer-aligned.
void* NextOf(const void* slot)
{
    void* next;
    std::memcpy(&next, slot, sizeof(next));
    return next;
}

void SetNext(void* slot, void* next) { std::memcpy(slot, &next, sizeof(next)); }

int RoundSlotSize(int slotSize)
{
    int size = (slotSize + 3) & ~3;
    if (size < static_cast<int>(sizeof(void*)))
        size = static_cast<int>(sizeof(void*)); // a free slot holds the list link
    return size;
}

// One block of n slots: header and slots in one allocation. The slots are linked in address
// order, the last one ending with 'tail'. Null when the size overflows or the allocation fails.
SlotPool* NewBlock(int slotSize, int slotCount, const char* name, int category, uint32_t allocFlags, void* tail)
{
    if (slotSize <= 0 || slotCount <= 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(slotSize) * static_cast<size_t>(slotCount) + SlotPool::kHeaderSize;
    // If the product wraps, dividing back gives less than slotSize. For 256 slots of 24 bytes,
    // 6224 / 256 is 24 and passes.
    if (bytes / static_cast<size_t>(slotCount) < static_cast<size_t>(slotSize) || bytes > kMaxMallocSize)
        return nullptr;
    auto* block = static_cast<SlotPool*>(bMallocCore(bytes, nullptr, category, allocFlags));
    if (!block)
        return nullptr;
    std::memset(block, 0, sizeof(SlotPool));
    block->name = name;
    block->flags = SlotPool::kDefaultFlags;
    block->allocFlags = allocFlags;
    block->category = category;
    block->slotsInBlock = slotCount;
    block->slotSize = slotSize;
    block->totalSlots = slotCount;
    uint8_t* slots = block->Slots();
    for (int i = 0; i < slotCount; ++i)
        SetNext(slots + static_cast<size_t>(i) * slotSize,
                i + 1 < slotCount ? slots + static_cast<size_t>(i + 1) * slotSize : tail);
    block->freeList = slots;
    return block;
}

} // namespace

// ---- lists of pools ----

SlotPoolList& bGetSlotPoolList()
{
    static SlotPoolList list;
    return list;
}

void SlotPoolList::Append(SlotPool* pool)
{
    // The first pool links to itself, which keeps head->prev a valid tail and lets the walks stop
    // on returning to head.
    if (!head) {
        pool->next = pool->prev = pool;
        head = pool;
        return;
    }
    SlotPool* tail = head->prev;
    pool->prev = tail;
    pool->next = head;
    tail->next = pool;
    head->prev = pool;
}

bool SlotPoolList::Contains(const SlotPool* pool) const
{
    if (!head)
        return false;
    const SlotPool* p = head;
    do {
        if (p == pool)
            return true;
        p = p->next;
    } while (p != head);
    return false;
}

void SlotPoolList::Remove(SlotPool* pool)
{
    // Also covers a pool that was not appended because enabled was not 1: its links are null and
    // must not be followed.
    if (!Contains(pool))
        return;
    if (pool->next == pool) {
        head = nullptr;
    } else {
        pool->prev->next = pool->next;
        pool->next->prev = pool->prev;
        if (head == pool)
            head = pool->next;
    }
    pool->next = pool->prev = nullptr;
}

SlotPool* SlotPoolList::NewSlotPool(int slotSize, int slotCount, const char* name, uint32_t allocFlags, int category)
{
    slotSize = RoundSlotSize(slotSize);
    // Flags without an alignment get 16, which with the 80-byte header puts the first slot on a
    // 16-byte boundary. NewBlock stores the result, so expansions use it too.
    if ((allocFlags & bAllocFlags::kAlignMask) == 0)
        allocFlags |= bAllocFlags::FromAlignment(16);
    SlotPool* pool = NewBlock(slotSize, slotCount, name, category, allocFlags, nullptr);
    if (pool && enabled == 1)
        Append(pool);
    return pool;
}

SlotPool* bNewSlotPool(int slotSize, int slotCount, const char* name, int category, uint32_t allocFlags)
{
    return bGetSlotPoolList().NewSlotPool(slotSize, slotCount, name, allocFlags, category);
}

void bDeleteSlotPool(SlotPool* pool)
{
    if (!pool)
        return;
    // Slots still in use (flag bit 3) do not prevent the deletion; they are not reported.
    bGetSlotPoolList().Remove(pool);
    SlotPool* block = pool;
    while (block) {
        SlotPool* next = block->nextBlock;
        bFree(block);
        block = next;
    }
}

void bFreeEmptySlotPoolExpansions()
{
    SlotPoolList& list = bGetSlotPoolList();
    if (!list.head)
        return;
    SlotPool* p = list.head;
    do {
        // Only expansion blocks are freed here, so the first blocks that form this list stay in
        // place during the walk.
        p->FreeEmptyExpansions();
        p = p->next;
    } while (p != list.head);
}

// ---- one pool ----

bool SlotPool::BlockContains(const void* p) const
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    const uint8_t* s = Slots();
    return b >= s && b < s + static_cast<size_t>(slotsInBlock) * slotSize;
}

bool SlotPool::Expand(int n)
{
    // Passing freeList as the tail joins the new block's last slot to the older free slots, so one
    // list covers both.
    SlotPool* block = NewBlock(slotSize, n, name, category, allocFlags, freeList);
    if (!block)
        return false;
    block->flags = flags;
    // Appending at the chain's end leaves the slot numbers of the existing blocks unchanged.
    SlotPool* last = this;
    while (last->nextBlock)
        last = last->nextBlock;
    last->nextBlock = block;
    freeList = block->Slots();
    totalSlots += n;
    return true;
}

void* SlotPool::Malloc()
{
    // The step depends on the first block alone: a pool that began with 256 slots grows by 65 each
    // time. If Expand fails, freeList stays null and so does the result.
    if (!freeList && (flags & kFlagMayGrow))
        Expand(GrowSlots(slotsInBlock));
    void* slot = freeList;
    if (!slot)
        return nullptr;
    freeList = NextOf(slot);
    if (++inUse > highWaterMark)
        highWaterMark = inUse;
    if (flags & kFlagZeroSlots)
        std::memset(slot, 0, static_cast<size_t>(slotSize));
    return slot;
}

void* SlotPool::FastMalloc()
{
    // Neither grows nor zeroes, so the slot still holds its old bytes, the list link included.
    void* slot = freeList;
    if (!slot)
        return nullptr;
    freeList = NextOf(slot);
    if (++inUse > highWaterMark)
        highWaterMark = inUse;
    return slot;
}

void* SlotPool::MallocChain(int n, void** last)
{
    if (last)
        *last = nullptr;
    if (n <= 0)
        return nullptr;
    if (NumFree() < n) {
        if (!(flags & kFlagMayGrow))
            return nullptr;
        const int grow = GrowSlots(slotsInBlock);
        if (!Expand(n > grow ? n : grow) || NumFree() < n)
            return nullptr;
    }
    void* first = freeList;
    void* slot = first;
    for (int i = 0; i < n; ++i) {
        if (!slot)
            return nullptr; // the count and the list disagree: take nothing
        // The first word is left alone, because it already links to the next slot of the chain.
        if (flags & kFlagZeroSlots)
            std::memset(static_cast<uint8_t*>(slot) + sizeof(void*), 0, static_cast<size_t>(slotSize) - sizeof(void*));
        if (i + 1 < n)
            slot = NextOf(slot);
    }
    // The list head moves only after the full walk, and the link must be read before SetNext cuts
    // the chain off.
    freeList = NextOf(slot);
    SetNext(slot, nullptr);
    inUse += n;
    if (last)
        *last = slot;
    return first;
}

void SlotPool::Free(void* slot)
{
    // The slot must come from this pool and be in use. Its first word is overwritten, and it
    // becomes the next one handed out.
    SetNext(slot, freeList);
    freeList = slot;
    --inUse;
}

int SlotPool::GetSlotNumber(const void* pointer) const
{
    // Numbers run on through the chain: with 256 slots in the first block, the third slot of the
    // first expansion is 258. A pointer into the middle of a slot gives that slot's number.
    int base = 0;
    for (const SlotPool* b = this; b; b = b->nextBlock) {
        if (b->BlockContains(pointer))
            return base + static_cast<int>((static_cast<const uint8_t*>(pointer) - b->Slots()) / slotSize);
        base += b->slotsInBlock;
    }
    return -1;
}

void* SlotPool::GetAllocatedSlot(int n) const
{
    if (n < 0 || totalSlots <= 0)
        return nullptr;
    // Slots carry no mark of their own, so all start as used and those found on the free list are
    // cleared.
    std::vector<uint8_t> used(static_cast<size_t>(totalSlots), 1);
    for (void* s = freeList; s; s = NextOf(s)) {
        const int number = GetSlotNumber(s);
        if (number >= 0 && number < totalSlots)
            used[static_cast<size_t>(number)] = 0;
    }
    int wanted = -1;
    for (int i = 0, seen = 0; i < totalSlots; ++i) {
        // seen advances only on used slots: for flags 0, 1, 1, 0 and n = 1 the wanted slot is
        // number 2.
        if (used[static_cast<size_t>(i)] && seen++ == n) {
            wanted = i;
            break;
        }
    }
    if (wanted < 0)
        return nullptr;
    for (const SlotPool* b = this; b; b = b->nextBlock) {
        if (wanted < b->slotsInBlock)
            return const_cast<uint8_t*>(b->Slots()) + static_cast<size_t>(wanted) * slotSize;
        wanted -= b->slotsInBlock;
    }
    return nullptr;
}

void SlotPool::Clear()
{
    uint8_t* slots = Slots();
    for (int i = 0; i < slotsInBlock; ++i)
        SetNext(slots + static_cast<size_t>(i) * slotSize,
                i + 1 < slotsInBlock ? slots + static_cast<size_t>(i + 1) * slotSize : nullptr);
    freeList = slotsInBlock > 0 ? slots : nullptr;
    inUse = 0;
}

void SlotPool::FreeEmptyExpansions()
{
    if (!nextBlock)
        return;
    // An expansion's own inUse serves as scratch here: it starts at the full count and drops by
    // one per free slot, so 0 means the whole block is free.
    for (SlotPool* b = nextBlock; b; b = b->nextBlock)
        b->inUse = b->slotsInBlock;
    for (void* s = freeList; s; s = NextOf(s)) {
        for (SlotPool* b = nextBlock; b; b = b->nextBlock) {
            if (b->BlockContains(s)) {
                --b->inUse;
                break;
            }
        }
    }
    SlotPool* prevBlock = this;
    for (SlotPool* b = nextBlock; b;) {
        SlotPool* following = b->nextBlock;
        if (b->inUse == 0) {
            // Drop the block's slots from the free list, then the block from the chain.
            void* kept = nullptr; // last slot kept on the list
            for (void* s = freeList; s;) {
                void* after = NextOf(s);
                if (b->BlockContains(s)) {
                    if (kept)
                        SetNext(kept, after);
                    else
                        freeList = after;
                } else {
                    kept = s;
                }
                s = after;
            }
            totalSlots -= b->slotsInBlock;
            prevBlock->nextBlock = following;
            // The slots must be off the free list and the block out of the chain before this call.
            // Dropping a block lowers the slot numbers of the blocks after it.
            bFree(b);
        } else {
            prevBlock = b;
        }
        b = following;
    }
}

// ---- bPNode ----

namespace {
SlotPool* gPNodePool = nullptr;
}

SlotPool* bCreatePNodePool(int nodeCount)
{
    if (!gPNodePool)
        gPNodePool = bNewSlotPool(sizeof(bPNode), nodeCount, "bPNode SlotPool", 0, bAllocFlags::FromAlignment(16));
    return gPNodePool;
}

SlotPool* bGetPNodePool() { return gPNodePool; }

bPNode* bMallocPNode()
{
    // Does nothing once the pool exists, so 256 counts only when no earlier call created it; after
    // a failed creation it tries again.
    bCreatePNodePool(256);
    return gPNodePool ? static_cast<bPNode*>(gPNodePool->Malloc()) : nullptr;
}

void bFreePNode(bPNode* node)
{
    if (node && gPNodePool)
        gPNodePool->Free(node);
}
