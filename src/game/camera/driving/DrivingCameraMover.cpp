/*
 * Turns the state of the car behind mAnchor into a view matrix on each Update. The averages smooth
 * velocity and acceleration, those values drive the lookups in mSettings, and the resulting pose
 * passes through the behaviours as a DCFrame before it becomes the targets of five followers.
 * Compose takes the follower values from the car's frame to world space, and the collision steps
 * then correct the matrix. mDirection closes a loop: BuildCameraFrame uses its value as the
 * forward axis, while the direction steps choose its next target.
 */
#include "game/camera/driving/DrivingCameraMover.h"

#include "game/camera/driving/CameraBehaviour.h"
#include "game/camera/driving/DriveCamWorld.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraServices.h"
#include "game/core/math/Curve.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kDegreesToUnits = 182.04444885253906f;

// Odd-symmetric and flat around zero, so gentle acceleration hardly registers while values near
// either end of the table's range count fully.
const float kDriveAccelResponse[7] = {-1.0f, -0.2f, -0.05f, 0.0f, 0.05f, 0.2f, 1.0f};

float DriveClamp(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bVector3 DriveRow(const bMatrix4& m, int row)
{
    return bVector3{m[row].x, m[row].y, m[row].z};
}

void DriveSetRow(bMatrix4* m, int row, const bVector3& v, float w)
{
    (*m)[row] = bVector4{v.x, v.y, v.z, w};
}

bVector3 DriveCross(const bVector3& a, const bVector3& b)
{
    bVector3 out;
    bCross(&out, &a, &b);
    return out;
}

bVector3 DriveNormalised(const bVector3& v)
{
    bVector3 out;
    bNormalize(&out, &v);
    return out;
}

// Degrees to 16-bit angle units, truncated toward zero, wrapped to 16 bits.
int16_t DriveDegreesToAngle(float degrees)
{
    const float units = degrees * kDegreesToUnits;
    // Written as a negated comparison so that NaN is rejected along with infinities and values too
    // big for int32_t, whose conversion would be undefined. In range, 270 degrees gives 49152
    // units, which the 16-bit wrap turns into -16384, the same angle as -90 degrees.
    if (!(std::fabs(units) < 2.0e9f))
        return 0;
    return int16_t(uint16_t(uint32_t(int32_t(units))));
}

float DriveAngleToRadians(int16_t angle)
{
    return float(angle) * kCameraUnitsToRadians;
}

// Sets a follower axis's value; the segment restarts when the value differs from the target.
void DriveSeedAxis(DC::Cubic1D* c, float value, float velocity)
{
    c->value = value;
    c->velocity = velocity;
    // A value already on its target leaves the segment state alone.
    if (value != c->target)
        c->state = 2;
}

void DriveSeed3(DC::Cubic3D* c, const bVector3& value, const bVector3& velocity)
{
    DriveSeedAxis(&c->x, value.x, velocity.x);
    DriveSeedAxis(&c->y, value.y, velocity.y);
    DriveSeedAxis(&c->z, value.z, velocity.z);
}

// One critically damped step of 1/60 s towards 0.
void DriveLagStep(DrivingCameraMover::Spring* s)
{
    // A zero smoothing time means no lag at all, and returning here also avoids the division
    // below.
    if (s->smoothTime == 0.0f) {
        s->value = 0.0f;
        return;
    }
    const float h = 1.0f / 60.0f;
    const float omega = 2.0f / s->smoothTime;
    const float x = omega * h;
    // The polynomial approximates exp(x), so k is roughly exp(-omega * h) without calling exp.
    // With smoothTime 0.5, omega is 4 and x is 0.0667, giving k of about 0.936; a value of 1 at
    // rest then drops to about 0.998 and picks up a velocity of about -0.25.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float temp = (s->velocity + omega * s->value) * h;
    s->velocity = (s->velocity - omega * temp) * k;
    s->value = (s->value + temp) * k;
}

uint32_t DriveKey(const char* name)
{
    return DriveCamKeys::Key(name);
}

} // namespace

DriveCamCorners& DriveCamCornerState()
{
    static DriveCamCorners state;
    return state;
}

