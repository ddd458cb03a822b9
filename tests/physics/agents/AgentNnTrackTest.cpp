#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/monitor/hkMonitorStream.h"
#include "physics/base/monitor/hkStatisticsCollector.h"
#include "physics/collide/CollideTestSupport.h"
#include "physics/agents/AgentTestSupport.h"
#include "physics/agents/ScriptedContactMgr.h"

using namespace agents_test;
using namespace hkAgentNnMachine;

namespace {
// A stream agent type whose data records its pair; its functions log what they are asked.
struct NnLog {
    int creates = 0, destroys = 0, cleanups = 0, processes = 0, sepNormals = 0, invalidates = 0, shifts = 0;
    int pointsPerProcess = 0;
    hkVector4 sepNormalResult{0, 0, 1, 5.0f};
    hkVector4 lastSeparatingNormal{0, 0, 0, 0};
    bool lastHadNormal = false;
    float lastDistAtT1 = 0;
    float lastStartTranslationZ = 0;
    std::vector<const hkpAgentEntry*> processed;
};
NnLog* g_nnLog = nullptr;

struct PairData {
    const hkpCdBody* a;
    const hkpCdBody* b;
    uint32_t serial;
};
uint32_t g_serial = 0;

hkpAgentData* nnCreate(const hkpAgent3Input& in, hkpAgentEntry* entry, hkpAgentData* data)
{
    ++g_nnLog->creates;
    PairData d{in.m_bodyA, in.m_bodyB, ++g_serial};
    std::memcpy(data, &d, sizeof(d));
    entry->m_numContactPoints = 0;
    return static_cast<char*>(data) + 32;
}
void nnDestroy(hkpAgentEntry*, hkpAgentData*, hkpContactMgr*, hkpConstraintOwner&, const hkpCollisionDispatcher*)
{
    ++g_nnLog->destroys;
}
hkpAgentData* nnCleanup(hkpAgentEntry* entry, hkpAgentData* data, hkpContactMgr*, hkpConstraintOwner&)
{
    ++g_nnLog->cleanups;
    entry->m_numContactPoints = 0;
    return static_cast<char*>(data) + 32;
}
void nnSepNormal(const hkpAgent3ProcessInput& in, hkpAgentEntry*, hkpAgentData*, hkVector4& out)
{
    ++g_nnLog->sepNormals;
    g_nnLog->lastStartTranslationZ = static_cast<const hkTransform*>(in.m_bodyA->m_motion)->m_translation.v[2];
    out = g_nnLog->sepNormalResult;
}
void testInvalidate(hkpAgentEntry*, hkpAgentData*, const hkpCollisionAgentInput&)
{
    ++g_nnLog->invalidates;
}
void testShift(hkpAgentEntry*, hkpAgentData*, float, float, const hkpCollisionAgentInput&)
{
    ++g_nnLog->shifts;
}
hkpAgentData* nnProcess(const hkpAgent3ProcessInput& in, hkpAgentEntry* entry, hkpAgentData* data,
                        hkVector4* separatingNormal, hkpProcessCollisionOutput& output)
{
    ++g_nnLog->processes;
    g_nnLog->processed.push_back(entry);
    g_nnLog->lastHadNormal = separatingNormal != nullptr;
    if (separatingNormal) {
        g_nnLog->lastSeparatingNormal = *separatingNormal;
    }
    g_nnLog->lastDistAtT1 = in.m_distAtT1;
    for (int i = 0; i < g_nnLog->pointsPerProcess; ++i) {
        output.m_firstFreeContactPoint->m_contact.m_position.setZero4();
        output.m_firstFreeContactPoint->m_contactPointId = 0;
        ++output.m_firstFreeContactPoint;
    }
    entry->m_numContactPoints = uint8_t(g_nnLog->pointsPerProcess);
    return static_cast<char*>(data) + 32;
}

hkpCollisionDispatcher::Agent3Funcs nnFuncs(bool tim)
{
    hkpCollisionDispatcher::Agent3Funcs f;
    f.m_createFunc = nnCreate;
    f.m_destroyFunc = nnDestroy;
    f.m_cleanupFunc = nnCleanup;
    f.m_invalidateTimFunc = testInvalidate;
    f.m_shiftTimeFunc = testShift;
    f.m_processFunc = nnProcess;
    f.m_sepNormalFunc = tim ? nnSepNormal : nullptr;
    return f;
}

struct Owner : hkpConstraintOwner {};

// A world of collidables with motion states, a dispatcher with the test stream types (plain for
// sphere pairs, TIM for box pairs) and a scripted contact manager.
struct World {
    collide_test::ThreadMemoryScope tm;
    NnLog log;
    hkpCollisionDispatcher dispatcher;
    hkpSphereShape sphere{1.0f};
    hkpSphereShape boxLike{1.0f};
    ScriptedContactMgr mgr;
    Owner owner;
    hkpProcessCollisionInput input;
    int plainType = 0, timType = 0;
    std::vector<std::unique_ptr<hkMotionState>> motions;
    std::vector<std::unique_ptr<hkpLinkedCollidable>> bodies;

