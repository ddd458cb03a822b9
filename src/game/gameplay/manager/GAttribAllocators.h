#pragma once
// The attribute allocators of gameplay loading. The attribute database allocates through one
// global allocator, which loading code swaps: at boot every pack is loaded once through a
// PreloadingAttribAllocator, which measures what the vault allocates; a streamed pack later loads
// through a BlockLoadingAttribAllocator, which bumps a cursor through the measured block of its
// slot and never frees (the whole slot is reused by the next pack). Sizes are counted rounded up
// to multiples of 16.
#include "game/core/attrib/AttribMemory.h"

#include <cstddef>
#include <cstdint>

class IAttribAllocator {
public:
    virtual ~IAttribAllocator() = default;
    virtual void* Allocate(size_t size, uint32_t flags) = 0;
    virtual void Free(void* block, size_t size, uint32_t flags) = 0;
    // Bytes still free.
    virtual size_t GetFreeBytes() const = 0;
    // The hooks that route the attribute database's allocations to this allocator.
    Attrib::AllocatorHooks GetHooks();
};

// Collects the attribute garbage (so blocks return to the allocator they came from), installs
// the allocator (null: the program's default) and returns the hooks it replaces.
Attrib::AllocatorHooks SetAttribAllocator(IAttribAllocator* allocator);
// Collects the garbage and puts back hooks returned by SetAttribAllocator.
void RestoreAttribAllocator(const Attrib::AllocatorHooks& hooks);

class LoggingAttribAllocator : public IAttribAllocator {
public:
    static constexpr size_t Round16(size_t n) { return (n + 15) & ~size_t(15); }
    uint32_t GetAllocationCount() const { return mAllocationCount; }
    uint32_t GetAllocatedBytes() const { return mAllocatedBytes; }
    uint32_t GetFreeCount() const { return mFreeCount; }
    uint32_t GetFreedBytes() const { return mFreedBytes; }

protected:
    LoggingAttribAllocator() = default;
    void CountAllocation(size_t rounded);
    void CountFree(size_t rounded);

private:
    uint32_t mAllocationCount = 0;
    uint32_t mAllocatedBytes = 0;
    uint32_t mFreeCount = 0;
    uint32_t mFreedBytes = 0;
};

// Takes every block from the heap and counts it; frees to the heap.
class PreloadingAttribAllocator : public LoggingAttribAllocator {
public:
    static PreloadingAttribAllocator* Create();
    static void Destroy(PreloadingAttribAllocator* allocator);

    void* Allocate(size_t size, uint32_t flags) override;
    void Free(void* block, size_t size, uint32_t flags) override;
    size_t GetFreeBytes() const override;
    int32_t GetPoolWord() const { return mPool; }

private:
    PreloadingAttribAllocator() = default;
    int32_t mPool = -1;
};

// Bumps a cursor through one block. An allocation that does not fit the remaining bytes gets
// null (never memory past the block); frees are counted and their bytes added back to the
// remaining count, the memory is not reused.
class BlockLoadingAttribAllocator : public LoggingAttribAllocator {
public:
    static BlockLoadingAttribAllocator* Create(void* block, size_t size);
    static void Destroy(BlockLoadingAttribAllocator* allocator);

    void* Allocate(size_t size, uint32_t flags) override;
    void Free(void* block, size_t size, uint32_t flags) override;
    size_t GetFreeBytes() const override { return mRemaining; }
    uint8_t* GetCursor() const { return mCursor; }
    // Allocations that did not fit (and got null).
    uint32_t GetRefusedCount() const { return mRefused; }

private:
    BlockLoadingAttribAllocator(void* block, size_t size)
        : mCursor(static_cast<uint8_t*>(block)), mEnd(static_cast<uint8_t*>(block) + size), mRemaining(size)
    {
    }
    uint8_t* mCursor;
    uint8_t* mEnd;
    size_t mRemaining;
    uint32_t mRefused = 0;
};

// Deletes either kind of allocator made above.
void DestroyAttribAllocator(LoggingAttribAllocator* allocator);
