#pragma once
// Scalar helpers of the SDK's math, single precision unless said otherwise.
#include <cstdint>

namespace hkMath {
constexpr float HK_REAL_PI = 3.14159265358979f;
constexpr float HK_REAL_EPSILON = 1.1920929e-7f;
constexpr float HK_REAL_MAX = 3.40282e38f;

// 0 for x >= 1, pi for x <= -1, else acos(x).
float acos(float x);
// floor computed from the bit pattern alone (independent of the rounding mode).
float floor(float x);
// Truncation toward zero from the bit pattern; INT32_MIN when the value does not fit.
int truncToInt(float x);
// A plain integer floor.
int floorToInt(float x);
// The offset the height-field code adds before its float-to-integer trick (bits 6..21 of
// x + 196608): found by bisection; -1/128 when the processor rounds to nearest.
float floatToIntFloorCorrection();
// The correctly rounded square root (the processor's instruction, inlined: it sits in inner
// loops of the hull and collision code) and its reciprocal.
inline float sqrt(float x) { return __builtin_sqrtf(x); }
inline float sqrtInverse(float x) { return 1.0f / __builtin_sqrtf(x); }

inline uint32_t floatBits(float f)
{
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
inline float bitsFloat(uint32_t u)
{
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}
// A float whose 8 exponent bits are not all set.
inline bool isFinite(float f)
{
    return (floatBits(f) & 0x7F800000u) != 0x7F800000u;
}
} // namespace hkMath

inline float hkMaxReal(float a, float b)
{
    return b < a ? a : b;
}

// A fast approximation of atan2(y, x) with a cubic on the octant.
float hkAtan2Approx(float y, float x);

// The process-wide pseudo-random sequence (seed 537 at start): each call sets
// seed = (12345 - seed x 1043968403) & 0x7FFFFFFF and returns seed x 2^-31.
float hkPseudoRandom();
void hkPseudoRandomSetSeed(uint32_t seed);
uint32_t hkPseudoRandomGetSeed();
