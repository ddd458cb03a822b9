// The perpetrator: heat limits, locking and the heat-up sound, the cost to the state and its
// gating, the hiding zones and their threshold, the cool-down (also while hiding, and without a
// seconds-per-level value), the busted stop, the pursuit-trigger test and the cause's handle.
#include "game/ai/AIVehiclePerp.h"
#include "game/core/UCrc32.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/ai/AIPerpTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace perptest {

class PerpFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        // The offsets are handed out in a cycle shared by all perpetrators; starting it over keeps
        // a test independent of how many were made before it.
        AIVehicle::ResetThinkOffsets();
        car = new aitest::Car;
        car->vehicle.driverClass = IVehicle::kDriverHuman;
        car->driver = &player;
    }
    // The order matters: the car leaves the vehicle list while it still exists, and the
    // perpetrator, which was built on the car, goes before the physics objects are destroyed. The
    // simulation stops last.
    void TearDown() override
    {
        if (listed)
            VehicleList::Remove(VEHICLE_LIST_HUMANS, &car->vehicle);
        ai.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    // The fixture owns the result; the returned pointer is good until the next ai.reset(), the
    // next Make() or TearDown. The assignment builds the new perpetrator before it destroys the
    // old one, so the loops over cases call ai.reset() first to avoid having two on one car.
    AIVehiclePerp* Make()
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AIVehiclePerp");
        const BehaviorParams params{custom, car, key, GetBehaviorMechanics().ai};
        ai = std::make_unique<AIVehiclePerp>(params);
        return ai.get();
    }
    // The car becomes the first player vehicle.
    void ListAsPlayer()
    {
        VehicleList::Add(VEHICLE_LIST_HUMANS, &car->vehicle);
        listed = true;
    }
    // A hiding zone around the origin.
    void AddZone(const char* name, int32_t type = AIFramework::kZoneHiding, float height = 0.0f)
    {
        ai_standins::RecordingRenderWorld::Zone z;
        z.zone.type = type;
        z.zone.nameKey = bStringHash(name);
        z.zone.height = height;
        z.minX = z.minY = -10.0f;
        z.maxX = z.maxY = 10.0f;
        world.zones.push_back(z);
    }

    // The expectations below rest on its starting values: a top level of 5 and 10 seconds per heat
    // level. SetHeat(levels, seconds) replaces both.
    PerpData data;
    TestGameplay gameplay;
    TestFrontEnd frontEnd;
    ai_standins::RecordingRenderWorld world;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    ScopedSeam<IFrontEnd> frontEndSeam{&frontEnd};
    ScopedSeam<IRenderWorld> worldSeam{&world};
    CarTuningFixture::TestPlayer player{nullptr};
    aitest::Car* car = nullptr;
    std::unique_ptr<AIVehiclePerp> ai;
    bool listed = false;
};

TEST_F(PerpFixture, SetHeatKeepsTheHeatBetweenOneAndTheTopLevel)
{
    struct PerpHeatCase {
        float set;
        float stored;
    };
    // With five levels the ceiling is 5.999999, so the heat can come close to 6 without reaching a
    // sixth level. The expected value is narrowed from the same double sum, which lets the test
    // compare exactly.
    const PerpHeatCase cases[] = {
        {0.3f, 1.0f}, {9.0f, float(5.0 + 0.999999)}, {3.5f, 3.5f}, {-2.0f, 1.0f}, {5.999999f, float(5.0 + 0.999999)}};
    AIVehiclePerp* perp = Make();
    EXPECT_FLOAT_EQ(perp->GetHeat(), 1.0f);
    for (const PerpHeatCase& c : cases) {
        perp->SetHeat(c.set);
        EXPECT_EQ(perp->GetHeat(), c.stored) << c.set;
    }
    // Without a maximum level the heat stays at 1 rather than dropping below it.
    data.SetHeat(0, 10);
    // With a top level of 0 the ceiling would be 0.999999, below the floor of 1, so this shows
    // that the floor wins.
    perp->SetHeat(4.0f);
    EXPECT_EQ(perp->GetHeat(), 1.0f);
}

