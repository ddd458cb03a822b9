#pragma once
// The physics objects' answer to IPhysics, installed at program start.

// Installs the physics integration in Seam<IPhysics> (idempotent).
void InstallPhysicsIntegration();
