/*
 * Counts units in m_count and blocks in a kernel semaphore. In the intra-process form Wait and
 * Release settle uncontended cases on m_count alone, and the kernel object carries only wake-ups;
 * m_surplus remembers wake-ups whose waiter had already timed out. In the other form the kernel
 * object holds the units and m_count follows along.
 */
#include "packages/zt/thread/Semaphore.h"

#include <algorithm>
#include <cstring>

namespace zt::core::thread {

SemaphoreParameters::SemaphoreParameters(int32_t initial, bool intra, const char* text)
    : initialCount(initial), intraProcess(intra)
{
    if (text) {
        std::strncpy(name, text, sizeof name - 1);
        name[sizeof name - 1] = 0;
    }
}

bool Semaphore::Init(const SemaphoreParameters* parameters)
{
    if (!parameters || m_kernel)
        return false;
    int32_t initial = std::clamp(parameters->initialCount, 0, kMaximumCount);
    m_intraProcess = parameters->intraProcess;
    if (m_intraProcess) {
        // Starts with 0 kernel units even when the initial count is positive, since those units
        // live in m_count.
        m_kernel = host::Semaphore::Create(0, kMaximumCount);
    } else {
        char name[16];
        std::memcpy(name, parameters->name, sizeof name);
        name[15] = 0;
        m_kernel = host::Semaphore::Create(initial, kMaximumCount, name);
        if (m_kernel)
            initial = m_kernel->Count(); // a shared semaphore keeps its own count
    }
    m_count.store(initial);
    m_surplus.store(0);
    return m_kernel != nullptr;
}

int32_t Semaphore::Wait(uint32_t deadline)
{
    if (!m_kernel)
        return kWaitError;
    if (m_intraProcess) {
        // From 1 the count drops to 0 and the call returns at once; the next caller gets -1 and
        // blocks in the kernel.
        int32_t count = m_count.fetch_sub(1) - 1;
        if (count >= 0)
            return count;
        if (m_kernel->Wait(WaitTimeFromDeadline(deadline)) != host::WaitResult::Signaled) {
            ReturnUnits(1);
            return kWaitTimeout;
        }
        return std::max(m_count.load(), 0);
    }
    switch (m_kernel->Wait(WaitTimeFromDeadline(deadline))) {
    case host::WaitResult::Signaled: return m_count.fetch_sub(1) - 1;
    case host::WaitResult::Timeout: return kWaitTimeout;
    default: return kWaitError;
    }
}

void Semaphore::ReturnUnits(int32_t n)
{
    int32_t count = m_count.load();
    while (n > 0 && count < 0) {
        int32_t next = std::min(count + n, 0);
        // Success leaves the local count at its old value, but n is then 0 or the next exchange
        // fails and reloads it. With count -2 and n 5, the count rises to 0 and 3 units go to
        // m_surplus.
        if (m_count.compare_exchange_weak(count, next))
            n -= next - count;
    }
    // Units a releaser already counted for these waiters and gave to the kernel.
    if (n > 0)
        m_surplus.fetch_add(n);
}

int32_t Semaphore::Release(int32_t n)
{
    if (!m_kernel)
        return -1;
    if (n <= 0)
        return m_count.load();
    if (m_intraProcess) {
        // Kernel units left by timed-out waiters already cover some of those now counted as
        // blocked, so the count is corrected without waking anyone twice.
        if (m_surplus.load() > 0 && m_count.load() < 0) {
            int32_t surplus = m_surplus.exchange(0);
            ReturnUnits(surplus);
        }
        int32_t previous = m_count.fetch_add(n);
        if (previous < 0) {
            // From -2, Release(3) wakes 2 and returns 1.
            int32_t wake = std::min(n, -previous);
            if (!m_kernel->Release(wake))
                return -1;
        }
        return std::max(previous + n, 0);
    }
    int32_t previous = m_count.fetch_add(n);
    if (!m_kernel->Release(n)) {
        m_count.fetch_sub(n);
        return -1;
    }
    return previous + n;
}

} // namespace zt::core::thread
