/*
 * Runs the render target code against a test device and checks the table it fills, the maps it
 * gives the engine, the viewports it sets and the clears it issues. A test first builds a
 * TargetTestContext, then changes fields of the global environment, and only then calls a creation
 * function, so that creation sees the changed settings. Results are read back from gRenderTargets,
 * the engine's maps and the device's counters. The table and the environment are globals that
 * outlive a test, so the context's destructor empties the table and takes the environment provider
 * out.
 */
#include "game/render/device/eRenderTargets.h"

#include "game/render/device/cGlobalScope.h"
#include "game/render/device/eD3DDevice.h"

#include "eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <memory>

using namespace host::d3d9;

namespace {

eRenderTargetEnvironment gTargetTestEnv;
// Stays -1 until setWorldShadows is called, so a call with 0 can be told from no call.
int gTargetTestShadowSet = -1;

// Render target 0 back to the device's back buffer (it can never be empty).
void TargetTestRestoreBackBuffer(IDirect3DDevice9* device)
{
    // GetBackBuffer adds a reference that must be released here; the device keeps its own once the
    // surface is bound.
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        device->SetRenderTarget(0, back);
        back->Release();
    }
    // A bound depth surface is held by the device, so it would outlive the release of its target.
    device->SetDepthStencilSurface(nullptr);
}

// dev is declared before engine, so the engine is destroyed first, while the device still exists.
struct TargetTestContext {
    eResourceTestDevice dev;
    std::unique_ptr<D3DEngine> engine;
    TargetTestContext()
    {
        engine = std::make_unique<D3DEngine>(nullptr);
        gTargetTestEnv = eRenderTargetEnvironment{};
        gTargetTestEnv.device = dev.device;
        gTargetTestEnv.engine = engine.get();
        gTargetTestEnv.modeWidth = 640;
        gTargetTestEnv.modeHeight = 480;
        gTargetTestEnv.setWorldShadows = [](int v) { gTargetTestShadowSet = v; };
        gTargetTestShadowSet = -1;
        // The lambda captures nothing and copies the global at each call, which is why a test can
        // still change settings after the context is built.
        eSetRenderTargetEnvironment([] { return gTargetTestEnv; });
    }
    // Runs also when an ASSERT leaves the test early. The targets are unbound first, since the
    // device's references would keep them alive through the release. The provider goes before the
    // engine it points to is destroyed.
    ~TargetTestContext()
    {
        TargetTestRestoreBackBuffer(dev.device);
        ReleaseAllRenderTargets();
        eSetRenderTargetEnvironment(nullptr);
        for (eRenderTarget& r : gRenderTargets)
            r = eRenderTarget{};
    }
};

TEST(eRenderTargets, DeviceCreationFillsTheTableAndReleaseEmptiesIt)
{
    TargetTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    gTargetTestEnv.smokeBuffers = true;
    gTargetTestEnv.worldShadows = 3;
    const size_t before = ctx.dev.control->LiveResources();
    CreateDeviceRenderTargets();
    EXPECT_NE(gRenderTargets[0].surface, nullptr);
    EXPECT_EQ(gRenderTargets[0].view, 1);
    EXPECT_EQ(gRenderTargets[3].view, 0);
    EXPECT_NE(gRenderTargets[1].surface, nullptr);
    EXPECT_NE(gRenderTargets[6].texture, nullptr);
    EXPECT_EQ(gRenderTargets[10].width, 3072);
    EXPECT_EQ(gRenderTargets[10].view, 31);
    // A quarter of the 640 by 480 mode each way.
    EXPECT_EQ(gRenderTargets[8].width, 160);
    EXPECT_EQ(gRenderTargets[8].height, 120);
    // The rear-view mirror's target, for the mirror view: a texture the composition reads.
    EXPECT_EQ(gRenderTargets[kMirrorTargetId].view, 3);
    EXPECT_EQ(gRenderTargets[kMirrorTargetId].width, 320);
    EXPECT_EQ(gRenderTargets[kMirrorTargetId].height, 120);
    EXPECT_NE(gRenderTargets[kMirrorTargetId].texture, nullptr);
    EXPECT_NE(gRenderTargets[kMirrorTargetId].depth, nullptr);
    // Each map takes two rows that share one surface: for r = 1, row 13 has view 23 and row 14
    // holds the same surface as row 13.
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(gRenderTargets[11 + 2 * r].view, 21 + 2 * r);
        EXPECT_EQ(gRenderTargets[12 + 2 * r].surface, gRenderTargets[11 + 2 * r].surface);
        EXPECT_NE(ctx.engine->GetParaboloidEnvMap()->textures[r], nullptr);
        EXPECT_EQ(gGlobalPlat.paraboloidBindings[r].texture, ctx.engine->GetParaboloidEnvMap()->textures[r]);
    }
    EXPECT_EQ(ctx.engine->GetParaboloidEnvMap()->textures[0]->GetLevelCount(), 4u);
    EXPECT_EQ(ctx.engine->GetParaboloidEnvMap()->textures[2]->GetLevelCount(), 1u);
    EXPECT_EQ(gRenderTargets[17].view, 27);
    EXPECT_EQ(gRenderTargets[17].width, 512);
    // Still -1: the shadow map was created, so the setting was left alone.
    EXPECT_EQ(gTargetTestShadowSet, -1);

    // Done here as well as in the destructor, because the counts below are taken before the
    // context ends.
    TargetTestRestoreBackBuffer(ctx.dev.device);
    ReleaseAllRenderTargets();
    for (const eRenderTarget& r : gRenderTargets)
        EXPECT_EQ(r.created, 0);
    EXPECT_EQ(ctx.dev.control->LiveDefaultPoolResources(), 0u);
    EXPECT_LE(ctx.dev.control->LiveResources(), before);
    EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
}

