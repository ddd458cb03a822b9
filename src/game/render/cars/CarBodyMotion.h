#pragma once
// The drawn body's motion on top of its rigid body: the front wheels steering at a limited rate,
// the engine's shift jolt, twist and idle shake, the shake of rough ground, the lean into
// corners and under braking, and the composition of all of them (with the ride height and the
// wheel-arch clamp) into the body's roll, pitch and lift. Angles in radians unless a name says
// degrees; car space is x forward, y sideways, z up.
#include "game/core/math/bVector.h"

#include <cstdint>

// The car's motion values: its render attributes (keys below) and its render tuning. Every value
// is 0 when the car's data lacks it, which switches the motion it drives off.
struct CarMotionTuning {
    static constexpr uint32_t kMaxSteerKey = 0xA9633FDE, kSteerRateKey = 0x79356463, kVibrationScaleKey = 0x13EB7DA2,
                              kJoltDecayKey = 0xDA27CD35, kJoltAngleKey = 0x24E25513, kTwistRateKey = 0xFAAD3E61,
                              kTwistResponseKey = 0x564773BE, kShakePerRevKey = 0xF947FE58,
                              kShakeBaseKey = 0xE91F59BD, kRearShakeKey = 0x44E52948;
    // Attributes.
    float maxSteerDegrees = 0.0f, steerRateDegrees = 0.0f; // degrees, degrees per second
    float vibrationScale = 0.0f;
    float joltDecay = 0.0f, joltAngle = 0.0f; // degrees
    float twistRate = 0.0f, twistResponse = 0.0f;
    float shakePerRev = 0.0f, shakeBase = 0.0f; // degrees
    float rearShake = 0.0f;
    // Render tuning.
    float twistAngle = 0.0f;     // degrees
    float shakeFrequency = 0.0f; // Hz
    float staticPitch = 0.0f;    // degrees
    float rideHeightLow = 0.0f, rideHeightHigh = 0.0f; // inches
    float archClearance = 0.0f;                        // inches
    float rollAngle = 0.0f, rollRate = 0.0f, rollRange = 0.0f; // degrees, degrees per second, g
    struct PitchSet {
        float angle = 0.0f, range = 0.0f, rate = 0.0f; // degrees, g, degrees per second
    } accelerating, braking;
};

// What the engine motion keeps from frame to frame.
struct CarEngineMotion {
    float jolt = 0.0f; // +1 after an upshift, -1 after a downshift, decaying to 0
    float joltTimeLeft = 0.0f;
    float joltPitch = 0.0f;
    float response = 0.0f; // smoothed engine response, 0..1
    float twist = 0.0f;
    float idleShake = 0.0f;
    float cinematicShake = 0.0f;
};

// One frame's engine inputs (from the service packet and the body).
struct CarEngineInput {
    int gear = 0;
    float speed = 0.0f;          // m/s
    float longitudinal = 0.0f;   // forward acceleration, m/s^2
    float engineResponse = 0.0f; // 0..1
    float engineSpeed = 0.0f;    // 0..1
    float cinematicRoll = 0.0f, cinematicPitch = 0.0f, cinematicShake = 0.0f;
    float phase = 0.0f; // the car's phase timer, seconds
};

// The body angles and offsets that the composition sums.
struct CarBodyTerms {
    float leanRoll = 0.0f, leanPitch = 0.0f;
    float blownRoll = 0.0f, blownPitch = 0.0f, blownLift = 0.0f;
    float shakeRoll = 0.0f, shakePitch = 0.0f, shakeLift = 0.0f;
    float vibrationRoll = 0.0f, vibrationPitch = 0.0f, vibrationLift = 0.0f;
};

// The composed pose: rotate by roll about the forward axis, then by pitch about the side axis,
// raise by lift along the body's up axis and by height along world z; every wheel (body-relative)
// moves down by wheelDrop.
struct CarBodyPose {
    float roll = 0.0f, pitch = 0.0f, lift = 0.0f, height = 0.0f, wheelDrop = 0.0f;
};

// A rough-ground record of a surface: {frequency (Hz), amplitude (degrees), low and high speed}.
struct CarVibrationRecord {
    float frequency = 0.0f, amplitude = 0.0f, lowSpeed = 0.0f, highSpeed = 0.0f;
};

namespace CarBodyMotion {

constexpr float kDegrees = 0.017453f;
constexpr float kInches = 0.0254f;

// value moved toward target by at most step (never past it).
float Approach(float value, float target, float step);

// A front wheel's angle one frame on: toward the target at the steering rate, clamped to the
// maximum angle.
float SteerToward(float current, float target, const CarMotionTuning& tuning, float dt);

// One frame of the shift jolt, engine response, twist and idle shake.
void StepEngine(CarEngineMotion* motion, const CarEngineInput& in, const CarMotionTuning& tuning, float dt);
// A car too far away to show the engine's motion.
void ResetEngine(CarEngineMotion* motion);

// Adds one surface record's shake at that speed to pitch and roll; `contact` has bit w for each
// wheel w touching the ground (0, 1 front; 0, 3 on one side).
void Vibrate(float speed, uint32_t contact, const CarVibrationRecord& record, float vibrationScale, float phase,
             float* pitch, float* roll);
// The lift that keeps the lowest wheel on the ground under that pitch and roll.
float VibrationLift(float pitch, float roll, const bVector3 rest[4]);

// Moves the lean toward its targets from the body's forward and sideways acceleration (m/s^2).
void StepLean(float* roll, float* pitch, float longitudinal, float lateral, float speed, float leanScaleA,
              float leanScaleB, float rollBias, const CarMotionTuning& tuning, float dt);

// Sums the terms and adds the ride height (rideSetting 0..1 between the tuning's low and high)
// and the arch clamp over the wheels' heights and radii.
CarBodyPose Compose(const CarBodyTerms& terms, const CarEngineMotion& engine, const CarMotionTuning& tuning,
                    float leanScale, float pitchScale, float rideSetting, const float wheelHeight[4],
                    const float wheelRadius[4]);

} // namespace CarBodyMotion
