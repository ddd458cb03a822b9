/*
 * Turns queued pad actions into camera movement for a free-flying camera and for an orbit around
 * the watched vehicle. An Update first drains the action queue into speeds and turn rates, which
 * hold from frame to frame until a later action replaces them. It then integrates these over dt
 * into the eye and look-at points, which are namespace variables and so outlive the mover that set
 * them. Last it builds a z-up look-at matrix and passes it to the camera, unless there is no
 * camera or CameraFrozen is set. Vehicle data and car placement come through the installed
 * services object.
 */
#include "game/camera/driving/DebugCamMovers.h"

#include "game/camera/spine/Camera.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bAngle.h"
#include "game/input/ActionQueue.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace DebugCam {

bVector3 WorldEye{0.0f, 0.0f, 0.0f}, WorldLookAt{0.0f, 0.0f, 0.0f};
bVector3 CarEye{0.0f, 0.0f, 0.0f}, CarLookAt{0.0f, 0.0f, 0.0f};
bool Turbo = false, SuperTurbo = false;

namespace {
IServices gNeutralDebugCam;
IServices* gDebugCam = &gNeutralDebugCam;

constexpr float kDebugCamResponse[5][2] = {{0.0f, 0.0f}, {0.3f, 0.03f}, {0.6f, 0.15f}, {0.9f, 0.4f}, {1.0f, 1.0f}};
} // namespace

IServices& Services()
{
    return *gDebugCam;
}

IServices* InstallServices(IServices* services)
{
    // The neutral object is reported as null, so passing the returned pointer back to
    // InstallServices restores the earlier state in either case.
    IServices* previous = gDebugCam == &gNeutralDebugCam ? nullptr : gDebugCam;
    gDebugCam = services != nullptr ? services : &gNeutralDebugCam;
    return previous;
}

// Interpolates linearly between the table's points, which keeps small stick movements fine. For
// example 0.45 lies halfway between 0.3 and 0.6 and gives 0.03 + 0.12 * 0.5 = 0.09; values outside
// 0..1 are held at the ends.
float InputResponse(float v)
{
    if (!(v > kDebugCamResponse[0][0]))
        return kDebugCamResponse[0][1]; // also NaN
    if (v >= kDebugCamResponse[4][0])
        return kDebugCamResponse[4][1];
    for (int i = 0; i < 4; ++i) {
        const float x0 = kDebugCamResponse[i][0], x1 = kDebugCamResponse[i + 1][0];
        if (v >= x0 && v < x1) {
            const float y0 = kDebugCamResponse[i][1], y1 = kDebugCamResponse[i + 1][1];
            return y0 + (y1 - y0) * (v - x0) / (x1 - x0);
        }
    }
    return kDebugCamResponse[4][1];
}

float SpeedMultiplier()
{
    return SuperTurbo ? 7.16f : (Turbo ? 3.06f : 1.0f);
}

} // namespace DebugCam

// ---- shared input ----

DebugCameraMover::DebugCameraMover(int view, int port, const char* name) : CameraMover(view, kDebug), mPort(port)
{
    if (mCamera != nullptr) {
        mSavedNearClip = mCamera->current.nearClip;
        mCamera->current.nearClip = 0.5f;
    }
    // Without the queue's memory the mover runs without input.
    mQueue = new (std::nothrow) ActionQueue(port, Attrib::StringToKey("debug"), name, false);
}

DebugCameraMover::~DebugCameraMover()
{
    if (mQueue != nullptr) {
        if (mCamera != nullptr)
            mCamera->current.nearClip = mSavedNearClip;
        delete mQueue;
        mQueue = nullptr;
    }
}

