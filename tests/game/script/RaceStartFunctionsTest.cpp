// Race start functions called from scripts: the event's activity, the player's start position and
// the race's sequence engine, against recording gameplay singletons.
#include "GameApiTestSupport.h"

#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/SimTestGameState.h"

namespace {

using namespace gameapitest;

using RaceStart = GameApiTest;

TEST_F(RaceStart, SetRaceActivityBeginsARaceAndDropsAPendingEventOfAnotherRace)
{
    // The instance's key, 0xA11, is how the log names the activity: it is printed as eight hex
    // digits, 00000A11.
    RecInstance activity(0xA11);
    RecParameters race, other;
    SetInstance("activity", &activity);
    gameplay.nextParameters = &race;

    // The pending event holds the same parameters the activity leads to, so it is kept. Only the
    // address decides here, since race and other are both default-built and differ in nothing but
    // identity.
    gameplay.pending = &race;
    Run("Game.SetRaceActivity(activity)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"game.BeginRaceEvent(00000A11)"})) << "the pending event is this race";

    log.lines.clear();
    gameplay.pending = &other;
    Run("Game.SetRaceActivity(activity)");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"game.BeginRaceEvent(00000A11)", "raceDatabase.DropPendingEvent"}));
}

// The guard is the game status, not the argument, and the two halves of the test separate them:
// nil with no status logs nothing, while nil with a status does.
TEST_F(RaceStart, ActivityFunctionsDoNothingWithoutAGameStatus)
{
    gameplay.gameExists = false;
    RecParameters other;
    gameplay.pending = &other;
    Run("Game.SetRaceActivity(nil) Game.SetMissionActivity(nil)");
    EXPECT_TRUE(log.lines.empty());
    gameplay.gameExists = true;
    // The nil activity is passed on as key 00000000, so the silence above came from the missing
    // status and not from the nil.
    Run("Game.SetMissionActivity(nil)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"game.BeginMissionEvent(00000000)"}));
}

TEST_F(RaceStart, SetPlayerStartPositionStoresTheInstancesPlaceOnThePlayersRacer)
{
    LocalPlayer local;
    // The racers get no car in the lookup list here, so the first call finds no record for the
    // player.
    gameplay.race.AddRacers(3);
    RecInstance marker(0xB1, {1, 2, 3}, {0, 1, 0});
    SetInstance("marker", &marker);

    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_TRUE(log.lines.empty()) << "the player's car is not a racer";

    // Putting the car at index 2 of 0 to 2 shows that the record is found by its car. Code that
    // simply took the first record would log racer0 instead.
    gameplay.race.racerSimables[2] = &local.car;
    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"racer2.SetStartPosition((1,2,3),(0,1,0))"}));

    log.lines.clear();
    // Two separate reasons to do nothing share the one check at the end: first a nil marker while
    // the race exists, then a good marker without a race.
    Run("Game.SetPlayerStartPosition(nil)");
    gameplay.raceExists = false;
    Run("Game.SetPlayerStartPosition(marker)");
    EXPECT_TRUE(log.lines.empty());
}

// The lookup list and the racer records are separate containers in the recording race, so a lookup
// can succeed with an index that has no record behind it. With one racer, index 1 fails the test 1
// < 1 and nothing may be stored.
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
    // Four calls give two lines: the reset and the stimulus 'Go'. An empty or nil stimulus must
    // not reach the race.
    Run("Game.ResetRaceSequenceEngine() Game.ProcessRaceStimulus('Go') Game.ProcessRaceStimulus('')"
        " Game.ProcessRaceStimulus(nil)");
    char stimulus[64];
    // The race receives the hash of the name, not the text, so the expected line is built with the
    // same hash function.
    std::snprintf(stimulus, sizeof stimulus, "race.ProcessStimulus(%08X,2)", UCrc32::HashString("Go"));
    EXPECT_EQ(log.lines, (std::vector<std::string>{"race.ResetSequenceEngine(0)", stimulus}));

    log.lines.clear();
    // A race without an engine and no race at all are tried one after the other, with the engine
    // put back in between, so that each condition has to stop the calls by itself.
    gameplay.race.sequenceEngine = false;
    Run("Game.ResetRaceSequenceEngine() Game.ProcessRaceStimulus('Go')");
    gameplay.race.sequenceEngine = true;
    gameplay.raceExists = false;
    Run("Game.ResetRaceSequenceEngine() Game.ProcessRaceStimulus('Go')");
    EXPECT_TRUE(log.lines.empty());
}

