// The police vehicles' shared AI: the rotating think offsets, the pursuit interface on the car,
// the 0.25 s sight check and the time since the target was seen, taking over a target, the support
// goal, the investigate target, and what a state reset keeps.
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehiclePursuit.h"
#include "game/core/UCrc32.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsObject.h"
#include "tests/game/ai/AICopTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A pursuit vehicle whose sight test answers `sees` and counts its calls.
class PursuitTestAI : public AIVehiclePursuit {
public:
    explicit PursuitTestAI(const BehaviorParams& p) : AIVehiclePursuit(p) {}
    bool CanSeeTarget(const AITarget&) override
    {
        ++sightTests;
        return sees;
    }
    bool sees = true;
    int sightTests = 0;
};

class PursuitVehicleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        AIVehicle::ResetThinkOffsets();
        car = new coptest::Car;
        suspect = new coptest::PerpCar;
        suspect->body.position = bVector3{0.0f, 0.0f, 60.0f};
        AITarget::RegisterTargetable(suspect);
    }
    void TearDown() override
    {
        ais.clear();
        AITarget::UnregisterTargetable(suspect);
        PhysicsObject::Garbage().DestroyAll();
        AIVehicle::ResetThinkOffsets();
        Sim::Stop();
    }
    PursuitTestAI* MakeOn(coptest::Car* on)
    {
        static const BehaviorCustomParams custom{};
        static const uint32_t key = UCrc32::HashString("PursuitTestAI");
        const BehaviorParams params{custom, on, key, GetBehaviorMechanics().ai};
        ais.push_back(std::make_unique<PursuitTestAI>(params));
        return ais.back().get();
    }
    PursuitTestAI* Make() { return MakeOn(car); }
    ISimable* Suspect() { return suspect; }

    coptest::Car* car = nullptr;
    coptest::PerpCar* suspect = nullptr;
    std::vector<std::unique_ptr<PursuitTestAI>> ais;
};

TEST_F(PursuitVehicleFixture, EightPursuitVehiclesBuiltInARowGetStaggeredOffsetsAndTheNinthStartsAgain)
{
    // Eight pursuit vehicles built in a row get stagger offsets 0, 0.125, ..., 0.875; the ninth gets 0 again.
    std::vector<coptest::Car*> cars;
    for (int i = 0; i < 9; ++i) {
        cars.push_back(new coptest::Car);
        PursuitTestAI* ai = MakeOn(cars.back());
        const Sim::TaskNode* node = Sim::FindTask(ai->GetThinkTask());
        ASSERT_NE(node, nullptr);
        EXPECT_FLOAT_EQ(node->rate, AIVehicle::kPursuitRate);
        EXPECT_FLOAT_EQ(-node->progress, 0.125f * float(i % 8)) << "vehicle " << i;
    }
}

TEST_F(PursuitVehicleFixture, TheCarCarriesThePursuitInterfaceWhileTheBehaviourLives)
{
    PursuitTestAI* ai = Make();
    EXPECT_EQ(FindOn<IPursuitAI>(car->Table()), static_cast<IPursuitAI*>(ai));
    // The interface answers the vehicle's position by reference.
    car->body.position = bVector3{3.0f, 1.0f, -2.0f};
    const bVector3& p = static_cast<IPursuitAI*>(ai)->GetPosition();
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    EXPECT_FLOAT_EQ(p.z, -2.0f);
    ais.clear();
    EXPECT_EQ(FindOn<IPursuitAI>(car->Table()), nullptr);
    EXPECT_NE(FindOn<IVehicle>(car->Table()), nullptr);
}