// The loop takes at most kCapacity actions, so a call ends even if the queue never reports empty.
// Opposite directions write the same field, so the later action wins, and a value of 0 for either
// one stops the movement.
void DebugCameraMover::ReadInput(bool world)
{
    if (mQueue == nullptr)
        return;
    for (int guard = 0; guard < ActionQueue::kCapacity && !mQueue->IsEmpty(); ++guard) {
        // The value and action are copied out before PopAction, because the peeked pointer refers
        // to the entry being removed.
        const QueuedAction* queued = mQueue->PeekAction();
        const float v = DebugCam::InputResponse(queued != nullptr ? queued->value : 0.0f);
        const ActionID action = queued != nullptr ? queued->action : NULL_ACTION;
        mQueue->PopAction();
        switch (action) {
        case DEBUGACTION_MOVE_UP: mVerticalSpeed = 10.0f * v; break;
        case DEBUGACTION_MOVE_DOWN: mVerticalSpeed = -10.0f * v; break;
        case DEBUGACTION_MOVE_FORWARD: mViewSpeed = 20.0f * v; break;
        case DEBUGACTION_MOVE_BACK: mViewSpeed = -20.0f * v; break;
        // Rates are 16-bit angle units per second for the world camera, 65536 to a full turn; full
        // deflection is 20000, about 110 degrees per second, and fits an int16_t.
        case DEBUGACTION_LOOK_UP:
        case DEBUGACTION_LOOK_D_UP: mPitchRate = int16_t(int(-20000.0f * v)); break;
        case DEBUGACTION_LOOK_DOWN:
        case DEBUGACTION_LOOK_D_DOWN: mPitchRate = int16_t(int(20000.0f * v)); break;
        case DEBUGACTION_LOOK_LEFT:
        case DEBUGACTION_LOOK_D_LEFT: mYawRate = int16_t(int(20000.0f * v)); break;
        case DEBUGACTION_LOOK_RIGHT:
        case DEBUGACTION_LOOK_D_RIGHT: mYawRate = int16_t(int(-20000.0f * v)); break;
        default:
            if (!world)
                break;
            switch (action) {
            case DEBUGACTION_MOVE_LEFT:
            case DEBUGACTION_MOVE_D_LEFT: mStrafeSpeed = 20.0f * v; break;
            case DEBUGACTION_MOVE_RIGHT:
            case DEBUGACTION_MOVE_D_RIGHT: mStrafeSpeed = -20.0f * v; break;
            case DEBUGACTION_MOVE_D_FORWARD: mLevelSpeed = -20.0f * v; break;
            case DEBUGACTION_MOVE_D_BACK: mLevelSpeed = 20.0f * v; break;
            case DEBUGACTION_TURBO: DebugCam::Turbo = v != 0.0f; break;
            case DEBUGACTION_SUPER_TURBO: DebugCam::SuperTurbo = v != 0.0f; break;
            case DEBUGACTION_DROPCAR:
                if (mCamera != nullptr)
                    DebugCam::Services().DropPlayerCar(mCamera->current.position);
                break;
            default: break;
            }
            break;
        }
    }
}

// ---- the free-flying world camera ----

DebugWorldCameraMover::DebugWorldCameraMover(int view, const bVector3& eye, const bVector3& lookAt, int port)
    : DebugCameraMover(view, port, "DebugWorld")
{
    // The boost flags are program-wide, so a boost left on by an earlier world camera would
    // otherwise carry over.
    DebugCam::Turbo = false;
    DebugCam::SuperTurbo = false;
    DebugCam::WorldEye = eye;
    DebugCam::WorldLookAt = lookAt;
}

void DebugWorldCameraMover::Update(float dt)
{
    ReadInput(true);
    using DebugCam::WorldEye;
    using DebugCam::WorldLookAt;
    const float mult = DebugCam::SpeedMultiplier();
    const bVector3 d = WorldLookAt - WorldEye;
    int yaw = bATan2Fixed(int(d.x * 65536.0f), int(d.y * 65536.0f));
    // Turning, tilting or rising rebuilds the look-at point 20 units from the eye along the yaw
    // and pitch. Rising needs this too, since moving the eye alone would tilt the view.
    if (mYawRate != 0 || mPitchRate != 0 || mVerticalSpeed != 0.0f) {
        yaw = (yaw + int(float(mYawRate) * dt)) & 0xFFFF;
        const float horizontal = std::sqrt(d.x * d.x + d.y * d.y);
        int pitch = (bATan2Fixed(int(horizontal * 65536.0f), int(d.z * 65536.0f)) + int(float(mPitchRate) * dt)) & 0xFFFF;
        // Pitch stops 10 units short of straight up (16384) and straight down (49152): 16600
        // becomes 16374 and 49000 becomes 49162. A vertical view would be parallel to the up
        // vector given to CameraLookAt and leave the roll undefined.
        if (pitch >= 16375 && pitch <= 32767)
            pitch = 16374;
        else if (pitch >= 32768 && pitch <= 49161)
            pitch = 49162;
        WorldEye.z += mVerticalSpeed * mult * dt;
        const float cp = bCos(pitch), sp = bSin(pitch);
        WorldLookAt = WorldEye + bVector3{cp * bCos(yaw), cp * bSin(yaw), sp} * 20.0f;
    }
    // This is the direction the camera holds before this update's matrix is set, so a turn made
    // above does not steer the move until a later update.
    const bVector3 direction = mCamera != nullptr ? mCamera->current.direction : bVector3{0.0f, 0.0f, 0.0f};
    // Level movement takes precedence over movement along the view. It drops the z part without
    // rescaling, so the height is kept and a view tilted by 60 degrees moves at half speed.
    if (mLevelSpeed != 0.0f) {
        const float s = mLevelSpeed * mult * dt;
        const bVector3 move{direction.x * s, direction.y * s, 0.0f};
        WorldEye = WorldEye + move;
        WorldLookAt = WorldLookAt + move;
    } else if (mViewSpeed != 0.0f) {
        const bVector3 move = direction * (mViewSpeed * mult * dt);
        WorldEye = WorldEye + move;
        WorldLookAt = WorldLookAt + move;
    }
    if (mStrafeSpeed != 0.0f) {
        const float s = mStrafeSpeed * mult * dt;
        // Adding 16384 is a quarter turn to the left, so at yaw 0 a positive strafe speed moves
        // along +y.
        const bVector3 move{bCos(yaw + 16384) * s, bSin(yaw + 16384) * s, 0.0f};
        WorldEye = WorldEye + move;
        WorldLookAt = WorldLookAt + move;
    }
    // Freezing holds back the camera matrix but not the input or the points, which have already
    // moved by now.
    if (mCamera == nullptr || CameraFrozen)
        return;
    bMatrix4 view;
    CameraLookAt(&view, WorldEye, WorldLookAt, bVector3{0.0f, 0.0f, 1.0f});
    mCamera->current.fieldOfView = 10194;
    mCamera->SetCameraMatrix(view, dt);
}

