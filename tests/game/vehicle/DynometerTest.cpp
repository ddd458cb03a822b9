// The dynamometer: its power reading step, the result table, the phase entries, a whole scripted
// run from set-up to the report, and a run cut short by unloading.
#include "game/vehicle/Dynometer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LightChassisTestSupport.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/PellianHandler.h"
#include "game/vehicle/ForcedInduction.h"

namespace {

using namespace light_chassis_test;

TEST(DynoReadingStep, KeepsThePreviousResultUnlessAValueAboveItComesPast5252Rpm)
{
    struct Case {
        float a, b, p, d, expected;
    };
    const Case cases[] = {
        {300, 6000, 300, 5000, 300},                                        // a = p
        {250, 7000, 300, 6000, 300},                                        // a < p
        {400, 5252, 300, 6000, 300},                                        // b not above 5252
        {400, 6000, 300, 5000, 400.0f / 5252 * 5000 * (1 - 1000.0f / 9032)}, // d below 5252
        {400, 6000, 399, 1000, 400.0f / 5252 * 1000 * (1 - 5000.0f / 9032)}, // below p, still taken
        {400, 6500, 300, 6000, std::max(400.0f / 5252 * 6000 * (1 - 500.0f / 9032), (500.0f / 13019 + 1) * 400)},
    };
    for (const Case& c : cases) {
        float reference = 0.0f;
        EXPECT_NEAR(Physics::Info::DynoReadingStep(c.a, c.b, c.p, c.d, 7500, 7000, &reference), c.expected, 1e-2f)
            << c.a << " " << c.b << " " << c.p << " " << c.d;
        EXPECT_LE(reference, c.d);
    }
    float reference = 0.0f;
    Physics::Info::DynoReadingStep(1, 1, 1, 9000, 7500, 7000, &reference);
    EXPECT_NEAR(reference, (7500 + 7000) * 0.5f * 0.98f - 134, 1e-2f);
}

float gNow = 0.0f;
float TestClock() { return gNow; }
std::vector<MDynoResults> gReports;
void RecordReport(MDynoResults* m) { gReports.push_back(*m); }

using DynoPlayer = simtest::QuietPlayer;

// A car driven by a player; its player record lives on a side object.
class DynoCar : public TestCar {
public:
    IPlayer* GetPlayer() override { return player; }
    IPlayer* player = nullptr;
};

struct DynoEngine : IEngine {
    explicit DynoEngine(UCOM::Object* owner) : IEngine(owner) {}
    void MatchSpeed(float) override {}
    float GetNitrousLevel() const override { return 0.0f; }
    bool HasNitrous() const override { return false; }
    float GetRPM() const override { return rpm; }
    float rpm = 1000.0f;
};

struct Shifter : ITransmission {
    explicit Shifter(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    bool Shift(int g, bool) override
    {
        shifts.push_back(g);
        gear = g;
        return true;
    }
    float GetDriveTorque() const override { return torque; }
    int gear = 1;
    float torque = 400.0f;
    std::vector<int> shifts;
};

struct DynoWheels : IChassis {
    explicit DynoWheels(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return &zero; }
    void MatchSpeed(float, bool) override {}
    bVector3 zero{0, 0, 0};
};

struct Blocker : IInputPlayer {
    explicit Blocker(UCOM::Object* owner) : IInputPlayer(owner) {}
    void BlockInput(bool block) override { blocks.push_back(block); }
    std::vector<bool> blocks;
};

struct Turbo : IInductable {
    explicit Turbo(UCOM::Object* owner) : IInductable(owner) {}
    int32_t GetInductionType() const override { return 1; }
    float GetSpool() const override { return 1.0f; }
    float GetBoostPressure() const override { return 1.0f; }
    float GetMaxBoost() const override { return 1.0f; }
    bool HasBlowOff() const override { return false; }
    bool HasThrottleResponse() const override { return false; }
    float GetTorqueGain() const override { return 0.5f; }
    float GetResponse() const override { return 1.0f; }
    bool IsBlowingOff() const override { return false; }
    bool IsSpooled() const override { return true; }
};

std::vector<TuningField> DynoTuning()
{
    return {{"torque", {1000, 200, 3000, 300, 4500, 350, 6000, 320, 7000, 280}},
            {"red_line", {7000}},
            {"max_rpm", {7500}}};
}

class DynometerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        gNow = 0.0f;
        gReports.clear();
        Dynometer::SetClock(&TestClock);
        Dynometer::SetReportSink(&RecordReport);
        db = MakeCarTuningDatabase(DynoTuning());
        car = new DynoCar;
        owner = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        vehicle = std::make_unique<Vehicle>(owner);
        input = std::make_unique<TestInput>(owner);
        body = std::make_unique<Body>(owner);
        collision = std::make_unique<CollisionBody>(owner);
        engine = std::make_unique<DynoEngine>(owner);
        gearbox = std::make_unique<Shifter>(owner);
        wheels = std::make_unique<DynoWheels>(owner);
        blocker = std::make_unique<Blocker>(owner);
        player = std::make_unique<DynoPlayer>(owner);
        car->player = player.get();
        body->position = {5, 0.5f, -3};
    }
    void TearDown() override
    {
        dyno.reset();
        blocker.reset();
        wheels.reset();
        gearbox.reset();
        engine.reset();
        collision.reset();
        body.reset();
        input.reset();
        vehicle.reset();
        player.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
        Dynometer::SetClock(nullptr);
        Dynometer::SetReportSink(nullptr);
    }
    Dynometer* Make()
    {
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString("Dynometer");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().dynometer};
        dyno.reset(dynamic_cast<Dynometer*>(Behavior::Factory::CreateInstance(key, params)));
        return dyno.get();
    }
    // One step: the dynamometer, then a car whose speed follows gas (in gear) and brake, capped at
    // `top` mph, and whose engine revs up under gas in neutral.
    void Step(float top = 120.0f)
    {
        const float dt = 0.05f;
        gNow += dt;
        dyno->OnTaskSimulate(dt);
        const float ms = 0.44704f;
        const float drive = gearbox->gear >= 2 ? input->gas * 6.0f : 0.0f;
        float v = vehicle->speed + (drive - input->brake * 12.0f) * dt;
        v = std::clamp(v, 0.0f, top * ms);
        if (input->brake > 0.0f && v < 0.3f)
            v = 0.0f;
        vehicle->speed = v;
        engine->rpm = gearbox->gear == 1 ? std::min(engine->rpm + 200.0f * input->gas, 7000.0f) : 3000.0f + v * 60.0f;
        if (gearbox->gear >= 2 && v > 20.0f)
            gearbox->gear = 4; // the automatic box is in a high gear once moving fast
    }

    DynoCar* car = nullptr;
    UCOM::Object* owner = nullptr;
    std::unique_ptr<TestAttributeDatabase> db;
    std::unique_ptr<Vehicle> vehicle;
    std::unique_ptr<TestInput> input;
    std::unique_ptr<Body> body;
    std::unique_ptr<CollisionBody> collision;
    std::unique_ptr<DynoEngine> engine;
    std::unique_ptr<Shifter> gearbox;
    std::unique_ptr<DynoWheels> wheels;
    std::unique_ptr<Blocker> blocker;
    std::unique_ptr<DynoPlayer> player;
    std::unique_ptr<Dynometer> dyno;
};

