// Task nodes: rates, offsets, per-frame gathering, removal while a phase runs, the 1140-node pool.
#include "game/engine/sim/SimTask.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// dt is kept with the tick so a test can check both when a task ran and how much time it was
// handed.
struct Run {
    int tick;
    int32_t handle;
    float dt;
};

// A target that notes each run with the tick it happened on, and may act while it runs.
struct Recorder : Sim::ITaskable {
    bool OnTask(int32_t task, float dt) override
    {
        // The run is stored before onRun is called, so a callback that adds or removes tasks
        // already finds the current run in the list.
        runs.push_back(Run{*tick, task, dt});
        if (onRun)
            onRun(task);
        return true;
    }
    // Several tasks may share one recorder, so runs are filtered by handle; a handle that never
    // ran gives an empty list.
    std::vector<int> TicksOf(int32_t handle) const
    {
        std::vector<int> out;
        for (const Run& r : runs)
            if (r.handle == handle)
                out.push_back(r.tick);
        return out;
    }
    // Points at the fixture's counter, so runs carry the tick current at the call. It must be set
    // before the first run, as OnTask reads through it unchecked.
    const int* tick = nullptr;
    std::vector<Run> runs;
    std::function<void(int32_t)> onRun;
};

class SimTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tasks live outside the fixture, so they are freed before and after each test; one left
        // behind would keep a pointer to a destroyed recorder.
        Sim::FreeAllTasks();
        recorder.tick = &tick;
    }
    void TearDown() override { Sim::FreeAllTasks(); }
    // One tick: every phase in order, with frame time `frameTime` (the first tick of a frame).
    void Tick(float dt = 1.0f / 60, float frameTime = 0.0f)
    {
        // Counting comes before the phases run, so the first call is tick 1.
        ++tick;
        for (int32_t p = 0; p < Sim::kTaskPhaseCount; ++p)
            Sim::RunTaskList(p, dt, frameTime);
    }
    int tick = 0;
    Recorder recorder;
};

