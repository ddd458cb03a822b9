// Racer lookups, racer record reads and measurements of simulation objects, called from scripts.
#include "GameApiTestSupport.h"

#include "game/core/UCrc32.h"

#include <cmath>

namespace {

using namespace gameapitest;

// The cars are also set as Lua globals, so test scripts can name them. The outsider is a global
// too but drives for no racer, which makes it the valid object that lookups must not find.
class RacerFunctions : public GameApiTest {
protected:
    // Three racers driving cars a, b and c.
    void SetUp() override
    {
        GameApiTest::SetUp();
        gameplay.race.AddRacers(3);
        Car* cars[] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
            gameplay.race.racers[size_t(i)]->simable = &cars[i]->simable;
        SetSimable("a", &a.simable);
        SetSimable("b", &b.simable);
        SetSimable("c", &c.simable);
        SetSimable("outsider", &outsider.simable);
    }
    // The expression is assigned to a Lua global and read back from there, so each call overwrites
    // the result of the one before.
    double Number(const char* expression)
    {
        Run(std::string("result = ") + expression);
        return GlobalNumber(L, "result");
    }
    // The comparison is made in Lua, so false does not count as nil. The pop leaves the stack as
    // it was.
    bool IsNil(const char* expression)
    {
        Run(std::string("result = ") + expression + " == nil");
        lua_getglobal(L, "result");
        const bool nil = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return nil;
    }
    // The positions give whole distances: a to b is a 3-4-5 triangle, and c lies 10 along z.
    Car a{{0, 0, 0}}, b{{3, 4, 0}}, c{{0, 0, 10}}, outsider{{1, 1, 1}};
};

TEST_F(RacerFunctions, IndexesCountFromOneAndRoundTripThroughElements)
{
    EXPECT_EQ(Number("Game.GetNumRacers()"), 3.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(b)"), 2.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(outsider)"), -1.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(nil)"), -1.0);
    // The way from car c to index 3, to its element and back to an index closes only if both
    // functions count from one.
    Run("same = Game.GetRacerIndex(Game.GetRacerElement(Game.GetRacerIndex(c))) == 3");
    lua_getglobal(L, "same");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    // Just below, just above, negative and far beyond the range of a 32-bit integer: 1e10 must be
    // refused and not wrapped into some valid index. Lookups answer nil, and the percentage
    // answers 0.
    for (const char* index : {"0", "4", "-1", "1e10"}) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(IsNil((std::string("Game.GetRacerElement(") + index + ")").c_str()));
        EXPECT_TRUE(IsNil((std::string("Game.GetRacerCharacter(") + index + ")").c_str()));
        EXPECT_EQ(Number((std::string("Game.GetRacerPctComplete(") + index + ")").c_str()), 0.0);
    }
    // Without a race the same cars are no longer racers, so even a, which was first, gives -1.
    gameplay.raceExists = false;
    EXPECT_EQ(Number("Game.GetNumRacers()"), 0.0);
    EXPECT_EQ(Number("Game.GetRacerIndex(a)"), -1.0);
    EXPECT_TRUE(IsNil("Game.GetRacerElement(1)"));
}

TEST_F(RacerFunctions, RecordReads)
{
    RecInstance character(0xC4);
    // Only the second racer has a character, which makes nil the right answer for racer 1 although
    // the index itself is valid.
    gameplay.race.racers[1]->character = &character;
    gameplay.race.racers[1]->pct = 0.5f;
    gameplay.race.racers[2]->leading = 12.5f;
    EXPECT_EQ(Number("Game.GetRacerPctComplete(2)"), 0.5);
    EXPECT_FALSE(IsNil("Game.GetRacerCharacter(2)"));
    EXPECT_TRUE(IsNil("Game.GetRacerCharacter(1)"));
    // The distance is read from the record of the first argument, so nil as the second does no
    // harm; an outsider in first place gives 0.
    EXPECT_EQ(Number("Game.GetLeadingDistance(c, nil)"), 12.5);
    EXPECT_EQ(Number("Game.GetLeadingDistance(outsider, c)"), 0.0);
    // Three calls leave one line, for b. The log names records from zero, so the second racer
    // appears as racer1.
    Run("Game.DetachCameraFromRacer(b) Game.DetachCameraFromRacer(nil) Game.DetachCameraFromRacer(outsider)");
    EXPECT_EQ(log.lines, (std::vector<std::string>{"racer1.SetCameraDetached(1)"}));
}

