// The driving chassis and engine tick of 30 cars on flat ground at full throttle: ours runs each
// car's engine and full chassis (snapshot, centre of mass, drivetrain split, four ground probes,
// suspension, tyres, aerodynamics, force application) and then the drafting pass over the 30 cars
// (every car's zone, every ordered pair's record, every car's amount); Bullet's btRaycastVehicle updates four
// ray-cast wheels on 30 bodies of the same mass and size (rays, suspension, friction, impulses).
// Each side then moves its bodies by their velocities with gravity, without rotation, the same
// trivial way. The two run in alternation in one program; the ratio is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/vehicle/ChassisHuman.h"
#include "game/vehicle/Engine.h"
#include "game/world/public/IWorld.h"

#include "bench/game_vehicle/ChassisBenchScene.h"

namespace {

using namespace chassis_bench;


// ---- the car's tuning record, built in code ----

const std::vector<TuningField>& Tuning()
{
    static const std::vector<TuningField> fields = {
        {"travel", {8, 8}}, {"spring_rate", {150, 150}}, {"spring_progression", {0, 0}},
        {"damper_knee_speed", {40, 40}}, {"damper_digression", {0.5f, 0.5f}}, {"track_width", {1.6f, 1.6f}},
        {"tire_width", {245, 245}}, {"tire_aspect_ratio", {40, 40}}, {"rim_size", {18, 18}},
        {"ride_height", {6, 6}}, {"antiroll_rate", {0, 50, 200, 50}}, {"bump_damping", {0, 20, 200, 20}},
        {"rebound_damping", {0, 25, 200, 25}}, {"tire_grip", {0, 1, 200, 1}},
        {"tire_friction_falloff", {0, 0.1f, 100, 0.1f}}, {"tire_longitudinal_stiffness", {0, 1.2f, 100, 1.2f}},
        {"tire_saturation_shape", {0, 0.5f, 100, 0.5f}}, {"tire_lateral_stiffness", {0, 1, 100, 1}},
        {"brake_torque", {0, 1500, 200, 1500}}, {"handbrake_torque", {0, 1500, 200, 1500}},
        {"gas_tire_curve", {0, 0, 1, 1.5f}}, {"front_weight_bias", {0, 50, 200, 50}},
        {"drive_locking", {0.2f, 0.2f, 0.2f}}, {"front_axle_z", {1.3f}}, {"wheelbase", {2.6f}},
        {"torque_split", {0}}, {"damper_force_limit", {10}}, {"drag_coefficient", {0.3f}},
        {"downforce", {0, 0.1f, 200, 0.3f}}, {"downforce_balance", {0, 50, 200, 50}},
        {"torque", {1000, 250, 2000, 300, 3000, 340, 4000, 360, 5000, 350, 6000, 320, 7000, 280}},
        {"upshift_throttle", {0, 0, 0.3f, 1}}, {"upshift_clutch", {0, 1, 0.3f, 0}},
        {"downshift_throttle", {0, 0.5f, 0.2f, 1}}, {"downshift_clutch", {0, 1, 0.2f, 0}},
        {"launch_torque", {0, 1.5f, 60, 1}}, {"launch_time", {0, 1, 60, 1}}, {"speed_limiter", {150, 155}},
        {"reverse_speed_limiter", {20, 25}}, {"gear_ratio", {-3.2f, 0, 3.3f, 2.1f, 1.5f, 1.15f, 0.92f, 0.75f}},
        {"gear_efficiency", {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f}},
        {"engine_braking", {0.1f, 0.2f, 0.3f}}, {"red_line", {7000}}, {"max_rpm", {7500}}, {"idle_rpm", {1000}},
        {"final_drive", {3.6f}}, {"flywheel_mass", {10}}, {"neutral_inertia", {0.5f}}, {"clutch_slip", {0.5f}},
        {"neutral_engine_braking", {0.05f}}, {"over_rev_torque", {0.5f}}, {"reverse_torque", {0.5f}},
        {"power_boost_time", {1}}, {"power_boost_torque", {1.1f}}, {"shift_rpm_scale", {0.2f}},
        {"upshift_threshold_first", {0.5f}}, {"upshift_threshold", {0.8f}}, {"engine_braking_speed_factor", {1}},
    };
    return fields;
}

// ---- our cars ----

class BenchCar : public PhysicsObject {
public:
    BenchCar() : PhysicsObject(nullptr, kSimableVehicle, 0, 8) {}
    void Update(float) override {}
};

struct Vehicle : IVehicle {
    explicit Vehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return simable; }
    bool IsActive() const override { return true; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    ISimable* simable = nullptr;
    float GetAbsoluteSpeed() const override { return std::fabs(speed); }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    void HoldAllControlSettings() override {}
    void ReleaseAllControlSettings() override {}
    int GetPhysicsMode() const override { return 1; } // the throttle follows the pedal
    int GetDriverClass() const override { return 0; }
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
    bool IsAutomaticShift() const override { return true; }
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
    void AddForce(const bVector3& f) override { AddForceAtPoint(f, position); }
    void AddForceAtPoint(const bVector3& f, const bVector3&) override
    {
        force.x += f.x, force.y += f.y, force.z += f.z;
    }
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
    OurCar(float x)
        : car(new BenchCar), object(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car))), vehicle(object),
          input(object), body(object)
    {
        body.position = {x, kHalfHeight + 0.05f, 0};
        vehicle.simable = car;
        static const BehaviorCustomParams custom{};
        chassis = std::make_unique<ChassisHuman>(BehaviorParams{custom, car, UCrc32::HashString("ChassisHuman"),
                                                                GetBehaviorMechanics().suspension});
        engine = std::make_unique<Engine>(
            BehaviorParams{custom, car, UCrc32::HashString("Engine"), GetBehaviorMechanics().engine});
        chassis->OnBehaviorChange(GetBehaviorMechanics().engine);
    }
    void Tick()
    {
        engine->OnTaskSimulate(kDt);
        chassis->OnTaskSimulate(kDt);
        body.Integrate(kDt);
        vehicle.speed = body.velocity.z;
    }
    BenchCar* car;
    UCOM::Object* object;
    Vehicle vehicle;
    Input input;
    Body body;
    std::unique_ptr<ChassisHuman> chassis;
    std::unique_ptr<Engine> engine;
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

