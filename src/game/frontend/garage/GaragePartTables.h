#pragma once
// What the part lists and sculptable parts read beyond the car part collections: a part group's
// part index range, a car's kit table (the exhaust index each radazevidi and widebody kit allows,
// the kits it excludes, separate widebody hoods), a car's kit morph map and a body kit's sculptable
// byte. The default reads the attribute database; the render side's slider work (applying a
// slider to a ride, finishing a zone, the enabled slider count, the showroom car's values and the
// slider highlight) is a seam of its own.
#include "game/engine/Seam.h"

#include <cstdint>
#include <utility>
#include <vector>

class RideInfo;

struct GarageKitTable {
    bool bound = false;                     // the car's kit table exists
    std::vector<uint8_t> radazevidiExhaust; // per radazevidi kit: its exhaust index
    std::vector<uint8_t> widebodyExhaust;   // per widebody kit: its exhaust index
    std::vector<uint8_t> excludedKits;      // kit bytes left out of the body kit list
    bool widebodyHoods = false;             // the car has separate widebody hoods
    bool sideExhaust = false;               // the car's exhaust leaves at the side (its camera)
};

// One entry of a car's kit morph map: slider j of the kit's zone maps to pairs[j] (at most 11).
struct GarageKitMorphEntry {
    static constexpr size_t kMaxPairs = 11;
    uint32_t kitIndex = 0;
    uint32_t zoneKey = 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // (zone key, slider)
};

class IGaragePartTables {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~IGaragePartTables() = default;
    // The first and last (inclusive) part index of a part group; false when it has no layout.
    virtual bool GetGroupRange(uint32_t groupKey, int32_t* first, int32_t* last);
    // The kit table of a car type (bound false when the car has none); false when the car type
    // has no "car" collection.
    virtual bool GetKitTable(uint32_t carTypeKey, GarageKitTable* out);
    // The kit morph map of a vehicle's "car" collection (empty when it has none).
    virtual bool GetKitMorphMap(uint32_t vehicleKey, std::vector<GarageKitMorphEntry>* out);
    // Byte 16 of a body kit collection's layout (non-zero: the kit can be sculpted).
    virtual uint8_t GetKitSculptByte(uint32_t kitCollectionKey);
    // A float attribute of the heat settings (class 0x5D417978, collection 0xEEC2271A): the paint,
    // part and vinyl heat factors; 0 when missing.
    virtual float GetHeatFactor(uint32_t attributeKey);
};

class ISculptRender {
public:
    static constexpr const char* kSubsystem = nullptr;
    virtual ~ISculptRender() = default;
    // The ride's slider value of (zone, slider) was changed: deform the ride's model.
    virtual void ApplySlider(RideInfo* ride, int zoneKey, int slider) { (void)ride, (void)zoneKey, (void)slider; }
    virtual void FinishZone(RideInfo* ride, int zoneKey) { (void)ride, (void)zoneKey; }
    // The sliders the player may move in a zone (the front end's editable values of the zone).
    virtual int EnabledSliderCount(int zoneKey);
    // The showroom car's current value of (zone, slider); 0 without a showroom car.
    virtual float ShowroomValue(int zoneKey, int slider);
    virtual void HighlightSlider(int zoneKey, int slider) { (void)zoneKey, (void)slider; }
};
