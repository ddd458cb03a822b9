/*
 * Answers the game's ICarRender requests for car types, rides, debug tools and world objects
 * through one global object that is installed before main runs. A ride is made in steps: the model
 * key gives the car type, the ride is initialised for it, and then it is dressed from a
 * customisation, a preset or stock parts. World models, start positions and pools are forwarded
 * through a table of hooks, and an entry left null falls back to neutral behaviour. Debug requests
 * are only noted when they are made and are carried out later by the render world's service call.
 */
#include "game/render/cars/CarRenderData.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/presetride.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarRenderConn.h"
#include "game/render/cars/CarRenderInfo.h"
#include "game/render/cars/DebugVehicleSelection.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "game/render/cars/vinyl/VinylData.h"

#include <cstdio>
#include <cstring>

namespace {

CarRenderData gCarRenderData;
// Its members all start as constant nulls, so the table is ready before any start-up code runs,
// and hooks registered by another file's initialiser are not wiped later.
CarRenderWorldHooks gCarRenderWorldHooks;
// Objects in one file are initialised in declaration order, so this must stay below
// gCarRenderData: the installation hands out that object's address.
[[maybe_unused]] const bool gInstalled = (InstallCarRenderData(), true);

} // namespace

uint32_t CarAttributesKey(const char* carTypeName) { return Attrib::StringToLowerCaseKey(carTypeName); }

// A result below the number of reads does not say which values were missing, so callers put their
// defaults in the targets first. With three reads of which the car has two, the result is 2 and
// the third target is untouched.
int ReadCarVisualsKeys(uint32_t carAttributesKey, std::initializer_list<CarVisualsKeyRead> reads)
{
    Attrib::Collection* car = Attrib::FindCollection(kCarVisualsClassKey, carAttributesKey);
    if (car == nullptr)
        return 0;
    const Attrib::Instance attributes(car, nullptr);
    int found = 0;
    for (const CarVisualsKeyRead& read : reads) {
        if (const void* value = attributes.GetAttributePointerOfSize(read.key, 0, sizeof *read.out)) {
            // Copies the raw bits without conversion, so a float attribute arrives as its bit
            // pattern.
            std::memcpy(read.out, value, sizeof *read.out);
            ++found;
        }
    }
    return found;
}

void InstallCarRenderData()
{
    Seam<ICarRender>::Install(&gCarRenderData);
    CarPartDatabase::RegisterChunkLoaders();
    CarPresets::RegisterChunkLoaders();
    VinylSystem::RegisterVinylChunkLoaders();
    InstallCarRenderFrameHooks();
}

VehicleRenderConn* CarRenderData::FindVehicleRenderConn(uint32_t worldId)
{
    return VehicleRenderConnection::Find(worldId);
}

void CarRenderData::SetPartState(VehicleRenderConn* connection, int slot, int state)
{
    auto* c = dynamic_cast<VehicleRenderConnection*>(connection);
    // Before the attach step there is no render info, and a state sent then is dropped, not kept
    // for later.
    if (c != nullptr && c->RenderInfo != nullptr)
        c->RenderInfo->SetPartVisible(slot, state == 0); // state 1 hides the part
}

void CarRenderData::SetSmokeOverride(VehicleRenderConn* connection, float front, float rear)
{
    if (auto* c = dynamic_cast<VehicleRenderConnection*>(connection))
        c->SetWheelOverride(front, rear);
}

void CarRenderData::ClearEffectOverride() { CarEffectOverride = 0; }

