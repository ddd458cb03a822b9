// The police car's AI: its duties' goals and movers, its sight test (ranges, cone, the pursuit's
// cooldown, the hidden suspect, the line of sight from eye to eye or from the player's view), the
// offence rolls and the watch for offenders out of pursuit.
#include "game/ai/AIMover.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicleCopCar.h"
#include "game/core/UCrc32.h"
#include "game/core/util/SimRandom.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/device/ePublishedView.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AINeighbourStandIns.h"
#include "tests/game/engine/ScopedSeam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace {

uint32_t CopKey(const char* name) { return UCrc32::HashString(name); }

// The vehicle AI of a perpetrator that reports a pursuit.
struct CopPursuedAI : IVehicleAI {
    CopPursuedAI() : IVehicleAI(nullptr) {}
    IPursuit* GetPursuit() override { return pursuit; }
    IPursuit* pursuit = nullptr;
};

// Runs each test in a fresh simulation with a police car and two perpetrator cars. SetUp registers
// those two as possible targets but puts them in no vehicle list, so a test that relies on the
// offender scan has to add them itself. No AI exists until Make is called, so `ai`, and with it
// GoalKey, must not be used before.
class CopCarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        cop = new coptest::Car;
        suspect = new coptest::PerpCar;
        other = new coptest::PerpCar;
        suspect->body.position = bVector3{0.0f, 0.0f, 60.0f};
        other->body.position = bVector3{10.0f, 0.0f, 30.0f};
        AITarget::RegisterTargetable(suspect);
        AITarget::RegisterTargetable(other);
    }
    void TearDown() override
    {
        // The AI goes first, while the car it was built on and the targets it may follow still
        // exist. The cars are then taken out of the lists and the target registry whether or not
        // the test used them, and the published view is withdrawn because it is global and would
        // reach into the next test.
        ai.reset();
        VehicleList::RemoveEverywhere(&suspect->vehicle);
        VehicleList::RemoveEverywhere(&other->vehicle);
        AITarget::UnregisterTargetable(suspect);
        AITarget::UnregisterTargetable(other);
        ePublishedView::Withdraw();
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    // Creates the AI through the behaviour factory by its hashed name. The old one is released in
    // a step of its own: reset with the new pointer alone would build the second AI while the
    // first still sat on the same car. Pointers from an earlier call are dead afterwards, and the
    // result is null if the factory's object is of another class.
    AIVehicleCopCar* Make()
    {
        static const BehaviorCustomParams custom{};
        const uint32_t key = CopKey("AIVehicleCopCar");
        const BehaviorParams params{custom, cop, key, GetBehaviorMechanics().ai};
        ai.reset();
        ai.reset(dynamic_cast<AIVehicleCopCar*>(Behavior::Factory::CreateInstance(key, params)));
        return ai.get();
    }
    // A target following `car`.
    std::unique_ptr<AITarget> TargetOn(coptest::Car* car)
    {
        auto t = std::make_unique<AITarget>(static_cast<ISimable*>(cop));
        t->SetTarget(car);
        return t;
    }
    uint32_t GoalKey() const
    {
        uint32_t key = 0;
        ai->GetGoalKey(&key);
        return key;
    }

    coptest::SightWorld world;
    ScopedSeam<IWorld> worldSeam{&world};
    ai_standins::RecordingGameplay gameplay;
    ScopedSeam<IGameplay> gameplaySeam{&gameplay};
    coptest::Car* cop = nullptr;
    coptest::PerpCar* suspect = nullptr;
    coptest::PerpCar* other = nullptr;
    std::unique_ptr<AIVehicleCopCar> ai;
};

// ---- duties ----

enum class CopFlag { kOff, kOn, kKeep };
enum class CopTargetAfter { kCleared, kKept, kObject, kPoint };

// One duty and the traces it must leave. Before it starts, the AI's target is `suspect`, while the
// duty is handed `other`, so a kept target and a new one cannot be confused. kKeep, kKept and a
// null mover are checked against the values the test put there first.
struct CopDutyCase {
    const char* name;
    std::function<void(AIVehicleCopCar&, ISimable* object, const bVector3& point)> start;
    const char* goal;
    const char* mover; // null: unchanged
    CopFlag inPursuit;
    CopFlag lights;
    CopTargetAfter target;
    bool targetStateOff;
};

