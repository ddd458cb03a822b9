#include "game/render/device/eDisplayConfig.h"

#include "game/render/device/eRenderHooks.h"
#include "game/shell/GameWindow.h"
#include "game/shell/PCDisplayConfig.h"
#include "host/Fatal.h"
#include "host/Window.h"
#include "host/d3d9/NullDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

using namespace host::d3d9;

namespace {

// A display configuration over a null Direct3D object: the modes listed, 640x480 chosen, and (with
// Bring()) the device and what is made with it.
class DisplayRig {
public:
    explicit DisplayRig(const NullScript& script = DefaultNullScript()) : d3d(CreateNullDirect3D(script)), display(shell)
    {
        errorsAtStart = NullValidationErrors();
        eResetRenderHooks();
        shell.Options() = PCVideoOptions{};
        display.StoreRecord(DefaultVideoOptions());
        display.mWindowed = 1;
        display.Engine()->mWindowed = 1;
        display.mWindow = &window;
        display.Engine()->mWindow = &window;
        display.UseDirect3D(d3d);
    }
    ~DisplayRig()
    {
        if (gD3DDevice != nullptr)
            display.Shutdown();
        d3d->Release();
        eResetRenderHooks();
        EXPECT_EQ(NullValidationErrors(), errorsAtStart) << NullLastValidationMessage();
    }
    void Bring()
    {
        ASSERT_TRUE(display.InitDisplayModes());
        ASSERT_GE(display.SelectDisplayMode(640, 480, 60), 0);
        ASSERT_EQ(display.InitDevice(), 0);
        ASSERT_NE(gD3DDevice, nullptr);
    }
    // What ran on "the render thread": any thread but the registered main one.
    template <class Body>
    static void OnOtherThread(Body body)
    {
        std::thread t(body);
        t.join();
    }