TEST_F(RacerFunctions, PlayerElementsAndWrongWayTime)
{
    // No local player has been made yet, so there is neither an element nor a wrong-way time.
    EXPECT_TRUE(IsNil("Game.GetPlayerElement(0)"));
    EXPECT_EQ(Number("Game.TimePlayerFacingWrongWay()"), 0.0);
    LocalPlayer local;
    SetSimable("mine", &local.car);
    // Wrappers are new userdata each time, so objects are compared through what they answer.
    Run("first = Game.PlayerIsLocal(Game.GetPlayerElement(0)) last = Game.PlayerIsLocal(Game.GetPlayerElement(1))"
        " isLocal = Game.PlayerIsLocal(mine) notLocal = Game.PlayerIsLocal(a)");
    // With a single local player, index 0 and index 1 both lead to the same car, so all three
    // answers are true.
    for (const char* name : {"first", "last", "isLocal"}) {
        lua_getglobal(L, name);
        EXPECT_TRUE(lua_toboolean(L, -1)) << name;
        lua_pop(L, 1);
    }
    lua_getglobal(L, "notLocal");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    // The time comes from the racer record that holds the player's car; until this line no record
    // did.
    gameplay.race.racers[0]->simable = &local.car;
    gameplay.race.racers[0]->wrongWay = 2.5f;
    EXPECT_EQ(Number("Game.TimePlayerFacingWrongWay()"), 2.5);
}

TEST_F(RacerFunctions, Measurements)
{
    EXPECT_EQ(Number("Game.SimableDistance2(a, b)"), 5.0);
    EXPECT_EQ(Number("Game.SimableDistance2(a, nil)"), 0.0);
    RecInstance marker(0xD1, {0, 0, 4}, {1, 0, 0});
    SetInstance("marker", &marker);
    // From z = 10 to the marker's z = 4 is 6.
    EXPECT_EQ(Number("Game.SimableDistance(c, marker)"), 6.0);
    EXPECT_EQ(Number("Game.SimableDistance(c, nil)"), 0.0);
    // The result behaves like the cosine between the car's forward direction and the marker's, not
    // like degrees: 1 when they agree and -1 once the car is turned to (-1,0,0).
    EXPECT_EQ(Number("Game.SimableAngle(a, marker)"), 1.0);
    a.body.forward = {-1, 0, 0};
    EXPECT_EQ(Number("Game.SimableAngle(a, marker)"), -1.0);
    // A car without a body has no direction or speed to read, and both functions fall back to 0.
    a.simable.body = nullptr;
    EXPECT_EQ(Number("Game.SimableAngle(a, marker)"), 0.0);
    EXPECT_EQ(Number("Game.GetSimableSpeedKmh(a)"), 0.0);
    b.body.velocity = {10, 0, 0};
    // 10 m/s times 3.6 is 36 km/h; the tolerance allows for the rounding of the conversion.
    EXPECT_NEAR(Number("Game.GetSimableSpeedKmh(b)"), 36.0, 1e-5);
}

