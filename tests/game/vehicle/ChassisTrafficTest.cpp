// The traffic and trailer chassis: the traffic car's name, drive torque, sleep and tyre; the
// trailer's brakes when uncoupled, its tyre's friction circle and its static sag on a hitch.
#include "game/vehicle/ChassisTraffic.h"
#include "game/vehicle/ChassisTrailer.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/ChassisSpline.h"
#include "game/core/memory/FastMem.h"
#include "game/vehicle/Articulation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LightChassisTestSupport.h"

namespace {

using namespace light_chassis_test;

class ChassisTrafficCar : public LightChassisFixture {
protected:
    ChassisTraffic* Make()
    {
        car->body.position = {0, HeightFor(0.04f), 0};
        chassis = Build<ChassisTraffic>("ChassisTraffic", GetBehaviorMechanics().suspension);
        return chassis;
    }
    ChassisTraffic* chassis = nullptr;
};

TEST_F(ChassisTrafficCar, ReportsTheNameChassisHumanAndPlacesItsCentreOfMassOnce)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_STREQ(chassis->GetName(), "ChassisHuman");
    // z: halfway between the axles for a 50 % front weight bias; y: below the body by the ride height.
    EXPECT_NEAR(car->body.centre.z, 1.3f - 1.3f, 1e-5f);
    EXPECT_NEAR(car->body.centre.y, -(0.6f + 6.0f * 0.0254f), 1e-5f);
    EXPECT_EQ(chassis->GetWheelGrip(1), 1.0f);
    EXPECT_EQ(chassis->GetWheelTractionTorque(1), 9999.0f);
}

TEST_F(ChassisTrafficCar, TheGearboxDrivesTheWheelsOnlyWithGas)
{
    ASSERT_NE(Make(), nullptr);
    car->gearbox->drive = 800.0f;
    car->input.gas = 0.0f;
    chassis->OnTaskSimulate(kDt);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chassis->GetWheel(i).torqueSum, 0.0f) << i;
    car->body.Clear();
    car->input.gas = 1.0f;
    chassis->OnTaskSimulate(kDt);
    // The traffic car reads torque_split as the rear axle's share: at 0 each front wheel on the
    // ground takes half, the rear ones nothing.
    EXPECT_EQ(chassis->GetWheel(0).torqueSum, 400.0f);
    EXPECT_EQ(chassis->GetWheel(2).torqueSum, 0.0f);
    EXPECT_GT(car->body.force.z, 0.0f);
}

TEST_F(ChassisTrafficCar, SteeringTurnsTheFrontWheelsByTheFortyFiveDegreeLimit)
{
    ASSERT_NE(Make(), nullptr);
    car->input.steering = -0.5f;
    chassis->OnTaskSimulate(kDt);
    EXPECT_NEAR(chassis->GetSteerAngle(0), -22.5f / 360.0f, 1e-6f);
    EXPECT_NEAR(chassis->GetSteerAngle(1), -22.5f / 360.0f, 1e-6f);
    EXPECT_EQ(chassis->GetSteerAngle(2), 0.0f);
    EXPECT_EQ(chassis->GetSteerAngle(3), 0.0f);
    EXPECT_EQ(chassis->GetSteeringLimit(), 0.125f);
}

TEST_F(ChassisTrafficCar, ACarHeldAtRestFallsAsleepAndThenOnlyProbes)
{
    ASSERT_NE(Make(), nullptr);
    car->input.brake = 1.0f;
    int ticks = 0;
    while (chassis->GetStandstillTime() <= 3.0f && ticks < 600) {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
        ++ticks;
    }
    ASSERT_GT(chassis->GetStandstillTime(), 3.0f);
    // Asleep: the wheels' dynamic values stay as the hold cleared them and no force is applied.
    car->body.Clear();
    car->gearbox->drive = 500.0f;
    car->input.gas = 0.0f;
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(car->body.force.y, 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chassis->GetWheelAngularVelocity(i), 0.0f);
        EXPECT_EQ(chassis->GetWheel(i).slipAngle, 0.0f);
    }
    EXPECT_EQ(chassis->GetNumWheelsOnGround(), 4);
}

