// Checkpoint, lap and challenge reports from scripts, and the questions whether the race is done.
#include "GameApiTestSupport.h"

#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/PellianSystem.h"

#include <cstring>

namespace {

using namespace gameapitest;

// Writes into the fixture's log rather than one of its own, so the position of a cue among the
// race calls can be checked. The log is held by reference and must outlive this object.
struct RecCues : IAudio {
    explicit RecCues(Log& log) : log(log) {}
    void ForwardToController(int cue) override { log("audio.ForwardToController(%d)", cue); }
    Log& log;
};

// Sets up a three-lap race with an AI car and the local player's car, and turns two posted
// messages into log lines. Direct calls and messages thus end up in one list, though messages show
// up only once the event system has been drained.
class RaceProgress : public GameApiTest {
protected:
    void SetUp() override
    {
        GameApiTest::SetUp();
        gameplay.race.AddRacers(2);
        // Racer 0 is the AI and racer 1 the player in this fixture. The RaceFinish tests further
        // down have it the other way round.
        gameplay.race.racers[0]->simable = &ai.simable;
        gameplay.race.racers[1]->simable = &local.car;
        gameplay.race.parameters = &parameters;
        parameters.laps = 3;
        SetSimable("ai", &ai.simable);
        SetSimable("player", &local.car);
        // The lambda captures nothing, so the fixture travels as the user pointer and is cast back
        // inside.
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* self = static_cast<RaceProgress*>(user);
                uint32_t racer = 0;
                int32_t reason = 0;
                // The fields are read by byte offset: the racer handle at 16, the reason in the
                // four bytes after it. These offsets must follow the message's layout; memcpy
                // avoids reading through a wrongly typed pointer.
                std::memcpy(&racer, reinterpret_cast<const uint8_t*>(&m) + 16, 4);
                std::memcpy(&reason, reinterpret_cast<const uint8_t*>(&m) + 20, 4);
                self->log("MNotifyRacerFinished(%u,%d)", racer, reason);
            },
            this, UCrc32::HashString("MNotifyRacerFinished"));
        listeners.push_back(Pellian::Handler::Register(h, 0x20D60DBF));
        h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                const char* text = nullptr;
                // Copies the pointer stored in the message, not the characters it points to. A
                // null pointer is logged as "null" instead of being passed to %s.
                std::memcpy(&text, reinterpret_cast<const uint8_t*>(&m) + 16, sizeof text);
                static_cast<RaceProgress*>(user)->log("MNotifyChallengePassed(%s)", text != nullptr ? text : "null");
            },
            this, UCrc32::HashString("MNotifyChallengePassed"));
        listeners.push_back(Pellian::Handler::Register(h, 0x20D60DBF));
    }
    void TearDown() override
    {
        // The handlers hold a raw pointer to this fixture, so they must be gone before it is
        // destroyed; a later message would otherwise call into a dead object.
        for (uint32_t id : listeners)
            Pellian::System::RemoveHandler(id, -1);
        GameApiTest::TearDown();
    }
    // Nil also reads as false here, so EXPECT_FALSE does not tell a false result from a missing
    // one.
    bool Bool(const char* expression)
    {
        Run(std::string("result = ") + expression);
        lua_getglobal(L, "result");
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    }

    Car ai;
    LocalPlayer local;
    RecParameters parameters;
    // The log belongs to the base class and so is built before this member takes a reference to
    // it.
    RecCues cues{log};
    Installed<IAudio> audioInstalled{&cues};
    std::vector<uint32_t> listeners;
};

