// Race start functions called from scripts: the event's activity, the player's start position and
// the race's sequence engine, against recording gameplay singletons.
#include "GameApiTestSupport.h"

#include "game/core/UCrc32.h"

namespace {

using namespace gameapitest;

using RaceStart = GameApiTest;

TEST_F(RaceStart, SetRaceActivityBeginsARaceAndDropsAPendingEventOfAnotherRace)
{
    RecInstance activity(0xA11);
    RecParameters race, other;
    SetInstance("activity", &activity);
    gameplay.nextParameters = &race;

    gameplay.pending = &race;
    Run("Game.SetRaceActivity(activity)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"game.BeginRaceEvent(00000A11)"})) << "the pending event is this race";

    log.lines.clear();
    gameplay.pending = &other;
    Run("Game.SetRaceActivity(activity)");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"game.BeginRaceEvent(00000A11)", "raceDatabase.DropPendingEvent"}));
}

TEST_F(RaceStart, ActivityFunctionsDoNothingWithoutAGameStatus)
{
    gameplay.gameExists = false;
    RecParameters other;
    gameplay.pending = &other;
    Run("Game.SetRaceActivity(nil) Game.SetMissionActivity(nil)");
    EXPECT_TRUE(log.lines.empty());
    gameplay.gameExists = true;
    Run("Game.SetMissionActivity(nil)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"game.BeginMissionEvent(00000000)"}));
}

TEST_F(RaceStart, SetPlayerStartPositionStoresTheInstancesPlaceOnThePlayersRacer)
{
    LocalPlayer local;
    gameplay.race.AddRacers(3);
    RecInstance marker(0xB1, {1, 2, 3}, {0, 1, 0});
    SetInstance("marker", &marker);

    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_TRUE(log.lines.empty()) << "the player's car is not a racer";

    gameplay.race.racerSimables[2] = &local.car;
    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"racer2.SetStartPosition((1,2,3),(0,1,0))"}));

    log.lines.clear();
    Run("Game.SetPlayerStartPosition(nil)");
    gameplay.raceExists = false;
    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RaceStart, SetPlayerStartPositionChecksTheRacerIndexAgainstTheRacerCount)
{
    LocalPlayer local;
    gameplay.race.AddRacers(1);
    gameplay.race.racerSimables.push_back(&local.car); // found at index 1, but only one racer
    RecInstance marker(0xB1, {1, 2, 3}, {0, 1, 0});
    SetInstance("marker", &marker);
    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(RaceStart, SequenceEngineFunctionsNeedARaceWithAnEngine)
{
    Run("Game.ResetRaceSequenceEngine() Game.ProcessRaceStimulus('Go') Game.ProcessRaceStimulus('')"
        " Game.ProcessRaceStimulus(nil)");
    char stimulus[64];
    std::snprintf(stimulus, sizeof stimulus, "race.ProcessStimulus(%08X,2)", UCrc32::HashString("Go"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"race.ResetSequenceEngine(0)", stimulus}));

    log.lines.clear();
    gameplay.race.sequenceEngine = false;
    Run("Game.ResetRaceSequenceEngine() Game.ProcessRaceStimulus('Go')");
    gameplay.race.sequenceEngine = true;
    gameplay.raceExists = false;
    Run("Game.ResetRaceSequenceEngine() Game.ProcessRaceStimulus('Go')");
    EXPECT_TRUE(log.lines.empty());
}

} // namespace