// ---- the orbit around the watched vehicle ----

DebugCarCameraMover::DebugCarCameraMover(int view, const bVector3& eye, const bVector3& lookAt, int port)
    : DebugCameraMover(view, port, "DebugWorld")
{
    // These points are replaced at the first update that finds a watched vehicle; the orbit itself
    // starts from the default distance, pitch and yaw, not from this eye.
    DebugCam::CarEye = eye;
    DebugCam::CarLookAt = lookAt;
}

void DebugCarCameraMover::Update(float dt)
{
    ReadInput(false);
    DebugCam::WatchedState watched;
    // With no vehicle the queue has still been drained, so old actions do not pile up, and the
    // camera stays where it was.
    if (!DebugCam::Services().GetWatched(&watched))
        return;
    constexpr float kTwoPi = 6.2831853f;
    if (mYawRate != 0 || mPitchRate != 0 || mViewSpeed != 0.0f) {
        // The factor 0.0001 turns the shared rate into radians, so full deflection gives 2 radians
        // per second. Pitch stays 0.1 radian short of vertical for the look-at's sake, and the
        // distance cannot fall below 2.7.
        mYaw = std::fmod(mYaw + float(mYawRate) * dt * 0.0001f, kTwoPi);
        mPitch = std::clamp(mPitch - float(mPitchRate) * dt * 0.0001f, -1.4707963f, 1.4707963f);
        mDistance = std::max(mDistance - mViewSpeed * dt, 2.7f);
    }
    const bVector3& p = watched.position;
    // Simulation space has y up: (1, 2, 3) there becomes (3, -1, 2) here.
    mLookAt = bVector3{p.z, -p.x, p.y};
    if (watched.hasVelocity) {
        bVector3 v = watched.velocity;
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (len > 0.0f)
            v = v * (1.0f / len);
        mTravel = bVector3{v.z, -v.x, v.y};
    } // without a rigid body the previous direction stays
    // The clamp keeps a rounding excess over 1 from making acos return NaN. acos cannot tell left
    // from right, so the sign comes from y: level travel along (0, -1, 0) gives -pi/2.
    float h = std::acos(std::clamp(mTravel.x, -1.0f, 1.0f));
    if (mTravel.y < 0.0f)
        h = -h;
    DebugCam::CarLookAt = mLookAt;
    const float r = std::cos(mPitch) * mDistance;
    // The heading is added to the yaw, so the orbit turns with the vehicle; yaw 0 puts the eye
    // ahead of it on level travel, looking back.
    DebugCam::CarEye = mLookAt + bVector3{std::cos(mYaw + h) * r, std::sin(mYaw + h) * r, std::sin(mPitch) * mDistance};
    if (mCamera == nullptr || CameraFrozen)
        return;
    bMatrix4 view;
    CameraLookAt(&view, DebugCam::CarEye, DebugCam::CarLookAt, bVector3{0.0f, 0.0f, 1.0f});
    mCamera->current.fieldOfView = 10194;
    mCamera->SetCameraMatrix(view, dt);
}
