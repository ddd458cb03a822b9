#include "game/camera/spine/ShowcaseCameraMover.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraServices.h"
#include "game/core/math/bAngle.h"

#include <cmath>

namespace {

constexpr float kShowcaseUnitsPerDegree = 182.04444f;

bVector3 ShowcaseUnit(const bVector3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0.0f ? v * (1.0f / length) : v;
}

} // namespace

ShowcaseCameraMover::ShowcaseCameraMover(int view, CameraAnchor* anchor, bool flip)
    : CameraMover(view, kShowcase), mAnchor(anchor), mYaw(flip ? -90.0f : 90.0f)
{
    bIdentityMatrix(&mViewMatrix);
    if (mCamera != nullptr)
        mCamera->ResetHistory();
    // The orbit around the car is somewhere else than the camera that had the view.
    CameraAI::Services().RequestCameraCut();
    ComputeView();
}

void ShowcaseCameraMover::Reset()
{
    if (mCamera != nullptr)
        mCamera->ResetHistory();
}

void ShowcaseCameraMover::ComputeView()
{
    if (mPitch < 3.0f)
        mPitch = 3.0f;
    if (mAnchor == nullptr)
        return;
    // The car's horizontal frame: side from the car's left axis flattened, forward = side x up.
    const bVector3 up{0.0f, 0.0f, 1.0f};
    bVector3 side{mAnchor->mOrientation.At(1, 0), mAnchor->mOrientation.At(1, 1), 0.0f};
    bVector3 forward;
    bCross(&forward, &side, &up);
    bCross(&side, &up, &forward);
    forward = ShowcaseUnit(forward);
    side = ShowcaseUnit(side);

    const bVector3 aim =
        mAnchor->mPosition + forward * mLookOffset.x + side * mLookOffset.y + up * mLookOffset.z;
    const int yaw = int(mYaw * kShowcaseUnitsPerDegree);
    const int pitch = int(mPitch * kShowcaseUnitsPerDegree);
    // The horizontal part of the orbit is not shortened by the pitch.
    const bVector3 offset{mDistance * bCos(yaw), mDistance * bSin(yaw), mDistance * bSin(pitch)};
    const bVector3 eye = aim + forward * offset.x + side * offset.y + up * offset.z;
    CameraLookAt(&mViewMatrix, eye, aim, up);
    // The eye kept out of the world and above the ground; the view is re-aimed from the corrected
    // eye so that the car stays where it was on screen.
    KeepTargetVisible(&mViewMatrix, mAnchor->mPosition, true, false);
}

void ShowcaseCameraMover::Update(float dt)
{
    ComputeView();
    if (mCamera == nullptr)
        return;
    if (!CameraFrozen) {
        mCamera->current.fieldOfView = uint16_t(int(mFieldOfView * kShowcaseUnitsPerDegree));
        mCamera->current.depthOfField[1] = mFocusRange;
        mCamera->current.depthOfField[0] = mFocusDistance;
    }
    mCamera->SetCameraMatrix(mViewMatrix, dt);
}
