/*
 * Runs the input system against a scripted device source, so the tests need no real hardware or
 * window. The fixture installs the source first. A test then adds devices, calls Create to
 * enumerate them, scripts key, mouse or joystick states and calls Update, which turns the
 * differences since the last poll into events that Drain reads back. The system is shared and
 * reference counted, so TearDown releases it down to zero before it uninstalls the source. Key
 * translation is a plain function and is tested from a table without the fixture.
 */
#include "game/input/OstrelInput.h"

#include "host/InputDevices.h"
#include "packages/ostrel/OstrelTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Virtual key codes, as taken by SetKeyState and reported in an event's key. They are a different
// numbering from the scan codes given to SetKey and reported in an event's index.
constexpr uint32_t VK_SHIFT = 0x10;
constexpr uint32_t VK_CAPITAL = 0x14;
constexpr uint32_t VK_NUMLOCK = 0x90;

// Owns the scripted source and the system made from it. Devices have to be added before Create,
// because the tests expect the list to be complete when Create returns.
class OstrelInput : public ::testing::Test {
protected:
    void SetUp() override { host::InstallInputSystem(&source); }
    void TearDown() override
    {
        // Release returns the references still held, so this loop also covers a test that leaves
        // extra ones behind. A test that has already released the system to zero must set the
        // pointer to null, or this would touch a dead object.
        while (system != nullptr && system->Release() > 0) {
        }
        EXPECT_EQ(source.OpenDevices(), 0); // every device given back
        host::InstallInputSystem(nullptr);
    }
    // Keeps the result in the fixture so that TearDown can release it. The default ring of 32 can
    // deliver at most 31 events per update.
    OstrelInputSystem* Create(int ring = 32, OstrelInputDeviceCallback callback = nullptr, void* user = nullptr)
    {
        OstrelInputCreateParams p;
        p.ringCapacity = ring;
        p.deviceCallback = callback;
        p.userData = user;
        system = ostrel_input_create(&p);
        return system;
    }
    // Reads until NextEvent returns null, copying each event by value so that a test can go on
    // using them after a later Update has reused the ring.
    std::vector<OstrelInputEvent> Drain()
    {
        std::vector<OstrelInputEvent> events;
        while (const OstrelInputEvent* e = system->NextEvent()) {
            events.push_back(*e);
        }
        return events;
    }

    host::ScriptedInputSource source;
    OstrelInputSystem* system = nullptr;
};

TEST_F(OstrelInput, EnumeratesKeyboardMouseAndControllersInOrder)
{
    const uint32_t keyboard = source.AddKeyboard("Keys");
    source.AddOther(0x19, "Some other device"); // not a kind this layer wraps
    const uint32_t mouse = source.AddMouse("Rodent");
    // Gives the wheel 3 axes, 12 buttons and 1 POV, the counts checked on Device(2) below.
    const uint32_t wheel = source.AddController(0x0116, "Wheel", 3, 12, 1,
                                                host::kEffectConstantForce | host::kEffectSpring | host::kEffectDamper);
    const uint32_t pad = source.AddController(host::kInputTypeGamepad, "Pad", 4, 10, 1);
    Create();
    ASSERT_EQ(system->DeviceCount(), 4);
    EXPECT_EQ(system->Device(0)->GetKind(), OstrelInputDevice::kKeyboard);
    EXPECT_EQ(system->Device(1)->GetKind(), OstrelInputDevice::kMouse);
    EXPECT_EQ(system->Device(2)->GetKind(), OstrelInputDevice::kController);
    // Controllers are numbered among themselves from 0, so the wheel is number 0 although it is
    // device 2.
    EXPECT_EQ(system->Device(2)->Number(), 0);
    EXPECT_EQ(system->Device(3)->Number(), 1); // a second controller gets number 1
    EXPECT_EQ(system->GetKeyboard(), system->Device(0));
    EXPECT_EQ(system->GetMouse(), system->Device(1));
    // With several controllers the last one listed is returned, here the pad and not the wheel.
    EXPECT_EQ(system->GetGameController(), system->Device(3));
    EXPECT_STREQ(system->Device(1)->InstanceName(), "Rodent");
    EXPECT_STREQ(system->Device(1)->ProductName(), "Rodent (scripted)");

    const OstrelInputDevice* w = system->Device(2);
    EXPECT_EQ(w->AxisCount(), 3u);
    EXPECT_EQ(w->ButtonCount(), 12u);
    EXPECT_EQ(w->PovCount(), 1u);
    EXPECT_EQ(w->CapsFlags(), 3u);
    // The three effects given to the wheel, combined into one mask. The pad was added without
    // effects and reports 0.
    EXPECT_EQ(w->EffectFlags(), 0x301u);
    EXPECT_EQ(system->Device(3)->EffectFlags(), 0u);
    EXPECT_TRUE(source.AutoCenterOff(wheel));
    EXPECT_TRUE(source.AutoCenterOff(pad));
    EXPECT_FALSE(source.CooperativeLevelSet(keyboard)); // no window: shared use
    // Creation acquires each wrapped device exactly once. FailedReadsReportNothingAndReacquire
    // counts its retries on top of this first call.
    for (uint32_t id : {keyboard, mouse, wheel, pad}) {
        EXPECT_EQ(source.AcquireCalls(id), 1) << id;
    }
    EXPECT_EQ(system->RefCount(), 1);
}

