// Island split: 10,000 bodies in 1,000 chains of ten, joined pairwise by collision agents, are
// merged into one island, which the maintenance split then cuts back into its 1,000 chains. Only
// the split is timed. When Bullet is present its simulation island manager builds the islands of
// the same bodies and pairs (union-find over the pair cache, then the sort into islands), in
// alternation, and the ratio is reported (bullet/ours above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/base/container/hkUnionFind.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/world/hkpSimulationIsland.h"
#include "physics/dynamics/world/hkpWorld.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;

constexpr int kChains = 1000;
constexpr int kChainLength = 10;
constexpr int kBodies = kChains * kChainLength;

struct Ours {
    hkpSphereShape* shape;
    hkpWorld* world;
    std::vector<hkpRigidBody*> bodies;

    Ours()
    {
        shape = hkCreateObject<hkpSphereShape>(0.5f);
        hkpWorldCinfo info;
        info.m_simulationType = hkpWorldCinfo::SIMULATION_TYPE_DISCRETE;
        info.m_broadPhaseBorderBehaviour = hkpWorldCinfo::BROADPHASE_BORDER_DO_NOTHING;
        world = new hkpWorld(info);
        for (int i = 0; i < kBodies; ++i) {
            hkpRigidBodyCinfo b;
            b.m_shape = shape;
            b.m_position.set(float(i % 100) * 2.0f, float(i / 100) * 2.0f, 0.0f, 0.0f);
            hkpRigidBody* body = hkCreateObject<hkpRigidBody>(b);
            world->addEntity(body);
            body->removeReference();
            bodies.push_back(body);
        }
        for (int c = 0; c < kChains; ++c) {
            for (int k = 1; k < kChainLength; ++k) {
                hkpRigidBody* a = bodies[size_t(c * kChainLength + k - 1)];
                hkpRigidBody* b = bodies[size_t(c * kChainLength + k)];
                hkpWorldOps::addAgent(&a->m_collidable, &b->m_collidable, *world->m_collisionInput);
            }
        }
    }
    ~Ours()
    {
        delete world;
        shape->removeReference();
    }
    // Not timed: one island holding every chain, flagged for the split check.
    hkpSimulationIsland* mergeAll()
    {
        hkpSimulationIsland* island = bodies[0]->m_simulationIsland;
        for (int c = 1; c < kChains; ++c) {
            island = hkpWorldOps::mergeIslands(world, island, bodies[size_t(c * kChainLength)]->m_simulationIsland);
        }
        island->m_splitCheckRequested = 1;
        return island;
    }
    int split(hkpSimulationIsland* island)
    {
        hkpWorldOps::splitIslandAndSetState(world, island);
        return world->m_activeSimulationIslands.getSize();
    }
};

Ours& ours()
{
    ensureThreadMemory();
    static Ours o;
    return o;
}

void BM_IslandSplit(benchmark::State& state)
{
    Ours& o = ours();
    int islands = 0;
    for (auto _ : state) {
        state.PauseTiming();
        hkpSimulationIsland* island = o.mergeAll();
        state.ResumeTiming();
        islands += o.split(island);
    }
    if (islands != int(state.iterations()) * kChains) {
        state.SkipWithError("the split did not give one island per chain");
    }
    state.SetItemsProcessed(state.iterations() * kBodies);
}
BENCHMARK(BM_IslandSplit)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btSphereShape shape{0.5f};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    btSimulationIslandManager islands;

    Peer()
    {
        for (int i = 0; i < kBodies; ++i) {
            auto o = std::make_unique<btCollisionObject>();
            o->setCollisionShape(&shape);
            // A collision object starts out static, and static objects join no island (each
            // keeps the tag -1, and the union-find skips their pairs): these are the moving
            // bodies whose islands are built, as ours are.
            o->setCollisionFlags(o->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(float(i % 100) * 2.0f, float(i / 100) * 2.0f, 0.0f));
            o->setWorldTransform(t);
            world.addCollisionObject(o.get());
            objects.push_back(std::move(o));
        }
        btOverlappingPairCache* cache = world.getPairCache();
        for (int c = 0; c < kChains; ++c) {
            for (int k = 1; k < kChainLength; ++k) {
                cache->addOverlappingPair(objects[size_t(c * kChainLength + k - 1)]->getBroadphaseHandle(),
                                          objects[size_t(c * kChainLength + k)]->getBroadphaseHandle());
            }
        }
    }
    ~Peer()
    {
        for (auto& o : objects) {
            world.removeCollisionObject(o.get());
        }
    }
    int build()
    {
        islands.updateActivationState(&world, &dispatcher);
        islands.storeIslandActivationState(&world);
        islands.buildIslands(&dispatcher, &world);
        return objects[1]->getIslandTag() == objects[0]->getIslandTag() ? 1 : 0;
    }
    // Whether the last build gave every chain one island of its own.
    bool labelsEveryChain() const
    {
        std::vector<char> seen(size_t(kBodies), 0);
        for (int c = 0; c < kChains; ++c) {
            const int tag = objects[size_t(c * kChainLength)]->getIslandTag();
            if (tag < 0 || tag >= kBodies || seen[size_t(tag)]) {
                return false;
            }
            seen[size_t(tag)] = 1;
            for (int k = 1; k < kChainLength; ++k) {
                if (objects[size_t(c * kChainLength + k)]->getIslandTag() != tag) {
                    return false;
                }
            }
        }
        return true;
    }
};

// Ours and Bullet's on the same bodies and pairs in alternation; the counters give each one's
// microseconds per split into 1,000 islands.
void BM_IslandSplitVersusBullet(benchmark::State& state)
{
    Ours& o = ours();
    Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    int check = 0;
    for (auto _ : state) {
        hkpSimulationIsland* island = o.mergeAll();
        auto t0 = std::chrono::steady_clock::now();
        check += o.split(island);
        auto t1 = std::chrono::steady_clock::now();
        check += peer.build();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    if (check != int(state.iterations()) * (kChains + 1) || !peer.labelsEveryChain()) {
        state.SkipWithError("a side did not give one island per chain");
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
}
BENCHMARK(BM_IslandSplitVersusBullet)->Unit(benchmark::kMicrosecond);

// The part of the split both sides do: the island labels of the same bodies and pairs. Ours runs
// the split's connectivity pass over the merged island (union-find over its entities' agents),
// numbers the groups and lists the entities by group, and changes nothing; Bullet builds its
// islands as above. The counters give each one's microseconds per labelling.
void BM_IslandLabelsVersusBullet(benchmark::State& state)
{
    Ours& o = ours();
    Peer peer;
    hkpSimulationIsland* island = o.mergeAll();
    const int n = island->m_entities.getSize();
    std::vector<int> parents(static_cast<size_t>(n));
    hkArray<int> groupSizes;
    hkArray<int> order;
    double oursSeconds = 0, peerSeconds = 0;
    int check = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        hkUnionFind uf(parents.data(), n);
        check += island->isFullyConnected(uf, parents.data()) ? 1 : 0;
        groupSizes.clear();
        uf.assignGroups(groupSizes);
        order.clear();
        uf.sortByGroupId(groupSizes, order);
        check += groupSizes.getSize();
        auto t1 = std::chrono::steady_clock::now();
        check += peer.build();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(check);
    if (groupSizes.getSize() != kChains || !peer.labelsEveryChain()) {
        state.SkipWithError("the labels did not give one group per chain");
    }
    o.split(island);
    const double iterations = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / iterations);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / iterations);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
}
BENCHMARK(BM_IslandLabelsVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
