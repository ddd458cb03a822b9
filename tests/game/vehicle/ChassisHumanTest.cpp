// The full driving chassis as a behaviour of a car: its snapshot of the controls, the springs at
// rest on the ground under the wheels, and a car that settles on flat ground and drives off.
#include "game/vehicle/ChassisHuman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/core/attrib/AttribKey.h"
#include "game/engine/Seam.h"
#include "CarTuningFixture.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/Engine.h"
#include "game/world/public/IWorld.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/vehicle/Suspension.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/physics/PhysicsTick.h"

namespace {

using namespace CarTuningFixture;

constexpr float kHumanDt = 1.0f / 60.0f;
constexpr float kHumanMph = 0.44703f;
constexpr float kHumanMass = 1400.0f;

struct HumanTestVehicle : IVehicle {
    explicit HumanTestVehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return simable; }
    uint32_t GetVehicleClass() const override { return 0; }
    ISimable* simable = nullptr;
    bool IsActive() const override { return active; }
    bool active = true;
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    float GetAbsoluteSpeed() const override { return std::fabs(speed); }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    void HoldAllControlSettings() override {}
    void ReleaseAllControlSettings() override {}
    int GetPhysicsMode() const override { return physicsMode; }
    int GetDriverClass() const override { return 0; }
    bool IsWrecked() const override { return wrecked; }
    float speed = 0.0f;
    bool wrecked = false;
    int physicsMode = 0;
};

// A gearbox in a fixed gear handing a fixed torque to the wheels.
struct TestTransmission : ITransmission {
    explicit TestTransmission(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    float GetTorqueSplit() const override { return split; }
    float GetDriveTorque() const override { return drive; }
    int gear = 2;
    float split = 0.0f;
    float drive = 0.0f;
};

// A body that keeps its orientation and moves its centre of mass under the summed forces and
// gravity; torques are dropped.
struct DropBody : IRigidBody {
    explicit DropBody(UCOM::Object* owner) : IRigidBody(owner) {}
    float GetMass() const override { return kHumanMass; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{0.9f, 0.6f, 2.2f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3& w) override { spin = w; }
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    void AddForce(const bVector3& f) override { AddForceAtPoint(f, position); }
    void AddForceAtPoint(const bVector3& f, const bVector3&) override
    {
        force.x += f.x, force.y += f.y, force.z += f.z;
    }
    void LocalToWorld(bVector3*, bool) const override {}
    void SetCenterOfMass(const bVector3& p) override { centre = p; }
    void GetInertia(bVector3* out) const override { *out = inertia; }
    void GetAngularVelocity(bVector3* out) const override { *out = spin; }
    // Turned `yaw` radians about the up axis (forward (sin, 0, cos)).
    void GetMatrix(bMatrix4* out) const override
    {
        const float c = std::cos(yaw), s = std::sin(yaw);
        *out = bMatrix4{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {position.x, position.y, position.z, 1}};
    }
    float yaw = 0.0f;
    void AddTorque(const bVector3& t) override { torque.x += t.x, torque.y += t.y, torque.z += t.z; }
    // With `weightInForce` the body is the rigid-body system's kind: its weight is summed into the
    // force accumulator before the chassis's tick (PushWeight), the accumulators are visible, and
    // the integration adds no gravity of its own.
    const bVector3* GetForceAccumulator() const override { return weightInForce ? &force : nullptr; }
    const bVector3* GetTorqueAccumulator() const override { return weightInForce ? &torque : nullptr; }
    bVector3 GetAccumulatedWeight() const override { return weightInForce ? weight : bVector3{0, 0, 0}; }
    void AddForceAndTorque(const bVector3& f, const bVector3& t) override
    {
        AddForceAtPoint(f, position);
        AddTorque(t);
    }
    void PushWeight()
    {
        weight = {0, -kHumanMass * 9.81f, 0};
        force.y += weight.y;
    }
    void Integrate(float dt)
    {
        velocity.x += force.x / kHumanMass * dt;
        velocity.y += (force.y / kHumanMass - (weightInForce ? 0.0f : 9.81f)) * dt;
        velocity.z += force.z / kHumanMass * dt;
        position.x += velocity.x * dt, position.y += velocity.y * dt, position.z += velocity.z * dt;
        force = {0, 0, 0};
        if (weightInForce)
            torque = {0, 0, 0};
        weight = {0, 0, 0};
    }
    bool weightInForce = false;
    bVector3 weight{0, 0, 0};
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 force{0, 0, 0};
    bVector3 centre{9, 9, 9};
    bVector3 inertia{500, 2000, 600};
    bVector3 spin{0, 0, 0};
    bVector3 torque{0, 0, 0};
};

// Ground: the plane y = slope × z.
struct TestGround : IWorld {
    bool FindGround(const bVector3& p, float* height, bVector3* normal) override
    {
        *height = slope * p.z;
        const float l = std::sqrt(1.0f + slope * slope);
        *normal = bVector3{0.0f, 1.0f / l, -slope / l};
        return true;
    }
    // Segments hit the plane where they cross it; the distance is metres from the start.
    bool CastSegment(int, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        const float a = from.y - slope * from.z, b = to.y - slope * to.z;
        if (!(a >= 0.0f && b < 0.0f))
            return false;
        const float t = a / (a - b);
        const bVector3 d{to.x - from.x, to.y - from.y, to.z - from.z};
        const float l = std::sqrt(1.0f + slope * slope);
        hit->normal = bVector3{0.0f, 1.0f / l, -slope / l};
        hit->distance = t * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ++casts;
        return true;
    }
    // Every face names this surface key.
    bool FindGroundSurface(const bVector3& p, float* height, bVector3* normal, uint32_t* key) override
    {
        *key = surface;
        return FindGround(p, height, normal);
    }
    float slope = 0.0f;
    int casts = 0;
    uint32_t surface = 0;
};

// The human driver's AI: the driver in control unless `ai` is set.
struct TestHumanAI : IHumanAI {
    explicit TestHumanAI(UCOM::Object* owner) : IHumanAI(owner) {}
    bool IsAIDriving() const override { return ai; }
    void SetAIDriving(bool on, bool) override { ai = on; }
    bool ai = false;
};

// An engine that reports only its throttle.
struct ThrottleOnlyEngine : IEngine {
    explicit ThrottleOnlyEngine(UCOM::Object* owner) : IEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.0f; }
    bool HasNitrous() const override { return false; }
    float GetThrottle() const override { return throttle; }
    bool IsNitrousBurning() const override { return burning; }
    float throttle = 0.0f;
    bool burning = false;
};

// A pursuit chasing one car.
struct TestPursuit : IPursuit {
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
    ISimable* GetTarget() const override { return target; }
    bool IsSurrounding() const override { return surrounding; }
    ISimable* target = nullptr;
    bool surrounding = false;
};

// Tyres as spike strips leave them.
struct TestTyres : ISpikeable {
    explicit TestTyres(UCOM::Object* owner) : ISpikeable(owner) {}
    int GetTireState(int wheel) const override { return state[wheel & 3]; }
    int state[4] = {0, 0, 0, 0};
};

std::vector<TuningField> HumanCarTuning()
{
    return {
        {"travel", {8, 8}},
        {"spring_rate", {150, 150}},
        {"spring_progression", {0, 0}}, // linear springs
        {"damper_knee_speed", {40, 40}},
        {"damper_digression", {0.5f, 0.5f}},
        {"track_width", {1.6f, 1.6f}},
        {"tire_width", {245, 245}},
        {"tire_aspect_ratio", {40, 40}},
        {"rim_size", {18, 18}},
        {"ride_height", {6, 6}},
        {"antiroll_rate", {0, 50, 200, 50}},
        {"bump_damping", {0, 20, 200, 20}},
        {"rebound_damping", {0, 25, 200, 25}},
        {"tire_grip", {0, 1, 200, 1}},
        {"tire_friction_falloff", {0, 0.1f, 100, 0.1f}},
        {"tire_longitudinal_stiffness", {0, 1.2f, 100, 1.2f}},
        {"tire_saturation_shape", {0, 0.5f, 100, 0.5f}},
        {"tire_lateral_stiffness", {0, 1, 100, 1}},
        {"brake_torque", {0, 1500, 200, 1500}},
        {"handbrake_torque", {0, 1500, 200, 1500}},
        {"gas_tire_curve", {0, 0, 1, 1.5f}},
        {"front_weight_bias", {0, 50, 200, 50}},
        {"drive_locking", {0.2f, 0.2f, 0.2f}},
        {"front_axle_z", {1.3f}},
        {"wheelbase", {2.6f}},
        {"torque_split", {0}},
        {"damper_force_limit", {10}},
        {"drag_coefficient", {0.3f}},
        // Without a driver's steering model the lock is 45 degrees times this: 30 degrees.
        {"steer_speed", {0, 2.0f / 3.0f, 200, 2.0f / 3.0f}},
    };
}

class ChassisHumanFixture : public ::testing::Test {
protected:
    virtual bool WithEngine() const { return false; }
    void SetUp() override
    {
        previousWorld = Seam<IWorld>::Install(&ground);
        std::vector<TuningField> fields = HumanCarTuning();
        if (WithEngine())
            for (const TuningField& f : EngineFields())
                fields.push_back(f);
        db = MakeCarTuningDatabase(fields);
        parts = std::make_unique<Parts>(!WithEngine());
    }
    void TearDown() override
    {
        engine.reset();
        chassis.reset();
        parts.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        SurfaceData::Shutdown();
        db.reset();
        vault.reset();
        Seam<IWorld>::Install(previousWorld);
    }
    // The car's tuning record gets `extra` besides the common fields (before Build).
    void UseTuning(const std::vector<TuningField>& extra)
    {
        chassis.reset();
        parts.reset();
        PhysicsObject::Garbage().DestroyAll();
        std::vector<TuningField> fields = HumanCarTuning();
        if (WithEngine())
            for (const TuningField& f : EngineFields())
                fields.push_back(f);
        fields.insert(fields.end(), extra.begin(), extra.end());
        db.reset();
        db = MakeCarTuningDatabase(fields);
        parts = std::make_unique<Parts>(!WithEngine());
    }
    // The car's tuning record from a car_tuning vault written by the vault writer (before Build).
    void UseVaultTuning()
    {
        engine.reset();
        chassis.reset();
        parts.reset();
        PhysicsObject::Garbage().DestroyAll();
        std::vector<TuningField> fields = HumanCarTuning();
        if (WithEngine())
            for (const TuningField& f : EngineFields())
                fields.push_back(f);
        db.reset();
        vault = std::make_unique<CarTuningVault>(fields);
        ASSERT_TRUE(vault->Loaded()) << Attrib::GetLastVaultError();
        parts = std::make_unique<Parts>(!WithEngine());
    }
    ChassisHuman* Build()
    {
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, parts->car, UCrc32::HashString("ChassisHuman"),
                                    GetBehaviorMechanics().suspension};
        chassis = std::make_unique<ChassisHuman>(params);
        return chassis.get();
    }
    void Tick()
    {
        chassis->OnTaskSimulate(kHumanDt);
        parts->body.Integrate(kHumanDt);
        parts->vehicle.speed = parts->body.velocity.z;
    }
    // The body's height at which every wheel sits at its static compression on flat ground.
    float RestHeight() const
    {
        const float ride = 6.0f * 0.0254f;
        return 0.6f + ride - chassis->GetStaticCompression(0, -kHumanMass * 9.81f);
    }
    // The chassis built above flat ground, then the body put down at its rest height and reset.
    ChassisHuman* BuildAtRestOnFlat()
    {
        ground.slope = 0.0f;
        parts->body.position = {0, 3, 0};
        ChassisHuman* c = Build();
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        return c;
    }

