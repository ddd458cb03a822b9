#pragma once
// The clocks of a race: a plain timer value read against the simulation's microsecond clock. The
// race status keeps one as its master clock and every racer record three (race, lap, split).
// The clock it reads is injectable, so tests and replays see the same times on every run.
#include <cstdint>

class GRaceTimer {
public:
    // The source of "now" in microseconds of simulated time; null restores the simulation's clock.
    using Clock = uint64_t (*)();
    static void SetClock(Clock clock);
    static uint64_t Now();
    // Whether a replay records or plays back (the timer then reads as running); null: never.
    using ReplayQuery = bool (*)();
    static void SetReplayQuery(ReplayQuery query);

    // Running, or while a replay is active: the stored seconds plus the whole milliseconds since
    // the start; otherwise the stored seconds.
    float GetSeconds() const;
    void Start();
    void Stop();
    // Stores `seconds` and stops the timer (a finish time set from outside).
    void StopAt(float seconds);
    // Starts counting from `seconds`: the timer reads `seconds` now and runs on.
    void StartAt(float seconds);
    // Moves the start earlier by `deltaMicroseconds`, so a running timer reads that much more.
    void Shift(int64_t deltaMicroseconds) { mStart -= uint64_t(deltaMicroseconds); }
    // Seconds 0, stopped, start at now.
    void Reset();

    bool IsRunning() const { return mRunning != 0; }
    uint64_t GetStart() const { return mStart; }
    float GetStoredSeconds() const { return mSeconds; }
    void SetStart(uint64_t start) { mStart = start; }
    void SetStoredSeconds(float seconds) { mSeconds = seconds; }
    void SetRunning(bool running) { mRunning = running ? 1 : 0; }

private:
    uint64_t mStart = 0;
    float mSeconds = 0.0f;
    uint8_t mRunning = 0;
};
