/*
 * Counts the bytes handed out while gFastMem supplies the blocks; a zero size yields null and is
 * not counted.
 */
#include "game/engine/events/EventAllocator.h"

#include "game/core/memory/FastMem.h"

namespace EventSys {

void* EventAllocator::AllocateStorage(std::size_t size, const char* tag)
{
    return size ? gFastMem.Alloc(size, tag) : nullptr;
}

void EventAllocator::FreeStorage(void* pointer, std::size_t size, const char* tag)
{
    if (pointer)
        gFastMem.Free(pointer, size, tag);
}

void* EventAllocator::Allocate(std::size_t size, const char* tag)
{
    void* block = AllocateStorage(size, tag);
    if (block != nullptr)
        mBytesInUse += size;
    return block;
}

// The size must be the one given to Allocate, or BytesInUse drifts; a null pointer leaves the
// count alone.
void EventAllocator::Free(void* pointer, std::size_t size, const char* tag)
{
    if (pointer == nullptr)
        return;
    FreeStorage(pointer, size, tag);
    mBytesInUse -= size;
}

} // namespace EventSys
