// The paint shop's colour model: the wheel's hue steps, the slot tables a car gets, the group
// texts and callouts of a selected row, group cycling, "all body regions" never reaching the
// wheels, and undo restoring exactly the paints found at the start.
#include "game/core/attrib/AttribKey.h"
#include "game/frontend/garage/PaintPicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace paintpickertest {
using PaintPicker::kFrontWheels;
using PaintPicker::kRearWheels;
using PaintPicker::kAllBodyRegions;
using PaintPicker::kPaintIndexes;
using PaintPicker::kNone;
using PaintPicker::kMultipleLabel;
using PaintPicker::Paint;
using PaintPicker::Paints;
using PaintPicker::Model;
using PaintPicker::SlotTable;
using PaintPicker::ChooseSlotTable;
using PaintPicker::BodyGroupKey;
using PaintPicker::WheelGroupKey;
using PaintPicker::HueIndexFromAngle;
using PaintPicker::HueIndexFromText;
using PaintPicker::AngleFromHueIndex;
using PaintPicker::SelectorToLevel;
using PaintPicker::LevelToSelector;

namespace {

// The material is stored as the group's key, not its number, so tests compare it against
// BodyGroupKey or WheelGroupKey.
Paint PickerPaint(int group, int hue, float saturation = 0.5f, float brightness = 0.25f)
{
    return Paint{BodyGroupKey(group), hue, saturation, brightness};
}

// Which rows exist depends on the bumper and spoiler choice, so tests look a row up by paint index
// instead of fixing its number. The first match wins, and -1 means the table has no such row.
int PickerRowOf(const Model& model, int paintIndex)
{
    for (int r = 0; r < model.Table().count; ++r)
        if (model.Table().rows[size_t(r)].paintIndex == paintIndex)
            return r;
    return -1;
}

} // namespace

TEST(PaintPickerColour, WheelAngleGivesTheHueIndex)
{
    struct Case {
        float angle;
        int hue;
    };
    // The expected values fit (360 - angle) * 0.19166666 with the fraction dropped, after the
    // angle is wrapped into one turn. For example 90 gives 270 * 0.19166666 = 51.75, so 51, and
    // 540 wraps to 180 and gives 34.5, so 34. A full turn counts as 0 and gives 68, not 69.
    const Case cases[] = {{0.0f, 68}, {360.0f, 68}, {720.0f, 68}, {180.0f, 34}, {90.0f, 51},
                          {270.0f, 17}, {359.5f, 0}, {1.0f, 68}, {540.0f, 34}};
    for (const Case& c : cases)
        EXPECT_EQ(HueIndexFromAngle(c.angle), c.hue) << c.angle;
    // The text form must agree with the float form, with or without a decimal part.
    EXPECT_EQ(HueIndexFromText("0"), 68);
    EXPECT_EQ(HueIndexFromText("180.0"), 34);
    EXPECT_EQ(HueIndexFromText("90"), 51);
    // An angle the wheel never gives stays on the wheel.
    for (float odd : {-90.0f, -720.5f, 1.0e12f, NAN})
        EXPECT_TRUE(HueIndexFromAngle(odd) >= 0 && HueIndexFromAngle(odd) <= 69) << odd;
}

TEST(PaintPickerColour, HueIndexBackToTheWheelAndSelectorInverted)
{
    EXPECT_FLOAT_EQ(AngleFromHueIndex(0), 360.0f);
    // Index 34 lies about 177.4 degrees back from 360, so near 182.6. This is the start of its
    // step, not the 180 degrees that also reads as 34.
    EXPECT_NEAR(AngleFromHueIndex(34), 360.0f - 34.0f / 0.19166666f, 1e-4f);
    // The wheel's angle of an index reads back as that index or, where single precision falls
    // just short of the step, the one below it.
    for (int hue = 1; hue <= 68; ++hue) {
        // The index is an integer cut from a float product, so a result a hair under 34 reads as
        // 33. Index 0 is left out of the loop because its angle, 360, wraps round and reads as 68.
        const int back = HueIndexFromAngle(AngleFromHueIndex(hue));
        EXPECT_TRUE(back == hue || back == hue - 1) << hue << " " << back;
    }
    // Selector and level run in opposite directions, each being 1 minus the other.
    EXPECT_FLOAT_EQ(SelectorToLevel(0.25f), 0.75f);
    EXPECT_FLOAT_EQ(LevelToSelector(1.0f), 0.0f);
}

