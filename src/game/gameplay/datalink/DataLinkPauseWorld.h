#pragma once
// What the pause tests read of the running game beyond the data-access values: the in-game scene
// (a published scene blocks pausing until it has finished; it counts as playing while it plays),
// the fade to black of the first local player's HUD, and the screen effects of the first visual
// treatment, and the camera set of the first local player's car (the cameras own the camera sets).
#include "game/data/commands/PauseTests.h"

class DataLinkPauseWorld final : public IDALPauseWorld {
public:
    bool SceneBlocksPause() override;
    bool ScenePlaying() override;
    bool PlayerFading() override;
    bool ScreenEffectAmount(int32_t entry, float* amount) override;
    bool PlayerCameraSetRef(uint32_t* ref) override;
    uint32_t CameraSetKey(uint32_t ref) override;
    bool CollectionAllowed(uint32_t setKey, int32_t collection) override;

    // Installs the one instance behind Seam<IDALPauseWorld>.
    static void Install();
};
