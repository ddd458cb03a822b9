// The police helicopter's AI: the one-helicopter registration, its duties' goals, the flight-time
// budget and the forced exit, its sight test, the drive step's terrain and vertical demand, and
// the flying actions (the exit flight's phases and end, the exit goal's removal of the AI).
#include "game/ai/AIActionsHeli.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIGoalsHeli.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicleHelicopter.h"
#include "game/core/UCrc32.h"
#include "game/core/util/SimRandom.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/SimpleChopper.h"
#include "game/world/WRoadNav.h"
#include "game/ai/AIPursuit.h"
#include "game/engine/events/PellianSystem.h"
#include "game/ai/AICopManager.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIPursuitTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

uint32_t HeliKey(const char* name) { return UCrc32::HashString(name); }

// The flight model as the AI sets it: the desired velocity, facing and brake, with fixed limits
// and horizontal axes.
struct HeliTestChopper : ISimpleChopper {
    explicit HeliTestChopper(UCOM::Object* owner) : ISimpleChopper(owner) {}
    void SetDesiredVelocity(const bVector3& v) override { velocity = v; }
    bVector3 GetDesiredVelocity() const override { return velocity; }
    void SetFullAuthority(bool on) override { brake = on; }
    void SetDesiredFacing(const bVector3& f) override { facing = f; }
    bVector3 GetDesiredFacing() const override { return facing; }
    float GetMaxAcceleration() const override { return 12.0f; }
    float GetMinAcceleration() const override { return 4.0f; }
    float GetBrakeAcceleration() const override { return 8.0f; }
    float GetVelocityGain() const override { return 1.0f; }
    bVector3 GetPosition() const override { return bVector3{0, 0, 0}; }
    bVector3 GetRightAxis() const override { return bVector3{1, 0, 0}; }
    bVector3 GetForwardAxis() const override { return bVector3{0, 0, 1}; }
    bVector3 GetUpAxis() const override { return bVector3{0, 1, 0}; }
    bVector3 velocity{0, 0, 0}, facing{0, 0, 0};
    bool brake = false;
};

struct HeliTestCar : coptest::Car {
    HeliTestCar() : chopper(Table()) { vehicle.vehicleClass = HeliKey("CHOPPER"); }
    HeliTestChopper chopper;
};

// Ground at a fixed height everywhere (or nowhere), with the sight casts of coptest::SightWorld;
// where a building stands (its box from x0 to x1 and z0 to z1 up to its roof), a ray from above
// its roof meets the roof.
struct HeliGroundWorld : coptest::SightWorld {
    bool FindGround(const bVector3& from, float* height, bVector3* normal) override
    {
        ++groundAsks;
        if (!hasGround)
            return false;
        *height = groundHeight;
        if (normal != nullptr)
            *normal = groundNormal;
        const Building& b = building;
        if (b.roof > groundHeight && from.y > b.roof && from.x > b.x0 && from.x < b.x1 && from.z > b.z0 && from.z < b.z1) {
            *height = b.roof;
            if (normal != nullptr)
                *normal = bVector3{0.0f, 1.0f, 0.0f};
        }
        return true;
    }
    struct Building {
        float x0 = 0, x1 = 0, z0 = 0, z1 = 0, roof = -1000.0f;
    };
    bool hasGround = true;
    float groundHeight = 0.0f;
    bVector3 groundNormal{0.0f, 1.0f, 0.0f};
    Building building;
    int groundAsks = 0;
};

// A pursuit that has no level record.
struct HeliBarePursuit : IPursuit {
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
};

class HeliFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        heli = new HeliTestCar;
        player = new coptest::PerpCar;
        heli->body.position = bVector3{0.0f, 40.0f, 0.0f};
        player->body.position = bVector3{0.0f, 0.0f, 500.0f};
        AITarget::RegisterTargetable(player);
        local = std::make_unique<coptest::LocalPlayer>(player);
    }
    void TearDown() override
    {
        ai.reset();
        local.reset();
        AITarget::UnregisterTargetable(player);
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    AIVehicleHelicopter* Make()
    {
        static const BehaviorCustomParams custom{};
        const uint32_t key = HeliKey("AIVehicleHelicopter");
        const BehaviorParams params{custom, heli, key, GetBehaviorMechanics().ai};
        ai.reset();
        ai.reset(dynamic_cast<AIVehicleHelicopter*>(Behavior::Factory::CreateInstance(key, params)));
        if (ai)
            heli->vehicle.ai = ai.get();
        return ai.get();
    }
    uint32_t GoalKey() const
    {
        uint32_t key = 0;
        ai->GetGoalKey(&key);
        return key;
    }

    HeliGroundWorld world;
    ScopedSeam<IWorld> worldSeam{&world};
    ai_standins::RecordingGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    HeliTestCar* heli = nullptr;
    coptest::PerpCar* player = nullptr;
    std::unique_ptr<coptest::LocalPlayer> local;
    std::unique_ptr<AIVehicleHelicopter> ai;
};

// ---- the one helicopter ----

