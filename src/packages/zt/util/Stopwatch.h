#pragma once
// Stopwatch over the performance counter or the processor's time-stamp counter, reading ticks
// or a chosen unit. Both counters are calibrated once per process (a static initialiser does it
// at start-up; the first stopwatch does it when that has not happened).
#include <cstdint>

namespace zt::core::timer {

enum Unit : int {
    kUnitCounter = 0,      // performance-counter ticks (1000 means the same)
    kUnitTimeStamp = 1,    // time-stamp-counter ticks
    kUnitNanoseconds = 2,
    kUnitMicroseconds = 3,
    kUnitMilliseconds = 4,
    kUnitSeconds = 5,
    kUnitMinutes = 6,
    kUnitCounterAlt = 1000,
};

// Process-wide calibration values; the frequencies are 1 until calibrated.
struct Calibration {
    uint64_t counterFrequency = 1;
    uint64_t timeStampFrequency = 1;
    float counterScale[5] = {1, 1, 1, 1, 1};    // ns, us, ms, s, min per performance-counter tick
    double timeStampPerUnit[5] = {1, 1, 1, 1, 1}; // time-stamp ticks per ns, us, ms, s, min
    uint64_t counterOverhead = 0;                 // smallest cost of one counter read, in ticks
};

// Runs the calibration: when the raw counters already agree within 2% they run at one rate;
// otherwise the time-stamp rate is measured over at least 0.25 s of counter time, sleeping in
// 50 ms steps (at most 40 steps: a clock that does not move falls back to the counter's rate).
void Calibrate();
const Calibration& GetCalibration();

// The raw performance counter, and the time-stamp counter.
uint64_t ReadCounter();
uint64_t ReadTimeStampCounter();

// Time-stamp ticks per nanosecond, microsecond, millisecond, second or minute for units 2-6;
// 1.0 for every other unit.
double TicksPerUnit(int unit);

// Test seams: the time-stamp source (null: the processor's counter), the sleep used while
// measuring (null: a real sleep), and forgetting the calibration.
using CounterSource = uint64_t (*)();
using SleepFunction = void (*)(uint32_t milliseconds);
void SetTimeStampSource(CounterSource source);
void SetCalibrationSleep(SleepFunction sleep);
void ResetCalibration();

class Stopwatch {
public:
    explicit Stopwatch(int unit = kUnitCounter, bool startNow = false);
    virtual ~Stopwatch() = default;

    void SetUnit(int unit);
    int GetUnit() const { return mUnit; }
    void Start();
    // Adds the running interval to the accumulated ticks and stops.
    void Stop();
    // Clears the accumulated ticks and stops.
    void Reset();
    bool IsRunning() const { return mStart != 0; }

    // (accumulated + running interval) x scale, rounded (adds 0.49999).
    uint64_t GetTicks() const;
    // The same product, unrounded.
    float GetTime() const;
    uint64_t GetAccumulatedTicks() const { return mAccumulated; }

private:
    uint64_t Read() const;
    uint64_t RunningInterval() const;

    int mUnit = kUnitCounter;
    uint64_t mStart = 0;
    uint64_t mAccumulated = 0;
    float mScale = 1.0f;
};

} // namespace zt::core::timer
