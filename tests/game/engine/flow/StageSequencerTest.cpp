/*
 * Drives the global stage sequencer one RunStages call at a time and checks the order in which
 * stages begin, are polled, end and are deleted. Stages queue themselves when constructed, either
 * globally or under a parent, and the sequencer deletes them once they have ended, so tests create
 * them with new and never free them. LogStage writes its calls to a shared log that the fixture's
 * Log reads and empties. The later tests cover the ready-made stages, whose behaviour depends on
 * the installed services, and the block storage behind the queue.
 */
#include "game/engine/flow/GenericStages.h"
#include "game/engine/flow/Stage.h"
#include "game/engine/flow/StageServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using GameFlow::Stage;

std::vector<std::string> gLog;

// Logs every call as "<name>.<call>"; done after `framesToWait` false answers.
class LogStage : public Stage {
public:
    // With framesToWait 2 the answers are false, false, true, so the stage finishes on the third
    // run.
    LogStage(const char* name, Stage* parent, int framesToWait = 0) : Stage(name, parent), mWait(framesToWait) {}
    // The base part still exists while this body runs, so the name can be read.
    ~LogStage() override { gLog.push_back(std::string(GetName()) + ".delete"); }
    void Begin() override
    {
        // The star marks a stage that is current during the call. It shows on Begin but not on
        // End, because by then the stage has left the front of its queue.
        gLog.push_back(std::string(GetName()) + ".Begin" + (IsCurrent() ? "*" : ""));
        // The hook runs after the entry is written, so whatever it causes appears later in the
        // log.
        if (onBegin)
            onBegin();
    }
    bool IsDone() override
    {
        gLog.push_back(std::string(GetName()) + ".IsDone");
        if (mWait > 0) {
            --mWait;
            return false;
        }
        return true;
    }
    void End() override
    {
        gLog.push_back(std::string(GetName()) + ".End" + (IsCurrent() ? "*" : ""));
        if (onEnd)
            onEnd();
    }
    // Let a test create stages or run the sequencer again from inside a call.
    std::function<void()> onBegin, onEnd;

private:
    int mWait;
};

class StageSequencerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gLog.clear();
        // Starts from a fresh sequencer even if one was left over; the empty services drop those
        // of the previous test.
        GameFlow::DestroyGlobalSequencer();
        GameFlow::CreateGlobalSequencer();
        GameFlow::SetStageServices({});
    }
    // Stages still queued log their deletion here; SetUp clears those entries for the next test.
    void TearDown() override { GameFlow::DestroyGlobalSequencer(); }

    // Puts a space after each entry, the last included, hence the trailing space in the expected
    // strings. Emptying the log means each check sees only what happened since the previous one.
    static std::string Log()
    {
        std::string out;
        for (const std::string& s : gLog)
            out += s + " ";
        gLog.clear();
        return out;
    }
};

TEST_F(StageSequencerTest, NewGlobalSequencerIsEmptyWithAnEightEntryMap)
{
    GameFlow::StageSequencer* global = GameFlow::GetGlobalSequencer();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->MapEntries(), 8u);
    EXPECT_FALSE(global->begun);
    EXPECT_FALSE(global->running);
    // An empty sequencer counts as finished.
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "");
}

TEST_F(StageSequencerTest, StagesDoneAtOnceAllFinishInOneRun)
{
    new LogStage("A", nullptr);
    new LogStage("B", nullptr);
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "A.Begin* A.IsDone A.End A.delete B.Begin* B.IsDone B.End B.delete ");
    EXPECT_TRUE(GameFlow::GetGlobalSequencer()->IsEmpty());
}

TEST_F(StageSequencerTest, AWaitingStageHoldsTheFollowingOnesAcrossFrames)
{
    new LogStage("A", nullptr, 2);
    new LogStage("B", nullptr);
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "A.Begin* A.IsDone ");
    EXPECT_FALSE(GameFlow::RunStages());
    // Begin is not repeated: a waiting stage is only asked again.
    EXPECT_EQ(Log(), "A.IsDone ");
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "A.IsDone A.End A.delete B.Begin* B.IsDone B.End B.delete ");
}

