#pragma once
// The demo's cinematic takes: the race-start take (context "NISRaceIntros", keyed by the string
// hash of kDemoRaceStartTake) that the race run plays before the countdown, swinging round the
// player's car in its own space under a letterbox, and one recorded camera-shake take; and the
// front end's takes (context "FE"): the showroom's default camera, a slow sweep across the front
// of the showroom's car on its marker, in world space.
#include <cstdint>

namespace nrtools {

class ChunkWriter;

constexpr const char* kDemoRaceStartTake = "RaceStartIntro";
constexpr int kDemoRaceStartContext = 2;
constexpr float kDemoRaceStartSeconds = 2.5f;

void WriteDemoCinematics(ChunkWriter& out);

// The front end's cinematic camera table (the front-end vault's class 0x68AC8891) names the
// showroom's takes "CAM1" and, for the widescreen option, "CAM1_WS"; the cinematic system keys
// them as "FEICECAM_CAM1" and "FEICECAM_CAM1_WS" in its front-end context (number 11).
constexpr const char* kDemoShowroomCameras[] = {"CAM1", "CAM1_WS"};
constexpr int kDemoFrontEndContext = 11;
// The sweep: the eye crosses the street in front of the car, kDemoShowroomSweepAhead ahead of the
// car's centre, from kDemoShowroomSweepSide on its right to as far on its left, at the height of
// the point it looks at, kDemoShowroomLookHeight over the car's centre (so that the car stands in
// the lower part of the picture, where the garage's screens leave the showroom's window).
constexpr float kDemoShowroomSweepSeconds = 12.0f;
constexpr float kDemoShowroomSweepAhead = 9.5f, kDemoShowroomSweepSide = 4.5f;
constexpr float kDemoShowroomLookHeight = 2.2f;
constexpr float kDemoShowroomLens = 32.0f;
// The front end's takes, in the front end's resident bundle.
void WriteDemoFrontEndCinematics(ChunkWriter& out);

} // namespace nrtools
