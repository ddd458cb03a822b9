/*
 * Checks what happens when a frame ends, using a test device that counts calls: the gamma ramp,
 * the unbinding of cached textures, screen captures, the JPEG codec and a setting that is read
 * once. The code under test keeps its state in globals, so the fixture points gD3DDevice at its
 * own device and clears the gamma object, the state caches, the capture flags and render target 0
 * around each of its tests. Results are read from the device's counters, or by decoding a captured
 * JPEG and looking at single pixels.
 */
#include "game/render/device/views/eFrameEnd.h"

#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/views/eJpegCodec.h"
#include "tests/game/render/device/eD3DBufferManagerTestDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace host::d3d9;

namespace {

// Lends its own device to the global gD3DDevice for the length of one test. The device is a
// member, so it outlives TearDown, and the surface released there still has its device.
class FrameEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dev.Ok());
        // Saved before the global is overwritten, so that TearDown can put the earlier device
        // back.
        previous = gD3DDevice;
        gD3DDevice = dev.device;
        InvalidateStateCaches();
        eGamma::DestroyForTests();
        eInstallFrameEnd();
        eSetCaptureFlags(0);
    }
    void TearDown() override
    {
        eGamma::DestroyForTests();
        gD3DDevice = previous;
        InvalidateStateCaches();
        eSetCaptureFlags(0);
        // A test that puts a surface in slot 0 hands its reference over: it is released here, and
        // the test must not release it as well.
        if (gRenderTargets[0].surface != nullptr)
            gRenderTargets[0].surface->Release();
        gRenderTargets[0] = eRenderTarget{};
    }
    eResourceTestDevice dev;
    IDirect3DDevice9* previous = nullptr;
};

TEST(FrameEndGamma, BrightnessMapsToGammaAndTheRampKeepsItsEnds)
{
    struct Case {
        float brightness, gamma;
    };
    // All five cases fit 1.5 minus the brightness, with the brightness held to 0..1: 1.5 - 0.69 =
    // 0.81, while 2.0 counts as 1.0 (gamma 0.5) and -1.0 as 0.0 (gamma 1.5).
    const Case cases[] = {{0.69f, 0.81f}, {2.0f, 0.5f}, {-1.0f, 1.5f}, {0.0f, 1.5f}, {1.0f, 0.5f}};
    for (const Case& c : cases)
        EXPECT_NEAR(eGamma::GammaOfBrightness(c.brightness), c.gamma, 1e-6f) << c.brightness;
    eGamma::DestroyForTests();
    for (float b : {0.0f, 0.69f, 1.0f}) {
        eGamma::SetBrightness(b);
        eGamma* g = eGamma::Get();
        ASSERT_NE(g, nullptr);
        // SetBrightness only marks the ramp as pending. FillRamp computes the entries without a
        // device, which is why this test needs no fixture.
        EXPECT_TRUE(g->Pending());
        g->FillRamp();
        EXPECT_EQ(g->Ramp().red[0], 0);
        EXPECT_EQ(g->Ramp().green[255], 65535);
        EXPECT_EQ(g->Ramp().blue[255], 65535);
    }
    // Gamma 0.5 at entry 64: trunc((64 / 255)^0.5 x 65535 + 0.5).
    eGamma::SetBrightness(1.0f);
    eGamma::Get()->FillRamp();
    // Worked through, this is 0.50098 x 65535 + 0.5 = 32832.2, cut to 32832. A straight ramp would
    // hold 64 x 257 = 16448 here, so a gamma below 1 brightens the middle.
    EXPECT_EQ(eGamma::Get()->Ramp().red[64], uint16_t(std::trunc(std::pow(64.0 / 255.0, 0.5) * 65535.0 + 0.5)));
    eGamma::DestroyForTests();
}

