#include "tests/game/vehicle/RigidBodyTestSupport.h"

#include "game/engine/events/EventSys.h"
#include "tests/game/engine/events/EventTestSupport.h"
#include "game/engine/events/targets/SimObjectTargets.h"
#include "game/physics/scgTypes.h"
#include "game/vehicle/Articulation.h"
#include "game/vehicle/ChassisTrailer.h"
#include "game/vehicle/RBTractor.h"
#include "game/vehicle/RBVehicleKinds.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace rb_test {
namespace {

// A collision model whose root holds one fifth-wheel mount (female on the truck, male on the
// trailer).
struct FifthWheelModel : CollisionGeometry::IBoundable {
    // The root points to the children array and the array to the mount, all inside this object, so
    // it must stay where it was built: a copy would still point into the first one.
    FifthWheelModel(UCOM::Object* owner, uint8_t subKind, float z) : CollisionGeometry::IBoundable(owner)
    {
        mount.fType = scgBounds::kBounds_Joint;
        mount.fSubType = subKind;
        mount.fNameHash = UCrc32::HashString("5THWHEEL");
        // With the other parts zero, a w of 1 is the identity rotation, so the mount is not turned
        // against the body.
        mount.fOrientation[3] = 1.0f;
        mount.fPosition[2] = z;
        children[0] = &mount;
        root.fChildren = scgArray<scgBounds*>{children, 1, 1};
    }
    const scgBounds* GetCollisionModel() const override { return &root; }
    scgBounds root{}, mount{};
    scgBounds* children[1];
};

// A trailer's vehicle that is active, takes the truck's brakes and counts its placings.
struct TrailerVehicle : StandInVehicle {
    using StandInVehicle::StandInVehicle;
    bool IsActive() const override { return true; }
    // Records the request without moving any body, so a test can compare the place the truck asked
    // for with the one worked out by hand.
    bool SetVehicleOnGround(const bVector3& p, const bVector3&, bool) override
    {
        placedAt = p;
        ++placings;
        return true;
    }
    bVector3 placedAt{0, 0, 0};
    int placings = 0;
};

// Keeps the two brake values, which are what the truck hands on, and ignores the other controls.
struct Controls : IVehicleInput {
    using IVehicleInput::IVehicleInput;
    void SetControlSteering(float) override {}
    void SetControlGas(float) override {}
    void SetControlBrake(float v) override { brake = v; }
    void SetControlHandBrake(float v) override { handBrake = v; }
    void SetControlNOS(bool) override {}
    float GetControlBrake() const override { return brake; }
    float GetControlHandBrake() const override { return handBrake; }
    float brake = 0.0f, handBrake = 0.0f;
};

class TrailerOwner : public PhysicsObject {
public:
    // The parts attach themselves to this owner's table as they are built, which works because the
    // PhysicsObject base is complete by then. The mount sits 4 ahead of the trailer's origin; the
    // truck's sits 1 behind its own.
    TrailerOwner() : PhysicsObject(nullptr, kSimableVehicle, 0, 8), vehicle(Table()), input(Table()), model(Table(), scgBounds::kBounds_Joint_Male, 4.0f) {}
    void Update(float) override {}
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    TrailerVehicle vehicle;
    Controls input;
    FifthWheelModel model;
};

class TruckOwner : public PhysicsObject {
public:
    TruckOwner() : PhysicsObject(nullptr, kSimableVehicle, 0, 8), vehicle(Table()), input(Table()), model(Table(), scgBounds::kBounds_Joint_Female, -1.0f) {}
    void Update(float) override {}
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    StandInVehicle vehicle;
    Controls input;
    FifthWheelModel model;
};

class RBTractorTest : public WorldFixture {
protected:
    // Joints left by an earlier test are cleared first, and the events run before any body exists.
    // The truck keeps the default position and the trailer starts at z = -6, one short of where
    // hitching will place it, so the alignment shows.
    void SetUp() override
    {
        WorldFixture::SetUp();
        Dynamics::Articulation::ResetForTests();
        ASSERT_TRUE(events.Start());
        trailerCreation.position = {0, 0, -6};
        trailer = MakeKind<RBTrailer>("RBTrailer", trailerOwner.Table(), trailerCreation, &trailerOwner);
        tractor = MakeKind<RBTractor>("RBTractor", truckOwner.Table(), truckCreation, &truckOwner);
    }
    // The order matters: the behaviours were built on the owners and go first, then the owners,
    // then the joints and events, and the world last.
    void TearDown() override
    {
        made.clear();
        trailerHolder.reset();
        truckHolder.reset();
        Dynamics::Articulation::ResetForTests();
        events.Stop();
        WorldFixture::TearDown();
    }
    template <class Kind>
    Kind* MakeKind(const char* name, UCOM::Object*, Creation& creation, PhysicsObject* owner)
    {
        const uint32_t implementation = UCrc32::HashString(name);
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, owner, implementation, GetBehaviorMechanics().rigidBody};
        // The fixture owns the behaviour even if the cast below fails; the caller then gets null,
        // which the tests assert against.
        made.emplace_back(Behavior::Factory::CreateInstance(implementation, params));
        return dynamic_cast<Kind*>(made.back().get());
    }
    // The events waiting in queue 0 by name.
    std::map<std::string, int> Posted() { return eventtest::QueuedByName(0); }