    struct Parts {
        explicit Parts(bool gearbox)
            : car(new TestCar), object(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car))), vehicle(object),
              input(object), body(object)
        {
            if (gearbox)
                testGearbox = std::make_unique<TestTransmission>(object);
        }
        TestCar* car;
        UCOM::Object* object;
        HumanTestVehicle vehicle;
        TestInput input;
        DropBody body;
        std::unique_ptr<TestTransmission> testGearbox;
        TestTransmission& gearbox() { return *testGearbox; }
    };

    TestGround ground;
    IWorld* previousWorld = nullptr;
    std::unique_ptr<TestAttributeDatabase> db;
    std::unique_ptr<CarTuningVault> vault;
    std::unique_ptr<Parts> parts;
    std::unique_ptr<ChassisHuman> chassis;
    std::unique_ptr<Engine> engine;
};

class ChassisWithEngineFixture : public ChassisHumanFixture {
protected:
    bool WithEngine() const override { return true; }
    void BuildEngine()
    {
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, parts->car, UCrc32::HashString("Engine"), GetBehaviorMechanics().engine};
        engine = std::make_unique<Engine>(params);
        chassis->OnBehaviorChange(GetBehaviorMechanics().engine);
    }
    void TickBoth()
    {
        engine->OnTaskSimulate(kHumanDt);
        Tick();
    }
};

} // namespace

TEST_F(ChassisHumanFixture, TheFactoryBuildsTheChassisByItsName)
{
    static const BehaviorCustomParams custom{};
    const uint32_t key = UCrc32::HashString("ChassisHuman");
    const BehaviorParams params{custom, parts->car, key, GetBehaviorMechanics().suspension};
    std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(key, params));
    ASSERT_NE(made, nullptr);
    auto* built = dynamic_cast<ChassisHuman*>(made.get());
    ASSERT_NE(built, nullptr);
    EXPECT_STREQ(built->GetName(), "ChassisHuman");
    EXPECT_EQ(built->GetNumWheels(), 4);
}

TEST_F(ChassisHumanFixture, TheSnapshotAppliesTheInputRulesToTheOwnersControls)
{
    struct Case {
        float split, gas, brake, handbrake, mph;
        bool wrecked;
        float expectGas, expectBrake, expectHandbrake;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0.0f, 1.0f, 10.0f, false, 0.0f, 1.0f, 1.0f},  // launch hold of a car driving both axles
        {0.0f, 0.5f, 0.0f, 1.0f, 10.0f, false, 0.5f, 0.0f, 1.0f},  // rear drive: no hold
        {0.5f, 0.5f, 0.0f, 1.0f, 25.0f, false, 0.5f, 0.0f, 1.0f},  // too fast for the hold
        {0.0f, 1.7f, -0.3f, 0.0f, 30.0f, false, 1.0f, 0.0f, 0.0f}, // clamped
        {0.0f, 0.8f, 0.0f, 0.0f, 30.0f, true, 0.0f, 1.0f, 1.0f},   // wrecked
    };
    ground.slope = 0.0f;
    parts->body.position = {0, 5, 0};
    ChassisHuman* c = Build();
    for (const Case& k : cases) {
        parts->gearbox().split = k.split;
        parts->input.gas = k.gas;
        parts->input.brake = k.brake;
        parts->input.handbrake = k.handbrake;
        parts->vehicle.wrecked = k.wrecked;
        parts->body.velocity = {0, 0, k.mph * kHumanMph};
        parts->vehicle.speed = k.mph * kHumanMph;
        c->OnTaskSimulate(kHumanDt);
        const ChassisState& s = c->GetState();
        EXPECT_FLOAT_EQ(s.gas, k.expectGas) << k.split << " " << k.mph;
        EXPECT_FLOAT_EQ(s.brake, k.expectBrake) << k.split << " " << k.mph;
        EXPECT_FLOAT_EQ(s.handbrake, k.expectHandbrake) << k.split << " " << k.mph;
        EXPECT_NEAR(s.speed, k.mph * kHumanMph, 1e-4f);
        EXPECT_NEAR(s.localVelocity.z, k.mph * kHumanMph, 1e-4f);
        EXPECT_EQ(s.gear, 2);
        EXPECT_EQ((s.flags & ChassisState::kWrecked) != 0, k.wrecked);
    }
}

TEST_F(ChassisHumanFixture, AtRestEachWheelSitsAtItsStaticCompressionAndTheLoadsCarryTheWeight)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 1, 0};
    ChassisHuman* c = Build();
    const float fixedCompression = c->GetStaticCompression(0, -kHumanMass * 9.81f);
    // A linear spring: the load over the rate, not 0/0.
    EXPECT_NEAR(fixedCompression, kHumanMass * 9.81f / 4.0f / (150.0f * 12.0f * 14.5939f), 1e-4f);
    EXPECT_FLOAT_EQ(c->GetStaticCompression(0, 1.0f), 0.0f);
    parts->body.position = {0, RestHeight(), 0};
    c->Reset();
    parts->input.brake = 1.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->GetWheelCompression(i), fixedCompression, 1e-4f) << i;
    c->OnTaskSimulate(kHumanDt);
    float load = 0.0f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(c->GetWheelCompression(i), fixedCompression, 1e-4f) << i;
        EXPECT_TRUE(c->IsWheelOnGround(i));
        load += c->GetWheelLoad(i);
    }
    EXPECT_NEAR(load, kHumanMass * 9.81f, kHumanMass * 9.81f * 1e-3f);
    // At rest the springs hold the weight and the tyres push nothing.
    EXPECT_NEAR(parts->body.force.y, kHumanMass * 9.81f, kHumanMass * 9.81f * 1e-3f);
    EXPECT_NEAR(parts->body.force.x, 0.0f, 1e-3f);
    EXPECT_NEAR(parts->body.force.z, 0.0f, 1e-3f);
}

TEST_F(ChassisHumanFixture, OnASlopeTheUphillWheelsCompressMoreByTheRiseOverTheWheelbase)
{
    ground.slope = 0.02f; // rising toward +z
    parts->body.position = {0, 0.6f + 0.1f, 0};
    ChassisHuman* c = Build();
    const float front = c->GetWheelCompression(0), rear = c->GetWheelCompression(2);
    ASSERT_GT(rear, 0.0f);
    EXPECT_NEAR(front - rear, 0.02f * 2.6f, 2e-3f);
    EXPECT_FLOAT_EQ(c->GetWheelCompression(1), front);
    EXPECT_FLOAT_EQ(c->GetWheelCompression(3), rear);
}

TEST_F(ChassisHumanFixture, WithoutGroundUnderTheWheelsNoneIsOnTheGroundAndNoForceActs)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    c->OnTaskSimulate(kHumanDt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FALSE(c->IsWheelOnGround(i));
        EXPECT_FLOAT_EQ(c->GetWheelCompression(i), 0.0f);
    }
    EXPECT_FLOAT_EQ(parts->body.force.y, 0.0f);
}

