// Full-physics laps of the small generated city: a real vehicle built from the demo player car's
// records (driver class 3, simulation mode 1: rigid body, chassis, engine on collision ground)
// driven by a test AI registered under the racer's AI class name. Its think runs the goal, whose
// one action runs the drive-to navigator ahead along the road, aims the drive-to point at it at
// 15 m/s (6 m/s near the loop's square corners) and asks for steering and throttle; the controls
// of the chosen mover turn that into the car's inputs. The car laps the loop inside its road edges
// with the PID mover and with the simple mover. A car whose goal also holds "AIActionGetUnstuck"
// and that drives into a wall reverses away from it and drives on; off the road, where its
// driving action cannot begin again, it then makes for the nearest road.
//
// The generated roads carry no collision of their own, so the ground is a flat collision mesh at
// the roads' height under the whole city, loaded as the world's static collision.
#include "demo/DemoAttributes.h"
#include "game/ai/AIAction.h"
#include "game/ai/AIActionsGeneric.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIMover.h"
#include "game/ai/AIVehicle.h"
#include "game/audio/public/IAudio.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/util/WorldFrameClock.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleBudget.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/render/public/ICarRender.h"
#include "game/vehicle/ChassisSimple.h"
#include "game/vehicle/EngineVariants.h"
#include "game/vehicle/RBVehicle.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "game/world/WorldSimulation.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AIFullPhysicsCityTestSupport.h"
#include "tests/game/core/attrib/DbVaultUnload.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <iterator>
#include <vector>

namespace aifplap {

constexpr float kFpDt = 1.0f / 60.0f;
constexpr float kFpSpeed = 15.0f;
constexpr float kFpCornerSpeed = 6.0f;
constexpr float kFpWallX = 224.0f;
// The loop's corners A, C, E and G.
constexpr float kFpCorners[4][2] = {{0.0f, 0.0f}, {300.0f, 0.0f}, {300.0f, 200.0f}, {0.0f, 200.0f}};


// The racer's AI: full physics; its think runs the reverse run-down, then the goal (as a racer's
// does).
class FpAI : public AIVehicle {
public:
    explicit FpAI(const BehaviorParams& p) : AIVehicle(p, kPerpetratorRate, 0.0f) {}
    void Think(float dt) override
    {
        ++thinks;
        AIVehicle::Think(dt);
        RunDownReverse(dt);
        if (AIGoal* goal = GetGoal())
            goal->Update(dt);
    }
    static Behavior* Create(const BehaviorParams& p) { return new FpAI(p); }
    int thinks = 0;
};

// Runs the drive-to navigator ahead of the car along the road, taking at each junction the exit
// that best matches the heading, and drives at it at 15 m/s. Its score is below the generic
// actions' so that they take over when they can run.
class FpLapAction : public AIAction {
public:
    explicit FpLapAction(AIActionParams* p) : AIAction(p, "AIFpLapAction", 0.5f) {}
    void Update(float) override
    {
        IVehicleAI* ai = GetVehicleAI();
        WRoadNav* nav = ai->GetDriveToNav();
        // At a junction the exit that best matches the heading: straight on round the loop.
        if (nav->GetNavMode() != kNavHeading)
            nav->SetNavMode(kNavHeading);
        if (!nav->IsValid())
            ai->ResetDriveToNav(0, false);
        ai->AdvanceDriveToNav(ai->GetLookAheadDistance(), ai->GetForwardVector(), false, false);
        ai->SetDriveToPoint(nav->GetPosition());
        ai->SetDesiredSpeed(CornerNear(ai->GetPosition()) ? kFpCornerSpeed : kFpSpeed);
        ai->RequestSteering();
        ai->RequestThrottle();
    }
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float) override { return GetVehicleAI() != nullptr; }
    void Notify(uint32_t) override {}

private:
    // The loop turns square at its four corners: no car takes that at 15 m/s inside a 7 m road,
    // so the action slows down within 35 m of one.
    static bool CornerNear(const bVector3& p)
    {
        for (const auto& c : kFpCorners) {
            const float dx = p.x - c[0], dz = p.z - c[1];
            if (dx * dx + dz * dz < 35.0f * 35.0f)
                return true;
        }
        return false;
    }
};
AIAction* MakeFpLapAction(AIActionParams* p) { return new FpLapAction(p); }

