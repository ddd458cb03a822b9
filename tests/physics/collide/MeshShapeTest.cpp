/*
 * Exercises the two mesh shapes as containers of triangles: walking their shape keys, building a
 * child from a key, bounding boxes, material lookups and ray casts. Each test fills a mesh from
 * small arrays and compares it with values worked out by hand or with a plain recomputation from
 * the same arrays. Subparts are handed raw pointers into arrays that the test owns, so those
 * arrays are declared before the mesh and outlive it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
// The cast is unchecked and holds because both mesh shapes hand out triangles as children. The
// buffer must be aligned and sized as the callers declare it, and must stay alive and unreused
// while the returned reference is read.
const hkpTriangleShape& child(const hkpShapeContainer& c, hkpShapeKey k, void* buffer)
{
    return *static_cast<const hkpTriangleShape*>(c.getChildShape(k, buffer));
}
} // namespace

// Keys here are plain indices into m_triangles. Skipped triangles leave gaps instead of
// renumbering the rest, so of the four triangles added, keys 1 and 2 remain.
TEST(SimpleMeshShape, SkipsDegenerateTrianglesAndBuildsChildren)
{
    // Declared first so that it is destroyed last, after the mesh and its arrays.
    ThreadMemoryScope scope;
    hkpSimpleMeshShape mesh(0.05f);
    for (const hkVector4& v : {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 0, 1), hkVector4(1, 0, 1),
                               hkVector4(9, 9, 9)}) {
        mesh.m_vertices.pushBack(v);
    }
    hkpSimpleMeshShapeTriangle t;
    t = {0, 0, 1, 0}; // two equal corners
    mesh.m_triangles.pushBack(t);
    t = {0, 2, 1, 0x1234};
    mesh.m_triangles.pushBack(t);
    t = {1, 2, 3, 0};
    mesh.m_triangles.pushBack(t);
    t = {0, 1, 7, 0}; // an index past the vertices
    mesh.m_triangles.pushBack(t);
    EXPECT_EQ(mesh.getFirstKey(), 1u);
    EXPECT_EQ(mesh.getNextKey(1), 2u);
    EXPECT_EQ(mesh.getNextKey(2), HK_INVALID_SHAPE_KEY);
    EXPECT_EQ(mesh.getNumChildShapes(), 2);
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const hkpTriangleShape& tri = child(mesh, 1, buffer);
    EXPECT_EQ(tri.getType(), HK_SHAPE_TRIANGLE);
    EXPECT_EQ(tri.m_weldingInfo, 0x1234);
    EXPECT_EQ(tri.m_weldingType, hkpWeldingUtility::WELDING_TYPE_NONE);
    EXPECT_EQ(tri.getRadius(), 0.05f);
    // Corner B comes from index 2 of the triple {0, 2, 1}, which is vertex (0, 0, 1), so the
    // stored winding is kept.
    EXPECT_TRUE(near3(tri.m_vertexB, hkVector4(0, 0, 1), 0));
    hkAabb box;
    mesh.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_FLOAT_EQ(box.m_max.v[1], 9.05f); // the unused vertex counts
    hkpShapeRayCastOutput out;
    // The two valid triangles split the unit square along x + z = 1. The ray goes down at x = z =
    // 0.8, where the sum is 1.6, so it can hit just the far one, key 2.
    ASSERT_TRUE(mesh.castRay(ray(hkVector4(0.8f, 1, 0.8f), hkVector4(0.8f, -1, 0.8f)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 2u);
}

// A key holds the subpart index in its top bits and the triangle index below. With 12 subpart
// bits, 20 are left for the triangle, so subpart 1 starts at 1 << 20 = 1048576.
TEST(MeshShape, KeysAcrossSubparts)
{
    ThreadMemoryScope scope;
    TriangleGrid a(2, 1), b(1, 2, 5.0f);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(a.subpart());
    mesh.addSubpart(b.subpart(true));
    std::vector<hkpShapeKey> keys;
    for (hkpShapeKey k = mesh.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh.getNextKey(k)) {
        keys.push_back(k);
    }
    // A grid of n x n quads has 2 * n * n triangles: 8 for a and 2 for b.
    ASSERT_EQ(keys.size(), 8u + 2u);
    EXPECT_EQ(keys[8], 1048576u);
    EXPECT_EQ(mesh.makeKey(1, 2), 1048578u);
    EXPECT_EQ(mesh.getNextKey(mesh.makeKey(1, 1)), HK_INVALID_SHAPE_KEY);
    // the 16-bit subpart reads the same geometry as its 32-bit form
    hkpMeshShape wide(0.0f, 12);
    wide.addSubpart(b.subpart(false));
    alignas(16) char b1[hkpShapeContainer::CHILD_BUFFER_SIZE], b2[hkpShapeContainer::CHILD_BUFFER_SIZE];
    // keys[9] is triangle 1 of subpart 1 in the first mesh and plain key 1 in the second. Both
    // children are alive in this one expression, so each needs its own buffer.
    EXPECT_TRUE(near3(child(mesh, keys[9], b1).m_vertexC, child(wide, 1, b2).m_vertexC, 0));
    // no material indices: filter info 0 everywhere
    EXPECT_EQ(mesh.getCollisionFilterInfo(keys[3]), 0u);
    EXPECT_EQ(mesh.getMaterialIndex(keys[3]), 0);

    hkpMeshShape empty(0.5f, 8);
    EXPECT_EQ(empty.getFirstKey(), HK_INVALID_SHAPE_KEY);
    hkAabb box;
    empty.getAabb(hkTransform::getIdentity(), 0.25f, box);
    // With no triangles the box stays inverted, its minimum at the largest float. Radius and
    // tolerance, 0.5 + 0.25 = 0.75, are still subtracted, which is too little to change a value of
    // that size.
    EXPECT_FLOAT_EQ(box.m_min.v[0], 3.40282e38f - 0.75f);
    // The fourth lane starts at 0 and is widened like the others, so here the 0.75 is visible.
    EXPECT_FLOAT_EQ(box.m_min.v[3], -0.75f);
}

TEST(MeshShape, FlippedAlternateTrianglesMaterialsAndScaling)
{
    ThreadMemoryScope scope;
    std::vector<float> v;
    for (int i = 0; i < 10; ++i) {
        // The x of vertex i is i itself, so a scaled x names the vertex it came from.
        v.insert(v.end(), {float(i), float(i * i % 7), float(i % 3)});
    }
    const uint32_t idx[] = {0, 1, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const uint16_t materialIds[] = {0, 1, 1, 0};
    const uint32_t materials[] = {0xAA, 7, 0xBB, 8};
    hkpMeshShapeSubpart p;
    p.m_vertexBase = v.data();
    p.m_vertexStriding = 12;
    p.m_numVertices = 10;
    p.m_indexBase = idx;
    p.m_indexStriding = 12;
    p.m_numTriangles = 4;
    p.m_flipAlternateTriangles = 1;
    p.m_materialIndexBase = materialIds;
    p.m_materialIndexStridingType = hkpMeshShapeSubpart::MATERIAL_INDICES_INT16;
    p.m_materialIndexStriding = 2;
    p.m_materialBase = materials;
    // Strides are in bytes: 8 steps over two 32-bit words, so material 0 is 0xAA and material 1 is
    // 0xBB, while the 7 and 8 between them must never show up.
    p.m_materialStriding = 8;
    p.m_numMaterials = 2;
    hkpMeshShape mesh(0.0f, 4);
    mesh.addSubpart(p);
    mesh.setScaling(hkVector4(2, 1, 1, 1));
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    // Triangle 3 is odd and lists vertices 7, 8, 9. Flipping swaps its last two corners to give 7,
    // 9, 8, and the x scale of 2 turns these into 14, 18 and 16.
    const hkpTriangleShape& t3 = child(mesh, 3, buffer);
    EXPECT_FLOAT_EQ(t3.m_vertexA.v[0], 14.0f);
    EXPECT_FLOAT_EQ(t3.m_vertexB.v[0], 18.0f); // vertex 9
    EXPECT_FLOAT_EQ(t3.m_vertexC.v[0], 16.0f); // vertex 8
    // This call is handed the same buffer, so t3 must not be read after it.
    const hkpTriangleShape& t2 = child(mesh, 2, buffer);
    EXPECT_FLOAT_EQ(t2.m_vertexB.v[0], 10.0f); // vertex 5 keeps its place
    EXPECT_EQ(mesh.getCollisionFilterInfo(0), 0xAAu);
    EXPECT_EQ(mesh.getCollisionFilterInfo(1), 0xBBu);
    hkAabb box;
    mesh.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_FLOAT_EQ(box.m_max.v[0], 18.0f);
}

namespace {
// Copies the bits out so that values can be compared exactly: as floats, -0 equals +0 and a
// not-a-number differs even from itself.
uint32_t cornerBits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}
float cornerFloat(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof(f));
    return f;
}
} // namespace

TEST(MeshShape, CornersAreTheScaledFloatsToTheBit)
{
    // Every corner lane is the stored float times the scaling's lane, rounded as that one product
    // (signed zeros, tiny and huge values, infinities and not-a-number included), w exactly +0
    // whatever the scaling's w holds; vertices read through a stride wider than three floats,
    // the last one ending the buffer.
    ThreadMemoryScope scope;
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {1.5f,     -0.0f,     0.0f,   1e-40f, -3e38f, 3e38f, inf,   -inf,
                            0.1f,     -7.25f,    1e-30f, 2.5e-39f, 123456.7f, -1e-45f, cornerFloat(0x7FC01234u), 0.3f,
                            -2.0f,    65504.0f,  1e20f,  -1e-20f, 9.75f,  -0.5f,  4.0f,  cornerFloat(0xFFC00042u)};
    constexpr int kVertices = 8, kStride = 5; // five floats a vertex: the last two are not read
    std::vector<float> v;
    for (int i = 0; i < kVertices; ++i) {
        v.insert(v.end(), {values[3 * i], values[3 * i + 1], values[3 * i + 2]});
        // The last vertex gets no padding, so the buffer ends after 7 * 5 + 3 = 38 floats and a
        // four-float load of vertex 7 would run past it.
        if (i + 1 < kVertices) {
            v.insert(v.end(), {cornerFloat(0x7F800001u), -1.0f}); // unread padding
        }
    }
    const uint32_t idx[] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 5, 2, 7};
    // (no lane has a not-a-number on both sides of its product: which one a product keeps is the
    // compiler's choice of operand order)
    const hkVector4 scalings[] = {hkVector4(1, 1, 1, 1), hkVector4(2.0f, -0.0f, 4.0f, cornerFloat(0x7FC00000u)),
                                  hkVector4(inf, inf, -3.0f, inf), hkVector4(cornerFloat(0x7FC00077u), 1e30f, 0.1f, -2.0f)};
    for (const hkVector4& scaling : scalings) {
        hkpMeshShapeSubpart p;
        p.m_vertexBase = v.data();
        p.m_vertexStriding = kStride * int(sizeof(float));
        p.m_numVertices = kVertices;
        p.m_indexBase = idx;
        p.m_indexStriding = 12;
        p.m_numTriangles = 4;
        p.m_flipAlternateTriangles = 1;
        hkpMeshShape mesh(0.0f, 4);
        mesh.addSubpart(p);
        mesh.setScaling(scaling);
        for (int t = 0; t < 4; ++t) {
            hkVector4 corners[3];
            // Fills the corners with a pattern first, so that a lane left unwritten, w above all,
            // cannot pass by chance.
            std::memset(corners, 0x5A, sizeof(corners));
            mesh.getTriangleVertices(mesh.makeKey(0, t), corners);
            for (int k = 0; k < 3; ++k) {
                // odd triangles have their second and third corners swapped
                const int slot = (t & 1) != 0 && k > 0 ? 3 - k : k;
                // For triangle 1 the slots run 0, 2, 1, so the corners come from vertices 3, 5 and
                // 4.
                const float* f = v.data() + kStride * idx[3 * t + slot];
                for (int i = 0; i < 3; ++i) {
                    // volatile makes the compiler load both factors and multiply at run time
                    // instead of folding the product or merging it with other arithmetic.
                    const volatile float a = f[i], s = scaling.v[i];
                    const float expected = a * s;
                    EXPECT_EQ(cornerBits(corners[k].v[i]), cornerBits(expected))
                        << "triangle " << t << " corner " << k << " lane " << i;
                }
                EXPECT_EQ(cornerBits(corners[k].v[3]), 0u) << "triangle " << t << " corner " << k;
            }
        }
    }
}

// A refused bit count is reported once and replaced by 12. Of the 32 key bits, 0 would leave none
// for the subpart and 32 none for the triangle; 31 is the largest accepted here.
TEST(MeshShape, BadSubpartBitsAreRefused)
{
    ThreadMemoryScope scope;
    const int bad[] = {0, 32, -3};
    for (int bits : bad) {
        // The scope collects reports across rounds, so they are cleared for the count of 1 to
        // belong to this mesh.
        scope.errors.reports.clear();
        hkpMeshShape mesh(0.0f, bits);
        EXPECT_EQ(scope.errors.reports.size(), 1u) << bits;
        EXPECT_EQ(mesh.m_numBitsForSubpartIndex, 12);
    }
    scope.errors.reports.clear();
    hkpMeshShape ok(0.0f, 31);
    EXPECT_TRUE(scope.errors.reports.empty());
}

// Ray casts through a mesh agree with casting its triangles one by one.
TEST(MeshShape, RaysMatchTheTriangles)
{
    ThreadMemoryScope scope;
    TriangleGrid g(4, 9);
    hkpMeshShape mesh(0.0f, 12);
    mesh.addSubpart(g.subpart());
    Random rnd(4);
    for (int i = 0; i < 200; ++i) {
        // Rays run from y = 2 to y = -1, through the grid's heights of 0 to 1. Their ends range
        // over -1 to 5 while the grid covers 0 to 4, so misses can occur as well as hits.
        const hkpShapeRayCastInput in = ray(hkVector4(rnd.uniform(-1, 5), 2, rnd.uniform(-1, 5)),
                                            hkVector4(rnd.uniform(-1, 5), -1, rnd.uniform(-1, 5)));
        hkpShapeRayCastOutput out, best;
        const bool hit = mesh.castRay(in, out);
        alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        hkpShapeKey bestKey = HK_INVALID_SHAPE_KEY;
        for (int t = 0; t < g.numTriangles; ++t) {
            // best is carried from one triangle to the next, so a child must return true just when
            // it beats the fraction already held. The last triangle to return true is then the
            // nearest, and bestKey keeps its index. With a single subpart, key and triangle index
            // are equal.
            if (child(mesh, hkpShapeKey(t), buffer).castRay(in, best)) {
                bestKey = hkpShapeKey(t);
            }
        }
        ASSERT_EQ(hit, bestKey != HK_INVALID_SHAPE_KEY);
        if (hit) {
            EXPECT_EQ(out.m_hitFraction, best.m_hitFraction);
            EXPECT_EQ(out.m_shapeKeys[0], bestKey);
        }
    }
}
