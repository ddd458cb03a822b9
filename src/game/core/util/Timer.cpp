/*
 * Splits, prints and counts down 4000 Hz tick counts. PrintToString reduces the time to a
 * magnitude and flags, splits it with SplitTicks and passes the parts to the formatter in
 * gFormatter, which all timers share.
 */
#include "game/core/util/Timer.h"

#include <cstdio>

namespace {

int PlainTimeFormatter(char* buffer, int hours, int minutes, int seconds, int hundredths, int /*extra*/, int flags)
{
    const char* sign = (flags & Timer::kFlagMinus) ? "-" : ((flags & Timer::kFlagSigned) ? "+" : "");
    int n = hours != 0 ? std::snprintf(buffer, Timer::kTimeTextSize, "%s%d:%02d:%02d.%02d", sign, hours, minutes,
                                       seconds, hundredths)
                       : std::snprintf(buffer, Timer::kTimeTextSize, "%s%d:%02d.%02d", sign, minutes, seconds,
                                       hundredths);
    // snprintf returns the length it wanted to write, so a truncated text reports the 29
    // characters actually stored, and an error reports 0.
    return n < 0 ? 0 : (n >= Timer::kTimeTextSize ? Timer::kTimeTextSize - 1 : n);
}

TimeFormatter gFormatter = &PlainTimeFormatter;

// Split of a tick count; 64-bit so the magnitude of the most negative value fits.
void SplitTicks(int64_t t, int* hours, int* minutes, int* seconds, int* milliseconds)
{
    // An hour is 3600 x 4000 ticks. For t = 14,650,000, h is 1 and s is 3662 - 3600 = 62, giving 1
    // minute 2 seconds; the 2000 ticks left over give 500 ms.
    const int64_t h = t / 14400000;
    const int64_t s = t / 4000 - h * 3600;
    *hours = int(h);
    *minutes = int(s / 60);
    *seconds = int(s % 60);
    *milliseconds = int((t % 4000) / 4);
}

} // namespace

void SetTimeFormatter(TimeFormatter formatter)
{
    gFormatter = formatter ? formatter : &PlainTimeFormatter;
}

void Timer::Split(int* hours, int* minutes, int* seconds, int* milliseconds) const
{
    SplitTicks(mTicks, hours, minutes, seconds, milliseconds);
}

int Timer::PrintToString(char* buffer, int flags) const
{
    int h = 0;
    int m = 0;
    int s = 0;
    int ms = 0;
    if (IsSet()) {
        int64_t t = mTicks;
        if (t < 0) {
            t = -t;
            if (!(flags & kFlagSigned)) {
                flags |= kFlagMinus;
            }
        }
        SplitTicks(t, &h, &m, &s, &ms);
    }
    // Hundredths are truncated, not rounded: 999 ms prints as 99.
    return gFormatter(buffer, h, m, s, ms / 10, 0, flags);
}

bool Timer::CountDown(float seconds)
{
    if (!IsSet()) {
        return false;
    }
    float step = seconds * 4000.0f;
    if (!(step == step)) {
        step = 0.0f; // not a number: nothing to count
    }
    // Infinite or huge steps are clamped first, because converting an out-of-range float to an
    // integer is undefined.
    step = step > 2147483647.0f ? 2147483647.0f : (step < -2147483648.0f ? -2147483648.0f : step);
    const int64_t next = int64_t(mTicks) - int64_t(step);
    if (next < 0) {
        mTicks = 0;
        return false;
    }
    // Negative seconds raise the timer. A result that reaches kUnsetHigh stops there, which means
    // unset, so the call returns false.
    mTicks = next > kUnsetHigh ? kUnsetHigh : int32_t(next);
    return mTicks != kUnsetHigh;
}
