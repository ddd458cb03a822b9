#include "host/InputDevices.h"
#include "host/Window.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

host::InputEffectParams Params(uint32_t type, uint32_t axes = 1, int32_t trigger = -1)
{
    host::InputEffectParams p;
    p.type = type;
    p.axisCount = axes;
    p.triggerButton = trigger;
    return p;
}

TEST(ScriptedInputEffects, CreateChecksTheDevice)
{
    host::ScriptedInputSource source;
    const uint32_t wheel = source.AddController(host::kInputTypeDriving, "Wheel", 2, 4, 0,
                                                host::kEffectConstantForce | host::kEffectDamper);
    const uint32_t pad = source.AddController(host::kInputTypeGamepad, "Pad", 2, 4, 0);
    host::IInputDevice* w = source.CreateDevice(wheel);
    host::IInputDevice* p = source.CreateDevice(pad);
    struct Case {
        host::IInputDevice* device;
        host::InputEffectParams params;
        int32_t result;
    };
    const Case cases[] = {
        {p, Params(host::kEffectConstantForce), host::kInputUnsupported}, // no force feedback
        {w, Params(host::kEffectSine), host::kInputUnsupported},          // not listed by the wheel
        {w, Params(host::kEffectConstantForce, 3), host::kInputInvalidParam},
        {w, Params(host::kEffectConstantForce, 0), host::kInputInvalidParam},
        {w, Params(host::kEffectConstantForce, 1, 4), host::kInputInvalidParam},
        {w, Params(host::kEffectConstantForce, 1, -2), host::kInputInvalidParam},
        {w, Params(host::kEffectDamper, 2, 3), host::kInputOk},
    };
    for (const Case& c : cases) {
        host::IInputEffect* e = nullptr;
        const int32_t r = c.device->CreateEffect(c.params, &e);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(e != nullptr, r == host::kInputOk);
        if (r == host::kInputOk && e != nullptr) {
            e->Release();
        }
    }
    EXPECT_EQ(source.EffectCount(wheel), 1);
    EXPECT_EQ(source.EffectCount(pad), 0);
    EXPECT_TRUE(source.Effect(wheel, 0)->released);
    EXPECT_EQ(source.Effect(wheel, 1), nullptr);
    w->Release();
    p->Release();
}

TEST(ScriptedInputEffects, StartsNeedTheDeviceHeldAndAreRecorded)
{
    host::ScriptedInputSource source;
    const uint32_t wheel = source.AddController(host::kInputTypeDriving, "Wheel", 2, 4, 0, host::kEffectConstantForce);
    host::IInputDevice* w = source.CreateDevice(wheel);
    host::IInputEffect* e = nullptr;
    ASSERT_EQ(w->CreateEffect(Params(host::kEffectConstantForce), &e), host::kInputOk);
    EXPECT_EQ(e->Start(1), host::kInputNotAcquired);
    ASSERT_EQ(w->Acquire(), host::kInputOk);
    source.LoseEffectStarts(wheel, 1);
    EXPECT_EQ(e->Start(1), host::kInputLost);
    EXPECT_EQ(e->Start(1), host::kInputNotAcquired); // the loss took the device away
    ASSERT_EQ(w->Acquire(), host::kInputOk);
    EXPECT_EQ(e->Start(5), host::kInputOk);
    const auto* r = source.Effect(wheel, 0);
    EXPECT_TRUE(r->playing);
    EXPECT_EQ(r->starts, 1);
    EXPECT_EQ(r->iterations, 5u);
    host::InputEffectParams changed = Params(host::kEffectConstantForce);
    changed.constantMagnitude = -300;
    EXPECT_EQ(e->SetParameters(changed), host::kInputOk);
    EXPECT_EQ(r->params.constantMagnitude, -300);
    EXPECT_EQ(e->SetParameters(Params(host::kEffectDamper)), host::kInputInvalidParam);
    EXPECT_EQ(e->Stop(), host::kInputOk);
    EXPECT_FALSE(r->playing);
    EXPECT_EQ(source.LiveEffects(), 1);

    // An effect left over after its device went fails cleanly instead of touching the device.
    w->Release();
    EXPECT_EQ(e->Start(1), host::kInputFailed);
    EXPECT_EQ(e->Stop(), host::kInputFailed);
    e->Release();
    EXPECT_EQ(source.LiveEffects(), 0);
}

} // namespace