TEST_F(StageSequencerTest, ParentRunsAfterItsChildrenAndEndsLast)
{
    auto* parent = new LogStage("P", nullptr);
    new LogStage("C1", parent);
    new LogStage("C2", parent, 1);
    new LogStage("C3", parent);
    new LogStage("Next", nullptr);
    EXPECT_FALSE(GameFlow::RunStages());
    // P has begun but is not asked whether it is done until its children have run.
    EXPECT_EQ(Log(), "P.Begin* C1.Begin* C1.IsDone C1.End C1.delete C2.Begin* C2.IsDone ");
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "C2.IsDone C2.End C2.delete C3.Begin* C3.IsDone C3.End C3.delete P.IsDone P.End P.delete "
                     "Next.Begin* Next.IsDone Next.End Next.delete ");
}

TEST_F(StageSequencerTest, StageMadeInEndRunsInTheSameRunBehindTheQueue)
{
    auto* a = new LogStage("A", nullptr);
    new LogStage("B", nullptr);
    // Made is queued while A ends, so it lands behind B, which was already waiting. The run
    // returns true only after Made has finished too.
    a->onEnd = [] { new LogStage("Made", nullptr); };
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "A.Begin* A.IsDone A.End A.delete B.Begin* B.IsDone B.End B.delete Made.Begin* Made.IsDone "
                     "Made.End Made.delete ");
}

TEST_F(StageSequencerTest, ChildMadeInTheParentsBeginRunsBeforeTheParentIsDone)
{
    auto* p = new LogStage("P", nullptr);
    // The child is added after P has begun, yet it still runs before P is first asked whether it
    // is done.
    p->onBegin = [p] { new LogStage("Late", p); };
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "P.Begin* Late.Begin* Late.IsDone Late.End Late.delete P.IsDone P.End P.delete ");
}

TEST_F(StageSequencerTest, RunningTheRunningSequencerAgainIsRefused)
{
    auto* a = new LogStage("A", nullptr);
    // Starts as true so that the false checked below must come from the nested call.
    bool inner = true;
    a->onBegin = [&] { inner = GameFlow::RunStages(); };
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_FALSE(inner);
    EXPECT_EQ(Log(), "A.Begin* A.IsDone A.End A.delete ");
}

TEST_F(StageSequencerTest, FrameDelayHoldsExactlyItsFrames)
{
    struct Case {
        int32_t delay;
        // Number of RunStages calls that return false before the stage is done. A negative delay
        // acts like 0.
        int falseRuns;
    } cases[] = {{0, 0}, {1, 1}, {20, 20}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        new GameFlow::FrameDelayStage(c.delay, nullptr);
        int runs = 0;
        // The limit of 100 ends the loop if a delay never runs out.
        while (!GameFlow::RunStages() && runs < 100)
            ++runs;
        EXPECT_EQ(runs, c.falseRuns);
    }
}

TEST_F(StageSequencerTest, DisplayFrameStageShowsOneFrameAndIsDoneAtOnce)
{
    const uint32_t before = GameFlow::DisplayedFrameCount();
    // Static so that the lambda can use it without a capture; it is set to 0 again because the
    // initialiser runs only once per process.
    static int shown = 0;
    shown = 0;
    GameFlow::StageServices services;
    services.displayFrame = [] { ++shown; };
    GameFlow::SetStageServices(services);
    new GameFlow::DisplayFrameStage(nullptr);
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(GameFlow::DisplayedFrameCount(), before + 1);
}

TEST_F(StageSequencerTest, ServiceStagesFollowTheirServices)
{
    static int loadingAnswers = 0; // how many more queries answer "loading"
    static int restarts = 0;
    static bool filesIdle = false;
    loadingAnswers = 0;
    restarts = 0;
    filesIdle = false;
    GameFlow::StageServices services;
    services.queuedFilesIdle = [] { return filesIdle; };
    services.restartTrackStreaming = [] { ++restarts; };
    // Counts down as it answers: starting from 2 it gives true, true and then false.
    services.trackStreamerLoading = [] { return loadingAnswers > 0 ? (--loadingAnswers, true) : false; };
    GameFlow::SetStageServices(services);

    new GameFlow::UpdateLoadingProgressStage(40, nullptr);
    // The progress stage is done at once, so this is the stage that holds the first run; the
    // progress already reads 40 by then.
    new GameFlow::WaitForQueuedFiles(nullptr);
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(GameFlow::LoadingProgress(), 40);
    filesIdle = true;
    EXPECT_TRUE(GameFlow::RunStages());

    loadingAnswers = 2;
    new GameFlow::RefreshTSPStage(nullptr);
    // The restart happens once, on the first run. The two "loading" answers hold two runs and the
    // third finishes, without a second restart.
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(restarts, 1);

    // A single "loading" answer that differs from the last known state is asked again.
    loadingAnswers = 1;
    new GameFlow::GetSteadyTSPool(nullptr);
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(loadingAnswers, 0);
}