using RaceStartWorld = RaceWorld;

TEST_F(RaceStartWorld, StartRaceRunsItsStepsInOrder)
{
    // Attributes are stored under hashed names, as the code under test asks for them; the words
    // beside the keys tell which is which.
    parameters.ints[0xC64BC341] = 40;           // density
    parameters.texts[0x6319B692] = "Rush";       // override name
    parameters.texts[0x95AE802E] = "Downtown";   // pattern name
    parameters.ints[0x30D4111A] = 3;            // cars ahead
    // Minimum 2 lies between the two heats set next: the player's 1 is raised to 2, and the
    // rival's 4.5 stays as it is.
    raceInstance.ints[0xE4211F4F] = 2;          // minimum heat
    player.heat = 1.0f;
    rival.heat = 4.5f;
    player.onHighway = true;
    gameplay.race.cops = true;

    Run("Game.StartRace(race)");
    // The whole list is compared, so a missing, extra or swapped step fails the test. The expected
    // keys are hashed from lower-case text although the attributes hold "Rush" and "Downtown". The
    // 3 in the PlaceTrafficAhead line is the cars-ahead attribute.
    EXPECT_EQ(Take(), (Lines{
                          "game.PrepareEventStart",
                          "manager.DespawnPendingCharacters",
                          "system.OnEventStart",
                          "audio.OnScreenShown(Game_StartRace)",
                          "game.SetTrafficDensity(40)",
                          Hex("game.SetTrafficOverrideKey", Attrib::StringToKey("rush")),
                          "game.ClearTrafficPatternNumber",
                          Hex("game.SetTrafficPatternKey", Attrib::StringToKey("downtown")),
                          Hex("traffic.SetTrafficPattern", Attrib::StringToKey("downtown")),
                          "race.EnableBarriers",
                          "race.BuildRoute",
                          "race.CreateRaceTypeHandler",
                          "player.StartRace(0)",
                          "player.SetHeat(2)",
                          "rival.StartRace(0)",
                          "rival.SetHeat(4.5)", // above the minimum: keeps its heat
                          "traffic.PlaceTrafficAhead(player,3,100,405)",
                          "event:EResetProps",
                          "port:MForcePursuitStart@AICopManager(0,1,0)",
                      }));
    // The race status holds the race's instance: the one its racers report a far leader to.
    EXPECT_EQ(gameplay.race.GetRaceTargetInstance(), &raceInstance);
    // A start without a race instance must overwrite the one held from the run before; otherwise
    // the status would go on pointing at the previous race.
    Run("Game.StartRace(nil)");
    EXPECT_EQ(gameplay.race.GetRaceTargetInstance(), nullptr);
}