TEST_F(PerpFixture, LockedHeatKeepsThroughSetHeatAndCoolDown)
{
    AIVehiclePerp* perp = Make();
    perp->SetHeat(2.5f);
    perp->LockHeat(true);
    perp->SetHeat(4.0f);
    EXPECT_EQ(perp->GetHeat(), 2.5f);
    // Unlocked, 5 seconds at 10 seconds per level would take off 0.5; the same step after
    // unlocking does so, from 2.5 to 2.0.
    perp->Think(5.0f);
    EXPECT_EQ(perp->GetHeat(), 2.5f);
    perp->LockHeat(false);
    perp->Think(5.0f);
    EXPECT_FLOAT_EQ(perp->GetHeat(), 2.0f);
    // 100 seconds is worth ten levels, far more than is left, so the cool-down has to stop at 1 as
    // well.
    perp->Think(100.0f);
    EXPECT_EQ(perp->GetHeat(), 1.0f);
}

TEST_F(PerpFixture, CrossingAHeatLevelPlaysTheHeatUpSoundOnce)
{
    ListAsPlayer();
    AIVehiclePerp* perp = Make();
    // Going from 1 to 1.9 stays within level 1. The sound depends on the whole number changing:
    // 2.1 enters level 2 and plays it, while 2.8 is still level 2.
    perp->SetHeat(1.9f);
    EXPECT_TRUE(frontEnd.sounds.empty());
    perp->SetHeat(2.1f);
    ASSERT_EQ(frontEnd.sounds.size(), 1u);
    EXPECT_EQ(frontEnd.sounds[0], bStringHash("HUD_HEAT_UP"));
    perp->SetHeat(2.8f);
    EXPECT_EQ(frontEnd.sounds.size(), 1u);
    // A remote first player hears nothing.
    struct PerpRemotePlayer : CarTuningFixture::TestPlayer {
        PerpRemotePlayer() : CarTuningFixture::TestPlayer(nullptr) {}
        bool IsLocal() const override { return false; }
    } remote;
    car->driver = &remote;
    // This enters level 3, which would play the sound for a local player, so the unchanged count
    // comes from the driver being remote.
    perp->SetHeat(3.2f);
    EXPECT_EQ(frontEnd.sounds.size(), 1u);
    // The remote driver is a local of this test, but the car lives until TearDown, so the car must
    // not keep pointing to it.
    car->driver = &player;
}

TEST_F(PerpFixture, HeatSetWhileFreeRoamingBecomesPersistent)
{
    TestGameStatus game;
    gameplay.game = &game;
    AIVehiclePerp* perp = Make();
    EXPECT_FALSE(perp->IsHeatPersistent());
    // The conditions are met one at a time while the same heat is set again: first the game mode
    // is wrong, then the event mode, and the last call has activity on, game mode 1 and event mode
    // 0. The heat value itself plays no part.
    gameplay.activity = true;
    gameplay.gameMode = 2;
    perp->SetHeat(2.0f);
    EXPECT_FALSE(perp->IsHeatPersistent());
    game.eventMode = 1;
    gameplay.gameMode = 1;
    perp->SetHeat(2.0f);
    EXPECT_FALSE(perp->IsHeatPersistent());
    game.eventMode = 0;
    perp->SetHeat(2.0f);
    EXPECT_TRUE(perp->IsHeatPersistent());
}

TEST_F(PerpFixture, ZeroSecondsPerHeatLevelSkipsTheCoolDown)
{
    AIVehiclePerp* perp = Make();
    data.SetHeat(5, 0);
    perp->SetHeat(3.0f);
    perp->Think(1.0f);
    EXPECT_EQ(perp->GetHeat(), 3.0f);
    // Restoring a rate brings the cool-down back on the same perpetrator: 2 seconds at 4 seconds
    // per level take 0.5 off 3.0.
    data.SetHeat(5, 4);
    perp->Think(2.0f);
    EXPECT_FLOAT_EQ(perp->GetHeat(), 2.5f);
}