    eventtest::SharedEvents events;
    std::unique_ptr<TrailerOwner> trailerHolder = std::make_unique<TrailerOwner>();
    std::unique_ptr<TruckOwner> truckHolder = std::make_unique<TruckOwner>();
    // Shorthand for the held owners. The references are declared after the holders they are bound
    // to, and they are dead once TearDown resets those.
    TrailerOwner& trailerOwner = *trailerHolder;
    TruckOwner& truckOwner = *truckHolder;
    Creation trailerCreation, truckCreation;
    std::vector<std::unique_ptr<Behavior>> made;
    RBTrailer* trailer = nullptr;
    RBTractor* tractor = nullptr;
};

TEST_F(RBTractorTest, ATruckWithoutATrailerTowsNothingAndHasNoHitchTask)
{
    ASSERT_NE(tractor, nullptr);
    EXPECT_EQ(tractor->GetTrailer(), nullptr);
    EXPECT_FALSE(tractor->IsConnected());
    EXPECT_EQ(tractor->GetHitchTask(), 0);
    EXPECT_STREQ(tractor->GetName(), "RBTractor");
}

TEST_F(RBTractorTest, HitchingJoinsTheFifthWheelsAndLinesTheTrailerUp)
{
    ASSERT_NE(tractor, nullptr);
    ASSERT_NE(trailer, nullptr);
    tractor->SetTrailer(&trailerOwner.vehicle);
    tractor->SetConnected(true);
    EXPECT_TRUE(tractor->IsConnected());
    EXPECT_NE(tractor->GetHitchTask(), 0);
    EXPECT_TRUE(Dynamics::Articulation::IsJointed(trailer));
    ExpectNear(tractor->GetMountPosition(false), {0, 0, -1});
    ExpectNear(tractor->GetMountPosition(true), {0, 0, 4});
    // Placed on the ground at the truck's position + (truck mount - trailer mount).
    EXPECT_EQ(trailerOwner.vehicle.placings, 1);
    // The truck stands at the origin, so the trailer goes to z = 0 + (-1 - 4) = -5.
    ExpectNear(trailerOwner.vehicle.placedAt, {0, 0, -5});
    // The trailer's chassis finds its truck and the hitch point on its side.
    EXPECT_EQ(FindArticulatedVehicle(&trailerOwner.vehicle), static_cast<IArticulatedVehicle*>(tractor));
    TrailerHitch hitch;
    ASSERT_TRUE(TrailerCoupling::FindHitch(&trailerOwner.vehicle, &hitch));
    EXPECT_TRUE(hitch.connected);
    EXPECT_EQ(hitch.mountZ, 4.0f);
    EXPECT_TRUE(TrailerCoupling::IsJointed(trailer));
    // The trailer is the one vehicle the factory may not take back from the truck.
    EXPECT_EQ(tractor->CanReleaseVehicle(&trailerOwner.vehicle), 0);
    EXPECT_EQ(tractor->CanReleaseVehicle(&truckOwner.vehicle), 1);

    // The hitch task hands the truck's brakes on.
    truckOwner.input.brake = 0.7f;
    truckOwner.input.handBrake = 1.0f;
    // The brakes travel when the task runs, not when the truck's input changes, so the values set
    // above reach the trailer only with this call.
    tractor->OnTask(tractor->GetHitchTask(), 0.1f);
    EXPECT_EQ(trailerOwner.input.brake, 0.7f);
    EXPECT_EQ(trailerOwner.input.handBrake, 1.0f);
    EXPECT_TRUE(tractor->IsConnected());
}

