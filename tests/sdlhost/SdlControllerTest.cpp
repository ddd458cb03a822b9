// Controllers through SDL's virtual joysticks: a pad reaches the game through the pad layer, a
// wheel through the DirectInput-style device, plugging and unplugging is seen and reported to the
// window, the force-feedback effects become the haptic effects SDL is asked to play, and a wheel
// that can only rumble plays the forces on its motors.
#include "host/SdlInput.h"
#include "host/Window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds SDL virtual joysticks into host::SdlInputSystem and checks what the game reads back. The
// fixture holds SDL's joystick subsystem open and remembers the devices and handles it made, so
// that teardown can give them back. A test attaches a device, sets raw axes, buttons or hats on
// the SDL side and then reads through the pad layer or an IInputDevice; no test updates SDL's
// joysticks itself, so the read has to do it. The rumble test adds a recording motor callback and
// a clock moved by hand, and the two tests without the fixture check the effect arithmetic with no
// device at all.
struct SdlControllerTest : ::testing::Test {
    // SDL counts the starts of a subsystem, so this call and the SDL_QuitSubSystem in TearDown
    // must stay paired. It has to come before Attach, which needs the joystick subsystem running.
    void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }
    void TearDown() override
    {
        for (SDL_Joystick* j : opened)
            SDL_JoystickClose(j);
        for (int index : attached)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // Attaches a virtual joystick and opens it to set its inputs; returns it.
    // With `rumble`, SDL's rumble calls for it go to that callback with `user`.
    SDL_Joystick* Attach(SDL_JoystickType type, uint16_t vendor, uint16_t product, int axes, int buttons, int hats,
                         const char* name, int (*rumble)(void*, Uint16, Uint16) = nullptr, void* user = nullptr)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.Rumble = rumble;
        desc.userdata = user;
        // SDL checks the version before it reads the rest of the description, and the attach fails
        // if it is left at 0.
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = uint16_t(type);
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        desc.nhats = uint16_t(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        // EXPECT is used because gtest's ASSERT macros need a function returning void. A failure
        // therefore comes back as nullptr, and the caller has to assert on the pointer before
        // using it.
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0)
            return nullptr;
        attached.push_back(index);
        SDL_Joystick* j = SDL_JoystickOpen(index);
        EXPECT_NE(j, nullptr) << SDL_GetError();
        if (j != nullptr)
            opened.push_back(j);
        return j;
    }
    // Device indexes as SDL_JoystickAttachVirtualEx returns them. They are positions in SDL's
    // present list, not the lasting instance ids, so they can shift when another device goes.
    std::vector<int> attached;
    std::vector<SDL_Joystick*> opened;
};

// A copy of what the enumeration callback is shown, so that a test can look at the devices after
// the enumeration has ended.
struct ListedDevice {
    uint32_t type;
    uint32_t id;
    uint32_t productWord;
    std::string name;
};

// Collects the enumeration into a vector in the order it is reported. The lambda captures nothing,
// so it can be passed as a plain callback, and the vector travels through the user pointer.
std::vector<ListedDevice> ListDevices(host::IInputSystem& system)
{
    std::vector<ListedDevice> out;
    system.EnumDevices(
        [](const host::InputDeviceInstance& i, void* user) {
            // The mask keeps the low byte of the type, so the tests compare the main device type
            // and ignore the bits above it.
            static_cast<std::vector<ListedDevice>*>(user)->push_back(
                ListedDevice{i.type & 0xFF, i.instanceId, i.productWord, i.productName});
            return true;
        },
        &out);
    return out;
}

