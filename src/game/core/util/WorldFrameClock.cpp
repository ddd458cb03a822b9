/*
 * Turns sampled frame times into whole 60 Hz ticks. SampleWorldFrameTime stores a sample and
 * clears sampleTaken; AdvanceWorldFrameClock consumes it and sets the flag again. World time is
 * not summed from the samples: StampWorldTime reads it from the registered simulation source.
 */
#include "game/core/util/WorldFrameClock.h"

#include <cmath>

FrameCounterRecord gFrameCounter;

namespace {

SimulationTimeSource gSimulationTime = nullptr;

void StampWorldTime(FrameCounterRecord& r)
{
    const float simulation = gSimulationTime ? gSimulationTime() : 0.0f;
    r.worldTimeTicks = int64_t(std::llround(double(simulation) * 4000.0));
    r.worldTimeSeconds = float(r.worldTimeTicks) * 0.00025f;
}

} // namespace

void SetSimulationTimeSource(SimulationTimeSource source)
{
    gSimulationTime = source;
}

// Leaves the engine core's frameCount60 and gameTimeTicks untouched.
void ResetGameClocks()
{
    FrameCounterRecord& r = gFrameCounter;
    StampWorldTime(r);
    r.pendingSample = 0.0f;
    r.remainder = 0.0f;
    r.worldTicks = 1;
    r.worldTicksCopy = 1;
    r.lastAdvanceTicks = 0;
    r.advanceCount = 0;
}

void SampleWorldFrameTime(float dt)
{
    FrameCounterRecord& r = gFrameCounter;
    if (r.sampleTaken) {
        r.pendingSample = dt;
        r.sampleTaken = 0;
    }
}

void AdvanceWorldFrameClock()
{
    FrameCounterRecord& r = gFrameCounter;
    if (r.sampleTaken) {
        return;
    }
    const float a = r.pendingSample;
    r.sampleTaken = 1;
    // A zero sample is consumed but changes neither the ticks nor the world time.
    if (a == 0.0f) {
        return;
    }
    const float sum = r.remainder + a;
    // Truncates to whole ticks and carries the rest: 0.04 s is 2.4 ticks, so n is 2 and about
    // 0.0067 s stays for the next frame.
    const int32_t n = int32_t(sum * 60.0f);
    r.remainder = sum - float(n) / 60.0f;
    r.worldTicks += n;
    r.worldTicksCopy = r.worldTicks;
    r.lastAdvanceTicks = n;
    r.advanceCount += 1;
    StampWorldTime(r);
    r.pendingSample = 0.0f;
}

float GetGameTimeSeconds()
{
    return float(gFrameCounter.gameTimeTicks) * 0.00025f;
}

float GetWorldClockSeconds()
{
    // Multiplied in double because a float holds tick counts exactly only up to 2^24, about 70
    // minutes.
    return float(double(gFrameCounter.worldTimeTicks) * 0.00025);
}
