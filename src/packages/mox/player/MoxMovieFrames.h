#pragma once
// Running a timeline's frames: a frame's DoAction scripts run for the clip the timeline belongs
// to, each in its own script run.
#include "packages/mox/player/MoxAnimation.h"

#include <cstdint>

class MoxValue;

// Runs the DoAction scripts of `frame` now, in order, with `target` as their context and `owner`
// as the movie that holds them. A frame outside the timeline is reported and runs nothing.
void MoxRunFrameActions(const MoxMovie& movie, MoxValue* target, int32_t frame, MoxValue* owner);

class MoxCIH;
class MoxDisplayList;

// Runs a frame's display-list controls for `target` (a sprite or loaded-movie clip) entering it:
// first the DoInitAction scripts not yet run (each then disarmed until the movie is placed
// again), then every control in order: placements and removals on `list`, the first background
// colour since the last movie load, sounds. A frame outside the timeline is reported.
void MoxDoFrameControls(MoxMovie& movie, MoxDisplayList& list, MoxCIH* target, int32_t frame);
// Queues the frame's DoAction scripts on the current animation target's action queue, tagged with
// the clip's action frame.
void MoxQueueFrameActions(const MoxMovie& movie, MoxCIH* target, int32_t frame);
// The next background-colour control (in any movie) reaches the host again (a movie load).
void MoxClearBackgroundColourSent();
// The movie a clip's scripts belong to: the nearest of the clip and its ancestors that is a
// loaded movie's root or a level.
MoxCIH* MoxGetRootMovieOf(MoxCIH* clip);
