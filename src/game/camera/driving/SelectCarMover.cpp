/*
 * Circles a camera around the point mBase + mOffset, described by pitch, yaw, distance and roll in
 * degrees. StartTransition eases the orbit to a new pose over a set time, while the rate setters
 * switch to manual control, where Update integrates the rates within the limits. A running
 * transition ignores the rate setters and ends in kSettled, which holds the pose. Whatever the
 * state, Update then builds the view from mOrbit and hands it to the camera, if there is one.
 */
#include "game/camera/driving/SelectCarMover.h"

#include "game/camera/spine/Camera.h"
#include "game/render/device/eMatrixHelpers.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSelectCarUnitsPerDegree = 182.04444f;
constexpr float kSelectCarPi = 3.14159265f;

SelectCarCameraMover::Context SelectCarNoContext()
{
    return {};
}

// The value among v - 360, v, v + 360 nearest `near`.
float SelectCarNearest(float v, float near)
{
    // Picks the equivalent angle that gives the shortest turn: 350 seen from 10 becomes -10. Only
    // one turn either way is tried.
    float best = v;
    for (float c : {v - 360.0f, v + 360.0f})
        if (std::fabs(c - near) < std::fabs(best - near))
            best = c;
    return best;
}

// Corrects by a single turn, so the input may be at most one turn outside 0 to 360; exactly 360 is
// kept.
float SelectCarWrap(float a)
{
    if (a > 360.0f)
        a -= 360.0f;
    else if (a < 0.0f)
        a += 360.0f;
    return a;
}

float SelectCarLerp(float a, float b, float l)
{
    return a * (1.0f - l) + b * l;
}

bVector3 SelectCarLerp(const bVector3& a, const bVector3& b, float l)
{
    return a * (1.0f - l) + b * l;
}

// Rotation of v about the unit axis by `radians` (Rodrigues).
bVector3 SelectCarRotate(const bVector3& v, const bVector3& axis, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    const float d = v.x * axis.x + v.y * axis.y + v.z * axis.z;
    const bVector3 cross{axis.y * v.z - axis.z * v.y, axis.z * v.x - axis.x * v.z, axis.x * v.y - axis.y * v.x};
    return v * c + cross * s + axis * (d * (1.0f - c));
}

} // namespace

// Can be replaced to supply the game's state. Update calls it without a test, so it must not be
// set to null.
SelectCarCameraMover::Context (*SelectCarCameraMover::ContextSource)() = SelectCarNoContext;

SelectCarCameraMover::SelectCarCameraMover(int view) : CameraMover(view, kSelectCar) {}

// The state is not changed: during a transition, the next Update overwrites these angles, distance
// and field of view from mStart and mEnd.
void SelectCarCameraMover::SetOrbit(const bVector3& pyd, float roll, float fieldOfView, const bVector3& lookAtOffset)
{
    mOrbit.pitch = pyd.x;
    mOrbit.yaw = pyd.y;
    mOrbit.distance = pyd.z;
    mOrbit.roll = roll;
    mOrbit.fieldOfView = fieldOfView;
    // The manual update eases the offset between the start and end offsets: both take the new one
    // so that it holds at once in every state.
    mOffset = mStartOffset = mEndOffset = lookAtOffset;
}

void SelectCarCameraMover::SetLimits(float yawMin, float yawMax, float pitchMin, float pitchMax)
{
    // Takes off one turn at most and leaves negative values alone. Yaw limits of 30 and 390 both
    // become 30, and equal yaw limits mean unlimited yaw in Update.
    auto reduce = [](float v) { return v > 360.0f ? v - 360.0f : v; };
    mOrbit.yawMin = reduce(yawMin);
    mOrbit.yawMax = reduce(yawMax);
    mOrbit.pitchMin = reduce(pitchMin);
    mOrbit.pitchMax = reduce(pitchMax);
}

void SelectCarCameraMover::StartTransition(const bVector3& pyd, float roll, float fieldOfView,
                                           const bVector3& lookAtOffset, float duration, float damping,
                                           int32_t halfCycles)
{
    mState = kTransition;
    mStart = mOrbit;
    mStartOffset = mOffset;
    mStartBase = mBase;
    // Starting from a copy carries over the orbit fields that have no parameter here, such as the
    // limits.
    mEnd = mStart;
    mEndOffset = lookAtOffset;
    mEndBase = mBase;
    // The end angles may fall outside 0 to 360 so that the blend takes the short way; Update wraps
    // yaw and roll afterwards.
    mEnd.pitch = SelectCarNearest(pyd.x, mStart.pitch);
    mEnd.yaw = SelectCarNearest(pyd.y, mStart.yaw);
    mEnd.distance = pyd.z;
    mEnd.roll = SelectCarNearest(roll, mStart.roll);
    mEnd.fieldOfView = fieldOfView;
    mElapsed = 0.0f;
    // Zero or less makes the next Update jump straight to the end pose and settle.
    mDuration = duration;
    mDamping = damping;
    mHalfCycles = halfCycles;
}

