// Wheel force feedback on scripted wheels: every effect call is counted by the scripted source.
#include "game/input/Wheel.h"
#include "host/Clock.h"
#include "host/InputDevices.h"
#include "host/Registry.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace LumatecEZWheelWrapper;
using namespace LumatecControllerInput;

namespace {

constexpr uint64_t kWheelMs = 1000000;
constexpr uint32_t kWheelEffects = host::kEffectConstantForce | host::kEffectSine | host::kEffectSquare |
                                   host::kEffectTriangle | host::kEffectSpring | host::kEffectDamper |
                                   host::kEffectFriction;

struct WheelTest : ::testing::Test {
    host::ScriptedInputSource source;
    host::Window window;
    std::string folder;
    int serial = 0;
    std::unique_ptr<ControllerInput> input;
    std::unique_ptr<Wheel> wheel;

    void SetUp() override
    {
        char pattern[] = "/tmp/wheeltestXXXXXX";
        folder = mkdtemp(pattern);
        host::registry::SetStoreFile(folder + "/registry"); // no vendor software installed
        host::UseManualClock(1000 * kWheelMs);
        window.RegisterClass("GameFrame", 0, nullptr);
        window.Create("Game", host::WS_POPUP_CAPTION, host::Rect{0, 0, 640, 480});
    }
    void TearDown() override
    {
        wheel.reset();
        input.reset();
        window.Reset();
        host::SetClockSource(nullptr);
        host::registry::SetStoreFile("");
        std::system(("rm -rf " + folder).c_str());
    }
    uint32_t AddWheel(uint16_t product = 0xC29B)
    {
        const uint32_t id = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1, kWheelEffects);
        source.SetProduct(id, 0x046D, product);
        char path[96];
        std::snprintf(path, sizeof path, "HID\\VID_046D&PID_%04X\\7&%d&0&0000", product, ++serial);
        source.SetInstancePath(id, path);
        return id;
    }
    void Start()
    {
        input = std::make_unique<ControllerInput>(&window, false, &source);
        wheel = std::make_unique<Wheel>(input.get());
        Frame();
    }
    void Frame()
    {
        host::WindowMessage m;
        while (window.PeekMessage(&m))
            window.Dispatch(m);
        input->Update();
        wheel->Update();
    }
    void AdvanceMs(uint64_t ms) { host::AdvanceManualClock(ms * kWheelMs); }
};

} // namespace

TEST(WheelMap, ClampsAndTruncates)
{
    EXPECT_EQ(-10000, Map(-150, -100, 100, -10000, 10000));
    EXPECT_EQ(10000, Map(100, -100, 100, -10000, 10000));
    EXPECT_EQ(7500, Map(75, 0, 100, 0, 10000));
    EXPECT_EQ(3, Map(1, 0, 3, 0, 10)) << "3.33 truncated";
    EXPECT_EQ(-6, Map(2, 0, 3, 0, -10)) << "-6.67 truncated toward zero";
}

TEST_F(WheelTest, SteadyRequestsCreateTheEffectOnceAndNeverChangeIt)
{
    struct Case {
        const char* name;
        std::function<int32_t(Wheel&)> play;
        uint32_t type;
    };
    const Case cases[] = {
        {"spring", [](Wheel& w) { return w.PlaySpring(0, 0, 75, 75); }, host::kEffectSpring},
        {"constant", [](Wheel& w) { return w.PlayConstant(0, -40); }, host::kEffectConstantForce},
        {"damper", [](Wheel& w) { return w.PlayDamper(0, 30); }, host::kEffectDamper},
        {"dirt road", [](Wheel& w) { return w.PlayDirtRoad(0, 20); }, host::kEffectSine},
        {"surface", [](Wheel& w) { return w.PlaySurface(0, 1, 50, 80); }, host::kEffectSquare},
    };
    const uint32_t id = AddWheel();
    Start();
    ASSERT_TRUE(wheel->IsConnected(0));
    int made = 0;
    for (const Case& c : cases) {
        for (int frame = 0; frame < 30; ++frame) {
            Frame();
            ASSERT_EQ(kWheelOk, c.play(*wheel)) << c.name;
        }
        ASSERT_EQ(++made, source.EffectCount(id)) << c.name << ": made once";
        const auto* e = source.Effect(id, made - 1);
        EXPECT_EQ(c.type, e->params.type) << c.name;
        EXPECT_EQ(0, e->updates) << c.name << ": never changed";
        EXPECT_EQ(1, e->starts) << c.name << ": started once";
        EXPECT_TRUE(e->playing) << c.name;
    }
    const auto* spring = source.Effect(id, 0);
    EXPECT_EQ(7500u, spring->params.condition.positiveSaturation);
    EXPECT_EQ(7500, spring->params.condition.positiveCoefficient);
    EXPECT_EQ(-4000, source.Effect(id, 1)->params.constantMagnitude);
    EXPECT_EQ(80000u, source.Effect(id, 4)->params.periodicPeriod) << "ms to µs";
    // A changed request changes the effect in place.
    EXPECT_EQ(kWheelOk, wheel->PlaySpring(0, 10, 75, 75));
    EXPECT_EQ(1, source.Effect(id, 0)->updates);
    EXPECT_EQ(1000, source.Effect(id, 0)->params.condition.offset);
    EXPECT_EQ(made, source.EffectCount(id));
}

