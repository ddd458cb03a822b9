#pragma once
// The demo's police-radio speech content: the four speech files and the bank archive, one bank
// per line the demo's radio says, each word a tone of its own.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nrtools {

// {content-relative path, bytes} of each speech file.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoSpeechFiles();

} // namespace nrtools
