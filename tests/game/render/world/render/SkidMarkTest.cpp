#include "game/render/world/SkidMark.h"

#include "game/render/device/eView.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/sprites/XSpriteList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct SkidCamera final : eCameraMover {
    eCamera camera;
    int GetType() const override { return 1; }
    const eCamera* GetCamera() const override { return &camera; }
};

// A view whose camera sits at `eye` looking along +z, with no frustum planes. Its pixel scale is
// 10, or with `realScale` the one a 90-degree projection gives (large enough for clans to show).
struct SkidView final : eView {
    explicit SkidView(bVector3 eye = {0.0f, 0.0f, -1000.0f}, bool realScale = false) : eView(1)
    {
        if (realScale) {
            bMatrix4 identity;
            bIdentityMatrix(&identity);
            BuildMatrices(identity, 16384, 0.5f, 10000.0f, 1.0f, 1.0f);
        }
        for (bVector4& p : Matrices().planes)
            p = bVector4{0.0f, 0.0f, 0.0f, 0.0f};
        bIdentityMatrix(&Matrices().inverseView);
        Matrices().inverseView.v3 = bVector4{eye.x, eye.y, eye.z, 1.0f};
        SetCameraMover(&mover);
    }
    SkidCamera mover;
};

class SkidMarkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitClans();
        InitSkidSets(128);
        ClearSkidMarks();
        DestroyAllClans();
        SetSkidTickOverride(1000);
        for (int t = 0; t < 2; ++t) {
            eGetSkidList(t).Init(kSkidListSprites);
            eGetSkidList(t).AdvanceSlot();
        }
    }
    void TearDown() override
    {
        DestroyAllClans();
        SetSkidTickOverride(-1);
    }
    // The wheels' handles: they outlive every strip (TearDown destroys the strips first).
    SkidSet* h[200] = {};
    static uint32_t Drawn(int type)
    {
        XSpriteList& list = eGetSkidList(type);
        return list.Count(list.CurrentSlot());
    }
    static const eSpriteListVertex24* Vertices(int type)
    {
        XSpriteList& list = eGetSkidList(type);
        return reinterpret_cast<const eSpriteListVertex24*>(list.SlotVertices(list.CurrentSlot()));
    }
    static void Append(SkidSet** handle, float x, float y, int variant = 0, float strength = 1.0f)
    {
        AppendSkidPoint(handle, bVector3{x, y, 0.0f}, bVector3{0.0f, 0.25f, 0.0f}, 0, variant, strength);
    }
};

TEST_F(SkidMarkTest, CellKeysSplitAtMultiplesOf64)
{
    EXPECT_EQ(SkidCellCoordinate(-0.5f), -1);
    EXPECT_EQ(SkidCellCoordinate(63.9f), 0);
    EXPECT_EQ(SkidCellCoordinate(64.0f), 1);
    EXPECT_NE(SkidCellKey(-0.5f, 0.0f), SkidCellKey(63.9f, 0.0f));
    EXPECT_EQ(SkidCellKey(-0.5f, 0.0f), 0xFFFF);
    EXPECT_EQ(SkidCellKey(0.0f, 64.0f), 65536);
    // Far or broken coordinates stay in the last cell instead of overflowing.
    EXPECT_EQ(SkidCellCoordinate(1e9f), SkidCellCoordinate(32767.0f));
    EXPECT_EQ(SkidCellCoordinate(NAN), 0);
}

TEST_F(SkidMarkTest, StraightSkidMovesItsLastPointUntilTheRunPassesThree)
{
    SkidSet*& handle = h[0];
    Append(&handle, 0.0f, 0.0f);
    Append(&handle, 1.0f, 0.0f);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Count(), 2);
    // The run counts from the point before the moving one: 1.5 .. 3.0 replace the last point.
    for (float x = 1.5f; x <= 3.0f; x += 0.5f) {
        Append(&handle, x, 0.0f);
        EXPECT_EQ(handle->Count(), 2) << x;
        EXPECT_FLOAT_EQ(handle->Point(1).x, x);
    }
    Append(&handle, 3.5f, 0.0f); // run 3.5
    EXPECT_EQ(handle->Count(), 3);
    EXPECT_FLOAT_EQ(handle->Point(2).x, 3.5f);
    EXPECT_FLOAT_EQ(handle->Point(1).x, 3.0f);
}

