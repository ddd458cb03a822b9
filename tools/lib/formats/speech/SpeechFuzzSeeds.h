#pragma once
// Seed inputs of the speech-bank fuzz target: u16 bank size, the bank, then one phrase set. Banks
// with conditions, variables, variants, follow lists and message names; sets with partitions,
// histories and forced variants.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> SpeechFuzzSeeds();

} // namespace nrtools
