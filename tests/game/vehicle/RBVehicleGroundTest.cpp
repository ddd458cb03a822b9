// A car's world collider and the ground it finds through its world position tracker, over real
// world geometry.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/world/WCollider.h"
#include "game/world/WCollisionAssets.h"
#include "game/world/public/WWorldRay.h"
#include "tests/game/world/RoadFixtures.h"
#include "tests/game/world/WorldCollisionTestSupport.h"

#include <cmath>

namespace {

using rb_test::Creation;
using rb_test::VehicleOwner;

// Gravity is set here because the default specs have none. With the 1000 kg body a default
// Creation gives, the pull is 1000 * -9.81 = -9810 N, which the tracker test below expects.
RigidBodySpecs GroundCarSpecs()
{
    RigidBodySpecs specs;
    specs.gravity = -9.81f;
    return specs;
}

class CarGroundTest : public world_test::WorldFixture {
protected:
    // Ground: a 10 m square at y = 0 from the origin.
    void SetUp() override
    {
        world_test::WorldFixture::SetUp();
        GetPhysicsWorld()->SetTimeStep(rb_test::kDt);
        auto& pack =
            Keep(world_test::CollisionPack(1, {world_test::At(0, 0, 0, 0)},
                                           {{0, world_test::MeshPackfile(world_test::FlatSquare(0, 0, 10, 10, 0))}}));
        ASSERT_TRUE(WCollisionAssets::LoadPack(pack.Chunk()));
        road.Load(nrtools::RoadPack{});
    }
    void TearDown() override
    {
        // The order matters: each car was built with a raw pointer to its owner, so the cars go
        // while their owners still exist. The global garbage, tasks and handle tables are emptied
        // after both, and the base fixture comes down last, the reverse of SetUp.
        cars.clear();
        owners.clear();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        road.Reset();
        world_test::WorldFixture::TearDown();
    }
    // Builds a car on its own owner and keeps both in the fixture. The returned pointer is
    // borrowed and dies when the car leaves `cars`. The tracker may be null, and cars given equal
    // world ids share a collider.
    RBVehicle* MakeCar(Creation& creation, uint32_t worldId, WWorldPos* tracker)
    {
        owners.push_back(std::make_unique<VehicleOwner>(worldId));
        VehicleOwner* owner = owners.back().get();
        // Set before the RBVehicle is constructed, so the owner already offers its tracker when
        // the car first looks at it.
        owner->vehicle.worldPos = tracker;
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, owner, UCrc32::HashString("RigidBodySystem"),
                                    GetBehaviorMechanics().rigidBody};
        cars.push_back(std::make_unique<RBVehicle>(params, creation.Block(), &specs));
        return cars.back().get();
    }
    RigidBodySpecs specs = GroundCarSpecs();
    roadtest::RoadNetworkScope road;
    std::vector<std::unique_ptr<VehicleOwner>> owners;
    std::vector<std::unique_ptr<RBVehicle>> cars;
};

TEST_F(CarGroundTest, CarsOfOneWorldKeyShareOneColliderReleasedWithTheLastCar)
{
    // The count is compared with this baseline, so colliders alive before the test do not matter.
    // Three cars with two keys then add two.
    const int before = WCollider::LiveCount();
    Creation c1, c2, c3;
    RBVehicle* a = MakeCar(c1, 0x51, nullptr);
    RBVehicle* b = MakeCar(c2, 0x51, nullptr);
    RBVehicle* c = MakeCar(c3, 0x52, nullptr);
    ASSERT_NE(a->GetWorldCollider(), nullptr);
    EXPECT_EQ(a->GetWorldCollider(), b->GetWorldCollider());
    EXPECT_NE(a->GetWorldCollider(), c->GetWorldCollider());
    EXPECT_EQ(a->GetWorldCollider()->GetCount(), 2);
    EXPECT_EQ(a->GetWorldCollider()->GetKey(), 0x51u);
    EXPECT_EQ(a->GetWorldCollider()->GetCollectFlags(), 2u); // world geometry only
    EXPECT_EQ(WCollider::LiveCount(), before + 2);
    // Only the car is destroyed; its owner stays in `owners`. Erasing shifts the unique_ptrs, not
    // the cars, so `b` stays valid and the shared count drops from 2 to 1.
    cars.erase(cars.begin()); // a
    EXPECT_EQ(b->GetWorldCollider()->GetCount(), 1);
    cars.clear();
    EXPECT_EQ(WCollider::LiveCount(), before);
}

TEST_F(CarGroundTest, TheColliderFollowsTheCarWithAtLeastThreeMetres)
{
    Creation creation;
    creation.position = {5, 1, 5};
    RBVehicle* car = MakeCar(creation, 0x61, nullptr);
    // Both expected probes fit max(radius, 3) * 1.1: a radius of 1 is raised to 3 and gives 3.3,
    // while 5 is above the floor and gives 5.5.
    struct Case {
        float radius, probe;
    } cases[] = {{1.0f, 3.3f}, {5.0f, 5.5f}};
    for (const Case& k : cases) {
        // The car stands still between the cases, so the colliders are invalidated to make
        // PostStep probe afresh with the new radius.
        WCollider::InvalidateAll();
        car->SetRadius(k.radius);
        car->PostStep();
        const WCollider* collider = car->GetWorldCollider();
        EXPECT_NEAR(collider->GetProbeRadius(), k.probe, 1e-5f) << k.radius;
        rb_test::ExpectNear(collider->GetProbeCentre(), {5, 1, 5});
    }
}

// The tracker finds the square under the car through the car's collider: gravity, distance and
// normal come from it; a car that never had ground under it gets no gravity.
TEST_F(CarGroundTest, TheVehiclesTrackerGivesTheGroundThroughTheCollider)
{
    WWorldPos overTracker(0.025f), offTracker(0.025f);
    Creation over, off;
    // One car hangs 1.5 m above the middle of the 10 m square; the other is 40 m past its edge on
    // both x and z, well out of reach of any ground.
    over.position = {5, 1.5f, 5};
    off.position = {50, 1.5f, 50};
    RBVehicle* onSquare = MakeCar(over, 0x71, &overTracker);
    RBVehicle* beside = MakeCar(off, 0x72, &offTracker);
    for (RBVehicle* car : {onSquare, beside})
        car->PostStep();
    rb_test::ExpectNear(*onSquare->GetMainPart()->GetForceAccumulator(), {0, -9810.0f, 0}, 0.01f);
    // Only the size of the distance and of the normal's y is checked, not the sign.
    EXPECT_NEAR(std::fabs(onSquare->GetGroundDistance()), 1.5f, 1e-3f);
    bVector3 n;
    onSquare->GetGroundNormal(&n);
    EXPECT_NEAR(std::fabs(n.y), 1.0f, 1e-5f);
    rb_test::ExpectNear(*beside->GetMainPart()->GetForceAccumulator(), {0, 0, 0}, 0.0f);
    // No surface was ever found, so the distance is still its initial 0. A car that loses its
    // ground later keeps the last distance instead.
    EXPECT_EQ(beside->GetGroundDistance(), 0.0f);
}

} // namespace
