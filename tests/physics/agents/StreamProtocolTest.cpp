#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/agents/stream/hkpAgent3.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/ScriptedContactMgr.h"

using namespace agents_test;

namespace {
// A recording stream type: remembers the input it was called with and writes one point on its
// body B (the plane through B's origin) at A's distance, and optionally a time of impact.
struct Recording {
    hkpAgent3ProcessInput seen;
    bool setToi = false;
};
Recording* g_rec = nullptr;

hkpAgentData* recordingProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                               hkpProcessCollisionOutput& output)
{
    g_rec->seen = in;
    hkpProcessCdPoint* p = output.m_firstFreeContactPoint++;
    spherePlanePoint(*in.m_bodyA, *in.m_bodyB, p->m_contact);
    p->m_contactPointId = 9;
    if (g_rec->setToi) {
        output.m_toi.m_time = 0.5f;
        output.m_toi.m_contactPoint.m_separatingNormal.set(1, 0, 0, 0);
        output.m_toi.m_gskCache = {{1, 2, 0, 0}, 1, 1, 0x21, 0};
    }
    return static_cast<char*>(data) + 16;
}

hkpAgentData* otherProcess(const hkpAgent3ProcessInput&, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                           hkpProcessCollisionOutput&)
{
    return data;
}

std::vector<uint8_t> bytesOf(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}
} // namespace

TEST(StreamProtocol, EntryHeadersAreByteExact)
{
    hkpAgent1nEntry e{COMMAND_AGENT, 5, 3, 48, 0x11223344u, 0xAABBCCDDu, 0};
    EXPECT_EQ(bytesOf(&e, 16), (std::vector<uint8_t>{0x02, 0x05, 0x03, 0x30, 0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB,
                                                     0xAA, 0, 0, 0, 0}));
    hkpAgent1nTimEntry t{};
    t.m_streamCommand = COMMAND_AGENT_TIM_FLIPPED;
    t.m_agentType = 7;
    t.m_size = 64;
    t.m_shapeKeyA = 0xFFFFFFFFu;
    t.m_shapeKeyB = 2;
    t.m_timeOfSeparatingNormal = -1.0f;
    t.m_separatingNormal[0] = 1.0f;
    t.m_separatingNormal[3] = 2.0f;
    EXPECT_EQ(bytesOf(&t, 32),
              (std::vector<uint8_t>{0x05, 0x07, 0x00, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0, 0x00, 0x00, 0x80, 0xBF,
                                    0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x40}));
    // sizes are whole 16-byte blocks up to 240
    alignas(16) unsigned char block[256] = {};
    auto* h = reinterpret_cast<hkpAgentEntry*>(block);
    EXPECT_TRUE(hkAgent3::setEntrySize(h, block + 48));
    EXPECT_EQ(h->m_size, 48);
    EXPECT_FALSE(hkAgent3::setEntrySize(h, block + 40));
    EXPECT_FALSE(hkAgent3::setEntrySize(h, block + 256));
    EXPECT_EQ(h->m_size, 48);
}