// Drives at a fixed point at 15 m/s (the unstuck run's point lies behind a wall).
bVector3 gFpPushPoint{0.0f, 0.0f, 0.0f};
class FpPushAction : public AIAction {
public:
    explicit FpPushAction(AIActionParams* p, const char* name = "AIFpPushAction") : AIAction(p, name, 0.5f) {}
    void Update(float) override
    {
        IVehicleAI* ai = GetVehicleAI();
        ai->SetDriveToPoint(gFpPushPoint);
        ai->SetDesiredSpeed(kFpSpeed);
        ai->RequestSteering();
        ai->RequestThrottle();
    }
    bool IsFinished() const override { return false; }
    void Begin(float) override {}
    void End(float) override {}
    bool CanRun(float) override { return GetVehicleAI() != nullptr; }
    void Notify(uint32_t) override {}
};
AIAction* MakeFpPushAction(AIActionParams* p) { return new FpPushAction(p); }

// The loop's streets of the run under way, for the road action below.
struct FpStreet;
const std::vector<FpStreet>* gFpRoads = nullptr;
bool FpOnRoad(const bVector3& p);

// Drives at the fixed point as the push action does, but like the race actions it can begin
// again only while the car is on a road (the first time anywhere: the run starts with the car
// already off the road, as a racer that has run off it).
class FpRoadPushAction : public FpPushAction {
public:
    explicit FpRoadPushAction(AIActionParams* p) : FpPushAction(p, "AIFpRoadPushAction") {}
    void Begin(float) override { begun = true; }
    bool CanRun(float) override
    {
        return GetVehicleAI() != nullptr && (!begun || FpOnRoad(GetVehicleAI()->GetPosition()));
    }

private:
    bool begun = false;
};
AIAction* MakeFpRoadPushAction(AIActionParams* p) { return new FpRoadPushAction(p); }

class FpLapGoal : public AIGoal {
public:
    explicit FpLapGoal(AIGoalParams* p) : AIGoal(p, "AIFpLapGoal") { AddAction("AIFpLapAction"); }
};
AIGoal* MakeFpLapGoal(AIGoalParams* p) { return new FpLapGoal(p); }

class FpPushGoal : public AIGoal {
public:
    explicit FpPushGoal(AIGoalParams* p) : AIGoal(p, "AIFpPushGoal")
    {
        AddAction("AIFpPushAction");
        AddAction("AIActionGetUnstuck");
    }
};
AIGoal* MakeFpPushGoal(AIGoalParams* p) { return new FpPushGoal(p); }

class FpRoadPushGoal : public AIGoal {
public:
    explicit FpRoadPushGoal(AIGoalParams* p) : AIGoal(p, "AIFpRoadPushGoal")
    {
        AddAction("AIFpRoadPushAction");
        AddAction("AIActionGetUnstuck");
    }
};
AIGoal* MakeFpRoadPushGoal(AIGoalParams* p) { return new FpRoadPushGoal(p); }


// The loop's eight straight streets, counter-clockwise from A, with their ends and half widths.
struct FpStreet {
    int segment;
    bVector3 from, to;
    float half;
};
// The loop's streets from corner to corner and through the junctions B and F: a street that ends
// at a junction runs to its middle (across a linked junction the link runs on in the line of the
// street).
std::vector<FpStreet> FpLoop(const nrtools::DemoSmallCityIds& ids)
{
    auto at = [](uint16_t node) { return WRoadNetwork::GetNode(node)->Position(); };
    const bVector3 b{ids.junctionB[0], at(ids.nodeB).y, ids.junctionB[1]};
    const bVector3 f{ids.junctionF[0], at(ids.nodeF).y, ids.junctionF[1]};
    const bVector3 points[] = {at(ids.nodeA), b, at(ids.nodeC), at(ids.nodeD), at(ids.nodeE), f,
                               at(ids.nodeG), at(ids.nodeH), at(ids.nodeA)};
    const uint16_t streets[] = {ids.ab, ids.bc, ids.cd, ids.de, ids.ef, ids.fg, ids.gh, ids.ha};
    std::vector<FpStreet> loop;
    for (size_t i = 0; i < std::size(streets); ++i)
        loop.push_back(FpStreet{int(streets[i]), points[i], points[i + 1],
                                aitest::RoadHalfWidth(*WRoadNetwork::GetSegment(streets[i]))});
    return loop;
}

