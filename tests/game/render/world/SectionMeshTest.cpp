/*
 * Checks how a section's shadow casters are merged into shadow-map meshes and how those meshes
 * leave with their section. The fixture keeps solids in a map by model hash and installs a
 * resolver that reads it; loading a pack whose instances name those hashes then fills the global
 * mesh list. Solids must therefore be registered before Load is called. The cases read the list
 * for batch sizes, limits and owner keys.
 */
#include "game/render/world/SectionMesh.h"

#include "formats/SceneryWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/render/device/views/eShadowMapMesh.h"
#include "game/render/world/SceneryRender.h"
#include "tests/game/render/device/draw/DrawTestRig.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// The resolver receives a model and nothing else, so it reaches the fixture's map through this
// pointer, which SetUp sets before any load.
std::map<uint32_t, const eDrawSolid*>* gSectionMeshSolids = nullptr;

const eDrawSolid* SectionMeshResolve(const eModel* model)
{
    auto it = gSectionMeshSolids->find(model->GetNameHash());
    return it != gSectionMeshSolids->end() ? it->second : nullptr;
}

struct SectionMeshFixture : ::testing::Test {
    // Declared first and so destroyed last, because the effect below points into its recorder.
    drawtest::DrawRig rig;
    std::unique_ptr<drawtest::TestEffect> effect;
    std::vector<std::unique_ptr<eDrawSolid>> owned;
    std::map<uint32_t, const eDrawSolid*> solids;
    ScenerySettings saved;
    // Moving a vector hands over its heap buffer, so the loaded bytes keep their address when this
    // outer vector grows or loses an element.
    std::vector<std::vector<uint8_t>> loaded;
    eShadowMapSections* sections = nullptr;

    void SetUp() override
    {
        saved = GetScenerySettings();
        GetScenerySettings().shadowDetailOption = 1;
        effect = std::make_unique<drawtest::TestEffect>(&rig.recorder, 1, false);
        eGetShadowMeshList().Clear();
        gSectionMeshSolids = &solids;
        eSetShadowSolidResolver(&SectionMeshResolve);
        eDestroyShadowMapSections();
        sections = eCreateShadowMapSections();
    }
    void TearDown() override
    {
        // Sections unload while the shadow-map sections object still exists; it and the resolver
        // go afterwards.
        for (auto& b : loaded)
            bUnloadChunks(b.data(), b.size(), "mesh test", false);
        eDestroyShadowMapSections();
        eSetShadowSolidResolver(nullptr);
        eGetShadowMeshList().Clear();
        GetScenerySettings() = saved;
    }
    // A solid of `entries` parts of `triangles` triangles each over `vertices` vertices.
    eDrawSolid* Solid(uint32_t hash, const char* name, int entries, uint32_t vertices, uint32_t triangles)
    {
        owned.push_back(rig.MakeSolid(entries, vertices, triangles));
        eDrawSolid* s = owned.back().get();
        // All parts share one working effect, which a case may replace before calling Load. Three
        // indices per triangle go into the batch sizes.
        s->name = name;
        for (eMeshEntry& e : s->entries)
            e.effect = &effect->effect;
        solids[hash] = s;
        return s;
    }
    // A section whose instance i draws model hash hashes[i].
    ScenerySection* Load(int32_t number, const std::vector<uint32_t>& hashes, uint32_t flags = 0x100000)
    {
        nrtools::SceneryPackDesc pack;
        pack.sectionNumber = number;
        for (size_t i = 0; i < hashes.size(); ++i) {
            nrtools::SceneryInfoDesc info;
            info.modelHashes = {hashes[i], 0, 0, 0};
            pack.infos.push_back(info);
            nrtools::SceneryInstanceDesc in;
            in.flags = flags;
            in.infoIndex = int16_t(i);
            in.position[0] = 100.0f;
            pack.instances.push_back(in);
        }
        nrtools::ChunkWriter w;
        nrtools::WriteSceneryPack(w, pack);
        loaded.push_back(w.Take());
        bLoadChunks(loaded.back().data(), loaded.back().size(), "mesh test");
        return GetScenerySection(number);
    }
    void UnloadLast()
    {
        bUnloadChunks(loaded.back().data(), loaded.back().size(), "mesh test", false);
        // Removed from the list so that TearDown does not unload it again.
        loaded.pop_back();
    }
    std::vector<uint32_t> MeshIndexCounts() const
    {
        std::vector<uint32_t> out;
        for (const eShadowMapMesh* m = eGetShadowMeshList().First(); m != nullptr; m = m->next)
            out.push_back(uint32_t(m->indexCount));
        return out;
    }
};

} // namespace

