#include "FrameTestSupport.h"

#include "game/engine/frame/SimFrameEvents.h"
#include "game/engine/frame/UpdateEvents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace frametest;

namespace {

using Names = std::vector<std::string>;

// A task in every phase that records "task <phase>" with the tick's time step.
struct PhaseRecorder : Sim::ITaskable {
    explicit PhaseRecorder(int p) : phase(p) { name = "task " + std::to_string(p); }
    bool OnTask(int32_t, float dt) override
    {
        Record(name.c_str(), dt);
        return true;
    }
    int phase;
    std::string name;
};

class SimChain : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        for (int p = 0; p < Sim::kTaskPhaseCount; ++p) {
            recorders.emplace_back(p);
        }
    }
    // A running simulation at `scale` with a recorder's task in every phase (the simulation frees
    // every task when it ends, so the tasks are added to each new one).
    void StartSim(float scale = 1.0f)
    {
        simtest::StartSimulation(scale);
        for (PhaseRecorder& r : recorders)
            ASSERT_NE(Sim::AddTask(r.phase, 1.0f, &r, 0.0f, Sim::TASK_PER_TICK), 0);
    }
    int TaskCalls() const
    {
        int n = 0;
        for (const Call& c : Calls())
            n += c.name.rfind("task ", 0) == 0;
        return n;
    }
    std::vector<PhaseRecorder> recorders;
};

} // namespace

TEST_F(SimChain, TheSchedulerTurnsFrameTimeIntoWholeTicks)
{
    StartSim();
    struct Case {
        float step;
        int ticks;         // ESimFrameBegin's tick count, 0 when none is posted
        float dropped;
        float accumulator; // left afterwards
    } cases[] = {
        {0.010f, 0, 0.0f, 0.010f},              // below one tick: kept, nothing posted
        {0.010f, 1, 0.0f, 0.02f - 1.0f / 60},   // the next one: one tick, about 3.33 ms left
        {1.0f / 60 - (0.02f - 1.0f / 60), 1, 0.0f, 0.0f}, // tops it up to exactly one tick
        {10.0f / 60, 8, 2.0f / 60, 0.0f},       // over the cap: 8 ticks, the rest dropped
        {1e12f, 8, 1e12f - 8.0f / 60, 0.0f},    // a huge stall: still 8 ticks, no overflow
        {0.0f, 0, 0.0f, 0.0f},
        {-1.0f, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        float dropped = Sim::ScheduleFrame(c.step);
        EXPECT_NEAR(dropped, c.dropped, c.dropped > 1.0f ? c.dropped * 1e-6f : 1e-5f);
        EXPECT_NEAR(Sim::GetAccumulator(), c.accumulator, 1e-5f);
        const EventSys::Internal::Queue* q1 = EventSys::Internal::GetQueue(1);
        if (c.ticks == 0) {
            EXPECT_EQ(q1->count, 0);
        } else {
            ASSERT_EQ(q1->count, 1);
            auto* begin = reinterpret_cast<ESimFrameBegin*>(q1->read);
            EXPECT_STREQ(begin->GetName(), "ESimFrameBegin");
            EXPECT_EQ(begin->record.tickCount, c.ticks);
            EXPECT_EQ(begin->record.tick, 0);
            EventSys::ResetQueue(1);
        }
    }
    Sim::Stop();
    EXPECT_EQ(Sim::ScheduleFrame(1.0f), 0.0f); // no system: nothing
}

TEST_F(SimChain, AFrameOfTenMillisecondsPostsNoTickAndTheNextPostsOne)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    Frame(0.010);
    EXPECT_EQ(TaskCalls(), 0);
    EXPECT_EQ(CountOf("Renderer.UpdateRenderWorld"), 0); // no simulated frame, no end-of-frame updates
    Frame(0.010);
    EXPECT_EQ(TaskCalls(), 24);
    EXPECT_EQ(Sim::GetTickCount(), 1u);
    EXPECT_NEAR(Sim::GetAccumulator(), 0.02f - 1.0f / 60, 1e-5f);
}

