/*
 * Builds collision data in memory and provides a newly reset physics world to load it into. A mesh
 * description becomes a packfile image, images and placed instances are joined into one section's
 * pack, and the fixture holds the pack's bytes in aligned storage that yields the chunk to load.
 * Loaded data can be used up to teardown, because the fixture frees its chunks only after TearDown
 * has shut the collision down.
 */
#pragma once
// Physics packfiles of static world collision for the world tests: a contents record (the
// packfile's first object) whose shape is a simple triangle mesh and whose surface table holds the
// given keys; and a fixture with a fresh physics world and world object.
#include "WorldTestSupport.h"

#include "formats/CollisionPackfileWriter.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/physics/hkSKDWorldFixedBody.h"
#include "game/physics/scgTypes.h"
#include "game/world/WCollider.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/WGrid.h"
#include "game/world/WWorld.h"
#include "physics/collide/shape/hkpMeshShape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace world_test {

struct MeshDescription {
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
    std::vector<uint32_t> surfaces;
    uint32_t shapeType = 1; // ground
};

// A flat square of two triangles at height y over [x0, x1] x [z0, z1].
inline MeshDescription FlatSquare(float x0, float z0, float x1, float z1, float y)
{
    MeshDescription m;
    m.vertices = {{x0, y, z0}, {x1, y, z0}, {x0, y, z1}, {x1, y, z1}};
    // Both triangles share the edge between vertices 1 and 2 and are wound alike: with x0 < x1 and
    // z0 < z1, (b - a) x (c - a) points to +y for each.
    m.triangles = {{0, 2, 1}, {1, 2, 3}};
    m.surfaces = {0x1111, 0x2222};
    return m;
}

inline std::vector<uint8_t> MeshPackfile(const MeshDescription& source)
{
    nrtools::CollisionPackfileWriter w;
    const uint32_t contents = w.Add(sizeof(CARP_RudarCollisionShape));
    w.Object(contents, "CARP_RudarCollisionShape");
    // The spare word keeps the table's block non-empty when no surfaces are given.
    const uint32_t table = w.Add(4 * source.surfaces.size() + 4);
    w.Put(table, source.surfaces.data(), 4 * source.surfaces.size());

    // A real shape object supplies the default field values and the member offsets, so the image
    // follows the library's own layout.
    hkpSimpleMeshShape mesh(0.0f);
    const auto* base = reinterpret_cast<const uint8_t*>(&mesh);
    const uint32_t verticesAt = uint32_t(reinterpret_cast<const uint8_t*>(&mesh.m_vertices) - base);
    const uint32_t trianglesAt = uint32_t(reinterpret_cast<const uint8_t*>(&mesh.m_triangles) - base);
    const uint32_t shape = w.Add(sizeof(hkpSimpleMeshShape));
    // The raw copy has to come before the array headers and pointers below, which overwrite parts
    // of it.
    w.Put(shape, &mesh, sizeof(mesh));
    w.Object(shape, "hkpSimpleMeshShape");
    // Fills the size and capacity words that follow an hkArray's 8-byte data pointer. The top bit
    // tells Havok not to free the storage, which lies inside the packfile; a size of 4 is written
    // as 4 and 0x80000004.
    auto arrayHeader = [&](uint32_t at, int32_t size) {
        const int32_t fields[2] = {size, size | int32_t(0x80000000u)};
        w.Put(at + 8, fields, sizeof fields);
    };
    const uint32_t vertices = w.Add(16 * source.vertices.size());
    for (size_t i = 0; i < source.vertices.size(); ++i) {
        const float v[4] = {source.vertices[i][0], source.vertices[i][1], source.vertices[i][2], 0};
        w.Put(uint32_t(vertices + 16 * i), v, sizeof v);
    }
    const uint32_t triangles = w.Add(16 * source.triangles.size());
    for (size_t i = 0; i < source.triangles.size(); ++i) {
        hkpSimpleMeshShapeTriangle t;
        t.m_a = source.triangles[i][0], t.m_b = source.triangles[i][1], t.m_c = source.triangles[i][2];
        w.Put(uint32_t(triangles + 16 * i), &t, sizeof t);
    }
    arrayHeader(shape + verticesAt, int32_t(source.vertices.size()));
    arrayHeader(shape + trianglesAt, int32_t(source.triangles.size()));
    w.Pointer(shape + verticesAt, vertices);
    w.Pointer(shape + trianglesAt, triangles);

    CARP_RudarCollisionShape record{};
    record.iID = 1;
    record.arrSurfaceLookup.size = int32_t(source.surfaces.size());
    record.arrSurfaceLookup.capacityAndFlags = int32_t(source.surfaces.size()) | int32_t(0x80000000u);
    record.shapeType = source.shapeType;
    w.Put(contents, record);
    w.Pointer(contents + offsetof(CARP_RudarCollisionShape, pShape), shape);
    w.Pointer(contents + offsetof(CARP_RudarCollisionShape, arrSurfaceLookup), table);
    return w.Packfile();
}

inline std::vector<uint8_t> CollisionPack(uint32_t section, const std::vector<nrtools::CollisionInstanceSpec>& instances,
                                          const std::vector<nrtools::CollisionPackfileSpec>& packfiles, uint32_t si = 0)
{
    nrtools::ChunkWriter w;
    nrtools::WriteWorldCollisionPack(w, section, instances, packfiles, si);
    return w.Take();
}

// An instance placing its packfile's shape at `position` with identity axes.
inline nrtools::CollisionInstanceSpec At(float x, float y, float z, uint16_t packfile = 0)
{
    nrtools::CollisionInstanceSpec s;
    // The record holds the negated position: At(0, 3, 0) stores (0, -3, 0) and puts the shape at y
    // = 3.
    s.translation[0] = -x, s.translation[1] = -y, s.translation[2] = -z;
    s.packfile = packfile;
    return s;
}

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion leaves only this function, so a derived SetUp carries on after its
        // call to it, although the test body is then skipped.
        ASSERT_TRUE(InitPhysicsSystem());
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        WWorld::ResetForTest();
        WWorld::Create();
        ASSERT_NE(GetPhysicsWorld(), nullptr);
    }
    void TearDown() override
    {
        // Collision goes first and the physics world follows the objects built on it. The chunks
        // are still alive here, as the fixture's members are destroyed later.
        WorldCollision::Shutdown();
        ResetWorldFixedBodiesForTest();
        WWorld::ResetForTest();
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
    }
    AlignedBytes& Keep(const std::vector<uint8_t>& bytes)
    {
        // Each buffer has its own allocation, so references handed out earlier survive growth of
        // the vector.
        chunks.push_back(std::make_unique<AlignedBytes>(bytes));
        return *chunks.back();
    }
    std::vector<std::unique_ptr<AlignedBytes>> chunks;
};

} // namespace world_test