TEST_F(PursuitVehicleFixture, AFreshVehicleNeverSawItsTargetAndOutOfPursuitReadsAQuarterSecondAfterAThink)
{
    PursuitTestAI* ai = Make();
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), 99.0f);
    EXPECT_FALSE(ai->IsInPursuit());
    ai->Think(0.125f);
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), 0.25f);

    // In pursuit: the next think makes the sight test (the timer stood at 0.25), which finds it.
    ai->StartPursuit(nullptr, Suspect());
    ai->Think(0.125f);
    EXPECT_EQ(ai->sightTests, 1);
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), -0.25f);
    EXPECT_FLOAT_EQ(ai->GetSightTimer(), 0.125f);

    // The target lost for a while, then out of pursuit again.
    ai->Think(0.125f);
    ai->sees = false;
    for (int i = 0; i < 20; ++i)
        ai->Think(0.125f);
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), -0.25f + 20 * 0.125f);
    ai->SetInPursuit(false);
    ai->Think(0.125f);
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), 0.25f);

    // In pursuit with an invalid target: the same, and no sight test.
    ai->GetTarget()->Clear();
    ai->SetInPursuit(true);
    const int tests = ai->sightTests;
    ai->Think(0.125f);
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), 0.25f);
    EXPECT_EQ(ai->sightTests, tests);
}

TEST_F(PursuitVehicleFixture, WithTheTargetInViewTheTimeSinceSeenNeverReachesAQuarterSecond)
{
    PursuitTestAI* ai = Make();
    ai->StartPursuit(nullptr, Suspect());
    ASSERT_EQ(ai->GetPursuitTarget(), Suspect());
    const float steps[] = {0.125f, 0.1f, 0.25f, 0.05f, 0.2f, 0.125f, 0.01f, 0.24f};
    float thinkTime = 0.0f;
    for (int round = 0; round < 40; ++round) {
        const float dt = steps[round % 8];
        ai->Think(dt);
        thinkTime += dt;
        if (ai->sightTests > 0) {
            EXPECT_LT(ai->GetTimeSinceTargetSeen(), 0.25f) << "round " << round;
        }
    }
    // One sight test per 0.25 s of think time at most.
    EXPECT_NEAR(float(ai->sightTests), thinkTime / 0.25f, 1.0f);

    // Out of view it grows by the elapsed time.
    ai->sees = false;
    const float before = ai->GetTimeSinceTargetSeen();
    for (int i = 0; i < 8; ++i)
        ai->Think(0.125f);
    EXPECT_NEAR(ai->GetTimeSinceTargetSeen(), before + 1.0f, 1e-5f);
}

TEST_F(PursuitVehicleFixture, StartPursuitTakesOverAnotherTargetButNeverCopiesItsOwn)
{
    PursuitTestAI* ai = Make();
    AITarget* own = ai->GetTarget();
    const bVector3 point{5.0f, 0.0f, 7.0f};

    // Its own target: nothing copied (the object is not followed), the lights on, in pursuit.
    ai->StartInvestigateAt(point);
    ASSERT_FALSE(ai->IsInPursuit());
    ai->StartPursuit(own, Suspect());
    EXPECT_TRUE(ai->IsInPursuit());
    EXPECT_EQ(car->vehicle.lights & 0xF000u, 0xF000u);
    EXPECT_EQ(own->GetTargetVehicle(), nullptr);
    EXPECT_FLOAT_EQ(own->GetPosition().x, 5.0f);

    // Another target on a vehicle: followed; another on a point: its position taken.
    AITarget vehicleTarget(nullptr);
    vehicleTarget.SetTarget(Suspect());
    ai->StartPursuit(&vehicleTarget, nullptr);
    EXPECT_EQ(own->GetTargetVehicle(), Suspect());
    AITarget pointTarget(nullptr);
    pointTarget.SetTargetPosition(bVector3{-4.0f, 0.0f, 9.0f});
    ai->StartPursuit(&pointTarget, Suspect());
    EXPECT_EQ(own->GetTargetVehicle(), nullptr);
    EXPECT_FLOAT_EQ(own->GetPosition().z, 9.0f);

    // An invalid target changes nothing; no target but an object: the object is followed.
    AITarget invalid(nullptr);
    ai->StartPursuit(&invalid, Suspect());
    EXPECT_FLOAT_EQ(own->GetPosition().z, 9.0f);
    ai->StartPursuit(nullptr, Suspect());
    EXPECT_EQ(own->GetTargetVehicle(), Suspect());
}