TEST(StreamProtocol, FlippedEntriesSeeTheFlippedInputAndGiveTheirPointsBack)
{
    collide_test::ThreadMemoryScope tm;
    Recording rec;
    g_rec = &rec;
    hkpSphereShape sphere(1.0f);
    hkTransform ta = translation(0, 0, 0);
    hkTransform tb = translation(0.5f, 0, 3.0f);
    tb.m_rotation.setIdentity();
    hkpCollidable a, b;
    a.m_shape = b.m_shape = &sphere;
    a.m_motion = &ta;
    b.m_motion = &tb;
    hkpProcessCollisionInput input;
    ScriptedContactMgr mgr;
    hkpAgent3ProcessInput in;
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    in.m_input = &input;
    in.m_contactMgr = &mgr;
    in.m_distAtT1 = 0.75f;
    in.m_aTb.setMulInverseMul(ta, tb);
    in.m_linearTimInfo.set(1, 2, 3, 4);

    alignas(16) unsigned char entry[64] = {};
    auto* h = reinterpret_cast<hkpAgentEntry*>(entry);
    h->m_streamCommand = COMMAND_AGENT_FLIPPED;
    hkpProcessCollisionOutput output;
    rec.setToi = true;
    hkAgent3::process(recordingProcess, in, h, entry + 16, nullptr, output);

    EXPECT_EQ(rec.seen.m_bodyA, &b);
    EXPECT_EQ(rec.seen.m_bodyB, &a);
    EXPECT_EQ(rec.seen.m_distAtT1, 0.75f);
    EXPECT_EQ(rec.seen.m_contactMgr, &mgr);
    EXPECT_EQ(rec.seen.m_aTb.m_translation.v[0], -0.5f);
    EXPECT_EQ(rec.seen.m_aTb.m_translation.v[2], -3.0f);
    EXPECT_EQ(rec.seen.m_linearTimInfo.v[0], -1.0f);
    EXPECT_EQ(rec.seen.m_linearTimInfo.v[2], -3.0f);
    EXPECT_EQ(rec.seen.m_linearTimInfo.v[3], 4.0f);

    // the inner point lies on A's plane (z 0) below B's centre, distance 2: it comes back on the
    // track's body B (the sphere's bottom, z 2) with the normal pointing from B towards A
    ASSERT_EQ(output.getNumContactPoints(), 1);
    const hkContactPoint& p = output.m_contactPoints[0].m_contact;
    EXPECT_EQ(p.m_position.v[0], 0.5f);
    EXPECT_EQ(p.m_position.v[2], 2.0f);
    EXPECT_EQ(p.m_separatingNormal.v[2], -1.0f);
    EXPECT_EQ(p.getDistance(), 2.0f);
    EXPECT_EQ(output.m_contactPoints[0].m_contactPointId, 9);
    EXPECT_EQ(output.m_toi.m_contactPoint.m_separatingNormal.v[0], -1.0f);
    const hkpGskVertexCache flipped = {{2, 1, 0, 0}, 1, 1, 0x12, 0};
    EXPECT_EQ(0, std::memcmp(&output.m_toi.m_gskCache, &flipped, sizeof(flipped)));

    // an unflipped entry gets the input as it is, and its points stay as written
    h->m_streamCommand = COMMAND_AGENT;
    output.reset();
    rec.setToi = false;
    hkAgent3::process(recordingProcess, in, h, entry + 16, nullptr, output);
    EXPECT_EQ(rec.seen.m_bodyA, &a);
    EXPECT_EQ(output.m_contactPoints[0].m_contact.m_position.v[2], 3.0f);
    EXPECT_EQ(output.m_toi.m_time, hkMath::HK_REAL_MAX);
    g_rec = nullptr;
}

TEST(StreamProtocol, PointsFollowTheAddOrPendingProtocol)
{
    collide_test::ThreadMemoryScope tm;
    hkpSphereShape sphere(1.0f);
    hkTransform t = translation(0, 0, 0);
    hkpCollidable a, b;
    a.m_shape = b.m_shape = &sphere;
    a.m_motion = b.m_motion = &t;
    hkpProcessCollisionInput input;
    ScriptedContactMgr mgr;
    mgr.nextId = 40;
    hkpAgent3ProcessInput in;
    in.m_bodyA = &a;
    in.m_bodyB = &b;
    in.m_input = &input;
    in.m_contactMgr = &mgr;
    alignas(16) unsigned char entry[64] = {};
    auto* h = reinterpret_cast<hkpAgentEntry*>(entry);
    hkContactPoint point;
    point.m_position.set(1, 2, 3, 0);
    point.m_separatingNormal.set(0, 0, 1, 0.01f);

    hkpProcessCollisionOutput output;
    // added at once: the manager's id is written with the point
    mgr.addAnswers = {true, false};
    auto r = hkAgent3::addPoint(in, h, entry + 16, output, nullptr, point);
    EXPECT_TRUE(r.m_written);
    EXPECT_EQ(r.m_id, 40);
    EXPECT_EQ(output.m_contactPoints[0].m_contactPointId, 40);
    // refused: nothing written
    r = hkAgent3::addPoint(in, h, entry + 16, output, nullptr, point);
    EXPECT_FALSE(r.m_written);
    EXPECT_EQ(r.m_id, HK_INVALID_CONTACT_POINT);
    EXPECT_EQ(output.getNumContactPoints(), 1);

    // gathered for conflict resolution: reserved, written with 0xFFFF, recorded as pending
    hkpPendingContacts pending;
    output.m_potentialContacts = &pending;
    mgr.reserveAnswers = {true, false};
    r = hkAgent3::addPoint(in, h, entry + 16, output, nullptr, point);
    EXPECT_TRUE(r.m_written);
    EXPECT_EQ(output.m_contactPoints[1].m_contactPointId, HK_INVALID_CONTACT_POINT);
    ASSERT_EQ(pending.getNumPending(), 1);
    EXPECT_EQ(pending.m_pendingPoints[0].m_contactPoint, &output.m_contactPoints[1]);
    EXPECT_EQ(pending.m_pendingPoints[0].m_entry, h);
    EXPECT_EQ(pending.m_pendingPoints[0].m_agentData, entry + 16);
    r = hkAgent3::addPoint(in, h, entry + 16, output, nullptr, point); // reservation refused
    EXPECT_FALSE(r.m_written);
    EXPECT_EQ(pending.getNumPending(), 1);
    EXPECT_EQ(mgr.reserveCalls, 2);
    EXPECT_EQ(mgr.added.size(), 1u);
    EXPECT_TRUE(pending.addReference(&output.m_contactPoints[0]));
    EXPECT_EQ(pending.getNumReferences(), 1);

    // the output holds 256 points: the 257th is refused and never written
    output.m_potentialContacts = nullptr;
    output.m_firstFreeContactPoint = &output.m_contactPoints[256];
    const size_t addsBefore = mgr.added.size();
    r = hkAgent3::addPoint(in, h, entry + 16, output, nullptr, point);
    EXPECT_FALSE(r.m_written);
    EXPECT_EQ(r.m_id, HK_INVALID_CONTACT_POINT);
    EXPECT_EQ(mgr.added.size(), addsBefore);
    EXPECT_EQ(output.getNumContactPoints(), 256);

    // a full pending record refuses too
    hkpPendingContacts full;
    for (int i = 0; i < hkpPendingContacts::MAX_POINTS; ++i) {
        EXPECT_TRUE(full.addPending(nullptr, h, nullptr));
        EXPECT_TRUE(full.addReference(nullptr));
    }
    EXPECT_FALSE(full.addPending(nullptr, h, nullptr));
    EXPECT_FALSE(full.addReference(nullptr));
    output.reset();
    output.m_potentialContacts = &full;
    EXPECT_FALSE(hkAgent3::addPoint(in, h, entry + 16, output, nullptr, point).m_written);
}

