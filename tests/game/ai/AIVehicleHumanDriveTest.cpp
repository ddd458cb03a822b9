// The player car's AI beyond the plain input: the late start, the whole automatic reverse, the
// hard brake after a coast, hydraulics, oversteer, the off-road infraction, handing the wheel to
// the AI and back, the handbrake assist's tests, the drive-to navigator kept on the road nearest
// the car and the full input-player list.
#include "game/ai/AIVehicleHuman.h"

#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AIPerpTestSupport.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/vehicle/CarTuningFixture.h"
#include "tests/game/vehicle/LightChassisTestSupport.h"
#include "game/core/UCrc32.h"
#include "game/core/debug/bDebug.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/SimableStandIn.h"
#include "game/engine/sim/SimSystem.h"
#include "game/input/ActionQueue.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct HumanCarPlayer : simtest::QuietPlayer {
    using simtest::QuietPlayer::QuietPlayer;
    int GetControllerPort() const override { return 0; }
};

struct HumanCarVehicle : IVehicle {
    explicit HumanCarVehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    float GetAbsoluteSpeed() const override { return std::fabs(speed); }
    float GetSlipAngle() const override { return slipTurns; }
    int GetDriverClass() const override { return 0; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    float speed = 0.0f;
    float slipTurns = 0.0f;
};

struct HumanCarGearbox : ITransmission {
    explicit HumanCarGearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    int GetTopGear() const override { return 7; }
    bool Shift(int g, bool) override
    {
        gear = g;
        return true;
    }
    int gear = 2;
};

// Four wheels, each on the ground or not; the surface under them is never the road.
struct HumanCarChassis : IChassis {
    explicit HumanCarChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return &origin; }
    void MatchSpeed(float, bool) override {}
    bool IsWheelOnGround(int wheel) const override { return wheel < wheelsDown; }
    bVector3 origin{0.0f, 0.0f, 0.0f};
    int wheelsDown = 4;
};

// A listed input player that does nothing (it fills the list).
struct HumanCarFiller : IInputPlayer {
    HumanCarFiller() : IInputPlayer(nullptr) {}
    void BlockInput(bool) override {}
};

std::vector<std::string>* gHumanCarDebugLines = nullptr;
bool HumanCarDebugHook(int8_t, const char* text)
{
    if (gHumanCarDebugLines != nullptr)
        gHumanCarDebugLines->emplace_back(text);
    return true;
}

class HumanCarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        car = new CarTuningFixture::TestCar;
        owner = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        player = std::make_unique<HumanCarPlayer>(nullptr);
        car->driver = player.get();
        vehicle = std::make_unique<HumanCarVehicle>(owner);
        gearbox = std::make_unique<HumanCarGearbox>(owner);
        previousGameplay = Seam<IGameplay>::Install(&gameplay);
        AIVehicleHuman::GlobalOptions() = AIVehicleHuman::Options{};
    }
    void TearDown() override
    {
        driver.reset();
        chassis.reset();
        gearbox.reset();
        vehicle.reset();
        player.reset();
        Seam<IGameplay>::Install(previousGameplay);
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    AIVehicleHuman* Make()
    {
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString("AIVehicleHuman");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        driver.reset(); // the car holds one driver AI at a time
        driver.reset(dynamic_cast<AIVehicleHuman*>(Behavior::Factory::CreateInstance(key, params)));
        if (driver != nullptr) {
            driver->OnBehaviorChange(GetBehaviorMechanics().engine); // finds the gearbox
            driver->ProcessInput();                                  // binds the queue to the port
        }
        return driver.get();
    }
    void Press(ActionID action, float value)
    {
        EXPECT_TRUE(driver->GetActionQueue()->QueueAction(QueuedAction{action, 0, value}));
        driver->ProcessInput();
    }

    TestAttributeDatabase attributes;
    perptest::TestGameplay gameplay;
    IGameplay* previousGameplay = nullptr;
    CarTuningFixture::TestCar* car = nullptr;
    UCOM::Object* owner = nullptr;
    std::unique_ptr<HumanCarPlayer> player;
    std::unique_ptr<HumanCarVehicle> vehicle;
    std::unique_ptr<HumanCarGearbox> gearbox;
    std::unique_ptr<HumanCarChassis> chassis;
    std::unique_ptr<AIVehicleHuman> driver;
};

