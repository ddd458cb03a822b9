/*
 * Turns axle tuning into metric constants and advances four wheel springs by one tick. A converted
 * axle pair goes into SuspensionState, whose compressions are seeded from ground probes or set
 * directly. Each Step derives a new compression per wheel from the probe distance or a preset
 * input, takes the damper speed from its change since the previous step, and stores it for the
 * next. The free functions supply the geometry, static solution and rest tests around that step.
 */
#include "game/vehicle/Suspension.h"

#include "game/core/math/bMath.h"
#include "game/core/math/bNoise.h"

#include <cmath>

namespace Suspension {

AxleConstants ConvertAxle(const AxleTuning& t)
{
    // Damping shares the spring rate's factor because seconds are the same in both unit systems;
    // 200 lb/in becomes about 35025 N/m. Progression is already per metre and passes through
    // unchanged.
    AxleConstants c;
    c.travel = t.travel * kInchToMetre;
    c.springRate = t.springRate * kLbPerInToNPerM;
    c.progression = t.springProgression;
    c.antirollRate = t.antirollRate * kLbPerInToNPerM;
    c.bumpDamping = t.bumpDamping * kLbPerInToNPerM;
    c.reboundDamping = t.reboundDamping * kLbPerInToNPerM;
    c.kneeSpeed = t.damperKneeSpeed * kInchToMetre;
    // Zero digression gives an exponent of 1, which makes Step skip the knee and leaves the damper
    // linear.
    c.digressionExponent = 1.0f - t.damperDigression;
    return c;
}

float SolveStaticCompression(float k, float p, float c)
{
    if (c >= 0.0f || !(k > 0.0f))
        return 0.0f;
    // A linear spring has no quadratic term: the general root would be 0/0.
    if (std::fabs(p) < 1e-12f)
        return -c / k;
    // Positive root of the quadratic. With k = 20000, p = 5 and c = -3000 the square root is
    // 40000, so x = 20000 / 200000 = 0.1 m. The 1e-6 floor keeps the square root real when a
    // negative p would drive the discriminant below zero.
    return (std::sqrt(std::fmax(k * k - 4.0f * k * p * c, 1e-6f)) - k) / (2.0f * k * p);
}

bVector3 WheelMountPosition(int wheel, const AxleTuning& front, const AxleTuning& rear, float frontAxleZ,
                            float wheelbase, float bodyHalfHeight)
{
    const AxleTuning& axle = wheel < 2 ? front : rear;
    // Track width is in metres but tyre width in millimetres: 1.6 and 200 give 0.7 m from the
    // centre line.
    const float half = (axle.trackWidth - axle.tireWidth * 0.001f) * 0.5f;
    const float x = (wheel & 1) ? half : -half;
    const float z = wheel < 2 ? frontAxleZ : frontAxleZ - wheelbase;
    return {x, -bodyHalfHeight, z};
}

float ContactAngleFactor(const bVector3& heading, const bVector3& normal)
{
    const float d = bDot(&heading, &normal);
    // For unit vectors this equals 1 - 4d², so d = 0.2 gives 0.84, and the 0.3 floor takes over at
    // roughly 25 degrees between heading and ground plane.
    return std::fmax(4.0f * (1.0f - d * d) - 3.0f, 0.3f);
}

bVector3 RearWheelHeading(int wheel, float toeDegrees)
{
    const float theta = toeDegrees * bPi / 180.0f;
    const float s = std::sin(theta);
    // The opposite signs turn both wheels towards the centre line for a positive toe.
    return {wheel == 3 ? -s : s, 0.0f, std::cos(theta)};
}

float SurfaceBump(float amplitude, float frequency, const bVector3& p)
{
    if (!(amplitude > 0.0f))
        return 0.0f;
    return amplitude * bNoise2D(frequency * p.x, frequency * p.y);
}

bool IsAtRest(float speed, const bVector3& n, int wheelsOnGround, float brake, float handbrake, float gas,
              float angularSpeed)
{
    const float slope = std::sqrt(n.x * n.x + n.z * n.z);
    return speed < 0.2f + 0.2f * slope && wheelsOnGround == 4 && brake + handbrake > 0.0f && gas < 0.2f &&
           angularSpeed < 0.25f;
}

bool IsParked(bool simplePhysics, float gas, float brake, float handbrake, const bVector3& v)
{
    return simplePhysics && gas < 0.05f && (brake > 0.8f || handbrake > 0.8f) && std::fabs(v.x) < 0.4f &&
           std::fabs(v.z) < 0.4f;
}

float ProbeLength(const bVector3& v, float dt, float wheelRadius, float bodyHalfHeight)
{
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    // Only downward motion lengthens the probe; a rising point adds nothing.
    return std::fmin(bodyHalfHeight, horizontal * dt + std::fmax(-v.y * dt, 0.0f) + wheelRadius);
}

bool SuspensionState::SeedFromGround(int wheel, bool found, float rideHeight, const bVector3& up,
                                     const bVector3& normal, float contactDistance)
{
    if (wheel < 0 || wheel > 3)
        return false;
    float compression = 0.0f;
    if (found) {
        const float g = bClamp(bDot(&up, &normal), 0.0f, 1.0f);
        compression = std::fmax(rideHeight * g - contactDistance, 0.0f);
    }
    mCompression[wheel] = compression;
    mInput[wheel] = compression;
    return compression > 0.0f;
}

float SuspensionState::GetStaticCompression(int wheel, float weight, float frontShare) const
{
    if (weight >= 0.0f || wheel < 0 || wheel > 3)
        return 0.0f;
    const int axle = wheel / 2;
    const float share = axle == 0 ? frontShare : 1.0f - frontShare;
    // Each wheel carries half its axle's share: a weight of -12000 with front share 0.55 puts
    // -3300 on each front wheel.
    const float c = share * weight * 0.5f;
    return SolveStaticCompression(mAxle[axle].springRate, mAxle[axle].progression, c);
}

void SuspensionState::SetWheelCompressionInput(int wheel, float value)
{
    if (wheel < 0 || wheel > 3)
        return;
    mInput[wheel] = value;
    // One flag covers all four wheels, so the next Step reads mInput for each of them.
    mMarked = true;
}

const StepOutput& SuspensionState::Step(const StepInput& in)
{
    StepOutput& out = mOut;
    float offset[4];
    for (int i = 0; i < 4; ++i) {
        const float g = bClamp(bDot(&in.up, &in.normal[i]), 0.0f, 1.0f);
        if (mMarked) {
            // The ride height term cancels when x is formed below, leaving the preset input plus
            // the bump.
            offset[i] = mInput[i] - in.rideHeight[i] * g;
        } else {
            offset[i] = -in.contactDistance[i];
            mInput[i] = mCompression[i];
        }
        bCrossNormalized(&in.normal[i], &in.heading[i], &out.lateral[i]);
        offset[i] += in.bump[i];
    }
    mMarked = false;

    // Anti-roll bars from the previous compressions.
    out.antiroll[0] = (mCompression[0] - mCompression[1]) * mAxle[0].antirollRate;
    // The bar moves load across the axle without changing its sum: compressions of 0.10 and 0.06
    // at 10000 N/m give +400 and -400.
    out.antiroll[1] = -out.antiroll[0];
    out.antiroll[2] = (mCompression[2] - mCompression[3]) * mAxle[1].antirollRate;
    out.antiroll[3] = -out.antiroll[2];

    out.loadedWheels = 0;
    out.bottomingDepth = 0.0f;
    float clearance[4];
    for (int i = 0; i < 4; ++i) {
        const AxleConstants& a = mAxle[i / 2];
        const float previous = mCompression[i];
        const float g = bClamp(bDot(&in.up, &in.normal[i]), 0.0f, 1.0f);
        float x = in.rideHeight[i] * g + offset[i];
        // A wheel that was fully extended reports its raw overshoot here, before the at-rest
        // smoothing can shrink it.
        if (previous == 0.0f)
            out.bottomingDepth = std::fmax(out.bottomingDepth, x - a.travel);
        x = std::fmax(x, 0.0f);
        // At rest only part of the change is taken, which damps jitter: at dt = 0.01 the share is
        // 0.37 + 0.1 = 0.47.
        if (in.atRest && in.dt > 0.0f)
            x = previous + 0.37f * (x - previous) + 0.001f * (x - previous) / in.dt;
        if (x > a.travel) {
            out.bottomingDepth = std::fmax(out.bottomingDepth, x - a.travel);
            x = a.travel;
        }
        out.limitedDamperSpeed[i] = 0.0f;
        if (x > 0.0f && g > 0.2f && in.dt > 0.0f) {
            ++out.loadedWheels;
            const float spring = a.springRate * x * (1.0f + a.progression * x);
            float v = (x - previous) / in.dt;
            const float knee = a.kneeSpeed;
            const float e = a.digressionExponent;
            // Above the knee, damper speed grows by a power: knee 0.1, exponent 0.5 and speed 0.4
            // give 0.2. The sign is restored afterwards because the power works on the magnitude.
            if (knee > 1e-6f && e < 1.0f && std::fabs(v) > knee) {
                const float limited = knee * std::pow(std::fabs(v) / knee, e);
                v = v > 0.0f ? limited : -limited;
                out.limitedDamperSpeed[i] = limited;
            }
            float damper = (v > 0.0f ? a.bumpDamping : a.reboundDamping) * v;
            if (in.atRest)
                damper *= 1.6f;
            // A damper force beyond its limit is dropped, not clamped.
            if (damper > in.damperForceLimit * 9.81f * in.mass)
                damper = 0.0f;
            // Rebound damping and the anti-roll term can be negative; the floor keeps the wheel
            // from pulling the body down.
            out.springForce[i] = std::fmax(damper + spring + out.antiroll[i], 0.0f);
            mTireLoad[i] = ContactAngleFactor(in.heading[i], in.normal[i]) * out.springForce[i];
        } else {
            out.springForce[i] = 0.0f;
        }
        out.tireLoad[i] = mTireLoad[i];
        mCompression[i] = x;
        out.compression[i] = x;
        // The 0.01 lower bound keeps the rear average above zero, so the rake ratio's division
        // stays finite.
        clearance[i] = bClamp(std::fabs(in.rideHeight[i] - x), 0.01f, 10.0f);
    }
    const float front = 0.5f * (clearance[0] + clearance[1]);
    const float rear = 0.5f * (clearance[2] + clearance[3]);
    out.clearance = std::fmin(front, rear);
    out.rakeRatio = front / rear;
    return out;
}

} // namespace Suspension
