// The frame end, the gamma ramp and the frame capture.
#include "game/render/device/views/eFrameEnd.h"

#include "game/render/device/assets/cParamScope.h"
#include "game/render/device/draw/cRenderSort.h"
#include "game/render/device/eD3DDevice.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/eRenderTargets.h"
#include "game/render/device/eRenderThread.h"
#include "game/render/device/eStateCache.h"
#include "game/render/device/views/eJpegCodec.h"

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace host::d3d9;

namespace {

// Read without a lock by eGamma::Get; the mutex below is taken only to create the object.
std::atomic<eGamma*> gGamma{nullptr};
std::mutex gGammaCreation;
std::atomic<uint32_t> gCaptureFlags{0};
// Set after gSettingWord has been stored, and only by a read that succeeded.
std::atomic<bool> gSettingRead{false};
std::atomic<uint32_t> gRampsSent{0};
std::atomic<float> gSettingWord{0.0f};

// True when the cache records a real object. Zero means nothing is bound and kStateUnknown means
// the binding isn't known; neither gives the frame end anything to unbind.
bool Held(uintptr_t cached)
{
    return cached != kStateUnknown && cached != 0;
}

} // namespace

// ---- gamma ----

eGamma* eGamma::Create()
{
    // The pointer is tested once without the lock and again under it, so two threads arriving
    // together still make one object. The release store publishes it fully built to the acquire
    // loads.
    eGamma* g = gGamma.load(std::memory_order_acquire);
    if (g != nullptr)
        return g;
    {
        std::lock_guard lock(gGammaCreation);
        g = gGamma.load(std::memory_order_acquire);
        if (g == nullptr) {
            g = new eGamma;
            gGamma.store(g, std::memory_order_release);
        }
    }
    // Done for an existing object too: a repeated call sends the ramp again at once, or leaves it
    // pending while there is no device.
    g->mPending.store(1, std::memory_order_release);
    if (gD3DDevice != nullptr)
        g->Apply(gD3DDevice);
    return g;
}

eGamma* eGamma::Get()
{
    return gGamma.load(std::memory_order_acquire);
}

float eGamma::GammaOfBrightness(float brightness)
{
    // Brighter means a lower exponent: brightness 0 gives 1.5, 0.5 gives 1.0 (a straight ramp) and
    // 1 gives 0.5. The start value 0.81 matches brightness 0.69.
    return (1.0f - std::clamp(brightness, 0.0f, 1.0f)) + 0.5f;
}

void eGamma::SetBrightness(float brightness)
{
    eGamma* g = Get();
    if (g == nullptr)
        g = Create();
    // The gamma is stored before the release store of the pending flag, so a thread that sees the
    // flag through Pending() also sees the new gamma.
    g->mGamma.store(GammaOfBrightness(brightness), std::memory_order_relaxed);
    g->mPending.store(1, std::memory_order_release);
}

void eGamma::FillRamp()
{
    const double gamma = double(Gamma());
    for (int i = 0; i < 256; ++i) {
        // Adding 0.5 before truncating rounds to the nearest step. Entry 64 becomes 16448 at gamma
        // 1.0 and 32832 at gamma 0.5; entries 0 and 255 stay 0 and 65535 at either.
        const double v = std::trunc(std::pow(double(i) / 255.0, gamma) * 65535.0 + 0.5);
        const uint16_t value = uint16_t(std::clamp(v, 0.0, 65535.0));
        mRamp.red[i] = mRamp.green[i] = mRamp.blue[i] = value;
    }
}

void eGamma::Apply(IDirect3DDevice9* device)
{
    if (device == nullptr)
        return;
    FillRamp();
    device->SetGammaRamp(0, 0, &mRamp);
    gRampsSent.fetch_add(1, std::memory_order_relaxed);
    mPending.store(0, std::memory_order_release);
}

uint32_t eGamma::RampsSent()
{
    return gRampsSent.load(std::memory_order_relaxed);
}

