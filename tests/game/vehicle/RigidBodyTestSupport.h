/*
 * Supplies the world, the creation data and the interfaces that rigid body tests run on. A test
 * fills a Creation and a RigidBodySpecs and hands them to Make or MakeVehicle, which wire the
 * block's pointers, build the system and keep ownership of it in the fixture. Tests work with the
 * raw pointers returned, which are valid until the system is erased or TearDown runs. Tick then
 * drives all systems through one step, and ExpectNear compares the vectors that come out.
 */
#pragma once
// Rigid-body systems for tests: a fresh "SKD" world per test, systems made from a creation block
// and explicit settings (no owner, or a vehicle owner with recording vehicle and chassis
// interfaces), and one tick of the rigid-body passes around the world's step.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimTask.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/vehicle/RBVehicle.h"
#include "game/vehicle/RigidBodyPart.h"
#include "game/vehicle/RigidBodySystem.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/world/public/IWorld.h"
#include "physics/dynamics/entity/hkpRigidBody.h"

namespace rb_test {

// The same value goes to the world and to the pre-step pass, so 60 ticks make one simulated
// second.
constexpr float kDt = 1.0f / 60.0f;

// The creation values a test changes; the block points into it.
struct Creation {
    bVector3 position{0, 0, 0};
    bVector3 linearVelocity{0, 0, 0};
    bVector3 angularVelocity{0, 0, 0};
    bMatrix4 orientation{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bVector3 inertia{1, 1, 1};
    // These are half extents, so the default box measures 2 by 1 by 4.
    bVector3 dimension{1, 0.5f, 2};
    RBComplexParams block;

    // Sets what the tests rely on by default: a matching type key, a mass of 1000 and inertia
    // worked out from the shape. The pointers are left to Block().
    Creation()
    {
        block.typeKey = RBComplexParams::TypeKey();
        block.mass = 1000.0f;
        block.inertiaFromShape = 1;
    }
    // Points the block at this object's own fields on every call, so a copied Creation does not
    // keep using the original's values. The pointers hold only while the Creation stays alive at
    // the same address.
    const RBComplexParams& Block()
    {
        block.data = &block;
        block.position = &position;
        block.linearVelocity = &linearVelocity;
        block.angularVelocity = &angularVelocity;
        block.orientation = &orientation;
        block.inertia = &inertia;
        block.dimension = &dimension;
        return block;
    }
};

// The world's ground as the cars see it: a flat plane at `height`, or none.
struct FlatGround : IWorld {
    bool present = true;
    float height = 0.0f;
    int queries = 0;
    // Ignores the position asked about. When `present` is false the outputs are left untouched, so
    // a caller must look at the result before using them.
    bool FindGround(const bVector3&, float* h, bVector3* normal) override
    {
        // Counted before the check, so failed lookups are included.
        ++queries;
        if (!present)
            return false;
        *h = height;
        *normal = bVector3{0, 1, 0};
        return true;
    }
};

// A vehicle's interfaces as the rigid body reads them.
struct StandInVehicle : IVehicle {
    explicit StandInVehicle(UCOM::Object* owner) : IVehicle(owner) {}
    ISimable* GetSimable() override { return nullptr; }
    uint32_t GetVehicleClass() const override { return vehicleClass; }
    bool IsLoading() const override { return false; }
    float GetSpeed() const override { return 0.0f; }
    void SetSpeed(float) override {}
    IVehicleAI* GetVehicleAI() override { return nullptr; }
    void SetStopFlags(uint32_t) override {}
    void ClearStopFlags(uint32_t) override {}
    void OverrideBehavior(uint32_t, uint32_t) override {}
    void RemoveBehaviorOverride(uint32_t) override {}
    void CommitBehaviors() override {}
    void SetDriverSubclass(uint32_t) override {}
    void SetLightBits(uint32_t) override {}
    void ClearLightBits(uint32_t) override {}
    void SetNISControlled(bool) override {}
    void SetFlashPattern(const Attrib::Collection*) override {}
    void Wake() override {}
    const Attrib::Collection* GetAttributeCollection(uint32_t) const override { return nullptr; }
    // This and the next getters return the public fields below, so a test changes what the rigid
    // body sees by assigning to a field. The other getters above give fixed answers, and the
    // setters do nothing.
    bool IsHeld() const override { return held; }
    bool IsSimplePhysics() const override { return simple; }
    int GetActivationState() const override { return activation; }
    int GetDriverClass() const override { return driverClass; }
    WWorldPos* GetWorldPos() override { return worldPos; }
    WWorldPos* worldPos = nullptr;
    bool held = false;
    bool simple = false;
    int activation = 1;
    int driverClass = 3;
    uint32_t vehicleClass = UCrc32::HashString("CAR");
};

struct StandInChassis : IChassis {
    explicit StandInChassis(UCOM::Object* owner) : IChassis(owner) {}
    const bVector3* GetWheelPosition(int) const override { return nullptr; }
    void MatchSpeed(float, bool) override {}
    int GetNumWheels() const override { return 4; }
    // Wheels are grounded from index 0 upwards: with onGround = 2, wheels 0 and 1 touch the ground
    // and wheels 2 and 3 do not.
    bool IsWheelOnGround(int wheel) const override { return wheel < onGround; }
    int onGround = 0;
};

// A vehicle object with stand-in vehicle and chassis interfaces.
class VehicleOwner : public PhysicsObject {
public:
    explicit VehicleOwner(uint32_t worldId = 0)
        : PhysicsObject(nullptr, kSimableVehicle, worldId, 4), vehicle(Table()), chassis(Table())
    {
    }
    void Update(float) override {}
    IModel* GetModel() override { return model; }
    UCOM::Object* Table() { return static_cast<UCOM::Object*>(static_cast<Sim::Object*>(this)); }
    StandInVehicle vehicle;
    StandInChassis chassis;
    IModel* model = nullptr;
};

class WorldFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InitPhysicsSystem());
        // Clears world and tick state before creating the world, so nothing left from an earlier
        // test carries over. If an assertion here fails, the test body is skipped but TearDown
        // still runs.
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
        ASSERT_TRUE(CreatePhysicsWorld());
        world = GetPhysicsWorld();
        world->SetTimeStep(kDt);
        Seam<IWorld>::Install(&ground);
    }
    void TearDown() override
    {
        // The order matters: systems go first, while their owners and the world still exist, then
        // owners and leftover objects, and the world itself at the end.
        systems.clear();
        owners.clear();
        PhysicsObject::Garbage().DestroyAll();
        Sim::FreeAllTasks();
        UCOM::ResetHandleTables();
        // `ground` is a member of the fixture and dies with it, so the seam must not keep pointing
        // at it.
        Seam<IWorld>::Install(nullptr);
        ResetPhysicsWorldForTest();
        ResetPhysicsTickForTest();
    }

    // A system without an owner.
    RigidBodySystem* Make(Creation& creation, const RigidBodySpecs& specs)
    {
        // Builds the system directly and not through the factory, because the factory call has no
        // place for the specs. The null argument is the owner.
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, nullptr, kImplementation, GetBehaviorMechanics().rigidBody};
        systems.push_back(std::make_unique<RigidBodySystem>(params, creation.Block(), &specs));
        return systems.back().get();
    }
    // A vehicle's system with its owner.
    RBVehicle* MakeVehicle(Creation& creation, const RigidBodySpecs& specs, VehicleOwner** ownerOut = nullptr)
    {
        // The owner is created and stored first, since the parameters given to the vehicle's
        // system point at it.
        owners.push_back(std::make_unique<VehicleOwner>());
        VehicleOwner* owner = owners.back().get();
        const BehaviorCustomParams custom{RBComplexParams::TypeKey(), &creation.Block()};
        const BehaviorParams params{custom, owner, kImplementation, GetBehaviorMechanics().rigidBody};
        auto vehicle = std::make_unique<RBVehicle>(params, creation.Block(), &specs);
        RBVehicle* out = vehicle.get();
        systems.push_back(std::move(vehicle));
        if (ownerOut != nullptr)
            *ownerOut = owner;
        return out;
    }
    // One tick of the rigid-body passes around the world's step.
    void Tick()
    {
        RigidBodySystem::PreStepAll(kDt);
        world->Step();
        RigidBodySystem::PostStepAll();
    }

    static inline const uint32_t kImplementation = UCrc32::HashString("RigidBodySystem");
    hkSKDPhysicsWorld* world = nullptr;
    FlatGround ground;
    // Systems are deleted before their owners.
    std::vector<std::unique_ptr<VehicleOwner>> owners;
    // Declared after `owners` because members are destroyed in reverse order, which keeps the same
    // order even without TearDown.
    std::vector<std::unique_ptr<RigidBodySystem>> systems;
};

// A tolerance of 0 asks for exact equality; tests use it where a value should be stored or cleared
// and not computed.
inline void ExpectNear(const bVector3& a, const bVector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace rb_test
