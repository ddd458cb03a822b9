// The simplified chassis: its steering and brake rules, the per-wheel force model, and a car on
// flat ground that settles, holds still when parked and obeys the cinematic's wheel locks.
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/ChassisAids.h"
#include "game/engine/sim/SurfaceData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "LightChassisTestSupport.h"

namespace {

using namespace light_chassis_test;

TEST(ChassisSimpleRules, FrontWheelAngleGrowsFromFortyFiveToSixtyDegreesOffTheGas)
{
    struct Case {
        float steering, gas, brake, handbrake, degrees;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 0.0f, 60.0f},  // no gas: the full angle
        {1.0f, 1.0f, 0.0f, 0.0f, 45.0f},  // full gas, no brakes
        {1.0f, 1.0f, 1.0f, 0.0f, 60.0f},  // braking opens the angle again
        {-1.0f, 1.0f, 0.0f, 0.5f, -52.5f}, // half handbrake, steering left
        {0.5f, 0.5f, 0.0f, 0.0f, 26.25f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(SimpleSteeringDegrees(c.steering, c.gas, c.brake, c.handbrake), c.degrees, 1e-4f)
            << c.steering << " " << c.gas << " " << c.brake << " " << c.handbrake;
}

TEST(ChassisSimpleRules, TheInsideFrontWheelTurnsFurtherThanTheOutside)
{
    const float wheelbase = 2.6f, track = 1.6f;
    float left = 0.0f, right = 0.0f;
    SimpleWheelAngles(30.0f, wheelbase, track, &left, &right);
    const float e = 30.0f * 3.1415927f / 180.0f;
    EXPECT_NEAR(right, e, 1e-5f); // turning right: the right wheel is inside
    EXPECT_NEAR(left, e * wheelbase / (e * track + wheelbase), 1e-5f);
    SimpleWheelAngles(-30.0f, wheelbase, track, &left, &right);
    EXPECT_NEAR(left, -e, 1e-5f);
    EXPECT_NEAR(right, -e * wheelbase / (e * track + wheelbase), 1e-5f);
    SimpleWheelAngles(0.0f, wheelbase, track, &left, &right);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
}

TEST(ChassisSimpleRules, FrontBrakesGainAQuarterOfTheirTorqueBy250MphRearBrakesAlwaysFull)
{
    struct Case {
        int axle;
        float mph, expected;
    };
    const float full = 1000.0f * 1.3558f;
    const Case cases[] = {
        {0, 0.0f, 0.0f}, {0, 125.0f, 0.125f * full}, {0, 250.0f, 0.25f * full}, {0, 400.0f, 0.25f * full},
        {1, 0.0f, full}, {1, 250.0f, full},
    };
    for (const Case& c : cases) {
        SimpleWheel w;
        w.axle = c.axle;
        w.brake = 1.0f;
        SimpleWheelInput in;
        in.longitudinalVelocity = 20.0f; // rolling: the curves apply
        in.load = 3000.0f;
        in.speedMph = c.mph;
        in.brakeCurve = 1000.0f;
        EXPECT_NEAR(SimpleBrakeTorque(w, in), c.expected, 1e-2f) << c.axle << " " << c.mph;
    }
    // Below 1 m/s the torque follows the load and the creeping speed instead.
    SimpleWheel w;
    w.brake = 0.5f;
    w.radius = 0.3f;
    SimpleWheelInput in;
    in.longitudinalVelocity = -0.5f;
    in.load = 3000.0f;
    EXPECT_NEAR(SimpleBrakeTorque(w, in), 0.5f * 3000.0f * 0.5f * 0.3f, 1e-3f);
}

TEST(ChassisSimpleRules, AHandbrakeTurnAboveOneMetrePerSecondLocksTheRearWheels)
{
    struct Case {
        int axle;
        float speed;
        bool locked;
    };
    const Case cases[] = {{1, 10.0f, true}, {1, 0.8f, false}, {0, 10.0f, false}};
    for (const Case& c : cases) {
        SimpleWheel w;
        w.axle = c.axle;
        w.radius = 0.33f;
        w.handbrake = 1.0f;
        w.omega = c.speed / w.radius;
        w.load = 3000.0f;
        SimpleWheelInput in;
        in.longitudinalVelocity = c.speed;
        in.lateralVelocity = 2.0f;
        in.vehicleSpeed = c.speed;
        in.load = 3000.0f;
        in.dt = kDt;
        in.speedMph = c.speed * 2.23699f;
        in.handbrakeCurve = 800.0f;
        StepSimpleWheel(&w, in);
        EXPECT_EQ(w.locked, c.locked) << c.axle << " " << c.speed;
        if (c.locked) {
            EXPECT_EQ(w.omega, 0.0f);
            // Next tick the stopped wheel slides: its force points against the sliding contact.
            StepSimpleWheel(&w, in);
            EXPECT_NEAR(w.slipSpeed, -c.speed, 1e-5f);
            EXPECT_LT(w.longitudinalForce, 0.0f);
            EXPECT_LT(w.lateralForce, 0.0f);
        }
    }
}

TEST(ChassisSimpleRules, TheForcesStayInsideTheFrictionCircle)
{
    SimpleWheel w;
    w.axle = 1;
    w.radius = 0.3f;
    w.load = 4000.0f;
    w.torqueSum = 1e5f; // far more drive than the tyre can carry
    SimpleWheelInput in;
    in.longitudinalVelocity = 20.0f;
    in.lateralVelocity = 5.0f;
    in.vehicleSpeed = 20.0f;
    in.load = 4000.0f;
    in.dt = kDt;
    in.grip = 1.2f;
    in.slipFactor = 0.0f;
    StepSimpleWheel(&w, in);
    const float limit = 4000.0f * 1.2f;
    EXPECT_NEAR(std::hypot(w.longitudinalForce, w.lateralForce), limit, 1.0f);
    EXPECT_NEAR(w.forceRatio, 3.0f, 1e-5f); // clamped at 3
    EXPECT_GT(w.longitudinalForce, 0.0f);
    EXPECT_LT(w.lateralForce, 0.0f);
    // A free-rolling wheel turns with the road.
    EXPECT_NEAR(w.omega, 20.0f / 0.3f, 1e-3f);
}

TEST(ChassisSimpleRules, AWheelWithoutLoadSpinsUpOnItsTorqueOnly)
{
    SimpleWheel w;
    w.radius = 0.3f;
    w.torqueSum = 50.0f;
    w.omega = 10.0f;
    w.load = 100.0f; // carried last tick: ω is kept
    SimpleWheelInput in;
    in.longitudinalVelocity = 5.0f;
    in.dt = 0.1f;
    StepSimpleWheel(&w, in);
    EXPECT_NEAR(w.omega, 10.0f + 50.0f / 10.0f * 0.1f, 1e-5f);
    EXPECT_EQ(w.load, 0.0f);
    EXPECT_EQ(w.longitudinalForce, 0.0f);
}

class ChassisSimpleCar : public LightChassisFixture {
protected:
    ChassisSimple* Make()
    {
        chassis = Build<ChassisSimple>("ChassisSimple", GetBehaviorMechanics().suspension);
        return chassis;
    }
    void Tick()
    {
        chassis->OnTaskSimulate(kDt);
        car->body.Integrate(kDt);
    }
    ChassisSimple* chassis = nullptr;
};

TEST_F(ChassisSimpleCar, TheFactoryBuildsItByNameAndOnlyRacingClassesDraft)
{
    const int classes[] = {2, 3, 4, 6, 7, 8};
    for (int c : classes) {
        car->vehicle.driverClass = c;
        ASSERT_NE(Make(), nullptr);
        EXPECT_STREQ(chassis->GetName(), "ChassisSimple");
        EXPECT_EQ(chassis->IsDrafter(), c == 3 || c == 6 || c == 7) << c;
        behavior.reset();
    }
}

TEST_F(ChassisSimpleCar, ARacersDraftZoneFollowsItForOthersToDraftIn)
{
    car->vehicle.driverClass = 3;
    car->vehicle.simable = car->object;
    car->body.position = {0, 1, 0};
    car->body.velocity = {0, 0, 30.0f};
    ASSERT_NE(Make(), nullptr);
    ASSERT_TRUE(chassis->IsDrafter());
    EXPECT_EQ(FindDrafter(car->object->GetHandle()), static_cast<IDrafter*>(chassis));
    RunDraftingPass(kDt);
    const DraftZone* zone = chassis->GetZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_NEAR(zone->length, DraftZoneLength(30.0f), 1e-4f);
    EXPECT_LT(zone->axis.z, -0.99f); // it opens backward
    EXPECT_TRUE(zone->Contains(bVector3{0, 1, -20.0f}));
    EXPECT_FALSE(zone->Contains(bVector3{0, 1, 20.0f}));
    // It drafts nothing itself.
    EXPECT_EQ(chassis->GetDraftAmount(), 0.0f);
    behavior.reset();
    EXPECT_EQ(FindDrafter(car->object->GetHandle()), nullptr);
}

TEST_F(ChassisSimpleCar, SettlesOnFlatGroundWithEveryWheelLoaded)
{
    car->body.position = {0, HeightFor(0.02f), 0};
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 240; ++i)
        Tick();
    EXPECT_EQ(chassis->GetWheelsOnGround(), 4);
    float load = 0.0f;
    for (int i = 0; i < 4; ++i)
        load += chassis->GetWheelLoad(i);
    EXPECT_NEAR(load, kMass * 9.81f, 0.05f * kMass * 9.81f);
    EXPECT_LT(std::fabs(car->body.velocity.y), 0.05f);
}

TEST_F(ChassisSimpleCar, DrivesForwardOnTheGearboxTorque)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 60; ++i)
        Tick();
    car->input.gas = 1.0f;
    car->gearbox->drive = 1500.0f;
    for (int i = 0; i < 60; ++i)
        Tick();
    EXPECT_GT(car->body.velocity.z, 1.0f);
    EXPECT_LT(std::fabs(car->body.velocity.x), 0.1f);
}

