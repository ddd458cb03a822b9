/*
 * Drives two controller classes through a scripted input source: a test writes a raw state into
 * the source, calls Update, and reads buttons, edges and axes back from the controller. The DI
 * class is handed a device that the source created and needs one Update to acquire it before
 * states come through, while the XInput class asks the source directly and needs a user index
 * first. The response curve and its lookup table are checked without any device.
 */
#include "game/input/LumaGameController.h"
#include "host/InputDevices.h"

#include <gtest/gtest.h>

#include <memory>

using namespace LumatecControllerInput;

namespace {

// The source is declared first, so it is destroyed last and outlives the pad that reads through
// it.
struct LumaGameControllerDevice : ::testing::Test {
    host::ScriptedInputSource source;
    uint32_t id = 0;
    host::IInputDevice* device = nullptr;
    std::unique_ptr<LumaGameControllerDI> pad;

    // Acquires nothing itself: a test calls Update once before it expects input. Nonzero effects
    // also give the pad two force axes. A failed ASSERT in here leaves only Open, not the test
    // that called it.
    void Open(uint32_t kind, int type, uint32_t effects)
    {
        id = source.AddController(kind, "Device", 3, 16, 1, effects);
        device = source.CreateDevice(id);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(device->SetDataFormat(host::InputDataFormat::Joystick), 0);
        pad = std::make_unique<LumaGameControllerDI>(0, nullptr);
        pad->SetDevice(device);
        pad->SetType(type);
        pad->SetForceAxisCount(effects ? 2 : 0);
    }
    // Each call sends a whole zeroed state, so it lifts every other button and puts the axes at 0.
    // The value 0x80 is the high bit that DirectInput sets for a button held down.
    void SetButton(int b, bool down)
    {
        host::JoystickState s{};
        s.buttons[b] = down ? 0x80 : 0;
        source.SetJoystickState(id, s);
    }
    void TearDown() override
    {
        // The pad was given the raw device pointer, so it goes before the device is released.
        pad.reset();
        if (device)
            device->Release();
    }
};

} // namespace

TEST(NonLinearCurve, EndsMiddleAndShape)
{
    EXPECT_EQ(NonLinearCurve(0, 0, -32768, 32767), -32768); // -32767 becomes -32768
    EXPECT_EQ(NonLinearCurve(511, 0, -32768, 32767), 0);
    EXPECT_EQ(NonLinearCurve(1022, 0, -32768, 32767), 32767);
    EXPECT_EQ(NonLinearCurve(1022, 100, -32768, 32767), 32767);
    // Halfway along: a straight line gives half, a pure cubic an eighth (truncated).
    const int i = 511 + 511 / 2;
    // Here i is 766 and x is 255 / 511, about 0.499. The line gives 16351.4, cut to 16351, and the
    // cube 4071.9, cut to 4071, so rounding to nearest would fail the second check.
    const float x = float(i - 511) / 511.0f;
    EXPECT_EQ(NonLinearCurve(i, 0, -32768, 32767), int32_t(x * 32767.0f));
    EXPECT_EQ(NonLinearCurve(i, 100, -32768, 32767), int32_t(x * x * x * 32767.0f));
    // Any other range: half-range and middle in integers.
    EXPECT_EQ(NonLinearCurve(0, 50, 0, 1000), 0);
    // At either end x is -1 or 1 and so is its cube, so a blend of the two still lands exactly on
    // the limits.
    EXPECT_EQ(NonLinearCurve(1022, 50, 0, 1000), 1000);
}

