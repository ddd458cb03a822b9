/*
 * Runs the program from its command line to its exit status: it takes the single-instance lock,
 * makes the shell events, reads the switches, installs the services, begins the render thread and
 * then runs the main loop on the calling thread. The order matters, since a later step uses what
 * an earlier one put in place, and a failed early step ends the process before the render thread
 * exists. The two threads meet through the shell events, and the finished event also decides what
 * may be read or closed at the end. After the loop the status is settled, the run's journal is
 * closed and a report is gathered from the subsystems and printed. The small query functions let
 * other code ask for the thread handles and for the wording of the report.
 */
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SimSystem.h"
#include "game/shell/GameMain.h"
#include "game/camera/public/ICameras.h"
#include "game/render/public/ICarRender.h"
#include "game/input/MotionSeat.h"

#include "game/shell/GameWindow.h"

#include "game/core/file/DisculatorDriver.h"
#include "game/core/math/bRandom.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/engine/loop/StartupSequence.h"
#include "game/engine/services/AttribServices.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/stages/LoadBootStage.h"
#include "game/engine/stages/StageTrace.h"
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/ads/public/IAds.h"
#include "game/ai/public/IAISystem.h"
#include "game/audio/public/IAudio.h"
#include "game/speech/public/ISpeech.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/public/IPhysics.h"
#include "game/world/public/IWorld.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/shell/GameWindow.h"
#include "game/shell/InputMonitor.h"
#include "game/shell/MouseState.h"
#include "game/shell/PCMemcardManager.h"
#include "game/shell/ProgramMain.h"
#include "game/shell/RenderThread.h"
#include "game/shell/RunSwitches.h"
#include "game/shell/ShellStartup.h"
#include "host/Fatal.h"
#include "host/InstanceGuard.h"
#include "packages/zt/thread/Thread.h"

#include <cstdio>
#include <memory>
#include <string>

int32_t gSafeMode = 0;

