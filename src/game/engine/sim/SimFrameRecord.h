#pragma once
// The state of one simulated frame, passed by value from event to event of the simulation chain.
#include <cstdint>

struct SimFrameRecord {
    int32_t tick = 0;          // ticks already run in this frame
    int32_t tickCount = 0;     // ticks to run in this frame, 1 to 8
    float simTime = 0.0f;      // sum of the scaled tick steps run so far (seconds)
    float realTime = 0.0f;     // 1/60 s per tick run so far (seconds of unscaled simulation time)
    float lastSimTime = 0.0f;  // the previous simulated frame's final simTime
};