    host::Window window;
    IDirect3D9* d3d;
    PCDisplayConfig shell;
    eDisplayConfig display;
    uint64_t errorsAtStart = 0;
};

NullScript DisplayScriptWithMaxAntiAlias(int level)
{
    NullScript s = DefaultNullScript();
    s.formatCheck = [level](const NullFormatQuestion& q) -> HRESULT {
        if (q.check != NullCheck::MultiSample)
            return D3D_OK;
        const int needed = q.multiSample == D3DMULTISAMPLE_2_SAMPLES ? 1 : q.multiSample == D3DMULTISAMPLE_4_SAMPLES ? 2 : 3;
        return needed <= level ? D3D_OK : D3DERR_NOTAVAILABLE;
    };
    return s;
}

TEST(DisplayConfig, SetOptionAntiAliasingOnACardWhoseMaximumIsOneStoresOne)
{
    DisplayRig rig(DisplayScriptWithMaxAntiAlias(1));
    rig.display.SetOption(2, 3); // before the card is known: stored as given
    EXPECT_EQ(rig.display.GetOption(2), 3);
    rig.Bring();
    ASSERT_NE(rig.display.MaxOptions(), nullptr);
    EXPECT_EQ(rig.display.MaxOptions()->At(kVoAntiAliasing), 1);
    EXPECT_EQ(rig.display.GetOption(2), 1); // clamped at the device's creation
    rig.display.SetOption(2, 3);
    EXPECT_EQ(rig.display.GetOption(2), 1);
    EXPECT_EQ(rig.shell.GetOption(2), 1); // one record: the shell's readers see the same value
    rig.display.SetOption(2, 0);
    EXPECT_EQ(rig.display.GetOption(2), 0);
}

TEST(DisplayConfig, OptionSettersAndTheirDerivedOptions)
{
    DisplayRig rig;
    rig.display.SetOption(4, 2);
    EXPECT_EQ(rig.display.GetOption(24), 2);
    EXPECT_EQ(rig.display.GetOption(16), 1);
    rig.display.SetOption(4, 0);
    EXPECT_EQ(rig.display.GetOption(24), 0);
    EXPECT_EQ(rig.display.GetOption(16), 0);
    rig.display.SetOption(26, 2);
    EXPECT_EQ(rig.display.GetOption(9), 1);
    EXPECT_EQ(rig.display.GetOption(12), 1);
    EXPECT_EQ(rig.display.GetOption(10), 0);
    rig.display.SetOption(27, 0);
    EXPECT_EQ(rig.display.GetOption(7), -1);
    rig.display.SetOption(27, 3);
    EXPECT_EQ(rig.display.GetOption(7), 2);
    rig.display.SetOption(11, 55);
    EXPECT_EQ(rig.display.GetOption(11), 55);
    EXPECT_EQ(eStandInCount(eRenderHook::SetGammaBrightness), 1u);
    const VideoOptions before = rig.display.Record();
    rig.display.SetOption(19, 9);
    rig.display.SetOption(31, 9);
    EXPECT_EQ(rig.display.GetOption(19), 0);
    EXPECT_EQ(rig.display.GetOption(31), 0);
    const VideoOptions after = rig.display.Record();
    EXPECT_EQ(std::vector<int32_t>(std::begin(before.words), std::end(before.words)),
              std::vector<int32_t>(std::begin(after.words), std::end(after.words)));
    // A record replacing the options as a whole: its detail options' side effects run again.
    VideoOptions whole = rig.display.Record();
    whole.At(kVoWorldEffects) = 3;
    whole.At(kVoWorldDetail) = 1;
    whole.At(kVoCarEffects) = 1;
    rig.display.StoreRecord(whole);
    rig.display.ApplyDetailOptions(whole);
    EXPECT_EQ(rig.display.GetOption(10), 1);
    EXPECT_EQ(rig.display.GetOption(24), 1);
    EXPECT_EQ(rig.display.GetOption(7), 0);
    // Words without an id keep their defaults in the record.
    EXPECT_EQ(before.At(8), 1);
    EXPECT_EQ(before.At(48), 1);
}

TEST(DisplayConfig, TheDesktopOfTheScriptDecidesTheFallbackMode)
{
    NullScript script = DefaultNullScript();
    script.adapters[0].desktop = D3DDISPLAYMODE{1680, 1050, 60, D3DFMT_X8R8G8B8};
    // The desktop's registry settings come from the process's script.
    const NullScript saved = CurrentDefaultNullScript();
    SetDefaultNullScript(script);
    struct Restore {
        const NullScript& saved;
        ~Restore() { SetDefaultNullScript(saved); }
    } restore{saved};
    DisplayRig rig(script);
    ASSERT_TRUE(rig.display.InitDisplayModes());
    EXPECT_FLOAT_EQ(rig.display.GetDesktopAspect(), 1.6f);
    const int i = rig.display.SelectDisplayMode(1920, 1200, 75);
    ASSERT_GE(i, 0);
    // The smallest listed mode of the desktop's shape: 1152x720 (1280x800 and 1680x1050 are larger).
    EXPECT_EQ(rig.display.GetCurrentMode()->width, 1152u);
    EXPECT_EQ(rig.display.GetCurrentMode()->height, 720u);
    EXPECT_TRUE(rig.display.IsWidescreen());
    EXPECT_EQ(rig.display.SelectDisplayMode(0, 0, 0), rig.display.FindDisplayMode(640, 480));
}

TEST(DisplayConfig, ResetDeviceOnTheGameThreadOnlyMarksItPending)
{
    DisplayRig rig;
    rig.Bring();
    eRegisterMainThread();
    eClearStandInCalls();
    NullDeviceControl* control = NullControl(gD3DDevice);
    const NullDeviceStats before = control->Stats();
    IDirect3DQuery9* query = rig.display.Engine()->mEventQuery;
    EXPECT_EQ(rig.display.ResetDevice(), 0);
    EXPECT_EQ(rig.display.mResetPending.load(), 1);
    EXPECT_EQ(control->Stats().resets, before.resets);
    EXPECT_EQ(rig.display.Engine()->mEventQuery, query);
    EXPECT_TRUE(eStandInCalls().empty()); // nothing was released
}

TEST(DisplayConfig, ResetReleasesInOrderRebuildsAndRestoresRendering)
{
    DisplayRig rig;
    rig.Bring();
    rig.display.SetRenderingEnabled(true);
    rig.display.mResetPending = 1;
    eClearStandInCalls();
    HRESULT hr = 1;
    DisplayRig::OnOtherThread([&] { hr = rig.display.ResetDevice(); });
    EXPECT_EQ(hr, D3D_OK);
    EXPECT_EQ(NullControl(gD3DDevice)->Stats().resets, 1u);
    EXPECT_EQ(rig.display.mResetPending.load(), 0);
    EXPECT_TRUE(rig.display.IsRenderingEnabled());
    EXPECT_NE(rig.display.Engine()->mEventQuery, nullptr);
    using H = eRenderHook;
    const std::vector<H> expected{
        H::ReleaseGlareQueries, H::ReleaseScreenEffectTargets, H::ReleaseRenderGlobalsVertexBuffer,
        H::ReleaseInstanceBuffer, H::ReleaseMarkMeshes, H::ReleaseSpriteBuffers, H::ReleaseDynamicVertexBuffers,
        H::ReleaseAdQueries, H::ReleaseAllRenderTargets,
        // rebuild
        H::CreateFrameTargets, H::RestoreStateManager, H::CreateScreenEffectTargets, H::CreateInstanceBuffer,
        H::CreateSpriteBuffers, H::CreateRenderGlobalsVertexBuffer, H::RecreateMarkRenderer,
        H::CreateDynamicVertexBuffers, H::RestoreMarkRenderer, H::RecreateGlareQueries, H::SetGammaBrightness,
        H::NotifyMovieLayer, H::ReregisterAdSurfaces};
    EXPECT_EQ(eStandInCalls(), expected);
}

TEST(DisplayConfig, AResetThatFindsTheDeviceLostKeepsRenderingOffUntilALaterResetWorks)
{
    DisplayRig rig;
    rig.Bring();
    rig.display.SetRenderingEnabled(true);
    NullDeviceControl* control = NullControl(gD3DDevice);
    control->LoseDevice(0);
    control->ScriptResetResults({D3DERR_DEVICELOST});
    HRESULT hr = 0;
    DisplayRig::OnOtherThread([&] { hr = rig.display.ResetDevice(); });
    EXPECT_EQ(hr, D3DERR_DEVICELOST);
    EXPECT_FALSE(rig.display.IsRenderingEnabled());
    // The next reset works: the value remembered then (off) is what it restores, so rendering
    // stays off until the render side turns it on again.
    DisplayRig::OnOtherThread([&] { hr = rig.display.ResetDevice(); });
    EXPECT_EQ(hr, D3D_OK);
    EXPECT_FALSE(rig.display.IsRenderingEnabled());
}

// The CPU time the calling thread has used, in milliseconds.
double ResetWaiterCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// A reset on the render thread waits for the frame the main thread is building. The wait blocks
// (a spinning one takes the core the main thread needs to finish the frame): watched for half a
// second of wall time, the waiting thread uses a few milliseconds of CPU where a spinning one
// takes hundreds even on a busy machine. The reset then runs once the building ends.
TEST(DisplayConfig, AResetWaitsBlockedForTheFrameBeingBuiltAndRunsWhenItEnds)
{
    DisplayRig rig;
    rig.Bring();
    eRegisterMainThread();
    alignas(16) static uint8_t storage[1024];
    eGetFrameQueue().SetBuffer(storage, sizeof storage); // open: the frame is being recorded
    rig.display.SetBuildingFrame(true);
    std::atomic<bool> done{false};
    double waiterCpu = 0;
    HRESULT hr = 1;
    std::thread renderThread([&] {
        const double before = ResetWaiterCpuMs();
        hr = rig.display.ResetDevice();
        waiterCpu = ResetWaiterCpuMs() - before;
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(done.load()) << "the reset went ahead while the frame was being built";
    EXPECT_EQ(NullControl(gD3DDevice)->Stats().resets, 0u);
    rig.display.SetBuildingFrame(false);
    renderThread.join();
    EXPECT_EQ(hr, D3D_OK);
    EXPECT_EQ(NullControl(gD3DDevice)->Stats().resets, 1u);
    EXPECT_LT(waiterCpu, 60.0) << "the waiting reset used " << waiterCpu << " ms of CPU";
    eResetHandOff();
}

// A windowed game's back buffer follows its window: a size given to the window from outside
// (dragged by the player; the platform notes the new rectangle) becomes the options' width and
// height once it held over a frame's end, and the reset makes the back buffer of that size and
// gives the window the options' size (a size below what a setting holds is raised to it, the
// window with it). In full screen, or with a reset pending already, the window's size is left be.
TEST(DisplayConfig, AWindowedBackBufferFollowsTheSizeTheWindowWasGiven)
{
    struct Case {
        int32_t width, height;
        bool windowed;
        bool resetPending;
        int32_t expectWidth, expectHeight; // the back buffer and the window's client area after
    };
    const Case cases[] = {
        {800, 600, true, false, 800, 600},
        {1024, 576, true, false, 1024, 576},
        {500, 400, true, false, 640, 480},
        {800, 600, false, false, 640, 480},
        {800, 600, true, true, 640, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + (c.windowed ? " windowed" : " full screen") +
                     (c.resetPending ? ", a reset pending" : ""));
        DisplayRig rig;
        rig.display.SetOption(20, 640);
        rig.display.SetOption(21, 480);
        rig.window.RegisterClass("FollowTest", 0, nullptr);
        ASSERT_TRUE(rig.window.Create("follow", host::WS_POPUP_CAPTION,
                                      host::AdjustWindowRect(host::Rect{100, 100, 740, 580}, host::WS_POPUP_CAPTION)));
        rig.Bring();
        rig.display.mWindowed = c.windowed ? 1 : 0;
        rig.display.Engine()->mWindowed = uint8_t(rig.display.mWindowed);
        // Nothing to follow while the window keeps the device's size.
        EXPECT_FALSE(rig.display.FollowWindowSize());
        EXPECT_FALSE(rig.display.FollowWindowSize());
        rig.display.mResetPending = c.resetPending ? 1 : 0;
        rig.window.NoteWindowRect(
            host::AdjustWindowRect(host::Rect{100, 100, 100 + c.width, 100 + c.height}, host::WS_POPUP_CAPTION));
        // The first frame's end sees the new size, the next one (the size held) follows it.
        EXPECT_FALSE(rig.display.FollowWindowSize());
        const bool follows = c.windowed && !c.resetPending;
        EXPECT_EQ(rig.display.FollowWindowSize(), follows);
        EXPECT_EQ(rig.display.mResetPending.load(), follows || c.resetPending ? 1 : 0);
        HRESULT hr = 1;
        DisplayRig::OnOtherThread([&] { hr = rig.display.ResetDevice(); });
        ASSERT_EQ(hr, D3D_OK);
        EXPECT_EQ(rig.display.GetOption(20), follows ? c.expectWidth : 640);
        EXPECT_EQ(rig.display.GetOption(21), follows ? c.expectHeight : 480);
        const D3DPRESENT_PARAMETERS& presented = NullControl(gD3DDevice)->Presentation();
        EXPECT_EQ(int32_t(presented.BackBufferWidth), c.expectWidth);
        EXPECT_EQ(int32_t(presented.BackBufferHeight), c.expectHeight);
        EXPECT_EQ(rig.window.ClientRect().Width(), c.expectWidth);
        EXPECT_EQ(rig.window.ClientRect().Height(), c.expectHeight);
        // The size followed is not followed again.
        EXPECT_FALSE(rig.display.FollowWindowSize());
        EXPECT_FALSE(rig.display.FollowWindowSize());
    }
}

TEST(DisplayConfigDeathTest, AResetFailingOtherThanLostStopsWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DisplayRig rig;
            rig.Bring();
            NullDeviceControl* control = NullControl(gD3DDevice);
            control->LoseDevice(0);
            control->ScriptResetResults({D3DERR_DRIVERINTERNALERROR});
            std::thread t([&] { rig.display.ResetDevice(); });
            t.join();
        },
        ::testing::ExitedWithCode(host::kFatalExitCode), "could not be reset");
}

TEST(DisplayConfigDeathTest, ADeviceThatCannotBeCreatedStopsWithAMessage)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    NullScript script = DefaultNullScript();
    script.createDeviceResults = {D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE,
                                  D3DERR_NOTAVAILABLE};
    EXPECT_EXIT(
        {
            DisplayRig rig(script);
            rig.Bring();
        },
        ::testing::ExitedWithCode(host::kFatalExitCode), "could not be created");
}

