// The part lists (standard, sculptable, body kits, wheel pairs, exhaust tips, package parts) and the
// sculptable parts, against stand-ins for the car part collections, the car's kit tables and the
// render side's slider work.
#include "game/core/attrib/AttribKey.h"
#include "game/data/commands/PackageParts.h"
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECarHeaven.h"
#include "game/frontend/garage/GaragePartTables.h"
#include "game/frontend/garage/RadazevidiSelectablePart.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/render/cars/CarPartCollections.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "game/render/cars/VehicleCustomizations.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

// The car is added to the career in SetUp under this id, and its part groups are registered under
// the car type below.
constexpr int32_t kPartListsCar = 611;
constexpr uint32_t kPartListsCarType = 0xCA611;

// Part groups per (car type, slot attribute name) and their records.
class PartListsCollections : public ICarPartCollections {
public:
    // The output is written only when the key is known, so a failed read leaves the caller's
    // record as it was.
    bool ReadPartCollection(uint32_t key, CarPartCollectionRecord* out) override
    {
        auto it = records.find(key);
        if (it == records.end())
            return false;
        *out = it->second;
        return true;
    }
    bool GetSlotCollections(uint32_t carType, const char* name, std::vector<uint32_t>* out) override
    {
        // A null name is looked up as an empty string, since building a std::string from null is
        // undefined.
        auto it = lists.find({carType, name != nullptr ? name : ""});
        if (it == lists.end())
            return false;
        *out = it->second;
        return true;
    }
    // Only keys put in by AddGroup count as streamed, which lets a test register a group whose
    // model is not available.
    bool IsModelStreamed(uint32_t modelKey) override { return streamed.count(modelKey) != 0; }

    // A group with a name, a streamed model (unless told otherwise) and a part index range.
    void AddGroup(int slot, uint32_t key, const char* name, int32_t first, int32_t last, bool streamedModel = true)
    {
        CarPartCollectionRecord r;
        r.group = name;
        r.hasModelReference = true;
        // XOR with a constant gives each group key its own model key, so one group's streaming
        // state cannot affect another's.
        r.modelKey = key ^ 0x11110000u;
        records[key] = r;
        if (streamedModel)
            streamed.insert(r.modelKey);
        // Groups of a slot keep the order in which they were added, and the list tests depend on
        // that order.
        lists[{kPartListsCarType, GetCarSlotAttributeName(slot)}].push_back(key);
        // Both ends belong to the range: 0 to 2 means three parts.
        ranges[key] = {first, last};
    }

    std::map<uint32_t, CarPartCollectionRecord> records;
    std::map<std::pair<uint32_t, std::string>, std::vector<uint32_t>> lists;
    std::set<uint32_t> streamed;
    std::map<uint32_t, std::pair<int32_t, int32_t>> ranges;
};

class PartListsTables : public IGaragePartTables {
public:
    // Holds a reference, not a copy, so groups a test adds after SetUp are seen here too.
    explicit PartListsTables(PartListsCollections& c) : collections(c) {}
    bool GetGroupRange(uint32_t key, int32_t* first, int32_t* last) override
    {
        auto it = collections.ranges.find(key);
        if (it == collections.ranges.end())
            return false;
        *first = it->second.first;
        *last = it->second.second;
        return true;
    }
    bool GetKitTable(uint32_t carType, GarageKitTable* out) override
    {
        // Just the test's car type has a kit table; other types report failure and leave the
        // output alone.
        if (carType != kPartListsCarType)
            return false;
        *out = table;
        return true;
    }
    // The same map is returned for each car type, and an empty map still counts as a successful
    // read.
    bool GetKitMorphMap(uint32_t, std::vector<GarageKitMorphEntry>* out) override
    {
        ++morphReads;
        *out = morph;
        return true;
    }
    // A kit collection reads as sculptable when the test has put its key in the set.
    uint8_t GetKitSculptByte(uint32_t key) override { return sculptable.count(key) != 0 ? 1 : 0; }

    PartListsCollections& collections;
    GarageKitTable table;
    std::vector<GarageKitMorphEntry> morph;
    std::set<uint32_t> sculptable;
    int morphReads = 0;
};

// Records the render side's slider work.
class PartListsSculpt : public ISculptRender {
public:
    void ApplySlider(RideInfo*, int zone, int slider) override { applied.emplace_back(zone, slider); }
    void FinishZone(RideInfo*, int zone) override { finished.push_back(zone); }
    // A fixed count for every zone, chosen to differ from the eleven sliders a zone stores, so
    // tests can tell which of the two numbers was used.
    int EnabledSliderCount(int) override { return enabled; }
    // Each zone and slider pair gets its own value, so a mix-up shows: zone 5, slider 3 gives 0.05
    // + 0.003 = 0.053.
    float ShowroomValue(int zone, int slider) override { return 0.01f * float(zone) + 0.001f * float(slider); }
    void HighlightSlider(int zone, int slider) override { highlighted.emplace_back(zone, slider); }
    std::vector<std::pair<int, int>> applied;
    std::vector<int> finished;
    std::vector<std::pair<int, int>> highlighted;
    int enabled = 7;
};

