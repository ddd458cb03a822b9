/*
 * Drives the engine behaviours on a small simulated car and checks the gears, rpm, torque,
 * nitrous, boost and failures they report. The fixture turns a list of tuning fields into an
 * attribute database or vault, builds a car whose interfaces share one UCOM owner, and then makes
 * an engine on it, in that order. Tick runs the engine and then the road model, which turns drive
 * torque into road speed and wheel spin for the engine to read on the next tick. Tests script the
 * pedals, speed and wheels through Parts and read the answers from the engine. Build replaces
 * Parts as well as the engine, so scripted values have to be set again after it.
 */
#include "game/vehicle/Engine.h"
#include "game/vehicle/EngineVariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/ai/public/AIInterfaces.h"
#include "game/camera/public/ICameras.h"
#include "game/engine/ScopedSeam.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/events/EventSys.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "CarTuningFixture.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"

namespace {

using namespace CarTuningFixture;

constexpr float kEngineDt = 1.0f / 60.0f;
// Metres per second in one mile per hour, so 10 mph is about 4.47 m/s. The car's speed is kept in
// m/s throughout.
constexpr float kEngineMph = 0.44703f;

// The car that owns the engine: a physics object with scripted controls, a vehicle answering the
// speed of a simple rolling model, a chassis whose wheels roll with it, and a body moving along z.
struct TestVehicle : IVehicle {
    explicit TestVehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    float GetAbsoluteSpeed() const override { return std::fabs(speed); }
    void SetSpeed(float s) override { speed = s; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    int GetPhysicsMode() const override { return physicsMode; }
    int GetDriverClass() const override { return driverClass; }
    bool IsHeld() const override { return held; }
    // Only counts the call and leaves held as it is. IsHeld therefore goes on answering false, and
    // an engine that asks for one hold over many airborne ticks has to remember it by itself.
    void HoldAllControlSettings() override { ++holds; }
    void ReleaseAllControlSettings() override { ++releases; }
    // Signed road speed in m/s, negative when rolling backwards. The fixture's SetSpeed keeps it
    // in step with the body and the wheels.
    float speed = 0.0f;
    int physicsMode = 2; // drifting: the throttle model passes the pedal
    int driverClass = 0;
    bool held = false;
    int holds = 0, releases = 0;
};

struct TestChassis : IChassis {
    explicit TestChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return &zero; }
    // Does nothing, so the wheels turn only as the fixture's SetSpeed, a test or
    // SetWheelAngularVelocity sets them.
    void MatchSpeed(float, bool) override {}
    bool IsWheelOnGround(int i) const override { return onGround[i]; }
    float GetWheelAngularVelocity(int i) const override { return omega[i]; }
    void SetWheelAngularVelocity(int i, float w) override { omega[i] = w; }
    void SetWheelEngineSpeed(int i, float w) override { engineSpeed[i] = w; }
    float GetWheelGrip(int) const override { return grip; }
    float GetWheelTractionTorque(int) const override { return traction; }
    void SetWheelTractionCap(int i, float cap) override { caps[i] = cap; }
    // Keeps the whole sequence of amounts, so a test can check the shape of the ramp and not just
    // its end.
    void SetLaunchAmount(float amount) override { launchAmounts.push_back(amount); }
    bVector3 zero{0, 0, 0};
    bool onGround[4] = {true, true, true, true};
    float omega[4] = {0, 0, 0, 0};
    float engineSpeed[4] = {0, 0, 0, 0};
    // Starts at -1, a value no test expects, so a wheel whose cap was never set differs from one
    // set to 0.
    float caps[4] = {-1, -1, -1, -1};
    float grip = 1.0f;
    float traction = 3000.0f;
    std::vector<float> launchAmounts;
};

struct FakeBody : IRigidBody {
    explicit FakeBody(UCOM::Object* owner) : IRigidBody(owner) {}
    // The same 1400 that Roll divides by, so the mass the engine can ask for agrees with how the
    // car accelerates.
    float GetMass() const override { return 1400.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    void GetDimensions(bVector3* out) const override { *out = bVector3{1, 0.7f, 2.2f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3&) override {}
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    // Forces and impulses are dropped. The body changes only through its setters or the fixture,
    // and Roll reads the engine's torque directly instead.
    void AddForce(const bVector3&) override {}
    void LocalToWorld(bVector3*, bool) const override {}
    void GetForwardVector(bVector3* out) const override { *out = bVector3{0, 0, 1}; }
    void GetUpVector(bVector3* out) const override { *out = up; }
    bVector3 up{0, 1, 0};
    bVector3 position{0, 0, 0};
    bVector3 velocity{0, 0, 0};
};

// The engine's fields with an all-rear torque split and staggered tyres.
std::vector<TuningField> CarTuning()
{
    std::vector<TuningField> fields = EngineFields();
    // A split of 0 sends all drive to the rear, so the driven wheels are 2 and 3 unless a test
    // changes this field.
    fields.push_back({"torque_split", {0}});
    fields.push_back({"tire_width", {245, 275}});
    fields.push_back({"tire_aspect_ratio", {40, 35}});
    fields.push_back({"rim_size", {18, 19}});
    return fields;
}

// A car with an engine on a simple rolling road: each tick the engine's drive torque, the brakes
// and air drag move the car, and every wheel rolls with it.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override { Build(CarTuning()); }
    void TearDown() override
    {
        engine.reset();
        parts.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
        vault.reset();
    }
    // The same car on a car_tuning vault written by the vault writer.
    void BuildFromVault(const std::vector<TuningField>& fields)
    {
        // Released from the user down to the used: the engine reads the car and the tuning, so it
        // goes first and its data last. Both db and vault are cleared, so only the vault's record
        // is there to be read.
        engine.reset();
        parts.reset();
        db.reset();
        vault.reset();
        vault = std::make_unique<CarTuningVault>(fields);
        ASSERT_TRUE(vault->Loaded()) << Attrib::GetLastVaultError();
        parts = std::make_unique<Parts>();
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, parts->car, UCrc32::HashString("Engine"), GetBehaviorMechanics().engine};
        engine = std::make_unique<Engine>(params);
    }

