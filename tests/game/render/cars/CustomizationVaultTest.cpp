// Preset rides as the tools write them into an attribute vault, read into customisation records:
// the writer's description comes back field by field, weight-0 random paints leave their slot to
// the fixed list, unknown vinyls use no layer, and one seed gives one car.
#include "formats/PresetRideWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/core/math/bRandom.h"
#include "tests/game/render/cars/CustomizationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using customizationtest::CustomizedCar;

// Load writes the collection under this key, Read looks it up by it, and it comes back as
// PresetName.
constexpr uint32_t kVaultPresetKey = 0x51A7E001u;

// The remaining fields are zero. The shades 0.5 and 0.125 are exact in binary, so tests can
// compare them with EXPECT_EQ.
PresetPaint VaultPaint(int slot, uint32_t key, uint8_t swatch, uint8_t finish)
{
    PresetPaint p{};
    p.paintSlot = slot;
    p.refClassKey = kPaintClassKey;
    p.refCollectionKey = key;
    p.swatch = swatch;
    p.shadeA = 0.5f;
    p.shadeB = 0.125f;
    p.finish = finish;
    return p;
}

// One preset collection of the description (with eight layout words) in a vault pack, loaded as
// the attribute database.
class CustomizationVaultTest : public ::testing::Test {
protected:
    // Describes the database, its class and one collection to the writer, packs the result and
    // loads it as the game would load a vault. The eight words become the 32-byte layout, and the
    // description becomes the collection's attributes.
    void Load(const nrtools::PresetRideSpec& spec, const std::array<int32_t, 8>& words)
    {
        nrtools::VaultWriter w("db");
        std::vector<std::pair<std::string, uint32_t>> types = {{"int32_t", 4}, {"Attrib::RefSpec", 12}};
        for (const auto& t : nrtools::PresetRideTypes())
            types.push_back(t);
        w.AddDatabase(16, 64, types);
        nrtools::VaultClass cls;
        cls.key = Attrib::Gen::presetride::kClassKey;
        cls.collectionSlots = 4;
        cls.layoutSize = 32;
        cls.definitions = nrtools::PresetRideDefinitions();
        w.AddClass(cls);
        nrtools::VaultCollection c;
        c.key = kVaultPresetKey;
        c.classKey = cls.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(words.data(), sizeof words);
        nrtools::AddPresetRideNodes(w, c, spec);
        w.AddCollection(c);
        // Kept in a member so that the bytes outlive the loaded vault: TearDown unloads it before
        // the members are destroyed.
        mPack = nrtools::WriteVaultPack({{"db", w.Build()}});
        ASSERT_NE(Attrib::LoadVaultPack(mPack.data(), mPack.size(), "db", nullptr, 0, 0, false), nullptr)
            << Attrib::GetLastVaultError();
        // Reached only when the load succeeded, so TearDown does not try to unload a vault that is
        // not there.
        mLoaded = true;
    }
    // Starts from a cleared record on each call, so two reads share nothing but the preset and the
    // random state. A missing preset fails the test and returns the cleared record.
    VehicleCustomizations Read() const
    {
        VehicleCustomizations c = CustomizedCar::Empty();
        Attrib::Collection* preset = Attrib::FindCollection(Attrib::Gen::presetride::kClassKey, kVaultPresetKey);
        EXPECT_NE(preset, nullptr);
        if (preset != nullptr)
            c.ReadPreset(Attrib::Instance(preset, nullptr));
        return c;
    }
    void TearDown() override
    {
        // Done even when nothing was loaded, since a test may have set its own seed and later
        // tests share the generator.
        bSetRandomSeed(kRandomInitialSeed);
        if (!mLoaded)
            return;
        // The vault is cleaned and unbound before its last release, and garbage is collected both
        // before the release and after the names are unregistered.
        if (Attrib::Vault* v = Attrib::FindVault("db.vlt")) {
            v->Clean();
            v->Unbind(0);
            Attrib::CollectGarbage();
            v->Release();
            Attrib::UnregisterMemoryFile("db.bin");
            Attrib::UnregisterVault("db.vlt");
            Attrib::CollectGarbage();
        }
    }
    CustomizedCar car;
    std::vector<uint8_t> mPack;
    bool mLoaded = false;
};

