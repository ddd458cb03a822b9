/*
 * Runs the renderer's display from start-up to shutdown on two threads. The render thread's
 * Startup waits until the main thread's RequestDevice moves mDeviceState to requested, then opens
 * the window, lists the modes and creates the device, which moves the state to ready and ends that
 * wait. From then on RenderFrame on the main thread builds frames, while the recorded begin and
 * end callbacks clear and present them on the render thread. Resets are marked in mResetPending
 * and carried out at a frame's end, held back by mBuildingFrame and mRenderingEnabled. Option
 * values pass between the shell's store and a whole VideoOptions record.
 */
#include "game/render/device/eDisplayConfig.h"
#include "game/render/device/draw/cRenderSort.h"

#include "game/core/format/bPrintf.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/render/device/assets/eTexturePack.h"
#include "game/render/device/eD3DBufferManager.h"
#include "game/render/device/eDeferredCommands.h"
#include "game/render/device/eRenderHooks.h"
#include "game/render/device/effects/eEffectsFrame.h"
#include "game/render/device/frame/eFrameProgram.h"
#include "game/render/device/states/eRenderStates.h"
#include "game/render/device/sprites/TemplateInstancedMesh.h"
#include "game/render/device/views/eFrameEnd.h"
#include "game/shell/GameWindow.h"
#include "game/shell/MouseState.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/RenderThread.h"
#include "game/shell/ShellStartup.h"
#include "host/Window.h"
#include "host/DebugOutput.h"
#include "host/Fatal.h"
#include "host/Thread.h"

#include <algorithm>
#include <cstring>

using namespace host::d3d9;

