// The vehicles' rigid-body tick: 30 cars, 10 m apart so that they never touch, each held up by
// stand-in chassis forces (a damped spring at each of its four wheel points) and pushed forward
// by a drive force at its rear wheels. Ours runs every system's pre-step (the accumulated forces
// handed to the SDK bodies), the game world's step and every post-step (overrides, drag, ground
// query, gravity, speed clamps); Bullet's btDiscreteDynamicsWorld steps 30 boxes of the same size
// and mass under the same forces, with gravity applied as a force in the same way. The two run in
// alternation in one program; the ratio and the heap allocations per steady tick are reported.
#include <benchmark/benchmark.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "game/engine/Seam.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/world/public/IWorld.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

// Every heap allocation of the program is counted.
#include "tests/support/CountingAllocator.h"

namespace {

constexpr int kCars = 30;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kMass = 1400.0f;
constexpr float kGravity = -9.81f;
const bVector3 kHalfExtents{0.9f, 0.6f, 2.2f};
constexpr float kRideHeight = 0.8f;
// How far a car riding on its springs may sit from the ride height.
constexpr float kRideBand = 0.5f;
constexpr float kSpring = 60000.0f;
constexpr float kDamper = 6000.0f;
constexpr float kDrive = 3000.0f;

// The four wheel points in body axes (right, up, forward).
const bVector3 kWheels[4] = {{-0.8f, -0.5f, 1.4f}, {0.8f, -0.5f, 1.4f}, {-0.8f, -0.5f, -1.4f}, {0.8f, -0.5f, -1.4f}};

constexpr float kMaxSpeed = 90.0f;
const bVector3 kLinearDrag{0.3f, 0.3f, 0.3f};
constexpr float kAirDensity = 1.225f;

// Side by side along x, each on its own lane along z.
bVector3 StartOf(int i) { return bVector3{float(i) * 10.0f, kRideHeight, 0.0f}; }

// Forward drive while the car is short of 100 m past its start, braking beyond: the cars run to
// and fro over the same stretch.
float DriveOf(int i, float z) { return z < StartOf(i).z + 100.0f ? kDrive : -kDrive; }

// The air drag in body axes (as the rigid-body post-step computes it), for Bullet's side.
bVector3 BodyDrag(const bVector3& v)
{
    const bVector3& h = kHalfExtents;
    const float k = -0.5f * kAirDensity * bLength(&v);
    return bVector3{v.x * (std::sqrt(h.y * h.y + h.z * h.z) * 4.0f * h.x) * kLinearDrag.x * k,
                    v.y * (std::sqrt(h.z * h.z + h.x * h.x) * 4.0f * h.y) * kLinearDrag.y * k,
                    v.z * (std::sqrt(h.y * h.y + h.x * h.x) * 4.0f * h.z) * kLinearDrag.z * k};
}

// Flat ground everywhere at height 0: the cars' ground query finds it.
struct Flat : IWorld {
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0, 1, 0};
        return true;
    }
};

// The stand-in chassis force at a wheel point of height y and vertical speed vy.
float SpringForce(float y, float vy)
{
    const float compression = kRideHeight - 0.5f - y;
    return compression > -0.3f ? kSpring * compression - kDamper * vy : 0.0f;
}

