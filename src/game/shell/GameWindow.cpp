/*
 * Messages take one path here: a pump takes them from the window's queue and dispatches them, and
 * GameWindowProc acts on each, handing most on to the default processing. The procedure writes
 * gInactive and the next pump reads it, so a change of focus decides whether that pump waits for
 * one message or drains the queue. The class has to be registered before CreateGameWindow, which
 * otherwise fails. WM_CREATE sets gOsFlag, without which no keep-awake input is sent.
 */
#include "game/shell/GameWindow.h"

#include "game/audio/public/IAudio.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/online/public/IOnline.h"
#include "game/shell/PCDisplayConfig.h"

#include <atomic>

namespace {

constexpr int32_t kSoundFlagLostFocus = 16;
constexpr uintptr_t kVirtualKeyControl = 17;

host::Window gWindow;
// Written by both WM_SIZE and WM_ACTIVATEAPP; the message handled last decides the value.
std::atomic<int32_t> gInactive{1};
std::atomic<int32_t> gPauseWhenInactive{1};
std::atomic<uint32_t> gDispatched{0};
// Starts true, so a first activation changes nothing and only a real loss of focus reaches the
// sound system.
bool gLastActive = true; // the last activation state the sound flag was set for
bool gOsFlag = false;

uint16_t LowWord(uintptr_t value)
{
    return uint16_t(value & 0xFFFF);
}

} // namespace

host::Window& GetGameWindow()
{
    return gWindow;
}

bool IsNot95FamilyOS()
{
    return true; // the host is never of the old consumer family
}

intptr_t GameWindowProc(host::Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message) {
    case host::WM_CREATE:
        gOsFlag = IsNot95FamilyOS();
        break;
    case host::WM_DESTROY:
        window->PostQuit(0);
        return 0;
    case host::WM_SIZE:
        window->Post(host::WM_PAINT);
        gInactive.store(wParam == host::SIZE_MINIMIZED ? 1 : 0);
        return 0;
    case host::WM_ACTIVATE: {
        IAudio& audio = Seam<IAudio>::Get();
        if (audio.SoundSystemExists()) {
            // Only the low word holds the activation state: a wParam of 0x00200001 gives 1,
            // whatever the high word carries.
            const bool active = LowWord(wParam) != host::WA_INACTIVE;
            if (active != gLastActive) {
                audio.SetGameStateFlag(kSoundFlagLostFocus, !active, "LostFocus");
                gLastActive = active;
            }
        }
        break;
    }
    case host::WM_PAINT:
        window->BeginPaint(); // nothing is drawn
        break;
    case host::WM_CLOSE:
        // Returning here keeps the close request from the default processing, which would destroy
        // the window while the game still runs.
        SetQuitRequested(true);
        return 0;
    case host::WM_ACTIVATEAPP:
        gInactive.store(wParam == 0 ? 1 : 0);
        if (wParam == 0)
            Seam<IOnline>::Get().OnApplicationDeactivated();
        break;
    case host::WM_KEYDOWN:
    case host::WM_CHAR:
        GetDisplayConfig().QueueKeyEvent(message, wParam, lParam);
        break;
    case host::WM_KEYUP:
        if (wParam == kVirtualKeyControl)
            GetDisplayConfig().SetControlHeld(false);
        break;
    case host::WM_SYSCOMMAND:
        // Exactly these two: a command with other low bits set goes on to the default processing.
        if (wParam == host::SC_SCREENSAVE || wParam == host::SC_MONITORPOWER)
            return 0;
        break;
    case host::WM_LBUTTONDOWN:
    case host::WM_RBUTTONDOWN:
        // With the capture, the button's release reaches this window even when the cursor has left
        // it.
        window->SetCapture();
        break;
    case host::WM_LBUTTONUP:
    case host::WM_RBUTTONUP:
        window->ReleaseCapture();
        break;
    case host::WM_MOUSEWHEEL:
    case host::WM_QUERYNEWPALETTE:
        return 0;
    case host::WM_PALETTECHANGED:
        // A palette change made by this window itself goes on to the default processing; one made
        // by another window is answered here.
        if (wParam != reinterpret_cast<uintptr_t>(window))
            return 0;
        break;
    default:
        break;
    }
    return window->DefaultProcedure(message, wParam, lParam);
}

void RegisterGameWindowClass()
{
    gWindow.RegisterClass(kGameWindowClass, host::CS_CLASSDC, &GameWindowProc);
}

bool CreateGameWindow(int32_t width, int32_t height, bool windowed, const char* title)
{
    // The client area is asked for, then widened by the frame and caption: a width of 640 spans
    // 100 to 740 before widening.
    const host::Rect client{kGameWindowOrigin, kGameWindowOrigin, kGameWindowOrigin + width,
                            kGameWindowOrigin + height};
    const host::Rect outer = host::AdjustWindowRect(client, host::WS_POPUP_CAPTION);
    if (!gWindow.Create(title, host::WS_POPUP_CAPTION, outer))
        return false;
    if (!windowed)
        gWindow.ShowCursor(false);
    gWindow.ShowAndActivate();
    return true;
}

void DestroyGameWindow()
{
    gWindow.Destroy();
}

bool PumpWindowMessages()
{
    bool quit = false;
    // Read once, so the keep-awake input and the choice to wait agree within one pump; a change
    // made by a dispatched message counts from the next pump.
    const bool inactive = gInactive.load() != 0;
    if (gOsFlag && !inactive)
        gWindow.SendMouseInput(0, 0); // keeps the screen saver and power saving away
    host::WindowMessage message;
    if (gPauseWhenInactive.load() != 0 && inactive) {
        // Takes a single message per call. Zero means quit; a negative result is neither
        // dispatched nor taken as quit.
        const int got = gWindow.GetMessage(&message);
        if (got == 0) {
            quit = true;
        } else if (got > 0) {
            ++gDispatched;
            gWindow.Dispatch(message);
        }
    } else {
        while (gWindow.PeekMessage(&message)) {
            if (message.message == host::WM_QUIT) {
                quit = true;
                // Draining goes on after the quit message, so messages queued behind it are still
                // dispatched.
                continue;
            }
            ++gDispatched;
            gWindow.Dispatch(message);
        }
    }
    gWindow.ShowCursor(quit);
    return quit;
}

bool DispatchPendingMessages()
{
    bool quit = false;
    host::WindowMessage message;
    while (gWindow.PeekMessage(&message)) {
        if (message.message == host::WM_QUIT) {
            quit = true;
            continue;
        }
        ++gDispatched;
        gWindow.Dispatch(message);
    }
    return quit;
}

uint32_t WindowMessagesDispatched()
{
    return gDispatched.load();
}

bool IsApplicationInactive()
{
    return gInactive.load() != 0;
}

void SetPauseWhenInactive(bool on)
{
    gPauseWhenInactive.store(on ? 1 : 0);
}

bool PauseWhenInactive()
{
    return gPauseWhenInactive.load() != 0;
}

void ResetGameWindow()
{
    // These values repeat the initialisers at the top of the file and have to change together with
    // them.
    gWindow.Reset();
    gInactive = 1;
    gPauseWhenInactive = 1;
    gDispatched = 0;
    gLastActive = true;
    gOsFlag = false;
}