TEST_F(CopCarFixture, EachDutySetsItsGoalMoverLightsAndPursuitFlag)
{
    using F = CopFlag;
    using T = CopTargetAfter;
    // Ram, pit, pull over and follow change the goal and nothing else. Road block, head-on ram and
    // pursuit switch lights and pursuit flag on together. Speed trap and search drop the flag but
    // leave the lights as they were, and flee does the reverse: lights off, flag kept. The target
    // state is switched off by patrol, both investigations and search, and stays on for the rest.
    const CopDutyCase cases[] = {
        {"patrol", [](auto& c, auto*, auto&) { c.StartPatrol(); }, "AIGoalPatrol", "AIMoverSimple", F::kOff, F::kOff, T::kCleared, true},
        {"investigate", [](auto& c, auto* o, auto&) { c.StartInvestigate(o); }, "AIGoalInvestigate", "AIMoverSimple", F::kOff, F::kOff, T::kObject, true},
        {"investigate at", [](auto& c, auto*, auto& p) { c.StartInvestigateAt(p); }, "AIGoalInvestigate", "AIMoverSimple", F::kOff, F::kOff, T::kPoint, true},
        {"road block", [](auto& c, auto*, auto&) { c.StartRoadBlock(); }, "AIGoalStaticRoadBlock", "AIMoverPid", F::kOn, F::kOn, T::kCleared, false},
        {"flee", [](auto& c, auto*, auto&) { c.StartFlee(); }, "AIGoalFleePursuit", "AIMoverPid", F::kKeep, F::kOff, T::kKept, false},
        {"head-on ram", [](auto& c, auto*, auto&) { c.StartHeadOnRam(); }, "AIGoalHeadOnRam", nullptr, F::kOn, F::kOn, T::kKept, false},
        {"speed trap", [](auto& c, auto*, auto&) { c.StartSpeedTrap(); }, "AIGoalSpeedTrap", nullptr, F::kOff, F::kKeep, T::kCleared, false},
        {"search", [](auto& c, auto*, auto&) { c.StartSearch(); }, "AIGoalSearch", nullptr, F::kOff, F::kKeep, T::kCleared, true},
        {"ram", [](auto& c, auto*, auto&) { c.StartRam(); }, "AIGoalRam", nullptr, F::kKeep, F::kKeep, T::kKept, false},
        {"pit", [](auto& c, auto*, auto&) { c.StartPit(); }, "AIGoalPit", nullptr, F::kKeep, F::kKeep, T::kKept, false},
        {"pull over", [](auto& c, auto*, auto&) { c.StartPullOver(); }, "AIGoalPullOver", nullptr, F::kKeep, F::kKeep, T::kKept, false},
        {"follow", [](auto& c, auto*, auto&) { c.StartFollow(); }, "AIGoalFollow", nullptr, F::kKeep, F::kKeep, T::kKept, false},
        {"pursuit", [](auto& c, auto* o, auto&) { c.StartPursuit(nullptr, o); }, "AIGoalPursuit", "AIMoverPid", F::kOn, F::kOn, T::kObject, false},
    };
    const bVector3 point{-7.0f, 0.0f, 12.0f};
    for (const CopDutyCase& c : cases) {
        // Both starting values are needed to tell a kept flag from a set one: after ram the flag
        // is false, then true, while after patrol it is false both times.
        for (const bool wasInPursuit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (wasInPursuit ? ", was in pursuit" : ", was not"));
            AIVehicleCopCar* a = Make();
            a->SetMover("AIMoverNone");
            a->GetTarget()->SetTarget(suspect);
            a->SetInPursuit(wasInPursuit);
            // 0x5000 is two of the four bits in 0xF000. Switching on must add the other two,
            // switching off must clear both, and 0x5000 itself afterwards means that the lights
            // were not touched.
            cop->vehicle.lights = 0x5000u;
            AITargetState* state = a->GetTargetState();
            *state = AITargetState{};
            state->enabled = state->active = true;
            // A range of 5 differs from the 70 that StartPursuit writes into a record that was
            // off, so overwriting a record that is on would be noticed.
            state->range = 5.0f;

            c.start(*a, other, point);

            EXPECT_EQ(GoalKey(), CopKey(c.goal));
            ASSERT_NE(a->GetMover(), nullptr);
            EXPECT_EQ(a->GetMover()->GetKey(), CopKey(c.mover != nullptr ? c.mover : "AIMoverNone"));
            EXPECT_EQ(a->IsInPursuit(), c.inPursuit == F::kKeep ? wasInPursuit : c.inPursuit == F::kOn);
            const uint32_t lights = c.lights == F::kKeep ? 0x5000u : c.lights == F::kOn ? 0xF000u : 0u;
            EXPECT_EQ(cop->vehicle.lights, lights);
            const AITarget* t = a->GetTarget();
            switch (c.target) {
            case T::kCleared: EXPECT_FALSE(t->IsValid()); break;
            case T::kKept: EXPECT_EQ(t->GetTargetVehicle(), static_cast<ISimable*>(suspect)); break;
            case T::kObject: EXPECT_EQ(t->GetTargetVehicle(), static_cast<ISimable*>(other)); break;
            case T::kPoint:
                EXPECT_TRUE(t->IsValid());
                EXPECT_EQ(t->GetTargetVehicle(), nullptr);
                EXPECT_FLOAT_EQ(t->GetPosition().x, point.x);
                break;
            }
            EXPECT_EQ(state->enabled, !c.targetStateOff);
            EXPECT_EQ(state->active, !c.targetStateOff);
            // Switching off first saves the old `enabled`, which is true here; where nothing is
            // switched off, the value is still the false of the reset record.
            EXPECT_EQ(state->previousEnabled, c.targetStateOff);
            // A record that was on keeps its values.
            EXPECT_FLOAT_EQ(state->range, 5.0f);
        }
    }
}

