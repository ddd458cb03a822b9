#pragma once
// The system clock the SDK measures itself with: the counter that timer markers record, and
// how many of its ticks make a second.
#include <cstdint>

#include "physics/base/object/hkReferencedObject.h"
#include "physics/base/object/hkSingleton.h"

class hkSystemClock : public hkReferencedObject, public hkSingleton<hkSystemClock> {
public:
    virtual uint64_t readTicks() = 0;
    virtual uint64_t ticksPerSecond() = 0;

    // The global clock's answers (0 when no clock is installed).
    static uint64_t readSystemTicks();
    static uint64_t readSystemTicksPerSecond();
    static float ticksToSeconds(int64_t ticks, int64_t ticksPerSecond);
};

// Reads the marker counter and calibrates its rate once against the host's high-resolution
// counter: ten trials around a short busy loop, the smallest ratio of the two counters' progress
// times the high-resolution counter's frequency.
class hkWindowsSystemClock : public hkSystemClock {
public:
    uint64_t readTicks() override;
    uint64_t ticksPerSecond() override;
    static void* create();
    // Forgets the calibrated rate (the next ticksPerSecond calibrates again).
    static void resetCalibration();
};
