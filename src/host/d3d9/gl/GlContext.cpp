// The GL device's context over SDL2.
#include "host/d3d9/gl/GlContext.h"

#include "host/SdlWindow.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

namespace host::d3d9::gl {

namespace {

// Mesa's software rasteriser, with rasteriser threads of its own, now and then frees a fence in
// the thread that waited for it while the rasteriser thread that signalled it is still unlocking
// its mutex; that unlock then writes into freed memory, and a later allocation on the render
// thread ends the process (a segmentation fault in the allocator, seen about once in thirty to
// sixty drawn runs on a loaded machine). Without the threads it rasterises in the thread that
// draws and has no such window. The process's environment is read when its first context is made,
// so the choice is made before main runs, while the process has no other thread; a value the
// environment already names is kept (other drivers ignore the variable).
[[maybe_unused]] const bool gRasteriserThreadsChosen = [] {
    setenv("LP_NUM_THREADS", "0", 0);
    return true;
}();

std::mutex gVideoLock;
int gVideoUsers = 0;
bool gOffscreenDriver = false;
bool gStarted = false;

// SDL's video subsystem, started once for the process: the platform's own driver when a visible
// window is wanted and a display is there, else the offscreen driver.
// The GL library is loaded once and kept (SDL would unload it with the last GL window), so the
// driver and the memory it keeps stay for the process.
void KeepGlLibrary() {
    static bool kept = false;
    if (!kept) kept = SDL_GL_LoadLibrary(nullptr) == 0;
}

bool StartVideo(bool visible, std::string* error) {
    std::lock_guard guard(gVideoLock);
    if (gVideoUsers > 0 || gStarted) {
        ++gVideoUsers;
        return true;
    }
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    gOffscreenDriver = !(visible && display);
    SDL_SetHint(SDL_HINT_VIDEODRIVER, gOffscreenDriver ? "offscreen" : "");
    // The game has its own window and input: SDL is only the context's maker.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!gOffscreenDriver) {
            gOffscreenDriver = true;
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                ++gVideoUsers;
                gStarted = true;
                KeepGlLibrary();
                return true;
            }
        }
        *error = std::string("SDL video: ") + SDL_GetError();
        return false;
    }
    ++gVideoUsers;
    return true;
}

// The contexts that exist, and the one each thread has current. The window system does not always
// refuse a context current on another thread (GLX makes it current on both), so the contexts keep
// their own record of where they are current, and a thread that ends gives its context back: one
// left current on an ended thread could not be made current anywhere else (EGL_BAD_ACCESS).
// (Made on first use and kept to the process's end: contexts are made during static
// initialisation, and threads end after static destruction.)
std::mutex& ContextsLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::set<const GlContext*>& Contexts() {
    static auto* contexts = new std::set<const GlContext*>;
    return *contexts;
}

struct ThreadHold {
    GlContext* context = nullptr;
    ~ThreadHold() {
        std::lock_guard guard(ContextsLock());
        if (context && Contexts().count(context)) context->ThreadEnded();
    }
};
thread_local ThreadHold tHold;

// The video subsystem stays up once started: quitting it unloads the GL driver, whose memory a
// leak checker at the process's end would then see unreferenced.
void StopVideo() {
    std::lock_guard guard(gVideoLock);
    if (gVideoUsers > 0) --gVideoUsers;
}

} // namespace

GlContext::~GlContext() {
    {
        std::lock_guard guard(ContextsLock());
        Contexts().erase(this);
    }
    if (mHelper) {
        if (SDL_GL_GetCurrentContext() == mHelper) SDL_GL_MakeCurrent(mHelperWindow, nullptr);
        SDL_GL_DeleteContext(mHelper);
    }
    if (mHelperWindow) SDL_DestroyWindow(mHelperWindow);
    if (mContext) {
        if (mThread.load() == std::this_thread::get_id()) SDL_GL_MakeCurrent(mWindow, nullptr);
        if (tHold.context == this) tHold.context = nullptr;
        SDL_GL_DeleteContext(mContext);
    }
    if (mWindow) {
        if (mOwnsWindow) SDL_DestroyWindow(mWindow);
        StopVideo();
    }
}

