/*
 * Builds display shapes and checks their triangle meshes and wireframes. One table test covers the
 * vertex, triangle and wire point counts of many kinds, and a second test checks positions against
 * the parameters given. The last covers a convex shape that wraps a ready-made mesh. A mesh is
 * read through getGeometry after buildGeometry, while wireframes go into an array the caller
 * supplies, two points to a line.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/collide/CollideTestSupport.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

float distance(const hkVector4& a, const hkVector4& b)
{
    hkVector4 d;
    d.setSub4(a, b);
    return d.length3();
}

// Every triangle names vertices the geometry has.
void expectIndicesInRange(const hkTriangleGeometry& g, const char* what)
{
    for (int i = 0; i < g.m_triangles.getSize(); ++i) {
        const hkTriangleGeometry::Triangle& t = g.m_triangles[i];
        for (int v : {t.m_a, t.m_b, t.m_c}) {
            // A failed ASSERT leaves just this helper, not the calling test, so the table loop
            // goes on with its next checks.
            ASSERT_GE(v, 0) << what;
            ASSERT_LT(v, g.m_vertices.getSize()) << what;
        }
    }
}

TEST(DisplayGeometry, VertexAndTriangleCountsOfEveryKind)
{
    collide_test::ThreadMemoryScope tm;
    struct Case {
        const char* name;
        hkDisplayGeometry* g;
        int vertices;
        int triangles;
        int wirePoints; // -1: no wireframe form
    };
    hkTransform moved;
    moved.setIdentity();
    moved.setTranslation(hkVector4(10, 0, 0));
    hkDisplayBox* box = new hkDisplayBox(hkVector4(1, 2, 3));
    box->setTransform(moved);
    // The counts follow from the tessellation. Capsule m3 has 2 poles and 10 rings of 8 points, so
    // 82 vertices; two fans of 8 triangles and 9 bands of 16 make 160. Cylinder m4 has 2 end
    // centres and 5 rings of 5, so 27 vertices, and 10 cap plus 40 side triangles make 50. Wire
    // points come in pairs: the 24 of a box are its 12 edges.
    Case cases[] = {
        {"sphere", new hkDisplaySphere(hkVector4(0, 0, 0, 2), 8, 8), 312, 320, -1},
        {"box", box, 8, 12, 24},
        {"aabb", new hkDisplayAABB(hkVector4(-1, -1, -1), hkVector4(1, 2, 3)), 8, 12, 24},
        {"cone", new hkDisplayCone(0.785398f, 1.0f, 4, hkVector4(0, 0, 1), hkVector4(0, 0, 0)), 5, 4, 16},
        {"semicircle 0", new hkDisplaySemiCircle(hkVector4(0, 0, 0), hkVector4(0, 0, 1), hkVector4(1, 0, 0), 0.0f,
                                                  3.14159f, 1.0f, 0),
         2, 0, 0},
        {"semicircle 6", new hkDisplaySemiCircle(hkVector4(0, 0, 0), hkVector4(0, 0, 1), hkVector4(1, 0, 0), 0.0f,
                                                  3.14159f, 1.0f, 6),
         8, 6, 12},
        {"plane", new hkDisplayPlane(hkVector4(0, 1, 0), hkVector4(1, 0, 0), hkVector4(0, 0, 0), hkVector4(1, 1, 1)), 5,
         4, 12},
        {"capsule", new hkDisplayCapsule(hkVector4(0, 0, 1), hkVector4(0, 0, -1), 0.5f, 6, 1), 38, 72, -1},
        {"capsule coinciding", new hkDisplayCapsule(hkVector4(1, 1, 1), hkVector4(1, 1, 1), 0.5f, 6, 1), 38, 72, -1},
        {"capsule m3", new hkDisplayCapsule(hkVector4(0, 0, 1), hkVector4(0, 0, -1), 0.5f, 8, 3), 2 + 8 * 10, 8 * 2 + 2 * 8 * 9, -1},
        {"cylinder", new hkDisplayCylinder(hkVector4(0, 2, 0), hkVector4(0, 0, 0), 1.0f, 9, 1), 20, 36, -1},
        {"cylinder m4", new hkDisplayCylinder(hkVector4(1, 0, 0), hkVector4(-1, 0, 0), 1.0f, 5, 4), 2 + 5 * 5, 2 * 5 * 5, -1},
    };
    for (Case& c : cases) {
        c.g->buildGeometry();
        ASSERT_NE(c.g->getGeometry(), nullptr) << c.name;
        EXPECT_EQ(c.g->getGeometry()->m_vertices.getSize(), c.vertices) << c.name;
        EXPECT_EQ(c.g->getGeometry()->m_triangles.getSize(), c.triangles) << c.name;
        expectIndicesInRange(*c.g->getGeometry(), c.name);
        hkArray<hkVector4> wire;
        // The seed point shows what happens to earlier contents. Kinds with a wireframe replace
        // them, so a box leaves 24 points and not 25, and the semicircle without segments leaves
        // none. Kinds without one leave the array alone, with its single point.
        wire.pushBack(hkVector4(9, 9, 9));
        c.g->getWireframeGeometry(wire);
        EXPECT_EQ(wire.getSize(), c.wirePoints < 0 ? 1 : c.wirePoints) << c.name;
        // Made with plain new (no heap size recorded), so it is deleted, not released.
        delete c.g;
    }
}

TEST(DisplayGeometry, ShapesLandWhereTheirParametersPutThem)
{
    collide_test::ThreadMemoryScope tm;
    // Sphere vertices all lie on the radius.
    hkDisplaySphere sphere(hkVector4(5, 5, 5, 2), 1, 1);
    sphere.buildGeometry();
    for (int i = 0; i < sphere.getGeometry()->m_vertices.getSize(); ++i) {
        // The length is taken from the origin although the centre is (5, 5, 5): the built vertices
        // are relative to the centre, which is not added to them.
        ASSERT_NEAR(sphere.getGeometry()->m_vertices[i].length3(), 2.0f, 1e-5f) << i;
    }

    // Cone: rim points 1 from the apex, 45 degrees off the axis.
    hkDisplayCone cone(0.78539816f, 1.0f, 4, hkVector4(0, 0, 1), hkVector4(0, 0, 0));
    cone.buildGeometry();
    // The rim comes first in the vertex list. The size given is the slant length, not the height:
    // at 45 degrees a rim point lies cos(45°) = 0.7071 along the axis.
    for (int i = 0; i < 4; ++i) {
        const hkVector4& q = cone.getGeometry()->m_vertices[i];
        EXPECT_NEAR(q.length3(), 1.0f, 1e-5f);
        EXPECT_NEAR(q(2), 0.70710678f, 1e-5f);
    }

    // Plane: corners (±1, 0, ±1) around the centre.
    hkDisplayPlane plane(hkVector4(0, 1, 0), hkVector4(1, 0, 0), hkVector4(0, 0, 0), hkVector4(1, 1, 1));
    plane.buildGeometry();
    for (int i = 0; i < 4; ++i) {
        const hkVector4& k = plane.getGeometry()->m_vertices[i];
        EXPECT_FLOAT_EQ(std::fabs(k(0)), 1.0f);
        EXPECT_FLOAT_EQ(k(1), 0.0f);
        EXPECT_FLOAT_EQ(std::fabs(k(2)), 1.0f);
    }
    // The corners are vertices 0 to 3, so index 4 is the fifth vertex, and the first triangle runs
    // through it instead of joining three corners.
    EXPECT_EQ(plane.getGeometry()->m_triangles[0].m_b, 4);

    // Box: built and wire vertices include the transform.
    hkDisplayBox box(hkVector4(1, 1, 1));
    hkTransform t;
    t.setIdentity();
    t.setTranslation(hkVector4(10, 0, 0));
    box.setTransform(t);
    box.buildGeometry();
    // The corner at x = -1 moves by 10 to 9, so the transform is already in the vertices and must
    // not be applied again.
    EXPECT_FLOAT_EQ(box.getGeometry()->m_vertices[0](0), 9.0f);
    hkArray<hkVector4> wire;
    box.getWireframeGeometry(wire);
    // Two consecutive points are one edge, hence the step of 2. Half extents of 1 give edges of
    // length 2, which a translation doesn't change.
    for (int i = 0; i < wire.getSize(); i += 2) {
        EXPECT_NEAR(distance(wire[i], wire[i + 1]), 2.0f, 1e-5f) << "box edges are 2 long";
    }

    // Capsule along z: poles at ±(r + half), every vertex within r of the axis segment.
    hkDisplayCapsule capsule(hkVector4(0, 0, -1), hkVector4(0, 0, 1), 0.5f, 8, 2);
    capsule.buildGeometry();
    const hkArray<hkVector4>& cv = capsule.getGeometry()->m_vertices;
    // The poles are the first and last vertices, at 1 + 0.5 = 1.5 from the middle. The absolute
    // value leaves open which end comes first.
    EXPECT_NEAR(std::fabs(cv[0](2)), 1.5f, 1e-5f);
    EXPECT_NEAR(std::fabs(cv[cv.getSize() - 1](2)), 1.5f, 1e-5f);
    for (int i = 0; i < cv.getSize(); ++i) {
        // Clamping z to the segment gives the nearest axis point. A pole at z = 1.5 is measured
        // from z = 1, a side vertex at its own height, and both must be 0.5 away.
        const float z = std::max(-1.0f, std::min(1.0f, cv[i](2)));
        EXPECT_NEAR(distance(cv[i], hkVector4(0, 0, z)), 0.5f, 1e-4f) << i;
    }

    // Cylinder: vertex 0 is the second point, vertex 1 the first; columns at the radius.
    hkDisplayCylinder cylinder(hkVector4(0, 3, 0), hkVector4(0, 1, 0), 0.25f, 6, 2);
    cylinder.buildGeometry();
    const hkArray<hkVector4>& yv = cylinder.getGeometry()->m_vertices;
    EXPECT_FLOAT_EQ(yv[0](1), 1.0f);
    EXPECT_FLOAT_EQ(yv[1](1), 3.0f);
    for (int i = 2; i < yv.getSize(); ++i) {
        // The axis runs along y, so the radius is in x and z. The loop starts at 2 because the two
        // end centres lie on the axis.
        EXPECT_NEAR(std::sqrt(yv[i](0) * yv[i](0) + yv[i](2) * yv[i](2)), 0.25f, 1e-5f) << i;
    }

    // Semicircle: points on the radius from the start to the end angle.
    hkDisplaySemiCircle arc(hkVector4(1, 0, 0), hkVector4(0, 0, 1), hkVector4(1, 0, 0), 0.0f, 3.14159265f, 2.0f, 4);
    hkArray<hkVector4> arcWire;
    // The wireframe is asked for without building the mesh first, so it doesn't depend on it.
    arc.getWireframeGeometry(arcWire);
    // Four segments give 8 points. With centre x = 1 and radius 2 the arc starts at x = 3 and ends
    // at x = -1; point 3 closes the second segment, a quarter turn in, where y is 2.
    ASSERT_EQ(arcWire.getSize(), 8);
    EXPECT_NEAR(arcWire[0](0), 3.0f, 1e-5f);
    EXPECT_NEAR(arcWire[7](0), -1.0f, 1e-4f);
    EXPECT_NEAR(arcWire[3](1), 2.0f, 1e-4f);
}

TEST(DisplayGeometry, ConvexWireframeWalksTrianglesFromTheLastAndAppends)
{
    collide_test::ThreadMemoryScope tm;
    hkTriangleGeometry* g = new hkTriangleGeometry();
    g->m_vertices.pushBack(hkVector4(0, 0, 0));
    g->m_vertices.pushBack(hkVector4(1, 0, 0));
    g->m_vertices.pushBack(hkVector4(0, 1, 0));
    g->m_vertices.pushBack(hkVector4(0, 0, 1));
    g->addTriangle(0, 1, 2);
    g->addTriangle(0, 1, 3);
    g->addTriangle(0, 1, 99); // names a vertex it does not have: passed over
    hkDisplayConvex convex(g);
    convex.buildGeometry();
    // Building must keep the very mesh passed in, not make a new one.
    EXPECT_EQ(convex.getGeometry(), g);
    hkArray<hkVector4> wire;
    wire.pushBack(hkVector4(7, 7, 7));
    convex.getWireframeGeometry(wire);
    // Two valid triangles of three edges give 12 points, after the seed point that this kind
    // keeps. Edges shared by both triangles are not merged: (0, 1) appears twice.
    ASSERT_EQ(wire.getSize(), 1 + 12);
    EXPECT_FLOAT_EQ(wire[0](0), 7.0f);
    EXPECT_FLOAT_EQ(wire[2](0), 1.0f); // (t0, t1) of the last valid triangle
    EXPECT_FLOAT_EQ(wire[4](2), 1.0f); // (t0, t2): vertex 3
}

} // namespace
