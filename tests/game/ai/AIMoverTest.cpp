// Movers (their control lists by name, re-selection, unregistered names), targets (the global list,
// the targetable registry, refreshes, and a destroyed vehicle clearing its followers) and the
// performance limiter.
#include "game/ai/AIControls.h"
#include "game/ai/AIMovers.h"
#include "game/ai/AIPerformanceLimiter.h"
#include "game/ai/public/AITarget.h"
#include "tests/game/ai/AIControlTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr float kMoverDt = 1.0f / 60.0f;

class AIMoverFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scope.started); }
    ctrltest::CarScope scope;
    ctrltest::TestAI& ai() { return *scope.ai; }
};

std::vector<uint32_t> MoverControlKeys(const AIMover& mover)
{
    std::vector<uint32_t> keys;
    for (int i = 0; i < mover.GetControlCount(); ++i) {
        uint32_t key = 0;
        mover.GetControl(i)->GetName(&key);
        keys.push_back(key);
    }
    return keys;
}

std::vector<uint32_t> MoverKeysOf(std::initializer_list<const char*> names)
{
    std::vector<uint32_t> keys;
    for (const char* n : names)
        keys.push_back(UCrc32::HashString(n));
    return keys;
}

AIControl* MoverNoControl(AIComCache&) { return nullptr; }

} // namespace

TEST_F(AIMoverFixture, SetMoverThroughTheVehicleAIMakesTheControlsInOrder)
{
    IVehicleAI& vehicleAI = ai();
    const struct {
        const char* mover;
        std::vector<uint32_t> controls;
    } movers[] = {
        {"AIMoverSimple", MoverKeysOf({"AIControlReverse", "AIControlSteering", "AIControlThrottle"})},
        {"AIMoverPid", MoverKeysOf({"AIControlReverse", "AIControlPidSteering", "AIControlThrottlePid"})},
        {"AIMoverNone", {}},
    };
    for (const auto& m : movers) {
        vehicleAI.SetMover(m.mover);
        const AIMover* mover = ai().GetMover();
        ASSERT_NE(mover, nullptr) << m.mover;
        uint32_t key = 0;
        mover->GetName(&key);
        EXPECT_EQ(key, UCrc32::HashString(m.mover));
        EXPECT_STREQ(mover->GetNameText(), "");
        EXPECT_EQ(MoverControlKeys(*mover), m.controls) << m.mover;
    }
    // By level: 0-3 the PID mover, 4 the simple one, anything else none.
    const struct {
        int level;
        const char* mover;
    } levels[] = {{0, "AIMoverPid"}, {3, "AIMoverPid"}, {4, "AIMoverSimple"}, {5, "AIMoverNone"}, {-1, "AIMoverNone"}};
    for (const auto& l : levels) {
        vehicleAI.SetMoverByLevel(l.level);
        ASSERT_NE(ai().GetMover(), nullptr);
        EXPECT_EQ(ai().GetMover()->GetKey(), UCrc32::HashString(l.mover)) << l.level;
    }
    vehicleAI.SetMover("AIMoverNobody");
    EXPECT_EQ(ai().GetMover(), nullptr);
}

// The same mover selected again keeps its controls and their PID state; only the pedal resets.
TEST_F(AIMoverFixture, ReselectingTheSameMoverKeepsItsControlsAndResetsOnlyThePedal)
{
    ai().SetMover("AIMoverPid");
    AIMover* mover = ai().GetMover();
    ASSERT_NE(mover, nullptr);
    ASSERT_EQ(mover->GetControlCount(), 3);
    auto* steering = static_cast<AIControlPidSteering*>(mover->GetControl(1));
    auto* throttle = static_cast<AIControlPidThrottle*>(mover->GetControl(2));
    ai().SetDesiredSpeed(8.0f);
    scope.Drive(5.0f);
    scope.AimAt(15.0f);
    ai().SetDriveFlags(AIVehicle::kDriveSteering | AIVehicle::kDriveThrottle | AIVehicle::kDriveReverse);
    for (int i = 0; i < 5; ++i)
        mover->Update(kMoverDt);
    ASSERT_GT(throttle->GetPedal(), 0.0f);
    const float gain = steering->GetController().GetGain(0);
    const int held = steering->GetHeadingHistory().GetDerivatives().GetCount();
    const float previous = throttle->GetPreviousDesiredSpeed();

    ai().SetMover("AIMoverPid");
    ASSERT_EQ(ai().GetMover(), mover);
    EXPECT_EQ(mover->GetControl(1), steering);
    EXPECT_EQ(mover->GetControl(2), throttle);
    EXPECT_FLOAT_EQ(throttle->GetPedal(), 0.0f);
    EXPECT_FLOAT_EQ(throttle->GetPreviousDesiredSpeed(), previous);
    EXPECT_FLOAT_EQ(steering->GetController().GetGain(0), gain);
    EXPECT_EQ(steering->GetHeadingHistory().GetDerivatives().GetCount(), held);
}