    // `extra` adds to the database before the engine reads it.
    void Build(const std::vector<TuningField>& fields, const std::function<void(TestAttributeDatabase&)>& extra = {})
    {
        // Clearing db before the assignment matters too: assigning over it would build the new
        // database while the old one was still alive.
        engine.reset();
        parts.reset();
        db.reset();
        db = MakeCarTuningDatabase(fields);
        // The default is an empty function, which tests false; calling it would throw.
        if (extra)
            extra(*db);
        parts = std::make_unique<Parts>();
        static const uint32_t implementation = UCrc32::HashString("Engine");
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, parts->car, implementation, GetBehaviorMechanics().engine};
        engine = std::make_unique<Engine>(params);
    }
    // The engine variant the factory makes under `name` on the car as it stands.
    template <class T>
    T* BuildVariantKeepingParts(const char* name)
    {
        // Keeps the present car, so a test can attach an interface to its owner before the variant
        // is built and the variant can find it then. The old engine goes first, leaving one engine
        // on the car at a time.
        engine.reset();
        const uint32_t implementation = UCrc32::HashString(name);
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, parts->car, implementation, GetBehaviorMechanics().engine};
        Behavior* made = Behavior::Factory::CreateInstance(implementation, params);
        T* variant = dynamic_cast<T*>(made);
        // When the factory made some other type the object is deleted here, as engine would
        // receive null and nothing else would own it. The caller then sees null and fails its
        // assertion.
        if (variant == nullptr)
            delete made;
        engine.reset(variant);
        return variant;
    }
    // The same car with the engine variant the factory makes under `name`.
    template <class T>
    T* BuildVariant(const char* name, const std::vector<TuningField>& fields)
    {
        Build(fields);
        // Build also made a plain Engine; it is dropped before the variant is constructed on the
        // same car.
        engine.reset();
        const uint32_t implementation = UCrc32::HashString(name);
        static const BehaviorCustomParams custom{};
        const BehaviorParams params{custom, parts->car, implementation, GetBehaviorMechanics().engine};
        Behavior* made = Behavior::Factory::CreateInstance(implementation, params);
        T* variant = dynamic_cast<T*>(made);
        if (variant == nullptr)
            delete made;
        engine.reset(variant);
        return variant;
    }

    // One tick of the engine and then of the rolling road.
    void Tick()
    {
        // The engine runs on the road speed the previous tick left, and Roll then uses the torque
        // just computed. Swapping the two would move the car with torque one tick old.
        engine->OnTaskSimulate(kEngineDt);
        Roll();
    }
    void Roll()
    {
        const float radius = 0.5f * Physics::Info::WheelDiameter(engine->GetTuning(), false);
        float v = parts->vehicle.speed;
        // Full brake is 9000 N against the direction of travel. At a standstill the sign is 0, so
        // the brake cannot push the car backwards by itself.
        const float brake = parts->input.brake * 9000.0f * (v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f));
        float push = engine->GetDriveTorque() / radius;
        if (std::fabs(v) < 0.1f && push < 0.0f)
            push = 0.0f; // engine braking does not roll a standing car backwards
        // Force over the 1400 kg mass, times the tick. Writing the drag as v times its size keeps
        // it opposed to the motion: at 20 m/s it is 160 N, or about 0.11 m/s of speed lost per
        // second.
        v += (push - brake - 0.4f * v * std::fabs(v)) / 1400.0f * kEngineDt;
        if (std::fabs(v) < 0.02f && parts->input.brake > 0.0f)
            v = 0.0f;
        SetSpeed(v);
    }
    // Keeps vehicle speed, body velocity and wheel spin in agreement, as the engine can read all
    // three. It takes the wheel radius from the engine's tuning, so an engine must exist first,
    // and it gives the four wheels the same spin.
    void SetSpeed(float v)
    {
        const float radius = 0.5f * Physics::Info::WheelDiameter(engine->GetTuning(), false);
        parts->vehicle.speed = v;
        parts->body.velocity = {0, 0, v};
        for (float& w : parts->chassis.omega)
            w = v / radius;
    }
    float IdleSpeed() const { return engine->GetIdleRPM() * Engine::kRpmToRad; }

    struct Parts {
        // Members are initialised in the order they are declared, so car and object must stay
        // above the interfaces, which are constructed on object.
        Parts()
            : car(new TestCar), object(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car))), vehicle(object),
              input(object), chassis(object), body(object), player(object)
        {
        }
        TestCar* car;
        UCOM::Object* object;
        TestVehicle vehicle;
        TestInput input;
        TestChassis chassis;
        FakeBody body;
        TestPlayer player; // the car's driver once a test sets car->driver
    };

    std::unique_ptr<TestAttributeDatabase> db;
    std::unique_ptr<CarTuningVault> vault;
    std::unique_ptr<Parts> parts;
    std::unique_ptr<Engine> engine;
};

} // namespace

TEST_F(EngineFixture, ConstructionReadsTheTuningAndStartsInFirstAtIdle)
{
    // Gears are table indices: 0 is reverse, 1 neutral and 2 first. The top gear 7 is therefore
    // the sixth forward gear.
    EXPECT_EQ(engine->GetGear(), 2);
    EXPECT_EQ(engine->GetRPM(), 1000.0f);
    EXPECT_FLOAT_EQ(engine->GetEngineSpeed(), 1000.0f * Engine::kRpmToRad);
    EXPECT_EQ(engine->GetTopGear(), 7);
    EXPECT_EQ(engine->GetRedLineRPM(), 7000.0f);
    EXPECT_EQ(engine->GetTuning().torque.GetNumPoints(), 7);
    EXPECT_FLOAT_EQ(engine->GetTuning().torque.GetValue(4000.0f), 360.0f);
    // The curve is in pound-feet and the engine answers in newton metres: 360 times 1.3558 is
    // about 488.
    EXPECT_NEAR(engine->GetPeakTorque(), 360.0f * 1.3558f, 2.0f);
    EXPECT_NEAR(engine->GetPeakTorqueRPM(), 4000.0f, 200.0f);
    // The engine answers through the owner's interface table.
    ITransmission* transmission = nullptr;
    IEngine* iengine = nullptr;
    // Other code reaches the engine through these interfaces, so the queried pointers must give
    // the same gear and rpm as the engine itself.
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(parts->object), &transmission));
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(parts->object), &iengine));
    EXPECT_EQ(transmission->GetGear(), 2);
    EXPECT_EQ(iengine->GetRPM(), 1000.0f);
}

TEST_F(EngineFixture, ShiftPointsFavourTheGearWithMoreWheelTorque)
{
    const EngineTuning& t = engine->GetTuning();
    for (int g = 2; g <= 6; ++g) {
        const float up = engine->GetUpshiftRpm(g);
        // An upshift point lies no lower than the torque peak at 4000 rpm and at least 100 rpm
        // below the red line.
        EXPECT_GE(up, 4000.0f) << g;
        EXPECT_LE(up, 6900.0f) << g;
        // The downshift point is the rpm the upshift lands on, less 15 percent. With an upshift at
        // 6800 and a ratio step of 0.7 that is 4760 times 0.85, or 4046 rpm. The gap keeps the
        // gearbox from dropping back as soon as it has shifted up.
        EXPECT_NEAR(engine->GetShiftRpm(g + 1, g), up * t.gearRatio[g + 1] / t.gearRatio[g] * 0.85f, 1e-2f) << g;
        EXPECT_EQ(engine->GetShiftRpm(g, g + 1), up);
    }
    // The top gear has no next gear to compare with, so its point is the red line.
    EXPECT_EQ(engine->GetUpshiftRpm(7), 7000.0f);
    EXPECT_EQ(engine->GetShiftRpm(2, 1), 0.0f); // first gear has no downshift point
    struct Case {
        int from, to;
    };
    // Only neighbouring gears have a shift point. The pairs here skip a gear, repeat one or leave
    // the table, and they must give 0 instead of reading past the ends.
    for (const Case c : {Case{0, 3}, Case{3, 1}, Case{4, 4}, Case{-1, 3}, Case{12, 13}})
        EXPECT_EQ(engine->GetShiftRpm(c.from, c.to), 0.0f) << c.from << " " << c.to;
}

TEST_F(EngineFixture, RoadSpeedAndRpmAreInverses)
{
    for (int g = 2; g <= 7; ++g) {
        for (float rpm : {1500.0f, 3000.0f, 6500.0f}) {
            const float v = engine->GetSpeedAtRpm(rpm, g);
            // GetSpeedAtRpm is capped at 155 mph. A speed at the cap no longer tells which rpm it
            // came from, so those pairs are left out of the round trip.
            if (v < 155.0f * kEngineMph) {
                EXPECT_NEAR(engine->GetRpmAtSpeed(v, g), rpm, 0.5f) << g << " " << rpm;
            }
        }
    }
    // The rpm is clamped at both ends: a standing car gives idle, and 200 m/s in first gives the
    // red line.
    EXPECT_EQ(engine->GetRpmAtSpeed(0.0f, 4), 1000.0f);
    EXPECT_EQ(engine->GetRpmAtSpeed(200.0f, 2), 7000.0f);
    EXPECT_EQ(engine->GetSpeedAtRpm(7000.0f, 1), 0.0f); // neutral has no ratio
    EXPECT_LE(engine->GetSpeedAtRpm(7000.0f, 7), 155.0f * kEngineMph + 1e-3f);
}

TEST_F(EngineFixture, GearForSpeedStartsInNeutralOnlyInDragMode)
{
    struct Case {
        int mode;
        float speed;
        int gear;
    };
    // Mode 1 is the drag mode and the only one here that starts in neutral. Rolling backwards
    // gives reverse in drag mode too, even at -0.1 m/s.
    const Case cases[] = {{1, 0.0f, 1}, {3, 0.0f, 2}, {0, 0.0f, 2}, {1, -1.0f, 0}, {3, -0.1f, 0}};
    for (const Case& c : cases) {
        parts->vehicle.physicsMode = c.mode;
        EXPECT_EQ(engine->GetGearForSpeed(c.speed), c.gear) << c.mode << " " << c.speed;
    }
    parts->vehicle.physicsMode = 2;
    int last = 2;
    // As the speed rises in 5 mph steps the chosen gear may stay or rise but never fall. It has to
    // reach at least gear 6 by 145 mph, the last step.
    for (float mph = 0.0f; mph < 150.0f; mph += 5.0f) {
        const int g = engine->GetGearForSpeed(mph * kEngineMph);
        EXPECT_GE(g, last) << mph;
        last = g;
    }
    EXPECT_GE(last, 6);
    EXPECT_EQ(engine->GetGearForSpeed(200.0f), 7);
}

