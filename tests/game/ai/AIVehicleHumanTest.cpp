// The human driver's input: queued actions become the car's controls, blocking, the list of input
// players, the car's control flags, the automatic reverse and the coasting brake.
#include "game/ai/AIVehicleHuman.h"

#include "tests/game/vehicle/CarTuningFixture.h"
#include "tests/game/vehicle/LightChassisTestSupport.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/events/SimableStandIn.h"
#include "game/engine/sim/SimSystem.h"
#include "game/input/ActionQueue.h"
#include "game/data/public/IData.h"
#include "tests/game/ai/AIPerpTestSupport.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The data layer as the human car's end sees it: the current car's id and the floats written.
struct HumanHeatData : IData {
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != kValuePlayerCar || car < 0)
            return false;
        *value = car;
        return true;
    }
    void SetFloat(int32_t id, int32_t index, float value) override { written.push_back({id, index, value}); }
    struct Write {
        int32_t id, index;
        float value;
    };
    int32_t car = 42;
    std::vector<Write> written;
};

// The driving player: a local player on controller port 0; it counts its game-breaker toggles.
struct HumanDriverPlayer : simtest::QuietPlayer {
    using simtest::QuietPlayer::QuietPlayer;
    int GetControllerPort() const override { return 0; }
    bool ToggleSpeedBreaker() override
    {
        ++toggles;
        return true;
    }
    int toggles = 0;
};

// The data layer that allows the game breaker and counts the camera-view changes asked of it.
struct HumanCameraData : IData {
    bool GetIntAt(int32_t id, int32_t, int32_t* value) override
    {
        if (id != AIVehicleHuman::kValueGameBreakerAllowed)
            return false;
        *value = 1;
        return true;
    }
    int32_t CycleCameraView(int32_t) override
    {
        ++viewChanges;
        return 1;
    }
    int viewChanges = 0;
};

// The cameras as far as the driver asks: the type of the mover that places player one's view.
struct HumanCameraMover : ICameras {
    int GetPlayerViewMoverType() override { return type; }
    int type = 0;
};

struct HumanDriverVehicle : IVehicle {
    explicit HumanDriverVehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return 0; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return speed; }
    void SetSpeed(float s) override { speed = s; }
    uint32_t GetInputFlags() const override { return flags; }
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    float speed = 0.0f;
    uint32_t flags = 0;
};

struct HumanDriverGearbox : ITransmission {
    explicit HumanDriverGearbox(UCOM::Object* owner) : ITransmission(owner) {}
    int GetGear() const override { return gear; }
    int GetTopGear() const override { return 7; }
    bool Shift(int g, bool) override
    {
        shifts.push_back(g);
        gear = g;
        return true;
    }
    int gear = 2;
    std::vector<int> shifts;
};

class HumanDriverFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        car = new CarTuningFixture::TestCar;
        owner = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        player = std::make_unique<HumanDriverPlayer>(nullptr);
        car->driver = player.get();
        vehicle = std::make_unique<HumanDriverVehicle>(owner);
    }
    void TearDown() override
    {
        driver.reset();
        gearbox.reset();
        vehicle.reset();
        player.reset();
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
        if (driver != nullptr)
            driver->ProcessInput(); // binds the queue to the player's port
        return driver.get();
    }
    void Queue(ActionID action, float value)
    {
        EXPECT_TRUE(driver->GetActionQueue()->QueueAction(QueuedAction{action, 0, value}));
    }

    TestAttributeDatabase attributes;
    CarTuningFixture::TestCar* car = nullptr;
    UCOM::Object* owner = nullptr;
    std::unique_ptr<HumanDriverPlayer> player;
    std::unique_ptr<HumanDriverVehicle> vehicle;
    std::unique_ptr<HumanDriverGearbox> gearbox;
    std::unique_ptr<AIVehicleHuman> driver;
};