// The street of the loop nearest to p (horizontally), and how far p lies inside its road edge
// (negative: outside).
struct FpSpot {
    int index = -1;
    float margin = -1e30f;
};
FpSpot FpNearest(const std::vector<FpStreet>& loop, const bVector3& p)
{
    FpSpot best;
    for (size_t i = 0; i < loop.size(); ++i) {
        const bVector3 a = loop[i].from, b = loop[i].to;
        const float ex = b.x - a.x, ez = b.z - a.z, l2 = ex * ex + ez * ez;
        const float t = std::fmin(1.0f, std::fmax(0.0f, ((p.x - a.x) * ex + (p.z - a.z) * ez) / l2));
        const float dx = p.x - (a.x + ex * t), dz = p.z - (a.z + ez * t);
        const float margin = loop[i].half - std::sqrt(dx * dx + dz * dz);
        if (margin > best.margin)
            best = FpSpot{int(i), margin};
    }
    return best;
}

bool FpOnRoad(const bVector3& p) { return gFpRoads != nullptr && FpNearest(*gFpRoads, p).margin >= 0.0f; }


// A wall (a barrier shape, not ground): a vertical face 3 m high across z in [z0, z1] at x,
// facing -x.
world_test::MeshDescription FpWall(float x, float z0, float z1)
{
    world_test::MeshDescription m;
    m.vertices = {{x, -1.0f, z0}, {x, 3.0f, z0}, {x, -1.0f, z1}, {x, 3.0f, z1}};
    m.triangles = {{0, 2, 1}, {1, 2, 3}};
    m.surfaces = {0x2222};
    m.shapeType = 2;
    return m;
}

