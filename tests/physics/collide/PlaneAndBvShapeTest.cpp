/*
 * Checks a bounded one-sided plane and a shape that pairs a bounding volume with a child. The
 * plane tests follow the signed distance, normal times point plus d, through ray casts, sphere
 * distances and sphere casts. The bounding volume tests show the split of work: the box comes from
 * the volume, ray hits come from the child, and both are held by reference while the pair lives.
 */
#include <gtest/gtest.h>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpBvShape.h"
#include "physics/collide/shape/hkpPlaneShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {
// The plane y = 1 limited to a box 10 wide around the origin.
hkpPlaneShape groundPlane()
{
    // The second argument is both a point on the plane and the centre of the box, so the box spans
    // y from -4 to 6. Putting y = 1 into the plane gives d = -1.
    return hkpPlaneShape(hkVector4(0, 1, 0), hkVector4(0, 1, 0), hkVector4(5, 5, 5));
}
} // namespace

TEST(PlaneShape, ConstructionForms)
{
    ThreadMemoryScope scope;
    const hkpPlaneShape p = groundPlane();
    EXPECT_FLOAT_EQ(p.m_plane.v[3], -1.0f);
    hkAabb box;
    box.m_min.set(-1, -2, -3, 0);
    box.m_max.set(3, 2, 1, 0);
    // This form derives centre and half extents from the corners: in x, (-1 + 3) / 2 = 1 and (3 -
    // -1) / 2 = 2.
    const hkpPlaneShape q(hkVector4(0, 0, 1, 2), box);
    EXPECT_TRUE(near3(q.m_aabbCenter, hkVector4(1, 0, -1), 0));
    EXPECT_TRUE(near3(q.m_aabbHalfExtents, hkVector4(2, 2, 2), 0));
    hkAabb out;
    p.getAabb(hkTransform(hkQuaternion(hkVector4(0, 1, 0), 0), hkVector4(10, 0, 0)), 0.5f, out);
    EXPECT_FLOAT_EQ(out.m_min.v[0], 4.5f);
    EXPECT_FLOAT_EQ(out.m_max.v[1], 6.5f);
}

// A hit needs a start on or above the plane, an end below it and a crossing point inside the box.
// From y = 3 to -1 the distances are 2 and -2, so the fraction is 2 / 4 = 0.5.
TEST(PlaneShape, RayCastTable)
{
    ThreadMemoryScope scope;
    const hkpPlaneShape p = groundPlane();
    struct Case {
        hkVector4 from, to;
        bool hit;
        float fraction;
    } cases[] = {
        {hkVector4(0, 3, 0), hkVector4(0, -1, 0), true, 0.5f},
        {hkVector4(0, 1, 0), hkVector4(0, -1, 0), true, 0.0f},   // starts on the plane
        {hkVector4(0, 3, 0), hkVector4(4, 3, 0), false, 1},      // parallel above
        {hkVector4(0, -1, 0), hkVector4(0, 3, 0), false, 1},     // from below
        {hkVector4(8, 3, 0), hkVector4(8, -1, 0), false, 1},     // crosses outside the box in x
        {hkVector4(0, 3, 0), hkVector4(0, 2, 0), false, 1},      // stops short
    };
    for (const Case& c : cases) {
        hkpShapeRayCastOutput out;
        ASSERT_EQ(p.castRay(ray(c.from, c.to), out), c.hit) << c.from.v[0] << "," << c.from.v[1];
        if (c.hit) {
            EXPECT_FLOAT_EQ(out.m_hitFraction, c.fraction);
            EXPECT_FLOAT_EQ(out.m_normal.v[1], 1.0f);
            EXPECT_FLOAT_EQ(out.m_normal.v[3], -1.0f); // w carries d
        }
    }
    hkpCdBody body(&p, nullptr);
    RecordingRayCollector collector;
    p.castRayWithCollector(ray(hkVector4(0, 3, 0), hkVector4(0, -1, 0)), body, collector);
    ASSERT_EQ(collector.hits.size(), 1u);
    // The plain cast leaves d in the normal's w, but a collector must receive 0 there.
    EXPECT_EQ(collector.hits[0].normal.v[3], 0.0f);
}

