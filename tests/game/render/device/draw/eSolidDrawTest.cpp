// The draw record of a loaded solid: what the view renderer submits for a model whose owner set
// none. Its entries carry the PC mesh's segments (stream, index range), the segment's material and
// effect when the solid's materials are the renderer's, and the segment's samplers.
#include "game/render/device/draw/eSolidDraw.h"

#include "demo/DemoRenderMaterials.h"
#include "demo/DemoWorldMeshes.h"
#include "formats/SolidListWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eModel.h"
#include "game/render/device/assets/eSolid.h"
#include "game/render/device/draw/cEffect.h"
#include "game/render/device/draw/cHVFXMaterial.h"
#include "game/render/device/draw/eDrawMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct alignas(128) SolidDrawLine {
    uint8_t b[128];
};

// A quad and a triangle: two solids of one mesh entry in the demo's 36-byte mesh layout, the
// triangle's without a material (index 255).
std::vector<SolidDrawLine> SolidDrawBundle()
{
    std::vector<nrtools::DemoMeshVertex> quad(4);
    quad[1].x = quad[2].x = 1.0f;
    quad[2].y = quad[3].y = 1.0f;
    nrtools::SolidDesc a = nrtools::DemoMeshSolid("SOLIDDRAW_QUAD", quad, {0, 1, 2, 0, 2, 3}, nrtools::kDemoWorldMaterial);
    nrtools::SolidDesc b = nrtools::DemoMeshSolid("SOLIDDRAW_TRI", {quad[0], quad[1], quad[2]}, {0, 1, 2},
                                                  nrtools::kDemoSkyMaterial);
    b.mesh.segments[0].recordTail[59 - 48] = 255;
    // The triangle is skinned: its segment draws with rig bones 3 and 1 of the palette.
    b.mesh.segments[0].flags = kMeshSkinned;
    b.mesh.segments[0].bones = {3, 1};
    // No texture table: the loader would look the default texture up, which no pack holds here.
    a.textures.clear();
    b.textures.clear();
    nrtools::SolidListDesc list;
    list.name = "SOLIDDRAW";
    list.solids = {a, b};
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<SolidDrawLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    return lines;
}

cEffect gSolidDrawEffect;

void* MakeDrawableMaterial(uint32_t)
{
    return new cHVFXMaterial(&gSolidDrawEffect);
}

void ReleaseDrawableMaterial(void* material)
{
    delete static_cast<cHVFXMaterial*>(material);
}

TEST(SolidDraw, ALoadedSolidsRecordCarriesItsSegmentsSamplersAndTheRenderersMaterials)
{
    struct Case {
        const char* what;
        bool drawable;
    } cases[] = {{"the stand-in factory's objects are no materials", false},
                 {"the renderer's materials are drawn", true}};
    for (const Case& c : cases) {
        eResetSolidsForTests();
        eSolidRendererServices services;
        if (c.drawable) {
            services.createMaterial = &MakeDrawableMaterial;
            services.releaseMaterial = &ReleaseDrawableMaterial;
            services.drawableMaterials = true;
        }
        eSetSolidRendererServices(services);
        EXPECT_EQ(eSolidMaterialsDrawable(), c.drawable) << c.what;
        std::vector<SolidDrawLine> lines = SolidDrawBundle();
        ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1) << c.what;
        eSolid* quad = eFindSolid(bStringHash("SOLIDDRAW_QUAD"));
        eSolid* tri = eFindSolid(bStringHash("SOLIDDRAW_TRI"));
        ASSERT_NE(quad, nullptr);
        ASSERT_NE(tri, nullptr);

        const eSolidDrawStats before = eGetSolidDrawStats();
        eDrawModel* model = eSolidDrawModel(quad);
        ASSERT_NE(model, nullptr) << c.what;
        EXPECT_EQ(eSolidDrawModel(quad), model) << "one record per solid";
        EXPECT_EQ(eGetSolidDrawStats().made, before.made + 1);
        ASSERT_NE(model->solid, nullptr);
        const eDrawSolid& draw = *model->solid;
        EXPECT_STREQ(draw.name, "SOLIDDRAW_QUAD");
        ASSERT_EQ(draw.entries.size(), 1u);
        const eMeshEntry& entry = draw.entries[0];
        EXPECT_EQ(entry.indexCount, 6u);
        EXPECT_EQ(entry.stream.Stride(), nrtools::kDemoMeshVertexSize);
        EXPECT_EQ(entry.stream.vertexBytes, 4u * nrtools::kDemoMeshVertexSize);
        EXPECT_EQ(draw.indexCount, 6u);
        // Without a device the blocks do not exist: the record is kept but not drawn.
        EXPECT_FALSE(draw.Resident());
        ASSERT_EQ(entry.textureSlotCount, 1u);
        EXPECT_EQ(entry.textureSlots[0], 0u);
        EXPECT_EQ(entry.samplerKeys[0], Attrib::StringToKey("DIFFUSE_SAMPLER"));
        EXPECT_TRUE(draw.textures.empty());
        if (c.drawable) {
            ASSERT_EQ(draw.materials.size(), 1u) << c.what;
            EXPECT_EQ(draw.MaterialOf(entry), static_cast<cHVFXMaterial*>(quad->materials[0]));
            EXPECT_EQ(entry.effect, &gSolidDrawEffect);
        } else {
            EXPECT_TRUE(draw.materials.empty()) << c.what;
            EXPECT_EQ(draw.MaterialOf(entry), nullptr);
            EXPECT_EQ(entry.effect, nullptr);
        }
        // A segment without a material has no effect whatever the factory.
        const eDrawModel* bare = eSolidDrawModel(tri);
        ASSERT_NE(bare, nullptr);
        ASSERT_EQ(bare->solid->entries.size(), 1u);
        EXPECT_EQ(bare->solid->MaterialOf(bare->solid->entries[0]), nullptr);
        EXPECT_EQ(bare->solid->entries[0].effect, nullptr);
        // The segment's flags and bone list reach its entry; the solid's bone count covers the
        // list's largest bone. A segment that is not skinned has neither.
        const eMeshEntry& skinned = bare->solid->entries[0];
        EXPECT_EQ(skinned.flags & kMeshSkinned, kMeshSkinned);
        ASSERT_EQ(skinned.boneIndexCount, 2u);
        ASSERT_NE(skinned.boneIndices, nullptr);
        EXPECT_EQ(skinned.boneIndices[0], 3u);
        EXPECT_EQ(skinned.boneIndices[1], 1u);
        EXPECT_EQ(bare->solid->boneCount, 4u);
        EXPECT_EQ(entry.flags, 0u);
        EXPECT_EQ(entry.boneIndices, nullptr);
        EXPECT_EQ(draw.boneCount, 0u);

        // A model bound to the solid draws its solid's record.
        eModel bound(bStringHash("SOLIDDRAW_QUAD"));
        EXPECT_EQ(bound.GetSolid(), quad);
        EXPECT_EQ(bound.GetDrawModel(), nullptr) << "its owner set none";
        EXPECT_EQ(eSolidDrawModel(bound.GetSolid()), model);
        EXPECT_EQ(eSolidDrawModel(nullptr), nullptr);
        bound.UnInit();

        // The solids' meshes go with their bundle: both records are retired, not freed under a
        // frame that may still draw them.
        const eSolidDrawStats loaded = eGetSolidDrawStats();
        eUnloadSolidBundle(bChunk::At(lines[0].b));
        eResetSolidsForTests();
        EXPECT_GE(eGetSolidDrawStats().retired, loaded.retired + 2) << c.what;
    }
    eSetSolidRendererServices(eSolidRendererServices{});
}

} // namespace

