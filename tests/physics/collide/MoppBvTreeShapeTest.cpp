/*
 * Checks a tree shape that wraps a triangle mesh and its MOPP code by comparing its answers with
 * the mesh's own or with counts worked out from a small grid. Each test first opens a memory
 * scope, then builds the grid, mesh and code, then the tree on top, so destruction runs in the
 * reverse order. Rays, box queries, bounds and the reference count of the code are covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "physics/collide/mopp/hkpMoppCode.h"
#include "tools/mopp/MoppBuilder.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
// Holds one reference to the built code and gives it up in the destructor. The mesh is declared
// after the grid that supplies its subpart, so it is destroyed first.
struct MoppOverGrid {
    TriangleGrid grid;
    hkpMeshShape mesh;
    hkpMoppCode* code;
    explicit MoppOverGrid(int n) : grid(n, 11), mesh(0.0f, 12)
    {
        mesh.addSubpart(grid.subpart());
        code = hkpBuildMoppCode(mesh);
    }
    ~MoppOverGrid() { code->removeReference(); }
};

hkAabb box(const hkVector4& lo, const hkVector4& hi)
{
    hkAabb b;
    b.m_min = lo;
    b.m_max = hi;
    return b;
}
} // namespace

// Rays through the tree find what the mesh finds, through the machine, with the key path
// 0, triangle key, -1.
TEST(MoppBvTreeShape, RaysGoThroughTheMachine)
{
    ThreadMemoryScope scope;
    MoppOverGrid m(4);
    hkpMoppBvTreeShape tree(&m.mesh, m.code);
    Random rnd(30);
    int hits = 0;
    for (int i = 0; i < 100; ++i) {
        // The range -1 to 5 is wider than the grid, so some rays miss and both outcomes get
        // compared.
        const hkpShapeRayCastInput in = ray(hkVector4(rnd.uniform(-1, 5), 2, rnd.uniform(-1, 5)),
                                            hkVector4(rnd.uniform(-1, 5), -1, rnd.uniform(-1, 5)));
        hkpShapeRayCastOutput viaTree, viaMesh;
        const bool a = tree.castRay(in, viaTree);
        const bool b = m.mesh.castRay(in, viaMesh);
        ASSERT_EQ(a, b);
        if (a) {
            ++hits;
            EXPECT_EQ(viaTree.m_hitFraction, viaMesh.m_hitFraction);
            EXPECT_EQ(viaTree.m_shapeKeys[0], 0u);
            EXPECT_EQ(viaTree.m_shapeKeys[1], viaMesh.m_shapeKeys[0]);
            EXPECT_EQ(viaTree.m_shapeKeys[2], HK_INVALID_SHAPE_KEY);
            EXPECT_EQ(viaTree.m_shapeKeyIndex, 0);
        }
    }
    // The checks on keys and fractions run only for hits; this keeps the loop from passing on
    // misses alone.
    EXPECT_GT(hits, 30);

    // the leaf body's chain is read while the hit is reported (the bodies live on the cast's stack)
    struct PathCollector : hkpRayHitCollector {
        std::vector<std::vector<hkpShapeKey>> paths;
        void addRayHit(const hkpCdBody& body, const hkpShapeRayCastOutput&) override
        {
            std::vector<hkpShapeKey> path;
            // Walks from leaf to root, so the triangle's key comes first, the reverse of the order
            // in m_shapeKeys.
            for (const hkpCdBody* b = &body; b; b = b->m_parent) {
                path.push_back(b->m_shapeKey);
            }
            paths.push_back(path);
        }
    };
    hkpCdBody body(&tree, nullptr);
    PathCollector collector;
    tree.castRayWithCollector(ray(hkVector4(1.3f, 2, 1.6f), hkVector4(1.3f, -1, 1.6f)), body, collector);
    ASSERT_EQ(collector.paths.size(), 1u);
    ASSERT_EQ(collector.paths[0].size(), 3u); // triangle, the tree's child (key 0), the tree's body
    EXPECT_EQ(collector.paths[0][1], 0u);
}

TEST(MoppBvTreeShape, BoxQueries)
{
    ThreadMemoryScope scope;
    MoppOverGrid m(3); // 18 triangles over [0, 3] x [0, 3]
    hkpMoppBvTreeShape tree(&m.mesh, m.code);
    hkArray<hkpShapeKey> hits;
    // x stays in cell 0 while z covers cells 0 and 1: two cells of two triangles give 4 keys.
    tree.queryAabb(box(hkVector4(0.2f, -1, 0.2f), hkVector4(0.8f, 2, 1.8f)), hits);
    EXPECT_EQ(hits.getSize(), 4); // the two triangles of cells (0, 0) and (0, 1)
    // below the code's origin: nothing
    hits.setSize(0);
    tree.queryAabb(box(hkVector4(-1e6f, -1e6f, -1e6f), hkVector4(-1e5f, -1e5f, -1e5f)), hits);
    EXPECT_EQ(hits.getSize(), 0);

    hkArray<hkpShapeKey> all;
    // z now reaches a third cell, giving 6 keys, more than the buffer of 4 below holds. The call
    // must still return the full count and fill the buffer with the first four in the same order.
    const hkAabb cells = box(hkVector4(0.2f, -1, 0.2f), hkVector4(0.8f, 2, 2.5f));
    tree.queryAabb(cells, all);
    ASSERT_GT(all.getSize(), 4);
    hkpShapeKey buffer[4] = {};
    EXPECT_EQ(tree.queryAabbIntoBuffer(cells, buffer, 4), all.getSize());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(buffer[i], all[i]);
    }
    hits.setSize(0);
    tree.queryObb(hkTransform(hkQuaternion(hkVector4(0, 1, 0), 0), hkVector4(1.5f, 0.5f, 1.5f)),
                  hkVector4(0.1f, 0.1f, 0.1f), 0.0f, hits);
    EXPECT_GE(hits.getSize(), 2);
}

TEST(MoppBvTreeShape, CoprocessorSizeAndReferences)
{
    ThreadMemoryScope scope;
    MoppOverGrid m(1);
    EXPECT_EQ(m.code->getReferenceCount(), 1);
    {
        // The inner block ends the tree's life before the last count check, which expects its
        // reference to be gone.
        hkpMoppBvTreeShape tree(&m.mesh, m.code);
        EXPECT_EQ(m.code->getReferenceCount(), 2);
        hkpCollisionInput input;
        EXPECT_EQ(tree.calcSizeOnSpu(input, 1000), -1); // the mesh cannot be copied
        m.code->m_buildType = hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
        EXPECT_EQ(tree.calcSizeOnSpu(input, 1000), -1);
        hkAabb a, b;
        tree.getAabb(hkTransform::getIdentity(), 0.1f, a);
        m.mesh.getAabb(hkTransform::getIdentity(), 0.1f, b);
        // Compares every byte, so the two boxes must match exactly, with no tolerance.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
    }
    EXPECT_EQ(m.code->getReferenceCount(), 1);
}
