// The traffic car's AI, goals and actions on the small generated city: the classes made by name,
// the states announced on "AIActionTraffic", the speed lock, waiting behind a stopped car and going
// round it, the highway lanes' speeds, the collision reactions, trucks, panicking, investigating a
// point, and a minute of lane following.
#include "game/ai/AIActionsTraffic.h"
#include "game/ai/AIAvoidable.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIGoalsTraffic.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicleTraffic.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/sim/SimServices.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WPathFinder.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AITestParts.h"
#include "tests/game/ai/AITrafficPatternStub.h"
#include "tests/game/ai/AITrafficTestSupport.h"
#include "tests/game/engine/SimTestGameState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace aitraffic {

constexpr float kTrafficDt = 1.0f / 60.0f;
constexpr float kTrafficRide = 0.7f;

float TrafficFlat(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

struct TrafficRunner {
    std::unique_ptr<traffictest::Car> car;
    std::unique_ptr<traffictest::TrafficAI> ai;
    AIActionTraffic* Action() const
    {
        AIGoal* goal = ai->GetGoal();
        return goal != nullptr ? dynamic_cast<AIActionTraffic*>(goal->GetCurrentAction()) : nullptr;
    }
    uint32_t Handle() const { return uint32_t(car->GetHandle()); }
};

// A plain avoidable car that stands (or rolls) where it is put: the obstacle.
struct TrafficObstacle {
    std::unique_ptr<traffictest::Car> car;
    std::unique_ptr<aitest::AI> ai;
};

class AITrafficActions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.ok);
        simtest::StartSimulation();
        AIVehicle::ResetThinkOffsets();
    }
    void TearDown() override
    {
        for (TrafficRunner& r : runners)
            r.ai.reset();
        runners.clear();
        obstacles.clear();
        if (player)
            VehicleList::Remove(VEHICLE_LIST_HUMANS, &player->vehicle);
        player.reset();
        PathFinder::Destroy();
        PhysicsObject::Garbage().DestroyAll();
        simtest::StopSimulation();
    }
    // A traffic car at `at` (on the ground) heading along `heading` at `speed`, started by the
    // traffic manager's call.
    TrafficRunner& AddCar(const bVector3& at, const bVector3& heading, float speed, int driverClass = 1,
                          float mass = 1500.0f, bool simple = true)
    {
        TrafficRunner r;
        r.car = std::make_unique<traffictest::Car>(kTrafficDt);
        r.car->body.position = bVector3{at.x, at.y + kTrafficRide, at.z};
        r.car->body.forward = heading;
        r.car->body.velocity = heading * speed;
        r.car->body.mass = mass;
        r.car->vehicle.driverClass = driverClass;
        r.ai = std::make_unique<traffictest::TrafficAI>(traffictest::TrafficParams(*r.car), simple);
        r.car->vehicle.ai = r.ai.get();
        r.ai->SetPerformance(50.0f, traffictest::kTrafficPerformance);
        r.ai->SetSimpleSpeed(speed);
        r.ai->StartTraffic(speed);
        runners.push_back(std::move(r));
        return runners.back();
    }
    TrafficObstacle& AddObstacle(const bVector3& at, const bVector3& heading)
    {
        TrafficObstacle o;
        o.car = std::make_unique<traffictest::Car>(kTrafficDt);
        o.car->body.position = bVector3{at.x, at.y + kTrafficRide, at.z};
        o.car->body.forward = heading;
        o.ai = std::make_unique<aitest::AI>(traffictest::TrafficParams(*o.car));
        o.car->vehicle.ai = o.ai.get();
        obstacles.push_back(std::move(o));
        return obstacles.back();
    }
    void AddPlayer(const bVector3& at, const bVector3& velocity)
    {
        player = std::make_unique<traffictest::Car>(kTrafficDt);
        player->body.position = at;
        player->body.velocity = velocity;
        player->vehicle.driverClass = 0;
        VehicleList::Add(VEHICLE_LIST_HUMANS, &player->vehicle);
    }
    // One tick: the simulation's tasks (the thinks every fifth tick), the neighbour lists, then each
    // car's step.
    void Tick()
    {
        Sim::Tick(SimFrameRecord{});
        aitest::Events::Drain();
        AIAvoidableManager::UpdateAvoidance(kTrafficDt);
        for (TrafficRunner& r : runners)
            r.ai->OnTaskSimulate(kTrafficDt);
    }

    aitest::Events events;
    traffictest::SpeedManager speeds;
    // Deques: the references AddCar and AddObstacle hand out stay valid.
    std::deque<TrafficRunner> runners;
    std::deque<TrafficObstacle> obstacles;
    std::unique_ptr<traffictest::Car> player;
};

// ---- the classes by name ----

