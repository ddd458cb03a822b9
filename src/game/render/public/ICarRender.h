#pragma once
// What the rest of the game asks of the car render data: the render connections of the cars
// (found by world id), pending render infos and assets, part states and smoke, the car loader and
// its streaming headers, the car-slot tables and pools, the world object and the sun's race state.
// Reached through Seam<ICarRender>; the methods below are the do-nothing default used while the car
// render data is absent: no car has a render connection, the car loader is idle and has nothing
// installed.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

struct CarCustomisation;
class WorldModel;
struct bMatrix4;
class RideInfo;
namespace Physics::Upgrades {
class IUpgradeRideInfo;
}
namespace Attrib {
class Instance;
}

// The render side of one car.
class VehicleRenderConn {
public:
    virtual ~VehicleRenderConn() = default;
    virtual bool IsReady() const = 0;
    // 0, 3 (shift up) and 4 (shift down) are acted on; 2 is the perfect launch.
    virtual void OnDriveEvent(int event) = 0;
};

// A car type as the car part database keeps it: its category (0, 1, 2 are used), its raw `Budget`
// attribute (0 when absent) and its boolean attribute 0xd9102c65.

struct CarTypeInfo {
    int32_t category = -1;
    int32_t budget = 0;
    bool flagD9102C65 = false;
};

class ICarRender {
public:
    static constexpr const char* kSubsystem = "car render data";
    virtual ~ICarRender() = default;

    // ---- the car part database's car types ----
    // The car type id of a model-name string hash; 0 when unknown.
    virtual uint32_t GetCarTypeFromHash(uint32_t modelNameHash) { (void)modelNameHash; return 0; }
    // The record of a car type id; false when there is none.
    virtual bool FindCarTypeInfo(uint32_t carType, CarTypeInfo* out) { (void)carType, (void)out; return false; }

    // The start position and direction of the race (world coordinates): fixed starts for some
    // tracks, else the current event's start or the gameplay manager's stored one.
    virtual void GetStartPosition(bVector3* position, bVector3* direction)
    {
        *position = bVector3{0.0f, 0.0f, 0.0f};
        *direction = bVector3{0.0f, 0.0f, 0.0f};
    }

    // A world model of the model name hash (the caller owns it and deletes it through its
    // destructor), placed at `position` (SetMatrix: rows rotation, then the translation); null
    // when the pool or the model cannot give one.
    virtual WorldModel* CreateWorldModel(uint32_t modelNameHash, const bVector3& position)
    {
        (void)modelNameHash, (void)position;
        return nullptr;
    }

    // One line on what the car render side did during the run; empty while it is absent.
    virtual std::string DescribeRun() { return {}; }

    // ---- per frame ----
    // CarRenderConn::ServicePendingRenderInfos; ServiceRenderWorld.
    virtual void ServicePendingRenderInfos() {}
    virtual void ServiceRenderWorld() {}
    // The development tools' requests, served by ServiceRenderWorld: the next selectable car for
    // the player, and saving or loading the player's hot position of a slot (from 1).
    virtual void RequestNextDebugCar() {}
    virtual void RequestHotPositionSave(int slot) { (void)slot; }
    virtual void RequestHotPositionLoad(int slot) { (void)slot; }

    // ---- cars ----
    // VehicleRenderConn::Find: the render connection of the car with that world id, or null.
    virtual VehicleRenderConn* FindVehicleRenderConn(uint32_t worldId) { (void)worldId; return nullptr; }
    // CarRenderInfo::CommitPending.
    virtual void CommitPendingCarRenderAssets() {}
    // FindCarSlotByName: the part slot of the name, -1 when unknown.
    virtual int FindCarSlotByName(const char* name) { (void)name; return -1; }
    // CarRenderConn::SetPartState.
    virtual void SetPartState(VehicleRenderConn* connection, int slot, int state)
    {
        (void)connection, (void)slot, (void)state;
    }
    // VehicleRenderConn::SetSmokeOverride; (-1, -1) ends the override.
    virtual void SetSmokeOverride(VehicleRenderConn* connection, float level, float colour)
    {
        (void)connection, (void)level, (void)colour;
    }
    // Turns the cars' effect override off (a cinematic take stopped): every car's tyre effects
    // follow their own wheels again.
    virtual void ClearEffectOverride() {}

    // ---- the car loader ----
    virtual void SetCarLoaderMemory(uint32_t bytes) { (void)bytes; }
    virtual void SetCarLoaderMode(int32_t mode, bool flag) { (void)mode, (void)flag; }
    virtual bool CarLoaderBusy() { return false; }
    virtual void ReleaseCars() {}
    // The car streaming headers: start their load (the boot image of the packs' headers is asked
    // for), finish it once the image is there (the packs' headers loaded, the image given back;
    // false while the image is still on its way), both at once for a caller that cannot wait, and
    // whether they are installed.
    virtual void LoadStreamingHeaders() {}
    virtual bool FinishStreamingHeaders() { return false; }
    virtual void InstallStreamingHeadersNow() {}
    virtual bool StreamingHeadersInstalled() { return false; }
    // The terrain height under a world position that helicopters keep above; false when there is
    // no terrain there.
    virtual bool GetTerrainHeight(const bVector3& position, float* height)
    {
        (void)position, (void)height;
        return false;
    }

    // ---- tables, pools and the world object ----
    // Start-up: the vehicle render table sorted.
    virtual void SortVehicleRenderTable() {}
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
    // A car's ride information: RideInfo::Init with the model's key, then the customisation record
    // written into it (its stock parts first) when there is one, else the preset ride of the same
    // key, else the stock parts alone. Null while no ride information can be made; DestroyRideInfo
    // releases one made here.
    virtual RideInfo* CreateRideInfo(uint32_t modelKey, const CarCustomisation* customisation)
    {
        (void)modelKey, (void)customisation;
        return nullptr;
    }
    virtual void DestroyRideInfo(RideInfo* ride) { (void)ride; }
    // What a ride info holds for the physics: its installed parts, upgrade tier and slider
    // positions (RideInfo::ApplyPartsToPhysics reads them); null while none can be given.
    virtual const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo* ride)
    {
        (void)ride;
        return nullptr;
    }
    // The customisation's own parts blended into the vehicle's current physics, for a car no ride
    // information can be made for (VehicleCustomizations::PrepareHandling): false only when the
    // physics levels its handling mode names are not in the vehicle's list. True, with nothing
    // done, while the car render data is absent.
    virtual bool PrepareHandling(const CarCustomisation* customisation, Attrib::Instance& vehicleAttributes)
    {
        (void)customisation, (void)vehicleAttributes;
        return true;
    }
};
