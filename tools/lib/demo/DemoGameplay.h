#pragma once
// The demo's gameplay data: the resident pack "gpcore" (the templates, the career start marker, a
// trigger at it and the free-roam activity with its states and a Lua handler) and one streamed
// pack, "demo_event" (the markers of a short route), written as "GLOBAL\GAMEPLAY.BIN" and its
// ".LZC" twin; and the gameplay class with its types for the vault "db".
#include "formats/GameplayPackWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

constexpr const char* kDemoGameplayPath = "GLOBAL\\GAMEPLAY.BIN";
constexpr const char* kDemoGameplayLzcPath = "GLOBAL\\GAMEPLAY.LZC";

// Every record of the demo's packs, by pack.
const std::vector<std::pair<std::string, std::vector<GameplayRecord>>>& DemoGameplayPacks();
// The gameplay types that `types` does not have yet, appended.
void AddDemoGameplayTypes(std::vector<std::pair<std::string, uint32_t>>& types);
// The gameplay class, defining every attribute the demo's records use.
void AddDemoGameplayClass(VaultWriter& w);
// The image of "GLOBAL\GAMEPLAY.BIN" (its twin: WriteGameplayLzc of it).
std::vector<uint8_t> WriteDemoGameplayImage();

} // namespace nrtools