// For a body kit, materialOptions carries the kit type and partIndex the position within that
// type. The collection key is the same for each kit made here.
CarPart PartListsKit(uint16_t kitType, uint16_t index)
{
    CarPart p;
    p.valid = 1;
    p.collectionKey = 0xB0D1;
    p.partIndex = index;
    p.materialOptions = kitType;
    return p;
}

CarPart PartListsPart(uint32_t collection, uint16_t index)
{
    CarPart p;
    p.valid = 1;
    p.collectionKey = collection;
    p.partIndex = index;
    // The index is written to both fields so that code reading either one sees the same part.
    p.upgradeLevel = index;
    return p;
}

// A hood that can be sculpted (its part carries no attributes in the test).
class PartListsSculptedHood : public RadazevidiSelectablePart {
public:
    explicit PartListsSculptedHood(const CarPart& part) : RadazevidiSelectablePart(part, SelectableSlot::kHood) {}
    PartListsSculptedHood(const PartListsSculptedHood& other) = default;
    // Copy returns a new object the caller owns. It is overridden so that a copy keeps this type,
    // and with it the IsSculptable answer below.
    ISelectablePart* Copy() const override { return new PartListsSculptedHood(*this); }
    int32_t IsSculptable() const override { return 1; }
};

class GaragePartLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<Environment>();
        env->AddCareerCar(kPartListsCar, kPartListsCarType, CarInfo{"mako", 2, 5000, 0});
        InitCarSlotNameKeys();
        previousCollections = Seam<ICarPartCollections>::Install(&collections);
        previousTables = Seam<IGaragePartTables>::Install(&tables);
        previousSculpt = Seam<ISculptRender>::Install(&sculpt);
        CustomizationSession::Get().Begin(kPartListsCar);
    }
    void TearDown() override
    {
        ShoppingCart::Get().ClearAll();
        env.reset();
        Seam<ISculptRender>::Install(previousSculpt);
        Seam<IGaragePartTables>::Install(previousTables);
        Seam<ICarPartCollections>::Install(previousCollections);
    }
    // Dereferences without a check, so it needs the session that SetUp begins.
    FECustomizationRecord& Record() { return *CustomizationSession::Get().GetCustomization(); }
    void ShowCar()
    {
        env->values.ints[6003] = kPartListsCar;
        FECarHeaven* scene = FECarHeaven::Create();
        // The pending loads are completed by hand before the scene is updated, as the ride appears
        // only once they are done.
        env->render.FinishLoads();
        scene->Update(0.0f);
        scene->Update(0.0f);
        // A fatal assertion in a helper ends just the helper; the calling test goes on with the
        // failure recorded.
        ASSERT_NE(scene->GetShownRide(), nullptr);
    }
    // Pairs follow the link order, so comparing against a vector checks the order of the list as
    // well as its contents.
    static std::vector<std::pair<uint32_t, int>> Entries(const SelectablePartList& list)
    {
        std::vector<std::pair<uint32_t, int>> out;
        for (ISelectablePart* p = list.First(); p != nullptr; p = p->next)
            out.emplace_back(p->GetCarPart()->GetCollectionKey(), p->GetCarPart()->partIndex);
        return out;
    }

    std::unique_ptr<Environment> env;
    PartListsCollections collections;
    // Declared after collections, so it is constructed later and destroyed earlier than the object
    // it refers to.
    PartListsTables tables{collections};
    PartListsSculpt sculpt;
    ICarPartCollections* previousCollections = nullptr;
    IGaragePartTables* previousTables = nullptr;
    ISculptRender* previousSculpt = nullptr;
};

} // namespace

TEST_F(GaragePartLists, StandardListWalksEveryGroupsIndexRangeAndBodyHasNone)
{
    collections.AddGroup(CarSlot::kSpoiler, 0x5001, "SPOILER_A", 0, 2);
    collections.AddGroup(CarSlot::kSpoiler, 0x5002, "SPOILER_B", 4, 5);
    SelectablePartList list;
    // A car type of 0 stands for the session's car: the groups are registered under that car's
    // type alone, and they are still found.
    StandardSelectablePart::GetPartsList(CarSlot::kSpoiler, list, 0);
    // Each group is walked over its own range. Index 3 lies between the two ranges and must not
    // appear.
    EXPECT_EQ(Entries(list), (std::vector<std::pair<uint32_t, int>>{
                                 {0x5001, 0}, {0x5001, 1}, {0x5001, 2}, {0x5002, 4}, {0x5002, 5}}));
    for (ISelectablePart* p = list.First(); p != nullptr; p = p->next)
        EXPECT_EQ(p->GetSlotId(), CarSlot::kSpoiler);
    SelectablePartList body;
    StandardSelectablePart::GetPartsList(SelectableSlot::kBody, body, 0);
    EXPECT_TRUE(body.IsEmpty());
    // A car type nobody knows gives an empty list, not an error.
    SelectablePartList unknown;
    StandardSelectablePart::GetPartsList(CarSlot::kSpoiler, unknown, 0xDEAD);
    EXPECT_TRUE(unknown.IsEmpty());
}

