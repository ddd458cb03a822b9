// The sun glare (its occlusion query answered by the null device's script, the screen position, the
// sprite quad and the skip of an object whose query a reset released) and the lens flare (designs
// loaded from "lensflare" collections written by the tools, and the per-frame element values).
#include "game/render/device/flares/LensFlare.h"
#include "game/render/device/flares/SunGlare.h"

#include "formats/VisualContentWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace host::d3d9;

namespace {

// Textures by name hash. A std::map keeps its elements in place when others are inserted, so
// pointers handed out by the lookup stay valid until the clear in the next SetUp.
std::map<uint32_t, eTextureInfo> gFlareTestTextures;
// Uses find rather than operator[], so asking for an unknown hash gives null and does not add an
// entry.
eTextureInfo* FlareTestLookup(uint32_t hash)
{
    auto it = gFlareTestTextures.find(hash);
    return it != gFlareTestTextures.end() ? &it->second : nullptr;
}
void FlareTestTexture(const char* name) { gFlareTestTextures[bStringHash(name)].nameHash = bStringHash(name); }

// Two parallel vectors: index i in both describes the same quad, so they must be filled and
// cleared together.
struct FlareTestQuads {
    std::vector<SunGlareQuad> quads;
    std::vector<bool> queryPass;
};
FlareTestQuads gFlareTestQuads;
void FlareTestSink(const SunGlareQuad& q, eTextureInfo*, bool queryPass)
{
    gFlareTestQuads.quads.push_back(q);
    gFlareTestQuads.queryPass.push_back(queryPass);
}

// Puts a null device, a texture lookup, a quad sink and fresh glare inputs into the renderer's
// globals, and takes them out again afterwards. Tests set the pixel count or the inputs, call
// DrawSunGlare, then read the glare object, the statistics and the recorded quads.
class SunGlareTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dev.Ok());
        previous = gD3DDevice;
        gD3DDevice = dev.device;
        gFlareTestTextures.clear();
        FlareTestTexture("SUNCOMBINED");
        FlareTestTexture("CLEARALPHA");
        eSetTextureLookup(&FlareTestLookup);
        // Objects other tests' devices made are gone with those devices.
        for (int i = 0; i < kSunGlareObjects; ++i)
            eSunGlareObjects()[i] = SunGlareObject{};
        // Must follow both the switch of gD3DDevice and the clearing of the objects, so that the
        // new queries belong to this fixture's device.
        RecreateSunGlareQueries();
        eSetSunGlareQuadSink(&FlareTestSink);
        gFlareTestQuads = FlareTestQuads{};
        eGetSunGlareStats() = SunGlareStats{};
        // The script reads the fixture's pixel count when it is called, so a test changes the
        // answer by assigning the member before a draw.
        dev.control->SetOcclusionQueryScript([this](uint32_t, uint32_t* out) {
            *out = pixels;
            return HRESULT(S_OK);
        });
        // Depth along y: clip = (x, z, y / 2, y).
        bMatrix4 vp{};
        // Points are row vectors here. The sun at (0, 100, 0) becomes clip (0, 0, 50, 100), the
        // centre of the picture; a negative y gives a negative w, which puts it behind the camera.
        vp.v0 = {1, 0, 0, 0};
        vp.v1 = {0, 0, 0.5f, 1};
        vp.v2 = {0, 1, 0, 0};
        view.Matrices().viewProjection = vp;
        target.width = 1280;
        target.height = 720;
        view.SetRenderTarget(&target);
        // Saved before the reset below, so TearDown can put back what was there before this test.
        inputs = eGetSunGlareInputs();
        // The inputs as they start, whatever an earlier test's frame left in them (the grade
        // frame sets the widescreen flag from its display).
        eGetSunGlareInputs() = SunGlareInputs{};
        eGetSunGlareInputs().sunPosition = {0, 100, 0, 1};
        eGetSunGlareInputs().entries[2].sprite.size = 64;
        eGetSunGlareInputs().entries[2].sprite.alphaFactor = 1.0f;
    }
    void TearDown() override
    {
        // The queries go while their device is still the global one and still exists; the device
        // is a member and is destroyed after TearDown.
        ReleaseSunGlareQueries();
        for (int i = 0; i < kSunGlareObjects; ++i)
            eSunGlareObjects()[i] = SunGlareObject{};
        // These pointers lead into the test's texture map, which the next SetUp clears.
        eGetSunGlareTextures() = SunGlareTextures{};
        eGetSunGlareInputs() = inputs;
        eSetSunGlareQuadSink(nullptr);
        eSetTextureLookup(nullptr);
        gD3DDevice = previous;
    }

    eResourceTestDevice dev;
    IDirect3DDevice9* previous = nullptr;
    eView view{1};
    eRenderTarget target;
    SunGlareInputs inputs;
    uint32_t pixels = 0;
};