TEST_F(OstrelInput, ASecondCreateReturnsTheSameSystem)
{
    source.AddKeyboard();
    Create(8);
    OstrelInputCreateParams other;
    other.ringCapacity = 99;
    // The second call's parameters are ignored: the ring stays at 8 and does not become 99. It
    // adds no reference either, since the AddRef below goes from 1 to 2.
    EXPECT_EQ(ostrel_input_create(&other), system);
    EXPECT_EQ(system->Params().ringCapacity, 8);
    EXPECT_EQ(system->AddRef(), 2);
    EXPECT_EQ(system->Release(), 1);
}

TEST(OstrelKeyCharacter, TranslatesKeyPresses)
{
    // One key press: the scan code, the modifier and lock states, and the expected character,
    // where 0 means that the key gives none.
    struct Case {
        uint32_t scan;
        bool shift, caps, num;
        int32_t character;
    };
    // Shift and Caps Lock cancel out on letters. The pairs 0x48/0xC8 and 0x53/0xD3 differ only in
    // bit 0x80, and with Num Lock on just the code without that bit gives a character, so the
    // function needs the scan code as well as the virtual key.
    const Case cases[] = {
        {0x1E, false, false, false, 'a'},
        {0x1E, true, false, false, 'A'},
        {0x1E, true, true, false, 'a'}, // Shift with Caps Lock on
        {0x1E, false, true, false, 'A'},
        {0x02, false, false, false, '1'},
        {0x02, true, false, false, '!'},
        {0x0B, true, false, false, ')'},
        {0x03, true, false, false, '@'},
        {0x27, false, false, false, ';'},
        {0x27, true, false, false, ':'},
        {0x28, true, false, false, '"'},
        {0x28, false, false, false, '\''},
        {0x2B, false, false, false, '\\'},
        {0x1C, false, false, false, 13},
        {0x9C, false, false, false, 13}, // keypad Enter
        {0x39, false, false, false, ' '},
        {0x0E, false, false, false, 8},
        {0x01, false, false, false, 27},
        {0x37, false, false, false, '*'},
        {0x4E, false, false, false, '+'},
        {0x4A, false, false, false, '-'},
        {0xB5, false, false, false, '/'}, // keypad divide
        {0x48, false, false, true, '8'},  // keypad 8 with Num Lock: VK_UP gives '8'
        {0x48, false, false, false, 0},
        {0xC8, false, false, true, 0},    // the dedicated Up key never gives a digit
        {0x53, false, false, true, '.'},
        {0x52, false, false, true, '0'},
        {0xD3, false, false, true, 0},
        {0x3B, false, false, false, 0},   // F1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OstrelKeyCharacter(c.scan, host::UsLayoutVirtualKey(c.scan), c.shift, c.caps, c.num), c.character)
            << std::hex << c.scan << " shift " << c.shift << " caps " << c.caps << " num " << c.num;
    }
}

