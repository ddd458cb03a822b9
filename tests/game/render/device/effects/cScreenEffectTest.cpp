/*
 * Checks the screen effect's passes and fog vectors against worked numbers, without looking at any
 * pixels. Most tests build a rig, create the targets, call one operation, then read two traces of
 * it: the log of user draws for pass names and vertices, and the last pass's parameter scope for
 * the constants and textures bound. The tap tables and fog vectors are also computed directly,
 * with no device. The draw log, the sun and fog state and the current render target are shared
 * between tests, so a test clears the log before counting draws and puts back the state it
 * changes.
 */
#include "game/render/device/effects/cScreenEffect.h"

#include "game/render/device/eRenderTargets.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effectstest;
using namespace host::d3d9;

namespace {

// ScreenRig hands these to its effect one index at a time, so a name added here reaches the effect
// only when the initializer there gets a matching entry.
const char* const kScreenPasses[] = {"PrepSmokeBuffersR32F", "PrepSmokeBuffersRGBADepth", "TwoPassBlur", "BlurPass",
                                     "DownScale2x2ForCarBlur", "DownScale2x2ForRotationBlur",
                                     "DownScale2x2ForMotionBlur", "ConvertYUVToRGB", "FacePixelate",
                                     "composite_blur", "composite_blur_r", "CompositeSmokeR32FDepth",
                                     "CompositeSmokeRGBADepth", "DownScaleForBloom", "GaussBlur5x5"};

// The members are built in the order declared, so the display, the device and the named effect are
// in place when the constructor's body calls Init, and they outlive the screen effect on the way
// out. The rig doesn't create the render targets: a test that needs them calls CreateTargets and
// later ReleaseTargets itself.
struct ScreenRig {
    DisplayScope display;
    DeviceScope device;
    NamedEffect effect{"screeneffect", "ScreenEffect",
                       {kScreenPasses[0], kScreenPasses[1], kScreenPasses[2], kScreenPasses[3], kScreenPasses[4],
                        kScreenPasses[5], kScreenPasses[6], kScreenPasses[7], kScreenPasses[8], kScreenPasses[9],
                        kScreenPasses[10], kScreenPasses[11], kScreenPasses[12], kScreenPasses[13],
                        kScreenPasses[14]}};
    cScreenEffect screen;
    explicit ScreenRig(uint32_t w = 1280, uint32_t h = 720) : display(w, h) { screen.Init(); }
    // Looks the parameter's handle up in the scope of the last pass run, so it shows only what
    // that pass bound. The scope is dereferenced unchecked: call this after an operation that has
    // run a pass. The pointer is borrowed, and a later pass may bind other values.
    const bVector4* Bound(int param) const
    {
        return static_cast<const bVector4*>(screen.LastScope()->Slot(screen.Handle(param)));
    }
};

TEST(ScreenEffectFog, DefaultsAndFogStartFloor)
{
    eFog fog;
    // Zero, a value under the floor and a negative one must all come out as 0.00001.
    const float starts[] = {0.0f, 0.000001f, -3.0f};
    for (float start : starts) {
        eSunFogState sun;
        sun.fogStart = start;
        eSetSunFogState(sun);
        bVector4 v[7];
        fog.ComputeShaderVectors(v, nullptr);
        EXPECT_FLOAT_EQ(v[0].x, 0.00001f) << start;
        // The numbers fit a depth range of 0.5 to 10000: far / (far - near) = 10000 / 9999.5, and
        // w is that ratio times minus the near distance.
        EXPECT_FLOAT_EQ(v[0].z, 10000.0f / 9999.5f);
        EXPECT_FLOAT_EQ(v[0].w, -0.5f * v[0].z);
        // Default factors 0 and 1.
        EXPECT_EQ(v[4].w, 0.0f);
    }
    eSunFogState sun;
    sun.fogStart = 25.0f;
    // The colour 1 becomes 1 / 2 = 0.5 and 3 becomes 3 / 4 = 0.75, while the alpha 0.7 doesn't go
    // through the curve.
    sun.fogColour = bVector4{1.0f, 3.0f, 0.0f, 0.7f};
    sun.hazeWeight = 0.4f;
    eSetSunFogState(sun);
    bVector4 v[7];
    fog.ComputeShaderVectors(v, nullptr);
    EXPECT_FLOAT_EQ(v[0].x, 25.0f);
    // Colours go through v / (v + 1); alpha as stored.
    EXPECT_FLOAT_EQ(v[1].x, 0.5f);
    EXPECT_FLOAT_EQ(v[1].y, 0.75f);
    EXPECT_FLOAT_EQ(v[1].w, 0.7f);
    EXPECT_FLOAT_EQ(v[3].w, 0.4f);
    // The state is set through a free function and outlives this test, so the defaults go back in
    // for the tests that follow.
    eSetSunFogState(eSunFogState{});
}

TEST(ScreenEffectTaps, TablesAreNormalisedAndShaped)
{
    eTapTable taps;
    eDiamondGaussian(taps, 200.0f, 100.0f, 1.5f);
    float sum = 0.0f;
    int used = 0;
    for (const bVector4& t : taps) {
        sum += t.w;
        used += t.w != 0.0f;
    }
    // The diamond takes the offsets with |i| + |j| <= 2, which is 1 + 3 + 5 + 3 + 1 = 13 taps. The
    // rest of the table must hold weight 0, or the sum over the whole table would not be 1.
    EXPECT_EQ(used, 13);
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    // i = -2, j = 0 comes first: offset (-2 / W, 0).
    EXPECT_FLOAT_EQ(taps[0].x, -2.0f / 200.0f);
    EXPECT_FLOAT_EQ(taps[0].y, 0.0f);

    // False picks the vertical line: x stays 0 and y runs from -7 to 8 texels, 16 taps with one
    // more on the positive side. The same table is reused, so the diamond's entries have to be
    // overwritten.
    eLineGaussian(taps, 64.0f, 2.0f, false);
    sum = 0.0f;
    for (const bVector4& t : taps)
        sum += t.w;
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(taps[0].y, -7.0f / 64.0f);
    EXPECT_FLOAT_EQ(taps[15].y, 8.0f / 64.0f);
    EXPECT_EQ(taps[15].x, 0.0f);
}

TEST(ScreenEffectChain, CompositePassAndWeightFollowTheCameraKind)
{
    struct Case {
        int kind;
        const char* downscale;
        const char* composite;
        float weight;
    };
    // Only kind 8 takes the composite_blur_r pass with the 0.333 weight. Kind 0 shares its
    // downscale pass but composites like the others, so the two choices are checked separately.
    const Case cases[] = {{8, "DownScale2x2ForMotionBlur", "composite_blur_r", 0.333f},
                          {2, "DownScale2x2ForCarBlur", "composite_blur", 1.0f},
                          {4, "DownScale2x2ForRotationBlur", "composite_blur", 1.0f},
                          {0, "DownScale2x2ForMotionBlur", "composite_blur", 1.0f}};
    ScreenRig rig;
    rig.screen.CreateTargets();
    for (const Case& c : cases) {
        // One rig serves all the cases; without this the indices 0 and 1 below would find the
        // first case's draws.
        eClearUserDrawLog();
        cScreenEffect::BlurChainInput in;
        in.cameraKind = c.kind;
        in.opacity = 0.6f;
        in.viewColour = rig.screen.SurfaceA(2);
        rig.screen.RenderBlurChain(in);
        EXPECT_STREQ(rig.screen.LastPass(), c.composite) << c.kind;
        // The composite is the last pass run, so these are its parameters and not the downscale's:
        // x the opacity, y the weight.
        const bVector4* params = rig.Bound(cScreenEffect::kBlurParams);
        ASSERT_NE(params, nullptr);
        EXPECT_FLOAT_EQ(params->x, 0.6f);
        EXPECT_FLOAT_EQ(params->y, c.weight);
        EXPECT_EQ(params->z, 0.0f);
        // Downscale then composite (no motion-blur material: its two quads are skipped).
        ASSERT_EQ(eUserDrawLog().size(), 2u);
        EXPECT_EQ(eUserDrawLog()[0].pass, c.downscale);
        EXPECT_EQ(eUserDrawLog()[1].pass, c.composite);
    }
    rig.screen.ReleaseTargets();
    EXPECT_EQ(rig.device.device.NewErrors(), 0u);
}

TEST(ScreenEffectOps, TwoPassBlurWithoutParamsBindsZero)
{
    ScreenRig rig;
    rig.screen.CreateTargets();
    // Non-zero values go in first, so that the second call, given no parameters, must bind zeros
    // over them; leaving the slot alone would still show 3, 4, 5, 6.
    const bVector4 given{3, 4, 5, 6};
    rig.screen.TwoPassBlur(rig.screen.TargetA(0), true, rig.screen.SurfaceB(0), 2.0f, 0, &given);
    EXPECT_FLOAT_EQ(rig.Bound(cScreenEffect::kBlurParams)->x, 3.0f);
    rig.screen.TwoPassBlur(rig.screen.TargetA(0), true, rig.screen.SurfaceB(0), 2.0f, 0, nullptr);
    const bVector4* p = rig.Bound(cScreenEffect::kBlurParams);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 0.0f);
    EXPECT_EQ(p->w, 0.0f);
    // Horizontal: offsets over the source's level-0 width (half the 1280 screen).
    const bVector4* taps = rig.Bound(cScreenEffect::kSampleOffsetWeights);
    EXPECT_FLOAT_EQ(taps[0].x, -7.0f / 640.0f);
    rig.screen.ReleaseTargets();
}

