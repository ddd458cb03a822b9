// Reading "presetride" collections into customisation records: the layout words, installed and
// removed parts, random and fixed paints, radazevidi weights, the livery and the vinyl lists.
#include "game/core/math/bRandom.h"
#include "tests/game/render/cars/CustomizationTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using customizationtest::CustomizedCar;
using customizationtest::PresetDatabase;
namespace K = PresetRideKeys;

// Serves both paint lists: the random list takes the whole entry, the fixed list takes its paint
// member and drops the weight. The two shades differ, so a reader that swapped them would be
// caught.
PresetWeightedPaint PresetPaintEntry(int slot, uint32_t key, uint8_t swatch, float weight, uint8_t finish = 0)
{
    PresetWeightedPaint p{};
    p.paint.paintSlot = slot;
    p.paint.refClassKey = kPaintClassKey;
    p.paint.refCollectionKey = key;
    p.paint.swatch = swatch;
    p.paint.shadeA = 0.25f;
    p.paint.shadeB = 0.75f;
    p.paint.finish = finish;
    p.weight = weight;
    return p;
}

class CustomizationPresetTest : public ::testing::Test {
protected:
    // The generator's seed is shared state outside the fixture. Setting it before and after each
    // test keeps these draws independent of earlier tests and keeps later tests independent of
    // these.
    void SetUp() override { bSetRandomSeed(kRandomInitialSeed); }
    void TearDown() override { bSetRandomSeed(kRandomInitialSeed); }
    CustomizedCar car;
    PresetDatabase attributes;
};

TEST_F(CustomizationPresetTest, LayoutWordsCarTypeAndPartsComeFromThePreset)
{
    Attrib::Collection* preset = attributes.AddPreset(0xABC, "CARX");
    ASSERT_NE(preset, nullptr);
    // The bias is stored in a layout word as the bit pattern of a float, hence the memcpy rather
    // than a conversion to integer. 0.375 is exact in binary, and the copy keeps its bits, so
    // plain equality holds further down.
    const float bias = 0.375f;
    uint32_t biasWord;
    std::memcpy(&biasWord, &bias, 4);
    PresetDatabase::SetWord(preset, 2, biasWord);
    PresetDatabase::SetWord(preset, 5, 2);
    PresetDatabase::SetWord(preset, 6, 1);
    PresetDatabase::SetWord(preset, 7, 3);
    // An entry's first value is the slot, its third the collection key and its last the upgrade
    // level. The entry for slot 78 names an unknown collection and must leave that slot empty
    // without stopping the entry after it from being read.
    PresetDatabase::SetArray<PresetInstalledPart>(preset, K::kInstalledParts,
                                                  {{91, 0, CustomizedCar::kSpoiler, 0, 2},
                                                   {78, 0, 0x9999, 0, 0},     // no such collection
                                                   {8, 0, CustomizedCar::kBody, 0, 1}});
    VehicleCustomizations c = CustomizedCar::Empty();
    c.ReadPreset(Attrib::Instance(preset, nullptr));
    EXPECT_EQ(c.CarType, car.car);
    EXPECT_EQ(c.PresetName, 0xABCu) << "the record keeps the preset's key, never a text address";
    EXPECT_EQ(c.TuningBias, bias);
    EXPECT_EQ(c.KitType, 2u);
    EXPECT_EQ(c.KitLevel, 1u);
    EXPECT_EQ(c.HandlingMode, 3);
    EXPECT_EQ(c.PaintStyle, 1) << "no paint style given";
    EXPECT_EQ(c.InstalledParts[91].CollectionKey, CustomizedCar::kSpoiler);
    EXPECT_EQ(c.InstalledParts[91].UpgradeLevel, 2u);
    EXPECT_EQ(c.InstalledParts[8].CollectionKey, CustomizedCar::kBody);
    EXPECT_EQ(c.InstalledParts[78].CollectionKey, VehicleCustomizations::kEmptyPart.CollectionKey);
    // This preset has no livery attribute, so the index stays at -1; layout word 4 counts only
    // when that attribute is present.
    EXPECT_EQ(c.LiveryIndex, -1);
}

