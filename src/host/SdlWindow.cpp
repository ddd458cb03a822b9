/*
 * Runs the game's one window on SDL2. Installing the platform starts SDL's video and registers it
 * with the window layer, which then calls Open, Pump and Close. Pump takes each SDL event through
 * TranslateSdlEvent, which turns those of the open window into platform window messages that Pump
 * posts to the game's Window. On the way the same events go to the input feed, if one is set, as
 * raw keys, motion and buttons, so the feed hears of an event before its message is posted.
 * Failures leave their text in one locked string that SdlWindowError hands out.
 */
#include "host/SdlWindow.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace host {
namespace {

constexpr uintptr_t kMkLButton = 0x01;
constexpr uintptr_t kMkRButton = 0x02;
constexpr uintptr_t kMkMButton = 0x10;
constexpr uint8_t kVkF4 = 0x73;
// One wheel step in the platform's units (WHEEL_DELTA), used for both the feed and WM_MOUSEWHEEL.
constexpr int kWheelNotch = 120;

// Borrowed, not owned. While it is null the window messages are still made and just the raw input
// is skipped.
std::atomic<WindowInputFeed*> gFeed{nullptr};
// Guards gError, which holds the text of the latest failure and is not cleared by a later success.
std::mutex gErrorLock;
std::string gError;

void SetError(const std::string& text)
{
    std::lock_guard<std::mutex> guard(gErrorLock);
    gError = text;
}

// Left and right Shift, Control and Alt share one generic virtual key (0x10, 0x11, 0x12), as do
// the two Enter keys (0x0D), so the scan code alone tells such a pair apart. The keypad's digit
// rows give the numeric virtual keys whatever Num Lock says.
struct KeyRow {
    SDL_Scancode sdl;
    uint8_t scanCode;
    uint8_t virtualKey;
};

// The US keyboard: SDL's scan code, the set-1 scan code (0x80: the extended E0 keys) and the
// virtual key.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B},     {SDL_SCANCODE_1, 0x02, '1'},          {SDL_SCANCODE_2, 0x03, '2'},
    {SDL_SCANCODE_3, 0x04, '3'},           {SDL_SCANCODE_4, 0x05, '4'},          {SDL_SCANCODE_5, 0x06, '5'},
    {SDL_SCANCODE_6, 0x07, '6'},           {SDL_SCANCODE_7, 0x08, '7'},          {SDL_SCANCODE_8, 0x09, '8'},
    {SDL_SCANCODE_9, 0x0A, '9'},           {SDL_SCANCODE_0, 0x0B, '0'},          {SDL_SCANCODE_MINUS, 0x0C, 0xBD},
    {SDL_SCANCODE_EQUALS, 0x0D, 0xBB},     {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08}, {SDL_SCANCODE_TAB, 0x0F, 0x09},
    {SDL_SCANCODE_Q, 0x10, 'Q'},           {SDL_SCANCODE_W, 0x11, 'W'},          {SDL_SCANCODE_E, 0x12, 'E'},
    {SDL_SCANCODE_R, 0x13, 'R'},           {SDL_SCANCODE_T, 0x14, 'T'},          {SDL_SCANCODE_Y, 0x15, 'Y'},
    {SDL_SCANCODE_U, 0x16, 'U'},           {SDL_SCANCODE_I, 0x17, 'I'},          {SDL_SCANCODE_O, 0x18, 'O'},
    {SDL_SCANCODE_P, 0x19, 'P'},           {SDL_SCANCODE_LEFTBRACKET, 0x1A, 0xDB}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B, 0xDD},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D},     {SDL_SCANCODE_LCTRL, 0x1D, 0x11},     {SDL_SCANCODE_A, 0x1E, 'A'},
    {SDL_SCANCODE_S, 0x1F, 'S'},           {SDL_SCANCODE_D, 0x20, 'D'},          {SDL_SCANCODE_F, 0x21, 'F'},
    {SDL_SCANCODE_G, 0x22, 'G'},           {SDL_SCANCODE_H, 0x23, 'H'},          {SDL_SCANCODE_J, 0x24, 'J'},
    {SDL_SCANCODE_K, 0x25, 'K'},           {SDL_SCANCODE_L, 0x26, 'L'},          {SDL_SCANCODE_SEMICOLON, 0x27, 0xBA},
    {SDL_SCANCODE_APOSTROPHE, 0x28, 0xDE}, {SDL_SCANCODE_GRAVE, 0x29, 0xC0},     {SDL_SCANCODE_LSHIFT, 0x2A, 0x10},
    {SDL_SCANCODE_BACKSLASH, 0x2B, 0xDC},  {SDL_SCANCODE_Z, 0x2C, 'Z'},          {SDL_SCANCODE_X, 0x2D, 'X'},
    {SDL_SCANCODE_C, 0x2E, 'C'},           {SDL_SCANCODE_V, 0x2F, 'V'},          {SDL_SCANCODE_B, 0x30, 'B'},
    {SDL_SCANCODE_N, 0x31, 'N'},           {SDL_SCANCODE_M, 0x32, 'M'},          {SDL_SCANCODE_COMMA, 0x33, 0xBC},
    {SDL_SCANCODE_PERIOD, 0x34, 0xBE},     {SDL_SCANCODE_SLASH, 0x35, 0xBF},     {SDL_SCANCODE_RSHIFT, 0x36, 0x10},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, 0x6A}, {SDL_SCANCODE_LALT, 0x38, 0x12},     {SDL_SCANCODE_SPACE, 0x39, 0x20},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, 0x14},   {SDL_SCANCODE_F1, 0x3B, 0x70},        {SDL_SCANCODE_F2, 0x3C, 0x71},
    {SDL_SCANCODE_F3, 0x3D, 0x72},         {SDL_SCANCODE_F4, 0x3E, 0x73},        {SDL_SCANCODE_F5, 0x3F, 0x74},
    {SDL_SCANCODE_F6, 0x40, 0x75},         {SDL_SCANCODE_F7, 0x41, 0x76},        {SDL_SCANCODE_F8, 0x42, 0x77},
    {SDL_SCANCODE_F9, 0x43, 0x78},         {SDL_SCANCODE_F10, 0x44, 0x79},       {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, 0x90},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, 0x91}, {SDL_SCANCODE_KP_7, 0x47, 0x67},      {SDL_SCANCODE_KP_8, 0x48, 0x68},
    {SDL_SCANCODE_KP_9, 0x49, 0x69},       {SDL_SCANCODE_KP_MINUS, 0x4A, 0x6D},  {SDL_SCANCODE_KP_4, 0x4B, 0x64},
    {SDL_SCANCODE_KP_5, 0x4C, 0x65},       {SDL_SCANCODE_KP_6, 0x4D, 0x66},      {SDL_SCANCODE_KP_PLUS, 0x4E, 0x6B},
    {SDL_SCANCODE_KP_1, 0x4F, 0x61},       {SDL_SCANCODE_KP_2, 0x50, 0x62},      {SDL_SCANCODE_KP_3, 0x51, 0x63},
    {SDL_SCANCODE_KP_0, 0x52, 0x60},       {SDL_SCANCODE_KP_PERIOD, 0x53, 0x6E}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
    {SDL_SCANCODE_F11, 0x57, 0x7A},        {SDL_SCANCODE_F12, 0x58, 0x7B},       {SDL_SCANCODE_KP_ENTER, 0x9C, 0x0D},
    {SDL_SCANCODE_RCTRL, 0x9D, 0x11},      {SDL_SCANCODE_KP_DIVIDE, 0xB5, 0x6F}, {SDL_SCANCODE_PRINTSCREEN, 0xB7, 0x2C},
    {SDL_SCANCODE_RALT, 0xB8, 0x12},       {SDL_SCANCODE_PAUSE, 0xC5, 0x13},     {SDL_SCANCODE_HOME, 0xC7, 0x24},
    {SDL_SCANCODE_UP, 0xC8, 0x26},         {SDL_SCANCODE_PAGEUP, 0xC9, 0x21},    {SDL_SCANCODE_LEFT, 0xCB, 0x25},
    {SDL_SCANCODE_RIGHT, 0xCD, 0x27},      {SDL_SCANCODE_END, 0xCF, 0x23},       {SDL_SCANCODE_DOWN, 0xD0, 0x28},
    {SDL_SCANCODE_PAGEDOWN, 0xD1, 0x22},   {SDL_SCANCODE_INSERT, 0xD2, 0x2D},    {SDL_SCANCODE_DELETE, 0xD3, 0x2E},
    {SDL_SCANCODE_LGUI, 0xDB, 0x5B},       {SDL_SCANCODE_RGUI, 0xDC, 0x5C},      {SDL_SCANCODE_APPLICATION, 0xDD, 0x5D},
};