TEST_F(AITrafficActions, TheClassesAreMadeByNameAndTheGoalsListTheirActionsInOrder)
{
    aitest::SmallCityScope city;
    traffictest::Car car;
    const BehaviorParams params = traffictest::TrafficParams(car);
    const uint32_t key = UCrc32::HashString("AIVehicleTraffic");
    {
        // Only while a traffic manager exists.
        ITrafficMgr* manager = ITrafficMgr::Instance();
        ITrafficMgr::SetInstance(nullptr);
        EXPECT_EQ(Behavior::Factory::CreateInstance(key, params), nullptr);
        ITrafficMgr::SetInstance(manager);
    }
    std::unique_ptr<Behavior> behavior(Behavior::Factory::CreateInstance(key, params));
    ASSERT_NE(behavior, nullptr);
    auto* ai = dynamic_cast<AIVehicleTraffic*>(behavior.get());
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(FindOn<ITrafficAI>(car.Table()), static_cast<ITrafficAI*>(ai));
    car.vehicle.ai = ai;

    // The goals' candidates in list order, with the scores of the traffic actions.
    struct GoalCase {
        const char* goal;
        std::vector<const char*> actions;
        std::vector<float> scores; // of the first entries
    };
    const GoalCase cases[] = {
        {"AIGoalTraffic",
         {"AIActionTraffic", "AIActionTrafficHighway", "AIActionTrafficPanic", "AIActionTooDamaged"},
         {0.25f, 1.2f, 1.2f}},
        {"AIGoalInvestigate",
         {"AIActionInvestigate", "AIActionTooDamaged", "AIActionGetUnstuck", "AIActionAirborne"},
         {0.0f}},
    };
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.goal);
        AIGoalParams goalParams{&car};
        std::unique_ptr<AIGoal> goal(AIGoal::Factory::CreateInstance(UCrc32::HashString(c.goal), &goalParams));
        ASSERT_NE(goal, nullptr);
        ASSERT_EQ(goal->GetActionCount(), int(c.actions.size()));
        for (int i = 0; i < goal->GetActionCount(); ++i) {
            EXPECT_STREQ(goal->GetAction(i)->GetNameText(), c.actions[size_t(i)]);
            if (size_t(i) < c.scores.size()) {
                EXPECT_FLOAT_EQ(goal->GetAction(i)->GetScore(), c.scores[size_t(i)]);
            }
        }
        // A car on the road chooses the lane-driving action at once.
        EXPECT_STREQ(goal->GetCurrentActionNameText(), c.actions[0]);
    }
    car.vehicle.ai = nullptr;
}

// Five cars in a row think on five different ticks.
TEST_F(AITrafficActions, FiveCarsThinkOnFiveDifferentTicks)
{
    std::vector<float> offsets;
    for (int i = 0; i < 6; ++i)
        offsets.push_back(AIVehicle::NextThinkOffset(AIVehicle::Family::kTraffic));
    const std::vector<float> expected{0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.0f};
    ASSERT_EQ(offsets.size(), expected.size());
    for (size_t i = 0; i < offsets.size(); ++i)
        EXPECT_NEAR(offsets[i], expected[i], 1e-5f) << i;
}

// ---- starting a placed car ----

// The car's damage and its body's timed mode, as the start sees them.
struct TrafficStartDamage : IDamageable {
    explicit TrafficStartDamage(UCOM::Object* owner) : IDamageable(owner) {}
    void Destroy() override {}
    void Repair() override { ++repairs; }
    int repairs = 0;
};

TEST_F(AITrafficActions, StartingACarGivesAFreshGoalARepairedCarClearControlsAndARoadAhead)
{
    struct StartCase {
        const char* name;
        bool city;   // a road under the car
        bool target; // the AI's target set
    };
    for (const StartCase& c : {StartCase{"on the road", true, false}, StartCase{"with a target", true, true},
                               StartCase{"off every road", false, false}}) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<aitest::SmallCityScope> city;
        if (c.city)
            city = std::make_unique<aitest::SmallCityScope>();
        const float lane = 1.75f;
        TrafficRunner& r = AddCar(bVector3{40.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 0.0f);
        auto damagePart = std::make_unique<TrafficStartDamage>(r.car->Table());
        auto bodyPart = std::make_unique<aitest::StartFlagBody>(r.car->Table());
        TrafficStartDamage& damage = *damagePart;
        aitest::StartFlagBody& body = *bodyPart;
        // Moving slowly sideways: the travel direction lies half way between facing and motion.
        r.car->body.velocity = bVector3{0.0f, 0.0f, 0.5f};
        const bVector3 targetPoint{120.0f, 0.0f, -lane};
        if (c.target)
            r.ai->GetTarget()->SetTargetPosition(targetPoint);
        // A lock on the old goal's action does not carry over.
        if (AIActionTraffic* old = r.Action()) {
            MSetTrafficSpeed lock;
            lock.header.filter = r.Handle();
            lock.fLock = 1;
            Pellian::PortMessage::SendNow(&lock.header, UCrc32::HashString("AIAction"));
            EXPECT_TRUE(old->IsSpeedLocked());
        }
        r.ai->SetControlGas(1.0f);
        r.ai->SetControlSteering(-0.5f);
        r.ai->StartTraffic(14.0f);
        EXPECT_TRUE(r.ai->IsGoal(UCrc32::HashString("AIGoalTraffic")));
        EXPECT_EQ(damage.repairs, 1);
        EXPECT_EQ(body.timedMode, 0);
        EXPECT_EQ(body.timedSeconds, 0.0f);
        EXPECT_EQ(body.bodyFlag, 1);
        EXPECT_EQ(r.ai->GetControlGas(), 0.0f);
        EXPECT_EQ(r.ai->GetControlSteering(), 0.0f);
        EXPECT_EQ(r.car->vehicle.speed, 14.0f);
        EXPECT_EQ(r.ai->GetDesiredSpeed(), 14.0f);
        EXPECT_EQ(r.ai->GetDriveFlags(), 3u);
        const bVector3 point = *r.ai->GetDriveToPoint();
        if (c.target) {
            EXPECT_EQ(point, targetPoint);
        } else if (c.city) {
            ASSERT_TRUE(r.ai->GetDriveToNav()->IsValid());
            EXPECT_EQ(point, r.ai->GetDriveToNav()->GetPosition());
            ASSERT_NE(r.Action(), nullptr);
            EXPECT_FALSE(r.Action()->IsSpeedLocked());
        } else {
            // Without a road the lane driving cannot run; 10 m along the travel direction.
            EXPECT_FALSE(r.ai->GetDriveToNav()->IsValid());
            EXPECT_EQ(r.Action(), nullptr);
            const float h = 10.0f * std::sqrt(0.5f);
            EXPECT_NEAR(point.x, 40.0f + h, 1e-4f);
            EXPECT_NEAR(point.z, -lane + h, 1e-4f);
        }
        // The parts leave the car's table before the car goes.
        damagePart.reset();
        bodyPart.reset();
        r.ai.reset();
        runners.clear();
    }
}

