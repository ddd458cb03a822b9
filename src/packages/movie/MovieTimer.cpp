/*
 * Answers the movie's time from the first of three places that has one: an audio source whose time
 * isn't negative, the stepped sound clock, then the stopwatch. Until the first Start picks the
 * clock, the stopwatch answers.
 */
#include "packages/movie/MovieTimer.h"

#include "host/SoundClock.h"
#include "packages/movie/MovieInterfaces.h"
#include "packages/zt/util/Stopwatch.h"

#include <new>

namespace zt::movie {

// The stopwatch is built in the caller's memory; with null there is none and its time reads 0.
MovieTimer::MovieTimer(void* stopwatchMemory)
    : mStopwatch(stopwatchMemory ? new (stopwatchMemory) core::timer::Stopwatch(core::timer::kUnitMilliseconds, false)
                                 : nullptr)
{
}

MovieTimer::~MovieTimer()
{
    // Placement new needs an explicit destructor call; the memory stays the caller's.
    if (mStopwatch != nullptr)
        mStopwatch->~Stopwatch();
}

void MovieTimer::Start()
{
    // The clock is chosen at the first Start: the sound clock is stepped, or not, for the whole run.
    if (!mChosen) {
        mChosen = true;
        mStepped = host::IsSoundClockStepped();
    }
    if (mStepped) {
        // A second Start while running keeps the first start time, so no run time is lost.
        if (!mSteppedRunning) {
            mSteppedStartNs = host::SoundClockNanoseconds();
            mSteppedRunning = true;
        }
        return;
    }
    if (mStopwatch != nullptr)
        mStopwatch->Start();
}

void MovieTimer::Stop()
{
    if (mStepped) {
        if (mSteppedRunning)
            mSteppedRunNs += host::SoundClockNanoseconds() - mSteppedStartNs;
        mSteppedRunning = false;
        return;
    }
    if (mStopwatch != nullptr)
        mStopwatch->Stop();
}

float MovieTimer::GetTime() const
{
    if (mSource != nullptr) {
        const float t = mSource->GetTime();
        if (!(t < 0.0f))
            return t;
    }
    if (mStepped) {
        const uint64_t ns = mSteppedRunNs + (mSteppedRunning ? host::SoundClockNanoseconds() - mSteppedStartNs : 0);
        // Nanoseconds to milliseconds: 1,500,000 becomes 1.5.
        return float(double(ns) * 1.0e-6);
    }
    return mStopwatch != nullptr ? mStopwatch->GetTime() : 0.0f;
}

} // namespace zt::movie
