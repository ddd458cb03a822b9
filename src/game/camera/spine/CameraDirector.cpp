/*
 * Decides which camera action each view runs and swaps actions when the choice changes. UpdateAll
 * keeps the directors of views 1 and 2 in step with their players, then each director runs down
 * its shot timers, picks a desired action and updates the current one. Requests such as TrackCop
 * set a timer that ChooseAction reads later, while TrackCarRequest and SetAction switch at once.
 * Switch finds the creator by name hash in the registered list, and the director owns the action
 * it makes. Player, pause and cut-scene state is read through Services().
 */
#include "game/camera/spine/CameraDirector.h"

#include "game/camera/recorder/CarRecorder.h"
#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraAnchor.h"
#include "game/camera/spine/CameraMover.h"
#include "game/render/device/draw/eRenderViewIds.h"
#include "game/render/device/views/eRenderViews.h"
#include "game/engine/sim/SimSystem.h"


namespace CameraAI {

namespace {

// Stands in while no services are installed, so Services() can always return a reference.
IServices gNeutralServices;
IServices* gServices = nullptr;

ActionFactoryNode* gFactoryHead = nullptr;
Director* gDirectors[Director::kMaxDirectors] = {};
int gDirectorCount = 0;
float gNISExitBlend = 0.0f;
int32_t gTrackCarReason = 0;
int32_t gPreviousTrackCarReason = 0;

const char* const kDrive = "CDActionDrive";
const char* const kTrackCar = "CDActionTrackCar";
const char* const kTrackCop = "CDActionTrackCop";
const char* const kTrackOpponent = "CDActionTrackOpponent";
const char* const kIce = "CDActionIce";
const char* const kFE = "CDActionFE";

bool DirectorActionIs(const Action* action, const char* name)
{
    return action != nullptr && action->GetName().key == UCrc32(name);
}

// Timers run down in double precision and are kept as floats; one below zero stays negative
// until the next decision deals with it.
void DirectorRunDown(float* timer, float dt)
{
    if (*timer > 0.0f)
        *timer = float(double(*timer) - double(dt));
}

constexpr uint32_t kPostBossFlowCameraFinished = UCrc32::Constant("MPostBossFlowCameraFinished");
constexpr uint32_t kICECameraFinished = UCrc32::Constant("MICECameraFinished");

} // namespace

IServices& Services()
{
    return gServices != nullptr ? *gServices : gNeutralServices;
}

IServices* InstallServices(IServices* services)
{
    IServices* previous = gServices;
    gServices = services;
    return previous;
}

// The node is linked in place and not copied, so it must outlive the list. New nodes go to the
// front, so a later registration under the same key is found first.
void RegisterAction(ActionFactoryNode* node)
{
    if (node == nullptr)
        return;
    node->next = gFactoryHead;
    gFactoryHead = node;
}

ActionCreate FindActionCreator(UCrc32 key)
{
    // Bounded walk: the list holds the registered action classes only.
    int guard = 0;
    for (ActionFactoryNode* n = gFactoryHead; n != nullptr && guard < 256; n = n->next, ++guard)
        if (n->key == key.GetValue())
            return n->create;
    return nullptr;
}

// ---- Director ----

Director::Director(int view) : mView(view), mDesired(ActionName::Of(kDrive))
{
    // The constructor enters the director in the shared table; one made when the table is full is
    // not listed, so UpdateAll and the lookups do not reach it.
    if (gDirectorCount < kMaxDirectors)
        gDirectors[gDirectorCount++] = this;
}

Director::~Director()
{
    delete mCurrent;
    mCurrent = nullptr;
    for (int i = 0; i < gDirectorCount; ++i) {
        if (gDirectors[i] == this) {
            // Closes the gap so that the entries below the count stay contiguous and in order,
            // which the loops over the table rely on.
            for (int j = i + 1; j < gDirectorCount; ++j)
                gDirectors[j - 1] = gDirectors[j];
            gDirectors[--gDirectorCount] = nullptr;
            break;
        }
    }
}

int Director::Count()
{
    return gDirectorCount;
}

Director* Director::At(int index)
{
    return index >= 0 && index < gDirectorCount ? gDirectors[index] : nullptr;
}

Director* Director::FindByView(int view)
{
    for (int i = 0; i < gDirectorCount; ++i)
        if (gDirectors[i]->mView == view)
            return gDirectors[i];
    return nullptr;
}

Director* Director::FindByWorldID(uint32_t worldId)
{
    for (int i = 0; i < gDirectorCount; ++i) {
        ViewPlayer player;
        // A view's player counts only once it has a simable; without that check a world id of 0
        // could match an empty entry.
        if (Services().FindPlayerForView(gDirectors[i]->mView, &player) && player.simable != 0 &&
            player.worldId == worldId)
            return gDirectors[i];
    }
    return nullptr;
}

void Director::UpdateAll(float dt)
{
    for (int view = 1; view <= 2; ++view) {
        ViewPlayer player;
        const bool hasPlayer = Services().FindPlayerForView(view, &player);
        Director* director = FindByView(view);
        if (director != nullptr && !hasPlayer) {
            // The destructor takes the director out of the table, and the constructor below enters
            // it, so neither branch touches the table itself. The updates run in a separate loop
            // because these changes shift the entries.
            delete director;
        } else if (director == nullptr && hasPlayer && gDirectorCount < kMaxDirectors) {
            new Director(view);
            if (Camera* camera = GetViewCamera(view))
                camera->blendEnabled = true;
        }
    }
    for (int i = 0; i < gDirectorCount; ++i)
        gDirectors[i]->Update(dt);
}

void Director::ResetAll()
{
    for (int i = 0; i < gDirectorCount; ++i)
        gDirectors[i]->Reset();
    gNISExitBlend = 0.0f;
}

void Director::DeleteAll()
{
    // Deleting from the end means no entries have to be moved.
    while (gDirectorCount > 0)
        delete gDirectors[gDirectorCount - 1];
}

void Director::Update(float dt)
{
    IServices& s = Services();
    if (!s.IsGameplayPaused())
        DirectorRunDown(&mTrackCarTimer, dt);
    // The track-car timer above stops only with the gameplay pause, while these three stop with
    // the simulation pause.
    if (!s.IsPausedForSim()) {
        DirectorRunDown(&mCopTimer, dt);
        DirectorRunDown(&mOpponentTimer, dt);
        DirectorRunDown(&mCopInViewTimer, dt);
    }
    ChooseAction();
    // The parameter goes in after the choice and before the update, so a driving action made this
    // frame already has it.
    if (DirectorActionIs(mCurrent, kDrive))
        mCurrent->SetParam(mDriveParameter);
    if (mCurrent != nullptr)
        mCurrent->Update(dt);
}

void Director::ChooseAction()
{
    IServices& s = Services();
    // The choice is built by overwriting, so later steps win: expired timers ask for the driving
    // camera, then come the cop shot, the opponent shot, the cop-in-view shot and the cinematic,
    // and last whatever the current action names as its successor. A negative timer means it has
    // just run out; it is set to 0, the idle value, so that each expiry is handled once.
    if (mTrackCarTimer < 0.0f) {
        mTrackCarTimer = 0.0f;
        mDesired = ActionName::Of(kDrive);
        mTransitionTime = 0.5f;
        mTransition = true;
    }
    if (mCopTimer < 0.0f) {
        mCopTimer = 0.0f;
        mDesired = ActionName::Of(kDrive);
        mTransitionTime = 0.5f;
        mTransition = true;
    }
    if (mOpponentTimer < 0.0f) {
        mOpponentTimer = 0.0f;
        mOpponent = nullptr;
        mDesired = ActionName::Of(kDrive);
    }
    if (mCopInViewTimer < 0.0f) {
        mCopInViewTimer = 0.0f;
        mCop = nullptr;
        mDesired = ActionName::Of(kDrive);
    }
    // The message goes out during the last 0.07 s of the shot, a window that can span several
    // updates at 60 a second.
    if (mOpponentTimer > 0.0f && mOpponentTimer < 0.07f)
        s.PostGameplay(kPostBossFlowCameraFinished);
    // TrackCop sets the timer to 2.5, so the shot begins about half a second after the request and
    // lasts for the remaining 2 seconds.
    if (mCopTimer > 0.0f && mCopTimer < 2.0f)
        mDesired = ActionName::Of(kTrackCop);
    if (mOpponentTimer > 0.0f) {
        mDriveParameter = 0.5f;
        mDesired = ActionName::Of(kTrackOpponent);
    }
    if (mCopInViewTimer > 0.0f && mCopInViewTimer < 2.0f)
        mDesired = ActionName::Of(kTrackCop);
    s.SpeedCameraCheck(mView);
    if (IsCinematicWanted(mView)) {
        mDesired = ActionName::Of(kIce);
        if (s.CutSceneExists() && s.CutScenePlaying()) {
            mTransition = s.CutSceneBlend();
            mTransitionTime = 3.0f;
        }
        // Setting the timers to 0 and not to a negative value drops the pending shots without
        // triggering their expiry steps after the cinematic.
        mTrackCarTimer = 0.0f;
        mCopTimer = 0.0f;
        mOpponentTimer = 0.0f;
        mCopInViewTimer = 0.0f;
    } else if (DirectorActionIs(mCurrent, kIce)) {
        mDesired = ActionName::Of(s.GameState() == 3 ? kFE : kDrive);
        s.PostGameplay(kICECameraFinished);
    }
    if (mCurrent != nullptr) {
        ActionName next;
        mCurrent->GetNextAction(&next);
        if (!next.Empty())
            mDesired = next;
    }
    // Leaving here keeps the running action, with its mover and state, instead of restarting the
    // same shot every frame.
    if (mCurrent != nullptr && mCurrent->GetName().key == mDesired.key)
        return;
    if (mDesired.Empty())
        return;
    // Set before the switch because the new action is created from this director and may read its
    // target.
    mTarget = GetViewTarget(mView);
    Switch(mDesired, true);
}

bool Director::Switch(const ActionName& desired, bool fromDecision)
{
    ActionCreate create = FindActionCreator(desired.key);
    if (create == nullptr)
        return false;
    // The new action is made while the old one still exists, so its creator can look at the
    // outgoing mover. If there is no creator or it returns null, the old action carries on.
    Action* created = create(this);
    if (created == nullptr)
        return false;
    if (fromDecision) {
        // The exit blend is used once, on a decided change to the driving camera. It has to start
        // while the outgoing camera still holds the last frame of the old shot, since that is what
        // it eases from.
        if (mCurrent != nullptr && desired.key == UCrc32(kDrive) && gNISExitBlend > 0.0f) {
            CameraMover* mover = mCurrent->GetCameraMover();
            if (mover != nullptr && mover->GetViewCamera() != nullptr)
                mover->GetViewCamera()->blend.Start(*mover->GetViewCamera(), gNISExitBlend, false);
            gNISExitBlend = 0.0f;
        }
        // Cleared only after the creator has run, so the transition and drive values were still
        // there for the new action to read.
        mTransition = false;
        mTransitionTime = 0.0f;
        mDriveParameter = 0.0f;
    }
    delete mCurrent;
    mCurrent = created;
    Services().RecordActiveAction(mView, desired);
    return true;
}

// Switches at once, without waiting for the next decision, though the current action's own
// successor still takes precedence. The transition, drive parameter and exit blend are left as
// they are.
void Director::SetAction(const ActionName& wanted)
{
    mDesired = wanted;
    if (mCurrent != nullptr) {
        ActionName next;
        mCurrent->GetNextAction(&next);
        if (!next.Empty())
            mDesired = next;
    }
    if ((mCurrent != nullptr && mCurrent->GetName().key == mDesired.key) || mDesired.Empty())
        return;
    Switch(mDesired, false);
}

void Director::Reset()
{
    mCopTimer = mOpponentTimer = mCopInViewTimer = mTrackCarTimer = 0.0f;
    mTransition = false;
    mTransitionTime = 0.0f;
    mDriveParameter = 0.0f;
    SetAction(ActionName::Of(kDrive));
    // SetAction keeps a driving action that is already running, so it has to be reset explicitly.
    if (mCurrent != nullptr)
        mCurrent->Reset();
}

CameraMover* Director::GetCameraMover()
{
    return mCurrent != nullptr ? mCurrent->GetCameraMover() : nullptr;
}

void Director::TrackCarRequest(float seconds, int reason, int sound)
{
    mDesired = ActionName::Of(kTrackCar);
    mTrackCarTimer = seconds;
    Services().SendSound(sound);
    // The old reason is saved before it is overwritten, so the two getters give the latest and the
    // one before.
    gPreviousTrackCarReason = gTrackCarReason;
    gTrackCarReason = reason;
    SetAction(mDesired);
}

void Director::TrackCarAfterCrash(float seconds)
{
    TrackCarRequest(seconds, 3, 5);
}

void Director::TrackCarAtSpeed()
{
    TrackCarRequest(2.0f, 1, 8);
}

void Director::TrackCarAirborne(float seconds)
{
    TrackCarRequest(seconds, 0, 6);
}

void Director::EndTrackCar()
{
    Services().SendSound(7);
    // Only a shot in its last second is cut short; with 1.5 s left it runs on. The value -1 makes
    // the next decision return to driving with a half-second transition.
    if (mTrackCarTimer < 1.0f)
        mTrackCarTimer = -1.0f;
}

void Director::TrackCop(IVehicle* cop)
{
    // A request during a running shot is ignored, so repeated calls neither extend the shot nor
    // change its cop.
    if (mCopTimer > 0.0f)
        return;
    mCop = cop;
    mCopTimer = 2.5f;
    mDriveParameter = 0.5f;
    Services().SendSound(1);
}

void Director::TrackCopInView(IVehicle* cop)
{
    if (mCopInViewTimer > 0.0f)
        return;
    mCopInViewTimer = 2.5f;
    mDriveParameter = 0.5f;
    mCop = cop;
    Services().SendSound(1);
}

void Director::TrackOpponent(IVehicle* opponent, float seconds)
{
    if (mOpponentTimer > 0.0f)
        return;
    mOpponentTimer = seconds;
    mOpponent = opponent;
    Services().SendSound(10);
}

void Director::StopTrackOpponent()
{
    // The negative timer makes the next decision run the expiry step, which settles the timer at
    // 0.
    mOpponentTimer = -1.0f;
    mOpponent = nullptr;
    mDesired = ActionName::Of(kDrive);
}

void Director::CancelCopCameraTimers()
{
    for (float* timer : {&mCopTimer, &mOpponentTimer, &mCopInViewTimer})
        if (*timer < 2.0f)
            *timer = -1.0f;
}

// ---- program-wide operations ----

void UpdateMovers(float dt)
{
    for (int id = 0; id < EVIEW_COUNT; ++id) {
        eView* view = eGetView(id);
        if (view == nullptr)
            continue;
        // Views may hold other kinds of mover or none; the cast gives null for both and they are
        // skipped.
        if (CameraMover* mover = dynamic_cast<CameraMover*>(view->GetCameraMover()))
            mover->Update(dt);
    }
    IServices& s = Services();
    if (!s.StreamingFeedAllowed())
        return;
    bool cleared = false;
    for (int v = 1; v <= 2; ++v) {
        eView* view = eGetView(v);
        CameraMover* mover = view != nullptr ? dynamic_cast<CameraMover*>(view->GetCameraMover()) : nullptr;
        if (mover == nullptr || !view->Enabled() || mover->GetViewCamera() == nullptr)
            continue;
        // The old streaming cameras are cleared just before the first new one is set, so when no
        // view qualifies the last set stays in place.
        if (!cleared) {
            s.ClearStreamingCameras();
            cleared = true;
        }
        const Camera& camera = *mover->GetViewCamera();
        // Views 1 and 2 fill streaming slots 0 and 1.
        s.SetStreamingCamera(v - 1, camera.current.position, camera.rates.position, camera.current.direction,
                             mover->GetKind() == CameraMover::kDriving);
    }
}

void ResetAllCameras()
{
    Director::ResetAll();
    for (int v = 1; v <= 2; ++v) {
        eView* view = eGetView(v);
        if (CameraMover* mover = view != nullptr ? dynamic_cast<CameraMover*>(view->GetCameraMover()) : nullptr)
            mover->Reset();
    }
}

uint32_t GetViewTarget(int view)
{
    ViewPlayer player;
    if (!Services().FindPlayerForView(view, &player) || !player.hasSettings)
        return 0;
    if (player.simable == 0 || player.worldId == 0)
        return 0;
    // The result is the simable handle and not the world id, although both must be non-zero.
    return player.simable;
}

bool IsCinematicWanted(int view)
{
    if (Director::FindByView(view) == nullptr)
        return false;
    IServices& s = Services();
    if (s.CutSceneExists() && s.CutScenePlaying() && s.CutSceneActive())
        return true;
    // A pending take is enough by itself, without any cut-scene.
    return s.IceTakePending();
}

void SetActionForView(int view, const char* name)
{
    if (Director* director = Director::FindByView(view))
        director->SetAction(ActionName::Of(name));
}

void SetNISExitBlend(float seconds)
{
    gNISExitBlend = seconds;
}

float GetNISExitBlend()
{
    return gNISExitBlend;
}

int32_t GetTrackCarReason()
{
    return gTrackCarReason;
}

int32_t GetPreviousTrackCarReason()
{
    return gPreviousTrackCarReason;
}

void NotifyBodyGone(uint32_t worldId)
{
    // An id of 0 means that nothing is followed, so it must not reach actions that hold no car.
    if (worldId == 0)
        return;
    for (int i = 0; i < gDirectorCount; ++i)
        if (gDirectors[i]->GetCurrent() != nullptr)
            gDirectors[i]->GetCurrent()->OnBodyGone(worldId);
}

} // namespace CameraAI

namespace {

// The cameras' simulation module: the simulation starts it when its system settings list
// "CameraAI". It lives as the simulation does: the camera obstacle list is made at its start; at
// its stop the list goes first, then every director (each with its action). When the car
// recorder's switches ask for recording, its entity is made with the simulation (and goes with it).
void StartCameraAIModule()
{
    CameraObstacles::Create();
    CarRecorder::StartIfSwitchedOn();
}

void StopCameraAIModule(uint32_t key)
{
    (void)key;
    CameraObstacles::Destroy();
    CameraAI::Director::DeleteAll();
}

Sim::SystemRegistration gCameraAIModule("CameraAI", &StartCameraAIModule, &StopCameraAIModule);

} // namespace