void eGamma::DestroyForTests()
{
    // The exchange empties the global before the delete, and deleting null does nothing. Pointers
    // obtained earlier from Get or Create are dead afterwards.
    delete gGamma.exchange(nullptr);
}

// ---- frame end ----

void EndFrame(IDirect3DDevice9* device, const eFrameEndHooks* hooks)
{
    const eFrameEndHooks none;
    const eFrameEndHooks& h = hooks != nullptr ? *hooks : none;
    if (device == nullptr)
        return;
    // Direct3D 9 wants the scene closed before Present, so this order is fixed.
    device->EndScene();
    const HRESULT presented = device->Present(nullptr, nullptr, nullptr, nullptr);
    if (h.afterPresent != nullptr)
        h.afterPresent(presented);
    // Starts as success. When the hook reports that nothing was pending, the value is put back to
    // 0, so whatever it may have written is ignored.
    int32_t reset = 0;
    if (h.pendingReset != nullptr && !h.pendingReset(&reset))
        reset = 0;
    // Comes after the hook, so a ramp waiting at this point is sent once any reset has been
    // carried out.
    if (eGamma* g = eGamma::Get(); g != nullptr && g->Pending())
        g->Apply(device);
    // After a failed reset no unbinding call is made and the cache entries keep their values; the
    // sort buckets are still cleared.
    if (!FAILED(reset)) {
        // The device holds a reference to what is bound, so binding null lets it go. The entry
        // becomes unknown instead of null, and Held then skips it until something new is recorded.
        if (Held(gStateCache.indexBuffer)) {
            device->SetIndices(nullptr);
            gStateCache.indexBuffer = kStateUnknown;
        }
        for (int s = 0; s < kCachedSamplers; ++s) {
            if (Held(gStateCache.samplerTextures[s])) {
                device->SetTexture(DWORD(s), nullptr);
                gStateCache.samplerTextures[s] = kStateUnknown;
            }
        }
        // The scopes bound in the frame no longer have their textures on the device.
        eInvalidateScopeBindings();
        // Shader entries are plain pointers, so null serves as the "nothing bound" value here in
        // place of kStateUnknown.
        if (gStateCache.vertexShader != nullptr) {
            device->SetVertexShader(nullptr);
            gStateCache.vertexShader = nullptr;
        }
        if (gStateCache.pixelShader != nullptr) {
            device->SetPixelShader(nullptr);
            gStateCache.pixelShader = nullptr;
        }
    }
    // Reached on every path except the null-device return, so the buckets do not carry over into
    // the next frame.
    eGetRenderSort().ClearBuckets();
}

// ---- capture ----

void eSetCaptureFlags(uint32_t flags)
{
    gCaptureFlags.store(flags, std::memory_order_relaxed);
}

uint32_t eCaptureFlags()
{
    return gCaptureFlags.load(std::memory_order_relaxed);
}

void CaptureFrame(eFrameCapture* out)
{
    CaptureFrameWith(eCaptureFlags(), out);
}

