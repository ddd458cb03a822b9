/*
 * Adapts a PPMallocHeap to the IAllocator interface over one mapped range that is fixed in size
 * once constructed. Alloc goes through AllocAligned, and both it and Free update the caller's
 * category entry with the same masked chunk size, so an allocation and its free cancel out. Calls
 * into the heap hold the mutex, while Contains and GetRange read just the base and size.
 */
#pragma once
// A general-heap allocator over one reserved address range (so configurations can name large heaps
// without taking memory), shared by the memory-framework tests and benchmarks.
#include <sys/mman.h>

#include <cstdint>
#include <mutex>

#include "packages/memoryframework/IAllocator.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/PPMallocHeap.h"

namespace MemoryFrameworkTest {

using namespace MemoryFramework;

// A general heap over one reserved range, with the statistics updates categories expect.
class RangeHeap final : public Allocator::IAllocator {
public:
    RangeHeap(size_t size, bool twoEnded)
    {
        mSize = size;
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        mBase = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (mBase) {
            mHeap.Construct(mBase, size, false, false);
            // With growth off, the heap has to live within the mapped range, so a request that
            // does not fit fails.
            mHeap.SetOption(PPMallocHeap::kOptionMayGrow, 0);
            mHeap.SetOption(PPMallocHeap::kOptionTwoEnded, twoEnded ? 1 : 0);
        }
    }
    ~RangeHeap() override
    {
        // The heap is torn down while its range is still mapped.
        mHeap.Destroy();
        if (mBase)
            munmap(mBase, mSize);
    }
    size_t GetBlockSize(const void* block) override
    {
        if (!Contains(block))
            return 0;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mHeap.GetUsableSize(block);
    }
    void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                       size_t offset) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        // Alloc passes 1 for a permanent entry, which leaves the flag out; with bit 0 clear the
        // block is asked for with kFlagHigh.
        void* p = mHeap.Memalign(size, alignment, offset, (flags & 1) ? 0 : PPMallocHeap::kFlagHigh);
        // The mask drops the low three bits and everything from bit 31 up, so a chunk size of 0x73
        // is charged as 0x70, or 112 bytes.
        if (p)
            entry.RecordAlloc(mHeap.GetChunkSize(p) & 0x7FFFFFF8u);
        return p;
    }
    void* Alloc(CategoryAllocatorEntry& entry, size_t size) override
    {
        return AllocAligned(entry, size, entry.permanent ? 1 : 0, entry.defaultAlignment, 0);
    }
    size_t Free(CategoryAllocatorEntry& entry, void* block) override
    {
        if (!Contains(block))
            return 0;
        std::lock_guard<std::recursive_mutex> lock(mLock);
        // Both sizes must be read before the block goes back to the heap.
        size_t usable = mHeap.GetUsableSize(block);
        entry.RecordFree(mHeap.GetChunkSize(block) & 0x7FFFFFF8u);
        mHeap.Free(block);
        return usable;
    }
    bool Contains(const void* address) const override
    {
        auto a = reinterpret_cast<uintptr_t>(address);
        auto b = reinterpret_cast<uintptr_t>(mBase);
        // The test a >= b comes first because the unsigned difference would wrap for lower
        // addresses; null is rejected the same way.
        return mBase && a >= b && a - b < mSize;
    }
    void Lock() override { mLock.lock(); }
    void Unlock() override { mLock.unlock(); }
    bool Validate() override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mHeap.IsValid(3);
    }
    void GetRange(uintptr_t& first, uintptr_t& end) const override
    {
        first = reinterpret_cast<uintptr_t>(mBase);
        end = first + mSize;
    }
    bool GetLargestFree(size_t& size) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        size = mHeap.GetLargestFreeBlock(false);
        return true;
    }
    PPMallocHeap& Heap() { return mHeap; }

private:
    char* mBase = nullptr;
    size_t mSize = 0;
    // Recursive, so a thread that holds Lock() can still allocate, free or validate.
    std::recursive_mutex mLock;
    PPMallocHeap mHeap;
};

} // namespace MemoryFrameworkTest
