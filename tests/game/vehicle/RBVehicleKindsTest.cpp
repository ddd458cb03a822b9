#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/vehicle/RBVehicleKinds.h"

#include <string>

namespace rb_test {
namespace {

using RBVehicleKindsTest = WorldFixture;

// Each kind, made by its factory name for a vehicle: what it answers about contacts with another
// car, a prop, a barrier and the ground, and about the no-collide window.
TEST_F(RBVehicleKindsTest, EachKindsContactRulesAndWindow)
{
    struct Case {
        const char* name;
        bool touchesObjects, hasWindow;
    } cases[] = {
        {"RBVehicle", true, true}, {"RBCop", true, true}, {"RBRemote", true, false}, {"RBGhost", false, false}};
    Creation otherCar, prop;
    otherCar.position = {10, 0, 0};
    prop.position = {-10, 0, 0};
    RBVehicle* car = MakeVehicle(otherCar, RigidBodySpecs{});
    RigidBodySystem* box = Make(prop, RigidBodySpecs{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VehicleOwner owner;
        Creation creation;
        const uint32_t implementation = UCrc32::HashString(c.name);
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, &owner, implementation, GetBehaviorMechanics().rigidBody};
        std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
        ASSERT_NE(made, nullptr);
        auto* kind = dynamic_cast<RBVehicle*>(made.get());
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(dynamic_cast<RBCop*>(kind) != nullptr, std::string(c.name) == "RBCop");
        EXPECT_EQ(kind->CanCollideWithObject(car, 7, 8), c.touchesObjects);
        EXPECT_EQ(kind->CanCollideWithObject(box, 9, 8), c.touchesObjects);
        EXPECT_TRUE(kind->CanCollideWithBarrier(5));
        EXPECT_TRUE(kind->CanCollideWithGround(5));
        IRBVehicle* rb = FindOn<IRBVehicle>(owner.Table());
        ASSERT_EQ(rb, static_cast<IRBVehicle*>(kind));
        rb->SetTimedMode(3, 1.0f);
        EXPECT_EQ(rb->IsTimedModeActive(), c.hasWindow);
        // An inactive vehicle touches nothing, whatever its kind.
        owner.vehicle.activation = 0;
        EXPECT_FALSE(kind->CanCollideWithObject(car, 7, 8));
        EXPECT_FALSE(kind->CanCollideWithGround(5));
    }
}

} // namespace
} // namespace rb_test