TEST_F(HumanDriverFixture, QueuedActionsBecomeTheCarsControls)
{
    struct Action {
        ActionID action;
        float value;
    };
    struct Case {
        const char* what;
        std::vector<Action> actions;
        float gas, brake, steering, handbrake;
        bool nos;
    };
    const Case cases[] = {
        {"part gas", {{GAMEACTION_GAS, 0.6f}}, 0.6f, 0.0f, 0.0f, 0.0f, false},
        {"gas in the top dead zone", {{GAMEACTION_GAS, 0.97f}}, 1.0f, 0.0f, 0.0f, 0.0f, false},
        {"brake in the bottom dead zone", {{GAMEACTION_BRAKE, 0.04f}}, 0.0f, 0.0f, 0.0f, 0.0f, false},
        {"brake", {{GAMEACTION_BRAKE, 0.5f}}, 0.0f, 0.5f, 0.0f, 0.0f, false},
        {"the handbrake takes the brake off", {{GAMEACTION_BRAKE, 0.5f}, {GAMEACTION_HANDBRAKE, 1.0f}}, 0.0f, 0.0f,
         0.0f, 1.0f, false},
        {"left", {{GAMEACTION_STEERLEFT, 1.0f}}, 0.0f, 0.0f, -1.0f, 0.0f, false},
        {"right less left", {{GAMEACTION_STEERRIGHT, 0.5f}, {GAMEACTION_STEERLEFT, 0.25f}}, 0.0f, 0.0f, 0.25f, 0.0f,
         false},
        {"the last value of an action counts", {{GAMEACTION_GAS, 1.0f}, {GAMEACTION_GAS, 0.0f}}, 0.0f, 0.0f, 0.0f, 0.0f,
         false},
        {"nitrous", {{GAMEACTION_NOS, 0.5f}}, 0.0f, 0.0f, 0.0f, 0.0f, true},
        {"nitrous below its threshold", {{GAMEACTION_NOS, 0.1f}}, 0.0f, 0.0f, 0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Make(), nullptr);
        for (const Action& a : c.actions)
            Queue(a.action, a.value);
        driver->ProcessInput();
        EXPECT_TRUE(driver->GetActionQueue()->IsEmpty()) << c.what;
        EXPECT_FLOAT_EQ(driver->GetControlGas(), c.gas) << c.what;
        EXPECT_FLOAT_EQ(driver->GetControlBrake(), c.brake) << c.what;
        EXPECT_FLOAT_EQ(driver->GetControlSteering(), c.steering) << c.what;
        EXPECT_FLOAT_EQ(driver->GetControlHandBrake(), c.handbrake) << c.what;
        EXPECT_EQ(driver->GetControlNOS(), c.nos) << c.what;
        // The car's other behaviours find the controls on the car.
        EXPECT_EQ(FindOn<IVehicleInput>(owner), static_cast<IVehicleInput*>(driver.get())) << c.what;
    }
}

TEST_F(HumanDriverFixture, HeldValuesStayUntilTheirActionChangesThem)
{
    ASSERT_NE(Make(), nullptr);
    Queue(GAMEACTION_GAS, 1.0f);
    Queue(GAMEACTION_STEERLEFT, 1.0f);
    driver->ProcessInput();
    driver->ProcessInput(); // nothing new queued: the key is still down
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 1.0f);
    EXPECT_FLOAT_EQ(driver->GetControlSteering(), -1.0f);
    Queue(GAMEACTION_STEERLEFT, 0.0f);
    driver->ProcessInput();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 1.0f);
    EXPECT_FLOAT_EQ(driver->GetControlSteering(), 0.0f);
    EXPECT_TRUE(driver->IsGasPressed());
    EXPECT_FALSE(driver->IsLateStart());
}

TEST_F(HumanDriverFixture, ABlockedDriverDropsItsQueueAndItsQueueIsDisabled)
{
    ASSERT_NE(Make(), nullptr);
    Queue(GAMEACTION_GAS, 0.5f);
    driver->ProcessInput();
    driver->BlockInput(true);
    EXPECT_TRUE(driver->IsInputBlocked());
    EXPECT_FALSE(driver->GetActionQueue()->IsEnabled());
    Queue(GAMEACTION_GAS, 1.0f);
    driver->ProcessInput();
    EXPECT_TRUE(driver->GetActionQueue()->IsEmpty());
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.5f); // the queued press was never read
    driver->BlockInput(false);
    EXPECT_FALSE(driver->IsInputBlocked());
    EXPECT_TRUE(driver->GetActionQueue()->IsEnabled());
    Queue(GAMEACTION_GAS, 1.0f);
    driver->ProcessInput();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 1.0f);
    driver->ClearInput();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f);
    driver->ProcessInput(); // the held gas was cleared with the controls
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f);
}

TEST_F(HumanDriverFixture, EveryDriverIsAnInputPlayerTheSequencerUpdates)
{
    const int before = InputPlayers::Count();
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(InputPlayers::Count(), before + 1);
    EXPECT_EQ(InputPlayers::At(before), static_cast<IInputPlayer*>(driver.get()));
    Queue(GAMEACTION_GAS, 0.5f);
    InputPlayers::UpdateAll();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.5f);
    driver.reset();
    EXPECT_EQ(InputPlayers::Count(), before);
}

