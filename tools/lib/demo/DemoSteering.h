#pragma once
// The steering response curves of the demo content: the sample-curve records the player's steering
// models read to shape the input (digital keys, wheel and stick), the steering rate and its change
// response. Without them every response reads 0 and a human-driven car would never turn.
#include <cstdint>

namespace nrtools {

class VaultWriter;

// The sample-curve class and its response records.
constexpr uint32_t kDemoSteeringClasses = 1;
constexpr uint32_t kDemoSteeringCollections = 5;

void AddDemoSteeringResponses(VaultWriter& w);

} // namespace nrtools