TEST_F(PerpFixture, HitCostIsScaledByImpactSpeedInStepsOfFifty)
{
    struct PerpCostCase {
        int32_t cost;
        float speed;
        int32_t scaled;
    };
    // The results fit a scale rising evenly from 0 at speed 4 to 1 at speed 30, rounded down to a
    // multiple of 50. Speed 17 is halfway, so 1000 gives 500; 16.9 gives about 496, which drops to
    // 450. A cost above zero still yields at least 50, as 40 at full scale does, while a cost of
    // zero stays zero.
    const PerpCostCase cases[] = {{120, 30.0f, 100}, {120, 4.0f, 50},  {1000, 17.0f, 500}, {1000, 40.0f, 1000},
                                  {0, 30.0f, 0},     {40, 30.0f, 50}, {1000, 16.9f, 450}};
    for (const PerpCostCase& c : cases)
        EXPECT_EQ(AIPerpScaledCost(c.cost, c.speed), c.scaled) << c.cost << " at " << c.speed;
}

TEST_F(PerpFixture, HidingZoneNamesHideFromCarsHelicopterOrBothAfterTheThreshold)
{
    struct PerpZoneCase {
        const char* name;
        float height;
        bool cars, helicopter;
    };
    // The car's bottom is at 0 (body at 0.7, half height 0.7).
    car->body.position = bVector3{0.0f, 0.7f, 0.0f};
    // The last two rows bracket the height tolerance: with the car's bottom at 0, a zone height of
    // 1.0 still hides it and 1.3 does not.
    const PerpZoneCase cases[] = {{"Heli", 0.0f, false, true},
                                  {"Car", 0.0f, true, false},
                                  {"Garage", 0.0f, true, true},
                                  {"Car", 1.0f, true, false},
                                  {"Car", 1.3f, false, false}};
    for (const PerpZoneCase& c : cases) {
        // The world outlives the case, and a zone left from the previous row would still cover the
        // car.
        world.zones.clear();
        AddZone(c.name, AIFramework::kZoneHiding, c.height);
        AIVehiclePerp* perp = Make();
        // The think that finds the zone adds no hiding time, so the time runs one step behind the
        // thinks: 0, 0.03, 0.06, 0.09. The threshold is passed between the second and third think.
        perp->Think(0.03f); // enters the zone
        EXPECT_FALSE(perp->IsHiddenFromCars() || perp->IsHiddenFromHelicopter()) << c.name;
        perp->Think(0.03f); // 0.03 s
        EXPECT_FALSE(perp->IsHiddenFromCars() || perp->IsHiddenFromHelicopter()) << c.name;
        perp->Think(0.03f); // 0.06 s
        EXPECT_EQ(perp->IsHiddenFromCars(), c.cars) << c.name << " " << c.height;
        EXPECT_EQ(perp->IsHiddenFromHelicopter(), c.helicopter) << c.name << " " << c.height;
        // Progress is reported from 0.07 s of hiding on.
        float progress = -1.0f;
        EXPECT_FALSE(perp->GetHidingProgress(&progress));
        perp->Think(0.03f); // 0.09 s
        EXPECT_EQ(perp->GetHidingProgress(&progress), c.cars || c.helicopter);
        // A row that does not hide expects 0 rather than the -1 set above, so the output has to be
        // written even when the call returns false.
        EXPECT_FLOAT_EQ(progress, c.cars || c.helicopter ? 1.0f : 0.0f);
        ai.reset();
    }
}

TEST_F(PerpFixture, HidingNeverCompletesWhileThePursuitMeterCoolsTooLittle)
{
    AddZone("Car");
    TestPursuit pursuit;
    pursuit.meterCooldown = 0.04f;
    AIVehiclePerp* perp = Make();
    perp->SetPursuit(&pursuit);
    // Two seconds in the zone is many times the usual threshold, so a hiding time that still ran
    // would show. It stays at 0 as long as the threshold is kHideNever.
    for (int i = 0; i < 20; ++i) {
        perp->Think(0.1f);
        EXPECT_FALSE(perp->IsHiddenFromCars());
    }
    EXPECT_EQ(perp->GetHideThreshold(), AIVehiclePerp::kHideNever);
    EXPECT_EQ(perp->GetHideTime(), 0.0f);
    // Once the meter cools enough, the threshold drops back and the hiding time runs.
    pursuit.meterCooldown = 0.05f;
    // The meter is read during Think, so this step restores the threshold and the next one, 0.1
    // seconds long, carries the hiding time past it.
    perp->Think(0.1f);
    EXPECT_EQ(perp->GetHideThreshold(), AIVehiclePerp::kHideThreshold);
    perp->Think(0.1f);
    EXPECT_TRUE(perp->IsHiddenFromCars());
    // The pursuit is a local, while the perpetrator lives until TearDown; it is detached here so
    // that no pointer to a destroyed pursuit remains.
    perp->SetPursuit(nullptr);
}