TEST(DisplayConfig, TheSecondCreationIsWithoutAntiAliasing)
{
    NullScript script = DefaultNullScript();
    script.createDeviceResults = {D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE};
    DisplayRig rig(script);
    rig.display.SetOption(2, 2);
    rig.Bring();
    EXPECT_EQ(rig.display.GetOption(2), 0);
    EXPECT_EQ(NullControl(gD3DDevice)->Presentation().MultiSampleType, D3DMULTISAMPLE_NONE);
}

TEST(DisplayConfig, BringUpMakesTheWhiteTextureAndTheBufferManager)
{
    DisplayRig rig;
    rig.Bring();
    EXPECT_EQ(rig.display.DeviceState(), kDeviceReady);
    IDirect3DTexture9* white = rig.display.WhiteTexture();
    ASSERT_NE(white, nullptr);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(white->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[0], 255);
    EXPECT_EQ(static_cast<const uint8_t*>(locked.pBits)[3], 255);
    white->UnlockRect(0);
    using H = eRenderHook;
    const std::vector<H> expected{H::CreateFrameTargets,         H::CreateGamma,
                                  H::SetGammaBrightness,         H::CreateDynamicVertexBuffers,
                                  H::CreateSpriteBuffers,        H::CreateScreenEffectTargets,
                                  H::CreateRenderGlobalsVertexBuffer, H::CreateFog};
    EXPECT_EQ(eStandInCalls(), expected);
}

