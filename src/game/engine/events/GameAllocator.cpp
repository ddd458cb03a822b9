/*
 * Hands out heap storage aligned to 16 bytes and keeps a running total of the bytes asked for.
 */
#include "game/engine/events/GameAllocator.h"

#include <cstdint>
#include <cstdlib>

namespace EventSys {

void* GameAllocator::AllocateStorage(std::size_t size, const char*)
{
    // Above this limit, adding 15 would wrap round to a tiny size.
    if (size == 0 || size > SIZE_MAX - 15)
        return nullptr;
    return std::aligned_alloc(16, (size + 15) & ~std::size_t(15));
}

void GameAllocator::FreeStorage(void* pointer, std::size_t, const char*)
{
    std::free(pointer);
}

void* GameAllocator::Allocate(std::size_t size, const char* tag)
{
    void* block = AllocateStorage(size, tag);
    if (block != nullptr)
        mBytesInUse += size;
    return block;
}

void GameAllocator::Free(void* pointer, std::size_t size, const char* tag)
{
    if (pointer == nullptr)
        return;
    FreeStorage(pointer, size, tag);
    // Subtracts the caller's size, so it must equal the one allocated: a 20-byte request takes 32
    // but counts as 20.
    mBytesInUse -= size;
}

} // namespace EventSys
