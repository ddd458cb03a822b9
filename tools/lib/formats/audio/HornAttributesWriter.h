#pragma once
// Writer of the traffic horns' pattern class (0x738BFB95) in a vault: one collection per pattern,
// each with its step array (0x39AFD49D: {on byte, 3 pad bytes, float seconds}, at most 64 steps).
#include "formats/VaultWriter.h"
#include "game/audio/world/TrafficHorn.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

struct HornPatternSpec {
    uint32_t key = 0;
    std::vector<HornStep> steps; // more than HornPatternData::kMaxSteps are cut off
    uint32_t parent = 0;         // a variant's pattern key (0: none)
};

// The attribute types the class uses (add them to the database's type list).
std::vector<std::pair<std::string, uint32_t>> HornAttributeTypes();
// The class with one collection per pattern.
void AddHornPatternClass(VaultWriter& w, const std::vector<HornPatternSpec>& patterns);
// A vault pack "db" with only that class.
std::vector<uint8_t> WriteHornVaultPack(const std::vector<HornPatternSpec>& patterns);

} // namespace nrtools