TEST_F(HeliFixture, TheFactoryMakesTheHelicopterWhichRegistersItselfUntilItGoes)
{
    EXPECT_EQ(AIVehicleHelicopter::Instance(), nullptr);
    ASSERT_NE(Make(), nullptr);
    EXPECT_EQ(AIVehicleHelicopter::Instance(), ai.get());
    EXPECT_TRUE(AIVehicleHelicopter::Exists());
    IAIHelicopter* found = FindOn<IAIHelicopter>(heli->Table());
    EXPECT_EQ(found, static_cast<IAIHelicopter*>(ai.get()));
    EXPECT_EQ(ai->GetChopper(), &heli->chopper);
    EXPECT_FALSE(ai->CanUseSimplePhysics());
    EXPECT_FALSE(ai->WantsSimplePhysics());
    ai.reset();
    EXPECT_EQ(AIVehicleHelicopter::Instance(), nullptr);
}

// ---- duties ----

TEST_F(HeliFixture, EachDutyGivesItsHelicopterGoalOrNone)
{
    ASSERT_NE(Make(), nullptr);
    ai->StartPatrol();
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliPatrol"));
    ASSERT_NE(ai->GetGoal(), nullptr);
    EXPECT_STREQ(ai->GetGoal()->GetCurrentActionNameText(), "AIActionHeliPatrol");

    // The duties a helicopter does not do leave the goal as it is.
    ai->StartInvestigateAt(bVector3{1, 2, 3});
    ai->StartSearch();
    ai->StartHeadOnRam();
    ai->StartSpeedTrap();
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliPatrol"));
    EXPECT_FALSE(ai->IsInPursuit());

    ai->StartPursuit(nullptr, player);
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliPursuit"));
    EXPECT_TRUE(ai->IsInPursuit());
    EXPECT_TRUE(heli->vehicle.TestLightFlags(0xF000));
    ASSERT_NE(ai->GetGoal(), nullptr);
    EXPECT_STREQ(ai->GetGoal()->GetCurrentActionNameText(), "AIActionHeliPursuit");

    ai->StartFlee();
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliExit"));
    EXPECT_FALSE(heli->vehicle.TestLightFlags(0xF000));

    // The road-block goal has no class: the helicopter is left without a goal.
    ai->StartRoadBlock();
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliRoadBlock"));
    EXPECT_EQ(ai->GetGoal(), nullptr);
}

// ---- flight time ----

TEST_F(HeliFixture, AHelicopterWithoutALevelRecordGets120SecondsAndExitsOnceAtZero)
{
    ASSERT_NE(Make(), nullptr);
    EXPECT_FLOAT_EQ(ai->GetFlightTime(), AIVehicleHelicopter::kInitialFlightTime);
    ai->ResetFlightTime();
    EXPECT_FLOAT_EQ(ai->GetFlightTime(), 120.0f);

    HeliBarePursuit pursuit;
    ai->SetPursuit(&pursuit);
    ai->SetFlightTime(3.0f);
    ai->ResetFlightTime();
    EXPECT_FLOAT_EQ(ai->GetFlightTime(), 120.0f);

    ai->StartPursuit(nullptr, player);
    ai->SetFlightTime(0.3f);
    ai->Think(0.125f);
    ai->Think(0.125f);
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliPursuit"));
    ai->Think(0.125f);
    EXPECT_EQ(ai->GetFlightTime(), 0.0f);
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliExit"));
    const AIGoal* exit = ai->GetGoal();
    ASSERT_NE(exit, nullptr);
    // Later thinks keep the same exit goal (it is not made again) and the time at 0.
    for (int i = 0; i < 10; ++i)
        ai->Think(0.125f);
    EXPECT_EQ(ai->GetGoal(), exit);
    EXPECT_EQ(ai->GetFlightTime(), 0.0f);
    ai->SetPursuit(nullptr);
}

TEST_F(HeliFixture, OutOfPursuitNearThePlayerTheHelicopterPatrols)
{
    ASSERT_NE(Make(), nullptr);
    ai->StartRoadBlock(); // the road-block goal, which no class makes
    player->body.position = bVector3{81.0f, 0.0f, 0.0f};
    ai->Think(0.125f);
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliRoadBlock"));
    // Height does not count: 79 m away horizontally, 40 m below. The helicopter takes its own
    // patrol goal, never the cars'.
    player->body.position = bVector3{79.0f, 0.0f, 0.0f};
    ai->Think(0.125f);
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliPatrol"));
    // A pursuing helicopter keeps its goal.
    ai->StartPursuit(nullptr, player);
    ai->Think(0.125f);
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliPursuit"));
}

// ---- sight ----

struct HeliSightCase {
    const char* name;
    bVector3 target;
    bool inPursuit;
    bool seen;
};

