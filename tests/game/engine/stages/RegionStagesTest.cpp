/*
 * Runs the region and track load and unload lists against recording fakes and checks their calls,
 * phases and waits. LoadTrack and ReloadTrack queue lists in the global sequencer, and RunFrames
 * or RunStages moves them on until they finish or a stage holds them. The full load and unload
 * sequences stand in two expected lists, and the other tests change one answer of the fakes at a
 * time, such as a file that is absent or a car loader that is busy. GameFlowState carries the
 * phase, the region and the loaded files from the load to the unload.
 */
#include "StageTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/stages/RegionStages.h"

#include <string>
#include <vector>

using namespace stagetest;

namespace {

using Calls = std::vector<std::string>;

// The log shows the simulation's key as a decimal number, so the expected text is built from the
// same hash instead of a copied value.
std::string Key(const char* name)
{
    return std::to_string(UCrc32::HashString(name));
}

// What a track load does, in order, with the stand-ins' default answers (region "L4RA", midday,
// no door group, prop option 2, one player of kind 1 or 2, language manager present).
Calls ExpectedLoad()
{
    // The first label is logged by LoadTrack itself, before a stage runs. INGAMEB is queued under
    // its LZC name and then renamed to BUN, which is the name the unload waits for. The memory
    // file is loaded early and freed once gameplay has been loaded.
    return {
        "engine.LogLabel(LoadTrack)",
        "fe.ClearHandOverFlag",
        "fe.PreloadMovie(TextureLibrary)",
        "fe.PreloadMovie(LoadingScreen)",
        "world.FindRaceRegion",
        "engine.RecordMemoryState",
        "engine.LoadMemoryFile(Global\\InGameMemoryFile.bin,4160)",
        "wsim.CreateWorldAttributes",
        "world.ReleaseFrameBuffers",
        "world.SetupFrameBuffers(7340032,7)",
        "cars.SetCarLoaderMode(2,0)",
        "fe.LoadLanguageTexts(1)",
        "engine.StartResourceFile(Global\\InGameA.bun,3,0,8192,ResourcesGlobal)",
        "engine.AddQueuedFile(GLOBAL\\INGAMEB.LZC,3,9,ResourcesGlobal,cb)",
        "engine.SetResourceFileName(GLOBAL\\INGAMEB.BUN)",
        "engine.AddQueuedFile(TRACKS\\L4RA.BUN,4,1,World,cb)",
        "world.FinishRegionBundle",
        "world.InitTrackStreamer(TRACKS\\STREAML4RA.BUN,0)",
        "world.FindRaceRegion",
        "world.PostLoadFixup",
        "world.SelectLighting(MIDDAY)",
        "wsim.StartConnectionServer",
        "wsim.EnablePropGroups(65535)",
        "cars.ClearCarRenderTable",
        "cars.CreateWorldObject",
        "engine.StartSimulation(" + Key("CareerGame") + ")",
        "cam.StartAnimation",
        "render.ResetVisualTreatment(0)",
        "render.GameplayLoaded",
        "engine.FreeMemoryFile(file)",
        "engine.StampWorldTimer",
        "hud.EnableInputQueue(0)",
        "hud.EnableInputQueue(1)",
        "engine.RecordRaceMemory",
        "render.EnterRace",
        "cars.SunEnterRace",
    };
}

Calls ExpectedUnload()
{
    // The files are waited for in the reverse order of their loading: region bundle, INGAMEB,
    // InGameA. Calls that appear twice are both expected, such as FreeEmptySlotPoolExpansions,
    // which comes once in the track part and once in the region part.
    return {
        "cam.StopAnimationScene",
        // the track
        "audio.ClearGameStateFlag(0)",
        "fe.ResetInGameScreens",
        "engine.ClearRaceMemory",
        "world.StopTrackStreamer",
        "render.ReleaseRaceRenderObjects",
        "render.ReleaseRaceRenderObjects",
        "render.RaceEnded",
        "render.ResetVisualTreatment(2)",
        "cam.ResetCinematic",
        "cam.ResetAnimation",
        "engine.EndGameState",
        "cars.DeleteWorldObject",
        "cars.ReleaseCars",
        "render.WaitForRenderThread",
        "world.ReleaseRaceResources",
        "cars.ReleaseWorldResources",
        "audio.UnloadTrackAudio",
        "engine.FreeEmptySlotPoolExpansions",
        "engine.WaitForReads",
        "shell.ClearBenchmarkRun",
        "engine.LogChannel(32,10)",
        "render.ClearRenderFlag",
        // the region
        "world.FreeStreamerSections",
        "render.FreeRenderStore",
        "wsim.FreeWorldStore",
        "audio.UnloadFrontEndAndRegionAudio",
        "world.UnloadSolidPack(GLOBAL\\HUDTEXRACE.BIN)",
        "world.UnloadSolidPack(GLOBAL\\HUDTEXSPLIT.BIN)",
        "engine.WaitForQueuedFile(TRACKS\\L4RA.BUN)",
        "engine.WaitForQueuedFile(GLOBAL\\INGAMEB.BUN)",
        "engine.WaitForQueuedFile(Global\\InGameA.bun)",
        "world.MakeStreamerSpace(1)",
        "fe.LoadLanguageTexts(0)",
        "cars.ReleaseCarRenderData",
        "render.ReleaseRegionData",
        "engine.FreeEmptySlotPoolExpansions",
        "engine.CloseIdleFileHandles",
    };
}

// The three FrameDelayStage entries wait 1, 1 and 20 frames. They share one name, so Begun() shows
// their places but not their lengths.
const Calls kLoadChildren = {"WaitForLoadingScreenStage", "PreloadTextureLibraryStage", "PreloadLoadingScreenStage",
                             "LoadRegionInit",           "LoadInGameBundle",           "LoadRegionBundle",
                             "LoadTrackStreamInit",      "FrameDelayStage",            "LoadTrackResources",
                             "FrameDelayStage",          "LoadGamePlay",               "FrameDelayStage"};

// Starts each test in the front-end phase with two HUD elements registered and one player, the
// setting for which ExpectedLoad is written.
class RegionStages : public StageFixture {
protected:
    void SetUp() override
    {
        StageFixture::SetUp();
        // The list gets the addresses of fixture members, so TearDown has to remove both before
        // the fixture is destroyed.
        HudList::Add(HUD_ALL, &hud0);
        HudList::Add(HUD_ALL, &hud1);
        engine.playersOfKind = 1;
        GameFlowState::SetPhase(GameFlowState::kFrontEnd);
    }
    void TearDown() override
    {
        HudList::Remove(HUD_ALL, &hud0);
        HudList::Remove(HUD_ALL, &hud1);
        // Drops a handler set by a test, so that a missing bundle is not reported to it in a later
        // one.
        GameFlow::SetMissingRegionBundleHandler(nullptr);
        StageFixture::TearDown();
    }
    RecHudElement hud0{0}, hud1{1};
};

std::vector<std::string>& Missing()
{
    // Static for the same reason as the lists of the boot tests: the handler captures nothing.
    // Tests that read it clear it first.
    static std::vector<std::string> missing;
    return missing;
}

} // namespace