DrivingCameraMover::DrivingCameraMover(int viewIndex, CameraAnchor* anchor, uint32_t cameraSetKey, int pov,
                                       bool allowBlend)
    : CameraMover(viewIndex, kDriving), mAnchor(anchor)
{
    mSnap = !allowBlend;
    // The clock runs at 4000 ticks per second (see the 0.00025 factors), so the car starts out as
    // if it had left the ground half a second ago, until an Update finds it grounded.
    mLastGroundTime = int32_t(CameraAI::Services().GameClock()) - 2000;
    // The default collection is bound first, then the car's own if it has one. Both must precede
    // SetPov, which looks up its camera reference through mCameraSet.
    DriveCamAttrib::BindWithDefault(mCameraSet, DriveCamKeys::kCarVisualsClass, 0);
    if (cameraSetKey != 0)
        DriveCamAttrib::BindWithDefault(mCameraSet, DriveCamKeys::kCarVisualsClass, cameraSetKey);
    mSettings.Bind(0);
    // mForcePov is still true here, so the settings are bound even when pov equals the initial
    // mPov of 0.
    SetPov(pov);
    mAccelerationAverage = new tAverage<bVector3>(15);
    mVelocityAverage = new tAverage<bVector3>(5);
    // Update runs the behaviours in this order, each working on the frame left by those before it.
    // The nine entries fill mBehaviours completely, so another one needs a larger array.
    mBehaviours[mBehaviourCount++] = new DCNos();
    mBehaviours[mBehaviourCount++] = new DCBraking();
    mBehaviours[mBehaviourCount++] = new DCGearChange();
    mBehaviours[mBehaviourCount++] = new DCFocusPull();
    mBehaviours[mBehaviourCount++] = new DCDrift();
    mBehaviours[mBehaviourCount++] = new DCVertigo();
    mBehaviours[mBehaviourCount++] = new DCDodgeCars();
    mBehaviours[mBehaviourCount++] = new DCLookAhead();
    mBehaviours[mBehaviourCount++] = new DCImpact();
    StartFromAnchor();
    ApplyCameraValues();
    // StartFromAnchor has put the current camera's eye, in the car's frame, into mEye, while no
    // Update has set a target yet. A gap above 50 is treated as too far to glide across, so the
    // first Update cuts even if blending was allowed.
    const bVector3 gap = mEye.Value() - bVector3{mEye.x.target, mEye.y.target, mEye.z.target};
    mSnap = !allowBlend || bLength(gap) > 50.0f;
    // A zero-length step produces a valid matrix at once. It needs the averages and behaviours
    // created above, since Update dereferences them.
    Update(0.0f);
}

DrivingCameraMover::~DrivingCameraMover()
{
    // Clears the depth of field values so they do not stay on the camera after this mover is gone.
    ApplyCameraValues();
    for (int i = 0; i < mBehaviourCount; ++i)
        delete mBehaviours[i];
    mBehaviourCount = 0;
    delete mAccelerationAverage;
    delete mVelocityAverage;
}

// Ownership stays with the mover; the pointer dies with it.
DCBehavior* DrivingCameraMover::GetBehaviour(int index) const
{
    return index >= 0 && index < mBehaviourCount ? mBehaviours[index] : nullptr;
}

void DrivingCameraMover::ApplyCameraValues()
{
    if (mCamera == nullptr || CameraFrozen)
        return;
    mCamera->current.depthOfField[0] = 0.0f;
    mCamera->current.depthOfField[1] = 0.0f;
}

void DrivingCameraMover::SetLookBack(bool on)
{
    // Compose mirrors the view in a single frame, so a change is announced as a cut. Repeating the
    // same value every frame requests nothing.
    if (on != mLookBack)
        CameraAI::Services().RequestCameraCut();
    mLookBack = on;
}

bool DrivingCameraMover::IsFirstPersonView() const
{
    return mSettings.firstPerson && !mLookBack;
}

bool DrivingCameraMover::IsOutsideView() const
{
    return !mSettings.firstPerson && !mSettings.showMirror;
}

// False in two cases: a view with showMirror set and firstPerson clear, and a first-person view
// while looking back.
bool DrivingCameraMover::ShowsAnchorCar() const
{
    return IsOutsideView() || IsFirstPersonView();
}

