/*
 * Drives the list of merged shadow meshes, the cascade value and the shadow map target, mostly
 * through a device that records its calls. The fixture empties the shared list and hands it a
 * counting material built on the same effect the test solids carry. A test then creates meshes
 * under an owner key, draws a cascade or a single mesh, and reads the counters, the mesh fields or
 * the call log. The list, the render views and the targets outlive a test, so each change to them
 * has to be undone before the next one.
 */
#include "game/render/device/views/eShadowMapMesh.h"

#include "game/render/device/eRenderThread.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eTextures.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/render/device/views/eShadowMapTarget.h"
#include "tests/game/render/device/draw/DrawTestRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace drawtest;

namespace {

// Counts its per-draw bindings and submissions; every submission succeeds.
class ShadowMeshTestMaterial final : public cHVFXMaterial {
public:
    explicit ShadowMeshTestMaterial(const cEffect* effect) : cHVFXMaterial(effect) {}
    bool SetDrawParameters(cParameterScope*, const eDrawView*, const bMatrix4*, const eLocalLight*, const eMeshEntry*,
                           const bMatrix4*, uint32_t, uint8_t) override
    {
        ++drawParameters;
        return true;
    }
    // Both expectations run on every submission, so a wrong pass or an empty scope slot 2 is
    // reported even by tests that only read the counters.
    bool Submit(eMaterialContext* item, const cParameterScope*, const cParameterScope*, uint32_t technique, uint32_t pass,
                const eMeshEntry*, const uint32_t*, cStateManager*) override
    {
        ++submits;
        lastTechnique = technique;
        EXPECT_EQ(pass, 0u);
        EXPECT_NE(item->scopes[2], nullptr);
        return true;
    }
    int drawParameters = 0;
    int submits = 0;
    // Starts at a value neither expected technique (0 or 1) has, so a check of it cannot pass
    // unless Submit ran.
    uint32_t lastTechnique = 99;
};

class ShadowMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RenderViews::ResetForTests();
        eGetRenderViewSettings().worldShadows = 3;
        // Comes after the reset and the setting, so that the update runs with the value 3 in
        // place.
        ShadowCascades::Update();
        effect = std::make_unique<TestEffect>(&rig.recorder, 2, false);
        material = std::make_unique<ShadowMeshTestMaterial>(&effect->effect);
        eGetShadowMeshList().Clear();
        eGetShadowMeshList().SetMaterial(material.get());
    }
    void TearDown() override
    {
        eGetShadowMeshList().Clear();
        // The list outlives the fixture and holds only a raw pointer, so it must let go here,
        // before the fixture's members are destroyed.
        eGetShadowMeshList().SetMaterial(nullptr);
        RenderViews::ResetForTests();
    }

    // A solid of one entry of `triangles` triangles over 4 vertices, drawable by the shadow pass.
    std::unique_ptr<eDrawSolid> Solid(uint32_t triangles)
    {
        auto s = rig.MakeSolid(1, 4, triangles);
        s->entries[0].effect = &effect->effect;
        return s;
    }
    // Row 3 holds the translation. The rig's solid has no extent along x, so a mesh placed with
    // At(5) has its x bounds at exactly 5.
    static bMatrix4 At(float x)
    {
        bMatrix4 m;
        bIdentityMatrix(&m);
        m.At(3, 0) = x;
        return m;
    }

    // Members are destroyed in reverse order: the material goes before the effect it points to,
    // and the effect before the recorder it was made with. Keep this order.
    DrawRig rig;
    std::unique_ptr<TestEffect> effect;
    std::unique_ptr<ShadowMeshTestMaterial> material;
};

TEST_F(ShadowMeshTest, OnlyTheMeshTouchingTheCascadeIsDrawnAndParametersAreBoundOnce)
{
    auto solid = Solid(2);
    ShadowMeshList& list = eGetShadowMeshList();
    // New meshes go to the end of the list, so First() is the one at 1000 and its next the one at
    // 0. Only the latter touches cascade 0.
    for (float x : {1000.0f, 0.0f, -1000.0f}) {
        const eShadowBatchEntry e{solid.get(), At(x)};
        ASSERT_NE(list.CreateMesh(7, &e, 1), nullptr);
    }
    ASSERT_EQ(list.Count(), 3);
    EXPECT_FLOAT_EQ(list.First()->next->boundsMin.x, 0.0f);
    EXPECT_FLOAT_EQ(list.First()->boundsMax.x, 1000.0f);
    rig.StartLog();
    list.DrawCascade(0);
    EXPECT_EQ(material->drawParameters, 1);
    EXPECT_EQ(material->submits, 1);
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_EQ(list.LastDrawn(), 1u);
    EXPECT_EQ(rig.CountCalls("SetVertexDeclaration"), 1u);
    // Technique entry 15 (kind 5, column 0) is unset: the default technique 0.
    EXPECT_EQ(material->lastTechnique, 0u);
    effect->effect.SetTableEntry(5, 0, 1);
    // Starting the log again drops the earlier calls; the zero counts below therefore speak of the
    // second draw alone.
    rig.StartLog();
    list.DrawCascade(0);
    EXPECT_EQ(material->lastTechnique, 1u);
    EXPECT_EQ(rig.CountCalls("SetVertexDeclaration"), 0u) << "the cached declaration is kept";
    EXPECT_EQ(rig.CountCalls("SetStreamSource"), 0u);
}

