// Checkpoint, lap and challenge reports from scripts, and the questions whether the race is done.
#include "GameApiTestSupport.h"

#include "game/audio/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"

#include <cstring>

namespace {

using namespace gameapitest;

struct RecCues : IAudio {
    explicit RecCues(Log& log) : log(log) {}
    void ForwardToController(int cue) override { log("audio.ForwardToController(%d)", cue); }
    Log& log;
};

class RaceProgress : public GameApiTest {
protected:
    void SetUp() override
    {
        GameApiTest::SetUp();
        gameplay.race.AddRacers(2);
        gameplay.race.racers[0]->simable = &ai.simable;
        gameplay.race.racers[1]->simable = &local.car;
        gameplay.race.parameters = &parameters;
        parameters.laps = 3;
        SetSimable("ai", &ai.simable);
        SetSimable("player", &local.car);
        Pellian::Handler h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                auto* self = static_cast<RaceProgress*>(user);
                uint32_t racer = 0;
                int32_t reason = 0;
                std::memcpy(&racer, reinterpret_cast<const uint8_t*>(&m) + 16, 4);
                std::memcpy(&reason, reinterpret_cast<const uint8_t*>(&m) + 20, 4);
                self->log("MNotifyRacerFinished(%u,%d)", racer, reason);
            },
            this, UCrc32::HashString("MNotifyRacerFinished"));
        listeners.push_back(Pellian::Handler::Register(h, 0x20D60DBF));
        h = Pellian::Handler::ForFunction(
            [](const Pellian::Message& m, void* user) {
                const char* text = nullptr;
                std::memcpy(&text, reinterpret_cast<const uint8_t*>(&m) + 16, sizeof text);
                static_cast<RaceProgress*>(user)->log("MNotifyChallengePassed(%s)", text != nullptr ? text : "null");
            },
            this, UCrc32::HashString("MNotifyChallengePassed"));
        listeners.push_back(Pellian::Handler::Register(h, 0x20D60DBF));
    }
    void TearDown() override
    {
        for (uint32_t id : listeners)
            Pellian::System::RemoveHandler(id, -1);
        GameApiTest::TearDown();
    }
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
    RecCues cues{log};
    Installed<IAudio> audioInstalled{&cues};
    std::vector<uint32_t> listeners;
};

TEST_F(RaceProgress, CheckpointStoresTheSplitAndLetsTheRacerRecordIt)
{
    gameplay.race.racers[0]->lap = 2;
    gameplay.race.racers[0]->split = 12.5f;
    // A skipped checkpoint (3 after 1) is still stored; the racer keeps its count rule.
    Run("Game.NotifyCheckpointReached(ai, 3)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"race.SetCheckpointTime(2,3,0,12.5)", "racer0.RecordCheckpoint(3)"}));
}

TEST_F(RaceProgress, LapsCheckpointsAndRacersBeyondTheTimingTablesWriteNothing)
{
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
    gameplay.race.racers[0]->lap = 10; // a current lap the racer record got from elsewhere
    Run("Game.NotifyCheckpointReached(ai, 1) Game.NotifyLapFinished(ai, 1)");
    EXPECT_TRUE(log.lines.empty());
    // A ninth racer has no column in the tables.
    gameplay.race.racers[0]->lap = 0;
    gameplay.race.AddRacers(7);
    Car ninth;
    gameplay.race.racers[8]->simable = &ninth.simable;
    SetSimable("ninth", &ninth.simable);
    Run("Game.NotifyCheckpointReached(ninth, 1) Game.NotifyLapFinished(ninth, 1)");
    EXPECT_TRUE(log.lines.empty());
    gameplay.raceExists = false;
    Run("Game.NotifyCheckpointReached(ai, 1) Game.NotifyLapFinished(ai, 1)");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RaceProgress, LapFinishedStoresTheLapStartsTheNextAndRanks)
{
    gameplay.race.racers[0]->lap = 2;
    gameplay.race.racers[0]->lapTime = 61.25f;
    Run("Game.NotifyLapFinished(ai, 3)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"race.SetLapTime(2,0,61.25)", "racer0.StartLap(3)",
                                                   "racer0.RecordCheckpoint(0)", "race.CalculateRankings"}))
        << "an AI racer plays no sound cue";
    struct Case {
        int lap;
        const char* cue;
    };
    for (const Case c : {Case{2, "audio.ForwardToController(5)"}, Case{1, "audio.ForwardToController(9)"}}) {
        log.lines.clear();
        gameplay.race.racers[1]->lap = c.lap;
        Run("Game.NotifyLapFinished(player, 4)");
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.front(), c.cue) << "cue 5 on the last lap, else 9";
    }
}

TEST_F(RaceProgress, DoneQuestionsAndChallengeOutcomes)
{
    EXPECT_FALSE(Bool("Game.AllRacersDone()"));
    gameplay.race.racers[0]->flags = 6;
    gameplay.race.racers[1]->flags = 2;
    EXPECT_TRUE(Bool("Game.AllRacersDone()"));
    gameplay.raceExists = false;
    EXPECT_TRUE(Bool("Game.AllRacersDone()"));
    EXPECT_FALSE(Bool("Game.PlayerWon()"));
    gameplay.raceExists = true;
    gameplay.race.won = true;
    EXPECT_TRUE(Bool("Game.PlayerWon()"));

    Run("Game.ChallengeComplete(ai) Game.ChallengeComplete(nil) Game.ChallengeCompleted() Game.KnockoutRaceUpdate(1)");
    EventSystem::Drain();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"MNotifyRacerFinished(" + std::to_string(ai.simable.handle) + ",258)",
                                                   "MNotifyChallengePassed()"}));
}

} // namespace
