/*
 * Turns float colour channels into packed 32-bit colours, bringing each one into byte range before
 * packing.
 */
#include "physics/utilities/display/hkColor.h"

#include "physics/base/math/hkMath.h"

namespace {
uint8_t channel(float f)
{
    const float scaled = f * 255.0f;
    // The negated test also catches NaN, which returns 0 here and never reaches the integer cast.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= 255.0f) {
        return 255;
    }
    return uint8_t(int(scaled));
}
} // namespace

uint32_t hkColor::rgbFromFloats(float red, float green, float blue, float alpha)
{
    return rgbFromChars(channel(red), channel(green), channel(blue), channel(alpha));
}

uint32_t hkColor::getRandomColor()
{
    const float r = hkPseudoRandom();
    const float g = hkPseudoRandom();
    const float b = hkPseudoRandom();
    return rgbFromFloats(r, g, b, 1.0f);
}