TEST_F(OstrelInput, KeyboardChangesBecomeEvents)
{
    const uint32_t kb = source.AddKeyboard();
    Create();
    source.SetKey(kb, 0x2A, true); // left shift
    source.SetKey(kb, 0x1E, true); // A
    // The platform's key state is scripted apart from the device's key bytes. Here Shift is held,
    // while the two lock keys further down are set as toggled.
    source.SetKeyState(VK_SHIFT, true, false);
    system->Update();
    auto events = Drain();
    ASSERT_EQ(events.size(), 2u);
    // Scan codes are reported in order: A (0x1E) before shift (0x2A), so A's modifiers do not
    // yet see the shift byte of this poll; the character follows the platform's shift state.
    EXPECT_EQ(events[0].index, 0x1E);
    EXPECT_EQ(events[0].state, kOstrelInputPressed);
    EXPECT_EQ(events[0].type, kOstrelInputTypeButton);
    // The key is the virtual key, which is the capital letter whether or not Shift is down. The
    // next line's character is a capital because of Shift.
    EXPECT_EQ(events[0].key, 'A');
    EXPECT_EQ(events[0].character, 'A');
    EXPECT_EQ(events[0].modifiers, 0);
    EXPECT_EQ(events[0].device, system->GetKeyboard());
    EXPECT_EQ(events[0].time, ostrel_ticks());
    EXPECT_EQ(events[1].index, 0x2A);
    EXPECT_EQ(events[1].key, int32_t(VK_SHIFT));
    EXPECT_EQ(events[1].modifiers, kOstrelModShift);
    EXPECT_EQ(system->GetKeyboard()->KeyByte(0x1E), 0x80);

    source.SetKey(kb, 0x1E, false);
    source.SetKey(kb, 0x38, true); // alt
    system->Update();
    events = Drain();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].state, kOstrelInputReleased);
    EXPECT_EQ(events[0].character, 0); // a release carries no character
    // Left shift was not released, so its byte from the earlier poll already counts when A (0x1E)
    // is handled. Alt (0x38) comes later in the scan and shows up from its own event on.
    EXPECT_EQ(events[0].modifiers, kOstrelModShift);
    EXPECT_EQ(events[1].modifiers, kOstrelModShift | kOstrelModAlt);

    system->Update(); // nothing changed
    EXPECT_TRUE(Drain().empty());

    source.SetKeyState(VK_CAPITAL, false, true);
    source.SetKeyState(VK_NUMLOCK, false, true);
    // The key byte of left shift is still down, but characters follow this platform state, so the
    // keypad key below is translated without Shift.
    source.SetKeyState(VK_SHIFT, false, false);
    source.SetKey(kb, 0x48, true);
    system->Update();
    events = Drain();
    // Left shift and Alt are still held, but a held key makes no new event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].character, '8');
}

TEST_F(OstrelInput, TheRingKeepsOneLessThanItsCapacity)
{
    const uint32_t kb = source.AddKeyboard();
    Create(32);
    // Presses 40 keys, 0x10 to 0x37, in one poll. The ring of 32 takes 31 of them, 0x10 to 0x2E,
    // and the other nine events are lost.
    for (uint8_t scan = 0x10; scan < 0x10 + 40; ++scan) {
        source.SetKey(kb, scan, true);
    }
    system->Update();
    const auto events = Drain();
    ASSERT_EQ(events.size(), 31u);
    EXPECT_EQ(events.front().index, 0x10);
    EXPECT_EQ(events.back().index, 0x10 + 30); // the newest events of the update are dropped
    // An update drops what was left unread.
    source.SetKey(kb, 0x10, false);
    // The release of 0x10 is deliberately not drained, so that the next Update has something to
    // discard.
    system->Update();
    source.SetKey(kb, 0x11, false);
    system->Update();
    const auto later = Drain();
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].index, 0x11);
}

