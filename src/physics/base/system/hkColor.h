#pragma once
// Debug-display colours packed as alpha << 24 | red << 16 | green << 8 | blue.
#include <cstdint>

inline uint32_t packDisplayColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}