TEST_F(SimTask, RateAndOffsetDecideTheTicksATaskRunsOn)
{
    struct Case {
        float rate;
        float offset;
        std::vector<int> ticks; // within the first 14 ticks
    } cases[] = {
        {1.0f, 0.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {1.0f, 0.5f, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {0.25f, 0.5f, {6, 10, 14}},
        {0.25f, 0.0f, {4, 8, 12}},
        {0.5f, 0.25f, {3, 5, 7, 9, 11, 13}},
        {2.0f, 0.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}}, // clamped to 1
        {0.5f, -3.0f, {2, 4, 6, 8, 10, 12, 14}},                     // a negative offset counts as 0
        {0.0f, 0.0f, {}},
        {-1.0f, 0.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " offset " << c.offset);
        // Every case starts from no tasks, no runs and tick 0; otherwise the previous case's task
        // would keep running and the tick numbers would be shifted.
        Sim::FreeAllTasks();
        recorder.runs.clear();
        tick = 0;
        const int32_t handle = Sim::AddTask(7, c.rate, &recorder, c.offset, Sim::TASK_PER_TICK);
        ASSERT_NE(handle, 0);
        for (int i = 0; i < 14; ++i)
            Tick();
        EXPECT_EQ(recorder.TicksOf(handle), c.ticks);
    }
}

TEST_F(SimTask, ARateBelowOneIsToldTheTimeSinceItsLastRun)
{
    const int32_t quarter = Sim::AddTask(3, 0.25f, &recorder, 0.0f, Sim::TASK_PER_TICK);
    for (int i = 0; i < 4; ++i)
        Tick(0.01f);
    ASSERT_EQ(recorder.runs.size(), 1u);
    EXPECT_EQ(recorder.runs[0].handle, quarter);
    // Four ticks of 0.01 s pass before the quarter-rate task first runs, so it receives 4 * 0.01 =
    // 0.04, not just the last tick's time.
    EXPECT_FLOAT_EQ(recorder.runs[0].dt, 0.04f);
}

TEST_F(SimTask, APerFrameTaskGathersTheFrameTimesOfTheFramesItSkips)
{
    const int32_t half = Sim::AddTask(19, 0.5f, &recorder, 0.0f, Sim::TASK_PER_FRAME);
    // Frame 1: two ticks, the first with the previous frame's 0.03 s; frame 2: one tick with 0.02 s;
    // a tick with no frame time (not a frame's first) earns nothing.
    Tick(1.0f / 60, 0.03f);
    Tick(1.0f / 60, 0.0f);
    EXPECT_TRUE(recorder.runs.empty());
    Tick(1.0f / 60, 0.02f);
    ASSERT_EQ(recorder.runs.size(), 1u);
    EXPECT_EQ(recorder.runs[0].handle, half);
    // The tick without frame time doesn't advance the rate either: 0.5 after tick 1, still 0.5
    // after tick 2, and 1.0 on tick 3. Counting ticks alone would have given a run on tick 2.
    EXPECT_EQ(recorder.runs[0].tick, 3);
    EXPECT_FLOAT_EQ(recorder.runs[0].dt, 0.05f);
    Tick(1.0f / 60, 0.04f);
    Tick(1.0f / 60, 0.01f);
    ASSERT_EQ(recorder.runs.size(), 2u);
    // 0.04 + 0.01 = 0.05: the gathered time starts again from zero after a run. Had the first 0.05
    // been kept, this would be 0.10.
    EXPECT_FLOAT_EQ(recorder.runs[1].dt, 0.05f);
}

TEST_F(SimTask, AnUnknownModeNeverRuns)
{
    // AddTask doesn't refuse the mode: the task gets a handle, and only the running of phases
    // passes it over, though both tick time and frame time are supplied below.
    const int32_t odd = Sim::AddTask(0, 1.0f, &recorder, 0.0f, 2);
    ASSERT_NE(odd, 0);
    Tick(1.0f / 60, 0.1f);
    EXPECT_TRUE(recorder.runs.empty());
}

TEST_F(SimTask, ATaskAddedToTheRunningPhaseRunsInThatPassOneAddedEarlierFromTheNextTick)
{
    Recorder later;
    later.tick = &tick;
    int32_t samePhase = 0, earlierPhase = 0;
    const int32_t adder = Sim::AddTask(10, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK);
    recorder.onRun = [&](int32_t) {
        // The handle doubles as a guard, so the two tasks are added on the first run only and not
        // again on tick 2.
        if (samePhase == 0) {
            samePhase = Sim::AddTask(10, 1.0f, &later, 0.0f, Sim::TASK_PER_TICK);
            earlierPhase = Sim::AddTask(9, 1.0f, &later, 0.0f, Sim::TASK_PER_TICK);
        }
    };
    Tick();
    // Phase 10 is running when both are added. The new phase 10 task is still reached in that
    // pass, while phase 9 has already gone by and waits for tick 2.
    EXPECT_EQ(later.TicksOf(samePhase), std::vector<int>{1});
    EXPECT_TRUE(later.TicksOf(earlierPhase).empty());
    Tick();
    EXPECT_EQ(later.TicksOf(earlierPhase), std::vector<int>{2});
    EXPECT_EQ(recorder.TicksOf(adder), (std::vector<int>{1, 2}));
}

TEST_F(SimTask, ATaskThatRemovesItselfIsNotCalledAgainAndLeavesAtTheEndOfThePass)
{
    const int32_t self = Sim::AddTask(5, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK);
    const int32_t next = Sim::AddTask(5, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK);
    const int32_t victim = Sim::AddTask(5, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK);
    recorder.onRun = [&](int32_t task) {
        if (task == self) {
            Sim::RemoveTask(self);
            Sim::RemoveTask(victim); // one that has not run yet in this pass
            EXPECT_NE(Sim::FindTask(self), nullptr); // still linked while the pass runs
        }
    };
    Tick();
    EXPECT_EQ(Sim::FindTask(self), nullptr);
    EXPECT_EQ(Sim::FindTask(victim), nullptr);
    // Only next is left: both removed nodes were unlinked once the pass over their phase ended.
    EXPECT_EQ(Sim::LiveTaskCount(), 1);
    Tick();
    EXPECT_EQ(recorder.TicksOf(self), std::vector<int>{1});
    EXPECT_TRUE(recorder.TicksOf(victim).empty());
    EXPECT_EQ(recorder.TicksOf(next), (std::vector<int>{1, 2}));
    Sim::RemoveTask(0);       // nothing
    Sim::RemoveTask(999999);  // no node has it: nothing
    EXPECT_EQ(Sim::LiveTaskCount(), 1);
}

TEST_F(SimTask, The1141stLiveTaskGetsHandleZeroAndAPurgedNodeIsReused)
{
    std::vector<int32_t> handles;
    for (int i = 0; i < Sim::kMaxTaskNodes; ++i) {
        const int32_t h = Sim::AddTask(i % Sim::kTaskPhaseCount, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK);
        ASSERT_NE(h, 0) << i;
        if (!handles.empty()) {
            // Handles go up by one per added task, which lets the last one stand for the highest
            // handed out so far.
            ASSERT_EQ(h, handles.back() + 1);
        }
        handles.push_back(h);
    }
    EXPECT_EQ(Sim::AddTask(0, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK), 0);
    Sim::RemoveTask(handles[500]);
    // Removal alone doesn't give the node back; it stays taken until a purge, so the pool still
    // counts as full.
    EXPECT_EQ(Sim::AddTask(0, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK), 0); // removed, not yet purged
    Sim::PurgeAllRemovedTasks();
    const int32_t fresh = Sim::AddTask(0, 1.0f, &recorder, 0.0f, Sim::TASK_PER_TICK);
    // The node is used again but its handle is new, so the old handle of the removed task doesn't
    // come to name the new one.
    EXPECT_GT(fresh, handles.back());
    Tick();
    // 1139 surviving tasks plus the fresh one, each at rate 1, give 1140 runs in one tick.
    EXPECT_EQ(recorder.runs.size(), size_t(Sim::kMaxTaskNodes));
}

TEST_F(SimTask, BadPhasesAndNullTargetsGetNoTask)
{
    EXPECT_EQ(Sim::AddTask(-1, 1.0f, &recorder, 0.0f, 0), 0);
    // 24 is one past the last valid phase. A refused call must not use up a node, which the live
    // count below confirms.
    EXPECT_EQ(Sim::AddTask(24, 1.0f, &recorder, 0.0f, 0), 0);
    EXPECT_EQ(Sim::AddTask(0, 1.0f, nullptr, 0.0f, 0), 0);
    EXPECT_EQ(Sim::LiveTaskCount(), 0);
}

} // namespace
