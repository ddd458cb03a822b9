#pragma once
// Camera shake: four channels, each a direction played along a piecewise-linear amplitude curve
// over a duration, pulsing at a fixed frequency. The camera movers start shakes and add impacts;
// the camera applies the shake of its channel to its matrix.
#include "game/core/math/bMatrix.h"
#include "game/core/math/bVector.h"

#include <cstdint>

namespace Engine {

// A piecewise-linear curve: points with ascending x. Its value is 0 below the first point and at
// or above the last, otherwise the interpolation on the segment that holds x.
struct PiecewiseLinearCurve {
    struct Point {
        float x, y;
    };
    uint32_t count;
    const Point* points;

    float Value(float x) const;
};

// The default shake curve {(0, 1), (0.1, 0.7), (0.3, 0.5), (0.5, 0.4), (1, 0)}.
const PiecewiseLinearCurve& DefaultShakeCurve();

class CameraShake {
public:
    static constexpr int kChannelCount = 4;
    static constexpr float kFrequency = 11.74265f;
    static constexpr float kStartDuration = 0.6f;
    static constexpr float kMinImpact = 100.0f;

    struct Channel {
        bVector3 direction;  // stored negated
        uint32_t word;
        const PiecewiseLinearCurve* curve; // null: no shake
        float position;      // 0 to 1 along the curve
        float duration;      // seconds
        float frequency;
    };

    // Tunable rotation factors (16-bit angle units per unit of shake).
    static inline float sFactorX = -1200.0f;
    static inline float sFactorY = 2000.0f;
    static inline float sFactorZ = 0.0f;

    static void Start(int channel, const bVector3& direction);
    // Scales the impulse by (0.7, 0.7, 1.0); below length 100 nothing happens; otherwise amplitude
    // 0.3 f + 0.1 and duration 0.4 f + 0.3 s with f = (min(m, 600) - 100) / 500, unless the channel
    // already shakes at least that hard.
    static void AddImpact(int channel, const bVector3& impulse);
    static void Advance(float seconds);
    static void Reset();
    // Rotates the camera matrix by the shake of the kind's channel (kinds 1 and 3 channel 0, kind 2
    // channel 1); nothing while the simulation's time scale is below 1.
    static void Apply(int kind, bMatrix4* camera);
    static float Magnitude(int kind);

    static const Channel& GetChannel(int channel);
    // The amplitude of a channel now: the curve's value, 0 on odd pulses or without a curve.
    static float Amplitude(int channel);
};

} // namespace Engine
