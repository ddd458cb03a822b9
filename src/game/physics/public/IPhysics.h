#pragma once
// What the rest of the game asks of the physics objects and their engine integration: the physics
// set-up, one-shot effects, collision dispatch to the listeners, smackables, physics joints and the
// physics object factory. Reached through Seam<IPhysics>; the methods below are the do-nothing
// default used while physics is absent: the factory makes nothing.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>

namespace Attrib {
class Collection;
}
namespace Sim::Collision {
struct Info;
}
class IDynamicsEntity;
class IRigidBody;
class ISimable;

class IPhysics {
public:
    static constexpr const char* kSubsystem = "physics objects";
    virtual ~IPhysics() = default;

    // Start-up: the physics memory and the step executor (the world does not exist yet).
    virtual void InitPhysicsSystem() {}
    // The physics world, made once when the world simulation is first made; later calls keep it.
    virtual void CreatePhysicsWorld() {}
    // The boot's physics stage.
    virtual void InitPhysics() {}
    // The physics step of a simulation tick, the only place the physics world steps: the simple
    // bodies' pass, the world's time step set to dt, the rigid-body systems' pre-step, one step of
    // the world, their post-step and the drafting pass.
    virtual void StepPhysics(float dt) { (void)dt; }
    // The times the physics world has stepped since the process began.
    virtual uint32_t GetStepCount() { return 0; }
    // One line on what the physics did in this run, for the run's report ("" when absent).
    virtual std::string DescribeRun() { return std::string(); }
    // Deletes the physics objects killed since the last flush (before the other collectors).
    virtual void FlushPhysicsObjects() {}
    // Deletes every physics object still alive (the end of a simulation, after its activities and
    // entities and before its models).
    virtual void DestroyPhysicsObjects() {}
    // The body of rigid-body slot `index` (0-91) or, from 92, of simple-body slot index - 92;
    // null for an empty slot or an index outside both.
    virtual IRigidBody* GetBodyByIndex(int32_t index)
    {
        (void)index;
        return nullptr;
    }
    // The collision rule's mission-selection flag: set while a mission selection set is shown (its
    // scenery then meets the cars that carry the matching bit), cleared when it is hidden.
    virtual void SetMissionSelectionCollision(bool on) { (void)on; }
    // The tick's pass over the vehicles' chassis list, after the AI targets are refreshed.
    virtual void UpdateChassisList(float dt) { (void)dt; }
    // IVehicle::ResetMode on the first player's vehicle, when there is one.
    virtual void ResetFirstPlayerVehicleMode() {}

    // Sim::SpawnEffect: plays the effect once (nothing for a null collection).
    virtual void SpawnEffect(const Attrib::Collection* effect, const bVector3& position, const bVector4& colour,
                             const bVector3& direction, uint32_t worldId, uint32_t ownerValue,
                             const Attrib::Collection* attributes, uint32_t flag)
    {
        (void)effect, (void)position, (void)colour, (void)direction, (void)worldId, (void)ownerValue,
            (void)attributes, (void)flag;
    }
    // Sim::Collision::Dispatch: the record to the listeners of its first body and, for kind 1, of
    // its second body.
    virtual void DispatchCollision(const Sim::Collision::Info& collision) { (void)collision; }
    // Smackables::NukeInSphere.
    virtual void NukeSmackablesInSphere(const bVector3& point, float radius) { (void)point, (void)radius; }
    // Unlinks and deletes every physics joint with the entity at either end.
    virtual void KillJointsOf(IDynamicsEntity* entity) { (void)entity; }
    // Makes a physics joint of `kind` between the two objects at their joint points named `jointKey`.
    virtual void CreateJoint(int kind, IDynamicsEntity* first, IDynamicsEntity* second, uint32_t jointKey)
    {
        (void)kind, (void)first, (void)second, (void)jointKey;
    }
    // PhysicsObjectFactory::CreateInstance: the new object of class `classKey` ("Explosion",
    // "Smackable") from a parameter record, or null.
    virtual ISimable* CreatePhysicsObject(uint32_t classKey, const void* params)
    {
        (void)classKey, (void)params;
        return nullptr;
    }
};
