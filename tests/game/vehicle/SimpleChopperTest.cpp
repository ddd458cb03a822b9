/*
 * Steps the helicopter flight model by hand on a stub body and checks the forces, turn rates and
 * positions it leaves there. The fixture fills an attribute class with known numbers, puts the
 * stub body and a gravity source on the car's object table, then has the behaviour factory build
 * the chopper for that car. A test writes a velocity into the stub, calls OnTaskSimulate and reads
 * back what was recorded. The stub integrates nothing, so expected values can be worked out
 * directly from the specs.
 */
#include "game/vehicle/SimpleChopper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "CarTuningFixture.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SimTask.h"

namespace {

using CarTuningFixture::TestCar;

// An upright body facing +z that records what the flight model does to it.
struct ChopperBody : IRigidBody {
    explicit ChopperBody(UCOM::Object* o) : IRigidBody(o) {}
    float GetMass() const override { return 2000.0f; }
    const bVector3* GetPosition() const override { return &position; }
    void SetPosition(const bVector3& p) override { position = p; }
    const bVector3* GetLinearVelocity() const override { return &velocity; }
    // The y value 1.2 is the half height by which the first step lowers the body, so the position
    // test depends on it.
    void GetDimensions(bVector3* out) const override { *out = bVector3{1.5f, 1.2f, 5.0f}; }
    void SetLinearVelocity(const bVector3& v) override { velocity = v; }
    void SetAngularVelocity(const bVector3& w) override { angular = w; }
    void ApplyImpulseAtPoint(const bVector3&, const bVector3&, const bVector3&) override {}
    // Overwrites instead of adding up, so a test sees just the last force applied; the expected
    // sums hold only if that call carries the whole force.
    void AddForce(const bVector3& f) override { force = f; }
    void LocalToWorld(bVector3*, bool) const override {}
    void WorldToLocal(bVector3*, bool) const override {}
    float GetSpeed() const override { return std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z); }
    // The three axes are constants: a recorded angular velocity never turns this body, so its
    // heading error stays the same from step to step.
    void GetForwardVector(bVector3* out) const override { *out = bVector3{0, 0, 1}; }
    void GetRightVector(bVector3* out) const override { *out = bVector3{1, 0, 0}; }
    void GetUpVector(bVector3* out) const override { *out = bVector3{0, 1, 0}; }
    void TranslateX(float d) override { position.x += d; }
    void TranslateY(float d) override { position.y += d; }
    void TranslateZ(float d) override { position.z += d; }
    bVector3 position{0, 50, 0};
    bVector3 velocity{0, 0, 0};
    bVector3 angular{0, 0, 0};
    bVector3 force{0, 0, 0};
};

// Supplies gravity as a signed y acceleration. The hover test expects the opposite of it times the
// mass: 9.81 x 2000 = 19620 upward.
struct ChopperGround : ICollisionBody {
    explicit ChopperGround(UCOM::Object* o) : ICollisionBody(o) {}
    void SuspendModeling() override {}
    void ResumeModeling() override {}
    void SetGeometryFlag(uint32_t, bool) override {}
    float GetGravity() const override { return -9.81f; }
};

class ChopperFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<TestAttributeDatabase>();
        using K = SimpleChopper;
        // Each pair is a key and the byte offset of its float, 4 bytes apart from 0 to 52. A spec
        // without a key here reads as 0, which the first test checks with climbPitchGain.
        db->AddClass(Attrib::StringToKey("chopperspecs"),
                     {{0x9001, 0}, {0x9002, 4}, {0x9003, 8}, {0x9004, 12}, {0x9005, 16}, {K::kMaxSpeedKey, 20},
                      {K::kMaxAccelerationKey, 24}, {K::kMinAccelerationKey, 28}, {K::kBrakeAccelerationKey, 32},
                      {K::kVelocityGainKey, 36}, {K::kYawRateLimitKey, 40}, {K::kPitchRateUpLimitKey, 44},
                      {K::kPitchRateLimitKey, 48}, {K::kRollRateLimitKey, 52}});
        Attrib::Collection* c = db->AddCollection(Attrib::StringToKey("chopperspecs"), Attrib::kDefaultCollectionKey);
        const float values[14] = {1, 2, 3, 4, 5, 100, 6, 2, 9, 0.5f, 1, 1, 1, 1};
        // Entry i lands at offset 4i: the 100 at i = 5 goes to offset 20, the maximum speed, and
        // the 0.5 at i = 9 to offset 36, the velocity gain.
        for (int i = 0; i < 14; ++i)
            TestAttributeDatabase::SetValue(c, uint16_t(4 * i), values[i]);
        car = new TestCar;
        table = static_cast<UCOM::Object*>(static_cast<Sim::Object*>(car));
        // Both stubs go on the car's table before the factory runs, so they are already there
        // while the chopper is being built.
        body = std::make_unique<ChopperBody>(table);
        ground = std::make_unique<ChopperGround>(table);
        static const BehaviorCustomParams custom{};
        chopper.reset(Behavior::Factory::CreateInstance(UCrc32::HashString("SimpleChopper"),
                                                        BehaviorParams{custom, car, implementation, GetBehaviorMechanics().engine}));
        // A borrowed view of the object that chopper owns. If the factory gave nothing or another
        // type, the assertion fails the setup and the test body is skipped.
        c_ = dynamic_cast<SimpleChopper*>(chopper.get());
        ASSERT_NE(c_, nullptr);
    }
    void TearDown() override
    {
        // Undoes the setup backwards: the chopper goes while the stubs still exist, and the stubs
        // go before the car whose table they use. The car has no owning pointer here; Kill and
        // then DestroyAll dispose of it. The database outlives everything built from it.
        chopper.reset();
        ground.reset();
        body.reset();
        car->Kill();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        db.reset();
    }
    const uint32_t implementation = 0;
    std::unique_ptr<TestAttributeDatabase> db;
    TestCar* car = nullptr;
    UCOM::Object* table = nullptr;
    std::unique_ptr<ChopperBody> body;
    std::unique_ptr<ChopperGround> ground;
    std::unique_ptr<Behavior> chopper;
    SimpleChopper* c_ = nullptr;
};

} // namespace

TEST_F(ChopperFixture, TheFlightCollectionIsRead)
{
    const SimpleChopper::Specs& s = c_->GetSpecs();
    EXPECT_EQ(s.rollGain, 1.0f);
    EXPECT_EQ(s.pitchRateGain, 5.0f);
    EXPECT_EQ(s.maxSpeed, 100.0f);
    EXPECT_EQ(c_->GetMaxAcceleration(), 6.0f);
    EXPECT_EQ(c_->GetMinAcceleration(), 2.0f);
    EXPECT_EQ(c_->GetBrakeAcceleration(), 9.0f);
    EXPECT_EQ(c_->GetVelocityGain(), 0.5f);
    EXPECT_EQ(s.climbPitchGain, 0.0f); // absent: 0
    ISimpleChopper* i = FindOn<ISimpleChopper>(table);
    ASSERT_EQ(i, static_cast<ISimpleChopper*>(c_));
    EXPECT_EQ(i->GetUpAxis().y, 1.0f);
}

TEST_F(ChopperFixture, TheDesiredVelocityIsKeptWithinTheMaximumSpeed)
{
    // The 100 in the specs is not in the units of velocity: it comes out as 44.703, so a wish of
    // 100 along z is cut to that during the step.
    c_->SetDesiredVelocity(bVector3{0, 0, 100});
    c_->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_NEAR(c_->GetDesiredVelocity().z, 44.703f, 1e-3f);
    // The hub pivot: the body moved down by its half height on the first step, and not again.
    EXPECT_FLOAT_EQ(body->position.y, 50.0f - 1.2f);
    c_->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(body->position.y, 50.0f - 1.2f);
}