void DrivingCameraMover::SetPov(int pov)
{
    // Callers may pass the same view every frame; only a change, or the first call, gets past this
    // test.
    if (!mForcePov && pov == mPov)
        return;
    mForcePov = false;
    mPov = pov;
    // Tested both before and after the bind, because mSettings changes in between: either the
    // camera being left or the one being entered can ask for a cut.
    mSnap = mSnap || mSettings.snapOnSelect;
    BindCameraForPov(pov);
    const int layout = DriveCam().ViewLayoutMode();
    mSplitColumn = layout == 3 || layout == 5 ? 1 : 0;
    mSnap = mSnap || mSettings.snapOnSelect;
}

void DrivingCameraMover::BindCameraForPov(int pov)
{
    // This option redirects two views: 1 shares Pov0's camera, and 5 uses Pov5Alt.
    const bool option = DriveCam().DataInt(3016) != 0;
    static const uint32_t kPov0 = DriveKey("Pov0"), kPov1 = DriveKey("Pov1"), kPov2 = DriveKey("Pov2"),
                          kPov3 = DriveKey("Pov3"), kPov4 = DriveKey("Pov4"), kPov5 = DriveKey("Pov5"),
                          kPov5Alt = DriveKey("Pov5Alt"), kPov6 = DriveKey("Pov6"), kPov7 = DriveKey("Pov7"),
                          kPov8 = DriveKey("Pov8");
    uint32_t ref = 0;
    switch (pov) {
    case 0: ref = kPov0; break;
    case 1: ref = option ? kPov0 : kPov1; break;
    case 2: ref = kPov2; break;
    case 3: ref = kPov3; break;
    case 4: ref = kPov4; break;
    case 5: ref = option ? kPov5Alt : kPov5; break;
    case 6: ref = kPov6; break;
    case 7: ref = kPov7; break;
    case 8: ref = kPov8; break;
    default:
        // An unknown view is recorded as 2, which GetPov then reports, but its settings come from
        // key 0 and not from the Pov2 reference.
        mPov = 2;
        mSettings.Bind(0);
        return;
    }
    mSettings.Bind(DriveCamAttrib::Reference(mCameraSet, ref));
}

// Fields whose source pointer is null keep their DriveCamContext defaults.
DriveCamContext DrivingCameraMover::Context() const
{
    DriveCamContext c;
    c.speed = mSmoothedSpeed;
    if (mAccelerationAverage != nullptr)
        c.acceleration = mAccelerationAverage->GetAverage();
    if (mAnchor != nullptr) {
        c.forward = DriveRow(mAnchor->mOrientation, 0);
        c.gearEngaged = mAnchor->mGearEngaged;
    }
    c.column = mSplitColumn;
    return c;
}

// The context is rebuilt on every call, so a lookup sees the averages as they are at that moment.
// Update therefore records new samples before it evaluates anything.
float DrivingCameraMover::EvaluateRange(uint32_t nameKey) const
{
    return mSettings.EvaluateRange(nameKey, Context());
}

float DrivingCameraMover::EvaluateReaction(uint32_t nameKey) const
{
    return mSettings.EvaluateReaction(nameKey, Context());
}

float DrivingCameraMover::EvaluateCurve(uint32_t nameKey) const
{
    return mSettings.EvaluateCurve(nameKey, Context());
}

void DrivingCameraMover::BuildCameraFrame(bMatrix4* out) const
{
    bIdentityMatrix(out);
    if (mAnchor == nullptr)
        return;
    // Outside views follow the smoothed mDirection, so the car can turn within the picture before
    // the camera swings round. View 6 and the inside views are fixed to the car's own axes.
    if (IsOutsideView() && mPov != 6) {
        const bVector3 forward = DriveNormalised(mDirection.Value());
        // With forward (1, 0, 0) this gives side (0, 1, 0) and up (0, 0, 1). A vertical forward
        // would make the cross product vanish, so the direction must keep a horizontal part.
        const bVector3 side = DriveCross(bVector3{0.0f, 0.0f, 1.0f}, forward);
        const bVector3 up = DriveCross(forward, side);
        DriveSetRow(out, 0, forward, 0.0f);
        DriveSetRow(out, 1, side, 0.0f);
        DriveSetRow(out, 2, up, 0.0f);
    } else {
        const bMatrix4& o = mAnchor->mOrientation;
        // When the car is on its roof, side and up are both negated, a half turn about forward.
        // The frame stays upright and keeps its handedness; negating only one axis would mirror
        // it.
        const bool flip = o[2].z < 0.0f;
        DriveSetRow(out, 0, DriveRow(o, 0), 0.0f);
        DriveSetRow(out, 1, DriveRow(o, 1) * (flip ? -1.0f : 1.0f), 0.0f);
        DriveSetRow(out, 2, DriveRow(o, 2) * (flip ? -1.0f : 1.0f), 0.0f);
    }
    DriveSetRow(out, 3, mAnchor->mPosition, 1.0f);
}

