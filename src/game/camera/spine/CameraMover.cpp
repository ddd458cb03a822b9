/*
 * Ties a mover to one render view and its camera for as long as it is enabled. Construction looks
 * both up and enables the mover at once; Disable and the destructor both leave through Detach.
 * Enable and Detach keep mEnabled, the view's mover list and the camera's state word in step, and
 * choose the render mode after the list has changed.
 */
#include "game/camera/spine/CameraMover.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/world/WCollider.h"

namespace {
int gFreeCameraCount = 0;
}

CameraMover::CameraMover(int viewIndex, int kind) : mKind(kind), mViewIndex(viewIndex)
{
    // A private probe (key 0 is never shared): world and bodies, filter option 128.
    mCollider = WCollider::Acquire(0, 11, 128, nullptr);
    if (viewIndex != -1) {
        mView = eGetView(viewIndex);
        mCamera = ::GetViewCamera(viewIndex);
        if (mView == nullptr)
            mCamera = nullptr;
        if (mCamera != nullptr) {
            mCamera->current.farClip = 3000.0f;
            // Read before Enable, which writes the saved word back to the camera; otherwise the
            // initial 0 would overwrite the camera's word.
            mSavedCameraWord = mCamera->moverStateWord;
        }
        // During base construction this virtual call runs CameraMover's own Enable, so a derived
        // override is not reached.
        if (mView != nullptr)
            Enable();
    }
    // The destructor tests the same two kinds, so the count stays balanced only while mKind keeps
    // its constructed value.
    if (kind == kDebug || kind == kTrackCar)
        ++gFreeCameraCount;
}

CameraMover::~CameraMover()
{
    WCollider::Release(mCollider);
    mCollider = nullptr;
    if (mKind == kDebug || mKind == kTrackCar)
        --gFreeCameraCount;
    if (mEnabled)
        Detach();
}

int CameraMover::FreeCameraCount()
{
    return gFreeCameraCount;
}

void CameraMover::Enable()
{
    if (mEnabled || mView == nullptr)
        return;
    mEnabled = true;
    if (!CameraFrozen && mCamera != nullptr)
        mCamera->moverStateWord = mSavedCameraWord;
    mView->PushCameraMover(this);
    RenderViews::ChooseMode();
    if (mCamera != nullptr)
        mCamera->current.nearClip = 0.5f;
}

void CameraMover::Disable()
{
    if (!mEnabled)
        return;
    Detach();
}

void CameraMover::Detach()
{
    mEnabled = false;
    if (mCamera != nullptr)
        mSavedCameraWord = mCamera->moverStateWord;
    if (mView != nullptr)
        mView->DetachCameraMover(this);
    RenderViews::ChooseMode();
}

const bVector3* CameraMover::GetTargetPosition() const
{
    return mCamera != nullptr ? &mCamera->current.target : nullptr;
}

uint32_t CameraMover::GetAnchorWorldID() const
{
    const CameraAnchor* anchor = GetAnchor();
    return anchor != nullptr ? anchor->mWorldID : 0;
}

const eCamera* CameraMover::GetCamera() const
{
    if (mCamera == nullptr)
        return nullptr;
    const CameraParams& c = mCamera->current;
    // One member is refilled on each call, so a pointer returned earlier shows the newest values
    // too.
    mRenderCamera.matrix = c.viewMatrix;
    mRenderCamera.velocity = mCamera->rates.position;
    mRenderCamera.fieldOfView = c.fieldOfView;
    mRenderCamera.nearClip = c.nearClip;
    mRenderCamera.farClip = c.farClip;
    return &mRenderCamera;
}