TEST_F(HumanDriverFixture, TheCarsControlFlagsHoldItOnTheBrake)
{
    ASSERT_NE(Make(), nullptr);
    Queue(GAMEACTION_GAS, 1.0f);
    vehicle->flags = 0x01;
    driver->ProcessInput();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f);
    EXPECT_FLOAT_EQ(driver->GetControlBrake(), 1.0f);
}

TEST_F(HumanDriverFixture, EachSimulateStepHoldsACarByItsControlFlags)
{
    light_chassis_test::Body body(owner);
    ASSERT_NE(Make(), nullptr);
    struct Case {
        uint32_t flags;
        float brake;
        bool stopped;
    };
    const Case cases[] = {{0x01, 1.0f, false}, {0x10, 1.0f, false}, {0x04, 0.5f, false}, {0x02, 0.0f, true}};
    for (const Case& c : cases) {
        vehicle->flags = 0;
        Queue(GAMEACTION_GAS, 1.0f);
        driver->ProcessInput();
        body.velocity = bVector3{0.0f, 0.0f, 12.0f};
        body.spin = bVector3{0.0f, 1.0f, 0.0f};
        vehicle->flags = c.flags;
        driver->OnTaskSimulate(1.0f / 60.0f);
        EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f) << c.flags;
        EXPECT_FLOAT_EQ(driver->GetControlBrake(), c.brake) << c.flags;
        EXPECT_EQ(body.velocity.z, c.stopped ? 0.0f : 12.0f) << c.flags;
        EXPECT_EQ(body.spin.y, c.stopped ? 0.0f : 1.0f) << c.flags;
    }
}

TEST_F(HumanDriverFixture, WithoutInputTheControlsAreCleared)
{
    ASSERT_NE(Make(), nullptr);
    Queue(GAMEACTION_GAS, 1.0f);
    driver->ProcessInput();
    Sim::SuspendInput();
    driver->ProcessInput();
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f);
}

TEST_F(HumanDriverFixture, BrakingAtAStandstillReversesAndGasGoesBackToFirst)
{
    gearbox = std::make_unique<HumanDriverGearbox>(owner);
    ASSERT_NE(Make(), nullptr);
    driver->OnBehaviorChange(GetBehaviorMechanics().engine); // finds the gearbox
    vehicle->speed = 0.0f;
    Queue(GAMEACTION_BRAKE, 1.0f);
    driver->ProcessInput();
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kReverse);
    // In reverse the brake pedal drives the car backwards.
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 1.0f);
    EXPECT_FLOAT_EQ(driver->GetControlBrake(), 0.0f);
    Queue(GAMEACTION_BRAKE, 0.0f);
    Queue(GAMEACTION_GAS, 1.0f);
    vehicle->speed = -1.0f;
    driver->ProcessInput();
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kFirst);
    EXPECT_FLOAT_EQ(driver->GetControlGas(), 1.0f);
    EXPECT_EQ(gearbox->shifts, (std::vector<int>{AIVehicleHuman::kReverse, AIVehicleHuman::kFirst}));
}

TEST_F(HumanDriverFixture, BrakingWhileMovingDoesNotReverse)
{
    gearbox = std::make_unique<HumanDriverGearbox>(owner);
    ASSERT_NE(Make(), nullptr);
    driver->OnBehaviorChange(GetBehaviorMechanics().engine);
    vehicle->speed = 15.0f;
    Queue(GAMEACTION_BRAKE, 1.0f);
    driver->ProcessInput();
    EXPECT_EQ(gearbox->gear, AIVehicleHuman::kFirst);
    EXPECT_FLOAT_EQ(driver->GetControlBrake(), 1.0f);
    EXPECT_TRUE(gearbox->shifts.empty());
}

TEST_F(HumanDriverFixture, ASlowCarWithNeitherPedalIsBrakedGently)
{
    gearbox = std::make_unique<HumanDriverGearbox>(owner);
    ASSERT_NE(Make(), nullptr);
    driver->OnBehaviorChange(GetBehaviorMechanics().engine);
    const struct {
        float speed, brake;
    } cases[] = {{0.0f, 1.0f}, {2.0f, 1.0f - 0.75f * 2.0f / 4.47f}, {10.0f, 0.0f}};
    for (const auto& c : cases) {
        vehicle->speed = c.speed;
        driver->ProcessInput();
        EXPECT_NEAR(driver->GetControlBrake(), c.brake, 1e-5f) << c.speed;
        EXPECT_FLOAT_EQ(driver->GetControlGas(), 0.0f) << c.speed;
    }
}

