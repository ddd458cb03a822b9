// Contacts of a pile: 30 car-sized and 50 prop-sized rigid-body systems dropped in columns onto a
// fixed ground box, one of them kicked up every tick so that the pile keeps moving. Ours runs the
// rigid bodies' pre-step, the world's step (every new contact through the rigid bodies' collision
// listener: classification, acceptance, contact records, the contact response of object pairs and
// the collision events, posted into an event queue that is emptied each tick) and the post-step.
// Bullet's btDiscreteDynamicsWorld steps boxes of the same sizes and masses on the same ground box
// under the same forces, and its contact callback visits every manifold point after the step and
// counts the impacts above the same threshold. The two run in alternation on rounds of 240 ticks
// from the same drop; the ratio is reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/world/public/IWorld.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/motion/hkpMotion.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int kCars = 30;
constexpr int kProps = 50;
constexpr int kBodies = kCars + kProps;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kGravity = -9.81f;
constexpr float kCarMass = 1400.0f;
constexpr float kPropMass = 60.0f;
const bVector3 kCarHalf{0.9f, 0.6f, 2.2f};
const bVector3 kPropHalf{0.3f, 0.3f, 0.3f};
const bVector3 kGroundHalf{30.0f, 1.0f, 30.0f};
// The impact (mass x closing speed) above which a contact counts as an event.
constexpr float kEventImpulse = 10.0f;
// The friction of every contact, on both sides.
constexpr float kFriction = 0.6f;

bool IsCar(int i) { return i < kCars; }
bVector3 HalfOf(int i) { return IsCar(i) ? kCarHalf : kPropHalf; }
float MassOf(int i) { return IsCar(i) ? kCarMass : kPropMass; }

// Cars in a 5 x 6 block two layers high, props dropped in columns above them.
bVector3 StartOf(int i)
{
    if (IsCar(i))
        return bVector3{float(i % 5) * 2.4f - 5.0f, 1.0f + float(i / 15) * 1.4f, float((i / 5) % 3) * 5.0f - 5.0f};
    const int p = i - kCars;
    return bVector3{float(p % 5) * 2.0f - 4.0f, 4.0f + float(p / 25) * 1.0f, float((p / 5) % 5) * 2.5f - 5.0f};
}

// Every tick one body, in turn, gets an upward kick: the pile never settles.
int KickedAt(int tick) { return (tick * 7) % kBodies; }
constexpr float kKickSpeed = 3.0f;

struct Flat : IWorld {
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0, 1, 0};
        return true;
    }
};

struct PlainAllocator : EventSys::IAllocator {
    void* Allocate(std::size_t size, const char*) override { return ::operator new(size); }
    void Free(void* p, std::size_t, const char*) override { ::operator delete(p); }
};

struct Ours {
    Flat flat;
    std::vector<std::unique_ptr<RigidBodySystem>> bodies;
    std::vector<bVector3> positions;
    hkpRigidBody* ground = nullptr;
    bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bVector3 zero{0, 0, 0};
    bVector3 inertia{1, 1, 1};
    int tick = 0;

    Ours()
    {
        InitPhysicsSystem();
        CreatePhysicsWorld();
        GetPhysicsWorld()->SetTimeStep(kDt);
        Seam<IWorld>::Install(&flat);
        if (!EventSys::IsInitialized()) {
            EventSys::Config config;
            static PlainAllocator allocator; // the queues outlive every round
            config.allocator = &allocator;
            for (uint32_t& size : config.queueSize)
                size = 0x40000;
            EventSys::Init(config);
        }
        // The ground: a fixed box of the world's layer (6), system field 0.
        hkpRigidBodyCinfo info;
        info.m_shape = hkCreateObject<hkpBoxShape>(hkVector4(kGroundHalf.x, kGroundHalf.y, kGroundHalf.z), 0.0f);
        info.m_position = hkVector4(0.0f, -kGroundHalf.y, 0.0f);
        info.m_mass = 0.0f;
        info.m_motionType = hkpMotion::MOTION_FIXED;
        info.m_collisionFilterInfo = 6u;
        info.m_friction = kFriction;
        ground = hkCreateObject<hkpRigidBody>(info);
        GetPhysicsWorld()->AddEntity(ground);

        RigidBodySpecs specs;
        specs.gravity = kGravity;
        specs.friction = kFriction;
        specs.groundFriction = kFriction;
        positions.resize(kBodies);
        const BehaviorCustomParams none{};
        for (int i = 0; i < kBodies; ++i) {
            positions[i] = StartOf(i);
            RBComplexParams block;
            block.typeKey = RBComplexParams::TypeKey();
            block.position = &positions[i];
            block.linearVelocity = &zero;
            block.angularVelocity = &zero;
            block.orientation = &identity;
            block.mass = MassOf(i);
            block.inertia = &inertia;
            const bVector3 half = HalfOf(i);
            block.dimension = &half;
            block.inertiaFromShape = 1;
            const BehaviorParams params{none, nullptr, 0, 0};
            bodies.push_back(std::make_unique<RigidBodySystem>(params, block, &specs));
        }
    }
    ~Ours()
    {
        bodies.clear();
        GetPhysicsWorld()->RemoveEntity(ground);
        Seam<IWorld>::Install(nullptr);
    }