// Placing a car on the ground fits its body to the chassis's answers: each wheel's mount, ride
// height and static compression under the car's weight. A body put at that height is at rest.
TEST_F(ChassisHumanFixture, ThePlacingAnswersPutTheCarAtItsRestHeight)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    IChassis* placing = c;
    bVector3 m;
    EXPECT_FALSE(placing->GetWheelMount(-1, &m));
    EXPECT_FALSE(placing->GetWheelMount(4, &m));
    const float load = -kHumanMass * 9.81f;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(placing->GetWheelMount(i, &m)) << i;
        EXPECT_EQ(m.x, c->GetWheelLocalPosition(i)->x) << i;
        EXPECT_EQ(m.z, c->GetWheelLocalPosition(i)->z) << i;
        const float height = 0.6f + placing->GetRideHeight(i) - placing->GetWheelStaticCompression(i, load);
        EXPECT_NEAR(height, RestHeight(), 1e-5f) << i;
    }
    parts->body.position = {0, RestHeight(), 0};
    c->Reset();
    Tick();
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->GetWheelCompression(i), c->GetStaticCompression(i, load), 1e-3f) << i;
}

TEST_F(ChassisHumanFixture, ACarDroppedOnFlatGroundSettlesAndDrivesForwardWithTorque)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    parts->body.position = {0, RestHeight() + 0.05f, 0};
    c->Reset();
    for (int t = 0; t < 180; ++t)
        Tick();
    const float settled = c->GetStaticCompression(0, -kHumanMass * 9.81f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->GetWheelCompression(i), settled, 3e-3f) << i;
    EXPECT_NEAR(parts->body.velocity.y, 0.0f, 0.02f);
    EXPECT_NEAR(parts->body.velocity.z, 0.0f, 0.02f);

    // Rear drive: 1500 N·m at the wheels for two seconds.
    parts->input.gas = 1.0f;
    parts->gearbox().drive = 1500.0f;
    for (int t = 0; t < 120; ++t)
        Tick();
    const float v = parts->body.velocity.z;
    const float radius = c->GetWheelRadius(2);
    EXPECT_GT(v, 2.0f);
    EXPECT_LT(v, 2.0f * 1500.0f / radius / kHumanMass * 1.05f); // no more than the drive can give
    EXPECT_NEAR(parts->body.velocity.x, 0.0f, 1e-3f);
    EXPECT_GT(c->GetWheelAngularVelocity(2), 0.0f);
    EXPECT_NEAR(c->GetWheelAngularVelocity(0) * c->GetWheelRadius(0), v, 0.5f); // the front wheels roll along
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(c->IsWheelOnGround(i)) << i;
}

TEST_F(ChassisWithEngineFixture, TheEngineDrivesTheChassisForwardBetweenIdleAndTheLimiter)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    parts->vehicle.physicsMode = 1; // drag racing: the throttle follows the pedal
    ChassisHuman* c = Build();
    BuildEngine();
    parts->body.position = {0, RestHeight() + 0.02f, 0};
    c->Reset();
    for (int t = 0; t < 120; ++t)
        TickBoth();
    EXPECT_NEAR(parts->body.velocity.z, 0.0f, 0.05f);
    EXPECT_EQ(c->GetNumWheelsOnGround(), 4);

    parts->input.gas = 1.0f;
    float lowest = 1e9f, highest = 0.0f;
    for (int t = 0; t < 600; ++t) {
        TickBoth();
        lowest = std::fmin(lowest, engine->GetRPM());
        highest = std::fmax(highest, engine->GetRPM());
    }
    EXPECT_GT(parts->body.velocity.z, 10.0f);
    EXPECT_GT(engine->GetRPM(), 0.5f * (engine->GetIdleRPM() + engine->GetRedLineRPM()));
    EXPECT_GE(lowest, engine->GetIdleRPM() - 1.0f);
    EXPECT_LE(highest, engine->GetMaxRPM() + 1.0f);
    EXPECT_TRUE(std::isfinite(parts->body.position.z));
}

TEST_F(ChassisHumanFixture, ABrakedCarAtRestIsHeldAfterHalfASecondAndReleasedByTheGas)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->input.brake = 1.0f;
    for (int t = 0; t < 24; ++t) // 0.4 s
        Tick();
    EXPECT_FLOAT_EQ(c->GetHoldTimer(), 0.0f);
    for (int t = 0; t < 18; ++t) // past 0.5 s
        Tick();
    EXPECT_GT(c->GetHoldTimer(), 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(c->GetWheelAngularVelocity(i), 0.0f) << i;
    // Held: a small creep is scaled by the horizontal speed itself.
    parts->body.velocity = {0, 0, 0.2f};
    c->OnTaskSimulate(kHumanDt);
    EXPECT_NEAR(parts->body.velocity.z, 0.2f * 0.2f, 1e-4f);
    parts->input.gas = 0.5f;
    c->OnTaskSimulate(kHumanDt);
    EXPECT_FLOAT_EQ(c->GetHoldTimer(), 0.0f);
}

// The rigid-body system sums the car's weight into the force accumulator before the chassis runs,
// so the hold's cancelling of the forces pushed so far must leave the weight the springs answer.
TEST_F(ChassisHumanFixture, ASettledCarHeldAtRestKeepsItsHeightOnItsLoadedWheels)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->body.weightInForce = true;
    parts->input.brake = 1.0f;
    const auto tick = [&] {
        parts->body.PushWeight();
        Tick();
    };
    for (int t = 0; t < 30; ++t) // settled on its springs before the hold begins
        tick();
    const float settled = parts->body.position.y;
    EXPECT_NEAR(settled, RestHeight(), 0.01f);
    float highest = settled, lowest = settled;
    for (int t = 0; t < 300; ++t) { // 5 s held, the last 2 past the long hold
        tick();
        highest = std::max(highest, parts->body.position.y);
        lowest = std::min(lowest, parts->body.position.y);
    }
    EXPECT_GT(c->GetHoldTimer(), 3.0f);
    EXPECT_LT(highest - settled, 0.003f);
    EXPECT_LT(settled - lowest, 0.003f);
    float load = 0.0f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(c->IsWheelOnGround(i)) << i;
        EXPECT_GT(c->GetWheelLoad(i), 0.2f * kHumanMass * 9.81f) << i;
        load += c->GetWheelLoad(i);
    }
    EXPECT_NEAR(load, kHumanMass * 9.81f, 0.02f * kHumanMass * 9.81f);
}

// The hold scales a creep by the speed itself, and the at-rest damping of the same tick works on
// what the hold left: 0.1 m/s becomes 0.1 x 0.1 x (1 - dt).
TEST_F(ChassisHumanFixture, AHeldCreepIsScaledByTheHoldThenDamped)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->input.brake = 1.0f;
    for (int t = 0; t < 42; ++t) // held past 0.5 s
        Tick();
    ASSERT_GT(c->GetHoldTimer(), 0.0f);
    parts->body.velocity = {0, 0, 0.1f};
    c->OnTaskSimulate(kHumanDt);
    EXPECT_NEAR(parts->body.velocity.z, 0.1f * 0.1f * (1.0f - kHumanDt), 1e-5f);
}

TEST_F(ChassisHumanFixture, TheCentreOfMassSitsAtTheWeightShareAboveTheRideHeight)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    c->OnTaskSimulate(kHumanDt);
    // 50 % on the front axle: midway between the axles at z = 1.3 and -1.3; without a ride height
    // curve the centre sits the half height and the ride height below the body's origin.
    EXPECT_NEAR(parts->body.centre.z, 0.0f, 1e-5f);
    EXPECT_NEAR(parts->body.centre.y, -(0.6f + 6.0f * 0.0254f), 1e-5f);
    EXPECT_FLOAT_EQ(parts->body.centre.x, 0.0f);
    EXPECT_EQ(c->GetCentreOfMass().z, parts->body.centre.z);
}

TEST_F(ChassisHumanFixture, OnTheGroundAirDragOpposesTheVelocityAndEasesWithTheGas)
{
    struct Case {
        float gas, speed, expected;
    };
    const Case cases[] = {
        {0.0f, 20.0f, -2.0f * 0.3f * 20.0f * 20.0f},
        {1.0f, 20.0f, -1.0f * 0.3f * 20.0f * 20.0f},
        {0.0f, 0.0f, 0.0f},
    };
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    for (const Case& k : cases) {
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->input.gas = k.gas;
        parts->body.velocity = {0, 0, k.speed};
        c->OnTaskSimulate(kHumanDt);
        EXPECT_NEAR(c->GetAeroForces().dragForce.z, k.expected, 1e-2f) << k.gas << " " << k.speed;
        EXPECT_FLOAT_EQ(c->GetAeroForces().dragForce.x, 0.0f);
    }
}

TEST_F(ChassisHumanFixture, JustAfterALandingTheRotationIsDampedForAFewTenthsOfASecond)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->body.spin = {0.2f, 0.5f, 0.0f};
    c->OnTaskSimulate(kHumanDt);
    EXPECT_NEAR(parts->body.torque.x, -0.3f * 0.2f / kHumanDt * 500.0f, 1.0f);
    EXPECT_NEAR(parts->body.torque.y, -0.3f * 0.5f / kHumanDt * 2000.0f, 1.0f);
    for (int t = 0; t < 20; ++t) // past 0.3 s on the ground
        c->OnTaskSimulate(kHumanDt);
    parts->body.torque = {0, 0, 0};
    c->OnTaskSimulate(kHumanDt);
    EXPECT_FLOAT_EQ(parts->body.torque.y, 0.0f);
}

