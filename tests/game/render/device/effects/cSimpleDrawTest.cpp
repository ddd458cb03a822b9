/*
 * Exercises the immediate-mode drawing helpers against a test device and checks the recorded
 * draws: the pass chosen, primitive count, vertex stride and single vertex floats. Most tests
 * build a rig that sets up display, device and named effects and then initialises the shared
 * drawer; the pure calculations run without one. State carries over between calls through the
 * global stencil depth, the letterbox amount, the mirror value source and the user draw log, so
 * tests put these back or clear them before counting.
 */
#include "game/render/device/effects/cSimpleDraw.h"

#include "game/render/device/eTextures.h"
#include "game/render/device/effects/ePoly.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

using namespace effectstest;
using namespace host::d3d9;

namespace {

// The backing array of a namespace-scope initializer_list lives as long as the list itself, so
// every rig can build its three effects from the same names.
const std::initializer_list<const char*> kSimplePasses = {
    "FEDefault", "FEStencilAdd", "FEStencilSub", "FEStencilTest", "FEAdditive", "Additive",
    "AddAlphaBlended", "AddAlphaBlendedWrite", "ParticleBlend", "SunFlare"};

// Member order matters here: display and device are built first, then the effects, and only then
// does the constructor body call Init, which therefore runs with all four effects in place.
struct SimpleRig {
    DisplayScope display;
    DeviceScope device;
    NamedEffect p{"SimpleDraw_P", "T0", {"LetterBoxPass"}};
    NamedEffect c{"SimpleDraw_P_C", "T0", kSimplePasses};
    NamedEffect cuv{"SimpleDraw_P_C_UV", "T0", kSimplePasses};
    NamedEffect mask{"SimpleDraw_P_C_UVMask", "T0", kSimplePasses};
    explicit SimpleRig(uint32_t w = 1280, uint32_t h = 720) : display(w, h)
    {
        // The depth is a global, and a leftover value above zero would turn plain draws into
        // FEStencilTest draws.
        gSimpleStencilDepth = 0;
        eGetSimpleDraw().Reset();
        eGetSimpleDraw().Init();
    }
    ~SimpleRig()
    {
        gSimpleStencilDepth = 0;
        // A destructor body runs before the members are destroyed, so the shared drawer is reset
        // while the rig's own effects still exist.
        eGetSimpleDraw().Reset();
    }
};

TEST(SimpleDrawPass, LaterFlagRulesWin)
{
    struct Case {
        uint32_t flags;
        const char* pass;
    };
    // Where a case sets two flags, the expected pass shows which rule has the last word: sun flare
    // beats additive, the write variant beats plain add-alpha, and particle blend beats the write
    // variant.
    const Case cases[] = {{0, "FEDefault"},
                          {kSimpleAdditive, "Additive"},
                          {kSimpleAdditive | kSimpleSunFlare, "SunFlare"},
                          {kSimpleAddAlphaBlended | kSimpleAddAlphaBlendedWrite, "AddAlphaBlendedWrite"},
                          {kSimpleAddAlphaBlendedWrite | kSimpleParticleBlend, "ParticleBlend"},
                          {kSimpleAddAlphaBlended, "AddAlphaBlended"}};
    for (const Case& c : cases) {
        // The pass depends on the global depth as well as on the flags; FEDefault for flags 0 is
        // only right at depth 0.
        gSimpleStencilDepth = 0;
        cSimpleDraw::DrawParameters p;
        p.flags = c.flags;
        EXPECT_STREQ(p.ChoosePass(), c.pass) << c.flags;
    }
    // A texture with blend mode 2 is additive unless a later flag rule overrides it.
    eTextureInfo additive;
    additive.blendMode = 2;
    cSimpleDraw::DrawParameters p;
    p.SetTexture1(&additive);
    EXPECT_STREQ(p.ChoosePass(), "FEAdditive");
    p.flags = kSimpleSunFlare;
    EXPECT_STREQ(p.ChoosePass(), "SunFlare");
}

TEST(SimpleDrawPass, StencilMaskNestsUntilTheMatchingSubtract)
{
    SimpleRig rig;
    // Three vertices of 8 floats, which matches the 32-byte stride given below.
    const float tri[3 * 8] = {};
    // Each call builds fresh parameters, so two draws with equal flags can differ in pass only
    // through the global stencil depth. The result is an empty string when no draw has been
    // recorded.
    auto draw = [&](uint32_t flags) {
        cSimpleDraw::DrawParameters p;
        p.primitiveType = kPrimTriangleList;
        p.vertexCount = 3;
        p.vertices = tri;
        p.vertexStride = 32;
        p.flags = flags;
        p.Draw(nullptr);
        return rig.device.LastDraw() != nullptr ? rig.device.LastDraw()->pass : std::string();
    };
    // The add raises the depth to 1, so the next plain draw is tested against the mask. The
    // subtract brings it back to 0, and the same plain draw then returns to FEDefault.
    EXPECT_EQ(draw(kSimpleStencilAdd), "FEStencilAdd");
    EXPECT_EQ(gSimpleStencilDepth, 1);
    EXPECT_EQ(draw(0), "FEStencilTest");
    EXPECT_EQ(draw(kSimpleStencilSub), "FEStencilSub");
    EXPECT_EQ(draw(0), "FEDefault");
    EXPECT_EQ(rig.device.device.NewErrors(), 0u);
}

TEST(SimpleDrawCounts, PrimitivesFromTheCountAndType)
{
    struct Case {
        int32_t type;
        uint32_t vertices;
        uint16_t indices;
        uint32_t primitives;
    };
    // Leftover vertices are dropped: 7 / 3 gives 2 triangles and 5 / 2 gives 2 lines. An index
    // count takes precedence over the vertex count, so 9 indices on 4 vertices give 3 triangles.
    // Strips and unknown types count as 0 here.
    const Case cases[] = {{kPrimTriangleList, 7, 0, 2}, {kPrimLineList, 5, 0, 2}, {kPrimTriangleList, 4, 9, 3},
                          {kPrimTriangleStrip, 6, 0, 0}, {-9999, 6, 0, 0}};
    static const uint16_t indices[9] = {};
    for (const Case& c : cases) {
        cSimpleDraw::DrawParameters p;
        p.primitiveType = c.type;
        p.vertexCount = c.vertices;
        if (c.indices != 0) {
            p.indices = indices;
            p.indexCount = c.indices;
        }
        EXPECT_EQ(p.PrimitiveCount(), c.primitives) << c.type << " " << c.vertices;
    }
}

// The parameters hold on to the texture's identity as it was at SetTexture1. If the same object
// carries another nameHash at draw time, Draw records nothing instead of drawing with the wrong
// texture.
TEST(SimpleDrawParameters, StaleTextureSkipsTheDraw)
{
    SimpleRig rig;
    eTextureInfo texture;
    texture.nameHash = 0x1234;
    // Ten floats per vertex make up the 40-byte stride set below.
    const float vertices[3 * 10] = {};
    cSimpleDraw::DrawParameters p;
    p.primitiveType = kPrimTriangleList;
    p.vertexCount = 3;
    p.vertices = vertices;
    p.vertexStride = 40;
    p.SetTexture1(&texture);
    EXPECT_EQ(p.Layout(), 3);
    eClearUserDrawLog();
    p.Draw(nullptr);
    EXPECT_EQ(eUserDrawLog().size(), 1u);
    // The texture object now holds another texture.
    texture.nameHash = 0x9999;
    p.Draw(nullptr);
    EXPECT_EQ(eUserDrawLog().size(), 1u);
}

TEST(SimpleDrawPolyNow, ConvertsTheCallersQuadInPlace)
{
    SimpleRig rig(1024, 768);  // 4:3: a virtual screen 960 wide
    ePoly quad;
    quad.corners[0][0] = 480.0f, quad.corners[0][1] = 360.0f;
    quad.corners[2][0] = 960.0f, quad.corners[2][1] = 0.0f;
    eClearUserDrawLog();
    // The virtual screen is 960 x 720, so x becomes (x / 960 - 0.5) * 2 and y is flipped: (480,
    // 360) lands on (0, 0) and (960, 0) on (1, 1). The result is written back into the caller's
    // quad.
    cSimpleDraw::DrawPolyNow(&quad, nullptr);
    EXPECT_FLOAT_EQ(quad.corners[0][0], 0.0f);
    EXPECT_FLOAT_EQ(quad.corners[0][1], 0.0f);
    EXPECT_FLOAT_EQ(quad.corners[2][0], 1.0f);
    EXPECT_FLOAT_EQ(quad.corners[2][1], 1.0f);
    const eUserDrawRecord* d = rig.device.LastDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pass, "Additive");
    EXPECT_EQ(d->primitives, 2u);
    EXPECT_EQ(d->stride, 32u);
    // Vertex 4 is corner 2; colour bytes 0x80 / 255.
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 4, 0), 1.0f);
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 4, 4), 128.0f / 255.0f);
    // A second draw of the same record converts it again.
    cSimpleDraw::DrawPolyNow(&quad, nullptr);
    // Corner 2 already holds 1.0 from the first draw and is now read as pixel 1 of 960, giving
    // about -0.998. A caller that draws a quad again must first refill its corners.
    EXPECT_FLOAT_EQ(quad.corners[2][0], (1.0f / 960.0f - 0.5f) * 2.0f);
}

