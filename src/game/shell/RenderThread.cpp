#include "game/shell/RenderThread.h"

#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/render/public/IRenderer.h"
#include "game/shell/GameMain.h"
#include "game/shell/GameWindow.h"
#include "game/shell/MouseState.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/ShellStartup.h"
#include "host/Event.h"
#include "host/Registry.h"
#include "host/Thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// How long the main thread waits for the render thread to take the previous frame, and how long
// the render thread sleeps waiting for a frame before it pumps messages again.
constexpr uint32_t kHandOffWaitMs = 100;
constexpr uint32_t kRenderIdleWaitMs = 2;

std::atomic<uint32_t> gCloseAfterFrames{0};
std::atomic<uint32_t> gFramesHanded{0};
std::atomic<uint32_t> gFramesPresented{0};
std::atomic<bool> gMouseReady{false};
std::atomic<bool> gDeviceReleased{false};
std::atomic<bool> gWindowDestroyed{false};
std::atomic<bool> gCloseSent{false};
std::atomic<bool> gOptionsLoaded{false}; // the options record holds loaded or set options
int32_t gMouseCreated = -1; // the system mouse's creation result (render thread)
// The start-up hand-shake: 0 at first, 1 once the main thread asks for the window and device, 2
// once they exist. The device start reads the settings the main thread's start-up wrote (the
// first-run flag), so it waits for the request, which comes after them.
std::atomic<int32_t> gRenderStartupState{0};
host::Event gFrameReady(false, false); // auto-reset: one frame waiting
host::Event gFrameTaken(false, true);  // auto-reset: the render thread took the last frame

// The pump's blocking wait gives up once the game has left its loop.
bool QuitSignalled()
{
    return IsShellEventSignalled(kShellEventQuit);
}

// Steps of the window and device start after the options are read: the window for the options'
// screen size (a window or full screen as the configuration says) and the system mouse.
void StartWindow()
{
    PCDisplayConfig& config = GetDisplayConfig();
    int32_t width = config.GetOption(kOptWidth);
    int32_t height = config.GetOption(kOptHeight);
    if (width < kMinScreenWidth || height < kMinScreenHeight) {
        width = kMinScreenWidth;
        height = kMinScreenHeight;
    }
    CreateGameWindow(width, height, config.IsWindowed(), GetWindowTitle().c_str());
    gMouseCreated = MouseState::Create();
}

class RenderHandOff final : public IRenderer {
public:
    // The renderer's start-up needs the device: it asks for the window and device and waits.
    void StartRenderEngine() override { RequestWindowAndDevice(); }
    void RenderFrame() override
    {
        // Frames are handed over only to a device that exists.
        if (gRenderStartupState.load(std::memory_order_acquire) != 2 || IsShellEventSignalled(kShellEventQuit))
            return;
        // At most one frame ahead; a render thread that stops answering does not hold the game.
        gFrameTaken.Wait(kHandOffWaitMs);
        ++gFramesHanded;
        gFrameReady.Set();
    }
};

RenderHandOff gHandOff;
const RenderThreadProvider* gProvider = nullptr;

} // namespace

void SetRenderThreadProvider(const RenderThreadProvider* provider)
{
    gProvider = provider;
}

const RenderThreadProvider* GetRenderThreadProvider()
{
    return gProvider;
}

IRenderer& GetRenderHandOff()
{
    if (gProvider != nullptr && gProvider->renderer != nullptr)
        return *gProvider->renderer;
    return gHandOff;
}

void SetCloseAfterFrames(uint32_t frames)
{
    gCloseAfterFrames = frames;
}

uint32_t GetCloseAfterFrames()
{
    return gCloseAfterFrames;
}

bool ConfigureHostWindow(int argumentCount, char** arguments)
{
    for (int i = 1; i + 1 < argumentCount; ++i) {
        if (arguments[i] == nullptr || std::strcmp(arguments[i], "--frames") != 0)
            continue;
        char* end = nullptr;
        const unsigned long frames = std::strtoul(arguments[i + 1], &end, 10);
        if (end == arguments[i + 1] || *end != '\0' || frames > 1000000) {
            std::fprintf(stderr, "nightrun: --frames needs a number from 0 to 1000000\n");
            return false;
        }
        SetCloseAfterFrames(uint32_t(frames));
    }
    return true;
}

void PostCloseRequest()
{
    GetGameWindow().Post(host::WM_CLOSE);
}

