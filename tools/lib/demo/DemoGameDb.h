#pragma once
// The demo content's game database image, "GLOBAL\SKDGD.BIN": the schema with the version row and
// the play-time row, the career rows of the demo races and the user rows the game updates (the
// vinyl editor's online warning), enciphered with a fixed IV so that the content is the same on
// every build.
#include <cstdint>
#include <vector>

namespace nrtools {

constexpr const char* kDemoGameDbPath = "GLOBAL\\SKDGD.BIN";

std::vector<uint8_t> WriteDemoGameDbImage();

} // namespace nrtools
