#pragma once
// The frame loop of an update: level 0's movie of the current target sets the frame duration and
// keeps the time not yet played. Each played frame, in order: the interval timers, the advance
// of the levels the mask selects, the queued scripts, the queued input, the loader; then the
// frame clock moves on by the frame's duration.
#include <cstdint>

// True when level 0 of the current target holds a loaded movie.
bool MoxLevelZeroHoldsSprite();
// Adds the elapsed time to level 0's accumulator and plays every whole frame in it (one only
// while saved input is recorded). True when a frame played. Empties the visible-button list,
// which the next draw fills again.
bool MoxPlayFrames(uint32_t elapsedMs, uint32_t levelMask);