TEST_F(CustomizationPresetTest, RandomPaintsOfWeightZeroLeaveTheSlotToTheFixedList)
{
    Attrib::Collection* preset = attributes.AddPreset(0xABD, "CARX");
    // Slot 0: two candidates of weight 0 only; slot 1: one weighted candidate; slot 2: weighted
    // candidates that name no paint.
    PresetDatabase::SetArray<PresetWeightedPaint>(preset, K::kRandomPaints,
                                                  {PresetPaintEntry(0, 0x100, 1, 0.0f), PresetPaintEntry(0, 0x101, 2, 0.0f),
                                                   PresetPaintEntry(1, 0x200, 3, 2.0f, 5)});
    PresetDatabase::SetArray<PresetPaint>(preset, K::kFixedPaints,
                                          {PresetPaintEntry(0, 0x300, 7, 0.0f, 2).paint,
                                           PresetPaintEntry(1, 0x301, 8, 0.0f).paint});
    // The random list takes precedence, and the fixed list fills the slots it left unset. Slot 0
    // has a total weight of 0, so no draw sets it and it gets fixed paint 0x300 with finish 2.
    // Slot 1 is drawn from its single candidate, so fixed paint 0x301 is ignored. Slot 2 occurs in
    // neither list and stays unset.
    VehicleCustomizations c = CustomizedCar::Empty();
    c.ReadPreset(Attrib::Instance(preset, nullptr));
    EXPECT_EQ(c.PaintSet[0], 1);
    EXPECT_EQ(c.PaintEntries[0].PaintKey, 0x300u) << "weight 0 candidates never chose slot 0";
    EXPECT_EQ(c.PaintEntries[0].Swatch, 7);
    EXPECT_EQ(c.PaintFinish[0], 2);
    EXPECT_EQ(c.PaintEntries[1].PaintKey, 0x200u) << "the drawn paint holds against the fixed list";
    EXPECT_EQ(c.PaintEntries[1].ShadeA, 0.25f);
    EXPECT_EQ(c.PaintEntries[1].ShadeB, 0.75f);
    EXPECT_EQ(c.PaintFinish[1], 5);
    EXPECT_EQ(c.PaintSet[2], 0);
}

TEST_F(CustomizationPresetTest, RandomPaintsDrawFromTheSeededGeneratorSoOneSeedGivesOneCar)
{
    Attrib::Collection* preset = attributes.AddPreset(0xABE, "CARX");
    std::vector<PresetWeightedPaint> entries;
    for (uint32_t k = 0; k < 6; ++k)
        entries.push_back(PresetPaintEntry(0, 0x400 + k, uint8_t(k), 1.0f + float(k)));
    // A candidate of another class takes the draw but sets no paint.
    PresetWeightedPaint other = PresetPaintEntry(3, 0x501, 1, 1000.0f);
    // The foreign entry holds 1000 of slot 3's total weight of 1001, so the draw lands on it
    // almost without fail. It still takes part in the draw: dropping it beforehand would let paint
    // 0x500 win and set the slot.
    other.paint.refClassKey = 0x1234;
    entries.push_back(other);
    entries.push_back(PresetPaintEntry(3, 0x500, 1, 1.0f));
    PresetDatabase::SetArray(preset, K::kRandomPaints, entries);

    // The seed is set directly before the read, so slot 0, first in the list, gets the first
    // number of the sequence. Any other draw put between these two lines would break the expected
    // value worked out below.
    const auto draw = [&](uint32_t seed) {
        bSetRandomSeed(seed);
        VehicleCustomizations c = CustomizedCar::Empty();
        c.ReadPreset(Attrib::Instance(preset, nullptr));
        return c;
    };
    constexpr uint32_t kSeed = 0x6A09E667u;
    const VehicleCustomizations a = draw(kSeed), b = draw(kSeed);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    // The first draw of seed s is s mod 0x7fffffff scaled into [0, sum): the walk takes the first
    // entry whose running sum passes it.
    uint32_t seed = kSeed;
    // 21 is the sum of slot 0's weights, 1 + 2 + 3 + 4 + 5 + 6. The draw is repeated on a local
    // copy of the seed, so the expected entry is worked out apart from the record being tested.
    const float r = bRandomFloatWithSeed(21.0f, &seed);
    float running = 0.0f;
    uint32_t expected = 0;
    for (uint32_t k = 0; k < 6; ++k) {
        running += 1.0f + float(k);
        // The running sums are 1, 3, 6, 10, 15 and 21. A draw of 5.5 first falls below 6 and so
        // picks the third entry, 0x402. The comparison is strict, so a draw of exactly 3 goes on
        // to the third entry, and a leading entry of weight 0 could not win even on a draw of 0.
        if (running > r) {
            expected = 0x400 + k;
            break;
        }
    }
    EXPECT_EQ(a.PaintEntries[0].PaintKey, expected);
    std::set<uint32_t> seen;
    // The odd multiplier spreads the small numbers over the 32-bit range and keeps them distinct
    // even when the product wraps, so the 199 reads start from 199 different seeds.
    for (uint32_t s = 1; s < 200; ++s)
        seen.insert(draw(s * 0x9E3779B9u).PaintEntries[0].PaintKey);
    EXPECT_GT(seen.size(), 3u) << "different seeds give different cars";
    EXPECT_EQ(a.PaintSet[3], 0) << "slot 3's draw falls on the entry of another class";
}