TEST(SimpleDrawMirror, FourByThreeRectangleInClipSpace)
{
    float x, y, w, h;
    eMirrorRectangle(false, &x, &y, &w, &h);
    eMirrorVertex v[4];
    MakeMirrorQuad(v, x, y, w, h);
    // Clip x is 2s - 1 for a screen fraction s, so 0.276 is s = 0.638 and -0.274 is s = 0.363:
    // vertex 0 lies on the right edge, vertex 2 on the left, and the mirror spans 0.275 of the
    // width.
    EXPECT_NEAR(v[0].x, 0.276f, 1e-5f);
    EXPECT_NEAR(v[2].x, -0.274f, 1e-5f);
    EXPECT_NEAR(v[0].y, 0.570f, 1e-5f);
    EXPECT_NEAR(v[1].y, 0.826f, 1e-5f);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
    // A player value of 0 draws transparent black.
    eSetMirrorPlayerValueSource([] { return 0.0f; });
    MakeMirrorQuad(v, x, y, w, h);
    EXPECT_EQ(v[3].colour, 0u);
    // The value source is global; passing null removes the lambda so that later tests do not draw
    // a transparent mirror.
    eSetMirrorPlayerValueSource(nullptr);
}

TEST(SimpleDrawMirror, DrawsTheMirrorTargetThroughTheMask)
{
    SimpleRig rig;
    NamedEffect mirrorEffect("rvm", "T0", {"mirror"});
    eRearViewMirrorObject mirror;
    mirror.effect = &mirrorEffect.effect;
    eClearUserDrawLog();
    // Without a pass the call reports false; the same mirror with a valid pass reports true, so
    // the pass alone decides between these two calls.
    EXPECT_FALSE(eRenderFrontEndRVM(&mirror, nullptr, nullptr, nullptr));
    EXPECT_TRUE(eRenderFrontEndRVM(&mirror, mirrorEffect.effect.Pass(0, 0), nullptr, nullptr));
    const eUserDrawRecord* d = rig.device.LastDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->label, "eRenderFrontEndRVM(...)");
    EXPECT_EQ(d->type, int(D3DPT_TRIANGLEFAN));
    EXPECT_EQ(d->stride, 24u);
    // Widescreen rectangle: X0 = 2 x 0.682 - 1.
    EXPECT_NEAR(DeviceScope::VertexFloat(*d, 0, 0), 0.364f, 1e-5f);
}