TEST_F(HumanCarFixture, AFirstPressOfGasAfterTenSecondsIsALateStart)
{
    const struct {
        float wait;
        bool late;
    } cases[] = {{12.0f, true}, {5.0f, false}};
    for (const auto& c : cases) {
        ASSERT_NE(Make(), nullptr);
        driver->Think(c.wait);
        Press(GAMEACTION_GAS, 1.0f);
        EXPECT_TRUE(driver->IsGasPressed()) << c.wait;
        EXPECT_EQ(driver->IsLateStart(), c.late) << c.wait;
        EXPECT_EQ(static_cast<IRacer*>(driver.get())->IsLateStart(), c.late) << c.wait;
        // A new race starts the count again.
        driver->StartRace(0);
        EXPECT_FALSE(driver->IsLateStart());
        EXPECT_FALSE(driver->IsGasPressed());
    }
}

TEST_F(HumanCarFixture, TheAutomaticReverseRunsForwardsBackwardsAndToNeutral)
{
    ASSERT_NE(Make(), nullptr);
    vehicle->speed = 1.0f;
    Press(GAMEACTION_BRAKE, 1.0f);
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kReverse) << "holding the brake below 2.5 m/s reverses at once";
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 1.0f) << "the brake pedal drives backwards";
    EXPECT_FLOAT_EQ(driver->GetControlBrake(), 0.0f);
    vehicle->speed = -3.0f;
    Press(GAMEACTION_BRAKE, 0.0f);
    // Letting go of both pedals while rolling backwards slower than 5 m/s: neutral.
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kNeutral);
    gearbox->gear = AIVehicleHuman::kReverse;
    vehicle->speed = -6.0f;
    Press(GAMEACTION_BRAKE, 0.0f);
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kReverse) << "faster than 5 m/s backwards it stays in reverse";
    Press(GAMEACTION_GAS, 0.5f);
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kFirst) << "pressing gas shifts to first";
}

TEST_F(HumanCarFixture, TheGasPedalBrakesWhileReversing)
{
    ASSERT_NE(Make(), nullptr);
    gearbox->gear = AIVehicleHuman::kReverse;
    vehicle->speed = -8.0f;
    EXPECT_TRUE(driver->GetActionQueue()->QueueAction(QueuedAction{GAMEACTION_BRAKE, 0, 0.6f}));
    driver->ProcessInput();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.6f);
    EXPECT_FLOAT_EQ(driver->GetControlBrake(), 0.0f);
    const AIVehicleHuman::ReverseState& r = driver->GetReverseState();
    EXPECT_TRUE(r.armed && r.braked && r.coasted);
    EXPECT_FALSE(r.ready || r.brakedFast);
}

TEST_F(HumanCarFixture, AHardBrakeAfterAStraightCoastReversesEvenAtSpeed)
{
    struct Case {
        const char* what;
        float steer, brake;
        int gear;
    };
    const Case cases[] = {{"straight, hard", 0.0f, 1.0f, AIVehicleHuman::kReverse},
                          {"straight, not hard enough", 0.0f, 0.9f, AIVehicleHuman::kFirst},
                          {"coasting through a bend", 0.8f, 1.0f, AIVehicleHuman::kFirst}};
    for (const Case& c : cases) {
        ASSERT_NE(Make(), nullptr);
        gearbox->gear = AIVehicleHuman::kFirst;
        vehicle->speed = 15.0f;
        Press(GAMEACTION_STEERRIGHT, c.steer);
        Press(GAMEACTION_BRAKE, 0.5f); // braking at speed
        Press(GAMEACTION_BRAKE, 0.0f); // the coast with the brake released
        EXPECT_TRUE(driver->GetReverseState().coasted == (c.steer < 0.5f)) << c.what;
        Press(GAMEACTION_BRAKE, c.brake); // the steering is still held in the bend

        EXPECT_EQ(gearbox->gear, c.gear) << c.what;
    }
}

