/*
 * Answers the garage's car list and car count questions by walking the player car database. The
 * list commands each test a record or slot, fill a CarListEntry through CarListFillNames, add the
 * price or class where their list gives one, and append it to their results. The count and yes/no
 * commands hold no selection rules for customisable cars themselves: they run GetCustomizableCars
 * with a flag mask and read its results, so a change in Selects changes them too. Rows carry car
 * handles, and a command that needs the record again looks it up by handle.
 */
#include "game/data/commands/CarListCommands.h"

#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarData.h"
#include "game/data/commands/CarGarage.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FECarInfo.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SqlQuery.h"

#include <cstdio>

namespace {

constexpr int32_t kValueCodeUnlockFlag = 6031;
constexpr int32_t kValueShowroomAvailable = 6001;

bool CarTextureExists(uint32_t key) { return Seam<IDALCarData>::Get().TextureExists(key); }
bool CarHasString(uint32_t key) { return Seam<IDALCarData>::Get().HasString(key); }

// A data-layer integer as it is written, whatever the call answers (6031 writes and answers false).
int32_t ReadInt(int32_t id, int32_t a = -1)
{
    // Starting from 0 makes a call that writes nothing read as 0, which the tests below take as
    // "not unlocked" or "not available".
    int32_t value = 0;
    DALManager::Get().GetInt(id, &value, a, -1, -1);
    return value;
}

// Counts by running the full list, so a car that Selects turns away, such as one with a locked
// preset or a tier below 1, does not count towards a limit.
int CountCustomizable(uint32_t mask)
{
    DALVehicleCommands::GetCustomizableCars list(DALVehicleCommands::GetCustomizableCars::kAllTypes);
    list.flagMask = mask;
    list.minTier = 1;
    list.Execute();
    return static_cast<int>(list.results.size());
}

} // namespace

uint32_t CarDisplayNameKey(const FECarRecord& car)
{
    IDALCarData& data = Seam<IDALCarData>::Get();
    DALCarNames names;
    if (!data.Names(car, &names))
        return FECarInfo::kEmptyText;
    return FECarInfo::DisplayNameKey(names.vehicleName, names.manufacturer, names.model, data.OutsideAmericas(),
                                     &CarHasString);
}

void CarListFillNames(const FECarRecord& car, CarListEntry* entry)
{
    IDALCarData& data = Seam<IDALCarData>::Get();
    DALCarNames names;
    const bool named = data.Names(car, &names);
    // Same naming rule as CarDisplayNameKey, written out here so that one Names call serves the
    // key and both logos; the two must stay in step, since IsCustomizableCar compares keys made
    // here.
    entry->nameKey = named ? FECarInfo::DisplayNameKey(names.vehicleName, names.manufacturer, names.model,
                                                       data.OutsideAmericas(), &CarHasString)
                           : FECarInfo::kEmptyText;
    entry->manufacturerLogo = FECarInfo::ManufacturerLogoKey(named ? names.manufacturer : "", false, &CarTextureExists);
    entry->modelLogo = FECarInfo::SecondaryLogoKey(named ? names.model : "", data.OutsideAmericas(), &CarTextureExists);
}

int32_t CarClassFlag(int32_t carClass)
{
    // The range test keeps the shift within the four bits of 0xF0000: class 2 gives 0x40000, while
    // 4 or a negative class gives -1.
    return carClass >= 0 && carClass <= 3 ? static_cast<int32_t>(0x10000u << carClass) : -1;
}