TEST_F(DynometerFixture, ClearResultsStopsAtTheEndOfTheTable)
{
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < Dynometer::kResultCount; ++i)
        dyno->SetResult(i, float(i + 1));
    // A run under way: its start time is kept beside the table and must survive the clearing.
    gNow = 7.5f;
    dyno->EnterPhase(Dynometer::kSetUp, Dynometer::kSettle);
    ASSERT_EQ(dyno->GetRunStart(), 7.5f);
    dyno->ClearResults(15, 40);
    for (int i = 0; i < Dynometer::kResultCount; ++i) {
        EXPECT_EQ(dyno->GetResult(i), i >= 15 ? 0.0f : float(i + 1)) << i;
        EXPECT_EQ((dyno->GetResultFlags() >> i) & 1u, i >= 15 ? 0u : 1u) << i;
    }
    EXPECT_EQ(dyno->GetResultFlags() >> 18, 0u);
    EXPECT_EQ(dyno->GetRunStart(), 7.5f) << "a store past the table's end";
}

// A slot outside the table stores nothing: not the run start kept right after its last slot,
// not a flag, not a slot. The last slot itself is stored.
TEST_F(DynometerFixture, SetResultStoresOnlyInsideTheTable)
{
    ASSERT_NE(Make(), nullptr);
    gNow = 3.25f;
    dyno->EnterPhase(Dynometer::kSetUp, Dynometer::kSettle);
    ASSERT_EQ(dyno->GetRunStart(), 3.25f);
    const uint32_t flags = dyno->GetResultFlags();
    for (int slot : {Dynometer::kResultCount, Dynometer::kResultCount + 1, -1}) {
        dyno->SetResult(slot, 99.0f);
        EXPECT_EQ(dyno->GetRunStart(), 3.25f) << slot;
        EXPECT_EQ(dyno->GetResultFlags(), flags) << slot;
        for (int i = 0; i < Dynometer::kResultCount; ++i) {
            EXPECT_NE(dyno->GetResult(i), 99.0f) << slot << " " << i;
        }
    }
    dyno->SetResult(Dynometer::kResultCount - 1, 5.0f);
    EXPECT_EQ(dyno->GetResult(Dynometer::kResultCount - 1), 5.0f);
    EXPECT_EQ(dyno->GetResultFlags(), flags | 1u << (Dynometer::kResultCount - 1));
}

