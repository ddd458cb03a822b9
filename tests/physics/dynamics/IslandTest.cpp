#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "physics/base/container/hkUnionFind.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/dynamics/action/hkpAction.h"
#include "physics/dynamics/world/hkpWorldMaintenanceMgr.h"
#include "physics/dynamics/DynamicsTestSupport.h"

using namespace dynamics_test;

namespace {

struct IslandLog : hkpIslandActivationListener {
    std::vector<uint32_t> deactivatedFirstUids;
    std::vector<uint32_t> activatedFirstUids;
    std::vector<int> activatedSizes;
    void islandActivatedCallback(hkpSimulationIsland* i) override
    {
        activatedFirstUids.push_back(i->m_entities[0]->m_uid);
        activatedSizes.push_back(i->m_entities.getSize());
    }
    void islandDeactivatedCallback(hkpSimulationIsland* i) override
    {
        deactivatedFirstUids.push_back(i->m_entities[0]->m_uid);
    }
};

struct TwoBodyAction : hkpAction {
    hkpEntity* a;
    hkpEntity* b;
    TwoBodyAction(hkpEntity* x, hkpEntity* y) : a(x), b(y) {}
    void applyActionStep(const hkStepInfo&) override {}
    void collectEntities(hkArray<hkpEntity*>& out) override
    {
        out.pushBack(a);
        out.pushBack(b);
    }
};

struct WorldFixture {
    Env env;
    hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
    hkpWorld* world;
    explicit WorldFixture(hkpWorldCinfo info = discreteInfo()) { world = new hkpWorld(info); }
    ~WorldFixture()
    {
        delete world;
        shape->removeReference();
    }
    hkpRigidBody* add(int type = hkpMotion::MOTION_DYNAMIC,
                      hkpEntityActivation act = HK_ENTITY_ACTIVATION_DO_ACTIVATE)
    {
        return addBody(world, shape, type, act);
    }
};

hkpWorldCinfo multithreadedInfo(uint32_t minSize, bool deactivation = true)
{
    hkpWorldCinfo info;
    info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_MULTITHREADED;
    info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
    info.m_minDesiredIslandSize = minSize;
    info.m_enableDeactivation = deactivation;
    return info;
}

TEST(Island, SplitKeepsTheLargestGroupAndCountsNewIslandsOn)
{
    WorldFixture f;
    std::vector<hkpRigidBody*> b;
    for (int i = 0; i < 7; ++i) {
        b.push_back(f.add());
    }
    for (int i = 0; i < 4; ++i) {
        addPair(f.world, b[i + 1], b[i]); // a chain of five (the later body first)
    }
    hkpAgentNnEntry* e5 = addPair(f.world, b[5], b[2]);
    hkpAgentNnEntry* e6 = addPair(f.world, b[6], b[3]);
    ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
    hkpSimulationIsland* island = b[0]->m_simulationIsland;
    hkpWorldOps::removeAgent(e5);
    hkpWorldOps::removeAgent(e6);
    EXPECT_TRUE(island->m_splitCheckRequested);
    island->m_splitCheckFrameCounter = 254;
    hkpWorldOps::splitRequestedIslands(f.world);

    ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), 3);
    EXPECT_EQ(island->m_entities.getSize(), 5);
    EXPECT_FALSE(island->m_splitCheckRequested);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(b[i]->m_simulationIsland, island);
    }
    hkpSimulationIsland* i5 = b[5]->m_simulationIsland;
    hkpSimulationIsland* i6 = b[6]->m_simulationIsland;
    ASSERT_NE(i5, i6);
    EXPECT_EQ(i5->m_entities.getSize(), 1);
    // New islands in group order: +1 and +2, wrapping at 256.
    EXPECT_EQ(i5->m_splitCheckFrameCounter, 255);
    EXPECT_EQ(i6->m_splitCheckFrameCounter, 0);
    // Pieces of an active island are active islands of the active array.
    for (const hkpSimulationIsland* piece : {i5, i6}) {
        EXPECT_EQ(int(piece->m_isInActiveIslandsArray), 1);
        EXPECT_EQ(int(piece->m_activeMark), 1);
    }
    EXPECT_EQ(island->m_agentTrack.getNumEntries(), 4);
    EXPECT_EQ(i5->m_agentTrack.getNumEntries(), 0);
}

TEST(Island, DirtyIslandsAreProcessedFromTheHighestFirstEntityUid)
{
    WorldFixture f;
    IslandLog log;
    f.world->addIslandActivationListener(&log);
    std::vector<hkpRigidBody*> b; // uids 1..7 (the fixed body is 0)
    for (int i = 0; i < 7; ++i) {
        b.push_back(f.add());
    }
    for (uint32_t uid : {7u, 3u, 5u}) {
        hkpWorldOps::markIslandInactive(f.world, b[uid - 1]->m_simulationIsland);
    }
    hkpWorldOps::cleanupDirtyIslands(f.world);
    EXPECT_EQ(log.deactivatedFirstUids, (std::vector<uint32_t>{7, 5, 3}));
    EXPECT_EQ(f.world->m_dirtySimulationIslands.getSize(), 0);
    EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 3);
    EXPECT_FALSE(b[2]->isActive());
    EXPECT_EQ(b[2]->getLinearVelocity().v[0], 0.0f);
}

TEST(Island, RemovingTheLastEntityDeletesTheIslandAndNullsItsDirtySlot)
{
    WorldFixture f;
    IslandLog log;
    f.world->addIslandActivationListener(&log);
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpWorldOps::markIslandInactive(f.world, a->m_simulationIsland);
    hkpWorldOps::markIslandInactive(f.world, b->m_simulationIsland);
    f.world->removeEntity(a);
    ASSERT_EQ(f.world->m_dirtySimulationIslands.getSize(), 2);
    EXPECT_EQ(f.world->m_dirtySimulationIslands[0], nullptr);
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
    hkpWorldOps::cleanupDirtyIslands(f.world);
    EXPECT_EQ(log.deactivatedFirstUids, (std::vector<uint32_t>{b->m_uid}));
}

TEST(Island, AddingActiveEntitiesFillsSmallIslandsUpToTheDesiredSize)
{
    for (uint32_t minSize : {64u, 0u}) {
        WorldFixture f(multithreadedInfo(minSize));
        hkpRigidBody* first = f.add();
        for (int i = 0; i < 2; ++i) {
            f.add();
        }
        if (minSize == 64) {
            EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
            EXPECT_EQ(first->m_simulationIsland->m_entities.getSize(), 3);
            EXPECT_TRUE(first->m_simulationIsland->m_isSparse);
            // Inactive adds never join.
            hkpRigidBody* sleeper = f.add(hkpMotion::MOTION_DYNAMIC, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
            EXPECT_NE(sleeper->m_simulationIsland, first->m_simulationIsland);
            EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 1);
        } else {
            EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 3);
        }
    }
}

