// The visual treatment's intensity channels (phases, speed window, noise) and the accent colour
// taken from a paint.
#include "game/render/cars/VisualTreatmentDrive.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Follows the timer by hand. The first update ends the initial phase at once and loads 1.0; after
// 0.5 there is 0.5 left, and 0.6 more ends the phase. The new length is the full 2.0 and not 1.9,
// so the overshoot is not carried into the next phase.
TEST(VisualTreatmentIntensities, PhasesAlternateWithTheirOwnLengthsWithinTheirSpread)
{
    VisualTreatmentIntensityParams p;
    p.offBase = 2.0f;
    p.onBase = 1.0f;
    VisualTreatmentIntensities v;
    v.Update(0.1f, p, {});
    EXPECT_TRUE(v.PhaseOn);
    EXPECT_FLOAT_EQ(v.PhaseTimer, 1.0f) << "just turned on: the second pair";
    v.Update(0.5f, p, {});
    EXPECT_TRUE(v.PhaseOn);
    v.Update(0.6f, p, {});
    EXPECT_FALSE(v.PhaseOn);
    EXPECT_FLOAT_EQ(v.PhaseTimer, 2.0f) << "just turned off: the first pair";
    // With a spread the length lies in [base - spread / 2, base).
    p.onSpread = 0.4f;
    p.offSpread = 0.4f;
    // An update of 10 is longer than either phase, so each pass starts a new phase with a fresh
    // length, and the base has to be picked by the phase just entered. On lengths fall in 0.8 to
    // 1.0, off lengths in 1.8 to 2.0.
    for (int i = 0; i < 20; ++i) {
        v.Update(10.0f, p, {});
        const float base = v.PhaseOn ? p.onBase : p.offBase;
        EXPECT_GE(v.PhaseTimer, base - 0.2f);
        EXPECT_LT(v.PhaseTimer, base);
    }
    // A negative length becomes 0.
    p.onBase = 0.1f, p.onSpread = 1.0f, p.offBase = 0.1f, p.offSpread = 1.0f;
    // With base 0.1 and spread 1.0 the range would be -0.4 to 0.1, so most draws need the lower
    // limit.
    for (int i = 0; i < 10; ++i) {
        v.Update(10.0f, p, {});
        EXPECT_GE(v.PhaseTimer, 0.0f);
    }
}

TEST(VisualTreatmentIntensities, TheChannelsSwellWithSpeedOnlyInAnOnPhaseOfPlay)
{
    VisualTreatmentIntensityParams p;
    p.onBase = 100.0f, p.offBase = 100.0f;
    p.minSpeed = 10.0f, p.maxSpeed = 30.0f;
    p.amplitude = 0.0f; // no noise: value = e x 0.5
    VisualTreatmentIntensityInput in;
    in.treatmentEnabled = in.playerVehicle = true;
    struct Case {
        float speed;
        bool paused, cinematic;
        float value;
    } cases[] = {
        {30.0f, false, false, 0.5f}, {50.0f, false, false, 0.5f}, {20.0f, false, false, 0.25f},
        {5.0f, false, false, 0.0f},  {30.0f, true, false, 0.0f},  {30.0f, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        // The phase state lives in the object, so each case needs a fresh one for its first update
        // to enter the on phase. Speed 20 is half-way from 10 to 30 and gives 0.5 x 0.5 = 0.25,
        // while 50 is held at the top and gives 0.5.
        VisualTreatmentIntensities v;
        in.playerSpeed = c.speed;
        in.paused = c.paused;
        in.cinematic = c.cinematic;
        v.Update(0.1f, p, in); // turns the first phase on
        ASSERT_TRUE(v.PhaseOn);
        EXPECT_FLOAT_EQ(v.Channels[0].value, c.value) << c.speed;
        EXPECT_FLOAT_EQ(v.Channels[1].value, c.value) << c.speed;
    }
    // An off phase leaves both at 0.
    VisualTreatmentIntensities off;
    off.PhaseOn = true;
    // The 0.05 left runs out within the update of 0.1, so the phase turns off in the same call
    // that computes the channels. They must be 0 although the speed is at its maximum.
    off.PhaseTimer = 0.05f;
    in.playerSpeed = 30.0f, in.paused = in.cinematic = false;
    off.Update(0.1f, p, in);
    EXPECT_FALSE(off.PhaseOn);
    EXPECT_EQ(off.Channels[0].value, 0.0f);
    // With noise the two channels differ and stay within 0..1.
    p.amplitude = 0.8f;
    VisualTreatmentIntensities noisy;
    in.gameTime = 12345.0f;
    noisy.Update(0.1f, p, in);
    EXPECT_NE(noisy.Channels[0].value, noisy.Channels[1].value);
    for (const auto& c : noisy.Channels) {
        EXPECT_GE(c.value, 0.0f);
        EXPECT_LE(c.value, 1.0f);
    }
    EXPECT_FLOAT_EQ(VisualTreatmentIntensities::Noise2(0.0f, 1.0f, 2.0f), 0.0f);
}

TEST(VisualTreatmentNoise, ValueNoiseIsSmoothAndBounded)
{
    for (int i = 0; i < 200; ++i) {
        // The samples run from -17 to about 17.4 in x, so negative coordinates and the change of
        // sign are included.
        const float x = float(i) * 0.173f - 17.0f, y = float(i) * 0.071f + 3.0f;
        const float n = VisualTreatmentIntensities::ValueNoise(x, y);
        EXPECT_LE(std::fabs(n), 1.0f);
        EXPECT_NEAR(VisualTreatmentIntensities::ValueNoise(x + 1e-4f, y), n, 1e-2f);
    }
}

// The results lie between 0.5 - k and 0.5 + k: with k = 0.3 a channel of 0 becomes 0.2 and a
// channel of 1 becomes 0.8, and k = 0.5 leaves the full range. Grey has no hue to turn, so only
// its value rises.
TEST(CarAccentColour, ThePaintsHueTurnsHalfWayAtFullValueWithinTheRange)
{
    struct Case {
        float rgb[3];
        float k;
        float out[3];
    } cases[] = {
        {{1.0f, 0.0f, 0.0f}, 0.3f, {0.2f, 0.8f, 0.8f}}, // red -> cyan
        {{0.0f, 0.0f, 0.5f}, 0.3f, {0.8f, 0.8f, 0.2f}}, // dark blue -> yellow at full value
        {{0.5f, 0.5f, 0.5f}, 0.3f, {0.8f, 0.8f, 0.8f}}, // grey -> white
        {{0.0f, 1.0f, 0.0f}, 0.5f, {1.0f, 0.0f, 1.0f}}, // green -> magenta, unclamped
    };
    for (const Case& c : cases) {
        const bVector4 a = AccentColourOf(c.rgb, c.k);
        EXPECT_NEAR(a.x, c.out[0], 1e-5f);
        EXPECT_NEAR(a.y, c.out[1], 1e-5f);
        EXPECT_NEAR(a.z, c.out[2], 1e-5f);
        EXPECT_EQ(a.w, 0.0f);
    }
}

} // namespace
