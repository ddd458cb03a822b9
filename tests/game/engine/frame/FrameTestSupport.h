/*
 * Turns a frame into a list of named calls that a test can compare. One object answers for twelve
 * interfaces: its actions add an entry, while its queries return public fields that the test sets
 * beforehand. The fixture's event hook writes the names of main events into the same list, so
 * events and subsystem calls can be ordered against each other. Time comes from a manual clock
 * that a test moves itself, which makes frame lengths repeatable.
 */
#pragma once
// Recording stand-ins for the subsystems the frame drives, and a fixture that starts the event
// system with the game's queue sizes, installs the main events' actions and the stand-ins, and
// puts every piece of engine state back at the end.
#include "game/audio/public/IAudio.h"
#include "game/camera/public/ICameras.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventTestSupport.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/events/MainEvents.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/services/DeferredCallbacks.h"
#include "game/engine/services/FrameCounters.h"
#include "game/engine/services/GameFlowMode.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/services/Joylog.h"
#include "game/engine/services/OnlineClock.h"
#include "game/engine/sim/SimSystem.h"
#include "../SimTestGameState.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IGarage.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/input/public/IInput.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/ICarRender.h"
#include "game/render/public/IRenderer.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/public/IWorld.h"
#include "host/Clock.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace frametest {

struct Call {
    std::string name;
    // Its meaning depends on the call: a time step for the updates, a length for CastSegment, an
    // amount of catch-up for ApplyCatchUp, and 0 where nothing was passed.
    float value;
};

// A static inside an inline function is one object for the whole program, so each source file that
// includes this header shares the list. It is returned by reference so that a test can clear it
// between steps.
inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}
inline void Record(const char* name, float value = 0.0f)
{
    Calls().push_back({name, value});
}
// Returns a copy, which stays valid after the list is cleared.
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
    // Compares the whole name, so asking for "Online.ApplyCatchUp" leaves out the entries marked
    // "(burst)".
    for (const Call& c : Calls())
        if (c.name == name)
            values.push_back(c.value);
    return values;
}
// Gives 0 for a name that was never recorded.
inline int CountOf(const char* name)
{
    return int(ValuesOf(name).size());
}

