// Car paints and part materials: the finish blend of a paint's light materials, the paint-slot
// tables and painted flags, the material a part usage resolves to, and the colour utilities.
#include "game/render/cars/data/RideTestSupport.h"

#include "game/core/string/bStringHash.h"
#include "game/render/cars/CarPaint.h"
#include "game/render/cars/CarPartMaterial.h"
#include "game/render/device/materials/MaterialTestSupport.h"
#include "game/render/device/materials/eLightMaterial.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ridetest;

namespace {

// A material whose every parameter is `value`.
std::unique_ptr<eLightMaterial> PaintTestMaterial(float value)
{
    // With one value in every component, a blend of such materials is uniform too, so checking a
    // component or two of each vector is enough.
    auto m = std::make_unique<eLightMaterial>(eLightMaterial::ListHead{});
    for (bVector4& v : m->block->v)
        v = bVector4{value, value, value, value};
    return m;
}

TEST(CarPaint, TheFinishRampsFromM2ToM1ToM0AndTheAmountMixesInTheColour)
{
    // The values lie far enough apart to show which materials went into a result: 0 to 20 is the
    // finish ramp, 100 to 200 the colour pair.
    auto m0 = PaintTestMaterial(0.0f), m1 = PaintTestMaterial(10.0f), m2 = PaintTestMaterial(20.0f);
    auto ma = PaintTestMaterial(100.0f), mb = PaintTestMaterial(200.0f);
    const struct {
        // t picks the colour between MA and MB, so 0.5 gives 150. At amount 0 the finish runs M2,
        // M1, M0, and 0.25 gives 15. At amount 1 it runs from M2 straight to the colour, and 0.25
        // gives 20 + (150 - 20) * 0.25 = 52.5.
        float t, amount, finish, expected;
    } cases[] = {
        {0.5f, 0.0f, 0.25f, 15.0f},  // M2 and M1 half way
        {0.5f, 0.0f, 0.75f, 5.0f},   // M1 and M0 half way
        {0.5f, 0.0f, 0.5f, 10.0f},   // M1
        {0.5f, 0.0f, 2.0f, 0.0f},    // finish clamped to 1: M0
        {0.5f, 1.0f, 0.25f, 52.5f},  // M2 to the colour (150) by a quarter
        {0.5f, 1.0f, 1.0f, 150.0f},  // the colour itself
        {2.0f, 1.0f, 1.0f, 200.0f},  // blend weight clamped to 1: MB
        {0.5f, -1.0f, 0.25f, 15.0f}, // amount clamped to 0
        {0.5f, 0.5f, 0.0f, 20.0f},   // no finish: M2 either way
    };
    for (const auto& c : cases) {
        eLightMaterial out{eLightMaterial::ListHead{}};
        // The weights are passed unclamped; the cases with 2.0 and -1.0 rely on BlendMaterials to
        // limit them to 0 to 1.
        CarPaint::BlendMaterials(&out, *m0, *m1, *m2, *ma, *mb, c.t, c.amount, c.finish);
        for (const bVector4& v : out.block->v) {
            EXPECT_FLOAT_EQ(v.x, c.expected) << c.t << " " << c.amount << " " << c.finish;
            EXPECT_FLOAT_EQ(v.w, c.expected);
        }
    }
}

TEST(CarPaint, APaintWithoutItsCollectionFailsAndCopiesDuplicateTheMaterial)
{
    CarPaint paint;
    // Set returns false when the paint's collection is not found, yet the swatch indices are
    // already filled in; the material stays null.
    EXPECT_FALSE(paint.Set(0x1234, 3, 0.5f, 0.5f, false, 1));
    EXPECT_EQ(paint.material, nullptr);
    EXPECT_EQ(paint.swatch.indexA, 3u);
    EXPECT_EQ(paint.swatch.indexB, 9u);

    // release() gives the material to the paint's raw pointer. Without it the temporary unique_ptr
    // would delete the material at the end of this statement.
    paint.material = PaintTestMaterial(3.0f).release();
    const CarPaint copy(paint);
    ASSERT_NE(copy.material, nullptr);
    EXPECT_NE(copy.material, paint.material);
    EXPECT_EQ(copy.material->block->v[5].y, 3.0f);
    CarPaint assigned;
    assigned = copy;
    ASSERT_NE(assigned.material, nullptr);
    // Assigning to a paint that already has a material copies the values into that object.
    // Pointers handed out earlier, such as a resolved material, therefore stay valid. Copying into
    // an empty paint makes a new object instead.
    const eLightMaterial* kept = assigned.material;
    assigned = paint; // in place: the material object stays
    EXPECT_EQ(assigned.material, kept);
}

TEST(CarPaint, PartSlotsMapOntoPaintSlots)
{
    // 13 is the answer for "no paint slot": a usage other than 0 on the body, the unmapped part
    // slot 5, and the out-of-range -1 and 200. Several part slots may share one paint slot, as 89
    // and 90 do with 6, and 97 and 102 with 10.
    const struct {
        int partSlot, usage, paintSlot;
    } cases[] = {{8, 0, 0},   {95, 0, 1},  {96, 0, 2},  {81, 0, 3},  {18, 0, 4},  {20, 0, 5},  {89, 0, 6},
                 {90, 0, 6},  {78, 0, 7},  {87, 0, 8},  {91, 0, 9},  {97, 0, 10}, {102, 0, 10}, {84, 0, 11},
                 {8, 1, 13},  {5, 0, 13},  {-1, 0, 13}, {200, 0, 13}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPaintSlotOfPart(c.partSlot, c.usage), c.paintSlot) << c.partSlot << "/" << c.usage;
    EXPECT_EQ(GetPartSlotOfPaintRow(0), 8);
    // Rows are numbered apart from paint slots: row 18 is part slot 84, whose paint slot is 11.
    // Rows end at 18, and a row past the end gives -1.
    EXPECT_EQ(GetPartSlotOfPaintRow(18), 84);
    EXPECT_EQ(GetPartSlotOfPaintRow(19), -1);
    const uint32_t* wheels = GetFinishMaterialKeys(1);
    ASSERT_NE(wheels, nullptr);
    EXPECT_EQ(wheels[0], bStringHash("MAGSILVER"));
    EXPECT_EQ(wheels[1], bStringHash("MAGCHROME"));
    EXPECT_EQ(wheels[2], bStringHash("MAGGUNMETAL"));
    // The key list ends with a 0, so it can be walked without a count. A paint slot without a list
    // gives null, as 12 does.
    EXPECT_EQ(wheels[3], 0u);
    EXPECT_EQ(GetFinishMaterialKeys(10)[0], kWindowMaterialKey);
    EXPECT_EQ(GetFinishMaterialKeys(4)[0], kPaintMarkerKey);
    EXPECT_EQ(GetFinishMaterialKeys(12), nullptr);
}

TEST(CarPaint, TheSkirtsSharePaintSlotSix)
{
    RideInfo ride;
    // The low bits, here 5, hold the finish code and 0x1000 is the painted flag. Storing a paint
    // sets the flag on both skirts and storing null clears it, and the finish code survives both.
    // The parts have to be installed first, since the flag lives in them.
    const CarPart skirt = RidePart(1, 0x0005);
    ride.SetPart(89, &skirt, false);
    ride.SetPart(90, &skirt, false);
    // This paint has no material, which shows that the flag follows from a paint being stored and
    // not from what it contains.
    const CarPaint paint;
    ride.StorePaint(6, &paint);
    EXPECT_EQ(ride.GetInstalledPart(89)->materialOptions, 0x1005);
    EXPECT_EQ(ride.GetInstalledPart(90)->materialOptions, 0x1005);
    ride.StorePaint(6, nullptr);
    EXPECT_EQ(ride.GetInstalledPart(89)->materialOptions, 0x0005);
    EXPECT_EQ(ride.GetInstalledPart(90)->materialOptions, 0x0005);
    EXPECT_EQ(ride.GetPaint(6), nullptr);
}

// Light-material records named as the finishes, the default silver paint and "DEFAULT".
class PartMaterialScene : public ::testing::Test {
protected:
    using T = materialtest::TypedAttributeDatabase;
    void SetUp() override
    {
        db.AddClass(kCarMaterialClassKey, {{kCarMaterialNameKey, 0, T::kText}});
        for (const char* name : {"CARBONFIBER", "MAGCHROME", "MAGSILVER", "MAGGUNMETAL", "METPAINTSILVER", "DEFAULT"})
            T::Set(db.AddCollection(kCarMaterialClassKey, Attrib::StringToKey(name)), 0, name);
        // The records are built from the collections, so these have to be added first.
        LoadPaintRecords();
    }
    // Runs before the members are destroyed, so the records are freed while the attribute database
    // still exists.
    void TearDown() override { FreePaintRecords(); }
    static const eLightMaterial* Named(const char* name) { return FindPaintRecord(bStringHash(name), false); }
    T db;
};

TEST_F(PartMaterialScene, AUsageResolvesToItsFinishItsPaintOrTheDefaultPaint)
{
    ASSERT_NE(Named("CARBONFIBER"), nullptr);
    CarPaint wheelPaint;
    wheelPaint.material = PaintTestMaterial(1.0f).release();
    const struct {
        const char* what;
        int partSlot;
        uint16_t options;
        bool wheelPainted;
        // Codes 1, 2, 3 and 5 are carbon fibre, chrome, silver and gun metal. With 0x1000 set the
        // paint replaces the finish, except for carbon fibre. If the flag is set and no paint is
        // stored, the result is no material, not the finish: 0x1002 without paint gives null, not
        // chrome.
        const char* expected; // null: the paint of slot 1; "" no material
    } cases[] = {
        {"chrome wheel", 95, 0x0002, false, "MAGCHROME"},
        {"painted wheel takes its paint", 95, 0x1002, true, nullptr},
        {"painted wheel without paint", 95, 0x1002, false, ""},
        {"carbon fibre wins over paint", 95, 0x1001, true, "CARBONFIBER"},
        {"gun metal", 95, 0x0005, false, "MAGGUNMETAL"},
        {"silver", 96, 0x0003, false, "MAGSILVER"},
        {"painted body without paint", 8, 0x1000, false, ""},
        {"unpainted body: the car's default paint", 8, 0x0000, false, "METPAINTSILVER"},
        {"finish code 6 is no finish", 18, 0x0006, false, "METPAINTSILVER"},
    };
    for (const auto& c : cases) {
        // A new ride for each case keeps a paint or a resolved material from carrying over to the
        // next.
        RideInfo ride;
        const CarPart part = RidePart(1, c.options);
        ride.SetPart(c.partSlot, &part, false);
        if (c.wheelPainted) {
            // The fields are written directly because StorePaint would change the part's painted
            // flag, and the case wants its options as given. Both are needed: the paint itself and
            // the mark that the slot is in use.
            ride.Paints[1] = wheelPaint;
            ride.PaintSet[1] = 1;
        }
        const int paintSlot = GetPaintSlotOfPart(c.partSlot, 0);
        const bool found = ride.ResolvePartMaterial(c.partSlot, 0);
        // The paint is compared with the ride's own copy, whose material is a different object
        // from that of wheelPaint.
        const eLightMaterial* expected =
            c.expected == nullptr ? ride.Paints[1].material : (c.expected[0] != 0 ? Named(c.expected) : nullptr);
        EXPECT_EQ(found, expected != nullptr) << c.what;
        EXPECT_EQ(ride.GetResolvedMaterial(paintSlot), expected) << c.what;
    }
    RideInfo empty;
    // Slot 95 has a paint slot but no part here, while slot 5 has no paint slot at all.
    EXPECT_FALSE(empty.ResolvePartMaterial(95, 0)) << "no part";
    EXPECT_FALSE(empty.ResolvePartMaterial(5, 0));
}

TEST_F(PartMaterialScene, AnUnpaintedPartTakesTheBodyPaintOrTheCarsNamedPaint)
{
    RideDataStandIn data;
    RideInfo ride;
    const CarPart bumper = RidePart(1, 0x0000);
    ride.SetPart(18, &bumper, false);
    data.defaultPaint = "magchrome"; // upper-cased before hashing
    // With no body paint stored, the bumper falls back to the paint that the car's data names.
    // Once paint slot 0 is filled, the same call returns the body's material instead.
    ASSERT_TRUE(ride.ResolvePartMaterial(18, 0));
    EXPECT_EQ(ride.GetResolvedMaterial(4), Named("MAGCHROME"));
    CarPaint body;
    body.material = PaintTestMaterial(2.0f).release();
    ride.StorePaint(0, &body);
    ASSERT_TRUE(ride.ResolvePartMaterial(18, 0));
    EXPECT_EQ(ride.GetResolvedMaterial(4), ride.Paints[0].material);
    // A window never takes the body paint.
    const CarPart window = RidePart(1, 0x0000);
    ride.SetPart(97, &window, false);
    ASSERT_TRUE(ride.ResolvePartMaterial(97, 0));
    EXPECT_EQ(ride.GetResolvedMaterial(10), FindPaintRecord(kWindowMaterialKey, true));
    EXPECT_NE(ride.GetResolvedMaterial(10), ride.Paints[0].material);
}

TEST(CarPaint, MaterialKeyListsShowWhetherAPartTakesThePaintedMaterial)
{
    RideInfo ride;
    const CarPart plain = RidePart(1, 0x0000);
    const CarPart chrome = RidePart(1, 0x0002);
    ride.SetPart(8, &plain, false);
    ride.SetPart(95, &chrome, false);
    uint32_t marker = 0;
    // A part without a finish lists the marker key, which stands for "use the painted material".
    // The chrome wheel lists its finish keys and so has no marker. The output pointer may be null.
    EXPECT_TRUE(IsPaintMarkerUsed(ride, 8, &marker));
    EXPECT_EQ(marker, kPaintMarkerKey);
    EXPECT_FALSE(IsPaintMarkerUsed(ride, 95, nullptr));
    EXPECT_FALSE(IsPaintMarkerUsed(ride, 18, nullptr)) << "an empty slot";
    const uint32_t* keys = nullptr;
    const eLightMaterial* material = nullptr;
    ASSERT_TRUE(GetPartMaterialKeys(ride, 95, 0, &keys, &material));
    // The pointer itself is compared: the caller gets the shared finish table of paint slot 1, not
    // a copy.
    EXPECT_EQ(keys, GetFinishMaterialKeys(1));
    EXPECT_FALSE(GetPartMaterialKeys(ride, 18, 0, &keys, &material));
}

TEST(CarPaint, SwatchColoursKeepTheHueAndTakeTheGivenSaturationAndValue)
{
    // Only the hue of rgb is used, so dark red 0x800000 comes out as full red. Grey has no hue and
    // counts as hue 0, so 0x808080 turns red as well. Saturation 0 gives white at full value, and
    // value 0 gives black. The top byte is set to 0xFF in each result.
    const struct {
        uint32_t rgb;
        uint8_t s, v;
        uint32_t expected;
    } cases[] = {
        {0xFF0000, 255, 255, 0xFFFF0000}, {0xFF0000, 0, 255, 0xFFFFFFFF}, {0x00FF00, 255, 255, 0xFF00FF00},
        {0x0000FF, 255, 255, 0xFF0000FF}, {0x800000, 255, 255, 0xFFFF0000}, {0x808080, 255, 255, 0xFFFF0000},
        {0xFFFF00, 255, 0, 0xFF000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SwatchColourWithSaturationValue(c.rgb, c.s, c.v), c.expected) << std::hex << c.rgb;
    EXPECT_EQ(GetSwatchColour(0, 255, 255), 0xFF000000u) << "no swatch table";
}

TEST(CarPaint, TheBodyColourIsPackedAlphaBlueGreenRed)
{
    EXPECT_EQ(GetBodyColourPacked(nullptr), 0u);
    RideInfo ride;
    EXPECT_EQ(GetBodyColourPacked(&ride), 0u);
    auto body = PaintTestMaterial(0.0f);
    body->block->v[0] = bVector4{1.0f, 0.5f, 0.25f, 0.0f};
    body->block->v[9] = bVector4{1.0f, 0.0f, 0.0f, 0.0f};
    // The handle does not take ownership: body still holds the material, and the changes made to
    // it below show up in the next packed colour.
    ride.RenderHandles[0] = body.get();
    // Channels are cut off, not rounded: 0.25 * 255 = 63.75 gives 0x3F for blue and 0.5 * 255 =
    // 127.5 gives 0x7F for green. Red 1.0 gives 0xFF in the lowest byte.
    EXPECT_EQ(GetBodyColourPacked(&ride), 0xFF3F7FFFu);
    body->block->v[9].x = 1e30f; // a channel out of the 32-bit range packs as 0
    EXPECT_EQ(GetBodyColourPacked(&ride) & 0x00FFFFFFu, 0u);
    uint8_t bytes[4];
    // The bytes come from the paint stored in slot 0, not from the render handle, so the colour is
    // still 0 here although the handle is set.
    ride.GetBodyPaintBytes(bytes);
    EXPECT_EQ(bytes[3], 255);
    EXPECT_EQ(bytes[0], 0) << "no body paint";
    CarPaint paint;
    paint.material = PaintTestMaterial(0.0f).release();
    // Blue 2.0 would be 510 and is held at 255, whereas the packed colour turns an out-of-range
    // channel into 0. The bytes run blue, green, red, alpha. v[9] is zero in this material and
    // does not darken them.
    paint.material->block->v[0] = bVector4{1.0f, 0.5f, 2.0f, 0.0f};
    ride.StorePaint(0, &paint);
    ride.GetBodyPaintBytes(bytes);
    EXPECT_EQ(bytes[0], 255) << "blue clamped";
    EXPECT_EQ(bytes[1], 127);
    EXPECT_EQ(bytes[2], 255);
}

} // namespace