    World()
    {
        g_nnLog = &log;
        boxLike.m_type = HK_SHAPE_BOX;
        plainType = dispatcher.registerAgent3(nnFuncs(false), HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
        timType = dispatcher.registerAgent3(nnFuncs(true), HK_SHAPE_BOX, HK_SHAPE_BOX);
        hkpCollisionDispatcherInitInfo info;
        info.m_wantContinuousCollisionDetection = 1;
        dispatcher.initCollisionQualityInfo(info);
        input.m_dispatcher = &dispatcher;
        input.m_tolerance = 0.1f;
        input.m_stepInfo = {0.0f, 1.0f, 1.0f, 1.0f};
    }
    ~World()
    {
        g_nnLog = nullptr;
    }
    hkpLinkedCollidable* add(bool box = false, float z = 0.0f, int quality = 0)
    {
        auto m = std::make_unique<hkMotionState>();
        hkQuaternion q;
        q.setIdentity();
        m->initMotionState(hkVector4(0, 0, z), q);
        m->m_deltaAngle.setZero4();
        m->m_objectRadius = 1.0f;
        auto c = std::make_unique<hkpLinkedCollidable>();
        c->m_shape = box ? static_cast<const hkpShape*>(&boxLike) : &sphere;
        c->m_motion = m.get();
        c->m_broadPhaseHandle.m_objectQualityType = uint16_t(quality);
        motions.push_back(std::move(m));
        bodies.push_back(std::move(c));
        return bodies.back().get();
    }
};

// Every entry of the track is listed exactly at its index by both collidables, and every list
// record points at a track entry naming that collidable.
void checkBackPointers(const std::vector<const hkpAgentNnTrack*>& tracks,
                       const std::vector<std::unique_ptr<hkpLinkedCollidable>>& bodies)
{
    std::unordered_set<const hkpAgentNnEntry*> entries;
    for (const hkpAgentNnTrack* track : tracks) {
        // one record a slot, naming the slot's entry's collidables in the entry's order
        ASSERT_EQ(track->m_slotCollidables.getSize(), track->getNumEntries());
        for (int i = 0; i < track->getNumEntries(); ++i) {
            const hkpAgentNnEntry* e = track->getEntry(i);
            entries.insert(e);
            ASSERT_EQ(track->m_slotCollidables[i].m_collidable[0], e->m_collidable[0]) << "slot " << i;
            ASSERT_EQ(track->m_slotCollidables[i].m_collidable[1], e->m_collidable[1]) << "slot " << i;
            for (int side = 0; side < 2; ++side) {
                const auto& list = e->m_collidable[side]->m_collisionEntries;
                ASSERT_LT(e->m_agentIndexOnCollidable[side], list.getSize());
                const auto& r = list[e->m_agentIndexOnCollidable[side]];
                ASSERT_EQ(r.m_agentEntry, e);
                ASSERT_EQ(r.m_partner, e->m_collidable[1 - side]);
            }
            ASSERT_EQ(e->m_size, 128);
        }
    }
    for (const auto& b : bodies) {
        for (const auto& r : b->m_collisionEntries) {
            ASSERT_TRUE(entries.count(r.m_agentEntry)) << "list record points outside the tracks";
        }
    }
}
} // namespace

TEST(AgentNnTrack, DestroyingTheOnlyEntryFreesItsSector)
{
    World w;
    hkpAgentNnTrack track;
    EXPECT_EQ(track.m_bytesUsedInLastSector, 512);
    hkpLinkedCollidable* a = w.add();
    hkpLinkedCollidable* b = w.add();
    hkpAgentNnEntry* e = createAgent(track, a, b, w.plainType, w.input, &w.mgr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(track.m_sectors.getSize(), 1);
    EXPECT_EQ(track.m_bytesUsedInLastSector, 128);
    EXPECT_EQ(e->m_streamCommand, COMMAND_AGENT);
    EXPECT_EQ(e->m_agentType, w.plainType);
    EXPECT_EQ(e->m_size, 128);
    EXPECT_EQ(e->m_collisionQualityIndex, 1);
    EXPECT_EQ(w.input.m_collisionQualityInfo, w.dispatcher.getCollisionQualityInfo(1));
    EXPECT_EQ(findAgent(*a, *b), e);
    EXPECT_EQ(findAgent(*b, *a), e);
    EXPECT_EQ(w.log.creates, 1);

    destroyAgent(track, e, &w.dispatcher, w.owner);
    EXPECT_EQ(w.log.destroys, 1);
    EXPECT_EQ(track.m_sectors.getSize(), 0);
    EXPECT_EQ(track.m_bytesUsedInLastSector, 512);
    EXPECT_EQ(a->m_collisionEntries.getSize(), 0);
    EXPECT_EQ(b->m_collisionEntries.getSize(), 0);
    EXPECT_EQ(findAgent(*a, *b), nullptr);
}

// A pair with two entries whose order differs between its collidables' lists: a's list holds
// [second, first] (the removal of an earlier entry moved the second ahead), b's holds [first,
// second]. The find scans the shorter list, the first argument's on a tie, and returns the first
// entry there naming the partner, so the lengths of the lists decide which entry is found.
TEST(AgentNnTrack, FindReturnsTheFirstMatchOfTheShorterList)
{
    struct Case {
        int extraOnA, extraOnB;
        bool aFirstFindsSecond; // findAgent(a, b) returns the entry made second
        bool bFirstFindsSecond; // findAgent(b, a)
    };
    const Case cases[] = {
        {0, 0, true, false}, // a tie: each call scans its first argument's list
        {0, 1, true, true},  // a's list is shorter
        {1, 0, false, false}, // b's list is shorter
        {3, 0, false, false},
        {0, 3, true, true},
        {2, 2, true, false},
    };
    for (const Case& k : cases) {
        World w;
        hkpAgentNnTrack track;
        hkpLinkedCollidable* a = w.add();
        hkpLinkedCollidable* b = w.add();
        hkpLinkedCollidable* x = w.add();
        hkpAgentNnEntry* lead = createAgent(track, a, x, w.plainType, w.input, &w.mgr);
        hkpAgentNnEntry* first = createAgent(track, a, b, w.plainType, w.input, &w.mgr);
        hkpAgentNnEntry* second = createAgent(track, b, a, w.plainType, w.input, &w.mgr);
        ASSERT_NE(lead, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        destroyAgent(track, lead, &w.dispatcher, w.owner);
        ASSERT_EQ(a->m_collisionEntries[0].m_agentEntry, second);
        ASSERT_EQ(b->m_collisionEntries[0].m_agentEntry, first);
        for (int i = 0; i < k.extraOnA; ++i) {
            ASSERT_NE(createAgent(track, a, w.add(), w.plainType, w.input, &w.mgr), nullptr);
        }
        for (int i = 0; i < k.extraOnB; ++i) {
            ASSERT_NE(createAgent(track, w.add(), b, w.plainType, w.input, &w.mgr), nullptr);
        }
        const std::string where = "extra " + std::to_string(k.extraOnA) + "/" + std::to_string(k.extraOnB);
        EXPECT_EQ(findAgent(*a, *b), k.aFirstFindsSecond ? second : first) << where;
        EXPECT_EQ(findAgent(*b, *a), k.bFirstFindsSecond ? second : first) << where;
        EXPECT_EQ(findAgent(*a, *x), nullptr) << where;
        EXPECT_EQ(findAgent(*x, *b), nullptr) << where;
        destroyAll(track, &w.dispatcher, w.owner);
    }
}

TEST(AgentNnTrack, DestroyingAnEarlierEntryMovesTheLastIntoItsSlot)
{
    World w;
    hkpAgentNnTrack track;
    std::vector<hkpLinkedCollidable*> c;
    for (int i = 0; i < 7; ++i) {
        c.push_back(w.add());
    }
    // six pairs: two sectors, the second half full
    for (int i = 1; i < 7; ++i) {
        ASSERT_NE(createAgent(track, c[0], c[i], w.plainType, w.input, &w.mgr), nullptr);
    }
    EXPECT_EQ(track.m_sectors.getSize(), 2);
    EXPECT_EQ(track.m_bytesUsedInLastSector, 256);
    hkpAgentNnEntry* first = findAgent(*c[0], *c[1]);
    ASSERT_EQ(track.getEntry(0), first);
    PairData lastData;
    std::memcpy(&lastData, findAgent(*c[0], *c[6])->getAgentData(), sizeof(lastData));
    destroyAgent(track, first, &w.dispatcher, w.owner);
    // The last pair now holds the first slot, the others keep theirs, and the pair is found
    // where it is.
    ASSERT_EQ(track.getNumEntries(), 5);
    EXPECT_EQ(findAgent(*c[0], *c[6]), track.getEntry(0));
    for (int i = 1; i < 5; ++i) {
        EXPECT_EQ(track.getEntry(i)->m_collidable[1], c[size_t(i + 1)]) << "slot " << i;
    }
    PairData moved;
    std::memcpy(&moved, track.getEntry(0)->getAgentData(), sizeof(moved));
    EXPECT_EQ(moved.serial, lastData.serial);
    EXPECT_EQ(findAgent(*c[0], *c[1]), nullptr);
    checkBackPointers({&track}, w.bodies);
    destroyAll(track, &w.dispatcher, w.owner);
    EXPECT_EQ(track.getNumEntries(), 0);
    EXPECT_EQ(track.m_sectors.getSize(), 0);
    EXPECT_EQ(w.log.destroys, 6);
}

// A hub collidable in many pairs, the hub on side A of some and side B of others: each removal
// moves the hub list's last record into the freed slot (the others keep their places), writes the
// new place into the moved entry's index of the side where the hub is, and leaves the list's
// capacity where the power-of-two rule puts it (shrunk to p, the power of two above size + 3,
// once it holds more than p). Checked after every removal against a model of the list.
TEST(AgentNnTrack, RemovalsKeepListOrderIndexesAndShrinkByThePowerOfTwoRule)
{
    World w;
    hkpAgentNnTrack track;
    const int numPartners = 70;
    hkpLinkedCollidable* hub = w.add();
    std::vector<hkpLinkedCollidable*> partners;
    for (int i = 0; i < numPartners; ++i) {
        partners.push_back(w.add());
    }
    std::vector<hkpLinkedCollidable*> model; // the hub's list, partner by partner
    int modelCapacity = 0;
    for (int i = 0; i < numPartners; ++i) {
        hkpLinkedCollidable* p = partners[size_t(i)];
        const bool hubFirst = i % 3 != 0;
        ASSERT_NE(createAgent(track, hubFirst ? hub : p, hubFirst ? p : hub, w.plainType, w.input, &w.mgr), nullptr);
        if (int(model.size()) == modelCapacity) {
            modelCapacity = modelCapacity == 0 ? 1 : 2 * modelCapacity;
        }
        model.push_back(p);
    }
    ASSERT_EQ(hub->m_collisionEntries.getCapacity(), 128);

    // the partner removed at each step: a fixed shuffle, so slots in the middle, at the front and
    // at the back are all freed
    std::vector<int> order;
    for (int i = 0; i < numPartners; ++i) {
        order.push_back((i * 29 + 11) % numPartners);
    }
    std::vector<int> capacities;
    for (int victim : order) {
        hkpLinkedCollidable* p = partners[size_t(victim)];
        hkpAgentNnEntry* e = findAgent(*hub, *p);
        ASSERT_NE(e, nullptr);
        destroyAgent(track, e, &w.dispatcher, w.owner);

        const auto at = std::find(model.begin(), model.end(), p) - model.begin();
        model[size_t(at)] = model.back();
        model.pop_back();
        const unsigned need = unsigned(model.size()) + 3;
        unsigned high = 1;
        while (high * 2 <= need) {
            high *= 2;
        }
        if (modelCapacity > int(2 * high)) {
            modelCapacity = int(2 * high);
        }

        const auto& list = hub->m_collisionEntries;
        ASSERT_EQ(list.getSize(), int(model.size()));
        ASSERT_EQ(list.getCapacity(), modelCapacity) << "after removing partner " << victim;
        capacities.push_back(list.getCapacity());
        for (int k = 0; k < list.getSize(); ++k) {
            ASSERT_EQ(list[k].m_partner, model[size_t(k)]) << "slot " << k;
            const hkpAgentNnEntry* entry = list[k].m_agentEntry;
            const int side = entry->m_collidable[0] == hub ? 0 : 1;
            ASSERT_EQ(entry->m_collidable[1 - side], model[size_t(k)]);
            ASSERT_EQ(entry->m_agentIndexOnCollidable[side], k);
            ASSERT_EQ(entry->m_agentIndexOnCollidable[1 - side], 0); // each partner is in one pair
        }
        checkBackPointers({&track}, w.bodies);
    }
    // the capacities the rule gives on the way down, as a person reading the list would see them
    EXPECT_EQ(capacities.front(), 128);
    EXPECT_EQ(capacities[size_t(numPartners - 29 - 1)], 64); // 29 left: 29 + 3 = 32, so p = 64
    EXPECT_EQ(capacities[size_t(numPartners - 28 - 1)], 32); // 28 left: 28 + 3 = 31, so p = 32
    EXPECT_EQ(capacities.back(), 4);
    EXPECT_EQ(track.getNumEntries(), 0);
}

// The decisive test: random creation, destruction and joining of tracks over hundreds of
// collidables, each operation checked against a model of the live pairs.
TEST(AgentNnTrack, RandomChurnKeepsEveryPairFindableAndNoSectorLeaks)
{
    World w;
    const int numBodies = 300;
    std::vector<hkpLinkedCollidable*> c;
    for (int i = 0; i < numBodies; ++i) {
        c.push_back(w.add());
    }
    hkpAgentNnTrack tracks[3];
    struct Live {
        int track;
        uint32_t serial;
    };
    std::map<std::pair<int, int>, Live> model;
    std::mt19937 rng(24);
    const int baseline = w.tm.main.liveBlocks;

    auto check = [&]() {
        size_t total = 0;
        for (auto& t : tracks) {
            const int n = t.getNumEntries();
            total += size_t(n);
            // no sector beyond those the entries need
            ASSERT_EQ(t.m_sectors.getSize(), (n + 3) / 4);
            if (t.m_sectors.getSize() == 0) {
                ASSERT_EQ(t.m_bytesUsedInLastSector, 512);
            }
        }
        checkBackPointers({&tracks[0], &tracks[1], &tracks[2]}, w.bodies);
        ASSERT_EQ(total, model.size());
        std::unordered_map<const hkpAgentNnEntry*, int> trackOf;
        for (int t = 0; t < 3; ++t) {
            for (int i = 0; i < tracks[t].getNumEntries(); ++i) {
                trackOf[tracks[t].getEntry(i)] = t;
            }
        }
        for (const auto& [pair, live] : model) {
            hkpAgentNnEntry* e = findAgent(*c[size_t(pair.first)], *c[size_t(pair.second)]);
            ASSERT_NE(e, nullptr);
            PairData d;
            std::memcpy(&d, e->getAgentData(), sizeof(d));
            ASSERT_EQ(d.serial, live.serial);
            const auto where = trackOf.find(e);
            ASSERT_TRUE(where != trackOf.end());
            ASSERT_EQ(where->second, live.track);
        }
    };

    for (int op = 0; op < 2000; ++op) {
        const int kind = int(rng() % 100);
        if (kind < 55 || model.empty()) {
            int i = int(rng() % numBodies), j = int(rng() % numBodies);
            if (i == j) {
                continue;
            }
            if (i > j) {
                std::swap(i, j);
            }
            if (model.count({i, j})) {
                continue;
            }
            const int t = int(rng() % 3);
            hkpAgentNnEntry* e = createAgent(tracks[t], c[size_t(i)], c[size_t(j)], w.plainType, w.input, &w.mgr);
            ASSERT_NE(e, nullptr);
            model[{i, j}] = {t, g_serial};
        } else if (kind < 95) {
            auto it = model.begin();
            std::advance(it, long(rng() % model.size()));
            hkpAgentNnEntry* e = findAgent(*c[size_t(it->first.first)], *c[size_t(it->first.second)]);
            ASSERT_NE(e, nullptr);
            destroyAgent(tracks[it->second.track], e, &w.dispatcher, w.owner);
            model.erase(it);
        } else {
            const int to = int(rng() % 3);
            const int from = (to + 1 + int(rng() % 2)) % 3;
            appendTrack(tracks[to], tracks[from], 0);
            EXPECT_EQ(tracks[from].getNumEntries(), 0);
            EXPECT_EQ(tracks[from].m_bytesUsedInLastSector, 512);
            for (auto& [pair, live] : model) {
                if (live.track == from) {
                    live.track = to;
                }
            }
        }
        check();
        if (HasFatalFailure()) {
            FAIL() << "after operation " << op;
        }
    }
    for (auto& t : tracks) {
        destroyAll(t, &w.dispatcher, w.owner);
    }
    EXPECT_EQ(w.log.destroys, w.log.creates);
    for (auto* b : c) {
        EXPECT_EQ(b->m_collisionEntries.getSize(), 0);
        b->m_collisionEntries.clearAndDeallocate();
    }
    for (auto& t : tracks) {
        t.m_sectors.clearAndDeallocate();
    }
    w.tm.memory.releaseCachedMemory();
    EXPECT_EQ(w.tm.main.liveBlocks, baseline);
}

TEST(AgentNnTrack, TimEntriesSkipWhileSeparatedAndCleanOnce)
{
    World w;
    hkMonitorStream::initThread();
    std::vector<char> buffer(4096);
    hkMonitorStream::getInstancePtr()->setStaticBuffer(buffer.data(), int(buffer.size()));
    hkpAgentNnTrack track;
    // quality types 1 and 4: level 3, continuous
    hkpLinkedCollidable* a = w.add(true, 0.0f, 1);
    hkpLinkedCollidable* b = w.add(true, 0.0f, 4);
    hkpAgentNnEntry* e = createAgent(track, a, b, w.timType, w.input, &w.mgr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_streamCommand, COMMAND_AGENT_TIM);
    EXPECT_EQ(e->m_timeOfSeparatingNormal, -1.0f);
    EXPECT_EQ(e->m_collisionQualityIndex, 3);
    e->m_numContactPoints = 2; // the agent holds points from an earlier step

    // first step: the normal is recomputed at the start of the step (distance 5, no motion)
    EXPECT_EQ(processTrack(w.owner, track, w.input), 1);
    EXPECT_EQ(w.log.sepNormals, 1);
    EXPECT_EQ(w.log.processes, 0);
    EXPECT_EQ(w.log.cleanups, 1);
    EXPECT_EQ(e->m_timeOfSeparatingNormal, 1.0f);
    EXPECT_EQ(e->m_separatingNormal.v[3], 5.0f);
    {
        auto* s = hkMonitorStream::getInstancePtr();
        auto* v = reinterpret_cast<hkMonitorStream::ValueCommand*>(s->pos - sizeof(hkMonitorStream::ValueCommand));
        EXPECT_STREQ(v->string, "MinumTim");
        EXPECT_EQ(v->value, 1.0f);
    }

    // next step starts where the last ended: the stored normal is used; still separated and
    // already cleaned
    w.input.m_stepInfo = {1.0f, 2.0f, 1.0f, 1.0f};
    EXPECT_EQ(processTrack(w.owner, track, w.input), 1);
    EXPECT_EQ(w.log.sepNormals, 1);
    EXPECT_EQ(w.log.cleanups, 1);

    // the projected distance at exactly the tolerance still skips; below it collides
    e->m_separatingNormal.v[3] = 0.1f;
    w.input.m_stepInfo = {2.0f, 3.0f, 1.0f, 1.0f};
    EXPECT_EQ(processTrack(w.owner, track, w.input), 1);
    e->m_separatingNormal.v[3] = 0.05f;
    w.input.m_stepInfo = {3.0f, 4.0f, 1.0f, 1.0f};
    w.log.pointsPerProcess = 1;
    EXPECT_EQ(processTrack(w.owner, track, w.input), 0);
    EXPECT_EQ(w.log.processes, 1);
    EXPECT_TRUE(w.log.lastHadNormal);
    EXPECT_FLOAT_EQ(w.log.lastDistAtT1, 0.05f);
    EXPECT_EQ(w.mgr.processContactCalls, 1);
    EXPECT_EQ(w.mgr.processContactPointCounts[0], 1);

    // shiftTime with a matching old time keeps the normal, a mismatch invalidates it
    shiftTime(e, 4.0f, 10.0f, w.input);
    EXPECT_EQ(e->m_timeOfSeparatingNormal, 10.0f);
    shiftTime(e, 4.0f, 11.0f, w.input);
    EXPECT_EQ(e->m_timeOfSeparatingNormal, -1.0f);
    EXPECT_EQ(w.log.shifts, 2);
    e->m_timeOfSeparatingNormal = 3.0f;
    invalidateTimEntry(e, w.input);
    EXPECT_EQ(e->m_timeOfSeparatingNormal, -1.0f);
    EXPECT_EQ(e->m_separatingNormal.lengthSquared4(), 0.0f);
    EXPECT_EQ(w.log.invalidates, 1);
    destroyAll(track, &w.dispatcher, w.owner);
    hkMonitorStream::quitThread();
}

TEST(AgentNnTrack, ANonContinuousTimEntrySeenFirstCollidesAsTouching)
{
    World w;
    hkpAgentNnTrack track;
    // quality types 0 and 0: level 1, not continuous
    hkpAgentNnEntry* e = createAgent(track, w.add(true), w.add(true), w.timType, w.input, &w.mgr);
    ASSERT_NE(e, nullptr);
    processTrack(w.owner, track, w.input);
    EXPECT_EQ(w.log.sepNormals, 0);
    EXPECT_EQ(w.log.processes, 1);
    ASSERT_TRUE(w.log.lastHadNormal);
    EXPECT_EQ(w.log.lastSeparatingNormal.v[0], 0.0f);
    EXPECT_EQ(w.log.lastSeparatingNormal.v[2], 0.0f);
    EXPECT_EQ(w.log.lastSeparatingNormal.v[3], -hkMath::HK_REAL_MAX);
    EXPECT_EQ(w.log.lastDistAtT1, -hkMath::HK_REAL_MAX);
    EXPECT_EQ(e->m_timeOfSeparatingNormal, 1.0f);
    destroyAll(track, &w.dispatcher, w.owner);
}

TEST(AgentNnTrack, RunningOutOfMemoryStopsTheTrack)
{
    World w;
    struct Limited : collide_test::MallocMemory {
        int answersLeft = 2;
        bool hasMemoryAvailable(int) override { return answersLeft-- > 0; }
    };
    hkpAgentNnTrack track;
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(createAgent(track, w.add(), w.add(), w.plainType, w.input, &w.mgr), nullptr);
    }
    w.log.pointsPerProcess = 1;
    Limited limited;
    hkThreadMemory other(&limited, 16);
    hkThreadMemory* previous = hkThreadMemory::getInstancePtr();
    previous->addReference();
    hkThreadMemory::replaceInstance(&other);
    other.removeReference();
    processTrack(w.owner, track, w.input);
    other.addReference();
    hkThreadMemory::replaceInstance(previous);
    previous->removeReference();
    // the third entry found memory gone: it got no processContact, the rest were not collided
    EXPECT_EQ(w.log.processes, 3);
    EXPECT_EQ(w.mgr.processContactCalls, 2);
    destroyAll(track, &w.dispatcher, w.owner);
}

TEST(AgentNnTrack, BridgeEntriesCollideTheirObjectAgent)
{
    World w;
    struct Counting : SpherePlaneAgent {
        int collides = 0;
        const hkpCdBody* a = nullptr;
        int cleanups = 0;
        void collide(const hkpCdBody& x, const hkpCdBody&, const hkpProcessCollisionInput&,
                     hkpProcessCollisionOutput&) override
        {
            ++collides;
            a = &x;
        }
        void cleanup(hkpConstraintOwner&) override { ++cleanups; }
    };
    static Counting agent;
    struct Create {
        static hkpCollisionAgent* make(const hkpCdBody&, const hkpCdBody&, const hkpCollisionAgentInput&,
                                       hkpContactMgr*)
        {
            return &agent;
        }
    };
    hkpCollisionDispatcher::AgentFuncs f;
    f.m_createFunc = Create::make;
    w.dispatcher.registerCollisionAgent(f, HK_SHAPE_CAPSULE, HK_SHAPE_CAPSULE);
    hkpSphereShape capsuleLike(1.0f);
    capsuleLike.m_type = HK_SHAPE_CAPSULE;
    hkpLinkedCollidable* a = w.add();
    hkpLinkedCollidable* b = w.add();
    a->m_shape = b->m_shape = &capsuleLike;
    hkpAgentNnTrack track;
    bool flipped = true;
    const int type = w.dispatcher.getAgent3Type(*a, *b, w.input, flipped);
    EXPECT_EQ(type, hkpCollisionDispatcher::BRIDGE_AGENT3_INDEX);
    EXPECT_FALSE(flipped);
    hkpAgentNnEntry* e = createAgent(track, a, b, type, w.input, &w.mgr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->m_streamCommand, COMMAND_BRIDGE);
    EXPECT_EQ(e->m_numContactPoints, 255);
    processTrack(w.owner, track, w.input);
    EXPECT_EQ(agent.collides, 1);
    EXPECT_EQ(agent.a, a);
    destroyAgent(track, e, &w.dispatcher, w.owner);
    EXPECT_EQ(agent.cleanups, 1);
}

TEST(AgentNnTrack, RefusesEntriesBeyondItsLimits)
{
    World w;
    hkpAgentNnTrack track;
    hkpLinkedCollidable* a = w.add();
    hkpLinkedCollidable* b = w.add();
    EXPECT_EQ(createAgent(track, a, b, 16, w.input, &w.mgr), nullptr);
    EXPECT_EQ(createAgent(track, a, b, w.dispatcher.getNumAgent3Types(), w.input, &w.mgr), nullptr);
    // a collidable already in 65535 entries takes no more (its index fields are 16-bit)
    a->m_collisionEntries.setSize(0xFFFF, {nullptr, nullptr});
    EXPECT_EQ(createAgent(track, a, b, w.plainType, w.input, &w.mgr), nullptr);
    EXPECT_EQ(track.getNumEntries(), 0);
    ASSERT_EQ(w.tm.errors.reports.size(), 3u);
    EXPECT_NE(w.tm.errors.reports[2].find("65535"), std::string::npos);
    a->m_collisionEntries.clearAndDeallocate();
}

// An entry handed to a track that does not hold it (here one of another track, whose slot number
// is also in range of this one) is refused with an error: its agent is not destroyed, no list or
// track changes, and every pair is still found at its place.
TEST(AgentNnTrack, RefusesToDestroyAnEntryOfAnotherTrack)
{
    World w;
    hkpAgentNnTrack mine, other;
    std::vector<hkpLinkedCollidable*> c;
    for (int i = 0; i < 6; ++i) {
        c.push_back(w.add());
    }
    for (int i = 1; i < 4; ++i) {
        ASSERT_NE(createAgent(mine, c[0], c[size_t(i)], w.plainType, w.input, &w.mgr), nullptr);
    }
    hkpAgentNnEntry* stranger = createAgent(other, c[4], c[5], w.plainType, w.input, &w.mgr);
    ASSERT_NE(stranger, nullptr);
    std::vector<hkpAgentNnEntry*> before;
    for (int i = 0; i < mine.getNumEntries(); ++i) {
        before.push_back(mine.getEntry(i));
    }
    const int destroys = w.log.destroys;
    destroyAgent(mine, stranger, &w.dispatcher, w.owner);
    ASSERT_EQ(w.tm.errors.reports.size(), 1u);
    EXPECT_NE(w.tm.errors.reports[0].find("does not hold"), std::string::npos);
    EXPECT_EQ(w.log.destroys, destroys);
    ASSERT_EQ(mine.getNumEntries(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(mine.getEntry(i), before[size_t(i)]) << "slot " << i;
    }
    ASSERT_EQ(other.getNumEntries(), 1);
    EXPECT_EQ(other.getEntry(0), stranger);
    EXPECT_EQ(findAgent(*c[4], *c[5]), stranger);
    checkBackPointers({&mine, &other}, w.bodies);
    destroyAll(mine, &w.dispatcher, w.owner);
    destroyAll(other, &w.dispatcher, w.owner);
    EXPECT_EQ(w.log.destroys, destroys + 4);
}

namespace {
// What a statistics walk reported, in order.
struct NnStatisticsLog : hkStatisticsCollector {
    struct Chunk {
        std::string name;
        int used, allocated;
    };
    std::vector<Chunk> chunks;
    std::vector<std::pair<std::string, const hkReferencedObject*>> children;
    void beginObject(const char*, uint32_t, const hkReferencedObject*) override {}
    void addChunk(const char* name, uint32_t categories, const void*, int used, int allocated) override
    {
        EXPECT_EQ(categories, uint32_t(hkStatisticsCollector::MEMORY_RUNTIME));
        chunks.push_back({name, used, allocated});
    }
    void addChildObject(const char* name, uint32_t categories, const hkReferencedObject* object) override
    {
        EXPECT_EQ(categories, uint32_t(hkStatisticsCollector::MEMORY_RUNTIME));
        children.emplace_back(name, object);
    }
    void pushDir(const char*) override {}
    void popDir() override {}
    void endObject() override {}
};

struct NnStatisticsCall {
    const hkpAgentEntry* entry;
    const hkpAgentData* data;
    const void* context;
};
std::vector<NnStatisticsCall>* g_nnStatisticsCalls = nullptr;

void nnCalcStatistics(hkpAgentEntry* entry, hkpAgentData* data, const void* context, hkStatisticsCollector*)
{
    g_nnStatisticsCalls->push_back({entry, data, context});
}
} // namespace

TEST(AgentNnTrack, StatisticsReportSectorsEntriesAndContactManagers)
{
    World w;
    std::vector<NnStatisticsCall> calls;
    g_nnStatisticsCalls = &calls;
    hkpCollisionDispatcher::Agent3Funcs withStatistics = nnFuncs(false);
    withStatistics.m_calcStatisticsFunc = nnCalcStatistics;
    const int statsType = w.dispatcher.registerAgent3(withStatistics, HK_SHAPE_CAPSULE, HK_SHAPE_CAPSULE);
    hkpAgentNnTrack track;
    std::vector<hkpAgentNnEntry*> entries;
    // Five entries with statistics and a TIM entry without: two sectors, the second half used.
    for (int i = 0; i < 6; ++i) {
        hkpLinkedCollidable* a = w.add(i == 5);
        hkpLinkedCollidable* b = w.add(i == 5);
        entries.push_back(createAgent(track, a, b, i == 5 ? w.timType : statsType, w.input, &w.mgr));
        ASSERT_NE(entries.back(), nullptr);
    }
    ASSERT_EQ(track.m_sectors.getSize(), 2);
    const int context = 0;
    NnStatisticsLog log;
    hkpAgentNnTrack::collectStatistics(track, &w.dispatcher, &context, &log);
    // A sector's chunk counts its slots and the entry blocks of the used ones.
    const int entryBytes = int(sizeof(hkpAgentNnEntry)), sectorBytes = int(sizeof(hkpAgentNnSector));
    const int slotBytes = int(sizeof(hkpAgentNnEntry*));
    ASSERT_EQ(log.chunks.size(), 2u);
    EXPECT_EQ(log.chunks[0].name, "Sector");
    EXPECT_EQ(log.chunks[0].used, 4 * (slotBytes + entryBytes));
    EXPECT_EQ(log.chunks[0].allocated, sectorBytes + 4 * entryBytes);
    EXPECT_EQ(log.chunks[1].used, 2 * (slotBytes + entryBytes));
    EXPECT_EQ(log.chunks[1].allocated, sectorBytes + 2 * entryBytes);
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].entry, entries[i]);
        EXPECT_EQ(calls[i].data, entries[i]->getAgentData());
        EXPECT_EQ(calls[i].context, &context);
    }
    ASSERT_EQ(log.children.size(), 6u);
    for (const auto& child : log.children) {
        EXPECT_EQ(child.first, "ContactMgr");
        EXPECT_EQ(child.second, &w.mgr);
    }

