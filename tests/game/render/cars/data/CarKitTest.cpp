// Dressing a ride: stock parts, body kits and their exhaust tips, the built-in preset record and
// the window vinyl.
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

namespace {

using cardatatest::H;

// Each test loads a small chunk stream, scripts the car's attributes in data, runs CarKits or
// CarPresets and reads the outcome from ride. The fixed car is "CARX", so kit lists, fits and
// paint styles must be keyed by its hash to be found.
class CarKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database and the presets are global, so records left by an earlier test would be
        // found by the lookups here.
        CarPartDatabase::Reset();
        CarPresets::Reset();
        ride.car = H("CARX");
    }
    void TearDown() override
    {
        // A test's CarDataStream is a local of the test body, so its destructor has already
        // unloaded the chunks when this runs.
        CarPartDatabase::Reset();
        CarPresets::Reset();
    }
    // A kit part collection for a slot, with no kit reference (no database part needed).
    void KitPart(uint32_t key, const char* slot)
    {
        CarPartCollectionRecord r;
        r.slotName = slot;
        data.parts[key] = r;
    }
    // Fills a slot directly, past the kit rules, to stand for a part fitted earlier. The ride
    // copies the part, so the local may go out of scope.
    void Put(int slot, uint32_t collection)
    {
        const CarPart part = PartOf(collection);
        ride.SetPart(slot, &part, false);
    }
    CarPart PartOf(uint32_t collection)
    {
        CarPart p;
        // RecordedRide::SetPart empties the slot when given a part that is not valid, so without
        // this Put would clear instead of install.
        p.valid = 1;
        p.collectionKey = collection;
        return p;
    }
    cardatatest::RecordedCollections data;
    // Must stay declared after data: members are destroyed in reverse order, so the previous
    // interface is put back before data goes away.
    cardatatest::ScopedSeam<ICarPartCollections> seam{&data};
    cardatatest::RecordedRide ride;
};

TEST_F(CarKitTest, ExhaustTipsOfAnEarlierKitGoWhenTheNewKitInstallsSomeOfThem)
{
    cardatatest::LookupPack p({"CARX"});
    cardatatest::CarDataStream stream(p.Bytes());
    KitPart(0x10, "EXHAUST_TIPS_LEFT");
    KitPart(0x11, "SPOILER");
    // Kit type 1 brings a left tip, type 2 only a spoiler. The number after the collection keys is
    // the level that the list carries.
    data.kits[{H("CARX"), 1, 0}] = CarKitList{{0x10}, 0};
    data.kits[{H("CARX"), 2, 0}] = CarKitList{{0x11}, 4};
    struct Case {
        int kitType;
        bool centreAndRightStay;
    };
    // Every tip slot is refilled with 0x99 before each case. Type 1 replaces the left tip with
    // 0x10 and empties the centre and right. Type 2 brings no tip, so all three keep 0x99.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        for (int slot : CarKits::kExhaustTipSlots)
            Put(slot, 0x99);
        ASSERT_TRUE(CarKits::InstallKit(ride, c.kitType, 0, false)) << c.kitType;
        EXPECT_EQ(ride.GetInstalledPart(CarSlot::kExhaustTipsCenter) != nullptr, c.centreAndRightStay) << c.kitType;
        EXPECT_EQ(ride.GetInstalledPart(CarSlot::kExhaustTipsRight) != nullptr, c.centreAndRightStay) << c.kitType;
        ASSERT_NE(ride.GetInstalledPart(CarSlot::kExhaustTipsLeft), nullptr);
        EXPECT_EQ(ride.GetInstalledPart(CarSlot::kExhaustTipsLeft)->collectionKey, c.kitType == 1 ? 0x10u : 0x99u);
        EXPECT_EQ(ride.kitType, c.kitType);
    }
    ASSERT_NE(ride.GetInstalledPart(CarSlot::kSpoiler), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kSpoiler)->upgradeLevel, 4) << "kit type 2 takes its list's level";
}

