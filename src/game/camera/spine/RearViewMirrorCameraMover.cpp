#include "game/camera/spine/RearViewMirrorCameraMover.h"

#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraServices.h"

RearViewMirrorCameraMover::RearViewMirrorCameraMover(int view, CameraAnchor* anchor)
    : CameraMover(view, kRearViewMirror), mAnchor(anchor)
{
    if (mCamera != nullptr && !CameraFrozen)
        mCamera->moverStateWord = 0;
}

void RearViewMirrorCameraMover::Update(float dt)
{
    if (mCamera == nullptr || mAnchor == nullptr)
        return;
    // The car's frame into view axes, looking back along the car.
    bMatrix4 rotation;
    bTransposeMatrix4(&mAnchor->mOrientation, &rotation);
    rotation.At(3, 0) = rotation.At(3, 1) = rotation.At(3, 2) = 0.0f;
    rotation.At(0, 3) = rotation.At(1, 3) = rotation.At(2, 3) = 0.0f;
    rotation.At(3, 3) = 1.0f;
    // Every row turned about x by a quarter turn, then about y by a quarter turn (and about z by
    // nothing): the car's forward becomes the view's backward, its up the view's up.
    constexpr float kMirrorQuarterTurn = float(0x4000) / 65536.0f;
    bMatrix4 turned;
    bRotateMatrixX(&rotation, kMirrorQuarterTurn, &turned);
    bRotateMatrixY(&turned, kMirrorQuarterTurn, &rotation);
    bRotateMatrixZ(&rotation, 0.0f, &turned);

    bMatrix4 translation;
    bIdentityMatrix(&translation);
    translation.At(3, 0) = -mAnchor->mPosition.x;
    translation.At(3, 1) = -mAnchor->mPosition.y;
    translation.At(3, 2) = -mAnchor->mPosition.z;
    bMatrix4 view;
    bMulMatrix4(&translation, &turned, &view);
    view.At(3, 1) += 0.5f;

    if (!CameraFrozen)
        mCamera->current.fieldOfView = 20000;
    // The clip planes are the mirror's own even while the cameras are frozen.
    mCamera->current.nearClip = 0.75f;
    mCamera->current.farClip = 192.0f;
    CameraAI::Services().ApplyViewJiggle(mViewIndex, &view);
    mCamera->SetCameraMatrix(view, dt);
}
