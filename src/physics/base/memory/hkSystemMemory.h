#pragma once
// The two process-wide system allocation functions that serve the memory managers' own objects
// and the block server's pages. The application may replace both before it creates any memory
// object.
#include <new>
#include <utility>

using hkSystemMallocFunc = void* (*)(int size, int alignment);
using hkSystemFreeFunc = void (*)(void* p);

extern hkSystemMallocFunc hkSystemMalloc;
extern hkSystemFreeFunc hkSystemFree;

// The defaults: the platform's aligned allocation (at least 16-byte alignment) and its free.
void* hkDefaultSystemMalloc(int size, int alignment);
void hkDefaultSystemFree(void* p);

// Constructs T in memory from hkSystemMalloc (16-byte aligned); null when none is available.
template <class T, class... Args>
T* hkSystemNew(Args&&... args)
{
    void* p = hkSystemMalloc(static_cast<int>(sizeof(T)), 16);
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}
