/*
 * Serves a category's memory requests by trying its allocators in list order until one returns a
 * block. Both allocation paths hand that block to one helper that fills, tracks, guards and logs
 * it, and Free finds the owning heap before it checks, untracks and releases. Heaps and their
 * settings sit in two parallel arrays under the same index, valid below mAllocatorCount. A heap
 * counts as the owner of a block when it reports a nonzero size for it.
 */
#include "packages/memoryframework/Category.h"

#include <cstdio>
#include <cstring>

#include "packages/memoryframework/Diagnostics.h"
#include "packages/memoryframework/MemoryFramework.h"
#include "packages/memoryframework/Tracker.h"

namespace MemoryFramework {

// Leaves mIndex as it is, so a category keeps its place in the registry.
void Category::Reset()
{
    mBudget = 0;
    mAllocatorCount = 0;
    for (unsigned i = 0; i < kMaxAllocators; ++i) {
        mAllocators[i] = nullptr;
        mEntries[i] = CategoryAllocatorEntry{};
    }
    clearAllocByte = 0xCD;
    clearFreeByte = 0xFE;
    boundarySize = 5;
    autoValidateFrequency = 0;
    autoValidateCounter = 0;
    autoValidateMode = 0;
    std::snprintf(mName, sizeof mName, "%s", "Unnamed");
}

void Category::Assign(const char* name, int index)
{
    // Cuts the name to 31 characters plus the terminator.
    std::snprintf(mName, sizeof mName, "%s", name ? name : "Unnamed");
    mIndex = index;
}

bool Category::AddAllocator(const char* allocatorName, uint32_t alignment)
{
    Allocator::IAllocator* allocator = FindAllocator(allocatorName);
    if (!allocator)
        FatalStop("AddAllocator(), category %s, could not find registered allocator of name %s\n", mName,
                  allocatorName ? allocatorName : "");
    if (mAllocatorCount >= kMaxAllocators) {
        DebugPrint("AddAllocator(), category %s already has %u allocators, %s not added\n", mName, kMaxAllocators,
                   allocatorName);
        return false;
    }
    CategoryAllocatorEntry& entry = mEntries[mAllocatorCount];
    entry = CategoryAllocatorEntry{};
    entry.defaultAlignment = alignment;
    // Gives a usable mask for powers of two: 16 becomes 15. Alignment 0 gives mask 0.
    entry.alignmentMask = alignment ? alignment - 1 : 0;
    entry.permanent = 1;
    mAllocators[mAllocatorCount++] = allocator;
    return true;
}

// Compares allocator pointers, not names, so an allocator added twice yields its first entry. Null
// makes the two setters below do nothing.
CategoryAllocatorEntry* Category::FindEntry(const char* allocatorName)
{
    Allocator::IAllocator* allocator = FindAllocator(allocatorName);
    if (!allocator)
        return nullptr;
    for (unsigned i = 0; i < mAllocatorCount; ++i)
        if (mAllocators[i] == allocator)
            return &mEntries[i];
    return nullptr;
}

void Category::SetAllocatorFlags(const char* allocatorName, uint32_t flags)
{
    if (CategoryAllocatorEntry* e = FindEntry(allocatorName))
        e->flags = flags;
}

void Category::SetAllocatorPermanent(const char* allocatorName, uint32_t permanent)
{
    if (CategoryAllocatorEntry* e = FindEntry(allocatorName))
        e->permanent = permanent;
}

uint32_t Category::CombinedFlags() const
{
    uint32_t flags = 0;
    for (unsigned i = 0; i < mAllocatorCount; ++i)
        flags |= mEntries[i].flags;
    return flags;
}

int Category::FindOwner(const void* block) const
{
    if (!block)
        return -1;
    for (unsigned i = 0; i < mAllocatorCount; ++i)
        if (mAllocators[i]->GetBlockSize(block))
            return static_cast<int>(i);
    return -1;
}

size_t Category::GetBlockSize(const void* block) const
{
    int owner = FindOwner(block);
    return owner < 0 ? 0 : mAllocators[owner]->GetBlockSize(block);
}

namespace {

// The steps after a successful allocation: fill, tracking, guard, log line.
void* Finish(Category& category, unsigned i, void* block, size_t size, const char* name, uint32_t callFlags,
             size_t alignment)
{
    CategoryAllocatorEntry& e = category.GetEntry(i);
    Allocator::IAllocator* allocator = category.GetAllocator(i);
    // The fill covers the requested size only; the guard is written later, behind those bytes.
    if (e.flags & kFlagsClearAlloc)
        allocator->Fill(block, category.clearAllocByte, size);
    size_t blockSize = 0;
    if (e.flags & (kFlagsTracking | kFlagsBoundary))
        blockSize = allocator->GetBlockSize(block);
    if ((e.flags & kFlagsTracking) && IsTrackingEnabled())
        TrackAllocation(block, blockSize, size, alignment, category.GetIndex(), name, (callFlags & 1) == 0, e.flags);
    if (e.flags & kFlagsBoundary)
        WriteBoundary(block, blockSize, size);
    // blockSize is still 0 when neither tracking nor guards needed it, so the heap is asked here.
    LogAllocation(block, category.GetIndex(), name, size, blockSize ? blockSize : allocator->GetBlockSize(block),
                  (callFlags & 1) == 0, alignment);
    return block;
}

} // namespace

void* Category::Allocate(size_t size, const char* name, uint32_t flags, size_t alignment, size_t offset)
{
    if (autoValidateFrequency)
        RunAutoValidate(*this);
    for (unsigned i = 0; i < mAllocatorCount; ++i) {
        CategoryAllocatorEntry& e = mEntries[i];
        size_t request = size;
        if (e.flags & kFlagsBoundary) {
            request = size + boundarySize;
            // A sum that wraps comes out smaller than size: SIZE_MAX - 2 plus 5 gives 2. SIZE_MAX
            // then marks the request as one to skip.
            if (request < size)
                request = SIZE_MAX; // no heap serves it
        }
        // A non-permanent entry clears the permanent bit, so flags 3 become 2. A permanent entry
        // passes the caller's choice through, which may still be temporary.
        uint32_t callFlags = e.permanent ? flags : (flags & ~kAllocPermanent);
        size_t align = alignment ? alignment : e.defaultAlignment;
        void* block = request == SIZE_MAX ? nullptr : mAllocators[i]->AllocAligned(e, request, callFlags, align, offset);
        if (block)
            return Finish(*this, i, block, size, name, callFlags, align);
        // This flag ends the walk at once: the allocators after this entry are not tried.
        if (e.flags & kFlagsAllowFail)
            return nullptr;
    }
    if (flags & kAllocMayFail)
        return nullptr;
    ReportOutOfMemory(mName, name ? name : "Unnamed", size);
}

void* Category::AllocateDefault(size_t size, const char* name)
{
    if (autoValidateFrequency)
        RunAutoValidate(*this);
    for (unsigned i = 0; i < mAllocatorCount; ++i) {
        CategoryAllocatorEntry& e = mEntries[i];
        size_t request = size;
        if (e.flags & kFlagsBoundary) {
            request = size + boundarySize;
            if (request < size)
                request = SIZE_MAX;
        }
        void* block = nullptr;
        // Only tells Finish whether to record the block as permanent or temporary; the heap calls
        // below do not take it.
        uint32_t callFlags = e.permanent ? uint32_t(kAllocPermanent) : 0u;
        if (request != SIZE_MAX)
            block = e.permanent ? mAllocators[i]->Alloc(e, request)
                                : mAllocators[i]->AllocAligned(e, request, 0, e.defaultAlignment, 0);
        if (block)
            return Finish(*this, i, block, size, name, callFlags, e.defaultAlignment);
        if ((e.permanent | e.flags) & kFlagsAllowFail)
            return nullptr;
    }
    ReportOutOfMemory(mName, name ? name : "Unnamed", size);
}

size_t Category::Free(void* block)
{
    if (!block)
        return 0;
    int owner = FindOwner(block);
    if (owner < 0)
        ReportInvalidFree(block, mName);
    CategoryAllocatorEntry& e = mEntries[owner];
    Allocator::IAllocator* allocator = mAllocators[owner];
    size_t blockSize = allocator->GetBlockSize(block);
    // The guard has to be checked before the fill below, which covers the whole block and would
    // overwrite it.
    if ((e.flags & kFlagsBoundary) && !CheckBoundary(block, blockSize))
        ReportBoundaryCorruption(block, blockSize);
    if (e.flags & kFlagsClearFree)
        allocator->Fill(block, clearFreeByte, blockSize);
    if ((e.flags & kFlagsTracking) && IsTrackingEnabled()) {
        // The record goes before the heap gets the block back, since the address may be handed out
        // again after that.
        int recorded = UntrackAllocation(block);
        if (recorded < 0)
            FatalStop("Freeing invalid block!, this is not being tracked by us\n");
        // Several categories can share one heap, so owning the heap does not prove the block is
        // ours. A block allocated through Rendering and freed through FE passes FindOwner when
        // both use the same heap, but its recorded index differs.
        if (recorded != mIndex) {
            Category* other = GetCategoryByIndex(recorded);
            FatalStop("Freeing invalid block!, this did not come from this category!, it came from %s",
                      other ? other->GetName() : "Unknown");
        }
    }
    LogFree(block, mIndex);
    return allocator->Free(e, block);
}

} // namespace MemoryFramework
