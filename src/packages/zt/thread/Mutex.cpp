/*
 * One lock count serves two backends, the critical section or the kernel mutex, chosen by Init and
 * used alike by Lock and Unlock. The count is changed only by a thread that has got the backend
 * lock, so it needs no atomics.
 */
#include "packages/zt/thread/Mutex.h"

#include "host/Thread.h"

#include <cstring>

namespace zt::core::thread {

MutexParameters::MutexParameters(bool intra, const char* text) : intraProcess(intra)
{
    if (text) {
        std::strncpy(name, text, sizeof name - 1);
        name[sizeof name - 1] = 0;
    }
}

Mutex::Mutex() = default;

Mutex::Mutex(const MutexParameters& parameters) { Init(&parameters); }

bool Mutex::Init(const MutexParameters* parameters)
{
    if (!parameters || m_lockCount != 0)
        return false;
    if (parameters->intraProcess) {
        m_kernel.reset();
        m_intraProcess = true;
        return true;
    }
    char name[16];
    std::memcpy(name, parameters->name, sizeof name);
    name[15] = 0;
    auto kernel = host::Mutex::Create(name);
    if (!kernel)
        return false;
    // The old kernel object is replaced only once the new one exists, so a failed Init leaves the
    // mutex as it was.
    m_kernel = std::move(kernel);
    m_intraProcess = false;
    return true;
}

int32_t Mutex::Lock(uint32_t deadline)
{
    if (m_intraProcess) {
        if (deadline == kDeadlineForever) {
            m_section.Enter();
        } else {
            // Polls once per millisecond until the tick counter reaches the deadline.
            while (!m_section.TryEnter()) {
                // With kDeadlineNow (0) this holds on the first pass, so exactly one attempt is
                // made and nothing sleeps.
                if (GetTickCount() >= deadline)
                    return kWaitTimeout;
                host::SleepMs(1);
            }
        }
    } else {
        switch (m_kernel->Wait(WaitTimeFromDeadline(deadline))) {
        case host::WaitResult::Signaled: break;
        case host::WaitResult::Timeout: return kWaitTimeout;
        default: return kWaitError;
        }
    }
    return ++m_lockCount;
}

int32_t Mutex::Unlock()
{
    if (m_lockCount <= 0)
        return -1;
    // Lowered and copied before the release, because afterwards another thread may own the lock
    // and change m_lockCount.
    int32_t count = --m_lockCount;
    if (m_intraProcess)
        m_section.Leave();
    else
        m_kernel->Release();
    return count;
}

} // namespace zt::core::thread
