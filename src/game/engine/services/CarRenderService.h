#pragma once
// What the engine loop asks of the car render connections.
#include "game/engine/services/ServiceSlot.h"

namespace Engine {

class ICarRender {
public:
    virtual ~ICarRender() = default;
    // CarRenderConn::ServicePendingRenderInfos.
    virtual void ServicePendingRenderInfos() {}
    // ServiceRenderWorld.
    virtual void ServiceRenderWorld() {}
};

using CarRender = ServiceSlot<ICarRender>;

} // namespace Engine
