/*
 * Takes and returns units by compare-and-swap on one counter, and enters the futex calls only when
 * a thread has to sleep or may be asleep.
 */
#include "physics/base/thread/hkSemaphore.h"

#include <algorithm>

#include "physics/base/thread/hkFutex.h"

hkSemaphore::hkSemaphore(int initialCount, int maxCount)
    : m_count(uint32_t(std::max(initialCount, 0))), m_maxCount(maxCount)
{
}

bool hkSemaphore::tryTake()
{
    uint32_t c = m_count.load(std::memory_order_seq_cst);
    while (c != 0) {
        // A failed exchange reloads c, so the loop ends once the count is seen at zero.
        if (m_count.compare_exchange_weak(c, c - 1, std::memory_order_seq_cst)) {
            return true;
        }
    }
    return false;
}

void hkSemaphore::acquire()
{
    for (int i = 0; i < SPIN_PAUSES; ++i) {
        if (tryTake()) {
            return;
        }
        __builtin_ia32_pause();
    }
    // Count as a sleeper before the last look, so that a release after that look wakes us.
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    while (!tryTake()) {
        hkFutexWait(&m_count, 0);
    }
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

bool hkSemaphore::release(int count)
{
    if (count <= 0) {
        return false;
    }
    uint32_t c = m_count.load(std::memory_order_relaxed);
    do {
        // Compared in 64 bits so the sum cannot wrap: with a maximum of 1000 and 998 units,
        // releasing 3 is refused as 998 > 997.
        if (int64_t(c) > int64_t(m_maxCount) - count) {
            return false;
        }
    } while (!m_count.compare_exchange_weak(c, c + uint32_t(count), std::memory_order_seq_cst));
    // Read after the units are added, pairing with the sleeper count raised before the last look
    // in acquire.
    if (m_sleepers.load(std::memory_order_seq_cst) != 0) {
        hkFutexWake(&m_count, count);
    }
    return true;
}

int hkSemaphore::getCount()
{
    return int(m_count.load(std::memory_order_relaxed));
}