// One object standing in for every neighbour; each action is recorded by name, queries answer
// what the test sets.
struct Neighbours : IRenderer,
                    IRenderWorld,
                    ICarRender,
                    ICameras,
                    IAudio,
                    IFrontEnd,
                    IGarage,
                    IInput,
                    IGameplay,
                    IData,
                    IWorld,
                    IOnline {
    // IRenderer
    void ServiceDeferredReleases() override { Record("Renderer.ServiceDeferredReleases"); }
    void RenderFrame() override { Record("Renderer.RenderFrame"); }
    void UpdateRenderWorld(float dt) override { Record("Renderer.UpdateRenderWorld", dt); }
    // The argument is not recorded, so a test sees only that the wait took place.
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
    bool SoundSystemExists() override { return audio; }
    void UpdateSound(float t) override { Record("Audio.UpdateSound", t); }
    void UpdateCarRenderSounds(float dt) override { Record("Audio.UpdateCarRenderSounds", dt); }
    int PlayerCount() override { return int(cars.size()); }
    // Expects an index from 0 to PlayerCount() - 1; both calls work on the same vector.
    bool GetPlayerCar(int i, AudioPlayerCar* out) override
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
    // The entry is written in either case, but the journal is read only if replayReadsDeviceEvents
    // is set. The null arguments discard the events; what matters is that the read position moves
    // past them.
    void ReplayDeviceEvents() override
    {
        Record("Input.ReplayDeviceEvents");
        // As the port table does: the frame's recorded device events, up to their end marker.
        while (replayReadsDeviceEvents && Joylog::ReadInputEvent(nullptr, nullptr, nullptr)) {
        }
    }
    void PollDevices() override { Record("Input.PollDevices"); }
    void UpdateActionQueues() override { Record("Input.UpdateActionQueues"); }
    void ClearPollingFlag() override { Record("Input.ClearPollingFlag"); }
    // IGameplay
    void ServiceFrame() override { Record("Gameplay.ServiceFrame"); }
    // IData (the pause permission is also the online layer's)
    bool IsPauseAllowed() override { return pauseAllowed; }
    // IWorld
    void ServiceAnimatedProps() override { Record("World.ServiceAnimatedProps"); }
    void UpdateWorldConn(float dt) override { Record("World.UpdateWorldConn", dt); }
    // Records the length of the segment, so a cast from (0, 0, 0) to (3, 4, 0) is entered with the
    // value 5.
    bool CastSegment(int kind, const bVector3& from, const bVector3& to, SegmentHit* hit) override
    {
        float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
        Record("World.CastSegment", std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        // Stored before the hit is decided, so it is also set by a cast that misses.
        lastCastKind = kind;
        // On a miss the caller's hit is left untouched.
        if (!castHits)
            return false;
        *hit = castHit;
        return true;
    }
    // IOnline
    void UpdateOnline() override { Record("Online.UpdateOnline"); }
    float GetFrameDelta() override { return onlineDelta; }
    bool IsClockSynced() override { return onlineSynced; }
    // Makes nextOnlineDelta the current delta. With onlineDelta 0 and nextOnlineDelta 0.02, a
    // frame that reads the delta before this call gets 0 and one that reads it afterwards gets
    // 0.02, so a test can tell the two orders apart.
    void UpdateClockStats() override
    {
        Record("Online.UpdateClockStats");
        onlineDelta = nextOnlineDelta;
    }
    bool IsClockRunning() override { return onlineRunning; }
    // A burst gets its own name so that it can be counted separately. The conversion to float is
    // exact up to 16,777,216; larger amounts may be rounded.
    void ApplyCatchUp(uint64_t us, bool burst) override
    {
        Record(burst ? "Online.ApplyCatchUp(burst)" : "Online.ApplyCatchUp", float(us));
    }
    bool IsGameActive() override { return onlineGame; }

    // Each line converts the pointer to a different base, so this one object serves behind each
    // seam. The seams get a plain pointer to it, so the object must stay alive until Uninstall or
    // until another one is installed.
    void Install()
    {
        Seam<IRenderer>::Install(this);
        Seam<IRenderWorld>::Install(this);
        Seam<ICarRender>::Install(this);
        Seam<ICameras>::Install(this);
        Seam<IAudio>::Install(this);
        Seam<IFrontEnd>::Install(this);
        Seam<IGarage>::Install(this);
        Seam<IInput>::Install(this);
        Seam<IGameplay>::Install(this);
        Seam<IData>::Install(this);
        Seam<IWorld>::Install(this);
        Seam<IOnline>::Install(this);
    }
    // Static, as clearing the seams needs no object. An interface added to Install has to be added
    // here too, or its seam would keep pointing to a destroyed fixture member.
    static void Uninstall()
    {
        Seam<IRenderer>::Install(nullptr);
        Seam<IRenderWorld>::Install(nullptr);
        Seam<ICarRender>::Install(nullptr);
        Seam<ICameras>::Install(nullptr);
        Seam<IAudio>::Install(nullptr);
        Seam<IFrontEnd>::Install(nullptr);
        Seam<IGarage>::Install(nullptr);
        Seam<IInput>::Install(nullptr);
        Seam<IGameplay>::Install(nullptr);
        Seam<IData>::Install(nullptr);
        Seam<IWorld>::Install(nullptr);
        Seam<IOnline>::Install(nullptr);
    }

    bool streamerMustBlock = false;
    bool cinematic = false;
    bool audio = false;
    bool frontEnd = false;
    bool inputEnabled = false;
    // Off by default, which leaves the journal position alone during ReplayDeviceEvents.
    bool replayReadsDeviceEvents = false;
    // The only flag that starts as true: pausing is allowed unless a test forbids it.
    bool pauseAllowed = true;
    bool castHits = false;
    // -1 means that no cast has been made yet.
    int lastCastKind = -1;
    // Copied to the caller when castHits is set; fill it in before the frame runs.
    SegmentHit castHit{};
    int32_t pauseKind = 0;
    std::vector<AudioPlayerCar> cars;
    float onlineDelta = 0.0f;
    float nextOnlineDelta = 0.0f;
    bool onlineSynced = false;
    bool onlineRunning = false;
    bool onlineGame = false;
};

// Nanoseconds of a frame of `seconds`.
inline uint64_t Ns(double seconds)
{
    // Adding 0.5 rounds to the nearest nanosecond; without it a product just below a whole number
    // would lose one. Seconds must not be negative, since the result is unsigned.
    return uint64_t(seconds * 1e9 + 0.5);
}

class FrameFixture : public eventtest::EventSysFixture {
protected:
    void SetUp() override
    {
        Start(0x40000, 0x4000, 2048, 4096);
        // Run before anything is installed, so state left by tests without this fixture cannot
        // leak in.
        ResetEngineState();
        // The clock starts at one second rather than zero, so a time measured from zero before the
        // first advance is already a second long.
        host::UseManualClock(1'000'000'000);
        neighbours.Install();
        InstallMainEventActions();
        // Needs no capture because Record reaches the shared list by itself.
        EventSys::SetMainEventHook([](const EventSys::Event& e, void*) { Record(e.GetName()); }, nullptr);
    }
    void TearDown() override
    {
        // Undoes SetUp in roughly reverse order. The hook goes first, so nothing that follows is
        // recorded through it, and the seams are emptied while the neighbours member still exists.
        EventSys::SetMainEventHook(nullptr, nullptr);
        RemoveMainEventActions();
        Neighbours::Uninstall();
        ResetEngineState();
        host::SetClockSource(nullptr);
        eventtest::EventSysFixture::TearDown();
    }
    // Shared by SetUp and TearDown, so a new piece of global engine state that a frame changes
    // needs its reset only here.
    static void ResetEngineState()
    {
        Calls().clear();
        ClearMainEventSchedule();
        SetQuitRequested(false);
        simtest::StopSimulation();
        SetGameFlowMode(0);
        ResetFrameCounters();
        ResetFrameTimeState();
        GamePause::Reset();
        GetOnlineClock() = OnlineClock{};
        // Ends a capture or replay that a test left open, for example after a failed assertion
        // returned early.
        Joylog::Stop();
        ClearDeferredCallbacks();
    }
    // Runs one frame of `seconds` through the frame tick.
    uint32_t Frame(double seconds)
    {
        // The clock moves by the same amount that is handed to FrameTick, so code that reads the
        // clock and code that uses the passed time agree on the length of the frame.
        host::AdvanceManualClock(Ns(seconds));
        return FrameTick(ElapsedMs16_16(Ns(seconds)));
    }
    void ScheduleGameFrame()
    {
        for (const char* name : {"EMainIO", "EMainSimulation", "EMainService", "EMainUI", "EMainOnline",
                                 "EMainAudio", "EMainStreamer", "EMainRender"})
            ASSERT_TRUE(AddScheduledMainEvent(name));
    }

    // The test framework builds a new fixture for each test, so these fields start from their
    // defaults every time.
    Neighbours neighbours;
};

} // namespace frametest