TEST(Island, FixedEntitiesNeverGetAnIsland)
{
    WorldFixture f;
    hkpRigidBody* fixed = f.add(hkpMotion::MOTION_FIXED);
    EXPECT_EQ(fixed->m_simulationIsland, f.world->m_fixedIsland);
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 0);
    EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 0);
    EXPECT_EQ(f.world->m_fixedIsland->m_entities.getSize(), 2);
}

TEST(Island, MergingASleepingIslandWakesItBeforeTheMergeCompletes)
{
    WorldFixture f;
    IslandLog log;
    f.world->addIslandActivationListener(&log);
    hkpRigidBody* awake = f.add();
    hkpRigidBody* awake2 = f.add();
    addPair(f.world, awake, awake2);
    hkpRigidBody* sleeper = f.add(hkpMotion::MOTION_DYNAMIC, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
    sleeper->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass1.v[3] = 60.0f;
    addPair(f.world, sleeper, awake);
    ASSERT_EQ(log.activatedFirstUids.size(), 1u);
    EXPECT_EQ(log.activatedFirstUids[0], sleeper->m_uid);
    EXPECT_EQ(log.activatedSizes[0], 1); // still its own island when woken
    EXPECT_EQ(sleeper->m_simulationIsland, awake->m_simulationIsland);
    EXPECT_EQ(f.world->m_inactiveSimulationIslands.getSize(), 0);
    EXPECT_EQ(sleeper->getMotion()->m_motionState.m_sweptTransform.getInvDeltaTime(), 0.0f);
    EXPECT_TRUE(sleeper->isActive());
}

TEST(Island, EqualIslandsMergeIntoTheOneWithTheLowerStorageIndex)
{
    WorldFixture f;
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpSimulationIsland* ia = a->m_simulationIsland;
    ASSERT_EQ(ia->m_storageIndex, 0);
    hkpSimulationIsland* survivor = hkpWorldOps::mergeIslands(f.world, b->m_simulationIsland, ia);
    EXPECT_EQ(survivor, ia);
    EXPECT_EQ(b->m_simulationIsland, ia);
    EXPECT_EQ(b->m_storageIndex, 1);
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
}

TEST(Island, LargestActiveIslandMovesToIndexZero)
{
    WorldFixture f;
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpRigidBody* c = f.add();
    addPair(f.world, b, c); // the island at index 1 grows to two
    EXPECT_EQ(f.world->m_activeSimulationIslands[0], b->m_simulationIsland);
    EXPECT_EQ(a->m_simulationIsland->m_storageIndex, 1);
    EXPECT_EQ(f.world->m_activeSimulationIslands[1], a->m_simulationIsland);
}

TEST(Island, SparseIslandIsNotSplitWithoutDeactivation)
{
    WorldFixture f(multithreadedInfo(64, false));
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpSimulationIsland* island = a->m_simulationIsland;
    ASSERT_EQ(b->m_simulationIsland, island);
    ASSERT_TRUE(island->m_isSparse);
    island->m_splitCheckRequested = 1;
    hkpWorldOps::splitRequestedIslands(f.world);
    EXPECT_EQ(f.world->m_activeSimulationIslands.getSize(), 1);
    EXPECT_EQ(island->m_entities.getSize(), 2);
}

TEST(Island, SparseIslandSplitsItsSleepersAwayWhenDeactivationIsOn)
{
    WorldFixture f(multithreadedInfo(64, true));
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpRigidBody* c = f.add();
    hkpSimulationIsland* island = a->m_simulationIsland;
    ASSERT_EQ(island->m_entities.getSize(), 3);
    // b has been still for a while: its group leaves; a and c stay together, still sparse.
    b->getMotion()->m_deactivationNumInactiveFrames[1] = 6;
    island->m_splitCheckRequested = 1;
    hkpWorldOps::splitRequestedIslands(f.world);
    ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), 2);
    EXPECT_EQ(a->m_simulationIsland, c->m_simulationIsland);
    EXPECT_NE(b->m_simulationIsland, a->m_simulationIsland);
    EXPECT_TRUE(a->m_simulationIsland->m_isSparse);
    EXPECT_FALSE(b->m_simulationIsland->m_isSparse);
}

TEST(Island, ConnectionThroughAFixedBodyDoesNotHoldAnIslandTogether)
{
    WorldFixture f;
    hkpRigidBody* fixed = f.add(hkpMotion::MOTION_FIXED);
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    addPair(f.world, a, fixed);
    addPair(f.world, fixed, b);
    hkpWorldOps::mergeIslands(f.world, a->m_simulationIsland, b->m_simulationIsland);
    hkpSimulationIsland* island = a->m_simulationIsland;
    int parents[2];
    {
        hkUnionFind uf(parents, 2);
        EXPECT_FALSE(island->isFullyConnected(uf, parents));
    }
    hkpConstraintInstance* c = addStandInConstraint(f.world, a, b);
    {
        hkUnionFind uf(parents, 2);
        EXPECT_TRUE(island->isFullyConnected(uf, parents));
    }
    removeStandInConstraint(c);
    island->m_splitCheckRequested = 1;
    hkpWorldOps::splitRequestedIslands(f.world);
    EXPECT_NE(a->m_simulationIsland, b->m_simulationIsland);
    // Agents with the fixed body follow the movable partner.
    EXPECT_EQ(hkpWorldOps::islandOfAgentBetween(a, fixed), a->m_simulationIsland);
    EXPECT_EQ(hkpWorldOps::islandOfAgentBetween(b, fixed), b->m_simulationIsland);
    EXPECT_EQ(a->m_simulationIsland->m_agentTrack.getNumEntries(), 1);
    EXPECT_EQ(b->m_simulationIsland->m_agentTrack.getNumEntries(), 1);
}

