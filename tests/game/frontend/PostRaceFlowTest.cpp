// The post-race chain: the result screen's buttons, the hand-over on "Resume" (driver skills,
// impound or the presentation queue), the presentation queue's order (the pink slip first after
// mission "E495"), the movie queue (slot 2 before slot 0, taken entries gone, skippable when seen
// or overridden) and the finishing messages; a seeded sweep over the career's flags against a
// plain model of the chain.
#include "FrameworkTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/string/bStringHash.h"
#include "game/data/public/IData.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/framework/FETimer.h"
#include "game/frontend/worldmap/FEImpound.h"
#include "game/frontend/worldmap/FELevelUp.h"
#include "game/frontend/worldmap/FEPostMissionFlow.h"
#include "game/frontend/worldmap/FEPostRaceFlow.h"
#include "game/frontend/worldmap/PostRaceServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Points at the fixture's log while a test runs, so child flows, service calls and finished movies
// land in one list whose order can be compared. It is null outside a test, and the child then
// records nothing.
std::vector<std::string>* gPostRaceLog = nullptr;

// A child flow of the chain: records its start and exits with its code at once.
class PostRaceRecordedChild final : public FEStateManager {
public:
    // The code is what the parent flow sees as this child's exit code. The sweep uses it to let
    // the impound end with 1 instead of 0.
    PostRaceRecordedChild(std::string what, int32_t code) : mWhat(std::move(what)), mCode(code) {}
    void Start() override
    {
        if (gPostRaceLog != nullptr)
            gPostRaceLog->push_back(mWhat);
        // Exiting inside Start means the child never waits for input or a frame of its own, so the
        // chain moves on without the test driving it.
        Exit(mCode);
    }

private:
    std::string mWhat;
    int32_t mCode;
};

// Stands in for the game behind the post-race flows. Queries answer from the public fields below,
// which a test sets beforehand, while commands append a line to the log. Assigning a fresh object
// resets answers, queues, callbacks and log together.
class PostRaceRecordingGame : public FE::IPostRaceServices {
public:
    bool OnlineGameActive() override { return online; }
    int32_t CurrentGameMode() override { return gameMode; }
    // Logs the call as well as answering it, so a test sees when the flow asks: on the result
    // screen's entry, before any button is pressed.
    bool RunDriverSkillsCommand() override
    {
        log.push_back("driver-skills command");
        return skillsAwarded;
    }
    int32_t CurrentEventRounds() override { return rounds; }
    bool HasHub() override { return hub; }
    bool HubUsesPresentationQueue() override { return hubUsesQueue; }
    uint32_t CurrentMissionKey() override { return missionKey; }
    bool LoadingScreenOn() override { return loading; }
    void ServiceBlockingFrame() override { log.push_back("blocking frame"); }
    bool LevelUpPending() override { return levelUp; }
    // Changes the state as well as logging, so a later LevelUpPending answers false. A test that
    // reuses this object must set levelUp again.
    void ClearLevelUpPending() override
    {
        levelUp = false;
        log.push_back("clear level-up");
    }
    bool PinkSlipPending() override { return pinkSlip; }
    int32_t EndMovieFlag() override { return endMovie; }
    // Both pending flags drop here, which is why a test that runs the chain twice has to set
    // pinkSlip again before the second run.
    void ClearPinkSlipAndEndMovie() override
    {
        pinkSlip = false;
        endMovie = 0;
        log.push_back("clear pink slip and end movie");
    }
    bool TakeQueuedMovie(int32_t slot, char* name, size_t size) override
    {
        // For a slot other than 0 or 2 the reference binds to slot0, but the check below returns
        // before that queue is read or changed.
        std::deque<std::string>& q = slot == 2 ? slot2 : slot0;
        if (slot != 0 && slot != 2)
            return false;
        // False means the queue is empty. A queued empty name is different: it is removed and
        // returned as true with an empty string, and the movie queue test relies on that.
        if (q.empty())
            return false;
        // Cuts a name that is too long for the caller's buffer and still ends it with a zero, as
        // long as size is not 0.
        std::snprintf(name, size, "%s", q.front().c_str());
        q.pop_front();
        return true;
    }
    bool HasMoviePlayed(uint32_t key) override
    {
        // A linear search over the keys marked so far. The same key may be stored twice without
        // changing the answer.
        for (uint32_t k : seen)
            if (k == key)
                return true;
        return false;
    }
    void SetMoviePlayed(uint32_t key) override { seen.push_back(key); }
    void PopulateResults(bool summary) override { log.push_back(summary ? "populate summary" : "populate"); }
    void ShowResultPanel(int32_t panel) override { log.push_back("panel " + std::to_string(panel)); }
    bool ResultImpounded() override { return impounded; }
    // Logs an event by its name, except for the closing curtain, so the expected logs hold just
    // the curtain's lifting.
    void PostEvent(FE::PostRaceEvent e) override
    {
        // Indexed by the event's numeric value, so the order here must match the enum. A new event
        // needs its name added at the same position, or the index runs past the table.
        static const char* const kNames[] = {"ERestartRace", "EAutoSave", "EServiceTeleports",
                                             "EMagicBlackCurtainOff", "EMagicBlackCurtain"};
        if (e != FE::PostRaceEvent::kMagicBlackCurtain) // the curtain's closing is not followed here
            log.push_back(kNames[int(e)]);
    }
    void SendFlushVehicles(uint32_t flags) override { log.push_back("MFlushVehicles " + std::to_string(flags)); }
    void QueueFlowReadyForOutro() override { log.push_back("MFlowReadyForOutro"); }
    void SendPostMissionFlowDone(uint32_t word) override { log.push_back("MPostMissionFlowDone " + std::to_string(word)); }
    bool NextStoryMovie(char* name, size_t size) override
    {
        if (story.empty())
            return false;
        std::snprintf(name, size, "%s", story.front().c_str());
        story.pop_front();
        return true;
    }
    bool StoryMoviesRemain() override { return !story.empty(); }
    void ShowMissionLoadingScreen() override { log.push_back("loading screen"); }
    // Keeps the callback instead of calling it, so a test decides when the load is finished and
    // can look at the flow while it still waits.
    void LoadShowroom(void (*loaded)()) override
    {
        log.push_back("showroom");
        showroomLoaded = loaded;
    }
    // Works like the showroom load: the request is logged now, and the test calls the stored
    // callback later to play the part of a finished read.
    void LoadBundle(const char* name, void (*loaded)()) override
    {
        log.push_back(std::string("bundle ") + name);
        bundleLoaded = loaded;
    }
    void WaitForBundle(const char* name) override { log.push_back(std::string("wait ") + name); }
    void RemovePlayerCar(int32_t handle) override { log.push_back("remove car " + std::to_string(handle)); }
    void CountImpoundedCar() override { log.push_back("impounded +1"); }
    bool SaveActive() override { return saveActive; }
    void RestartCareer() override { log.push_back("restart career"); }
    void SwitchToGameOverMode() override { log.push_back("game mode 5"); }
    int32_t ResultImpoundReason() override { return impoundReason; }
    // Replaces the real child screens with recorded ones, so a log line such as "driver skills 1"
    // tells both which child was asked for and with what argument. The caller receives a new
    // object and has to take it over.
    FEStateManager* CreateChildFlow(FE::PostRaceChild which, int32_t argument) override
    {
        // Indexed by the child's numeric value, so it has to stay in the enum's order. The model
        // and the expected logs use these exact words.
        static const char* const kNames[] = {"driver skills", "impound", "level-up", "movie queue", "pink slip",
                                             "end movie", "presentation queue", "my cars", "car lot", "save game"};
        // The impound child alone can return a code other than 0, because its exit code is what
        // decides whether the chain goes on to the flush and the outro.
        return new PostRaceRecordedChild(std::string(kNames[int(which)]) + " " + std::to_string(argument),
                                         which == FE::PostRaceChild::kImpound ? impoundExitCode : 0);
    }

