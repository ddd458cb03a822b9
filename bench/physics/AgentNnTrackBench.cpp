// Agent Nn track churn: 10,000 pairs over 2,000 collidables are created, each looked up by its
// two collidables, and destroyed in a shuffled order, every iteration. When Bullet is present
// its hashed overlapping-pair cache does the same (add, find, remove of the same pairs) in the
// same program, in alternation, and the ratio is reported (bullet_us / ours_us: above 1 means
// ours is faster). Ours keeps a full agent entry per pair (the stream agent's create and destroy
// run, both collidables list the entry) and finds a pair by scanning the shorter list of the two
// collidables; Bullet keeps a bare pair record found by hashing the two proxy ids.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/agents/dispatch/hkpCollisionDispatcher.h"
#include "physics/agents/nn/hkpAgentNnTrack.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpSphereShape.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x2468ACE1u;

constexpr int kBodies = 2000;
constexpr int kPairs = 10000;

// The same pairs for both sides: distinct, each body in about ten pairs.
struct Scene {
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> destroyOrder;
    Scene()
    {
        Rng rng(kSeed);
        std::vector<uint64_t> seen;
        while (int(pairs.size()) < kPairs) {
            int a = int(rng.bits() % kBodies), b = int(rng.bits() % kBodies);
            if (a == b) {
                continue;
            }
            if (a > b) {
                std::swap(a, b);
            }
            const uint64_t key = uint64_t(a) << 32 | uint32_t(b);
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
                continue;
            }
            seen.push_back(key);
            pairs.emplace_back(a, b);
        }
        for (int i = 0; i < kPairs; ++i) {
            destroyOrder.push_back(i);
        }
        for (int i = kPairs - 1; i > 0; --i) {
            std::swap(destroyOrder[size_t(i)], destroyOrder[rng.bits() % uint32_t(i + 1)]);
        }
    }
};

const Scene& scene()
{
    static Scene s;
    return s;
}

hkpAgentData* benchCreate(const hkpAgent3Input&, hkpAgentEntry* entry, hkpAgentData* data)
{
    entry->m_numContactPoints = 0;
    return static_cast<char*>(data) + 16;
}
void benchDestroy(hkpAgentEntry*, hkpAgentData*, hkpContactMgr*, hkpConstraintOwner&, const hkpCollisionDispatcher*) {}
hkpAgentData* benchProcess(const hkpAgent3ProcessInput&, hkpAgentEntry*, hkpAgentData* data, hkVector4*,
                           hkpProcessCollisionOutput&)
{
    return data;
}

struct Owner : hkpConstraintOwner {};

struct Ours {
    hkpCollisionDispatcher dispatcher;
    hkpSphereShape sphere{1.0f};
    std::vector<hkMotionState> motions;
    std::vector<std::unique_ptr<hkpLinkedCollidable>> bodies;
    hkpProcessCollisionInput input;
    hkpAgentNnTrack track;
    Owner owner;
    int type = 0;
    std::vector<hkpAgentNnEntry*> found;

    Ours() : motions(kBodies)
    {
        hkpCollisionDispatcher::Agent3Funcs f;
        f.m_createFunc = benchCreate;
        f.m_destroyFunc = benchDestroy;
        f.m_processFunc = benchProcess;
        type = dispatcher.registerAgent3(f, HK_SHAPE_SPHERE, HK_SHAPE_SPHERE);
        dispatcher.initCollisionQualityInfo(hkpCollisionDispatcherInitInfo{});
        input.m_dispatcher = &dispatcher;
        hkQuaternion q;
        q.setIdentity();
        for (int i = 0; i < kBodies; ++i) {
            motions[size_t(i)].initMotionState(hkVector4(float(i), 0, 0), q);
            auto c = std::make_unique<hkpLinkedCollidable>();
            c->m_shape = &sphere;
            c->m_motion = &motions[size_t(i)];
            bodies.push_back(std::move(c));
        }
        found.resize(kPairs);
    }
    // One churn: create all, find all, destroy all.
    int64_t churn(const Scene& s)
    {
        int64_t hits = 0;
        for (const auto& p : s.pairs) {
            hkAgentNnMachine::createAgent(track, bodies[size_t(p.first)].get(), bodies[size_t(p.second)].get(), type,
                                          input, nullptr);
        }
        for (const auto& p : s.pairs) {
            hits += hkAgentNnMachine::findAgent(*bodies[size_t(p.first)], *bodies[size_t(p.second)]) != nullptr;
        }
        for (int i : s.destroyOrder) {
            const auto& p = s.pairs[size_t(i)];
            hkpAgentNnEntry* e = hkAgentNnMachine::findAgent(*bodies[size_t(p.first)], *bodies[size_t(p.second)]);
            hkAgentNnMachine::destroyAgent(track, e, &dispatcher, owner);
        }
        return hits;
    }
};

void BM_NnChurn(benchmark::State& state)
{
    ensureThreadMemory();
    const Scene& s = scene();
    Ours ours;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += ours.churn(s);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_NnChurn)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btHashedOverlappingPairCache cache;
    std::vector<std::unique_ptr<btBroadphaseProxy>> proxies;
    Peer()
    {
        for (int i = 0; i < kBodies; ++i) {
            auto p = std::make_unique<btBroadphaseProxy>(btVector3(0, 0, 0), btVector3(1, 1, 1), nullptr, 1, -1);
            p->m_uniqueId = i + 1;
            proxies.push_back(std::move(p));
        }
    }
    int64_t churn(const Scene& s)
    {
        int64_t hits = 0;
        for (const auto& p : s.pairs) {
            cache.addOverlappingPair(proxies[size_t(p.first)].get(), proxies[size_t(p.second)].get());
        }
        for (const auto& p : s.pairs) {
            hits += cache.findPair(proxies[size_t(p.first)].get(), proxies[size_t(p.second)].get()) != nullptr;
        }
        for (int i : s.destroyOrder) {
            const auto& p = s.pairs[size_t(i)];
            // a lookup first, as ours finds the entry before destroying it
            cache.findPair(proxies[size_t(p.first)].get(), proxies[size_t(p.second)].get());
            cache.removeOverlappingPair(proxies[size_t(p.first)].get(), proxies[size_t(p.second)].get(), &dispatcher);
        }
        return hits;
    }
};

// Ours and Bullet's on the same pairs in alternation; the counters give each one's microseconds
// per churn of 10,000 pairs.
void BM_NnChurnVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    const Scene& s = scene();
    Ours ours;
    Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    int64_t oursHits = 0, peerHits = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        oursHits += ours.churn(s);
        auto t1 = std::chrono::steady_clock::now();
        peerHits += peer.churn(s);
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(oursHits + peerHits);
    // Each churn must have found every pair it made on both sides and left nothing behind: a
    // pair the cache refused (a filter group or mask) would be neither found nor removed.
    const int64_t all = int64_t(state.iterations()) * kPairs;
    if (oursHits != all || peerHits != all || peer.cache.getNumOverlappingPairs() != 0) {
        state.SkipWithError(oursHits != all ? "ours did not find every pair it made"
                                            : "Bullet did not find and remove every pair it made");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
}
BENCHMARK(BM_NnChurnVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

