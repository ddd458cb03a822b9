/*
 * Checks that storage meshes own what they were built from. Rays are cast at a source mesh, a
 * storage copy is made, the source's buffers are spoilt and released, and the same rays are cast
 * at the copy. The order matters: the reference answers must be taken while the source is intact,
 * and the copy must be made before the buffers change. Reference counts then show who still holds
 * the child shapes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
struct RayRecord {
    bool hit;
    float fraction;
    hkpShapeKey key;
    hkVector4 normal;
};

// Reseeding on entry makes two calls with equal arguments cast the same rays in the same order, so
// their records can be compared index by index. Misses are recorded too, with whatever the output
// holds after the cast. The rays run downwards from y = 3 to y = -2.
std::vector<RayRecord> castAll(const hkpShape& shape, uint32_t seed, float span)
{
    Random rnd(seed);
    std::vector<RayRecord> out;
    for (int i = 0; i < 150; ++i) {
        const hkpShapeRayCastInput in = ray(hkVector4(rnd.uniform(-1, span), 3, rnd.uniform(-1, span)),
                                            hkVector4(rnd.uniform(-1, span), -2, rnd.uniform(-1, span)));
        hkpShapeRayCastOutput o;
        const bool hit = shape.castRay(in, o);
        out.push_back({hit, o.m_hitFraction, o.m_shapeKeys[0], o.m_normal});
    }
    return out;
}

// Tolerances are zero: a copy has to reproduce the source's answers, not approximate them. A
// failed ASSERT leaves just this helper, and the calling test goes on.
void expectSameRays(const std::vector<RayRecord>& a, const std::vector<RayRecord>& b)
{
    ASSERT_EQ(a.size(), b.size());
    int hits = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].hit, b[i].hit) << i;
        hits += a[i].hit;
        EXPECT_EQ(a[i].fraction, b[i].fraction) << i;
        EXPECT_EQ(a[i].key, b[i].key) << i;
        EXPECT_TRUE(near3(a[i].normal, b[i].normal, 0)) << i;
    }
    // Guards against a vacuous pass in which both shapes miss nearly everything.
    EXPECT_GT(hits, 20);
}
} // namespace

// A storage mesh answers rays as its source did, after the source's buffers are gone.
TEST(StorageMeshShape, AnswersRaysAsItsFreedSource)
{
    ThreadMemoryScope scope;
    std::vector<RayRecord> before;
    hkpStorageMeshShape* copy = nullptr;
    {
        auto g1 = std::make_unique<TriangleGrid>(3, 41);
        auto g2 = std::make_unique<TriangleGrid>(2, 42, 3.0f);
        const uint32_t materials[] = {0x11, 0x22};
        hkpMeshShape mesh(0.0f, 10);
        hkpMeshShapeSubpart a = g1->subpart();
        a.m_materialIndexBase = g1->materialIndices.data();
        a.m_materialIndexStriding = 1;
        a.m_materialBase = materials;
        // Four bytes step from one uint32_t of the material table to the next.
        a.m_materialStriding = 4;
        a.m_numMaterials = 2;
        mesh.addSubpart(a);
        mesh.addSubpart(g2->subpart(true));
        mesh.setScaling(hkVector4(1.5f, 1, 1, 1));
        before = castAll(mesh, 5, 5);
        copy = hkCreateObject<hkpStorageMeshShape>(&mesh);
        for (hkpShapeKey k = mesh.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh.getNextKey(k)) {
            ASSERT_EQ(copy->getCollisionFilterInfo(k), mesh.getCollisionFilterInfo(k));
        }
        // the source's buffers are overwritten, then freed
        std::fill(g1->vertices.begin(), g1->vertices.end(), -99.0f);
        // Overwriting before freeing matters: freed memory may keep its old contents, and a copy
        // that still pointed into it could pass by luck.
        std::fill(g2->indices16.begin(), g2->indices16.end(), uint16_t(0));
    }
    EXPECT_EQ(copy->m_storage.getSize(), 2);
    expectSameRays(before, castAll(*copy, 5, 5));
    // 0x22 is entry 1 of the material table, so triangle 2 of the first subpart must have kept its
    // material index. The second subpart was given no table and reports 0.
    EXPECT_EQ(copy->getCollisionFilterInfo(copy->makeKey(0, 2)), 0x22u);
    EXPECT_EQ(copy->getCollisionFilterInfo(copy->makeKey(1, 0)), 0u);
    // Gives back the reference that came with creating the object.
    copy->removeReference();
}

TEST(StorageMeshShape, IndexStripsKeepTheirCount)
{
    ThreadMemoryScope scope;
    std::vector<float> v = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0, 2};
    // Five indices describe three triangles because the index striding is a single index (2
    // bytes): triangle t begins at index t and shares two corners with its neighbour. Hence the
    // stored count is triangles + 2, not triangles * 3.
    const uint16_t strip[] = {0, 1, 2, 3, 4};
    hkpMeshShapeSubpart p;
    p.m_vertexBase = v.data();
    p.m_vertexStriding = 12;
    p.m_numVertices = 5;
    p.m_indexBase = strip;
    p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT16;
    p.m_indexStriding = 2;
    p.m_numTriangles = 3;
    hkpStorageMeshShape mesh(0.0f, 8);
    mesh.addSubpart(p);
    EXPECT_EQ(mesh.m_storage[0]->m_indices16.getSize(), 3 + 2);
    EXPECT_EQ(mesh.getSubpart(0).m_indexStriding, 2);
    hkpMeshShape source(0.0f, 8);
    source.addSubpart(p);
    // Two buffers are needed because the two child triangles are in use at the same time.
    alignas(16) char b1[hkpShapeContainer::CHILD_BUFFER_SIZE], b2[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (int t = 0; t < 3; ++t) {
        const auto* x = static_cast<const hkpTriangleShape*>(mesh.getChildShape(hkpShapeKey(t), b1));
        const auto* y = static_cast<const hkpTriangleShape*>(source.getChildShape(hkpShapeKey(t), b2));
        EXPECT_TRUE(near3(x->m_vertexC, y->m_vertexC, 0)) << t;
    }
    EXPECT_EQ(mesh.getMaterialIndex(0), 0);
    EXPECT_EQ(mesh.getCollisionFilterInfo(2), 0u);
}

TEST(StorageExtendedMeshShape, CopiesGeometryAndReleasesChildrenOnce)
{
    ThreadMemoryScope scope;
    hkpSphereShape* sphere = hkCreateObject<hkpSphereShape>(0.5f);
    std::vector<RayRecord> before;
    hkpStorageExtendedMeshShape* copy = nullptr;
    {
        TriangleGrid g(3, 61);
        std::vector<float> wide;
        for (size_t i = 0; i < g.vertices.size(); i += 3) {
            // Pads the grid's packed corners to four floats, which is why the vertex striding
            // below is 16 bytes.
            wide.insert(wide.end(), {g.vertices[i], g.vertices[i + 1], g.vertices[i + 2], 0.0f});
        }
        hkpExtendedMeshShapeTrianglesSubpart t;
        t.m_numTriangleShapes = g.numTriangles;
        t.m_vertexBase = wide.data();
        t.m_vertexStriding = 16;
        t.m_numVertices = int(wide.size() / 4);
        t.m_indexBase = g.indices.data();
        t.m_indexStriding = 12;
        t.m_extrusion.set(0, -0.5f, 0);
        hkpExtendedMeshShape mesh(0.0f, 8);
        mesh.addTrianglesSubpart(t);
        // The same sphere is listed twice, so a reference taken or released per entry shows up
        // twice in its count.
        const hkpConvexShape* kids[] = {sphere, sphere};
        mesh.addShapesSubpart(hkpExtendedMeshShapeShapesSubpart(kids, 2, hkVector4(1, 2, 1)));
        before = castAll(mesh, 8, 4);
        copy = hkCreateObject<hkpStorageExtendedMeshShape>(&mesh);
        std::fill(wide.begin(), wide.end(), 50.0f);
    }
    EXPECT_EQ(copy->getTrianglesSubpartAt(0).m_extrusion.v[1], -0.5f);
    expectSameRays(before, castAll(*copy, 8, 4));
    // The source mesh is gone by now, so references beyond the test's own one are the copy's.
    const int held = sphere->getReferenceCount();
    EXPECT_GT(held, 1);
    copy->removeReference();
    // A count above 1 here would mean a leaked child, and one below 1 a child released twice.
    EXPECT_EQ(sphere->getReferenceCount(), 1);
    sphere->removeReference();
}
