/*
 * Drives the capsule-triangle and box-box stream agents through the function pointers of their
 * Agent3Funcs, then runs capsule-triangle entries inside a child track. An EntryRun holds the
 * bytes of one entry and a BodyPair holds the input, contact manager and output that go with it.
 * In the single-entry tests the create function must run first, since it turns the filler bytes
 * into a valid record; process, commit, remove and cleanup then work on that same record. Expected
 * values come from simple geometry and from the ids the contact manager has noted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/agents/PrimitiveAgentTestSupport.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/agents/stream/hkpPrimitiveAgent3.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpCapsuleShape.h"
#include "physics/collide/shape/hkpTriangleShape.h"

using namespace agents_test;
using collide_test::ThreadMemoryScope;

namespace {

// One stream entry in an aligned buffer, driven through its record as a track would.
struct EntryRun {
    // The entry pointer refers to this object's own buffer, so a copied EntryRun would still point
    // into the buffer of its source.
    const hkpCollisionDispatcher::Agent3Funcs funcs;
    alignas(16) unsigned char bytes[256] = {};
    hkpAgentEntry* entry = reinterpret_cast<hkpAgentEntry*>(bytes);
    int dataOffset;
    hkpAgentData* data() { return bytes + dataOffset; }
    // The offset selects the entry layout as well as the place of the data: 32 goes with
    // COMMAND_AGENT_TIM, while the box-box tests pass 16 and get COMMAND_AGENT.
    EntryRun(const hkpCollisionDispatcher::Agent3Funcs& f, int offset) : funcs(f), dataOffset(offset)
    {
        // This overwrites the zeros of the member initializer, so a field that the create function
        // forgets to set shows up as 0xCD bytes instead of passing as zero.
        std::memset(bytes, 0xCD, sizeof bytes); // a sector's leftovers
        entry->m_streamCommand = offset == 32 ? COMMAND_AGENT_TIM : COMMAND_AGENT;
    }
};

// The input struct points at this object's own manager and input and at the caller's two bodies,
// so the bodies must outlive the pair.
struct BodyPair {
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    hkpAgent3ProcessInput in;
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    BodyPair(const hkpCdBody& a, const hkpCdBody& b, float tolerance)
    {
        input.m_tolerance = tolerance;
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        // The relative transform is computed once, here. Moving a body later changes what is read
        // through m_bodyA or m_bodyB but not m_aTb.
        in.m_aTb.setMulInverseMul(*static_cast<const hkTransform*>(a.m_motion),
                                  *static_cast<const hkTransform*>(b.m_motion));
    }
    // Resets the output first, so the result holds the points of this call alone. They are
    // returned as copies and stay usable after the next reset.
    std::vector<hkpProcessCdPoint> process(EntryRun& run, hkVector4* normal = nullptr)
    {
        output->reset();
        hkpAgentData* end = run.funcs.m_processFunc(in, run.entry, run.data(), normal, *output);
        // The process function returns the end of its entry, which is where a track would find the
        // next one: 32 + 32 = 64 for capsule-triangle, 16 + 64 = 80 for box-box.
        EXPECT_EQ(static_cast<unsigned char*>(end) - run.bytes, run.dataOffset + (run.dataOffset == 32 ? 32 : 64));
        return std::vector<hkpProcessCdPoint>(&output->m_contactPoints[0], output->m_firstFreeContactPoint);
    }
};

// Lies in the plane z = 0 and is wound so that its normal is +z. At y = 0 it reaches from x = -1
// to x = 1, so capsule ends at x = -0.5 and 0.5 are above its inside and their distance is simply
// height minus radius.
const hkVector4 kTri[3] = {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}};

// Views the live bytes of the entry, so each call sees the ids as the last agent function left
// them. It has meaning only after the create function has run on a capsule-triangle entry.
hkCapsuleTriangleAgent3::Data& ctData(EntryRun& run)
{
    return *static_cast<hkCapsuleTriangleAgent3::Data*>(run.data());
}

} // namespace

TEST(CapsuleTriangleAgent3, PointsIdsAndSeparatingNormal)
{
    ThreadMemoryScope tm;
    hkpCapsuleShape capsule(hkVector4(-0.5f, 0, 0), hkVector4(0.5f, 0, 0.2f), 0.25f);
    hkpTriangleShape triangle(kTri[0], kTri[1], kTri[2], 0.0f);
    ShapeBody a(&capsule, translation(0, 0, 0.24f)), b(&triangle, translation(0, 0, 0));
    BodyPair p(a.body, b.body, 0.1f);
    EntryRun run(hkCapsuleTriangleAgent3::getFuncs(), 32);
    EXPECT_EQ(static_cast<unsigned char*>(run.funcs.m_createFunc(p.in, run.entry, run.data())) - run.bytes, 64);
    for (hkContactPointId id : ctData(run).m_contactPointIds) {
        EXPECT_EQ(id, HK_INVALID_CONTACT_POINT);
    }

    // close: the low end touches (distance -0.01), the high end is 0.19 away (beyond the tolerance)
    hkVector4 normal;
    auto points = p.process(run, &normal);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(run.entry->m_numContactPoints, 1);
    EXPECT_NEAR(points[0].m_contact.getDistance(), -0.01f, 1e-5f);
    EXPECT_EQ(points[0].m_contactPointId, ctData(run).m_contactPointIds[0]);
    EXPECT_NEAR(normal.v[3], -0.01f, 1e-5f) << "the nearer end's distance";
    EXPECT_NEAR(normal.v[2], 1.0f, 1e-5f);

    // far: nothing written, the held id given back, the normal still of the nearer of 0 and 1
    a.setTranslation(0, 0, 1.25f);
    // Copied before the call, because process overwrites the slot when it gives the id back.
    const hkContactPointId held = ctData(run).m_contactPointIds[0];
    points = p.process(run, &normal);
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(run.entry->m_numContactPoints, 0);
    EXPECT_EQ(p.mgr.removed, std::vector<hkContactPointId>{held});
    EXPECT_EQ(ctData(run).m_contactPointIds[0], HK_INVALID_CONTACT_POINT);
    // The low end is now at height 1.25, and 1.25 - 0.25 = 1.0. The normal is still reported
    // although that is far beyond the tolerance of 0.1.
    EXPECT_NEAR(normal.v[3], 1.0f, 1e-5f);

    // sepNormal reports the same separating information
    hkVector4 sep;
    run.funcs.m_sepNormalFunc(p.in, run.entry, run.data(), sep);
    EXPECT_NEAR(sep.v[3], 1.0f, 1e-5f);

    // commit fills the first empty slot, remove empties the first slot holding the id
    run.funcs.m_commitPointFunc(run.entry, run.data(), 41);
    run.funcs.m_commitPointFunc(run.entry, run.data(), 42);
    EXPECT_EQ(ctData(run).m_contactPointIds[0], 41);
    EXPECT_EQ(ctData(run).m_contactPointIds[1], 42);
    run.funcs.m_removePointFunc(run.entry, run.data(), 41);
    EXPECT_EQ(ctData(run).m_contactPointIds[0], HK_INVALID_CONTACT_POINT);
    // cleanup gives back what is held and leaves numContactPoints as it is
    run.entry->m_numContactPoints = 2;
    // Drops the id released by the far step, so that the list shows what cleanup alone gives back.
    p.mgr.removed.clear();
    run.funcs.m_cleanupFunc(run.entry, run.data(), &p.mgr, p.owner);
    EXPECT_EQ(p.mgr.removed, std::vector<hkContactPointId>{42});
    EXPECT_EQ(run.entry->m_numContactPoints, 2);
}

TEST(CapsuleTriangleAgent3, PendingPointsAndTheRepresentativeReference)
{
    ThreadMemoryScope tm;
    struct Case {
        const char* what;
        // Heights of the two capsule ends; with radius 0.25 a height of 0.24 gives distance -0.01
        // and 0.22 gives -0.03. Both ends are thus within the tolerance in each case, and only the
        // order of their distances differs.
        float zLow, zHigh;
        int representative; // the slot whose point becomes the reference
    } cases[] = {
        {"level capsule: equal distances take point 1", 0.24f, 0.24f, 1},
        {"end 0 lower", 0.22f, 0.24f, 0},
        {"end 1 lower", 0.24f, 0.22f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hkpCapsuleShape capsule(hkVector4(-0.5f, 0, c.zLow), hkVector4(0.5f, 0, c.zHigh), 0.25f);
        hkpTriangleShape triangle(kTri[0], kTri[1], kTri[2], 0.0f);
        ShapeBody a(&capsule, translation(0, 0, 0)), b(&triangle, translation(0, 0, 0));
        BodyPair p(a.body, b.body, 0.1f);
        EntryRun run(hkCapsuleTriangleAgent3::getFuncs(), 32);
        run.funcs.m_createFunc(p.in, run.entry, run.data());
        auto pending = std::make_unique<hkpPendingContacts>();
        p.output->reset();
        // Set after the reset and before the process call, which is why BodyPair::process, with
        // its own reset inside, is not used here. With this pointer set, points are reserved and
        // queued instead of being added to the manager.
        p.output->m_potentialContacts = pending.get();
        hkVector4 normal;
        run.funcs.m_processFunc(p.in, run.entry, run.data(), &normal, *p.output);
        ASSERT_EQ(p.output->getNumContactPoints(), 2);
        EXPECT_TRUE(p.mgr.added.empty()) << "pending points get no id yet";
        EXPECT_EQ(p.mgr.reserveCalls, 2);
        ASSERT_EQ(pending->getNumPending(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(p.output->m_contactPoints[i].m_contactPointId, HK_INVALID_CONTACT_POINT);
            // The pending list points into the output's array rather than holding copies, so it is
            // valid only until the output is reset or refilled.
            EXPECT_EQ(pending->m_pendingPoints[i].m_contactPoint, &p.output->m_contactPoints[i]);
            EXPECT_EQ(pending->m_pendingPoints[i].m_entry, run.entry);
        }
        ASSERT_EQ(pending->getNumReferences(), 1) << "only the representative is a reference";
        EXPECT_EQ(pending->m_referencePoints[0], &p.output->m_contactPoints[c.representative]);
        EXPECT_NEAR(normal.v[3], p.output->m_contactPoints[c.representative].m_contact.getDistance(), 1e-6f);
        // a refused reservation skips the point
        pending->reset();
        p.output->reset();
        p.output->m_potentialContacts = pending.get();
        // The first run committed no ids, so both ends ask for a reservation again: the first is
        // refused and the second granted, which leaves one point.
        p.mgr.reserveAnswers = {false, true};
        run.funcs.m_processFunc(p.in, run.entry, run.data(), &normal, *p.output);
        EXPECT_EQ(p.output->getNumContactPoints(), 1);
        EXPECT_EQ(pending->getNumPending(), 1);
    }
}

TEST(CapsuleTriangleAgent3, DegenerateTriangleGivesADisabledEntry)
{
    ThreadMemoryScope tm;
    hkpCapsuleShape capsule(hkVector4(-0.5f, 0, 0), hkVector4(0.5f, 0, 0), 0.25f);
    // The three corners lie on the x axis, so the area is zero and there is no plane normal to
    // work with.
    hkpTriangleShape sliver(hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0), 0.0f);
    ShapeBody a(&capsule, translation(0, 0, 0.2f)), b(&sliver, translation(0, 0, 0));
    BodyPair p(a.body, b.body, 0.1f);
    EntryRun run(hkCapsuleTriangleAgent3::getFuncs(), 32);
    // The returned end is 32, the header alone: a disabled entry takes no agent data, so there is
    // nothing to process afterwards.
    EXPECT_EQ(static_cast<unsigned char*>(run.funcs.m_createFunc(p.in, run.entry, run.data())) - run.bytes, 32);
    EXPECT_EQ(run.entry->m_streamCommand, COMMAND_DISABLED);
}

TEST(BoxBoxAgent3, ManifoldInTheEntryAndItsBookkeeping)
{
    ThreadMemoryScope tm;
    hkpBoxShape box(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
    hkTransform tb;
    // The small turn about z makes the overlap of the two square faces an octagon, hence the 8
    // points expected below. With centres 0.99 apart and half extents of 0.5 the faces overlap by
    // 0.01.
    tb.m_rotation.set(hkQuaternion(hkVector4(0, 0, 1), 0.08f));
    tb.m_translation.set(0, 0, 0.99f, 0);
    ShapeBody a(&box, translation(0, 0, 0)), b(&box, tb);
    BodyPair p(a.body, b.body, 0.05f);
    EntryRun run(hkBoxBoxAgent3::getFuncs(), 16);
    EXPECT_EQ(static_cast<unsigned char*>(run.funcs.m_createFunc(p.in, run.entry, run.data())) - run.bytes, 80);
    // A reference into the entry's bytes, so the checks below read the manifold as it is after
    // each call.
    auto& m = *static_cast<hkpBoxPairManifold*>(run.data());
    EXPECT_EQ(m.m_numPoints, 0);
    EXPECT_EQ(m.m_hasReferenceNormal, 0) << "the whole record starts cleared";

    // Recounts the face points from the stored features, as an independent check on the running
    // count m_numFacePoints that each add and remove has to keep in step.
    auto faceEntries = [&] {
        int n = 0;
        for (int i = 0; i < m.m_numPoints; ++i) {
            n += m.m_points[i].m_featureA <= 6 ? 1 : 0;
        }
        return n;
    };
    auto points = p.process(run);
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(run.entry->m_numContactPoints, 8);
    EXPECT_EQ(m.m_numFacePoints, faceEntries());

    // a removed point leaves the manifold with its face count right
    run.funcs.m_removePointFunc(run.entry, run.data(), points[3].m_contactPointId);
    EXPECT_EQ(m.m_numPoints, 7);
    EXPECT_EQ(run.entry->m_numContactPoints, 7);
    EXPECT_EQ(m.m_numFacePoints, faceEntries());

    // cleanup gives every id back; the next process starts from an empty manifold
    p.mgr.removed.clear();
    run.funcs.m_cleanupFunc(run.entry, run.data(), &p.mgr, p.owner);
    EXPECT_EQ(p.mgr.removed.size(), 7u);
    EXPECT_EQ(m.m_numPoints, 0);
    EXPECT_EQ(m.m_numFacePoints, 0);
    // Unlike the capsule-triangle cleanup, this one also zeroes the entry's counter, so the entry
    // can be processed again without another create call.
    EXPECT_EQ(run.entry->m_numContactPoints, 0);
    points = p.process(run);
    EXPECT_EQ(points.size(), 8u);
    EXPECT_EQ(m.m_numFacePoints, faceEntries());
    EXPECT_EQ(run.entry->m_numContactPoints, m.m_numPoints);

    // thin boxes stay with the stream agent
    hkpBoxShape thin(hkVector4(0.5f, 0.5f, 0.01f), 0.0f);
    ShapeBody c(&thin, translation(0, 0, 0.5f)), d(&thin, translation(0, 0, 0.515f));
    BodyPair q(c.body, d.body, 0.05f);
    EntryRun thinRun(hkBoxBoxAgent3::getFuncs(), 16);
    thinRun.funcs.m_createFunc(q.in, thinRun.entry, thinRun.data());
    EXPECT_FALSE(q.process(thinRun).empty());
}

TEST(PrimitiveAgent3, RegisteredAndRunInAChildTrack)
{
    ThreadMemoryScope tm;
    RegisteredDispatcher reg;
    hkpCollisionDispatcher& d = reg.dispatcher;
    const int ct = d.getAgent3Index(HK_SHAPE_CAPSULE, HK_SHAPE_TRIANGLE, false);
    EXPECT_EQ(d.getAgent3Funcs(ct).m_processFunc, hkCapsuleTriangleAgent3::getFuncs().m_processFunc);
    // The reversed shape order is registered too, marked as flipped, so a lookup succeeds
    // whichever shape comes first.
    EXPECT_EQ(d.getAgent3Funcs(d.getAgent3Index(HK_SHAPE_TRIANGLE, HK_SHAPE_CAPSULE, false)).m_symmetric,
              hkpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED);
    EXPECT_EQ(d.getAgent3Funcs(d.getAgent3Index(HK_SHAPE_BOX, HK_SHAPE_BOX, false)).m_processFunc,
              hkBoxBoxAgent3::getFuncs().m_processFunc);
    EXPECT_EQ(hkAgent3::getSerializedAgentType(hkBoxBoxAgent3::getFuncs().m_processFunc),
              hkpSerializedAgentType::BOX_BOX_AGENT3);
    EXPECT_EQ(hkAgent3::getSerializedAgentType(hkCapsuleTriangleAgent3::getFuncs().m_processFunc),
              hkpSerializedAgentType::CAPSULE_TRIANGLE_AGENT3);

    // a capsule lying on a strip of triangles: the child track makes capsule-triangle entries
    class Strip : public hkpShapeContainer {
    public:
        std::vector<std::unique_ptr<hkpTriangleShape>> tris;
        Strip()
        {
            for (int i = 0; i < 4; ++i) {
                const float x = float(i) - 2.0f;
                tris.push_back(std::make_unique<hkpTriangleShape>(hkVector4(x, -1, 0), hkVector4(x + 1, -1, 0),
                                                                  hkVector4(x, 1, 0), 0.0f));
            }
        }
        hkpShapeKey getFirstKey() const override { return 0; }
        // Keys run from 0 to 3; asking for the key after 3 gives the invalid key, which ends an
        // iteration.
        hkpShapeKey getNextKey(hkpShapeKey k) const override { return k + 1 < 4 ? k + 1 : HK_INVALID_SHAPE_KEY; }
        const hkpShape* getChildShape(hkpShapeKey key, void*) const override { return tris[key].get(); }
    } strip;
    hkpCapsuleShape capsule(hkVector4(-1.5f, 0, 0), hkVector4(1.5f, 0, 0), 0.25f);
    hkpBoxShape stripShape(hkVector4(2, 1, 0.1f), 0.0f); // B's own shape (unused by the track)
    hkMotionState ma, mb;
    ma.initMotionState(hkVector4(0, 0, 0.24f), hkQuaternion(0, 0, 0, 1));
    mb.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
    hkpCdBody a(&capsule, &ma), b(&stripShape, &mb);
    hkpCollisionDispatcherInitInfo info;
    d.initCollisionQualityInfo(info);
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    input.m_dispatcher = &d;
    input.m_tolerance = 0.1f;
    input.m_stepInfo = {0.0f, 1.0f / 60, 1.0f / 60, 60.0f};
    input.m_collisionQualityInfo = &d.m_qualityInfo[1];
    hkpAgent3ProcessInput in;
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    in.m_input = &input;
    in.m_contactMgr = &mgr;
    in.m_aTb.setMulInverseMul(ma.m_transform, mb.m_transform);
    auto output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    hkpAgent1nTrack track;
    hkAgent1nMachine::init(track);
    // No length is passed to process, so the last value closes the list; the four before it are
    // the strip's keys.
    const uint32_t keys[] = {0, 1, 2, 3, 0xFFFFFFFFu};
    hkAgent1nMachine::process(track, in, &strip, keys, *output);
    int entries = 0;
    hkAgent1nMachine::forEachEntry(track, [&](hkpAgent1nEntry* e) {
        // The walk also visits the end marker, which is not an agent entry and must not be
        // counted.
        if (e->m_streamCommand != COMMAND_END) {
            ++entries;
            EXPECT_EQ(e->m_streamCommand, COMMAND_AGENT_TIM);
            EXPECT_EQ(e->m_agentType, ct);
            // The same 32 + 32 bytes as the standalone entry in the first test.
            EXPECT_EQ(e->m_size, 64);
        }
    });
    EXPECT_EQ(entries, 4);
    EXPECT_GT(output->getNumContactPoints(), 0);
    for (const auto* q = &output->m_contactPoints[0]; q < output->m_firstFreeContactPoint; ++q) {
        // The capsule lies level at height 0.24 with radius 0.25, so each point, whichever
        // triangle made it, has distance -0.01.
        EXPECT_NEAR(q->m_contact.getDistance(), -0.01f, 1e-4f);
        EXPECT_NE(q->m_contactPointId, HK_INVALID_CONTACT_POINT);
    }
    hkAgent1nMachine::destroy(track, &d, &mgr, owner);
    std::vector<hkContactPointId> added = mgr.added, removed = mgr.removed;
    // Ids may be released in another order than they were added, so both lists are sorted before
    // comparing. Duplicates are kept, so an id given back twice or not at all makes them differ.
    std::sort(added.begin(), added.end());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, added) << "destroying the track gives every id back";
}
