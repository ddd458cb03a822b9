/*
 * Carries out the commands that add or remove the player's cars and works out the garage figures,
 * leaving results in the commands' public fields. Copying and removing records is delegated to
 * CarGarage, while attributes, prices and ratings come through Seam<IDALCarData>. CreateCareerCar
 * runs CreateCustomizableCar and then publishes the new handle through DALManager. GetSliderStats
 * works in two phases: construction records a baseline for the ride, and Execute measures the
 * ride's present parts against it.
 */
#include "game/data/commands/CarFigureCommands.h"

#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/commands/PackageParts.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <new>

namespace {

constexpr uint32_t kPartCopyMask = 0xF0018;
constexpr double kResaleFactor = 0.30000001192092896;   // single-precision 0.3
constexpr double kMphPerMetrePerSecond = 0.4470300078392029;
constexpr double kKmhPerMetrePerSecond = 3.5999999046325684;

int PartPriceOf(int32_t key, uint16_t value) { return Seam<IDALCarData>::Get().PartPrice(key, value); }

// One resale term: float(integer) x 0.3 in double arithmetic, added to the float total.
float AddResaleTerm(float total, int32_t amount)
{
    return static_cast<float>(static_cast<double>(total) +
                              static_cast<double>(static_cast<float>(amount)) * kResaleFactor);
}

} // namespace

namespace {
PackagePartBuilder gPackagePartBuilder = nullptr;
} // namespace

// One builder serves the whole program; a later call replaces it, and null makes BuildPackagePart
// fail again.
void SetPackagePartBuilder(PackagePartBuilder builder) { gPackagePartBuilder = builder; }

// False without a builder, without either output or with collection key 0; `part` and `slot` are
// then left untouched.
bool BuildPackagePart(uint32_t collectionKey, int32_t partIndex, uint32_t carTypeKey, FEInstalledPart* part,
                      int32_t* slot)
{
    if (gPackagePartBuilder == nullptr || part == nullptr || slot == nullptr || collectionKey == 0)
        return false;
    return gPackagePartBuilder(collectionKey, partIndex, carTypeKey, part, slot);
}

namespace DALVehicleCommands {

void CreateCustomizableCar::Execute()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    // The copy comes back with its flags set to kCareerMask and its flagByte 0, so the group bit
    // and the marker have to be written after this call.
    FECarRecord* car = CarGarage::CopyToCustomizable(*db, sourceHandle);
    if (car == nullptr)
        return;
    IDALCarData& data = Seam<IDALCarData>::Get();
    FECustomizationRecord* record = db->GetCarCustomization(*car);
    // The type must be settled before the parts are built, since BuildCarPart below is given the
    // record's car type.
    if (carType != 4 && record != nullptr) {
        record->data.carType = static_cast<uint32_t>(carType);
        data.ApplyVehicleAttributes(*car);
    }
    // The class test needs the source's flags, because the copy's own were replaced by
    // kCareerMask.
    const FECarRecord* source = db->GetCarRecord(sourceHandle);
    DALPresetRide preset;
    if (record != nullptr && source != nullptr && FEPlayerCarDB::IsClass(source->flags, kPartCopyMask) &&
        data.PresetRide(source->presetKey, &preset)) {
        // The cap of four entries per slot (460 for 115 slots) bounds the loop whatever part count
        // the preset reports.
        for (int32_t i = 0; i < preset.partCount && i < FECustomizationData::kSlotCount * 4; ++i) {
            FEInstalledPart part{};
            int32_t slot = -1;
            // Entries without a key or with a slot outside the table are skipped. When two entries
            // name the same slot, the later one wins.
            if (data.BuildCarPart(source->presetKey, i, static_cast<int32_t>(record->data.carType), &part, &slot) &&
                part.collectionKey != 0 && slot >= 0 && slot < FECustomizationData::kSlotCount)
                record->data.installedParts[slot] = part;
        }
    }
    if (secondGroup != 0)
        car->flags |= CarGarage::kSecondGroupBit;
    car->flagByte = marker;
    newHandle = car->handle;
}