TEST_F(RaceProgress, CheckpointStoresTheSplitAndLetsTheRacerRecordIt)
{
    // The expected SetSplitTime(2,3,0,12.5) reads as lap 2, checkpoint 3, racer index 0 and the
    // racer's split. Lap and split come from the racer record, only the checkpoint from the
    // script.
    gameplay.race.racers[0]->lap = 2;
    gameplay.race.racers[0]->split = 12.5f;
    // A skipped checkpoint (3 after 1) is still stored; the racer keeps its count rule.
    Run("Game.NotifyCheckpointReached(ai, 3)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"race.SetSplitTime(2,3,0,12.5)", "racer0.RecordCheckpoint(3)"}));
}

TEST_F(RaceProgress, LapsCheckpointsAndRacersBeyondTheTimingTablesWriteNothing)
{
    // Values just outside the tables on both sides: checkpoints 32 and -1, laps 10 and -1, and a
    // nil car, which has no racer.
    const char* calls[] = {
        "Game.NotifyCheckpointReached(ai, 32)", "Game.NotifyCheckpointReached(ai, -1)",
        "Game.NotifyCheckpointReached(nil, 1)", "Game.NotifyLapFinished(ai, 10)", "Game.NotifyLapFinished(ai, -1)",
        "Game.NotifyLapFinished(nil, 1)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        log.lines.clear();
        Run(call);
        EXPECT_TRUE(log.lines.empty());
    }
    // The arguments of the next calls are valid, so it is the stored lap that must be checked too,
    // not just what the script passes.
    gameplay.race.racers[0]->lap = 10; // a current lap the racer record got from elsewhere
    Run("Game.NotifyCheckpointReached(ai, 1) Game.NotifyLapFinished(ai, 1)");
    EXPECT_TRUE(log.lines.empty());
    // A ninth racer has no column in the tables.
    gameplay.race.racers[0]->lap = 0;
    // Two racers and seven more make nine, so the last one has index 8.
    gameplay.race.AddRacers(7);
    Car ninth;
    gameplay.race.racers[8]->simable = &ninth.simable;
    SetSimable("ninth", &ninth.simable);
    Run("Game.NotifyCheckpointReached(ninth, 1) Game.NotifyLapFinished(ninth, 1)");
    EXPECT_TRUE(log.lines.empty());
    // With no race at all, the same valid calls must also do nothing.
    gameplay.raceExists = false;
    Run("Game.NotifyCheckpointReached(ai, 1) Game.NotifyLapFinished(ai, 1)");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RaceProgress, LapFinishedStoresTheLapStartsTheNextAndRanks)
{
    gameplay.race.racers[0]->lap = 2;
    gameplay.race.racers[0]->lapTime = 61.25f;
    // The finished lap is stored under the racer's current lap, 2, before StartLap(3) moves the
    // racer on; the other order would file 61.25 under the wrong lap. The ranking comes last, when
    // the new lap and its checkpoint 0 are in place.
    Run("Game.NotifyLapFinished(ai, 3)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"race.SetLapTime(2,0,61.25)", "racer0.StartLap(3)",
                                                   "racer0.RecordCheckpoint(0)", "race.CalculateRankings"}))
        << "an AI racer plays no sound cue";
    struct Case {
        int lap;
        const char* cue;
    };
    // The race has three laps, so a stored lap of 2 is the last when counting from 0, and 1 is
    // not. The script passes 4 both times, which shows that the cue depends on the stored lap.
    for (const Case c : {Case{2, "audio.ForwardToController(5)"}, Case{1, "audio.ForwardToController(9)"}}) {
        log.lines.clear();
        gameplay.race.racers[1]->lap = c.lap;
        Run("Game.NotifyLapFinished(player, 4)");
        // This is an ASSERT because front() on an empty vector is undefined.
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.front(), c.cue) << "cue 5 on the last lap, else 9";
    }
}

TEST_F(RaceProgress, DoneQuestionsAndChallengeOutcomes)
{
    EXPECT_FALSE(Bool("Game.AllRacersDone()"));
    // Both 6 and 2 contain the bit 2, and either value counts as done; the first check, made
    // before any flags were set, shows a racer still running.
    gameplay.race.racers[0]->flags = 6;
    gameplay.race.racers[1]->flags = 2;
    EXPECT_TRUE(Bool("Game.AllRacersDone()"));
    gameplay.raceExists = false;
    // Without a race nobody is left to wait for, so the answer is true, while PlayerWon needs a
    // race to say yes.
    EXPECT_TRUE(Bool("Game.AllRacersDone()"));
    EXPECT_FALSE(Bool("Game.PlayerWon()"));
    gameplay.raceExists = true;
    gameplay.race.won = true;
    EXPECT_TRUE(Bool("Game.PlayerWon()"));

    Run("Game.ChallengeComplete(ai) Game.ChallengeComplete(nil) Game.ChallengeCompleted() Game.KnockoutRaceUpdate(1)");
    // The messages are queued when the script calls return, so the log may be compared only after
    // the drain. Of the four calls two leave a line: the nil car and the knockout update leave
    // none.
    EventSystem::Drain();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"MNotifyRacerFinished(" + std::to_string(ai.simable.handle) + ",258)",
                                                   "MNotifyChallengePassed()"}));
}

