// The world trigger pass: 500 trigger volumes along a street and 100 bodies moving through them.
// Each iteration moves every body one tick (the broadphase reports the proxies' new overlaps) and
// runs the trigger set's pass (precise shape tests of the overlapping bodies, the exit pairs).
//
// The peer is Bullet's btPairCachingGhostObject: one ghost per trigger over the same proxy box,
// the same bodies moved the same way, the broadphase's pairs computed and every ghost's
// overlapping objects walked. Both sides run in alternation on the same motion; the counters give
// each one's microseconds per tick (bullet/ours above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "game/core/ucom/UCOMObject.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/ICollidableOwner.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/world/public/WTrigger.h"
#include "game/world/WTriggerRudarProxy.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "tests/game/engine/events/BodyStandIn.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr int kTriggers = 500;
constexpr int kBodies = 100;
constexpr float kDt = 1.0f / 60.0f;

struct Scene {
    struct Volume {
        float x, y, z, size;
        uint32_t shape;
    };
    std::vector<Volume> volumes;
    std::vector<std::array<float, 3>> start;
    std::vector<std::array<float, 3>> velocity;
    Scene()
    {
        std::mt19937 rng(500);
        std::uniform_real_distribution<float> along(-400.0f, 400.0f), across(-10.0f, 10.0f), speed(-20.0f, 20.0f);
        for (int i = 0; i < kTriggers; ++i)
            volumes.push_back({along(rng), 0.0f, across(rng), 2.0f + float(i % 5), uint32_t(1 + i % 3)});
        for (int i = 0; i < kBodies; ++i) {
            start.push_back({along(rng), 0.0f, across(rng)});
            velocity.push_back({speed(rng), 0.0f, speed(rng) * 0.1f});
        }
    }
    // The body's position at a tick: back and forth along the street.
    std::array<float, 3> At(int body, int tick) const
    {
        const float t = float(tick % 600) * kDt;
        const float s = tick % 1200 < 600 ? t : (10.0f - t);
        return {start[body][0] + velocity[body][0] * s, 0.0f, start[body][2] + velocity[body][2] * s};
    }
};

const Scene& scene()
{
    static Scene s;
    return s;
}

using Body = simtest::PlacedBody;

struct Owner final : ICollidableOwner {
    uint32_t GetSurface(uint32_t) const override { return 0; }
    void* GetPart() override { return this; }
    int GetOwnerKind() const override { return kRigidBody; }
    WTriggerObject object;
};

std::vector<Owner*> gByKey;

struct Ours {
    std::vector<std::unique_ptr<WTrigger>> triggers;
    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<std::unique_ptr<Owner>> owners;
    std::vector<hkpRigidBody*> entities;
    hkpBoxShape* shape = nullptr;
    uint32_t eventType = 0; // no event type: the pass tests and pairs, posts nothing
    size_t hits = 0;

    Ours()
    {
        InitPhysicsSystem();
        ResetPhysicsWorldForTest();
        CreatePhysicsWorld();
        WTriggerSet::Create();
        WTriggerSet::SetLookups(
            [](ICollidableOwner* o, WTriggerObject* out) {
                *out = static_cast<Owner*>(o)->object;
                return true;
            },
            [](uint32_t key, WTriggerObject* out) {
                if (key == 0 || key > gByKey.size())
                    return false;
                *out = gByKey[key - 1]->object;
                return true;
            });
        const Scene& s = scene();
        for (const auto& v : s.volumes) {
            auto t = std::make_unique<WTrigger>();
            t->flags = (v.shape << 4) | WTrigger::kEnabled | WTrigger::kNotOwned | (1u << 16) | WTrigger::kExitMode |
                       WTrigger::kFireEveryHit;
            t->position = bVector3{v.x, v.y, v.z};
            t->width = t->height = t->depth = v.size;
            t->radius = v.shape == WTrigger::kBox ? std::sqrt(3.0f) * v.size * 0.5f : v.size * 0.5f;
            t->UpdateProxy(&t->position);
            triggers.push_back(std::move(t));
        }
        shape = hkCreateObject<hkpBoxShape>(hkVector4(0.5f, 0.5f, 0.5f), 0.0f);
        for (int i = 0; i < kBodies; ++i) {
            auto& body = bodies.emplace_back(std::make_unique<Body>());
            auto& owner = owners.emplace_back(std::make_unique<Owner>());
            owner->object = WTriggerObject{uint32_t(i + 1), body.get(), 1};
            gByKey.push_back(owner.get());
            hkpRigidBodyCinfo info;
            info.m_shape = shape;
            auto p = s.At(i, 0);
            info.m_position = hkVector4(p[0], p[1], p[2]);
            info.m_mass = 1.0f;
            info.m_motionType = hkpMotion::MOTION_KEYFRAMED;
            hkpRigidBody* e = hkCreateObject<hkpRigidBody>(info);
            e->m_userData = uint64_t(uintptr_t(static_cast<ICollidableOwner*>(owner.get())));
            GetPhysicsWorld()->AddEntity(e);
            entities.push_back(e);
        }
    }
    void Tick(int tick)
    {
        const Scene& s = scene();
        for (int i = 0; i < kBodies; ++i) {
            auto p = s.At(i, tick), q = s.At(i, tick + 1);
            bodies[i]->position = bVector3{p[0], p[1], p[2]};
            bodies[i]->velocity = bVector3{(q[0] - p[0]) / kDt, 0.0f, (q[2] - p[2]) / kDt};
            entities[i]->setPosition(hkVector4(p[0], p[1], p[2]));
        }
        WTriggerSet::Get()->Update(kDt);
        hits = WTriggerSet::Get()->PairCount();
    }
    // Proxies with overlaps and their overlap count.
    size_t Overlaps() const
    {
        size_t n = 0;
        for (WTriggerRudarProxy* p = WTriggerRudarProxy::FirstActive(); p != nullptr; p = p->NextActive())
            n += size_t(p->getOverlappingCollidables().getSize());
        return n;
    }
};

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// One scene for both benchmarks: the physics world is process-wide.
Ours& ours()
{
    static Ours o;
    return o;
}

