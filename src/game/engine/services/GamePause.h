#pragma once
// The game's pause counter and the automatic pause while the track streamer falls behind.
#include <cstdint>

namespace GamePause {

struct State {
    int32_t counter = 0;              // outstanding pause requests
    uint8_t streamingPauseActive = 0;
    uint8_t pausedForStreaming = 0;
};
State& GetState();
void Reset();

// In an online game: false unless the online layer lets the game pause. Otherwise, unless `force`
// is set, false unless the data-access layer allows pausing. Then counts the request; true.
bool Request(bool force);
// Counts a request down; a counter at 1 or below becomes 0. Returns the old value minus 1.
int32_t Release();
// False in an online game while the streaming pause is not set; otherwise counter > 0.
bool IsPaused();
bool IsPausedForSim();
bool IsPausedForStreaming();

} // namespace GamePause

// False while the data-access layer reports an event in progress; otherwise true when the
// simulation is paused (state 4).
bool IsGameplayPaused();

// Once per frame after the track streamer's service: holds the running game while the streamer
// must block, and releases it as soon as it need not.
void StreamingPauseCheck();
