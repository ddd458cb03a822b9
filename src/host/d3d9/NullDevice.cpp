// The null device: states, bindings, draws and resource creation, each checked; counts of what was
// done; the scripted lost states, reset answers and creation failures.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/Window.h"
#include "host/d3d9/D3DX9.h"
#include "host/d3d9/NullObjects.h"

namespace host::d3d9::null {

namespace {

// Crosses from a Direct3D interface to the Object base that the device's own classes share. The
// cast gives null for an interface implemented elsewhere, which lets SetTexture tell a foreign
// texture from a null one.
template <class T>
Object* ObjectOf(T* pointer) {
    return pointer ? dynamic_cast<Object*>(pointer) : nullptr;
}

} // namespace

// Copies the adapter and the script's settings, so the edits to caps below touch this device
// alone. Thread checking is on only if the script asks for it and the device was not created with
// D3DCREATE_MULTITHREADED. The thread that runs the constructor becomes the owner.
Device::Device(const NullAdapter& adapter, UINT adapterIndex, D3DDEVTYPE type, DWORD behaviour,
               const D3DPRESENT_PARAMETERS& presentation, const NullScript& script,
               std::shared_ptr<std::atomic<IDirect3DDevice9*>> lastDeviceSlot)
    : mAdapter(adapter),
      mAdapterIndex(adapterIndex),
      mType(type),
      mBehaviour(behaviour),
      mPresent(presentation),
      mOwner(std::this_thread::get_id()),
      mCheckThreads(script.checkThreads && !(behaviour & D3DCREATE_MULTITHREADED)),
      mLastDeviceSlot(std::move(lastDeviceSlot)),
      mPresentsBeforeLoss(script.loseAtPresent),
      mPlannedLostTests(script.lostTests),
      mCreateFilter(script.createFilter),
      mQueryLatency(script.queryLatency),
      mOcclusionAnswer(script.occlusionAnswer),
      mAcceptInstancing(script.acceptInstancingSwitch),
      mQueryTypes(script.queryTypes) {
    mAdapter.caps.DeviceType = type;
    mAdapter.caps.AdapterOrdinal = adapterIndex;
    // Four floats a register. There are at least 256 vertex registers even if the caps name fewer,
    // and SetVertexShaderConstantF takes its limit from this size.
    mVsConstants.assign(size_t(std::max<DWORD>(mAdapter.caps.MaxVertexShaderConst, 256)) * 4, 0.0f);
    mPsConstants.assign(224 * 4, 0.0f);
    for (int i = 0; i < 256; ++i) {
        // An identity ramp: 257 spreads 0..255 over the full 16 bits, so 255 gives 65535 and 128
        // gives 32896.
        mGamma.red[i] = mGamma.green[i] = mGamma.blue[i] = WORD(i * 257);
    }
    // Has to run before ResetState, which binds the surfaces made here and takes the viewport and
    // scissor from the back-buffer size settled here.
    MakeImplicitSurfaces();
    ResetState();
    if (mLastDeviceSlot) mLastDeviceSlot->store(this);
}

// The drawing side goes first, while the rest of the device still exists.
Device::~Device() {
    mDrawing.reset();
    if (mLastDeviceSlot) {
        IDirect3DDevice9* self = this;
        // Clears the slot only if it still names this device; if a newer device has stored itself
        // there, the exchange fails and leaves that entry alone.
        mLastDeviceSlot->compare_exchange_strong(self, nullptr);
    }
}

// Answers an empty string when the parameters are allowed, else the reason. It changes nothing:
// zero sizes, an unknown windowed format and a back-buffer count of 0 pass here and are filled in
// by MakeImplicitSurfaces.
std::string Device::CheckPresentation(const NullAdapter& adapter, const D3DPRESENT_PARAMETERS& p) {
    char text[256];
    if (p.SwapEffect != D3DSWAPEFFECT_DISCARD && p.SwapEffect != D3DSWAPEFFECT_FLIP && p.SwapEffect != D3DSWAPEFFECT_COPY)
        return "the swap effect " + std::to_string(p.SwapEffect) + " does not exist";
    if (p.BackBufferCount > 3) return "more than 3 back buffers";
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) {
        if (!IsSupportedMultiSample(p.MultiSampleType)) return "unsupported multisample type";
        if (p.SwapEffect != D3DSWAPEFFECT_DISCARD) return "a multisampled back buffer needs the discard swap effect";
        if (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) return "a multisampled back buffer cannot be lockable";
    }
    if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat))
        return "the automatic depth-stencil format is not a depth format";
    bool intervalOk = p.PresentationInterval == D3DPRESENT_INTERVAL_DEFAULT ||
                      p.PresentationInterval == D3DPRESENT_INTERVAL_ONE ||
                      p.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ||
                      (!p.Windowed && p.PresentationInterval >= 2 && p.PresentationInterval <= 4);
    if (!intervalOk) return "presentation interval not allowed";
    if (p.Windowed) {
        if (p.FullScreen_RefreshRateInHz != 0) return "a windowed device has refresh rate 0";
        // A windowed device may leave its format unknown and takes the desktop's later; a
        // full-screen one must name it.
        if (p.BackBufferFormat != D3DFMT_UNKNOWN && !IsBackBufferFormat(p.BackBufferFormat))
            return "the back-buffer format is not a display format";
        return "";
    }
    if (!IsBackBufferFormat(p.BackBufferFormat)) return "the back-buffer format is not a display format";
    for (const D3DDISPLAYMODE& mode : adapter.modes) {
        // Width, height and refresh rate must all equal one listed mode. A full-screen rate of 0
        // therefore passes only if the adapter lists a mode with rate 0.
        if (mode.Width == p.BackBufferWidth && mode.Height == p.BackBufferHeight &&
            mode.RefreshRate == p.FullScreen_RefreshRateInHz)
            return "";
    }
    std::snprintf(text, sizeof text, "full-screen mode %ux%u at %u Hz is not a mode of the adapter", p.BackBufferWidth,
                  p.BackBufferHeight, p.FullScreen_RefreshRateInHz);
    return text;
}

// ---- bookkeeping ----

HRESULT Device::Invalid(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard guard(mLock);
    ++mErrors;
    mLastError = text;
    RecordGlobalError(text);
    return D3DERR_INVALIDCALL;
}

// Records misuse but does not stop the call: the result of Invalid is dropped and the caller goes
// on. A device with a count of 0 can still be reached because objects that are held keep it alive,
// see MaybeDelete.
void Device::CheckThread(const char* call) {
    if (mRefs.load() == 0) Invalid("%s on a released device", call);
    if (mCheckThreads && std::this_thread::get_id() != mOwner) Invalid("%s called off the device's thread", call);
}

// Lets the script fail a chosen creation. The failure code goes back as it is and is not recorded
// as an error, since it plays the part of a card or driver that refuses. Without a filter,
// creation goes on.
HRESULT Device::Filter(const NullCreateRequest& request) {
    if (mCreateFilter) {
        HRESULT hr = mCreateFilter(request);
        if (FAILED(hr)) return hr;
    }
    return D3D_OK;
}

// Counts on CountedObject(), which need not be the object passed in, so both the released test and
// the count must use that one. A released object is not revived: the call is recorded and answers
// 0.
ULONG Device::AddRefObject(Object* object) {
    std::lock_guard guard(mLock);
    Object* counted = object->CountedObject();
    if (counted->released) {
        Invalid("AddRef of a released %s", KindName(counted->kind));
        return 0;
    }
    return counted->refs.fetch_add(1) + 1;
}

