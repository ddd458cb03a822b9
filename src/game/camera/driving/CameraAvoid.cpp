// Collision corrections of a finished view matrix: keep the followed car in sight and the eye above
// the ground (KeepTargetVisible), and lift the eye out of nearby bodies' domed boxes with a
// compensating tilt (PushOutOfObstacles). View matrices map world to view space (z forward,
// y down); column 0 of the rotation is the view's right axis, column 1 its down axis, column 2 its
// line of sight.
#include "game/camera/driving/CameraAvoid.h"

#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraServices.h"
#include "game/camera/spine/CameraSmoothing.h"
#include "game/world/WCollider.h"

#include <algorithm>
#include <cmath>

namespace {

float gAvoidLastGround = 0.0f;

bVector3 AvoidColumn(const bMatrix4& m, int c)
{
    return bVector3{m.At(0, c), m.At(1, c), m.At(2, c)};
}

// The matrix maps world to view, so the eye is not stored in it directly; it is the translation
// row of the inverse.
bVector3 AvoidEye(const bMatrix4& m)
{
    bMatrix4 inverse;
    bInvertRigidMatrix(&inverse, &m);
    return bVector3{inverse[3].x, inverse[3].y, inverse[3].z};
}

bVector3 AvoidUnit(const bVector3& v)
{
    bVector3 out;
    bNormalize(&out, &v);
    return out;
}

bVector3 AvoidRow(const bMatrix4& m, int r)
{
    return bVector3{m[r].x, m[r].y, m[r].z};
}

// Look-at matrix from `eye` along `forward` with `up`.
void AvoidLookAlong(bMatrix4* m, const bVector3& eye, const bVector3& forward, const bVector3& up)
{
    CameraLookAt(m, eye, eye + forward, up);
}

} // namespace

float CameraAvoidLastGroundHeight()
{
    return gAvoidLastGround;
}

void SetCameraAvoidLastGroundHeight(float height)
{
    gAvoidLastGround = height;
}

// Aims from `eye` so that `point` lands at the screen ratios sx = x/z and sy = y/z instead of in
// the centre. It first looks straight at the point, shifts the aim the opposite way in that view,
// and looks at the shifted place. With the point 10 ahead and sx 0.1 the aim moves 1 to the left,
// which leaves the point 0.1 to the right.
void CameraMover::Reaim(bMatrix4* m, const bVector3& eye, const bVector3& point, float sx, float sy)
{
    // Taken from the old matrix before `m` is overwritten; column 1 points down, hence the sign.
    const bVector3 up = AvoidColumn(*m, 1) * -1.0f;
    bMatrix4 look;
    CameraLookAt(&look, eye, point, up);
    bVector3 q;
    bTransformPoint(&point, &look, &q);
    q.x -= sx * q.z;
    q.y -= sy * q.z;
    bMatrix4 inverse;
    bInvertRigidMatrix(&inverse, &look);
    bVector3 shifted;
    bTransformPoint(&q, &inverse, &shifted);
    CameraLookAt(m, eye, shifted, up);
}

