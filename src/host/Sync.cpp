// Mutex, Event, Semaphore and WaitableTimer over the standard library's condition variables.
#include "host/Event.h"
#include "host/Mutex.h"
#include "host/NamedObject.h"
#include "host/Semaphore.h"
#include "host/WaitableTimer.h"

#include <atomic>
#include <chrono>

namespace host {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A serial per thread, never 0, never reused.
uint64_t ThreadSerial()
{
    static std::atomic<uint64_t> next{1};
    thread_local uint64_t serial = next.fetch_add(1);
    return serial;
}

// Waits on `cv` until `ready()` or the time-out; true when ready.
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs, Ready ready)
{
    if (timeoutMs == kInfinite) {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_until(lock, SteadyClock::now() + std::chrono::milliseconds(timeoutMs), ready);
}

} // namespace

// ---- Mutex ----

std::shared_ptr<Mutex> Mutex::Create(const char* name, bool* existed)
{
    return CreateNamed<Mutex>("mutex", name, existed, [] { return std::make_shared<Mutex>(); });
}

WaitResult Mutex::Wait(uint32_t timeoutMs)
{
    uint64_t self = ThreadSerial();
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_owner == self) {
        ++m_depth;
        return WaitResult::Signaled;
    }
    if (!WaitFor(m_changed, lock, timeoutMs, [&] { return m_owner == 0; }))
        return WaitResult::Timeout;
    m_owner = self;
    m_depth = 1;
    return WaitResult::Signaled;
}

bool Mutex::Release()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_owner != ThreadSerial() || m_depth == 0)
        return false;
    if (--m_depth == 0) {
        m_owner = 0;
        m_changed.notify_one();
    }
    return true;
}

// ---- Event ----

Event::Event(bool manualReset, bool initiallySignaled) : m_manual(manualReset), m_signaled(initiallySignaled) {}

std::shared_ptr<Event> Event::Create(bool manualReset, bool initiallySignaled, const char* name, bool* existed)
{
    return CreateNamed<Event>("event", name, existed,
                              [=] { return std::make_shared<Event>(manualReset, initiallySignaled); });
}

void Event::Set()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_signaled = true;
    if (m_manual)
        m_changed.notify_all();
    else
        m_changed.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_signaled = false;
}

bool Event::IsSignaled()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_signaled;
}

WaitResult Event::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!WaitFor(m_changed, lock, timeoutMs, [&] { return m_signaled; }))
        return WaitResult::Timeout;
    if (!m_manual)
        m_signaled = false;
    return WaitResult::Signaled;
}

// ---- Semaphore ----

Semaphore::Semaphore(int32_t initial, int32_t maximum) : m_count(initial), m_maximum(maximum) {}

std::shared_ptr<Semaphore> Semaphore::Create(int32_t initial, int32_t maximum, const char* name, bool* existed)
{
    if (existed)
        *existed = false;
    if (initial < 0 || maximum <= 0 || initial > maximum)
        return nullptr;
    return CreateNamed<Semaphore>("semaphore", name, existed,
                                  [=] { return std::make_shared<Semaphore>(initial, maximum); });
}

WaitResult Semaphore::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!WaitFor(m_changed, lock, timeoutMs, [&] { return m_count > 0; }))
        return WaitResult::Timeout;
    --m_count;
    return WaitResult::Signaled;
}

bool Semaphore::Release(int32_t count, int32_t* previous)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (count <= 0 || count > m_maximum - m_count)
        return false;
    if (previous)
        *previous = m_count;
    m_count += count;
    if (count == 1)
        m_changed.notify_one();
    else
        m_changed.notify_all();
    return true;
}

int32_t Semaphore::Count()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

// ---- WaitableTimer ----

WaitableTimer::WaitableTimer(bool manualReset) : m_manual(manualReset) {}

void WaitableTimer::Set(uint32_t dueMs, uint32_t periodMs)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_signaled = false;
    m_armed = true;
    m_due = Clock::now() + std::chrono::milliseconds(dueMs);
    m_period = std::chrono::milliseconds(periodMs);
    m_changed.notify_all();
}

void WaitableTimer::Cancel()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_armed = false;
}

void WaitableTimer::UpdateLocked(Clock::time_point now)
{
    if (!m_armed || now < m_due)
        return;
    m_signaled = true;
    if (m_period.count() > 0) {
        // Expiries missed while nobody waited collapse into one signal.
        while (m_due <= now)
            m_due += m_period;
    } else {
        m_armed = false;
    }
}

WaitResult WaitableTimer::Wait(uint32_t timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_lock);
    Clock::time_point limit = timeoutMs == kInfinite ? Clock::time_point::max()
                                                     : Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Clock::time_point now = Clock::now();
        UpdateLocked(now);
        if (m_signaled) {
            if (!m_manual)
                m_signaled = false;
            return WaitResult::Signaled;
        }
        if (now >= limit)
            return WaitResult::Timeout;
        Clock::time_point until = limit;
        if (m_armed && m_due < until)
            until = m_due;
        if (until == Clock::time_point::max())
            m_changed.wait(lock);
        else
            m_changed.wait_until(lock, until);
    }
}

} // namespace host