namespace {

struct Opened {
    host::IInputDevice* device = nullptr;
    ~Opened()
    {
        if (device != nullptr)
            device->Release();
    }
};

void Open(host::ScriptedInputSource& source, uint32_t id, host::InputDataFormat format, Opened* out)
{
    out->device = source.CreateDevice(id);
    ASSERT_NE(out->device, nullptr);
    ASSERT_EQ(out->device->SetDataFormat(format), host::kInputOk);
    ASSERT_EQ(out->device->Acquire(), host::kInputOk);
}

std::vector<host::InputDeviceInstance> Listed(host::ScriptedInputSource& source)
{
    std::vector<host::InputDeviceInstance> all;
    source.EnumDevices(
        [](const host::InputDeviceInstance& i, void* user) {
            static_cast<std::vector<host::InputDeviceInstance>*>(user)->push_back(i);
            return true;
        },
        &all);
    return all;
}

} // namespace

TEST(ScriptedInputScript, ChangesArriveAtTheReadsOfTheFirstDevice)
{
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript("# a drive\n"
                                  "keyboard Keys\n"
                                  "mouse\n"
                                  "controller 4 12 1 Pad\n"
                                  "at 1 key 200 down   # gas\n"
                                  "at 1 pad 0 button 3 down\n"
                                  "at 1 pad 0 axis rz 100\n"
                                  "at 3 key 200 up\n"
                                  "at 2 mouse wheel 120\n"
                                  "at 2 pad 0 pov 0 9000\n",
                                  &error))
        << error;
    const auto listed = Listed(source);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].instanceName, "Keys");
    EXPECT_EQ(listed[1].instanceName, "Mouse");
    EXPECT_EQ(listed[2].instanceName, "Pad");
    Opened keys, mouse, pad;
    Open(source, listed[0].instanceId, host::InputDataFormat::Keyboard, &keys);
    Open(source, listed[1].instanceId, host::InputDataFormat::Mouse, &mouse);
    Open(source, listed[2].instanceId, host::InputDataFormat::Joystick, &pad);
    uint8_t k[256];
    host::MouseState m;
    host::JoystickState j;
    struct Read {
        uint8_t up;
        int32_t wheel;
        uint8_t button3;
        int32_t rz;
        uint32_t pov;
    } expected[] = {
        {0x00, 0, 0x00, 32767, 0xFFFFFFFFu}, // step 0: nothing yet; a controller rests centred
        {0x80, 0, 0x80, 100, 0xFFFFFFFFu},
        {0x80, 120, 0x80, 100, 9000},
        {0x00, 0, 0x80, 100, 9000}, // the wheel's motion was consumed by the read before
    };
    for (const Read& e : expected) {
        SCOPED_TRACE(source.ScriptStep());
        ASSERT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk); // the first device
        ASSERT_EQ(mouse.device->GetDeviceState(sizeof m, &m), host::kInputOk);
        ASSERT_EQ(pad.device->GetDeviceState(sizeof j, &j), host::kInputOk);
        EXPECT_EQ(k[200], e.up);
        EXPECT_EQ(m.wheel, e.wheel);
        EXPECT_EQ(j.buttons[3], e.button3);
        EXPECT_EQ(j.rz, e.rz);
        EXPECT_EQ(j.povs[0], e.pov);
    }
    EXPECT_EQ(source.ScriptStep(), 4u);
}