namespace {

// Offsets of the record without an option id: kept by the renderer.
constexpr int kUnnamedOffsets[] = {4, 8, 20, 48, 60, 128};

// Run counters touched from both threads. Relaxed order is enough because they are plain tallies:
// no other data is published through them.
std::atomic<uint32_t> gFramesHanded{0};
std::atomic<uint32_t> gFramesPresented{0};
std::atomic<uint32_t> gFramesLost{0};
// Makes the close request a one-time event; eResetRenderRunStats arms it again.
std::atomic<bool> gCloseSent{false};
std::atomic<uint32_t> gRenderSteps{0};
std::atomic<uint32_t> gStepsWithoutDevice{0};
std::atomic<uint32_t> gStepsInactive{0};
std::atomic<uint32_t> gStepsRenderingOff{0};

// The head must stay the first member: the record is handed on as &r.head together with the size
// of the whole struct, so both have to describe the same block.
struct FrameRecord {
    CommandRecord head;
    uint32_t frame;
    uint8_t padding[12];
};

void ExecuteBeginFrame(CommandRecord*)
{
    // With no device the callback does nothing, so a recorded frame can still be executed. The
    // clear sets depth to 1.0, the far plane, and stencil to 0 over the whole target.
    if (IDirect3DDevice9* device = gD3DDevice) {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
    }
}

// The display's part of the frame end: the present's count (and the close request of an unattended
// run), and a reset the main thread asked for.
void AfterPresent(int32_t result)
{
    // A failed present counts as lost and does not advance the presented count, so an unattended
    // run lasts until enough frames have really been presented.
    if (FAILED(result)) {
        gFramesLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t presented = gFramesPresented.fetch_add(1, std::memory_order_relaxed) + 1;
    // An unattended run ends by itself after its frames.
    const uint32_t closeAfter = GetCloseAfterFrames();
    // fetch_add gives the old value, hence the + 1 above: with closeAfter at 3, the third good
    // present gets 2 + 1 = 3 and asks for the close. Later presents also pass the >= test, but the
    // exchange then returns true and stops a second request. It stands last so that the flag is
    // not used up before the count is reached.
    if (closeAfter != 0 && presented >= closeAfter && !gCloseSent.exchange(true))
        PostCloseRequest();
}

// Returns true only when a reset was run, with its outcome in *result; otherwise *result is left
// as it was.
bool PendingReset(int32_t* result)
{
    eDisplayConfig& config = GetRenderDisplayConfig();
    // This comes before the pending test so that a window size that has just settled marks its
    // reset and gets it at the same frame's end, not one frame later.
    config.FollowWindowSize();
    if (config.mResetPending.load() == 0)
        return false;
    *result = config.ResetDevice();
    return true;
}

void ExecuteEndFrame(CommandRecord*)
{
    // Static, so the table outlives the call and is built once.
    static const eFrameEndHooks hooks{&AfterPresent, &PendingReset};
    EndFrame(gD3DDevice, &hooks);
}

bool SaveAccessibility(UINT action, void* record, UINT size)
{
    return SystemParametersInfoA(action, size, record, 0);
}

} // namespace

eDisplayConfig::eDisplayConfig(PCDisplayConfig& options) : mShell(options)
{
    const VideoOptions defaults = DefaultVideoOptions();
    // Words without an id have no entry in the shell's store, so they start from the defaults.
    // Without this, Record() would have nothing meaningful to put at these offsets.
    for (int offset : kUnnamedOffsets)
        mUnnamedWords.At(offset) = defaults.At(offset);
    mEngine = std::make_unique<D3DEngine>(nullptr);
    mEngine->mWindowed = uint8_t(mWindowed);
}

// After Shutdown mOwnsD3D is already false, so the Direct3D object is not released a second time
// here.
eDisplayConfig::~eDisplayConfig()
{
    SafeRelease(mWhiteTexture);
    if (mOwnsD3D)
        SafeRelease(mD3D);
}

// ---- options ----

int32_t eDisplayConfig::GetOption(int id) const
{
    return VideoOptionOffsetOf(id) == kOptionNowhere ? 0 : mShell.GetOption(id);
}

void eDisplayConfig::SetOption(int id, int32_t value)
{
    const int offset = VideoOptionOffsetOf(id);
    if (offset == kOptionNowhere)
        return;
    // Before BuildMaximumOptions has run there is no maximum and the value is stored as given;
    // InitDevice clamps the whole record once the card is known.
    if (id == 2 && mMaxOptions != nullptr)
        value = std::min(value, mMaxOptions->At(kVoAntiAliasing));
    // The value is stored before the side effects run. The gamma hook, for one, is passed no
    // value, so the new one has to be in the store by then.
    mShell.StoreOption(id, value);
    switch (id) {
    case 4:
        ApplyWorldDetail(value);
        break;
    case 11:
        eCallRenderHook(eRenderHook::SetGammaBrightness);
        break;
    case 25:
        mEngine->SetDamageTextures(value != 0);
        break;
    case 26:
        mShell.MapLevelToSubOptions(value);
        break;
    case 27:
        mShell.MapLevelToOption7(value);
        break;
    default:
        break;
    }
}

// Works on a copy of the full record and writes it back through StoreRecord, which runs no side
// effects. Going through SetOption instead would reach id 4 again and recurse.
void eDisplayConfig::ApplyWorldDetail(int32_t level)
{
    VideoOptions r = Record();
    ::ApplyWorldDetail(r, level);
    StoreRecord(r);
}

void eDisplayConfig::ApplyDetailOptions(const VideoOptions& options)
{
    SetOption(25, options.At(kVoCarDamage));
    SetOption(27, options.At(kVoCarEffects));
    SetOption(26, options.At(kVoWorldEffects));
    SetOption(4, options.At(kVoWorldDetail));
}

// Starts from the words without an id and lays the shell's current values over them. The result is
// a copy: changes to it take effect only through StoreRecord.
VideoOptions eDisplayConfig::Record() const
{
    VideoOptions r = mUnnamedWords;
    for (int id = 1; id <= 30; ++id) {
        const int offset = VideoOptionOffsetOf(id);
        // Ids with a negative offset have no word in the record and are skipped, both here and in
        // StoreRecord.
        if (offset >= 0)
            r.At(offset) = mShell.GetOption(id);
    }
    return r;
}

// The reverse of Record(). It stores values raw: nothing is lowered to the card's maximum and no
// side effect runs. A caller that needs the effects of the detail options runs ApplyDetailOptions
// as well.
void eDisplayConfig::StoreRecord(const VideoOptions& r)
{
    for (int id = 1; id <= 30; ++id) {
        const int offset = VideoOptionOffsetOf(id);
        if (offset >= 0)
            mShell.StoreOption(id, r.At(offset));
    }
    for (int offset : kUnnamedOffsets)
        mUnnamedWords.At(offset) = r.At(offset);
}

bool eDisplayConfig::IsMultiSampleSupported(uint32_t samples) const
{
    if (mD3D == nullptr)
        return false;
    // The depth format and both colour formats must all accept the sample count, since colour and
    // depth surfaces used together need matching multisampling. The answer also depends on
    // mWindowed. The cast works because the D3D enum's values equal the sample counts, for example
    // 4 for four samples.
    for (D3DFORMAT format : {D3DFMT_D24S8, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8})
        if (FAILED(mD3D->CheckDeviceMultiSampleType(mAdapter, D3DDEVTYPE_HAL, format, mWindowed,
                                                    D3DMULTISAMPLE_TYPE(samples), nullptr)))
            return false;
    return true;
}

bool eDisplayConfig::GetMaxAntiAliasLevel(int* level) const
{
    *level = AntiAliasLevelFrom(IsMultiSampleSupported(2), IsMultiSampleSupported(4), IsMultiSampleSupported(8));
    return *level > 0;
}

// Needs a chosen display mode, because the checks are made against that mode's adapter format.
// R32F must work as a render-target texture and also pair with a D24S8 depth buffer.
bool eDisplayConfig::IsR32FSupported() const
{
    const DisplayMode* mode = GetCurrentMode();
    if (mD3D == nullptr || mode == nullptr)
        return false;
    return SUCCEEDED(mD3D->CheckDeviceFormat(mAdapter, D3DDEVTYPE_HAL, mode->adapterFormat, D3DUSAGE_RENDERTARGET,
                                             D3DRTYPE_TEXTURE, D3DFMT_R32F)) &&
           SUCCEEDED(mD3D->CheckDepthStencilMatch(mAdapter, D3DDEVTYPE_HAL, mode->adapterFormat, D3DFMT_R32F,
                                                  D3DFMT_D24S8));
}

// Relies on earlier steps: InitDisplayModes fills mEngine->mCaps and SelectDisplayMode sets the
// current mode. Run before the mode is chosen, IsR32FSupported would return false and the maximum
// would be built as if the card had no such target.
void eDisplayConfig::BuildMaximumOptions()
{
    eDeviceAbilities a;
    a.r32fShadowTarget = IsR32FSupported();
    a.primitiveMiscCaps = mEngine->mCaps.PrimitiveMiscCaps;
    GetMaxAntiAliasLevel(&a.maxAntiAliasLevel);
    a.textureFilterCaps = mEngine->mCaps.TextureFilterCaps;
    a.sse2 = __builtin_cpu_supports("sse2");
    mMaxOptions = std::make_unique<VideoOptions>(::BuildMaximumOptions(a));
    mEngine->mR32FAAChecked = 0;
}

int eDisplayConfig::SelectDisplayMode(uint32_t width, uint32_t height, uint32_t refresh)
{
    // Uses the desktop aspect, so ReadDesktopAspect should have run first; InitDisplayModes does
    // that after listing the modes.
    const int index = ::SelectDisplayMode(mEngine->mModes, mDesktopAspect, width, height, refresh);
    mEngine->mCurrentMode = index;
    return index;
}

int eDisplayConfig::FindDisplayMode(uint32_t width, uint32_t height) const
{
    return ::FindDisplayMode(mEngine->mModes, width, height);
}

const DisplayMode* eDisplayConfig::GetCurrentMode() const
{
    const int index = mEngine->mCurrentMode;
    // An index outside the list, including a negative one, gives null, so callers must test the
    // result. The pointer refers into mModes and does not survive a rebuild of that list.
    return index >= 0 && index < int(mEngine->mModes.size()) ? &mEngine->mModes[size_t(index)] : nullptr;
}

float eDisplayConfig::ReadDesktopAspect()
{
    DEVMODEA mode;
    // An empty device name means the adapter has not been identified yet; null then asks for the
    // default display. If the call fails, the zeroed mode passes a size of 0 by 0 to
    // DesktopAspectOf.
    if (!EnumDisplaySettingsA(mAdapterIdentifier.DeviceName[0] != 0 ? mAdapterIdentifier.DeviceName : nullptr,
                              ENUM_REGISTRY_SETTINGS, &mode))
        mode = DEVMODEA{};
    mDesktopAspect = DesktopAspectOf(mode.dmPelsWidth, mode.dmPelsHeight);
    mShell.SetDesktopAspect(mDesktopAspect);
    return mDesktopAspect;
}

bool eDisplayConfig::IsWidescreen() const
{
    const DisplayMode* mode = GetCurrentMode();
    // The height test prevents a division by zero. A 1280 by 720 mode gives 1.78, a 1024 by 768
    // mode 1.33.
    if (mode == nullptr || mode->height == 0)
        return false;
    return IsWidescreenAspect(float(mode->width) / float(mode->height));
}

bool eDisplayConfig::UpdateLowDetailFlag()
{
    VideoOptions r = Record();
    const bool low = ::UpdateLowDetailFlag(r);
    StoreRecord(r);
    return low;
}

void eDisplayConfig::SaveOptions()
{
    mShell.StoreOptions(mShell.Options());
}

// ---- device ----

void eDisplayConfig::UseDirect3D(IDirect3D9* d3d)
{
    // Releases an object made here before the pointer is replaced. The new one stays the caller's:
    // no reference is added, so it must outlive its use here.
    if (mOwnsD3D)
        SafeRelease(mD3D);
    mD3D = d3d;
    mOwnsD3D = false;
}

void eDisplayConfig::BuildDisplayModeList(std::vector<DisplayMode>& modes)
{
    if (mD3D == nullptr)
        return;
    const UINT count = mD3D->GetAdapterModeCount(mAdapter, D3DFMT_X8R8G8B8);
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE m;
        if (FAILED(mD3D->EnumAdapterModes(mAdapter, D3DFMT_X8R8G8B8, i, &m)) || !IsListedModeSize(m.Width, m.Height))
            continue;
        // The check takes mWindowed, so the flag must be settled before the list is built; Startup
        // sets it first. Modes that fail are left out and the loop goes on.
        if (FAILED(mD3D->CheckDeviceType(mAdapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, mWindowed)))
            continue;
        // One entry per enumerated mode, so the same size can appear several times with different
        // refresh rates.
        modes.push_back(DisplayMode{m.Width, m.Height, m.RefreshRate, m.Format, mAdapter, D3DFMT_X8R8G8B8,
                                    D3DFMT_X8R8G8B8});
    }
    if (modes.size() > 1)
        SortDisplayModes(modes);
}

