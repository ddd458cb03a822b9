/*
 * Runs two debug camera actions that a director can switch to. The first flies a free camera,
 * starting from the view it interrupts, and asks to return to the interrupted action once the
 * debug input arrives. The second follows a vehicle picked by a list number and an index: each
 * update re-reads that choice, builds a new driving mover when the car changes, then feeds the
 * car's body to the anchor the mover was given. Vehicles are found through a replaceable service
 * that falls back to a neutral one.
 */
#include "game/camera/driving/DebugCamActions.h"

#include "game/camera/driving/DebugCamMovers.h"
#include "game/camera/spine/Camera.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/core/attrib/AttribKey.h"
#include "game/input/ActionQueue.h"
#include "game/render/device/eMatrixHelpers.h"

#include <new>

namespace CameraAI {

namespace {

IWatchServices gNeutralWatch;
// Never null: it points at the neutral service until another is installed, so callers need no
// check.
IWatchServices* gWatch = &gNeutralWatch;
bool gNextDebugKindIsCar = false;
constexpr int kWatchLists = 12;

// Render axes to simulation axes: (x, y, z) -> (-y, z, x).
bVector3 DebugCamToSim(const bVector3& r)
{
    // For example (1, 2, 3) becomes (-2, 3, 1).
    return bVector3{-r.y, r.z, r.x};
}

} // namespace

IWatchServices& WatchServices()
{
    return *gWatch;
}

IWatchServices* InstallWatchServices(IWatchServices* services)
{
    // Null stands for the neutral service, so handing the returned value back to this function
    // restores the earlier state in either case.
    IWatchServices* previous = gWatch == &gNeutralWatch ? nullptr : gWatch;
    gWatch = services != nullptr ? services : &gNeutralWatch;
    return previous;
}

// ---- CDActionDebug ----

const ActionName& CDActionDebug::Name()
{
    static const ActionName name = ActionName::Of("CDActionDebug");
    return name;
}

Action* CDActionDebug::Create(Director* director)
{
    return new CDActionDebug(director);
}

bool CDActionDebug::NextKindIsCar()
{
    return gNextDebugKindIsCar;
}

void CDActionDebug::SetNextKindIsCar(bool car)
{
    gNextDebugKindIsCar = car;
}

CDActionDebug::CDActionDebug(Director* director) : Action(director)
{
    // May be null when memory runs out; Update then returns at once.
    mQueue = new (std::nothrow) ActionQueue(0, Attrib::StringToKey("debug"), "CDActionDebug", false);
    bVector3 eye{0.0f, 0.0f, 1.0f}, lookAt{0.0f, 0.0f, 1.0f};
    if (Action* current = director->GetCurrent()) {
        mReturn = current->GetName();
        CameraMover* mover = current->GetCameraMover();
        if (mover != nullptr && mover->GetViewCamera() != nullptr) {
            const CameraParams& c = mover->GetViewCamera()->current;
            eye = c.position;
            // The movers take a point to look at, not a direction, so one is set 20 units ahead of
            // the interrupted view.
            lookAt = c.position + c.direction * 20.0f;
        }
    }
    if (!gNextDebugKindIsCar)
        mMover = new (std::nothrow) DebugWorldCameraMover(director->GetView(), eye, lookAt, 0);
    else
        mMover = new (std::nothrow) DebugCarCameraMover(director->GetView(), eye, lookAt, 0);
    // Flipped after use, so successive debug actions alternate between world and car camera,
    // starting with the world one unless SetNextKindIsCar chose otherwise.
    gNextDebugKindIsCar = !gNextDebugKindIsCar;
}

CDActionDebug::~CDActionDebug()
{
    delete mMover;
    mMover = nullptr;
    delete mQueue;
    mQueue = nullptr;
}

void CDActionDebug::Update(float dt)
{
    (void)dt;
    if (mQueue == nullptr)
        return;
    // Empties the queue, other actions included, but pops at most one queue's capacity per update.
    // mLeave stays set once the debug action is seen.
    for (int guard = 0; guard < ActionQueue::kCapacity && !mQueue->IsEmpty(); ++guard) {
        const QueuedAction* queued = mQueue->PeekAction();
        if (queued != nullptr && queued->action == CAMERAACTION_DEBUG)
            mLeave = true;
        mQueue->PopAction();
    }
}

void CDActionDebug::GetNextAction(ActionName* out)
{
    if (mLeave)
        *out = mReturn;
    else
        *out = ActionName{UCrc32(""), ""};
}

// Always answers true: without a camera the centre is the identity matrix at rest.
bool CDActionDebug::GetTrafficCenter(bMatrix4* matrix, bVector3* velocity)
{
    const Camera* camera = mMover != nullptr ? mMover->GetViewCamera() : nullptr;
    if (camera == nullptr) {
        bIdentityMatrix(matrix);
        *velocity = bVector3{0.0f, 0.0f, 0.0f};
        return true;
    }
    // The view matrix leads from world to camera, so its inverse places the camera in the world.
    // Only the velocity is converted to simulation axes.
    eInvertRigidMatrix(matrix, &camera->current.viewMatrix);
    *velocity = DebugCamToSim(camera->rates.position);
    return true;
}

// ---- CDActionDebugWatchCar ----

int CDActionDebugWatchCar::sWatchList = 0;
// Static like the list number, so the selection outlives each action and the next one resumes with
// it.
int CDActionDebugWatchCar::sWatchIndex = 0;

const ActionName& CDActionDebugWatchCar::Name()
{
    static const ActionName name = ActionName::Of("CDActionDebugWatchCar");
    return name;
}

Action* CDActionDebugWatchCar::Create(Director* director)
{
    // Made only over a running action, so the caller must expect null.
    return director->GetCurrent() != nullptr ? new CDActionDebugWatchCar(director) : nullptr;
}

CDActionDebugWatchCar::CDActionDebugWatchCar(Director* director) : Action(director)
{
    if (Action* current = director->GetCurrent())
        mReturn = current->GetName();
    IWatchServices& w = WatchServices();
    WatchCandidate candidate;
    bool found = false;
    // A selection out of range falls back to the first vehicle of list 1 without changing the
    // selection. The watched handle is not set here; Refresh does that.
    if (sWatchList >= 0 && sWatchList < kWatchLists && sWatchIndex >= 0 && sWatchIndex < w.VehicleCount(sWatchList))
        found = w.VehicleAt(sWatchList, sWatchIndex, &candidate);
    else if (w.VehicleCount(1) > 0)
        found = w.VehicleAt(1, 0, &candidate);
    if (found) // nothing to watch: the action runs without a mover
        MakeMover(candidate.cameraSetKey);
}

// The mover holds the address of mAnchor, so it is deleted here, before the members are destroyed.
CDActionDebugWatchCar::~CDActionDebugWatchCar()
{
    mWatched = 0;
    delete mMover;
    mMover = nullptr;
    mBodyKey = 0;
}

void CDActionDebugWatchCar::MakeMover(uint32_t cameraSetKey)
{
    delete mMover;
    CameraMoverRequest request;
    request.view = mDirector->GetView();
    request.kind = CameraMover::kDriving;
    request.anchor = &mAnchor;
    request.director = mDirector;
    request.pov = 3;
    request.cameraSet = cameraSetKey;
    request.blendIn = false;
    mMover = MakeCameraMover(request);
}

void CDActionDebugWatchCar::Refresh()
{
    IWatchServices& w = WatchServices();
    // Forgetting the handle lets the comparison below treat the car now at the index as new.
    if (mWatched != 0 && w.FindObject(mWatched) == nullptr && mBodyKey != 0) {
        mWatched = 0;
        mBodyKey = 0;
    }
    if (sWatchList < 0 || sWatchList >= kWatchLists)
        return;
    const int count = w.VehicleCount(sWatchList);
    if (count <= 0) {
        // The list emptied: nothing is watched any more.
        mWatched = 0;
        mBodyKey = 0;
        mAnchor.mWorldID = 0;
        return;
    }
    // Wraps in both directions: with 5 vehicles, index 7 gives 2 and -1 gives 4. The stored index
    // stays as it is.
    const int index = ((sWatchIndex % count) + count) % count;
    WatchCandidate v;
    if (!w.VehicleAt(sWatchList, index, &v))
        return;
    // A candidate with world id 0 is passed over and the present car is kept.
    if (v.handle != mWatched && v.worldId != 0) {
        mBodyKey = 0;
        MakeMover(v.cameraSetKey); // the driving camera takes that car's camera set
        mBodyKey = v.worldId;
        mWatched = v.handle;
    }
}

void CDActionDebugWatchCar::Update(float dt)
{
    Refresh();
    BodyState body;
    // Without a body the anchor keeps its last state, so the view stays where it was.
    if (mBodyKey != 0 && Services().GetBody(mBodyKey, &body)) {
        mAnchor.mWorldID = mBodyKey;
        mAnchor.mGrounded = body.grounded;
        mAnchor.Update(dt, body.matrix, body.velocity, bVector3{0.0f, 0.0f, 0.0f});
    }
}

void CDActionDebugWatchCar::OnBodyGone(uint32_t worldId)
{
    // The zero test keeps an id of 0 from matching the cleared key. With the key gone, Update
    // stops asking for the body.
    if (worldId != 0 && worldId == mBodyKey) {
        mBodyKey = 0;
        mAnchor.mWorldID = 0;
    }
}

ISimable* CDActionDebugWatchCar::GetWatchedObject()
{
    return mWatched != 0 ? WatchServices().FindObject(mWatched) : nullptr;
}

bool CDActionDebugWatchCar::GetTrafficCenter(bMatrix4* matrix, bVector3* velocity)
{
    return GetBodyTrafficCenter(mBodyKey, matrix, velocity);
}

} // namespace CameraAI
