#include "game/camera/spine/CameraSeam.h"

#include "game/camera/anim/AnimCameraSeam.h"
#include "game/camera/spine/CDAction.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraDirector.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraSeamSupport.h"
#include "game/camera/spine/TrackCopCameraMover.h"
#include "game/core/UCrc32.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/eMatrixHelpers.h"
#include "game/render/device/ePublishedView.h"
#include "game/render/device/eView.h"
#include "game/render/device/views/eRenderViews.h"

#include <cmath>
#include <cstdio>

namespace {
uint32_t gActiveActionKeys[3] = {};

CameraMover* SeamViewMover(int viewId)
{
    eView* view = eGetView(viewId);
    return view != nullptr ? dynamic_cast<CameraMover*>(view->GetCameraMover()) : nullptr;
}

// The camera time of the run (the sum of the camera updates' steps) and, per view, what the view's
// camera showed in its last update: the action that placed it, since when, where the camera stood
// and where the player's car (and, in the cop shot, the cop car; in the opponent shot, the opponent's
// car) lay from it.
double gCameraSeconds = 0.0;

struct SeamSighting {
    bool seen = false;
    float distance = 0.0f;
    float degrees = 0.0f; // between the camera's view direction and the line to the point
};

struct SeamShownPicture {
    const char* action = nullptr;
    double since = 0.0;
    bool placed = false;
    bVector3 position{0.0f, 0.0f, 0.0f};
    SeamSighting car, cop, opponent;
    // The action's first picture: where the camera stood and where the player's car (and the cop
    // car or the opponent's it frames) lay from it.
    bool firstPlaced = false;
    bVector3 firstPosition{0.0f, 0.0f, 0.0f};
    SeamSighting firstCar, firstCop, firstOpponent;
};
SeamShownPicture gShown[3];

// Whether `vehicle` is still one of the world's vehicles (a director's cop may have gone).
bool SeamVehicleLives(const IVehicle* vehicle)
{
    const int n = VehicleList::Count(VEHICLE_LIST_ALL);
    for (int i = 0; i < n; ++i)
        if (VehicleList::At(VEHICLE_LIST_ALL, i) == vehicle)
            return true;
    return false;
}

SeamSighting SeamSight(const CameraParams& camera, const bVector3& point)
{
    SeamSighting out;
    out.seen = true;
    const bVector3 d = point - camera.position;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    const bVector3& f = camera.direction;
    const float forward = std::sqrt(f.x * f.x + f.y * f.y + f.z * f.z);
    out.distance = length;
    if (length > 0.0f && forward > 0.0f) {
        const float c = std::fmax(-1.0f, std::fmin(1.0f, (d.x * f.x + d.y * f.y + d.z * f.z) / (length * forward)));
        out.degrees = std::acos(c) * 57.29578f;
    }
    return out;
}

// Keeps what view `view`'s camera shows after this update.
void NoteShownPicture(int view)
{
    SeamShownPicture& shown = gShown[view];
    CameraMover* mover = SeamViewMover(view);
    CameraAI::Director* director = CameraAI::Director::FindByView(view);
    CameraAI::Action* action = director != nullptr ? director->GetCurrent() : nullptr;
    shown.placed = mover != nullptr && mover->GetViewCamera() != nullptr && action != nullptr;
    if (!shown.placed)
        return;
    const CameraParams& k = mover->GetViewCamera()->current;
    shown.position = k.position;
    shown.car = shown.cop = shown.opponent = SeamSighting{};
    CameraAI::ViewPlayer player;
    if (CameraAI::Services().FindPlayerForView(view, &player))
        if (ISimable* car = CameraVehicleByWorldId(player.worldId))
            if (IRigidBody* body = car->GetRigidBody(); body != nullptr && body->GetPosition() != nullptr)
                shown.car = SeamSight(k, CameraSimToRender(*body->GetPosition()));
    IVehicle* cop = director->GetCop();
    if (action->GetName().key == CameraAI::CDActionTrackCop::Name().key && cop != nullptr && SeamVehicleLives(cop))
        shown.cop = SeamSight(k, CameraSimToRender(cop->GetPosition()));
    IVehicle* opponent = director->GetOpponent();
    if (action->GetName().key == CameraAI::CDActionTrackOpponent::Name().key && opponent != nullptr &&
        SeamVehicleLives(opponent))
        shown.opponent = SeamSight(k, CameraSimToRender(opponent->GetPosition()));
    if (!shown.firstPlaced) {
        shown.firstPlaced = true;
        shown.firstPosition = shown.position;
        shown.firstCar = shown.car;
        shown.firstCop = shown.cop;
        shown.firstOpponent = shown.opponent;
    }
}

// One line when a view's camera action changes: the new action, and what the one it replaces showed
// in its last picture (where the camera stood, how far and how far off its axis the player's car and
// the cop car or the opponent's car it framed lay) and in its first (the camera, the player's car and
// the cop car or the opponent's).
void ReportCameraSwitch(int view, const char* name)
{
    SeamShownPicture& shown = gShown[view];
    char text[1024];
    int n = 0;
    // Each part goes after the last while room is left: a part cut short ends the line there.
    auto add = [&](const char* format, auto... values) {
        if (n >= 0 && size_t(n) < sizeof text)
            n += std::snprintf(text + n, sizeof text - size_t(n), format, values...);
    };
    add("camera: view %d switches from %s to %s at %.2f s", view, shown.action != nullptr ? shown.action : "no camera",
        name != nullptr ? name : "?", gCameraSeconds);
    if (shown.action != nullptr && shown.placed) {
        add("; its last picture after %.2f s: the camera at (%.1f, %.1f, %.1f)", gCameraSeconds - shown.since,
            shown.position.x, shown.position.y, shown.position.z);
        if (shown.car.seen)
            add(", the player's car %.1f m away %.1f degree(s) off its axis", shown.car.distance, shown.car.degrees);
        if (shown.cop.seen)
            add(", the cop car %.1f m away %.1f degree(s) off its axis", shown.cop.distance, shown.cop.degrees);
        if (shown.opponent.seen)
            add(", the opponent's car %.1f m away %.1f degree(s) off its axis", shown.opponent.distance,
                shown.opponent.degrees);
        if (shown.firstPlaced) {
            add("; its first picture: the camera at (%.1f, %.1f, %.1f)", shown.firstPosition.x, shown.firstPosition.y,
                shown.firstPosition.z);
            if (shown.firstCar.seen)
                add(", the player's car %.1f m away %.1f degree(s) off its axis", shown.firstCar.distance,
                    shown.firstCar.degrees);
            if (shown.firstCop.seen)
                add(", the cop car %.1f m away %.1f degree(s) off its axis", shown.firstCop.distance,
                    shown.firstCop.degrees);
            if (shown.firstOpponent.seen)
                add(", the opponent's car %.1f m away %.1f degree(s) off its axis", shown.firstOpponent.distance,
                    shown.firstOpponent.degrees);
        }
    }
    std::printf("%s\n", text);
    shown = SeamShownPicture{};
    shown.action = name;
    shown.since = gCameraSeconds;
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

bool CameraSeam::ProjectOnScreen(int view, const bVector3& point, float* across, float* down)
{
    // Through the view's matrices as the renderer built them for its last picture: the point in
    // render axes, then to clip space and over w.
    eView* shown = view >= 0 && view < EVIEW_COUNT ? eGetView(view) : nullptr;
    if (shown == nullptr || shown->GetCameraMover() == nullptr)
        return false;
    const bVector3 render = CameraSimToRender(point);
    const bVector4 p{render.x, render.y, render.z, 1.0f};
    bVector4 clip;
    eTransformVector4(&clip, &shown->Matrices().viewProjection, &p);
    if (!(clip.w > 1.0e-4f))
        return false;
    *across = (clip.x / clip.w + 1.0f) * 0.5f;
    *down = (1.0f - clip.y / clip.w) * 0.5f;
    return true;
}

int CameraSeam::GetPlayerViewMoverType()
{
    eView* view = eGetView(1);
    const eCameraMover* mover = view != nullptr ? view->GetCameraMover() : nullptr;
    return mover != nullptr ? mover->GetType() : 0;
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

void CameraSeam::ResetAllCameras() { CameraAI::ResetAllCameras(); }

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
    gCameraSeconds += double(dt);
    for (int view = 1; view <= 2; ++view)
        NoteShownPicture(view);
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
}

void CameraSeam::StartAnimation()
{
    AnimCameraSeam::StartAnimation();
}

void CameraSeam::ResetAnimation()
{
    AnimCameraSeam::ResetAnimation();
}

bool CameraSeam::CreateRigInstance(uint32_t worldId, uint32_t rigHash)
{
    return AnimCameraSeam::CreateRigInstance(worldId, rigHash);
}

bool CameraSeam::SetRigAnimation(uint32_t worldId, uint32_t animation)
{
    return AnimCameraSeam::SetRigAnimation(worldId, animation);
}

void CameraSeam::ReleaseRigInstance(uint32_t worldId)
{
    AnimCameraSeam::ReleaseRigInstance(worldId);
}

const bMatrix4* CameraSeam::RigSkinningMatrices(uint32_t worldId, int* count)
{
    return AnimCameraSeam::RigSkinningMatrices(worldId, count);
}

void GameCameraServices::RecordActiveAction(int view, const CameraAI::ActionName& name)
{
    if (view >= 1 && view <= 2) {
        gActiveActionKeys[view] = name.key.GetValue();
        // The new action's own name (a static of its class) outlives the request's.
        CameraAI::Director* director = CameraAI::Director::FindByView(view);
        CameraAI::Action* action = director != nullptr ? director->GetCurrent() : nullptr;
        ReportCameraSwitch(view, action != nullptr ? action->GetName().name : nullptr);
    }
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
