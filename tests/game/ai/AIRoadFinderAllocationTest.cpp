// Road searches allocate nothing once warm (the first search on a thread sizes the buffer for the
// candidate ids); nor do avoidance updates once every list has reached its size.
//
// This file is the one source of ai_tests that installs the counting allocator: every heap
// allocation of the program is counted, and a program may replace the allocation functions once.
#include "AICityTestSupport.h"

#include "game/ai/AIAvoidable.h"
#include "game/ai/AIAction.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIRoadFinder.h"
#include "game/ai/AIVehicle.h"
#include "AITrafficPatternStub.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/EventAllocator.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/SimTestGameState.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/CountingAllocator.h"

TEST(AIRoadFinderAllocation, SearchesAllocateNothingOnceWarm)
{
    aitest::SmallCityScope city;
    const struct {
        bVector3 start, direction;
        float nearDistance, farDistance;
    } searches[] = {
        {{40.0f, 0.0f, -1.75f}, {1.0f, 0.0f, 0.0f}, 10.0f, 90.0f},
        {{120.0f, 0.0f, -1.75f}, {1.0f, 0.0f, 0.0f}, 10.0f, 60.0f},
        {{150.0f, 8.0f, 48.25f}, {1.0f, 0.0f, 0.0f}, 10.0f, 30.0f},
        {{city.ids.hubX + 10.0f, 0.0f, city.ids.hubZ + 1.75f}, {-1.0f, 0.0f, 0.0f}, 10.0f, 50.0f},
        {{city.ids.hubX + 10.0f, 0.0f, city.ids.hubZ + 1.75f}, {-1.0f, 0.0f, 0.0f}, 10.0f, 100.0f},
        {{5000.0f, 0.0f, 5000.0f}, {1.0f, 0.0f, 0.0f}, 10.0f, 90.0f},
    };
    AIRoadFinder warm(false);
    ASSERT_TRUE(warm.Search(searches[0].start, searches[0].direction, 10.0f, 90.0f, -1, true));

    const int64_t before = gAllocations.load();
    int found = 0;
    for (int round = 0; round < 20; ++round)
        for (const auto& s : searches) {
            AIRoadFinder finder(round % 2 == 1);
            found += finder.Search(s.start, s.direction, s.nearDistance, s.farDistance, int16_t(city.ids.ab), true);
        }
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_GT(found, 0);
}

// ---- avoidance updates ----

namespace aiavoid_alloc_test {

// A square that circles around its own centre, with a period of 16 updates, and is unusable on
// some of them.
struct CirclingSquare : AIAvoidable {
    CirclingSquare(float x, float z, int phase) : AIAvoidable(nullptr), x(x), z(z), phase(phase) {}
    bool GetShape(bVector3* position, float* radius) const override
    {
        const int t = (step + phase) % 16;
        if (t == 5)
            return false;
        const float angle = float(t) * (3.14159265f / 8.0f);
        *position = bVector3{x + 6.0f * std::cos(angle), 0.0f, z + 6.0f * std::sin(angle)};
        *radius = 4.0f + float(t % 4);
        return true;
    }
    float x, z;
    int phase;
    int step = 0;
};

} // namespace aiavoid_alloc_test

TEST(AIAvoidanceAllocation, UpdatesAllocateNothingOnceWarm)
{
    std::vector<std::unique_ptr<aiavoid_alloc_test::CirclingSquare>> squares;
    for (int i = 0; i < 200; ++i)
        squares.push_back(std::make_unique<aiavoid_alloc_test::CirclingSquare>(float(i % 20) * 12.0f,
                                                                               float(i / 20) * 12.0f, i % 16));
    auto run = [&](int updates) {
        size_t neighbours = 0;
        for (int u = 0; u < updates; ++u) {
            for (auto& s : squares)
                s->step = u;
            AIAvoidableManager::UpdateAvoidance(4.0f / 60.0f);
            for (auto& s : squares)
                neighbours += s->GetNeighbours().size();
        }
        return neighbours;
    };
    const size_t warm = run(16); // one whole period: every list and the pool reach their sizes
    const int64_t before = gAllocations.load();
    const size_t again = run(16);
    EXPECT_EQ(gAllocations.load() - before, 0);
    EXPECT_EQ(again, warm);
    EXPECT_GT(again, 0u);
}

// ---- goals and the generic actions: thinking allocates nothing ----

#include "game/ai/AIGoal.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AIGoalTestSupport.h"

#include <algorithm>

