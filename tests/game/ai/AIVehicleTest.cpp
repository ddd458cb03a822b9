// The vehicle AI behaviour: think offsets, think and drive steps, goal and mover by name, the stuck
// threshold, the performance table, the pattern slots and waypoints, simple physics and pattern
// following, and the drive-to navigator's set-up by driver class.
#include "game/ai/AIGoal.h"
#include "game/ai/AIMover.h"
#include "game/ai/AIVehicle.h"
#include "AITrafficPatternStub.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/world/WRoadNav.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AITestCar.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "tests/game/vehicle/CarTuningFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace aivtest {

using Body = aitest::Body;
using Blend = aitest::RecordingBlend;
using Gearbox = aitest::Gearbox;

// Keeps its class, subclass, speed and activation state and records where it is placed on the
// ground.
struct Vehicle : aitest::Vehicle {
    // Turned on so the base vehicle fills `placed`, which the tests read to see whether and where
    // the AI put the car back on the ground.
    Vehicle(UCOM::Object* owner, ISimable* simable) : aitest::Vehicle(owner, simable) { recordsPlacements = true; }
    void SetDriverSubclass(uint32_t s) override { subclass = s; }
    uint32_t GetDriverSubclass() const override { return subclass; }
    uint32_t subclass = 0;
};

// Records the collision-response sets and timed modes the AI gives the body.
struct RBVehicle : IRBVehicle {
    explicit RBVehicle(UCOM::Object* owner) : IRBVehicle(owner) {}
    // Keeps the set number and drops the attributes, so specSets shows which sets were asked for
    // and in what order.
    void SetCollisionSpecs(int set, const Attrib::Instance&) override { specSets.push_back(set); }
    void SetSpeedBreakerMass(float) override {}
    void EnableObjectCollisions(bool) override {}
    bool ObjectCollisionsEnabled() const override { return true; }
    // The last call wins. The starting mode of -1 tells "not called" apart from a real mode.
    void SetTimedMode(int mode, float seconds) override
    {
        timedMode = mode;
        timedSeconds = seconds;
    }
    void SetSpeedBreakerImmunity(bool) override {}
    std::vector<int> specSets;
    int timedMode = -1;
    float timedSeconds = 0.0f;
};

using Car = aitest::CarOf<Body, Vehicle>;

// A vehicle AI whose think counts and which may want simple physics.
class TestAI : public AIVehicle {
public:
    explicit TestAI(const BehaviorParams& p) : AIVehicle(p, kPerpetratorRate, 0.0f) {}
    void Think(float dt) override
    {
        ++thinks;
        AIVehicle::Think(dt);
        // Asked after the base think, because that think clears the drive bits; a request made
        // before it would be lost and the next tick would not drive.
        if (requestSteering)
            RequestSteering();
    }
    // The base think asks this to choose the vehicle's state: true moves it from state 1 to 3,
    // false from 3 back to 1.
    bool WantsSimplePhysics() const override { return wantsSimple; }
    int thinks = 0;
    bool requestSteering = false;
    bool wantsSimple = false;
};

// A mover that counts its updates and resets.
int gMoverUpdates = 0, gMoverResets = 0, gMoversMade = 0;
// Its key is the hash of the same name the fixture registers the prototype under. Update leaves
// the controls alone, so the counters are all a test has to look at.
class CountingMover : public AIMover {
public:
    explicit CountingMover(AIComCache& c) : AIMover(c, UCrc32::HashString("AITestMover")) { ++gMoversMade; }
    void Update(float) override { ++gMoverUpdates; }
    void Reset() override { ++gMoverResets; }
};
AIMover* MakeCountingMover(AIComCache& c) { return new CountingMover(c); }

// Counts factory calls, so a test can tell a goal that was kept from one that was made again under
// the same key.
int gGoalsMade = 0;
AIGoal* MakeTestGoal(AIGoalParams* p)
{
    ++gGoalsMade;
    return new AIGoal(p, "AITestGoal");
}

// A pattern with one straight row of slots along +z, 10 m apart, on segment 3.
struct Pattern : aitest::StubTrafficPattern {
    // Adds without looking for duplicates, so a member count of 1 also shows that the vehicle
    // joined once.
    void AddVehicle(IVehicle* v) override { members.push_back(v); }
    // Counts the call even when the vehicle is not a member, so removals gives the number of
    // requests and members gives the result.
    void RemoveVehicle(IVehicle* v) override
    {
        ++removals;
        std::erase(members, v);
    }
    // UpdatePattern reaches this once for each update it really carries out, which makes `updates`
    // the measure of whether the pattern was followed.
    void CheckVehicle(IVehicleAI*) override { ++updates; }
    // The first index runs across the row (3 m on x) and the second along it (10 m on z).
    // SetPatternSlot takes them the other way round: slot (2, 1) there has a = 2 and b = 1, so it
    // lies at x = 3, z = 20.
    bVector3 GetSlotPosition(int b, int a) const override { return bVector3{float(b) * 3.0f, 0.0f, float(a) * 10.0f}; }
    bVector3 GetSlotHeading(int, int) const override { return bVector3{0.0f, 0.0f, 1.0f}; }
    int GetSlotSegment(int) const override { return 3; }
    std::vector<IVehicle*> members;
    int removals = 0, updates = 0;
};

