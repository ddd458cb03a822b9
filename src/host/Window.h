#pragma once
// A top-level window as the platform's user services present it, without a display: a message
// queue with a window procedure, outer and client rectangles, the cursor, mouse capture, the cursor
// display count and the synthetic input the program sends. Messages are posted from any thread and
// removed, dispatched or waited for on the thread that pumps the window. Creating, showing and
// activating the window send it the messages the platform would (WM_CREATE, WM_ACTIVATEAPP,
// WM_ACTIVATE, WM_SIZE), straight to its procedure. With a window platform installed
// (SdlWindow.h) a created window is also a real window on the screen: the platform's events are
// posted to the queue as the messages they are, each time the queue is looked at.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace host {

// Message numbers and parameters the program uses.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;
constexpr uint32_t WM_ACTIVATE = 0x0006;
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;
constexpr uint32_t WM_ACTIVATEAPP = 0x001C;
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_KEYDOWN = 0x0100;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;
constexpr uint32_t WM_SYSCOMMAND = 0x0112;
constexpr uint32_t WM_SYSKEYDOWN = 0x0104;
constexpr uint32_t WM_SYSKEYUP = 0x0105;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_RBUTTONDOWN = 0x0204;
constexpr uint32_t WM_RBUTTONUP = 0x0205;
constexpr uint32_t WM_MBUTTONDOWN = 0x0207;
constexpr uint32_t WM_MBUTTONUP = 0x0208;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;
constexpr uint32_t WM_QUERYNEWPALETTE = 0x030F;
constexpr uint32_t WM_PALETTECHANGED = 0x0311;
constexpr uintptr_t SC_CLOSE = 0xF060;
constexpr uintptr_t SC_SCREENSAVE = 0xF140;
constexpr uintptr_t SC_MONITORPOWER = 0xF170;
constexpr uintptr_t SIZE_RESTORED = 0;
constexpr uintptr_t SIZE_MINIMIZED = 1;
constexpr uintptr_t WA_INACTIVE = 0;
constexpr uintptr_t WA_ACTIVE = 1;
constexpr uint32_t WS_POPUP_CAPTION = 0x80C00000u;
constexpr uint32_t CS_CLASSDC = 0x40;
// Height of the caption a WS_CAPTION window adds above its client area, and its border.
constexpr int32_t kCaptionHeight = 23;
constexpr int32_t kFrameBorder = 3;

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
};

class Window;

