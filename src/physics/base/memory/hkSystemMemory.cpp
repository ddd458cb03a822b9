/*
 * Default system allocation through posix_memalign and free, reached through two replaceable
 * function pointers.
 */
#include "physics/base/memory/hkSystemMemory.h"

#include <cstdlib>

void* hkDefaultSystemMalloc(int size, int alignment)
{
    if (size < 0) {
        return nullptr;
    }
    size_t align = alignment < 16 ? 16 : static_cast<size_t>(alignment);
    void* p = nullptr;
    // Size 0 asks for one byte, because posix_memalign may yield null for zero.
    if (posix_memalign(&p, align, size == 0 ? 1 : static_cast<size_t>(size)) != 0) {
        return nullptr;
    }
    return p;
}

void hkDefaultSystemFree(void* p)
{
    std::free(p);
}

hkSystemMallocFunc hkSystemMalloc = hkDefaultSystemMalloc;
hkSystemFreeFunc hkSystemFree = hkDefaultSystemFree;
