/*
 * Pins down how boxes, spheres and groups of shapes answer ray casts, bounding boxes, support
 * points and reference counting. A cast works on an output whose hit fraction is the limit on the
 * way in and the answer on the way out. Containers carry the nearest fraction from child to child,
 * so a child's own rule for equal fractions decides which key is kept. Collector casts take
 * another path, where the normal is turned by the body's rotation before it is handed over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexTransformShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/ShapeTestSupport.h"

using namespace shape_test;
using collide_test::ThreadMemoryScope;

namespace {

// A collection over a fixed list of children, for the generic collection's rules.
class VectorCollection : public hkpShapeCollection {
public:
    // Stores the child pointers without taking references, so the children must outlive the
    // collection; the tests here keep them on the stack.
    explicit VectorCollection(std::vector<const hkpShape*> c) : hkpShapeCollection(HK_SHAPE_COLLECTION), children(c) {}
    hkpShapeKey getFirstKey() const override { return children.empty() ? HK_INVALID_SHAPE_KEY : 0; }
    hkpShapeKey getNextKey(hkpShapeKey k) const override
    {
        // Keys are plain indices: three children give 0, 1, 2 and then the invalid key, which ends
        // a walk.
        return k + 1 < children.size() ? k + 1 : HK_INVALID_SHAPE_KEY;
    }
    const hkpShape* getChildShape(hkpShapeKey k, void*) const override { return children[k]; }
    std::vector<const hkpShape*> children;
};

} // namespace

// Names exist for -1 to 32; one step past either end gives null instead of reading outside the
// table.
TEST(ShapeType, NamesAndBounds)
{
    EXPECT_STREQ(shapeTypeName(-1), "HK_SHAPE_ALL");
    EXPECT_STREQ(shapeTypeName(5), "HK_SHAPE_BOX");
    EXPECT_STREQ(shapeTypeName(32), "HK_SHAPE_USER2");
    EXPECT_EQ(shapeTypeName(33), nullptr);
    EXPECT_EQ(shapeTypeName(-2), nullptr);
}

TEST(BoxShape, StoresSmallestHalfExtentInW)
{
    ThreadMemoryScope tm;
    // The 9 passed in w is thrown away and replaced by the smallest of 1, 2 and 0.5.
    hkpBoxShape box(hkVector4(1, 2, 0.5f, 9), 0);
    EXPECT_EQ(box.getHalfExtents().v[3], 0.5f);
    EXPECT_EQ(box.getType(), HK_SHAPE_BOX);
    EXPECT_EQ(box.calcSizeOnSpu(hkpCollisionInput{}, 0), 48);
}

// The radius pushes the faces out, so with 0.1 the first ray meets z = 1.1 and the fraction is (5
// - 1.1) / 10 = 0.39. A start inside is no hit, while a start on the face is a hit at 0. The limit
// is inclusive: 0.4 passes a limit of 0.4, which later settles ties between boxes.
TEST(BoxShape, RayCastTable)
{
    struct Case {
        const char* what;
        hkVector4 from, to;
        float radius;
        float limit;
        bool hit;
        float fraction;
        hkVector4 normal;
    };
    const Case cases[] = {
        {"down the z axis", {0, 0, 5}, {0, 0, -5}, 0.1f, 1.0f, true, 0.39f, {0, 0, 1, 0}},
        {"from the centre", {0, 0, 0}, {0, 0, 5}, 0.1f, 1.0f, false, 0, {}},
        {"on the +x face inward", {1.1f, 0, 0}, {-5, 0, 0}, 0.1f, 1.0f, true, 0.0f, {1, 0, 0, 0}},
        {"along the outside of a face", {2, 0, 3}, {2, 0, -3}, 0.0f, 1.0f, false, 0, {}},
        {"hit exactly at the limit", {0, 0, 5}, {0, 0, -5}, 0.0f, 0.4f, true, 0.4f, {0, 0, 1, 0}},
        {"hit beyond the limit", {0, 0, 5}, {0, 0, -5}, 0.0f, 0.39f, false, 0, {}},
        {"from below up the y axis", {0, -6, 0}, {0, 4, 0}, 0.0f, 1.0f, true, 0.5f, {0, -1, 0, 0}},
        {"ends before the box", {0, 0, 5}, {0, 0, 2}, 0.0f, 1.0f, false, 0, {}},
    };
    ThreadMemoryScope tm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hkpBoxShape box(hkVector4(1, 1, 1), c.radius);
        hkpShapeRayCastOutput out;
        out.reset(c.limit);
        const bool hit = box.castRay(ray(c.from, c.to), out);
        ASSERT_EQ(hit, c.hit);
        if (c.hit) {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-6f);
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(out.m_normal.v[i], c.normal.v[i]);
            }
            EXPECT_EQ(out.m_shapeKeys[0], HK_INVALID_SHAPE_KEY);
        } else {
            // A miss must leave the limit as it was, since a container goes on to test further
            // children against it.
            EXPECT_EQ(out.m_hitFraction, c.limit);
        }
    }
}

TEST(BoxShape, SupportVertexCarriesIdAndNegativeZeroPicksNegativeSide)
{
    ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0);
    hkVector4 v;
    // The side is chosen by the sign bit, so -0.0 gives -3; a comparison with zero would give +3.
    // The vertex id, 10 here, sits in the low bits of w on top of the bit pattern of 0.5, which
    // keeps w an ordinary number.
    box.getSupportingVertex(hkVector4(-1, 2, -0.0f), v);
    EXPECT_EQ(v.v[0], -1.0f);
    EXPECT_EQ(v.v[1], 2.0f);
    EXPECT_EQ(v.v[2], -3.0f);
    EXPECT_EQ(bits(v.v[3]), 0x3f000000u | 10u);

    // Id 0 is the all-positive corner and 10 has x and z negative. Going from 10 to 14 sets the
    // bit worth 4 and makes y negative too. The return value points just past the last vertex
    // written.
    const uint16_t ids[] = {0, 10, 14};
    hkVector4 out[3];
    EXPECT_EQ(box.convertVertexIdsToVertices(ids, 3, out), out + 3);
    EXPECT_EQ(out[1].v[0], -1.0f);
    EXPECT_EQ(out[1].v[1], 2.0f);
    EXPECT_EQ(out[1].v[2], -3.0f);
    EXPECT_EQ(out[2].v[0], -1.0f);
    EXPECT_EQ(out[2].v[1], -2.0f);
    EXPECT_EQ(bits(out[0].v[3]), 0x3f000000u);

    hkVector4 spheres[8];
    box.getCollisionSpheres(spheres);
    EXPECT_EQ(spheres[1].v[2], -3.0f); // z sign fastest
    EXPECT_EQ(spheres[4].v[0], -1.0f); // x sign slowest
}

TEST(BoxShape, AabbUnderRotationGrowsByRadiusAndTolerance)
{
    ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0.5f);
    hkTransform t;
    t.setIdentity();
    // a quarter turn about z swaps the x and y extents
    t.m_rotation.m_col0.set(0, 1, 0, 0);
    t.m_rotation.m_col1.set(-1, 0, 0, 0);
    t.m_translation.set(10, 0, 0, 0);
    hkAabb out;
    // After the turn the half extents are 2, 1 and 3. Radius and tolerance add 0.5 + 0.25 to each,
    // giving 2.75 in x, 1.75 in y and 3.75 in z.
    box.getAabb(t, 0.25f, out);
    EXPECT_FLOAT_EQ(out.m_min.v[0], 10 - 2.75f);
    EXPECT_FLOAT_EQ(out.m_max.v[1], 1.75f);
    EXPECT_FLOAT_EQ(out.m_max.v[2], 3.75f);
    // the convex default projection adds the radius to the support vertex
    EXPECT_FLOAT_EQ(box.getMaximumProjection(hkVector4(0, 0, 1)), 3.5f);
}

// Unlike the box, the sphere refuses a hit exactly at the limit: (5 - 1) / 10 = 0.4 misses when
// the limit is 0.4. Starts inside miss as well. The long rays check precision, where one must
// travel 99.9 of its 99.95 units to touch the small sphere.
TEST(SphereShape, RayCastTable)
{
    struct Case {
        const char* what;
        float radius;
        hkVector4 from, to;
        float limit;
        bool hit;
        float fraction;
    };
    const Case cases[] = {
        {"down the z axis", 1, {0, 0, 5}, {0, 0, -5}, 1, true, 0.4f},
        {"from inside", 1, {0, 0, 0.5f}, {0, 0, -5}, 1, false, 0},
        {"moving away", 1, {0, 0, 5}, {0, 0, 10}, 1, false, 0},
        {"level with the centre, sideways", 1, {0, 0, 0}, {5, 0, 0}, 1, false, 0},
        {"long range, ends short", 0.1f, {0, 0, 100}, {0, 0, 99}, 1, false, 0},
        {"long range, reaches", 0.1f, {0, 0, 100}, {0, 0, 0.05f}, 1, true, (100 - 0.1f) / 99.95f},
        {"exactly at the limit", 1, {0, 0, 5}, {0, 0, -5}, 0.4f, false, 0},
    };
    ThreadMemoryScope tm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hkpSphereShape sphere(c.radius);
        hkpShapeRayCastOutput out;
        out.reset(c.limit);
        ASSERT_EQ(sphere.castRay(ray(c.from, c.to), out), c.hit);
        if (c.hit) {
            EXPECT_NEAR(out.m_hitFraction, c.fraction, 1e-5f);
            EXPECT_NEAR(out.m_normal.v[0], 0, 1e-5f);
            EXPECT_NEAR(out.m_normal.v[2], 1, 1e-4f);
        }
    }
}

TEST(SphereShape, SupportAndBox)
{
    ThreadMemoryScope tm;
    hkpSphereShape sphere(1);
    hkVector4 v;
    // The support point is the centre whatever the direction, because the radius is kept apart
    // from the core shape. getAabb does add it: 1 + 0.05 around the centre.
    sphere.getSupportingVertex(hkVector4(3, -2, 1), v);
    EXPECT_EQ(v.v[0], 0.0f);
    EXPECT_EQ(bits(v.v[3]), 0u);
    hkTransform t;
    t.setIdentity();
    t.m_translation.set(1, 2, 3, 0);
    hkAabb box;
    sphere.getAabb(t, 0.05f, box);
    EXPECT_FLOAT_EQ(box.m_min.v[0], 1 - 1.05f);
    EXPECT_FLOAT_EQ(box.m_max.v[2], 3 + 1.05f);
    EXPECT_EQ(sphere.calcSizeOnSpu(hkpCollisionInput{}, 0), 32);
}

// The ray is taken in the shape's own space and only the normal is turned: the cast hits the +x
// face at (5 - 1) / 10 = 0.4, and the collector sees +y.
TEST(ConvexShape, CollectorHitHasNormalTurnedByBodyRotation)
{
    ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 1, 1), 0);
    hkRotation r;
    r.m_col0.set(0, 1, 0, 0); // quarter turn about z: +x goes to +y
    r.m_col1.set(-1, 0, 0, 0);
    r.m_col2.set(0, 0, 1, 0);
    hkpCdBody body(&box, &r);
    RecordingRayCollector collector;
    box.castRayWithCollector(ray(hkVector4(5, 0, 0), hkVector4(-5, 0, 0)), body, collector);
    ASSERT_EQ(collector.hits.size(), 1u);
    EXPECT_FLOAT_EQ(collector.hits[0].fraction, 0.4f);
    EXPECT_NEAR(collector.hits[0].normal.v[0], 0, 1e-6f);
    EXPECT_NEAR(collector.hits[0].normal.v[1], 1, 1e-6f);
    EXPECT_EQ(collector.hits[0].normal.v[3], 0.0f);
}

// The normal a collector is handed: turned by the body's rotation (each lane the scalar sum
// c0 x + c1 y + c2 z in that order) or kept as it is without a motion, its w +0 either way,
// whatever w the cast left there.
TEST(ConvexShape, ReportedNormalIsTheTurnedNormalToTheBitWithWCleared)
{
    ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 1, 1), 0);
    hkRotation r;
    r.m_col0.set(0.36f, 0.48f, -0.8f, 0);
    r.m_col1.set(-0.8f, 0.6f, 0, 0);
    r.m_col2.set(0.48f, 0.64f, 0.6f, 0);
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const float nan = std::nanf("7");
    for (const bool turned : {true, false}) {
        for (const float w : {0.0f, -0.0f, 7.5f, nan}) {
            const hkVector4 n(0.123f, -0.977f, 1e-30f, w);
            hkpCdBody body(&box, turned ? &r : nullptr);
            hkpShapeRayCastOutput output;
            output.reset(1.0f);
            output.m_hitFraction = 0.25f;
            output.m_normal = n;
            RecordingRayCollector collector;
            // Called directly with a filled-in output, so w can hold values such as NaN that a
            // real cast might not leave there.
            hkpConvexShape::reportRayHit(body, output, collector);
            ASSERT_EQ(collector.hits.size(), 1u);
            const hkVector4& got = collector.hits[0].normal;
            for (int i = 0; i < 3; ++i) {
                // Float addition depends on order, so the sum must be formed in the same order as
                // in the tested code for the bits to match.
                const float want = turned ? r.m_col0.v[i] * n.v[0] + r.m_col1.v[i] * n.v[1] + r.m_col2.v[i] * n.v[2]
                                          : n.v[i];
                EXPECT_EQ(bits(got.v[i]), bits(want)) << turned << " w " << w << " lane " << i;
            }
            // Compares bits because -0.0 equals 0.0 as a float and would slip through.
            EXPECT_EQ(bits(got.v[3]), 0u) << turned << " w " << w;
        }
    }
}

TEST(Shape, DefaultMaximumProjectionUsesTheBox)
{
    ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(1, 2, 3), 0);
    hkpShape* asShape = &box;
    // the shape base's rule, reached explicitly
    EXPECT_FLOAT_EQ(asShape->hkpShape::getMaximumProjection(hkVector4(0, -1, 0)), 2.0f);
}

// The box starts inverted, min at the largest value and max at its negative, and shrinks onto
// children as they are added. With none it stays that way, w included, and the projection is the
// lowest value.
TEST(ShapeCollection, EmptyCollectionGivesInvertedBoxAndNoHit)
{
    ThreadMemoryScope tm;
    VectorCollection empty({});
    hkAabb box;
    empty.getAabb(hkTransform::getIdentity(), 0, box);
    EXPECT_EQ(box.m_min.v[0], hkAabbMaxStart());
    EXPECT_EQ(box.m_max.v[3], -hkAabbMaxStart());
    EXPECT_EQ(empty.getMaximumProjection(hkVector4(1, 0, 0)), -hkAabbMaxStart());
    hkpShapeRayCastOutput out;
    EXPECT_FALSE(empty.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
    EXPECT_EQ(out.m_shapeKeyIndex, 0);
}

// Both children are hit at 0.4. The second sphere needs a strictly smaller fraction, so key 0
// stays; the second box accepts an equal one, so key 1 replaces it. The list shape has its own
// cast and must agree with the generic collection.
TEST(ShapeCollection, TiesFollowTheChildRule)
{
    ThreadMemoryScope tm;
    hkpSphereShape s0(1), s1(1);
    hkpBoxShape b0(hkVector4(1, 1, 1), 0), b1(hkVector4(1, 1, 1), 0);
    struct Case {
        const char* what;
        const hkpShape* a;
        const hkpShape* b;
        hkpShapeKey expected;
    } cases[] = {{"spheres keep the earlier key", &s0, &s1, 0}, {"boxes take the later key", &b0, &b1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorCollection coll({c.a, c.b});
        hkpShapeRayCastOutput out;
        ASSERT_TRUE(coll.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
        EXPECT_EQ(out.m_shapeKeys[0], c.expected);
        EXPECT_EQ(out.m_shapeKeys[1], HK_INVALID_SHAPE_KEY);

        const hkpShape* children[] = {c.a, c.b};
        hkpListShape list(children, 2);
        hkpShapeRayCastOutput out2;
        ASSERT_TRUE(list.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out2));
        EXPECT_EQ(out2.m_shapeKeys[0], c.expected);
    }
}

TEST(ShapeCollection, NestedCollectionWritesTheKeyPath)
{
    ThreadMemoryScope tm;
    hkpSphereShape far(1);
    hkpBoxShape near(hkVector4(1, 1, 1), 0);
    // All the children are met at z = 1, despite the names. The outer sphere sets 0.4, the two
    // inner spheres fail to beat it, and the box takes the tie at inner key 2. The path is
    // therefore 1, 2 and then the invalid key as terminator.
    VectorCollection inner({&far, &far, &near});
    VectorCollection outer({&far, &inner});
    hkpShapeRayCastOutput out;
    ASSERT_TRUE(outer.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 1u);
    EXPECT_EQ(out.m_shapeKeys[1], 2u);
    EXPECT_EQ(out.m_shapeKeys[2], HK_INVALID_SHAPE_KEY);
    EXPECT_EQ(out.m_shapeKeyIndex, 0);
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.4f);
}

TEST(ListShape, CachedBoxAndEnableBits)
{
    ThreadMemoryScope tm;
    auto* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
    auto* sphere = hkCreateObject<hkpSphereShape>(1.0f);
    const hkpShape* children[] = {box, sphere, box, box};
    auto* list = hkCreateObject<hkpListShape>(children, 4);
    // One reference from creation plus one for each of the three slots that hold the box.
    EXPECT_EQ(box->getReferenceCount(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(list->m_aabbHalfExtents.v[i], 1.0f);
        EXPECT_FLOAT_EQ(list->m_aabbCenter.v[i], 0.0f);
    }
    // An index far past the four children still counts as enabled.
    EXPECT_TRUE(list->isChildEnabled(300));
    list->m_enabledChildren[0] &= ~(1u << 3);
    EXPECT_FALSE(list->isChildEnabled(3));

    // rays pass a disabled child, but the box and collector casts still see it
    list->m_enabledChildren[0] &= ~0x7u;
    hkpShapeRayCastOutput out;
    EXPECT_FALSE(list->castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
    RecordingRayCollector collector;
    hkpCdBody body(list, nullptr);
    list->castRayWithCollector(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), body, collector);
    EXPECT_EQ(collector.hits.size(), 4u);
    hkAabb aabb;
    list->getAabb(hkTransform::getIdentity(), 0.5f, aabb);
    EXPECT_FLOAT_EQ(aabb.m_max.v[0], 1.5f);

    // a null entry keeps the old child
    const hkpShape* replace[] = {nullptr, box};
    // Slot 0 keeps its box, slot 1 changes from sphere to box, and the list shrinks to two. The
    // count of 1 after the list is released shows that no reference was lost or left over.
    list->setShapes(replace, 2);
    EXPECT_EQ(list->getChildShape(0, nullptr), box);
    EXPECT_EQ(list->getChildShape(1, nullptr), box);
    EXPECT_EQ(list->getNumChildShapes(), 2);

    list->removeReference();
    EXPECT_EQ(box->getReferenceCount(), 1);
    box->removeReference();
    sphere->removeReference();
}

TEST(ListShape, NearerChildWinsAndFilterIsAsked)
{
    ThreadMemoryScope tm;
    hkpBoxShape lower(hkVector4(1, 1, 1), 0);
    hkpSphereShape upper(3); // reaches z = 3
    const hkpShape* children[] = {&lower, &upper};
    hkpListShape list(children, 2);
    hkpShapeRayCastOutput out;
    // The sphere is met at (5 - 3) / 10 = 0.2, before the box at 0.4. Once the filter refuses key
    // 1, the box is the answer.
    ASSERT_TRUE(list.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
    EXPECT_EQ(out.m_shapeKeys[0], 1u);
    EXPECT_FLOAT_EQ(out.m_hitFraction, 0.2f);

    struct RefuseKey1 : hkpRayShapeCollectionFilter {
        bool isCollisionEnabled(const hkpShapeRayCastInput&, const hkpShape&, const hkpShapeContainer&,
                                hkpShapeKey key) const override
        {
            return key != 1;
        }
    } filter;
    hkpShapeRayCastInput in = ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5));
    in.m_rayShapeCollectionFilter = &filter;
    hkpShapeRayCastOutput out2;
    ASSERT_TRUE(list.castRay(in, out2));
    EXPECT_EQ(out2.m_shapeKeys[0], 0u);
    EXPECT_FLOAT_EQ(out2.m_hitFraction, 0.4f);
}

TEST(ListShape, CoprocessorSizeLimits)
{
    ThreadMemoryScope tm;
    auto* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1), 0.0f);
    std::vector<const hkpShape*> children(300, box);
    auto* list = hkCreateObject<hkpListShape>(children.data(), 300);
    hkpCollisionInput strict;
    strict.m_flags[0] = 1;
    // With the flag set the long list is refused with -1; without it the list reports its own
    // size. The entries then hold the child size, 48 as for a single box, and the first one also
    // holds the child count.
    EXPECT_EQ(list->calcSizeOnSpu(strict, 1000), -1);
    EXPECT_EQ(list->calcSizeOnSpu(hkpCollisionInput{}, 1000), 112);
    EXPECT_EQ(list->m_childInfo[299].m_shapeSize, 48);
    EXPECT_EQ(list->m_childInfo[0].m_numChildShapes, 300);
    list->removeReference();
    box->removeReference();
}

TEST(ListShape, EmptyListIsSafe)
{
    ThreadMemoryScope tm;
    hkpListShape list(nullptr, 0);
    hkAabb box;
    list.getAabb(hkTransform::getIdentity(), 0, box);
    EXPECT_GT(box.m_min.v[0], box.m_max.v[0]);
    hkpShapeRayCastOutput out;
    EXPECT_FALSE(list.castRay(ray(hkVector4(0, 0, 5), hkVector4(0, 0, -5)), out));
}

// A box shared by more children than 16 bits count: releasing all but a few of them leaves it
// alive and whole; the last release frees it.
TEST(ShapeSharing, AShapeSharedPastSixteenBitsIsNotFreedWhileHeld)
{
    ThreadMemoryScope tm;
    hkpBoxShape* box = hkCreateObject<hkpBoxShape>(hkVector4(1, 2, 3), 0.0f);
    // A 16-bit count would wrap to 70000 - 65536 = 4464 and reach zero after that many releases,
    // freeing the box while thousands of holders still pointed to it.
    std::vector<hkpConvexTranslateShape*> holders(70000, nullptr);
    for (hkpConvexTranslateShape*& h : holders) {
        h = hkCreateObject<hkpConvexTranslateShape>(box, hkVector4(1, 0, 0));
    }
    box->removeReference(); // the holders keep it
    EXPECT_EQ(box->getReferenceCount(), 70000);
    for (size_t i = 3; i < holders.size(); ++i) {
        holders[i]->removeReference();
    }
    EXPECT_EQ(box->getReferenceCount(), 3);
    EXPECT_EQ(box->getHalfExtents().v[2], 3.0f);
    hkAabb aabb;
    holders[0]->getAabb(hkTransform::getIdentity(), 0.0f, aabb);
    // Reads the box through a remaining holder: half extent 1 shifted by 1 gives 2.
    EXPECT_FLOAT_EQ(aabb.m_max.v[0], 2.0f);
    for (size_t i = 0; i < 3; ++i) {
        holders[i]->removeReference();
    }
}