TEST_F(ChassisSimpleCar, AParkedCarIsStoppedDead)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 60; ++i)
        Tick();
    car->body.velocity = {0.1f, car->body.velocity.y, 0.2f};
    car->input.brake = 1.0f;
    // The brakes slow the creeping car until the stop takes the rest of its motion at once.
    bool stopped = false;
    for (int i = 0; i < 120 && !stopped; ++i) {
        chassis->OnTaskSimulate(kDt);
        stopped = car->body.velocity.x == 0.0f && car->body.velocity.z == 0.0f;
        car->body.Integrate(kDt);
    }
    EXPECT_TRUE(stopped);
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(car->body.velocity.x, 0.0f);
    EXPECT_EQ(car->body.velocity.z, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(chassis->GetWheelAngularVelocity(i), 0.0f);
}

TEST_F(ChassisSimpleCar, TheCinematicLocksBrakeTheFrontAndLockTheRear)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 60; ++i)
        Tick();
    car->input.gas = 1.0f;
    car->body.velocity = {0, 0, 15.0f};
    INISCarControl* control = nullptr;
    ASSERT_TRUE(UCOM::QueryInterface(static_cast<const UCOM::Object*>(car->owner), &control));
    control->SetWheelLocks(true, true);
    Tick();
    for (int i = 0; i < 4; ++i) {
        const SimpleWheel& w = chassis->GetWheel(i);
        EXPECT_EQ(w.brake, i < 2 ? 1.0f : 0.0f) << i;     // the pedal is up
        EXPECT_EQ(w.handbrake, i < 2 ? 0.0f : 1.0f) << i;
    }
    EXPECT_TRUE(chassis->GetWheel(2).locked);
    EXPECT_EQ(chassis->GetWheelAngularVelocity(2), 0.0f);
    EXPECT_EQ(chassis->GetWheelAngularVelocity(3), 0.0f);
    // The spin speed reaches every wheel.
    control->SetDriveSpeed(3.0f);
    EXPECT_EQ(control->GetDriveSpeed(), 3.0f);
    EXPECT_EQ(chassis->GetWheel(3).spinSpeed, 3.0f);
}