TEST_F(PerpFixture, ParkedInAHidingZoneKeepsItsHeatUntilItLeaves)
{
    AddZone("Car");
    AIVehiclePerp* perp = Make();
    perp->SetHeat(3.0f);
    // Five seconds outside a zone would have cooled the heat by 0.5, to 2.5.
    for (int i = 0; i < 5; ++i)
        perp->Think(1.0f);
    EXPECT_EQ(perp->GetHeat(), 3.0f);
    EXPECT_TRUE(perp->IsInHideZone());
    // Leaving the zone takes effect within a single think: it clears the hiding time and already
    // cools for its full second, 0.1 of a level.
    car->body.position = bVector3{50.0f, 0.7f, 0.0f};
    perp->Think(1.0f);
    EXPECT_FALSE(perp->IsInHideZone());
    EXPECT_EQ(perp->GetHideTime(), 0.0f);
    EXPECT_FLOAT_EQ(perp->GetHeat(), 2.9f);
}

TEST_F(PerpFixture, ABustedPerpetratorIsForcedToAStop)
{
    TestPursuit pursuit;
    pursuit.busted = true;
    AIVehiclePerp* perp = Make();
    // Gas, steering and NOS start away from their stopped values, so the zeros below must come
    // from Think.
    perp->SetControlGas(1.0f);
    perp->SetControlSteering(0.5f);
    perp->SetControlNOS(true);
    perp->SetPursuit(&pursuit);
    perp->Think(0.1f);
    EXPECT_EQ(perp->GetControlGas(), 0.0f);
    EXPECT_EQ(perp->GetControlBrake(), 1.0f);
    EXPECT_EQ(perp->GetControlHandBrake(), 1.0f);
    EXPECT_EQ(perp->GetControlSteering(), 0.0f);
    EXPECT_FALSE(perp->GetControlNOS());
    perp->SetPursuit(nullptr);
}

TEST_F(PerpFixture, PursuitTriggerZonesAreTestedEveryEleventhThinkWhileCopsMayDeploy)
{
    RecordingCopMgr cops;
    cops.deploy = true;
    ScopedCopMgr copScope(&cops);
    TestGameStatus game;
    gameplay.game = &game;
    AddZone("Trigger", AIFramework::kZonePursuitTrigger);
    AIVehiclePerp* perp = Make();
    // Queries are recognised by text: a recorded line containing " 14" counts as one for the
    // trigger zone. The count therefore depends on how the recorder writes its lines and on the
    // zone type's number.
    auto triggerQueries = [&] {
        size_t n = 0;
        for (const std::string& line : world.calls.lines)
            n += line.find(" 14") != std::string::npos ? 1 : 0;
        return n;
    };
    // The test runs on the first think and then every eleventh, so twelve thinks hold exactly two,
    // the first and the twelfth.
    for (int i = 0; i < 12; ++i)
        perp->Think(0.03f);
    EXPECT_EQ(triggerQueries(), 2u);
    // In an event, or when cops may not deploy, no zone is asked for.
    game.eventMode = 1;
    // Eleven thinks are a whole cycle, so a query would fall due in this stretch and in the next
    // if its gate were open. The second stretch leaves the event again, so that only the cops'
    // permission holds it back.
    for (int i = 0; i < 11; ++i)
        perp->Think(0.03f);
    cops.deploy = false;
    game.eventMode = 0;
    for (int i = 0; i < 11; ++i)
        perp->Think(0.03f);
    EXPECT_EQ(triggerQueries(), 2u);
}