    bool online = false;
    int32_t gameMode = 0;
    bool skillsAwarded = false;
    int32_t rounds = 1;
    bool hub = true;
    bool hubUsesQueue = true;
    uint32_t missionKey = 0;
    bool loading = false;
    bool levelUp = false;
    bool pinkSlip = false;
    int32_t endMovie = 0;
    // Each queue gives out its front entry first. An entry is gone once taken, so a test that runs
    // the chain again must refill them.
    std::deque<std::string> slot0, slot2, story;
    // Holds Attrib::StringToKey of the movie's name, not the name, so a test that marks a movie as
    // seen must hash it the same way.
    std::vector<uint32_t> seen;
    bool impounded = false;
    int32_t impoundExitCode = 0;
    int32_t impoundReason = 0;
    bool saveActive = false;
    // Null until the flow asks for the load. Tests use that to tell whether a load was requested
    // before they call it.
    void (*showroomLoaded)() = nullptr;
    void (*bundleLoaded)() = nullptr;
    std::vector<std::string> log;
};

class PostRaceData : public IData {
public:
    bool GetInt(int32_t id, int32_t* value) override
    {
        // For any other id the call reports failure and leaves the caller's value as it was.
        if (id != kValueEventInProgress)
            return false;
        *value = eventInProgress;
        return true;
    }
    int32_t eventInProgress = 0;
};

class PostRaceFlowFixture : public FrameworkFixture {
protected:
    void SetUp() override
    {
        FrameworkFixture::SetUp();
        // The fixture installs pointers to its own members. They stay valid when a test assigns a
        // fresh PostRaceRecordingGame to game, since that replaces the contents and not the
        // object, and the log keeps its address too.
        FE::SetPostRaceServices(&game);
        gPostRaceLog = &game.log;
        Seam<IData>::Install(&data);
        // The override is static and outlives a flow, so it is reset before and after each test to
        // keep one test from making another's movies skippable.
        FEMovieQStateManager::SetSkipOverride(false);
    }
    void TearDown() override
    {
        FEMovieQStateManager::SetSkipOverride(false);
        Seam<IData>::Install(nullptr);
        gPostRaceLog = nullptr;
        // The services stay installed until the base has torn down, so code that runs there can
        // still reach them. The log pointer is already null by then.
        FrameworkFixture::TearDown();
        FE::SetPostRaceServices(nullptr);
    }
    // Starts the post-race flow of a kind under the root and lets its result screen enter.
    FEPostRaceStateManager* Begin(int32_t kind)
    {
        // The flow is pushed under the shared root and runs from there. RunToEnd therefore watches
        // Current() instead of the pointer returned here, which should not be used once the flow
        // has ended.
        FEManager& root = FEManager::GetOrCreate();
        auto* flow = new FEPostRaceStateManager(kind);
        EXPECT_TRUE(root.PushChildManager(flow, 0));
        Frames(root, 3); // the result screen is pushed and enters
        return flow;
    }
    // Runs frames until the post-race flow has gone, finishing each movie as it plays; the movies
    // played are logged as "movie <name>".
    bool RunToEnd()
    {
        FEManager& root = FEManager::GetOrCreate();
        // The frame limit turns a chain that gets stuck into a false result instead of a test that
        // hangs.
        for (int frame = 0; frame < 400; ++frame) {
            if (FEPostRaceStateManager::Current() == nullptr)
                return true;
            // The movie queue runs below the post-race flow, so the deepest manager is checked
            // each frame. For any other manager the cast gives null and the frame just passes.
            if (auto* q = dynamic_cast<FEMovieQStateManager*>(root.Deepest())) {
                // A movie counts as playing when the queue is at that step and holds a name.
                // Without the name check an empty entry would be logged as a movie.
                if (q->CurrentStep() == FEMovieQStateManager::kNextMovie && q->CurrentMovie()[0] != '\0') {
                    game.log.push_back(std::string("movie ") + q->CurrentMovie());
                    // The sub-state is 1 when the movie may be skipped and 0 when not. It is read
                    // before the movie is finished, as finishing may move the queue on.
                    skippable.push_back(q->GetSubState());
                    q->OnMovieFinished();
                }
            }
            Frames(root, 1);
        }
        // The loop looks before each frame, so this last look covers a flow that ended in the
        // final frame.
        return FEPostRaceStateManager::Current() == nullptr;
    }
    // Dialog buttons arrive as the signed form of the name's hash, hence the cast from the
    // unsigned result.
    static int32_t Hash(const char* name) { return int32_t(bStringHash(name)); }