// Works on a local eye and writes `m` near the end. The result says whether something obstructed
// the view or the eye was clamped to the ground, not whether `m` changed: with allowMove the
// matrix may be rewritten while the result is false.
bool CameraMover::KeepTargetVisible(bMatrix4* m, const bVector3& target, bool allowMove, bool reaim)
{
    DriveCamWorld& world = DriveCam();
    bVector3 eye = AvoidEye(*m);
    const bVector3 toTarget = target - eye;
    const float distance = bLength(toTarget);
    const bVector3 middle = (eye + target) * 0.5f;
    // A sphere round the midpoint that reaches half a unit past both ends: a distance of 6 gives
    // 3.5. The cap of 24.9 takes over from a distance of 48.8.
    const float radius = std::min((distance + 1.0f) * 0.5f, 24.9f);
    if (mCollider != nullptr) // the collider works in simulation axes (x, y, z) = render (-y, z, x)
        mCollider->Update(bVector3{-middle.y, middle.z, middle.x}, radius);
    world.Gather(middle, radius);

    // Line of sight: two casts from the target back past the eye, each swung out sideways.
    bool blocked = false;
    // A target on top of the eye has no direction, and dividing by the distance would fail.
    if (distance >= 0.001f) {
        // 182.04 is 65536 / 360, the angle units per degree. A field of view of 70 degrees or less
        // gives a factor of 1, and 105 or more gives 1.5, so wider views are probed further out to
        // the sides.
        const float fovDegrees = mCamera != nullptr ? float(mCamera->current.fieldOfView) / 182.04444885253906f : 70.0f;
        const float a = std::clamp(fovDegrees / 70.0f, 1.0f, 1.5f);
        const bVector3 dir = toTarget * (1.0f / distance);
        bVector3 side;
        const bVector3 vertical{0.0f, 0.0f, 1.0f};
        bCross(&side, &vertical, &dir);
        // The swing grows with the distance, so its angle stays the same: for a level view at
        // factor 1 the sideways part is 0.44 of the distance, about 24 degrees.
        const float h = a * 2.2f * distance / 5.0f;
        float largest = 0.0f;
        for (int k = 0; k < 2; ++k) {
            const bVector3 n = AvoidUnit(k == 0 ? toTarget + side * h : toTarget - side * h);
            // The cast ends 0.45 behind the eye, so a surface just behind the camera already
            // pushes it.
            const bVector3 start = eye - n * 0.45f;
            DriveCamHit hit;
            const bool hitSomething = world.CastSegment(2, 128, target, start, &hit);
            if (hitSomething) {
                // The push is the length of the cast beyond the hit, enlarged for grazing
                // surfaces. With 6 to the start and 4 to the hit it is 2 for a face met squarely
                // and up to 3.2 for one nearly parallel to the view.
                const float kk = (1.0f - std::fabs(bDot(hit.normal, dir))) * 0.6f;
                const float push = (bLength(target - start) - bLength(target - hit.point)) * (kk + 1.0f);
                largest = std::max(largest, push);
            }
            if (k == 1)
                blocked = hitSomething;
        }
        // Moves halfway from the stored average to the new push, and the next line stores that
        // same value. From 0, a steady push of 2 gives 1, then 1.5, then 1.75. The step is per
        // call and does not depend on frame time.
        const float t = (mLineOfSightAverage + largest) * 0.5f;
        mLineOfSightAverage = largest - t + mLineOfSightAverage;
        if (t > 0.0f)
            eye = eye + dir * t;
        else
            mLineOfSightAverage = 0.0f;
    }

    // The ground under the eye.
    const bool limit = world.GroundLimit(mViewIndex);
    const float u = mKind == kSelectCar ? 3.5f : 0.5f;
    // An eye lower than the target plus the margin is probed from that higher level, unless the
    // ground limit is on. With the target at 10, a margin of 0.5 and the eye at 8, the probe
    // starts at 10.5.
    const float probeZ = (limit || target.z + u <= eye.z) ? eye.z : target.z + u;
    float ground = 0.0f;
    if (world.GroundFaceHeight(bVector3{eye.x, eye.y, probeZ}, &ground)) {
        gAvoidLastGround = ground;
        // Keeps the eye at least 0.25 above the ground and, under the limit, at most 4.5 above it:
        // ground at 3 allows 3.25 to 7.5.
        if (ground + 0.25f > eye.z) {
            eye.z = ground + 0.25f;
            blocked = true;
        }
        if (limit && eye.z > ground + 4.5f) {
            eye.z = ground + 4.5f;
            blocked = true;
        }
    } else if (mKind == kSelectCar) {
        float found = 0.0f;
        if (CameraAI::Services().GroundHeightNear(eye, &found)) {
            gAvoidLastGround = found;
            if (eye.z < found + 0.5f) {
                eye.z = found + 0.5f;
                blocked = true;
            }
        }
    }

    // Without a block or permission to move, the averaged pull on the local eye is discarded and
    // `m` stays as it came in.
    if (!blocked && !allowMove)
        return false;
    // This branch moves the eye and keeps the line of sight; the other one turns the view so that
    // the target keeps its old place on screen.
    if (reaim) {
        AvoidLookAlong(m, eye, AvoidColumn(*m, 2), AvoidColumn(*m, 1) * -1.0f);
    } else {
        bVector3 q;
        bTransformPoint(&target, m, &q);
        // A target at or behind the eye plane has no usable screen ratio, and the division below
        // needs a positive depth.
        if (q.z <= 0.0f)
            return false;
        Reaim(m, eye, target, q.x / q.z, q.y / q.z);
    }
    return blocked;
}

