/*
 * Draws random shapes and poses from fixed seeds, works out the expected contact independently,
 * and compares it with what the dispatcher and its agents report. makeShape keeps the parameters
 * each shape was built from, coreOf carries them into world space, closest finds the nearest pair
 * of two cores, and expectations adds the radii to get distance, normal and position. Only the
 * first test needs those reference values; the others check swapped order, registration and
 * overlapping poses. A pair added to kPairs also needs its combination of cores, in that order, to
 * be covered by closest.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpMultiSphereShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"
#include "physics/agents/PrimitiveAgentTestSupport.h"

// Every primitive pair type at random separated poses against double-precision closest points:
// each record's statics (both orders), the agents' members and collide must report a point
// exactly when the pair is within range, with the reference distance, the unit normal from B
// towards A, and the position on B's grown surface.

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {

// A shape with its reference geometry: the closest point of its core (the shape before the
// convex radius) to a world point is found through these.
struct RandomShape {
    // The tests pass the raw pointer to ShapeBody, so the RandomShape is declared before the body
    // and outlives it.
    std::unique_ptr<hkpShape> shape;
    enum Kind { SPHERE, CAPSULE, BOX, TRIANGLE, MULTI_SPHERE } kind;
    // Stays 0 for a multi-sphere, whose radii are held per sphere.
    float radius = 0; // convex radius (sphere: its radius)
    // In the shape's own space; makeShape fills only the entries its kind uses.
    hkVector4 p[3];   // capsule ends, triangle corners, box half extents in p[0]
    // Multi-sphere only: centre in x, y, z and that sphere's radius in w.
    std::vector<hkVector4> spheres;
};

float uniform(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// The three draws are constructor arguments, whose evaluation order C++ leaves open, so a seed and
// trial number identify the same pose only under the same toolchain.
hkVector4 randomPoint(std::mt19937& rng, float s)
{
    return hkVector4(uniform(rng, -s, s), uniform(rng, -s, s), uniform(rng, -s, s));
}

// The parameters are stored beside the shape so that the reference geometry never has to be read
// back from the object under test.
RandomShape makeShape(RandomShape::Kind kind, std::mt19937& rng)
{
    RandomShape s;
    s.kind = kind;
    switch (kind) {
    case RandomShape::SPHERE:
        s.radius = uniform(rng, 0.05f, 1.0f);
        s.shape = std::make_unique<hkpSphereShape>(s.radius);
        break;
    case RandomShape::CAPSULE: {
        s.radius = uniform(rng, 0.05f, 0.5f);
        hkVector4 dir = randomPoint(rng, 1);
        dir.normalize3();
        // mostly ordinary lengths, sometimes very short axes
        const float half = (rng() % 5 == 0) ? uniform(rng, 0.002f, 0.02f) : uniform(rng, 0.1f, 1.5f);
        // The ends lie symmetrically about the local origin: half = 0.5 gives an axis of length 1
        // centred on the body's translation.
        s.p[0].setMul4(-half, dir);
        s.p[1].setMul4(half, dir);
        s.shape = std::make_unique<hkpCapsuleShape>(s.p[0], s.p[1], s.radius);
        break;
    }
    case RandomShape::BOX:
        s.radius = uniform(rng, 0.0f, 0.2f);
        s.p[0].set(uniform(rng, 0.1f, 1.5f), uniform(rng, 0.1f, 1.5f), uniform(rng, 0.1f, 1.5f));
        s.shape = std::make_unique<hkpBoxShape>(s.p[0], s.radius);
        break;
    case RandomShape::TRIANGLE:
        s.radius = uniform(rng, 0.0f, 0.2f);
        // Redraws until the cross product of two edges, which is twice the area, reaches 0.3, so
        // the area is at least 0.15. A thinner triangle would have a poorly determined plane.
        do {
            for (auto& v : s.p) {
                v = randomPoint(rng, 2);
            }
        } while ((D3(s.p[1]) - D3(s.p[0])).cross(D3(s.p[2]) - D3(s.p[0])).len() < 0.3);
        s.shape = std::make_unique<hkpTriangleShape>(s.p[0], s.p[1], s.p[2], s.radius);
        break;
    case RandomShape::MULTI_SPHERE: {
        const int n = 1 + int(rng() % 8);
        for (int i = 0; i < n; ++i) {
            hkVector4 c = randomPoint(rng, 1);
            // The order of the spheres matters later: expected points are built in this order and
            // compared with the reported ones by index.
            c.v[3] = uniform(rng, 0.05f, 0.4f);
            s.spheres.push_back(c);
        }
        s.shape = std::make_unique<hkpMultiSphereShape>(s.spheres.data(), n);
        break;
    }
    }
    return s;
}

// The core closest pair of a convex shape (world transform t) to another core given as a point,
// segment or triangle in world space: returns {point on this core, point on the other}.
struct Core {
    // Selects the valid members: v[0] to v[n - 1] in world space for 1 to 3, or t and half for a
    // box, which stays in its own space.
    int n; // 1 point, 2 segment, 3 triangle; 0 box
    D3 v[3];
    hkTransform t;
    D3 half;
};

// The sphere index matters only for a multi-sphere, where each sphere is treated as a point core
// of its own. Radii are left out here and applied in expectations.
Core coreOf(const RandomShape& s, const hkTransform& t, int sphere = 0)
{
    Core c;
    c.t = t;
    switch (s.kind) {
    case RandomShape::SPHERE:
        c.n = 1;
        c.v[0] = D3(t.m_translation);
        break;
    case RandomShape::CAPSULE:
        c.n = 2;
        c.v[0] = worldD3(t, s.p[0]);
        c.v[1] = worldD3(t, s.p[1]);
        break;
    case RandomShape::TRIANGLE:
        c.n = 3;
        for (int i = 0; i < 3; ++i) {
            c.v[i] = worldD3(t, s.p[i]);
        }
        break;
    case RandomShape::BOX:
        c.n = 0;
        c.half = D3(s.p[0]);
        break;
    case RandomShape::MULTI_SPHERE:
        c.n = 1;
        c.v[0] = worldD3(t, s.spheres[size_t(sphere)]);
        break;
    }
    return c;
}

D3 boxClosest(const Core& box, const D3& p)
{
    // into box space (orthonormal rotation), clamp, back
    const hkRotation& r = box.t.m_rotation;
    // The columns are orthonormal, so dotting with them applies the inverse rotation without
    // building a matrix.
    const D3 rel = p - D3(box.t.m_translation);
    D3 local(rel.dot(D3(r.getColumn(0))), rel.dot(D3(r.getColumn(1))), rel.dot(D3(r.getColumn(2))));
    // With half extents (1, 1, 1), local (3, 0.5, 0) becomes (1, 0.5, 0) on a face. A point inside
    // the box is unchanged, which gives core distance 0, and expectations then drops the pose.
    local.x = std::clamp(local.x, -box.half.x, box.half.x);
    local.y = std::clamp(local.y, -box.half.y, box.half.y);
    local.z = std::clamp(local.z, -box.half.z, box.half.z);
    return D3(box.t.m_translation) + D3(r.getColumn(0)) * local.x + D3(r.getColumn(1)) * local.y +
           D3(r.getColumn(2)) * local.z;
}

// Closest pair {on a, on b} of two cores (the box only against a point).
DPair closest(const Core& a, const Core& b)
{
    if (a.n == 1 && b.n == 0) return {a.v[0], boxClosest(b, a.v[0])};
    if (a.n == 1 && b.n == 1) return {a.v[0], b.v[0]};
    if (a.n == 1 && b.n == 2) return {a.v[0], closestOnSegment(a.v[0], b.v[0], b.v[1])};
    if (a.n == 1 && b.n == 3) return {a.v[0], closestOnTriangle(a.v[0], b.v[0], b.v[1], b.v[2])};
    if (a.n == 2 && b.n == 2) return segmentSegment(a.v[0], a.v[1], b.v[0], b.v[1]);
    if (a.n == 2 && b.n == 3) return segmentTriangle(a.v[0], a.v[1], b.v[0], b.v[1], b.v[2]);
    // ADD_FAILURE marks the test as failed but does not leave the function, so a pair still has to
    // be returned.
    ADD_FAILURE() << "no reference for cores " << a.n << ", " << b.n;
    return {};
}

struct Expected {
    double distance; // between the grown surfaces
    D3 normal;       // from B towards A
    D3 position;     // on B's grown surface
    // Distance before the radii are taken off; it tells expectMatches how well the normal is
    // determined.
    double coreDistance;
};

void expectMatches(const hkContactPoint& got, const Expected& e, const std::string& what)
{
    // A failed ASSERT returns from this helper only; the calling test carries on with its next
    // point.
    ASSERT_TRUE(got.m_position.isOk4() && got.m_separatingNormal.isOk4()) << what;
    EXPECT_TRUE(got.m_separatingNormal.isNormalized3(1e-4f)) << what;
    const double tol = 5e-4;
    EXPECT_NEAR(got.getDistance(), e.distance, tol) << what;
    // A point error tilts the normal by about error / coreDistance: 1e-4 at 0.05 gives 2e-3, the
    // tolerance below. The position shares this limit because it is offset along the normal. The
    // distance is checked regardless.
    if (e.coreDistance > 0.05) {
        EXPECT_NEAR(got.m_separatingNormal.v[0], e.normal.x, 2e-3) << what;
        EXPECT_NEAR(got.m_separatingNormal.v[1], e.normal.y, 2e-3) << what;
        EXPECT_NEAR(got.m_separatingNormal.v[2], e.normal.z, 2e-3) << what;
        EXPECT_NEAR(got.m_position.v[0], e.position.x, 2e-3) << what;
        EXPECT_NEAR(got.m_position.v[1], e.position.y, 2e-3) << what;
        EXPECT_NEAR(got.m_position.v[2], e.position.z, 2e-3) << what;
    }
}

struct PairType {
    const char* name;
    RandomShape::Kind a, b;
};

// The first kind is body A throughout, which fixes what counts as the normal and the swapped
// order. Pairs of equal kinds skip the swapped checks.
const PairType kPairs[] = {
    {"sphere-sphere", RandomShape::SPHERE, RandomShape::SPHERE},
    {"sphere-capsule", RandomShape::SPHERE, RandomShape::CAPSULE},
    {"sphere-box", RandomShape::SPHERE, RandomShape::BOX},
    {"sphere-triangle", RandomShape::SPHERE, RandomShape::TRIANGLE},
    {"capsule-capsule", RandomShape::CAPSULE, RandomShape::CAPSULE},
    {"capsule-triangle", RandomShape::CAPSULE, RandomShape::TRIANGLE},
    {"multisphere-triangle", RandomShape::MULTI_SPHERE, RandomShape::TRIANGLE},
};

// What the pair should report at this pose, one entry per sphere for multi-spheres; false when a
// case sits too close to a bound (range or contact) to judge in single precision.
bool expectations(const RandomShape& sa, const hkTransform& ta, const RandomShape& sb, const hkTransform& tb,
                  float tolerance, std::vector<Expected>& out)
{
    const int n = sa.kind == RandomShape::MULTI_SPHERE ? int(sa.spheres.size()) : 1;
    for (int i = 0; i < n; ++i) {
        const Core ca = coreOf(sa, ta, i), cb = coreOf(sb, tb);
        const DPair cp = closest(ca, cb);
        const double ra = sa.kind == RandomShape::MULTI_SPHERE ? sa.spheres[size_t(i)].v[3] : sa.radius;
        const double core = cp.dist();
        Expected e;
        e.coreDistance = core;
        // Core distance 1.0 with radii 0.3 and 0.1 leaves 0.6 between the surfaces, and the
        // position lies 0.1 from B's core.
        e.distance = core - ra - sb.radius;
        // One borderline sphere drops the whole pose, because the number of points has to match
        // exactly. With tolerance 0.5, a distance of 0.499 is dropped while 0.497 is kept and
        // expected. Entries from earlier spheres may already be in out, so the caller must ignore
        // it on false.
        if (e.distance < 0.01 || std::fabs(e.distance - tolerance) < 2e-3) {
            return false; // separated poses only, away from the range bound
        }
        // The check above leaves core at 0.01 or more, as the radii are not negative, so the
        // division is well defined.
        e.normal = (cp.a - cp.b) * (1 / core);
        e.position = cp.b + e.normal * sb.radius;
        // A pose out of range is still judged: it leaves out empty, and the agents must then
        // report nothing.
        if (e.distance < tolerance) {
            out.push_back(e);
        }
    }
    return true;
}

class PrimitiveAgentsReference : public ::testing::Test {
protected:
    // Declared before the dispatcher, so it is constructed first and destroyed last, and the
    // dispatcher lives entirely within the scope.
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
};

} // namespace

TEST_F(PrimitiveAgentsReference, ClosestPointsOfEveryPairTypeAtRandomSeparatedPoses)
{
    std::mt19937 rng(2025);
    for (const PairType& pt : kPairs) {
        // Poses that pass the filter, and those among them that expect at least one point.
        int judged = 0, withPoint = 0;
        for (int trial = 0; trial < 1500; ++trial) {
            const RandomShape sa = makeShape(pt.a, rng), sb = makeShape(pt.b, rng);
            const hkTransform ta = randomTransform(rng, 2.0f), tb = randomTransform(rng, 0.5f);
            const float tolerance = uniform(rng, 0.0f, 1.5f);
            std::vector<Expected> want;
            // All random draws of a trial come before this point, so skipping one does not shift
            // the trials that follow.
            if (!expectations(sa, ta, sb, tb, tolerance, want)) {
                continue;
            }
            ++judged;
            withPoint += want.empty() ? 0 : 1;
            ShapeBody A(sa.shape.get(), ta), B(sb.shape.get(), tb);
            const std::string what = std::string(pt.name) + " trial " + std::to_string(trial);

            // the statics of the (A, B) record
            const auto pts = d.closestPoints(A.body, B.body, tolerance);
            // Must be an ASSERT: the loop below indexes want by the size of pts.
            ASSERT_EQ(pts.size(), want.size()) << what;
            for (size_t i = 0; i < pts.size(); ++i) {
                expectMatches(pts[i].m_contact, want[i], what);
                EXPECT_EQ(pts[i].m_cdBodyA, &A.body);
                EXPECT_EQ(pts[i].m_cdBodyB, &B.body);
            }
            // the reversed pair through the swapped record: the flipped points, bodies swapped back
            if (pt.a != pt.b) {
                const auto rev = d.closestPoints(B.body, A.body, tolerance);
                ASSERT_EQ(rev.size(), pts.size()) << what;
                for (size_t i = 0; i < rev.size(); ++i) {
                    // Much tighter than the reference tolerances, since this compares two routes
                    // through the tested code and not single with double precision.
                    expectSamePoint(rev[i].m_contact, flipped(pts[i].m_contact), 1e-6f, what.c_str());
                    EXPECT_EQ(rev[i].m_cdBodyA, &B.body);
                }
            }
            // the members of both agents equal the statics
            {
                AgentRun run(d, A.body, B.body, tolerance);
                AllPointsCollector c;
                run.agent->getClosestPoints(A.body, B.body, run.input, c);
                ASSERT_EQ(c.points.size(), pts.size()) << what;
                for (size_t i = 0; i < pts.size(); ++i) {
                    expectSamePoint(c.points[i].m_contact, pts[i].m_contact, 1e-6f, what.c_str());
                }
                hkpFlagCdBodyPairCollector pen;
                run.agent->getPenetrations(A.body, B.body, run.input, pen);
                // Judged poses are at least 0.01 apart, so a hit here is wrong whatever the
                // tolerance.
                EXPECT_FALSE(pen.hasHit()) << what;
                EXPECT_FALSE(d.penetrates(A.body, B.body)) << what;
                // collide reports points within range only, each with a finite unit normal
                for (const auto& p : run.collide(A.body, B.body)) {
                    EXPECT_LT(p.m_contact.getDistance(), tolerance) << what;
                    EXPECT_TRUE(p.m_contact.m_separatingNormal.isNormalized3(1e-4f)) << what;
                    EXPECT_TRUE(p.m_contact.m_position.isOk3()) << what;
                }
            }
            if (pt.a != pt.b) {
                // The agent is created for (B, A), so its points must be the flipped (A, B) points
                // already checked against the reference.
                AgentRun run(d, B.body, A.body, tolerance);
                AllPointsCollector c;
                run.agent->getClosestPoints(B.body, A.body, run.input, c);
                ASSERT_EQ(c.points.size(), pts.size()) << what;
                for (size_t i = 0; i < pts.size(); ++i) {
                    expectSamePoint(c.points[i].m_contact, flipped(pts[i].m_contact), 1e-6f, what.c_str());
                }
            }
        }
        // Keeps the loop from passing by skipping: of 1500 trials, more than 600 must be judged
        // and more than 50 must expect a point.
        EXPECT_GT(judged, 600) << pt.name;
        EXPECT_GT(withPoint, 50) << pt.name;
    }
}

TEST_F(PrimitiveAgentsReference, SwappedCollideEqualsTheFlippedPointsWithTheSameIds)
{
    // Results are compared only with each other, so no pose is filtered out and overlapping ones
    // count too.
    std::mt19937 rng(77);
    for (const PairType& pt : kPairs) {
        if (pt.a == pt.b) {
            continue;
        }
        for (int trial = 0; trial < 300; ++trial) {
            const RandomShape sa = makeShape(pt.a, rng), sb = makeShape(pt.b, rng);
            const hkTransform ta = randomTransform(rng, 1.5f), tb = randomTransform(rng, 0.5f);
            ShapeBody A(sa.shape.get(), ta), B(sb.shape.get(), tb);
            // Each order gets its own agent with the same tolerance and exactly one collide call,
            // so the contact ids of the two runs can be compared one to one.
            AgentRun normal(d, A.body, B.body, 0.5f), swapped(d, B.body, A.body, 0.5f);
            const auto n = normal.collide(A.body, B.body);
            const auto s = swapped.collide(B.body, A.body);
            ASSERT_EQ(n.size(), s.size()) << pt.name << " " << trial;
            for (size_t i = 0; i < n.size(); ++i) {
                expectSamePoint(s[i].m_contact, flipped(n[i].m_contact), 1e-6f, pt.name);
                EXPECT_EQ(s[i].m_contactPointId, n[i].m_contactPointId);
                EXPECT_TRUE(n[i].m_contact.m_separatingNormal.isNormalized3(1e-4f)) << pt.name << " " << trial;
                EXPECT_TRUE(n[i].m_contact.m_position.isOk3());
            }
            EXPECT_EQ(normal.cleanup(), swapped.cleanup());
        }
    }
}

TEST_F(PrimitiveAgentsReference, RegistrationPutsTheSwappedRecordFirst)
{
    // The five pairs of unlike kinds from kPairs, as shape type ids in normal order.
    struct Reg {
        int a, b;
    } regs[] = {{HK_SHAPE_SPHERE, HK_SHAPE_CAPSULE},   {HK_SHAPE_SPHERE, HK_SHAPE_TRIANGLE},
                {HK_SHAPE_SPHERE, HK_SHAPE_BOX},       {HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE},
                {HK_SHAPE_MULTI_SPHERE, HK_SHAPE_TRIANGLE}};
    for (const Reg& r : regs) {
        const int normal = d.dispatcher.getAgent2Index(r.a, r.b, false);
        const int swapped = d.dispatcher.getAgent2Index(r.b, r.a, false);
        // The two records must be neighbours: if the swapped one has index 4, the normal one has
        // index 5.
        EXPECT_EQ(swapped + 1, normal) << r.a << "," << r.b;
        EXPECT_EQ(d.dispatcher.getAgent2FuncByIndex(swapped).m_isFlipped, 1);
        EXPECT_EQ(d.dispatcher.getAgent2FuncByIndex(normal).m_isFlipped, 0);
        EXPECT_EQ(d.dispatcher.getAgent2FuncByIndex(normal).m_isPredictive, 0);
    }
}

TEST_F(PrimitiveAgentsReference, OverlappingPosesGiveFinitePointsWithUnitNormals)
{
    std::mt19937 rng(4711);
    for (const PairType& pt : kPairs) {
        for (int trial = 0; trial < 400; ++trial) {
            const RandomShape sa = makeShape(pt.a, rng), sb = makeShape(pt.b, rng);
            const hkTransform ta = randomTransform(rng, 0.4f), tb = randomTransform(rng, 0.2f);
            ShapeBody A(sa.shape.get(), ta), B(sb.shape.get(), tb);
            // Gathers the points of both static orders and of collide, so one loop applies the
            // same checks to them. A pose without points is accepted.
            std::vector<hkContactPoint> all;
            for (const auto& p : d.closestPoints(A.body, B.body, 0.2f)) all.push_back(p.m_contact);
            for (const auto& p : d.closestPoints(B.body, A.body, 0.2f)) all.push_back(p.m_contact);
            AgentRun run(d, A.body, B.body, 0.2f);
            for (const auto& p : run.collide(A.body, B.body)) all.push_back(p.m_contact);
            for (const hkContactPoint& p : all) {
                ASSERT_TRUE(p.m_position.isOk3()) << pt.name << " " << trial;
                ASSERT_TRUE(std::isfinite(p.getDistance())) << pt.name << " " << trial;
                // Only the form of the result is checked, with a looser unit-length bound than for
                // separated poses: when cores touch or cross, the closest points no longer define
                // a direction.
                ASSERT_TRUE(p.m_separatingNormal.isNormalized3(1e-3f)) << pt.name << " " << trial;
                EXPECT_LT(p.getDistance(), 0.2f);
            }
        }
    }
}