bool eDisplayConfig::InitDisplayModes()
{
    if (mD3D == nullptr)
        return false;
    mD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &mEngine->mCaps);
    mD3D->GetAdapterIdentifier(mAdapter, 0, &mAdapterIdentifier);
    // InitDisplayModes may run more than once; BuildDisplayModeList only appends, so the old list
    // has to be emptied first.
    mEngine->mModes.clear();
    BuildDisplayModeList(mEngine->mModes);
    ReadDesktopAspect();
    if (mEngine->mModes.empty()) {
        bPrintf("No compatible resolution/back buffer format found! Exiting.\n");
        SignalShellEvent(kShellEventQuit);
        SetQuitRequested(true);
        return false;
    }
    return true;
}

int32_t eDisplayConfig::RequestDevice()
{
    // The render thread's Startup loop polls for this value. The return value is 0 in either case,
    // so a caller that must know whether the device exists has to look at DeviceState().
    mDeviceState.store(kDeviceRequested);
    while (mDeviceState.load() != kDeviceReady) {
        // Without these exits the main thread would wait forever when start-up gives up: after
        // finding no usable mode, Startup sets the state back to kDeviceNone and never reaches
        // kDeviceReady.
        if (QuitRequested() || IsShellEventSignalled(kShellEventQuit) || IsShellEventSignalled(kShellEventRenderFinished))
            break;
        host::SleepMs(0);
    }
    return 0;
}

