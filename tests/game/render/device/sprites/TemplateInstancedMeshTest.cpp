/*
 * Checks template instanced meshes on a null device by reading back what they put in the buffers
 * and by counting the calls they make. The usual path is to build 60 copies of a small template,
 * open a slot with BeginInstances, turn particle elements into records with AddInstances and draw
 * the slot, either in batches of 60 from constants or in one draw from a second stream. The
 * hardware switch, the global mesh registry and the particle manager outlive a test, so a test
 * that changes one puts it back before its own meshes go.
 */
#include "game/render/device/sprites/TemplateInstancedMesh.h"

#include "game/core/chunk/bChunk.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eSolidPC.h"
#include "game/render/device/particles/AcidEffectManager.h"
#include "tools/lib/formats/SolidChunkWriter.h"
#include "tests/game/render/device/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace host::d3d9;

namespace {

// A template of `vertices` 32-byte vertices and `indices` indices (index i names vertex i % n).
struct TemplateFixtureData {
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    // The result points into the two vectors and at the effect, so the fixture must outlive its
    // use and must not be resized meanwhile.
    TemplateGeometry Geometry(const cEffect* effect = nullptr) const
    {
        TemplateGeometry g;
        g.vertices = vertices.data();
        g.vertexBytes = uint32_t(vertices.size());
        g.strideWord = 32;
        g.indices = indices.data();
        g.indexCount = uint32_t(indices.size());
        g.effect = effect;
        return g;
    }
    TemplateFixtureData(uint32_t n, uint32_t indexCount)
    {
        vertices.resize(size_t(n) * 32);
        // The byte value wraps every 256 bytes, so neighbouring vertices differ while vertices
        // eight apart are equal: vertex 19 has the bytes of vertex 11.
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = uint8_t(i * 7);
        // Starts at vertex 3 rather than 0. With 20 vertices index 0 is 3 and index 35 is 38 % 20
        // = 18; with 4 vertices the first six are 3, 0, 1, 2, 3, 0.
        for (uint32_t i = 0; i < indexCount; ++i)
            indices.push_back(uint16_t((i + 3) % n));
    }
};

// An effect usage: position float3 (12), normal short4n (8) or colour (4), texcoord float2.
struct TemplateLayout {
    cEffectManager::EffectUsage usage;
    cEffect effect;
    explicit TemplateLayout(bool normal)
    {
        eVertexElementList& l = usage.geometry[0].lists[0];
        usage.geometry[0].listCount = 1;
        usage.count = 1;
        l.elements[0] = ePackedVertexElement{0, 0, 2, 0};
        // Either element starts at byte 12, right after the position, which is the offset the tag
        // test expects. The texture coordinates then end at byte 28 or 24, inside the 32-byte
        // stride.
        l.elements[1] = normal ? ePackedVertexElement{0, 3, 9, 0} : ePackedVertexElement{0, 9, 4, 0};
        l.elements[2] = ePackedVertexElement{0, kUsageTexcoord, 1, 0};
        l.count = 3;
        // Points at this object's own member, so a layout must stay where it was made, and an
        // effect that borrows the usage must let go of it before the layout is destroyed.
        effect.usage = &usage;
    }
};

// The member order matters: the buffer manager is made from the scope's device and is destroyed
// before it. Tests declare the rig ahead of their meshes for the same reason, so that the meshes
// go first.
struct TemplateRig {
    effectstest::DeviceScope scope;
    eD3DBufferManager buffers{scope.device.device};
    effectstest::NamedEffect smoke{"rk3_smokegeo", "SmokeGeo", {"P0"}};
};

TEST(TemplateInstancedMesh, ATemplateOf20VerticesAnd36IndicesYields1200VerticesAnd2160Indices)
{
    TemplateRig rig;
    TemplateFixtureData data(20, 36);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(), 2000));
    // The counts are those of one template, not of the 60 copies in the buffers (60 x 20 = 1200
    // vertices and 60 x 36 = 2160 indices).
    EXPECT_EQ(mesh.VertexCount(), 20u);
    EXPECT_EQ(mesh.IndexCount(), 36u);
    const uint8_t* indexShadow = rig.buffers.Shadow(mesh.IndexKey());
    ASSERT_NE(indexShadow, nullptr);
    // The offset counts indices, not bytes, so it is added after the cast. The vertex offset below
    // counts vertices and is multiplied by the stride.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(indexShadow) + mesh.IndexOffset();
    // Each copy's indices are moved up by its number times the vertex count. Copy 2 starts with 2
    // x 20 + 3 = 43, and the last index of copy 59 is 1180 + 18 = 1198.
    EXPECT_EQ(indices[2 * 36 + 0], 40 + data.indices[0]);
    EXPECT_EQ(indices[59 * 36 + 35], 59 * 20 + data.indices[35]);
    const uint8_t* vertexShadow = rig.buffers.Shadow(mesh.VertexKey());
    ASSERT_NE(vertexShadow, nullptr);
    const uint8_t* copies = vertexShadow + size_t(mesh.VertexOffset()) * 32;
    // 1200 vertices: copy 59's last vertex is the template's last vertex.
    EXPECT_EQ(std::memcmp(copies + (59 * 20 + 19) * 32, data.vertices.data() + 19 * 32, 32), 0);
    EXPECT_EQ(rig.buffers.Allocator(mesh.IndexKey()) != nullptr, true);
    mesh.Release();
    EXPECT_FALSE(mesh.Built());
    EXPECT_EQ(mesh.VertexKey(), -1);
}

