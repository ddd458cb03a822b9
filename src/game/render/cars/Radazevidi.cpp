/*
 * Keeps the eleven slider values of each sculpting zone and moves them between a screen's set, a
 * ride's set and flat float arrays. Changes made through SetValue raise a zone's dirty flag, and
 * CopyFromScreen later uses that flag to pick the zones it hands on. SetupMorph turns ten slider
 * positions into eleven weights and stores the morph flag that EditableCount, DefaultValue and
 * ApplyDefaults read, so their answers depend on it. The live-preview flag and the front end's
 * zone set exist once and are shared by all callers.
 */
#include "game/render/cars/Radazevidi.h"

#include "game/engine/Seam.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/public/IRenderer.h"

#include <algorithm>

namespace {

// Type t's part slot: BUMPER_FRONT, BUMPER_REAR, SKIRT_LEFT, SKIRT_RIGHT, WHEEL_FRONT, WHEEL_REAR,
// DOOR_LEFT, DOOR_RIGHT, DOOR_REAR_LEFT, DOOR_REAR_RIGHT, FENDER_FRONT_LEFT, FENDER_FRONT_RIGHT,
// BODY, HOOD, SPOILER, ROOFSCOOP.
constexpr int kRadazevidiTypeSlots[kNumRadazevidiTypes] = {18, 20, 89, 90, 95, 96, 58, 61,
                                                            59, 60, 72, 73, 8,  78, 91, 84};
constexpr int kRadazevidiHoodType = 13;
constexpr int kRadazevidiSpoilerType = 14;
constexpr int kRadazevidiRoofScoopType = 15;

// Which slider fills each value, and the value split into the minus and plus weights.
constexpr int kRadazevidiWheelMap[kRadazevidiZoneValues] = {0, 1, 2, 3, 4, 5, 5, 6, 7, 8, 9};
// Slider 3 fills values 3 and 4 here, so value 5 comes from slider 4 and value 10 from slider 9.
constexpr int kRadazevidiScoopMap[kRadazevidiZoneValues] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9};
constexpr int kRadazevidiWheelSplit = 5;
constexpr int kRadazevidiScoopSplit = 3;

bool gRadazevidiLivePreview = false;

} // namespace

void RadazevidiZone::Clear()
{
    std::fill(std::begin(value), std::end(value), 0.0f);
    dirty = 0;
}

void RadazevidiZone::CopyFrom(const RadazevidiZone& other) { *this = other; }

// The flag is only raised here, not lowered: writing 0.3 over 0.0 and then 0.0 again leaves the
// zone dirty.
void RadazevidiZone::SetValue(int index, float x)
{
    if (index < 0 || index >= kRadazevidiZoneValues)
        return;
    if (value[index] != x) {
        value[index] = x;
        dirty = 1;
    }
}

// The morph flags and editable bytes keep their contents. The built flag has to drop together with
// the links, or BuildLinkIndex would return early and the set would stay without links.
void RadazevidiZoneSet::Clear()
{
    for (RadazevidiZone& z : zones)
        z.Clear();
    links.clear();
    linkIndexBuilt = 0;
}

// The screen's dirty flags are read but not lowered, so a repeated call visits the same zones
// again and finds their values equal.
void RadazevidiZoneSet::CopyFromScreen(const RadazevidiZoneSet& screen)
{
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        if (screen.zones[size_t(z)].dirty != 0)
            for (int i = 0; i < kRadazevidiZoneValues; ++i)
                zones[size_t(z)].SetValue(i, screen.zones[size_t(z)].value[i]);
}

void RadazevidiZoneSet::CopyFromRideInfo(const RideInfo& ride)
{
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        for (int i = 0; i < kRadazevidiZoneValues; ++i)
            zones[size_t(z)].SetValue(i, ride.Radazevidi.zones[size_t(z)].value[i]);
}

// Writes the values directly, so the dirty flags stay as they were. Value i of zone z is element z
// * 11 + i, for example element 25 for value 3 of zone 2; the array must hold 440 floats.
void RadazevidiZoneSet::CopyFromFlat(const float* values)
{
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        for (int i = 0; i < kRadazevidiZoneValues; ++i)
            zones[size_t(z)].value[i] = values[z * kRadazevidiZoneValues + i];
}

void RadazevidiZoneSet::CopyToFlat(float* values) const
{
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        for (int i = 0; i < kRadazevidiZoneValues; ++i)
            values[z * kRadazevidiZoneValues + i] = zones[size_t(z)].value[i];
}

int RadazevidiZoneSet::LinkedZone(int zone, int column)
{
    // Both columns of the table are the same.
    if (zone < 0 || zone >= kNumRadazevidiZones || column < 0 || column > 1)
        return kRadazevidiNoZone;
    if (zone == 3)
        return 2;
    if (zone >= 17 && zone <= 26)
        return 16;
    if (zone == 27)
        return 1;
    if (zone >= 28)
        return 0;
    return kRadazevidiNoZone;
}