void eDisplayConfig::CreateDeviceResources(bool reset)
{
    // The render-target table (frame, screen, shadow, cascade, view and quarter targets).
    eCallRenderHook(eRenderHook::CreateFrameTargets);
    mEngine->CreateScreenTargets();
    // The event query is optional: if it cannot be made, the pointer is left unused. Issuing it at
    // once gives the first reader an issued query to poll.
    if (gD3DDevice != nullptr && SUCCEEDED(gD3DDevice->CreateQuery(D3DQUERYTYPE_EVENT, &mEngine->mEventQuery)) &&
        mEngine->mEventQuery != nullptr)
        mEngine->mEventQuery->Issue(D3DISSUE_END);
    (void)reset;
}

int32_t eDisplayConfig::InitDevice()
{
    if (mWindow != nullptr) {
        const host::Rect client = mWindow->ClientRect();
        // Both pairs start at the present client size, so FollowWindowSize sees no change and does
        // not ask for a reset after the first frame.
        mDeviceClientWidth = mSeenClientWidth = client.Width();
        mDeviceClientHeight = mSeenClientHeight = client.Height();
    }
    BuildMaximumOptions();
    VideoOptions options = Record();
    // Stored settings may come from another card, so they are limited to this card's maximum
    // before the device is made, and the limited values are kept.
    ClampOptions(*mMaxOptions, options);
    StoreRecord(options);
    HRESULT hr = mEngine->CreateDevice(mD3D, mAdapter, mWindow, options);
    if (FAILED(hr) || gD3DDevice == nullptr) {
        // Second try without anti-aliasing. The record must be read again after the option
        // changes, or the same settings would be used twice. The 0 stays stored.
        SetOption(2, 0);
        options = Record();
        hr = mEngine->CreateDevice(mD3D, mAdapter, mWindow, options);
    }
    if (gD3DDevice == nullptr)
        host::FatalStopf("nightrun: the Direct3D device could not be created (0x%08X), not even without "
                         "anti-aliasing; the game cannot run without it\n",
                         uint32_t(hr));
    CreateDeviceResources(false);
    eCallRenderHook(eRenderHook::CreateGamma);
    eCallRenderHook(eRenderHook::SetGammaBrightness);
    eCallRenderHook(eRenderHook::CreateDynamicVertexBuffers);
    eCallRenderHook(eRenderHook::CreateSpriteBuffers);
    eCallRenderHook(eRenderHook::CreateScreenEffectTargets);
    eCallRenderHook(eRenderHook::CreateRenderGlobalsVertexBuffer);
    eCallRenderHook(eRenderHook::CreateFog);
    // The white texture bound where a sampler has nothing.
    if (SUCCEEDED(gD3DDevice->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &mWhiteTexture)) &&
        mWhiteTexture != nullptr) {
        // A single texel of four bytes, all 255, is opaque white. The managed pool lets it survive
        // a device reset, which is why ReleaseDefaultPool leaves it alone and ResetDevice does not
        // make it again.
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(mWhiteTexture->LockRect(0, &locked, nullptr, 0))) {
            std::memset(locked.pBits, 255, size_t(locked.Pitch));
            mWhiteTexture->UnlockRect(0);
        }
    }
    if (eGetBufferManager() == nullptr)
        new eD3DBufferManager(gD3DDevice); // registers itself as the global buffer manager
    else
        eGetBufferManager()->SetDevice(gD3DDevice);
    // Stored last: this releases the main thread from RequestDevice and lets RenderFrame build
    // frames, so everything above must exist by then.
    mDeviceState.store(kDeviceReady);
    return 0;
}