ULONG Device::ReleaseObject(Object* object) {
    std::unique_lock guard(mLock);
    Object* counted = object->CountedObject();
    if (counted->released) {
        Invalid("Release of a released %s", KindName(counted->kind));
        return 0;
    }
    // A count of 0 without the released flag is met on the device's own surfaces, which start at
    // 0. This test keeps the subtraction below from wrapping.
    if (counted->refs.load() == 0) {
        Invalid("Release of the device's own %s without a reference", KindName(counted->kind));
        return 0;
    }
    uint32_t left = counted->refs.fetch_sub(1) - 1;
    // The device's own surfaces stop here even at 0: they remain in use by the device until
    // MakeImplicitSurfaces retires them.
    if (left > 0 || counted->implicit) return left;
    // A release while locked is recorded, but the release still takes place.
    if (counted->AnyLocked()) Invalid("a %s was released while locked", KindName(counted->kind));
    counted->released = true;
    // The device's own bindings keep what they hold usable until they change; the memory goes now
    // unless the object is still bound.
    bool bound = false;
    for (int i = 0; i < kSamplerSlots; ++i) bound |= mTextureObjects[i] == counted;
    for (const StreamBinding& s : mStreams) bound |= s.buffer == counted;
    bound |= mIndices == counted;
    for (Surface* rt : mRenderTargets) bound |= rt && rt->CountedObject() == counted;
    bound |= mDepthStencil && mDepthStencil->CountedObject() == counted;
    // If it is still bound, Unbind drops the memory later, when the last slot holding it changes.
    // A new kind of binding slot has to be added to this scan and to the one in Unbind.
    if (!bound) Drop(counted);
    // The lock must be let go first, because MaybeDelete may destroy the device and mLock with it.
    guard.unlock();
    MaybeDelete();
    return 0;
}

// Frees the object's memory and tells the drawing side to forget it. The Object itself stays in
// mObjects, so its released flag can still be read when a stale pointer is used later.
void Device::Drop(Object* object) {
    object->DropMemory();
    if (mDrawing) mDrawing->Dropped(object);
}

// Deletes the device once its own count is 0 and no object is held from outside. Both Release and
// ReleaseObject end here, so whichever gives up the last reference triggers it. Callers must not
// touch the device afterwards.
void Device::MaybeDelete() {
    {
        std::lock_guard guard(mLock);
        if (mRefs.load() != 0) return;
        for (const auto& object : mObjects)
            if (object->refs.load() > 0 && !object->implicit) return;
        // The device's own surfaces were skipped in the loop, so they are asked here: a back
        // buffer still held by the application keeps the device alive too.
        if (mBackBuffer && mBackBuffer->refs.load() > 0) return;
        if (mAutoDepth && mAutoDepth->refs.load() > 0) return;
    }
    // Outside the block above, so the guard has released mLock before the mutex is destroyed.
    delete this;
}

void Device::CountLock(uint64_t bytes) {
    ++mStats.locks;
    mStats.lockedBytes += bytes;
}

// The script's function decides if there is one. Otherwise each primitive counts as one visible
// pixel, held to the 32-bit maximum so that a larger total does not wrap to a small answer.
uint32_t Device::OcclusionAnswer(uint64_t primitives) const {
    if (mOcclusionAnswer) return mOcclusionAnswer(primitives);
    return uint32_t(std::min<uint64_t>(primitives, 0xFFFFFFFFu));
}

ULONG Device::AddRef() {
    return mRefs.fetch_add(1) + 1;
}

// At 0 the device is gone for the application but may live on: objects still held are recorded as
// an error naming the first of them, and MaybeDelete then leaves the device in place until the
// last one is released.
ULONG Device::Release() {
    uint32_t current = mRefs.load();
    if (current == 0) {
        Invalid("Release of a released device");
        return 0;
    }
    uint32_t left = mRefs.fetch_sub(1) - 1;
    if (left > 0) return left;
    {
        std::lock_guard guard(mLock);
        size_t held = 0;
        const char* first = nullptr;
        for (const auto& object : mObjects) {
            if (object->refs.load() > 0 && !object->implicit) {
                ++held;
                if (!first) first = KindName(object->kind);
            }
        }
        // Implicit surfaces are left out of the loop above and counted here, without replacing a
        // first name already found.
        if (mBackBuffer && mBackBuffer->refs.load() > 0) ++held, first = first ? first : "back buffer";
        if (mAutoDepth && mAutoDepth->refs.load() > 0) ++held, first = first ? first : "depth-stencil surface";
        if (held) Invalid("device released while %zu objects are still held (first: a %s)", held, first);
    }
    MaybeDelete();
    return 0;
}

// Completes mPresent, retires the old back buffer and depth surface and makes new ones. It changes
// no binding, so the caller has to run ResetState afterwards to bind the new surfaces; both the
// constructor and Reset do.
void Device::MakeImplicitSurfaces() {
    if (mPresent.BackBufferCount == 0) mPresent.BackBufferCount = 1;
    if (mPresent.Windowed) {
        // Only the dimension that is 0 is replaced: 0x600 keeps its height and takes the client
        // width. Without a created window the client counts as 640x480, and an empty client area
        // still gives 1.
        if (mPresent.BackBufferWidth == 0 || mPresent.BackBufferHeight == 0) {
            host::Rect client{0, 0, 640, 480};
            if (mPresent.hDeviceWindow && mPresent.hDeviceWindow->IsCreated()) client = mPresent.hDeviceWindow->ClientRect();
            if (mPresent.BackBufferWidth == 0) mPresent.BackBufferWidth = UINT(std::max(1, client.Width()));
            if (mPresent.BackBufferHeight == 0) mPresent.BackBufferHeight = UINT(std::max(1, client.Height()));
        }
        if (mPresent.BackBufferFormat == D3DFMT_UNKNOWN) mPresent.BackBufferFormat = mAdapter.desktop.Format;
    }
    // Takes a surface out of use without freeing its object. The owner pointer moves to
    // mRetiredImplicit, so an old pointer still leads to an object marked as released. The
    // reference parameter lets it null the member itself.
    auto retire = [this](Surface*& surface) {
        if (!surface) return;
        surface->released = true;
        Drop(surface);
        for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
            if (it->get() == surface) {
                mRetiredImplicit.push_back(std::move(*it));
                mObjects.erase(it);
                // Must leave the loop here: the erase has made the iterator invalid.
                break;
            }
        }
        surface = nullptr;
    };
    retire(mBackBuffer);
    retire(mAutoDepth);
    auto back = std::make_unique<Surface>();
    back->kind = Kind::Surface;
    back->pool = D3DPOOL_DEFAULT;
    back->implicit = true;
    // Starts with no outside reference; GetBackBuffer adds the first one. Reset relies on this
    // count to tell whether the application still holds the surface.
    back->refs = 0;
    back->desc.Format = mPresent.BackBufferFormat;
    back->desc.Usage = D3DUSAGE_RENDERTARGET;
    back->desc.Pool = D3DPOOL_DEFAULT;
    back->desc.MultiSampleType = mPresent.MultiSampleType;
    back->desc.Width = mPresent.BackBufferWidth;
    back->desc.Height = mPresent.BackBufferHeight;
    back->lockable = (mPresent.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    back->own = MakeLevel(back->desc.Format, back->desc.Width, back->desc.Height, 1);
    mBackBuffer = Register(std::move(back));
    // Takes the count back, so the statistics leave out surfaces the application did not create.
    --mStats.resourcesCreated;
    if (mPresent.EnableAutoDepthStencil) {
        auto depth = std::make_unique<Surface>();
        depth->kind = Kind::Surface;
        depth->pool = D3DPOOL_DEFAULT;
        depth->implicit = true;
        depth->refs = 0;
        depth->desc.Format = mPresent.AutoDepthStencilFormat;
        depth->desc.Usage = D3DUSAGE_DEPTHSTENCIL;
        depth->desc.Pool = D3DPOOL_DEFAULT;
        depth->desc.MultiSampleType = mPresent.MultiSampleType;
        depth->desc.Width = mPresent.BackBufferWidth;
        depth->desc.Height = mPresent.BackBufferHeight;
        // Of the depth formats only D16_LOCKABLE makes this surface lockable; the back buffer
        // depends on a presentation flag instead.
        depth->lockable = mPresent.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE;
        depth->own = MakeLevel(depth->desc.Format, depth->desc.Width, depth->desc.Height, 1);
        mAutoDepth = Register(std::move(depth));
        --mStats.resourcesCreated;
    }
}

// Call this after the slot has been overwritten, with the slot's old content. It drops the memory
// of an object that was released while bound, once no slot holds it. An object not yet released is
// left alone, and so is one still bound elsewhere, for example a texture set on two samplers.
void Device::Unbind(Object* object) {
    if (!object) return;
    Object* counted = object->CountedObject();
    if (!counted->released) return;
    bool bound = false;
    for (int i = 0; i < kSamplerSlots; ++i) bound |= mTextureObjects[i] == counted;
    for (const StreamBinding& s : mStreams) bound |= s.buffer == counted;
    bound |= mIndices == counted;
    for (Surface* rt : mRenderTargets) bound |= rt && rt->CountedObject() == counted;
    bound |= mDepthStencil && mDepthStencil->CountedObject() == counted;
    if (!bound) Drop(counted);
}

