#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "physics/agents/convex/hkpGskPointManifold.h"
#include "physics/agents/ScriptedContactMgr.h"

using namespace agents_test;

namespace {
hkpGskVertexCache cacheOf(std::initializer_list<uint16_t> a, std::initializer_list<uint16_t> b)
{
    hkpGskVertexCache c{};
    int k = 0;
    for (uint16_t id : a) c.m_vertexIds[k++] = id;
    for (uint16_t id : b) c.m_vertexIds[k++] = id;
    c.m_numVerticesA = uint8_t(a.size());
    c.m_numVerticesB = uint8_t(b.size());
    c.m_maxVertices = 0xFF;
    return c;
}

struct ManifoldFixture {
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpCdBody a, b;
    hkpProcessCollisionInput input;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    hkpGskPointManifold m{};

    // Adds a point for the cache at the output's next place, as the collide step does.
    int add(const hkpGskVertexCache& c, const hkVector4& pos, float dist, bool defer = false)
    {
        hkpProcessCdPoint* rec = output->m_firstFreeContactPoint;
        rec->m_contact.m_position = pos;
        rec->m_contact.m_separatingNormal.set(0, 0, 1, dist);
        const int r = m.addPoint(a, b, input, *output, c, *rec, &output->m_contactPoints[0], &mgr, defer);
        if (r == 4) {
            output->m_firstFreeContactPoint++;
        } else if (r == 6) {
            output->m_firstFreeContactPoint--;
        }
        return r;
    }
};
} // namespace

TEST(GskPointManifold, ByteExactRecordOfAVertexOverATriangle)
{
    ManifoldFixture f;
    f.mgr.nextId = 0x1234;
    EXPECT_EQ(f.add(cacheOf({5}, {0, 1, 2}), hkVector4(0, 0, 0), 0.1f), 4);
    const unsigned char want[20] = {1, 3, 1, 0, 1, 3, 0x34, 0x12, 0, 16, 32, 48, 5, 0, 0, 0, 1, 0, 2, 0};
    unsigned char got[20];
    std::memcpy(got, &f.m, 20);
    EXPECT_EQ(0, std::memcmp(got, want, 20));

    // a second point sharing A's vertex 5 and B's 1, with a new A vertex 7: A's ids grow in
    // place, the first point's B offsets move up by one slot
    EXPECT_EQ(f.add(cacheOf({5, 7}, {1, 2}), hkVector4(1, 0, 0), 0.1f), 4);
    EXPECT_EQ(f.m.m_numPoints, 2);
    EXPECT_EQ(f.m.m_numVertexIdsA, 2);
    EXPECT_EQ(f.m.m_numVertexIdsB, 3);
    const auto p0 = f.m.getPoint(0), p1 = f.m.getPoint(1);
    EXPECT_EQ(p0.m_vertexOffsets[0], 0);
    EXPECT_EQ(p0.m_vertexOffsets[1], 16);
    EXPECT_EQ(p0.m_vertexOffsets[2], 48); // B id 1 at table index 3
    EXPECT_EQ(p0.m_vertexOffsets[3], 64);
    EXPECT_EQ(p1.m_vertexOffsets[0], 0);
    EXPECT_EQ(p1.m_vertexOffsets[1], 32); // B ids 0, 1, 2 at indices 2, 3, 4
    EXPECT_EQ(p1.m_vertexOffsets[2], 48);
    EXPECT_EQ(p1.m_vertexOffsets[3], 64);
    EXPECT_LE(4 + 8 * f.m.m_numPoints + 2 * f.m.getNumVertexIds(), 68);
}

