// The game window on SDL's offscreen video driver: SDL events pushed into SDL's queue reach the
// window procedure as the messages the program reads, and the keyboard and mouse devices see them.
#include "host/SdlInput.h"
#include "host/SdlWindow.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pushes made-up SDL events for a real offscreen window and checks what arrives at the other end.
// SDL's queue is drained by PeekMessage, Dispatch hands each message to RecordingProcedure, and
// that appends it to this list before the default handling runs. The fixture installs the SDL
// platform, creates the window and empties both SDL's queue and this list, so a test starts from
// silence. Tests of the input devices also set an SdlInputSystem as the window's feed, which gets
// the same keys and mouse motion, and take that feed away again before the system is destroyed.
std::vector<host::WindowMessage> gSdlWindowSeen;

// Records before it calls the default procedure, because that may send further messages from
// inside the call. On a close it destroys the window, and this order keeps WM_CLOSE ahead of
// WM_DESTROY in the list.
intptr_t RecordingProcedure(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    gSdlWindowSeen.push_back(host::WindowMessage{window, message, wParam, lParam});
    return window->DefaultProcedure(message, wParam, lParam);
}

struct SdlWindowTest : ::testing::Test {
    host::Window window;
    void SetUp() override
    {
        // SDL reads this variable when its video part starts, so it must be set before the
        // platform is installed.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        gSdlWindowSeen.clear();
        std::string why;
        ASSERT_TRUE(host::InstallSdlWindowPlatform(host::SdlWindowOptions{}, &why)) << why;
        window.RegisterClass("SdlWindowTest", 0, &RecordingProcedure);
        // The rectangle is the client area wanted on the screen. AdjustWindowRect adds the frame
        // around it, so the client size stays 1280 by 720.
        const host::Rect client{100, 100, 100 + 1280, 100 + 720};
        ASSERT_TRUE(window.Create("Nightrun\x99 test window", host::WS_POPUP_CAPTION,
                                  host::AdjustWindowRect(client, host::WS_POPUP_CAPTION)));
        ASSERT_NE(window.Platform(), nullptr) << host::SdlWindowError();
        ASSERT_NE(host::SdlGameWindow(), nullptr);
        // Each pushed event carries this id, which ties it to the game's window.
        windowId = SDL_GetWindowID(host::SdlGameWindow());
        // What SDL itself said of the new window is not part of the tests.
        SDL_PumpEvents();
        // The pump first brings waiting system events into the queue, so that the flush removes
        // those as well.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        gSdlWindowSeen.clear();
    }
    void TearDown() override
    {
        // The window goes before the platform that made it. This also runs after tests that have
        // already destroyed the window themselves.
        window.Destroy();
        host::UninstallSdlWindowPlatform();
        host::SetWindowInputFeed(nullptr);
        unsetenv("SDL_VIDEODRIVER");
    }
    // Pumps the window as the program does and dispatches what came.
    void Pump()
    {
        host::WindowMessage m;
        while (window.PeekMessage(&m))
            window.Dispatch(m);
    }
    // Fills in the scan code and the modifiers but leaves the key symbol at 0, so the translation
    // under test has to work from the scan code. Pushing an event does not change SDL's own
    // keyboard or modifier state.
    void PushKey(SDL_Scancode code, bool down, uint16_t mod = 0, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = windowId;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a
        // negative number on error.
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The two numbers are the new width and height for a size change; the other window events in
    // these tests leave them at 0.
    void PushWindowEvent(SDL_WindowEventID id, int32_t a = 0, int32_t b = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = windowId;
        e.window.event = uint8_t(id);
        e.window.data1 = a;
        e.window.data2 = b;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // Belongs to one SDL window. A test that creates the window again must fetch the new id, or
    // its events would name the old one.
    uint32_t windowId = 0;
};

TEST_F(SdlWindowTest, TheWindowOpensWithTheGameTitleAndClientSize)
{
    SDL_Window* sdl = host::SdlGameWindow();
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Nightrun\xE2\x84\xA2 test window"); // the title's code page is 1252
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl, &w, &h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL);
    // Destroying the game's window must also clear SdlGameWindow, or callers would keep a pointer
    // to a window that is gone.
    window.Destroy();
    EXPECT_EQ(host::SdlGameWindow(), nullptr);
}

TEST_F(SdlWindowTest, KeysBecomeKeyMessagesWithVirtualKeyAndScanCodeAndTypedTextBecomesCharacters)
{
    struct KeyCase {
        SDL_Scancode code;
        uintptr_t virtualKey;
        uint32_t scanCode;
        bool extended;
    };
    // Return and keypad Enter share virtual key 0x0D and scan code 0x1C, so the extended flag is
    // all that separates them. The right Control key gives the general code 0x11, not one for its
    // side.
    const KeyCase cases[] = {{SDL_SCANCODE_UP, 0x26, 0x48, true},     {SDL_SCANCODE_W, 'W', 0x11, false},
                             {SDL_SCANCODE_ESCAPE, 0x1B, 0x01, false}, {SDL_SCANCODE_RETURN, 0x0D, 0x1C, false},
                             {SDL_SCANCODE_KP_ENTER, 0x0D, 0x1C, true}, {SDL_SCANCODE_RCTRL, 0x11, 0x1D, true},
                             {SDL_SCANCODE_SPACE, 0x20, 0x39, false},   {SDL_SCANCODE_LEFT, 0x25, 0x4B, true}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.code));
        gSdlWindowSeen.clear();
        // A press, an automatic repeat and a release, giving the three key messages checked below.
        PushKey(c.code, true);
        PushKey(c.code, true, 0, true);
        PushKey(c.code, false);
        Pump();
        // Keeps key messages and drops the rest, so characters made by the same press do not upset
        // the count.
        std::vector<host::WindowMessage> keys;
        for (const host::WindowMessage& m : gSdlWindowSeen)
            if (m.message == host::WM_KEYDOWN || m.message == host::WM_KEYUP)
                keys.push_back(m);
        ASSERT_EQ(keys.size(), 3u);
        // Layout of lParam: the repeat count in bits 0 to 15, the scan code in 16 to 23, the
        // extended flag in 24, down before in 30 and being released in 31. The first press of the
        // up arrow is 0x01480001.
        const uint32_t lParam = uint32_t(keys[0].lParam);
        EXPECT_EQ(keys[0].message, host::WM_KEYDOWN);
        EXPECT_EQ(keys[0].wParam, c.virtualKey);
        EXPECT_EQ(lParam & 0xFFFF, 1u);
        EXPECT_EQ((lParam >> 16) & 0xFF, c.scanCode);
        EXPECT_EQ(((lParam >> 24) & 1) != 0, c.extended);
        EXPECT_EQ(lParam >> 30, 0u); // first press
        EXPECT_EQ(uint32_t(keys[1].lParam) >> 30, 1u); // held: was down before
        EXPECT_EQ(keys[2].message, host::WM_KEYUP);
        EXPECT_EQ(keys[2].wParam, c.virtualKey);
        // Both top bits are set on a release: the key was down before and is now going up.
        EXPECT_EQ(uint32_t(keys[2].lParam) >> 30, 3u);
    }
    gSdlWindowSeen.clear();
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = windowId;
    std::strcpy(text.text.text, "a\xC3\xA9\xF0\x9F\x9A\x97"); // a, e acute, a car (two UTF-16 units)
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    PushKey(SDL_SCANCODE_BACKSPACE, true);
    Pump();
    std::vector<uintptr_t> chars;
    for (const host::WindowMessage& m : gSdlWindowSeen)
        if (m.message == host::WM_CHAR)
            chars.push_back(m.wParam);
    // U+1F697 does not fit in 16 bits and arrives as the surrogates 0xD83D and 0xDE97, in that
    // order. SDL sends no text event for Backspace, so its 0x08 has to come from the key press.
    EXPECT_EQ(chars, (std::vector<uintptr_t>{'a', 0xE9, 0xD83D, 0xDE97, 0x08}));
}

