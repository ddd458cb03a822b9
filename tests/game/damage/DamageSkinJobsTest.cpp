// Binding render meshes to damage skins in "CreateSkinJob" jobs when a car's render connection is
// made: the blend initialisation, the skin state and done flag, the release of the temporary data
// by the damage system's update, and the per-frame skinning into CPU-side buffers.
#include "game/damage/DamageSkinJobs.h"

#include "game/damage/AttachPart.h"
#include "game/damage/DamageSystem.h"
#include "game/damage/NameKey.h"
#include "game/shell/PCDisplayConfig.h"
#include "packages/jobs/Job.h"
#include "packages/jobs/Manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr float kScale = 32767.0f / 10.0f;
uint32_t gFrame = 0;
uint32_t Frame() { return gFrame; }

uint32_t Slots(int slot)
{
    switch (slot) {
    case 78: return MakeNameKey("HOOD");
    case 93: return MakeNameKey("TRUNK");
    case 20: return MakeNameKey("BUMPER_REAR");
    default: return 0;
    }
}

// 32-byte vertices at render positions (x, y, z) with a marker in the middle bytes.
std::vector<uint8_t> Vertices(const std::vector<std::array<float, 3>>& positions)
{
    std::vector<uint8_t> out(positions.size() * kSkinVertexStride, 0);
    for (std::size_t v = 0; v < positions.size(); ++v) {
        for (int c = 0; c < 3; ++c) {
            const int16_t q = int16_t(std::lround(positions[v][std::size_t(c)] * kScale));
            std::memcpy(&out[v * kSkinVertexStride + std::size_t(c) * 2], &q, 2);
        }
        out[v * kSkinVertexStride + 8] = uint8_t(0xA0 + v);
    }
    return out;
}

int16_t Blend(const std::vector<uint8_t>& vertices, std::size_t v)
{
    int16_t b;
    std::memcpy(&b, &vertices[v * kSkinVertexStride + 6], 2);
    return b;
}

struct Solids : IDamageSkinSolids {
    std::map<uint32_t, DamageSkinSolid*> byKey;
    DamageSkinSolid* FindSolid(uint32_t key) override
    {
        auto it = byKey.find(key);
        return it != byKey.end() ? it->second : nullptr;
    }
};

// A car whose hood is a unit square panel (lattice x-y plane, two skin faces) with its rigid
// twin; the trunk and the
// rear bumper have solids but no damage part.
struct SkinnedCar {
    AttachSystemInPhysics system{nullptr};
    std::vector<uint8_t> hoodOuter, hoodInner, trunk;
    DamageSkinMesh outer, inner, trunkMesh;
    DamageSkinSolid hoodSolid, trunkSolid;
    Solids solids;
    const uint32_t keys[3] = {MakeNameKey("HOOD"), MakeNameKey("TRUNK"), MakeNameKey("BUMPER_REAR")};
    const int slots[3] = {78, 93, 20};