// Each test gets a running simulation and one bare car. The AI, blend and gearbox are attached by
// the test itself, since some cases depend on an interface being absent or on the car's classes
// being set first.
class AIVehicleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, but TearDown still runs; it copes because the
        // three owned pointers are then empty.
        ASSERT_TRUE(Sim::Start(0, 0));
        // The counters are globals shared by the tests in this file, so they have to start from
        // zero for exact counts to hold.
        gMoverUpdates = gMoverResets = gMoversMade = gGoalsMade = 0;
        car = new Car;
    }
    void TearDown() override
    {
        // Order matters: the AI, blend and gearbox were built on the car, so they go before the
        // garbage pass over physics objects, and the simulation they ran in stops last.
        ai.reset();
        blend.reset();
        gearbox.reset();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    // Takes the car as an argument so that a test can put an AI on a second car. custom and key
    // are static and so outlive the call, while params itself is gone once the AI is built.
    static std::unique_ptr<TestAI> MakeOn(Car* on)
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("AITestVehicle");
        const BehaviorParams params{custom, on, key, GetBehaviorMechanics().ai};
        return std::make_unique<TestAI>(params);
    }
    // The new AI is built before the old one is released by the assignment. Tests that loop over
    // cases therefore call ai.reset() at the end of each pass, so that two AIs are not on the same
    // car at once.
    TestAI* Make()
    {
        ai = MakeOn(car);
        return ai.get();
    }
    // The blend receives the positions MoveSimple works out; tests read them from blend->positions
    // rather than from the car's body, which stays where it is unless the test moves it.
    void AddBlend() { blend = std::make_unique<Blend>(car->Table()); }
    // The test's own mover and goal are registered only while a test runs.
    AIMover::Factory::Prototype moverPrototype{"AITestMover", &MakeCountingMover};
    AIGoal::Factory::Prototype goalPrototype{"AITestGoal", &MakeTestGoal};
    Car* car = nullptr;
    std::unique_ptr<TestAI> ai;
    std::unique_ptr<Blend> blend;
    std::unique_ptr<Gearbox> gearbox;
};

TEST(AIVehicleOffsets, EachFamilyRotatesItsOwnStartOffset)
{
    // The offsets are static and shared by the whole process. Resetting before and after keeps
    // this test independent of AIs made earlier and leaves later ones a fresh start.
    AIVehicle::ResetThinkOffsets();
    using F = AIVehicle::Family;
    // Three offsets in steps of 0.5, then back to 0.
    const float perps[] = {0.0f, 0.5f, 1.0f, 0.0f, 0.5f};
    for (float expected : perps)
        EXPECT_FLOAT_EQ(AIVehicle::NextThinkOffset(F::kPerpetrator), expected);
    // The five calls for the perpetrator family must not have moved this one: it still starts at 0
    // and takes eight steps of 0.125 before it wraps.
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(AIVehicle::NextThinkOffset(F::kPursuit), 0.125f * float(i));
    EXPECT_FLOAT_EQ(AIVehicle::NextThinkOffset(F::kPursuit), 0.0f);
    // Compared with a tolerance, because steps of 0.2 are not exact in binary, unlike 0.5 and
    // 0.125.
    const float traffic[] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 0.0f};
    for (float expected : traffic)
        EXPECT_NEAR(AIVehicle::NextThinkOffset(F::kTraffic), expected, 1e-6f);
    AIVehicle::ResetThinkOffsets();
}

TEST_F(AIVehicleFixture, ThinkClearsTheDriveBitsAndTheTickDrivesOnlyWhileOneIsSet)
{
    TestAI* a = Make();
    a->SetMover("AITestMover");
    ASSERT_NE(a->GetMover(), nullptr);
    // Set by hand, so the first tick drives the mover before any think has run.
    a->SetDriveFlags(AIVehicle::kDriveThrottle);
    a->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_EQ(gMoverUpdates, 1);
    ASSERT_TRUE(a->OnTask(a->GetThinkTask(), 0.1f));
    EXPECT_EQ(a->thinks, 1);
    EXPECT_EQ(a->GetDriveFlags(), 0u);
    a->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_EQ(gMoverUpdates, 1);
    // From here the think leaves a drive bit set after its clearing, so the tick that follows
    // reaches the mover again.
    a->requestSteering = true;
    a->OnTask(a->GetThinkTask(), 0.1f);
    a->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_EQ(gMoverUpdates, 2);
    // Another task's handle is not the think.
    EXPECT_FALSE(a->OnTask(a->GetThinkTask() + 1000, 0.1f));
    // An inactive vehicle does not think, and does not drive.
    car->vehicle.state = 0;
    // The count stays at the 2 thinks made while the vehicle was active.
    a->OnTask(a->GetThinkTask(), 0.1f);
    EXPECT_EQ(a->thinks, 2);
    // With a drive bit set by hand, the inactive state is the one thing left that can hold the
    // mover back.
    a->SetDriveFlags(AIVehicle::kDriveSteering);
    a->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_EQ(gMoverUpdates, 2);
}