TEST_F(HumanCarFixture, HydraulicsLiftTheWheelsOnlyInHydraulicsMode)
{
    ASSERT_NE(Make(), nullptr);
    Press(GAMEACTION_HYDRAULICFRONT, 0.7f);
    Press(GAMEACTION_HYDRAULICLEFT, 0.6f);
    for (int w = 0; w < 4; ++w)
        EXPECT_FLOAT_EQ(driver->GetHydraulicLift(w), 0.0f) << w;
    driver->SetHydraulicsMode(true);
    driver->ProcessInput();
    EXPECT_FLOAT_EQ(driver->GetHydraulicLift(0), 1.0f); // clamped
    EXPECT_FLOAT_EQ(driver->GetHydraulicLift(1), 0.7f);
    EXPECT_FLOAT_EQ(driver->GetHydraulicLift(2), 0.6f);
    EXPECT_FLOAT_EQ(driver->GetHydraulicLift(3), 0.0f);
    // The lift survives a clear of the controls; "all" lifts every wheel alike.
    driver->ClearInput();
    EXPECT_FLOAT_EQ(driver->GetHydraulicLift(0), 1.0f);
    Press(GAMEACTION_HYDRAULICALL, 0.3f);
    for (int w = 0; w < 4; ++w)
        EXPECT_FLOAT_EQ(driver->GetHydraulicLift(w), 0.3f) << w;
    // Shifting is off in hydraulics mode.
    Press(GAMEACTION_SHIFTUP, 1.0f);
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kFirst);
}

TEST_F(HumanCarFixture, OversteerGrowsWithSpeedFromHalfToFull)
{
    const struct {
        float speed, amount;
    } cases[] = {{0.0f, 0.5f}, {50.0f, 0.75f}, {100.0f, 1.0f}, {150.0f, 1.0f}};
    for (const auto& c : cases) {
        ASSERT_NE(Make(), nullptr);
        vehicle->speed = c.speed;
        Press(GAMEACTION_STEERLEFT, 1.0f);
        Press(GAMEACTION_OVERSTEER, 1.0f);
        EXPECT_FLOAT_EQ(driver->GetOversteerAmount(), c.amount) << c.speed;
        EXPECT_FLOAT_EQ(driver->GetControlOversteer(), -c.amount) << c.speed; // towards the steering
    }
}

TEST_F(HumanCarFixture, OffRoadAtThirtyMphIsReportedAtMostEveryTwoSeconds)
{
    chassis = std::make_unique<HumanCarChassis>(owner);
    ASSERT_NE(Make(), nullptr);
    EXPECT_FALSE(driver->IsOnRoadSurface());
    vehicle->speed = 30.0f / AIVehicleHuman::kMphPerMetrePerSecond;
    for (int i = 0; i < 10; ++i) // 5 s of thinks
        driver->Think(0.5f);
    EXPECT_EQ(gameplay.CountInfraction(AIVehicleHuman::kInfractionOffRoad), 3u); // at 0, 2 and 4 s
    for (const auto& [kind, value] : gameplay.infractions)
        EXPECT_EQ(value, 0.0f);

    struct Case {
        const char* what;
        float mph;
        int wheelsDown;
    };
    const Case quiet[] = {{"too slow", 20.0f, 4}, {"a wheel in the air counts as on the road", 30.0f, 3}};
    for (const Case& c : quiet) {
        gameplay.infractions.clear();
        chassis->wheelsDown = c.wheelsDown;
        vehicle->speed = c.mph / AIVehicleHuman::kMphPerMetrePerSecond;
        for (int i = 0; i < 10; ++i)
            driver->Think(0.5f);
        EXPECT_EQ(gameplay.CountInfraction(AIVehicleHuman::kInfractionOffRoad), 0u) << c.what;
    }
}

