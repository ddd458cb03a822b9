// The ride information: initialisation and its detail limits, the live table, assignment, parts of
// other car types, the two layer lists and their editing state, skin keys and pass counts.
#include "game/render/cars/data/RideTestSupport.h"

#include "game/core/string/bCrc32.h"
#include "game/core/string/bStringHash.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace ridetest;

namespace {

// Checks rides built in memory, with the part database emptied before and after each test so that
// a pack loaded by one test supplies nothing to the next. Most parts are made directly with
// RidePart; a pack is loaded only where a car type table or part attributes matter. The live table
// and the refusal counter are shared by all rides, so tests compare them with a reading taken
// beforehand. The layer lists feed the edit state, the skin keys and the pass counts, and
// selecting a layer changes all three.
class RideInfoTest : public ::testing::Test {
protected:
    void SetUp() override { CarPartDatabase::Reset(); }
    void TearDown() override { CarPartDatabase::Reset(); }
};

TEST_F(RideInfoTest, ADefaultRideHasNoCarEmptySlotsAndUsageZeroLimits)
{
    // Set before the ride exists, because a newly constructed ride already has its detail range
    // worked out.
    RideCarLodOption option(0);
    RideInfo ride;
    EXPECT_EQ(ride.CarType, 0xFFFFFFFFu);
    EXPECT_EQ(ride.Usage, 0u);
    EXPECT_EQ(ride.Lod[0], 0);
    EXPECT_EQ(ride.Lod[1], 0);
    for (int s = 0; s < kNumCarSlots; ++s) {
        EXPECT_EQ(ride.GetInstalledPart(s), nullptr);
        // A new ride reports its slots as changed although they are empty.
        EXPECT_EQ(ride.PartChanged[size_t(s)], 1);
    }
    EXPECT_EQ(ride.PaintStyle, 1);
    EXPECT_EQ(ride.TuningBias, 0.5f);
    EXPECT_EQ(ride.Registered, 1);
    // Valid slots run from 0 to 114; both neighbours answer null.
    EXPECT_EQ(ride.GetInstalledPart(-1), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(115), nullptr);
}

// One row of inputs for Init with the detail range it should produce.
struct RideLodCase {
    uint32_t usage;
    int32_t option;
    bool lowDetail;
    int32_t low, high;
    int32_t option5; // the option as used: 1 when a range starting at 1 meets an option of 2 or more
};

TEST_F(RideInfoTest, UsageVideoOptionAndLowDetailSetTheDetailRange)
{
    // In the second row usage 1 starts its range at 1, so option 2 is cut to 1 and the low end
    // becomes 2. With usage 3 and the same option the range starts at 0, so the option stays 2.
    const RideLodCase cases[] = {
        {0, 0, false, 0, 0, 0}, {1, 2, false, 2, 3, 1}, // 1 + min(2, 1) = 2, at most 3
        {1, 0, false, 1, 3, 0}, {2, 1, false, 2, 3, 1},
        {3, 0, false, 0, 3, 0}, // an unknown car type has detail rating 0
        {3, 2, false, 2, 3, 2}, {9, 1, false, 1, 3, 1},
        {1, 1, true, 1, 2, 1}, // low detail: the option and 2
    };
    for (const RideLodCase& c : cases) {
        RideCarLodOption option(c.option);
        RideInfo ride;
        ride.Init(0x1234, c.usage, 0, 0, c.lowDetail, nullptr);
        EXPECT_EQ(ride.Lod[0], c.low) << "usage " << c.usage << " option " << c.option;
        EXPECT_EQ(ride.Lod[1], c.high) << "usage " << c.usage << " option " << c.option;
        EXPECT_EQ(ride.Lod[5], c.option5);
        // The clamped settings stay inside the range.
        for (int i : {4, 6, 7, 8, 10, 11, 12, 13, 14}) {
            // Entry 5 is left out of the list because it holds the option itself, which may lie
            // below the range: usage 1 with option 0 stores 0 against a low end of 1.
            EXPECT_GE(ride.Lod[size_t(i)], ride.Lod[0]);
            EXPECT_LE(ride.Lod[size_t(i)], ride.Lod[1]);
        }
    }
}

TEST_F(RideInfoTest, DebugSettingsForceTheDetailLevels)
{
    RideCarLodOption option(1);
    RideDataStandIn data;
    // The settings take effect when a ride is initialised, so changing them further down affects
    // only the second ride.
    data.forced = 2;
    RideInfo forced;
    forced.Init(0x1234, 1, 0, 0, false, nullptr);
    // The forced level replaces the computed ones, except entry 5, which keeps the option of 1.
    for (int i = 0; i < kNumRideLods; ++i)
        EXPECT_EQ(forced.Lod[size_t(i)], i == 5 ? 1 : 2) << i;

    // -1 switches the forced level off, leaving the lowest-detail setting to act alone.
    data.forced = -1;
    data.lowest = true;
    RideInfo lowest;
    lowest.Init(0x1234, 2, 0, 0, false, nullptr);
    // Usage 2 with option 1 normally gives 2..3. Here the low end drops to 0 and the high end
    // stays 3; entry 14 follows the low end and entry 7 the high end.
    EXPECT_EQ(lowest.Lod[0], 0);
    EXPECT_EQ(lowest.Lod[1], 3);
    EXPECT_EQ(lowest.Lod[14], 0);
    EXPECT_EQ(lowest.Lod[7], 3);
    EXPECT_EQ(lowest.Lod[5], 1);
}

TEST_F(RideInfoTest, ReinitialisingKeepsPaintsAndRegistersOnce)
{
    RideInfo ride;
    const CarPaint paint;
    ride.StorePaint(3, &paint);
    ASSERT_NE(ride.GetPaint(3), nullptr);
    // Taken after construction, which has already registered the ride; a second Init must not
    // count it again.
    const int count = RideInfo::LiveRideInfoCount();
    ride.Init(0x77, 1, 0, 0, false, nullptr);
    EXPECT_NE(ride.GetPaint(3), nullptr);
    EXPECT_EQ(RideInfo::LiveRideInfoCount(), count);
    EXPECT_EQ(ride.GetPaint(12), nullptr);
    EXPECT_EQ(ride.GetPaint(-1), nullptr);
}

TEST_F(RideInfoTest, TheRideBeyondTheLiveTableWorksButIsNotListed)
{
    int free = 0;
    // Counts the free entries instead of assuming an empty table, since other rides may be alive
    // in the process.
    for (int i = 0; i < kMaxLiveRideInfos; ++i)
        free += RideInfo::GetLiveRideInfo(i) == nullptr ? 1 : 0;
    const int before = RideInfo::LiveRideInfoCount();
    std::vector<std::unique_ptr<RideInfo>> rides;
    // One ride more than there are free entries, so the last one built finds no room.
    for (int i = 0; i <= free; ++i)
        rides.push_back(std::make_unique<RideInfo>());
    RideInfo& extra = *rides.back();
    // The count includes the unlisted ride, so it can exceed the number of entries in the table.
    EXPECT_EQ(RideInfo::LiveRideInfoCount(), before + free + 1);
    for (int i = 0; i < kMaxLiveRideInfos; ++i) {
        EXPECT_NE(RideInfo::GetLiveRideInfo(i), nullptr);
        EXPECT_NE(RideInfo::GetLiveRideInfo(i), &extra);
    }
    // The flag is set even without a table entry, and the ride's destruction lowers the count all
    // the same.
    EXPECT_EQ(extra.Registered, 1);
    const CarPart part = RidePart(0x55);
    extra.SetPart(7, &part, true);
    ASSERT_NE(extra.GetInstalledPart(7), nullptr);
    EXPECT_EQ(extra.GetInstalledPart(7)->partKey, 0x55u);
    // Leaving frees an entry; the unlisted ride's destruction still counts down.
    RideInfo* first = rides.front().get();
    // The vector holds pointers, so erasing the first shifts only those. The other rides keep the
    // addresses that the table knows.
    rides.erase(rides.begin());
    for (int i = 0; i < kMaxLiveRideInfos; ++i)
        EXPECT_NE(RideInfo::GetLiveRideInfo(i), first);
    rides.clear();
    EXPECT_EQ(RideInfo::LiveRideInfoCount(), before);
}

TEST_F(RideInfoTest, CopiesRegisterAndKeepTheTargetsRenderSide)
{
    RideInfo source;
    source.Init(0x99, 2, 0, 0, false, nullptr);
    const CarPart part = RidePart(0x42, 0x1000);
    source.SetPart(8, &part, true);
    const CarPaint paint;
    source.StorePaint(0, &paint);
    source.InsertVinylLayer(0);
    source.SetVinylLayerColour(0, 1, 2, 77);
    source.HandlingMode = 2;
    source.DamageSkinState = 2;

    const int before = RideInfo::LiveRideInfoCount();
    // The second argument decides whether paints come along; with false the rest of the ride is
    // still copied.
    RideInfo copy(source, false);
    EXPECT_EQ(RideInfo::LiveRideInfoCount(), before + 1);
    EXPECT_EQ(copy.Registered, 1);
    EXPECT_EQ(copy.CarType, 0x99u);
    EXPECT_EQ(copy.Lod, source.Lod);
    ASSERT_NE(copy.GetInstalledPart(8), nullptr);
    EXPECT_EQ(copy.GetInstalledPart(8)->partKey, 0x42u);
    EXPECT_EQ(copy.GetVinylLayerColour(0, 1, 2), 77);
    EXPECT_EQ(copy.HandlingMode, 2);
    EXPECT_EQ(copy.GetPaint(0), nullptr) << "paints are copied only when asked";
    EXPECT_EQ(copy.DamageSkinState, 0) << "never copied";

    RideInfo target;
    const eLightMaterial* handle = reinterpret_cast<const eLightMaterial*>(&target);
    target.RenderHandles[4] = handle;
    // Unlike the copy above, plain assignment brings the paints. The render handles stay those of
    // the target.
    target = source;
    EXPECT_NE(target.GetPaint(0), nullptr);
    EXPECT_EQ(target.RenderHandles[4], handle);
    // A slot empty in the source is empty in the target.
    const CarPart other = RidePart(0x43);
    // Filled after the first assignment, so the second one has to clear the slot; an assignment
    // that skipped empty source slots would leave this part behind.
    target.SetPart(9, &other, false);
    target = source;
    EXPECT_EQ(target.GetInstalledPart(9), nullptr);
}

TEST_F(RideInfoTest, APartOfAnotherCarTypeIsRefusedAndEmptiesTheSlot)
{
    const uint32_t carA = bStringHash("CAR_A"), carB = bStringHash("CAR_B");
    nrtools::CarPartPackWriter pack;
    // A part's carType is an index into this table: 0 is CAR_A, 1 is CAR_B, and 2 holds key 0,
    // which fits any car.
    pack.SetCarTypeKeys({carA, carB, 0});
    pack.AddPart({1, 0, 0xFFFF, 0x100, 0, 0, 0});
    nrtools::ChunkWriter w;
    pack.Write(w);
    RideLoadedChunks loaded(w.Take());

    CarPart ofA = RidePart(1, 0, 0x100);
    ofA.carType = 0;
    CarPart ofB = ofA;
    ofB.carType = 1;
    CarPart universal = ofA;
    universal.carType = 2;

    RideInfo ride;
    ride.Init(carA, 0, 0, 0, false, nullptr);
    ride.SetPart(18, &ofA, false);
    // The matching part must be in place first, so that the empty slot below is the result of the
    // refusal.
    ASSERT_NE(ride.GetInstalledPart(18), nullptr);
    const uint32_t refused = RideInfo::RefusedPartCount();
    ride.SetPart(18, &ofB, false);
    // A refused part does not leave the earlier one standing; the slot ends up empty.
    EXPECT_EQ(ride.GetInstalledPart(18), nullptr);
    EXPECT_EQ(RideInfo::RefusedPartCount(), refused + 1);
    ride.SetPart(18, &universal, false);
    EXPECT_NE(ride.GetInstalledPart(18), nullptr);
    // An invalid part or none empties the slot; every change restarts the damage skin.
    ride.DamageSkinState = 2;
    // A new ride marks its slots as changed, so the marks are cleared to see what the next call
    // sets.
    ride.PartChanged.fill(0);
    CarPart invalid = ofA;
    invalid.valid = 0;
    ride.SetPart(18, &invalid, true);
    EXPECT_EQ(ride.GetInstalledPart(18), nullptr);
    EXPECT_EQ(ride.DamageSkinState, 0);
    // Only slot 18 was touched, yet the first and last slots are marked as well.
    EXPECT_EQ(ride.PartChanged[0], 1);
    EXPECT_EQ(ride.PartChanged[114], 1);
    ride.SetPart(200, &ofA, true); // outside the slots: nothing
}

// ---- layers ----

struct RideInsertCase {
    int count;
    int position;
    int expectedCount;
    int newAt; // -1: nothing inserted
};

TEST_F(RideInfoTest, InsertingALayerObeysTheListBounds)
{
    // A list holds 20 layers. A position past the end but below 20 is pulled back to the end, so 7
    // in a list of 3 inserts at 3, while positions 20 and 25 are refused. A full list refuses even
    // position 0.
    const RideInsertCase cases[] = {
        {20, 0, 20, -1}, {3, 25, 3, -1}, {3, 7, 4, 3}, {3, 20, 3, -1}, {3, 19, 4, 3}, {3, 1, 4, 1}, {0, 0, 1, 0},
    };
    for (const RideInsertCase& c : cases) {
        for (bool livery : {false, true}) {
            RideInfo ride;
            for (int i = 0; i < c.count; ++i) {
                livery ? ride.InsertLiveryLayer(i) : ride.InsertVinylLayer(i);
                // Keys 100, 101 and so on record the original order, so the loop below can
                // recognise each layer after the move.
                if (livery)
                    ride.SecondaryVinyls[size_t(i)].Part = RidePart(100 + uint32_t(i));
                else
                    ride.VinylLayers[size_t(i)].Part = RidePart(100 + uint32_t(i));
            }
            ASSERT_EQ(livery ? ride.GetLiveryLayerCount() : ride.GetVinylLayerCount(), c.count);
            livery ? ride.InsertLiveryLayer(c.position) : ride.InsertVinylLayer(c.position);
            const int count = livery ? ride.GetLiveryLayerCount() : ride.GetVinylLayerCount();
            EXPECT_EQ(count, c.expectedCount) << c.count << " at " << c.position << (livery ? " livery" : " vinyl");
            // The second counter advances only over old layers. Inserting at 1 into three layers
            // must read 100, empty, 101, 102.
            for (int i = 0, old = 0; i < count; ++i) {
                const CarPart* p = livery ? ride.GetLiveryLayerPart(i) : ride.GetVinylLayerPart(i);
                if (i == c.newAt) {
                    EXPECT_EQ(p, nullptr) << "the new layer is empty";
                    continue;
                }
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->partKey, 100u + uint32_t(old++));
            }
        }
    }
}