TEST(TemplateInstancedMesh, InitTakesTheFirstSegmentOfALoadedSolid)
{
    TemplateRig rig;
    nrtools::SolidMeshDesc desc;
    desc.triangleCount0 = 12;
    // Steps of 7 through 20 vertices give 0, 7, 14, 1 and so on. The second index is 7, so copy 2
    // has to show 47 in the check at the end.
    for (int i = 0; i < 36; ++i)
        desc.indices.push_back(uint16_t((i * 7) % 20));
    nrtools::SolidSegmentDesc seg;
    seg.indexStart = 0;
    seg.indexEnd = 36;
    std::vector<nrtools::SolidVertex> vertices(20);
    for (int i = 0; i < 20; ++i)
        vertices[i].x = float(i) * 0.25f;
    seg.vertices = nrtools::PackSolidVertices(vertices);
    desc.segments.push_back(seg);
    const std::vector<uint8_t> bytes = nrtools::WriteSolidChunk(desc);
    // The chunk is loaded from memory aligned to 128 bytes, which a plain byte vector does not
    // promise. The element type carries the alignment, and the line count is rounded up so that
    // the last part line fits.
    struct alignas(128) TemplateLine {
        uint8_t b[128];
    };
    std::vector<TemplateLine> lines((bytes.size() + 127) / 128);
    std::memcpy(lines[0].b, bytes.data(), bytes.size());
    // Declared after the lines holding the chunk, so the bytes it was loaded from are still there
    // when it is destroyed.
    eSolidPC solid;
    ASSERT_EQ(solid.LoadChunk(bChunk::At(lines[0].b)), 1);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.Init(solid, nullptr, 1500));
    EXPECT_EQ(mesh.VertexCount(), 20u);
    EXPECT_EQ(mesh.IndexCount(), 36u);
    EXPECT_EQ(mesh.Capacity(), 1500u);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(rig.buffers.Shadow(mesh.IndexKey())) + mesh.IndexOffset();
    EXPECT_EQ(indices[2 * 36 + 1], 40 + desc.indices[1]);
    mesh.Release();
    solid.Release();
}

TEST(TemplateInstancedMesh, CopiesAreTaggedInTheNormalOrElseTheColour)
{
    TemplateFixtureData data(4, 6);
    // BuildCopies is static and writes to plain memory, so this test needs no device: just room
    // for 60 copies of 4 vertices and 6 indices.
    std::vector<uint8_t> out(60 * 4 * 32);
    std::vector<uint16_t> indices(60 * 6);
    {
        TemplateLayout layout(true);
        const TemplateTagOffsets tags = FindTemplateTagOffsets(&layout.effect);
        EXPECT_EQ(tags.normal, 12);
        EXPECT_EQ(tags.colour, -1);
        TemplateInstancedMesh::BuildCopies(data.Geometry(&layout.effect), tags, out.data(), indices.data());
        uint16_t tag = 0;
        // The tag is the fourth short of the normal, 6 bytes into it. Copy n gets n x 32767 / 60
        // without the fraction: 59 gives 32220.88, stored as 32220, and 1 gives 546.
        std::memcpy(&tag, out.data() + (59 * 4 + 2) * 32 + 12 + 6, 2);
        EXPECT_EQ(tag, 32220);
        std::memcpy(&tag, out.data() + (1 * 4) * 32 + 12 + 6, 2);
        EXPECT_EQ(tag, 546);
    }
    {
        TemplateLayout layout(false);
        const TemplateTagOffsets tags = FindTemplateTagOffsets(&layout.effect);
        EXPECT_EQ(tags.normal, -1);
        EXPECT_EQ(tags.colour, 12);
        TemplateInstancedMesh::BuildCopies(data.Geometry(&layout.effect), tags, out.data(), indices.data());
        // Without a normal the tag goes into the fourth byte of the colour word. For copy 59 that
        // is 59 x 255 / 60 = 250.75, stored as 251.
        EXPECT_EQ(out[(59 * 4 + 3) * 32 + 12 + 3], 251);
        // The template has 15 x 7 = 105 in this byte, so a zero shows that copy 0 is tagged too
        // and not just copied.
        EXPECT_EQ(out[12 + 3], 0);
        // The rest of the vertex is the template's.
        EXPECT_EQ(out[(59 * 4 + 3) * 32 + 12 + 2], data.vertices[3 * 32 + 14]);
    }
}