// Through the simple mover in one tick: reverse (not wanted at speed), then steering (target
// behind), then throttle (a hand-brake turn) read each other's flags.
TEST_F(AIMoverFixture, TheSimpleMoverRunsItsControlsInOrderEachTick)
{
    ai().SetMover("AIMoverSimple");
    ai().SetDesiredSpeed(20.0f);
    scope.Drive(16.0f);
    scope.AimAt(-120.0f);
    ai().SetDriveFlags(AIVehicle::kDriveSteering | AIVehicle::kDriveThrottle | AIVehicle::kDriveReverse);
    ai().GetMover()->Update(kMoverDt);
    EXPECT_FALSE(ai().IsReverseWanted());
    EXPECT_TRUE(ai().IsTargetBehind());
    EXPECT_FLOAT_EQ(ai().GetControlSteering(), -1.0f);
    EXPECT_FLOAT_EQ(ai().GetControlHandBrake(), 1.0f);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 1.0f);
    // The same through the behaviour's tick; only steering asked for: the pedals stay as they are.
    ai().ClearInput();
    ai().SetDriveFlags(AIVehicle::kDriveSteering);
    scope.AimAt(10.0f);
    ai().OnTaskSimulate(kMoverDt);
    EXPECT_NEAR(ai().GetControlSteering(), 10.0f / 45.0f, 1e-4f);
    EXPECT_FLOAT_EQ(ai().GetControlGas(), 0.0f);
}

// An unregistered control adds nothing, and neither does a control that could not be made.
TEST_F(AIMoverFixture, AControlThatIsNotRegisteredOrCannotBeMadeIsNotAdded)
{
    const AIControl::Factory::Prototype failing{"AITestControlThatFails", &MoverNoControl};
    AIMover mover(scope.Cache(), UCrc32::HashString("AITestMover"));
    EXPECT_FALSE(mover.AddControl("AIControlNobody"));
    EXPECT_FALSE(mover.AddControl("AITestControlThatFails"));
    EXPECT_TRUE(mover.AddControl("AIControlNone"));
    EXPECT_EQ(mover.GetControlCount(), 1);
    ai().SetDriveFlags(0xF);
    mover.Update(kMoverDt); // AIControlNone never runs
    mover.Reset();
}

// ---- targets ----

namespace {

class AITargetFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Sim::Start(0, 0));
        for (int i = 0; i < 3; ++i) {
            cars[i] = new ctrltest::Car;
            cars[i]->body.position = bVector3{float(i) * 10.0f, 0.0f, 0.0f};
            cars[i]->body.forward = bVector3{0.0f, 0.0f, 1.0f};
        }
    }
    void TearDown() override
    {
        for (ctrltest::Car* c : cars)
            AITarget::UnregisterTargetable(c);
        PhysicsObject::Garbage().DestroyAll();
        Sim::Stop();
    }
    ctrltest::Car* cars[3] = {};
};

} // namespace

TEST_F(AITargetFixture, OnlyARegisteredVehicleBecomesATargetAndTheSameOneChangesNothing)
{
    AITarget target(cars[0]);
    target.SetTarget(cars[1]);
    EXPECT_FALSE(target.IsValid());
    EXPECT_EQ(target.GetTargetVehicle(), nullptr);

    AITarget::RegisterTargetable(cars[1]);
    AITarget::RegisterTargetable(cars[1]); // once only
    target.SetTarget(cars[1]);
    ASSERT_TRUE(target.IsValid());
    EXPECT_EQ(target.GetTargetVehicle(), cars[1]);
    EXPECT_FLOAT_EQ(target.GetPosition().x, 10.0f);
    EXPECT_FLOAT_EQ(target.GetDistance(), 10.0f);
    EXPECT_FLOAT_EQ(target.GetDirection().x, 1.0f);
    EXPECT_FLOAT_EQ(target.GetHeading().z, 1.0f);

    // The vehicle already targeted: no clear and no update.
    cars[1]->body.position = bVector3{20.0f, 0.0f, 0.0f};
    target.SetTarget(cars[1]);
    EXPECT_FLOAT_EQ(target.GetPosition().x, 10.0f);
    // Every tick: refreshed.
    AITarget::UpdateAll();
    EXPECT_FLOAT_EQ(target.GetPosition().x, 20.0f);
    EXPECT_FLOAT_EQ(target.GetDistance(), 20.0f);

    AITarget::UnregisterTargetable(cars[1]);
    cars[1]->body.position = bVector3{0.0f, 0.0f, 0.0f};
    target.SetTarget(cars[1]);
    EXPECT_FALSE(target.IsValid());
}