// A car held at rest on its brakes falls asleep after 3 s and from then on only probes the ground.
// The rigid-body system pushes the car's weight on it every tick whether the chassis supports it or
// not; the hold cancels it, asleep or awake, so a car standing for minutes (a road block's car)
// keeps its height instead of sinking through the road once its wheels sleep.
class HeldChassisCar : public LightChassisFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(HeldChassisCar, KeepsItsHeightAsleepWhileItsWeightIsPushedOnItEveryTick)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    car->vehicle.driverClass = 2;
    Chassis* chassis = Build<Chassis>(GetParam(), GetBehaviorMechanics().suspension);
    ASSERT_NE(chassis, nullptr);
    car->input.brake = 1.0f;
    const float weight = kMass * 9.81f;
    const auto tick = [&] {
        car->body.AddForce(bVector3{0, -weight, 0}); // the weight, pushed before the chassis runs
        chassis->OnTaskSimulate(kDt);
        car->body.AddForce(bVector3{0, weight, 0}); // the test body adds its own gravity as it moves
        car->body.Integrate(kDt);
    };
    // Settled and asleep after 5 s; then 10 s more.
    for (int i = 0; i < 300; ++i)
        tick();
    const float settled = car->body.position.y;
    EXPECT_NEAR(car->body.velocity.y, 0.0f, 0.05f);
    for (int i = 0; i < 600; ++i)
        tick();
    EXPECT_NEAR(car->body.position.y, settled, 0.005f);
    EXPECT_NEAR(car->body.velocity.y, 0.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(SimpleAndTraffic, HeldChassisCar, ::testing::Values("ChassisSimple", "ChassisTraffic"));

// The drawing feed and the spike strip read each wheel's radius and compression through the
// chassis interface (the trailer shares these answers).
TEST_F(ChassisTrafficCar, TheWheelsAnswerTheirRadiusAndCompressionThroughTheChassisInterface)
{
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 120; ++i) {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
    }
    const IChassis* ic = chassis;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(ic->GetWheelRadius(i), 0.3f) << i;
        EXPECT_EQ(ic->GetWheelRadius(i), chassis->GetWheel(i).radius) << i;
        ASSERT_GT(chassis->GetWheel(i).probe.compression, 0.0f) << i;
        EXPECT_EQ(ic->GetWheelCompression(i), chassis->GetWheel(i).probe.compression) << i;
    }
}

TEST_F(ChassisTrafficCar, SettlesOnItsSpringsAndDrivesOffOnTheGearbox)
{
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 240; ++i) {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
    }
    EXPECT_EQ(chassis->GetNumWheelsOnGround(), 4);
    float load = 0.0f;
    for (int i = 0; i < 4; ++i)
        load += chassis->GetWheelLoad(i);
    EXPECT_NEAR(load, kMass * 9.81f, 0.05f * kMass * 9.81f);
    car->input.gas = 1.0f;
    car->gearbox->drive = 1500.0f;
    for (int i = 0; i < 60; ++i) {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
    }
    EXPECT_GT(car->body.velocity.z, 1.0f);
    EXPECT_LT(std::fabs(car->body.velocity.x), 0.1f);
    EXPECT_LT(std::fabs(car->body.velocity.y), 0.1f);
}

TEST(TrafficTyre, AHandbrakedWheelSlidesAndABrakedOneResists)
{
    const TuningCurve none;
    TrafficTyreTuning t;
    t.friction = 1.0f;
    t.brakeTorque = &none;
    t.handbrakeTorque = &none;
    TrafficWheel w;
    w.radius = 0.3f;
    w.load = 1.0f;
    w.handbrake = 1.0f;
    w.angularSpeed = 0.0f; // held
    StepTrafficTyre(&w, t, 0.5f, 10.0f, 3000.0f, kDt);
    EXPECT_TRUE(w.sliding);
    const float s = std::hypot(-10.0f, 0.5f);
    EXPECT_NEAR(w.lateralForce, -0.5f * 2.0f * 3000.0f / s, 1e-2f);
    EXPECT_EQ(w.angularSpeed, 0.0f);
    EXPECT_NEAR(w.slipVelocity, -10.0f, 1e-4f);
    EXPECT_LT(w.longitudinalForce, 0.0f);

    // Brakes on a rolling wheel: half of each curve's torque against the rotation.
    TuningCurve brake;
    const float xs[2] = {0, 250}, ys[2] = {1000, 1000};
    ASSERT_TRUE(brake.Set(xs, ys, 2));
    t.brakeTorque = &brake;
    TrafficWheel r;
    r.radius = 0.3f;
    r.load = 1.0f;
    r.brake = 1.0f;
    r.angularSpeed = 20.0f / 0.3f;
    StepTrafficTyre(&r, t, 0.0f, 20.0f, 3000.0f, kDt);
    EXPECT_FALSE(r.sliding);
    EXPECT_NEAR(r.torqueSum, -1000.0f * 1.3558f * 0.5f, 1e-2f);
    EXPECT_NEAR(r.longitudinalForce, r.torqueSum / 0.3f, 1e-2f);
    EXPECT_NEAR(r.angularSpeed, 20.0f / 0.3f, 1e-3f);
}

