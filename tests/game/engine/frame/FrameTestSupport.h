#pragma once
// Recording stand-ins for the subsystems the frame drives, and a fixture that starts the event
// system with the game's queue sizes, installs the main events' actions and the stand-ins, and
// puts every piece of engine state back at the end.
#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/MainEvents.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/services/AudioService.h"
#include "game/engine/services/CameraService.h"
#include "game/engine/services/CarRenderService.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/FrontEndService.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/services/GameplayService.h"
#include "game/engine/services/GarageService.h"
#include "game/engine/services/InputService.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/OnlineService.h"
#include "game/engine/services/RenderWorldService.h"
#include "game/engine/services/RendererService.h"
#include "game/engine/services/WorldService.h"
#include "game/engine/sim/SimSystem.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace frametest {

struct Call {
    std::string name;
    float value;
};

inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}
inline void Record(const char* name, float value = 0.0f)
{
    Calls().push_back({name, value});
}
inline std::vector<std::string> CallNames()
{
    std::vector<std::string> names;
    for (const Call& c : Calls())
        names.push_back(c.name);
    return names;
}
inline std::vector<float> ValuesOf(const char* name)
{
    std::vector<float> values;
    for (const Call& c : Calls())
        if (c.name == name)
            values.push_back(c.value);
    return values;
}
inline int CountOf(const char* name)
{
    return int(ValuesOf(name).size());
}

