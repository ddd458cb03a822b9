/*
 * Builds the platform mutex in the object's own storage and forwards to it while m_mutex is set.
 */
#include "game/core/debug/bMutex.h"

#include <new>

void bMutex::Create()
{
    if (m_mutex)
        return;
    zt::core::thread::MutexParameters parameters;
    parameters.intraProcess = true; // and no name
    m_mutex = new (m_storage) zt::core::thread::Mutex(parameters);
}

void bMutex::Destroy()
{
    if (!m_mutex)
        return;
    // The storage belongs to this object, so only the destructor runs and nothing is deleted.
    m_mutex->~Mutex();
    m_mutex = nullptr;
}

int32_t bMutex::Lock() { return m_mutex ? m_mutex->Lock(zt::core::thread::kDeadlineForever) : -1; }

int32_t bMutex::Unlock() { return m_mutex ? m_mutex->Unlock() : -1; }
