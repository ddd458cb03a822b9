// Radazevidi zones: dirty flags, copies between the screen and a ride, linked zones, defaults and
// the slider-to-morph-weight conversion.
#include "game/render/cars/data/RideTestSupport.h"

#include "game/render/cars/Radazevidi.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ridetest;

namespace {

// Exercises zone sets directly for the flag, link and copy rules, then through SetupMorph for the
// slider rules. SetupMorph depends on the part installed in a ride, so RadazevidiRide writes a
// one-part pack with a chosen attribute value, loads it and puts that part into the slot of each
// type. DefaultValue and EditableCount depend on the morph flag that SetupMorph leaves behind, so
// the last test calls SetupMorph before it checks them.
TEST(Radazevidi, SettingAValueToItsCurrentValueKeepsTheDirtyFlag)
{
    RadazevidiZone zone;
    zone.SetValue(2, 0.0f);
    EXPECT_EQ(zone.dirty, 0);
    zone.SetValue(2, 0.5f);
    EXPECT_EQ(zone.dirty, 1);
    // Cleared by hand, so the repeated 0.5 below can only leave 0 if an unchanged value sets
    // nothing.
    zone.dirty = 0;
    zone.SetValue(2, 0.5f);
    EXPECT_EQ(zone.dirty, 0);
    zone.SetValue(11, 1.0f); // outside the eleven values
    EXPECT_EQ(zone.dirty, 0);
}

TEST(Radazevidi, AnEditOfZone16ReachesZones17To26)
{
    RadazevidiZoneSet set;
    set.zones[16].SetValue(4, 0.25f);
    // Zone 0 is edited but not propagated yet; its followers must still read zero until the call
    // for column 1.
    set.zones[0].SetValue(1, 0.75f);
    set.PropagateLinked(16, 0);
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        EXPECT_EQ(set.zones[size_t(z)].value[4], z >= 16 && z <= 26 ? 0.25f : 0.0f) << z;
    // Zone 40 and column 2 do nothing; zone 0 leads 28..39 in both columns.
    set.PropagateLinked(40, 0);
    set.PropagateLinked(0, 2);
    EXPECT_EQ(set.zones[28].value[1], 0.0f);
    set.PropagateLinked(0, 1);
    for (int z = 28; z < kNumRadazevidiZones; ++z)
        EXPECT_EQ(set.zones[size_t(z)].value[1], 0.75f) << z;
    EXPECT_EQ(set.zones[27].value[1], 0.0f) << "zone 27 follows zone 1";
    // LinkedZone goes the other way, from follower to leader: zone 3 follows 2 in column 0.
    EXPECT_EQ(RadazevidiZoneSet::LinkedZone(3, 0), 2);
    EXPECT_EQ(RadazevidiZoneSet::LinkedZone(27, 1), 1);
    EXPECT_EQ(RadazevidiZoneSet::LinkedZone(5, 0), kRadazevidiNoZone);
}

TEST(Radazevidi, ScreenCopiesTakeOnlyDirtyZonesAndMarkChanges)
{
    RadazevidiZoneSet screen, ride;
    // Written past SetValue so that the flag stays 0; zones 5 and 6 then differ only in their
    // flag.
    screen.zones[5].value[3] = 0.5f;
    screen.zones[6].value[3] = 0.5f;
    screen.zones[6].dirty = 1;
    ride.CopyFromScreen(screen);
    EXPECT_EQ(ride.zones[5].value[3], 0.0f);
    EXPECT_EQ(ride.zones[6].value[3], 0.5f);
    EXPECT_EQ(ride.zones[6].dirty, 1);
    EXPECT_EQ(ride.zones[5].dirty, 0);

    std::vector<float> flat(kNumRadazevidiZones * kRadazevidiZoneValues);
    // Each entry is distinct, so a shifted or swapped index shows. Zone 2, value 1 sits at 2 * 11
    // + 1 = 23 and holds 0.023.
    for (size_t i = 0; i < flat.size(); ++i)
        flat[i] = float(i) / 1000.0f;
    RadazevidiZoneSet fromFlat;
    fromFlat.CopyFromFlat(flat.data());
    std::vector<float> back(flat.size());
    fromFlat.CopyToFlat(back.data());
    EXPECT_EQ(back, flat);
    EXPECT_EQ(fromFlat.zones[2].value[1], flat[2 * 11 + 1]);

    RideInfo r;
    r.Radazevidi.zones[9].value[0] = 0.125f;
    RadazevidiZoneSet front;
    front.CopyFromRideInfo(r);
    EXPECT_EQ(front.zones[9].value[0], 0.125f);
    EXPECT_EQ(front.zones[9].dirty, 1);
    EXPECT_EQ(front.zones[8].dirty, 0);
}

// A ride whose slots hold one part with the radazevidi attribute `value` (absent for -1).
class RadazevidiRide {
public:
    explicit RadazevidiRide(int value)
    {
        nrtools::CarPartPackWriter pack;
        // List index 0xFFFF means no attributes. A value of 0 still gets a list, so an absent
        // attribute and a zero one are separate cases.
        const uint16_t list = value < 0 ? 0xFFFF : pack.AddAttributeList({{0x87557E1Eu, uint32_t(value)}});
        pack.AddPart({1, 0, list, 0, 0, 0, 0});
        nrtools::ChunkWriter w;
        pack.Write(w);
        // Loading has to come before GetPart, which finds part 0 in the loaded pack.
        loaded = std::make_unique<RideLoadedChunks>(w.Take());
        const CarPart part = *CarPartDatabase::GetPart(0);
        for (int type = 0; type < kNumRadazevidiTypes; ++type)
            ride.SetPart(RadazevidiZoneSet::SlotOfType(type), &part, false);
    }
    // Declared before the ride, so the ride is destroyed first, while the pack is still loaded.
    std::unique_ptr<RideLoadedChunks> loaded;
    RideInfo ride;
};

TEST(Radazevidi, TheSplitSliderGivesTheMinusAndPlusWeights)
{
    RadazevidiRide fixture(1);
    // The cases fit minus = max(0, 1 - 2s) and plus = max(0, 2s - 1): 0.25 gives minus 0.5, 0.75
    // gives plus 0.5, and the centre gives neither.
    const struct {
        float slider;
        float minus, plus;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {0.5f, 0.0f, 0.0f}, {0.25f, 0.5f, 0.0f}, {0.75f, 0.0f, 0.5f}};
    for (const auto& c : cases) {
        float sliders[kRadazevidiSliders] = {0.1f, 0.2f, 0.3f, 0.4f, 0.45f, c.slider, 0.6f, 0.7f, 0.8f, 0.9f};
        RadazevidiZoneSet set;
        set.SetupMorph(sliders, 4, &fixture.ride); // front wheels: split at 5, minus then plus
        EXPECT_EQ(set.morph[4], 1);
        EXPECT_EQ(set.zones[4].value[5], c.minus) << c.slider;
        EXPECT_EQ(set.zones[4].value[6], c.plus) << c.slider;
        EXPECT_EQ(set.zones[4].value[4], 0.45f);
        // The split slider fills two values, so the ten sliders cover eleven values and those
        // after the split move up by one.
        EXPECT_EQ(set.zones[4].value[7], 0.6f) << "sliders 6..9 fill values 7..10";
        EXPECT_EQ(set.zones[4].value[10], 0.9f);

        float scoop[kRadazevidiSliders] = {0.1f, 0.2f, 0.3f, c.slider, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
        set.SetupMorph(scoop, 15, &fixture.ride); // roof scoop: split at 3, plus then minus
        EXPECT_EQ(set.zones[15].value[3], c.plus) << c.slider;
        EXPECT_EQ(set.zones[15].value[4], c.minus) << c.slider;
        EXPECT_EQ(set.zones[15].value[5], 0.5f);
    }
}

TEST(Radazevidi, OnlyARadazevidiablePartOutsideTheHoodMorphs)
{
    // All ones, so a slider copied into a zone that does not morph would show as a nonzero value.
    float sliders[kRadazevidiSliders] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    // Missing, zero and two all refuse; only the exact value 1 lets a part morph.
    for (int value : {-1, 0, 2}) {
        RadazevidiRide fixture(value);
        RadazevidiZoneSet set;
        set.SetupMorph(sliders, 14, &fixture.ride);
        EXPECT_EQ(set.morph[14], 0) << value;
        for (float v : set.zones[14].value)
            EXPECT_EQ(v, 0.0f) << value;
    }
    RadazevidiRide fixture(1);
    RadazevidiZoneSet set;
    set.SetupMorph(sliders, 13, &fixture.ride);
    EXPECT_EQ(set.morph[13], 0) << "the hood never morphs";
    set.SetupMorph(sliders, 14, nullptr);
    EXPECT_EQ(set.morph[14], 0) << "no ride";
    set.SetupMorph(sliders, 0, &fixture.ride);
    EXPECT_EQ(set.morph[0], 1) << "a bumper morphs";
    EXPECT_EQ(set.zones[0].value[0], 0.0f) << "but has no slider map";
}

TEST(Radazevidi, DefaultsAndEditableCountsFollowTheMorphFlag)
{
    RadazevidiRide fixture(1);
    RadazevidiZoneSet set;
    EXPECT_EQ(set.DefaultValue(5, 5), 0.0f) << "without a morph flag";
    float sliders[kRadazevidiSliders] = {};
    for (int type : {5, 14, 15})
        set.SetupMorph(sliders, type, &fixture.ride);
    // 0.5 is the centre of the split slider, where both weights are zero. The split is slider 5
    // for types 5 and 14, and slider 3 for type 15.
    EXPECT_EQ(set.DefaultValue(5, 5), 0.5f);
    EXPECT_EQ(set.DefaultValue(5, 4), 0.0f);
    EXPECT_EQ(set.DefaultValue(14, 5), 0.5f);
    EXPECT_EQ(set.DefaultValue(15, 3), 0.5f);
    EXPECT_EQ(set.DefaultValue(15, 5), 0.0f);
    set.zones[15].dirty = 0;
    // The zero sliders above left the minus weight 1 in value 4, so the 0 found there afterwards
    // was written by ApplyDefaults.
    set.ApplyDefaults(15);
    EXPECT_EQ(set.zones[15].value[3], 0.5f);
    EXPECT_EQ(set.zones[15].value[4], 0.0f);

    // Four entries are set in both rows; type 5 went through SetupMorph and type 6 did not, which
    // gives 3 against 4.
    set.editable[5] = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    set.editable[6] = {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(set.EditableCount(5), 3) << "one less with the morph flag";
    EXPECT_EQ(set.EditableCount(6), 4);
    EXPECT_EQ(set.EditableCount(16), 0);
}

} // namespace