TEST_F(GaragePartLists, TheExhaustListHoldsAtMostTheIndexTheBodyKitAllows)
{
    collections.AddGroup(SelectableSlot::kExhaust, 0x6801, "EXHAUST_AA", 0, 9);
    tables.table.bound = true;
    // The position in each array is the kit index and the value is the exhaust index that kit
    // allows: radazevidi kit 1 allows 7.
    tables.table.radazevidiExhaust = {3, 7, 12};
    tables.table.widebodyExhaust = {5};
    // The group covers 0 to 9. The list holds the single part whose index equals the limit, or
    // nothing when the limit falls outside the range, as 12 and 255 do.
    struct Case {
        bool shown;
        uint32_t kitType, kitIndex;
        std::vector<int> indexes;
    } cases[] = {
        {false, 2, 1, {0}},  // no showroom car: limit 0
        {true, 1, 0, {0}},   // stock kit: index 0
        {true, 2, 0, {3}},   // radazevidi kit 0 allows 3
        {true, 2, 1, {7}},
        {true, 2, 2, {}},    // 12 lies beyond the group's range
        {true, 2, 5, {}},    // beyond the kit array: 255
        {true, 3, 0, {5}},   // widebody kit 0 allows 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " kit " << c.kitType << "/" << c.kitIndex);
        // A ride shown by the previous case would otherwise still be there, and the case without a
        // showroom car would not be tested.
        FECarHeaven::Destroy();
        FE::FECarLoader::Destroy();
        if (c.shown)
            ShowCar();
        // The kit is changed in the stored record after the car is shown, so the limit has to
        // follow the record's current values.
        Record().data.kitType = c.kitType;
        Record().data.kitLevel = c.kitIndex;
        SelectablePartList list;
        StandardSelectablePart::GetPartsList(SelectableSlot::kExhaust, list, 0);
        ASSERT_LE(list.Count(), 1u);
        std::vector<int> got;
        for (ISelectablePart* p = list.First(); p != nullptr; p = p->next)
            got.push_back(p->GetCarPart()->partIndex);
        EXPECT_EQ(got, c.indexes);
    }
}

TEST_F(GaragePartLists, BodyKitListGivesStockThenKitsNotExcludedByPosition)
{
    tables.table.bound = true;
    tables.table.radazevidiExhaust = {10, 11, 12};
    tables.table.widebodyExhaust = {20, 11};
    // The exclusion matches the values in the two arrays. Value 11 sits at position 1 in both, so
    // radazevidi keeps kits 0 and 2, and widebody keeps kit 0.
    tables.table.excludedKits = {11};
    SelectablePartList list;
    RadazevidiSelectablePart::GetPartsList(SelectableSlot::kBody, list, 0, true, SelectableSlot::kNone);
    // Remaining kits keep their original index: the second radazevidi entry is kit 2, not 1.
    // Renumbering would make a later lookup by kit index pick the wrong kit.
    struct Want {
        uint32_t collection;
        uint16_t kitType, kitIndex;
    } want[] = {{Attrib::StringToKey("generic_stock"), 1, 0},
                {Attrib::StringToKey("generic_radazevidi"), 2, 0},
                {Attrib::StringToKey("generic_radazevidi"), 2, 2},
                {Attrib::StringToKey("generic_widebody"), 3, 0}};
    // The walk below dereferences one entry per expected row, so the count must match first.
    ASSERT_EQ(list.Count(), std::size(want));
    const ISelectablePart* p = list.First();
    for (const Want& w : want) {
        // The list links base pointers. The cast relies on this list builder creating
        // RadazevidiSelectablePart entries.
        const auto* kit = static_cast<const RadazevidiSelectablePart*>(p);
        EXPECT_EQ(kit->GetSlotId(), SelectableSlot::kBody);
        EXPECT_EQ(kit->GetCarPart()->GetCollectionKey(), w.collection);
        EXPECT_EQ(kit->GetKitType(), w.kitType);
        EXPECT_EQ(kit->GetKitIndex(), w.kitIndex);
        p = p->next;
    }
}