TEST(ScreenEffectOps, DownScaleBoxUsesTheScreenSize)
{
    ScreenRig rig(1024, 768);
    rig.screen.CreateTargets();
    // The source is the quarter-size level 1, the offsets still of the 1024 x 768 screen.
    rig.screen.DownScale(rig.screen.TargetA(1), nullptr, nullptr, rig.screen.SurfaceB(0), "DownScale2x2ForMotionBlur");
    const bVector4* taps = rig.Bound(cScreenEffect::kSampleOffsetWeights);
    // Half a screen pixel each way. Taken from the 256 x 192 source instead, the offsets would be
    // four times as large. Unlike in the Gaussian tables, z carries a horizontal offset here.
    EXPECT_FLOAT_EQ(taps[0].x, -0.5f / 1024.0f);
    EXPECT_FLOAT_EQ(taps[0].y, -0.5f / 768.0f);
    EXPECT_FLOAT_EQ(taps[0].z, 0.5f / 1024.0f);
    EXPECT_FLOAT_EQ(taps[1].y, 0.5f / 768.0f);
    rig.screen.ReleaseTargets();
}

TEST(ScreenEffectOps, BloomTakesTheBrightPartsDownThenBlursThemIntoTheFirstTarget)
{
    ScreenRig rig(1024, 768);
    // Without its targets (before the device's) the bloom draws nothing and gives no texture.
    eClearUserDrawLog();
    EXPECT_EQ(rig.screen.RenderBloom(rig.screen.TargetA(1), 0.6f, 1.5f, 2.0f), nullptr);
    EXPECT_EQ(rig.device.LastDraw(), nullptr);
    rig.screen.CreateTargets();
    // The scene is level 1 while the bloom works in the level 0 pair, down into B and blurred into
    // A, so the source isn't drawn over while it is being read.
    IDirect3DTexture9* scene = rig.screen.TargetA(1);
    // Without a picture to take it from, nothing either.
    EXPECT_EQ(rig.screen.RenderBloom(nullptr, 0.6f, 1.5f, 2.0f), nullptr);
    EXPECT_EQ(rig.device.LastDraw(), nullptr);
    const std::vector<const char*> passes = {"DownScaleForBloom", "GaussBlur5x5"};
    EXPECT_EQ(rig.screen.RenderBloom(scene, 0.6f, 1.5f, 2.0f), rig.screen.TargetA(0));
    const auto& log = eUserDrawLog();
    ASSERT_EQ(log.size(), passes.size());
    for (size_t i = 0; i < passes.size(); ++i)
        EXPECT_EQ(log[i].pass, passes[i]);
    // The last draw is the blur: the diamond Gaussian over the down-scaled target (half the
    // screen), reading that target.
    const bVector4* taps = rig.Bound(cScreenEffect::kSampleOffsetWeights);
    eTapTable expected;
    // Half of 1024 x 768 is 512 x 384, the size of the target being blurred. The sigma is the
    // call's last argument, and only the diamond's 13 taps are compared.
    eDiamondGaussian(expected, 512.0f, 384.0f, 2.0f);
    for (int k = 0; k < 13; ++k) {
        EXPECT_FLOAT_EQ(taps[k].x, expected[k].x) << k;
        EXPECT_FLOAT_EQ(taps[k].w, expected[k].w) << k;
    }
    // The cast goes through the base texture type before void, so that the address compared is
    // that of the same interface pointer as the slot holds.
    EXPECT_EQ(rig.screen.LastScope()->Slot(rig.screen.Handle(cScreenEffect::kTexture1)),
              static_cast<const void*>(static_cast<IDirect3DBaseTexture9*>(rig.screen.TargetB(0))));
    rig.screen.ReleaseTargets();
}