TEST_F(HeliFixture, SightDependsOnRangeDirectionAndPursuit)
{
    heli->body.position = bVector3{0.0f, 0.0f, 0.0f};
    heli->body.forward = bVector3{0.0f, 0.0f, 1.0f};
    HeliBarePursuit pursuit;
    const HeliSightCase cases[] = {
        {"60 m behind", {0, 0, -60}, false, true},
        {"75 m behind", {0, 0, -75}, false, true},
        {"200 m behind", {0, 0, -200}, false, false},
        {"200 m ahead", {0, 0, 200}, false, true},
        {"200 m behind, pursuing", {0, 0, -200}, true, true},
        {"249 m ahead", {0, 0, 249}, false, true},
        {"250 m ahead", {0, 0, 250}, false, false},
        {"260 m behind, pursuing", {0, 0, -260}, true, false},
    };
    for (const HeliSightCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_unique<AIVehicleHelicopter>(
            BehaviorParams{BehaviorCustomParams{}, heli, HeliKey("AIVehicleHelicopter"), GetBehaviorMechanics().ai});
        fresh->SetPursuit(c.inPursuit ? &pursuit : nullptr);
        player->body.position = c.target;
        AITarget target(heli);
        target.SetTarget(player);
        EXPECT_EQ(fresh->CanSeeTarget(target), c.seen);
        fresh->SetPursuit(nullptr);
    }
}

TEST_F(HeliFixture, ALostTargetIsFollowedNearWhereItWasLastSeenUnlessItHides)
{
    ASSERT_NE(Make(), nullptr);
    heli->body.position = bVector3{0.0f, 0.0f, 0.0f};
    player->body.position = bVector3{0.0f, 0.0f, 100.0f};
    AITarget target(heli);
    target.SetTarget(player);
    ASSERT_TRUE(ai->CanSeeTarget(target));
    // The line of sight is blocked now: near the last sighting it is still seen, farther not.
    world.hits = true;
    player->body.position = bVector3{10.0f, 0.0f, 110.0f};
    target.Update();
    EXPECT_TRUE(ai->CanSeeTarget(target));
    player->body.position = bVector3{25.0f, 0.0f, 100.0f};
    target.Update();
    EXPECT_FALSE(ai->CanSeeTarget(target));

    // Hidden from helicopters: a blocked sight fails; the next test fails at once, even in clear
    // view and before any ray is cast.
    struct HidingPerp : coptest::Perpetrator {
        using coptest::Perpetrator::Perpetrator;
        bool IsHiddenFromHelicopter() const override { return true; }
    };
    auto hider = std::make_unique<coptest::Car>();
    HidingPerp hiding(hider->Table());
    AITarget::RegisterTargetable(hider.get());
    hider->body.position = bVector3{0.0f, 0.0f, 100.0f};
    AITarget hidden(heli);
    hidden.SetTarget(hider.get());
    EXPECT_FALSE(ai->CanSeeTarget(hidden));
    EXPECT_TRUE(ai->IsHiddenLatched());
    world.hits = false;
    const size_t casts = world.casts.size();
    EXPECT_FALSE(ai->CanSeeTarget(hidden));
    EXPECT_EQ(world.casts.size(), casts);
    AITarget::UnregisterTargetable(hider.get());
}

// ---- drive ----

TEST_F(HeliFixture, WithoutGroundUnderThePredictedPositionTheAimIs50mHigher)
{
    ASSERT_NE(Make(), nullptr);
    heli->body.position = bVector3{0.0f, 50.0f, 0.0f};
    ai->SetDriveToPoint(bVector3{100.0f, 50.0f, 0.0f});
    ai->SetDesiredSpeed(30.0f);
    ai->SetLookAtPoint(bVector3{100.0f, 50.0f, 0.0f});

    world.hasGround = true;
    ai->Drive(0.01f);
    EXPECT_NEAR(heli->chopper.velocity.y, 0.0f, 1e-4f);
    EXPECT_NEAR(heli->chopper.velocity.x, 30.0f, 1e-3f); // m scaled to the desired speed over |m|
    EXPECT_FLOAT_EQ(heli->chopper.facing.x, 100.0f);
    EXPECT_FALSE(heli->chopper.brake);

    world.hasGround = false;
    ai->Drive(0.01f);
    // dy = 50 is beyond the near bands: it is the vertical demand itself.
    EXPECT_NEAR(heli->chopper.velocity.y, 50.0f, 1e-3f);
}

struct HeliVerticalCase {
    float dy;
    float targetVy;
    float demand;
};

TEST_F(HeliFixture, TheVerticalDemandFollowsTheHeightBands)
{
    ASSERT_NE(Make(), nullptr);
    world.groundHeight = -1000.0f;
    const HeliVerticalCase cases[] = {
        {3.0f, 0.0f, 15.0f},  {6.9f, 0.0f, 34.5f},  {7.0f, 0.0f, 7.0f},   {-2.0f, 0.0f, -40.0f},
        {-5.0f, 0.0f, -5.0f}, {-10.0f, 0.0f, -10.0f},
    };
    for (const HeliVerticalCase& c : cases) {
        SCOPED_TRACE(c.dy);
        heli->body.position = bVector3{0.0f, 50.0f, 0.0f};
        heli->body.velocity = bVector3{0.0f, 0.0f, 0.0f};
        ai->SetDriveToPoint(bVector3{0.0f, 50.0f + c.dy, 0.0f});
        ai->Drive(0.01f);
        EXPECT_NEAR(heli->chopper.velocity.y, c.demand, 1e-3f);
    }
}

