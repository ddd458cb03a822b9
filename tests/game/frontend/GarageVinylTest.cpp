// Vinyl layers as garage choices (transform steps, prices and locks, rides and stored cars,
// committing), the transform step table and view rule, the thumbnail window and the catalogue
// order, against stand-ins for the vinyl data, the thumbnail packs and the code entry's database.
#include "game/frontend/garage/CustomizationSession.h"
#include "game/frontend/garage/FECodeEntry.h"
#include "game/frontend/garage/GarageScreens.h"
#include "game/frontend/garage/VinylScreens.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/framework/FEngHash.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/RideInfo.h"
#include "tests/game/frontend/GarageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

using garagetest::CarInfo;
using garagetest::Environment;

constexpr int32_t kVinylCar = 731;
// The fixture's sorted vinyl table: {vinyl key, value} rows.
constexpr uint32_t kVinylTableRows[4] = {0xA1, 0, 0xA2, 0};

// Attributes by the vinyl's part key; group records by category.
class VinylDataStandIn : public IVinylData {
public:
    bool GetGroupRecord(int category, VinylGroupRecord* out) override
    {
        auto it = records.find(category);
        // A category without a record answers false and leaves the output untouched, which is how
        // the tests make a vinyl without a group.
        if (it == records.end())
            return false;
        *out = it->second;
        return true;
    }
    // Hands out the whole list whatever slot is asked for, so any filtering seen in a test was
    // done by the code being tested.
    void GetVinyls(uint32_t, std::vector<CarPart>* out) override { *out = vinyls; }
    float GetVinylHeatFactor() override { return heatFactor; }
    int32_t GetAttribute(const CarPart& vinyl, uint32_t key, int32_t fallback) override
    {
        auto part = attributes.find(vinyl.partKey);
        // The caller's default is used both when the vinyl has no attributes and when it has
        // others but not this one.
        if (part == attributes.end())
            return fallback;
        auto it = part->second.find(key);
        return it == part->second.end() ? fallback : it->second;
    }
    int GetCategory(const CarPart& vinyl) override
    {
        auto it = categories.find(vinyl.partKey);
        // A vinyl that was given no category counts as category 0.
        return it == categories.end() ? 0 : it->second;
    }

    std::map<int, VinylGroupRecord> records;
    std::vector<CarPart> vinyls;
    std::map<uint32_t, std::map<uint32_t, int32_t>> attributes;
    std::map<uint32_t, int> categories;
    float heatFactor = 1.5f;
};

// The set is the list of used codes. Code entry keeps a cache of what it read, so a test that adds
// a code must call FECodeEntry::ResetCache before the change is seen.
class VinylCodesStandIn : public ICodeEntryServices {
public:
    bool ReadUsedCodes(std::vector<int32_t>* ids) override
    {
        ids->assign(used.begin(), used.end());
        return true;
    }
    std::set<int32_t> used;
};

// Holds every requested key; releasing a key that is not held is a fault.
class ThumbPacksRecorder : public IThumbnailPacks {
public:
    void Request(const std::vector<uint32_t>& keys) override
    {
        for (uint32_t k : keys) {
            ++held[k];
            ++requests;
        }
    }
    void Release(const std::vector<uint32_t>& keys) override
    {
        for (uint32_t k : keys) {
            // The lookup itself adds a missing key with a count of 0, so after a bad release the
            // size of the map can no longer be trusted. The tests therefore check the bad count
            // first.
            if (held[k] == 0)
                ++bad;
            else if (--held[k] == 0)
                held.erase(k);
            ++releases;
        }
    }
    // A key leaves the map when its last hold is released, so the size is the number of different
    // keys held, while each value shows whether one was requested twice.
    std::map<uint32_t, int> held;
    int requests = 0, releases = 0, bad = 0;
};

CarPart VinylPart(uint32_t partKey)
{
    CarPart p;
    p.valid = 1;
    p.partKey = partKey;
    return p;
}

// The display order equals the category number, so groups sort by number unless a test overwrites
// the field.
VinylGroupRecord VinylRecord(uint8_t category, int32_t price, uint8_t aspectLocked = 0)
{
    VinylGroupRecord r{};
    r.category = category;
    r.price = price;
    r.aspectLocked = aspectLocked;
    r.displayOrder = category;
    return r;
}