// The speed limiter caps every speed the actions ask for, and a limit set later lowers the speed
// already asked for; without a limit (0, or a negative one) the asked speed stands.
TEST_F(CopCarFixture, TheSpeedLimiterCapsTheSpeedTheActionsAskFor)
{
    AIVehicleCopCar* car = Make();
    ASSERT_NE(car, nullptr);
    IVehicleAI* ai = car;
    EXPECT_FLOAT_EQ(ai->GetSpeedLimit(), 0.0f) << "none at first";
    // A limit above 0 gives the smaller of the two speeds: 20 turns 40 into 20 but leaves 12
    // alone, while 0 and -5 let 40 through. The rows do not disturb each other, since each asks
    // anew after setting its limit.
    const struct {
        float limit, asked, driven;
    } cases[] = {{0.0f, 40.0f, 40.0f}, {20.0f, 40.0f, 20.0f}, {20.0f, 12.0f, 12.0f}, {-5.0f, 40.0f, 40.0f}};
    for (const auto& c : cases) {
        ai->SetSpeedLimit(c.limit);
        ai->SetDesiredSpeed(c.asked);
        EXPECT_FLOAT_EQ(ai->GetDesiredSpeed(), c.driven) << c.limit << " " << c.asked;
    }
    // The limit is still -5 from the last row, so 35 stands until the limit of 25 is set, which
    // has to lower it without a new request.
    ai->SetDesiredSpeed(35.0f);
    ai->SetSpeedLimit(25.0f);
    EXPECT_FLOAT_EQ(ai->GetDesiredSpeed(), 25.0f);
    EXPECT_FLOAT_EQ(ai->GetSpeedLimit(), 25.0f);
}

TEST_F(CopCarFixture, StartPursuitSwitchesTheTargetStateOnWhenItWasOff)
{
    AIVehicleCopCar* a = Make();
    // Patrolling leaves the target state off, and only then does StartPursuit fill in the range
    // and the two bounds; a record that is on keeps its own, as the duty test shows. The first
    // argument may be null: the suspect alone gives GetPursuitTarget its answer.
    a->StartPatrol();
    a->StartPursuit(nullptr, suspect);
    const AITargetState* state = a->GetTargetState();
    EXPECT_TRUE(state->enabled);
    EXPECT_TRUE(state->active);
    EXPECT_FLOAT_EQ(state->range, 70.0f);
    EXPECT_FLOAT_EQ(state->low, -2.0f);
    EXPECT_FLOAT_EQ(state->high, 2.0f);
    EXPECT_EQ(a->GetPursuitTarget(), static_cast<ISimable*>(suspect));
}

TEST_F(CopCarFixture, TheCarWantsSimplePhysicsExactlyOffTheWorldAndHasAFixedSkill)
{
    AIVehicleCopCar* a = Make();
    EXPECT_FALSE(a->WantsSimplePhysics());
    cop->vehicle.offWorld = true;
    EXPECT_TRUE(a->WantsSimplePhysics());
    a->Think(0.125f);
    EXPECT_EQ(cop->vehicle.state, 3);
    const AISkill& skill = static_cast<const IVehicleAI*>(a)->GetSkill();
    EXPECT_FLOAT_EQ(skill.skill, 1.0f);
    EXPECT_FLOAT_EQ(skill.adjustedSkill, 1.0f);
    EXPECT_FLOAT_EQ(skill.surplus, 0.0f);
}

// ---- sight: ranges and cone ----

struct CopRangeCase {
    const char* name;
    bVector3 target;
    bVector3 forward;
    std::optional<std::pair<float, float>> level; // the pursuit's (near, far), when it has one
    bool seen;
};

