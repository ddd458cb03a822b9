#pragma once
// What the stage lists need of the physics objects. The interface's own methods are the one
// default while physics is not installed: they do nothing.
#include "game/engine/services/ServiceSlot.h"

namespace FlowHooks {

class IPhysics {
public:
    virtual ~IPhysics() = default;
    // InitPhysics.
    virtual void InitPhysics() {}
    // IVehicle::ResetMode on the first player's vehicle, when there is one.
    virtual void ResetFirstPlayerVehicleMode() {}
};

using Physics = Engine::ServiceSlot<IPhysics>;

} // namespace FlowHooks