// Racer control against two racing cars, the player's (racer 1) and a rival's (racer 2).
class RacerControl : public GameApiTest {
protected:
    using Lines = std::vector<std::string>;
    void SetUp() override
    {
        GameApiTest::SetUp();
        gameplay.race.AddRacers(2);
        gameplay.race.racers[0]->simable = &player.simable;
        gameplay.race.racers[1]->simable = &rival.simable;
        SetSimable("player", &player.simable);
        SetSimable("rival", &rival.simable);
        SetInstance("gate", &gate);
    }
    // Swapping the lines out empties the log, so each check sees only what was logged since the
    // last one.
    Lines Take()
    {
        Lines lines;
        lines.swap(log.lines);
        return lines;
    }
    double Number(const std::string& expression)
    {
        Run("result = " + expression);
        return GlobalNumber(L, "result");
    }
    // Lua's truth rules apply, so a nil result reads as false as well.
    bool Bool(const std::string& expression)
    {
        Run("result = " + expression);
        lua_getglobal(L, "result");
        const bool v = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
        return v;
    }
    // Both cars write to the one log, which is what lets a test check the order of calls across
    // them. The local player refers to this car, so the car must be declared before it.
    RaceCar player{log, "player"};
    RaceCar rival{log, "rival"};
    RacePlayer local{player};
    RecInstance gate{0x6A7E, {10, 0, 20}, {0, 0, 1}};
};

TEST_F(RacerControl, RacerIsHumanAsksTheDriverClass)
{
    struct Case {
        int driverClass;
        const char* call;
        bool human;
    } cases[] = {{0, "Game.RacerIsHuman(2)", true},  {6, "Game.RacerIsHuman(2)", false},
                 {1, "Game.RacerIsHuman(2)", false}, {0, "Game.RacerIsHuman(3)", false},
                 {0, "Game.RacerIsHuman(0)", false}, {0, "Game.RacerIsHuman(-1)", false}};
    for (const Case& c : cases) {
        // The out-of-range cases keep class 0, the human one, so their false can come only from
        // the index.
        rival.driverClass = c.driverClass;
        EXPECT_EQ(Bool(c.call), c.human) << c.call << " class " << c.driverClass;
    }
}

