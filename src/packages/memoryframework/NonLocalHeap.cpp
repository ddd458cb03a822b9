/*
 * Hands out blocks from address ranges while keeping its records elsewhere, in descriptors
 * obtained through callbacks, so this code reaches the managed memory only through the copy
 * callback in Realloc. Each region owns a ring of segments in address order. A free segment also
 * sits in one of several size-ordered lists, and a used one in a hash table keyed by block
 * address. Allocation pulls a segment from its list, splits it and hashes it; freeing reverses
 * this and merges neighbours. Descriptor callbacks have to be set before a region can be added.
 */
#include "packages/memoryframework/NonLocalHeap.h"

#include <cstring>
#include <new>

namespace MemoryFramework {

namespace {

constexpr size_t kInUse = 1;
inline size_t SizeOf(const NonLocalHeap::Segment* s) { return s->size & ~kInUse; }
inline bool IsUsed(const NonLocalHeap::Segment* s) { return (s->size & kInUse) != 0; }
inline uintptr_t EndOf(const NonLocalHeap::Segment* s) { return s->start + SizeOf(s); }

void DefaultCopy(uintptr_t destination, uintptr_t source, size_t size)
{
    std::memmove(reinterpret_cast<void*>(destination), reinterpret_cast<const void*>(source), size);
}

} // namespace

NonLocalHeap::NonLocalHeap() { Construct(); }

NonLocalHeap::~NonLocalHeap() { Destroy(); }

unsigned NonLocalHeap::SizeClass(size_t size)
{
    if (size < 128)
        return 0;
    unsigned log2 = 0;
    while ((size >> log2) > 1)
        ++log2;
    // 128 to 255 bytes is class 1, 256 to 511 class 2, and so on; the last class takes everything
    // from 8192 up. A size of 1000 has log2 9 and lands in class 3.
    unsigned k = log2 - 6;
    return k > 7 ? 7 : k;
}

void NonLocalHeap::Construct()
{
    mRegions.prevRegion = mRegions.nextRegion = &mRegions;
    for (auto& f : mFree) {
        f.freePrev = f.freeNext = &f;
        f.size = 0;
    }
    mFirstRegionUsed = false;
    mBuckets = nullptr;
    mBucketCount = 0;
    mEntryCount = 0;
    mRehashing = false;
    mMinRemainder = 16;
    mCopy = DefaultCopy;
    mLock.Enable();
}

bool NonLocalHeap::SetCallbacks(DescriptorAlloc alloc, DescriptorFree free, void* context, uintptr_t regionAddress,
                                size_t regionSize, RegionRelease release, void* releaseArgument)
{
    OptionalLock::Guard lock(mLock);
    mDescAlloc = alloc;
    mDescFree = free;
    mDescContext = context;
    if (regionSize == 0)
        return true;
    // The callbacks are stored first because AddRegion needs them for its descriptor. It takes
    // mLock again inside this guard, so the lock has to be re-entrant.
    return AddRegion(regionAddress, regionSize, release, releaseArgument);
}

NonLocalHeap::Segment* NonLocalHeap::NewSegment()
{
    if (!mDescAlloc)
        return nullptr;
    void* p = mDescAlloc(mDescContext, sizeof(Segment));
    if (!p)
        return nullptr;
    Segment* s = static_cast<Segment*>(p);
    std::memset(s, 0, sizeof *s);
    return s;
}

void NonLocalHeap::DeleteSegment(Segment* segment)
{
    if (mDescFree && segment)
        mDescFree(mDescContext, segment);
}

NonLocalHeap::Region* NonLocalHeap::NewRegion()
{
    if (!mFirstRegionUsed) {
        mFirstRegionUsed = true;
        std::memset(static_cast<void*>(&mFirstRegion), 0, sizeof mFirstRegion);
        return &mFirstRegion;
    }
    if (!mDescAlloc)
        return nullptr;
    void* p = mDescAlloc(mDescContext, sizeof(Region));
    if (!p)
        return nullptr;
    std::memset(p, 0, sizeof(Region));
    return static_cast<Region*>(p);
}

bool NonLocalHeap::AddRegion(uintptr_t address, size_t size, RegionRelease release, void* releaseArgument)
{
    OptionalLock::Guard lock(mLock);
    // Trims the range to 16-byte bounds: address 0x1008 with size 0x100 gives start 0x1010 and
    // 0xF0 usable bytes.
    uintptr_t start = (address + 15) & ~uintptr_t(15);
    if (start < address || size <= start - address)
        return false;
    size_t usable = (size - (start - address)) & ~size_t(15);
    if (usable < 16)
        return false;
    Segment* segment = NewSegment();
    if (!segment)
        return false;
    Region* region = NewRegion();
    if (!region) {
        DeleteSegment(segment);
        return false;
    }
    region->header.start = start;
    // The ring's header is an empty segment marked used, so merging stops at both ends of a region
    // and never joins two regions.
    region->header.size = kInUse;
    region->header.prev = region->header.next = &region->header;
    region->regionSize = size;
    region->release = release;
    region->releaseArgument = releaseArgument;
    region->header.block = address;
    // Newest last in the region list.
    region->nextRegion = &mRegions;
    region->prevRegion = mRegions.prevRegion;
    mRegions.prevRegion->nextRegion = region;
    mRegions.prevRegion = region;
    segment->start = start;
    segment->size = usable;
    InsertAfter(&region->header, segment);
    InsertFree(segment);
    return true;
}

void NonLocalHeap::InsertAfter(Segment* position, Segment* segment)
{
    segment->prev = position;
    segment->next = position->next;
    position->next->prev = segment;
    position->next = segment;
}

void NonLocalHeap::RemoveFromRing(Segment* segment)
{
    segment->prev->next = segment->next;
    segment->next->prev = segment->prev;
}

void NonLocalHeap::InsertFree(Segment* segment)
{
    // Ascending by size, equal sizes behind older ones. AllocInternal and GetLargestFree rely on
    // this order, so a segment has to be out of its list before its size changes.
    Segment* head = &mFree[SizeClass(SizeOf(segment))];
    Segment* at = head->freeNext;
    while (at != head && SizeOf(at) <= SizeOf(segment))
        at = at->freeNext;
    segment->freeNext = at;
    segment->freePrev = at->freePrev;
    at->freePrev->freeNext = segment;
    at->freePrev = segment;
}

void NonLocalHeap::RemoveFree(Segment* segment)
{
    segment->freePrev->freeNext = segment->freeNext;
    segment->freeNext->freePrev = segment->freePrev;
    segment->freePrev = segment->freeNext = nullptr;
}

bool NonLocalHeap::Grow()
{
    size_t count = mBucketCount * 2 + 1;
    if (count < kMinBuckets)
        count = kMinBuckets;
    if (!mDescAlloc)
        return false;
    auto** buckets = static_cast<Segment**>(mDescAlloc(mDescContext, count * sizeof(Segment*)));
    if (!buckets)
        return false;
    std::memset(buckets, 0, count * sizeof(Segment*));
    mRehashing = true;
    for (size_t i = 0; i < mBucketCount; ++i) {
        Segment* s = mBuckets[i];
        while (s) {
            Segment* next = s->hashNext;
            size_t b = (s->block / 16) % count;
            s->hashNext = buckets[b];
            buckets[b] = s;
            s = next;
        }
    }
    if (mBuckets && mDescFree)
        mDescFree(mDescContext, mBuckets);
    mBuckets = buckets;
    mBucketCount = count;
    mRehashing = false;
    return true;
}

bool NonLocalHeap::HashInsert(Segment* segment)
{
    // Keeps the table less than half full: with 101 buckets, the 51st entry triggers growth to
    // 203. If growth fails the old table goes on with longer chains; only having no table at all
    // is an error.
    if (4 * (mEntryCount + 1) >= 2 * mBucketCount) {
        if (!Grow() && mBucketCount == 0)
            return false;
    }
    size_t b = (segment->block / 16) % mBucketCount;
    segment->hashNext = mBuckets[b];
    mBuckets[b] = segment;
    ++mEntryCount;
    return true;
}

NonLocalHeap::Segment* NonLocalHeap::HashFind(uintptr_t block, bool remove)
{
    if (!mBucketCount)
        return nullptr;
    // An address inside a block is not found, only the one an allocation returned.
    Segment** link = &mBuckets[(block / 16) % mBucketCount];
    while (*link) {
        if ((*link)->block == block) {
            Segment* s = *link;
            if (remove) {
                *link = s->hashNext;
                s->hashNext = nullptr;
                --mEntryCount;
            }
            return s;
        }
        link = &(*link)->hashNext;
    }
    return nullptr;
}

const NonLocalHeap::Segment* NonLocalHeap::FindSegment(uintptr_t block)
{
    OptionalLock::Guard lock(mLock);
    return HashFind(block, false);
}

// Uses [block, block + d) of a free segment (already out of its class list); the parts above and
// below become free segments when at least the minimum remainder, else stay inside.
uintptr_t NonLocalHeap::Take(Segment* segment, uintptr_t block, size_t d)
{
    // Taking 0x20 bytes at 0x1040 from [0x1000, 0x1100) leaves [0x1060, 0x1100) above and [0x1000,
    // 0x1040) below, both free. When no descriptor can be had, the part stays in the block and the
    // request still succeeds.
    uintptr_t end = EndOf(segment);
    if (end - (block + d) >= mMinRemainder) {
        if (Segment* above = NewSegment()) {
            above->start = block + d;
            above->size = end - (block + d);
            InsertAfter(segment, above);
            InsertFree(above);
            end = block + d;
        }
    }
    if (block - segment->start >= mMinRemainder) {
        if (Segment* below = NewSegment()) {
            below->start = segment->start;
            below->size = block - segment->start;
            InsertAfter(segment->prev, below);
            InsertFree(below);
            segment->start = block;
        }
    }
    // Counts from the segment's start, which lies below block when the lower part could not be
    // split off. Usable size is therefore EndOf minus block.
    segment->size = (end - segment->start) | kInUse;
    segment->block = block;
    if (!HashInsert(segment)) {
        segment->size &= ~kInUse;
        segment->block = 0;
        // Give the space back, merging with the neighbours split off above.
        Segment* s = segment;
        // No two free segments are adjacent before a split, so a free neighbour here can only be a
        // piece made above.
        if (!IsUsed(s->next)) {
            Segment* n = s->next;
            RemoveFree(n);
            RemoveFromRing(n);
            s->size += SizeOf(n);
            DeleteSegment(n);
        }
        if (!IsUsed(s->prev)) {
            Segment* p = s->prev;
            RemoveFree(p);
            RemoveFromRing(s);
            p->size += SizeOf(s);
            DeleteSegment(s);
            s = p;
        }
        InsertFree(s);
        return 0;
    }
    return block;
}

// For a free segment: the block position of an aligned request, or null when it does not fit.
NonLocalHeap::Segment* NonLocalHeap::FitAligned(Segment* segment, size_t d, size_t alignment, size_t offset, bool high,
                                                uintptr_t& block)
{
    uintptr_t start = segment->start, end = EndOf(segment);
    if (end - start < d)
        return nullptr;
    if (alignment <= 1 && offset == 0) {
        block = high ? end - d : start;
        return segment;
    }
    if (!high) {
        // Rounds so that block plus offset, not block itself, is a multiple of alignment. Start
        // 0x1010 with alignment 0x100 and offset 0x10 gives 0x10F0.
        uintptr_t t = ((start + offset + alignment - 1) / alignment) * alignment - offset;
        if (t < start)
            t += alignment;
        if (t + d > end || t + d < t)
            return nullptr;
        block = t;
        return segment;
    }
    // The same rounding downwards from the highest position that fits: end 0x2000, d 0x40,
    // alignment 0x100 and offset 0 give 0x1F00. If subtracting offset wraps below zero, t exceeds
    // end - d and is refused.
    uintptr_t top = end - d + offset;
    uintptr_t t = (top / alignment) * alignment - offset;
    if (t > end - d || t < start)
        return nullptr;
    block = t;
    return segment;
}

uintptr_t NonLocalHeap::AllocInternal(size_t d, size_t alignment, size_t offset, bool high)
{
    size_t need = d;
    if (alignment > 1 || offset) {
        // Worst-case room, so whichever segment of this size is found holds an aligned block
        // wherever it starts. The low search uses it to pick a class.
        need = (alignment + d + offset + 15) & ~size_t(15);
        if (need < d)
            return 0;
    }
    if (!high) {
        for (unsigned k = SizeClass(need); k < kClassCount; ++k) {
            for (Segment* s = mFree[k].freeNext; s != &mFree[k]; s = s->freeNext) {
                if (SizeOf(s) < need)
                    continue;
                uintptr_t block;
                if (!FitAligned(s, d, alignment, offset, false, block))
                    continue;
                RemoveFree(s);
                return Take(s, block, d);
            }
        }
        return 0;
    }
    // The size lists say nothing about position, so the high end is searched by address: newest
    // region first, then each ring from its top down. FitAligned checks the exact fit, so d is
    // enough here.
    for (Region* r = mRegions.prevRegion; r != &mRegions; r = r->prevRegion) {
        for (Segment* s = r->header.prev; s != &r->header; s = s->prev) {
            if (IsUsed(s) || SizeOf(s) < d)
                continue;
            uintptr_t block;
            if (!FitAligned(s, d, alignment, offset, true, block))
                continue;
            RemoveFree(s);
            return Take(s, block, d);
        }
    }
    return 0;
}

uintptr_t NonLocalHeap::Alloc(size_t size, uint32_t flags)
{
    // The largest accepted size plus 15 still fits in 32 bits, so the rounding below cannot wrap.
    // It turns 0 into 16 and 17 into 32, so even an empty request gets a block of its own.
    if (size >= 0xFFFFFFEFu)
        return 0;
    OptionalLock::Guard lock(mLock);
    size_t d = size < 16 ? 16 : (size + 15) & ~size_t(15);
    return AllocInternal(d, 1, 0, (flags & kFlagHigh) != 0);
}

uintptr_t NonLocalHeap::AllocAligned(size_t size, size_t alignment, size_t offset, uint32_t flags)
{
    if (alignment <= 16 && offset == 0)
        return Alloc(size, flags);
    if (size >= 0xFFFFFFEFu || alignment > (size_t(1) << 31) || offset > (size_t(1) << 31))
        return 0;
    // FitAligned divides by alignment, and 0 can get here when an offset is given.
    if (alignment == 0)
        alignment = 16;
    OptionalLock::Guard lock(mLock);
    size_t d = size < 16 ? 16 : (size + 15) & ~size_t(15);
    return AllocInternal(d, alignment, offset, (flags & kFlagHigh) != 0);
}

void NonLocalHeap::Free(uintptr_t block)
{
    OptionalLock::Guard lock(mLock);
    FreeInternal(block);
}

void NonLocalHeap::FreeInternal(uintptr_t block)
{
    if (!block)
        return;
    // Looking up and unhashing in one step makes freeing an unknown address, or the same one twice
    // before it is handed out again, a no-op.
    Segment* s = HashFind(block, true);
    if (!s)
        return;
    s->size &= ~kInUse;
    s->block = 0;
    // Both neighbours are absorbed at once, which keeps free segments from lying side by side.
    // Freeing [0x1040, 0x1080) between free [0x1000, 0x1040) and [0x1080, 0x1100) leaves one
    // segment of 0x100 bytes.
    Segment* next = s->next;
    if (!IsUsed(next)) {
        RemoveFree(next);
        RemoveFromRing(next);
        s->size += SizeOf(next);
        DeleteSegment(next);
    }
    Segment* prev = s->prev;
    if (!IsUsed(prev)) {
        RemoveFree(prev);
        RemoveFromRing(s);
        prev->size += SizeOf(s);
        DeleteSegment(s);
        s = prev;
    }
    InsertFree(s);
}

uintptr_t NonLocalHeap::Realloc(uintptr_t block, size_t size, uint32_t flags)
{
    if (!block)
        return Alloc(size, flags);
    OptionalLock::Guard lock(mLock);
    Segment* s = HashFind(block, false);
    if (!s || size >= 0xFFFFFFEFu)
        return 0;
    size_t current = EndOf(s) - block;
    size_t d = size < 16 ? 16 : (size + 15) & ~size_t(15);
    if (d == current)
        return block;
    // A smaller size is answered with 0 and the block stays as it was, so 0 does not mean the
    // block is gone.
    if (d < current)
        return 0;
    // The new block is asked for without alignment or offset, even if the old one had them. The
    // old one stays in use until the copy is done, so the two never overlap.
    uintptr_t moved = AllocInternal(d, 1, 0, (flags & kFlagHigh) != 0);
    if (!moved)
        return 0;
    Segment* n = HashFind(moved, false);
    n->callerValue = s->callerValue;
    mCopy(moved, block, current);
    FreeInternal(block);
    return moved;
}

int64_t NonLocalHeap::GetSize(uintptr_t block)
{
    OptionalLock::Guard lock(mLock);
    Segment* s = HashFind(block, false);
    return s ? static_cast<int64_t>(EndOf(s) - block) : -1;
}

size_t NonLocalHeap::GetLargestFree()
{
    OptionalLock::Guard lock(mLock);
    for (unsigned k = kClassCount; k > 0; --k) {
        Segment* head = &mFree[k - 1];
        // The tail of a list is its largest entry, so the highest non-empty class holds the
        // answer.
        if (head->freePrev != head)
            return SizeOf(head->freePrev);
    }
    return 0;
}

void NonLocalHeap::SetOption(int option, size_t value)
{
    if (option == kOptionLock) {
        mLock.Set(value != 0);
        return;
    }
    OptionalLock::Guard lock(mLock);
    if (option == kOptionMinRemainder)
        mMinRemainder = value > 16 ? value : 16;
}

void NonLocalHeap::Destroy()
{
    {
        OptionalLock::Guard lock(mLock);
        while (mRegions.nextRegion != &mRegions) {
            Region* r = mRegions.nextRegion;
            r->prevRegion->nextRegion = r->nextRegion;
            r->nextRegion->prevRegion = r->prevRegion;
            Segment* s = r->header.next;
            while (s != &r->header) {
                Segment* next = s->next;
                DeleteSegment(s);
                s = next;
            }
            // Release takes its arguments from the region record, so the record goes last. Blocks
            // still in use are dropped with their region.
            if (r->release)
                r->release(r->header.block, r->regionSize, r->releaseArgument);
            if (r != &mFirstRegion && mDescFree)
                mDescFree(mDescContext, r);
        }
        if (mBuckets && mDescFree)
            mDescFree(mDescContext, mBuckets);
        mBuckets = nullptr;
        mBucketCount = 0;
        mEntryCount = 0;
        for (auto& f : mFree)
            f.freePrev = f.freeNext = &f;
        mFirstRegionUsed = false;
    }
    // Outside the inner scope, so the guard has left the lock before it is disabled.
    mLock.Disable();
}

} // namespace MemoryFramework
