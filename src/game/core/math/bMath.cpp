/*
 * Scalar helpers that keep no state. Floor and the two modulo forms correct C's truncation so
 * negative input wraps upward, while the radian and degree functions pass through turns by way of
 * the two conversion helpers, so they share one rounding path.
 */
#include "game/core/math/bMath.h"

#include <cmath>

namespace {
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kDegreesPerTurn = 360.0f;
} // namespace

int bFloor(float x)
{
    // The cast truncates toward zero, so only negative fractions need the step down: -2.5 becomes
    // -2, then -3, while -3.0 stays.
    int i = (int)x;
    if ((float)i > x)
        --i;
    return i;
}

float bAbs(float x) { return std::fabs(x); }

float bRamp(float x, float lo, float hi)
{
    float span = hi - lo;
    // Written as a negated test so that a span that is not a number also returns 0.
    if (!(span > 1e-6f))
        return 0.0f;
    float r = (x - lo) / span;
    if (r < 0.0f)
        return 0.0f;
    if (r > 1.0f)
        return 1.0f;
    return r;
}

float bFMod(float x, float m)
{
    float am = std::fabs(m);
    return x - am * std::floor(x / am);
}

int bMod(int a, int b)
{
    if (b == 0)
        return 0;
    // Work in 64 bits so INT_MIN operands cannot overflow.
    int64_t m = b < 0 ? -(int64_t)b : (int64_t)b;
    int64_t r = (int64_t)a % m;
    // The remainder takes the sign of a: -7 % 3 gives -1, and adding 3 gives 2.
    if (r < 0)
        r += m;
    return (int)r;
}

bool bIsNaN(float x) { return x != x; }

float bAcosf(float x) { return std::acos(x); }
float bAsinf(float x) { return std::asin(x); }
float bAtan2f(float y, float x) { return std::atan2(y, x); }
float bFloorf(float x) { return std::floor(x); }
float bPow(float x, float y) { return std::pow(x, y); }
float bSqrt(float x) { return std::sqrt(x); }
// Unlike bFMod, the result keeps the sign of x: (-1, 4) gives -1 here and 3 there.
float bFmodf(float x, float y) { return std::fmod(x, y); }
float bSinf(float x) { return std::sin(x); }
float bTan(float x) { return std::tan(x); }

float bTurnsToRadians(float turns) { return turns * bTwoPi; }
float bRadiansToTurns(float radians) { return radians * kInvTwoPi; }

float bSinTurns(float t) { return std::sin(t * bTwoPi); }

float bSinRad(float x) { return bSinTurns(bRadiansToTurns(x)); }
float bCosRad(float x) { return std::cos(bTurnsToRadians(bRadiansToTurns(x))); }

float bATan2Rad(float y, float x) { return bTurnsToRadians(bRadiansToTurns(std::atan2(y, x))); }
float bATan2Deg(float y, float x) { return bRadiansToTurns(std::atan2(y, x)) * kDegreesPerTurn; }
float bACosDeg(float x) { return bRadiansToTurns(std::acos(x)) * kDegreesPerTurn; }
float bASinDeg(float x) { return bRadiansToTurns(std::asin(x)) * kDegreesPerTurn; }
float bACosRad(float x) { return bTurnsToRadians(bRadiansToTurns(std::acos(x))); }
