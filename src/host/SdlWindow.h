#pragma once
// The game window on the screen through SDL2: installed as the window platform (Window.h), a
// created Window opens an SDL window with its title and client size (windowed, or full screen on
// a display mode of that size), and SDL's events reach the Window's procedure as the messages the program
// expects: focus as WM_ACTIVATEAPP and WM_ACTIVATE, minimise and restore as WM_SIZE, the close
// button (and Alt+F4) as WM_CLOSE, keys as WM_KEYDOWN / WM_KEYUP (WM_SYSKEYDOWN / WM_SYSKEYUP with
// Alt) with the virtual key and the set-1 scan code in lParam, typed text as WM_CHAR, the mouse as
// WM_MOUSEMOVE, button and wheel messages in client coordinates. The keys and the mouse also go to
// the input feed, which the keyboard and mouse devices read (SdlInput.h). The GL device draws into
// the window (SdlGameWindow). Without a display nothing opens and the Window stays a queue.
#include "host/Window.h"

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace host {

// What the window's events say of the keyboard and the mouse, for the input devices.
class WindowInputFeed {
public:
    virtual ~WindowInputFeed() = default;
    // A key by its set-1 scan code (0x80 set for the extended keys): the keyboard device's index.
    virtual void Key(uint8_t scanCode, bool down) = 0;
    // Relative motion in pixels and wheel motion (120 a notch, away from the user positive).
    virtual void MouseMotion(int32_t dx, int32_t dy, int32_t wheel) = 0;
    // Buttons 0 left, 1 right, 2 middle, 3 and 4 the side buttons.
    virtual void MouseButton(int button, bool down) = 0;
    // The lock keys as the window system has them, told with every key and when the window gains
    // the focus (a lock switched while the game was in the background is seen then).
    virtual void LockKeys(bool capsLock, bool numLock, bool scrollLock)
    {
        (void)capsLock;
        (void)numLock;
        (void)scrollLock;
    }
};
void SetWindowInputFeed(WindowInputFeed* feed);

struct SdlWindowOptions {
    bool fullScreen = false;
};
// Starts SDL's video on the machine's display and makes windows created from now on open on it
// (replacing any other platform); false, with the reason, when there is no display.
bool InstallSdlWindowPlatform(const SdlWindowOptions& options, std::string* error);
void UninstallSdlWindowPlatform();
// The SDL window of the Window open on SDL (null when none is open).
SDL_Window* SdlGameWindow();
// The name of SDL's video driver ("x11", "offscreen"; "" before the video started).
std::string SdlVideoDriver();
// Why the last window could not open ("" when none failed).
std::string SdlWindowError();

// A key's codes: its set-1 scan code (0x80 set for the extended keys) and its virtual key on the
// US layout; both 0 for a key the platform's keyboard does not have.
struct KeyCodes {
    uint8_t scanCode = 0;
    uint8_t virtualKey = 0;
};
KeyCodes KeyCodesOfSdlScancode(int sdlScancode);
// The codes of a key by its set-1 scan code (0x80 set for the extended keys).
KeyCodes KeyCodesOfScanCode(uint8_t scanCode);

// The messages an SDL event of the window gives (appended to *out), the window's rectangles and
// cursor updated and the feed told; events of other windows give none.
void TranslateSdlEvent(Window& window, uint32_t sdlWindowId, const SDL_Event& event, std::vector<WindowMessage>* out);

} // namespace host
