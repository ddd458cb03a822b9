/*
 * Builds small source solids, merges them and checks the merged segments, the per-solid info and
 * the header. MergeFixture owns the vertex, index and tag arrays; AddSolid fills them, and Merge
 * binds the pointers and calls MergeSolids. A merge also writes to its sources: the tag byte goes
 * into their vertices, and usedByMerge and mergedSegment are set on them. The merged mesh comes
 * out through a unique_ptr and goes back through ReleaseMergedSolid, which leaves the pointer
 * null.
 */
#include "game/render/device/sprites/MergedSolids.h"

#include "game/core/string/bStringHash.h"
#include "game/render/device/eD3DBufferManager.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Source solids whose one segment each has the given material key, vertex and index counts.
struct MergeFixture {
    // Declared first because the buffer manager below is built from this device, and members are
    // destroyed in reverse order, so the device outlives it.
    effectstest::DeviceScope scope;
    eD3DBufferManager buffers{scope.device.device};
    std::vector<MergeSourceSolid> solids;
    std::vector<std::vector<uint8_t>> vertexData;
    std::vector<std::vector<uint16_t>> indexData;
    std::vector<uint32_t> tags;

    void AddSolid(uint32_t materialKey, uint32_t vertices, uint32_t indices, uint16_t stride = 32)
    {
        // The 0xEE fill shows which bytes a merge touches: after tagging, byte 12 of a vertex has
        // changed and byte 13 is still 0xEE.
        vertexData.emplace_back(size_t(vertices) * stride, uint8_t(0xEE));
        indexData.emplace_back(indices);
        // Indices wrap at the vertex count to stay inside their own solid: 6 indices over 4
        // vertices give 0, 1, 2, 3, 0, 1. The vertex count must therefore not be 0 when there are
        // indices.
        for (uint32_t i = 0; i < indices; ++i)
            indexData.back()[i] = uint16_t(i % vertices);
        MergeSourceSolid s;
        s.triangleCount = indices / 3;
        s.indexCount = indices;
        s.textures.push_back(MergeTexture{0x1234, 0});
        s.lightMaterials.push_back(MergeLightMaterial{kMergeDefaultLightMaterial, {0, 0}});
        MergeSourceSegment seg;
        seg.textureByte = 0;
        seg.strideWord = stride;
        seg.lightMaterialCount = 1;
        seg.materialKey = materialKey;
        std::memcpy(seg.name, "ROAD", 4);
        seg.vertexCount = vertices;
        seg.indexCount = indices;
        s.segments.push_back(seg);
        solids.push_back(std::move(s));
        // Starting at 100 keeps these caller tags apart from the 0 and 1 that the first test
        // expects in the merged segment's own tag list.
        tags.push_back(uint32_t(100 + tags.size()));
    }
    // Pointers are bound after all solids exist (the vectors move while growing).
    const SolidMergeInfo* Merge(std::unique_ptr<MergedMesh>* out, MergedSolidHeader* header)
    {
        for (size_t i = 0; i < solids.size(); ++i) {
            solids[i].segments[0].vertices = vertexData[i].data();
            solids[i].segments[0].indices = indexData[i].data();
        }
        return MergeSolids("GROUP_A", header, solids.data(), tags.data(), uint32_t(solids.size()), 7, out);
    }
};

TEST(MergedSolids, TwoSolidsWithOneMaterialShareASegmentTaggedZeroAnd17)
{
    MergeFixture f;
    f.AddSolid(0xAAAA, 4, 6);
    f.AddSolid(0xAAAA, 6, 9);
    f.solids[1].materialNameKeys.push_back(bStringHash("HEADLIGHTREFLECTOR"));
    MergedSolidHeader header;
    std::unique_ptr<MergedMesh> mesh;
    const SolidMergeInfo* info = f.Merge(&mesh, &header);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->segments.size(), 1u);
    const MergedSegment& m = mesh->segments[0];
    EXPECT_EQ(m.vertexCount, 10u);
    EXPECT_EQ(m.indexCount, 15u);
    // Priority starts at 25000 and drops by one per triangle: 15 indices make 5 triangles.
    EXPECT_EQ(m.priority, 25000u - 5u);
    // The headlight name was added to the second solid alone, which is enough to flag the segment
    // both share.
    EXPECT_EQ(m.flags, kMergeSegmentFlags | kMergeHeadlightFlag);
    // One entry per contributing solid, in order; 255 fills the entry after the last one.
    EXPECT_EQ(m.tags[0], 0);
    EXPECT_EQ(m.tags[1], 1);
    EXPECT_EQ(m.tags[2], 255);
    // The tag sits in the low byte of the word at byte 12, in the merged and the source vertices.
    EXPECT_EQ(m.vertices[0 * 32 + 12], 0);
    // The first solid brought 4 vertices, so the second owns vertices 4 to 9. Its tag is its
    // position in the segment times 17, here 1 * 17.
    EXPECT_EQ(m.vertices[4 * 32 + 12], 17);
    EXPECT_EQ(m.vertices[9 * 32 + 12], 17);
    EXPECT_EQ(m.vertices[4 * 32 + 13], 0xEE);
    EXPECT_EQ(f.vertexData[1][12], 17);
    // The second solid's indices are rebased by the first solid's vertices.
    EXPECT_EQ(mesh->indices[6], 4 + f.indexData[1][0]);
    EXPECT_EQ(info[1].first->baseVertex, 4u);
    EXPECT_EQ(info[1].first->indexCount, 9u);
    EXPECT_NE(m.vertexKey, -1);
    EXPECT_NE(mesh->indexKey, -1);
    EXPECT_EQ(header.type, 25);
    EXPECT_EQ(header.nameHash, bStringHash("GROUP_A"));
    EXPECT_EQ(header.solidCount, 2u);
    EXPECT_EQ(header.textures.size(), 1u);
    EXPECT_EQ(header.lightMaterials.size(), 2u); // the default entry is never shared
    EXPECT_TRUE(f.solids[0].usedByMerge);
    ReleaseMergedSolid(&mesh);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(f.scope.device.NewErrors(), 0u);
}