// The connectivity walk takes an island's agents from its agent track when none of its entities
// masters a constraint, and from the entities' agent lists otherwise: either way the groups are
// the connected parts of the pairs with movable partners, numbered by their first entity. Each
// case lists its pairs in the order they are added (-1 is a fixed body, on either side; later
// bodies first, so that the track's order is not the entities'); with a stand-in constraint
// inside a group the entity walk decides, and the split puts each group in an island of its own.
TEST(Island, ConnectivityGroupsAreThePairsConnectedPartsWhicheverWalkTakesThem)
{
    struct Case {
        const char* name;
        int bodies;
        std::vector<std::pair<int, int>> pairs;
        std::vector<int> groups; // every body's group
    };
    const Case cases[] = {
        {"chain added backwards", 5, {{4, 3}, {3, 2}, {2, 1}, {1, 0}}, {0, 0, 0, 0, 0}},
        {"two chains interleaved", 6, {{5, 3}, {4, 0}, {3, 1}, {2, 4}}, {0, 1, 0, 1, 0, 1}},
        {"fixed on either side", 4, {{-1, 0}, {1, -1}, {3, 2}, {-1, 3}}, {0, 1, 2, 2}},
        {"joined by the last pair", 6, {{1, 0}, {3, 2}, {5, 4}, {2, 1}, {5, 3}}, {0, 0, 0, 0, 0, 0}},
        {"lone bodies", 5, {{4, 2}, {2, -1}}, {0, 1, 2, 3, 2}},
    };
    for (const Case& c : cases) {
        for (const bool constrained : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (constrained ? ", constrained" : ""));
            WorldFixture f;
            hkpRigidBody* fixed = f.add(hkpMotion::MOTION_FIXED);
            std::vector<hkpRigidBody*> b;
            for (int i = 0; i < c.bodies; ++i) {
                b.push_back(f.add());
            }
            for (const auto& [x, y] : c.pairs) {
                addPair(f.world, x < 0 ? fixed : b[size_t(x)], y < 0 ? fixed : b[size_t(y)]);
            }
            for (int i = 1; i < c.bodies; ++i) {
                if (b[size_t(i)]->m_simulationIsland != b[0]->m_simulationIsland) {
                    hkpWorldOps::mergeIslands(f.world, b[0]->m_simulationIsland, b[size_t(i)]->m_simulationIsland);
                }
            }
            hkpSimulationIsland* island = b[0]->m_simulationIsland;
            ASSERT_EQ(island->m_entities.getSize(), c.bodies);
            // The constraint joins two bodies of the last body's group, so the groups stay (and
            // the split takes them by the entity walk too).
            int partner = c.bodies - 1;
            for (int i = 0; i < c.bodies - 1; ++i) {
                if (c.groups[size_t(i)] == c.groups[size_t(c.bodies - 1)]) {
                    partner = i;
                    break;
                }
            }
            hkpConstraintInstance* constraint =
                constrained ? addStandInConstraint(f.world, b[size_t(c.bodies - 1)], b[size_t(partner)]) : nullptr;
            EXPECT_EQ(island->m_numConstraints, constrained ? 1 : 0);
            std::vector<int> parents(size_t(c.bodies));
            hkUnionFind uf(parents.data(), c.bodies);
            const bool one = island->isFullyConnected(uf, parents.data());
            EXPECT_EQ(one, *std::max_element(c.groups.begin(), c.groups.end()) == 0);
            if (!one) {
                hkArray<int> sizes;
                uf.assignGroups(sizes);
                // Groups are numbered in the order of their first entities in the island.
                int seen = 0;
                for (int at = 0; at < c.bodies; ++at) {
                    EXPECT_LE(parents[size_t(at)], seen) << "entity " << at;
                    seen = std::max(seen, parents[size_t(at)] + 1);
                }
                EXPECT_EQ(sizes.getSize(), seen);
                for (int i = 0; i < c.bodies; ++i) {
                    for (int k = 0; k < c.bodies; ++k) {
                        const int gi = parents[size_t(island->getEntityIndex(b[size_t(i)]))];
                        const int gk = parents[size_t(island->getEntityIndex(b[size_t(k)]))];
                        EXPECT_EQ(gi == gk, c.groups[size_t(i)] == c.groups[size_t(k)])
                            << "bodies " << i << " and " << k;
                    }
                }
            }
            island->m_splitCheckRequested = 1;
            hkpWorldOps::splitRequestedIslands(f.world);
            if (constraint) {
                removeStandInConstraint(constraint);
            }
            int agents = 0;
            for (int i = 0; i < c.bodies; ++i) {
                for (int k = 0; k < c.bodies; ++k) {
                    EXPECT_EQ(b[size_t(i)]->m_simulationIsland == b[size_t(k)]->m_simulationIsland,
                              c.groups[size_t(i)] == c.groups[size_t(k)])
                        << "bodies " << i << " and " << k;
                }
            }
            for (hkpSimulationIsland* i : f.world->m_activeSimulationIslands) {
                agents += i->m_agentTrack.getNumEntries();
            }
            EXPECT_EQ(agents, int(c.pairs.size()));
        }
    }
}

