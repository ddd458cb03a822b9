#pragma once
// A kernel-style mutex: owned by one thread at a time, recursive for its owner, waitable with
// a time-out, optionally shared by name within the process. A mutex left owned by a thread
// that ended stays owned (no abandonment is detected).
#include "host/Wait.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace host {

class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // A mutex under `name` (shared with every live mutex of that name; null or empty: private).
    static std::shared_ptr<Mutex> Create(const char* name, bool* existed = nullptr);

    WaitResult Wait(uint32_t timeoutMs);
    // False when the calling thread does not own the mutex.
    bool Release();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_owner = 0; // thread serial of the owner, 0 when free
    uint32_t m_depth = 0;
};

} // namespace host
