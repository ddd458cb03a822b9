// A car's render solids as CPU-side skin meshes: the loaded solid of a model key gives one mesh per
// 32-byte-vertex segment (a copy of its vertices, the damage material where it samples the damage
// texture), kept for later look-ups; keys without a loaded solid answer none; a damage part's skin
// binds the meshes of its slot's render solid.
#include "game/damage/DamageSkinRenderSolids.h"

#include "game/damage/AttachPart.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "packages/jobs/Manager.h"

#include "demo/DemoCarGeometry.h"
#include "demo/DemoCarShapes.h"
#include "formats/SolidListWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/render/device/assets/eSolid.h"
#include "tests/game/render/device/assets/TexturePackTestSupport.h"

#include "game/core/attrib/AttribKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <vector>

namespace {

struct alignas(128) SkinSolidLine {
    uint8_t b[128];
};

TEST(DamageSkinRenderSolids, ALoadedSolidGivesASkinMeshPerVertexSegment)
{
    eResetSolidsForTests();
    eSetSolidRendererServices(eSolidRendererServices{});
    texpacktest::Scope textures; // the solids' textures stand on the default texture
    textures.LoadDefault();
    nrtools::SolidDesc hood;
    hood.name = "SKINSOLID_HOOD";
    // Two segments: the first's sampler selects the damage texture (texture-table entry 0), the
    // second's another texture (entry 1) under a sampler whose name key is the damage texture's
    // hash: what marks a segment is the texture its sampler selects, not the sampler's name.
    hood.textures = {{kDamageBlendMaterialHash, 0}, {0x44444444u, 0}};
    hood.mesh = nrtools::SolidMeshWithEntries(2, {0}, {Attrib::StringToKey("NORMALMAP_SAMPLER")},
                                              {0x11111111u, 0x22222222u}, 1);
    hood.mesh.segments[1].recordTail[0] = 1; // the second texture
    for (int b = 0; b < 4; ++b)
        hood.mesh.segments[1].recordTail[140 - 48 + size_t(b)] = uint8_t(kDamageBlendMaterialHash >> (8 * b));
    hood.mesh.segments[1].vertices = nrtools::PackSolidVertices(
        {nrtools::SolidVertex{1.0f, 2.0f, 3.0f}, nrtools::SolidVertex{}, nrtools::SolidVertex{}, nrtools::SolidVertex{}});
    nrtools::SolidDesc bare;
    bare.name = "SKINSOLID_BARE";
    bare.withMesh = false;
    nrtools::SolidListDesc list;
    list.name = "SKINSOLIDS";
    list.solids = {hood, bare};
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<SkinSolidLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    {
        DamageSkinRenderSolids solids;
        DamageSkinSolid* solid = solids.FindSolid(bStringHash("SKINSOLID_HOOD"));
        ASSERT_NE(solid, nullptr);
        ASSERT_EQ(solid->meshes.size(), 2u);
        EXPECT_FALSE(solid->skinned);
        const DamageSkinMesh& first = *solid->meshes[0];
        EXPECT_EQ(first.VertexCount(), 3u);
        EXPECT_EQ(first.materialHash, kDamageBlendMaterialHash);
        const DamageSkinMesh& second = *solid->meshes[1];
        EXPECT_EQ(second.VertexCount(), 4u);
        EXPECT_EQ(second.materialHash, 0x22222222u) << "the platform material of the segment";
        const std::vector<uint8_t> packed = nrtools::PackSolidVertices({nrtools::SolidVertex{1.0f, 2.0f, 3.0f}});
        EXPECT_EQ(std::memcmp(second.vertices, packed.data(), 32), 0) << "a copy of the segment's vertices";
        // The copy is the skinning's own: the damage blend written into it leaves the solid alone.
        InitialiseSkinBlend(*solid->meshes[0]);
        EXPECT_EQ(solids.FindSolid(bStringHash("SKINSOLID_HOOD")), solid) << "kept";
        EXPECT_EQ(solids.FindSolid(bStringHash("SKINSOLID_BARE")), nullptr) << "no platform mesh";
        EXPECT_EQ(solids.FindSolid(bStringHash("SKINSOLID_MISSING")), nullptr);
        EXPECT_EQ(solids.FindSolid(0), nullptr);
        EXPECT_EQ(solids.SolidCount(), 1);
        EXPECT_EQ(solids.MeshCount(), 2);
    }
    eUnloadSolidBundle(bChunk::At(lines[0].b));
    eResetSolidsForTests();
}

uint32_t SkinSolidSlots(int slot) { return slot == 78 ? MakeNameKey("HOOD") : 0; }

TEST(DamageSkinRenderSolids, TheHoodsRenderSolidBindsToItsDamagePartsSkin)
{
    // A hood damage part: a unit square panel (two skin faces) with its rigid twin naming the slot.
    AttachSystemInPhysics system{nullptr};
    PartTree& tree = system.Tree();
    tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
    AttachPart& hood = tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartHasZones);
    const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    DamageSettings settings;
    settings.SetDefaults();
    hood.lattice = std::make_unique<DeformLattice>();
    ASSERT_TRUE(hood.lattice->BuildLattice(positions, 4, {}, {}, nullptr, 0, settings, true));
    hood.skin = std::make_unique<DamageSkin>();
    const uint32_t faces[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(BuildDamageSkin(*hood.skin, *hood.lattice, faces, 6));
    tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix());
    tree.BuildTree();
    system.Sockets().SetSlotKeySource(&SkinSolidSlots);
    system.Sockets().AddSlot(MakeNameKey("HOOD"), MakeNameKey("HOOD"));
    system.FinishLoad();