// The game breaker is the driver's only while the driving camera places the view: under a
// scene's, a debug or the race start's camera, or with no camera on the view, the press does
// nothing. The camera-view change is taken under any camera.
// The camera movers a press is tried under, and whether the driver takes it there: only under the
// driving camera (type 1).
struct HumanMoverCase {
    const char* what;
    int type;
    bool taken;
};
constexpr HumanMoverCase kHumanMoverCases[] = {
    {"no mover", 0, false},          {"the driving camera", 1, true},   {"a scene's camera", 2, false},
    {"the track-car shot", 6, false}, {"the race start", 11, false},
};

TEST_F(HumanDriverFixture, TheGameBreakerWaitsForTheDrivingCamera)
{
    for (const HumanMoverCase& c : kHumanMoverCases) {
        HumanCameraData data;
        HumanCameraMover cameras;
        cameras.type = c.type;
        ScopedSeam<IData> dataSeam{&data};
        ScopedSeam<ICameras> cameraSeam{&cameras};
        player->toggles = 0;
        ASSERT_NE(Make(), nullptr);
        Queue(GAMEACTION_GAMEBREAKER, 1.0f);
        Queue(CAMERAACTION_CHANGE, 1.0f);
        driver->ProcessInput();
        EXPECT_EQ(player->toggles, c.taken ? 1 : 0) << c.what;
        EXPECT_EQ(data.viewChanges, 1) << c.what;
    }
}

// The car's reset as the driver asks it: each time the car is put back on the road (a manual
// reset, the player's own).
struct HumanResetCar : IResetable {
    explicit HumanResetCar(UCOM::Object* owner) : IResetable(owner) {}
    bool ResetVehicle(bool manual) override
    {
        resets.push_back(manual);
        return true;
    }
    std::vector<bool> resets;
};

// The reset is the driver's only while the driving camera places the view, like the game
// breaker: a press under a scene's, the race start's or a tracking shot's camera, or with no
// camera on the view, leaves the standing car where it is.
TEST_F(HumanDriverFixture, TheResetWaitsForTheDrivingCamera)
{
    HumanResetCar reset(owner);
    for (const HumanMoverCase& c : kHumanMoverCases) {
        HumanCameraData data;
        HumanCameraMover cameras;
        cameras.type = c.type;
        ScopedSeam<IData> dataSeam{&data};
        ScopedSeam<ICameras> cameraSeam{&cameras};
        reset.resets.clear();
        vehicle->speed = 0.0f;
        ASSERT_NE(Make(), nullptr);
        Queue(GAMEACTION_RESET, 1.0f);
        driver->ProcessInput();
        EXPECT_EQ(reset.resets, c.taken ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
    }
}

// A human car that ends with heat gathered while free roaming leaves it in the current car's
// record, up to the top heat level (whole levels); heat set during an event stays with the event.
TEST_F(HumanDriverFixture, HeatGatheredWhileFreeRoamingIsStoredInTheCurrentCarAtTheEnd)
{
    attributes.AddClass(AIVehiclePerp::kHeatClass,
                        {{AIVehiclePerp::kMaxHeatLevelKey, 0}, {AIVehiclePerp::kSecondsPerLevelKey, 4}});
    Attrib::Collection* heat = attributes.AddCollection(AIVehiclePerp::kHeatClass, AIVehiclePerp::kHeatDefault);
    TestAttributeDatabase::SetValue(heat, 0, int32_t(3));
    struct HumanHeatCase {
        int eventMode;
        float set;
        bool stored;
        float value;
    };
    for (const HumanHeatCase& c : {HumanHeatCase{0, 2.5f, true, 2.5f}, HumanHeatCase{0, 3.9f, true, 3.0f},
                                   HumanHeatCase{1, 2.5f, false, 0.0f}}) {
        perptest::TestGameStatus status;
        status.eventMode = c.eventMode;
        perptest::TestGameplay gameplay;
        gameplay.game = &status;
        gameplay.activity = true;
        HumanHeatData data;
        ScopedSeam<IGameplay> gameplaySeam{&gameplay};
        ScopedSeam<IData> dataSeam{&data};
        ASSERT_NE(Make(), nullptr);
        driver->SetHeat(c.set);
        EXPECT_TRUE(data.written.empty());
        driver.reset();
        if (!c.stored) {
            EXPECT_TRUE(data.written.empty()) << c.set;
            continue;
        }
        ASSERT_EQ(data.written.size(), 1u) << c.set;
        EXPECT_EQ(data.written[0].id, kValueCarHeat);
        EXPECT_EQ(data.written[0].index, 42);
        EXPECT_FLOAT_EQ(data.written[0].value, c.value) << c.set;
    }
}

} // namespace