TEST(ScriptedInputScript, AStatementItDoesNotUnderstandIsRefusedWithItsLineAndAddsNothing)
{
    struct Case {
        const char* script;
        const char* line;
    } cases[] = {
        {"keyboard\nfly away\n", "line 2"},
        {"at 0 key 200 down\n", "line 1"},            // no keyboard yet
        {"keyboard\nat 0 key 256 down\n", "line 2"},  // scan codes stop at 255
        {"keyboard\nat -1 key 2 down\n", "line 2"},
        {"keyboard\nat 0 key 2 sideways\n", "line 2"},
        {"controller 2 4 0\nat 0 pad 0 button 4 down\n", "line 2"}, // buttons 0-3
        {"controller 2 4 0\nat 0 pad 0 pov 0 9000\n", "line 2"},    // no POV
        {"controller 2 4 1\nat 0 pad 1 button 0 down\n", "line 2"}, // one controller
        {"mouse\nat 0 mouse wheel 1 2\n", "line 2"},
        {"controller 9 4 0\n", "line 1"},
        {"keyboard\nclock\n", "line 2"},
        {"keyboard\nclock wall\n", "line 2"},
        {"keyboard\nclock game now\n", "line 2"},
        {"keyboard\nclock race now\n", "line 2"},
        {"keyboard\nat 3 wait\n", "line 2"},
        {"keyboard\nat 3 wait PostRace within\n", "line 2"},
        {"keyboard\nat 3 wait PostRace within 0\n", "line 2"},
        {"keyboard\nat 3 wait PostRace for 40\n", "line 2"},
        {"keyboard\nat 3 wait PostRace within 40 frames\n", "line 2"},
        {"# no device\nat 3 wait PostRace\n", "line 2"},
    };
    for (const Case& c : cases) {
        host::ScriptedInputSource source;
        std::string error;
        EXPECT_FALSE(source.LoadScript(c.script, &error)) << c.script;
        EXPECT_EQ(error.rfind(c.line, 0), 0u) << error;
        EXPECT_TRUE(Listed(source).empty()) << c.script;
    }
}

namespace {

uint32_t gInputScriptClock = 0;
uint32_t InputScriptClock()
{
    return gInputScriptClock;
}

} // namespace

// A script on the game clock makes its changes when the clock reaches their step, however many
// reads came before; without a clock it counts reads.
TEST(ScriptedInputScript, AScriptOnTheGameClockFollowsTheClockNotTheReads)
{
    const char* script = "keyboard\n"
                         "clock game\n"
                         "at 2 key 200 down\n"
                         "at 5 key 200 up\n";
    auto read = [](Opened& keys) {
        uint8_t k[256] = {};
        EXPECT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk);
        return k[200] == 0x80;
    };
    {
        host::ScriptedInputSource source;
        std::string error;
        ASSERT_TRUE(source.LoadScript(script, &error)) << error;
        EXPECT_TRUE(source.ScriptFollowsGameClock());
        source.SetGameClock(&InputScriptClock);
        Opened keys;
        Open(source, Listed(source)[0].instanceId, host::InputDataFormat::Keyboard, &keys);
        gInputScriptClock = 0;
        for (int i = 0; i < 10; ++i) // reads while the clock stands (the game loading)
            EXPECT_FALSE(read(keys)) << i;
        gInputScriptClock = 2;
        EXPECT_TRUE(read(keys));
        EXPECT_TRUE(read(keys)); // the clock stands at 2: the key stays down
        gInputScriptClock = 7;   // past both steps at once
        EXPECT_FALSE(read(keys));
        EXPECT_EQ(source.ScriptStep(), 13u); // reads, still counted
    }
    {
        host::ScriptedInputSource source;
        std::string error;
        ASSERT_TRUE(source.LoadScript(script, &error)) << error;
        Opened keys;
        Open(source, Listed(source)[0].instanceId, host::InputDataFormat::Keyboard, &keys);
        const bool expected[] = {false, false, true, true, true, false};
        for (bool e : expected)
            EXPECT_EQ(read(keys), e);
    }
}