TEST_F(EngineFixture, SpeedLimiterScalesThePlayersThrottleToZero)
{
    parts->vehicle.physicsMode = 1; // the pedal passes unchanged
    parts->input.gas = 1.0f;
    // Shift mode 1 keeps the gearbox from changing gear on its own, so the throttle is not
    // disturbed by an automatic shift.
    engine->SetShiftMode(1);
    struct Case {
        float mph;
        int driverClass;
        float expected;
    };
    // Between 150 and 155 mph the throttle falls in a straight line: 151 mph is a fifth of the way
    // and leaves 0.8, 152.5 is half way and leaves 0.5. Driver class 3 is not limited.
    const Case cases[] = {{140, 0, 1.0f},   {150, 0, 1.0f}, {151, 0, 0.8f}, {152.5f, 0, 0.5f},
                          {155, 0, 0.0f},   {160, 0, 0.0f}, {152.5f, 3, 1.0f}};
    for (const Case& c : cases) {
        parts->vehicle.driverClass = c.driverClass;
        SetSpeed(c.mph * kEngineMph);
        // The engine is brought to the speed first, so the one simulated tick starts from a
        // matching state and not from a jump.
        engine->MatchSpeed(c.mph * kEngineMph);
        engine->OnTaskSimulate(kEngineDt);
        EXPECT_NEAR(engine->GetThrottle(), c.expected, 2e-3f) << c.mph << " class " << c.driverClass;
    }
}

TEST_F(EngineFixture, DisplayedRpmStaysBelowTheTopGearCapAtTheLimiter)
{
    parts->input.gas = 1.0f;
    parts->vehicle.driverClass = 3; // no speed limiter
    engine->SetShiftMode(1);
    ASSERT_TRUE(engine->Shift(7, true));
    // About 212 mph, well past the 155 mph limit, which driver class 3 has switched off.
    SetSpeed(95.0f);
    for (int i = 0; i < 600; ++i) {
        Tick();
        SetSpeed(95.0f); // held at a speed that would turn the engine past the red line
        // In the top gear the displayed rpm must stay 500 below the red line, while the engine
        // speed checked next may reach the red line itself. The factors 1.0001 and 0.9999 allow
        // for rounding.
        ASSERT_LE(engine->GetRPM(), 7000.0f - 500.0f) << i;
        ASSERT_LE(engine->GetEngineSpeed(), 7000.0f * Engine::kRpmToRad * 1.0001f) << i;
        ASSERT_GE(engine->GetEngineSpeed(), IdleSpeed() * 0.9999f) << i;
    }
    EXPECT_GT(engine->GetRPM(), 6000.0f);
}

TEST_F(EngineFixture, LaunchControlRampsTheLaunchAmountOverTheLaunchTime)
{
    parts->input.gas = 1.0f;
    // A value of 1 arms the launch and 0 lets it go: the state moves from 0 to 1 to 2, and back to
    // 0 when the ramp is over.
    EXPECT_TRUE(engine->SetLaunchControl(1.0f));
    EXPECT_EQ(engine->GetLaunchState(), 1);
    EXPECT_TRUE(engine->SetLaunchControl(0.0f));
    EXPECT_EQ(engine->GetLaunchState(), 2);
    // The limit of 90 ticks ends the loop even if the launch never finishes, and the state check
    // after it then fails.
    for (int i = 0; i < 90 && engine->GetLaunchState() != 0; ++i)
        Tick();
    EXPECT_EQ(engine->GetLaunchState(), 0);
    const std::vector<float>& a = parts->chassis.launchAmounts;
    ASSERT_GE(a.size(), 60u);
    ASSERT_LE(a.size(), 62u); // one second (launch_time 1) of ticks, then the drop to 0
    EXPECT_NEAR(a[0], kEngineDt, 1e-5f);
    // Stops before the last entry, which is the drop to 0 and would break the rising order. No
    // step may exceed one tick's share of the second.
    for (size_t i = 1; i + 1 < a.size(); ++i) {
        EXPECT_GE(a[i], a[i - 1]) << i;
        EXPECT_LE(a[i] - a[i - 1], kEngineDt + 1e-4f) << i;
    }
    EXPECT_NEAR(a[a.size() - 2], 1.0f, 1e-5f);
    // Entry 0 already holds one tick, so entry 30 holds 31 of them: 31/60, about 0.517.
    EXPECT_NEAR(a[30], 31.0f * kEngineDt, 1e-4f);
    EXPECT_EQ(a.back(), 0.0f);
}

TEST_F(EngineFixture, RemoteAndGhostCarsShiftOnlyWhenForced)
{
    struct Case {
        int driverClass;
        bool force;
        bool shifts;
    };
    // Driver classes 6, 7 and 8 ignore an unforced request but obey a forced one; 0 and 5 shift
    // either way.
    const Case cases[] = {{0, false, true}, {5, false, true}, {6, false, false}, {7, false, false},
                          {8, false, false}, {6, true, true}, {7, true, true}, {8, true, true}};
    for (const Case& c : cases) {
        // Back to gear 2, so that a refused shift shows as 2 and not as the 4 left by the case
        // before.
        engine->Reset();
        parts->vehicle.driverClass = c.driverClass;
        EXPECT_EQ(engine->Shift(4, c.force), c.shifts) << c.driverClass << " " << c.force;
        EXPECT_EQ(engine->GetGear(), c.shifts ? 4 : 2);
    }
    // Out-of-range gears are refused without a change.
    engine->Reset();
    // One past the top gear, 7. Force overrides the driver class but not the range of the table.
    EXPECT_FALSE(engine->Shift(8, true));
    EXPECT_FALSE(engine->Shift(-1, true));
    EXPECT_EQ(engine->GetGear(), 2);
}

TEST_F(EngineFixture, ManualRequestsRefuseNeutralReverseAndThePendingDecision)
{
    EXPECT_FALSE(engine->RequestManualShift(1));
    EXPECT_FALSE(engine->RequestManualShift(0));
    EXPECT_FALSE(engine->RequestManualShift(2)); // already there
    EXPECT_TRUE(engine->RequestManualShift(3));
    EXPECT_EQ(engine->GetGear(), 3);
    // Any one of the three is enough: a shift length, a running clutch timer or the shifting flag
    // shows that the new gear is not yet fully taken up.
    EXPECT_GT(engine->GetShiftDuration() + engine->GetClutchTimer() + (engine->IsShifting() ? 1.0f : 0.0f), 0.0f);
}

TEST_F(EngineFixture, AutomaticGearboxUpshiftsThroughTheGearsUnderFullThrottle)
{
    parts->input.gas = 1.0f;
    std::vector<int> gears;
    for (int i = 0; i < 60 * 40; ++i) {
        Tick();
        // Stores a gear only when it differs from the last one, so the list is the sequence of
        // changes and not one entry a tick.
        if (gears.empty() || gears.back() != engine->GetGear())
            gears.push_back(engine->GetGear());
    }
    ASSERT_GE(gears.size(), 4u);
    // Consecutive entries must rise by exactly one, which rules out skipped gears as well as
    // dropping back and shifting up again.
    for (size_t i = 1; i < gears.size(); ++i)
        EXPECT_EQ(gears[i], gears[i - 1] + 1) << i;
    EXPECT_GT(parts->vehicle.speed, 40.0f);
    EXPECT_LE(engine->GetRPM(), 7500.0f);
}

TEST_F(EngineFixture, TractionControlCapsEveryWheelAndOffClearsTheCaps)
{
    struct Case {
        int level;
        float cap;
    };
    // Level 9 lies outside the table and comes right after level 4, so a cap of 0 shows that it
    // clears the old 0.8 and does not just leave it standing.
    for (const Case c : {Case{0, 0.0f}, Case{1, 2.0f}, Case{2, 1.5f}, Case{3, 1.0f}, Case{4, 0.8f}, Case{9, 0.0f}}) {
        engine->SetTractionControl(c.level);
        parts->input.gas = 1.0f;
        Tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(parts->chassis.caps[i], c.cap) << c.level << " wheel " << i;
        if (c.level == 0) {
            EXPECT_FALSE(engine->IsTractionLimited());
        }
    }
}

TEST_F(EngineFixture, LeavingTheGroundHoldsTheControlSettingsOnceAndLandingReleasesThem)
{
    parts->input.gas = 0.5f;
    Tick();
    for (bool& g : parts->chassis.onGround)
        g = false;
    // Several ticks in the air must still make one hold. The landing ticks likewise make one
    // release.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(parts->vehicle.holds, 1);
    EXPECT_EQ(parts->vehicle.releases, 0);
    for (bool& g : parts->chassis.onGround)
        g = true;
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(parts->vehicle.holds, 1);
    EXPECT_EQ(parts->vehicle.releases, 1);
}