TEST_F(ShadowMeshTest, BatchesAppendWithRaisedIndicesAndAnIndexCountOfSevenDrawsTwoTriangles)
{
    auto solid = Solid(1);
    // The same solid twice, each copy bringing 3 indices and 4 vertices, which gives the 6 and 8
    // checked below.
    const eShadowBatchEntry entries[2] = {{solid.get(), At(0.0f)}, {solid.get(), At(1.0f)}};
    eShadowMapMesh* mesh = eGetShadowMeshList().CreateMesh(3, entries, 2);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->indexCount, 6);
    EXPECT_EQ(mesh->vertexCount, 8);
    const uint8_t* indices = rig.manager.Shadow(mesh->indexHandle);
    ASSERT_NE(indices, nullptr);
    uint16_t second[3];
    // Indices are 16 bits wide: the offset skips the mesh's start and the first solid's 3 indices,
    // and 6 bytes are the next three. Each is raised by the 4 vertices before it, so a local 2
    // reads as 6.
    std::memcpy(second, indices + (mesh->startIndex + 3) * 2, 6);
    EXPECT_EQ(second[0], 4); // the second solid's vertices follow the first's
    EXPECT_EQ(second[2], 6);
    // Not a multiple of three: 7 / 3 rounds down to 2 triangles and the odd index is ignored.
    mesh->indexCount = 7;
    // Render is called directly here, without DrawCascade, so the declaration is bound by hand,
    // before the log starts so that it isn't logged.
    SetVertexDeclarationCached(&rig.recorder, effect->usage.declarations[0]);
    rig.StartLog();
    mesh->Render();
    ASSERT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_NE(rig.recorder.log.back().find(" 2"), std::string::npos);
    // The primitive count is the last argument of the draw call. Comparing the end of the entry
    // with the space included keeps a count such as 12 from passing.
    EXPECT_EQ(rig.recorder.log.back().substr(rig.recorder.log.back().size() - 2), " 2");
    // No indices: the vertices are bound and nothing is drawn; a missing block draws nothing.
    mesh->indexCount = 0;
    rig.StartLog();
    mesh->Render();
    EXPECT_EQ(rig.CountCalls("DrawIndexedPrimitive"), 0u);
    const int32_t handle = mesh->vertexHandle;
    mesh->vertexHandle = -1;
    rig.StartLog();
    mesh->Render();
    EXPECT_TRUE(rig.recorder.log.empty());
    // The mesh is still in the list, so its handle must be back before TearDown clears the list,
    // or the block could not be found through it.
    mesh->vertexHandle = handle;
}

TEST_F(ShadowMeshTest, RemovalByOwnerKeepsTheOthersInOrderAndTheFortyFirstIsRefused)
{
    ShadowMeshList& list = eGetShadowMeshList();
    const uint32_t owners[] = {1, 2, 1, 3};
    for (uint32_t o : owners)
        ASSERT_NE(list.CreateMesh(o, 6, 4), nullptr);
    // Owner 1 holds the first and third places, so this takes out both the head and an inner mesh;
    // the links checked below must be mended for both cases.
    EXPECT_EQ(list.RemoveByOwner(1), 2);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.First()->ownerKey, 2u);
    EXPECT_EQ(list.First()->next->ownerKey, 3u);
    EXPECT_EQ(list.First()->next->previous, list.First());
    // Two meshes are left, so 38 more fill the list to its limit of 40.
    while (list.Count() < ShadowMeshList::kMaxMeshes)
        ASSERT_NE(list.CreateMesh(9, 6, 4), nullptr);
    EXPECT_EQ(list.CreateMesh(9, 6, 4), nullptr);
    EXPECT_EQ(list.Refused(), 1u);
    // More than 65536 vertices cannot be reached by 16-bit indices.
    list.RemoveByOwner(9);
    // The meshes of owner 9 are gone by now, so there is room in the list and the null comes from
    // the vertex count alone.
    EXPECT_EQ(list.CreateMesh(4, 6, 70000), nullptr);
    // A solid larger than the mesh's room is not appended.
    eShadowMapMesh* small = list.CreateMesh(5, 3, 4);
    ASSERT_NE(small, nullptr);
    auto solid = Solid(2);
    EXPECT_FALSE(small->AppendSolid(*solid, At(0.0f)));
    EXPECT_EQ(small->indexCount, 0);
}

