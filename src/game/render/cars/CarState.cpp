/*
 * Turns a car state into quantised bits and back, steps it through time and blends a displayed
 * state towards it. The stream carries no field tags, so Write and Read must use the same flags,
 * codec and field order, and the airborne bit goes early because it decides which later fields are
 * present. Read keeps a copy of what arrived and restarts the blend. ExtrapolateTo then moves the
 * state to the present and derives the blend rate from the gap, and BlendToward uses that rate
 * over the following frames.
 */
#include "game/render/cars/CarState.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMaxStep = 1.0f / 60.0f;
constexpr int kMaxExtrapolationSteps = 600; // 10 s

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

void Normalise(float q[4])
{
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // A zero or NaN length fails this test and gives the identity rotation, so nothing is divided
    // by zero.
    if (length > 0.0f)
        for (int i = 0; i < 4; ++i)
            q[i] /= length;
    else
        q[0] = q[1] = q[2] = 0.0f, q[3] = 1.0f;
}

// A value whose magnitude is below one step of its quantiser is exactly 0 (the code next to zero
// decodes to a rounding error below the step, so it reads as 0 too: a dead band against jitter).
float Snap(float value, const FloatQuantiser& q) { return std::fabs(value) < q.step ? 0.0f : value; }

// Shorter-way linear interpolation from a to b by s, normalised.
void Nlerp(const float a[4], const float b[4], float s, float out[4])
{
    // q and -q are the same rotation. A negative dot product means b is on the far side, so its
    // sign is flipped to avoid turning the long way round.
    const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        out[i] = a[i] + (sign * b[i] - a[i]) * s;
    // The straight line between two unit quaternions passes inside the unit sphere, so the result
    // is too short until normalised.
    Normalise(out);
}

} // namespace

void CarState::Reset()
{
    // Clearing raw bytes works because every member is a plain number or an array of them; a
    // member with a constructor or a virtual method would be broken by this.
    std::memset(this, 0, sizeof(*this));
    orientation[3] = 1.0f;
    angularVelocity[3] = 1.0f;
    angularAcceleration[3] = 1.0f;
    gear = 1;
    // A negative rate means not chosen yet. With progress at 1, the first BlendToward completes at
    // once and copies the state.
    blendRate = -1.0f;
    blendProgress = 1.0f;
    upright = 1;
    receivedOrientation[3] = 1.0f;
}

// The result runs a quarter turn ahead of the yaw: the identity has its forward axis at (0, 0, 1),
// so atan2(1, 0) gives 0.25 turns. Read subtracts this offset again.
float CarState::Heading() const
{
    const float x = orientation[0], y = orientation[1], z = orientation[2], w = orientation[3];
    // The third row of the rotation matrix (row vectors): the car's forward axis.
    const float fx = 2.0f * (x * z + w * y);
    const float fz = 1.0f - 2.0f * (x * x + y * y);
    return std::atan2(fz, -fx) / (2.0f * kPi);
}

void CarState::Write(PacketBitBuffer& buffer, uint8_t flags, uint32_t senderIndex, CarStateCodec& codec) const
{
    const bool full = (flags & kFull) != 0;
    if ((flags & kNoTime) == 0)
        buffer.WriteFloat(time);
    // The field holds 0..3; a larger index is clamped to 3.
    codec.int2Bit.Write(buffer, senderIndex);
    buffer.WriteBits(airborne != 0, 1);
    buffer.WriteBits(upright != 0, 1);
    if (flags & kAcceleration) {
        // An airborne car's yaw acceleration is left out unless kFull is set, since ExtrapolateTo
        // does not use it in the air.
        if (!airborne || full)
            codec.angularAcceleration.Write(buffer, angularAcceleration[1]);
        for (int i = 0; i < 3; ++i)
            codec.acceleration.Write(buffer, acceleration[i]);
    }
    if (flags & kVelocities) {
        if (airborne || full) {
            codec.angularVelocity.Write(buffer, angularVelocity[0]);
            codec.angularVelocity.Write(buffer, angularVelocity[2]);
        }
        codec.angularVelocity.Write(buffer, angularVelocity[1]);
        for (int i = 0; i < 3; ++i)
            codec.velocity.Write(buffer, velocity[i]);
    }
    if (flags & kOrientation) {
        // With its wheels down a car sends one 8-bit heading instead of four 7-bit quaternion
        // components, which drops pitch and roll. kFull forces the whole quaternion.
        if (!airborne && !full) {
            codec.angle.Write(buffer, Heading());
        } else {
            for (int i = 0; i < 4; ++i)
                codec.matrix.Write(buffer, orientation[i]);
        }
        codec.positionX.Write(buffer, position[0]);
        codec.positionY.Write(buffer, position[1]);
        codec.positionZ.Write(buffer, position[2]);
    }
    if (flags & kControls) {
        codec.steering.Write(buffer, steering);
        // The order is 3, 1, 2 and Read repeats it. Each control takes two bits, so it arrives as
        // 0, 1/3, 2/3 or 1.
        codec.control.Write(buffer, control3);
        codec.control.Write(buffer, control1);
        codec.control.Write(buffer, control2);
        codec.int3Bit.Write(buffer, gear);
        buffer.WriteBits(powerRequest != 0, 1);
    }
}