TEST(GskPointManifold, EvaluationBounds)
{
    ManifoldFixture f;
    f.add(cacheOf({0}, {1}), hkVector4(0, 0, 0), 0.0f);
    GskManifoldWorkspace ws{};
    ws.m_vertices[0].set(0, 0, 3, 0);
    ws.m_vertices[1].set(0, 0, 0, 0);
    ws.m_separatingNormal.set(0, 0, 1, 3);
    ws.m_maxDistanceSquared = 9.0f; // exactly |a0 - b0|^2: still valid
    hkVector4 P, D, N;
    EXPECT_TRUE(f.m.evaluatePoint(f.m.getPoint(0), ws, P, D, N));
    ws.m_maxDistanceSquared = 8.999f;
    EXPECT_FALSE(f.m.evaluatePoint(f.m.getPoint(0), ws, P, D, N));

    // a vertex projecting exactly onto a triangle edge is not over the triangle
    ManifoldFixture g;
    g.add(cacheOf({0}, {0, 1, 2}), hkVector4(0, 0, 0), 0.0f);
    ws.m_vertices[0].set(1, 0, 1, 0);  // A's vertex over the edge y = 0
    ws.m_vertices[1].set(0, 0, 0, 0);
    ws.m_vertices[2].set(4, 0, 0, 0);
    ws.m_vertices[3].set(0, 4, 0, 0);
    EXPECT_FALSE(g.m.evaluatePoint(g.m.getPoint(0), ws, P, D, N));
    ws.m_vertices[0].set(1, 0.01f, 1, 0);
    ASSERT_TRUE(g.m.evaluatePoint(g.m.getPoint(0), ws, P, D, N));
    EXPECT_FLOAT_EQ(std::fabs(N.v[2]), 1.0f);
}

TEST(GskPointManifold, VerificationKeepsRecordsAndPointsInStep)
{
    ManifoldFixture f;
    f.add(cacheOf({0}, {4}), hkVector4(0, 0, 0), 0.0f);
    f.add(cacheOf({1}, {5}), hkVector4(0, 0, 0), 0.0f);
    f.add(cacheOf({2}, {6}), hkVector4(0, 0, 0), 0.0f);
    ASSERT_EQ(f.m.m_numPoints, 3);
    // stored order: the newest first, then the others
    std::vector<hkContactPointId> stored;
    for (int i = 0; i < 3; ++i) stored.push_back(f.m.getPoint(i).m_contactPointId);
    // workspace: table A ids then B ids; the point of A id 1 lifts far away
    GskManifoldWorkspace ws{};
    for (int i = 0; i < f.m.getNumVertexIds(); ++i) {
        const uint16_t id = f.m.getVertexId(i);
        const bool isA = i < f.m.m_numVertexIdsA;
        ws.m_vertices[i].set(float(id % 4), 0, isA ? (id == 1 ? 5.0f : 0.05f) : 0.0f, 0);
    }
    ws.m_separatingNormal.set(0, 0, 1, 0.05f);
    ws.m_tolerance = 0.1f;
    ws.m_maxDistanceSquared = 0.01f;
    f.output->reset();
    f.mgr.removed.clear();
    f.m.verifyAndWritePoints(ws, 0, *f.output, &f.mgr);
    ASSERT_EQ(f.m.m_numPoints, 2);
    ASSERT_EQ(f.output->getNumContactPoints(), 2);
    EXPECT_EQ(f.mgr.removed, std::vector<hkContactPointId>{1}); // A id 1's point
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(f.output->m_contactPoints[i].m_contactPointId, f.m.getPoint(i).m_contactPointId);
        EXPECT_NEAR(f.output->m_contactPoints[i].m_contact.getDistance(), 0.05f, 1e-6f);
    }
    EXPECT_EQ(f.m.getNumVertexIds(), 4); // ids 1 and 5 compacted away
}

