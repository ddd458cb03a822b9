#pragma once
// What the stage lists need of the HUD: the HUD manager's creation and the registered HUDs. The
// interface's own method is the one default while no HUD is installed: it does nothing.
#include "game/engine/services/ServiceSlot.h"

#include <cstddef>

namespace FlowHooks {

// One HUD of the global list.
class IHud {
public:
    virtual ~IHud() = default;
    // Enables the HUD's input action queue.
    virtual void EnableInputQueue() = 0;
    // The HUD's per-frame update with the frame time in seconds (blocking frames call it too).
    virtual void Update(float seconds) { (void)seconds; }
};

class IHudManager {
public:
    virtual ~IHudManager() = default;
    // FeHudManager::Create.
    virtual void CreateHudManager() {}
};

using HudManager = Engine::ServiceSlot<IHudManager>;

// The global list of registered HUDs, in registration order. A HUD is listed once.
void RegisterHud(IHud* hud);
void UnregisterHud(IHud* hud);
std::size_t HudCount();
IHud* HudAt(std::size_t index);

} // namespace FlowHooks
