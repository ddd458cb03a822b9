/*
 * Moves car states between the network form and a simulated vehicle. Capture reads a vehicle into
 * a state, PlaceVehicle puts a state on the body outright, and ApplyToVehicle corrects a remote
 * car frame by frame. That correction keeps its weight, overrides and remaining correction time in
 * the ExtrapolatedCar, so it depends on being called with the same one each frame. Both of its
 * exits clear the new-data mark and pass on the controls.
 */
#include "game/render/cars/CarState.h"
#include "game/render/cars/ExtrapolatedCar.h"
#include "game/render/cars/OnlineQuaternion.h"

#include <cmath>
#include <cstring>

namespace {

float ClampF(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

void CarState::Capture(const IOnlineCarVehicle& vehicle, float atTime, bool withControls)
{
    // Without controls, the steering, pedals, gear and power request already in the state stay as
    // they were.
    if (withControls) {
        const OnlineVehicleControls c = vehicle.Controls();
        steering = c.steering;
        control1 = c.control1;
        control2 = c.control2;
        control3 = c.control3;
        powerRequest = vehicle.EnginePowerRequest() > 0.0f && c.powerRequest ? 1 : 0;
        const int g = vehicle.Gear();
        // The gear travels in a 3-bit field, so it is held to 0..7 before narrowing; a negative
        // gear would otherwise wrap.
        gear = uint8_t(g < 0 ? 0 : (g > 7 ? 7 : g));
    }
    const int wheels = vehicle.WheelCount();
    // One lifted wheel is enough: three of four on the ground counts as airborne, which makes
    // Write send the full orientation instead of a heading. A vehicle without wheels is airborne
    // too.
    airborne = wheels <= 0 || vehicle.WheelsOnGround() < wheels ? 1 : 0;
    const OnlineVehicleBody body = vehicle.Body();
    std::memcpy(position, body.position, sizeof(position));
    std::memcpy(velocity, body.velocity, sizeof(velocity));
    std::memcpy(orientation, body.orientation, sizeof(orientation));
    // Must come before the up axis and the rotation below, which both assume a unit quaternion.
    onlinequat::Normalise(orientation);
    for (int i = 0; i < 3; ++i)
        angularVelocity[i] = body.angularVelocity[i];
    // The up axis of the body in the world: y of the rotated (0, 1, 0).
    const float x = orientation[0], z = orientation[2];
    // The expression is the cosine of the tilt, so 0.8 accepts a lean of up to about 37 degrees.
    upright = 1.0f - 2.0f * (x * x + z * z) >= 0.8f ? 1 : 0;
    const float speed2 = velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2];
    // At a speed of 1 or less, or when not driving, no acceleration is sent, so extrapolation does
    // not push a nearly still car away.
    if (speed2 <= 1.0f || !vehicle.IsDriving()) {
        acceleration[0] = acceleration[1] = acceleration[2] = 0.0f;
    } else {
        float direction[3];
        vehicle.AccelerationDirection(direction);
        const float a = vehicle.ScalarAcceleration();
        for (int i = 0; i < 3; ++i)
            acceleration[i] = a * direction[i];
    }
    float local[3], world[3];
    vehicle.LocalAngularAcceleration(local);
    // ExtrapolateTo integrates rotation about world axes, so the body's own angular acceleration
    // is turned into the world first.
    onlinequat::Rotate(orientation, local, world);
    for (int i = 0; i < 3; ++i)
        angularAcceleration[i] = world[i];
    // A captured state needs no blend: it counts as complete, and the positive rate keeps
    // ExtrapolateTo from choosing another.
    blendRate = 20.0f;
    blendProgress = 1.0f;
    time = atTime;
}

float CarState::GroundHeight(const IOnlineCarWorld& world) const
{
    float height = position[1];
    if (world.GroundHeightNear(position, height))
        return height;
    return position[1];
}

void CarState::ApplyControls(IOnlineCarVehicle& vehicle) const
{
    OnlineVehicleControls c;
    c.steering = steering;
    c.control1 = control1;
    c.control2 = control2;
    c.control3 = control3;
    c.powerRequest = powerRequest != 0;
    vehicle.SetControls(c);
    vehicle.SetGear(gear);
}

void CarState::PlaceVehicle(IOnlineCarVehicle& vehicle, bool checkCollisions) const
{
    const OnlineVehicleBody body = vehicle.Body();
    // The speed before placement, which decides whether a collision test is worthwhile.
    const float speed = std::sqrt(body.velocity[0] * body.velocity[0] + body.velocity[1] * body.velocity[1] +
                                  body.velocity[2] * body.velocity[2]);
    const float av[3] = {angularVelocity[0], angularVelocity[1], angularVelocity[2]};
    if (checkCollisions && !vehicle.HasFinished() && speed > 0.1f) {
        vehicle.SetPosition(position);
        vehicle.SetOrientation(orientation);
        // The test needs the new pose, so position and orientation are set first. The velocities
        // follow the collision handling so that the state's values are the ones that remain.
        if (vehicle.SphereHits(position, vehicle.BoundingRadius()))
            vehicle.ResolveCollision();
        vehicle.NotifyPlaced();
        vehicle.SetVelocity(velocity);
        vehicle.SetAngularVelocity(av);
        return;
    }
    vehicle.SetPosition(position);
    vehicle.SetAngularVelocity(av);
    vehicle.SetVelocity(velocity);
    vehicle.SetOrientation(orientation);
}

void CarState::ApplyToVehicle(IOnlineCarVehicle& vehicle, float dt, int raceState, ExtrapolatedCar& car,
                              const IOnlineCarWorld* world)
{
    const OnlineVehicleBody body = vehicle.Body();
    float relative[4], axisLength = 0.0f;
    // Measured once, before the body is touched; steps 1 and 3 both use this starting error.
    const float degrees = onlinequat::RelativeAngle(body.orientation, orientation, relative, axisLength);
    // With almost no rotation between the two, the axis has no usable direction, and step 3
    // divides by its length.
    const bool measurable = axisLength > 0.001f;

    // 1. The blend weight.
    float w = car.blendWeight;
    // The weight changes by at most 0.125 per call whatever dt is, so going from 0 to 1 takes
    // eight calls. An error of 35 degrees aims at (35 - 25) / 20 = 0.5 and gets there from 0 in
    // four calls; at 25 degrees or less the weight falls again.
    if (car.snapPending)
        w += 0.125f;
    else if (measurable && degrees > 25.0f)
        w += ClampF((degrees - 25.0f) / 20.0f - w, -0.125f, 0.125f);
    else
        w -= 0.125f;
    // This control mode skips the ramp: full weight at once, and a pending snap that also turns
    // off the limit of step 3.
    if (vehicle.ControlMode() == 2) {
        w = 1.0f;
        car.snapPending = true;
    }
    w = ClampF(w, 0.0f, 1.0f);
    car.blendWeight = w;

    // 2. Pull the body's orientation and motion towards the state.
    if (w > 0.0f && !car.changed) {
        float v[3] = {velocity[0], velocity[1], velocity[2]};
        // In these two race states the pull is gentle, at most a fifth of the gap per call: a
        // weight of 0.5 gives 0.1. In the others any weight above 0 puts the state's full
        // orientation and motion on the body.
        if (raceState == 6 || raceState == 7) {
            const float f = 0.2f * w;
            float q[4];
            onlinequat::Nlerp(body.orientation, orientation, f, q);
            for (int i = 0; i < 3; ++i) {
                v[i] = body.velocity[i] + (velocity[i] - body.velocity[i]) * f;
                angularVelocity[i] = body.angularVelocity[i] + (angularVelocity[i] - body.angularVelocity[i]) * f;
            }
            float turn[4], length = 0.0f;
            onlinequat::RelativeAngle(body.orientation, q, turn, length);
            // The state takes over the blended orientation, as it did the angular velocity above,
            // so later code sees what the body was given.
            std::memcpy(orientation, q, sizeof(q));
            // The stored history turns by the same yaw as the body, so that it still fits the
            // car's new direction.
            car.RotateHistory(0.0f, 0.0f, onlinequat::Yaw(turn) / onlinequat::kPi);
        }
        const float av[3] = {angularVelocity[0], angularVelocity[1], angularVelocity[2]};
        vehicle.SetOrientation(orientation);
        vehicle.SetVelocity(v);
        vehicle.SetAngularVelocity(av);
    }

    // 3. No more than 50 degrees of orientation error.
    if (!car.changed && !car.snapPending && measurable && degrees > 50.0f) {
        float q[4];
        // The state turned back towards the body by 50 degrees (a 16-bit angle of 50 x 182.04445),
        // so that exactly 50 degrees of error remain.
        float back[4];
        onlinequat::Conjugate(relative, back);
        // Truncates to 9102, which is 49.999 degrees.
        const int angle16 = int(50.0f * 182.04445f);
        const float half = float(angle16) * 0.5f * (2.0f * onlinequat::kPi / 65536.0f);
        // The vector part of the relative rotation has length axisLength; dividing by it leaves a
        // unit axis, and the sine of the half angle makes it a rotation of that size.
        const float s = std::sin(half) / axisLength;
        const float step[4] = {back[0] * s, back[1] * s, back[2] * s, std::cos(half)};
        onlinequat::Multiply(step, orientation, q);
        onlinequat::Normalise(q);
        // Replaces the orientation that step 2 may just have set; the velocities from there stay.
        vehicle.SetOrientation(q);
    }

    // 4. New data: the driver's overrides, or the snap's.
    if (car.newData) {
        if (car.snapPending) {
            car.overrides[2] = ExtrapolatedCar::kNoOverride;
            car.rotationCorrection[1] = 0.0f;
        } else {
            // Read again because step 2 may have changed the velocity, and an axis without an
            // override must keep its current value.
            OnlineVehicleBody now = vehicle.Body();
            // The x and z overrides count as a pair, while the vertical one works alone.
            if (car.overrides[0] != ExtrapolatedCar::kNoOverride && car.overrides[1] != ExtrapolatedCar::kNoOverride) {
                now.velocity[0] = car.overrides[0];
                now.velocity[2] = car.overrides[1];
                vehicle.SetVelocity(now.velocity);
            }
            if (car.overrides[2] != ExtrapolatedCar::kNoOverride) {
                now.velocity[1] = car.overrides[2];
                vehicle.SetVelocity(now.velocity);
            }
        }
        // New data restarts the 0.1 s over which step 6 spreads its corrections.
        car.correctionTime = 0.1f;
    }

    // 5. Nothing to correct.
    if (car.overrides[0] == ExtrapolatedCar::kNoOverride && car.overrides[1] == ExtrapolatedCar::kNoOverride &&
        vehicle.ControlMode() != 2) {
        // Cleared on this exit too, or the next frame would treat the same data as new.
        car.newData = false;
        ApplyControls(vehicle);
        return;
    }

    // 6. The position and yaw corrections over their time.
    if (car.correctionTime > 0.0f && dt > 0.0f) {
        // The corrections are rates per second and m is the part of this frame they cover. With
        // 0.004 s left in a frame of 0.016 s, a quarter of the rate reaches the velocity, so the
        // total does not overshoot.
        const float m = car.correctionTime < dt ? car.correctionTime : dt;
        float a[3], b[3];
        for (int i = 0; i < 3; ++i) {
            a[i] = car.positionCorrection[i] * m;
            b[i] = car.rotationCorrection[i] * m;
        }
        if (vehicle.HasRigidBodyVehicle()) {
            OnlineVehicleBody now = vehicle.Body();
            float e = 0.0f;
            if (vehicle.ControlMode() == 2) {
                // Closes the whole height gap in one frame: 0.5 too low at dt = 0.02 gives 25
                // upwards.
                e = (position[1] - now.position[1]) / dt;
            } else if (world != nullptr && std::sqrt(a[0] * a[0] + a[2] * a[2]) / dt > 30.0f) {
                // A sideways correction faster than 30 per second could drive the car into rising
                // ground, so the ground is probed here and at the corrected spot. A rise of 0.1 at
                // dt = 0.02 adds 0.1 * 1.1 / 0.02 = 5.5 upwards; level or falling ground adds
                // nothing.
                const float moved[3] = {now.position[0] + a[0], now.position[1], now.position[2] + a[2]};
                float first = 0.0f, second = 0.0f;
                if (world->GroundHeightNear(now.position, first) && world->GroundHeightNear(moved, second) &&
                    second > first)
                    e = (second - first) * 1.1f / dt;
            }
            const float correction[3] = {a[0] / dt, e, a[2] / dt};
            // Added to the body's velocity, not set, so the car's own motion continues underneath.
            for (int i = 0; i < 3; ++i)
                now.velocity[i] += correction[i];
            vehicle.SetVelocity(now.velocity);
            vehicle.NotifyVelocityCorrection(correction);
            now.angularVelocity[1] += b[1] / dt;
            vehicle.SetAngularVelocity(now.angularVelocity);
            vehicle.NotifyAngularCorrection(b[1] / dt);
        }
        // The history shifts by the same displacement and yaw, so the correction is not mistaken
        // for a new error when compared with it.
        car.RotateHistory(a[0], a[2], b[1] / onlinequat::kPi);
    }

    // 7.
    car.newData = false;
    ApplyControls(vehicle);
}