class AIFullPhysicsLap : public ::testing::Test {
protected:
    void SetUp() override { physics.SetUp(); }
    void TearDown() override
    {
        gFpRoads = nullptr;
        delete vehicle;
        vehicle = nullptr;
        PhysicsObject::Garbage().DestroyAll();
        city.reset(); // the road network outlives the vehicle's navigators
        physics.TearDown();
    }
    // The demo player car as a racer at `at` facing `heading`, active, with the test AI driving
    // it under `mover` toward the goal `goal`.
    void MakeCar(const bVector3& at, const bVector3& heading, const char* mover, const char* goal)
    {
        VehicleParams params(&physics.requester, 3, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar), at, heading,
                             static_cast<const RideInfo*>(nullptr), 0);
        vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        ASSERT_NE(vehicle, nullptr) << params.resultFlags;
        vehicle->Activate();
        // The racer's own behaviours: the rigid body, the simple chassis and the racing engine.
        const BehaviorMechanics& m = GetBehaviorMechanics();
        ASSERT_NE(dynamic_cast<RBVehicle*>(vehicle->FindBehavior(m.rigidBody)), nullptr);
        ASSERT_NE(dynamic_cast<ChassisSimple*>(vehicle->FindBehavior(m.suspension)), nullptr);
        ASSERT_NE(dynamic_cast<EngineRacer*>(vehicle->FindBehavior(m.engine)), nullptr);
        Behavior* b = vehicle->FindBehavior(GetBehaviorMechanics().ai);
        ai = b != nullptr ? dynamic_cast<FpAI*>(b) : nullptr;
        ASSERT_NE(ai, nullptr) << "the racer's AI is the test's";
        ai->SetPerformance(50.0f, kFpTable);
        ai->SetMover(mover);
        ASSERT_NE(ai->GetMover(), nullptr);
        EXPECT_EQ(ai->GetMover()->GetKey(), UCrc32::HashString(mover));
        ai->SetGoal(UCrc32::HashString(goal));
        ASSERT_NE(ai->GetGoal(), nullptr);
    }
    void Tick() { physics.Tick(kFpDt); }
    int Gear() const
    {
        ITransmission* t = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(static_cast<const Sim::Object*>(vehicle)), &t);
        return t != nullptr ? t->GetGear() : -1;
    }
    // Laps the loop once under `mover`, checking every tick that the car stays inside the road.
    void Lap(const char* mover);
    // Inside the block, clear of its streets, the car faces a wall 2 m ahead of its nose and
    // drives at a point behind it (simple mover) until the AI has reversed and driven on again,
    // or 15 s.
    void RunIntoTheWall();
    struct WallRun {
        int detectedTick = -1, reverseTicks = 0, reverseGearTicks = 0, fullGasTicks = 0;
        bool recovered = false;
        float stuckX = 0.0f, backedTo = 1e30f, pressed = -1e30f, slowest = 1e30f;
    } wall;

    static constexpr float kFpTable[10] = {6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1};
    Behavior::Factory::Prototype aiPrototype{"AIVehicleRacecar", &FpAI::Create};
    AIGoal::Factory::Prototype lapGoal{"AIFpLapGoal", &MakeFpLapGoal};
    AIGoal::Factory::Prototype pushGoal{"AIFpPushGoal", &MakeFpPushGoal};
    AIAction::Factory::Prototype lapAction{"AIFpLapAction", &MakeFpLapAction};
    AIAction::Factory::Prototype pushAction{"AIFpPushAction", &MakeFpPushAction};
    AIGoal::Factory::Prototype roadPushGoal{"AIFpRoadPushGoal", &MakeFpRoadPushGoal};
    AIAction::Factory::Prototype roadPushAction{"AIFpRoadPushAction", &MakeFpRoadPushAction};
    aitest::FullPhysicsWorld physics;
    std::unique_ptr<aitest::SmallCityScope> city;
    PVehicle* vehicle = nullptr;
    FpAI* ai = nullptr;
};

void AIFullPhysicsLap::Lap(const char* mover)
{
    city = std::make_unique<aitest::SmallCityScope>();
    physics.LoadGround();
    const std::vector<FpStreet> loop = FpLoop(city->ids);
    // Eastbound in the street lane along z = 0, just past corner A.
    MakeCar(bVector3{30.0f, 1.0f, -city->ids.streetLane}, bVector3{1, 0, 0}, mover, "AIFpLapGoal");
    if (HasFatalFailure())
        return;
    EXPECT_EQ(vehicle->GetActivationState(), 1) << "full physics";
    // The streets in the order the car reaches them, from the first.
    std::vector<int> order;
    float travelled = 0.0f, fastest = 0.0f;
    // The slowest speed on the loop's straights, far from every corner, and how long it was there.
    float slowestStraight = 1e30f;
    int straightTicks = 0;
    bVector3 last = vehicle->GetPosition();
    const int maxTicks = int(1.6f * 1000.0f / kFpSpeed / kFpDt);
    bool home = false; // back at corner A, the lap's start street ahead
    for (int tick = 0; tick < maxTicks && !home; ++tick) {
        Tick();
        const bVector3 p = vehicle->GetPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        const FpSpot spot = FpNearest(loop, p);
        ASSERT_GE(spot.margin, 0.0f) << "off the road at " << p.x << ", " << p.z << " at tick " << tick << " on "
                                     << loop[size_t(spot.index)].segment;
        if (order.empty() || order.back() != spot.index)
            order.push_back(spot.index);
        const float dx = p.x - last.x, dz = p.z - last.z;
        travelled += std::sqrt(dx * dx + dz * dz);
        fastest = std::fmax(fastest, std::sqrt(dx * dx + dz * dz) / kFpDt);
        float nearestCorner = 1e30f;
        for (const auto& c : kFpCorners)
            nearestCorner = std::fmin(nearestCorner, std::hypot(p.x - c[0], p.z - c[1]));
        if (nearestCorner > 80.0f) {
            slowestStraight = std::fmin(slowestStraight, std::sqrt(dx * dx + dz * dz) / kFpDt);
            ++straightTicks;
        }
        last = p;
        EXPECT_EQ(vehicle->GetActivationState(), 1);
        // South along x = 0 and within 5 m of corner A (where the link street leaves the loop).
        home = order.size() == 8 && spot.index == 7 && p.z < 5.0f;
    }
    // Round the loop counter-clockwise, street after street, back to where it started.
    ASSERT_TRUE(home) << "travelled " << travelled << " m in " << physics.ticks << " ticks, " << order.size() << " streets";
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], int(i)) << i;
    EXPECT_GT(travelled, 950.0f);
    // At about the speed it was asked for, and on average at least half of it (the corners
    // are taken slowly).
    EXPECT_LT(fastest, kFpSpeed * 1.15f);
    // Where the road allows it, 45 m on from a corner's slow stretch, the car holds the speed.
    EXPECT_GT(straightTicks, 10 * 60) << "the lap's straights";
    EXPECT_GT(slowestStraight, kFpSpeed * 0.9f) << "on a straight, far from every corner";
    EXPECT_GT(travelled / (float(physics.ticks) * kFpDt), kFpSpeed * 0.5f);
    EXPECT_GT(ai->thinks, physics.ticks / 60);
}

