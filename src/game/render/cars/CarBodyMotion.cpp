/*
 * Computes the small motions that make a car body look alive: steering, shift jolt, engine twist,
 * idle shake, road vibration and lean. State lives in the structures and pointers the caller
 * passes, and most angles are tuned in degrees but held in radians. StepEngine and StepLean
 * advance their values by dt, Vibrate adds onto the angles it is given, and Compose sums the terms
 * into one pose and then applies the arch clamp.
 */
#include "game/render/cars/CarBodyMotion.h"

#include "game/core/math/bMath.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr float kGravity = 9.8f;
} // namespace

// Moves by at most the step's magnitude and lands exactly on the target: 0.9 towards 1.0 with step
// 0.2 gives 1.0, so callers can test for equality with zero.
float CarBodyMotion::Approach(float value, float target, float step)
{
    step = std::fabs(step);
    if (value < target)
        return std::min(value + step, target);
    return std::max(value - step, target);
}

float CarBodyMotion::SteerToward(float current, float target, const CarMotionTuning& tuning, float dt)
{
    const float maximum = tuning.maxSteerDegrees * kDegrees;
    const float rate = tuning.steerRateDegrees * kDegrees * dt;
    float next = target;
    if (target - rate > current)
        next = current + rate;
    else if (current > target + rate)
        next = current - rate;
    // The limit applies to the result, not the target: with a 30 degree maximum, a target of 40 is
    // followed at the normal rate and then held at 30. The absolute values keep the clamp's bounds
    // in order.
    return std::clamp(next, -std::fabs(maximum), std::fabs(maximum));
}

void CarBodyMotion::ResetEngine(CarEngineMotion* m)
{
    m->joltTimeLeft = m->response = m->idleShake = m->twist = m->joltPitch = m->jolt = m->cinematicShake = 0.0f;
}

void CarBodyMotion::StepEngine(CarEngineMotion* m, const CarEngineInput& in, const CarMotionTuning& t, float dt)
{
    if (m->joltTimeLeft > 0.0f)
        m->joltTimeLeft -= dt;
    // The shift jolt: a nod of the body after a gear change, smaller in the higher gears and a
    // quarter as large on a downshift.
    if (m->jolt == 0.0f) {
        m->joltPitch = 0.0f;
    } else {
        const float decay = t.joltDecay * kDegrees, angle = t.joltAngle * kDegrees;
        // A positive angle is needed for the division below. When any condition fails the jolt is
        // cancelled outright, not paused.
        if (decay > 0.0f && angle > 0.0f && in.gear >= 2 && in.speed > 10.0f) {
            const float a = bRamp(std::fabs(in.longitudinal) / kGravity, 0.1f, 0.5f);
            // The sign is read before the jolt decays, because a step that reaches zero would lose
            // the direction.
            const bool downshift = m->jolt < 0.0f;
            // The jolt acts as a phase running down to zero: the sine of its half peaks at a jolt
            // of pi and fades out from there. Second gear has factor 1, fourth 0.95 squared, about
            // 0.90.
            m->joltPitch = std::pow(0.95f, float(in.gear - 2)) * std::sin(std::fabs(m->jolt) * 0.5f) * angle * a;
            m->jolt = Approach(m->jolt, 0.0f, decay * dt / angle);
            if (downshift)
                m->joltPitch *= 0.25f;
        } else {
            m->jolt = m->joltPitch = 0.0f;
        }
    }
    // The engine response, ignoring jitter below 0.005.
    float change = in.engineResponse - m->response;
    // Ignored changes are not lost, since the stored response stays put: from 0.5, inputs of 0.502
    // and 0.504 do nothing, then 0.506 passes as a change of 0.006.
    if (std::fabs(change) < 0.005f)
        change = 0.0f;
    m->response = std::clamp(m->response + change, 0.0f, 1.0f);
    const float rate = dt > 0.0f ? change / dt : 0.0f;
    m->cinematicShake = in.cinematicShake;
    // The twist of the body against the engine's torque.
    if (in.cinematicRoll == 0.0f) {
        const float maximum = t.twistAngle * kDegrees * in.engineSpeed * in.engineResponse;
        // The target depends on how fast the response changes, so once the response settles the
        // twist is no longer driven by it.
        const float target = bRamp(rate * t.twistResponse, 0.0f, 0.2f) * maximum;
        m->twist = Approach(m->twist, target, t.twistRate * kDegrees * dt);
        // A shrinking maximum pulls the twist down at once, whatever the twist rate. The sign test
        // keeps the clamp's bounds in order.
        m->twist = maximum >= 0.0f ? std::clamp(m->twist, 0.0f, maximum) : 0.0f;
    } else {
        m->twist = in.cinematicRoll;
    }
    // The idle shake grows with the engine speed.
    if (in.cinematicPitch != 0.0f) {
        m->idleShake = in.cinematicPitch;
    } else {
        const float s = in.engineSpeed;
        // Engine speed counts twice, in the scale and in the amplitude: with shakePerRev 0.1 and
        // shakeBase 0.2, speed 0.5 peaks at 0.125 degrees and speed 1 at 0.3.
        m->idleShake = s * std::sin(kTwoPi * in.phase * t.shakeFrequency) *
                       (s * t.shakePerRev * kDegrees + t.shakeBase * kDegrees);
    }
}

