#include "physics/base/thread/hkCriticalSection.h"

#include <algorithm>
#include <new>

#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/thread/hkFutex.h"
#include "physics/base/thread/hkThread.h"

namespace {
thread_local bool t_timersEnabled = false;
} // namespace

hkCriticalSection::hkCriticalSection(HeadTag)
    : m_ownerThreadId(NO_OWNER), m_spinCount(0), m_prev(nullptr), m_next(nullptr)
{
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
    m_ownerThreadId = NO_OWNER;
}

hkCriticalSection::~hkCriticalSection()
{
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

void hkCriticalSection::lockWord()
{
    const int budget = std::max(m_spinCount, int(MIN_SPIN_COUNT));
    for (;;) {
        // Spin: read the word and only try to take it when it looks free, pausing a little longer
        // after each failed round (up to a short bound). The spin count is the number of pauses.
        int pause = 1;
        for (int spent = 0; spent < budget; spent += pause) {
            if (m_word.load(std::memory_order_relaxed) == FREE && tryLockWord()) {
                return;
            }
            for (int k = 0; k < pause; ++k) {
                __builtin_ia32_pause();
            }
            pause = std::min(pause * 2, int(MAX_PAUSE));
        }
        // Sleep: count as a sleeper first, then look once more, so that a holder leaving after
        // the look sees the count and hands out a token.
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (tryLockWord()) {
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            return;
        }
        sleepUntilWoken();
    }
}

void hkCriticalSection::sleepUntilWoken()
{
    for (;;) {
        uint32_t tokens = m_wakeTokens.load(std::memory_order_acquire);
        if (tokens != 0) {
            if (m_wakeTokens.compare_exchange_weak(tokens, tokens - 1, std::memory_order_acquire)) {
                break;
            }
            continue;
        }
        hkFutexWait(&m_wakeTokens, 0);
    }
    // The token is taken: no longer a sleeper, and leaving holders may wake the next one.
    uint32_t s = m_sleepers.load(std::memory_order_relaxed);
    while (!m_sleepers.compare_exchange_weak(s, (s - 1) & ~WAKE_PENDING, std::memory_order_seq_cst)) {
    }
}

void hkCriticalSection::wakeOneSleeper()
{
    uint32_t s = m_sleepers.load(std::memory_order_seq_cst);
    while ((s & ~WAKE_PENDING) != 0 && (s & WAKE_PENDING) == 0) {
        if (m_sleepers.compare_exchange_weak(s, s | WAKE_PENDING, std::memory_order_seq_cst)) {
            m_wakeTokens.fetch_add(1, std::memory_order_release);
            hkFutexWake(&m_wakeTokens, 1);
            return;
        }
    }
}

bool hkCriticalSection::tryEnter()
{
    const uint64_t me = hkThread::getMyThreadId();
    if (m_holder.load(std::memory_order_relaxed) == me) {
        ++m_depth;
    } else {
        if (!tryLockWord()) {
            return false;
        }
        m_holder.store(me, std::memory_order_relaxed);
        m_depth = 1;
    }
    m_ownerThreadId = me;
    return true;
}

void hkCriticalSection::enter()
{
    const uint64_t me = hkThread::getMyThreadId();
    if (m_holder.load(std::memory_order_relaxed) == me) {
        ++m_depth; // re-entry by the holder
    } else {
        if (!tryLockWord()) {
            if (t_timersEnabled) {
                hkMonitorStream::timerBegin("TtCriticalLock");
                lockWord();
                hkMonitorStream::timerEnd("Et");
            } else {
                lockWord();
            }
        }
        m_holder.store(me, std::memory_order_relaxed);
        m_depth = 1;
    }
    m_ownerThreadId = me;
}

void hkCriticalSection::enterAfterLooking()
{
    const uint64_t me = hkThread::getMyThreadId();
    if (m_holder.load(std::memory_order_relaxed) == me) {
        ++m_depth;
        m_ownerThreadId = me;
        return;
    }
    for (;;) {
        // Count as a sleeper first, then look once more, so that a holder leaving after the look
        // sees the count and hands out a token.
        m_sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (tryLockWord()) {
            m_sleepers.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
        sleepUntilWoken();
        if (m_word.load(std::memory_order_relaxed) == FREE && tryLockWord()) {
            break;
        }
    }
    m_holder.store(me, std::memory_order_relaxed);
    m_depth = 1;
    m_ownerThreadId = me;
}

void hkCriticalSection::leave()
{
    m_ownerThreadId = NO_OWNER;
    if (--m_depth > 0) {
        return;
    }
    m_holder.store(NO_OWNER, std::memory_order_relaxed);
    m_word.exchange(FREE, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) != 0) {
        wakeOneSleeper();
    }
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
