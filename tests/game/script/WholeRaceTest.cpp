// A whole race run by a race script of our own, compiled by luac5.1 and run in the script runtime:
// from naming the race's activity through the grid, staging, the start, the countdown, checkpoints,
// laps and both finishes to the post-race flow, against recording stand-ins for gameplay and every
// neighbour. Each step is one call into the script, followed by the frame's event pump; the test
// checks every call, event and message of the race, in order.
#include "GameApiTestSupport.h"

#include "game/core/attrib/AttribKey.h"

namespace {

using namespace gameapitest;

// Running the chunk only defines the global `Race`; the test then calls its functions by name. A
// lap is reported before the finish, and the finish only once the lap reaches Race.laps. TryEnd
// starts none of the closing steps until all racers are done, so it can be called after each
// finish.
const char kRaceScript[] = R"lua(
Race = { laps = 2, checkpoints = 2 }

function Race.Begin(activity, grid, start)
    Game.SetRaceActivity(activity)
    RaceStatus:Prepare()
    RaceStatus:PlaceGrid(grid)
    Game.SetPlayerStartPosition(start)
    Game.SaveStartPositions()
    Game.SetAllStaging(true)
    Game.StartRace(activity)
    RaceStatus:DoCountDown(activity, grid, true)
end

function Race.CountdownDone()
    Game.SetAllStaging(false)
    Game.NotifyCountdownDone()
    RaceStatus:StartMasterTimer()
    HUD.ShowMessage("LANGUAGE_HUD_GO", 1)
end

function Race.Checkpoint(car, n)
    Game.NotifyCheckpointReached(car, n)
end

function Race.LapDone(car, lap)
    Game.NotifyLapFinished(car, lap)
    if lap >= Race.laps then
        Game.NotifyRaceFinished(car)
        if Game.PlayerIsLocal(car) then
            Game.RaceOverCarBehaviour()
        end
    end
end

function Race.TryEnd()
    if not Game.AllRacersDone() then
        return false
    end
    Game.PlayFinishCamera("", "FinishCam")
    Game.RaceDone()
    Game.FinalizeScores()
    Game.EnterPostRaceFlow()
    return true
end
)lua";

class WholeRace : public RaceWorld {
protected:
    void SetUp() override
    {
        RaceWorld::SetUp();
        gameplay.raceExists = false; // the script's first call makes the race status
        gameplay.nextParameters = &parameters;
        // Has to equal Race.laps in the script, which decides there when a car finishes.
        parameters.laps = 2;
        // These values come back in the expected calls, which shows that they were carried
        // through: 0xE7E7 in the race database lines, 0xC011 in the outro request, 35 as the
        // traffic density and "Harbour" as the traffic pattern key.
        parameters.eventKey = 0xE7E7;
        parameters.collection = 0xC011;
        parameters.texts[0x95AE802E] = "Harbour";
        parameters.ints[0xC64BC341] = 35;
        gameplay.race.cops = false;
        // Decides the player's result: SetHasBeenWon(1) is expected once racer 0 has finished.
        gameplay.race.won = true;
        gameplay.race.racers[0]->ranking = 1;
        for (auto& racer : gameplay.race.racers)
            racer->live = true;
        player.body.forward = {0, 0, 1};
        rival.body.forward = {0, 0, 1};
        SetInstance("activity", &activity);
        SetInstance("grid", &grid);
        SetInstance("start", &start);
        // An empty result means that compiling failed. A fatal failure in SetUp keeps the test
        // body from running, so no step is tried without the script.
        const std::string code = CompileLua(kRaceScript);
        ASSERT_FALSE(code.empty()) << "luac5.1 compiles the race script";
        ASSERT_EQ(runtime->RunBuffer(code.data(), code.size(), "RaceScript"), 0);
    }
    // One frame: a call into the script, then the event pump.
    Lines Step(const std::string& call)
    {
        // What a call posts is delivered only after the script has returned, which is why event
        // lines stand at the end of a step's list. Each list holds only the lines since the
        // previous step.
        Run(call);
        return Take();
    }
    RecInstance activity{0xAC7};
    RecInstance grid{0x9D1D};
    RecInstance start{0x57A7, {1, 2, 3}, {0, 0, 1}};
};

