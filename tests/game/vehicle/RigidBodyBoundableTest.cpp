// A rigid-body system answers IBoundable on its owner with the collision model it was made from,
// so a truck and a trailer built from their collision models hitch at their fifth-wheel mounts
// with nothing else describing them.
#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/EventSys.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/Articulation.h"
#include "game/vehicle/RBTractor.h"
#include "game/vehicle/RBVehicleKinds.h"

namespace rb_test {
namespace {

// A collision model: a root holding one fifth-wheel mount at z.
struct MountModel {
    // Builds the smallest tree with something to hitch: subKind picks the male or female half of
    // the joint, and z is the mount's distance along the body's z axis.
    MountModel(uint8_t subKind, float z)
    {
        mount.fType = scgBounds::kBounds_Joint;
        mount.fSubType = subKind;
        mount.fNameHash = UCrc32::HashString("5THWHEEL");
        // With the other components zero, a w of 1 makes the mount's rotation the identity; left
        // at 0 the quaternion would be no rotation at all.
        mount.fOrientation[3] = 1.0f;
        mount.fPosition[2] = z;
        children[0] = &mount;
        // The root points at this object's own array and mount, so a MountModel must stay where it
        // was built: a copy's root would still lead to the first object's mount.
        root.fChildren = scgArray<scgBounds*>{children, 1, 1};
    }
    scgBounds root{}, mount{};
    scgBounds* children[1];
};

// Stands in for the towed vehicle: it reports itself active and records where it is put instead of
// moving anything, so a test can read the position the hitch worked out.
struct Trailer : StandInVehicle {
    using StandInVehicle::StandInVehicle;
    bool IsActive() const override { return true; }
    bool SetVehicleOnGround(const bVector3& p, const bVector3&, bool) override
    {
        placedAt = p;
        return true;
    }
    bVector3 placedAt{0, 0, 0};
};

// A vehicle object with nothing but its vehicle interface: its collision model is its body's.
class Owner : public PhysicsObject {
public:
    Owner() : PhysicsObject(nullptr, kSimableVehicle, 0, 4), vehicle(Table()) {}
    void Update(float) override {}
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    Trailer vehicle;
};

class RigidBodyBoundable : public WorldFixture {
protected:
    void SetUp() override
    {
        WorldFixture::SetUp();
        Dynamics::Articulation::ResetForTests();
        ASSERT_TRUE(events.Start());
    }
    void TearDown() override
    {
        // The behaviors were made with raw pointers to their owners, so they go first, then the
        // owners, and the event system stops last.
        made.clear();
        truck.reset();
        trailer.reset();
        Dynamics::Articulation::ResetForTests();
        events.Stop();
        WorldFixture::TearDown();
    }
    Behavior* Make(const char* name, Creation& creation, const scgBounds* model, PhysicsObject* owner)
    {
        creation.Block();
        creation.block.description = model;
        const uint32_t implementation = UCrc32::HashString(name);
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.block};
        const BehaviorParams params{custom, owner, implementation, GetBehaviorMechanics().rigidBody};
        // The fixture keeps ownership, so the returned pointer is good until made is cleared. The
        // params point into creation.block, so the caller's Creation has to live through this
        // call.
        made.emplace_back(Behavior::Factory::CreateInstance(implementation, params));
        return made.back().get();
    }

    eventtest::SharedEvents events;
    std::unique_ptr<Owner> truck = std::make_unique<Owner>();
    std::unique_ptr<Owner> trailer = std::make_unique<Owner>();
    std::vector<std::unique_ptr<Behavior>> made;
};

TEST_F(RigidBodyBoundable, TheOwnerAnswersTheCollisionModelTheBodyWasMadeFrom)
{
    MountModel model(scgBounds::kBounds_Joint_Male, 2.0f);
    Creation withModel, without;
    without.position = {10, 0, 0};
    Make("RigidBodySystem", withModel, &model.root, truck.get());
    Make("RigidBodySystem", without, nullptr, trailer.get());
    auto* boundable = FindOn<CollisionGeometry::IBoundable>(truck->Table());
    ASSERT_NE(boundable, nullptr);
    EXPECT_EQ(boundable->GetCollisionModel(), &model.root);
    auto* none = FindOn<CollisionGeometry::IBoundable>(trailer->Table());
    // A body made without a model still offers the interface; it is the model that is null, so a
    // caller has to check both.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetCollisionModel(), nullptr);
    // The interface leaves with the body.
    made.clear();
    EXPECT_EQ(FindOn<CollisionGeometry::IBoundable>(truck->Table()), nullptr);
}

TEST_F(RigidBodyBoundable, ATruckHitchesATrailerAtTheMountsOfTheirBodiesModels)
{
    MountModel truckModel(scgBounds::kBounds_Joint_Female, -1.0f);
    MountModel trailerModel(scgBounds::kBounds_Joint_Male, 4.0f);
    Creation truckCreation, trailerCreation;
    // The trailer starts with its mount at z = -6 + 4 = -2, one unit from the truck's mount at -1,
    // so hitching has to move it.
    trailerCreation.position = {0, 0, -6};
    auto* towed = dynamic_cast<RBTrailer*>(Make("RBTrailer", trailerCreation, &trailerModel.root, trailer.get()));
    auto* tractor = dynamic_cast<RBTractor*>(Make("RBTractor", truckCreation, &truckModel.root, truck.get()));
    ASSERT_NE(towed, nullptr);
    ASSERT_NE(tractor, nullptr);
    tractor->SetTrailer(&trailer->vehicle);
    tractor->SetConnected(true);
    EXPECT_TRUE(tractor->IsConnected());
    EXPECT_TRUE(Dynamics::Articulation::IsJointed(towed));
    ExpectNear(tractor->GetMountPosition(false), {0, 0, -1});
    ExpectNear(tractor->GetMountPosition(true), {0, 0, 4});
    // The mounts must meet at the truck's z of -1, and the trailer's mount is 4 ahead of its
    // origin, so the trailer goes to -1 - 4 = -5.
    ExpectNear(trailer->vehicle.placedAt, {0, 0, -5});
}

} // namespace
} // namespace rb_test