class GarageVinyl : public ::testing::Test {
protected:
    void SetUp() override
    {
        env = std::make_unique<Environment>();
        env->AddCareerCar(kVinylCar, 0x7310, CarInfo{"mako", 2, 5000, 0});
        env->values.ints[GarageScreens::kValueCash] = 1000;
        previousData = Seam<IVinylData>::Install(&data);
        previousCodes = Seam<ICodeEntryServices>::Install(&codes);
        previousPacks = Seam<IThumbnailPacks>::Install(&packs);
        FECodeEntry::ResetCache();
        CustomizationSession::Get().Begin(kVinylCar);
        // Category 1: priced 300; category 2: aspect locked, priced 0.
        data.records[1] = VinylRecord(1, 300);
        data.records[2] = VinylRecord(2, 0, 1);
        data.categories[0xA1] = 1;
        data.categories[0xA2] = 2;
        // The sorted vinyl table holds both vinyls (a stored layer names its vinyl by its row).
        CarPartDatabase::SetVinylTable(kVinylTableRows, 2);
    }
    void TearDown() override
    {
        CarPartDatabase::SetVinylTable(nullptr, 0);
        env.reset();
        Seam<IThumbnailPacks>::Install(previousPacks);
        Seam<ICodeEntryServices>::Install(previousCodes);
        Seam<IVinylData>::Install(previousData);
        FECodeEntry::ResetCache();
    }
    // Dereferences the session's record without a check, so it can only be used after Begin has
    // succeeded.
    FECustomizationRecord& Record() { return *CustomizationSession::Get().GetCustomization(); }

    std::unique_ptr<Environment> env;
    VinylDataStandIn data;
    VinylCodesStandIn codes;
    ThumbPacksRecorder packs;
    IVinylData* previousData = nullptr;
    ICodeEntryServices* previousCodes = nullptr;
    IThumbnailPacks* previousPacks = nullptr;
};

// The transform rules restated independently, to check seeded step sequences against.
struct TransformModel {
    // These starting values must match those of a default VinylTransform, because the seeded runs
    // start both sides from their defaults.
    int x = 0, y = 0, rotation = 0, width = 255, height = 255, skew = 0;
    bool aspect = false;
    void Step(int step, int amount, bool locked)
    {
        // The sum wraps to a byte first and is then capped at 127. From 0 a step of -1 gives 255
        // and so 127, and from 120 a step of 20 gives 140 and also 127.
        auto skewBy = [&](int by) { skew = std::min((skew + by) & 0xFF, 127); };
        switch (step) {
        case 0: x = std::clamp(x + amount, -511, 511); break;
        case 1: y = std::clamp(y + amount, -511, 511); break;
        // Rotation uses 256 units for a full turn and wraps both ways: 250 plus 10 gives 4, and 0
        // minus 1 gives 255.
        case 2: rotation = (rotation + amount) & 0xFF; break;
        case 3:
            if (!locked)
                skewBy(amount);
            break;
        case 4:
            // This step turns and skews by the same amount. A locked vinyl may not skew, so it
            // does not turn here either, though step 2 still turns it.
            if (!locked) {
                rotation = (rotation + amount) & 0xFF;
                skewBy(amount);
            }
            break;
        case 5:
        case 6:
            if (locked) {
                if (!aspect) {
                    // The first resize of a locked vinyl replaces the height with its ratio to the
                    // width in sixteenths: width 200 and height 100 become 8. From then on only
                    // the width changes, and the ratio keeps the shape. The lower bound on the
                    // divisor guards against a width of 0.
                    height = std::clamp(height * 16 / std::max(width, 1), 1, 255);
                    aspect = true;
                }
                width = std::clamp(width + amount, 1, 255);
            } else {
                if (aspect) {
                    // Turns the stored ratio back into a height before the axes are resized
                    // separately: width 200 with ratio 8 gives 100. The flag has to be cleared
                    // with it, or the height would be converted again at the next step.
                    height = std::clamp(width * height / 16, 1, 255);
                    aspect = false;
                }
                // Within 32 units of a quarter turn, at 64 or 192, the vinyl's own axes lie across
                // the view. With rotation 64, step 5 therefore changes the height and step 6 the
                // width; with rotation 0 it is the other way round.
                const bool swapped = (rotation >= 32 && rotation <= 95) || (rotation >= 160 && rotation <= 223);
                int& axis = ((step == 5) != swapped) ? width : height;
                axis = std::clamp(axis + amount, 1, 255);
            }
            break;
        default: break;
        }
    }
};

} // namespace

