#pragma once
// Race time: a signed count of 1/4000-second ticks. 0 and 0x7FFFFFFF both mean unset; every
// other value, negative ones included, is a time.
#include <cstdint>

// The front end's time formatter: writes hours, minutes, seconds and hundredths (and an extra
// field) into a buffer of at least kTimeTextSize bytes following its current layout, and
// returns the characters written. Flags: bit 0 a leading minus, bit 1 a sign in every case.
using TimeFormatter = int (*)(char* buffer, int hours, int minutes, int seconds, int hundredths, int extra, int flags);

// Installs the front end's formatter; null restores the plain one ("[-]h:mm:ss.hh", hours only
// when non-zero).
void SetTimeFormatter(TimeFormatter formatter);

class Timer {
public:
    static constexpr int32_t kTicksPerSecond = 4000;
    static constexpr int32_t kUnsetHigh = 0x7FFFFFFF;
    static constexpr int kTimeTextSize = 30;
    static constexpr int kFlagMinus = 1;
    static constexpr int kFlagSigned = 2;

    constexpr Timer() = default;
    constexpr explicit Timer(int32_t ticks) : mTicks(ticks) {}

    int32_t Ticks() const { return mTicks; }
    void SetTicks(int32_t ticks) { mTicks = ticks; }
    bool IsSet() const { return mTicks != 0 && mTicks != kUnsetHigh; }

    // Splits the stored value as it is (negative values give negative parts).
    void Split(int* hours, int* minutes, int* seconds, int* milliseconds) const;

    // Writes the time through the formatter into buffer (kTimeTextSize bytes at least) and
    // returns its result. Unset prints as zero; a negative time prints its magnitude with the
    // minus flag unless flags carry bit 1.
    int PrintToString(char* buffer, int flags) const;

    // Lowers a set timer by seconds (truncated to ticks); below 0 it becomes 0 (unset). Returns
    // whether the timer is still set.
    bool CountDown(float seconds);

private:
    int32_t mTicks = 0;
};