TEST(TemplateInstancedMesh, TemplatesThatOverflow16BitIndicesAreRefused)
{
    TemplateRig rig;
    struct Case {
        uint32_t vertices;
        bool built;
    } cases[] = {{1092, true}, {1093, false}};
    // All 60 copies share one 16-bit index range. 1092 x 60 = 65520 vertices still fit in 65536,
    // while 1093 x 60 = 65580 do not. A refused mesh has to stay unbuilt.
    for (const Case& c : cases) {
        TemplateFixtureData data(c.vertices, 3);
        TemplateInstancedMesh mesh;
        EXPECT_EQ(mesh.BuildGeometry(data.Geometry(), 10), c.built) << c.vertices;
        EXPECT_EQ(mesh.Built(), c.built);
    }
    // An index past the vertex count is refused as well.
    TemplateFixtureData bad(4, 3);
    // With 4 vertices the highest valid index is 3.
    bad.indices[1] = 4;
    TemplateInstancedMesh mesh;
    EXPECT_FALSE(mesh.BuildGeometry(bad.Geometry(), 10));
}

TEST(TemplateInstancedMesh, ReleaseOfAMeshNeverBuiltDoesNothing)
{
    // There is no rig here, so Release has to manage without this test setting up a device or
    // buffer manager. A key of -1 stands for no buffer.
    TemplateInstancedMesh mesh;
    mesh.Release();
    EXPECT_FALSE(mesh.Built());
    EXPECT_EQ(mesh.VertexKey(), -1);
}

// One particle element: position, life, angle and flags at their bytes.
std::vector<uint8_t> TemplateElements(uint32_t count, uint16_t life, uint16_t angle, uint32_t flags)
{
    std::vector<uint8_t> e(size_t(count) * 64, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Each element's x is its own index, which lets a test tell from a record's position which
        // element it came from. The bytes not written stay zero.
        const float p[3] = {float(i), 2.0f, 3.0f};
        std::memcpy(&e[i * 64 + 32], p, 12);
        std::memcpy(&e[i * 64 + 52], &life, 2);
        std::memcpy(&e[i * 64 + 54], &angle, 2);
        std::memcpy(&e[i * 64 + 60], &flags, 4);
    }
    return e;
}

