#pragma once
// The damage data of a kind of vehicle: one collection of the damage attribute class per driver
// class, holding per zone the speed-to-damage curve and the threshold record, the strength strong
// hits hand to attachments, and the class's two object-strength bounds.
#include "game/damage/ImpactResponse.h"

#include <cstdint>

namespace Attrib {
class Collection;
}

constexpr uint32_t kDamageAttributeClass = 0xa8179450u;
constexpr uint32_t kDamageZoneCurves = 0x8cd503afu;     // array of curves by zone 0-13
constexpr uint32_t kDamageZoneThresholds = 0xc56e139du; // array of eight-float records by zone
constexpr uint32_t kDamageLatchStrength = 0x2a06850eu;  // float
constexpr uint32_t kDamageObjectLow = 0x2f0a6e4fu;      // float
constexpr uint32_t kDamageObjectHigh = 0x9eda11fbu;     // float

// The collection's name for a driver class: 0 "human" ("hotcar_human" during a hot-car
// mission), 1 "traffic", 2 "cop", 3 "racer", any other "front_engine".
const char* DamageCollectionName(int driverClass, bool hotCarMission);

// Fills `out` from the collection (its parents and the class defaults included). Curves and
// records of the wrong size, or missing, leave their zones empty (no damage from them); a value
// missing keeps 0. The curves point into the collection's data, which must outlive `out`.
// False when `collection` is null.
bool ReadDamageCollection(const Attrib::Collection* collection, DamageCollection& out);
