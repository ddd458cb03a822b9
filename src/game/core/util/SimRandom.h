#pragma once
// The simulation's 16-bit random generator: a multiplicative step whose seed keeps the low 16
// bits of each product and whose value is bits 8-23 of it.
#include <cstdint>

struct SimRandom {
    uint32_t seed = 0;       // always below 65,536
    uint32_t product = 0;
    uint32_t multiplier = 0;
    uint32_t calls = 0;

    // product = seed x multiplier (32-bit); seed = product's low 16 bits; returns bits 8-23.
    uint32_t Next16();
};
