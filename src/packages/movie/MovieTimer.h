#pragma once
// The movie clock: the clock audio renderer's position while it reports one, else a millisecond
// stopwatch that the player starts at the first Play.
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
};

} // namespace zt::movie