TEST_F(EngineFixture, EngineBrakingWithoutAnRpmRangeReadsTheFirstEntry)
{
    std::vector<TuningField> fields = CarTuning();
    for (TuningField& f : fields) {
        if (std::string(f.name) == "max_rpm")
            f.values = {1000}; // equal to idle_rpm
        if (std::string(f.name) == "engine_braking")
            f.values = {0.25f, 0.5f, 0.9f};
    }
    // With max_rpm equal to idle_rpm the range is zero wide, and placing an rpm within it would
    // divide by zero. The first entry, 0.25, is used at any rpm, so 100 N·m of torque gives -25.
    Build(fields);
    for (float rpm : {500.0f, 1000.0f, 3000.0f}) {
        const float braking = engine->GetBrakingTorqueAtRpm(100.0f, rpm);
        EXPECT_FLOAT_EQ(braking, -25.0f) << rpm;
    }
    // With a range the coefficient is interpolated over it (entries at 1000, 4250, 7500 rpm).
    Build(CarTuning());
    EXPECT_NEAR(engine->GetBrakingTorqueAtRpm(100.0f, 4250.0f), -20.0f, 1e-3f);
    // Past the last entry the coefficient stays at its value, 0.3, instead of being extrapolated.
    EXPECT_NEAR(engine->GetBrakingTorqueAtRpm(100.0f, 9000.0f), -30.0f, 1e-3f);
}

// The cameras as the engine asks them: only whether a cinematic is playing.
struct Cinematic : ICameras {
    bool CinematicIsPlaying() override { return playing; }
    bool playing = false;
};

TEST_F(EngineFixture, ACinematicInNeutralScalesTheTorqueToASixHundredPeak)
{
    Cinematic cinematic;
    // The seam is declared after the object it points to, so it is taken down first and the engine
    // is never left with a dead camera pointer.
    ScopedSeam<ICameras> installed(&cinematic);
    // The curve at 3000 rpm; its peak is near 360 at 4000 (the curve is smoothed between points,
    // so the sampled peak may lie a little above).
    const float plain = 340.0f * 1.3558f;
    // The factor needs both conditions. At 3000 rpm the plain torque is 340 times 1.3558, about
    // 461 N·m; a cinematic in neutral multiplies it by 600/360 to about 768.
    struct Case {
        bool playing;
        bool neutral;
        float torque;
    };
    for (const Case c : {Case{false, false, plain}, Case{true, false, plain}, Case{false, true, plain},
                         Case{true, true, plain * 600.0f / 360.0f}}) {
        // Brings the gearbox out of the neutral an earlier case may have left it in.
        engine->Reset();
        if (c.neutral) {
            ASSERT_TRUE(engine->DoShift(Gearbox::kNeutral));
        }
        cinematic.playing = c.playing;
        EXPECT_NEAR(engine->GetTorqueAtRpm(3000.0f) / c.torque, 1.0f, 2e-3f) << c.playing << c.neutral;
    }
    // A curve that never rises above zero is not divided by its peak.
    std::vector<TuningField> fields = CarTuning();
    for (TuningField& f : fields)
        if (std::string(f.name) == "torque")
            f.values = {1000, 0, 7000, 0};
    // With a peak of 0 the factor 600 over peak would be infinite, and infinity times 0 is not a
    // number. The result has to be a plain 0.
    Build(fields);
    ASSERT_TRUE(engine->DoShift(Gearbox::kNeutral));
    cinematic.playing = true;
    EXPECT_EQ(engine->GetTorqueAtRpm(3000.0f), 0.0f);
}

TEST_F(EngineFixture, APlayerWithoutBrakesKeepsATenthOfTheEngineBraking)
{
    // 4250 rpm reads the middle entry, 0.2, of the engine braking.
    EXPECT_NEAR(engine->GetBrakingTorqueAtRpm(100.0f, 4250.0f), -20.0f, 1e-3f);
    parts->car->driver = &parts->player;
    // Having a driver changes nothing by itself; only noBrakes cuts the braking.
    EXPECT_NEAR(engine->GetBrakingTorqueAtRpm(100.0f, 4250.0f), -20.0f, 1e-3f);
    parts->player.noBrakes = true;
    // 100 N·m times 0.2 is 20, and a tenth of that is 2.
    EXPECT_NEAR(engine->GetBrakingTorqueAtRpm(100.0f, 4250.0f), -2.0f, 1e-3f);
    // The cut follows the speed factor between 5 and 45 mph.
    std::vector<TuningField> fields = CarTuning();
    for (TuningField& f : fields)
        if (std::string(f.name) == "engine_braking_speed_factor")
            f.values = {0.5f};
    // The new Parts has a new player and no driver, so both settings are made again below.
    Build(fields);
    parts->car->driver = &parts->player;
    parts->player.noBrakes = true;
    SetSpeed(20.0f * kEngineMph);
    // At 20 mph the speed factor 0.5 applies on top of the tenth: 100 times 0.2 times 0.1 times
    // 0.5 is 1.
    EXPECT_NEAR(engine->GetBrakingTorqueAtRpm(100.0f, 4250.0f), -1.0f, 1e-3f);
}

TEST_F(EngineFixture, NonPositiveInertiaDataStillGivesAPositiveInertia)
{
    std::vector<TuningField> fields = CarTuning();
    for (TuningField& f : fields) {
        if (std::string(f.name) == "flywheel_mass")
            f.values = {-100};
        if (std::string(f.name) == "neutral_inertia")
            f.values = {-1};
    }
    Build(fields);
    parts->input.gas = 1.0f;
    // Covers neutral, where the engine turns alone, and first gear, where it is tied to the
    // wheels.
    for (int gear : {1, 2}) {
        engine->Reset();
        // Reset has already put the engine in gear 2, so only neutral needs the shift.
        ASSERT_TRUE(gear == 2 || engine->Shift(gear, true));
        for (int i = 0; i < 120; ++i) {
            Tick();
            // The engine speed comes from torque over inertia. An inertia of 0 would make it
            // infinite and a negative one would drive it the wrong way, below idle.
            ASSERT_TRUE(std::isfinite(engine->GetEngineSpeed())) << gear << " " << i;
            ASSERT_TRUE(std::isfinite(engine->GetRPM())) << gear << " " << i;
            ASSERT_GE(engine->GetEngineSpeed(), IdleSpeed() * 0.9999f);
        }
    }
}

TEST_F(EngineFixture, MoreGearRatiosThanTheTablesHoldNeverOverflow)
{
    std::vector<TuningField> fields = CarTuning();
    for (TuningField& f : fields) {
        if (std::string(f.name) == "gear_ratio")
            f.values = {-3, 0, 4, 3.5f, 3, 2.6f, 2.2f, 1.9f, 1.6f, 1.4f, 1.2f, 1.0f, 0.9f, 0.8f};
        if (std::string(f.name) == "gear_efficiency")
            f.values = std::vector<float>(14, 0.9f);
    }
    Build(fields);
    // The record offers 14 ratios. Those beyond the table's size are dropped when it is read, and
    // the top gear is the last index that was kept.
    EXPECT_EQ(engine->GetTuning().gearRatio.count, EngineTuning::kMaxGearRatios);
    EXPECT_EQ(engine->GetTopGear(), EngineTuning::kMaxGearRatios - 1);
    // Runs past both ends of the table, so negative and too large gears are asked for as well.
    for (int g = -2; g < 16; ++g) {
        EXPECT_EQ(engine->GetUpshiftRpm(g), 0.0f) << g; // no shift points with more than ten ratios
        EXPECT_EQ(engine->GetShiftRpm(g, g + 1), 0.0f) << g;
    }
    parts->input.gas = 1.0f;
    ASSERT_TRUE(engine->Shift(11, true));
    for (int i = 0; i < 120; ++i)
        Tick();
    EXPECT_TRUE(std::isfinite(engine->GetRPM()));
    EXPECT_LE(engine->GetGear(), 11);
}

