#pragma once
// What the stage lists need of the world simulation. The interface's own methods are the one
// default while the world is not installed: they do nothing.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

class IWorld {
public:
    virtual ~IWorld() = default;
    // Creates the world's attribute object when it does not exist.
    virtual void CreateWorldAttributes() {}
    // The world's attribute class binding.
    virtual void BindWorldAttributeClass() {}
    virtual void StartConnectionServer() {}
    // Enables the prop groups of the mask (re-creating their props) / disables one group.
    virtual void EnablePropGroups(uint32_t mask) { (void)mask; }
    virtual void DisablePropGroup(uint32_t group) { (void)group; }
    virtual void FreeWorldStore() {}
};

using World = Engine::ServiceSlot<IWorld>;

} // namespace FlowHooks