// One object standing in for every neighbour; each action is recorded by name, queries answer
// what the test sets.
struct Neighbours : Engine::IRenderer,
                    Engine::IRenderWorld,
                    Engine::ICarRender,
                    Engine::ICameras,
                    Engine::IAudio,
                    Engine::IFrontEnd,
                    Engine::IGarage,
                    Engine::IInput,
                    Engine::IGameplay,
                    Engine::IWorld,
                    Engine::IOnline {
    // IRenderer
    void ServiceDeferredReleases() override { Record("Renderer.ServiceDeferredReleases"); }
    void RenderFrame() override { Record("Renderer.RenderFrame"); }
    void UpdateRenderWorld(float dt) override { Record("Renderer.UpdateRenderWorld", dt); }
    void WaitForRenderThread(int32_t) override { Record("Renderer.WaitForRenderThread"); }
    // IRenderWorld
    void DispatchPendingRequests() override { Record("RenderWorld.DispatchPendingRequests"); }
    void ServiceTrackStreamer() override { Record("RenderWorld.ServiceTrackStreamer"); }
    bool TrackStreamerMustBlock() override { return streamerMustBlock; }
    // ICarRender
    void ServicePendingRenderInfos() override { Record("CarRender.ServicePendingRenderInfos"); }
    void ServiceRenderWorld() override { Record("CarRender.ServiceRenderWorld"); }
    // ICameras
    void UpdateICEManager(float dt) override { Record("Cameras.UpdateICEManager", dt); }
    void UpdateICEPlayer(float dt) override { Record("Cameras.UpdateICEPlayer", dt); }
    void UpdateWorldAnimTree(float dt) override { Record("Cameras.UpdateWorldAnimTree", dt); }
    void UpdateDirectors(float dt) override { Record("Cameras.UpdateDirectors", dt); }
    void UpdateCamera(float dt) override { Record("Cameras.UpdateCamera", dt); }
    bool CinematicExists() override { return cinematic; }
    bool CinematicIsPlaying() override { return cinematic; }
    void CinematicAddDroppedTime(float s) override { Record("Cameras.CinematicAddDroppedTime", s); }
    void CinematicUpdate() override { Record("Cameras.CinematicUpdate"); }
    // IAudio
    bool Exists() override { return audio; }
    void UpdateSound(float t) override { Record("Audio.UpdateSound", t); }
    void UpdateCarRenderSounds(float dt) override { Record("Audio.UpdateCarRenderSounds", dt); }
    int PlayerCount() override { return int(cars.size()); }
    bool GetPlayerCar(int i, Engine::AudioPlayerCar* out) override
    {
        *out = cars[size_t(i)];
        return true;
    }
    // IFrontEnd
    bool HasUIHost() override { return frontEnd; }
    void UpdateUIHost() override { Record("FrontEnd.UpdateUIHost"); }
    bool HasManager() override { return frontEnd; }
    void UpdateManager() override { Record("FrontEnd.UpdateManager"); }
    void UpdateActiveState() override { Record("FrontEnd.UpdateActiveState"); }
    int32_t GetPauseKind() override { return pauseKind; }
    // IGarage
    void ServiceDeferredCarActions() override { Record("Garage.ServiceDeferredCarActions"); }
    // IInput
    bool IsPortTableEnabled() override { return inputEnabled; }
    void ReplayDeviceEvents() override { Record("Input.ReplayDeviceEvents"); }
    void PollDevices() override { Record("Input.PollDevices"); }
    void UpdateActionQueues() override { Record("Input.UpdateActionQueues"); }
    void ClearPollingFlag() override { Record("Input.ClearPollingFlag"); }
    // IGameplay
    void ServiceFrame() override { Record("Gameplay.ServiceFrame"); }
    bool IsPauseAllowed() override { return pauseAllowed; }
    // IWorld
    void ServiceAnimatedProps() override { Record("World.ServiceAnimatedProps"); }
    void UpdateWorldConn(float dt) override { Record("World.UpdateWorldConn", dt); }
    bool CastSegment(const float from[3], const float to[3], int kind, Engine::SegmentHit* hit) override
    {
        float d[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
        Record("World.CastSegment", std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        lastCastKind = kind;
        if (!castHits)
            return false;
        *hit = castHit;
        return true;
    }
    bool IsVehicleLoading(IVehicle*) override { return loadingFrames-- > 0; }
    // IOnline
    void UpdateOnline() override { Record("Online.UpdateOnline"); }
    float GetFrameDelta() override { return onlineDelta; }
    bool IsClockSynced() override { return onlineSynced; }
    void UpdateClockStats() override
    {
        Record("Online.UpdateClockStats");
        onlineDelta = nextOnlineDelta;
    }
    bool IsClockRunning() override { return onlineRunning; }
    void ApplyCatchUp(uint64_t us, bool burst) override
    {
        Record(burst ? "Online.ApplyCatchUp(burst)" : "Online.ApplyCatchUp", float(us));
    }
    bool IsGameActive() override { return onlineGame; }

    void Install()
    {
        Engine::Renderer::Install(this);
        Engine::RenderWorld::Install(this);
        Engine::CarRender::Install(this);
        Engine::Cameras::Install(this);
        Engine::Audio::Install(this);
        Engine::FrontEnd::Install(this);
        Engine::Garage::Install(this);
        Engine::Input::Install(this);
        Engine::Gameplay::Install(this);
        Engine::World::Install(this);
        Engine::Online::Install(this);
    }
    static void Uninstall()
    {
        Engine::Renderer::Install(nullptr);
        Engine::RenderWorld::Install(nullptr);
        Engine::CarRender::Install(nullptr);
        Engine::Cameras::Install(nullptr);
        Engine::Audio::Install(nullptr);
        Engine::FrontEnd::Install(nullptr);
        Engine::Garage::Install(nullptr);
        Engine::Input::Install(nullptr);
        Engine::Gameplay::Install(nullptr);
        Engine::World::Install(nullptr);
        Engine::Online::Install(nullptr);
    }

    bool streamerMustBlock = false;
    bool cinematic = false;
    bool audio = false;
    bool frontEnd = false;
    bool inputEnabled = false;
    bool pauseAllowed = true;
    bool castHits = false;
    int lastCastKind = -1;
    Engine::SegmentHit castHit{};
    int loadingFrames = 0;
    int32_t pauseKind = 0;
    std::vector<Engine::AudioPlayerCar> cars;
    float onlineDelta = 0.0f;
    float nextOnlineDelta = 0.0f;
    bool onlineSynced = false;
    bool onlineRunning = false;
    bool onlineGame = false;
};

// Nanoseconds of a frame of `seconds`.
inline uint64_t Ns(double seconds)
{
    return uint64_t(seconds * 1e9 + 0.5);
}

class FrameFixture : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        Start(0x40000, 0x4000, 2048, 4096);
        ResetEngineState();
        host::UseManualClock(1'000'000'000);
        neighbours.Install();
        InstallMainEventActions();
        EventSys::SetMainEventHook([](const EventSys::Event& e, void*) { Record(e.GetName()); }, nullptr);
    }
    void TearDown() override
    {
        EventSys::SetMainEventHook(nullptr, nullptr);
        RemoveMainEventActions();
        Neighbours::Uninstall();
        ResetEngineState();
        host::SetClockSource(nullptr);
        eventtest::EventSysFixture::TearDown();
    }
    static void ResetEngineState()
    {
        Calls().clear();
        ClearMainEventSchedule();
        SetQuitRequested(false);
        Sim::Shutdown();
        Sim::SetTimeManager(nullptr);
        SetGameFlowMode(0);
        ResetFrameCounters();
        ResetFrameTimeState();
        GamePause::Reset();
        GetOnlineClock() = OnlineClock{};
        Joylog::Stop();
        ClearDeferredCallbacks();
    }
    // Runs one frame of `seconds` through the frame tick.
    uint32_t Frame(double seconds)
    {
        host::AdvanceManualClock(Ns(seconds));
        return FrameTick(ElapsedMs16_16(Ns(seconds)));
    }
    void ScheduleGameFrame()
    {
        for (const char* name : {"EMainIO", "EMainSimulation", "EMainService", "EMainUI", "EMainOnline",
                                 "EMainAudio", "EMainStreamer", "EMainRender"})
            ASSERT_TRUE(AddScheduledMainEvent(name));
    }

    Neighbours neighbours;
};

} // namespace frametest