TEST_F(WholeRace, RunsFromTheActivityToThePostRaceFlowInOrder)
{
    // The parameters say "Harbour", but the key is made from the text in lower case; hashing it as
    // written would give another key. Hex adds the key to the name of the call in the log's own
    // format.
    const std::string harbour = Hex("", Attrib::StringToKey("harbour"));
    // Lists are compared whole, so an extra, missing or swapped call fails the step. Staging is
    // set before the race starts, and the countdown follows once both cars have started.
    EXPECT_EQ(Step("Race.Begin(activity, grid, start)"),
              (Lines{
                  "game.BeginRaceEvent(00000AC7)",
                  "race.Prepare",
                  "race.PlaceGrid(00009D1D)",
                  "racer0.SetStartPosition((1,2,3),(0,0,1))",
                  "racer0.SetStartState((1,2,3),(0,0,1),0,0)",
                  "racer1.SetStartState((4,5,6),(0,0,1),0,0)",
                  "player.SetStaging(1)",
                  "rival.SetStaging(1)",
                  "game.PrepareEventStart",
                  "manager.DespawnPendingCharacters",
                  "system.OnEventStart",
                  "audio.OnScreenShown(Game_StartRace)",
                  "game.SetTrafficDensity(35)",
                  "game.ClearTrafficOverrideKey",
                  "game.ClearTrafficPatternNumber",
                  "game.SetTrafficPatternKey" + harbour,
                  "traffic.SetTrafficPattern" + harbour,
                  "race.EnableBarriers",
                  "race.BuildRoute",
                  "race.CreateRaceTypeHandler",
                  "player.StartRace(0)",
                  "player.SetHeat(0)",
                  "rival.StartRace(0)",
                  "rival.SetHeat(0)",
                  "race.DoCountDown(00000AC7,00009D1D,1)",
                  "port:MAIEngineRev@AIRev(0,-1)",
                  "event:EResetProps",
              }));

    EXPECT_EQ(Step("Race.CountdownDone()"),
              (Lines{"player.SetStaging(0)", "rival.SetStaging(0)", "player.CheckLaunch", "rival.CheckLaunch",
                     "race.StartMasterTimer",
                     "event:EFlasherGeneric(0,HUD_GO,026DED57,00000001,1,1,3)"}));

    // Lap 1: the player passes both checkpoints; the rival skips the first (2 after 0).
    gameplay.race.racers[0]->split = 10.5f;
    // The times stay until they are changed, so lap 2 reports the same splits and lap times again.
    gameplay.race.racers[1]->split = 11.0f;
    // The arguments of SetSplitTime are the lap counted from 0, the checkpoint, the racer and the
    // time: (0,2,1,11) is the rival at checkpoint 2 in lap 1. The skipped checkpoint is accepted
    // and gets no entry of its own.
    EXPECT_EQ(Step("Race.Checkpoint(player, 1) Race.Checkpoint(rival, 2) Race.Checkpoint(player, 2)"),
              (Lines{"race.SetSplitTime(0,1,0,10.5)", "racer0.RecordCheckpoint(1)",
                     "race.SetSplitTime(0,2,1,11)", "racer1.RecordCheckpoint(2)",
                     "race.SetSplitTime(0,2,0,10.5)", "racer0.RecordCheckpoint(2)"}));
    gameplay.race.racers[0]->lapTime = 61.25f;
    gameplay.race.racers[1]->lapTime = 63.5f;
    // The script counts laps from 1 and the race from 0, so lap 1 is stored as lap 0. Each car's
    // lap time is stored before its next lap starts, then its checkpoint goes back to 0 and the
    // rankings are worked out again. The audio line appears for the player's laps only.
    EXPECT_EQ(Step("Race.LapDone(player, 1) Race.LapDone(rival, 1)"),
              (Lines{"audio.ForwardToController(9)", "race.SetLapTime(0,0,61.25)", "racer0.StartLap(1)",
                     "racer0.RecordCheckpoint(0)", "race.CalculateRankings", "race.SetLapTime(0,1,63.5)",
                     "racer1.StartLap(1)", "racer1.RecordCheckpoint(0)", "race.CalculateRankings"}));

    // Lap 2, the last: the player finishes first and wins.
    EXPECT_EQ(Step("Race.Checkpoint(player, 1) Race.LapDone(player, 2) ok = Race.TryEnd()"),
              (Lines{"race.SetSplitTime(1,1,0,10.5)", "racer0.RecordCheckpoint(1)",
                     "audio.ForwardToController(5)", "race.SetLapTime(1,0,61.25)", "racer0.StartLap(2)",
                     "racer0.RecordCheckpoint(0)", "race.CalculateRankings", "racer0.FinishRace(6)",
                     "race.CalculateRankings", "player.BlockInput(1)", "race.SetHasBeenWon(1)",
                     "raceDatabase.RecordRaceResults(0000E7E7,racer0)", "raceDatabase.AddBits(0000E7E7,21)",
                     "player.SetForceStop(4)", "player.ai.target.Clear"}));
    EXPECT_FALSE(Bool("ok")) << "the rival still races";

    // The rival is not the local player, so the script skips RaceOverCarBehaviour for it, and its
    // stop goal comes from NotifyRaceFinished. Now that both are done, TryEnd goes on in the same
    // step, and the list runs from the last lap to the results screen.
    EXPECT_EQ(Step("Race.LapDone(rival, 2) ok = Race.TryEnd()"),
              (Lines{"race.SetLapTime(1,1,63.5)", "racer1.StartLap(2)", "racer1.RecordCheckpoint(0)",
                     "race.CalculateRankings", "racer1.FinishRace(6)", "race.CalculateRankings",
                     Hex("rival.ai.SetGoal", UCrc32::HashString("AIGoalStopShort")), "rival.ai.target.Clear",
                     // the end: finish camera, race done, scores, post-race flow
                     "manager.SetSceneRequested", "cameras.ChooseScene(FinishCam,(Automatic))", "rival.ai.target.Clear",
                     "observers.EndRace", "observers.FinalizeScores", "port:MEnterPostRaceFlow@Gameplay",
                     "race.StopMasterTimer", "race.SetNextCheckpointPos(00000000)", "race.ClearCheckpoints",
                     "manager.ReleaseEventScopedLists", "racer0.SetCameraDetached(0)", "player.QuitRace",
                     "racer1.SetCameraDetached(0)", "rival.QuitRace", "system.NotifyWin(0,23,1)",
                     "system.RequestOutro(4,0000C011)", "event:EPlayNIS(00000000,Chosen,FinishCam,0,0,,)",
                     "event:EShowResults"}));
    // `ok` is a global that the step's script assigned, so it can still be read after the call has
    // returned.
    EXPECT_TRUE(Bool("ok"));
}

} // namespace
