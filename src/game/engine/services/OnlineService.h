#pragma once
// What the engine loop asks of the online game layer, and the online clock values that the
// simulation frame reads and changes (lag, carried time, catch-up total).
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace Engine {

class IOnline {
public:
    virtual ~IOnline() = default;
    // OnlineUpdate: the per-frame online update.
    virtual void UpdateOnline() {}
    // The online clock's last measured frame delta in seconds.
    virtual float GetFrameDelta() { return 0.0f; }
    // True once a clock-sync message has set the online clock.
    virtual bool IsClockSynced() { return false; }
    // Measures the new frame delta (UpdateOnlineClockStats).
    virtual void UpdateClockStats() {}
    // Synced, and the active online game's race timer runs.
    virtual bool IsClockRunning() { return false; }
    // The online layer's part of ApplyOnlineCatchUp: the burst to the local online player and
    // the microseconds to the race status.
    virtual void ApplyCatchUp(uint64_t microseconds, bool burst) { (void)microseconds, (void)burst; }
    // An active online game with its peer connection and a game status.
    virtual bool IsGameActive() { return false; }
    // Whether the online layer lets the game pause.
    virtual bool IsPauseAllowed() { return false; }
};

using Online = ServiceSlot<IOnline>;

} // namespace Engine

// The online clock values kept by the engine loop.
struct OnlineClock {
    float lag = 0.0f;             // seconds behind, to be caught up
    float carry = 0.0f;           // seconds carried to the next frame, never stored above 10000
    uint64_t catchUpTotal = 0;    // microseconds caught up so far
};
OnlineClock& GetOnlineClock();

constexpr float kOnlineCarryCeiling = 10000.0f;

float GetOnlineFrameDelta();
bool IsOnlineClockSynced();
void UpdateOnlineClockStats();
bool IsOnlineClockRunning();
// measured delta + carried time.
float SumOnlineStep(float delta, float carry);
// Stores the carried time, 10000 when the value is not below 10000.
void SetOnlineTimeCarry(float seconds);
// While the clock runs and the game is held for streaming, adds the last tick time to the lag.
void AdvanceOnlineRaceTimer();
// Hands the catch-up on to the online layer.
void ApplyOnlineCatchUp(uint64_t microseconds, bool burst);
void OnlineUpdate();
