#pragma once
// The HUD's racer commands: the digital tachometer (speed, gear, needle, launch window) and the
// pursuit and distance information. Set-up takes the HUD's vehicle; Execute refreshes the fields
// each frame and returns without touching them when an interface is missing.
#include "game/data/dal/DLCommandObject.h"

#include <cstdint>

class DALLiveVehicle;

namespace DALRacerCommands {

class TachCmd final : public DLCommandObject {
public:
    static constexpr double kKmhPerMetrePerSecond = 3.5999999046325684;
    static constexpr double kMphPerMetrePerSecond = 2.236989974975586;

    void Setup(DALLiveVehicle* hudVehicle);
    void Execute() override;

    DALLiveVehicle* vehicle = nullptr;
    float speed = 0.0f;
    int32_t speedUnits = 1;
    int32_t gear = 1;
    int32_t transmissionValue = 1;
    float rpm = 0.0f;
    float maxRpm = 0.0f;
    float engineValue = 0.0f;
    int32_t shownGear = 0;
    int32_t shifting = 0;
    int32_t launchWindow = 0;
    uint8_t inputDisabled = 0;
};

class PositionCmd final : public DLCommandObject {
public:
    static constexpr int32_t kModeDistanceToRival = 12;

    void Setup(DALLiveVehicle* hudVehicle, int32_t hudMode);
    void Execute() override;

    DALLiveVehicle* vehicle = nullptr;
    int32_t mode = 0;
    float eventValue = 0.0f;
    float racerValue = 0.0f;
    float distance = 0.0f;
};

} // namespace DALRacerCommands