void DrivingCameraMover::StartFromAnchor()
{
    if (mAnchor == nullptr)
        return;
    const bVector3 forward = DriveRow(mAnchor->mOrientation, 0);
    const float length = bLength(forward);
    // mPitch is measured from straight up, so level is pi/2. The clamp stops a rounding error just
    // past 1 from making acos return NaN.
    mPitch.value = length > 0.0f ? std::acos(DriveClamp(forward.z / length, -1.0f, 1.0f)) : 0.0f;
    mYaw.value = std::atan2(forward.y, forward.x);
    // The direction has to be seeded before BuildCameraFrame below, which reads its value in
    // outside views.
    DriveSeedAxis(&mDirection.x, forward.x, mDirection.x.velocity);
    DriveSeedAxis(&mDirection.y, forward.y, mDirection.y.velocity);
    DriveSeedAxis(&mDirection.z, forward.z, mDirection.z.velocity);
    mPivot = mAnchor->mPosition;
    mSmoothedSpeed = mAnchor->mSpeed;
    bMatrix4 frame, inverse;
    BuildCameraFrame(&frame);
    bInvertMatrix(&inverse, &frame);
    // Without a camera there is no current picture to blend from; direction, pivot and speed are
    // seeded by now, but fov, eye and look-at are left as they were.
    if (mCamera == nullptr)
        return;
    const CameraParams& now = mCamera->current;
    const CameraParams& rate = mCamera->rates;
    // The rate is read as signed so that a narrowing field of view counts as negative: a stored
    // 65526 means -10.
    DriveSeedAxis(&mFov, float(now.fieldOfView), float(int16_t(rate.fieldOfView)) * mSettings.fovDuration);
    bVector3 eye, look, eyeVelocity, lookVelocity;
    bTransformPoint(&now.position, &inverse, &eye);
    bTransformPoint(&now.target, &inverse, &look);
    // The followers work in the car's frame, so the car's own velocity is removed first. A camera
    // travelling exactly with the car starts with zero eye velocity.
    const bVector3 relEye = rate.position - mAnchor->mVelocity;
    const bVector3 relLook = rate.target - mAnchor->mVelocity;
    bRotateVector(&relEye, &inverse, &eyeVelocity);
    bRotateVector(&relLook, &inverse, &lookVelocity);
    DriveSeed3(&mEye, eye, eyeVelocity * mSettings.eyeDuration);
    DriveSeed3(&mLookAt, look, lookVelocity * mSettings.lookAtDuration);
}

void DrivingCameraMover::Reset()
{
    ApplyCameraValues();
    mFov.Snap();
    // StartFromAnchor reseeds the other followers below but not mUp, so this snap is what settles
    // it.
    mUp.Snap();
    mEye.Snap();
    mLookAt.Snap();
    mDirection.Snap();
    CameraAI::Services().RequestCameraCut();
    if (mCamera != nullptr)
        mCamera->ResetHistory();
    // For the next half second of updates, no samples enter the averages, and jiggle and vibration
    // stay off.
    mSettleTimer = 0.5f;
    mLag = Spring{};
    StartFromAnchor();
    for (int i = 0; i < mBehaviourCount; ++i)
        mBehaviours[i]->Reset();
}

