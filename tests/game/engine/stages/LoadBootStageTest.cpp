/*
 * Builds the boot list, runs it frame by frame against recording fakes and compares the records
 * with fixed expectations. A test creates the list with new, which queues it in the global
 * sequencer, and drives it with RunFrames or single RunStages calls. A run leaves the subsystem
 * calls in Log(), the stage names in Begun() and the scheduled main events in SchedulesAtBegin().
 * One observer fills the last two together, so an index found in the one is used in the other. The
 * last test takes the fakes out and lets FrameTick drive the stages.
 */
#include "StageTestSupport.h"

#include "game/engine/flow/GenericStages.h"
#include "game/engine/frame/FrameTick.h"
#include "game/engine/frame/MainEventActions.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/stages/LoadBootStage.h"

#include <map>
#include <string>
#include <vector>

using namespace stagetest;

namespace {

using Calls = std::vector<std::string>;

// The boot list's children in run order; the streaming-headers stage only in a benchmark run.
const char* const kBootChildren[] = {
    "AddBootFlowEventsStage",        "FrameMallocBuffers",
    "MoxInitStage",                  "FEInit",
    "LoadUniqueBootflowTextures",    "PushLoadingScreenStage",
    "DisplayFrameStage",             "LoadGlobalMoxFontsBun",
    "UpdateLoadingProgressStage",    "DisplayFrameStage",
    "LoadGlobalBBundle",             "UpdateLoadingProgressStage",
    "DisplayFrameStage",             "EndAutoPageFlipping",
    "CreatePoolsStage",              "DisplayFrameStage",
    "LoadStreamingTextPackStage",    "UpdateLoadingProgressStage",
    "DisplayFrameStage",             "EndAutoPageFlipping",
    "LoadLanguages",                 "RenderPostGlobalChunkInitStage",
    "StartRenderingStage",           "StreamingTexturesHackStage",
    "UpdateLoadingProgressStage",    "FrameDelayStage",
    "ReadBuildVersionScriptStage",   "FrameDelayStage",
    "DamageInitStage",               "InitializeCarSlotIDNamesTableStage",
    "UpdateLoadingProgressStage",    "FrameDelayStage",
    "LoadHotVaultsStage",            "LoadCarsVaultsStage",
    "UpdateLoadingProgressStage",    "InitializeSoundLoadStage",
    "EnableDebugHeapViewStage",      "FrameDelayStage",
    "LoadIceBunStage",               "UpdateLoadingProgressStage",
    "FrameDelayStage",               "CarLoader_LoadStreamingHeaders",
    "OnlineInitStage",               "BlockUntilDoneStage",
    "FEUserProfileInitStage",        "UpdateLoadingProgressStage",
    "InitStage1",                    "FrameDelayStage",
    "InitWorldStage",                "InitGameplayStage",
    "UpdateLoadingProgressStage",    "InitSQLStage",
    "FrameDelayStage",               "InitGRaceDBStage",
    "UpdateLoadingProgressStage",    "InitGStreamingVaultsStage",
    "FrameDelayStage",               "InitStage2",
    "InitcRenderGlobalsStage",       "InitPhysicsStage",
    "CleanupFastMemStage",           "UpdateLoadingProgressStage",
    "FrameDelayStage",               "InitStage3",
    "AddScheduledEventsStage",       "UnloadGlobalMemFilesStage",
    "MemLableDone",                  "PopLoadingScreenStage",
    "UnLoadUniqueBootflowTextures",  "LaunchGameStage",
};
// A benchmark run uses all 70 names, a normal run 69. A stage added to or taken from the list
// changes this number, the counts in the cases below and the launch position in the headless test.
static_assert(std::size(kBootChildren) == 70);

Calls ExpectedChildren(bool benchmark)
{
    Calls names;
    // The name is compared as a std::string, so the text decides; comparing the two char pointers
    // would compare addresses.
    for (const char* name : kBootChildren)
        if (benchmark || std::string(name) != "CarLoader_LoadStreamingHeaders")
            names.push_back(name);
    return names;
}

// Compared as a whole, so the order counts. EMainMinBoot is not in it: the switch takes the boot
// event out and leaves EMainRender in the last place.
const Calls kFullFrame = {"EMainIO",    "EMainSimulation", "EMainService",  "EMainUI",
                          "EMainOnline", "EMainAudio",     "EMainStreamer", "EMainRender"};

Calls Schedule()
{
    // The names are copied into strings, so a snapshot keeps its content when the schedule changes
    // later in the run.
    Calls names;
    for (uint32_t i = 0; i < ScheduledMainEventCount(); ++i)
        names.push_back(ScheduledMainEvent(i)->name);
    return names;
}

// The schedule as each stage began, by its position in the run.
std::vector<Calls>& SchedulesAtBegin()
{
    // A static behind a function, because the stage observer captures nothing and has to reach the
    // list without the fixture. It outlives a test, so SetUp empties it.
    static std::vector<Calls> schedules;
    return schedules;
}

// Adds to the shared fixture a schedule snapshot for each stage begun, and services that log drawn
// frames and loading progress.
class BootStage : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        SchedulesAtBegin().clear();
        // Both pushes belong together: entry i of one list describes entry i of the other. The
        // observer runs before the stage does its work, so a stage's own change to the schedule
        // first shows in the entry of the stage after it.
        GameFlow::SetStageBeginObserver([](const char* name) {
            Begun().push_back(name);
            SchedulesAtBegin().push_back(Schedule());
        });
        GameFlow::StageServices services = BaseServices();
        // The logged number is the count of main events scheduled at the time of drawing, so
        // display.Frame(1) tells that a single event was in the schedule.
        services.displayFrame = [] { Rec("display.Frame(" + std::to_string(ScheduledMainEventCount()) + ")"); };
        services.setLoadingProgress = [](int32_t p) { Rec("progress(" + std::to_string(p) + ")"); };
        GameFlow::SetStageServices(services);
    }
    void TearDown() override
    {
        // Empty services replace the logging ones before the base fixture is torn down, so these
        // lambdas are not left installed for a later test.
        GameFlow::SetStageServices({});
        StageFixture::TearDown();
    }

    // Gives the first position of the name, or -1 if the stage never began. Names such as
    // FrameDelayStage occur many times in the list, so a lookup is exact only for a name that
    // occurs once.
    int IndexOfBegun(const char* name) const
    {
        for (size_t i = 0; i < Begun().size(); ++i)
            if (Begun()[i] == name)
                return int(i);
        return -1;
    }
};

} // namespace