TEST_F(ChassisSimpleCar, InTheAirTheBodySpinsNoFasterThanFourRadiansPerSecond)
{
    car->body.position = {0, 5.0f, 0};
    ground.present = false;
    ASSERT_NE(Make(), nullptr);
    car->body.spin = {6.0f, 0.0f, 8.0f};
    chassis->OnTaskSimulate(kDt);
    EXPECT_NEAR(std::sqrt(car->body.spin.x * car->body.spin.x + car->body.spin.z * car->body.spin.z), 4.0f, 1e-4f);
    EXPECT_NEAR(car->body.spin.x / car->body.spin.z, 0.75f, 1e-5f); // the axis is kept
    car->body.spin = {0.0f, 3.0f, 0.0f};
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(car->body.spin.y, 3.0f);
}

TEST_F(ChassisSimpleCar, AFlightPredictsItsLandingOnceAndDropsItOnTheGround)
{
    car->body.position = {0, 20.0f, 0};
    ASSERT_NE(Make(), nullptr);
    car->body.velocity = {0, 0, 20.0f};
    chassis->OnTaskSimulate(kDt);
    bVector3 point{0, 0, 0}, normal{0, 0, 0};
    ASSERT_TRUE(chassis->GetLandingPoint(&point, &normal));
    EXPECT_NEAR(point.y, 0.0f, 1e-3f);
    EXPECT_GT(point.z, 20.0f); // ahead: about two seconds of flight at a slowing 20 m/s
    EXPECT_LT(point.z, 40.0f);
    EXPECT_NEAR(normal.y, 1.0f, 1e-6f);
    const int casts = ground.casts;
    chassis->OnTaskSimulate(kDt);
    EXPECT_EQ(ground.casts, casts); // kept for the flight
    car->body.position = {0, HeightFor(0.05f), 0};
    car->body.velocity = {0, 0, 0};
    Tick();
    Tick();
    EXPECT_FALSE(chassis->GetLandingPoint(&point, &normal));
}

