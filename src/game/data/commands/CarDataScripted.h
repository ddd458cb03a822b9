/*
 * Answers the car-data interface from public tables and single values that a test fills in
 * beforehand. Car questions go through one lookup by front-end key, and an unlisted car gets the
 * same neutral answers as the interface's defaults. Ratings, rides and part prices ignore which
 * car is asked about and hand back stored values. Two counters record calls that leave no other
 * trace: attribute applications and collections still open. InitRide is not overridden, so it sets
 * only the ride's car type.
 */
#pragma once
// Car attributes, textures, rides and ratings as a test scripts them, installed through
// Seam<IDALCarData>. Keyed by the car record's front-end key; not used by the program.
#include "game/data/commands/CarData.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class DALScriptedCarData : public IDALCarData {
public:
    // A listed car starts in class 0 and tier 1, while an unlisted one answers class -1 and tier
    // 0, so a test can tell the two apart.
    struct Car {
        std::string vehicleName, manufacturer, model;
        int32_t price = 0;
        int32_t carClass = 0;
        int32_t tier = 1;
        bool specialUnlock = false;
    };
    std::map<uint32_t, Car> cars;                   // by front-end key
    std::map<uint32_t, DALPresetRide> presets;      // by preset key
    std::set<uint32_t> codeLocked;                  // preset keys
    std::set<uint32_t> textures;
    std::set<uint32_t> strings;
    bool outsideAmericas = false;
    std::map<uint32_t, std::string> vehicleNames;   // by vehicle key
    std::map<uint32_t, std::vector<DALUpgrade>> upgrades;
    // RateRide and RateVehicle copy this; RateTuning answers from tuningRating or tunedRating
    // instead.
    DALCorrectedPerformance performance;            // what every rating answers
    DALRatingTable tuningRating;
    std::map<std::pair<uint32_t, uint32_t>, int32_t> packagePrices;
    int32_t partPrice = 0;
    // Opens minus closes, so it is back at 0 once each opened collection has been closed.
    int32_t openCollections = 0;
    // Starts at 1 because collection 0 means none could be made, and GetCarStats would then skip
    // the close.
    int32_t nextCollection = 1;
    // Below 0, BuildCarPart builds nothing.
    int32_t buildCarPartSlot = -1;
    uint32_t buildCarPartKey = 0;
    int32_t appliedAttributes = 0;

    const Car* Find(const FECarRecord& car) const
    {
        auto it = cars.find(car.frontEndKey);
        return it == cars.end() ? nullptr : &it->second;
    }
    // The pointers handed out belong to the strings in `cars`, so they hold only while that entry
    // exists and its strings are unchanged.
    bool Names(const FECarRecord& car, DALCarNames* names) override
    {
        const Car* c = Find(car);
        if (c == nullptr)
            return false;
        names->vehicleName = c->vehicleName.c_str();
        names->manufacturer = c->manufacturer.c_str();
        names->model = c->model.c_str();
        return true;
    }
    int32_t FrontEndPrice(const FECarRecord& car) override { const Car* c = Find(car); return c ? c->price : 0; }
    int32_t CarClass(const FECarRecord& car) override { const Car* c = Find(car); return c ? c->carClass : -1; }
    int32_t Tier(const FECarRecord& car) override { const Car* c = Find(car); return c ? c->tier : 0; }
    bool IsSpecialUnlock(const FECarRecord& car) override { const Car* c = Find(car); return c && c->specialUnlock; }
    // Keeps the low byte: 0x1234 gives 0x34, that is 52. The answer stays within 0..255 and is
    // never the -1 of an unknown type.
    int32_t CarTypeFromHash(uint32_t hash) override { return static_cast<int32_t>(hash & 0xFF); }
    const char* VehicleName(uint32_t key) override
    {
        auto it = vehicleNames.find(key);
        return it == vehicleNames.end() ? nullptr : it->second.c_str();
    }
    void ApplyVehicleAttributes(FECarRecord&) override { ++appliedAttributes; }
    bool PresetRide(uint32_t key, DALPresetRide* ride) override
    {
        auto it = presets.find(key);
        if (it == presets.end())
            return false;
        *ride = it->second;
        return true;
    }
    int32_t CodeUnlocked(uint32_t key) override { return codeLocked.count(key) != 0 ? 0 : 1; }
    bool BuildCarPart(uint32_t, int32_t index, int32_t, FEInstalledPart* part, int32_t* slot) override
    {
        if (buildCarPartSlot < 0)
            return false;
        // The index shifts key and slot alike: with key 100 and slot 5, entry 2 gives key 102 in
        // slot 7.
        part->collectionKey = buildCarPartKey + static_cast<uint32_t>(index);
        part->upgradeLevel = 1;
        *slot = buildCarPartSlot + index;
        return true;
    }
    int32_t PartPrice(int32_t, uint16_t) override { return partPrice; }
    bool PackageLevelPrice(uint32_t key, uint32_t level, int32_t* price) override
    {
        auto it = packagePrices.find({key, level});
        if (it == packagePrices.end())
            return false;
        *price = it->second;
        return true;
    }
    bool TextureExists(uint32_t key) override { return textures.count(key) != 0; }
    bool HasString(uint32_t key) override { return strings.count(key) != 0; }
    bool OutsideAmericas() override { return outsideAmericas; }
    bool FillRide(const FECarRecord&, DALRide* ride) override { *ride = fillRide; return true; }
    int32_t OpenPhysicsCollection(uint32_t, const char*) override { ++openCollections; return nextCollection++; }
    void ClosePhysicsCollection(int32_t) override { --openCollections; }
    void RateRide(uint32_t, int32_t, const DALRide&, DALCorrectedPerformance* out) override { *out = performance; }
    // A GetSliderStats built while slot 0 is empty takes tuningRating as its baseline. Once a part
    // is put in slot 0, Execute reads tunedRating, and the bars move by the difference.
    void RateTuning(uint32_t, const DALRide& ride, DALRatingTable* out) override
    {
        *out = ride.parts[0] != 0 ? tunedRating : tuningRating;
    }
    void RateVehicle(uint32_t, int32_t, DALCorrectedPerformance* out) override { *out = performance; }
    // The kit number is ignored, and a list longer than `capacity` is cut: 20 pairs with room for
    // 16 return 16.
    int32_t PartUpgrades(uint32_t part, uint16_t, DALUpgrade* out, int32_t capacity) override
    {
        auto it = upgrades.find(part);
        if (it == upgrades.end())
            return 0;
        int32_t n = 0;
        for (const DALUpgrade& u : it->second)
            if (n < capacity)
                out[n++] = u;
        return n;
    }

    DALRide fillRide;
    DALRatingTable tunedRating;   // the tuning rating once part slot 0 holds a part
};