TEST(GskPointManifold, AFullManifoldWhoseManagerRefusesKeepsThreePoints)
{
    ManifoldFixture f;
    const hkVector4 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        f.add(cacheOf({uint16_t(i)}, {uint16_t(10 + i)}), corners[i], 0.0f);
    }
    ASSERT_EQ(f.m.m_numPoints, 4);
    ASSERT_EQ(f.output->getNumContactPoints(), 4);
    // records in stored order, as verification would have written them
    for (int i = 0; i < 4; ++i) {
        const auto p = f.m.getPoint(i);
        f.output->m_contactPoints[i].m_contactPointId = p.m_contactPointId;
        f.output->m_contactPoints[i].m_contact.m_position = corners[f.m.getVertexId(p.m_vertexOffsets[0] / 16)];
    }
    f.mgr.addAnswers = {false};
    // a much deeper new point near corner 0: a stored point is dropped, then the id refused
    const int r = f.add(cacheOf({9}, {19}), hkVector4(0.01f, 0, 0), -0.5f);
    EXPECT_EQ(r, 6);
    EXPECT_EQ(f.m.m_numPoints, 3);
    EXPECT_EQ(f.mgr.removed.size(), 1u);
    EXPECT_EQ(f.output->getNumContactPoints(), 3);
    // the records and the stored points name the same ids
    std::multiset<hkContactPointId> recs, pts;
    for (int i = 0; i < 3; ++i) {
        recs.insert(f.output->m_contactPoints[i].m_contactPointId);
        pts.insert(f.m.getPoint(i).m_contactPointId);
    }
    EXPECT_EQ(recs, pts);
}

TEST(GskPointManifold, ChooseDroppedPointTakesTheNewPointAsSecondWhenNoStoredExceedsTheBar)
{
    hkpProcessCdPoint R[5];
    const hkVector4 p[5] = {{1, 0, 0}, {0.9f, 0.1f, 0}, {0.8f, 0, 0.1f}, {0.95f, 0, 0}, {0, 0, 0}};
    for (int i = 0; i < 5; ++i) {
        R[i].m_contact.m_position = p[i];
        R[i].m_contact.m_separatingNormal.set(0, 0, 1, 0);
    }
    // K1 = 0, K2 = the new point, K3 = 1 (first of equal areas), K4 = 2: point 3 goes
    EXPECT_EQ(hkpGskPointManifold::chooseDroppedPoint(R), 3);
    // the new point, much deeper than the point next to it, replaces that one
    R[4].m_contact.m_position.set(0.95f, 0.001f, 0);
    R[4].m_contact.m_separatingNormal.set(0, 0, 1, -0.5f);
    EXPECT_EQ(hkpGskPointManifold::chooseDroppedPoint(R), 3);
}

TEST(GskPointManifold, DeferredIdsAndTrianglePoints)
{
    ManifoldFixture f;
    EXPECT_EQ(f.add(cacheOf({0}, {1}), hkVector4(0, 0, 0), 0.0f, true), 4);
    EXPECT_EQ(f.m.getPoint(0).m_contactPointId, HK_INVALID_CONTACT_POINT);
    EXPECT_TRUE(f.mgr.added.empty());
    EXPECT_EQ(f.add(cacheOf({0}, {1, 2, 3}), hkVector4(0, 0, 0), 0.0f, true), 4);
    EXPECT_EQ(f.m.getPoint(0).m_contactPointId, 0); // B is a triangle: the id at once
    // a refusal when not full: nothing changes
    f.mgr.addAnswers = {false};
    EXPECT_EQ(f.add(cacheOf({4}, {5}), hkVector4(0, 0, 0), 0.0f), 5);
    EXPECT_EQ(f.m.m_numPoints, 2);
    // the cache's pair is found and moved to the front
    EXPECT_TRUE(f.m.findAndMoveToFront(cacheOf({0}, {1})));
    EXPECT_EQ(f.m.getPoint(0).m_numVerticesB, 1);
    f.m.removeAllPoints(&f.mgr, &f.owner);
    EXPECT_EQ(f.mgr.removed, std::vector<hkContactPointId>{0});
    EXPECT_EQ(f.m.m_numPoints, 0);
    EXPECT_EQ(f.m.getNumVertexIds(), 0);
}