TEST_F(HumanCarFixture, TheWheelGoesToTheAIAndBack)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_TRUE(driver->IsPlayerDriving());
    struct Step {
        bool on, asTraffic;
        const char* goal;
    };
    const Step steps[] = {{true, false, "AIGoalRacer"}, {false, false, "AIGoalRacer"}, {true, true, "AIGoalTraffic"},
                          {false, true, "AIGoalTraffic"}};
    for (const Step& s : steps) {
        const AIGoal* before = driver->GetGoal();
        driver->SetAIDriving(s.on, s.asTraffic);
        EXPECT_EQ(driver->IsAIDriving(), s.on) << s.goal;
        EXPECT_EQ(driver->IsPlayerDriving(), !s.on) << s.goal;
        EXPECT_STREQ(driver->GetGoalName(), s.goal) << s.goal;
        EXPECT_TRUE(driver->IsGoal(UCrc32::HashString(s.goal)));
        EXPECT_NE(driver->GetGoal(), nullptr) << s.goal;
        (void)before;
        if (WRoadNav* nav = driver->GetDriveToNav()) {
            EXPECT_EQ(nav->GetBranchMode(), s.on ? 2 : 4) << s.goal;
        }
    }
    // Nothing happens when the state does not change.
    const AIGoal* goal = driver->GetGoal();
    driver->SetAIDriving(false, false);
    EXPECT_EQ(driver->GetGoal(), goal);
    // While the AI drives, the player's pedals do not reach the car.
    driver->SetAIDriving(true, false);
    driver->SetControlGas(0.0f);
    Press(GAMEACTION_GAS, 1.0f);
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f);
    EXPECT_TRUE(driver->IsAutomaticTransmission());
}

TEST_F(HumanCarFixture, TheHandbrakeAssistTestsItsWindowSpeedWheelsAndSlip)
{
    chassis = std::make_unique<HumanCarChassis>(owner);
    ASSERT_NE(Make(), nullptr);
    // With the assist option off an assist that passes its tests answers true without acting.
    AIVehicleHuman::GlobalOptions().driftAssist = false;
    const float dt = 0.1f;
    vehicle->speed = 20.0f;
    vehicle->slipTurns = 20.0f / 360.0f;
    EXPECT_FALSE(driver->DriverAssist(nullptr, false, 20.0f, dt)) << "no handbrake yet: no window";
    Press(GAMEACTION_HANDBRAKE, 1.0f);
    EXPECT_TRUE(driver->DriverAssist(nullptr, false, 20.0f, dt));
    struct Case {
        const char* what;
        float speed, slipDegrees;
        int wheelsDown;
    };
    const Case refused[] = {{"too slow", 13.0f, 20.0f, 4},
                            {"two wheels down", 20.0f, 20.0f, 2},
                            {"too little slip", 20.0f, 9.0f, 4},
                            {"too little slip the other way", 20.0f, -9.0f, 4}};
    for (const Case& c : refused) {
        vehicle->speed = c.speed;
        vehicle->slipTurns = c.slipDegrees / 360.0f;
        chassis->wheelsDown = c.wheelsDown;
        EXPECT_FALSE(driver->DriverAssist(nullptr, false, c.speed, dt)) << c.what;
    }
    // Released: the window runs down over 1 s unless a pass restarts it.
    Press(GAMEACTION_HANDBRAKE, 0.0f);
    vehicle->speed = 20.0f;
    vehicle->slipTurns = -12.0f / 360.0f;
    chassis->wheelsDown = 3;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(driver->DriverAssist(nullptr, false, 20.0f, dt)) << "each pass restarts the window, step " << i;
    vehicle->slipTurns = 0.0f;
    int answered = 0;
    for (int i = 0; i < 20; ++i) {
        driver->DriverAssist(nullptr, false, 20.0f, dt);
        answered += driver->GetAssistTimer() > 0.0f ? 1 : 0;
    }
    EXPECT_EQ(answered, 9); // 1 s of 0.1-s steps, the last one reaching 0
    vehicle->slipTurns = 20.0f / 360.0f;
    EXPECT_FALSE(driver->DriverAssist(nullptr, false, 20.0f, dt)) << "the window has lapsed";
}

