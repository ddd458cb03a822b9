// The garage's layer list commands on a customisation record (vinyl and livery layers: insert,
// colour, mirror, move, remove) and its radazevidi percentage store.
#include "game/render/cars/VehicleCustomizations.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Fills both lists to the same length by inserting at the current end, so nothing shifts during
// set-up. The marks 100 + i and 200 + i let a test see which entry ended up where, and from which
// list. The count can be at most 20, because a further insertion is refused and its EXPECT would
// fail.
VehicleCustomizations LayersOf(int count)
{
    VehicleCustomizations c;
    c.Clear();
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(c.InsertVinylLayer(i, nullptr));
        c.VinylLayers[i].VinylIndex = int16_t(100 + i);
        EXPECT_TRUE(c.InsertSecondaryVinyl(i, nullptr));
        c.SecondaryVinyls[i].VinylIndex = int16_t(200 + i);
    }
    return c;
}

TEST(CustomizationLayers, RemovingLayerZeroOfThreeMovesTheOthersDownWithTheirMirrorBits)
{
    VehicleCustomizations c = LayersOf(3);
    // Bits 0 and 2 set: after the removal bit 1 (from 2) is set, bit 0 (from 1) clear, and the old
    // bit 2 stays as it was.
    c.VinylMirrorMask = 0b101;
    c.SecondaryMirrorMask = 0b101;
    ASSERT_TRUE(c.RemoveVinylLayer(0));
    ASSERT_TRUE(c.RemoveLiveryLayer(0));
    EXPECT_EQ(c.GetVinylLayerCount(), 2);
    EXPECT_EQ(c.GetLiveryLayerCount(), 2);
    EXPECT_EQ(c.VinylLayers[0].VinylIndex, 101);
    EXPECT_EQ(c.VinylLayers[1].VinylIndex, 102);
    EXPECT_EQ(c.SecondaryVinyls[1].VinylIndex, 202);
    EXPECT_EQ(c.VinylMirrorMask, 0b110u);
    EXPECT_EQ(c.SecondaryMirrorMask, 0b110u);
    // Two layers are left, so index 2 is refused although the array still has an entry there:
    // removal is bounded by the count, not by the capacity.
    EXPECT_FALSE(c.RemoveVinylLayer(2)) << "index at the count";
    EXPECT_FALSE(c.RemoveVinylLayer(-1));
    VehicleCustomizations empty = LayersOf(0);
    EXPECT_FALSE(empty.RemoveVinylLayer(0));
    EXPECT_FALSE(empty.RemoveLiveryLayer(0));
}

TEST(CustomizationLayers, MovingTheLastLayerUpFailsAndChangesNothing)
{
    VehicleCustomizations c = LayersOf(3);
    c.VinylMirrorMask = 0b100;
    const VehicleCustomizations before = c;
    // True moves a layer towards the higher index and false towards the lower. In a list of three,
    // layer 2 has no neighbour above and layer 0 none below, so there is nothing to change places
    // with. The byte comparison below also catches a refused move that touched a mirror bit.
    EXPECT_FALSE(c.MoveVinylLayer(true, 2));
    EXPECT_FALSE(c.MoveVinylLayer(false, 0));
    EXPECT_FALSE(c.MoveLiveryLayer(true, 2));
    EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
    // Down from the last: the two entries and their bits change places.
    ASSERT_TRUE(c.MoveVinylLayer(false, 2));
    EXPECT_EQ(c.VinylLayers[1].VinylIndex, 102);
    EXPECT_EQ(c.VinylLayers[2].VinylIndex, 101);
    EXPECT_EQ(c.VinylMirrorMask, 0b010u);
    ASSERT_TRUE(c.MoveLiveryLayer(true, 0));
    EXPECT_EQ(c.SecondaryVinyls[0].VinylIndex, 201);
    EXPECT_EQ(c.SecondaryVinyls[1].VinylIndex, 200);
}

TEST(CustomizationLayers, InsertingMovesLaterEntriesAndBitsUpAndStopsAtTwenty)
{
    VehicleCustomizations c = LayersOf(2);
    // Both layers start mirrored. Inserting at 1 keeps bit 0, carries the old bit 1 to bit 2 and
    // clears bit 1 for the new layer, which gives 0b101.
    c.VinylMirrorMask = 0b11;
    ASSERT_TRUE(c.InsertVinylLayer(1, nullptr));
    EXPECT_EQ(c.GetVinylLayerCount(), 3);
    EXPECT_EQ(c.VinylLayers[0].VinylIndex, 100);
    EXPECT_EQ(c.VinylLayers[1].VinylIndex, -1) << "the new entry has no vinyl";
    EXPECT_EQ(c.VinylLayers[2].VinylIndex, 101);
    EXPECT_EQ(c.VinylMirrorMask, 0b101u) << "the new layer is not mirrored";
    // Past the end inserts at the count.
    ASSERT_TRUE(c.InsertVinylLayer(19, nullptr));
    EXPECT_EQ(c.GetVinylLayerCount(), 4);
    EXPECT_EQ(c.VinylLayers[3].VinylIndex, -1);
    // The index is held against the capacity of 20, not the count: 19 was taken and placed at the
    // count, while 20 is refused although the list holds four layers.
    EXPECT_FALSE(c.InsertVinylLayer(20, nullptr));
    VehicleCustomizations full = LayersOf(20);
    EXPECT_FALSE(full.InsertVinylLayer(0, nullptr));
    EXPECT_FALSE(full.InsertSecondaryVinyl(5, nullptr));
    EXPECT_EQ(full.GetVinylLayerCount(), 20);
}

