#pragma once
// Adapters that put the general heap and the non-local heap behind the framework's allocator
// interface, and their factories for the configuration text ("PPMallocMutex",
// "NonLocalMallocMutex"). Every heap call runs under the adapter's lock.
#include "packages/memoryframework/IAllocator.h"
#include "packages/memoryframework/NonLocalHeap.h"
#include "packages/memoryframework/PPMallocHeap.h"
#include "packages/memoryframework/ParameterList.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace MemoryFramework::Allocator {

// General heap over one system block: the adapter sits at the block's start, the arena runs from
// the first 128-byte boundary after it to the block's end, and the heap record sits at the
// arena's start, managing everything after itself as one core.
class PPMallocMutexed final : public IAllocator {
public:
    static constexpr size_t kArenaAlignment = 128;

    PPMallocMutexed(uint8_t* arenaFirst, uint8_t* arenaEnd, PPMallocHeap* heap, void* systemBlock, size_t systemSize,
                    void* ownedBlock, size_t ownedSize);

    void Shutdown() override;
    void FreeSelf() override;
    size_t GetBlockSize(const void* block) override;
    void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                       size_t alignmentOffset) override;
    void* Alloc(CategoryAllocatorEntry& entry, size_t size) override;
    size_t Free(CategoryAllocatorEntry& entry, void* block) override;
    bool Contains(const void* address) const override;
    void Lock() override { mLock.lock(); }
    void Unlock() override { mLock.unlock(); }
    // Shrinks in place; a block the heap would move stops the program.
    void Trim(CategoryAllocatorEntry& entry, void* block, size_t newSize) override;
    // Fills without bringing untouched pages of a large block into memory (the arena is private
    // anonymous memory that is never decommitted).
    void Fill(void* address, uint8_t byte, size_t count) override;
    bool Validate() override;
    void GetRange(uintptr_t& first, uintptr_t& end) const override;
    bool GetLargestFree(size_t& size) override;
    // Frees without statistics.
    void FreeUntracked(void* block);

    PPMallocHeap* Heap() const { return mHeap; }

private:
    size_t Accounted(const void* block);

    std::recursive_mutex mLock;
    uintptr_t mFirst;
    uintptr_t mEnd;
    void* mOwnedBlock; // a separately obtained block released by Shutdown (none from the factory)
    size_t mOwnedSize;
    PPMallocHeap* mHeap;
    void* mSystemBlock; // the block that holds this adapter
    size_t mSystemSize;
};

// Non-local heap over a system region; the adapter object comes from pool 0 of the allocation
// front end and the heap's descriptors from the "Global" category.
class NonLocalMallocMutexed final : public IAllocator {
public:
    NonLocalMallocMutexed(uintptr_t first, uintptr_t end, void* systemBlock, size_t systemSize, bool twoEnded);
    ~NonLocalMallocMutexed() override;

    void Shutdown() override;
    void FreeSelf() override;
    size_t GetBlockSize(const void* block) override;
    void* AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                       size_t alignmentOffset) override;
    void* Alloc(CategoryAllocatorEntry& entry, size_t size) override;
    size_t Free(CategoryAllocatorEntry& entry, void* block) override;
    bool Contains(const void* address) const override;
    void Lock() override { mLock.lock(); }
    void Unlock() override { mLock.unlock(); }
    void Trim(CategoryAllocatorEntry& entry, void* block, size_t newSize) override;
    void GetRange(uintptr_t& first, uintptr_t& end) const override;
    bool GetLargestFree(size_t& size) override;

private:
    std::recursive_mutex mLock;
    uintptr_t mFirst;
    uintptr_t mEnd;
    void* mSystemBlock;
    size_t mSystemSize;
    NonLocalHeap mHeap;
};

IAllocator* CreatePPMallocMutex(const ParameterList& parameters);
IAllocator* CreateNonLocalMallocMutex(const ParameterList& parameters);

} // namespace MemoryFramework::Allocator