// A title in the platform's ANSI code page (Windows-1252) as the UTF-8 SDL takes.
std::string Utf8OfAnsi(const std::string& text)
{
    // Bytes 0x80..0x9F are the one range where Windows-1252 differs from Latin-1. The five bytes
    // it leaves undefined become U+FFFD, the replacement character.
    static constexpr uint16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                         0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Outside that range the byte is its own code point. 0xE9 takes two bytes (C3 A9), while
        // 0x80 becomes U+20AC and takes three (E2 82 AC). No value in the table exceeds 0xFFFF, so
        // a four-byte form is not needed.
        const uint32_t c = b >= 0x80 && b < 0xA0 ? k80[b - 0x80] : b;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Packs x into the low word and y into the high word, as mouse and size messages carry them. Going
// through 16 bits keeps a negative coordinate from spilling into the other half: (-1, 2) gives
// 0x0002FFFF. The reader must take each word back as signed.
intptr_t PackPoint(int32_t x, int32_t y)
{
    return intptr_t(uint32_t(uint16_t(int16_t(x))) | uint32_t(uint16_t(int16_t(y))) << 16);
}

// The held buttons as the MK_ flags of a mouse message's wParam. The X buttons add no flag.
uintptr_t ButtonFlags(uint32_t sdlButtons)
{
    return ((sdlButtons & SDL_BUTTON_LMASK) ? kMkLButton : 0) | ((sdlButtons & SDL_BUTTON_RMASK) ? kMkRButton : 0) |
           ((sdlButtons & SDL_BUTTON_MMASK) ? kMkMButton : 0);
}

// WM_CHAR for each UTF-16 unit of UTF-8 text (a malformed sequence ends the text).
void PostText(const char* text, std::vector<WindowMessage>* out, Window& window)
{
    // Read as unsigned bytes, since a plain char may be signed and a lead byte would then widen to
    // a negative value.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < SDL_TEXTINPUTEVENT_TEXT_SIZE && p[i] != 0;) {
        uint32_t c = p[i];
        // How many continuation bytes the lead byte calls for; -1 for a byte that cannot start a
        // sequence.
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0)
            return;
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        for (int k = 1; k <= more; ++k) {
            // The terminating zero also fails the continuation test, so a sequence cut short stops
            // here instead of reading on. Characters already pushed stay in the list.
            if (i + size_t(k) >= SDL_TEXTINPUTEVENT_TEXT_SIZE || (p[i + size_t(k)] & 0xC0) != 0x80)
                return;
            c = c << 6 | (p[i + size_t(k)] & 0x3F);
        }
        i += size_t(more) + 1;
        // Beyond the 16-bit range a character takes two messages, high surrogate first. U+1F600
        // less 0x10000 is 0xF600, which gives 0xD83D and then 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out->push_back(WindowMessage{&window, WM_CHAR, uintptr_t(0xD800 + (c >> 10)), 1});
            out->push_back(WindowMessage{&window, WM_CHAR, uintptr_t(0xDC00 + (c & 0x3FF)), 1});
        } else {
            out->push_back(WindowMessage{&window, WM_CHAR, uintptr_t(c), 1});
        }
    }
}