TEST(TemplateInstancedMesh, InstancesCarryScaledRotationPositionAndClampedColour)
{
    TemplateRig rig;
    TemplateFixtureData data(3, 3);
    TemplateInstancedMesh mesh;
    // A capacity of two for three elements: the third is left out and counted as dropped.
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(), 2));
    const int slot = mesh.BeginInstances();
    // Size byte 255 (scale 4), brightness byte 64, axis 0, no rotation, no age.
    const std::vector<uint8_t> e = TemplateElements(3, 0, 0, (255u << 4) | (64u << 12));
    TemplateInstanceSource source;
    source.elements = e.data();
    source.count = 3;
    source.lifetime = 2.0f;
    source.colourCurve.v3 = bVector4{0.5f, 0.25f, 1.0f, 2.0f};
    EXPECT_EQ(mesh.AddInstances(source), 2u); // the capacity holds two
    EXPECT_EQ(mesh.Dropped(), 1u);
    const TemplateInstance& i = mesh.Instances(slot)[1];
    // The size byte scales the rotation rows: 255 x 0.015686275 is 4.
    EXPECT_NEAR(i.m[0][0], 4.0f, 1e-5f);
    EXPECT_NEAR(i.m[1][1], 4.0f, 1e-5f);
    EXPECT_NEAR(i.m[0][1], 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(i.m[3][0], 1.0f);
    EXPECT_FLOAT_EQ(i.m[3][2], 3.0f);
    // The fourth column holds the colour, one channel a row. Brightness 64 is a factor of about
    // 1.004, so 0.5 becomes 0.502, while 1.0 and 2.0 both end at the clamp of 1.
    EXPECT_NEAR(i.m[0][3], 0.5f * 64 * 0.015686275f, 1e-5f);
    EXPECT_NEAR(i.m[1][3], 0.25f * 64 * 0.015686275f, 1e-5f);
    EXPECT_FLOAT_EQ(i.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(i.m[3][3], 1.0f);
    // A quarter turn about axis 5 (almost -z) keeps the rows of length 4 and half the life fades
    // by f = 0.5 with fade = f.
    mesh.AdvanceFrame();
    // After AdvanceFrame the records go into another slot, apart from those of the frame before.
    const int next = mesh.BeginInstances();
    EXPECT_NE(next, slot);
    const std::vector<uint8_t> turned = TemplateElements(1, 1024, 16384, (5u << 1) | (255u << 4));
    source.elements = turned.data();
    source.count = 1;
    // The element's life of 1024 against the lifetime of 2 gives f = 0.5. With the factor of f at
    // 1 and the constant at 0 the fade equals f and halves the scale of 4.
    source.fade[2] = 1.0f;
    source.fade[3] = 0.0f;
    ASSERT_EQ(mesh.AddInstances(source), 1u);
    const TemplateInstance& t = mesh.Instances(next)[0];
    // The length is taken over the first three columns, because the fourth is colour.
    const float len = std::sqrt(t.m[0][0] * t.m[0][0] + t.m[0][1] * t.m[0][1] + t.m[0][2] * t.m[0][2]);
    EXPECT_NEAR(len, 2.0f, 1e-4f); // a = 4 x fade 0.5
    // A quarter turn about z moves the x row onto y. The sign depends on the way the axis points,
    // so the absolute value is compared, and the tolerance is wide because the axis is just close
    // to -z.
    EXPECT_NEAR(std::fabs(t.m[0][1]), 2.0f, 1e-2f);
}

TEST(TemplateInstancedMesh, SixtyOneInstancesWithConstantInstancingGiveTwoDrawsOf60And1)
{
    TemplateRig rig;
    TemplateFixtureData data(4, 6);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(&rig.smoke.effect), 100));
    const int slot = mesh.BeginInstances();
    const std::vector<uint8_t> e = TemplateElements(61, 0, 0, 0);
    TemplateInstanceSource source;
    source.elements = e.data();
    source.count = 61;
    ASSERT_EQ(mesh.AddInstances(source), 61u);
    NullDeviceControl* control = rig.scope.device.control;
    // Reset after the build, so that the figures cover the draw alone and not the filling of the
    // buffers.
    control->ResetStats();
    EXPECT_EQ(mesh.DrawConstantInstancing(slot, nullptr), 61u);
    const NullDeviceStats s = control->Stats();
    EXPECT_EQ(s.indexedDraws, 2u);
    // A copy is 6 indices, so 2 triangles: 120 in the full batch and 2 in the batch of one.
    EXPECT_EQ(s.primitives, 60u * 2u + 1u * 2u);
    EXPECT_EQ(mesh.ConstantDraws(), 2u);
    EXPECT_EQ(rig.scope.device.NewErrors(), 0u) << control->LastValidationMessage();
}

TEST(TemplateInstancedMesh, ASlotWithoutInstancesMakesNoDeviceCall)
{
    TemplateRig rig;
    TemplateFixtureData data(4, 6);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(&rig.smoke.effect), 100));
    const int slot = mesh.BeginInstances();
    NullDeviceControl* control = rig.scope.device.control;
    control->ResetStats();
    EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), 0u);
    mesh.SetHardwareInstancing(true);
    EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), 0u);
    const NullDeviceStats s = control->Stats();
    // The counters cannot be negative, so one sum of zero covers them all, for the constant path
    // and the hardware path alike.
    EXPECT_EQ(s.draws + s.streamSourceSets + s.streamFrequencySets + s.indexBufferSets + s.locks, 0u);
}

