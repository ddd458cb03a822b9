/*
 * Computes gradient noise by hashing the four corners of the lattice cell around a point and
 * blending their gradient values with a smooth curve. The permutation table supplies the hashes
 * and is constant, so equal inputs give equal results. The fractal form calls the single-octave
 * function repeatedly, doubling the frequency and halving the weight each time.
 */
#include "game/core/math/bNoise.h"

#include "game/core/math/bMath.h"

namespace bNoiseTables {

namespace {
constexpr unsigned char kBase[256] = {
    151, 160, 137,  91,  90,  15, 131,  13, 201,  95,  96,  53, 194, 233,   7, 225,
    140,  36, 103,  30,  69, 142,   8,  99,  37, 240,  21,  10,  23, 190,   6, 148,
    247, 120, 234,  75,   0,  26, 197,  62,  94, 252, 219, 203, 117,  35,  11,  32,
     57, 177,  33,  88, 237, 149,  56,  87, 174,  20, 125, 136, 171, 168,  68, 175,
     74, 165,  71, 134, 139,  48,  27, 166,  77, 146, 158, 231,  83, 111, 229, 122,
     60, 211, 133, 230, 220, 105,  92,  41,  55,  46, 245,  40, 244, 102, 143,  54,
     65,  25,  63, 161,   1, 216,  80,  73, 209,  76, 132, 187, 208,  89,  18, 169,
    200, 196, 135, 130, 116, 188, 159,  86, 164, 100, 109, 198, 173, 186,   3,  64,
     52, 217, 226, 250, 124, 123,   5, 202,  38, 147, 118, 126, 255,  82,  85, 212,
    207, 206,  59, 227,  47,  16,  58,  17, 182, 189,  28,  42, 223, 183, 170, 213,
    119, 248, 152,   2,  44, 154, 163,  70, 221, 153, 101, 155, 167,  43, 172,   9,
    129,  22,  39, 253,  19,  98, 108, 110,  79, 113, 224, 232, 178, 185, 112, 104,
    218, 246,  97, 228, 251,  34, 242, 193, 238, 210, 144,  12, 191, 179, 162, 241,
     81,  51, 145, 235, 249,  14, 239, 107,  49, 192, 214,  31, 181, 199, 106, 157,
    184,  84, 204, 176, 115, 121,  50,  45, 127,   4, 150, 254, 138, 236, 205,  93,
    222, 114,  67,  29,  24,  72, 243, 141, 128, 195,  78,  66, 215,  61, 156, 180,
};

} // namespace

// The doubled length spares a wrap in the nested lookups of bNoise2D: a table value of 255 plus Y
// = 255 plus 1 reaches index 511, the last entry.
const unsigned char kPermutation[512] = {
#define NR_P16(i)                                                                                   \
    kBase[(i) & 255], kBase[((i) + 1) & 255], kBase[((i) + 2) & 255], kBase[((i) + 3) & 255],       \
        kBase[((i) + 4) & 255], kBase[((i) + 5) & 255], kBase[((i) + 6) & 255],                     \
        kBase[((i) + 7) & 255], kBase[((i) + 8) & 255], kBase[((i) + 9) & 255],                     \
        kBase[((i) + 10) & 255], kBase[((i) + 11) & 255], kBase[((i) + 12) & 255],                  \
        kBase[((i) + 13) & 255], kBase[((i) + 14) & 255], kBase[((i) + 15) & 255]
#define NR_P128(i) NR_P16(i), NR_P16((i) + 16), NR_P16((i) + 32), NR_P16((i) + 48), \
                   NR_P16((i) + 64), NR_P16((i) + 80), NR_P16((i) + 96), NR_P16((i) + 112)
    NR_P128(0), NR_P128(128), NR_P128(256), NR_P128(384)
#undef NR_P128
#undef NR_P16
};

} // namespace bNoiseTables

namespace {

using bNoiseTables::kPermutation;

// 6f^5 - 15f^4 + 10f^3: zero first and second derivatives at both ends.
float Fade(float f)
{
    // The curve passes through 0, 0.5 and 1 at f = 0, 0.5 and 1; at the middle it is 0.1875 -
    // 0.9375 + 1.25 = 0.5. The flat ends hide the seams between cells.
    float f3 = f * f * f;
    float f4 = f3 * f;
    float f5 = f4 * f;
    return 6.0f * f5 - 15.0f * f4 + 10.0f * f3;
}

float Lerp(float t, float a, float b) { return a + t * (b - a); }

// The gradient of hash h at offset (dx, dy): dx or dy by bit 3, negated when h is odd.
float Grad(int h, float dx, float dy)
{
    float g = (h & 15) < 8 ? dx : dy;
    return (h & 1) ? -g : g;
}

} // namespace

float bNoise2D(float x, float y)
{
    int fx0 = bFloor(x);
    int fy0 = bFloor(y);
    // The mask also wraps negative cells correctly, -1 becoming 255, so the pattern repeats every
    // 256 units along each axis.
    int X = fx0 & 255;
    int Y = fy0 & 255;
    // Uses the unmasked floor, which keeps the fraction at 0 or above for negative x too: -0.25
    // lies in cell -1 at 0.75.
    float fx = x - (float)fx0;
    float fy = y - (float)fy0;
    float u = Fade(fx);
    float v = Fade(fy);
    // A hashes the column at X and B the one at X + 1; adding 1 to either moves to the next row in
    // y. Neighbouring cells therefore get the same hash for a shared corner, which keeps the noise
    // continuous.
    int A = kPermutation[X] + Y;
    int B = kPermutation[X + 1] + Y;
    float n00 = Grad(kPermutation[A], fx, fy);
    float n10 = Grad(kPermutation[B], fx - 1.0f, fy);
    float n01 = Grad(kPermutation[A + 1], fx, fy - 1.0f);
    float n11 = Grad(kPermutation[B + 1], fx - 1.0f, fy - 1.0f);
    return Lerp(v, Lerp(u, n00, n10), Lerp(u, n01, n11));
}

float bFractalNoise2D(float frequency, int octaves, float x, float y)
{
    float sum = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        // Dividing by the frequency sets the weight, so a start of 1 with three octaves weighs
        // them 1, 0.5 and 0.25. The starting frequency must not be 0, and an octave count of 0 or
        // less returns 0.
        sum += bNoise2D(frequency * x, frequency * y) / frequency;
        frequency *= 2.0f;
    }
    return sum;
}
