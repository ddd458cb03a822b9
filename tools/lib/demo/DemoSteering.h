#pragma once
// The steering response curves of the demo content: the sample-curve records the player's steering
// models read to shape the input (digital keys, wheel and stick), the steering rate and its change
// response; and, in the same class, the grip-racing throttle's pedal responses in first and second
// gear. Without them every response reads 0: a human-driven car would never turn, and a car on the
// base engine would get no throttle in its two lowest gears.
#include <cstdint>

namespace nrtools {

class VaultWriter;

// The sample-curve class and its response records: five of the steering, two of the throttle.
constexpr uint32_t kDemoSteeringClasses = 1;
constexpr uint32_t kDemoSteeringCollections = 7;

void AddDemoSteeringResponses(VaultWriter& w);

} // namespace nrtools
