// The GL device in a window on a display: this program starts its own X server (Xvfb) and reads
// what the window shows through the X server, as a person would see it. The presented frame goes
// through the gamma ramp; a window that is hidden or minimised loses the device until it is shown
// again and the device reset. Skipped where Xvfb is not installed.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <epoxy/gl.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host/d3d9/D3D9.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"

namespace {

using namespace host::d3d9;

// One X server for the whole program (SDL's video driver is chosen once per process).
class XServer {
public:
    static XServer& Get() {
        static XServer server;
        return server;
    }
    bool Running() const { return mPid > 0; }
    const std::string& Why() const { return mWhy; }
    ~XServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }

private:
    XServer() {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        const char* xvfb = nullptr;
        for (const char* c : candidates)
            if (access(c, X_OK) == 0) xvfb = c;
        if (!xvfb) {
            mWhy = "Xvfb is not installed";
            return;
        }
        // A display number of this process's own, free of other runs on the machine.
        for (int attempt = 0; attempt < 20 && mPid <= 0; ++attempt) {
            const int number = 100 + int((getpid() * 7 + attempt * 13) % 800);
            const std::string display = ":" + std::to_string(number);
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            struct stat st;
            if (stat(socket.c_str(), &st) == 0 || stat(lock.c_str(), &st) == 0) continue;
            const pid_t pid = fork();
            if (pid == 0) {
                execl(xvfb, xvfb, display.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp", "-noreset",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0) break;
            // Wait for its socket, with a bound far above a normal start.
            for (int i = 0; i < 400; ++i) {
                if (stat(socket.c_str(), &st) == 0) {
                    mPid = pid;
                    setenv("DISPLAY", display.c_str(), 1);
                    return;
                }
                if (waitpid(pid, nullptr, WNOHANG) == pid) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        mWhy = "Xvfb did not start";
    }
    pid_t mPid = 0;
    std::string mWhy;
};

class GlWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Get().Running()) GTEST_SKIP() << XServer::Get().Why();
        // (No GlAvailable probe first: it would start SDL's video on the offscreen driver.)
        gl::GlOptions options;
        options.window = true;
        d3d = CreateNullDirect3D(gl::GlScript(options));
        ASSERT_NE(d3d, nullptr);
        p.BackBufferWidth = 8;
        p.BackBufferHeight = 8;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device), D3D_OK);
        control = NullControl(device);
        ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
        window = SDL_GL_GetCurrentWindow();
        ASSERT_NE(window, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info));
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
        xDisplay = info.info.x11.display;
        xWindow = info.info.x11.window;
    }
    void TearDown() override {
        if (device) {
            EXPECT_EQ(control->ValidationErrors(), 0u) << control->LastValidationMessage();
            EXPECT_EQ(device->Release(), 0u);
        }
        if (d3d) d3d->Release();
    }

    // What the window shows at (x, y), as 0xRRGGBB, read from the X server.
    uint32_t Shown(int x, int y) {
        XSync(xDisplay, False);
        XImage* image = XGetImage(xDisplay, xWindow, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return 0xDEADBEEFu;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
        return pixel;
    }

    // Lets the window's events reach SDL (the device reads the window's state from them).
    void Pump() {
        XSync(xDisplay, False);
        for (int i = 0; i < 20; ++i) {
            SDL_PumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    NullDeviceControl* control = nullptr;
    D3DPRESENT_PARAMETERS p;
    SDL_Window* window = nullptr;
    Display* xDisplay = nullptr;
    ::Window xWindow = 0;
};

TEST_F(GlWindowTest, ThePresentedFrameIsShownUprightThroughTheGammaRamp) {
    const RECT top{0, 0, 8, 4};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204080u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(3, 1), 0xFF0000u);  // the top rows on top
    EXPECT_EQ(Shown(3, 6), 0x204080u);
    // An inverting ramp reaches the window's pixels.
    D3DGAMMARAMP ramp;
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD((255 - i) * 257);
    device->SetGammaRamp(0, 0, &ramp);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(3, 1), 0x00FFFFu);
    EXPECT_EQ(Shown(3, 6), 0xDFBF7Fu);
    // Back to the identity ramp: the frame's own colours, every 8-bit level of each channel kept
    // (64 levels a frame, one a pixel).
    for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(i * 257);
    device->SetGammaRamp(0, 0, &ramp);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(3, 1), 0xFF0000u);
    EXPECT_EQ(Shown(3, 6), 0x204080u);
    const auto colourOf = [](uint32_t level) { return level << 16 | (255 - level) << 8 | ((level * 7) & 255); };
    for (uint32_t first = 0; first < 256; first += 64) {
        for (uint32_t k = 0; k < 64; ++k) {
            const RECT pixel{int32_t(k % 8), int32_t(k / 8), int32_t(k % 8 + 1), int32_t(k / 8 + 1)};
            ASSERT_EQ(device->Clear(1, &pixel, D3DCLEAR_TARGET, 0xFF000000u | colourOf(first + k), 1.0f, 0), D3D_OK);
        }
        ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        Pump();
        for (uint32_t k = 0; k < 64; ++k) EXPECT_EQ(Shown(int(k % 8), int(k / 8)), colourOf(first + k)) << "level " << first + k;
    }
}

