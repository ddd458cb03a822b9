// The race goals on cars of the generated city: their candidate lists (the classes not registered
// left out), the lead that gives way to the chase once the two cars part, the chase that prefers a
// follow action, the waypoint racer's reached rule and its stop past the last waypoint, and a racer
// that races the city's streets on the road at speed.
#include "game/ai/AIActionsRace.h"
#include "game/ai/AIGoalsRace.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AIRaceActionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<AIGoal> RaceGoalFor(airacetest::RaceAI* ai, const char* name)
{
    AIGoalParams params{ai->GetSimable()};
    return std::unique_ptr<AIGoal>(AIGoal::Factory::CreateInstance(UCrc32::HashString(name), &params));
}

std::vector<std::string> RaceGoalActions(const AIGoal& goal)
{
    std::vector<std::string> names;
    for (int i = 0; i < goal.GetActionCount(); ++i)
        names.push_back(goal.GetAction(i)->GetNameText());
    return names;
}

// A follow action that can always run and never finishes.
struct RaceFollowStandIn : AIAction {
    explicit RaceFollowStandIn(AIActionParams* p) : AIAction(p, "AIActionFollow", 0.25f) {}
    void Update(float) override {}
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float) override { return true; }
    void Notify(uint32_t) override {}
};
AIAction* MakeRaceFollowStandIn(AIActionParams* p) { return new RaceFollowStandIn(p); }

class AIRaceGoalCity : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scope.loaded);
        lane = scope.city->ids.streetLane;
    }
    airacetest::RaceScope scope;
    float lane = 0.0f;
};

