#include "game/gameplay/race/GCompactFloat.h"

#include <cmath>

uint16_t GCompactFloat::Encode(float value)
{
    // NaN, 0 and -0 fail the test and store 0.
    double a = std::fabs(double(value));
    if (!(a > 0.0))
        return 0;
    const int sign = value < 0.0f ? -1 : 1;
    // 10^18 and above need a power over 15: the largest value stands in (infinity included).
    if (a >= 1e18)
        return Pack(sign * kMaxMantissa, kMaxPower);
    int p = 0;
    // Scaled by tens into 100 and above; the power stops at its floor, where the mantissa keeps
    // fewer digits (and 0 for what is left below one).
    while (a < 100.0 && p > kMinPower) {
        a *= 10.0;
        --p;
    }
    uint64_t m = uint64_t(a); // below 10^18, so it fits
    while (m >= 1000) {
        m /= 10;
        ++p;
    }
    if (m == 0)
        return 0;
    return Pack(sign * int(m), p);
}

float GCompactFloat::Decode(uint16_t bits)
{
    float v = float(Mantissa(bits));
    const int p = Power(bits);
    for (int i = 0; i < p; ++i)
        v *= 10.0f;
    for (int i = 0; i < -p; ++i)
        v /= 10.0f;
    return v;
}