TEST_F(GaragePartLists, WidebodyKitHasOneZoneOtherKitsThree)
{
    // Zone 3 is past the end for each kit, to pin down the answer there: key 40 and slot 115 for
    // three-zone kits, while a widebody kit answers with zone 0's key and slot for any of the
    // four.
    struct Case {
        uint16_t kitType;
        int count;
        std::vector<int> keys, slots; // zones 0..3
    } cases[] = {
        {3, 1, {0, 0, 0, 0}, {18, 18, 18, 18}},
        {2, 3, {0, 1, 2, 40}, {18, 20, 89, 115}},
        {1, 3, {0, 1, 2, 40}, {18, 20, 89, 115}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kitType);
        RadazevidiSelectablePart kit(PartListsKit(c.kitType, 0), SelectableSlot::kBody);
        EXPECT_EQ(kit.IsWidebodyKit(), c.kitType == 3);
        EXPECT_EQ(kit.ZoneCount(), c.count);
        for (int z = 0; z < 4; ++z) {
            EXPECT_EQ(kit.ZoneKey(z), c.keys[size_t(z)]) << z;
            EXPECT_EQ(kit.ZoneSlot(z), c.slots[size_t(z)]) << z;
        }
    }
    // Other parts: wheels two zones, tyres two of key 40, any other slot its own key.
    struct Other {
        // slot1 is the slot of the second zone. A part with one zone answers with its own slot, as
        // 78 does, and its key is also the same for both zones.
        int slot, count, key0, key1, slot1;
    } others[] = {{95, 2, 4, 5, 96}, {96, 2, 4, 5, 96}, {111, 2, 40, 40, 113}, {78, 1, 13, 13, 78},
                  {84, 1, 15, 15, 84}, {68, 1, 17, 17, 68}, {7, 1, 40, 40, 7}};
    for (const Other& o : others) {
        // Slots 95 and 96 must give identical zones, front first, so a wheel pair is described the
        // same way whichever half it was built from.
        RadazevidiSelectablePart part(PartListsPart(0x77, 0), o.slot);
        EXPECT_EQ(part.ZoneCount(), o.count) << o.slot;
        EXPECT_EQ(part.ZoneKey(0), o.key0) << o.slot;
        EXPECT_EQ(part.ZoneKey(1), o.key1) << o.slot;
        EXPECT_EQ(part.ZoneSlot(1), o.slot1) << o.slot;
    }
    RadazevidiSelectablePart rear(PartListsPart(0x77, 0), 96);
    EXPECT_TRUE(rear.IsRearHalf());
    // A wheel has two zones, so asking for a third gives key 40, the same answer as for a slot
    // without a key of its own.
    EXPECT_EQ(RadazevidiSelectablePart(PartListsPart(0x77, 0), 95).ZoneKey(2), 40);
}

TEST_F(GaragePartLists, ChangingTheBodyKitKeepsWheelsHoodSpoilerExhaustAndResetsTheRest)
{
    RideInfo ride;
    // Each slider starts at a nonzero value, which makes a reset to 0 distinguishable from a zone
    // that was left alone.
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        for (int j = 0; j < 11; ++j)
            ride.Radazevidi.zones[size_t(z)].value[j] = 0.5f;
    RadazevidiSelectablePart kit(PartListsKit(SelectableKit::kWidebody, 1), SelectableSlot::kBody);
    // The arguments are slider, value, zone: this sets slider 3 of the kit's zone 0.
    kit.SetSculptValue(3, 0.75f, 0);
    ASSERT_TRUE(kit.ApplyToRide(&ride));
    EXPECT_EQ(ride.KitType, 3u);
    EXPECT_EQ(ride.KitLevel, 1u);
    for (int z = 0; z < kNumRadazevidiZones; ++z) {
        // These are the zones owned by other parts: 4 and 5 by the wheels, 13 by the hood, 14 by
        // the spoiler and 17 by the exhaust. Resetting them would throw away sculpting that does
        // not belong to the kit.
        const bool kept = z == 4 || z == 5 || z == 13 || z == 14 || z == 17;
        for (int j = 0; j < 11; ++j) {
            float want = kept ? 0.5f : 0.0f;
            if (z == 0 && j == 3)
                want = 0.75f; // the kit's own zone takes its slider values
            EXPECT_FLOAT_EQ(ride.Radazevidi.zones[size_t(z)].value[j], want) << z << "/" << j;
        }
    }
    // The sliders were applied through the render side, then the zone finished.
    ASSERT_EQ(sculpt.applied.size(), 11u);
    EXPECT_EQ(sculpt.applied[3], std::make_pair(0, 3));
    EXPECT_EQ(sculpt.finished, std::vector<int>{0});
    // The snapshot is the ride's block; installing writes it into the stored car.
    EXPECT_FLOAT_EQ(kit.Snapshot().zones[13].value[0], 0.5f);
    ASSERT_TRUE(kit.ApplyToCustomization(&Record()));
    // The record stores whole percentages, so 0.75 becomes 75. The kept zone 4 is written with 50
    // and the reset zone 1 with 0, which shows the full block is stored, not just the kit's own
    // zone.
    EXPECT_EQ(Record().data.radazevidiPercent[0][3], 75);
    EXPECT_EQ(Record().data.radazevidiPercent[4][0], 50);
    EXPECT_EQ(Record().data.radazevidiPercent[1][0], 0);
    EXPECT_EQ(Record().data.kitType, 3u);
    // Another part leaves zones it does not own alone.
    RideInfo other;
    other.Radazevidi.zones[1].value[2] = 0.25f;
    RadazevidiSelectablePart hood(PartListsPart(0x7801, 0), SelectableSlot::kHood);
    // The hood's zone 0 corresponds to key 13, so the value ends up in ride zone 13 and zone 1
    // stays at 0.25.
    hood.SetSculptValue(0, 0.4f, 0);
    hood.ApplyToRide(&other);
    EXPECT_FLOAT_EQ(other.Radazevidi.zones[1].value[2], 0.25f);
    EXPECT_FLOAT_EQ(other.Radazevidi.zones[13].value[0], 0.4f);
}