// One flip negates x and adds half a turn, so 127 becomes 255 and 128 becomes 0. The cases sit on
// the limits and on both sides of the wrap, because a clamp or a lost bit there would keep the
// second flip from restoring the start.
TEST_F(GarageVinyl, FlippingTwiceRestoresTheTransform)
{
    VinylSelectablePart part(0, VinylPart(0xA1));
    for (const VinylTransform t : {VinylTransform{0, 0, 0, 255, 255, 0}, VinylTransform{511, -3, 127, 10, 20, 5},
                                   VinylTransform{-511, 511, 128, 1, 255, 255}, VinylTransform{7, 7, 255, 9, 9, 1}}) {
        part.SetTransform(t);
        part.Flip();
        EXPECT_EQ(part.GetTransform().x, -t.x);
        EXPECT_EQ((part.GetTransform().rotation - t.rotation) & 0xFF, 128);
        part.Flip();
        EXPECT_EQ(part.GetTransform(), t);
    }
}

TEST_F(GarageVinyl, SeededTransformStepsFollowTheClampsAndWraps)
{
    for (const uint32_t category : {1u, 2u}) {
        const bool locked = category == 2;
        VinylSelectablePart part(0, VinylPart(category == 1 ? 0xA1 : 0xA2));
        part.SetTransform(VinylTransform{});
        TransformModel model;
        // Each category has its own fixed seed, so a failing step number leads to the same step in
        // the next run.
        std::mt19937 rng(135 + category);
        for (int i = 0; i < 5000; ++i) {
            // Values 0 to 6 are the real components. 7 is drawn as well and must change nothing.
            const int step = int(rng() % 8);
            // Steps run from -20 to 20, and every 97th gets 600 more, which is further than the
            // way from the centre to an edge. Small steps alone would seldom reach the clamps.
            const int amount = int(rng() % 41) - 20 + (i % 97 == 0 ? 600 : 0);
            part.AdjustTransform(step, amount);
            model.Step(step, amount, locked);
            const VinylTransform& t = part.GetTransform();
            ASSERT_EQ(t.x, model.x) << i;
            ASSERT_EQ(t.y, model.y) << i;
            ASSERT_EQ(t.rotation, model.rotation) << i;
            ASSERT_EQ(t.scaleWidth, model.width) << i;
            ASSERT_EQ(t.scaleHeight, model.height) << i;
            // The shape byte holds two things: the skew in its upper seven bits and the aspect
            // flag in the lowest. Skew 5 with the flag set is 11.
            ASSERT_EQ(t.shape >> 1, model.skew) << i;
            ASSERT_EQ((t.shape & 1) != 0, model.aspect) << i;
        }
    }
}

TEST_F(GarageVinyl, MovesStopAtTheEdgeAndALockedVinylDoesNotSkew)
{
    VinylSelectablePart part(0, VinylPart(0xA1));
    part.AdjustTransform(0, 600);
    EXPECT_EQ(part.GetTransform().x, 511);
    part.AdjustTransform(1, -2000);
    EXPECT_EQ(part.GetTransform().y, -511);
    part.AdjustTransform(3, -1); // a skew step below 0 lands on 127
    EXPECT_EQ(part.GetTransform().shape >> 1, 127);
    VinylSelectablePart locked(0, VinylPart(0xA2));
    // The whole transform is compared, so this also shows that the refused steps left the rotation
    // and the aspect flag alone.
    const VinylTransform before = locked.GetTransform();
    locked.AdjustTransform(3, 5);
    locked.AdjustTransform(4, 5);
    EXPECT_EQ(locked.GetTransform(), before);
}

// The price is worked out on each call from the group record, the part's own chargeable mark and
// the current rules, so the same object can answer differently as these change.
TEST_F(GarageVinyl, AFreedLayerCostsNothingButItsPreviewCostsTheGroupPrice)
{
    VinylSelectablePart part(0, VinylPart(0xA1));
    EXPECT_EQ(part.GetPrice(), 300);
    part.SetChargeable(false);
    EXPECT_EQ(part.GetPrice(), 0);
    // The copy does not take over the freed mark, so it costs 300 although its source costs 0. The
    // caller owns the copy.
    std::unique_ptr<ISelectablePart> copy(part.Copy());
    EXPECT_EQ(copy->GetPrice(), 300);
    EXPECT_EQ(copy->GetCartKey(), 100);
    EXPECT_EQ(copy->GetSlotId(), SelectableSlot::kVectorVinyl);
    env->rules.freeMode = true;
    EXPECT_EQ(copy->GetPrice(), 0);
    // A vinyl without a group record is free and unlocked.
    VinylSelectablePart loose(0, VinylPart(0xAF));
    data.categories[0xAF] = 9;
    EXPECT_EQ(loose.GetPrice(), 0);
    EXPECT_TRUE(loose.IsUnlocked());
}

