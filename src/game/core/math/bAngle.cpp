/*
 * Converts between 16-bit angles and their sines, cosines, arcsines and arctangents. The forward
 * functions reduce the angle to half a turn and evaluate a polynomial there. The inverse ones
 * interpolate tables for a non-negative argument and then restore the sign or quadrant, with a
 * final mask that wraps negative results into 16 bits.
 */
#include "game/core/math/bAngle.h"

#include <cmath>
#include <cstdlib>

using namespace bAngleTables;

namespace {

constexpr float kUnitToRadians = 9.58738e-5f; // 2 pi / 65536
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kPiF = 3.1415927f;
constexpr float kTwoPiF = 6.2831855f;

// Reduces a 16-bit angle to r in [-pi/2, pi/2) radians and the sign that restores the quadrant.
float Reduce(int angle, float* sign)
{
    // The mask also wraps negative angles: -1 becomes 0xFFFF, which the first branch below turns
    // into a tiny negative r. 0x6000 (135 degrees) becomes r = -0.785 with sign -1, so the sine is
    // -1 x -0.707 = 0.707. A shift by pi negates sine and cosine alike, so one sign serves both.
    float r = (float)(angle & 0xFFFF) * kUnitToRadians;
    *sign = 1.0f;
    if (r >= kThreeHalfPi) {
        r -= kTwoPiF;
    } else if (r >= kHalfPi) {
        r -= kPiF;
        *sign = -1.0f;
    }
    return r;
}

// Taylor series, accurate only for a reduced r: the first dropped term, r^11 / 11!, stays below
// 4e-6 at pi/2 but grows quickly beyond it.
float SinPoly(float r)
{
    float r2 = r * r;
    float r3 = r2 * r;
    float r5 = r3 * r2;
    float r7 = r5 * r2;
    float r9 = r7 * r2;
    return r - r3 * 0.16666667f + r5 * 0.008333334f - r7 * 0.0001984127f + r9 * 2.7557319e-6f;
}

float CosPoly(float r)
{
    float r2 = r * r;
    float r4 = r2 * r2;
    float r6 = r4 * r2;
    float r8 = r6 * r2;
    float r10 = r8 * r2;
    return 1.0f - r2 * 0.5f + r4 * 0.041666668f - r6 * 0.0013888889f + r8 * 0.000024801588f -
           r10 * 2.7557320e-7f;
}

// atan(ratio) in 16-bit units for a ratio in [0, 1], interpolating the 258-entry table.
int ATanRatio(float ratio)
{
    int h = (int)(ratio * 65536.0f);
    // The high bits pick the entry and the low 8 bits the fraction. A ratio of exactly 1 gives k =
    // 256 and still reads entry k + 1, so the table needs its 258th entry.
    int k = h >> 8;
    int f = h & 0xFF;
    return kATan[k] + (((kATan[k + 1] - kATan[k]) * f) >> 8);
}

// Places a first-quadrant angle by the signs of x and y.
unsigned short Quadrant(int base, bool xNegative, bool yNegative)
{
    int a;
    if (!xNegative && !yNegative)
        a = base;
    else if (xNegative && !yNegative)
        a = 0x8000 - base;
    else if (xNegative && yNegative)
        a = base - 0x8000;
    else
        a = -base;
    return (unsigned short)(a & 0xFFFF);
}

} // namespace

float bSin(int angle)
{
    float sign;
    float r = Reduce(angle, &sign);
    return sign * SinPoly(r);
}

float bCos(int angle) { return bSin(angle + 0x4000); }

void bSinCos(int angle, float* sine, float* cosine)
{
    float sign;
    float r = Reduce(angle, &sign);
    *sine = sign * SinPoly(r);
    *cosine = sign * CosPoly(r);
}

// The factor is 65536 / (2 pi); the cast drops the fraction towards zero.
float bSinRadians(float x) { return bSin((int)(x * 10430.378f)); }

