// Dynamic surfaces (patches on the ground with a lifetime, a radius and a colour over time, found
// through the extent index) and the world's small tables: the surface-effect trigger chunk, the
// damage-zone names, the damage-level keys and the time-of-day suffixes.
#include "formats/ChunkWriter.h"
#include "formats/SurfaceEffectTriggerWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/math/bRandom.h"
#include "game/world/DynamicSurface.h"
#include "game/world/WorldTestSupport.h"
#include "tests/game/engine/TestAttributeDatabase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace DynamicSurfaceRecord;

// Class of the patch records that Record() makes; the class below it holds the surface collection
// those records refer to.
const uint32_t kPuddleClass = Attrib::StringToKey("puddle");
const uint32_t kWetClass = 0xFB111FEF;

// The live patches are static state shared by all tests, while the records behind them belong to a
// database made anew for each test. Every test must therefore leave the patch list empty.
class DynamicSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        // Record() writes its fields straight into the layout by offset, so the one declared
        // attribute is placed far enough along for the layout to have room for them.
        db->AddClass(kPuddleClass, {{1, kStartColour + 20}}); // layout of 72 bytes
        db->AddClass(kWetClass, {{2, 0}});
        wet = db->AddCollection(kWetClass, 0x77);
        // The same seed before each test makes anything drawn from bRandom repeat, whatever order
        // the tests run in.
        bSetRandomSeed(kRandomInitialSeed);
    }
    void TearDown() override
    {
        // The patches go first: they were added from records in this database and would otherwise
        // outlive it.
        DynamicSurface::RemoveAll();
        db.reset();
    }
    // The defaults describe a patch that never changes: radius 2, one colour, and equal lifetime
    // bounds so that it lasts exactly 10. A test alters only the fields it is about.
    struct Spec {
        // Evenly spaced Bezier control values give a straight line. At t = 0.5 the terms are 0 +
        // 0.125 + 0.25 + 0.125 = 0.5.
        float curve[4] = {0, 1.0f / 3.0f, 2.0f / 3.0f, 1}; // B(t) = t
        bool surface = true;
        float startRadius = 2, endRadius = 2;
        float minLife = 10, maxLife = 10;
        uint32_t startColour = 0x10203040, endColour = 0x10203040;
    };
    // Each call takes the next key, starting at 101, so several records in one test are separate
    // collections.
    Attrib::Instance Record(const Spec& s)
    {
        Attrib::Collection* c = db->AddCollection(kPuddleClass, ++key);
        for (int i = 0; i < 4; ++i)
            TestAttributeDatabase::SetValue(c, uint16_t(kCurve + 4 * i), s.curve[i]);
        if (s.surface) {
            TestAttributeDatabase::SetValue(c, kSurfaceClass, kWetClass);
            // 0x77 is the key SetUp gave the wet collection; class and key together lead the patch
            // to it.
            TestAttributeDatabase::SetValue(c, kSurfaceCollection, uint32_t(0x77));
        }
        TestAttributeDatabase::SetValue(c, kStartRadius, s.startRadius);
        TestAttributeDatabase::SetValue(c, kEndRadius, s.endRadius);
        TestAttributeDatabase::SetValue(c, kMinLifetime, s.minLife);
        TestAttributeDatabase::SetValue(c, kMaxLifetime, s.maxLife);
        TestAttributeDatabase::SetValue(c, kStartColour, s.startColour);
        TestAttributeDatabase::SetValue(c, kEndColour, s.endColour);
        return Attrib::Instance(c, nullptr);
    }
    std::unique_ptr<TestAttributeDatabase> db;
    Attrib::Collection* wet = nullptr;
    uint32_t key = 100;
};

TEST_F(DynamicSurfaceTest, SixtyFifthPatchReplacesTheFirstOfTheLiveList)
{
    const Attrib::Instance r = Record(Spec{});
    // Centres 10 apart with radius 2 never overlap, so a lookup at one centre can only meet that
    // patch.
    for (int i = 0; i < 64; ++i)
        DynamicSurface::Add(bVector3{float(i) * 10, 0, 0}, bVector3{0, 1, 0}, r);
    ASSERT_EQ(DynamicSurface::LiveCount(), 64);
    const DynamicSurface* first = DynamicSurface::First();
    EXPECT_EQ(first->Position().x, 0.0f);
    DynamicSurface::Add(bVector3{1000, 0, 0}, bVector3{0, 1, 0}, r);
    EXPECT_EQ(DynamicSurface::LiveCount(), 64);
    EXPECT_EQ(DynamicSurface::First()->Position().x, 10.0f);
    EXPECT_EQ(DynamicSurface::Find(bVector3{0, 0, 0}), nullptr) << "the replaced patch left the index";
    EXPECT_NE(DynamicSurface::Find(bVector3{1000, 0, 0}), nullptr);
    // An accessor without a record adds nothing (after making room).
    DynamicSurface::Add(bVector3{0, 0, 0}, bVector3{0, 1, 0}, Attrib::Instance());
    // Room is made before the record is looked at: the list was full at 64, its first patch was
    // dropped, and nothing took its place.
    EXPECT_EQ(DynamicSurface::LiveCount(), 63);
}

