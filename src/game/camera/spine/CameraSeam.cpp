#include "game/camera/spine/CameraSeam.h"

#include "game/camera/anim/AnimCameraSeam.h"
#include "game/camera/spine/CDAction.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/TrackCopCameraMover.h"
#include "game/core/UCrc32.h"
#include "game/render/device/ePublishedView.h"
#include "game/render/device/views/eRenderViews.h"

namespace {
uint32_t gActiveActionKeys[3] = {};
}

namespace {

CameraMover* SeamViewMover(int viewId)
{
    eView* view = eGetView(viewId);
    return view != nullptr ? dynamic_cast<CameraMover*>(view->GetCameraMover()) : nullptr;
}

} // namespace

// ---- the seam object ----

void CameraSeam::AddCameraAvoidBody(IBody* body)
{
    CameraObstacles::Add(body);
}

void CameraSeam::RemoveCameraAvoidBody(IBody* body)
{
    CameraObstacles::Remove(body);
}

bool CameraSeam::GetCameraMover(int view, bVector3* position, uint32_t* target)
{
    CameraMover* mover = SeamViewMover(view + 1);
    if (mover == nullptr || mover->GetViewCamera() == nullptr)
        return false;
    *position = mover->GetViewCamera()->current.position;
    CameraAI::Director* director = CameraAI::Director::FindByView(view + 1);
    *target = director != nullptr ? director->GetTarget() : 0;
    return true;
}

bool CameraSeam::GetActiveCamera(bVector3* position, bVector3* forward)
{
    CameraMover* mover = SeamViewMover(1);
    if (mover == nullptr || mover->GetViewCamera() == nullptr)
        return false;
    *position = mover->GetViewCamera()->current.position;
    *forward = mover->GetViewCamera()->current.direction;
    return true;
}

bool CameraSeam::IsCopCamShotActive()
{
    if (TrackCopShotActive)
        return true;
    for (int i = 0; i < CameraAI::Director::Count(); ++i) {
        CameraAI::Action* action = CameraAI::Director::At(i)->GetCurrent();
        if (action != nullptr && action->GetName().key == CameraAI::CDActionTrackCop::Name().key)
            return true;
    }
    return false;
}

void CameraSeam::ResetFollowCamera(IVehicle* vehicle)
{
    // The view whose player drives the vehicle starts its camera afresh (no rates across the jump).
    const uint32_t worldId = CameraAI::Services().WorldIdOf(vehicle);
    CameraAI::Director* director = worldId != 0 ? CameraAI::Director::FindByWorldID(worldId) : nullptr;
    if (CameraMover* mover = director != nullptr ? director->GetCameraMover() : nullptr)
        mover->Reset();
}

void CameraSeam::UpdateDirectors(float dt)
{
    CameraAI::Director::UpdateAll(dt);
}

void CameraSeam::UpdateCamera(float dt)
{
    CameraAI::UpdateMovers(dt);
    // The renderer's published view position follows player one's camera.
    if (CameraMover* mover = SeamViewMover(1); mover != nullptr && mover->GetViewCamera() != nullptr)
        ePublishedView::Publish(mover->GetViewCamera()->current.position);
}

void CameraSeam::SetDirectorAction(int view, const char* actionName)
{
    CameraAI::SetActionForView(view, actionName);
}

void CameraSeam::CreateAnimationSingletons()
{
    AnimCameraSeam::CreateAnimationSingletons();
    CameraObstacles::Create();
}

void CameraSeam::StartAnimation()
{
    AnimCameraSeam::StartAnimation();
}

void CameraSeam::ResetAnimation()
{
    AnimCameraSeam::ResetAnimation();
}

void GameCameraServices::RecordActiveAction(int view, const CameraAI::ActionName& name)
{
    if (view >= 1 && view <= 2)
        gActiveActionKeys[view] = name.key.GetValue();
}

uint32_t ActiveCameraActionKey(int view)
{
    return view >= 1 && view <= 2 ? gActiveActionKeys[view] : 0;
}

namespace {

GameCameraServices gGameCameraServices;
CameraSeam gCameraSeam;
[[maybe_unused]] const bool gCameraSeamInstalled =
    (Seam<ICameras>::Install(&gCameraSeam), CameraAI::InstallServices(&gGameCameraServices), true);

} // namespace

CameraSeam& GetCameraSeam()
{
    return gCameraSeam;
}