TEST_F(HeliFixture, GroundAboveTheAimRaisesIt)
{
    ASSERT_NE(Make(), nullptr);
    bVector3 point{0.0f, 2.0f, 0.0f};
    world.groundHeight = 10.0f;
    EXPECT_TRUE(ai->ClampAboveTerrain(&point));
    EXPECT_FLOAT_EQ(point.y, 15.0f);
    point.y = 40.0f;
    EXPECT_TRUE(ai->ClampAboveTerrain(&point));
    EXPECT_FLOAT_EQ(point.y, 40.0f);
    world.hasGround = false;
    point.y = 2.0f;
    EXPECT_FALSE(ai->ClampAboveTerrain(&point));
    EXPECT_FLOAT_EQ(point.y, 2.0f);
}

// A building beside a hovering helicopter raises its aim over the roof when the building stands
// within the rotor's reach of it, whichever side it stands on; one farther off, or a roof well below
// the flight, leaves the aim where it was. (Only the ground under the centre was looked at: a
// helicopter beside a tall building saw the street and hovered with its rotor in the wall.)
TEST_F(HeliFixture, ABuildingWithinTheRotorsReachRaisesTheAimOverItsRoof)
{
    ASSERT_NE(Make(), nullptr);
    struct Case {
        const char* name;
        HeliGroundWorld::Building building;
        float flyingAt; // the helicopter's height
        bool raised;
    };
    const Case cases[] = {
        {"a wall 4 m east", {4.0f, 16.0f, -6.0f, 6.0f, 30.0f}, 20.0f, true},
        {"a wall 4 m south", {-6.0f, 6.0f, -16.0f, -4.0f, 30.0f}, 20.0f, true},
        {"a corner 4 m north-west both ways", {-16.0f, -4.0f, 4.0f, 16.0f, 30.0f}, 20.0f, true},
        {"a wall 9 m east", {9.0f, 21.0f, -6.0f, 6.0f, 30.0f}, 20.0f, false},
        {"a roof 12 m below the flight", {4.0f, 16.0f, -6.0f, 6.0f, 30.0f}, 42.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.groundHeight = 0.0f;
        world.groundNormal = bVector3{0.0f, 1.0f, 0.0f};
        world.building = c.building;
        const bVector3 p{0.0f, c.flyingAt, 0.0f};
        heli->body.position = p;
        heli->body.velocity = bVector3{0.0f, 0.0f, 0.0f};
        bVector3 aim{0.0f, c.flyingAt, -30.0f};
        bVector3 push{0.0f, 0.0f, 0.0f};
        ASSERT_TRUE(ai->AvoidTerrain(p, p, p, &aim, &push));
        if (c.raised)
            EXPECT_GE(aim.y, c.building.roof + AIVehicleHelicopter::kGroundClearance);
        else
            EXPECT_FLOAT_EQ(aim.y, c.flyingAt);
    }
}

// A helicopter coming down on the ground is turned up the slope's way: on flat ground straight up
// over its course, neither pushed sideways nor sped up; on a slope it heads into, also along the
// slope's contour, still at its own speed. (Flat ground pushed every low flight west and sped it
// up a few percent a step: a helicopter near the suspect was flung off at 200 m/s.)
TEST_F(HeliFixture, NearTheGroundTheFlightIsTurnedUpAtItsOwnSpeed)
{
    ASSERT_NE(Make(), nullptr);
    struct Case {
        const char* name;
        bVector3 normal;   // the ground's
        bVector3 velocity; // the helicopter's, coming down on it
        float sideways;    // the velocity's expected x after the step (flat) or its |z| at least
    };
    const float slope = std::sqrt(0.5f);
    const Case cases[] = {
        {"flat ground, flying south", {0.0f, 1.0f, 0.0f}, {0.0f, -8.0f, -25.0f}, 0.0f},
        {"flat ground, flying east", {0.0f, 1.0f, 0.0f}, {25.0f, -8.0f, 0.0f}, 0.0f},
        {"a slope rising to the west, flying west into it", {slope, slope, 0.0f}, {-25.0f, -8.0f, 0.0f}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.groundHeight = 0.0f;
        world.groundNormal = c.normal;
        heli->body.position = bVector3{0.0f, 6.0f, 0.0f};
        heli->body.velocity = c.velocity;
        const bVector3 ahead = c.velocity * (100.0f / std::sqrt(bDot(c.velocity, c.velocity)));
        ai->SetDriveToPoint(bVector3{ahead.x, 20.0f, ahead.z});
        ai->SetLookAtPoint(bVector3{ahead.x, 20.0f, ahead.z});
        ai->SetDesiredSpeed(30.0f);
        ai->Drive(1.0f / 60.0f);
        const bVector3 v = heli->body.velocity;
        EXPECT_NEAR(std::sqrt(bDot(v, v)), std::sqrt(bDot(c.velocity, c.velocity)), 1e-3f) << "sped up";
        EXPECT_GT(v.y, c.velocity.y) << "not turned up";
        if (c.sideways == 0.0f) {
            // Over its own course: nothing across it.
            const float across = c.velocity.x * v.z - c.velocity.z * v.x;
            EXPECT_NEAR(across, 0.0f, 1e-2f) << "pushed sideways: " << v.x << ", " << v.z;
            EXPECT_NEAR(heli->chopper.velocity.x * c.velocity.z - heli->chopper.velocity.z * c.velocity.x, 0.0f, 1e-2f)
                << "the flight's demand pushed sideways";
        } else {
            EXPECT_GE(std::fabs(v.z), c.sideways) << "not turned along the slope";
        }
    }
}

TEST_F(HeliFixture, TrackedVelocityIsSmoothedAndTheApproachSpeedFollowsTheDistance)
{
    ASSERT_NE(Make(), nullptr);
    ai->TrackVelocity(bVector3{10.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(ai->GetTargetVelocity().x, 1.0f);
    ai->TrackVelocity(bVector3{10.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(ai->GetTargetVelocity().x, 1.9f);
    const std::pair<float, float> table[] = {{301.0f, 40.0f}, {300.0f, 20.0f}, {31.0f, 20.0f},
                                             {30.0f, -5.0f},  {16.0f, -5.0f},  {15.0f, -15.0f}};
    for (const auto& [d, speed] : table)
        EXPECT_EQ(AIVehicleHelicopter::ApproachSpeed(d), speed) << d;
    EXPECT_FLOAT_EQ(AIVehicleHelicopter::ClosingSpeed(bVector3{10, 0, 0}, bVector3{0, 0, 0}, bVector3{5, 9, 0}), 10.0f);
    EXPECT_FLOAT_EQ(AIVehicleHelicopter::ClosingSpeed(bVector3{-10, 0, 0}, bVector3{0, 0, 0}, bVector3{5, 0, 0}), -5.0f);
}

// ---- the exit ----

struct HeliExitCase {
    const char* name;
    bVector3 relative; // helicopter minus player; the player faces +z
    bool finished;
};

TEST_F(HeliFixture, TheExitFinishesOnlyFarBehindAndHighAboveThePlayer)
{
    ASSERT_NE(Make(), nullptr);
    player->body.position = bVector3{0.0f, 0.0f, 0.0f};
    player->body.flatFrame = true;
    ai->StartFlee();
    AIGoal* goal = ai->GetGoal();
    ASSERT_NE(goal, nullptr);
    auto* exit = dynamic_cast<AIActionHeliExit*>(goal->GetCurrentAction());
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->GetPhase(), 0);
    EXPECT_FLOAT_EQ(exit->GetExitPoint().y, 140.0f); // its own position (no road) raised by 100

    heli->body.position = bVector3{0.0f, 14.0f, 0.0f};
    exit->Update(0.125f);
    EXPECT_EQ(exit->GetPhase(), 0);
    heli->body.position = bVector3{0.0f, 16.0f, 0.0f};
    exit->Update(0.125f);
    EXPECT_EQ(exit->GetPhase(), 1);
    EXPECT_FLOAT_EQ(exit->GetExitPoint().z, 85.0f);
    EXPECT_FLOAT_EQ(exit->GetExitPoint().y, 100.0f);
    EXPECT_EQ(ai->GetDriveFlags(), 7u);
    EXPECT_FLOAT_EQ(ai->GetDesiredSpeed(), 100.0f);
    // Flying to the player's left (velocity against its right axis): t = 3.
    heli->body.velocity = bVector3{-1.0f, 0.0f, 0.0f};
    exit->Update(0.125f);
    EXPECT_EQ(exit->GetPhase(), 2);
    EXPECT_FLOAT_EQ(exit->GetExitPoint().x, -600.0f);
    EXPECT_FLOAT_EQ(exit->GetExitPoint().z, -200.0f);
    EXPECT_FLOAT_EQ(exit->GetExitPoint().y, 105.0f);

    const HeliExitCase cases[] = {
        {"far behind and high", {0, 150, -160}, true},
        {"ahead", {0, 150, 160}, false},
        {"only 100 m up", {0, 100, -250}, false},
        {"within 200 m", {0, 101, -150}, false},
        {"just beyond 200 m", {0, 101, -180}, true},
    };
    for (const HeliExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        heli->body.position = c.relative;
        EXPECT_EQ(exit->IsFinished(), c.finished);
    }
}

TEST_F(HeliFixture, AFinishedExitDeactivatesTheAI)
{
    ASSERT_NE(Make(), nullptr);
    player->body.position = bVector3{0.0f, 0.0f, 0.0f};
    player->body.flatFrame = true;
    heli->body.position = bVector3{0.0f, 20.0f, 0.0f};
    ai->StartFlee();
    ASSERT_NE(ai->GetGoal(), nullptr);
    ai->GetGoal()->Update(0.125f); // phase 1
    ai->GetGoal()->Update(0.125f); // phase 2
    EXPECT_EQ(GoalKey(), HeliKey("AIGoalHeliExit"));
    heli->body.position = bVector3{0.0f, 150.0f, -300.0f};
    ai->GetGoal()->Update(0.125f);
    EXPECT_EQ(ai->GetGoal(), nullptr);
    EXPECT_EQ(GoalKey(), 0u);
}

// ---- the pursuit action ----

TEST_F(HeliFixture, ThePursuitFollowsAStoppedPlayerAheadAndFinishesAfter100Seconds)
{
    ASSERT_NE(Make(), nullptr);
    player->body.position = bVector3{0.0f, 0.0f, 0.0f};
    player->body.flatFrame = true;
    heli->body.position = bVector3{0.0f, 40.0f, -60.0f};
    ai->StartPursuit(nullptr, player);
    ASSERT_NE(ai->GetGoal(), nullptr);
    auto* chase = dynamic_cast<AIActionHeliPursuit*>(ai->GetGoal()->GetCurrentAction());
    ASSERT_NE(chase, nullptr);
    EXPECT_EQ(chase->GetMode(), AIActionHeliPursuit::kRoad);
    // A stopped player: the road mode drops to following 50 m ahead of it, 22 m up.
    chase->Update(0.125f);
    EXPECT_EQ(chase->GetMode(), AIActionHeliPursuit::kFollow);
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->z, 50.0f);
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->y, 22.0f);
    EXPECT_FLOAT_EQ(ai->GetLookAtPoint().z, 50.0f);
    EXPECT_EQ(ai->GetDriveFlags(), 7u);
    // Without a pursuit that allows it no swoop starts, however long the timer has run down.
    chase->SetSwoopTimer(-20.0f);
    heli->body.forward = bVector3{0.0f, 0.0f, 1.0f};
    chase->Update(0.125f);
    EXPECT_EQ(chase->GetMode(), AIActionHeliPursuit::kFollow);
    EXPECT_FALSE(chase->PursuitAllowsSwoop());
    EXPECT_FALSE(chase->IsFinished());
    chase->Update(100.0f);
    EXPECT_TRUE(chase->IsFinished());
    chase->End(0.0f);
    EXPECT_EQ(chase->GetActionTime(), 0.0f);
    EXPECT_EQ(chase->GetSwoopTimer(), 0.0f);
}

// The player's car's AI as the helicopter reads it: its drive-to navigator, and whether the car is
// on that navigator's road.
struct HeliPlayerAI final : IVehicleAI {
    explicit HeliPlayerAI(UCOM::Object* owner) : IVehicleAI(owner) {}
    WRoadNav* GetDriveToNav() override { return &nav; }
    bool IsOnItsRoad() override { return onItsRoad; }
    WRoadNav nav;
    bool onItsRoad = false;
};

// A player's car whose AI has no road placed (its navigator was never put on one: no road lies
// within its reach) is followed by itself: the helicopter aims ahead of the car, at its own
// height band.
TEST_F(HeliFixture, ThePursuitFollowsACarWhoseNavigatorHoldsNoRoadByTheCar)
{
    ASSERT_NE(Make(), nullptr);
    UCOM::Object owner{1};
    HeliPlayerAI playerAI(&owner);
    player->vehicle.ai = &playerAI;
    player->body.position = bVector3{0.0f, 0.0f, 0.0f};
    player->body.velocity = bVector3{0.0f, 0.0f, 20.0f};
    player->body.flatFrame = true;
    heli->body.position = bVector3{0.0f, 40.0f, -60.0f};
    ai->StartPursuit(nullptr, player);
    ASSERT_NE(ai->GetGoal(), nullptr);
    auto* chase = dynamic_cast<AIActionHeliPursuit*>(ai->GetGoal()->GetCurrentAction());
    ASSERT_NE(chase, nullptr);
    chase->Update(0.125f);
    EXPECT_EQ(chase->GetMode(), AIActionHeliPursuit::kRoad) << "a moving car, near";
    // 60 m ahead of the car (its speed and 40 m), 22 m up.
    ASSERT_NE(ai->GetDriveToPoint(), nullptr);
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->x, 0.0f);
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->z, 60.0f);
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->y, 22.0f);
    player->vehicle.ai = nullptr;
}

