/*
 * Wraps two heaps so that callers allocate through a category entry: an allocation picks placement
 * and alignment, calls the heap under the mutex and records the size in the entry, and a free
 * tests the address range and takes the size back out. Each factory reads its parameters, takes
 * one system block and builds the heap on it. Teardown is Shutdown, then FreeSelf. The first
 * adapter lies inside its system block, which FreeSelf returns; the second lies outside its
 * region, so Shutdown returns the region and FreeSelf the adapter.
 */
#include "game/core/memory/HeapAllocators.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryDiagnostics.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/SystemMemory.h"
#include "game/core/memory/bMalloc.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/PageFill.h"

#include <new>

namespace MemoryFramework::Allocator {

namespace {
constexpr const char* kTrimMessage =
    "Trim died, as PPMalloc wanted to move block.. Looks like you were trying to increase the size of the block!";

template <typename T>
T RoundUp(T v, T a)
{
    return (v + a - 1) / a * a;
}
} // namespace

// ---- general heap ----

PPMallocMutexed::PPMallocMutexed(uint8_t* arenaFirst, uint8_t* arenaEnd, PPMallocHeap* heap, void* systemBlock,
                                 size_t systemSize, void* ownedBlock, size_t ownedSize)
    : mFirst(reinterpret_cast<uintptr_t>(arenaFirst)), mEnd(reinterpret_cast<uintptr_t>(arenaEnd)),
      mOwnedBlock(ownedBlock), mOwnedSize(ownedSize), mHeap(heap), mSystemBlock(systemBlock), mSystemSize(systemSize)
{
}

// Statistics count whole chunks rather than usable bytes. Alloc and Free both use this measure, so
// a block adds and removes the same amount; call it while the block is still allocated.
size_t PPMallocMutexed::Accounted(const void* block)
{
    // The chunk size, without the flag bits of the size field.
    return mHeap->GetChunkSize(block) & 0x7FFFFFF8u;
}

void PPMallocMutexed::Shutdown()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // A second call finds mHeap null and skips this. mFirst and mEnd keep their values, so
    // Contains still accepts arena addresses afterwards; the mHeap tests in the other methods turn
    // such calls away.
    if (mHeap) {
        mHeap->SetOption(PPMallocHeap::kOptionLock, 1);
        mHeap->Destroy();
        mHeap->~PPMallocHeap();
        mHeap = nullptr;
    }
    if (mOwnedBlock) {
        bSystemFree(mOwnedBlock, mOwnedSize);
        mOwnedBlock = nullptr;
    }
}

void PPMallocMutexed::FreeSelf()
{
    // The adapter lies in the block it frees, so address and size are copied out before the
    // destructor ends the object's life. The arena goes with it.
    void* block = mSystemBlock;
    const size_t size = mSystemSize;
    this->~PPMallocMutexed();
    bSystemFree(block, size);
}

size_t PPMallocMutexed::GetBlockSize(const void* block)
{
    if (!Contains(block) || !mHeap)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mHeap->GetUsableSize(block);
}

void* PPMallocMutexed::AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                                    size_t alignmentOffset)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mHeap)
        return nullptr;
    // Bit 0 of flags does here what entry.permanent does in Alloc: it leaves kFlagHigh out.
    const uint32_t heapFlags = (flags & 1u) ? 0u : PPMallocHeap::kFlagHigh;
    void* block = mHeap->Memalign(size, alignment ? alignment : 8, alignmentOffset, heapFlags);
    if (block)
        entry.RecordAlloc(Accounted(block));
    return block;
}

void* PPMallocMutexed::Alloc(CategoryAllocatorEntry& entry, size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mHeap)
        return nullptr;
    const uint32_t heapFlags = entry.permanent ? 0u : PPMallocHeap::kFlagHigh;
    void* block = entry.defaultAlignment > 8 ? mHeap->Memalign(size, entry.defaultAlignment, 0, heapFlags)
                                             : mHeap->Malloc(size, heapFlags);
    if (block)
        entry.RecordAlloc(Accounted(block));
    return block;
}

size_t PPMallocMutexed::Free(CategoryAllocatorEntry& entry, void* block)
{
    if (!Contains(block) || !mHeap)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Both sizes are read before the heap takes the block back. The caller gets the usable size,
    // while the entry loses the chunk size.
    const size_t usable = mHeap->GetUsableSize(block);
    entry.RecordFree(Accounted(block));
    mHeap->Free(block);
    return usable;
}

bool PPMallocMutexed::Contains(const void* address) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    // The end is exclusive. A hit shows that the address lies in the arena, not that it is a live
    // block: the heap record at the arena's start passes as well.
    return a >= mFirst && a < mEnd;
}