// A split hands every agent entry to the track of its entity's island (its first entity's, or
// its second's when the first is fixed) in the order the merged track held them, mends both
// collidables' references to the moved entry, lists each island's entities in their old order,
// and leaves each track's sector list with the capacity that growing it a sector at a time gives
// (the smallest power of two holding its sectors). Each case lists chain lengths (a chain of k
// bodies has k - 1 agents, added later body first and interleaved with the other chains) and
// fixed-body agents on chain bodies; the first case moves most entries (all are taken out and
// handed over), the second few (only the moved ones leave the track); each runs without and
// with a constraint inside the largest chain (the connectivity walk then takes the entities).
TEST(Island, SplitHandsEveryAgentToItsIslandInTrackOrder)
{
    struct Case {
        const char* name;
        std::vector<int> chains;
        std::vector<std::pair<int, bool>> fixedAgents; // chain body, fixed body first
        bool fewMove;
    };
    const Case cases[] = {
        {"most entries move", {6, 10, 2, 14, 1, 7}, {{3, true}, {9, false}, {20, true}, {31, false}, {39, true}}, false},
        {"few entries move", {41, 2}, {{5, true}, {41, false}, {42, true}}, true},
    };
    for (const Case& c : cases) {
        for (const bool constrained : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (constrained ? ", constrained" : ""));
            WorldFixture f;
            hkpRigidBody* fixed = f.add(hkpMotion::MOTION_FIXED);
            std::vector<hkpRigidBody*> b;
            std::vector<int> chainOf;
            for (size_t k = 0; k < c.chains.size(); ++k) {
                for (int i = 0; i < c.chains[k]; ++i) {
                    b.push_back(f.add());
                    chainOf.push_back(int(k));
                }
            }
            // The chains' agents interleaved: the first agent of every chain, then the second...
            std::vector<size_t> chainStart;
            size_t at = 0;
            for (int len : c.chains) {
                chainStart.push_back(at);
                at += size_t(len);
            }
            const int longest = *std::max_element(c.chains.begin(), c.chains.end());
            for (int step = 1; step < longest; ++step) {
                for (size_t k = 0; k < c.chains.size(); ++k) {
                    if (step < c.chains[k]) {
                        addPair(f.world, b[chainStart[k] + size_t(step)], b[chainStart[k] + size_t(step) - 1]);
                    }
                }
            }
            for (const auto& [body, fixedFirst] : c.fixedAgents) {
                if (fixedFirst) {
                    addPair(f.world, fixed, b[size_t(body)]);
                } else {
                    addPair(f.world, b[size_t(body)], fixed);
                }
            }
            for (size_t i = 1; i < b.size(); ++i) {
                if (b[i]->m_simulationIsland != b[0]->m_simulationIsland) {
                    hkpWorldOps::mergeIslands(f.world, b[0]->m_simulationIsland, b[i]->m_simulationIsland);
                }
            }
            hkpSimulationIsland* merged = b[0]->m_simulationIsland;
            ASSERT_EQ(merged->m_entities.getSize(), int(b.size()));
            const size_t biggest = size_t(std::max_element(c.chains.begin(), c.chains.end()) - c.chains.begin());
            hkpConstraintInstance* constraint =
                constrained ? addStandInConstraint(f.world, b[chainStart[biggest]], b[chainStart[biggest] + 1])
                            : nullptr;
            // What the merged island holds, in its order.
            std::vector<hkpEntity*> oldEntities(merged->m_entities.begin(), merged->m_entities.end());
            std::vector<std::pair<const hkpLinkedCollidable*, const hkpLinkedCollidable*>> oldTrack;
            for (int i = 0; i < merged->m_agentTrack.getNumEntries(); ++i) {
                const hkpAgentNnEntry* e = merged->m_agentTrack.getEntry(i);
                oldTrack.emplace_back(e->m_collidable[0], e->m_collidable[1]);
            }
            ASSERT_EQ(oldTrack.size(), size_t(at - c.chains.size() + c.fixedAgents.size()));
            merged->m_splitCheckRequested = 1;
            hkpWorldOps::splitRequestedIslands(f.world);
            if (constraint) {
                removeStandInConstraint(constraint);
            }
            ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), int(c.chains.size()));
            auto islandOfOwner = [&](const hkpLinkedCollidable* a, const hkpLinkedCollidable* z) {
                const hkpEntity* e = static_cast<const hkpEntity*>(hkpWorldObject::fromOwnCollidable(a));
                if (e->isFixed()) {
                    e = static_cast<const hkpEntity*>(hkpWorldObject::fromOwnCollidable(z));
                }
                return e->m_simulationIsland;
            };
            // When most entries move they keep the merged track's order; when few do, each one
            // moved leaves its place to the track's last entry, and the walk looks at that place
            // again.
            std::map<const hkpSimulationIsland*, decltype(oldTrack)> expectedTracks;
            if (c.fewMove) {
                decltype(oldTrack) left = oldTrack;
                size_t i = 0;
                while (i < left.size()) {
                    const hkpSimulationIsland* to = islandOfOwner(left[i].first, left[i].second);
                    if (to != merged) {
                        expectedTracks[to].push_back(left[i]);
                        left[i] = left.back();
                        left.pop_back();
                    } else {
                        ++i;
                    }
                }
                expectedTracks[merged] = left;
            } else {
                for (const auto& pair : oldTrack) {
                    expectedTracks[islandOfOwner(pair.first, pair.second)].push_back(pair);
                }
            }
            for (hkpSimulationIsland* island : f.world->m_activeSimulationIslands) {
                std::vector<hkpEntity*> expectedEntities;
                for (hkpEntity* e : oldEntities) {
                    if (e->m_simulationIsland == island) {
                        expectedEntities.push_back(e);
                    }
                }
                EXPECT_EQ(std::vector<hkpEntity*>(island->m_entities.begin(), island->m_entities.end()),
                          expectedEntities);
                for (int i = 0; i < island->m_entities.getSize(); ++i) {
                    EXPECT_EQ(island->m_entities[i]->m_storageIndex, i);
                    EXPECT_EQ(chainOf[size_t(std::find(b.begin(), b.end(), island->m_entities[i]) - b.begin())],
                              chainOf[size_t(std::find(b.begin(), b.end(), island->m_entities[0]) - b.begin())]);
                }
                const auto& expectedTrack = expectedTracks[island];
                const hkpAgentNnTrack& track = island->m_agentTrack;
                ASSERT_EQ(track.getNumEntries(), int(expectedTrack.size()));
                for (int i = 0; i < track.getNumEntries(); ++i) {
                    hkpAgentNnEntry* e = track.getEntry(i);
                    EXPECT_EQ(e->m_collidable[0], expectedTrack[size_t(i)].first) << "entry " << i;
                    EXPECT_EQ(e->m_collidable[1], expectedTrack[size_t(i)].second) << "entry " << i;
                    for (int side = 0; side < 2; ++side) {
                        const auto& list = e->m_collidable[side]->m_collisionEntries;
                        ASSERT_LT(int(e->m_agentIndexOnCollidable[side]), list.getSize());
                        EXPECT_EQ(list[e->m_agentIndexOnCollidable[side]].m_agentEntry, e) << "entry " << i;
                    }
                }
                const int sectors = track.m_sectors.getSize();
                int capacity = sectors == 0 ? 0 : 1;
                while (capacity < sectors) {
                    capacity *= 2;
                }
                if (island != merged) { // the split island's list is trimmed to its own rule
                    EXPECT_EQ(track.m_sectors.getCapacity(), capacity) << sectors << " sectors";
                }
            }
        }
    }
}

// A split lists every group's entities in the order the island held them, the kept group's in
// the island's own storage (reused in place, or fresh when the caller takes the old storage, which
// then still lists every entity in the old order). The groups here alternate in the island's list,
// so the kept group's entities are written over places the others held.
TEST(Island, SplitListsEachGroupInTheOldOrderWithOrWithoutTheOldStorageTaken)
{
    for (const bool takeOld : {false, true}) {
        SCOPED_TRACE(takeOld ? "old storage taken" : "storage reused");
        WorldFixture f;
        std::vector<hkpRigidBody*> b;
        for (int i = 0; i < 7; ++i) {
            b.push_back(f.add());
        }
        // One island first (each body joins its end), then the pairs: groups {0, 2, 4, 6} (the
        // largest), {1, 5} and {3}.
        for (size_t i = 1; i < b.size(); ++i) {
            hkpWorldOps::mergeIslands(f.world, b[0]->m_simulationIsland, b[i]->m_simulationIsland);
        }
        addPair(f.world, b[2], b[0]);
        addPair(f.world, b[4], b[2]);
        addPair(f.world, b[6], b[4]);
        addPair(f.world, b[5], b[1]);
        hkpSimulationIsland* island = b[0]->m_simulationIsland;
        ASSERT_EQ(island->m_entities.getSize(), 7);
        const std::vector<hkpEntity*> old(island->m_entities.begin(), island->m_entities.end());
        auto groupOf = [&](const hkpEntity* e) {
            const size_t i = size_t(std::find(b.begin(), b.end(), e) - b.begin());
            return i % 2 == 0 ? 0 : (i == 3 ? 2 : 1);
        };
        // The island's list must alternate between the kept group and the others for the case to
        // say anything.
        int changes = 0;
        for (size_t i = 1; i < old.size(); ++i) {
            changes += (groupOf(old[i]) == 0) != (groupOf(old[i - 1]) == 0) ? 1 : 0;
        }
        ASSERT_GE(changes, 4);
        hkArray<hkpEntity*> oldStorage;
        hkArray<hkpSimulationIsland*>& islands = f.world->m_activeSimulationIslands;
        const int before = islands.getSize();
        hkpWorldOps::splitIsland(island, f.world, islands, takeOld ? &oldStorage : nullptr);
        ASSERT_EQ(islands.getSize(), before + 2);
        if (takeOld) {
            EXPECT_EQ(std::vector<hkpEntity*>(oldStorage.begin(), oldStorage.end()), old);
        } else {
            EXPECT_EQ(oldStorage.getSize(), 0);
        }
        std::vector<hkpSimulationIsland*> results = {island};
        for (int i = before; i < islands.getSize(); ++i) {
            results.push_back(islands[i]);
        }
        for (hkpSimulationIsland* result : results) {
            std::vector<hkpEntity*> expected;
            for (hkpEntity* e : old) {
                if (groupOf(e) == groupOf(result->m_entities[0])) {
                    expected.push_back(e);
                }
            }
            EXPECT_EQ(std::vector<hkpEntity*>(result->m_entities.begin(), result->m_entities.end()), expected);
            for (int i = 0; i < result->m_entities.getSize(); ++i) {
                EXPECT_EQ(result->m_entities[i]->m_simulationIsland, result);
                EXPECT_EQ(result->m_entities[i]->m_storageIndex, i);
            }
        }
        EXPECT_EQ(island->m_entities.getSize(), 4);
        EXPECT_EQ(groupOf(island->m_entities[0]), 0);
    }
}