// The road mode flies the road ahead of the car's drive-to navigator wherever that navigator
// lies, the car beside its road included: a car driving east on the open ground 30 m south of the
// small city's highway, its navigator on the highway beside it, has the helicopter aim over the
// highway's carriageway ahead of the car, 22 m up, not at the car's own line.
TEST_F(HeliFixture, ThePursuitFliesTheRoadOfTheNavigatorOfACarBesideIt)
{
    aitest::SmallCityScope city;
    ASSERT_NE(Make(), nullptr);
    UCOM::Object owner{1};
    HeliPlayerAI playerAI(&owner);
    const bVector3 east{1.0f, 0.0f, 0.0f};
    // Placed as the car's AI places it: at the car, then onto the lane nearest it.
    playerAI.nav.PlaceAtPoint(bVector3{100.0f, 0.0f, -130.0f}, east, false, 1.0f);
    playerAI.nav.SnapToLane();
    ASSERT_TRUE(playerAI.nav.IsValid());
    ASSERT_EQ(playerAI.nav.GetSegment(), city.ids.highway[1]);
    playerAI.onItsRoad = false; // the car lies beyond its road search's reach of the highway
    player->vehicle.ai = &playerAI;
    player->body.position = bVector3{100.0f, 0.0f, -130.0f};
    player->body.velocity = bVector3{20.0f, 0.0f, 0.0f};
    player->body.forward = east;
    player->body.flatFrame = true;
    heli->body.position = bVector3{60.0f, 30.0f, -130.0f};
    ai->StartPursuit(nullptr, player);
    ASSERT_NE(ai->GetGoal(), nullptr);
    auto* chase = dynamic_cast<AIActionHeliPursuit*>(ai->GetGoal()->GetCurrentAction());
    ASSERT_NE(chase, nullptr);
    chase->Update(0.125f);
    EXPECT_EQ(chase->GetMode(), AIActionHeliPursuit::kRoad);
    const bVector3* point = ai->GetDriveToPoint();
    ASSERT_NE(point, nullptr);
    // Over the highway's six lanes (3.5 m each, three each side of z = -100), ahead of the car.
    EXPECT_LT(std::fabs(point->z + 100.0f), 10.5f) << point->z;
    EXPECT_GT(point->x, 100.0f);
    EXPECT_FLOAT_EQ(point->y, 22.0f);
    EXPECT_FLOAT_EQ(ai->GetLookAtPoint().z, point->z);
    EXPECT_EQ(ai->GetDriveFlags(), 7u);
    // It tells it flies the road: its point 22 m above the road point, chosen by the helicopter's
    // distance from the car along the ground (40 m; 50 m in a straight line).
    HeliFlight flight;
    ASSERT_TRUE(ai->GetFlight(&flight));
    EXPECT_EQ(flight.kind, HeliFlight::kRoad);
    EXPECT_FLOAT_EQ(flight.point.x, point->x);
    EXPECT_FLOAT_EQ(flight.point.y, point->y);
    EXPECT_FLOAT_EQ(flight.point.z, point->z);
    EXPECT_FLOAT_EQ(flight.base.x, point->x);
    EXPECT_FLOAT_EQ(flight.base.y, 0.0f);
    EXPECT_FLOAT_EQ(flight.height, 22.0f);
    EXPECT_FLOAT_EQ(flight.distance, 40.0f);
    player->vehicle.ai = nullptr;
}

