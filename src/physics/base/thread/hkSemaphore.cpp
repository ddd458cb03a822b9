#include "physics/base/thread/hkSemaphore.h"

hkSemaphore::hkSemaphore(int initialCount, int maxCount) : m_count(initialCount), m_maxCount(maxCount) {}

void hkSemaphore::acquire()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_available.wait(lock, [this] { return m_count > 0; });
    --m_count;
}

bool hkSemaphore::release(int count)
{
    if (count <= 0) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_count > m_maxCount - count) {
            return false;
        }
        m_count += count;
    }
    if (count == 1) {
        m_available.notify_one();
    } else {
        m_available.notify_all();
    }
    return true;
}

int hkSemaphore::getCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}