    SkinnedCar()
    {
        PartTree& tree = system.Tree();
        tree.AddPart(MakeNameKey("BODY"), IdentityMatrix(), kPartHasZones);
        AttachPart& hood = tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix(), kPartHasZones);
        const float positions[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        DamageSettings settings;
        settings.SetDefaults();
        hood.lattice = std::make_unique<DeformLattice>();
        EXPECT_TRUE(hood.lattice->BuildLattice(positions, 4, {}, {}, nullptr, 0, settings, true));
        hood.skin = std::make_unique<DamageSkin>();
        const uint32_t faces[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(BuildDamageSkin(*hood.skin, *hood.lattice, faces, 6));
        tree.AddPart(MakeNameKey("HOOD"), IdentityMatrix()); // its rigid twin names the slot's part
        tree.BuildTree();
        SocketTable& table = system.Sockets();
        table.SetSlotKeySource(&Slots);
        SlotEntry& entry = table.AddSlot(MakeNameKey("HOOD"), MakeNameKey("HOOD"));
        entry.settings = table.SettingsEntry("hood_settings", nullptr);
        entry.settings->settings.skinMaxDist = 0.5f;
        system.FinishLoad();

        // Render space is (z, -x, y) of the lattice: the panel spans y in [-1, 0], z in [0, 1].
        hoodOuter = Vertices({{0, -0.25f, 0.25f}, {0, -0.75f, 0.5f}, {0.05f, -0.5f, 0.9f}});
        hoodInner = Vertices({{0, -0.1f, 0.1f}});
        trunk = Vertices({{1, 1, 1}, {2, 2, 2}});
        outer = {hoodOuter.data(), hoodOuter.size(), kSkinVertexStride, kDamageBlendMaterialHash, {}};
        inner = {hoodInner.data(), hoodInner.size(), kSkinVertexStride, 0x1234u, {}};
        trunkMesh = {trunk.data(), trunk.size(), kSkinVertexStride, 0x5678u, {}};
        hoodSolid.meshes = {&outer, &inner};
        trunkSolid.meshes = {&trunkMesh};
        solids.byKey = {{keys[0], &hoodSolid}, {keys[1], &trunkSolid}}; // the bumper has no solid
    }
    AttachPart& Hood() { return system.Tree().Part(1); }
};

void ExpectBoundAndReleased(SkinnedCar& car)
{
    ASSERT_EQ(car.outer.skin.size(), 3u);
    ASSERT_EQ(car.inner.skin.size(), 1u);
    for (const SkinRecord& r : car.outer.skin) {
        EXPECT_EQ(r.weights[0], 255);
        EXPECT_LT(r.faces[0], 2);
        EXPECT_NEAR(r.coordinates[0] + r.coordinates[1] + r.coordinates[2], 255, 3);
    }
    EXPECT_EQ(Blend(car.hoodOuter, 0), 0) << "the damage material starts undamaged";
    EXPECT_EQ(Blend(car.hoodInner, 0), 32767);
    EXPECT_EQ(Blend(car.trunk, 1), 32767) << "a slot without a part still gets its blend";
    EXPECT_TRUE(car.hoodSolid.skinned && car.hoodSolid.blendInitialised);
    EXPECT_FALSE(car.trunkSolid.skinned);
    EXPECT_TRUE(car.trunkSolid.blendInitialised);
    EXPECT_EQ(car.solids.skinState.load(), 2);
    EXPECT_FLOAT_EQ(car.Hood().skin->grid.margin, 0.2f) << "SkinMaxDist 0.5 is held to 0.2";

    // The temporary data stays until the render side lets the binding go and the system updates.
    const CreateSkinInfoCallbackParams* record = car.system.PendingSkinRelease();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->done.load(), 1u);
    ASSERT_EQ(record->parts.size(), 1u);
    EXPECT_EQ(record->parts[0], &car.Hood());
    EXPECT_EQ(record->slotKeys, std::vector<uint32_t>(std::begin(car.keys), std::end(car.keys)));
    car.system.Update(IdentityMatrix(), 1.0f / 60.0f, false);
    EXPECT_NE(car.system.PendingSkinRelease(), nullptr);
    EXPECT_FALSE(car.Hood().skin->grid.cells.empty());
    car.system.EnablePendingSkinRelease();
    car.system.Update(IdentityMatrix(), 1.0f / 60.0f, false);
    EXPECT_EQ(car.system.PendingSkinRelease(), nullptr);
    EXPECT_TRUE(car.Hood().skin->grid.cells.empty());
    EXPECT_TRUE(car.Hood().skin->faceRecords.empty());
    EXPECT_TRUE(car.Hood().skin->gridBuilt) << "the built flags stay set";
}

