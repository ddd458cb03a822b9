#pragma once
// What events reach of the game-flow stages: reloading the track of the running game.
#include "game/engine/events/targets/TargetInstance.h"

class IGameFlowServices : public Targets::GlobalInstance<IGameFlowServices> {
public:
    virtual ~IGameFlowServices() = default;
    // ReloadTrack: unloads and loads the running game's track again.
    virtual void ReloadTrack() = 0;
};