// Points on a gentle curve (1 - cos of each turn about 0.0078), 0.5 apart.
std::vector<bVector3> SkidCurve(int n)
{
    std::vector<bVector3> points;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    for (int i = 0; i < n; ++i) {
        points.push_back(bVector3{x, y, 0.0f});
        x += 0.5f * std::cos(heading);
        y += 0.5f * std::sin(heading);
        heading += 0.125f;
    }
    return points;
}

TEST_F(SkidMarkTest, NinthPointStartsANewStripThatRepeatsTheEighth)
{
    SkidSet*& handle = h[0];
    const std::vector<bVector3> curve = SkidCurve(9);
    for (int i = 0; i < 8; ++i)
        Append(&handle, curve[i].x, curve[i].y);
    SkidSet* first = handle;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Count(), 8);
    Append(&handle, curve[8].x, curve[8].y);
    ASSERT_NE(handle, first);
    EXPECT_EQ(first->Owner(), nullptr);
    EXPECT_EQ(handle->Count(), 2);
    EXPECT_FLOAT_EQ(handle->Point(0).x, first->Point(7).x);
    EXPECT_FLOAT_EQ(handle->Point(0).y, first->Point(7).y);
    EXPECT_FLOAT_EQ(handle->Point(1).x, curve[8].x);
    EXPECT_EQ(SkidSetCount(), 2);
}

TEST_F(SkidMarkTest, SharpTurnEndsTheStripAndVariantChangeContinuesIt)
{
    SkidSet*& handle = h[0];
    Append(&handle, 0.0f, 0.0f);
    Append(&handle, 1.0f, 0.0f);
    SkidSet* strip = handle;
    Append(&handle, 1.0f, 1.0f); // 90 degrees
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(strip->Count(), 2);
    EXPECT_EQ(strip->Owner(), nullptr);
    Append(&handle, 2.0f, 2.0f);
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(handle, strip);
    EXPECT_EQ(handle->Count(), 1);

    SkidSet* before = handle;
    Append(&handle, 3.0f, 2.0f, 2);
    ASSERT_NE(handle, before);
    EXPECT_EQ(handle->Variant(), 2);
    EXPECT_FLOAT_EQ(handle->Point(0).x, 2.0f);
    EXPECT_FLOAT_EQ(handle->Point(1).x, 3.0f);
    EndSkidMark(&handle);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(SkidMarkTest, FullPoolEvictsTheLeastRecentlyDrawnAndClearsItsWheel)
{
    // 64 strips in a cell near the camera, 64 in a far cell the view does not draw.
    SkidSet** wheels = h;
    for (int i = 0; i < 64; ++i)
        Append(&wheels[i], float(i) + 0.5f, 1.0f);
    for (int i = 64; i < 128; ++i)
        Append(&wheels[i], 20000.0f + float(i - 64) * 0.5f, 1.0f);
    EXPECT_EQ(SkidSetCount(), 128);
    SkidView view(bVector3{32.0f, 1.0f, -5.0f}, true);
    DrawSkidMarks(view);
    // The near strips were drawn and moved to the front: the least recent is the first far one.
    Append(&wheels[128], 500.0f, 0.0f);
    EXPECT_EQ(SkidSetCount(), 128);
    EXPECT_EQ(wheels[64], nullptr);
    EXPECT_NE(wheels[0], nullptr);
    EXPECT_NE(wheels[128], nullptr);
    int cleared = 0;
    for (int i = 0; i < 129; ++i)
        cleared += wheels[i] == nullptr ? 1 : 0;
    EXPECT_EQ(cleared, 1);
}

TEST_F(SkidMarkTest, EvictionTakesTheBackOfTheStripList)
{
    SkidSet** wheels = h;
    for (int i = 0; i < 128; ++i)
        Append(&wheels[i], float(i) * 2.0f, 0.0f);
    // Without drawing, the first strip made is the least recent one.
    Append(&wheels[128], 500.0f, 0.0f);
    EXPECT_EQ(wheels[0], nullptr);
    for (int i = 1; i <= 128; ++i)
        EXPECT_NE(wheels[i], nullptr) << i;
}

TEST_F(SkidMarkTest, FadeFollowsThePixelSizeOfTheStrip)
{
    // Pixel size of a unit radius at distance d: int(10 / d).
    struct Case {
        float distance;
        bool drawn;
        int alpha; // strength 255 minus the fade
    };
    const Case cases[] = {
        {2.5f, false, 0},   // exactly 4
        {1.42f, true, 127}, // 7: fade 128
        {1.0f, true, 255},  // 10: fade 0
        {0.8f, true, 255},  // 12
    };
    for (const Case& c : cases) {
        ClearSkidMarks();
        DestroyAllClans();
        for (int t = 0; t < 2; ++t)
            eGetSkidList(t).AdvanceSlot();
        SkidSet*& handle = h[0];
        Append(&handle, 0.0f, 0.0f);
        Append(&handle, 0.01f, 0.0f);
        // The strip's centre is about (0.005, 0, 0); the camera stands back along z.
        const bVector3 centre = handle->Centre();
        const Clan* clan = FirstClan();
        ASSERT_NE(clan, nullptr);
        // Draw the clan directly: the clan's own size test needs a larger box.
        SkidView view(bVector3{centre.x, centre.y, centre.z - c.distance});
        const_cast<Clan*>(clan)->Draw(view);
        ASSERT_EQ(Drawn(0), c.drawn ? 1u : 0u) << c.distance;
        if (c.drawn) {
            EXPECT_EQ(int(Vertices(0)[0].colour >> 24), c.alpha) << c.distance;
        }
    }
}

TEST_F(SkidMarkTest, QuadCornersColoursAndCoordinates)
{
    SkidSet*& handle = h[0];
    AppendSkidPoint(&handle, bVector3{0.0f, 0.0f, 1.0f}, bVector3{0.0f, 0.5f, 0.0f}, 0, 1, 1.0f);
    AppendSkidPoint(&handle, bVector3{2.0f, 0.0f, 1.0f}, bVector3{0.0f, 0.25f, 0.0f}, 0, 1, 0.5f);
    SkidView view(bVector3{1.0f, 0.0f, 0.5f});
    handle->Draw(view, 0);
    ASSERT_EQ(Drawn(0), 1u);
    const eSpriteListVertex24* v = Vertices(0);
    EXPECT_FLOAT_EQ(v[0].y, 0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 0.25f);
    EXPECT_FLOAT_EQ(v[2].y, -0.25f);
    EXPECT_FLOAT_EQ(v[3].y, -0.5f);
    EXPECT_FLOAT_EQ(v[0].z, 1.05f);
    EXPECT_EQ(v[0].colour, 0xFF808080u);
    EXPECT_EQ(v[1].colour, 0x7F808080u);
    EXPECT_EQ(v[3].colour, 0xFF808080u);
    // Variant 1 of 4: the band 0.25 .. 0.5 across the mark.
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, 0.25f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 0.5f);
    // A fade larger than the strength clamps at 0.
    handle->Draw(view, 200);
    EXPECT_EQ(Vertices(0)[4 + 1].colour >> 24, 0u);
}