    // The hood's render solid, named by the slot key: one segment over the panel (render space is
    // (z, -x, y) of the lattice: y in [-1, 0], z in [0, 1]).
    eResetSolidsForTests();
    eSetSolidRendererServices(eSolidRendererServices{});
    texpacktest::Scope textures; // the solid's texture stands on the default texture
    textures.LoadDefault();
    nrtools::SolidDesc d;
    d.name = "SKINSOLID_HOOD_PANEL";
    d.hash = MakeNameKey("HOOD");
    d.textures = {{kDamageBlendMaterialHash, 0}};
    d.mesh = nrtools::SolidMeshWithEntries(1, {0}, {Attrib::StringToKey("NORMALMAP_SAMPLER")}, {0x11111111u}, 0);
    d.mesh.segments[0].vertices = nrtools::PackSolidVertices({nrtools::SolidVertex{0.0f, -0.25f, 0.25f},
                                                             nrtools::SolidVertex{0.0f, -0.75f, 0.5f},
                                                             nrtools::SolidVertex{0.05f, -0.5f, 0.9f}});
    nrtools::SolidListDesc list;
    list.name = "SKINSOLIDPANEL";
    list.solids = {d};
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<SkinSolidLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    {
        DamageSkinRenderSolids solids;
        const uint32_t keys[1] = {MakeNameKey("HOOD")};
        const int slots[1] = {78};
        Qv::Jobs::Manager immediate;
        CreateDamageSkins(system, keys, slots, 1, solids, immediate);
        EXPECT_EQ(solids.skinState.load(), 2);
        DamageSkinSolid* solid = solids.FindSolid(keys[0]);
        ASSERT_NE(solid, nullptr);
        EXPECT_TRUE(solid->skinned);
        ASSERT_EQ(solid->meshes.size(), 1u);
        ASSERT_EQ(solid->meshes[0]->skin.size(), 3u) << "every vertex bound";
        for (const SkinRecord& r : solid->meshes[0]->skin) {
            EXPECT_EQ(r.weights[0], 255);
            EXPECT_LT(r.faces[0], 2);
        }
        // The system lets the binding's temporary data go before the solids do.
        system.EnablePendingSkinRelease();
        system.Update(IdentityMatrix(), 1.0f / 60.0f, false);
        EXPECT_EQ(system.PendingSkinRelease(), nullptr);
    }
    eUnloadSolidBundle(bChunk::At(lines[0].b));
    eResetSolidsForTests();
}