// Direct3D 9 refuses a Reset while default-pool resources are still held, so a new resource of
// that kind needs a release here and a matching creation in ResetDevice or CreateDeviceResources.
void eDisplayConfig::ReleaseDefaultPool()
{
    eCallRenderHook(eRenderHook::ReleaseGlareQueries);
    if (eD3DBufferManager* manager = eGetBufferManager())
        manager->OnDeviceLost();
    else
        eCallRenderHook(eRenderHook::ReleaseBufferManagerBuffers);
    eCallRenderHook(eRenderHook::ReleaseScreenEffectTargets);
    eCallRenderHook(eRenderHook::ReleaseRenderGlobalsVertexBuffer);
    eCallRenderHook(eRenderHook::ReleaseInstanceBuffer);
    eCallRenderHook(eRenderHook::ReleaseMarkMeshes);
    SafeRelease(mEngine->mEventQuery);
    eCallRenderHook(eRenderHook::ReleaseSpriteBuffers);
    eCallRenderHook(eRenderHook::ReleaseDynamicVertexBuffers);
    eCallRenderHook(eRenderHook::ReleaseAdQueries);
    eCallRenderHook(eRenderHook::ReleaseAllRenderTargets);
}

void eDisplayConfig::SizeWindowToOptions()
{
    if (mWindow == nullptr)
        return;
    int32_t width = GetOption(20), height = GetOption(21);
    // In full screen the chosen mode overrides options 20 and 21; without a current mode the
    // options are used after all.
    if (mWindowed == 0) {
        if (const DisplayMode* mode = GetCurrentMode()) {
            width = int32_t(mode->width);
            height = int32_t(mode->height);
        }
    }
    if (width < kMinScreenWidth || height < kMinScreenHeight)
        return;
    // The options give the client area, while SetSize takes the outer size, so border and caption
    // are added first. The client size is then read back because the system may not grant exactly
    // what was asked, and that real size is what FollowWindowSize compares with.
    const host::Rect outer = host::AdjustWindowRect(host::Rect{0, 0, width, height}, mWindow->Style());
    mWindow->SetSize(outer.Width(), outer.Height());
    const host::Rect client = mWindow->ClientRect();
    mDeviceClientWidth = mSeenClientWidth = client.Width();
    mDeviceClientHeight = mSeenClientHeight = client.Height();
}

bool eDisplayConfig::FollowWindowSize()
{
    if (mWindowed == 0 || mWindow == nullptr || !mWindow->IsCreated() || mWindow->IsMinimised() ||
        mResetPending.load() != 0)
        return false;
    const host::Rect client = mWindow->ClientRect();
    const int32_t width = client.Width(), height = client.Height();
    // A reset waits until two frame ends in a row see the same size. With a device at 1280 wide
    // and a drag to 1300, then 1350, then 1350 again, the first two readings only update the seen
    // size; the third is settled, differs from 1280 and marks the reset. Otherwise a drag would
    // reset the device at nearly every frame.
    const bool settled = width == mSeenClientWidth && height == mSeenClientHeight;
    mSeenClientWidth = width;
    mSeenClientHeight = height;
    if (width <= 0 || height <= 0 || !settled || (width == mDeviceClientWidth && height == mDeviceClientHeight))
        return false;
    // The device takes the new size once; a size outside what a setting holds is brought into
    // it, and the reset gives the window that size.
    mDeviceClientWidth = width;
    mDeviceClientHeight = height;
    SetOption(20, std::clamp(width, kMinScreenWidth, kMaxScreenSide));
    SetOption(21, std::clamp(height, kMinScreenHeight, kMaxScreenSide));
    mResetPending.store(1);
    return true;
}