// A car in a highway pattern is the pattern's: pattern driving at full throttle, back to the lanes
// when it leaves.
TEST_F(AITrafficActions, APatternCarIsDrivenByItsPattern)
{
    aitest::SmallCityScope city;
    TrafficRunner& r = AddCar(bVector3{40.0f, 0.0f, -city.ids.streetLane}, bVector3{1, 0, 0}, 10.0f, 1, 1500.0f,
                              false);
    ASSERT_STREQ(r.ai->GetActionName(), "AIActionTraffic");
    aitest::StubTrafficPattern pattern;
    r.ai->JoinPattern(&pattern);
    EXPECT_TRUE(r.Action()->IsFinished());
    for (int i = 0; i < 5; ++i)
        Tick();
    ASSERT_STREQ(r.ai->GetActionName(), "AIActionTrafficHighway");
    EXPECT_EQ(r.ai->GetDriveFlags(), 8u);
    // It starts at full throttle (pattern driving takes the controls over from there).
    r.ai->SetControlBrake(1.0f);
    r.ai->GetGoal()->GetCurrentAction()->Begin(0.0f);
    EXPECT_EQ(r.ai->GetControlGas(), 1.0f);
    EXPECT_EQ(r.ai->GetControlBrake(), 0.0f);
    r.ai->LeavePattern(false);
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_STREQ(r.ai->GetActionName(), "AIActionTraffic");
    EXPECT_EQ(r.ai->GetDriveFlags(), 3u);
}

// ---- the states announced ----

TEST_F(AITrafficActions, StatesGoOutAsActionMessagesOnEveryThink)
{
    aitest::SmallCityScope city;
    traffictest::StateInbox inbox;
    TrafficRunner& r = AddCar(bVector3{30.0f, 0.0f, -city.ids.streetLane}, bVector3{1, 0, 0}, 10.0f);
    ASSERT_NE(r.Action(), nullptr);
    ASSERT_STREQ(r.ai->GetActionName(), "AIActionTraffic");
    inbox.got.clear();
    for (int i = 0; i < 60; ++i)
        Tick();
    // One announcement per think: every fifth tick.
    const std::vector<int> states = inbox.States(r.Handle());
    EXPECT_EQ(states.size(), 12u);
    ASSERT_FALSE(inbox.got.empty());
    const aitest::PortInbox::Got& g = inbox.got.back();
    EXPECT_EQ(g.type, 0x70A00F7Fu);
    EXPECT_EQ(g.port, UCrc32::HashString("AIActionTraffic"));
    EXPECT_EQ(g.size, 24u);
    ASSERT_EQ(g.bytes.size(), 24u);
    uint32_t filter = 1;
    std::memcpy(&filter, g.bytes.data() + 12, 4);
    EXPECT_EQ(filter, 0u);
    EXPECT_EQ(uint32_t(g.Word(0)), r.Handle());
    EXPECT_EQ(g.Word(1), r.Action()->GetState());
    // Driving down an empty straight street: cruise.
    for (int s : states)
        EXPECT_EQ(s, AIActionTraffic::kCruise);
}

// ---- the speed lock ----