TEST_F(GarageVinyl, TheSpecialVinylIsOfferedAndFreeOnlyAfterItsCode)
{
    // A vinyl counts as special through this attribute and not through its part key, so an
    // ordinary fixture vinyl can play the part.
    data.attributes[0xA1][bStringHash("VINYLLANGUAGEHASH")] = static_cast<int32_t>(VinylSelectablePart::kSpecialVinylKey);
    data.vinyls = {VinylPart(0xA1), VinylPart(0xA2)};
    VinylSelectablePart special(0, VinylPart(0xA1));
    EXPECT_FALSE(special.IsUnlocked());
    EXPECT_EQ(special.GetPrice(), 300);
    SelectablePartList before;
    VinylSelectablePart::GetPartsList(0, before, 0, 0, -1);
    EXPECT_EQ(before.Count(), 1u);
    codes.used.insert(22);
    // Without this the answer cached by the checks above would still be used, and the new code
    // would go unnoticed.
    FECodeEntry::ResetCache();
    EXPECT_TRUE(special.IsUnlocked());
    EXPECT_EQ(special.GetPrice(), 0);
    SelectablePartList after;
    VinylSelectablePart::GetPartsList(0, after, 0, 0, -1);
    EXPECT_EQ(after.Count(), 2u);
}

TEST_F(GarageVinyl, ThePartsListFiltersByCategoryMakeCarAndHiddenGroups)
{
    const uint32_t makeKey = 0x3A4E, carKey = 0xCA5;
    for (uint32_t k : {0xB1u, 0xB2u, 0xB3u, 0xB4u, 0xB5u, 0xB6u})
        data.vinyls.push_back(VinylPart(k));
    // The assignment replaces the fixture's categories. Of the six vinyls, 0xB2 drops out for its
    // make, 0xB4 for its car and 0xB5 for its hidden group. 0xB1 and 0xB6 carry no restriction,
    // and 0xB3 names the make asked for.
    data.categories = {{0xB1, 1}, {0xB2, 1}, {0xB3, 1}, {0xB4, 1}, {0xB5, 3}, {0xB6, 2}};
    data.attributes[0xB2][0xEBB03E66u] = 0x777;  // another make
    data.attributes[0xB3][0xEBB03E66u] = static_cast<int32_t>(makeKey);
    data.attributes[0xB4][bStringHash("SPECIFICCARNAME")] = 0x999; // another car
    data.records[3] = VinylRecord(3, 0);
    data.records[3].hidden = 1;
    SelectablePartList all;
    // A category of -1 takes all categories, while the later call with 2 leaves only 0xB6. The
    // layer number 4 is passed on to each part in the list.
    VinylSelectablePart::GetPartsList(4, all, makeKey, carKey, -1);
    std::vector<uint32_t> keys;
    for (ISelectablePart* p = all.First(); p != nullptr; p = p->next) {
        keys.push_back(p->GetCarPart()->partKey);
        EXPECT_EQ(static_cast<VinylSelectablePart*>(p)->GetLayer(), 4);
    }
    EXPECT_EQ(keys, (std::vector<uint32_t>{0xB1, 0xB3, 0xB6}));
    SelectablePartList two;
    VinylSelectablePart::GetPartsList(0, two, makeKey, carKey, 2);
    EXPECT_EQ(two.Count(), 1u);
}

TEST_F(GarageVinyl, AnUnsetAreaIsNotWrittenIntoARide)
{
    VinylSelectablePart part(2, VinylPart(0xA1));
    // Only area 1 gets a colour, so area 0 stays unset and must not overwrite anything in the
    // ride.
    part.SetColour(1, {10, 20, 30});
    part.SetMirror(1);
    RideInfo ride;
    ride.InsertVinylLayer(0);
    ride.SetVinylLayerColour(0, 0, 0, 255);
    ASSERT_TRUE(part.ApplyToRide(&ride));
    // The ride had one layer and the part writes index 2, so applying it also has to create the
    // layer between them.
    ASSERT_EQ(ride.GetVinylLayerCount(), 3);
    // The ride keeps the components in another order than the part: the third value, 30, is
    // component 0, and 10 and 20 follow. Reading the layer back must undo this, as the check on
    // the rebuilt part shows.
    EXPECT_EQ(ride.GetVinylLayerColour(2, 1, 0), 30);
    EXPECT_EQ(ride.GetVinylLayerColour(2, 1, 1), 10);
    EXPECT_EQ(ride.GetVinylLayerColour(2, 1, 2), 20);
    EXPECT_NE(ride.GetVinylLayerColour(2, 0, 0), 30);
    EXPECT_TRUE(ride.IsVinylMirrored(2));
    // Taking the layer back gives the same colours and an unset first area.
    VinylSelectablePart back(2, ride, false);
    EXPECT_EQ(back.GetColour(1), (VinylColour{10, 20, 30}));
    EXPECT_EQ(back.GetMirror(), 1);
    // Layer indexes stay below 20.
    VinylSelectablePart beyond(20, VinylPart(0xA1));
    EXPECT_FALSE(beyond.ApplyToRide(&ride));
    EXPECT_FALSE(beyond.ApplyToCustomization(&Record()));
}

