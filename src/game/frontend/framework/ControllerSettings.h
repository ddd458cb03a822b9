#pragma once
// The user profile's per-player controller settings: the options screens write them; the players
// read their vibration setting.
#include <cstdint>

struct ControllerSettings {
    static constexpr int kPlayers = 4;
    uint8_t vibration = 1;   // rumble on
    uint8_t invertY = 0;
    uint8_t scheme = 0;      // the control scheme the button glyphs show
    uint8_t controllerKind = 0;
};

// The record of a player (0..3), null for other indices.
ControllerSettings* FEGetControllerSettings(int player);