TEST_F(ChassisHumanFixture, ACarSlidingSidewaysReportsOversteerAsItsRearSlipOverTheForwardSpeed)
{
    struct Case {
        float sideways, forward, expectedRear;
    };
    const Case cases[] = {
        {3.0f, 10.0f, 0.3f},
        {-3.0f, 10.0f, 0.3f},
        {0.0f, 10.0f, 0.0f},
        {3.0f, 0.5f, 0.0f},   // too slow to measure
        {12.0f, 10.0f, 1.0f}, // capped
    };
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    for (const Case& k : cases) {
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->body.velocity = {k.sideways, 0, k.forward};
        parts->vehicle.speed = k.forward;
        c->OnTaskSimulate(kHumanDt);
        EXPECT_NEAR(c->RearSlide(), k.expectedRear, 1e-3f) << k.sideways << " " << k.forward;
    }
}

TEST_F(ChassisHumanFixture, AFullyPressedBrakeWithoutAntiLockBitesFiveTimesHarder)
{
    const float torque = 1500.0f * 1.35582f; // brake_torque, ft·lbf to N·m
    struct Case {
        float pedal, expected;
    };
    const Case cases[] = {
        {1.0f, -5.0f * torque},
        {0.95f, -0.95f * torque}, // not beyond 0.95: the plain brake
    };
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    c->SetControlLevel(0);
    for (const Case& k : cases) {
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->input.brake = k.pedal;
        parts->body.velocity = {0, 0, 10};
        parts->vehicle.speed = 10;
        c->OnTaskSimulate(kHumanDt);
        EXPECT_NEAR(c->GetWheelResistTorque(0), k.expected, 1.0f) << k.pedal;
    }
}

TEST_F(ChassisHumanFixture, SteeredFrontWheelsPullTheCarTowardTheSteeringAndSlidingIsResisted)
{
    struct Case {
        float steering, sideways, expectedSign;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 1.0f},   // right lock: pulled to the right (+x)
        {-1.0f, 0.0f, -1.0f}, // left lock: to the left
        {0.0f, 2.0f, -1.0f},  // sliding right: the tyres push back
        {0.0f, -2.0f, 1.0f},
    };
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    for (const Case& k : cases) {
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->input.steering = k.steering;
        parts->body.velocity = {k.sideways, 0, 10};
        parts->vehicle.speed = 10;
        c->MatchSpeed(10, false);
        parts->body.force = {0, 0, 0};
        c->OnTaskSimulate(kHumanDt);
        EXPECT_GT(parts->body.force.x * k.expectedSign, 100.0f) << k.steering << " " << k.sideways;
    }
}

TEST_F(ChassisHumanFixture, ABarrierHitInGearHoldsStabilityMode2ForASecondAndASetModeLastsOneTick)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    EXPECT_EQ(c->SetStabilityMode(5), 3); // clamped to the tables' three modes
    EXPECT_EQ(c->GetStabilityMode(), 3);
    Tick();
    EXPECT_EQ(c->GetStabilityMode(), 0);

    Sim::Collision::Info barrier{};
    barrier.kindFlags = 2;
    c->OnCollision(barrier);
    EXPECT_EQ(c->GetStabilityMode(), 2);
    EXPECT_FLOAT_EQ(c->GetCollisionCooldown(), 2.0f);
    for (int t = 0; t < 55; ++t) // 0.92 s
        Tick();
    EXPECT_EQ(c->GetStabilityMode(), 2);
    for (int t = 0; t < 10; ++t)
        Tick();
    EXPECT_EQ(c->GetStabilityMode(), 0);

    // In reverse a barrier hit leaves the mode alone.
    parts->gearbox().gear = 0;
    Tick();
    c->OnCollision(barrier);
    EXPECT_EQ(c->GetStabilityMode(), 0);
}

TEST_F(ChassisHumanFixture, TheBurnoutHoldBrakesTheDrivenAxleAtAQuarterAndTurnsTheAntiLockOffUntilItEnds)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    c->SetControlLevel(2);
    parts->body.velocity = {0, 0, 5.0f * kHumanMph};
    parts->input.gas = 0.9f;
    parts->input.brake = 0.6f;
    c->OnTaskSimulate(kHumanDt);
    EXPECT_NEAR(c->GetWheelBrakeInput(2), 0.25f, 2e-3f);
    EXPECT_NEAR(c->GetWheelBrakeInput(3), 0.25f, 2e-3f);
    EXPECT_FLOAT_EQ(c->GetWheelBrakeInput(0), 0.6f);
    EXPECT_EQ(c->GetControlLevel(), 0);
    parts->input.gas = 0.0f;
    c->OnTaskSimulate(kHumanDt);
    EXPECT_FLOAT_EQ(c->GetWheelBrakeInput(2), 0.6f);
    EXPECT_EQ(c->GetControlLevel(), 2);
    // A level set during the hold is the one restored after it.
    parts->input.gas = 0.9f;
    c->OnTaskSimulate(kHumanDt);
    EXPECT_EQ(c->SetControlLevel(1), 3);
    EXPECT_EQ(c->GetControlLevel(), 0);
    parts->input.gas = 0.0f;
    c->OnTaskSimulate(kHumanDt);
    EXPECT_EQ(c->GetControlLevel(), 1);
}

TEST_F(ChassisHumanFixture, InTheAirTheSpinIsLimitedToFourRadiansPerSecondAndTheFlightIsTimed)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    parts->body.spin = {0, 9, 3};
    for (int t = 0; t < 30; ++t) {
        Tick();
        const bVector3& w = parts->body.spin;
        EXPECT_LE(std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z), 4.0f + 1e-4f);
    }
    EXPECT_NEAR(c->GetAirTime(), 0.5f, 1e-3f);
    EXPECT_GT(c->GetPeakHeight(), 2.0f);
    EXPECT_FLOAT_EQ(c->GetGroundTime(), 0.0f);
    // Down on the ground the flight's length is kept and the ground time runs.
    parts->body.position = {0, RestHeight(), 0};
    parts->body.velocity = {0, 0, 0};
    Tick();
    Tick();
    EXPECT_FLOAT_EQ(c->GetAirTime(), 0.0f);
    EXPECT_NEAR(c->GetLastAirTime(), 0.5f, 1e-3f);
    EXPECT_GT(c->GetGroundTime(), 0.0f);
}

TEST(WheelRadius, IsHalfTheTyreDiameterButNeverBelowATenthOfAMetre)
{
    const struct {
        float diameter, radius;
    } cases[] = {{0.66f, 0.33f}, {0.2f, 0.1f}, {0.19f, 0.1f}, {0.0f, 0.1f}, {-1.0f, 0.1f}, {NAN, 0.1f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(WheelRadiusForDiameter(c.diameter), c.radius) << c.diameter;
}

TEST_F(ChassisHumanFixture, TheControlLevelIsStoredWithinTheLimitAndTheSetterAnswersTheLimit)
{
    ChassisHuman* c = Build();
    EXPECT_EQ(c->SetControlLevel(5), 3);
    EXPECT_EQ(c->GetControlLevel(), 3);
    EXPECT_EQ(c->SetControlLevel(2), 3);
    EXPECT_EQ(c->GetControlLevel(), 2);
    EXPECT_EQ(c->SetControlLevel(-1), 3);
    EXPECT_EQ(c->GetControlLevel(), 0);
}

TEST_F(ChassisHumanFixture, ABlownTyreIsFlatInTheSnapshotAndAPuncturedOneIsNot)
{
    TestTyres tyres(parts->object);
    ChassisHuman* c = Build();
    tyres.state[1] = 2;
    tyres.state[2] = 1;
    EXPECT_EQ(c->TakeSnapshot(kHumanDt).flatTyres, 1u << 1);
}

TEST_F(ChassisHumanFixture, AFlightPredictsItsLandingOnTheGroundAhead)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 20, 0};
    ChassisHuman* c = Build();
    parts->body.velocity = {0, 0, 20};
    Tick();
    bVector3 point{0, 0, 0}, normal{0, 0, 0};
    ASSERT_TRUE(c->GetLandingPoint(&point, &normal));
    EXPECT_NEAR(point.y, 0.0f, 1e-3f);
    EXPECT_GT(point.z, 20.0f); // ahead: about two seconds of flight at a slowing 20 m/s
    EXPECT_LT(point.z, 40.0f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-5f);
    // It is kept for the flight, and dropped on the ground.
    const int casts = ground.casts;
    Tick();
    EXPECT_EQ(ground.casts, casts);
    parts->body.position = {0, RestHeight(), 0};
    parts->body.velocity = {0, 0, 0};
    Tick();
    Tick();
    EXPECT_FALSE(c->GetLandingPoint(&point, &normal));
}

