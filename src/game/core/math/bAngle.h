#pragma once
// 16-bit angles: 65,536 units per turn, 0 along +x, 0x4000 along +y, 0x8000 along -x and 0xC000
// along -y. Only the low 16 bits of an angle argument count, so angles wrap for free.
#include <cstdint>

// Sine of a 16-bit angle by a degree-9 polynomial after reducing to [-pi/2, pi/2].
float bSin(int angle);
float bCos(int angle);
// Sine and cosine together (degree-10 polynomial for the cosine).
void bSinCos(int angle, float* sine, float* cosine);
// bSin of a radian argument: (int)(x * 10430.378).
float bSinRadians(float x);

// 16-bit angle of asin(x) by table: 0x4000 for x >= 1, 0xC000 for x <= -1.
unsigned short bASin(float x);
// 16-bit angle of the vector (x, y) by table; (0, 0) gives 0.
unsigned short bATan2(float x, float y);
// Arctangent of a 16.16 fixed-point value as a 16-bit angle, negative for negative t.
int bATanFixed(int t);
// 16-bit angle of an integer vector; (0, 0) gives 0x4000.
unsigned short bATan2Fixed(int x, int y);
// The full field-of-view angle of a lens of focal length f: 2 * bATan2(f, 15.960001), not wrapped.
int bFocalLengthToFov(float f);
// angle = bATan2(y, x) / 65536 in turns, radius = min(|(x, y)|, 1), the value passed through.
void bToPolar(float x, float y, float value, float* angle, float* radius, float* valueOut);

namespace bAngleTables {
// T[k] = round(atan(k / 256) in 16-bit units) for k = 0..256, and one more 8192.
extern const uint16_t kATan[258];

struct ASinEntry {
    uint16_t angle;  // asin at the entry's x, truncated to 16-bit units
    uint16_t filler;
    float slope;     // turns per unit of x up to the next entry
};
// 12 ranges (see bASin) plus a closing entry.
extern const ASinEntry kASin[209];

// Fixed-point arctangent tables: x = k / 32 for k = 0..128, and x = k / 4 for k = 16..128.
extern const int16_t kATanFine[129];
extern const int16_t kATanCoarse[113];
} // namespace bAngleTables