TEST(eRenderTargets, ShadowMapFailureTurnsWorldShadowsOff)
{
    TargetTestContext ctx;
    gTargetTestEnv.worldShadows = 2;
    // Fails only R32F textures, so the other targets are still created and the shadow map alone is
    // missing.
    ctx.dev.control->SetCreateFilter([](const NullCreateRequest& r) {
        return r.type == D3DRTYPE_TEXTURE && r.format == D3DFMT_R32F ? E_OUTOFMEMORY : D3D_OK;
    });
    CreateDeviceRenderTargets();
    EXPECT_EQ(gTargetTestShadowSet, 0);
    EXPECT_EQ(gRenderTargets[10].texture, nullptr);
    EXPECT_EQ(gRenderTargets[10].created, 0);
    ctx.dev.control->SetCreateFilter(nullptr);
}

TEST(eRenderTargets, ReflectionTargetsShrinkWhenCarEffectsAreOff)
{
    TargetTestContext ctx;
    gTargetTestEnv.carEffectDetail = -1;
    ASSERT_TRUE(CreateEnvMapTargets());
    D3DSURFACE_DESC desc;
    ctx.engine->GetParaboloidEnvMap()->textures[1]->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    // Twice the width, as the front and back views lie one above the other in the same texture.
    EXPECT_EQ(desc.Height, 64u);
    ctx.engine->GetPlaneEnvMap()->texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 32u);
}

TEST(eRenderTargets, ViewportAndClearRules)
{
    TargetTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    ASSERT_TRUE(CreateEnvMapTargets());
    // The back view of a paraboloid row draws into the lower half.
    SetRenderTarget(&gRenderTargets[12], false, 0);
    // The lower half starts at row 256, while the front view, bound next, starts at 0.
    EXPECT_EQ(ctx.dev.control->CurrentViewport().Y, 256u);
    SetRenderTarget(&gRenderTargets[11], false, 0);
    EXPECT_EQ(ctx.dev.control->CurrentViewport().Y, 0u);
    EXPECT_EQ(gCurrentRenderTarget, &gRenderTargets[11]);

    // Among these kinds, 1 and 3 clear only colour, 2, 7 and 17 only depth, and 0, 8 and 16 both.
    struct TargetClearCase {
        int kind;
        bool depth, colour;
    } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, true},
                 {7, true, false}, {8, true, true}, {16, true, true}, {17, true, false}};
    for (const TargetClearCase& c : cases) {
        EXPECT_EQ(eRenderTargetClearsDepth(c.kind), c.depth) << c.kind;
        EXPECT_EQ(eRenderTargetClearsColour(c.kind), c.colour) << c.kind;
    }
    EXPECT_EQ(eMultisampleOfLevel(2), D3DMULTISAMPLE_4_SAMPLES);

    // Starts at a value that no check expects, so the first call must write its result to pass.
    int samples = 7;
    gTargetTestEnv.smokeBuffers = true;
    ChooseViewMultisample(&samples, 1, 11, 1);
    EXPECT_EQ(samples, 1);
    ChooseViewMultisample(&samples, 1, 18, 3);
    EXPECT_EQ(samples, 2);
    gTargetTestEnv.antiAliasLevel = 1;
    ChooseViewMultisample(&samples, 1, 2, 0);
    EXPECT_EQ(samples, 2);
    // For view 5 the output is not written and the 9 survives, so a caller has to set a value
    // beforehand.
    samples = 9;
    ChooseViewMultisample(&samples, 1, 5, 0);
    EXPECT_EQ(samples, 9);
    EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
}

TEST(eRenderTargets, SceneTargetClearsOnlyColourWithSmokeBuffers)
{
    TargetTestContext ctx;
    ASSERT_TRUE(ctx.dev.Ok());
    gTargetTestEnv.smokeBuffers = true;
    CreateFrameTargets();
    // Zeroed after creation, so the one clear counted comes from the SetRenderTarget call below,
    // whose second argument asks for it.
    ctx.dev.control->ResetStats();
    SetRenderTarget(&gRenderTargets[1], true, 0);
    EXPECT_EQ(ctx.dev.control->Stats().clears, 1u);
    EXPECT_EQ(ctx.dev.NewErrors(), 0u) << ctx.dev.control->LastValidationMessage();
}

} // namespace
