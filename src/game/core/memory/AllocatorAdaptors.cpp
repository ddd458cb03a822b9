/*
 * Turns the requests of three allocator interfaces into one flags word and passes them to bMalloc
 * or bMallocCore; frees end in bFree. Each class has its own FlagsFor, which ORs together pool,
 * extra flags, alignment and direction bit. The resource allocator sends its core-allocator calls
 * through AllocateTagged into Allocate, so both of its interfaces choose pool and name alike.
 */
#include "game/core/memory/AllocatorAdaptors.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/bMalloc.h"

#include <strings.h>

namespace {

// Permanent and inverted gives kTemporary again, as does neither. The result is ORed in, so a 0
// from here does not clear a kTemporary bit already present in extraFlags.
uint32_t Direction(bool permanent, bool invert)
{
    bool temporary = !permanent;
    if (invert)
        temporary = !temporary;
    return temporary ? bAllocFlags::kTemporary : 0u;
}

// Keeps the low five bits so that an index cannot spill into the other fields: 33 becomes pool 1
// and -1 becomes pool 31.
uint32_t PoolBits(int pool) { return static_cast<uint32_t>(pool) & bAllocFlags::kPoolMask; }

} // namespace

// ---- bMemoryCoreAllocator ----

uint32_t bMemoryCoreAllocator::FlagsFor(unsigned requestFlags, unsigned alignment, unsigned alignmentOffset) const
{
    // With pool 0, no extra flags, alignment 16, offset 8 and a temporary request: 0x400 |
    // 0x100000 | 0x40 = 0x100440.
    return PoolBits(mSettings.pool) | mSettings.extraFlags | bAllocFlags::FromAlignment(alignment) |
           bAllocFlags::FromAlignmentOffset(alignmentOffset) |
           Direction((requestFlags & Qv::Allocator::ICoreAllocator::kFlagPermanent) != 0, mSettings.invertDirection);
}

void* bMemoryCoreAllocator::Alloc(size_t size, const char*, unsigned flags, unsigned alignment, unsigned alignmentOffset)
{
    return bMalloc(size, FlagsFor(flags, alignment, alignmentOffset), mSettings.category);
}

void* bMemoryCoreAllocator::Alloc(size_t size, const char* name, unsigned flags)
{
    return Alloc(size, name, flags, 0, 0);
}

void bMemoryCoreAllocator::Free(void* block, size_t)
{
    bFree(block);
}

// ---- bMemoryAllocator ----

uint32_t bMemoryAllocator::FlagsFor(const Qv::Allocator::Request* requests) const
{
    uint32_t alignment = 0;
    uint32_t offset = 0;
    bool permanent = false;
    // A null list gives a temporary block with the pool's alignment. When a type occurs twice the
    // later value wins, while permanence stays set once seen.
    for (const Qv::Allocator::Request* r = requests; r; r = r->next) {
        switch (r->type) {
        case Qv::Allocator::kRequestAlignment:
            alignment = static_cast<uint32_t>(r->value);
            break;
        case Qv::Allocator::kRequestAlignmentOffset:
            // The minimum of 8 applies when an offset request is present; without one the offset
            // stays 0.
            offset = r->value > 8 ? static_cast<uint32_t>(r->value) : 8u;
            break;
        case Qv::Allocator::kRequestPermanent:
            permanent = true;
            break;
        default:
            break;
        }
    }
    return PoolBits(mSettings.pool) | mSettings.extraFlags | bAllocFlags::FromAlignment(alignment) |
           bAllocFlags::FromAlignmentOffset(offset) | Direction(permanent, mSettings.invertDirection);
}

void* bMemoryAllocator::Alloc(size_t size, const Qv::Allocator::Request* requests)
{
    return bMalloc(size, FlagsFor(requests), mSettings.category);
}

void bMemoryAllocator::Free(void* block)
{
    bFree(block);
}

int bMemoryAllocator::Release()
{
    // The count starts at 1 for the creator. The object must come from new, and no member may be
    // read after the delete, hence the literal 0.
    if (--mRefCount <= 0) {
        delete this;
        return 0;
    }
    return mRefCount;
}

// ---- bMemoryResourceAllocator ----

uint32_t bMemoryResourceAllocator::FlagsFor(size_t alignment, const char* tag) const
{
    const bool tagged = tag && strcasecmp(tag, "RARU") == 0;
    const int pool = tagged ? kTaggedPool : mSettings.pool;
    // This interface has no permanence request, so blocks are temporary unless the settings invert
    // the direction.
    return PoolBits(pool) | mSettings.extraFlags | bAllocFlags::FromAlignment(static_cast<uint32_t>(alignment)) |
           Direction(false, mSettings.invertDirection);
}

void bMemoryResourceAllocator::Allocate(zt::ResourceHandle& handle, const zt::ResourceRequest& request, const char* tag)
{
    const char* name = (tag && *tag) ? tag : mSettings.name;
    void* block = bMallocCore(request.size, name, mSettings.category, FlagsFor(request.alignment, tag));
    // Resetting the handle first keeps words of an earlier use from surviving beside the new
    // block.
    handle = zt::ResourceHandle{};
    handle.words[0] = reinterpret_cast<uintptr_t>(block);
}

void bMemoryResourceAllocator::Free(const zt::ResourceHandle& handle)
{
    bFree(handle.Block());
}

void bMemoryResourceAllocator::ReleaseExtra(zt::ResourceHandle& handle)
{
    zt::ResourceHandle extra;
    extra.words[1] = handle.words[1];
    extra.words[3] = handle.words[3];
    handle.words[1] = 0;
    handle.words[3] = 0;
    Free(extra); // its first word is 0: nothing is freed
}

void* bMemoryResourceAllocator::AllocateTagged(size_t size, size_t alignment, const char* tag)
{
    zt::ResourceHandle handle;
    Allocate(handle, zt::ResourceRequest{size, alignment}, tag);
    return handle.Block();
}

void* bMemoryResourceAllocator::Alloc(size_t size, const char* name, unsigned, unsigned alignment, unsigned)
{
    return AllocateTagged(size, alignment, name);
}

void* bMemoryResourceAllocator::Alloc(size_t size, const char* name, unsigned)
{
    // Alignment 1 encodes as 1 / 4 = 0, which leaves the alignment to the pool.
    return AllocateTagged(size, 1, name);
}

void bMemoryResourceAllocator::Free(void* block, size_t)
{
    zt::ResourceHandle handle;
    handle.words[0] = reinterpret_cast<uintptr_t>(block);
    Free(handle);
}
