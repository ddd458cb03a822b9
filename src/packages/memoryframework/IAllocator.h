#pragma once
// The heap interface every category allocator implements, and the per-allocator statistics
// record that a category hands to each call so the heap can keep it up to date.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace MemoryFramework {

// Flags of a category's allocator entry.
enum : uint32_t {
    kFlagsTracking = 0x1,
    kFlagsClearAlloc = 0x2,
    kFlagsClearFree = 0x4,
    kFlagsBoundary = 0x8,
    kFlagsTrackingSnapshot = 0x10,
    kFlagsTrackingCallstack = 0x20,
    kFlagsAllowFail = 0x10000,
};

// One entry per allocator of a category: statistics first (updated by the allocator on every
// successful call), then the category's settings for that allocator.
struct CategoryAllocatorEntry {
    uint32_t count = 0;             // live blocks
    uint32_t countHighWater = 0;
    uint32_t allocationHistory = 0; // allocations since the last reset
    uint32_t freeHistory = 0;       // frees since the last reset
    uint64_t size = 0;              // bytes in use (as the allocator accounts them)
    uint64_t sizeHighWater = 0;
    uint32_t alignmentMask = 0;     // defaultAlignment - 1
    uint32_t defaultAlignment = 0;  // bytes
    uint32_t flags = 0;             // kFlags...
    uint32_t permanent = 1;         // 0: the allocator serves this category temporary blocks

    // The statistics update every allocating slot performs on success.
    void RecordAlloc(uint64_t accountedSize)
    {
        ++count;
        if (count > countHighWater)
            countHighWater = count;
        ++allocationHistory;
        size += accountedSize;
        if (size > sizeHighWater)
            sizeHighWater = size;
    }
    // The statistics update of Free.
    void RecordFree(uint64_t accountedSize)
    {
        --count;
        size -= accountedSize;
        ++freeHistory;
    }
};

namespace Allocator {

// Abstract heap as categories see it. Flags bit 0 of AllocAligned set = permanent block (the low
// end of a two-ended heap); clear = temporary (the high end).
class IAllocator {
public:
    virtual ~IAllocator() = default;
    // Release the heap's memory.
    virtual void Shutdown() {}
    // Release the memory that holds the allocator object itself.
    virtual void FreeSelf() {}
    // Size of an in-use block of this heap; 0 when the address is not this heap's.
    virtual size_t GetBlockSize(const void* block) = 0;
    virtual void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                               size_t alignmentOffset) = 0;
    // A block with the entry's own alignment and permanence.
    virtual void* Alloc(CategoryAllocatorEntry& entry, size_t size) = 0;
    // The freed size; 0 when the address is not this heap's.
    virtual size_t Free(CategoryAllocatorEntry& entry, void* block) = 0;
    virtual bool Contains(const void* address) const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Shrink a block in place.
    virtual void Trim(CategoryAllocatorEntry& entry, void* block, size_t newSize)
    {
        (void)entry;
        (void)block;
        (void)newSize;
    }
    virtual void Fill(void* address, uint8_t byte, size_t count) { std::memset(address, byte, count); }
    // True when the heap is sound.
    virtual bool Validate() { return true; }
    // The heap's address range [first, end); both 0 when it has none.
    virtual void GetRange(uintptr_t& first, uintptr_t& end) const { first = end = 0; }
    // Largest block obtainable now; false when unknown.
    virtual bool GetLargestFree(size_t& size) = 0;
};

} // namespace Allocator
} // namespace MemoryFramework
