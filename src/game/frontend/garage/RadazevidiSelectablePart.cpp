/*
 * Carries the sculpt slider values of one selectable part and moves them between the shopping
 * cart, the stored car record, the showroom and the ride. The values sit in mSliders by the part's
 * own zone number; ZoneKey turns that number into a car-wide zone key, and for some body kits
 * MapSlider redirects a slider to another zone and slider. The Load methods fill mSliders,
 * ApplyToRide writes them into the ride and takes a snapshot of all its zones, and
 * ApplyToCustomization stores that snapshot in the car record, so it has to come after
 * ApplyToRide.
 */
#include "game/frontend/garage/RadazevidiSelectablePart.h"

#include "game/core/string/bStringHash.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"

#include <algorithm>
#include <cstring>

using namespace SelectableSlot;

namespace {

constexpr int kSkirtLeft = 89;
constexpr int kSkirtRight = 90;
constexpr int kBumperFront = 18;
constexpr int kBumperRear = 20;
constexpr int kRoofScoop = 84;
constexpr int kTyreFront = 111;
constexpr int kTyreRear = 113;

bool ValidZoneKey(int zoneKey) { return zoneKey >= 0 && zoneKey < kNumRadazevidiZones; }
bool ValidSlider(int slider) { return slider >= 0 && slider < SculptZones::kSliders; }

// The stored car's sculpt value (its percent byte / 100); -1 outside the block.
float RecordValue(const CarCustomization* record, int zoneKey, int slider)
{
    if (record == nullptr || !ValidZoneKey(zoneKey) || !ValidSlider(slider))
        return -1.0f;
    // The percent bytes are copied into a RadazevidiValues object so that its own GetValue does
    // the decoding.
    RadazevidiValues values;
    std::memcpy(values.Percent, record->data.radazevidiPercent, sizeof values.Percent);
    return values.GetValue(zoneKey, slider);
}

ISculptRender& Sculpt() { return Seam<ISculptRender>::Get(); }

} // namespace

namespace SculptZones {

// Only the left skirt stands for the skirts here; the right one, slot 90, has no case and gives
// kNoZone.
int ZoneKeyOfSlot(int slot)
{
    switch (slot) {
    case kBumperFront: return 0;
    case kBumperRear: return 1;
    case kSkirtLeft: return 2;
    case kWheelFront: return 4;
    case kWheelRear: return 5;
    case kHood: return 13;
    case kSpoiler: return 14;
    case kRoofScoop: return 15;
    case 82: return 16; // ROOF
    case kExhaust: return 17;
    default: return kNoZone;
    }
}

// The row of mSliders a slot's values belong in. It has to agree with the zone order of ZoneKey
// and ZoneSlot: front 0, rear 1, skirts 2.
int SubZoneOfSlot(int slot)
{
    if (slot == kBumperRear || slot == kWheelRear)
        return 1;
    if (slot == kSkirtLeft || slot == kSkirtRight)
        return 2;
    return 0;
}

// The wheels (4, 5), hood (13), spoiler (14) and exhaust (17) keep their shape when ApplyToRide
// puts on a body. The remaining zones, the roof scoop (15) and roof (16) among them, are cleared.
bool KeptOnKitChange(int zoneKey)
{
    return zoneKey == 4 || zoneKey == 5 || zoneKey == 13 || zoneKey == 14 || zoneKey == 17;
}

} // namespace SculptZones

RadazevidiSelectablePart::RadazevidiSelectablePart(const CarPart& part, int slot) : StandardSelectablePart(part, slot)
{
}

RadazevidiSelectablePart::RadazevidiSelectablePart(const RadazevidiSelectablePart& other)
    : StandardSelectablePart(other)
{
    std::memcpy(mZoneSet, other.mZoneSet, sizeof mZoneSet);
    for (int z = 0; z < SculptZones::kPartZones; ++z)
        for (int j = 0; j < SculptZones::kSliders; ++j)
            mSliders[z][j] = other.GetSculptValue(j, z);
}