// Groups missing from the flags keep their previous values, so a partial message updates the state
// in place. The time is not read from the buffer: if the writer included it, the caller must have
// consumed it first.
uint32_t CarState::Read(PacketBitBuffer& buffer, float sendTime, uint8_t flags, const CarStateCodec& codec)
{
    const bool full = (flags & kFull) != 0;
    time = sendTime;
    messageFlags = flags;
    const uint32_t sender = codec.int2Bit.Read(buffer);
    airborne = uint8_t(buffer.ReadBits(1));
    upright = uint8_t(buffer.ReadBits(1));
    if (flags & kAcceleration) {
        // Components that the message may omit must read as 0, not as leftovers from an earlier
        // message.
        for (int i = 0; i < 3; ++i)
            acceleration[i] = 0.0f;
        for (int i = 0; i < 4; ++i)
            angularAcceleration[i] = 0.0f;
        if (!airborne || full)
            angularAcceleration[1] = Snap(codec.angularAcceleration.Read(buffer), codec.angularAcceleration);
        for (int i = 0; i < 3; ++i)
            acceleration[i] = Snap(codec.acceleration.Read(buffer), codec.acceleration);
    }
    if (flags & kVelocities) {
        for (int i = 0; i < 4; ++i)
            angularVelocity[i] = 0.0f;
        if (airborne || full) {
            angularVelocity[0] = codec.angularVelocity.Read(buffer);
            angularVelocity[2] = codec.angularVelocity.Read(buffer);
        }
        angularVelocity[1] = Snap(codec.angularVelocity.Read(buffer), codec.angularVelocity);
        // The velocity step is 250 / 2046, about 0.12, so a component smaller than that becomes 0
        // and a parked car does not creep while extrapolated.
        for (int i = 0; i < 3; ++i)
            velocity[i] = Snap(codec.velocity.Read(buffer), codec.velocity);
    }
    if (flags & kOrientation) {
        if (!airborne && !full) {
            // Undoes the quarter turn of Heading. A heading of 0.25 gives 0 turns and the
            // identity; -0.5 gives -0.75, which wraps to 0.25, a yaw of 90 degrees.
            float turns = codec.angle.Read(buffer) - 0.25f;
            turns -= std::floor(turns + 0.5f); // wrapped to [-0.5, 0.5)
            const float half = turns * kPi;    // half the angle in radians
            orientation[0] = 0.0f;
            orientation[1] = std::sin(half);
            orientation[2] = 0.0f;
            orientation[3] = std::cos(half);
        } else {
            for (int i = 0; i < 4; ++i)
                orientation[i] = codec.matrix.Read(buffer);
        }
        // Four separately rounded components no longer have unit length.
        Normalise(orientation);
        position[0] = codec.positionX.Read(buffer);
        position[1] = codec.positionY.Read(buffer);
        position[2] = codec.positionZ.Read(buffer);
    }
    if (flags & kControls) {
        steering = codec.steering.Read(buffer);
        control3 = codec.control.Read(buffer);
        control1 = codec.control.Read(buffer);
        control2 = codec.control.Read(buffer);
        gear = uint8_t(codec.int3Bit.Read(buffer));
        powerRequest = uint8_t(buffer.ReadBits(1));
    }
    // Taken before ExtrapolateTo moves the live fields, so the pose as received stays available.
    std::memcpy(receivedPosition, position, sizeof(position));
    std::memcpy(receivedOrientation, orientation, sizeof(orientation));
    receivedTime = time;
    blendRate = -1.0f;
    blendProgress = 0.0f;
    return sender;
}

