// Counts past 16 bits: a world of more than 65,535 simulation islands and an island of more than
// 65,535 entities keep their arrays consistent through additions and removals, and a world of
// such an island is destroyed.
#include <gtest/gtest.h>

#include <vector>

#include "physics/base/container/hkUnionFind.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/dynamics/world/hkpWorldOperationUtil.h"
#include "physics/dynamics/DynamicsTestSupport.h"
#include "physics/agents/agent/hkpCollisionAgent.h"

namespace {

constexpr int kIslandLimitsCount = 65537;

// Reference counts are 16-bit: the bodies share their shapes a thousand at a time.
struct IslandLimitsShapes {
    std::vector<hkpSphereShape*> shapes;
    IslandLimitsShapes()
    {
        for (int i = 0; i < kIslandLimitsCount / 1000 + 1; ++i) {
            shapes.push_back(hkCreateObject<hkpSphereShape>(0.5f));
        }
    }
    ~IslandLimitsShapes()
    {
        for (hkpSphereShape* s : shapes) {
            s->removeReference();
        }
    }
    const hkpShape* operator[](int body) const { return shapes[size_t(body / 1000)]; }
};

// Every island in either array sits at its storageIndex; every entity of an island at the index
// the island answers for it.
void expectIslandsConsistent(hkpWorld* world)
{
    for (const bool active : {true, false}) {
        const hkArray<hkpSimulationIsland*>& islands =
            active ? world->m_activeSimulationIslands : world->m_inactiveSimulationIslands;
        for (int k = 0; k < islands.getSize(); ++k) {
            ASSERT_EQ(islands[k]->m_storageIndex, uint32_t(k));
            ASSERT_EQ(islands[k]->m_isInActiveIslandsArray, active ? 1 : 0);
            ASSERT_GT(islands[k]->m_entities.getSize(), 0) << "an empty island is still listed at " << k;
        }
    }
}

hkpRigidBody* islandLimitsBody(const hkpShape* shape, const hkVector4& at)
{
    hkpRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = at;
    info.m_mass = 1.0f;
    return hkCreateObject<hkpRigidBody>(info);
}

} // namespace

// 65,537 bodies each in an island of its own (the island-level operations, without a broadphase):
// removing the body whose island lies past index 65,535 takes that island out of the array, and
// no deleted island stays listed.
TEST(IslandLimits, MoreIslandsThanSixteenBitsCanIndex)
{
    dynamics_test::Env env;
    IslandLimitsShapes shape;
    hkpWorldCinfo info = dynamics_test::discreteInfo();
    info.m_minDesiredIslandSize = 0; // every body gets an island of its own
    hkpWorld* world = new hkpWorld(info);
    const int before = world->m_activeSimulationIslands.getSize();
    std::vector<hkpRigidBody*> bodies;
    bodies.reserve(kIslandLimitsCount);
    for (int i = 0; i < kIslandLimitsCount; ++i) {
        bodies.push_back(islandLimitsBody(shape[i], hkVector4(0, 0, 0)));
        hkpWorldOps::addEntityToIsland(world, bodies.back(), HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    }
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), before + kIslandLimitsCount);
    expectIslandsConsistent(world);

    // the islands at 65,536 and 65,535 (the old "fixed island" mark), then one at the start
    const int order[] = {kIslandLimitsCount - 1, 65535, 3};
    int left = world->m_activeSimulationIslands.getSize();
    for (int b : order) {
        hkpSimulationIsland* island = bodies[size_t(b)]->m_simulationIsland;
        ASSERT_FALSE(island->isFixedIsland());
        hkpWorldOps::removeEntityFromIsland(world, bodies[size_t(b)]);
        --left;
        ASSERT_EQ(world->m_activeSimulationIslands.getSize(), left);
        for (hkpSimulationIsland* listed : world->m_activeSimulationIslands) {
            ASSERT_NE(listed, island);
        }
        expectIslandsConsistent(world);
        bodies[size_t(b)]->removeReference();
        bodies[size_t(b)] = nullptr;
    }
    for (hkpRigidBody*& b : bodies) {
        if (b) {
            hkpWorldOps::removeEntityFromIsland(world, b);
            b->removeReference();
        }
    }
    EXPECT_EQ(world->m_activeSimulationIslands.getSize(), before);
    delete world;
}