    PostRaceRecordingGame game;
    PostRaceData data;
    std::vector<int32_t> skippable;
};

// ---- the plain model of the chain ----

struct ChainSeed {
    // The field reduced stands for game modes 3 and 6, and impoundExit1 for an impound child that
    // exits with 1. The rest map straight to the fake game's fields.
    bool online, reduced, skills, impounded, impoundExit1, levelUp, pinkSlip, endMovie, e495, hubUsesQueue;
    int movies; // 0 none, 1 one in slot 2, 2 two in slot 0 and one in slot 2
};

// Builds the log expected from the screen's entry to the end of the flow. With skills, levelUp,
// hubUsesQueue and two movies set it gives: driver-skills command, driver skills 1, level-up 0,
// movies S2, S0a and S0b, the three clearing lines, the flush, the outro and the curtain.
std::vector<std::string> ModelChain(const ChainSeed& s)
{
    std::vector<std::string> out = {"driver-skills command"};
    auto presentation = [&] {
        if (s.hubUsesQueue) {
            const int order[] = {1, 2, 3, 4};
            // Pink slip and movies change places here, while the level-up stays first and the end
            // movie last.
            const int e495Order[] = {1, 3, 2, 4};
            for (int i = 0; i < 4; ++i) {
                switch (s.e495 ? e495Order[i] : order[i]) {
                case 1:
                    if (s.levelUp)
                        out.push_back("level-up 0");
                    break;
                case 2:
                    if (s.movies >= 1)
                        out.push_back("movie S2");
                    if (s.movies == 2) {
                        out.push_back("movie S0a");
                        out.push_back("movie S0b");
                    }
                    break;
                case 3:
                    if (s.pinkSlip)
                        out.push_back("pink slip 0");
                    break;
                case 4:
                    if (s.endMovie)
                        out.push_back("end movie 0");
                    break;
                }
            }
        }
        // These three lines follow even when nothing was shown or the hub has no presentation
        // queue. The level-up flag is cleared last, after its screen had the chance to read it.
        out.push_back("clear pink slip and end movie");
        out.push_back("EServiceTeleports");
        out.push_back("clear level-up");
    };
    // Driver skills and the impound are both limited to an offline race outside the reduced modes.
    // In the other cases their flags are ignored and the chain goes straight to the presentation.
    const bool offlineNormal = !s.online && !s.reduced;
    bool finish = true;
    // Skills are tested first, so with both flags set the skills child runs and the impound does
    // not.
    if (s.skills && offlineNormal) {
        out.push_back("driver skills 1");
        presentation();
    } else if (s.impounded && offlineNormal) {
        // The impound takes the place of the presentation, so none of its clearing lines appear.
        // An exit code of 1 also drops the flush and the outro.
        out.push_back("impound 0");
        finish = !s.impoundExit1;
    } else {
        presentation();
    }
    if (finish) {
        out.push_back("MFlushVehicles 3073");
        out.push_back("MFlowReadyForOutro");
    }
    // Sent on every path of the model, also after an impound that exits with 1. The sweep leaves
    // loading false, the one condition under which a separate test expects this event to be
    // missing.
    out.push_back("EMagicBlackCurtainOff");
    return out;
}

} // namespace

