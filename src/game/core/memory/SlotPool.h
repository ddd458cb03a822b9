#pragma once
// SlotPool: fixed-size slots carved from blocks allocated once, with O(1) allocation and release
// through a free list threaded through the free slots. A pool may grow by expansion blocks when it
// runs dry, counts its slots in use with a high-water mark, can zero every slot it hands out and
// gives back expansion blocks that have become entirely free. Not thread-safe.
//
// A pool is a chain of blocks, each a header followed by its slots. The first block's header
// describes the whole pool and links it into a list of pools; expansion headers use only the
// chain link, the slot count and the slot size.
#include <cstddef>
#include <cstdint>

struct SlotPoolList;

struct SlotPool {
    enum : uint32_t {
        kFlagMayGrow = 1u << 0,
        kFlagZeroSlots = 1u << 1,
        kFlagCheckInUseOnDelete = 1u << 3,
        kDefaultFlags = kFlagMayGrow | kFlagZeroSlots | kFlagCheckInUseOnDelete, // 11
    };

    SlotPool* next;      // global list links (first block only)
    SlotPool* prev;
    SlotPool* nextBlock; // next expansion block, null at the chain's end
    const char* name;
    void* freeList;      // first free slot; each free slot's first word links to the next
    uint32_t flags;
    int inUse;
    int highWaterMark;
    uint32_t allocFlags; // bMalloc flags for every block of this pool
    int category;        // memory category of every block
    int slotsInBlock;
    int slotSize;        // bytes per slot: a multiple of 4, at least a pointer
    int totalSlots;

    void* Malloc();
    void* FastMalloc();
    // n slots linked through their first words (ended by null); *last receives the last one.
    void* MallocChain(int n, void** last);
    void Free(void* slot);
    bool IsFull() const { return inUse == totalSlots; }
    int NumFree() const { return totalSlots - inUse; }
    int GetSlotNumber(const void* pointer) const;
    void* GetAllocatedSlot(int n) const;
    void Clear();
    void FreeEmptyExpansions();
    // Appends an expansion block of n slots whose slots are used before the older free ones.
    bool Expand(int n);

    uint8_t* Slots() { return reinterpret_cast<uint8_t*>(this) + kHeaderSize; }
    const uint8_t* Slots() const { return reinterpret_cast<const uint8_t*>(this) + kHeaderSize; }
    bool BlockContains(const void* p) const;

    static constexpr size_t kHeaderSize = 80; // header rounded up to keep slots 16-byte aligned
    // Growth step of a pool whose first block holds n slots.
    static int GrowSlots(int firstBlockSlots) { return firstBlockSlots / 4 + 1; }
};
static_assert(sizeof(SlotPool) <= SlotPool::kHeaderSize);

// A list of pools: an enabled word and a circular doubly linked list through the pools' first
// blocks (head null when empty).
struct SlotPoolList {
    int enabled = 1;
    SlotPool* head = nullptr; // tail is head->prev; null when empty

    SlotPool* NewSlotPool(int slotSize, int slotCount, const char* name, uint32_t allocFlags, int category);
    void Append(SlotPool* pool);
    void Remove(SlotPool* pool);
    bool Contains(const SlotPool* pool) const;
};

// The global list every new pool is appended to.
SlotPoolList& bGetSlotPoolList();

SlotPool* bNewSlotPool(int slotSize, int slotCount, const char* name, int category, uint32_t allocFlags);
void bDeleteSlotPool(SlotPool* pool);
inline void* bOMalloc(SlotPool* pool) { return pool->Malloc(); }
void bFreeEmptySlotPoolExpansions();

// The core library's pointer-list node, from the "bPNode SlotPool" (256 slots, growing, zeroed).
struct bPNode {
    bPNode* next;
    bPNode* prev;
    void* pointer;
};
bPNode* bMallocPNode();
void bFreePNode(bPNode* node);
// Creates the "bPNode SlotPool" with room for nodeCount nodes in its first block when it does not
// exist yet (the start-up sizes it ahead of the first use); returns the pool, old or new.
SlotPool* bCreatePNodePool(int nodeCount);
// The "bPNode SlotPool", or null before the first node or bCreatePNodePool.
SlotPool* bGetPNodePool();