TEST_F(AITrafficActions, ALockedCarStaysInCruiseWhateverHappensAhead)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    traffictest::StateInbox inbox;
    // Two cars eastbound towards a car standing in their lane at x = 120; the first one locked.
    TrafficRunner& locked = AddCar(bVector3{40.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f);
    TrafficRunner& free = AddCar(bVector3{20.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f);
    AddObstacle(bVector3{120.0f, 0.0f, -lane}, bVector3{1, 0, 0});
    // A message for another vehicle changes nothing; one for the car locks it.
    MSetTrafficSpeed other;
    other.header.filter = locked.Handle() + 1000;
    other.fLock = 1;
    Pellian::PortMessage::SendNow(&other.header, UCrc32::HashString("AIAction"));
    EXPECT_FALSE(locked.Action()->IsSpeedLocked());
    MSetTrafficSpeed lock;
    lock.header.filter = locked.Handle();
    lock.fMinSpeed = 20.0f;
    lock.fMaxSpeed = 30.0f;
    lock.fLock = 1;
    Pellian::PortMessage::SendNow(&lock.header, UCrc32::HashString("AIAction"));
    EXPECT_TRUE(locked.Action()->IsSpeedLocked());
    EXPECT_FALSE(free.Action()->IsSpeedLocked());
    for (int i = 0; i < 60 * 12; ++i)
        Tick();
    const std::vector<int> states = inbox.States(locked.Handle());
    ASSERT_GT(states.size(), 100u);
    for (int s : states)
        ASSERT_EQ(s, AIActionTraffic::kCruise);
    // The free car behind met the same obstacle (and the locked car) and stopped.
    const std::vector<int> freeStates = inbox.States(free.Handle());
    EXPECT_NE(std::find(freeStates.begin(), freeStates.end(), int(AIActionTraffic::kStopped)), freeStates.end());
    // Unlocked, the car decides again.
    lock.fLock = 0;
    Pellian::PortMessage::SendNow(&lock.header, UCrc32::HashString("AIAction"));
    EXPECT_FALSE(locked.Action()->IsSpeedLocked());
}

// ---- waiting and going round ----

class AITrafficGoAround : public AITrafficActions, public ::testing::WithParamInterface<int> {};

TEST_P(AITrafficGoAround, AStoppedCarGoesAroundAfterFiveSecondsAndAPoliceCarNever)
{
    const int driverClass = GetParam();
    const bool cop = driverClass == IVehicle::kDriverCop;
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    TrafficRunner& r = AddCar(bVector3{30.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f, driverClass);
    // A car standing in the lane.
    const bVector3 block{100.0f, 0.0f, -lane};
    AddObstacle(block, bVector3{1, 0, 0});
    float stoppedSince = -1.0f, aroundAt = -1.0f;
    float closest = 1e9f, closestWaiting = 1e9f, farthestX = 0.0f;
    bVector3 aroundFrom{0.0f, 0.0f, 0.0f};
    float aroundForward = 0.0f, aroundOut = 0.0f;
    float overlapAt = -1.0f;
    bVector3 overlapFrom{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 60 * 30; ++i) {
        Tick();
        const float t = float(i + 1) * kTrafficDt;
        const AIActionTraffic* action = r.Action();
        ASSERT_NE(action, nullptr);
        const int state = action->GetState();
        const bVector3 p = r.car->body.position;
        if (state == AIActionTraffic::kStopped && stoppedSince < 0.0f)
            stoppedSince = t;
        if (state == AIActionTraffic::kGoAround) {
            if (aroundAt < 0.0f) {
                aroundAt = t;
                aroundFrom = p;
            }
            aroundForward = std::max(aroundForward, p.x - aroundFrom.x);
            // Out of its lane towards the free side of the street.
            aroundOut = std::max(aroundOut, p.z - aroundFrom.z);
        }
        const float distance = TrafficFlat(p, bVector3{block.x, p.y, block.z});
        closest = std::min(closest, distance);
        // Alongside it (its middle level with the standing car's body, which reaches 2.2 m from
        // its middle along the street), the car's middle lies at least the two half widths (1 m
        // each) aside.
        if (std::fabs(p.x - block.x) < 2.2f && std::fabs(p.z - block.z) < 2.0f && overlapAt < 0.0f) {
            overlapAt = t;
            overlapFrom = p;
        }
        if (aroundAt < 0.0f)
            closestWaiting = std::min(closestWaiting, distance);
        farthestX = std::max(farthestX, p.x);
    }
    ASSERT_GT(stoppedSince, 0.0f) << "the car never stopped behind the standing car";
    // Stopped short of it (the standing car's half length and its own, 2.2 m each), and never
    // through it.
    EXPECT_GT(closestWaiting, 4.4f);
    EXPECT_GT(closest, 1.5f);
    // Round it, and back into its lane only past it.
    EXPECT_LT(overlapAt, 0.0f) << "the car ran into the standing car at " << overlapAt << " s, at (" << overlapFrom.x
                               << ", " << overlapFrom.z << ")";
    if (cop) {
        EXPECT_LT(aroundAt, 0.0f) << "a police car went round";
        EXPECT_LT(farthestX, block.x - 3.0f);
        return;
    }
    ASSERT_GT(aroundAt, 0.0f) << "the car never went round";
    // More than 5 s after it stopped (thinks come every twelfth of a second).
    EXPECT_GT(aroundAt - stoppedSince, 5.0f);
    EXPECT_LT(aroundAt - stoppedSince, 5.0f + 0.5f);
    // Creeping: on and out of its lane beside the standing car.
    EXPECT_GT(aroundForward, 2.0f);
    EXPECT_GT(aroundOut, 1.0f);
    EXPECT_GT(farthestX, block.x - 2.0f);
}

// A car that comes up behind a car standing in its lane stops where the gap its braking works to
// (the distance between the two middles less both cars' radii, their half widths of 1 m) is about
// three metres, whatever speed it came at, short of the standing car's rear (each body reaches
// 2.2 m from its middle along the road), and waits there.
TEST_F(AITrafficActions, ACarStopsAboutThreeMetresOfGapBehindACarStandingInItsLane)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    const float speeds[] = {6.0f, 10.0f, 14.0f};
    for (const float speed : speeds) {
        SCOPED_TRACE(testing::Message() << "coming at " << speed << " m/s");
        TearDown();
        SetUp();
        TrafficRunner& r = AddCar(bVector3{30.0f, 0.0f, -lane}, bVector3{1, 0, 0}, speed);
        const bVector3 block{100.0f, 0.0f, -lane};
        AddObstacle(block, bVector3{1, 0, 0});
        float stoppedSince = -1.0f, closest = 1e9f, waitedAt = -1.0f;
        for (int i = 0; i < 60 * 14; ++i) {
            Tick();
            const AIActionTraffic* action = r.Action();
            ASSERT_NE(action, nullptr);
            const bVector3 p = r.car->body.position;
            const float t = float(i + 1) * kTrafficDt;
            if (action->GetState() == AIActionTraffic::kGoAround)
                break;
            if (action->GetState() == AIActionTraffic::kStopped && stoppedSince < 0.0f)
                stoppedSince = t;
            closest = std::min(closest, TrafficFlat(p, bVector3{block.x, p.y, block.z}));
            if (stoppedSince > 0.0f && t > stoppedSince + 2.0f && waitedAt < 0.0f)
                waitedAt = TrafficFlat(p, bVector3{block.x, p.y, block.z});
        }
        ASSERT_GT(stoppedSince, 0.0f) << "it never stopped behind the standing car";
        ASSERT_GT(waitedAt, 0.0f) << "it did not wait";
        const float gap = closest - 2.0f * 1.0f;
        EXPECT_GT(gap, 2.5f);
        EXPECT_LT(gap, 3.5f);
        EXPECT_GT(closest - 2.0f * 2.2f, 0.2f) << "it ran into the standing car";
        // Standing, not creeping on.
        EXPECT_NEAR(waitedAt, closest, 0.05f);
    }
}

// Three traffic cars in simple physics come up one behind the other to a car standing in their
// lane, queue behind it and go round it in turn. No car ever turns to face back the way it came
// (a car moved past the point it drives at is moved back to it and faces where it came from), and
// no car ever runs into the standing car or the car ahead of it in the queue.
TEST_F(AITrafficActions, CarsQueuedBehindAStandingCarNeverTurnRound)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    const bVector3 block{100.0f, 0.0f, -lane};
    AddObstacle(block, bVector3{1, 0, 0});
    const float starts[] = {70.0f, 52.0f, 34.0f};
    for (const float x : starts)
        AddCar(bVector3{x, 0.0f, -lane}, bVector3{1, 0, 0}, 9.0f);
    float leastForward = 1.0f, leastForwardAt = -1.0f;
    int leastForwardCar = -1;
    float closestToBlock = 1e9f, closestInQueue = 1e9f;
    float farthest[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 60 * 40; ++i) {
        Tick();
        const float t = float(i + 1) * kTrafficDt;
        for (size_t c = 0; c < runners.size(); ++c) {
            const bVector3 p = runners[c].car->body.position;
            const bVector3 f = runners[c].car->body.forward;
            const float len = std::sqrt(f.x * f.x + f.z * f.z);
            // Up to the junction 50 m past the standing car, where a car may turn off.
            if (p.x < 140.0f && len > 1e-3f && f.x / len < leastForward) {
                leastForward = f.x / len;
                leastForwardAt = t;
                leastForwardCar = int(c);
            }
            farthest[c] = std::max(farthest[c], p.x);
            closestToBlock = std::min(closestToBlock, TrafficFlat(p, bVector3{block.x, p.y, block.z}));
            if (c > 0)
                closestInQueue = std::min(closestInQueue, TrafficFlat(p, runners[c - 1].car->body.position));
        }
    }
    // Going round, a car turns out of its lane by well under a right angle.
    EXPECT_GT(leastForward, 0.3f) << "car " << leastForwardCar << " faced " << std::acos(leastForward) * 57.29578f
                                  << " degrees off the street's way at " << leastForwardAt << " s";
    // Two bodies 2 m wide meet when their middles come within 2 m.
    EXPECT_GT(closestToBlock, 2.0f);
    EXPECT_GT(closestInQueue, 2.0f);
    // And every car got past the standing car.
    for (size_t c = 0; c < runners.size(); ++c)
        EXPECT_GT(farthest[c], block.x + 5.0f) << "car " << c;
}