TEST_F(GarageVinyl, CommitChargesOnlyAWrittenPricedLayerAndRaisesTheHeat)
{
    FECareerRecord* heat = CustomizationSession::Get().GetHeatRecord();
    ASSERT_NE(heat, nullptr);
    heat->level = 2.0f;
    // This vinyl's group costs 0, so the commit writes the layer but touches neither the cash nor
    // the heat.
    VinylSelectablePart free(0, VinylPart(0xA2));
    ASSERT_TRUE(free.Commit());
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 1000);
    EXPECT_FLOAT_EQ(heat->level, 2.0f);
    EXPECT_EQ(Record().data.vinylCount, 1);

    VinylSelectablePart priced(1, VinylPart(0xA1));
    priced.SetColour(0, {1, 2, 3});
    priced.AdjustTransform(0, -40);
    // The price of 300 takes the cash from 1000 to 700, and the factor 1.5 takes the heat from 2.0
    // to 3.0.
    ASSERT_TRUE(priced.Commit());
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 700);
    EXPECT_FLOAT_EQ(heat->level, 3.0f);
    EXPECT_EQ(Record().data.vinylCount, 2);
    EXPECT_EQ(Record().data.vinylLayers[1].placementX, -40);
    const uint8_t* area = Record().data.vinylLayers[1].colours[0];
    // Packs the three stored bytes into one number. The sums can only agree when the bytes are 1,
    // 2 and 3 in that order, so one check covers them all.
    EXPECT_EQ(area[0] + area[1] * 256 + area[2] * 65536, 1 + 2 * 256 + 3 * 65536);

    // Full layers: a layer that cannot be written is not charged.
    Record().data.vinylCount = 20;
    VinylSelectablePart extra(25, VinylPart(0xA1));
    EXPECT_FALSE(extra.Commit());
    EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 700);
    // A low heat factor never takes the heat below 1.
    data.heatFactor = 0.0f;
    // Layer 0 is already stored, so this commit replaces it and works even though the count stands
    // at 20. The factor 0 would bring the heat to 0, and the lower bound holds it at 1.
    VinylSelectablePart again(0, VinylPart(0xA1));
    ASSERT_TRUE(again.Commit());
    EXPECT_FLOAT_EQ(heat->level, 1.0f);
}

// A vinyl the sorted vinyl table does not hold cannot be stored: its layer would name no vinyl.
// Whether it would be a new layer or replace a stored one, and whether it is free or priced, the
// commit fails and leaves the stored layers, the cash and the heat exactly as they were.
TEST_F(GarageVinyl, AVinylMissingFromTheTableIsNotCommittedAndChangesNothing)
{
    FECareerRecord* heat = CustomizationSession::Get().GetHeatRecord();
    ASSERT_NE(heat, nullptr);
    heat->level = 2.0f;
    VinylSelectablePart stored(0, VinylPart(0xA2));
    ASSERT_TRUE(stored.Commit());
    ASSERT_EQ(Record().data.vinylCount, 1);
    data.categories[0xB7] = 1; // the priced group
    struct Case {
        int layer;
        bool priced;
    };
    // With one layer stored, layer 1 would be added, layer 0 would replace the stored one, and
    // layer 5 lies past the end. Free and priced cases are both tried because charging and writing
    // are separate steps.
    for (const Case c : {Case{1, true}, Case{1, false}, Case{0, true}, Case{0, false}, Case{5, true}}) {
        data.records[1].price = c.priced ? 300 : 0;
        std::vector<uint8_t> before(sizeof(FECustomizationRecord));
        // A byte copy of the whole record catches a change in any field, including ones this test
        // does not name.
        std::memcpy(before.data(), &Record(), before.size());
        VinylSelectablePart missing(c.layer, VinylPart(0xB7));
        missing.SetColour(0, {9, 9, 9});
        missing.AdjustTransform(0, 25);
        EXPECT_EQ(missing.GetPrice(), c.priced ? 300 : 0);
        EXPECT_FALSE(missing.Commit()) << "layer " << c.layer;
        EXPECT_EQ(std::memcmp(&Record(), before.data(), before.size()), 0) << "layer " << c.layer;
        EXPECT_EQ(Record().data.vinylCount, 1);
        // The stored vinyl 0xA2 is in row 1 of the fixture's table, so its layer must still name
        // row 1.
        EXPECT_EQ(Record().data.vinylLayers[0].vinylIndex, 1);
        EXPECT_EQ(env->values.Int(GarageScreens::kValueCash), 1000);
        EXPECT_FLOAT_EQ(heat->level, 2.0f);
        EXPECT_FALSE(missing.ApplyToCustomization(&Record()));
    }
    // Without any table nothing can be stored either.
    CarPartDatabase::SetVinylTable(nullptr, 0);
    EXPECT_FALSE(VinylSelectablePart(1, VinylPart(0xA1)).Commit());
    EXPECT_EQ(Record().data.vinylCount, 1);
}