// WM_COPYDATA's parameter block (lParam): a number the two sides agree on and a block of bytes,
// valid while the message is being handled.
struct CopyDataStruct {
    uintptr_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

using WindowProcedure = intptr_t (*)(Window* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct WindowMessage {
    Window* window = nullptr;
    uint32_t message = WM_NULL;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// A real window behind a Window: opened when the Window is created, its events turned into
// messages posted to the Window's queue by Pump (called on the thread that looks at the queue,
// before every look), closed when the Window is destroyed.
class WindowPlatform {
public:
    virtual ~WindowPlatform() = default;
    // The Window's title, style and rectangles are set; false when no real window can be made
    // (the Window then stays a queue only).
    virtual bool Open(Window& window) = 0;
    virtual void Pump(Window& window) = 0;
    virtual void Close(Window& window) = 0;
    // The cursor display count changed (shown while it is >= 0).
    virtual void CursorShown(Window& window, bool shown)
    {
        (void)window;
        (void)shown;
    }
    // The program gave the window a new client size (SetSize).
    virtual void Resize(Window& window, int32_t clientWidth, int32_t clientHeight)
    {
        (void)window;
        (void)clientWidth;
        (void)clientHeight;
    }
};
// The platform windows created from now on open on (null: none, the default).
void SetWindowPlatform(WindowPlatform* platform);
WindowPlatform* GetWindowPlatform();

// The first created window of the class (FindWindow by class name), or null.
Window* FindWindowByClass(const char* className);

// The window rectangle that holds a client area of `client` in the given style (a caption and a
// thin frame for the pop-up captioned style; the rectangle unchanged for any other).
Rect AdjustWindowRect(const Rect& client, uint32_t style);

class Window {
public:
    Window() = default;
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The class's procedure; messages dispatched before the window is created go to it too.
    void RegisterClass(const char* className, uint32_t classStyle, WindowProcedure procedure);
    // Creates the window with its outer rectangle (the client area lies inside the style's frame)
    // and sends WM_CREATE. False when no class was registered.
    bool Create(const char* title, uint32_t style, const Rect& outer);
    bool IsCreated() const { return mCreated; }
    // Shows and activates the window: WM_ACTIVATEAPP (1) and WM_ACTIVATE (WA_ACTIVE) are sent.
    void ShowAndActivate();
    // Sends WM_DESTROY and forgets the window (its queue stays, emptied).
    void Destroy();
    // The platform's state changes as a user would make them, sent to the procedure: minimise
    // (WM_SIZE minimised, WM_ACTIVATE inactive, WM_ACTIVATEAPP 0), restore, switch away and back.
    void Minimise();
    void Restore();
    void Deactivate();
    // SetWindowPos with SWP_NOMOVE | SWP_NOZORDER: the outer rectangle takes the width and height,
    // its top-left corner kept, and the platform's window follows. When the size changes, the
    // procedure is sent WM_SIZE (restored) with the new client size, unless the window is minimised.
    void SetSize(int32_t width, int32_t height);

    // Any thread: appends a message; a waiting GetMessage wakes.
    void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // Posts WM_QUIT with the exit code.
    void PostQuit(int code);
    // Removes the oldest message, or false when the queue is empty.
    bool PeekMessage(WindowMessage* out);
    // Waits for the next message: 1 for a message, 0 for WM_QUIT, -1 when the wait fails (the
    // abort test answered true while waiting).
    int GetMessage(WindowMessage* out);
    // The wait of GetMessage gives up when this answers true (checked every few milliseconds).
    using WaitAbort = bool (*)();
    void SetWaitAbort(WaitAbort abort) { mAbort = abort; }
    // Subclassing: installs a new procedure and answers the one it replaces (the new procedure
    // passes what it does not handle on to that one).
    WindowProcedure SetProcedure(WindowProcedure procedure) { return mProcedure.exchange(procedure); }
    // Calls the procedure (the default procedure without one) and returns its result.
    intptr_t Dispatch(const WindowMessage& message);
    intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    // What the platform does with a message the procedure does not handle: WM_CLOSE destroys the
    // window; everything else answers 0.
    intptr_t DefaultProcedure(uint32_t message, uintptr_t wParam, intptr_t lParam);
    size_t Pending();

    const std::string& Title() const { return mTitle; }
    const std::string& ClassName() const { return mClassName; }
    uint32_t Style() const { return mStyle; }
    Rect WindowRect() const;
    Rect ClientRect() const; // in client coordinates (left and top 0)
    // The client area's top-left corner in screen coordinates.
    void ClientOrigin(int32_t* x, int32_t* y) const;

    // The cursor in screen coordinates, as a test or the host's mouse sets it.
    void SetCursorPos(int32_t x, int32_t y);
    void GetCursorPos(int32_t* x, int32_t* y) const;
    // ShowCursor: the display count after the change (the cursor shows while it is >= 0).
    int ShowCursor(bool show);
    int CursorCount() const { return mCursorCount.load(); }
    void SetCapture() { mCaptured = true; }
    void ReleaseCapture() { mCaptured = false; }
    bool HasCapture() const { return mCaptured; }
    // SendInput of a relative mouse movement.
    void SendMouseInput(int32_t dx, int32_t dy);
    uint32_t MouseInputsSent() const { return mMouseInputs.load(); }
    // System commands the default procedure carried out (a screen saver started, the monitor
    // powered down, ...), and the last one.
    uint32_t SysCommandsDone() const { return mSysCommands.load(); }
    uintptr_t LastSysCommand() const { return mLastSysCommand; }
    // BeginPaint / EndPaint pairs so far.
    void BeginPaint() { ++mPaints; }
    uint32_t Paints() const { return mPaints; }

    // The platform's view of the window, as its events report it: minimised or not, and its
    // outer rectangle.
    void NoteMinimised(bool minimised) { mMinimised = minimised; }
    void NoteWindowRect(const Rect& outer) { mOuter = outer; }
    bool IsMinimised() const { return mMinimised; }
    // The platform the window is open on (null: a queue only).
    WindowPlatform* Platform() const { return mPlatform; }

    // Back to a fresh, unregistered window with an empty queue (for tests and the end of a run).
    void Reset();

private:
    std::mutex mLock;
    std::condition_variable mArrived;
    std::deque<WindowMessage> mQueue;
    WaitAbort mAbort = nullptr;
    std::atomic<WindowProcedure> mProcedure{nullptr};
    std::string mClassName;
    std::string mTitle;
    uint32_t mStyle = 0;
    bool mRegistered = false;
    bool mCreated = false;
    std::atomic<bool> mMinimised{false};
    Rect mOuter;
    WindowPlatform* mPlatform = nullptr;
    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    std::atomic<int> mCursorCount{0};
    bool mCaptured = false;
    std::atomic<uint32_t> mMouseInputs{0};
    std::atomic<uint32_t> mSysCommands{0};
    uint32_t mPaints = 0;
    uintptr_t mLastSysCommand = 0;
};

} // namespace host