TEST_F(CopCarFixture, TheSightRangesAndConeDecideBeforeAnyRayIsCast)
{
    // The z parts keep the facing at unit length: sqrt(1 - 0.09) = 0.9539392. An F.d of -0.3 lies
    // about 107 degrees off the nose, so the cone reaches a little behind the car's sides.
    const bVector3 ahead{0.0f, 0.0f, 1.0f};
    // Facing so that a target straight along +x lies at F.d = -0.3 exactly, or just inside.
    const bVector3 atCone{-0.3f, 0.0f, 0.9539392f}, insideCone{-0.2999f, 0.0f, 0.9539706f};
    // Without a level the ranges are 50 and 150. At 150 or more nothing is seen; under 50
    // direction does not matter; between them F.d must be above -0.3. Each limit itself counts as
    // outside: 50 straight behind is no longer near, and F.d is -1 there, so the target is missed.
    // A level of (10, 40) moves both limits, so 39 ahead and 9 behind are seen, 40 ahead and 11
    // behind are not. With a far range of -1 the defaults return and 140 is seen.
    const CopRangeCase cases[] = {
        {"A target exactly at the far range is not seen", {0, 0, 150}, ahead, std::nullopt, false},
        {"just inside the far range", {0, 0, 149.9f}, ahead, std::nullopt, true},
        {"behind, inside the near range", {0, 0, -49.9f}, ahead, std::nullopt, true},
        {"behind, exactly at the near range", {0, 0, -50}, ahead, std::nullopt, false},
        {"behind, beyond the near range", {0, 0, -80}, ahead, std::nullopt, false},
        {"Between near and far, a target with F.d = -0.3 exactly is not seen.", {100, 0, 0}, atCone, std::nullopt, false},
        {"between the ranges just inside the cone", {100, 0, 0}, insideCone, std::nullopt, true},
        {"inside the near range outside the cone", {40, 0, 0}, atCone, std::nullopt, true},
        {"the level's far range", {0, 0, 40}, ahead, std::make_pair(10.0f, 40.0f), false},
        {"inside the level's far range", {0, 0, 39}, ahead, std::make_pair(10.0f, 40.0f), true},
        {"behind inside the level's near range", {0, 0, -9}, ahead, std::make_pair(10.0f, 40.0f), true},
        {"behind beyond the level's near range", {0, 0, -11}, ahead, std::make_pair(10.0f, 40.0f), false},
        {"a negative far range takes the defaults", {0, 0, 140}, ahead, std::make_pair(10.0f, -1.0f), true},
    };
    AIVehicleCopCar* a = Make();
    coptest::Pursuit pursuit;
    for (const CopRangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        cop->body.forward = c.forward;
        other->body.position = c.target;
        pursuit.hasLevel = c.level.has_value();
        if (c.level)
            pursuit.sightNear = c.level->first, pursuit.sightFar = c.level->second;
        a->SetPursuit(c.level ? &pursuit : nullptr);
        world.casts.clear();
        const auto target = TargetOn(other);
        EXPECT_EQ(a->CanSeeTarget(*target), c.seen);
        // Out of range no ray is cast; in range exactly one.
        EXPECT_EQ(world.casts.size(), c.seen ? 1u : 0u);
    }
    // The pursuit is a local and dies before TearDown releases the AI, so the AI must let go of it
    // here.
    a->SetPursuit(nullptr);
}

TEST_F(CopCarFixture, APursuitInCooldownSeesItsTargetOnlyOnceTheMeterConfirmsIt)
{
    AIVehicleCopCar* a = Make();
    coptest::Pursuit pursuit;
    a->SetPursuit(&pursuit);
    const auto target = TargetOn(suspect);
    // Outside a cooldown the confirm time is not consulted, so 0 still sees. During one it must be
    // above 2.5: exactly 2.5 fails and 2.6 passes.
    const struct {
        bool cooldown;
        float confirm;
        bool seen;
    } cases[] = {{false, 0.0f, true}, {true, 2.5f, false}, {true, 0.0f, false}, {true, 2.6f, true}};
    for (const auto& c : cases) {
        pursuit.cooldown = c.cooldown;
        pursuit.confirmTime = c.confirm;
        EXPECT_EQ(a->CanSeeTarget(*target), c.seen) << c.cooldown << " " << c.confirm;
    }
    a->SetPursuit(nullptr);
}

// ---- sight: the ray ----

enum class CopHit { kNone, kWorld, kOwnBody, kOtherBody };

struct CopRayCase {
    const char* name;
    bool suspectOfPursuit; // the target is the pursuit's suspect
    bool playerCar;        // the target is the first local player's car
    bool viewPublished;
    CopHit hit;
    bool seen;
    int kind;
    bVector3 from; // the far end
    float eye;     // at the car's end
};