namespace {

// The race's clock of the tests: the go comes at game tick gRaceGoTick (none while it is negative).
int gRaceGoTick = -1;
bool InputScriptRaceClock(uint32_t* ticks)
{
    if (gRaceGoTick < 0 || gInputScriptClock < uint32_t(gRaceGoTick))
        return false;
    *ticks = gInputScriptClock - uint32_t(gRaceGoTick);
    return true;
}

} // namespace

// A script on the race's clock counts from the go: nothing is changed before it, however far the
// game clock has run (the intro and the countdown), a step 0 change is made at the go itself, and
// its time is over only once the clock from the go has come to its last step.
TEST(ScriptedInputScript, AScriptOnTheRaceClockCountsFromTheGo)
{
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript("keyboard\n"
                                  "clock race\n"
                                  "at 0 key 200 down\n"
                                  "at 3 key 205 down\n"
                                  "at 5 key 200 up\n",
                                  &error))
        << error;
    EXPECT_TRUE(source.ScriptFollowsRaceClock());
    EXPECT_FALSE(source.ScriptFollowsGameClock());
    source.SetGameClock(&InputScriptClock);
    source.SetRaceClock(&InputScriptRaceClock);
    Opened keys;
    Open(source, Listed(source)[0].instanceId, host::InputDataFormat::Keyboard, &keys);
    // (game clock, the go's tick, the throttle and the right key down after the read, time over)
    struct Step {
        uint32_t clock;
        int go;
        bool gas, right, over;
    } steps[] = {
        {0, -1, false, false, false},   {250, -1, false, false, false}, // the countdown: no go yet
        {251, 251, true, false, false},                                  // the go: step 0
        {253, 251, true, false, false}, {254, 251, true, true, false},  // step 3
        {255, 251, true, true, false},  {256, 251, false, true, true},  // step 5, the last
        {400, 251, false, true, true},
    };
    for (const Step& step : steps) {
        gInputScriptClock = step.clock;
        gRaceGoTick = step.go;
        uint8_t k[256] = {};
        EXPECT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk);
        EXPECT_EQ(k[200] == 0x80, step.gas) << step.clock;
        EXPECT_EQ(k[205] == 0x80, step.right) << step.clock;
        EXPECT_EQ(source.ScriptTimeOver(), step.over) << step.clock;
    }
    gInputScriptClock = 0;
    gRaceGoTick = -1;
}

// The script's time is over once its clock comes to the step of its last change, whether or not
// anything read the devices (a run that replays a journal never advances the script); its
// changes are made only by reads. Without a script its time is over from the start.
TEST(ScriptedInputScript, ItsTimeIsOverAtItsLastStepWhetherOrNotItsChangesWereMade)
{
    {
        host::ScriptedInputSource source;
        std::string error;
        ASSERT_TRUE(source.LoadScript("keyboard\n"
                                      "clock game\n"
                                      "at 9 key 200 up\n"
                                      "at 4 key 200 down\n",
                                      &error))
            << error;
        source.SetGameClock(&InputScriptClock);
        const std::pair<uint32_t, bool> cases[] = {{0u, false}, {4u, false}, {8u, false}, {9u, true}, {20u, true}};
        for (const auto& [clock, over] : cases) {
            gInputScriptClock = clock;
            EXPECT_EQ(source.ScriptTimeOver(), over) << clock;
            EXPECT_FALSE(source.ScriptFinished()) << clock; // nothing read: no change made
        }
        Opened keys;
        Open(source, Listed(source)[0].instanceId, host::InputDataFormat::Keyboard, &keys);
        uint8_t k[256] = {};
        EXPECT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk);
        EXPECT_TRUE(source.ScriptFinished());
    }
    host::ScriptedInputSource none;
    EXPECT_TRUE(none.ScriptTimeOver());
}