void eDisplayConfig::SetBuildingFrame(bool on)
{
    // The flag changes before the wake, because the waiting render thread tests it again when
    // woken.
    mBuildingFrame.exchange(on ? 1 : 0);
    if (!on)
        eWakeRenderThreadWaiter();
}

// The order is fixed: stop new frames, wait for the one being built, release, size the window,
// reset, recreate, and only then turn rendering back on.
int32_t eDisplayConfig::ResetDevice()
{
    // Only the render thread may touch the device here; a main-thread call leaves a mark that
    // PendingReset picks up at a frame's end.
    if (eIsMainThread()) {
        mResetPending.store(1);
        return 0;
    }
    // Remembers the earlier state, so a reset done while rendering was off does not switch it on.
    const bool wasEnabled = mRenderingEnabled.exchange(0) != 0;
    // The main thread finishes the frame it builds (or pauses it in a hand-off, which closes the
    // frame queue first) before the device's resources go. The wait blocks: the end of the
    // building and the queue's closing wake it.
    eRenderThreadWaitUntil(
        [](void* self) {
            // Either condition will do: no frame is being built, or the frame queue is closed and
            // the main thread is held in a hand-off. Waiting for the first alone could block both
            // threads on each other.
            return static_cast<eDisplayConfig*>(self)->mBuildingFrame.load() == 0 || eGetFrameQueue().IsComplete();
        },
        this);
    ReleaseDefaultPool();
    // Before Reset, so that the window's client area already has the size the device is about to
    // take.
    SizeWindowToOptions();
    const HRESULT hr = mEngine->Reset(Record());
    if (FAILED(hr)) {
        if (hr == D3DERR_DEVICELOST)
            return hr; // tried again later; rendering stays off until then
        host::FatalStopf("nightrun: the Direct3D device could not be reset (0x%08X); the game cannot go on\n",
                         uint32_t(hr));
    }
    // For example, option 23 at 0 with option 26 at 1 gives 0, while option 26 at 2 gives 1
    // whatever option 23 holds.
    mSmokeBuffers = (GetOption(23) != 0 || GetOption(26) > 1) ? 1 : 0;
    CreateDeviceResources(true);
    eCallRenderHook(eRenderHook::RestoreStateManager);
    eCallRenderHook(eRenderHook::CreateScreenEffectTargets);
    eCallRenderHook(eRenderHook::CreateInstanceBuffer);
    eCallRenderHook(eRenderHook::CreateSpriteBuffers);
    if (eD3DBufferManager* manager = eGetBufferManager())
        manager->OnDeviceReset();
    else
        eCallRenderHook(eRenderHook::RestoreBufferManagerBuffers);
    eCallRenderHook(eRenderHook::CreateRenderGlobalsVertexBuffer);
    eCallRenderHook(eRenderHook::RecreateMarkRenderer);
    eCallRenderHook(eRenderHook::CreateDynamicVertexBuffers);
    eCallRenderHook(eRenderHook::RestoreMarkRenderer);
    eCallRenderHook(eRenderHook::RecreateGlareQueries);
    mRenderingEnabled.store(wasEnabled ? 1 : 0);
    mEngine->SetResourcesValid(1.0);
    eCallRenderHook(eRenderHook::SetGammaBrightness);
    eCallRenderHook(eRenderHook::NotifyMovieLayer);
    eCallRenderHook(eRenderHook::ReregisterAdSurfaces);
    // Cleared only after a full reset. The early return for a lost device does not get here, so a
    // pending request stays marked and PendingReset tries again.
    mResetPending.store(0);
    mResetsDone.fetch_add(1);
    // No multi-GPU driver library on this platform.
    mMultiGpuConfigured = 0;
    return hr;
}

