/*
 * Checks the single convex shapes and the two wrappers that move a convex child. Tables with
 * hand-worked fractions cover the ray casts, while seeded random directions and transforms cover
 * support ids and the wrappers, which are compared with their child queried in its own frame. The
 * cylinder tests also write static settings of the shape, so they leave the usual values behind
 * for the tests that follow. The last test compares the box's answers bit by bit with simple
 * one-lane formulas.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpCylinderShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

TEST(CapsuleShape, RayCastTable)
{
    ThreadMemoryScope scope;
    const hkpCapsuleShape capsule(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 0.5f);
    // The side hit is (2 - 0.5) / 4 = 0.375 and the cap hits are (3 - 1.5) / 6 = 0.25. A fraction
    // of 0 on a hit does not mean an impact at the start: it marks the grazing row, whose value is
    // worked out in the loop.
    struct Case {
        hkVector4 from, to;
        bool hit;
        float fraction;
        hkVector4 normal;
        int extraInfo;
    } cases[] = {
        {hkVector4(2, 0, 0), hkVector4(-2, 0, 0), true, 0.375f, hkVector4(1, 0, 0), hkpCapsuleShape::HIT_BODY},
        {hkVector4(0, 3, 0), hkVector4(0, -3, 0), true, 0.25f, hkVector4(0, 1, 0), hkpCapsuleShape::HIT_CAP1},
        {hkVector4(0, -3, 0), hkVector4(0, 3, 0), true, 0.25f, hkVector4(0, -1, 0), hkpCapsuleShape::HIT_CAP0},
        {hkVector4(0.1f, 0, 0), hkVector4(3, 0, 0), false, 1, hkVector4(), -1},  // starts inside
        {hkVector4(2, 0, 0.6f), hkVector4(-2, 0, 0.6f), false, 1, hkVector4(), -1}, // passes the axis at 0.6
        {hkVector4(2, 1.2f, 0), hkVector4(-2, 1.2f, 0), true, 0.0f, hkVector4(), hkpCapsuleShape::HIT_CAP1},
    };
    for (const Case& c : cases) {
        // A fresh output for every row, because a fraction left from an earlier hit would limit
        // the next cast.
        hkpShapeRayCastOutput out;
        const bool hit = capsule.castRay(ray(c.from, c.to), out);
        ASSERT_EQ(hit, c.hit) << c.from.v[0] << "," << c.from.v[1] << "," << c.from.v[2];
        // Checked for misses as well: the output must still hold its initial -1 then.
        EXPECT_EQ(out.m_extraInfo, c.extraInfo);
        if (!hit) {
            continue;
        }
        EXPECT_EQ(out.m_shapeKeys[0], HK_INVALID_SHAPE_KEY);
        if (c.fraction > 0) {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-6f);
            EXPECT_TRUE(near3(out.m_normal, c.normal, 1e-5f));
        } else {
            // grazing the upper cap: hit where the sphere around B is 0.5 wide
            const float x = std::sqrt(0.25f - 0.04f);
            // The ray passes 0.2 above end B, so the sphere is sqrt(0.25 - 0.04), about 0.458,
            // wide there, and the hit is near (2 - 0.458) / 4 = 0.385.
            EXPECT_NEAR(out.m_hitFraction, (2 - x) / 4, 1e-5f);
        }
    }
}

// A capsule whose ends meet is a sphere: rays still find it (through the end cap).
TEST(CapsuleShape, PointCapsuleIsASphere)
{
    ThreadMemoryScope scope;
    // The axis has zero length, so no direction can be derived from it. The near side of the
    // sphere is x = 1.5, which the ray reaches after 3.5 of its 8 units.
    const hkpCapsuleShape point(hkVector4(1, 0, 0), hkVector4(1, 0, 0), 0.5f);
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(point.castRay(ray(hkVector4(5, 0, 0), hkVector4(-3, 0, 0)), out));
    EXPECT_NEAR(out.m_hitFraction, 3.5f / 8.0f, 1e-6f);
    EXPECT_TRUE(near3(out.m_normal, hkVector4(1, 0, 0), 1e-6f));
    EXPECT_EQ(out.m_extraInfo, hkpCapsuleShape::HIT_CAP0);
}

TEST(CapsuleShape, SupportAndBox)
{
    ThreadMemoryScope scope;
    const hkpCapsuleShape capsule(hkVector4(0, -1, 0), hkVector4(0, 1, 0), 0.5f);
    hkVector4 s;
    capsule.getSupportingVertex(hkVector4(1, 0, 0), s);
    // This direction is square to the axis, so both ends project equally and the tie goes to the
    // second end, with id 0x10. The first end has id 0.
    EXPECT_EQ(bits(s.v[3]), 0x3F000010u);
    // The support is the end of the axis itself; the radius is not added to it.
    EXPECT_FLOAT_EQ(s.v[1], 1.0f);
    capsule.getSupportingVertex(hkVector4(0, -1, 0), s);
    EXPECT_EQ(bits(s.v[3]), 0x3F000000u);
    hkVector4 spheres[2];
    capsule.getCollisionSpheres(spheres);
    EXPECT_FLOAT_EQ(spheres[1].v[3], 0.5f);
    hkAabb box;
    // The quarter turn lays the axis along x, with its ends at 4 and 6. Radius 0.5 and tolerance
    // 0.1 then give 3.4 to 6.6 in x and 0.6 in y.
    capsule.getAabb(hkTransform(hkQuaternion(hkVector4(0, 0, 1), 1.5707964f), hkVector4(5, 0, 0)), 0.1f, box);
    EXPECT_NEAR(box.m_min.v[0], 3.4f, 1e-5f);
    EXPECT_NEAR(box.m_max.v[0], 6.6f, 1e-5f);
    EXPECT_NEAR(box.m_max.v[1], 0.6f, 1e-5f);
}

TEST(CylinderShape, SupportIdEncodesTheRimVertex)
{
    ThreadMemoryScope scope;
    const hkpCylinderShape cyl(hkVector4(0, 0, 0), hkVector4(0, 0, 2), 1.0f, 0.1f);
    // Angles on the rim are measured from these two vectors, so the signs of the expected points
    // below depend on them.
    EXPECT_TRUE(near3(cyl.m_perpendicular1, hkVector4(0, 1, 0), 0));
    EXPECT_TRUE(near3(cyl.m_perpendicular2, hkVector4(-1, 0, 0), 0));
    hkVector4 s;
    cyl.getSupportingVertex(hkVector4(0, 1, 0), s);
    EXPECT_EQ(hkVertexIdFromW(s.v[3]), 240u);
    EXPECT_EQ(bits(s.v[3]), 0x3F0000F0u);
    // The answer is the centre of a bucket, not the exact rim point. Half a bucket width,
    // 0.37210527 / 2 = 0.18605, lies along the second perpendicular (-x), and sqrt(1 - 0.18605 *
    // 0.18605) = 0.98254 along the first.
    EXPECT_NEAR(s.v[0], -0.18605f, 1e-5f);
    EXPECT_NEAR(s.v[1], 0.98254f, 1e-5f);
    // A direction square to the axis picks the rim at the first end, z = 0.
    EXPECT_EQ(s.v[2], 0.0f);
    // no component across the axis: cos 1, sin 0, on the B rim
    cyl.getSupportingVertex(hkVector4(0, 0, 1), s);
    // Both directions reduce to cos 1 and sin 0, so the ids share the part 112. They differ by
    // 128, which is present for the rim at the first end (240) and absent for the other.
    EXPECT_EQ(hkVertexIdFromW(s.v[3]), 112u);
    EXPECT_FLOAT_EQ(s.v[2], 2.0f);
}

TEST(CylinderShape, RoundingOffsetFollowsTheCurrentMode)
{
    ThreadMemoryScope scope;
    // The offset is static and shared by all cylinders. Setting it to a wrong value first proves
    // that the measurement writes it, and the measured value is what later tests will use.
    hkpCylinderShape::s_roundingOffset = -1.0f;
    hkpCylinderShape::measureRoundingOffset();
    EXPECT_NEAR(hkpCylinderShape::s_roundingOffset, 0.4900002f, 1e-6f);
    // the bucket of a direction whose smaller component is just under a boundary: the value
    // rounds, it is not truncated after the offset
    const float m = (1.0f - 0.06f) / hkpCylinderShape::s_sideSegmentScale + 0.001f;
    // In numbers, m is about 0.3508 and m times the scale about 0.9427. Adding 0.06 gives 1.0027,
    // whose floor is bucket 1.
    const hkpCylinderShape cyl(hkVector4(0, 0, 0), hkVector4(0, 0, 2), 1.0f, 0.0f);
    hkVector4 s;
    // The other component is chosen to make the direction unit length, so m is its exact share
    // along the second perpendicular.
    const float c = std::sqrt(1 - m * m);
    cyl.getSupportingVertex(hkVector4(-m, c, 0), s); // along p1 = y with a little of p2 = -x
    EXPECT_EQ(hkVertexIdFromW(s.v[3]) & 15u, 1u);
}

// Under round-to-nearest and under truncation the measured offset makes the bucket of a
// direction floor(s·m + 0.06): the support vertex is the same in both modes.
TEST(CylinderShape, BucketsAgreeInEveryRoundingMode)
{
    ThreadMemoryScope scope;
    // The reference ids are collected before the rounding mode is touched, and the same directions
    // are replayed in each mode.
    const hkpCylinderShape cyl(hkVector4(0, 0, 0), hkVector4(0, 0, 2), 1.0f, 0.0f);
    Random rnd(129);
    std::vector<hkVector4> dirs;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 200; ++i) {
        dirs.push_back(rnd.direction());
        hkVector4 s;
        cyl.getSupportingVertex(dirs.back(), s);
        ids.push_back(hkVertexIdFromW(s.v[3]));
    }
    struct Mode {
        // Truncation comes first and round-to-nearest last, so the static offset ends up measured
        // for the mode the other tests run in.
        int mode;
        float offset;
    } modes[] = {{FE_TOWARDZERO, -0.0099994f}, {FE_TONEAREST, 0.4900002f}};
    for (const Mode& m : modes) {
        std::fesetround(m.mode);
        hkpCylinderShape::s_roundingOffset = -1.0f;
        // The offset belongs to the rounding mode in force when it is measured, so the mode has to
        // be set before this call and kept for the queries below.
        hkpCylinderShape::measureRoundingOffset();
        const float offset = hkpCylinderShape::s_roundingOffset;
        std::vector<uint32_t> now;
        for (const hkVector4& d : dirs) {
            hkVector4 s;
            cyl.getSupportingVertex(d, s);
            now.push_back(hkVertexIdFromW(s.v[3]));
        }
        // The mode goes back before any check, so the comparisons run under normal rounding and a
        // failing one cannot leave the altered mode behind. That is why offset and now were copied
        // out first.
        std::fesetround(FE_TONEAREST);
        EXPECT_NEAR(offset, m.offset, 1e-6f);
        EXPECT_EQ(now, ids);
    }
}

TEST(CylinderShape, BoxSpheresAndSideSegments)
{
    ThreadMemoryScope scope;
    const hkpCylinderShape cyl(hkVector4(0, 0, 0), hkVector4(0, 0, 2), 1.0f, 0.1f);
    hkAabb box;
    cyl.getAabb(hkTransform::getIdentity(), 0.0f, box);
    // Here 1.01 is 1 * 1 + 0.1 * 0.1, the cylinder radius joined with the tenth of it added past
    // the ends; the convex radius 0.1 goes on top.
    EXPECT_NEAR(box.m_max.v[0], std::sqrt(1.01f) + 0.1f, 1e-6f);
    EXPECT_NEAR(box.m_max.v[2], 2.0f + 0.1f + 0.1f, 1e-6f); // 0.1·cylRadius past the end on the axis
    hkVector4 spheres[18];
    cyl.getCollisionSpheres(spheres); // length 2 = diameter: long
    // A long cylinder has its rim spheres drawn in to 0.8 of the radius, and the last two spheres
    // fill the inside with radius 1 + 0.1.
    EXPECT_NEAR(spheres[0].v[1], 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(spheres[16].v[2], 1.0f);
    EXPECT_FLOAT_EQ(spheres[16].v[3], 1.1f);
    // Both inner spheres sit one radius in from their end, and for length 2 that is 0 + 1 and 2 -
    // 1, the same point.
    EXPECT_FLOAT_EQ(spheres[17].v[2], 1.0f);
    // Length 1 is below the diameter 2, so this one counts as flat: the rim spheres stay on the
    // full radius and the inner ones shrink to the convex radius.
    const hkpCylinderShape flat(hkVector4(0, 0, 0), hkVector4(0, 0, 1), 1.0f, 0.1f);
    flat.getCollisionSpheres(spheres);
    EXPECT_NEAR(spheres[0].v[1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(spheres[16].v[3], 0.1f);

    hkpCylinderShape::setSideSegmentCount(8);
    EXPECT_NEAR(hkpCylinderShape::s_sideSegmentScale, 0.9f / 0.707f, 1e-6f);
    // The count is static as well. It must return to 16 here, because the expected ids and bucket
    // widths in the other cylinder tests assume this scale.
    hkpCylinderShape::setSideSegmentCount(16);
    EXPECT_FLOAT_EQ(hkpCylinderShape::s_sideSegmentScale, 2.6874115f);
    EXPECT_NEAR(hkpCylinderShape::s_sideSegmentScaleInverse, 0.37210527f, 1e-7f);
}

TEST(CylinderShape, RayCastTable)
{
    ThreadMemoryScope scope;
    const hkpCylinderShape cyl(hkVector4(0, 0, 0), hkVector4(0, 0, 2), 1.0f, 0.1f);
    // The ray sees a cylinder grown by the convex radius: 1.1 across, and from z = -0.1 to 2.1.
    // The cap rows give (2 - 0.1) / 6 = 1.9 / 6. The rim row runs at x = 1.05, outside the core
    // radius but inside 1.1, and still meets the flat cap at z = 2.1, so the edge is not rounded
    // off.
    struct Case {
        hkVector4 from, to;
        bool hit;
        float fraction;
        hkVector4 normal;
    } cases[] = {
        {hkVector4(3, 0, 1), hkVector4(-3, 0, 1), true, (3 - 1.1f) / 6, hkVector4(1, 0, 0)},     // side
        {hkVector4(0, 0, -2), hkVector4(0, 0, 4), true, 1.9f / 6, hkVector4(0, 0, -1)},        // cap at A
        {hkVector4(0, 0, 4), hkVector4(0, 0, -2), true, 1.9f / 6, hkVector4(0, 0, 1)},         // cap at B
        {hkVector4(0.5f, 0, 1), hkVector4(5, 0, 1), false, 1, hkVector4()},                     // inside
        {hkVector4(1.05f, 0, 3), hkVector4(1.05f, 0, -1), true, 0.9f / 4, hkVector4(0, 0, 1)}, // square rim
        {hkVector4(3, 0, 1), hkVector4(3, 0, 5), false, 1, hkVector4()},
    };
    for (const Case& c : cases) {
        hkpShapeRayCastOutput out;
        const bool hit = cyl.castRay(ray(c.from, c.to), out);
        ASSERT_EQ(hit, c.hit) << c.from.v[0] << "," << c.from.v[1] << "," << c.from.v[2];
        if (hit) {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-5f);
            EXPECT_TRUE(near3(out.m_normal, c.normal, 1e-5f));
            // Unlike the capsule, the cylinder does not say which part was hit.
            EXPECT_EQ(out.m_extraInfo, -1);
        }
    }
    hkpShapeRayCastOutput out;
    out.m_hitFraction = 0.1f;
    // This ray would hit at about 0.317, which is behind the 0.1 already held, so it must be
    // refused and the output kept.
    EXPECT_FALSE(cyl.castRay(ray(hkVector4(3, 0, 1), hkVector4(-3, 0, 1)), out));
    EXPECT_EQ(out.m_hitFraction, 0.1f);
}

TEST(ConvexWrappers, TranslateShapeMovesTheChild)
{
    ThreadMemoryScope scope;
    hkpSphereShape sphere(0.5f);
    const hkpConvexTranslateShape moved(&sphere, hkVector4(1, 2, 3, 9));
    EXPECT_EQ(moved.getType(), HK_SHAPE_CONVEX_TRANSLATE);
    // The fourth component, 9, is dropped on construction. Sphere w lanes hold a radius, and the
    // one checked below must come through as the child's own 0.5.
    EXPECT_EQ(moved.m_translation.v[3], 0.0f);
    hkVector4 s[1];
    moved.getCollisionSpheres(s);
    EXPECT_TRUE(near3(s[0], hkVector4(1, 2, 3), 0));
    EXPECT_EQ(s[0].v[3], 0.5f);
    EXPECT_EQ(moved.getContainer()->getFirstKey(), 0u);
    // No buffer is needed, because the child is an existing object and is returned as it is.
    EXPECT_EQ(moved.getContainer()->getChildShape(0, nullptr), &sphere);
}

TEST(ConvexWrappers, CoprocessorSizeRefusesTooLittleRoom)
{
    ThreadMemoryScope scope;
    // The box lies before both wrappers, so neither finds it right behind itself (which would
    // count it as an embedded child) wherever the compiler puts the locals.
    struct Shapes {
        hkpBoxShape box{hkVector4(1, 1, 1), 0};
        hkpConvexTransformShape t{&box, hkTransform::getIdentity()};
        hkpConvexTranslateShape m{&box, hkVector4(0, 0, 0)};
    } shapes;
    hkpConvexTransformShape& t = shapes.t;
    // An arbitrary starting value that shows whether a refused call changes the field.
    t.m_childShapeSize = 5;
    hkpCollisionInput input;
    // The wrapper takes 96 bytes and the box 48, together 144, which does not fit into 100 but
    // does fit into 200.
    EXPECT_EQ(t.calcSizeOnSpu(input, 100), -1);
    EXPECT_EQ(t.m_childShapeSize, 5);
    EXPECT_EQ(t.calcSizeOnSpu(input, 200), 96);
    EXPECT_EQ(t.m_childShapeSize, 48);
    // The translate wrapper takes 48 and the box 48, so a limit of exactly 96 is still accepted.
    EXPECT_EQ(shapes.m.calcSizeOnSpu(input, 96), 48);
}

// Wraps k levels of convex wrappers around a box and checks the key path stops growing at the
// output's depth instead of writing past it.
TEST(ConvexWrappers, DeepNestingStopsAddingKeys)
{
    ThreadMemoryScope scope;
    hkpBoxShape box(hkVector4(1, 1, 1), 0);
    std::vector<std::unique_ptr<hkpConvexTranslateShape>> chain;
    const hkpConvexShape* inner = &box;
    for (int i = 0; i < 12; ++i) {
        // Each level shifts by zero, so the ray meets the same box however deep the nesting is: it
        // enters at x = 1 after 4 of 10 units.
        chain.push_back(std::make_unique<hkpConvexTranslateShape>(inner, hkVector4(0, 0, 0)));
        inner = chain.back().get();
    }
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(inner->castRay(ray(hkVector4(5, 0, 0), hkVector4(-5, 0, 0)), out));
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.4f);
    // The level counter has to be back where it started after passing through all the wrappers.
    EXPECT_EQ(out.m_shapeKeyIndex, 0);
    for (int i = 0; i < hkpShapeRayCastOutput::MAX_HIERARCHY_DEPTH; ++i) {
        // Every wrapper adds key 0 for its only child. All slots are filled, so here no invalid
        // key marks the end of the path.
        EXPECT_EQ(out.m_shapeKeys[i], 0u) << i;
    }
    while (!chain.empty()) {
        chain.pop_back(); // outer wrappers first: each still reads its child when it goes
    }
}

namespace {

// The wrappers are built from the addresses of cylinder and capsule, so they must be declared
// after them, and the zoo has to stay where it was built. The pointers returned by all are valid
// only as long as the zoo lives.
struct ConvexZoo {
    hkpBoxShape box{hkVector4(1, 2, 0.5f), 0.05f};
    hkpSphereShape sphere{0.7f};
    hkpCapsuleShape capsule{hkVector4(-1, 0.5f, 0), hkVector4(1, -0.5f, 0.3f), 0.2f};
    hkpCylinderShape cylinder{hkVector4(0, 0, -1), hkVector4(0.5f, 0.2f, 1), 0.8f, 0.05f};
    hkpTriangleShape triangle{hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 1, 1)};
    hkpTriangleShape prism{hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 1, 1)};
    hkpConvexTranslateShape translated{&cylinder, hkVector4(1, -2, 3)};
    hkpConvexTransformShape transformed;
    // The extrusion turns the second copy of the same triangle into a prism, so both kinds of
    // triangle are covered.
    ConvexZoo(const hkTransform& t) : transformed(&capsule, t) { prism.setExtrusion(hkVector4(0, 0, -1)); }
    std::vector<const hkpConvexShape*> all() const
    {
        return {&box, &sphere, &capsule, &cylinder, &triangle, &prism, &translated, &transformed};
    }
};

} // namespace

// For random directions every convex shape's support vertex carries an id that
// convertVertexIdsToVertices maps back to the same point, and the support is the farthest of
// the shape's points in that direction among a sample of other directions' supports.
TEST(ConvexShapes, SupportIdsRoundTrip)
{
    ThreadMemoryScope scope;
    Random rnd(1919);
    const ConvexZoo zoo(rnd.transform(2));
    for (const hkpConvexShape* shape : zoo.all()) {
        for (int i = 0; i < 300; ++i) {
            const hkVector4 d = rnd.direction();
            hkVector4 s;
            shape->getSupportingVertex(d, s);
            // Only 16 bits are kept, as convertVertexIdsToVertices takes no more; the check on w
            // below shows that nothing of the id was lost.
            const uint16_t id = uint16_t(hkVertexIdFromW(s.v[3]));
            if (shape->getType() != HK_SHAPE_SPHERE) { // a sphere's only vertex is the zero vector
                EXPECT_EQ(bits(s.v[3]) & 0xFF000000u, 0x3F000000u);
            }
            hkVector4 back;
            EXPECT_EQ(shape->convertVertexIdsToVertices(&id, 1, &back), &back + 1);
            EXPECT_TRUE(near3(back, s, 1e-5f)) << shapeTypeName(shape->getType()) << " id " << id;
            EXPECT_EQ(bits(back.v[3]), bits(s.v[3]));
            // If the support for d is really the farthest point, the support found for another
            // direction cannot project farther along d.
            const hkVector4 e = rnd.direction();
            hkVector4 other;
            shape->getSupportingVertex(e, other);
            // the cylinder's supports are bucket centres: allow the bucket width
            const float slack = shape->getType() == HK_SHAPE_CYLINDER ||
                                        (shape->getType() == HK_SHAPE_CONVEX_TRANSLATE)
                                    ? 0.25f
                                    : 1e-5f;
            // The zoo's translate shape wraps the cylinder, so it needs the wider allowance too.
            // For the others, 1e-5 only covers rounding.
            EXPECT_GE(d.dot3(s) + slack, d.dot3(other)) << shapeTypeName(shape->getType());
        }
    }
}

// Under random transforms the convex transform and translate shapes answer as their child
// queried in the child's frame: boxes, supports, projections and ray casts.
TEST(ConvexShapes, TransformWrapperAnswersAsTheChild)
{
    ThreadMemoryScope scope;
    Random rnd(7);
    hkpBoxShape box(hkVector4(1, 0.5f, 0.25f), 0.1f);
    hkpCapsuleShape capsule(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.3f);
    const hkpConvexShape* children[] = {&box, &capsule};
    for (const hkpConvexShape* child : children) {
        for (int i = 0; i < 100; ++i) {
            const hkTransform t = rnd.transform(3);
            const hkTransform world = rnd.transform(5);
            const hkpConvexTransformShape wrapped(child, t);
            hkTransform combined;
            // A point of the child goes first through the wrapper's transform and then through the
            // world's, so the child's own box is asked for with world * t.
            combined.setMul(world, t);
            hkAabb a, b;
            wrapped.getAabb(world, 0.01f, a);
            child->getAabb(combined, 0.01f, b);
            EXPECT_TRUE(near3(a.m_min, b.m_min, 1e-5f) && near3(a.m_max, b.m_max, 1e-5f));

            const hkVector4 d = rnd.direction();
            hkVector4 local, s, sc;
            // The direction is turned back into the child's frame, and the child's support is then
            // carried forward by the full transform.
            local.setRotatedInverseDir(t.getRotation(), d);
            wrapped.getSupportingVertex(d, s);
            child->getSupportingVertex(local, sc);
            hkVector4 scw;
            scw.setTransformedPos(t, sc);
            EXPECT_TRUE(near3(s, scw, 1e-5f));
            // The id is compared with the child's untransformed result, since it must pass through
            // the wrapper unchanged.
            EXPECT_EQ(bits(s.v[3]), bits(sc.v[3]));
            // For p' = R p + T the projection d.p' equals (R^-1 d).p + d.T, so the translation
            // adds its own projection to the child's.
            EXPECT_NEAR(wrapped.getMaximumProjection(d), child->getMaximumProjection(local) + d.dot3(t.m_translation),
                        1e-4f);

            // the translate wrapper answers as the child under the translation alone
            const hkpConvexTranslateShape moved(child, t.m_translation);
            hkTransform shifted = world;
            hkVector4 worldShift;
            // The translation is given in the wrapper's frame, so it has to be turned by the
            // world's rotation before it is added to the world position.
            worldShift.setRotatedDir(world.getRotation(), t.m_translation);
            shifted.m_translation.add4(worldShift);
            moved.getAabb(world, 0.01f, a);
            child->getAabb(shifted, 0.01f, b);
            EXPECT_TRUE(near3(a.m_min, b.m_min, 1e-4f) && near3(a.m_max, b.m_max, 1e-4f));
            moved.getSupportingVertex(d, s);
            child->getSupportingVertex(d, sc);
            // add4 changes all four lanes, so only x, y and z are compared after this.
            sc.add4(t.m_translation);
            EXPECT_TRUE(near3(s, sc, 1e-5f));
            EXPECT_NEAR(moved.getMaximumProjection(d), child->getMaximumProjection(d) + d.dot3(t.m_translation), 1e-4f);

            const hkVector4 from = rnd.vector(-4, 4), to = rnd.vector(-4, 4);
            {
                hkpShapeRayCastOutput mo, co;
                hkVector4 lf, lt;
                lf.setSub4(from, t.m_translation);
                lt.setSub4(to, t.m_translation);
                ASSERT_EQ(moved.castRay(ray(from, to), mo), child->castRay(ray(lf, lt), co));
                // Exact equality is expected, because the wrapper only has to subtract the
                // translation from both ray ends, just as the test does.
                EXPECT_EQ(mo.m_hitFraction, co.m_hitFraction);
            }
            hkpShapeRayCastOutput wo, co;
            // The wrapper takes one level of the key path and its child the next, so the child is
            // queried directly from one level deeper than the wrapper.
            wo.m_shapeKeyIndex = 1;
            co.m_shapeKeyIndex = 2;
            hkVector4 lf, lt;
            lf.setTransformedInversePos(t, from);
            lt.setTransformedInversePos(t, to);
            const bool wh = wrapped.castRay(ray(from, to), wo);
            const bool ch = child->castRay(ray(lf, lt), co);
            // The results must agree before the hit fields are compared, as those mean nothing on
            // a miss.
            ASSERT_EQ(wh, ch);
            EXPECT_EQ(wo.m_shapeKeyIndex, 1);
            if (wh) {
                EXPECT_NEAR(wo.m_hitFraction, co.m_hitFraction, 1e-5f);
                hkVector4 n;
                // A normal is a direction, so it gets the rotation but not the translation.
                n.setRotatedDir(t.getRotation(), co.m_normal);
                EXPECT_TRUE(near3(wo.m_normal, n, 1e-4f));
                EXPECT_EQ(wo.m_shapeKeys[1], 0u);
                // A box adds no key of its own, so the path ends right after the wrapper's 0.
                EXPECT_EQ(wo.m_shapeKeys[2], HK_INVALID_SHAPE_KEY);
            }
        }
    }
}

TEST(ConvexShapes, CollectorThroughTransformWrapperTurnsTheNormal)
{
    ThreadMemoryScope scope;
    hkpBoxShape box(hkVector4(1, 1, 1), 0);
    const hkTransform t(hkQuaternion(hkVector4(0, 0, 1), 1.5707964f), hkVector4(0, 0, 0));
    const hkpConvexTransformShape wrapped(&box, t);
    // Body and wrapper are each turned by a quarter, so leaving out either rotation gives a
    // visibly different normal. The ray is stated in the wrapper's frame, where the face hit
    // points along +x.
    const hkTransform body(hkQuaternion(hkVector4(0, 0, 1), 1.5707964f), hkVector4(0, 0, 0));
    hkpCdBody root(&wrapped, &body);
    RecordingRayCollector collector;
    wrapped.castRayWithCollector(ray(hkVector4(5, 0, 0), hkVector4(-5, 0, 0)), root, collector);
    ASSERT_EQ(collector.hits.size(), 1u);
    EXPECT_EQ(collector.hits[0].key, 0u);
    // the normal in the child's frame (0, -1, 0) turned by body · transform (180 degrees)
    EXPECT_TRUE(near3(collector.hits[0].normal, hkVector4(0, 1, 0), 1e-5f));
}

namespace {

uint32_t laneBits(float f)
{
    uint32_t u;
    // Copying the bytes keeps signed zeros and not-a-number patterns, and avoids reading a float
    // through an integer pointer.
    std::memcpy(&u, &f, 4);
    return u;
}

float laneFloat(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// The box's support and corner formulas, one lane at a time.
hkVector4 boxSupportByLanes(const hkVector4& h, const hkVector4& d)
{
    hkVector4 out;
    for (int i = 0; i < 3; ++i) {
        // The magnitude comes from the half extent and the sign from the direction, even when the
        // direction is -0.0 or not a number.
        out.v[i] = laneFloat((laneBits(h.v[i]) & 0x7FFFFFFFu) | (laneBits(d.v[i]) & 0x80000000u));
    }
    // The id is taken from the result being below zero, not from its sign bit, so a lane of -0.0
    // sets no bit. For h = (0.9, 0.6, 2.2) and d = (-1, 2, -3) the corner is (-0.9, 0.6, -2.2)
    // with id 8 + 2 = 10.
    const uint32_t id = (out.v[0] < 0 ? 8u : 0u) | (out.v[1] < 0 ? 4u : 0u) | (out.v[2] < 0 ? 2u : 0u);
    out.v[3] = laneFloat(0x3f000000u | id);
    return out;
}

hkVector4 boxCornerByLanes(const hkVector4& h, uint32_t id)
{
    // Only the bits 8, 4 and 2 select signs; all other bits are ignored here but come back in w.
    // The sign is applied by multiplying, so a stored -0.0 turns into +0.0 when its bit is set.
    const float sx = (id & 8) ? -1.0f : 1.0f, sy = (id & 4) ? -1.0f : 1.0f, sz = (id & 2) ? -1.0f : 1.0f;
    return hkVector4(sx * h.v[0], sy * h.v[1], sz * h.v[2], laneFloat(0x3f000000u | id));
}

void expectSameBits(const hkVector4& got, const hkVector4& want, const char* what, int i)
{
    for (int k = 0; k < 4; ++k) {
        // Bits are compared because a float comparison would treat -0.0 and 0.0 as equal and two
        // not-a-number values as different. A failed assert leaves only this helper, and the
        // caller's loop goes on.
        ASSERT_EQ(laneBits(got.v[k]), laneBits(want.v[k])) << what << " case " << i << " lane " << k;
    }
}

} // namespace

// The box's support vertex and its corners from ids are the lane formulas to the bit: sign
// copies with signed zeros (a zero half extent gives a corner of sign bit set but not below
// zero, so no id bit), tiny and huge values, not-a-number directions and half extents (whose
// corners keep the sign the product gives them); every 16-bit id.
TEST(BoxShape, SupportAndCornersMatchTheLaneFormulasToTheBit)
{
    ThreadMemoryScope scope;
    const float specials[] = {0.0f, -0.0f, 1e-40f, -1e-40f, 1.0f, -2.5f, 3e38f, -3e38f,
                              std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN()};
    const hkVector4 halves[] = {hkVector4(0.9f, 0.6f, 2.2f), hkVector4(0.0f, 1e-30f, 7.0f), hkVector4(3e38f, 0.3f, 0.0f),
                                hkVector4(-0.0f, 0.5f, 1.0f),
                                hkVector4(std::numeric_limits<float>::quiet_NaN(), 1.0f,
                                          -std::numeric_limits<float>::quiet_NaN())};
    // A fixed seed makes each run use the same cases, so the case number in a failure message can
    // be reproduced. The unsigned arithmetic wraps by design.
    uint32_t seed = 12345;
    auto next = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    int i = 0;
    for (const hkVector4& h : halves) {
        const hkpBoxShape box(h, 0.05f);
        // The formulas get the half extents as the shape stores them, so the test judges the
        // queries and not what the constructor does with its input.
        const hkVector4& stored = box.getHalfExtents();
        for (int c = 0; c < 2000; ++c, ++i) {
            hkVector4 d;
            for (int k = 0; k < 4; ++k) {
                const uint32_t r = next();
                // When the top two bits are zero, about one lane in four, a special value is used;
                // otherwise the value lies between about -2147 and 2147. The w lane is filled too,
                // and must not affect the answer.
                d.v[k] = (r >> 30) == 0 ? specials[(r >> 8) % std::size(specials)] : float(int32_t(r)) * 1e-6f;
            }
            hkVector4 got;
            box.getSupportingVertex(d, got);
            expectSameBits(got, boxSupportByLanes(stored, d), "support", i);
        }
        // The counter is wider than an id, since a 16-bit one would wrap at 0xFFFF and never end
        // the loop.
        for (uint32_t id = 0; id <= 0xFFFF; ++id) {
            // Flipping the bits of 0xE reverses all three signs, so each pair asks for opposite
            // corners, such as ids 2 and 12. Mixing up the two outputs would therefore show.
            const uint16_t ids[2] = {uint16_t(id), uint16_t(id ^ 0xE)};
            hkVector4 got[2];
            ASSERT_EQ(box.convertVertexIdsToVertices(ids, 2, got), got + 2);
            expectSameBits(got[0], boxCornerByLanes(stored, ids[0]), "corner", int(id));
            expectSameBits(got[1], boxCornerByLanes(stored, ids[1]), "corner", int(id));
        }
    }
}
