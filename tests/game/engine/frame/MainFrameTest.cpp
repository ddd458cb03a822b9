#include "FrameTestSupport.h"

#include "game/engine/services/LoadingMonitor.h"

#include <gtest/gtest.h>

using namespace frametest;

namespace {

using Names = std::vector<std::string>;

// Keeps the order of the log. rfind with position 0 can match only at the start of a name, so
// "EMain" keeps "EMainIO" and drops "Input.PollDevices".
Names Only(const Names& names, const std::string& prefix)
{
    Names out;
    for (const std::string& n : names)
        if (n.rfind(prefix, 0) == 0)
            out.push_back(n);
    return out;
}

class MainFrame : public FrameFixture {};

} // namespace

TEST_F(MainFrame, AGameFrameRunsTheEightMainEventsInOrderEachWithItsServices)
{
    ScheduleGameFrame();
    neighbours.inputEnabled = true;
    neighbours.frontEnd = true;
    neighbours.audio = true;
    Frame(0.020);
    const Names expected = {
        "EMainIO", "Input.ReplayDeviceEvents", "Input.PollDevices", "Input.UpdateActionQueues",
        "Input.ClearPollingFlag",
        // No simulation system: animation, render world and cameras run with the frame time.
        "EMainSimulation", "Cameras.UpdateWorldAnimTree", "World.ServiceAnimatedProps", "Renderer.UpdateRenderWorld",
        "Cameras.UpdateDirectors", "Cameras.UpdateCamera",
        "EMainService", "RenderWorld.DispatchPendingRequests", "Gameplay.ServiceFrame",
        "Renderer.ServiceDeferredReleases",
        "EMainUI", "FrontEnd.UpdateUIHost", "FrontEnd.UpdateManager", "FrontEnd.UpdateActiveState",
        "Garage.ServiceDeferredCarActions",
        "EMainOnline", "Online.UpdateOnline",
        "EMainAudio", "Audio.UpdateSound",
        "EMainStreamer", "CarRender.ServicePendingRenderInfos", "RenderWorld.ServiceTrackStreamer",
        "EMainRender", "Renderer.RenderFrame"};
    EXPECT_EQ(CallNames(), expected);
    for (const char* name : {"Cameras.UpdateWorldAnimTree", "Renderer.UpdateRenderWorld", "Cameras.UpdateCamera",
                             "Audio.UpdateSound"}) {
        SCOPED_TRACE(name);
        // An ASSERT, because the next line reads element 0; it also proves that the update ran
        // once and not twice.
        ASSERT_EQ(ValuesOf(name).size(), 1u);
        EXPECT_NEAR(ValuesOf(name)[0], 0.020f, 1e-6f);
    }
    // An event left in one of the four queues would go unnoticed in the call list, so the queues
    // are checked too.
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(eventtest::IsEmptyAtStart(q));
}

TEST_F(MainFrame, DuringBootTheFrameIsMinBootJoinedByRenderOnceRenderingStarts)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainMinBoot"));
    neighbours.frontEnd = true;
    Frame(0.016);
    // Neither EMainUI nor EMainStreamer is scheduled here, so the front end, car render and
    // release calls come from the boot event itself.
    EXPECT_EQ(CallNames(), (Names{"EMainMinBoot", "CarRender.ServicePendingRenderInfos", "FrontEnd.UpdateUIHost",
                                  "FrontEnd.UpdateManager", "Renderer.ServiceDeferredReleases"}));
    Calls().clear();
    ASSERT_TRUE(AddScheduledMainEvent("EMainRender"));
    Frame(0.016);
    EXPECT_EQ(Only(CallNames(), "EMain"), (Names{"EMainMinBoot", "EMainRender"}));
    EXPECT_EQ(CallNames().back(), "Renderer.RenderFrame");

    // The stage that adds the scheduled events replaces the boot frame by the game frame.
    RemoveScheduledMainEvent("EMainMinBoot");
    // The game frame has its own EMainRender, so the boot one is taken out first; the list below
    // expects it once, at the end.
    RemoveScheduledMainEvent("EMainRender");
    ScheduleGameFrame();
    Calls().clear();
    Frame(0.016);
    EXPECT_EQ(Only(CallNames(), "EMain"), (Names{"EMainIO", "EMainSimulation", "EMainService", "EMainUI",
                                                  "EMainOnline", "EMainAudio", "EMainStreamer", "EMainRender"}));
}

