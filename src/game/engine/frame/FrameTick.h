#pragma once
// The frame tick: one game frame. The elapsed wall-clock time is quantised into ticks of 1/3600 s
// (whole numbers of ticks for both 50 Hz and 60 Hz frame periods), the scheduled main events are
// created in queue 3 and pumped until every queue is empty (or quit is requested), then the game
// clocks and the frame counters advance and the end-of-frame checks run.
//
// Quantisation keeps the time not yet turned into whole ticks as a carry, measured against the
// frame's length on the 1/4000 s game clock so that clock stays in step with real time: frames of
// exactly 1/60 s give 60, 60, 59 ticks, repeating. A frame is capped at MaxFramesPerTick frame
// periods (4/60 s) unless an online race is running; time beyond the cap is lost, not carried.
// While an input log is replayed the tick counts come from the log; while one is captured they
// are written to it.
#include <cstdint>

// Ticks of 1/3600 s in the current frame, and the frame's length in seconds (ticks / 3600).
extern int32_t FrameTickCount;
extern float FrameSeconds;
// Seconds not yet turned into whole ticks.
extern float FrameTimeCarry;
// When set every frame lasts 1/15 s of game time whatever the wall clock says (a debugging aid).
extern uint8_t gSlowMotionFrames;
// Non-zero: 60 Hz frame periods; 0: 50 Hz. Nothing changes it.
extern int32_t FrameRateIs60Hz;
// The longest frame in frame periods; a scripted scene raises it while it plays.
extern float MaxFramesPerTick;

constexpr float kDefaultMaxFramesPerTick = 4.0f;
constexpr int32_t kTicksPerSecond = 3600;
// Joylog channels of the frame's tick count and of the capturing machine's frame number.
constexpr int kJoylogTickChannel = 3;
constexpr int kJoylogFrameNumberChannel = 5;

// The current frame's time in seconds (FrameSeconds) and the frame number kept by the frame
// counters.
float FrameTime();
uint32_t FrameCounter();

// Sets FrameTickCount, FrameSeconds and FrameTimeCarry from a frame of `seconds`.
void QuantiseFrameTime(float seconds);
// The ticks of 1/3600 s of every frame quantised since the start (or the last reset).
uint64_t QuantisedTickTotal();

// One frame of `elapsedMs16_16` milliseconds in 16.16 fixed point: quantiser, main events, clocks,
// counters, end-of-frame checks. Returns the events fired.
uint32_t FrameTick(uint32_t elapsedMs16_16);

// A reduced frame for synchronous loading, without pumping the event queues: at least 8 ms after
// the previous one on the ticker (the first measures from the ticker's origin; with a fixed frame
// time set in the main loop the frame counts that time instead of the measured one), then the quantiser,
// queued files, car render data, input, front end, every registered HUD, streamer, audio, loading
// monitor and render, and the frame counters.
void ServiceBlockingFrame();
// How many blocking frames are running (1 inside one, 0 outside).
int32_t BlockingFrameNesting();

// Runs after every frame: makes sure the calling thread has its small thread index.
void EndFrameHook();

// Elapsed milliseconds in 16.16 fixed point from a count of nanoseconds, rounded (saturating).
uint32_t ElapsedMs16_16(uint64_t nanoseconds);

// Puts the frame-time state back to its start (carry 0, no ticks, 60 Hz, cap 4, no slow motion).
void ResetFrameTimeState();