// After a split and a merge every entry is still found at its place in its track: removing a pair
// moves its track's last entry into the hole and leaves the rest in order, whichever way the
// entries reached the track (handed over one by one by the split, moved one by one to fill the
// survivor's last sector, or taken over with a whole sector by the merge). Each case splits a
// merged island of chains (a chain of k bodies has k - 1 agents; one case moves most entries, one
// few), merges the two islands with the most agents back together and then removes every pair,
// always the one in the middle of the track with the most entries, checking that track each time.
// An island's agent track keeps, for each slot, a guess at the indexes of the entry's entities in
// the island. A guess is checked before it is used: with every guess made wrong (none, out of
// range, another entity's index) the split still cuts the island into its chains, whichever way
// it moves the entries. The split leaves every record of the tracks it fills naming its entities'
// true indexes (none for the fixed body), and a merge moves them with the entity list.
TEST(Island, EntityIndexGuessesAreCheckedAndFollowSplitsAndMerges)
{
    // A gap in the first chain: its two parts are merged with the other chains between them and
    // then joined, so that the entities that leave sit among the ones that stay.
    struct GuessCase {
        std::vector<int> chains;
        int gapAt;
    };
    const GuessCase cases[] = {{{5, 7, 3, 6}, 0}, {{30, 2}, 15}};
    for (const GuessCase& c : cases) {
        const std::vector<int>& chains = c.chains;
        SCOPED_TRACE(chains.size() == 2 ? "few entries move" : "most entries move");
        WorldFixture f;
        hkpRigidBody* fixed = f.add(hkpMotion::MOTION_FIXED);
        std::vector<std::vector<hkpRigidBody*>> chain(chains.size());
        for (size_t k = 0; k < chains.size(); ++k) {
            for (int i = 0; i < chains[k]; ++i) {
                chain[k].push_back(f.add());
                if (i > 0 && !(k == 0 && i == c.gapAt)) {
                    addPair(f.world, chain[k][size_t(i) - 1], chain[k][size_t(i)]);
                }
            }
        }
        addPair(f.world, fixed, chain[0][1]);
        addPair(f.world, chain.back()[1], fixed);
        hkpSimulationIsland* island = chain[0][0]->m_simulationIsland;
        for (size_t k = 1; k < chains.size(); ++k) {
            island = hkpWorldOps::mergeIslands(f.world, island, chain[k][0]->m_simulationIsland);
        }
        if (c.gapAt > 0) {
            island = hkpWorldOps::mergeIslands(f.world, island, chain[0][size_t(c.gapAt)]->m_simulationIsland);
            addPair(f.world, chain[0][size_t(c.gapAt) - 1], chain[0][size_t(c.gapAt)]);
        }
        const int n = island->m_entities.getSize();
        ASSERT_EQ(n, std::accumulate(chains.begin(), chains.end(), 0));
        auto entityOn = [](const hkpAgentNnSlotCollidables& r, int side) {
            return static_cast<hkpEntity*>(hkpWorldObject::fromCollidable(r.m_collidable[side]));
        };
        // the records name their entities' places, as the merges moved them
        auto expectTrueGuesses = [&](const hkpSimulationIsland* isl) {
            for (const hkpAgentNnSlotCollidables& r : isl->m_agentTrack.m_slotCollidables) {
                for (int side = 0; side < 2; ++side) {
                    const hkpEntity* e = entityOn(r, side);
                    if (e->isFixed()) {
                        EXPECT_EQ(r.m_ownerIndex[side], uint32_t(hkpAgentNnSlotCollidables::NO_OWNER_INDEX));
                    } else {
                        ASSERT_LT(r.m_ownerIndex[side], uint32_t(isl->m_entities.getSize()));
                        EXPECT_EQ(isl->m_entities[int(r.m_ownerIndex[side])], e);
                    }
                }
            }
        };
        {
            SCOPED_TRACE("merged");
            expectTrueGuesses(island);
        }
        uint32_t k = 0;
        for (hkpAgentNnSlotCollidables& r : island->m_agentTrack.m_slotCollidables) {
            for (int side = 0; side < 2; ++side, ++k) {
                const int index = island->getEntityIndex(entityOn(r, side));
                r.m_ownerIndex[side] = k % 3 == 0   ? uint32_t(hkpAgentNnSlotCollidables::NO_OWNER_INDEX)
                                       : k % 3 == 1 ? uint32_t(n) + k
                                                    : uint32_t(index < 0 ? 0 : (index + 1) % n);
            }
        }
        island->m_splitCheckRequested = 1;
        hkpWorldOps::splitIslandAndSetState(f.world, island);
        ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), int(chains.size()));
        std::vector<const hkpSimulationIsland*> seen;
        for (size_t c = 0; c < chains.size(); ++c) {
            const hkpSimulationIsland* isl = chain[c][0]->m_simulationIsland;
            EXPECT_EQ(isl->m_entities.getSize(), chains[c]);
            for (hkpRigidBody* body : chain[c]) {
                EXPECT_EQ(body->m_simulationIsland, isl);
            }
            EXPECT_EQ(std::find(seen.begin(), seen.end(), isl), seen.end());
            seen.push_back(isl);
            SCOPED_TRACE("split, chain " + std::to_string(c));
            expectTrueGuesses(isl);
        }
        hkpSimulationIsland* merged =
            hkpWorldOps::mergeIslands(f.world, chain[0][0]->m_simulationIsland, chain[1][0]->m_simulationIsland);
        SCOPED_TRACE("merged again");
        expectTrueGuesses(merged);
    }
}