TEST(ScriptedInputScript, AnUnpluggedPadIsNotListedAndItsReadsFailUntilPluggedBackIn)
{
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript("keyboard\n"
                                  "controller 2 4 0 Pad\n"
                                  "at 1 pad 0 unplug\n"
                                  "at 2 pad 0 plug\n",
                                  &error))
        << error;
    const auto listed = Listed(source);
    ASSERT_EQ(listed.size(), 2u);
    Opened keys, pad;
    Open(source, listed[0].instanceId, host::InputDataFormat::Keyboard, &keys);
    Open(source, listed[1].instanceId, host::InputDataFormat::Joystick, &pad);
    uint8_t k[256];
    host::JoystickState j;
    host::InputDeviceCaps caps;
    ASSERT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk); // step 0
    EXPECT_EQ(pad.device->GetDeviceState(sizeof j, &j), host::kInputOk);
    ASSERT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk); // step 1: unplugged
    EXPECT_FALSE(source.IsAttached(listed[1].instanceId));
    EXPECT_EQ(Listed(source).size(), 1u);
    EXPECT_EQ(pad.device->GetDeviceState(sizeof j, &j), host::kInputLost);
    EXPECT_EQ(pad.device->Acquire(), host::kInputLost);
    ASSERT_EQ(pad.device->GetCapabilities(&caps), host::kInputOk);
    EXPECT_EQ(caps.flags & host::kCapsAttached, 0u);
    ASSERT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk); // step 2: back
    EXPECT_EQ(Listed(source).size(), 2u);
    EXPECT_EQ(pad.device->Acquire(), host::kInputOk);
    EXPECT_EQ(pad.device->GetDeviceState(sizeof j, &j), host::kInputOk);
    ASSERT_EQ(pad.device->GetCapabilities(&caps), host::kInputOk);
    EXPECT_NE(caps.flags & host::kCapsAttached, 0u);
}

TEST(ScriptedInputScript, EveryOpenedMouseReadsEachMotionOnce)
{
    host::ScriptedInputSource source;
    const uint32_t id = source.AddMouse("Rodent");
    Opened first, second;
    Open(source, id, host::InputDataFormat::Mouse, &first);
    host::MouseState m{};
    m.x = 5;
    m.wheel = -120;
    m.buttons[2] = 0x80;
    source.SetMouseState(id, m);
    Open(source, id, host::InputDataFormat::Mouse, &second); // opened after the motion: misses it
    host::MouseState a{}, b{};
    ASSERT_EQ(first.device->GetDeviceState(sizeof a, &a), host::kInputOk);
    ASSERT_EQ(second.device->GetDeviceState(sizeof b, &b), host::kInputOk);
    EXPECT_EQ(a.x, 5);
    EXPECT_EQ(a.wheel, -120);
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.buttons[2], 0x80); // buttons are a state, not motion
    m.wheel = 0;
    source.SetMouseState(id, m);
    source.SetMouseState(id, m); // motion adds up until read
    ASSERT_EQ(first.device->GetDeviceState(sizeof a, &a), host::kInputOk);
    ASSERT_EQ(second.device->GetDeviceState(sizeof b, &b), host::kInputOk);
    EXPECT_EQ(a.x, 10);
    EXPECT_EQ(b.x, 10);
    ASSERT_EQ(first.device->GetDeviceState(sizeof a, &a), host::kInputOk);
    EXPECT_EQ(a.x, 0); // read once
}