INSTANTIATE_TEST_SUITE_P(Drivers, AITrafficGoAround,
                         ::testing::Values(int(IVehicle::kDriverTraffic), int(IVehicle::kDriverCop)));

// ---- highway lanes ----

TEST_F(AITrafficActions, EachHighwayLaneOutFromTheFirstLowersTheCruiseSpeedByTwoAndAHalf)
{
    aitest::SmallCityScope city;
    // The highway along z = -100; eastbound traffic keeps to its lanes on the side of negative z
    // (the travel side lies to the right of the direction of travel).
    const bVector3 east{1, 0, 0};
    TrafficRunner& r = AddCar(bVector3{100.0f, 0.0f, -100.0f - city.ids.highwayLanes[0]}, east, 15.0f, 1, 1500.0f,
                              false);
    r.ai->highway = true;
    AddPlayer(bVector3{-50.0f, kTrafficRide, -100.0f - city.ids.highwayLanes[0]}, east * 20.0f);
    AIActionTraffic* action = r.Action();
    ASSERT_NE(action, nullptr);
    const float offset = action->GetSpeedOffset();
    WRoadNav* nav = r.ai->GetDriveToNav();
    for (int lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE(lane);
        r.car->body.position = bVector3{100.0f, kTrafficRide, -100.0f - city.ids.highwayLanes[lane]};
        r.ai->ResetDriveToNav(2, false);
        ASSERT_TRUE(nav->IsValid());
        EXPECT_EQ(nav->GetLaneFromFirst(), lane);
        // Along the player's way: the manager's kind 1.
        EXPECT_NEAR(action->GetDesiredSpeed(), speeds.along - 2.5f * float(lane) + offset, 1e-4f);
        // Oncoming to the player: kind 2.
        player->body.velocity = east * -20.0f;
        EXPECT_NEAR(action->GetDesiredSpeed(), speeds.oncoming - 2.5f * float(lane) + offset, 1e-4f);
        player->body.velocity = east * 20.0f;
    }
    // Off the highway the lane does not count: the city speed.
    r.ai->highway = false;
    EXPECT_NEAR(action->GetDesiredSpeed(), speeds.city + offset, 1e-4f);
}

// ---- collisions ----

struct TrafficHitCase {
    const char* name;
    int ownClass;     // the car's driver class
    float ownSpeed;   // its signed forward speed
    int otherClass;   // -1: the other body is no vehicle
    float otherSpeed; // the other vehicle's speed (its sign is not read)
    bool otherAI;     // the other vehicle has an AI
    bool otherHit;    // and that AI's hit flag is set
    bool otherAhead;  // the other vehicle lies ahead of the car
    int kind;         // the collision's kind
    bool panics;      // the car's hit flag is set
    bool stops;       // its state becomes 0
};

