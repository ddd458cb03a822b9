#include "InputTestSupport.h"

#include "game/input/GameDevice.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

using namespace inputtest;

namespace {

constexpr int kGasRow = 0;
constexpr int kBrakeRow = 1;
constexpr int kShiftNeutralRow = 16;

class GameDeviceTest : public InputFixture {
protected:
    void SetUp() override
    {
        InputFixture::SetUp();
        host::InstallInputSystem(&source);
    }
    void TearDown() override
    {
        delete device;
        device = nullptr;
        // The input system outlives the layer (it stays for the process); a test gives it back.
        while (system != nullptr && system->Release() > 0) {
        }
        EXPECT_EQ(source.OpenDevices(), 0);
        host::InstallInputSystem(nullptr);
        InputFixture::TearDown();
    }
    void Make()
    {
        device = new GameDevice(0);
        system = PCInputLayer::Get()->System();
        device->Initialise();
    }

    host::ScriptedInputSource source;
    GameDevice* device = nullptr;
    OstrelInputSystem* system = nullptr;
};

} // namespace

TEST_F(GameDeviceTest, TheKeyboardDrivesItsRowsThroughThePlatformInputSystem)
{
    const uint32_t keys = source.AddKeyboard("Keys");
    source.AddMouse("Rodent");
    Make();
    EXPECT_EQ(device->GetControlCount(), 70);
    EXPECT_EQ(device->FindControl(UCrc32::HashString("GAME_ACTION_GAS")), kGasRow);
    EXPECT_EQ(device->FindControl(UCrc32::HashString("SC_ADD")), 69);
    EXPECT_STREQ(GameDevice::GetControllerName(kDeviceKindKeyboard, 0), "Keys");
    source.SetKey(keys, 17, true); // W: the gas row's secondary
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGasRow), 1.0f);
    EXPECT_EQ(device->CurrentValue(kBrakeRow), 0.0f);
    EXPECT_TRUE(device->HasChanged());
    source.SetKey(keys, 17, false);
    source.SetKey(keys, 208, true); // Down: brake
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGasRow), 0.0f);
    EXPECT_EQ(device->CurrentValue(kBrakeRow), 1.0f);
    EXPECT_EQ(GameDevice::IsKeyDown(208), 1.0f);
}

TEST_F(GameDeviceTest, ControllersGetTheirModelsLayoutAndMouseStateIsKept)
{
    source.AddKeyboard("Keys");
    const uint32_t mouse = source.AddMouse("Rodent");
    const uint32_t pad = source.AddController(host::kInputTypeGamepad, "Pad", 4, 12, 1);
    host::JoystickState rest{};
    rest.x = rest.y = rest.z = 32767;
    rest.povs[0] = 0xFFFFFFFFu;
    source.SetJoystickState(pad, rest);
    Make();
    ASSERT_EQ(GameDevice::GetControllerCount(), 1);
    EXPECT_FALSE(device->IsKnownController());
    ASSERT_NE(GameDevice::Baseline(0), nullptr);
    EXPECT_EQ(GameDevice::Baseline(0)->x, 32767);
    // "Pad" is no listed model and has a hat: the general layout with POV, gas on button 0.
    host::JoystickState pressed = rest;
    pressed.buttons[0] = 0x80;
    source.SetJoystickState(pad, pressed);
    host::MouseState m{};
    m.wheel = 120;
    m.buttons[1] = 0x80;
    source.SetMouseState(mouse, m);
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGasRow), 1.0f);
    // The mouse is read before the devices update: its buttons and wheel show at the next poll.
    EXPECT_FALSE(GameDevice::MouseButtonHeld(1));
    EXPECT_EQ(GameDevice::MouseWheelDelta(), 0);
    host::MouseState still{};
    still.buttons[1] = 0x80;
    source.SetMouseState(mouse, still);
    device->Poll();
    EXPECT_TRUE(GameDevice::MouseButtonHeld(1));
    EXPECT_FALSE(GameDevice::MouseButtonHeld(0));
    EXPECT_EQ(GameDevice::MouseWheelDelta(), 120);
    device->Poll();
    EXPECT_EQ(GameDevice::MouseWheelDelta(), 0); // taken once
    EXPECT_EQ(device->CurrentValue(kShiftNeutralRow), 0.0f);
}