TEST(ScriptedInputPads, ReadsAnswerByUserIndexAndConnection)
{
    host::ScriptedInputSource source;
    host::XInputState state;
    EXPECT_EQ(source.XInputGetState(0, &state), host::kXInputDeviceNotConnected);
    EXPECT_EQ(source.XInputGetState(4, &state), host::kXInputBadArguments);

    source.SetXInputPad(2, true);
    host::XInputGamepad pad;
    pad.buttons = 0x1000;
    pad.thumbLY = -200;
    source.SetXInputState(2, pad);
    ASSERT_EQ(source.XInputGetState(2, &state), 0u);
    EXPECT_EQ(state.gamepad.buttons, 0x1000);
    EXPECT_EQ(state.gamepad.thumbLY, -200);
    EXPECT_EQ(state.packetNumber, 1u);
    EXPECT_EQ(source.XInputReads(2), 1);
    EXPECT_EQ(source.XInputReads(0), 1); // a read of an empty user counts too

    source.SetXInputPad(2, false);
    EXPECT_EQ(source.XInputGetState(2, &state), host::kXInputDeviceNotConnected);
}

TEST(ScriptedInputPads, CapabilitiesReportKindAndMotors)
{
    host::ScriptedInputSource source;
    source.SetXInputPad(1, true, host::kXInputSubtypeGamepad, 0, 0);
    host::XInputCapabilities caps;
    ASSERT_EQ(source.XInputGetCapabilities(1, host::kXInputFlagGamepad, &caps), 0u);
    EXPECT_EQ(caps.subType, host::kXInputSubtypeGamepad);
    EXPECT_EQ(caps.vibration.leftMotorSpeed, 0);
    EXPECT_EQ(source.XInputGetCapabilities(1, 8, &caps), host::kXInputBadArguments);
    EXPECT_EQ(source.XInputGetCapabilities(0, host::kXInputFlagGamepad, &caps), host::kXInputDeviceNotConnected);
}

TEST(ScriptedInputPads, DevicesReportTheirProduct)
{
    host::ScriptedInputSource source;
    const uint32_t id = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1);
    source.SetProduct(id, 0x046D, 0xC29B);
    uint32_t word = 0;
    source.EnumDevices(
        [](const host::InputDeviceInstance& i, void* user) {
            *static_cast<uint32_t*>(user) = i.productWord;
            return true;
        },
        &word);
    EXPECT_EQ(word, 0xC29B046Du);
}

TEST(ScriptedInputPresentDevices, ListsOtherDevicesThenAttachedInputDevices)
{
    host::ScriptedInputSource source;
    source.AddPresentDevice("USB\\ROOT_HUB\\1");
    const uint32_t a = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1);
    const uint32_t b = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1);
    source.SetInstancePath(a, "HID\\VID_046D&PID_C29B\\7&1&0&0000");
    source.SetInstancePath(b, "HID\\VID_046D&PID_C29B\\7&2&0&0000");
    std::vector<std::string> ids;
    ASSERT_TRUE(source.ListPresentDevices(&ids));
    EXPECT_EQ(ids, (std::vector<std::string>{"USB\\ROOT_HUB\\1", "HID\\VID_046D&PID_C29B\\7&1&0&0000",
                                             "HID\\VID_046D&PID_C29B\\7&2&0&0000"}));
    source.SetAttached(a, false);
    ASSERT_TRUE(source.ListPresentDevices(&ids));
    EXPECT_EQ(ids.size(), 2u);
    source.FailDeviceList(true);
    EXPECT_FALSE(source.ListPresentDevices(&ids));
    EXPECT_TRUE(ids.empty());
}