int CarState::ExtrapolateTo(float t)
{
    // Times come from peers: a non-finite one moves nothing.
    if (!std::isfinite(t) || !std::isfinite(time))
        return 0;
    // A time of 0 stands for no time yet: the state is taken to hold at t and no step is made.
    if (time == 0.0f)
        time = t;
    // The blend lasts as long as the gap, within 0.05 to 0.2 s: a gap of 0.1 s gives a rate of 10
    // per second. Later calls keep the rate until Read resets it.
    if (blendRate < 0.0f)
        blendRate = 1.0f / Clamp(t - time, 0.05f, 0.2f);
    const float start = time;
    int steps = 0;
    // Each step moves the time by at most 1/60 s; the step that reaches t lands on it exactly.
    while (time != t) {
        // A gap longer than kMaxExtrapolationSteps steps is not stepped through: the state is
        // taken to hold at t.
        if (steps >= kMaxExtrapolationSteps) {
            // The cap also guarantees an end: from about 524288 s a float can no longer represent
            // an advance of 1/60 s, so the time would stand still.
            time = t;
            break;
        }
        const bool last = std::fabs(t - time) <= kMaxStep;
        // A gap of 0.04 s becomes two steps of 1/60 s and one of about 0.0067 s. A t in the past
        // gives negative steps.
        const float dt = last ? t - time : Clamp(t - time, -kMaxStep, kMaxStep);
        velocity[0] += acceleration[0] * dt;
        // In the air gravity replaces the received vertical acceleration.
        velocity[1] += (airborne ? -9.8f : acceleration[1]) * dt;
        velocity[2] += acceleration[2] * dt;
        if (!airborne)
            for (int i = 0; i < 4; ++i)
                angularVelocity[i] += angularAcceleration[i] * dt;
        // Beyond 0.1 s of prediction the turning is damped so that an old message cannot spin the
        // car. The factors apply per step, not per second: six steps leave 0.7^6, about 12%, of
        // the x and z rates. Stepping back never gets here.
        if (time - start > 0.1f) {
            angularAcceleration[1] *= 0.75f;
            angularVelocity[0] *= 0.7f;
            angularVelocity[2] *= 0.7f;
        }
        for (int i = 0; i < 3; ++i)
            position[i] += velocity[i] * dt;
        // q += (dt / 2) (w (x) q), w = (wx, wy, wz, 0).
        const float wx = angularVelocity[0], wy = angularVelocity[1], wz = angularVelocity[2];
        const float qx = orientation[0], qy = orientation[1], qz = orientation[2], qw = orientation[3];
        const float h = dt * 0.5f;
        orientation[0] = qx + h * (wx * qw + wy * qz - wz * qy);
        orientation[1] = qy + h * (wy * qw + wz * qx - wx * qz);
        orientation[2] = qz + h * (wz * qw + wx * qy - wy * qx);
        orientation[3] = qw + h * (-wx * qx - wy * qy - wz * qz);
        Normalise(orientation);
        // The horizontal acceleration turns with the car's yaw, so it keeps its direction relative
        // to the car and a steady turn is predicted as a curve.
        if (!airborne) {
            const float a = angularVelocity[1] * dt;
            const float c = std::cos(a), s = std::sin(a);
            const float ax = acceleration[0], az = acceleration[2];
            acceleration[0] = c * ax + s * az;
            acceleration[2] = -s * ax + c * az;
        }
        // Assigning t ends the loop exactly; a rounded sum could miss it.
        time = last ? t : time + dt;
        ++steps;
    }
    return steps;
}

bool CarState::BlendToward(CarState& target, float dt)
{
    if (blendRate < 0.0f)
        blendRate = 20.0f;
    // The progress belongs to this state, the goal, so one state can drive the blend of one
    // target.
    blendProgress += dt * blendRate;
    if (blendProgress >= 1.0f) {
        target = *this;
        return true;
    }
    const float p = blendProgress;
    // s is the share of the gap that remains, eased at both ends: p = 0.25 gives 0.84, p = 0.5
    // gives 0.5. It applies to the already moved target, so with a still goal those two calls
    // leave about 0.42 of the first gap.
    const float s = 1.0f - (3.0f - 2.0f * p) * p * p;
    auto move = [s](float mine, float& theirs) { theirs = mine + (theirs - mine) * s; };
    for (int i = 0; i < 3; ++i) {
        move(position[i], target.position[i]);
        move(velocity[i], target.velocity[i]);
        move(angularVelocity[i], target.angularVelocity[i]);
    }
    move(control1, target.control1);
    move(control2, target.control2);
    move(control3, target.control3);
    move(steering, target.steering);
    // The target's orientation moves towards this state's: at s = 1 it stays, at s = 0 it arrives.
    float blended[4];
    Nlerp(orientation, target.orientation, s, blended);
    std::memcpy(target.orientation, blended, sizeof(blended));
    // Discrete values cannot be blended and switch at once. Accelerations, upright and time reach
    // the target with the full copy at the end.
    target.airborne = airborne;
    target.gear = gear;
    target.powerRequest = powerRequest;
    return false;
}