TEST_F(BootStage, ChildrenRunInOrderAndTheRunDecidesTheLaunch)
{
    struct Case {
        bool benchmark;
        size_t children;
        Calls launch; // the last calls of the list
        int32_t phase;
    };
    // The normal run ends in the front end. The benchmark run skips it and sets up a race, which
    // leaves the phase at 0.
    const Case cases[] = {
        {false, 69, {"engine.LogLabel(LoadFrontend)", "fe.StartFrontEnd", "engine.ResetMainLoopTicker"}, GameFlowState::kFrontEnd},
        {true, 70,
         {"data.SetValue(5044,0)", "engine.LogLabel(StartSkipFERace)", "gameplay.SetUpSkipFERace", "engine.ResetMainLoopTicker"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.benchmark ? "benchmark run" : "normal run");
        Log().clear();
        Begun().clear();
        // The first run leaves the full frame scheduled, the phase set and launched true. Without
        // these resets the second case would start from that state, and its launched check would
        // prove nothing.
        ClearMainEventSchedule();
        GameFlowState::Reset();
        shell.benchmark = c.benchmark;
        // The constructor queues the list in the global sequencer, which deletes it after its last
        // child. The pointer is therefore read only before RunFrames.
        auto* boot = new GameFlow::LoadBootStage();
        ASSERT_NE(boot->GetChildren(), nullptr);
        EXPECT_EQ(boot->GetChildren()->Count(), c.children);
        // RunFrames gives a positive number of frames when the stages finish and -1 when its frame
        // budget runs out first.
        ASSERT_GT(RunFrames(), 0);
        EXPECT_EQ(Begun(), ExpectedChildren(c.benchmark));
        // Guards the next line: with fewer calls than expected, end() minus the size would point
        // before the start of the log.
        ASSERT_GE(Log().size(), c.launch.size());
        EXPECT_EQ(Calls(Log().end() - c.launch.size(), Log().end()), c.launch);
        EXPECT_EQ(GameFlowState::GetPhase(), c.phase);
        EXPECT_TRUE(GameFlowState::Get().launched);
        EXPECT_EQ(CountOf("cars.LoadStreamingHeaders"), c.benchmark ? 1 : 0);
        // The race database step clears value 5044 first in a benchmark run.
        EXPECT_EQ(CountOf("data.SetValue(5044,0)"), c.benchmark ? 2 : 0);
    }
}

TEST_F(BootStage, ScheduleGoesFromBootEventToTheFullFrame)
{
    new GameFlow::LoadBootStage();
    EXPECT_EQ(Schedule(), Calls{}); // nothing before the list runs
    ASSERT_GT(RunFrames(), 0);
    // Each of these positions is that of the stage right after a change, or of the one that makes
    // it. In a normal run FrameMallocBuffers is at 1, StreamingTexturesHackStage at 23,
    // AddScheduledEventsStage at 63 and UnloadGlobalMemFilesStage at 64.
    const int afterFirst = IndexOfBegun("FrameMallocBuffers");
    const int afterRender = IndexOfBegun("StreamingTexturesHackStage");
    const int atSwitch = IndexOfBegun("AddScheduledEventsStage");
    const int afterSwitch = IndexOfBegun("UnloadGlobalMemFilesStage");
    ASSERT_GE(afterFirst, 0);
    ASSERT_GE(afterSwitch, 0);
    // The first stage begins with an empty schedule, and the second already sees EMainMinBoot, so
    // AddBootFlowEventsStage is the one that adds it.
    EXPECT_EQ(SchedulesAtBegin()[0], Calls{});
    EXPECT_EQ(SchedulesAtBegin()[afterFirst], Calls{"EMainMinBoot"});
    // Rendering starts at stage 23 and stays on through the switch.
    EXPECT_EQ(SchedulesAtBegin()[afterRender], (Calls{"EMainMinBoot", "EMainRender"}));
    // Still the two boot-time events as AddScheduledEventsStage begins; one stage later the full
    // frame is in, so the switch happens inside that stage.
    EXPECT_EQ(SchedulesAtBegin()[atSwitch], (Calls{"EMainMinBoot", "EMainRender"}));
    EXPECT_EQ(SchedulesAtBegin()[afterSwitch], kFullFrame);
    EXPECT_EQ(Schedule(), kFullFrame);
}

TEST_F(BootStage, ProgressAndFramesComeInTheirPlaces)
{
    new GameFlow::LoadBootStage();
    ASSERT_GT(RunFrames(), 0);
    // Eleven values for the eleven UpdateLoadingProgressStage entries of the list, so adding such
    // a stage means adding a value here.
    EXPECT_EQ(Only({"progress"}), (Calls{"progress(5)", "progress(10)", "progress(20)", "progress(30)", "progress(40)",
                                         "progress(50)", "progress(60)", "progress(70)", "progress(80)", "progress(90)",
                                         "progress(100)"}));
    // Five frames drawn by the list itself, all while only the boot main event is scheduled.
    EXPECT_EQ(Only({"display"}), Calls(5, "display.Frame(1)"));
    // 100 percent before the three-frame delay; the screen is popped after the full frame is in.
    const int lastProgress = IndexOf("progress(100)");
    const int pop = IndexOf("fe.PopScreen(602)");
    // A missing call gives -1 as its index, and the order check below needs a real position.
    ASSERT_GE(pop, 0);
    EXPECT_LT(lastProgress, pop);
    const int popStage = IndexOfBegun("PopLoadingScreenStage");
    EXPECT_EQ(SchedulesAtBegin()[popStage], kFullFrame);
    // In a normal run the pop stage is at 66, so the delay is at 61 and the last progress stage at
    // 60. The distance of 5 holds only while the stages between them stay as they are.
    const int delay3 = popStage - 5; // ..., progress(100), FrameDelayStage(3), InitStage3, AddScheduledEvents, ...
    EXPECT_EQ(Begun()[delay3], "FrameDelayStage");
    EXPECT_EQ(Begun()[delay3 - 1], "UpdateLoadingProgressStage");
}

TEST_F(BootStage, WorkOfTheStagesGoesToItsSubsystemsInOrder)
{
    new GameFlow::LoadBootStage();
    ASSERT_GT(RunFrames(), 0);
    // The order holds dependencies between stages: the boot frame buffers (1835008,64) are
    // released before the larger ones (7340032,7) are set up, and the boot textures queued near
    // the start are waited for only after screen 602 is popped.
    const Calls expected = {
        "world.SetupFrameBuffers(1835008,64)",
        "fe.CreateUIRuntime",
        "fe.InitFrontEnd",
        "hud.CreateHudManager",
        "engine.AddQueuedFile(GLOBAL\\UNIQUEBOOTTEXTURES.BIN,1,8256,FE)",
        "fe.PushScreen(BootLoadingScreen,602)",
        "engine.AddQueuedFile(GLOBAL\\GLOBAL_MOX_FONT_HD.BUN,1,0,ResourcesGlobal)",
        "engine.AddQueuedFile(GLOBAL\\GLOBALB.LZC,1,9,ResourcesGlobal)",
        "engine.SetResourceFileName(GLOBAL\\GLOBALB.BUN)",
        "world.SetTrackStreamerMemory(168108032)",
        "cars.SetCarLoaderMemory(81920000)",
        "world.ReleaseFrameBuffers",
        "world.SetupFrameBuffers(7340032,7)",
        "world.LoadStreamingPack(GLOBAL\\DYNTEX.BIN,World)",
        "world.WaitUntilPackLoaded(GLOBAL\\DYNTEX.BIN)",
        "fe.StartLanguages",
        "render.PostGlobalChunkInit",
        "world.SetStreamingTexturePool(7)",
        "cars.InitCarSlotNames",
        "engine.LoadCarsVault",
        "audio.InitializeSoundLoadStage",
        "online.InitOnline",
        "data.CreateUserProfile",
        "input.SelectInputDevices",
        "fe.CreateControllerInput",
        "data.ResetProfileTables",
        "input.EnableInputPorts",
        "wsim.CreateWorldAttributes",
        "engine.BindSurfaceData",
        "gameplay.InitGameplay(GLOBAL\\GAMEPLAY.BIN)",
        "data.CreateGameDatabase",
        "gameplay.CreateRaceDatabase",
        "gameplay.LoadStreamingVaults",
        "gameplay.CreateGameplaySingletons",
        "wsim.BindWorldAttributeClass",
        "cars.CreateSlotPools",
        "cam.CreateWorldAnimationPools",
        "cars.CreateSpaceNodePool",
        "cam.CreateCinematicManagers",
        "cam.CreateAnimationSingletons",
        "fe.CreateAttributeTable",
        "render.StoreLetterBoxPass(SimpleDraw_P,LetterBoxPass)",
        "physics.InitPhysics",
        "engine.FreeGlobalMemoryFile",
        "engine.LogLabel(InitializeEverything_End)",
        "fe.AddScreenListener",
        "fe.PopScreen(602)",
        "fe.RemoveScreenListener",
        "engine.WaitForQueuedFile(GLOBAL\\UNIQUEBOOTTEXTURES.BIN)",
        "engine.LogLabel(LoadFrontend)",
        "fe.StartFrontEnd",
        "engine.ResetMainLoopTicker",
    };
    Calls work;
    // rfind with position 0 can match only at the start of the string, so this drops the calls
    // that begin with progress or display. Another test checks those.
    for (const std::string& call : Log())
        if (call.rfind("progress", 0) != 0 && call.rfind("display", 0) != 0)
            work.push_back(call);
    // front() on an empty vector is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE(work.empty());
    EXPECT_EQ(work.front(), "engine.AdvanceFrameCounters"); // the constructor's
    EXPECT_EQ(Calls(work.begin() + 1, work.end()), expected);
    EXPECT_EQ(Queue0Events(), Calls{"EMagicBlackCurtain"});
}

TEST_F(BootStage, PendingLoadingHoldsTheListAtTheBlockStage)
{
    // Two polls will answer that loading is pending: one in the frame that reaches the block stage
    // and one in the next. The third poll finds it done.
    PendingPolls() = 2;
    auto* boot = new GameFlow::LoadBootStage();
    // Run until the list stops at the block stage.
    bool reached = false;
    // The limit of 100 frames makes the test fail instead of looping forever if the list never
    // stops at the block stage.
    for (int frame = 0; frame < 100 && !reached; ++frame) {
        // If the list finished, it would be deleted and boot would dangle on the next line, so a
        // finished run must end the test here.
        ASSERT_FALSE(GameFlow::RunStages());
        // Finished children leave the list, so its front is the child being run.
        reached = std::string(boot->GetChildren()->Front()->GetName()) == "BlockUntilDoneStage";
    }
    ASSERT_TRUE(reached);
    EXPECT_EQ(PendingPolls(), 1); // polled once in that frame, still pending
    EXPECT_EQ(Begun().back(), "BlockUntilDoneStage");
    const size_t begunBefore = Begun().size();
    // The next frame polls again: still pending, so nothing begins.
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(Begun().size(), begunBefore);
    EXPECT_EQ(std::string(boot->GetChildren()->Front()->GetName()), "BlockUntilDoneStage");
    // Then loading is done: the frame goes on with the following stages without a second Begin.
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(std::count(Begun().begin(), Begun().end(), "BlockUntilDoneStage"), 1);
    // Nothing began while the list was held, so the old size is the index of the first stage to
    // begin afterwards.
    EXPECT_EQ(Begun()[begunBefore], "FEUserProfileInitStage");
    ASSERT_GT(RunFrames(), 0);
}

TEST_F(BootStage, LoadingScreenPopWaitsForTheScreenManagement)
{
    struct Case {
        const char* what;
        bool screenManagement;
        bool reportPop;
        bool finishes;
        Calls calls;
    };
    // With screen management the stage registers a listener and waits for the pop to be reported.
    // Without it the stage pops the screen and goes on, with no listener.
    const Case cases[] = {
        {"pop reported", true, true, true, {"fe.AddScreenListener", "fe.PopScreen(602)", "fe.RemoveScreenListener"}},
        {"pop never reported", true, false, false, {"fe.AddScreenListener", "fe.PopScreen(602)"}},
        {"no screen management", false, false, true, {"fe.PopScreen(602)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        // Removes whatever the case before left in the sequencer, so each list runs alone.
        GameFlow::DestroyGlobalSequencer();
        EXPECT_TRUE(frontEnd.listeners.empty());
        frontEnd.screenManagement = c.screenManagement;
        // A value of 0 lets the fake report the pop, while -1 means it never does.
        frontEnd.reportPopAt = c.reportPop ? 0 : -1;
        new GameFlow::LoadBootStage();
        EXPECT_EQ(RunFrames(200) > 0, c.finishes);
        EXPECT_EQ(Only({"fe.AddScreenListener", "fe.PopScreen", "fe.RemoveScreenListener"}), c.calls);
        if (!c.finishes) {
            // A pop of another level does not release it; the boot screen's level does.
            ASSERT_EQ(frontEnd.listeners.size(), 1u);
            // The level is the one the loading screen was pushed with, and the listener reacts to
            // that level only.
            EXPECT_EQ(frontEnd.listeners[0]->GetScreenLevel(), 602);
            frontEnd.listeners[0]->OnScreenPopped(601);
            // Five more frames without an end show that the pop of level 601 was ignored.
            EXPECT_EQ(RunFrames(5), -1);
            frontEnd.listeners[0]->OnScreenPopped(602);
            EXPECT_GT(RunFrames(5), 0);
            EXPECT_EQ(CountOf("fe.RemoveScreenListener"), 1);
        }
    }
}

TEST_F(BootStage, DroppedListTakesItsScreenListenerAway)
{
    frontEnd.reportPopAt = -1;
    new GameFlow::LoadBootStage();
    // The budget of 200 frames runs out with the list waiting in PopLoadingScreenStage, so it is
    // deleted in the middle of a stage.
    EXPECT_EQ(RunFrames(200), -1);
    ASSERT_EQ(frontEnd.listeners.size(), 1u);
    // The list is deleted while it waits for the pop: the listener must not stay registered.
    GameFlow::DestroyGlobalSequencer();
    EXPECT_TRUE(frontEnd.listeners.empty());
    // No pop was reported, so this one removal comes from deleting the list.
    EXPECT_EQ(CountOf("fe.RemoveScreenListener"), 1);
}

TEST_F(BootStage, BootStageNeverAsksForALoadingScreen)
{
    // Counts are compared with this starting value rather than with zero. The list's constructor
    // adds one request and its deletion takes it back.
    const uint32_t before = LoadingMonitor::RequestCount();
    auto* boot = new GameFlow::LoadBootStage();
    EXPECT_EQ(LoadingMonitor::RequestCount(), before + 1);
    // Zero means that no loading screen is asked for. It stays zero once the list is current,
    // unlike the region load list, which then reports its key.
    EXPECT_EQ(boot->IsLoading(), 0u);
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_TRUE(boot->IsCurrent());
    EXPECT_EQ(boot->IsLoading(), 0u);
    ASSERT_GT(RunFrames(), 0);
    EXPECT_EQ(LoadingMonitor::RequestCount(), before);
}

TEST_F(BootStage, HeadlessBootRunsUnderTheFramesMainEvents)
{
    // Nothing installed: every subsystem answers with its default, and the frame's main events do
    // the work of the game loop: the boot main event services loading and runs the stages until
    // the full frame takes over, whose service main event runs them from then on.
    UninstallStageHooks(); // Garage too: the boot list never reaches it
    InstallMainEventActions();

    new GameFlow::LoadBootStage();
    // Needed to get going: the schedule is empty until AddBootFlowEventsStage has run, so a frame
    // before that would have no main event to run the stages.
    GameFlow::RunStages(); // the game loop's first run, before its first frame
    EXPECT_EQ(Schedule(), Calls{"EMainMinBoot"});
    std::vector<Calls> schedules;
    int frames = 0;
    // Ends at the launch, or after 500 frames if the boot hangs, in which case the launched check
    // below fails.
    while (!GameFlowState::Get().launched && frames < 500) {
        FrameTick(ElapsedMs16_16(16666667));
        ++frames;
        // Stores a schedule only when it differs from the last one stored, so the result lists the
        // changes and not the frames. The empty check must come first, since back() needs an
        // element.
        if (schedules.empty() || schedules.back() != Schedule())
            schedules.push_back(Schedule());
    }
    // Taken out before the checks, so an assertion that ends the test early leaves no actions
    // installed.
    RemoveMainEventActions();
    EXPECT_TRUE(GameFlowState::Get().launched);
    // The boot list's 69 stages, the launch last; the track load's stages follow.
    ASSERT_GE(Begun().size(), 69u);
    EXPECT_EQ(Begun()[68], "LaunchGameStage");
    EXPECT_EQ(schedules, (std::vector<Calls>{{"EMainMinBoot"}, {"EMainMinBoot", "EMainRender"}, kFullFrame}));
    // Without a front end to choose a race the launch loads the track at once.
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kLoadingRegion);
    // The boot list is gone, and the one entry left is the track load that the launch queued.
    EXPECT_EQ(GameFlow::GetGlobalSequencer()->Count(), 1u);
}
