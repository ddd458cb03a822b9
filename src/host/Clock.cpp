#include "host/Clock.h"

#include <atomic>
#include <cerrno>
#include <sys/prctl.h>
#include <time.h>

namespace host {
namespace {

uint64_t MonotonicNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

// Sleeps until the monotonic clock reaches the deadline (an absolute sleep, so a signal that
// interrupts it does not stretch the wait). The first wait of a thread asks the kernel not to
// postpone its wake-ups to group them with others (the default lets a sleep overrun by 50 us,
// a fifth of the shortest frame); that is done once per thread, not per wait.
void MonotonicWait(uint64_t deadline)
{
    static thread_local const bool s_exactWakeUps = prctl(PR_SET_TIMERSLACK, 1ul, 0ul, 0ul, 0ul) == 0;
    (void)s_exactWakeUps;
    timespec ts;
    ts.tv_sec = time_t(deadline / 1000000000ull);
    ts.tv_nsec = long(deadline % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

std::atomic<uint64_t> g_manualNow{0};

uint64_t ManualNow() { return g_manualNow.load(std::memory_order_acquire); }

// The manual clock's wait: time jumps to the deadline (never backwards).
void ManualWait(uint64_t deadline)
{
    uint64_t now = g_manualNow.load(std::memory_order_acquire);
    while (now < deadline && !g_manualNow.compare_exchange_weak(now, deadline, std::memory_order_acq_rel)) {
    }
}

// A clock nobody can move from here: the caller reads it again.
void ReturnAtOnce(uint64_t) {}

std::atomic<ClockSource> g_source{&MonotonicNow};
std::atomic<ClockWait> g_wait{&MonotonicWait};

ClockWait WaitOf(ClockSource source)
{
    if (source == &MonotonicNow)
        return &MonotonicWait;
    if (source == &ManualNow)
        return &ManualWait;
    return &ReturnAtOnce;
}

} // namespace

uint64_t NowNanoseconds() { return g_source.load(std::memory_order_acquire)(); }

void SetClockSource(ClockSource source)
{
    if (!source)
        source = &MonotonicNow;
    g_wait.store(WaitOf(source), std::memory_order_release);
    g_source.store(source, std::memory_order_release);
}

void UseManualClock(uint64_t startNanoseconds)
{
    g_manualNow.store(startNanoseconds, std::memory_order_release);
    SetClockSource(&ManualNow);
}

void AdvanceManualClock(uint64_t nanoseconds) { g_manualNow.fetch_add(nanoseconds, std::memory_order_acq_rel); }

void WaitUntilNanoseconds(uint64_t deadlineNanoseconds)
{
    if (NowNanoseconds() >= deadlineNanoseconds)
        return;
    g_wait.load(std::memory_order_acquire)(deadlineNanoseconds);
}

void SetClockWait(ClockWait wait)
{
    g_wait.store(wait ? wait : WaitOf(g_source.load(std::memory_order_acquire)), std::memory_order_release);
}

uint32_t TickCountMs() { return uint32_t(NowNanoseconds() / 1000000ull); }

uint64_t PerformanceCounter() { return NowNanoseconds(); }

uint64_t PerformanceFrequency() { return 1000000000ull; }

} // namespace host
