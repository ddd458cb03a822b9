// Post-race and game-flow functions called from scripts: leaving the race, the post-race flow with
// its outro or results screen, the screens, pauses and reloads, and the career and split-screen
// questions, against recording gameplay singletons, a gameplay port listener and the event queue.
#include "GameApiTestSupport.h"

#include "game/core/attrib/AttribKey.h"
#include "game/engine/SimTestGameState.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/frontend/public/IHud.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptNatives.h"
#include "game/script/ScriptMessages.h"

#include <cstdio>

namespace {

using namespace gameapitest;
namespace M = GameCore::Lua::Messages;

// Records what the flow functions do as lines of text in one log: calls on the recording
// singletons, messages reaching the gameplay port, and events found in the queue. Tests run a
// chunk and compare the result of Take.
class PostRace : public GameApiTest {
protected:
    void SetUp() override
    {
        GameApiTest::SetUp();
        Listen<M::MEnterPostRaceFlow>("MEnterPostRaceFlow");
        Listen<M::MFlowReadyForOutro>("MFlowReadyForOutro");
        Listen<M::MNotifyMovieFinished>("MNotifyMovieFinished");
    }
    void TearDown() override
    {
        // Drained while the listeners are still registered, so that nothing is left over for the
        // next test. The listeners hold a pointer to this fixture and go before the base class is
        // torn down.
        EventSystem::Drain();
        for (uint32_t& id : listeners)
            Pellian::Handler::Unregister(&id);
        GameApiTest::TearDown();
    }
    template <typename T>
    void Listen(const char* name)
    {
        // `names` and `types` run in parallel: the handler finds the message's type at some index
        // and logs the name at the same one. Each call must therefore add to both.
        names.emplace_back(name);
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* self = static_cast<PostRace*>(user);
                for (size_t i = 0; i < self->types.size(); ++i)
                    if (self->types[i] == m.type)
                        self->log("port:%s", self->names[i].c_str());
            },
            this, T::kType);
        types.push_back(T::kType);
        listeners.push_back(Pellian::Handler::Register(h, PostOffice::kGameplayPort));
    }
    // Logs the events waiting in the main queue by name (with the results kind and quit request),
    // then fires them, which delivers queued port messages.
    void Flush()
    {
        // Looks at the waiting events in place, without removing them. This has to happen before
        // the drain, which fires them and leaves nothing to inspect.
        const EventSys::Internal::Queue* q = EventSys::Internal::GetQueue(0);
        ASSERT_NE(q, nullptr);
        auto* e = reinterpret_cast<EventSys::Event*>(q->read);
        for (int i = 0; i < q->count; ++i, e = e->Next()) {
            // The casts pick out events whose values belong in the log. The rest are logged by
            // name, except those that carry queued port messages, which the listener reports
            // during the drain.
            if (auto* r = dynamic_cast<EShowResults*>(e))
                log("event:EShowResults(%u)", r->fRequestKind);
            else if (auto* f = dynamic_cast<EQuitToFE*>(e))
                log("event:EQuitToFE(%u,%u)", f->fRequestKind, f->fValue);
            else if (auto* l = dynamic_cast<EReloadGame*>(e))
                log("event:EReloadGame(%08X)", l->fMissionKey);
            else if (dynamic_cast<Pellian::EPostman*>(e) == nullptr && e->GetName()[0] != 'M')
                log("event:%s", e->GetName()); // a queued port message travels in a postman event
        }
        EventSystem::Drain();
    }
    // Returns the lines since the last call and empties the log. Direct calls and immediate
    // messages come first, then the waiting events, then the queued port messages as they are
    // delivered, so a queued message appears after an event even if it was sent earlier.
    std::vector<std::string> Take()
    {
        Flush();
        std::vector<std::string> lines;
        lines.swap(log.lines);
        return lines;
    }
    RecEvent currentEvent;
    std::vector<uint32_t> types;
    std::vector<std::string> names;
    std::vector<uint32_t> listeners;
};