// The stored layer names its vinyl by the row of the sorted vinyl table, which is keyed by the part
// record's key (the car's ride finds the vinyl again by that key). The stand-in vinyls carry no name
// attributes, so their name hash (all ones) is in no row.
TEST_F(GarageVinyl, AStoredLayerNamesTheTableRowOfItsPartRecord)
{
    struct VinylTable {
        VinylTable()
        {
            // The count is in rows and not in words: six words make three rows. This replaces the
            // fixture's table for the length of the test.
            CarPartDatabase::SetVinylTable(rows, 3);
        }
        // Detaches the table before the rows inside this object go away, also when a failed
        // assertion leaves the test early.
        ~VinylTable() { CarPartDatabase::SetVinylTable(nullptr, 0); }
        const uint32_t rows[6] = {0x10, 0, 0xA1, 0, 0xA2, 0};
    } table;
    VinylSelectablePart second(0, VinylPart(0xA2));
    ASSERT_TRUE(second.Commit());
    VinylSelectablePart first(1, VinylPart(0xA1));
    ASSERT_TRUE(first.Commit());
    ASSERT_EQ(Record().data.vinylCount, 2);
    // The rows are 0x10, 0xA1 and 0xA2, so 0xA2 is stored as 2 and 0xA1 as 1, whatever order they
    // were committed in.
    EXPECT_EQ(Record().data.vinylLayers[0].vinylIndex, 2);
    EXPECT_EQ(Record().data.vinylLayers[1].vinylIndex, 1);
    EXPECT_TRUE(second.IsInstalled(&Record()));
    EXPECT_TRUE(first.IsInstalled(&Record()));
    // 0x10 is in the table, at row 0, but no stored layer names that row. Being in the table is
    // not enough to count as installed.
    EXPECT_FALSE(VinylSelectablePart(0, VinylPart(0x10)).IsInstalled(&Record()));
    // A stored row beyond the loaded table names nothing.
    Record().data.vinylLayers[0].vinylIndex = 7;
    EXPECT_FALSE(second.IsInstalled(&Record()));
}

// The same button moves different components in different views: up adds to x in view 0 but takes
// from y in view 3. The tests follow an entry from the camera angle through the lookup to the
// part.
TEST_F(GarageVinyl, StepDirectionsFollowTheCameraView)
{
    EXPECT_EQ(VinylSteps::ViewOfAngle(200.0f), 0);
    EXPECT_EQ(VinylSteps::ViewOfAngle(100.0f), 3);
    const VinylSteps::Step up0 = VinylSteps::Lookup(0, 0, VinylSteps::DirectionIndex("up"));
    EXPECT_EQ(up0.component, 0);
    EXPECT_EQ(up0.sign, 1);
    const VinylSteps::Step up3 = VinylSteps::Lookup(3, VinylSteps::ModeIndex("move"), VinylSteps::DirectionIndex("up"));
    EXPECT_EQ(up3.component, 1);
    EXPECT_EQ(up3.sign, -1);
    struct Case {
        float angle;
        int view;
    } views[] = {{0, 1}, {74.9f, 1}, {75, 3}, {154.9f, 3}, {155, 0}, {254.9f, 0}, {255, 4}, {334.9f, 4}, {335, 1}, {360, 1}};
    // Each range includes its lower bound and not its upper one: 75 up to 155 is view 3, 155 up to
    // 255 view 0, and 255 up to 335 view 4. View 1 covers the rest on both sides of zero, so 360
    // gives the same as 0.
    for (const Case& c : views)
        EXPECT_EQ(VinylSteps::ViewOfAngle(c.angle), c.view) << c.angle;
    EXPECT_EQ(VinylSteps::ModeIndex("skew"), 3);
    // Unknown mode and direction names fall back to index 0, so they act like the first entry and
    // are not refused.
    EXPECT_EQ(VinylSteps::ModeIndex("twist"), 0);
    EXPECT_EQ(VinylSteps::DirectionIndex("sideways"), 0);
    EXPECT_EQ(VinylSteps::Lookup(4, 3, 3).component, 4);
    // A view outside the table gives sign 0, so a step scaled by it moves nothing.
    EXPECT_EQ(VinylSteps::Lookup(9, 0, 0).sign, 0);
    // Stepping the part with the looked-up entry moves it as the table says.
    VinylSelectablePart part(0, VinylPart(0xA1));
    part.AdjustTransform(up3.component, up3.sign);
    EXPECT_EQ(part.GetTransform().y, -1);
}

