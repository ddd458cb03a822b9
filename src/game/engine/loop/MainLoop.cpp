#include "game/engine/loop/MainLoop.h"

#include "game/core/debug/bTicker.h"
#include "game/core/file/bFile.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/engine/loop/StartupSequence.h"
#include "game/engine/stages/EngineHooks.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/render/public/IRenderer.h"
#include "host/Clock.h"
#include "host/SoundClock.h"
#include "host/Thread.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

const char* const kOtherProductExecutables[2] = {"SkardaRivals.exe", "SkardaRivalsLauncher.exe"};

namespace {

uint32_t gLastFrameTicker = 0;
uint32_t gFrameLimit = 0;
float gFixedFrameMs = 0.0f;
// Read by the render thread's idle wait too.
std::atomic<float> gFramePeriodMs{0.0f};
MainLoopFrameObserver gFrameObserver = nullptr;
BootStageFactory gBootStageFactory = nullptr;
ShutdownStep gMotionSeatShutdown = nullptr;
ProcessSnapshotSource gSnapshotSource = nullptr;
SleepFunction gCheckSleep = nullptr;

constexpr int kProcessSnapshots = 4;
constexpr uint32_t kProcessCheckPauseMs = 1000;

// The boot stage used while no boot flow is installed: it schedules the game frame's main events
// and starts the frame clock from now.
class MinimalBootStage final : public GameFlow::Stage {
public:
    MinimalBootStage() : Stage("MinimalBootStage", nullptr) {}
    void Begin() override
    {
        for (const char* name : {"EMainIO", "EMainSimulation", "EMainService", "EMainUI", "EMainOnline", "EMainAudio",
                                 "EMainStreamer", "EMainRender"})
            AddScheduledMainEvent(name);
        ResetMainLoopTicker();
    }
};

GameFlow::Stage* CreateMinimalBootStage()
{
    return new MinimalBootStage();
}

// The executables of the running processes, from /proc: argv[0] of each process.
bool SystemProcessSnapshot(std::vector<std::string>* executables)
{
    DIR* proc = opendir("/proc");
    if (proc == nullptr)
        return false;
    while (dirent* entry = readdir(proc)) {
        const char* name = entry->d_name;
        if (name[0] < '0' || name[0] > '9')
            continue;
        std::string path = std::string("/proc/") + name + "/cmdline";
        std::ifstream in(path, std::ios::binary);
        std::string command;
        if (!in || !std::getline(in, command, '\0') || command.empty())
            continue;
        executables->push_back(command);
    }
    closedir(proc);
    return true;
}

const char* BaseName(const std::string& path)
{
    const char* text = path.c_str();
    const char* base = text;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/')
            base = p + 1;
    return base;
}

// Counts the snapshot's processes named `name`; -1 when no snapshot could be taken.
int CountProcesses(const char* name)
{
    std::vector<std::string> executables;
    if (!(gSnapshotSource != nullptr ? gSnapshotSource : &SystemProcessSnapshot)(&executables))
        return -1;
    int count = 0;
    for (const std::string& path : executables)
        if (strcasecmp(BaseName(path), name) == 0)
            ++count;
    return count;
}

} // namespace

