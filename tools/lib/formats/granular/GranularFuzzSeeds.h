#pragma once
// Seed inputs of the granular-image fuzz target: float engine speed, float grain spread, then a
// small image (even and uneven grains, speeds inside and outside the recording's range).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> GranularFuzzSeeds();

} // namespace nrtools