TEST_F(MainFrame, ServicesRenderWorldOnlyWithASimulationOrInTheFrontEnd)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainService"));
    // Mode 3 is the front end and 6 is gameplay. Without a simulation only mode 3 gets the call;
    // with one, even mode 0 does.
    struct Case {
        bool sim;
        int32_t mode;
        int expected;
    } cases[] = {{false, 0, 0}, {false, 6, 0}, {false, 3, 1}, {true, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Calls().clear();
        // A simulation started by one case would still run in the next, so each case begins
        // without one.
        simtest::StopSimulation();
        if (c.sim)
            simtest::StartSimulation();
        SetGameFlowMode(c.mode);
        Frame(0.016);
        EXPECT_EQ(CountOf("CarRender.ServiceRenderWorld"), c.expected);
    }
}

TEST_F(MainFrame, InputWithoutAReplayWritesTheEndMarkerOfTheDeviceEvents)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainIO"));
    neighbours.inputEnabled = true;
    Joylog::StartCapture();
    Frame(0.016);
    // The frame's 58 ticks on channel 3 and frame number 0 on channel 5, then the device events'
    // end marker: channel 2, one byte, -1.
    const std::vector<uint8_t> captured = Joylog::CaptureBytes();
    // Each record opens with a byte that has the payload length in its high half and the channel
    // in its low half: 0x23 is two bytes on channel 3, 0x12 one byte on channel 2. The 58 is
    // stored low byte first, and 0xFF is -1 in one byte.
    EXPECT_EQ(captured, (std::vector<uint8_t>{0x23, 58, 0, 0x25, 0, 0, 0x12, 0xFF}));

    // While a joylog is replayed, the devices are not polled.
    Joylog::StartReplay(captured.data(), captured.size());
    Calls().clear();
    Frame(0.016);
    EXPECT_EQ(CallNames(), (Names{"EMainIO", "Input.ReplayDeviceEvents", "Input.ClearPollingFlag"}));

    // The replayed frame that reads the log's last record (its device events' end marker) ends
    // the replay, but the frame is still the journal's: its devices are not polled and no end
    // marker of its own is written; the next frame is live.
    neighbours.replayReadsDeviceEvents = true;
    Joylog::StartReplay(captured.data(), captured.size());
    Calls().clear();
    Frame(0.016);
    // The replay is already over when the frame ends, yet no poll was recorded: the choice must
    // rest on the state before the device events were read, not after.
    EXPECT_FALSE(Joylog::IsReplaying());
    EXPECT_EQ(CallNames(), (Names{"EMainIO", "Input.ReplayDeviceEvents", "Input.ClearPollingFlag"}));
    Calls().clear();
    Frame(0.016);
    EXPECT_EQ(CallNames(), (Names{"EMainIO", "Input.ReplayDeviceEvents", "Input.PollDevices", "Input.UpdateActionQueues",
                                  "Input.ClearPollingFlag"}));
    neighbours.replayReadsDeviceEvents = false;

    // A disabled port table does nothing.
    Joylog::Stop();
    // With the port off even ReplayDeviceEvents and ClearPollingFlag are absent, although both run
    // in a replayed frame.
    neighbours.inputEnabled = false;
    Calls().clear();
    Frame(0.016);
    EXPECT_EQ(CallNames(), (Names{"EMainIO"}));
}