TEST_F(AIVehicleFixture, TheThinkTaskRunsInPhaseSevenEverySecondTick)
{
    TestAI* a = Make();
    const Sim::TaskNode* node = Sim::FindTask(a->GetThinkTask());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->phase, 7);
    // Half a think per tick means one think every second tick.
    EXPECT_FLOAT_EQ(node->rate, 0.5f);
    // Masked because the mode is only part of the flags word, and other bits may be set beside it.
    EXPECT_EQ(node->flags & Sim::TaskNode::kModeMask, Sim::TASK_PER_TICK);
}

TEST_F(AIVehicleFixture, TheAuxiliaryControlsAreKeptPerControlAndClearedWithTheOthers)
{
    // The returned pointer is not needed; the fixture's ai keeps the behaviour alive while the
    // test works through the interface.
    Make();
    // Read and written the way the car's other behaviours reach them: through the car's input.
    IVehicleInput* input = FindOn<IVehicleInput>(car->Table());
    ASSERT_NE(input, nullptr);
    input->SetAuxControl(0.25f);
    input->SetAuxControl2(-0.75f);
    const float values[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (int i = 0; i < 4; ++i)
        input->SetAuxValue(i, values[i]);
    // An index outside 0-3 is not kept and reads 0; it leaves the four values alone.
    input->SetAuxValue(4, 9.0f);
    // Together with 4 above, this tries both sides of the valid range; the values are read back
    // afterwards to show that neither write landed on a neighbour.
    input->SetAuxValue(-1, 9.0f);
    EXPECT_FLOAT_EQ(input->GetAuxControl(), 0.25f);
    EXPECT_FLOAT_EQ(input->GetAuxControl2(), -0.75f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(input->GetAuxValue(i), values[i]) << "aux value " << i;
    EXPECT_FLOAT_EQ(input->GetAuxValue(4), 0.0f);
    EXPECT_FLOAT_EQ(input->GetAuxValue(-1), 0.0f);
    // Gives the gas a value other than zero, so that ClearInput has an ordinary control to clear
    // beside the auxiliary ones.
    input->SetControlGas(1.0f);
    input->ClearInput();
    EXPECT_FLOAT_EQ(input->GetControlGas(), 0.0f);
    EXPECT_FLOAT_EQ(input->GetAuxControl(), 0.0f);
    EXPECT_FLOAT_EQ(input->GetAuxControl2(), 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(input->GetAuxValue(i), 0.0f) << "aux value " << i;
}

TEST_F(AIVehicleFixture, EachDriverSubclassQueryAnswersItsOwnStoredSubclass)
{
    ASSERT_NE(Make(), nullptr);
    struct Case {
        uint32_t subclass;
        bool one, two, three, four;
    };
    // 0, 5 and the largest unsigned value must match none of the queries, so each query is an
    // exact comparison and not a range test.
    const Case cases[] = {{0, false, false, false, false}, {1, true, false, false, false},
                          {2, false, true, false, false},  {3, false, false, true, false},
                          {4, false, false, false, true},  {5, false, false, false, false},
                          {uint32_t(-1), false, false, false, false}};
    for (const Case& c : cases) {
        // Changed after the AI was made, so the queries must read the vehicle's present subclass
        // and not one remembered from construction.
        car->vehicle.SetDriverSubclass(c.subclass);
        EXPECT_EQ(ai->IsDriverSubclass1(), c.one) << c.subclass;
        EXPECT_EQ(ai->IsDriverSubclass2(), c.two) << c.subclass;
        EXPECT_EQ(ai->IsDriverSubclass3(), c.three) << c.subclass;
        EXPECT_EQ(ai->IsDriverSubclass4(), c.four) << c.subclass;
    }
}

TEST_F(AIVehicleFixture, SetGoalKeepsTheCurrentKeyAndTheEmptyKeyLeavesNoGoal)
{
    TestAI* a = Make();
    const uint32_t key = UCrc32::HashString("AITestGoal");
    a->SetGoal(key);
    AIGoal* first = a->GetGoal();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(a->IsGoal(key));
    EXPECT_STREQ(a->GetGoalName(), "AITestGoal");
    a->SetGoal(key);
    // The same pointer and a factory count of 1 both show that the second call kept the goal,
    // along with whatever state it held.
    EXPECT_EQ(a->GetGoal(), first);
    EXPECT_EQ(gGoalsMade, 1);
    a->SetGoal(0);
    EXPECT_EQ(a->GetGoal(), nullptr);
    // Starts at 1 so that reading 0 proves GetGoalKey wrote the value.
    uint32_t now = 1;
    a->GetGoalKey(&now);
    EXPECT_EQ(now, 0u);
    EXPECT_STREQ(a->GetGoalName(), "");
    // An unregistered name keeps its key but makes no goal.
    a->SetGoal(UCrc32::HashString("AIGoalNobody"));
    EXPECT_EQ(a->GetGoal(), nullptr);
}

TEST_F(AIVehicleFixture, SetMoverWithTheCurrentNameResetsItsControls)
{
    TestAI* a = Make();
    a->SetMover("AITestMover");
    AIMover* mover = a->GetMover();
    // Taken as a baseline because making a mover may itself involve a reset; what matters is
    // exactly one more for the repeated name.
    const int resetsBefore = gMoverResets;
    a->SetMover("AITestMover");
    EXPECT_EQ(a->GetMover(), mover);
    EXPECT_EQ(gMoversMade, 1);
    EXPECT_EQ(gMoverResets, resetsBefore + 1);
    // Levels name "AIMoverPid", "AIMoverSimple" and "AIMoverNone": another name replaces the mover.
    a->SetMoverByLevel(2);
    ASSERT_NE(a->GetMover(), nullptr);
    EXPECT_EQ(a->GetMover()->GetKey(), UCrc32::HashString("AIMoverPid"));
    // Still 1: the replacement did not come from the counting factory.
    EXPECT_EQ(gMoversMade, 1);
}

TEST_F(AIVehicleFixture, IsStuckNonStrictArmsTheEightSecondThresholdUntilTheNextReset)
{
    TestAI* a = Make();
    // 9 s lies between the two thresholds, so the strict and the non-strict question give
    // different answers for the same time.
    a->AddStuckTime(9.0f);
    EXPECT_FALSE(a->IsStuck(true));
    EXPECT_TRUE(a->IsStuck(false));
    // The same strict question as before now answers yes, because the non-strict one in between
    // armed the lower threshold. Asking is therefore not free of side effects, and the order of
    // these calls matters.
    EXPECT_TRUE(a->IsStuck(true));
    // The reset clears the accumulated time as well as the arming: otherwise the next 9 s would
    // make 18 s and the strict test below would succeed.
    a->ResetState();
    EXPECT_FALSE(a->IsStuckArmed());
    a->AddStuckTime(9.0f);
    EXPECT_FALSE(a->IsStuck(true)); // 9 s: below the strict 10 s, and no longer armed
    // 9 + 1.5 = 10.5 s, now past the strict limit.
    a->AddStuckTime(1.5f);
    EXPECT_TRUE(a->IsStuck(true));
}

TEST_F(AIVehicleFixture, AccelerationReadsTheTableAndIsZeroWithoutATopSpeed)
{
    TestAI* a = Make();
    // Ten samples spread evenly from rest to the top speed. With 90 m/s they stand 90 / 9 = 10 m/s
    // apart, so 15 m/s falls at 1.5 and gives (4.5 + 4) / 2 = 4.25.
    const float table[10] = {5, 4.5f, 4, 3.5f, 3, 2.5f, 2, 1.5f, 1, 0};
    a->SetPerformance(0.0f, table);
    // With no top speed there is no sample spacing to divide by, so the answer is 0 and not the
    // first sample.
    EXPECT_EQ(a->GetAccelerationAt(10.0f), 0.0f);
    a->SetPerformance(90.0f, table);
    EXPECT_FLOAT_EQ(a->GetAccelerationAt(0.0f), 5.0f);
    EXPECT_FLOAT_EQ(a->GetAccelerationAt(-15.0f), 4.25f); // |s|, halfway between samples 1 and 2
    // Beyond the top speed the last sample is used, here 0.
    EXPECT_FLOAT_EQ(a->GetAccelerationAt(200.0f), 0.0f);
}

TEST_F(AIVehicleFixture, WaypointsBeyondTheListReadAsZero)
{
    TestAI* a = Make();
    a->AddWaypoint(bVector3{1, 2, 3});
    EXPECT_EQ(a->GetWaypointCount(), 1);
    EXPECT_EQ(*a->GetWaypoint(0), (bVector3{1, 2, 3}));
    // An index outside the list still yields a pointer that can be read, so callers need no null
    // test, but they cannot tell a missing waypoint from one at the origin.
    EXPECT_EQ(*a->GetWaypoint(1), (bVector3{0, 0, 0}));
    EXPECT_EQ(*a->GetWaypoint(-1), (bVector3{0, 0, 0}));
    a->ClearWaypoints();
    EXPECT_EQ(a->GetWaypointCount(), 0);
}

// The waypoints are a queue of as many points as are given: a route of 40 keeps its 33rd to 40th
// (they were dropped without a word past the 32nd).
TEST_F(AIVehicleFixture, EveryWaypointGivenIsKept)
{
    TestAI* a = Make();
    for (int i = 0; i < 40; ++i)
        a->AddWaypoint(bVector3{float(i), 0, 0});
    ASSERT_EQ(a->GetWaypointCount(), 40);
    // Checks both ends and the two points on either side of the 32nd, where a fixed-size list
    // would stop.
    for (int i : {0, 31, 32, 39})
        EXPECT_EQ(*a->GetWaypoint(i), (bVector3{float(i), 0, 0})) << i;
}

TEST_F(AIVehicleFixture, BlendToPatternSlotRefusesWhileABlendRuns)
{
    TestAI* a = Make();
    Pattern pattern;
    EXPECT_FALSE(a->SetPatternSlot(0, 0)); // no pattern yet
    a->JoinPattern(&pattern);
    ASSERT_EQ(pattern.members.size(), 1u);
    EXPECT_TRUE(a->SetPatternSlot(2, 0));
    EXPECT_TRUE(a->BlendToPatternSlot(2, 1, 2.0f));
    EXPECT_TRUE(a->IsPatternBlending());
    // The refused call must also leave the running blend's target alone: it is still (2, 1) below,
    // not (3, 1).
    EXPECT_FALSE(a->BlendToPatternSlot(3, 1, 2.0f));
    int x = 0, y = 0;
    a->GetPatternTargetSlot(&x, &y);
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 1);
    // Halfway through the blend the position lies between the two slots.
    bVector3 p{};
    // No update has run since the blend began, so the position is still that of the starting slot
    // (2, 0): z = 2 * 10 = 20 and x = 0 * 3 = 0.
    a->GetPatternPosition(&p);
    EXPECT_FLOAT_EQ(p.z, 20.0f);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    // The pattern is a local while the AI lives on until TearDown, so the car has to leave before
    // the pattern goes out of scope.
    a->LeavePattern(true);
}

TEST_F(AIVehicleFixture, DestroyingAVehicleInAPatternRemovesItFromThePatternFirst)
{
    TestAI* a = Make();
    Pattern pattern;
    a->JoinPattern(&pattern);
    // Destroyed while the pattern still exists, because the AI's destruction calls back into it.
    ai.reset();
    EXPECT_EQ(pattern.removals, 1);
    EXPECT_TRUE(pattern.members.empty());
}

TEST_F(AIVehicleFixture, SimplePhysicsInReverseMovesBackwardsAtHalfSpeed)
{
    TestAI* a = Make();
    AddBlend();
    gearbox = std::make_unique<Gearbox>(car->Table());
    a->ResetState(); // the interface cache finds the gearbox
    // State 3 is simple physics; MoveSimple hands no position over in state 1.
    car->vehicle.state = 3;
    // An all-zero table gives no acceleration, so the speeds below come from the gear and from
    // braking alone.
    const float table[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    a->SetPerformance(50.0f, table);
    a->SetDesiredSpeed(20.0f);
    a->SetDriveToPoint(bVector3{0.0f, 0.0f, 100.0f});
    a->SetSimpleSpeed(20.0f);
    // Gear 0 is reverse here and gear 2, used below, drives forward.
    gearbox->gear = 0;
    a->MoveSimple(0.1f);
    // Reverse runs at half the desired speed with the sign turned: -(20 / 2) = -10 m/s. Over 0.1 s
    // that is -1 m on z, away from the drive-to point ahead.
    EXPECT_FLOAT_EQ(a->GetSimpleSpeed(), -10.0f);
    ASSERT_EQ(blend->positions.size(), 1u);
    EXPECT_NEAR(blend->positions[0].z, -1.0f, 1e-5f);
    // Forward again: decelerating from above the desired speed at 30 m/s².
    gearbox->gear = 2;
    a->SetSimpleSpeed(25.0f);
    a->MoveSimple(0.1f);
    // 25 - 30 * 0.1 = 22 m/s, still above the desired 20, so the braking is not cut short by
    // reaching it.
    EXPECT_FLOAT_EQ(a->GetSimpleSpeed(), 22.0f);
}

// A car whose speed limiter holds 15 m/s, asked for 40 m/s at every step, speeds up to the limit
// and goes on at it; the same car without a limit goes on beyond it.
TEST_F(AIVehicleFixture, SimplePhysicsNeverDrivesTheCarFasterThanItsSpeedLimiter)
{
    TestAI* a = Make();
    AddBlend();
    gearbox = std::make_unique<Gearbox>(car->Table());
    a->ResetState();
    car->vehicle.state = 3;
    gearbox->gear = 2;
    const float table[10] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 8};
    a->SetPerformance(50.0f, table);
    a->SetDriveToPoint(bVector3{0.0f, 0.0f, 1000.0f});
    const struct {
        // A limit of 0 means no limit. At 15 m/s a step of 0.1 s covers 15 * 0.1 = 1.5 m.
        float limit;
        float fastestStep; // metres in one 0.1 s step at the end
    } cases[] = {{15.0f, 1.5f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        a->SetSpeedLimit(c.limit);
        a->SetSimpleSpeed(0.0f);
        float furthest = 0.0f;
        // 100 steps are 10 s; at 8 m/s² that is time enough to reach 15 m/s, and also 40 m/s,
        // which takes 5 s.
        for (int step = 0; step < 100; ++step) {
            a->SetDesiredSpeed(40.0f);
            a->MoveSimple(0.1f);
            ASSERT_FALSE(blend->positions.empty());
            // The body is not moved between steps, so each distance is measured from the same
            // place and the maximum is the longest single step, not the total travelled.
            furthest = std::max(furthest, blend->positions.back().z - car->body.position.z);
        }
        if (c.limit > 0.0f)
            EXPECT_NEAR(furthest, c.fastestStep, 1e-4f) << "at the limit, never beyond it";
        else
            EXPECT_GT(furthest, 3.0f) << "no limit: on to the speed asked for";
    }
}

// With no ground found under it and no road for its navigator (a car run off the map), a car the
// AI moves keeps its height step after step: it does not rise by its own height every step.
TEST_F(AIVehicleFixture, SimplePhysicsWithNoGroundAndNoRoadKeepsTheCarsHeight)
{
    TestAI* a = Make();
    AddBlend();
    car->vehicle.state = 3;
    // The case needs a navigator that is absent or not on a road; a valid one could supply a
    // height of its own.
    ASSERT_TRUE(a->GetDriveToNav() == nullptr || !a->GetDriveToNav()->IsValid());
    car->body.position = bVector3{0.0f, 5.0f, 0.0f};
    const float table[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    a->SetPerformance(50.0f, table);
    a->SetDesiredSpeed(20.0f);
    a->SetSimpleSpeed(20.0f);
    for (int step = 0; step < 3; ++step) {
        // The target moves along with the car at the same height, so each step has the same
        // direction, straight along +z.
        a->SetDriveToPoint(car->body.position + bVector3{0.0f, 0.0f, 100.0f});
        a->MoveSimple(0.1f);
        ASSERT_EQ(blend->positions.size(), size_t(step + 1));
        EXPECT_FLOAT_EQ(blend->positions.back().y, 5.0f) << "step " << step;
        EXPECT_GT(blend->positions.back().z, car->body.position.z) << "step " << step;
        // Feeding the result back in makes a height error pile up: adding the car's own height
        // each step would give 10, 20 and 40 instead of 5.
        car->body.position = blend->positions.back();
    }
}

TEST_F(AIVehicleFixture, SimplePhysicsWithTheDriveToPointOnTheCarDoesNotMove)
{
    TestAI* a = Make();
    AddBlend();
    car->vehicle.state = 3;
    car->body.position = bVector3{5.0f, 0.3f, 7.0f};
    // Differs from the car in height alone. The horizontal distance is therefore zero and there is
    // no direction to drive in.
    a->SetDriveToPoint(bVector3{5.0f, -4.0f, 7.0f});
    a->SetSimpleSpeed(12.0f);
    a->MoveSimple(0.1f);
    // A position is still handed over, equal to the present one, and the speed is kept for when
    // the point moves away.
    ASSERT_EQ(blend->positions.size(), 1u);
    EXPECT_EQ(blend->positions[0], car->body.position);
    EXPECT_FLOAT_EQ(a->GetSimpleSpeed(), 12.0f);
    // Outside simple physics nothing is handed over.
    car->vehicle.state = 1;
    a->MoveSimple(0.1f);
    EXPECT_EQ(blend->positions.size(), 1u);
}

TEST_F(AIVehicleFixture, ThinkSwitchesIntoSimplePhysicsKeepingTheSignedSpeed)
{
    TestAI* a = Make();
    a->wantsSimple = true;
    // Negative, to show that entering simple physics carries the sign over and not just the
    // magnitude.
    car->vehicle.speed = -3.0f;
    a->OnTask(a->GetThinkTask(), 0.1f);
    EXPECT_EQ(car->vehicle.state, 3);
    EXPECT_FLOAT_EQ(a->GetSimpleSpeed(), -3.0f);
    a->wantsSimple = false;
    a->OnTask(a->GetThinkTask(), 0.1f);
    EXPECT_EQ(car->vehicle.state, 1);
    // One placement across both switches, after which the vehicle has its signed speed back.
    EXPECT_EQ(car->vehicle.placed.size(), 1u);
    EXPECT_FLOAT_EQ(car->vehicle.speed, -3.0f);
}

TEST_F(AIVehicleFixture, LeavingSimplePhysicsPutsTheBodyIntoItsTimedModeForOneSecond)
{
    // Attached before Make, so the body interface is already in the car's table when the AI is
    // built.
    RBVehicle rb(car->Table());
    TestAI* a = Make();
    // Put straight into simple physics while wantsSimple is false, so the next think has to leave
    // it.
    car->vehicle.state = 3;
    a->SetSimpleSpeed(7.0f);
    a->OnTask(a->GetThinkTask(), 0.1f);
    EXPECT_EQ(car->vehicle.state, 1);
    EXPECT_EQ(rb.timedMode, 4);
    EXPECT_FLOAT_EQ(rb.timedSeconds, 1.0f);
    EXPECT_FLOAT_EQ(car->vehicle.speed, 7.0f);
    // rb is a local and dies before TearDown, so the AI is released first and does not outlive the
    // body it works on.
    ai.reset();
}

TEST_F(AIVehicleFixture, GoalSettingsReachTheBodyOnlyForAIDrivers)
{
    RBVehicle rb(car->Table());
    const struct {
        int driverClass;
        bool applied;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, true}, {6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverClass);
        car->vehicle.driverClass = c.driverClass;
        // Cleared before Make, so the list covers construction as well as SetGoal. For driver
        // classes 1 to 3 the sets must arrive as 0 and then 3; classes 0 and 6 send nothing.
        rb.specSets.clear();
        TestAI* a = Make();
        a->SetGoal(UCrc32::HashString("AITestGoal"));
        EXPECT_EQ(rb.specSets, c.applied ? (std::vector<int>{0, 3}) : std::vector<int>{});
        ai.reset();
    }
}

TEST_F(AIVehicleFixture, PauseAndResumeStartSimplePhysicsFromRest)
{
    TestAI* a = Make();
    a->SetSimpleSpeed(9.0f);
    a->OnPause();
    EXPECT_EQ(a->GetSimpleSpeed(), 0.0f);
    // Set again because the pause already zeroed it; without this the resume check would pass
    // whatever OnUnPause did.
    a->SetSimpleSpeed(9.0f);
    a->OnUnPause();
    EXPECT_EQ(a->GetSimpleSpeed(), 0.0f);
    EXPECT_EQ(AIVehicle::kCheckSimplePhysicsType, UCrc32::HashString("MCheckSimplePhysics"));
    EXPECT_EQ(AIVehicle::kPort, UCrc32::HashString("AIVehicle"));
}

// The player for the pattern's range test: a vehicle in the human list.
struct PlayerCar {
    // Members are built in declaration order, so vehicle gets the address of simable before
    // simable exists and may do no more than store it at that point.
    PlayerCar() : body(&object), vehicle(&object, &simable), simable(&object) { VehicleList::Add(VEHICLE_LIST_HUMANS, &vehicle); }
    // The human list holds a pointer to a member, so it must be taken out before the object dies;
    // the loops below make a new player for each case.
    ~PlayerCar() { VehicleList::Remove(VEHICLE_LIST_HUMANS, &vehicle); }
    struct Simable : simtest::QuietSimable {
        using simtest::QuietSimable::QuietSimable;
        // Null until the test sets `body`, which each case does right after making the player.
        IRigidBody* GetRigidBody() override { return body; }
        HSIMABLE GetHandle() const override { return 0; }
        IRigidBody* body = nullptr;
    };
    UCOM::Object object{4};
    Body body;
    Vehicle vehicle;
    Simable simable;
};

TEST_F(AIVehicleFixture, ATrafficCarLeavesItsPatternWhenThePlayerComesWithinTheSpeedRange)
{
    // The cases close in on the range from both sides: at 20 m/s it lies between 29 and 31 m, at
    // 55 m/s between 54 and 56 m, and at 90 m/s between 79.5 and 81 m.
    const struct {
        float playerSpeed, distance;
        bool leaves;
    } cases[] = {
        {20.0f, 29.0f, true},  {20.0f, 31.0f, false}, {35.0f, 29.5f, true},  {55.0f, 54.0f, true},
        {55.0f, 56.0f, false}, {75.0f, 79.0f, true},  {90.0f, 79.5f, true},  {90.0f, 81.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playerSpeed << " m/s at " << c.distance << " m");
        TestAI* a = Make();
        AddBlend();
        Pattern pattern;
        a->JoinPattern(&pattern);
        a->SetPatternSlot(0, 0);
        PlayerCar player;
        player.simable.body = &player.body;
        player.vehicle.speed = c.playerSpeed;
        player.body.position = bVector3{0.0f, 0.0f, c.distance};
        a->SetDriveFlags(AIVehicle::kDrivePattern);
        a->UpdatePattern(1.0f / 60.0f);
        EXPECT_EQ(!a->HasPattern(), c.leaves);
        // The pattern's own check runs once whether or not the car leaves during the same update.
        EXPECT_EQ(pattern.updates, 1);
        // Also called when the car has already left, so leaving twice has to be harmless.
        a->LeavePattern(true);
        ai.reset();
    }
}

TEST_F(AIVehicleFixture, APatternCarThatDriftedMoreThanNineMetresIsPutBack)
{
    TestAI* a = Make();
    AddBlend();
    Pattern pattern;
    a->JoinPattern(&pattern);
    // Slot (0, 0) is the origin, so the car's x below is its drift in metres: 8.9 is tolerated,
    // 9.1 is not.
    a->SetPatternSlot(0, 0);
    car->body.position = bVector3{8.9f, 0.0f, 0.0f};
    a->SetDriveFlags(AIVehicle::kDrivePattern);
    a->UpdatePattern(1.0f / 60.0f);
    EXPECT_TRUE(car->vehicle.placed.empty());
    car->body.position = bVector3{9.1f, 0.0f, 0.0f};
    a->UpdatePattern(1.0f / 60.0f);
    ASSERT_EQ(car->vehicle.placed.size(), 1u);
    EXPECT_EQ(car->vehicle.placed[0], (bVector3{0.0f, 0.0f, 0.0f}));
    // Without drive bit 8 the pattern is not followed.
    a->SetDriveFlags(0);
    a->UpdatePattern(1.0f / 60.0f);
    // Still the two earlier updates; the one without the drive bit did not reach the pattern.
    EXPECT_EQ(pattern.updates, 2);
    a->LeavePattern(true);
}

TEST_F(AIVehicleFixture, APatternLaneChangeIsSignalledAndBlendedWhenThePlayerIsWithinReach)
{
    const struct {
        int request;
        float patternSpeed, playerDistance;
        bool changes;
        int signal, targetB;
    } cases[] = {
        {2, 0.0f, 60.0f, true, 2, 1},   // no pattern speed: within 80 m
        {1, 0.0f, 60.0f, true, 1, -1},  // any other request keeps the second index + 0 = 0: -1
        {2, 0.0f, 85.0f, false, 0, 0},  // beyond 80 m
        {2, 40.0f, 45.0f, false, 0, 0}, // the pattern speed squared is the limit: 40 m
        {2, 50.0f, 45.0f, true, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playerDistance);
        TestAI* a = Make();
        AddBlend();
        Pattern pattern;
        a->JoinPattern(&pattern);
        a->SetPatternSlot(0, 0);
        a->SetPatternLane(c.request);
        a->SetPatternSpeed(c.patternSpeed);
        PlayerCar player;
        player.simable.body = &player.body;
        player.body.position = bVector3{0.0f, 0.0f, c.playerDistance};
        a->SetDriveFlags(AIVehicle::kDrivePattern);
        a->UpdatePattern(1.0f / 60.0f);
        // A car that had left because of the player would have no slot to check, so the chosen
        // distances must stay outside the leaving range.
        ASSERT_TRUE(a->HasPattern());
        EXPECT_EQ(a->GetLaneSignal(), c.signal);
        EXPECT_EQ(a->IsPatternBlending(), c.changes);
        // Starting the change uses up the request; one that cannot start yet stays pending for a
        // later update.
        EXPECT_EQ(a->GetPatternLane(), c.changes ? 0 : c.request);
        if (c.changes) {
            // Starts at 9, a value no case expects, so the checks cannot pass on numbers that were
            // never written.
            int x = 9, y = 9;
            a->GetPatternTargetSlot(&x, &y);
            EXPECT_EQ(x, 0);
            EXPECT_EQ(y, c.targetB);
        }
        a->LeavePattern(true);
        ai.reset();
    }
}

TEST_F(AIVehicleFixture, TheDriveToNavigatorIsSetUpByVehicleAndDriverClass)
{
    const struct {
        uint32_t vehicleClass;
        int driverClass;
        int branch;
        bool trail;
    } cases[] = {
        {UCrc32::HashString("CHOPPER"), 2, 6, false}, {0, 0, 4, true}, {0, 6, 4, true}, {0, 3, 2, true},
        {0, 7, 2, true}, {0, 1, 1, true}, {0, 2, 0, true}, {0, 8, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverClass);
        // Both classes are set before Make, since the navigator is already configured when the AI
        // has been built.
        car->vehicle.vehicleClass = c.vehicleClass;
        car->vehicle.driverClass = c.driverClass;
        TestAI* a = Make();
        ASSERT_NE(a->GetDriveToNav(), nullptr);
        EXPECT_EQ(a->GetDriveToNav()->GetBranchMode(), c.branch);
        EXPECT_EQ(a->GetDriveToNav()->IsCookieTrailOn(), c.trail);
        EXPECT_EQ(a->GetDriveToNav()->GetVehicle(), static_cast<IVehicleAI*>(a));
        ai.reset();
    }
}

TEST_F(AIVehicleFixture, ResumeAsksOnlyItsOwnVehicleToRedecideByMessage)
{
    eventtest::PostOfficeEvents events;
    ASSERT_TRUE(events.Start());
    TestAI* a = Make();
    Car* otherCar = new Car;
    std::unique_ptr<TestAI> other = MakeOn(otherCar);
    // The message is told apart by vehicle handle, so equal handles would make the test
    // meaningless.
    ASSERT_NE(car->GetHandle(), otherCar->GetHandle());
    // Both cars would switch if asked, so only the addressing of the message can keep the second
    // one in state 1.
    a->wantsSimple = other->wantsSimple = true;
    a->SetSimpleSpeed(9.0f);
    a->OnUnPause();
    // The speed is zeroed at once, inside the call, while the change of state waits for the
    // message to be delivered.
    EXPECT_EQ(a->GetSimpleSpeed(), 0.0f);
    EXPECT_EQ(car->vehicle.state, 1); // queued, not yet delivered
    eventtest::PostOfficeEvents::Drain();
    EXPECT_EQ(car->vehicle.state, 3);
    EXPECT_EQ(otherCar->vehicle.state, 1);
    other.reset();
    // events is a local, so the fixture's AI is released here and not left until TearDown, when
    // the event support is already gone.
    ai.reset();
}

TEST_F(AIVehicleFixture, GetPointAheadNeverLooksMoreThan500MetresAhead)
{
    aitest::SmallCityScope city;
    // Eastbound on the highway (z = -100, from x = -200 to 600), in its inner lane.
    car->body.position = bVector3{-150.0f, 0.0f, -100.0f - city.ids.highwayLanes[0]};
    car->body.velocity = bVector3{10.0f, 0.0f, 0.0f};
    TestAI* a = Make();
    // Copied at once, since the call returns a pointer and the results are compared later. 40
    // looks 400 m ahead: -150 + 400 = 250.
    const bVector3 at400 = *a->GetPointAhead(40.0f, 0.0f);
    // 50 gives exactly 500 m, so x = 350. The highway runs on to 600, which means the cap and not
    // the end of the road stops the larger request below.
    const bVector3 at500 = *a->GetPointAhead(50.0f, 0.0f);
    const bVector3 far = *a->GetPointAhead(1000.0f, 250.0f);
    EXPECT_NEAR(at400.x, 250.0f, 0.5f);
    EXPECT_NEAR(at500.x, 350.0f, 0.5f);
    EXPECT_NEAR(far.x, at500.x, 1e-3f);
    EXPECT_NEAR(far.z, at500.z, 1e-3f);
    // Off the road network the point ahead is the vehicle's own position.
    city.Unload();
    EXPECT_EQ(*a->GetPointAhead(50.0f, 0.0f), car->body.position);
}

} // namespace aivtest
