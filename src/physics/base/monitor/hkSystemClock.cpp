#include "physics/base/monitor/hkSystemClock.h"

#include <atomic>

#include "host/Clock.h"
#include "physics/base/monitor/hkMonitorStream.h"

namespace {
std::atomic<uint64_t> s_ticksPerSecond{0};
} // namespace

uint64_t hkSystemClock::readSystemTicks()
{
    hkSystemClock* c = getInstancePtr();
    return c ? c->readTicks() : 0;
}

uint64_t hkSystemClock::readSystemTicksPerSecond()
{
    hkSystemClock* c = getInstancePtr();
    return c ? c->ticksPerSecond() : 0;
}

float hkSystemClock::ticksToSeconds(int64_t ticks, int64_t ticksPerSecond)
{
    return static_cast<float>(double(ticks) / double(ticksPerSecond));
}

void* hkWindowsSystemClock::create()
{
    return static_cast<hkReferencedObject*>(hkCreateObject<hkWindowsSystemClock>());
}

void hkWindowsSystemClock::resetCalibration()
{
    s_ticksPerSecond = 0;
}

uint64_t hkWindowsSystemClock::readTicks()
{
    return hkMonitorStream::getTimerValue();
}

uint64_t hkWindowsSystemClock::ticksPerSecond()
{
    const uint64_t cached = s_ticksPerSecond.load();
    if (cached != 0) {
        return cached;
    }
    double best = 1000000.0;
    bool measured = false;
    for (int trial = 0; trial < 10; ++trial) {
        const uint64_t t0 = readTicks();
        const uint64_t p0 = host::PerformanceCounter();
        volatile uint32_t x = 3;
        for (int i = 0; i < 5000; ++i) {
            x = x * x + x;
        }
        // The second pair is read in the other order, so the counter's span lies within the
        // ticks' span: a thread put off between two reads can only make a ratio larger, and the
        // smallest ratio stays the true one. (Read in the first order, a pause between the last
        // two reads shrank that trial's ratio, and the smallest ratio took it: on a loaded
        // machine the rate came out several times too low.)
        const uint64_t p1 = host::PerformanceCounter();
        const uint64_t t1 = readTicks();
        if (p1 <= p0) {
            continue; // a clock that did not move (a stopped test clock) gives no ratio
        }
        const double ratio = double(t1 - t0) / double(p1 - p0);
        if (ratio > 0 && ratio < best) {
            best = ratio;
            measured = true;
        }
    }
    // Without a measurement the two counters are taken to tick together (they read one clock).
    const double rate = (measured ? best : 1.0) * double(host::PerformanceFrequency());
    uint64_t result = static_cast<uint64_t>(rate);
    if (result == 0) {
        result = 1;
    }
    s_ticksPerSecond = result;
    return result;
}
