#pragma once
// The attribute database as the player car database and the car commands read it
// (Seam<IFECarSource>, Seam<IDALCarData>): the preset rides of class "presetride" under the
// player-car parent collection (the vehicle each names by its "CarType", its handle and type), the
// car types of the car part database, a car's ride from its customisation record, the performance
// rating of a vehicle, the upgrade lists of car parts and a car's front-end attributes (its type,
// the dealer's tier it is sold in, its price, showroom and selectable flag). The dealer's stock
// cars are the collections of the stock-car class (the preset rides' class) outside the preset
// rides' parent, naming a vehicle that has front-end attributes.
// Career cars need a class the content does not hold yet: they count none.
#include "game/core/attrib/presetride.h"
#include "game/data/commands/CarData.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <cstdint>
#include <vector>

class DataLinkCarSource : public IFECarSource {
public:
    // The preset rides' parent collection, their handle attribute (-1: the next free record) and
    // their type attribute (type 3 is never listed).
    static constexpr uint32_t kPresetParentKey = 0x1B676B66u;
    static constexpr uint32_t kPresetHandleKey = 0x9604791Eu;
    static constexpr uint32_t kTypeKey = 0xB216255Au;
    static constexpr int32_t kUnlistedType = 3;
    // At most this many preset rides are read (the car database holds fewer records).
    static constexpr size_t kMaxPresetRides = 330;

    // The stock-car class (the class the preset rides are collections of) and its vehicle
    // reference; types 2 and 3 are never listed, nor are the preset rides themselves.
    static constexpr uint32_t kStockClassKey = 669464914u;
    static_assert(kStockClassKey == Attrib::Gen::presetride::kClassKey);
    static constexpr uint32_t kStockVehicleKey = 0xF833C06Fu;
    // At most this many stock cars are read (the database builds at most 180 cars).
    static constexpr size_t kMaxStockCars = 180;

    int32_t CarCount(int32_t kind) override;
    bool GetCar(int32_t kind, int32_t index, FEGarageCar* car) override;
    // The front-end type and the selectable flag of the car's front-end attributes; false when
    // the car has none (or their layout is too short to hold them).
    bool FrontEndInfo(uint32_t frontEndKey, uint32_t vehicleKey, int32_t* type, bool* selectable) override;

    static void Install(DataLinkCarSource* source);

private:
    // The preset rides under the parent, in the class's collection order, read again from the
    // attribute database.
    void ScanPresetRides();
    // The stock cars whose vehicle exists and has front-end attributes, in collection order.
    void ScanStockCars();
    std::vector<FEGarageCar> mPresets;
    std::vector<FEGarageCar> mStock;
};

class DataLinkCarData : public IDALCarData {
public:
    // The class of the cars' front-end attributes and the 32-bit price in its layout.
    static constexpr uint32_t kFrontEndClassKey = 0x85885722u; // "frontend"
    static constexpr uint32_t kFrontEndTypeOffset = 0;
    static constexpr uint32_t kFrontEndPriceOffset = 4;
    static constexpr uint32_t kFrontEndShowroomOffset = 8;
    static constexpr uint32_t kFrontEndSelectableOffset = 12;

    // The 32-bit integer at `offset` of the layout of the front-end collection `key` (a car's
    // front-end key, or its vehicle key when the front-end key says the vehicle's own); false when
    // there is no such collection or the class's layout ends before the integer.
    static bool FrontEndInt(uint32_t frontEndKey, uint32_t vehicleKey, uint32_t offset, int32_t* out);

    // The price of the car's front-end attributes: the integer at +4 of the layout of its
    // collection of class "frontend" (keyed by the car's front-end key, or by its vehicle key when
    // the front-end key says the vehicle's own); 0 when there is no such collection or the class's
    // layout is too short to hold the price.
    int32_t FrontEndPrice(const FECarRecord& car) override;
    // The car's make and model: the texts "manufacturer" and "model" of its collection of class
    // "frontend" (found as for the price); false when either is missing or empty. The vehicle's
    // own name is not kept by the database and stays empty.
    bool Names(const FECarRecord& car, DALCarNames* names) override;
    // The front-end type (the dealer's tier: 0 to 2, 3 for a fourth class), -1 without front-end
    // attributes.
    int32_t CarClass(const FECarRecord& car) override;
    // The vehicle's "tier" integer attribute, inherited through its parents (0 without one, or
    // when the database holds no such vehicle).
    int32_t Tier(const FECarRecord& car) override;
    // The car part database's car type of a model name hash.
    int32_t CarTypeFromHash(uint32_t nameHash) override;
    // A preset ride of class "presetride" exists; its part count is the length of its part list
    // (its flags are not read yet).
    bool PresetRide(uint32_t presetKey, DALPresetRide* ride) override;
    // Part entry `index` of the preset ride's part list (its part collection and part index),
    // built by the garage's package part builder for the car type.
    bool BuildCarPart(uint32_t presetKey, int32_t index, int32_t carType, FEInstalledPart* part,
                      int32_t* slot) override;

    // A car's ride from its customisation record: each slot's part collection and kit number (a
    // car without a record rides stock: no parts).
    bool FillRide(const FECarRecord& car, DALRide* ride) override;
    // A ride is rated by the vehicle's current physics (its "pvehicle" record rated in the class
    // vehicles are rated in at creation): the first bound table is the car's own rating (raw and
    // normalised values), the second the strongest car of the game (1 at every normalised index,
    // the better end of each range as the raw value), so that a part's upgrade amount at a rating
    // index moves the shown figure that fraction of the way from the car as it stands to the best
    // there is. The parts count through their upgrade lists only, so the ride's parts are not
    // written into the vehicle here. Nothing is rated for a key that names no vehicle.
    void RateRide(uint32_t vehicleKey, int32_t collection, const DALRide& ride, DALCorrectedPerformance* out) override;
    // The tuning rating: the vehicle's current physics (the car_tuning level the tuning sliders
    // change) rated the same way.
    void RateTuning(uint32_t vehicleKey, const DALRide& ride, DALRatingTable* out) override;
    void RateVehicle(uint32_t vehicleKey, int32_t mode, DALCorrectedPerformance* out) override;
    // A part's upgrade list: the stat boosts ("StatBoosts", elements {u32 rating index, f32
    // amount}) of the part_physics collection its car_part collection's "physics" array names at
    // the kit number; none when any link is missing.
    int32_t PartUpgrades(uint32_t part, uint16_t kit, DALUpgrade* out, int32_t capacity) override;

    static void Install(DataLinkCarData* data);
};