HostDeviceStats GetHostDeviceStats()
{
    if (gProvider != nullptr && gProvider->stats != nullptr)
        return gProvider->stats();
    HostDeviceStats stats;
    stats.framesHanded = gFramesHanded;
    stats.framesPresented = gFramesPresented;
    stats.messagesPumped = WindowMessagesDispatched();
    stats.keepAwakeInputs = GetGameWindow().MouseInputsSent();
    stats.mouseReady = gMouseReady.load();
    stats.deviceReleased = gDeviceReleased;
    stats.windowDestroyed = gWindowDestroyed;
    return stats;
}

int ChooseOptionPreset()
{
    // Safe mode takes the lowest preset. The headless device has no capabilities to rank, so it
    // takes the middle one.
    return gSafeMode != 0 ? 0 : 1;
}

bool RequestWindowAndDevice()
{
    int32_t idle = 0;
    gRenderStartupState.compare_exchange_strong(idle, 1, std::memory_order_acq_rel);
    while (gRenderStartupState.load(std::memory_order_acquire) != 2) {
        if (QuitRequested() || IsShellEventSignalled(kShellEventQuit) || IsShellEventSignalled(kShellEventRenderFinished))
            return false;
        host::SleepMs(1);
    }
    return true;
}

bool LoadDisplayOptionsAtDeviceStart()
{
    PCDisplayConfig& config = GetDisplayConfig();
    const bool loaded = config.LoadOptions(config.Options()) == host::registry::kSuccess;
    // A first run, safe mode, or no stored options at all: the chosen preset replaces the record,
    // so that what is stored at the end is never an empty record.
    const bool usePreset = !loaded || gSafeMode != 0 || config.GetOption(kOptFirstTime) != 0;
    if (usePreset)
        config.Options() = PCDisplayConfig::Preset(ChooseOptionPreset());
    // The world-effects level brings its switches with it (the full treatment with the bloom at
    // levels 2 and 3, and the rest), as choosing that level in the options does: a preset names
    // only the level, and a record stored from one holds switches that never followed it.
    config.MapLevelToSubOptions(config.GetOption(kOptWorldFx));
    gOptionsLoaded = true;
    return usePreset;
}

void MarkDisplayOptionsSet()
{
    gOptionsLoaded = true;
}

bool StoreDisplayOptionsAtEnd()
{
    if (!gOptionsLoaded)
        return false; // nothing was loaded or set: the stored options stay as they are
    PCDisplayConfig& config = GetDisplayConfig();
    config.StoreOptions(config.Options());
    return true;
}

void ResetRenderThreadState()
{
    gOptionsLoaded = false;
    gRenderStartupState = 0;
    ResetGameWindow();
    gMouseReady = false;
    gCloseAfterFrames = 0;
    gFramesHanded = 0;
    gFramesPresented = 0;
    gDeviceReleased = false;
    gWindowDestroyed = false;
    gCloseSent = false;
    gFrameReady.Reset();
    gFrameTaken.Set();
}

uint32_t RenderThreadMain(void* /*argument*/)
{
    SignalShellEvent(kShellEventRenderStarted);
    gWindowDestroyed = false;
    gDeviceReleased = false;
    RegisterGameWindowClass();
    GetGameWindow().SetWaitAbort(&QuitSignalled);
    MouseState::Startup();
    bool deviceStarted = false;
    while (!IsShellEventSignalled(kShellEventQuit)) {
        if (!deviceStarted) {
            DispatchPendingMessages();
            // The window and device start once the main thread asks for them.
            if (gRenderStartupState.load(std::memory_order_acquire) == 0) {
                host::SleepMs(1);
                continue;
            }
            LoadDisplayOptionsAtDeviceStart();
            StartWindow();
            gMouseReady = gMouseCreated == 0;
            deviceStarted = true;
            gRenderStartupState.store(2, std::memory_order_release);
        }
        // Pumped while waiting for a frame and once per rendered frame.
        PumpWindowMessages();
        if (gFrameReady.Wait(kRenderIdleWaitMs) != host::WaitResult::Signaled)
            continue;
        const uint32_t presented = ++gFramesPresented;
        gFrameTaken.Set();
        MouseState::Update();
        const uint32_t closeAfter = gCloseAfterFrames;
        if (closeAfter != 0 && presented >= closeAfter && !gCloseSent.exchange(true))
            PostCloseRequest();
    }
    gFrameTaken.Set();
    StoreDisplayOptionsAtEnd();
    MouseState::Release();
    gDeviceReleased = true;
    DestroyGameWindow();
    gWindowDestroyed = true;
    SignalShellEvent(kShellEventRenderFinished);
    return 0;
}