// The copy is allocated with new, and the caller takes it over.
ISelectablePart* RadazevidiSelectablePart::Copy() const { return new RadazevidiSelectablePart(*this); }

// A zone or slider out of range reads as 0, and SetSculptValue ignores a write to one, so neither
// can reach past the array.
float RadazevidiSelectablePart::GetSculptValue(int slider, int zone) const
{
    if (zone < 0 || zone >= SculptZones::kPartZones || !ValidSlider(slider))
        return 0.0f;
    return mSliders[zone][slider];
}

void RadazevidiSelectablePart::SetSculptValue(int slider, float value, int zone)
{
    if (zone >= 0 && zone < SculptZones::kPartZones && ValidSlider(slider))
        mSliders[zone][slider] = value;
}

bool RadazevidiSelectablePart::IsWidebodyKit() const
{
    return mPart != nullptr && mSlot == kBody && mPart->materialOptions == SelectableKit::kWidebody;
}

// On the body slot the part's materialOptions holds the kit type and its partIndex the kit number.
// On other slots, or without a part, both getters give 0.
uint16_t RadazevidiSelectablePart::GetKitType() const
{
    return mPart != nullptr && mSlot == kBody ? mPart->materialOptions : 0;
}

uint16_t RadazevidiSelectablePart::GetKitIndex() const
{
    return mPart != nullptr && mSlot == kBody ? mPart->partIndex : 0;
}

bool RadazevidiSelectablePart::IsRearHalf() const { return mSlot == kWheelRear || mSlot == kTyreRear; }

// How many rows of mSliders the part uses. A normal body has three (front bumper, rear bumper,
// skirts), while a widebody kit is sculpted as a single zone. A wheel part covers front and rear,
// whichever of the two slots it sits in.
int RadazevidiSelectablePart::ZoneCount() const
{
    if (mSlot == kBody)
        return IsWidebodyKit() ? 1 : 3;
    if (mSlot == kWheelFront || mSlot == kWheelRear || mSlot == kTyreFront)
        return 2;
    return 1;
}

// The car-wide key of one of the part's zones. Zone 1 of a wheel part is key 5, the rear, even
// when the part sits in the front slot; a widebody kit answers 0 for whatever zone is asked.
int RadazevidiSelectablePart::ZoneKey(int zone) const
{
    using SculptZones::ZoneKeyOfSlot;
    if (mSlot == kBody) {
        if (IsWidebodyKit())
            return 0;
        return zone >= 0 && zone < 3 ? zone : SculptZones::kNoZone;
    }
    if (mSlot == kWheelFront || mSlot == kWheelRear) {
        static constexpr int kKeys[2] = {4, 5};
        return zone >= 0 && zone < 2 ? kKeys[zone] : SculptZones::kNoZone;
    }
    // ZoneKeyOfSlot has no case for the front tyre, so this gives kNoZone.
    if (mSlot == kTyreFront)
        return ZoneKeyOfSlot(kTyreFront);
    return ZoneKeyOfSlot(mSlot);
}

// The slot behind a zone, in the same order as ZoneKey. LoadSculptFromCart uses it to check front
// and rear wheels separately against the stored car.
int RadazevidiSelectablePart::ZoneSlot(int zone) const
{
    if (mSlot == kBody) {
        if (IsWidebodyKit())
            return kBumperFront;
        static constexpr int kSlots[3] = {kBumperFront, kBumperRear, kSkirtLeft};
        return zone >= 0 && zone < 3 ? kSlots[zone] : kNone;
    }
    if (mSlot == kWheelFront || mSlot == kWheelRear) {
        static constexpr int kSlots[2] = {kWheelFront, kWheelRear};
        return zone >= 0 && zone < 2 ? kSlots[zone] : kNone;
    }
    if (mSlot == kTyreFront) {
        static constexpr int kSlots[2] = {kTyreFront, kTyreRear};
        return zone >= 0 && zone < 2 ? kSlots[zone] : kNone;
    }
    return mSlot;
}

