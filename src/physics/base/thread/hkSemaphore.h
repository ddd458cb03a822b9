#pragma once
// A counting semaphore with an initial and a maximum count.
//
// The count is a word in user space: releasing with nobody asleep and acquiring an available
// unit make no system call. A thread that finds no unit looks again for a short while before it
// sleeps, since a unit is often released a moment later (a job queue's last job finishing), and
// waking a sleeping thread takes far longer than that.
#include <atomic>
#include <cstdint>

class hkSemaphore {
public:
    // Pauses a waiting thread spends looking for a unit before it sleeps.
    static constexpr int SPIN_PAUSES = 1000;

    hkSemaphore(int initialCount = 0, int maxCount = 1000);
    hkSemaphore(const hkSemaphore&) = delete;
    hkSemaphore& operator=(const hkSemaphore&) = delete;

    // Waits until a unit is available and takes it.
    void acquire();
    // Adds count units; refused (nothing changes, false) when the count would pass the maximum.
    bool release(int count = 1);
    int getCount();

    static void acquire(hkSemaphore* s) { s->acquire(); }
    static bool release(hkSemaphore* s, int count = 1) { return s->release(count); }

private:
    bool tryTake();

    std::atomic<uint32_t> m_count;      // available units; the futex word sleepers wait on
    std::atomic<uint32_t> m_sleepers{0}; // threads asleep or about to sleep
    int m_maxCount;
};
