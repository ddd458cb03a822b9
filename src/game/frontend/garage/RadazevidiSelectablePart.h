#pragma once
// Sculptable parts and body kits. A sculptable part (bumpers, skirts, hood, spoiler, roof scoop,
// roof, exhaust, wheels, body kits) carries the slider values of up to three sculpt zones and a
// snapshot of the whole car's sculpt block, so previewing, carting and installing it keeps its
// shape. A body kit (slot BODY) holds its kit type in the part's option word and its kit index in
// the part index. A radazevidi kit may map its sliders onto other zones through the car's kit
// morph map.
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/render/cars/Radazevidi.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace SculptZones {
constexpr int kNoZone = 40;
constexpr int kSliders = 11;
constexpr int kPartZones = 3;
// The zone key of a part slot (40: none).
int ZoneKeyOfSlot(int slot);
// The sub-zone a slot's values take in a part (wheels: front 0, rear 1).
int SubZoneOfSlot(int slot);
// The zones a body kit change keeps: wheels, hood, spoiler, exhaust.
bool KeptOnKitChange(int zoneKey);
} // namespace SculptZones

class RadazevidiSelectablePart : public StandardSelectablePart {
public:
    RadazevidiSelectablePart(const CarPart& part, int slot);
    RadazevidiSelectablePart(const RadazevidiSelectablePart& other);
    ~RadazevidiSelectablePart() override = default;

    ISelectablePart* Copy() const override;
    bool ApplyToRide(RideInfo* ride) override;
    bool ApplyToCustomization(CarCustomization* customization) override;
    float GetSculptValue(int slider, int zone) const override;
    int32_t LoadSculptFromShowroom() override;
    int32_t IsSculptable() const override;

    void SetSculptValue(int slider, float value, int zone);
    bool IsWidebodyKit() const;
    uint16_t GetKitType() const;
    uint16_t GetKitIndex() const;
    int ZoneCount() const;
    int ZoneKey(int zone) const;
    int ZoneSlot(int zone) const;
    int GetSliderCount(int zone) const;
    void HighlightSlider(int slider, int zone) const;
    std::pair<int, int> MapSlider(int zoneKey, int slider) const;
    bool HasKitZone(int zoneKey) const;
    int KitSliderCount(int zoneKey) const;
    void LoadSculptFromCart();
    void LoadWheelSculpt(const RideInfo* ride);
    bool IsRearHalf() const;
    bool IsZoneSet(int zone) const { return zone >= 0 && zone < SculptZones::kPartZones && mZoneSet[zone] != 0; }
    const RadazevidiBlock& Snapshot() const { return mSnapshot; }

    // The sculptable list of a slot (BODY: the body kit list), with alternate-finish twins of
    // hoods and paintable spoilers when asked; wheels are paired with the pair slot.
    static void GetPartsList(int slot, SelectablePartList& list, uint32_t carTypeKey, bool withAlternates,
                             int pairSlot);
    // The stock kit, the radazevidi kits and the widebody kits the car does not exclude.
    static void GetBodyKitList(SelectablePartList& list, uint32_t carTypeKey);

    static constexpr uint32_t kWidebodyHoodGroup = 0x26A779BE;

private:
    // The kit morph entry of this kit for a zone key, or null (only radazevidi body kits have one).
    const GarageKitMorphEntry* FindKitZone(int zoneKey) const;
    bool UsesKitMorphMap() const;

    mutable std::vector<GarageKitMorphEntry> mKitMap;
    mutable bool mKitMapRead = false;

    float mSliders[SculptZones::kPartZones][SculptZones::kSliders] = {};
    RadazevidiBlock mSnapshot;
    uint8_t mZoneSet[SculptZones::kPartZones] = {};
};

// Package entries of a preset ride become car parts: the part of the accessor's collection with
// the given part index, in the slot whose preset list names that collection.
struct FEInstalledPart;

class PackageSelectablePart {
public:
    // carTypeKey 0: the session car's. False when no slot of the car lists the collection.
    static bool BuildCarPart(uint32_t collectionKey, int partIndex, CarPart* out, int* slot, uint32_t carTypeKey);
    // The data layer's package part builder (installed at start-up): BuildCarPart for the car
    // type, stored as the record keeps an installed part (the collection and the entry's level
    // word, as a preset's parts are stored).
    static bool BuildInstalledPart(uint32_t collectionKey, int32_t partIndex, uint32_t carTypeKey,
                                   FEInstalledPart* out, int32_t* slot);
};
