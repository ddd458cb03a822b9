/*
 * Checks the track that collides one body with many children: sectors of entries kept in ascending
 * child key order and closed by an end entry. A Fixture registers scripted agent functions with a
 * real dispatcher, then feeds key lists through process(); the functions the track calls write
 * keys, serials and counts into a Log, which the tests compare with the entries read back from the
 * sectors. The functions reach that Log through one global pointer, so only one Fixture may be
 * alive at a time. Coverage runs from single merges, filter changes and contact conflicts to
 * random key lists checked against a model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/ScriptedContactMgr.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgent1nTrack.h"
#include "physics/base/math/hkMotionState.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace agents_test;
using namespace hkAgent1nMachine;

namespace {
// Both the terminator of a key list and the key stored in the end entry. As the largest uint32_t
// it sorts after the real keys, so the end entry obeys the same ascending rule as the others.
constexpr uint32_t END = 0xFFFFFFFFu;

// What the test stream agent keeps in its entry (the first 16 bytes of its data; the rest of its
// data is padding whose length the script sets per key).
struct ChildData {
    uint32_t key;
    // Drawn from Log::serial at create, starting at 1. A kept entry still shows its old serial,
    // while an agent destroyed and created again for the same key shows a higher one.
    uint32_t serial;
    uint32_t processed;
    // The id the manager gave at create. testDestroy hands it back, so ids added can be matched
    // against ids removed.
    hkContactPointId id;
    uint16_t pad;
};
static_assert(sizeof(ChildData) == 16, "child data");

struct Log {
    uint32_t serial = 0;
    std::vector<ChildData> destroyed;
    std::vector<uint32_t> processedKeys;
    int sepNormals = 0;
    int step = 0;
    int pointsPerProcess = 0; // new points each process adds (pending or at once)
    // Indexed by key % 64, so keys 64 apart share a slot.
    float pointDistance[64] = {}; // the distance of a key's new point
    std::map<uint32_t, int> removed; // removePointFunc calls per key
    std::map<uint32_t, int> committed;
    std::map<uint32_t, int> cleared;
    // The fourth component is the distance. 5.0 lies far beyond the fixture's tolerance of 0.1, so
    // by default a child with a separating normal function is not collided.
    hkVector4 sepNormalResult{0, 0, 1, 5.0f};
    bool growing = false; // data size changes with the step
};
// The agent functions are plain function pointers without a user argument, so they find the log
// here. It must stay set until the track is destroyed, because testDestroy writes to it.
Log* g_log = nullptr;
hkpProcessCollisionOutput g_createOutput; // the output a create hands its manager (creates write no points)

// Sizes run from 16 to 80 bytes. Key 3 gives 16 * (1 + 3) = 64; with growing set and step 2, (3 +
// 2) % 5 is 0 and it gives 16. Between consecutive growing steps an agent thus gains 16 bytes or
// drops from 80 to 16. The answer follows the current step, so it matches the stored entries only
// until step is raised again.
int dataBytes(uint32_t key)
{
    const int step = g_log->growing ? g_log->step : 0;
    return 16 * (1 + int((key + uint32_t(step)) % 5u));
}

ChildData& dataOf(hkpAgentData* data)
{
    return *static_cast<ChildData*>(data);
}

// Takes one id from the manager for the agent itself, apart from the points testProcess adds, so
// counts of added ids include one per create. The data is zeroed to its full scripted length
// before the 16 byte header is copied in, and the returned pointer, one past that length, tells
// the caller how much room the agent took.
hkpAgentData* testCreate(const hkpAgent3Input& in, hkpAgentEntry*, hkpAgentData* data)
{
    const uint32_t key = in.m_bodyB->m_shapeKey;
    ChildData d{key, ++g_log->serial, 0, HK_INVALID_CONTACT_POINT, 0};
    hkContactPoint p{};
    d.id = in.m_contactMgr->addContactPoint(*in.m_bodyA, *in.m_bodyB, *in.m_input, g_createOutput, nullptr, p);
    std::memset(data, 0, size_t(dataBytes(key)));
    std::memcpy(data, &d, sizeof d);
    return static_cast<char*>(data) + dataBytes(key);
}
void testDestroy(hkpAgentEntry*, hkpAgentData* data, hkpContactMgr* mgr, hkpConstraintOwner& owner,
                 const hkpCollisionDispatcher*)
{
    g_log->destroyed.push_back(dataOf(data));
    mgr->removeContactPoint(dataOf(data).id, &owner);
}
// Returns the end of the data as create and process do. The length is worked out from the key in
// the data, which therefore has to be intact.
hkpAgentData* testCleanup(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr*, hkpConstraintOwner&)
{
    entry->m_numContactPoints = 0;
    return static_cast<char*>(data) + dataBytes(dataOf(data).key);
}
// The call count is what lets a test tell a normal computed afresh from one reused out of the
// entry.
void testSepNormal(const hkpAgent3ProcessInput&, hkpAgentEntry*, hkpAgentData*, hkVector4& out)
{
    ++g_log->sepNormals;
    out = g_log->sepNormalResult;
}
void testRemovePoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId)
{
    ++g_log->removed[dataOf(data).key];
}
void testCommitPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId)
{
    ++g_log->committed[dataOf(data).key];
}
void testClearPoint(hkpAgentEntry*, hkpAgentData* data, hkContactPointId)
{
    ++g_log->cleared[dataOf(data).key];
}
// Updates the data in place and adds the scripted number of points through hkAgent3::addPoint. The
// order of processedKeys is the order in which the track visited its entries.
hkpAgentData* testProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data, hkVector4*,
                          hkpProcessCollisionOutput& output)
{
    ChildData& d = dataOf(data);
    ++d.processed;
    g_log->processedKeys.push_back(d.key);
    EXPECT_EQ(d.key, in.m_bodyB->m_shapeKey) << "the child body names the entry's key";
    for (int i = 0; i < g_log->pointsPerProcess; ++i) {
        hkContactPoint p;
        // The key becomes the x coordinate, so a test can tell from a point left in the output
        // which child made it.
        p.m_position.set(float(d.key), 0, 0, 0);
        p.m_separatingNormal.set(0, 0, 1, g_log->pointDistance[d.key % 64]);
        const auto r = hkAgent3::addPoint(in, entry, data, output, nullptr, p);
        // The record of potential contacts is optional, and a point that was not written has
        // nothing to refer to, so both are tested before the reference is added.
        if (r.m_written && output.m_potentialContacts) {
            output.m_potentialContacts->addReference(r.m_point);
        }
    }
    // With growing set this end can differ from the one returned a step earlier, which forces the
    // track to resize the entry and move those behind it. Only the leading ChildData is read back,
    // so bytes gained at the tail need no values.
    return static_cast<char*>(data) + dataBytes(d.key);
}

// The separating normal function makes the difference: registered with it, a child gets a TIM
// entry, which stores a time and a normal; without it, a plain agent entry.
hkpCollisionDispatcher::Agent3Funcs testFuncs(bool tim)
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = testCreate;
    f.m_destroyFunc = testDestroy;
    f.m_cleanupFunc = testCleanup;
    f.m_processFunc = testProcess;
    f.m_removePointFunc = testRemovePoint;
    f.m_commitPointFunc = testCommitPoint;
    f.m_clearPointFunc = testClearPoint;
    f.m_sepNormalFunc = tim ? testSepNormal : nullptr;
    return f;
}

// A container whose children are spheres, or (keys listed in boxKeys) spheres typed as boxes so
// that they select the TIM stream type.
class ScriptedContainer : public hkpShapeContainer {
public:
    std::set<uint32_t> boxKeys;
    bool welding = false;
    hkpSphereShape sphere{0.5f};
    hkpSphereShape boxLike{0.5f};
    // Only the type tag changes; the object is still a sphere. That is enough, since the agent is
    // chosen by the pair of shape types.
    ScriptedContainer() { boxLike.m_type = HK_SHAPE_BOX; }
    hkpShapeKey getFirstKey() const override { return 0; }
    hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
    const hkpShape* getChildShape(hkpShapeKey key, void*) const override
    {
        return boxKeys.count(key) ? static_cast<const hkpShape*>(&boxLike) : &sphere;
    }
    bool isWeldingEnabled() const override { return welding; }
};

// Refuses the keys it is told to; counts its questions.
class ScriptedFilter : public hkpShapeCollectionFilter {
public:
    std::set<uint32_t> refused;
    mutable int asked = 0;
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            const hkpShapeContainer&, hkpShapeKey, hkpShapeKey) const override
    {
        return true;
    }
    // This overload, which takes one container and one key, is the one that counts and refuses.
    // The overload for a pair of containers accepts without counting, so it never disturbs asked.
    bool isCollisionEnabled(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                            hkpShapeKey key) const override
    {
        ++asked;
        return refused.count(key) == 0;
    }
    int shapeKeyHitsLimit(const hkpCollisionInput&, const hkpCdBody&, const hkpCdBody&, const hkpShapeContainer&,
                          hkpShapeKey*, int, int numHits) const override
    {
        return numHits;
    }
};

struct Fixture {
    // Declared first and so destroyed last, after the members below that may still hold memory
    // from it.
    collide_test::ThreadMemoryScope tm;
    Log log;
    hkpCollisionDispatcher dispatcher;
    hkpSphereShape shapeA{0.5f};
    ScriptedContainer container;
    ScriptedFilter filter;
    hkpSphereShape containerShape{1.0f}; // B's own shape (its type does not matter here)
    hkMotionState motionA, motionB;
    hkpCdBody a, b;
    ScriptedContactMgr mgr;
    hkpConstraintOwner owner;
    hkpProcessCollisionInput input;
    hkpAgent3ProcessInput in;
    // Built from the address of owner, so it has to stay declared after owner, which then also
    // outlives it.
    std::unique_ptr<hkpProcessCollisionOutput> output = std::make_unique<hkpProcessCollisionOutput>(&owner);
    hkpAgent1nTrack track;
    int plainType = 0, timType = 0;

    Fixture()
    {
        g_log = &log;
        plainType = dispatcher.registerAgent3(testFuncs(false), HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
        // The same sphere type for A but a box type for the child, so keys in boxKeys reach the
        // functions with a separating normal.
        timType = dispatcher.registerAgent3(testFuncs(true), HK_SHAPE_SPHERE, HK_SHAPE_BOX);
        hkpCollisionDispatcherInitInfo info;
        info.m_wantContinuousCollisionDetection = 1;
        dispatcher.initCollisionQualityInfo(info);
        motionA.initMotionState(hkVector4(0, 0, 0), hkQuaternion(0, 0, 0, 1));
        motionB.initMotionState(hkVector4(0, 0, 2), hkQuaternion(0, 0, 0, 1));
        a = hkpCdBody(&shapeA, &motionA);
        b = hkpCdBody(&containerShape, &motionB);
        input.m_dispatcher = &dispatcher;
        input.m_tolerance = 0.1f;
        input.m_filter = &filter;
        input.m_stepInfo = {0.0f, 1.0f, 1.0f, 1.0f};
        input.m_collisionQualityInfo = &dispatcher.m_qualityInfo[2];
        in.m_bodyA = &a;
        in.m_bodyB = &b;
        in.m_input = &input;
        in.m_contactMgr = &mgr;
        // Has to follow both initMotionState calls. A sits unrotated at the origin and B at z = 2,
        // so the relative transform is a shift of 2 along z.
        in.m_aTb.setMulInverseMul(motionA.m_transform, motionB.m_transform);
        init(track);
    }
    ~Fixture()
    {
        // A test may destroy the track itself, which leaves no sectors; the check keeps it from
        // being destroyed a second time.
        if (track.m_sectors.getSize()) {
            destroy(track, &dispatcher, &mgr, owner);
        }
        g_log = nullptr;
    }
    // Keys must come in ascending order without duplicates, as the track merges them with its
    // sorted entries. The list is taken by value so that the terminator can be appended. The
    // output is emptied so that it holds this step's points alone, and step rises before the call
    // so that growing sizes change during it.
    void process(std::vector<uint32_t> keys)
    {
        keys.push_back(END);
        output->reset();
        ++log.step;
        hkAgent1nMachine::process(track, in, &container, keys.data(), *output);
    }
    // A null key list means "keep the current set", unlike an empty list, which holds just the
    // terminator and removes the entries.
    void processAll()
    {
        output->reset();
        ++log.step;
        hkAgent1nMachine::process(track, in, &container, nullptr, *output);
    }
    // The entries in track order (the end entry excluded), with a copy of the header.
    std::vector<hkpAgent1nEntry*> entries()
    {
        std::vector<hkpAgent1nEntry*> out;
        forEachEntry(track, [&](hkpAgent1nEntry* e) {
            if (e->m_streamCommand != COMMAND_END) {
                out.push_back(e);
            }
        });
        return out;
    }
    std::vector<uint32_t> keysHeld()
    {
        std::vector<uint32_t> k;
        for (auto* e : entries()) {
            k.push_back(e->m_shapeKeyB);
        }
        return k;
    }
    hkpAgent1nEntry* entryOf(uint32_t key)
    {
        for (auto* e : entries()) {
            if (e->m_shapeKeyB == key) {
                return e;
            }
        }
        return nullptr;
    }
};

// Structure every track keeps: keys ascending, the end entry last, sizes multiples of 16 inside
// non-empty sectors of at most 496 bytes, and each agent entry's data naming its own key.
void expectWellFormed(hkpAgent1nTrack& track)
{
    // An ASSERT leaves this function only, not the test. A caller that must not go on with a
    // broken track wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_GT(track.m_sectors.getSize(), 0);
    uint32_t previous = 0;
    bool first = true, sawEnd = false;
    for (int s = 0; s < track.m_sectors.getSize(); ++s) {
        hkpAgent1nSector* sector = track.m_sectors[s];
        EXPECT_GT(sector->m_bytesAllocated, 0u) << "sector " << s;
        EXPECT_LE(sector->m_bytesAllocated, 496u);
        EXPECT_EQ(sector->m_bytesAllocated % 16, 0u);
        for (uint8_t* p = sector->getBegin(); p < sector->getEnd();) {
            auto* e = reinterpret_cast<hkpAgent1nEntry*>(p);
            // Checked before stepping on, since a size of 0 would keep the walk at the same entry
            // for ever.
            ASSERT_GE(e->m_size, 16);
            ASSERT_EQ(e->m_size % 16, 0);
            EXPECT_FALSE(sawEnd) << "entries after the end entry";
            // The first key may be 0, which is not greater than the initial value of previous, so
            // the comparison starts with the second entry. Being strict, it also catches duplicate
            // keys.
            if (!first) {
                EXPECT_LT(previous, e->m_shapeKeyB) << "keys ascending";
            }
            first = false;
            previous = e->m_shapeKeyB;
            if (e->m_streamCommand == COMMAND_END) {
                sawEnd = true;
                EXPECT_EQ(s, track.m_sectors.getSize() - 1);
                EXPECT_EQ(e->m_shapeKeyB, END);
            } else if (e->m_streamCommand != COMMAND_DISABLED) {
                EXPECT_EQ(dataOf(getAgentData(e)).key, e->m_shapeKeyB);
            }
            p += e->m_size;
        }
    }
    EXPECT_TRUE(sawEnd);
}

} // namespace

TEST(Agent1nTrack, InitThenEmptyKeyListLeavesOneEndSector)
{
    Fixture f;
    ASSERT_EQ(f.track.m_sectors.getSize(), 1);
    EXPECT_GE(f.track.m_sectors.getCapacity(), 4);
    f.process({});
    ASSERT_EQ(f.track.m_sectors.getSize(), 1);
    hkpAgent1nSector* s = f.track.m_sectors[0];
    EXPECT_EQ(s->m_bytesAllocated, 16u);
    const auto* e = reinterpret_cast<const hkpAgent1nEntry*>(s->m_data);
    EXPECT_EQ(e->m_streamCommand, COMMAND_END);
    EXPECT_EQ(e->m_size, 16);
    EXPECT_EQ(e->m_shapeKeyA, END);
    EXPECT_EQ(e->m_shapeKeyB, END);
}

// The second list shares key 3 with the first, drops 5 and adds 7, so one merge goes through keep,
// destroy and create. Key 3 has then been processed twice and key 7 once, in the same step that
// created it.
TEST(Agent1nTrack, MergeCreatesDestroysAndKeepsInKeyOrder)
{
    Fixture f;
    f.process({3, 5});
    ASSERT_EQ(f.keysHeld(), (std::vector<uint32_t>{3, 5}));
    const uint32_t serial3 = dataOf(getAgentData(f.entryOf(3))).serial;
    const uint32_t serial5 = dataOf(getAgentData(f.entryOf(5))).serial;
    f.log.processedKeys.clear();

    f.process({3, 7});
    EXPECT_EQ(f.keysHeld(), (std::vector<uint32_t>{3, 7}));
    ASSERT_EQ(f.log.destroyed.size(), 1u);
    EXPECT_EQ(f.log.destroyed[0].key, 5u);
    EXPECT_EQ(f.log.destroyed[0].serial, serial5);
    EXPECT_EQ(dataOf(getAgentData(f.entryOf(3))).serial, serial3) << "3 kept with its data";
    EXPECT_EQ(dataOf(getAgentData(f.entryOf(3))).processed, 2u);
    EXPECT_EQ(dataOf(getAgentData(f.entryOf(7))).processed, 1u) << "a new entry is collided at once";
    EXPECT_EQ(f.log.processedKeys, (std::vector<uint32_t>{3, 7}));
    expectWellFormed(f.track);

    // null keys keep the set and collide every entry
    f.log.processedKeys.clear();
    f.processAll();
    EXPECT_EQ(f.keysHeld(), (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(f.log.processedKeys, (std::vector<uint32_t>{3, 7}));
}

TEST(Agent1nTrack, RefusedKeyBecomesDisabledEntryUntilFilterUpdate)
{
    Fixture f;
    // Key 4 is refused at its first appearance. The entry left in its place remembers the answer,
    // which is why the count stays at 3 when the same list comes again.
    f.filter.refused = {4};
    f.process({2, 4, 6});
    EXPECT_EQ(f.filter.asked, 3);
    hkpAgent1nEntry* disabled = f.entryOf(4);
    ASSERT_NE(disabled, nullptr);
    EXPECT_EQ(disabled->m_streamCommand, COMMAND_DISABLED);
    EXPECT_EQ(disabled->m_size, 16);
    EXPECT_EQ(disabled->m_shapeKeyA, END);

    f.process({2, 4, 6});
    EXPECT_EQ(f.filter.asked, 3) << "kept entries never ask the filter again";
    EXPECT_EQ(f.entryOf(4)->m_streamCommand, COMMAND_DISABLED);

    // the filter changes: the update drops the disabled entry and destroys a newly refused one
    f.filter.refused = {6};
    const hkpAgent1nMachinePaddedContext context{&f.a, &f.b, nullptr, &f.container, &f.input, &f.mgr, &f.owner};
    updateShapeCollectionFilter(f.track, context);
    EXPECT_EQ(f.keysHeld(), (std::vector<uint32_t>{2}));
    ASSERT_EQ(f.log.destroyed.size(), 1u);
    EXPECT_EQ(f.log.destroyed[0].key, 6u);
    expectWellFormed(f.track);

    f.process({2, 4, 6});
    EXPECT_EQ(f.entryOf(4)->m_streamCommand, COMMAND_AGENT) << "asked again after the update";
    EXPECT_EQ(f.entryOf(6)->m_streamCommand, COMMAND_DISABLED);
}

TEST(Agent1nTrack, SectorsGrowAndShrinkByThe416ByteRule)
{
    Fixture f;
    std::vector<uint32_t> many;
    for (uint32_t k = 0; k < 40; ++k) {
        many.push_back(k * 3);
    }
    f.process(many);
    expectWellFormed(f.track);
    const int grown = f.track.m_sectors.getSize();
    // Five keys in a row take 32, 80, 48, 96 and 64 bytes with their headers, 320 together. Forty
    // keys make 2560, plus 16 for the end entry, and at 496 bytes a sector that needs at least
    // six.
    EXPECT_GT(grown, 4);
    for (int s = 0; s + 1 < grown; ++s) {
        // a sector is closed only when the next entry could pass 416 bytes
        hkpAgent1nSector* sector = f.track.m_sectors[s];
        const auto* next = reinterpret_cast<const hkpAgent1nEntry*>(f.track.m_sectors[s + 1]->m_data);
        EXPECT_GT(int(sector->m_bytesAllocated) + next->m_size, 416) << s;
    }
    // sizes change each step by up to 64 bytes
    f.log.growing = true;
    for (int step = 0; step < 6; ++step) {
        f.process(many);
        expectWellFormed(f.track);
        EXPECT_EQ(f.keysHeld(), many);
    }
    // Two entries of at most 96 bytes plus the end entry come to 208 bytes at most, so the sectors
    // emptied by the other 38 keys have to be given up.
    f.process({9, 30});
    expectWellFormed(f.track);
    EXPECT_EQ(f.track.m_sectors.getSize(), 1);
    EXPECT_EQ(f.keysHeld(), (std::vector<uint32_t>{9, 30}));
}

TEST(Agent1nTrack, SeparatingNormalShortcutByOrder)
{
    // flipped (A = sphere against a child typed box is served by the swapped half): only a time
    // equal to the step's start is current; unflipped: also a time at or beyond the step's end
    Fixture f;
    // The cases below rely on the pair not being flipped, so that the entry starts as
    // COMMAND_AGENT_TIM; the flipped command is then written in by hand.
    ASSERT_NE(
        f.dispatcher.getAgent3Funcs(f.dispatcher.getAgent3Index(HK_SHAPE_SPHERE, HK_SHAPE_BOX, false)).m_symmetric,
        hkpCollisionDispatcher::IS_SYMMETRIC_AND_FLIPPED);
    f.container.boxKeys = {1};
    f.process({1});
    hkpAgent1nEntry* e = f.entryOf(1);
    ASSERT_EQ(e->m_streamCommand, COMMAND_AGENT_TIM);
    EXPECT_EQ(f.log.sepNormals, 1);
    auto* t = reinterpret_cast<hkpAgent1nTimEntry*>(e);
    EXPECT_EQ(t->m_timeOfSeparatingNormal, 1.0f);
    EXPECT_EQ(t->m_separatingNormal[3], 5.0f) << "separated beyond the tolerance: kept, not collided";

    struct Case {
        uint8_t command;
        float stored;
        bool recomputed;
    } cases[] = {
        {COMMAND_AGENT_TIM, 2.0f, false}, {COMMAND_AGENT_TIM_FLIPPED, 2.0f, true},
        {COMMAND_AGENT_TIM, 0.0f, false}, {COMMAND_AGENT_TIM_FLIPPED, 0.0f, false},
        {COMMAND_AGENT_TIM, 0.5f, true},  {COMMAND_AGENT_TIM_FLIPPED, 0.5f, true},
        {COMMAND_AGENT_TIM, 1.0f, false},
    };
    for (const Case& c : cases) {
        // Looked up again in each round, since the previous process() may have rewritten the
        // entry.
        e = f.entryOf(1);
        t = reinterpret_cast<hkpAgent1nTimEntry*>(e);
        e->m_streamCommand = c.command;
        t->m_timeOfSeparatingNormal = c.stored;
        f.log.sepNormals = 0;
        f.input.m_stepInfo = {0.0f, 1.0f, 1.0f, 1.0f};
        f.process({1});
        EXPECT_EQ(f.log.sepNormals, c.recomputed ? 1 : 0) << int(c.command) << " stored " << c.stored;
        // Reused or recomputed, the normal is stamped with the step's end, 1.0, ready for the next
        // step.
        EXPECT_EQ(reinterpret_cast<hkpAgent1nTimEntry*>(f.entryOf(1))->m_timeOfSeparatingNormal, 1.0f);
    }

    // a close normal collides the entry with the predicted distance
    f.log.sepNormalResult.set(0, 0, 1, 0.05f);
    f.log.processedKeys.clear();
    t = reinterpret_cast<hkpAgent1nTimEntry*>(f.entryOf(1));
    f.entryOf(1)->m_streamCommand = COMMAND_AGENT_TIM;
    t->m_timeOfSeparatingNormal = -1.0f;
    f.process({1});
    EXPECT_EQ(f.log.processedKeys, (std::vector<uint32_t>{1}));
}

// shiftTime moves a stored time only if it equals the old one: 0.25 becomes 10, while 0.5 no
// longer belongs to the step and becomes -1, the mark of an invalid time. invalidateTim sets that
// mark whatever the time was, and clears the normal too.
TEST(Agent1nTrack, ShiftAndInvalidateTimes)
{
    Fixture f;
    f.container.boxKeys = {1, 2};
    f.process({1, 2});
    auto timOf = [&](uint32_t k) { return reinterpret_cast<hkpAgent1nTimEntry*>(f.entryOf(k)); };
    timOf(1)->m_timeOfSeparatingNormal = 0.25f;
    timOf(2)->m_timeOfSeparatingNormal = 0.5f;
    shiftTime(f.track, 0.25f, 10.0f, f.input);
    EXPECT_EQ(timOf(1)->m_timeOfSeparatingNormal, 10.0f);
    EXPECT_EQ(timOf(2)->m_timeOfSeparatingNormal, -1.0f);
    invalidateTim(f.track, f.input);
    EXPECT_EQ(timOf(1)->m_timeOfSeparatingNormal, -1.0f);
    for (float v : timOf(1)->m_separatingNormal) {
        EXPECT_EQ(v, 0.0f);
    }
}

TEST(Agent1nTrack, ConflictResolutionCommitsOrDropsPendingPoints)
{
    Fixture f;
    // With welding enabled, points stay pending while the children are processed. They get their
    // ids, and their entries a commit call, when conflicts are resolved at the end.
    f.container.welding = true;
    f.log.pointsPerProcess = 1;
    // child 1 deep (-0.05), child 2 shallower (0.02): both pending, both are offered
    f.log.pointDistance[1] = -0.05f;
    f.log.pointDistance[2] = 0.02f;
    // Taken before the first process(), so the difference covers the ids of the two creates as
    // well as those of the points.
    const size_t idsBefore = f.mgr.added.size();
    f.process({1, 2});
    EXPECT_EQ(f.output->getNumContactPoints(), 2);
    EXPECT_EQ(f.log.committed[1], 1);
    EXPECT_EQ(f.log.committed[2], 1);
    EXPECT_EQ(f.mgr.added.size(), idsBefore + 4) << "two ids for the created agents, two for the points";
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(f.output->m_contactPoints[i].m_contactPointId, HK_INVALID_CONTACT_POINT);
    }
    EXPECT_EQ(f.output->m_potentialContacts, nullptr) << "the caller's (empty) record is back";

    // a refused point is taken out of the output and its entry told to forget it
    f.mgr.addAnswers = {false, true};
    f.process({1, 2});
    EXPECT_EQ(f.output->getNumContactPoints(), 1);
    EXPECT_EQ(f.log.removed[1], 1);
    EXPECT_EQ(f.output->m_contactPoints[0].m_contact.m_position.v[0], 2.0f) << "the last point moved into the hole";
}

TEST(Agent1nTrack, ConflictResolutionDropsAPointBehindAHeldOne)
{
    Fixture f;
    f.container.welding = true;
    // Run only to create the two entries. pointsPerProcess is still 0, so no contact points are
    // made, and the record below is built by hand.
    f.process({1, 2});
    // a held point (with an id) of child 1 at distance -0.05 as a reference, then child 2's
    // pending point at 0.0: Q.distance - 0.05 x dropContactsDistance < P.distance drops P
    f.log.pointsPerProcess = 0;
    hkpPendingContacts pending;
    f.output->reset();
    // Advancing the free pointer claims a slot in the output, so these two points count as
    // written.
    hkpProcessCdPoint* held = f.output->m_firstFreeContactPoint++;
    held->m_contact.m_position.set(1, 0, 0, 0);
    held->m_contact.m_separatingNormal.set(0, 0, 1, -0.05f);
    // A valid id marks the point as already held. It joins the record as a reference to compare
    // with, but not as pending, so it cannot be dropped itself.
    held->m_contactPointId = 77;
    hkpProcessCdPoint* fresh = f.output->m_firstFreeContactPoint++;
    fresh->m_contact.m_position.set(1, 0, 0, 0);
    fresh->m_contact.m_separatingNormal.set(0, 0, 1, 0.0f);
    fresh->m_contactPointId = HK_INVALID_CONTACT_POINT;
    pending.addReference(held);
    pending.addReference(fresh);
    hkpAgent1nEntry* e2 = f.entryOf(2);
    // The entry and its data go along with the point so that the removal can be reported to the
    // agent that made it, here child 2.
    pending.addPending(fresh, reinterpret_cast<hkpAgentEntry*>(e2), getAgentData(e2));
    const size_t added = f.mgr.added.size();
    // Held distance -0.05 less a positive margin is below 0.0, and both points share one position,
    // so the pending one is dropped before the manager is asked.
    resolveContactConflicts(f.in, &f.container, pending, *f.output);
    EXPECT_EQ(f.mgr.added.size(), added) << "a dropped point is never offered";
    EXPECT_EQ(f.log.removed[2], 1);
    EXPECT_EQ(f.output->getNumContactPoints(), 1);
    EXPECT_EQ(f.output->m_contactPoints[0].m_contactPointId, 77);
}

// Builds the saved form by hand: the used byte count at offset 0 and entries from offset 16, which
// leaves 496 of the 512 bytes for them. In an entry, byte 0 is the command, 1 the type, 3 the
// size, and the two keys start at 4 and 8.
TEST(Agent1nTrack, SavedSectorChecks)
{
    alignas(16) uint8_t bytes[512] = {};
    auto put32 = [&](int at, uint32_t v) { std::memcpy(bytes + at, &v, 4); };
    auto entry = [&](int at, uint8_t command, uint8_t type, uint8_t size, uint32_t key) {
        bytes[16 + at] = command;
        bytes[16 + at + 1] = type;
        bytes[16 + at + 3] = size;
        put32(16 + at + 4, END);
        put32(16 + at + 8, key);
    };
    const char* why = nullptr;
    auto reset = [&] { std::memset(bytes, 0, sizeof bytes); };

    reset();
    put32(0, 48);
    entry(0, COMMAND_AGENT, 1, 32, 3);
    entry(32, COMMAND_END, 0, 16, END);
    // The arguments after the buffer and its length are the number of type records and whether
    // this is the last sector. 48 used bytes hold the 32 byte agent and the 16 byte end entry
    // exactly, and type 1 is below the count of 2.
    EXPECT_TRUE(checkSavedSector(bytes, 512, 2, true, &why)) << why;
    EXPECT_FALSE(checkSavedSector(bytes, 512, 2, false, &why)) << "end entry before the last sector";

    struct Case {
        const char* what;
        uint32_t used;
        uint8_t command, type, size;
        int types;
    } bad[] = {
        {"used not a multiple of 16", 40, COMMAND_AGENT, 1, 32, 2},
        {"used beyond the data", 512, COMMAND_AGENT, 1, 32, 2},
        {"entry size 0", 48, COMMAND_AGENT, 1, 0, 2},
        {"entry size not a multiple of 16", 48, COMMAND_AGENT, 1, 24, 2},
        {"entry past the used bytes", 48, COMMAND_AGENT, 1, 64, 2},
        {"unknown command", 48, 7, 1, 32, 2},
        {"type beyond the records", 48, COMMAND_AGENT, 2, 32, 2},
        {"bridge pointer from bytes", 48, COMMAND_BRIDGE, 1, 32, 2},
        {"TIM entry shorter than its header", 32, COMMAND_AGENT_TIM, 1, 16, 2},
    };
    for (const Case& c : bad) {
        reset();
        put32(0, c.used);
        entry(0, c.command, c.type, c.size, 3);
        // Places the end entry right behind the tested one if both fit in the 496 data bytes. With
        // size 0 it would overwrite the tested entry, so it is left out.
        if (c.size >= 16 && c.size + 16 <= 496) {
            entry(c.size, COMMAND_END, 0, 16, END);
        }
        EXPECT_FALSE(checkSavedSector(bytes, 512, c.types, true, &why)) << c.what;
    }
    reset();
    put32(0, 32);
    entry(0, COMMAND_AGENT, 1, 32, 3);
    EXPECT_FALSE(checkSavedSector(bytes, 512, 2, true, &why)) << "last sector without the end entry";
    EXPECT_TRUE(checkSavedSector(bytes, 512, 2, false, &why)) << why;
}

TEST(Agent1nTrack, RandomKeyListsAgreeWithAModel)
{
    for (const uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        // The standard fixes the output of mt19937 for a given seed, and plain remainders are used
        // in place of library distributions, so a failing run repeats anywhere.
        std::mt19937 rng(seed);
        // Holds live agents only. Disabled entries never get in, so their removal must not show up
        // as a destroy call.
        std::map<uint32_t, uint32_t> model; // key -> serial of its live entry
        std::multiset<hkContactPointId> destroyedIds;
        {
            Fixture f;
            f.log.growing = true;
            f.tm.memory.releaseCachedMemory();
            for (int step = 0; step < 150; ++step) {
                // refused keys change now and then (through a filter update)
                if (step % 37 == 36) {
                    f.filter.refused.clear();
                    for (uint32_t k = 0; k < 60; ++k) {
                        if (rng() % 10 == 0) {
                            f.filter.refused.insert(k);
                        }
                    }
                    const hkpAgent1nMachinePaddedContext context{&f.a,     &f.b,   nullptr, &f.container,
                                                                 &f.input, &f.mgr, &f.owner};
                    const size_t before = f.log.destroyed.size();
                    updateShapeCollectionFilter(f.track, context);
                    for (size_t i = before; i < f.log.destroyed.size(); ++i) {
                        const ChildData& d = f.log.destroyed[i];
                        ASSERT_TRUE(model.count(d.key) && model[d.key] == d.serial) << "destroyed once, when live";
                        // Erasing at once means that a second destroy of the same agent would fail
                        // the check above.
                        model.erase(d.key);
                    }
                    for (auto it = model.begin(); it != model.end();) {
                        EXPECT_FALSE(f.filter.refused.count(it->first)) << "refused entry survived the update";
                        ++it;
                    }
                    expectWellFormed(f.track);
                }
                std::vector<uint32_t> keys;
                // From 1 to 9 out of 10, so the lists swing between sparse and nearly full and the
                // track has to grow and shrink sharply.
                const int density = 1 + int(rng() % 9);
                for (uint32_t k = 0; k < 60; ++k) {
                    if (int(rng() % 10) < density) {
                        keys.push_back(k);
                    }
                }
                if (rng() % 8 == 0) {
                    keys.push_back(0x7FFFFFF0u + rng() % 8); // large keys sort before the end entry
                    std::sort(keys.begin(), keys.end());
                    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
                }
                const size_t destroyedBefore = f.log.destroyed.size();
                // Taken before the merge, so an agent created by it must carry a higher serial.
                const uint32_t serialBefore = f.log.serial;
                f.process(keys);

                // destroyed: exactly the live keys no longer listed, each once
                std::set<uint32_t> listed(keys.begin(), keys.end());
                std::set<uint32_t> gone;
                for (const auto& kv : model) {
                    if (!listed.count(kv.first)) {
                        gone.insert(kv.first);
                    }
                }
                std::set<uint32_t> destroyedNow;
                for (size_t i = destroyedBefore; i < f.log.destroyed.size(); ++i) {
                    const ChildData& d = f.log.destroyed[i];
                    EXPECT_TRUE(destroyedNow.insert(d.key).second);
                    // A key missing from the model would be inserted here with serial 0. Serials
                    // start at 1, so that case fails as well.
                    EXPECT_EQ(model[d.key], d.serial);
                    destroyedIds.insert(d.id);
                }
                EXPECT_EQ(destroyedNow, gone);
                for (uint32_t k : gone) {
                    model.erase(k);
                }
                // entries: listed keys in order, kept ones with their data, new ones fresh
                ASSERT_NO_FATAL_FAILURE(expectWellFormed(f.track));
                std::vector<uint32_t> held;
                for (auto* e : f.entries()) {
                    held.push_back(e->m_shapeKeyB);
                    if (e->m_streamCommand == COMMAND_DISABLED) {
                        EXPECT_TRUE(f.filter.refused.count(e->m_shapeKeyB) || !model.count(e->m_shapeKeyB));
                        continue;
                    }
                    const ChildData& d = dataOf(getAgentData(e));
                    if (model.count(d.key)) {
                        EXPECT_EQ(d.serial, model[d.key]) << "kept entry keeps its data";
                    } else {
                        EXPECT_GT(d.serial, serialBefore) << "new entry";
                        model[d.key] = d.serial;
                    }
                    // Growing is on, so even kept entries had to be resized during this step. The
                    // children are plain spheres here, hence the 16 byte header.
                    EXPECT_EQ(e->m_size, 16 + dataBytes(d.key));
                }
                EXPECT_EQ(held, keys);
                // Stops at the first bad step, since the model no longer matches the track and
                // later steps would only add noise.
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
            destroy(f.track, &f.dispatcher, &f.mgr, f.owner);
            EXPECT_EQ(f.track.m_sectors.getSize(), 0);
            // every id handed out came back once
            std::multiset<hkContactPointId> added(f.mgr.added.begin(), f.mgr.added.end());
            std::multiset<hkContactPointId> removed(f.mgr.removed.begin(), f.mgr.removed.end());
            // The scripted process adds no points in this test, so the ids come from creates
            // alone. Multisets count repeats, so an id returned twice or not at all breaks the
            // equality.
            EXPECT_EQ(removed, added);
            // Cached blocks are released first so that the count below shows only blocks still in
            // use.
            f.tm.memory.releaseCachedMemory();
            EXPECT_EQ(f.tm.main.liveBlocks, 0) << "no sector leaked";
        }
    }
}