TEST_F(ChassisHumanFixture, ACarHeldAtRestForMoreThan3Point5SecondsStopsItsFullUpdateUntilTheBrakeIsReleased)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->input.brake = 1.0f;
    for (int t = 0; t < 200; ++t) // 3.33 s: the springs still carry the car
        Tick();
    c->OnTaskSimulate(kHumanDt);
    EXPECT_GT(parts->body.force.y, 0.5f * kHumanMass * 9.81f);
    parts->body.force = {0, 0, 0};
    for (int t = 0; t < 15; ++t) // past 3.5 s
        Tick();
    c->OnTaskSimulate(kHumanDt);
    EXPECT_FLOAT_EQ(parts->body.force.y, 0.0f); // only the probes ran
    EXPECT_FLOAT_EQ(c->GetState().groundFraction, 1.0f); // every wheel within reach of the ground
    parts->body.force = {0, 0, 0};
    parts->input.brake = 0.0f;
    c->OnTaskSimulate(kHumanDt);
    EXPECT_GT(parts->body.force.y, 0.5f * kHumanMass * 9.81f);
}

TEST_F(ChassisHumanFixture, WithoutTheDriverInControlTheWheelsTurnByTheFixedLockSplitByAckermann)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->input.steering = 1.0f;
    Tick();
    // 45 degrees × steer_speed 2/3: the inside (right) wheel takes 30 degrees, the outer the
    // Ackermann angle a b / (a c + b).
    const float a = 30.0f * 3.14159265f / 180.0f, b = 2.6f, track = 1.6f;
    EXPECT_NEAR(c->GetSteerAngle(1) * 360.0f, 30.0f, 1e-3f);
    EXPECT_NEAR(c->GetSteerAngle(0) * 6.2831853f, a * b / (a * track + b), 1e-5f);
    EXPECT_FLOAT_EQ(c->GetSteerAngle(2), 0.0f);
    EXPECT_FLOAT_EQ(c->GetSteeringStep().GetModel()->GetMaxLock(), 45.0f);
}

TEST_F(ChassisHumanFixture, WithTheDriverInControlTheModelOfThePhysicsModeSteers)
{
    TestHumanAI human(parts->object);
    ChassisHuman* c = BuildAtRestOnFlat();
    Tick();
    EXPECT_EQ(c->GetSteeringStep().GetModel()->GetKind(), SteeringHuman::kRacing);
    parts->vehicle.physicsMode = 2;
    Tick();
    EXPECT_EQ(c->GetSteeringStep().GetModel()->GetKind(), SteeringHuman::kDrift);
    SteeringOutput out;
    EXPECT_TRUE(c->GetSteeringOutput(&out));
    EXPECT_FLOAT_EQ(c->GetSteeringStep().GetModel()->GetMaxLock(), 45.0f);
    // A hard barrier hit in gear reaches the model as a kick.
    Sim::Collision::Info barrier{};
    barrier.kindFlags = 2;
    barrier.impact = 50.0f;
    barrier.velocityPad = std::bit_cast<uint32_t>(50.0f);
    barrier.normal = {1, 0, 0};
    c->OnCollision(barrier);
    EXPECT_TRUE(c->GetSteeringStep().GetModel()->HasCollided());
    EXPECT_FLOAT_EQ(c->GetSteeringStep().GetModel()->GetKick(), 3.0f);
}

// The kick is measured by side A's velocity change, not by the impulse (mass times that change):
// a heavy car's light scrape carries a large impulse and must not kick the wheel.
TEST_F(ChassisHumanFixture, TheImpactKickFollowsTheVelocityChangeNotTheImpulse)
{
    struct Case {
        float impulse, change, kick;
    };
    const Case cases[] = {
        {1500.0f * 2.0f, 2.0f, 0.0f},  // a scrape: big impulse, small change
        {1500.0f * 8.0f, 8.0f, 0.0f},  // 8 m/s or less: none
        {1500.0f * 29.0f, 29.0f, 1.5f},
        {40.0f, 50.0f, 3.0f},           // small impulse figure, hard hit
    };
    for (const Case& k : cases) {
        TestHumanAI human(parts->object);
        ChassisHuman* c = BuildAtRestOnFlat();
        parts->vehicle.physicsMode = 2;
        Tick();
        Sim::Collision::Info barrier{};
        barrier.kindFlags = 2;
        barrier.impact = k.impulse;
        barrier.velocityPad = std::bit_cast<uint32_t>(k.change);
        barrier.normal = {1, 0, 0};
        c->OnCollision(barrier);
        EXPECT_NEAR(c->GetSteeringStep().GetModel()->GetKick(), k.kick, 1e-5f) << k.impulse << " " << k.change;
    }
}

namespace {
// The vehicle AI as the chassis asks it: only its drift test, which keeps what it was given.
struct DriftTestAI : IVehicleAI {
    using IVehicleAI::IVehicleAI;
    bool DriverAssist(const void* record, bool, float referenceSpeed, float) override
    {
        lastRecord = record;
        lastReferenceSpeed = referenceSpeed;
        return drifting;
    }
    bool drifting = false;
    const void* lastRecord = nullptr;
    float lastReferenceSpeed = -1.0f;
};
} // namespace

TEST_F(ChassisHumanFixture, TheVehicleAIsDriftTestSetsTheDriftStateAndItsTime)
{
    DriftTestAI ai(parts->object);
    ChassisHuman* c = BuildAtRestOnFlat();
    parts->body.velocity = {0, 0, 20.0f};
    Tick();
    EXPECT_FALSE(c->GetDriftControl().drifting);
    ai.drifting = true;
    Tick();
    Tick();
    EXPECT_TRUE(c->GetDriftControl().drifting);
    EXPECT_NEAR(c->GetDriftControl().driftTime, 2.0f * kHumanDt, 1e-6f);
    // The assist is given the car's tuning record (for its pull curve) and the forward speed of
    // the step before, against which it sees the car slowing.
    EXPECT_NE(ai.lastRecord, nullptr);
    EXPECT_NEAR(ai.lastReferenceSpeed, 20.0f, 0.5f);
    ai.drifting = false;
    Tick();
    EXPECT_FALSE(c->GetDriftControl().drifting);
    EXPECT_EQ(c->GetDriftControl().driftTime, 0.0f);
}

TEST_F(ChassisHumanFixture, APlayersCarSurroundedByAPursuitAtRestGetsFactorPoint7AndYawAssistPoint3)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    parts->vehicle.simable = parts->car;
    ChassisHuman* c = Build();
    parts->body.position = {0, RestHeight(), 0};
    c->Reset();
    TestPursuit other, chasing;
    chasing.target = parts->car;
    chasing.surrounding = true;
    ASSERT_TRUE(PursuitList::Add(PURSUIT_ACTIVE, &other));
    ASSERT_TRUE(PursuitList::Add(PURSUIT_ACTIVE, &chasing));
    parts->gearbox().split = 1.0f; // front drive: the share lies 0.5 from the even split
    Tick();
    EXPECT_NEAR(c->GetRideHeightFactor(), 0.7f, 1e-5f);
    EXPECT_NEAR(c->GetYawAssist(), 0.3f, 1e-5f);
    chasing.surrounding = false;
    Tick();
    EXPECT_FLOAT_EQ(c->GetRideHeightFactor(), 1.0f);
    EXPECT_FLOAT_EQ(c->GetYawAssist(), 0.0f);
    chasing.surrounding = true;
    parts->body.velocity = {0, 0, 16.0f};
    Tick();
    EXPECT_FLOAT_EQ(c->GetYawAssist(), 0.0f);
    PursuitList::Remove(PURSUIT_ACTIVE, &chasing);
    PursuitList::Remove(PURSUIT_ACTIVE, &other);
}

TEST_F(ChassisHumanFixture, ACarFollowingAnotherDraftsThroughTheDraftingPassAndIsPulledTowardIt)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    parts->vehicle.simable = parts->car;
    ChassisHuman* follower = Build();
    Parts leaderParts(true);
    leaderParts.vehicle.simable = leaderParts.car;
    static const BehaviorCustomParams custom{};
    const BehaviorParams params{custom, leaderParts.car, UCrc32::HashString("ChassisHuman"),
                                GetBehaviorMechanics().suspension};
    auto leader = std::make_unique<ChassisHuman>(params);
    const HSIMABLE leaderHandle = leaderParts.car->GetHandle();
    const HSIMABLE followerHandle = parts->car->GetHandle();
    ASSERT_EQ(FindDrafter(leaderHandle), leader.get());
    ASSERT_EQ(FindDrafter(followerHandle), follower);

    leaderParts.body.position = {0, 0, 0};
    leaderParts.body.velocity = {0, 0, 30};
    parts->body.position = {0, 0, -20};
    parts->body.velocity = {0, 0, 30};
    parts->input.gas = 1.0f;
    follower->TakeSnapshot(kHumanDt);
    for (int t = 0; t < 30; ++t)
        RunDraftingPass(kHumanDt);
    EXPECT_TRUE(follower->IsDrafting());
    EXPECT_FALSE(leader->IsDrafting());
    EXPECT_NEAR(follower->GetDraftTime(leaderHandle), 29.0f * kHumanDt, 1e-4f);
    EXPECT_GT(follower->GetDraftContribution(leaderHandle), 0.0f);
    EXPECT_FLOAT_EQ(follower->GetDraftContribution(followerHandle), 0.0f);
    bVector3 pull{0, 0, 0};
    follower->ComputeDraftForce(&pull);
    const float expected = std::sin(0.7f) * 0.75f * 9.8f * kHumanMass * 0.3f;
    EXPECT_NEAR(pull.z, expected, expected * 1e-4f);
    // A leader that is not active gives no draft.
    leaderParts.vehicle.active = false;
    RunDraftingPass(kHumanDt);
    EXPECT_FALSE(follower->IsDrafting());
    leader.reset();
    EXPECT_EQ(FindDrafter(leaderHandle), nullptr);
}