unsigned short bASin(float x)
{
    if (x >= 1.0f)
        return 0x4000;
    if (x <= -1.0f)
        return 0xC000;
    if (x != x)
        return 0; // NaN would index outside the table
    float ax = std::fabs(x);
    // The end checks above keep c within 0..65535.
    int c = (int)(ax * 65536.0f);
    // Find the range by halving the distance to 1: range i starts at 1 - 2^-i.
    int a = 0x8000;
    int b = 0x8000;
    int i = 0;
    // Here a is the end of range i and b its width, so the range starts at a - b. Ranges narrow
    // towards 1, where asin steepens, and each is split into 16 entries. For x = 0.8, c = 52428
    // stops at i = 2, which starts at 49152; the shift is 9, index is 3276 >> 9 = 6, and entry 38
    // starts at x = 0.796875.
    while (c >= a && i <= 10) {
        b >>= 1;
        a += b;
        ++i;
    }
    int shift = 11 - i;
    int index = (c + b - a) >> shift;
    const ASinEntry& e = kASin[16 * i + index];
    float entryX = (float)(a - b + (index << shift)) / 65536.0f;
    int angle = e.angle + (int)((ax - entryX) * e.slope * 65536.0f);
    if (x < 0.0f)
        angle = 0x10000 - angle;
    return (unsigned short)(angle & 0xFFFF);
}

unsigned short bATan2(float x, float y)
{
    // The table covers ratios up to 1, so the smaller side is divided by the larger; above the
    // diagonal the angle is taken back from 0x4000. Equal sides are handled apart, which also
    // avoids 0 / 0.
    float ax = std::fabs(x);
    float ay = std::fabs(y);
    int base;
    if (ax > ay)
        base = ATanRatio(ay / ax);
    else if (ax < ay)
        base = 0x4000 - ATanRatio(ax / ay);
    else
        base = ax == 0.0f ? 0 : 0x2000;
    return Quadrant(base, x < 0.0f, y < 0.0f);
}

int bATanFixed(int t)
{
    // Widened before negating, because the smallest int has no positive counterpart in 32 bits.
    int64_t at = t < 0 ? -(int64_t)t : (int64_t)t;
    int r;
    // The fine table steps by 1/32 (2048 in 16.16) for values below 4, the coarse one by 1/4
    // (16384) below 32; its index is moved down by 16 because it starts at 4.
    if (at <= 0x3FFFF) {
        int i = (int)(at >> 11);
        int f = (int)(at & 0x7FF);
        r = kATanFine[i] + (((kATanFine[i + 1] - kATanFine[i]) * f) >> 11);
    } else if (at <= 0x1FFFFF) {
        int i = (int)(at >> 14) - 16;
        int f = (int)(at & 0x3FFF);
        r = kATanCoarse[i] + (((kATanCoarse[i + 1] - kATanCoarse[i]) * f) >> 14);
    } else if (at <= 0xFFFFFF) {
        r = 16058 + (((16343 - 16058) * (int)(at >> 8)) >> 16);
    } else {
        r = 0x3FFF;
    }
    return t < 0 ? -r : r;
}

unsigned short bATan2Fixed(int x, int y)
{
    int64_t ax = x < 0 ? -(int64_t)x : (int64_t)x;
    int64_t ay = y < 0 ? -(int64_t)y : (int64_t)y;
    int base;
    // Ratios of 16384 or more count as vertical. This also keeps x = 0 away from the division
    // below, since ay >> 14 is never below 0.
    if ((ay >> 14) < ax) {
        // The ratio y / x in 16.16 fixed point. The product is formed in 64 bits: in 32 bits it
        // overflows as soon as the ratio reaches 1.
        int64_t t = ((ay * (0x7FFFFFFF / ax)) >> 16) * 2;
        base = bATanFixed(t > 0x7FFFFFFF ? 0x7FFFFFFF : (int)t);
    } else {
        base = 0x4000;
    }
    return Quadrant(base, x < 0, y < 0);
}

// f is the adjacent side, so a longer lens gives a narrower angle; f = 15.960001 gives 2 x 0x2000
// = 0x4000, a quarter turn.
int bFocalLengthToFov(float f) { return 2 * bATan2(f, 15.960001f); }

// The swapped arguments measure the angle from +y towards +x: (0, 1) gives 0 and (1, 0) gives
// 0.25.
void bToPolar(float x, float y, float value, float* angle, float* radius, float* valueOut)
{
    *angle = (float)bATan2(y, x) / 65536.0f;
    float r = std::sqrt(x * x + y * y);
    *radius = r < 1.0f ? r : 1.0f;
    *valueOut = value;
}