using RaceFinish = RaceWorld;

// Racer 0 is the player and racer 1 the rival here. A loss is clamped, so 200 - 500 gives 0 and
// not -300, and it adds a text flasher to the screen flash and the cue. A gain shows the flash and
// cue alone. AwardCash changes the same points value: 200 - 50 leaves 150.
TEST_F(RaceFinish, AwardPointsNeverGoesBelowZeroAndFlashesALoss)
{
    const uint32_t kText = 0x881F8EFA;
    neighbours.frontEnd.strings[kText] = "Points lost";
    struct Case {
        const char* call;
        float before;
        float after;
        Lines shown;
    } cases[] = {
        {"Game.AwardPoints(player, -500)", 200, 0,
         {"VT1.StartFlash(0.2)", "audio.ForwardToController(108)",
          "event:EFlasherGeneric(0,Points lost\nPoints lost,A6797F23,00000001,2,1,1)"}},
        {"Game.AwardPoints(player, 500)", 200, 700, {"VT1.StartFlash(0.2)", "audio.ForwardToController(108)"}},
        {"Game.AwardCash(player, -50)", 200, 150,
         {"VT1.StartFlash(0.2)", "audio.ForwardToController(108)",
          "event:EFlasherGeneric(0,Points lost\nPoints lost,A6797F23,00000001,2,1,1)"}},
        {"Game.AwardPoints(rival, -500)", 200, 0, {}}, // not a player's car: points only
        {"Game.AwardPoints(nil, -500)", 200, 200, {}},
    };
    for (const Case& c : cases) {
        // The racer to check is picked from the text of the call. The nil row falls to racer 0,
        // whose 200 points must stay as they are.
        RecRacer& racer = std::string(c.call).find("rival") != std::string::npos ? *gameplay.race.racers[1]
                                                                                   : *gameplay.race.racers[0];
        racer.points = c.before;
        Run(c.call);
        EXPECT_EQ(racer.points, c.after) << c.call;
        // Take returns what was logged since the previous Take, so no row sees the lines of an
        // earlier one.
        EXPECT_EQ(Take(), c.shown) << c.call;
    }
}

TEST_F(RaceFinish, AwardFlasherTextIsBounded)
{
    // The string has 104 characters, and the flasher text is cut to 63. The trailing %s%n, the
    // line break and the second copy of the string all lie beyond that cut.
    neighbours.frontEnd.strings[0x881F8EFA] = std::string(100, 'x') + "%s%n";
    Run("Game.AwardPoints(player, -1)");
    const Lines lines = Take();
    const std::string expected = "event:EFlasherGeneric(0," + std::string(63, 'x') + ",A6797F23,00000001,2,1,1)";
    EXPECT_EQ(lines, (Lines{"VT1.StartFlash(0.2)", "audio.ForwardToController(108)", expected}));
}

