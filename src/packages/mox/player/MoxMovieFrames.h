#pragma once
// Running a timeline's frames: a frame's DoAction scripts run for the clip the timeline belongs
// to, each in its own script run.
#include "packages/mox/player/MoxAnimation.h"

#include <cstdint>

class MoxValue;

// Runs the DoAction scripts of `frame` now, in order, with `target` as their context and `owner`
// as the movie that holds them. A frame outside the timeline is reported and runs nothing.
void MoxRunFrameActions(const MoxMovie& movie, MoxValue* target, int32_t frame, MoxValue* owner);