TEST_F(GlWindowTest, AHiddenWindowLosesTheDeviceUntilShownAndReset) {
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    SDL_HideWindow(window);
    Pump();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    SDL_ShowWindow(window);
    Pump();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(4, 4), 0x00FF00u);
}

// Minimised as a window manager marks it (_NET_WM_STATE_HIDDEN on the window; the test plays the
// window manager Xvfb does not have): lost until the mark goes, then reset.
TEST_F(GlWindowTest, AMinimisedWindowLosesTheDeviceUntilRestoredAndReset) {
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const Atom state = XInternAtom(xDisplay, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(xDisplay, "_NET_WM_STATE_HIDDEN", False);
    XChangeProperty(xDisplay, xWindow, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&hidden), 1);
    Pump();
    ASSERT_NE(SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED, 0u);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    XChangeProperty(xDisplay, xWindow, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    Pump();
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(device->Reset(&p), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(4, 4), 0x0000FFu);
}

// A texture another thread releases in the middle of a frame, while the thread that draws into
// the window has the context current, is deleted by the drawing thread's next call (the window
// system would make the context current on both threads at once), and the window shows on.
TEST_F(GlWindowTest, ATextureReleasedOnAnotherThreadIsDeletedByTheDrawingThreadAndTheWindowShowsOn) {
    auto liveTextures = [] {
        std::set<GLuint> live;
        for (GLuint name = 1; name <= 1024; ++name)
            if (glIsTexture(name)) live.insert(name);
        return live;
    };
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture), D3D_OK);
    IDirect3DSurface9* target = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &target), D3D_OK);
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    back->Release();
    target->Release();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);  // the window's own textures made
    // A frame begins: its first call has the context current on this thread until its present.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    const std::set<GLuint> before = liveTextures();

    testing::internal::CaptureStderr();
    std::thread([&] { EXPECT_EQ(texture->Release(), 0u); }).join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL device"), std::string::npos) << said;

    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    const std::set<GLuint> after = liveTextures();
    EXPECT_EQ(after.size() + 1, before.size()) << "the released texture's GL texture is still there";
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(4, 4), 0x00FF00u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(4, 4), 0x0000FFu);
}

// Between the frames of the thread that draws into the window, another thread's calls are drawn
// too (the game thread copies the frame on show for a photo): its read-back of the presented frame
// holds the frame's pixels, its clear is what the drawing thread's next present shows, and the
// drawing thread draws on after it.
TEST_F(GlWindowTest, AnotherThreadsCallsBetweenFramesAreDrawnInTheWindowsContext) {
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    uint32_t readBack = 0;
    testing::internal::CaptureStderr();
    std::thread([&] {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy), D3D_OK);
        ASSERT_EQ(device->GetRenderTargetData(back, copy), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        readBack = static_cast<const uint32_t*>(locked.pBits)[3 * (locked.Pitch / 4) + 4] | 0xFF000000u;
        copy->UnlockRect();
        copy->Release();
        back->Release();
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0), D3D_OK);
    }).join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("GL device"), std::string::npos) << said;
    EXPECT_EQ(readBack, 0xFFFF0000u) << std::hex << readBack;
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(4, 4), 0x00FF00u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    Pump();
    EXPECT_EQ(Shown(4, 4), 0x0000FFu);
}

} // namespace