TEST(ScreenEffectOps, MovieOnAFourByThreeDisplayKeepsItsBand)
{
    for (bool wide : {false, true}) {
        ScreenRig rig(wide ? 1280 : 1024, wide ? 720 : 768);
        rig.screen.CreateTargets();
        eClearUserDrawLog();
        rig.screen.ConvertYUVToRGB(rig.screen.SurfaceA(0), rig.screen.TargetA(1), rig.screen.TargetA(2),
                                   rig.screen.TargetB(2));
        const eUserDrawRecord* d = rig.device.LastDraw();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->pass, "ConvertYUVToRGB");
        EXPECT_EQ(d->type, int(D3DPT_TRIANGLEFAN));
        const float y0 = DeviceScope::VertexFloat(*d, 0, 1), y2 = DeviceScope::VertexFloat(*d, 2, 1);
        // A 16:9 picture 1024 wide is 576 high, and 576 / 768 = 0.75, so the quad stops at 0.75
        // above and below the centre. At 1280 x 720 the shapes agree and it fills the screen.
        EXPECT_FLOAT_EQ(y0, wide ? -1.0f : -0.75f);
        EXPECT_FLOAT_EQ(y2, wide ? 1.0f : 0.75f);
        rig.screen.ReleaseTargets();
    }
}

