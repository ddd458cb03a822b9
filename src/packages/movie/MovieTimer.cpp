#include "packages/movie/MovieTimer.h"

#include "packages/movie/MovieInterfaces.h"
#include "packages/zt/util/Stopwatch.h"

#include <new>

namespace zt::movie {

MovieTimer::MovieTimer(void* stopwatchMemory)
    : mStopwatch(stopwatchMemory ? new (stopwatchMemory) core::timer::Stopwatch(core::timer::kUnitMilliseconds, false)
                                 : nullptr)
{
}

MovieTimer::~MovieTimer()
{
    if (mStopwatch != nullptr)
        mStopwatch->~Stopwatch();
}

void MovieTimer::Start()
{
    if (mStopwatch != nullptr)
        mStopwatch->Start();
}

void MovieTimer::Stop()
{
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
    return mStopwatch != nullptr ? mStopwatch->GetTime() : 0.0f;
}

} // namespace zt::movie