// ---- the kit morph map ----

bool RadazevidiSelectablePart::UsesKitMorphMap() const
{
    return mSlot == kBody && GetKitType() == SelectableKit::kRadazevidi;
}

// Finds the morph entry of this kit and zone key, or null when the part is not a kit that uses the
// map. The pointer leads into mKitMap, which the part owns, so it must not outlive the part.
const GarageKitMorphEntry* RadazevidiSelectablePart::FindKitZone(int zoneKey) const
{
    if (!UsesKitMorphMap())
        return nullptr;
    if (!mKitMapRead) {
        // Set before the lookup, so the map is read once per object even when there is no car
        // record at that moment.
        mKitMapRead = true;
        const FECarRecord* car = CustomizationSession::Get().GetCarRecord();
        if (car != nullptr)
            Seam<IGaragePartTables>::Get().GetKitMorphMap(car->vehicleKey, &mKitMap);
        // Longer lists are cut here once, so the slider counts taken from pairs.size() stay within
        // kMaxPairs.
        for (GarageKitMorphEntry& e : mKitMap)
            if (e.pairs.size() > GarageKitMorphEntry::kMaxPairs)
                e.pairs.resize(GarageKitMorphEntry::kMaxPairs);
    }
    for (const GarageKitMorphEntry& e : mKitMap)
        if (e.kitIndex == GetKitIndex() && e.zoneKey == static_cast<uint32_t>(zoneKey))
            return &e;
    return nullptr;
}

// Where a kit's slider really acts. If the entry for zone key 0 holds the pair (2, 3) at position
// 1, slider 1 of zone 0 drives slider 3 of zone 2. Without an entry, or past its end, the slider
// keeps its own place.
std::pair<int, int> RadazevidiSelectablePart::MapSlider(int zoneKey, int slider) const
{
    const GarageKitMorphEntry* e = FindKitZone(zoneKey);
    if (e == nullptr || slider < 0 || static_cast<size_t>(slider) >= e->pairs.size())
        return {zoneKey, slider};
    return {static_cast<int>(e->pairs[static_cast<size_t>(slider)].first),
            static_cast<int>(e->pairs[static_cast<size_t>(slider)].second)};
}

bool RadazevidiSelectablePart::HasKitZone(int zoneKey) const { return FindKitZone(zoneKey) != nullptr; }

// An entry with no pairs gives 0 sliders, whereas a missing entry gives the full kSliders.
int RadazevidiSelectablePart::KitSliderCount(int zoneKey) const
{
    const GarageKitMorphEntry* e = FindKitZone(zoneKey);
    return e != nullptr ? static_cast<int>(e->pairs.size()) : SculptZones::kSliders;
}

int RadazevidiSelectablePart::GetSliderCount(int zone) const
{
    if (zone < 0 || zone >= SculptZones::kPartZones)
        return 0;
    const int key = ZoneKey(zone);
    // The kit's own map takes precedence; the renderer is asked only for zones the map does not
    // cover.
    if (HasKitZone(key))
        return KitSliderCount(key);
    return std::clamp(Sculpt().EnabledSliderCount(key), 0, SculptZones::kSliders);
}

void RadazevidiSelectablePart::HighlightSlider(int slider, int zone) const
{
    if (FECarHeaven::Get() == nullptr)
        return;
    const std::pair<int, int> mapped = MapSlider(ZoneKey(zone), slider);
    Sculpt().HighlightSlider(mapped.first, mapped.second);
}

// ---- what the part does ----

