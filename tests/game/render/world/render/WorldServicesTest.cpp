/*
 * Checks world render helpers against numbers worked out by hand: packed points, scenery sway, sun
 * overrides, road clamping, projection, rain and section heights. The height tests build their
 * world as bytes: HeightWorldStream writes a section pack and the height sets, VisSecLoadedStream
 * loads them, and SectionTriangleSet or SectionHeightQuery then reads the result. The sway clock,
 * sun info, player rain and ocean texture are shared by the whole process. Tests that use them
 * therefore set a known state first and put a neutral one back at the end.
 */
#include "game/render/world/WorldServices.h"

#include "formats/HeightSetWriter.h"
#include "formats/VisibleSectionWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/world/VisibleSection.h"
#include "game/render/world/VisibleSectionFixture.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/world/WorldLight.h"

#include <gtest/gtest.h>

#include <cmath>

using nrtools::ChunkWriter;
using nrtools::HeightSetDesc;
using nrtools::HeightTriangleDesc;

namespace {

TEST(WorldLightServices, DecodePackedPointTakesQuarterAndSixteenthUnits)
{
    // The array holds the x values of all three points, then the y values, then the z values.
    // Point 0 is (4, -4, 16): x and y count quarters and z counts sixteenths, which gives (1, -1,
    // 1). Point 2 is (12, 4, 48), so (3, 1, 3).
    const int16_t packed[9] = {4, 8, 12, -4, 0, 4, 16, 32, 48};
    bVector3 p0{9, 9, 9}, p2{9, 9, 9};
    DecodePackedPoint(packed, &p0, 0);
    DecodePackedPoint(packed, &p2, 2);
    EXPECT_EQ(p0, (bVector3{1.0f, -1.0f, 1.0f}));
    EXPECT_EQ(p2, (bVector3{3.0f, 1.0f, 3.0f}));

    // The 7s mark the fourth column, so a decoder that wrote four floats a row would show. Row 1
    // comes from (8, 0, 32): 8 / 4 = 2, 0, 32 / 16 = 2.
    float rows[3][4] = {{0, 0, 0, 7}, {0, 0, 0, 7}, {0, 0, 0, 7}};
    DecodePackedPoints(packed, rows);
    EXPECT_FLOAT_EQ(rows[1][0], 2.0f);
    EXPECT_FLOAT_EQ(rows[1][1], 0.0f);
    EXPECT_FLOAT_EQ(rows[1][2], 2.0f);
    EXPECT_FLOAT_EQ(rows[2][3], 7.0f); // the fourth column is untouched

    bVector3 untouched{5, 5, 5};
    // Only indices 0 to 2 name a point; index 3 must leave the output as it was.
    DecodePackedPoint(packed, &untouched, 3);
    EXPECT_EQ(untouched, (bVector3{5, 5, 5}));
}

TEST(WorldLightServices, SwayClockRestartsAtZeroPastFullCircle)
{
    // The clock values are in degrees and the frame time is in seconds.
    struct SwayClockCase {
        float start, frame, expected;
    };
    const SwayClockCase cases[] = {
        {359.99f, 0.1f, 0.0f},   // 360.99 > 360: 0, not 0.99
        {100.0f, 0.5f, 105.0f},  // 10 degrees a second
        {100.0f, 0.0f, 100.01f}, // a frame time of 0 counts as 0.001
        {355.0f, 0.5f, 360.0f},  // exactly 360 is not above it
    };
    for (const SwayClockCase& c : cases) {
        // Every case starts from its own clock value, so the cases don't depend on their order.
        SetScenerySwayClock(c.start);
        AdvanceScenerySwayClock(c.frame);
        EXPECT_NEAR(ScenerySwayClock(), c.expected, 1e-3f) << c.start << " + " << c.frame;
    }
    // Later tests share this clock, so it goes back to 0.
    SetScenerySwayClock(0.0f);
}

TEST(WorldLightServices, SwayAmplitudeUsesDefaultsForZeroSizeAndSpeed)
{
    // With a speed of 5 the clock gives 5 * 18 = 90 degrees, where the sine is 1, so the amplitude
    // is simply a quarter of the size.
    SetScenerySwayClock(18.0f);
    // size 3 and speed 5 by default: 3 * 0.25 * sin(0 + 5 * 18) = 0.75.
    EXPECT_NEAR(ScenerySwayAmplitude(0.0f, 0.0f, 0.0f), 0.75f, 1e-5f);
    EXPECT_NEAR(ScenerySwayAmplitude(0.0f, 2.0f, 5.0f), 0.5f, 1e-5f); // 2 * 0.25 * sin(90)
    EXPECT_FLOAT_EQ(ScenerySwayPhase(7.0f), 60.0f);
    bMatrix4 m;
    ComputeScenerySway(&m, 0.0f, bVector3{0, 0, 0}, 0.0f, 0.0f);
    // A rotation keeps its rows unit length.
    EXPECT_NEAR(m.v0.x * m.v0.x + m.v0.y * m.v0.y + m.v0.z * m.v0.z, 1.0f, 1e-5f);
    SetScenerySwayClock(0.0f);
}

TEST(WorldLightServices, SunOverrideKeepsOnlyTheNewValues)
{
    // This is a reference to the shared sun, not a copy, so every change below lasts until the
    // final Reset.
    SunInfo& sun = GetWorldSunInfo();
    sun.Reset();
    EXPECT_FLOAT_EQ(sun.H, 0.001f);
    EXPECT_EQ(sun.lightSetup, 16);
    EXPECT_FLOAT_EQ(sun.lightBlendRate, 0.5f);
    // The first override is set and cleared so that old values are left in the fields; the second
    // one must then replace all three of them, not just switch the override back on.
    sun.SetOverride(10.0f, 2.0f, 30.0f);
    sun.ClearOverride();
    EXPECT_FALSE(sun.overrideOn);
    EXPECT_FLOAT_EQ(sun.overrideAngle1, 10.0f); // the stored values stay
    sun.SetOverride(40.0f, 5.0f, 60.0f);
    EXPECT_TRUE(sun.overrideOn);
    EXPECT_FLOAT_EQ(sun.overrideAngle1, 40.0f);
    EXPECT_FLOAT_EQ(sun.overrideValue, 5.0f);
    EXPECT_FLOAT_EQ(sun.overrideAngle2, 60.0f);
    // A full turn is 65536 steps, so 0x4000 (16384) is a quarter of it: 90 degrees.
    EXPECT_FLOAT_EQ(AngleToDegrees(0x4000), 90.0f);
    sun.Reset();
}

// A section 5 boundary over (0..100, 0..100) with its visible-section record.
std::vector<uint8_t> HeightWorldStream(const std::vector<HeightSetDesc>& sets)
{
    // Section 5 gets both a boundary and a record. The boundary is what lets a plain point be
    // matched to a section number, and the record's list names only the section itself.
    nrtools::VisibleSectionPackDesc pack;
    nrtools::DrivableBoundaryDesc b;
    b.section = 5;
    b.points = {{0.0f, 0.0f}, {100.0f, 0.0f}, {100.0f, 100.0f}, {0.0f, 100.0f}};
    pack.boundaries.push_back(b);
    nrtools::VisibleSectionDesc r;
    r.number = 5;
    r.list = {5};
    r.capacity = 2;
    pack.records.push_back(r);
    ChunkWriter out;
    nrtools::WriteVisibleSectionPack(out, pack);
    // The sets follow the section pack in the order given, and tests rely on that order when they
    // index Loaded().
    for (const HeightSetDesc& s : sets)
        nrtools::WriteHeightSet(out, s);
    return out.Take();
}

HeightTriangleDesc HeightTri(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz)
{
    HeightTriangleDesc t;
    // Vertex order is kept as passed; index i picks the vertex and k the axis.
    const float v[3][3] = {{ax, ay, az}, {bx, by, bz}, {cx, cy, cz}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            t.vertex[i][k] = v[i][k];
    return t;
}

TEST(SectionHeightSets, HeightFollowsTheTrianglePlaneAndKeepsTheLastHeightOutside)
{
    HeightSetDesc set;
    set.sectionId = 5;
    // z = 10 + x / 10 over the lower-left half of (0..50)^2.
    set.triangles.push_back(HeightTri(0, 0, 10, 50, 0, 15, 0, 50, 10));
    // Constructing the stream loads the world, so Loaded() can be read on the next line.
    VisSecLoadedStream stream(HeightWorldStream({set}));
    ASSERT_EQ(SectionTriangleSet::Loaded().size(), 1u);
    EXPECT_EQ(SectionTriangleSet::Loaded()[0]->triangles.size(), 1u);

    SectionHeightQuery q;
    bool found = false;
    bVector3 n{0, 0, 0};
    // At x = 20 the plane gives 10 + 20 / 10 = 12; y has no effect on this slope.
    EXPECT_NEAR(q.GetHeight(bVector3{20.0f, 10.0f, 0.0f}, &n, &found), 12.0f, 1e-4f);
    EXPECT_TRUE(found);
    // The returned normal must point up and have unit length, whatever the size of the triangle.
    EXPECT_GT(n.z, 0.0f);
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);

    // Outside every triangle (but inside the section): the previous height, not found.
    EXPECT_NEAR(q.GetHeight(bVector3{45.0f, 45.0f, 0.0f}, nullptr, &found), 12.0f, 1e-4f);
    // The point has x + y = 90, well past the long edge at x + y = 50. The 12 is only the height
    // left from the query before, so callers must look at found to tell it from a real hit.
    EXPECT_FALSE(found);
    // A miss also drops the remembered triangle, so the next query has to search again.
    EXPECT_FALSE(q.HasCachedTriangle());
    // Inside again: found anew.
    EXPECT_NEAR(q.GetHeight(bVector3{10.0f, 5.0f, 0.0f}, nullptr, &found), 11.0f, 1e-4f);
    // The expected 11 (10 + 10 / 10) differs from the remembered 12, so a stale answer could not
    // pass.
    EXPECT_TRUE(found);
    // Outside the section altogether.
    EXPECT_EQ(SectionTriangleSet::Find(bVector3{500.0f, 500.0f, 0.0f}), nullptr);
}

TEST(SectionHeightSets, PointInSectionWithoutSetFindsNothing)
{
    HeightSetDesc other;
    // The set belongs to section 9, while the only boundary in the stream is that of section 5.
    other.sectionId = 9;
    other.triangles.push_back(HeightTri(0, 0, 0, 50, 0, 0, 0, 50, 0));
    VisSecLoadedStream stream(HeightWorldStream({other}));
    // The point lies in section 5, which has no set, so the search must not fall back on a
    // triangle of another section even though one covers the point.
    EXPECT_EQ(SectionTriangleSet::Find(bVector3{10.0f, 10.0f, 0.0f}), nullptr);
    // Naming the section skips the boundary lookup, so the same point does reach the set.
    EXPECT_NE(SectionTriangleSet::FindInSection(9, bVector3{10.0f, 10.0f, 0.0f}), nullptr);
}

TEST(SectionHeightSets, VerticalTriangleReportsNotFound)
{
    HeightSetDesc set;
    set.sectionId = 5;
    // All three vertices lie on the line x = y, so seen from above the triangle is a segment, and
    // (70, 70) is on it. Solving its plane for z would divide by zero.
    set.triangles.push_back(HeightTri(60, 60, 0, 80, 80, 0, 60, 60, 5)); // n.z = 0
    VisSecLoadedStream stream(HeightWorldStream({set}));
    SectionHeightQuery q;
    // Starts as true so that the query has to write false itself.
    bool found = true;
    const float h = q.GetHeight(bVector3{70.0f, 70.0f, 0.0f}, nullptr, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(h, 0.0f);
    // An infinity or NaN stored here would come back as the height of later misses, so the
    // remembered height must stay finite.
    EXPECT_TRUE(std::isfinite(q.LastHeight()));
}

TEST(SectionHeightSets, CountPastTheChunkKeepsWhatTheChunkHolds)
{
    HeightSetDesc set;
    set.sectionId = 5;
    set.triangles.push_back(HeightTri(0, 0, 0, 50, 0, 0, 0, 50, 0));
    // The written count claims 100000 triangles while the chunk holds one; the loader must go by
    // the bytes that are there.
    set.countOverride = 100000;
    HeightSetDesc empty;
    empty.sectionId = 7;
    // A negative count must be taken as none, not turned into a huge unsigned number.
    empty.countOverride = -3;
    VisSecLoadedStream stream(HeightWorldStream({set, empty}));
    // The set without triangles is still registered, in second place.
    ASSERT_EQ(SectionTriangleSet::Loaded().size(), 2u);
    EXPECT_EQ(SectionTriangleSet::Loaded()[0]->triangles.size(), 1u);
    EXPECT_TRUE(SectionTriangleSet::Loaded()[1]->triangles.empty());
    stream.Unload();
    EXPECT_TRUE(SectionTriangleSet::Loaded().empty());
}

TEST(WorldRain, ResetViewRainInitialisesBothPlayerViews)
{
    // Rain may be left from another test; with none present the first reset covers the case of
    // null views.
    ViewPlat::DestroyPlayerRain(0);
    ViewPlat::DestroyPlayerRain(1);
    ResetViewRain(); // no rain yet: nothing happens
    ViewPlat::Rain* a = ViewPlat::CreatePlayerRain(0);
    ViewPlat::Rain* b = ViewPlat::CreatePlayerRain(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->bytes[15], 254);
    EXPECT_EQ(a->colours[3][3], 56);
    // Changes one field so that the reset has something to undo; without it the check for 0 could
    // pass on a value that was never touched.
    a->stateValue = 7;
    ResetViewRain();
    for (ViewPlat::Rain* r : {a, b}) {
        EXPECT_EQ(r->stateValue, 0);
        EXPECT_EQ(r->dropBudget, 350);
        EXPECT_EQ(r->slotBudget[1], 350);
        EXPECT_TRUE(r->active);
        EXPECT_EQ(r->dropTexture, bStringHash("RAINDROP"));
        EXPECT_FLOAT_EQ(r->size[3], 0.15f);
    }
    // The clock's range includes 0 and excludes 5400.
    EXPECT_GE(EffectsClockSeconds(), 0.0f);
    EXPECT_LT(EffectsClockSeconds(), 5400.0f);
    ViewPlat::DestroyPlayerRain(0);
    ViewPlat::DestroyPlayerRain(1);
}

// The view wiring gives each player view its rain (weighted to its own view slot), so the track's
// reset reaches them; wiring again keeps the objects and their state.
TEST(WorldRain, TheViewWiringGivesEachPlayerViewItsRainOnce)
{
    // Starts without rain, so the wiring has to create both objects.
    ViewPlat::DestroyPlayerRain(0);
    ViewPlat::DestroyPlayerRain(1);
    ViewPlat::WirePlayerViewRain();
    ViewPlat::Rain* first = ViewPlat::GetPlayerRain(0);
    ViewPlat::Rain* second = ViewPlat::GetPlayerRain(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Player 0 is weighted to slot 1 and player 1 to slot 2: the slot is the player index plus
    // one.
    EXPECT_FLOAT_EQ(first->slotWeight[1], 1.0f);
    EXPECT_FLOAT_EQ(second->slotWeight[2], 1.0f);
    EXPECT_FLOAT_EQ(first->intensity, 0.0f);
    // A value the wiring would not set itself, so finding it afterwards proves that the object was
    // neither rebuilt nor reset.
    first->intensity = 0.5f;
    ViewPlat::WirePlayerViewRain();
    EXPECT_EQ(ViewPlat::GetPlayerRain(0), first);
    EXPECT_EQ(ViewPlat::GetPlayerRain(1), second);
    EXPECT_FLOAT_EQ(first->intensity, 0.5f);
    ResetViewRain();
    EXPECT_TRUE(first->active);
    EXPECT_TRUE(second->active);
    ViewPlat::DestroyPlayerRain(1);
    ViewPlat::WirePlayerViewRain(); // only the missing one is made
    EXPECT_EQ(ViewPlat::GetPlayerRain(0), first);
    EXPECT_NE(ViewPlat::GetPlayerRain(1), nullptr);
    ViewPlat::DestroyPlayerRain(0);
    ViewPlat::DestroyPlayerRain(1);
}

} // namespace

namespace {

TEST(WorldRoadClamp, ClampsToTheEdgeLessTheMargin)
{
    // The centre is the origin and the half width is 5. The limit is the half width less the
    // margin: 4 for a margin of 1, 3 for a margin of 2, and -1 for a margin of 6.
    const bVector3 first{-5.0f, 0.0f, 0.0f}, second{5.0f, 0.0f, 0.0f}; // a road 10 m wide along y
    struct RoadClampCase {
        bVector3 in;
        float margin;
        bVector3 out;
    };
    const RoadClampCase cases[] = {
        {{1.0f, 3.0f, 0.0f}, 1.0f, {1.0f, 3.0f, 0.0f}},  // inside: untouched
        {{7.0f, 3.0f, 2.0f}, 1.0f, {4.0f, 0.0f, 0.0f}},  // past the second edge: m + n x 4 (y and z too)
        {{-9.0f, 0.0f, 0.0f}, 2.0f, {-3.0f, 0.0f, 0.0f}}, // past the first edge
        // A margin over half the width: both tests apply; the first edge point's clamp stands, on
        // the second edge point's side of the centre (limit -1 along -x is +1 along x).
        {{0.0f, 0.0f, 0.0f}, 6.0f, {1.0f, 0.0f, 0.0f}},
    };
    for (const RoadClampCase& c : cases) {
        // The clamp changes its point in place, so it works on a copy and the case stays intact
        // for the messages.
        bVector3 p = c.in;
        KeepOnRoadBetween(p, first, second, c.margin);
        EXPECT_NEAR(p.x, c.out.x, 1e-5f) << c.in.x << " margin " << c.margin;
        EXPECT_NEAR(p.y, c.out.y, 1e-5f);
        EXPECT_NEAR(p.z, c.out.z, 1e-5f);
    }
    bVector3 p{0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(KeepOnRoad(p, bVector3{1.0f, 0.0f, 0.0f}, 1.0f)); // no road loaded
}

} // namespace

namespace {

TEST(WorldLightServices, ProjectOffsetPointsSpansTheOffsetSquare)
{
    bMatrix4 view, proj;
    bIdentityMatrix(&view);
    bIdentityMatrix(&proj);
    // Points are row vectors, so this entry feeds z into w, and clearing the last diagonal entry
    // removes the constant 1.
    proj.At(2, 3) = 1.0f; // w = z
    proj.At(3, 3) = 0.0f;
    float x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(ProjectOffsetPoints(view, proj, bVector3{1.0f, 1.0f, 2.0f}, &x, &y, &w, &h));
    EXPECT_FLOAT_EQ(x, 0.4f);  // (1 - 0.2) / 2
    EXPECT_FLOAT_EQ(y, 0.6f);  // (1 + 0.2) / 2
    // The size is a signed span from the first corner: x runs from 0.4 to 0.6, while y runs from
    // 0.6 to 0.4 and so gives a negative height.
    EXPECT_FLOAT_EQ(w, 0.2f);
    EXPECT_FLOAT_EQ(h, -0.2f);
    // A depth of 0 makes w 0, which leaves nothing to divide by, so the call reports failure.
    EXPECT_FALSE(ProjectOffsetPoints(view, proj, bVector3{1.0f, 1.0f, 0.0f}, &x, &y, &w, &h));
}

} // namespace

namespace {

TEST(WorldRain, SceneryObjectSwaysAboutTheWindAndKeepsItsPosition)
{
    // Without rain for player 0 there is no wind to read, so the default sway axis applies.
    ViewPlat::DestroyPlayerRain(0);
    SetScenerySwayClock(18.0f);
    bMatrix4 m;
    bIdentityMatrix(&m);
    // Row 3 is the position. Its values are large, so a rotation applied to it as well would show
    // at once.
    m[3] = bVector4{100.0f, 200.0f, 5.0f, 1.0f};
    SwaySceneryObject(&m, 0, 0, 0); // amplitude 0.75 degrees
    EXPECT_FLOAT_EQ(m.At(3, 0), 100.0f);
    EXPECT_FLOAT_EQ(m.At(3, 2), 5.0f);
    EXPECT_NE(m.At(0, 1), 0.0f); // turned about z as well
    // The x axis (the default sway axis) is also turned about z only: no tilt into z.
    EXPECT_NEAR(m.At(0, 2), 0.0f, 1e-6f);

    // With wind along y the object tilts about y (x gains a z part).
    ViewPlat::Rain* rain = ViewPlat::CreatePlayerRain(0);
    rain->wind = bVector3{0.0f, 3.0f, 0.0f};
    // The first sway turned this matrix in place, so the wind case starts from identity again to
    // keep that turn out of the result.
    bIdentityMatrix(&m);
    SwaySceneryObject(&m, 0, 0, 0);
    EXPECT_GT(std::fabs(m.At(0, 2)), 1e-4f);
    // Removes the wind along with the rain, so later tests get the default axis again.
    ViewPlat::DestroyPlayerRain(0);
    SetScenerySwayClock(0.0f);
}

} // namespace

namespace {

TEST(WorldLightServices, OceanReflectionFallsBackToTheDefaultTexture)
{
    SetOceanReflectionTexture(nullptr);
    EXPECT_EQ(GetOceanReflectionTexture(), eGetDefaultTexture());
    // Only the address matters here: the test compares pointers and does not read the block as a
    // texture. It is static, so the address stays valid after the test returns.
    alignas(16) static uint8_t fakeTexture[256] = {};
    auto* held = reinterpret_cast<TextureInfo*>(fakeTexture);
    SetOceanReflectionTexture(held);
    EXPECT_EQ(GetOceanReflectionTexture(), held);
    // Takes the made-up pointer out of the shared slot, so that nothing later draws with it.
    SetOceanReflectionTexture(nullptr);
}

} // namespace