void DrivingCameraMover::UpdateAverages()
{
    static const LinearTable table = LinearTable::Make(kDriveAccelResponse, 7, -50.0f, 50.0f);
    const bVector3& a = mAnchor->mAcceleration;
    const bVector3 m{table.Lookup(a.x), table.Lookup(a.y), table.Lookup(a.z)};
    const bVector3 average = mAccelerationAverage->GetAverage();
    const float r = bLength(average);
    // t is how far the new sample's length lies from the average, as a multiple of that average. A
    // near-zero average gives 0, which accepts the sample and avoids dividing by almost nothing.
    const float t = r > 0.0001f ? std::fabs(bLength(m) - r) / r : 0.0f;
    // Full weight up to t = 20, none from 50 on. An average of length 0.01 and a sample of length
    // 0.36 give t = 35 and w = 0.5, so a sudden spike is partly or wholly replaced by the average.
    const float w = 1.0f - (DriveClamp(t, 20.0f, 50.0f) - 20.0f) / 30.0f;
    mAccelerationAverage->Record(m * w + average * (1.0f - w));
    const bVector3 velocity = mVelocityAverage->GetAverage();
    // Velocity reuses the acceleration's weight, so a frame rejected as a spike does not disturb
    // the smoothed speed either.
    mVelocityAverage->Record(mAnchor->mVelocity * w + velocity * (1.0f - w));
    mSmoothedSpeed = bLength(mVelocityAverage->GetAverage());
}