TEST_F(SdlControllerTest, APadIsReadThroughThePadLayerWithItsSticksTriggersAndButtons)
{
    // The pad gets as many axes and buttons as SDL's controller enums have, so an SDL_CONTROLLER_
    // value can be used below as the raw axis or button number.
    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E, SDL_CONTROLLER_AXIS_MAX,
                               SDL_CONTROLLER_BUTTON_MAX, 0, "Virtual pad");
    ASSERT_NE(pad, nullptr);
    host::SdlInputSystem input;
    ASSERT_TRUE(input.Available());
    // Listed as a pad with its product, and among the present devices with the pad layer's mark.
    const std::vector<ListedDevice> devices = ListDevices(input);
    // Keyboard and mouse come first in the list, so the first controller is at index 2.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2].type, host::kInputTypeGamepad);
    // The product id is the high word and the vendor id the low word, here 0x028E045E.
    EXPECT_EQ(devices[2].productWord, 0x028Eu << 16 | 0x045E);
    EXPECT_EQ(devices[2].name, "Virtual pad");
    std::vector<std::string> present;
    ASSERT_TRUE(input.ListPresentDevices(&present));
    ASSERT_EQ(present.size(), 1u);
    // rfind with start 0 can match only at the beginning, so this is a prefix test. The IG_ part
    // is what marks a device as belonging to the pad layer.
    EXPECT_EQ(present[0].rfind("HID\\VID_045E&PID_028E&IG_00\\", 0), 0u) << present[0];

    host::XInputCapabilities caps;
    EXPECT_EQ(input.XInputGetCapabilities(0, host::kXInputFlagGamepad, &caps), 0u);
    host::XInputState state;
    // The single pad takes user index 0, so index 1 must report an empty place rather than the
    // same pad again.
    EXPECT_EQ(input.XInputGetState(1, &state), host::kXInputDeviceNotConnected);
    ASSERT_EQ(input.XInputGetState(0, &state), 0u);
    const uint32_t firstPacket = state.packetNumber;

    // SDL holds virtual inputs back until its next joystick update. The test does not ask for one,
    // so XInputGetState must do it or it would return the old state.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 16384); // pushed down
    // A raw trigger axis runs from -32768 to 32767 and the pad layer's trigger from 0 to 255, so
    // the top value must give 255 and the bottom one, not the middle, must give 0.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768); // a raw axis at rest
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_START, 1);
    ASSERT_EQ(input.XInputGetState(0, &state), 0u);
    EXPECT_NE(state.packetNumber, firstPacket);
    EXPECT_EQ(state.gamepad.thumbLX, -32768);
    EXPECT_EQ(state.gamepad.thumbLY, -16384); // the pad layer's y points up
    EXPECT_EQ(state.gamepad.rightTrigger, 255);
    EXPECT_EQ(state.gamepad.leftTrigger, 0);
    // A is 0x1000, the left direction 0x0004 and Start 0x0010. An exact compare also catches a
    // button set by mistake.
    EXPECT_EQ(state.gamepad.buttons, 0x1000 | 0x0004 | 0x0010);
    const uint32_t packet = state.packetNumber;
    // The packet number may change only with the state. A program that skips unchanged packets
    // would otherwise do its work again on every read.
    ASSERT_EQ(input.XInputGetState(0, &state), 0u);
    EXPECT_EQ(state.packetNumber, packet); // nothing changed
}