void RadazevidiZoneSet::PropagateLinked(int zone, int column)
{
    if (zone < 0 || zone > 39 || column < 0 || column > 1)
        return;
    // Followers take over the leader's dirty flag along with its values. With zone 16 the copies
    // go to zones 17 to 26.
    for (int i = 0; i < kNumRadazevidiZones; ++i)
        if (i != zone && LinkedZone(i, column) == zone)
            zones[size_t(i)].CopyFrom(zones[size_t(zone)]);
}

int RadazevidiZoneSet::EditableCount(int type) const
{
    if (type < 0 || type >= kNumRadazevidiTypes)
        return 0;
    int n = 0;
    for (uint8_t b : editable[size_t(type)])
        n += b != 0 ? 1 : 0;
    // A morphing type has two values fed by one slider, so the pair counts once: eleven editable
    // bytes make ten.
    return morph[size_t(type)] != 0 ? n - 1 : n;
}

float RadazevidiZoneSet::DefaultValue(int type, int index) const
{
    if (type < 0 || type >= kNumRadazevidiTypes || morph[size_t(type)] == 0)
        return 0.0f;
    // 0.5 is the middle of the split slider, the position for which SetupMorph gives both opposite
    // weights 0.
    if ((type == 4 || type == 5 || type == kRadazevidiSpoilerType) && index == kRadazevidiWheelSplit)
        return 0.5f;
    if (type == kRadazevidiRoofScoopType && index == kRadazevidiScoopSplit)
        return 0.5f;
    return 0.0f;
}

void RadazevidiZoneSet::ApplyDefaults(int type)
{
    if (type < 0 || type >= kNumRadazevidiTypes)
        return;
    for (int i = 0; i < kRadazevidiZoneValues; ++i)
        zones[size_t(type)].SetValue(i, DefaultValue(type, i));
}

int RadazevidiZoneSet::SlotOfType(int type)
{
    return type >= 0 && type < kNumRadazevidiTypes ? kRadazevidiTypeSlots[type] : -1;
}

void RadazevidiZoneSet::SetupMorph(const float* sliders, int type, const RideInfo* ride)
{
    if (type < 0 || type >= kNumRadazevidiTypes)
        return;
    const CarPart* part = ride != nullptr ? ride->GetInstalledPart(SlotOfType(type)) : nullptr;
    const bool morphs = part != nullptr && type != kRadazevidiHoodType && part->IsRadazevidiable();
    morph[size_t(type)] = morphs ? 1 : 0;
    // The morph flag is already stored at this point: null sliders update the flag alone, and a
    // null ride or an empty slot clears it.
    if (!morphs || sliders == nullptr)
        return;
    const int* map;
    int split;
    if (type == 4 || type == 5 || type == kRadazevidiSpoilerType) {
        map = kRadazevidiWheelMap;
        split = kRadazevidiWheelSplit;
    } else if (type == kRadazevidiRoofScoopType) {
        map = kRadazevidiScoopMap;
        split = kRadazevidiScoopSplit;
    } else {
        return;
    }
    RadazevidiZone& zone = zones[size_t(type)];
    for (int i = 0; i < kRadazevidiZoneValues; ++i)
        zone.SetValue(i, sliders[map[i]]);
    // One slider drives two opposite targets: below the middle the minus target, above it the plus.
    const float b = zone.value[split];
    // At 0.25 minus is 1 - 0.5 = 0.5 and plus stays 0; at 0.75 plus is 0.5 and minus stays 0; at
    // exactly 0.5 both are 0.
    float minus = 0.0f, plus = 0.0f;
    if (b <= 0.5f)
        minus = 1.0f - std::clamp(2.0f * b, 0.0f, 1.0f);
    else
        plus = std::clamp(2.0f * (b - 0.5f), 0.0f, 1.0f);
    // The roof scoop stores plus in value 3 and minus in value 4, the reverse of the other types,
    // which store minus in 5 and plus in 6.
    if (type == kRadazevidiRoofScoopType) {
        zone.SetValue(split, plus);
        zone.SetValue(split + 1, minus);
    } else {
        zone.SetValue(split, minus);
        zone.SetValue(split + 1, plus);
    }
}

void RadazevidiZoneSet::SetLivePreview(bool on)
{
    gRadazevidiLivePreview = on;
    Seam<IRenderer>::Get().WaitForRenderThread(0);
}

bool RadazevidiZoneSet::IsLivePreview() { return gRadazevidiLivePreview; }

RadazevidiZoneSet& FrontEndRadazevidi()
{
    static RadazevidiZoneSet set;
    return set;
}
