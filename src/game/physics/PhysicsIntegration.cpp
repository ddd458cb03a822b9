#include "game/physics/PhysicsIntegration.h"

#include "game/engine/sim/SimServices.h"
#include "game/physics/CollisionChunk.h"
#include "game/physics/public/IPhysics.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PerformanceRating.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/PhysicsTick.h"
#include "game/physics/VehicleParams.h"
#include "game/physics/hkSKDCollidableManager.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "physics/utilities/display/hkDebugDisplay.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

namespace {

void (*gJointRemover)(IDynamicsEntity*) = nullptr;
IRigidBody* (*gRigidSlot)(int) = nullptr;
IRigidBody* (*gSimpleSlot)(int) = nullptr;
// The rigid-body systems' slots, before the simple bodies' in the index space of the bodies.
constexpr int32_t kRigidBodySlotCount = 92;
void (*gJointMaker)(int, IDynamicsEntity*, IDynamicsEntity*, uint32_t) = nullptr;

// The reasons a vehicle creation's result flags give, as ": reason, reason" (empty for none).
std::string DescribeResultFlags(uint32_t flags)
{
    static const std::pair<uint32_t, const char*> kReasons[] = {
        {VehicleParams::kNoVehicleCollection, "no vehicle collection"},
        {VehicleParams::kNoPresetRide, "no preset ride"},
        {VehicleParams::kBudgetRefused, "no room in the vehicle budget or an unknown car type"},
        {VehicleParams::kNoCarTypeRecord, "no car type record"},
        {VehicleParams::kNoRigidBodySlot, "no rigid-body slot"},
        {VehicleParams::kPartsNotApplied, "parts not applied"},
        {VehicleParams::kPerformanceNotMatched, "performance not matched"},
        {VehicleParams::kNoTuning, "no car_tuning"},
    };
    std::string text;
    for (const auto& [bit, reason] : kReasons)
        if ((flags & bit) != 0)
            text += (text.empty() ? ": " : ", ") + std::string(reason);
    return text;
}

class PhysicsIntegration final : public IPhysics {
public:
    void InitPhysicsSystem() override { fSystemReady = ::InitPhysicsSystem(); }
    void CreatePhysicsWorld() override { ::CreatePhysicsWorld(); }
    void InitPhysics() override
    {
        RegisterCollisionChunkLoader();
        Physics::Info::RunBootRatingPass(); // rates every car once for the garage and matching
    }
    void StepPhysics(float dt) override { RunPhysicsTask(dt); }
    uint32_t GetStepCount() override { return GetPhysicsStepCount(); }
    void FlushPhysicsObjects() override { PhysicsObject::Garbage().Flush(); }
    void DestroyPhysicsObjects() override { PhysicsObject::Garbage().DestroyAll(); }
    IRigidBody* GetBodyByIndex(int32_t index) override
    {
        if (index < 0)
            return nullptr;
        if (index < kRigidBodySlotCount)
            return gRigidSlot != nullptr ? gRigidSlot(index) : nullptr;
        const int32_t simple = index - kRigidBodySlotCount;
        if (simple < kSimpleBodySlots)
            return gSimpleSlot != nullptr ? gSimpleSlot(simple) : nullptr;
        return nullptr;
    }
    void SetMissionSelectionCollision(bool on) override { hkSKDCollidableManager::SetMissionSelectionCollision(on); }
    // A fired collision event reaches the collision listeners of its bodies (damage, sound,
    // effects, the AI, the pursuit and the gameplay managers).
    void DispatchCollision(const Sim::Collision::Info& collision) override { Sim::Collision::Dispatch(collision); }
    void KillJointsOf(IDynamicsEntity* entity) override
    {
        if (gJointRemover != nullptr && entity != nullptr)
            gJointRemover(entity);
    }
    void CreateJoint(int kind, IDynamicsEntity* first, IDynamicsEntity* second, uint32_t jointKey) override
    {
        if (gJointMaker != nullptr && first != nullptr && second != nullptr)
            gJointMaker(kind, first, second, jointKey);
    }
    ISimable* CreatePhysicsObject(uint32_t classKey, const void* params) override
    {
        return ::CreatePhysicsObject(classKey, params);
    }
    std::string DescribeRun() override
    {
        const hkSKDPhysicsWorld* world = GetPhysicsWorld();
        char line[160];
        if (world == nullptr) {
            std::snprintf(line, sizeof(line), "physics: memory and executor %s; no physics world made",
                          fSystemReady ? "ready" : "not started");
            return std::string(line) + "; " + Physics::Info::DescribeBootRating();
        }
        std::snprintf(line, sizeof(line), "physics: world \"%s\" made, time step %.6f s, stepped %u time(s)",
                      world->GetName(), double(world->GetTimeStep()), GetPhysicsStepCount());
        // Vehicles live in the world: what the vehicle factory did in this run.
        const PVehicle::CreationStats& vehicles = PVehicle::GetCreationStats();
        char more[320];
        std::snprintf(more, sizeof(more), "; vehicles: %u made, %u refused (last result flags 0x%X%s), %d alive, budget %u of %u units used",
                      vehicles.made, vehicles.refused, vehicles.lastResultFlags,
                      DescribeResultFlags(vehicles.lastResultFlags).c_str(), PVehicle::CountLive(),
                      VehicleBudget::GetUsedUnits(), VehicleBudget::kCapacity);
        // The vehicle behaviours the program can build by name (chassis, engines, bodies, damage,
        // drawing, sound and the rest), registered before main.
        int behaviours = 0;
        for (const Behavior::Factory::Prototype* p = Behavior::Factory::Head(); p != nullptr; p = p->next)
            ++behaviours;
        char kinds[64];
        std::snprintf(kinds, sizeof(kinds), "; %d vehicle behaviour(s) registered", behaviours);
        // What the bodies told the SDK's debug display (their sleep and wake colours).
        char display[96];
        std::snprintf(display, sizeof(display), "; debug display: %llu call(s) for %d handler(s)",
                      static_cast<unsigned long long>(hkDebugDisplay::get().getNumForwardedCalls()),
                      hkDebugDisplay::get().getNumHandlers());
        // What the boot stage rated the cars by, and how many levels it measured.
        return std::string(line) + more + DescribeLiveVehicles() + kinds + "; " + Physics::Info::DescribeBootRating() +
               display;
    }

private:
    // The first live vehicles: model name, driver class, the behaviours they run (by class name)
    // and where they are.
    static std::string DescribeLiveVehicles()
    {
        std::string text;
        const int shown = std::min(PVehicle::CountLive(), 2);
        for (int i = 0; i < shown; ++i) {
            const auto* car = dynamic_cast<const PVehicle*>(BudgetedVehicle::At(i));
            if (car == nullptr)
                continue;
            const char* model = car->GetModelName();
            std::string behaviours;
            for (const Behavior* b : car->GetBehaviors()) {
                const Behavior::Factory::Prototype* p = Behavior::Factory::Find(b->GetImplementation());
                behaviours += behaviours.empty() ? "" : ", ";
                behaviours += p != nullptr && p->name != nullptr ? p->name : "?";
            }
            const bVector3 at = car->GetPosition();
            char head[200];
            std::snprintf(head, sizeof(head), "; vehicle \"%.64s\" (driver class %d) at (%.2f, %.2f, %.2f) with ",
                          model != nullptr ? model : "", car->GetDriverClass(), double(at.x), double(at.y), double(at.z));
            text += head + behaviours;
        }
        return text;
    }

    bool fSystemReady = false;
};

PhysicsIntegration gIntegration;

// The game links this library whole, so the program installs the integration before main runs.
[[maybe_unused]] const bool gInstalled = (InstallPhysicsIntegration(), true);

} // namespace

void SetJointRemover(void (*remove)(IDynamicsEntity* entity)) { gJointRemover = remove; }

void SetBodySlotLookups(IRigidBody* (*rigidSlot)(int slot), IRigidBody* (*simpleSlot)(int slot))
{
    gRigidSlot = rigidSlot;
    gSimpleSlot = simpleSlot;
}

void SetJointMaker(void (*make)(int kind, IDynamicsEntity* first, IDynamicsEntity* second, uint32_t jointKey))
{
    gJointMaker = make;
}

void InstallPhysicsIntegration()
{
    Seam<IPhysics>::Install(&gIntegration);
}
