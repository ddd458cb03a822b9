#pragma once
// What the engine loop asks of the gameplay layer and the data-access layer.
#include "game/engine/services/ServiceSlot.h"

namespace Engine {

class IGameplay {
public:
    virtual ~IGameplay() = default;
    // Gameplay::ServiceFrame.
    virtual void ServiceFrame() {}
    // The data-access layer's pause permission: game phase 6, no scripted scene, a race state
    // that permits it.
    virtual bool IsPauseAllowed() { return false; }
    // The data-access layer's value 3023: an event is in progress.
    virtual bool IsEventInProgress() { return false; }
};

using Gameplay = ServiceSlot<IGameplay>;

} // namespace Engine