// A mesh of several parts, each sampling a texture of its own: one drawn entry per part with
// triangles, its own vertices and index range, and its diffuse sampler on the texture-table slot
// of the part's texture (one slot per texture, shared by the parts that name it).
TEST(SolidDraw, AMeshOfTexturedPartsDrawsAnEntryPerPartOnItsTexture)
{
    eResetSolidsForTests();
    eSetSolidRendererServices(eSolidRendererServices{});
    std::vector<nrtools::DemoMeshVertex> quad(4), tri(3);
    quad[1].x = quad[2].x = 1.0f;
    quad[2].y = quad[3].y = 1.0f;
    tri[1].x = tri[2].y = 2.0f;
    nrtools::SolidDesc solid = nrtools::DemoMeshSolidOfParts(
        "SOLIDDRAW_PARTS",
        {{"SOLIDDRAW_ROAD", quad, {0, 1, 2, 0, 2, 3}},
         {"SOLIDDRAW_WALL", {}, {}},
         {"SOLIDDRAW_WALL", tri, {0, 1, 2}},
         {"SOLIDDRAW_ROAD", tri, {0, 2, 1}}},
        nrtools::kDemoWorldMaterial);
    ASSERT_EQ(solid.textures.size(), 2u);
    EXPECT_EQ(solid.textures[0].hash, bStringHash("SOLIDDRAW_ROAD"));
    EXPECT_EQ(solid.textures[1].hash, bStringHash("SOLIDDRAW_WALL"));
    EXPECT_EQ(solid.boundsMax[0], 2.0f);
    EXPECT_EQ(solid.boundsMax[1], 2.0f);
    // The loader would look the textures up, which no pack holds here; the slots stay.
    solid.textures.clear();
    nrtools::SolidListDesc list;
    list.name = "SOLIDDRAW_PARTS";
    list.solids = {solid};
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<SolidDrawLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    eSolid* loaded = eFindSolid(bStringHash("SOLIDDRAW_PARTS"));
    ASSERT_NE(loaded, nullptr);
    const eDrawModel* model = eSolidDrawModel(loaded);
    ASSERT_NE(model, nullptr);
    const eDrawSolid& draw = *model->solid;
    ASSERT_EQ(draw.entries.size(), 3u) << "the part without triangles has no entry";
    EXPECT_EQ(draw.indexCount, 12u);
    const struct {
        uint32_t indices, vertices, slot;
    } expected[] = {{6, 4, 0}, {3, 3, 1}, {3, 3, 0}};
    for (size_t e = 0; e < 3; ++e) {
        const eMeshEntry& entry = draw.entries[e];
        EXPECT_EQ(entry.indexCount, expected[e].indices) << e;
        EXPECT_EQ(entry.stream.vertexBytes, expected[e].vertices * nrtools::kDemoMeshVertexSize) << e;
        ASSERT_EQ(entry.textureSlotCount, 1u) << e;
        EXPECT_EQ(entry.textureSlots[0], expected[e].slot) << e;
        EXPECT_EQ(entry.samplerKeys[0], Attrib::StringToKey("DIFFUSE_SAMPLER")) << e;
    }
    eUnloadSolidBundle(bChunk::At(lines[0].b));
    eResetSolidsForTests();
}