namespace {

// The exit status when the single-instance lock cannot be made: the game does not start blind.
constexpr int kSingleInstanceFailedExitCode = 1;

// Null until GameMain makes the thread, which is why GetRenderThread tests it first.
zt::core::thread::Thread* gRenderThread = nullptr;
host::ThreadHandle gMainThreadHandle = nullptr;
// One slot per thread. GameMain fills only its own, so on a thread that never sets it the slot
// stays null and IsMainThread answers false there.
thread_local host::ThreadHandle tMainThreadSlot = nullptr;
// Null means the program's own Main runs. A function set here takes its place and also turns the
// printed report off.
GameMainFunction gMainFunction = nullptr;
RunSwitches gSwitches;
// Filled from FinishRun before ReportRun is called; when empty, its line is left out of the
// report.
std::string gRunReport; // what the run's journal did

// What the run did, printed once the game has ended.
void ReportRun(int status)
{
    // One snapshot serves the whole first line, so its three device counts belong to the same
    // moment. DescribeWindow takes another of its own.
    const HostDeviceStats device = GetHostDeviceStats();
    // The temporary string behind c_str() lives until the whole printf call ends, so passing its
    // pointer straight in is valid; keeping that pointer for a later statement would not be.
    std::printf("nightrun: %s; %u handed to the render thread, %u presented on the headless device; %u window "
                "message(s)\n",
                DescribeFrameCounts(GetFrameCounters(), QuantisedTickTotal()).c_str(), device.framesHanded,
                device.framesPresented, device.messagesPumped);
    // The random state is padded to eight hex digits: a state of 42 prints as 0000002A.
    std::printf("nightrun: %s; random state %08X\n", DescribeInput().c_str(), bGetRandomSeed());
    std::printf("nightrun: %s\n", DescribeWheelLayer().c_str());
    std::printf("nightrun: %s\n", kinet::DescribeMotionSeat().c_str());
    std::printf("nightrun: %s\n", DescribeWindow().c_str());
    std::printf("nightrun: %s\n", Sim::DescribeRun().c_str());
    // The render side's figures are read only once its thread has finished: one still running
    // (its wait timed out) may be freeing what they describe.
    if (gShellEvents[kShellEventRenderFinished] && !IsShellEventSignalled(kShellEventRenderFinished))
        std::printf("nightrun: render thread: did not finish; its figures are not read\n");
    else if (const std::string renderer = Seam<IRenderer>::Get().DescribeRun(); !renderer.empty())
        std::printf("nightrun: %s\n", renderer.c_str());
    // From here on a subsystem with nothing to tell returns an empty string and gets no line. Each
    // string lives only within its own if, so the name can be used again further down.
    if (const std::string world = Seam<IRenderWorld>::Get().DescribeRun(); !world.empty())
        std::printf("nightrun: %s\n", world.c_str());
    if (const std::string physics = Seam<IPhysics>::Get().DescribeRun(); !physics.empty())
        std::printf("nightrun: %s\n", physics.c_str());
    if (const std::string world = Seam<IWorld>::Get().DescribeRun(); !world.empty())
        std::printf("nightrun: %s\n", world.c_str());
    if (const std::string ai = Seam<IAISystem>::Get().DescribeRun(); !ai.empty())
        std::printf("nightrun: %s\n", ai.c_str());
    if (const std::string gameplay = Seam<IGameplay>::Get().DescribeRun(); !gameplay.empty())
        std::printf("nightrun: %s\n", gameplay.c_str());
    if (const std::string audio = Seam<IAudio>::Get().DescribeRun(); !audio.empty())
        std::printf("nightrun: %s\n", audio.c_str());
    if (const std::string speech = Seam<ISpeech>::Get().DescribeRun(); !speech.empty())
        std::printf("nightrun: %s\n", speech.c_str());
    if (const std::string hud = Seam<IHudSystem>::Get().DescribeRun(); !hud.empty())
        std::printf("nightrun: %s\n", hud.c_str());
    if (const std::string cars = Seam<ICarRender>::Get().DescribeRun(); !cars.empty())
        std::printf("nightrun: %s\n", cars.c_str());
    if (const std::string cameras = Seam<ICameras>::Get().DescribeRun(); !cameras.empty())
        std::printf("nightrun: %s\n", cameras.c_str());
    if (const std::string race = Seam<IGameplay>::Get().DescribeRace(); !race.empty())
        std::printf("nightrun: %s\n", race.c_str());
    if (const std::string mission = Seam<IGameplay>::Get().DescribeMission(); !mission.empty())
        std::printf("nightrun: %s\n", mission.c_str());
    if (!gRunReport.empty())
        std::printf("nightrun: %s\n", gRunReport.c_str());
    // With no disc driver the report says that files came from the content root, so one of the two
    // lines is printed either way.
    if (const DisculatorDriver* disc = GetDisculatorDriver())
        std::printf("nightrun: \"discu:\" served %zu directory entries\n", disc->GetDirectory().Count());
    else
        std::printf("nightrun: no disc directory; files come from the content root\n");
    std::printf("nightrun: %s\n", DescribeAttributeDatabase().c_str());
    std::printf("nightrun: %s\n", Sim::Collision::DescribeDispatches().c_str());
    std::printf("nightrun: %s\n", Sim::DescribeRunSummary(Seam<IPhysics>::Get().GetStepCount()).c_str());
    std::printf("nightrun: global memory file %s; render thread %s; exit status %d\n",
                GetGlobalMemoryFile() != nullptr ? "loaded" : "absent",
                IsShellEventSignalled(kShellEventRenderFinished) ? "finished" : "did not finish", status);
}

// Each stage of the boot and track lists is printed as it begins, so a run shows how far it got.
void PrintStageBegin(const char* stageName)
{
    std::printf("nightrun: stage %s\n", stageName != nullptr ? stageName : "(unnamed)");
}

// Runs on the render thread. An installed provider with an entry function takes the thread over;
// with no provider, or one whose entry is null, RenderThreadMain runs. The argument is passed on
// unchanged, and GameMain hands in null.
int RenderThreadEntry(void* argument)
{
    const RenderThreadProvider* provider = GetRenderThreadProvider();
    return int(provider != nullptr && provider->entry != nullptr ? provider->entry(argument) : RenderThreadMain(argument));
}

} // namespace

