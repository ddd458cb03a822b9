#pragma once
// The end of a frame on the render thread (end the scene, present, the display's bookkeeping, a
// pending reset, a pending gamma change, unbinding what the device-state cache holds, the render
// sort's buckets cleared), the gamma ramp of the brightness option (`eGamma`), and the capture of
// the current frame into an in-memory JPEG image.
#include "host/d3d9/D3D9.h"
#include "host/d3d9/D3DX9.h"

#include <atomic>
#include <cstdint>

class eGamma {
public:
    static constexpr float kStartGamma = 0.81f;

    // Creates the global object when it does not exist: the ramp from the gamma value, applied at
    // once when the device exists.
    static eGamma* Create();
    static eGamma* Get();
    // Stores the gamma for brightness b, (1 - clamp(b, 0, 1)) + 0.5, and marks it pending (any
    // thread); the ramp is applied at the next frame end.
    static void SetBrightness(float brightness);
    static float GammaOfBrightness(float brightness);

    float Gamma() const { return mGamma.load(std::memory_order_relaxed); }
    bool Pending() const { return mPending.load(std::memory_order_acquire) != 0; }
    // Fills the ramp from the gamma value: trunc((i / 255)^gamma x 65535 + 0.5) for each channel.
    void FillRamp();
    // Fills, sends (swap chain 0, no calibration) and clears pending; nothing without a device.
    void Apply(host::d3d9::IDirect3DDevice9* device);
    const host::d3d9::D3DGAMMARAMP& Ramp() const { return mRamp; }
    // Ramps sent to the device so far.
    static uint32_t RampsSent();
    // Drops the global object (tests).
    static void DestroyForTests();

private:
    std::atomic<uint8_t> mPending{0};
    std::atomic<float> mGamma{kStartGamma};
    host::d3d9::D3DGAMMARAMP mRamp{};
};

// What the frame end asks of the display (the program's comes from the display configuration;
// null members do nothing and report no reset).
struct eFrameEndHooks {
    // The per-frame bookkeeping after the present, with the present's result.
    void (*afterPresent)(int32_t presentResult) = nullptr;
    // Performs a pending reset or window-mode switch and returns its result; false when none waits.
    bool (*pendingReset)(int32_t* result) = nullptr;
};

// The last command of every frame (render thread), with the display's hooks (null: none).
void EndFrame(host::d3d9::IDirect3DDevice9* device, const eFrameEndHooks* hooks = nullptr);

// The engine's capture flags: 0x200 linear filter, 0x100 point filter; without either nothing is
// captured.
constexpr uint32_t kCaptureLinear = 0x200;
constexpr uint32_t kCapturePoint = 0x100;
void eSetCaptureFlags(uint32_t flags);
uint32_t eCaptureFlags();

// A captured frame: the image bytes owned by the buffer (the caller releases the buffer).
struct eFrameCapture {
    uint32_t size = 0;
    const void* data = nullptr;
    host::d3d9::ID3DXBuffer* buffer = nullptr;
};
// Stretches the main render target into a 640 x 480 surface and saves it as JPEG into `out`;
// on any failure `out` is left unchanged (render thread).
void CaptureFrame(eFrameCapture* out);
// The same with the filter of the given capture flags instead of the engine's.
void CaptureFrameWith(uint32_t flags, eFrameCapture* out);

// The one-shot screen capture: asked for on any thread, taken on the render thread by the frame's
// composition once the visual treatment has composed the picture and before anything is drawn
// over it (overlays, the user interface, screen effects, the rear-view mirror, the letterbox), so
// the picture shows the world alone. Only one waits at a time.
enum class eScreenCaptureState { None, Pending, Taken };
// False (nothing changed) while another capture is pending or taken and not yet collected.
// `flags` chooses the filter as the engine's capture flags do (neither filter: linear).
bool eRequestScreenCapture(uint32_t flags);
// Taken: `out` gets the picture (empty when it could not be taken; the caller releases a buffer)
// and the capture is over. Pending or none: `out` is left alone.
eScreenCaptureState eCollectScreenCapture(eFrameCapture* out);
// Drops a pending capture, or a taken one nobody collected (its picture released).
void eCancelScreenCapture();
// Render thread, the composition's step: takes the pending capture, if any.
void eRunPendingScreenCapture();
// CaptureFrame run on the render thread, whose device and context draw the frames: called there it
// captures at once; from another thread it hands the capture to the render thread with the deferred
// commands and waits until that has run. With no render thread running the caller is the device's
// only user and captures itself. False (and `out` unchanged) when no picture came, among others
// while the device is lost (the handed-over capture is then dropped, never run later).
bool eCaptureFrameOnRenderThread(eFrameCapture* out);

// Reads data-layer float value 5001 into the renderer's setting word the first time the data
// layer answers (the reader returns false while it is not there); once.
void ReadDataLayerSettingOnce(bool (*readFloat)(int valueId, float* out));
float eRendererSettingWord();

// Installs the gamma hooks of the device bring-up and the brightness option (video option 11, in
// percent) and the JPEG surface encoder (done at program start-up).
void eInstallFrameEnd();