TEST_F(SimChain, ExactlyOneTickRunsTheTwentyFourPhasesInOrderThenEndsTheFrame)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    Frame(1.0 / 60);
    Names expected = {"EMainSimulation", "Cameras.UpdateICEManager", "Cameras.UpdateICEPlayer"};
    for (int p = 0; p < 24; ++p)
        expected.push_back("task " + std::to_string(p));
    // The end of the simulated frame: cinematic cameras, world, sound, render, cameras, crowd.
    for (const char* n : {"Cameras.UpdateICEManager", "World.UpdateWorldConn", "Audio.UpdateCarRenderSounds",
                          "Renderer.UpdateRenderWorld", "Cameras.UpdateDirectors", "Cameras.UpdateCamera"})
        expected.push_back(n);
    EXPECT_EQ(CallNames(), expected);
    for (int p = 0; p < 24; ++p)
        EXPECT_FLOAT_EQ(ValuesOf(("task " + std::to_string(p)).c_str())[0], Sim::kTickStep);
    EXPECT_EQ(Sim::GetCounters()->phases, 24u);
    EXPECT_FLOAT_EQ(Sim::GetPreviousFrameTime(), Sim::kTickStep);
    EXPECT_FLOAT_EQ(Sim::GetTime(), Sim::kTickStep);
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(eventtest::IsEmptyAtStart(q));
}

TEST_F(SimChain, TenSixtiethsRunEightTicksAndDropTheRest)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    neighbours.cinematic = true;
    MaxFramesPerTick = 15.0f; // a playing scene lets a frame of 10/60 s reach the simulation
    Frame(10.0 / 60);
    EXPECT_EQ(Sim::GetTickCount(), 8u);
    EXPECT_EQ(TaskCalls(), 8 * 24);
    ASSERT_EQ(ValuesOf("Cameras.CinematicAddDroppedTime").size(), 1u);
    EXPECT_NEAR(ValuesOf("Cameras.CinematicAddDroppedTime")[0], 2.0f / 60, 1e-5f);
    // The end-of-frame updates carry the frame's totals: 8 scaled and 8 unscaled ticks.
    EXPECT_NEAR(ValuesOf("World.UpdateWorldConn")[0], 8.0f / 60, 1e-5f);
    EXPECT_NEAR(ValuesOf("Cameras.UpdateCamera")[0], 8.0f / 60, 1e-5f);
    EXPECT_EQ(Sim::GetAccumulator(), 0.0f);
}

TEST_F(SimChain, OnlyTheFirstTickOfAFrameCarriesThePreviousFramesTotal)
{
    StartSim();
    SimFrameRecord record;
    record.tickCount = 2;
    record.lastSimTime = 0.05f;
    EventSys::Post<ESimTick>(1, record);
    std::vector<float> lastTimes;
    const EventSys::Internal::Queue* q1 = EventSys::Internal::GetQueue(1);
    // Fire tick by tick and look at the posted tasks before they fire.
    ASSERT_TRUE(EventSys::Pump(1)); // first ESimTick: 24 tasks and the second tick
    ASSERT_EQ(q1->count, 25);
    // The 25th event is the second tick, no task: only the first 24 are taken for tasks.
    auto* event = reinterpret_cast<EventSys::Event*>(q1->read);
    for (int p = 0; p < 24; ++p, event = event->Next()) {
        auto* task = static_cast<ESimTask*>(event);
        EXPECT_EQ(task->phase, p);
        EXPECT_FLOAT_EQ(task->lastSimTime, 0.05f);
    }
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(EventSys::Pump(1));
    ASSERT_TRUE(EventSys::Pump(1)); // second ESimTick
    auto* task = reinterpret_cast<ESimTask*>(q1->read);
    EXPECT_EQ(task->phase, 0);
    EXPECT_FLOAT_EQ(task->lastSimTime, 0.0f);
    while (EventSys::Pump(1)) {
    }
    EXPECT_NEAR(Sim::GetPreviousFrameTime(), 2.0f / 60, 1e-6f);
}

TEST_F(SimChain, AnimationRunsOneSimulatedFrameBehindExceptInRealTimePause)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    Frame(2.0 / 60 + 0.001); // 2 ticks; no previous frame: no animation update
    EXPECT_EQ(CountOf("Cameras.UpdateWorldAnimTree"), 0);
    Calls().clear();
    Frame(1.0 / 60);
    ASSERT_EQ(ValuesOf("Cameras.UpdateWorldAnimTree").size(), 1u);
    EXPECT_NEAR(ValuesOf("Cameras.UpdateWorldAnimTree")[0], 2.0f / 60, 1e-6f);
    Calls().clear();
    neighbours.pauseKind = 11;
    Frame(0.02);
    ASSERT_EQ(ValuesOf("Cameras.UpdateWorldAnimTree").size(), 1u);
    EXPECT_NEAR(ValuesOf("Cameras.UpdateWorldAnimTree")[0], 0.02f, 1e-6f);
}

