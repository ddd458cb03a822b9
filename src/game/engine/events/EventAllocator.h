#pragma once
// The allocator the game installs in the event system (and through it in the post office and the
// event sequencer). Every block it hands out comes from EventAllocator::AllocateStorage and goes back
// through EventAllocator::FreeStorage: the one place that chooses where event memory lives.
#include "game/engine/events/EventSys.h"

#include <cstddef>

namespace EventSys {

class EventAllocator : public IAllocator {
public:
    void* Allocate(std::size_t size, const char* tag) override;
    void Free(void* pointer, std::size_t size, const char* tag) override;

    // Bytes currently handed out through this allocator.
    std::size_t BytesInUse() const { return mBytesInUse; }

    // Where the storage comes from: the global small-block allocator (larger blocks go on to its
    // fallback), with the tag passed through.
    static void* AllocateStorage(std::size_t size, const char* tag);
    static void FreeStorage(void* pointer, std::size_t size, const char* tag);

private:
    std::size_t mBytesInUse = 0;
};

} // namespace EventSys