TEST_F(CarKitTest, TheBaseKitEmptiesEverySlotItDoesNotKeep)
{
    cardatatest::LookupPack p({"CARX"});
    cardatatest::CarDataStream stream(p.Bytes());
    KitPart(0x20, "BODY");
    // The list's level of 9 is there to be ignored: the body part must come out at level 0.
    data.kits[{H("CARX"), 0, 0}] = CarKitList{{0x20, 0, 0x77}, 9}; // a null and an unknown entry are skipped
    Put(CarSlot::kHood, 0x30);
    Put(CarSlot::kSpoiler, 0x31);
    // Marks 0x31 as fitting kit type 0. The first install passes keepFitting as false, so the
    // spoiler goes all the same; the second passes true and it stays, while hood 0x30 has no such
    // entry and goes both times.
    data.fits.push_back({H("CARX"), 0x31, 0});
    ASSERT_TRUE(CarKits::InstallKit(ride, 0, 0, false));
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kHood), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kSpoiler), nullptr) << "without keepFitting nothing stays";
    ASSERT_NE(ride.GetInstalledPart(8), nullptr);
    EXPECT_EQ(ride.GetInstalledPart(8)->upgradeLevel, 0) << "types 0 and 1 install at level 0";

    Put(CarSlot::kHood, 0x30);
    Put(CarSlot::kSpoiler, 0x31);
    ASSERT_TRUE(CarKits::InstallKit(ride, 0, 0, true));
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kHood), nullptr);
    EXPECT_NE(ride.GetInstalledPart(CarSlot::kSpoiler), nullptr) << "a fitting part stays";

    // Nothing changes without the car's kits, for an unknown type or a missing list.
    cardatatest::RecordedRide other;
    // "CARZ" has no entry in kits, so HasCarKits is false for it. Type 4 is unknown, and type 1 is
    // known but has no list at level 0. The ride still reports type 0 from the last successful
    // install.
    other.car = H("CARZ");
    EXPECT_FALSE(CarKits::InstallKit(other, 0, 0, false));
    EXPECT_FALSE(CarKits::InstallKit(ride, 4, 0, false));
    EXPECT_FALSE(CarKits::InstallKit(ride, 1, 0, false));
    EXPECT_EQ(ride.kitType, 0);
}

TEST_F(CarKitTest, HigherKitsInstallOwnModelsOnlyOnceStreamed)
{
    cardatatest::LookupPack p({"CARX"});
    cardatatest::CarDataStream stream(p.Bytes());
    CarPartCollectionRecord r;
    r.slotName = "HOOD";
    // A part with a model of its own waits until IsModelStreamed reports its key. Until then the
    // kit still installs and returns true, but the hood slot stays empty.
    r.hasModelReference = true;
    r.modelKey = 0xBEEF;
    data.parts[0x40] = r;
    data.kits[{H("CARX"), 2, 1}] = CarKitList{{0x40}, 1};
    data.kits[{H("CARX"), 0, 0}] = CarKitList{{}, 0};
    data.kits[{H("CARX"), 3, 1}] = CarKitList{{0x40}, 2};
    ASSERT_TRUE(CarKits::InstallKit(ride, 2, 1, false));
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kHood), nullptr);
    data.streamed.push_back(0xBEEF);
    ASSERT_TRUE(CarKits::InstallKit(ride, 3, 1, false));
    ASSERT_NE(ride.GetInstalledPart(CarSlot::kHood), nullptr);
    // The level comes from the kit list (2), not from the requested kit level (1), which is
    // recorded in kitLevel.
    EXPECT_EQ(ride.GetInstalledPart(CarSlot::kHood)->upgradeLevel, 2);
    EXPECT_EQ(ride.kitType, 3);
    EXPECT_EQ(ride.kitLevel, 1);
}

TEST_F(CarKitTest, StockPartsInstallBothBodyKitsPaintsTheStockVinylAndTheStyle)
{
    cardatatest::LookupPack p({"CARX"});
    // Both vinyls share one group and level, so the name hash is what tells the stock vinyl from
    // the window vinyl.
    p.Part(0, GetCarPartGroup(114), 0, "CARX_STOCK");
    p.Part(0, GetCarPartGroup(114), 0, "CARX_WINDOW");
    cardatatest::CarDataStream stream(p.Bytes());
    KitPart(0x20, "BODY");
    KitPart(0x21, "TRUNK");
    data.kits[{H("CARX"), 0, 0}] = CarKitList{{0x20}, 0};
    data.kits[{H("CARX"), 1, 0}] = CarKitList{{0x21}, 0};
    data.paintStyles[H("CARX")] = 3;
    CarKits::SetStockParts(ride);
    EXPECT_NE(ride.GetInstalledPart(8), nullptr);
    EXPECT_NE(ride.GetInstalledPart(93), nullptr);
    // SetKit records the latest call, so 1 shows that type 1 went on after type 0. Slot 8 holds
    // the part of the first and slot 93 that of the second.
    EXPECT_EQ(ride.kitType, 1);
    EXPECT_EQ(ride.stockPaints, 1);
    ASSERT_EQ(ride.vinyls.size(), 1u);
    EXPECT_EQ(ride.vinyls[0].partKey, H("CARX_STOCK"));
    EXPECT_EQ(ride.paintStyle, 3);
    CarPart window;
    ASSERT_TRUE(CarKits::GetWindowVinylPart(H("CARX"), &window));
    EXPECT_EQ(window.partKey, H("CARX_WINDOW"));
    // A failed lookup also clears valid in the output, which still held the part found for "CARX".
    EXPECT_FALSE(CarKits::GetWindowVinylPart(H("CARZ"), &window));
    EXPECT_EQ(window.valid, 0);
}