    NnStatisticsLog content;
    hkpAgentNnTrack::collectContentStatistics(track, &content);
    ASSERT_EQ(content.chunks.size(), 2u);
    EXPECT_EQ(content.chunks[0].name, "Sectors");
    EXPECT_EQ(content.chunks[0].used, 2 * int(sizeof(void*)));
    EXPECT_EQ(content.chunks[0].allocated, track.m_sectors.getCapacity() * int(sizeof(void*)));
    // the slots' records: six in use of the eight that growing from four gave
    const int recordBytes = int(sizeof(hkpAgentNnSlotCollidables));
    EXPECT_EQ(content.chunks[1].name, "SlotCollidables");
    EXPECT_EQ(content.chunks[1].used, 6 * recordBytes);
    EXPECT_EQ(content.chunks[1].allocated, 8 * recordBytes);
    EXPECT_EQ(content.children.size(), 6u);

    destroyAll(track, &w.dispatcher, w.owner);
    NnStatisticsLog empty;
    hkpAgentNnTrack::collectStatistics(track, &w.dispatcher, &context, &empty);
    EXPECT_TRUE(empty.chunks.empty());
    EXPECT_TRUE(empty.children.empty());
    g_nnStatisticsCalls = nullptr;
}

// A destroyed entry's block stays with its track: the track's next create takes it (the last
// kept first), cleared and filled for the new pair; the content statistics show the spares; and
// the track's end and destroyAll give every block back, so nothing is left with the memory.
TEST(AgentNnTrack, DestroyedEntriesAreSparesOfTheirTrackUntilItEnds)
{
    World w;
    std::vector<hkpLinkedCollidable*> c;
    for (int i = 0; i < 6; ++i) {
        c.push_back(w.add());
    }
    const int baseline = w.tm.main.liveBlocks;
    const int entryBytes = int(sizeof(hkpAgentNnEntry));
    {
        hkpAgentNnTrack track;
        hkpAgentNnEntry* ab = createAgent(track, c[0], c[1], w.plainType, w.input, &w.mgr);
        hkpAgentNnEntry* ac = createAgent(track, c[0], c[2], w.plainType, w.input, &w.mgr);
        hkpAgentNnEntry* bc = createAgent(track, c[1], c[2], w.plainType, w.input, &w.mgr);
        ASSERT_TRUE(ab && ac && bc);
        ac->m_numContactPoints = 7; // a trace of the old pair the new one must not see
        destroyAgent(track, ac, &w.dispatcher, w.owner);
        destroyAgent(track, ab, &w.dispatcher, w.owner);
        ASSERT_EQ(track.m_spareEntries.getSize(), 2);

        NnStatisticsLog content;
        hkpAgentNnTrack::collectContentStatistics(track, &content);
        ASSERT_EQ(content.chunks.size(), 3u);
        EXPECT_EQ(content.chunks[1].name, "SlotCollidables");
        EXPECT_EQ(content.chunks[1].used, int(sizeof(hkpAgentNnSlotCollidables)));
        EXPECT_EQ(content.chunks[1].allocated, 4 * int(sizeof(hkpAgentNnSlotCollidables)));
        EXPECT_EQ(content.chunks[2].name, "SpareEntries");
        EXPECT_EQ(content.chunks[2].used, 0);
        EXPECT_EQ(content.chunks[2].allocated,
                  track.m_spareEntries.getCapacity() * int(sizeof(void*)) + 2 * entryBytes);

        // last kept, first taken; the track order is the order of the creates and moves
        hkpAgentNnEntry* de = createAgent(track, c[3], c[4], w.plainType, w.input, &w.mgr);
        hkpAgentNnEntry* df = createAgent(track, c[3], c[5], w.plainType, w.input, &w.mgr);
        EXPECT_EQ(de, ab);
        EXPECT_EQ(df, ac);
        ASSERT_EQ(track.getNumEntries(), 3);
        EXPECT_EQ(track.getEntry(0), bc);
        EXPECT_EQ(track.getEntry(1), de);
        EXPECT_EQ(track.getEntry(2), df);
        EXPECT_EQ(track.m_spareEntries.getSize(), 0);
        EXPECT_EQ(df->m_numContactPoints, 0);
        EXPECT_EQ(df->m_trackIndex, 2u);
        PairData d;
        std::memcpy(&d, df->getAgentData(), sizeof(d));
        EXPECT_EQ(d.a, c[3]);
        EXPECT_EQ(d.b, c[5]);
        EXPECT_EQ(findAgent(*c[5], *c[3]), df);
        EXPECT_EQ(findAgent(*c[0], *c[2]), nullptr);
        checkBackPointers({&track}, w.bodies);

        // destroyed one by one: the blocks wait as spares until the track ends
        while (hkpAgentNnEntry* e = getLastEntry(track)) {
            destroyAgent(track, e, &w.dispatcher, w.owner);
        }
        EXPECT_EQ(track.m_spareEntries.getSize(), 3);
    }
    {
        hkpAgentNnTrack track;
        ASSERT_NE(createAgent(track, c[0], c[1], w.plainType, w.input, &w.mgr), nullptr);
        ASSERT_NE(createAgent(track, c[2], c[3], w.plainType, w.input, &w.mgr), nullptr);
        destroyAgent(track, getLastEntry(track), &w.dispatcher, w.owner);
        destroyAll(track, &w.dispatcher, w.owner);
        EXPECT_EQ(track.m_spareEntries.getSize(), 0);
        EXPECT_EQ(track.m_spareEntries.getCapacity(), 0);
        NnStatisticsLog content;
        hkpAgentNnTrack::collectContentStatistics(track, &content);
        for (const auto& chunk : content.chunks) {
            EXPECT_NE(chunk.name, "SpareEntries");
        }
    }
    for (auto* b : c) {
        EXPECT_EQ(b->m_collisionEntries.getSize(), 0);
        b->m_collisionEntries.clearAndDeallocate();
    }
    w.tm.memory.releaseCachedMemory();
    EXPECT_EQ(w.tm.main.liveBlocks, baseline);
}