void SelectCarCameraMover::Snap()
{
    mStart.roll = mOrbit.roll;
    mEnd.roll = 0.0f;
    for (float c : {360.0f, -360.0f})
        if (std::fabs(c - mOrbit.roll) < std::fabs(mEnd.roll - mOrbit.roll))
            mEnd.roll = c;
    mStart.fieldOfView = mOrbit.fieldOfView;
    mEnd.fieldOfView = 45.0f;
    // Start and end are both the current offset, so the manual easing holds the look point where
    // it is and does not resume an older glide.
    mStartOffset = mOffset;
    mEndOffset = mOffset;
    mElapsed = 0.0f;
    mDuration = 0.555f;
    mZoomRate = mPitchRate = mYawRate = mFovRate = mRollRate = 0.0f;
}

void SelectCarCameraMover::SetZoomRate(float rate, bool snap)
{
    if (mState == kTransition)
        return;
    // Only the switch into manual control snaps. It has to come before the rate is stored, because
    // Snap zeroes all the rates.
    if (snap && mState != kManual)
        Snap();
    mState = kManual;
    mZoomRate = rate;
}

// In degrees per 1/60 s; Update stops the pitch at its limits.
void SelectCarCameraMover::SetPitchRate(float rate, bool snap)
{
    if (mState == kTransition)
        return;
    if (snap && mState != kManual)
        Snap();
    mState = kManual;
    mPitchRate = rate;
}

// Also in degrees per 1/60 s, but the yaw may run round freely when its limits are equal.
void SelectCarCameraMover::SetYawRate(float rate, bool snap)
{
    if (mState == kTransition)
        return;
    if (snap && mState != kManual)
        Snap();
    mState = kManual;
    mYawRate = rate;
}

float SelectCarCameraMover::EasedFactor(float u, float damping, int32_t halfCycles)
{
    const float u2 = u * u;
    // At u = 0 this is 0, and at u = 1 the cosine reaches a zero crossing, which gives 1. With no
    // damping and halfCycles 0, u = 0.5 gives 1 - cos(pi / 8), about 0.076. More half cycles make
    // the curve reach 1 sooner and swing about it; the clamp flattens the part above 1.
    const float l = 1.0f - std::exp(-damping * u2) * std::cos((float(halfCycles) + 0.5f) * u2 * kSelectCarPi);
    return std::clamp(l, 0.0f, 1.0f);
}

// Advances the clock as a side effect, so it must be called once per Update.
float SelectCarCameraMover::Eased(float dt)
{
    mElapsed += dt;
    const float u = mDuration > 0.0f && mElapsed < mDuration ? mElapsed / mDuration : 1.0f;
    // At u = 1 the factor is exactly 1 (the cosine term alone may leave a rounding residue).
    return u >= 1.0f ? 1.0f : EasedFactor(u, mDamping, mHalfCycles);
}