// Device objects go before mEngine->Shutdown(), the device before the Direct3D object, and the
// window last, since the device presents into it.
void eDisplayConfig::Shutdown()
{
    MouseState::Release();
    // Writes back the sticky, toggle and filter key settings that Startup read. They are
    // system-wide, so they must not stay changed after the game.
    SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof mSavedStickyKeys, &mSavedStickyKeys, 0);
    SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof mSavedToggleKeys, &mSavedToggleKeys, 0);
    SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof mSavedFilterKeys, &mSavedFilterKeys, 0);
    StoreDisplayOptionsAtEnd();
    eCallRenderHook(eRenderHook::ReleaseSpriteListDeviceData);
    TemplateInstancedMesh::ReleaseAllDeviceObjects(); // the smoke balls' instanced declarations
    SafeRelease(mWhiteTexture);
    delete eGetBufferManager(); // its buffers go while the device is still there
    eReleaseRenderStateDeviceObjects(); // the usages' vertex declarations, likewise
    eReleaseEffectsDeviceObjects();     // the screen effect's blur targets, likewise
    mEngine->Shutdown();
    if (mOwnsD3D)
        SafeRelease(mD3D);
    mD3D = nullptr;
    mOwnsD3D = false;
    DestroyGameWindow();
    mDeviceState.store(kDeviceNone);
}

// ---- the render thread's host ----

void eDisplayConfig::Startup()
{
    RegisterGameWindowClass();
    GetGameWindow().SetWaitAbort([] { return IsShellEventSignalled(kShellEventQuit); });
    MouseState::Startup();
    // The window and the device start once the main thread asks for them (after its start-up has
    // read the settings the device start takes).
    while (mDeviceState.load() != kDeviceRequested) {
        // Quitting before the device is requested leaves no window and no device, and the state
        // stays as it was.
        if (IsShellEventSignalled(kShellEventQuit))
            return;
        // The thread keeps handling its messages while it waits for the main thread.
        DispatchPendingMessages();
        host::SleepMs(1);
    }
    LoadDisplayOptionsAtDeviceStart();
    // Must follow the loading of the options and precede the window, the mode list and the device,
    // which all depend on this flag.
    mWindowed = mShell.IsWindowed() ? 1 : 0;
    mEngine->mWindowed = uint8_t(mWindowed);
    int32_t width = GetOption(20), height = GetOption(21);
    if (width < kMinScreenWidth || height < kMinScreenHeight) {
        width = kMinScreenWidth;
        height = kMinScreenHeight;
    }
    CreateGameWindow(width, height, mWindowed != 0, GetWindowTitle().c_str());
    mWindow = &GetGameWindow();
    mEngine->mWindow = mWindow;
    mMouseReady = MouseState::Create() == 0;
    SaveAccessibility(SPI_GETSTICKYKEYS, &mSavedStickyKeys, sizeof mSavedStickyKeys);
    SaveAccessibility(SPI_GETTOGGLEKEYS, &mSavedToggleKeys, sizeof mSavedToggleKeys);
    SaveAccessibility(SPI_GETFILTERKEYS, &mSavedFilterKeys, sizeof mSavedFilterKeys);
    // An object given through UseDirect3D is kept and stays the caller's; only one made here is
    // marked as owned.
    if (mD3D == nullptr) {
        mD3D = Direct3DCreate9(D3D_SDK_VERSION);
        mOwnsD3D = mD3D != nullptr;
    }
    if (mD3D == nullptr)
        host::FatalStop("nightrun: no Direct3D 9 object could be made; the game cannot run without it\n");
    if (!InitDisplayModes()) {
        mDeviceState.store(kDeviceNone);
        return;
    }
    SelectDisplayMode(uint32_t(GetOption(20)), uint32_t(GetOption(21)), uint32_t(GetOption(22)));
    InitDevice();
    // A null result pointer asks only whether occlusion queries are supported and creates nothing.
    // The device can be used without a test because InitDevice stops the program when there is
    // none.
    mOcclusionQueries = gD3DDevice->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr) == D3D_OK ? 1 : 0;
}

int32_t eDisplayConfig::TestCooperativeLevel()
{
    // No device is reported as a lost one, so callers need no separate case. The result is kept
    // for LastCooperativeLevel().
    mLastCooperativeLevel = gD3DDevice != nullptr ? gD3DDevice->TestCooperativeLevel() : D3DERR_DEVICELOST;
    return mLastCooperativeLevel;
}

void eDisplayConfig::PumpMessages()
{
    PumpWindowMessages();
}

void eDisplayConfig::ReadMouse()
{
    MouseState::Update();
}

// ---- the main thread's frame ----

