#pragma once
// A condition variable over Mutex with deadline waits, built from two semaphores and a mutex:
// a queue semaphore the waiters block on, a gate that keeps new waiters out while a signal is
// being delivered, and an unblock mutex over the delivery counts. A waiter never misses a
// signal given while it held the caller's mutex.
#include "packages/zt/thread/Deadline.h"
#include "packages/zt/thread/Mutex.h"
#include "packages/zt/thread/Semaphore.h"

#include <atomic>
#include <cstdint>

namespace zt::core::thread {

struct ConditionParameters {
    bool intraProcess = true;
    char name[16] = {};
};

class Condition {
public:
    // Unnamed and intra-process, ready to use.
    Condition();
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // True when both semaphores and the mutex were made.
    bool Init(const ConditionParameters* parameters);

    // Releases `mutex` (which the caller holds), waits for a signal or the deadline, and locks
    // `mutex` again. >= 0 woken, kWaitTimeout timed out, a negative lock count when the caller
    // did not hold the mutex (nothing waited), -1 when re-locking failed.
    int32_t Wait(Mutex& mutex, uint32_t deadline = kDeadlineForever);
    // Wakes one waiter, or all; false only when the unblock mutex or the gate cannot be taken.
    bool Signal(bool all);

private:
    std::atomic<int32_t> m_blocked{0};
    int32_t m_toUnblock = 0;
    int32_t m_gone = 0;
    Semaphore m_queue;
    Semaphore m_gate;
    Mutex m_unblock;
};

} // namespace zt::core::thread
