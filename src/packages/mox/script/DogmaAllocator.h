#pragma once
// The runtime's pool allocator. Blocks come in sizes that are multiples of 4 bytes; each size
// has a free list (last freed, first reused), new blocks are carved from pools taken from the
// host, and requests above the maximum pooled size go straight to the host. Pooled blocks carry
// no header: the caller gives the size again when it frees.
//
// A free block keeps its free-list link as a 32-bit position (the block's word number counted
// over all pools, plus one), so a 4-byte block can sit on a free list on a 64-bit machine.
// Blocks whose size is a multiple of 8 are carved at 8-byte alignment when the allocator is
// made with `alignEights` (the general pool: values and pointer arrays live in such blocks).
#include <cstddef>
#include <cstdint>

class DogmaAllocator {
public:
    // Bytes in front of a large block: the previous and next links of the large-block list.
    static constexpr uint32_t kLargeHeader = 2 * sizeof(void*);
    // Bytes in front of a sized block (the size word, padded so the block stays 8-aligned).
    static constexpr uint32_t kSizedPrefix = 8;

    struct SizeStats {
        uint32_t allocations;
        uint32_t live;
        uint32_t peak;
    };

    DogmaAllocator(uint32_t firstPoolBytes, uint32_t overflowPoolBytes, uint32_t minimumAllocation,
                   uint32_t maxPooledSize, uint32_t nextLinkOffset, bool storeSize,
                   uint32_t sizeOffset, bool trackLarge, bool alignEights = true);
    virtual ~DogmaAllocator();
    DogmaAllocator(const DogmaAllocator&) = delete;
    DogmaAllocator& operator=(const DogmaAllocator&) = delete;

    // The allocator objects themselves come from the host and go back to it.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size);

    void* Alloc(uint32_t size);
    void Free(void* block, uint32_t size);
    // Remembers the size in front of the block; FreeSized checks it.
    void* AllocSized(uint32_t size);
    void FreeSized(void* block, uint32_t size);
    uint32_t AlignSize(uint32_t size) const
    {
        const uint32_t s = size > 0xFFFFFFFCu ? 0xFFFFFFFCu : (size + 3) & ~3u;
        return s < mnMinimumAllocationSize ? mnMinimumAllocationSize : s;
    }

    uint32_t GetItemsAllocated() const { return mnItemsAllocated; }
    uint32_t GetFreeListEntries() const { return mnFreeListEntries; }
    uint32_t GetBytesAllocated() const { return mnBytesAllocated; }
    uint32_t GetBytesOnFreeLists() const { return mnBytesOnFreeLists; }
    uint32_t GetMinimumAllocationSize() const { return mnMinimumAllocationSize; }
    uint32_t GetMaxSizeAllocation() const { return mnMaxSizeAllocation; }
    uint32_t GetPoolCount() const { return mnPools; }
    // Bytes carved so far from all pools (used or on free lists).
    uint32_t GetBytesUsed() const
    {
        uint32_t total = 0;
        for (const Pool* p = mpPools; p; p = p->next)
            total += p->usedEnd();
        return total;
    }
    // Statistics of one pooled size (a multiple of 4 up to the maximum), or null.
    const SizeStats* GetSizeStats(uint32_t size) const;
    // True when the block lies in the used part of one of the pools.
    bool OwnsPooled(const void* block) const { return FindPool(block) != nullptr; }
    bool IsLarge(const void* block) const;

protected:
    struct Pool {
        Pool* next;          // older pool
        uint8_t* data;       // first byte of the data area (16-byte aligned)
        uint32_t capacity;   // bytes of the data area
        uint32_t remaining;  // bytes not carved yet
        uint32_t baseWord;   // word number of the data area's first word over all pools
        uint32_t index;      // position in the pool table
        uint32_t usedEnd() const { return capacity - remaining; }
    };
    struct LargeHeader {
        LargeHeader* prev;
        LargeHeader* next;
    };

    const Pool* FindPool(const void* block) const;
    Pool* AddPool(uint32_t bytes);
    void* Carve(Pool* pool, uint32_t size);
    bool CanFit(const Pool* pool, uint32_t size) const;
    uint32_t ReadWord(const void* block, uint32_t offset) const;
    void WriteWord(void* block, uint32_t offset, uint32_t value) const;
    void* DecodeLink(uint32_t link) const;
    void* AllocSlow(uint32_t size);
    void FreeSlow(void* block, uint32_t size);
    uint32_t EncodeLink(const Pool* pool, const void* block) const;

    uint32_t* mpFreeHeads = nullptr; // one link per size / 4, 0 = empty
    Pool* mpPools = nullptr;         // newest first
    // The newest pool's data and base word, so that a link into it decodes without the table's
    // search (before the first pool, a base word above every link).
    uint8_t* mpNewestData = nullptr;
    uint32_t mnNewestBaseWord = 0xFFFFFFFFu;
    Pool** mpPoolTable = nullptr;    // oldest first, for decoding links
    uint32_t mnPools = 0;
    uint32_t mnPoolTableCapacity = 0;
    uint32_t mnNextBaseWord = 0;
    uint32_t mnOverflowPoolSize;
    uint32_t mnMaxSizeAllocation;
    uint32_t mnNextLinkOffset;
    uint32_t mnOffsetToStoreSize;
    uint32_t mnMinimumAllocationSize;
    bool mbStoreSize;
    bool mbTrackLarge;
    bool mbAlignEights;
    LargeHeader* mpLargeBlocks = nullptr;
    uint32_t mnItemsAllocated = 0;
    uint32_t mnFreeListEntries = 0;
    uint32_t mnBytesAllocated = 0;
    uint32_t mnBytesOnFreeLists = 0;
    SizeStats* mpStats = nullptr;
};

// The runtime's two allocators: the general pool (buffers, strings, counted values) and the
// garbage-collected value allocator. Both are made by the allocator start-up of the runtime.
class MoxValueGCAllocator;
extern DogmaAllocator* gpMoxGeneralPool;
extern MoxValueGCAllocator* gpMoxGCAllocator;

// Creates both allocators with the host's pool sizes; the bounds of the garbage-collected one
// come from the object sizes of the value kinds registered so far.
void MoxCreateAllocators(uint32_t gcPoolBytes, uint32_t gcOverflowBytes, uint32_t poolBytes,
                         uint32_t overflowBytes);
void MoxDestroyAllocators();

// General allocation of the runtime: a sized block of the general pool (null when the pool does
// not exist); the free reads the size stored in front of the block.
void* MoxNonGCAllocSized(uint32_t size);
void MoxNonGCFreeSized(void* block);