// Following the car by itself, the helicopter flies for the point on the car's heading ahead of
// it, raised by the height for its straight-line distance from the car, and says so: the way, the
// point, what it is measured from and the distance that chose the height (a helicopter 85 m away
// along the ground but 60 m up is more than 100 m away).
struct HeliFollowCase {
    bVector3 at;
    float height;
};

TEST_F(HeliFixture, FollowingTheCarTheHelicopterTellsItsPointAndTheDistanceThatChoseItsHeight)
{
    const HeliFollowCase cases[] = {
        {{0.0f, 40.0f, -60.0f}, 22.0f},
        {{0.0f, 60.0f, -85.0f}, 35.0f},
        {{-30.0f, 20.0f, -120.0f}, 35.0f},
    };
    for (const HeliFollowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.y) + " m up, " + std::to_string(c.at.z) + " m along");
        ASSERT_NE(Make(), nullptr);
        HeliFlight flight;
        EXPECT_FALSE(ai->GetFlight(&flight)) << "a flight told before any was asked";
        player->body.position = bVector3{0.0f, 0.0f, 0.0f};
        player->body.flatFrame = true;
        heli->body.position = c.at;
        ai->StartPursuit(nullptr, player);
        ASSERT_NE(ai->GetGoal(), nullptr);
        auto* chase = dynamic_cast<AIActionHeliPursuit*>(ai->GetGoal()->GetCurrentAction());
        ASSERT_NE(chase, nullptr);
        chase->Update(0.125f);
        ASSERT_TRUE(ai->GetFlight(&flight));
        EXPECT_EQ(flight.kind, HeliFlight::kFollow);
        EXPECT_FLOAT_EQ(flight.base.z, 50.0f);
        EXPECT_FLOAT_EQ(flight.base.y, 0.0f);
        EXPECT_FLOAT_EQ(flight.height, c.height);
        EXPECT_FLOAT_EQ(flight.point.y, c.height);
        EXPECT_FLOAT_EQ(flight.point.z, ai->GetDriveToPoint()->z);
        EXPECT_FLOAT_EQ(flight.point.y, ai->GetDriveToPoint()->y);
        EXPECT_FLOAT_EQ(flight.distance, std::sqrt(c.at.x * c.at.x + c.at.y * c.at.y + c.at.z * c.at.z));
    }
}

} // namespace

