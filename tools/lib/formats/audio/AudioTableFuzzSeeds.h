#pragma once
// Seed inputs of the audio table fuzz target: a selector byte (0 music map, 1 sample bank,
// 2 seek table), then the image, each written by its writer: maps with nodes, remap lists,
// events, named values, tracks and segments; banks with resident and streamed samples and a
// name field; fixed and packed seek tables with long repeat runs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> AudioTableFuzzSeeds();

} // namespace nrtools
