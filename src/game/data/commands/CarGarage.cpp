#include "game/data/commands/CarGarage.h"

#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarData.h"

#include <cstring>

namespace CarGarage {

namespace {

// A handle no record uses: the record's own index when free, else the lowest unused value.
int32_t FreshHandle(const FEPlayerCarDB& db, int32_t preferred)
{
    auto used = [&db](int32_t handle) {
        for (const FECarRecord& car : db.cars)
            if (car.InUse() && car.handle == handle)
                return true;
        return false;
    };
    if (!used(preferred))
        return preferred;
    // 330 records hold at most 330 handles, so one of 0..330 is free.
    for (int32_t handle = 0; handle <= FEPlayerCarDB::kCarRecords; ++handle)
        if (!used(handle))
            return handle;
    return -1;
}

} // namespace

FECarRecord* CopyToCustomizable(FEPlayerCarDB& db, int32_t sourceHandle)
{
    FECarRecord* source = db.GetCarRecord(sourceHandle);
    if (source == nullptr)
        return nullptr;
    if (db.CountCustomizableCars() >= FEPlayerCarDB::kMaxCustomizableCars)
        return nullptr;
    if ((source->flags & kStockBits) != 0 &&
        db.CountCarsOfMask(FEPlayerCarDB::kStockCopyMask) >= FEPlayerCarDB::kMaxStockCopies)
        return nullptr;
    FECarRecord* car = db.FirstFreeCar();
    if (car == nullptr)
        return nullptr;
    int customization = -1;
    for (int i = 0; i < FEPlayerCarDB::kCustomizationRecords && customization < 0; ++i)
        if (db.IsCustomizationFree(i))
            customization = i;
    int career = -1;
    for (int i = 0; i < FEPlayerCarDB::kCareerRecords && career < 0; ++i)
        if (!db.careers[i].InUse())
            career = i;
    if (customization < 0 || career < 0)
        return nullptr;
    const int32_t handle = FreshHandle(db, static_cast<int32_t>(car - db.cars));
    if (handle < 0)
        return nullptr;

    // The source's customisation (when it has one) is read before the new records are set up.
    const FECustomizationRecord* sourceRecord = db.GetCarCustomization(*source);
    FECustomizationData data{};
    if (sourceRecord != nullptr) {
        data = sourceRecord->data;
    } else {
        IDALCarData& cars = Seam<IDALCarData>::Get();
        const char* name = cars.VehicleName(source->vehicleKey);
        data.carType = static_cast<uint32_t>(name != nullptr ? cars.CarTypeFromHash(bStringHash(name)) : -1);
    }
    data.presetName = 0;
    FECustomizationRecord* record = db.AllocateCustomization();
    FECareerRecord* tuning = db.AllocateCareerRecord();
    if (record == nullptr || tuning == nullptr)
        return nullptr;
    record->data = data;

    const FECarRecord copy = *source;
    std::memset(car, 0, sizeof(*car));
    car->handle = handle;
    car->frontEndKey = copy.frontEndKey;
    car->vehicleKey = copy.vehicleKey;
    car->presetKey = copy.presetKey;
    car->flags = kCareerMask;
    car->customizationIndex = static_cast<uint8_t>(record - db.customizations);
    car->careerIndex = tuning->ownIndex;
    car->flagByte = 0;
    return car;
}

bool RemoveCar(FEPlayerCarDB& db, int32_t handle, uint32_t kindMask)
{
    FECarRecord* car = db.GetCarRecord(handle);
    if (car == nullptr || (car->flags & kindMask) == 0)
        return false;
    if (FECustomizationRecord* record = db.GetCarCustomization(*car)) {
        db.FreePartList(*record);
        std::memset(record, 0, sizeof(*record));
        record->partListHead = FEPartNode::kEnd;
    }
    if (FECareerRecord* tuning = db.GetCarCareerRecord(*car)) {
        std::memset(tuning, 0, sizeof(*tuning));
        tuning->ownIndex = FEPlayerCarDB::kNoIndex;
    }
    std::memset(car, 0, sizeof(*car));
    car->handle = -1;
    car->customizationIndex = FEPlayerCarDB::kNoIndex;
    car->careerIndex = FEPlayerCarDB::kNoIndex;
    return true;
}

int32_t CurrentCar(const FEPlayerCarDB& db) { return db.totals.word40; }

void SetCurrentCar(FEPlayerCarDB& db, int32_t handle) { db.totals.word40 = handle; }

int32_t DefaultCar(const FEPlayerCarDB& db)
{
    for (const FECarRecord& car : db.cars)
        if (car.InUse() && FEPlayerCarDB::IsClass(car.flags, kCareerMask) && (car.flags & kSecondGroupBit) == 0)
            return car.handle;
    // The garage's own ride: the first preset ride the build added (the player's car of a race
    // set up without the front end, and the car the front end starts with), before the dealer's
    // stock, which fills the table from its end.
    for (const FECarRecord& car : db.cars)
        if (car.InUse() && car.presetKey != 0 && (car.flags & kStockBits) != 0)
            return car.handle;
    for (const FECarRecord& car : db.cars)
        if (car.InUse() && (car.flags & FECarRecord::kFlagLookup) != 0)
            return car.handle;
    return -1;
}

} // namespace CarGarage