using Lines = std::vector<std::string>;

TEST_F(PostRace, AbandonRaceStopsTheTimerClearsCheckpointsReleasesListsAndStopsEveryRacer)
{
    gameplay.race.AddRacers(3);
    RaceCar first(log, "first"), second(log, "second");
    gameplay.race.racers[0]->simable = &first.simable;
    // The gap at racer 1 checks that a racer without a car still has its camera reattached but
    // gets no QuitRace.
    gameplay.race.racers[2]->simable = &second.simable; // racer 1 has no car
    Run("Game.AbandonRace()");
    EXPECT_EQ(Take(), (Lines{"race.StopMasterTimer", "race.SetNextCheckpointPos(00000000)", "race.ClearCheckpoints",
                             "manager.ReleaseEventScopedLists", "racer0.SetCameraDetached(0)", "first.QuitRace",
                             "racer1.SetCameraDetached(0)", "racer2.SetCameraDetached(0)", "second.QuitRace"}));
    // Without a race there is nothing to stop, and none of the calls above may happen.
    gameplay.raceExists = false;
    Run("Game.AbandonRace()");
    EXPECT_TRUE(Take().empty());
}

TEST_F(PostRace, EnterPostRaceFlowForALostRaceSendsAtOnceAbandonsAndShowsRaceResults)
{
    RecParameters parameters;
    parameters.collection = 0xC0FFEE;
    gameplay.race.parameters = &parameters;
    Run("Game.EnterPostRaceFlow()");
    // The port line stands before the calls on the race, which shows that this message is
    // delivered at once and not queued. The outro request carries the collection key of the race
    // parameters.
    EXPECT_EQ(Take(), (Lines{"port:MEnterPostRaceFlow", "race.StopMasterTimer", "race.SetNextCheckpointPos(00000000)",
                             "race.ClearCheckpoints", "manager.ReleaseEventScopedLists",
                             "system.RequestOutro(1,00C0FFEE)", "event:EShowResults(10)"}));
}

TEST_F(PostRace, EnterPostRaceFlowForAWonRaceNotifiesTheWinOnlyWithALocalPlayer)
{
    gameplay.race.won = true;
    Run("Game.EnterPostRaceFlow()");
    Lines lines = Take();
    ASSERT_GE(lines.size(), 2u);
    // The last line is the results event, so the outro request is the one before it. A win notice
    // would stand between the abandoning calls and the request, as the second half shows.
    EXPECT_EQ(lines[lines.size() - 2], "system.RequestOutro(4,00000000)") << "no local player: no win notice";

    // The object's existence is what provides the local player, so it must stay in scope for the
    // second run.
    LocalPlayer local;
    gameplay.race.postRaceFlag = true;
    Run("Game.EnterPostRaceFlow()");
    lines = Take();
    ASSERT_GE(lines.size(), 3u);
    // Compares only the end of the log; the lines for abandoning the race are covered by the tests
    // above. With the flag set, the request's first number is 8 instead of 4.
    EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
              (Lines{"system.NotifyWin(0,23,1)", "system.RequestOutro(8,00000000)", "event:EShowResults(10)"}));
}

// The outro message replaces the results screen only when both conditions hold, two activities and
// the outro flag. The other two cases each drop one condition and get the results event instead.
TEST_F(PostRace, EnterPostRaceFlowSendsOnlyTheOutroWhenTheEventAsksForIt)
{
    RecEvent& event = currentEvent;
    gameplay.event = &event;
    struct Case {
        int activities;
        bool outro;
        const char* last;
    } cases[] = {
        {2, true, "port:MFlowReadyForOutro"},
        {1, true, "event:EShowResults(10)"},
        {2, false, "event:EShowResults(10)"},
    };
    for (const Case& c : cases) {
        event.activities = c.activities;
        event.outro = c.outro;
        // Leaves out the race, so the log holds no abandoning calls or outro request and comes
        // down to two lines.
        gameplay.raceExists = false;
        Run("Game.EnterPostRaceFlow()");
        EXPECT_EQ(Take(), (Lines{"port:MEnterPostRaceFlow", c.last})) << c.activities << " " << c.outro;
    }
}

