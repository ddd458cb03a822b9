#pragma once
// The race status's clocks: the master race clock with its hold flag, the time limit's bonus
// time, the scripts' task time and the announced seconds, and the lap and split time tables with
// the times and places derived from them. The event's values (its starting clock value, time
// limit, lap and checkpoint counts) are passed in by the race status, which owns this object.
//
// Table indexes come from scripts: a lap outside 0..9, a checkpoint outside 0..31 or a racer
// outside 0..7 is ignored by the setters and reads as 0.
#include "game/gameplay/racestatus/GRaceTimer.h"

#include <cstdint>

class IEventParameters;

constexpr int kRaceTableLaps = 10;
constexpr int kRaceTableCheckpoints = 32;
constexpr int kRaceTableRacers = 8;

// The event values the clocks read; all 0 (no limit, no laps) without event parameters.
struct GRaceClockEvent {
    bool hasParameters = false;
    float startTime = 0.0f; // the event's starting clock value
    float timeLimit = 0.0f; // seconds; none when not above 0
    int numLaps = 0;
    int numCheckpoints = 0;
    // Read from the event parameters (all zero for null or parameters without race values).
    static GRaceClockEvent From(IEventParameters* parameters);
};

class GRaceClocks {
public:
    GRaceClocks();

    // ---- master clock ----
    // Starts the clock at the event's starting value.
    void StartMasterTimer(const GRaceClockEvent& event);
    void StopMasterTimer() { mMaster.Stop(); }
    bool IsMasterTimerRunning() const { return mMaster.IsRunning(); }
    // The clock's seconds; 0 without event parameters.
    float GetRaceTime(const GRaceClockEvent& event) const;
    GRaceTimer& MasterTimer() { return mMaster; }
    const GRaceTimer& MasterTimer() const { return mMaster; }
    // Clears both tables, stops the clock at the event's starting value and clears time-up, the
    // announced second, bonus and task time (the race status clears its sudden-death flag).
    void ResetTimers(const GRaceClockEvent& event);
    bool HasTimeLimit(const GRaceClockEvent& event) const { return event.hasParameters && event.timeLimit > 0.0f; }
    // Limit plus bonus minus race time, at least 0; 0 without a positive limit plus bonus.
    float GetTimeRemaining(const GRaceClockEvent& event) const;
    // Adds to the bonus time (the race status first logs every racer's time remaining).
    void AddBonusTime(float seconds) { mBonusTime += seconds; }
    float GetBonusTime() const { return mBonusTime; }
    // With event parameters: the bonus becomes the race time, so the full limit remains.
    void RestartTimeLimit(const GRaceClockEvent& event);
    void SetTaskTime(float seconds) { mTaskTime = seconds; }
    float GetTaskTime() const { return mTaskTime; }
    void SetMasterTimerHold(bool hold) { mHold = hold; }
    bool IsMasterTimerHeld() const { return mHold; }
    // The hold step of a challenge event with a time limit: a held running clock stops, a released
    // stopped clock runs on from its seconds.
    void ApplyHold();
    bool IsTimeUpHandled() const { return mTimeUpHandled; }
    void SetTimeUpHandled(bool on) { mTimeUpHandled = on; }
    // True (and the second stored) when int(raceTime) is past the last announced second.
    bool TakeSecondTick(float raceTime);
    int GetLastAnnouncedSecond() const { return mLastSecond; }

    // ---- time tables ----
    void SetLapTime(int lap, int racer, float seconds);
    void SetSplitTime(int lap, int checkpoint, int racer, float seconds);
    // One lap's entry, or (total) the sum of laps 0..lap, 0 as soon as one is not above 0.
    float GetLapTime(int lap, int racer, bool total) const;
    // One split, or (total) the time from the lap's start to the checkpoint; at the last
    // checkpoint the lap's final segment (entry 0) is added, 0 while it is unset.
    float GetSplitTime(int lap, int checkpoint, int racer, bool total, int numCheckpoints) const;
    // 1 + the racers (of `racerCount`, any order) with a time above 0 and below this racer's.
    int GetLapPlace(int lap, int racer, bool total, int racerCount) const;
    int GetSplitPlace(int lap, int checkpoint, int racer, int racerCount, int numCheckpoints) const;
    float GetBestLapTime(int racer, int numLaps) const;
    float GetWorstLapTime(int racer, int numLaps) const;
    int GetFastestLapCount(int racer, int numLaps, int racerCount) const;
    void ClearTables();

private:
    static bool InTable(int lap, int racer) { return lap >= 0 && lap < kRaceTableLaps && racer >= 0 && racer < kRaceTableRacers; }

    GRaceTimer mMaster;
    bool mHold = false;
    float mBonusTime = 0.0f;
    float mTaskTime = 0.0f;
    bool mTimeUpHandled = false;
    int mLastSecond = 0;
    float mLapTimes[kRaceTableLaps][kRaceTableRacers];
    float mSplitTimes[kRaceTableLaps][kRaceTableCheckpoints][kRaceTableRacers];
};

// The race time gap of one racer: its race-timer seconds minus the smallest of all `count`.
float GRaceTimeGap(const float* raceTimerSeconds, int count, int racer);