TEST(AIGoalAllocation, ThinksOfTheGenericActionsAllocateNothing)
{
    aigoaltest::Car car(true);
    WRoadNav nav;
    car.ai.nav = &nav;
    nav.SetCookieTrail(true);
    AIGoalParams params{&car.simable};
    AIGoal goal(&params, "AIGoalAllocationTest");
    for (const char* name : {"AIActionNone", "AIActionStage", "AIActionGetUnstuck", "AIActionAirborne",
                             "AIActionStunned", "AIActionTooDamaged"})
        ASSERT_NE(goal.AddAction(name), nullptr) << name;
    // The car goes through every action's condition in turn: wrecked, pushing against a wall
    // (and reversing), held at a start, released, in the air, stunned.
    auto Drive = [&](int think) {
        const int phase = (think / 25) % 6;
        car.vehicle.destroyed = phase == 0;
        car.input.gas = phase == 1 ? 1.0f : 0.3f;
        car.vehicle.held = phase == 2;
        car.chassis.wheelsOnGround = phase == 4 ? 0 : 4;
        car.ai.stunTime = phase == 5 && think % 25 == 0 ? 1.0f : car.ai.stunTime;
        car.ai.reverseTime = std::max(car.ai.reverseTime - 0.1f, 0.0f);
        car.body.position.x += 0.05f;
        car.ai.ClearDriveFlags();
        goal.Update(0.1f);
    };
    for (int think = 0; think < 150; ++think)
        Drive(think);
    const int64_t before = gAllocations.load();
    uint32_t seen = 0;
    for (int think = 0; think < 600; ++think) {
        Drive(think);
        uint32_t key = 0;
        goal.GetCurrentActionName(&key);
        for (int i = 0; i < goal.GetActionCount(); ++i)
            if (goal.GetCurrentAction() == goal.GetAction(i))
                seen |= 1u << i;
    }
    EXPECT_EQ(gAllocations.load() - before, 0);
    // Every action but the nothing action took its turn.
    EXPECT_EQ(seen & 0x3Eu, 0x3Eu);
}

// ---- controls and movers: every tick of both control sets runs without allocating ----

#include "game/ai/AIMover.h"
#include "tests/game/ai/AIControlTestSupport.h"

TEST(AIControlAllocation, MoverTicksAllocateNothing)
{
    for (const char* name : {"AIMoverSimple", "AIMoverPid"}) {
        ctrltest::CarScope scope;
        ASSERT_TRUE(scope.started);
        scope.ai->SetMover(name);
        AIMover* mover = scope.ai->GetMover();
        ASSERT_NE(mover, nullptr) << name;
        ASSERT_EQ(mover->GetControlCount(), 3) << name;
        scope.ai->SetDriveFlags(AIVehicle::kDriveSteering | AIVehicle::kDriveThrottle | AIVehicle::kDriveReverse);
        auto tick = [&](int i) {
            // Targets all around, speeds from reversing to fast, set-point jumps and both gears.
            scope.AimAt(float((i * 37) % 360) - 180.0f);
            scope.Drive(float((i * 7) % 30) - 3.0f);
            scope.ai->SetDesiredSpeed(float((i * 11) % 25));
            scope.car->vehicle.slip = 0.01f * float(i % 5);
            gFrameCounter.worldTimeTicks += 67;
            mover->Update(1.0f / 60.0f);
        };
        // The stand-in gearbox records each shift; room for all of them up front.
        scope.car->gearbox.shifts.reserve(4096);
        for (int i = 0; i < 20; ++i)
            tick(i);
        const int64_t before = gAllocations.load();
        for (int i = 20; i < 2000; ++i)
            tick(i);
        EXPECT_EQ(gAllocations.load() - before, 0) << name;
        EXPECT_FALSE(scope.car->gearbox.shifts.empty()) << name; // the reverse control did shift
    }
}

// ---- the vehicle AI's think and drive steps allocate nothing once warm ----

namespace aialloc {

constexpr float kAllocDt = 1.0f / 60.0f;

// Faces +x until the test turns it; moved where simple physics and pattern following put it.
struct AllocBody : aitest::Body {
    explicit AllocBody(UCOM::Object* owner) : aitest::Body(owner) { forward = bVector3{1.0f, 0.0f, 0.0f}; }
};

// Standing (its speed stays 0), keeps its activation state.
struct AllocVehicle : aitest::Vehicle {
    AllocVehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable) { keepsSpeed = false; }
};

class AllocCar : public aitest::CarOf<AllocBody, AllocVehicle> {
public:
    AllocCar() : blend(Table(), &body, kAllocDt) {}
    aitest::MovingBlend blend;
};