// The decisive run: random pedals, brakes, gear requests and modes never take the engine outside
// idle..limiter, nor the displayed rpm outside idle..max.
TEST_F(EngineFixture, RandomDrivingKeepsTheEngineBetweenIdleAndTheLimiter)
{
    // The seed is fixed, so a failure at some tick comes back at the same tick on the next run.
    std::mt19937 rng(43u);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const float idle = IdleSpeed();
    for (int i = 0; i < 60 * 120; ++i) {
        // New controls every 20 ticks, a third of a second, so the engine has time to react before
        // the next change.
        if (i % 20 == 0) {
            parts->input.gas = pick(0, 3) == 0 ? 0.0f : uni(0.0f, 1.0f);
            parts->input.brake = pick(0, 3) == 0 ? uni(0.0f, 1.0f) : 0.0f;
            parts->input.steering = uni(-1.0f, 1.0f);
            parts->input.handbrake = pick(0, 9) == 0 ? 1.0f : 0.0f;
            parts->input.automatic = pick(0, 1) == 1;
            parts->vehicle.physicsMode = pick(0, 4);
            // Half of these requests are forced, and they include reverse, neutral and the gear
            // already in use, whatever the car's speed.
            if (pick(0, 2) == 0)
                engine->Shift(pick(0, 7), pick(0, 1) == 1);
            if (pick(0, 9) == 0)
                engine->SetLaunchControl(pick(0, 1) ? 1.0f : 0.0f);
            engine->SetTractionControl(pick(0, 4));
            // Each wheel is off the ground one time in twenty, which mixes in partly and, rarely,
            // fully airborne stretches.
            for (bool& g : parts->chassis.onGround)
                g = pick(0, 19) != 0;
        }
        Tick();
        // Automatic shifting stops at the red line and manual at max_rpm. The mode changes during
        // the run, so the higher of the two is the bound.
        const float maxSpeed = std::max(engine->GetRedLineRPM(), engine->GetMaxRPM()) * Engine::kRpmToRad;
        ASSERT_GE(engine->GetEngineSpeed(), idle * 0.9999f) << i;
        ASSERT_LE(engine->GetEngineSpeed(), maxSpeed * 1.0001f) << i;
        ASSERT_GE(engine->GetRPM(), engine->GetIdleRPM() - 1e-2f) << i;
        ASSERT_LE(engine->GetRPM(), engine->GetMaxRPM()) << i;
        ASSERT_TRUE(std::isfinite(engine->GetDriveTorque())) << i;
        ASSERT_GE(engine->GetGear(), 0);
        ASSERT_LE(engine->GetGear(), engine->GetTopGear());
    }
}

TEST_F(EngineFixture, DrivenWheelSpeedFollowsTheSplitAndTheGearsDirection)
{
    struct Case {
        float split;
        int gear;
        float front, rear;
        float directional, plain;
    };
    // A split of 0 reads the rear wheels only, and in between both axles count. The plain answer
    // is the wheel speed of greatest size with its sign kept: -3 and 2 give -3. The directional
    // answer takes the fastest wheel turning the gear's way, here 2, and 0 if none does: 3 and 2
    // in reverse give 0.
    const Case cases[] = {
        {0.0f, 2, 10, 5, 5, 5},      {1.0f, 2, 10, 5, 10, 10},   {0.4f, 2, 10, 5, 10, 10},
        {0.4f, 2, -3, 2, 2, -3},     {0.4f, 0, -3, -6, -6, -6},  {0.4f, 0, 3, 2, 0, 3},
        {0.0f, 0, -3, 2, 0, 2},      {0.4f, 2, -3, -1, 0, -3},
    };
    for (const Case& c : cases) {
        std::vector<TuningField> fields = CarTuning();
        for (TuningField& f : fields)
            if (std::string(f.name) == "torque_split")
                f.values = {c.split};
        Build(fields);
        // The engine may already be in the wanted gear, so a refused shift is accepted as long as
        // the gear is right.
        ASSERT_TRUE(engine->Shift(c.gear, true) || engine->GetGear() == c.gear);
        // Wheels 0 and 1 are the front pair, 2 and 3 the rear.
        parts->chassis.omega[0] = parts->chassis.omega[1] = c.front;
        parts->chassis.omega[2] = parts->chassis.omega[3] = c.rear;
        EXPECT_FLOAT_EQ(engine->GetDrivenWheelSpeed(true), c.directional) << c.split << " gear " << c.gear;
        EXPECT_FLOAT_EQ(engine->GetDrivenWheelSpeed(false), c.plain) << c.split << " gear " << c.gear;
    }
}

TEST_F(EngineFixture, NeutralRevsFreelyUpToTheShiftingModesLimitWithoutDrive)
{
    struct Case {
        bool automatic;
        float limitRpm;
    };
    for (const Case c : {Case{true, 7000.0f}, Case{false, 7500.0f}}) {
        engine->Reset();
        parts->input.automatic = c.automatic;
        parts->input.gas = 1.0f;
        engine->SetShiftMode(1);
        ASSERT_TRUE(engine->Shift(1, true));
        float highest = 0.0f;
        for (int i = 0; i < 240; ++i) {
            Tick();
            EXPECT_EQ(engine->GetDriveTorque(), 0.0f) << i;
            // The displayed rpm stays 600 below max_rpm, at most 6900, although the engine itself
            // revs on to 7000 or 7500.
            EXPECT_LE(engine->GetRPM(), 7500.0f - 600.0f) << i;
            highest = std::max(highest, engine->GetEngineSpeed());
        }
        // The highest speed must reach the limit, not merely stay under it, so four seconds of
        // full throttle have to be enough to get there.
        EXPECT_NEAR(highest, c.limitRpm * Engine::kRpmToRad, 1e-2f) << c.automatic;
    }
}

TEST_F(EngineFixture, StandingInFirstWithoutThrottleIdlesWithEngineBrakingOnly)
{
    engine->SetShiftMode(1);
    for (int i = 0; i < 120; ++i)
        Tick();
    EXPECT_EQ(engine->GetGear(), 2);
    // The wheels stand still, yet their side of the clutch is held at idle speed and not at 0, so
    // the engine is not dragged down to a stop.
    EXPECT_FLOAT_EQ(engine->GetWheelEngineSpeed(), IdleSpeed());
    EXPECT_FLOAT_EQ(engine->GetEngineSpeed(), IdleSpeed());
    EXPECT_NEAR(engine->GetRPM(), 1000.0f, 1e-2f);
    EXPECT_LE(engine->GetDriveTorque(), 0.0f);
    EXPECT_TRUE(engine->IsEngineBraking());
    // The automatic gearbox puts a car standing without gas into neutral.
    engine->SetShiftMode(0);
    for (int i = 0; i < 60; ++i)
        Tick();
    EXPECT_EQ(engine->GetGear(), 1);
    // Gas takes it back into first.
    parts->input.gas = 0.5f;
    for (int i = 0; i < 60; ++i)
        Tick();
    EXPECT_GE(engine->GetGear(), 2);
}

TEST_F(EngineFixture, TractionControlCutsTheDriveToWhatTheTyresTake)
{
    parts->input.gas = 1.0f;
    parts->chassis.traction = 60.0f; // N·m per wheel: far below the engine's drive
    engine->SetShiftMode(1);
    struct Case {
        int level;
        bool limited;
    };
    for (const Case c : {Case{0, false}, Case{3, true}, Case{4, true}}) {
        engine->Reset();
        engine->SetTractionControl(c.level);
        SetSpeed(5.0f);
        Tick();
        EXPECT_EQ(engine->IsTractionLimited(), c.limited) << c.level;
        EXPECT_EQ(static_cast<IEngine*>(engine.get())->IsTractionControlAvailable(), c.limited) << c.level;
        // The use is measured against the traction limit at factor 1 whatever the level.
        const float ratio = 3.3f * 3.6f;
        // Two driven wheels of 60 N·m, brought back through the gearing 3.3 times 3.6 and the 0.9,
        // allow about 10.8 N·m at the clutch. Level 4 takes 0.8 of that, about 8.6.
        const float limit = (2.0f * 60.0f * 0.959f) / (0.9f * ratio);
        EXPECT_GT(engine->GetTractionUse(), 1.0f) << c.level;
        if (c.limited) {
            const float f = c.level == 3 ? 1.0f : 0.8f;
            EXPECT_LE(engine->GetClutchTorque(), limit * f + 1e-3f) << c.level;
        }
    }
}

