#pragma once
// Valid chunked legacy streams to start the chunk fuzzer from.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

std::vector<std::pair<std::string, std::vector<uint8_t>>> LegacyChunkFuzzSeeds();
// A control byte (odd: ADPCM; even: speech, bit 1 header, bit 2 patch framing) and coded data.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LegacyDecoderFuzzSeeds();
// Small AIFF, WAVE and MPEG audio files (one behind an ID3v2 tag) for the file player fuzzer.
std::vector<std::pair<std::string, std::vector<uint8_t>>> LegacyFilePlayerFuzzSeeds();

} // namespace nrtools