namespace {
// A thread memory over a fresh free-list main memory with short rows (16 blocks), installed for
// the scope: its blocks are handed out, reused, flushed and refilled by the memory's own rules
// only, so the same calls see the same blocks in the same order on every run.
struct NnFreeListMemoryScope {
    hkSystemMemoryBlockServer server;
    hkFreeListMemory main{&server};
    hkThreadMemory memory{&main, 16};
    hkThreadMemory* previous = hkThreadMemory::getInstancePtr();
    NnFreeListMemoryScope()
    {
        previous->addReference();
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
    }
    ~NnFreeListMemoryScope()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        previous->removeReference();
        memory.releaseCachedMemory();
    }
};

// Names each address by the order in which it was first seen, so a trace says which block was
// reused where without depending on where the memory's pages lie.
struct NnBlockNames {
    std::unordered_map<const void*, uint32_t> names;
    uint32_t operator()(const void* p)
    {
        if (!p) {
            return 0;
        }
        return names.emplace(p, uint32_t(names.size() + 1)).first->second;
    }
};

struct NnTraceHash {
    uint64_t h = 1469598103934665603ull;
    void add(uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    }
};
} // namespace

// Creates and destroys entries over many collidables (a hub among them, whose list grows past
// 512 bytes) and hashes, after every call, the two collidables' lists (which block holds each,
// capacity, size and every record), the entry's block and its indexes, and at the end of each
// round every sector and entry block of the track and the block of its slots' records. The
// recorded hash holds the whole sequence of
// blocks the lists, sectors and entries take from the thread memory and give back, so any change
// to when a list is reallocated, to which size it goes or to the order of its memory calls shows.
TEST(AgentNnTrack, ListsSectorsAndEntriesTakeTheSameBlocksInTheSameOrder)
{
    World w;
    uint64_t hash = 0;
    {
        NnFreeListMemoryScope scope;
        NnBlockNames name;
        NnTraceHash trace;
        hkpAgentNnTrack track;
        const int numBodies = 300;
        std::vector<hkpLinkedCollidable*> bodies;
        for (int i = 0; i < numBodies; ++i) {
            bodies.push_back(w.add());
        }
        auto traceList = [&](const hkpLinkedCollidable* c) {
            const auto& list = c->m_collisionEntries;
            trace.add(name(list.begin()));
            trace.add(uint64_t(list.getCapacityAndFlags()) << 32 | uint32_t(list.getSize()));
            for (const auto& r : list) {
                // named one after the other: the order of two calls in one expression is the
                // compiler's to choose
                const uint64_t entryName = name(r.m_agentEntry);
                const uint64_t partnerName = name(r.m_partner);
                trace.add(entryName << 32 | partnerName);
            }
        };
        auto traceTrack = [&] {
            trace.add(uint64_t(track.m_sectors.getCapacity()) << 32 | uint32_t(track.getNumEntries()));
            trace.add(name(track.m_sectors.begin()));
            for (int s = 0; s < track.m_sectors.getSize(); ++s) {
                trace.add(name(track.m_sectors[s]));
            }
            for (int i = 0; i < track.getNumEntries(); ++i) {
                trace.add(name(track.getEntry(i)));
            }
            trace.add(name(track.m_spareEntries.begin()));
            trace.add(name(track.m_slotCollidables.begin()));
            trace.add(uint64_t(track.m_slotCollidables.getCapacity()) << 32 |
                      uint32_t(track.m_slotCollidables.getSize()));
        };
        uint32_t rng = 0x9E3779B9u;
        auto next = [&rng] {
            rng ^= rng << 13;
            rng ^= rng >> 17;
            rng ^= rng << 5;
            return rng;
        };
        std::vector<std::pair<hkpLinkedCollidable*, hkpLinkedCollidable*>> live;
        auto create = [&](hkpLinkedCollidable* a, hkpLinkedCollidable* b) {
            if (a == b || findAgent(*a, *b)) {
                return;
            }
            hkpAgentNnEntry* e = createAgent(track, a, b, w.plainType, w.input, &w.mgr);
            ASSERT_NE(e, nullptr);
            live.emplace_back(a, b);
            trace.add(uint64_t(name(e)) << 32 | e->m_trackIndex);
            trace.add(uint64_t(e->m_agentIndexOnCollidable[0]) << 16 | e->m_agentIndexOnCollidable[1]);
            traceList(a);
            traceList(b);
        };
        auto createRandom = [&] {
            // drawn one after the other (the order of two draws in one call is the compiler's)
            const uint32_t first = next() % numBodies;
            const uint32_t second = next() % numBodies;
            create(bodies[first], bodies[second]);
        };
        auto destroy = [&](size_t k) {
            const auto [a, b] = live[k];
            live[k] = live.back();
            live.pop_back();
            hkpAgentNnEntry* e = findAgent(*a, *b);
            ASSERT_NE(e, nullptr);
            trace.add(name(e));
            destroyAgent(track, e, &w.dispatcher, w.owner);
            traceList(a);
            traceList(b);
        };
        for (int round = 0; round < 3; ++round) {
            // the hub (body 0) meets 90 others, on side A and side B in turn
            for (int i = 1; i <= 90; ++i) {
                if (i % 2) {
                    create(bodies[0], bodies[size_t(i)]);
                } else {
                    create(bodies[size_t(i)], bodies[0]);
                }
            }
            for (int i = 0; i < 1500; ++i) {
                createRandom();
            }
            traceTrack();
            // about two thirds go, in a random order, then some come back before the rest go
            for (size_t n = live.size() * 2 / 3; n > 0; --n) {
                destroy(next() % live.size());
            }
            for (int i = 0; i < 400; ++i) {
                createRandom();
            }
            traceTrack();
            while (!live.empty()) {
                destroy(next() % live.size());
            }
            traceTrack();
        }
        checkBackPointers({&track}, w.bodies);
        destroyAll(track, &w.dispatcher, w.owner);
        for (hkpLinkedCollidable* c : bodies) {
            c->m_collisionEntries.clearAndDeallocate();
        }
        track.m_sectors.clearAndDeallocate();
        hash = trace.h;
    }
    EXPECT_EQ(hash, 0xeb26a56b80efc449ull) << std::hex << hash;
}