void CreateCareerCar::Execute()
{
    constexpr int32_t kValuePlayerCar = 6003, kValueCareerEntered = 6007, kValueChosenCar = 7006;
    constexpr int32_t kKeepCarType = 4;
    DALManager& dal = DALManager::Get();
    // A failed read and a negative handle both end as -1, so chosenHandle shows that no car was
    // chosen.
    if (!dal.GetInt(kValueChosenCar, &chosenHandle) || chosenHandle < 0) {
        chosenHandle = -1;
        return;
    }
    CreateCustomizableCar create(chosenHandle, 0, 0, kKeepCarType);
    create.Execute();
    // The data values are written only after the copy succeeded, so a failed copy leaves the
    // player's current car as it was.
    if (create.newHandle == 0)
        return;
    newHandle = create.newHandle;
    dal.SetInt(kValuePlayerCar, newHandle);
    dal.SetInt(kValueCareerEntered, 1);
}

void RemoveCustomizableCar::Execute()
{
    // The mask makes RemoveCar refuse a record without the customizable flag. For an accepted car
    // it also clears the customisation, with its part list, and the career record.
    if (FEPlayerCarDB* db = GetPlayerCarDB())
        CarGarage::RemoveCar(*db, handle, FECarRecord::kFlagCustomizable);
}

void GetResaleValue::Execute()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    const FECarRecord* car = db->GetCarRecord(handle);
    if (car == nullptr)
        return;
    IDALCarData& data = Seam<IDALCarData>::Get();
    const FECustomizationRecord* record = db->GetCarCustomization(*car);
    resaleValue = 0.0f;
    // The bit drops only the first of the three terms. With a price of 20000, parts of 1000 and a
    // package of 500 the value is about 6000 + 300 + 150 = 6450, or 450 with the bit set. A car
    // without a customisation record is worth 0.
    const bool basePrice = record != nullptr && (car->flags & CarGarage::kNoBasePriceBit) == 0;
    resaleValue = AddResaleTerm(resaleValue, basePrice ? data.FrontEndPrice(*car) : 0);
    resaleValue = AddResaleTerm(resaleValue, record != nullptr ? db->PartListPrice(*record, &PartPriceOf) : 0);
    int32_t package = 0;
    // Zeroed again on failure, so nothing a failing lookup may have written reaches the total.
    if (record == nullptr || !data.PackageLevelPrice(record->data.kitType, record->data.kitLevel, &package))
        package = 0;
    resaleValue = AddResaleTerm(resaleValue, package);
}

void GetPVehicleKey::Execute()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(handle) : nullptr;
    if (car != nullptr)
        vehicleKey = car->vehicleKey;
}

void GetCarStats::Execute()
{
    IDALCarData& data = Seam<IDALCarData>::Get();
    const char* name = data.VehicleName(vehicleKey);
    DALRide ride;
    data.InitRide(&ride, data.CarTypeFromHash(bStringHash(name != nullptr ? name : "")));
    // RateRide writes the ride's parts into the collection it is given, and 0 stands for the
    // vehicle's own attributes. A separate collection keeps this rating out of them; it is closed
    // as soon as the figures are computed.
    const int32_t collection = data.OpenPhysicsCollection(vehicleKey, "DynamicPhysicsForFE");
    DALCorrectedPerformance performance;
    data.RateRide(vehicleKey, collection, ride, &performance);
    if (collection != 0)
        data.ClosePhysicsCollection(collection);
    stat0 = performance.a[30];
    stat1 = performance.a[31];
    stat2 = performance.a[32];
    stat3 = performance.a[33];
    topSpeed = performance.a[10];
    // The two factors together multiply by about 1.609, the ratio of miles to kilometres: 100
    // becomes 44.703 here and 160.93 on the next line. Each step is rounded to float.
    const float mph = static_cast<float>(static_cast<double>(performance.a[10]) * kMphPerMetrePerSecond);
    topSpeedKmh = static_cast<float>(static_cast<double>(mph) * kKmhPerMetrePerSecond);
    stat6 = performance.a[1];
    stat7 = performance.a[4];
    stat8 = performance.a[0];
}

GetVehiclePerformance::~GetVehiclePerformance()
{
    if (mOwnsRide != 0)
        delete mRide;
}

