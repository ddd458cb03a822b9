/*
 * Checks how the sky is drawn, how its textures are replaced, how its models are loaded and how
 * two visual styles are blended. RenderSky picks the dome and the scale from the view and leaves a
 * record that the tests read through LastSkyDraw. A pair of style numbers gives the hash keys that
 * BindSkyTextures turns into the replacement table of both domes, and VisualStyleState::Evaluate
 * sets that same pair from style data. The pair, the models, the solids and the frame buffer are
 * shared state, so tests that change the pair end by setting it back to 1, 1.
 */
#include "game/render/world/SkyDome.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/eFrameMalloc.h"
#include "game/render/device/eView.h"
#include "game/render/world/VisualStyle.h"
#include "formats/SkySolidWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/world/WorldServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

namespace {

// Gives each test a frame buffer of 65536 bytes, which RenderSky needs: with the buffer freed it
// returns false and draws nothing.
class SkyDomeDrawTest : public ::testing::Test {
protected:
    void SetUp() override { eFrameMallocBuffer::Init(1 << 16, 0); }
    void TearDown() override { eFrameMallocBuffer::Free(); }
};

TEST_F(SkyDomeDrawTest, MainViewsDrawTheDomeAtSevenTenthsOthersTheEnvironmentDome)
{
    struct SkyViewCase {
        int view;
        bool mainFlag;
        bool dome;
        float scale;
    };
    // Views 1, 2 and 18 draw the sky dome even without the main flag. For view 3 the flag switches
    // to the sky dome but keeps the mirror's own factor, so the scales multiply: 0.7 * 0.015 =
    // 0.0105.
    const SkyViewCase cases[] = {
        {1, false, true, 0.7f},      // player view 1 always draws the sky dome
        {1, true, true, 0.7f},
        {2, false, true, 0.7f},
        {18, false, true, 0.7f},
        {3, false, false, 0.015f},   // rear-view mirror without the main flag
        {3, true, true, 0.7f * 0.015f},
        {15, false, false, 0.015f},
        {21, false, false, 0.08f},
        {46, false, false, 0.08f},
        {8, false, false, 1.0f},
    };
    for (const SkyViewCase& c : cases) {
        eView view(c.view);
        ASSERT_TRUE(SkyDome::RenderSky(view, 1, c.mainFlag, bVector3{10, 20, 30}, 0.0f, 6)) << c.view;
        const SkyDome::SkyDraw& d = SkyDome::LastSkyDraw();
        EXPECT_EQ(d.domeDrawn, c.dome) << c.view;
        EXPECT_FLOAT_EQ(d.scale, c.scale) << c.view;
        // The heading is 0, so no rotation mixes into the diagonal and element (0, 0) is the scale
        // itself. The position in row 3 stays unscaled: x is 10 at every scale.
        EXPECT_FLOAT_EQ(d.matrix.At(0, 0), c.scale) << c.view;
        EXPECT_FLOAT_EQ(d.matrix.At(3, 0), 10.0f);
        EXPECT_FLOAT_EQ(d.matrix.At(3, 2), 30.0f);
    }
}

TEST_F(SkyDomeDrawTest, NothingWhileLoadingOrWithoutFrameRoom)
{
    eView view(1);
    const int before = SkyDome::SkyDrawCount();
    EXPECT_FALSE(SkyDome::RenderSky(view, 1, false, bVector3{0, 0, 0}, 0.0f, 4));
    EXPECT_FALSE(SkyDome::RenderSky(view, 3, false, bVector3{0, 0, 0}, 0.0f, 5));
    eFrameMallocBuffer::Free();
    // The arguments match the first refused call except for the 6, which draws in the other tests,
    // so only the freed buffer can stop this one.
    EXPECT_FALSE(SkyDome::RenderSky(view, 1, false, bVector3{0, 0, 0}, 0.0f, 6));
    EXPECT_EQ(SkyDome::SkyDrawCount(), before);
    // Gives TearDown a live buffer to free again.
    eFrameMallocBuffer::Init(1 << 16, 0);
}

TEST_F(SkyDomeDrawTest, SunHeadingTurnsTheDomeAboutZ)
{
    eView view(1);
    ASSERT_TRUE(SkyDome::RenderSky(view, 1, false, bVector3{0, 0, 0}, 90.0f, 6));
    const bMatrix4& m = SkyDome::LastSkyDraw().matrix;
    // A quarter turn moves the scale off the diagonal: 0.7 * cos 90 is 0 and 0.7 * sin 90 is 0.7.
    // The fabs below leaves the direction of the turn open.
    EXPECT_NEAR(m.At(0, 0), 0.0f, 1e-4f);
    EXPECT_NEAR(std::fabs(m.At(0, 1)), 0.7f, 1e-4f);
    EXPECT_FLOAT_EQ(m.At(2, 2), 0.7f); // z stays up
}

TEST(SkyDomeStyles, KeysFollowTheStylePair)
{
    SkyDome::SetSkyStyles(1, 1);
    SkyDome::BuildSkyStyleKeys();
    // A reference to the shared keys, so the later SetSkyStyles call shows through k without
    // fetching it again.
    const SkyDome::StyleKeys& k = SkyDome::CurrentStyleKeys();
    for (int row = 0; row < SkyDome::kKeyRows; ++row)
        EXPECT_EQ(k.style[row][0], k.base[row][0]) << row; // style 1 replaces base set 1 by itself
    // Columns are the two base sets, 01 and 02. Row 3 holds LAYER4 and row 4 the ENVMAP key.
    EXPECT_EQ(k.base[0][0], bStringHash("SKY_STYLE_01_LAYER1"));
    EXPECT_EQ(k.base[3][1], bStringHash("SKY_STYLE_02_LAYER4"));
    EXPECT_EQ(k.base[4][0], bStringHash("SKY_STYLE_01_ENVMAP"));

    // Cleared first, so that the flag seen below can only come from the change of pair.
    SkyDome::SetSkyKeysDirty(false);
    SkyDome::SetSkyStyles(3, 12);
    EXPECT_TRUE(SkyDome::SkyKeysDirty());
    EXPECT_EQ(k.style[1][0], bStringHash("SKY_STYLE_03_LAYER2"));
    EXPECT_EQ(k.style[4][1], bStringHash("SKY_STYLE_12_ENVMAP"));
    SkyDome::SetSkyKeysDirty(false);
    SkyDome::SetSkyStyles(3, 12); // the same pair: not dirty again
    EXPECT_FALSE(SkyDome::SkyKeysDirty());

    SkyDome::BindSkyTextures();
    const eTextureReplacementTable& t = SkyDome::ReplacementTable();
    // Five rows by two columns give ten entries, each mapping a base hash to the style hash in the
    // same place; entry 9 is row 4, column 1.
    ASSERT_EQ(t.Count(), 10);
    EXPECT_EQ(t.Entries()[0].sourceHash, k.base[0][0]);
    EXPECT_EQ(t.Entries()[0].replacementHash, k.style[0][0]);
    EXPECT_EQ(t.Entries()[9].sourceHash, k.base[4][1]);
    EXPECT_EQ(t.Entries()[9].replacementHash, k.style[4][1]);
    EXPECT_EQ(SkyDome::SkyDomeModel().GetReplacementTable(), &t);
    EXPECT_EQ(SkyDome::EnvMapDomeModel().GetReplacementTable(), &t);
    SkyDome::SetSkyStyles(1, 1);
}

TEST(SkyDomeModels, PlacingWithoutSolidFailsAndUnloadRestoresIdentity)
{
    eModel model;
    bMatrix4 m{};
    EXPECT_FALSE(SkyDome::PlaceSkyModel(model, m, 0x12345678u));
    SkyDome::LoadSkyModels(); // nothing loaded: the models stay unbound
    EXPECT_EQ(SkyDome::SkyDomeModel().GetNameHash(), 0u);
    SkyDome::UnloadSkyModels();
    EXPECT_FLOAT_EQ(SkyDome::SharedSkyMatrix().At(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(SkyDome::ThirdSkyMatrix().At(3, 3), 1.0f);
}

TEST(VisualStyleBlend, AnglesBlendTheShortWay)
{
    struct StyleAngleCase {
        float from, to, x, expected;
    };
    // From 350 to 10 the short way is +20, not -340: a quarter of it gives 355, and half gives
    // 360, which has to come back as 0. From 10 to 350 it is -20, so a quarter gives 5.
    const StyleAngleCase cases[] = {
        {350.0f, 10.0f, 0.5f, 0.0f}, {10.0f, 350.0f, 0.5f, 0.0f}, {350.0f, 10.0f, 0.25f, 355.0f},
        {10.0f, 350.0f, 0.25f, 5.0f}, {90.0f, 180.0f, 0.5f, 135.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
    };
    for (const StyleAngleCase& c : cases)
        EXPECT_NEAR(BlendVisualStyleAngle(c.from, c.to, c.x), c.expected, 1e-4f) << c.from << " -> " << c.to;
}

// A style collection in a map.
class MapStyleReader final : public IVisualStyleReader {
public:
    float fixed[2] = {0.0f, 0.0f};
    std::map<uint32_t, std::vector<float>> values;
    std::map<uint32_t, int32_t> ints;
    float Fixed(int index) const override { return fixed[index]; }
    // A missing key returns false and leaves out untouched. A stored value shorter than count
    // fills only its own elements and still returns true.
    bool Read(uint32_t key, float* out, int count) const override
    {
        const auto it = values.find(key);
        if (it == values.end())
            return false;
        for (int i = 0; i < count && i < int(it->second.size()); ++i)
            out[i] = it->second[size_t(i)];
        return true;
    }
    bool ReadInt(uint32_t key, int32_t* out) const override
    {
        const auto it = ints.find(key);
        if (it == ints.end())
            return false;
        *out = it->second;
        return true;
    }
};

TEST(VisualStyleBlend, EvaluateBlendsLightsColoursAndStyles)
{
    MapStyleReader from, to;
    from.fixed[0] = 0.0f;   // azimuth D
    from.fixed[1] = 350.0f; // sun heading H
    to.fixed[0] = 0.0f;
    to.fixed[1] = 10.0f;
    from.values[0xB1CE58F1u] = {90.0f}; // polar 1
    to.values[0xB1CE58F1u] = {90.0f};
    from.values[0x0D1F88D6u] = {0.0f}; // polar 2
    to.values[0x0D1F88D6u] = {0.0f};
    from.values[0xDAE25361u] = {1.0f, 0.0f, 0.0f, 1.0f};
    to.values[0xDAE25361u] = {1.0f, 0.0f, 0.0f, 1.0f};
    from.values[0x6083E82Du] = {2.0f};
    to.values[0x6083E82Du] = {4.0f};
    from.values[0xD027DED3u] = {1.0f};
    to.values[0xD027DED3u] = {3.0f};
    from.ints[0x295014E6u] = 4;
    to.ints[0x295014E6u] = 5;
    to.ints[0x4EA45DFEu] = 7;

    VisualStyleState s;
    // Set before Evaluate, which scales the light direction by it: direction x = 1 gives position
    // x = 100.
    s.lightDistance = 100.0f;
    s.Evaluate(from, to, 0.5f);
    EXPECT_NEAR(s.sunHeading, 0.0f, 1e-4f);
    EXPECT_NEAR(GlobalSunHeading(), 0.0f, 1e-4f);
    EXPECT_NEAR(s.lightDirection1.x, 1.0f, 1e-5f); // polar 90, azimuth 0
    EXPECT_NEAR(s.lightDirection1.z, 0.0f, 1e-5f);
    EXPECT_NEAR(s.lightDirection2.z, 1.0f, 1e-5f); // polar 0: straight up
    EXPECT_NEAR(s.lightPosition1.x, 100.0f, 1e-3f);
    EXPECT_FLOAT_EQ(s.lightPosition1.w, 1.0f);
    EXPECT_FLOAT_EQ(s.lightPosition2.w, 0.0f);
    EXPECT_FLOAT_EQ(s.lightColour1.x, 3.0f); // intensity 3
    // The red luma weight 0.2125 times the intensity 3 times 0.15 is 0.095625. Red keeps 85
    // percent of 3 and adds that, giving 2.645625, while green has only the added part.
    const float l = 0.2125f * 3.0f * 0.15f;
    EXPECT_NEAR(s.desaturatedColour1.x, 0.85f * 3.0f + l, 1e-5f);
    EXPECT_NEAR(s.desaturatedColour1.y, l, 1e-6f);
    EXPECT_FLOAT_EQ(s.desaturatedColour1.w, 1.0f);
    EXPECT_FLOAT_EQ(s.scalars[0], 2.0f);
    // Only the `to` reader holds this integer, and at x = 0.5 it arrives whole, not halved to 3.5.
    EXPECT_FLOAT_EQ(s.colour7Settings.x, 7.0f);
    // Style numbers are not blended: 4 and 5 pass on as the pair for the sky.
    EXPECT_EQ(SkyDome::FromStyle(), 4);
    EXPECT_EQ(SkyDome::ToStyle(), 5);

    // The light-angle override: O3 becomes the heading, the second azimuth keeps D - H.
    s.lightAngleOverride = true;
    s.overrideAngles[0] = 45.0f;
    s.overrideAngles[1] = 90.0f;
    s.overrideAngles[2] = 30.0f;
    s.scalarOverride = true;
    s.scalarOverrideValue = 9.0f;
    s.Evaluate(from, to, 0.5f);
    EXPECT_FLOAT_EQ(s.sunHeading, 30.0f);
    EXPECT_NEAR(s.lightDirection1.x, std::cos(45.0f * 3.14159265f / 180.0f), 1e-5f);
    EXPECT_NEAR(s.lightDirection2.z, 0.0f, 1e-5f); // polar 2 = O2 = 90
    EXPECT_FLOAT_EQ(s.scalars[1], 9.0f);
    // Evaluate left the shared pair at 4 and 5.
    SkyDome::SetSkyStyles(1, 1);
}

} // namespace

namespace {

// The sky solids loaded from a bundle written by the tools.
class SkySolidsLoaded {
public:
    SkySolidsLoaded()
    {
        eResetSolidsForTests();
        eSolidRendererServices services;
        // The mesh callbacks are stubs that report success, so the solids load without a render
        // device.
        services.loadMesh = [](eSolid*, bChunk*) { return 1; };
        services.unloadMesh = [](eSolid*, bChunk*) {};
        eSetSolidRendererServices(services);
        const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({nrtools::SkySolidList()});
        // Division drops the remainder, so one extra block covers it and the other stays zero
        // behind the data: 1000 bytes give 7 + 2 = 9 blocks, or 1152 bytes.
        storage.resize(bytes.size() / 128 + 2);
        std::memcpy(storage[0].b, bytes.data(), bytes.size());
        // The destructor unloads by this same address, so storage must not be resized after this
        // point.
        loaded = eLoadSolidBundle(bChunk::At(storage[0].b)) == 1;
    }
    ~SkySolidsLoaded()
    {
        // The models go first, because they are bound to solids of the bundle that is unloaded
        // next.
        SkyDome::UnloadSkyModels();
        eUnloadSolidBundle(bChunk::At(storage[0].b));
        eResetSolidsForTests();
    }
    struct alignas(128) SkyBlock {
        uint8_t b[128];
    };
    std::vector<SkyBlock> storage;
    bool loaded = false;
};

TEST(SkyDomeModels, LoadPlacesTheThreeSkyModelsOnce)
{
    SkySolidsLoaded solids;
    ASSERT_TRUE(solids.loaded);
    EXPECT_TRUE(SolidExists(SkyDome::kSkyDomeKey));
    EXPECT_TRUE(SolidExists(SkyDome::EnvMapDomeKey()));
    EXPECT_FALSE(SolidExists(0x0BADF00Du));

    SkyDome::LoadSkyModels();
    EXPECT_EQ(SkyDome::SkyDomeModel().GetNameHash(), SkyDome::kSkyDomeKey);
    EXPECT_NE(SkyDome::SkyDomeModel().GetSolid(), nullptr);
    EXPECT_EQ(SkyDome::EnvMapDomeModel().GetNameHash(), SkyDome::EnvMapDomeKey());
    EXPECT_EQ(SkyDome::ThirdSkyModel().GetNameHash(), SkyDome::kThirdSkyModelKey);
    EXPECT_FLOAT_EQ(SkyDome::SharedSkyMatrix().At(0, 0), 1.0f);
    // Placed before: true at once, the matrix untouched.
    bMatrix4 m{};
    EXPECT_TRUE(SkyDome::PlaceSkyModel(SkyDome::SkyDomeModel(), m, SkyDome::kSkyDomeKey));
    EXPECT_FLOAT_EQ(m.At(0, 0), 0.0f);

    // The destructor of solids calls this again, so unloading has to accept models that are
    // already unbound.
    SkyDome::UnloadSkyModels();
    EXPECT_EQ(SkyDome::SkyDomeModel().GetNameHash(), 0u);
    EXPECT_EQ(SkyDome::ThirdSkyModel().GetNameHash(), 0u);
}

} // namespace
