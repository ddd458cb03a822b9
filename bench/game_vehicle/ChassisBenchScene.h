#pragma once
// The scene two chassis benchmarks share: 30 cars of 1400 kg, 10 m apart on flat ground, each one's
// car_tuning record built in code, and Bullet's peer of them (btRaycastVehicle with four ray-cast
// wheels on a box body of the same mass and size, moved by its velocity with gravity, without
// rotation). The benchmark programs bring their own chassis and tuning fields.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/physics/BehaviorSpecs.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace chassis_bench {

constexpr int kCars = 30;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kMass = 1400.0f;
constexpr float kGravity = 9.81f;
constexpr float kHalfHeight = 0.6f;

struct TuningField {
    const char* name;
    std::vector<float> values;
};

inline void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
inline void Free(void*, void* block, size_t) { std::free(block); }

// A field is stored as an array when it has several values, and gear_ratio always is one.
inline bool IsArrayField(const TuningField& f)
{
    return f.values.size() > 1 || std::strcmp(f.name, "gear_ratio") == 0;
}

// The one attribute database of the program, holding the car_tuning record every car reads.
inline void BuildTuningDatabase(const std::vector<TuningField>& fields)
{
    Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
    static const Attrib::TypeSetup types[] = {{"float", 4}, {"int32_t", 4}};
    Attrib::Database* db = Attrib::Database::Create(16, types, 2);
    const uint32_t floatType = Attrib::StringToKey("float");
    static std::vector<Attrib::Definition> defs;
    std::vector<uint16_t> offsets;
    uint16_t offset = 0;
    for (const TuningField& f : fields) {
        const bool array = IsArrayField(f);
        const uint16_t count = array ? 32 : 0;
        const uint8_t flags = Attrib::Definition::kInLayout | (array ? Attrib::Definition::kArray : 0);
        defs.push_back(Attrib::Definition{Attrib::StringToKey(f.name), floatType, offset, 4, count, flags, 0});
        offsets.push_back(offset);
        offset = uint16_t(offset + (array ? 8 + 4 * count : 4));
    }
    std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
    Attrib::ClassSetup s;
    s.key = PhysicsSpecs::GetKeys().car_tuning;
    s.collectionSlots = 8;
    s.definitions = defs.data();
    s.numDefinitions = uint16_t(defs.size());
    s.layoutSize = offset;
    s.defaultSlots = uint16_t(defs.size() + 1);
    Attrib::Class* cls = Attrib::Class::Create(s);
    db->AddClass(cls);
    Attrib::Collection* c = Attrib::Collection::CreateDynamic(cls, nullptr, Attrib::kDefaultCollectionKey, 8);
    for (size_t i = 0; i < fields.size(); ++i) {
        const TuningField& f = fields[i];
        auto* layout = static_cast<uint8_t*>(c->GetLayout()) + offsets[i];
        if (IsArrayField(f)) {
            auto* a = reinterpret_cast<Attrib::Array*>(layout);
            a->SetCount(uint32_t(f.values.size()));
            std::memcpy(a->Data(), f.values.data(), f.values.size() * 4);
        } else {
            std::memcpy(layout, &f.values[0], 4);
        }
    }
}

#if NR_BENCH_WITH_BULLET
// Bullet's 30 cars at full engine force on the rear wheels.
struct RaycastCars {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape shape{btVector3(0.9f, kHalfHeight, 2.2f)};
    btStaticPlaneShape groundShape{btVector3(0, 1, 0), 0};
    btRigidBody ground{btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape)};
    btDefaultVehicleRaycaster raycaster{&world};
    btRaycastVehicle::btVehicleTuning tuning;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

    RaycastCars()
    {
        world.setGravity(btVector3(0, 0, 0));
        world.addRigidBody(&ground);
        btVector3 inertia;
        shape.calculateLocalInertia(kMass, inertia);
        for (int i = 0; i < kCars; ++i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(float(i) * 10.0f, kHalfHeight + 0.05f, 0));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            btRigidBody::btRigidBodyConstructionInfo info(kMass, states.back().get(), &shape, inertia);
            bodies.push_back(std::make_unique<btRigidBody>(info));
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(bodies.back().get());
            vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, bodies.back().get(), &raycaster));
            btRaycastVehicle* v = vehicles.back().get();
            v->setCoordinateSystem(0, 1, 2);
            for (int w = 0; w < 4; ++w) {
                const btVector3 at((w & 1) ? 0.68f : -0.68f, -kHalfHeight, w < 2 ? 1.3f : -1.3f);
                v->addWheel(at, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.33f, tuning, w < 2);
            }
        }
    }
    ~RaycastCars()
    {
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
        world.removeRigidBody(&ground);
    }
    void Tick()
    {
        world.updateAabbs();
        for (int i = 0; i < kCars; ++i) {
            btRaycastVehicle* v = vehicles[i].get();
            v->applyEngineForce(2000.0f, 2);
            v->applyEngineForce(2000.0f, 3);
            v->updateVehicle(kDt);
            btRigidBody* b = bodies[i].get();
            btVector3 vel = b->getLinearVelocity();
            vel.setY(vel.y() - kGravity * kDt);
            b->setLinearVelocity(vel);
            btTransform t = b->getWorldTransform();
            t.setOrigin(t.getOrigin() + vel * kDt);
            b->setWorldTransform(t);
            b->getMotionState()->setWorldTransform(t);
        }
    }
    float Check() const { return bodies.front()->getWorldTransform().getOrigin().z(); }
    // Wheels whose ray found the ground in the last update.
    int WheelsOnGround() const
    {
        int n = 0;
        for (const auto& v : vehicles) {
            for (int w = 0; w < v->getNumWheels(); ++w) {
                n += v->getWheelInfo(w).m_raycastInfo.m_isInContact ? 1 : 0;
            }
        }
        return n;
    }
};

// Ours and Bullet's in alternation after 120 settling ticks; each one's time per tick and the
// ratio (bullet/ours above 1 means ours is faster), and how far each side's first car went.
template <class Ours>
void RunVersusBullet(benchmark::State& state, Ours& ours)
{
    RaycastCars peer;
    for (int i = 0; i < 120; ++i) {
        ours.Tick();
        peer.Tick();
    }
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        ours.Tick();
        const auto t1 = std::chrono::steady_clock::now();
        peer.Tick();
        const auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(ours.Check() + peer.Check());
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds / n * 1e6);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds / n * 1e6);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_z"] = benchmark::Counter(ours.Check());
    state.counters["bullet_z"] = benchmark::Counter(peer.Check());
    // Both sides' cars must be driving on the ground: every Bullet wheel's ray on it (a ray that
    // missed would leave its suspension and friction undone) and each side's first car well on
    // its way after the settling ticks at full throttle.
    const int onGround = peer.WheelsOnGround();
    state.counters["bullet_wheels_on_ground"] = benchmark::Counter(onGround);
    if (onGround != kCars * 4) {
        state.SkipWithError("Bullet's wheels do not all stand on the ground");
    } else if (!(ours.Check() > 1.0f) || !(peer.Check() > 1.0f)) {
        state.SkipWithError(ours.Check() > 1.0f ? "Bullet's cars did not drive" : "our cars did not drive");
    }
}
#endif

} // namespace chassis_bench
