#pragma once
// The shared frame-counter record: the 60 Hz frame counter and the 4000 Hz game-time total
// (kept by the engine core) and the world frame clock, which turns sampled world frame times
// into 60 Hz world ticks and a world time.
#include <cstdint>

struct FrameCounterRecord {
    // Engine core's counters.
    int32_t frameCount60 = 0;   // 60 Hz frame counter
    int32_t gameTimeTicks = 0;  // 4000 Hz game-time total

    // World frame clock.
    float pendingSample = 0.0f;    // seconds waiting to be consumed
    int32_t sampleTaken = 1;       // 1: no sample pending, a new one may be stored
    float remainder = 0.0f;        // seconds not yet counted as a 60 Hz tick
    int32_t worldTicks = 0;        // 60 Hz world ticks
    int32_t worldTicksCopy = 0;    // always equal to worldTicks after an update
    int32_t lastAdvanceTicks = 0;
    int32_t advanceCount = 0;
    int64_t worldTimeTicks = 0;    // the game clock: 4000 per second (64 bits: 32 would wrap in 6.2 days)
    float worldTimeSeconds = 0.0f; // worldTimeTicks x 0.00025
};

extern FrameCounterRecord gFrameCounter;

// Where the simulation's total time in seconds comes from (the simulation framework registers
// it; 0 until then).
using SimulationTimeSource = float (*)();
void SetSimulationTimeSource(SimulationTimeSource source);

// Restarts the game clocks from the simulation time: the game clock takes the simulated seconds
// in 1/4000 s (rounded), both 60 Hz world tick counts become 1, and the remainder, the pending
// sample and the last frame's tick count 0.
void ResetGameClocks();
// Stores dt as the pending sample when none is pending; otherwise ignores it.
void SampleWorldFrameTime(float dt);
// Consumes the pending sample (once per frame).
void AdvanceWorldFrameClock();
// The game-time total in seconds.
float GetGameTimeSeconds();
// The game clock (the world time's 4000 Hz ticks) in seconds.
float GetWorldClockSeconds();