TEST(TrailerTyre, PastTheGripLimitTheForcesFallToTheSlidingFriction)
{
    TuningCurve limit, none;
    const float xs[2] = {0, 200}, ys[2] = {0.8f, 0.8f};
    ASSERT_TRUE(limit.Set(xs, ys, 2));
    TrafficTyreTuning t;
    t.friction = 1.0f;
    t.slideFriction = 0.5f;
    t.gripLimit = &limit;
    t.brakeTorque = t.handbrakeTorque = &none;
    TrafficWheel w;
    w.radius = 0.3f;
    w.angularSpeed = 10.0f / 0.3f;
    StepTrailerTyre(&w, t, 3.0f, 10.0f, 2000.0f, kDt);
    // The slip angle's side force is far above load × 0.8, so the total becomes load × 0.5.
    EXPECT_NEAR(std::hypot(w.lateralForce, w.longitudinalForce + std::sin(w.slipAngle * 6.2831855f) * w.lateralForce * 0.5f),
                2000.0f * 0.5f, 0.5f);
    EXPECT_LT(w.lateralForce, 0.0f);
    EXPECT_NEAR(w.angularSpeed, 10.0f / 0.3f, 1e-4f);
}

TEST(TrailerSag, AHitchTakesItsShareAndALinearSpringGivesMinusCOverK)
{
    const float k = 150.0f * 12.0f * 14.5939f;
    // Linear spring: −c/k rather than 0/0.
    const float w = -10000.0f, h = 3.0f, mid = -0.5f;
    const float c = w * h / (h - mid) * 0.25f;
    EXPECT_NEAR(TrailerStaticSag(w, h, mid, k, 0.0f), -c / k, 1e-6f);
    EXPECT_TRUE(std::isfinite(TrailerStaticSag(w, h, mid, k, 0.0f)));
    // Progressive spring: the root of p·k·x² + k·x + c = 0.
    const float p = 2.0f;
    const float x = TrailerStaticSag(w, h, mid, k, p);
    EXPECT_NEAR(p * k * x * x + k * x + c, 0.0f, 1e-2f);
    // No weight, a mount at the front axle's plane or behind the axles: no sag.
    EXPECT_EQ(TrailerStaticSag(1.0f, h, mid, k, p), 0.0f);
    EXPECT_EQ(TrailerStaticSag(w, 0.0f, mid, k, p), 0.0f);
    EXPECT_EQ(TrailerStaticSag(w, 0.4f, 0.5f, k, p), 0.0f);
}

struct Entity : IDynamicsEntity {
    explicit Entity(UCOM::Object* owner) : IDynamicsEntity(owner) {}
};

bool Hitched(const IVehicle*, TrailerHitch* out)
{
    out->connected = true;
    out->mountZ = 3.0f;
    return true;
}

class ChassisTrailerCar : public LightChassisFixture {
protected:
    void TearDown() override
    {
        TrailerCoupling::Install(installed.joint, installed.hitch);
        Dynamics::Articulation::ResetForTests();
        entity.reset(); // an interface of the car: it goes before the car does
        LightChassisFixture::TearDown();
    }
    ChassisTrailer* Make()
    {
        car->body.position = {0, HeightFor(0.04f), 0};
        entity = std::make_unique<Entity>(car->owner);
        chassis = Build<ChassisTrailer>("ChassisTrailer", GetBehaviorMechanics().suspension);
        return chassis;
    }
    std::unique_ptr<Entity> entity;
    ChassisTrailer* chassis = nullptr;
    // The program's answers, put back after each test; the tests start from the defaults.
    TrailerCoupling::Answers installed = TrailerCoupling::Install(nullptr, nullptr);
};

