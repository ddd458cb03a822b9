/*
 * Keeps a race's clock and works out from it the time left, and from the lap and split tables the
 * totals and places. The event's values come in with each call, and without event parameters both
 * race time and time remaining read as 0. In the tables 0 means no time yet, so a total gives up
 * on such an entry and a place ignores a rival who has one. Places use the same getters that
 * return the times, so the two agree.
 */
#include "game/gameplay/racestatus/GRaceClocks.h"

#include "game/gameplay/race/GRaceParametersImpl.h"

#include <algorithm>
#include <cstring>

GRaceClockEvent GRaceClockEvent::From(IEventParameters* parameters)
{
    GRaceClockEvent e;
    if (parameters == nullptr)
        return e;
    e.hasParameters = true;
    // The limit comes from the interface and the other values from the implementation class, so
    // parameters of another type leave those fields at 0 while hasParameters is still true.
    if (auto* race = dynamic_cast<GRaceParameters*>(parameters))
        e.timeLimit = race->GetTimeLimit();
    if (auto* impl = dynamic_cast<GRaceParametersImpl*>(parameters)) {
        e.startTime = impl->GetStartTime();
        e.numLaps = impl->GetNumLaps();
        e.numCheckpoints = impl->GetNumCheckpoints();
    }
    return e;
}

GRaceClocks::GRaceClocks()
{
    ClearTables();
    mMaster.Reset();
}

void GRaceClocks::StartMasterTimer(const GRaceClockEvent& event)
{
    const float x = event.hasParameters ? event.startTime : 0.0f;
    mMaster.SetStoredSeconds(x);
    mMaster.SetStart(GRaceTimer::Now());
    mMaster.SetStoredSeconds(mMaster.GetSeconds());
    mMaster.Start();
}

float GRaceClocks::GetRaceTime(const GRaceClockEvent& event) const
{
    return event.hasParameters ? mMaster.GetSeconds() : 0.0f;
}

// The hold flag is left as it was. With the hold off, the next ApplyHold finds a stopped clock and
// sets it running again.
void GRaceClocks::ResetTimers(const GRaceClockEvent& event)
{
    ClearTables();
    const float x = event.hasParameters ? event.startTime : 0.0f;
    mMaster.SetStoredSeconds(mMaster.GetSeconds());
    mMaster.SetRunning(false);
    mMaster.SetStoredSeconds(x);
    mMaster.SetStart(GRaceTimer::Now());
    mTimeUpHandled = false;
    mLastSecond = 0;
    mBonusTime = 0.0f;
    mTaskTime = 0.0f;
}

float GRaceClocks::GetTimeRemaining(const GRaceClockEvent& event) const
{
    if (!event.hasParameters)
        return 0.0f;
    // Bonus time counts even when the event's own limit is 0. With a limit of 60 and a bonus of
    // 15, a race time of 70 leaves 5 and a race time of 80 leaves 0.
    const float t = event.timeLimit + mBonusTime;
    if (!(t > 0.0f))
        return 0.0f;
    return std::max(0.0f, t - GetRaceTime(event));
}

void GRaceClocks::RestartTimeLimit(const GRaceClockEvent& event)
{
    if (event.hasParameters)
        mBonusTime = GetRaceTime(event);
}

void GRaceClocks::ApplyHold()
{
    // Acts only when the clock and the flag disagree, so repeated calls neither restart nor stop
    // it twice.
    if (mHold && mMaster.IsRunning())
        mMaster.Stop();
    else if (!mHold && !mMaster.IsRunning())
        mMaster.StartAt(mMaster.GetSeconds());
}

bool GRaceClocks::TakeSecondTick(float raceTime)
{
    const int second = int(raceTime);
    // Second 0 gives no tick, since the stored second starts at 0. A jump from 3.9 to 6.2 gives a
    // single tick, for 6.
    if (second <= mLastSecond)
        return false;
    mLastSecond = second;
    return true;
}

void GRaceClocks::SetLapTime(int lap, int racer, float seconds)
{
    if (InTable(lap, racer))
        mLapTimes[lap][racer] = seconds;
}

void GRaceClocks::SetSplitTime(int lap, int checkpoint, int racer, float seconds)
{
    if (InTable(lap, racer) && checkpoint >= 0 && checkpoint < kRaceTableCheckpoints)
        mSplitTimes[lap][checkpoint][racer] = seconds;
}