void GetVehiclePerformance::Execute()
{
    // The rating follows from the vehicle key and mode alone; the ride is not consulted.
    DALCorrectedPerformance performance;
    Seam<IDALCarData>::Get().RateVehicle(vehicleKey, mode, &performance);
    rating = performance.b[37];
}

GetSliderStats::GetSliderStats(int32_t handle)
{
    // A failed allocation leaves a null ride, which ComputeBaseline and Execute both check for.
    mRide = new (std::nothrow) DALRide();
    mOwnsRide = mRide != nullptr ? 1 : 0;
    FEPlayerCarDB* db = GetPlayerCarDB();
    const FECarRecord* car = db != nullptr ? db->GetCarRecord(handle) : nullptr;
    if (car != nullptr && mRide != nullptr) {
        mVehicleKey = car->vehicleKey;
        Seam<IDALCarData>::Get().FillRide(*car, mRide);
        ComputeBaseline();
    }
}

// mOwnsRide stays 0, so the destructor leaves the ride alone. The caller must keep it alive for as
// long as Execute may run, and may change its parts between runs.
GetSliderStats::GetSliderStats(DALRide* ride, uint32_t vehicleKey) : mRide(ride), mVehicleKey(vehicleKey)
{
    ComputeBaseline();
}

GetSliderStats::~GetSliderStats()
{
    if (mOwnsRide != 0)
        delete mRide;
}

void GetSliderStats::ComputeBaseline()
{
    if (mRide == nullptr)
        return;
    IDALCarData& data = Seam<IDALCarData>::Get();
    // Collection 0 rates against the vehicle's own attributes. Both results stay fixed from here
    // on, so parts changed later show up only through what Execute reads afresh.
    data.RateRide(mVehicleKey, 0, *mRide, &mPerformance);
    data.RateTuning(mVehicleKey, *mRide, &mBaseline);
    bar1 = bar2 = bar3 = 0.0f;
}

float GetSliderStats::Bar(float value)
{
    // The literal is 0.99f written out as a double, so a value of exactly 0.99f already counts as
    // full.
    if (static_cast<double>(value) >= 0.9900000095367432)
        return kFull;
    if (value < 0.0f)
        return 0.0f;
    return value;
}

void GetSliderStats::Execute()
{
    if (mRide == nullptr)
        return;
    IDALCarData& data = Seam<IDALCarData>::Get();
    DALRatingTable current;
    // Read again on each run: its difference from mBaseline is what changed in tuning since
    // construction.
    data.RateTuning(mVehicleKey, *mRide, &current);
    constexpr int kEntries = DALRatingTable::kEntries;
    float upgrades[kEntries] = {};
    for (int slot = 0; slot < DALRide::kSlots; ++slot) {
        const uint32_t part = mRide->parts[slot];
        if (part == 0)
            continue;
        DALUpgrade list[16];
        // At most 16 pairs of a part count. The loop checks the limit and the index range again,
        // so neither a larger count nor a stray index reaches outside the arrays.
        const int32_t count = data.PartUpgrades(part, mRide->kits[slot], list, 16);
        for (int32_t i = 0; i < count && i < 16; ++i)
            if (list[i].index >= 0 && list[i].index < kEntries)
                upgrades[list[i].index] += list[i].amount;
    }
    // The summed upgrades move the value from r1 towards r2, and the tuning change is added on
    // top. With r1 0.4, r2 0.8, upgrades 0.5 and a tuning change of 0.05 the result is 0.4 + 0.2 +
    // 0.05 = 0.65. Upgrades above 1 go past r2; only Bar limits the result.
    auto value = [&](int k) {
        const float r1 = mPerformance.r1.b[k];
        const float r2 = mPerformance.r2.b[k];
        return r1 + (r2 - r1) * upgrades[k] + (current.b[k] - mBaseline.b[k]);
    };
    // The entries are not in bar order: bar1 reads 39, bar2 reads 37 and bar3 reads 38.
    bar1 = Bar(value(39));
    bar2 = Bar(value(37));
    bar3 = Bar(value(38));
}

} // namespace DALVehicleCommands
