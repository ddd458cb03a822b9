#pragma once
// The game's pseudo-random generator: one 32-bit seed word per stream, stepped by xor and shifts.
// The global stream starts at 0x12345678.
#include <cstdint>

constexpr uint32_t kRandomInitialSeed = 0x12345678u;

// The seed that follows `seed`.
void bRandomStep(uint32_t seed, uint32_t* out);
uint32_t bRandomNextSeed(uint32_t seed);

// 0 when range is 0 (the seed untouched); otherwise the old seed modulo range (unsigned), and the
// seed steps.
int bRandomWithSeed(int range, uint32_t* seed);
// range * 2^-31 * (old seed modulo 0x7FFFFFFF), and the seed steps.
float bRandomFloatWithSeed(float range, uint32_t* seed);

// The same on the global stream.
int bRandom(int range);
float bRandomFloat(float range);
uint32_t bGetRandomSeed();
void bSetRandomSeed(uint32_t seed);
