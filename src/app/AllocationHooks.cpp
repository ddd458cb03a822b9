// The program's global allocation: every operator new and delete of the process goes through the
// allocation front end (bMalloc with pool 0, category 0; the global delete finds the owner of any
// block). The first allocation starts the memory framework. Only the program, and the test
// program written for these hooks, link this object; other programs keep the standard allocator.
#include "game/core/memory/AllocationFlags.h"
#include "game/core/memory/MemoryDiagnostics.h"
#include "game/core/memory/bMalloc.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <new>

namespace {

// The largest alignment the flags word can carry.
constexpr size_t kMaxFlagAlignment = bAllocFlags::kFieldMask * 4;

// The alignment the forms without an alignment argument promise: enough for any object of
// ordinary alignment that fits the block, so the default new alignment (16 bytes) from that size
// up and the largest power of two not above the size below it. The small-block heaps would
// otherwise place a block only as far as its size class gives (8 bytes for a 24-byte class).
constexpr size_t kDefaultNewAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

size_t PlainAlignment(size_t size)
{
    return size >= kDefaultNewAlignment ? kDefaultNewAlignment : std::bit_floor(size);
}

void* Allocate(size_t size, size_t alignment, bool mayFail)
{
    if (size == 0)
        size = 1; // distinct blocks for empty objects
    if (alignment > kDefaultNewAlignment && (alignment > kMaxFlagAlignment || (alignment & 3) != 0)) {
        if (mayFail)
            return nullptr;
        bMemoryFatal("operator new: alignment %zu cannot be served\n", alignment);
    }
    alignment = std::max(alignment, PlainAlignment(size));
    // Alignments below the flags' unit of 4 bytes are left to the pool, which gives at least that.
    const uint32_t flags = alignment >= 4 ? bAllocFlags::FromAlignment(static_cast<uint32_t>(alignment)) : 0u;
    void* block = bMalloc(size, flags, 0);
    if (!block && !mayFail)
        bMemoryFatal("operator new: out of memory allocating %zu bytes\n", size);
    return block;
}

} // namespace

void* operator new(size_t size) { return Allocate(size, 0, false); }
void* operator new[](size_t size) { return Allocate(size, 0, false); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0, true); }
void* operator new(size_t size, std::align_val_t alignment) { return Allocate(size, static_cast<size_t>(alignment), false); }
void* operator new[](size_t size, std::align_val_t alignment)
{
    return Allocate(size, static_cast<size_t>(alignment), false);
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(alignment), true);
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Allocate(size, static_cast<size_t>(alignment), true);
}

void operator delete(void* block) noexcept { bFree(block); }
void operator delete[](void* block) noexcept { bFree(block); }
void operator delete(void* block, size_t) noexcept { bFree(block); }
void operator delete[](void* block, size_t) noexcept { bFree(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { bFree(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { bFree(block); }
void operator delete(void* block, std::align_val_t) noexcept { bFree(block); }
void operator delete[](void* block, std::align_val_t) noexcept { bFree(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept { bFree(block); }
void operator delete[](void* block, size_t, std::align_val_t) noexcept { bFree(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { bFree(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { bFree(block); }
