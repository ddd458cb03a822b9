#include "game/gameplay/datalink/DataLinkCarSource.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/presetride.h"
#include "game/core/attrib/Instance.h"
#include "game/data/commands/PackageParts.h"
#include "game/data/db/DataLayerServices.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/VehicleCustomizations.h"

#include <cstring>

namespace {

// The vehicle a preset ride's car reference names, when that collection exists.
uint32_t DataLinkPresetVehicle(uint32_t presetKey)
{
    const Attrib::Gen::presetride ride(presetKey, nullptr);
    const Attrib::RefSpec* reference = ride.GetCarReference();
    if (reference == nullptr || reference->GetCollectionKey() == 0)
        return 0;
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* vehicles = db != nullptr ? db->GetClass(reference->GetClassKey()) : nullptr;
    if (vehicles == nullptr || vehicles->GetCollection(reference->GetCollectionKey()) == nullptr)
        return 0;
    return reference->GetCollectionKey();
}

} // namespace

void DataLinkCarSource::Install(DataLinkCarSource* source) { Seam<IFECarSource>::Install(source); }

void DataLinkCarSource::ScanPresetRides()
{
    mPresets.clear();
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* rides = db != nullptr ? db->GetClass(Attrib::Gen::presetride::kClassKey) : nullptr;
    if (rides == nullptr)
        return;
    for (uint32_t key = rides->GetFirstCollection(); key != 0 && mPresets.size() < kMaxPresetRides;
         key = rides->GetNextCollection(key)) {
        const Attrib::Collection* collection = rides->GetCollection(key);
        if (collection == nullptr || Attrib::Collection::GetKey(collection->GetParent()) != kPresetParentKey)
            continue;
        const int32_t type = ReadAttribOr<int32_t>(Attrib::Gen::presetride::kClassKey, key, kTypeKey, 0);
        if (type == kUnlistedType)
            continue;
        const uint32_t vehicle = DataLinkPresetVehicle(key);
        if (vehicle == 0)
            continue;
        FEGarageCar car;
        car.frontEndKey = FECarRecord::kFrontEndKeyFromVehicle;
        car.vehicleKey = vehicle;
        car.presetKey = key;
        car.handle = ReadAttribOr<int32_t>(Attrib::Gen::presetride::kClassKey, key, kPresetHandleKey, -1);
        car.stockType = type;
        mPresets.push_back(car);
    }
}

int32_t DataLinkCarSource::CarCount(int32_t kind)
{
    if (kind != kPreset)
        return 0;
    ScanPresetRides();
    return static_cast<int32_t>(mPresets.size());
}

bool DataLinkCarSource::GetCar(int32_t kind, int32_t index, FEGarageCar* car)
{
    if (kind != kPreset || car == nullptr || index < 0 || static_cast<size_t>(index) >= mPresets.size())
        return false;
    *car = mPresets[size_t(index)];
    return true;
}

void DataLinkCarData::Install(DataLinkCarData* data) { Seam<IDALCarData>::Install(data); }

int32_t DataLinkCarData::Tier(const FECarRecord& car)
{
    // A vehicle the database does not hold has no tier (its class's default is not read for it).
    static const uint32_t vehicles = Attrib::StringToKey("pvehicle");
    static const uint32_t tier = Attrib::StringToKey("tier");
    if (car.vehicleKey == 0 || Attrib::FindCollection(vehicles, car.vehicleKey) == nullptr)
        return 0;
    return ReadAttribOr<int32_t>(vehicles, car.vehicleKey, tier, 0);
}

int32_t DataLinkCarData::CarTypeFromHash(uint32_t nameHash)
{
    // The car part database numbers no car type 0; the car commands take -1 for none.
    const int32_t type = CarPartDatabase::GetCarTypeFromHash(nameHash);
    return type != 0 ? type : -1;
}

bool DataLinkCarData::PresetRide(uint32_t presetKey, DALPresetRide* ride)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* rides = db != nullptr ? db->GetClass(Attrib::Gen::presetride::kClassKey) : nullptr;
    if (rides == nullptr || rides->GetCollection(presetKey) == nullptr || ride == nullptr)
        return false;
    *ride = DALPresetRide{};
    const Attrib::Instance preset(rides->GetCollection(presetKey), nullptr);
    ride->partCount = static_cast<int32_t>(preset.Get(PresetRideKeys::kInstalledParts).GetLength());
    return true;
}

bool DataLinkCarData::BuildCarPart(uint32_t presetKey, int32_t index, int32_t carType, FEInstalledPart* part,
                                   int32_t* slot)
{
    const Attrib::Database* db = Attrib::Database::Get();
    const Attrib::Class* rides = db != nullptr ? db->GetClass(Attrib::Gen::presetride::kClassKey) : nullptr;
    const Attrib::Collection* collection = rides != nullptr ? rides->GetCollection(presetKey) : nullptr;
    if (collection == nullptr || index < 0 || part == nullptr || slot == nullptr)
        return false;
    const Attrib::Instance preset(const_cast<Attrib::Collection*>(collection), nullptr);
    const Attrib::Attribute parts = preset.Get(PresetRideKeys::kInstalledParts);
    const void* element = parts.IsValid() && parts.GetTypeDesc().GetSize() >= sizeof(PresetInstalledPart)
                              ? parts.GetElementPointer(static_cast<uint32_t>(index))
                              : nullptr;
    if (element == nullptr)
        return false;
    PresetInstalledPart entry;
    std::memcpy(&entry, element, sizeof entry);
    // The entry's part index is its level word; the builder finds the slot listing the collection.
    return BuildPackagePart(entry.refCollectionKey, entry.upgradeLevel, static_cast<uint32_t>(carType), part, slot);
}
