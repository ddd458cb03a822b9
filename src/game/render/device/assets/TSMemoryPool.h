#pragma once
// TSMemoryPool: the track streamer's block allocator over one reserved area. Blocks are whole
// multiples of 128 bytes, described by a fixed table of block records kept in an address-ordered
// doubly linked list that covers the area without gaps. Three placements: a fixed address, best
// fit (least surplus, carved from the top of the chosen free block), first fit from the low end
// (carved from its start), and by default the first fit searching from the end (carved from the
// top). Installed as allocation pool 7 ("Track Streaming") of the core allocator, so every
// allocation with pool number 7 lands here. Main thread only.
//
// Blocks also carry marks for file reads into them: the loading mark (read in progress, with a
// move callback that is stored only: nothing in the system moves a marked block) and the loaded
// mark. Names of marked blocks begin with a tag in brackets: "[U]", "[UL]", "[UD]".
#include "game/core/memory/PoolTable.h"

#include <cstddef>
#include <cstdint>

// Copies a block's contents to the new address and re-points their readers.
using TSMoveCallback = void (*)(void* newAddress, void* oldAddress, uint32_t size);

// The optional record the streamer copies into a block it allocates.
struct TSBlockTag {
    uint8_t pending = 0;
    uint8_t fileLoaded = 0;
    uint32_t size = 0;
    void* owner = nullptr; // the track section the block belongs to
};

struct TSMemoryBlock {
    static constexpr int kNameSize = 32;
    TSMemoryBlock* next = nullptr;
    TSMemoryBlock* prev = nullptr;
    uint8_t* address = nullptr;
    uint32_t size = 0;
    uint8_t used = 0;
    uint8_t pending = 0;
    uint8_t fileLoaded = 0;
    TSMoveCallback moveCallback = nullptr;
    uint32_t requestedSize = 0;
    void* owner = nullptr;
    // Distance from the block start to the address the core allocator handed out (non-zero only
    // for blocks allocated with an alignment offset).
    uint32_t userOffset = 0;
    char name[kNameSize] = {};
};

class TSMemoryPool {
public:
    static constexpr int kPoolId = 7;
    static constexpr uint32_t kGranularity = 128;
    static constexpr int kRecordCount = 1536;
    static constexpr const char* kName = "Track Streaming";

    // The pool over [memory, memory + size): the size is cut to a multiple of 128 and the area
    // start must be 128-aligned for addresses to be (the base is taken as given). Sizes beyond
    // 4 GB are cut to the largest multiple of 128 below it. `recordCount` is the number of block
    // records (at least 2).
    TSMemoryPool(void* memory, size_t size, int recordCount = kRecordCount);
    ~TSMemoryPool();
    TSMemoryPool(const TSMemoryPool&) = delete;
    TSMemoryPool& operator=(const TSMemoryPool&) = delete;

    // Installs the pool as pool 7 of the core allocator (replacing any record there) and makes it
    // the pool that Instance() returns; Unregister removes it again. The destructor unregisters.
    void Register();
    void Unregister();
    static TSMemoryPool* Instance();

    // Returns the block address or null when no free block is large enough (or, for a fixed
    // address, when the range does not lie in one free block) or no block record is spare.
    void* Allocate(uint32_t size, const TSBlockTag* tag, const char* name, bool bestFit, bool fromLowEnd,
                   void* fixedAddress = nullptr);
    // Frees the block that starts exactly at address; any other address is ignored.
    void Free(void* address);
    // Shrinks the block that starts at address to newSize raised to a multiple of 128; a larger
    // size, or an address that starts no block, does nothing.
    void Resize(void* address, uint32_t newSize);

    uint32_t GetLargestFreeBlock();
    uint32_t GetFreeBytes() const { return mFreeBytes; }
    int GetBlocksInUse() const { return mBlocksInUse; }
    int GetSpareRecords() const { return mSpareCount; }
    bool IsChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }
    uint8_t* GetBase() const { return mBase; }
    size_t GetSize() const { return mSize; }
    bool Contains(const void* p) const;

    // The block that starts exactly at address, when the address lies in the area; else null.
    TSMemoryBlock* FindBlock(const void* address) const;
    // The used block holding a pointer the core allocator handed out (its start or, for blocks
    // allocated with an alignment offset, the address given out); else null.
    TSMemoryBlock* FindAllocatedBlock(const void* address) const;
    const TSMemoryBlock* FirstBlock() const { return mHead; }

    // Marks of file reads into a block (ignored for an address that starts no block).
    void SetLoadingMark(void* address, TSMoveCallback moveCallback);
    void SetLoadedMark(void* address);
    // True when a used block that belongs to no section has a read in progress.
    bool HasPendingForeignLoads() const;

    // The core allocator's slot 1: the name tagged "[U]", best fit from flag bit 7, low-end
    // placement from bit 6; with an alignment offset the block is enlarged so that the returned
    // address (inside the block) plus the offset is 128-aligned.
    void* AllocateForCore(size_t size, const char* name, uint32_t flags);
    void FreeForCore(void* address);

    // "%s %s" of the tag and the name without its old tag, cut to 31 characters.
    static void TagName(char* out, const char* tag, const char* name);

private:
    TSMemoryBlock* TakeSpare();
    void ReturnSpare(TSMemoryBlock* block);
    void InsertAfter(TSMemoryBlock* at, TSMemoryBlock* block);
    void Unlink(TSMemoryBlock* block);
    // The used blocks by address, in an open-addressing table of twice the record count or more.
    TSMemoryBlock* FindUsedBlock(const void* address) const;
    uint32_t SlotOf(const uint8_t* address) const;
    void UsedInsert(TSMemoryBlock* block);
    void UsedErase(TSMemoryBlock* block);
    // The first free entry at or above address (the entry count when none).
    int FreeLowerBound(const uint8_t* address) const;
    void FreeInsert(int at, TSMemoryBlock* block);
    void FreeErase(int at);
    void FreeSet(int at, TSMemoryBlock* block);

    uint8_t* mBase = nullptr;
    size_t mSize = 0;
    bool mReport = true;
    bool mChanged = false;
    int mBlocksInUse = 0;
    uint32_t mFreeBytes = 0;
    uint32_t mLargest = 0;
    bool mLargestStale = true;
    TSMemoryBlock* mHead = nullptr;
    TSMemoryBlock* mTail = nullptr;
    TSMemoryBlock* mSpare = nullptr;
    int mSpareCount = 0;
    TSMemoryBlock* mRecords = nullptr;
    int mRecordCount = 0;
    TSMemoryBlock** mUsed = nullptr;
    uint32_t mUsedMask = 0; // table size - 1
    // The free blocks in address order, in three arrays of the record count (offset from the base,
    // size, record): the placements scan the sizes alone instead of walking every record, and
    // pick the block the walk over the list would.
    uint32_t* mFreeOffset = nullptr;
    uint32_t* mFreeSize = nullptr;
    TSMemoryBlock** mFreeRecord = nullptr;
    int mFreeCount = 0;
    bPoolOverride mRegistration;
    bool mRegistered = false;
};
