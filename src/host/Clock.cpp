#include "host/Clock.h"

#include <atomic>
#include <time.h>

namespace host {
namespace {

uint64_t MonotonicNow()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

std::atomic<ClockSource> g_source{&MonotonicNow};
std::atomic<uint64_t> g_manualNow{0};

uint64_t ManualNow() { return g_manualNow.load(std::memory_order_acquire); }

} // namespace

uint64_t NowNanoseconds() { return g_source.load(std::memory_order_acquire)(); }

void SetClockSource(ClockSource source)
{
    g_source.store(source ? source : &MonotonicNow, std::memory_order_release);
}

void UseManualClock(uint64_t startNanoseconds)
{
    g_manualNow.store(startNanoseconds, std::memory_order_release);
    SetClockSource(&ManualNow);
}

void AdvanceManualClock(uint64_t nanoseconds) { g_manualNow.fetch_add(nanoseconds, std::memory_order_acq_rel); }

uint32_t TickCountMs() { return uint32_t(NowNanoseconds() / 1000000ull); }

uint64_t PerformanceCounter() { return NowNanoseconds(); }

uint64_t PerformanceFrequency() { return 1000000000ull; }

} // namespace host
