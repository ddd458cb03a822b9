/*
 * Checks the manager that stands between a collision agent and the real contact manager and
 * replaces a list shape's body with the child its contact vertices lie on. Recording managers take
 * the place of the real one, so the tests can see which bodies, owners and properties get through,
 * or that nothing does. The last test covers the backup of a collision output: take saves the
 * state, a step changes it, and restore must bring it back and withdraw a time of impact accepted
 * in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/ScriptedContactMgr.h"
#include "physics/agents/agent/hkpMapPointsToSubShapeContactMgr.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpConvexListShape.h"

using namespace agents_test;

namespace {
// Records the bodies each new point or time of impact reaches the real manager with.
class BodyRecordingMgr : public ScriptedContactMgr {
public:
    // The fields are copied out of the bodies during the call, so the checks can run afterwards
    // even if a body existed only for that call.
    struct Seen {
        const hkpShape* shapeA;
        uint32_t keyA;
        const hkpCdBody* parentA;
        const void* motionA;
        const hkpShape* shapeB;
        uint32_t keyB;
        const hkpCdBody* parentB;
    };
    std::vector<Seen> seen;
    hkContactPointId addContactPoint(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
                                     hkpProcessCollisionOutput& output, const hkpGskVertexCache* cache,
                                     hkContactPoint& point) override
    {
        seen.push_back({a.m_shape, a.m_shapeKey, a.m_parent, a.m_motion, b.m_shape, b.m_shapeKey, b.m_parent});
        return ScriptedContactMgr::addContactPoint(a, b, input, output, cache, point);
    }
    int addToi(const hkpCdBody& a, const hkpCdBody& b, const hkpProcessCollisionInput& input,
               hkpProcessCollisionOutput& output, float time, hkContactPoint& point, const hkpGskVertexCache* cache,
               float& velocity, hkpContactPointProperties& properties) override
    {
        seen.push_back({a.m_shape, a.m_shapeKey, a.m_parent, a.m_motion, b.m_shape, b.m_shapeKey, b.m_parent});
        return ScriptedContactMgr::addToi(a, b, input, output, time, point, cache, velocity, properties);
    }
};

// Four equal boxes in a convex list, where box i is child i, so an expected key also indexes
// boxes. tm comes first and so is destroyed last, after the shapes. The bodies in the tests are
// given the addresses of ta and tb, so a Lists has to outlive them.
struct Lists {
    collide_test::ThreadMemoryScope tm;
    std::vector<std::unique_ptr<hkpBoxShape>> boxes;
    std::unique_ptr<hkpConvexListShape> list;
    hkpBoxShape plain{hkVector4(1, 1, 1), 0.0f};
    hkTransform ta = translation(0, 0, 0), tb = translation(0, 0, 3);
    Lists()
    {
        std::vector<const hkpConvexShape*> children;
        for (int i = 0; i < 4; ++i) {
            boxes.push_back(std::make_unique<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f));
            children.push_back(boxes.back().get());
        }
        list = std::make_unique<hkpConvexListShape>(children.data(), 4);
    }
};

// Packs A's ids first and B's straight after them, with the two counts marking the split: {0x0207}
// and {0x0104, 0x0100, 0x0102} become four ids in a row with counts 1 and 3. The total has to fit
// m_vertexIds, as nothing here checks it.
hkpGskVertexCache contactCacheOf(std::vector<uint16_t> a, std::vector<uint16_t> b)
{
    hkpGskVertexCache c{};
    int n = 0;
    for (uint16_t id : a) {
        c.m_vertexIds[n++] = id;
    }
    for (uint16_t id : b) {
        c.m_vertexIds[n++] = id;
    }
    c.m_numVerticesA = uint8_t(a.size());
    c.m_numVerticesB = uint8_t(b.size());
    return c;
}
} // namespace

// The high byte of a vertex id selects the child: 0x0305 and 0x0301 both give 3, so the point
// belongs to child 3, while 0x0101 and 0x0202 give 1 and 2 and the point is refused. keyA is
// compared only for accepted cases, and keyB only when B is the list as well.
TEST(MapPointsContactMgr, PointsNameTheChildTheirVerticesLieOn)
{
    Lists l;
    hkpCdBody a(l.list.get(), &l.ta), b(&l.plain, &l.tb), bList(l.list.get(), &l.tb);
    BodyRecordingMgr real;
    hkpProcessCollisionInput input;
    hkpProcessCollisionOutput output;
    hkContactPoint p{};
    struct Case {
        const char* what;
        const hkpCdBody* b;
        hkpGskVertexCache cache;
        bool accepted;
        uint32_t keyA, keyB;
    } cases[] = {
        {"A's vertices on child 3", &b, contactCacheOf({0x0305, 0x0301}, {0x0002}), true, 3, 0xFFFFFFFFu},
        {"an edge joining children 1 and 2", &b, contactCacheOf({0x0101, 0x0202}, {0x0002}), false, 0, 0},
        {"both lists, each side on its own ids", &bList, contactCacheOf({0x0207}, {0x0104, 0x0100, 0x0102}), true, 2,
         1},
        {"B's side mixing children", &bList, contactCacheOf({0x0207}, {0x0104, 0x0200}), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool toi : {false, true}) {
            // A new manager for each run starts the mismatch count afresh, so a refusal must read
            // exactly 1; real is shared between runs and has its record cleared instead.
            hkpMapPointsToSubShapeContactMgr mgr(&real);
            real.seen.clear();
            bool accepted;
            if (toi) {
                float velocity = 0;
                hkpContactPointProperties props;
                // The two calls signal success differently: addToi returns 0, while
                // addContactPoint returns any id but the invalid one.
                accepted = mgr.addToi(a, *c.b, input, output, 0.5f, p, &c.cache, velocity, props) == 0;
            } else {
                accepted = mgr.addContactPoint(a, *c.b, input, output, &c.cache, p) != HK_INVALID_CONTACT_POINT;
            }
            EXPECT_EQ(accepted, c.accepted);
            EXPECT_EQ(mgr.m_subShapeMismatch, c.accepted ? 0 : 1);
            if (!c.accepted) {
                EXPECT_TRUE(real.seen.empty()) << "the real manager is not asked";
                continue;
            }
            ASSERT_EQ(real.seen.size(), 1u);
            const auto& s = real.seen[0];
            EXPECT_EQ(s.shapeA, l.boxes[c.keyA].get());
            EXPECT_EQ(s.keyA, c.keyA);
            // The child body must hang under the original list body and keep its motion, so that
            // the real manager can still get from the child to the whole body.
            EXPECT_EQ(s.parentA, &a);
            EXPECT_EQ(s.motionA, a.m_motion);
            if (c.b == &bList) {
                EXPECT_EQ(s.shapeB, l.boxes[c.keyB].get());
                EXPECT_EQ(s.keyB, c.keyB);
                EXPECT_EQ(s.parentB, c.b);
            } else {
                EXPECT_EQ(s.shapeB, &l.plain) << "a body that is no list passes through";
                EXPECT_EQ(s.parentB, nullptr);
            }
        }
    }
}

TEST(MapPointsContactMgr, ForwardsEverythingElseUnchanged)
{
    Lists l;
    ScriptedContactMgr real;
    hkpMapPointsToSubShapeContactMgr mgr(&real);
    // A refusal is scripted because its non-zero result has to come from the real manager; a
    // wrapper that simply answered 0 would fail here.
    real.reserveAnswers = {false};
    EXPECT_NE(mgr.reserveContactPoints(3), 0);
    hkpConstraintOwner owner;
    mgr.removeContactPoint(9, &owner);
    EXPECT_EQ(real.removed, std::vector<hkContactPointId>{9});
    EXPECT_EQ(real.removeOwners[0], &owner);
    hkpContactPointProperties props;
    props.m_friction = 0.25f;
    mgr.removeToi(&owner, props);
    ASSERT_EQ(real.toiLog.size(), 1u);
    EXPECT_TRUE(real.toiLog[0].remove);
    EXPECT_EQ(real.toiLog[0].properties.m_friction, 0.25f);
    mgr.cleanup();
    EXPECT_EQ(real.cleanups, 1);
}

TEST(MapPointsContactMgr, BackupRestoresPointsPendingRecordAndWithdrawsTheToi)
{
    Lists l;
    hkpCdBody a(l.list.get(), &l.ta), b(&l.plain, &l.tb);
    ScriptedContactMgr real;
    hkpConstraintOwner owner;
    auto output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    auto pending = std::make_unique<hkpPendingContacts>();
    output->m_potentialContacts = pending.get();
    // before: one point, one pending, one reference, a TOI at 0.8
    hkpProcessCdPoint* kept = output->m_firstFreeContactPoint++;
    pending->addPending(kept, nullptr, nullptr);
    pending->addReference(kept);
    output->m_toi.m_time = 0.8f;
    output->m_toi.m_properties.m_friction = 0.1f;

    hkpProcessCollisionOutputBackup backup;
    backup.take(*output);
    // the step: two points, pending and references added, an earlier TOI accepted
    for (int i = 0; i < 2; ++i) {
        hkpProcessCdPoint* q = output->m_firstFreeContactPoint++;
        pending->addPending(q, nullptr, nullptr);
        pending->addReference(q);
    }
    // Time and friction both differ from the saved 0.8 and 0.1, so the checks below can tell the
    // restored values from those of the step.
    output->m_toi.m_time = 0.3f;
    output->m_toi.m_properties.m_friction = 0.7f;

    // The withdrawal has to carry the step's friction of 0.7 while the output ends up with 0.1, so
    // restore must use the current properties before it overwrites them.
    backup.restore(a, b, *output, &real);
    EXPECT_EQ(output->getNumContactPoints(), 1);
    EXPECT_EQ(pending->getNumPending(), 1);
    EXPECT_EQ(pending->getNumReferences(), 1);
    EXPECT_EQ(pending->m_pendingPoints[0].m_contactPoint, kept);
    EXPECT_EQ(output->m_toi.m_time, 0.8f);
    EXPECT_EQ(output->m_toi.m_properties.m_friction, 0.1f);
    ASSERT_EQ(real.toiLog.size(), 1u);
    EXPECT_TRUE(real.toiLog[0].remove);
    EXPECT_EQ(real.toiLog[0].properties.m_friction, 0.7f) << "withdrawn with the properties it was given";
    EXPECT_EQ(real.toiLog[0].owner, &owner);

    // no TOI in between: nothing withdrawn
    backup.take(*output);
    // Only a point is added this time. The output still holds the TOI at 0.8 that take saved, and
    // since it is unchanged the log must stay at its one earlier entry.
    output->m_firstFreeContactPoint++;
    backup.restore(a, b, *output, &real);
    EXPECT_EQ(real.toiLog.size(), 1u);
    EXPECT_EQ(output->getNumContactPoints(), 1);
}