TEST_F(DynometerFixture, TheBrakingPhaseShiftsIntoFirstOnlyFromReverseOrNeutral)
{
    ASSERT_NE(Make(), nullptr);
    gearbox->gear = 4; // third
    dyno->EnterPhase(3, 4);
    EXPECT_TRUE(gearbox->shifts.empty());
    EXPECT_EQ(dyno->GetPhase(), 4);
    gearbox->gear = 1;
    dyno->EnterPhase(4, 4);
    ASSERT_EQ(gearbox->shifts.size(), 1u);
    EXPECT_EQ(gearbox->shifts[0], 2);
    // The acceleration run starts in neutral with its figures cleared.
    dyno->SetResult(5, 1.0f);
    dyno->SetResult(13, 1.0f);
    dyno->EnterPhase(1, 2);
    EXPECT_EQ(gearbox->shifts.back(), 1);
    EXPECT_EQ(dyno->GetResult(5), 0.0f);
    EXPECT_EQ(dyno->GetResult(13), 1.0f);
}

TEST_F(DynometerFixture, AWholeRunMeasuresAndReportsToTheFrontEnd)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_FLOAT_EQ(dyno->GetLaunchRpm(), 0.0f);
    int phases[6] = {0, 0, 0, 0, 0, 0};
    bool launchedEarly = false;
    int steps = 0;
    while (gReports.empty() && steps < 20000) {
        Step();
        ++steps;
        ++phases[dyno->GetPhase()];
        if (dyno->IsLaunched() && dyno->GetPhase() == Dynometer::kAcceleration && engine->rpm < dyno->GetLaunchRpm() &&
            gearbox->gear == 1)
            launchedEarly = true;
    }
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_FALSE(launchedEarly);
    // The launch waits for the rpm of the torque curve's peak (the spline through 350 at 4500 peaks
    // a little later).
    EXPECT_GT(dyno->GetLaunchRpm(), 4400.0f);
    EXPECT_LT(dyno->GetLaunchRpm(), 5000.0f);
    for (int p = 1; p <= 4; ++p)
        EXPECT_GT(phases[p], 0) << p;
    const MDynoResults& r = gReports[0];
    EXPECT_EQ(r.type, UCrc32::HashString("MDynoResults"));
    EXPECT_EQ(r.size, 52u);
    // 6 m/s² from standstill: 60 mph in 26.82 / 6 s.
    EXPECT_NEAR(r.time0To60, 60.0f * 0.44704f / 6.0f, 0.1f);
    EXPECT_NEAR(r.time0To100, 100.0f * 0.44704f / 6.0f, 0.1f);
    EXPECT_NEAR(r.topSpeed, 120.0f, 0.5f);
    EXPECT_EQ(r.time70To150, 50.0f); // never reached 150 mph
    EXPECT_GT(r.timeQuarterMile, r.time60Ft);
    EXPECT_GT(r.speedQuarterMile, 60.0f);
    EXPECT_NEAR(r.time100To0, 100.0f * 0.44704f / 12.0f, 0.15f);
    EXPECT_GT(r.distance60To0, 0.0f);
    // The braking distances in feet: v² / 2a from 100 and 80 mph.
    const float from100 = std::pow(100.0f * 0.44704f, 2.0f) / 24.0f * 3.2808f;
    EXPECT_NEAR(dyno->GetResult(Dynometer::kBraking100), from100, 0.05f * from100);
    EXPECT_LT(dyno->GetResult(Dynometer::kBraking80), dyno->GetResult(Dynometer::kBraking100));
    EXPECT_EQ(dyno->GetResultFlags(), 0u);
    // The corrected power reading: the tuning's 350 lb·ft past 5252 rpm.
    EXPECT_GT(dyno->GetReportedPeakPower(), 0.0f);
    EXPECT_LE(dyno->GetReportedPeakPowerRpm(), (7500.0f + 7000.0f) * 0.5f * 0.98f - 134.0f);
    // The player's input was suspended once and never released during the run.
    ASSERT_FALSE(blocker->blocks.empty());
    for (bool b : blocker->blocks)
        EXPECT_TRUE(b);
    // The car was held on its spot all along.
    EXPECT_NEAR(body->position.x, 5.0f, 1e-4f);
    EXPECT_NEAR(body->position.z, -3.0f, 1e-4f);
}