void CarBodyMotion::Vibrate(float speed, uint32_t contact, const CarVibrationRecord& r, float vibrationScale,
                            float phase, float* pitch, float* roll)
{
    // Written as a negated test so that a NaN product is rejected too. With none of the four
    // contact bits set, the angles stay unchanged.
    if (!(r.frequency * r.amplitude * r.highSpeed > 0.0f) || (contact & 0xFu) == 0)
        return;
    const float ramp = bRamp(speed, r.lowSpeed, r.highSpeed);
    const float f = r.frequency * ramp;
    const float g = r.amplitude * kDegrees * vibrationScale * ramp;
    float p = std::sin(kTwoPi * f * phase) * g * 0.5f;
    // When both bits of a pair are clear, the swing is folded to one sign, so the body rocks only
    // one way instead of through both.
    if ((contact & 0x3u) == 0)
        p = std::fabs(p);
    else if ((contact & 0xCu) == 0)
        p = -std::fabs(p);
    // The roll has twice the pitch's amplitude and a shifted phase, so the two do not peak
    // together.
    float q = g * std::sin(kTwoPi * f * (phase + 0.33f));
    if ((contact & 0x9u) == 0)
        q = std::fabs(q);
    else if ((contact & 0x6u) == 0)
        q = -std::fabs(q);
    *pitch += p;
    *roll += q;
}

float CarBodyMotion::VibrationLift(float pitch, float roll, const bVector3 rest[4])
{
    const float sp = std::sin(pitch), sr = std::sin(roll);
    // The zero entry means the lift can only raise the body. With rest[0].x at 1.5 and a pitch of
    // 0.02, that corner asks for about 0.03.
    return std::max({0.0f, rest[0].x * sp, rest[3].x * sp, rest[0].y * sr, rest[1].y * sr});
}

void CarBodyMotion::StepLean(float* roll, float* pitch, float longitudinal, float lateral, float speed,
                             float leanScaleA, float leanScaleB, float rollBias, const CarMotionTuning& t, float dt)
{
    float lon = longitudinal / kGravity, lat = lateral / kGravity;
    // Accelerations under 0.2 g count as none: 1.5 / 9.8 is about 0.15 and becomes 0.
    if (std::fabs(lon) < 0.2f)
        lon = 0.0f;
    if (std::fabs(lat) < 0.2f)
        lat = 0.0f;
    // Chosen after the dead zone, so very light braking uses the accelerating set. The set also
    // supplies the rate at which the pitch returns.
    const CarMotionTuning::PitchSet& set = lon < 0.0f ? t.braking : t.accelerating;
    float rollTarget = rollBias, pitchTarget = 0.0f;
    // Below this speed the targets are just the roll bias and zero pitch, still approached at the
    // tuned rates.
    if (speed >= 1.0f) {
        const float r = t.rollRange;
        rollTarget += (bRamp(lat, -r, r) - 0.5f) * (t.rollAngle * kDegrees * leanScaleA) * 2.0f;
        const float w = set.range;
        pitchTarget = (bRamp(-lon / kGravity, -w, w) - 0.5f) * (set.angle * kDegrees * leanScaleB) * 2.0f;
    }
    *roll = Approach(*roll, rollTarget, t.rollRate * kDegrees * dt);
    *pitch = Approach(*pitch, pitchTarget, set.rate * kDegrees * dt);
}

CarBodyPose CarBodyMotion::Compose(const CarBodyTerms& b, const CarEngineMotion& e, const CarMotionTuning& t,
                                   float leanScale, float pitchScale, float rideSetting, const float wheelHeight[4],
                                   const float wheelRadius[4])
{
    CarBodyPose pose;
    pose.roll = b.leanRoll * leanScale + b.shakeRoll + b.blownRoll + b.vibrationRoll + e.twist + e.idleShake;
    pose.pitch = b.leanPitch * pitchScale + b.shakePitch + b.blownPitch + b.vibrationPitch + e.cinematicShake +
                 e.joltPitch + t.staticPitch * kDegrees;
    pose.lift = b.shakeLift + b.blownLift + b.vibrationLift;
    // A ride setting of 0 gives the low height and 1 the high one; between 2 and 6 inches, 0.25
    // gives 3.
    pose.height = (t.rideHeightLow + (t.rideHeightHigh - t.rideHeightLow) * rideSetting) * kInches;
    // The arch clamp: a wheel reaching above its arch lifts the body and the wheels stay where
    // they are in the world.
    const float clearance = t.archClearance * kInches;
    // A clearance of zero or less turns the clamp off.
    if (clearance > 0.0f) {
        float top = wheelHeight[0] + wheelRadius[0];
        for (int w = 1; w < 4; ++w)
            top = std::max(top, wheelHeight[w] + wheelRadius[w]);
        if (top > clearance) {
            // Both take the same excess so that they cancel for the wheels: a top of 0.75 against
            // a clearance of 0.70 gives 0.05 each.
            pose.lift += top - clearance;
            pose.wheelDrop = top - clearance;
        }
    }
    return pose;
}
