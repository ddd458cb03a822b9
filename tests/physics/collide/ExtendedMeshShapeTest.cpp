/*
 * Checks how an extended mesh numbers, wraps, sizes and bounds its children, which are either
 * triangles read from plain arrays or convex shapes placed by a transform. The tests fill a mesh
 * through addTrianglesSubpart and addShapesSubpart, or convert a plain mesh, and then query it by
 * shape key. A key carries the subpart number in its top bits and the triangle or child number
 * below, and the highest bit marks a shape child. Each test opens a ThreadMemoryScope before it
 * creates any shape, and the scope also collects the reported errors.
 */
#include <gtest/gtest.h>

#include <vector>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpExtendedMeshShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/MeshTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {

// Four-float vertices (x, y, z, w) with a 32-bit index list.
struct QuadSoup {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;
    // Lays out one unit quad at height 0, spanning x0 to x0 + 1. Because z is the outer loop,
    // vertex 1 is the neighbour of vertex 0 along x and vertex 2 the neighbour along z.
    explicit QuadSoup(float x0)
    {
        for (float z : {0.0f, 1.0f}) {
            for (float x : {0.0f, 1.0f}) {
                vertices.insert(vertices.end(), {x0 + x, 0.0f, z, 0.0f});
            }
        }
        // The two triangles share the edge between vertices 1 and 2, and both wind so that their
        // normals point up the y axis.
        indices = {0, 2, 1, 1, 2, 3};
    }
    // The subpart borrows the arrays through raw pointers, so this object must stay alive and its
    // vectors unchanged while a mesh reads triangles from it.
    hkpExtendedMeshShapeTrianglesSubpart subpart() const
    {
        hkpExtendedMeshShapeTrianglesSubpart p;
        p.m_numTriangleShapes = 2;
        p.m_vertexBase = vertices.data();
        // Strides are in bytes: 16 for the four floats of a vertex, 12 for the three 32-bit
        // indices of a triangle.
        p.m_vertexStriding = 16;
        p.m_numVertices = 4;
        p.m_indexBase = indices.data();
        p.m_indexStriding = 12;
        return p;
    }
};

// Walks the container in its own key order. An empty container returns the invalid key at once,
// which gives an empty vector.
std::vector<hkpShapeKey> allKeys(const hkpShapeContainer& c)
{
    std::vector<hkpShapeKey> keys;
    for (hkpShapeKey k = c.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c.getNextKey(k)) {
        keys.push_back(k);
    }
    return keys;
}

} // namespace

TEST(ExtendedMeshShape, KeysSpanTriangleThenShapeSubparts)
{
    ThreadMemoryScope scope;
    hkpSphereShape s0(0.5f), s1(0.25f); // outlive the meshes that hold them
    hkpExtendedMeshShape mesh(0.0f, 8);
    EXPECT_EQ(mesh.getFirstKey(), HK_INVALID_SHAPE_KEY);
    QuadSoup a(0), b(3);
    mesh.addTrianglesSubpart(a.subpart());
    mesh.addTrianglesSubpart(b.subpart());
    const hkpConvexShape* children[] = {&s0, &s1, &s0, &s1};
    for (int i = 0; i < 3; ++i) {
        mesh.addShapesSubpart(hkpExtendedMeshShapeShapesSubpart(children, 4, hkVector4(float(i), 5, 0)));
    }
    // With 8 subpart bits the subpart number starts at bit 24, so child 3 of shape subpart 2 is
    // 0x82000003. Without the top bit the same scheme gives 0x01000005 for triangle 5 of subpart
    // 1.
    EXPECT_EQ(mesh.makeShapeKey(2, 3), 2147483648u + 2u * (1u << 24) + 3u);
    EXPECT_EQ(mesh.makeTriangleKey(1, 5), (1u << 24) + 5u);
    const std::vector<hkpShapeKey> keys = allKeys(mesh);
    // Two quads give 2 * 2 triangle keys, and three shape subparts of four children give 3 * 4
    // shape keys.
    ASSERT_EQ(keys.size(), 4u + 12u);
    EXPECT_EQ(keys[3], mesh.makeTriangleKey(1, 1));
    EXPECT_EQ(keys[4], 0x80000000u); // after the last triangle: the first shape key
    EXPECT_EQ(keys.back(), 2147483648u + 2u * (1u << 24) + 3u);

    hkpExtendedMeshShape onlyTriangles(0.0f, 8);
    onlyTriangles.addTrianglesSubpart(a.subpart());
    // Key 1 is the last triangle of the only subpart. With no shape subparts to move on to, the
    // walk has to end here and not jump to 0x80000000.
    EXPECT_EQ(onlyTriangles.getNextKey(1), HK_INVALID_SHAPE_KEY);
    hkpExtendedMeshShape onlyShapes(0.0f, 8);
    onlyShapes.addShapesSubpart(hkpExtendedMeshShapeShapesSubpart(children, 1, hkVector4(0, 0, 0)));
    EXPECT_EQ(onlyShapes.getFirstKey(), 0x80000000u);
}