TEST_F(PerpFixture, CostToStateNeedsARaceStatusAPursuitAndARacingModeOrChallenge)
{
    struct PerpGateCase {
        bool race, pursuit;
        int raceMode, eventKind;
        bool hasParameters;
        int32_t added;
    };
    // The first two rows satisfy both the mode and the challenge but lack the race status or the
    // pursuit. The others have both: race mode 3 is enough by itself, otherwise event kind 2 is
    // needed, and without parameters there is no event kind to go by.
    const PerpGateCase cases[] = {{false, true, 3, 2, true, 0}, {true, false, 3, 2, true, 0},
                                  {true, true, 3, 1, true, 70}, {true, true, 0, 1, true, 0},
                                  {true, true, 0, 2, true, 70}, {true, true, 0, 2, false, 0}};
    for (const PerpGateCase& c : cases) {
        TestRaceStatus race;
        TestRaceParameters parameters;
        race.raceMode = c.raceMode;
        parameters.eventKind = c.eventKind;
        race.parameters = c.hasParameters ? &parameters : nullptr;
        gameplay.race = c.race ? &race : nullptr;
        TestPursuit pursuit;
        AIVehiclePerp* perp = Make();
        if (c.pursuit)
            perp->SetPursuit(&pursuit);
        perp->AddCostToState(70);
        EXPECT_EQ(perp->GetCostToState(), c.added);
        EXPECT_EQ(pursuit.costTotal, c.added);
        // A refused cost must not reach the pursuit at all, not even as a call that adds zero.
        EXPECT_EQ(pursuit.costCount, c.added != 0 ? 1 : 0);
        perp->SetPursuit(nullptr);
        ai.reset();
    }
    gameplay.race = nullptr;
}

TEST_F(PerpFixture, TalliesCountOnlyInFreeRoamingOrAChallenge)
{
    TestGameStatus game;
    TestRaceStatus race;
    TestRaceParameters parameters;
    AIVehiclePerp* perp = Make();
    // With no game status set, the tally is dropped rather than counted as free roaming.
    perp->AddCount1(3);
    EXPECT_EQ(perp->GetCount1(), 0);
    gameplay.game = &game;
    gameplay.race = &race;
    perp->AddCount1(3);
    perp->AddCount2(4);
    EXPECT_EQ(perp->GetCount1(), 3);
    EXPECT_EQ(perp->GetCount2(), 4);
    // In an event without race parameters the tally stays at 3; once the parameters say event kind
    // 2, the same event mode counts again.
    game.eventMode = 1;
    perp->AddCount1(1);
    EXPECT_EQ(perp->GetCount1(), 3);
    race.parameters = &parameters;
    parameters.eventKind = 2;
    perp->AddCount1(1);
    EXPECT_EQ(perp->GetCount1(), 4);
    perp->ResetCounts();
    EXPECT_EQ(perp->GetCount1() + perp->GetCount2(), 0);
    gameplay.game = nullptr;
    gameplay.race = nullptr;
}

TEST_F(PerpFixture, ThePerpetratorIsItsOwnCauseAndIsPursuedByAPursuitOfIt)
{
    AIVehiclePerp* perp = Make();
    const HCAUSE handle = perp->GetCauseHandle();
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(UCOM::FindCauseByHandle(handle), static_cast<ICause*>(perp));
    EXPECT_EQ(car->GetCause(), handle);
    EXPECT_EQ(car->GetCausalityTime(), 0.0f);
    EXPECT_EQ(FindOn<IPerpetrator>(car->Table()), static_cast<IPerpetrator*>(perp));
    EXPECT_TRUE(perp->IsActive());
    EXPECT_FALSE(perp->IsTimeout(-100.0f));
    EXPECT_FALSE(perp->IsBeingPursued());
    {
        // SetPursuit is not called here: a pursuit that exists and has this car as its target is
        // enough, and the answer turns false again when it goes out of scope.
        TestPursuit pursuit;
        pursuit.target = car;
        EXPECT_TRUE(perp->IsBeingPursued());
    }
    EXPECT_FALSE(perp->IsBeingPursued());
    // Raising keeps the larger value, so 2 after 3 changes nothing. Think then runs it down in
    // real seconds, from 3 to 2.5.
    perp->RaiseCooldown(3.0f);
    perp->RaiseCooldown(2.0f);
    EXPECT_EQ(perp->GetCooldown(), 3.0f);
    perp->Think(0.5f);
    EXPECT_EQ(perp->GetCooldown(), 2.5f);
    // The handle has to stop resolving with the perpetrator, or a later lookup would return a
    // destroyed cause.
    ai.reset();
    EXPECT_EQ(UCOM::FindCauseByHandle(handle), nullptr);
    // The think offsets of perpetrators cycle 0, 0.5, 1.0, 0.
    AIVehicle::ResetThinkOffsets();
    float offsets[4];
    for (float& o : offsets)
        o = AIVehicle::NextThinkOffset(AIVehicle::Family::kPerpetrator);
    EXPECT_EQ(offsets[0], 0.0f);
    EXPECT_EQ(offsets[1], 0.5f);
    EXPECT_EQ(offsets[2], 1.0f);
    EXPECT_EQ(offsets[3], 0.0f);
}