void Device::ResetState() {
    for (uint32_t s = 0; s <= kMaxRenderState; ++s) mRenderStates[s] = DefaultRenderState(s);
    // The default for depth testing depends on the device: on with an automatic depth surface, off
    // without. It has to follow the loop, which writes the general default.
    mRenderStates[D3DRS_ZENABLE] = mPresent.EnableAutoDepthStencil ? 1 : 0;
    for (int i = 0; i < kSamplerSlots; ++i) {
        DWORD* s = mSamplerStates[i];
        // Sampler states are indexed by their type, 1 (D3DSAMP_ADDRESSU) to 13
        // (D3DSAMP_DMAPOFFSET), so there are 14 entries and entry 0 is unused.
        std::fill(s, s + 14, 0);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = 1;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    // The old bindings are collected first and examined only after every slot is cleared. Asking
    // earlier would find an object still bound in a slot not yet reached, and its memory would be
    // kept.
    std::vector<Object*> dropped;
    for (int i = 0; i < kSamplerSlots; ++i) {
        dropped.push_back(mTextureObjects[i]);
        mTextures[i] = nullptr;
        mTextureObjects[i] = nullptr;
    }
    for (StreamBinding& s : mStreams) {
        dropped.push_back(s.buffer);
        s = StreamBinding{};
    }
    dropped.push_back(mIndices);
    mIndices = nullptr;
    mVertexShader = nullptr;
    mPixelShader = nullptr;
    mDeclaration = nullptr;
    mFvf = 0;
    for (Surface*& rt : mRenderTargets) {
        dropped.push_back(rt);
        rt = nullptr;
    }
    dropped.push_back(mDepthStencil);
    // Only target 0 gets a surface; the others stay empty. Without an automatic depth surface
    // mAutoDepth is null and the device starts with no depth surface.
    mRenderTargets[0] = mBackBuffer;
    mDepthStencil = mAutoDepth;
    for (Object* object : dropped) Unbind(object);
    mViewport = D3DVIEWPORT9{0, 0, mPresent.BackBufferWidth, mPresent.BackBufferHeight, 0.0f, 1.0f};
    mScissor = RECT{0, 0, int32_t(mPresent.BackBufferWidth), int32_t(mPresent.BackBufferHeight)};
    std::fill(mVsConstants.begin(), mVsConstants.end(), 0.0f);
    std::fill(mPsConstants.begin(), mPsConstants.end(), 0.0f);
    std::fill(std::begin(mVsBool), std::end(mVsBool), 0);
    std::fill(std::begin(mPsBool), std::end(mPsBool), 0);
    for (float* plane : mClipPlanes) std::fill(plane, plane + 4, 0.0f);
    mInScene = false;
}

// Separates three outcomes through hr: a null surface gives null with D3D_OK, a foreign or
// released one gives null with an error, a good one gives the Surface. Callers must test hr first
// and then decide for themselves whether null is allowed.
Surface* Device::AsSurface(IDirect3DSurface9* surface, const char* call, HRESULT* hr) {
    *hr = D3D_OK;
    if (!surface) return nullptr;
    auto* s = dynamic_cast<Surface*>(surface);
    if (!s || s->device != this) {
        *hr = Invalid("%s: the surface is not one of this device's", call);
        return nullptr;
    }
    if (s->IsReleased()) {
        *hr = Invalid("%s: the surface is released", call);
        return nullptr;
    }
    return s;
}

// ---- presentation ----

HRESULT Device::TestCooperativeLevel() {
    std::lock_guard guard(mLock);
    CheckThread("TestCooperativeLevel");
    if (!mLost && mDrawing && mDrawing->WindowHidden()) {
        mLost = true;
        mLostTestsLeft = 0;
        mWindowLost = true;
    }
    if (!mLost) return D3D_OK;
    if (mWindowLost) {
        if (mDrawing && mDrawing->WindowHidden()) return D3DERR_DEVICELOST;
        // The window is visible again, but the device is still lost; with no scripted answers left
        // it falls through to asking for a reset.
        mWindowLost = false;
    }
    if (mLostTestsLeft > 0) {
        --mLostTestsLeft;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

// Works in three stages: refuse while the device cannot come back, check for held resources and
// valid parameters, then rebuild. mPresent and the bindings change only in the last stage, so a
// refused reset leaves them as they were.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    std::lock_guard guard(mLock);
    CheckThread("Reset");
    if (!parameters) return Invalid("Reset without presentation parameters");
    if (mInScene) return Invalid("Reset inside BeginScene/EndScene");
    // Too early: the scripted lost answers must be used up through TestCooperativeLevel first.
    // This is not recorded as an error.
    if (mLost && mLostTestsLeft > 0) return D3DERR_DEVICELOST;
    if (mWindowLost && mDrawing && mDrawing->WindowHidden()) return D3DERR_DEVICELOST;
    size_t alive = 0;
    const char* first = nullptr;
    for (const auto& object : mObjects) {
        // Shaders and declarations survive a reset and are skipped. Default-pool objects must have
        // been released beforehand, and that includes a back buffer or depth surface obtained
        // through a Get call.
        bool resourceLike = object->kind != Kind::VertexShader && object->kind != Kind::PixelShader &&
                            object->kind != Kind::Declaration;
        if (resourceLike && object->pool == D3DPOOL_DEFAULT && object->refs.load() > 0 && !object->released) {
            ++alive;
            if (!first) first = object->implicit ? "device surface (back buffer or depth)" : KindName(object->kind);
        }
    }
    if (alive) {
        // The failed attempt itself leaves the device lost, so draws do not resume as if nothing
        // had happened: Present now answers lost until a Reset succeeds.
        mLost = true;
        return Invalid("Reset with %zu default-pool resources still held (first: a %s)", alive, first);
    }
    std::string problem = CheckPresentation(mAdapter, *parameters);
    if (!problem.empty()) return Invalid("Reset: %s", problem.c_str());
    // One scripted answer is used up by each reset that passes the checks above. A failure code
    // leaves the device lost and ready for another try; a success code lets the real reset go on.
    if (!mResetResults.empty()) {
        HRESULT scripted = mResetResults.front();
        mResetResults.pop_front();
        if (FAILED(scripted)) {
            mLost = true;
            mLostTestsLeft = 0;
            return scripted;
        }
    }
    mPresent = *parameters;
    // Runs twice. The first pass empties every slot, so objects released while bound lose their
    // memory. The second, after the new surfaces exist, binds them and sets the viewport and
    // scissor to the new size.
    ResetState();
    // The targets are cleared by hand because MakeImplicitSurfaces drops the old surfaces itself;
    // left in place, the second ResetState would pass them to Unbind and drop them again.
    for (Surface*& rt : mRenderTargets) rt = nullptr;
    mDepthStencil = nullptr;
    MakeImplicitSurfaces();
    ResetState();
    *parameters = mPresent;
    mLost = false;
    mLostTestsLeft = 0;
    mWindowLost = false;
    ++mStats.resets;
    if (mDrawing) mDrawing->Reset(*this);
    return D3D_OK;
}

// The rectangles, the window and the region are ignored: the whole back buffer is presented to the
// device's own window. A call on a lost device counts under lostPresents and not under presents.
HRESULT Device::Present(const RECT*, const RECT*, HWND, const void*) {
    std::lock_guard guard(mLock);
    CheckThread("Present");
    if (mInScene) return Invalid("Present inside BeginScene/EndScene");
    // A window found hidden makes the device lost here as well, so the loss shows even if
    // TestCooperativeLevel is not called.
    if (!mLost && mDrawing && mDrawing->WindowHidden()) {
        mLost = true;
        mLostTestsLeft = 0;
        mWindowLost = true;
    }
    if (mLost) {
        ++mStats.lostPresents;
        return D3DERR_DEVICELOST;
    }
    ++mStats.presents;
    if (mDrawing) mDrawing->Present(*this);
    // Counts successful presents down to the scripted loss. With 3, the third present still
    // succeeds and the fourth answers lost. A count of 0 means no planned loss.
    if (mPresentsBeforeLoss > 0 && --mPresentsBeforeLoss == 0) {
        mLost = true;
        mLostTestsLeft = mPlannedLostTests;
    }
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return Invalid("GetDeviceCaps without a record");
    std::lock_guard guard(mLock);
    *caps = mAdapter.caps;
    return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    std::lock_guard guard(mLock);
    if (swapChain != 0 || !mode) return Invalid("GetDisplayMode: swap chain %u", swapChain);
    // A window shares the desktop, so its mode is the adapter's desktop mode; a full-screen device
    // set its own mode, taken here from the presentation parameters.
    if (mPresent.Windowed) {
        *mode = mAdapter.desktop;
    } else {
        *mode = D3DDISPLAYMODE{mPresent.BackBufferWidth, mPresent.BackBufferHeight, mPresent.FullScreen_RefreshRateInHz,
                               mPresent.BackBufferFormat};
    }
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    std::lock_guard guard(mLock);
    CheckThread("BeginScene");
    if (mInScene) return Invalid("BeginScene inside a scene");
    mInScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    std::lock_guard guard(mLock);
    CheckThread("EndScene");
    if (!mInScene) return Invalid("EndScene without BeginScene");
    mInScene = false;
    ++mStats.scenes;
    return D3D_OK;
}

// Used by Clear and by each draw, and has already recorded the reason when it answers false, so
// callers return the code without a second Invalid. The depth surface may be larger than the
// target but not smaller, and the multisampling must be the same.
bool Device::CheckTargets(const char* call) {
    // The render target and depth surface a clear or draw writes: present, and of matching sizes.
    Surface* rt = mRenderTargets[0];
    if (!rt) {
        Invalid("%s without a render target", call);
        return false;
    }
    if (mDepthStencil) {
        if (mDepthStencil->desc.Width < rt->desc.Width || mDepthStencil->desc.Height < rt->desc.Height) {
            Invalid("%s: the %ux%u depth surface is smaller than the %ux%u render target", call,
                    mDepthStencil->desc.Width, mDepthStencil->desc.Height, rt->desc.Width, rt->desc.Height);
            return false;
        }
        if (mDepthStencil->desc.MultiSampleType != rt->desc.MultiSampleType) {
            Invalid("%s: the depth surface's multisampling (%u) differs from the render target's (%u)", call,
                    unsigned(mDepthStencil->desc.MultiSampleType), unsigned(rt->desc.MultiSampleType));
            return false;
        }
    }
    return true;
}

HRESULT Device::Clear(DWORD rectCount, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) {
    std::lock_guard guard(mLock);
    CheckThread("Clear");
    // Count and pointer must agree: rectangles with a count of 0 are refused just like a count
    // without rectangles.
    if ((rectCount > 0) != (rects != nullptr)) return Invalid("Clear: %u rectangles given as %p", rectCount, static_cast<const void*>(rects));
    if (flags == 0 || (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return Invalid("Clear: flags 0x%X", unsigned(flags));
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !mDepthStencil)
        return Invalid("Clear of depth or stencil without a depth surface");
    // Reads mDepthStencil without a null test, which holds because the check above has already
    // refused a stencil clear without a depth surface. Keep the two in this order.
    if ((flags & D3DCLEAR_STENCIL) && mDepthStencil->desc.Format != D3DFMT_D24S8)
        return Invalid("Clear of stencil on a depth surface without stencil");
    if (z < 0.0f || z > 1.0f) return Invalid("Clear: depth %g outside 0..1", double(z));
    if (!CheckTargets("Clear")) return D3DERR_INVALIDCALL;
    ++mStats.clears;
    if (mDrawing) {
        mDrawing->Clear(*this, rectCount, rects, flags, colour, z, stencil);
        return D3D_OK;
    }
    Level& level = *mRenderTargets[0]->level;
    // Without a drawing side only a whole-target clear of a 4-byte format is written, and only if
    // the level already has data. Other clears are checked and counted but change no texel.
    if ((flags & D3DCLEAR_TARGET) && rectCount == 0 && !level.data.empty() && FormatBytesPerTexel(mRenderTargets[0]->desc.Format) == 4) {
        for (size_t i = 0; i + 4 <= level.data.size(); i += 4) std::memcpy(&level.data[i], &colour, 4);
    }
    return D3D_OK;
}

// ---- targets ----

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    std::lock_guard guard(mLock);
    if (!surface) return Invalid("GetBackBuffer without an output pointer");
    *surface = nullptr;
    // Any index below BackBufferCount is accepted, and each gives the same surface, as the device
    // keeps just one.
    if (swapChain != 0 || index >= mPresent.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO)
        return Invalid("GetBackBuffer(%u, %u): no such back buffer", swapChain, index);
    // The caller now owns a reference and has to release it before Reset, which refuses while it
    // is held.
    mBackBuffer->refs.fetch_add(1);
    *surface = mBackBuffer;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    std::lock_guard guard(mLock);
    if (!surface) return Invalid("GetDepthStencilSurface without an output pointer");
    *surface = nullptr;
    // Having no depth surface is a normal state, so this answer is not recorded as an error.
    if (!mDepthStencil) return D3DERR_NOTFOUND;
    mDepthStencil->CountedObject()->refs.fetch_add(1);
    *surface = mDepthStencil;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    std::lock_guard guard(mLock);
    if (!surface) return Invalid("GetRenderTarget without an output pointer");
    *surface = nullptr;
    if (index >= 4) return Invalid("GetRenderTarget(%u)", unsigned(index));
    if (!mRenderTargets[index]) return D3DERR_NOTFOUND;
    mRenderTargets[index]->CountedObject()->refs.fetch_add(1);
    *surface = mRenderTargets[index];
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    std::lock_guard guard(mLock);
    CheckThread("SetRenderTarget");
    // Target 0 exists even if the caps name no simultaneous targets, and the array holds four, so
    // a larger caps value does not extend the range.
    if (index >= std::max<DWORD>(1, mAdapter.caps.NumSimultaneousRTs) || index >= 4)
        return Invalid("SetRenderTarget(%u): the device has %u render targets", unsigned(index), unsigned(mAdapter.caps.NumSimultaneousRTs));
    HRESULT hr;
    Surface* s = AsSurface(surface, "SetRenderTarget", &hr);
    if (FAILED(hr)) return hr;
    if (index == 0 && !s) return Invalid("SetRenderTarget(0, null): render target 0 cannot be empty");
    if (s && !(s->desc.Usage & D3DUSAGE_RENDERTARGET)) return Invalid("SetRenderTarget: the surface is not a render target");
    Surface* old = mRenderTargets[index];
    // The binding is a bare pointer and takes no reference. ReleaseObject and Unbind together keep
    // the memory of a released surface until the slot changes.
    mRenderTargets[index] = s;
    Unbind(old);
    if (index == 0) {
        // A new target 0 resets viewport and scissor to its full size, so a caller that wants a
        // smaller area has to set it after this call, not before. Targets 1 to 3 leave both alone.
        mViewport = D3DVIEWPORT9{0, 0, s->desc.Width, s->desc.Height, 0.0f, 1.0f};
        mScissor = RECT{0, 0, int32_t(s->desc.Width), int32_t(s->desc.Height)};
    }
    ++mStats.renderTargetSets;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    std::lock_guard guard(mLock);
    CheckThread("SetDepthStencilSurface");
    HRESULT hr;
    Surface* s = AsSurface(surface, "SetDepthStencilSurface", &hr);
    if (FAILED(hr)) return hr;
    if (s && !(s->desc.Usage & D3DUSAGE_DEPTHSTENCIL)) return Invalid("SetDepthStencilSurface: the surface is not a depth-stencil surface");
    Surface* old = mDepthStencil;
    // Null is allowed and means no depth surface. Whether the size fits the render target is not
    // asked here but at the next clear or draw, so the two can be changed in either order.
    mDepthStencil = s;
    Unbind(old);
    ++mStats.depthStencilSets;
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    std::lock_guard guard(mLock);
    CheckThread("SetViewport");
    if (!viewport) return Invalid("SetViewport without a viewport");
    Surface* rt = mRenderTargets[0];
    // The sums are made in 64 bits so that a large X plus Width cannot wrap round and pass.
    if (uint64_t(viewport->X) + viewport->Width > rt->desc.Width ||
        uint64_t(viewport->Y) + viewport->Height > rt->desc.Height || viewport->Width == 0 || viewport->Height == 0)
        return Invalid("SetViewport: (%u,%u) %ux%u is outside the %ux%u render target", unsigned(viewport->X),
                       unsigned(viewport->Y), unsigned(viewport->Width), unsigned(viewport->Height), rt->desc.Width,
                       rt->desc.Height);
    // Written as a negated condition so that a NaN depth, for which each comparison is false, is
    // refused too.
    if (!(viewport->MinZ >= 0.0f && viewport->MaxZ <= 1.0f && viewport->MinZ <= viewport->MaxZ))
        return Invalid("SetViewport: depth range %g..%g", double(viewport->MinZ), double(viewport->MaxZ));
    mViewport = *viewport;
    ++mStats.viewportSets;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    std::lock_guard guard(mLock);
    if (!viewport) return Invalid("GetViewport without a record");
    *viewport = mViewport;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    std::lock_guard guard(mLock);
    CheckThread("SetScissorRect");
    if (!rect) return Invalid("SetScissorRect without a rectangle");
    if (rect->left > rect->right || rect->top > rect->bottom)
        return Invalid("SetScissorRect: (%d,%d)-(%d,%d) is inverted", rect->left, rect->top, rect->right, rect->bottom);
    mScissor = *rect;
    return D3D_OK;
}

// Every check comes before the copy, so a refused call changes no texel. With a drawing side the
// work is handed over after the checks; otherwise the copy is made here on the stored level data.
HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
    std::lock_guard guard(mLock);
    CheckThread("StretchRect");
    HRESULT hr;
    Surface* src = AsSurface(source, "StretchRect", &hr);
    if (FAILED(hr)) return hr;
    Surface* dst = AsSurface(dest, "StretchRect", &hr);
    if (FAILED(hr)) return hr;
    if (!src || !dst) return Invalid("StretchRect needs two surfaces");
    if (src == dst) return Invalid("StretchRect from a surface onto itself");
    if (!(dst->desc.Usage & D3DUSAGE_RENDERTARGET)) return Invalid("StretchRect: the destination is not a render target");
    if (src->desc.Pool != D3DPOOL_DEFAULT || dst->desc.Pool != D3DPOOL_DEFAULT)
        return Invalid("StretchRect works on default-pool surfaces only");
    if (filter > D3DTEXF_LINEAR) return Invalid("StretchRect: filter %u", unsigned(filter));
    // A null rectangle means the whole surface. The test for negative edges has to precede the
    // casts to unsigned, and empty or inverted rectangles are refused.
    auto inside = [](const RECT* r, const Surface* s) {
        return !r || (r->left >= 0 && r->top >= 0 && r->left < r->right && r->top < r->bottom &&
                      uint32_t(r->right) <= s->desc.Width && uint32_t(r->bottom) <= s->desc.Height);
    };
    if (!inside(sourceRect, src) || !inside(destRect, dst)) return Invalid("StretchRect: a rectangle is outside its surface");
    if (mDrawing) {
        mDrawing->StretchRect(*this, src, sourceRect, dst, destRect, filter);
        ++mStats.stretchRects;
        return D3D_OK;
    }
    // A whole-surface copy between surfaces of one format carries the texels: copied between equal
    // sizes, else stretched by nearest texel (for either filter); other copies are only checked.
    if (!sourceRect && !destRect && src->desc.Format == dst->desc.Format && !src->level->data.empty()) {
        if (src->desc.Width == dst->desc.Width && src->desc.Height == dst->desc.Height) {
            // Equal format and size mean an equal layout, so the whole store can be taken over at
            // once.
            dst->level->data = src->level->data;
        } else if (const uint32_t texel = FormatBytesPerTexel(src->desc.Format); texel > 0) {
            const Level& from = *src->level;
            Level& to = *dst->level;
            uint8_t* out = to.Data();
            for (uint32_t y = 0; y < to.height; ++y) {
                // Nearest texel, rounded down: stretching 2 rows to 4 reads rows 0, 0, 1, 1. The
                // 64-bit product cannot overflow before the division.
                const uint32_t sy = uint32_t(uint64_t(y) * from.height / to.height);
                for (uint32_t x = 0; x < to.width; ++x) {
                    const uint32_t sx = uint32_t(uint64_t(x) * from.width / to.width);
                    std::memcpy(out + uint64_t(y) * to.rowPitch + uint64_t(x) * texel,
                                from.data.data() + uint64_t(sy) * from.rowPitch + uint64_t(sx) * texel, texel);
                }
            }
        }
    }
    ++mStats.stretchRects;
    return D3D_OK;
}

// The device-to-memory copy. The destination must be in system memory and match the source in size
// and format, since nothing is converted or scaled.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* dest) {
    std::lock_guard guard(mLock);
    CheckThread("GetRenderTargetData");
    HRESULT hr;
    Surface* src = AsSurface(renderTarget, "GetRenderTargetData", &hr);
    if (FAILED(hr)) return hr;
    Surface* dst = AsSurface(dest, "GetRenderTargetData", &hr);
    if (FAILED(hr)) return hr;
    if (!src || !dst) return Invalid("GetRenderTargetData needs two surfaces");
    if (!(src->desc.Usage & D3DUSAGE_RENDERTARGET)) return Invalid("GetRenderTargetData: the source is not a render target");
    if (src->desc.MultiSampleType != D3DMULTISAMPLE_NONE) return Invalid("GetRenderTargetData from a multisampled surface");
    if (dst->desc.Pool != D3DPOOL_SYSTEMMEM) return Invalid("GetRenderTargetData: the destination is not in system memory");
    if (src->desc.Width != dst->desc.Width || src->desc.Height != dst->desc.Height || src->desc.Format != dst->desc.Format)
        return Invalid("GetRenderTargetData: the surfaces differ in size or format");
    // The drawing side has to bring its pixels into src's level first, because the copy below
    // reads only that level.
    if (mDrawing) mDrawing->ReadBack(*this, src);
    ++dst->level->version;
    // A source without stored data counts as zeros, so the destination is cleared and keeps none
    // of its old content.
    if (src->level->data.empty()) {
        std::fill(dst->level->Data(), dst->level->Data() + dst->level->bytes, 0);
    } else {
        dst->level->data = src->level->data;
    }
    return D3D_OK;
}