TEST(ExtendedMeshShape, ShapeChildrenAreWrappedByTheirOffset)
{
    ThreadMemoryScope scope;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
    const hkpConvexShape* children[] = {box};
    {
        // Tiny offsets count as none: 0.0005 leaves the flag clear while 0.002 sets it. The flags
        // later decide which wrapper a child gets.
        const hkpExtendedMeshShapeShapesSubpart tiny(children, 1, hkVector4(0.0005f, 0, 0));
        EXPECT_FALSE(tiny.m_offsetSet);
        const hkpExtendedMeshShapeShapesSubpart moved(children, 1, hkVector4(0.002f, 0, 0));
        EXPECT_TRUE(moved.m_offsetSet);
        const hkpExtendedMeshShapeShapesSubpart turned(
            children, 1, hkTransform(hkQuaternion(hkVector4(0, 0, 1), 0.5f), hkVector4(0, 0, 0)));
        EXPECT_TRUE(turned.m_rotationSet);
        EXPECT_FALSE(turned.m_offsetSet);
        // One reference from creation plus one for each of the three subparts. Adding them to the
        // mesh copies them, which brings the count to 7.
        EXPECT_EQ(box->getReferenceCount(), 4);

        hkpExtendedMeshShape mesh(0.0f, 8);
        mesh.addShapesSubpart(tiny);
        mesh.addShapesSubpart(moved);
        mesh.addShapesSubpart(turned);
        EXPECT_EQ(box->getReferenceCount(), 7);
        alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
        // Without offset or rotation the child itself comes back and the buffer stays unused. An
        // offset alone gives a translate wrapper, and a rotation gives the full transform wrapper.
        // Each call may overwrite the buffer, so a result must be used before the next call.
        EXPECT_EQ(mesh.getChildShape(mesh.makeShapeKey(0, 0), buffer), box);
        EXPECT_EQ(mesh.getChildShape(mesh.makeShapeKey(1, 0), buffer)->getType(), HK_SHAPE_CONVEX_TRANSLATE);
        EXPECT_EQ(mesh.getChildShape(mesh.makeShapeKey(2, 0), buffer)->getType(), HK_SHAPE_CONVEX_TRANSFORM);
        EXPECT_EQ(box->getReferenceCount(), 7); // wrappers in the buffer hold none

        hkpCollisionInput input;
        EXPECT_EQ(mesh.calcSizeOnSpu(input, 1000), 192);
        hkpShapeRayCastOutput out;
        ASSERT_TRUE(mesh.castRay(ray(hkVector4(5, 0.5f, 0.5f), hkVector4(-5, 0.5f, 0.5f)), out));
        EXPECT_TRUE(hkpExtendedMeshShape::isShapeKey(out.m_shapeKeys[0]));
    }
    // The subparts and the mesh have gone out of scope and returned their six references, so only
    // the creation reference is left to release.
    EXPECT_EQ(box->getReferenceCount(), 1);
    box->removeReference();
}

// A convex child that reports a fixed coprocessor size.
class SizedSphere : public hkpSphereShape {
public:
    SizedSphere(int size) : hkpSphereShape(1.0f), m_size(size) {}
    int calcSizeOnSpu(const hkpCollisionInput&, int) const override { return m_size; }
    int m_size;
};

TEST(ExtendedMeshShape, CoprocessorSizeLimitDependsOnThePlacement)
{
    ThreadMemoryScope scope;
    // A child that reports -1 makes the whole mesh report -1. Otherwise the child's size is only
    // compared with a limit, and 192 is returned whatever the child needs. The limit is tighter
    // with a rotation: 416 still fits and 420 does not, while an unrotated child of 470 passes.
    struct Case {
        int childSize;
        bool rotated;
        int expected;
    } cases[] = {{420, true, -1}, {416, true, 192}, {470, false, 192}, {-1, false, -1}};
    for (const Case& c : cases) {
        SizedSphere child(c.childSize);
        const hkpConvexShape* children[] = {&child};
        hkpExtendedMeshShape mesh(0.0f, 8);
        if (c.rotated) {
            mesh.addShapesSubpart(hkpExtendedMeshShapeShapesSubpart(
                children, 1, hkTransform(hkQuaternion(hkVector4(0, 1, 0), 1.0f), hkVector4(0, 0, 0))));
        } else {
            mesh.addShapesSubpart(hkpExtendedMeshShapeShapesSubpart(children, 1, hkVector4(0, 0, 0)));
        }
        hkpCollisionInput input;
        EXPECT_EQ(mesh.calcSizeOnSpu(input, 1000), c.expected) << c.childSize;
    }
}