TEST(LumaGameControllerTable, ValuesMapToTheirEntries)
{
    LumaGameControllerDI c(0, nullptr);
    EXPECT_EQ(c.GetNonLinearValue(12345), 0); // all zero until generated
    c.GenerateNonLinearValues(40);
    // The curve has 1023 points, 0 to 1022 with its middle at 511, and the table one entry more,
    // which repeats the last point.
    EXPECT_EQ(c.NonLinearEntry(1023), c.NonLinearEntry(1022));
    struct Case {
        int32_t value;
        int32_t expected;
    };
    // The indices agree with (value + 32768) * 1023 / 65535 rounded down: 0 gives 511.5, so 511,
    // and 16384 gives 767.26, so 767. Values outside 16 bits answer the end values.
    const Case cases[] = {
        {-32768, c.NonLinearEntry(0)}, {0, c.NonLinearEntry(511)},     {32767, c.NonLinearEntry(1023)},
        {-40000, -32768},              {40000, 32767},                 {16384, c.NonLinearEntry(767)},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.GetNonLinearValue(k.value), k.expected) << k.value;
    EXPECT_EQ(c.GetNonLinearValue(-32768), -32768);
    for (int i = 1; i < 1023; ++i)
        ASSERT_GE(c.NonLinearEntry(i), c.NonLinearEntry(i - 1)) << i; // the curve never turns back
}

TEST(LumaGameControllerText, NamesAndIdsAreBounded)
{
    LumaGameControllerDI c(0, nullptr);
    const std::string longText(400, 'a');
    c.SetName(longText.c_str());
    c.SetDeviceId(longText.c_str());
    EXPECT_EQ(std::string(c.Name()).size(), 259u);
    EXPECT_EQ(std::string(c.DeviceId()).size(), 259u);
    // Null clears the long name set above instead of leaving it in place.
    c.SetName(nullptr);
    EXPECT_STREQ(c.Name(), "");
}

TEST_F(LumaGameControllerDevice, FirstUpdateAcquiresAndSwitchesAWheelsActuatorsOn)
{
    Open(host::kInputTypeDriving, kControllerWheel, host::kEffectConstantForce);
    // The button is down before the first Update, so the 0 read after that call shows that
    // acquiring takes no state. The second Update picks the press up.
    SetButton(3, true);
    EXPECT_EQ(pad->Update(), 0); // not held yet: acquires, reads nothing
    EXPECT_EQ(pad->IsPressed(3), 0);
    EXPECT_TRUE(pad->ActuatorsOn());
    EXPECT_EQ(source.LastForceCommand(id), host::kForceCommandActuatorsOn);
    EXPECT_EQ(pad->Update(), 0);
    EXPECT_EQ(pad->IsPressed(3), 1);
    EXPECT_EQ(source.ForceCommands(id), 1); // once on, not sent again
}

TEST_F(LumaGameControllerDevice, ButtonEdgesLastOneFrame)
{
    Open(host::kInputTypeJoystick, kControllerJoystick, 0);
    pad->Update();
    // One column per frame: pressed, still held, let go, idle. The Update before the loop uses up
    // the acquiring call, so frame 0 is already a real read.
    const bool held[] = {true, true, false, false};
    const bool triggered[] = {true, false, false, false};
    const bool released[] = {false, false, true, false};
    for (int f = 0; f < 4; ++f) {
        SetButton(5, held[f]);
        ASSERT_EQ(pad->Update(), 0);
        EXPECT_EQ(pad->IsTriggered(5), triggered[f]) << f;
        EXPECT_EQ(pad->IsReleased(5), released[f]) << f;
        EXPECT_EQ(pad->IsPressed(5), held[f] ? 1 : 0) << f;
    }
    EXPECT_EQ(pad->IsPressed(200), 0);
    EXPECT_EQ(pad->IsPressed(-1), 0);
    EXPECT_EQ(source.ForceCommands(id), 0); // no force feedback: never switched on
}

TEST_F(LumaGameControllerDevice, GamePadSticksReadUpAsPositive)
{
    Open(host::kInputTypeGamepad, kControllerGamePad, 0);
    pad->Update();
    host::JoystickState s{};
    s.y = -20000; // pushed up reads negative on the device
    s.rz = 1000;
    source.SetJoystickState(id, s);
    ASSERT_EQ(pad->Update(), 0);
    // Both axes come out as -v - 1, not -v: -20000 gives 19999 and 1000 gives -1001. That way
    // -32768 turns into 32767 and stays within 16 bits.
    EXPECT_EQ(pad->GetDirectInputState()->y, 19999);
    EXPECT_EQ(pad->GetDirectInputState()->rz, -1001);
}

