#pragma once
// The colour-cube blend kernels: one call turns 16 texels of every source cube (48 bytes, three
// channels a texel) into 16 destination texels of four bytes, each channel the weighted sum of the
// sources' bytes.
//
// Arithmetic per source byte i (0..47): p_k = w_k[i % 4] x s_k[i] rounded to float; the products
// summed in source order ((p0 + p1) + p2) + ..., each partial sum rounded to float; the sum
// converted to a 32-bit integer with round-half-to-even (a sum out of range gives the processor's
// "integer indefinite", the smallest 32-bit value), saturated to signed 16 bits, then to 0..255.
//
// Destination texel t takes the results of source bytes 3t, 3t + 1, 3t + 2 in its bytes 0..2; in
// each group of four texels (4g .. 4g + 3) the fourth bytes take, in order, the results of texel
// 4g's third byte, texel 4g + 2's first byte, texel 4g + 2's third byte, and 0.
//
// Every pointer is 16-byte aligned: the destination (64 bytes), each source (48 bytes) and each
// weight (four floats, one per byte position modulo 4; callers put one value in all four lanes).
#include <cstdint>

void ColourCubeBlend2(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const float* w0, const float* w1);
void ColourCubeBlend3(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2, const float* w0,
                      const float* w1, const float* w2);
void ColourCubeBlend4(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                      const uint8_t* s3, const float* w0, const float* w1, const float* w2, const float* w3);
void ColourCubeBlend5(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                      const uint8_t* s3, const uint8_t* s4, const float* w0, const float* w1, const float* w2,
                      const float* w3, const float* w4);
void ColourCubeBlend6(uint8_t* destination, const uint8_t* s0, const uint8_t* s1, const uint8_t* s2,
                      const uint8_t* s3, const uint8_t* s4, const uint8_t* s5, const float* w0, const float* w1,
                      const float* w2, const float* w3, const float* w4, const float* w5);

// The same blend of k sources (2..6) one byte at a time: the reference the vector kernels match
// byte for byte. No alignment needed; weights[k] points at four floats. Other counts write nothing.
void ColourCubeBlendScalar(uint8_t* destination, const uint8_t* const* sources, const float* const* weights, int k);

// The vector kernel of k sources (2..6) through one call; other counts write nothing.
void ColourCubeBlendVector(uint8_t* destination, const uint8_t* const* sources, const float* const* weights, int k);
