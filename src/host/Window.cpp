/*
 * Keeps a window as plain state plus a message queue and, when a platform is installed, mirrors it
 * in a real window. Post fills the queue; PeekMessage and GetMessage pump the platform and take
 * the oldest message, which the caller hands to Dispatch. Send skips the queue and runs the
 * procedure at once on the calling thread. A separate global list, under its own lock, lets
 * created windows be found by class name.
 */
#include "host/Window.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace host {

namespace {

constexpr auto kAbortPoll = std::chrono::milliseconds(5);

// The created windows, in creation order, for FindWindowByClass.
std::mutex gWindowsLock;
std::vector<Window*> gWindows;

std::atomic<WindowPlatform*> gPlatform{nullptr};

void Forget(Window* window)
{
    std::lock_guard<std::mutex> guard(gWindowsLock);
    // Erasing a window that is not listed changes nothing, so the destructor can follow Destroy or
    // Reset.
    gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), window), gWindows.end());
}

} // namespace

void SetWindowPlatform(WindowPlatform* platform)
{
    gPlatform.store(platform);
}

WindowPlatform* GetWindowPlatform()
{
    return gPlatform.load();
}

Window* FindWindowByClass(const char* className)
{
    if (className == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> guard(gWindowsLock);
    for (Window* w : gWindows)
        if (w->ClassName() == className)
            return w;
    return nullptr;
}

Window::~Window()
{
    Forget(this);
    if (WindowPlatform* platform = mPlatform) {
        // Cleared before Close, so a call back into this window while it closes cannot reach the
        // platform or close it again.
        mPlatform = nullptr;
        platform->Close(*this);
    }
}

Rect AdjustWindowRect(const Rect& client, uint32_t style)
{
    if (style != WS_POPUP_CAPTION)
        return client;
    // A client area of (0, 0, 800, 600) becomes (-3, -26, 803, 603): 3 on each side, and 3 + 23 at
    // the top.
    return Rect{client.left - kFrameBorder, client.top - kFrameBorder - kCaptionHeight, client.right + kFrameBorder,
                client.bottom + kFrameBorder};
}

void Window::RegisterClass(const char* className, uint32_t classStyle, WindowProcedure procedure)
{
    (void)classStyle;
    mClassName = className != nullptr ? className : "";
    mProcedure = procedure;
    mRegistered = true;
}

bool Window::Create(const char* title, uint32_t style, const Rect& outer)
{
    if (!mRegistered)
        return false;
    mTitle = title != nullptr ? title : "";
    mStyle = style;
    mOuter = outer;
    mCreated = true;
    mMinimised = false;
    {
        std::lock_guard<std::mutex> guard(gWindowsLock);
        // A second Create without a Destroy in between keeps the one entry instead of adding a
        // duplicate.
        if (std::find(gWindows.begin(), gWindows.end(), this) == gWindows.end())
            gWindows.push_back(this);
    }
    // Sent before a platform window is opened, so on a first Create the procedure handles
    // WM_CREATE ahead of any platform event. The procedure's answer is not used.
    Send(WM_CREATE);
    if (WindowPlatform* platform = gPlatform.load(); platform != nullptr && mPlatform == nullptr)
        mPlatform = platform->Open(*this) ? platform : nullptr;
    return true;
}

void Window::ShowAndActivate()
{
    mMinimised = false;
    Send(WM_ACTIVATEAPP, 1);
    Send(WM_ACTIVATE, WA_ACTIVE);
}

void Window::Destroy()
{
    if (!mCreated)
        return;
    // The procedure still finds the window created, listed and open on its platform; all three end
    // after it returns.
    Send(WM_DESTROY);
    mCreated = false;
    Forget(this);
    if (WindowPlatform* platform = mPlatform) {
        mPlatform = nullptr;
        platform->Close(*this);
    }
}

void Window::Minimise()
{
    // Set before the messages go out, so a procedure that asks for the client rectangle while
    // handling them gets an empty one.
    mMinimised = true;
    Send(WM_SIZE, SIZE_MINIMIZED);
    Send(WM_ACTIVATE, WA_INACTIVE);
    Send(WM_ACTIVATEAPP, 0);
}

void Window::Restore()
{
    mMinimised = false;
    // Needs the flag cleared first: ClientRect answers an empty rectangle while the window is
    // minimised.
    const Rect client = ClientRect();
    // Width in the low 16 bits, height in the high 16: 800 x 600 gives 0x02580320.
    Send(WM_SIZE, SIZE_RESTORED, intptr_t(uint32_t(client.Width()) | (uint32_t(client.Height()) << 16)));
    Send(WM_ACTIVATEAPP, 1);
    Send(WM_ACTIVATE, WA_ACTIVE);
}

void Window::SetSize(int32_t width, int32_t height)
{
    if (width == mOuter.Width() && height == mOuter.Height())
        return;
    mOuter.right = mOuter.left + width;
    mOuter.bottom = mOuter.top + height;
    const Rect client = ClientRect();
    // The real window follows before WM_SIZE is sent, so the procedure runs with both the stored
    // rectangle and the platform already told of the new size.
    if (WindowPlatform* platform = mPlatform)
        platform->Resize(*this, client.Width(), client.Height());
    if (!mMinimised)
        Send(WM_SIZE, SIZE_RESTORED, intptr_t(uint32_t(client.Width()) | (uint32_t(client.Height()) << 16)));
}

void Window::Deactivate()
{
    Send(WM_ACTIVATE, WA_INACTIVE);
    Send(WM_ACTIVATEAPP, 0);
}

void Window::Post(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        // The lock is held for the append only; the waiter needs it again to wake and take the
        // message.
        mQueue.push_back(WindowMessage{this, message, wParam, lParam});
    }
    mArrived.notify_all();
}