TEST_F(RideInfoTest, InsertingMovesMirrorBitsWithTheirLayers)
{
    RideInfo ride;
    ride.InsertVinylLayer(0);
    ride.InsertVinylLayer(1);
    ride.SetVinylMirrored(0, true);
    // Inserting at the front moves the mirrored layer from 0 to 1. Its bit has to move too, or the
    // new empty layer would inherit the mirroring.
    ride.InsertVinylLayer(0);
    EXPECT_FALSE(ride.IsVinylMirrored(0));
    EXPECT_TRUE(ride.IsVinylMirrored(1));
    EXPECT_FALSE(ride.IsVinylMirrored(2));

    for (int i = 0; i < 3; ++i)
        ride.InsertLiveryLayer(i);
    ride.SecondaryMirrorMask = 0x1;
    ride.InsertLiveryLayer(0);
    EXPECT_FALSE(ride.IsLiveryMirrored(0));
    EXPECT_TRUE(ride.IsLiveryMirrored(1));
}

TEST_F(RideInfoTest, LiveryPaintIndicesCountMirroredLayersTwice)
{
    RideInfo ride;
    ride.InsertLiveryLayer(0);
    ride.InsertLiveryLayer(1);
    ride.SecondaryMirrorMask = 0x1;
    // Layer 0 is mirrored and takes indices 0 and 1, so layer 1 starts at 2. Indices outside the
    // total of three answer layer 0, not mirrored.
    const struct {
        int k;
        int layer;
        bool mirrored;
    } cases[] = {{0, 0, false}, {1, 0, true}, {2, 1, false}, {3, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        // Starts as true, so a false result shows that the call wrote the flag, even for an index
        // out of range.
        bool mirrored = true;
        EXPECT_EQ(ride.MapLiveryPaintIndex(c.k, &mirrored), c.layer) << c.k;
        EXPECT_EQ(mirrored, c.mirrored) << c.k;
    }
}

TEST_F(RideInfoTest, LayerAccessorsAnswerTheDefaultsOutsideTheLists)
{
    RideInfo ride;
    ride.InsertVinylLayer(0);
    // A layer has four colours of three components; this is the last valid pair.
    ride.SetVinylLayerColour(0, 3, 2, 9);
    ride.SetVinylLayerColour(0, 4, 0, 9); // colour 4 does not exist
    ride.SetVinylLayerColour(1, 0, 0, 9); // nor layer 1
    EXPECT_EQ(ride.GetVinylLayerColour(0, 3, 2), 9);
    EXPECT_EQ(ride.GetVinylLayerColour(0, 0, 0), 0);
    // 0xFF marks a missing layer or colour, while an untouched colour of an existing layer reads
    // 0.
    EXPECT_EQ(ride.GetVinylLayerColour(1, 0, 0), 0xFF);
    EXPECT_EQ(ride.GetVinylLayerColour(0, 4, 0), 0xFF);
    // The ride has no livery layer, so the defaults show: 0xFF for component 0 and 0 for the other
    // two.
    EXPECT_EQ(ride.GetLiveryLayerColour(0, 0), 0xFF);
    EXPECT_EQ(ride.GetLiveryLayerColour(0, 1), 0);
    EXPECT_EQ(ride.GetLiveryLayerColour(0, 2), 0);
    const PackedTransform t{1, 2, 3, 4, 5, 6, 7, 8};
    ride.SetVinylLayerTransform(0, t);
    ride.SetVinylLayerTransform(5, t);
    EXPECT_EQ(ride.GetVinylLayerTransform(0), t);
    EXPECT_EQ(ride.GetVinylLayerTransform(5), PackedTransform{});
    EXPECT_EQ(ride.GetLiveryLayerTransform(0), PackedTransform{});
    EXPECT_EQ(ride.GetVinylLayerPart(0), nullptr) << "an empty layer";
    EXPECT_EQ(ride.GetVinylLayerPart(-1), nullptr);
}

TEST_F(RideInfoTest, AVinylPartTakesItsMirrorAttributeAndFullColourChannels)
{
    nrtools::CarPartPackWriter pack;
    const uint16_t mirrored = pack.AddAttributeList({{bStringHash("MIRROR"), 1}});
    // Only the value 1 means mirrored; 2 is there to show that other nonzero values do not count.
    const uint16_t two = pack.AddAttributeList({{bStringHash("MIRROR"), 2}});
    pack.AddPart({1, 0, mirrored, 0, 0, 0, 0});
    pack.AddPart({1, 0, two, 0, 1, 0, 0});
    nrtools::ChunkWriter w;
    pack.Write(w);
    RideLoadedChunks loaded(w.Take());
    CarPart withMirror = *CarPartDatabase::GetPart(0);
    CarPart otherValue = *CarPartDatabase::GetPart(1);

    RideInfo ride;
    ride.InsertVinylLayer(0);
    ride.SetVinylLayerPart(0, &withMirror);
    EXPECT_TRUE(ride.IsVinylMirrored(0));
    // Setting a part also raises component 0 of each of the four colours to 255, which were 0 in
    // the empty layer.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(ride.GetVinylLayerColour(0, c, 0), 255);
    ride.SetVinylLayerPart(0, &otherValue);
    // The mirror bit follows the newest part, so replacing a mirrored part clears it.
    EXPECT_FALSE(ride.IsVinylMirrored(0));
    ASSERT_NE(ride.GetVinylLayerPart(0), nullptr);
    CarPart invalid = withMirror;
    invalid.valid = 0;
    ride.SetVinylLayerPart(0, &invalid);
    EXPECT_EQ(ride.GetVinylLayerPart(0), nullptr);
    ride.SetVinylLayerPart(1, &withMirror); // beyond the count
    EXPECT_EQ(ride.GetVinylLayerCount(), 1);
}

TEST_F(RideInfoTest, OnlyOneLayerKindIsEditedAtATime)
{
    RideInfo ride;
    ride.InsertVinylLayer(0);
    ride.InsertVinylLayer(1);
    ride.InsertLiveryLayer(0);
    EXPECT_EQ(ride.GetEditState(), 0);
    ride.SelectVinylLayer(2); // beyond the count
    EXPECT_FALSE(ride.IsEditingLayer());
    ride.SelectVinylLayer(1);
    // 0 means nothing is edited. A vinyl layer gives 2, a plain livery layer 1 and a mirrored
    // livery layer 2.
    EXPECT_EQ(ride.GetEditState(), 2);
    ride.SelectLiveryLayer(0);
    EXPECT_EQ(ride.EditingSecondary, 0) << "a vinyl layer is being edited";
    // 0 means no selection, even though layer 0 itself can be selected. The vinyl edit has to end
    // like this before a livery layer is accepted.
    ride.EditingLayer = 0;
    ride.SelectLiveryLayer(0);
    EXPECT_EQ(ride.GetEditState(), 1);
    ride.SecondaryMirrorMask = 1;
    EXPECT_EQ(ride.GetEditState(), 2);
}

// ---- skin keys ----

std::vector<uint8_t> RideVinylBytes(const RideVinylLayer& layer)
{
    // Appends part image, colours and placement in the order the key covers them; another order
    // would give a different checksum.
    std::vector<uint8_t> b;
    const auto image = layer.Part.Image();
    b.insert(b.end(), image.begin(), image.end());
    b.insert(b.end(), layer.Colours.begin(), layer.Colours.end());
    b.insert(b.end(), layer.Placement.begin(), layer.Placement.end());
    return b;
}

TEST_F(RideInfoTest, TheSkinKeySumsTheCarTypeLayerKeysAndEditState)
{
    RideInfo ride;
    ride.Init(1000, 0, 0, 0, false, nullptr);
    // Car type 1000 contributes 999. The two empty layer lists each add the checksum of no bytes,
    // hence the factor 2.
    EXPECT_EQ(ride.GetSkinKey(), 999u + bCrc32(nullptr, 0, 0xFFFFFFFFu) * 2u);
    ride.InsertVinylLayer(0);
    ride.VinylLayers[0].Part = RidePart(0xABCD, 0x1234, 0x77);
    ride.SetVinylLayerColour(0, 2, 1, 5);
    ride.SetVinylLayerTransform(0, PackedTransform{9, 8, 7, 6, 5, 4, 3, 2});
    ride.SetVinylMirrored(0, true);
    const std::vector<uint8_t> layer = RideVinylBytes(ride.VinylLayers[0]);
    // Guards the comparison below: a change in the size of a layer's data fails here first, where
    // the cause is easier to see.
    ASSERT_EQ(layer.size(), 36u);
    const uint32_t vinylKey = bCrc32(layer.data(), int(layer.size()), 0xFFFFFFFFu);
    // The argument is the number of layers covered from the front, so 1 takes in layer 0 alone.
    EXPECT_EQ(ride.GetVinylKey(1), vinylKey);
    const uint32_t emptyLivery = ride.GetLiveryKey(0);
    // The final 1 comes from the mirror bit of layer 0, which lies outside the layer's checksum.
    EXPECT_EQ(ride.GetSkinKey(), 999u + vinylKey + emptyLivery + 1u);
    ride.SelectVinylLayer(0);
    ride.EditFlags = 3;
    // Selecting layer 0 adds 7877 and EditFlags adds 7873 for each unit, together 7877 + 23619 =
    // 31496.
    EXPECT_EQ(ride.GetSkinKey(), 999u + vinylKey + emptyLivery + 1u + 7877u + 3u * 7873u);
    // The base key covers only the layers below the edited one. Layer 0 is being edited, so none
    // count, and the mirror and edit terms are left out.
    EXPECT_EQ(ride.GetBaseSkinKey(), 999u + ride.GetVinylKey(0));
}

TEST_F(RideInfoTest, TheSkinKeyChangesWithTheSelectedLayerWhileEditing)
{
    RideInfo ride;
    // The three layers are all empty and alike, so a key that differs can only come from which of
    // them is selected.
    for (int i = 0; i < 3; ++i)
        ride.InsertLiveryLayer(i);
    ride.SelectLiveryLayer(0);
    const uint32_t first = ride.GetSkinKey();
    const uint32_t firstBase = ride.GetBaseSkinKey();
    ride.SelectLiveryLayer(2);
    EXPECT_NE(ride.GetSkinKey(), first);
    EXPECT_NE(ride.GetBaseSkinKey(), firstBase);
    // A ride without a car type holds 0xFFFFFFFF and contributes one less, as usual. Sums wrap in
    // 32 bits. Livery layers 0 and 1 lie below the edited layer 2.
    EXPECT_EQ(ride.GetBaseSkinKey(), (0xFFFFFFFFu - 1u) + ride.GetVinylKey(0) + ride.GetLiveryKey(2));
    ride.EditingSecondary = 0;
    // There is a base only while a layer is being edited; otherwise the key is 0.
    EXPECT_EQ(ride.GetBaseSkinKey(), 0u);
}

TEST_F(RideInfoTest, LiveryAndVectorVinylPartsNameTheirKeys)
{
    RideInfo ride;
    ride.InsertVinylLayer(0);
    ride.InsertLiveryLayer(0);
    // The key from the layer list, kept to show that a part in the vector vinyl slot takes its
    // place although the layer is still there.
    const uint32_t layered = ride.GetVinylKey(1);
    // A part without naming attributes is named by its ready key, here absent (all ones).
    const CarPart vinyl = RidePart(0x10);
    ride.SetPart(CarSlot::kVectorVinyl, &vinyl, false);
    EXPECT_EQ(ride.GetVinylKey(1), vinyl.GetPartNameHash());
    EXPECT_NE(ride.GetVinylKey(1), layered);
    const CarPart livery = RidePart(0x11);
    ride.SetPart(CarSlot::kLivery, &livery, false);
    EXPECT_EQ(ride.GetLiveryKey(1), livery.GetPartNameHash());
}

// One ride set-up and the counts expected from it; liveryMirrors has one bit for each livery
// layer.
struct RidePassCase {
    const char* what;
    bool livery, vectorVinyl;
    int vinyls, liveries;
    uint64_t liveryMirrors;
    int editVinyl, editLivery; // -1: not edited
    int vinylPasses, liveryPasses, skinPasses, skinPassesNoMirrors, activePass;
};

TEST_F(RideInfoTest, PassCountsFollowTheLayersAndTheEditedOne)
{
    // In the second row mask 0x2 makes two livery layers cost 3 passes; with 3 vinyl passes and
    // one extra the skin takes 7, or 6 without mirrors. Editing vinyl 1 stops the count after that
    // layer and drops the liveries: 2 passes, 3 with the extra one. Editing livery 1 keeps them
    // all, 3 + 5 + 1 = 9. Before it come three vinyl passes, the extra one and layer 0 with its
    // mirror, so the active index is 6.
    const RidePassCase cases[] = {
        {"empty", false, false, 0, 0, 0, -1, -1, 0, 0, 0, 0, -1},
        {"layers", false, false, 3, 2, 0x2, -1, -1, 3, 3, 7, 6, -1},
        {"livery part", true, false, 3, 2, 0x2, -1, -1, 0, 0, 0, 0, -1},
        {"vector vinyl", false, true, 3, 2, 0x2, -1, -1, 1, 0, 1, 1, -1},
        {"editing vinyl", false, false, 3, 2, 0x2, 1, -1, 2, 0, 3, 3, 1},
        {"editing livery", false, false, 3, 3, 0x3, -1, 1, 3, 5, 9, 7, 3 + 1 + 1 + 1},
    };
    for (const RidePassCase& c : cases) {
        RideInfo ride;
        for (int i = 0; i < c.vinyls; ++i)
            ride.InsertVinylLayer(i);
        for (int i = 0; i < c.liveries; ++i)
            ride.InsertLiveryLayer(i);
        // Assigned after the inserts, because inserting a layer moves the bits of this mask.
        ride.SecondaryMirrorMask = c.liveryMirrors;
        const CarPart part = RidePart(1);
        if (c.livery)
            ride.SetPart(CarSlot::kLivery, &part, false);
        if (c.vectorVinyl)
            ride.SetPart(CarSlot::kVectorVinyl, &part, false);
        // Selecting has to wait until the layers exist; an index at or beyond the count is
        // ignored.
        if (c.editVinyl >= 0)
            ride.SelectVinylLayer(c.editVinyl);
        if (c.editLivery >= 0)
            ride.SelectLiveryLayer(c.editLivery);
        EXPECT_EQ(ride.CountVinylPasses(), c.vinylPasses) << c.what;
        EXPECT_EQ(ride.CountLiveryPasses(true), c.liveryPasses) << c.what;
        EXPECT_EQ(ride.CountSkinPasses(), c.skinPasses) << c.what;
        EXPECT_EQ(ride.CountSkinPassesNoMirrors(), c.skinPassesNoMirrors) << c.what;
        EXPECT_EQ(ride.GetActivePassIndex(), c.activePass) << c.what;
        // A livery part counts as content although its row expects no passes at all.
        EXPECT_EQ(ride.HasVinylContent(), c.livery || c.vectorVinyl || c.vinyls + c.liveries > 0) << c.what;
    }
}

// ---- tuning ----

class RideTuningDefaults : public IRideInfoData {
public:
    // Answers a single pair of keys. For others it returns false and leaves the output untouched,
    // so the ride falls back on its own slot value.
    bool GetDefaultTuning(uint32_t classKey, uint32_t collectionKey, float* out) override
    {
        if (classKey != 7 || collectionKey != 8)
            return false;
        *out = 0.25f;
        return true;
    }
};

TEST_F(RideInfoTest, TuningValuesGoToTheirSlotAndGlobalDefaultsWin)
{
    RideInfo ride;
    // Without the tuning-slot list every key maps to slot 0.
    EXPECT_EQ(GetRideTuningSlot(1, 2), 0);
    ride.SetTuning(1, 2, 0.75f);
    EXPECT_EQ(ride.GetTuning(1, 2), 0.75f);
    EXPECT_EQ(ride.GetSliderPosition(0), 0.75f);
    // Sliders run from 0 to 31; the first index beyond them reads 0.
    EXPECT_EQ(ride.GetSliderPosition(32), 0.0f);
    RideTuningDefaults defaults;
    // The previous provider is put back below, before the local object it would otherwise still
    // point to goes out of scope.
    IRideInfoData* previous = Seam<IRideInfoData>::Install(&defaults);
    // Slot 0 holds 0.75 for these keys too, so 0.25 can only come from the global default.
    EXPECT_EQ(ride.GetTuning(7, 8), 0.25f);
    EXPECT_EQ(ride.GetTuning(1, 2), 0.75f);
    Seam<IRideInfoData>::Install(previous);
    ride.Init(ride.CarType, 0, 0, 0, false, nullptr);
    EXPECT_EQ(ride.GetTuning(1, 2), 0.0f) << "initialisation clears the tuning";
}

} // namespace