TEST(DamageSkinJobs, JobThreadsBindTheMeshesThenTheSystemFreesTheTemporaryData)
{
    SkinnedCar car;
    Qv::Jobs::Manager manager;
    ASSERT_GE(manager.Start(3), 1);
    const int pending = PendingSkinJobs();
    EXPECT_EQ(CreateDamageSkins(car.system, car.keys, car.slots, 3, car.solids, manager), 1);
    const CreateSkinInfoCallbackParams* record = car.system.PendingSkinRelease();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->jobs.size(), 2u) << "one job per part and the completion";
    EXPECT_STREQ(record->jobs[0]->declaration.name, "CreateSkinJob");
    record->jobs.back()->Wait(nullptr, nullptr, 1);
    while (record->done.load() == 0) {
    }
    EXPECT_EQ(PendingSkinJobs(), pending);
    ExpectBoundAndReleased(car);
    manager.StopWorkers();
}

TEST(DamageSkinJobs, WithoutJobThreadsTheBindingRunsAtOnce)
{
    SkinnedCar car;
    Qv::Jobs::Manager manager; // no backend
    EXPECT_EQ(CreateDamageSkins(car.system, car.keys, car.slots, 3, car.solids, manager), 1);
    ExpectBoundAndReleased(car);

    // A second connection of a car with the same solids finds them skinned: nothing is bound
    // again and the blends are left as they are.
    SkinnedCar other;
    other.hoodSolid.skinned = other.hoodSolid.blendInitialised = true;
    other.trunkSolid.blendInitialised = true;
    EXPECT_EQ(CreateDamageSkins(other.system, other.keys, other.slots, 3, other.solids, manager), 0);
    EXPECT_TRUE(other.outer.skin.empty());
    EXPECT_EQ(Blend(other.trunk, 0), 0);
    EXPECT_EQ(other.solids.skinState.load(), 2);
}

TEST(DamageSkinJobs, FramesMoveTheMeshesWithTheirFaces)
{
    SkinnedCar car;
    Qv::Jobs::Manager manager;
    CreateDamageSkins(car.system, car.keys, car.slots, 3, car.solids, manager);
    DamageSkinRenderObject object;
    object.solid = &car.hoodSolid;
    object.drawnMaterials = {kDamageBlendMaterialHash, 0x1234u};
    DamageSkinRenderObject* objects[1] = {&object};
    AttachPart* parts[1] = {&car.Hood()};
    const int32_t option = GetDisplayConfig().GetOption(kOptCarDamage);
    GetDisplayConfig().SetOption(kOptCarDamage, 2);

    // At rest the drawn vertices are the source vertices.
    UpdateDamageSkins(objects, parts, 1);
    ASSERT_EQ(object.buffers.size(), 2u);
    ASSERT_EQ(object.buffers[0].size(), car.hoodOuter.size());
    for (std::size_t v = 0; v < 3; ++v)
        EXPECT_EQ(std::memcmp(&object.buffers[0][v * kSkinVertexStride], &car.hoodOuter[v * kSkinVertexStride], 6), 0)
            << v;
    EXPECT_EQ(object.buffers[0][8], 0xA0) << "the middle bytes are copied";

    // The panel is lifted 0.5 along the lattice's z (render x) in a later frame: every vertex
    // follows.
    gFrame = 7;
    SetDamageFrameCounterSource(&Frame);
    for (int i = 0; i < 4; ++i)
        car.Hood().lattice->Particles()[i].position[2] += 0.5f;
    car.Hood().lattice->MarkChanged();
    UpdateDamageSkins(objects, parts, 1);
    SetDamageFrameCounterSource(nullptr);
    EXPECT_EQ(object.stamp, 7u);
    for (std::size_t v = 0; v < 3; ++v) {
        int16_t before, after;
        std::memcpy(&before, &car.hoodOuter[v * kSkinVertexStride], 2);
        std::memcpy(&after, &object.buffers[0][v * kSkinVertexStride], 2);
        EXPECT_NEAR(after - before, 0.5f * kScale, 2.0f) << v;
    }
    // With the option at 1 the meshes are copied unchanged.
    GetDisplayConfig().SetOption(kOptCarDamage, 1);
    UpdateDamageSkins(objects, parts, 1);
    EXPECT_EQ(std::memcmp(object.buffers[0].data(), car.hoodOuter.data(), car.hoodOuter.size()), 0);
    GetDisplayConfig().SetOption(kOptCarDamage, option);
}

} // namespace