TEST_F(ChassisHumanFixture, ASideHitByAnotherCarHelpsTheCarTurnOutForAQuarterSecond)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    parts->vehicle.simable = parts->car;
    ChassisHuman* c = Build();
    parts->body.position = {0, RestHeight(), 0};
    c->Reset();
    Parts otherParts(true);
    otherParts.body.yaw = 0.5f * 3.14159265f; // heading along this car's right axis
    otherParts.body.velocity = {-10, 0, 0};

    Sim::Collision::Info hit{};
    hit.kindFlags = 1;
    hit.body1 = parts->car->GetHandle();
    hit.body2 = otherParts.car->GetHandle();
    hit.contactPoint = {0.9f, RestHeight(), 0.5f};
    parts->input.gas = 1.0f;
    parts->input.steering = 0.5f;
    const auto slide = [&] {
        parts->body.position = {0, RestHeight(), 0};
        parts->body.velocity = {3, 0, 10}; // sliding to the right: a positive slip angle
        c->OnTaskSimulate(kHumanDt);
    };
    c->OnCollision(hit);
    EXPECT_FLOAT_EQ(c->GetCollisionCooldown(), 2.0f);
    slide();
    // ramp(10, 0, 20) × yaw inertia 2000 × 8.5 × steering 0.5 × gas 1, the cars square on.
    EXPECT_NEAR(c->GetRecoveryTorque(), 0.5f * 2000.0f * 8.5f * 0.5f, 1.0f);
    for (int t = 0; t < 17; ++t) // 0.3 s after the hit
        slide();
    EXPECT_FLOAT_EQ(c->GetRecoveryTorque(), 0.0f);
    // A hit far toward the rear of the car is no side hit.
    hit.contactPoint = {0.9f, RestHeight(), -2.0f};
    c->OnCollision(hit);
    slide();
    EXPECT_FLOAT_EQ(c->GetRecoveryTorque(), 0.0f);
}

TEST_F(ChassisHumanFixture, JustAfterALandingWhatAWheelCarriesAboveTheCarsWeightGrowsInOverHalfASecond)
{
    ground.slope = 0.0f;
    parts->body.position = {0, 3, 0};
    ChassisHuman* c = Build();
    const float weight = kHumanMass * 9.81f;
    // Come down hard: every spring pressed well past the weight it carries at rest.
    parts->body.position = {0, RestHeight() - 0.12f, 0};
    c->Reset();
    c->OnTaskSimulate(kHumanDt);
    const float early = parts->body.force.y;
    EXPECT_GT(c->GetGroundTime(), 0.0f);
    EXPECT_LT(c->GetGroundTime(), 0.5f);
    parts->body.force = {0, 0, 0};
    for (int t = 0; t < 40; ++t) { // past half a second, held at the same depth
        parts->body.force = {0, 0, 0};
        parts->body.position = {0, RestHeight() - 0.12f, 0};
        parts->body.velocity = {0, 0, 0};
        c->OnTaskSimulate(kHumanDt);
    }
    const float late = parts->body.force.y;
    EXPECT_GT(late, 1.5f * weight);
    // At the landing only 2 × ground time of the excess reaches the body.
    EXPECT_LT(early, weight + (late - weight) * 0.1f);
}

TEST_F(ChassisHumanFixture, AFullThrottleLaunchOfARearDrivenCarRumblesUpToTheMaximumAndHalfAsMuchBackward)
{
    ThrottleOnlyEngine engine(parts->object);
    ChassisHuman* c = BuildAtRestOnFlat();
    Tick();
    EXPECT_FLOAT_EQ(c->GetWheelspinRumble(), 0.0f); // no throttle
    engine.throttle = 1.0f;
    // Launch level 0.15 (the default gain) × gain 0.15, capped at the default maximum 0.015.
    EXPECT_NEAR(c->GetWheelspinRumble(), 0.015f, 1e-6f);
    parts->gearbox().gear = 0;
    Tick();
    EXPECT_NEAR(c->GetWheelspinRumble(), -0.5f * 0.15f * 0.15f, 1e-6f);
    // Upright on flat ground.
    EXPECT_NEAR(c->GetUprightAngle(), 0.0f, 1e-3f);
    EXPECT_FALSE(c->IsUpsideDown());
}

TEST_F(ChassisHumanFixture, CamberLeansTheSidesMirroredAndCasterTipsTheSteeredWheelsIntoTheTurn)
{
    UseTuning({{"camber", {0, -2, 200, -2}}, {"caster_angle", {0, 6, 200, 6}}});
    ChassisHuman* c = BuildAtRestOnFlat();
    constexpr float kRad = 3.14159265f / 180.0f;
    const float r = c->GetWheelRadius(0);
    Tick();
    // Straight ahead: the left wheels' tops lean right (-2 in the tyre's frame), the right ones'
    // left (+2).
    const float straight[4] = {-2, 2, -2, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(c->GetWheelCamber(i), straight[i], 1e-4f) << i;
    // The contact point of the right front wheel moves by the lean and the caster.
    const bVector3& offset = c->GetWheelContactOffset(1);
    EXPECT_NEAR(offset.x, r * std::sin(2 * kRad), 1e-6f);
    EXPECT_NEAR(offset.y, r * ((1 - std::cos(2 * kRad)) + (1 - std::cos(6 * kRad))), 1e-6f);
    EXPECT_NEAR(offset.z, r * std::sin(6 * kRad), 1e-6f);
    EXPECT_NEAR(c->GetWheelContactOffset(0).x, -offset.x, 1e-6f);
    // A right turn tips both front wheels' tops to the right by caster × sin(angle).
    parts->input.steering = 1.0f;
    Tick();
    for (int i = 0; i < 2; ++i) {
        const float angle = c->GetSteerAngle(i) * 6.2831853f;
        ASSERT_GT(angle, 0.1f) << i;
        EXPECT_NEAR(c->GetWheelCamber(i), straight[i] - 6.0f * std::sin(angle), 1e-3f) << i;
    }
    EXPECT_NEAR(c->GetWheelCamber(1), 2.0f - 3.0f, 1e-3f); // the inside wheel at 30 degrees
    EXPECT_NEAR(c->GetWheelCamber(2), -2.0f, 1e-4f);
    EXPECT_NEAR(c->GetWheelCamber(3), 2.0f, 1e-4f);
}

TEST_F(ChassisHumanFixture, EachSidesCamberThrustPushesTowardItsLeanAndTheTwoSidesCancel)
{
    // A car sliding slightly right at speed, without and with 3 degrees of negative camber.
    float left[2], right[2], load = 0.0f;
    const float cambers[2] = {0.0f, -3.0f};
    for (int k = 0; k < 2; ++k) {
        UseTuning({{"camber", {0, cambers[k], 200, cambers[k]}}});
        ChassisHuman* c = BuildAtRestOnFlat();
        parts->body.velocity = {1, 0, 20};
        parts->vehicle.speed = 20;
        c->MatchSpeed(20, false);
        c->OnTaskSimulate(kHumanDt);
        left[k] = c->GetWheelSideForce(0);
        right[k] = c->GetWheelSideForce(1);
        load = c->GetWheelLoad(0);
    }
    ASSERT_LT(left[0], -100.0f); // the slide is resisted
    EXPECT_NEAR(left[0], right[0], 1.0f);
    // The left tyre leans its top toward the body (right) and is pushed that way, the right one
    // the other way, by 0.2 × the lean × the load (less the small friction falloff); together
    // they push as much as without camber.
    const float thrust = 0.2f * 3.0f * 3.14159265f / 180.0f * load;
    EXPECT_NEAR(left[1] - left[0], thrust, 0.1f * thrust);
    EXPECT_NEAR(right[1] - right[0], -thrust, 0.1f * thrust);
    EXPECT_NEAR(left[1] + right[1], left[0] + right[0], 1.0f);
}

TEST_F(ChassisHumanFixture, TheEffectsAngleIsTheSlideAcrossTheCalmedHeadingMirroredAndFadedBelowOneMetrePerSecond)
{
    struct Case {
        float sideways, forward, expected;
    };
    constexpr float kQuarter = 0.78539816f;
    const Case cases[] = {
        {0.0f, 10.0f, 0.0f},
        {10.0f, 10.0f, kQuarter},
        {-10.0f, 10.0f, kQuarter},
        {10.0f, -10.0f, kQuarter},                 // beyond 90 degrees: mirrored
        {0.0f, -10.0f, 0.0f},                      // rolling backward straight
        {0.3535534f, 0.3535534f, 0.5f * kQuarter}, // at 0.5 m/s: half
    };
    ChassisHuman* c = BuildAtRestOnFlat();
    for (const Case& k : cases) {
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->body.velocity = {k.sideways, 0, k.forward};
        parts->vehicle.speed = k.forward;
        c->OnTaskSimulate(kHumanDt);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c->GetWheelEffectsAngle(i), k.expected, 1e-3f) << k.sideways << " " << k.forward << " " << i;
    }
}