void SelectCarCameraMover::BuildOrbitMatrix(bMatrix4* view, bVector3* eye) const
{
    // M = Rz(yaw) Rx(pitch) T(0, 0, distance) with row vectors; the eye is the translation of M^-1.
    const float yaw = float(int(mOrbit.yaw * kSelectCarUnitsPerDegree)) * kCameraUnitsToRadians;
    // Angles are cut to whole 16-bit units before use, so the orbit moves in steps of about 0.0055
    // degrees.
    const float pitch = float(int(mOrbit.pitch * kSelectCarUnitsPerDegree)) * kCameraUnitsToRadians;
    bMatrix4 m;
    bIdentityMatrix(&m);
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Rz then Rx: rows of Rz * Rx.
    const float r[3][3] = {{cy, sy * cp, sy * sp}, {-sy, cy * cp, cy * sp}, {0.0f, -sp, cp}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.At(i, j) = r[i][j];
    m.At(3, 0) = 0.0f;
    m.At(3, 1) = 0.0f;
    m.At(3, 2) = mOrbit.distance;
    bMatrix4 inverse;
    eInvertRigidMatrix(&inverse, &m);
    const bVector3 lookAt = mBase + mOffset;
    // The eye's offset works out as -distance * (sin yaw * sin pitch, cos yaw * sin pitch, cos
    // pitch). At yaw 0, pitch 90 and distance 5 it is (0, -5, 0), level with the look point.
    const bVector3 e = lookAt + bVector3{inverse.At(3, 0), inverse.At(3, 1), inverse.At(3, 2)};
    bVector3 axis = lookAt - e;
    const float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    bVector3 up{0.0f, 0.0f, 1.0f};
    // At zero distance there is no line of sight to roll about, so up stays vertical and the
    // division is avoided.
    if (len > 0.0f) {
        axis = axis * (1.0f / len);
        up = SelectCarRotate(up, axis, mOrbit.roll * kSelectCarPi / 180.0f);
    }
    CameraLookAt(view, e, lookAt, up);
    if (eye != nullptr)
        *eye = e;
}

void SelectCarCameraMover::Update(float dt)
{
    if (mState == kManual) {
        // Rates are per 1/60 s, so f is 1 at 60 updates a second and 2 at 30.
        const float f = dt * 60.0f;
        const float l = Eased(dt);
        const float yaw = mOrbit.yaw + mYawRate * f;
        if (mOrbit.yawMax == mOrbit.yawMin) {
            mOrbit.yaw = yaw;
        } else {
            // Shifts a limit by a turn where needed so that the range encloses the current yaw.
            // With limits 300 to 60 and yaw 350, hi becomes 420, so a step to 370 passes and is
            // wrapped to 10 below; from yaw 10, lo becomes -60 instead.
            const float hi = mOrbit.yawMax < mOrbit.yaw ? mOrbit.yawMax + 360.0f : mOrbit.yawMax;
            const float lo = mOrbit.yawMin > mOrbit.yaw ? mOrbit.yawMin - 360.0f : mOrbit.yawMin;
            mOrbit.yaw = yaw > hi ? hi : std::max(yaw, lo);
        }
        const float pitch = mOrbit.pitch + mPitchRate * f;
        mOrbit.pitch = pitch > mOrbit.pitchMax ? mOrbit.pitchMax : (pitch < mOrbit.pitchMin ? mOrbit.pitchMin : pitch);
        mOrbit.distance += mZoomRate * 0.125f * f;
        mOrbit.fieldOfView += mFovRate * f;
        mOrbit.roll += mRollRate * f;
        mOffset = mStartOffset + (mEndOffset - mStartOffset) * l;
        mOrbit.yaw = SelectCarWrap(mOrbit.yaw);
    } else if (mState == kTransition) {
        const float l = Eased(dt);
        mOrbit.pitch = SelectCarLerp(mStart.pitch, mEnd.pitch, l);
        mOrbit.yaw = SelectCarWrap(SelectCarLerp(mStart.yaw, mEnd.yaw, l));
        mOrbit.distance = SelectCarLerp(mStart.distance, mEnd.distance, l);
        mOrbit.roll = SelectCarWrap(SelectCarLerp(mStart.roll, mEnd.roll, l));
        mOrbit.fieldOfView = SelectCarLerp(mStart.fieldOfView, mEnd.fieldOfView, l);
        mOffset = SelectCarLerp(mStartOffset, mEndOffset, l);
        // By now l was 1, so the orbit already holds the end pose exactly. The negated test also
        // covers a zero duration.
        if (!(mDuration > 0.0f && mElapsed < mDuration))
            mState = kSettled;
    }

    // The orbit has been advanced above even without a camera, so motion keeps time.
    if (mCamera == nullptr)
        return;
    bMatrix4 view;
    bVector3 eye;
    BuildOrbitMatrix(&view, &eye);
    const bVector3 lookAt = mBase + mOffset;
    if (!CameraFrozen) {
        const bVector3 d = eye - lookAt;
        mCamera->current.focalDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        mCamera->current.fieldOfView = uint16_t(int(mOrbit.fieldOfView * kSelectCarUnitsPerDegree));
    }
    const Context context = ContextSource();
    // Depth of field is touched only in this state; in others the camera keeps its values. A
    // setting of zero or less clears all four entries.
    if (context.gameFlowState == 6 && !CameraFrozen) {
        float* dof = mCamera->current.depthOfField;
        if (mOrbit.depthOfField > 0.0f) {
            dof[0] = dof[1] = mOrbit.depthOfField;
            dof[2] = 1.0f;
            dof[3] = 3.0f;
        } else {
            dof[0] = dof[1] = dof[2] = dof[3] = 0.0f;
        }
    }
    mCamera->SetCameraMatrix(view, dt);
}
