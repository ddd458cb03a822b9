#pragma once
// Seed inputs of the movie-image fuzz target: u32 constant-file size, the constant file, then
// the image, for the demo content's movies and movies with every character and control type.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> MovieImageFuzzSeeds();

} // namespace nrtools