TEST_F(PerpFixture, RacingNeedsARacerRecordAnEventAndAValidTarget)
{
    TestGameStatus game;
    TestRacerInfo info;
    info.percent = 42.0f;
    gameplay.game = &game;
    AIVehiclePerp* perp = Make();
    EXPECT_EQ(perp->GetRacePercentComplete(), 0.0f);
    perp->SetRacerInfo(&info);
    EXPECT_EQ(perp->GetRacerInfo(), &info);
    EXPECT_EQ(perp->GetRacePercentComplete(), 42.0f);
    EXPECT_FALSE(perp->IsRacing());
    // The event alone is not enough: a new perpetrator's target is not valid until it is given a
    // position, which is the last condition to be met.
    game.eventMode = 1;
    EXPECT_FALSE(perp->IsRacing());
    perp->GetTarget()->SetTargetPosition(bVector3{1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(perp->IsRacing());
    gameplay.game = nullptr;
}

// While it races, the car's drive-to navigator keeps to the race route the world has set: in a
// race to the line it races towards its next race goal (its target); the leader of an outrun or a
// highway battle has no target (the lead rules clear it, so that it runs away), and it keeps to
// the route until it has finished. (The outrun's leader lost the route: spun round at a corner it
// raced the loop backwards, away from the line, at full speed.)
TEST_F(PerpFixture, TheNavigatorKeepsToTheRaceRouteWhileTheCarRaces)
{
    struct FinishingRacerInfo : TestRacerInfo {
        bool HasFinishReason() override { return finished; }
        bool finished = false;
    };
    struct Case {
        const char* what;
        int raceType; // 1 a circuit
        bool target, finished, routeSet;
        bool follows;
    };
    // A target is what makes the circuit racer follow. The leader of an outrun or a highway battle
    // follows without one, until it has a finish reason or the world has no route set.
    const Case cases[] = {
        {"a circuit racer with its next goal", 1, true, false, true, true},
        {"a circuit racer without a goal", 1, false, false, true, false},
        {"the outrun's chaser (the leader its target)", kRaceTypeOutRun, true, false, true, true},
        {"the outrun's leader (no target)", kRaceTypeOutRun, false, false, true, true},
        {"the highway battle's leader (no target)", kRaceTypeHighWayBattle, false, false, true, true},
        {"the outrun's leader once it has finished", kRaceTypeOutRun, false, true, true, false},
        {"the outrun's leader in a world without a race route", kRaceTypeOutRun, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGameStatus game;
        game.eventMode = 1;
        TestRaceStatus race;
        race.raceType = c.raceType;
        FinishingRacerInfo info;
        info.finished = c.finished;
        gameplay.game = &game;
        gameplay.race = &race;
        // This flag is static, not part of the fixture, so it is cleared at the end of the case to
        // keep it out of other tests.
        WRoadNetwork::SetRaceRouteFlag(c.routeSet);
        AIVehiclePerp* perp = Make();
        perp->SetRacerInfo(&info);
        if (c.target)
            perp->GetTarget()->SetTargetPosition(bVector3{1.0f, 0.0f, 0.0f});
        ASSERT_NE(perp->GetDriveToNav(), nullptr);
        // The navigator starts with the opposite of the expected answer, so a Think that left the
        // setting alone would fail in every row.
        perp->GetDriveToNav()->SetFollowRaceRoute(!c.follows);
        perp->Think(0.1f);
        EXPECT_EQ(perp->GetDriveToNav()->IsFollowingRaceRoute(), c.follows);
        // Out of the event nothing races.
        game.eventMode = 0;
        perp->Think(0.1f);
        EXPECT_FALSE(perp->GetDriveToNav()->IsFollowingRaceRoute());
        perp->SetRacerInfo(nullptr);
        ai.reset();
        WRoadNetwork::SetRaceRouteFlag(false);
        gameplay.game = nullptr;
        gameplay.race = nullptr;
    }
}

} // namespace perptest
