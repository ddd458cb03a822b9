#pragma once
// The gameplay manager's view of the running game, as the program answers it: the game-flow
// phase, the in-game cinematics, whether the player is free, and the first local player's vehicle.
// These decide whether a career presentation (a movie, a voice-over, the announcements of a
// finished event, a deferred autosave) may start now. Without it the manager keeps its absent
// world, which never allows one.
#include "game/gameplay/manager/GManager.h"

class GManagerGameWorld final : public GManagerWorld {
public:
    // Makes the program's world the gameplay manager's (nothing when there is no manager).
    static void Install();

    int GameFlowState() override;
    bool InGameCinematicExists() override;
    // Free: the game not paused, no cinematic holding the camera, and the player's car in no
    // pursuit.
    bool IsPlayerFree() override;
    PlayerVehicle GetPlayerVehicle() override;
};