// The demo cars' body, hood and (the player's car's) windscreen models: the body's shape, the
// hood's panel and the windscreen's pane, 32-byte vertices whose sampler selects the damage texture
// of their solid's texture table.
TEST(DamageSkinRenderSolids, TheDemoCarsPanelsAreSkinMeshesThatSampleTheDamageTexture)
{
    eResetSolidsForTests();
    eSetSolidRendererServices(eSolidRendererServices{});
    const nrtools::DemoCarType& car = nrtools::DemoCarTypes()[0];
    nrtools::SolidListDesc list;
    list.name = "DEMOPANELS";
    list.solids = nrtools::DemoCarGeometrySolids(car);
    ASSERT_TRUE(nrtools::DemoCarHasWindscreenPart(car));
    ASSERT_EQ(list.solids.size(), 9u) << "three LODs of the body, the hood and the windscreen";
    // The panels' textures live in the resident texture pack, which this test does not load: they
    // stand on the default texture. Each table names the damage texture, which the panels' first
    // sampler selects.
    texpacktest::Scope textures;
    textures.LoadDefault();
    for (const nrtools::SolidDesc& solid : list.solids) {
        ASSERT_EQ(solid.textures.size(), 2u) << solid.name;
        EXPECT_EQ(solid.textures[1].hash, kDamageBlendMaterialHash) << solid.name;
    }
    const std::vector<uint8_t> bytes = nrtools::WriteSolidBundle({list});
    std::vector<SkinSolidLine> lines(bytes.size() / 128 + 2);
    std::memcpy(lines.data(), bytes.data(), bytes.size());
    ASSERT_EQ(eLoadSolidBundle(bChunk::At(lines[0].b)), 1);
    {
        DamageSkinRenderSolids solids;
        std::vector<std::string> names = nrtools::DemoCarBodyModelNames(car);
        const std::vector<std::string> hood = nrtools::DemoCarHoodModelNames(car);
        const std::vector<std::string> windscreen = nrtools::DemoCarWindscreenModelNames(car);
        names.insert(names.end(), hood.begin(), hood.end());
        names.insert(names.end(), windscreen.begin(), windscreen.end());
        // The body leaves out the windscreen the car wears as a part of its own.
        const size_t bodyVertices = nrtools::DemoCarBodyShape(car, false).vertices.size();
        ASSERT_GT(bodyVertices, 100u);
        for (const std::string& name : names) {
            const bool isHood = name.find("_HOOD_") != std::string::npos;
            const bool isPane = name.find("_WINDOW_FRONT_") != std::string::npos;
            DamageSkinSolid* solid = solids.FindSolid(bStringHash(name.c_str()));
            ASSERT_NE(solid, nullptr) << name;
            ASSERT_EQ(solid->meshes.size(), 1u) << name;
            EXPECT_EQ(solid->meshes[0]->VertexCount(), isHood || isPane ? 4u : bodyVertices) << name;
            EXPECT_EQ(solid->meshes[0]->materialHash, kDamageBlendMaterialHash) << name;
        }
        // The hood's panel lies on the hood: 1 m up at its rear edge, 0.9 m up at its front.
        const DamageSkinMesh& panel = *solids.FindSolid(bStringHash(hood[0].c_str()))->meshes[0];
        const std::vector<uint8_t> rear = nrtools::PackSolidVertices({nrtools::SolidVertex{1.0f, -0.7f, 1.0f}});
        EXPECT_EQ(std::memcmp(panel.vertices, rear.data(), 6), 0) << "the first corner's position";
    }
    eUnloadSolidBundle(bChunk::At(lines[0].b));
    eResetSolidsForTests();
}

} // namespace
