#pragma once
// 32-bit ARGB colours (alpha in the top byte) of the debug display and the viewers.
#include <cstdint>

namespace hkColor {
enum : uint32_t {
    RED = 0xFFFF0000u,
    GREEN = 0xFF008000u,
    BLUE = 0xFF0000FFu,
    WHITE = 0xFFFFFFFFu,
    SLEEPING_BODY = 0xFFFF5555u,
    WOKEN_BODY = 0xFF55FF55u,
};

inline uint32_t rgbFromChars(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0xFF)
{
    return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
}

// Each channel times 255, truncated toward zero (0.5 gives 127); out-of-range channels are
// clamped to 0..255 so one channel never spills into its neighbour.
uint32_t rgbFromFloats(float red, float green, float blue, float alpha = 1.0f);

// Three pseudo-random channels from the SDK's random sequence, alpha 1.
uint32_t getRandomColor();
} // namespace hkColor