TEST(TemplateInstancedMesh, AHardwareInstancedDrawPutsTheStreamsBack)
{
    TemplateRig rig;
    // The hardware draw's program is the effect's "SmokeGeoInstanced"; its declaration is the
    // template's layout and the instance stream.
    rig.smoke.AddTechnique("SmokeGeoInstanced", {"P0"});
    TemplateLayout layout(false);
    ASSERT_TRUE(layout.usage.CreateDeclarations(rig.scope.device.device));
    rig.smoke.effect.usage = &layout.usage;
    TemplateFixtureData data(4, 6);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(&rig.smoke.effect), 100));
    mesh.SetHardwareInstancing(true);
    const int slot = mesh.BeginInstances();
    // More than one constant batch holds: 75 records take two draws from constants (60 and 15) but
    // a single instanced one, so the draw counts tell the paths apart.
    const std::vector<uint8_t> e = TemplateElements(75, 0, 0, 0);
    TemplateInstanceSource source;
    source.elements = e.data();
    source.count = 75;
    mesh.AddInstances(source);
    NullDeviceControl* control = rig.scope.device.control;
    control->ResetStats();
    EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), 75u);
    EXPECT_EQ(mesh.HardwareDraws(), 1u);
    const NullDeviceStats s = control->Stats();
    EXPECT_EQ(s.instancedDraws, 1u);
    EXPECT_EQ(s.instances, 75u);
    EXPECT_NE(mesh.InstancedDeclaration(), nullptr);
    UINT offset = 1, stride = 1;
    // Stream 1 fed the instance records. It must be empty again after the draw, or later draws
    // would run with it still bound.
    EXPECT_EQ(control->BoundStream(1, &offset, &stride), nullptr);
    EXPECT_EQ(rig.scope.device.NewErrors(), 0u) << control->LastValidationMessage();
    // Without the renderer's switch the same slot draws with constants.
    TemplateInstancedMesh::SetHardwareInstancingSwitch(false);
    EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), 75u);
    // The switch is shared by all meshes, so it is turned on again for the tests that follow.
    TemplateInstancedMesh::SetHardwareInstancingSwitch(true);
    EXPECT_EQ(mesh.ConstantDraws(), 2u);
    // The layout is destroyed before the rig, so the rig's effect must not keep a pointer into it.
    rig.smoke.effect.usage = nullptr;
    mesh.Release();
}

// With hardware instancing the records go into the mesh's shared instance array, and each frame's
// draw hands the instance stream that frame's records only: the particle manager's per-frame
// service clears the shared state of every mesh of its registry, so the second frame's two
// records start at the array's first again. The device's instance buffer then holds the second
// frame's positions (x 10 and 11), not the first frame's (x 0 and 1, which a shared array left
// uncleared would hand it again), and draws two instances.
TEST(TemplateInstancedMesh, EachFramesHardwareDrawHandsTheInstanceStreamOnlyThatFramesSharedRecords)
{
    TemplateRig rig;
    rig.smoke.AddTechnique("SmokeGeoInstanced", {"P0"});
    TemplateLayout layout(false);
    ASSERT_TRUE(layout.usage.CreateDeclarations(rig.scope.device.device));
    rig.smoke.effect.usage = &layout.usage;
    TemplateFixtureData data(4, 6);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(&rig.smoke.effect), 100));
    mesh.SetHardwareInstancing(true);
    ASSERT_TRUE(mesh.FillsSharedArray());
    AcidEffectManager& manager = AcidEffectManager::Get();
    const uint32_t hash = 0x5A5A0001u;
    manager.SetInstancedMesh(hash, &mesh);
    NullDeviceControl* control = rig.scope.device.control;
    // Plays one frame in the order the mesh relies on: the service clears the shared records, the
    // slot is opened and filled, drawn, and only then is the frame advanced. It returns the x
    // positions found in the instance buffer.
    auto frame = [&](uint32_t count, float firstX) {
        manager.Update(1.0f / 60.0f);
        const int slot = mesh.BeginInstances();
        std::vector<uint8_t> e = TemplateElements(count, 0, 0, 0);
        for (uint32_t i = 0; i < count; ++i) {
            // Replaces the x set by TemplateElements, so the two frames have records that cannot
            // be confused.
            const float x = firstX + float(i);
            std::memcpy(&e[i * 64 + 32], &x, 4);
        }
        TemplateInstanceSource source;
        source.elements = e.data();
        source.count = count;
        EXPECT_EQ(mesh.AddInstances(source), count);
        control->ResetStats();
        EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), count);
        const NullDeviceStats stats = control->Stats();
        EXPECT_EQ(stats.instancedDraws, 1u);
        EXPECT_EQ(stats.instances, count);
        // What the device's instance buffer holds for the slot: the records' positions (row 3).
        std::vector<float> xs;
        IDirect3DVertexBuffer9* buffer = rig.buffers.VertexBuffer(mesh.InstanceKey(slot));
        void* bytes = nullptr;
        const UINT at = UINT(mesh.InstanceOffset(slot)) * kTemplateInstanceBytes;
        // The slot's offset counts records, so it is turned into bytes for the lock. If there is
        // no buffer or the lock fails the list stays empty and the comparison by the caller fails.
        if (buffer != nullptr && SUCCEEDED(buffer->Lock(at, count * kTemplateInstanceBytes, &bytes, D3DLOCK_READONLY))) {
            for (uint32_t i = 0; i < count; ++i) {
                TemplateInstance record;
                std::memcpy(&record, static_cast<const uint8_t*>(bytes) + size_t(i) * kTemplateInstanceBytes, sizeof record);
                xs.push_back(record.m[3][0]);
            }
            buffer->Unlock();
        }
        // Comes after the read, which still uses this frame's slot.
        mesh.AdvanceFrame();
        return xs;
    };
    EXPECT_EQ(frame(2, 0.0f), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(mesh.SharedInstances().count, 2u);
    EXPECT_EQ(frame(2, 10.0f), (std::vector<float>{10.0f, 11.0f}));
    // Without the clearing the array would hold 4 records here.
    EXPECT_EQ(mesh.SharedInstances().count, 2u) << "the second frame's records start at the first";
    // The service leaves a frame without instances nothing to hand over.
    manager.Update(1.0f / 60.0f);
    EXPECT_EQ(mesh.SharedInstances().count, 0u);
    EXPECT_EQ(rig.scope.device.NewErrors(), 0u) << control->LastValidationMessage();
    // The manager is a singleton and holds a pointer to this test's mesh, so it has to forget it
    // before the mesh is destroyed.
    manager.ResetForTests();
    rig.smoke.effect.usage = nullptr;
    mesh.Release();
}