TEST(SimpleDrawLetterbox, TwoBarsOnlyWithAnAmount)
{
    SimpleRig rig;
    eInitLetterbox();
    eLetterbox box = eGetLetterbox();
    EXPECT_EQ(box.technique, -1);  // no technique of that name in the test effect
    // The box is a local copy, so choosing technique 0 here does not alter the shared letterbox,
    // whose lookup gave -1.
    box.technique = 0;
    gLetterboxAmount = 0.0f;
    eClearUserDrawLog();
    EXPECT_EQ(DrawLetterbox(box), 0);
    gLetterboxAmount = 0.25f;
    EXPECT_EQ(DrawLetterbox(box), 2);
    // Restored before the ASSERT below, because a failing ASSERT leaves the test at once and would
    // keep the bars switched on for later tests.
    gLetterboxAmount = 0.0f;
    ASSERT_EQ(eUserDrawLog().size(), 2u);
    const eUserDrawRecord& top = eUserDrawLog()[0];
    EXPECT_EQ(top.type, int(D3DPT_TRIANGLESTRIP));
    EXPECT_EQ(top.primitives, 2u);
    EXPECT_EQ(top.pass, "LetterBoxPass");
    // An amount of 0.25 is measured in clip units from each screen edge: the top bar ends at 1 -
    // 0.25 = 0.75 and the bottom bar starts at -1 + 0.25 = -0.75.
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(top, 2, 1), 0.75f);
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(eUserDrawLog()[1], 0, 1), -0.75f);
}

} // namespace