TEST(ScriptedInputNotices, PlugsAndUnplugsPostDeviceChangesWithTheInterfaceName)
{
    host::ScriptedInputSource source;
    host::Window window;
    ASSERT_NE(source.RegisterDeviceNotification(&window), nullptr);
    const uint32_t id = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1);
    source.SetInstancePath(id, "HID\\VID_046D&PID_C29B\\7&1&0&0000");
    source.SetAttached(id, false);
    source.SetAttached(id, false); // no change, no notice
    source.SetAttached(id, true);
    host::WindowMessage m;
    const uintptr_t expected[] = {host::kDeviceRemoveComplete, host::kDeviceArrival};
    for (uintptr_t kind : expected) {
        ASSERT_TRUE(window.PeekMessage(&m));
        EXPECT_EQ(m.message, host::WM_DEVICECHANGE);
        EXPECT_EQ(m.wParam, kind);
        const auto* record = reinterpret_cast<const uint8_t*>(m.lParam);
        uint32_t type = 0;
        std::memcpy(&type, record + 4, 4);
        EXPECT_EQ(type, host::kDeviceTypeInterface);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + host::kDeviceBroadcastHeader),
                     "\\\\?\\HID#VID_046D&PID_C29B#7&1&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    }
    EXPECT_FALSE(window.PeekMessage(&m));
    EXPECT_EQ(source.NoticesPosted(), 2);
}

TEST(ScriptedInputPads, DisabledPadsReadNeutral)
{
    host::ScriptedInputSource source;
    source.SetXInputPad(0, true);
    host::XInputGamepad g;
    g.buttons = 0x10;
    source.SetXInputState(0, g);
    source.XInputEnable(false);
    host::XInputState s;
    ASSERT_EQ(source.XInputGetState(0, &s), 0u);
    EXPECT_EQ(s.gamepad.buttons, 0);
    source.XInputEnable(true);
    ASSERT_EQ(source.XInputGetState(0, &s), 0u);
    EXPECT_EQ(s.gamepad.buttons, 0x10);
}

TEST(ScriptedInputScript, AWheelHasItsProductInstanceIdAndForces)
{
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript("wheel 046D C29B Driving Wheel\nat 2 pad 0 unplug\n", &error)) << error;
    host::InputDeviceInstance found;
    source.EnumDevices(
        [](const host::InputDeviceInstance& i, void* user) {
            *static_cast<host::InputDeviceInstance*>(user) = i;
            return false;
        },
        &found);
    EXPECT_EQ(found.type, host::kInputTypeDriving);
    EXPECT_EQ(found.productWord, 0xC29B046Du);
    EXPECT_EQ(found.instanceName, "Driving Wheel");
    std::vector<std::string> ids;
    ASSERT_TRUE(source.ListPresentDevices(&ids));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0].rfind("HID\\VID_046D&PID_C29B\\", 0), 0u);
    host::IInputDevice* d = source.CreateDevice(found.instanceId);
    host::InputDeviceCaps caps;
    d->GetCapabilities(&caps);
    EXPECT_TRUE(caps.flags & host::kCapsForceFeedback);
    d->Release();
    const char* bad[] = {"wheel 046D\n", "wheel XYZ C29B\n", "wheel 0 C29B\n", "wheel 046D 1C29B\n"};
    for (const char* text : bad)
        EXPECT_FALSE(source.LoadScript(text, &error)) << text;
}

namespace {

// The screen of the wait tests: the movie up from read gScreenUpFromRead on (never while negative),
// and the reads seen, counted by the query's caller below.
int gScreenUpFromRead = -1;
int gScreenReads = 0;
std::string gScreenAskedFor;
bool InputScriptScreenUp(const char* movie)
{
    gScreenAskedFor = movie;
    return gScreenUpFromRead >= 0 && gScreenReads >= gScreenUpFromRead && std::strcmp(movie, "PostRace") == 0;
}
std::vector<std::string> gScriptFailures;
void InputScriptFailed(const std::string& why) { gScriptFailures.push_back(why); }

} // namespace