TEST_F(WheelTest, FrontalCollisionsCloseTogetherAddUpToACap)
{
    const uint32_t id = AddWheel();
    Start();
    ASSERT_EQ(kWheelOk, wheel->PlayFrontalCollision(0, 60));
    const auto* jolt = source.Effect(id, 0);
    EXPECT_EQ(6000u, jolt->params.periodicMagnitude);
    EXPECT_EQ(150000u, jolt->params.duration);
    EXPECT_EQ(75000u, jolt->params.periodicPeriod);
    EXPECT_EQ(20000u, jolt->params.envelope.fadeTime);
    AdvanceMs(100);
    ASSERT_EQ(kWheelOk, wheel->PlayFrontalCollision(0, 60));
    EXPECT_EQ(10000u, jolt->params.periodicMagnitude) << "60 + 60, capped at 100";
    EXPECT_EQ(2, jolt->starts) << "each jolt starts it";
    AdvanceMs(200);
    ASSERT_EQ(kWheelOk, wheel->PlayFrontalCollision(0, 60));
    EXPECT_EQ(6000u, jolt->params.periodicMagnitude) << "a new series";
}

TEST_F(WheelTest, SlipperyRoadBlocksSpringAndDamperAndItsStopRestoresNothingUnasked)
{
    AddWheel();
    Start();
    Force* slippery = wheel->Forces(0)->Find(kForceSlipperyRoad);
    ASSERT_EQ(kWheelOk, slippery->Create());
    ASSERT_EQ(kWheelOk, slippery->Start());
    EXPECT_EQ(kWheelFail, wheel->PlaySpring(0, 0, 75, 75));
    EXPECT_EQ(kWheelFail, wheel->PlayDamper(0, 50));
    EXPECT_EQ(kWheelOk, wheel->PlayConstant(0, 10)) << "other forces still play";
    EXPECT_EQ(kWheelOk, wheel->StopSlipperyRoad(0));
    EXPECT_FALSE(wheel->IsPlaying(0, kForceSlipperyRoad));
    EXPECT_EQ(kWheelOk, wheel->PlaySpring(0, 0, 75, 75));
    EXPECT_TRUE(wheel->IsPlaying(0, kForceSpring));
}

TEST_F(WheelTest, RemovalReleasesTheSetAndPlaysFailWithoutReachingTheDevice)
{
    const uint32_t id = AddWheel();
    Start();
    ASSERT_EQ(kWheelOk, wheel->PlaySpring(0, 0, 75, 75));
    ASSERT_EQ(kWheelOk, wheel->PlayConstant(0, 30));
    EXPECT_EQ(2, source.LiveEffects());
    source.SetAttached(id, false);
    for (int k = 0; k < 5; ++k)
        Frame();
    EXPECT_FALSE(wheel->IsConnected(0));
    EXPECT_EQ(nullptr, wheel->Forces(0));
    EXPECT_EQ(0, source.LiveEffects());
    EXPECT_TRUE(wheel->PropertiesPending(0));
    EXPECT_EQ(kWheelFail, wheel->PlaySpring(0, 0, 75, 75));
    EXPECT_EQ(kWheelFail, wheel->PlayFrontalCollision(0, 50));
    EXPECT_FALSE(wheel->IsPlaying(0, kForceSpring));
    EXPECT_EQ(2, source.EffectCount(id)) << "nothing new was made";
    EXPECT_EQ(kWheelFail, wheel->PlaySpring(2, 0, 75, 75)) << "only wheels 0 and 1 play";
    EXPECT_EQ(kWheelFail, wheel->Resume(-1));
}