TEST_F(SdlControllerTest, AWheelIsADirectInputDeviceWithItsAxesInTheGamesRangeButtonsAndHat)
{
    SDL_Joystick* wheel = Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B, 3, 16, 1, "Virtual wheel");
    ASSERT_NE(wheel, nullptr);
    host::SdlInputSystem input;
    const std::vector<ListedDevice> devices = ListDevices(input);
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].type, host::kInputTypeKeyboard);
    EXPECT_EQ(devices[1].type, host::kInputTypeMouse);
    EXPECT_EQ(devices[2].type, host::kInputTypeDriving);
    // Product in the high word and vendor in the low word, here 0xC29B046D.
    EXPECT_EQ(devices[2].productWord, 0xC29Bu << 16 | 0x046D);
    std::vector<std::string> present;
    ASSERT_TRUE(input.ListPresentDevices(&present));
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].rfind("HID\\VID_046D&PID_C29B\\", 0), 0u) << present[0];
    // Without the IG_ mark a program that sorts devices by this string leaves the wheel to the
    // DirectInput side, so the wheel is not taken for a pad.
    EXPECT_EQ(present[0].find("IG_"), std::string::npos);

    host::IInputDevice* device = input.CreateDevice(devices[2].id);
    ASSERT_NE(device, nullptr);
    host::InputDeviceCaps caps;
    ASSERT_EQ(device->GetCapabilities(&caps), host::kInputOk);
    EXPECT_EQ(caps.axes, 3u);
    EXPECT_EQ(caps.buttons, 16u);
    EXPECT_EQ(caps.povs, 1u);
    // Format and range come before Acquire, as in DirectInput, where a device needs a data format
    // to be acquired and its range cannot be changed while it is.
    ASSERT_EQ(device->SetDataFormat(host::InputDataFormat::Joystick), host::kInputOk);
    ASSERT_EQ(device->SetAxisRange(-1000, 1000), host::kInputOk);
    ASSERT_EQ(device->Acquire(), host::kInputOk);

    SDL_JoystickSetVirtualAxis(wheel, 0, 32767);  // full right
    SDL_JoystickSetVirtualAxis(wheel, 1, -32768); // pedal at its stop
    SDL_JoystickSetVirtualAxis(wheel, 2, 0);
    SDL_JoystickSetVirtualButton(wheel, 5, 1);
    // Right and down together is 135 degrees clockwise from up. The hat is reported in hundredths
    // of a degree, hence 13500 below.
    SDL_JoystickSetVirtualHat(wheel, 0, SDL_HAT_RIGHTDOWN);
    host::JoystickState js{};
    ASSERT_EQ(device->Poll(), host::kInputOk);
    ASSERT_EQ(device->GetDeviceState(sizeof js, &js), host::kInputOk);
    EXPECT_EQ(js.x, 1000);
    EXPECT_EQ(js.y, -1000);
    // Raw 0 lies half a step above the middle of -32768 to 32767, so scaling it to -1000 to 1000
    // gives about 0.015. The tolerance leaves the rounding open.
    EXPECT_NEAR(js.z, 0, 1);
    EXPECT_EQ(js.buttons[5], 0x80);
    // The neighbour of the pressed button must stay 0, which catches button numbers shifted by
    // one.
    EXPECT_EQ(js.buttons[4], 0);
    EXPECT_EQ(js.povs[0], 13500u);
    // The wheel has one hat, and a place without a hat must read as centred. A 0 there would mean
    // a hat pushed up.
    EXPECT_EQ(js.povs[1], 0xFFFFFFFFu);
    SDL_JoystickSetVirtualHat(wheel, 0, SDL_HAT_CENTERED);
    // There is no Poll before this read, so GetDeviceState has to pick up the released hat by
    // itself.
    ASSERT_EQ(device->GetDeviceState(sizeof js, &js), host::kInputOk);
    EXPECT_EQ(js.povs[0], 0xFFFFFFFFu);
    device->Release();
}