// A wait holds the script at its step until the screen is up: nothing after it is made before
// that, and every later change keeps its distance from the read the screen came up at, whenever
// that is (the wait's own step, or reads later). On the game clock the clock's ticks during the
// wait are held back the same way.
TEST(ScriptedInputScript, AWaitHoldsTheLaterStepsUntilTheScreenIsUp)
{
    struct Case {
        const char* clock;
        int upFromRead; // the read from which the screen is up
        int throttleUpAt; // the read after which the key 200 is up again
    };
    // The key goes down at step 1, the wait comes at step 3 and the key goes up 2 steps after it.
    const Case cases[] = {
        {"", 0, 5},  {"", 3, 5},  {"", 4, 6},  {"", 11, 13},
        {"clock game\n", 0, 5}, {"clock game\n", 11, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clock) + std::to_string(c.upFromRead));
        host::ScriptedInputSource source;
        std::string error;
        ASSERT_TRUE(source.LoadScript(std::string("keyboard\n") + c.clock +
                                          "at 1 key 200 down\n"
                                          "at 3 wait PostRace within 40\n"
                                          "at 5 key 200 up\n",
                                      &error))
            << error;
        source.SetGameClock(&InputScriptClock);
        source.SetScreenQuery(&InputScriptScreenUp);
        gScreenUpFromRead = c.upFromRead;
        Opened keys;
        Open(source, Listed(source)[0].instanceId, host::InputDataFormat::Keyboard, &keys);
        for (gScreenReads = 0; gScreenReads < 20; ++gScreenReads) {
            gInputScriptClock = uint32_t(gScreenReads); // a tick a read
            uint8_t k[256] = {};
            ASSERT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk);
            EXPECT_EQ(k[200] == 0x80, gScreenReads >= 1 && gScreenReads < c.throttleUpAt) << gScreenReads;
            EXPECT_EQ(source.ScriptFinished(), gScreenReads >= c.throttleUpAt) << gScreenReads;
            if (*c.clock != '\0') {
                EXPECT_EQ(source.ScriptTimeOver(), gScreenReads >= c.throttleUpAt) << gScreenReads;
            }
        }
        EXPECT_EQ(gScreenAskedFor, "PostRace");
        EXPECT_EQ(source.ScriptFailure(), "");
    }
    gInputScriptClock = 0;
    gScreenUpFromRead = -1;
}

// A wait whose screen never comes ends the script when its bound has passed: the failure names the
// script's line, the step and the screen, its handler hears it once, no later change is made and
// the script counts as done (a drive that waits for it goes on).
TEST(ScriptedInputScript, AWaitThatNeverEndsFailsTheScriptAtItsBound)
{
    host::ScriptedInputSource source;
    std::string error;
    ASSERT_TRUE(source.LoadScript("keyboard\n"
                                  "at 1 key 200 down\n"
                                  "# the results\n"
                                  "at 3 wait Results within 6\n"
                                  "at 4 key 200 up\n",
                                  &error))
        << error;
    source.SetScreenQuery(&InputScriptScreenUp);
    source.SetScriptFailureHandler(&InputScriptFailed);
    gScriptFailures.clear();
    gScreenUpFromRead = 0; // only PostRace is ever up
    Opened keys;
    Open(source, Listed(source)[0].instanceId, host::InputDataFormat::Keyboard, &keys);
    for (gScreenReads = 0; gScreenReads < 30; ++gScreenReads) {
        uint8_t k[256] = {};
        ASSERT_EQ(keys.device->GetDeviceState(sizeof k, k), host::kInputOk);
        EXPECT_EQ(k[200] == 0x80, gScreenReads >= 1) << gScreenReads;
        // The wait starts at read 3 and has waited its 6 reads by read 9: the script ends at read 9.
        EXPECT_EQ(source.ScriptFinished(), gScreenReads >= 9) << gScreenReads;
        EXPECT_EQ(gScriptFailures.size(), gScreenReads >= 9 ? 1u : 0u) << gScreenReads;
    }
    ASSERT_EQ(gScriptFailures.size(), 1u);
    EXPECT_EQ(gScriptFailures[0], "line 4: waited 6 read(s) at step 3 for the screen \"Results\", which never came up");
    EXPECT_EQ(source.ScriptFailure(), gScriptFailures[0]);
    EXPECT_TRUE(source.ScriptTimeOver());
    gScreenUpFromRead = -1;
}