TEST_F(ChassisHumanFixture, TheRearWheelsStandAtTheirToeAngleAndTheCalmedHeadingFollowsEightPercentATick)
{
    UseTuning({{"rear_toe_angle", {0, 1, 200, 1}}});
    ChassisHuman* c = BuildAtRestOnFlat();
    const float s = std::sin(3.14159265f / 180.0f);
    Tick();
    EXPECT_NEAR(c->GetWheelHeading(2).x, s, 1e-5f);  // toe-in: toward the middle
    EXPECT_NEAR(c->GetWheelHeading(3).x, -s, 1e-5f);
    EXPECT_NEAR(c->GetWheelHeading(0).x, 0.0f, 1e-6f);
    // The calmed heading started at the body's forward and takes 8 % of each tick's difference.
    Tick();
    EXPECT_NEAR(c->GetWheelSmoothedHeading(2).x, 0.08f * s, 1e-6f);
    Tick();
    EXPECT_NEAR(c->GetWheelSmoothedHeading(2).x, (0.08f + 0.92f * 0.08f) * s, 1e-6f);
}

TEST_F(ChassisHumanFixture, TheSnapshotTakesTheEnginesBoostAndAllowsItUnlessSlidingPastTheAngleLimitAbove50Mph)
{
    UseTuning({{"boost_angle_limit", {20}}});
    ThrottleOnlyEngine nitrous(parts->object);
    parts->body.position = {0, 5, 0};
    ChassisHuman* c = Build();
    c->OnBehaviorChange(GetBehaviorMechanics().engine);
    struct Case {
        bool burning;
        float mph, sideslipDegrees;
        bool allowed;
    };
    const Case cases[] = {
        {true, 40.0f, 40.0f, true},  // below 50 mph any slide
        {true, 60.0f, 0.0f, true},
        {true, 60.0f, 14.0f, true},  // within the limit less 5 degrees
        {true, 60.0f, -16.0f, false},
        {false, 60.0f, 16.0f, false},
        {false, 60.0f, 0.0f, true},
    };
    for (const Case& k : cases) {
        nitrous.burning = k.burning;
        const float v = k.mph * kHumanMph, a = k.sideslipDegrees * 3.14159265f / 180.0f;
        parts->body.velocity = {-v * std::sin(a), 0, v * std::cos(a)};
        parts->vehicle.speed = v * std::cos(a);
        c->OnTaskSimulate(kHumanDt);
        const ChassisState& s = c->GetState();
        EXPECT_EQ(s.boostOn != 0, k.burning) << k.mph << " " << k.sideslipDegrees;
        EXPECT_EQ(s.boostAllowed != 0, k.allowed) << k.mph << " " << k.sideslipDegrees;
    }
}

TEST_F(ChassisHumanFixture, TheSteeringFollowsTheControllerKindThePlayersDeviceLastReported)
{
    UseTuning({{"steer_lock", {0, 1, 200, 1}}, {"steer_rate", {0, 1, 200, 1}}});
    TestHumanAI human(parts->object);
    TestPlayer player(parts->object);
    TestInputDevice device;
    player.device = &device;
    parts->car->driver = &player;
    parts->vehicle.simable = parts->car;
    ChassisHuman* c = BuildAtRestOnFlat();
    // Half steering for one tick from straight ahead: a linear controller (kind 1) turns the
    // wheels at once, a digital pad (kind 0, also the kind before any report) eases in.
    auto angleAfterOneTick = [&](int kind) {
        device.kind = kind;
        parts->body.position = {0, RestHeight(), 0};
        parts->body.velocity = {0, 0, 0};
        c->Reset();
        parts->input.steering = 0.5f;
        Tick();
        return c->GetSteerAngle(1);
    };
    const float digital = angleAfterOneTick(0);
    const float linear = angleAfterOneTick(1);
    EXPECT_GT(linear, digital + 0.005f);
    // A device that stops reporting leaves the last kind in place.
    EXPECT_FLOAT_EQ(angleAfterOneTick(-1), linear);
    EXPECT_FLOAT_EQ(angleAfterOneTick(0), digital);
    EXPECT_FLOAT_EQ(angleAfterOneTick(-1), digital);
}

TEST_F(ChassisHumanFixture, TheVehiclesControlSettingsReachTheAntiLockTheStabilityAndTheStoredLevels)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    IChassis* chassis = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(parts->object), &chassis));
    ASSERT_EQ(chassis, static_cast<IChassis*>(c));
    // 1: the anti-lock level, within its limit of 3.
    chassis->SetAssistLevel(1, 2);
    EXPECT_EQ(chassis->GetAssistLevel(1), 2);
    EXPECT_EQ(c->GetControlLevel(), 2);
    chassis->SetAssistLevel(1, 9);
    EXPECT_EQ(chassis->GetAssistLevel(1), 3);
    EXPECT_FALSE(chassis->IsAssistAvailable(1)); // no wheel locked
    // 2: the stability mode, within 3, active only while the control acts.
    chassis->SetAssistLevel(2, 5);
    EXPECT_EQ(chassis->GetAssistLevel(2), 3);
    EXPECT_FALSE(chassis->IsAssistAvailable(2));
    // 3, 7 and 8: stored levels, on above 0; 4-6: none.
    struct Case {
        int setting, level, expected;
        bool on;
    };
    for (const Case k : {Case{3, 6, 6, true}, Case{7, 0, 0, false}, Case{8, 12, 12, true}, Case{4, 5, 0, false},
                         Case{6, 2, 0, false}}) {
        chassis->SetAssistLevel(k.setting, k.level);
        EXPECT_EQ(chassis->GetAssistLevel(k.setting), k.expected) << k.setting;
        EXPECT_EQ(chassis->IsAssistAvailable(k.setting), k.on) << k.setting;
    }
    // A burnout hold turns the anti-lock off but the setting still reads the driver's level.
    chassis->SetAssistLevel(1, 2);
    parts->input.gas = 0.9f;
    parts->input.brake = 0.6f;
    Tick();
    EXPECT_EQ(c->GetState().assistLevel, 0);
    EXPECT_EQ(chassis->GetAssistLevel(1), 2);
    // The wheel and body answers are the chassis's through the interface as well.
    EXPECT_EQ(chassis->GetWheelLocalPosition(2), &c->GetWheelLocalPosition(2)[0]);
    EXPECT_NEAR(chassis->GetTravel(0), 8.0f * 0.0254f, 1e-6f);
    EXPECT_FLOAT_EQ(chassis->GetDragCoefficient(), 0.3f);
    EXPECT_FLOAT_EQ(chassis->GetFrontTireGrip(50.0f), 1.0f);
    EXPECT_NE(chassis->GetWheelGroundNormal(0), nullptr);
    EXPECT_FALSE(chassis->IsUpsideDown());
}

TEST_F(ChassisWithEngineFixture, ACarWhoseTuningComesFromAVaultStandsAtItsRestHeightAndDrivesOff)
{
    UseVaultTuning();
    parts->vehicle.physicsMode = 1; // drag racing: the throttle follows the pedal
    ChassisHuman* c = BuildAtRestOnFlat();
    BuildEngine();
    // The vault's linear springs: the load over the rate.
    EXPECT_NEAR(c->GetStaticCompression(0, -kHumanMass * 9.81f), kHumanMass * 9.81f / 4.0f / (150.0f * 12.0f * 14.5939f), 1e-4f);
    EXPECT_EQ(engine->GetRedLineRPM(), 7000.0f);
    parts->input.brake = 1.0f;
    for (int t = 0; t < 60; ++t)
        TickBoth();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(c->IsWheelOnGround(i)) << i;
    EXPECT_NEAR(parts->body.velocity.y, 0.0f, 0.02f);
    parts->input.brake = 0.0f;
    parts->input.gas = 1.0f;
    for (int t = 0; t < 300; ++t)
        TickBoth();
    EXPECT_GT(parts->body.velocity.z, 5.0f);
    EXPECT_GE(engine->GetRPM(), engine->GetIdleRPM() - 1.0f);
    EXPECT_LE(engine->GetRPM(), engine->GetMaxRPM() + 1.0f);
}