TEST_F(RaceFinish, TheWinningPlayerFinishesRecordsTheEventAndBlocksInput)
{
    parameters.eventKey = 0xE7E7;
    gameplay.race.gameMode = 3; // career
    gameplay.race.racers[0]->ranking = 1;
    // Nil means the player here, and gives the same first steps as naming the car does below.
    // Finishing and ranking come before the result is recorded.
    Run("Game.NotifyRaceFinished(nil)");
    EXPECT_EQ(Take(), (Lines{"racer0.FinishRace(6)", "race.CalculateRankings", "player.BlockInput(1)",
                             "race.SetHasBeenWon(1)", "raceDatabase.RecordRaceResults(0000E7E7,racer0)",
                             "raceDatabase.AddBits(0000E7E7,22)"}));
    // In the second finish the race already counts as won and the event as completed, so
    // SetHasBeenWon is not repeated and the bits added shrink from 22 to 2. The result itself is
    // recorded again.
    Run("Game.NotifyRaceFinished(player)");
    EXPECT_EQ(Take(), (Lines{"racer0.FinishRace(6)", "race.CalculateRankings", "player.BlockInput(1)",
                             "raceDatabase.RecordRaceResults(0000E7E7,racer0)", "raceDatabase.AddBits(0000E7E7,2)"}))
        << "won once; completed before";
}

TEST_F(RaceFinish, LosersAndChallengeFailuresAreNotRecorded)
{
    // The kind changes the finish reason from 6 to 258, the same reason ChallengeComplete sends.
    parameters.kind = 2; // a challenge: finishing completes it
    gameplay.race.racers[0]->ranking = 2;
    Run("Game.NotifyRaceFinished(player)");
    EXPECT_EQ(Take(), (Lines{"racer0.FinishRace(258)", "race.CalculateRankings", "player.BlockInput(1)"}));
    // Now the ranking would qualify, so it is the flags value 10 that must keep the result out of
    // the database. 10 is also the reason that ChallengeFailed posts.
    gameplay.race.racers[0]->ranking = 1;
    gameplay.race.racers[0]->flags = 10;
    Run("Game.NotifyRaceFinished(player)");
    EXPECT_EQ(Take(), (Lines{"racer0.FinishRace(258)", "race.CalculateRankings", "player.BlockInput(1)"}));
}