TEST_F(DynometerFixture, TheInductionsGainRaisesTheBoostedTorque)
{
    Turbo turbo(owner);
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 20000 && gReports.empty(); ++i)
        Step();
    ASSERT_EQ(gReports.size(), 1u);
    // Measured: 400 N·m at the wheels is 295 lb·ft, half as much again with the gain; the report
    // raises it to 95 % of the boosted tuning peak (about 350 lb·ft).
    EXPECT_GT(dyno->GetPeakBoostedTorque(), 400.0f * 0.7376f * 1.5f);
    EXPECT_NEAR(dyno->GetPeakBoostedTorque(), 1.5f * 350.0f * 0.95f, 2.0f);
    dyno.reset();
}

TEST_F(DynometerFixture, ARunThatNeverSettlesStaysInTheTopSpeedPhase)
{
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 20000 && dyno->GetPhase() != Dynometer::kTopSpeedRun; ++i)
        Step(1e4f);
    ASSERT_EQ(dyno->GetPhase(), Dynometer::kTopSpeedRun);
    for (int i = 0; i < 400; ++i)
        Step(1e4f); // still gaining 0.67 mph a step
    EXPECT_EQ(dyno->GetPhase(), Dynometer::kTopSpeedRun);
    EXPECT_EQ(dyno->GetResult(Dynometer::kTopSpeed), 0.0f);
}

TEST_F(DynometerFixture, UnloadedMidRunItReportsReleasesTheInputAndPutsTheCarBack)
{
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 20000 && dyno->GetResult(Dynometer::kTime0To60) == 0.0f; ++i)
        Step();
    ASSERT_GT(dyno->GetResult(Dynometer::kTime0To60), 0.0f);
    vehicle->placed = {0, 0, 0};
    dyno.reset();
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_GT(gReports[0].time0To60, 0.0f);
    EXPECT_EQ(gReports[0].time70To150, 50.0f);
    EXPECT_EQ(vehicle->placed.x, 5.0f);
    EXPECT_EQ(vehicle->placed.z, -3.0f);
    ASSERT_FALSE(blocker->blocks.empty());
    EXPECT_FALSE(blocker->blocks.back());
}

TEST_F(DynometerFixture, TheResultsReachThePortYo)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    Dynometer::SetReportSink(nullptr); // the program's own delivery
    eventtest::PortInbox<MDynoResults> inbox("MDynoResults", "yo");
    ASSERT_TRUE(inbox.Registered());
    ASSERT_NE(Make(), nullptr);
    dyno->SetResult(Dynometer::kTime0To60, 4.5f);
    dyno.reset(); // unloaded with a result: it reports
    EXPECT_TRUE(inbox.got.empty()); // queued, not sent at once
    events.Drain();
    ASSERT_EQ(inbox.got.size(), 1u);
    EXPECT_EQ(inbox.got[0].size, 52u);
    EXPECT_EQ(inbox.got[0].port, UCrc32::HashString("yo"));
    EXPECT_EQ(inbox.got[0].time70To150, 50.0f);
}

TEST_F(DynometerFixture, WithoutAPlayerNothingRuns)
{
    car->player = nullptr;
    ASSERT_NE(Make(), nullptr);
    for (int i = 0; i < 200; ++i)
        Step();
    EXPECT_EQ(dyno->GetPhase(), Dynometer::kSetUp);
    dyno.reset();
    EXPECT_TRUE(gReports.empty()); // nothing measured, nothing sent
}

} // namespace