void PPMallocMutexed::Trim(CategoryAllocatorEntry& entry, void* block, size_t newSize)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mHeap || !block)
        return;
    const size_t before = mHeap->GetUsableSize(block);
    if (newSize > before)
        bMemoryFatal("%s\n", kTrimMessage);
    const size_t accountedBefore = Accounted(block);
    void* moved = mHeap->Realloc(block, newSize);
    if (moved != block)
        bMemoryFatal("%s\n", kTrimMessage);
    const size_t accountedAfter = Accounted(block);
    // The byte total is corrected without recording an allocation or a free. Trimming a block from
    // 256 to 128 accounted bytes takes a total of 1000 to 872.
    entry.size = entry.size - accountedBefore + accountedAfter;
}

void PPMallocMutexed::Fill(void* address, uint8_t byte, size_t count)
{
    FillBlock(address, byte, count);
}

bool PPMallocMutexed::Validate()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return !mHeap || mHeap->IsValid(3);
}

void PPMallocMutexed::GetRange(uintptr_t& first, uintptr_t& end) const
{
    first = mFirst;
    end = mEnd;
}

bool PPMallocMutexed::GetLargestFree(size_t& size)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    size = mHeap ? mHeap->GetLargestFreeBlock(false) : 0;
    return true;
}

void PPMallocMutexed::FreeUntracked(void* block)
{
    if (!Contains(block) || !mHeap)
        return;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // The entry totals are left alone, so a block counted by Alloc would stay in them if freed
    // here.
    mHeap->Free(block);
}

// For a block on a 128-byte boundary the factory's rounding gives (0 + 171) & ~127 = 128, so the
// adapter has exactly 128 bytes before the arena.
static_assert(sizeof(PPMallocMutexed) <= PPMallocMutexed::kArenaAlignment,
              "the adapter must fit before the arena's first 128-byte boundary");

IAllocator* CreatePPMallocMutex(const ParameterList& parameters)
{
    const int64_t size = parameters.GetNumber("size", 10, 0);
    (void)parameters.GetNumber("pagesize", 10, 65536); // no effect on this platform
    const int64_t permanent = parameters.GetNumber("permanent", 10, 1);
    const size_t heapRecord = RoundUp(sizeof(PPMallocHeap), static_cast<size_t>(16));
    // The signed test comes first, so a negative size never reaches the unsigned comparison, where
    // it would look huge. The minimum leaves 4096 bytes for the heap beyond adapter and record.
    if (size <= 0 || static_cast<uint64_t>(size) < PPMallocMutexed::kArenaAlignment + heapRecord + 4096)
        return nullptr;
    auto* block = static_cast<uint8_t*>(bSystemAllocate(static_cast<size_t>(size)));
    if (!block)
        return nullptr;
    uint8_t* end = block + size;
    // (block + 171) rounded down to 128: the first 128-byte boundary past the adapter.
    auto* arena = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + 171) & ~uintptr_t(127));
    auto* heap = new (arena) PPMallocHeap();
    heap->Construct(arena + heapRecord, static_cast<size_t>(end - arena) - heapRecord, false, false);
    // Contains knows one fixed range, so memory the heap took from elsewhere would be rejected by
    // Free.
    heap->SetOption(PPMallocHeap::kOptionMayGrow, 0);
    heap->SetOption(PPMallocHeap::kOptionTwoEnded, permanent != 0 ? 1 : 0);
    heap->SetOption(PPMallocHeap::kOptionLock, 0);
    return new (block) PPMallocMutexed(arena, end, heap, block, static_cast<size_t>(size), nullptr, 0);
}

// ---- non-local heap ----

namespace {
// Descriptors come from the framework, not from the managed region. When a heap call made under
// the adapter's mutex leads here, the mutex stays held during the framework call.
void* DescriptorAlloc(void*, size_t size)
{
    return MemoryFramework::AllocateInCategory(size, "Global", "NonLocalAllocator", MemoryFramework::kAllocPermanent);
}
void DescriptorFree(void*, void* block)
{
    MemoryFramework::FreeInCategory("Global", block);
}
} // namespace

NonLocalMallocMutexed::NonLocalMallocMutexed(uintptr_t first, uintptr_t end, void* systemBlock, size_t systemSize,
                                             bool twoEnded)
    : mFirst(first), mEnd(end), mSystemBlock(systemBlock), mSystemSize(systemSize)
{
    mHeap.Construct();
    mHeap.SetOption(NonLocalHeap::kOptionLock, 0);
    mHeap.SetCallbacks(DescriptorAlloc, DescriptorFree, nullptr, first, end - first);
    (void)twoEnded; // placement follows the flags of each call
}

NonLocalMallocMutexed::~NonLocalMallocMutexed() = default;

void NonLocalMallocMutexed::Shutdown()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mHeap.Destroy();
    if (mSystemBlock) {
        bSystemFree(mSystemBlock, mSystemSize);
        mSystemBlock = nullptr;
    }
    // An empty range makes Contains false for every address, so GetBlockSize and Free return 0
    // from here on.
    mFirst = mEnd = 0;
}