TEST_F(SdlWindowTest, FocusMinimiseRestoreAndCloseBecomeTheWindowMessagesAndAltF4Closes)
{
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Pump();
    EXPECT_TRUE(window.IsMinimised());
    // A minimised window has no client area, so code that divides by its size has to expect 0.
    EXPECT_EQ(window.ClientRect().Width(), 0);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600);
    Pump();
    // Losing the focus gives WM_ACTIVATE and then WM_ACTIVATEAPP, gaining it gives them the other
    // way round. The order is part of the check.
    const std::vector<std::pair<uint32_t, uintptr_t>> expected = {
        {host::WM_ACTIVATE, host::WA_INACTIVE}, {host::WM_ACTIVATEAPP, 0}, {host::WM_SIZE, host::SIZE_MINIMIZED},
        {host::WM_SIZE, host::SIZE_RESTORED},  {host::WM_ACTIVATEAPP, 1}, {host::WM_ACTIVATE, host::WA_ACTIVE},
        {host::WM_SIZE, host::SIZE_RESTORED}};
    ASSERT_EQ(gSdlWindowSeen.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gSdlWindowSeen[i].message, expected[i].first) << i;
        EXPECT_EQ(gSdlWindowSeen[i].wParam, expected[i].second) << i;
    }
    // Width in the low word and height in the high word. The restore reports the size from before
    // the minimise, 1280 by 720, and the later size change reports 800 by 600.
    EXPECT_EQ(gSdlWindowSeen[3].lParam, intptr_t(1280 | 720 << 16));
    EXPECT_EQ(gSdlWindowSeen[6].lParam, intptr_t(800 | 600 << 16));
    EXPECT_EQ(window.ClientRect().Width(), 800);
    EXPECT_EQ(window.ClientRect().Height(), 600);

    gSdlWindowSeen.clear();
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    Pump();
    ASSERT_EQ(gSdlWindowSeen.size(), 2u); // the close, and the default procedure's destruction
    EXPECT_EQ(gSdlWindowSeen[0].message, host::WM_CLOSE);
    EXPECT_EQ(gSdlWindowSeen[1].message, host::WM_DESTROY);
    EXPECT_FALSE(window.IsCreated());
    EXPECT_EQ(host::SdlGameWindow(), nullptr);

    // Alt+F4 on a new window.
    const host::Rect client{0, 0, 640, 480};
    ASSERT_TRUE(window.Create("again", host::WS_POPUP_CAPTION, host::AdjustWindowRect(client, host::WS_POPUP_CAPTION)));
    // The new SDL window has its own id, and its opening events are cleared away as in SetUp.
    windowId = SDL_GetWindowID(host::SdlGameWindow());
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    gSdlWindowSeen.clear();
    // No event for the Alt key itself is pushed, so the modifier bits of the F4 event must be
    // enough.
    PushKey(SDL_SCANCODE_F4, true, KMOD_LALT);
    Pump();
    // At least two, because the default handling of WM_CLOSE adds further messages when it
    // destroys the window.
    ASSERT_GE(gSdlWindowSeen.size(), 2u);
    EXPECT_EQ(gSdlWindowSeen[0].message, host::WM_SYSKEYDOWN);
    EXPECT_EQ(gSdlWindowSeen[0].wParam, 0x73u);
    EXPECT_EQ(gSdlWindowSeen[1].message, host::WM_CLOSE);
}