TEST_F(EngineFixture, ThrottleFollowsThePhysicsModesModel)
{
    parts->input.gas = 0.6f;
    engine->SetShiftMode(1);
    struct Case {
        int mode;
        float throttle;
    };
    // Grip racing in first gear reads the pedal through the first-gear response record, which
    // this database lacks (it reads 0); drag and drift pass the pedal; other modes have no model.
    for (const Case c : {Case{1, 0.6f}, Case{2, 0.6f}, Case{3, 0.0f}, Case{5, 0.0f}, Case{-1, 0.0f}}) {
        parts->vehicle.physicsMode = c.mode;
        // Clears what the former mode left behind, so the throttle read below comes from this mode
        // alone.
        engine->Reset();
        SetSpeed(3.0f);
        Tick();
        EXPECT_FLOAT_EQ(engine->GetThrottle(), c.throttle) << c.mode;
    }
    // A blown engine gives no throttle.
    parts->vehicle.physicsMode = 1;
    // Mode 1 passes the pedal, still at 0.6, so a throttle of 0 here can only come from the blown
    // engine.
    engine->Blow();
    Tick();
    EXPECT_EQ(engine->GetThrottle(), 0.0f);
}

TEST_F(EngineFixture, MissingProfileCurvesMakeShiftsInstant)
{
    // With the profile curves present an upshift takes 0.3 s and a downshift 0.2 s.
    EXPECT_FLOAT_EQ(engine->GetShiftTime(3, true), 0.3f);
    EXPECT_FLOAT_EQ(engine->GetShiftTime(3, false), 0.2f);
    std::vector<TuningField> fields;
    // Copies the tuning without the shift throttle and clutch curves. The shift time comes from
    // these, so without them it is 0.
    for (const TuningField& f : CarTuning()) {
        const std::string name = f.name;
        if (name.find("shift_throttle") == std::string::npos && name.find("shift_clutch") == std::string::npos)
            fields.push_back(f);
    }
    Build(fields);
    EXPECT_EQ(engine->GetShiftTime(3, true), 0.0f);
    EXPECT_EQ(engine->GetShiftTime(3, false), 0.0f);
    parts->input.gas = 1.0f;
    engine->SetShiftMode(1);
    SetSpeed(10.0f);
    ASSERT_TRUE(engine->Shift(3, false));
    Tick(); // the opened clutch starts engaging with no time to wait
    Tick();
    EXPECT_TRUE(engine->IsClutchEngaged());
    EXPECT_FALSE(engine->IsShifting());
}

TEST_F(EngineFixture, NitrousMultipliesTheTorqueWhileHeldFromTenMph)
{
    std::vector<TuningField> fields = CarTuning();
    // A capacity of 10 makes a full tank last ten seconds, so one tick uses 1/600 of it. A torque
    // of 0.5 adds half, giving the multiplier 1.5.
    fields.push_back({"nos_capacity", {10}});
    fields.push_back({"nos_torque", {0.5f}});
    Build(fields);
    ASSERT_TRUE(engine->HasNitrous());
    EXPECT_EQ(engine->GetInductionType(), 0);
    EXPECT_EQ(engine->GetMaxBoost(), 0.0f);
    engine->SetNitrousLevel(1.0f);
    parts->input.gas = 1.0f;
    parts->input.nos = true;
    // Below 10 mph the button does nothing.
    SetSpeed(9.0f * kEngineMph);
    engine->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(engine->GetNitrousMultiplier(), 1.0f);
    EXPECT_FALSE(engine->IsNitrousBurning());
    EXPECT_EQ(engine->GetNitrousLevel(), 1.0f);
    SetSpeed(30.0f * kEngineMph);
    // Taken before the tick that starts the burn, since the same call afterwards already includes
    // the multiplier.
    const float plain = engine->GetTorqueAtRpm(4000.0f);
    engine->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(engine->GetTorqueGain(), 0.0f);
    EXPECT_TRUE(engine->CanUseNitrous()) << engine->GetGear();
    EXPECT_FLOAT_EQ(engine->GetNitrousMultiplier(), 1.5f);
    EXPECT_TRUE(engine->IsNitrousBurning());
    EXPECT_TRUE(engine->IsRumbling());
    EXPECT_NEAR(engine->GetNitrousLevel(), 1.0f - kEngineDt / 10.0f, 1e-6f);
    EXPECT_NEAR(engine->GetTorqueAtRpm(4000.0f), 1.5f * plain, 1e-3f);
    // Once burning it carries on down to 5 mph; a remote car's torque is not multiplied.
    SetSpeed(6.0f * kEngineMph);
    engine->OnTaskSimulate(kEngineDt);
    EXPECT_TRUE(engine->IsNitrousBurning());
    parts->vehicle.driverClass = 6;
    // The nitrous is still burning; only the torque leaves the multiplier out for driver class 6.
    EXPECT_NEAR(engine->GetTorqueAtRpm(4000.0f), plain, 1e-3f);
}

namespace {
// A race status that reports only its phase.
struct PhasedRace : IRaceStatus {
    IRacerInfo* GetRacerInfo(ISimable*) override { return nullptr; }
    int NotifyRaceBonus(int, ISimable*) override { return 0; }
    void Abandon() override {}
    int GetRaceType() const override { return 0; }
    int GetRaceState() const override { return 0; }
    int GetRacePhase() const override { return phase; }
    int phase = 0;
};
struct RaceGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};
} // namespace

TEST_F(EngineFixture, NitrousWaitsWhileARaceStatusReportsItsRaceNotStarted)
{
    std::vector<TuningField> fields = CarTuning();
    fields.push_back({"nos_capacity", {10}});
    fields.push_back({"nos_torque", {0.5f}});
    Build(fields);
    engine->SetNitrousLevel(1.0f);
    SetSpeed(30.0f * kEngineMph);
    PhasedRace race;
    RaceGameplay gameplay;
    ScopedSeam<IGameplay> installed(&gameplay);
    EXPECT_TRUE(engine->CanUseNitrous()); // no race status: free roaming
    gameplay.race = &race;
    // Phase 7 is the first in this list that allows nitrous; 0 and 6 come before the start.
    // Without a race status there is nothing to wait for.
    const struct {
        int phase;
        bool usable;
    } cases[] = {{0, false}, {6, false}, {7, true}, {9, true}};
    for (const auto& c : cases) {
        race.phase = c.phase;
        EXPECT_EQ(engine->CanUseNitrous(), c.usable) << c.phase;
    }
    // Held before the start, the button burns nothing.
    race.phase = 6;
    parts->input.gas = 1.0f;
    parts->input.nos = true;
    engine->OnTaskSimulate(kEngineDt);
    EXPECT_FALSE(engine->IsNitrousBurning());
    // The tank must still be exactly full, so not even one tick's share was taken.
    EXPECT_EQ(engine->GetNitrousLevel(), 1.0f);
}

TEST_F(EngineFixture, ABlownEngineGivesNoThrottleNorNitrousUntilRepaired)
{
    parts->input.gas = 1.0f;
    SetSpeed(30.0f * kEngineMph);
    engine->StartFailure(3.0f);
    EXPECT_TRUE(engine->IsFailing());
    // Blowing ends the failure under way, so an engine is never failing and blown together. The
    // second call returns false because nothing changed.
    EXPECT_TRUE(engine->Blow());
    EXPECT_FALSE(engine->Blow()); // once
    EXPECT_TRUE(engine->IsBlown());
    EXPECT_FALSE(engine->IsFailing());
    engine->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(engine->GetThrottle(), 0.0f);
    EXPECT_FALSE(engine->CanUseNitrous());
    engine->StartFailure(3.0f); // a blown engine does not start failing
    EXPECT_FALSE(engine->IsFailing());
    // The pedal was held all along, so the next tick is enough to bring the throttle back.
    engine->Repair();
    EXPECT_FALSE(engine->IsBlown());
    engine->OnTaskSimulate(kEngineDt);
    EXPECT_GT(engine->GetThrottle(), 0.0f);
}

