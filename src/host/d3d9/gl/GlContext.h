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

    // Makes the window and its context, current on this thread, and the helper context that
    // shares its objects; false with the reason.
    bool Create(uint32_t width, uint32_t height, bool visible, std::string* error);
    // Which context a call of the device has current on its thread.
    enum class Held { None, Main, Helper };
    // Current on the calling thread for one call of the device. A context is current on one
    // thread at a time: the main context moves to the caller when no other thread has it current
    // (the thread that draws the frames keeps it from its first call of a frame to the frame's
    // present); while another thread has it, the caller gets the helper context, which shares
    // textures, buffers, shaders, programs and samplers with it (each context has its own
    // framebuffers, vertex arrays, queries and state). The device's lock keeps calls one at a
    // time, so the helper serves one thread at a time. What the drawing thread drew since its
    // last present is not flushed for the helper to see (its frame's targets are its own until
    // then); what the helper made and drew is flushed at each of its calls' ends. None only when
    // neither can be had.
    // `helper` false: None instead of the helper.
    Held Acquire(bool helper = true);
    // The end of one call of the device: a thread other than the one drawing the frames gives the
    // main context back, so the drawing thread finds it free for its next call; the helper is
    // given back at the end of every call, its work flushed so the main context sees it.
    void EndCall(Held held);
    // This thread presented a frame: it is the drawing thread from now on, and gives the main
    // context back until its next call, so that other threads' calls between frames find it free.
    void FramePresented(Held held);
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
    // The helper context and the hidden window of its own it is made current with (a surface is
    // current on one thread at a time).
    SDL_Window* mHelperWindow = nullptr;
    void* mHelper = nullptr;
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
