/*
 * Turns raw controls into the snapshot's control values, and works out the decisions and body
 * figures that follow from a snapshot. These are free functions that keep no state: each result
 * depends on the arguments alone, and the one value that lasts between ticks, the rest timer,
 * belongs to the caller. ApplySnapshotControls is built as a chain of overrides, so the order of
 * its rules is part of its behaviour.
 */
#include "game/vehicle/ChassisState.h"

#include "game/core/math/bMath.h"

#include <cmath>

namespace {
constexpr float kMsToMph = 2.23699f;
}

void ApplySnapshotControls(const SnapshotControls& in, ChassisState* out)
{
    float gas = bClamp(in.gas, 0.0f, 1.0f);
    float brake = bClamp(in.brake, 0.0f, 1.0f);
    float handbrake = in.handbrake;
    out->steering = bClamp(in.steering, -1.0f, 1.0f);
    out->auxiliaryAxis = bClamp(in.auxiliary, -1.0f, 1.0f);

    // Rolling backwards faster than the record allows in reverse brakes the car. A record that
    // sets no reverse speed (0) sets no limit: a guard at 0 mph would brake every reverse away.
    if (in.hasGearbox && in.gear == 0 && in.reverseBrakeThreshold > 0.0f &&
        -(in.vehicleSpeed * kMsToMph) > in.reverseBrakeThreshold)
        brake = 1.0f;
    // Stands after the reverse guard so that the modifier cancels that braking too, and before the
    // wreck rule so that a wreck still brakes. Clearing the handbrake here also keeps the launch
    // hold below from triggering, since that needs more than 0.9.
    if (in.noBrakes) {
        brake = 0.0f;
        handbrake = 0.0f;
    }
    if (in.engineDestroyed || in.wrecked) {
        brake = 1.0f;
        gas = 0.0f;
        handbrake = 1.0f;
    }
    // Launch hold of a car driving both axles: handbrake and gas at a standstill hold it on the line.
    if (in.torqueSplit > 0.4f && in.torqueSplit < 0.6f && handbrake > 0.9f && in.speed * kMsToMph < 20.0f &&
        gas > 0.1f) {
        gas = 0.0f;
        brake = 1.0f;
        handbrake = 1.0f;
    }
    out->gas = gas;
    out->brake = brake;
    out->handbrake = handbrake;
}

float SlipAngleTurns(const bVector3& v)
{
    // Covers standing still and reversing as well as creeping, so the result stays within a
    // quarter turn either way. Equal sideways and forward speeds give 0.125.
    if (v.z < 1.0f)
        return 0.0f;
    return std::atan2(v.x, v.z) / bTwoPi;
}

bool IsBoostAllowed(const bVector3& v, float speed, float boostAngleLimitDegrees)
{
    // This early return also guards the division below, which is reached only at about 22 m/s or
    // more.
    if (speed * kMsToMph < 50.0f)
        return true;
    // The clamp keeps asin defined if the sideways part exceeds the given speed. With a limit of
    // 30 degrees, 10 m/s sideways at 25 m/s is 23.6 degrees and passes; 12 m/s is 28.7 and does
    // not.
    const float sideslip = std::asin(bClamp(-v.x / speed, -1.0f, 1.0f)) * 180.0f / bPi;
    return std::fabs(sideslip) < boostAngleLimitDegrees - 5.0f;
}

// A stopping car first gets result 2, which scales nothing but runs the timer; only after more
// than 0.5 s of that can result 1 follow. Letting go of the brakes drops it back to 2 with the
// timer still running, whereas moving off clears it.
RestHold DecideRestHold(bool eligible, bool remoteHeld, bool specialFlag, const bVector3& v, float angularSpeed,
                        float brake, float handbrake, float gas, float dt, float* restTimer)
{
    RestHold hold;
    if (!eligible) {
        *restTimer = 0.0f;
        return hold;
    }
    if (remoteHeld)
        return hold;
    float s = std::sqrt(v.x * v.x + v.z * v.z);
    if (s < 1e-6f)
        s = 0.0f;
    if (!specialFlag && s < 0.5f && brake + handbrake > 0.0f && gas <= 0.0f && angularSpeed < 0.25f &&
        *restTimer > 0.5f) {
        hold.result = 1;
        // The factor is the speed itself, below 0.5, so the velocity shrinks faster the slower the
        // car is: 0.4 m/s becomes 0.16. The snap to 0 above turns the last remnant into a full
        // stop.
        hold.factor = s;
    } else if (s < 1.0f && angularSpeed < 0.25f && gas <= 0.0f) {
        hold.result = 2;
        hold.factor = 1.0f;
    } else {
        *restTimer = 0.0f;
        return hold;
    }
    *restTimer += dt;
    return hold;
}