float CameraAvoidObstacleDepth(const bVector3& eye, float margin)
{
    DriveCamWorld& world = DriveCam();
    const int count = std::min(world.ObstacleCount(), 256);
    for (int i = 0; i < count; ++i) {
        DriveCamObstacle o;
        if (!world.GetObstacle(i, &o))
            continue;
        // Half-extent z runs along row 0, x along row 1 and y along row 2. The order has to match
        // the axes used below.
        const float A = o.halfExtents.z + margin, B = o.halfExtents.x + margin, H = o.halfExtents.y + margin;
        const bVector3 centre = AvoidRow(o.matrix, 3);
        const bVector3 d = eye - centre;
        // A cheap test by bounding circle and height before the exact one.
        if (!(A * A + B * B > d.x * d.x + d.y * d.y && 2.0f * H > std::fabs(d.z)))
            continue;
        const bVector3 along = AvoidRow(o.matrix, 0), across = AvoidRow(o.matrix, 1), up = AvoidRow(o.matrix, 2);
        const float x = bDot(d, along), y = bDot(d, across), z = bDot(d, up);
        const float xa = x / A, yb = y / B;
        // The fourth powers describe a box with rounded corners; D is below 1 inside its outline.
        // The dome is H high at the centre and falls towards the edge: at nine tenths of the
        // length D is 0.656 and the top is about 0.77 H.
        const float D = xa * xa * xa * xa + yb * yb * yb * yb;
        if (!(D < 1.0f))
            continue;
        const float top = H * std::pow(1.0f - D, 0.25f);
        if (top <= z)
            continue;
        const bVector3 topPoint = centre + along * x + across * y + up * top;
        const float depth = topPoint.z - eye.z;
        // A depth beyond the box's horizontal diagonal is reported as 0. The search ends at the
        // first body that contains the eye, so the caller repeats it after each lift.
        return depth > std::sqrt(A * A + B * B) ? 0.0f : depth;
    }
    return 0.0f;
}

bool CameraMover::PushOutOfObstacles(bMatrix4* m, const bVector3& target, const bVector3& velocity, bool allowMove,
                                     bool smoothed)
{
    const float margin = (mKind == kSelectCar || mKind == kUserIce || mKind == 21) ? 0.5f : 0.8f;
    bVector3 eye = AvoidEye(*m);
    const float z0 = eye.z;
    bool moved = false;
    // Lifting the eye out of one body can put it inside another, so the test repeats; 16 rounds
    // bound the work if the bodies keep passing it on.
    for (int i = 0; i < 16; ++i) {
        const float depth = CameraAvoidObstacleDepth(eye, margin);
        if (!(depth > 0.0f))
            break;
        eye.z += depth;
        moved = true;
    }
    float raise = eye.z - z0;
    // A parked car whose camera has not turned holds the last raise, even once the body has
    // left; the reset of a zero raise would undo that hold, so it applies only when not parked.
    const bVector3 right = AvoidColumn(*m, 0);
    // The right axis is compared with that of the previous call; 0.9 allows a turn of about 26
    // degrees between calls.
    const bool parked =
        std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y) < 1.0f && bDot(right, mPreviousRight) > 0.9f;
    if (raise == 0.0f && !parked) {
        mLastRaise = 0.0f;
        mPushOutAverage = 0.0f;
    }
    if (parked)
        raise = std::max(raise, mLastRaise);
    mPreviousRight = right;
    mLastRaise = raise;
    float applied;
    if (smoothed) {
        // A falling raise is eased down, while a rising one applies at once, because easing it
        // would leave the eye inside the body for some frames.
        if (raise < mSmoothedRaise && mSmoothedRaise > 0.001f) {
            SmoothCD(&mSmoothedRaise, &mRaiseVelocity, raise, mRaiseSmoothTime);
        } else {
            mRaiseVelocity = 0.0f;
            mRaiseSmoothTime = 1.0f / 15.0f;
            mSmoothedRaise = raise;
        }
        applied = mSmoothedRaise;
    } else {
        // Same halving average as for the line of sight: a raise of 0.8 from rest gives 0.4, then
        // 0.6.
        const float r = (mPushOutAverage + raise) * 0.5f;
        mPushOutAverage = raise - r + mPushOutAverage;
        applied = r;
    }
    // Replaces the full lift of the loop with the smoothed one, measured from the original height.
    eye.z = z0 + applied;
    if (applied < 0.001f && !allowMove)
        return moved;
    bVector3 q;
    bTransformPoint(&target, m, &q);
    if (q.z <= 0.0f)
        return moved;
    if (smoothed) {
        // Ten degrees of downward tilt per unit of raise, at most ten: a raise of 0.3 tilts by 3
        // degrees. It keeps the car in view as the eye goes up.
        const float tilt = applied > 0.0f ? std::min(applied * 10.0f, 10.0f) * 0.017453292f : 0.0f;
        const bVector3 forward = AvoidColumn(*m, 2);
        const bVector3 up = AvoidColumn(*m, 1) * -1.0f;
        const bVector3 tilted = forward * std::cos(tilt) - up * std::sin(tilt);
        AvoidLookAlong(m, eye, tilted, up);
    } else {
        Reaim(m, eye, target, q.x / q.z, q.y / q.z);
    }
    return moved;
}