// Vertex tags step by 17, so the sixteenth solid gets 15 * 17 = 255, the largest value a byte
// holds. The next step would be 272, which cutting to a byte would turn into 16; the expected
// value is 0 instead, the same tag as the first solid, and tagCount stops at 16.
TEST(MergedSolids, ASeventeenthSolidInOneSegmentGetsTagZero)
{
    MergeFixture f;
    for (int i = 0; i < 17; ++i)
        f.AddSolid(0xBBBB, 2, 3);
    MergedSolidHeader header;
    std::unique_ptr<MergedMesh> mesh;
    ASSERT_NE(f.Merge(&mesh, &header), nullptr);
    const MergedSegment& m = mesh->segments[0];
    EXPECT_EQ(m.tagCount, 16u);
    // With 2 vertices of 32 bytes per solid, solid 15 starts at vertex 30 and solid 16 at vertex
    // 32.
    EXPECT_EQ(m.vertices[15 * 2 * 32 + 12], 15 * 17);
    EXPECT_EQ(m.vertices[16 * 2 * 32 + 12], 0);
    ReleaseMergedSolid(&mesh);
}

TEST(MergedSolids, SegmentsOfAnotherStrideOrWithoutTextureAreSkipped)
{
    MergeFixture f;
    f.AddSolid(0xCCCC, 4, 6);
    f.AddSolid(0xCCCC, 4, 6, 40);
    f.AddSolid(0xCCCC, 4, 6);
    f.solids[2].segments[0].textureByte = kMergeNoTexture;
    MergedSolidHeader header;
    std::unique_ptr<MergedMesh> mesh;
    const SolidMergeInfo* info = f.Merge(&mesh, &header);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(mesh->segments[0].contributing, 1u);
    // A skipped segment keeps its info entry, so entries still line up with the source segments.
    // Its null mergedVertices and zero vertexCount tell it apart, and users of the info must check
    // for them.
    EXPECT_EQ(info[1].segmentCount, 1u);
    EXPECT_EQ(info[1].first->mergedVertices, nullptr);
    EXPECT_EQ(info[1].first->vertexCount, 0u);
    EXPECT_EQ(f.solids[1].segments[0].mergedSegment, -1);
    EXPECT_EQ(info[2].first->mergedVertices, nullptr);
    ReleaseMergedSolid(&mesh);
}

TEST(MergedSolids, PriorityFallsWithTheIndexCount)
{
    MergeFixture f;
    f.AddSolid(0xDDDD, 1000, 3000);
    MergedSolidHeader header;
    std::unique_ptr<MergedMesh> mesh;
    ASSERT_NE(f.Merge(&mesh, &header), nullptr);
    // 3000 indices are 1000 triangles: 25000 - 1000 = 24000.
    EXPECT_EQ(mesh->segments[0].priority, 24000u);
    ReleaseMergedSolid(&mesh);
}

TEST(MergedSolids, AMergeNeedingMoreThan128SegmentsIsRefused)
{
    MergeFixture f;
    // Each solid has its own material key, so none can share a segment and 129 solids need 129
    // segments.
    for (uint32_t i = 0; i < 129; ++i)
        f.AddSolid(0x1000 + i, 2, 3);
    MergedSolidHeader header;
    std::unique_ptr<MergedMesh> mesh;
    EXPECT_EQ(f.Merge(&mesh, &header), nullptr);
    EXPECT_EQ(mesh, nullptr);
    // 128 distinct materials still merge.
    f.solids.pop_back();
    // The parallel arrays must shrink together with the solids, since Merge pairs their entries by
    // position.
    f.tags.pop_back();
    f.vertexData.pop_back();
    f.indexData.pop_back();
    ASSERT_NE(f.Merge(&mesh, &header), nullptr);
    EXPECT_EQ(mesh->segments.size(), 128u);
    ReleaseMergedSolid(&mesh);
}

} // namespace
