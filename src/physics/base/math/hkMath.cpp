/*
 * Computes scalar maths from the bits of a float or a short polynomial, and keeps one
 * pseudo-random sequence that its callers share. floor and truncToInt look at the exponent first,
 * which settles small, huge and non-finite input before any shift. The seed functions work on one
 * file-level variable, so setting it fixes the draws that follow.
 */
#include "physics/base/math/hkMath.h"

#include <climits>
#include <cmath>

namespace hkMath {

float acos(float x)
{
    if (x >= 1.0f) {
        return 0.0f;
    }
    if (x <= -1.0f) {
        return HK_REAL_PI;
    }
    return std::acos(x);
}

float floor(float x)
{
    uint32_t bits = floatBits(x);
    const int e = int((bits >> 23) & 0xFF) - 127;
    const bool negative = (bits & 0x80000000u) != 0;
    if (e < 0) {
        // |x| < 1: 0 (keeping the sign of zero) or -1 for negative non-zero values
        if (negative && (bits & 0x7FFFFFFFu) != 0) {
            return -1.0f;
        }
        return bitsFloat(bits & 0x80000000u);
    }
    if (e >= 23) {
        return x; // integral already (or not a number)
    }
    const uint32_t fraction = 0x7FFFFFu >> e;
    if ((bits & fraction) == 0) {
        return x;
    }
    // Clearing the fraction bits rounds toward zero, so a negative value needs one more step down:
    // -2.5 becomes -2, then -3.
    bits &= ~fraction;
    float t = bitsFloat(bits);
    return negative ? t - 1.0f : t;
}

int truncToInt(float x)
{
    const uint32_t bits = floatBits(x);
    const int e = int((bits >> 23) & 0xFF) - 127;
    if (e < 0) {
        return 0;
    }
    if (e >= 31) {
        return INT_MIN;
    }
    const uint32_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
    // e is at most 30 here, so the left shift is at most 7 and the result stays below 2^31. For
    // 5.75, e is 2 and the right shift by 21 leaves 5.
    const uint32_t magnitude = e >= 23 ? mantissa << (e - 23) : mantissa >> (23 - e);
    return (bits & 0x80000000u) ? -int(magnitude) : int(magnitude);
}

int floorToInt(float x)
{
    return int(std::floor(x));
}

float floatToIntFloorCorrection()
{
    float low = 10.0f;
    float high = 11.0f;
    for (int i = 0; i < 23; ++i) {
        const float mid = (low + high) * 0.5f;
        // From 2^17 to 2^18 floats are 1/64 apart, so the integer part of the sum starts at bit 6.
        volatile float shifted = mid + 196608.0f;
        const uint32_t asInt = (floatBits(shifted) >> 6) & 0xFFFF;
        if (asInt <= 10) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return (low + high) * 0.5f - 11.0f;
}

} // namespace hkMath

float hkAtan2Approx(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float eps = 1.1920929e-7f;
    const double c2 = 0.12107899785041809;
    const double c3 = 0.0935228168964386;
    float g;
    if (ax >= ay) {
        // eps keeps the origin from dividing 0 by 0. At a ratio of 1 both branches give about
        // pi/4, so they meet.
        const float e = ay / (ax + eps);
        g = float(e - c2 * e * e - c3 * e * e * e);
    } else {
        const float f = ax / (ay + eps);
        g = hkMath::HK_REAL_PI * 0.5f - float(f - c2 * f * f - c3 * f * f * f);
    }
    if (x < 0.0f) {
        g = hkMath::HK_REAL_PI - g;
    }
    return y < 0.0f ? -g : g;
}

namespace {
uint32_t g_pseudoRandomSeed = 537;
}

float hkPseudoRandom()
{
    g_pseudoRandomSeed = (12345u - g_pseudoRandomSeed * 1043968403u) & 0x7FFFFFFFu;
    return float(g_pseudoRandomSeed) * (1.0f / 2147483648.0f);
}

void hkPseudoRandomSetSeed(uint32_t seed)
{
    g_pseudoRandomSeed = seed;
}

uint32_t hkPseudoRandomGetSeed()
{
    return g_pseudoRandomSeed;
}
