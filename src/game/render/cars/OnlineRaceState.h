#pragma once
// The state of an online race from loading through the countdown to the end, and its race timer in
// ticks of 1/4000 s that closes a race running longer than 30 minutes.
#include "game/render/cars/OnlineCarPorts.h"

#include <cstdint>

class OnlineRaceState {
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kLoading = 4;
    static constexpr int32_t kWaitingForStart = 5;
    static constexpr int32_t kRacing = 6;
    static constexpr int32_t kOver = 7;
    static constexpr float kTickSeconds = 0.00025f;
    static constexpr float kRaceLimitSeconds = 1800.0f;

    // The one race state of the program.
    static OnlineRaceState& Get();

    OnlineRaceState() { Init(); }
    void Init();
    void SetState(int32_t s) { state = s; }
    void SetStartTime(float t)
    {
        startTime = t;
        startTimeSet = 1;
    }
    void Reset()
    {
        startTimeSet = 0;
        state = kOver;
    }
    float GetTimeToStart(const IOnlineCarWorld& world) const { return startTime - world.OnlineClockSeconds(); }
    void RestartTimer(const IOnlineCarWorld& world);
    void CheckTimeout(IOnlineCarWorld& world);
    // Once per frame.
    void Update(IOnlineCarWorld& world);

    int32_t state = kIdle;
    float startTime = 0.0f;
    uint8_t startTimeSet = 0;
    float timeLeftAtStart = 0.0f;
    uint8_t roundLoadedSent = 0;
    uint32_t roundValue = 0; // the round value of the last round the peers asked to load
    int32_t elapsedTicks = 0;
    float deadline = kRaceLimitSeconds;
    float lastSessionTime = 0.0f;
};
