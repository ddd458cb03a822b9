#pragma once
// What events reach of the render side: scenery groups, world zones, car render data and the
// vehicle render connections.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/TargetInstance.h"

#include <cstdint>

// The render side of one car.
class VehicleRenderConn {
public:
    virtual ~VehicleRenderConn() = default;
    virtual bool IsReady() const = 0;
    // 0, 3 (shift up) and 4 (shift down) are acted on; 2 is the perfect launch.
    virtual void OnDriveEvent(int event) = 0;
};

class IRenderServices : public Targets::GlobalInstance<IRenderServices> {
public:
    virtual ~IRenderServices() = default;
    // VehicleRenderConn::Find: the render connection of the car with that world id, or null.
    virtual VehicleRenderConn* FindVehicleRenderConn(uint32_t worldId) = 0;
    // SceneryGroup::Enable / Disable by the string hash of the group name.
    virtual void EnableSceneryGroup(uint32_t nameHash, int flag) = 0;
    virtual void DisableSceneryGroup(uint32_t nameHash) = 0;
    // Marks every world zone of type 10 that contains the point (x, y) enabled or disabled.
    virtual void SetDynamicRegionZones(float x, float y, bool enable) = 0;
    // CarRenderInfo::CommitPending.
    virtual void CommitPendingCarRenderAssets() = 0;
    // ResetWorldState: props, breakables, render connections and scenery reset for the game mode.
    virtual void ResetWorldState() = 0;
};