TEST_F(SdlWindowTest, TheMouseMovesClicksAndWheelsInClientCoordinatesAndTheDevicesReadKeysAndMotion)
{
    host::SdlInputSystem input;
    // Connects the window to the input system. The devices created below get their keys and motion
    // through this feed, not from SDL directly.
    host::SetWindowInputFeed(&input);
    host::IInputDevice* keyboard = input.CreateDevice(input.KeyboardId());
    host::IInputDevice* mouse = input.CreateDevice(input.MouseId());
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(mouse, nullptr);
    ASSERT_EQ(keyboard->SetDataFormat(host::InputDataFormat::Keyboard), host::kInputOk);
    ASSERT_EQ(mouse->SetDataFormat(host::InputDataFormat::Mouse), host::kInputOk);
    ASSERT_EQ(keyboard->Acquire(), host::kInputOk);
    ASSERT_EQ(mouse->Acquire(), host::kInputOk);

    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = 320;
    e.motion.y = 200;
    // The relative motion is set apart from the position on purpose: the window message must carry
    // 320, 200 and the mouse device must add up 12, -5.
    e.motion.xrel = 12;
    e.motion.yrel = -5;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The event is a union of all kinds, so it is cleared before the next one is filled in.
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 320;
    e.button.y = 200;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.y = -2;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The up arrow stays held while A is pressed and released within one pump, to show the
    // difference between a held key and a tap.
    PushKey(SDL_SCANCODE_UP, true);
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_A, false);
    Pump();

    std::vector<uint32_t> mouseMessages;
    for (const host::WindowMessage& m : gSdlWindowSeen)
        if (m.message >= host::WM_MOUSEMOVE && m.message <= host::WM_MOUSEWHEEL)
            mouseMessages.push_back(m.message);
    EXPECT_EQ(mouseMessages, (std::vector<uint32_t>{host::WM_MOUSEMOVE, host::WM_LBUTTONDOWN, host::WM_MOUSEWHEEL}));
    for (const host::WindowMessage& m : gSdlWindowSeen) {
        if (m.message == host::WM_MOUSEMOVE) {
            EXPECT_EQ(m.lParam, intptr_t(320 | 200 << 16));
        }
        if (m.message == host::WM_MOUSEWHEEL) {
            // One wheel notch counts as 120, so two notches towards the user are -240. The value
            // is the high word and must be read as signed.
            EXPECT_EQ(int16_t(m.wParam >> 16), -240);
        }
    }
    int32_t cx = 0, cy = 0;
    window.GetCursorPos(&cx, &cy);
    int32_t ox = 0, oy = 0;
    window.ClientOrigin(&ox, &oy);
    // The cursor position is in screen coordinates, while the event's position is relative to the
    // client area, so the window's origin is added.
    EXPECT_EQ(cx, ox + 320);
    EXPECT_EQ(cy, oy + 200);

    uint8_t keys[host::kKeyboardStateSize] = {};
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), host::kInputOk);
    EXPECT_EQ(keys[0xC8], 0x80); // up arrow, held
    // A tap that begins and ends between two reads must show up once. If only the present state
    // were kept, a short press would be lost to a game that reads once per frame.
    EXPECT_EQ(keys[0x1E], 0x80); // A, tapped between two reads: this read sees the tap
    ASSERT_EQ(keyboard->GetDeviceState(sizeof keys, keys), host::kInputOk);
    EXPECT_EQ(keys[0xC8], 0x80); // still held
    EXPECT_EQ(keys[0x1E], 0);    // and the next one sees it let go
    host::MouseState m{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), host::kInputOk);
    EXPECT_EQ(m.x, 12);
    EXPECT_EQ(m.y, -5);
    EXPECT_EQ(m.wheel, -240);
    EXPECT_EQ(m.buttons[0], 0x80);
    ASSERT_EQ(mouse->GetDeviceState(sizeof m, &m), host::kInputOk);
    // Reading takes the collected motion away, so the second read starts again from 0. Otherwise
    // the same movement would be applied twice.
    EXPECT_EQ(m.x, 0); // motion is read once
    // The feed is a plain pointer to a local object, so it is taken away while input still exists.
    host::SetWindowInputFeed(nullptr);
    keyboard->Release();
    mouse->Release();
}