TEST(PostRaceNextKind, UsualOrderAndThePinkSlipFirstAfterE495)
{
    const uint32_t e495 = Attrib::StringToKey("E495");
    EXPECT_EQ(FE::PinkSlipFirstMissionKey(), e495);
    struct Case {
        int32_t kind, usual, pinkFirst;
    };
    // Read as a chain, the usual column goes 0, 1, 2, 3, 4, 5 and the pink slip column 0, 1, 3, 2,
    // 4, 5. Kind 5 is the end and leads to itself, and kinds outside the range, here -1 and 9,
    // also give 5.
    const Case cases[] = {{0, 1, 1}, {1, 2, 3}, {2, 3, 4}, {3, 4, 2}, {4, 5, 5}, {5, 5, 5}, {-1, 5, 5}, {9, 5, 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(FE::NextKind(c.kind, 0), c.usual) << c.kind;
        // A neighbouring mission key must behave like no mission at all, which shows that the swap
        // hangs on the exact key.
        EXPECT_EQ(FE::NextKind(c.kind, Attrib::StringToKey("E494")), c.usual) << c.kind;
        EXPECT_EQ(FE::NextKind(c.kind, e495), c.pinkFirst) << c.kind;
    }
}

TEST_F(PostRaceFlowFixture, EnterFillsTheScreenAndButtonsWaitForIt)
{
    FEManager& root = FEManager::GetOrCreate();
    // Holds the flow between pushing its screen and the screen's entry, a stretch that otherwise
    // passes within the frames run by Begin.
    FEScreenManager::Get().moviesReportEnter = true; // the screen enters when the test says
    auto* flow = new FEPostRaceStateManager(FEPostRaceStateManager::kRaceResults);
    ASSERT_TRUE(root.PushChildManager(flow, 0));
    EXPECT_TRUE(FE::PostRaceFlowActive());
    EXPECT_EQ(FEPostRaceStateManager::Current(), flow);
    // Before the screen has entered every button is ignored.
    flow->OnDialogButton(Hash("Exit"));
    flow->OnDialogButton(Hash("Resume"));
    EXPECT_TRUE(game.log.empty());
    Frames(root, 2);
    ASSERT_NE(FEScreenManager::Get().FindScreen(FEPostRaceStateManager::kResultScreen), nullptr);
    EXPECT_FALSE(flow->IsReady());
    EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
    EXPECT_FALSE(FEScreenManager::Get().EnterComplete()); // once per push
    FEScreenManager::Get().moviesReportEnter = false;
    EXPECT_TRUE(flow->IsReady());
    // This is what entering does before any button: fill the screen, show panel 0 and ask for the
    // driver skills. Other tests drop or clear these lines before they compare.
    EXPECT_EQ(game.log, (std::vector<std::string>{"populate", "panel 0", "driver-skills command"}));
    // Standings twice: panel 1, then back to panel 0.
    game.log.clear();
    flow->OnDialogButton(Hash("Standings"));
    flow->OnDialogButton(Hash("Standings"));
    EXPECT_EQ(game.log, (std::vector<std::string>{"panel 1", "panel 0"}));
    // The toggle reads true while panel 0 is shown, so two presses bring it back to true.
    EXPECT_TRUE(flow->StandingsToggle());
    // An unknown button does nothing; front-end message 6 is claimed, no other.
    flow->OnDialogButton(Hash("Nothing"));
    EXPECT_TRUE(flow->HandleMessage(6));
    EXPECT_FALSE(flow->HandleMessage(5));
    game.log.clear();
    // Exit sends the restart event at once, within the button call. The rest of the flow needs
    // frames, which RunToEnd gives it.
    flow->OnDialogButton(Hash("Exit"));
    EXPECT_EQ(game.log, (std::vector<std::string>{"ERestartRace"}));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(game.log.back(), "EMagicBlackCurtainOff");
}

TEST_F(PostRaceFlowFixture, OnlineRaceOfOneRoundQueuesTheOutroOnEnterAndTheMultiRoundEndShowsTheSummary)
{
    struct Case {
        int32_t inProgress, rounds;
        bool outro;
    };
    // The outro is queued on entry when an event is in progress and it has at most one round. Two
    // rounds, or no event in progress, leave it out.
    const Case cases[] = {{1, 1, true}, {1, 0, true}, {1, 2, false}, {0, 1, false}};
    for (const Case& c : cases) {
        data.eventInProgress = c.inProgress;
        game.rounds = c.rounds;
        game.log.clear();
        FEPostRaceStateManager* flow = Begin(FEPostRaceStateManager::kMultiRoundEnd);
        // Searched before a button is pressed, because leaving the screen could add the same
        // message and hide when it was sent.
        const bool queued = std::find(game.log.begin(), game.log.end(), "MFlowReadyForOutro") != game.log.end();
        EXPECT_EQ(queued, c.outro) << c.inProgress << " " << c.rounds;
        EXPECT_EQ(game.log.front(), "populate summary");
        flow->OnDialogButton(Hash("Exit"));
        // Each case must run its flow to the end, as the next pass starts another one under the
        // same root.
        ASSERT_TRUE(RunToEnd());
    }
}

TEST_F(PostRaceFlowFixture, ResumeOnlineAlwaysGoesToThePresentationQueue)
{
    game.online = true;
    game.skillsAwarded = true;
    game.impounded = true;
    game.hubUsesQueue = false; // online hubs show no presentations
    FEPostRaceStateManager* flow = Begin(FEPostRaceStateManager::kRaceResults);
    EXPECT_TRUE(flow->IsOnline());
    game.log.clear();
    flow->OnDialogButton(Hash("Resume"));
    ASSERT_TRUE(RunToEnd());
    // Skills and impound are both set, yet neither child appears. The driver-skills command is
    // missing because it was logged on entry, before the log was cleared.
    EXPECT_EQ(game.log, (std::vector<std::string>{"clear pink slip and end movie", "EServiceTeleports",
                                                  "clear level-up", "MFlushVehicles 3073", "MFlowReadyForOutro",
                                                  "EMagicBlackCurtainOff"}));
}

TEST_F(PostRaceFlowFixture, MilestonesAutoSaveAfterTheirExitOtherKindsNever)
{
    // The kinds go through the same steps with the same flags, so the kind is the one thing that
    // can explain a difference in the auto-save.
    for (int32_t kind : {FEPostRaceStateManager::kMilestones, FEPostRaceStateManager::kRaceResults,
                         FEPostRaceStateManager::kMultiRoundEnd}) {
        game.log.clear();
        FEPostRaceStateManager* flow = Begin(kind);
        flow->OnDialogButton(Hash("Resume"));
        ASSERT_TRUE(RunToEnd());
        const bool saved = std::find(game.log.begin(), game.log.end(), "EAutoSave") != game.log.end();
        EXPECT_EQ(saved, kind == FEPostRaceStateManager::kMilestones) << kind;
    }
}

TEST_F(PostRaceFlowFixture, NoBlackCurtainEventWhileALoadingScreenIsUp)
{
    game.loading = true;
    FEPostRaceStateManager* flow = Begin(FEPostRaceStateManager::kRaceResults);
    flow->OnDialogButton(Hash("Exit"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(std::count(game.log.begin(), game.log.end(), "EMagicBlackCurtainOff"), 0);
    EXPECT_EQ(FEPostRaceStateManager::Current(), nullptr);
}

TEST_F(PostRaceFlowFixture, MovieQueueTakesSlotTwoFirstRemovesTakenEntriesAndSkipsSeenOrOverridden)
{
    game.slot2 = {"S2"};
    // The walk plays S2 from slot 2, then S0a. It takes the empty entry and stops there, so S0b is
    // still queued afterwards.
    game.slot0 = {"S0a", "", "S0b"}; // an empty name ends the queue's walk as "none"
    game.seen = {Attrib::StringToKey("S0a")};
    FEPostRaceStateManager* flow = Begin(FEPostRaceStateManager::kRaceResults);
    game.log.clear();
    flow->OnDialogButton(Hash("Resume"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(game.log.front(), "movie S2");
    EXPECT_EQ(game.log[1], "movie S0a");
    // S2 had not been seen and gives 0, S0a was marked as seen above and gives 1.
    EXPECT_EQ(skippable, (std::vector<int32_t>{0, 1}));
    // The empty entry was taken as none: the walk ended there, the rest stays queued.
    EXPECT_EQ(game.slot0, (std::deque<std::string>{"S0b"}));
    EXPECT_TRUE(game.slot2.empty());
    // Playing a movie also marks it as seen, so it may be skipped the next time.
    EXPECT_TRUE(game.HasMoviePlayed(Attrib::StringToKey("S2")));

    // With the override every movie may be skipped.
    FEMovieQStateManager::SetSkipOverride(true);
    skippable.clear();
    game.slot2 = {"S3"};
    flow = Begin(FEPostRaceStateManager::kRaceResults);
    flow->OnDialogButton(Hash("Resume"));
    ASSERT_TRUE(RunToEnd());
    // Two movies play in this run: S3 and the S0b left over from the first. Neither was seen
    // before, so both owe their 1 to the override.
    EXPECT_EQ(skippable, (std::vector<int32_t>{1, 1}));
}

TEST_F(PostRaceFlowFixture, E495ShowsAPendingPinkSlipBeforeTheQueuedMovies)
{
    for (bool e495 : {true, false}) {
        game.log.clear();
        // The chain clears the pink slip and takes the movie out of its slot, so both are set up
        // again for the second pass.
        game.pinkSlip = true;
        game.slot2 = {"STORY"};
        game.missionKey = Attrib::StringToKey(e495 ? "E495" : "E496");
        FEPostRaceStateManager* flow = Begin(FEPostRaceStateManager::kRaceResults);
        flow->OnDialogButton(Hash("Resume"));
        ASSERT_TRUE(RunToEnd());
        const auto pink = std::find(game.log.begin(), game.log.end(), "pink slip 0");
        const auto movie = std::find(game.log.begin(), game.log.end(), "movie STORY");
        // Both entries must exist before their positions are compared. A missing one would equal
        // end() and make the order below meaningless.
        ASSERT_NE(pink, game.log.end());
        ASSERT_NE(movie, game.log.end());
        EXPECT_EQ(pink < movie, e495);
    }
}

TEST_F(PostRaceFlowFixture, RequestedMovieRunsABlockingFrameAndPlaysUnskippable)
{
    FEManager& root = FEManager::GetOrCreate();
    // Fills the front end's flow hooks, through which the movie flow is created below. The hook
    // has to be set before it is called.
    FE::InstallPostRaceFlows();
    auto* message = new FE::FEPlayMovieMessage;
    std::snprintf(message->movieName, sizeof message->movieName, "%s", "INTRO");
    FEStateManager* flow = FEGetFlowHooks().createMovieFlow(message);
    ASSERT_NE(flow, nullptr);
    ASSERT_TRUE(root.PushChildManager(flow, 0));
    // The blocking frame runs during the push itself, as no frame of the root has been run yet.
    EXPECT_EQ(game.log, (std::vector<std::string>{"blocking frame"}));
    EXPECT_TRUE(FETimer::IsHeld());
    // Sub-state 0 means the movie may not be skipped, the same value RunToEnd collects for the
    // queue.
    EXPECT_EQ(flow->GetSubState(), 0);
    EXPECT_STREQ(static_cast<FE::FEMoviesStateManager*>(flow)->MovieName(), "INTRO");
    Frames(root, 2);
    FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(FEScreenIds::kMovieScreen);
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->GetMovie(), "INTRO");
    flow->OnMovieFinished();
    Frames(root, 3);
    EXPECT_EQ(root.GetChild(), nullptr);
    // The flow was seen holding the shared timer, so it is reset here to keep a hold from reaching
    // the next test.
    FETimer::Reset();
}

// Every combination of the career's flags drives the chain; what it shows and sends comes in the
// order the plain model gives.
TEST_F(PostRaceFlowFixture, SeededCareerFlagsDriveTheChainAsThePlainModelSays)
{
    // Ten flags give 1024 runs, and the number of the run is also the seed printed on failure.
    // Rebuilding the flags from its bits reproduces a case.
    for (uint32_t bits = 0; bits < (1u << 10); ++bits) {
        ChainSeed s{};
        s.online = bits & 1u;
        s.reduced = bits & 2u;
        s.skills = bits & 4u;
        s.impounded = bits & 8u;
        s.impoundExit1 = bits & 16u;
        s.levelUp = bits & 32u;
        s.pinkSlip = bits & 64u;
        s.endMovie = bits & 128u;
        s.e495 = bits & 256u;
        s.hubUsesQueue = bits & 512u;
        // The movie count comes from the same number, so each combination of flags meets one
        // count. Seed 548 sets skills, levelUp and hubUsesQueue, and as 548 % 3 is 2, all three
        // movies are queued.
        s.movies = int(bits % 3u);

        game = PostRaceRecordingGame{};
        skippable.clear();
        game.online = s.online;
        // Modes 3 and 6 both count as reduced and the lowest bit picks between them: seed 2 uses 6
        // and seed 3 uses 3.
        game.gameMode = s.reduced ? (bits % 2u ? 3 : 6) : 0;
        game.skillsAwarded = s.skills;
        game.impounded = s.impounded;
        game.impoundExitCode = s.impoundExit1 ? 1 : 0;
        game.levelUp = s.levelUp;
        game.pinkSlip = s.pinkSlip;
        game.endMovie = s.endMovie ? 1 : 2; // only 1 counts as pending
        game.missionKey = Attrib::StringToKey(s.e495 ? "E495" : "E100");
        game.hubUsesQueue = s.hubUsesQueue;
        if (s.movies >= 1)
            game.slot2 = {"S2"};
        if (s.movies == 2)
            game.slot0 = {"S0a", "S0b"};

        FEPostRaceStateManager* flow = Begin(FEPostRaceStateManager::kRaceResults);
        ASSERT_NE(flow, nullptr);
        // The screen's own calls are not part of the model.
        game.log.erase(game.log.begin(), game.log.begin() + 2);
        flow->OnDialogButton(Hash("Resume"));
        ASSERT_TRUE(RunToEnd()) << bits;
        ASSERT_EQ(game.log, ModelChain(s)) << "seed " << bits;
        EXPECT_FALSE(FE::PostRaceFlowActive()) << bits;
        // Screens left from this seed are removed, so the next one starts with an empty screen
        // list.
        FEScreenManager::Get().Clear();
    }
}

TEST(PostMissionFlowSteps, FlowTextsGiveTheirSteps)
{
    using M = FE::FEPostMissionFlowStateManager;
    struct Case {
        std::string text;
        std::vector<int32_t> kinds;
    };
    // The presentation queue is appended to every text, even an empty one. Words are split at
    // commas and matched with their case, so "you_win" gives no step. Empty words, a trailing
    // comma and unknown words of 64 or 70 letters are passed over without ending the parse.
    const Case cases[] = {
        {"YOU_WIN,PLAY_ALL_MOVIES", {M::kYouWin, M::kAllMovies, M::kPresentationQueue}},
        {"", {M::kPresentationQueue}},
        {std::string(70, 'A'), {M::kPresentationQueue}},
        {std::string("YOU_LOST,") + std::string(64, 'B') + ",PINK_SLIP", {M::kYouLost, M::kPinkSlip, M::kPresentationQueue}},
        {"you_win,,LOADING_SCREEN,OPTIONS_CREDITS,PLAY_SINGLE_MOVIE,",
         {M::kLoadingScreen, M::kCredits, M::kSingleMovie, M::kPresentationQueue}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> kinds;
        for (const M::Step& s : M::ParseSteps(c.text.c_str()))
            kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << c.text;
    }
    // A step also carries the state it starts in, the state it runs in and whether it may be
    // skipped. The result may be skipped, the movies may not.
    const std::vector<M::Step> steps = M::ParseSteps("YOU_WIN,PLAY_ALL_MOVIES");
    EXPECT_EQ(steps[0].state, M::kStateResult);
    EXPECT_EQ(steps[0].runningState, M::kStateResultShown);
    EXPECT_TRUE(steps[0].skippable);
    EXPECT_EQ(steps[1].state, M::kStateMovie);
    EXPECT_FALSE(steps[1].skippable);
}

TEST_F(PostRaceFlowFixture, PostMissionFlowWalksResultMoviesAndQueueThenReportsDone)
{
    // Resume walks on through both movies and the queue and reports 0. Exit leaves from the result
    // screen, so nothing is played or cleared, and it reports 1.
    struct Case {
        bool exit;
        std::vector<std::string> log;
    };
    // The result screen's construction lifts the black curtain first.
    const Case cases[] = {
        {false,
         {"EMagicBlackCurtainOff", "populate", "panel 0", "movie M1", "movie M2", "level-up 0", "clear pink slip and end movie",
          "EServiceTeleports", "clear level-up", "MPostMissionFlowDone 0", "EMagicBlackCurtainOff"}},
        {true, {"EMagicBlackCurtainOff", "populate", "panel 0", "MPostMissionFlowDone 1", "EMagicBlackCurtainOff"}},
    };
    for (const Case& c : cases) {
        game = PostRaceRecordingGame{};
        game.story = {"M1", "M2"};
        game.levelUp = true;
        FEManager& root = FEManager::GetOrCreate();
        FEScreenManager::Get().moviesReportEnter = true; // the result screen enters when the test says
        FE::FEPostMissionFlowMessage message;
        std::snprintf(message.text, sizeof message.text, "%s", "YOU_WIN,PLAY_ALL_MOVIES");
        auto* flow = new FE::FEPostMissionFlowStateManager(&message);
        ASSERT_TRUE(root.PushChildManager(flow, 0));
        EXPECT_TRUE(FE::PostMissionFlowActive());
        Frames(root, 2);
        ASSERT_NE(FEScreenManager::Get().FindScreen(FE::FEPostMissionFlowStateManager::kResultScreen), nullptr);
        flow->OnDialogButton(Hash("Resume")); // ignored before the screen has entered
        // Still on step 0, so the early press was dropped and not kept for later. Otherwise the
        // log would show the flow moving on before its screen was ready.
        EXPECT_EQ(flow->CurrentStep(), 0u);
        EXPECT_TRUE(FEScreenManager::Get().EnterComplete());
        FEScreenManager::Get().moviesReportEnter = false;
        EXPECT_TRUE(flow->IsWon());
        flow->OnDialogButton(Hash(c.exit ? "Exit" : "Resume"));
        for (int frame = 0; frame < 200 && FE::FEPostMissionFlowStateManager::Current() != nullptr; ++frame) {
            if (FE::MoxMenuScreen* screen = FEScreenManager::Get().FindScreen(FEScreenIds::kMovieScreen))
                if (screen->GetMovie()[0] != '\0' && flow->GetState() == FE::FEPostMissionFlowStateManager::kStateMoviePlaying) {
                    game.log.push_back(std::string("movie ") + screen->GetMovie());
                    // Blanking the name keeps M1 from being logged again in a later frame, before
                    // the flow has put M2 on the screen.
                    screen->SetMovie("");
                    flow->OnMovieFinished();
                }
            Frames(root, 1);
        }
        EXPECT_EQ(FE::FEPostMissionFlowStateManager::Current(), nullptr);
        EXPECT_EQ(game.log, c.log) << c.exit;
        EXPECT_FALSE(FE::PostMissionFlowActive());
        FEScreenManager::Get().Clear();
    }
}

TEST(LevelUpValues, LevelIsTheWholePartLessOneAndProgressTheFractionInTwentieths)
{
    struct Case {
        float value;
        int32_t level, progress;
    };
    // For 4.99 the whole part 4 less one gives level 3, and 0.99 * 20 = 19.8 is cut to 19. A value
    // of 0 gives level -1, so the level is not held at zero. As a float 12.05 lies slightly above,
    // which keeps 0.05 * 20 from falling below 1.
    const Case cases[] = {{4.0f, 3, 0}, {4.99f, 3, 19}, {1.5f, 0, 10}, {0.0f, -1, 0}, {12.05f, 11, 1}};
    for (const Case& c : cases) {
        const FE::LevelUpValues v = FE::LevelUpValuesOf(c.value);
        EXPECT_EQ(v.level, c.level) << c.value;
        EXPECT_EQ(v.progress, c.progress) << c.value;
    }
    // A value that is not a number gives level 0, not the -1 that 0.0 gives.
    const FE::LevelUpValues bad = FE::LevelUpValuesOf(std::nanf(""));
    EXPECT_EQ(bad.level, 0);
    EXPECT_EQ(bad.progress, 0);
}

TEST_F(PostRaceFlowFixture, LevelUpShowsTheValuesAndLeavesOnlyOnTheMovieCommand)
{
    FE::LevelUp::RegisterScreen();
    FEManager& root = FEManager::GetOrCreate();
    auto* flow = new FE::LevelUpStateManager;
    ASSERT_TRUE(root.PushChildManager(flow, 0));
    Frames(root, 2);
    ASSERT_NE(FE::LevelUp::Get(), nullptr);
    // Drops what the screen told the movie while opening, so the calls checked below come from
    // ShowValues.
    movie.calls.clear();
    FE::LevelUp::Get()->ShowValues(4.99f);
    EXPECT_TRUE(movie.Called(std::string(FE::LevelUp::Get()->GetScreenPath()) + ".SetLevel(3)"));
    EXPECT_TRUE(movie.Called(std::string(FE::LevelUp::Get()->GetScreenPath()) + ".SetXP(19)"));
    flow->OnPadAccept();
    flow->OnPadBack();
    flow->OnCommand(12);
    Frames(root, 2);
    // Accept, back and an unrelated command have all been tried, and the flow is still the root's
    // child.
    EXPECT_EQ(root.GetChild(), flow);
    flow->OnCommand(FE::LevelUpStateManager::kDoneCommand);
    Frames(root, 3);
    EXPECT_EQ(root.GetChild(), nullptr);
}

// Answers for the player's car alone. The 77 comes back in the expected "remove car 77", which
// shows that the handle was read from here.
class PostRaceImpoundData : public IData {
public:
    bool GetInt(int32_t id, int32_t* value) override
    {
        if (id != kValuePlayerCar)
            return false;
        *value = 77;
        return true;
    }
};

TEST_F(PostRaceFlowFixture, ImpoundReasonsChooseACarBuyOneOrEndTheGame)
{
    PostRaceImpoundData cars;
    Seam<IData>::Install(&cars);
    struct Case {
        int32_t reason;
        std::vector<std::string> log;
        bool splash;
    };
    // Reasons 1 and 2 lead to the player's own cars. Reasons 3 and 4 remove the impounded car
    // first and then open the car lot. Reasons 5 and 6 end the game and load textures for the
    // splash. Reason 0 just counts the car.
    const Case cases[] = {
        {0, {"impounded +1"}, false},
        {1, {"showroom", "impounded +1", "my cars 0"}, false},
        {2, {"showroom", "impounded +1", "my cars 0"}, false},
        {3, {"showroom", "impounded +1", "remove car 77", "car lot 0"}, false},
        {4, {"showroom", "impounded +1", "remove car 77", "car lot 0"}, false},
        {5, {"bundle FRONTEND\\LOADINGTEXTURES.BUN", "impounded +1"}, true},
        {6, {"bundle FRONTEND\\LOADINGTEXTURES.BUN", "impounded +1"}, true},
    };
    for (const Case& c : cases) {
        game = PostRaceRecordingGame{};
        game.impoundReason = c.reason;
        FEManager& root = FEManager::GetOrCreate();
        auto* flow = new FE::FEImpoundStateManager(0);
        // The reason is already known after construction, before the flow is pushed or started.
        EXPECT_EQ(flow->Reason(), c.reason);
        ASSERT_TRUE(root.PushChildManager(flow, 0));
        // Plays the part of the finished load. The pointer is set for reasons 1 to 4, the cases
        // that ask for the showroom.
        if (game.showroomLoaded != nullptr)
            game.showroomLoaded();
        Frames(root, 3);
        // The splash waits for the loading textures.
        EXPECT_EQ(FEScreenManager::Get().FindScreen(FE::FEImpoundStateManager::kSplashScreen), nullptr) << c.reason;
        if (game.bundleLoaded != nullptr)
            game.bundleLoaded();
        Frames(root, 3);
        EXPECT_EQ(game.log, c.log) << c.reason;
        const bool splash = FEScreenManager::Get().FindScreen(FE::FEImpoundStateManager::kSplashScreen) != nullptr;
        EXPECT_EQ(splash, c.splash) << c.reason;
        if (c.reason >= 1 && c.reason <= 4) {
            EXPECT_EQ(root.GetChild(), nullptr) << c.reason; // the car flow returned: the impound is done
        }
        // Removes the root with whatever flow still runs, such as the game over that waits for
        // input. The next pass creates a new root.
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
    // The local data object dies with this test, so the seam is pointed back at the fixture's own.
    Seam<IData>::Install(&data);
}

// Records the exit codes of its children.
class PostRaceExitProbe final : public FEStateManager {
public:
    // Does nothing but record, so the probe stays in place after its child has left and can still
    // be asked for the code.
    void OnChildExited(int32_t code) override { codes.push_back(code); }
    std::vector<int32_t> codes;
};

TEST_F(PostRaceFlowFixture, GameOverAcceptRestartsAtOnceWithoutASaveElseSavesFirstAndBackDoesNothing)
{
    for (bool save : {false, true}) {
        game = PostRaceRecordingGame{};
        game.impoundReason = 5;
        game.saveActive = save;
        FEManager& root = FEManager::GetOrCreate();
        auto* probe = new PostRaceExitProbe;
        ASSERT_TRUE(root.PushChildManager(probe, 0));
        auto* flow = new FE::FEImpoundStateManager(0);
        // The flow sits under the probe and not under the root, because its exit code is reported
        // to its direct parent.
        ASSERT_TRUE(probe->PushChildManager(flow, 0));
        ASSERT_NE(game.bundleLoaded, nullptr);
        // The game over state is reached after this callback, so it has to run before the state is
        // checked and the pad is used.
        game.bundleLoaded();
        Frames(root, 2);
        EXPECT_EQ(flow->GetState(), FE::FEImpoundStateManager::kGameOver);
        EXPECT_TRUE(flow->HandleMessage(9));
        flow->OnPadBack();
        Frames(root, 2);
        ASSERT_EQ(probe->GetChild(), flow);
        flow->OnPadAccept();
        // Leaves enough frames for the path with a save, where a child flow has to run and return
        // before the game over can exit.
        Frames(root, 6);
        EXPECT_EQ(probe->GetChild(), nullptr) << save;
        EXPECT_EQ(probe->codes, (std::vector<int32_t>{FE::FEImpoundStateManager::kGameOverExit})) << save;
        // Leaving after the game over waits for the loading textures' read.
        const std::string bundle = "bundle FRONTEND\\LOADINGTEXTURES.BUN", wait = "wait FRONTEND\\LOADINGTEXTURES.BUN";
        // With a save active the save flow runs first and the game then switches mode. Without one
        // the career restarts directly. Both wait for the bundle last.
        const std::vector<std::string> expected =
            save ? std::vector<std::string>{bundle, "impounded +1", "save game 1", "game mode 5", wait}
                 : std::vector<std::string>{bundle, "impounded +1", "restart career", wait};
        EXPECT_EQ(game.log, expected) << save;
        FEManager::Destroy();
        FEScreenManager::Get().Clear();
    }
}