TEST(Island, EntriesKeepTheirPlacesThroughSplitMergeAndRemoval)
{
    struct Case {
        const char* name;
        std::vector<int> chains;
    };
    const Case cases[] = {
        {"most entries move", {6, 10, 2, 14, 1, 7, 11}},
        {"few entries move", {41, 2, 3}},
    };
    using Pair = std::pair<const hkpLinkedCollidable*, const hkpLinkedCollidable*>;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFixture f;
        std::vector<hkpRigidBody*> b;
        std::vector<size_t> chainStart;
        for (int len : c.chains) {
            chainStart.push_back(b.size());
            for (int i = 0; i < len; ++i) {
                b.push_back(f.add());
            }
        }
        const int longest = *std::max_element(c.chains.begin(), c.chains.end());
        for (int step = 1; step < longest; ++step) { // the chains' agents interleaved
            for (size_t k = 0; k < c.chains.size(); ++k) {
                if (step < c.chains[k]) {
                    addPair(f.world, b[chainStart[k] + size_t(step)], b[chainStart[k] + size_t(step) - 1]);
                }
            }
        }
        for (size_t i = 1; i < b.size(); ++i) {
            if (b[i]->m_simulationIsland != b[0]->m_simulationIsland) {
                hkpWorldOps::mergeIslands(f.world, b[0]->m_simulationIsland, b[i]->m_simulationIsland);
            }
        }
        b[0]->m_simulationIsland->m_splitCheckRequested = 1;
        hkpWorldOps::splitRequestedIslands(f.world);
        ASSERT_EQ(f.world->m_activeSimulationIslands.getSize(), int(c.chains.size()));

        auto pairsOf = [](const hkpSimulationIsland* island) {
            std::vector<Pair> out;
            const hkpAgentNnTrack& t = island->m_agentTrack;
            for (int i = 0; i < t.getNumEntries(); ++i) {
                out.emplace_back(t.getEntry(i)->m_collidable[0], t.getEntry(i)->m_collidable[1]);
            }
            return out;
        };
        // The two islands with the most agents merge: the survivor's last sector is filled from
        // the other's end, then the other's remaining sectors are taken over whole.
        std::vector<hkpSimulationIsland*> islands(f.world->m_activeSimulationIslands.begin(),
                                                  f.world->m_activeSimulationIslands.end());
        std::stable_sort(islands.begin(), islands.end(), [](const hkpSimulationIsland* x, const hkpSimulationIsland* y) {
            return x->m_agentTrack.getNumEntries() > y->m_agentTrack.getNumEntries();
        });
        std::vector<Pair> first = pairsOf(islands[0]), second = pairsOf(islands[1]);
        hkpSimulationIsland* survivor = hkpWorldOps::mergeIslands(f.world, islands[0], islands[1]);
        ASSERT_EQ(survivor, islands[0]);
        while (first.size() % 4 != 0 && !second.empty()) {
            first.push_back(second.back());
            second.pop_back();
        }
        first.insert(first.end(), second.begin(), second.end());
        ASSERT_EQ(pairsOf(survivor), first);

        std::map<const hkpSimulationIsland*, std::vector<Pair>> model;
        for (hkpSimulationIsland* island : f.world->m_activeSimulationIslands) {
            model[island] = pairsOf(island);
        }
        for (;;) {
            auto most = std::max_element(model.begin(), model.end(), [](const auto& x, const auto& y) {
                return x.second.size() < y.second.size();
            });
            std::vector<Pair>& expected = most->second;
            if (expected.empty()) {
                break;
            }
            const size_t victim = expected.size() / 2;
            hkpAgentNnEntry* e = hkAgentNnMachine::findAgent(*expected[victim].first, *expected[victim].second);
            ASSERT_NE(e, nullptr);
            hkpWorldOps::removeAgent(e);
            expected[victim] = expected.back();
            expected.pop_back();
            ASSERT_EQ(pairsOf(most->first), expected) << expected.size() << " entries left";
            for (const Pair& p : expected) {
                ASSERT_NE(hkAgentNnMachine::findAgent(*p.first, *p.second), nullptr);
            }
        }
    }
}

// A thread memory over a fresh free-list main memory with short rows (16 blocks) and a stack
// area, installed for the scope: its blocks are handed out, reused, flushed and refilled by the
// memory's own rules only, so the same calls see the same blocks in the same order on every run.
struct FreeListMemoryScope {
    hkSystemMemoryBlockServer server;
    hkFreeListMemory main{&server};
    hkThreadMemory memory{&main, 16};
    std::vector<char> stack = std::vector<char>(size_t(1) << 20);
    hkThreadMemory* previous = hkThreadMemory::getInstancePtr();
    FreeListMemoryScope()
    {
        previous->addReference();
        hkThreadMemory::replaceInstance(&memory);
        memory.removeReference();
        memory.setStackArea(stack.data(), int(stack.size()));
    }
    ~FreeListMemoryScope()
    {
        memory.addReference();
        hkThreadMemory::replaceInstance(previous);
        previous->removeReference();
        memory.releaseCachedMemory();
    }
};

// Chains of many lengths (one to forty bodies) are merged into one island and split back, three
// times; after each split the hash takes, island by island, which block holds the island, its
// entity list, its sector list, every sector, every entry and its slots' records (blocks named by
// first sight on the fresh memory), with the lists' capacities and sizes. The recorded hash holds
// the whole sequence of blocks the split takes for its new islands and gives back, so a change to
// which storage a list gets, of what size or in which order shows.
TEST(Island, SplitTakesTheSameBlocksInTheSameOrder)
{
    Env env;
    uint64_t hash = 0;
    {
        FreeListMemoryScope scope;
        std::unordered_map<const void*, uint64_t> names;
        auto name = [&names](const void* p) -> uint64_t {
            return p ? names.emplace(p, uint64_t(names.size() + 1)).first->second : 0;
        };
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) {
            for (int i = 0; i < 8; ++i) {
                h = (h ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
            }
        };
        auto sizeOf = [](const auto& array) {
            return uint64_t(uint32_t(array.getCapacityAndFlags())) << 32 | uint32_t(array.getSize());
        };
        hkpSphereShape* shape = hkCreateObject<hkpSphereShape>(0.5f);
        hkpWorld* world = new hkpWorld(discreteInfo());
        int placed = 0;
        auto add = [&] { // three units apart, 40 to a row: none overlaps another
            const int i = placed++;
            const hkVector4 at(float(i % 40) * 3.0f - 60.0f, float(i / 40) * 3.0f - 50.0f, 0.0f);
            return addBodyAt(world, shape, at);
        };
        std::vector<hkpRigidBody*> firsts;
        for (int c = 0; c < 60; ++c) {
            const int length = 1 + (c * 7) % 40;
            hkpRigidBody* previous = add();
            firsts.push_back(previous);
            for (int k = 1; k < length; ++k) {
                hkpRigidBody* body = add();
                addPair(world, previous, body);
                previous = body;
            }
        }
        for (int round = 0; round < 3; ++round) {
            hkpSimulationIsland* island = firsts[0]->getSimulationIsland();
            for (size_t c = 1; c < firsts.size(); ++c) {
                island = hkpWorldOps::mergeIslands(world, island, firsts[c]->getSimulationIsland());
            }
            island->m_splitCheckRequested = 1;
            hkpWorldOps::splitIslandAndSetState(world, island);
            EXPECT_EQ(world->m_activeSimulationIslands.getSize(), int(firsts.size()));
            for (hkpSimulationIsland* i : world->m_activeSimulationIslands) {
                mix(name(i));
                mix(name(i->m_entities.begin()));
                mix(sizeOf(i->m_entities));
                const hkpAgentNnTrack& track = i->m_agentTrack;
                mix(name(track.m_sectors.begin()));
                mix(sizeOf(track.m_sectors));
                for (int s = 0; s < track.m_sectors.getSize(); ++s) {
                    mix(name(track.m_sectors[s]));
                }
                for (int e = 0; e < track.getNumEntries(); ++e) {
                    mix(name(track.getEntry(e)));
                }
                mix(name(track.m_slotCollidables.begin()));
                mix(sizeOf(track.m_slotCollidables));
            }
        }
        hash = h;
        delete world;
        shape->removeReference();
    }
    EXPECT_EQ(hash, 0x3441BCFB24AA95ABull);
}

