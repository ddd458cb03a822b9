// The simulation's named systems that belong to the vehicles: "VehicleSystem", whose start walks
// the vehicle records ("pvehicle") and names the collision parts of each one's model once, and
// "RigidBodySystem", which the system settings may name but which needs no start or stop (each
// rigid body joins and leaves the physics world itself). The cars' performance rating is the boot
// pass's, not the simulation's.
#include "game/vehicle/VehicleSystems.h"

#include "game/engine/sim/SimSystem.h"
#include "game/physics/VehiclePartNaming.h"

namespace VehicleSystems {

void StartVehicleSystem() { VehiclePartNaming::NameVehicleCollisionParts(); }

namespace {
Sim::SystemRegistration gVehicleSystem("VehicleSystem", &StartVehicleSystem, nullptr);
Sim::SystemRegistration gRigidBodySystem("RigidBodySystem", nullptr, nullptr);
} // namespace

} // namespace VehicleSystems
