/*
 * Checks box against box collision from the manifold record up to the agent that the dispatcher
 * picks. The first tests write feature pairs into a record by hand and look at its bytes, its add
 * and remove rules and its completeness flag. The later ones place two boxes at poses whose gaps
 * and normals can be worked out on paper, run a collision, and compare the contacts written, the
 * entries kept and the ids asked of or given back to the contact manager. Two tests drive the pair
 * collider directly, because they need a starting manifold that a normal run would not leave
 * behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/agent/hkpBoxBoxAgent.h"
#include "physics/agents/agent/hkpGskfAgent.h"
#include "physics/agents/primitive/hkpBoxPairCollider.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpBoxShape.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {

// The axis is normalised on a copy, so callers may pass any length but zero. The angle is in
// radians.
hkTransform pose(const hkVector4& axis, float angle, float x, float y, float z)
{
    hkVector4 a = axis;
    a.normalize3();
    hkTransform t;
    t.m_rotation.set(hkQuaternion(a, angle));
    t.m_translation.set(x, y, z, 0);
    return t;
}

// The cast is unchecked, so the run must hold a box-box agent, which boxes too thin for the
// tolerance do not get. The result refers to the agent's own record, so a reference kept across
// collide calls shows the later state.
hkpBoxPairManifold& manifoldOf(AgentRun& run)
{
    return static_cast<hkpBoxBoxAgent*>(run.agent)->m_manifold;
}

// The entries' ids, in order.
std::vector<hkContactPointId> idsOf(const hkpBoxPairManifold& m)
{
    std::vector<hkContactPointId> ids;
    for (int i = 0; i < m.m_numPoints; ++i) {
        ids.push_back(m.m_points[i].m_contactPointId);
    }
    return ids;
}

// Edge pairs carry a feature A of 16 or more, so the bound of 6 leaves just the corner-on-face
// entries. The tests hold this count against m_numFacePoints, which the record stores separately.
int faceEntries(const hkpBoxPairManifold& m)
{
    int n = 0;
    for (int i = 0; i < m.m_numPoints; ++i) {
        n += m.m_points[i].m_featureA <= 6 ? 1 : 0;
    }
    return n;
}

// Takes ints so that ids can be computed in place, and narrows them to bytes. The contact id may
// be left out because looking up a pair ignores it.
hkpBoxFeaturePair fp(int a, int b, int id = 0)
{
    return {uint8_t(a), uint8_t(b), hkContactPointId(id)};
}

// Two boxes of half extents hA and hB (convex radius 0): A on poseA, B on poseB.
struct BoxPairFixture {
    // The shapes must stay declared before the bodies: members are built in this order, and the
    // bodies are given the shapes' addresses.
    hkpBoxShape boxA, boxB;
    ShapeBody a, b;
    BoxPairFixture(const hkVector4& hA, const hkVector4& hB, const hkTransform& poseA, const hkTransform& poseB)
        : boxA(hA, 0.0f), boxB(hB, 0.0f), a(&boxA, poseA), b(&boxB, poseB)
    {
    }
};

// Half extents, so the cube has edges of length 1. With A at the origin its top is at z = 0.5, and
// an untilted B at z = 1 + gap has its bottom at 0.5 + gap.
const hkVector4 kUnit(0.5f, 0.5f, 0.5f);
const hkVector4 kZ(0, 0, 1);

} // namespace

// ------------------------------------------------------------------ the manifold record

TEST(BoxPairManifold, RecordIsByteExact)
{
    hkpBoxPairManifold m;
    // Filling with a nonzero pattern first makes the zero ids checked below prove that init wrote
    // them, not that the memory happened to be clear.
    std::memset(static_cast<void*>(&m), 0xCD, sizeof m);
    m.init();
    ASSERT_EQ(m.addPoint(fp(2, 0x28, 0x1234)), 0);
    ASSERT_EQ(m.addPoint(fp(0x13, 0x62, 0xBEEF)), 1);
    m.m_numFacePoints = 1;
    m.m_isComplete = 1;
    m.m_hasReferenceNormal = 1;
    m.m_referenceNormal.set(0, 0, -1, 0);
    m.m_packedReferenceNormal = hkVector4(0, 0, -1, 0).packToBytes();

    // Layout checked here: eight entries of 4 bytes (feature A, feature B, id with the low byte
    // first), four one-byte fields from 32, the packed normal at 36 and the float normal at 48. Id
    // 0x1234 thus appears as 0x34, 0x12.
    unsigned char bytes[64];
    std::memcpy(bytes, &m, 64);
    const unsigned char head[] = {2, 0x28, 0x34, 0x12, 0x13, 0x62, 0xEF, 0xBE};
    EXPECT_EQ(0, std::memcmp(bytes, head, sizeof head));
    for (int i = 8; i < 32; i += 4) { // ids of unused entries cleared by init
        EXPECT_EQ(bytes[i + 2], 0) << i;
        EXPECT_EQ(bytes[i + 3], 0) << i;
    }
    EXPECT_EQ(bytes[32], 1); // numFacePoints
    EXPECT_EQ(bytes[33], 2); // numPoints
    EXPECT_EQ(bytes[34], 1); // isComplete
    EXPECT_EQ(bytes[35], 1); // hasReferenceNormal
    // x, y, w pack to 128; z = -1 to floor(-116.36363 + 128.5) = 12
    const unsigned char packed[] = {0x80, 0x80, 0x0C, 0x80};
    EXPECT_EQ(0, std::memcmp(bytes + 36, packed, 4));
    float normal[4];
    std::memcpy(normal, bytes + 48, 16);
    EXPECT_EQ(normal[2], -1.0f);
    // read back as (b - 128) x 0.00859375
    const hkVector4 back = m.unpackReferenceNormal();
    EXPECT_EQ(back.v[0], 0.0f);
    // Packing loses precision: -1 became byte 12, and (12 - 128) x 0.00859375 = -0.996875. The
    // float normal above keeps exactly -1.
    EXPECT_EQ(back.v[2], -116 * 0.00859375f);
}

TEST(BoxPairManifold, AddRemoveAndNinthPoint)
{
    hkpBoxPairManifold m;
    m.init();
    for (int i = 0; i < 8; ++i) {
        // The B features run 0x00, 0x20 up to 0xE0, so all eight pairs differ although the A
        // features repeat after three. Ids 100 to 107 show later which entry sits where.
        EXPECT_EQ(m.addPoint(fp(0x10 | (i % 3), 0x20 * i, 100 + i)), i);
    }
    EXPECT_EQ(m.addPoint(fp(5, 0x40)), -1) << "a ninth point is never added";
    EXPECT_EQ(m.m_numPoints, 8);
    EXPECT_EQ(m.addPoint(fp(0x11, 0x20, 999)), -1) << "present (the id is not compared)";
    EXPECT_TRUE(m.findFeaturePair(fp(0x12, 0x40, 7)));

    m.m_isComplete = 1;
    // Removal fills the hole with the last entry, so order is not kept, and a loop that removes as
    // it goes must look at the same index again. It also clears the completeness flag, since the
    // lost point may have closed an edge.
    EXPECT_EQ(m.removePoint(2), 2);
    EXPECT_EQ(m.m_isComplete, 0);
    EXPECT_EQ(m.m_numPoints, 7);
    EXPECT_EQ(m.m_points[2].m_contactPointId, 107) << "the last entry moved into the hole";
    EXPECT_EQ(m.m_points[1].m_contactPointId, 101);
    EXPECT_FALSE(m.findFeaturePair(fp(0x12, 0x40)));
}

TEST(BoxPairManifold, CompletenessCountsEveryTouchedEdgeTwice)
{
    // B's bottom face (z negative) against A's top face: three corners, then the two edge pairs that close the fourth
    // corner's edges on B while touching one edge of A twice.
    const hkpBoxFeaturePair c1 = fp(2, 0x20), c2 = fp(2, 0xA0), c3 = fp(2, 0xE0), c4 = fp(2, 0x60);
    const hkpBoxFeaturePair e1 = fp(0x10, 0x61), e2 = fp(0x10, 0xE0), e3 = fp(0x11, 0xE0);
    // Worked through: corners 0x20, 0xA0 and 0xE0 touch the edges between them twice, but the two
    // edges leading to the absent corner 0x60 once each. The pairs with 0x61 and 0xE0 supply those
    // second touches on B. Both use A's edge 0x10, so that is touched twice as well and the
    // outline is closed; with 0x10 and 0x11 instead, each of A's edges stays at one.
    struct Case {
        const char* what;
        std::vector<hkpBoxFeaturePair> entries;
        int numFacePoints;
        // The flag before the call. It starts at 1 for three corners, to show that the update can
        // clear it, and at 1 for two entries, where it has to be left alone.
        uint8_t before;
        uint8_t want;
    } cases[] = {
        {"two entries change nothing", {c1, c2}, 2, 1, 1},
        {"four face points close it", {c1, c2, c3, c4}, 4, 0, 1},
        {"three corners leave two edges once", {c1, c2, c3}, 3, 1, 0},
        {"the closing edges on B, A's edge twice", {c1, c2, c3, e1, e2}, 3, 0, 1},
        {"one closing edge is not enough", {c1, c2, c3, e1}, 3, 0, 0},
        {"A's edges once each stay open", {c1, c2, c3, e1, fp(0x11, 0xE0)}, 3, 0, 0},
        {"an edge pair touching both edges of A once", {e2, e3, fp(0x10, 0xE1)}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hkpBoxPairManifold m;
        m.init();
        for (const auto& e : c.entries) {
            ASSERT_GE(m.addPoint(e), 0);
        }
        // Set by hand, because adding a point does not maintain this count.
        m.m_numFacePoints = uint8_t(c.numFacePoints);
        m.m_isComplete = c.before;
        m.updateCompleteness(0x20, 0x20);
        EXPECT_EQ(m.m_isComplete, c.want);
    }
}

TEST(BoxFeatureIds, VertexIdsSignsAndDominantAxis)
{
    using namespace hkpBoxFeatureIds;
    // Bits 0x80, 0x40 and 0x20 mark a negative x, y and z, and bit 0x08 a negative second
    // argument. Here x and z are negative: 0x80 + 0x20 = 0xA0. In the next line y and the side
    // are: 0x40 + 0x08 = 0x48.
    EXPECT_EQ(makeVertexId(hkVector4(-1, 2, -0.5f), 1.0f), 0xA0);
    EXPECT_EQ(makeVertexId(hkVector4(1, -2, 0.5f), -1.0f), 0x48);
    EXPECT_EQ(makeVertexId(hkVector4(0.0f, -0.0f, 0), 1.0f), 0x00) << "zero lanes are positive";
    const hkVector4 s = vertexSigns(0x88);
    EXPECT_EQ(s.v[0], -1.0f);
    EXPECT_EQ(s.v[1], 1.0f);
    EXPECT_EQ(s.v[3], 0.0f);
    EXPECT_EQ(faceSideSign(0x88), -1.0f);
    EXPECT_EQ(faceSideSign(0xE0), 1.0f);
    // Ties do not simply go to the lowest axis: y wins against x and against z, while x wins
    // against z.
    struct {
        hkVector4 v;
        int axis;
    } ties[] = {
        {{1, 1, 0}, 1}, {{1, 0.5f, 1}, 0}, {{0, 1, 1}, 1}, {{0.2f, 0.1f, 0.3f}, 2}, {{2, 1, 1}, 0},
    };
    for (const auto& t : ties) {
        EXPECT_EQ(dominantAxis(t.v), t.axis) << t.v.v[0] << " " << t.v.v[1] << " " << t.v.v[2];
    }
}

// ------------------------------------------------------------------ the agent

TEST(BoxBoxAgent, ThinBoxesGoToTheConvexAgent)
{
    // Declared first, so it is destroyed last, after the dispatcher and the runs that follow it.
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    // 1.999 x 0.5 rounds to the same float as 0.9995: at that tolerance the box is too thin.
    const float boundary = 0.9995f;
    // The thinnest half extent of either box decides: 1.999 x 0.5 = 0.9995 must be greater than
    // the tolerance for the box agent, and equality already goes to the convex one. In the fifth
    // row a radius of 0.5 added to the extent would give 1.999 and keep the box agent, so that row
    // shows it is left out.
    struct Case {
        hkVector4 hA, hB;
        float radiusA;
        float tolerance;
        bool convex;
    } cases[] = {
        {{0.5f, 2, 2}, {1, 1, 1}, 0.0f, 1.0f, true},
        {{0.5f, 2, 2}, {1, 1, 1}, 0.0f, boundary, true},
        {{0.5f, 2, 2}, {1, 1, 1}, 0.0f, std::nextafter(boundary, 0.0f), false},
        {{1, 1, 1}, {2, 0.5f, 2}, 0.0f, 1.0f, true},
        {{0.5f, 2, 2}, {1, 1, 1}, 0.5f, 1.0f, true}, // the convex radius does not count
        {{1, 1, 1}, {1, 1, 1}, 0.0f, 0.1f, false},
    };
    for (const Case& c : cases) {
        hkpBoxShape boxA(c.hA, c.radiusA), boxB(c.hB, 0.0f);
        ShapeBody a(&boxA, translation(0, 0, 0)), b(&boxB, translation(0, 0, 3));
        // The depths differ, and the smaller belongs to B, so taking A's value or the larger one
        // would show up below.
        a.body.m_allowedPenetrationDepth = 0.3f;
        b.body.m_allowedPenetrationDepth = 0.2f;
        AgentRun run(d, a.body, b.body, c.tolerance);
        ASSERT_NE(run.agent, nullptr);
        EXPECT_EQ(dynamic_cast<hkpGskfAgent*>(run.agent) != nullptr, c.convex) << c.tolerance;
        EXPECT_EQ(dynamic_cast<hkpBoxBoxAgent*>(run.agent) != nullptr, !c.convex) << c.tolerance;
        if (const auto* convex = dynamic_cast<hkpGskfAgent*>(run.agent)) {
            // the convex agent takes the smaller of the two collidables' depths
            EXPECT_EQ(convex->m_allowedPenetrationDepth, 0.2f) << c.tolerance;
        }
    }
}

TEST(BoxBoxAgent, RestingCubesBuildAndKeepTheirManifold)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    struct Case {
        const char* what;
        // The tolerance must cover how far corners overhang the other face. A twist of 0.08 puts a
        // corner at 0.5 cos + 0.5 sin = 0.538, 0.038 outside and within 0.05. The shift puts
        // corners 0.3 outside, within 0.35. So all four corners of both boxes count in these two
        // cases.
        float twist, dx, dy, tolerance;
        int points;
    } cases[] = {
        // the corners of A's face coincide with B's: only B's four
        {"exactly aligned", 0.0f, 0.0f, 0.0f, 0.05f, 4},
        // (the first point may be the crossing of two top/bottom edges: a twist about the face normal makes an edge
        // axis parallel to it, tied with the face axis up to rounding)
        {"twisted a little", 0.08f, 0.0f, 0.0f, 0.05f, 8},
        {"shifted, corners inside the grown faces", 0.0f, 0.3f, 0.2f, 0.35f, 8},
    };
    const float gap = -0.01f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxPairFixture f(kUnit, kUnit, translation(0, 0, 0), pose(kZ, c.twist, c.dx, c.dy, 1.0f + gap));
        AgentRun run(d, f.a.body, f.b.body, c.tolerance);
        const auto first = run.collide(f.a.body, f.b.body);
        const hkpBoxPairManifold& m = manifoldOf(run);
        ASSERT_EQ(int(first.size()), c.points);
        EXPECT_EQ(m.m_numPoints, c.points);
        EXPECT_EQ(m.m_numFacePoints, faceEntries(m));
        EXPECT_GE(m.m_numFacePoints, 4);
        EXPECT_EQ(m.m_isComplete, 1);
        for (const auto& p : first) {
            EXPECT_NEAR(p.m_contact.getDistance(), gap, 1e-5f);
            // The normal points from B towards A, so it is -z with B on top.
            EXPECT_NEAR(p.m_contact.m_separatingNormal.v[2], -1.0f, 1e-6f);
        }
        const auto ids = idsOf(m);
        EXPECT_EQ(run.mgr.added, ids);

        // unchanged pose: the same points with the same ids, nothing asked or given back
        for (int step = 0; step < 2; ++step) {
            const auto again = run.collide(f.a.body, f.b.body);
            ASSERT_EQ(again.size(), first.size());
            for (size_t i = 0; i < again.size(); ++i) {
                EXPECT_EQ(again[i].m_contactPointId, first[i].m_contactPointId);
                // Compared bit for bit: the same poses and entries must give the same floats, not
                // just close ones.
                EXPECT_EQ(0, std::memcmp(&again[i].m_contact, &first[i].m_contact, sizeof(hkContactPoint)));
            }
            EXPECT_EQ(run.mgr.added.size(), ids.size());
            EXPECT_TRUE(run.mgr.removed.empty());
            EXPECT_EQ(m.m_hasReferenceNormal, 1);
            // The packed normal is in B's frame. B is turned only about z, which leaves -z as it
            // is, so one expected value serves all three cases.
            EXPECT_EQ(m.m_packedReferenceNormal, hkVector4(0, 0, -1, 0).packToBytes());
        }
        EXPECT_EQ(run.cleanup(), ids) << "cleanup gives back every id in entry order";
    }
}

// The manifold is made by hand with just two of B's four bottom corners. The two deep ones are
// missing, so a search has something to add, and an empty list of added ids shows that it did not
// run.
TEST(BoxBoxAgent, CompleteManifoldWithAnUnturnedNormalSkipsTheSearch)
{
    ThreadMemoryScope tm;
    // B tilted about x: its bottom corners on +y (0x20, 0xA0) are 0.02 above A's top face, those on -y 0.03 deep.
    BoxPairFixture f(kUnit, kUnit, translation(0, 0, 0), pose(hkVector4(1, 0, 0), 0.05f, 0, 0, 0.995f));
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    input.m_tolerance = 0.05f;
    for (const bool complete : {true, false}) {
        hkpBoxPairManifold m;
        m.init();
        m.addPoint(fp(2, 0x20, 40));
        m.addPoint(fp(2, 0xA0, 41));
        m.m_numFacePoints = 2;
        m.m_isComplete = complete ? 1 : 0;
        m.m_hasReferenceNormal = 1;
        m.m_referenceNormal.set(0, 0, -1, 0);
        hkVector4 inB;
        // Rotated into B's frame, as the record stores it. The stored direction then matches the
        // present one up to packing, and only the completeness flag differs between the two
        // passes.
        inB.setRotatedInverseDir(f.b.t.m_rotation, m.m_referenceNormal);
        m.m_packedReferenceNormal = inB.packToBytes();

        auto output = std::make_unique<hkpProcessCollisionOutput>(&owner);
        hkpBoxPairCollider collider;
        collider.init(f.a.body, f.b.body, &input, &mgr, output.get(), input.m_tolerance);
        mgr.added.clear();
        collider.collideManifold(m);
        EXPECT_EQ(mgr.added.empty(), complete) << (complete ? "complete: done after the check" : "searched");
        // The two held points are written out in both passes; skipping the search does not skip
        // refreshing them.
        EXPECT_GE(output->getNumContactPoints(), 2);
    }
}

TEST(BoxBoxAgent, SeparatedBoxesGiveBackTheirPoints)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    BoxPairFixture f(kUnit, kUnit, translation(0, 0, 0), pose(kZ, 0.08f, 0, 0, 0.99f));
    AgentRun run(d, f.a.body, f.b.body, 0.05f);
    ASSERT_EQ(run.collide(f.a.body, f.b.body).size(), 8u);
    const auto ids = idsOf(manifoldOf(run));
    // B's bottom is now at 0.56 against A's top at 0.5: a gap of 0.06, over the tolerance of 0.05.
    f.b.setTranslation(0, 0, 1.06f); // apart by more than the tolerance on A's face axis
    EXPECT_TRUE(run.collide(f.a.body, f.b.body).empty());
    std::vector<hkContactPointId> removed = run.mgr.removed, want = ids;
    // Sorted because the order in which ids are given back on separation is not part of what is
    // tested.
    std::sort(removed.begin(), removed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(removed, want);
    EXPECT_EQ(manifoldOf(run).m_numPoints, 0);
    EXPECT_EQ(manifoldOf(run).m_numFacePoints, 0);
    for (const auto* owner : run.mgr.removeOwners) {
        EXPECT_EQ(owner, &run.owner);
    }
}

TEST(BoxBoxAgent, CrossedEdgesGiveOneEdgePoint)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    // Half the diagonal of a unit square, about 0.7071: the height of an edge above the centre
    // once the cube is turned by 45 degrees. B's centre at 2h - depth puts its lowest edge at h -
    // depth, 0.01 below A's highest.
    const float h = 0.5f * std::sqrt(2.0f);
    const float depth = 0.01f;
    // A's top is an edge along y, B's bottom an edge along x
    BoxPairFixture f(kUnit, kUnit, pose(hkVector4(0, 1, 0), 0.785398163f, 0, 0, 0),
                     pose(hkVector4(1, 0, 0), 0.785398163f, 0.1f, -0.05f, 2 * h - depth));
    AgentRun run(d, f.a.body, f.b.body, 0.05f);
    const auto points = run.collide(f.a.body, f.b.body);
    ASSERT_EQ(points.size(), 1u);
    const hkpBoxPairManifold& m = manifoldOf(run);
    EXPECT_GE(m.m_points[0].m_featureA, 16) << "an edge pair";
    EXPECT_EQ(m.m_numFacePoints, 0);
    const hkContactPoint& c = points[0].m_contact;
    EXPECT_NEAR(c.getDistance(), -depth, 1e-5f);
    EXPECT_NEAR(c.m_separatingNormal.v[0], 0.0f, 1e-5f);
    EXPECT_NEAR(c.m_separatingNormal.v[1], 0.0f, 1e-5f);
    EXPECT_NEAR(c.m_separatingNormal.v[2], -1.0f, 1e-5f);
    // collide: on A's edge (x = 0), where B's edge (y = -0.05) crosses it
    EXPECT_NEAR(c.m_position.v[0], 0.0f, 1e-5f);
    EXPECT_NEAR(c.m_position.v[1], -0.05f, 1e-5f);
    EXPECT_NEAR(c.m_position.v[2], h, 1e-5f);

    // getClosestPoints: on B's edge
    const auto closest = d.closestPoints(f.a.body, f.b.body, 0.05f);
    ASSERT_EQ(closest.size(), 1u);
    const hkContactPoint& q = closest[0].m_contact;
    EXPECT_NEAR(q.m_position.v[0], 0.0f, 1e-5f);
    EXPECT_NEAR(q.m_position.v[1], -0.05f, 1e-5f);
    EXPECT_NEAR(q.m_position.v[2], h - depth, 1e-5f);
    EXPECT_NEAR(q.getDistance(), -depth, 1e-5f);
    // The bodies must come back in the order they were passed, since the normal's direction
    // depends on which one is A.
    EXPECT_EQ(closest[0].m_cdBodyA, &f.a.body);
    EXPECT_EQ(closest[0].m_cdBodyB, &f.b.body);
}

TEST(BoxBoxAgent, PenetrationsWithinTheTolerance)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    struct Case {
        float gap, tolerance;
        // Reported when the gap is below the tolerance, so boxes 0.05 apart count at a tolerance
        // of 0.1. With a tolerance of 0 only real overlap does.
        bool reported;
    } cases[] = {{-0.1f, 0.0f, true}, {0.05f, 0.1f, true}, {0.15f, 0.1f, false}, {0.01f, 0.0f, false}};
    for (const Case& c : cases) {
        // Both boxes have a half extent of 0.5 along z and B turns only about z, so c.gap is the
        // exact distance between the facing sides.
        BoxPairFixture f(kUnit, hkVector4(0.3f, 0.4f, 0.5f), translation(0, 0, 0),
                         pose(kZ, 0.3f, 0.2f, 0.1f, 1.0f + c.gap));
        hkpCollisionAgentInput input;
        input.m_dispatcher = &d.dispatcher;
        input.m_tolerance = c.tolerance;
        hkpFlagCdBodyPairCollector collector;
        d.funcs(f.a.body, f.b.body).m_getPenetrationsFunc(f.a.body, f.b.body, input, collector);
        EXPECT_EQ(collector.hasHit(), c.reported) << c.gap << " " << c.tolerance;
    }
}

TEST(BoxBoxAgent, RefusedPointLeavesNoEntry)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher d;
    BoxPairFixture f(kUnit, kUnit, translation(0, 0, 0), translation(0, 0, 0.99f));
    AgentRun run(d, f.a.body, f.b.body, 0.05f);
    // Scripts the contact manager's replies to requests for an id, in order; requests beyond the
    // list are granted.
    run.mgr.addAnswers = {false};
    EXPECT_TRUE(run.collide(f.a.body, f.b.body).empty()) << "the first point refused: no completion";
    EXPECT_EQ(manifoldOf(run).m_numPoints, 0);
    // B's third corner refused: A's corner at the same place is no longer shadowed by it
    run.mgr.addAnswers = {true, true, false};
    const auto points = run.collide(f.a.body, f.b.body);
    const hkpBoxPairManifold& m = manifoldOf(run);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(m.m_numPoints, 4);
    // The refused requests are not in the added list, and the first collide added nothing, so the
    // list holds just the four ids of this run.
    EXPECT_EQ(idsOf(m), run.mgr.added);
    EXPECT_EQ(m.m_numFacePoints, 4);
    int onB = 0;
    for (int i = 0; i < m.m_numPoints; ++i) {
        // Feature A of 6 marks a corner of A lying on B's face. There is one, standing in for B's
        // refused corner; the other three entries are B's corners on A's face.
        onB += m.m_points[i].m_featureA == 6 ? 1 : 0;
        EXPECT_EQ(points[size_t(i)].m_contactPointId, m.m_points[i].m_contactPointId);
    }
    EXPECT_EQ(onB, 1);
}

// Shows that a stored point can be dropped for its normal alone. The same three entries are run
// with a reference normal that has turned since it was stored and with one that has not, and the
// side point goes only in the first case.
TEST(BoxBoxAgent, TurnedNormalDropsDisagreeingPoints)
{
    ThreadMemoryScope tm;
    // B tilted about x: its bottom corners on +y are 0.04 above A's top face, those on -y 0.04 deep; A's corner (+,+,+)
    // lies 0.02 inside B's +y side face, a point whose normal is about +y.
    BoxPairFixture f(kUnit, kUnit, translation(0, 0, 0), pose(hkVector4(1, 0, 0), 0.08f, 0, -0.02f, 0.995f));
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    input.m_tolerance = 0.05f;
    // 0x08 has none of the three sign bits set, so it names the corner (+,+,+); the bit that is
    // set gives a face side sign of -1.
    const hkpBoxFeaturePair sideEntry = fp(5, 0x08, 42);
    for (const bool turned : {true, false}) {
        SCOPED_TRACE(turned ? "turned" : "unturned");
        hkpBoxPairManifold m;
        m.init();
        m.addPoint(fp(2, 0x20, 40));
        m.addPoint(fp(2, 0xA0, 41));
        m.addPoint(sideEntry);
        m.m_numFacePoints = 3;
        m.m_hasReferenceNormal = 1;
        m.m_referenceNormal.set(0, 0, -1, 0);
        // the stored normal in B's frame: A's -z, or a direction 25 degrees away from it
        hkVector4 stored(0, turned ? -0.4226f : 0.0f, turned ? -0.9063f : -1.0f, 0), inB;
        inB.setRotatedInverseDir(f.b.t.m_rotation, stored);
        m.m_packedReferenceNormal = inB.packToBytes();

        auto output = std::make_unique<hkpProcessCollisionOutput>(&owner);
        hkpBoxPairCollider collider;
        collider.init(f.a.body, f.b.body, &input, &mgr, output.get(), input.m_tolerance);
        // Needed before evaluatePair when it is called directly; the other hand-driven test calls
        // just collideManifold.
        collider.prepareOffsets();
        hkpBoxFeatureContact probe;
        ASSERT_TRUE(collider.evaluatePair(sideEntry, probe)) << "the side point still holds";
        hkContactPoint sidePoint;
        collider.writeContact(probe, sidePoint);
        // Together with the check above this rules out distance as the cause: the side point is
        // still within reach, so its removal below comes from its direction.
        ASSERT_LT(sidePoint.m_separatingNormal.v[2], 0.5f) << "and its normal is far from -z";

        mgr.removed.clear();
        mgr.added.clear();
        collider.collideManifold(m);
        // m_firstFreeContactPoint points one past the last contact written, so it serves as the
        // end of the range.
        const std::vector<hkpProcessCdPoint> points(&output->m_contactPoints[0], output->m_firstFreeContactPoint);
        EXPECT_EQ(int(points.size()), int(m.m_numPoints));
        // turned: the deepest corner is new; unturned: its normal opposes the kept side point's (the last in the
        // output), so it is not added
        EXPECT_EQ(mgr.added.empty(), !turned);
        const bool sideKept = m.findFeaturePair(sideEntry);
        EXPECT_EQ(sideKept, !turned);
        EXPECT_EQ(mgr.removed, turned ? std::vector<hkContactPointId>{42} : std::vector<hkContactPointId>{});
        // Dropping and adding points must both keep the face count in step with the entries.
        EXPECT_EQ(faceEntries(m), m.m_numFacePoints);
        for (size_t i = 0; i < points.size(); ++i) {
            // Contacts and entries must stay parallel by index, even after a removal has moved
            // entries about.
            EXPECT_EQ(points[i].m_contactPointId, m.m_points[i].m_contactPointId) << i;
            if (turned) {
                // The range admits both A's -z and B's own face normal, which is tilted by 0.08
                // and has z = -cos 0.08 = -0.997.
                EXPECT_GE(points[i].m_contact.m_separatingNormal.v[2], -1.0001f);
                EXPECT_LE(points[i].m_contact.m_separatingNormal.v[2], -0.95f);
            }
        }
    }
}
