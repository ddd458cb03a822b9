// The smoke-ball meshes of the particle system: built from the loaded solids of their names, mapped
// under the name hash, fed by the clouds of instanced-mesh emitters, and released with the region.
#include "demo/DemoRenderMaterials.h"
#include "demo/DemoWorldMeshes.h"
#include "formats/SolidListWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eView.h"
#include "game/render/device/particles/ParticleCloudDraw.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"
#include "tests/game/render/device/particles/AcidEffectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct alignas(128) SmokeMeshLine {
    uint8_t b[128];
};

// A list of one solid: a tetrahedron (4 vertices, 12 indices) under the given name.
std::vector<SmokeMeshLine> SmokeMeshBundle(const char* name)
{
    std::vector<nrtools::DemoMeshVertex> v(4);
    v[1].x = 1.0f;
    v[2].y = 1.0f;
    v[3].z = 1.0f;
    nrtools::SolidDesc solid =
        nrtools::DemoMeshSolid(name, v, {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}, nrtools::kDemoWorldMaterial);
    solid.textures.clear(); // no pack holds the default texture here
    nrtools::SolidListDesc list;
    list.name = "SMOKEMESHES";
    list.solids = {solid};
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<SmokeMeshLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    return lines;
}

class ParticleInstancedMeshes : public AcidParticleFixture {
protected:
    void SetUp() override
    {
        AcidParticleFixture::SetUp();
        eResetSolidsForTests();
    }
    void TearDown() override
    {
        AcidEffectManager::Get().ReleaseInstancedMeshes();
        eResetSolidsForTests();
        AcidParticleFixture::TearDown();
    }
    effectstest::DeviceScope scope;
    eD3DBufferManager buffers{scope.device.device};
    effectstest::NamedEffect smoke{"rk3_smokegeo", "SmokeGeo", {"P0"}};
};

TEST_F(ParticleInstancedMeshes, OnlyTheSmokeBallSolidsThatAreLoadedGetAMesh)
{
    AcidEffectManager& m = AcidEffectManager::Get();
    const uint32_t puff = bStringHash("XP_SMOKEBALL_PUFF"), curl = bStringHash("XP_SMOKEBALL_CURL");
    // No solid of either name: nothing is built.
    EXPECT_EQ(m.CreateInstancedMeshes(), 0);
    EXPECT_EQ(m.InstancedMeshCount(), 0u);

    std::vector<SmokeMeshLine> lines = SmokeMeshBundle("XP_SMOKEBALL_PUFF");
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    ASSERT_NE(eFindSolid(puff), nullptr);
    EXPECT_EQ(m.CreateInstancedMeshes(), 1);
    TemplateInstancedMesh* mesh = m.FindInstancedMesh(puff);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(m.FindInstancedMesh(curl), nullptr);
    EXPECT_TRUE(mesh->Built());
    EXPECT_EQ(mesh->Capacity(), 1500u);
    EXPECT_EQ(mesh->VertexCount(), 4u);
    EXPECT_EQ(mesh->IndexCount(), 12u);
    // The template's 60 copies are in the device's index block: copy 2 starts 8 vertices on.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(buffers.Shadow(mesh->IndexKey())) + mesh->IndexOffset();
    EXPECT_EQ(indices[2 * 12 + 4], 8 + 3);
    // It is one of the global meshes the frame kick advances.
    EXPECT_EQ(TemplateInstancedMesh::Global(0), mesh);
    // A second call keeps the mesh it has.
    EXPECT_EQ(m.CreateInstancedMeshes(), 0);
    EXPECT_EQ(m.FindInstancedMesh(puff), mesh);

    m.ReleaseInstancedMeshes();
    EXPECT_EQ(m.InstancedMeshCount(), 0u);
    EXPECT_EQ(TemplateInstancedMesh::Global(0), nullptr);
}

TEST_F(ParticleInstancedMeshes, AnInstancedMeshEmittersCloudBecomesInstancesOfItsMesh)
{
    std::vector<SmokeMeshLine> lines = SmokeMeshBundle("XP_SMOKEBALL_CURL");
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    AcidEffectManager& m = AcidEffectManager::Get();
    ASSERT_EQ(m.CreateInstancedMeshes(), 1);
    TemplateInstancedMesh* mesh = m.FindInstancedMesh(bStringHash("XP_SMOKEBALL_CURL"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Capacity(), 2000u);

    EmitterData data = ForeverEmitter(0x51, 0.0f, 2.0f);
    data.renderType = 1;
    data.meshKey = bStringHash("XP_SMOKEBALL_CURL");
    ParticleCloud* cloud = m.AcquireCloud(&data);
    ASSERT_NE(cloud, nullptr);
    for (int i = 0; i < 3; ++i) {
        ParticleRecord p{};
        p.position[0] = float(i) * 10.0f;
        p.life = 1024;
        p.packed = 255u << 4 | 63u << 12; // size byte 255, brightness byte 63
        ASSERT_TRUE(cloud->Add(p));
    }
    eView view(1);
    const int slot = eDrawEmitterType(view, kParticleInstancedMesh);
    ASSERT_EQ(mesh->InstanceCount(slot), 3u);
    // Each instance stands at its particle: row 3 is the position.
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(mesh->Instances(slot)[i].m[3][0], float(i) * 10.0f) << i;

    // The frame's instanced-mesh item draws them (a storage-less frame queue runs each record as it
    // is added): one constant-instanced draw of three copies of the 4 triangles.
    eResetHandOff();
    scope.device.control->ResetStats();
    EXPECT_EQ(TemplateInstancedMesh::RecordGlobalDraws(EVIEW_PLAYER1), 1u);
    EXPECT_EQ(mesh->ConstantDraws(), 1u);
    EXPECT_EQ(scope.device.control->Stats().primitives, 12u);
    EXPECT_EQ(scope.device.NewErrors(), 0u) << scope.device.control->LastValidationMessage();
    // A mesh without instances this frame records nothing.
    TemplateInstancedMesh::AdvanceAll();
    EXPECT_EQ(TemplateInstancedMesh::RecordGlobalDraws(EVIEW_PLAYER1), 0u);
}

} // namespace