TEST_F(AITargetFixture, DestroyingATargetedVehicleClearsEveryTargetThatFollowsItAtOnce)
{
    AITarget::RegisterTargetable(cars[1]);
    AITarget::RegisterTargetable(cars[2]);
    AITarget a(cars[0]), b(cars[2]), other(cars[0]);
    a.SetTarget(cars[1]);
    b.SetTarget(cars[1]);
    other.SetTarget(cars[2]);
    ASSERT_TRUE(a.IsValid() && b.IsValid() && other.IsValid());

    AITarget::UnregisterTargetable(cars[1]);
    for (const AITarget* t : {&a, &b}) {
        EXPECT_FALSE(t->IsValid());
        EXPECT_EQ(t->GetTargetVehicle(), nullptr);
        EXPECT_FLOAT_EQ(t->GetDistance(), 0.0f);
        EXPECT_FLOAT_EQ(t->GetPosition().x, 0.0f);
        EXPECT_FALSE(t->GetUserFlag());
    }
    EXPECT_EQ(a.GetOwner(), cars[0]);
    EXPECT_EQ(b.GetOwner(), cars[2]);
    EXPECT_TRUE(other.IsValid());
    EXPECT_EQ(other.GetTargetVehicle(), cars[2]);
    EXPECT_FALSE(AITarget::IsTargetable(cars[1]));
    // The cleared targets stay in the list: the refresh of every target still reaches them.
    int listed = 0;
    for (AITarget* t = AITarget::First(); t != nullptr; t = t->Next())
        listed += t == &a || t == &b || t == &other;
    EXPECT_EQ(listed, 3);
}

// After a teleport the targets that follow the vehicle, or belong to it, are refreshed at once;
// the others wait for the tick.
TEST_F(AITargetFixture, ATeleportRefreshesTheTargetsOfAndOnTheVehicle)
{
    AITarget::RegisterTargetable(cars[1]);
    AITarget::RegisterTargetable(cars[2]);
    AITarget following(cars[0]), owned(cars[1]), unrelated(cars[0]);
    following.SetTarget(cars[1]);
    owned.SetTargetPosition(bVector3{10.0f, 0.0f, 30.0f});
    unrelated.SetTarget(cars[2]);
    EXPECT_FLOAT_EQ(owned.GetDistance(), 30.0f);

    cars[1]->body.position = bVector3{10.0f, 0.0f, 20.0f};
    cars[2]->body.position = bVector3{20.0f, 0.0f, 50.0f};
    AITarget::UpdateFor(cars[1]);
    EXPECT_FLOAT_EQ(following.GetPosition().z, 20.0f);
    EXPECT_NEAR(following.GetDistance(), std::sqrt(10.0f * 10.0f + 20.0f * 20.0f), 1e-4f);
    EXPECT_TRUE(following.IsValid());
    EXPECT_FLOAT_EQ(owned.GetDistance(), 10.0f);
    EXPECT_FLOAT_EQ(owned.GetDirection().z, 1.0f);
    EXPECT_FLOAT_EQ(unrelated.GetPosition().z, 0.0f);
    AITarget::UpdateAll();
    EXPECT_FLOAT_EQ(unrelated.GetPosition().z, 50.0f);
}

