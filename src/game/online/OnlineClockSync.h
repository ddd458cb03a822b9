#pragma once
// The synchronised online clock: session milliseconds since the online layer started (32-bit,
// wrapping), the clock set from answered clock-sync samples, the four best samples (smallest half
// round trip first) and their mean offset, the correction the simulation loop's catch-up steps
// add (the loop keeps the pending time and the carry, game/engine/services/OnlineClock.h), and
// the latency tiers.
#include <cstdint>

class OLMSG_ClockSync;

// What the clock reads of and changes in the active online game (kept by its manager).
struct OnlineActiveGameState {
    bool exists = false;
    int32_t raceState = 0;
    bool raceRunning = false;
    bool remoteCarsReady = false;
};
OnlineActiveGameState& GetOnlineActiveGameState();

// The millisecond tick source (the host's tick count unless a test puts its own).
using OnlineTickSource = uint32_t (*)();
void SetOnlineTickSource(OnlineTickSource source); // null: the host's
// Takes the session base from the tick source (the online layer starting).
void StartOnlineSession();
// Current tick − base, in 32-bit unsigned arithmetic (survives the wrap).
uint32_t OnlineSessionMilliseconds();
float OnlineSessionSeconds();

// 0 for L ≤ 150 ms, 1 for ≤ 250, 2 for ≤ 350, 3 for ≤ 500, else 4.
int32_t OnlineLatencyTier(float latencyMs);

class OnlineClockSync {
public:
    static constexpr float kEmptyKey = 10000000.0f;
    static constexpr int kSamples = 4;
    struct Sample {
        int64_t offset = 0;    // microseconds
        uint64_t local = 0;    // microseconds
        float key = kEmptyKey; // half round trip, milliseconds
    };

    bool IsSynced() const { return mSynced; }
    // A sample is kept: the clock has been set since its samples were last emptied.
    bool HasSamples() const { return mSamples[0].key < kEmptyKey; }
    bool IsRunning() const;
    float SyncedSeconds() const;
    // ((offset average + correction + simulation µs) / 1000) / 1000.
    float ClockSeconds(uint64_t simulationMicroseconds) const;
    void ApplySync(float seconds);
    // Race-running and remote-cars-ready go down (a setting of the clock, the next event's
    // preparation); a clock that was running keeps where it stands against the session, to be
    // taken up when the car states start again.
    void StopRaceFlags();
    void ClearSamples();
    void AddSample(int64_t delay, uint64_t local, float key);
    // An answered OLMSG_ClockSync; true when it set the clock (unsynced or no samples kept), which
    // clears race-running and remote-cars-ready. A later sample with a shorter round trip than
    // every sample kept sets the synced seconds again, leaving the race flags as they are.
    bool TakeAnsweredSample(const OLMSG_ClockSync& sample);
    // Frame seconds since the last update; with 10 samples and race state 1, race state 2 (and
    // true: the caller switches the gameplay to game mode 2).
    bool UpdateStats();
    float FrameSeconds() const { return mFrameSeconds; }
    // A catch-up step of the simulation loop, in microseconds, joins the correction.
    void AddCorrection(uint64_t microseconds) { mCorrection += int64_t(microseconds); }
    int64_t Correction() const { return mCorrection; }
    // The clock stops running (set again while its race ran): where it stands against the session
    // (correction + owed µs + simulation µs − session µs) is kept, to be taken up when the car
    // states start again. The owed microseconds are the loop's pending catch-up and carried time,
    // which the new setting empties. A standing already kept stays.
    void HoldAgainstSession(uint64_t simulationMicroseconds, int64_t owedMicroseconds = 0);
    // The car states start again: the time the simulation lost against the session while the clock
    // stood held (a loading's long frames, which no catch-up takes up while no race runs) joins the
    // correction, so that the clock reads on as the peers' clocks do. The microseconds added (0 with
    // no standing kept); the standing is then given up.
    int64_t ResumeAgainstSession(uint64_t simulationMicroseconds);
    int64_t OffsetAverage() const { return mOffsetAverage; }
    uint64_t SampleCount() const { return mSampleCount; }
    const Sample& SampleAt(int i) const { return mSamples[i]; }
    // The active game ended: unsynced, no samples.
    void Reset();

private:
    bool mSynced = false;
    float mSyncValue = 0.0f;
    uint32_t mSyncTick = 0;
    uint32_t mStatsTick = 0;
    float mFrameSeconds = 0.0f;
    int64_t mCorrection = 0;
    Sample mSamples[kSamples];
    int64_t mOffsetAverage = 0;
    uint64_t mSampleCount = 0;
    bool mHeld = false;
    int64_t mHeldStanding = 0;
};
OnlineClockSync& GetOnlineClockSync();

// One catch-up step of the simulation loop: the microseconds join the clock's correction; a jump
// (the step took the whole pending time above the threshold) is told to the first local player's
// online interface while an online game is active; a race timed on the online clock shifts its
// timers by the same microseconds.
void OnOnlineClockCorrected(uint64_t microseconds, bool jumped);
