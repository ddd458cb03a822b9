/*
 * Checks ray casts and linear casts through a world against answers found without its broad phase:
 * a loop over the bodies, or fractions worked out by hand. CastScene holds a world of fixed bodies
 * and the shapes they use. The simple caster writes the nearest hit into an output struct, while
 * the other caster passes hits to a collector such as ClosestHits; tests that use both expect them
 * to agree. Hits are compared by root collidable and by the fraction of the path covered. The last
 * test leaves casting aside and checks the welding table that creating a world fills in.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "physics/agents/agent/hkpCdPointCollector.h"
#include "physics/agents/agent/hkpCollisionAgent.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/collide/agent/hkpAgentRegisterUtil.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpWeldingUtility.h"
#include "physics/dynamics/world/hkpWorldCasters.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

const hkpCollidable* rootOf(const hkpCdBody& b)
{
    // A hit may be reported on a child body inside a compound shape. The chain of parents ends at
    // the body's own collidable, which is what makes the downcast valid.
    const hkpCdBody* p = &b;
    while (p->m_parent) {
        p = p->m_parent;
    }
    return static_cast<const hkpCollidable*>(p);
}

// Keeps the nearest hit and its root collidable; lowers the early-out fraction.
struct ClosestHits : hkpRayHitCollector {
    // 1 is the end of the ray. The strict comparison below means that a hit exactly there is not
    // recorded and that the first of two equal hits is kept.
    float fraction = 1.0f;
    const hkpCollidable* root = nullptr;
    // Counts the hits delivered, including those that are no nearer than the one already kept.
    int calls = 0;
    void addRayHit(const hkpCdBody& leaf, const hkpShapeRayCastOutput& hit) override
    {
        ++calls;
        if (hit.m_hitFraction < fraction) {
            fraction = hit.m_hitFraction;
            root = rootOf(leaf);
            // Tells the caster that hits beyond this fraction are no longer of interest.
            m_earlyOutHitFraction = fraction;
        }
    }
};

// Rejects one collidable for rays and for pairs; accepts everything else.
struct RejectOne : hkpNullCollisionFilter {
    // While this is null nothing is rejected, because the address of a collidable is never null.
    const hkpCollidable* rejected = nullptr;
    bool isCollisionEnabled(const hkpWorldRayCastInput&, const hkpCollidable& c) const override
    {
        return &c != rejected;
    }
    bool isCollisionEnabled(const hkpCollidable& a, const hkpCollidable& b) const override
    {
        return &a != rejected && &b != rejected;
    }
    using hkpNullCollisionFilter::isCollisionEnabled;
};

hkpWorldRayCastInput ray(const hkVector4& from, const hkVector4& to)
{
    hkpWorldRayCastInput r;
    r.m_from = from;
    r.m_to = to;
    return r;
}

struct CastScene {
    // Declared first so that it outlives the world, which the destructor body deletes.
    Env env;
    hkpWorld* world = nullptr;
    std::vector<hkpShape*> shapes;
    std::vector<hkpRigidBody*> bodies;

    RejectOne* filter = nullptr;

    explicit CastScene(bool withFilter = false)
    {
        hkpWorldCinfo info = discreteInfo();
        if (withFilter) {
            filter = hkCreateObject<RejectOne>();
            info.m_collisionFilter = filter;
        }
        world = new hkpWorld(info);
        // Linear casts look up their function in the dispatcher by the two shape types, so the
        // agents have to be registered before the first such cast.
        hkpAgentRegisterUtil::registerAllAgents(world->m_collisionDispatcher);
    }
    ~CastScene()
    {
        // The world is deleted while the filter and the shapes are still referenced here, because
        // the world and its bodies use them until then.
        delete world;
        if (filter) {
            filter->removeReference();
        }
        for (hkpShape* s : shapes) {
            s->removeReference();
        }
    }
    hkpRigidBody* add(hkpShape* shape, const hkVector4& pos, const hkQuaternion& rot = hkQuaternion(0, 0, 0, 1))
    {
        // Takes over the creator's reference to the shape; callers pass a newly made shape and do
        // not release it.
        shapes.push_back(shape);
        hkpRigidBody* b = makeBody(shape, hkpMotion::MOTION_FIXED);
        // The body is placed before it is added, so it enters the broad phase at its final
        // position.
        b->setPositionAndRotation(pos, rot);
        world->addEntity(b);
        b->removeReference();
        // A bare pointer: the world now keeps the body alive, so an entry is valid as long as its
        // body stays in the world.
        bodies.push_back(b);
        return b;
    }
    // The nearest hit over every body, each tested directly.
    float bruteForce(const hkpWorldRayCastInput& r, const hkpCollidable** root) const
    {
        // One output serves all the bodies. castRay returns true when it beats the fraction
        // already stored, so the last body to return true is the nearest. With no hit the root
        // stays null.
        hkpRayCastOutput out;
        for (hkpRigidBody* b : bodies) {
            const hkpCollidable* c = b->getCollidable();
            hkpShapeRayCastInput in;
            // A shape is cast in its own space, so both ray ends are taken through the inverse of
            // the body's transform. Fractions along the ray are unchanged by this and can be
            // compared between bodies.
            in.m_from.setTransformedInversePos(*static_cast<const hkTransform*>(c->m_motion), r.m_from);
            in.m_to.setTransformedInversePos(*static_cast<const hkTransform*>(c->m_motion), r.m_to);
            in.m_from.v[3] = in.m_to.v[3] = 0.0f;
            if (c->m_shape->castRay(in, out)) {
                out.m_rootCollidable = c;
            }
        }
        *root = out.m_rootCollidable;
        return out.m_hitFraction;
    }
};

hkVector4 randomPoint(std::mt19937& rng, float extent)
{
    std::uniform_real_distribution<float> u(-extent, extent);
    // The order in which the three arguments are drawn is unspecified in C++, so the same seed can
    // give different points on another compiler. The tests that use this compare two answers for
    // the same scene and do not rely on particular positions.
    return hkVector4(u(rng), u(rng), u(rng), 0.0f);
}

TEST(WorldCast, RandomRaysAgreeWithBruteForce)
{
    CastScene s;
    // A fixed seed repeats the same scene on each run, so a ray number in a failure message can be
    // looked up again.
    std::mt19937 rng(38);
    std::uniform_real_distribution<float> size(0.3f, 2.0f);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int i = 0; i < 60; ++i) {
        hkpShape* shape = (i % 2) ? static_cast<hkpShape*>(hkCreateObject<hkpSphereShape>(size(rng)))
                                  : hkCreateObject<hkpBoxShape>(hkVector4(size(rng), size(rng), size(rng), 0), 0.0f);
        hkVector4 axis = randomPoint(rng, 1.0f);
        // Moves a point drawn at the origin away from it, since a vector of length zero cannot be
        // normalised.
        axis.v[0] += 0.01f;
        axis.normalize3();
        s.add(shape, randomPoint(rng, 30.0f), hkQuaternion(axis, angle(rng)));
    }
    int hits = 0;
    for (int i = 0; i < 300; ++i) {
        const hkpWorldRayCastInput r = ray(randomPoint(rng, 40.0f), randomPoint(rng, 40.0f));
        const hkpCollidable* expectedRoot = nullptr;
        const float expected = s.bruteForce(r, &expectedRoot);

        hkpRayCastOutput out;
        s.world->castRay(r, out);
        EXPECT_EQ(out.m_rootCollidable, expectedRoot) << "ray " << i;
        EXPECT_FLOAT_EQ(out.m_hitFraction, expected) << "ray " << i;

        // The same ray goes through the collector path, which has to find the same body and
        // fraction.
        ClosestHits closest;
        s.world->castRay(r, closest);
        EXPECT_EQ(closest.root, expectedRoot) << "ray " << i;
        EXPECT_FLOAT_EQ(closest.fraction, expected) << "ray " << i;
        hits += expectedRoot != nullptr;
    }
    EXPECT_GT(hits, 15); // the scene is dense enough to test the hit paths
}

// A box that keeps the ray its collidable's casts are handed, in its own space (a collector's
// cast of a convex shape comes here too).
struct RecordingBox : hkpBoxShape {
    RecordingBox() : hkpBoxShape(hkVector4(1, 1, 1, 0), 0.0f) {}
    // mutable because castRay is const and still has to record its input.
    mutable std::vector<hkpShapeRayCastInput> inputs;
    bool castRay(const hkpShapeRayCastInput& input, hkpShapeRayCastOutput& output) const override
    {
        inputs.push_back(input);
        return hkpBoxShape::castRay(input, output);
    }
};

// Both world casters hand a turned and moved body the ray's ends in its space to the bit: each
// lane the scalar R^T (p - t), the column's x, y and z products summed in that order, w +0.
TEST(WorldCast, ABodyIsCastWithTheRaysEndsInItsSpaceToTheBit)
{
    CastScene s;
    auto* box = hkCreateObject<RecordingBox>();
    // The axis has unit length (0.2304 + 0.36 + 0.4096 = 1) and no zero component, so the rotation
    // mixes all three coordinates.
    const hkQuaternion turn(hkVector4(0.48f, 0.6f, 0.64f, 0), 0.7f);
    hkpRigidBody* body = s.add(box, hkVector4(1.5f, -2.25f, 3.0f, 0), turn);
    const hkTransform& t = *static_cast<const hkTransform*>(body->getCollidable()->m_motion);
    // Compares bit patterns, because == would treat +0 and -0 as equal.
    const auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const auto expectLocal = [&](const hkVector4& got, const hkVector4& p, const char* what) {
        const float d[3] = {p.v[0] - t.m_translation.v[0], p.v[1] - t.m_translation.v[1], p.v[2] - t.m_translation.v[2]};
        const hkVector4* c[3] = {&t.m_rotation.m_col0, &t.m_rotation.m_col1, &t.m_rotation.m_col2};
        for (int j = 0; j < 3; ++j) {
            // Keep this grouping: float addition is not associative, and another order of the sums
            // can change the last bit.
            const float want = c[j]->v[0] * d[0] + c[j]->v[1] * d[1] + c[j]->v[2] * d[2];
            EXPECT_EQ(bits(got.v[j]), bits(want)) << what << " lane " << j;
        }
        EXPECT_EQ(bits(got.v[3]), 0u) << what;
    };
    // The w values 7 and -0 are there to be discarded: if either leaked into the local ray, the
    // check for a w of +0 would fail. The ray runs down in y close to the box's centre in x and z,
    // so it hits.
    const hkVector4 from(1.25f, 9.5f, 2.75f, 7.0f), to(1.75f, -9.5f, 3.125f, -0.0f);
    ClosestHits hits;
    s.world->castRay(ray(from, to), hits);
    hkpRayCastOutput out;
    s.world->castRay(ray(from, to), out);
    // One recorded input for each of the two casts.
    ASSERT_EQ(box->inputs.size(), 2u);
    EXPECT_EQ(hits.root, body->getCollidable());
    EXPECT_EQ(out.m_rootCollidable, body->getCollidable());
    for (const hkpShapeRayCastInput& in : box->inputs) {
        expectLocal(in.m_from, from, "from");
        expectLocal(in.m_to, to, "to");
    }
}

TEST(WorldCast, SimpleCasterKeepsNearerHitWithWorldNormal)
{
    CastScene s;
    // The near box is turned 90 degrees about y: the ray along -z enters it through its local -x
    // face, whose normal must come back as world +z.
    const hkQuaternion turn(hkVector4(0, 1, 0, 0), 1.5707964f);
    s.add(hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1, 0), 0.0f), hkVector4(0, 0, -5, 0));
    hkpRigidBody* nearBody = s.add(hkCreateObject<hkpBoxShape>(hkVector4(1, 1, 1, 0), 0.0f), hkVector4(0, 0, 5, 0), turn);
    hkpRayCastOutput out;
    s.world->castRay(ray(hkVector4(0, 0, 10, 0), hkVector4(0, 0, -10, 0)), out);
    ASSERT_EQ(out.m_rootCollidable, nearBody->getCollidable());
    // The near box spans z = 4 to 6, so a ray from z = 10 meets it after 4 of its 20 units. The
    // far box, entered at z = -4, would give 14 / 20 = 0.7.
    EXPECT_NEAR(out.m_hitFraction, 4.0f / 20.0f, 1e-5f);
    EXPECT_NEAR(out.m_normal.v[0], 0.0f, 1e-5f);
    EXPECT_NEAR(out.m_normal.v[1], 0.0f, 1e-5f);
    EXPECT_NEAR(out.m_normal.v[2], 1.0f, 1e-5f);
    EXPECT_EQ(out.m_normal.v[3], 0.0f);
}

TEST(WorldCast, FilterRejectedCollidableIsNotHit)
{
    {
        CastScene s(true);
        RejectOne* filter = s.filter;
        hkpRigidBody* a = s.add(hkCreateObject<hkpSphereShape>(1.0f), hkVector4(0, 0, 0, 0));
        hkpRigidBody* b = s.add(hkCreateObject<hkpSphereShape>(1.0f), hkVector4(5, 0, 0, 0));
        // Set after the body exists, since the filter compares the address of its collidable.
        filter->rejected = a->getCollidable();
        const hkpWorldRayCastInput r = ray(hkVector4(-10, 0, 0, 0), hkVector4(10, 0, 0, 0));
        hkpRayCastOutput out;
        s.world->castRay(r, out);
        EXPECT_EQ(out.m_rootCollidable, b->getCollidable());
        ClosestHits all;
        s.world->castRay(r, all);
        EXPECT_EQ(all.root, b->getCollidable());
        // Sphere a is nearer (9 / 20 against 14 / 20), so without the filter it would win. A
        // single call shows that the collector never heard of it.
        EXPECT_EQ(all.calls, 1);
    }
}

TEST(WorldCast, GroupAndSinglePointCastsMatchSingleCasts)
{
    CastScene s;
    std::mt19937 rng(7);
    for (int i = 0; i < 30; ++i) {
        s.add(hkCreateObject<hkpSphereShape>(2.5f), randomPoint(rng, 15.0f));
    }
    std::vector<hkpWorldRayCastInput> reqs;
    const hkVector4 origin(0.5f, -0.25f, 0.125f, 0.0f);
    for (int i = 0; i < 40; ++i) {
        // The rays share one origin, which the single-point casts below require.
        reqs.push_back(ray(origin, randomPoint(rng, 30.0f)));
    }
    std::vector<hkpRayCastOutput> single(reqs.size()), group(reqs.size());
    std::vector<ClosestHits> collectors(reqs.size()), fsp(reqs.size());
    hkpSimpleWorldRayCaster simple;
    hkpWorldRayCaster caster;
    float nearest = 1.0f;
    for (size_t i = 0; i < reqs.size(); ++i) {
        simple.castRay(*s.world->m_broadPhase, reqs[i], nullptr, single[i]);
        nearest = std::min(nearest, single[i].m_hitFraction);
    }
    simple.castRayGroup(*s.world->m_broadPhase, reqs.data(), int(reqs.size()), nullptr, group.data());
    // The caster sees the array through a base-class pointer, so it needs the size of the derived
    // type in bytes to step from one collector to the next.
    caster.castRayGroup(*s.world->m_broadPhase, reqs.data(), int(reqs.size()), nullptr, collectors.data(),
                        int(sizeof(ClosestHits)));
    caster.castRaysFromSinglePoint(*s.world->m_broadPhase, reqs.data(), int(reqs.size()), nullptr, nullptr,
                                   fsp.data(), int(sizeof(ClosestHits)));
    int hits = 0;
    for (size_t i = 0; i < reqs.size(); ++i) {
        EXPECT_EQ(group[i].m_rootCollidable, single[i].m_rootCollidable) << i;
        EXPECT_FLOAT_EQ(group[i].m_hitFraction, single[i].m_hitFraction) << i;
        EXPECT_EQ(collectors[i].root, single[i].m_rootCollidable) << i;
        EXPECT_FLOAT_EQ(collectors[i].fraction, single[i].m_hitFraction) << i;
        EXPECT_EQ(fsp[i].root, single[i].m_rootCollidable) << i;
        EXPECT_FLOAT_EQ(fsp[i].fraction, single[i].m_hitFraction) << i;
        hits += single[i].m_rootCollidable != nullptr;
    }
    EXPECT_GT(hits, 5);
    // One output for all rays from a single point: the nearest hit of any ray.
    hkpRayCastOutput one;
    simple.castRaysFromSinglePoint(*s.world->m_broadPhase, reqs.data(), int(reqs.size()), nullptr, nullptr, one);
    // Fractions are relative to each ray's own length, so the smallest fraction need not belong to
    // the hit closest to the origin.
    EXPECT_FLOAT_EQ(one.m_hitFraction, nearest);
}

TEST(WorldCast, LinearCastFindsNearestAndNeverItself)
{
    {
        CastScene s(true);
        RejectOne* filter = s.filter;
        hkpRigidBody* mover = s.add(hkCreateObject<hkpSphereShape>(1.0f), hkVector4(0, 0, 0, 0));
        hkpRigidBody* nearWall = s.add(hkCreateObject<hkpBoxShape>(hkVector4(1, 5, 5, 0), 0.0f), hkVector4(6, 0, 0, 0));
        s.add(hkCreateObject<hkpBoxShape>(hkVector4(1, 5, 5, 0), 0.0f), hkVector4(12, 0, 0, 0));
        hkpLinearCastRequest req;
        // The target is a position in the world and not an offset; the two agree here because the
        // mover starts at the origin.
        req.m_to = hkVector4(20, 0, 0, 0);

        // For a linear cast, the distance of the contact point holds the fraction of the path
        // covered. The second collector receives what the mover touches at its start.
        hkpClosestCdPointCollector cast;
        hkpClosestCdPointCollector start;
        s.world->linearCast(mover->getCollidable(), req, cast, &start);
        ASSERT_TRUE(cast.hasHit());
        EXPECT_EQ(cast.m_hitPoint.m_rootCollidableA, mover->getCollidable());
        EXPECT_EQ(cast.m_hitPoint.m_rootCollidableB, nearWall->getCollidable());
        // Sphere surface x = 1 meets the wall at x = 5 after 4 of 20 units.
        EXPECT_NEAR(cast.m_hitPoint.m_contact.getDistance(), 0.2f, 1e-3f);
        // The mover overlaps nothing at its start, and never reports itself.
        EXPECT_FALSE(start.hasHit());

        // The filter removes the near wall: the far one is hit.
        filter->rejected = nearWall->getCollidable();
        // A fresh collector is needed, since the first still holds the nearer hit.
        hkpClosestCdPointCollector cast2;
        s.world->linearCast(mover->getCollidable(), req, cast2, nullptr);
        ASSERT_TRUE(cast2.hasHit());
        EXPECT_NE(cast2.m_hitPoint.m_rootCollidableB, nearWall->getCollidable());
        // The far wall's face is at x = 11 and the sphere's surface starts at x = 1, so contact
        // comes after 10 of 20 units.
        EXPECT_NEAR(cast2.m_hitPoint.m_contact.getDistance(), 0.5f, 1e-3f);
    }
}

TEST(WorldCast, RandomLinearCastsAgreeWithBruteForce)
{
    CastScene s;
    std::mt19937 rng(340);
    std::uniform_real_distribution<float> size(0.3f, 1.5f);
    for (int i = 0; i < 50; ++i) {
        hkpShape* shape = (i % 2) ? static_cast<hkpShape*>(hkCreateObject<hkpSphereShape>(size(rng)))
                                  : hkCreateObject<hkpBoxShape>(hkVector4(size(rng), size(rng), size(rng), 0), 0.0f);
        s.add(shape, randomPoint(rng, 25.0f));
    }
    const hkpCollisionDispatcher* d = s.world->getCollisionInput()->getDispatcher();
    int hits = 0;
    for (int i = 0; i < 100; ++i) {
        // add also appends the mover to s.bodies, which is why the loop below skips it by address.
        hkpRigidBody* mover = s.add(hkCreateObject<hkpSphereShape>(0.75f), randomPoint(rng, 30.0f));
        hkpLinearCastRequest req;
        req.m_to = randomPoint(rng, 30.0f);

        // Brute force: the same linear-cast input against every other body.
        const hkpCollidable* m = mover->getCollidable();
        const hkTransform& t = *static_cast<const hkTransform*>(m->m_motion);
        hkpLinearCastCollisionInput in;
        // Copies just the base part of the input from the world; the path and tolerance are filled
        // in below.
        static_cast<hkpCollisionAgentInput&>(in) = *s.world->getCollisionInput();
        hkVector4 path;
        for (int k = 0; k < 4; ++k) {
            // The request gives a target position, but the agent functions work with the
            // displacement from the body's present position.
            path.v[k] = req.m_to.v[k] - t.getTranslation().v[k];
        }
        in.setPathAndTolerance(path, 0.0f);
        in.m_config = s.world->getCollisionInput()->m_config;
        hkpClosestCdPointCollector expected;
        for (hkpRigidBody* b : s.bodies) {
            const hkpCollidable* c = b->getCollidable();
            if (c == m) {
                continue;
            }
            // Pairs of shape types without a linear-cast function are passed over.
            if (auto f = d->getLinearCastFunc(m->m_shape->getType(), c->m_shape->getType())) {
                f(*m, *c, in, expected, nullptr);
            }
        }

        hkpClosestCdPointCollector got;
        s.world->linearCast(m, req, got, nullptr);
        // Must stop the test on a mismatch, because the comparisons below read a hit from both
        // collectors.
        ASSERT_EQ(got.hasHit(), expected.hasHit()) << "cast " << i;
        if (expected.hasHit()) {
            ++hits;
            EXPECT_EQ(got.m_hitPoint.m_rootCollidableB, expected.m_hitPoint.m_rootCollidableB) << "cast " << i;
            EXPECT_FLOAT_EQ(got.m_hitPoint.m_contact.getDistance(), expected.m_hitPoint.m_contact.getDistance())
                << "cast " << i;
        }
        s.world->removeEntity(mover);
        // Removes the mover's entry, which is the last one added. removeEntity released the body,
        // so leaving the pointer would have the next round read a dead body.
        s.bodies.pop_back();
    }
    EXPECT_GT(hits, 10);
}

TEST(WorldCast, WorldBuildsTheWeldingTableFromItsThresholds)
{
    Env env;
    hkpWorldCinfo info = discreteInfo();
    info.m_snapCollisionToConvexEdgeThreshold = 0.524f;
    info.m_snapCollisionToConcaveEdgeThreshold = 0.698f;
    hkpWorld* world = new hkpWorld(info);
    // Creating the world is enough to fill the table; no cast is needed. In this row the two snap
    // directions are the angles 0 and pi. The limits are cos(0.524), about 0.866, from the convex
    // threshold, and cos(pi - 0.698), about -0.766, from the concave one.
    const hkpWeldingUtility::SectorRow& r = weldingSectorTable[15];
    EXPECT_FLOAT_EQ(r.m_snap0Cos, 1.0f);
    EXPECT_FLOAT_EQ(r.m_snap0Sin, 0.0f);
    EXPECT_FLOAT_EQ(r.m_snap0Limit, std::cos(0.524f));
    EXPECT_NEAR(r.m_rejectLimit, std::cos(3.1415927f - 0.698f), 1e-6f);
    EXPECT_FLOAT_EQ(r.m_snap1Cos, -1.0f);
    EXPECT_FLOAT_EQ(r.m_snap1Sin, 0.0f);
    delete world;
}

} // namespace
