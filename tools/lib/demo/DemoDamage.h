#pragma once
// The demo content's damage data: the damage attribute class with one "default" collection that
// every driver class falls back to, so the demo car's collisions do zone damage.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// The value types the damage class needs in the database, by name and stored size.
std::vector<std::pair<std::string, uint32_t>> DemoDamageTypes();

// The class and its collection: per zone 0-13 a curve rising linearly from no damage at rest
// to full damage at kDemoDamageFullMph, the level speeds kDemoDamageLevelMph, light thresholds
// (damaged, broken) 0.2 and 0.6, glass thresholds (cracked, shattered) 0.3 and 0.7; latch
// strength kDemoLatchStrength; object strengths counted between 100 and 900.
void AddDemoDamageClass(VaultWriter& w);

constexpr float kDemoDamageFullMph = 100.0f;
constexpr float kDemoDamageLevelMph[3] = {10.0f, 40.0f, 80.0f};
constexpr float kDemoLatchStrength = 10.0f;

} // namespace nrtools