TEST_F(AIRaceGoalCity, GoalsListTheirCandidatesInOrderWithoutTheUnregisteredOnes)
{
    airacetest::RaceAI* ai = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    struct Case {
        const char* goal;
        std::vector<std::string> actions;
    };
    const Case cases[] = {
        {"AIGoalRacer", {"AIActionStage", "AIActionRace", "AIActionStunned", "AIActionGetUnstuck"}},
        {"AIGoalRacerHighway", {"AIActionRaceHighway", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalOutrun", {"AIActionOutrun", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalLead",
         {"AIActionLead", "AIActionChase", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalChase",
         {"AIActionFollow", "AIActionChase", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalFleePursuit", {"AIActionRaceChase", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        {"AIGoalEvade", {"AIActionFlee", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"}},
        // Its first set is the stopping set.
        {"AIGoalWaypointRacer", {"AIActionStopShort"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<AIGoal> goal = RaceGoalFor(ai, c.goal);
        ASSERT_NE(goal, nullptr) << c.goal;
        EXPECT_EQ(goal->GetNameText(), std::string(c.goal));
        EXPECT_EQ(RaceGoalActions(*goal), c.actions) << c.goal;
    }
    // The racer chose at once: the car on the street races.
    std::unique_ptr<AIGoal> racer = RaceGoalFor(ai, "AIGoalRacer");
    EXPECT_EQ(racer->GetCurrentActionNameText(), std::string("AIActionRace"));
}

TEST_F(AIRaceGoalCity, LeadRacesAheadWhileOnTheTargetsRoadAndGivesWayToTheChaseOnceApart)
{
    // Both on the loop's first street, A-B, racing east.
    airacetest::RaceAI* leader = scope.AddCar(bVector3{100.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceAI* other = scope.AddCar(bVector3{80.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    AITarget::RegisterTargetable(other->GetSimable());
    leader->GetTarget()->SetTarget(other->GetSimable());
    other->ResetDriveToNav(2, false);
    leader->ResetDriveToNav(2, false);
    std::unique_ptr<AIGoal> racer = RaceGoalFor(other, "AIGoalRacer");
    std::unique_ptr<AIGoal> goal = RaceGoalFor(leader, "AIGoalLead");
    EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionLead"));
    for (int i = 0; i < 3; ++i) {
        goal->Update(0.1f);
        racer->Update(0.1f);
        // Both can run: the lead (0.25) stays over the chase (0).
        EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionLead")) << i;
        EXPECT_FALSE(goal->GetCurrentAction()->IsFinished()) << i;
    }
    // The target on another street (the loop's east side, C-D, northwards): the lead is finished,
    // the chase takes over.
    scope.cars[1]->body.position = bVector3{300.0f + lane, 0.7f, 60.0f};
    scope.cars[1]->body.forward = bVector3{0, 0, 1};
    EXPECT_TRUE(goal->GetCurrentAction()->IsFinished());
    goal->Update(0.1f);
    EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionChase"));
    goal.reset();
    racer.reset();
    AITarget::UnregisterTargetable(other->GetSimable());
}

// The lead goal keeps one action while the cars' places do not change: the lead while both cars
// are on one street, whatever streets their navigators have run on to (each 175 m ahead, the
// target's round the corner at C, the leader's not), and the chase while they are on two. Each
// change of action places the navigator anew at the car.
TEST_F(AIRaceGoalCity, LeadKeepsOneActionWhileTheCarsStayWhereTheyAre)
{
    const struct {
        const char* name;
        bVector3 target, heading;
        const char* action;
    } cases[] = {{"the target 120 m ahead on the same street", {140.0f, 0.7f, -lane}, {1, 0, 0}, "AIActionLead"},
                 {"the target on another street", {300.0f + lane, 0.7f, 60.0f}, {0, 0, 1}, "AIActionChase"}};
    for (const auto& c : cases) {
        // The cars of an earlier case stay parked where they were.
        airacetest::RaceAI* leader = scope.AddCar(bVector3{20.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
        airacetest::RaceAI* other = scope.AddCar(c.target, c.heading, false, nullptr);
        AITarget::RegisterTargetable(other->GetSimable());
        leader->GetTarget()->SetTarget(other->GetSimable());
        std::unique_ptr<AIGoal> racer = RaceGoalFor(other, "AIGoalRacer");
        std::unique_ptr<AIGoal> goal = RaceGoalFor(leader, "AIGoalLead");
        racer->Update(0.1f);
        goal->Update(0.1f);
        const AIAction* first = goal->GetCurrentAction();
        ASSERT_NE(first, nullptr) << c.name;
        EXPECT_EQ(first->GetNameText(), std::string(c.action)) << c.name;
        int changes = 0;
        for (int i = 0; i < 20; ++i) {
            racer->Update(0.1f);
            goal->Update(0.1f);
            changes += goal->GetCurrentAction() != first ? 1 : 0;
            first = goal->GetCurrentAction();
        }
        EXPECT_EQ(changes, 0) << c.name;
        EXPECT_EQ(goal->GetCurrentActionNameText(), std::string(c.action)) << c.name;
        goal.reset();
        racer.reset();
        AITarget::UnregisterTargetable(other->GetSimable());
    }
}

TEST_F(AIRaceGoalCity, ChasePrefersAFollowActionWhenOneIsRegistered)
{
    airacetest::RaceAI* ai = scope.AddCar(bVector3{60.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    {
        std::unique_ptr<AIGoal> goal = RaceGoalFor(ai, "AIGoalChase");
        EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionChase"));
    }
    AIAction::Factory::Prototype follow{"AIActionFollow", &MakeRaceFollowStandIn};
    std::unique_ptr<AIGoal> goal = RaceGoalFor(ai, "AIGoalChase");
    EXPECT_EQ(goal->GetActionCount(), 5);
    EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionFollow"));
    for (int i = 0; i < 3; ++i) {
        goal->Update(0.1f);
        EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionFollow"));
    }
}

TEST_F(AIRaceGoalCity, WaypointRacerReachesByDistanceOrByPassingAndStopsPastTheLast)
{
    airacetest::RaceAI* ai = scope.AddCar(bVector3{20.0f, 0.7f, -lane}, bVector3{1, 0, 0}, false, nullptr);
    airacetest::RaceCar* car = scope.cars.back();
    std::unique_ptr<AIGoal> goal = RaceGoalFor(ai, "AIGoalWaypointRacer");
    auto* racer = static_cast<AIGoalWaypointRacer*>(goal.get());
    EXPECT_TRUE(racer->IsStopping());
    EXPECT_EQ(racer->GetWaypointIndex(), -1);
    ai->AddWaypoint(bVector3{100.0f, 0.0f, -lane});
    ai->AddWaypoint(bVector3{140.0f, 0.0f, -lane});
    goal->Update(0.1f);
    // The first waypoint is the target, on the road, as a waypoint point; the racing set runs.
    EXPECT_EQ(racer->GetWaypointIndex(), 0);
    EXPECT_FALSE(racer->IsStopping());
    EXPECT_EQ(RaceGoalActions(*goal),
              (std::vector<std::string>{"AIActionRace", "AIActionStunned", "AIActionGetUnstuck"}));
    EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionRace"));
    AITarget* target = ai->GetTarget();
    ASSERT_TRUE(target->IsValid());
    EXPECT_TRUE(target->GetUserFlag());
    EXPECT_NEAR(target->GetPosition().x, 100.0f, 0.5f);

    // The reached rule by where the car stands (facing +x).
    struct Case {
        float x;
        bool reached;
    };
    const Case cases[] = {
        {85.0f, true},   // 15 m before it
        {30.0f, false},  // 70 m before it
        {60.0f, false},  // 40 m before it, still ahead
        {130.0f, true},  // 30 m past it, the next one ahead
        {170.0f, false}, // 70 m past it
    };
    for (const Case& c : cases) {
        car->body.position = bVector3{c.x, 0.7f, -lane};
        target->Update();
        EXPECT_EQ(racer->IsReached(), c.reached) << c.x;
    }
    // Past the first: on to the second.
    car->body.position = bVector3{130.0f, 0.7f, -lane};
    target->Update();
    goal->Update(0.1f);
    EXPECT_EQ(racer->GetWaypointIndex(), 1);
    EXPECT_NEAR(target->GetPosition().x, 140.0f, 0.5f);
    // Within 20 m of the last: the stopping set and no target.
    target->Update();
    goal->Update(0.1f);
    EXPECT_EQ(racer->GetWaypointIndex(), -1);
    EXPECT_TRUE(racer->IsStopping());
    EXPECT_EQ(goal->GetActionCount(), 1);
    EXPECT_FALSE(target->IsValid());
    goal->Update(0.1f);
    EXPECT_EQ(goal->GetCurrentActionNameText(), std::string("AIActionStopShort"));

    // A goal that ends while its target holds a waypoint clears it.
    ai->AddWaypoint(bVector3{200.0f, 0.0f, -lane});
    goal->Update(0.1f);
    EXPECT_TRUE(target->IsValid());
    goal.reset();
    EXPECT_FALSE(target->IsValid());
}


// Within 25 m of one of the loop's square corners (its index), else -1.
int RaceCornerNear(const bVector3& p)
{
    constexpr float kCorners[4][2] = {{300.0f, 0.0f}, {300.0f, 200.0f}, {0.0f, 200.0f}, {0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        const float dx = p.x - kCorners[i][0], dz = p.z - kCorners[i][1];
        if (dx * dx + dz * dz < 25.0f * 25.0f)
            return i;
    }
    return -1;
}

TEST_F(AIRaceGoalCity, ARacerRacesTheCityStreetsOnTheRoadAtSpeed)
{
    airacetest::RaceAI* ai = scope.AddCar(bVector3{30.0f, 0.7f, -lane}, bVector3{1, 0, 0}, true, "AIGoalRacer");
    airacetest::RaceCar* car = scope.cars.back();
    ASSERT_NE(ai->GetGoal(), nullptr);
    float travelled = 0.0f, worstStraight = 0.0f, worstCorner = 0.0f, fastest = 0.0f, slowestCorner = 1e30f;
    int raceThinks = 0;
    bool corners[4] = {};
    // Time for a lap of the 1,000 m loop at some 19 m/s, the corners taken slowly.
    const int seconds = 56, ticks = 60 * seconds;
    for (int tick = 0; tick < ticks; ++tick) {
        const bVector3 before = car->body.position;
        scope.Tick();
        const bVector3 p = car->body.position;
        const float dx = p.x - before.x, dz = p.z - before.z;
        travelled += std::sqrt(dx * dx + dz * dz);
        fastest = std::fmax(fastest, ai->GetSimpleSpeed());
        const int corner = RaceCornerNear(p);
        if (corner >= 0) {
            corners[corner] = true;
            worstCorner = std::fmax(worstCorner, airacetest::RaceOffRoad(p));
            slowestCorner = std::fmin(slowestCorner, ai->GetSimpleSpeed());
        } else if (tick > 2) {
            worstStraight = std::fmax(worstStraight, airacetest::RaceOffRoad(p));
        }
        if (ai->GetActionName() == std::string("AIActionRace"))
            ++raceThinks;
    }
    EXPECT_EQ(car->vehicle.state, 3) << "simple physics";
    EXPECT_GT(raceThinks, ticks * 9 / 10);
    // Round the loop, on its streets; a square corner taken on a chord across its inside lane.
    for (bool c : corners)
        EXPECT_TRUE(c);
    EXPECT_LE(worstStraight, 0.25f) << "the racer left the road";
    EXPECT_LE(worstCorner, 3.5f) << "the racer ran wide of a corner";
    // At racing speed on the streets, slowing for the corners.
    EXPECT_GT(travelled, 15.0f * float(seconds));
    EXPECT_GT(fastest, 25.0f);
    EXPECT_LT(slowestCorner, 15.0f);
}

// A racer whose goal is rebuilt while its car stands 20-40 m off the road inside the loop: the race
// action starts where the car stands (no other action could move it) and drives it back onto the
// road within ten seconds.
TEST_F(AIRaceGoalCity, ARacerWhoseGoalIsRebuiltOffTheRoadRacesBackOntoIt)
{
    const struct {
        const char* name;
        bVector3 at, heading;
    } spots[] = {
        {"along the street", bVector3{225.0f, 0.7f, 88.0f}, bVector3{1, 0, 0}},
        {"facing the street", bVector3{185.0f, 0.7f, 130.0f}, bVector3{-1, 0, 0}},
        {"facing away", bVector3{225.0f, 0.7f, 168.0f}, bVector3{0, 0, -1}},
    };
    for (const auto& spot : spots) {
        const float off = airacetest::RaceOffRoad(spot.at);
        ASSERT_GT(off, 15.0f) << spot.name;
        ASSERT_LT(off, 40.0f) << spot.name;
        airacetest::RaceAI* ai = scope.AddCar(spot.at, spot.heading, true, "AIGoalRacer");
        airacetest::RaceCar* car = scope.cars.back();
        EXPECT_EQ(ai->GetActionName(), std::string("AIActionRace")) << spot.name;
        float nearest = off, travelled = 0.0f;
        for (int tick = 0; tick < 60 * 10; ++tick) {
            const bVector3 before = car->body.position;
            scope.Tick();
            const bVector3 p = car->body.position;
            travelled += std::hypot(p.x - before.x, p.z - before.z);
            nearest = std::fmin(nearest, airacetest::RaceOffRoad(p));
        }
        EXPECT_GT(travelled, 20.0f) << spot.name;
        EXPECT_LT(nearest, 0.5f) << spot.name << ": the racer never reached the road";
        // Parked out of the way of the next spot's car.
        car->body.position = bVector3{-1500.0f, 0.7f, -1500.0f};
        ai->SetGoal(0);
    }
}

} // namespace