TEST_F(MainFrame, ARenderSkipCounterOfTwoSuppressesTwoFrames)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainRender"));
    RaiseHighWater(2);
    RaiseHighWater(1); // the largest value asked for is kept
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.016);
    // The counter goes 2, 1, 0 over the first two frames and the third one renders. Had the later
    // 1 replaced the 2, two frames would render; had it been added, none would.
    EXPECT_EQ(CountOf("Renderer.RenderFrame"), 1);
    EXPECT_EQ(RenderSkipCount(), 0);
}

TEST_F(MainFrame, RenderTurnsAnIdleLoadingScreenOff)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainRender"));
    struct FrontEndShows : IFrontEnd {
        bool ShowLoadingScreen(uint32_t, int32_t, int32_t) override { return true; }
        void DismissLoadingScreen(int32_t) override { Record("FrontEnd.HideLoadingScreen"); }
    } fe;
    Seam<IFrontEnd>::Install(&fe);
    ASSERT_TRUE(LoadingMonitor::UpdateOn(0x1234, "test", 0, 0));
    {
        // This object holds a loading request for as long as it lives, so the frame inside the
        // block must leave the screen on. The request ends with the block, and the next frame
        // finds the screen idle.
        LoadingMonitor::Screen loading(0x1234, "loading");
        Frame(0.016);
        EXPECT_TRUE(LoadingMonitor::IsOn());
    }
    Frame(0.016);
    EXPECT_FALSE(LoadingMonitor::IsOn());
    EXPECT_EQ(CountOf("FrontEnd.HideLoadingScreen"), 1);
    // The front end is a local of this test, so the port must let go of it before it is destroyed.
    Seam<IFrontEnd>::Install(nullptr);
}

TEST_F(MainFrame, TheStreamerHoldsTheRunningGameWhileTheTrackStreamerMustBlock)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainStreamer"));
    simtest::StartSimulation();
    SetGameFlowMode(6);
    neighbours.streamerMustBlock = true;
    Frame(0.016);
    EXPECT_TRUE(GamePause::IsPaused());
    EXPECT_TRUE(GamePause::IsPausedForStreaming());
    Frame(0.016);
    // Two blocked frames still count as one pause. If each frame added its own, the single release
    // below would leave the game paused.
    EXPECT_EQ(GamePause::GetState().counter, 1);
    neighbours.streamerMustBlock = false;
    Frame(0.016);
    EXPECT_FALSE(GamePause::IsPaused());
    EXPECT_EQ(GamePause::GetState().counter, 0);
}

TEST_F(MainFrame, QuitStopsTheFrameAndTheCountersStillAdvance)
{
    ScheduleGameFrame();
    struct QuitOnUI : IGarage {
        // This runs inside EMainUI, the fourth main event, so the online, audio, streamer and
        // render events must not follow.
        void ServiceDeferredCarActions() override { SetQuitRequested(true); }
    } garage;
    Seam<IGarage>::Install(&garage);
    Frame(0.016);
    EXPECT_TRUE(QuitRequested());
    EXPECT_EQ(Only(CallNames(), "EMain"), (Names{"EMainIO", "EMainSimulation", "EMainService", "EMainUI"}));
    EXPECT_EQ(GetFrameCounters().frames, 1u);
    Seam<IGarage>::Install(nullptr);
    SetQuitRequested(false);
    // The frame stopped partway, so events still waiting are dropped here and cannot fire in a
    // later test.
    EventSys::ResetQueue(-1);
}

TEST_F(MainFrame, AQuitRequestedBeforeTheFrameStillPumpsOnce)
{
    ScheduleGameFrame();
    SetQuitRequested(true);
    // The result is the number of pumps. It is 1 and not 0 because the flag stops the loop only
    // after a pump, which lets EMainIO run.
    EXPECT_EQ(Frame(0.016), 1u);
    EXPECT_EQ(Only(CallNames(), "EMain"), (Names{"EMainIO"}));
    EXPECT_EQ(GetFrameCounters().frames, 1u);
    SetQuitRequested(false);
    EventSys::ResetQueue(-1);
}