TEST_F(ShadowMeshTest, CascadeValueGoesToTheEntryOfTheCallingThreadKind)
{
    auto solid = Solid(1);
    const eShadowBatchEntry e{solid.get(), At(0.0f)};
    ASSERT_NE(eGetShadowMeshList().CreateMesh(1, &e, 1), nullptr);
    eRegisterMainThread();
    eSetCascadeValue(0);
    // The other thread makes no device call.
    IDirect3DDevice9* device = gD3DDevice;
    gD3DDevice = nullptr;
    std::thread other([] {
        // Starts this thread's entry at 0, so the 2 read below can only come from DrawCascade.
        eSetCascadeValue(0);
        eGetShadowMeshList().DrawCascade(2);
        EXPECT_EQ(eGetCascadeValue(), 2);
    });
    // The device pointer is a plain global, so the thread must have ended before it is put back.
    other.join();
    gD3DDevice = device;
    EXPECT_EQ(eGetCascadeValue(), 0) << "the main thread's entry is unchanged";
}

TEST_F(ShadowMeshTest, TwoCascadeTargetHasItsViewportsSideBySide)
{
    // The environment is passed as a plain function pointer, hence a static function that captures
    // nothing.
    struct Env {
        static eRenderTargetEnvironment Get()
        {
            eRenderTargetEnvironment env;
            env.device = gD3DDevice;
            env.worldShadows = 2;
            return env;
        }
    };
    eSetRenderTargetEnvironment(&Env::Get);
    ASSERT_TRUE(CreateRenderTarget(kShadowMapTargetId, 31, D3DFMT_R32F, D3DFMT_D24S8, 2 * 1024, 1024, 1));
    EXPECT_EQ(gRenderTargets[kShadowMapTargetId].width, 2048);
    EXPECT_EQ(gRenderTargets[kShadowMapTargetId].height, 1024);
    eWrapShadowMapTarget();
    EXPECT_STREQ(eShadowMapTexture().name, "CSMShadowMap");
    EXPECT_EQ(eShadowMapTexture().kind, kShadowMapTextureKind);
    EXPECT_EQ(eShadowMapTexture().node->texture, gRenderTargets[kShadowMapTargetId].texture);
    for (int n = 0; n < 2; ++n) {
        ASSERT_TRUE(eBeginShadowCascade(n));
        D3DVIEWPORT9 vp{};
        rig.recorder.GetViewport(&vp);
        // Cascade 0 begins at x = 0 and cascade 1 at 1024, which together fill the 2048 wide
        // target.
        EXPECT_EQ(vp.X, DWORD(n * 1024));
        EXPECT_EQ(vp.Width, 1024u);
        EXPECT_EQ(vp.Height, 1024u);
        EXPECT_EQ(eGetCascadeValue(), n);
    }
    EXPECT_FALSE(eBeginShadowCascade(3));
    // Direct3D holds a reference to a bound render target, so the back buffer is bound again
    // before the shadow target is released. GetBackBuffer adds a reference of its own, which
    // Release gives back.
    IDirect3DSurface9* back = nullptr;
    if (SUCCEEDED(rig.device.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) {
        rig.device.device->SetRenderTarget(0, back);
        back->Release();
    }
    ReleaseRenderTarget(&gRenderTargets[kShadowMapTargetId]);
    gRenderTargets[kShadowMapTargetId] = eRenderTarget{};
    // The wrapper keeps its own texture pointer; wrapping again after the record is emptied
    // replaces the released one with null.
    eWrapShadowMapTarget();
    EXPECT_EQ(eShadowMapTexture().node->texture, nullptr);
    eSetRenderTargetEnvironment(nullptr);
}

} // namespace

namespace {

TEST_F(ShadowMeshTest, OffTheRenderThreadTheBlocksAndFillingWaitForTheHandOff)
{
    auto solid = Solid(2);
    const eShadowBatchEntry e{solid.get(), At(5.0f)};
    // Without the render thread role CreateMesh returns a mesh at once, but with handle -1 and no
    // indices, until the deferred commands are drained.
    eClaimRenderThreadRoleForTests(false);
    eShadowMapMesh* filled = eGetShadowMeshList().CreateMesh(1, &e, 1);
    eShadowMapMesh* removed = eGetShadowMeshList().CreateMesh(2, &e, 1);
    ASSERT_NE(filled, nullptr);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(filled->vertexHandle, -1);
    EXPECT_EQ(filled->indexCount, 0);
    // A mesh removed before its commands run is not touched by them.
    EXPECT_EQ(eGetShadowMeshList().RemoveByOwner(2), 1);
    // The mesh has left the list but its memory has to stay, since queued commands still refer to
    // it; it is held as retired meanwhile.
    EXPECT_EQ(eGetShadowMeshList().RetiredCount(), 1u) << "its blocks are still being made";
    eClaimRenderThreadRoleForTests(true);
    eDrainDeferredCommands();
    EXPECT_NE(filled->vertexHandle, -1);
    // Two triangles give 6 indices. The filling ran during the drain, with the matrix given at
    // creation, as the bound at x = 5 shows.
    EXPECT_EQ(filled->indexCount, 6);
    EXPECT_EQ(filled->vertexCount, 4);
    EXPECT_FLOAT_EQ(filled->boundsMin.x, 5.0f);
    EXPECT_EQ(filled->pendingBlocks.load(), 0);
    // The retired mesh goes with the next call of the list, its blocks given back.
    eGetShadowMeshList().Clear();
    EXPECT_EQ(eGetShadowMeshList().RetiredCount(), 0u);
}

} // namespace
