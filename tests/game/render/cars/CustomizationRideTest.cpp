// Customisation records written into ride infos and built back from them: the kit, the livery,
// stock parts, the layer lists, unchecked values from saves, and random rides that go to records,
// through the garage's save block, and back to rides with the same skin keys.
#include "game/data/dal/FEPlayerCarDB.h"
#include "tests/game/render/cars/CustomizationTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

namespace {

using customizationtest::CustomizedCar;

// Counts the kit list reads, so a test sees whether a kit was installed.
struct CountingKitCollections : cardatatest::RecordedCollections {
    int kitReads = 0;
    bool GetKitList(uint32_t car, int type, int level, CarKitList* out) override
    {
        // Counted before the lookup is passed on, so a read that finds no kit is counted too.
        ++kitReads;
        return RecordedCollections::GetKitList(car, type, level, out);
    }
};

class CustomizationRideTest : public ::testing::Test {
protected:
    CustomizedCar car;
};

// The record holds only what differs from the stock car. The two assertions after stocking make
// sure that the ride does carry parts, otherwise the loop over empty slots would prove nothing.
TEST_F(CustomizationRideTest, FreshlyStockedRideGivesNoInstalledParts)
{
    auto ride = car.Ride();
    CarKits::SetStockParts(*ride);
    ASSERT_NE(ride->GetInstalledPart(customizationtest::kCustomBodySlot), nullptr) << "the stock kit fills the body";
    ASSERT_NE(ride->GetInstalledPart(CarSlot::kLivery), nullptr);
    VehicleCustomizations c = CustomizedCar::Empty();
    c.ReadFromRideInfo(*ride);
    for (int slot = 0; slot < kNumCarSlots; ++slot)
        EXPECT_EQ(c.InstalledParts[slot].CollectionKey, 0u) << slot;
    EXPECT_EQ(c.CarType, car.car);
    EXPECT_EQ(c.KitType, 1u);
    EXPECT_EQ(c.KitLevel, 0u);
    EXPECT_EQ(c.RemovedSlots[0], -1);
}

TEST_F(CustomizationRideTest, AKitEqualToTheRidesCurrentKitIsNotReinstalled)
{
    CountingKitCollections counting;
    counting.parts = car.data.parts;
    counting.kits = car.data.kits;
    // The seam puts the counting collections in place for this scope. It is declared after the
    // object it points to, so it is destroyed first and does not outlive it.
    cardatatest::ScopedSeam<ICarPartCollections> seam{&counting};
    struct Case {
        uint32_t kitType, kitLevel;
        int reads; // the stock rules read two lists
        bool kitSpoiler;
    };
    // Stocking the ride costs two kit list reads and leaves it at kit 1, level 0. The first case
    // asks for that same kit and must add no read. The second asks for kit 2, level 1, so it needs
    // a third read, and the kit's spoiler appears.
    for (const Case k : {Case{1, 0, 2, false}, Case{2, 1, 3, true}}) {
        counting.kitReads = 0;
        VehicleCustomizations c = CustomizedCar::Empty();
        c.KitType = k.kitType;
        c.KitLevel = k.kitLevel;
        auto ride = car.Ride();
        c.WriteToRideInfo(*ride);
        EXPECT_EQ(counting.kitReads, k.reads) << k.kitType;
        EXPECT_EQ(ride->KitType, k.kitType);
        const CarPart* spoiler = ride->GetInstalledPart(CarSlot::kSpoiler);
        EXPECT_EQ(spoiler != nullptr && spoiler->GetCollectionKey() == CustomizedCar::kKitSpoiler, k.kitSpoiler);
    }
}

TEST_F(CustomizationRideTest, LiveryIndexMinusOneLeavesTheLiverySlotEmptyEvenAfterStockFilledIt)
{
    VehicleCustomizations c = CustomizedCar::Empty();
    auto ride = car.Ride();
    c.WriteToRideInfo(*ride);
    EXPECT_EQ(ride->GetInstalledPart(CarSlot::kLivery), nullptr);
    EXPECT_NE(ride->GetInstalledPart(customizationtest::kCustomBodySlot), nullptr);
    // A livery index names the generic livery of that index.
    c.LiveryIndex = 4;
    // The same ride is written again and again, so what an earlier write left in the livery slot
    // has to be replaced. That matters most for index 99 below, where the slot still holds livery
    // 4 and must end up empty.
    c.WriteToRideInfo(*ride);
    const CarPart* livery = ride->GetInstalledPart(CarSlot::kLivery);
    ASSERT_NE(livery, nullptr);
    EXPECT_EQ(livery->partKey, LiveryHashFromIndex(4));
    VehicleCustomizations back = CustomizedCar::Empty();
    back.ReadFromRideInfo(*ride);
    EXPECT_EQ(back.LiveryIndex, 4);
    // An index outside the livery table leaves the slot empty.
    c.LiveryIndex = 99;
    c.WriteToRideInfo(*ride);
    EXPECT_EQ(ride->GetInstalledPart(CarSlot::kLivery), nullptr);
}

TEST_F(CustomizationRideTest, PartsFinishesRemovedSlotsWeightsAndTuningReachTheRide)
{
    VehicleCustomizations c = CustomizedCar::Empty();
    // Installing takes a valid slot and a known collection. The two calls after this one break one
    // condition each: slot 115 is refused although the hood exists, and key 0x4444 is refused
    // although the spoiler slot does.
    ASSERT_TRUE(c.SetInstalledPart(car.car, CustomizedCar::kHood, 2, CarSlot::kHood));
    EXPECT_FALSE(c.SetInstalledPart(car.car, CustomizedCar::kHood, 0, 115));
    EXPECT_FALSE(c.SetInstalledPart(car.car, 0x4444, 0, CarSlot::kSpoiler)) << "no such collection";
    c.PaintFinish[7] = 3; // the hood's paint slot
    // The body is a part that stocking would put in. Listing its slot as removed must take it out
    // again, so removal has to have the last word over the stock parts.
    c.RemovedSlots[0] = customizationtest::kCustomBodySlot;
    c.RadazevidiPercent.SetValue(5, 2, 0.4f);
    c.TuningValues[3] = 1.5f;
    c.TuningBias = 0.25f;
    c.HandlingMode = 2;
    auto ride = car.Ride();
    // The flag is cleared by hand first, so that a 0 after the write shows that zone 6 was left
    // alone. Only zone 5 gets a new weight and must come out dirty.
    ride->Radazevidi.zones[6].dirty = 0;
    c.WriteToRideInfo(*ride);
    const CarPart* hood = ride->GetInstalledPart(CarSlot::kHood);
    ASSERT_NE(hood, nullptr);
    EXPECT_EQ(hood->GetCollectionKey(), CustomizedCar::kHood);
    EXPECT_EQ(hood->upgradeLevel, 2);
    // The low three bits of the material options hold the finish, so finishes run from 0 to 7. It
    // comes from the record's paint slot 7, not from the hood's own slot number.
    EXPECT_EQ(hood->materialOptions & 7, 3);
    EXPECT_EQ(ride->GetInstalledPart(customizationtest::kCustomBodySlot), nullptr) << "removed stock part";
    EXPECT_EQ(ride->Radazevidi.zones[5].value[2], 0.4f);
    EXPECT_EQ(ride->Radazevidi.zones[5].dirty, 1);
    EXPECT_EQ(ride->Radazevidi.zones[6].dirty, 0) << "an unchanged zone stays clean";
    EXPECT_EQ(ride->Tuning[3].value, 1.5f);
    EXPECT_EQ(ride->TuningBias, 0.25f);
    EXPECT_EQ(ride->HandlingMode, 2);

    // Reads the same ride into a fresh record. The weight survives because 0.4 is stored as 40,
    // goes to the ride as 0.4 and becomes 40 again.
    VehicleCustomizations back = CustomizedCar::Empty();
    back.ReadFromRideInfo(*ride);
    EXPECT_EQ(back.InstalledParts[CarSlot::kHood].CollectionKey, CustomizedCar::kHood);
    EXPECT_EQ(back.InstalledParts[CarSlot::kHood].UpgradeLevel, 2u);
    EXPECT_EQ(back.PaintFinish[7], 3);
    EXPECT_EQ(back.RemovedSlots[0], customizationtest::kCustomBodySlot) << "the lost stock part stays lost";
    EXPECT_EQ(back.RadazevidiPercent.Percent[5][2], 40);
    EXPECT_EQ(back.TuningValues[3], 1.5f);
}

TEST_F(CustomizationRideTest, LayerListsGoToTheRideWithPartsPlacementColoursAndMirrors)
{
    VehicleCustomizations c = CustomizedCar::Empty();
    c.CarType = car.car;
    ASSERT_TRUE(c.InsertVinylLayer(0, nullptr));
    ASSERT_TRUE(c.InsertVinylLayer(1, nullptr));
    c.VinylLayers[0].VinylIndex = 2;
    c.VinylLayers[1].VinylIndex = 4;
    for (int b = 0; b < 8; ++b)
        c.VinylLayers[1].Placement[b] = uint8_t(10 + b);
    const uint8_t red[3] = {3, 40, 50};
    // The shades of 9 must not reach the record, as a swatch of 255 stands for no colour. The
    // check on the record read back expects them as 0.
    const uint8_t none[3] = {255, 9, 9};
    ASSERT_TRUE(c.SetVinylLayerColour(1, 0, red));
    ASSERT_TRUE(c.SetVinylLayerColour(1, 1, none));
    c.SetVinylLayerMirrored(1, true);
    ASSERT_TRUE(c.InsertSecondaryVinyl(0, nullptr));
    c.SecondaryVinyls[0].VinylIndex = 5;
    ASSERT_TRUE(c.SetLiveryLayerColour(0, 0, red));
    c.SetLiveryLayerMirrored(0, true);
    auto ride = car.Ride();
    c.WriteToRideInfo(*ride);
    ASSERT_EQ(ride->VinylLayerCount, 2);
    EXPECT_EQ(ride->VinylLayers[0].Part.partKey, car.vinylKeys[2]);
    EXPECT_EQ(ride->VinylLayers[1].Part.partKey, car.vinylKeys[4]);
    EXPECT_EQ(ride->VinylLayers[1].Placement[7], 17);
    // The ride keeps a layer's colours in one flat array of three bytes per colour. Colour 0 takes
    // bytes 0 to 2, so byte 3 is the swatch of colour 1, here 255.
    EXPECT_EQ(ride->VinylLayers[1].Colours[0], 3);
    EXPECT_EQ(ride->VinylLayers[1].Colours[2], 50);
    EXPECT_EQ(ride->VinylLayers[1].Colours[3], 255);
    EXPECT_EQ(ride->VinylLayers[0].Colours[0], 0) << "a zeroed entry's swatch";
    EXPECT_FALSE(ride->IsVinylMirrored(0));
    EXPECT_TRUE(ride->IsVinylMirrored(1));
    ASSERT_EQ(ride->SecondaryVinylCount, 1);
    EXPECT_EQ(ride->SecondaryVinyls[0].Part.partKey, car.vinylKeys[5]);
    EXPECT_EQ(ride->SecondaryVinyls[0].Colour[0], 3);
    EXPECT_TRUE(ride->IsLiveryMirrored(0));

    VehicleCustomizations back = CustomizedCar::Empty();
    back.ReadFromRideInfo(*ride);
    EXPECT_EQ(back.VinylCount, 2);
    EXPECT_EQ(back.VinylLayers[1].VinylIndex, 4);
    EXPECT_EQ(back.VinylLayers[1].Colours[1][0], 255);
    EXPECT_EQ(back.VinylLayers[1].Colours[1][1], 0) << "a colour without swatch keeps no shades";
    // The mask is 2 because layer 1 alone is mirrored. The livery list has its own mask, where the
    // mirrored layer 0 gives 1.
    EXPECT_EQ(back.VinylMirrorMask, 2u);
    EXPECT_EQ(back.SecondaryVinyls[0].VinylIndex, 5);
    EXPECT_EQ(back.SecondaryMirrorMask, 1u);
}

// A record from the garage's save block with counts and indices no garage wrote.
TEST_F(CustomizationRideTest, CraftedSaveCountsAreClampedAndVinylIndicesBeyondTheTableRefused)
{
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Reset();
    VehicleCustomizations crafted = CustomizedCar::Empty();
    crafted.CarType = car.car;
    // Both counts lie outside 0 to 20. The ride is expected to show 20 layers for 900 and none for
    // -7, so a loop over the saved count cannot run past the arrays.
    crafted.VinylCount = 900;
    crafted.SecondaryCount = -7;
    for (VehicleCustomizations::VinylEntry& v : crafted.VinylLayers)
        v.VinylIndex = 1;
    crafted.VinylLayers[3].VinylIndex = int16_t(CustomizedCar::kVinyls); // one past the table
    crafted.VinylLayers[4].VinylIndex = 0x7FFF;
    crafted.VinylLayers[5].VinylIndex = -2;
    crafted.RadazevidiPercent.Percent[9][4] = 250;
    crafted.TuningValues[2] = std::numeric_limits<float>::quiet_NaN();
    crafted.TuningBias = std::numeric_limits<float>::infinity();
    // The record is copied in as raw bytes, past the setters and their range checks. Save and Load
    // then carry it as the game's own data would travel, and Load must accept the block despite
    // these values.
    std::memcpy(&db->customizations[0].data, &crafted, sizeof crafted);
    std::vector<uint8_t> block(FEPlayerCarDB::GetSaveSize());
    db->Save(block.data());
    auto loaded = std::make_unique<FEPlayerCarDB>();
    ASSERT_TRUE(loaded->Load(block.data(), block.size()));
    VehicleCustomizations fromSave;
    std::memcpy(&fromSave, &loaded->customizations[0].data, sizeof fromSave);

    auto ride = car.Ride();
    fromSave.WriteToRideInfo(*ride);
    EXPECT_EQ(ride->VinylLayerCount, 20);
    EXPECT_EQ(ride->SecondaryVinylCount, 0);
    EXPECT_EQ(ride->VinylLayers[2].Part.valid, 1);
    // A layer with a bad vinyl index keeps its place and is marked as having no valid part, so the
    // count stays 20 and the layers after it do not move. Reading a preset differs here: an
    // unknown vinyl takes up no layer at all.
    EXPECT_EQ(ride->VinylLayers[3].Part.valid, 0);
    EXPECT_EQ(ride->VinylLayers[4].Part.valid, 0);
    EXPECT_EQ(ride->VinylLayers[5].Part.valid, 0);
    EXPECT_EQ(ride->Radazevidi.zones[9].value[4], 1.0f) << "a weight byte above 100 % reads as 100 %";
    // A tuning value that is not a number becomes 0, while an infinite bias is ignored and leaves
    // the ride's 0.5 in place.
    EXPECT_EQ(ride->Tuning[2].value, 0.0f);
    EXPECT_EQ(ride->TuningBias, 0.5f) << "the ride keeps its own bias";
    CarPart part;
    // Layer 3 is refused for its vinyl index, one past the table, and layer 20 for its own number,
    // one past the array. Layer 2 holds index 1 and gives the second key.
    EXPECT_FALSE(fromSave.GetVinylPart(3, &part));
    EXPECT_FALSE(fromSave.GetVinylPart(20, &part));
    EXPECT_TRUE(fromSave.GetVinylPart(2, &part));
    EXPECT_EQ(part.partKey, car.vinylKeys[1]);
}

// ---- random rides ----

VehicleCustomizations RandomCustomization(std::mt19937& rng, const CustomizedCar& car)
{
    // Every choice comes from the one generator passed in, so the order of the draws is part of
    // the result. A draw added or moved here changes the rest of this record and all later rounds.
    std::uniform_int_distribution<int> byte(0, 255), coin(0, 1), level(0, 3);
    VehicleCustomizations c = CustomizedCar::Empty();
    c.CarType = car.car;
    const struct {
        int slot;
        uint32_t collection;
    } choices[] = {{CarSlot::kSpoiler, CustomizedCar::kSpoiler}, {CarSlot::kHood, CustomizedCar::kHood},
                   {89, CustomizedCar::kSkirtLeft},             {CarSlot::kWheelFront, CustomizedCar::kWheel},
                   {18, CustomizedCar::kBumper},                {customizationtest::kCustomBodySlot, CustomizedCar::kBody}};
    for (const auto& choice : choices)
        if (coin(rng) != 0)
            c.SetInstalledPart(car.car, choice.collection, uint32_t(level(rng)), choice.slot);
    if (coin(rng) != 0)
        c.KitType = 2, c.KitLevel = 1;
    else
        c.KitType = 1, c.KitLevel = 0;
    // Kept to three bits because the ride has no more room for a finish. A larger value could not
    // come back from the ride unchanged.
    for (uint8_t& f : c.PaintFinish)
        f = uint8_t(byte(rng) & 7);
    // Both bounds are included, so empty lists and full lists of 20 can occur, and the vinyl
    // indices stay inside the table.
    std::uniform_int_distribution<int> layers(0, 20), vinyl(0, CustomizedCar::kVinyls - 1);
    const auto fill = [&](uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            p[i] = uint8_t(byte(rng));
    };
    const int primary = layers(rng);
    for (int i = 0; i < primary; ++i) {
        c.InsertVinylLayer(i, nullptr);
        c.VinylLayers[i].VinylIndex = int16_t(vinyl(rng));
        fill(c.VinylLayers[i].Placement, 8);
        for (int k = 0; k < 4; ++k) {
            uint8_t rgb[3];
            fill(rgb, 3);
            // About half the colours lose their swatch while their shades stay random, which makes
            // the setter's clearing of the shades matter for the comparison of records.
            if (coin(rng) != 0)
                rgb[0] = 255;
            c.SetVinylLayerColour(i, k, rgb);
        }
        c.SetVinylLayerMirrored(i, coin(rng) != 0);
    }
    const int secondary = layers(rng);
    for (int i = 0; i < secondary; ++i) {
        c.InsertSecondaryVinyl(i, nullptr);
        c.SecondaryVinyls[i].VinylIndex = int16_t(vinyl(rng));
        fill(c.SecondaryVinyls[i].Placement, 8);
        uint8_t rgb[3];
        fill(rgb, 3);
        c.SetLiveryLayerColour(i, 0, rgb);
        c.SetLiveryLayerMirrored(i, coin(rng) != 0);
    }
    // The percentages are whole numbers written directly, without SetValue. The 60 writes may hit
    // the same cell twice, so fewer than 60 weights can be set.
    std::uniform_int_distribution<int> percent(0, 100), zone(0, 39), control(0, 10);
    for (int n = 0; n < 60; ++n)
        c.RadazevidiPercent.Percent[zone(rng)][control(rng)] = uint8_t(percent(rng));
    std::uniform_real_distribution<float> tuning(-2.0f, 2.0f);
    for (float& t : c.TuningValues)
        t = tuning(rng);
    c.TuningBias = tuning(rng);
    c.HandlingMode = level(rng);
    // Gives -1 for no livery, or one of the indices 0, 7, 14 and 21.
    c.LiveryIndex = coin(rng) != 0 ? -1 : level(rng) * 7;
    // The body slot is also among the parts that may have been installed above, so one record can
    // both install a body and list its slot as removed.
    if (coin(rng) != 0)
        c.RemovedSlots[0] = customizationtest::kCustomBodySlot;
    return c;
}

// Compares the skin, vinyl and livery keys first, then the parts, weights, tuning and kit. A
// failed ASSERT leaves this helper only and the calling round goes on, so one failure may be
// followed by others from the same round.
void ExpectSameRide(const RideInfo& a, const RideInfo& b)
{
    EXPECT_EQ(a.GetSkinKey(), b.GetSkinKey());
    EXPECT_EQ(a.GetVinylKey(a.VinylLayerCount), b.GetVinylKey(b.VinylLayerCount));
    EXPECT_EQ(a.GetLiveryKey(a.SecondaryVinylCount), b.GetLiveryKey(b.SecondaryVinylCount));
    for (int slot = 0; slot < kNumCarSlots; ++slot) {
        const CarPart* pa = a.GetInstalledPart(slot);
        const CarPart* pb = b.GetInstalledPart(slot);
        // Settles that both slots are filled or both empty before either part is used. After that,
        // testing one pointer is enough for the two.
        ASSERT_EQ(pa == nullptr, pb == nullptr) << slot;
        if (pa != nullptr) {
            EXPECT_EQ(pa->Image(), pb->Image()) << slot;
        }
    }
    // The weights are compared exactly. Both rides get them from whole percentages, so a
    // percentage that changed on its way through ride and record would show up as a different
    // float.
    for (int z = 0; z < kNumRadazevidiZones; ++z)
        for (int m = 0; m < kRadazevidiZoneValues; ++m)
            ASSERT_EQ(a.Radazevidi.zones[size_t(z)].value[m], b.Radazevidi.zones[size_t(z)].value[m]);
    for (int t = 0; t < kNumRideTuning; ++t)
        EXPECT_EQ(a.Tuning[size_t(t)].value, b.Tuning[size_t(t)].value);
    EXPECT_EQ(a.KitType, b.KitType);
    EXPECT_EQ(a.KitLevel, b.KitLevel);
    EXPECT_EQ(a.HandlingMode, b.HandlingMode);
    EXPECT_EQ(a.TuningBias, b.TuningBias);
}

TEST_F(CustomizationRideTest, RandomRidesGoToRecordsThroughTheSaveBlockAndBackWithTheSameSkinKeys)
{
    // A fixed seed repeats the same rides on each run with a given standard library, so a failing
    // round can be found again by its traced number.
    std::mt19937 rng(118);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Reset();
    // The car record is needed because the preset name is recovered through it: the car holds the
    // preset key and the index of its customisation record.
    FECarRecord* owner = db->FirstFreeCar();
    ASSERT_NE(owner, nullptr);
    owner->handle = 1;
    owner->presetKey = 0xBEEF;
    FECustomizationRecord* record = db->AllocateCustomization();
    ASSERT_NE(record, nullptr);
    // The index is the record's position in the array, found by pointer subtraction. It is stored
    // in a byte of the car record and must fit there, as PresetNameKey is asked for it after
    // loading.
    const int index = int(record - db->customizations);
    owner->customizationIndex = uint8_t(index);
    std::vector<uint8_t> block(FEPlayerCarDB::GetSaveSize());
    auto loaded = std::make_unique<FEPlayerCarDB>();

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const VehicleCustomizations made = RandomCustomization(rng, car);
        auto first = car.Ride();
        made.WriteToRideInfo(*first);
        VehicleCustomizations built = CustomizedCar::Empty();
        // Set before the read from the ride, which has to leave it alone. It matches the owner's
        // preset key, so the name recovered after loading can equal it.
        built.PresetName = 0xBEEF;
        built.ReadFromRideInfo(*first);

        // Through the garage's save block: the preset name comes back through the car record.
        std::memcpy(&record->data, &built, sizeof built);
        db->Save(block.data());
        ASSERT_TRUE(loaded->Load(block.data(), block.size()));
        VehicleCustomizations saved;
        std::memcpy(&saved, &loaded->customizations[index].data, sizeof saved);
        // Has to come before the byte comparison, which covers the whole record including the
        // preset name.
        saved.PresetName = loaded->PresetNameKey(index);
        // The loaded record is compared with the one built from the first ride, not with the
        // random one that the ride was made from. What a ride cannot express may be lost in that
        // first step, but from there on every byte must hold.
        ASSERT_EQ(std::memcmp(&saved, &built, sizeof saved), 0);

        auto second = car.Ride();
        saved.WriteToRideInfo(*second);
        ExpectSameRide(*first, *second);
        // A further trip through a ride must give the same bytes, so repeated saving and loading
        // does not let a car drift. The preset name is again set by hand, as the ride does not
        // supply it.
        VehicleCustomizations again = CustomizedCar::Empty();
        again.PresetName = 0xBEEF;
        again.ReadFromRideInfo(*second);
        EXPECT_EQ(std::memcmp(&again, &built, sizeof again), 0) << "a rebuilt record is stable";
    }
}

} // namespace