TEST(ScreenEffectOps, FullScreenQuadShiftsAQuarterTexel)
{
    ScreenRig rig;
    eRenderTarget target;
    target.width = 400;
    target.height = 200;
    eRenderTarget* saved = gCurrentRenderTarget;
    // The quad takes its texel size from the current target, here a local one. The old pointer is
    // put back before the assertions, because a failing ASSERT returns at once and would leave the
    // global pointing at a dead object.
    gCurrentRenderTarget = &target;
    rig.screen.DrawScreenQuad();
    gCurrentRenderTarget = saved;
    const eUserDrawRecord* d = rig.device.LastDraw();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->label, "cScreenEffect::DrawScreenQuad()");
    EXPECT_EQ(d->stride, 24u);
    // The 24-byte vertex is six floats, with the texture coordinates at 4 and 5. The shifts are
    // 0.25 / 400 = 0.000625 in u and 0.25 / 200 = 0.00125 in v.
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 0, 4), -0.25f / 400.0f);
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 0, 5), 1.0f - 0.25f / 200.0f);
}

TEST(ScreenEffectOps, EmptyFaceRectangleDrawsNothing)
{
    ScreenRig rig;
    eClearUserDrawLog();
    rig.screen.FacePixelate([](const void*, float r[4]) {
        // The callback reports success, yet the third value, the width, is 0: the size has to be
        // checked as well as the return value.
        r[0] = 0.1f, r[1] = 0.2f, r[2] = 0.0f, r[3] = 0.5f;
        return true;
    }, nullptr, nullptr);
    EXPECT_TRUE(eUserDrawLog().empty());
    rig.screen.FacePixelate([](const void*, float r[4]) {
        // Here x = -0.5 gives s0 = 0.5 / 2 = 0.25, and y = 0.5 gives t0 = 0.5 / 2 = 0.25.
        r[0] = -0.5f, r[1] = 0.5f, r[2] = 0.5f, r[3] = 0.25f;
        return true;
    }, nullptr, nullptr);
    const eUserDrawRecord* d = rig.device.LastDraw();
    ASSERT_NE(d, nullptr);
    // s0 = (x + 1) / 2, t0 = (1 - y) / 2 at the rectangle's top-left corner (vertex 3).
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 3, 4), 0.25f);
    EXPECT_FLOAT_EQ(DeviceScope::VertexFloat(*d, 3, 5), 0.25f);
}