TEST_F(ChassisSimpleCar, ANoseHighFlightIsPitchedDownToMeetTheGroundUnlessWrecked)
{
    // Nose 15 degrees up, flying level at 20 m/s above flat ground.
    const float c = std::cos(15.0f * 3.14159265f / 180.0f), s = std::sin(15.0f * 3.14159265f / 180.0f);
    car->body.orientation = bMatrix4{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}, {0, 0, 0, 1}};
    car->body.position = {0, 20.0f, 0};
    ASSERT_NE(Make(), nullptr);
    // A wrecked car tumbles: no landing help, only the other forces of the tick.
    car->vehicle.wrecked = true;
    car->body.velocity = {0, 0, 20.0f};
    car->body.Clear();
    chassis->OnTaskSimulate(kDt);
    bVector3 point{0, 0, 0}, normal{0, 0, 0};
    EXPECT_FALSE(chassis->GetLandingPoint(&point, &normal));
    const bVector3 others = car->body.torque;
    // The same flight not wrecked adds the turn toward the landing ground.
    car->vehicle.wrecked = false;
    car->body.Clear();
    chassis->OnTaskSimulate(kDt);
    ASSERT_TRUE(chassis->GetLandingPoint(&point, &normal));
    const bVector3 expected =
        LandingAlignTorque({1, 0, 0}, {0, c, -s}, {0, s, c}, {0, 1, 0}, 20.0f, car->body.inertia);
    EXPECT_GT(expected.x, 0.0f); // about the right axis, nose down
    EXPECT_NEAR(car->body.torque.x - others.x, expected.x, 1e-3f * std::fabs(expected.x));
    EXPECT_EQ(expected.z, 0.0f); // a pitched car is not rolled
    EXPECT_NEAR(car->body.torque.z - others.z, 0.0f, 1e-3f * std::fabs(expected.x));
    // A level car gets none.
    EXPECT_EQ(LandingAlignTorque({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, 20.0f, car->body.inertia).x, 0.0f);
}

TEST_F(ChassisSimpleCar, ASlowScrapeAlongABarrierAheadLeavesASteeringNudge)
{
    ASSERT_NE(Make(), nullptr);
    struct Case {
        uint32_t kind;
        bVector3 normal, point, velocity;
        float nudge; // expected; NAN keeps the previous one
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {2, {0.6f, 0, -0.8f}, {0, 0, 2.0f}, {0, 0, 5}, 1.0f - 0.6f},   // ahead, facing back, slow
        {2, {-s, 0, -s}, {0, 0, 2.0f}, {0, 0, 5}, -1.0f + s},
        {2, {0.6f, 0, -0.8f}, {0, 0, 2.0f}, {0, 0, 9}, NAN},           // too fast
        {2, {0.6f, 0, -0.8f}, {0, 0, 1.0f}, {0, 0, 5}, NAN},           // not far enough ahead
        {2, {0.6f, 0, 0.8f}, {0, 0, 2.0f}, {0, 0, 5}, NAN},            // not against the forward axis
        {2, {0.6f, 0.2f, -0.77f}, {0, 0, 2.0f}, {0, 0, 5}, NAN},       // not horizontal
        {1, {0.6f, 0, -0.8f}, {0, 0, 2.0f}, {0, 0, 5}, NAN},           // another car
    };
    float expected = 0.0f;
    for (const Case& c : cases) {
        Sim::Collision::Info info{};
        info.kindFlags = c.kind;
        info.normal = c.normal;
        info.contactPoint = c.point;
        info.velocity1 = c.velocity;
        chassis->OnCollision(info);
        if (!std::isnan(c.nudge))
            expected = c.nudge;
        EXPECT_NEAR(chassis->GetCollisionNudge(), expected, 1e-5f) << c.kind << " " << c.normal.x;
    }
}

