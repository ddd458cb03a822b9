/*
 * Converts colours between RGB and HSV, derives an opposite colour by a round trip through HSV,
 * and turns a step number into an exposure factor.
 */
#include "game/core/math/bColour.h"

#include <cmath>

void bRGBToHSV(float r, float g, float b, float* h, float* s, float* v)
{
    float max = r;
    if (g > max)
        max = g;
    if (b > max)
        max = b;
    float min = r;
    if (g < min)
        min = g;
    if (b < min)
        min = b;
    float d = max - min;
    *v = max;
    *s = max <= 0.0f ? 0.0f : d / max;
    if (d <= 0.0f) {
        *h = 0.0f;
    } else if (r == max) {
        // Hues around red fall on both sides of 0, so negative ones wrap: (1, 0, 0.5) gives
        // -0.083, stored as 0.917.
        float hue = ((g - b) / d) / 6.0f;
        if (hue < 0.0f)
            hue += 1.0f;
        *h = hue;
    } else if (g == max) {
        *h = ((b - r) / d + 2.0f) / 6.0f;
    } else {
        *h = ((r - g) / d + 4.0f) / 6.0f;
    }
}

void bHSVToRGB(float h, float s, float v, float* r, float* g, float* b)
{
    float h6 = h * 6.0f;
    // k is the sixth of the colour circle and f the position within it. h = 1 gives k = 6 with f =
    // 0, hence the case shared with sector 0.
    int k = (int)h6;
    float f = h6 - (float)k;
    float p = (1.0f - s) * v;
    float q = (1.0f - f * s) * v;
    float t = (1.0f - (1.0f - f) * s) * v;
    switch (k) {
    case 0:
    case 6: *r = v; *g = t; *b = p; break;
    case 1: *r = q; *g = v; *b = p; break;
    case 2: *r = p; *g = v; *b = t; break;
    case 3: *r = p; *g = q; *b = v; break;
    case 4: *r = t; *g = p; *b = v; break;
    case 5: *r = v; *g = p; *b = q; break;
    default: break;
    }
}

void bOppositeColour(float out[3], const float rgb[3])
{
    float hsv[3];
    bRGBToHSV(rgb[0], rgb[1], rgb[2], &hsv[0], &hsv[1], &hsv[2]);
    for (float& c : hsv) {
        c += 0.5f;
        if (c >= 1.0f)
            c -= 1.0f;
    }
    // Start from the input colour, because bHSVToRGB leaves its outputs untouched for a sector
    // outside 0..6.
    float r = rgb[0], g = rgb[1], b = rgb[2];
    bHSVToRGB(hsv[0], hsv[1], hsv[2], &r, &g, &b);
    out[0] = r;
    out[1] = g;
    out[2] = b;
}

float bFStop(float x)
{
    int n = (int)(x + 0.5f);
    if (n > 36)
        n = 36;
    if (n < 1)
        return 1.0f;
    // Six steps double the result: n = 6 gives 2 and the limit of 36 gives 64.
    return std::pow(2.0f, (float)n / 6.0f);
}