void BM_ChassisEngineTick(benchmark::State& state)
{
    Ours& ours = TheCars();
    for (int i = 0; i < 120; ++i)
        ours.Tick();
    for (auto _ : state)
        ours.Tick();
    benchmark::DoNotOptimize(ours.Check());
    state.counters["ticks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChassisEngineTick)->Unit(benchmark::kMicrosecond);

// Where our tick goes: the same tick as above (each car's engine, then its chassis and body, then
// the drafting pass), timed in three parts so a comparison can take the work the peer also does.
// The engines of all cars run first, then the chassis: a car's engine and chassis read only that
// car's own state, so the results are those of the car-by-car order.
void BM_ChassisEngineTickParts(benchmark::State& state)
{
    Ours& ours = TheCars();
    using Clock = std::chrono::steady_clock;
    double engineSeconds = 0, chassisSeconds = 0, draftingSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        for (auto& c : ours.cars)
            c->engine->OnTaskSimulate(kDt);
        const Clock::time_point t1 = Clock::now();
        for (auto& c : ours.cars) {
            c->chassis->OnTaskSimulate(kDt);
            c->body.Integrate(kDt);
            c->vehicle.speed = c->body.velocity.z;
        }
        const Clock::time_point t2 = Clock::now();
        RunDraftingPass(kDt);
        const Clock::time_point t3 = Clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        chassisSeconds += std::chrono::duration<double>(t2 - t1).count();
        draftingSeconds += std::chrono::duration<double>(t3 - t2).count();
    }
    benchmark::DoNotOptimize(ours.Check());
    const double n = double(state.iterations());
    state.counters["engine_us"] = benchmark::Counter(engineSeconds / n * 1e6);
    state.counters["chassis_us"] = benchmark::Counter(chassisSeconds / n * 1e6);
    state.counters["drafting_us"] = benchmark::Counter(draftingSeconds / n * 1e6);
}
BENCHMARK(BM_ChassisEngineTickParts)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Ours and Bullet's in alternation, the ratio reported.
void BM_ChassisEngineTickVersusBullet(benchmark::State& state)
{
    RunVersusBullet(state, TheCars());
}
BENCHMARK(BM_ChassisEngineTickVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