TEST_F(CarKitTest, PresetRecordsRoundTripAndFillTheRide)
{
    cardatatest::LookupPack p({"CARX"});
    p.Part(0, GetCarPartGroup(114), 0, "CARX_FLAMES");
    nrtools::CarPresetSpec painted{"CARX", 0x1234, 7, 0.25f, 0.75f, H("CARX_FLAMES"), {1, 2, 3, 4, 5, 6, 7, 8},
                                   {255, 9, 9, 10, 11, 12, 13, 14, 15, 255, 1, 1}};
    nrtools::CarPresetSpec bare{"cary", 0, 0, 0.0f, 0.0f, 0, {}, {}};
    cardatatest::CarDataStream stream(p.Bytes({}, {painted, bare}));
    ASSERT_EQ(CarPresets::Records().size(), 2u);
    // Presets are found by the upper-case hash of the car name, so "carx" finds "CARX", and the
    // record written as "cary" is found as "CARY" below.
    const CarPresetRecord* r = CarPresets::FindCarPreset(bStringHashUpper("carx"));
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->carTypeName, "CARX");
    EXPECT_EQ(r->paintKey, 0x1234u);
    EXPECT_EQ(r->swatch, 7u);
    EXPECT_EQ(r->shadeA, 0.25f);
    EXPECT_EQ(r->shadeB, 0.75f);
    EXPECT_EQ(r->vinylPlacement[7], 8);
    EXPECT_EQ(CarPresets::FindCarPreset(bStringHashUpper("CARZ")), nullptr);

    CarKits::FillWithPreset(ride, r);
    EXPECT_TRUE(ride.bodyPaintSet);
    EXPECT_EQ(ride.bodySwatch, 7u);
    ASSERT_EQ(ride.vinyls.size(), 1u);
    EXPECT_EQ(ride.vinyls[0].partKey, H("CARX_FLAMES"));
    // The twelve colour bytes go in threes. A three that starts with 255 has its other two bytes
    // zeroed, so 255,9,9 becomes 255,0,0 and 255,1,1 becomes 255,0,0, while 10,11,12 and 13,14,15
    // pass unchanged.
    EXPECT_EQ(ride.vinylColours[0], (std::vector<uint8_t>{255, 0, 0, 10, 11, 12, 13, 14, 15, 255, 0, 0}));

    const CarPresetRecord* swatch0 = CarPresets::FindCarPreset(bStringHashUpper("CARY"));
    ASSERT_NE(swatch0, nullptr);
    // The same ride is filled again, so this also shows that the paint and the flames of the first
    // preset are taken off.
    CarKits::FillWithPreset(ride, swatch0);
    EXPECT_FALSE(ride.bodyPaintSet) << "a swatch of 0 leaves the body paint unset";
    EXPECT_TRUE(ride.vinyls.empty());
}

TEST_F(CarKitTest, APresetLeavesASpecialCarTypeAlone)
{
    cardatatest::LookupPack p({"CARX"});
    // The last argument gives the car type class 1 instead of 0, which makes the fill return
    // without touching the ride. The vinyl placed by hand would otherwise be cleared.
    cardatatest::CarDataStream stream(p.Bytes({}, {}, 1));
    CarPresetRecord r;
    r.swatch = 5;
    ride.bodyPaintSet = true;
    ride.vinyls.push_back(CarPart{});
    CarKits::FillWithPreset(ride, &r);
    EXPECT_TRUE(ride.bodyPaintSet);
    EXPECT_EQ(ride.vinyls.size(), 1u);
}

TEST_F(CarKitTest, AShortPresetChunkKeepsItsWholeRecordsOnly)
{
    nrtools::ChunkWriter w;
    nrtools::WriteCarPresetChunk(w, {{"ONE", 1, 1, 0, 0, 0, {}, {}}});
    std::vector<uint8_t> bytes = w.Take();
    // Grow the chunk by 40 bytes: half a record.
    uint32_t size;
    // The chunk header is 8 bytes with the payload size in its second word. It has to grow with
    // the data, or the added bytes would be read as the next chunk.
    std::memcpy(&size, bytes.data() + 4, 4);
    size += 40;
    std::memcpy(bytes.data() + 4, &size, 4);
    // The filler goes straight after the first 80-byte record. The payload of 120 bytes then holds
    // one whole record, and the remaining 40 bytes are dropped. The stream also expects the chunk
    // to be accepted, not refused.
    bytes.insert(bytes.begin() + 8 + 80, 40, 0xAB);
    cardatatest::CarDataStream stream(bytes);
    EXPECT_EQ(CarPresets::Records().size(), 1u);
}

} // namespace