// The body the assist pushes: it adds up the forces it is given.
struct AssistBody : aitest::Body {
    using aitest::Body::Body;
    void AddForce(const bVector3& f) override { force = force + f; }
    bVector3 force{0.0f, 0.0f, 0.0f};
};

// The assist pulls the car on along the road while it slows in the slide, by the car record's pull
// curve at the speed and the gas; speeding up, off the gas or without a record it does not.
TEST_F(HumanCarFixture, TheHandbrakeAssistPullsAlongTheRoadWhileTheCarSlowsOnTheGas)
{
    // The car record: a pull of 2 m/s² at 0 mph rising to 6 m/s² at 100 mph.
    const uint32_t tuningClass = PhysicsSpecs::GetKeys().car_tuning;
    attributes.AddClass(tuningClass, {{Attrib::StringToKey(AIVehicleHuman::kAssistPullCurve), 0, 32}});
    Attrib::Collection* tuning = attributes.AddCollection(tuningClass, Attrib::kDefaultCollectionKey);
    TestAttributeDatabase::SetArray(tuning, 0, {0.0f, 2.0f, 100.0f, 6.0f});
    const PhysicsSpecs::SpecAccessor record(tuningClass, PhysicsSpecs::kCarTuningLayoutSize,
                                            Attrib::kDefaultCollectionKey);
    chassis = std::make_unique<HumanCarChassis>(owner);
    AssistBody body(owner);
    ASSERT_NE(Make(), nullptr);
    // The road runs along +x; the car slides at 20 m/s along +z, 20 degrees off its heading.
    WRoadNav* nav = driver->GetDriveToNav();
    ASSERT_NE(nav, nullptr);
    nav->SetCookieTrail(true);
    auto* trail = const_cast<WRoadCookieTrail*>(nav->GetCookieTrail());
    ASSERT_NE(trail, nullptr);
    WRoadCookie first{}, second{};
    second.centre[0] = 10.0f;
    trail->Push(first);
    trail->Push(second);
    vehicle->speed = 20.0f;
    vehicle->slipTurns = 20.0f / 360.0f;
    body.velocity = bVector3{0.0f, 0.0f, 20.0f};
    Press(GAMEACTION_HANDBRAKE, 1.0f);
    const float dt = 0.1f;
    const float pullAt20 = 2.0f + 4.0f * (20.0f * 2.23699f / 100.0f); // m/s², the curve is a line
    struct Case {
        const char* what;
        bool withRecord;
        float lastSpeed, gas;
        float pull; // m/s² along +x
    };
    const Case cases[] = {
        {"slowing on full gas", true, 21.0f, 1.0f, pullAt20},
        {"slowing on half gas", true, 21.0f, 0.5f, 0.5f * pullAt20},
        {"speeding up", true, 19.0f, 1.0f, 0.0f},
        {"holding its speed", true, 20.0f, 1.0f, 0.0f},
        {"slowing off the gas", true, 21.0f, 0.0f, 0.0f},
        {"slowing without a car record", false, 21.0f, 1.0f, 0.0f},
    };
    // The push without any pull: the correction towards the road and the offset to its line.
    Press(GAMEACTION_GAS, 0.0f);
    body.force = bVector3{0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(driver->DriverAssist(&record, false, 21.0f, dt));
    const bVector3 base = body.force;
    for (const Case& c : cases) {
        Press(GAMEACTION_GAS, c.gas);
        body.force = bVector3{0.0f, 0.0f, 0.0f};
        EXPECT_TRUE(driver->DriverAssist(c.withRecord ? &record : nullptr, false, c.lastSpeed, dt)) << c.what;
        EXPECT_NEAR(body.force.x - base.x, c.pull * 1500.0f, 1.0f) << c.what;
        EXPECT_NEAR(body.force.z - base.z, 0.0f, 1e-3f) << c.what << ": the pull runs along the road";
    }
}

// The player's drive-to navigator follows the car from road to road as the player drives: at
// each think it is put back on the road nearest the car, facing the car's way, and kept its look-
// ahead (50 m standing) ahead of it. A drive along the small city's highway, up the link street
// onto the loop's south street, then out onto the open ground beside the highway, where its
// navigator lies on the highway beside it; beyond every road's reach the navigator holds none.
TEST_F(HumanCarFixture, TheDriveToNavigatorFollowsTheCarFromRoadToRoad)
{
    aitest::SmallCityScope city;
    AssistBody body(owner);
    body.flatFrame = true;
    car->OnBehaviorChange(GetBehaviorMechanics().rigidBody); // the car takes the body as its own
    ASSERT_NE(car->GetRigidBody(), nullptr);
    ASSERT_NE(Make(), nullptr);
    WRoadNav* nav = driver->GetDriveToNav();
    ASSERT_NE(nav, nullptr);
    const bVector3 east{1.0f, 0.0f, 0.0f}, north{0.0f, 0.0f, 1.0f};
    struct Step {
        const char* where;
        bVector3 position, heading;
        int segment; // the navigator's look-ahead's; -1: no road within reach
    };
    const nrtools::DemoSmallCityIds& ids = city.ids;
    const Step steps[] = {
        {"on the highway's eastbound lanes", {-150.0f, 0.0f, -105.0f}, east, ids.highway[0]},
        {"on the highway nearing the link street (the look-ahead past it)", {-40.0f, 0.0f, -105.0f}, east,
         ids.highway[1]},
        {"turned up the link street", {1.75f, 0.0f, -60.0f}, north, ids.link},
        {"on the south street", {60.0f, 0.0f, -1.75f}, east, ids.ab},
        {"on the open ground beside the highway", {120.0f, 0.0f, -130.0f}, east, ids.highway[1]},
        {"far beyond every road", {260.0f, 0.0f, -400.0f}, east, -1},
    };
    for (const Step& step : steps) {
        body.position = step.position;
        body.forward = step.heading;
        driver->Think(0.1f);
        if (step.segment < 0) {
            EXPECT_FALSE(nav->IsValid()) << step.where;
            continue;
        }
        ASSERT_TRUE(nav->IsValid()) << step.where;
        EXPECT_EQ(nav->GetSegment(), step.segment) << step.where;
        // Its look-ahead ahead of the car along the car's way, on the navigator's own road.
        const bVector3 d = nav->GetPosition() - step.position;
        EXPECT_GT(d.x * step.heading.x + d.z * step.heading.z, 30.0f) << step.where;
        EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 50.0f, 15.0f) << step.where;
        const bVector3 f = nav->GetForward();
        EXPECT_GT(f.x * step.heading.x + f.z * step.heading.z, 0.9f) << step.where << ": the navigator faces the car's way";
    }
}