// ---- states ----

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    std::lock_guard guard(mLock);
    CheckThread("SetRenderState");
    if (!IsValidRenderState(state)) return Invalid("SetRenderState: render state %u does not exist", unsigned(state));
    if (state == D3DRS_POINTSIZE && value == D3DFMT_INST) {
        // The instancing switch: a probe the card answers, not a state.
        return mAcceptInstancing ? D3D_OK : D3DERR_INVALIDCALL;
    }
    ++mStats.renderStateSets;
    ++mStats.renderStateSetsByState[state];
    // Compares with the old value, so it has to come before the store. The gap between sets and
    // changes shows how many calls were redundant.
    if (mRenderStates[state] != value) ++mStats.renderStateChanges;
    mRenderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    std::lock_guard guard(mLock);
    if (!IsValidRenderState(state) || !value) return Invalid("GetRenderState: render state %u", unsigned(state));
    *value = mRenderStates[state];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    std::lock_guard guard(mLock);
    CheckThread("SetSamplerState");
    // Sampler numbers are not array indices; SamplerSlot turns them into a slot and gives a
    // negative value for a number that does not exist.
    int slot = SamplerSlot(sampler);
    if (slot < 0) return Invalid("SetSamplerState: sampler %u does not exist", unsigned(sampler));
    if (type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET)
        return Invalid("SetSamplerState: sampler state %u does not exist", unsigned(type));
    mSamplerStates[slot][type] = value;
    ++mStats.samplerStateSets;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    std::lock_guard guard(mLock);
    int slot = SamplerSlot(sampler);
    if (slot < 0 || type < D3DSAMP_ADDRESSU || type > D3DSAMP_DMAPOFFSET || !value)
        return Invalid("GetSamplerState(%u, %u)", unsigned(sampler), unsigned(type));
    *value = mSamplerStates[slot][type];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    std::lock_guard guard(mLock);
    CheckThread("SetTexture");
    int slot = SamplerSlot(sampler);
    if (slot < 0) return Invalid("SetTexture: sampler %u does not exist", unsigned(sampler));
    Object* object = ObjectOf(texture);
    // A non-null texture whose cast gave null comes from another implementation. Testing object
    // alone would let it through as if the sampler were being cleared.
    if (texture && (!object || object->device != this)) return Invalid("SetTexture: the texture is not one of this device's");
    if (object && object->released) return Invalid("SetTexture(%u) of a released %s", unsigned(sampler), KindName(object->kind));
    Object* old = mTextureObjects[slot];
    mTextures[slot] = texture;
    mTextureObjects[slot] = object;
    // Setting the same texture again skips the scan. The new pointers are stored first because
    // Unbind looks through the slots.
    if (old != object) Unbind(old);
    ++mStats.textureSets;
    return D3D_OK;
}