TEST(PaintPickerTables, BumpersAndSpoilerDecideTheRows)
{
    struct Case {
        bool noBumpers, spoiler;
        int rows;
        bool hasBumper, hasSpoiler;
    };
    // Going by the counts, the bumpers account for two rows and the spoiler for one: 8 with both,
    // 7 without the spoiler, 6 without bumpers and 5 with neither.
    const Case cases[] = {{false, true, 8, true, true}, {false, false, 7, true, false},
                          {true, true, 6, false, true}, {true, false, 5, false, false}};
    for (const Case& c : cases) {
        const SlotTable table = ChooseSlotTable(c.noBumpers, c.spoiler);
        ASSERT_EQ(table.count, c.rows);
        bool bumper = false, spoiler = false;
        for (int r = 0; r < table.count; ++r) {
            // Part slots 18 and 20 are the bumper rows, and finding either sets the flag. That
            // both go together is held by the row count checked above.
            bumper |= table.rows[size_t(r)].partSlot == 18 || table.rows[size_t(r)].partSlot == 20;
            spoiler |= table.rows[size_t(r)].partSlot == 91;
        }
        EXPECT_EQ(bumper, c.hasBumper);
        EXPECT_EQ(spoiler, c.hasSpoiler);
        // The "all regions" row comes first in each of the four tables, whatever else is dropped.
        EXPECT_EQ(table.rows[0].paintIndex, kAllBodyRegions);
        EXPECT_STREQ(table.rows[0].label, "~CUST_PAINT_ALL_REGIONS");
    }
    EXPECT_EQ(BodyGroupKey(0), Attrib::StringToKey("body_gloss"));
    EXPECT_EQ(WheelGroupKey(2), Attrib::StringToKey("wheel_metallic"));
}

TEST(PaintPickerModel, AllRegionsPaintsTheBodyButNeverTheWheels)
{
    // Value initialisation leaves each index without a paint, which differs from a paint of hue 0.
    Paints paints{};
    paints[0] = PickerPaint(0, 10);
    paints[kFrontWheels] = Paint{WheelGroupKey(1), 3, 0.1f, 0.2f};
    Model model(ChooseSlotTable(false, true), paints);
    // Starts as true so that the false expected below proves SelectSlot wrote the flag.
    bool callout = true;
    const int all = PickerRowOf(model, kAllBodyRegions);
    model.SelectSlot(all, &callout);
    EXPECT_FALSE(callout); // never for "all regions"
    model.ApplyPaint(40, 0.9f, 0.8f);
    for (int index : {0, 4, 5, 7, 9}) {
        // Regions that had no paint must gain one, so presence is asserted before the entry is
        // dereferenced.
        ASSERT_TRUE(model.Current()[size_t(index)]) << index;
        EXPECT_EQ(model.Current()[size_t(index)]->hue, 40) << index;
    }
    // The front wheels keep their hue 3, and the rear wheels, which had no paint, are not given
    // one.
    EXPECT_EQ(model.Current()[kFrontWheels]->hue, 3);
    EXPECT_FALSE(model.Current()[kRearWheels]);
    // The "all regions" row is still selected, so the picked colour spreads to body rows such as
    // index 7, while the wheel row keeps kNone as its angle.
    model.StorePicked(12.5f, 0.1f, 0.2f);
    EXPECT_FLOAT_EQ(model.PickedColour(PickerRowOf(model, 7)).angle, 12.5f);
    EXPECT_FLOAT_EQ(model.PickedColour(PickerRowOf(model, kFrontWheels)).angle, kNone);
}

TEST(PaintPickerModel, CycleGroupCountsThreeForWheelsAndSevenForTheBody)
{
    Paints paints{};
    paints[0] = PickerPaint(0, 10);
    paints[kRearWheels] = Paint{WheelGroupKey(0), 5, 0.3f, 0.4f};
    Model model(ChooseSlotTable(false, true), paints);
    bool callout = false;
    model.SelectSlot(PickerRowOf(model, kRearWheels), &callout);
    EXPECT_TRUE(callout);
    ASSERT_TRUE(model.WheelGroupSelected());
    // Wheels have groups 0 to 2, so three steps from group 0 pass through 1 and 2 and land on 0
    // again.
    for (int step = 1; step <= 3; ++step)
        model.CycleGroup();
    EXPECT_EQ(model.GroupIndex(), 0);
    EXPECT_EQ(model.Current()[kRearWheels]->material, WheelGroupKey(0));
    EXPECT_EQ(model.Current()[kRearWheels]->hue, 5); // its own colour kept

    model.SelectSlot(PickerRowOf(model, 0), &callout);
    EXPECT_FALSE(model.WheelGroupSelected());
    int seen = 0;
    // The body paint starts in group 0, so the number of steps until 0 comes back is the number of
    // groups. The limit of 20 ends the loop if 0 never returns.
    do {
        const char* label = model.CycleGroup();
        ASSERT_NE(label, nullptr);
        ++seen;
    } while (model.GroupIndex() != 0 && seen < 20);
    EXPECT_EQ(seen, 7);
    // A group above 2 becomes 0 on a wheel row.
    model.CycleGroup();
    model.CycleGroup();
    model.CycleGroup();
    EXPECT_EQ(model.GroupIndex(), 3);
    // Body group 3 has no wheel counterpart, so moving to a wheel row has to bring the index back
    // into 0 to 2.
    model.SelectSlot(PickerRowOf(model, kFrontWheels), &callout);
    EXPECT_EQ(model.GroupIndex(), 0);
    EXPECT_FALSE(callout); // a wheel row without paint
}