// Each draw reads the query issued by the draw before it and then issues its own, so the first
// draw has nothing to read and visibility starts at 0.
TEST_F(SunGlareTest, TheQuerySquaresPixelsGiveTheVisibilityAFrameLater)
{
    SunGlareObject& glare = eSunGlareObjects()[0];
    ASSERT_NE(glare.query, nullptr);
    EXPECT_TRUE(DrawSunGlare(&view, &glare));
    EXPECT_FLOAT_EQ(glare.visibility, 0.0f); // nothing issued before
    struct Step {
        uint32_t pixels;
        // Visibility is the pixel count over the square's 32 x 32 = 1024 pixels, limited to 1: 512
        // gives 0.5, and 4096 gives 1 rather than 4.
        float visibility;
    } steps[] = {{32 * 32, 1.0f}, {512, 0.5f}, {4096, 1.0f}, {0, 0.0f}};
    for (const Step& s : steps) {
        pixels = s.pixels;
        DrawSunGlare(&view, &glare);
        EXPECT_FLOAT_EQ(glare.visibility, s.visibility) << s.pixels;
    }
    // One draw before the loop and four in it; at two quads a draw that makes the ten checked
    // below.
    EXPECT_EQ(eGetSunGlareStats().queriesIssued, 5u);
    // Each frame: the query square, then the glare.
    ASSERT_EQ(gFlareTestQuads.quads.size(), 10u);
    EXPECT_TRUE(gFlareTestQuads.queryPass[0]);
    EXPECT_FALSE(gFlareTestQuads.queryPass[1]);
    // The square sits at the sun's screen point (640, 360), 32 pixels wide at 1280 x 720.
    const SunGlareQuad& square = gFlareTestQuads.quads[0];
    EXPECT_FLOAT_EQ(square.corners[0].x, 640 - 16);
    EXPECT_FLOAT_EQ(square.corners[0].y, 360 - 16);
    // Just short of the far depth of 1, so that nearer scene geometry can hide the square and
    // lower the count.
    EXPECT_FLOAT_EQ(square.corners[0].z, 0.999f);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST_F(SunGlareTest, ASunBehindTheCameraHasNoVisibilityAndIssuesNoQuery)
{
    SunGlareObject& glare = eSunGlareObjects()[0];
    pixels = 1024;
    // Two draws are needed: the first issues a query, the second reads its 1024 pixels as full
    // visibility. The test then shows that value dropping to 0 instead of being kept.
    DrawSunGlare(&view, &glare);
    DrawSunGlare(&view, &glare);
    ASSERT_FLOAT_EQ(glare.visibility, 1.0f);
    const uint32_t issued = eGetSunGlareStats().queriesIssued;
    eGetSunGlareInputs().sunPosition = {0, -100, 0, 1};
    EXPECT_FALSE(DrawSunGlare(&view, &glare));
    EXPECT_FLOAT_EQ(glare.visibility, 0.0f);
    EXPECT_EQ(eGetSunGlareStats().queriesIssued, issued);
}

TEST_F(SunGlareTest, TheScreenPointIsComputedAgainstTheDisplayWidth)
{
    float x = 0, y = 0;
    const bVector4 sun{50, 100, 0, 1}; // ndc x = 0.5
    // Clip x is 50 and w is 100, so ndc x is 0.5 and the point lies at (0.5 + 1) / 2 = 0.75 of the
    // width. The flag chooses between widths of 1280 and 960, giving 960 or 720.
    ASSERT_TRUE(SunScreenPosition(&view, sun, true, &x, &y));
    EXPECT_FLOAT_EQ(x, 0.75f * 1280);
    ASSERT_TRUE(SunScreenPosition(&view, sun, false, &x, &y));
    EXPECT_FLOAT_EQ(x, 0.75f * 960);
    EXPECT_FLOAT_EQ(y, 360);
}

TEST_F(SunGlareTest, ANegativeAlphaFactorIsTheAlphaWhateverTheVisibility)
{
    SunGlareSprite s;
    s.alphaFactor = -0.5f;
    SunGlareQuad q;
    // Visibility is 0 here, yet the alpha is 0.5 x 256 = 128: the sign of the factor turns the
    // scaling by visibility and haze off.
    BuildSunGlareQuad(s, 100, 100, 0, 1280, 720, 0.0f, 0.9f, &q);
    EXPECT_EQ(q.colours[0][3], 128);
    s.alphaFactor = 1.0f;
    BuildSunGlareQuad(s, 100, 100, 0, 1280, 720, 0.5f, 0.9f, &q); // haze 0.9: at least 0.2
    // Haze 0.9 would leave 0.1, which is raised to 0.2. Then 256 x 0.2 x 0.5 = 25.6, cut to 25.
    EXPECT_EQ(q.colours[2][3], int(256 * 0.2f * 0.5f));
    EXPECT_EQ(BuildSunGlareQuad(s, 100, 100, 0, 1280, 720, 1.0f, 0.0f, &q), 32 * 32);
    BuildSunGlareQuad(s, 100, 100, 0, 1280, 720, 1.0f, 0.0f, &q);
    EXPECT_EQ(q.colours[1][3], 255); // 256 x 1 saturates
}

TEST_F(SunGlareTest, AGlareWhoseQueryAResetReleasedIsSkipped)
{
    SunGlareObject& glare = eSunGlareObjects()[0];
    pixels = 1024;
    DrawSunGlare(&view, &glare);
    DrawSunGlare(&view, &glare);
    ReleaseSunGlareQueries();
    EXPECT_EQ(glare.query, nullptr);
    // The draw still reports true with no query to use; the skip shows in the statistics and in
    // the unchanged visibility.
    EXPECT_TRUE(DrawSunGlare(&view, &glare));
    EXPECT_EQ(eGetSunGlareStats().skippedWithoutQuery, 1u);
    EXPECT_FLOAT_EQ(glare.visibility, 1.0f); // kept from the last reading
    RecreateSunGlareQueries();
    EXPECT_NE(glare.query, nullptr);
    // A new query has not been issued yet, so the count must start at 0 or the next draw would
    // read a result that was never requested.
    EXPECT_EQ(glare.issued, 0);
    EXPECT_EQ(eSunGlareObjects()[10].index, 10u);
    // Without the glare textures nothing is drawn.
    eGetSunGlareTextures().glare = nullptr;
    EXPECT_FALSE(DrawSunGlare(&view, &glare));
    EXPECT_EQ(dev.NewErrors(), 0u);
}

// ---- lens flare ----

class LensFlareTest : public ::testing::Test {
protected:
    // Writes two elements of design 3 through the content tools and loads them as a vault, so the
    // tests cover the path from written collection to runtime element.
    void SetUp() override
    {
        gFlareTestTextures.clear();
        FlareTestTexture("LF_C");
        FlareTestTexture("LF_CUSTOM");
        eSetTextureLookup(&FlareTestLookup);
        nrtools::LensFlareElementSpec a;
        a.design = 3;
        a.element = 0;
        // Alpha comes first, then the three colour components: 0.8 is read back as the far alpha,
        // and the 1.0 at index 1 of the centre as its first colour component.
        const float far[4] = {0.8f, 0.0f, 0.5f, 1.0f}, centre[4] = {0.2f, 1.0f, 0.5f, 0.0f};
        std::copy(far, far + 4, a.colourFar);
        std::copy(centre, centre + 4, a.colourCentre);
        a.halfWidth = 10;
        a.halfHeight = 20;
        a.offsetX = 1;
        a.offsetY = 2;
        a.textureIndex = 2;
        a.s1 = 2;
        a.e1 = 0; // stored 0: exponent 1
        a.s2 = 1;
        a.e2 = 2;
        a.rotation = 90;
        // Element 1 starts as a copy, so its index, its own texture name and its fixed rotation
        // are the differences the load test can tell apart.
        nrtools::LensFlareElementSpec b = a;
        b.element = 1;
        b.textureName = "LF_CUSTOM";
        b.fixedRotation = true;
        ASSERT_TRUE(db.Load(nrtools::WriteVisualContentVaultPack({a, b}, {})));
        gameState = eGetRenderViewSettings().gameState;
    }
    void TearDown() override
    {
        eGetRenderViewSettings().gameState = gameState;
        eSetTextureLookup(nullptr);
    }
    static bMatrix4 Identity()
    {
        bMatrix4 m;
        bIdentityMatrix(&m);
        return m;
    }

    attribtest::OwnDatabaseScope db;
    int32_t gameState = 6;
};

TEST_F(LensFlareTest, DesignsLoadFromTheLensFlareCollections)
{
    char name[16];
    LensFlareCollectionName(3, 7, name);
    EXPECT_STREQ(name, "s03elem07");
    // The writing tool and the loader build this name separately. They must agree, or the loader
    // finds no collection and the element stays disabled.
    EXPECT_EQ(nrtools::LensFlareElementName(3, 7), "s03elem07");
    LensFlare flare;
    flare.LoadDesigns();
    const LensFlareElement& a = flare.Element(3, 0);
    EXPECT_EQ(a.enabled, 1);
    EXPECT_EQ(a.flags, 63u);
    EXPECT_FLOAT_EQ(a.e1, 1.0f);
    EXPECT_FLOAT_EQ(a.e2, 2.0f);
    EXPECT_FLOAT_EQ(a.colourCentre[0], 1.0f);
    EXPECT_FLOAT_EQ(a.alphaFar, 0.8f);
    // With no texture name given, index 2 selects LF_C. Element 1 has the same index, but its own
    // name wins.
    EXPECT_EQ(a.texture, FlareTestLookup(bStringHash("LF_C")));
    EXPECT_FLOAT_EQ(a.fixedRotation, 0.0f);
    const LensFlareElement& b = flare.Element(3, 1);
    EXPECT_EQ(b.texture, FlareTestLookup(bStringHash("LF_CUSTOM")));
    EXPECT_FLOAT_EQ(b.fixedRotation, 1.0f);
    // A missing collection gives a disabled element.
    EXPECT_EQ(flare.Element(3, 2).enabled, 0);
    EXPECT_EQ(flare.Element(0, 0).enabled, 0);
}

TEST_F(LensFlareTest, ALightAtTheCentreTakesTheCentreValues)
{
    LensFlare flare;
    flare.LoadDesigns();
    // The light projects to the centre, so the distance is 0 and both sizes vanish. Alpha is the
    // centre value times the visibility: 0.2 x 0.5 = 0.1.
    flare.Update(3, bVector3{0, 0, 0}, Identity(), 0.5f);
    const LensFlareElement& a = flare.Element(3, 0);
    EXPECT_EQ(flare.behind, 0);
    EXPECT_FLOAT_EQ(flare.screenDistance, 0.0f);
    EXPECT_FLOAT_EQ(a.sizeOutput, 0.0f);
    EXPECT_FLOAT_EQ(a.quadScale, 0.0f);
    EXPECT_FLOAT_EQ(a.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(a.alpha, 0.1f);
    EXPECT_FLOAT_EQ(a.screenOffset[0], 0.0f);
}

TEST_F(LensFlareTest, AtDistanceOneTheElementTakesItsFarValuesAndTurns)
{
    LensFlare flare;
    flare.LoadDesigns();
    // The square root of 0.36 + 0.64 is 1. One raised to either exponent stays 1, so the sizes
    // equal s1 = 2 and s2 = 1.
    flare.Update(3, bVector3{0.6f, 0.8f, 0}, Identity(), 1.0f);
    const LensFlareElement& a = flare.Element(3, 0);
    EXPECT_NEAR(flare.screenDistance, 1.0f, 1e-6f);
    EXPECT_NEAR(a.sizeOutput, 2.0f, 1e-5f);
    EXPECT_NEAR(a.quadScale, 1.0f, 1e-5f);
    EXPECT_NEAR(a.colour[2], 1.0f, 1e-5f);
    EXPECT_NEAR(a.alpha, 0.8f, 1e-5f);
    // The light's position times the negated offsets: 0.6 x -1 = -0.6 and 0.8 x -2 = -1.6, which
    // puts the element across the centre from the light.
    EXPECT_NEAR(a.screenOffset[0], -0.6f, 1e-6f);
    EXPECT_NEAR(a.screenOffset[1], -1.6f, 1e-6f);
    // Turned by 90 degrees: the first axis points along y, the second along -x (x scaled by 0.525).
    EXPECT_NEAR(a.axis0.x, 0.0f, 1e-3f);
    EXPECT_NEAR(a.axis0.y, 10.0f, 1e-3f);
    EXPECT_NEAR(a.axis1.x, -20.0f * 0.525f, 1e-3f);
    // In the front end the alpha saturates.
    eGetRenderViewSettings().gameState = 3;
    flare.Update(3, bVector3{0, 0, 0}, Identity(), 0.1f);
    EXPECT_FLOAT_EQ(flare.Element(3, 0).alpha, 0.9f); // 0.2 x 0.1 x 45
    // Unlimited, this would be 0.2 x 1 x 45 = 9.
    flare.Update(3, bVector3{0, 0, 0}, Identity(), 1.0f);
    EXPECT_FLOAT_EQ(flare.Element(3, 0).alpha, 1.0f);
}

TEST_F(LensFlareTest, ALightBehindTheCameraSetsTheBehindFlag)
{
    LensFlare flare;
    flare.LoadDesigns();
    bMatrix4 m = Identity();
    // With the light's own w of 1 this makes the projected w -1. The distance is still the length
    // of (0.3, 0.4), 0.5, because a change of sign does not alter a length.
    m.v3.w = -1.0f;
    flare.Update(3, bVector3{0.3f, 0.4f, 0}, m, 1.0f);
    EXPECT_EQ(flare.behind, 1);
    EXPECT_NEAR(flare.screenDistance, 0.5f, 1e-6f);
}

std::vector<LensFlareSprite> gFlareTestSprites;
void FlareTestSpriteSink(const LensFlareSprite& s) { gFlareTestSprites.push_back(s); }

TEST_F(LensFlareTest, TheSkyPassStepDrawsTexturedVisibleElementsOfTheSunsDesign)
{
    // The step takes no flare argument and works on the shared object, so this test changes the
    // global flare and sun and puts the saved copies back at the end.
    LensFlare& flare = eGetLensFlare();
    const LensFlare saved = flare;
    flare.LoadDesigns();
    flare.enabled = 1;
    eSunFlareState& sun = eGetSunFlareState();
    const eSunFlareState savedSun = sun;
    sun.design = 3;
    sun.position = {0, 0, 0};
    sun.visibilityMode = 1;
    eSetLensFlareSpriteSink(&FlareTestSpriteSink);
    gFlareTestSprites.clear();
    eView view(1);
    view.SetIdentityMatrices();
    // Visibility 1: both elements (alpha 0.2 at the centre) are drawn, colour x 127, alpha x 255.
    EXPECT_EQ(eRunLensFlareStep(&view, 1.0f, 0.25f, 6, true), 2);
    ASSERT_EQ(gFlareTestSprites.size(), 2u);
    EXPECT_EQ(gFlareTestSprites[0].colour[0], 127);
    EXPECT_EQ(gFlareTestSprites[0].colour[3], uint8_t(0.2f * 255.0f));
    EXPECT_FLOAT_EQ(gFlareTestSprites[0].centre[0], 640.0f);
    // The camera fade reaches the alpha multiplier for the next update.
    EXPECT_FLOAT_EQ(flare.alphaMultiplierA, 0.75f);
    // Another sun-visibility mode: the fade is 0 and nothing is visible enough.
    sun.visibilityMode = 0;
    EXPECT_EQ(eRunLensFlareStep(&view, 1.0f, 0.0f, 6, true), 0);
    // Blocked, or disabled: no update at all.
    sun.visibilityMode = 1;
    sun.blocked = true;
    EXPECT_EQ(eRunLensFlareStep(&view, 1.0f, 0.0f, 6, true), 0);
    eSetLensFlareSpriteSink(nullptr);
    sun = savedSun;
    flare = saved;
}

TEST_F(LensFlareTest, AnElementFainterThanAHundredthIsNotDrawn)
{
    LensFlare& flare = eGetLensFlare();
    const LensFlare saved = flare;
    flare.LoadDesigns();
    flare.enabled = 1;
    eSunFlareState& sun = eGetSunFlareState();
    const eSunFlareState savedSun = sun;
    sun.design = 3;
    sun.position = {0, 0, 0};
    sun.visibilityMode = 1;
    eSetLensFlareSpriteSink(&FlareTestSpriteSink);
    eView view(1);
    view.SetIdentityMatrices();
    const struct {
        // The limit itself is drawn: 0.01 passes and 0.0099999 does not.
        float alpha;
        size_t drawn;
    } cases[] = {{0.009f, 0u}, {0.0099999f, 0u}, {0.01f, 1u}, {0.011f, 1u}};
    for (const auto& c : cases) {
        // Element 0 alone, with the same alpha at the centre and far out and no other scaling.
        LensFlareElement& e = flare.Element(3, 0);
        e.flags |= 16u;
        e.alphaCentre = e.alphaFar = c.alpha;
        // With element 1 off, the number of sprites is 0 or 1 and depends on element 0 alone.
        flare.Element(3, 1).enabled = 0;
        // Set again for each case, because the step writes the camera fade into the multiplier.
        flare.alphaMultiplierA = flare.alphaMultiplierB = 1.0f;
        gFlareTestSprites.clear();
        eRunLensFlareStep(&view, 1.0f, 0.0f, 6, true);
        // An exact comparison on purpose: a rounding change in the update could move a value
        // across the limit and make the count below meaningless.
        ASSERT_EQ(e.alpha, c.alpha);
        ASSERT_EQ(gFlareTestSprites.size(), c.drawn) << c.alpha;
        // Guards the index, as the list is empty for the two fainter cases. For 0.01 the byte is
        // 2.55 cut to 2.
        if (c.drawn != 0) {
            EXPECT_EQ(gFlareTestSprites[0].colour[3], uint8_t(c.alpha * 255.0f));
        }
    }
    eSetLensFlareSpriteSink(nullptr);
    sun = savedSun;
    flare = saved;
}

} // namespace