// ---- shaders ----

namespace {

// Checks shader byte code and copies it, so the caller may free its own memory afterwards. The
// interface passes no length, so the size is found by walking the code itself, with SIZE_MAX as no
// limit.
HRESULT ReadShader(Device* device, const DWORD* function, bool vertex, std::vector<uint8_t>* code) {
    const char* call = vertex ? "CreateVertexShader" : "CreatePixelShader";
    if (!function) return device->Invalid("%s without byte code", call);
    size_t size = ShaderBlobSize(function, SIZE_MAX);
    ShaderBlob blob;
    std::string error;
    if (size == 0 || !ReadShaderBlob(function, size, &blob, &error))
        return device->Invalid("%s: %s", call, error.empty() ? "not a shader blob" : error.c_str());
    // The high word of the version token names the shader kind: 0xFFFE0300 is a vertex shader,
    // 0xFFFF0300 a pixel shader. This catches code handed to the wrong create call.
    bool isVertex = (blob.version & 0xFFFF0000u) == 0xFFFE0000u;
    bool isPixel = (blob.version & 0xFFFF0000u) == 0xFFFF0000u;
    if ((vertex && !isVertex) || (!vertex && !isPixel))
        return device->Invalid("%s: the byte code is for the other shader kind (version 0x%08X)", call, unsigned(blob.version));
    const auto* bytes = reinterpret_cast<const uint8_t*>(function);
    code->assign(bytes, bytes + size);
    return D3D_OK;
}

} // namespace

