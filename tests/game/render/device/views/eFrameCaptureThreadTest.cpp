// The frame capture asked for by the game thread is taken on the render thread, which made the
// device and draws with it: a device that refuses calls from any other thread than its maker (the
// null device's thread check, and the GL device whose context belongs to the render thread) gives
// the picture on show, left half red and right half blue, as a 640 x 480 JPEG.
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/render/device/views/eJpegCodec.h"
#include "host/d3d9/NullDevice.h"
#include "host/d3d9/gl/GlDevice.h"
#include "tests/game/render/device/RenderThreadFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace host::d3d9;

namespace {

// A render-thread host whose start-up makes the device and the main render target on the render
// thread (the picture drawn into it), and whose shut-down releases them there.
class CaptureHost final : public eRenderThreadHost {
public:
    explicit CaptureHost(NullScript script) : mScript(std::move(script)) {}
    void Startup() override
    {
        MakeDevice();
        ended = true;
    }
    void MakeDevice()
    {
        d3d = CreateNullDirect3D(mScript);
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = 320;
        pp.BackBufferHeight = 240;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = 1;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d == nullptr ||
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
            return;
        control = NullControl(device);
        IDirect3DSurface9* main = nullptr;
        if (device->CreateRenderTarget(1280, 960, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &main) != D3D_OK)
            return;
        D3DLOCKED_RECT locked{};
        if (main->LockRect(&locked, nullptr, 0) == D3D_OK) {
            // Left half red, right half blue (B, G, R, X in memory).
            for (int y = 0; y < 960; ++y)
                for (int x = 0; x < 1280; ++x) {
                    const uint8_t px[4] = {uint8_t(x < 640 ? 0 : 255), 0, uint8_t(x < 640 ? 255 : 0), 255};
                    std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, px, 4);
                }
            main->UnlockRect();
        }
        gD3DDevice = device;
        gRenderTargets[0].surface = main;
        ready = true;
    }
    // Start-up has ended (made or not), waited for with a bound far above its normal time.
    bool StartupEnded() const
    {
        return RenderThreadRig::WaitFor([&] { return ended.load(); }, 120000);
    }
    void Shutdown() override
    {
        if (gRenderTargets[0].surface != nullptr)
            gRenderTargets[0].surface->Release();
        gRenderTargets[0] = eRenderTarget{};
        gD3DDevice = nullptr;
        if (control != nullptr) {
            errors = control->ValidationErrors();
            lastMessage = control->LastValidationMessage();
        }
        if (device != nullptr)
            device->Release();
        if (d3d != nullptr)
            d3d->Release();
        device = nullptr;
        d3d = nullptr;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    NullDeviceControl* control = nullptr;
    std::atomic<bool> ready{false}, ended{false};
    uint64_t errors = 0;
    std::string lastMessage;

private:
    NullScript mScript;
};

void ExpectCaptureOnTheRenderThread(NullScript script, const char* device)
{
    script.checkThreads = true;
    CaptureHost host(script);
    RenderThreadRig rig(false);
    eSetRenderThreadHost(&host);
    rig.Start();
    ASSERT_TRUE(host.StartupEnded());
    ASSERT_TRUE(host.ready.load()) << device << ": the render thread made no device";
    eSetCaptureFlags(kCaptureLinear);

    eFrameCapture shot;
    ASSERT_TRUE(eCaptureFrameOnRenderThread(&shot)) << device;
    ASSERT_NE(shot.buffer, nullptr) << device;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(eDecodeJpeg(shot.data, shot.size, &w, &h, &rgb)) << device;
    shot.buffer->Release();
    EXPECT_EQ(w, 640u) << device;
    EXPECT_EQ(h, 480u) << device;
    // Rows top, middle and bottom: red well left of the middle, blue well right of it.
    for (uint32_t y : {10u, 240u, 470u}) {
        const uint8_t* left = &rgb[(size_t(y) * 640 + 100) * 3];
        const uint8_t* right = &rgb[(size_t(y) * 640 + 540) * 3];
        EXPECT_GT(left[0], 200) << device << " row " << y;
        EXPECT_LT(left[2], 60) << device << " row " << y;
        EXPECT_GT(right[2], 200) << device << " row " << y;
        EXPECT_LT(right[0], 60) << device << " row " << y;
    }

    eSetCaptureFlags(0);
    rig.Stop();
    EXPECT_EQ(host.errors, 0u) << device << ": " << host.lastMessage;
}

TEST(FrameCaptureThread, TheGameThreadsCaptureIsTakenOnTheRenderThreadOfTheNullDevice)
{
    ExpectCaptureOnTheRenderThread(DefaultNullScript(), "null device");
}

TEST(FrameCaptureThread, TheGameThreadsCaptureIsTakenOnTheRenderThreadOfTheGlDevice)
{
    std::string why;
    if (!host::d3d9::gl::GlAvailable(&why))
        GTEST_SKIP() << "no OpenGL 3.3 context: " << why;
    ExpectCaptureOnTheRenderThread(host::d3d9::gl::GlScript({}), "GL device");
}

// No capture flag: nothing is asked of the render thread's device, and no picture comes.
TEST(FrameCaptureThread, WithoutACaptureFlagNoPictureComes)
{
    NullScript script = DefaultNullScript();
    script.checkThreads = true;
    CaptureHost host(script);
    RenderThreadRig rig(false);
    eSetRenderThreadHost(&host);
    rig.Start();
    ASSERT_TRUE(host.StartupEnded());
    ASSERT_TRUE(host.ready.load());
    eSetCaptureFlags(0);
    const uint64_t created = host.control->Stats().resourcesCreated;
    eFrameCapture shot;
    EXPECT_FALSE(eCaptureFrameOnRenderThread(&shot));
    EXPECT_EQ(shot.buffer, nullptr);
    EXPECT_EQ(host.control->Stats().resourcesCreated, created);
    rig.Stop();
    EXPECT_EQ(host.errors, 0u) << host.lastMessage;
}

} // namespace
