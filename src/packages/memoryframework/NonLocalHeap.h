#pragma once
// Heap over address ranges it never reads or writes: every segment of a region has a descriptor,
// and a hash table maps block addresses to descriptors. Descriptors, the hash table and further
// region headers live in memory obtained through two callbacks, so the managed region may be
// memory the processor cannot touch. Addresses are plain numbers (uintptr_t); 0 is "no block".
#include "packages/memoryframework/OptionalLock.h"
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace MemoryFramework {

class NonLocalHeap {
public:
    using DescriptorAlloc = void* (*)(void* context, size_t size);
    using DescriptorFree = void (*)(void* context, void* block);
    // Called by Destroy for a region that was given a release function.
    using RegionRelease = void (*)(uintptr_t address, size_t size, void* argument);
    // Copies `size` bytes of managed memory when a block moves (default: memmove).
    using CopyFunction = void (*)(uintptr_t destination, uintptr_t source, size_t size);

    static constexpr uint32_t kFlagHigh = 1;
    static constexpr size_t kClassCount = 8;
    static constexpr size_t kMinBuckets = 4096;
    static constexpr int kOptionLock = 1;
    static constexpr int kOptionMinRemainder = 7;

    struct Segment {
        uintptr_t start;
        size_t size;            // bit 0: in use
        uintptr_t block;        // address handed to the caller (hash key while in use)
        Segment* prev;          // region ring, in address order
        Segment* next;
        Segment* freePrev;      // class list
        Segment* freeNext;
        uintptr_t callerValue;  // carried over when a block moves
        Segment* hashNext;
    };
    struct Region {
        Segment header;         // marked in use so segments never merge across it
        size_t regionSize;
        RegionRelease release;
        void* releaseArgument;
        Region* prevRegion;
        Region* nextRegion;
    };

    NonLocalHeap();
    ~NonLocalHeap();
    NonLocalHeap(const NonLocalHeap&) = delete;
    NonLocalHeap& operator=(const NonLocalHeap&) = delete;

    void Construct();
    // Installs the descriptor callbacks and adds the first region (when size is nonzero). The
    // callbacks run inside the heap's lock, which a one-thread process skips: they must not start
    // a thread.
    bool SetCallbacks(DescriptorAlloc alloc, DescriptorFree free, void* context, uintptr_t regionAddress,
                      size_t regionSize, RegionRelease release = nullptr, void* releaseArgument = nullptr);
    bool AddRegion(uintptr_t address, size_t size, RegionRelease release = nullptr, void* releaseArgument = nullptr);

    uintptr_t Alloc(size_t size, uint32_t flags = 0);
    uintptr_t AllocAligned(size_t size, size_t alignment, size_t offset = 0, uint32_t flags = 0);
    void Free(uintptr_t block);
    // Grows by moving; the same block for the same size; 0 (block unchanged) for a smaller size.
    uintptr_t Realloc(uintptr_t block, size_t size, uint32_t flags = 0);
    // Bytes from the block to its segment end, or -1 when the address is not a block.
    int64_t GetSize(uintptr_t block);
    size_t GetLargestFree();
    void SetOption(int option, size_t value);
    void SetCopyFunction(CopyFunction copy) { mCopy = copy; }
    void Destroy();

    // Inspection for tests and reports.
    size_t GetBucketCount() const { return mBucketCount; }
    size_t GetEntryCount() const { return mEntryCount; }
    // Descriptor of the segment holding a block (null when the address is not a block).
    const Segment* FindSegment(uintptr_t block);
    static unsigned SizeClass(size_t size);

private:
    Segment* NewSegment();
    void DeleteSegment(Segment* segment);
    void InsertFree(Segment* segment);
    void RemoveFree(Segment* segment);
    void InsertAfter(Segment* position, Segment* segment);
    void RemoveFromRing(Segment* segment);
    bool HashInsert(Segment* segment);
    Segment* HashFind(uintptr_t block, bool remove);
    bool Grow();
    uintptr_t AllocInternal(size_t d, size_t alignment, size_t offset, bool high);
    uintptr_t Take(Segment* segment, uintptr_t block, size_t d);
    Segment* FitAligned(Segment* segment, size_t d, size_t alignment, size_t offset, bool high, uintptr_t& block);
    void FreeInternal(uintptr_t block);
    Region* NewRegion();

    Region mFirstRegion{};
    bool mFirstRegionUsed = false;
    Region mRegions{};                 // sentinel of the region list, newest last
    Segment mFree[kClassCount] = {};   // sentinels of the class lists
    Segment** mBuckets = nullptr;
    size_t mBucketCount = 0;
    size_t mEntryCount = 0;
    bool mRehashing = false;
    size_t mMinRemainder = 16;
    CopyFunction mCopy = nullptr;
    DescriptorAlloc mDescAlloc = nullptr;
    DescriptorFree mDescFree = nullptr;
    void* mDescContext = nullptr;
    OptionalLock mLock;
};

} // namespace MemoryFramework