TEST_F(CustomizationVaultTest, TheWrittenPresetReadsBackFieldByField)
{
    nrtools::PresetRideSpec spec;
    spec.carName = "CARX";
    // The first value is the slot and the last the upgrade level: the spoiler goes to slot 91 at
    // level 1, the hood to slot 78 at level 3.
    spec.parts = {{91, 0, CustomizedCar::kSpoiler, 0, 1}, {78, 0, CustomizedCar::kHood, 0, 3}};
    spec.paintStyle = 2;
    spec.fixedPaints = {VaultPaint(0, 0xA0, 4, 1), VaultPaint(9, 0xA9, 6, 2)};
    // Slot 8 is the body, which is why the ride below ends up without one.
    spec.removedSlots = {8};
    PresetRadazevidi morph{};
    morph.zone = 11;
    // A weight is read back as a percentage: 0.25 becomes 25 at zone 11, entry 10.
    morph.weight[10] = 0.25f;
    spec.radazevidi = {morph};
    spec.livery = true;
    PresetVinyl vinyl{};
    vinyl.key = car.vinylKeys[1];
    vinyl.mirrored = 1;
    vinyl.x = 7;
    vinyl.colours[3][0] = 9;
    spec.vinyls = {vinyl};
    PresetSecondaryVinyl second{};
    second.key = car.vinylKeys[2];
    second.colour[1] = 33;
    spec.secondaryVinyls = {second};
    float bias = 0.625f;
    // The layout is made of integers, so the float's bits are copied; converting 0.625 to an
    // integer would store 0.
    int32_t biasWord;
    std::memcpy(&biasWord, &bias, 4);
    // Word 2 is the tuning bias, word 4 the livery index 14, words 5 and 6 kit type 2 and level 1,
    // and word 7 handling mode 3.
    Load(spec, {0, 0, biasWord, 0, 14, 2, 1, 3});
    const VehicleCustomizations c = Read();
    EXPECT_EQ(c.CarType, car.car);
    EXPECT_EQ(c.PresetName, kVaultPresetKey);
    EXPECT_EQ(c.TuningBias, 0.625f);
    EXPECT_EQ(c.LiveryIndex, 14);
    EXPECT_EQ(c.KitType, 2u);
    EXPECT_EQ(c.KitLevel, 1u);
    EXPECT_EQ(c.HandlingMode, 3);
    EXPECT_EQ(c.PaintStyle, 2);
    EXPECT_EQ(c.InstalledParts[91].CollectionKey, CustomizedCar::kSpoiler);
    EXPECT_EQ(c.InstalledParts[78].UpgradeLevel, 3u);
    EXPECT_EQ(c.PaintSet[9], 1);
    EXPECT_EQ(c.PaintEntries[9].PaintKey, 0xA9u);
    EXPECT_EQ(c.PaintEntries[9].ShadeB, 0.125f);
    EXPECT_EQ(c.PaintFinish[9], 2);
    EXPECT_EQ(c.RemovedSlots[0], 8);
    EXPECT_EQ(c.RadazevidiPercent.Percent[11][10], 25);
    ASSERT_EQ(c.VinylCount, 1);
    EXPECT_EQ(c.VinylLayers[0].VinylIndex, 1);
    EXPECT_EQ(c.VinylLayers[0].Placement[0], 7);
    EXPECT_EQ(c.VinylLayers[0].Colours[3][0], 9);
    // The mirrored vinyl is in layer 0, so bit 0 of the mask is set.
    EXPECT_EQ(c.VinylMirrorMask, 1u);
    ASSERT_EQ(c.SecondaryCount, 1);
    EXPECT_EQ(c.SecondaryVinyls[0].VinylIndex, 2);
    EXPECT_EQ(c.SecondaryVinyls[0].Colour[1], 33);

    // Written into a ride: the spoiler, the hood and the vinyls are there, the body is not.
    auto ride = car.Ride();
    c.WriteToRideInfo(*ride);
    ASSERT_NE(ride->GetInstalledPart(91), nullptr);
    EXPECT_EQ(ride->GetInstalledPart(91)->upgradeLevel, 1);
    EXPECT_EQ(ride->GetInstalledPart(customizationtest::kCustomBodySlot), nullptr);
    // The record held table index 1; the ride holds the part found from it.
    EXPECT_EQ(ride->VinylLayers[0].Part.partKey, car.vinylKeys[1]);
    EXPECT_EQ(ride->GetInstalledPart(CarSlot::kLivery)->partKey, LiveryHashFromIndex(14));
}

TEST_F(CustomizationVaultTest, WrittenRandomPaintsOfWeightZeroAndUnknownVinylsAreLeftOut)
{
    nrtools::PresetRideSpec spec;
    spec.carName = "CARX";
    // Slot 4 has a single candidate of weight 0, and slot 5 has two with weights 1 and 3. Both
    // slots also have a fixed paint, which should win in slot 4 and lose in slot 5.
    PresetWeightedPaint zero{VaultPaint(4, 0xB0, 1, 0), 0.0f};
    PresetWeightedPaint drawnA{VaultPaint(5, 0xB1, 2, 0), 1.0f}, drawnB{VaultPaint(5, 0xB2, 3, 0), 3.0f};
    spec.randomPaints = {zero, drawnA, drawnB};
    spec.fixedPaints = {VaultPaint(4, 0xC4, 8, 3), VaultPaint(5, 0xC5, 9, 0)};
    PresetVinyl unknown{};
    unknown.key = 0x0BADF00D;
    PresetVinyl known{};
    known.key = car.vinylKeys[4];
    // The unknown vinyl comes first, so if it took a layer the known one would not be in layer 0.
    spec.vinyls = {unknown, known};
    Load(spec, {});
    bSetRandomSeed(0x3C6EF372u);
    const VehicleCustomizations a = Read();
    // The first read drew random numbers, so the seed is set again; otherwise the second read
    // would continue the sequence and could pick the other paint.
    bSetRandomSeed(0x3C6EF372u);
    const VehicleCustomizations b = Read();
    EXPECT_EQ(a.PaintEntries[4].PaintKey, 0xC4u) << "weight 0 leaves slot 4 to the fixed list";
    EXPECT_EQ(a.PaintFinish[4], 3);
    EXPECT_TRUE(a.PaintEntries[5].PaintKey == 0xB1u || a.PaintEntries[5].PaintKey == 0xB2u);
    // Compares the whole record, including the fields no other check names.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "one seed, one car";
    ASSERT_EQ(a.VinylCount, 1) << "the unknown vinyl used no layer";
    EXPECT_EQ(a.VinylLayers[0].VinylIndex, 4);
    // Layout word 4 is 0 here, but the description sets no livery, so the record holds -1 and not
    // livery 0.
    EXPECT_EQ(a.LiveryIndex, -1);
    EXPECT_EQ(a.PaintStyle, 1);
}

} // namespace