TEST_F(FrameEndTest, CreateAppliesTheStartGammaAndEndFrameAppliesAPendingChange)
{
    eGamma* g = eGamma::Create();
    EXPECT_FLOAT_EQ(g->Gamma(), eGamma::kStartGamma);
    EXPECT_FALSE(g->Pending());
    // Create sends its ramp to the device at once, so the count is already 1 before any frame has
    // ended.
    EXPECT_EQ(dev.control->Stats().gammaRampSets, 1u);
    EXPECT_EQ(dev.control->CurrentGammaRamp().red[255], 65535);
    eGamma::SetBrightness(1.0f);
    dev.device->BeginScene();
    EndFrame(dev.device);
    EXPECT_EQ(dev.control->Stats().gammaRampSets, 2u);
    EXPECT_FALSE(g->Pending());
    // Entry 64 is compared because the ends of the ramp are the same for every gamma and could not
    // show that the new one arrived.
    EXPECT_EQ(dev.control->CurrentGammaRamp().red[64], g->Ramp().red[64]);
    // Nothing pending: no ramp.
    dev.device->BeginScene();
    EndFrame(dev.device);
    EXPECT_EQ(dev.control->Stats().gammaRampSets, 2u);
    EXPECT_EQ(dev.control->Stats().presents, 2u);
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST_F(FrameEndTest, EndFrameUnbindsWhatTheCacheHoldsUnlessTheResetFailed)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(dev.device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    struct Case {
        bool failedReset;
        bool unbound;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        InvalidateStateCaches();
        SetTextureCached(dev.device, 3, texture);
        eGetRenderSort().Bucket(0, 1).count = 5;
        // Binding the texture above may itself count as a texture set, so the counters are cleared
        // here and textureSets covers EndFrame alone.
        dev.control->ResetStats();
        // Static, because the hook lambda below captures nothing and can still read a static
        // local.
        static bool failNext;
        failNext = c.failedReset;
        // The second hook stands in for the reset and writes its result through r. The failing
        // value has its top bit set, so it is negative as an int32_t; 0 means success.
        const eFrameEndHooks hooks{nullptr, [](int32_t* r) {
                                       *r = failNext ? int32_t(0x8876086C) : 0;
                                       return true;
                                   }};
        dev.device->BeginScene();
        EndFrame(dev.device, &hooks);
        // After a successful reset the cache entry goes back to unknown and exactly one texture
        // set reaches the device. After a failed one both the cache and the device are left alone.
        EXPECT_EQ(gStateCache.samplerTextures[3] == kStateUnknown, c.unbound);
        EXPECT_EQ(dev.control->Stats().textureSets, c.unbound ? 1u : 0u);
        // The sort's buckets are emptied either way.
        EXPECT_EQ(eGetRenderSort().Bucket(0, 1).count, 0u);
    }
    // The failed case leaves the texture pointer in the cache, so the cache is cleared before the
    // texture is released.
    InvalidateStateCaches();
    texture->Release();
}

TEST_F(FrameEndTest, CaptureDecodesAsA640By480Jpeg)
{
    IDirect3DSurface9* main = nullptr;
    // The 1 before &main makes the target lockable; without it Direct3D 9 does not let the CPU
    // lock the surface and write the picture.
    ASSERT_EQ(dev.device->CreateRenderTarget(1280, 960, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &main), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(main->LockRect(&locked, nullptr, 0), D3D_OK);
    // Left half red, right half blue (B, G, R, X in memory).
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x) {
            const uint8_t px[4] = {uint8_t(x < 640 ? 0 : 255), 0, uint8_t(x < 640 ? 255 : 0), 255};
            // Rows are stepped by Pitch, not by 1280 x 4 = 5120 bytes, since a driver may pad each
            // row.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, px, 4);
        }
    main->UnlockRect();
    gRenderTargets[0].surface = main;

    eFrameCapture capture;
    CaptureFrame(&capture);
    EXPECT_EQ(capture.buffer, nullptr) << "no capture flag: nothing is captured";
    // Taken after the main target was made, so any rise in the count could only come from the
    // capture itself.
    const uint64_t created = dev.control->Stats().resourcesCreated;
    CaptureFrame(&capture);
    EXPECT_EQ(dev.control->Stats().resourcesCreated, created) << "no surface without a flag";

    for (uint32_t flag : {kCapturePoint, kCaptureLinear}) {
        eSetCaptureFlags(flag);
        eFrameCapture shot;
        CaptureFrame(&shot);
        ASSERT_NE(shot.buffer, nullptr);
        ASSERT_GT(shot.size, 0u);
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> rgb;
        ASSERT_TRUE(eDecodeJpeg(shot.data, shot.size, &w, &h, &rgb));
        EXPECT_EQ(w, 640u);
        EXPECT_EQ(h, 480u);
        // The decoded picture has 3 bytes a pixel in R, G, B order. Halving 1280 to 640 puts the
        // colour edge at x = 320, so columns 100 and 540 both lie 220 pixels from it, clear of
        // filter and JPEG blur.
        const uint8_t* left = &rgb[(240 * 640 + 100) * 3];
        const uint8_t* right = &rgb[(240 * 640 + 540) * 3];
        EXPECT_GT(left[0], 200);
        EXPECT_LT(left[2], 60);
        EXPECT_GT(right[2], 200);
        EXPECT_LT(right[0], 60);
        // The caller owns the capture's buffer and gives it up only after the decoder has read
        // shot.data.
        shot.buffer->Release();
    }
    EXPECT_EQ(dev.NewErrors(), 0u);
}

// The one-shot screen capture waits for the composition's step and takes the picture as it is
// then, not as it was when asked for nor as it is drawn over after; one waits at a time, it is
// collected once, and a dropped one is never taken. It takes a picture without the engine's
// capture flags (linear filter).
TEST_F(FrameEndTest, TheOneShotCaptureTakesThePictureAtTheCompositionsStep)
{
    IDirect3DSurface9* main = nullptr;
    ASSERT_EQ(dev.device->CreateRenderTarget(320, 240, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &main), D3D_OK);
    gRenderTargets[0].surface = main;
    // Fills the whole target with one colour. The ASSERT inside leaves only the lambda, which
    // therefore has to return void.
    auto show = [&](uint8_t r, uint8_t b) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(main->LockRect(&locked, nullptr, 0), D3D_OK);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const uint8_t px[4] = {b, 0, r, 255};
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, px, 4);
            }
        main->UnlockRect();
    };
    eFrameCapture shot;
    EXPECT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::None);
    // Blue when asked for, red at the step and blue again afterwards: only a picture taken at the
    // step itself has a red centre.
    show(0, 255);
    ASSERT_TRUE(eRequestScreenCapture(0));
    EXPECT_FALSE(eRequestScreenCapture(kCapturePoint)) << "one waits at a time";
    EXPECT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::Pending);
    EXPECT_EQ(shot.buffer, nullptr);
    show(255, 0);
    eRunPendingScreenCapture();
    show(0, 255);
    eRunPendingScreenCapture(); // nothing pending: the taken picture stays
    EXPECT_FALSE(eRequestScreenCapture(0)) << "a taken picture not yet collected";
    ASSERT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::Taken);
    ASSERT_NE(shot.buffer, nullptr);
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(eDecodeJpeg(shot.data, shot.size, &w, &h, &rgb));
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // The 320 x 240 target is scaled up to the same 640 x 480 output, so the centre pixel is at
    // column 320 of row 240.
    const uint8_t* centre = &rgb[(240 * 640 + 320) * 3];
    EXPECT_GT(centre[0], 200);
    EXPECT_LT(centre[2], 60);
    shot.buffer->Release();
    EXPECT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::None) << "collected once";
    EXPECT_EQ(eCaptureFlags(), 0u) << "the engine's flags are not changed";

    // Dropped while pending, and dropped once taken: nothing is taken or left.
    ASSERT_TRUE(eRequestScreenCapture(kCapturePoint));
    // Cancelling works in both states: here before the step, so the step finds nothing to take,
    // and further down after it, when a taken picture is thrown away. Both end in None.
    eCancelScreenCapture();
    eRunPendingScreenCapture();
    EXPECT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::None);
    ASSERT_TRUE(eRequestScreenCapture(kCapturePoint));
    eRunPendingScreenCapture();
    eCancelScreenCapture();
    EXPECT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::None);
    // Without a main render target the capture is taken empty (the caller hears of no picture).
    gRenderTargets[0].surface = nullptr;
    ASSERT_TRUE(eRequestScreenCapture(0));
    eRunPendingScreenCapture();
    ASSERT_EQ(eCollectScreenCapture(&shot), eScreenCaptureState::Taken);
    EXPECT_EQ(shot.buffer, nullptr);
    // Put back so that TearDown finds the surface and releases it.
    gRenderTargets[0].surface = main;
    EXPECT_EQ(dev.NewErrors(), 0u);
}

