#pragma once
// The HUD's mission settings: one record shared by the HUD elements, which draw from it. Mission
// constraints are named by their keys (0 for none).
#include <cstdint>

class IVehicle;

struct MissionHudState {
    static constexpr int kLabelSize = 64;

    // The distance-to-location element's settings.
    struct DistanceDisplay {
        bool active = false;
        IVehicle* vehicle = nullptr;
        uint32_t location = 0;
        char label[kLabelSize] = {};
        bool show = false;
    };

    uint32_t speedBreakerActive = 0;
    uint32_t timerTarget = 0;
    uint32_t distanceBarTarget = 0;
    uint32_t statusTarget = 0;
    uint32_t damageTarget = 0;
    uint32_t bossDamageTarget = 0;
    char bossLabel[kLabelSize] = {};
    DistanceDisplay distanceDisplay;
    char flasherTimerText[kLabelSize] = {};
    uint32_t flasherTimerType = 0;
    uint32_t opponentIconId = 0;
    uint32_t timerType = 0;
    uint32_t worldDamageDisplay = 0;
    uint8_t pursuitBarVisible = 0;
    uint8_t rvmVisible = 0;
    uint8_t minimapVisible = 0;
};