TEST(ScreenEffectOps, SmokePassFollowsAntiAliasing)
{
    struct Case {
        int aa;
        bool r32f;
        const char* pass;
    };
    // Without anti-aliasing the R32F pass is taken even with the flag off; with it, the flag
    // decides. The settings go in through DisplayScope's constructor, so each case builds its own
    // display, device and effect.
    const Case cases[] = {{0, false, "CompositeSmokeR32FDepth"},
                          {2, true, "CompositeSmokeR32FDepth"},
                          {2, false, "CompositeSmokeRGBADepth"}};
    for (const Case& c : cases) {
        DisplayScope display(1280, 720, c.aa, c.r32f);
        DeviceScope device;
        NamedEffect effect("screeneffect", "ScreenEffect", {"CompositeSmokeR32FDepth", "CompositeSmokeRGBADepth"});
        cScreenEffect screen;
        screen.CompositeSmoke(nullptr, nullptr, nullptr);
        EXPECT_STREQ(screen.LastPass(), c.pass);
        const bVector4* fog = static_cast<const bVector4*>(screen.LastScope()->Slot(screen.Handle(cScreenEffect::kFogValue)));
        ASSERT_NE(fog, nullptr);
        EXPECT_FLOAT_EQ(fog->x, 0.00001f);
    }
}

TEST(ScreenEffectTargets, LevelsHalveFromHalfTheScreen)
{
    ScreenRig rig(1280, 720);
    rig.screen.CreateTargets();
    const uint32_t expected[3][2] = {{640, 360}, {320, 180}, {160, 90}};
    for (int i = 0; i < 3; ++i) {
        D3DSURFACE_DESC desc{};
        ASSERT_NE(rig.screen.TargetA(i), nullptr);
        ASSERT_NE(rig.screen.SurfaceB(i), nullptr);
        rig.screen.TargetA(i)->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, expected[i][0]);
        EXPECT_EQ(desc.Height, expected[i][1]);
    }
    rig.screen.ReleaseTargets();
    EXPECT_EQ(rig.screen.TargetA(0), nullptr);
    // Null pointers alone would not show that the textures were freed, so the device's own count
    // of live textures must be back to 0 too.
    EXPECT_EQ(rig.device.device.control->LiveResources(D3DRTYPE_TEXTURE), 0u);
}

} // namespace

namespace {

TEST(ScreenEffectFog, ViewUpdateNormalisesTheFrustumAndKeepsW)
{
    eFog fog;
    fog.frustum.w = 0.25f;
    // 90 degrees wide (half angle 45: tan 1), 0 high.
    fog.UpdateForView(0x4000, 0, 100.0f, 900.0f, 2.0f);
    // A full turn is 0x10000, so 0x4000 is 90 degrees and the unscaled vector is (100, 0, 100).
    // The old w of 0.25 counts in the length, sqrt(20000.0625), giving about 0.7071, but is itself
    // left undivided.
    const float n = 1.0f / std::sqrt(2.0f * 100.0f * 100.0f + 0.25f * 0.25f) * 100.0f;
    EXPECT_NEAR(fog.frustum.x, n, 1e-3f);
    EXPECT_NEAR(fog.frustum.y, 0.0f, 1e-6f);
    EXPECT_NEAR(fog.frustum.z, n, 1e-3f);
    EXPECT_EQ(fog.frustum.w, 0.25f);
    EXPECT_EQ(fog.farDistance, 900.0f);
    EXPECT_EQ(fog.nearDistance, 2.0f);
    eSunFogState sun;
    sun.sunVector = bVector4{0, 3, 4, 7};
    eSetSunFogState(sun);
    bVector4 v[7];
    fog.ComputeShaderVectors(v, nullptr);
    // (0, 3, 4) has length 5, so y is 3 / 5 = 0.6. The w of 7 must stay out of the length and come
    // out as 0.
    EXPECT_NEAR(v[5].y, 0.6f, 1e-5f);
    EXPECT_EQ(v[5].w, 0.0f);
    eSetSunFogState(eSunFogState{});
}

} // namespace