// Seeded worlds of random pairs (some with the fixed body, some with a constraint inside one
// group) are merged into one island and split; the hash takes the whole result in the order the
// world holds it: every island's place, flags and counter, its entities in order, and its track
// slot by slot (the entry's two bodies, its slot index, and the slot's record with its guesses).
// Each world is also checked directly: the islands are the pairs' connected parts, every entry
// names its slot and its record names the entry's collidables.
TEST(Island, SplitResultOfSeededWorldsIsTheSameWhicheverWayItIsMade)
{
    struct Case {
        uint32_t seed;
        int bodies;
        int pairs;      // pairs between random bodies (joined within a window, so several groups)
        int window;     // a pair's second body lies within this many bodies of the first
        int fixedPairs; // pairs with the fixed body
        bool constrained;
        int firstJoined; // the bodies before it take pairs with the fixed body only (they are held
                         // in the island by agents of their own, removed before the split, so that
                         // they lie among the staying entities, which then move up)
    };
    const Case cases[] = {
        {1, 120, 90, 4, 6, false, 0},    // many small groups: every entry is handed over
        {2, 160, 320, 160, 8, false, 6}, // one large group after a few strays: few entries move
        {3, 90, 70, 6, 12, true, 0},     // a constraint: the walk takes the entities
        {4, 200, 170, 3, 0, false, 0},
    };
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            hash = (hash ^ ((v >> (8 * i)) & 0xFF)) * 1099511628211ull;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        WorldFixture f;
        hkpRigidBody* fixed = f.add(hkpMotion::MOTION_FIXED);
        std::vector<hkpRigidBody*> b;
        std::map<const hkpLinkedCollidable*, int> indexOf;
        indexOf[&fixed->m_collidable] = -1;
        for (int i = 0; i < c.bodies; ++i) {
            b.push_back(f.add());
            indexOf[&b.back()->m_collidable] = i;
        }
        uint32_t r = c.seed * 2654435761u;
        auto next = [&r](int n) {
            r ^= r << 13;
            r ^= r >> 17;
            r ^= r << 5;
            return int(r % uint32_t(n));
        };
        std::vector<int> root(size_t(c.bodies));
        std::iota(root.begin(), root.end(), 0);
        auto find = [&root](int i) {
            while (root[size_t(i)] != i) {
                i = root[size_t(i)];
            }
            return i;
        };
        std::set<std::pair<int, int>> taken;
        std::vector<hkpAgentNnEntry*> holders;
        for (int i = 0; i < c.firstJoined; ++i) {
            holders.push_back(addPair(f.world, b[size_t(i)], b[size_t(c.firstJoined)]));
        }
        for (int k = 0; k < c.pairs; ++k) {
            const int x = c.firstJoined + next(c.bodies - c.firstJoined);
            const int y = std::min(c.bodies - 1, x + 1 + next(c.window));
            if (x == y || !taken.insert({std::min(x, y), std::max(x, y)}).second) {
                continue;
            }
            // either body first
            if (next(2) != 0) {
                addPair(f.world, b[size_t(x)], b[size_t(y)]);
            } else {
                addPair(f.world, b[size_t(y)], b[size_t(x)]);
            }
            root[size_t(find(x))] = find(y);
        }
        for (int k = 0; k < c.fixedPairs; ++k) {
            const int x = next(c.bodies);
            if (!taken.insert({-1, x}).second) {
                continue;
            }
            if (next(2) != 0) {
                addPair(f.world, fixed, b[size_t(x)]);
            } else {
                addPair(f.world, b[size_t(x)], fixed);
            }
        }
        hkpSimulationIsland* island = b[0]->m_simulationIsland;
        for (int i = 1; i < c.bodies; ++i) {
            if (b[size_t(i)]->m_simulationIsland != island) {
                island = hkpWorldOps::mergeIslands(f.world, island, b[size_t(i)]->m_simulationIsland);
            }
        }
        ASSERT_EQ(island->m_entities.getSize(), c.bodies);
        for (hkpAgentNnEntry* holder : holders) {
            hkpWorldOps::removeAgent(holder);
        }
        if (c.firstJoined > 0) {
            EXPECT_LT(island->getEntityIndex(b[0]), c.bodies - c.firstJoined);
        }
        hkpConstraintInstance* constraint = nullptr;
        if (c.constrained) {
            // between two bodies of one group, so the groups stay
            for (int i = 1; i < c.bodies && !constraint; ++i) {
                for (int k = 0; k < i; ++k) {
                    if (find(i) == find(k)) {
                        constraint = addStandInConstraint(f.world, b[size_t(i)], b[size_t(k)]);
                        break;
                    }
                }
            }
            ASSERT_NE(constraint, nullptr);
        }
        island->m_splitCheckRequested = 1;
        hkpWorldOps::splitRequestedIslands(f.world);
        if (constraint) {
            removeStandInConstraint(constraint);
        }
        const hkArray<hkpSimulationIsland*>& islands = f.world->m_activeSimulationIslands;
        std::set<int> groups;
        for (int i = 0; i < c.bodies; ++i) {
            groups.insert(find(i));
            for (int k = 0; k < i; ++k) {
                ASSERT_EQ(b[size_t(i)]->m_simulationIsland == b[size_t(k)]->m_simulationIsland, find(i) == find(k))
                    << "bodies " << i << " and " << k;
            }
        }
        EXPECT_EQ(islands.getSize(), int(groups.size()));
        mix(uint64_t(islands.getSize()));
        for (int at = 0; at < islands.getSize(); ++at) {
            const hkpSimulationIsland* i = islands[at];
            EXPECT_EQ(i->m_storageIndex, uint32_t(at));
            mix(i->m_storageIndex);
            mix(uint64_t(i->m_isSparse) | uint64_t(i->m_splitCheckRequested) << 8 |
                uint64_t(i->m_isInActiveIslandsArray) << 16 | uint64_t(i->m_activeMark) << 24 |
                uint64_t(i->m_splitCheckFrameCounter) << 32);
            mix(uint64_t(uint32_t(i->m_numConstraints)));
            mix(uint64_t(i->m_entities.getSize()));
            for (int e = 0; e < i->m_entities.getSize(); ++e) {
                const hkpEntity* entity = i->m_entities[e];
                EXPECT_EQ(entity->m_simulationIsland, i);
                EXPECT_EQ(entity->m_storageIndex, uint16_t(e));
                mix(uint64_t(int64_t(indexOf.at(&entity->m_collidable))));
            }
            const hkpAgentNnTrack& track = i->m_agentTrack;
            mix(uint64_t(track.getNumEntries()));
            ASSERT_EQ(track.m_slotCollidables.getSize(), track.getNumEntries());
            for (int e = 0; e < track.getNumEntries(); ++e) {
                const hkpAgentNnEntry* entry = track.getEntry(e);
                const hkpAgentNnSlotCollidables& record = track.m_slotCollidables[e];
                EXPECT_EQ(entry->m_trackIndex, uint32_t(e));
                EXPECT_EQ(record.m_collidable[0], entry->m_collidable[0]);
                EXPECT_EQ(record.m_collidable[1], entry->m_collidable[1]);
                mix(uint64_t(int64_t(indexOf.at(entry->m_collidable[0]))));
                mix(uint64_t(int64_t(indexOf.at(entry->m_collidable[1]))));
                mix(entry->m_trackIndex);
                mix(uint64_t(record.m_ownerIndex[0]) | uint64_t(record.m_ownerIndex[1]) << 32);
            }
        }
    }
    EXPECT_EQ(hash, 0xC6713EF7BDF411D0ull);
}