TEST_F(ChassisSimpleCar, SurfaceGripFollowsTheRearSlipAgainstTheSteering)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 30; ++i)
        Tick();
    car->body.velocity = {3.0f, 0.0f, 15.0f}; // sliding to the right
    car->input.gas = 1.0f;
    car->input.steering = 1.0f;
    chassis->OnTaskSimulate(kDt);
    float rearSlip[2] = {chassis->GetWheel(2).slipAngle, chassis->GetWheel(3).slipAngle};
    ASSERT_NE(rearSlip[0], 0.0f);
    chassis->OnTaskSimulate(kDt);
    // e = rear slip (degrees) × steering, against the 45-degree full lock at full gas.
    for (int i = 0; i < 4; ++i) {
        const float e = rearSlip[i & 1] * 360.0f * 1.0f;
        const float f = std::clamp(e / 45.0f, 0.0f, 1.0f), g = std::clamp(-e / 45.0f, 0.0f, 1.0f);
        const float expected = i < 2 ? 1.0f - 0.1f * f + 0.4f * g : 1.0f + 0.4f * f - 0.1f * g;
        EXPECT_NEAR(chassis->GetWheel(i).surfaceGrip, expected, 1e-5f) << i;
    }
}

// What the drawing feed reads of each wheel: the surface record its probe stands on (the face's own,
// "null" for a face naming none, "unknown" for one the surface class lacks), its lateral contact
// velocity and the slip-speed limit it keeps.
TEST_F(ChassisSimpleCar, TheWheelsReportTheirSurfaceSideSpeedAndSlipLimitToTheDrawingFeed)
{
    constexpr uint32_t kTarmac = 0x6A720001u;
    db->AddClass(SurfaceData::kClassKey, {{Attrib::StringToKey("grip"), 0}});
    db->AddCollection(SurfaceData::kClassKey, Attrib::StringToKey("null"));
    db->AddCollection(SurfaceData::kClassKey, Attrib::StringToKey("unknown"));
    db->AddCollection(SurfaceData::kClassKey, kTarmac);
    struct Unbind {
        ~Unbind() { SurfaceData::Shutdown(); }
    } unbind;
    ASSERT_TRUE(SurfaceData::Init());
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    const IChassis* ic = chassis;
    const uint32_t kNull = Attrib::StringToKey("null"), kUnknown = Attrib::StringToKey("unknown");
    for (const auto& [face, expected] :
         {std::pair{kTarmac, kTarmac}, std::pair{0u, kNull}, std::pair{0x6A72FFFFu, kUnknown}}) {
        SCOPED_TRACE(face);
        ground.surface = face;
        Tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Attrib::Collection::GetKey(ic->GetWheelSurfaceCollection(i)), expected) << i;
    }
    ground.surface = kTarmac;
    for (int i = 0; i < 30; ++i)
        Tick();
    car->body.velocity = {3.0f, 0.0f, 15.0f}; // sliding to the right
    car->input.gas = 1.0f;
    chassis->OnTaskSimulate(kDt);
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(chassis->GetWheel(i).lateralVelocity, 0.0f) << i;
        EXPECT_EQ(ic->GetWheelLateralSpeed(i), chassis->GetWheel(i).lateralVelocity) << i;
        EXPECT_EQ(ic->GetWheelSlipSpeedLimit(i), chassis->GetWheel(i).slipSpeedLimit) << i;
    }
}

// The drawing feed spins and lifts each wheel from its radius and compression, and the spike strip
// sizes its tyre box by the radius: all read through the chassis interface.
TEST_F(ChassisSimpleCar, TheWheelsAnswerTheirRadiusAndCompressionThroughTheChassisInterface)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 120; ++i)
        Tick();
    const IChassis* ic = chassis;
    // 18-inch rims with 245/40 tyres: (18 × 0.0254 + 2 × 0.245 × 0.40) / 2.
    const float radius = (18.0f * 0.0254f + 2.0f * 0.245f * 0.40f) / 2.0f;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ic->GetWheelRadius(i), chassis->GetWheel(i).radius) << i;
        EXPECT_NEAR(ic->GetWheelRadius(i), radius, 1e-3f) << i;
        ASSERT_GT(chassis->GetWheel(i).probe.compression, 0.0f) << i;
        EXPECT_EQ(ic->GetWheelCompression(i), chassis->GetWheel(i).probe.compression) << i;
    }
}

