// The simulation's named systems that belong to the vehicles: "VehicleSystem", whose start walks
// the vehicle records ("pvehicle") and prepares their physics data - the rating pass over every
// car's tuning levels, so a simulation started on freshly loaded data rates those cars - and
// "RigidBodySystem", which the system settings may name but which needs no start or stop (each
// rigid body joins and leaves the physics world itself).
#include "game/vehicle/VehicleSystems.h"

#include "game/engine/sim/SimSystem.h"
#include "game/physics/PerformanceRating.h"

namespace VehicleSystems {

void StartVehicleSystem() { Physics::Info::RunBootRatingPass(); }

namespace {
Sim::SystemRegistration gVehicleSystem("VehicleSystem", &StartVehicleSystem, nullptr);
Sim::SystemRegistration gRigidBodySystem("RigidBodySystem", nullptr, nullptr);
} // namespace

} // namespace VehicleSystems