void CaptureFrameWith(uint32_t flags, eFrameCapture* out)
{
    D3DTEXTUREFILTERTYPE filter;
    // Linear is tested first, so it wins when both flags are set.
    if (flags & kCaptureLinear)
        filter = D3DTEXF_LINEAR;
    else if (flags & kCapturePoint)
        filter = D3DTEXF_POINT;
    else
        return;
    IDirect3DDevice9* device = gD3DDevice;
    IDirect3DSurface9* main = gRenderTargets[0].surface;
    if (out == nullptr || device == nullptr || main == nullptr)
        return;
    D3DSURFACE_DESC desc{};
    if (FAILED(main->GetDesc(&desc)))
        return;
    // The copy has the main target's format but no multisampling, and its fixed 640 x 480 size
    // means that the picture's proportions change when the target isn't 4:3.
    IDirect3DSurface9* small = nullptr;
    if (FAILED(device->CreateRenderTarget(640, 480, desc.Format, D3DMULTISAMPLE_NONE, 0, 0, &small)) || small == nullptr)
        return;
    if (SUCCEEDED(device->StretchRect(main, nullptr, small, nullptr, filter))) {
        ID3DXBuffer* buffer = nullptr;
        if (SUCCEEDED(D3DXSaveSurfaceToFileInMemory(&buffer, D3DXIFF_JPG, small, nullptr, nullptr)) && buffer != nullptr) {
            // `out` is written only here, once every step has succeeded. `data` points into the
            // buffer, so it is valid only until the buffer is released.
            out->size = buffer->GetBufferSize();
            out->data = buffer->GetBufferPointer();
            out->buffer = buffer;
        }
    }
    // Released whether or not the stretch and the encoding worked; the JPEG bytes live in their
    // own buffer.
    small->Release();
}

namespace {

// The capture another thread asked the render thread for: the request's number (0: none waits)
// and the result of the last one served.
struct CaptureRequest {
    std::mutex lock;
    uint64_t waiting = 0;
    uint64_t served = 0;
    eFrameCapture result;
};
CaptureRequest gCaptureRequest;
// Increased before use, so the first request is number 1 and 0 stays free to mean that none waits.
// Changed only under the request's lock.
uint64_t gCaptureSerial = 0;

// Render thread: serves the waiting request, if any (one abandoned meanwhile is not run).
void ServeCaptureRequest()
{
    std::lock_guard guard(gCaptureRequest.lock);
    if (gCaptureRequest.waiting == 0)
        return;
    // Starts from an empty result, so a failed capture leaves a null buffer. The request still
    // counts as served, and the null buffer is what tells the requester that no picture came.
    gCaptureRequest.result = eFrameCapture{};
    CaptureFrame(&gCaptureRequest.result);
    gCaptureRequest.served = gCaptureRequest.waiting;
    gCaptureRequest.waiting = 0;
}

} // namespace

// ---- the one-shot screen capture ----

namespace {

// One slot that goes from None to Pending on request, to Taken on the render thread, and back to
// None when collected or cancelled. Every access holds the lock, so flags and picture always
// belong to the current state.
struct ScreenCapture {
    std::mutex lock;
    eScreenCaptureState state = eScreenCaptureState::None;
    uint32_t flags = 0;
    eFrameCapture result;
};
ScreenCapture gScreenCapture;

} // namespace

bool eRequestScreenCapture(uint32_t flags)
{
    std::lock_guard guard(gScreenCapture.lock);
    if (gScreenCapture.state != eScreenCaptureState::None)
        return false;
    // Flags of 0 become 0x200 here; otherwise CaptureFrameWith would return without a picture.
    // Other bits are kept.
    if ((flags & (kCaptureLinear | kCapturePoint)) == 0)
        flags |= kCaptureLinear;
    gScreenCapture.flags = flags;
    gScreenCapture.result = eFrameCapture{};
    gScreenCapture.state = eScreenCaptureState::Pending;
    return true;
}

eScreenCaptureState eCollectScreenCapture(eFrameCapture* out)
{
    std::lock_guard guard(gScreenCapture.lock);
    // The state found on entry is what gets returned, so a successful collect answers Taken
    // although the slot is None again by then.
    const eScreenCaptureState state = gScreenCapture.state;
    if (state != eScreenCaptureState::Taken)
        return state;
    // Ownership of the buffer passes to the caller; with a null `out` nobody would take it, so it
    // is released here.
    if (out != nullptr)
        *out = gScreenCapture.result;
    else if (gScreenCapture.result.buffer != nullptr)
        gScreenCapture.result.buffer->Release();
    gScreenCapture.result = eFrameCapture{};
    gScreenCapture.state = eScreenCaptureState::None;
    return state;
}

