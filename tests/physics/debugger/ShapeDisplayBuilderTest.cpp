/*
 * Checks the display geometry that hkpShapeDisplayBuilder and hkpConvexRadiusBuilder produce for
 * small hand-made shapes. A test builds shapes as locals, hands them to a builder, with or without
 * a placing transform, and reads back the array of hkDisplayGeometry pointers the builder fills.
 * The ThreadMemoryScope is the first local in each test, so it outlives the shapes, builders and
 * results declared after it. For the radius builder, m_minVisibleRadius is set on the environment
 * before the builder is constructed from it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/base/math/hkTransform.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMultiRayShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/debugger/hkpConvexRadiusBuilder.h"
#include "physics/debugger/hkpShapeDisplayBuilder.h"
#include "physics/utilities/display/hkDisplayGeometry.h"
#include "physics/utilities/hkTriangleGeometry.h"

namespace {

// Owns one reference to each entry and gives it back on destruction. A failing ASSERT returns from
// the test at once, so releasing by hand at the end would be skipped.
struct SdbGeometries {
    hkArray<hkDisplayGeometry*> list;
    ~SdbGeometries()
    {
        for (hkDisplayGeometry* g : list) {
            g->removeReference();
        }
    }
};

// Compares corners position by position, so the same triangle listed as 1, 2, 0 instead of 0, 1, 2
// fails. EXPECT rather than ASSERT lets one call report all three mismatches.
void sdbExpectTriangle(const hkTriangleGeometry::Triangle& t, int a, int b, int c)
{
    EXPECT_EQ(t.m_a, a);
    EXPECT_EQ(t.m_b, b);
    EXPECT_EQ(t.m_c, c);
}

TEST(ShapeDisplayBuilder, ListOfTwoTrianglesSharesOneConvex)
{
    collide_test::ThreadMemoryScope tm;
    hkpTriangleShape a(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
    hkpTriangleShape b(hkVector4(0, 0, 1), hkVector4(1, 0, 1), hkVector4(0, 1, 1));
    const hkpShape* children[] = {&a, &b};
    hkpListShape list(children, 2);
    hkpShapeDisplayBuilder builder{hkpShapeDisplayBuilderEnvironment()};
    SdbGeometries out;
    builder.buildDisplayGeometries(&list, out.list);
    ASSERT_EQ(out.list.getSize(), 1);
    ASSERT_EQ(out.list[0]->getType(), HK_DISPLAY_CONVEX);
    const hkTriangleGeometry* g = out.list[0]->getGeometry();
    ASSERT_EQ(g->m_vertices.getSize(), 6);
    ASSERT_EQ(g->m_triangles.getSize(), 2);
    // Indices are offset by the vertices already in the shared geometry: the second triangle's own
    // 0, 1, 2 become 3, 4, 5.
    sdbExpectTriangle(g->m_triangles[0], 0, 1, 2);
    sdbExpectTriangle(g->m_triangles[1], 3, 4, 5);
    // Vertex 3 is the first corner of b, whose z is 1, so the children's vertices follow the list
    // order.
    EXPECT_FLOAT_EQ(g->m_vertices[3].v[2], 1.0f);
}

TEST(ShapeDisplayBuilder, ExtrudedTriangleHasSixVerticesAndEightTriangles)
{
    collide_test::ThreadMemoryScope tm;
    hkpTriangleShape t(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
    t.setExtrusion(hkVector4(0, 0, 1));
    hkpShapeDisplayBuilder builder{hkpShapeDisplayBuilderEnvironment()};
    SdbGeometries out;
    builder.buildDisplayGeometries(&t, out.list);
    ASSERT_EQ(out.list.getSize(), 1);
    // Three corners plus three moved copies make 6 vertices; two end caps plus two triangles for
    // each of three sides make 2 + 3 * 2 = 8 triangles.
    EXPECT_EQ(out.list[0]->getGeometry()->m_vertices.getSize(), 6);
    EXPECT_EQ(out.list[0]->getGeometry()->m_triangles.getSize(), 8);
    EXPECT_FLOAT_EQ(out.list[0]->getGeometry()->m_vertices[5].v[2], 1.0f);
}

TEST(ShapeDisplayBuilder, HeightFieldThreeByThreeGivesFourCells)
{
    collide_test::ThreadMemoryScope tm;
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 3;
    ci.m_zRes = 3;
    ci.m_scale = hkVector4(2, 1, 3, 0);
    // Distinct heights make a wrong sample visible. The far corner has index 2 + 2 * 3 = 8 whether
    // rows run along x or z, so the check below doesn't depend on the storage order.
    const float heights[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    hkpStorageSampledHeightFieldShape hf(ci, heights, 9);
    hkpShapeDisplayBuilder builder{hkpShapeDisplayBuilderEnvironment()};
    SdbGeometries out;
    builder.buildDisplayGeometries(&hf, out.list);
    ASSERT_EQ(out.list.getSize(), 1);
    const hkTriangleGeometry* g = out.list[0]->getGeometry();
    // Three samples per side give 2 * 2 cells. Cells don't share vertices, hence 4 * 4 = 16 rather
    // than 9, with two triangles per cell.
    EXPECT_EQ(g->m_vertices.getSize(), 16);
    EXPECT_EQ(g->m_triangles.getSize(), 8);
    // The last cell's far corner is sample (2, 2), scaled.
    EXPECT_FLOAT_EQ(g->m_vertices[15].v[0], 4.0f);
    // With scale (2, 1, 3), sample (2, 2) lands at x = 2 * 2 = 4, height 8 * 1 = 8 and z = 2 * 3 =
    // 6.
    EXPECT_FLOAT_EQ(g->m_vertices[15].v[1], 8.0f);
    EXPECT_FLOAT_EQ(g->m_vertices[15].v[2], 6.0f);
}

TEST(ShapeDisplayBuilder, MultiRayAfterTriangleIndexesFromThree)
{
    collide_test::ThreadMemoryScope tm;
    hkpTriangleShape t(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
    hkpMultiRayShapeRay ray;
    ray.m_start = hkVector4(0, 1, 0);
    ray.m_end = hkVector4(0, -1, 0);
    hkpMultiRayShape rays(&ray, 1);
    const hkpShape* children[] = {&t, &rays};
    hkpListShape list(children, 2);
    hkpShapeDisplayBuilder builder{hkpShapeDisplayBuilderEnvironment()};
    SdbGeometries out;
    builder.buildDisplayGeometries(&list, out.list);
    ASSERT_EQ(out.list.getSize(), 1);
    const hkTriangleGeometry* g = out.list[0]->getGeometry();
    ASSERT_EQ(g->m_triangles.getSize(), 2);
    // The ray is drawn as a triangle with three vertices of its own, numbered after the three of
    // the real triangle.
    sdbExpectTriangle(g->m_triangles[1], 3, 4, 5);
    // Both ends of the ray have x = 0, so this 0.01 is added by the builder and gives the drawn
    // triangle its width.
    EXPECT_FLOAT_EQ(g->m_vertices[4].v[0], 0.01f);
}

TEST(ShapeDisplayBuilder, SimpleShapesArePlacedByTheTransform)
{
    collide_test::ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0.05f);
    hkpSphereShape sphere(0.75f);
    hkTransform t;
    t.setIdentity();
    t.setTranslation(hkVector4(4, 5, 6));
    hkpShapeDisplayBuilder builder{hkpShapeDisplayBuilderEnvironment()};
    SdbGeometries out;
    builder.buildShapeDisplay(&box, t, out.list);
    // The second call appends to the same array, so the box stays at index 0 and the sphere
    // follows at index 1.
    builder.buildShapeDisplay(&sphere, t, out.list);
    ASSERT_EQ(out.list.getSize(), 2);
    ASSERT_EQ(out.list[0]->getType(), HK_DISPLAY_BOX);
    // The half extents stay in the shape's own space and leave out the 0.05 radius; the position
    // is carried by the geometry's transform. The type ASSERT before it is what makes the downcast
    // valid.
    EXPECT_FLOAT_EQ(static_cast<hkDisplayBox*>(out.list[0])->m_halfExtents.v[2], 3.0f);
    EXPECT_FLOAT_EQ(out.list[0]->getTransform().getTranslation().v[1], 5.0f);
    ASSERT_EQ(out.list[1]->getType(), HK_DISPLAY_SPHERE);
    EXPECT_FLOAT_EQ(static_cast<hkDisplaySphere*>(out.list[1])->m_sphere.v[3], 0.75f);
    EXPECT_FLOAT_EQ(out.list[1]->getTransform().getTranslation().v[2], 6.0f);
}

// Each wrapper places what it wraps under the parent transform, in both builders alike; a
// bounding-volume shape shows its bounding volume.
TEST(ShapeDisplayBuilder, WrappersPlaceTheirChildInBothBuilders)
{
    collide_test::ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0.05f);
    hkpSphereShape ball(0.5f);
    hkTransform offset;
    offset.setIdentity();
    offset.setTranslation(hkVector4(1, 2, 3));
    hkpConvexTranslateShape translate(&box, hkVector4(1, 2, 3));
    hkpConvexTransformShape convexTransform(&box, offset);
    hkpTransformShape transform(&box, offset);
    // Volume and child have different types on purpose: showing the child would yield a sphere and
    // fail the HK_DISPLAY_BOX check below.
    hkpBvShape bv(&box, &ball);
    hkTransform parent;
    parent.setIdentity();
    parent.setTranslation(hkVector4(4, 5, 6));
    // Expected positions are the parent translation plus the wrapper's own offset: (4, 5, 6) + (1,
    // 2, 3) = (5, 7, 9). The bounding volume adds no offset and stays at the parent.
    struct Case {
        const char* name;
        const hkpShape* shape;
        hkVector4 at;
    } cases[] = {
        {"convex translate", &translate, hkVector4(5, 7, 9)},
        {"convex transform", &convexTransform, hkVector4(5, 7, 9)},
        {"transform", &transform, hkVector4(5, 7, 9)},
        {"bounding volume", &bv, hkVector4(4, 5, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hkpShapeDisplayBuilder shapes{hkpShapeDisplayBuilderEnvironment()};
        hkpConvexRadiusBuilderEnvironment env;
        // Must be below the box's radius of 0.05, or the radius builder would return no geometry
        // to compare.
        env.m_minVisibleRadius = 0.01f;
        hkpConvexRadiusBuilder radius(env);
        SdbGeometries fromShapes;
        SdbGeometries fromRadius;
        shapes.buildShapeDisplay(c.shape, parent, fromShapes.list);
        radius.buildShapeDisplay(c.shape, parent, fromRadius.list);
        for (const hkArray<hkDisplayGeometry*>* out : {&fromShapes.list, &fromRadius.list}) {
            ASSERT_EQ(out->getSize(), 1);
            ASSERT_EQ((*out)[0]->getType(), HK_DISPLAY_BOX);
            const hkVector4& at = (*out)[0]->getTransform().getTranslation();
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(at.v[i], c.at.v[i]) << i;
            }
        }
        EXPECT_FLOAT_EQ(static_cast<hkDisplayBox*>(fromShapes.list[0])->m_halfExtents.v[0], 1.0f);
        // The radius builder shows the same box grown by its radius, 1 + 0.05, while the shape
        // builder shows the plain 1.
        EXPECT_FLOAT_EQ(static_cast<hkDisplayBox*>(fromRadius.list[0])->m_halfExtents.v[0], 1.05f);
    }
}

// Call counts at namespace scope, because the callbacks below are plain functions whose parameters
// carry no test state.
int s_sdbUserCalls[2] = {0, 0};
void sdbUserFirst(const hkpShape*, const hkTransform&, hkArray<hkDisplayGeometry*>&, hkpShapeDisplayBuilder*)
{
    ++s_sdbUserCalls[0];
}
void sdbUserSecond(const hkpShape*, const hkTransform&, hkArray<hkDisplayGeometry*>&, hkpShapeDisplayBuilder*)
{
    ++s_sdbUserCalls[1];
}

// A sphere whose type is overwritten after the base constructor has run, so the builder treats it
// as a user type instead of drawing a sphere.
class SdbUserShape : public hkpSphereShape {
public:
    SdbUserShape() : hkpSphereShape(1.0f) { m_type = hkpShapeType(HK_SHAPE_USER1); }
};

TEST(ShapeDisplayBuilder, FirstUserBuilderForATypeStays)
{
    collide_test::ThreadMemoryScope tm;
    hkpUserShapeDisplayBuilder::get().registerUserShapeDisplayBuilder(sdbUserFirst, HK_SHAPE_USER1);
    // A second registration for the same type is ignored rather than replacing the first, so only
    // the first callback's count rises.
    hkpUserShapeDisplayBuilder::get().registerUserShapeDisplayBuilder(sdbUserSecond, HK_SHAPE_USER1);
    SdbUserShape user;
    hkpShapeDisplayBuilder builder{hkpShapeDisplayBuilderEnvironment()};
    SdbGeometries out;
    builder.buildDisplayGeometries(&user, out.list);
    EXPECT_EQ(s_sdbUserCalls[0], 1);
    EXPECT_EQ(s_sdbUserCalls[1], 0);
}

TEST(ConvexRadiusBuilder, BoxShowsOnlyAboveTheMinimumRadius)
{
    collide_test::ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0.05f);
    {
        hkpConvexRadiusBuilderEnvironment env;
        // Equal to the box's radius: the radius has to exceed the minimum, so nothing is shown.
        env.m_minVisibleRadius = 0.05f;
        hkpConvexRadiusBuilder builder(env);
        SdbGeometries out;
        builder.buildDisplayGeometries(&box, out.list);
        EXPECT_EQ(out.list.getSize(), 0);
    }
    hkpConvexRadiusBuilderEnvironment env;
    env.m_minVisibleRadius = 0.01f;
    hkpConvexRadiusBuilder builder(env);
    SdbGeometries out;
    builder.buildDisplayGeometries(&box, out.list);
    ASSERT_EQ(out.list.getSize(), 1);
    ASSERT_EQ(out.list[0]->getType(), HK_DISPLAY_BOX);
    const hkVector4& h = static_cast<hkDisplayBox*>(out.list[0])->m_halfExtents;
    // Each half extent grows by the radius: 1, 2 and 3 become 1.05, 2.05 and 3.05.
    EXPECT_FLOAT_EQ(h.v[0], 1.05f);
    EXPECT_FLOAT_EQ(h.v[1], 2.05f);
    EXPECT_FLOAT_EQ(h.v[2], 3.05f);
}

// Absolute values let either side of the cube set the result. A geometry with no vertices gives 0,
// which fails the caller's check.
float sdbMaxAbsX(const hkTriangleGeometry& g)
{
    float m = 0;
    for (const hkVector4& v : g.m_vertices) {
        m = std::fmax(m, std::fabs(v.v[0]));
    }
    return m;
}

// A unit cube's planes, either through its faces (grown by the radius once) or already r out
// (kept as they are): both give a shell reaching 1 + r.
TEST(ConvexRadiusBuilder, ConvexVerticesAreGrownOnce)
{
    collide_test::ThreadMemoryScope tm;
    const float r = 0.1f;
    hkVector4 corners[8];
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i pick the signs of x, y and z; i = 5 gives (1, -1, 1).
        corners[i] = hkVector4(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
    }
    for (float planeOffset : {0.0f, r}) {
        hkArray<hkVector4> planes;
        for (int a = 0; a < 3; ++a) {
            for (float s : {1.0f, -1.0f}) {
                // A plane is stored as normal and distance, with points on it satisfying n.p + w =
                // 0. The normals point outwards, so w is the same for both signs: at offset 0.1
                // the +x plane is x - 1.1 = 0 and the -x plane is -x - 1.1 = 0.
                hkVector4 p(0, 0, 0, -(1.0f + planeOffset));
                p.v[a] = s;
                planes.pushBack(p);
            }
        }
        hkpConvexVerticesShape cube(hkStridedVertices(&corners[0].v[0], 8, int(sizeof(hkVector4))), planes, r);
        hkpConvexRadiusBuilderEnvironment env;
        env.m_minVisibleRadius = 0.01f;
        hkpConvexRadiusBuilder builder(env);
        SdbGeometries out;
        builder.buildDisplayGeometries(&cube, out.list);
        ASSERT_EQ(out.list.getSize(), 1) << planeOffset;
        ASSERT_EQ(out.list[0]->getType(), HK_DISPLAY_CONVEX);
        // Planes already moved out by r must not be moved again, which would give 1.2. The
        // tolerance is far smaller than the 0.1 by which a missing or repeated growth would be
        // off.
        EXPECT_NEAR(sdbMaxAbsX(*out.list[0]->getGeometry()), 1.0f + r, 1e-4f) << planeOffset;
    }
}

TEST(ConvexRadiusBuilder, TriangleShellEnclosesTheGrownTriangle)
{
    collide_test::ThreadMemoryScope tm;
    hkpTriangleShape t(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), 0.1f);
    hkpConvexRadiusBuilderEnvironment env;
    env.m_minVisibleRadius = 0.01f;
    hkpConvexRadiusBuilder builder(env);
    SdbGeometries out;
    builder.buildDisplayGeometries(&t, out.list);
    ASSERT_EQ(out.list.getSize(), 1);
    // Both start outside the expected range on the wrong side, so the first vertex replaces them
    // and an empty geometry fails the checks. The triangle lies in z = 0, so all extent in z comes
    // from the radius.
    float maxZ = -1;
    float minZ = 1;
    for (const hkVector4& v : out.list[0]->getGeometry()->m_vertices) {
        maxZ = std::fmax(maxZ, v.v[2]);
        minZ = std::fmin(minZ, v.v[2]);
    }
    EXPECT_NEAR(maxZ, 0.1f, 1e-4f);
    EXPECT_NEAR(minZ, -0.1f, 1e-4f);
}

} // namespace
