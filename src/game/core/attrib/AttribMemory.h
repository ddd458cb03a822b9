#pragma once
// Memory of the attribute database. Every block the database allocates or frees passes through
// the current attribute allocator and is counted in a running total with a high-water mark.
#include <cstddef>
#include <cstdint>

namespace Attrib {

// The current attribute allocator as a pair of operations on a context. The allocator set-up
// installs the program's AttribAllocator; the game's loading allocators replace it while the
// game loads (collect garbage before exchanging it, so blocks are freed where they came from).
struct AllocatorHooks {
    void* (*allocate)(void* context, size_t size, const char* name) = nullptr;
    void (*free)(void* context, void* block, size_t size) = nullptr;
    void* context = nullptr;
};

// Installs the current allocator and returns the previous one. Hooks without both operations
// restore the default (the program's AttribAllocator, created on first use).
AllocatorHooks SetAllocator(const AllocatorHooks& hooks);
AllocatorHooks GetAllocator();

// Allocation through the current allocator with accounting; size 0 allocates nothing and gives
// null. The block is zero-filled.
void* AllocMemory(size_t size, const char* name);
// A null block or size 0 frees nothing.
void FreeMemory(void* block, size_t size);

// Adds (add = true) or subtracts bytes from the running total; raises the high-water mark.
void TrackMemory(size_t bytes, bool add);
int64_t GetTrackedMemory();
int64_t GetTrackedMemoryHighWater();

// Size of the shared block of zeros: covers every layout (16-bit sizes) and value.
constexpr size_t kDefaultDataSize = 0x10000;
// The shared block of zeros read in place of a missing attribute or layout; null when more than
// kDefaultDataSize bytes are wanted. Readers never write to it.
const void* DefaultData(size_t size);

// Objects of the database built in attribute memory.
template <typename T, typename... Args>
T* NewObject(const char* name, Args&&... args)
{
    void* p = AllocMemory(sizeof(T), name);
    return p ? new (p) T(static_cast<Args&&>(args)...) : nullptr;
}
template <typename T>
void DeleteObject(T* object)
{
    if (object) {
        object->~T();
        FreeMemory(object, sizeof(T));
    }
}

} // namespace Attrib

#include <new>