float WheelspinRumble(const RumbleInput& in)
{
    const float m = in.rumbleMax != 0.0f ? in.rumbleMax : 0.015f;
    const float g = in.rumbleGain != 0.0f ? in.rumbleGain : 0.15f;
    if (in.throttle < 0.7f || in.driverClass != 0)
        return 0.0f;
    const float s = in.largestGroundSlip;
    const float p = in.slipSpeedLimit;
    float level = p > s ? bRamp(s, 0.0f, p) : 1.0f - bRamp(s, p, 2.0f * p);
    if (in.speed < 5.0f && in.throttle > 0.5f && (in.gear == 2 || in.gear == 0)) {
        const float launch = bClamp((in.throttle - 0.5f) * 2.0f, 0.0f, 1.0f) *
                             (1.0f - bClamp(in.speed / 7.0f, 0.0f, 1.0f)) * g;
        level = bMax(level, launch);
    }
    // The throttle term starts from 0 at the 0.7 threshold, so the rumble fades in: 0.85 gives
    // half strength.
    float r = level * g * bClamp((in.throttle - 0.7f) / 0.3f, 0.0f, 1.0f);
    // Reverse gives a negative value at half strength, which is why the final clamp is symmetric.
    if (in.gear == 0)
        r *= -0.5f;
    return bClamp(r, -m, m);
}

bVector3 ComputeCentreOfMass(const CentreOfMassInput& in)
{
    // In the air the weight sits midway between the axles. With the front axle at 1.3, a wheelbase
    // of 2.5 and a share of 60 percent, z is -1.2 + 1.5 = 0.3 before the offset.
    const float share = in.anyWheelDown ? (in.frontWeightBias + in.extraBias) / 100.0f : 0.5f;
    const float rearZ = in.frontAxleZ - in.wheelbase;
    const float z = rearZ + in.wheelbase * share + in.longitudinalOffset;
    float h = (in.explicitRideHeight > 0.0f ? in.explicitRideHeight : in.rideHeightCurve) * 0.0254f;
    if (in.groundTime > 0.0f && in.groundTime < 1.0f)
        h -= bMax(1.0f - std::fabs(in.worldUpY), 0.96f) * 0.152f;
    const float y = in.verticalOffset -
                    (in.halfHeight + bMax(in.rideHeightFront, in.rideHeightRear + in.verticalOffset)) + h * in.scale;
    return {in.lateralOffset, y, z};
}

bVector3 LandingAidTorque(float groundTime, float alignment, const bVector3& w, const bVector3& j, float dt)
{
    if (!(groundTime > 0.0f && groundTime < 0.3f) || alignment <= 0.8f || dt <= 0.0f)
        return {0.0f, 0.0f, 0.0f};
    // For a body with inertia J this torque removes 30 percent of the spin in one tick. The
    // absolute value of J makes it oppose the rotation whatever sign the inertia has.
    return {-0.3f * w.x / dt * std::fabs(j.x), -0.3f * w.y / dt * std::fabs(j.y), -0.3f * w.z / dt * std::fabs(j.z)};
}

float FrontSlide(float forwardSpeed, float vehicleSpeed, float meanFrontLateral, float meanFrontSteer)
{
    // The result keeps the sign of the lateral velocity: -2 m/s sideways at 20 m/s forward,
    // steering positive, gives -0.1.
    if (forwardSpeed > 1.0f && vehicleSpeed > 0.0f && meanFrontLateral * meanFrontSteer < 0.0f)
        return bMin(meanFrontLateral / forwardSpeed, 1.0f);
    return 0.0f;
}

float RearSlide(float forwardSpeed, float vehicleSpeed, float meanRearLateral)
{
    // Requiring more than 1 m/s also keeps the divisor away from zero. Unlike FrontSlide, the
    // result carries no direction.
    if (forwardSpeed > 1.0f && vehicleSpeed > 0.0f)
        return bMin(std::fabs(meanRearLateral) / forwardSpeed, 1.0f);
    return 0.0f;
}