namespace {

// The cop manager's port as the helicopter's exit reaches it.
class HeliCopManagerPort {
public:
    HeliCopManagerPort()
    {
        id = Pellian::Handler::Register(Pellian::Handler::ForMember(this, &HeliCopManagerPort::On, MUnspawnHeli::kType,
                                                                    0, true),
                                        UCrc32::HashString("AICopManager"));
    }
    ~HeliCopManagerPort() { Pellian::Handler::Unregister(&id); }
    HeliCopManagerPort(const HeliCopManagerPort&) = delete;
    HeliCopManagerPort& operator=(const HeliCopManagerPort&) = delete;
    std::vector<MUnspawnHeli> got;
    uint32_t id = 0;

private:
    void On(const Pellian::Message& m)
    {
        MUnspawnHeli copy;
        ASSERT_EQ(m.size, sizeof(copy));
        std::memcpy(static_cast<void*>(&copy), &m, sizeof(copy));
        got.push_back(copy);
    }
};

TEST_F(HeliFixture, JoiningAPursuitTakesTheLevelsFlightTimeAndItsSupportLetsItSwoop)
{
    putest::PursuitWorld pursuits;
    putest::Suspect suspect;
    AIPursuit* p = pursuits.Make(&suspect);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(Make(), nullptr);
    heli->vehicle.active = true;
    ASSERT_TRUE(p->AddCop(&heli->vehicle));
    aitest::Events::Drain();
    EXPECT_EQ(ai->GetPursuit(), static_cast<IPursuit*>(p));
    ASSERT_TRUE(p->GetLevel().IsBound());
    EXPECT_FLOAT_EQ(ai->GetFlightTime(), p->GetLevel().HeliFlightTime());
    EXPECT_FLOAT_EQ(ai->GetFlightTime(), 60.0f);

    // The demo levels let the helicopter swoop from level 4 on.
    ai->StartPursuit(nullptr, player);
    ASSERT_NE(ai->GetGoal(), nullptr);
    auto* chase = dynamic_cast<AIActionHeliPursuit*>(ai->GetGoal()->GetCurrentAction());
    ASSERT_NE(chase, nullptr);
    EXPECT_FALSE(chase->PursuitAllowsSwoop());
    p->SetHeat(4.0f);
    ASSERT_TRUE(chase->PursuitAllowsSwoop());

    // A stopped player 60 m ahead, facing the helicopter: no swoop until the previous swoop timer
    // is below -10.
    player->body.position = bVector3{0.0f, 0.0f, 60.0f};
    player->body.forward = bVector3{0.0f, 0.0f, -1.0f};
    player->body.flatFrame = true;
    heli->body.position = bVector3{0.0f, 10.0f, 0.0f};
    heli->body.forward = bVector3{0.0f, 0.0f, 1.0f};
    chase->SetSwoopTimer(-9.0f);
    chase->Update(0.5f); // -9.5
    EXPECT_NE(chase->GetMode(), AIActionHeliPursuit::kSwoopApproach);
    chase->Update(0.5f); // -10.0: not below
    EXPECT_NE(chase->GetMode(), AIActionHeliPursuit::kSwoopApproach);
    chase->Update(0.5f); // -10.5
    EXPECT_EQ(chase->GetMode(), AIActionHeliPursuit::kSwoopApproach);
    EXPECT_FLOAT_EQ(chase->GetSwoopTimer(), 8.0f);
    EXPECT_FLOAT_EQ(ai->GetDesiredSpeed(), 100.0f);
    // The approach aims 6 m to the helicopter's side of the car, 1.8 m up.
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->z, 60.0f);
    EXPECT_FLOAT_EQ(std::fabs(ai->GetDriveToPoint()->x), 6.0f);
    EXPECT_FLOAT_EQ(ai->GetDriveToPoint()->y, 1.8f);
    // It tells it swoops, at a point 1.8 m above the standing car.
    HeliFlight flight;
    ASSERT_TRUE(ai->GetFlight(&flight));
    EXPECT_EQ(flight.kind, HeliFlight::kSwoop);
    EXPECT_FLOAT_EQ(flight.base.z, 60.0f);
    EXPECT_FLOAT_EQ(flight.height, 1.8f);
    EXPECT_FLOAT_EQ(flight.point.y, 1.8f);
    EXPECT_FLOAT_EQ(flight.swoopFromSpeed, 0.0f);