TEST_F(SimChain, ScaledTimeMovesTheSimulationAndRealTimeMovesTheCameras)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim(0.5f);
    Frame(2.0 / 60 + 0.001);
    EXPECT_NEAR(ValuesOf("World.UpdateWorldConn")[0], 1.0f / 60, 1e-6f);
    EXPECT_NEAR(ValuesOf("Cameras.UpdateCamera")[0], 2.0f / 60, 1e-6f);
    EXPECT_NEAR(ValuesOf("task 0")[0], 0.5f / 60, 1e-7f);
    EXPECT_NEAR(Sim::GetTickLength(), 0.5f / 60, 1e-7f);
}

TEST_F(SimChain, InTheFrontEndWithTimeScaleZeroOnlyRenderAndCamerasGetRealTime)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    SetGameFlowMode(3);
    simtest::ClockState::scale = 0.0f;
    Frame(1.0 / 60);
    EXPECT_EQ(TaskCalls(), 0);
    EXPECT_EQ(CountOf("World.UpdateWorldConn"), 0);
    EXPECT_EQ(CountOf("Audio.UpdateCarRenderSounds"), 0);
    ASSERT_EQ(ValuesOf("Renderer.UpdateRenderWorld").size(), 1u);
    EXPECT_FLOAT_EQ(ValuesOf("Renderer.UpdateRenderWorld")[0], Sim::kTickStep);
    EXPECT_EQ(CountOf("Cameras.UpdateCamera"), 1);

    // Outside the front end, a frame that simulated nothing renders nothing from the simulation.
    SetGameFlowMode(6);
    Calls().clear();
    Frame(1.0 / 60);
    EXPECT_EQ(CountOf("Renderer.UpdateRenderWorld"), 0);
}

TEST_F(SimChain, APausedSimulationCountsItsTicksButRunsNoTask)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    simtest::SetState(Sim::kStatePaused);
    Frame(3.0 / 60 + 0.001);
    EXPECT_EQ(TaskCalls(), 0);
    EXPECT_NEAR(ValuesOf("Cameras.UpdateCamera")[0], 3.0f / 60, 1e-6f);
    EXPECT_EQ(CountOf("World.UpdateWorldConn"), 0);
}

TEST_F(SimChain, WithoutASimulationTheFramePostsExactlyAnimRenderAndCameraUpdates)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    Frame(0.025);
    EXPECT_EQ(CallNames(), (Names{"EMainSimulation", "Cameras.UpdateWorldAnimTree", "World.ServiceAnimatedProps",
                                  "Renderer.UpdateRenderWorld", "Cameras.UpdateDirectors", "Cameras.UpdateCamera"}));
    // A simulation-loop event left behind with no system ends at once.
    EventSys::Post<ESimTick>(1, SimFrameRecord{});
    while (EventSys::Pump(3)) {
    }
    EXPECT_EQ(CallNames().size(), 6u);
}

TEST_F(SimChain, AQueueTooSmallForTheChainEndsTheFrameAndTheNextStartsAfresh)
{
    // Restart with a queue 1 that holds a frame begin and one tick's tasks, not more.
    EventSys::Shutdown();
    Start(0x40000, 1000, 2048, 4096);
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    eventtest::DiagnosticCapture diagnostics;
    Frame(3.0 / 60 + 0.001);
    EXPECT_TRUE(diagnostics.Contains("queue 1 is full"));
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(eventtest::IsEmptyAtStart(q));
    Calls().clear();
    Frame(1.0 / 60);
    EXPECT_EQ(TaskCalls(), 24);
}