void ImmediateExit(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

bool IsProcessRunning(const char* name, int count)
{
    if (name == nullptr)
        return false;
    for (int snapshot = 1;; ++snapshot) {
        const int found = CountProcesses(name);
        if (found < 0 || found <= count)
            return false;
        if (snapshot == kProcessSnapshots)
            return true;
        (gCheckSleep != nullptr ? gCheckSleep : &host::SleepMs)(kProcessCheckPauseMs);
    }
}

void SetProcessSnapshotSource(ProcessSnapshotSource source)
{
    gSnapshotSource = source;
}

void SetProcessCheckSleep(SleepFunction sleep)
{
    gCheckSleep = sleep;
}

uint32_t GetLastFrameTicker()
{
    return gLastFrameTicker;
}

void SetLastFrameTicker(uint32_t ticker)
{
    gLastFrameTicker = ticker;
}

void ResetMainLoopTicker()
{
    gLastFrameTicker = bGetTicker();
}

void SetBootStageFactory(BootStageFactory factory)
{
    gBootStageFactory = factory;
}

void SetMotionSeatShutdown(ShutdownStep step)
{
    gMotionSeatShutdown = step;
}

// With fixed frames the sound moves on by each frame's share once the frame has run (a stepped
// sound clock mixes it then; otherwise nothing happens). The share is counted from the frames run,
// so the fractions of a nanosecond do not add up.
static void AdvanceFixedFrameSound()
{
    static uint64_t sFrames = 0;
    if (gFixedFrameMs <= 0.0f || !host::IsSoundClockStepped())
        return;
    const double frameNs = double(gFixedFrameMs) * 1.0e6;
    const uint64_t before = uint64_t(double(sFrames) * frameNs);
    ++sFrames;
    host::AdvanceSoundClock(uint64_t(double(sFrames) * frameNs) - before);
}

bool MainLoopPass()
{
    const uint32_t now = bGetTicker();
    float elapsed = bGetTickerDifference(gLastFrameTicker, now);
    if (!(elapsed > kMinFrameMs) || elapsed < gFramePeriodMs.load(std::memory_order_relaxed))
        return false;
    gLastFrameTicker = now;
    if (gFixedFrameMs > 0.0f)
        elapsed = gFixedFrameMs;
    if (elapsed > kMaxFrameMs)
        elapsed = kMaxFrameMs;
    if (gFrameObserver == nullptr) {
        FrameTick(uint32_t(double(elapsed) * 65536.0));
        AdvanceFixedFrameSound();
        return true;
    }
    // The observer is given the frame's own time: the sound mixed after it is measured apart
    // (in real time it is the sound output's thread's work).
    const uint64_t start = host::NowNanoseconds();
    FrameTick(uint32_t(double(elapsed) * 65536.0));
    const uint64_t ticked = host::NowNanoseconds();
    AdvanceFixedFrameSound();
    gFrameObserver(ticked - start);
    return true;
}

void SetMainLoopFrameObserver(MainLoopFrameObserver observer)
{
    gFrameObserver = observer;
}

void WaitForNextFrame()
{
    const float msPerTick = bGetTickerMillisecondsPerTick();
    if (msPerTick == 0.0f)
        return; // the ticker is not set up yet: the next pass sets it up
    const float shortestMs = std::max(kMinFrameMs, gFramePeriodMs.load(std::memory_order_relaxed));
    const float remainingMs = shortestMs - bGetTickerElapsed(gLastFrameTicker);
    if (remainingMs < 0.0f)
        return;
    // One ticker step more than the time left, so the next pass finds strictly more than 0.25 ms
    // (and no less than the frame period).
    const uint64_t waitNs = uint64_t(double(remainingMs) * 1e6) + uint64_t(double(msPerTick) * 1e6) + 1;
    host::WaitUntilNanoseconds(host::NowNanoseconds() + waitNs);
}

void RunMainLoop()
{
    while (!QuitRequested()) {
        if (!MainLoopPass())
            WaitForNextFrame();
        else if (gFrameLimit != 0 && FrameCounter() >= gFrameLimit)
            SetQuitRequested(true);
    }
}

void SetMainLoopFixedFrameMs(float ms)
{
    gFixedFrameMs = ms > 0.0f ? ms : 0.0f;
}

float GetMainLoopFixedFrameMs()
{
    return gFixedFrameMs;
}

void SetMainLoopFramePeriodMs(float ms)
{
    gFramePeriodMs.store(ms > 0.0f ? std::min(ms, kMaxFrameMs) : 0.0f, std::memory_order_relaxed);
}

float GetMainLoopFramePeriodMs()
{
    return gFramePeriodMs.load(std::memory_order_relaxed);
}

void SetMainLoopFrameLimit(uint32_t frames)
{
    gFrameLimit = frames;
}

bool ShutdownAfterLoop(uint32_t timeoutMs)
{
    Seam<IRenderer>::Get().TakeRunFigures();
    SignalShellEvent(kShellEventQuit);
    bool finished = true;
    if (gShellEvents[kShellEventRenderFinished]) {
        finished = gShellEvents[kShellEventRenderFinished]->Wait(timeoutMs) == host::WaitResult::Signaled;
        if (!finished)
            std::fprintf(stderr, "nightrun: the render thread did not finish within %u ms; ending anyway\n",
                         timeoutMs);
    }
    // The UI runtime stops once the render thread no longer draws its movies.
    if (finished)
        Seam<IFrontEnd>::Get().StopUIRuntime();
    if (gMotionSeatShutdown != nullptr)
        gMotionSeatShutdown();
    // The advertising object present is a null object: it never reports itself active.
    bWaitForReads(nullptr);
    bFlushHandleCache();
    return finished;
}

int Main()
{
    for (const char* name : kOtherProductExecutables)
        if (IsProcessRunning(name, 1))
            ImmediateExit(0);
    FlowHooks::EngineCore::Get().LogLabel("main");
    InitializeEverything_Begin(0, nullptr);
    (gBootStageFactory != nullptr ? gBootStageFactory : &CreateMinimalBootStage)();
    GameFlow::RunStages();
    RunMainLoop();
    ShutdownAfterLoop();
    return 0;
}
