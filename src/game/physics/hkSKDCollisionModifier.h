#pragma once
// Deferred body changes. Changes to simulated bodies asked for while the physics world is inside
// its step (collision callbacks, contact handlers, other threads) are queued here and applied by
// the step executor between the world's stages: after every collide stage and after every
// time-of-impact event. The queue is one FIFO list shared by all threads; appending and taking a
// node both happen under the modifier lock.
#include "game/core/list/bList.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/WorldEffectTargets.h"

#include <cstddef>

// The body operations a queued change lands on: a rigid-body part's overrides of its mass
// properties.
class IRigidBodyOverrides {
public:
    virtual ~IRigidBodyOverrides() = default;
    virtual void OverrideCenterOfMass(const bVector3& centerOfMass) = 0;
    virtual void OverrideMass(float mass) = 0;
    virtual void OverrideInertia(const bVector3& inertiaDiagonal) = 0;
};

// A rigid-body system's state switch: 0 active, 1 parked, 2 removed.
class IRigidBodySystemState {
public:
    virtual ~IRigidBodySystemState() = default;
    virtual void SetState(int state) = 0;
};

class hkSKDCollisionModifier : public bTNode<hkSKDCollisionModifier> {
public:
    virtual ~hkSKDCollisionModifier() = default;
    virtual void Apply() = 0;
};

class hkSKDCollisionModifierCoG final : public hkSKDCollisionModifier {
public:
    hkSKDCollisionModifierCoG(IRigidBodyOverrides* part, const bVector3& centerOfMass)
        : fPart(part), fCenterOfMass(centerOfMass) {}
    void Apply() override { fPart->OverrideCenterOfMass(fCenterOfMass); }
    IRigidBodyOverrides* fPart;
    bVector3 fCenterOfMass;
};

class hkSKDCollisionModifierMass final : public hkSKDCollisionModifier {
public:
    hkSKDCollisionModifierMass(IRigidBodyOverrides* part, float mass) : fPart(part), fMass(mass) {}
    void Apply() override { fPart->OverrideMass(fMass); }
    IRigidBodyOverrides* fPart;
    float fMass;
};

class hkSKDCollisionModifierTensor final : public hkSKDCollisionModifier {
public:
    hkSKDCollisionModifierTensor(IRigidBodyOverrides* part, const bVector3& inertia) : fPart(part), fInertia(inertia) {}
    void Apply() override { fPart->OverrideInertia(fInertia); }
    IRigidBodyOverrides* fPart;
    bVector3 fInertia;
};

class hkSKDCollisionModifierMode final : public hkSKDCollisionModifier {
public:
    hkSKDCollisionModifierMode(IRigidBodySystemState* system, int state) : fSystem(system), fState(state) {}
    void Apply() override { fSystem->SetState(fState); }
    IRigidBodySystemState* fSystem;
    int fState;
};

// Posts the collision record as an ECollision event in event queue 0 (nothing when the queue has
// no room).
class hkSKDCollisionModifierECollision final : public hkSKDCollisionModifier {
public:
    explicit hkSKDCollisionModifierECollision(const Sim::Collision::Info& record) : fRecord(record) {}
    void Apply() override;
    Sim::Collision::Info fRecord;
};

// Queueing, from any thread. Each returns false, queueing nothing, when no memory is left for the
// node; a null target is refused the same way. Applied nodes' blocks are kept for the next changes.
bool QueueCenterOfMass(IRigidBodyOverrides* part, const bVector3& centerOfMass);
bool QueueMass(IRigidBodyOverrides* part, float mass);
bool QueueInertia(IRigidBodyOverrides* part, const bVector3& inertiaDiagonal);
bool QueueRigidBodyState(IRigidBodySystemState* system, int state);
// The same state change for two systems, queued one after the other (first, then second) under one
// hold of the queue's lock: a contact between two free bodies changes both. Each system is queued
// or refused as QueueRigidBodyState would; false when either was refused.
bool QueueRigidBodyStates(IRigidBodySystemState* first, IRigidBodySystemState* second, int state);
bool QueueCollisionEvent(const Sim::Collision::Info& record);

// Applies and frees every queued change, oldest first, including changes queued while they are
// applied (also by a drain started from inside an Apply). The waiting changes are taken off the
// list together under the lock and applied outside it, so an Apply that queues again, or another
// thread appending, never waits on the lock held here.
void ApplyQueuedCollisionModifiers();

// The number of changes waiting.
int CountQueuedCollisionModifiers();
// Copies up to `max` of the collision events waiting in the queue, in order; returns how many.
int CopyQueuedCollisionEvents(Sim::Collision::Info* out, int max);
// Frees every waiting change without applying it, and gives the blocks kept for later changes back
// to the allocator (a world's reset).
void DiscardQueuedCollisionModifiers();