void eDisplayConfig::RenderFrame()
{
    // A step ends in exactly one of four counters: without device, inactive, rendering off or
    // frames handed. Ten steps with 2, 1 and 1 in the first three therefore hand over 6 frames.
    gRenderSteps.fetch_add(1, std::memory_order_relaxed);
    if (mDeviceState.load() != kDeviceReady || IsShellEventSignalled(kShellEventQuit)) {
        gStepsWithoutDevice.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The previous frame first: a reset on the render thread may wait for this frame's build.
    eWaitForRenderFrame();
    // In the background the game builds no frames (the window's pump waits for it to come back).
    if (IsApplicationInactive()) {
        gStepsInactive.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ProcessKeyEvents();
    // Tested after the wait, since a reset at the previous frame's end may have changed it. Keys
    // are handled before this, so input is not held up while rendering is off.
    if (!IsRenderingEnabled()) {
        gStepsRenderingOff.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // The animated textures' frames (the render thread is done with the last frame's textures).
    eAnimateTextures();
    // Counted before the build, so records made during it carry the new number: the first frame is
    // 1, not 0.
    gFramesHanded.fetch_add(1, std::memory_order_relaxed);
    eBuildRenderFrame();
}

// Takes at most kMaxKeyMessages in one call. The key flags are only set here; nothing in this
// method clears them.
void eDisplayConfig::ProcessKeyEvents()
{
    PCDisplayConfig::KeyEvent messages[PCDisplayConfig::kMaxKeyMessages];
    const size_t count = mShell.TakeKeyMessages(messages, PCDisplayConfig::kMaxKeyMessages);
    for (size_t i = 0; i < count; ++i) {
        const PCDisplayConfig::KeyEvent& m = messages[i];
        if (m.message == 256) {
            switch (m.wParam) {
            case 17:
                controlPressed = true;
                mShell.SetControlHeld(true);
                break;
            case 27:
                // Both hooks must be installed and a front end must exist before command 11 is
                // sent.
                if (mKeyHooks.hasFrontEndManager != nullptr && mKeyHooks.hasFrontEndManager() &&
                    mKeyHooks.sendFrontEndCommand != nullptr)
                    mKeyHooks.sendFrontEndCommand(11);
                break;
            case 33:
            case 34:
            case 35:
            case 36:
                if (mKeyHooks.keyboardAction != nullptr)
                    mKeyHooks.keyboardAction(int(m.wParam));
                break;
            case 81:
                if (keyFlagSwitch)
                    qPressed = true;
                break;
            case 84:
                tPressed = true;
                break;
            default:
                break;
            }
        } else if (m.message == 258) {
            // Only the low byte is used, converted on its own as a string of one character. A byte
            // that does not convert to one UTF-16 unit is dropped and not counted.
            const char text[2] = {char(m.wParam & 0xFF), 0};
            char16_t unit = 0;
            if (MultiByteToWideChar(CP_ACP, 0, text, 1, &unit, 1) == 1) {
                ++charactersTyped;
                lastCharacter = unit;
                if (mKeyHooks.keyboardCharacter != nullptr)
                    mKeyHooks.keyboardCharacter(unit);
            }
        }
    }
}

eDisplayConfig& GetRenderDisplayConfig()
{
    // A function-local static: built on first use, with construction guarded by the language, so
    // both threads get the same object.
    static eDisplayConfig config(GetDisplayConfig());
    return config;
}

// The counters are loaded one after another while the render thread may still add to them, so the
// values need not belong to one instant.
eRenderRunStats eGetRenderRunStats()
{
    eRenderRunStats s;
    s.framesHanded = gFramesHanded.load(std::memory_order_relaxed);
    s.framesPresented = gFramesPresented.load(std::memory_order_relaxed);
    s.framesLost = gFramesLost.load(std::memory_order_relaxed);
    s.renderSteps = gRenderSteps.load(std::memory_order_relaxed);
    s.stepsWithoutDevice = gStepsWithoutDevice.load(std::memory_order_relaxed);
    s.stepsInactive = gStepsInactive.load(std::memory_order_relaxed);
    s.stepsRenderingOff = gStepsRenderingOff.load(std::memory_order_relaxed);
    return s;
}

void eResetRenderRunStats()
{
    gFramesHanded = 0;
    gFramesPresented = 0;
    gFramesLost = 0;
    gCloseSent = false;
    gRenderSteps = 0;
    gStepsWithoutDevice = 0;
    gStepsInactive = 0;
    gStepsRenderingOff = 0;
}

// Only queues the callback; the device is touched later, when the queue is executed. The callbacks
// do not read the frame number stored in the record.
void eRecordFrameBegin()
{
    FrameRecord r{};
    r.frame = gFramesHanded.load(std::memory_order_relaxed);
    eAddFrameRecord(&r.head, ExecuteBeginFrame, sizeof r);
}

// Has to be the frame's last record, because its callback presents the frame and may then reset
// the device, which releases resources that later records could still use.
void eRecordFrameEnd()
{
    FrameRecord r{};
    r.frame = gFramesHanded.load(std::memory_order_relaxed);
    eAddFrameRecord(&r.head, ExecuteEndFrame, sizeof r);
}
