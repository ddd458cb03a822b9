#pragma once
// What the car commands read of the car attributes, the front end's textures and texts, the ride
// information and the vehicle performance rating. The data layer links none of them, so it reaches
// them through Seam<IDALCarData>; the methods below are the neutral answers used while nothing is
// installed (no names, no prices, no textures, no rides, empty ratings). Owners: the attribute
// database and the car render data (names, prices, tiers, preset rides, rides, parts and their
// upgrade lists), the front end (textures, texts, region, code unlocks, part building) and the
// physics objects (the corrected performance rating); the gameplay data link answers for them.
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/Seam.h"

#include <cstdint>

// A ride: the car type and the part installed in each of the 115 part slots: its part collection
// key (0 = none) and its kit number (the upgrade level its collection was opened with).
struct DALRide {
    static constexpr int kSlots = FECustomizationData::kSlotCount;
    int32_t carType = -1;
    uint32_t parts[kSlots] = {};
    uint16_t kits[kSlots] = {};
};

// A bound rating table: two tables of 40 floats and an integer.
struct DALRatingTable {
    static constexpr int kEntries = 40;
    float a[kEntries] = {};
    float b[kEntries] = {};
    int32_t count = 0;
};

// Physics::Info::CorrectedPerformance: tables A and B, then the bound tables R1 and R2 and two more.
struct DALCorrectedPerformance {
    static constexpr int kEntries = DALRatingTable::kEntries;
    float a[kEntries] = {};
    float b[kEntries] = {};
    DALRatingTable r1;
    DALRatingTable r2;
    DALRatingTable r3;
    DALRatingTable r4;
};

// One {rating index, amount} pair of a part's upgrade list.
struct DALUpgrade {
    int32_t index = 0;
    float amount = 0.0f;
};

// What a preset ride says of itself.
struct DALPresetRide {
    bool firstUnlockFlag = false;
    bool exclusionFlag = false;
    int32_t partCount = 0;
};

struct DALCarNames {
    const char* vehicleName = "";   // the vehicle collection's name
    const char* manufacturer = "";
    const char* model = "";
};

class IDALCarData {
public:
    static constexpr const char* kSubsystem = "car attributes, rides and ratings (car commands)";
    virtual ~IDALCarData() = default;

    // ---- a car record's attributes ----
    virtual bool Names(const FECarRecord& car, DALCarNames* names) { (void)car, (void)names; return false; }
    virtual int32_t FrontEndPrice(const FECarRecord& car) { (void)car; return 0; }
    // The car class number of its front-end attributes (-1 without).
    virtual int32_t CarClass(const FECarRecord& car) { (void)car; return -1; }
    // The tier: an integer vehicle attribute.
    virtual int32_t Tier(const FECarRecord& car) { (void)car; return 0; }
    // Listed in the special-unlock collection with its unlock flag set.
    virtual bool IsSpecialUnlock(const FECarRecord& car) { (void)car; return false; }
    // The car type of the vehicle (CarPartDatabase::GetCarTypeFromHash of its name's hash).
    virtual int32_t CarTypeFromHash(uint32_t nameHash) { (void)nameHash; return -1; }
    // The vehicle collection's name (null when the key names none).
    virtual const char* VehicleName(uint32_t vehicleKey) { (void)vehicleKey; return nullptr; }
    // Re-applies the car's vehicle attributes after its car type changed.
    virtual void ApplyVehicleAttributes(FECarRecord& car) { (void)car; }

    // ---- preset rides and parts ----
    virtual bool PresetRide(uint32_t presetKey, DALPresetRide* ride) { (void)presetKey, (void)ride; return false; }
    // The front end's code-unlocked car test: 0 when the preset ride is locked behind a code.
    virtual int32_t CodeUnlocked(uint32_t presetKey) { (void)presetKey; return 1; }
    // PackageSelectablePart::BuildCarPart of part entry `index` of a preset ride: the part and the
    // slot it goes into; false when it builds nothing.
    virtual bool BuildCarPart(uint32_t presetKey, int32_t index, int32_t carType, FEInstalledPart* part, int32_t* slot)
    {
        (void)presetKey, (void)index, (void)carType, (void)part, (void)slot;
        return false;
    }
    // Price of a bought part (key, 14-bit value) and of a performance package level.
    virtual int32_t PartPrice(int32_t key, uint16_t value) { (void)key, (void)value; return 0; }
    virtual bool PackageLevelPrice(uint32_t packageKey, uint32_t level, int32_t* price)
    {
        (void)packageKey, (void)level, (void)price;
        return false;
    }

    // ---- front end ----
    virtual bool TextureExists(uint32_t key) { (void)key; return false; }
    virtual bool HasString(uint32_t key) { (void)key; return false; }
    virtual bool OutsideAmericas() { return false; }

    // ---- rides and ratings ----
    // The database fills a ride from the car (customisation, preset ride or stock).
    virtual bool FillRide(const FECarRecord& car, DALRide* ride) { (void)car, (void)ride; return false; }
    // RideInfo::Init for a car type.
    virtual void InitRide(DALRide* ride, int32_t carType) { ride->carType = carType; }
    // A writable attribute collection of the vehicle (0 when none could be made), and its release.
    virtual int32_t OpenPhysicsCollection(uint32_t vehicleKey, const char* name) { (void)vehicleKey, (void)name; return 0; }
    virtual void ClosePhysicsCollection(int32_t collection) { (void)collection; }
    // Writes the ride's parts into the vehicle's attributes (collection 0: the vehicle's own) and
    // computes the corrected performance from them.
    virtual void RateRide(uint32_t vehicleKey, int32_t collection, const DALRide& ride, DALCorrectedPerformance* out)
    {
        (void)vehicleKey, (void)collection, (void)ride, (void)out;
    }
    // The tuning rating table from the vehicle's tuning attributes (default data when absent).
    virtual void RateTuning(uint32_t vehicleKey, const DALRide& ride, DALRatingTable* out)
    {
        (void)vehicleKey, (void)ride, (void)out;
    }
    // The corrected performance of a vehicle attribute instance in `mode`.
    virtual void RateVehicle(uint32_t vehicleKey, int32_t mode, DALCorrectedPerformance* out)
    {
        (void)vehicleKey, (void)mode, (void)out;
    }
    // The upgrade list of a part (its collection key and kit number): up to `capacity` pairs
    // written, their number returned.
    virtual int32_t PartUpgrades(uint32_t part, uint16_t kit, DALUpgrade* out, int32_t capacity)
    {
        (void)part, (void)kit, (void)out, (void)capacity;
        return 0;
    }
};