TEST_F(DynamicSurfaceTest, FindLooksFromHalfAUnitBelowToTwoAndAHalfAbove)
{
    DynamicSurface::Add(bVector3{5, 10, 5}, bVector3{0, 1, 0}, Record(Spec{}));
    // The patch is at height 10, so points from 9.5 up to, but not including, 12.5 are in reach.
    // In the last case each axis is only 1.5 off, but the distance is about 2.12, beyond the
    // radius of 2.
    struct Case {
        bVector3 point;
        bool found;
    } cases[] = {
        {{5, 12, 5}, true},     // 2 above
        {{5, 9, 5}, false},     // 1 below
        {{5, 9.6f, 5}, true},   // within half a unit below
        {{5, 12.5f, 5}, false}, // the upper bound is open
        {{6.9f, 10, 5}, true},  // inside the radius
        {{5, 10, 7.1f}, false}, // outside it
        {{6.5f, 10, 6.5f}, false}, // inside the box, outside the circle
    };
    for (const Case& c : cases)
        EXPECT_EQ(DynamicSurface::Find(c.point) != nullptr, c.found) << c.point.x << "," << c.point.y << "," << c.point.z;
    Attrib::Instance surface;
    ASSERT_TRUE(DynamicSurface::GetSurfaceAt(bVector3{5, 10, 5}, &surface));
    EXPECT_EQ(surface.GetCollection(), wet);
}

TEST_F(DynamicSurfaceTest, PatchWithoutSurfaceIsDrawnButNeverFound)
{
    Spec s;
    s.surface = false;
    DynamicSurface::Add(bVector3{0, 0, 0}, bVector3{0, 1, 0}, Record(s));
    EXPECT_EQ(DynamicSurface::LiveCount(), 1);
    EXPECT_FALSE(DynamicSurface::First()->IsIndexed());
    EXPECT_EQ(DynamicSurface::Find(bVector3{0, 0, 0}), nullptr);
    // A null output is accepted here because no surface is found to write to it.
    EXPECT_FALSE(DynamicSurface::GetSurfaceAt(bVector3{0, 0, 0}, nullptr));
}

TEST_F(DynamicSurfaceTest, RadiusAndColourFollowTheCurveOverTheLifetime)
{
    Spec grows;
    grows.startRadius = 1, grows.endRadius = 3;
    grows.startColour = 0x000000FF, grows.endColour = 0x00FF00FF;
    DynamicSurface::Add(bVector3{0, 0, 0}, bVector3{0, 1, 0}, Record(grows));
    DynamicSurface::Add(bVector3{50, 0, 0}, bVector3{0, 1, 0}, Record(Spec{}));
    DynamicSurface* a = DynamicSurface::First();
    // Both patches have the same lifetime, so the one added second follows the first.
    DynamicSurface* steady = a->Next();
    EXPECT_EQ(a->Radius(), 1.0f);
    EXPECT_EQ(a->Colour(), 0x000000FFu);
    // Half of the lifetime of 10 gives a curve value of 0.5: the radius is 1 + 0.5 * (3 - 1) = 2,
    // and the changing colour channel is 0.5 * 255 = 127.5, stored as 0x7F.
    DynamicSurface::UpdateAll(5.0f);
    EXPECT_FLOAT_EQ(a->Radius(), 2.0f);
    EXPECT_EQ(a->Colour(), 0x007F00FFu) << "channel 2 at 127.5 is truncated";
    EXPECT_EQ(steady->Radius(), 2.0f) << "equal radii keep the radius";
    EXPECT_EQ(steady->Colour(), 0x10203040u) << "equal colours keep the colour";
    // The total now equals the lifetime exactly, which already counts as expired. Neither patch
    // pointer may be used after this call.
    DynamicSurface::UpdateAll(5.0f);
    EXPECT_EQ(DynamicSurface::LiveCount(), 0) << "both ran out";
}

TEST_F(DynamicSurfaceTest, LiveListStaysOrderedByRemainingTime)
{
    Spec longer;
    longer.minLife = longer.maxLife = 30;
    DynamicSurface::Add(bVector3{0, 0, 0}, bVector3{0, 1, 0}, Record(longer));
    DynamicSurface::Add(bVector3{9, 0, 0}, bVector3{0, 1, 0}, Record(Spec{}));
    // After this step 29 and 9 remain, so the patch added second has to come first.
    DynamicSurface::UpdateAll(1.0f);
    EXPECT_EQ(DynamicSurface::First()->Position().x, 9.0f);
    EXPECT_EQ(DynamicSurface::First()->Next()->Position().x, 0.0f);
}