std::string DescribeWindow()
{
    const host::Window& window = GetGameWindow();
    const HostDeviceStats device = GetHostDeviceStats();
    const MouseState& mouse = MouseState::Get();
    char text[320];
    // snprintf cuts the text at the buffer's size, so a very long class name shortens the sentence
    // and cannot overrun it. The array is copied into the returned string.
    std::snprintf(text, sizeof text,
                  "window \"%s\" %s; %u message(s) pumped, %u keep-awake input(s) sent while in front, the "
                  "application %s at the end; system mouse %s, cursor at (%d, %d) in UI units",
                  window.ClassName().c_str(), device.windowDestroyed ? "made and destroyed" : "not made",
                  device.messagesPumped, device.keepAwakeInputs,
                  IsApplicationInactive() ? "in the background" : "in front",
                  device.mouseReady ? "read each frame" : "absent", mouse.x, mouse.y);
    return text;
}

// Puts two clocks side by side. A tick of 1/60 s spans 60 quantised ticks of 1/3600 s, so two
// seconds of game time come to 7200 quantised ticks and, at 60 frames a second, 120 frame ticks.
// The frame clock counts at least one tick a frame, so with shorter frames its total runs ahead of
// the game time.
std::string DescribeFrameCounts(const FrameCounters& counters, uint64_t quantisedTicks)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "%u frame(s) ran, %.3f s of game time in %llu quantised tick(s) of 1/3600 s (the frame clock "
                  "counted %d tick(s) of 1/60 s, at least one a frame)",
                  counters.frames, double(counters.frameSeconds), static_cast<unsigned long long>(quantisedTicks),
                  int(counters.totalTicks));
    return text;
}

void HideConsoleWindow()
{
    // A headless host has no console window to look up by its title: nothing to hide.
}

host::ThreadHandle GetRenderThread()
{
    return gRenderThread != nullptr ? gRenderThread->GetHandle() : nullptr;
}

host::ThreadHandle GetMainThreadHandle()
{
    return gMainThreadHandle;
}

// The null test matters before GameMain has set the handle: both sides are null then, and without
// it every thread would pass for the main one.
bool IsMainThread()
{
    return tMainThreadSlot != nullptr && tMainThreadSlot == gMainThreadHandle;
}

// Has an effect only if called before GameMain reaches its main loop, where the pointer is read
// once.
void SetGameMainFunction(GameMainFunction function)
{
    gMainFunction = function;
}

