#pragma once
// DALPursuit: interface 9 (ids 9000 to 9999), the police pursuit of the player for the pursuit
// HUD (bust/evade meter, cooldown, cost to the state, police counts, the nearest police car),
// read from the player's pursuit: the first player vehicle's AI and the AI's pursuit. Nothing here
// changes the pursuit; a value that needs the pursuit fails without one.
#include "game/data/dal/DALInterface.h"

#include <cstdint>

class DALPursuitView;
class DALLiveVehicle;

class DALPursuit final : public DALInterface {
public:
    static constexpr float kRadarRange = 300.0f;
    static constexpr float kLostSightLimit = 10.5f;
    static constexpr float kCooldownOffset = 7.0f;

    DALPursuit() : DALInterface(kDALPursuit) {}
    const char* GetName() const override { return "DALPursuit"; }
    bool GetFloat(int32_t id, float* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;
    bool GetInt(int32_t id, int32_t* out, int32_t a = -1, int32_t b = -1, int32_t c = -1) override;

    // The first player vehicle (with IVehicle), and its pursuit; null when any link is missing.
    static DALLiveVehicle* PlayerVehicle();
    static const DALPursuitView* PlayerPursuit();
    // The meter as the HUD splits it: the bust side (>= 0), the evade side (-meter below 0).
    static float BustSide(float meter) { return meter >= 0.0f ? meter : 0.0f; }
    static float EvadeSide(float meter) { return meter < 0.0f ? -meter : 0.0f; }
    // The bust side times the race status's meter factor for the player's racer (1.0 without).
    static float ScaledBustSide(float meter);
    static float CooldownLength(const DALPursuitView& pursuit);
};
