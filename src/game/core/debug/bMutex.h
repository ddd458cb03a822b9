#pragma once
// The core library's lock: a recursive platform mutex kept inside the object, usable once
// Create has built it. The memory pools, the shared-string pool and the file reads use it.
#include "packages/zt/thread/Mutex.h"

#include <cstdint>

class bMutex {
public:
    bMutex() = default;
    ~bMutex() { Destroy(); }
    bMutex(const bMutex&) = delete;
    bMutex& operator=(const bMutex&) = delete;

    // Builds an unnamed intra-process mutex in place (nothing happens when one exists).
    void Create();
    void Destroy();
    bool IsCreated() const { return m_mutex != nullptr; }

    // Waits without limit; returns the new lock count, or -1 before Create (nothing is locked).
    int32_t Lock();
    // Releases one level; returns the new lock count, or -1 when nothing was held.
    int32_t Unlock();

private:
    alignas(zt::core::thread::Mutex) unsigned char m_storage[sizeof(zt::core::thread::Mutex)];
    zt::core::thread::Mutex* m_mutex = nullptr;
};