TEST_F(CustomizationPresetTest, VinylKeysOutsideTheSortedTableAreSkippedWithoutUsingALayer)
{
    Attrib::Collection* preset = attributes.AddPreset(0xABF, "CARX");
    PresetVinyl missing{};
    missing.key = 0x12345;
    PresetVinyl skipped{}; // key 0
    PresetVinyl found{};
    found.key = car.vinylKeys[3];
    found.mirrored = 1;
    found.x = -300;
    found.y = 512;
    found.placement[0] = 9, found.placement[1] = 8, found.placement[2] = 7;
    found.flag = 1;
    found.value = 0x55;
    found.colours[0][0] = 4, found.colours[0][1] = 5, found.colours[0][2] = 6;
    found.colours[1][0] = 255;
    PresetVinyl second = found;
    second.key = car.vinylKeys[0];
    second.mirrored = 0;
    // Three of the five entries name no vinyl in the table: key 0 and the unknown key twice,
    // before and between the good ones. The two good entries must land in layers 0 and 1 with no
    // gap.
    PresetDatabase::SetArray<PresetVinyl>(preset, K::kVinyls, {missing, skipped, found, missing, second});
    PresetSecondaryVinyl livery{};
    livery.key = car.vinylKeys[5];
    livery.mirrored = 1;
    livery.colour[0] = 12;
    PresetSecondaryVinyl absent{};
    absent.key = 0x777;
    PresetDatabase::SetArray<PresetSecondaryVinyl>(preset, K::kSecondaryVinyls, {absent, livery});
    VehicleCustomizations c = CustomizedCar::Empty();
    c.ReadPreset(Attrib::Instance(preset, nullptr));
    ASSERT_EQ(c.VinylCount, 2);
    // A layer stores the vinyl's position in the table, not its key, so vinylKeys[3] becomes index
    // 3.
    EXPECT_EQ(c.VinylLayers[0].VinylIndex, 3);
    EXPECT_EQ(c.VinylLayers[1].VinylIndex, 0);
    // Mirror bits follow the layer number, not the position in the preset's list: the mirrored
    // vinyl is the third entry there but sets bit 0.
    EXPECT_EQ(c.VinylMirrorMask, 1u);
    int16_t x, y;
    // Placement is a plain byte array: x is in bytes 0 and 1, y in bytes 2 and 3, both signed
    // 16-bit. The memcpy reads them without any demand on alignment, and -300 shows that the sign
    // survives.
    std::memcpy(&x, c.VinylLayers[0].Placement, 2);
    std::memcpy(&y, c.VinylLayers[0].Placement + 2, 2);
    EXPECT_EQ(x, -300);
    EXPECT_EQ(y, 512);
    EXPECT_EQ(c.VinylLayers[0].Placement[4], 9);
    EXPECT_EQ(c.VinylLayers[0].Placement[6], 7);
    // The flag takes bit 0 and the value the seven bits above it, so 0x55 with the flag set gives
    // 0xAB. A value above 127 would not fit the byte.
    EXPECT_EQ(c.VinylLayers[0].Placement[7], 0x55 * 2 + 1) << "value x 2 plus the flag bit";
    EXPECT_EQ(c.VinylLayers[0].Colours[0][2], 6);
    ASSERT_EQ(c.SecondaryCount, 1);
    EXPECT_EQ(c.SecondaryVinyls[0].VinylIndex, 5);
    EXPECT_EQ(c.SecondaryVinyls[0].Colour[0], 12);
    EXPECT_EQ(c.SecondaryMirrorMask, 1u);
}