TEST_F(RegionStages, LoadTrackLoadsStageByStageInOrder)
{
    std::vector<int32_t> phases;
    GameFlow::SetStageBeginObserver([](const char* name) { Begun().push_back(name); });
    LoadTrack();
    int frames = 0;
    // RunStages gives true when all stages are done, and that last run is not counted. The loop
    // body therefore sees only frames that ended with the list waiting, and 100 is the limit for a
    // list that hangs.
    while (!GameFlow::RunStages() && frames < 100) {
        ++frames;
        phases.push_back(GameFlowState::GetPhase());
    }
    EXPECT_EQ(Log(), ExpectedLoad());
    EXPECT_EQ(Begun(), kLoadChildren);
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kInGame);
    // The frame delays: 1 after the stream set-up, 1 after the track resources, 20 at the end.
    EXPECT_EQ(frames, 1 + 1 + 20);
    // The phase seen at the end of each frame moves 4 -> 5 -> 6 and never back.
    ASSERT_FALSE(phases.empty());
    // With 22 frames the phases are one 4 at the first delay, one 5 at the second and twenty 6 at
    // the last.
    EXPECT_EQ(phases.front(), GameFlowState::kLoadingRegion);
    // Sorted means that no frame saw a lower phase than the frame before it.
    EXPECT_TRUE(std::is_sorted(phases.begin(), phases.end()));
    EXPECT_EQ(std::count(phases.begin(), phases.end(), GameFlowState::kLoadingTrack), 1);
    // The loading screen's curtain is lifted once the screen is up.
    EXPECT_EQ(Queue0Events(), Calls{"EMagicBlackCurtainOff"});
    // The unload has no such file to free, because the load frees it and clears the pointer.
    EXPECT_EQ(GameFlowState::Get().inGameMemoryFile, nullptr);
    EXPECT_STREQ(GameFlowState::Get().region, "L4RA");
}