TEST_F(AITrafficActions, TheCollisionReactionFollowsTheTable)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    const TrafficHitCase cases[] = {
        {"player much faster", 1, 10.0f, 0, 20.0f, false, false, true, 1, true, false},
        {"player close in speed", 1, 10.0f, 0, 17.0f, false, false, true, 1, false, false},
        {"slow player, far apart in speed", 1, 20.0f, 0, 7.0f, false, false, false, 1, false, false},
        {"player just past both limits", 1, 10.0f, 0, 18.5f, false, false, true, 1, true, false},
        {"slow car hit by a slow player", 1, 3.9f, 0, 2.0f, false, false, true, 1, true, false},
        {"rolling backwards", 1, -6.0f, 0, 3.0f, false, false, false, 1, true, false},
        {"intact traffic ahead", 1, 10.0f, 1, 25.0f, true, false, true, 1, false, true},
        {"intact traffic behind", 1, 10.0f, 1, 25.0f, true, false, false, 1, false, false},
        {"traffic without an AI ahead", 1, 10.0f, 1, 1.0f, false, false, true, 1, false, true},
        {"hit traffic, much faster", 1, 10.0f, 1, 25.0f, true, true, true, 1, true, false},
        {"hit traffic, close in speed", 1, 10.0f, 1, 12.0f, true, true, true, 1, false, false},
        {"slow car, intact traffic", 1, 2.0f, 1, 10.0f, true, false, true, 1, true, false},
        {"police much faster", 1, 10.0f, 2, 25.0f, true, false, true, 1, true, false},
        {"racer much faster", 1, 10.0f, 3, 25.0f, true, false, true, 1, true, false},
        {"unlisted traffic ahead", 1, 10.0f, 5, 25.0f, false, false, true, 1, false, false},
        {"no vehicle", 1, 2.0f, -1, 0.0f, false, false, true, 1, false, false},
        {"not between bodies", 1, 2.0f, 0, 25.0f, false, false, true, 2, false, false},
        {"police car driving as traffic", 2, 2.0f, 0, 25.0f, false, false, true, 1, false, false},
    };
    for (const TrafficHitCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrafficRunner& r = AddCar(bVector3{40.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f, c.ownClass);
        AIActionTraffic* action = r.Action();
        ASSERT_NE(action, nullptr);
        r.car->vehicle.speed = c.ownSpeed;
        traffictest::Car other;
        other.body.position = r.car->body.position + bVector3{c.otherAhead ? 4.0f : -4.0f, 0.0f, 0.0f};
        other.vehicle.driverClass = c.otherClass < 0 ? 0 : c.otherClass;
        other.vehicle.speed = -c.otherSpeed;
        std::unique_ptr<aitest::AI> otherAI;
        if (c.otherAI) {
            otherAI = std::make_unique<aitest::AI>(traffictest::TrafficParams(other));
            otherAI->SetLostPart(c.otherHit);
            other.vehicle.ai = otherAI.get();
        }
        // A simulation object that is no vehicle.
        CarTuningFixture::TestCar bare;
        Sim::Collision::Info info{};
        info.kindFlags = uint32_t(c.kind);
        info.body1 = c.otherClass < 0 ? bare.GetHandle() : other.GetHandle();
        info.body2 = r.car->GetHandle();
        info.contactPoint = r.car->body.position;
        action->OnCollision(info);
        EXPECT_EQ(r.ai->HasLostPart(), c.panics);
        EXPECT_EQ(action->GetState() == AIActionTraffic::kStopped, c.stops);
        other.vehicle.ai = nullptr;
        otherAI.reset();
        r.ai.reset();
        runners.clear();
    }
}

// A hit sets the car's hit flag: the lane driving ends and the panic takes over, for good.
TEST_F(AITrafficActions, AHitCarPanicsAndNeverFinishes)
{
    aitest::SmallCityScope city;
    TrafficRunner& r = AddCar(bVector3{40.0f, 0.0f, -city.ids.streetLane}, bVector3{1, 0, 0}, 10.0f, 1, 1500.0f,
                              false);
    r.car->vehicle.speed = 10.0f;
    for (int i = 0; i < 10; ++i)
        Tick();
    ASSERT_STREQ(r.ai->GetActionName(), "AIActionTraffic");
    r.ai->SetLostPart(true);
    EXPECT_TRUE(r.Action()->IsFinished());
    for (int i = 0; i < 10; ++i)
        Tick();
    ASSERT_STREQ(r.ai->GetActionName(), "AIActionTrafficPanic");
    auto* panic = dynamic_cast<AIActionTrafficPanic*>(r.ai->GetGoal()->GetCurrentAction());
    ASSERT_NE(panic, nullptr);
    // Slowing to a standstill, then standing: it brakes fully and keeps panicking.
    for (int i = 0; i < 60 * 30; ++i) {
        r.car->vehicle.speed = std::max(0.0f, r.car->vehicle.speed - 3.0f * kTrafficDt);
        Tick();
        ASSERT_FALSE(panic->IsFinished());
    }
    EXPECT_STREQ(r.ai->GetActionName(), "AIActionTrafficPanic");
    EXPECT_FLOAT_EQ(r.ai->GetControlBrake(), 1.0f);
    EXPECT_FLOAT_EQ(r.ai->GetControlGas(), 0.0f);
    EXPECT_FLOAT_EQ(r.ai->GetControlSteering(), 0.0f);
    EXPECT_EQ(r.ai->GetLaneSignal(), panic->SignalsHazards() ? 3 : 0);
}

// ---- trucks ----

TEST_F(AITrafficActions, ATruckIsSlowerNeverOvertakesAndSwervesBrieflyWithoutSteering)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    struct TruckCase {
        float mass;
        float low, high; // the speed offset's range [low, high)
        bool mayOvertake;
    };
    for (const TruckCase& c : {TruckCase{1500.0f, 0.0f, 1.5f, true}, TruckCase{3500.0f, -1.5f, 0.0f, false}}) {
        SCOPED_TRACE(c.mass);
        TrafficRunner& r = AddCar(bVector3{40.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f, 1, c.mass, false);
        AIActionTraffic* action = r.Action();
        ASSERT_NE(action, nullptr);
        int overtakers = 0;
        for (int i = 0; i < 200; ++i) {
            action->Begin(0.0f);
            EXPECT_GE(action->GetSpeedOffset(), c.low);
            EXPECT_LT(action->GetSpeedOffset(), c.high);
            overtakers += action->MayOvertake() ? 1 : 0;
        }
        if (c.mayOvertake) {
            EXPECT_GT(overtakers, 100);
            EXPECT_LT(overtakers, 180);
        } else {
            EXPECT_EQ(overtakers, 0);
        }
        // Hit and moving: a truck swerves 0.5 s and never steers; a car steers for 1 to 3 s.
        r.car->vehicle.speed = 12.0f;
        r.ai->SetLostPart(true);
        AIActionParams params{r.car.get()};
        AIActionTrafficPanic panic(&params);
        ASSERT_TRUE(panic.CanRun(0.0f));
        panic.Begin(0.0f);
        if (c.mayOvertake) {
            EXPECT_GE(panic.GetSwerveTime(), 1.0f);
            EXPECT_LT(panic.GetSwerveTime(), 3.0f);
        } else {
            EXPECT_FLOAT_EQ(panic.GetSwerveTime(), 0.5f);
        }
        float steered = 0.0f;
        for (int i = 0; i < 10; ++i) {
            panic.Update(0.2f);
            steered = std::max(steered, std::fabs(r.ai->GetControlSteering()));
        }
        if (c.mayOvertake)
            EXPECT_GE(steered, 0.2f);
        else
            EXPECT_EQ(steered, 0.0f);
        r.ai.reset();
        runners.clear();
    }
}