TEST_F(PostRace, WinningAndLosingScreensPostTheSameResults)
{
    Run("Game.ShowWinningPostRaceScreen()");
    const Lines winning = Take();
    Run("Game.ShowLosingPostRaceScreen()");
    // Compared with each other as well as with the expected line, so the two functions cannot
    // drift apart unnoticed.
    EXPECT_EQ(Take(), winning);
    EXPECT_EQ(winning, (Lines{"event:EShowResults(10)"}));
}

TEST_F(PostRace, FlowFunctionsPostTheirEventsAndMessages)
{
    RecInstance mission(0x5151);
    SetInstance("mission", &mission);
    Run("Game.ShowAcquisitionScreen() Game.PlayTutorial() Game.ShowPauseMenu() Game.ReloadWorld(mission)"
        " Game.ReloadWorld(nil) Game.FinalizeScores()");
    // The order is that of logging, not of the calls: FinalizeScores runs last but is a direct
    // call, while the two port messages appear only when the drain delivers them. ReloadWorld(nil)
    // posts nothing, hence the single reload event.
    EXPECT_EQ(Take(), (Lines{"observers.FinalizeScores", "event:EPause", "event:EReloadGame(00005151)",
                             "port:MFlowReadyForOutro", "port:MNotifyMovieFinished"}));
}

TEST_F(PostRace, CareerModeDecidesYouWonAndIsCareerMode)
{
    struct Case {
        bool race;
        int mode;
        bool career;
    } cases[] = {{true, 3, true}, {true, 2, false}, {false, 3, false}};
    for (const Case& c : cases) {
        gameplay.raceExists = c.race;
        gameplay.race.gameMode = c.mode;
        Run("career = Game.IsCareerMode() Game.YouWon()");
        lua_getglobal(L, "career");
        EXPECT_EQ(lua_toboolean(L, -1) != 0, c.career);
        lua_pop(L, 1);
        // YouWon asks the same question: in career mode it posts the quit event, otherwise it does
        // nothing.
        EXPECT_EQ(Take(), c.career ? Lines{"event:EQuitToFE(2,0)"} : Lines{}) << c.mode;
    }
}

TEST_F(PostRace, RaceOverSummaryNeedsALocalPlayerOutsideSplitScreen)
{
    Run("Game.ShowRaceOverSummary()");
    EXPECT_TRUE(Take().empty());
    LocalPlayer local;
    Run("Game.ShowRaceOverSummary() split = Game.IsSplitScreen()");
    EXPECT_EQ(Take(), (Lines{"event:EShowRaceOverMessage"}));

    // The local player from above is still present, so the missing message in this part can only
    // come from the split screen.
    simtest::StartSimulation(1.0f, Sim::kStateRunning, 1);
    Run("Game.ShowRaceOverSummary() split = Game.IsSplitScreen()");
    lua_getglobal(L, "split");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_TRUE(Take().empty()) << "split screen";
    simtest::StartSimulation();
    simtest::StopSimulation();
    // With the simulation stopped, the question must still give an answer, and it is false.
    Run("split = Game.IsSplitScreen()");
    lua_getglobal(L, "split");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

} // namespace

