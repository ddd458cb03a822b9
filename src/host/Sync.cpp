// Mutex, Semaphore and WaitableTimer over the standard library's condition variables; Event over
// one word the kernel waits on (futex).
#include "host/Event.h"
#include "host/Mutex.h"
#include "host/NamedObject.h"
#include "host/Semaphore.h"
#include "host/WaitableTimer.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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

namespace {

constexpr uint32_t kSignaledBit = 1;
constexpr uint32_t kOneWaiter = 2;

// Sleeps while *word still holds `expected`, until woken or until the absolute monotonic
// `deadline` (null: no limit). False only when the deadline passed.
bool FutexWait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline)
{
    const long r = syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE, expected,
                           deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    return !(r == -1 && errno == ETIMEDOUT);
}

void FutexWake(std::atomic<uint32_t>* word, int count)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace

Event::Event(bool manualReset, bool initiallySignaled)
    : m_word(initiallySignaled ? kSignaledBit : 0), m_manual(manualReset)
{
}

std::shared_ptr<Event> Event::Create(bool manualReset, bool initiallySignaled, const char* name, bool* existed)
{
    return CreateNamed<Event>("event", name, existed,
                              [=] { return std::make_shared<Event>(manualReset, initiallySignaled); });
}

void Event::Set()
{
    // Nothing of the event is read after the change (a woken waiter may destroy it at once): the
    // wake count is read before it, and after it only the kernel is asked to wake a sleeper.
    // An event that was signalled already has had its sleepers woken by the Set that signalled
    // it (a waiter only sleeps while the signal is clear), so only the Set that raises the signal
    // asks the kernel.
    const int wake = m_manual ? INT32_MAX : 1;
    const uint32_t before = m_word.fetch_or(kSignaledBit, std::memory_order_seq_cst);
    if (before >= kOneWaiter && (before & kSignaledBit) == 0)
        FutexWake(&m_word, wake);
}

void Event::Reset()
{
    m_word.fetch_and(~kSignaledBit, std::memory_order_seq_cst);
}

bool Event::IsSignaled()
{
    return (m_word.load(std::memory_order_acquire) & kSignaledBit) != 0;
}

// Takes the signal when it is there (an auto-reset event clears it); `word` is updated to the
// value last seen.
bool Event::TryTake(uint32_t* word)
{
    while ((*word & kSignaledBit) != 0) {
        if (m_manual)
            return true;
        if (m_word.compare_exchange_weak(*word, *word & ~kSignaledBit, std::memory_order_seq_cst))
            return true;
    }
    return false;
}

WaitResult Event::Wait(uint32_t timeoutMs)
{
    uint32_t word = m_word.load(std::memory_order_seq_cst);
    if (TryTake(&word))
        return WaitResult::Signaled;
    if (timeoutMs == 0)
        return WaitResult::Timeout;
    timespec deadline{};
    if (timeoutMs != kInfinite) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += time_t(timeoutMs / 1000);
        deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
    }
    // Counted as a waiter before the last look at the signal, so a Set from now on wakes us.
    word = m_word.fetch_add(kOneWaiter, std::memory_order_seq_cst) + kOneWaiter;
    WaitResult result = WaitResult::Timeout;
    for (;;) {
        if (TryTake(&word)) {
            result = WaitResult::Signaled;
            break;
        }
        // Returns at once when the word changed since it was read (a Set, or another waiter).
        if (!FutexWait(&m_word, word, timeoutMs == kInfinite ? nullptr : &deadline)) {
            word = m_word.load(std::memory_order_seq_cst);
            if (TryTake(&word))
                result = WaitResult::Signaled;
            break;
        }
        word = m_word.load(std::memory_order_seq_cst);
    }
    m_word.fetch_sub(kOneWaiter, std::memory_order_seq_cst);
    return result;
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