std::string CarRenderData::DescribeRun()
{
    std::string line = DescribeCarRender();
    // What the global bundle's car part database holds.
    const CarPartDatabase::Table kept = CarPartDatabase::Table8(), first = CarPartDatabase::Table9(0),
                                 second = CarPartDatabase::Table9(1);
    // The first table's size is printed less the second's: sizes of 100 and 40 read as "60 + 40".
    line += "; car part database: " + std::to_string(CarPartDatabase::CarTypes().size()) + " car type(s), " +
            std::to_string(CarPartDatabase::TotalParts()) + " part(s) in " + std::to_string(CarPartDatabase::PackCount()) +
            " pack(s), " + std::to_string(CarPartDatabase::SlotOverrideCount()) + " slot override(s), kept tables of " +
            std::to_string(kept.size) + " byte(s) and " + std::to_string(first.size - second.size) + " + " +
            std::to_string(second.size) + " byte(s), part records sorted by car type in " +
            std::to_string(CarPartDatabase::SortedPackCount()) + " of the " +
            std::to_string(CarPartDatabase::PackCount()) + " pack(s)";
    if (const DebugVehicleSelection* selection = DebugVehicleSelection::Instance()) {
        line += "; debug vehicle selection: " + std::to_string(selection->Names().size()) + " car(s) (";
        for (size_t i = 0; i < selection->Names().size(); ++i)
            line += (i == 0 ? "" : ", ") + selection->Names()[i];
        line += ")";
        // The emptiness test also guards the modulo against division by zero. The modulo wraps the
        // index: with 5 names, a current value of 7 shows name 2.
        if (!selection->Names().empty())
            line += ", showing " + selection->Names()[size_t(selection->Current()) % selection->Names().size()];
        if (const IVehicle* player = PlayerVehicle())
            line += std::string(", the player drives ") + player->GetModelName();
    }
    return line;
}

// These three only store a request for ServiceRenderWorld. The first is a flag, so two calls
// before the next service count as one; for the other two, a later slot replaces the earlier one.
void CarRenderData::RequestNextDebugCar() { DebugVehicleSelection::NextCarRequest() = true; }
void CarRenderData::RequestHotPositionSave(int slot) { DebugWorld::SaveRequest() = slot; }
void CarRenderData::RequestHotPositionLoad(int slot) { DebugWorld::LoadRequest() = slot; }

void CarRenderData::ServiceRenderWorld()
{
    if (DebugVehicleSelection* selection = DebugVehicleSelection::Instance())
        selection->NextCar();
    DebugWorld::SaveHotPosition();
    DebugWorld::LoadHotPosition();
}

uint32_t CarRenderData::GetCarTypeFromHash(uint32_t modelNameHash)
{
    return uint32_t(CarPartDatabase::GetCarTypeFromHash(modelNameHash));
}

bool CarRenderData::FindCarTypeInfo(uint32_t carType, CarTypeInfo* out)
{
    // The id is tried first, so a number that matches one car type's id and another's key gives
    // the one with that id.
    const CarTypeRecord* record = CarPartDatabase::FindCarTypeById(int32_t(carType));
    if (record == nullptr)
        record = CarPartDatabase::FindCarTypeInfo(carType);
    // Leaves before the output is reset, so a failed lookup keeps the caller's contents.
    if (record == nullptr)
        return false;
    *out = CarTypeInfo{};
    out->category = record->typeClass;
    // A car without this collection still succeeds, with its category set and the other fields at
    // their defaults.
    if (Attrib::Collection* car = Attrib::FindCollection(kCarVisualsClassKey, CarAttributesKey(record->name))) {
        const Attrib::Instance attributes(car, nullptr);
        if (const void* budget = attributes.GetAttributePointerOfSize(kCarBudgetKey, 0, sizeof out->budget))
            std::memcpy(&out->budget, budget, sizeof out->budget);
        if (const void* flag = attributes.GetAttributePointerOfSize(kCarDummyWheelsKey, 0, 1))
            out->flagD9102C65 = *static_cast<const uint8_t*>(flag) != 0;
    }
    return true;
}

// The leading :: picks the free function; without it the method would call itself without end.
int CarRenderData::FindCarSlotByName(const char* name) { return ::FindCarSlotByName(name); }