TEST_F(RaceStartWorld, StartRacePicksTheTrafficPatternAndDensity)
{
    const uint32_t kDefault = Attrib::StringToKey("default");
    struct Case {
        const char* name;
        // The number counts only when the name is empty: "Hills" with number 4 goes by the name,
        // and the empty name with 4 goes by the number. With neither, the game's key and number
        // are both cleared and the traffic system gets the key of "default".
        int number;
        int density;
        // Only a positive override replaces the density: 0 and -5 leave 30 in force, while 75
        // gives 75.
        int densityOverride;
        Lines traffic;
    } cases[] = {
        {"Hills", 4, 30, 0, {"game.SetTrafficDensity(30)", "game.ClearTrafficOverrideKey", "game.ClearTrafficPatternNumber",
                             Hex("game.SetTrafficPatternKey", Attrib::StringToKey("hills")),
                             Hex("traffic.SetTrafficPattern", Attrib::StringToKey("hills"))}},
        {"", 4, 30, -5, {"game.SetTrafficDensity(30)", "game.ClearTrafficOverrideKey", "game.ClearTrafficPatternKey",
                         "game.SetTrafficPatternNumber(4)", "traffic.SetTrafficPatternNumber(4)"}},
        {"", 0, 30, 75, {"game.SetTrafficDensity(75)", "game.ClearTrafficOverrideKey", "game.ClearTrafficPatternKey",
                         "game.ClearTrafficPatternNumber", Hex("traffic.SetTrafficPattern", kDefault)}},
    };
    // The attributes live on from one pass to the next, so each case writes all four, the empty
    // and zero ones included.
    for (const Case& c : cases) {
        parameters.texts[0x95AE802E] = c.name;
        parameters.ints[0xA2CD8665] = c.number;
        parameters.ints[0xC64BC341] = c.density;
        raceInstance.ints[0x5E161BBA] = c.densityOverride;
        Run("Game.StartRace(race)");
        Lines traffic;
        // StartRace logs many other steps. Kept here, in their order, are the game lines except
        // PrepareEventStart and the traffic lines that set a pattern.
        for (const std::string& line : Take())
            if (line.rfind("game.", 0) == 0 && line != "game.PrepareEventStart")
                traffic.push_back(line);
            else if (line.rfind("traffic.SetTraffic", 0) == 0)
                traffic.push_back(line);
        EXPECT_EQ(traffic, c.traffic) << c.name << " " << c.number;
    }
}

TEST_F(RaceStartWorld, StartRaceInAnOnlineGameLeavesTrafficAlone)
{
    // Cars ahead and a player on the highway are set up as in the ordered test, where traffic was
    // placed, so its absence here is due to the online game.
    parameters.ints[0x30D4111A] = 3;
    player.onHighway = true;
    for (int way = 0; way < 3; ++way) {
        // Each pass turns on exactly one of the three signs of an online game and turns the other
        // two off, so each has to be enough alone.
        neighbours.data.values[kValueEventInProgress] = way == 0 ? 1 : 0;
        neighbours.online.active = way == 1;
        neighbours.frontEnd.online = way == 2;
        Run("Game.StartRace(race)");
        for (const std::string& line : Take()) {
            // Searching backwards from position 0 gives 0 only if the line begins with the prefix.
            // Lines that clear traffic settings on the game status are not ruled out by this
            // check.
            EXPECT_NE(line.rfind("game.SetTraffic", 0), 0u) << way << ": " << line;
            EXPECT_NE(line.rfind("traffic.", 0), 0u) << way << ": " << line;
        }
    }
}

