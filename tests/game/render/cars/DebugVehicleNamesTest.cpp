// The debug vehicle selection's names: a vehicle's own collection, a run-time vehicle made for a
// tuning name from its base vehicle, and the names that make nothing.
#include "game/engine/sim/SimActivity.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/public/IPhysics.h"
#include "game/render/cars/DebugVehicleSelection.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "tests/game/physics/CarUpgradesTestSupport.h"

#include <memory>

using namespace carupgradetest;

namespace {

class DebugVehicleNamesTest : public CarUpgradesTest {
protected:
    void TearDown() override
    {
        // Run-time vehicles are released before the base fixture takes down what they were built
        // on.
        DebugVehicleSelection::ReleaseDynamicVehicles();
        CarUpgradesTest::TearDown();
    }
};

TEST_F(DebugVehicleNamesTest, ATuningNameMakesAVehicleFromItsBaseThatDrivesOnIt)
{
    // The vehicle refers to the base tuning. Of the two further tunings, carx_stage2 has a vehicle
    // named by its first part, while nobody_stage2 has none.
    Attrib::Collection* carx = Dynamic(Keys::PVehicle(), Key("carx"));
    SetRefs(carx, Keys::CarTuning(), {Attrib::RefSpec(Keys::CarTuning(), mBase->GetKey())});
    Dynamic(Keys::CarTuning(), Key("carx_stage2"));
    Dynamic(Keys::CarTuning(), Key("nobody_stage2"));

    EXPECT_EQ(DebugVehicleSelection::ResolveName("carx"), Key("carx")) << "a vehicle is used as it is";
    EXPECT_EQ(DebugVehicleSelection::ResolveName("not_anything"), Key("not_anything")) << "handed on with its key";
    EXPECT_EQ(DebugVehicleSelection::ResolveName("nobody_stage2"), 0u) << "no base vehicle: no collection";
    // None of the three names above created a run-time vehicle, not even the one that failed.
    EXPECT_TRUE(DebugVehicleSelection::DynamicVehicles().empty());

    const uint32_t made = DebugVehicleSelection::ResolveName("carx_stage2");
    ASSERT_NE(made, 0u);
    // The new vehicle gets a key of its own, different from the key of the tuning name.
    EXPECT_NE(made, Key("carx_stage2"));
    EXPECT_EQ(DebugVehicleSelection::DynamicVehicles(), std::vector<uint32_t>{made});
    Attrib::Collection* vehicle = Attrib::FindCollection(Keys::PVehicle(), made);
    ASSERT_NE(vehicle, nullptr) << "a vehicle collection";
    EXPECT_TRUE(vehicle->IsDynamic());
    // As a child of carx, the new vehicle takes from it what it does not hold itself; its tuning
    // reference is its own.
    EXPECT_EQ(vehicle->GetParent(), carx);
    const Attrib::Instance instance(vehicle, nullptr);
    const auto* current = static_cast<const Attrib::RefSpec*>(instance.Get(Keys::CarTuning()).GetElementPointer(0));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->GetClassKey(), Keys::CarTuning());
    EXPECT_EQ(current->GetCollectionKey(), Key("carx_stage2")) << "its current physics is the tuning";
    // The base vehicle keeps its own physics.
    const auto* base = static_cast<const Attrib::RefSpec*>(Attrib::Instance(carx, nullptr).Get(Keys::CarTuning()).GetElementPointer(0));
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetCollectionKey(), mBase->GetKey());
    // A second ask makes another.
    const uint32_t again = DebugVehicleSelection::ResolveName("carx_stage2");
    EXPECT_NE(again, made);
    EXPECT_EQ(DebugVehicleSelection::DynamicVehicles().size(), 2u);
}

// The physics object factory: records what it was asked for and makes a quiet car.
struct CarFactory : IPhysics {
    struct Made final : UCOM::Object, simtest::QuietSimable {
        // UCOM::Object is the first base and so is complete when QuietSimable receives this.
        Made() : UCOM::Object(1), simtest::QuietSimable(this) {}
        HSIMABLE GetHandle() const override { return 0; }
    };
    // A refusal returns before anything is recorded, so asked[i] always describes cars[i]. The
    // parameters are copied, because the caller's object may be gone when the test looks at them.
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* params) override
    {
        if (classKey != VehicleParams::kVehicleClass || refuse)
            return nullptr;
        asked.push_back(*static_cast<const VehicleParams*>(params));
        // The vector holds pointers, so its growth does not move cars already handed out.
        cars.push_back(std::make_unique<Made>());
        return cars.back().get();
    }
    std::vector<VehicleParams> asked;
    std::vector<std::unique_ptr<Made>> cars;
    bool refuse = false;
};

