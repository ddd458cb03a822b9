// Texture bundles loaded through the chunk loader reach the loaded solids: a new texture replaces
// the default in their texture entries and sampler slots without rebuilding the scopes.
#include "game/render/device/assets/eTexturePack.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/assets/eSolidTexture.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderThread.h"

#include "../eD3DBufferManagerTestDevice.h"
#include "TexturePackTestSupport.h"
#include "formats/SolidListWriter.h"

#include <gtest/gtest.h>

#include <memory>

// Unlike the tests with hand-made packs, this one loads a real texture pack after the solid and
// expects the solid to follow it with no direct resolve call. The setup is written out here, so
// the reset at the end has to be too.
TEST(eTexturePackSolids, NewTextureReplacesTheDefaultWithoutRebuildingScopes)
{
    eResourceTestDevice dev;
    eResetHandOff();
    auto manager = std::make_unique<eD3DBufferManager>(dev.device);
    eResetSolidsForTests();
    eSolidRendererServices services;
    // Drains at once so the mesh's device blocks exist before the test reads or frees the mesh.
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
        // The inner block destroys the texture packs and bundle bytes while the buffer manager is
        // still alive.
        texpacktest::Scope textures;
        textures.LoadDefault();
        TextureInfo* def = eGetDefaultTexture();
        ASSERT_NE(def, nullptr);

        nrtools::SolidDesc d;
        d.name = "KERB";
        d.textures = {{bStringHash("KERB_PAINT"), 0}};
        const uint32_t diffuse = uint32_t(Attrib::StringToKey("DIFFUSE_SAMPLER"));
        d.mesh = nrtools::SolidMeshWithEntries(1, {0}, {diffuse}, {0x77}, 0);
        nrtools::SolidListDesc list;
        list.name = "KERBS";
        list.solids = {d};
        texpacktest::AlignedBytes bundle(nrtools::WriteSolidBundle({list}));
        ASSERT_EQ(eLoadSolidBundle(bundle.Chunk()), 1);
        eSolid* kerb = eFindSolid(bStringHash("KERB"));
        ASSERT_NE(kerb, nullptr);
        // KERB_PAINT is not loaded yet, so both the texture entry and the sampler slot hold the
        // default.
        EXPECT_EQ(kerb->textures[0].info, def);
        EXPECT_EQ(eMeshEntrySamplerValue(kerb, 0, diffuse), def);

        const eMeshScopeStats before = eGetMeshScopeStats();
        const size_t paint = textures.Load("PAINTS", {texpacktest::Texture("KERB_PAINT")}, 0x9A);
        TextureInfo* kerbPaint = eGetTextureInfo(bStringHash("KERB_PAINT"), false, false);
        ASSERT_NE(kerbPaint, nullptr);
        EXPECT_EQ(kerb->textures[0].info, kerbPaint);
        EXPECT_EQ(eMeshEntrySamplerValue(kerb, 0, diffuse), kerbPaint);
        // An unchanged total means the new texture was written into the existing scope.
        EXPECT_EQ(eGetMeshScopeStats().scopesMade, before.scopesMade);

        // The texture's pack going away puts the default back.
        textures.Unload(paint);
        EXPECT_EQ(kerb->textures[0].info, def);
        EXPECT_EQ(eMeshEntrySamplerValue(kerb, 0, diffuse), def);
        // Unloaded before the block ends, because the chunk bytes are freed there.
        eUnloadSolidBundle(bundle.Chunk());
    }
    // Runs the last deferred releases before the manager and device are destroyed on return.
    eResetSolidsForTests();
    eDrainDeferredCommands();
    eResetHandOff();
}
