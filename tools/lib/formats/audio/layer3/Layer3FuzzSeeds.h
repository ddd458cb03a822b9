#pragma once
// Seed inputs of the layer-3 fuzz target: a selector byte (0 granule payload through one core,
// 1 'QL31', 2 'L32P', 3 'L32S', 4 'QL30', 5 'MP30' frames), a channel byte (channels - 1), a
// start-offset byte, then the packet, for every packaging, stereo and mono, long and short blocks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools::layer3 {

std::vector<std::pair<std::string, std::vector<uint8_t>>> Layer3FuzzSeeds();

} // namespace nrtools::layer3