// ---- investigating ----

TEST_F(AITrafficActions, AnInvestigatingCarStopsTwoSecondsAtTheTargetWithLightsOnThenDrivesOn)
{
    aitest::SmallCityScope city;
    ASSERT_NE(PathFinder::Create(), nullptr);
    const float lane = city.ids.streetLane;
    TrafficRunner& r = AddCar(bVector3{20.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f, IVehicle::kDriverCop);
    const bVector3 target{120.0f, 0.0f, -lane};
    r.ai->GetTarget()->SetTargetPosition(target);
    r.ai->SetGoal(UCrc32::HashString("AIGoalInvestigate"));
    ASSERT_STREQ(r.ai->GetActionName(), "AIActionInvestigate");
    auto* action = dynamic_cast<AIActionInvestigate*>(r.ai->GetGoal()->GetCurrentAction());
    ASSERT_NE(action, nullptr);
    float lightsOn = 0.0f, stoppedWithLights = 0.0f;
    float arrived = -1.0f, drivesOn = -1.0f;
    bool wayFound = false;
    for (int i = 0; i < 60 * 40 && drivesOn < 0.0f; ++i) {
        Tick();
        const float t = float(i + 1) * kTrafficDt;
        // The way to the target is searched in lane class 3 (the car was placed in class 0).
        if (action->HasPathFound() && !wayFound) {
            wayFound = true;
            EXPECT_EQ(r.ai->GetDriveToNav()->GetLaneClass(), 3);
        }
        const bool lights = r.car->vehicle.TestLightFlags(AIActionInvestigate::kLightsAndSiren);
        if (lights) {
            lightsOn += kTrafficDt;
            if (std::fabs(r.ai->GetSimpleSpeed()) < 0.1f)
                stoppedWithLights += kTrafficDt;
            if (arrived < 0.0f)
                arrived = t;
            EXPECT_LT(TrafficFlat(r.car->body.position, target), AIActionInvestigate::kArriveRadius);
        }
        if (!action->IsInvestigating())
            drivesOn = t;
    }
    EXPECT_TRUE(wayFound);
    ASSERT_GT(arrived, 0.0f) << "never stopped at the target with the lights on; at " << r.car->body.position.x;
    ASSERT_GT(drivesOn, 0.0f);
    // The 2 s stop, counted in thinks (every twelfth of a second).
    EXPECT_NEAR(lightsOn, 2.0f, 0.25f);
    EXPECT_GT(stoppedWithLights, 1.0f);
    EXPECT_FALSE(r.car->vehicle.TestLightFlags(AIActionInvestigate::kLightsAndSiren));
    EXPECT_FALSE(r.ai->GetTarget()->IsValid());
    // Then as traffic at the city's cruise speed.
    const float x = r.car->body.position.x;
    for (int i = 0; i < 60 * 5; ++i)
        Tick();
    EXPECT_FALSE(r.car->vehicle.TestLightFlags(AIActionInvestigate::kLightsAndSiren));
    EXPECT_NEAR(r.ai->GetDesiredSpeed(), speeds.city, 1e-4f);
    EXPECT_GT(r.car->body.position.x, x + 20.0f);
}

} // namespace aitraffic

namespace aitraffic {

// ---- a minute on the city's streets ----

// Where a point lies on a segment: the distance along its chord and the signed offset across it
// (positive to the right of the direction from node 0 to node 1).
struct TrafficSpot {
    int segment = -1;
    float along = 0.0f, across = 0.0f, length = 0.0f;
};

TrafficSpot TrafficNearestSegment(const bVector3& p)
{
    TrafficSpot best;
    float bestDistance = 1e30f;
    for (int s = 0; s < WRoadNetwork::GetSegmentCount(); ++s) {
        const RoadSegment& segment = *WRoadNetwork::GetSegment(s);
        bVector3 a{}, b{};
        WRoadNetwork::GetSegmentPoint(segment, 0.0f, &a);
        WRoadNetwork::GetSegmentPoint(segment, 1.0f, &b);
        if (std::fabs(p.y - kTrafficRide - 0.5f * (a.y + b.y)) > 3.0f)
            continue;
        const float ex = b.x - a.x, ez = b.z - a.z, l = std::sqrt(ex * ex + ez * ez);
        if (l < 1e-3f)
            continue;
        const float ux = ex / l, uz = ez / l;
        const float along = (p.x - a.x) * ux + (p.z - a.z) * uz;
        const float across = (p.x - a.x) * uz - (p.z - a.z) * ux;
        const float outside = along < 0.0f ? -along : (along > l ? along - l : 0.0f);
        const float d = std::sqrt(outside * outside + across * across);
        if (d < bestDistance) {
            bestDistance = d;
            best = TrafficSpot{s, along, across, l};
        }
    }
    return best;
}

TEST_F(AITrafficActions, ATrafficCarKeepsToALaneOfItsTravelDirectionForAMinute)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    // Eastbound along the loop's south side and northbound along its east side.
    AddCar(bVector3{30.0f, 0.0f, -lane}, bVector3{1, 0, 0}, 10.0f);
    AddCar(bVector3{300.0f + lane, 0.0f, 40.0f}, bVector3{0, 0, 1}, 10.0f);
    std::vector<float> travelled(runners.size(), 0.0f);
    std::vector<int> checked(runners.size(), 0), inLane(runners.size(), 0);
    for (int tick = 0; tick < 60 * 60; ++tick) {
        std::vector<bVector3> before;
        for (const TrafficRunner& r : runners)
            before.push_back(r.car->body.position);
        Tick();
        for (size_t i = 0; i < runners.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "car " << i << " tick " << tick);
            const TrafficRunner& r = runners[i];
            ASSERT_STREQ(r.ai->GetActionName(), "AIActionTraffic");
            const bVector3 p = r.car->body.position;
            const bVector3 move = p - before[i];
            const float step = TrafficFlat(p, before[i]);
            travelled[i] += step;
            if (step < 1e-3f)
                continue;
            const TrafficSpot spot = TrafficNearestSegment(p);
            ASSERT_GE(spot.segment, 0);
            // Near a node the car turns from one street into the next: only the straight runs
            // between are checked.
            if (spot.along < 20.0f || spot.along > spot.length - 20.0f)
                continue;
            ASSERT_LT(std::fabs(spot.across), 4.0f) << "off the street at " << p.x << ", " << p.z;
            const RoadSegment& segment = *WRoadNetwork::GetSegment(spot.segment);
            bVector3 a{}, b{};
            WRoadNetwork::GetSegmentPoint(segment, 0.0f, &a);
            WRoadNetwork::GetSegmentPoint(segment, 1.0f, &b);
            const float forward = move.x * (b.x - a.x) + move.z * (b.z - a.z);
            // Never against a one-way street; on a two-way street in the lane on the right of the
            // car's direction.
            if (segment.flags & kSegOneWay) {
                ASSERT_GT(forward, 0.0f) << "against one-way segment " << spot.segment;
            }
            // Right of the middle line (positive): in the car's own lane; the car may cut a corner
            // across the line while it settles into the new street, never into the other lane.
            const float right = forward >= 0.0f ? spot.across : -spot.across;
            ASSERT_GT(right, -0.5f) << "in the lane of the other direction on segment " << spot.segment << " at "
                                    << p.x << ", " << p.z;
            inLane[i] += right > 0.5f && right < 3.5f ? 1 : 0;
            ++checked[i];
        }
    }
    for (size_t i = 0; i < runners.size(); ++i) {
        SCOPED_TRACE(i);
        // At the city speed (12 m/s and the car's offset) less the corners.
        EXPECT_GT(travelled[i], 450.0f);
        EXPECT_LT(travelled[i], 60.0f * 14.5f);
        EXPECT_GT(checked[i], 60 * 20);
        EXPECT_GT(inLane[i], checked[i] * 8 / 10);
    }
}

