#pragma once
// Waiting on a 32-bit word in user space: the building block of the critical section and the
// semaphore, so that neither makes a system call unless a thread really has to sleep.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex word is a plain 32-bit word");

// Sleeps while *word holds value (returns at once when it does not, and may return early).
inline void hkFutexWait(std::atomic<uint32_t>* word, uint32_t value)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

// Wakes up to count threads sleeping on word.
inline void hkFutexWake(std::atomic<uint32_t>* word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}