TEST_F(GaragePartLists, KitMorphMapRedirectsSlidersAndCapsPairCounts)
{
    GarageKitMorphEntry entry;
    entry.kitIndex = 2;
    entry.zoneKey = 1;
    // Each pair is a target zone and slider, and its position is the kit's own slider: slider 0 of
    // zone 1 drives zone 7, slider 3.
    entry.pairs = {{7, 3}, {8, 0}};
    GarageKitMorphEntry huge;
    huge.kitIndex = 2;
    huge.zoneKey = 2;
    // Thirty pairs are far more than the eleven sliders a zone can hold, so an uncapped count
    // would reach beyond the value array.
    for (uint32_t j = 0; j < 30; ++j)
        huge.pairs.emplace_back(9, j % 11);
    tables.morph = {entry, huge};
    RadazevidiSelectablePart kit(PartListsKit(SelectableKit::kRadazevidi, 2), SelectableSlot::kBody);
    EXPECT_TRUE(kit.HasKitZone(1));
    EXPECT_FALSE(kit.HasKitZone(0));
    EXPECT_EQ(kit.MapSlider(1, 0), std::make_pair(7, 3));
    EXPECT_EQ(kit.MapSlider(1, 1), std::make_pair(8, 0));
    // A zone without an entry in the map is passed through unchanged.
    EXPECT_EQ(kit.MapSlider(0, 4), std::make_pair(0, 4));
    EXPECT_EQ(kit.KitSliderCount(1), 2);
    EXPECT_EQ(kit.KitSliderCount(2), 11); // capped
    // For an unmapped zone the two counts differ: KitSliderCount gives all eleven sliders,
    // GetSliderCount the 7 enabled by the render side. For a mapped zone both give the number of
    // pairs.
    EXPECT_EQ(kit.KitSliderCount(0), 11);
    EXPECT_EQ(kit.GetSliderCount(1), 2);
    EXPECT_EQ(kit.GetSliderCount(0), sculpt.enabled); // the render side's count
    EXPECT_EQ(kit.GetSliderCount(3), 0);
    // Another kit index or kit type ignores the map.
    RadazevidiSelectablePart other(PartListsKit(SelectableKit::kRadazevidi, 1), SelectableSlot::kBody);
    EXPECT_FALSE(other.HasKitZone(1));
    RadazevidiSelectablePart wide(PartListsKit(SelectableKit::kWidebody, 2), SelectableSlot::kBody);
    EXPECT_EQ(wide.MapSlider(1, 0), std::make_pair(1, 0));
    // Applying the kit writes zone 1's two sliders into zones 7 and 8.
    kit.SetSculptValue(0, 0.3f, 1);
    kit.SetSculptValue(1, 0.6f, 1);
    RideInfo ride;
    kit.ApplyToRide(&ride);
    EXPECT_FLOAT_EQ(ride.Radazevidi.zones[7].value[3], 0.3f);
    EXPECT_FLOAT_EQ(ride.Radazevidi.zones[8].value[0], 0.6f);
    // The zones finished are the kit's own three, not the redirected targets 7 and 8.
    EXPECT_EQ(sculpt.finished, (std::vector<int>{0, 1, 2}));
}

