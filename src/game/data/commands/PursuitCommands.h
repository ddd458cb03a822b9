#pragma once
// The pursuit information HUD's command: the bust and evade meters, the cooldown, the cost to the
// state and the police counters of the player's pursuit, refreshed each frame. Without a pursuit
// the fields keep their values.
#include "game/data/dal/DLCommandObject.h"

#include <cstdint>

class DALLiveVehicle;

namespace DALRacerCommands {

class PursuitCmd final : public DLCommandObject {
public:
    void Setup(DALLiveVehicle* hudVehicle, int32_t hudMode);
    void Execute() override;
    // The cooldown meter the HUD shows while the evade side is full: 1 - timer / length.
    float CooldownMeter() const;

    DALLiveVehicle* vehicle = nullptr;
    int32_t mode = 0;
    float meterBust = 0.0f;
    int32_t inPursuit = 0;
    int32_t lostSight = 0;
    float meterScaled = 0.0f;
    int32_t counter1 = 0;
    int32_t counter2 = 0;     // police cars taken out (the cops-destroyed number)
    float pursuitFloat2 = 0.0f;
    float meterEvade = 0.0f;
    float cooldownLength = 0.0f;
    float cooldownTimer = 0.0f;
    int32_t reserved = 0;
    float costToState = 0.0f;
    int32_t held = 0;
    int32_t counter3 = 0;
    int32_t counter4 = 0;     // pursuit counter 6
    int32_t counter5 = 0;     // pursuit counter 4
};

} // namespace DALRacerCommands