TEST_F(PursuitVehicleFixture, ResumeSupportGoalNeedsASupportGoal)
{
    PursuitTestAI* ai = Make();
    const uint32_t pursuitGoal = UCrc32::HashString("AIGoalPursuit");
    ai->SetGoal(pursuitGoal);
    EXPECT_FALSE(ai->ResumeSupportGoal());
    uint32_t key = 0;
    ai->GetGoalKey(&key);
    EXPECT_EQ(key, pursuitGoal);

    const uint32_t support = UCrc32::HashString("AIGoalTestSupport");
    ai->SetSupportGoal(support);
    EXPECT_TRUE(ai->ResumeSupportGoal());
    ai->GetGoalKey(&key);
    EXPECT_EQ(key, support);

    // The pursuit goal is set by ApplyPursuitGoal; the empty key leaves no goal.
    ai->SetPursuitGoal(pursuitGoal);
    ai->ApplyPursuitGoal();
    ai->GetGoalKey(&key);
    EXPECT_EQ(key, pursuitGoal);
    ai->SetPursuitGoal(0);
    ai->ApplyPursuitGoal();
    ai->GetGoalKey(&key);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(ai->GetGoal(), nullptr);
}

TEST_F(PursuitVehicleFixture, TheInvestigateTargetIsNullInPursuit)
{
    PursuitTestAI* ai = Make();
    ai->StartInvestigate(Suspect());
    EXPECT_EQ(ai->GetInvestigateTarget(), Suspect());
    ai->StartPursuit(nullptr, Suspect());
    EXPECT_EQ(ai->GetPursuitTarget(), Suspect());
    EXPECT_EQ(ai->GetInvestigateTarget(), nullptr);
    // A point target has no vehicle to hand out.
    ai->StartInvestigateAt(bVector3{1.0f, 0.0f, 1.0f});
    EXPECT_EQ(ai->GetInvestigateTarget(), nullptr);
}

TEST_F(PursuitVehicleFixture, DisengageLeavesThePursuitAndSwitchesTheTargetStateOff)
{
    PursuitTestAI* ai = Make();
    ai->StartPursuit(nullptr, Suspect());
    AITargetState* state = ai->GetTargetState();
    state->enabled = state->active = true;
    state->previousEnabled = false;
    ai->Disengage();
    EXPECT_FALSE(ai->IsInPursuit());
    EXPECT_EQ(car->vehicle.lights & 0xF000u, 0u);
    EXPECT_TRUE(state->previousEnabled);
    EXPECT_FALSE(state->enabled);
    EXPECT_FALSE(state->active);
    // The target stays.
    EXPECT_EQ(ai->GetPursuitTarget(), Suspect());
}

TEST_F(PursuitVehicleFixture, ResetStateKeepsThePursuitGoalSupportGoalAndAttackOffset)
{
    PursuitTestAI* ai = Make();
    const uint32_t goal = UCrc32::HashString("AIGoalStopShort");
    const uint32_t support = UCrc32::HashString("AIGoalTestSupport");
    ai->StartPursuit(nullptr, Suspect());
    ai->SetPursuitGoal(goal);
    ai->SetSupportGoal(support);
    ai->SetAttackOffset(bVector3{0.0f, 0.0f, -3.0f});
    ai->SetPursuitVector(bVector3{1.0f, 2.0f, 3.0f});
    ai->SetStopHold(true);
    ai->SetHitByTarget(true);
    ai->SetInFormation(true);
    ai->SetInPosition(true);
    ai->SetNearTarget();
    ai->ResetTimeSinceTargetSeen();

    ai->ResetState();
    EXPECT_FALSE(ai->IsInPursuit());
    EXPECT_FALSE(ai->IsStopHold());
    EXPECT_FALSE(ai->WasHitByTarget());
    EXPECT_FALSE(ai->IsInFormation());
    EXPECT_FALSE(ai->IsInPosition());
    EXPECT_FALSE(ai->IsNearTarget());
    EXPECT_FLOAT_EQ(ai->GetTimeSinceTargetSeen(), 99.0f);
    EXPECT_FLOAT_EQ(ai->GetSightTimer(), 0.25f);
    EXPECT_FLOAT_EQ(ai->GetPursuitVector().y, 0.0f);
    EXPECT_EQ(ai->GetPursuitGoal(), goal);
    EXPECT_EQ(ai->GetSupportGoal(), support);
    EXPECT_FLOAT_EQ(ai->GetAttackOffset().z, -3.0f);
}

} // namespace