TEST_F(ChassisTrailerCar, WithoutItsTractorEveryWheelIsBrakedAndGripless)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_STREQ(chassis->GetName(), "ChassisUnknown");
    car->input.gas = 1.0f; // no driver: ignored
    car->body.velocity = {0, 0, 5.0f};
    chassis->OnTaskSimulate(kDt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chassis->GetWheel(i).brake, 1.0f) << i;
        EXPECT_EQ(chassis->GetWheel(i).handbrake, 1.0f) << i;
        EXPECT_EQ(chassis->GetWheelGrip(i), 0.0f) << i;
        EXPECT_EQ(chassis->GetWheelAngularVelocity(i), 0.0f) << i;
    }
    EXPECT_LT(car->body.force.z, 0.0f); // the held wheels drag the trailer back

    // Coupled to a tractor's body by a joint: the wheels roll free.
    TestCar* tractor = new TestCar;
    Entity tractorBody(static_cast<UCOM::Object*>(static_cast<Sim::Object*>(tractor)));
    ASSERT_NE(Dynamics::Articulation::CreateJoint(&tractorBody, bVector3{0, 0, -2}, entity.get(), bVector3{0, 0, 3}, 0), 0);
    car->body.Clear();
    chassis->OnTaskSimulate(kDt);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chassis->GetWheel(i).brake, 0.0f) << i;
        EXPECT_EQ(chassis->GetWheelGrip(i), 1.0f) << i;
        EXPECT_NEAR(chassis->GetWheelAngularVelocity(i) * chassis->GetWheel(i).radius, 5.0f, 0.05f) << i;
    }
    Dynamics::Articulation::RemoveJoints(&tractorBody);
}

TEST_F(ChassisTrailerCar, AnUncoupledTrailerSettlesAndSkidsToAStop)
{
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 240; ++i) {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
    }
    EXPECT_EQ(chassis->GetNumWheelsOnGround(), 4);
    EXPECT_LT(std::fabs(car->body.velocity.y), 0.05f);
    car->body.velocity.z = 8.0f;
    int ticks = 0;
    while (car->body.velocity.z > 0.05f && ticks < 600) {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
        ++ticks;
    }
    EXPECT_LT(ticks, 600);
    EXPECT_LT(std::fabs(car->body.velocity.x), 0.1f);
}

TEST_F(ChassisTrailerCar, TheCentreOfMassFollowsTheRideHeightAndHalfTheBody)
{
    ASSERT_NE(Make(), nullptr);
    chassis->OnTaskSimulate(kDt);
    EXPECT_NEAR(car->body.centre.y, -(0.5f * 0.6f + 6.0f * 0.0254f), 1e-5f);
    EXPECT_EQ(car->body.centre.z, 0.0f);
}

TEST_F(ChassisTrailerCar, OnAConnectedHitchTheSagCountsTheHitchLoad)
{
    ASSERT_NE(Make(), nullptr);
    const float k = 150.0f * 12.0f * 14.5939f;
    const float weight = -kMass * 9.81f;
    // Alone: the weight-bias rule with a linear spring.
    EXPECT_NEAR(chassis->GetStaticCompression(0, weight), 0.5f * 0.5f * kMass * 9.81f / k, 1e-6f);
    TrailerCoupling::Install(nullptr, &Hitched);
    const float mid = 0.5f * (1.3f + (1.3f - 2.6f));
    EXPECT_NEAR(chassis->GetStaticCompression(0, weight), TrailerStaticSag(weight, 3.0f, mid, k, 0.0f), 1e-6f);
    EXPECT_EQ(chassis->GetStaticCompression(0, 10.0f), 0.0f);
}

} // namespace

