/*
 * Turns a microsecond clock into race seconds by adding the time since `mStart` to a stored base,
 * with one replaceable clock and replay query shared by all timers.
 */
#include "game/gameplay/racestatus/GRaceTimer.h"

#include "game/engine/sim/SimSystem.h"

namespace {
GRaceTimer::Clock gClock = nullptr;
GRaceTimer::ReplayQuery gReplay = nullptr;
} // namespace

void GRaceTimer::SetClock(Clock clock) { gClock = clock; }

uint64_t GRaceTimer::Now() { return gClock != nullptr ? gClock() : Sim::GetTimeMicroseconds(); }

void GRaceTimer::SetReplayQuery(ReplayQuery query) { gReplay = query; }

float GRaceTimer::GetSeconds() const
{
    if (mRunning == 0 && (gReplay == nullptr || !gReplay()))
        return mSeconds;
    // Whole milliseconds since the start, as an unsigned count.
    const uint64_t ms = (Now() - mStart) / 1000u;
    // Dividing as double before narrowing keeps the milliseconds: 1234567 microseconds give 1234
    // ms and add 1.234.
    return mSeconds + float(double(ms) / 1000.0);
}

void GRaceTimer::Start()
{
    mStart = Now();
    mRunning = 1;
}

void GRaceTimer::Stop()
{
    // Read before `mRunning` is cleared, or the time since the start would be lost.
    mSeconds = GetSeconds();
    mRunning = 0;
}

void GRaceTimer::StopAt(float seconds)
{
    mSeconds = seconds;
    mRunning = 0;
}

void GRaceTimer::StartAt(float seconds)
{
    mSeconds = seconds;
    mStart = Now();
    mRunning = 1;
}

void GRaceTimer::Reset()
{
    mSeconds = 0.0f;
    mRunning = 0;
    mStart = Now();
}
