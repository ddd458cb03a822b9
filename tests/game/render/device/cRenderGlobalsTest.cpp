/*
 * Checks the render globals hub as it stands after construction: its shader id allocators, the
 * services it points at and the starting values of its records. The first test builds a hub of its
 * own on the stack, while the other two take the shared one from eCreateRenderGlobals, so what
 * they change there outlives them. Service pointers are compared with what the services' own
 * accessors return.
 */
#include "game/render/device/cRenderGlobals.h"

#include "game/render/device/cGlobalScope.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/materials/eFixedEffectSchemas.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/materials/cHVFXMaterialFactory.h"
#include "game/render/device/states/cEffectManager.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderGlobals, EveryShaderIdIsFreeAfterConstruction)
{
    // The installed effect manager is put aside so that the local hub has to come up with one of
    // its own. That one is the test's to delete, and the previous manager goes back afterwards.
    cEffectManager* previous = eGetEffectManager();
    eSetEffectManager(nullptr);
    {
        cRenderGlobals globals;
        ASSERT_NE(globals.effectManager, nullptr);
        for (auto allocate : {&cRenderGlobals::AllocateVertexShaderId, &cRenderGlobals::AllocatePixelShaderId}) {
            std::vector<int32_t> ids;
            // There are 405 ids, 0 to 404, so the 406th request gets -1. The pixel shader round
            // starts at 0 again after the vertex shader ids ran out, which shows that the two
            // kinds are counted apart.
            for (int i = 0; i < 406; ++i)
                ids.push_back((globals.*allocate)());
            EXPECT_EQ(ids[0], 0);
            EXPECT_EQ(ids[404], 404);
            EXPECT_EQ(ids[405], -1);
        }
        delete globals.effectManager;
    }
    eSetEffectManager(previous);
}

TEST(RenderGlobals, TheHubHoldsItsServicesAndItsRecordsStartAsDescribed)
{
    cRenderGlobals* hub = eCreateRenderGlobals();
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(eCreateRenderGlobals(), hub); // made once
    EXPECT_EQ(hub->renderSort, &eGetRenderSort());
    ASSERT_NE(hub->globalScope, nullptr);
    EXPECT_NE(hub->globalScope->Schema(), nullptr); // built (its second step ran)
    // The material-array pool exists with the hub.
    EXPECT_EQ(hub->materialFactory, &eGetMaterialFactory());
    EXPECT_NE(hub->materialFactory->TakeArray(), nullptr);
    EXPECT_EQ(hub->rasterizerOverride->handle, -1);
    EXPECT_EQ(hub->letterbox[3], 1.0f);
    EXPECT_EQ(hub->letterbox[0], 0.0f);
    for (int i = 0; i < cRenderGlobals::kStatistics; ++i)
        EXPECT_EQ(hub->statistics[i], 0u);
    EXPECT_EQ(hub->rearViewMirror->parameters[0].index, 0xFFFF);
    EXPECT_NE(hub->visualTreatments[0], nullptr);
    EXPECT_NE(hub->visualTreatments[1], hub->visualTreatments[0]);
    EXPECT_NE(hub->textureScopePool, nullptr);
    EXPECT_FLOAT_EQ(hub->globalFloat, 1.0f);
    EXPECT_EQ(hub->flags[0], 1);
    EXPECT_EQ(hub->flags[1], 1);
}

// The environment maps' camera set (1024-byte aligned, its references at itself), the platform
// globals the render targets fill, and the render debug with its four handles not found; the
// views' start-up wiring marks the environment matrices published.
TEST(RenderGlobals, TheEnvironmentMapsPlatformGlobalsAndRenderDebugAreTheHubs)
{
    cRenderGlobals* hub = eCreateRenderGlobals();
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(hub->environmentMap, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(hub->environmentMap) % 1024, 0u);
    for (EnvMapCameraSet* reference : hub->environmentMap->references)
        EXPECT_EQ(reference, hub->environmentMap);
    EXPECT_EQ(hub->environmentMap->cube[5].farClip, 10000.0f);
    EXPECT_EQ(hub->platformGlobals, &gGlobalPlat);
    ASSERT_NE(hub->renderDebug, nullptr);
    for (const ScopeHandle* h : {&hub->renderDebug->diffuse, &hub->renderDebug->miscMap1D, &hub->renderDebug->miscMap1,
                                 &hub->renderDebug->volumeMap})
        EXPECT_EQ(h->index, 0xFFFF);
    // The hub is shared and an earlier call may have set this already, so it is cleared first;
    // otherwise the check could pass without WireStartup doing anything.
    hub->environmentMap->matricesPublished = 0;
    RenderViews::WireStartup();
    EXPECT_EQ(hub->environmentMap->matricesPublished, 1);
}

} // namespace