// Two rocks make 1998 indices. The tower's 3000 exceed the limit on their own and form a mesh
// alone, and the last rock starts a new one with 999.
TEST_F(SectionMeshFixture, BatchesCloseBefore2048IndicesAndALargeInstanceStandsAlone)
{
    Solid(0x10, "rock", 1, 100, 333);   // 999 indices
    Solid(0x11, "tower", 1, 200, 1000); // 3000 indices
    Load(6001, {0x10, 0x10, 0x11, 0x10});
    EXPECT_EQ(MeshIndexCounts(), (std::vector<uint32_t>{1998, 3000, 999}));
    const eShadowMapMesh* first = eGetShadowMeshList().First();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ownerKey, 6001u);
    EXPECT_EQ(first->vertexCount, 200);
    EXPECT_FLOAT_EQ(first->boundsMin.x, 100.0f); // placed at the instance's position
    // ScenerySubmissionBits refuses instances with this flag in shadow views, so a merged caster
    // is not submitted there as well.
    EXPECT_NE(GetSceneryInstance(6001, 0)->flags & 0x4000000u, 0u);
}

TEST_F(SectionMeshFixture, ShadowOptionOffBuildsNothingAndSetsNoFlags)
{
    GetScenerySettings().shadowDetailOption = 0;
    Solid(0x10, "SHADOW_rock", 1, 10, 10);
    ScenerySection* s = Load(6002, {0x10});
    EXPECT_EQ(eGetShadowMeshList().Count(), 0);
    EXPECT_EQ(s->instances[0].flags, 0x100000u);
}

// The name matches whatever its letter case. The first load builds a mesh and sets 0x8; with that
// bit present the explicit rebuild adds nothing.
TEST_F(SectionMeshFixture, ShadowNamedSolidsAreMarkedAndSkippedNextTime)
{
    Solid(0x10, "sHaDoW_block", 1, 10, 10);
    ScenerySection* s = Load(6003, {0x10});
    ASSERT_EQ(eGetShadowMeshList().Count(), 1);
    EXPECT_NE(s->instances[0].flags & 0x8u, 0u);
    sections->BuildSectionMeshes(s);
    EXPECT_EQ(eGetShadowMeshList().Count(), 1);
}

TEST_F(SectionMeshFixture, QualifyingFlagsPartsAndEffects)
{
    eDrawSolid* a = Solid(0x20, "a", 3, 10, 10);
    a->entries[1].effect = nullptr; // ends the scan: only part 0 counts
    drawtest::TestEffect noTechnique(&rig.recorder, 1, false);
    noTechnique.effect.SetTableEntry(0, 0, cEffect::kNoTechnique);
    a->entries[2].effect = &noTechnique.effect;
    eDrawSolid* b = Solid(0x21, "b", 2, 10, 10);
    b->entries[1].effect = &noTechnique.effect; // rejected
    eDrawSolid* c = Solid(0x22, "c", 1, 10, 10);
    c->entries.clear(); // no parts
    Load(6004, {0x20, 0x21, 0x22});
    ASSERT_EQ(eGetShadowMeshList().Count(), 1);
    // Part 0 alone gives 10 triangles, hence 30 indices. The null effect stops the scan before
    // part 2, whose missing technique would otherwise reject the solid.
    EXPECT_EQ(eGetShadowMeshList().First()->indexCapacity, 30u);
    // The first value has neither 0x100000 nor 0x200000. The others have one of them but are
    // blocked by 0x4000, 0x40000000 or 0x8.
    for (uint32_t flags : {0u, 0x100000u | 0x4000u, 0x200000u | 0x40000000u, 0x200000u | 0x8u}) {
        const int before = eGetShadowMeshList().Count();
        Load(6005, {0x20}, flags);
        EXPECT_EQ(eGetShadowMeshList().Count(), before) << std::hex << flags;
        UnloadLast();
    }
}

TEST_F(SectionMeshFixture, SixteenBitIndicesAndTheSlotPoolAreCapped)
{
    Solid(0x30, "wide", 1, 40000, 1);
    Solid(0x31, "huge", 1, 70000, 1);
    Load(6010, {0x30, 0x30, 0x31});
    // Each instance has just 3 indices, so here the vertex count closes the batch: 16-bit indices
    // reach 65535.
    ASSERT_EQ(eGetShadowMeshList().Count(), 2); // closed before 80000 vertices; 70000 alone skipped
    // Two slabs would make 4080 indices, so 50 instances ask for 50 meshes. The list stops at
    // kMaxMeshes and the rest are counted as refused.
    Solid(0x32, "slab", 1, 10, 680); // 2040 indices: one mesh each
    Load(6011, std::vector<uint32_t>(50, 0x32));
    EXPECT_EQ(eGetShadowMeshList().Count(), ShadowMeshList::kMaxMeshes);
    EXPECT_GT(sections->RefusedMeshes(), 0);
}

TEST_F(SectionMeshFixture, UnloadingASectionRemovesItsMeshes)
{
    Solid(0x10, "rock", 1, 10, 10);
    Load(6020, {0x10});
    Load(6021, {0x10});
    ASSERT_EQ(eGetShadowMeshList().Count(), 2);
    bUnloadChunks(loaded.front().data(), loaded.front().size(), "mesh test", false);
    // Taken off the list after its unload, leaving section 6021 for TearDown.
    loaded.erase(loaded.begin());
    ASSERT_EQ(eGetShadowMeshList().Count(), 1);
    EXPECT_EQ(eGetShadowMeshList().First()->ownerKey, 6021u);
}