TEST_F(WheelTest, FocusReturnRestartsPlayingEffectsAtOnceAndAgainThreeSecondsLater)
{
    const uint32_t id = AddWheel();
    Start();
    ASSERT_EQ(kWheelOk, wheel->PlaySpring(0, 0, 75, 75));
    ASSERT_EQ(kWheelOk, wheel->PlayDamper(0, 40));
    wheel->Stop(0, kForceDamper);
    window.Send(host::WM_ACTIVATEAPP, 1);
    Frame();
    EXPECT_EQ(2, source.Effect(id, 0)->starts) << "the playing spring restarted";
    EXPECT_EQ(1, source.Effect(id, 1)->starts) << "the stopped damper stays stopped";
    AdvanceMs(1000);
    Frame();
    EXPECT_EQ(2, source.Effect(id, 0)->starts);
    AdvanceMs(2100);
    Frame();
    EXPECT_EQ(3, source.Effect(id, 0)->starts) << "once more 3 s later";
    AdvanceMs(5000);
    Frame();
    EXPECT_EQ(3, source.Effect(id, 0)->starts);
    EXPECT_EQ(host::kForceCommandActuatorsOn, source.LastForceCommand(id));
}

TEST_F(WheelTest, SurfaceWaveformChangeMakesTheEffectAnew)
{
    const uint32_t id = AddWheel();
    Start();
    ASSERT_EQ(kWheelOk, wheel->PlaySurface(0, 0, 50, 100));
    ASSERT_EQ(kWheelOk, wheel->PlaySurface(0, 0, 60, 100));
    EXPECT_EQ(1, source.Effect(id, 0)->updates);
    ASSERT_EQ(kWheelOk, wheel->PlaySurface(0, 2, 60, 100));
    ASSERT_EQ(2, source.EffectCount(id));
    EXPECT_TRUE(source.Effect(id, 0)->released);
    EXPECT_EQ(uint32_t(host::kEffectTriangle), source.Effect(id, 1)->params.type);
    EXPECT_EQ(kWheelFail, wheel->PlaySurface(0, 5, 60, 100)) << "no waveform for type 5";
}

TEST_F(WheelTest, IndicatorGoesToTheDeviceAsAnEscapeBlock)
{
    const uint32_t id = AddWheel();
    Start();
    ASSERT_EQ(kWheelOk, wheel->SendIndicator(0, 3000.0f, 5000.0f, 7000.0f));
    const std::vector<uint8_t> block = source.LastEscape(id);
    ASSERT_EQ(20u, block.size());
    uint32_t size, one;
    float current, start, end;
    std::memcpy(&size, block.data(), 4);
    std::memcpy(&one, block.data() + 4, 4);
    std::memcpy(&current, block.data() + 8, 4);
    std::memcpy(&start, block.data() + 12, 4);
    std::memcpy(&end, block.data() + 16, 4);
    EXPECT_EQ(20u, size);
    EXPECT_EQ(1u, one);
    EXPECT_EQ(3000.0f, current);
    EXPECT_EQ(5000.0f, start);
    EXPECT_EQ(7000.0f, end);
    EXPECT_EQ(kWheelPointer, wheel->SendIndicator(3, 1, 2, 3)) << "an empty slot";
}

TEST_F(WheelTest, PropertiesPassThroughTheProfilerLink)
{
    AddWheel();
    Start();
    ControllerProperties p;
    wheel->GetProperties(0, &p);
    EXPECT_EQ(WheelProfilerLink::Defaults(ProfilerVersion{}), p);
    EXPECT_TRUE(wheel->PropertiesPending(0));
    EXPECT_EQ(kProfilerFail, wheel->SetProperties(0, p)) << "no vendor software: refused by the link";
    EXPECT_FALSE(wheel->PropertiesPending(0));
    EXPECT_GE(wheel->LastDeviceChange(), 0) << "effects are restarted";
}