// Ends through ImmediateExit with 0 when another instance runs, 1 when the lock cannot be made, 2
// when the command line or the start of the run is refused, and otherwise with the main function's
// status as adjusted below.
void GameMain(int argumentCount, char** arguments)
{
    HideConsoleWindow();
    bool existed = false;
    // Kept for the whole process: the lock is what a second instance finds.
    static std::unique_ptr<host::InstanceGuard> sInstance;
    std::string why;
    sInstance = host::InstanceGuard::Create(kSingleInstanceName, &existed, &why);
    // A missing guard has two meanings, told apart by the flag: another instance holds the lock,
    // which is a normal end, or the lock could not be made at all, which is a failure.
    if (!sInstance && existed) {
        host::Reportf("another instance is running (%s); this one ends", why.c_str());
        ImmediateExit(0);
    }
    if (!sInstance) {
        host::Reportf("cannot tell whether another instance runs: %s", why.c_str());
        ImmediateExit(kSingleInstanceFailedExitCode);
    }
    if (HasCommandLineSwitch(argumentCount, arguments, "-safemode"))
        gSafeMode = 1;
    // The events are made before the render thread begins and before the main loop, so both find
    // them in place.
    for (int i = 0; i < kShellEventCount; ++i) {
        gShellEvents[i] = std::make_shared<host::Event>(true, false);
        if (!gShellEvents[i])
            return;
    }
    std::string error;
    // The switches are parsed only if the window was configured. When that first step fails the
    // error text is still empty, so nothing is printed here and only the exit status tells.
    if (!ConfigureHostWindow(argumentCount, arguments) || !ParseRunSwitches(argumentCount, arguments, &gSwitches, &error)) {
        if (!error.empty())
            std::fprintf(stderr, "nightrun: %s\n", error.c_str());
        ImmediateExit(2);
    }
    const int processors = host::ProcessorCount();
    InstallShellStartup();
    SetFrontEndWaitsForPlayer(gSwitches.frontEnd);
    if (gSwitches.frontEnd)
        std::printf("nightrun: the front end waits for the player: after the title the main menu starts nothing by itself\n");
    InstallInput();
    // The data layer's save-system start makes the PC save manager.
    InstallPCMemcardManager();
    // The game device polls only while the window is in front.
    SetApplicationActiveQuery([] { return !IsApplicationInactive(); });
    SetPortsEnabledCallback(&CreateInputMonitor);
    // Comes after the input and the save manager are installed and before any thread is begun, so
    // a refused run ends with no render thread to wait for.
    if (!StartRun(gSwitches, GetCloseAfterFrames(), &error)) {
        std::fprintf(stderr, "nightrun: %s\n", error.c_str());
        ImmediateExit(2);
    }
    SetBootStageFactory([]() -> GameFlow::Stage* { return new GameFlow::LoadBootStage(); });
    GameFlow::SetStageBeginObserver(&PrintStageBegin);
    // Installed before the render thread begins and before the main loop runs, so that neither can
    // ask for the renderer too early.
    Seam<IRenderer>::Install(&GetRenderHandOff());
    gRenderThread = new zt::core::thread::Thread();
    zt::core::thread::ThreadParameters parameters;
    gRenderThread->Begin(&RenderThreadEntry, nullptr, &parameters, zt::core::thread::GetStartHook());
    // Prefers the last processor, counted from 0: with 8 processors that is number 7, and with
    // one, or a count of 0, it is number 0.
    gRenderThread->SetIdealProcessor(processors > 1 ? processors - 1 : 0);
    gRenderThread->SetName("RenderThread");
    gMainThreadHandle = host::DuplicateCurrentThreadHandle();
    // From here on IsMainThread is true on this thread; the slot and the shared handle must hold
    // the same value for that.
    tMainThreadSlot = gMainThreadHandle;
    if (const RenderThreadProvider* provider = GetRenderThreadProvider(); provider && provider->registerMainThread)
        provider->registerMainThread();
    // The whole game runs inside this call. The checks after it only turn a status of 0 into 1, so
    // a failure the main function returned keeps its own number.
    int status = (gMainFunction != nullptr ? gMainFunction : &Main)();
    // The run's last frame has gone: advertising sends what it still holds and ends.
    Seam<IAds>::Get().StopAdvertising();
    // A race or a mission asked for on the command line that could not be run fails the run.
    if (IGameplay& gameplay = Seam<IGameplay>::Get();
        status == 0 && (gameplay.RequestedRaceFailed() || gameplay.RequestedMissionFailed()))
        status = 1;
    // So does an input script whose wait for a screen never ended.
    if (status == 0 && InputScriptFailed())
        status = 1;
    gRunReport = FinishRun(gSwitches);
    // Must come before the events are reset below, because the report asks whether the render
    // thread's finished event was signalled.
    if (gMainFunction == nullptr)
        ReportRun(status);
    // The events are closed once the render thread no longer looks at them.
    if (IsShellEventSignalled(kShellEventRenderFinished))
        for (std::shared_ptr<host::Event>& event : gShellEvents)
            event.reset();
    // The lock is given up by hand just before the exit, after the report, so a second instance is
    // turned away until this one has done its work.
    sInstance.reset();
    ImmediateExit(status);
}