struct Ours {
    Flat flat;
    std::vector<std::unique_ptr<RBVehicle>> cars;
    std::vector<bVector3> positions;
    bMatrix4 identity{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bVector3 zero{0, 0, 0};
    bVector3 inertia{1, 1, 1};

    Ours()
    {
        InitPhysicsSystem();
        CreatePhysicsWorld();
        Seam<IWorld>::Install(&flat);
        RigidBodySpecs specs;
        specs.gravity = kGravity;
        specs.maxLinearSpeed = kMaxSpeed;
        specs.linearDrag = kLinearDrag;
        positions.resize(kCars);
        const BehaviorCustomParams none{};
        static const uint32_t implementation = 0, mechanic = 0;
        for (int i = 0; i < kCars; ++i) {
            positions[i] = StartOf(i);
            RBComplexParams block;
            block.typeKey = RBComplexParams::TypeKey();
            block.position = &positions[i];
            block.linearVelocity = &zero;
            block.angularVelocity = &zero;
            block.orientation = &identity;
            block.mass = kMass;
            block.inertia = &inertia;
            block.dimension = &kHalfExtents;
            block.inertiaFromShape = 1;
            const BehaviorParams params{none, nullptr, implementation, mechanic};
            cars.push_back(std::make_unique<RBVehicle>(params, block, &specs));
        }
    }
    ~Ours() { Seam<IWorld>::Install(nullptr); }

    void Forces()
    {
        for (int i = 0; i < kCars; ++i) {
            RigidBodyPart* part = cars[i]->GetMainPart();
            const float drive = DriveOf(i, part->GetPosition()->z);
            for (int w = 0; w < 4; ++w) {
                bVector3 at = kWheels[w];
                part->LocalToWorld(&at, true);
                bVector3 v;
                part->GetPointVelocity(at, &v);
                part->AddForceAtPoint(bVector3{0, SpringForce(at.y, v.y), 0}, at);
                if (w >= 2) {
                    bVector3 forward;
                    part->GetForwardVector(&forward);
                    part->AddForceAtPoint(forward * drive, at);
                }
            }
        }
    }
    void Tick()
    {
        Forces();
        RigidBodySystem::PreStepAll(kDt);
        GetPhysicsWorld()->Step();
        RigidBodySystem::PostStepAll();
    }
    float Check() const { return cars.front()->GetMainPart()->GetPosition()->z; }
    // The lowest and highest of the cars' heights.
    std::pair<float, float> Heights() const
    {
        float lo = 1e9f, hi = -1e9f;
        for (const auto& c : cars) {
            const float y = c->GetMainPart()->GetPosition()->y;
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
        return {lo, hi};
    }
};

#if NR_BENCH_WITH_BULLET
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape shape{btVector3(kHalfExtents.x, kHalfExtents.y, kHalfExtents.z)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btVector3 drag[kCars];

    Peer()
    {
        world.setGravity(btVector3(0, 0, 0));
        btVector3 inertia;
        shape.calculateLocalInertia(kMass, inertia);
        for (int i = 0; i < kCars; ++i) {
            btTransform t;
            t.setIdentity();
            const bVector3 p = StartOf(i);
            t.setOrigin(btVector3(p.x, p.y, p.z));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(kMass, states.back().get(), &shape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            drag[i] = btVector3(0, 0, 0);
            world.addRigidBody(bodies.back().get());
        }
    }
    ~Peer()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }
    void Tick()
    {
        for (int i = 0; i < kCars; ++i) {
            btRigidBody* body = bodies[i].get();
            const btTransform& t = body->getWorldTransform();
            const float drive = DriveOf(i, float(t.getOrigin().z()));
            for (int w = 0; w < 4; ++w) {
                const btVector3 at = t * btVector3(kWheels[w].x, kWheels[w].y, kWheels[w].z);
                const btVector3 rel = at - body->getCenterOfMassPosition();
                const btVector3 v = body->getVelocityInLocalPoint(rel);
                body->applyForce(btVector3(0, SpringForce(at.y(), v.y()), 0), rel);
                if (w >= 2)
                    body->applyForce(t.getBasis().getColumn(2) * drive, rel);
            }
            body->applyCentralForce(btVector3(0, kMass * kGravity, 0));
            // Last tick's air drag, like the rigid-body post-step's.
            body->applyCentralForce(drag[i]);
        }
        world.stepSimulation(kDt, 0);
        for (int i = 0; i < kCars; ++i) {
            btRigidBody* body = bodies[i].get();
            btVector3 v = body->getLinearVelocity();
            for (int k = 0; k < 3; ++k)
                v[k] = std::clamp(v[k], btScalar(-kMaxSpeed), btScalar(kMaxSpeed));
            body->setLinearVelocity(v);
            const btMatrix3x3& basis = body->getWorldTransform().getBasis();
            const btVector3 local = basis.transpose() * v;
            const bVector3 f = BodyDrag(bVector3{float(local.x()), float(local.y()), float(local.z())});
            drag[i] = basis * btVector3(f.x, f.y, f.z);
        }
    }
    float Check() const { return bodies.front()->getWorldTransform().getOrigin().z(); }
    std::pair<float, float> Heights() const
    {
        float lo = 1e9f, hi = -1e9f;
        for (const auto& b : bodies) {
            const float y = float(b->getWorldTransform().getOrigin().y());
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
        return {lo, hi};
    }
};
#endif

// One set of cars for the program: every system in the world is stepped by each tick.
Ours& TheCars()
{
    static Ours ours;
    return ours;
}

void BM_VehicleRigidBodyTick(benchmark::State& state)
{
    Ours& ours = TheCars();
    for (int i = 0; i < 120; ++i)
        ours.Tick(); // settle on the springs
    const int64_t before = gAllocations.load();
    for (auto _ : state)
        ours.Tick();
    benchmark::DoNotOptimize(ours.Check());
    const double n = double(state.iterations());
    state.counters["allocs_per_tick"] = benchmark::Counter(double(gAllocations.load() - before) / n);
    state.counters["ticks_per_s"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VehicleRigidBodyTick)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Ours and Bullet's in alternation; each one's time per tick, the ratio (bullet/ours above 1 means
// ours is faster) and each one's heap allocations per steady tick.
void BM_VehicleRigidBodyTickVersusBullet(benchmark::State& state)
{
    Ours& ours = TheCars();
    Peer peer;
    for (int i = 0; i < 120; ++i) {
        ours.Tick();
        peer.Tick();
    }
    double oursSeconds = 0, peerSeconds = 0;
    int64_t oursAllocations = 0, peerAllocations = 0;
    for (auto _ : state) {
        const int64_t a0 = gAllocations.load();
        const auto t0 = std::chrono::steady_clock::now();
        ours.Tick();
        const auto t1 = std::chrono::steady_clock::now();
        const int64_t a1 = gAllocations.load();
        peer.Tick();
        const auto t2 = std::chrono::steady_clock::now();
        const int64_t a2 = gAllocations.load();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
        oursAllocations += a1 - a0;
        peerAllocations += a2 - a1;
    }
    benchmark::DoNotOptimize(ours.Check() + peer.Check());
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds / n * 1e6);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds / n * 1e6);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_allocs_per_tick"] = benchmark::Counter(double(oursAllocations) / n);
    state.counters["bullet_allocs_per_tick"] = benchmark::Counter(double(peerAllocations) / n);
    state.counters["ours_z"] = benchmark::Counter(ours.Check());
    state.counters["bullet_z"] = benchmark::Counter(peer.Check());
    // Both sides' cars must ride on their springs and drive: every car's height within
    // kRideBand of the ride height and the first car well on its way after the settling ticks.
    const auto [oursLow, oursHigh] = ours.Heights();
    const auto [peerLow, peerHigh] = peer.Heights();
    state.counters["ours_y_low"] = benchmark::Counter(oursLow);
    state.counters["ours_y_high"] = benchmark::Counter(oursHigh);
    state.counters["bullet_y_low"] = benchmark::Counter(peerLow);
    state.counters["bullet_y_high"] = benchmark::Counter(peerHigh);
    const auto rides = [](float low, float high) {
        return low > kRideHeight - kRideBand && high < kRideHeight + kRideBand;
    };
    if (!rides(oursLow, oursHigh) || !(std::fabs(ours.Check()) > 1.0f)) {
        state.SkipWithError("our cars do not ride on their springs and drive");
    } else if (!rides(peerLow, peerHigh) || !(std::fabs(peer.Check()) > 1.0f)) {
        state.SkipWithError("Bullet's cars do not ride on their springs and drive");
    }
}
BENCHMARK(BM_VehicleRigidBodyTickVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
