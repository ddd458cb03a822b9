#pragma once
// A recursive lock with deadline locking: a process-local critical section, or a kernel mutex
// that can be shared by name. Lock returns the new lock count (>= 1), kWaitTimeout (-2) when
// the deadline passed, kWaitError (-1) on failure; a negative result means the lock is not held.
#include "host/CriticalSection.h"
#include "host/Mutex.h"
#include "packages/zt/thread/Deadline.h"

#include <cstdint>
#include <memory>

namespace zt::core::thread {

struct MutexParameters {
    bool intraProcess = true;
    char name[16] = {}; // at most 15 characters; empty = unnamed

    MutexParameters() = default;
    MutexParameters(bool intra, const char* text);
};

class Mutex {
public:
    // An unnamed intra-process mutex, ready to use.
    Mutex();
    explicit Mutex(const MutexParameters& parameters);
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // Rebuilds the mutex with new parameters (only while nobody holds it); false for null
    // parameters or when the kernel object cannot be made.
    bool Init(const MutexParameters* parameters);

    int32_t Lock(uint32_t deadline = kDeadlineForever);
    // The new lock count; -1 (and nothing released) when the mutex is not held.
    int32_t Unlock();
    int32_t GetLockCount() const { return m_lockCount; }
    bool IsIntraProcess() const { return m_intraProcess; }

private:
    host::CriticalSection m_section;
    std::shared_ptr<host::Mutex> m_kernel;
    int32_t m_lockCount = 0;
    bool m_intraProcess = true;
};

// Holds a mutex for a scope (locked without deadline).
class MutexLock {
public:
    explicit MutexLock(Mutex& m) : m_mutex(m) { m_mutex.Lock(kDeadlineForever); }
    ~MutexLock() { m_mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_mutex;
};

} // namespace zt::core::thread