// The drawing feed turns the front wheels by the chassis interface's steering angle, which is in
// turns: full right lock at full gas is 45 degrees on the inside wheel, an eighth of a turn.
TEST_F(ChassisSimpleCar, TheSteeringAngleReachesTheChassisInterfaceInTurns)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    car->input.steering = 1.0f;
    car->input.gas = 1.0f;
    Tick();
    const IChassis* ic = chassis;
    EXPECT_NEAR(ic->GetSteerAngle(1), 0.125f, 1e-5f); // the right wheel is inside
    EXPECT_GT(ic->GetSteerAngle(0), 0.0f);
    EXPECT_LT(ic->GetSteerAngle(0), 0.125f);
    EXPECT_EQ(ic->GetSteerAngle(2), 0.0f);
    EXPECT_EQ(ic->GetSteerAngle(3), 0.0f);
}

TEST_F(ChassisSimpleCar, TheCarsCollisionsReachTheChassis)
{
    Sim::Collision::CreateTable();
    car->vehicle.simable = car->object;
    ASSERT_NE(Make(), nullptr);
    Sim::Collision::Info info{};
    info.kindFlags = 2;
    info.normal = {0.6f, 0, -0.8f};
    info.contactPoint = {0, 0, 2.0f};
    info.body1 = car->object->GetHandle();
    Sim::Collision::Dispatch(info);
    EXPECT_NEAR(chassis->GetCollisionNudge(), 0.4f, 1e-5f);
    behavior.reset();
    EXPECT_EQ(Sim::Collision::RecordCount(), 0); // it left the table with the chassis
    Sim::Collision::FreeTable();
}

TEST_F(ChassisSimpleCar, AZeroStepDoesNothing)
{
    car->body.position = {0, HeightFor(0.04f), 0};
    ASSERT_NE(Make(), nullptr);
    car->input.gas = 1.0f;
    // The step runs with everything present...
    chassis->OnTaskSimulate(kDt);
    EXPECT_NE(car->body.force.y, 0.0f);
    car->body.Clear();
    // ...and not at all for a zero step.
    chassis->OnTaskSimulate(0.0f);
    EXPECT_EQ(car->body.force.y, 0.0f);
}

} // namespace

namespace {

TEST(LightChassisWheels, TheRadiusIsHalfTheTyreDiameterButNeverBelowATenthOfAMetre)
{
    struct Case {
        float diameter, radius;
    };
    const Case cases[] = {{0.66f, 0.33f}, {0.2f, 0.1f}, {0.15f, 0.1f}, {0.0f, 0.1f}, {-1.0f, 0.1f}};
    for (const Case& c : cases)
        EXPECT_EQ(SplineWheel::RadiusFromDiameter(c.diameter), c.radius) << c.diameter;
}

TEST(LightChassisWheels, TheSlipRatioIsSignedByTheRoadSpeedAndSafeAtStandstill)
{
    EXPECT_NEAR(SplineWheel::SlipRatio(0.3f, 40.0f, 10.0f), 0.2f, 1e-5f);
    EXPECT_NEAR(SplineWheel::SlipRatio(0.3f, -40.0f, -10.0f), 0.2f, 1e-5f);
    EXPECT_EQ(SplineWheel::SlipRatio(0.3f, 10.0f, 0.0f), 0.0f);
}

TEST(LightChassisWheels, TheMountingPointsSitAtTheAxlesInsideTheTrack)
{
    SplineWheel::Tuning t;
    t.trackWidth[0] = 1.6f, t.trackWidth[1] = 1.5f;
    t.tireWidth[0] = 200.0f, t.tireWidth[1] = 300.0f;
    t.frontAxleZ = 1.3f, t.wheelbase = 2.6f;
    const bVector3 expected[4] = {{-0.7f, -0.6f, 1.3f}, {0.7f, -0.6f, 1.3f}, {-0.6f, -0.6f, -1.3f}, {0.6f, -0.6f, -1.3f}};
    for (int i = 0; i < 4; ++i) {
        const bVector3 m = t.Mount(i, 0.6f);
        EXPECT_NEAR(m.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(m.y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(m.z, expected[i].z, 1e-5f) << i;
    }
}

} // namespace
