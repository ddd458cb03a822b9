#pragma once
// Two-dimensional gradient noise (Ken Perlin's improved noise restricted to a plane) and its sum
// over octaves. Results lie roughly in [-1, 1] and are 0 at integer lattice points.

float bNoise2D(float x, float y);
// Sum over `octaves` of bNoise2D(frequency x, frequency y) / frequency, the frequency doubling
// each octave.
float bFractalNoise2D(float frequency, int octaves, float x, float y);

namespace bNoiseTables {
// Perlin's reference permutation of 0..255, stored twice.
extern const unsigned char kPermutation[512];
}