TEST(Island, ActionsHoldIslandsTogetherAndFlagCleanupWhenRemoved)
{
    WorldFixture f;
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpWorldOps::mergeIslands(f.world, a->m_simulationIsland, b->m_simulationIsland);
    hkpSimulationIsland* island = a->m_simulationIsland;
    TwoBodyAction action(a, b);
    island->addAction(&action);
    island->m_splitCheckRequested = 1;
    hkpWorldOps::splitRequestedIslands(f.world);
    EXPECT_EQ(a->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(action.getSimulationIsland(), island);

    TwoBodyAction stranger(a, b);
    island->removeAction(&stranger);
    EXPECT_FALSE(island->m_splitCheckRequested);
    EXPECT_EQ(island->m_actions.getSize(), 1);
    EXPECT_EQ(f.env.errors.reports.size(), 1u);

    island->removeAction(&action);
    EXPECT_TRUE(island->m_splitCheckRequested);
    EXPECT_TRUE(island->m_actionListCleanupNeeded);
    EXPECT_EQ(island->m_actions[0], nullptr);
    hkpWorldOps::markIslandActive(f.world, island);
    hkpWorldOps::cleanupDirtyIslands(f.world);
    EXPECT_EQ(island->m_actions.getSize(), 0);
    EXPECT_FALSE(island->m_actionListCleanupNeeded);

    // Removing an entity requests a split check and nothing else.
    island->m_splitCheckRequested = 0;
    f.world->removeEntity(b);
    EXPECT_TRUE(island->m_splitCheckRequested);
    EXPECT_FALSE(island->m_actionListCleanupNeeded);
}

TEST(Island, RequestDeactivationSplitsAFlaggedIslandFirst)
{
    WorldFixture f;
    IslandLog log;
    f.world->addIslandActivationListener(&log);
    hkpRigidBody* a = f.add();
    hkpRigidBody* b = f.add();
    hkpAgentNnEntry* e = addPair(f.world, a, b);
    hkpWorldOps::removeAgent(e);
    a->requestDeactivation();
    EXPECT_NE(a->m_simulationIsland, b->m_simulationIsland);
    EXPECT_EQ(a->getMotion()->m_deactivationRefPosition[0].v[3], hkMath::bitsFloat(0x7F7FFFEEu));
    hkpWorldOps::cleanupDirtyIslands(f.world);
    EXPECT_FALSE(a->isActive());
    EXPECT_TRUE(b->isActive());
    EXPECT_EQ(log.deactivatedFirstUids, (std::vector<uint32_t>{a->m_uid}));
}

TEST(WorldClock, StepStartingAt63ResetsTo33AndMovesActiveTimes)
{
    struct Case {
        float start;
        bool reset;
    } cases[] = {{63.0f, true}, {62.9f, false}, {80.0f, true}};
    for (const Case& c : cases) {
        for (float until : {-1.0f, 70.0f}) {
            WorldFixture f;
            hkpRigidBody* awake = f.add();
            hkpRigidBody* asleep = f.add(hkpMotion::MOTION_DYNAMIC, HK_ENTITY_ACTIVATION_DO_NOT_ACTIVATE);
            const float dt = 1.0f / 60.0f;
            awake->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3] = c.start;
            asleep->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3] = 50.0f;
            hkpSimulation* sim = f.world->m_simulation;
            sim->m_currentTime = c.start + dt;
            sim->m_currentPsiTime = c.start;
            sim->m_simulateUntilTime = until;
            hkpStepTimes step{c.start, c.start + dt, dt, 1.0f / dt};
            // The reset takes the step length as end - start, as the step times round it.
            const float stepDt = step.m_endTime - step.m_startTime;
            f.world->m_dynamicsStepInfo.m_stepInfo = step;
            f.world->m_maintenanceMgr->performMaintenance(f.world, step);
            SCOPED_TRACE(c.start);
            if (c.reset) {
                const float shift = 33.0f - c.start;
                EXPECT_EQ(step.m_startTime, 33.0f);
                EXPECT_EQ(step.m_endTime, 33.0f + stepDt);
                EXPECT_EQ(step.m_deltaTime, stepDt);
                EXPECT_EQ(step.m_invDeltaTime, 1.0f / stepDt);
                EXPECT_EQ(f.world->m_dynamicsStepInfo.m_stepInfo.m_startTime, 33.0f);
                EXPECT_EQ(f.world->m_collisionInput->m_stepInfo.m_startTime, 33.0f);
                EXPECT_NEAR(awake->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3], 33.0f, 1e-5f);
                EXPECT_EQ(asleep->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3], 50.0f);
                EXPECT_EQ(sim->m_currentPsiTime, 33.0f);
                EXPECT_NEAR(sim->m_currentTime, c.start + dt + shift, 1e-5f);
                EXPECT_EQ(sim->m_simulateUntilTime, until == -1.0f ? -1.0f : until + shift);
            } else {
                EXPECT_EQ(step.m_startTime, c.start);
                EXPECT_EQ(sim->m_currentPsiTime, c.start);
                EXPECT_EQ(awake->getMotion()->m_motionState.m_sweptTransform.m_centerOfMass0.v[3], c.start);
            }
        }
    }
}

TEST(Deactivator, SpatialDeactivatorSamplesFirstThenAnswersForAStillBody)
{
    Env env;
    hkpRigidBody* body = makeBody(nullptr, hkpMotion::MOTION_DYNAMIC);
    hkpSpatialRigidBodyDeactivator d;
    EXPECT_FALSE(d.shouldDeactivateHighFrequency(body));
    EXPECT_TRUE(d.shouldDeactivateHighFrequency(body));
    EXPECT_FALSE(d.shouldDeactivateLowFrequency(body));
    EXPECT_TRUE(d.shouldDeactivateLowFrequency(body));
    hkVector4 moved = body->getPosition();
    moved.v[0] += 0.05f; // beyond 0.01, within 0.1
    body->getMotion()->setPosition(moved);
    EXPECT_FALSE(d.shouldDeactivateHighFrequency(body));
    EXPECT_TRUE(d.shouldDeactivateLowFrequency(body));
    body->removeReference();
}

} // namespace
