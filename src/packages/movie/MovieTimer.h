#pragma once
// The movie clock: the clock audio renderer's position while it reports one, else a millisecond
// stopwatch that the player starts at the first Play. In a run whose sound clock is stepped (fixed
// frames) the stopwatch is that clock instead of the wall clock: the movie's time then moves only
// with the frames simulated, so which picture a frame shows never depends on the machine's speed.
#include <cstdint>

namespace zt::core::timer {
class Stopwatch;
}

namespace zt::movie {

class IAudioRenderer;

class MovieTimer {
public:
    explicit MovieTimer(void* stopwatchMemory);
    ~MovieTimer();
    MovieTimer(const MovieTimer&) = delete;
    MovieTimer& operator=(const MovieTimer&) = delete;

    void SetClockSource(IAudioRenderer* source) { mSource = source; }
    void Start();
    void Stop();
    // Milliseconds.
    float GetTime() const;
    core::timer::Stopwatch* GetStopwatch() const { return mStopwatch; }

private:
    core::timer::Stopwatch* mStopwatch;
    IAudioRenderer* mSource = nullptr;
    // On a stepped sound clock: the clock's time at Start (running) and the time run before.
    bool mChosen = false;
    bool mStepped = false;
    bool mSteppedRunning = false;
    uint64_t mSteppedStartNs = 0;
    uint64_t mSteppedRunNs = 0;
};

} // namespace zt::movie