// A local player standing at a place, whose entity records the simable it is given.
class LocalPlayer final : public UCOM::Object {
public:
    struct Player final : IPlayer {
        explicit Player(LocalPlayer& o) : IPlayer(&o), o(o) {}
        ISimable* GetSimable() override { return nullptr; }
        bool IsLocal() const override { return true; }
        int GetPlayerIndex() const override { return 0; }
        UCOM::Object* GetHud() override { return nullptr; }
        void ReleaseHud() override {}
        bool IsSpeedBreakerOn() const override { return false; }
        bool ToggleSpeedBreaker() override { return false; }
        void SetNosRechargeModifier(float) override {}
        void SetNosTorqueModifier(float) override {}
        void SetNosThirdModifier(float) override {}
        void SetNoBrakes(uint8_t) override {}
        // Read from the owner at each call, so a test can move the player after construction.
        bVector3 GetPosition() override { return o.at; }
        LocalPlayer& o;
    };
    struct Entity final : Sim::IEntity {
        explicit Entity(LocalPlayer& o) : Sim::IEntity(&o) {}
        // Keeps the bare pointer without taking ownership; the factory still owns the car.
        void SetSimable(UCOM::IUnknown* object) override { given = object; }
        void ClearSimable() override { given = nullptr; }
        // Stays null even after SetSimable, so tests check given instead.
        ISimable* GetSimable() const override { return nullptr; }
        const bVector3* GetPosition() const override { return nullptr; }
        void Release() override {}
        bool AttachSimable(UCOM::IUnknown*) override { return false; }
        bool DetachSimable(UCOM::IUnknown*) override { return false; }
        const Sim::Attachments* GetAttachments() const override { return nullptr; }
        UCOM::IUnknown* given = nullptr;
    };
    // Registered in both lists, so it is found as one of all players and as a local one.
    LocalPlayer() : UCOM::Object(2), player(*this), entity(*this)
    {
        PlayerList::Add(PLAYER_ALL, &player);
        PlayerList::Add(PLAYER_LOCAL, &player);
    }
    // Leaves the lists before the player member is destroyed, so no list keeps a dangling pointer.
    ~LocalPlayer() { PlayerList::RemoveEverywhere(&player); }
    // The x and z values differ, so swapped coordinates would show in the checks.
    bVector3 at{12.0f, 1.0f, -30.0f};
    Player player;
    Entity entity;
};

TEST_F(DebugVehicleNamesTest, TheNamedVehicleIsMadeAtThePlayerAndGivenToIt)
{
    Dynamic(Keys::PVehicle(), Key("carx"));
    CarFactory factory;
    // Declared after the factory, so the seam is undone before the factory is destroyed.
    ScopedSeam<IPhysics> physics{&factory};
    LocalPlayer local;
    // The vehicles are made for the selection, their owner: without one nothing is made.
    EXPECT_FALSE(DebugVehicleSelection::CreateByName("carx"));
    EXPECT_TRUE(factory.asked.empty());
    DebugVehicleSelection owner({"carx"});
    ASSERT_TRUE(DebugVehicleSelection::CreateByName("carx"));
    ASSERT_EQ(factory.asked.size(), 1u);
    EXPECT_EQ(factory.asked[0].owner, static_cast<IVehicleCache*>(&owner));
    EXPECT_EQ(factory.asked[0].modelKey, Key("carx"));
    EXPECT_EQ(factory.asked[0].position.x, 12.0f);
    EXPECT_EQ(factory.asked[0].position.z, -30.0f);
    EXPECT_EQ(factory.asked[0].rideInfo, nullptr);
    ASSERT_EQ(factory.cars.size(), 1u);
    // The entity stores an IUnknown pointer, so the car is cast to that base before the addresses
    // are compared.
    EXPECT_EQ(local.entity.given, static_cast<UCOM::IUnknown*>(factory.cars[0].get())) << "the player drives it";
    // A selection given no create function makes its next name this way.
    {
        // Selection starts at index 0, none_such; one step leads to index 1, carx, which is the
        // model key the factory then sees.
        DebugVehicleSelection selection({"none_such", "carx"});
        // The request is raised before NextCar runs, which is what makes it step.
        DebugVehicleSelection::NextCarRequest() = true;
        selection.NextCar();
        ASSERT_EQ(factory.asked.size(), 2u);
        EXPECT_EQ(factory.asked[1].modelKey, Key("carx"));
        EXPECT_EQ(local.entity.given, static_cast<UCOM::IUnknown*>(factory.cars[1].get()));
    }
    // The factory making nothing: false, and the player keeps what it had.
    factory.refuse = true;
    EXPECT_FALSE(DebugVehicleSelection::CreateVehicle(Key("carx")));
    EXPECT_EQ(local.entity.given, static_cast<UCOM::IUnknown*>(factory.cars[1].get()));
}

TEST_F(DebugVehicleNamesTest, NoVehicleIsMadeWithoutALocalPlayer)
{
    Dynamic(Keys::PVehicle(), Key("carx"));
    CarFactory factory;
    ScopedSeam<IPhysics> physics{&factory};
    // A selection and a working factory exist, so the missing player alone makes both calls fail,
    // and they fail before the factory is asked.
    DebugVehicleSelection owner({"carx"});
    EXPECT_FALSE(DebugVehicleSelection::CreateVehicle(Key("carx")));
    EXPECT_FALSE(DebugVehicleSelection::CreateByName("carx"));
    EXPECT_TRUE(factory.asked.empty());
}

} // namespace
