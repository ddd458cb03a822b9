// The attribute allocators of gameplay loading.
#include "game/gameplay/manager/GAttribAllocators.h"

#include "game/core/attrib/Database.h"
#include "game/core/memory/FastMem.h"
#include "game/core/memory/bMalloc.h"

#include <cstring>
#include <new>

namespace {

// Entry point the attribute database calls. The context is the pointer that GetHooks stored, so it
// must still be a live IAttribAllocator, and the text argument is dropped.
void* HookAllocate(void* context, size_t size, const char*)
{
    return static_cast<IAttribAllocator*>(context)->Allocate(size, 0);
}

void HookFree(void* context, void* block, size_t size) { static_cast<IAttribAllocator*>(context)->Free(block, size, 0); }

// Raw storage for placement new. The matching Destroy runs the destructor by hand and gives the
// same sizeof(T) back to gFastMem, so these objects must not go through a plain delete.
template <typename T>
void* ObjectMemory()
{
    return gFastMem.Alloc(sizeof(T), "GAttribAllocator");
}

// Clamps a sum made in 64 bits: 0xFFFFFFF0 plus 32 stays at 0xFFFFFFFF instead of wrapping to
// 0x10.
uint32_t Saturate(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

} // namespace

// The hooks carry a raw `this`, so the allocator must outlive the time its hooks are installed.
Attrib::AllocatorHooks IAttribAllocator::GetHooks() { return Attrib::AllocatorHooks{&HookAllocate, &HookFree, this}; }

Attrib::AllocatorHooks SetAttribAllocator(IAttribAllocator* allocator)
{
    Attrib::CollectGarbage();
    return Attrib::SetAllocator(allocator ? allocator->GetHooks() : Attrib::AllocatorHooks{});
}

void RestoreAttribAllocator(const Attrib::AllocatorHooks& hooks)
{
    Attrib::CollectGarbage();
    Attrib::SetAllocator(hooks);
}

void LoggingAttribAllocator::CountAllocation(size_t rounded)
{
    ++mAllocationCount;
    mAllocatedBytes = Saturate(uint64_t(mAllocatedBytes) + rounded);
}

void LoggingAttribAllocator::CountFree(size_t rounded)
{
    ++mFreeCount;
    mFreedBytes = Saturate(uint64_t(mFreedBytes) + rounded);
}

// ---------------------------------------------------------------- preloading

PreloadingAttribAllocator* PreloadingAttribAllocator::Create()
{
    return new (ObjectMemory<PreloadingAttribAllocator>()) PreloadingAttribAllocator();
}

void PreloadingAttribAllocator::Destroy(PreloadingAttribAllocator* allocator)
{
    if (!allocator)
        return;
    allocator->~PreloadingAttribAllocator();
    gFastMem.Free(allocator, sizeof(PreloadingAttribAllocator), "GAttribAllocator");
}

void* PreloadingAttribAllocator::Allocate(size_t size, uint32_t flags)
{
    (void)flags;
    // A request of 20 bytes becomes 32; a request of 0 stays 0, gets null and is not counted.
    const size_t rounded = Round16(size);
    if (rounded == 0)
        return nullptr;
    // Counted before the heap is asked, so the totals measure what was requested even when both
    // attempts below fail.
    CountAllocation(rounded);
    // The initial mPool of -1 masks to 31 here; if that attempt yields nothing, a second one
    // passes 0.
    void* p = bMalloc(rounded, uint32_t(mPool) & 31u, 0);
    if (!p)
        p = bMalloc(rounded, 0, 0);
    if (p)
        std::memset(p, 0, rounded);
    return p;
}

void PreloadingAttribAllocator::Free(void* block, size_t size, uint32_t flags)
{
    (void)flags;
    if (!block)
        return;
    // The size comes from the caller and must be the one given to Allocate, or the two byte totals
    // drift apart.
    CountFree(Round16(size));
    bFree(block);
}

// A fixed 1 GiB, unrelated to the state of the heap.
size_t PreloadingAttribAllocator::GetFreeBytes() const { return size_t(1) << 30; }

// ---------------------------------------------------------------- block loading

BlockLoadingAttribAllocator* BlockLoadingAttribAllocator::Create(void* block, size_t size)
{
    // A null block forces the size to 0, so start and end coincide and any non-zero request is
    // refused.
    return new (ObjectMemory<BlockLoadingAttribAllocator>()) BlockLoadingAttribAllocator(block, block ? size : 0);
}

void BlockLoadingAttribAllocator::Destroy(BlockLoadingAttribAllocator* allocator)
{
    if (!allocator)
        return;
    allocator->~BlockLoadingAttribAllocator();
    gFastMem.Free(allocator, sizeof(BlockLoadingAttribAllocator), "GAttribAllocator");
}

void* BlockLoadingAttribAllocator::Allocate(size_t size, uint32_t flags)
{
    (void)flags;
    const size_t rounded = Round16(size);
    if (rounded == 0)
        return nullptr;
    CountAllocation(rounded);
    // The cursor never passes the block's end, whatever the remaining count says.
    if (rounded > mRemaining || rounded > size_t(mEnd - mCursor)) {
        ++mRefused;
        return nullptr;
    }
    void* p = mCursor;
    mCursor += rounded;
    mRemaining -= rounded;
    std::memset(p, 0, rounded);
    return p;
}

void BlockLoadingAttribAllocator::Free(void* block, size_t size, uint32_t flags)
{
    (void)flags;
    if (!block)
        return;
    const size_t rounded = Round16(size);
    CountFree(rounded);
    // In a 64-byte block filled by two 32-byte allocations, freeing one makes GetFreeBytes report
    // 32, yet the cursor stays at the end and the next request is refused.
    mRemaining += rounded;
}

void DestroyAttribAllocator(LoggingAttribAllocator* allocator)
{
    if (!allocator)
        return;
    // The concrete type must be known because each Destroy returns its own sizeof to gFastMem.
    if (auto* p = dynamic_cast<PreloadingAttribAllocator*>(allocator))
        PreloadingAttribAllocator::Destroy(p);
    else if (auto* b = dynamic_cast<BlockLoadingAttribAllocator*>(allocator))
        BlockLoadingAttribAllocator::Destroy(b);
}
