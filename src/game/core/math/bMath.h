#pragma once
// Scalar helpers of the core library: clamps, ramps, modulo that never goes negative, and
// single-precision wrappers of the runtime's functions. Angles here are radians, degrees or turns
// (1.0 = a full circle); the 16-bit angle unit lives in bAngle.h.
#include <cstdint>

constexpr float bPi = 3.1415927f;
constexpr float bTwoPi = 6.2831855f;

// (int)x, minus one when the truncation lies above x (so it rounds toward minus infinity).
int bFloor(float x);
float bAbs(float x);

// The clamps and bounds are inline: the tyre, chassis and AI steps call them many times a tick.
inline int bClampInt(int value, int lo, int hi)
{
    const int v = value < lo ? lo : value;
    return v > hi ? hi : v;
}
// max(value, lo) then min with hi: hi wins when lo > hi; a value that is not a number stays so.
inline float bClamp(float value, float lo, float hi)
{
    const float v = value < lo ? lo : value;
    return v > hi ? hi : v;
}
// min(value, hi) then max with lo: lo wins when lo > hi.
inline float bClampHighFirst(float value, float lo, float hi)
{
    const float v = value > hi ? hi : value;
    return v < lo ? lo : v;
}
inline float bMax(float a, float b) { return a > b ? a : b; }
inline float bMin(float a, float b) { return a < b ? a : b; }
inline int bMax(int a, int b) { return a > b ? a : b; }
inline int bMin(int a, int b) { return a < b ? a : b; }

// (x - lo) / (hi - lo) clamped to [0, 1]; 0 when hi - lo is not above 1e-6.
float bRamp(float x, float lo, float hi);
// x - |m| * floor(x / |m|): the result lies in [0, |m|).
float bFMod(float x, float m);
// a modulo |b| in [0, |b|) for either sign of a; 0 when b is 0.
int bMod(int a, int b);
bool bIsNaN(float x);

// Single-precision forms of the runtime library's functions.
float bAcosf(float x);
float bAsinf(float x);
float bAtan2f(float y, float x);
float bFloorf(float x);
float bPow(float x, float y);
float bSqrt(float x);
float bFmodf(float x, float y);
float bSinf(float x);
float bTan(float x);

// sin(2 pi t) for t in turns.
float bSinTurns(float t);
// Sine and cosine of radians; the argument goes to turns and back in single precision.
float bSinRad(float x);
float bCosRad(float x);
// atan2 in radians and in degrees (computed in turns and converted).
float bATan2Rad(float y, float x);
float bATan2Deg(float y, float x);
float bACosDeg(float x);
float bASinDeg(float x);
float bACosRad(float x);

// Turns <-> radians in single precision.
float bTurnsToRadians(float turns);
float bRadiansToTurns(float radians);
