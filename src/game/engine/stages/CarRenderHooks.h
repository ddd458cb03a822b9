#pragma once
// What the stage lists need of the car render data and the car loader. The interface's own methods
// are the one default while they are not installed: they do nothing, and the car loader is idle.
#include "game/engine/services/ServiceSlot.h"

#include <cstdint>

namespace FlowHooks {

class ICarRender {
public:
    virtual ~ICarRender() = default;
    virtual void SetCarLoaderMemory(uint32_t bytes) { (void)bytes; }
    virtual void SetCarLoaderMode(int32_t mode, bool flag) { (void)mode, (void)flag; }
    virtual bool CarLoaderBusy() { return false; }
    virtual void ReleaseCars() {}
    // Fills the name key of every row of the car-slot name table.
    virtual void InitCarSlotNames() {}
    // Creates "CarPartModelPool" and the car, ride-info, vinyl-layer, damage and world-model slot
    // pools, the debug selections and the debug world.
    virtual void CreateSlotPools() {}
    // Creates "SpaceNodeSlotPool".
    virtual void CreateSpaceNodePool() {}
    virtual void ClearCarRenderTable() {}
    virtual void CreateWorldObject() {}
    virtual void DeleteWorldObject() {}
    virtual void ReleaseCarRenderData() {}
    virtual void ReleaseWorldResources() {}
    virtual void SunEnterRace() {}
    // The car streaming headers: start their load, and whether they are installed.
    virtual void LoadStreamingHeaders() {}
    virtual bool StreamingHeadersInstalled() { return true; }
    // Starts a race straight from the benchmark's race settings.
    virtual void StartBenchmarkRace() {}
};

using CarRender = Engine::ServiceSlot<ICarRender>;

} // namespace FlowHooks