TEST_F(CustomizationPresetTest, AtMostTwentyVinylsAreRead)
{
    Attrib::Collection* preset = attributes.AddPreset(0xAC0, "CARX");
    // The keys repeat when the table is shorter than the list, and each one is in the table. So 20
    // layers result from the limit and not from skipped entries.
    std::vector<PresetVinyl> many(25);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].key = car.vinylKeys[i % car.vinylKeys.size()];
    PresetDatabase::SetArray(preset, K::kVinyls, many);
    VehicleCustomizations c = CustomizedCar::Empty();
    c.ReadPreset(Attrib::Instance(preset, nullptr));
    EXPECT_EQ(c.VinylCount, 20);
}

TEST_F(CustomizationPresetTest, RemovedSlotsAndZonesFromThePresetAreCheckedAndWeightsClamped)
{
    Attrib::Collection* preset = attributes.AddPreset(0xAC1, "CARX");
    // The same preset installs a spoiler in slot 91 and lists that slot as removed. The removal
    // has to win, whatever the order of the attributes.
    PresetDatabase::SetArray<PresetInstalledPart>(preset, K::kInstalledParts, {{91, 0, CustomizedCar::kSpoiler, 0, 0}});
    // Slot 91 is removed; -5 and 400 name no slot and are refused.
    PresetDatabase::SetArray<int32_t>(preset, K::kRemovedParts, {-5, 91, 400});
    PresetRadazevidi good{};
    good.zone = 2;
    good.weight[0] = 0.555f;
    good.weight[1] = 1.0f;
    good.weight[2] = 3.0f;   // 300 % would wrap a byte: clamped to 100
    good.weight[3] = -0.5f;  // clamped to 0
    good.weight[4] = 0.53f;
    // The two bad zones carry the same weights as the good one, so a write that strayed into
    // another zone would show up in the sweep below.
    PresetRadazevidi badZone = good;
    badZone.zone = 40;
    PresetRadazevidi negative = good;
    negative.zone = -1;
    PresetDatabase::SetArray<PresetRadazevidi>(preset, K::kRadazevidi, {good, badZone, negative});
    // The attribute's own value is 0 and layout word 4 holds 7. The expected index of 7 shows that
    // the attribute only says that there is a livery, while the word says which.
    const int32_t livery = 0;
    PresetDatabase::SetScalar(preset, K::kLivery, &livery, sizeof livery);
    PresetDatabase::SetWord(preset, 4, 7);
    const int32_t style = 4;
    PresetDatabase::SetScalar(preset, K::kPaintStyle, &style, sizeof style);

    VehicleCustomizations c = CustomizedCar::Empty();
    c.ReadPreset(Attrib::Instance(preset, nullptr));
    EXPECT_EQ(c.InstalledParts[91].CollectionKey, 0u);
    // A refused entry leaves -1 at its own position and the later ones do not close up. Code that
    // stopped at the first -1 would miss slot 91 at position 1.
    EXPECT_EQ(c.RemovedSlots[0], -1) << "slot -5 is refused";
    EXPECT_EQ(c.RemovedSlots[1], 91);
    EXPECT_EQ(c.RemovedSlots[2], -1) << "slot 400 is refused";
    EXPECT_EQ(c.RemovedSlots[3], -1);
    EXPECT_EQ(c.RadazevidiPercent.Percent[2][0], 55);
    EXPECT_EQ(c.RadazevidiPercent.Percent[2][1], 100);
    // Reading a preset clamps a weight that is out of range, whereas SetValue refuses one and
    // keeps the old percentage.
    EXPECT_EQ(c.RadazevidiPercent.Percent[2][2], 100);
    EXPECT_EQ(c.RadazevidiPercent.Percent[2][3], 0);
    EXPECT_EQ(c.RadazevidiPercent.Percent[2][4], 53);
    for (int z = 0; z < RadazevidiValues::kZones; ++z) {
        if (z == 2)
            continue;
        for (int m = 0; m < RadazevidiValues::kControls; ++m) {
            ASSERT_EQ(c.RadazevidiPercent.Percent[z][m], 0) << z << " " << m;
        }
    }
    EXPECT_EQ(c.LiveryIndex, 7) << "the livery attribute is present: layout word 4";
    EXPECT_EQ(c.PaintStyle, 4);
}

} // namespace