TEST(PaintPickerModel, GroupTextsOfASelectedRow)
{
    Paints paints{};
    paints[0] = PickerPaint(4, 10);
    Model plain(ChooseSlotTable(false, true), paints);
    bool callout = false;
    // No region paints: the label of the body paint's own group.
    EXPECT_STREQ(plain.SelectSlot(PickerRowOf(plain, 0), &callout), "~CUST_PAINT_GROUP_CANDY");
    // Index 7 differs from the body paint in its group alone, as hue, saturation and brightness
    // are equal. That is enough for BodyPaintsDiffer and the "multiple" label.
    paints[7] = PickerPaint(2, 10);
    Model regions(ChooseSlotTable(false, true), paints);
    EXPECT_TRUE(regions.BodyPaintsDiffer());
    EXPECT_STREQ(regions.SelectSlot(PickerRowOf(regions, kAllBodyRegions), &callout), kMultipleLabel);
    EXPECT_STREQ(regions.SelectSlot(PickerRowOf(regions, 7), &callout), "~CUST_PAINT_GROUP_MATTE");
    // An unknown material counts as the first body group.
    Paint odd = PickerPaint(0, 1);
    // The value matches no body group key, so the label lookup has to fall back instead of
    // returning null.
    odd.material = 0x1234;
    EXPECT_STREQ(Model::GroupLabelOf(&odd), "~CUST_PAINT_GROUP_GLOSS");
}

TEST(PaintPickerModel, RevertRestoresExactlyThePaintsFoundAtTheStart)
{
    Paints paints{};
    paints[0] = PickerPaint(1, 20);
    paints[kFrontWheels] = Paint{WheelGroupKey(2), 7, 0.5f, 0.5f};
    // Kept apart from the model so the final comparison does not depend on the model's own idea of
    // the starting paints.
    const Paints original = paints;
    Model model(ChooseSlotTable(false, true), paints);
    bool callout = false;
    model.SelectSlot(PickerRowOf(model, kAllBodyRegions), &callout);
    model.ApplyPaint(3, 0.2f, 0.3f);
    model.SelectSlot(PickerRowOf(model, kFrontWheels), &callout);
    model.ApplyPaint(60, 0.9f, 0.9f);
    // This is the case a plain "restore old values" would miss: Revert also has to remove paints
    // that were added during the session.
    ASSERT_TRUE(model.Current()[9]); // the spoiler got a paint it did not have
    model.Revert();
    // Each index is compared, including the empty ones, so an entry left behind fails as well as a
    // wrong colour.
    for (int i = 0; i < kPaintIndexes; ++i)
        EXPECT_EQ(model.Current()[size_t(i)], original[size_t(i)]) << i;
}

TEST(PaintPickerModel, SlotColourFromThePickedColourOrThePaint)
{
    Paints paints{};
    paints[0] = PickerPaint(0, 34, 0.25f, 0.75f);
    Model model(ChooseSlotTable(false, true), paints);
    bool callout = false;
    float angle = 0, x = 0, y = 0;
    Paint paint;
    model.SelectSlot(PickerRowOf(model, 7), &callout); // the hood: no paint, the body's shows
    ASSERT_TRUE(model.SlotColour(&angle, &x, &y, &paint));
    EXPECT_FLOAT_EQ(angle, AngleFromHueIndex(34));
    // The selector position is the inverted level: saturation 0.25 gives x = 0.75, and brightness
    // 0.75 gives y = 0.25.
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 0.25f);
    // Once a colour has been picked for the row, its exact angle is returned instead of one
    // rebuilt from the hue index, which would lose the position within the step.
    model.StorePicked(33.0f, 0.5f, 0.6f);
    ASSERT_TRUE(model.SlotColour(&angle, &x, &y, &paint));
    EXPECT_FLOAT_EQ(angle, 33.0f);
    EXPECT_FLOAT_EQ(x, 0.5f);
    model.SelectSlot(PickerRowOf(model, kFrontWheels), &callout);
    // Unlike the hood, a wheel row does not fall back to the body's paint, so there is no colour
    // to report.
    EXPECT_FALSE(model.SlotColour(&angle, &x, &y, &paint)); // a wheel row without paint
}

} // namespace paintpickertest