TEST(TemplateInstancedMesh, WithoutTheInstanceStreamsProgramAHardwareMeshDrawsWithConstants)
{
    // The constant program places a copy by its copy number, which every hardware instance
    // shares: drawn that way all 75 would stand in one place.
    TemplateRig rig;
    TemplateFixtureData data(4, 6);
    TemplateInstancedMesh mesh;
    ASSERT_TRUE(mesh.BuildGeometry(data.Geometry(&rig.smoke.effect), 100));
    // The rig's effect has just the plain technique here, without SmokeGeoInstanced, so asking for
    // hardware instancing has to end in two constant draws, of 60 and 15.
    mesh.SetHardwareInstancing(true);
    const int slot = mesh.BeginInstances();
    const std::vector<uint8_t> e = TemplateElements(75, 0, 0, 0);
    TemplateInstanceSource source;
    source.elements = e.data();
    source.count = 75;
    mesh.AddInstances(source);
    rig.scope.device.control->ResetStats();
    EXPECT_EQ(mesh.Draw(slot, TemplateDrawValues{}), 75u);
    EXPECT_EQ(mesh.HardwareDraws(), 0u);
    EXPECT_EQ(mesh.ConstantDraws(), 2u);
    EXPECT_EQ(rig.scope.device.control->Stats().instancedDraws, 0u);
}

TEST(TemplateInstancedMesh, GlobalMeshesAdvanceTogetherAndReleaseAll)
{
    TemplateRig rig;
    TemplateFixtureData data(4, 6);
    TemplateInstancedMesh a, b;
    ASSERT_TRUE(a.BuildGeometry(data.Geometry(), 10));
    ASSERT_TRUE(b.BuildGeometry(data.Geometry(), 10));
    ASSERT_TRUE(TemplateInstancedMesh::RegisterGlobal(&a));
    ASSERT_TRUE(TemplateInstancedMesh::RegisterGlobal(&b));
    // Moves each registered mesh on by one, from slot 0 to slot 1, without naming them.
    TemplateInstancedMesh::AdvanceAll();
    EXPECT_EQ(a.CurrentSlot(), 1);
    EXPECT_EQ(b.CurrentSlot(), 1);
    // The registry holds plain pointers to these two local meshes, so it has to be emptied before
    // they go out of scope.
    TemplateInstancedMesh::ReleaseAll();
    EXPECT_FALSE(a.Built());
    EXPECT_FALSE(b.Built());
    EXPECT_EQ(TemplateInstancedMesh::Global(0), nullptr);
}

} // namespace
