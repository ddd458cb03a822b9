#pragma once
// The physics objects' answer to IPhysics, installed at program start.
#include <cstdint>

// Installs the physics integration in Seam<IPhysics> (idempotent).
void InstallPhysicsIntegration();

class IDynamicsEntity;
// The game's joint solver (a higher library) registers how an entity's joints are removed; the
// joint-kill event reaches it through IPhysics::KillJointsOf. Null for none.
void SetJointRemover(void (*remove)(IDynamicsEntity* entity));
// Likewise how a joint is made between two entities at their joint points named `jointKey`
// (IPhysics::CreateJoint; `kind` holds the pin flags). Null for none.
void SetJointMaker(void (*make)(int kind, IDynamicsEntity* first, IDynamicsEntity* second, uint32_t jointKey));
class IRigidBody;
// The vehicle behaviours register the bodies of their slots (a rigid-body system's main part by
// slot 0-91, a simple body by slot 0-95), which IPhysics::GetBodyByIndex answers; null for none.
void SetBodySlotLookups(IRigidBody* (*rigidSlot)(int slot), IRigidBody* (*simpleSlot)(int slot));