TEST(StreamProtocol, SavedTypesAreNamedByProcessFunction)
{
    EXPECT_EQ(hkAgent3::getSerializedAgentType(recordingProcess), hkpSerializedAgentType::INVALID_AGENT_TYPE);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::BOX_BOX_AGENT3, recordingProcess);
    EXPECT_EQ(hkAgent3::getSerializedAgentType(recordingProcess), hkpSerializedAgentType::BOX_BOX_AGENT3);
    EXPECT_EQ(hkAgent3::getSerializedAgentType(otherProcess), hkpSerializedAgentType::INVALID_AGENT_TYPE);
    EXPECT_EQ(hkAgent3::getSerializedAgentType(nullptr), hkpSerializedAgentType::INVALID_AGENT_TYPE);
    EXPECT_EQ(hkAgent3::getProcessFunc(hkpSerializedAgentType::BOX_BOX_AGENT3), &recordingProcess);
    EXPECT_EQ(hkAgent3::getProcessFunc(hkpSerializedAgentType(9)), nullptr);
    hkAgent3::registerSerializedAgentType(hkpSerializedAgentType::BOX_BOX_AGENT3, nullptr);
}

TEST(StreamProtocol, SavedNnEntriesAreCheckedBeforeUse)
{
    collide_test::ThreadMemoryScope tm;
    hkpCollisionDispatcher d; // records 0 and 1
    struct Case {
        uint8_t command, type, size;
        int numBytes;
        bool ok;
    } cases[] = {
        {COMMAND_AGENT, 1, 128, 128, true},       {COMMAND_AGENT_TIM, 0, 128, 128, true},
        {COMMAND_BRIDGE, 1, 128, 128, true},      {COMMAND_AGENT_FLIPPED, 1, 128, 128, false},
        {COMMAND_DISABLED, 0, 128, 128, false},   {7, 1, 128, 128, false},
        {COMMAND_AGENT, 2, 128, 128, false},      {COMMAND_AGENT, 1, 64, 128, false},
        {COMMAND_AGENT, 1, 128, 127, false},
    };
    for (const Case& c : cases) {
        uint8_t bytes[128] = {c.command, c.type, 0, c.size};
        const char* why = "unset";
        EXPECT_EQ(hkAgentNnMachine::checkSavedEntry(bytes, c.numBytes, d, &why), c.ok)
            << int(c.command) << " " << int(c.type) << " " << int(c.size) << " " << c.numBytes;
        EXPECT_EQ(why == nullptr, c.ok);
    }
    EXPECT_FALSE(hkAgentNnMachine::checkSavedEntry(nullptr, 128, d));
}
