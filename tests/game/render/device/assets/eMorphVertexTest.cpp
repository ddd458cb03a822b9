// Vertex morphing on platform meshes made on the recording test device.
#include "game/render/device/assets/eMorph.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eSolidPC.h"

#include "../eD3DBufferManagerTestDevice.h"
#include "TexturePackTestSupport.h"
#include "formats/SolidListWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {
// The mesh holds three copies of one vertex, so it doesn't matter which of them is read back.
nrtools::SolidDesc MorphVertexSolid(const std::string& name, const nrtools::SolidVertex& v)
{
    nrtools::SolidDesc d;
    d.name = name;
    d.mesh = nrtools::SolidMeshWithEntries(1, {}, {}, {}, 255);
    d.mesh.segments[0].vertices = nrtools::PackSolidVertices({v, v, v});
    return d;
}
} // namespace

TEST(eMorph, VerticesBlendPositionsAndNormalsOfWeightedTargets)
{
    eResourceTestDevice dev;
    eResetHandOff();
    // The buffer manager must exist before any mesh is loaded, and it outlives the bundle in the
    // block below.
    auto manager = std::make_unique<eD3DBufferManager>(dev.device);
    eResetSolidsForTests();
    eSolidRendererServices services;
    // Mesh loading and unloading queue device commands. Draining them at once makes the buffers
    // real before the test goes on.
    services.loadMesh = [](eSolid* s, bChunk* c) {
        const int ok = eDefaultLoadPlatformMesh(s, c);
        eDrainDeferredCommands();
        return ok;
    };
    services.unloadMesh = [](eSolid* s, bChunk* c) {
        eDefaultUnloadPlatformMesh(s, c);
        eDrainDeferredCommands();
    };
    eSetSolidRendererServices(services);
    {
        // The base vertex points along z. WIDE differs in position, texture coordinate and normal,
        // while MZERO differs only in z, so any contribution from it would show up there.
        nrtools::SolidVertex base;
        base.nz = 1.0f;
        base.tx = 1.0f;
        nrtools::SolidVertex wide = base;
        wide.x = 2.0f;
        wide.y = 4.0f;
        wide.s = 1.0f;
        wide.nz = 0.0f;
        wide.nx = 1.0f;
        nrtools::SolidVertex zero = base;
        zero.z = 8.0f;
        nrtools::SolidDesc body = MorphVertexSolid("MBODY", base);
        // The first morph is the base, and the others are blended in as weighted differences from
        // it.
        body.morphs = {{bStringHash("MBASE"), 0}, {bStringHash("MWIDE"), 0}, {bStringHash("MZERO"), 0}};
        nrtools::SolidListDesc list;
        list.name = "MORPHMESH";
        list.solids = {MorphVertexSolid("MBASE", base), MorphVertexSolid("MWIDE", wide), MorphVertexSolid("MZERO", zero),
                       body};
        texpacktest::AlignedBytes bundle(nrtools::WriteSolidBundle({list}));
        ASSERT_EQ(eLoadSolidBundle(bundle.Chunk()), 1);
        eSolid* s = eFindSolid(bStringHash("MBODY"));
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s->mesh, nullptr);
        ASSERT_NE(s->mesh->pc, nullptr);
        // Fails because eResolveMorphTargets has not yet looked up the solids behind the hashes.
        EXPECT_FALSE(eMorphVertices(s)); // targets not resolved: no base
        eResolveMorphTargets(s);
        s->morphs[1].weight = 0.5f;
        s->morphs[2].weight = 0.0f; // weight 0: nothing
        ASSERT_TRUE(eMorphVertices(s));
        // The morph writes its vertices through deferred commands, so they must run before the
        // buffer is read.
        eDrainDeferredCommands();
        eSolidVertexAccess access(s->mesh->pc);
        ePackedVertexValues v{};
        ASSERT_TRUE(access.ReadVertex(&v, 0, 1));
        // With weight 0.5, x goes from 0 to 1, y from 0 to 2 and s from 0 to 0.5. The z of 8 has
        // weight 0 and leaves no trace.
        EXPECT_NEAR(v.position.x, 1.0f, 1e-3f);
        EXPECT_NEAR(v.position.y, 2.0f, 1e-3f);
        EXPECT_NEAR(v.position.z, 0.0f, 1e-3f);
        EXPECT_NEAR(v.s, 0.5f, 1e-3f);
        // The normal blends to (0.5, 0, 0.5) and is normalised again, which gives 1/sqrt(2) for
        // both x and z.
        EXPECT_NEAR(v.normal.x, 1.0f / std::sqrt(2.0f), 1e-3f);
        EXPECT_NEAR(v.normal.z, 1.0f / std::sqrt(2.0f), 1e-3f);
        eUnloadSolidBundle(bundle.Chunk());
    }
    eResetSolidsForTests();
    // The reset may leave commands behind, so they are drained while the manager and the device
    // still exist.
    eDrainDeferredCommands();
    eResetHandOff();
}