TEST(DisplayConfig, KeyMessagesReachTheKeyboardAndTheFrontEnd)
{
    DisplayRig rig;
    static std::vector<int> sCommands;
    static std::vector<char16_t> sCharacters;
    static bool sHasManager;
    sHasManager = false; // set here, not only at the first run: the test may be repeated
    sCommands.clear();
    sCharacters.clear();
    eKeyHooks hooks;
    hooks.hasFrontEndManager = [] { return sHasManager; };
    hooks.sendFrontEndCommand = [](int command) { sCommands.push_back(command); };
    hooks.keyboardCharacter = [](char16_t c) { sCharacters.push_back(c); };
    rig.display.SetKeyHooks(hooks);
    auto feed = [&](uint32_t message, uintptr_t w) {
        rig.shell.QueueKeyEvent(message, w, 0);
    };
    feed(258, 0xE9);
    feed(256, 27); // Esc without a front-end manager: nothing
    feed(256, 17);
    feed(256, 84);
    feed(256, 81); // Q without the key-flag switch: nothing
    rig.display.ProcessKeyEvents();
    EXPECT_EQ(sCharacters, std::vector<char16_t>{u'\u00E9'});
    EXPECT_TRUE(sCommands.empty());
    EXPECT_TRUE(rig.display.controlPressed);
    EXPECT_TRUE(rig.shell.IsControlHeld());
    EXPECT_TRUE(rig.display.tPressed);
    EXPECT_FALSE(rig.display.qPressed);
    EXPECT_EQ(rig.shell.PendingKeyMessages(), 0u);
    sHasManager = true;
    rig.display.keyFlagSwitch = true;
    feed(256, 27);
    feed(256, 81);
    rig.display.ProcessKeyEvents();
    EXPECT_EQ(sCommands, std::vector<int>{11});
    EXPECT_TRUE(rig.display.qPressed);
    rig.shell.SetControlHeld(false);
}