TEST_F(RegionStages, UnloadReleasesTrackThenRegionInOrder)
{
    LoadTrack();
    // The unload is run on a fully loaded track, as it waits only for files that were loaded. The
    // records are cleared afterwards, so they hold the unload alone.
    ASSERT_GT(RunFrames(), 0);
    Log().clear();
    Begun().clear();
    new GameFlow::UnLoadRegionAndTrackStage();
    // Both unload stages finish within a single run; nothing in the list waits for a later frame.
    EXPECT_EQ(RunFrames(), 1);
    EXPECT_EQ(Log(), ExpectedUnload());
    EXPECT_EQ(Begun(), (Calls{"UnloadTrackStage", "UnloadRegionStage"}));
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kUnloadingRegion);
    // The load filled these pointers, and the unload must clear them so that a later unload does
    // not wait for files that are gone.
    EXPECT_EQ(GameFlowState::Get().regionBundle, nullptr);
    EXPECT_EQ(GameFlowState::Get().inGameA, nullptr);
    EXPECT_EQ(GameFlowState::Get().inGameB, nullptr);
    EXPECT_EQ(GameFlowState::Get().region, nullptr);
}

TEST_F(RegionStages, ReloadRunsTheUnloadListBeforeTheLoadList)
{
    LoadTrack();
    ASSERT_GT(RunFrames(), 0);
    Log().clear();
    Begun().clear();
    frontEnd.screenPolls = 3; // the load list's loading screen takes a few frames
    ReloadTrack();
    ASSERT_GT(RunFrames(), 0);
    // Two lists run one after the other, so the expected names are the two unload stages followed
    // by the twelve load stages.
    Calls children = {"UnloadTrackStage", "UnloadRegionStage"};
    children.insert(children.end(), kLoadChildren.begin(), kLoadChildren.end());
    EXPECT_EQ(Begun(), children);
    const int lastUnload = IndexOf("engine.CloseIdleFileHandles");
    const int firstLoad = IndexOf("fe.ClearHandOverFlag");
    // Needed for the comparison below: a missing unload call would give -1, and any load position
    // would then pass as later.
    ASSERT_GE(lastUnload, 0);
    EXPECT_GT(firstLoad, lastUnload);
    EXPECT_EQ(Log().front(), "engine.LogLabel(ReloadTrack)");
    // ReloadTrack queues the load list under its own label and does not go through LoadTrack,
    // which would log this one.
    EXPECT_EQ(CountOf("engine.LogLabel(LoadTrack)"), 0);
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kInGame);
}

TEST_F(RegionStages, LoadListAsksForItsLoadingScreenOnlyWhileCurrent)
{
    // Two polls without the screen hold the list at its first stage, so it is still alive and
    // current after the run below.
    frontEnd.screenPolls = 2;
    const uint32_t before = LoadingMonitor::RequestCount();
    auto* list = new GameFlow::LoadRegionAndTrackStage();
    ASSERT_EQ(LoadingMonitor::RequestCount(), before + 1);
    EXPECT_EQ(list->IsLoading(), 0u); // queued, not begun
    EXPECT_FALSE(GameFlow::RunStages());
    EXPECT_EQ(list->IsLoading(), GameFlow::kLoadRegionAndTrackScreen);
    // Pins the number itself, since a comparison with the constant would follow any change made to
    // it.
    EXPECT_EQ(list->IsLoading(), 0x669FC497u);
    ASSERT_GT(RunFrames(), 0);
    EXPECT_EQ(LoadingMonitor::RequestCount(), before); // deleted after its last child
}