TEST_F(GarageVinyl, SeededThumbnailWindowsHoldEachWindowKeyOnce)
{
    VinylThumbWindow window;
    std::vector<uint32_t> keys;
    for (uint32_t i = 0; i < 300; ++i)
        keys.push_back(0x7000 + i);
    window.SetShownKeys(keys);
    std::mt19937 rng(1350);
    for (int i = 0; i < 2000; ++i) {
        int n = 0;
        // Mixes single steps either way, jumps anywhere up to 319 and short jumps of up to 15.
        // These give windows that overlap the last one by a lot, a little or not at all, and some
        // that start past the 300 keys.
        switch (rng() % 4) {
        case 0: n = window.Start() + 1; break;
        case 1: n = window.Start() - 1; break;
        case 2: n = int(rng() % 320); break;
        default: n = window.Start() + int(rng() % 31) - 15; break;
        }
        n = std::max(n, 0);
        window.LoadThumbs(n);
        // The window runs from two keys before the start to fourteen from it, cut to the list.
        // Start 100 holds 98 to 113, start 0 holds 0 to 13, and start 310 gives an end below its
        // beginning, which counts as empty.
        const int begin = std::max(n - 2, 0), end = std::min(n + 14, 300);
        ASSERT_EQ(packs.bad, 0) << i;
        // The size is checked before the loop because looking up a missing key there would add it
        // to the map. The second size check shows that none was added.
        ASSERT_EQ(packs.held.size(), size_t(std::max(end - begin, 0))) << i;
        for (int k = begin; k < end; ++k)
            ASSERT_EQ(packs.held[keys[size_t(k)]], 1) << i << " key " << k;
        ASSERT_EQ(packs.held.size(), size_t(std::max(end - begin, 0))) << i;
    }
    // The same start twice requests nothing; one step in the middle requests and releases one.
    window.LoadThumbs(100);
    const int requests = packs.requests, releases = packs.releases;
    window.LoadThumbs(100);
    EXPECT_EQ(packs.requests, requests);
    window.LoadThumbs(101);
    // Moving from 100 to 101 shifts the window from 98 to 113 onto 99 to 114, so only key 114 is
    // requested and only key 98 released.
    EXPECT_EQ(packs.requests, requests + 1);
    EXPECT_EQ(packs.releases, releases + 1);
    window.Reset();
    EXPECT_TRUE(packs.held.empty());
}