namespace {

TEST(SimpleDrawIndexed, StripAndListCountsAndTexturedLayout)
{
    SimpleRig rig;
    NamedEffect uv("SimpleDraw_P_UV", "T0", {"Textured"});
    // The rig ran Init before the textured effect existed, so the drawer is initialised again to
    // pick it up.
    eGetSimpleDraw().Reset();
    eGetSimpleDraw().Init();
    struct Case {
        int32_t type;
        uint32_t count;
        uint32_t primitives;
    };
    // For n vertices a line strip has n - 1 primitives and a triangle strip n - 2, while lists
    // divide and drop the rest. A fan yields 0.
    const Case cases[] = {{kPrimLineStrip, 5, 4}, {kPrimTriangleStrip, 5, 3}, {kPrimLineList, 5, 2},
                          {kPrimTriangleList, 7, 2}, {kPrimTriangleFan, 5, 0}};
    const float positions[7 * 4] = {};
    const float coords[7 * 2] = {0.5f, 0.25f};
    for (const Case& c : cases) {
        eClearUserDrawLog();
        cSimpleDraw::DrawParameters::Indexed g;
        g.positions = positions;
        g.count = c.count;
        g.primitiveType = c.type;
        g.world = kSimpleIdentity;
        cSimpleDraw::DrawParameters::Draw(g, 0, 0);
        // This holds for the fan too: its draw is still recorded, with a primitive count of 0.
        ASSERT_EQ(eUserDrawLog().size(), 1u);
        EXPECT_EQ(eUserDrawLog()[0].primitives, c.primitives) << c.type;
        EXPECT_EQ(eUserDrawLog()[0].stride, 16u);
    }
    cSimpleDraw::DrawParameters::Indexed g;
    g.positions = positions;
    g.texcoords = coords;
    g.count = 4;
    g.world = kSimpleIdentity;
    cSimpleDraw::DrawParameters::Draw(g, 0, 0);
    const eUserDrawRecord* d = rig.device.LastDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->stride, 24u);
    EXPECT_EQ(d->pass, "Textured");
    // Supplying texcoords adds 8 bytes to the 16-byte position, so float 4 of a vertex is its
    // first texture coordinate.
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 0, 4), 0.5f);
}

} // namespace