bool GlContext::Create(uint32_t width, uint32_t height, bool visible, std::string* error) {
    // With the game window open on the screen the device draws there.
    visible = visible || host::SdlGameWindow() != nullptr;
    if (!StartVideo(visible, error)) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    mVisible = visible && !gOffscreenDriver;
    Uint32 flags = SDL_WINDOW_OPENGL | (mVisible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    // A visible context draws into the game window when that is open on the screen (its owner
    // closes it); else into a window of its own.
    SDL_Window* game = mVisible ? host::SdlGameWindow() : nullptr;
    mOwnsWindow = game == nullptr;
    mWindow = game ? game
                   : SDL_CreateWindow("Nightrun", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      int(width ? width : 1), int(height ? height : 1), flags);
    if (!mWindow) {
        *error = std::string("SDL window: ") + SDL_GetError();
        StopVideo();
        return false;
    }
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext) {
        *error = std::string("OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    mDrawer = mCreator = std::this_thread::get_id();
    {
        std::lock_guard guard(ContextsLock());
        Contexts().insert(this);
    }
    NowCurrentHere();
    const int version = epoxy_gl_version();
    if (version < 33) {
        *error = "OpenGL 3.3 is needed, the context has " + std::to_string(version / 10) + "." +
                 std::to_string(version % 10);
        return false;
    }
    // The helper: made now, while the main context is current here, so that it shares its objects.
    mHelperWindow = SDL_CreateWindow("Nightrun helper", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1, 1,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (mHelperWindow) {
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        mHelper = SDL_GL_CreateContext(mHelperWindow);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        if (SDL_GL_MakeCurrent(mWindow, mContext) != 0) {
            *error = std::string("OpenGL context: ") + SDL_GetError();
            return false;
        }
    }
    if (!mHelper) std::fprintf(stderr, "GL device: no helper context (%s): calls from a thread while another draws a "
                                       "frame are left out\n", SDL_GetError());
    mClipControl = version >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control");
    mAnisotropy = version >= 46 || epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                  epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
    const char* versionText = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    mDescription = std::string("OpenGL ") + (versionText ? versionText : "?") + ", " + (renderer ? renderer : "?");
    return true;
}

void GlContext::NowCurrentHere() {
    std::lock_guard guard(ContextsLock());
    // The context this thread had current before is not current anywhere now.
    if (tHold.context && tHold.context != this && Contexts().count(tHold.context)) tHold.context->mThread = std::thread::id();
    tHold.context = this;
    mThread = std::this_thread::get_id();
}

void GlContext::ThreadEnded() {
    if (mThread.load() != std::this_thread::get_id()) return;
    SDL_GL_MakeCurrent(nullptr, nullptr);
    mThread = std::thread::id();
}

GlContext::Held GlContext::Acquire(bool helper) {
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id holder = mThread.load();
    if (holder == self && SDL_GL_GetCurrentContext() == mContext) return Held::Main;
    if (holder == std::thread::id() || holder == self) {
        if (SDL_GL_MakeCurrent(mWindow, mContext) != 0) {
            mRefusal = SDL_GetError();
            return Held::None;
        }
        NowCurrentHere();
        return Held::Main;
    }
    // The main context is another thread's, in the middle of its frame: the helper serves.
    if (!helper) {
        mRefusal = "the context is current on another thread";
        return Held::None;
    }
    if (!mHelper) {
        mRefusal = "the context is current on another thread and there is no helper context";
        return Held::None;
    }
    {
        // Whatever this thread had current (another device's context) is not current any more.
        std::lock_guard guard(ContextsLock());
        if (tHold.context && tHold.context != this && Contexts().count(tHold.context))
            tHold.context->mThread = std::thread::id();
        if (tHold.context != this) tHold.context = nullptr;
    }
    if (SDL_GL_MakeCurrent(mHelperWindow, mHelper) != 0) {
        mRefusal = SDL_GetError();
        return Held::None;
    }
    return Held::Helper;
}

void GlContext::Release() {
    SDL_GL_MakeCurrent(mWindow, nullptr);
    std::lock_guard guard(ContextsLock());
    mThread = std::thread::id();
    if (tHold.context == this) tHold.context = nullptr;
}

void GlContext::EndCall(Held held) {
    if (held == Held::Helper) {
        glFlush();
        SDL_GL_MakeCurrent(mHelperWindow, nullptr);
        return;
    }
    const std::thread::id self = std::this_thread::get_id();
    if (held == Held::Main && mThread == self && self != mDrawer) Release();
}

void GlContext::FramePresented(Held held) {
    const std::thread::id self = std::this_thread::get_id();
    mDrawer = self;
    // The frame's work is handed to the rasteriser, so that the helper's calls see it.
    if (held == Held::Main) glFlush();
    if (held == Held::Main && mThread == self) Release();
}

void GlContext::Resize(uint32_t width, uint32_t height) {
    // The game window is the game's to size (its reset sizes it to the options first); a window
    // of the context's own takes the back buffer's size.
    if (mWindow && mOwnsWindow) SDL_SetWindowSize(mWindow, int(width ? width : 1), int(height ? height : 1));
}

bool GlContext::Hidden() {
    if (!mWindow || !mVisible) return false;
    if (std::this_thread::get_id() == mCreator) {
        // Brings the window's flags up to date; the events stay queued for whoever reads them.
        SDL_PumpEvents();
    }
    return (SDL_GetWindowFlags(mWindow) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

void GlContext::DrawableSize(int* width, int* height) {
    *width = *height = 0;
    if (mWindow) SDL_GL_GetDrawableSize(mWindow, width, height);
}

void GlContext::Swap(bool vsync) {
    if (!mWindow) return;
    const int interval = vsync ? 1 : 0;
    if (interval != mSwapInterval) {
        SDL_GL_SetSwapInterval(interval);
        mSwapInterval = interval;
    }
    SDL_GL_SwapWindow(mWindow);
}

} // namespace host::d3d9::gl
