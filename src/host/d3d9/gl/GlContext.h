#pragma once
// The OpenGL 3.3 core context of a GL device: an SDL2 window (shown when a visible window was asked
// for and there is a display; else SDL's offscreen video driver over EGL). GL functions come
// through libepoxy, which resolves them from the current context.
#include <cstdint>
#include <string>
#include <thread>

struct SDL_Window;

namespace host::d3d9::gl {

class GlContext {
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext();

    // Makes the window and its context, current on this thread; false with the reason.
    bool Create(uint32_t width, uint32_t height, bool visible, std::string* error);
    // Current on the calling thread (the device may be called from another thread than its
    // creator's: the context moves with it); false when it cannot be made current.
    bool MakeCurrent();
    void Resize(uint32_t width, uint32_t height);
    void Swap(bool vsync);
    bool Visible() const { return mVisible; }
    // A visible window that is now hidden or minimised (the window's events are read first on
    // the thread that made it); false offscreen.
    bool Hidden();
    // The window's drawable size in pixels.
    void DrawableSize(int* width, int* height);
    // "OpenGL 4.5 (Core Profile) Mesa ..., llvmpipe (...)".
    std::string Describe() const { return mDescription; }
    bool HasClipControl() const { return mClipControl; }
    bool HasAnisotropy() const { return mAnisotropy; }

private:
    SDL_Window* mWindow = nullptr;
    bool mOwnsWindow = true;
    void* mContext = nullptr;
    bool mVisible = false;
    bool mClipControl = false;
    bool mAnisotropy = false;
    int mSwapInterval = -2;
    std::thread::id mThread;
    std::thread::id mCreator;
    std::string mDescription;
};

} // namespace host::d3d9::gl