TEST(CustomizationLayers, ColoursPartsAndMirrorsFollowTheirRanges)
{
    VehicleCustomizations c = LayersOf(1);
    // A swatch of 0xFF means no colour. The shades 10 and 20 are given anyway, so that the zeros
    // read back show the setter clearing them.
    const uint8_t none[3] = {0xFF, 10, 20};
    const uint8_t blue[3] = {7, 10, 20};
    ASSERT_TRUE(c.SetVinylLayerColour(0, 3, none));
    EXPECT_EQ(c.VinylLayers[0].Colours[3][0], 0xFF);
    EXPECT_EQ(c.VinylLayers[0].Colours[3][1], 0);
    EXPECT_EQ(c.VinylLayers[0].Colours[3][2], 0);
    // The colour and part setters accept the whole array of 20 entries, so layer 19 can be set
    // while the count is 1. A vinyl layer has colours 0 to 3, a livery layer has colour 0 alone.
    ASSERT_TRUE(c.SetVinylLayerColour(19, 0, blue));
    EXPECT_EQ(c.VinylLayers[19].Colours[0][2], 20);
    EXPECT_FALSE(c.SetVinylLayerColour(20, 0, blue));
    EXPECT_FALSE(c.SetVinylLayerColour(0, 4, blue));
    EXPECT_TRUE(c.SetLiveryLayerColour(0, 0, blue));
    EXPECT_FALSE(c.SetLiveryLayerColour(0, 1, blue));
    EXPECT_FALSE(c.SetLiveryLayerColour(20, 0, blue));
    EXPECT_TRUE(c.SetVinylLayerPart(19, 5));
    EXPECT_EQ(c.GetVinylLayerCount(), 1) << "setting a part does not change the count";
    EXPECT_FALSE(c.SetVinylLayerPart(20, 5));
    EXPECT_FALSE(c.SetLiveryLayerPart(20, 5));
    c.SetVinylLayerMirrored(4, true);
    c.SetLiveryLayerMirrored(2, true);
    EXPECT_EQ(c.VinylMirrorMask, 1u << 4);
    EXPECT_EQ(c.SecondaryMirrorMask, 1u << 2);
    c.SetVinylLayerMirrored(4, false);
    EXPECT_EQ(c.VinylMirrorMask, 0u);
}

TEST(CustomizationLayers, RadazevidiValuesStorePercentagesWithinRange)
{
    VehicleCustomizations c;
    c.Clear();
    RadazevidiValues& v = c.RadazevidiPercent;
    struct Case {
        int zone, control;
        float value;
        int stored; // -1: nothing stored
    };
    // Values outside 0 to 1 are refused, not clamped. 0.555 is stored as 55, so the percentage is
    // not rounded to nearest. The float nearest to 0.53 lies slightly below it, so a hundred times
    // that value is just under 53 and plain truncation would give 52; the last case demands 53.
    const Case cases[] = {{0, 0, 0.555f, 55}, {1, 1, 1.0f, 100}, {2, 2, 1.01f, -1}, {39, 10, 0.0f, 0},
                          {3, 3, -0.01f, -1}, {40, 0, 0.5f, -1}, {0, 11, 0.5f, -1}, {-1, 0, 0.5f, -1},
                          {4, 4, 0.53f, 53}};
    for (const Case& k : cases) {
        uint8_t before[440];
        std::memcpy(before, v.Percent, sizeof before);
        // The mark 77 tells a refused call from one that stored 0. The bounds test keeps the
        // set-up itself from writing outside the array in the cases with a bad zone or control.
        if (k.zone >= 0 && k.zone < 40 && k.control >= 0 && k.control < 11)
            v.Percent[k.zone][k.control] = 77;
        std::memcpy(before, v.Percent, sizeof before);
        v.SetValue(k.zone, k.control, k.value);
        if (k.stored < 0) {
            EXPECT_EQ(std::memcmp(before, v.Percent, sizeof before), 0) << k.zone << " " << k.value;
        } else {
            EXPECT_EQ(v.Percent[k.zone][k.control], k.stored) << k.value;
            EXPECT_FLOAT_EQ(v.GetValue(k.zone, k.control), float(k.stored) / 100.0f);
        }
    }
    EXPECT_EQ(v.GetValue(40, 0), -1.0f);
    EXPECT_EQ(v.GetValue(0, -1), -1.0f);
    // The 1.01 aimed at this cell was refused, so the mark 77 is still there and reads as 0.77.
    // The -1 for a bad zone or control cannot be mistaken for a weight.
    EXPECT_EQ(v.GetValue(2, 2), 0.77f);
}

} // namespace