namespace DALVehicleCommands {

// Runs the tests from plain flag checks to data-layer lookups and stops at the first that fails.
bool GetCustomizableCars::Selects(const FECarRecord& car) const
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr || !car.InUse())
        return false;
    // The car must share a bit with the mask in the upper half and another in the lower half. With
    // mask 0xF0002, flags 0x20002 pass, but 0x20000 fails because its lower half shares nothing.
    const uint32_t both = car.flags & flagMask;
    if ((both & 0xFFFF0000u) == 0 || (both & 0x0000FFFFu) == 0)
        return false;
    // A request for one type turns away a car without a customisation record; kAllTypes skips the
    // lookup, so such a car can still be listed.
    if (carType != kAllTypes) {
        const FECustomizationRecord* record = db->GetCarCustomization(car);
        if (record == nullptr || static_cast<int32_t>(record->data.carType) != carType)
            return false;
    }
    if (owner != 0 && car.vehicleKey != owner)
        return false;
    // The 0x40 bit must be equal in car and mask. Flags 0x20042 pass the half tests for mask
    // 0xF0002, and only this line keeps that car out of the career list.
    if (((car.flags ^ flagMask) & CarGarage::kSecondGroupBit) != 0)
        return false;
    IDALCarData& data = Seam<IDALCarData>::Get();
    DALPresetRide preset;
    // These tests apply only to a car whose preset is found; a car with no preset key, or with a
    // key that finds nothing, goes straight on to the tier test.
    if (car.presetKey != 0 && data.PresetRide(car.presetKey, &preset)) {
        if (preset.firstUnlockFlag && ReadInt(kValueCodeUnlockFlag) == 0)
            return false;
        if (preset.exclusionFlag && excludeFlagged != 0)
            return false;
        if (data.CodeUnlocked(car.presetKey) == 0)
            return false;
    }
    const int32_t tier = data.Tier(car);
    // minTier is a lower bound unless exactTier is set: with minTier 2, a tier 3 car passes
    // normally and fails when exactTier is nonzero.
    if (tier < minTier || (exactTier != 0 && tier != minTier))
        return false;
    return true;
}

void GetCustomizableCars::Gather()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    IDALCarData& data = Seam<IDALCarData>::Get();
    for (const FECarRecord& car : db->cars) {
        if (!Selects(car))
            continue;
        CarListEntry entry;
        CarListFillNames(car, &entry);
        entry.price = data.FrontEndPrice(car);
        entry.handle = car.handle;
        // Without a career record the row keeps its default tuning of 0.
        if (const FECareerRecord* tuningRecord = db->GetCarCareerRecord(car))
            entry.tuning = tuningRecord->level;
        results.PushBack(entry);
    }
}

void GetStockCars::Gather()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    IDALCarData& data = Seam<IDALCarData>::Get();
    for (const FECarRecord& car : db->cars) {
        // A stock car needs at least one of the four 0xF0000 bits as well as the lookup flag; tier
        // and preset are not looked at here.
        if (!car.InUse() || (car.flags & 0xF0000u) == 0 || (car.flags & FECarRecord::kFlagLookup) == 0)
            continue;
        CarListEntry entry;
        CarListFillNames(car, &entry);
        entry.classFlag = CarClassFlag(data.CarClass(car));
        entry.handle = car.handle;
        // Needs the nameKey set by CarListFillNames above. The 0 given to special unlocks also
        // feeds GetCheapestStockCar, which compares this price.
        entry.price = (data.IsSpecialUnlock(car) || entry.nameKey == kNoPriceNameKey) ? 0 : data.FrontEndPrice(car);
        results.PushBack(entry);
    }
}

void GetPinkSlipCars::Gather()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    for (int slot = 1; slot <= kSlots; ++slot) {
        char name[32];
        std::snprintf(name, sizeof(name), "PINK_SLIP_CAR_%d", slot);
        // Each slot's row is keyed by the hash of its name, PINK_SLIP_CAR_1 to PINK_SLIP_CAR_6.
        const int32_t handle = SqlQuery::SelectInt("UserData", "UDKey", "UDValue", bStringHash(name));
        // A value of -1, or a handle whose record is gone, skips the slot, so the list can be
        // shorter than kSlots and a row's index is not its slot number.
        if (handle == -1)
            continue;
        const FECarRecord* car = db->GetCarRecord(handle);
        if (car == nullptr)
            continue;
        CarListEntry entry;
        CarListFillNames(*car, &entry);
        entry.handle = car->handle;
        results.PushBack(entry);
    }
}