    // Collisions while swooping: more than 20 counted ends the swoop timer.
    Sim::Collision::Info hit{};
    hit.kindFlags = 3;
    for (int i = 0; i < 10; ++i)
        chase->OnCollision(hit);
    EXPECT_GT(chase->GetSwoopTimer(), 0.0f);
    chase->OnCollision(hit);
    EXPECT_EQ(chase->GetCollisionCount(), 22);
    EXPECT_EQ(chase->GetSwoopTimer(), 0.0f);

    p->EndPursuit();
    ai->SetPursuit(nullptr);
}

TEST_F(HeliFixture, TheFinishedExitPostsTheRemovalToTheCopManager)
{
    aitest::Events events;
    ASSERT_TRUE(events.ok);
    HeliCopManagerPort port;
    ASSERT_NE(Make(), nullptr);
    player->body.position = bVector3{0.0f, 0.0f, 0.0f};
    player->body.flatFrame = true;
    heli->body.position = bVector3{0.0f, 20.0f, 0.0f};
    ai->StartFlee();
    ai->GetGoal()->Update(0.125f);
    ai->GetGoal()->Update(0.125f);
    heli->body.position = bVector3{0.0f, 150.0f, -300.0f};
    ai->GetGoal()->Update(0.125f);
    EXPECT_EQ(ai->GetGoal(), nullptr);
    // Posted, not delivered during the helicopter's own think.
    EXPECT_TRUE(port.got.empty());
    aitest::Events::Drain();
    ASSERT_EQ(port.got.size(), 1u);
    EXPECT_EQ(port.got[0].fHeliHandle, heli->GetHandle());
}

} // namespace