// The platform's key state words the input layer reads (bit 15 held, bit 0 toggled on): Shift,
// Control and Alt held by either side (and each side by itself), the lock keys' toggles as the
// window system has them with every key (Caps Lock on makes letters capitals, Num Lock the keypad's
// digits), and when the window gains the focus, which sees a lock switched in the background.
TEST_F(SdlWindowTest, KeyStateWordsHoldShiftControlAltAndTheLockKeysAsTheWindowSystemHasThem)
{
    host::SdlInputSystem input;
    host::SetWindowInputFeed(&input);
    constexpr uint32_t kShift = 0x10, kControl = 0x11, kAlt = 0x12, kCaps = 0x14, kNum = 0x90, kScroll = 0x91,
                       kLShift = 0xA0, kRShift = 0xA1, kRControl = 0xA3;
    const auto held = [&](uint32_t vk) { return (input.GetKeyState(vk) & 0x8000) != 0; };
    const auto on = [&](uint32_t vk) { return (input.GetKeyState(vk) & 1) != 0; };
    // One key event and what must hold after it. Keys that appear in none of the four lists are
    // not checked in that step.
    struct Step {
        const char* what;
        SDL_Scancode key;
        bool down;
        // The modifier state that goes with the event, with the key's own change already in it.
        // Letting go of left Shift while the right one is held therefore gives KMOD_RSHIFT.
        uint16_t mod;
        std::vector<uint32_t> held, notHeld, on, off;
    };
    // The steps build on each other and their order matters. Caps Lock shows the two bits apart:
    // on and held when pressed, still on when let go, and off but held when pressed again.
    const Step steps[] = {
        {"left shift down", SDL_SCANCODE_LSHIFT, true, KMOD_LSHIFT, {kShift, kLShift}, {kRShift, kControl}, {}, {kCaps, kNum, kScroll}},
        {"right shift down", SDL_SCANCODE_RSHIFT, true, KMOD_SHIFT, {kShift, kLShift, kRShift}, {}, {}, {}},
        {"left shift up", SDL_SCANCODE_LSHIFT, false, KMOD_RSHIFT, {kShift, kRShift}, {kLShift}, {}, {}},
        {"right shift up", SDL_SCANCODE_RSHIFT, false, 0, {}, {kShift, kLShift, kRShift}, {}, {}},
        {"caps lock pressed", SDL_SCANCODE_CAPSLOCK, true, KMOD_CAPS, {kCaps}, {}, {kCaps}, {kNum}},
        {"caps lock let go", SDL_SCANCODE_CAPSLOCK, false, KMOD_CAPS, {}, {kCaps}, {kCaps}, {}},
        {"num lock pressed", SDL_SCANCODE_NUMLOCKCLEAR, true, KMOD_CAPS | KMOD_NUM, {kNum}, {}, {kCaps, kNum}, {kScroll}},
        {"scroll lock pressed", SDL_SCANCODE_SCROLLLOCK, true, KMOD_CAPS | KMOD_NUM | KMOD_SCROLL, {kScroll}, {}, {kScroll}, {}},
        {"caps lock pressed again", SDL_SCANCODE_CAPSLOCK, true, KMOD_NUM | KMOD_SCROLL, {kCaps}, {}, {kNum, kScroll}, {kCaps}},
        {"right control down", SDL_SCANCODE_RCTRL, true, KMOD_NUM | KMOD_SCROLL | KMOD_RCTRL, {kControl, kRControl}, {kShift}, {}, {}},
        {"right alt down", SDL_SCANCODE_RALT, true, KMOD_NUM | KMOD_SCROLL | KMOD_RCTRL | KMOD_RALT, {kAlt, kControl}, {}, {}, {}},
    };
    for (const Step& step : steps) {
        PushKey(step.key, step.down, step.mod);
        Pump();
        for (uint32_t vk : step.held)
            EXPECT_TRUE(held(vk)) << step.what << ": virtual key " << vk << " held";
        for (uint32_t vk : step.notHeld)
            EXPECT_FALSE(held(vk)) << step.what << ": virtual key " << vk << " not held";
        for (uint32_t vk : step.on)
            EXPECT_TRUE(on(vk)) << step.what << ": virtual key " << vk << " on";
        for (uint32_t vk : step.off)
            EXPECT_FALSE(on(vk)) << step.what << ": virtual key " << vk << " off";
    }
    // Switched while the game was in the background: seen as the window gains the focus.
    SDL_SetModState(KMOD_CAPS);
    // The last step left Num Lock and Scroll Lock on and Caps Lock off, the reverse of the state
    // just set. All three checks below therefore fail if gaining the focus does not read SDL's
    // state again.
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Pump();
    EXPECT_TRUE(on(kCaps));
    EXPECT_FALSE(on(kNum));
    EXPECT_FALSE(on(kScroll));
    // SDL's modifier state belongs to the whole process, so it is put back for the tests that
    // follow.
    SDL_SetModState(KMOD_NONE);
    host::SetWindowInputFeed(nullptr);
}

} // namespace
