#pragma once
// The colour-wheel custom control of the paint screens: it fades in from 0 to 1 or out from 1 to
// 0 at a rate per second, and draws the preview colour (hue byte 0..69, saturation and brightness
// in 0..1).
#include <cstdint>

struct ColourWheelPreview {
    static constexpr uint8_t kHueSteps = 70;
    uint8_t hue = 0;          // 0..69
    float saturation = 1.0f;  // 0..1
    float brightness = 1.0f;  // 0..1
    // The colour as 0xAARRGGBB (alpha 255), hue steps spread over the colour circle.
    uint32_t ToARGB() const;
    // Clamps the fields into their ranges.
    void Clamp();
};

namespace FE {

class ColourGradientCustomControl {
public:
    static constexpr const char* kTypeName = "ColourGradient";

    void StartFadeIn(float rate);
    void StartFadeOut(float rate);
    // Advances the fade by the seconds; returns the fade value.
    float Update(float seconds);
    float Fade() const { return mFade; }
    bool IsFading() const { return mDirection != 0; }

    ColourWheelPreview preview;
    // The preview colour with the fade as its alpha.
    uint32_t DrawColour() const;

private:
    float mFade = 0.0f;
    float mRate = 0.0f;
    int8_t mDirection = 0;
};

} // namespace FE