TEST_F(SdlControllerTest, PluggingAndUnpluggingIsSeenAtTheNextReadAndReportedToTheWindow)
{
    host::SdlInputSystem input;
    host::Window window;
    window.RegisterClass("SdlControllerTest", 0, nullptr);
    // Registered before anything is plugged in, so both arrivals below fall within the
    // registration. The window is never created; its message queue is all that is used.
    ASSERT_NE(input.RegisterDeviceNotification(&window), nullptr);
    host::XInputState state;
    // With no controller the first place is empty and the list holds just keyboard and mouse. This
    // is the state the test must come back to after unplugging.
    EXPECT_EQ(input.XInputGetState(0, &state), host::kXInputDeviceNotConnected);
    EXPECT_EQ(ListDevices(input).size(), 2u);

    SDL_Joystick* pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 0x045E, 0x028E, SDL_CONTROLLER_AXIS_MAX,
                               SDL_CONTROLLER_BUTTON_MAX, 0, "Virtual pad");
    SDL_Joystick* wheel = Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC29B, 3, 16, 1, "Virtual wheel");
    ASSERT_NE(pad, nullptr);
    ASSERT_NE(wheel, nullptr);
    // This read is what notices the new devices. Nothing else has told the input system about
    // them.
    EXPECT_EQ(input.XInputGetState(0, &state), 0u);
    ASSERT_EQ(ListDevices(input).size(), 4u);
    // One arrival each, naming the device's instance as the identification reads it.
    std::vector<std::string> arrivals;
    host::WindowMessage m;
    while (window.PeekMessage(&m)) {
        ASSERT_EQ(m.message, host::WM_DEVICECHANGE);
        EXPECT_EQ(m.wParam, host::kDeviceArrival);
        // lParam is the address of a broadcast record, whose device name starts
        // kDeviceBroadcastHeader bytes in. The name is copied at once, so the later checks do not
        // depend on how long the record lives.
        arrivals.push_back(reinterpret_cast<const char*>(m.lParam) + host::kDeviceBroadcastHeader);
    }
    ASSERT_EQ(arrivals.size(), 2u);
    // The name has # between its parts where the list of present devices has backslashes. Vendor,
    // product and the IG_ mark are the same in both, so the two can be matched.
    EXPECT_EQ(arrivals[0].rfind("\\\\?\\HID#VID_045E&PID_028E&IG_00#", 0), 0u) << arrivals[0];
    EXPECT_EQ(arrivals[1].rfind("\\\\?\\HID#VID_046D&PID_C29B#", 0), 0u) << arrivals[1];

    // Index 3 follows from the order keyboard, mouse, pad, wheel, the pad having been attached
    // first.
    const uint32_t wheelId = ListDevices(input)[3].id;
    host::IInputDevice* device = input.CreateDevice(wheelId);
    ASSERT_EQ(device->SetDataFormat(host::InputDataFormat::Joystick), host::kInputOk);
    ASSERT_EQ(device->Acquire(), host::kInputOk);

    // Unplugged: the wheel's reads fail as input lost, the pad is not connected, both removals told.
    SDL_JoystickClose(wheel);
    SDL_JoystickClose(pad);
    // The handles are closed by now, so the list is emptied to keep TearDown from closing them a
    // second time. The attached list is cleared below for the same reason.
    opened.clear();
    // Goes from the last index to the first. Taking a device out of SDL's list moves the later
    // ones down, so the earlier indexes stay valid this way.
    for (int index = int(attached.size()) - 1; index >= 0; --index)
        SDL_JoystickDetachVirtual(attached[size_t(index)]);
    attached.clear();
    host::JoystickState js{};
    // The device object outlives its hardware. A read must answer with an error the game can react
    // to, and the object still has to be released at the end.
    EXPECT_EQ(device->GetDeviceState(sizeof js, &js), host::kInputLost);
    EXPECT_EQ(input.XInputGetState(0, &state), host::kXInputDeviceNotConnected);
    EXPECT_EQ(ListDevices(input).size(), 2u);
    // Only the number of removals is checked, not their order or names.
    int removals = 0;
    while (window.PeekMessage(&m)) {
        ASSERT_EQ(m.message, host::WM_DEVICECHANGE);
        EXPECT_EQ(m.wParam, host::kDeviceRemoveComplete);
        ++removals;
    }
    EXPECT_EQ(removals, 2);
    std::vector<std::string> present;
    ASSERT_TRUE(input.ListPresentDevices(&present));
    EXPECT_TRUE(present.empty());
    device->Release();
}

