#include "physics/base/thread/hkCriticalSection.h"

#include <new>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/system/hkBaseTypes.h"
#include "physics/base/thread/hkThread.h"

namespace {
thread_local bool t_timersEnabled = false;

void initRecursive(pthread_mutex_t* m)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(m, &attr) != 0) {
        hkFatalError("cannot create a critical section");
    }
    pthread_mutexattr_destroy(&attr);
}
} // namespace

hkCriticalSection::hkCriticalSection(HeadTag)
    : m_ownerThreadId(NO_OWNER), m_spinCount(0), m_prev(nullptr), m_next(nullptr)
{
    initRecursive(&m_section);
}

hkCriticalSection& hkCriticalSection::getListHead()
{
    // Built on first use and never destroyed, so sections in static storage may unlink at exit.
    alignas(hkCriticalSection) static unsigned char storage[sizeof(hkCriticalSection)];
    static hkCriticalSection* head = new (storage) hkCriticalSection(HeadTag{});
    return *head;
}

hkCriticalSection::hkCriticalSection(int spinCount)
    : m_ownerThreadId(NO_OWNER), m_spinCount(spinCount), m_prev(nullptr), m_next(nullptr)
{
    hkCriticalSection& head = getListHead();
    head.enter();
    m_next = head.m_next;
    if (m_next) {
        m_next->m_prev = this;
    }
    m_prev = &head;
    head.m_next = this;
    head.leave();
    initRecursive(&m_section);
    m_ownerThreadId = NO_OWNER;
}

hkCriticalSection::~hkCriticalSection()
{
    pthread_mutex_destroy(&m_section);
    if (m_prev) {
        hkCriticalSection& head = getListHead();
        head.enter();
        m_prev->m_next = m_next;
        if (m_next) {
            m_next->m_prev = m_prev;
        }
        m_prev = m_next = nullptr;
        head.leave();
    }
}

void hkCriticalSection::lockPlatform()
{
    for (int i = 0; i < m_spinCount; ++i) {
        if (pthread_mutex_trylock(&m_section) == 0) {
            return;
        }
        __builtin_ia32_pause();
    }
    pthread_mutex_lock(&m_section);
}

void hkCriticalSection::enter()
{
    if (pthread_mutex_trylock(&m_section) != 0) {
        if (t_timersEnabled) {
            hkMonitorStream::timerBegin("TtCriticalLock");
            lockPlatform();
            hkMonitorStream::timerEnd("Et");
        } else {
            lockPlatform();
        }
    }
    m_ownerThreadId = hkThread::getMyThreadId();
}

void hkCriticalSection::leave()
{
    m_ownerThreadId = NO_OWNER;
    pthread_mutex_unlock(&m_section);
}

void hkCriticalSection::setTimersEnabled(bool enabled)
{
    t_timersEnabled = enabled;
}

bool hkCriticalSection::isTimersEnabled()
{
    return t_timersEnabled;
}

int hkCriticalSection::getNumLinkedSections()
{
    hkCriticalSection& head = getListHead();
    head.enter();
    int n = 0;
    for (hkCriticalSection* s = head.m_next; s; s = s->m_next) {
        ++n;
    }
    head.leave();
    return n;
}
