/*
 * Compares composite shapes with answers found another way. A transform shape is checked against
 * its bare child, with the query carried into the child's frame, and multi-sphere casts are
 * checked against fractions worked out by hand. The collector tests cover the other reporting
 * path, in which hits go to a callback instead of into one nearest result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTransformShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

// Under random transforms the transform shape answers as its child queried in the child's
// frame, also with a container child whose keys continue below the transform's key.
TEST(TransformShape, AnswersAsTheChild)
{
    ThreadMemoryScope scope;
    Random rnd(23);
    hkpBoxShape box(hkVector4(1, 0.5f, 0.25f), 0.0f);
    hkpSphereShape sphere(0.6f);
    const hkpShape* kids[] = {&box, &sphere};
    // The list and its children live on the stack; the list is declared last and so is destroyed
    // before them.
    hkpListShape list(kids, 2);
    const hkpShape* children[] = {&box, &list};
    for (const hkpShape* child : children) {
        for (int i = 0; i < 100; ++i) {
            const hkTransform t = rnd.transform(2);
            const hkpTransformShape wrapped(child, t);
            const hkTransform world = rnd.transform(4);
            hkTransform combined;
            // Points go through t first and then world, so the child alone must be placed at world
            // * t.
            combined.setMul(world, t);
            hkAabb a, b;
            wrapped.getAabb(world, 0.0f, a);
            child->getAabb(combined, 0.0f, b);
            EXPECT_TRUE(near3(a.m_min, b.m_min, 1e-5f) && near3(a.m_max, b.m_max, 1e-5f));
            const hkVector4 d = rnd.direction();
            hkVector4 local;
            // A direction is only rotated. The translation enters separately as d · translation: a
            // unit sphere moved to z = 2 reaches 1 + 2 = 3 along +z.
            local.setRotatedInverseDir(t.getRotation(), d);
            EXPECT_NEAR(wrapped.getMaximumProjection(d), child->getMaximumProjection(local) + d.dot3(t.m_translation),
                        1e-4f);

            const hkVector4 from = rnd.vector(-3, 3), to = rnd.vector(-3, 3);
            hkVector4 lf, lt;
            // Both ends of the ray move into the child's frame. A rigid transform keeps ratios
            // along a line, so the two hit fractions can be compared directly.
            lf.setTransformedInversePos(t, from);
            lt.setTransformedInversePos(t, to);
            hkpShapeRayCastOutput wo, co;
            const bool wh = wrapped.castRay(ray(from, to), wo);
            // Starts the child's keys at level 1, where they land when the transform's own key
            // takes level 0; the entries at index 1 then correspond.
            co.m_shapeKeyIndex = 1;
            const bool ch = child->castRay(ray(lf, lt), co);
            ASSERT_EQ(wh, ch);
            if (wh) {
                EXPECT_NEAR(wo.m_hitFraction, co.m_hitFraction, 1e-5f);
                EXPECT_EQ(wo.m_shapeKeys[0], 0u);
                EXPECT_EQ(wo.m_shapeKeys[1], co.m_shapeKeys[1]);
            } else {
                // After a miss the key level must be back at 0, not left at the child's level.
                EXPECT_EQ(wo.m_shapeKeyIndex, 0);
                EXPECT_EQ(wo.m_hitFraction, 1.0f);
            }
        }
    }
}

TEST(TransformShape, CollectorGetsChildBodyWithKeyZero)
{
    ThreadMemoryScope scope;
    hkpSphereShape sphere(1.0f);
    // The sphere is centred at z = 2 and the ray meets it at z = 3, after 7 of its 20 units: 0.35.
    const hkpTransformShape wrapped(&sphere, hkTransform(hkQuaternion(hkVector4(0, 1, 0), 0), hkVector4(0, 0, 2)));
    hkpCdBody root(&wrapped, nullptr);
    RecordingRayCollector collector;
    wrapped.castRayWithCollector(ray(hkVector4(0, 0, 10), hkVector4(0, 0, -10)), root, collector);
    ASSERT_EQ(collector.hits.size(), 1u);
    // The key is that of the body handed to the collector, which stands for the transform's single
    // child.
    EXPECT_EQ(collector.hits[0].key, 0u);
    EXPECT_NEAR(collector.hits[0].fraction, 0.35f, 1e-6f);
    EXPECT_EQ(wrapped.getContainer()->getNumChildShapes(), 1);
}

TEST(MultiSphereShape, RayCastsPickTheNearestSphere)
{
    ThreadMemoryScope scope;
    const hkVector4 spheres[] = {hkVector4(0, 0, 0, 1), hkVector4(3, 0, 0, 1), hkVector4(0, 3, 0, 1),
                                 hkVector4(0, -3, 0, 1)};
    const hkpMultiSphereShape shape(spheres, 4);
    // The expected fractions follow from where the ray enters a sphere. From x = 10 sphere 1 is
    // entered at x = 4, so 6 / 20 = 0.3; from x = -10 sphere 0 is entered at x = -1, so 9 / 20 =
    // 0.45. A ray starting inside a sphere does not hit that sphere: from the origin sphere 1 is
    // met at x = 2, so 2 / 10 = 0.2. Touching at a single point counts as a miss.
    struct Case {
        hkVector4 from, to;
        bool hit;
        float fraction;
        int sphere;
    } cases[] = {
        {hkVector4(10, 0, 0), hkVector4(-10, 0, 0), true, 0.3f, 1},
        {hkVector4(-10, 0, 0), hkVector4(10, 0, 0), true, 0.45f, 0},
        {hkVector4(0, 0, 0), hkVector4(10, 0, 0), true, 0.2f, 1},      // starts inside sphere 0
        {hkVector4(-10, 1, 0), hkVector4(10, 1, 0), false, 1, -1},     // grazes sphere 0
        {hkVector4(-5, 3, 0), hkVector4(-5, -3, 0), false, 1, -1},
        {hkVector4(0, 0, 5), hkVector4(0, 0, 5), false, 1, -1}, // a ray of no length
    };
    for (const Case& c : cases) {
        hkpShapeRayCastOutput out;
        ASSERT_EQ(shape.castRay(ray(c.from, c.to), out), c.hit) << c.from.v[0] << "," << c.from.v[1];
        // The extra info carries the index of the sphere hit, and -1 after a miss.
        EXPECT_EQ(out.m_extraInfo, c.sphere);
        if (c.hit) {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-6f);
        }
    }
    // two spheres hit at the same fraction: the lower index
    const hkVector4 twin[] = {hkVector4(0, 5, 0, 1), hkVector4(0, 0, 0, 1), hkVector4(0, 0, 0, 1)};
    // Sphere 0 lies clear of the ray and the other two coincide, both being entered at 4 / 10 =
    // 0.4. An equal fraction must not replace the hit already found.
    const hkpMultiSphereShape tie(twin, 3);
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(tie.castRay(ray(hkVector4(5, 0, 0), hkVector4(-5, 0, 0)), out));
    EXPECT_EQ(out.m_extraInfo, 1);
}

TEST(MultiSphereShape, CollectorGetsEveryHitNearestFirst)
{
    ThreadMemoryScope scope;
    const hkVector4 spheres[] = {hkVector4(2, 0, 0, 1.5f), hkVector4(0, 0, 0, 1.5f), hkVector4(-2, 0, 0, 1.5f)};
    // The spheres overlap, and a sphere entered from inside its neighbour is still reported. The
    // entries lie at x = 3.5, 1.5 and -0.5, giving fractions 0.325, 0.425 and 0.525.
    const hkpMultiSphereShape shape(spheres, 3);
    hkpCdBody root(&shape, nullptr);
    RecordingRayCollector collector;
    // If this limit were applied, no hit with a positive fraction would get through.
    collector.m_earlyOutHitFraction = 0.0f; // not consulted
    shape.castRayWithCollector(ray(hkVector4(10, 0, 0), hkVector4(-10, 0, 0)), root, collector);
    ASSERT_EQ(collector.hits.size(), 3u);
    EXPECT_EQ(collector.hits[0].extraInfo, 0);
    EXPECT_EQ(collector.hits[1].extraInfo, 1);
    EXPECT_EQ(collector.hits[2].extraInfo, 2);
    EXPECT_LT(collector.hits[0].fraction, collector.hits[1].fraction);
    EXPECT_LT(collector.hits[1].fraction, collector.hits[2].fraction);
}

TEST(MultiSphereShape, BoxAndTooManySpheres)
{
    ThreadMemoryScope scope;
    const hkVector4 spheres[9] = {hkVector4(1, 0, 0, 0.5f), hkVector4(-1, 2, 0, 1)};
    const hkpMultiSphereShape two(spheres, 2);
    hkAabb box;
    two.getAabb(hkTransform::getIdentity(), 0.1f, box);
    // The box reaches each sphere's radius plus the tolerance beyond its centre: -1 - 1 - 0.1 =
    // -2.1 in x, and 2 + 1 + 0.1 = 3.1 in y.
    EXPECT_FLOAT_EQ(box.m_min.v[0], -2.1f);
    EXPECT_FLOAT_EQ(box.m_max.v[1], 3.1f);
    EXPECT_TRUE(scope.errors.reports.empty());

    // Nine spheres are refused as a whole rather than cut down: the shape ends up empty, makes one
    // report and is missed by rays.
    const hkpMultiSphereShape nine(spheres, 9);
    EXPECT_EQ(nine.getNumCollisionSpheres(), 0);
    ASSERT_EQ(scope.errors.reports.size(), 1u);
    hkpShapeRayCastOutput out;
    EXPECT_FALSE(nine.castRay(ray(hkVector4(5, 0, 0), hkVector4(-5, 0, 0)), out));
}