TEST_F(RaceFinish, AnOpponentThatFinishesStopsShort)
{
    // The rival's input is not blocked and nothing is recorded; its AI gets a new goal and loses
    // its target instead.
    Run("Game.NotifyRaceFinished(rival)");
    EXPECT_EQ(Take(), (Lines{"racer1.FinishRace(6)", "race.CalculateRankings",
                             Hex("rival.ai.SetGoal", UCrc32::HashString("AIGoalStopShort")), "rival.ai.target.Clear"}));
    gameplay.raceExists = false;
    Run("Game.NotifyRaceFinished(rival)");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(RaceFinish, KnockingOutARacerTwiceChangesNothingTheSecondTime)
{
    Run("Game.KnockoutRacer(rival)");
    EXPECT_EQ(Take(), (Lines{"racer1.StopTimers", "rival.ResetVehicleList", "race.NotifyRaceTypeHandler(0)",
                             "port:MNotifyRacerFinished@Gameplay(rival,26)", "port:MNotifyKnockedOut@Gameplay(rival)",
                             "event:EFlasherGenericExtended(0,HUD_PURSUIT_KNOCKOUT_OUT,Rival,9847B3E3)"}));
    // Set by hand to 26, the reason just posted, to stand for a racer who is already out.
    // TotalRacer and KnockoutRacer must both respect it, which is why the second attempt uses the
    // other function.
    gameplay.race.racers[1]->flags = 26;
    Run("Game.TotalRacer(rival) Game.KnockoutRacer(nil)");
    EXPECT_EQ(Take(), Lines{});
    // The player's knockout differs from the rival's in two ways: there is no ResetVehicleList,
    // and the flasher uses another text with a null name.
    Run("Game.TotalRacer(player)");
    EXPECT_EQ(Take(), (Lines{"racer0.StopTimers", "race.NotifyRaceTypeHandler(0)",
                             "port:MNotifyRacerFinished@Gameplay(player,26)", "port:MNotifyKnockedOut@Gameplay(player)",
                             "event:EFlasherGenericExtended(0,HUD_PURSUIT_KNOCKOUT_KNOCKED_OUT,null,9847B3E3)"}));
}

// A racer is reported when it is still racing and counts as human. With opponent 0 the rival is
// left out, with 2 it is reported beside the player, and with 1 it is left out again while the
// player's flags of 2 mark him as finished.
TEST_F(RaceFinish, ChallengeFailureFinishesTheHumansStillRacing)
{
    struct Case {
        int opponent;
        uint32_t playerFlags;
        Lines expected;
    } cases[] = {
        {0, 0, {"port:MNotifyRacerFinished@Gameplay(player,10)"}}, // no opponent: a player's car
        {2, 0, {"port:MNotifyRacerFinished@Gameplay(player,10)", "port:MNotifyRacerFinished@Gameplay(rival,10)"}},
        {1, 2, {}}, // the player has finished; the rival's opponent is an AI
    };
    for (const Case& c : cases) {
        gameplay.race.racers[1]->opponent = c.opponent;
        gameplay.race.racers[0]->flags = c.playerFlags;
        Run("Game.ChallengeFailed()");
        EXPECT_EQ(Take(), c.expected) << c.opponent;
        // Expiry must have the same effect as failure, so each row is run through both. The posted
        // messages do not change the racers, so the second call starts from the same state.
        Run("Game.SetRaceExpired()");
        EXPECT_EQ(Take(), c.expected) << c.opponent;
    }
}

// Three calls, one message. The first fails because the rival is not a local opponent, the third
// because its flags already say finished; only the second meets both conditions.
TEST_F(RaceFinish, OnlyALocalOpponentReportsItsOwnFinish)
{
    Run("Game.NotifyRacerFinished(rival)");
    gameplay.race.racers[1]->localOpponent = true;
    Run("Game.NotifyRacerFinished(rival)");
    gameplay.race.racers[1]->flags = 2;
    Run("Game.NotifyRacerFinished(rival)");
    EXPECT_EQ(Take(), (Lines{"port:MNotifyRacerFinished@Gameplay(rival,6)"}));
}

// The rival is never marked as finished, so its class decides whether it is waited for. Classes 0
// and 6 hold the answer at false, and 1, the AI, does so only online.
TEST_F(RaceFinish, AllHumanPlayersDoneWaitsForHumansOrEveryoneOnline)
{
    struct Case {
        int rivalClass;
        uint32_t playerFlags;
        bool online;
        bool done;
    } cases[] = {
        {1, 2, false, true},  {0, 2, false, false}, {6, 2, false, false},
        {1, 0, false, true}, // the player's car reports no driver class: not counted
        {1, 2, true, false},  // online: the AI still racing counts
    };
    // With -1 the player's car is not counted as human, which is why the fourth row is true
    // although his flags are 0.
    player.driverClass = -1;
    for (const Case& c : cases) {
        rival.driverClass = c.rivalClass;
        gameplay.race.racers[0]->flags = c.playerFlags;
        neighbours.online.active = c.online;
        EXPECT_EQ(Bool("Game.AllHumanPlayersDone()"), c.done) << c.rivalClass << " " << c.online;
    }
}

TEST_F(RaceFinish, RaceOverCoastsThePlayerUnlessEscapingOrPursued)
{
    // With nothing special going on, the player is forced to stop and the target is cleared. In
    // the three cases that follow, the target is still cleared but the forced stop must be
    // missing.
    Run("Game.RaceOverCarBehaviour()");
    EXPECT_EQ(Take(), (Lines{"player.SetForceStop(4)", "player.ai.target.Clear"}));
    player.inPursuit = true;
    Run("Game.RaceOverCarBehaviour()");
    EXPECT_EQ(Take(), (Lines{"player.ai.target.Clear"}));
    // Each exception is undone before the next is set, so that every check rests on one cause
    // alone.
    player.inPursuit = false;
    parameters.eventName = "1.escape";
    Run("Game.RaceOverCarBehaviour()");
    EXPECT_EQ(Take(), (Lines{"player.ai.target.Clear"}));
    parameters.eventName = "";
    neighbours.data.values[3017] = 1;
    // The value 12 stored here is the index used in the next line, so the two must be changed
    // together.
    neighbours.data.values[3022] = 12;
    neighbours.data.indexed[{10009, 12}] = 0x33FA23A;
    Run("Game.RaceOverCarBehaviour()");
    EXPECT_EQ(Take(), (Lines{"player.ai.target.Clear"}));
}

TEST_F(RaceFinish, SpeedTrapsReportTheSpeedAndFlashIt)
{
    RecInstance trap(0x7A9), entry(0xE47);
    SetInstance("trap", &trap);
    SetInstance("entry", &entry);
    UCOM::Object hudObject{2};
    struct Message : IGenericMessage {
        explicit Message(UCOM::Object* o) : IGenericMessage(o) {}
        bool Show(const char*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                  uint32_t) override
        {
            return true;
        }
        void HideLooping(uint32_t, uint32_t) override {}
    } message(&hudObject);
    // The HUD object and its message interface live on this test's stack and must stay in scope
    // for both trap calls, since the player only points to them.
    local.player.hud = &hudObject;
    neighbours.frontEnd.strings[0x881F8EFA] = "KM/H";
    neighbours.data.values[5048] = 1;
    char icon[32];
    // The icon name goes through bStringHash, while the AI goal above uses UCrc32::HashString.
    // Eight hex digits match the way the event line prints it.
    std::snprintf(icon, sizeof icon, "%08X", bStringHash("SPEEDTRAP_FLASHER_ICON"));

    // The speed of 180 is reported as given to the stat, the message and the flasher, but recorded
    // as 50.0004: 180 times 0.27778, the rounded factor from km/h to m/s.
    Run("Game.NotifySpeedTrapTriggered(trap, entry, player, 180)");
    EXPECT_EQ(Take(), (Lines{"manager.ReportStat(speedtrap_speed,180)", "manager.RecordSpeedTrap(00000E47,50.0004)",
                             "port:MNotifySpeedTrap@Gameplay(000007A9,player,180)",
                             "event:EFlasherGeneric(0,180 KM/H,8AB83EDB," + std::string(icon) + ",1,1,3)"}));
    // Value 5048 switches the flasher: with 0 the event line disappears while the stat, the record
    // and the message stay.
    neighbours.data.values[5048] = 0;
    gameplay.game.eventMode = 0; // no event: a free-roam trap completes a challenge
    Run("Game.NotifySpeedTrapTriggered(trap, entry, player, 180)");
    EXPECT_EQ(Take(), (Lines{"manager.ReportStat(speedtrap_speed,180)", "manager.RecordSpeedTrap(00000E47,50.0004)",
                             "port:MNotifySpeedTrap@Gameplay(000007A9,player,180)",
                             "port:MNotifyChallengePassed@Gameplay"}));
}

TEST_F(RaceFinish, ASpeedTrapIsActiveOnlyOutsideEventsAndPursuits)
{
    RecInstance trap(0x7A9);
    SetInstance("trap", &trap);
    // Three conditions must hold together: the trap's key is in this set, no event is running and
    // the player is not pursued. The test breaks them one at a time, with the single true result
    // showing that the set-up is otherwise right.
    gameplay.activeTraps.insert(0x7A9);
    gameplay.game.eventMode = 1;
    EXPECT_FALSE(Bool("Game.IsActiveSpeedTrap(trap)"));
    gameplay.game.eventMode = 0;
    EXPECT_TRUE(Bool("Game.IsActiveSpeedTrap(trap)"));
    EXPECT_FALSE(Bool("Game.IsActiveSpeedTrap(nil)"));
    player.inPursuit = true;
    EXPECT_FALSE(Bool("Game.IsActiveSpeedTrap(trap)"));
    player.inPursuit = false;
    gameplay.activeTraps.clear();
    EXPECT_FALSE(Bool("Game.IsActiveSpeedTrap(trap)"));
}

TEST_F(RaceFinish, KnockoutSetupResetsTheTable)
{
    // The update with 0.5 must leave no line of its own, so the reset from the set-up call is all
    // that is logged.
    Run("Game.KnockoutRaceSetup() Game.KnockoutRaceUpdate(0.5)");
    EXPECT_EQ(Take(), (Lines{"race.ResetKnockoutTable"}));
}

} // namespace