TEST_F(HumanCarFixture, ANinthInputPlayerIsRefusedWithAMessage)
{
    std::vector<std::unique_ptr<HumanCarFiller>> fillers;
    while (InputPlayers::Count() < InputPlayers::kMax) {
        fillers.push_back(std::make_unique<HumanCarFiller>());
        ASSERT_TRUE(InputPlayers::Add(fillers.back().get()));
    }
    std::vector<std::string> lines;
    gHumanCarDebugLines = &lines;
    const bool printing = bIsDebugPrinting();
    bSetDebugPrinting(true);
    bSetDebugPrintHook(&HumanCarDebugHook);
    ASSERT_NE(Make(), nullptr);
    bSetDebugPrintHook(nullptr);
    bSetDebugPrinting(printing);
    gHumanCarDebugLines = nullptr;
    EXPECT_FALSE(driver->IsListed());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("input-player list is full"), std::string::npos);
    // The refused player is never updated by the sequencer; the listed ones stay.
    EXPECT_TRUE(driver->GetActionQueue()->QueueAction(QueuedAction{GAMEACTION_GAS, 0, 1.0f}));
    InputPlayers::UpdateAll();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f);
    driver.reset();
    EXPECT_EQ(InputPlayers::Count(), InputPlayers::kMax);
    for (auto& f : fillers)
        InputPlayers::Remove(f.get());
}

} // namespace