TEST(PlaneShape, SpheresAndSphereCasts)
{
    ThreadMemoryScope scope;
    const hkpPlaneShape p = groundPlane();
    const hkVector4 spheres[] = {hkVector4(0, 4, 0, 1), hkVector4(100, 4, -100, 1), hkVector4(0, 0, 0, 0.5f),
                                 hkVector4(1, 2, 1, 0), hkVector4(2, 1, 0, 2)};
    hkpCollideSpheresInput in;
    in.m_spheres = spheres;
    in.m_numSpheres = 5;
    hkVector4 out[5];
    p.collideSpheres(in, out);
    // Distance is centre height minus 1 minus radius, so the first gives 4 - 1 - 1 = 2. The second
    // lies far outside the box and still gives 2: the box doesn't limit this query.
    const float expected[] = {2, 2, -1.5f, 1, -2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(out[i].v[3], expected[i]) << i;
        EXPECT_FLOAT_EQ(out[i].v[1], 1.0f);
    }
    hkpCdBody body(&p, nullptr);
    struct Case {
        float fromY, toY, radius, maxExtra;
        bool hit;
        float fraction;
    } casts[] = {
        {4, 0, 1, 0, true, 0.5f},      // sphere bottom from 2 above to 2 below
        {1.5f, 0, 1, 0, true, 0.0f},   // starts penetrating by 0.5
        {4, 2.5f, 1, 0, false, 0},     // stays above
        {4, 0, 1, 5, false, 0},        // moves less than the allowed extra penetration
    };
    for (const Case& c : casts) {
        hkpSphereCastInput sc;
        sc.m_from.set(0, c.fromY, 0);
        sc.m_to.set(0, c.toY, 0);
        sc.m_radius = c.radius;
        sc.m_maxExtraPenetration = c.maxExtra;
        RecordingRayCollector collector;
        // A limit of 0 would rule out the first cast's hit at 0.5 if castSphere looked at it.
        collector.m_earlyOutHitFraction = 0.0f; // not consulted
        p.castSphere(sc, body, collector);
        ASSERT_EQ(collector.hits.size(), c.hit ? 1u : 0u) << c.fromY;
        if (c.hit) {
            EXPECT_FLOAT_EQ(collector.hits[0].fraction, c.fraction);
        }
    }
}

TEST(BvShape, BoxFromTheVolumeRaysFromTheChild)
{
    ThreadMemoryScope scope;
    hkpSphereShape* volume = hkCreateObject<hkpSphereShape>(5.0f);
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
    {
        hkpBvShape bv(volume, box);
        EXPECT_EQ(volume->getReferenceCount(), 2);
        EXPECT_EQ(box->getReferenceCount(), 2);
        hkAabb out;
        bv.getAabb(hkTransform::getIdentity(), 0.0f, out);
        EXPECT_FLOAT_EQ(out.m_max.v[0], 5.0f);
        hkpShapeRayCastOutput o;
        EXPECT_FALSE(bv.castRay(ray(hkVector4(10, 3, 0), hkVector4(-10, 3, 0)), o)); // through the sphere only
        // The child's key must go to the slot this index names, and the index must come back
        // unchanged, so that an outer container's key in slot 0 survives.
        o.m_shapeKeyIndex = 1;
        ASSERT_TRUE(bv.castRay(ray(hkVector4(10, 0, 0), hkVector4(-10, 0, 0)), o));
        EXPECT_EQ(o.m_shapeKeys[1], 0u);
        EXPECT_EQ(o.m_shapeKeyIndex, 1);
        hkpCdBody body(&bv, nullptr);
        RecordingRayCollector collector;
        bv.castRayWithCollector(ray(hkVector4(10, 0, 0), hkVector4(-10, 0, 0)), body, collector);
        ASSERT_EQ(collector.hits.size(), 1u);
        EXPECT_EQ(collector.hits[0].key, 0u);
    }
    // The pair has been destroyed by now and has dropped its two references, leaving the ones from
    // creation.
    EXPECT_EQ(volume->getReferenceCount(), 1);
    EXPECT_EQ(box->getReferenceCount(), 1);
    volume->removeReference();
    box->removeReference();
}