// A car driving up the one-way part of the middle street (x = 150, z from 100 to 200, one way
// north) is turned about (as a car swung round at a junction's corner, or spun by a hit) and
// changes lane at once: its lane is re-planned from its heading, and it keeps to the street's way,
// driving on north. It was once re-planned facing south and drove down the one-way street against
// its way.
TEST_F(AITrafficActions, ACarTurnedAboutOnAOneWayStreetKeepsToTheStreetsWay)
{
    aitest::SmallCityScope city;
    const float lane = city.ids.streetLane;
    TrafficRunner& r = AddCar(bVector3{150.0f + lane, 0.0f, 105.0f}, bVector3{0, 0, 1}, 10.0f);
    for (int tick = 0; tick < 180; ++tick)
        Tick();
    AIActionTraffic* action = r.Action();
    ASSERT_NE(action, nullptr);
    const WRoadNav* nav = r.ai->GetDriveToNav();
    ASSERT_NE(nav, nullptr);
    ASSERT_TRUE(nav->IsValid());
    const RoadSegment* street = WRoadNetwork::GetSegment(nav->GetSegment());
    ASSERT_NE(street, nullptr);
    ASSERT_TRUE(street->Has(kSegOneWay)) << "the car is not on the one-way street";
    ASSERT_EQ(int(nav->GetDirection()), 1);
    const float from = r.car->body.position.z;
    r.car->body.forward = bVector3{0, 0, -1};
    r.car->body.velocity = bVector3{0, 0, -10};
    action->ChangeLaneMode(1);
    // The lane it is led along runs on north, ahead of it up the street.
    EXPECT_EQ(int(nav->GetDirection()), 1) << "re-planned against the one-way street's way";
    EXPECT_GT(nav->GetForward().z, 0.9f);
    EXPECT_GT(nav->GetPosition().z, r.car->body.position.z);
    // Two seconds on: the car never steps south and has gone on north up the street.
    for (int tick = 0; tick < 120; ++tick) {
        const float before = r.car->body.position.z;
        Tick();
        ASSERT_GE(r.car->body.position.z, before - 1e-3f) << "driving south down the one-way street, tick " << tick;
    }
    EXPECT_GT(r.car->body.position.z, from + 12.0f);
    EXPECT_LT(r.car->body.position.z, 195.0f);
}

// A car in simple physics out of its lane beside a right turn (south on the loop's east street,
// x = 300, its lane's middle 2.3 m to its left, the corner with the street at z = 0 some 25 m on):
// its corridor's corner lies just ahead, nearer than it gets by its next think. It steers back
// toward its lane and along the street to the corner, never away from its lane across the inside
// of the corner. It once drove at its navigator's point far round the bend, off the road and over
// the corner's block.
TEST_F(AITrafficActions, ACarOutOfItsLaneBeforeATurnSteersBackRatherThanCuttingTheCorner)
{
    aitest::SmallCityScope city;
    const float lane = 300.0f - city.ids.streetLane;
    TrafficRunner& r = AddCar(bVector3{lane - 2.3f, 0.0f, 26.0f}, bVector3{0, 0, -1}, 10.0f);
    float leastX = r.car->body.position.x, lastX = leastX;
    int tick = 0;
    for (; tick < 600 && r.car->body.position.z > 10.0f; ++tick) {
        Tick();
        leastX = std::min(leastX, r.car->body.position.x);
        lastX = r.car->body.position.x;
    }
    ASSERT_LE(r.car->body.position.z, 10.0f) << "the car did not drive on to the corner";
    EXPECT_GT(leastX, lane - 2.3f - 0.25f) << "away from its lane, into the inside of the corner";
    EXPECT_LT(std::fabs(lastX - lane), 1.0f) << "not back in its lane 10 m before the corner; tick " << tick;
}

} // namespace aitraffic
