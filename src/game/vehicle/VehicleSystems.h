#pragma once
// The simulation's named systems that belong to the vehicles ("VehicleSystem", "RigidBodySystem"),
// registered at start-up; the simulation starts those its system settings list.
namespace VehicleSystems {

// The start of "VehicleSystem": the vehicle pass over every vehicle record, rating each car's
// tuning levels for the data loaded now.
void StartVehicleSystem();

} // namespace VehicleSystems