namespace {

// A car whose car_tuning record holds none of the chassis figures: no springs, no wheelbase, no
// tyre size, no curves.
class EmptyTuningCar : public LightChassisFixture {
protected:
    std::vector<TuningField> Tuning() const override { return {{"unrelated", {1.0f}}}; }
};

TEST_F(EmptyTuningCar, EveryLighterChassisStaysFiniteWithoutItsFigures)
{
    const char* names[] = {"ChassisSimple", "ChassisSpline", "ChassisTraffic", "ChassisTrailer"};
    for (const char* name : names) {
        car = std::make_unique<Car>(true);
        car->body.position = {0, 0.7f, 0};
        car->body.velocity = {1.0f, 0.0f, 10.0f};
        car->input.gas = 1.0f;
        car->input.steering = 0.5f;
        car->gearbox->drive = 500.0f;
        Behavior* b = Build<Behavior>(name, GetBehaviorMechanics().suspension);
        ASSERT_NE(b, nullptr) << name;
        for (int i = 0; i < 120; ++i) {
            b->OnTaskSimulate(kDt);
            car->body.Integrate(kDt);
        }
        const bVector3& p = car->body.position;
        const bVector3& v = car->body.velocity;
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << name;
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << name;
        auto* chassis = dynamic_cast<IChassis*>(b);
        ASSERT_NE(chassis, nullptr) << name;
        for (int w = 0; w < 4; ++w) {
            EXPECT_TRUE(std::isfinite(chassis->GetWheelAngularVelocity(w))) << name << " " << w;
            EXPECT_TRUE(std::isfinite(chassis->GetWheelLoad(w))) << name << " " << w;
        }
        behavior.reset();
    }
}

class LightChassisKinds : public LightChassisFixture {};

TEST_F(LightChassisKinds, EachKindAnswersItsMountsAndSettlesByItsStaticCompression)
{
    const char* names[] = {"ChassisSimple", "ChassisSpline", "ChassisTraffic", "ChassisTrailer"};
    const float weight = -kMass * 9.81f;
    // 150 lb/in, linear, half the weight on each axle: a quarter of the weight per wheel.
    const float expected = 0.25f * kMass * 9.81f / (150.0f * 12.0f * 14.5939f);
    for (const char* name : names) {
        car = std::make_unique<Car>(true);
        auto* chassis = dynamic_cast<IChassis*>(Build<Behavior>(name, GetBehaviorMechanics().suspension));
        ASSERT_NE(chassis, nullptr) << name;
        bVector3 mount{0, 0, 0};
        EXPECT_FALSE(chassis->GetWheelMount(4, &mount)) << name;
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(chassis->GetWheelMount(i, &mount)) << name;
            EXPECT_EQ(mount.x > 0.0f, (i & 1) != 0) << name << " " << i; // right wheels on +x
            EXPECT_EQ(mount.z > 0.0f, i < 2) << name << " " << i;        // front wheels ahead
            EXPECT_NEAR(chassis->GetWheelStaticCompression(i, weight), expected, 1e-5f) << name << " " << i;
        }
        behavior.reset();
    }
    // Where the car's springs settle on flat ground: the simplified car rests at that compression.
    car = std::make_unique<Car>(true);
    car->body.position = {0, HeightFor(0.02f), 0};
    auto* simple = Build<ChassisSimple>("ChassisSimple", GetBehaviorMechanics().suspension);
    ASSERT_NE(simple, nullptr);
    for (int i = 0; i < 240; ++i) {
        simple->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
    }
    EXPECT_NEAR(car->body.position.y, HeightFor(expected), 0.1f * expected);
}

TEST_F(LightChassisKinds, WheelRecordsComeFromTheSmallBlockAllocatorAndGoBackWithTheChassis)
{
    const struct {
        const char* name;
        size_t record;
    } kinds[] = {{"ChassisSimple", sizeof(SimpleWheel)},
                 {"ChassisSpline", sizeof(SplineWheelState)},
                 {"ChassisTraffic", sizeof(TrafficWheel)},
                 {"ChassisTrailer", sizeof(TrafficWheel)}};
    for (const auto& k : kinds) {
        ASSERT_LE(k.record, FastMem::kMaxSmallSize) << k.name;
        const int cls = FastMem::ClassOf(k.record);
        ASSERT_NE(Build<Behavior>(k.name, GetBehaviorMechanics().suspension), nullptr) << k.name;
        const size_t built = gFastMem.FreeCount(cls);
        behavior.reset();
        const size_t freed = gFastMem.FreeCount(cls);
        EXPECT_EQ(freed, built + 4) << k.name;
        // The next chassis takes its four records back from the free blocks.
        ASSERT_NE(Build<Behavior>(k.name, GetBehaviorMechanics().suspension), nullptr) << k.name;
        EXPECT_EQ(gFastMem.FreeCount(cls), freed - 4) << k.name;
        behavior.reset();
    }
}

} // namespace