TEST_F(CopCarFixture, TheLineOfSightRunsEyeToEyeOrFromThePlayersView)
{
    cop->body.position = bVector3{1.0f, 2.0f, 3.0f};
    suspect->body.position = bVector3{1.0f, 2.0f, 63.0f};
    // The view position in view axes; in world axes (-y, z, x) = (10, 2.5, 4).
    const bVector3 view{4.0f, -10.0f, 2.5f};
    const bVector3 viewWorld{10.0f, 2.5f, 4.0f};
    const bVector3 eyeLow{1.0f, 2.5f, 63.0f}, eyeHigh{1.0f, 3.5f, 63.0f};
    // For an ordinary target both ends lie 0.5 above the bodies, so the ray runs from y 2.5 to y
    // 2.5, and the car's own body does not block it. For the pursuit's suspect both ends rise to
    // 1.5 (y 3.5) and the own body does block. The far end moves to the view, with ray kind 35
    // instead of 3, only for the player's car with a view published; being the suspect outweighs
    // that.
    const CopRayCase cases[] = {
        {"clear", false, false, false, CopHit::kNone, true, 3, eyeLow, 0.5f},
        {"the world in the way", false, false, false, CopHit::kWorld, false, 3, eyeLow, 0.5f},
        {"the car's own body in the way", false, false, false, CopHit::kOwnBody, true, 3, eyeLow, 0.5f},
        {"another body in the way", false, false, false, CopHit::kOtherBody, false, 3, eyeLow, 0.5f},
        {"the suspect, clear", true, false, false, CopHit::kNone, true, 3, eyeHigh, 1.5f},
        {"the suspect behind the car's own body", true, false, false, CopHit::kOwnBody, false, 3, eyeHigh, 1.5f},
        {"the player's car seen from the view", false, true, true, CopHit::kNone, true, 35, viewWorld, 0.5f},
        {"the player's car without a published view", false, true, false, CopHit::kNone, true, 3, eyeLow, 0.5f},
        {"the player's car as the suspect", true, true, true, CopHit::kNone, true, 3, eyeHigh, 1.5f},
        {"the player's car, the world in the way", false, true, true, CopHit::kWorld, false, 35, viewWorld, 0.5f},
    };
    AIVehicleCopCar* a = Make();
    coptest::Pursuit pursuit;
    for (const CopRayCase& c : cases) {
        SCOPED_TRACE(c.name);
        pursuit.suspect = c.suspectOfPursuit ? static_cast<ISimable*>(suspect) : nullptr;
        a->SetPursuit(&pursuit);
        std::optional<coptest::LocalPlayer> player;
        if (c.playerCar)
            player.emplace(suspect);
        if (c.viewPublished)
            ePublishedView::Publish(view);
        else
            ePublishedView::Withdraw();
        world.casts.clear();
        world.hits = c.hit != CopHit::kNone;
        world.hitKind = c.hit == CopHit::kWorld ? 1 : 3;
        world.hitBody = c.hit == CopHit::kOwnBody ? &cop->body : c.hit == CopHit::kOtherBody ? &other->body : nullptr;
        const auto target = TargetOn(suspect);

        EXPECT_EQ(a->CanSeeTarget(*target), c.seen);
        ASSERT_EQ(world.casts.size(), 1u);
        const coptest::SightWorld::Cast& cast = world.casts[0];
        EXPECT_EQ(cast.kind, c.kind);
        EXPECT_FLOAT_EQ(cast.from.x, c.from.x);
        EXPECT_FLOAT_EQ(cast.from.y, c.from.y);
        EXPECT_FLOAT_EQ(cast.from.z, c.from.z);
        EXPECT_FLOAT_EQ(cast.to.x, 1.0f);
        EXPECT_FLOAT_EQ(cast.to.y, 2.0f + c.eye);
        EXPECT_FLOAT_EQ(cast.to.z, 3.0f);
    }
    a->SetPursuit(nullptr);
}

TEST_F(CopCarFixture, AHiddenSuspectThatFailedKeepsFailingWithoutARayUntilAnUnhiddenTargetIsTested)
{
    AIVehicleCopCar* a = Make();
    // A failed test of a hidden suspect sets a latch in the AI; here the world blocks the line.
    // While the latch holds, the suspect counts as unseen and no ray is cast, which the unchanged
    // count of 1 shows.
    suspect->perpetrator.hidden = true;
    world.hits = true;
    world.hitKind = 1;
    const auto hidden = TargetOn(suspect);
    EXPECT_FALSE(a->CanSeeTarget(*hidden));
    EXPECT_TRUE(a->IsHiddenLatched());
    EXPECT_EQ(world.casts.size(), 1u);
    // Even with a clear line now, no ray is cast.
    world.hits = false;
    EXPECT_FALSE(a->CanSeeTarget(*hidden));
    EXPECT_EQ(world.casts.size(), 1u);
    // A target that is not hidden clears the latch; the hidden suspect is tested again.
    const auto plain = TargetOn(other);
    EXPECT_TRUE(a->CanSeeTarget(*plain));
    EXPECT_FALSE(a->IsHiddenLatched());
    EXPECT_TRUE(a->CanSeeTarget(*hidden));
    EXPECT_EQ(world.casts.size(), 3u);
    // A hidden suspect out of range latches too.
    suspect->body.position = bVector3{0.0f, 0.0f, 500.0f};
    // The car was moved after the target was made, so the target is refreshed before the test. 500
    // is far beyond the default range of 150, so here the distance and not a blocked ray makes the
    // test fail.
    hidden->Update();
    EXPECT_FALSE(a->CanSeeTarget(*hidden));
    EXPECT_TRUE(a->IsHiddenLatched());
}