    void Tick()
    {
        RigidBodyPart* kicked = bodies[KickedAt(tick++)]->GetMainPart();
        if (kicked != nullptr) {
            bVector3 v = *kicked->GetLinearVelocity();
            v.y = kKickSpeed;
            kicked->SetLinearVelocity(v);
        }
        RigidBodySystem::PreStepAll(kDt);
        GetPhysicsWorld()->Step();
        RigidBodySystem::PostStepAll();
        EventSys::ResetQueue(-1); // the tick's collision events are dropped unread
    }
    float Check() const { return bodies.back()->GetMainPart()->GetPosition()->y; }
    // Bodies still above the ground box's bottom (the rest fell off its edge).
    int OnGround() const
    {
        int n = 0;
        for (const auto& b : bodies)
            n += b->GetMainPart()->GetPosition()->y > -2.0f ? 1 : 0;
        return n;
    }
};

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape carShape{btVector3(kCarHalf.x, kCarHalf.y, kCarHalf.z)};
    btBoxShape propShape{btVector3(kPropHalf.x, kPropHalf.y, kPropHalf.z)};
    btBoxShape groundShape{btVector3(kGroundHalf.x, kGroundHalf.y, kGroundHalf.z)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btRigidBody> ground;
    int tick = 0;
    int events = 0;

    Peer()
    {
        world.setGravity(btVector3(0, 0, 0));
        // Our world solves its contacts in four iterations a step: the peer does as many.
        world.getSolverInfo().m_numIterations = 4;
        btTransform g;
        g.setIdentity();
        g.setOrigin(btVector3(0, -kGroundHalf.y, 0));
        states.push_back(std::make_unique<btDefaultMotionState>(g));
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, states.back().get(), &groundShape, btVector3(0, 0, 0));
        groundInfo.m_friction = kFriction;
        ground = std::make_unique<btRigidBody>(groundInfo);
        world.addRigidBody(ground.get());
        for (int i = 0; i < kBodies; ++i) {
            btBoxShape* shape = IsCar(i) ? &carShape : &propShape;
            btVector3 inertia;
            shape->calculateLocalInertia(MassOf(i), inertia);
            btTransform t;
            t.setIdentity();
            const bVector3 p = StartOf(i);
            t.setOrigin(btVector3(p.x, p.y, p.z));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(MassOf(i), states.back().get(), shape, inertia);
            info.m_friction = kFriction;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~Peer()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeRigidBody(ground.get());
    }
    // The contact callback: every manifold point of the step, impacts above the threshold counted.
    void VisitContacts()
    {
        const int manifolds = dispatcher.getNumManifolds();
        for (int m = 0; m < manifolds; ++m) {
            const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            for (int c = 0; c < manifold->getNumContacts(); ++c)
                if (manifold->getContactPoint(c).getAppliedImpulse() > kEventImpulse)
                    ++events;
        }
    }
    void Tick()
    {
        btRigidBody* kicked = bodies[KickedAt(tick++)].get();
        btVector3 v = kicked->getLinearVelocity();
        v.setY(kKickSpeed);
        kicked->setLinearVelocity(v);
        kicked->activate(true);
        for (int i = 0; i < kBodies; ++i)
            bodies[i]->applyCentralForce(btVector3(0, MassOf(i) * kGravity, 0));
        world.stepSimulation(kDt, 0);
        VisitContacts();
    }
    float Check() const { return bodies.back()->getWorldTransform().getOrigin().y(); }
    int OnGround() const
    {
        int n = 0;
        for (const auto& b : bodies)
            n += b->getWorldTransform().getOrigin().y() > -2.0f ? 1 : 0;
        return n;
    }
};
#endif

// One round: a fresh pile dropped and stirred for kRoundTicks ticks (the bodies stay on the ground
// box for that long on both sides); making and removing a round is not timed.
constexpr int kRoundTicks = 240;
// Ticks after which a fresh drop has met the ground box on both sides.
constexpr int kLandedBy = 60;

void BM_ContactPileTick(benchmark::State& state)
{
    std::unique_ptr<Ours> ours;
    int ticks = 0;
    for (auto _ : state) {
        if (ticks % kRoundTicks == 0) {
            state.PauseTiming();
            ours.reset();
            ours = std::make_unique<Ours>();
            state.ResumeTiming();
        }
        ours->Tick();
        ++ticks;
    }
    benchmark::DoNotOptimize(ours->Check());
    state.counters["ticks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ContactPileTick)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Ours and Bullet's in alternation on rounds of the same drop; each one's time per tick, the ratio
// (bullet/ours above 1 means ours is faster) and how many bodies each still has on the ground box
// at the end.
void BM_ContactPileTickVersusBullet(benchmark::State& state)
{
    std::unique_ptr<Ours> ours;
    std::unique_ptr<Peer> peer;
    double oursSeconds = 0, peerSeconds = 0;
    int ticks = 0;
    int64_t peerImpacts = 0;
    for (auto _ : state) {
        if (ticks % kRoundTicks == 0) {
            peerImpacts += peer ? peer->events : 0;
            ours.reset();
            peer.reset();
            ours = std::make_unique<Ours>();
            peer = std::make_unique<Peer>();
        }
        ++ticks;
        const auto t0 = std::chrono::steady_clock::now();
        ours->Tick();
        const auto t1 = std::chrono::steady_clock::now();
        peer->Tick();
        const auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(ours->Check() + peer->Check());
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds / n * 1e6);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds / n * 1e6);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_on_ground"] = benchmark::Counter(ours->OnGround());
    state.counters["bullet_on_ground"] = benchmark::Counter(peer->OnGround());
    peerImpacts += peer->events;
    state.counters["bullet_impacts_per_tick"] = benchmark::Counter(double(peerImpacts) / n);
    // The drop lands within its first ticks: a Bullet world whose pile met nothing (a filtered
    // ground, bodies that never fell) would count no impact; and both sides must keep the same
    // bodies on the ground box.
    if (ticks >= kLandedBy && peerImpacts == 0) {
        state.SkipWithError("Bullet's pile never met the ground");
    } else if (ours->OnGround() != peer->OnGround()) {
        state.SkipWithError("ours and Bullet keep different bodies on the ground box");
    }
}
BENCHMARK(BM_ContactPileTickVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
