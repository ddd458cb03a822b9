#pragma once
// The demo's player cop car: what a player on the cops' side of a cops-and-robbers round drives.
// In the attribute vault "db", class "presetride": the player cops' family collection "playercops"
// and under it the preset ride "player_cop_mst", whose "CarType" names the police interceptor
// (pvehicle/cop_car_mst_08, DemoCars.h). It wears the car's stock look (no parts, no vinyls).
#include "formats/VaultWriter.h"

#include <cstdint>

namespace nrtools {

constexpr const char* kDemoPlayerCopFamily = "playercops";
constexpr const char* kDemoPlayerCopPreset = "player_cop_mst";
// The collections it adds (the family and the preset) and those of them with a parent.
constexpr uint32_t kDemoPlayerCopCollections = 2;
constexpr uint32_t kDemoPlayerCopCollectionsWithParent = 1;

// Adds the family and the preset to the vault (after the preset-ride class exists).
void AddDemoPlayerCops(VaultWriter& w);

} // namespace nrtools
