/*
 * Routes allocations to a pool's override record, the memory framework or, while that framework is
 * still starting, the bootstrap allocator. bMallocCore makes the choice from the pool index in the
 * flags word. bFree receives only an address, so it has to find the owner by testing the possible
 * sources in turn, with the framework as the last resort. The operator forms at the end only
 * reorder their arguments and land in these two paths.
 */
#include "game/core/memory/bMalloc.h"

#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryPool.h"
#include "game/core/memory/MemoryStartup.h"
#include "game/core/memory/PoolTable.h"
#include "packages/memoryframework/Category.h"
#include "packages/memoryframework/MemoryFramework.h"

#include <cstring>

namespace {

// The part of a debug name after its last '\' or '/'.
const char* ShortName(const char* name)
{
    if (!name)
        return nullptr;
    const char* shortName = name;
    // The result points into the given name, not a copy: "a\b/c.cpp" gives "c.cpp", and a name
    // ending in a separator gives an empty string.
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/')
            shortName = p + 1;
    return shortName;
}

} // namespace

void* bMalloc(size_t size, uint32_t flags, int category)
{
    return bMallocCore(size, nullptr, category, flags);
}

void* bMallocCore(size_t size, const char* debugName, int category, uint32_t flags)
{
    // Tested before the pool is looked up, so override records do not see such sizes either. A
    // size of 0 passes on.
    if (size >= kMaxMallocSize)
        return nullptr;
    const int pool = bAllocFlags::PoolIndex(flags);
    const bPoolInfo* info = bGetPoolInfo(pool);
    const char* name = ShortName(debugName);
    // The record gets the raw flags and the unchecked category; the defaults and corrections below
    // apply to the framework path only.
    if (info->override && info->override->allocate)
        return info->override->allocate(info->override->user, size, name, category, flags);

    size_t alignment = bAllocFlags::Alignment(flags);
    // Flags that give no alignment take the pool's default. A negative default becomes 0, as the
    // cast to size_t would turn it into a huge value.
    if (alignment == 0)
        alignment = static_cast<size_t>(info->defaultAlignment > 0 ? info->defaultAlignment : 0);
    const size_t offset = bAllocFlags::AlignmentOffset(flags);

    if (!IsMemoryFrameworkStarted()) {
        StartMemoryFramework();
        if (!IsMemoryFrameworkStarted()) // re-entered while starting: the framework is not ready
            return bBootstrapAlloc(size + offset, alignment ? alignment : 16);
    }
    const uint32_t frameworkFlags = bAllocFlags::IsTemporary(flags) ? 0u : MemoryFramework::kAllocPermanent;
    if (category < 0 || static_cast<unsigned>(category) >= MemoryFramework::GetCategoryCount())
        category = 0; // an unknown category index is served as the first category (Global)
    return MemoryFramework::AllocateInCategoryIndex(size, category, name ? name : "bMalloc", frameworkFlags, alignment,
                                                    offset);
}

void bFree(void* block)
{
    if (!block)
        return;
    for (int i = 0; i < bAllocFlags::kNumPools; ++i) {
        const bPoolInfo* info = bGetPoolInfo(i);
        const bPoolOverride* record = info->override;
        // A record without a free function is passed over, and its block goes on to the later
        // tests.
        if (record && record->free && record->Contains(block)) {
            record->free(record->user, block);
            return;
        }
    }
    // Memory pools place blocks in memory borrowed outside their range too.
    if (const bPoolOverride* record = bFindMemoryPoolBorrower(block)) {
        if (record->free) {
            record->free(record->user, block);
            return;
        }
    }
    // Bootstrap blocks are not given back. This test must come before FreeByAddress, because the
    // framework did not hand them out.
    if (bIsBootstrapBlock(block))
        return;
    FreeByAddress(block);
}

// ---- the game's allocation forms ----

void* operator new(size_t size, int flags) { return bMalloc(size, static_cast<uint32_t>(flags), 0); }
void* operator new(size_t size, const char*, int category) { return bMalloc(size, 0, category); }
void* operator new(size_t size, const char*, int category, int flags)
{
    return bMalloc(size, static_cast<uint32_t>(flags), category);
}
void* operator new[](size_t size, int flags) { return bMalloc(size, static_cast<uint32_t>(flags), 0); }
void* operator new[](size_t size, const char*, int category) { return bMalloc(size, 0, category); }
void* operator new[](size_t size, const char*, int category, int flags)
{
    return bMalloc(size, static_cast<uint32_t>(flags), category);
}
void operator delete(void* block, int) noexcept { bFree(block); }
void operator delete(void* block, const char*, int) noexcept { bFree(block); }
void operator delete(void* block, const char*, int, int) noexcept { bFree(block); }
void operator delete[](void* block, int) noexcept { bFree(block); }
void operator delete[](void* block, const char*, int) noexcept { bFree(block); }
void operator delete[](void* block, const char*, int, int) noexcept { bFree(block); }
void operator delete(void* block, const char*) noexcept { bFree(block); }