TEST_F(GarageVinyl, TheCatalogueGroupsSortsAndDropsCategoriesBeyondForty)
{
    SelectablePartList list;
    // 0xC1..0xC3 in category 1, 0xC4 in category 45, 0xC5 in category 5 shown in group 1.
    for (uint32_t k : {0xC1u, 0xC2u, 0xC3u, 0xC4u, 0xC5u})
        list.Append(new VinylSelectablePart(0, VinylPart(k)));
    // Four vinyls end up in group 1: three by their own category, and 0xC5 because its record
    // sends it there. 0xC4 belongs to category 45, so Build puts it in no group and also takes it
    // out of the list, whose count falls from 5 to 4.
    data.categories = {{0xC1, 1}, {0xC2, 1}, {0xC3, 1}, {0xC4, 45}, {0xC5, 5}};
    data.records[5] = VinylRecord(5, 0);
    data.records[5].shownInOtherGroup = 1;
    data.records[5].otherGroup = 1;
    data.records[1].displayOrder = 9;
    // Group 2 would come first by display order but has no vinyls, so it must not appear in the
    // order at all.
    data.records[2].displayOrder = 1;
    data.attributes[0xC3][bStringHash("GROUPLANGUAGEHASH")] = static_cast<int32_t>(VinylCatalogue::kLeadingGroupName);
    VinylCatalogue::Catalogue catalogue;
    VinylCatalogue::Build(list, &catalogue);
    EXPECT_EQ(list.Count(), 4u);
    ASSERT_EQ(catalogue.groups[1].size(), 4u);
    EXPECT_EQ(catalogue.groups[1][0]->GetCarPart()->partKey, 0xC3u); // the leading group first
    EXPECT_EQ(catalogue.order, std::vector<int>{1});
    for (const auto& g : catalogue.groups)
        for (const VinylSelectablePart* v : g)
            EXPECT_NE(v->GetCarPart()->partKey, 0xC4u);

    std::vector<VinylSortItem> items = {{nullptr, false, "beta", "b2"}, {nullptr, false, "alpha", "z"},
                                        {nullptr, true, "zulu", "q"}, {nullptr, false, "beta", "b1"}};
    // The flag outranks the names, so zulu leads although it is last in the alphabet. The two
    // items named beta are then ordered by their internal names.
    VinylCatalogue::Sort(items);
    std::vector<std::string> got;
    for (const VinylSortItem& i : items)
        got.push_back(std::string(i.name) + "/" + i.internal);
    EXPECT_EQ(got, (std::vector<std::string>{"zulu/q", "alpha/z", "beta/b1", "beta/b2"}));
}

// The catalogue's order over names where a sort by read-ahead keys could go wrong: names that
// agree to the eighth byte and beyond it, of 7, 8 and 9 bytes, one the start of another, bytes
// above 127, empty names, names that differ only past the 256-byte bound, equal names told apart
// by their internal names, and the leading group's items among them: the order std::stable_sort
// gives with the plain comparison of the whole items.
TEST(VinylCatalogueSort, OrdersAsTheStableSortOfThePlainComparison)
{
    // The first pair differs only in byte 257, past the compared length, so those names count as
    // equal. The second pair differs in byte 256, the last one compared, and must still be told
    // apart.
    const std::string longA = std::string(256, 'k') + "a", longB = std::string(256, 'k') + "b";
    const std::string nearA = std::string(255, 'k') + "a", nearB = std::string(255, 'k') + "b";
    const char* names[] = {"",         "a",         "abcdefg",   "abcdefgh",  "abcdefgi",     "abcdefghi",
                           "abcdefghj", "abcdefgh\xe9", "abcdefgh\x7f", "\xe9t\xe9", "Abcdefgh", "zzzzzzzzzz",
                           longA.c_str(), longB.c_str(), nearA.c_str(), nearB.c_str()};
    const char* internals[] = {"i1", "i2", "i0", ""};
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::vector<VinylSortItem> items;
        // Three items cover a very short list. With 300 items and only 128 combinations of flag,
        // name and internal name, repeats are certain, so ties do occur.
        const int count = seed == 1 ? 3 : 300;
        for (int i = 0; i < count; ++i)
            items.push_back({nullptr, rng() % 7 == 0, names[rng() % (sizeof(names) / sizeof(names[0]))],
                             internals[rng() % 4]});
        // The copy is taken before sorting, because both sorts must start from the same order for
        // ties to come out alike.
        std::vector<VinylSortItem> want = items;
        std::stable_sort(want.begin(), want.end(), [](const VinylSortItem& a, const VinylSortItem& b) {
            if (a.first != b.first)
                return a.first;
            // Bytes are compared as unsigned values, so a name ending in 0xE9 sorts after one
            // ending in 0x7F. A signed comparison would turn them round.
            const int byName = std::strncmp(a.name, b.name, 256);
            if (byName != 0)
                return byName < 0;
            return std::strncmp(a.internal, b.internal, 256) < 0;
        });
        VinylCatalogue::Sort(items);
        ASSERT_EQ(want.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            // This compares the name pointers and not their text. The two long names that count as
            // equal are therefore still distinguished, and a swap of tied items would show.
            EXPECT_EQ(want[i].name, items[i].name) << "seed " << seed << " place " << i;
            EXPECT_EQ(want[i].internal, items[i].internal) << "seed " << seed << " place " << i;
            EXPECT_EQ(want[i].first, items[i].first) << "seed " << seed << " place " << i;
        }
    }
    // An empty list has no first item to read, and sorting it must simply leave it empty.
    std::vector<VinylSortItem> none;
    VinylCatalogue::Sort(none);
    EXPECT_TRUE(none.empty());
}
