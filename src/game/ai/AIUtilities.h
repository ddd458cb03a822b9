#pragma once
// The vehicle AI's senders of the typed messages its neighbours use to steer it: the flush order
// to the vehicle caches (sent when a cinematic scene starts) and the speed lock of one traffic car.
#include <cstdint>

// Multiplies a speed in m/s into miles per hour.
constexpr float kAIMetresPerSecondToMph = 2.23699f;

// Sends "MFlushVehicles" with `flags` at once to the port "VehicleCache" (0x29 prepares for a
// scene, 0xA9 for a scene of kind 3; the receivers test the bits).
void AISendFlushVehicles(uint32_t flags);

// Sends "MSetTrafficSpeed" at once to the port "AIAction" for the vehicle `vehicleHandle`: both
// speeds set to `metresPerSecond` converted to miles per hour, lock 1.
void AISendTrafficSpeedLock(uint32_t vehicleHandle, float metresPerSecond);
