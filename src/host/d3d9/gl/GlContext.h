#pragma once
// The OpenGL 3.3 core context of a GL device: an SDL2 window (shown when a visible window was asked
// for and there is a display; else SDL's offscreen video driver over EGL). GL functions come
// through libepoxy, which resolves them from the current context.
#include <atomic>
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
    // Current on the calling thread for one call of the device. A context is current on one
    // thread at a time: it moves to the caller when no other thread has it current, and false is
    // the answer while another thread has it (the thread that draws the frames keeps it from its
    // first call of a frame to the frame's present).
    bool Acquire();
    // The end of one call of the device: a thread other than the one drawing the frames gives the
    // context back, so the drawing thread finds it free for its next call.
    void EndCall();
    // This thread presented a frame: it is the drawing thread from now on, and gives the context
    // back until its next call, so that other threads' calls between frames find it free.
    void FramePresented();
    // Why the last Acquire failed.
    const std::string& Refusal() const { return mRefusal; }
    // The thread it is current on ends (called on that thread): it is given back.
    void ThreadEnded();
    // A reset's new back-buffer size: a window of the context's own takes it.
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
    void Release();
    // Made current on this thread: the record of where it is current says so.
    void NowCurrentHere();

    // The thread the context is current on (none when it is free), the one that draws the frames
    // (its maker until a frame is presented) and the one whose window events are read here.
    std::atomic<std::thread::id> mThread{};
    std::thread::id mDrawer;
    std::thread::id mCreator;
    std::string mDescription;
    std::string mRefusal;
};

} // namespace host::d3d9::gl
