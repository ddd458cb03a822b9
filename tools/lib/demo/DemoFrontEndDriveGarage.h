#pragma once
// What the demo garage offers beyond paint and kits: an engine upgrade for the player's car in the
// performance shop and a vinyl group for its catalogue.
//
// The engine package: the part collection "ptn_901_tur_06_engine" (class "car_part", group
// "ENGINE_PACKAGE", levels 1 to 3), listed in the car's part table under the slot attribute
// "ENGINE_PACKAGE"; its `physics` array names, at each level's kit number, a `part_physics`
// collection whose `StatBoosts` ({u32 rating index, f32 amount}, 8 bytes) raise the combined
// ratings the garage's performance bars show (39 the first bar, 37 the second). Its economy
// collection ("ptn_901_tur_06_engine_economy", class "part_economy") holds a 64-byte record per
// part index: for sale at the level's price (the same for every car variant), unlocked for every
// car variant.
//
// The body kit the aftermarket offers (the stock kit, part collection "generic_stock" of class
// "car_part"): its layout starts with a reference to its economy collection
// ("generic_stock_economy"), whose record at kit 0 puts the kit on sale.
//
// The vinyl groups: the collection "customization" of the class "customization" holds the array
// 0xE3C199D3 of 20-byte group records; the demo's one group is category 0 (unlocked, listed, at
// the group's price), which the demo vinyl (category 0: the low byte of its part id) falls into.
#include "formats/VaultWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr const char* kDemoEnginePart = "ptn_901_tur_06_engine";
constexpr const char* kDemoEngineSlotName = "ENGINE_PACKAGE";
constexpr int kDemoEngineLevels = 3;
// The stat boosts of each level (1..3) at the two combined ratings.
constexpr float kDemoEngineBoost39[kDemoEngineLevels] = {0.25f, 0.5f, 0.75f};
constexpr float kDemoEngineBoost37[kDemoEngineLevels] = {0.125f, 0.25f, 0.375f};
constexpr uint32_t kDemoVinylGroupCategory = 0;
// What the garage charges: each engine level, the body kit, a vinyl of the demo group.
constexpr int32_t kDemoEnginePrices[kDemoEngineLevels] = {2500, 6000, 25000};
constexpr int32_t kDemoBodyKitPrice = 3000;
constexpr int32_t kDemoVinylPrice = 500;
constexpr const char* kDemoStockKit = "generic_stock";
constexpr const char* kDemoStockKitEconomy = "generic_stock_economy";

// Attribute and class keys the game reads these records by.
constexpr uint32_t kDemoPartPhysicsClass = 0xC0EE4FD6u; // "part_physics"
constexpr uint32_t kDemoPartPhysicsArray = 0x6B868DDFu; // a car part's `physics`
constexpr uint32_t kDemoStatBoostsKey = 0xDE0DE826u;    // `StatBoosts`
constexpr uint32_t kDemoVinylGroupsKey = 0xE3C199D3u;
constexpr uint32_t kDemoPartEconomyKey = 0x15545372u; // a part group's economy collection
constexpr uint32_t kDemoEconomyRecordsKey = 0x3EF64943u;
constexpr uint32_t kDemoEconomyRecordSize = 64;
constexpr uint32_t kDemoStatBoostSize = 8;
constexpr uint32_t kDemoVinylGroupSize = 20;

// The part_physics, part_economy and customization classes; the engine part, its three levels,
// its economy records, the stock kit and its economy records, and the vinyl group collection.
constexpr uint32_t kDemoGarageClasses = 3;
constexpr uint32_t kDemoGarageCollections = 1 + kDemoEngineLevels + 1 + 2 + 1;

// The database types the records need, added to `types` unless listed.
void AddDemoGarageTypes(std::vector<std::pair<std::string, uint32_t>>& types);
// The classes and collections, into the vault that holds the car part class.
void AddDemoGarageRecords(VaultWriter& w);

} // namespace nrtools
