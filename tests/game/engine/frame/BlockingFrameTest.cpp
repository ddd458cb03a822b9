// The reduced frame that synchronous loading runs in place of the main events.
#include "FrameTestSupport.h"

#include "game/core/debug/bTicker.h"
#include "game/engine/loop/MainLoop.h"
#include "game/frontend/public/IHud.h"

#include <gtest/gtest.h>

using namespace frametest;

namespace {

// A HUD that records its updates (its UCOM object is made before the interface).
struct HudObject {
    UCOM::Object object;
};
struct RecordingHud : private HudObject, IHud {
    RecordingHud() : IHud(&object) {}
    void EnableInputQueue() override { Record("Hud.EnableInputQueue"); }
    void Update(float seconds) override { Record("Hud.Update", seconds); }
    void Show(bool) override {}
    bool IsShowing() const override { return true; }
    void SetSpeedBreakerDisplay(bool) override {}
    void Refresh(IPlayer*) override {}
    void FadeOff() override {}
};

// Records how many blocking frames are running when the frame is handed to the renderer.
struct NestingProbe : Neighbours {
    void RenderFrame() override { Record("Renderer.RenderFrame", float(BlockingFrameNesting())); }
};

class BlockingFrame : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        bResetTicker();
        bInitTicker(60000.0f);
        HudList::Add(HUD_ALL, &hudA);
        HudList::Add(HUD_ALL, &hudB);
    }
    void TearDown() override
    {
        HudList::Remove(HUD_ALL, &hudA);
        HudList::Remove(HUD_ALL, &hudB);
        bResetTicker();
        FrameFixture::TearDown();
    }
    RecordingHud hudA;
    RecordingHud hudB;
};

} // namespace

TEST_F(BlockingFrame, RunsInputUiEveryHudStreamingAudioAndRenderWithoutTheEventQueues)
{
    neighbours.inputEnabled = true;
    neighbours.frontEnd = true;
    neighbours.audio = true;
    host::AdvanceManualClock(Ns(0.02));
    ServiceBlockingFrame();
    const std::vector<std::string> expected = {
        "CarRender.ServicePendingRenderInfos", "Input.ReplayDeviceEvents", "Input.PollDevices",
        "Input.UpdateActionQueues", "Input.ClearPollingFlag", "FrontEnd.UpdateUIHost", "FrontEnd.UpdateManager", "Hud.Update", "Hud.Update",
        "RenderWorld.ServiceTrackStreamer", "Audio.UpdateSound", "Renderer.RenderFrame",
    };
    EXPECT_EQ(CallNames(), expected);
    // Both HUDs are updated with the frame time.
    for (float seconds : ValuesOf("Hud.Update"))
        EXPECT_FLOAT_EQ(seconds, FrameSeconds);
    EXPECT_EQ(GetFrameCounters().frames, 1u);
}

TEST_F(BlockingFrame, BlocksPlayerInputInTheSimulationUntilTheNextTickDecides)
{
    ServiceBlockingFrame(); // no simulation: nothing to block
    simtest::StartSimulation();
    ASSERT_TRUE(Sim::CanTakeInput());
    host::AdvanceManualClock(Ns(0.02));
    ServiceBlockingFrame();
    EXPECT_FALSE(Sim::CanTakeInput());
    Sim::GetSystem()->BeginTick(); // the game state does not block input
    EXPECT_TRUE(Sim::CanTakeInput());
}

TEST_F(BlockingFrame, TheNestingCounterIsOneInsideAndBackToZeroAfter)
{
    NestingProbe probe;
    Seam<IRenderer>::Install(&probe);
    for (int frame = 0; frame < 3; ++frame) {
        host::AdvanceManualClock(Ns(0.01));
        ServiceBlockingFrame();
        EXPECT_EQ(BlockingFrameNesting(), 0);
    }
    EXPECT_EQ(ValuesOf("Renderer.RenderFrame"), (std::vector<float>{1.0f, 1.0f, 1.0f}));
    Seam<IRenderer>::Install(&neighbours);
}

TEST_F(BlockingFrame, TheFirstMeasuresFromTheTickerOriginThenFromTheLastOne)
{
    // The clock stands a second past the ticker's origin: the first blocking frame is that long,
    // and the quantiser cuts it to 4/60 s.
    ServiceBlockingFrame();
    EXPECT_EQ(FrameTickCount, 240);
    FrameTimeCarry = 0.0f; // each frame below is checked on its own
    host::AdvanceManualClock(Ns(0.02));
    ServiceBlockingFrame();
    EXPECT_EQ(FrameTickCount, 72); // 20 ms
    // A clock that does not move while the frame waits counts the shortest frame, 8 ms.
    FrameTimeCarry = 0.0f;
    ServiceBlockingFrame();
    EXPECT_EQ(FrameTickCount, 29);
}

// With a fixed frame time every blocking frame counts that time, whatever the ticker measured: the
// first (a second from the ticker's origin), a long one and one on a clock that stood still.
TEST_F(BlockingFrame, WithAFixedFrameTimeEachCountsThatTimeWhateverTheClockSays)
{
    SetMainLoopFixedFrameMs(1000.0f / 60.0f);
    for (double seconds : {0.0, 0.2, 0.0}) {
        FrameTimeCarry = 0.0f; // each frame is checked on its own
        host::AdvanceManualClock(Ns(seconds));
        ServiceBlockingFrame();
        EXPECT_EQ(FrameTickCount, 60) << seconds;
    }
    SetMainLoopFixedFrameMs(0.0f);
    FrameTimeCarry = 0.0f;
    host::AdvanceManualClock(Ns(0.02));
    ServiceBlockingFrame();
    EXPECT_EQ(FrameTickCount, 72); // measured again: 20 ms
}

TEST_F(BlockingFrame, ItsInputStepEndsTheFramesDeviceEventsInTheJournalAndReplaysThem)
{
    neighbours.inputEnabled = true;
    Joylog::StartCapture();
    host::AdvanceManualClock(Ns(0.02));
    ServiceBlockingFrame();
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    Joylog::Stop();
    // The frame's ticks and frame number, then the end marker of its device events.
    std::vector<uint8_t> expected;
    Joylog::PackRecord(expected, uint32_t(FrameTickCount), 16, Joylog::JOYLOG_CHANNEL_TIMESTEP);
    Joylog::PackRecord(expected, 0, 16, Joylog::JOYLOG_CHANNEL_LOOP_COUNTER);
    Joylog::PackRecord(expected, 0xFF, 8, Joylog::JOYLOG_CHANNEL_JOYEVENTS);
    EXPECT_EQ(log, expected);

    Calls().clear();
    ResetFrameCounters();
    Joylog::StartReplay(log.data(), log.size());
    ServiceBlockingFrame();
    EXPECT_EQ(CountOf("Input.ReplayDeviceEvents"), 1);
    EXPECT_EQ(CountOf("Input.PollDevices"), 0); // replaying: the devices are not polled
    EXPECT_EQ(FrameTickCount, int32_t(log[1] | (log[2] << 8)));
}