TEST_F(ChassisHumanFixture, TheProbesReportWhereTheMountingPointsAreAndHowFastTheyMove)
{
    ChassisHuman* c = BuildAtRestOnFlat();
    IChassis* chassis = c;
    // Turning about the up axis at 1 rad/s while moving forward at 10 m/s: a point at x right of
    // the centre of mass moves backward by x (v + w × r).
    parts->body.velocity = {0, 0, 10};
    parts->vehicle.speed = 10;
    parts->body.spin = {0, 1, 0};
    c->MatchSpeed(10, false);
    c->OnTaskSimulate(kHumanDt);
    const bVector3 centre = c->GetState().worldCentreOfMass;
    for (int i = 0; i < 4; ++i) {
        const bVector3& p = *chassis->GetWheelProbePosition(i);
        const bVector3 local = c->GetWheelLocalPosition(i)[0];
        EXPECT_NEAR(p.x, parts->body.position.x + local.x, 1e-5f) << i;
        EXPECT_NEAR(p.z, parts->body.position.z + local.z, 1e-5f) << i;
        const bVector3& v = *chassis->GetWheelPointVelocity(i);
        EXPECT_NEAR(v.x, p.z - centre.z, 1e-4f) << i;         // w × r, x part: w.y r.z
        EXPECT_NEAR(v.z, 10.0f - (p.x - centre.x), 1e-4f) << i; // z part: -w.y r.x
    }
    EXPECT_GE(chassis->GetDamperLimitSpeed(0), 0.0f);
    // The wheel centre sits its compression up the body from the probe.
    for (int i = 0; i < 4; ++i) {
        ASSERT_GT(c->GetWheelCompression(i), 0.01f) << i;
        EXPECT_NEAR(chassis->GetWheelPosition(i)->y, chassis->GetWheelProbePosition(i)->y + c->GetWheelCompression(i),
                    1e-5f) << i;
        EXPECT_NEAR(chassis->GetWheelPosition(i)->x, chassis->GetWheelProbePosition(i)->x, 1e-6f) << i;
    }
    // Matching a speed rolls every wheel with it and clears what the tyres had.
    chassis->MatchSpeed(20.0f, false);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(c->GetWheelAngularVelocity(i) * c->GetWheelRadius(i), 20.0f) << i;
        EXPECT_EQ(c->GetWheelSideForce(i), 0.0f) << i;
        EXPECT_EQ(c->GetWheelGroundSlip(i), 0.0f) << i;
    }
}

namespace {

// The surface class with the values the tyres and the suspension read: grip, drag (hundredths),
// bump amplitude and frequency; its default surface "null" has grip 1 and nothing else, and its
// "unknown" surface (for keys it does not hold) grip 0.9. The class is bound as the world binds it.
struct TestSurface {
    uint32_t key;
    float grip, drag, bumpAmplitude, bumpFrequency;
};

void AddSurfaces(TestAttributeDatabase& db, const std::vector<TestSurface>& surfaces)
{
    db.AddClass(SurfaceData::kClassKey, {{Attrib::StringToKey("grip"), 0},
                                         {Attrib::StringToKey("drag"), 4},
                                         {Attrib::StringToKey("bump_amplitude"), 8},
                                         {Attrib::StringToKey("bump_frequency"), 12}});
    Attrib::Collection* d = db.AddCollection(SurfaceData::kClassKey, Attrib::StringToKey("null"));
    TestAttributeDatabase::SetValue(d, 0, 1.0f);
    Attrib::Collection* u = db.AddCollection(SurfaceData::kClassKey, Attrib::StringToKey("unknown"));
    TestAttributeDatabase::SetValue(u, 0, 0.9f);
    for (const TestSurface& t : surfaces) {
        Attrib::Collection* c = db.AddCollection(SurfaceData::kClassKey, t.key);
        TestAttributeDatabase::SetValue(c, 0, t.grip);
        TestAttributeDatabase::SetValue(c, 4, t.drag);
        TestAttributeDatabase::SetValue(c, 8, t.bumpAmplitude);
        TestAttributeDatabase::SetValue(c, 12, t.bumpFrequency);
    }
    ASSERT_TRUE(SurfaceData::Init());
}

} // namespace

// Each wheel keeps the surface record of the face under it; a face naming no surface stands on the
// default surface, one naming a surface the class does not hold on the "unknown" surface.
TEST_F(ChassisHumanFixture, EachWheelKeepsTheSurfaceRecordOfItsGroundOrTheDefault)
{
    constexpr uint32_t kGravel = 0x6A700001u;
    AddSurfaces(*db, {{kGravel, 0.6f, 10.0f, 0.0f, 0.0f}});
    ChassisHuman* c = BuildAtRestOnFlat();
    const IChassis* ic = c;
    const uint32_t kNull = Attrib::StringToKey("null"), kUnknown = Attrib::StringToKey("unknown");
    for (const auto& [face, expected] :
         {std::pair{kGravel, kGravel}, std::pair{0u, kNull}, std::pair{0x6A70FFFFu, kUnknown}}) {
        SCOPED_TRACE(face);
        ground.surface = face;
        Tick();
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(ic->GetWheelSurfaceCollection(i), nullptr);
            EXPECT_EQ(Attrib::Collection::GetKey(ic->GetWheelSurfaceCollection(i)), expected);
        }
    }
    // Without a surface class bound there is no record to keep.
    SurfaceData::Shutdown();
    ground.surface = 0;
    Tick();
    EXPECT_EQ(ic->GetWheelSurfaceCollection(0), nullptr);
}

// The tyres take the ground's grip and drag: a sliding tyre's side force follows the grip, and
// the resisting torque of a fast-rolling wheel grows with the drag.
TEST_F(ChassisHumanFixture, TheTyresTakeTheGripAndDragOfTheSurfaceUnderThem)
{
    struct Case {
        float grip, drag;
    };
    const Case cases[] = {{1.0f, 0.0f}, {0.5f, 0.0f}, {0.25f, 0.0f}, {1.0f, 200.0f}};
    std::vector<TestSurface> surfaces;
    for (size_t k = 0; k < std::size(cases); ++k)
        surfaces.push_back({0x6A710000u + uint32_t(k), cases[k].grip, cases[k].drag, 0.0f, 0.0f});
    AddSurfaces(*db, surfaces);
    ChassisHuman* c = BuildAtRestOnFlat();
    float side[std::size(cases)], resist[std::size(cases)];
    for (size_t k = 0; k < std::size(cases); ++k) {
        ground.surface = surfaces[k].key;
        // Sliding hard sideways: the side force is saturated at grip × μ × load.
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->body.velocity = {8.0f, 0, 10.0f};
        parts->vehicle.speed = 10.0f;
        c->OnTaskSimulate(kHumanDt);
        side[k] = std::fabs(c->GetWheelSideForce(2)) / c->GetWheelLoad(2);
        // Rolling at 30 m/s: the wheels spin well past where rolling resistance starts.
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        parts->body.velocity = {0, 0, 30.0f};
        parts->vehicle.speed = 30.0f;
        c->MatchSpeed(30.0f, false);
        c->OnTaskSimulate(kHumanDt);
        resist[k] = std::fabs(c->GetWheelResistTorque(2));
    }
    ASSERT_GT(side[0], 0.1f);
    for (size_t k = 1; k < 3; ++k)
        EXPECT_NEAR(side[k] / side[0], cases[k].grip, 0.05f) << cases[k].grip;
    EXPECT_NEAR(side[3], side[0], 1e-3f * side[0]);
    // No drag, no rolling resistance; drag 200 (2 once in hundredths) resists.
    EXPECT_NEAR(resist[0], 0.0f, 1e-3f);
    EXPECT_GT(resist[3], 1.0f);
}

// A surface with a positive bump amplitude moves each wheel's compression by its noise at the
// wheel; a zero or negative amplitude leaves it flat.
TEST_F(ChassisHumanFixture, OnlyASurfaceWithAPositiveBumpAmplitudeMovesTheWheels)
{
    constexpr uint32_t kFlat = 0x6A720001u, kBumpy = 0x6A720002u, kNegative = 0x6A720003u;
    AddSurfaces(*db, {{kFlat, 1, 0, 0.0f, 1.37f}, {kBumpy, 1, 0, 0.05f, 1.37f}, {kNegative, 1, 0, -0.05f, 1.37f}});
    ChassisHuman* c = BuildAtRestOnFlat();
    auto compressionOn = [&](uint32_t surface, float* bump) {
        ground.surface = surface;
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        c->OnTaskSimulate(kHumanDt);
        if (bump != nullptr)
            *bump = Suspension::SurfaceBump(0.05f, 1.37f, *c->GetWheelProbePosition(0));
        return c->GetWheelCompression(0);
    };
    float bump = 0.0f;
    const float flat = compressionOn(kFlat, nullptr);
    const float bumpy = compressionOn(kBumpy, &bump);
    const float negative = compressionOn(kNegative, nullptr);
    ASSERT_GT(std::fabs(bump), 1e-3f); // the wheel does not sit on a zero of the noise
    EXPECT_GT(std::fabs(bumpy - flat), 1e-4f);
    EXPECT_FLOAT_EQ(negative, flat);
}

// While drifting, the wheels on the ground over one of the drift surfaces are counted.
TEST_F(ChassisHumanFixture, WhileDriftingTheWheelsOnADriftSurfaceAreCounted)
{
    constexpr uint32_t kDriftSurface = 0x19db2f1eu, kOther = 0x6A730001u;
    AddSurfaces(*db, {{kDriftSurface, 1, 0, 0, 0}, {kOther, 1, 0, 0, 0}});
    ChassisHuman* c = BuildAtRestOnFlat();
    const IChassis* ic = c;
    struct Case {
        uint32_t surface;
        int mode, expected;
    };
    for (const Case& k : {Case{kDriftSurface, 2, 4}, Case{kOther, 2, 0}, Case{kDriftSurface, 0, 0}}) {
        ground.surface = k.surface;
        parts->vehicle.physicsMode = k.mode;
        parts->body.position = {0, RestHeight(), 0};
        c->Reset();
        c->OnTaskSimulate(kHumanDt);
        EXPECT_EQ(ic->GetNumWheelsOnSurfaceSet(), k.expected) << k.surface << " mode " << k.mode;
    }
}
