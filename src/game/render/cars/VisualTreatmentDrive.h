#pragma once
// What the car render side drives of the visual treatment each frame: two noisy intensity
// channels that swell with the player car's speed during alternating on and off phases of random
// length, and the accent colour taken from the player car's paint when the front end goes.
#include "game/core/math/bVector.h"

#include <cstdint>

// The treatment's values the intensities read (0 when absent).
struct VisualTreatmentIntensityParams {
    static constexpr uint32_t kOffBaseKey = 0x611928E3, kOffSpreadKey = 0xE5069AA0, kOnBaseKey = 0xCDED86B1,
                              kOnSpreadKey = 0x15A5107D;
    float offBase = 0.0f, offSpread = 0.0f; // the phase after turning off (seconds)
    float onBase = 0.0f, onSpread = 0.0f;   // the phase after turning on
    float minSpeed = 0.0f, maxSpeed = 0.0f; // m/s
    float amplitude = 0.0f;                 // also the noise frequency
};

// The frame's state of the game the intensities depend on.
struct VisualTreatmentIntensityInput {
    bool treatmentEnabled = false;
    bool playerVehicle = false;
    float playerSpeed = 0.0f; // m/s
    bool cinematic = false;
    bool paused = false;
    float gameTime = 0.0f; // the game's running total
};

class VisualTreatmentIntensities {
public:
    struct Channel {
        float value = 0.0f;
        float seed = 0.0f;
    };

    VisualTreatmentIntensities();
    // One frame: the phase timer runs down (a new phase of base + random(spread / 2) - spread / 2
    // seconds, never negative, when it passes 0); during an on phase of a drivable moment each
    // channel is clamp(e x (n x a + 0.5), 0, 1) with e the speed's place between the two speeds
    // and n the channel's two-octave noise; otherwise 0.
    void Update(float dt, const VisualTreatmentIntensityParams& params, const VisualTreatmentIntensityInput& in);

    // Two-octave value noise at frequency f (each octave noise(f t, f s) / f, doubling f).
    static float Noise2(float f, float t, float s);
    // Smooth value noise in [-1, 1] over a unit lattice.
    static float ValueNoise(float x, float y);

    bool PhaseOn = false;
    float PhaseTimer = 0.0f;
    Channel Channels[2];
};

// The program's intensities (updated by the car render's frame update).
VisualTreatmentIntensities& GetVisualTreatmentIntensities();

// The accent colour of a paint colour (already multiplied by its intensity): its hue turned half
// way round at full value, each component clamped into [0.5 - k, 0.5 + k]; w 0.
bVector4 AccentColourOf(const float rgb[3], float range);

// The accent colour last taken from the player car (SetAccentFromPlayerCar) and whether one was.
struct CarAccent {
    bVector4 colour{0.0f, 0.0f, 0.0f, 0.0f};
    bool set = false;
};
CarAccent& GetCarAccent();
// Takes the first player vehicle's render connection's body paint; nothing without one.
bool SetAccentFromPlayerCar(float range);