// A tractor rolled onto its side (up.y < 0.75) drops its trailer in the next hitch task, posting
// two joint-detached events and one load-lost; disconnecting twice posts them once.
TEST_F(RBTractorTest, ATippedTruckDropsItsTrailerOnce)
{
    tractor->SetTrailer(&trailerOwner.vehicle);
    tractor->SetConnected(true);
    ASSERT_TRUE(tractor->IsConnected());
    truckOwner.input.brake = 1.0f;
    const float a = 0.8f; // radians about z: up.y = cos(0.8) = 0.697
    const bMatrix4 rolled{{std::cos(a), std::sin(a), 0, 0}, {-std::sin(a), std::cos(a), 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Turning the body directly tips it without a physics step. The second row is the up axis, and
    // its y of about 0.697 is just under the 0.75 limit.
    tractor->GetMainPart()->SetOrientation(rolled);
    // Taken before the drop, because the truck's own handle goes back to 0 once the trailer is
    // released.
    const int32_t task = tractor->GetHitchTask();
    tractor->OnTask(task, 0.1f);
    EXPECT_FALSE(tractor->IsConnected());
    EXPECT_FALSE(Dynamics::Articulation::IsJointed(trailer));
    EXPECT_EQ(tractor->GetHitchTask(), 0);
    // The truck is braking fully, yet the trailer's brake is 0 after the task that drops it.
    EXPECT_EQ(trailerOwner.input.brake, 0.0f);
    // Looking up a name that was never posted gives 0, so a missing event shows as a wrong count.
    // The events stay queued, and the second look below therefore sees the same ones plus anything
    // newly posted.
    auto posted = Posted();
    EXPECT_EQ(posted["ELoadLost"], 1);
    EXPECT_EQ(posted["EJointDetached"], 2);
    tractor->SetConnected(false);
    posted = Posted();
    EXPECT_EQ(posted["ELoadLost"], 1);
    EXPECT_EQ(posted["EJointDetached"], 2);

    // A warp re-hitches and re-aligns the trailer.
    const bMatrix4 upright{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // This works because dropping the trailer breaks the joint but does not forget which vehicle
    // was being towed. The new place follows the truck: z = 0 - 5 with x = 10.
    tractor->Warp(upright, bVector3{10, 0, 0});
    EXPECT_TRUE(tractor->IsConnected());
    EXPECT_NE(tractor->GetHitchTask(), 0);
    ExpectNear(trailerOwner.vehicle.placedAt, {10, 0, -5});
}

TEST_F(RBTractorTest, ATrailerTheFactoryTakesBackIsForgotten)
{
    tractor->SetTrailer(&trailerOwner.vehicle);
    // Removing some other vehicle must leave the link alone. Removing the trailer itself has to
    // clear it, or the truck would keep a pointer to a vehicle that has been taken away.
    tractor->OnVehicleRemoved(&truckOwner.vehicle);
    EXPECT_EQ(tractor->GetTrailer(), &trailerOwner.vehicle);
    tractor->OnVehicleRemoved(&trailerOwner.vehicle);
    EXPECT_EQ(tractor->GetTrailer(), nullptr);
    EXPECT_EQ(FindArticulatedVehicle(&trailerOwner.vehicle), nullptr);
}

} // namespace
} // namespace rb_test