int32_t RadazevidiSelectablePart::IsSculptable() const
{
    if (mPart == nullptr)
        return 0;
    if (mSlot == kBody)
        return Seam<IGaragePartTables>::Get().GetKitSculptByte(mPart->GetCollectionKey()) != 0 ? 1 : 0;
    // A roof scoop that cannot be bought is not sculptable, whatever its morph target count says.
    if (mSlot == kRoofScoop && IsPurchasable() == 0)
        return 0;
    static const uint32_t kMorphTargets = bStringHash("MORPHTARGET_NUM");
    // The low byte is read as signed, so 128 to 255 turn negative and count as none: 3 makes the
    // part sculptable, 200 becomes -56 and does not.
    const int8_t count = static_cast<int8_t>(mPart->GetAttributeInt(kMorphTargets, 0) & 0xFF);
    return count > 0 ? 1 : 0;
}

bool RadazevidiSelectablePart::ApplyToRide(RideInfo* ride)
{
    if (ride == nullptr)
        return false;
    const bool result = StandardSelectablePart::ApplyToRide(ride);
    if (mSlot == kBody) {
        // Has to run before the sliders are written, or it would wipe the new kit's values.
        // Without it, zones the new kit does not set would keep the shape of the previous one.
        for (int z = 0; z < kNumRadazevidiZones; ++z)
            if (!SculptZones::KeptOnKitChange(z))
                ride->Radazevidi.zones[static_cast<size_t>(z)].Clear();
    }
    const int zones = std::min(ZoneCount(), SculptZones::kPartZones);
    for (int z = 0; z < zones; ++z) {
        const int key = ZoneKey(z);
        const int sliders = std::min(KitSliderCount(key), SculptZones::kSliders);
        for (int j = 0; j < sliders; ++j) {
            const std::pair<int, int> target = MapSlider(key, j);
            // Mapped targets come from table data and index the ride's zone array below, so a pair
            // out of range is skipped.
            if (!ValidZoneKey(target.first) || !ValidSlider(target.second))
                continue;
            // The value goes into the ride first, because ApplySlider is given only the zone and
            // slider numbers.
            ride->Radazevidi.zones[static_cast<size_t>(target.first)].SetValue(target.second, mSliders[z][j]);
            Sculpt().ApplySlider(ride, target.first, target.second);
        }
        // Called once per zone, after the last of its sliders has been applied.
        if (ValidZoneKey(key))
            Sculpt().FinishZone(ride, key);
    }
    // Takes every zone of the ride, not just this part's, because ApplyToCustomization writes the
    // whole block.
    mSnapshot = ride->Radazevidi;
    return result;
}

bool RadazevidiSelectablePart::ApplyToCustomization(CarCustomization* customization)
{
    if (customization == nullptr)
        return false;
    const bool result = StandardSelectablePart::ApplyToCustomization(customization);
    // Starting from the record's own bytes keeps any that the loop does not set.
    RadazevidiValues values;
    std::memcpy(values.Percent, customization->data.radazevidiPercent, sizeof values.Percent);
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        for (int j = 0; j < SculptZones::kSliders; ++j)
            values.SetValue(z, j, mSnapshot.zones[static_cast<size_t>(z)].value[j]);
    std::memcpy(customization->data.radazevidiPercent, values.Percent, sizeof values.Percent);
    return result;
}

