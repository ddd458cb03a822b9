// The simplified chassis of 30 AI racers on flat ground at full throttle, plus the drafting pass
// over them: ours runs each car's ChassisSimple tick (snapshot, centre of mass, steering and
// brakes, four ground probes, springs, the per-wheel force model, aerodynamics, force
// application) and then the physics tick's drafting pass; Bullet's btRaycastVehicle updates four
// ray-cast wheels on 30 bodies of the same mass and size. Each side then moves its bodies by their
// velocities with gravity, without rotation, the same trivial way. The two run in alternation in
// one program; the ratio is reported.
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
#include "game/engine/Seam.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/world/public/IWorld.h"

#include "bench/game_vehicle/ChassisBenchScene.h"

namespace {

using namespace chassis_bench;

constexpr float kDriveTorque = 2000.0f * 0.33f; // N·m: Bullet's engine force at its wheel radius

const std::vector<TuningField>& Tuning()
{
    static const std::vector<TuningField> fields = {
        {"travel", {8, 8}}, {"spring_rate", {150, 150}}, {"spring_progression", {0, 0}},
        {"damper_knee_speed", {40, 40}}, {"damper_digression", {0.5f, 0.5f}}, {"track_width", {1.6f, 1.6f}},
        {"tire_width", {245, 245}}, {"tire_aspect_ratio", {40, 40}}, {"rim_size", {18, 18}},
        {"ride_height", {6, 6}}, {"antiroll_rate", {0, 50, 200, 50}}, {"bump_damping", {0, 20, 200, 20}},
        {"rebound_damping", {0, 25, 200, 25}}, {"tire_grip", {0, 1, 200, 1}},
        {"brake_torque", {0, 1500, 200, 1500}}, {"handbrake_torque", {0, 1500, 200, 1500}},
        {"front_weight_bias", {0, 50, 200, 50}}, {"front_axle_z", {1.3f}}, {"wheelbase", {2.6f}},
        {"torque_split", {0}}, {"damper_force_limit", {10}}, {"drag_coefficient", {0.3f}},
        {"downforce", {0, 0.1f, 200, 0.3f}}, {"downforce_balance", {0, 50, 200, 50}},
    };
    return fields;
}

class BenchCar : public PhysicsObject {
public:
    BenchCar() : PhysicsObject(nullptr, kSimableVehicle, 0, 8) {}
    void Update(float) override {}
};

// An AI racer (driver class 3): it stands in the drafting list.
struct Vehicle : IVehicle {
    explicit Vehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetDriverClass() const override { return 3; }
    float speed = 0.0f;
};

struct Input : IVehicleInput {
    explicit Input(UCOM::Object* owner) : IVehicleInput(owner) {}
    void SetControlSteering(float) override {}
    void SetControlGas(float) override {}
    void SetControlBrake(float) override {}
    void SetControlHandBrake(float) override {}
    void SetControlNOS(bool) override {}
    float GetControlGas() const override { return 1.0f; }
};

struct Gearbox : ITransmission {
    explicit Gearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return 2; }
    float GetDriveTorque() const override { return kDriveTorque * 2.0f; }
};

struct InWorld : ICollisionBody {
    explicit InWorld(UCOM::Object* owner) : ICollisionBody(owner) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    bool IsInWorld() const override { return true; }
};

// A body that keeps its orientation and moves under the summed forces and gravity.
struct Body : IRigidBody {
    explicit Body(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return kMass; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{0.9f, kHalfHeight, 2.2f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3& f) override { force.x += f.x, force.y += f.y, force.z += f.z; }
    void AddForceAtPoint(const bVector3& f, const bVector3&) override { AddForce(f); }
    void AddForceAndTorque(const bVector3& f, const bVector3&) override { AddForce(f); }
    void LocalToWorld(bVector3*, bool) const override {}
    void Integrate(float dt)
    {
        velocity.x += force.x / kMass * dt;
        velocity.y += (force.y / kMass - kGravity) * dt;
        velocity.z += force.z / kMass * dt;
        position.x += velocity.x * dt, position.y += velocity.y * dt, position.z += velocity.z * dt;
        force = {0, 0, 0};
    }
    bVector3 position{0, 0, 0}, velocity{0, 0, 0}, force{0, 0, 0};
};

struct Flat : IWorld {
    bool FindGround(const bVector3&, float* height, bVector3* normal) override
    {
        *height = 0.0f;
        *normal = bVector3{0, 1, 0};
        return true;
    }
};

struct OurCar {
    explicit OurCar(float x)
        : car(new BenchCar), object(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car))), vehicle(object),
          input(object), gearbox(object), collision(object), body(object)
    {
        body.position = {x, kHalfHeight + 0.05f, 0};
        static const BehaviorCustomParams custom{};
        chassis = std::make_unique<ChassisSimple>(BehaviorParams{custom, car, UCrc32::HashString("ChassisSimple"),
                                                                 GetBehaviorMechanics().suspension});
    }
    void Tick()
    {
        chassis->OnTaskSimulate(kDt);
        body.Integrate(kDt);
        vehicle.speed = body.velocity.z;
    }
    BenchCar* car;
    UCOM::Object* object;
    Vehicle vehicle;
    Input input;
    Gearbox gearbox;
    InWorld collision;
    Body body;
    std::unique_ptr<ChassisSimple> chassis;
};

struct Ours {
    Flat flat;
    std::vector<std::unique_ptr<OurCar>> cars;
    Ours()
    {
        BuildTuningDatabase(Tuning());
        Seam<IWorld>::Install(&flat);
        for (int i = 0; i < kCars; ++i)
            cars.push_back(std::make_unique<OurCar>(float(i) * 10.0f));
    }
    void Tick()
    {
        for (auto& c : cars)
            c->Tick();
        RunDraftingPass(kDt);
    }
    float Check() const { return cars.front()->body.position.z; }
};

Ours& TheCars()
{
    static Ours ours;
    return ours;
}

void BM_SimpleChassisTick(benchmark::State& state)
{
    Ours& ours = TheCars();
    for (int i = 0; i < 120; ++i)
        ours.Tick();
    for (auto _ : state)
        ours.Tick();
    benchmark::DoNotOptimize(ours.Check());
}
BENCHMARK(BM_SimpleChassisTick)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Ours and Bullet's in alternation, the ratio reported.
void BM_SimpleChassisTickVersusBullet(benchmark::State& state)
{
    RunVersusBullet(state, TheCars());
}
BENCHMARK(BM_SimpleChassisTickVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