TEST_F(GameDeviceTest, WithoutAKeyboardNothingChanges)
{
    const uint32_t pad = source.AddController(host::kInputTypeGamepad, "Pad", 4, 12, 0);
    Make();
    host::JoystickState s{};
    s.buttons[0] = 0x80;
    source.SetJoystickState(pad, s);
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGasRow), 0.0f);
    EXPECT_FALSE(device->HasChanged());
}

TEST_F(GameDeviceTest, OnlyPortZeroInitialisesAndPollsAndTheLastDeviceFreesTheSharedState)
{
    const uint32_t keys = source.AddKeyboard("Keys");
    Make();
    auto* second = new GameDevice(1);
    second->Initialise();
    EXPECT_EQ(second->GetControlCount(), 0);
    source.SetKey(keys, 200, true);
    second->Poll();
    EXPECT_EQ(device->CurrentValue(kGasRow), 0.0f);
    delete second;
    EXPECT_NE(GameDevice::ControlTable(), nullptr); // the first still uses it
    device->Poll();
    EXPECT_EQ(device->CurrentValue(kGasRow), 1.0f);
    delete device;
    device = nullptr;
    EXPECT_EQ(GameDevice::ControlTable(), nullptr);
    EXPECT_EQ(PCInputLayer::Get(), nullptr);
}

// The registration links once and unlinks again: selection then finds no "GameDevice" and leaves
// port 0 empty.
TEST_F(GameDeviceTest, TheRegistrationIsFoundBySelectionOnlyWhileLinked)
{
    source.AddKeyboard("Keys");
    RegisterGameDevice();
    RegisterGameDevice(); // linked once: one unlink below takes it out
    ASSERT_NE(FindInputDeviceRegistration(kGameDeviceClassName), nullptr);
    GetInputPortTable().SelectDevices();
    ASSERT_EQ(GetInputPortTable().PortCount(), 1);
    ASSERT_NE(GetInputPortTable().Device(0), nullptr);
    system = PCInputLayer::Get()->System();
    GetInputPortTable().Reset();
    UnregisterGameDevice();
    EXPECT_EQ(FindInputDeviceRegistration(kGameDeviceClassName), nullptr);
    GetInputPortTable().SelectDevices();
    EXPECT_EQ(GetInputPortTable().PortCount(), 1);
    EXPECT_EQ(GetInputPortTable().Device(0), nullptr);
    UnregisterGameDevice(); // not linked: nothing happens
    EXPECT_EQ(FindInputDeviceRegistration(kGameDeviceClassName), nullptr);
}

TEST_F(GameDeviceTest, TheMouseMotionIsThatOfTheFrameNotTheLastNonZeroOne)
{
    source.AddKeyboard("Keys");
    const uint32_t mouse = source.AddMouse("Rodent");
    Make();
    // Motion that arrives before a poll is that poll's frame motion.
    host::MouseState move{};
    move.x = 7;
    move.y = -3;
    source.SetMouseState(mouse, move);
    device->Poll();
    EXPECT_TRUE(GameDevice::HasMouse());
    EXPECT_EQ(GameDevice::MouseMotion(0), 7);
    EXPECT_EQ(GameDevice::MouseMotion(1), -3);
    // A frame without motion reports none (the device itself still remembers 7, -3).
    device->Poll();
    EXPECT_EQ(GameDevice::MouseMotion(0), 0);
    EXPECT_EQ(GameDevice::MouseMotion(1), 0);
    ASSERT_NE(PCInputLayer::Get()->Mouse(), nullptr);
    EXPECT_EQ(PCInputLayer::Get()->Mouse()->MouseMotion(0), 7);
    // Two moves before one poll add up; motion only along y leaves x at 0.
    host::MouseState a{}, b{};
    a.y = 4;
    b.y = 5;
    source.SetMouseState(mouse, a);
    source.SetMouseState(mouse, b);
    device->Poll();
    EXPECT_EQ(GameDevice::MouseMotion(0), 0);
    EXPECT_EQ(GameDevice::MouseMotion(1), 9);
    EXPECT_EQ(GameDevice::MouseMotion(2), 0); // no third axis
}

TEST_F(GameDeviceTest, WithoutAMouseThereIsNoMouseAndNoMotion)
{
    source.AddKeyboard("Keys");
    Make();
    device->Poll();
    EXPECT_FALSE(GameDevice::HasMouse());
    EXPECT_EQ(GameDevice::MouseMotion(0), 0);
    EXPECT_EQ(GameDevice::MouseMotion(1), 0);
}