float GRaceClocks::GetLapTime(int lap, int racer, bool total) const
{
    if (!total)
        return InTable(lap, racer) ? mLapTimes[lap][racer] : 0.0f;
    if (lap < 0 || racer < 0 || racer >= kRaceTableRacers)
        return 0.0f;
    float sum = 0.0f;
    // A lap above 9 is capped here, so the total then covers the whole table.
    for (int i = 0; i <= std::min(lap, kRaceTableLaps - 1); ++i) {
        const float t = mLapTimes[i][racer];
        if (!(t > 0.0f))
            return 0.0f;
        sum += t;
    }
    return sum;
}

float GRaceClocks::GetSplitTime(int lap, int checkpoint, int racer, bool total, int numCheckpoints) const
{
    if (!InTable(lap, racer))
        return 0.0f;
    if (!total)
        return checkpoint >= 0 && checkpoint < kRaceTableCheckpoints ? mSplitTimes[lap][checkpoint][racer] : 0.0f;
    const int n = std::min(numCheckpoints, kRaceTableCheckpoints);
    float sum = 0.0f;
    // Checkpoints 1, 2, ... up to and including `checkpoint`, but before the last one.
    for (int c = 1; c <= checkpoint && c < n; ++c) {
        const float t = mSplitTimes[lap][c][racer];
        if (!(t > 0.0f))
            return 0.0f;
        sum += t;
    }
    if (checkpoint == n) {
        const float last = mSplitTimes[lap][0][racer];
        return last > 0.0f ? sum + last : 0.0f;
    }
    return sum;
}

int GRaceClocks::GetLapPlace(int lap, int racer, bool total, int racerCount) const
{
    const float t = GetLapTime(lap, racer, total);
    int place = 1;
    for (int i = 0; i < std::min(racerCount, kRaceTableRacers); ++i) {
        if (i == racer)
            continue;
        const float other = GetLapTime(lap, i, total);
        // Equal times share a place: 50, 48 and 48 rank 3, 1 and 1.
        if (other > 0.0f && other < t)
            ++place;
    }
    return place;
}

int GRaceClocks::GetSplitPlace(int lap, int checkpoint, int racer, int racerCount, int numCheckpoints) const
{
    const float t = GetSplitTime(lap, checkpoint, racer, true, numCheckpoints);
    int place = 1;
    for (int i = 0; i < std::min(racerCount, kRaceTableRacers); ++i) {
        if (i == racer)
            continue;
        const float other = GetSplitTime(lap, checkpoint, i, true, numCheckpoints);
        if (other > 0.0f && other < t)
            ++place;
    }
    return place;
}

float GRaceClocks::GetBestLapTime(int racer, int numLaps) const
{
    if (racer < 0 || racer >= kRaceTableRacers)
        return 0.0f;
    // The search starts from lap 0, so the result stays 0 while that lap has no time.
    float best = mLapTimes[0][racer];
    for (int lap = 1; lap < std::min(numLaps, kRaceTableLaps); ++lap) {
        const float t = mLapTimes[lap][racer];
        if (t > 0.0f && t < best)
            best = t;
    }
    return best;
}

float GRaceClocks::GetWorstLapTime(int racer, int numLaps) const
{
    if (racer < 0 || racer >= kRaceTableRacers)
        return 0.0f;
    float worst = mLapTimes[0][racer];
    for (int lap = 1; lap < std::min(numLaps, kRaceTableLaps); ++lap) {
        const float t = mLapTimes[lap][racer];
        if (t > 0.0f && t > worst)
            worst = t;
    }
    return worst;
}

int GRaceClocks::GetFastestLapCount(int racer, int numLaps, int racerCount) const
{
    int count = 0;
    // A shared fastest lap counts for each racer who drove it, because ties both rank 1.
    for (int lap = 0; lap < std::min(numLaps, kRaceTableLaps); ++lap)
        if (GetLapPlace(lap, racer, false, racerCount) == 1)
            ++count;
    return count;
}

void GRaceClocks::ClearTables()
{
    // The tables have no initializers in the class, so the constructor relies on this call before
    // anything reads them.
    std::memset(mLapTimes, 0, sizeof mLapTimes);
    std::memset(mSplitTimes, 0, sizeof mSplitTimes);
}

float GRaceTimeGap(const float* raceTimerSeconds, int count, int racer)
{
    if (racer < 0 || racer >= count)
        return 0.0f;
    // Entries of 0 are not skipped here, unlike in the tables. For 12.5, 10 and 11 the first
    // racer's gap is 2.5 and the second's is 0.
    float smallest = raceTimerSeconds[racer];
    for (int i = 0; i < count; ++i)
        smallest = std::min(smallest, raceTimerSeconds[i]);
    return raceTimerSeconds[racer] - smallest;
}