// The connectivity check in an island of 65,537 entities, where an entity's stored index names
// its index modulo 65,536: an agent between the entities at 5 and 65,536 (stored as 0) joins
// those two, not 5 and 0; one with a body of no island whose stored index is 7 joins nothing.
// The agents are written straight into the island's track and the collidables' lists (the check
// reads only which entities an agent joins), and both walks are checked: the one over the track,
// which the island takes while it has no constraints, and the one over the entities' lists.
TEST(IslandLimits, ConnectivityFindsPartnersPastSixteenBits)
{
    dynamics_test::Env env;
    IslandLimitsShapes shape;
    hkpSimulationIsland island(nullptr);
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < kIslandLimitsCount; ++i) {
        bodies.push_back(islandLimitsBody(shape[i], hkVector4(0, 0, 0)));
        island.addEntity(bodies.back());
    }
    hkpRigidBody* outside = islandLimitsBody(shape[0], hkVector4(0, 0, 0));
    outside->m_storageIndex = 7;
    auto link = [&](hkpEntity* a, hkpEntity* b) {
        hkpAgentNnEntry* e = hkAgentNnMachine::allocateEntry(island.m_agentTrack, &a->m_collidable, &b->m_collidable);
        ASSERT_NE(e, nullptr);
        e->m_agentIndexOnCollidable[0] = uint16_t(a->m_collidable.m_collisionEntries.getSize());
        e->m_agentIndexOnCollidable[1] = uint16_t(b->m_collidable.m_collisionEntries.getSize());
        a->m_collidable.m_collisionEntries.pushBack({e, &b->m_collidable});
        b->m_collidable.m_collisionEntries.pushBack({e, &a->m_collidable});
    };
    link(bodies[5], bodies[65536]);
    link(bodies[65536], outside);
    link(outside, bodies[8]);
    for (const int constraints : {0, 1}) {
        SCOPED_TRACE(constraints ? "the entities' lists" : "the agent track");
        island.m_numConstraints = constraints;
        std::vector<int> parents(static_cast<size_t>(kIslandLimitsCount));
        hkUnionFind uf(parents.data(), kIslandLimitsCount);
        EXPECT_FALSE(island.isFullyConnected(uf, parents.data()));
        EXPECT_EQ(uf.findRoot(65536), 5);
        for (const int alone : {0, 7, 8}) {
            EXPECT_EQ(uf.findRoot(alone), alone) << alone;
        }
        EXPECT_EQ(parents[5], -2);
    }
    island.m_numConstraints = 0;
    for (hkpEntity* e : {static_cast<hkpEntity*>(bodies[5]), static_cast<hkpEntity*>(bodies[8]),
                         static_cast<hkpEntity*>(bodies[65536]), static_cast<hkpEntity*>(outside)}) {
        e->m_collidable.m_collisionEntries.clear();
    }
    for (int i = 0; i < island.m_agentTrack.getNumEntries(); ++i) {
        hkAgentNnMachine::freeEntry(island.m_agentTrack.getEntry(i));
    }
    for (hkpAgentNnSector* sector : island.m_agentTrack.m_sectors) {
        hkThreadMemory::getInstance().deallocateBlock(sector, int(sizeof(hkpAgentNnSector)), HK_MEMORY_CLASS_COLLIDE);
    }
    island.m_agentTrack.m_sectors.clear();
    island.m_agentTrack.m_bytesUsedInLastSector = hkpAgentNnSector::SAVED_SIZE;
    outside->m_storageIndex = 0xFFFF;
    outside->removeReference();
    while (island.m_entities.getSize() > 0) {
        island.removeEntity(island.m_entities[island.m_entities.getSize() - 1]);
    }
    for (hkpRigidBody* b : bodies) {
        b->removeReference();
    }
    EXPECT_TRUE(env.errors.reports.empty());
}

// One island of 65,537 entities: an entity past index 65,535 is found and removed (the island no
// longer lists it, the body moved into its slot answers that index), and a world holding such an
// island is destroyed.
TEST(IslandLimits, IslandOfMoreEntitiesThanSixteenBitsCanIndex)
{
    dynamics_test::Env env;
    IslandLimitsShapes shape;
    hkpSimulationIsland island(nullptr);
    std::vector<hkpRigidBody*> bodies;
    for (int i = 0; i < kIslandLimitsCount; ++i) {
        bodies.push_back(islandLimitsBody(shape[i], hkVector4(0, 0, 0)));
        island.addEntity(bodies.back());
    }
    for (const int b : {65536, 65535, 0, 70}) {
        ASSERT_EQ(island.getEntityIndex(bodies[size_t(b)]), b);
    }
    const int n = island.m_entities.getSize();
    island.removeEntity(bodies[65536]);
    EXPECT_EQ(island.m_entities.getSize(), n - 1);
    EXPECT_EQ(bodies[65536]->m_simulationIsland, nullptr);
    EXPECT_EQ(island.getEntityIndex(bodies[65536]), -1);
    for (int i = 0; i < island.m_entities.getSize(); ++i) {
        ASSERT_NE(island.m_entities[i], bodies[65536]);
    }
    // the last entity (index 65,535, stored as 0xFFFF) moves into slot 3
    hkpEntity* tail = island.m_entities[island.m_entities.getSize() - 1];
    island.removeEntity(bodies[3]);
    EXPECT_EQ(island.m_entities[3], tail);
    EXPECT_EQ(island.getEntityIndex(tail), 3);
    EXPECT_TRUE(env.errors.reports.empty());
    while (island.m_entities.getSize() > 0) {
        const int before = island.m_entities.getSize();
        island.removeEntity(island.m_entities[before / 2]);
        ASSERT_EQ(island.m_entities.getSize(), before - 1);
    }
    for (hkpRigidBody* b : bodies) {
        b->removeReference();
    }

    // Through the world: islands off, so every body shares the one active island, and the
    // destructor removes all of them. The bodies have no shape: the broadphase holds far fewer
    // objects than an island can.
    hkpWorldCinfo info = dynamics_test::discreteInfo();
    info.m_enableSimulationIslands = false;
    hkpWorld* world = new hkpWorld(info);
    std::vector<hkpEntity*> batch;
    for (int i = 0; i < kIslandLimitsCount; ++i) {
        batch.push_back(islandLimitsBody(nullptr, hkVector4(float(i), 0, 0)));
    }
    world->addEntityBatch(batch.data(), int(batch.size()), HK_ENTITY_ACTIVATION_DO_ACTIVATE);
    ASSERT_EQ(world->m_activeSimulationIslands.getSize(), 1);
    ASSERT_EQ(world->m_activeSimulationIslands[0]->m_entities.getSize(), kIslandLimitsCount);
    hkpEntity* far = batch[65536];
    ASSERT_TRUE(world->removeEntity(far) || far->m_world == nullptr);
    EXPECT_EQ(world->m_activeSimulationIslands[0]->getEntityIndex(far), -1);
    EXPECT_EQ(world->m_activeSimulationIslands[0]->m_entities.getSize(), kIslandLimitsCount - 1);
    for (hkpEntity* e : batch) {
        e->removeReference();
    }
    delete world; // ends: every listed entity is removed
}