TEST_F(OstrelInput, MouseMotionAndButtons)
{
    const uint32_t mouse = source.AddMouse();
    Create();
    host::MouseState s{};
    s.x = 5;
    s.wheel = -120;
    s.buttons[1] = 0x80;
    source.SetMouseState(mouse, s);
    system->Update();
    auto events = Drain();
    // Movement on x and on the wheel shares one motion event. The event does not say how far; the
    // amounts are read from the device's state buffer.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].state, kOstrelInputChanged);
    EXPECT_EQ(events[0].type, kOstrelInputTypeMouseMotion);
    // The buffer is read as 32-bit values, with x at index 0 and the wheel at index 2. The pointer
    // is used again after the next Update, so the buffer has to stay at the same address.
    const auto* stored = static_cast<const int32_t*>(system->GetMouse()->GetStateBuffer());
    EXPECT_EQ(stored[0], 5);
    EXPECT_EQ(stored[2], -120);
    EXPECT_EQ(events[1].type, kOstrelInputTypeButton);
    EXPECT_EQ(events[1].index, 1);
    EXPECT_EQ(events[1].state, kOstrelInputPressed);

    system->Update(); // motion was consumed; the button is still down
    EXPECT_TRUE(Drain().empty());
    // A reader must go by the motion event, because the buffer alone does not show that the mouse
    // has stopped.
    EXPECT_EQ(stored[0], 5); // the last non-zero motion stays
}

TEST_F(OstrelInput, ControllerReportsFirstThenEachChange)
{
    // Has 4 axes, 3 buttons and 1 POV. These counts limit which parts of the scripted state are
    // reported.
    const uint32_t pad = source.AddController(host::kInputTypeGamepad, "Pad", 4, 3, 1);
    Create();
    host::JoystickState s{};
    s.x = 100;
    s.sliders[1] = 7;
    s.povs[0] = 9000;
    s.povs[1] = 18000; // the device has one POV: the second is not read
    s.buttons[2] = 0x80;
    s.buttons[5] = 0x80; // beyond the device's 3 buttons
    source.SetJoystickState(pad, s);
    system->Update();
    auto events = Drain();
    struct Expected {
        int32_t state, type, index;
    };
    // In order: the first report, position, slider 1, POV 0 and the press of button 2. State 4 is
    // a change and state 2 a press. The second POV and button 5 leave no event.
    const Expected expected[] = {{0, 0, 0}, {4, 3, 0}, {4, 5, 1}, {4, 6, 0}, {2, 1, 2}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].state, expected[i].state) << i;
        EXPECT_EQ(events[i].type, expected[i].type) << i;
        EXPECT_EQ(events[i].index, expected[i].index) << i;
    }
    // A move of 3 units is enough for an event, so there is no dead zone at this level.
    s.rz = 3;
    s.buttons[2] = 0;
    source.SetJoystickState(pad, s);
    system->Update();
    events = Drain();
    ASSERT_EQ(events.size(), 2u); // no second first-report
    EXPECT_EQ(events[0].type, kOstrelInputTypeRotation);
    EXPECT_EQ(events[1].state, kOstrelInputReleased);
}

