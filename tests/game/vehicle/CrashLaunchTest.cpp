// The launch of a crashed car on a real body: the crash's impact turns into one step's push at the
// point opposite the contact, so the car takes a fraction of the impact's momentum and spins about
// its centre as the lever arm says.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/catalogue/DamageEvents.h"
#include "tests/game/engine/SimTestGameState.h"

namespace rb_test {
namespace {

class CrashLaunchTest : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        simtest::StartSimulation(); // the launch acts over one step of the simulation's 60 Hz ticks
    }
    void TearDown() override
    {
        WorldFixture::TearDown(); // the car closes its world service while the simulation runs
        simtest::StopSimulation();
    }
};

TEST_F(CrashLaunchTest, AWallCrashPushesTheCarWithThirtyPercentOfItsImpactAndSpinsItAboutItsCentre)
{
    // A 1000 kg car at the origin facing +z (identity orientation), its inertia given, its centre
    // of mass at its origin. It hit a wall ahead of it head-on at 30 m/s (the record's velocity and
    // impulse J = 1000 x 30 N s), which left it at 3 m/s.
    Creation creation;
    creation.block.mass = 1000.0f;
    creation.block.inertiaFromShape = 0;
    creation.inertia = {2000.0f, 2500.0f, 800.0f};
    creation.linearVelocity = {0.0f, 0.0f, 3.0f};
    VehicleOwner* owner = nullptr;
    RBVehicle* system = MakeVehicle(creation, RigidBodySpecs{}, &owner);
    owner->OnBehaviorChange(GetBehaviorMechanics().rigidBody);
    IRigidBody* body = owner->GetRigidBody();
    ASSERT_NE(body, nullptr);
    bVector3 inertia;
    system->GetMainPart()->GetInertia(&inertia);
    ExpectNear(inertia, {2000.0f, 2500.0f, 800.0f}, 0.0f);
    ASSERT_FLOAT_EQ(Sim::GetTickRate(), 60.0f);

    Sim::Collision::Info wall{};
    wall.kindFlags = 2 | 0x20 | 0x80; // a barrier: its side immovable
    wall.contact1 = bVector3{0.8f, -0.2f, 2.0f}; // the front bumper's right corner, low
    wall.contactPoint = wall.contact1;
    wall.normal = bVector3{0.0f, 0.0f, -1.0f}; // toward the car
    wall.impact = 1000.0f * 30.0f;
    wall.body1 = owner->GetHandle();
    wall.velocity1 = bVector3{0.0f, 0.0f, 30.0f};
    {
        ETelepoleLaunchCar launch(owner->GetHandle(), wall, 2.0f);
    } // the event acts as it goes

    // Against a wall k = 1: the push is 2 x 0.15 x J = 9000 N s toward the contact, at the point
    // opposite it, r = (-0.8, 0.2, -2). Speed: 3 + 9000 / 1000. Spin: r x (0, 0, 9000) =
    // (1800, 7200, 0) N m s over the inertia: the nose dips (0.9 rad/s) and the car yaws
    // (2.88 rad/s), as a car thrown over what it hit.
    ExpectNear(*body->GetLinearVelocity(), {0.0f, 0.0f, 12.0f}, 1e-3f);
    bVector3 spin;
    body->GetAngularVelocity(&spin);
    ExpectNear(spin, {0.9f, 2.88f, 0.0f}, 1e-3f);
    EXPECT_LT(body->GetSpeed(), 30.0f) << "the launch throws the car faster than it crashed";

    // A launch of strength 0 does nothing.
    {
        ETelepoleLaunchCar none(owner->GetHandle(), wall, 0.0f);
    }
    ExpectNear(*body->GetLinearVelocity(), {0.0f, 0.0f, 12.0f}, 1e-3f);
}

} // namespace
} // namespace rb_test