TEST_F(SimChain, OnlineALongDeltaGoesToTheLagAndTheStepIsBounded)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    neighbours.onlineSynced = neighbours.onlineRunning = true;
    neighbours.onlineDelta = 0.016f;
    neighbours.nextOnlineDelta = 0.5f;
    struct Case {
        float carry;
        float step;     // seconds simulated this frame
        float carryOut; // carried to the next frame
    } cases[] = {{0.03f, 1.0f / 60 + 0.03f, 0.0f}, {0.2f, 0.1f, 1.0f / 60 + 0.1f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.carry);
        Calls().clear();
        neighbours.onlineDelta = 0.016f;
        GetOnlineClock() = OnlineClock{};
        GetOnlineClock().carry = c.carry;
        StartSim();
        Frame(0.5);
        EXPECT_NEAR(GetOnlineClock().carry, c.carryOut, 1e-5f);
        // 0.5 - 1/60 s went to the lag; above 0.2 s it is caught up at once, as a burst.
        ASSERT_EQ(ValuesOf("Online.ApplyCatchUp(burst)").size(), 1u);
        EXPECT_NEAR(ValuesOf("Online.ApplyCatchUp(burst)")[0], (0.5f - 1.0f / 60) * 1e6f, 2.0f);
        EXPECT_EQ(GetOnlineClock().lag, 0.0f);
        EXPECT_EQ(GetOnlineClock().catchUpTotal, uint64_t(ValuesOf("Online.ApplyCatchUp(burst)")[0]));
        // Whole ticks of the single-precision step, counted in double: 0.1 s holds 5.9999998 of them.
        double ticks = std::floor(double(c.step) / double(Sim::kTickStep));
        EXPECT_EQ(TaskCalls(), int(ticks) * 24);
    }
}

TEST_F(SimChain, OnlineLagIsCaughtUpAtOnceAboveTheThresholdElseByAQuarterOfTheFrame)
{
    ASSERT_TRUE(AddScheduledMainEvent("EMainSimulation"));
    StartSim();
    neighbours.onlineSynced = neighbours.onlineRunning = true;
    neighbours.onlineDelta = neighbours.nextOnlineDelta = 1.0f / 60;
    struct Case {
        float lag;
        const char* call;
        float microseconds;
        float lagAfter;
    } cases[] = {
        {0.3f, "Online.ApplyCatchUp(burst)", 300000.0f, 0.0f},
        {0.1f, "Online.ApplyCatchUp", 4166.0f, 0.1f - 0.25f / 60},
        {0.001f, "Online.ApplyCatchUp", 1000.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lag);
        Calls().clear();
        GetOnlineClock() = OnlineClock{};
        GetOnlineClock().lag = c.lag;
        StartSim();
        Frame(1.0 / 60);
        ASSERT_EQ(ValuesOf(c.call).size(), 1u);
        EXPECT_NEAR(ValuesOf(c.call)[0], c.microseconds, 1.0f);
        EXPECT_NEAR(GetOnlineClock().lag, c.lagAfter, 1e-6f);
    }
}

// 0.1 s pending with a loop lag of 0.2 s goes a quarter of the lag, 0.05 s, at a time.
TEST_F(SimChain, OnlineLagOfATenthWithTheLoopTwoTenthsBehindIsTakenATwentiethAtATime)
{
    StartSim();
    neighbours.onlineSynced = neighbours.onlineRunning = true;
    GetOnlineClock() = OnlineClock{};
    GetOnlineClock().lag = 0.1f;
    for (int step = 1; step <= 2; ++step) {
        SCOPED_TRACE(step);
        Calls().clear();
        EventSys::Post<ESimLoop>(1, 1.0f / 60, 0.2f - 1.0f / 60);
        ASSERT_TRUE(EventSys::Pump(1));
        ASSERT_EQ(ValuesOf("Online.ApplyCatchUp").size(), 1u);
        EXPECT_NEAR(ValuesOf("Online.ApplyCatchUp")[0], 50000.0f, 2.0f);
        EXPECT_NEAR(GetOnlineClock().lag, 0.1f - 0.05f * float(step), 1e-6f);
        EventSys::ResetQueue(-1); // the loop's next events are not this test's
    }
}

TEST_F(SimChain, OnlineDroppedTimeIsCarriedNotLost)
{
    StartSim();
    neighbours.onlineSynced = neighbours.onlineRunning = true;
    EventSys::Post<ESimLoop>(1, 10.0f / 60, 0.0f);
    ASSERT_TRUE(EventSys::Pump(1));
    EXPECT_NEAR(GetOnlineClock().carry, 2.0f / 60, 1e-5f);
    EventSys::ResetQueue(-1);
    SetOnlineTimeCarry(20000.0f);
    EXPECT_EQ(GetOnlineClock().carry, 10000.0f);
}