void TranslateWindowEvent(Window& window, const SDL_WindowEvent& e, std::vector<WindowMessage>* out)
{
    const auto post = [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        out->push_back(WindowMessage{&window, message, wParam, lParam});
    };
    switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Gaining focus activates the application before the window; losing it goes in the reverse
        // order.
        post(WM_ACTIVATEAPP, 1, 0);
        post(WM_ACTIVATE, WA_ACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        post(WM_ACTIVATE, WA_INACTIVE, 0);
        post(WM_ACTIVATEAPP, 0, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // Noted before the message is queued, and read by the size change case below to hold back
        // its WM_SIZE.
        window.NoteMinimised(true);
        post(WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED: {
        window.NoteMinimised(false);
        // These events carry no size, so the message takes the one the Window has recorded.
        const Rect client = window.ClientRect();
        post(WM_SIZE, SIZE_RESTORED, PackPoint(client.Width(), client.Height()));
        break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
        // SDL reports the client area's size, while the Window records its outer rectangle. The
        // client origin stays put, the new size is added, and AdjustWindowRect grows the result by
        // the frame of the window's style.
        int32_t x = 0, y = 0;
        window.ClientOrigin(&x, &y);
        window.NoteWindowRect(AdjustWindowRect(Rect{x, y, x + e.data1, y + e.data2}, window.Style()));
        // A minimised window gets its rectangle updated but no message, because SIZE_RESTORED
        // would tell the game it is visible again.
        if (!window.IsMinimised())
            post(WM_SIZE, SIZE_RESTORED, PackPoint(e.data1, e.data2));
        break;
    }
    case SDL_WINDOWEVENT_MOVED: {
        // The event gives the client area's new corner, and the size is kept. The move is just
        // recorded; no message is posted for it.
        const Rect client = window.ClientRect();
        window.NoteWindowRect(AdjustWindowRect(Rect{e.data1, e.data2, e.data1 + client.Width(), e.data2 + client.Height()},
                                               window.Style()));
        break;
    }
    case SDL_WINDOWEVENT_CLOSE:
        // This only asks: the SDL window stays until Close is called.
        post(WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}

// The SDL window an event belongs to, or 0 for kinds that are not translated. SDL gives no window
// the id 0, so TranslateSdlEvent drops those.
uint32_t EventWindowId(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEMOTION:
        return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

// Holds at most one SDL window; a null mWindow means none is open. The pointer is atomic because
// SdlGameWindow reads it without taking part in the calls that open and close it.
class SdlPlatform final : public WindowPlatform {
public:
    explicit SdlPlatform(const SdlWindowOptions& options) : mOptions(options) {}

    bool Open(Window& window) override
    {
        if (mWindow.load() != nullptr) {
            SetError("SDL window: one game window is open already");
            return false;
        }
        if (!StartVideo())
            return false;
        const Rect client = window.ClientRect();
        int32_t x = 0, y = 0;
        window.ClientOrigin(&x, &y);
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
        if (mOptions.fullScreen)
            flags |= SDL_WINDOW_FULLSCREEN; // the display mode of the window's size
        else
            flags |= SDL_WINDOW_RESIZABLE; // the game's back buffer follows the window's size
        // A client area of zero or negative size is opened as one pixel, so SDL is not asked for
        // an empty window.
        SDL_Window* sdl = SDL_CreateWindow(Utf8OfAnsi(window.Title()).c_str(), x, y, client.Width() > 0 ? client.Width() : 1,
                                           client.Height() > 0 ? client.Height() : 1, flags);
        if (sdl == nullptr) {
            SetError(std::string("SDL window: ") + SDL_GetError());
            return false;
        }
        // Turns on the SDL_TEXTINPUT events, from which PostText makes WM_CHAR.
        SDL_StartTextInput();
        mWindowId = SDL_GetWindowID(sdl);
        // Neither shown nor hidden, so the first CursorShown on the new window always reaches SDL.
        mCursorShown = -1;
        // Stored last, so whoever sees the window through Current finds it fully set up.
        mWindow.store(sdl);
        return true;
    }
    void Pump(Window& window) override
    {
        if (mWindow.load() == nullptr)
            return;
        SDL_Event event;
        std::vector<WindowMessage> messages;
        // Empties SDL's whole queue. Events of other windows and of kinds not translated are taken
        // off too and yield no messages.
        while (SDL_PollEvent(&event) != 0) {
            messages.clear();
            TranslateSdlEvent(window, mWindowId, event, &messages);
            for (const WindowMessage& m : messages)
                window.Post(m.message, m.wParam, m.lParam);
        }
    }
    void Close(Window& window) override
    {
        (void)window;
        // The exchange clears the pointer before the window is destroyed, so Current stops handing
        // it out first, and a second Close finds null and does nothing.
        if (SDL_Window* sdl = mWindow.exchange(nullptr))
            SDL_DestroyWindow(sdl);
        mWindowId = 0;
    }
    void CursorShown(Window& window, bool shown) override
    {
        (void)window;
        // Repeated calls with the same state stop here, so SDL is called on changes alone.
        if (mWindow.load() == nullptr || int(shown) == mCursorShown)
            return;
        mCursorShown = int(shown);
        SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    }
    void Resize(Window& window, int32_t clientWidth, int32_t clientHeight) override
    {
        (void)window;
        // SDL answers a size it applied with a size change event, so the Window's rectangle and
        // the game's WM_SIZE follow at a later Pump.
        if (SDL_Window* sdl = mWindow.load(); sdl != nullptr && clientWidth > 0 && clientHeight > 0)
            SDL_SetWindowSize(sdl, clientWidth, clientHeight);
    }
    SDL_Window* Current() const { return mWindow.load(); }
    // SDL's video on the display (SDL_VIDEODRIVER may name another driver), kept for the
    // process as the GL device keeps it.
    bool StartVideo()
    {
        // Set only after a successful start, so after a failure the next call tries again.
        if (mVideoStarted)
            return true;
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
        // With neither a display nor a named driver, SDL could fall back to a driver that shows
        // nothing, so this fails first. An empty SDL_VIDEODRIVER counts as unset.
        if (!display && !(driver && *driver)) {
            SetError("there is no display (DISPLAY is not set)");
            return false;
        }
        // Must come before the start below, where SDL would otherwise install its own SIGINT and
        // SIGTERM handlers and turn those signals into quit events.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Focus leaving a full-screen window must not minimise it behind the player's back.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SetError(std::string("SDL video: ") + SDL_GetError());
            return false;
        }
        mVideoStarted = true;
        return true;
    }

private:
    SdlWindowOptions mOptions;
    std::atomic<SDL_Window*> mWindow{nullptr};
    uint32_t mWindowId = 0;
    int mCursorShown = -1;
    bool mVideoStarted = false;
};

// Guards gPlatform and keeps it in step with the platform registered in the window layer.
std::mutex gPlatformLock;
SdlPlatform* gPlatform = nullptr;

} // namespace

// The feed stays the caller's. An event in translation has already fetched the old pointer, so a
// feed being replaced must live until that event is done.
void SetWindowInputFeed(WindowInputFeed* feed)
{
    gFeed.store(feed);
}

bool InstallSdlWindowPlatform(const SdlWindowOptions& options, std::string* error)
{
    std::lock_guard<std::mutex> guard(gPlatformLock);
    // A platform replaced while a window is open on it stays, so that window can still close.
    auto* platform = new SdlPlatform(options);
    // The video starts now, before anything else of SDL's (the GL device's checks) could start it
    // on the offscreen driver.
    if (!platform->StartVideo()) {
        // Not registered yet, so nothing else can hold it. The platform installed before, if there
        // is one, stays in use, and `error` is written on this path alone.
        delete platform;
        *error = SdlWindowError();
        return false;
    }
    gPlatform = platform;
    SetWindowPlatform(gPlatform);
    return true;
}

void UninstallSdlWindowPlatform()
{
    std::lock_guard<std::mutex> guard(gPlatformLock);
    // Clears the registration only if it is still this one, leaving a platform set by someone else
    // alone. gPlatform is kept, so SdlGameWindow still finds a window that is open.
    if (GetWindowPlatform() == gPlatform)
        SetWindowPlatform(nullptr);
}

// A borrowed pointer, good until the window is closed; null when no window is open.
SDL_Window* SdlGameWindow()
{
    std::lock_guard<std::mutex> guard(gPlatformLock);
    return gPlatform != nullptr ? gPlatform->Current() : nullptr;
}

std::string SdlVideoDriver()
{
    // SDL returns null until its video is started, which becomes an empty string here.
    const char* name = SDL_GetCurrentVideoDriver();
    return name != nullptr ? name : "";
}

std::string SdlWindowError()
{
    // Returns a copy made under the lock, so a failure on another thread cannot change the text in
    // the caller's hands.
    std::lock_guard<std::mutex> guard(gErrorLock);
    return gError;
}

KeyCodes KeyCodesOfSdlScancode(int sdlScancode)
{
    // A plain search of the table. A key without a row gives empty codes, which TranslateSdlEvent
    // recognises by their scan code of 0.
    for (const KeyRow& row : kKeys)
        if (row.sdl == sdlScancode)
            return KeyCodes{row.scanCode, row.virtualKey};
    return KeyCodes{};
}

KeyCodes KeyCodesOfScanCode(uint8_t scanCode)
{
    // Scan code 0 stands for no key, so it never matches a row.
    for (const KeyRow& row : kKeys)
        if (row.scanCode == scanCode && scanCode != 0)
            return KeyCodes{row.scanCode, row.virtualKey};
    return KeyCodes{};
}

void TranslateSdlEvent(Window& window, uint32_t sdlWindowId, const SDL_Event& event, std::vector<WindowMessage>* out)
{
    // Events that belong to no window have the id 0, and so does a platform with no open window.
    // The second test keeps these from matching each other.
    if (EventWindowId(event) != sdlWindowId || sdlWindowId == 0)
        return;
    // Fetched once, so the null tests and the calls below use the same feed even if it is replaced
    // meanwhile.
    WindowInputFeed* feed = gFeed.load();
    switch (event.type) {
    case SDL_WINDOWEVENT:
        // The lock keys may have been toggled while another window had the focus, so their state
        // is taken afresh when focus returns.
        if (feed != nullptr && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            const SDL_Keymod mod = SDL_GetModState();
            feed->LockKeys((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
        }
        TranslateWindowEvent(window, event.window, out);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const KeyCodes codes = KeyCodesOfSdlScancode(event.key.keysym.scancode);
        if (codes.scanCode == 0)
            break;
        if (feed != nullptr) {
            const uint16_t mod = event.key.keysym.mod;
            // Sent before the key itself and for repeats too, from the modifiers the event
            // carries.
            feed->LockKeys((mod & KMOD_CAPS) != 0, (mod & KMOD_NUM) != 0, (mod & KMOD_SCROLL) != 0);
            // The feed gets real presses and releases only, while the window's messages below
            // repeat as long as the key is held.
            if (!event.key.repeat)
                feed->Key(codes.scanCode, down);
        }
        const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
        // Repeat count 1, the scan code, the extended bit, Alt held, the previous state, the transition.
        uint32_t lParam = 1u | uint32_t(codes.scanCode & 0x7F) << 16;
        if (codes.scanCode & 0x80)
            lParam |= 1u << 24;
        if (alt)
            lParam |= 1u << 29;
        if (!down || event.key.repeat)
            lParam |= 1u << 30;
        if (!down)
            lParam |= 1u << 31;
        // Alt (or F10) makes a system key, as the platform's keyboard does.
        const bool system = alt || codes.virtualKey == 0x79 || codes.virtualKey == 0x12;
        out->push_back(WindowMessage{&window, down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP),
                                     codes.virtualKey, intptr_t(lParam)});
        // The close request follows the system key message, so the game sees both.
        if (down && alt && codes.virtualKey == kVkF4) {
            out->push_back(WindowMessage{&window, WM_CLOSE, 0, 0});
        } else if (down && !alt) {
            // The control characters the keys type (text input gives the others).
            const uint8_t vk = codes.virtualKey;
            // Backspace, Tab, Enter and Escape yield no SDL text event, so their WM_CHAR is made
            // here, once per repeat as well.
            if (vk == 0x08 || vk == 0x09 || vk == 0x0D || vk == 0x1B)
                out->push_back(WindowMessage{&window, WM_CHAR, vk, intptr_t(lParam)});
        }
        break;
    }
    case SDL_TEXTINPUT:
        PostText(event.text.text, out, window);
        break;
    case SDL_MOUSEMOTION: {
        int32_t ox = 0, oy = 0;
        window.ClientOrigin(&ox, &oy);
        // SDL gives a position within the client area and the Window keeps a screen position:
        // origin (100, 50) and event (10, 20) give (110, 70). The wheel case reads it back.
        window.SetCursorPos(ox + event.motion.x, oy + event.motion.y);
        // The feed gets the relative movement, while the message carries the position in the
        // client area.
        if (feed != nullptr)
            feed->MouseMotion(event.motion.xrel, event.motion.yrel, 0);
        out->push_back(
            WindowMessage{&window, WM_MOUSEMOVE, ButtonFlags(event.motion.state), PackPoint(event.motion.x, event.motion.y)});
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool down = event.type == SDL_MOUSEBUTTONDOWN;
        const uint8_t b = event.button.button;
        // The feed counts left, right, middle, X1, X2 from 0. SDL numbers the middle button before
        // the right one, so the index cannot be had by subtracting 1.
        const int index = b == SDL_BUTTON_LEFT ? 0 : b == SDL_BUTTON_RIGHT ? 1 : b == SDL_BUTTON_MIDDLE ? 2
                          : b == SDL_BUTTON_X1 ? 3 : b == SDL_BUTTON_X2 ? 4 : -1;
        if (index < 0)
            break;
        if (feed != nullptr)
            feed->MouseButton(index, down);
        // Stays 0 for the X buttons, which reach the feed but post no message.
        uint32_t message = 0;
        if (index == 0)
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (index == 1)
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else if (index == 2)
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
        // The button event has no mask of the buttons held, so SDL's current mouse state supplies
        // it.
        if (message != 0)
            out->push_back(WindowMessage{&window, message, ButtonFlags(SDL_GetMouseState(nullptr, nullptr)),
                                         PackPoint(event.button.x, event.button.y)});
        break;
    }
    case SDL_MOUSEWHEEL: {
        int32_t y = event.wheel.y;
        // With flipped (natural) scrolling SDL reports the opposite sign; negating it makes
        // positive mean away from the user again.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED)
            y = -y;
        // A purely horizontal scroll has no vertical part and is dropped.
        if (y == 0)
            break;
        if (feed != nullptr)
            feed->MouseMotion(0, 0, y * kWheelNotch);
        int32_t cx = 0, cy = 0;
        window.GetCursorPos(&cx, &cy); // the wheel's message carries screen coordinates
        // The signed distance goes into the high word: one notch towards the user is -120, giving
        // 0xFF880000. The low word, where held buttons would be, stays 0.
        out->push_back(WindowMessage{&window, WM_MOUSEWHEEL, uintptr_t(uint32_t(uint16_t(int16_t(y * kWheelNotch))) << 16),
                                     PackPoint(cx, cy)});
        break;
    }
    default:
        break;
    }
}

} // namespace host