TEST_F(StageSequencerTest, BlocksOf64AreReturnedAsTheFrontPassesThem)
{
    GameFlow::StageSequencer* global = GameFlow::GetGlobalSequencer();
    // 64 * 9 + 1 stages: more blocks than the first map holds, so the map grows too.
    const int total = 64 * 9 + 1;
    // Kept only to compare addresses with Front; the sequencer owns the stages and deletes them as
    // they finish.
    std::vector<GameFlow::FrameDelayStage*> stages;
    for (int i = 0; i < total; ++i)
        stages.push_back(new GameFlow::FrameDelayStage(i == 63 || i == 64 ? 1 : 0, nullptr));
    // 577 stages fill nine blocks of 64 and put one stage in a tenth, which takes the map from 8
    // entries to 16.
    EXPECT_EQ(global->BlockCount(), 10u);
    EXPECT_EQ(global->MapEntries(), 16u);
    EXPECT_EQ(global->Count(), uint32_t(total));
    // Stage 63 (last of block 0) holds the run: block 0 is still held.
    EXPECT_FALSE(GameFlow::RunStages());
    // Stages 0 to 62 have finished, leaving 577 - 63 = 514.
    EXPECT_EQ(global->Count(), uint32_t(total - 63));
    EXPECT_EQ(global->BlockCount(), 10u);
    EXPECT_EQ(global->Front(), stages[63]);
    // Stage 63 leaves: its block is returned; the front is stage 64, first of the next block.
    EXPECT_FALSE(GameFlow::RunStages());
    // Stage 64 has a delay of one frame as well, so the run stops right after the block boundary,
    // where the count can be checked.
    EXPECT_EQ(global->BlockCount(), 9u);
    EXPECT_EQ(global->Front(), stages[64]);
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(global->Count(), 0u);
    // Queued again after running empty, in order.
    auto* a = new LogStage("X", nullptr);
    new LogStage("Y", nullptr);
    EXPECT_EQ(global->Front(), a);
    EXPECT_TRUE(GameFlow::RunStages());
    EXPECT_EQ(Log(), "X.Begin* X.IsDone X.End X.delete Y.Begin* Y.IsDone Y.End Y.delete ");
}

TEST_F(StageSequencerTest, IsCurrentOnlyForTheBegunFrontStage)
{
    auto* parent = new LogStage("P", nullptr);
    auto* child = new LogStage("C", parent, 1);
    auto* second = new LogStage("S", parent);
    EXPECT_FALSE(parent->IsCurrent()); // queued but not begun
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_TRUE(parent->IsCurrent());
    // Parent and child are current together, each being the begun front of its own sequencer; S
    // waits behind C.
    EXPECT_TRUE(child->IsCurrent());
    EXPECT_FALSE(second->IsCurrent());
    EXPECT_TRUE(GameFlow::RunStages());
}

TEST_F(StageSequencerTest, DestroyingASequencerDeletesQueuedStagesWithoutEndingThem)
{
    auto* p = new LogStage("P", nullptr);
    new LogStage("C", p, 5);
    EXPECT_FALSE(GameFlow::RunStages());
    // Throws away the entries of the run, so only the deletions remain to be compared.
    Log();
    GameFlow::DestroyGlobalSequencer();
    // Both stages had begun, yet neither logs an End. P comes first because its own destructor
    // body runs before its base part is destroyed.
    EXPECT_EQ(Log(), "P.delete C.delete ");
}

} // namespace