TEST_F(RacerControl, RacerGoalAimsTheAIAndMovesThePlayersNextCheckpoint)
{
    Run("Game.SetRacerGoal(2, gate)");
    EXPECT_EQ(Take(), (Lines{"rival.ai.target.SetTargetPoint((10,0,20),(0,0,1))", "rival.ai.CancelPathSearch"}));
    // The AI is aimed for the player's car as well, but only the player's goal also moves the
    // race's next checkpoint.
    Run("Game.SetRacerGoal(1, gate)");
    EXPECT_EQ(Take(), (Lines{"player.ai.target.SetTargetPoint((10,0,20),(0,0,1))", "player.ai.CancelPathSearch",
                             "race.SetNextCheckpointPos(00006A7E)"}));
    // Index 3 is past the two racers and 0 is below the first. Racer 1 is valid, so there it is
    // the nil instance that stops the call, and after that the missing race.
    Run("Game.SetRacerGoal(3, gate) Game.SetRacerGoal(0, gate) Game.SetRacerGoal(1, nil)");
    gameplay.raceExists = false;
    Run("Game.SetRacerGoal(1, gate)");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(RacerControl, ForceStopFlagsUseTheRecordIndexFromZero)
{
    // Index 1 means the rival here, whereas Game.SetRacerGoal calls the same car 2.
    Run("Racer.ForceCoast(1)");
    EXPECT_EQ(Take(), (Lines{"rival.SetForceStop(4)"}));
    // More than the coast flag is set now, and all of it is cleared: the full 5 is passed, not the
    // 4 that ForceCoast sets.
    rival.forceStop = 5;
    Run("Racer.EndForceStop(1)");
    EXPECT_EQ(Take(), (Lines{"rival.ClearForceStop(5)"}));
    // Index 2 is the first one past the end. The last value is the largest 32-bit integer, where
    // adding one before the range check would overflow.
    Run("Racer.ForceCoast(2) Racer.ForceCoast(-1) Racer.EndForceStop(2) Racer.ForceCoast(2147483647)");
    EXPECT_EQ(Take(), Lines{});
}

TEST_F(RacerControl, AIControlSwitchesOnlyWhenItChanges)
{
    // The second call finds the AI already driving and must not switch again, so two calls leave
    // one line.
    Run("Game.ForceAIControl(0) Game.ForceAIControl(0)");
    EXPECT_EQ(Take(), (Lines{"player.SetAIDriving(1,0)"}));
    Run("Game.ClearAIControl(1) Game.ClearAIControl(1)"); // 1: the last local player, the same one
    EXPECT_EQ(Take(), (Lines{"player.SetAIDriving(0,0)"}));
}

TEST_F(RacerControl, PlayerControlsReachTheHumanVehiclesInput)
{
    struct Case {
        const char* call;
        const char* line;
    } cases[] = {
        {"Game.PlayerSteer(-0.25)", "player.SetControlSteering(-0.25)"},
        {"Game.PlayerGas(1)", "player.SetControlGas(1)"},
        {"Game.PlayerBrake(0.5)", "player.SetControlBrake(0.5)"},
        {"Game.PlayerHandBrake(0.75)", "player.SetControlHandBrake(0.75)"},
        {"Game.PlayerNOS(0.5)", "player.SetControlNOS(1)"},
        {"Game.PlayerNOS(0)", "player.SetControlNOS(0)"},
    };
    // The axis controls pass their value through, but nitrous is a switch: 0.5 arrives as 1, and
    // only 0 as off.
    for (const Case& c : cases) {
        Run(c.call);
        EXPECT_EQ(Take(), Lines{c.line}) << c.call;
    }
    player.speed = 31.5f;
    EXPECT_EQ(Number("Game.PlayerGetSpeed()"), 31.5);
}

TEST_F(RacerControl, PlayerControlsDoNothingWithoutAHumanVehicle)
{
    // The car keeps its racer record and leaves only the vehicle lists, which is enough for the
    // controls to lose it.
    VehicleList::RemoveEverywhere(&player.vehicle);
    Run("Game.PlayerSteer(1) Game.PlayerGas(1) Game.PlayerBrake(1) Game.PlayerHandBrake(1) Game.PlayerNOS(1)");
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(Number("Game.PlayerGetSpeed()"), 0.0);
}

TEST_F(RacerControl, VehicleStateFunctions)
{
    Run("Game.BlowEngine(rival) Game.BlowEngine(nil)");
    EXPECT_EQ(Take(), (Lines{"rival.BlowEngine"}));
    Run("Game.ResetRacerDamage()");
    EXPECT_EQ(Take(), (Lines{"player.Repair", "rival.Repair"}));
    // The six numbers are a position and then a direction; nil in place of the car is ignored.
    Run("Game.SetVehicleOnGround(rival, 1, 2, 3, 0, 0, 1) Game.SetVehicleOnGround(nil, 1, 2, 3, 0, 0, 1)");
    EXPECT_EQ(Take(), (Lines{"rival.PlaceOnGround((1,2,3),(0,0,1),1)"}));
    char goal[64];
    // The AI gets the goal as a hash of its name, and a nil name sets none.
    std::snprintf(goal, sizeof goal, "rival.ai.SetGoal(%08X)", UCrc32::HashString("AIGoalRacer"));
    Run("Game.SetAIGoal(rival, 'AIGoalRacer') Game.SetAIGoal(rival, nil)");
    EXPECT_EQ(Take(), Lines{goal});
    // Without an AI there is nothing to take a goal or to know the road, so the goal is dropped
    // and the highway question answers false. The empty log at the end covers this call too.
    rival.hasAI = false;
    Run("Game.SetAIGoal(rival, 'AIGoalRacer')");
    EXPECT_FALSE(Bool("Game.IsOnHighway(rival)"));
    rival.hasAI = true;
    rival.onHighway = true;
    EXPECT_TRUE(Bool("Game.IsOnHighway(rival)"));
    EXPECT_FALSE(Bool("Game.IsOnHighway(nil)"));
    EXPECT_EQ(Take(), Lines{});
}

} // namespace