void AIFullPhysicsLap::RunIntoTheWall()
{
    city = std::make_unique<aitest::SmallCityScope>();
    physics.LoadGround({FpWall(kFpWallX, 130.0f, 170.0f)});
    gFpPushPoint = bVector3{280.0f, 0.0f, 150.0f};
    MakeCar(bVector3{220.0f, 1.0f, 150.0f}, bVector3{1, 0, 0}, "AIMoverSimple", "AIFpPushGoal");
    if (HasFatalFailure())
        return;
    const uint32_t unstuck = UCrc32::HashString("AIActionGetUnstuck");
    const uint32_t push = UCrc32::HashString("AIFpPushAction");
    for (int tick = 0; tick < 900 && !wall.recovered; ++tick) {
        Tick();
        const bVector3 p = vehicle->GetPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        ASSERT_LT(p.x, kFpWallX) << "through the wall at tick " << tick;
        wall.pressed = std::fmax(wall.pressed, p.x + 2.2f);
        uint32_t action = 0;
        ai->GetGoal()->GetCurrentActionName(&action);
        if (action == unstuck) {
            if (wall.reverseTicks == 0)
                wall.stuckX = p.x, wall.detectedTick = tick;
            ++wall.reverseTicks;
            EXPECT_TRUE(ai->IsReversing());
            wall.reverseGearTicks += Gear() == 0 ? 1 : 0;
            wall.fullGasTicks += ai->GetControlGas() == 1.0f ? 1 : 0;
            wall.backedTo = std::fmin(wall.backedTo, p.x);
            wall.slowest = std::fmin(wall.slowest, vehicle->GetSpeed());
        } else if (wall.reverseTicks > 0) {
            EXPECT_EQ(action, push);
            wall.recovered = true;
        }
    }
}

TEST_F(AIFullPhysicsLap, ThePidMoverLapsTheLoopInsideTheRoad) { Lap("AIMoverPid"); }

TEST_F(AIFullPhysicsLap, TheSimpleMoverLapsTheLoopInsideTheRoad) { Lap("AIMoverSimple"); }