TEST_F(ChopperFixture, HoveringCancelsGravityAndBrakingLimitsEvenFullAuthority)
{
    c_->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(body->force.y, 2000.0f * 9.81f);
    EXPECT_EQ(body->force.z, 0.0f);

    body->velocity = bVector3{0, 0, 20};
    c_->SetDesiredVelocity(bVector3{0, 0, 5});
    // Slowing from 20 to 5 uses the braking rate 9, not the maximum 6, and D is the error 15 times
    // the gain 0.5. The result is -18 m/s2, or -36000 on a mass of 2000.
    c_->SetFullAuthority(true);
    c_->OnTaskSimulate(1.0f / 60.0f);
    // Error 15 m/s, D = 7.5 > 1: u = e x braking 9 / 7.5.
    EXPECT_NEAR(body->force.z, -15.0f * 9.0f / 7.5f * 2000.0f, 0.5f);
}

TEST_F(ChopperFixture, TiltOnlyOnLongEnoughStepsAndYawTowardTheFacing)
{
    c_->SetDesiredFacing(bVector3{1, 0, 0});
    body->velocity = bVector3{0, 0, 0};
    c_->OnTaskSimulate(0.004f);
    // No tilt on a short step; yaw = 8 (forward x facing).y = 8, clamped to the limit 1, smoothed by 1/8.
    EXPECT_EQ(c_->GetAngularVelocity().x, 0.0f);
    EXPECT_EQ(c_->GetAngularVelocity().z, 0.0f);
    EXPECT_FLOAT_EQ(c_->GetAngularVelocity().y, 1.0f / 8.0f);
    // A gain of 0.1 m/s within 1/60 s is 6 m/s2, the maximum acceleration in the specs. The check
    // below takes the magnitude, so it proves a pitch rate but not its sign.
    body->velocity = bVector3{0, 0, 0.1f}; // speeding up forward: the nose dips
    c_->OnTaskSimulate(1.0f / 60.0f);
    EXPECT_GT(std::fabs(c_->GetAngularVelocity().x), 1e-3f);
}

TEST_F(ChopperFixture, AMissingMaximumAccelerationGivesNoTiltNotADivisionByZero)
{
    SimpleChopper::Specs s = c_->GetSpecs();
    s.maxAcceleration = 0.0f;
    c_->SetSpecs(s);
    body->velocity = bVector3{3, 1, 2};
    c_->OnTaskSimulate(1.0f / 60.0f);
    // Dropping from (3, 1, 2) to rest between two steps gives an acceleration on every axis, so a
    // ratio to the zeroed maximum would be infinite.
    body->velocity = bVector3{0, 0, 0};
    c_->OnTaskSimulate(1.0f / 60.0f);
    const bVector3 w = c_->GetAngularVelocity();
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y) && std::isfinite(w.z));
    EXPECT_EQ(w.x, 0.0f);
    EXPECT_EQ(w.z, 0.0f);
    EXPECT_TRUE(std::isfinite(body->force.x) && std::isfinite(body->force.z));
}

TEST_F(ChopperFixture, ADamageBehaviourAddedLaterIsFound)
{
    // Built while the helicopter had no damage behaviour.
    EXPECT_EQ(c_->GetDamageable(), nullptr);
    struct Damage : IDamageable {
        explicit Damage(UCOM::Object* o) : IDamageable(o) {}
        void Destroy() override {}
    };
    // Constructing it puts the interface on the table but tells the chopper nothing; the pointer
    // stays null until a change of the damage mechanic is reported.
    Damage damage(table);
    // Another mechanic changing leaves it unknown; the damage mechanic's change finds it.
    c_->OnBehaviorChange(GetBehaviorMechanics().audio);
    EXPECT_EQ(c_->GetDamageable(), nullptr);
    c_->OnBehaviorChange(GetBehaviorMechanics().damage);
    EXPECT_EQ(c_->GetDamageable(), static_cast<IDamageable*>(&damage));
}