TEST_F(EngineFixture, SplineEngineRevsToTheCinematicTarget)
{
    EngineSpline* spline = BuildVariant<EngineSpline>("EngineSpline", CarTuning());
    ASSERT_NE(spline, nullptr);
    // The last argument is the rate as a share of the range from idle to red line per second; 0
    // means no ramp at all.
    spline->SetEngineTarget(true, 1.0f, 0.0f);
    spline->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(spline->GetRPM(), 7000.0f); // at once to the red line
    EXPECT_EQ(spline->GetThrottle(), 1.0f);
    EXPECT_EQ(spline->GetGear(), Gearbox::kNeutral);
    EXPECT_EQ(parts->input.gas, 1.0f); // written back for the sound
    spline->ClearEngineTarget();
    EXPECT_EQ(spline->GetRPM(), 1000.0f);
    EXPECT_EQ(spline->GetThrottle(), 0.0f);
    // At half the range per second it takes 2 s from idle.
    spline->SetEngineTarget(true, 1.0f, 0.5f);
    // 114 ticks of 50 rpm add 5700 and reach 6700. The ten ticks that follow would pass 7000, so
    // they show the ramp stopping at the target.
    for (int i = 0; i < 114; ++i)
        spline->OnTaskSimulate(kEngineDt);
    EXPECT_LT(spline->GetRPM(), 7000.0f);
    EXPECT_NEAR(spline->GetRPM(), 1000.0f + 114.0f * 0.5f * 6000.0f * kEngineDt, 0.5f); // 50 rpm a tick
    for (int i = 0; i < 10; ++i)
        spline->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(spline->GetRPM(), 7000.0f);
    // The fixed answers of a car without a torque model.
    spline->SetNitrous(true);
    EXPECT_TRUE(spline->IsNitrousBurning());
    EXPECT_EQ(spline->GetNitrousMultiplier(), 1.0f);
    EXPECT_EQ(spline->GetShiftDuration(), 0.5f);
    EXPECT_EQ(spline->GetTractionUse(), 0.5f);
    EXPECT_FALSE(spline->SetLaunchControl(1.0f));
    EXPECT_EQ(spline->GetShiftRequested(), 1);
    spline->ClearEngineTarget();
    EXPECT_FALSE(spline->IsNitrousBurning());
}

TEST_F(EngineFixture, SplineEngineFollowsTheWheelsAndTakesReverseRollingBack)
{
    EngineSpline* spline = BuildVariant<EngineSpline>("EngineSpline", CarTuning());
    ASSERT_NE(spline, nullptr);
    // The wheel radius is about a third of a metre, so -2 m/s turns the wheels at about -6 rad/s,
    // clearly past the threshold.
    SetSpeed(-2.0f); // faster than pi rad/s backwards in first
    spline->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(spline->GetGear(), Gearbox::kReverse);
    EXPECT_FALSE(spline->IsClutchEngaged() && spline->GetGear() == Gearbox::kNeutral);
    // Rolling forward in reverse takes first; the engine speed follows the wheels.
    SetSpeed(10.0f);
    spline->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(spline->GetGear(), Gearbox::kFirst);
    for (int i = 0; i < 120; ++i)
        spline->OnTaskSimulate(kEngineDt);
    EXPECT_GT(spline->GetRPM(), 1000.0f);
    EXPECT_LE(spline->GetRPM(), 7000.0f);
    EXPECT_GT(spline->GetThrottle(), 0.0f);
    // This engine follows the wheels and never drives them; its speed and throttle are only for
    // show.
    EXPECT_EQ(spline->GetDriveTorque(), 0.0f);
}

TEST_F(EngineFixture, TrafficEngineUpsideDownRevsFreelyWithoutDrive)
{
    EngineTraffic* traffic = BuildVariant<EngineTraffic>("EngineTraffic", CarTuning());
    ASSERT_NE(traffic, nullptr);
    EXPECT_FALSE(traffic->HasNitrous());
    EXPECT_FALSE(traffic->AddNitrous(0.5f));
    EXPECT_EQ(traffic->GetInductionType(), 0);
    parts->body.up = {0, -1, 0};
    parts->input.gas = 0.5f;
    // Half throttle aims at half the red line, 3500 rpm. The speed may climb to it but not past
    // it.
    const float target = 0.5f * 7000.0f * Engine::kRpmToRad;
    for (int i = 0; i < 600; ++i) {
        traffic->OnTaskSimulate(kEngineDt);
        EXPECT_EQ(traffic->GetDriveTorque(), 0.0f);
        EXPECT_LE(traffic->GetEngineSpeed(), target + 1e-3f);
    }
    EXPECT_NEAR(traffic->GetEngineSpeed(), target, 1e-3f);
    // Upside down the wheels' side stays at idle while the engine revs, so the two are not
    // coupled.
    EXPECT_NEAR(traffic->GetTrafficWheelSpeed(), IdleSpeed(), 1e-4f);
    // Upright at full throttle the wheels get the drive.
    parts->body.up = {0, 1, 0};
    parts->input.gas = 1.0f;
    SetSpeed(5.0f);
    // Turning the car upright has to bring the drive back within a single tick.
    traffic->OnTaskSimulate(kEngineDt);
    EXPECT_GT(traffic->GetDriveTorque(), 0.0f);
    EXPECT_GE(traffic->GetEngineSpeed(), IdleSpeed());
    EXPECT_LE(traffic->GetEngineSpeed(), 7000.0f * Engine::kRpmToRad);
}

TEST_F(EngineFixture, RacerPassesThePedalShiftsQuicklyAndShowsRpmUncapped)
{
    EngineRacer* racer = BuildVariant<EngineRacer>("EngineRacer", CarTuning());
    ASSERT_NE(racer, nullptr);
    EXPECT_EQ(racer->GetGear(), Gearbox::kFirst);
    parts->vehicle.physicsMode = 0; // grip racing would shape the pedal in first gear
    parts->input.gas = 0.37f;
    racer->OnTaskSimulate(kEngineDt);
    EXPECT_FLOAT_EQ(racer->GetThrottle(), 0.37f);
    // A downshift takes a quarter of the shift time.
    ASSERT_TRUE(racer->DoShift(4));
    // The upshift to gear 4 takes the full 0.3 s of the base profile; only downshifts are
    // shortened.
    EXPECT_FLOAT_EQ(racer->GetShiftTimer(), 0.3f);
    ASSERT_TRUE(racer->DoShift(3));
    // A shift to the present gear or outside the table is refused, and the timer read below still
    // belongs to the downshift.
    EXPECT_FALSE(racer->DoShift(3));
    EXPECT_FALSE(racer->DoShift(40));
    // A quarter of 0.2 s is 0.05 s, set even though the upshift before it has not finished.
    EXPECT_FLOAT_EQ(racer->GetShiftTimer(), 0.2f * 0.25f); // the downshift profile lasts 0.2 s
    // At the limiter in the top gear the displayed rpm goes past the base engine's cap.
    parts->input.gas = 1.0f;
    racer->MatchSpeed(200.0f * kEngineMph);
    float highest = 0.0f;
    for (int i = 0; i < 300; ++i) {
        Tick();
        highest = std::fmax(highest, racer->GetRPM());
    }
    EXPECT_GT(highest, 7000.0f - 500.0f);
    racer->Blow();
    racer->OnTaskSimulate(kEngineDt);
    EXPECT_EQ(racer->GetThrottle(), 0.0f);
}

TEST_F(EngineFixture, ShiftLightsAndTheShiftUnderWay)
{
    // In first the lights centre on first gear's upshift point; in the top gear on the red line.
    EXPECT_GT(engine->GetReferenceRPM(), 1000.0f);
    EXPECT_EQ(engine->GetReferenceRPM(), engine->GetUpshiftRpm(Gearbox::kFirst));
    EXPECT_EQ(engine->GetUpperRPM(), 7000.0f); // automatic: the red line
    parts->input.automatic = false;
    EXPECT_EQ(engine->GetUpperRPM(), 7500.0f); // manual: max_rpm
    int change = 0;
    EXPECT_FALSE(engine->GetShift(&change));
    ASSERT_TRUE(engine->Shift(4, true));
    ASSERT_TRUE(engine->GetShift(&change));
    // The change is the new gear less the old one: 2 to 4 gives 2, then 4 to 3 gives -1.
    EXPECT_EQ(change, 2);
    ASSERT_TRUE(engine->Shift(3, true));
    ASSERT_TRUE(engine->GetShift(&change));
    EXPECT_EQ(change, -1);
    ASSERT_TRUE(engine->Shift(engine->GetTopGear(), true));
    EXPECT_EQ(engine->GetReferenceRPM(), 7000.0f);
    engine->Reset();
    // Reset drops the shift that was under way, so there is no change left to report.
    EXPECT_FALSE(engine->GetShift(&change));
    EXPECT_FALSE(engine->IsRumbling());
}