void Window::PostQuit(int code)
{
    // Widened through the signed type, so a negative exit code keeps its value when wParam is cast
    // back to int.
    Post(WM_QUIT, uintptr_t(intptr_t(code)));
}

bool Window::PeekMessage(WindowMessage* out)
{
    if (WindowPlatform* platform = mPlatform)
        platform->Pump(*this); // it posts, so before the queue's lock
    std::lock_guard<std::mutex> guard(mLock);
    if (mQueue.empty())
        return false;
    *out = mQueue.front();
    mQueue.pop_front();
    return true;
}

int Window::GetMessage(WindowMessage* out)
{
    std::unique_lock<std::mutex> guard(mLock);
    for (;;) {
        if (WindowPlatform* platform = mPlatform) {
            // The platform's events arrive by being pumped, so the wait looks for them each time.
            guard.unlock();
            // Pumping posts messages and Post takes mLock, which is not recursive, so holding it
            // here would deadlock.
            platform->Pump(*this);
            guard.lock();
        }
        if (!mQueue.empty())
            break;
        // Tested only with an empty queue, so messages already waiting are delivered before the
        // wait gives up. The test runs with mLock held and must not post to this window or look at
        // its queue.
        if (mAbort != nullptr && mAbort())
            return -1;
        // A Post ends the wait early. Otherwise it lasts about 5 ms, which bounds how late an
        // abort or a platform event is noticed; a spurious wake just goes round the loop again.
        mArrived.wait_for(guard, kAbortPoll);
    }
    *out = mQueue.front();
    mQueue.pop_front();
    return out->message == WM_QUIT ? 0 : 1;
}

intptr_t Window::Dispatch(const WindowMessage& message)
{
    if (message.message == WM_QUIT)
        return 0; // never given to a window procedure
    // Loaded once, so the pointer tested is the pointer called even if SetProcedure swaps it
    // meanwhile.
    if (const WindowProcedure procedure = mProcedure.load())
        return procedure(this, message.message, message.wParam, message.lParam);
    return DefaultProcedure(message.message, message.wParam, message.lParam);
}

intptr_t Window::Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return Dispatch(WindowMessage{this, message, wParam, lParam});
}

intptr_t Window::DefaultProcedure(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    (void)lParam;
    // Destroy sends WM_DESTROY through the installed procedure, so a procedure that passes
    // WM_CLOSE on to here is entered again before this returns.
    if (message == WM_CLOSE)
        Destroy();
    if (message == WM_SYSCOMMAND) {
        mLastSysCommand = wParam;
        ++mSysCommands;
    }
    return 0;
}

size_t Window::Pending()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mQueue.size();
}

Rect Window::WindowRect() const
{
    return mOuter;
}

Rect Window::ClientRect() const
{
    if (mMinimised)
        return Rect{};
    // Framing an empty rectangle yields the frame alone, (-3, -26, 3, 3) for the captioned style,
    // so 6 comes off the width and 29 off the height: 806 x 629 outside is 800 x 600 inside.
    const Rect frame = AdjustWindowRect(Rect{}, mStyle);
    const int32_t width = mOuter.Width() - (frame.right - frame.left);
    const int32_t height = mOuter.Height() - (frame.bottom - frame.top);
    // An outer rectangle smaller than its frame gives a size of 0, never a negative one.
    return Rect{0, 0, width > 0 ? width : 0, height > 0 ? height : 0};
}

void Window::ClientOrigin(int32_t* x, int32_t* y) const
{
    // The frame's left and top are negative or 0, so subtracting them moves inwards: an outer
    // corner at (100, 100) puts the captioned client area at (103, 126).
    const Rect frame = AdjustWindowRect(Rect{}, mStyle);
    *x = mOuter.left - frame.left;
    *y = mOuter.top - frame.top;
}

void Window::SetCursorPos(int32_t x, int32_t y)
{
    mCursorX = x;
    mCursorY = y;
}

void Window::GetCursorPos(int32_t* x, int32_t* y) const
{
    *x = mCursorX;
    *y = mCursorY;
}

int Window::ShowCursor(bool show)
{
    // Takes the result of the atomic update itself, so each caller gets the count its own change
    // produced. From 0, one hide gives -1 (hidden) and one show brings back 0 (shown).
    const int count = mCursorCount += show ? 1 : -1;
    if (WindowPlatform* platform = mPlatform)
        platform->CursorShown(*this, count >= 0);
    return count;
}

void Window::SendMouseInput(int32_t dx, int32_t dy)
{
    (void)dx;
    (void)dy;
    // The movement is only counted: the stored cursor position stays and no message is queued.
    ++mMouseInputs;
}

void Window::Reset()
{
    // Unlisted before the class name is cleared below, because FindWindowByClass reads the names
    // of listed windows. Unlike Destroy, no WM_DESTROY is sent.
    Forget(this);
    if (WindowPlatform* platform = mPlatform) {
        mPlatform = nullptr;
        platform->Close(*this);
    }
    {
        std::lock_guard<std::mutex> guard(mLock);
        mQueue.clear();
    }
    mAbort = nullptr;
    mProcedure = nullptr;
    mClassName.clear();
    mTitle.clear();
    mStyle = 0;
    mRegistered = false;
    mCreated = false;
    mMinimised = false;
    mOuter = Rect{};
    mCursorX = mCursorY = 0;
    mCursorCount = 0;
    mCaptured = false;
    mMouseInputs = 0;
    mSysCommands = 0;
    mLastSysCommand = 0;
    mPaints = 0;
}

} // namespace host