// Fills the sliders from the part waiting in the cart for this slot, or from the stored car when
// the slot has no cart item.
void RadazevidiSelectablePart::LoadSculptFromCart()
{
    const int zones = std::min(ZoneCount(), SculptZones::kPartZones);
    if (ShoppingCartItem* item = ShoppingCart::Get().FindBySlot(mSlot)) {
        const ISelectablePart* carted = item->GetPart();
        // A different part, another finish or an unsculptable part in the cart ends the load: the
        // sliders stay as they were, and the stored car is not consulted.
        if (carted == nullptr || carted->GetPartKey() != GetPartKey() ||
            carted->IsAlternateFinish() != IsAlternateFinish() || carted->IsSculptable() == 0)
            return;
        for (int z = 0; z < zones; ++z)
            for (int j = 0; j < SculptZones::kSliders; ++j)
                mSliders[z][j] = carted->GetSculptValue(j, z);
        return;
    }
    const CarCustomization* record = CustomizationSession::Get().GetCustomization();
    for (int z = 0; z < zones; ++z) {
        const int key = ZoneKey(z);
        if (mSlot == kBody) {
            // Stored values belong to the kit they were made on, so another kit type or level
            // leaves the sliders alone. With no record at all the test is passed over and
            // RecordValue fills in -1.
            if (record != nullptr &&
                (record->data.kitType != GetKitType() || record->data.kitLevel != GetKitIndex()))
                continue;
            const int sliders = std::min(KitSliderCount(key), SculptZones::kSliders);
            for (int j = 0; j < sliders; ++j) {
                // ApplyToRide wrote the kit's values at their mapped places, so they are read back
                // through the same mapping.
                const std::pair<int, int> at = MapSlider(key, j);
                mSliders[z][j] = RecordValue(record, at.first, at.second);
            }
        } else {
            // Checked for each zone, so a wheel part installed only at the front loads the front
            // values and leaves the rear row untouched.
            if (record != nullptr && (mPart == nullptr || !SelectableOwnership::HasInstalled(record, ZoneSlot(z), *mPart)))
                continue;
            for (int j = 0; j < SculptZones::kSliders; ++j)
                mSliders[z][j] = RecordValue(record, key, j);
        }
    }
}

// Takes wheel shapes from the ride for each end that matches. It has to run before
// LoadSculptFromShowroom, which fills only the rows not marked here.
void RadazevidiSelectablePart::LoadWheelSculpt(const RideInfo* ride)
{
    if (ride == nullptr || mPart == nullptr || (mSlot != kWheelFront && mSlot != kWheelRear))
        return;
    auto copyZone = [&](int slot) {
        const int key = SculptZones::ZoneKeyOfSlot(slot);
        const int sub = SculptZones::SubZoneOfSlot(slot);
        if (!ValidZoneKey(key) || sub >= SculptZones::kPartZones)
            return;
        const RadazevidiZone& zone = ride->Radazevidi.zones[static_cast<size_t>(key)];
        for (int j = 0; j < SculptZones::kSliders; ++j)
            mSliders[sub][j] = zone.value[j];
        // Marks the row as loaded, so that LoadSculptFromShowroom does not overwrite it.
        mZoneSet[sub] = 1;
    };
    const CarPart* own = ride->GetInstalledPart(mSlot);
    // Both the collection key and the part index must match, otherwise the ride's values belong to
    // another wheel.
    if (own != nullptr && own->valid != 0 && own->GetCollectionKey() == mPart->GetCollectionKey() &&
        own->partIndex == mPart->partIndex)
        copyZone(mSlot);
    const int other = mSlot == kWheelFront ? kWheelRear : kWheelFront;
    const CarPart* theirs = ride->GetInstalledPart(other);
    // The other end counts when no paired wheel was chosen, or when the paired one is what the
    // ride has there. For a front wheel part this copies zone key 5 into row 1.
    if (theirs != nullptr && theirs->valid != 0 &&
        (mPairedSlot == kNone ||
         (mPaired.GetCollectionKey() == theirs->GetCollectionKey() && mPaired.partIndex == theirs->partIndex)))
        copyZone(other);
}

// Fills the remaining rows with what the showroom car shows, reading kit sliders at their mapped
// places, and returns 1 even when every row was already loaded.
int32_t RadazevidiSelectablePart::LoadSculptFromShowroom()
{
    const int zones = std::min(ZoneCount(), SculptZones::kPartZones);
    for (int z = 0; z < zones; ++z) {
        if (mZoneSet[z] != 0)
            continue;
        const int key = ZoneKey(z);
        const int sliders = std::min(KitSliderCount(key), SculptZones::kSliders);
        for (int j = 0; j < sliders; ++j) {
            const std::pair<int, int> at = MapSlider(key, j);
            mSliders[z][j] = Sculpt().ShowroomValue(at.first, at.second);
        }
    }
    return 1;
}
