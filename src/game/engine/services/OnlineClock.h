#pragma once
// The online clock values that the simulation frame reads and changes (lag, carried time,
// catch-up total), and the engine loop's steps that pass them to and from the online game layer
// (game/online/IOnline.h).
#include <cstdint>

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
