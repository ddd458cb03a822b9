#pragma once
// The demo's cinematic takes: the race-start take (context "NISRaceIntros", keyed by the string
// hash of kDemoRaceStartTake) that the race run plays before the countdown, swinging round the
// player's car in its own space under a letterbox, and one recorded camera-shake take.
#include <cstdint>

namespace nrtools {

class ChunkWriter;

constexpr const char* kDemoRaceStartTake = "RaceStartIntro";
constexpr int kDemoRaceStartContext = 2;
constexpr float kDemoRaceStartSeconds = 2.5f;

void WriteDemoCinematics(ChunkWriter& out);

} // namespace nrtools
