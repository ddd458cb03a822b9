#pragma once
// The physics objects' answer to IPhysics, installed at program start.

// Installs the physics integration in Seam<IPhysics> (idempotent).
void InstallPhysicsIntegration();

class IDynamicsEntity;
// The game's joint solver (a higher library) registers how an entity's joints are removed; the
// joint-kill event reaches it through IPhysics::KillJointsOf. Null for none.
void SetJointRemover(void (*remove)(IDynamicsEntity* entity));
