/*
 * Turns a hue step, saturation and brightness into a packed ARGB colour and runs a linear fade
 * that becomes its alpha. A start call sets rate and direction, Update moves the fade until it
 * reaches 0 or 1, and DrawColour joins the two.
 */
#include "game/frontend/framework/ColourGradientCustomControl.h"

#include <cmath>

namespace {

// Written so that NaN fails the first test and gives 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Adding 0.5 rounds to nearest: 0.5 gives 128.
uint32_t Channel(float v) { return uint32_t(Clamp01(v) * 255.0f + 0.5f); }

} // namespace

void ColourWheelPreview::Clamp()
{
    if (hue >= kHueSteps)
        hue = kHueSteps - 1;
    saturation = Clamp01(saturation);
    brightness = Clamp01(brightness);
}

uint32_t ColourWheelPreview::ToARGB() const
{
    ColourWheelPreview c = *this;
    c.Clamp();
    // Hue steps around the circle: six sectors over the 70 steps.
    const float h = float(c.hue) * 6.0f / float(kHueSteps);
    // Hue 35 gives 35 * 6 / 70 = 3, sector 3 with f = 0. The largest hue, 69, gives about 5.91, so
    // the default case is sector 5.
    const int sector = int(h);
    const float f = h - float(sector);
    const float v = c.brightness;
    const float p = v * (1.0f - c.saturation);
    const float q = v * (1.0f - c.saturation * f);
    const float t = v * (1.0f - c.saturation * (1.0f - f));
    float r, g, b;
    switch (sector) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    return 0xFF000000u | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

namespace FE {

void ColourGradientCustomControl::StartFadeIn(float rate)
{
    // The fade continues from its current value; a zero, negative or NaN rate jumps straight to
    // the end.
    mRate = rate > 0.0f ? rate : 0.0f;
    mDirection = 1;
    if (mRate == 0.0f) {
        mFade = 1.0f;
        mDirection = 0;
    }
}

void ColourGradientCustomControl::StartFadeOut(float rate)
{
    mRate = rate > 0.0f ? rate : 0.0f;
    mDirection = -1;
    if (mRate == 0.0f) {
        mFade = 0.0f;
        mDirection = 0;
    }
}

float ColourGradientCustomControl::Update(float seconds)
{
    if (mDirection == 0 || !(seconds > 0.0f))
        return mFade;
    mFade += float(mDirection) * mRate * seconds;
    if (mFade >= 1.0f) {
        mFade = 1.0f;
        mDirection = 0;
    } else if (mFade <= 0.0f) {
        mFade = 0.0f;
        mDirection = 0;
    }
    return mFade;
}

uint32_t ColourGradientCustomControl::DrawColour() const
{
    return (preview.ToARGB() & 0x00FFFFFFu) | Channel(mFade) << 24;
}

} // namespace FE