void BM_TriggerPass(benchmark::State& state)
{
    Ours& ours = ::ours();
    int tick = 0;
    for (auto _ : state)
        ours.Tick(++tick);
    state.counters["overlaps"] = benchmark::Counter(double(ours.Overlaps()));
    state.counters["pairs"] = benchmark::Counter(double(ours.hits));
}
BENCHMARK(BM_TriggerPass)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostCallback;
    std::unique_ptr<btCollisionWorld> world;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btBoxShape>> ghostShapes;
    btBoxShape bodyShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btCollisionObject>> bodies;

    Peer()
    {
        world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &config);
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        const float m = WTrigger::kProxyMargin;
        for (const auto& v : scene().volumes) {
            const float radius = v.shape == WTrigger::kBox ? std::sqrt(3.0f) * v.size * 0.5f : v.size * 0.5f;
            auto shape = std::make_unique<btBoxShape>(btVector3(radius + m, (v.size + m) * 0.5f, radius + m));
            auto g = std::make_unique<btPairCachingGhostObject>();
            g->setCollisionShape(shape.get());
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(v.x, v.y, v.z));
            g->setWorldTransform(t);
            g->setCollisionFlags(g->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
            world->addCollisionObject(g.get(), btBroadphaseProxy::SensorTrigger, btBroadphaseProxy::DefaultFilter);
            ghosts.push_back(std::move(g));
            ghostShapes.push_back(std::move(shape));
        }
        for (int i = 0; i < kBodies; ++i) {
            auto b = std::make_unique<btCollisionObject>();
            b->setCollisionShape(&bodyShape);
            auto p = scene().At(i, 0);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p[0], p[1], p[2]));
            b->setWorldTransform(t);
            world->addCollisionObject(b.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
            bodies.push_back(std::move(b));
        }
    }
    ~Peer()
    {
        for (auto& b : bodies)
            world->removeCollisionObject(b.get());
        for (auto& g : ghosts)
            world->removeCollisionObject(g.get());
    }
    size_t Tick(int tick)
    {
        for (int i = 0; i < kBodies; ++i) {
            auto p = scene().At(i, tick);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(p[0], p[1], p[2]));
            bodies[i]->setWorldTransform(t);
        }
        world->updateAabbs();
        world->computeOverlappingPairs();
        size_t n = 0;
        for (auto& g : ghosts)
            n += size_t(g->getNumOverlappingObjects());
        return n;
    }
};

void BM_TriggerPassVersusBullet(benchmark::State& state)
{
    Ours& ours = ::ours();
    static Peer peer;
    double oursSeconds = 0, peerSeconds = 0;
    size_t peerOverlaps = 0;
    // every tick's overlaps summed on both sides (counted outside the timed spans)
    size_t oursSum = 0, peerSum = 0;
    int tick = 0;
    for (auto _ : state) {
        ++tick;
        Clock::time_point a = Clock::now();
        ours.Tick(tick);
        oursSeconds += secondsSince(a);
        Clock::time_point b = Clock::now();
        peerOverlaps = peer.Tick(tick);
        peerSeconds += secondsSince(b);
        oursSum += ours.Overlaps();
        peerSum += peerOverlaps;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_overlaps"] = benchmark::Counter(double(ours.Overlaps()));
    state.counters["bullet_overlaps"] = benchmark::Counter(double(peerOverlaps));
    // The same boxes over the same bodies: both sides must see nearly the same overlaps over the
    // run. A body at a box's edge may count on one side alone, and on some ticks many bodies stand
    // at edges (one tick gave 493 against 485, the thousandth 556 against 523), so the ticks'
    // overlaps are compared summed over the whole run.
    const size_t most = std::max(oursSum, peerSum);
    if (oursSum == 0 || peerSum == 0 || (most - std::min(oursSum, peerSum)) * 20 > most) {
        state.SkipWithError("ours and Bullet see different overlaps");
    }
}
BENCHMARK(BM_TriggerPassVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

