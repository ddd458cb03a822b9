#pragma once
// The lock a heap may have: off until enabled, a recursive mutex while on. Guards taken while it
// is off lock nothing; turning it off waits for a holder to let go first. While the process has
// one thread only a guard locks nothing either, as the C library skips its own locks: no other
// thread can be inside the heap. None can start before the call returns as long as the heap's
// callbacks (region release, descriptor blocks), which run inside its guards, start no thread:
// the heaps that take callbacks say so where they are installed.
#include "host/SingleThread.h"

#include <mutex>
#include <new>

namespace MemoryFramework {

class OptionalLock {
public:
    OptionalLock() = default;
    ~OptionalLock() { Disable(); }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

    bool IsEnabled() const { return mEnabled; }
    void Enable()
    {
        if (!mEnabled) {
            new (mStorage) std::recursive_mutex();
            mEnabled = true;
        }
    }
    void Disable()
    {
        if (mEnabled) {
            Mutex().lock();
            Mutex().unlock();
            Mutex().~recursive_mutex();
            mEnabled = false;
        }
    }
    void Set(bool on) { on ? Enable() : Disable(); }
    // Whether a guard taken now would lock: a caller may take its unlocked path without a guard
    // when this is false.
    bool WouldLock() const { return mEnabled && !host::ProcessHasOneThread(); }

    // Locks for its lifetime when the lock was on as it was taken and another thread may exist;
    // it unlocks only what it locked.
    class Guard {
    public:
        explicit Guard(OptionalLock& lock) : mLock(lock), mLocked(lock.WouldLock())
        {
            if (mLocked)
                mLock.Mutex().lock();
        }
        ~Guard()
        {
            if (mLocked)
                mLock.Mutex().unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        OptionalLock& mLock;
        bool mLocked;
    };

private:
    std::recursive_mutex& Mutex() { return *std::launder(reinterpret_cast<std::recursive_mutex*>(mStorage)); }

    alignas(std::recursive_mutex) unsigned char mStorage[sizeof(std::recursive_mutex)] = {};
    bool mEnabled = false;
};

} // namespace MemoryFramework