TEST(SdlHapticEffects, TheGamesEffectsBecomeTheHapticEffectsSdlIsAskedToPlay)
{
    host::InputEffectParams constant;
    constant.type = host::kEffectConstantForce;
    // Times here are in microseconds and SDL's are in milliseconds, so 250000 becomes 250.
    constant.duration = 250000;
    constant.gain = 5000;
    constant.constantMagnitude = -10000;
    constant.coordinates = host::kEffectPolar;
    constant.directions[0] = 9000;
    constant.triggerButton = 2;
    constant.hasEnvelope = true;
    constant.envelope = host::InputEffectEnvelope{10000, 50000, 5000, 20000};
    SDL_HapticEffect e;
    ASSERT_TRUE(host::SdlHapticEffectOf(constant, &e));
    EXPECT_EQ(e.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(e.constant.length, 250u);
    // Magnitudes go from a scale of 10000 to one of 32767: -10000 gives -32767, half of that is
    // -16383.5, and the fraction is dropped towards 0.
    EXPECT_EQ(e.constant.level, -16383); // full force at half gain
    EXPECT_EQ(e.constant.direction.type, SDL_HAPTIC_POLAR);
    EXPECT_EQ(e.constant.direction.dir[0], 9000);
    // SDL numbers trigger buttons from 1 and keeps 0 for no button, so button 2 becomes 3. The
    // spring below names no button and must come out as 0.
    EXPECT_EQ(e.constant.button, 3);
    EXPECT_EQ(e.constant.attack_length, 50);
    EXPECT_EQ(e.constant.attack_level, 32767);
    EXPECT_EQ(e.constant.fade_length, 20);
    // The envelope's levels use the same scale: 5000 of 10000 gives 16383.5, cut to 16383, and its
    // 20000 microseconds give 20 ms.
    EXPECT_EQ(e.constant.fade_level, 16383);

    host::InputEffectParams spring;
    spring.type = host::kEffectSpring;
    spring.duration = host::kInputEffectInfinite;
    spring.condition = host::InputEffectCondition{-2000, 8000, 4000, 10000, 5000, 1000};
    ASSERT_TRUE(host::SdlHapticEffectOf(spring, &e));
    EXPECT_EQ(e.type, SDL_HAPTIC_SPRING);
    // Endless is a special value on both sides. It must be mapped as such and not divided by 1000
    // like an ordinary time.
    EXPECT_EQ(e.condition.length, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(e.condition.button, 0);
    // SDL keeps a condition for three axes, while the game gives a single one, so it is repeated
    // for each axis.
    for (int axis = 0; axis < 3; ++axis) {
        // Centre and coefficients are scaled to 32767: -2000 gives -6553.4, 8000 gives 26213.6 and
        // 4000 gives 13106.8, each cut to a whole number.
        EXPECT_EQ(e.condition.center[axis], -6553);
        EXPECT_EQ(e.condition.right_coeff[axis], 26213);
        EXPECT_EQ(e.condition.left_coeff[axis], 13106);
        // Saturation and dead band are unsigned in SDL and reach 65535, twice the range of the
        // coefficients: 5000 gives 32767 and 1000 gives 6553.
        EXPECT_EQ(e.condition.right_sat[axis], 65535);
        EXPECT_EQ(e.condition.left_sat[axis], 32767);
        EXPECT_EQ(e.condition.deadband[axis], 6553);
    }
    host::InputEffectParams damper = spring;
    damper.type = host::kEffectDamper;
    ASSERT_TRUE(host::SdlHapticEffectOf(damper, &e));
    EXPECT_EQ(e.type, SDL_HAPTIC_DAMPER);

    host::InputEffectParams sine;
    sine.type = host::kEffectSine;
    sine.duration = 1000000;
    sine.periodicMagnitude = 2500;
    sine.periodicOffset = 1000;
    sine.periodicPhase = 9000;
    sine.periodicPeriod = 40000;
    sine.axisCount = 2;
    sine.directions[0] = 1;
    sine.directions[1] = -1;
    ASSERT_TRUE(host::SdlHapticEffectOf(sine, &e));
    EXPECT_EQ(e.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(e.periodic.length, 1000u);
    EXPECT_EQ(e.periodic.period, 40);
    // 2500 of 10000 on the 32767 scale is 8191.75, and the offset of 1000 is 3276.7; both are cut.
    // The phase is already in hundredths of a degree and passes unchanged.
    EXPECT_EQ(e.periodic.magnitude, 8191);
    EXPECT_EQ(e.periodic.offset, 3276);
    EXPECT_EQ(e.periodic.phase, 9000);
    EXPECT_EQ(e.periodic.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(e.periodic.direction.dir[0], 1);
    EXPECT_EQ(e.periodic.direction.dir[1], -1);
    // The same e held an attack of 50 ms earlier in this test. An effect without an envelope must
    // leave no old values behind.
    EXPECT_EQ(e.periodic.attack_length, 0);

    host::InputEffectParams square = sine;
    square.type = host::kEffectSquare;
    EXPECT_FALSE(host::SdlHapticEffectOf(square, &e)); // SDL has no square wave
}

} // namespace

namespace {

// What SDL asked a virtual wheel's motors to do, in order.
struct Motors {
    // The low-frequency (large) motor is first in each pair and the high-frequency (small) one
    // second, both from 0 to 65535.
    std::vector<std::pair<int, int>> asked;
    // Static because SDL takes a plain function pointer, so the object comes through user.
    // Returning 0 tells SDL that the rumble worked.
    static int Rumble(void* user, Uint16 low, Uint16 high)
    {
        static_cast<Motors*>(user)->asked.emplace_back(low, high);
        return 0;
    }
    // Gives (0, 0) when nothing was ever asked, the same as motors told to stop. A test that needs
    // to tell these apart has to look at asked itself.
    std::pair<int, int> Now() const { return asked.empty() ? std::pair<int, int>(0, 0) : asked.back(); }
};

// The time in milliseconds that the input system is given instead of a real clock. Moving it by
// hand lets effects run out without waiting.
uint32_t gRumbleClock = 0;
uint32_t RumbleClock() { return gRumbleClock; }

// Gathers the offered effect types as bits of one mask, so the result can be compared with
// kRumbleEffects whatever the order.
bool CollectEffect(uint32_t type, void* user)
{
    *static_cast<uint32_t*>(user) |= type;
    return true;
}

} // namespace

TEST_F(SdlControllerTest, AWheelThatCanOnlyRumblePlaysTheGamesForcesOnItsMotors)
{
    Motors motors;
    SDL_Joystick* wheel =
        Attach(SDL_JOYSTICK_TYPE_WHEEL, 0x046D, 0xC294, 3, 12, 0, "Rumbling wheel", &Motors::Rumble, &motors);
    ASSERT_NE(wheel, nullptr);
    host::SdlInputSystem input;
    gRumbleClock = 1000;
    // Set before any effect is started, so that start and end times are measured on the same
    // clock.
    input.SetClock(&RumbleClock);
    const std::vector<ListedDevice> devices = ListDevices(input);
    ASSERT_EQ(devices.size(), 3u);
    host::IInputDevice* device = input.CreateDevice(devices[2].id);
    ASSERT_NE(device, nullptr);
    host::InputDeviceCaps caps;
    ASSERT_EQ(device->GetCapabilities(&caps), host::kInputOk);
    EXPECT_NE(caps.flags & host::kCapsForceFeedback, 0u);
    uint32_t offered = 0;
    device->EnumEffects(&CollectEffect, &offered);
    EXPECT_EQ(offered, host::kRumbleEffects); // no spring or damper: a motor cannot resist
    ASSERT_EQ(device->SetDataFormat(host::InputDataFormat::Joystick), host::kInputOk);
    ASSERT_EQ(device->Acquire(), host::kInputOk);

    host::InputEffectParams spring;
    spring.type = host::kEffectSpring;
    host::IInputEffect* refused = nullptr;
    // A type that was not offered must be refused on creation too, since a game may try it without
    // enumerating first.
    EXPECT_EQ(device->CreateEffect(spring, &refused), host::kInputUnsupported);

    // A jolt of half strength for 200 ms on the large motor, a wave of a quarter on the small one.
    host::InputEffectParams jolt;
    jolt.type = host::kEffectConstantForce;
    jolt.duration = 200000;
    jolt.constantMagnitude = -5000;
    host::InputEffectParams wave;
    wave.type = host::kEffectSine;
    wave.periodicMagnitude = 2500;
    wave.periodicPeriod = 65000;
    host::IInputEffect* joltEffect = nullptr;
    host::IInputEffect* waveEffect = nullptr;
    ASSERT_EQ(device->CreateEffect(jolt, &joltEffect), host::kInputOk);
    ASSERT_EQ(device->CreateEffect(wave, &waveEffect), host::kInputOk);
    input.Update();
    EXPECT_TRUE(motors.asked.empty()); // made, not started
    ASSERT_EQ(joltEffect->Start(1), host::kInputOk);
    input.Update();
    // The sign of the force is dropped, as a motor has strength but no direction: 5000 of 10000 on
    // the scale of 65535 is 32767.
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(32767, 0)));
    ASSERT_EQ(waveEffect->Start(host::kInputEffectInfinite), host::kInputOk);
    gRumbleClock += 100;
    input.Update();
    // At clock 1100 the jolt is 100 ms into its 200, so both motors run. The wave's 2500 gives
    // 16383 and follows its magnitude, not the swing of the sine.
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(32767, 16383)));
    // The jolt's 200 ms are over; the wave goes on.
    gRumbleClock += 150;
    // The clock is now 1250 and the jolt, started at 1000, ended at 1200. The large motor must go
    // quiet without a Stop from the game.
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(0, 16383)));
    // Actuators off silence the motors, on again the wave is back; a stop ends it.
    ASSERT_EQ(device->SendForceFeedbackCommand(host::kForceCommandActuatorsOff), host::kInputOk);
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(0, 0)));
    ASSERT_EQ(device->SendForceFeedbackCommand(host::kForceCommandActuatorsOn), host::kInputOk);
    // The wave was not started again. Switching the actuators off mutes the output but leaves the
    // effect playing.
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(0, 16383)));
    // New parameters of a playing effect are felt at the next read.
    wave.periodicMagnitude = 10000;
    // No Stop or Start is needed around the change. Full magnitude, 10000, becomes the motor's
    // maximum of 65535.
    ASSERT_EQ(waveEffect->SetParameters(wave), host::kInputOk);
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(0, 65535)));
    ASSERT_EQ(waveEffect->Stop(), host::kInputOk);
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(0, 0)));
    // The jolt again, then every effect stopped by the device's command.
    ASSERT_EQ(joltEffect->Start(1), host::kInputOk);
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(32767, 0)));
    ASSERT_EQ(device->SendForceFeedbackCommand(host::kForceCommandStopAll), host::kInputOk);
    input.Update();
    EXPECT_EQ(motors.Now(), (std::pair<int, int>(0, 0)));
    // Counts the calls rather than looking at Now, because a repeated (0, 0) would look the same
    // there.
    const size_t calls = motors.asked.size();
    gRumbleClock += 1000;
    input.Update();
    EXPECT_EQ(motors.asked.size(), calls); // nothing plays: nothing asked
    joltEffect->Release();
    waveEffect->Release();
    device->Release();
}