TEST_F(LumaGameControllerDevice, LostInputCentresTheStateAndIsAnswered)
{
    Open(host::kInputTypeJoystick, kControllerJoystick, 0);
    pad->Update();
    SetButton(1, true);
    pad->Update();
    ASSERT_EQ(pad->IsPressed(1), 1);
    source.SetAttached(id, false);
    EXPECT_LT(pad->Update(), 0);
    EXPECT_EQ(pad->IsPressed(1), 0);
    // All bits set is DirectInput's value for a centred hat; a zero here would mean that the hat
    // is pushed up.
    EXPECT_EQ(pad->GetDirectInputState()->povs[0], 0xFFFFFFFFu);
}

TEST(LumaGameControllerDI, WithoutADeviceUpdateFails)
{
    LumaGameControllerDI c(0, nullptr);
    EXPECT_EQ(c.Update(), kControllerFail);
    EXPECT_FALSE(c.HasForceFeedback());
    EXPECT_EQ(c.GetXInputIndex(), -1);
    EXPECT_EQ(c.SetXInputIndex(1), kControllerFail);
}

TEST(LumaGameControllerXInput, ReadsItsUserIndexAndMasksButtons)
{
    host::ScriptedInputSource source;
    source.SetXInputPad(1, true);
    LumaGameControllerXInput c(0, nullptr, &source);
    EXPECT_EQ(c.Update(), kControllerFail); // no user index yet
    ASSERT_EQ(c.SetXInputIndex(1), 0);
    host::XInputGamepad g;
    g.buttons = 0x1000 | 0x0001;
    source.SetXInputState(1, g);
    ASSERT_EQ(c.Update(), 0);
    // The answer is the held bits under the mask, not 0 or 1: 0x1001 masked with 0x3000 leaves
    // 0x1000.
    EXPECT_EQ(c.IsPressed(0x1000 | 0x2000), 0x1000);
    EXPECT_TRUE(c.IsTriggered(0x1000));
    g.buttons = 0x0001;
    source.SetXInputState(1, g);
    ASSERT_EQ(c.Update(), 0);
    EXPECT_TRUE(c.IsReleased(0x1000));
    // Bit 0x0001 was down in the previous state as well, so it makes no new edge while 0x1000 is
    // released.
    EXPECT_FALSE(c.IsTriggered(0x0001));
    source.SetXInputPad(1, false);
    EXPECT_EQ(c.Update(), kControllerFail);
    EXPECT_EQ(c.GetDirectInputState(), nullptr);
}

TEST(LumaGameControllerXInput, ForceFeedbackFollowsKindAndMotors)
{
    host::ScriptedInputSource source;
    struct Case {
        bool connected;
        uint8_t subType;
        uint16_t left, right;
        bool expected;
    };
    // For a gamepad one nonzero motor is enough, subtype 2 counts with both motors at 0, and a
    // disconnected pad has no feedback whatever its motors say.
    const Case cases[] = {
        {true, host::kXInputSubtypeGamepad, 0, 0, false},
        {true, host::kXInputSubtypeGamepad, 0, 1, true},
        {true, 2, 0, 0, true}, // a wheel pad
        {false, host::kXInputSubtypeGamepad, 9, 9, false},
    };
    for (const Case& k : cases) {
        source.SetXInputPad(0, k.connected, k.subType, k.left, k.right);
        LumaGameControllerXInput c(0, nullptr, &source);
        c.SetXInputIndex(0);
        EXPECT_EQ(c.HasForceFeedback(), k.expected) << int(k.subType) << " " << k.left << " " << k.right;
    }
}