// Thinks the physics switch and its goal, asks for the road ahead, and (in a pattern) asks to
// follow it.
struct AllocAI : aitest::GoalAI {
    AllocAI(const BehaviorParams& p, bool simple) : aitest::GoalAI(p, simple) {}
    void Think(float dt) override
    {
        aitest::GoalAI::Think(dt);
        GetPointAhead(2.0f, 10.0f);
        GetFarRoadPoint();
        GetFarRoadDirection();
        if (HasPattern())
            SetDriveFlags(kDrivePattern | kDriveSteering);
    }
};

struct AllocAction : aitest::RoadAction {
    explicit AllocAction(AIActionParams* p) : aitest::RoadAction(p, "AIAllocAction", 15.0f, true) {}
};
AIAction* MakeAllocAction(AIActionParams* p) { return new AllocAction(p); }

class AllocGoal : public AIGoal {
public:
    explicit AllocGoal(AIGoalParams* p) : AIGoal(p, "AIAllocGoal") { AddAction("AIAllocAction"); }
};
AIGoal* MakeAllocGoal(AIGoalParams* p) { return new AllocGoal(p); }

// A pattern of one row of slots along the street z = 0, eastbound; keeps no list.
struct AllocPattern : aitest::StubTrafficPattern {
    bVector3 GetSlotPosition(int b, int a) const override { return bVector3{60.0f + 10.0f * float(a), 0.0f, -1.75f - 3.0f * float(b)}; }
    bVector3 GetSlotHeading(int, int) const override { return bVector3{1.0f, 0.0f, 0.0f}; }
    int GetSlotSegment(int) const override { return 0; }
};

using AllocEvents = aitest::Events;

} // namespace aialloc

TEST(AIVehicleAllocation, ThinksAndDrivesAllocateNothingOnceWarm)
{
    using namespace aialloc;
    AllocEvents events;
    ASSERT_TRUE(events.ok);
    simtest::StartSimulation();
    {
        aitest::SmallCityScope city;
        const AIGoal::Factory::Prototype goal{"AIAllocGoal", &MakeAllocGoal};
        const AIAction::Factory::Prototype action{"AIAllocAction", &MakeAllocAction};
        static const BehaviorCustomParams custom{};
        const uint32_t key = UCrc32::HashString("AIAllocVehicle");
        const float table[10] = {6, 5.5f, 5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1};
        struct Runner {
            AllocCar* car;
            std::unique_ptr<AllocAI> ai;
        };
        std::vector<Runner> runners;
        AllocPattern pattern;
        const struct {
            bVector3 at, heading;
            bool simple, inPattern;
        } starts[] = {
            {{30.0f, 0.7f, -1.75f}, {1, 0, 0}, true, false},
            {{301.75f, 0.7f, 60.0f}, {0, 0, 1}, true, false},
            {{250.0f, 0.7f, 201.75f}, {-1, 0, 0}, false, false},
            {{60.0f, 0.7f, -1.75f}, {1, 0, 0}, false, true},
        };
        for (const auto& s : starts) {
            Runner r;
            r.car = new AllocCar;
            r.car->body.position = s.at;
            r.car->body.forward = s.heading;
            const BehaviorParams params{custom, r.car, key, GetBehaviorMechanics().ai};
            r.ai = std::make_unique<AllocAI>(params, s.simple);
            r.ai->SetPerformance(50.0f, table);
            r.ai->SetGoal(UCrc32::HashString("AIAllocGoal"));
            if (s.inPattern) {
                r.ai->JoinPattern(&pattern);
                r.ai->SetPatternSlot(0, 0);
            }
            runners.push_back(std::move(r));
        }
        auto run = [&](int ticks) {
            for (int t = 0; t < ticks; ++t) {
                Sim::Tick(SimFrameRecord{});
                while (EventSys::Pump(3)) {
                }
                for (Runner& r : runners) {
                    r.ai->OnTaskSimulate(kAllocDt);
                    r.ai->UpdateRoadInfo();
                }
            }
        };
        run(600);
        const int64_t before = gAllocations.load();
        run(3000);
        EXPECT_EQ(gAllocations.load() - before, 0);
        // The steps ran: the simple-physics cars moved, the pattern car is still in its pattern.
        EXPECT_EQ(runners[0].car->vehicle.state, 3);
        EXPECT_GT(std::fabs(runners[0].car->body.position.x - 30.0f) + std::fabs(runners[0].car->body.position.z), 100.0f);
        EXPECT_TRUE(runners[3].ai->HasPattern());
        runners[3].ai->LeavePattern(true);
        runners.clear();
        PhysicsObject::Garbage().DestroyAll();
    }
    simtest::StopSimulation();
}