TEST(FrameEndJpeg, BadDataIsRefusedWithoutLeavingTheProcess)
{
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> rgb;
    // Seven bytes are given and the other 57 are zero. The refusal has to come back as a return
    // value, since a decoder that ended the process would take the whole test run with it.
    const uint8_t junk[64] = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    EXPECT_FALSE(eDecodeJpeg(junk, sizeof junk, &w, &h, &rgb));
    std::vector<uint8_t> image(8 * 8 * 3, 128), file;
    ASSERT_TRUE(eEncodeJpeg(image.data(), 8, 8, &file));
    // A cut file either fails or decodes whole (the decoder pads what is missing).
    if (eDecodeJpeg(file.data(), file.size() / 2, &w, &h, &rgb)) {
        EXPECT_EQ(rgb.size(), size_t(w) * h * 3u);
    }
    // file still holds the good 8 x 8 encoding at this point, so finding it empty afterwards shows
    // that a refused encode clears its output.
    EXPECT_FALSE(eEncodeJpeg(image.data(), 0, 8, &file));
    EXPECT_TRUE(file.empty());
}

TEST(FrameEndSetting, DataLayerSettingIsReadOnceWhenTheLayerAnswers)
{
    // Static, so that the three captureless readers can share it.
    static int calls;
    calls = 0;
    ReadDataLayerSettingOnce([](int, float*) {
        ++calls;
        return false;
    });
    ReadDataLayerSettingOnce([](int id, float* out) {
        ++calls;
        *out = id == 5001 ? 2.5f : 0.0f;
        return true;
    });
    ReadDataLayerSettingOnce([](int, float* out) {
        ++calls;
        *out = 9.0f;
        return true;
    });
    // The first reader declines and is counted, the second answers, and the third is never called.
    // Hence 2 calls, and a setting of 2.5 rather than 9.
    EXPECT_EQ(calls, 2);
    EXPECT_FLOAT_EQ(eRendererSettingWord(), 2.5f);
}

} // namespace