HRESULT Device::CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** shader) {
    std::lock_guard guard(mLock);
    CheckThread("CreateVertexShader");
    if (!shader) return Invalid("CreateVertexShader without an output pointer");
    *shader = nullptr;
    std::vector<uint8_t> code;
    // The output is null by now, so a caller that ignores the failure code finds no stale pointer.
    HRESULT hr = ReadShader(this, function, true, &code);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<VertexShader>();
    object->kind = Kind::VertexShader;
    object->pool = D3DPOOL_MANAGED;
    object->code = std::move(code);
    *shader = Register(std::move(object));
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** shader) {
    std::lock_guard guard(mLock);
    CheckThread("CreatePixelShader");
    if (!shader) return Invalid("CreatePixelShader without an output pointer");
    *shader = nullptr;
    std::vector<uint8_t> code;
    HRESULT hr = ReadShader(this, function, false, &code);
    if (FAILED(hr)) return hr;
    auto object = std::make_unique<PixelShader>();
    object->kind = Kind::PixelShader;
    object->pool = D3DPOOL_MANAGED;
    object->code = std::move(code);
    *shader = Register(std::move(object));
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    std::lock_guard guard(mLock);
    CheckThread("SetVertexShader");
    // The cast refuses shaders of other implementations and the device test those of a second
    // device; null is accepted and unbinds the shader.
    auto* s = shader ? dynamic_cast<VertexShader*>(shader) : nullptr;
    if (shader && (!s || s->device != this)) return Invalid("SetVertexShader: not one of this device's shaders");
    if (s && s->released) return Invalid("SetVertexShader of a released shader");
    mVertexShader = s;
    ++mStats.vertexShaderSets;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    std::lock_guard guard(mLock);
    CheckThread("SetPixelShader");
    auto* s = shader ? dynamic_cast<PixelShader*>(shader) : nullptr;
    if (shader && (!s || s->device != this)) return Invalid("SetPixelShader: not one of this device's shaders");
    if (s && s->released) return Invalid("SetPixelShader of a released shader");
    mPixelShader = s;
    ++mStats.pixelShaderSets;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT start, const float* data, UINT count) {
    std::lock_guard guard(mLock);
    CheckThread("SetVertexShaderConstantF");
    size_t registers = mVsConstants.size() / 4;
    // The 64-bit sum keeps a large start from wrapping. With 256 registers, start 250 allows a
    // count of 6 and refuses 7.
    if (!data || uint64_t(start) + count > registers)
        return Invalid("SetVertexShaderConstantF: registers %u..%u of %zu", start, start + count, registers);
    std::memcpy(&mVsConstants[size_t(start) * 4], data, size_t(count) * 16);
    ++mStats.vertexConstantSets;
    mStats.vertexConstantRegisters += count;
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT start, const float* data, UINT count) {
    std::lock_guard guard(mLock);
    CheckThread("SetPixelShaderConstantF");
    // The limit follows the shader model in the caps, 224 registers from version 3 and 32 below,
    // while the store has room for 224 either way.
    size_t registers = D3DSHADER_VERSION_MAJOR(mAdapter.caps.PixelShaderVersion) >= 3 ? 224 : 32;
    if (!data || uint64_t(start) + count > registers)
        return Invalid("SetPixelShaderConstantF: registers %u..%u of %zu", start, start + count, registers);
    std::memcpy(&mPsConstants[size_t(start) * 4], data, size_t(count) * 16);
    ++mStats.pixelConstantSets;
    mStats.pixelConstantRegisters += count;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) {
    std::lock_guard guard(mLock);
    if (!data || uint64_t(start) + count > 16) return Invalid("SetVertexShaderConstantB: registers %u..%u of 16", start, start + count);
    // A boolean register takes one BOOL, not four values as a float register does.
    std::memcpy(&mVsBool[start], data, size_t(count) * sizeof(BOOL));
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) {
    std::lock_guard guard(mLock);
    if (!data || uint64_t(start) + count > 16) return Invalid("SetPixelShaderConstantB: registers %u..%u of 16", start, start + count);
    std::memcpy(&mPsBool[start], data, size_t(count) * sizeof(BOOL));
    return D3D_OK;
}

// ---- vertex input ----

HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** decl) {
    std::lock_guard guard(mLock);
    CheckThread("CreateVertexDeclaration");
    if (!decl || !elements) return Invalid("CreateVertexDeclaration without elements or output pointer");
    *decl = nullptr;
    auto object = std::make_unique<Declaration>();
    constexpr int kMaxElements = 64;
    bool ended = false;
    // Runs to kMaxElements inclusive, so 64 elements followed by the end marker are accepted. The
    // marker is tested first, since its other fields would not pass the checks below.
    for (int i = 0; i <= kMaxElements; ++i) {
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF) {
            ended = true;
            break;
        }
        if (e.Stream >= 16) return Invalid("CreateVertexDeclaration: element %d names stream %u", i, unsigned(e.Stream));
        uint32_t bytes = DeclTypeBytes(e.Type);
        if (bytes == 0) return Invalid("CreateVertexDeclaration: element %d has type %u", i, unsigned(e.Type));
        if (e.Usage > D3DDECLUSAGE_SAMPLE) return Invalid("CreateVertexDeclaration: element %d has usage %u", i, unsigned(e.Usage));
        if (e.Offset % 4) return Invalid("CreateVertexDeclaration: element %d at offset %u is not 4-aligned", i, unsigned(e.Offset));
        object->elements.push_back(e);
        // Keeps the furthest byte read in each stream. A FLOAT3 at offset 0 and a FLOAT2 at 12
        // give 20. CheckStreams uses this to see whether the last vertex fits the buffer, and 0
        // marks a stream the declaration does not use.
        object->streamEnd[e.Stream] = std::max<uint32_t>(object->streamEnd[e.Stream], uint32_t(e.Offset) + bytes);
    }
    if (!ended) return Invalid("CreateVertexDeclaration: no end marker within %d elements", kMaxElements);
    object->kind = Kind::Declaration;
    object->pool = D3DPOOL_MANAGED;
    *decl = Register(std::move(object));
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) {
    std::lock_guard guard(mLock);
    CheckThread("SetVertexDeclaration");
    auto* d = decl ? dynamic_cast<Declaration*>(decl) : nullptr;
    if (decl && (!d || d->device != this)) return Invalid("SetVertexDeclaration: not one of this device's declarations");
    if (d && d->released) return Invalid("SetVertexDeclaration of a released declaration");
    mDeclaration = d;
    // Declaration and FVF replace each other: setting one clears the other. Setting null here
    // leaves the FVF as it is, and SetFVF(0) likewise leaves the declaration.
    if (d) mFvf = 0;
    ++mStats.declarationSets;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    std::lock_guard guard(mLock);
    CheckThread("SetFVF");
    mFvf = fvf;
    if (fvf) mDeclaration = nullptr;
    ++mStats.declarationSets;
    return D3D_OK;
}

