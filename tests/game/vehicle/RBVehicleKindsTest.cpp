#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/physics/hkSKDCollisionModifier.h"
#include "game/vehicle/RBVehicleKinds.h"
#include "physics/dynamics/entity/hkpRigidBody.h"
#include "physics/dynamics/motion/hkpMotion.h"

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
        EXPECT_EQ(kind->AcceptsContactA(car, 7, 8), c.touchesObjects);
        EXPECT_EQ(kind->AcceptsContactA(box, 9, 8), c.touchesObjects);
        EXPECT_TRUE(kind->AcceptsContactB(5));
        EXPECT_TRUE(kind->AcceptsContactC(5));
        // A key on the exclusion list is refused by every kind; a ghost refuses every other body
        // whatever the list holds (with it empty, with other keys, with this one).
        kind->SetContactExclusion(7, true);
        EXPECT_FALSE(kind->AcceptsContactA(car, 7, 8));
        EXPECT_EQ(kind->AcceptsContactA(box, 9, 8), c.touchesObjects);
        kind->SetContactExclusion(7, false);
        kind->SetContactExclusion(9, false);
        EXPECT_EQ(kind->AcceptsContactA(car, 7, 8), c.touchesObjects);
        IRBVehicle* rb = FindOn<IRBVehicle>(owner.Table());
        ASSERT_EQ(rb, static_cast<IRBVehicle*>(kind));
        rb->SetTimedMode(3, 1.0f);
        EXPECT_EQ(rb->IsTimedModeActive(), c.hasWindow);
        // An inactive vehicle touches nothing, whatever its kind.
        owner.vehicle.activation = 0;
        EXPECT_FALSE(kind->AcceptsContactA(car, 7, 8));
        EXPECT_FALSE(kind->AcceptsContactC(5));
    }
}

} // namespace
} // namespace rb_test

namespace rb_test {
namespace {

// A truck's articulation as a trailer sees it.
struct Hitch : IArticulatedVehicle {
    Hitch(UCOM::Object* owner, IVehicle* towed) : IArticulatedVehicle(owner), towed(towed) {}
    ISimable* GetTractor() override { return nullptr; }
    IVehicle* GetTrailer() override { return towed; }
    IVehicle* towed;
};

// A trailer meets anything but its own truck four times as heavy and stiff.
TEST_F(RBVehicleKindsTest, ATrailerIsFourTimesHeavierTowardAllButItsTruck)
{
    VehicleOwner trailerOwner;
    Creation creation;
    const uint32_t implementation = UCrc32::HashString("RBTrailer");
    const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
    const BehaviorParams params{custom, &trailerOwner, implementation, GetBehaviorMechanics().rigidBody};
    std::unique_ptr<Behavior> made(Behavior::Factory::CreateInstance(implementation, params));
    auto* trailer = dynamic_cast<RBTrailer*>(made.get());
    ASSERT_NE(trailer, nullptr);
    RigidBodyPart* own = trailer->GetMainPart();
    bVector3 inertia;
    own->GetInertia(&inertia);

    Creation truckAt, carAt, otherTruckAt;
    truckAt.position = {0, 0, 8};
    carAt.position = {4, 0, 0};
    otherTruckAt.position = {-4, 0, 0};
    VehicleOwner* truckOwner = nullptr;
    VehicleOwner* otherTruckOwner = nullptr;
    RBVehicle* truck = MakeVehicle(truckAt, RigidBodySpecs{}, &truckOwner);
    RBVehicle* car = MakeVehicle(carAt, RigidBodySpecs{});
    RBVehicle* otherTruck = MakeVehicle(otherTruckAt, RigidBodySpecs{}, &otherTruckOwner);
    Hitch hitch(truckOwner->Table(), &trailerOwner.vehicle);
    VehicleOwner elsewhere;
    Hitch otherHitch(otherTruckOwner->Table(), &elsewhere.vehicle);

    struct Case {
        RBVehicle* other;
        float scale;
    } cases[] = {{truck, 1.0f}, {car, 4.0f}, {otherTruck, 4.0f}};
    for (const Case& c : cases) {
        DiscardQueuedCollisionModifiers();
        trailer->OnObjectContact(ContactResponse{own, {0, 0, 2}, {0, 0, -1}, c.other->GetMainPart()});
        const int expected = c.scale == 1.0f ? 0 : 2;
        EXPECT_EQ(CountQueuedCollisionModifiers(), expected);
        ApplyQueuedCollisionModifiers();
        EXPECT_NEAR(own->GetBody()->getMass(), 1000.0f * c.scale, 0.01f);
        hkMatrix3 inverse;
        own->GetBody()->getMotion()->getInertiaInvLocal(inverse);
        EXPECT_NEAR(1.0f / inverse(0, 0), inertia.x * c.scale, inertia.x * 1e-4f);
        // The overrides end with the tick that did not renew them.
        trailer->PostStep();
        trailer->PostStep();
        EXPECT_NEAR(own->GetBody()->getMass(), 1000.0f, 0.01f);
    }
}

} // namespace
} // namespace rb_test
