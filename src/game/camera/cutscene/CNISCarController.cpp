/*
 * Moves a borrowed car along its authored animation and keeps it on the terrain. SetTime and
 * Advance set the clock and, while the car is ready and not released, run one drive step. That
 * step finds the animated pose, corrects it for the ground, derives velocities, places or blends
 * the body and then feeds the driver controls. The previous pose and the ground offset carry over
 * from step to step, so Bind must come first to reset them. Release gives the car its parting
 * velocities and drops both borrowed pointers.
 */
#include "game/camera/cutscene/CNISCarController.h"

#include <algorithm>
#include <cmath>

namespace {

// Hamilton product with w stored last. As Rotate uses it, the product turns by b first and then by
// a, so swapping the arguments changes the result.
bVector4 Multiply(const bVector4& a, const bVector4& b)
{
    return bVector4{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                    a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// This is the inverse only for a quaternion of unit length.
bVector4 Conjugate(const bVector4& q) { return bVector4{-q.x, -q.y, -q.z, q.w}; }

float Dot4(const bVector4& a, const bVector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// The vector v rotated by the unit quaternion q.
bVector3 Rotate(const bVector4& q, const bVector3& v)
{
    const bVector4 p{v.x, v.y, v.z, 0.0f};
    const bVector4 r = Multiply(Multiply(q, p), Conjugate(q));
    return bVector3{r.x, r.y, r.z};
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The rotation quaternion of a matrix's rotation rows (row vectors), normalised.
bVector4 QuaternionOf(const bMatrix4& m)
{
    const float m00 = m.At(0, 0), m11 = m.At(1, 1), m22 = m.At(2, 2);
    bVector4 q;
    // Each branch divides by a component that is large in its case, so s stays well away from
    // zero. The identity has trace 3, giving s = 4 and w = 1; a half turn about x has trace -1,
    // takes the m00 branch and gives x = 1.
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = bVector4{(m.At(1, 2) - m.At(2, 1)) / s, (m.At(2, 0) - m.At(0, 2)) / s, (m.At(0, 1) - m.At(1, 0)) / s,
                     0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = bVector4{0.25f * s, (m.At(0, 1) + m.At(1, 0)) / s, (m.At(2, 0) + m.At(0, 2)) / s,
                     (m.At(1, 2) - m.At(2, 1)) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = bVector4{(m.At(0, 1) + m.At(1, 0)) / s, 0.25f * s, (m.At(1, 2) + m.At(2, 1)) / s,
                     (m.At(2, 0) - m.At(0, 2)) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = bVector4{(m.At(2, 0) + m.At(0, 2)) / s, (m.At(1, 2) + m.At(2, 1)) / s, 0.25f * s,
                     (m.At(0, 1) - m.At(1, 0)) / s};
    }
    const float l = std::sqrt(Dot4(q, q));
    // A quaternion without length falls back to no rotation instead of dividing by zero.
    return l > 0.0f ? bVector4{q.x / l, q.y / l, q.z / l, q.w / l} : bVector4{0, 0, 0, 1};
}

} // namespace

void CNISCarController::Bind(int i, NISCarVehicle* vehicle, NISCarAnimation* animation, const bMatrix4& placement,
                             float release)
{
    // What an earlier car left in the clock, the offset and the terrain is cleared here, but
    // fixedOffset is not touched and stays as the caller set it.
    index = i;
    mVehicle = vehicle;
    mAnimation = animation;
    mPlacement = placement;
    releaseTime = release;
    released = false;
    time = 0.0f;
    mPlaced = false;
    groundOffset = 0.0f;
    offsetEstablished = false;
    groundNormal = bVector3{0.0f, 1.0f, 0.0f};
    groundHeight = 0.0f;
    if (mVehicle != nullptr) {
        // The first step measures its movement from where the car stands now.
        mVehicle->GetBody(&mPrevPosition, &mPrevRotation);
        // The terrain starts as the body stands: its up axis and its height.
        groundNormal = Rotate(mPrevRotation, bVector3{0.0f, 1.0f, 0.0f});
        groundHeight = mPrevPosition.y;
        // Mode 3 holds for as long as the car is lent; Release sets mode 0.
        mVehicle->SetTransmissionMode(3);
    }
}

float CNISCarController::LocalHeight(float t) const
{
    bVector3 p;
    bVector4 q;
    // The animation has z up, so its z is the height that becomes y in the simulation.
    return mAnimation != nullptr && mAnimation->Sample(t, &p, &q) ? p.z : 0.0f;
}

float CNISCarController::GroundOffset(const bVector3& position, const bVector4& rotation, float localHeight)
{
    // Only a successful result is cached. The failure paths return 0 and leave offsetEstablished
    // false, so the next step tries again and Drive goes on placing the body hard until then.
    if (offsetEstablished)
        return groundOffset;
    if (mVehicle->IsHelicopter()) {
        groundOffset = 0.0f;
        offsetEstablished = true;
        return groundOffset;
    }
    float bodyHeight = 0.0f;
    // This call moves the real vehicle to measure it; Drive sets the final pose afterwards.
    if (!mVehicle->PlaceOnGround(position, rotation, &bodyHeight))
        return 0.0f;
    if (fixedOffset) {
        groundOffset = bodyHeight - position.y;
    } else {
        float ground = 0.0f;
        bVector3 normal{0.0f, 1.0f, 0.0f};
        if (!mVehicle->CastGround(position, &ground, &normal))
            return 0.0f;
        // The animated height above the ground: the channel's own for a car the scene drives,
        // else the body's at the release time.
        const float above = mVehicle->DriverClass() == 5 ? localHeight : LocalHeight(releaseTime);
        // With the body at 10.5, the ground at 10.0 and an animated height of 0.2, the offset is
        // 0.3. FollowGround then adds 0.2 + 10.0 + 0.3 and arrives at 10.5 again.
        groundOffset = (bodyHeight - ground) - above;
    }
    offsetEstablished = true;
    return groundOffset;
}

void CNISCarController::FollowGround(bVector3* position, bVector4* rotation, float localHeight, bool snap)
{
    float ground = 0.0f;
    bVector3 normal{0.0f, 1.0f, 0.0f};
    if (mVehicle->CastGround(*position, &ground, &normal)) {
        groundHeight = ground;
        // A normal that points down is flipped, so the tilt below cannot turn the car toward the
        // underside of a surface.
        if (normal.y < 0.0f)
            normal = normal * -1.0f;
        if (snap) {
            groundNormal = normal;
        } else {
            // Goes a tenth of the way to the new normal on each call, whatever dt is, so the
            // smoothing speed depends on the step rate. Renormalising keeps the length at 1, which
            // the sine below relies on.
            const bVector3 blended = groundNormal + (normal - groundNormal) * 0.1f;
            const float l = bLength(&blended);
            if (l > 0.0f)
                groundNormal = blended * (1.0f / l);
        }
    }
    // On a miss the last height and normal stand.
    position->y = localHeight + groundHeight + GroundOffset(*position, *rotation, localHeight);
    // Tilt: the turn that takes the scene's up axis to the ground's normal, in front of the
    // animated rotation.
    const bVector3 up{-mPlacement.At(2, 1), mPlacement.At(2, 2), mPlacement.At(2, 0)};
    // Cross product of the scene's up axis and the ground normal: its direction is the axis of the
    // tilt and its length the sine of the angle.
    const bVector3 v{up.y * groundNormal.z - up.z * groundNormal.y, up.z * groundNormal.x - up.x * groundNormal.z,
                     up.x * groundNormal.y - up.y * groundNormal.x};
    const float sine = bLength(&v);
    // Nearly parallel axes are left alone, which also keeps the division by sine away from zero.
    if (sine > 0.001f) {
        // The cap at 1 keeps rounding from giving asin an invalid input. For a 30 degree slope
        // sine is 0.5 and half is 15 degrees, so v * k has length 0.259 and w is 0.966, a unit
        // quaternion.
        const float half = 0.5f * std::asin(std::min(sine, 1.0f));
        const float k = std::sin(half) / sine;
        const bVector4 tilt{v.x * k, v.y * k, v.z * k, std::cos(half)};
        *rotation = Multiply(tilt, *rotation);
    }
}

float CNISCarController::Duration() const { return mAnimation != nullptr ? mAnimation->Duration() : 0.0f; }

bool CNISCarController::TargetPose(float t, bVector3* position, bVector4* rotation) const
{
    bVector3 p;
    bVector4 q;
    // On failure the outputs are left unwritten, so callers must test the result before using
    // them.
    if (mAnimation == nullptr || !mAnimation->Sample(t, &p, &q))
        return false;
    // Placed by the scene: rotation then translation of the placement (world convention).
    bVector3 world;
    bTransformPoint(&p, &mPlacement, &world);
    const bVector4 root = QuaternionOf(mPlacement);
    // The animated rotation applies first, then the scene's placement. The axis change that
    // follows mirrors the frame, taking (1, 2, 3) to (-2, 3, 1), and this reverses the sense of a
    // turn; hence the negated w.
    const bVector4 placed = Multiply(root, q);
    *position = bVector3{-world.y, world.z, world.x};
    *rotation = bVector4{-placed.y, placed.z, placed.x, -placed.w};
    return true;
}

bool CNISCarController::AnimatedBody(bVector3* channel, bVector3* target) const
{
    bVector4 q;
    if (mAnimation == nullptr || !mAnimation->Sample(time, channel, &q))
        return false;
    bVector4 r;
    return TargetPose(time, target, &r);
}

void CNISCarController::SetTime(float t)
{
    time = std::max(t, 0.0f);
    const float d = Duration();
    // Time itself is not capped at the duration, only the fraction is: 6 seconds into a 4 second
    // animation gives 1. Without an animation or a duration the fraction is 1 too.
    fraction = d > 0.0f ? std::min(time / d, 1.0f) : 1.0f;
    if (!released && mVehicle != nullptr && mVehicle->IsReady())
        Drive(0.0f, true);
}

void CNISCarController::Advance(float dt)
{
    // The clock runs on even when the car is released or not ready; only the driving stops. A
    // negative dt can wind back, but not below zero.
    time = std::max(time + dt, 0.0f);
    const float d = Duration();
    fraction = d > 0.0f ? std::min(time / d, 1.0f) : 1.0f;
    if (!released && mVehicle != nullptr && mVehicle->IsReady())
        Drive(dt, false);
}

void CNISCarController::ComputeVelocities(float dt, const bVector3& position, const bVector4& rotation, bool snap)
{
    bVector3 p0 = mPrevPosition, p1 = position;
    bVector4 q0 = mPrevRotation, q1 = rotation;
    float interval = dt;
    // After a snap the previous pose says nothing about speed, so two animated poses up to 1/30
    // second apart are used instead, without any terrain correction.
    if (snap) {
        const float d = Duration();
        float t0 = time, t1 = std::max(std::min(time + 1.0f / 30.0f, d), t0);
        // Near the end the pair moves back in time. With a duration of 4, time 2 samples 2.0 and
        // 2.033, while time 4 samples 3.967 and 4.0.
        if (t1 >= d) {
            t0 = std::max(time - 1.0f / 30.0f, 0.0f);
            t1 = time;
        }
        // Samples closer than a millisecond give no velocity.
        if (t1 - t0 <= 0.001f || !TargetPose(t0, &p0, &q0) || !TargetPose(t1, &p1, &q1))
            return;
        interval = t1 - t0;
    }
    // A step of no length keeps the last velocities instead of dividing by zero.
    if (!(interval > 0.0f))
        return;
    linearVelocity = (p1 - p0) * (1.0f / interval);
    // q and -q are the same rotation; matching the signs makes the difference the shorter way
    // round.
    if (Dot4(q0, q1) < 0.0f)
        q0 = bVector4{-q0.x, -q0.y, -q0.z, -q0.w};
    const bVector4 delta = Multiply(q1, Conjugate(q0));
    // For a small turn the vector part is about half the angle times the axis, hence the 2.
    // Turning 0.1 radians in 0.05 seconds gives 0.05 * 40, about 2 radians per second.
    const float k = 2.0f / interval;
    angularVelocity = bVector3{delta.x * k, delta.y * k, delta.z * k};
}

void CNISCarController::Drive(float dt, bool snap)
{
    bVector3 position;
    bVector4 rotation;
    if (!TargetPose(time, &position, &rotation))
        return;
    const float localHeight = LocalHeight(time);
    if (mVehicle->IsHelicopter() || fixedOffset)
        position.y += GroundOffset(position, rotation, localHeight);
    else
        FollowGround(&position, &rotation, localHeight, snap);
    // Must run before the previous pose is overwritten below, or the movement would come out as
    // zero.
    ComputeVelocities(dt, position, rotation, snap);
    // Movement this fast counts as a cut in the animation: 10 units in 1/30 second is a speed of
    // 300. Zeroing the velocities keeps the cut from flinging the car.
    const bool jump = bLength(&linearVelocity) > kJumpSpeed;
    if (jump) {
        linearVelocity = bVector3{0, 0, 0};
        angularVelocity = bVector3{0, 0, 0};
    }
    // Placed hard until the ground offset stands, on a jump and when snapping; else blended.
    const bool hard = !offsetEstablished || jump || snap;
    if (hard) {
        mVehicle->PlaceHard(position, rotation);
        mVehicle->ResetBlend();
        // PlaceHard zeroes the velocities, so they are put back here. The first placement is left
        // out because its movement runs from wherever the car stood before the scene.
        if (!snap && !jump && mPlaced)
            mVehicle->SetVelocities(linearVelocity, angularVelocity);
    } else {
        mVehicle->Blend(position, rotation);
    }
    mPlaced = true;
    mPrevPosition = position;
    mPrevRotation = rotation;
    DriveControls(rotation);
    if (hard)
        mVehicle->AfterHardPlacement();
}

void CNISCarController::DriveControls(const bVector4& rotation)
{
    bVector3 m, b;
    if (mAnimation == nullptr || !mAnimation->SampleMeta(time, &m, &b))
        return;
    // Full lock at |x| = 1; with x = 0 only the counter-steer against a sideways slide.
    const float s0 = Clamp(m.x, -1.0f, 1.0f);
    const bVector3 side = Rotate(rotation, bVector3{1.0f, 0.0f, 0.0f});
    // Sideways speed becomes steering against the slide: 10 units per second along the side axis
    // gives -0.35, and the limit is full lock.
    const float slide = Clamp(-(linearVelocity.x * side.x + linearVelocity.y * side.y + linearVelocity.z * side.z) *
                                  0.035f,
                              -1.0f, 1.0f);
    const float sign = s0 > 0.0f ? 1.0f : s0 < 0.0f ? -1.0f : 0.0f;
    // Authored steering gradually takes over from the counter-steer. With x = 0.5 and slide =
    // -0.35 the result is -0.35 + 0.5 * 1.35 = 0.325; at x = 1 it is exactly 1.
    steeringOutput = slide + std::fabs(s0) * (sign - slide);
    mVehicle->SetControls(steeringOutput, 1.0f, Clamp(m.z, 0.0f, 1.0f), Clamp(b.z, 0.0f, 1.0f), 1.0f, false);
    mVehicle->SetSceneControl(Clamp(m.y, -1.0f, 1.0f) * 100.0f);
    const bVector3 forward = Rotate(rotation, bVector3{0.0f, 0.0f, 1.0f});
    float speed = linearVelocity.x * forward.x + linearVelocity.y * forward.y + linearVelocity.z * forward.z;
    // Very small speeds are passed on as a standstill.
    if (std::fabs(speed) < 0.01f)
        speed = 0.0f;
    mVehicle->SetChassisSpeed(speed, 1);
    mVehicle->SetAttachmentValues(Clamp(b.x, 0.0f, 1.0f) * 100.0f, Clamp(b.y, 0.0f, 1.0f) * 100.0f);
}

void CNISCarController::Release()
{
    if (mVehicle != nullptr) {
        mVehicle->SetTransmissionMode(0);
        mVehicle->SetSceneControl(0.0f);
        // ComputeVelocities samples around the controller's clock, so the clock must be moved
        // first. If sampling fails, the velocities of the last step are handed over.
        time = releaseTime;
        ComputeVelocities(0.0f, mPrevPosition, mPrevRotation, true);
        mVehicle->SetVelocities(linearVelocity, angularVelocity);
        mVehicle->CancelForces();
        mVehicle->ResetBlend();
    }
    // With the pointers gone, a second Release touches no vehicle, and later clock changes no
    // longer drive the car.
    mVehicle = nullptr;
    mAnimation = nullptr;
}

bool CNISCarController::AnimatesAudio() const
{
    bVector3 audio, audioB;
    return mAnimation != nullptr && mAnimation->SampleAudio(time, &audio, &audioB);
}

bool CNISCarController::GetAudioChannels(float out[5]) const
{
    if (mVehicle == nullptr || !mVehicle->IsReady())
        return false;
    bVector3 audio{0.0f, 0.0f, 0.0f}, audioB{0.0f, 0.0f, 0.0f};
    // Zeroed again on failure, since a sampler may have written part of its outputs. The result is
    // still true, so only AnimatesAudio tells silence from missing channels.
    if (mAnimation == nullptr || !mAnimation->SampleAudio(time, &audio, &audioB))
        audio = audioB = bVector3{0.0f, 0.0f, 0.0f};
    out[0] = audio.x;
    out[1] = audio.y;
    out[2] = audio.z;
    out[3] = audioB.x;
    out[4] = audioB.y;
    return true;
}
