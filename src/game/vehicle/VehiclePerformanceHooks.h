#pragma once
// Registers the vehicle library's rating and performance matching with the physics objects (done
// at program start; callable again, idempotent).
namespace Physics::Info {
void InstallVehiclePerformanceHooks();
}