void NonLocalMallocMutexed::FreeSelf()
{
    // The destructor does not release the region, so Shutdown must have run first. The adapter's
    // storage came from bMalloc, hence bFree.
    this->~NonLocalMallocMutexed();
    bFree(this);
}

size_t NonLocalMallocMutexed::GetBlockSize(const void* block)
{
    if (!Contains(block))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const int64_t size = mHeap.GetSize(reinterpret_cast<uintptr_t>(block));
    return size > 0 ? static_cast<size_t>(size) : 0;
}

void* NonLocalMallocMutexed::AllocAligned(CategoryAllocatorEntry& entry, size_t size, uint32_t flags, size_t alignment,
                                          size_t alignmentOffset)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const uint32_t heapFlags = (flags & 1u) ? 0u : NonLocalHeap::kFlagHigh;
    const uintptr_t block = mHeap.AllocAligned(size, alignment ? alignment : 8, alignmentOffset, heapFlags);
    if (block) {
        const int64_t recorded = mHeap.GetSize(block);
        // If the heap reports no positive size, the requested size is recorded instead.
        entry.RecordAlloc(recorded > 0 ? static_cast<uint64_t>(recorded) : size);
    }
    return reinterpret_cast<void*>(block);
}

void* NonLocalMallocMutexed::Alloc(CategoryAllocatorEntry& entry, size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const uint32_t heapFlags = entry.permanent ? 0u : NonLocalHeap::kFlagHigh;
    // Explicit alignment starts above 16 here, against 8 in the general heap.
    const uintptr_t block = entry.defaultAlignment > 16 ? mHeap.AllocAligned(size, entry.defaultAlignment, 0, heapFlags)
                                                        : mHeap.Alloc(size, heapFlags);
    if (block) {
        const int64_t recorded = mHeap.GetSize(block);
        entry.RecordAlloc(recorded > 0 ? static_cast<uint64_t>(recorded) : size);
    }
    return reinterpret_cast<void*>(block);
}

size_t NonLocalMallocMutexed::Free(CategoryAllocatorEntry& entry, void* block)
{
    if (!Contains(block))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const int64_t size = mHeap.GetSize(reinterpret_cast<uintptr_t>(block));
    // A negative size leaves both the heap and the entry untouched; a size of 0 still goes through
    // to the heap's Free.
    if (size < 0)
        return 0;
    entry.RecordFree(static_cast<uint64_t>(size));
    mHeap.Free(reinterpret_cast<uintptr_t>(block));
    return static_cast<size_t>(size);
}

bool NonLocalMallocMutexed::Contains(const void* address) const
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= mFirst && a < mEnd;
}

void NonLocalMallocMutexed::Trim(CategoryAllocatorEntry& entry, void* block, size_t newSize)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    const int64_t before = mHeap.GetSize(address);
    const uintptr_t moved = mHeap.Realloc(address, newSize);
    // The address is the one thing checked, so a larger size passes if the heap extends the block
    // in place, and the entry total then rises.
    if (moved != address)
        bMemoryFatal("%s\n", kTrimMessage);
    const int64_t after = mHeap.GetSize(address);
    entry.size = entry.size - static_cast<uint64_t>(before) + static_cast<uint64_t>(after);
}

void NonLocalMallocMutexed::GetRange(uintptr_t& first, uintptr_t& end) const
{
    first = mFirst;
    end = mEnd;
}

bool NonLocalMallocMutexed::GetLargestFree(size_t& size)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    size = mHeap.GetLargestFree();
    return true;
}

IAllocator* CreateNonLocalMallocMutex(const ParameterList& parameters)
{
    // The adapter is allocated through the pool front end; that allocation must not start the
    // framework again.
    MarkMemoryFrameworkStarted();
    const int64_t size = parameters.GetNumber("size", 10, 0);
    (void)parameters.GetNumber("pagesize", 10, 65536);
    const int64_t permanent = parameters.GetNumber("permanent", 10, 1);
    if (size <= 0)
        return nullptr;
    auto* block = static_cast<uint8_t*>(bSystemAllocate(static_cast<size_t>(size)));
    if (!block)
        return nullptr;
    void* memory = bMalloc(sizeof(NonLocalMallocMutexed), bAllocFlags::FromAlignment(128), 0);
    if (!memory) {
        // Nothing owns the region yet, so it has to be given back here.
        bSystemFree(block, static_cast<size_t>(size));
        return nullptr;
    }
    // A block at 0x1010 gives first = 0x1080, and the 112 bytes before it go unused. The unrounded
    // address and full size are still passed on, because bSystemFree in Shutdown needs them.
    const uintptr_t first = RoundUp(reinterpret_cast<uintptr_t>(block), uintptr_t(128));
    return new (memory) NonLocalMallocMutexed(first, reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(size),
                                              block, static_cast<size_t>(size), permanent != 0);
}

} // namespace MemoryFramework::Allocator