TEST(GskPointManifold, RandomMotionKeepsAtMostFourPointsAndEveryIdHeldOnce)
{
    std::mt19937 rng(171);
    std::uniform_real_distribution<float> u(-1, 1);
    ManifoldFixture f;
    std::set<hkContactPointId> held;
    for (int step = 0; step < 3000; ++step) {
        // this step's vertex positions by id (A ids 0..7, B ids 0..7)
        hkVector4 va[8], vb[8];
        for (int i = 0; i < 8; ++i) {
            va[i].set(u(rng), u(rng), 0.2f + 0.1f * u(rng), 0);
            vb[i].set(u(rng), u(rng), 0.1f * u(rng), 0);
        }
        GskManifoldWorkspace ws{};
        for (int i = 0; i < f.m.getNumVertexIds(); ++i) {
            ws.m_vertices[i] = i < f.m.m_numVertexIdsA ? va[f.m.getVertexId(i) % 8] : vb[f.m.getVertexId(i) % 8];
        }
        ws.m_separatingNormal.set(0, 0, 1, 0.2f);
        ws.m_radiusA = 0.05f;
        ws.m_radiusB = 0.05f;
        ws.m_tolerance = 0.3f;
        ws.m_maxDistanceSquared = (0.4f) * (0.4f) * 4;
        f.output->reset();
        const size_t removedBefore = f.mgr.removed.size();
        f.m.verifyAndWritePoints(ws, 0, *f.output, &f.mgr);
        for (size_t i = removedBefore; i < f.mgr.removed.size(); ++i) {
            EXPECT_EQ(held.erase(f.mgr.removed[i]), 1u) << "removed an id not held";
        }
        // a new GSK pair of a random valid kind
        static const int kinds[6][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 1}};
        const int* k = kinds[rng() % 6];
        hkpGskVertexCache c{};
        for (int i = 0; i < k[0] + k[1]; ++i) {
            c.m_vertexIds[i] = uint16_t(rng() % 8);
        }
        c.m_numVerticesA = uint8_t(k[0]);
        c.m_numVerticesB = uint8_t(k[1]);
        if (!f.m.findAndMoveToFront(c)) {
            f.mgr.addAnswers = {rng() % 5 != 0};
            const size_t addedBefore = f.mgr.added.size();
            const size_t rb = f.mgr.removed.size();
            f.add(c, hkVector4(u(rng), u(rng), 0, 0), 0.1f * u(rng));
            for (size_t i = rb; i < f.mgr.removed.size(); ++i) {
                EXPECT_EQ(held.erase(f.mgr.removed[i]), 1u);
            }
            for (size_t i = addedBefore; i < f.mgr.added.size(); ++i) {
                EXPECT_TRUE(held.insert(f.mgr.added[i]).second);
            }
        }
        ASSERT_LE(f.m.m_numPoints, 4);
        ASSERT_LE(f.m.getNumVertexIds(), 16);
        std::set<hkContactPointId> stored;
        for (int i = 0; i < f.m.m_numPoints; ++i) {
            const auto p = f.m.getPoint(i);
            for (int v = 0; v < p.m_numVerticesA + p.m_numVerticesB; ++v) {
                ASSERT_LT(p.m_vertexOffsets[v] / 16, f.m.getNumVertexIds());
            }
            if (p.m_contactPointId != HK_INVALID_CONTACT_POINT) {
                EXPECT_TRUE(stored.insert(p.m_contactPointId).second) << "an id stored twice";
            }
        }
        ASSERT_EQ(stored, held) << step;
    }
    const size_t rb = f.mgr.removed.size();
    f.m.removeAllPoints(&f.mgr, &f.owner);
    std::set<hkContactPointId> back(f.mgr.removed.begin() + long(rb), f.mgr.removed.end());
    EXPECT_EQ(back, held);
}