TEST_F(AITargetFixture, FixedPointsCarryTheirHeadingAndFlagAndClearEmptiesEverything)
{
    AITarget target(cars[0]);
    target.SetTargetPoint(bVector3{0.0f, 0.0f, -8.0f}, bVector3{1.0f, 0.0f, 0.0f}, true);
    EXPECT_TRUE(target.IsValid());
    EXPECT_TRUE(target.GetUserFlag());
    EXPECT_FLOAT_EQ(target.GetHeading().x, 1.0f);
    EXPECT_FLOAT_EQ(target.GetDistance(), 8.0f);
    EXPECT_FLOAT_EQ(target.GetDirection().z, -1.0f);
    target.SetTargetPosition(bVector3{0.0f, 6.0f, 0.0f});
    EXPECT_FALSE(target.GetUserFlag());
    EXPECT_FLOAT_EQ(target.GetHeading().x, 0.0f);
    EXPECT_FLOAT_EQ(target.GetDistance(), 6.0f);
    target.Clear();
    EXPECT_FALSE(target.IsValid());
    EXPECT_FLOAT_EQ(target.GetPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(target.GetDirection().y, 0.0f);
    EXPECT_FLOAT_EQ(target.GetDistance(), 0.0f);
    // A target without owner gets no distance or direction.
    AITarget ownerless(nullptr);
    ownerless.SetTargetPosition(bVector3{3.0f, 0.0f, 4.0f});
    EXPECT_TRUE(ownerless.IsValid());
    EXPECT_FLOAT_EQ(ownerless.GetDistance(), 0.0f);
}

TEST_F(AITargetFixture, TheTargetableRegistryGrowsPastItsThirtyPlaces)
{
    const int before = AITarget::GetTargetableCount();
    std::vector<ctrltest::Car*> many;
    for (int i = 0; i < AITarget::kTargetableRoom + 5; ++i) {
        many.push_back(new ctrltest::Car);
        AITarget::RegisterTargetable(many.back());
    }
    EXPECT_EQ(AITarget::GetTargetableCount(), before + AITarget::kTargetableRoom + 5);
    AITarget target(cars[0]);
    target.SetTarget(many.back());
    EXPECT_TRUE(target.IsValid());
    for (ctrltest::Car* c : many)
        AITarget::UnregisterTargetable(c);
    EXPECT_EQ(AITarget::GetTargetableCount(), before);
    EXPECT_FALSE(target.IsValid());
}

// ---- the performance limiter ----

TEST(AIPerformanceLimiter, TheLimitRisesFromTheSpeedDecaysItsExcessAndFollowsReversing)
{
    const struct {
        float start, v, maximum;
        float expected;
    } cases[] = {
        {0.0f, 10.0f, 30.0f, 10.2f},  // from the current speed plus one rise step
        {20.0f, 10.0f, 30.0f, 10.2f}, // f = (10 / 1.3888889)^2 x 0.1 = 5.18 -> 1: down to 10, then 10.2
        {10.5f, 10.0f, 30.0f, 10.5f - 0.36f * 0.36f * 0.1f * 0.5f + 0.2f}, // a small excess decays a little
        {0.0f, 10.0f, 10.1f, 10.1f},  // capped by the maximum
        {0.0f, -3.0f, 30.0f, 3.2f},   // reversing at 3 m/s
        {5.0f, -3.0f, 30.0f, 3.2f},
        {-6.0f, -3.0f, 30.0f, 4.8f},  // begun reversing at 6 m/s: f = 0.467, -4.6, then 0.2 + 4.6
        // At rest, or rolling back under 1 m/s, with one step short of 0.5 m/s: the limit gained is
        // kept as when moving forward.
        {0.27f, 0.0f, 30.0f, 0.27f - 0.27f * 0.27f * 0.27f / (1.3888889f * 1.3888889f) * 0.1f + 0.2f},
        {0.4f, -0.05f, 30.0f, 0.4f - 0.35f * 0.35f * 0.35f / (1.3888889f * 1.3888889f) * 0.1f + 0.2f},
        {20.0f, 0.0f, 30.0f, 0.2f},   // a large excess over rest decays at once, as from any speed
        {0.3f, -0.5f, 30.0f, 0.7f},   // rolling back faster than the limit: its magnitude plus a step
        {-6.0f, 0.0f, 30.0f, 0.2f},   // begun reversing, now at rest
    };
    for (const auto& c : cases) {
        AIPerformanceLimiter limiter;
        EXPECT_FLOAT_EQ(limiter.GetLimit(), 0.0f);
        limiter.SetLimit(c.start);
        limiter.Update(c.v, c.maximum, 2.0f, 0.1f);
        EXPECT_NEAR(limiter.GetLimit(), c.expected, 1e-3f) << c.start << " " << c.v;
    }
    // A car at rest thinking every second tick (dt 1/30 s) against a suspect accelerating at
    // 8 m/s^2: each step adds 0.27 m/s, so after two the limit has passed the 0.5 m/s below which
    // the throttle controls brake fully, and the car may move off.
    AIPerformanceLimiter fromRest;
    for (int i = 0; i < 2; ++i)
        fromRest.Update(0.0f, 30.0f, 8.0f, 1.0f / 30.0f);
    EXPECT_GT(fromRest.GetLimit(), 0.5f);
    // A car whose one step from rest reaches 0.5 m/s (a police car thinking every eighth tick)
    // starts afresh at that step, whatever limit it held.
    AIPerformanceLimiter police;
    police.SetLimit(5.0f);
    police.Update(0.0f, 30.0f, 9.6f, 8.0f / 60.0f);
    EXPECT_NEAR(police.GetLimit(), 1.28f, 1e-4f);
    // Rising by at most `rise` per second over many steps at a steady speed.
    AIPerformanceLimiter limiter;
    for (int i = 0; i < 10; ++i)
        limiter.Update(10.0f, 30.0f, 2.0f, 0.1f);
    EXPECT_LE(limiter.GetLimit(), 10.0f + 2.0f * 1.0f + 1e-4f);
    EXPECT_GT(limiter.GetLimit(), 10.2f);
}
