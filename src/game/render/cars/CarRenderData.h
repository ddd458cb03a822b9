#pragma once
// The car render data's answers to the rest of the game, as far as they are built: the car part
// database's car types and the car-slot name table. Installed as the ICarRender seam at program
// start; what it does not answer stays the interface's neutral default.
#include "game/render/public/ICarRender.h"

#include <initializer_list>

class CarRenderData : public ICarRender {
public:
    uint32_t GetCarTypeFromHash(uint32_t modelNameHash) override;
    // By car type id (also by car-type key when no id matches): its class as the category, and the
    // car's `Budget` and 0xd9102c65 attributes from its car_visuals collection.
    bool FindCarTypeInfo(uint32_t carType, CarTypeInfo* out) override;
    int FindCarSlotByName(const char* name) override;
    void InitCarSlotNames() override;
    // A ride of the vehicle's car type dressed by the customisation record, else by the preset ride
    // of the same key read into a customisation, else with its stock parts; deleted by
    // DestroyRideInfo.
    RideInfo* CreateRideInfo(uint32_t modelKey, const CarCustomisation* customisation) override;
    void DestroyRideInfo(RideInfo* ride) override;
    // The ride itself: its parts, handling mode and tuning values.
    const Physics::Upgrades::IUpgradeRideInfo* GetRideUpgrades(const RideInfo* ride) override;
    bool PrepareHandling(const CarCustomisation* customisation, Attrib::Instance& vehicleAttributes) override;
    // Answered by the render world once it has registered its hooks (below).
    WorldModel* CreateWorldModel(uint32_t modelNameHash, const bVector3& position) override;
    void GetStartPosition(bVector3* position, bVector3* direction) override;
    void CreateSlotPools() override;
    void CreateSpaceNodePool() override;

    // ---- the car loader ----
    void SetCarLoaderMode(int32_t mode, bool flag) override;
    // Requests in flight (compositing runs on by itself frame by frame).
    bool CarLoaderBusy() override;
    // Every car's load is given back; the loader then keeps only complete, unreferenced cars.
    void ReleaseCars() override;
    // The boot's car pack headers: the shared car texture and solid packs and every car type's
    // geometry pack are opened and their headers read (waiting for them), and the vinyl file's
    // index is read.
    void LoadStreamingHeaders() override;
    bool FinishStreamingHeaders() override;
    void InstallStreamingHeadersNow() override;
    bool StreamingHeadersInstalled() override;
    // Each frame: every vehicle of the world has its render data loaded through the car loader
    // (and gives it back when it goes); the loader's running skin composition advances.
    void ServicePendingRenderInfos() override;
    // The car render connection of a vehicle (the first of its world id).
    VehicleRenderConn* FindVehicleRenderConn(uint32_t worldId) override;
    void SetPartState(VehicleRenderConn* connection, int slot, int state) override;
    void SetSmokeOverride(VehicleRenderConn* connection, float front, float rear) override;
    void ClearEffectOverride() override;
    std::string DescribeRun() override;
    // The main service's car work: the debug tools' requests (the next debug vehicle, then saving
    // and loading a hot position).
    void ServiceRenderWorld() override;
    void RequestNextDebugCar() override;
    void RequestHotPositionSave(int slot) override;
    void RequestHotPositionLoad(int slot) override;
};

// What the render world answers for the car render data: world models by model name hash, the
// quick game's start position and the world-model and space-node pools. It registers them at
// program start; a null entry keeps the interface's neutral answer.
struct CarRenderWorldHooks {
    WorldModel* (*createWorldModel)(uint32_t modelNameHash, const bVector3& position) = nullptr;
    void (*findStartPosition)(bVector3* position, bVector3* direction) = nullptr;
    void (*createWorldModelPool)() = nullptr;
    void (*createSpaceNodePool)() = nullptr;
};
void SetCarRenderWorldHooks(const CarRenderWorldHooks& hooks);

// The car_visuals attribute class and the car attributes' keys.
constexpr uint32_t kCarVisualsClassKey = 0xa5b543b7;
constexpr uint32_t kCarDummyWheelsKey = 0xd9102c65;
constexpr uint32_t kCarBudgetKey = 0xb91f514f; // "Budget"

// The car_visuals collection key of a car type name: the lower-case attribute key of the name.
uint32_t CarAttributesKey(const char* carTypeName);

// One 32-bit value of a car's car_visuals attributes, by attribute key, and where it goes.
struct CarVisualsKeyRead {
    uint32_t key;
    uint32_t* out;
};
// Copies each asked value of the car_visuals collection `carAttributesKey` (element 0) into its
// place; a value the car does not have leaves its place as it was. The number of values found (0
// when the car has no collection).
int ReadCarVisualsKeys(uint32_t carAttributesKey, std::initializer_list<CarVisualsKeyRead> reads);

void InstallCarRenderData();

// Dresses a ride: by the customisation record, else by the preset ride of the vehicle's key read
// into a customisation, else with its stock parts.
void DressRideInfo(RideInfo& ride, uint32_t modelKey, const CarCustomisation* customisation);