// Checks RumbleOf without a device, with times and levels chosen so that the results are whole
// numbers on the 0 to 10000 scale.
TEST(SdlRumble, EachForceGivesItsMotorTheStrengthItHasAtThatMoment)
{
    host::InputEffectParams constant;
    constant.type = host::kEffectConstantForce;
    constant.duration = 1000000;
    constant.constantMagnitude = 8000;
    host::InputEffectParams halfGain = constant;
    halfGain.gain = 5000;
    host::InputEffectParams over = constant;
    over.constantMagnitude = -20000;
    host::InputEffectParams shaped = constant;
    shaped.hasEnvelope = true;
    // The attack climbs from 2000 to 8000 in the first 100 ms, so 50 ms gives 5000. The fade takes
    // the last 200 ms of 1000, so at 900 ms it is half-way from 8000 to 0, which is 4000.
    shaped.envelope = host::InputEffectEnvelope{2000, 100000, 0, 200000};
    host::InputEffectParams ramp;
    ramp.type = host::kEffectRamp;
    ramp.duration = 400000;
    // The ramp rises by 8000 over 400 ms, so it crosses 0 at 300 ms. Its level is taken without
    // the sign, hence 6000 at the start.
    ramp.rampStart = -6000;
    ramp.rampEnd = 2000;
    host::InputEffectParams square;
    square.type = host::kEffectSquare;
    square.periodicMagnitude = 3000;
    // The strength of a wave is its magnitude plus the size of its offset, so 3000 and -1000 give
    // 4000.
    square.periodicOffset = -1000;
    host::InputEffectParams damper;
    damper.type = host::kEffectDamper;
    // The coefficient is at its full value, so the expected 0 comes from the type of the effect
    // and not from an empty condition.
    damper.condition.positiveCoefficient = 10000;
    const struct {
        const char* what;
        const host::InputEffectParams* params;
        uint32_t elapsed;
        uint32_t level;
        // True for the large motor, false for the small one.
        bool low;
    } cases[] = {
        {"constant", &constant, 10, 8000, true},
        {"at half gain", &halfGain, 10, 4000, true},
        {"beyond full scale", &over, 10, 10000, true},
        {"half-way through the attack", &shaped, 50, 5000, true},
        {"after the attack", &shaped, 500, 8000, true},
        {"half-way through the fade", &shaped, 900, 4000, true},
        {"ramp at its start", &ramp, 0, 6000, true},
        {"ramp half-way (through 0)", &ramp, 300, 0, true},
        {"ramp at its end", &ramp, 400, 2000, true},
        {"square wave with an offset", &square, 10, 4000, false},
        {"damper", &damper, 10, 0, false},
    };
    for (const auto& k : cases) {
        // Starts as the opposite of the expected answer, so the check fails if RumbleOf never sets
        // it.
        bool low = !k.low;
        EXPECT_EQ(host::RumbleOf(*k.params, k.elapsed, &low), k.level) << k.what;
        EXPECT_EQ(low, k.low) << k.what;
    }
}
