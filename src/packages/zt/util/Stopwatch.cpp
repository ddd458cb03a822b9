/*
 * Measures time by subtracting counter readings and scaling the difference with the process-wide
 * values in gCalibration. Calibrate fills these from the start-up object or, if they are still
 * unset, from the Stopwatch constructor, and SetUnit copies the matching scale into the stopwatch.
 * Start records a reading, Stop adds the interval to the accumulated ticks, and GetTicks and
 * GetTime include an interval still running. Two hooks replace the time-stamp reading and the
 * waits during calibration.
 */
#include "packages/zt/util/Stopwatch.h"

#include "host/Clock.h"
#include "host/Thread.h"

#include <x86intrin.h>

namespace zt::core::timer {
namespace {

Calibration gCalibration;
CounterSource gTimeStampSource = nullptr;
SleepFunction gSleep = nullptr;

constexpr int kMaxMeasureSleeps = 40;

void Sleep(uint32_t ms)
{
    if (gSleep) {
        gSleep(ms);
    } else {
        host::SleepMs(ms);
    }
}

// Calibrates once at start-up, so the first stopwatch pays nothing.
struct StartupCalibration {
    StartupCalibration()
    {
        // Calibrate stores a frequency of at least 2, so the initial 1 marks values not yet
        // calibrated.
        if (gCalibration.counterFrequency < 2) {
            Calibrate();
        }
    }
} gStartupCalibration;

} // namespace

uint64_t ReadCounter()
{
    return host::PerformanceCounter();
}

uint64_t ReadTimeStampCounter()
{
    return gTimeStampSource ? gTimeStampSource() : uint64_t(__rdtsc());
}

void SetTimeStampSource(CounterSource source)
{
    gTimeStampSource = source;
}

void SetCalibrationSleep(SleepFunction sleep)
{
    gSleep = sleep;
}

// Puts the frequency back to 1, so the next Stopwatch constructed calibrates again.
void ResetCalibration()
{
    gCalibration = Calibration{};
}

const Calibration& GetCalibration()
{
    return gCalibration;
}

void Calibrate()
{
    // Measure at the highest priority the system grants (a refused hint changes nothing).
    host::ThreadHandle self = host::DuplicateCurrentThreadHandle();
    const int oldPriority = host::GetThreadPriority(self);
    host::SetThreadPriority(self, host::kPriorityTimeCritical);

    const uint64_t counterFrequency = host::PerformanceFrequency();
    uint64_t timeStampFrequency = 0;
    for (int i = 0; i < 5 && timeStampFrequency == 0; ++i) {
        const double counter = double(ReadCounter());
        const double stamp = double(ReadTimeStampCounter());
        const double ratio = stamp != 0.0 ? counter / stamp : 0.0;
        if (ratio > 0.98 && ratio < 1.02) {
            timeStampFrequency = counterFrequency; // both run at one rate
        }
    }
    if (timeStampFrequency == 0) {
        const uint64_t counter0 = ReadCounter();
        const uint64_t stamp0 = ReadTimeStampCounter();
        const uint64_t wanted = counterFrequency / 4; // 0.25 s
        uint64_t counter1 = counter0;
        uint64_t stamp1 = stamp0;
        for (int i = 0; i < kMaxMeasureSleeps && counter1 - counter0 < wanted; ++i) {
            Sleep(50);
            counter1 = ReadCounter();
            stamp1 = ReadTimeStampCounter();
        }
        const double seconds = double(counter1 - counter0) / double(counterFrequency);
        // At 10,000,000 counter ticks per second wanted is 2,500,000; a stamp that gains
        // 750,000,000 in exactly that time gives 3,000,000,000. A counter frequency of 0 makes
        // seconds NaN, which fails the test and takes the fallback.
        timeStampFrequency = (counter1 - counter0 >= wanted && seconds > 0.0 && stamp1 > stamp0)
                                 ? uint64_t(double(stamp1 - stamp0) / seconds + 0.5)
                                 : counterFrequency;
    }
    // Needs the handle, so it must come before the close.
    host::SetThreadPriority(self, oldPriority);
    host::CloseThreadHandle(self);

    Calibration c;
    c.counterFrequency = counterFrequency < 2 ? 2 : counterFrequency;
    c.timeStampFrequency = timeStampFrequency < 1 ? 1 : timeStampFrequency;
    const double f = double(c.counterFrequency);
    // Units per tick, the inverse of timeStampPerUnit: at 10 MHz a tick lasts 100 ns, so entry 0
    // is 100.
    c.counterScale[0] = float(1e9 / f);
    c.counterScale[1] = float(1e6 / f);
    c.counterScale[2] = float(1000.0 / f);
    c.counterScale[3] = float(1.0 / f);
    c.counterScale[4] = float((1.0 / 60.0) / f);
    const double t = double(c.timeStampFrequency);
    c.timeStampPerUnit[0] = t / 1e9;
    c.timeStampPerUnit[1] = t / 1e6;
    c.timeStampPerUnit[2] = t / 1000.0;
    c.timeStampPerUnit[3] = t;
    c.timeStampPerUnit[4] = t * 60.0;
    // Taking the smallest of eight pairs keeps an interruption in one of them from inflating the
    // overhead.
    uint64_t overhead = ~uint64_t(0);
    for (int i = 0; i < 8; ++i) {
        const uint64_t a = ReadCounter();
        const uint64_t b = ReadCounter();
        if (b - a < overhead) {
            overhead = b - a;
        }
    }
    c.counterOverhead = overhead;
    gCalibration = c;
}

double TicksPerUnit(int unit)
{
    return (unit >= kUnitNanoseconds && unit <= kUnitMinutes) ? gCalibration.timeStampPerUnit[unit - kUnitNanoseconds]
                                                               : 1.0;
}

Stopwatch::Stopwatch(int unit, bool startNow)
{
    if (gCalibration.counterFrequency < 2) {
        Calibrate();
    }
    SetUnit(unit);
    if (startNow) {
        Start();
    }
}

// The scale is a copy and stays as it is through a later Calibrate until SetUnit runs again. Held
// ticks belong to the counter mUnit selects, so switch to or from kUnitTimeStamp only while none
// are held.
void Stopwatch::SetUnit(int unit)
{
    mUnit = unit;
    mScale = (unit >= kUnitNanoseconds && unit <= kUnitMinutes) ? gCalibration.counterScale[unit - kUnitNanoseconds]
                                                                : 1.0f;
}

uint64_t Stopwatch::Read() const
{
    return mUnit == kUnitTimeStamp ? ReadTimeStampCounter() : ReadCounter();
}

// Keeps the accumulated ticks, so several Start and Stop pairs add up. Calling it while running
// discards the interval so far.
void Stopwatch::Start()
{
    mStart = Read();
    if (mStart == 0) {
        mStart = 1; // 0 means stopped
    }
}

uint64_t Stopwatch::RunningInterval() const
{
    if (mStart == 0) {
        return 0;
    }
    const uint64_t elapsed = Read() - mStart;
    // With an overhead of 3 ticks, 10 elapsed count as 7 and 2 count as 1, so a running stopwatch
    // never reports an empty interval.
    return elapsed > gCalibration.counterOverhead ? elapsed - gCalibration.counterOverhead : 1;
}

void Stopwatch::Stop()
{
    // Must read the interval before mStart is cleared; a stopped stopwatch adds 0.
    mAccumulated += RunningInterval();
    mStart = 0;
}

void Stopwatch::Reset()
{
    mAccumulated = 0;
    mStart = 0;
}

uint64_t Stopwatch::GetTicks() const
{
    // At 10 MHz in milliseconds, 26000 ticks give 2.6 + 0.49999, which is cut to 3.
    return uint64_t(double(mAccumulated + RunningInterval()) * double(mScale) + 0.49999);
}

float Stopwatch::GetTime() const
{
    return float(double(mAccumulated + RunningInterval()) * double(mScale));
}

} // namespace zt::core::timer