TEST_F(OstrelInput, FailedReadsReportNothingAndReacquire)
{
    const uint32_t kb = source.AddKeyboard();
    const uint32_t pad = source.AddController(host::kInputTypeJoystick, "Stick", 2, 2, 0);
    Create();
    source.SetKey(kb, 0x1E, true);
    host::JoystickState s{};
    s.x = 1;
    source.SetJoystickState(pad, s);
    // One read fails on each device. The scripted key and axis changes are not lost by that: the
    // second Update reports them.
    source.FailReads(kb, 1);
    source.FailReads(pad, 1);
    source.LoseInput(kb, 3); // the re-acquire is answered "lost" three times, then succeeds
    system->Update();
    EXPECT_TRUE(Drain().empty());
    // One call at creation, then three answered "lost" and a fourth that succeeds. The pad gets
    // its device back at the first attempt.
    EXPECT_EQ(source.AcquireCalls(kb), 1 + 4);
    EXPECT_EQ(source.AcquireCalls(pad), 1 + 1);
    system->Update();
    const auto events = Drain();
    ASSERT_EQ(events.size(), 3u); // key, first report, position
    EXPECT_EQ(events[0].index, 0x1E);

    // A device that stays lost is given up on rather than retried forever.
    source.FailReads(kb, 1);
    // If the retries had no limit, the Update below would work through a million lost answers
    // before returning.
    source.LoseInput(kb, 1000000);
    system->Update();
    EXPECT_EQ(system->GetKeyboard()->Acquire(), 4);
}

// Device callback that refuses mice by returning 0 and keeps other devices by returning 1. The
// user pointer must point to an int, which counts the devices offered.
int RefuseMice(OstrelInputDevice* device, void* user, OstrelInputSystem*)
{
    ++*static_cast<int*>(user);
    return device->GetKind() == OstrelInputDevice::kMouse ? 0 : 1;
}

TEST_F(OstrelInput, DevicesThatCannotBeMadeOrAreRefusedAreNotListed)
{
    const uint32_t a = source.AddKeyboard("refuses to open");
    const uint32_t b = source.AddKeyboard("has no description");
    source.AddMouse("refused by the caller");
    const uint32_t kb = source.AddKeyboard("good");
    source.RefuseOpen(a, true);
    source.RefuseInfo(b, true);
    int offered = 0;
    Create(32, &RefuseMice, &offered);
    // The mouse and the good keyboard were offered. The two keyboards that could not be set up
    // never reached the callback.
    EXPECT_EQ(offered, 2);
    ASSERT_EQ(system->DeviceCount(), 1);
    EXPECT_STREQ(system->Device(0)->InstanceName(), "good");
    EXPECT_EQ(system->GetMouse(), nullptr);
    EXPECT_EQ(system->GetKeyboard(), system->Device(0));
    // The refused mouse and the keyboard without a description must not stay open, or TearDown's
    // count would fail too.
    EXPECT_EQ(source.OpenDevices(), 1);
    source.SetKey(kb, 0x02, true);
    system->Update();
    EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(OstrelInput, AtMost32DevicesAreListed)
{
    for (int i = 0; i < 40; ++i) {
        source.AddController(host::kInputTypeJoystick, "Stick " + std::to_string(i), 2, 4, 0);
    }
    Create();
    EXPECT_EQ(system->DeviceCount(), kOstrelMaxDevices);
    // The eight controllers beyond the limit are not left open either.
    EXPECT_EQ(source.OpenDevices(), kOstrelMaxDevices);
    EXPECT_EQ(system->GetGameController()->Number(), 31);
}

TEST_F(OstrelInput, WithoutAnInputLayerThereAreNoDevices)
{
    // Creation still succeeds without an input layer. The result is a system with an empty list,
    // on which Update and NextEvent can be called and yield nothing.
    host::InstallInputSystem(nullptr, true);
    Create();
    EXPECT_EQ(system->DeviceCount(), 0);
    system->Update();
    EXPECT_EQ(system->NextEvent(), nullptr);
    EXPECT_EQ(system->Release(), 0);
    // Stops TearDown from releasing the destroyed system if a later step fails before Create
    // stores a new one.
    system = nullptr;
    // The next create makes a new system (the last release forgot the old one).
    host::InstallInputSystem(&source);
    source.AddKeyboard();
    Create();
    EXPECT_EQ(system->DeviceCount(), 1);
}

} // namespace
