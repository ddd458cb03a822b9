/*
 * Hands one function per main event to the event system and does that event's share of a frame,
 * reaching other subsystems through their seams. The boot action is a reduced frame: it combines
 * file, stage and front-end work that the regular actions spread over the streamer, service and UI
 * events. The simulation action does not step the world itself; it works out a time step and posts
 * it, and the destructors of the simulation events carry it on. RunInputStep is shared with the
 * blocking frame, so a change to it also affects synchronous loading.
 */
#include "game/engine/frame/MainEventActions.h"

#include "game/audio/public/IAudio.h"
#include "game/core/attrib/Database.h"
#include "game/core/file/bFile.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/MainEvents.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/SimFrameEvents.h"
#include "game/engine/frame/UpdateEvents.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/services/QueuedFile.h"
#include "game/engine/sim/SimSystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IGarage.h"
#include "game/frontend/public/IHud.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/input/public/IInput.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"

void InstallMainEventActions()
{
    using EventSys::MainEventId;
    EventSys::SetMainEventAction(MainEventId::kMinBoot, &RunMainMinBoot);
    EventSys::SetMainEventAction(MainEventId::kIO, &RunMainIO);
    EventSys::SetMainEventAction(MainEventId::kSimulation, &RunMainSimulation);
    EventSys::SetMainEventAction(MainEventId::kService, &RunMainService);
    EventSys::SetMainEventAction(MainEventId::kUI, &RunMainUI);
    EventSys::SetMainEventAction(MainEventId::kOnline, &RunMainOnline);
    EventSys::SetMainEventAction(MainEventId::kAudio, &RunMainAudio);
    EventSys::SetMainEventAction(MainEventId::kStreamer, &RunMainStreamer);
    EventSys::SetMainEventAction(MainEventId::kRender, &RunMainRender);
}

void RemoveMainEventActions()
{
    for (int i = 0; i < int(EventSys::MainEventId::kCount); ++i)
        EventSys::SetMainEventAction(EventSys::MainEventId(i), nullptr);
}

void RunMainMinBoot()
{
    ServiceQueuedFiles();
    Seam<ICarRender>::Get().ServicePendingRenderInfos();
    Joylog::CheckFrame();
    GameFlow::RunStages();
    IFrontEnd& fe = Seam<IFrontEnd>::Get();
    // During boot the UI host and the manager may each still be absent, so each is tested on its
    // own before its update.
    if (fe.HasUIHost())
        fe.UpdateUIHost();
    if (fe.HasManager())
        fe.UpdateManager();
    Seam<IRenderer>::Get().ServiceDeferredReleases();
}

void RunInputStep()
{
    IInput& input = Seam<IInput>::Get();
    // With the port table disabled nothing is replayed or polled, no end marker is written and the
    // polling flag keeps its value.
    if (!input.IsPortTableEnabled())
        return;
    // A frame that starts in a replay is the journal's, also when reading its device events
    // reaches the end of the log (which ends the replay): only the next frame polls the devices.
    const bool replaying = Joylog::IsReplaying();
    input.ReplayDeviceEvents();
    if (!replaying) {
        input.PollDevices();
        input.UpdateActionQueues();
        Joylog::WriteValue(kJoylogDeviceEndMarker, 8, kJoylogDeviceChannel);
    }
    input.ClearPollingFlag();
}

void RunMainIO()
{
    RunInputStep();
    Joylog::SaveCaptureIfRequested();
}

void RunMainSimulation()
{
    float step = FrameTime();
    if (!Sim::Exists()) {
        // Without a simulation no ESimFrameEnd will post these updates, so they go out directly
        // with the plain frame time to keep animation, rendering and cameras moving.
        EventSys::Post<EAnimUpdate>(0, step);
        EventSys::Post<ERenderUpdate>(0, step);
        EventSys::Post<ECameraUpdate>(0, step);
        return;
    }
    // Read before UpdateOnlineClockStats, so the delta read further down is judged against the
    // value from before that update. The floor never falls below one simulation tick.
    float previous = GetOnlineFrameDelta();
    float floor = previous > Sim::kTickStep ? previous : Sim::kTickStep;
    if (IsOnlineClockSynced())
        UpdateOnlineClockStats();
    if (IsOnlineClockRunning()) {
        OnlineClock& clock = GetOnlineClock();
        float delta = GetOnlineFrameDelta();
        // A sudden jump in the online delta is not simulated at once: the excess is stored in
        // clock.lag, which ESimLoop pays back later. With a floor of 0.05, a delta of 0.25 exceeds
        // 0.05 + 0.12, so 0.20 goes to the lag and 0.05 stays; a delta of 0.15 passes whole.
        if (delta > floor + kOnlineLagThreshold) {
            clock.lag += delta - floor;
            delta = floor;
        }
        float total = SumOnlineStep(delta, clock.carry);
        // Caps the step at 0.1 s and keeps the rest as carry for a later frame: a total of 0.13
        // gives a step of 0.1 and a carry of 0.03.
        step = total < kOnlineStepLimit ? total : kOnlineStepLimit;
        SetOnlineTimeCarry(total - step);
    }
    // Starts the chain of simulation events; the zero is the simulated time so far, to which
    // ESimLoop adds.
    EventSys::Post<ESyncSimTime>(2, step, 0.0f);
}

void RunMainService()
{
    bServicePlatform();
    Attrib::CollectGarbage();
    Joylog::CheckFrame();
    GameFlow::RunStages();
    Seam<IRenderWorld>::Get().DispatchPendingRequests();
    // The car render world is serviced without a simulation only in front-end mode.
    if (Sim::Exists() || GetGameFlowMode() == kGameFlowModeFrontEnd)
        Seam<ICarRender>::Get().ServiceRenderWorld();
    Seam<IGameplay>::Get().ServiceFrame();
    Seam<IRenderer>::Get().ServiceDeferredReleases();
    bCloseIdleFileHandles();
}

void RunMainUI()
{
    IFrontEnd& fe = Seam<IFrontEnd>::Get();
    fe.UpdateUIHost();
    fe.UpdateManager();
    // Every HUD's update with the frame's seconds, as the blocking frame does.
    for (int i = 0; i < HudList::Count(HUD_ALL); ++i)
        HudList::At(HUD_ALL, i)->Update(FrameSeconds);
    fe.UpdateActiveState();
    Seam<IGarage>::Get().ServiceDeferredCarActions();
    Seam<IGarage>::Get().UpdateChyron();
}

void RunMainOnline()
{
    OnlineUpdate();
}

void RunMainAudio()
{
    if (Seam<IAudio>::Get().SoundSystemExists())
        Seam<IAudio>::Get().UpdateSound(FrameTime());
}

void RunMainStreamer()
{
    ServiceQueuedFiles();
    Seam<ICarRender>::Get().ServicePendingRenderInfos();
    Seam<IRenderWorld>::Get().ServiceTrackStreamer();
    StreamingPauseCheck();
}

void RunMainRender()
{
    // A skipped frame also leaves out both loading monitor calls, so the monitor's state does not
    // move on in this action.
    if (ConsumeRenderSkip())
        return;
    LoadingMonitor::Update();
    Seam<IRenderer>::Get().RenderFrame();
    // Comes after the render, so a loading screen that has gone idle is still up for this frame
    // and is taken down for the next one.
    LoadingMonitor::UpdateOffIfIdle();
}