// ---- offence rolls ----

TEST_F(CopCarFixture, TheRollArrayIsReadByHeatLevelAndAnEmptyArrayGivesNoChance)
{
    {
        coptest::HeatData heat(2.0f, {10.0f, 20.0f, 30.0f}, {}, {55.0f});
        // The whole part of the heat less one picks the element, held within the array: 1.99 still
        // reads the first, 2.0 the second, 3.5 the third. 0.5 falls back to the first, 9 and even
        // 1e9 stay at the last, and NaN reads the first.
        const struct {
            float heat;
            float chance;
        } cases[] = {{1.0f, 10.0f}, {1.5f, 10.0f}, {1.99f, 10.0f}, {2.0f, 20.0f}, {3.5f, 30.0f},
                     {9.0f, 30.0f}, {0.5f, 10.0f}, {1e9f, 30.0f}, {std::nanf(""), 10.0f}};
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ(AIVehicleCopCar::ChanceAt(AIVehicleCopCar::kSightingChanceKey, c.heat), c.chance) << c.heat;
        // An empty array: chance 0, never an element before the first.
        EXPECT_FLOAT_EQ(AIVehicleCopCar::ChanceAt(AIVehicleCopCar::kSpeedingChanceKey, 1.5f), 0.0f);
        EXPECT_FLOAT_EQ(AIVehicleCopCar::ChanceAt(AIVehicleCopCar::kCooldownChanceKey, 4.0f), 55.0f);
        EXPECT_FLOAT_EQ(AIVehicleCopCar::CheckInterval(), 2.0f);
    }
    // Without the heat class everything reads 0.
    EXPECT_FLOAT_EQ(AIVehicleCopCar::ChanceAt(AIVehicleCopCar::kSightingChanceKey, 1.5f), 0.0f);
    EXPECT_FLOAT_EQ(AIVehicleCopCar::CheckInterval(), 0.0f);
}

TEST_F(CopCarFixture, AChanceOfAHundredAlwaysSucceedsAndAChanceOfZeroNeverDoes)
{
    // A chance of 100 always succeeds; a chance of 0 never does.
    AIVehicleCopCar* a = Make();
    for (const float chance : {100.0f, 0.0f, 50.0f}) {
        // An interval of 0 keeps one roll from holding off the next, so all 2000 rolls count. The
        // array has one element, so the suspect's heat makes no difference.
        coptest::HeatData heat(0.0f, {chance}, {}, {});
        int successes = 0;
        for (int i = 0; i < 2000; ++i)
            successes += a->RollSighting(suspect->perpetrator) ? 1 : 0;
        // At 50 the count has a mean of 1000 and a standard deviation of about 22, so the bounds
        // of 800 and 1200 lie nearly nine deviations away and do not hang on the seed.
        if (chance == 50.0f) {
            EXPECT_GT(successes, 800);
            EXPECT_LT(successes, 1200);
        } else {
            EXPECT_EQ(successes, chance > 0.0f ? 2000 : 0) << chance;
        }
    }
}

TEST_F(CopCarFixture, ARollWaitsTheCheckIntervalAndOnlyThinksRunTheCooldownDown)
{
    AIVehicleCopCar* a = Make();
    // With each chance at 100 a refused roll cannot be bad luck, so a false below comes from the
    // waiting time or from a condition that is not met.
    coptest::HeatData heat(1.0f, {100.0f}, {100.0f}, {100.0f});
    const uint32_t draws = Sim::GetRandom().calls;
    EXPECT_TRUE(a->RollSighting(suspect->perpetrator));
    EXPECT_FLOAT_EQ(a->GetSightingCooldown(), 1.0f);
    EXPECT_FALSE(a->RollSighting(suspect->perpetrator));
    // The second call was turned down before it drew a number: two calls, one draw. A draw for a
    // refused roll would shift the random sequence for whatever draws next.
    EXPECT_EQ(Sim::GetRandom().calls, draws + 1);
    // Speeding needs the speed, the cooldown roll a running cooldown of the suspect; without them
    // no roll is made and the cooldown stays 0.
    suspect->vehicle.speed = 29.0f;
    EXPECT_FALSE(a->RollSpeeding(suspect->vehicle, suspect->perpetrator));
    EXPECT_FLOAT_EQ(a->GetSpeedingCooldown(), 0.0f);
    EXPECT_FALSE(a->RollCooldown(suspect->perpetrator));
    EXPECT_FLOAT_EQ(a->GetCooldownOffenceCooldown(), 0.0f);
    suspect->perpetrator.cooldown = 3.0f;
    EXPECT_TRUE(a->RollCooldown(suspect->perpetrator));
    // Out of sight (nothing scanned): 0.6 s of thinks leave 0.4 s, 0.6 s more reach 0 and stop.
    a->SetInPursuit(true);
    a->Think(0.6f);
    EXPECT_NEAR(a->GetSightingCooldown(), 0.4f, 1e-6f);
    a->Think(0.6f);
    EXPECT_FLOAT_EQ(a->GetSightingCooldown(), 0.0f);
    EXPECT_FLOAT_EQ(a->GetCooldownOffenceCooldown(), 0.0f);
}