TEST_F(RaceStartWorld, StartRaceNeedsTheGameAndRaceStatus)
{
    // First the race status is missing and then the game status; the log is read once at the end
    // and must be empty for both.
    gameplay.raceExists = false;
    Run("Game.StartRace(race) Game.SetAllStaging(true) Game.NotifyCountdownDone()"
        " Game.SaveStartPositions() Game.RestoreStartPositions()");
    gameplay.raceExists = true;
    gameplay.gameExists = false;
    Run("Game.StartRace(race) Game.StartMission(race)");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(RaceStartWorld, StartMissionPreparesTheStartWithDefaultTraffic)
{
    // A mission uses the density 100 and no override key, and its list has no racer, route or
    // barrier steps, unlike that of StartRace.
    Run("Game.StartMission(race)");
    EXPECT_EQ(Take(), (Lines{"game.PrepareEventStart", "manager.DespawnPendingCharacters", "system.OnEventStart",
                             "audio.OnScreenShown(Game_StartRace)", "gps.TurnOff", "game.ClearTrafficOverrideKey",
                             "game.SetTrafficDensity(100)", "event:EResetProps"}));
}

TEST_F(RaceStartWorld, StagingHoldsTheCarsOrPlacesThemForARollingStart)
{
    // Only the rival gets a start speed, so the rolling case expects SetSpeed(20) for it and
    // SetSpeed(0) for the player.
    gameplay.race.racers[1]->start.speed = 20.0f;
    player.body.forward = {0, 0, 1};
    // Without a rolling start the flag is passed to both cars, and only staging them sends the
    // engine rev message. With one, the cars are placed on the ground at their start speeds
    // instead, even for false. Start mode 1 overrides the rolling flag and stages the cars as
    // usual.
    struct Case {
        bool rolling;
        int startMode;
        const char* call;
        Lines expected;
    } cases[] = {
        {false, 0, "Game.SetAllStaging(true)",
         {"player.SetStaging(1)", "rival.SetStaging(1)", "port:MAIEngineRev@AIRev(0,-1)"}},
        {false, 0, "Game.SetAllStaging(false)", {"player.SetStaging(0)", "rival.SetStaging(0)"}},
        {true, 0, "Game.SetAllStaging(false)",
         {"player.PlaceOnGround((1,2,3),(0,0,1),1)", "player.SetSpeed(0)", "rival.PlaceOnGround((4,5,6),(1,0,0),1)",
          "rival.SetSpeed(20)"}},
        {true, 1, "Game.SetAllStaging(true)",
         {"player.SetStaging(1)", "rival.SetStaging(1)", "port:MAIEngineRev@AIRev(0,-1)"}}, // split screen
    };
    for (const Case& c : cases) {
        parameters.ints[0xB809D19C] = c.rolling ? 1 : 0;
        if (c.startMode != 0)
            simtest::StartSimulation(1.0f, Sim::kStateRunning, c.startMode);
        Run(c.call);
        EXPECT_EQ(Take(), c.expected) << c.call << " rolling " << c.rolling;
        // The start mode belongs to the shared simulation, so it has to be put back before another
        // case or test runs.
        if (c.startMode != 0) {
            simtest::StartSimulation(); // back to the normal start mode
            simtest::StopSimulation();
        }
    }
}

TEST_F(RaceStartWorld, SavedStartsComeBackAfterTheVehicleCachesAreFlushed)
{
    // The speed saved is the length of the velocity, the root of 9 + 16, which is 5; the minimum
    // of 8 replaces it. The rival's 12 is above the minimum and is saved unchanged.
    player.body.velocity = {3, 4, 0}; // 5 m/s, raised to the minimum start speed
    player.body.forward = {0, 0, 1};
    player.heat = 2.5f;
    rival.body.velocity = {0, 12, 0};
    parameters.minimumStartSpeed = 8.0f;
    Run("Game.SaveStartPositions()");
    EXPECT_EQ(Take(), (Lines{"racer0.SetStartState((1,2,3),(0,0,1),8,2.5)",
                             "racer1.SetStartState((4,5,6),(1,0,0),12,0)"}));

    gameplay.race.racers[1]->simable = nullptr; // its car is gone: the saved state is cleared
    Run("Game.SaveStartPositions()");
    EXPECT_EQ(Take(), (Lines{"racer0.SetStartState((1,2,3),(0,0,1),8,2.5)",
                             "racer1.SetStartState((0,0,0),(0,0,0),0,0)"}));
    // The car returns but the cleared state stays, so the restore below places the rival with
    // zeros and not with the 12 saved first.
    gameplay.race.racers[1]->simable = &rival.simable;

    Run("Game.RestoreStartPositions()");
    // The flush has to come before the first car is placed, and each racer's race state is cleared
    // right after its own car is placed.
    EXPECT_EQ(Take(), (Lines{"port:MFlushVehicles@VehicleCache(520)",
                             "player.PlaceRacer((1,2,3),(0,0,1),8,2.5,1)", "racer0.ClearRaceState",
                             "rival.PlaceRacer((0,0,0),(0,0,0),0,0,1)", "racer1.ClearRaceState"}));
}

TEST_F(RaceStartWorld, CountdownEndChecksLaunchesAndTheOnlineRollingStart)
{
    Run("Game.NotifyCountdownDone()");
    EXPECT_EQ(Take(), (Lines{"player.CheckLaunch", "rival.CheckLaunch"}));
    // The launch checks run either way; an event in progress online only adds the rolling check
    // after them.
    neighbours.data.values[kValueEventInProgress] = 1;
    Run("Game.NotifyCountdownDone()");
    EXPECT_EQ(Take(), (Lines{"player.CheckLaunch", "rival.CheckLaunch", "event:ERollingCheck"}));
}

} // namespace