TEST_F(GaragePartLists, SculptValuesStayInsideThreeZonesOfElevenSliders)
{
    RadazevidiSelectablePart part(PartListsPart(0x7801, 0), SelectableSlot::kHood);
    // Slider 10 of zone 2 is the last valid combination. The three calls after it each break one
    // bound and must be ignored without touching a neighbouring value.
    part.SetSculptValue(10, 0.9f, 2);
    part.SetSculptValue(11, 0.9f, 0);
    part.SetSculptValue(0, 0.9f, 3);
    part.SetSculptValue(-1, 0.9f, 0);
    EXPECT_FLOAT_EQ(part.GetSculptValue(10, 2), 0.9f);
    // Reading outside the range gives 0 instead of reading past the array, for a zone of -1 as
    // well.
    EXPECT_FLOAT_EQ(part.GetSculptValue(11, 0), 0.0f);
    EXPECT_FLOAT_EQ(part.GetSculptValue(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(part.GetSculptValue(0, -1), 0.0f);
    // Copy hands over ownership, so the pointer frees the copy at the end of the test.
    std::unique_ptr<ISelectablePart> copy(part.Copy());
    EXPECT_FLOAT_EQ(copy->GetSculptValue(10, 2), 0.9f);
}

TEST_F(GaragePartLists, FrontWheelPairsWithTheRearWheelOfTheSameIndex)
{
    collections.AddGroup(SelectableSlot::kWheelFront, 0x9501, "WHEEL", 0, 3);
    // This group has the right index range but the wrong name and is listed first, so pairing by
    // index alone would choose it.
    collections.AddGroup(SelectableSlot::kWheelRear, 0x9601, "OTHER", 0, 3);
    collections.AddGroup(SelectableSlot::kWheelRear, 0x9602, "wheel_rear", 0, 3);
    StandardSelectablePart front(PartListsPart(0x9501, 2), SelectableSlot::kWheelFront);
    ASSERT_TRUE(StandardSelectablePart::PairWheels(&front, SelectableSlot::kWheelRear));
    EXPECT_EQ(front.GetPairedSlot(), SelectableSlot::kWheelRear);
    // WHEEL pairs with wheel_rear: the name is matched with the rear ending added and without
    // regard to case. The part index, 2, is carried over.
    EXPECT_EQ(front.GetPairedPart().GetCollectionKey(), 0x9602u);
    EXPECT_EQ(front.GetPairedPart().partIndex, 2);
    EXPECT_TRUE(front.IsWheelPair());
    // Only the wheel slots pair.
    StandardSelectablePart hood(PartListsPart(0x9501, 2), SelectableSlot::kHood);
    // The hood part has the same collection key as the wheel, so it is the slot that rules the
    // pairing out.
    EXPECT_FALSE(StandardSelectablePart::PairWheels(&hood, SelectableSlot::kHood));
    // No reference of that name: no pair.
    collections.AddGroup(SelectableSlot::kWheelFront, 0x9503, "RIM", 0, 3);
    StandardSelectablePart lone(PartListsPart(0x9503, 1), SelectableSlot::kWheelFront);
    EXPECT_FALSE(StandardSelectablePart::PairWheels(&lone, SelectableSlot::kWheelRear));
}

TEST_F(GaragePartLists, HoodListWithAlternatesHasTwoEntriesPerHood)
{
    collections.AddGroup(SelectableSlot::kHood, 0x7801, "HOOD", 0, 1);
    // The same slot and range as the first group, but its model is not streamed, so none of its
    // parts may be listed.
    collections.AddGroup(SelectableSlot::kHood, 0x7802, "HOOD_UNSTREAMED", 0, 1, false);
    SelectablePartList list;
    RadazevidiSelectablePart::GetPartsList(SelectableSlot::kHood, list, 0, true, SelectableSlot::kNone);
    ASSERT_EQ(list.Count(), 4u);
    std::vector<std::pair<int, bool>> got;
    for (ISelectablePart* p = list.First(); p != nullptr; p = p->next)
        got.emplace_back(p->GetCarPart()->partIndex, p->IsAlternateFinish());
    // Each hood is followed directly by its alternate finish, so two parts give four entries.
    // Without alternates the count is two.
    EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{{0, false}, {0, true}, {1, false}, {1, true}}));
    SelectablePartList plain;
    RadazevidiSelectablePart::GetPartsList(SelectableSlot::kHood, plain, 0, false, SelectableSlot::kNone);
    EXPECT_EQ(plain.Count(), 2u);
}

TEST_F(GaragePartLists, SeparateWidebodyHoodsFollowTheInstalledKit)
{
    collections.AddGroup(SelectableSlot::kHood, RadazevidiSelectablePart::kWidebodyHoodGroup, "HOOD_W", 0, 0);
    collections.AddGroup(SelectableSlot::kHood, 0x7801, "HOOD", 0, 0);
    tables.table.widebodyHoods = true;
    for (uint32_t kit : {1u, 3u}) {
        Record().data.kitType = kit;
        // Released after the kit type changes, so the list is not built against a ride that still
        // carries the previous kit.
        CustomizationSession::Get().ReleaseInstalledRide();
        SelectablePartList list;
        RadazevidiSelectablePart::GetPartsList(SelectableSlot::kHood, list, 0, false, SelectableSlot::kNone);
        // Both hood groups are registered and streamed, so one entry means the other group was
        // filtered out: the widebody group for kit type 1, the ordinary one for type 3.
        ASSERT_EQ(list.Count(), 1u) << kit;
        EXPECT_EQ(list.First()->GetCarPart()->GetCollectionKey(),
                  kit == 3 ? RadazevidiSelectablePart::kWidebodyHoodGroup : 0x7801u);
    }
}

TEST_F(GaragePartLists, WheelWithBothHalvesInstalledTakesBothZonesFromTheRide)
{
    RideInfo ride;
    ride.Parts[SelectableSlot::kWheelFront] = PartListsPart(0x9501, 2);
    ride.Parts[SelectableSlot::kWheelRear] = PartListsPart(0x9602, 2);
    // Both formulas come to 0.05 per slider, so slider 4 reads 0.2 in either zone.
    for (int j = 0; j < 11; ++j) {
        ride.Radazevidi.zones[4].value[j] = 0.1f * float(j) / 2.0f;
        ride.Radazevidi.zones[5].value[j] = 0.05f * float(j);
    }
    RadazevidiSelectablePart wheel(PartListsPart(0x9501, 2), SelectableSlot::kWheelFront);
    wheel.SetPaired(SelectableSlot::kWheelRear, PartListsPart(0x9602, 2));
    // The values are taken because both the front and rear parts match those on the ride. The
    // second wheel below has index 1 against the ride's 2, so it takes nothing and its zones stay
    // unset.
    wheel.LoadWheelSculpt(&ride);
    EXPECT_TRUE(wheel.IsZoneSet(0));
    EXPECT_TRUE(wheel.IsZoneSet(1));
    EXPECT_FLOAT_EQ(wheel.GetSculptValue(4, 0), 0.2f);
    EXPECT_FLOAT_EQ(wheel.GetSculptValue(4, 1), 0.2f);
    // A set zone is not overwritten by the showroom car; the others are.
    RadazevidiSelectablePart other(PartListsPart(0x9501, 1), SelectableSlot::kWheelFront);
    other.SetPaired(SelectableSlot::kWheelRear, PartListsPart(0x9602, 1));
    other.LoadWheelSculpt(&ride);
    EXPECT_FALSE(other.IsZoneSet(0));
    EXPECT_FALSE(other.IsZoneSet(1));
    wheel.LoadSculptFromShowroom();
    // The showroom would give 0.04 + 0.004 = 0.044 here, so 0.2 shows that the set zone was
    // skipped.
    EXPECT_FLOAT_EQ(wheel.GetSculptValue(4, 0), 0.2f);
    other.LoadSculptFromShowroom();
    // Zone 1 of a wheel has key 5, so slider 3 reads 0.05 + 0.003 from the showroom.
    EXPECT_FLOAT_EQ(other.GetSculptValue(3, 1), 0.053f);
}

