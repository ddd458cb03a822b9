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

    // An event runs while the game status is in its event mode (1); the player's pursuit is the
    // vehicle AI's current one; a running mission keeps the pursuit flags during its event.
    bool IsEventRunning() override;
    GPursuitSample GetPursuit() override;
    bool KeepPursuitFlagsInEvent() override;
    // The renderer's first visual treatment.
    void SetVisualTreatmentEvading(bool evading) override;

    int GameFlowState() override;
    bool InGameCinematicExists() override;
    // Free: the game not paused, no cinematic holding the camera, and the player's car in no
    // pursuit.
    bool IsPlayerFree() override;
    PlayerVehicle GetPlayerVehicle() override;
};