TEST(ExtendedMeshShape, CachedBoxAndEmbeddedSubpart)
{
    ThreadMemoryScope scope;
    hkpExtendedMeshShape mesh(0.1f, 8);
    hkAabb box;
    mesh.getAabb(hkTransform::getIdentity(), 0.0f, box);
    // A mesh without subparts reports a box that spans the whole float range, not an inverted or
    // zero-sized one.
    EXPECT_FLOAT_EQ(box.m_min.v[0], -3.40282e38f);
    EXPECT_FLOAT_EQ(box.m_max.v[2], 3.40282e38f);
    QuadSoup a(0), b(3);
    mesh.addTrianglesSubpart(a.subpart());
    // The first triangle subpart lives in a member inside the mesh. The second add moves the
    // storage elsewhere, so m_trianglesSubparts must not be kept across an add.
    EXPECT_EQ(mesh.m_trianglesSubparts, &mesh.m_embeddedTrianglesSubpart);
    mesh.getAabb(hkTransform::getIdentity(), 0.5f, box);
    // The quad's x range 0 to 1 grows by the mesh radius 0.1 and the tolerance 0.5 on both sides,
    // giving -0.6 to 1.6.
    EXPECT_FLOAT_EQ(box.m_min.v[0], -0.6f);
    EXPECT_FLOAT_EQ(box.m_max.v[0], 1.6f);
    EXPECT_FLOAT_EQ(box.m_max.v[1], 0.6f);
    mesh.addTrianglesSubpart(b.subpart());
    EXPECT_NE(mesh.m_trianglesSubparts, &mesh.m_embeddedTrianglesSubpart);
    EXPECT_EQ(mesh.getTrianglesSubpartAt(0).m_vertexBase, a.vertices.data());
    mesh.getAabb(hkTransform::getIdentity(), 0.0f, box);
    // The second add also refreshed the box: quad b ends at x = 4, plus the radius 0.1.
    EXPECT_FLOAT_EQ(box.m_max.v[0], 4.1f);
    // an extruded subpart: children carry the extrusion and the box covers it
    hkpExtendedMeshShapeTrianglesSubpart e = a.subpart();
    e.m_extrusion.set(0, -2, 0);
    hkpExtendedMeshShape extruded(0.0f, 8);
    extruded.addTrianglesSubpart(e);
    alignas(16) char buffer[hkpShapeContainer::CHILD_BUFFER_SIZE];
    const hkpTriangleShape* tri = static_cast<const hkpTriangleShape*>(extruded.getChildShape(0, buffer));
    EXPECT_EQ(tri->m_isExtruded, 1);
    extruded.getAabb(hkTransform::getIdentity(), 0.0f, box);
    EXPECT_FLOAT_EQ(box.m_min.v[1], -2.0f);
}

// A mesh shape converted to an extended mesh answers the same children and rays.
TEST(ExtendedMeshShape, ConvertedMeshAnswersAsTheMesh)
{
    ThreadMemoryScope scope;
    TriangleGrid g1(3, 21), g2(2, 22, 4.0f);
    hkpMeshShape mesh(0.02f, 10);
    mesh.addSubpart(g1.subpart());
    mesh.addSubpart(g2.subpart(true));
    const hkpExtendedMeshShape ext(mesh);
    EXPECT_EQ(ext.getNumTrianglesSubparts(), 2);
    const std::vector<hkpShapeKey> a = allKeys(mesh), b = allKeys(ext);
    ASSERT_EQ(a, b);
    // Two buffers are needed because both triangles are alive during the comparison.
    alignas(16) char b1[hkpShapeContainer::CHILD_BUFFER_SIZE], b2[hkpShapeContainer::CHILD_BUFFER_SIZE];
    for (hkpShapeKey k : a) {
        const auto* t1 = static_cast<const hkpTriangleShape*>(mesh.getChildShape(k, b1));
        const auto* t2 = static_cast<const hkpTriangleShape*>(ext.getChildShape(k, b2));
        // A tolerance of 0 demands identical vertices, so the conversion may not rescale or round
        // them.
        EXPECT_TRUE(near3(t1->m_vertexA, t2->m_vertexA, 0) && near3(t1->m_vertexB, t2->m_vertexB, 0) &&
                    near3(t1->m_vertexC, t2->m_vertexC, 0));
        EXPECT_EQ(t2->getRadius(), 0.02f);
    }
    hkAabb m, e;
    mesh.getAabb(hkTransform::getIdentity(), 0.0f, m);
    ext.getAabb(hkTransform::getIdentity(), 0.0f, e);
    EXPECT_TRUE(near3(m.m_min, e.m_min, 1e-5f) && near3(m.m_max, e.m_max, 1e-5f));
}

TEST(ExtendedMeshShape, BadSubpartBitsAreRefused)
{
    ThreadMemoryScope scope;
    hkpExtendedMeshShape mesh(0.0f, 32);
    EXPECT_EQ(scope.errors.reports.size(), 1u);
    // Subpart bits of 32 would leave no room in the key for a triangle number. The constructor
    // reports one error and falls back to 12 bits.
    EXPECT_EQ(mesh.m_numBitsForSubpartIndex, 12);
}