HRESULT Device::SetClipPlane(DWORD index, const float* plane) {
    std::lock_guard guard(mLock);
    CheckThread("SetClipPlane");
    if (index >= 6 || !plane) return Invalid("SetClipPlane(%u, %p)", unsigned(index), static_cast<const void*>(plane));
    std::copy(plane, plane + 4, mClipPlanes[index]);
    return D3D_OK;
}

HRESULT Device::GetClipPlane(DWORD index, float* plane) {
    std::lock_guard guard(mLock);
    CheckThread("GetClipPlane");
    if (index >= 6 || !plane) return Invalid("GetClipPlane(%u, %p)", unsigned(index), static_cast<const void*>(plane));
    std::copy(mClipPlanes[index], mClipPlanes[index] + 4, plane);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    std::lock_guard guard(mLock);
    CheckThread("SetStreamSource");
    // The caps decide the number of streams, held between 1 and the 16 the device stores.
    if (stream >= std::min<DWORD>(16, std::max<DWORD>(1, mAdapter.caps.MaxStreams)))
        return Invalid("SetStreamSource: stream %u does not exist", stream);
    auto* vb = buffer ? dynamic_cast<VertexBuffer*>(buffer) : nullptr;
    if (buffer && (!vb || vb->device != this)) return Invalid("SetStreamSource: not one of this device's buffers");
    if (vb && vb->released) return Invalid("SetStreamSource(%u) of a released vertex buffer", stream);
    if (vb && offset % 4) return Invalid("SetStreamSource: offset %u is not 4-aligned", offset);
    // An offset equal to the length is accepted here; a draw that would read from it is refused by
    // CheckStreams.
    if (vb && offset > vb->store.length) return Invalid("SetStreamSource: offset %u past the %u-byte buffer", offset, vb->store.length);
    if (mAdapter.caps.MaxStreamStride && stride > mAdapter.caps.MaxStreamStride)
        return Invalid("SetStreamSource: stride %u above the device's %u", stride, unsigned(mAdapter.caps.MaxStreamStride));
    VertexBuffer* old = mStreams[stream].buffer;
    // The frequency is left as it was, so an instancing setting outlives a change of buffer and
    // has to be put back with SetStreamSourceFreq.
    mStreams[stream].buffer = vb;
    mStreams[stream].offset = offset;
    mStreams[stream].stride = stride;
    if (old != vb) Unbind(old);
    ++mStats.streamSourceSets;
    return D3D_OK;
}

HRESULT Device::SetStreamSourceFreq(UINT stream, UINT setting) {
    std::lock_guard guard(mLock);
    CheckThread("SetStreamSourceFreq");
    if (stream >= 16) return Invalid("SetStreamSourceFreq: stream %u does not exist", stream);
    // The two top bits are flags and the other 30 a number: an instance count with indexed data, a
    // divisor with instance data. 0x40000064 on stream 0 asks for 100 instances.
    UINT flags = setting & (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA);
    UINT count = setting & 0x3FFFFFFFu;
    if (flags == (D3DSTREAMSOURCE_INDEXEDDATA | D3DSTREAMSOURCE_INSTANCEDATA))
        return Invalid("SetStreamSourceFreq: indexed and instance data at once (0x%08X)", setting);
    // Refusing 0 here is what lets CheckStreams divide by the stored number and subtract 1 from
    // the instance count.
    if (count == 0) return Invalid("SetStreamSourceFreq: a frequency of 0 (0x%08X)", setting);
    if (stream == 0 && (flags & D3DSTREAMSOURCE_INSTANCEDATA)) return Invalid("SetStreamSourceFreq: stream 0 cannot hold instance data");
    mStreams[stream].frequency = setting;
    ++mStats.streamFrequencySets;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* indices) {
    std::lock_guard guard(mLock);
    CheckThread("SetIndices");
    auto* ib = indices ? dynamic_cast<IndexBuffer*>(indices) : nullptr;
    if (indices && (!ib || ib->device != this)) return Invalid("SetIndices: not one of this device's buffers");
    if (ib && ib->released) return Invalid("SetIndices of a released index buffer");
    IndexBuffer* old = mIndices;
    mIndices = ib;
    if (old != ib) Unbind(old);
    ++mStats.indexBufferSets;
    return D3D_OK;
}

// ---- draws ----

uint32_t Device::StreamEnd(UINT stream) const {
    if (mDeclaration) return mDeclaration->streamEnd[stream];
    return stream == 0 && mFvf ? std::max<uint32_t>(mStreams[0].stride, 1) : 0;
}