TEST_F(EngineFixture, ACarWithoutAnInductionReferenceGetsTheDefaultUnit)
{
    const uint32_t unitClass = Attrib::StringToKey("forced_induction");
    // The unit is added under the default key before the engine is made. The car's own tuning
    // names no unit, so this is the one it falls back to.
    Build(CarTuning(), [&](TestAttributeDatabase& d) {
        d.AddClass(unitClass, {{Attrib::StringToKey("type"), 0, 0},
                               {Attrib::StringToKey("boost"), 4, 0},
                               {Attrib::StringToKey("spool_time"), 8, 0},
                               {Attrib::StringToKey("blow_off"), 12, 0},
                               {Attrib::StringToKey("throttle_min"), 16, 0}});
        Attrib::Collection* unit = d.AddCollection(unitClass, Attrib::kDefaultCollectionKey);
        TestAttributeDatabase::SetValue(unit, 0, int32_t(1));
        TestAttributeDatabase::SetValue(unit, 4, 12.5f);
        TestAttributeDatabase::SetValue(unit, 8, 2.0f);
        TestAttributeDatabase::SetValue(unit, 12, uint32_t(1));
        TestAttributeDatabase::SetValue(unit, 16, 0.2f);
    });
    EXPECT_EQ(engine->GetMaxBoost(), 12.5f);
    EXPECT_TRUE(engine->HasBlowOff());
    EXPECT_FALSE(engine->HasThrottleResponse());
    // Full throttle spools the unit up tick by tick.
    parts->input.gas = 1.0f;
    SetSpeed(10.0f);
    for (int i = 0; i < 30; ++i)
        Tick();
    EXPECT_EQ(engine->GetInductionType(), 1);
    // The spool rises in a straight line: 30 ticks are half a second of the two-second spool time,
    // which gives 0.25.
    EXPECT_NEAR(engine->GetSpool(), 30.0f * kEngineDt / 2.0f, 1e-4f);
    EXPECT_GT(engine->GetBoostPressure(), 0.0f);
}

namespace {

// An engine put straight into a gear with the clutch engaged and the wheels' side at idle.
template <class T>
struct GearedEngine : T {
    using T::T;
    // Skips the shift and the clutch work, so a single tick already gives drive in gear g. The
    // previous and present wheel speeds are made equal, so that tick sees no jump between them.
    void Engage(int g)
    {
        this->gear = g;
        this->shiftTimer = 0.0f;
        this->clutch.state = Gearbox::Clutch::kEngaged;
        this->clutch.timer = 0.0f;
        this->prevWheelEngineSpeed = this->wheelEngineSpeed = this->tuning.idleRpm * Engine::kRpmToRad;
    }
};

} // namespace

TEST_F(EngineFixture, RacerDrivesTenPercentHarderInReverse)
{
    static const BehaviorCustomParams custom{};
    const BehaviorParams params{custom, parts->car, UCrc32::HashString("EngineRacer"), GetBehaviorMechanics().engine};
    // The fixture's engine goes before another is made on the same car. In the loop, e is
    // destroyed at the end of a pass, so the two compared engines never share the car.
    engine.reset();
    parts->input.gas = 1.0f;
    float torque[2] = {0.0f, 0.0f};
    for (int racer = 0; racer < 2; ++racer) {
        std::unique_ptr<Engine> e;
        if (racer) {
            auto* r = new GearedEngine<EngineRacer>(params);
            r->Engage(Gearbox::kReverse);
            e.reset(r);
        } else {
            auto* b = new GearedEngine<Engine>(params);
            b->Engage(Gearbox::kReverse);
            e.reset(b);
        }
        e->OnTaskSimulate(kEngineDt);
        EXPECT_EQ(e->GetGear(), Gearbox::kReverse);
        torque[racer] = e->GetDriveTorque();
    }
    // Reverse drives the wheels backwards.
    EXPECT_LT(torque[0], 0.0f);
    // Both engines start from the same state and pedal, so the ratio leaves only the racer's
    // factor. Dividing also cancels the negative sign of reverse.
    EXPECT_NEAR(torque[1] / torque[0], 1.1f, 1e-5f);
}

namespace {

// The AI of a traffic car that may hold an override.
struct OverrideAI : IVehicleAI {
    explicit OverrideAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    bool HasPattern() const override { return held; }
    bool held = true;
};

} // namespace

TEST_F(EngineFixture, TrafficEnginePausesWhileItsAIHoldsAnOverride)
{
    // Attached before the engine is made, which is why the variant is built with the present
    // parts: Build would replace the owner.
    OverrideAI ai(parts->object);
    EngineTraffic* traffic = BuildVariantKeepingParts<EngineTraffic>("EngineTraffic");
    ASSERT_NE(traffic, nullptr);
    parts->input.gas = 1.0f;
    // Upside down the engine revs freely with the pedal, so any tick that is not paused must raise
    // its speed.
    parts->body.up = {0, -1, 0};
    const float before = traffic->GetEngineSpeed();
    traffic->OnTaskSimulate(kEngineDt);
    // Exact equality, since a paused tick may not touch the speed at all.
    EXPECT_EQ(traffic->GetEngineSpeed(), before);
    ai.held = false;
    traffic->OnTaskSimulate(kEngineDt);
    EXPECT_GT(traffic->GetEngineSpeed(), before);
}

namespace {

// The time lives in a global because TestNow is a plain function and cannot carry state of its
// own.
float gTestNow = 0.0f;
float TestNow() { return gTestNow; }

// Events of one name waiting in queue 0.
int Queued(const char* name) { return eventtest::QueuedByName(0)[name]; }

} // namespace

TEST_F(EngineFixture, AFailingEngineSputtersThreeSecondsThenBlowsOnce)
{
    eventtest::SharedEvents events;
    ASSERT_TRUE(events.Start());
    // The failure is timed by this clock, so it is installed before StartFailure and moved on by
    // hand together with each tick.
    Engine::SetClock(&TestNow);
    gTestNow = 10.0f;
    parts->input.gas = 0.5f;
    SetSpeed(10.0f);
    engine->StartFailure(3.0f);
    int ticks = 0;
    bool sputtered = false;
    float previous = engine->GetEngineSpeed();
    // The bound of 400 ticks, more than twice the three seconds, ends the loop if the engine never
    // blows.
    while (!engine->IsBlown() && ticks < 400) {
        gTestNow += kEngineDt;
        engine->OnTaskSimulate(kEngineDt);
        ++ticks;
        // A jump of more than 5 rad/s, about 48 rpm, within one tick counts as a sputter. One such
        // tick is enough.
        sputtered = sputtered || std::fabs(engine->GetEngineSpeed() - previous) > 5.0f;
        previous = engine->GetEngineSpeed();
    }
    EXPECT_NEAR(ticks * kEngineDt, 3.0f, 2.0f * kEngineDt);
    EXPECT_TRUE(sputtered);
    EXPECT_EQ(Queued("EEngineBlown"), 1);
    EXPECT_FALSE(engine->Blow());
    // Further ticks past the end of the failure must not queue a second event.
    for (int i = 0; i < 10; ++i) {
        gTestNow += kEngineDt;
        engine->OnTaskSimulate(kEngineDt);
    }
    EXPECT_EQ(Queued("EEngineBlown"), 1);
    EXPECT_EQ(engine->GetThrottle(), 0.0f);
    // The clock is set through a static function and would outlive this test, so the default is
    // put back.
    Engine::SetClock(nullptr);
    events.Stop();
}

TEST_F(EngineFixture, AnEngineOnAVaultWrittenTuningRecordReadsItAndDrivesWithinItsRange)
{
    // Read from the database-built engine before BuildFromVault destroys it. Equal values
    // afterwards show that the vault's record is read just as the database's.
    const float peakTorque = engine->GetPeakTorque(), peakPower = engine->GetPeakPower();
    const float shift = engine->GetShiftRpm(2, 3);
    BuildFromVault(CarTuning());
    EXPECT_EQ(engine->GetGear(), 2);
    EXPECT_EQ(engine->GetTopGear(), 7);
    EXPECT_EQ(engine->GetRedLineRPM(), 7000.0f);
    EXPECT_EQ(engine->GetIdleRPM(), 1000.0f);
    EXPECT_EQ(engine->GetTuning().torque.GetNumPoints(), 7);
    EXPECT_EQ(engine->GetTuning().speedLimiter[1], 155.0f);
    EXPECT_FLOAT_EQ(engine->GetPeakTorque(), peakTorque);
    EXPECT_FLOAT_EQ(engine->GetPeakPower(), peakPower);
    EXPECT_FLOAT_EQ(engine->GetShiftRpm(2, 3), shift);
    // Full throttle for five seconds: the car gathers speed and the engine stays in its range.
    parts->input.gas = 1.0f;
    for (int k = 0; k < 300; ++k) {
        Tick();
        ASSERT_GE(engine->GetRPM(), 1000.0f - 1.0f) << k;
        ASSERT_LE(engine->GetRPM(), 7500.0f) << k;
    }
    EXPECT_GT(parts->vehicle.speed, 20.0f);
    // Gear 2 is first, so at least one automatic upshift took place on the vault's data.
    EXPECT_GT(engine->GetGear(), 2);
}
