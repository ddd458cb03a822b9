/*
 * Produces pseudo-random numbers by stepping a 32-bit seed, held either by the caller or in one
 * shared variable. Each draw uses the old seed and then stores the next, so setting the same seed
 * replays the same sequence.
 */
#include "game/core/math/bRandom.h"

namespace {
uint32_t gRandomSeed = kRandomInitialSeed;
}

uint32_t bRandomNextSeed(uint32_t s)
{
    s ^= 0x1D872B41u;
    return (((s >> 5) ^ s) << 27) ^ (s >> 5);
}

void bRandomStep(uint32_t seed, uint32_t* out) { *out = bRandomNextSeed(seed); }

int bRandomWithSeed(int range, uint32_t* seed)
{
    // A range of 0 returns before the seed advances, so such a call consumes no draw.
    if (range == 0)
        return 0;
    uint32_t old = *seed;
    *seed = bRandomNextSeed(old);
    return (int)(old % (uint32_t)range);
}

float bRandomFloatWithSeed(float range, uint32_t* seed)
{
    uint32_t old = *seed;
    *seed = bRandomNextSeed(old);
    // The largest remainders round up to 2^31 as floats, so the result can equal range.
    return range * 0x1p-31f * (float)(old % 0x7FFFFFFFu);
}

int bRandom(int range) { return bRandomWithSeed(range, &gRandomSeed); }
float bRandomFloat(float range) { return bRandomFloatWithSeed(range, &gRandomSeed); }
uint32_t bGetRandomSeed() { return gRandomSeed; }
void bSetRandomSeed(uint32_t seed) { gRandomSeed = seed; }
