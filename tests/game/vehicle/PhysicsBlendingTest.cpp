// Physics blending: commands queued through IBlendable become forces and torques on the body in
// the next step, the last added first, and the queue empties; short steps keep the queue.
#include "game/vehicle/public/PhysicsBlending.h"
#include "game/vehicle/ChassisSimple.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LightChassisTestSupport.h"

namespace {

using namespace light_chassis_test;

class BlendingFixture : public LightChassisFixture {
protected:
    PhysicsBlending* Make()
    {
        blending = Build<PhysicsBlending>("PhysicsBlending", UCrc32::HashString("PhysicsBlending"));
        return blending;
    }
    IBlendable* Blendable()
    {
        IBlendable* b = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(car->owner), &b);
        return b;
    }
    PhysicsBlending* blending = nullptr;
};

const bVector3 kUnit{1, 1, 1};

TEST_F(BlendingFixture, TwoForceCommandsWithOneTargetBringTheForceToItOnce)
{
    ASSERT_NE(Make(), nullptr);
    IBlendable* b = Blendable();
    ASSERT_EQ(b, static_cast<IBlendable*>(blending));
    car->body.force = {100, 0, 0}; // pushed by others this step
    const bVector4 target{1000, -50, 20, 0};
    b->AddBlend(target, kUnit, BlendCommand::kForce, false);
    b->AddBlend(target, kUnit, BlendCommand::kForce, false);
    blending->ApplyQueue(kDt);
    EXPECT_NEAR(car->body.force.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(car->body.force.y, -50.0f, 1e-3f);
    EXPECT_NEAR(car->body.force.z, 20.0f, 1e-3f);
    // What blending added: the target less what was there.
    EXPECT_NEAR(b->GetBlendForce().x, 900.0f, 1e-3f);
    EXPECT_EQ(blending->GetQueueSize(), 0u);
}

TEST_F(BlendingFixture, ThePositionChainPullsThroughVelocityToForceWithPerAxisGains)
{
    ASSERT_NE(Make(), nullptr);
    car->body.position = {1, 2, 3};
    car->body.velocity = {0.5f, 0, 0};
    const float dt = 0.1f;
    Blendable()->AddBlend(bVector4{2, 2, 3, 0}, bVector3{0.5f, 1, 0}, BlendCommand::kPosition, false);
    blending->ApplyQueue(dt);
    // Velocity (2 - 1) / 0.1 = 10; force (10 - 0.5) × m / 0.1; x gain 0.5.
    EXPECT_NEAR(car->body.force.x, 0.5f * (10.0f - 0.5f) * kMass / dt, 1e-1f);
    EXPECT_NEAR(car->body.force.y, 0.0f, 1e-3f);
    EXPECT_EQ(car->body.force.z, 0.0f);
}

TEST_F(BlendingFixture, AnOrientationTargetEqualToTheBodyOrItsNegationGivesNoTorque)
{
    ASSERT_NE(Make(), nullptr);
    const float h = std::sqrt(0.5f);
    car->body.quaternion = {0, h, 0, h};
    const bVector4 targets[] = {{0, h, 0, h}, {0, -h, 0, -h}};
    for (const bVector4& t : targets) {
        car->body.Clear();
        Blendable()->AddBlend(t, kUnit, BlendCommand::kOrientation, false);
        blending->ApplyQueue(kDt);
        EXPECT_NEAR(car->body.torque.x, 0.0f, 1e-3f);
        EXPECT_NEAR(car->body.torque.y, 0.0f, 1e-3f);
        EXPECT_NEAR(car->body.torque.z, 0.0f, 1e-3f);
    }
    // A quarter turn more about y turns the body with a positive torque about y.
    car->body.Clear();
    car->body.quaternion = {0, 0, 0, 1};
    Blendable()->AddBlend(bVector4{0, h, 0, h}, kUnit, BlendCommand::kOrientation, false);
    blending->ApplyQueue(kDt);
    EXPECT_GT(car->body.torque.y, 0.0f);
    EXPECT_NEAR(car->body.torque.x, 0.0f, 1e-3f);
    EXPECT_NEAR(blending->GetBlendTorque().y, car->body.torque.y, 1e-3f);
}

TEST_F(BlendingFixture, AnAngularVelocityTargetIsScaledByTheInertiaInTheBodyFrame)
{
    ASSERT_NE(Make(), nullptr);
    car->body.spin = {0, 1, 0};
    Blendable()->AddBlend(bVector4{0, 3, 1, 0}, kUnit, BlendCommand::kAngularVelocity, false);
    blending->ApplyQueue(0.5f);
    EXPECT_NEAR(car->body.torque.y, (3.0f - 1.0f) / 0.5f * 2000.0f, 1e-2f);
    EXPECT_NEAR(car->body.torque.z, 1.0f / 0.5f * 600.0f, 1e-2f);
}

TEST_F(BlendingFixture, ATickOfAMicrosecondOrLessKeepsTheQueueForTheNext)
{
    ASSERT_NE(Make(), nullptr);
    Blendable()->AddBlend(bVector4{10, 0, 0, 0}, kUnit, BlendCommand::kForce, false);
    for (float dt : {0.0f, 1e-6f}) {
        blending->ApplyQueue(dt);
        EXPECT_EQ(blending->GetQueueSize(), 1u) << dt;
        EXPECT_EQ(car->body.force.x, 0.0f) << dt;
    }
    blending->ApplyQueue(kDt);
    EXPECT_EQ(blending->GetQueueSize(), 0u);
    EXPECT_NEAR(car->body.force.x, 10.0f, 1e-5f);
}

TEST_F(BlendingFixture, ResetClearAndUnknownTypesDropCommands)
{
    ASSERT_NE(Make(), nullptr);
    IBlendable* b = Blendable();
    b->AddBlend(bVector4{1, 0, 0, 0}, kUnit, BlendCommand::kForce, false);
    blending->Reset();
    EXPECT_EQ(blending->GetQueueSize(), 0u);
    b->AddBlend(bVector4{1, 0, 0, 0}, kUnit, BlendCommand::kForce, false);
    b->ClearBlends();
    EXPECT_EQ(blending->GetQueueSize(), 0u);
    b->AddBlend(bVector4{1, 0, 0, 0}, kUnit, 6, false);
    blending->ApplyQueue(kDt);
    EXPECT_EQ(car->body.force.x, 0.0f);
    EXPECT_EQ(car->body.torque.x, 0.0f);
    EXPECT_EQ(blending->GetQueueSize(), 0u);
}

TEST_F(BlendingFixture, ABodyFrameTorqueTakesItsGainsAlongTheBodyAxes)
{
    ASSERT_NE(Make(), nullptr);
    // The body is turned a quarter turn about y: its x axis points along world -z.
    car->body.orientation = bMatrix4{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    Blendable()->AddBlend(bVector4{0, 0, 100, 0}, bVector3{0, 1, 1}, BlendCommand::kTorque, true);
    blending->ApplyQueue(kDt);
    // World z is the body's -x, whose gain is 0.
    EXPECT_NEAR(car->body.torque.z, 0.0f, 1e-4f);
    car->body.Clear();
    Blendable()->AddBlend(bVector4{0, 0, 100, 0}, bVector3{0, 1, 1}, BlendCommand::kTorque, false);
    blending->ApplyQueue(kDt);
    EXPECT_NEAR(car->body.torque.z, 100.0f, 1e-4f);
}

// A car held by a cinematic: every tick the scene (phase 2) asks for the place it stands at, and
// the simplified chassis, loaded after the blending (as when the car is switched to simplified
// physics), drives its wheels with the scene's full throttle. The blending turns the target into a
// push before the physics step, counting what the chassis pushed after the last step, so the car
// stands where the scene puts it; pushed only by the owner's behaviour walk it would land where
// the chassis's push carries it, off the target and moving from tick to tick.
TEST_F(BlendingFixture, ACarHeldInPlaceStandsStillWhateverItsChassisPushesAfterTheBlendingWasLoaded)
{
    static const BehaviorCustomParams custom{};
    const uint32_t blendKey = UCrc32::HashString("PhysicsBlending");
    TestCar* owner = car->object;
    ASSERT_NE(owner->LoadBehavior(blendKey, blendKey, custom), nullptr);
    ASSERT_NE(owner->LoadBehavior(GetBehaviorMechanics().suspension, UCrc32::HashString("ChassisSimple"), custom),
              nullptr);
    ASSERT_EQ(owner->GetBehaviors().size(), 2u);
    ASSERT_EQ(owner->GetBehaviors().back()->GetImplementation(), UCrc32::HashString("ChassisSimple"));
    IBlendable* blend = Blendable();
    ASSERT_NE(blend, nullptr);
    const bVector3 place{3.0f, HeightFor(0.04f), -2.0f};
    car->body.position = place;
    car->input.gas = 1.0f;
    car->gearbox->drive = 1500.0f;
    // The physics step: the gathered force moves the body; its weight is gathered for the next.
    const auto step = [&] {
        Body& b = car->body;
        b.velocity.x += b.force.x / kMass * kDt;
        b.velocity.y += b.force.y / kMass * kDt;
        b.velocity.z += b.force.z / kMass * kDt;
        b.position.x += b.velocity.x * kDt, b.position.y += b.velocity.y * kDt, b.position.z += b.velocity.z * kDt;
        b.Clear();
        b.force.y -= kMass * 9.81f;
    };
    float worst = 0.0f;
    for (int tick = 0; tick < 120; ++tick) {
        blend->AddBlend(bVector4{place.x, place.y, place.z, 0.0f}, kUnit, BlendCommand::kPosition, false);
        Sim::RunTaskList(PhysicsBlending::kTaskPhase, kDt, 0.0f);
        step();
        Sim::RunTaskList(PhysicsObject::kTaskPhase, kDt, 0.0f);
        // What a picture of this tick shows.
        if (tick >= 2)
            worst = std::max({worst, std::fabs(car->body.position.x - place.x), std::fabs(car->body.position.y - place.y),
                              std::fabs(car->body.position.z - place.z)});
    }
    EXPECT_LT(worst, 1e-4f) << "metres off the scene's place";
    // The chassis did push: the wheels took the throttle.
    const auto* chassis = dynamic_cast<const ChassisSimple*>(owner->GetBehaviors().back());
    ASSERT_NE(chassis, nullptr);
    EXPECT_GT(std::fabs(chassis->GetWheel(2).longitudinalForce), 100.0f);
}

TEST_F(BlendingFixture, CommandsForAnOwnerWithoutABodyAreDropped)
{
    car.reset();
    // An owner with only a vehicle: no rigid body.
    auto* object = new TestCar;
    UCOM::Object* owner = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(object));
    Vehicle vehicle(owner);
    static const BehaviorCustomParams custom{};
    const uint32_t key = UCrc32::HashString("PhysicsBlending");
    const BehaviorParams params{custom, object, key, key};
    PhysicsBlending lone(params);
    lone.AddBlend(bVector4{1, 0, 0, 0}, kUnit, BlendCommand::kForce, false);
    EXPECT_EQ(lone.GetQueueSize(), 0u);
    lone.ApplyQueue(kDt); // nothing to push: no crash
}

} // namespace