TEST_F(SkidMarkTest, SideBytesAndStrengthsAreClampedToTheirBytes)
{
    SkidSet*& handle = h[0];
    AppendSkidPoint(&handle, bVector3{0.0f, 0.0f, 0.0f}, bVector3{5.0f, -5.0f, NAN}, 0, 0, 3.0f);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->Point(0).side[0], 127);
    EXPECT_EQ(handle->Point(0).side[1], -128);
    EXPECT_EQ(handle->Point(0).side[2], 0);
    EXPECT_EQ(handle->Point(0).strength, 255);
    AppendSkidPoint(&handle, bVector3{1.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 0.0f}, 0, 0, -1.0f);
    EXPECT_EQ(handle->Point(1).strength, 0);
}

TEST_F(SkidMarkTest, ScrapeMarksGoToTheScrapeListWithJitteredHeights)
{
    SkidSet*& handle = h[0];
    AppendSkidPoint(&handle, bVector3{0.0f, 0.0f, 5.0f}, bVector3{0.0f, 0.25f, 0.0f}, 1, 0, 1.0f);
    AppendSkidPoint(&handle, bVector3{1.0f, 0.0f, 5.0f}, bVector3{0.0f, 0.25f, 0.0f}, 1, 0, 1.0f);
    ASSERT_EQ(handle->Type(), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_LE(std::fabs(handle->Point(i).z - 5.0f), 0.02f + 1e-6f);
    SkidView view(bVector3{0.5f, 0.0f, 4.5f});
    handle->Draw(view, 0);
    EXPECT_EQ(Drawn(1), 1u);
    EXPECT_EQ(Drawn(0), 0u);
}

TEST_F(SkidMarkTest, ClansGroupByCellAndClearKeepsThem)
{
    SkidSet*& a = h[0];
    SkidSet*& b = h[1];
    SkidSet*& c = h[2];
    Append(&a, 1.0f, 1.0f);
    Append(&b, 10.0f, 1.0f);
    Append(&c, 100.0f, 1.0f);
    EXPECT_EQ(ClanCount(), 2);
    EXPECT_EQ(FirstClan()->Key(), SkidCellKey(100.0f, 1.0f));
    ClearSkidMarks();
    EXPECT_EQ(SkidSetCount(), 0);
    EXPECT_EQ(ClanCount(), 2);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(c, nullptr);
    // More than 40 cells evict the least recently found clan with its strips.
    SkidSet** wheels = h + 10;
    for (int i = 0; i < 41; ++i)
        Append(&wheels[i], float(i) * 64.0f + 1.0f, 5000.0f);
    EXPECT_EQ(ClanCount(), 40);
    EXPECT_EQ(wheels[0], nullptr);
    EXPECT_NE(wheels[40], nullptr);
}

TEST_F(SkidMarkTest, DrawSkidMarksRestampsClansAfterThreeHundredTicks)
{
    SkidSet*& a = h[0];
    SkidSet*& b = h[1];
    Append(&a, 1.0f, 1.0f);
    Append(&a, 30.0f, 1.0f);
    Append(&b, 20000.0f, 1.0f);
    Append(&b, 20030.0f, 1.0f);
    ASSERT_EQ(FirstClan()->Key(), SkidCellKey(20000.0f, 1.0f));
    SetSkidTickOverride(1301);
    // A camera near the first clan only: the second clan is too small to be drawn.
    SkidView view(bVector3{15.0f, 1.0f, -1.0f}, true);
    DrawSkidMarks(view);
    EXPECT_EQ(FirstClan()->Key(), SkidCellKey(1.0f, 1.0f));
    EXPECT_EQ(FirstClan()->Stamp(), 1301);
    EXPECT_GE(Drawn(0), 1u);
    EXPECT_EQ(FirstSkidSet(), a);
}

// The pools are ready only with both of them; without the strip pool no mark is laid.
TEST(SkidMarkPoolTest, ReadyOnlyWithBothPoolsAndNoStripWithout)
{
    ReleaseSkidClans();
    ReleaseSkidSetPool();
    EXPECT_FALSE(SkidPoolsReady());
    SkidSet* handle = nullptr;
    AppendSkidPoint(&handle, bVector3{1.0f, 2.0f, 0.0f}, bVector3{0.0f, 0.25f, 0.0f}, 0, 0, 1.0f);
    EXPECT_EQ(handle, nullptr);
    InitClans();
    EXPECT_FALSE(SkidPoolsReady());
    InitSkidSets(128);
    EXPECT_TRUE(SkidPoolsReady());
    AppendSkidPoint(&handle, bVector3{1.0f, 2.0f, 0.0f}, bVector3{0.0f, 0.25f, 0.0f}, 0, 0, 1.0f);
    EXPECT_NE(handle, nullptr);
    EndSkidMark(&handle);
    DestroyAllClans();
}

TEST(SkidMarkVariantTest, SurfaceTable)
{
    const int expected[8] = {2, 1, 0, 3, 3, 2, 1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(SkidVariantForSurface(i), expected[i]);
    EXPECT_EQ(SkidVariantForSurface(8), 0);
    EXPECT_EQ(SkidVariantForSurface(-1), 0);
}

} // namespace

namespace {

// The skid managers hand their lists the renderer's two skid effects and their textures, so a
// list draws with the skid marks' own set-up (drawn with no set-up it would take whatever the
// draw before it left on the device); ending the skid sets keeps the effects and drops the textures.
TEST(SkidMarkListSetUp, EachManagersListDrawsWithItsOwnSkidEffect)
{
    eFixedEffectObjects& effects = BuildFixedEffectSchemas();
    ReleaseSkidSetPool();
    InitSkidSets(128);
    EXPECT_EQ(eGetSkidList(0).SkidEffect(), &effects.skid[0]);
    EXPECT_EQ(eGetSkidList(1).SkidEffect(), &effects.skid[1]);
    ReleaseSkidSetPool();
    EXPECT_EQ(eGetSkidList(0).SkidEffect(), &effects.skid[0]);
    InitSkidSets(128);
}

} // namespace