TEST_F(GaragePartLists, CartedSculptWinsOverTheStoredCar)
{
    const CarPart hoodPart = PartListsPart(0x7801, 0);
    Record().data.installedParts[SelectableSlot::kHood] = {0x7801, 0};
    // Zone 13 is the hood's. The record holds percentages, so 40 is read back as 0.4.
    Record().data.radazevidiPercent[13][2] = 40;
    RadazevidiSelectablePart fromRecord(hoodPart, SelectableSlot::kHood);
    fromRecord.LoadSculptFromCart();
    EXPECT_FLOAT_EQ(fromRecord.GetSculptValue(2, 0), 0.4f);

    // A sculptable hood in the cart: a new list entry of the same part shows the cart's values.
    auto* carted = new PartListsSculptedHood(hoodPart);
    carted->SetSculptValue(2, 0.9f, 0);
    ShoppingCart::Get().Add(carted, true);
    RadazevidiSelectablePart fromCart(hoodPart, SelectableSlot::kHood);
    fromCart.LoadSculptFromCart();
    // The stored car still says 0.4 for this slider, so 0.9 shows that the cart is consulted
    // first.
    EXPECT_FLOAT_EQ(fromCart.GetSculptValue(2, 0), 0.9f);
    // The alternate finish is another part: it keeps its own values.
    RadazevidiSelectablePart twin(hoodPart, SelectableSlot::kHood);
    twin.SetAlternateFinish(true);
    twin.LoadSculptFromCart();
    // Neither the cart's 0.9 nor the record's 0.4 may leak in, although collection key and index
    // are the same.
    EXPECT_FLOAT_EQ(twin.GetSculptValue(2, 0), 0.0f);
}

TEST_F(GaragePartLists, SculptableBodyKitsFollowTheirKitByte)
{
    tables.sculptable = {0xB0D1};
    RadazevidiSelectablePart kit(PartListsKit(2, 0), SelectableSlot::kBody);
    EXPECT_EQ(kit.IsSculptable(), 1);
    CarPart other = PartListsKit(2, 0);
    // Type and index are unchanged, so the different answer comes from the collection key alone.
    other.collectionKey = 0xB0D2;
    EXPECT_EQ(RadazevidiSelectablePart(other, SelectableSlot::kBody).IsSculptable(), 0);
    // A part without morph targets (and a free roof scoop) is not sculptable.
    EXPECT_EQ(RadazevidiSelectablePart(PartListsPart(0x8401, 0), 84).IsSculptable(), 0);
    EXPECT_EQ(RadazevidiSelectablePart(PartListsPart(0x7801, 0), SelectableSlot::kHood).IsSculptable(), 0);
}

