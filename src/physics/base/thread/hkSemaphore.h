#pragma once
// A counting semaphore with an initial and a maximum count.
#include <condition_variable>
#include <mutex>

class hkSemaphore {
public:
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
    std::mutex m_mutex;
    std::condition_variable m_available;
    int m_count;
    int m_maxCount;
};