TEST_F(DynamicSurfaceTest, PatchLiesOnTheConvertedNormal)
{
    // A ground normal along the simulation's x axis is the world's -y axis: the patch's z axis.
    DynamicSurface::Add(bVector3{0, 0, 0}, bVector3{1, 0, 0}, Record(Spec{}));
    const bVector4 q = DynamicSurface::First()->Orientation();
    // z axis of the rotation: (2(xz + wy), 2(yz - wx), 1 - 2(x^2 + y^2)).
    EXPECT_NEAR(2 * (q.x * q.z + q.w * q.y), 0.0f, 1e-5f);
    // With the lines around it this compares the rotated z axis with (0, -1, 0). Each term
    // multiplies two quaternion components, so q and -q, which are the same rotation, both pass.
    EXPECT_NEAR(2 * (q.y * q.z - q.w * q.x), -1.0f, 1e-5f);
    EXPECT_NEAR(1 - 2 * (q.x * q.x + q.y * q.y), 0.0f, 1e-5f);
}

// ---- small tables ----

TEST(WorldTables, SurfaceEffectTriggerChunkRoundTrips)
{
    EXPECT_EQ(bChunkIdFromName("BCHUNK_SURFACE_EFFECT_TRIGGER", false), SurfaceEffectTriggers::kChunkId);
    nrtools::SurfaceEffectTriggerRecord a{}, b{};
    // Index 95 is the last entry of a record, so setting it along with b[0] shows where one record
    // ends and the next begins.
    a[0] = 1, a[95] = 2, b[0] = 3;
    nrtools::ChunkWriter w;
    nrtools::WriteSurfaceEffectTriggerChunk(w, {a, b});
    world_test::AlignedBytes bytes(w.Take());
    EXPECT_EQ(SurfaceEffectTriggers::Load(nullptr), 0);
    ASSERT_EQ(SurfaceEffectTriggers::Load(bytes.Chunk()), 1);
    ASSERT_EQ(SurfaceEffectTriggers::Count(), 2u);
    EXPECT_EQ(SurfaceEffectTriggers::Table()[0], 1);
    EXPECT_EQ(SurfaceEffectTriggers::Table()[95], 2);
    // The table is flat: record i starts at 96 * i, so entry 96 is b[0].
    EXPECT_EQ(SurfaceEffectTriggers::Table()[96], 3);
    // Unloading comes while the chunk's bytes are still alive, and resets both the count and the
    // table pointer.
    EXPECT_EQ(SurfaceEffectTriggers::Unload(bytes.Chunk()), 1);
    EXPECT_EQ(SurfaceEffectTriggers::Count(), 0u);
    EXPECT_EQ(SurfaceEffectTriggers::Table(), nullptr);
    // The chunk loader table finds it by its id.
    SurfaceEffectTriggers::RegisterChunkLoader();
    EXPECT_NE(bFindChunkLoader(SurfaceEffectTriggers::kChunkId), nullptr);
}

TEST(WorldTables, NamesKeysAndSuffixes)
{
    ASSERT_NE(DamageZoneNames::Get(0), nullptr);
    EXPECT_STREQ(DamageZoneNames::Get(0)->name, "DZ_FRONT");
    EXPECT_STREQ(DamageZoneNames::Get(9)->name, "DZ_BOTTOM");
    EXPECT_EQ(DamageZoneNames::Get(4)->key, Attrib::StringToKey("DZ_LFRONT"));
    // Valid zones are 0 to 9; the index just past them gives null, so callers have to check.
    EXPECT_EQ(DamageZoneNames::Get(10), nullptr);
    EXPECT_EQ(DamageLevelKeys::GetA(0), 0x5E6906CDu);
    EXPECT_EQ(DamageLevelKeys::GetA(6), 0x95D2A082u);
    EXPECT_EQ(DamageLevelKeys::GetB(3), 0xA0021482u);
    // Here an index without a key gives 0, not an error.
    EXPECT_EQ(DamageLevelKeys::GetB(7), 0u);
    EXPECT_EQ(WorldTime::GetTimeOfDay(), 0);
    EXPECT_STREQ(WorldTime::GetSuffix(0), "");
    EXPECT_STREQ(WorldTime::GetSuffix(1), "_Sunset");
    // Index 2 gives a placeholder text, not null or an empty suffix.
    EXPECT_STREQ(WorldTime::GetSuffix(2), "THIS_IS_NOT_A_TIME_OF_DAY_SUFFIX");
    EXPECT_TRUE(WorldTime::IsConsolePlatform("xbox"));
    EXPECT_TRUE(WorldTime::IsConsolePlatform("PSX2"));
    EXPECT_FALSE(WorldTime::IsConsolePlatform("PC"));
}

} // namespace