void eCancelScreenCapture()
{
    std::lock_guard guard(gScreenCapture.lock);
    // A pending capture has no buffer yet, so only a taken picture is released. Calling this with
    // nothing requested is harmless.
    if (gScreenCapture.result.buffer != nullptr)
        gScreenCapture.result.buffer->Release();
    gScreenCapture.result = eFrameCapture{};
    gScreenCapture.state = eScreenCaptureState::None;
}

void eRunPendingScreenCapture()
{
    std::lock_guard guard(gScreenCapture.lock);
    if (gScreenCapture.state != eScreenCaptureState::Pending)
        return;
    gScreenCapture.result = eFrameCapture{};
    CaptureFrameWith(gScreenCapture.flags, &gScreenCapture.result);
    // Set even when no picture could be made: the requester then collects an empty result, and the
    // slot is free for another request.
    gScreenCapture.state = eScreenCaptureState::Taken;
}

bool eCaptureFrameOnRenderThread(eFrameCapture* out)
{
    if (out == nullptr)
        return false;
    if (eIsRenderThread() || !eRenderThreadRunning()) {
        // A local result keeps `out` untouched when the capture fails.
        eFrameCapture shot;
        CaptureFrame(&shot);
        if (shot.buffer == nullptr)
            return false;
        *out = shot;
        return true;
    }
    uint64_t serial;
    {
        std::lock_guard guard(gCaptureRequest.lock);
        serial = ++gCaptureSerial;
        // There is one waiting slot, so a later request replaces an earlier one. If request 6
        // overwrites 5 before the render thread serves it, `served` becomes 6 and the caller
        // holding 5 gets false.
        gCaptureRequest.waiting = serial;
    }
    eCallOnRenderThread(&ServeCaptureRequest);
    eSyncRenderThread();
    std::lock_guard guard(gCaptureRequest.lock);
    if (gCaptureRequest.waiting == serial)
        gCaptureRequest.waiting = 0; // not run (a lost device keeps the command queued): dropped
    // Two ways to have no picture: the number served is not this caller's, or the capture ran and
    // failed.
    if (gCaptureRequest.served != serial || gCaptureRequest.result.buffer == nullptr)
        return false;
    *out = gCaptureRequest.result;
    // The caller now owns the buffer, so the shared result must forget it.
    gCaptureRequest.result = eFrameCapture{};
    return true;
}

// ---- the data layer's setting ----

void ReadDataLayerSettingOnce(bool (*readFloat)(int valueId, float* out))
{
    if (gSettingRead.load(std::memory_order_acquire) || readFloat == nullptr)
        return;
    float value = 0.0f;
    // A failed read leaves the flag unset, so the next call tries again and the word stays 0 until
    // one succeeds.
    if (!readFloat(5001, &value))
        return;
    gSettingWord.store(value, std::memory_order_relaxed);
    gSettingRead.store(true, std::memory_order_release);
}

float eRendererSettingWord()
{
    return gSettingWord.load(std::memory_order_relaxed);
}

// ---- start-up ----

namespace {

void CreateGammaHook()
{
    eGamma::Create();
}

void SetGammaBrightnessHook()
{
    // The option is in percent: 50 becomes brightness 0.5 and so gamma 1.0. Values outside 0 to
    // 100 are clamped in GammaOfBrightness.
    eGamma::SetBrightness(float(GetRenderDisplayConfig().GetOption(11)) / 100.0f);
}

// The constructor of this static object installs the hooks during static initialisation, with no
// explicit call from the program.
struct FrameEndRegistration {
    FrameEndRegistration() { eInstallFrameEnd(); }
} gFrameEndRegistration;

} // namespace

void eInstallFrameEnd()
{
    eSetRenderHook(eRenderHook::CreateGamma, &CreateGammaHook);
    eSetRenderHook(eRenderHook::SetGammaBrightness, &SetGammaBrightnessHook);
    D3DXSetImageEncoder(D3DXIFF_JPG, &eEncodeJpeg);
}