namespace {

// Corner cycling of point of view 6: a new corner at each 10-second slot, never a blocked one.
void DriveCornerCycling(const CameraAnchor& anchor, int* lateral, int* longitudinal, int16_t* pan, float* slide)
{
    static const bVector3 kCorners[4] = {
        {-2.19f, -0.6f, 4.0f}, {2.19f, -0.6f, 4.0f}, {-2.19f, -0.6f, -4.0f}, {2.19f, -0.6f, -4.0f}};
    // Parallel to kCorners: corner c is tested at kCorners[c] and placed by kSigns[c], so the two
    // tables must change together.
    static const int kSigns[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    DriveCamCorners& s = DriveCamCornerState();
    DriveCamWorld& world = DriveCam();
    // A clock of 100000 ticks is 25 s and gives slot 2; 180000 ticks is 45 s and wraps to slot 0.
    // The initial lastSlot of -1 matches no slot, so the first call picks a corner.
    const int slot = int(uint32_t(float(world.FrameClock()) * 0.00025f / 10.0f) % 4u);
    if (slot == s.lastSlot) {
        // Within a slot the shot drifts by a fixed amount per call, not per second.
        s.pan = int16_t(s.pan - 4);
        s.slide += 0.001f;
    } else {
        bMatrix4 frame;
        if (!world.CarModelFrame(anchor.mWorldID, &frame)) {
            frame = anchor.mOrientation;
            frame[3] = bVector4{anchor.mPosition.x, anchor.mPosition.y, anchor.mPosition.z, 1.0f};
        }
        bool blocked[4];
        const int obstacles = world.ObstacleCount();
        for (int c = 0; c < 4; ++c) {
            bVector3 p;
            bTransformPoint(&kCorners[c], &frame, &p);
            DriveCamHit hit;
            // A corner is unusable if the segment from the car to it hits something, or if an
            // obstacle's centre lies within 2.5 of it.
            blocked[c] = world.CastSegment(3, 0, anchor.mPosition, p, &hit);
            for (int i = 0; i < obstacles && i < 256 && !blocked[c]; ++i) {
                DriveCamObstacle o;
                if (world.GetObstacle(i, &o)) {
                    const bVector3 centre = DriveRow(o.matrix, 3);
                    blocked[c] = bDistance(&centre, &p) < 2.5f;
                }
            }
        }
        // The search starts after the current corner and reaches the current one last, at k = 4.
        // If all four are blocked, s.corner is left unchanged.
        for (int k = 1; k <= 4; ++k) {
            const int c = (s.corner + k) % 4;
            if (!blocked[c]) {
                s.corner = c;
                break;
            }
        }
        s.pan = 0;
        s.slide = 0.0f;
        s.lastSlot = slot;
    }
    *lateral = -kSigns[s.corner][0];
    *longitudinal = kSigns[s.corner][1];
    *pan = s.pan;
    *slide = s.slide;
}

} // namespace

void DrivingCameraMover::DirectionStep(bool outside)
{
    const CameraAnchor& a = *mAnchor;
    const bVector3 forward = DriveRow(a.mOrientation, 0);
    if (!outside) {
        mDirection.SetTarget(forward.x, forward.y, forward.z);
        return;
    }
    mCurrentDirection = DriveNormalised(mDirection.Value());
    const bVector3 v = a.mVelocity;
    // backward compares the motion with the camera's direction, reversing with the car's nose.
    // When both hold, the direction keeps its old target so that backing up does not swing the
    // camera round, unless the last collision pass found the car hidden.
    const bool backward = bDot(mCurrentDirection, v) < 0.0f;
    const bool reversing = bDot(forward, v) < 0.0f;
    static const uint32_t kPivot = DriveKey("Pivot"), kTarget = DriveKey("TargetOffset");
    const float pivot = EvaluateCurve(kPivot);
    const bVector3 aim = a.mPosition + forward * EvaluateCurve(kTarget);
    if (backward && reversing && !mTargetBlocked) {
        mPivot = a.mPosition;
        return;
    }
    // The camera behaves like a trailer: this point lies pivot units behind the car's previous
    // position, and the yaw runs from it to the aim point. With direction (1, 0, 0), pivot 4, no
    // target offset and a car that moved from the origin to (0, 1, 0), the yaw is atan2(1, 4),
    // about 14 degrees.
    const bVector3 side = mPivot - mCurrentDirection * pivot;
    mYaw.value = std::atan2(aim.y - side.y, aim.x - side.x);
    if (!backward) {
        const bVector3 side2 = mPivot - mCurrentDirection * 4.25f;
        const bVector3 d = a.mPosition - side2;
        const float length = bLength(d);
        // The limits are 20 and 170 degrees from straight up, which keeps the direction off the
        // vertical where BuildCameraFrame has no side axis. With no distance to measure, the old
        // pitch stands.
        if (length > 0.0f)
            mPitch.value = DriveClamp(std::acos(DriveClamp(d.z / length, -1.0f, 1.0f)), 0.3490659f, 2.9670599f);
    }
    const float sp = std::sin(mPitch.value);
    mDirection.SetTarget(std::cos(mYaw.value) * sp, std::sin(mYaw.value) * sp, std::cos(mPitch.value));
    // Stored last, because the steps above need the position from the previous update.
    mPivot = a.mPosition;
}

void DrivingCameraMover::AlternateDirectionStep(bool outside)
{
    const CameraAnchor& a = *mAnchor;
    const bVector3 forward = DriveRow(a.mOrientation, 0);
    if (!outside || mPov == 6) {
        mDirection.SetTarget(forward.x, forward.y, forward.z);
        mDirection.Snap();
        return;
    }
    bVector3 v = mVelocityAverage->GetAverage();
    static const uint32_t kLock = DriveKey("DirectionLock");
    // The lock is a percentage that fades out below a speed of 1 and with barrier or object
    // impacts. At speed 0.5 with a value of 80 and no impact it is 0.4, so 40 percent of the
    // direction comes from the motion and the rest from the nose.
    const float lock = DriveClamp(mSmoothedSpeed, 0.0f, 1.0f) * EvaluateRange(kLock) * 0.01f *
                       DriveClamp(1.0f - a.mBarrierImpact, 0.0f, 1.0f) *
                       DriveClamp(1.0f - a.mObjectImpact, 0.0f, 1.0f);
    bVector3 dir = forward;
    if (lock > 0.0f) {
        const float along = bDot(forward, v);
        // Mirrors the part of the velocity that runs against the nose, so reversing does not turn
        // the view round: with the nose along x, (-10, 2) becomes (10, 2).
        if (along < 0.0f)
            v = v + forward * (-2.0f * along);
        v = DriveNormalised(v);
        dir = v * lock + forward * (1.0f - lock);
    }
    // Air time in seconds, halved, so the vertical part of the direction fades to nothing over two
    // seconds off the ground.
    const float flight = float(int32_t(CameraAI::Services().GameClock()) - mLastGroundTime) * 0.00025f * 0.5f;
    const float air = DriveClamp(1.0f - flight, 0.0f, 1.0f);
    // Steep noses are damped as well, and a verticalDirectionScale of 100 removes the vertical
    // part. After 1 s in the air with forward.z 0.5 and scale 0, the factor is 0.5 * 0.75 = 0.375.
    dir.z *= air * (1.0f - forward.z * forward.z) * (1.0f - mSettings.verticalDirectionScale * 0.01f);
    mDirection.SetTarget(dir.x, dir.y, dir.z);
    if (mSnap)
        mDirection.Snap();
}

void DrivingCameraMover::Compose(bMatrix4* out, bool outside, bool alternate) const
{
    // Looking back negates forward and side but not height, a half turn about the frame's up axis.
    // The followers themselves are untouched, so switching back needs no easing.
    const float s = mLookBack ? -1.0f : 1.0f;
    bVector3 up = mUp.Value();
    bVector3 eye = mEye.Value();
    bVector3 look = mLookAt.Value();
    eye.x *= s, eye.y *= s;
    look.x *= s, look.y *= s;
    bMatrix4 frame;
    BuildCameraFrame(&frame);
    bVector3 upWorld;
    if (outside) {
        const bVector3 n = DriveNormalised(up);
        bRotateVector(&n, &frame, &upWorld);
    } else {
        upWorld = DriveRow(mAnchor->mOrientation, 2);
    }
    bVector3 eyeWorld, lookWorld;
    bTransformPoint(&eye, &frame, &eyeWorld);
    bTransformPoint(&look, &frame, &lookWorld);
    if (outside && !alternate) {
        const bVector3 side = DriveRow(frame, 1);
        // Shifts the look point towards the side the nose points to, by 1.6 times the sine of its
        // angle to the camera: 0.8 at 30 degrees on level ground.
        const float k = 1.6f * bDot(DriveRow(mAnchor->mOrientation, 0), side);
        lookWorld = lookWorld + side * k;
    }
    CameraLookAt(out, eyeWorld, lookWorld, upWorld);
}

void DrivingCameraMover::Update(float dt)
{
    if (mAnchor == nullptr)
        return;
    CameraAI::IServices& services = CameraAI::Services();
    const bool alternate = mSettings.useAlternatePlacement || mCopsAndRobbers;
    if (mSettleTimer > 0.0f)
        mSettleTimer -= dt;
    if (mAnchor->mGrounded)
        mLastGroundTime = int32_t(services.GameClock());
    const bool outside = IsOutsideView();
    int lateral = 1, longitudinal = 1;
    int16_t pan = 0;
    float slide = 0.0f;
    if (mPov == 6)
        DriveCornerCycling(*mAnchor, &lateral, &longitudinal, &pan, &slide);
    if (mSettleTimer <= 0.0f)
        UpdateAverages();

    static const uint32_t kFov = DriveKey("Fov"), kPosition = DriveKey("Position"), kHeight = DriveKey("Height"),
                          kPitch = DriveKey("Pitch"), kTilt = DriveKey("Tilt"),
                          kDirectionDuration = DriveKey("DirectionDuration");
    // Both signs are 1 except in view 6, where they move the eye to the chosen corner.
    const float A = float(lateral), B = float(longitudinal);
    DCFrame f;
    f.dt = dt;
    f.outside = outside;
    f.lookBack = mLookBack;
    f.camera = &mSettings;
    f.anchor = mAnchor;
    f.acceleration = mAccelerationAverage->GetAverage();
    f.fov = DriveDegreesToAngle(EvaluateReaction(kFov));
    const float sideOffset = mSettings.sideOffset + (alternate ? 0.0f : slide);
    f.eye = bVector3{-EvaluateReaction(kPosition) * B, -sideOffset * A, EvaluateReaction(kHeight)};
    // B also flips the sign of eye.x, so the product tp * eye.x below is the same for front and
    // rear corners. For an eye 6 behind, 2 high and pitched 10 degrees, the look point at the car
    // is about 0.94 high.
    const float tp = std::tan(DriveAngleToRadians(DriveDegreesToAngle(EvaluateReaction(kPitch)))) * B;
    const int16_t yaw = int16_t(uint16_t((alternate ? 0 : int32_t(pan)) + int32_t(DriveDegreesToAngle(mSettings.yawOffset))));
    const float ty = std::tan(DriveAngleToRadians(yaw)) * B * A;
    if (outside)
        f.lookAt = bVector3{0.0f, f.eye.y - ty * f.eye.x, f.eye.z + tp * f.eye.x};
    else
        f.lookAt = bVector3{f.eye.x + 1.0f, f.eye.y - ty, f.eye.z - tp};
    // A tilt of 45 gives (0, 1, 1), a lean of exactly 45 degrees; values between are scaled
    // linearly, not by tangent. The vector is normalised before it becomes a target.
    f.up = alternate ? bVector3{0.0f, EvaluateReaction(kTilt) * A / 45.0f, 1.0f} : bVector3{0.0f, 0.0f, 1.0f};
    f.extraDuration = 0.0f;
    // The behaviours must run before the durations and targets below are taken from f.
    for (int i = 0; i < mBehaviourCount; ++i)
        mBehaviours[i]->Update(f);
    float extra = f.extraDuration;
    if (!alternate) {
        // mLag.value is set from outside through SetLagImpulse. It lengthens the followers'
        // durations and dies away here, so the camera falls behind and then catches up.
        DriveLagStep(&mLag);
        extra += mLag.value;
    }

    mFov.SetDuration(extra + mSettings.fovDuration);
    mUp.SetDuration(extra + mSettings.upDuration);
    mEye.SetDuration(extra + mSettings.eyeDuration);
    mLookAt.SetDuration(extra + mSettings.lookAtDuration);
    mDirection.SetDuration(extra + EvaluateRange(kDirectionDuration));
    // Unsigned, to match the range in which StartFromAnchor seeds the follower.
    mFov.SetTarget(float(uint16_t(f.fov)));
    const bVector3 up = DriveNormalised(f.up);
    mUp.SetTarget(up.x, up.y, up.z);
    mEye.SetTarget(f.eye.x, f.eye.y, f.eye.z);
    mLookAt.SetTarget(f.lookAt.x, f.lookAt.y, f.lookAt.z);
    if (alternate)
        AlternateDirectionStep(outside);
    else
        DirectionStep(outside);
    // Snapping must follow the SetTarget calls, so that the followers land on this frame's targets
    // and not the previous ones.
    if (mSnap) {
        mFov.Snap();
        mUp.Snap();
        mEye.Snap();
        mLookAt.Snap();
        mDirection.Snap();
        CameraAI::Services().RequestCameraCut();
    }
    mFov.Update(dt);
    mUp.Update(dt);
    mEye.Update(dt);
    mLookAt.Update(dt);
    mDirection.Update(dt);

    bMatrix4 m;
    Compose(&m, outside, alternate);
    const bool paused = services.IsGameplayPaused();
    if (mSettleTimer <= 0.0f) {
        if (!paused) {
            services.ApplyViewJiggle(mViewIndex, &m);
            ApplyVibration(&m);
        }
        // Collision comes after jiggle and vibration, so their offsets are corrected too.
        // mTargetBlocked is read by the next update's DirectionStep.
        if (outside) {
            mTargetBlocked = KeepTargetVisible(&m, mAnchor->mPosition, !paused, true);
            PushOutOfObstacles(&m, mAnchor->mPosition, mVelocityAverage->GetAverage(), !paused, true);
        }
    } else if (outside) {
        // While settling the eye is still kept out of the ground and the avoided bodies, but it is
        // moved only when it is actually blocked or inside (never for the smoothing alone).
        mTargetBlocked = KeepTargetVisible(&m, mAnchor->mPosition, false, true);
        PushOutOfObstacles(&m, mAnchor->mPosition, mVelocityAverage->GetAverage(), false, true);
    }
    if (mCamera != nullptr && !CameraFrozen)
        mCamera->current.fieldOfView = uint16_t(int32_t(mFov.value));
    if (mCamera != nullptr)
        mCamera->SetCameraMatrix(m, dt);
    mLastMatrix = m;
    // An update without an anchor returns before this line, so a requested cut stays pending until
    // one is actually drawn.
    mSnap = false;
}
