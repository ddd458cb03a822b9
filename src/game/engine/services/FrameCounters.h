#pragma once
// The engine core's frame counters: the 60 Hz tick count (every frame counts at least one tick),
// the 4000 Hz game-time total, the total of frame seconds, a real-time clock and the frame count;
// and the render-skip counter.
#include <cstdint>

struct FrameCounters {
    float remainder = 0.0f;     // seconds not yet counted as a 60 Hz tick
    int32_t totalTicks = 0;
    int32_t totalTicksCopy = 0;
    int32_t frameTicks = 0;     // ticks of the last frame
    int32_t gameTime4000 = 0;   // 4000 Hz total
    float frameSeconds = 0.0f;  // total of frame times
    float realTime = 0.0f;      // seconds of the ticker
    uint32_t lastTicker = 0;    // ticker value (ms) the real-time clock was last advanced from
    bool tickerSet = false;
    uint32_t frames = 0;
};

const FrameCounters& GetFrameCounters();
void ResetFrameCounters();

// Advances the counters by a frame of `t` seconds (run once per frame after the main events and
// once when the boot stage is built). Also updates the shared frame-counter record.
void AdvanceFrameCounters(float t);

// Sets a timer word to the 4000 Hz game-time total when it is 0 or 0x7FFFFFFF (unset).
void StampGameTime(int32_t* timer);

// Render skip: frames still to skip rendering. RaiseHighWater keeps the largest value asked for;
// the render main event counts it down.
void RaiseHighWater(int32_t frames);
int32_t RenderSkipCount();
// Counts one skipped frame down; true when this frame is to be skipped.
bool ConsumeRenderSkip();