TEST_F(GaragePartLists, ExhaustTipsFollowTheExhaustIndexAndNameEnding)
{
    ShowCar();
    // The last two letters of the name decide which tips belong to an exhaust, ignoring case:
    // TIP_L_ab fits EXHAUST_AB, TIP_C_XY does not.
    collections.AddGroup(SelectableSlot::kExhaust, 0x6801, "EXHAUST_AB", 0, 3);
    collections.AddGroup(SelectableSlot::kExhaustTipsLeft, 0x7001, "TIP_L_ab", 0, 3);
    collections.AddGroup(SelectableSlot::kExhaustTipsCenter, 0x6901, "TIP_C_XY", 0, 3);
    collections.AddGroup(SelectableSlot::kExhaustTipsRight, 0x7101, "TIP_R_AB", 0, 3);
    const CarPart exhaust = PartListsPart(0x6801, 2);
    SelectablePartList tips;
    ASSERT_TRUE(StandardSelectablePart::FindExhaustTips(exhaust, tips));
    // The tips take the exhaust's own index, 2, and are listed left before right.
    EXPECT_EQ(Entries(tips), (std::vector<std::pair<uint32_t, int>>{{0x7001, 2}, {0x7101, 2}}));

    // Installing writes them and empties the centre slot.
    Record().data.installedParts[SelectableSlot::kExhaustTipsCenter] = {0x6901, 1};
    RideInfo ride;
    // The record and the ride both start with an old centre tip, so the test shows that a slot
    // without a matching tip is cleared in both, not just skipped.
    ride.Parts[SelectableSlot::kExhaustTipsCenter] = PartListsPart(0x6901, 1);
    StandardSelectablePart::InstallExhaustTips(&exhaust, &Record(), &ride);
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kExhaustTipsLeft].collectionKey, 0x7001u);
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kExhaustTipsRight].collectionKey, 0x7101u);
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kExhaustTipsCenter].collectionKey, 0u);
    EXPECT_EQ(ride.Parts[SelectableSlot::kExhaustTipsLeft].GetCollectionKey(), 0x7001u);
    // An empty slot is marked by valid = 0 on the ride and by collection key 0 in the record.
    EXPECT_EQ(ride.Parts[SelectableSlot::kExhaustTipsCenter].valid, 0);
    // No exhaust: the three slots are emptied.
    StandardSelectablePart::InstallExhaustTips(nullptr, &Record(), &ride);
    EXPECT_EQ(Record().data.installedParts[SelectableSlot::kExhaustTipsLeft].collectionKey, 0u);
}

TEST_F(GaragePartLists, PackageEntryBecomesThePartOfTheSlotListingItsCollection)
{
    collections.AddGroup(CarSlot::kSpoiler, 0x5001, "SPOILER_A", 0, 2);
    CarPart part;
    int slot = -1;
    // No slot is passed in; it is found by searching for the slot that lists the collection. Of
    // 0x102 just the low byte, 2, is used as the part index.
    ASSERT_TRUE(PackageSelectablePart::BuildCarPart(0x5001, 0x102, &part, &slot, 0));
    EXPECT_EQ(slot, CarSlot::kSpoiler);
    EXPECT_EQ(part.GetCollectionKey(), 0x5001u);
    EXPECT_EQ(part.partIndex, 2); // the lowest 8 bits
    // No slot lists this collection, so there is nothing to build and the call reports failure.
    EXPECT_FALSE(PackageSelectablePart::BuildCarPart(0x5999, 0, &part, &slot, 0));

    // The data layer's package part builder (the garage installs it at start-up) stores it as a
    // record's part.
    SetPackagePartBuilder(&PackageSelectablePart::BuildInstalledPart);
    FEInstalledPart installed{};
    int32_t installedSlot = -1;
    const uint32_t carType = StandardSelectablePart::SessionCarType();
    ASSERT_TRUE(BuildPackagePart(0x5001, 2, carType, &installed, &installedSlot));
    EXPECT_EQ(installedSlot, CarSlot::kSpoiler);
    EXPECT_EQ(installed.collectionKey, 0x5001u);
    // The record keeps the part index in upgradeLevel.
    EXPECT_EQ(installed.upgradeLevel, 2u);
    EXPECT_FALSE(BuildPackagePart(0x5999, 0, carType, &installed, &installedSlot));
    // Here a car type of 0 is refused; it does not stand for the session's car as it does for the
    // part lists.
    EXPECT_FALSE(BuildPackagePart(0x5001, 0, 0, &installed, &installedSlot)); // no car type
    // The builder is global state, so it is removed again to keep later tests from running with
    // it.
    SetPackagePartBuilder(nullptr);
}

TEST_F(GaragePartLists, ListLinksSurviveSeededRemovals)
{
    // A fixed seed makes the run of appends and removals the same each time, so a failure can be
    // repeated.
    std::mt19937 rng(135);
    SelectablePartList list;
    std::vector<ISelectablePart*> model;
    for (int round = 0; round < 400; ++round) {
        // About two rounds in three append. An empty list must append, as the removal branch takes
        // the random number modulo the size.
        if (model.empty() || rng() % 3 != 0) {
            auto* p = new StandardSelectablePart(PartListsPart(0x100 + uint32_t(round), 0), 7);
            list.Append(p);
            model.push_back(p);
        } else {
            const size_t at = rng() % model.size();
            // Remove only unlinks the entry, so it comes before the delete, while the entry's own
            // links can still be read.
            list.Remove(model[at]);
            delete model[at];
            model.erase(model.begin() + long(at));
        }
        ASSERT_EQ(list.Count(), model.size());
        size_t n = 0;
        const ISelectablePart* prev = nullptr;
        for (const ISelectablePart* p = list.First(); p != nullptr; p = p->next, ++n) {
            // Stops the walk if a broken link forms a loop, and keeps model[n] in range.
            ASSERT_LT(n, model.size());
            ASSERT_EQ(p, model[n]);
            // Checks the backward link of each entry against the one just visited; the first must
            // have none.
            ASSERT_EQ(p->prev, prev);
            prev = p;
        }
        // The tail is checked separately because the forward walk never reads it. Removing the
        // last entry has to move it back, or to null when the list becomes empty.
        ASSERT_EQ(list.Last(), model.empty() ? nullptr : model.back());
    }
}