// The checks shared by the four draw calls. Refusing 0 primitives also guarantees at least one
// vertex, which the last-vertex sum in CheckStreams depends on.
HRESULT Device::CheckDrawCommon(const char* call, D3DPRIMITIVETYPE type, UINT primitiveCount) {
    CheckThread(call);
    if (!mInScene) return Invalid("%s outside BeginScene/EndScene", call);
    // Asking for the vertices of one primitive doubles as the test for a known primitive type.
    if (VerticesForPrimitives(type, 1) == 0) return Invalid("%s: primitive type %u does not exist", call, unsigned(type));
    if (primitiveCount == 0) return Invalid("%s of 0 primitives", call);
    if (mAdapter.caps.MaxPrimitiveCount && primitiveCount > mAdapter.caps.MaxPrimitiveCount)
        return Invalid("%s of %u primitives, above the device's %u", call, primitiveCount, unsigned(mAdapter.caps.MaxPrimitiveCount));
    if (!mDeclaration && mFvf == 0) return Invalid("%s without a vertex declaration or FVF", call);
    if (!CheckTargets(call)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Checks that each stream in use has a buffer long enough for the last element the draw reads.
// vertexCount and instances must be at least 1, or the subtractions wrap.
HRESULT Device::CheckStreams(const char* call, uint64_t vertexStart, uint64_t vertexCount, uint64_t instances) {
    for (UINT s = 0; s < 16; ++s) {
        uint32_t end = StreamEnd(s);
        if (end == 0) continue;
        const StreamBinding& b = mStreams[s];
        if (!b.buffer) return Invalid("%s: stream %u has no vertex buffer", call, s);
        uint64_t last;
        if (b.frequency & D3DSTREAMSOURCE_INSTANCEDATA) {
            uint64_t divisor = b.frequency & 0x3FFFFFFFu;
            // Instance data advances once every divisor instances: 10 instances with a divisor of
            // 4 use elements 0 to 2, so last is 13 / 4 - 1 = 2.
            last = (instances + divisor - 1) / divisor - 1;
        } else {
            last = vertexStart + vertexCount - 1;
        }
        // The last element needs only its used bytes, not a full stride. Offset 0, last 2, stride
        // 32 and end 20 need 84 bytes, not 96.
        uint64_t need = uint64_t(b.offset) + last * b.stride + end;
        if (need > b.buffer->store.length)
            return Invalid("%s: stream %u reads bytes up to %llu of a %u-byte vertex buffer", call, s,
                           static_cast<unsigned long long>(need), b.buffer->store.length);
    }
    return D3D_OK;
}

void Device::CountDraw(UINT primitiveCount, uint64_t instances) {
    ++mStats.draws;
    // A draw of one instance still counts as instanced if stream 0 has the indexed-data flag.
    if (instances > 1 || (mStreams[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA)) {
        ++mStats.instancedDraws;
        mStats.instances += instances;
    }
    mStats.primitives += uint64_t(primitiveCount) * instances;
    mPrimitivesTotal += uint64_t(primitiveCount) * instances;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    std::lock_guard guard(mLock);
    const char* call = "DrawPrimitive";
    HRESULT hr = CheckDrawCommon(call, type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (mStreams[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA) return Invalid("%s with instancing on: instancing needs an indexed draw", call);
    hr = CheckStreams(call, startVertex, VerticesForPrimitives(type, primitiveCount), 1);
    if (FAILED(hr)) return hr;
    // Counting and drawing come after every check, so a refused draw leaves neither statistics nor
    // pixels behind. The other draws keep the same order.
    CountDraw(primitiveCount, 1);
    if (mDrawing) {
        DrawCall draw;
        draw.type = type;
        draw.primitiveCount = primitiveCount;
        draw.startVertex = startVertex;
        mDrawing->Draw(*this, draw);
    }
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minVertexIndex,
                                     UINT numVertices, UINT startIndex, UINT primitiveCount) {
    std::lock_guard guard(mLock);
    const char* call = "DrawIndexedPrimitive";
    HRESULT hr = CheckDrawCommon(call, type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!mIndices) return Invalid("%s without an index buffer", call);
    if (numVertices == 0) return Invalid("%s over 0 vertices", call);
    // The sum is signed and in 64 bits because the base may be negative: base -5 with minimum
    // index 8 starts at vertex 3 and is allowed.
    int64_t firstVertex = int64_t(baseVertexIndex) + minVertexIndex;
    if (firstVertex < 0) return Invalid("%s: base vertex %d + minimum index %u is negative", call, baseVertexIndex, minVertexIndex);
    uint32_t indexBytes = mIndices->format == D3DFMT_INDEX32 ? 4 : 2;
    uint64_t indexCount = VerticesForPrimitives(type, primitiveCount);
    // Whole indices only; an odd byte at the end of the buffer does not count.
    uint64_t available = mIndices->store.length / indexBytes;
    if (uint64_t(startIndex) + indexCount > available)
        return Invalid("%s: indices %u..%llu past the %llu of the index buffer", call, startIndex,
                       static_cast<unsigned long long>(startIndex + indexCount), static_cast<unsigned long long>(available));
    uint64_t instances = 1;
    // The instance count comes from stream 0; the other streams only say how often they advance.
    if (mStreams[0].frequency & D3DSTREAMSOURCE_INDEXEDDATA) instances = mStreams[0].frequency & 0x3FFFFFFFu;
    hr = CheckStreams(call, uint64_t(firstVertex), numVertices, instances);
    if (FAILED(hr)) return hr;
    // Reads each index the draw uses, so the cost grows with the index count. The indices are
    // compared without the base, as the vertex range is given that way: minimum 10 with 4 vertices
    // accepts 10 to 13.
    if (!mIndices->store.data.empty()) {
        const uint8_t* data = mIndices->store.data.data() + size_t(startIndex) * indexBytes;
        for (uint64_t i = 0; i < indexCount; ++i) {
            uint32_t v;
            if (indexBytes == 2) {
                uint16_t v16;
                std::memcpy(&v16, data + i * 2, 2);
                v = v16;
            } else {
                std::memcpy(&v, data + i * 4, 4);
            }
            if (v < minVertexIndex || uint64_t(v) >= uint64_t(minVertexIndex) + numVertices)
                return Invalid("%s: index %u at position %llu is outside the draw's vertex range %u..%u", call, v,
                               static_cast<unsigned long long>(startIndex + i), minVertexIndex,
                               minVertexIndex + numVertices - 1);
        }
    } else if (minVertexIndex > 0) {
        return Invalid("%s: index 0 (never written) is outside the draw's vertex range from %u", call, minVertexIndex);
    }
    CountDraw(primitiveCount, instances);
    ++mStats.indexedDraws;
    if (mDrawing) {
        DrawCall draw;
        draw.type = type;
        draw.primitiveCount = primitiveCount;
        draw.indexed = true;
        draw.baseVertex = baseVertexIndex;
        draw.minIndex = minVertexIndex;
        draw.numVertices = numVertices;
        draw.startIndex = startIndex;
        draw.instances = instances;
        mDrawing->Draw(*this, draw);
    }
    return D3D_OK;
}

// The vertices come straight from the caller's memory. No length is passed with them, so no bounds
// can be checked, and the pointer has to stay valid only during the call.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
    std::lock_guard guard(mLock);
    const char* call = "DrawPrimitiveUP";
    HRESULT hr = CheckDrawCommon(call, type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!vertices || stride == 0) return Invalid("%s without vertices or stride", call);
    // A frequency of 1 means no instancing; user memory cannot be combined with it.
    if (mStreams[0].frequency != 1) return Invalid("%s with a stream frequency set", call);
    CountDraw(primitiveCount, 1);
    ++mStats.userDraws;
    if (mDrawing) {
        DrawCall draw;
        draw.type = type;
        draw.primitiveCount = primitiveCount;
        draw.numVertices = UINT(VerticesForPrimitives(type, primitiveCount));
        draw.userVertices = vertices;
        draw.userStride = stride;
        mDrawing->Draw(*this, draw);
    }
    // Direct3D 9 leaves stream 0 empty after such a draw, so the whole binding is reset. A caller
    // must set its buffer again before the next buffered draw. This comes after Draw, and the slot
    // is cleared before Unbind scans it.
    VertexBuffer* old = mStreams[0].buffer;
    mStreams[0] = StreamBinding{};
    Unbind(old);
    return D3D_OK;
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minVertexIndex, UINT numVertices,
                                       UINT primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                       const void* vertices, UINT stride) {
    std::lock_guard guard(mLock);
    const char* call = "DrawIndexedPrimitiveUP";
    HRESULT hr = CheckDrawCommon(call, type, primitiveCount);
    if (FAILED(hr)) return hr;
    if (!vertices || !indices || stride == 0 || numVertices == 0) return Invalid("%s without vertices, indices or stride", call);
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return Invalid("%s: index format %u", call, unsigned(indexFormat));
    if (mStreams[0].frequency != 1) return Invalid("%s with a stream frequency set", call);
    uint64_t count = VerticesForPrimitives(type, primitiveCount);
    const auto* data = static_cast<const uint8_t*>(indices);
    // The same range check as in DrawIndexedPrimitive, on the caller's array. memcpy is used
    // because that memory need not be aligned for 2-byte or 4-byte reads.
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t v;
        if (indexFormat == D3DFMT_INDEX16) {
            uint16_t v16;
            std::memcpy(&v16, data + i * 2, 2);
            v = v16;
        } else {
            std::memcpy(&v, data + i * 4, 4);
        }
        if (v < minVertexIndex || uint64_t(v) >= uint64_t(minVertexIndex) + numVertices)
            return Invalid("%s: index %u at position %llu is outside the vertex range %u..%u", call, v,
                           static_cast<unsigned long long>(i), minVertexIndex, minVertexIndex + numVertices - 1);
    }
    CountDraw(primitiveCount, 1);
    ++mStats.userDraws;
    // Counts as both a user and an indexed draw, so the two statistics overlap.
    ++mStats.indexedDraws;
    if (mDrawing) {
        DrawCall draw;
        draw.type = type;
        draw.primitiveCount = primitiveCount;
        draw.indexed = true;
        draw.minIndex = minVertexIndex;
        draw.numVertices = numVertices;
        draw.userVertices = vertices;
        draw.userStride = stride;
        draw.userIndices = indices;
        draw.userIndexFormat = indexFormat;
        mDrawing->Draw(*this, draw);
    }
    VertexBuffer* oldStream = mStreams[0].buffer;
    IndexBuffer* oldIndices = mIndices;
    // Both stream 0 and the index buffer are empty after this call. Both slots are cleared before
    // either old buffer goes to Unbind, which frees the memory of one released while it was bound.
    mStreams[0] = StreamBinding{};
    mIndices = nullptr;
    Unbind(oldStream);
    Unbind(oldIndices);
    return D3D_OK;
}

} // namespace host::d3d9::null