// The main thread's render step does nothing while the device is not ready: the keys typed into
// the game's window (in front) stay queued (the front end hears none of them) until a step finds
// the device ready.
TEST(DisplayConfig, TheRenderStepWaitsForTheDeviceBeforeTheKeysGoAnywhere)
{
    ResetGameWindow();
    RegisterGameWindowClass();
    ASSERT_TRUE(CreateGameWindow(640, 480, true, "Nightrun"));
    ASSERT_FALSE(IsApplicationInactive());
    DisplayRig rig;
    static std::vector<char16_t> sCharacters;
    sCharacters.clear();
    eKeyHooks hooks;
    hooks.keyboardCharacter = [](char16_t c) { sCharacters.push_back(c); };
    rig.display.SetKeyHooks(hooks);
    rig.shell.QueueKeyEvent(258, 'a', 0);
    ASSERT_NE(rig.display.DeviceState(), kDeviceReady);
    for (int step = 0; step < 3; ++step)
        rig.display.RenderFrame();
    EXPECT_TRUE(sCharacters.empty());
    EXPECT_EQ(rig.shell.PendingKeyMessages(), 1u);
    // With the device ready (rendering off, so no frame is built) the same step takes the keys.
    rig.Bring();
    ASSERT_EQ(rig.display.DeviceState(), kDeviceReady);
    rig.display.SetRenderingEnabled(false);
    rig.display.RenderFrame();
    EXPECT_EQ(sCharacters, std::vector<char16_t>{u'a'});
    EXPECT_EQ(rig.shell.PendingKeyMessages(), 0u);
    ResetGameWindow();
}

} // namespace
