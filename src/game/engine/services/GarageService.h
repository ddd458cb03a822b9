#pragma once
// What the engine loop asks of the garage screens.
#include "game/engine/services/ServiceSlot.h"

namespace Engine {

class IGarage {
public:
    virtual ~IGarage() = default;
    // GarageFE::ServiceDeferredCarActions.
    virtual void ServiceDeferredCarActions() {}
};

using Garage = ServiceSlot<IGarage>;

} // namespace Engine
