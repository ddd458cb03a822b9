/*
 * Performs one generator step: seed 3 with multiplier 1000 gives product 3000, which becomes the
 * seed, and returns 11.
 */
#include "game/core/util/SimRandom.h"

uint32_t SimRandom::Next16()
{
    product = seed * multiplier;
    seed = product & 0xFFFFu;
    ++calls;
    return (product >> 8) & 0xFFFFu;
}