void CarRenderData::InitCarSlotNames() { InitCarSlotNameKeys(); }

void DressRideInfo(RideInfo& ride, uint32_t modelKey, const CarCustomisation* customisation)
{
    if (customisation != nullptr) {
        customisation->WriteToRideInfo(ride);
        return;
    }
    Attrib::Collection* preset = Attrib::FindCollection(Attrib::Gen::presetride::kClassKey, modelKey);
    if (preset == nullptr) {
        CarKits::SetStockParts(ride);
        return;
    }
    VehicleCustomizations fromPreset;
    fromPreset.Clear();
    fromPreset.ReadPreset(Attrib::Instance(preset, nullptr));
    fromPreset.WriteToRideInfo(ride);
    // Reported for the first preset ride of the run only, as later rides would repeat the line for
    // every car dressed.
    static bool reported = false;
    if (!reported) {
        reported = true;
        int parts = 0;
        for (int slot = 0; slot < kNumCarSlots; ++slot)
            parts += ride.GetInstalledPart(slot) != nullptr ? 1 : 0;
        std::printf("cars: preset ride 0x%08x read into a customisation and written to its ride: %d part(s), "
                    "%d vinyl layer(s), kit %u/%u\n",
                    modelKey, parts, ride.GetVinylLayerCount(), ride.KitType, ride.KitLevel);
    }
}

RideInfo* CarRenderData::CreateRideInfo(uint32_t modelKey, const CarCustomisation* customisation)
{
    // The key serves twice: here it selects the car type, and in DressRideInfo it finds the
    // preset. An unknown type returns before anything is allocated.
    const uint32_t carType = CarTypeKeyOfVehicle(modelKey);
    if (carType == kNoCarType)
        return nullptr;
    auto* ride = new RideInfo();
    ride->Init(carType, 1, 0, 0, false, nullptr);
    DressRideInfo(*ride, modelKey, customisation);
    return ride;
}

void CarRenderData::DestroyRideInfo(RideInfo* ride) { delete ride; }

// The same object seen through its base class, so the result is valid only while the ride lives.
const Physics::Upgrades::IUpgradeRideInfo* CarRenderData::GetRideUpgrades(const RideInfo* ride) { return ride; }

bool CarRenderData::PrepareHandling(const CarCustomisation* customisation, Attrib::Instance& vehicleAttributes)
{
    // Without a customisation this succeeds and leaves the attributes as they are.
    return customisation == nullptr || customisation->PrepareHandling(vehicleAttributes);
}

// Replaces the whole table, so an entry left null in a later call removes the hook set earlier.
void SetCarRenderWorldHooks(const CarRenderWorldHooks& hooks) { gCarRenderWorldHooks = hooks; }

WorldModel* CarRenderData::CreateWorldModel(uint32_t modelNameHash, const bVector3& position)
{
    // The qualified base call skips virtual dispatch, which would lead straight back here.
    if (gCarRenderWorldHooks.createWorldModel == nullptr)
        return ICarRender::CreateWorldModel(modelNameHash, position);
    return gCarRenderWorldHooks.createWorldModel(modelNameHash, position);
}

void CarRenderData::GetStartPosition(bVector3* position, bVector3* direction)
{
    if (gCarRenderWorldHooks.findStartPosition == nullptr) {
        ICarRender::GetStartPosition(position, direction);
        return;
    }
    gCarRenderWorldHooks.findStartPosition(position, direction);
}

void CarRenderData::CreateSlotPools()
{
    // Created whether or not the render world has registered a pool hook.
    DebugVehicleSelection::CreateForGame();
    if (gCarRenderWorldHooks.createWorldModelPool != nullptr)
        gCarRenderWorldHooks.createWorldModelPool();
}

void CarRenderData::CreateSpaceNodePool()
{
    if (gCarRenderWorldHooks.createSpaceNodePool != nullptr)
        gCarRenderWorldHooks.createSpaceNodePool();
}