// ---- offenders ----

struct CopOffenceCase {
    const char* name;
    std::function<void(coptest::PerpCar&, ai_standins::RecordingGameplay&)> setup;
    std::vector<float> sighting, speeding, cooldown;
    bool offender;
};

TEST_F(CopCarFixture, AVehicleInSightIsAnOffenderForAnyOfTheReasonsInOrder)
{
    static coptest::Pursuit chase;
    static CopPursuedAI pursued;
    static ai_standins::RecordingRaceStatus race;
    // Each positive row leaves one reason standing and the other chances at 0, so the result names
    // that reason. A hit counts at 0.5 seconds but no longer at 1. The last row has a race on and
    // all chances at 100 and still finds nobody, since 400 is out of range: being seen comes
    // before any reason.
    const CopOffenceCase cases[] = {
        {"nothing to see", [](auto&, auto&) {}, {0}, {0}, {0}, false},
        {"its own AI in a pursuit",
         [](auto& p, auto&) {
             pursued.pursuit = &chase;
             p.vehicle.ai = &pursued;
         },
         {0}, {0}, {0}, true},
        {"its AI without a pursuit",
         [](auto& p, auto&) {
             pursued.pursuit = nullptr;
             p.vehicle.ai = &pursued;
         },
         {0}, {0}, {0}, false},
        {"a hit half a second ago", [](auto& p, auto&) { p.perpetrator.lastHit = Sim::GetTime() - 0.5f; }, {0}, {0}, {0}, true},
        {"a hit a second ago", [](auto& p, auto&) { p.perpetrator.lastHit = Sim::GetTime() - 1.0f; }, {0}, {0}, {0}, false},
        {"a sighting", [](auto&, auto&) {}, {100}, {0}, {0}, true},
        {"speeding", [](auto& p, auto&) { p.vehicle.speed = 29.06f; }, {0}, {100}, {0}, true},
        {"at the speeding limit", [](auto& p, auto&) { p.vehicle.speed = AIVehicleCopCar::kSpeedingSpeed; }, {0}, {100}, {0}, false},
        {"in its cooldown", [](auto& p, auto&) { p.perpetrator.cooldown = 2.0f; }, {0}, {0}, {100}, true},
        {"no cooldown", [](auto&, auto&) {}, {0}, {0}, {100}, false},
        {"a race on", [](auto&, auto& g) { g.raceStatus = &race; }, {0}, {0}, {0}, true},
        {"a race on, out of sight",
         [](auto& p, auto& g) {
             g.raceStatus = &race;
             p.body.position = bVector3{0.0f, 0.0f, 400.0f};
         },
         {100}, {100}, {100}, false},
    };
    for (const CopOffenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        coptest::PerpCar* car = new coptest::PerpCar;
        car->body.position = bVector3{0.0f, 0.0f, 40.0f};
        AITarget::RegisterTargetable(car);
        gameplay.raceStatus = nullptr;
        c.setup(*car, gameplay);
        coptest::HeatData heat(0.0f, c.sighting, c.speeding, c.cooldown);
        AIVehicleCopCar* a = Make();
        // The AI starts out on a point target, which has no vehicle, and on the investigating
        // goal, so both results are visible: an offender replaces target and goal, anything else
        // leaves both.
        a->StartInvestigateAt(bVector3{0.0f, 0.0f, 5.0f});
        EXPECT_EQ(a->CheckOffender(&car->vehicle), c.offender);
        if (c.offender) {
            EXPECT_EQ(a->GetTarget()->GetTargetVehicle(), static_cast<ISimable*>(car));
            // An investigating car turns to patrolling.
            EXPECT_EQ(GoalKey(), CopKey("AIGoalPatrol"));
        } else {
            EXPECT_EQ(a->GetTarget()->GetTargetVehicle(), nullptr);
            EXPECT_EQ(GoalKey(), CopKey("AIGoalInvestigate"));
        }
        // The AI may still be following this car, so it goes before the car leaves the registry.
        ai.reset();
        AITarget::UnregisterTargetable(car);
    }
    gameplay.raceStatus = nullptr;
    // A vehicle without a perpetrator record is never an offender.
    coptest::Car* plain = new coptest::Car;
    plain->body.position = bVector3{0.0f, 0.0f, 20.0f};
    AITarget::RegisterTargetable(plain);
    gameplay.raceStatus = &race;
    AIVehicleCopCar* a = Make();
    // A race is on and the car stands 20 ahead, so only the missing perpetrator record can decide.
    // No cast means that the record is looked up before the sight test.
    world.casts.clear();
    EXPECT_FALSE(a->CheckOffender(&plain->vehicle));
    EXPECT_TRUE(world.casts.empty());
    AITarget::UnregisterTargetable(plain);
    gameplay.raceStatus = nullptr;
}