// What the AI does for a car driven into a wall: the car pushes on full gas without getting
// anywhere, the goal's "AIActionGetUnstuck" takes over, shifts into reverse and gives full gas for
// the reverse time; when that runs out the car is in first gear again and the goal's driving
// action is back.
TEST_F(AIFullPhysicsLap, ACarDrivenIntoAWallReversesForTheReverseTimeAndDrivesOnAgain)
{
    RunIntoTheWall();
    if (HasFatalFailure())
        return;
    ASSERT_GT(wall.reverseTicks, 0) << "never detected stuck; nearest the wall " << wall.pressed;
    EXPECT_GT(wall.pressed, kFpWallX - 3.0f) << "it pushed up to the wall";
    // Detected after the stuck limit (1.5 s) of pushing, at the second window: the first one
    // ends while the car still rolls up to the wall.
    EXPECT_GE(wall.detectedTick, int(AIActionGetUnstuck::kLimit / kFpDt));
    EXPECT_LE(wall.detectedTick, int(3.0f * AIActionGetUnstuck::kLimit / kFpDt) + 60);
    // In reverse gear with full gas throughout, for the reverse time (2 s, counted by the thinks).
    EXPECT_EQ(wall.reverseGearTicks, wall.reverseTicks);
    EXPECT_EQ(wall.fullGasTicks, wall.reverseTicks);
    EXPECT_NEAR(float(wall.reverseTicks) * kFpDt, AIActionGetUnstuck::kReverseTime, 0.5f);
    ASSERT_TRUE(wall.recovered);
    EXPECT_FALSE(ai->IsReversing());
    for (int t = 0; t < 30; ++t)
        Tick();
    EXPECT_EQ(Gear(), 2) << "first gear again";
}

// The same run: in reverse gear the car backs away from the wall, rolling backward.
TEST_F(AIFullPhysicsLap, ACarDrivenIntoAWallBacksAwayFromIt)
{
    RunIntoTheWall();
    if (HasFatalFailure())
        return;
    ASSERT_GT(wall.reverseTicks, 0);
    EXPECT_LT(wall.backedTo, wall.stuckX - 0.5f) << "backed from " << wall.stuckX;
    EXPECT_LT(wall.slowest, -0.3f) << "rolling backward";
}

// A car off the road, inside the block, that drives into a wall on its way to a point behind it,
// with a driving action that can begin only on a road (as the race actions): once the reverse is
// over nothing else can take over, and the unstuck action stays current. It makes for the road,
// not for the point behind the wall again: the car reaches the loop's north street, 50 m away,
// without meeting the wall a second time, and the driving action is back.
TEST_F(AIFullPhysicsLap, ACarStuckOffTheRoadMakesForTheRoadOnceItHasReversed)
{
    city = std::make_unique<aitest::SmallCityScope>();
    physics.LoadGround({FpWall(kFpWallX, 130.0f, 170.0f)});
    const std::vector<FpStreet> loop = FpLoop(city->ids);
    gFpRoads = &loop;
    gFpPushPoint = bVector3{280.0f, 0.0f, 150.0f};
    MakeCar(bVector3{220.0f, 1.0f, 150.0f}, bVector3{1, 0, 0}, "AIMoverSimple", "AIFpRoadPushGoal");
    if (HasFatalFailure())
        return;
    const uint32_t drive = UCrc32::HashString("AIFpRoadPushAction");
    int reverses = 0, reachedAt = -1;
    bool wasReversing = false, driving = false;
    bVector3 reached{};
    for (int tick = 0; tick < 25 * 60 && !driving; ++tick) {
        Tick();
        const bVector3 p = vehicle->GetPosition();
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        ASSERT_LT(p.x, kFpWallX) << "through the wall at tick " << tick;
        const bool reversing = ai->IsReversing();
        reverses += reversing && !wasReversing ? 1 : 0;
        wasReversing = reversing;
        if (reverses > 0 && reachedAt < 0 && FpOnRoad(p))
            reachedAt = tick, reached = p;
        uint32_t action = 0;
        ai->GetGoal()->GetCurrentActionName(&action);
        driving = reverses > 0 && action == drive;
    }
    const bVector3 p = vehicle->GetPosition();
    ASSERT_GT(reverses, 0) << "never stuck against the wall";
    ASSERT_GE(reachedAt, 0) << "never back on a road: at " << p.x << ", " << p.z << " after " << reverses
                            << " reverse(s)";
    EXPECT_EQ(reverses, 1) << "back into the wall";
    EXPECT_EQ(FpNearest(loop, reached).index, 4) << "the north street, the nearest: " << reached.x << ", " << reached.z;
    EXPECT_TRUE(driving) << "the driving action did not take over on the road";
}

} // namespace aifplap