namespace {

using namespace gameapitest;

// A HUD that logs only Refresh, the one call these tests look for; the other overrides exist to
// make the type complete. The logged number tells whether a player was passed.
struct RecHud : IHud {
    RecHud(UCOM::Object* owner, Log& log) : IHud(owner), log(log) {}
    void EnableInputQueue() override {}
    void Update(float) override {}
    void Show(bool) override {}
    bool IsShowing() const override { return true; }
    void SetSpeedBreakerDisplay(bool) override {}
    void Refresh(IPlayer* player) override { log("hud.Refresh(%d)", player != nullptr ? 1 : 0); }
    void FadeOff() override {}
    Log& log;
};

using RaceDatabase = GameApiTest;

TEST_F(RaceDatabase, UnlockRaceMarksTheEntryAndRefreshesTheLocalPlayersHud)
{
    // Three keys for three outcomes: a normal event, a quiet one, and an instance that has no
    // event parameters.
    RecInstance race(0x100), quiet(0x200), unknown(0x300);
    RecParameters raceEvent, quietEvent;
    raceEvent.eventKey = 0xE1;
    quietEvent.eventKey = 0xE2;
    quietEvent.quiet = true;
    gameplay.eventsByInstance = {{0x100, &raceEvent}, {0x200, &quietEvent}};
    SetInstance("race", &race);
    SetInstance("quiet", &quiet);
    SetInstance("unknown", &unknown);

    Run("Game.UnlockRace(race) Game.UnlockRace(quiet) Game.UnlockRace(unknown) Game.UnlockRace(nil)");
    // The normal event gets bits C, that is 8 and 4, while the quiet one gets only 8. The unknown
    // instance and nil add no line, so they are skipped without an error.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"raceDatabase.AddBits(000000E1,C)", "raceDatabase.AddBits(000000E2,8)"}))
        << "no local player: no HUD refresh";

    LocalPlayer local;
    // The HUD is reached through the object that owns it: the player refers to hudObject, and
    // RecHud attaches itself to that object on construction.
    UCOM::Object hudObject{1};
    RecHud hud(&hudObject, log);
    local.player.hud = &hudObject;
    log.lines.clear();
    Run("Game.UnlockRace(race)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"raceDatabase.AddBits(000000E1,C)", "hud.Refresh(1)"}));
}

TEST_F(RaceDatabase, UnlockedNeedsTheBitAndRaceParametersCompletedNeedsTheCareerBit)
{
    RecInstance race(0x100), unknown(0x300);
    RecParameters event;
    event.eventKey = 0xE1;
    gameplay.eventsByInstance = {{0x100, &event}};
    SetInstance("race", &race);
    SetInstance("unknown", &unknown);
    // Runs the question as an assignment and reads the global back, so nil would count as false
    // too.
    auto ask = [&](const char* chunk) {
        Run(std::string("answer = ") + chunk);
        lua_getglobal(L, "answer");
        const bool answer = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return answer;
    };
    EXPECT_FALSE(ask("Game.IsRaceUnlocked(race)"));
    // Asking has a side effect: the first question about an event adds an entry for it, still
    // without the unlocked bit.
    EXPECT_EQ(gameplay.entries.count(0xE1), 1u) << "a never-seen event gets its entry";
    EXPECT_FALSE(ask("Game.IsRaceUnlocked(unknown)") || ask("Game.IsRaceUnlocked(nil)") ||
                 ask("Game.IsRaceCompleted(unknown)") || ask("Game.IsRaceCompleted(nil)"));

    // Sets the unlocked bit and bit 1 together. Neither question is satisfied yet: unlocked also
    // needs race parameters under the same key, and bit 1 is not the career completion bit.
    gameplay.entries[0xE1] = Natives::kEntryUnlocked | 1;
    EXPECT_FALSE(ask("Game.IsRaceUnlocked(race)")) << "a mission has no race parameters";
    EXPECT_FALSE(ask("Game.IsRaceCompleted(race)")) << "completed outside the career only";
    RecParameters raceOfE1;
    gameplay.raceParameters[0xE1] = &raceOfE1;
    EXPECT_TRUE(ask("Game.IsRaceUnlocked(race)"));
    // Replaces the whole entry, so the unlocked bit is gone. Completed is now true and unlocked
    // false, which shows that the two do not depend on each other.
    gameplay.entries[0xE1] = Natives::kEntryCompletedInCareer;
    EXPECT_TRUE(ask("Game.IsRaceCompleted(race)"));
    EXPECT_FALSE(ask("Game.IsRaceUnlocked(race)"));

    EXPECT_FALSE(ask("Game.SkipCareerIntro()"));
    gameplay.skipIntro = true;
    EXPECT_TRUE(ask("Game.SkipCareerIntro()"));
}

} // namespace

namespace {

using namespace gameapitest;

using PostRaceWorld = RaceWorld;

TEST_F(PostRaceWorld, FinishCameraPlaysUnlessBustedOrDestroyed)
{
    // What a played scene looks like in the log: the request, the choice of a scene, and the event
    // carrying the chosen one.
    const Lines plays{"manager.SetSceneRequested", "cameras.ChooseScene(FinishCam,(Automatic))",
                      "event:EPlayNIS(00000000,Chosen,FinishCam,0,0,,)"};
    Run("Game.PlayFinishCamera('x', 'Crash')");
    EXPECT_EQ(Take(), plays);

    // With cops in the race and the racer busted, no scene is played and no message is sent.
    gameplay.race.cops = true;
    gameplay.race.racers[0]->flags = 138; // busted
    Run("Game.PlayFinishCamera('x', 'Crash')");
    EXPECT_EQ(Take(), Lines{});

    gameplay.race.eventType = 5;
    gameplay.race.racers[0]->flags = 42;
    // Here the scene is also left out, but its completion message is sent at once in its place,
    // carrying the second argument. The text is joined at run time, so it begins as a string made
    // by the script.
    Run("Game.PlayFinishCamera('x', 'Cr' .. 'ash')");
    EXPECT_EQ(Take(), (Lines{"port:MNISComplete@Gameplay(Crash)"}));

    // The racer's flags are still set, but without a race they are not considered, and the scene
    // plays even with nil for both arguments.
    gameplay.raceExists = false;
    Run("Game.PlayFinishCamera(nil, nil)");
    EXPECT_EQ(Take(), plays);
}

TEST_F(PostRaceWorld, RaceDoneReleasesTheOpponentsTargetsAndEndsTheObservers)
{
    Run("Game.RaceDone()");
    // The order is part of the check: the opponent's target is released before the observers are
    // told that the race has ended.
    EXPECT_EQ(Take(), (Lines{"rival.ai.target.Clear", "observers.EndRace"}));
}

TEST_F(PostRaceWorld, PostEventScreenWaitsOutADisconnectedOnlineGame)
{
    Run("Game.ShowPostEventScreen()");
    EXPECT_EQ(Take(), (Lines{"event:EShowResults"}));
    // With both of these mode bits set, the same call posts no results event.
    gameplay.adapterMode = 4 | 1;
    Run("Game.ShowPostEventScreen()");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(PostRaceWorld, OnlineQuestionsShareOneTest)
{
    struct Case {
        int eventValue;
        bool active;
        bool frontEnd;
        bool online;
    } cases[] = {{0, false, false, false}, {1, false, false, true}, {0, true, false, true}, {0, false, true, true}};
    // All three sources are written on each pass, so no case inherits a value from the one before.
    // Any single source is enough to count as online.
    for (const Case& c : cases) {
        neighbours.data.values[kValueEventInProgress] = c.eventValue;
        neighbours.online.active = c.active;
        neighbours.frontEnd.online = c.frontEnd;
        EXPECT_EQ(Bool("Game.IsOnlineGame()"), c.online);
        EXPECT_EQ(Bool("Game.ShowOnlinePostRaceScreen()"), c.online);
    }
    EXPECT_EQ(Take(), Lines{}) << "the online screen shows nothing";
}

TEST_F(PostRaceWorld, JumpToCarLotOnlyResetsARenderSetting)
{
    Run("Game.JumpToCarLot()");
    // The whole log is compared, so a jump that also posted an event or sent a logged message
    // would fail here.
    EXPECT_EQ(Take(), (Lines{"render.SetEnvironmentSetting(2,0)"}));
}

TEST_F(PostRaceWorld, StartRaceFromInGamePreparesTheRaceAndHasTheManagerRestartIt)
{
    RecParameters race;
    RecInstance activity(0xAC7);
    // Both objects need the log, because the preparation calls are recorded by the objects
    // themselves.
    race.log = &log;
    race.activity = &activity;
    activity.log = &log;
    // Race parameters are found under the hashed name, so the script's text '1.2.1' must hash to
    // this same key.
    gameplay.raceParameters[Attrib::StringToKey("1.2.1")] = &race;

    // Three refusals in turn: a valid race while an event is running, then, with no event running,
    // a name without race parameters and a missing name.
    gameplay.game.eventMode = 1;
    Run("Game.StartRaceFromInGame('1.2.1')");
    gameplay.game.eventMode = 0;
    Run("Game.StartRaceFromInGame('mission') Game.StartRaceFromInGame(nil)");
    EXPECT_EQ(Take(), Lines{}) << "during an event, a mission, no name";

    char restart[64];
    // Built from the same hash as the map entry, which avoids a hard-coded key in the expected
    // line.
    std::snprintf(restart, sizeof restart, "gameplay.StartEventFromInGame(%08X)", Attrib::StringToKey("1.2.1"));
    Run("Game.StartRaceFromInGame('1.2.1')");
    EXPECT_EQ(Take(), (Lines{"parameters.PrepareForStart", restart}));
    // The online flag adds one step, which must come before the ordinary preparation.
    gameplay.race.onlineFlag = true;
    Run("Game.StartRaceFromInGame('1.2.1')");
    EXPECT_EQ(Take(), (Lines{"parameters.PrepareOnline", "parameters.PrepareForStart", restart}));
}

// Follows a chain and supplies one link at a time: the trigger's key leads to a gate trigger,
// whose attribute names an event instance, whose parameters give the key of the entry and the
// race. Each missing link must give false, not an error.
TEST_F(PostRaceWorld, TargetRaceIsUnlockedThroughTheTriggersTargetEvent)
{
    // Two separate objects with the same key 0x76. The script holds the first, but the attribute
    // is set only on the second, so the answer can be true only if the lookup by key and kind is
    // made.
    RecInstance trigger(0x76), gateTrigger(0x76);
    RecParameters event;
    event.eventKey = 0xE2;
    gateTrigger.ints[0x277566F3] = 0xC011;
    SetInstance("trigger", &trigger);
    EXPECT_FALSE(Bool("Game.IsTargetRaceUnlocked(trigger)")) << "no trigger with that key";
    gameplay.instancesOfKind[{0x76, 4}] = &gateTrigger;
    EXPECT_FALSE(Bool("Game.IsTargetRaceUnlocked(trigger)")) << "no event parameters";
    gameplay.eventsByInstance[0xC011] = &event;
    gameplay.entries[0xE2] = Natives::kEntryUnlocked;
    // The entry is already unlocked at this point; what is still missing is race parameters under
    // 0xE2.
    EXPECT_FALSE(Bool("Game.IsTargetRaceUnlocked(trigger)")) << "not a race";
    gameplay.raceParameters[0xE2] = &event;
    EXPECT_TRUE(Bool("Game.IsTargetRaceUnlocked(trigger)"));
    // Every link is now in place, so clearing the entry shows that the unlocked bit decides the
    // answer.
    gameplay.entries[0xE2] = 0;
    EXPECT_FALSE(Bool("Game.IsTargetRaceUnlocked(trigger)"));
    EXPECT_FALSE(Bool("Game.IsTargetRaceUnlocked(nil)"));
}

} // namespace