TEST_F(CopCarFixture, AParkedCopCarTargetsASpeedingPerpetratorPassingInSight)
{
    coptest::HeatData heat(0.0f, {0.0f}, {100.0f}, {0.0f});
    AIVehicleCopCar* a = Make();
    VehicleList::Add(VEHICLE_LIST_HUMANS, &suspect->vehicle);
    suspect->vehicle.speed = 29.0f;
    // Eight thinks at 29.0 find nothing, as the limit is not exceeded; at 29.1 a single think has
    // to be enough.
    for (int i = 0; i < 8; ++i)
        a->Think(0.125f);
    EXPECT_FALSE(a->GetTarget()->IsValid());
    suspect->vehicle.speed = 29.1f;
    a->Think(0.125f);
    EXPECT_EQ(a->GetTarget()->GetTargetVehicle(), static_cast<ISimable*>(suspect));
    EXPECT_EQ(a->GetInvestigateTarget(), static_cast<ISimable*>(suspect));
}

TEST_F(CopCarFixture, InPursuitTheScanDoesNothingEvenWithAnOffenderInPlainView)
{
    AIVehicleCopCar* a = Make();
    ai_standins::RecordingRaceStatus race;
    gameplay.raceStatus = &race;
    VehicleList::Add(VEHICLE_LIST_HUMANS, &suspect->vehicle);
    // With a race on, a perpetrator in sight is an offender, so the scan would find this one. The
    // same call succeeds once the flag is off, which leaves the flag as the only reason for the
    // idle scan, and the empty casts show that it stops before any sight test.
    a->SetInPursuit(true);
    a->ScanForOffenders();
    EXPECT_FALSE(a->GetTarget()->IsValid());
    EXPECT_TRUE(world.casts.empty());
    a->SetInPursuit(false);
    a->ScanForOffenders();
    EXPECT_EQ(a->GetTarget()->GetTargetVehicle(), static_cast<ISimable*>(suspect));
    gameplay.raceStatus = nullptr;
}

TEST_F(CopCarFixture, RacingVehiclesAreWatchedOnlyWhenTheCopManagerLetsAPursuitStart)
{
    ai_standins::RecordingRaceStatus race;
    gameplay.raceStatus = &race;
    VehicleList::Add(VEHICLE_LIST_RACING, &suspect->vehicle);
    suspect->vehicle.driverClass = IVehicle::kDriverRacer;
    // The suspect is in the racing list alone, so the permission to start a pursuit is what
    // decides. Driver classes 0 and 6 are passed over in this list even when the manager agrees.
    const struct {
        const char* name;
        bool manager, canStart;
        int driverClass;
        bool targeted;
    } cases[] = {
        {"no cop manager", false, false, 3, false},
        {"the manager refuses", true, false, 3, false},
        {"the manager lets a pursuit start", true, true, 3, true},
        {"a human driver", true, true, 0, false},
        {"an online human", true, true, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<coptest::CopMgr> manager;
        if (c.manager) {
            manager.emplace();
            manager->canStart = c.canStart;
        }
        suspect->vehicle.driverClass = c.driverClass;
        AIVehicleCopCar* a = Make();
        a->ScanForOffenders();
        EXPECT_EQ(a->GetTarget()->IsValid(), c.targeted);
        ai.reset();
    }
    gameplay.raceStatus = nullptr;
}

TEST_F(CopCarFixture, TheFirstOffenderAmongThePlayersEndsTheScan)
{
    ai_standins::RecordingRaceStatus race;
    gameplay.raceStatus = &race;
    coptest::CopMgr manager;
    manager.canStart = true;
    // `other` is first in the list and about 32 away, within the near range, so it is seen
    // wherever the car faces. `suspect` would be the next offender, and its entry in the racing
    // list would make the scan ask the manager; no question asked shows that the scan ended at the
    // first find.
    VehicleList::Add(VEHICLE_LIST_HUMANS, &other->vehicle);
    VehicleList::Add(VEHICLE_LIST_HUMANS, &suspect->vehicle);
    VehicleList::Add(VEHICLE_LIST_RACING, &suspect->vehicle);
    suspect->vehicle.driverClass = IVehicle::kDriverRacer;
    AIVehicleCopCar* a = Make();
    a->ScanForOffenders();
    EXPECT_EQ(a->GetTarget()->GetTargetVehicle(), static_cast<ISimable*>(other));
    EXPECT_EQ(manager.asks, 0);
    gameplay.raceStatus = nullptr;
}

} // namespace