void GetCheapestStockCar::Execute()
{
    // Reset first so that a second run does not keep an old minimum; kNoPrice remains when no car
    // qualifies.
    cheapestPrice = kNoPrice;
    GetStockCars stock;
    stock.Execute();
    FEPlayerCarDB* db = GetPlayerCarDB();
    if (db == nullptr)
        return;
    GetPinkSlipCars pinkSlips;
    pinkSlips.Execute();
    // One pink slip car is enough to make the cheapest price 0, and the stock prices are then not
    // compared.
    if (!pinkSlips.results.empty()) {
        cheapestPrice = 0;
        return;
    }
    IDALCarData& data = Seam<IDALCarData>::Get();
    for (const CarListEntry& entry : stock.results) {
        const FECarRecord* car = db->GetCarRecord(entry.handle);
        if (car == nullptr)
            continue;
        const bool special = data.IsSpecialUnlock(*car);
        // The showroom value is asked by front-end key, and the sentinel kFrontEndKeyFromVehicle
        // means the vehicle key takes its place.
        const uint32_t key = car->frontEndKey == FECarRecord::kFrontEndKeyFromVehicle ? car->vehicleKey : car->frontEndKey;
        const bool available = special || ReadInt(kValueShowroomAvailable, static_cast<int32_t>(key)) > 0;
        // An ordinary car needs a positive value 6001; a special unlock skips that and needs a
        // nonzero 6031 instead. As its row price is 0, one unlocked special car brings the result
        // to 0.
        if (available && (!special || ReadInt(kValueCodeUnlockFlag) != 0) && entry.price < cheapestPrice)
            cheapestPrice = entry.price;
    }
}

void IsCustomizableCar::Execute()
{
    found = 0;
    GetCustomizableCars list(GetCustomizableCars::kAllTypes);
    list.flagMask = alternateGroup != 0 ? CarGarage::kSecondGroupMask : CarGarage::kCareerMask;
    list.minTier = 1;
    list.Execute();
    // Compares display-name keys, not handles, so two cars with the same name are not told apart.
    for (const CarListEntry& entry : list.results)
        if (entry.nameKey == nameKey)
            found = 1;
}

// Reaching the limit counts as full: with limit 10, ten cars give 1 and nine give 0.
void MaximumCareerCarsReached::Execute() { reached = CountCustomizable(CarGarage::kCareerMask) >= limit ? 1 : 0; }

void MaximumMyCarsReached::Execute() { reached = CountCustomizable(CarGarage::kSecondGroupMask) >= limit ? 1 : 0; }

void GetNumCareerCars::Execute()
{
    FEPlayerCarDB* db = GetPlayerCarDB();
    GetCustomizableCars list(GetCustomizableCars::kAllTypes);
    list.flagMask = CarGarage::kCareerMask;
    list.minTier = 1;
    list.Execute();
    if (db != nullptr) {
        IDALCarData& data = Seam<IDALCarData>::Get();
        for (const CarListEntry& entry : list.results) {
            const FECarRecord* car = db->GetCarRecord(entry.handle);
            // Only cars with a zero flagByte that are not special unlocks count here, so the
            // result can be lower than the count MaximumCareerCarsReached uses.
            if (car != nullptr && car->flagByte == 0 && !data.IsSpecialUnlock(*car) &&
                (car->flags & CarGarage::kSecondGroupBit) == 0)
                ++count;
        }
    }
    GetPinkSlipCars pinkSlips;
    pinkSlips.Execute();
    // Pink slip cars are added without the tests above, and also when there was no database for
    // the first part. Since count is never reset, a second Execute on the same object adds
    // everything again.
    count += static_cast<int32_t>(pinkSlips.results.size());
}

} // namespace DALVehicleCommands