TEST_F(RegionStages, UnloadListReportsItsOwnKey)
{
    auto* list = new GameFlow::UnLoadRegionAndTrackStage();
    // The key can be read at any time, while IsLoading stays 0 as long as the list is only queued.
    EXPECT_EQ(list->GetLoadingScreenKey(), 0xD2D2DB19u);
    EXPECT_EQ(list->IsLoading(), 0u);
    // Each busy answer costs one turn of a loop inside the stage. Two answers give two sound
    // updates and two file services, and the unload still takes a single frame.
    audio.busyPolls = 2;
    EXPECT_EQ(RunFrames(), 1);
    // While the sound queue is busy the unload updates sound by 0.1 s and services the files.
    EXPECT_EQ(CountOf("audio.UpdateSound(1/10)"), 2);
    EXPECT_EQ(CountOf("engine.ServiceFileSystemFrame"), 2);
    // Nothing had been loaded, so nothing is waited for.
    EXPECT_EQ(Only({"engine.WaitForQueuedFile"}).size(), 0u);
}

TEST_F(RegionStages, GameplayChoicesFollowTheTrackAndTheRun)
{
    struct Case {
        const char* what;
        int32_t timeOfDay;
        bool door;
        int32_t propOption;
        int32_t playersOfKind;
        bool benchmark;
        bool declines;
        Calls expected; // the calls of these kinds, in order
    };
    // The career game is started unless the run is a benchmark or the front end declines; both of
    // these start the quick game.
    const std::string career = "engine.StartSimulation(" + Key("CareerGame") + ")";
    const std::string quick = "engine.StartSimulation(" + Key("QuickGame") + ")";
    // Of the times 0, 1 and 2 only 1 selects sunset. Prop group 1 is disabled for exactly two
    // players, not for one or three, and after the simulation has started, whereas the low-detail
    // group is disabled before it.
    const Case cases[] = {
        {"midday career", 0, false, 2, 1, false, false, {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", career}},
        {"sunset", 1, false, 2, 1, false, false, {"world.SelectLighting(SUNSET)", "wsim.EnablePropGroups(65535)", career}},
        {"time 2 is midday", 2, false, 2, 1, false, false, {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", career}},
        {"door group", 0, true, 2, 1, false, false,
         {"world.EnableSceneryGroup(SCENERY_GROUP_DOOR,0)", "world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", career}},
        {"low prop detail", 0, false, 1, 1, false, false,
         {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", "wsim.DisablePropGroup(524288)", career}},
        {"two players", 0, false, 2, 2, false, false,
         {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", career, "wsim.DisablePropGroup(1)"}},
        {"three players", 0, false, 2, 3, false, false, {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", career}},
        {"benchmark", 0, false, 2, 1, true, false, {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", quick}},
        {"front end declines", 0, false, 2, 1, false, true, {"world.SelectLighting(MIDDAY)", "wsim.EnablePropGroups(65535)", quick}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        GameFlow::DestroyGlobalSequencer();
        // Every case sets all six inputs, so no value is carried over from the case before.
        world.timeOfDay = c.timeOfDay;
        world.hasDoor = c.door;
        renderer.propDetail = c.propOption;
        engine.playersOfKind = c.playersOfKind;
        shell.benchmark = c.benchmark;
        frontEnd.declines = c.declines;
        LoadTrack();
        ASSERT_GT(RunFrames(), 0);
        EXPECT_EQ(Only({"world.SelectLighting", "world.EnableSceneryGroup", "wsim.EnablePropGroups", "wsim.DisablePropGroup",
                        "engine.StartSimulation"}),
                  c.expected);
    }
}

TEST_F(RegionStages, GameplayWaitsForTheSimulationAndTheCarLoader)
{
    // Logs the start but leaves the state at 0, as if the game state never came up. This holds the
    // gameplay stage until the test raises simState itself.
    struct NoSim : RecEngine {
        void StartSimulation(uint32_t) override { Rec("engine.StartSimulation"); }
    };
    NoSim noSim;
    // The new fake needs the same list of existing files, or the load would stop at the region
    // bundle before it reached gameplay.
    noSim.existing = engine.existing;
    FlowHooks::EngineCore::Install(&noSim);
    // Three busy answers give three pairs of Sleep(8) and ServiceQueuedFiles in the expected calls
    // below.
    cars.busyPolls = 3;
    LoadTrack();
    EXPECT_EQ(RunFrames(20), -1); // the simulation never left state 0
    EXPECT_EQ(Begun().back(), "LoadGamePlay");
    EXPECT_NE(GameFlowState::GetPhase(), GameFlowState::kInGame);
    noSim.simState = 2; // above 1: a game state has started
    // Leaves only the calls made after the state changed, so the log can be compared from its
    // first entry.
    Log().clear();
    ASSERT_GT(RunFrames(), 0);
    // End: while the car loader is busy, sleep 8 ms and service the queued files, then go on.
    const Calls expected = {"render.GameplayLoaded",        "engine.Sleep(8)",        "engine.ServiceQueuedFiles",
                            "engine.Sleep(8)",              "engine.ServiceQueuedFiles", "engine.Sleep(8)",
                            "engine.ServiceQueuedFiles",    "engine.FreeMemoryFile(file)"};
    EXPECT_EQ(Calls(Log().begin(), Log().begin() + expected.size()), expected);
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kInGame);
    // noSim is a local, so the fixture's engine is installed again before it goes out of scope.
    FlowHooks::EngineCore::Install(&engine);
}

TEST_F(RegionStages, LoadsWaitForTheirCompletionCallbacks)
{
    // The fake now keeps the completion callbacks until CompleteAll runs them, which lets the test
    // stop at each of the two waits.
    engine.completeAtOnce = false;
    LoadTrack();
    EXPECT_EQ(RunFrames(10), -1);
    EXPECT_EQ(Begun().back(), "LoadInGameBundle"); // held until INGAMEB's callback
    // Releases the in-game bundle only. The region bundle is queued afterwards, with a callback of
    // its own, and holds the list again.
    engine.CompleteAll();
    EXPECT_EQ(RunFrames(10), -1);
    EXPECT_EQ(Begun().back(), "LoadRegionBundle");
    EXPECT_EQ(CountOf("world.FinishRegionBundle"), 0);
    engine.CompleteAll();
    ASSERT_GT(RunFrames(), 0);
    EXPECT_EQ(CountOf("world.FinishRegionBundle"), 1);
}

TEST_F(RegionStages, MissingRegionBundleHoldsTheListAndIsReported)
{
    struct Case {
        const char* what;
        const char* region;
        bool exists;
        const char* reported;
    };
    // Static, because the case keeps a pointer into this string and hands it on as the region
    // name. With the folder and the extension the file name has 211 characters.
    static const std::string longName(200, 'X');
    const Case cases[] = {
        {"bundle absent", "L4RA", false, "TRACKS\\L4RA.BUN"},
        {"no region record", nullptr, true, "(no region)"},
        {"name too long for the bundle name", longName.c_str(), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Log().clear();
        Begun().clear();
        Missing().clear();
        GameFlow::DestroyGlobalSequencer();
        GameFlow::SetMissingRegionBundleHandler([](const char* file) { Missing().push_back(file); });
        world.region = c.region;
        // Starts with no files at all. For the long name the bundle is then added, so it is the
        // length and not a missing file that gets reported.
        engine.existing.clear();
        if (c.exists && c.region != nullptr)
            engine.existing[std::string("TRACKS\\") + c.region + ".BUN"] = 1;
        LoadTrack();
        EXPECT_EQ(RunFrames(50), -1);
        // Reported once, although the list stays at this stage for all 50 frames.
        ASSERT_EQ(Missing().size(), 1u);
        // A null expectation means that the reported text is left open and only the single report
        // is checked.
        if (c.reported != nullptr) {
            EXPECT_EQ(Missing()[0], c.reported);
        }
        EXPECT_EQ(Begun().back(), "LoadRegionBundle");
        EXPECT_EQ(Only({"engine.AddQueuedFile(TRACKS"}).size(), 0u);
        EXPECT_EQ(CountOf("world.FinishRegionBundle"), 0);
    }
    world.region = "L4RA";
}

TEST_F(RegionStages, MissingRegionBundleStopsTheProgramByDefault)
{
    // In this style the child process runs the test again from its start, so the fixture and the
    // cleared file list are set up there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    engine.existing.clear();
    // The text is a regular expression matched against the error output. Four backslashes in the
    // source stand for one in the message.
    EXPECT_EXIT(
        {
            LoadTrack();
            RunFrames(10);
        },
        ::testing::ExitedWithCode(3), "TRACKS\\\\L4RA.BUN");
}

// A program without a front end (the headless run) cannot choose a race: entering the front end
// loads the track at once, and without a render world the load list has no region bundle to wait
// for, so it reaches the game play stage and the game in play.
TEST_F(RegionStages, WithoutFrontEndAndRenderWorldTheTrackLoadsToTheGame)
{
    Seam<IFrontEnd>::Install(nullptr);
    Seam<IRenderWorld>::Install(nullptr);
    Missing().clear();
    GameFlow::SetMissingRegionBundleHandler([](const char* file) { Missing().push_back(file); });
    GameFlow::SetStageBeginObserver([](const char* name) { Begun().push_back(name); });
    // UnloadFrontend does nothing outside the front-end phase. Its label below therefore shows
    // that LoadFrontend left the in-game phase and entered the front end before the track load was
    // queued.
    GameFlowState::SetPhase(GameFlowState::kInGame);
    LoadFrontend();
    EXPECT_EQ(CountOf("engine.LogLabel(LoadTrack)"), 1);
    EXPECT_EQ(CountOf("engine.LogLabel(UnloadFrontend)"), 1);
    // The three delays need 22 frames, so 100 leaves enough room for the whole list.
    ASSERT_GT(RunFrames(100), 0);
    EXPECT_EQ(Begun(), kLoadChildren);
    // Without a render world there is no region to look for, so the handler must not be called and
    // no track file is queued.
    EXPECT_TRUE(Missing().empty());
    EXPECT_EQ(Only({"engine.AddQueuedFile(TRACKS"}).size(), 0u);
    EXPECT_EQ(Only({"engine.StartSimulation("}).size(), 1u);
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kInGame);
    // Both fakes are put back for the fixture's tear-down.
    Seam<IFrontEnd>::Install(&frontEnd);
    Seam<IRenderWorld>::Install(&world);
}

TEST_F(RegionStages, UnloadFrontendLoadsATrackOnlyFromTheFrontEnd)
{
    for (int32_t phase : {0, 3, 6}) {
        SCOPED_TRACE(phase);
        Log().clear();
        // Empties the sequencer, so the count of 1 below can only come from this pass.
        GameFlow::DestroyGlobalSequencer();
        GameFlowState::SetPhase(phase);
        GameFlowState::UnloadFrontend();
        if (phase == GameFlowState::kFrontEnd) {
            EXPECT_EQ(Log(), (Calls{"engine.LogLabel(LoadTrack)", "render.ResetVisualTreatment(-1)",
                                    "engine.LogLabel(UnloadFrontend)"}));
            EXPECT_EQ(GameFlow::GetGlobalSequencer()->Count(), 1u);
        } else {
            // From the other phases the call must leave no trace, not even its label.
            EXPECT_TRUE(Log().empty());
        }
    }
}

TEST_F(RegionStages, LoadFrontendEntersTheFrontEnd)
{
    GameFlowState::SetPhase(GameFlowState::kInGame);
    LoadFrontend();
    // With a front end installed these two calls are everything: no track load follows, unlike in
    // the run without one.
    EXPECT_EQ(Log(), (Calls{"engine.LogLabel(LoadFrontend)", "fe.StartFrontEnd"}));
    EXPECT_EQ(GameFlowState::GetPhase(), GameFlowState::kFrontEnd);
}
