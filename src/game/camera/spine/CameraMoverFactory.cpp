/*
 * Turns a camera request into a mover: a table indexed by kind supplies the maker, and an empty
 * slot or an out-of-range kind falls back to FollowCameraMover. That mover recomputes its view
 * from the anchor on each update, without smoothing.
 */
#include "game/camera/spine/CameraMoverFactory.h"

#include "game/camera/spine/CameraAnchor.h"

namespace {

constexpr int kMoverMakerSlots = 32;
// Constant-initialized, so makers installed by another file's static initializer are not wiped
// later.
CameraMoverMaker gMoverMakers[kMoverMakerSlots] = {};

} // namespace

CameraMoverMaker SetCameraMoverMaker(int kind, CameraMoverMaker maker)
{
    if (kind < 0 || kind >= kMoverMakerSlots)
        return nullptr;
    CameraMoverMaker previous = gMoverMakers[kind];
    gMoverMakers[kind] = maker;
    return previous;
}

CameraMover* MakeCameraMover(const CameraMoverRequest& request)
{
    if (request.kind >= 0 && request.kind < kMoverMakerSlots && gMoverMakers[request.kind] != nullptr)
        return gMoverMakers[request.kind](request);
    return new FollowCameraMover(request);
}

FollowCameraMover::FollowCameraMover(const CameraMoverRequest& request)
    : CameraMover(request.view, request.kind), mAnchor(request.anchor), mPov(int16_t(request.pov))
{
    if (mCamera != nullptr && !CameraFrozen)
        mCamera->ResetHistory();
}

// Other kinds report no anchor, so GetAnchorWorldID gives 0 for them, yet Update still follows
// mAnchor.
CameraAnchor* FollowCameraMover::GetAnchor() const
{
    switch (mKind) {
    case kDriving:
    case kRearViewMirror:
    case kTrackCar:
    case kTrackCop:
        return mAnchor;
    default:
        return nullptr;
    }
}

void FollowCameraMover::Reset()
{
    if (mCamera != nullptr && !CameraFrozen)
        mCamera->ResetHistory();
}

void FollowCameraMover::Update(float dt)
{
    if (CameraFrozen || mCamera == nullptr || mAnchor == nullptr || mAnchor->mWorldID == 0)
        return; // no car to frame: the last view holds
    const bVector3 forward{mAnchor->mOrientation.At(0, 0), mAnchor->mOrientation.At(0, 1),
                           mAnchor->mOrientation.At(0, 2)};
    const bVector3 up{0.0f, 0.0f, 1.0f};
    bVector3 eye, look;
    if (mKind == kRearViewMirror) {
        eye = mAnchor->mPosition + forward * 0.5f + up * 1.0f;
        look = eye - forward * 10.0f;
    } else {
        // With the car at the origin facing +x, driving puts the eye at (-6, 0, 2), the two
        // tracking kinds at (-12, 0, 2), and all look at (0, 0, 0.8). The mirror branch gives eye
        // (0.5, 0, 1) and look (-9.5, 0, 1).
        const float back = mKind == kTrackCar || mKind == kTrackCop ? 12.0f : 6.0f;
        eye = mAnchor->mPosition - forward * back + up * 2.0f;
        look = mAnchor->mPosition + up * 0.8f;
    }
    bMatrix4 view;
    CameraLookAt(&view, eye, look, up);
    mCamera->SetCameraMatrix(view, dt);
}
