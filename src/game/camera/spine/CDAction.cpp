/*
 * Gives a director its camera actions: each supplies a mover, and those that follow a car also
 * keep an anchor filled from that car's body. A Create function tests its conditions, if it has
 * any, and returns null when they fail; the constructor then binds the anchor before it makes the
 * mover. On later updates the action names the world id it wants, and BindTo releases, binds or
 * refreshes the anchor the mover was given. The front-end action instead borrows its mover through
 * a shared showroom pointer that other code must set. A table registered during static
 * initialisation ties the action keys to their Create functions.
 */
#include "game/camera/spine/CDAction.h"

#include "game/camera/driving/CDActionDriveServices.h"

#include "game/camera/cinematic/ICEManager.h"
#include "game/camera/cinematic/ICEUserChannels.h"
#include "game/camera/cinematic/User_ICECameraMover.h"
#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/ShowroomCamera.h"
#include "game/camera/spine/TrackCopCameraMover.h"
#include "game/camera/driving/SelectCarMover.h"
#include "game/core/math/bAngle.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include <cstdio>
#include <string>

namespace CameraAI {

namespace {

// The drive, track and showcase conditions: the view player has settings, a simable and a
// non-zero world id.
bool CDPlayerCanBeFollowed(Director* director)
{
    ViewPlayer player;
    // The lookup has to succeed before the player's fields are read, so it stands first in the
    // chain.
    return Services().FindPlayerForView(director->GetView(), &player) && player.hasSettings &&
           player.simable != 0 && player.worldId != 0;
}

CameraMover* CDMakeMover(Director* director, int view, int kind, CameraAnchor* anchor, IVehicle* subject,
                         int pov = -1)
{
    CameraMoverRequest request;
    request.view = view;
    request.kind = kind;
    request.anchor = anchor;
    request.director = director;
    request.subject = subject;
    request.pov = pov;
    return MakeCameraMover(request);
}

} // namespace

// ---- CDFollowAction ----

CDFollowAction::CDFollowAction(Director* director) : Action(director)
{
    // While this constructor runs, virtual calls stop at CDFollowAction's own versions, so the car
    // bound here is the view player's. A derived class that follows another car has to bind again
    // in its own constructor.
    Bind(0.0f);
}

CDFollowAction::~CDFollowAction()
{
    // A derived destructor may have deleted the mover already and left null, in which case this
    // does nothing.
    delete mMover;
    mMover = nullptr;
}

// Returns 0 when the view has no player or the player has no simable; BindTo takes 0 as the order
// to let go of the held car.
uint32_t CDFollowAction::WantedWorldId()
{
    ViewPlayer player;
    if (!Services().FindPlayerForView(mDirector->GetView(), &player) || player.simable == 0)
        return 0;
    return player.worldId;
}

// Works in three steps: release a car that is no longer wanted, bind the wanted one if nothing is
// held, then refresh the anchor from the held body. With 5 held and 7 wanted, 5 is released at
// once; if 7 has no body yet, mHeld stays 0 and the next call tries again.
void CDFollowAction::BindTo(uint32_t wanted, float dt)
{
    if (mHeld != 0 && mHeld != wanted) {
        mHeld = 0;
        mAnchor.mWorldID = 0;
    }
    BodyState body;
    if (mHeld == 0 && wanted != 0 && Services().GetBody(wanted, &body)) {
        mHeld = wanted;
        mAnchor.mWorldID = wanted;
        mAnchor.mMaximumSpeed = body.maximumSpeed;
        dt = 0.0f; // the first refresh of a newly bound car derives nothing
    }
    if (mHeld == 0)
        return;
    // For a car that was already held this is the first read of its body, so a body that has
    // vanished since the last refresh is noticed here and released before stale data reaches the
    // anchor.
    if (!Services().GetBody(mHeld, &body)) {
        OnBodyGone(mHeld);
        return;
    }
    mAnchor.mGrounded = body.grounded;
    mAnchor.mSpare4 = false;
    mAnchor.Update(dt, body.matrix, body.velocity, bVector3{0.0f, 0.0f, 0.0f});
}

void CDFollowAction::OnBodyGone(uint32_t worldId)
{
    // Reports about other cars are ignored, and 0 is refused because it would match an action that
    // holds nothing.
    if (worldId == 0 || worldId != mHeld)
        return;
    mHeld = 0;
    mAnchor.mWorldID = 0;
}

// Writes the body's pose and velocity in simulation axes. A velocity of (30, 4, 2) comes out as
// (-4, 2, 30), and an identity matrix stays an identity, because the rows are reordered along with
// their components. On false, both outputs are left untouched.
bool GetBodyTrafficCenter(uint32_t worldId, bMatrix4* matrix, bVector3* velocity)
{
    BodyState body;
    if (worldId == 0 || !Services().GetBody(worldId, &body))
        return false;
    // Render axes to simulation axes: (x, y, z) -> (-y, z, x).
    const auto row = [&body](int r) {
        return bVector3{-body.matrix.At(r, 1), body.matrix.At(r, 2), body.matrix.At(r, 0)};
    };
    // Output rows 0 to 2 come from body rows 1, 2 and 0. Row 1 is negated because it points to the
    // opposite side, and row 3, the position, only changes axes.
    const bVector3 rows[4] = {row(1) * -1.0f, row(2), row(0), row(3)}; // side = -left
    for (int r = 0; r < 4; ++r) {
        matrix->At(r, 0) = rows[r].x;
        matrix->At(r, 1) = rows[r].y;
        matrix->At(r, 2) = rows[r].z;
        matrix->At(r, 3) = r == 3 ? 1.0f : 0.0f;
    }
    *velocity = bVector3{-body.velocity.y, body.velocity.z, body.velocity.x};
    return true;
}

bool CDFollowAction::GetTrafficCenter(bMatrix4* matrix, bVector3* velocity)
{
    return GetBodyTrafficCenter(mHeld, matrix, velocity);
}

// ---- tracking shots ----

CDTrackAction::CDTrackAction(Director* director, int kind, IVehicle* subject, bool flip, IVehicle* followed)
    : CDFollowAction(director)
{
    // The base bound the view player's car, before a derived class could name another.
    if (followed != nullptr)
        BindTo(Services().WorldIdOf(followed), 0.0f);
    // The request carries the address of mAnchor, not a copy, so the anchor must be bound by now
    // and must outlive the mover.
    CameraMoverRequest request;
    request.view = director->GetView();
    request.kind = kind;
    request.anchor = &mAnchor;
    request.director = director;
    request.subject = subject;
    request.flip = flip;
    mMover = MakeCameraMover(request);
    // The factory may return null, and the action then exists without a mover.
    if (mMover != nullptr)
        mMover->Reset();
}

CDTrackAction::~CDTrackAction() = default;

void CDTrackAction::Update(float dt)
{
    Bind(dt);
}

const ActionName& CDActionTrackCar::Name()
{
    // Built on the first call and shared afterwards. The text must match the entry in gCDNodes,
    // since name and table are each hashed from their own literal.
    static const ActionName name = ActionName::Of("CDActionTrackCar");
    return name;
}

Action* CDActionTrackCar::Create(Director* director)
{
    return CDPlayerCanBeFollowed(director) ? new CDActionTrackCar(director) : nullptr;
}

CDActionTrackCar::CDActionTrackCar(Director* director) : CDTrackAction(director, CameraMover::kTrackCar, nullptr) {}

const ActionName& CDActionTrackOpponent::Name()
{
    static const ActionName name = ActionName::Of("CDActionTrackOpponent");
    return name;
}

Action* CDActionTrackOpponent::Create(Director* director)
{
    // Only the view player is tested here; an opponent is not required for the action to be made.
    return CDPlayerCanBeFollowed(director) ? new CDActionTrackOpponent(director) : nullptr;
}

CDActionTrackOpponent::CDActionTrackOpponent(Director* director)
    : CDTrackAction(director, CameraMover::kTrackCar, director->GetOpponent(), false, director->GetOpponent())
{
}

uint32_t CDActionTrackOpponent::WantedWorldId()
{
    // Asked afresh at each bind, so the anchor moves over when the director names another
    // opponent. The mover's subject was fixed at construction. Without an opponent the 0 makes
    // BindTo release the car it holds.
    IVehicle* opponent = mDirector->GetOpponent();
    return opponent != nullptr ? Services().WorldIdOf(opponent) : 0;
}

const ActionName& CDActionTrackCop::Name()
{
    static const ActionName name = ActionName::Of("CDActionTrackCop");
    return name;
}

Action* CDActionTrackCop::Create(Director* director)
{
    return CDPlayerCanBeFollowed(director) ? new CDActionTrackCop(director) : nullptr;
}

// The anchor stays on the view player's car; the cop is handed to the mover only as its subject.
CDActionTrackCop::CDActionTrackCop(Director* director)
    : CDTrackAction(director, CameraMover::kTrackCop, director->GetCop())
{
    // The director's previous action still exists while this one is made.
    if (Action* previous = director->GetCurrent())
        if (CameraMover* mover = previous->GetCameraMover())
            mPreviousWasOutside = mover->IsOutsideView();
    // The cast gives null for a missing mover or one of another type, and the setting is then
    // skipped.
    if (auto* cop = dynamic_cast<TrackCopCameraMover*>(mMover))
        cop->SetShowsAnchorCar(mPreviousWasOutside);
}

const ActionName& CDActionShowcase::Name()
{
    static const ActionName name = ActionName::Of("CDActionShowcase");
    return name;
}

Action* CDActionShowcase::Create(Director* director)
{
    return CDPlayerCanBeFollowed(director) ? new CDActionShowcase(director) : nullptr;
}

// The side test is taken once and passed on as the flip flag, so the side does not change during
// the action's life.
CDActionShowcase::CDActionShowcase(Director* director)
    : CDTrackAction(director, CameraMover::kShowcase, nullptr, SideTest())
{
}

// ---- actions without a followed car ----

CDPlainAction::CDPlainAction(Director* director, int kind, int pov) : Action(director)
{
    // A null anchor and a null subject: this mover gets no car from the action.
    mMover = CDMakeMover(director, director->GetView(), kind, nullptr, nullptr, pov);
}

CDPlainAction::~CDPlainAction()
{
    delete mMover;
    mMover = nullptr;
}

const ActionName& CDActionIce::Name()
{
    static const ActionName name = ActionName::Of("CDActionIce");
    return name;
}

Action* CDActionIce::Create(Director* director)
{
    IServices& s = Services();
    // A target of 0 is accepted only in game state 3, which the constructor treats as the front
    // end and where no car is followed.
    if (director->GetTarget() == 0 && s.GameState() != 3)
        return nullptr;
    // The take must be started before the action is constructed, because the constructor passes
    // the active take to its mover.
    if (!s.StartIceTake(director->GetTarget()))
        return nullptr;
    return new CDActionIce(director);
}

CDActionIce::CDActionIce(Director* director)
    : CDFollowAction(director), mTarget(director->GetTarget()), mFrontEnd(Services().GameState() == 3)
{
    if (mFrontEnd) {
        // The front end's cinematic cameras follow no car: the anchor stands at the origin.
        mHeld = 0;
        // The base constructor may already have bound the view player's car, so the held id and
        // the anchor's id are both cleared before the anchor is placed.
        mAnchor.mWorldID = 0;
        bMatrix4 identity;
        bIdentityMatrix(&identity);
        mAnchor.Update(0.0f, identity, bVector3{0.0f, 0.0f, 0.0f}, bVector3{0.0f, 0.0f, 0.0f});
    } else {
        Bind(0.0f); // the base bound before this class could name the target
    }
    mMover = new User_ICECameraMover(director->GetView(), &mAnchor, ICEManager::GetActiveTake());
    if (Pellian::System::Get() != nullptr) // without a post office no message can arrive
        mCarAttachHandler = Pellian::Handler::Register(
            Pellian::Handler::ForMember(this, &CDActionIce::OnCarAttachMessage, MICECarAttach::kType, 0, true),
            UCrc32::Constant("CameraMessagePort"));
}

void CDActionIce::OnCarAttachMessage(const Pellian::Message& message)
{
    // A message too short to hold the vehicle field is dropped before anything is read from it.
    if (message.size < sizeof(MICECarAttach))
        return;
    uint32_t handle = 0;
    // Copied byte by byte from the field's offset, so the read does not depend on the message's
    // type or alignment.
    std::memcpy(&handle, reinterpret_cast<const uint8_t*>(&message) + offsetof(MICECarAttach, fVehicle), sizeof handle);
    AttachCar(handle);
}

void CDActionIce::AttachCar(uint32_t handle)
{
    // The target has to change before Bind, which looks it up through WantedWorldId. The zero time
    // step refreshes the anchor at once without counting as elapsed time; in the front end the
    // handle is only remembered.
    mTarget = handle;
    if (!mFrontEnd)
        Bind(0.0f);
}

CDActionIce::~CDActionIce()
{
    // The frame count rises only in updates that find an active take, so an action that never saw
    // one prints nothing.
    if (mFrames > 0)
        std::printf("cinematic: take \"%s\" played %.2f s over %d camera frames, then the camera went back\n",
                    ICELastMomentName().empty() ? "(scene)" : ICELastMomentName().c_str(), double(mPlayed), mFrames);
    ICEManager::Stop();
    ICEManager::SetRequest("", -1, 0);
    // The handler was registered with this object's address, so it has to be withdrawn before the
    // object is gone.
    Pellian::Handler::Unregister(&mCarAttachHandler);
    delete mMover; // the cinematic mover goes while the anchor it reads still exists
    // Null keeps the base destructor from deleting the same mover a second time.
    mMover = nullptr;
}

// Translates an object handle into a world id, which are different numbers. The view player is
// tried first; a handle that matches neither the player nor the table gives 0, and the anchor then
// holds no car.
uint32_t CDActionIce::WantedWorldId()
{
    if (mFrontEnd || mTarget == 0)
        return 0;
    ViewPlayer player;
    if (Services().FindPlayerForView(mDirector->GetView(), &player) && player.simable == mTarget)
        return player.worldId;
    // Another car (a cinematic's own): its object in the handle table.
    ISimable* object = UCOM::FindObjectByHandle(mTarget);
    return object != nullptr ? object->GetWorldID() : 0;
}

void CDActionIce::Update(float dt)
{
    // Counted ahead of the early return below, so frozen and front-end frames are part of the
    // reported playing time too.
    if (ICEManager::GetActiveTake() != nullptr) {
        mPlayed += dt;
        ++mFrames;
    }
    if (mFrozen || mFrontEnd)
        return; // frozen, the anchor keeps its last values: the camera sees a car standing still
    // Remembered so that the car's fixed figures are fetched only when this Bind changes the car,
    // while the sensors further down are copied on each update that holds one.
    const uint32_t before = mHeld;
    Bind(dt);
    if (mHeld == 0)
        return;
    if (mHeld != before) {
        DriveCarInfo info;
        if (DriveServices().GetCarInfo(mHeld, &info)) {
            // BindTo has stored the body's maximum speed; a car with a transmission replaces it
            // with the figure reported here.
            if (info.hasTransmission) {
                mAnchor.mMaximumSpeed = info.maximumSpeed;
                mAnchor.mGearRatio = info.gearRatio;
            }
            if (info.hasChassis)
                mAnchor.mWheelCount = info.wheelCount;
        }
    }
    // The sensors a take may read, as the driving action copies them.
    DriveFrame frame;
    // Each sensor falls back to zero or false when the frame, or the part it comes from, is
    // missing, so no reading from an earlier frame or another car stays in the anchor.
    const bool known = DriveServices().GetFrame(mHeld, &frame);
    mAnchor.mSideslipAngle = known ? frame.sideslip : 0.0f;
    const bool engine = known && frame.hasEngine;
    mAnchor.mEngineSpeed = engine ? frame.rpm : 0.0f;
    mAnchor.mNitrous = engine && frame.nitrous;
    mAnchor.mEngineAuxiliary = engine ? frame.engineAuxiliary : 0.0f;
    mAnchor.mNitrousAmount = engine ? frame.nitrousAmount : 0.0f;
    mAnchor.mWheelValueSum = known && frame.hasChassis ? frame.wheelValueSum : 0.0f;
}

void CDActionIce::Reset()
{
    if (mMover != nullptr)
        mMover->Reset();
}

const ActionName& CDActionFE::Name()
{
    static const ActionName name = ActionName::Of("CDActionFE");
    return name;
}

CDActionFE::CDActionFE(Director* director) : Action(director)
{
    const ShowroomCamera* showroom = GetShowroomCamera();
    Camera* camera = GetViewCamera(director->GetView());
    // Without a showroom or a view camera there is nothing to start from, and the showroom's mover
    // is left as it is.
    if (showroom == nullptr || camera == nullptr)
        return;
    // The view comes back to the showroom: it makes a fresh orbit mover (the one it had may still
    // be set up from before the cinematic), which starts from the view's camera below.
    SelectCarCameraMover* mover = showroom->handBack != nullptr ? showroom->handBack(showroom->owner) : showroom->mover;
    if (mover == nullptr)
        return;
    const CameraParams& k = camera->current;
    const bVector3 q = showroom->carPosition;
    // The orbit is expressed relative to the car, so its position is subtracted from both points.
    // The distance below is unaffected, since the offset cancels out.
    const bVector3 p = k.position - q, t = k.target - q, d = k.direction;
    const bVector3 pt = p - t;
    const float distance = std::sqrt(pt.x * pt.x + pt.y * pt.y + pt.z * pt.z);
    // This is 360 / 65536, a full turn being 65536 angle units: 16384 units give 90 degrees.
    constexpr float kDegreesPerUnit = 0.0054931640625f;
    const float pitch = float(bATan2(d.z, std::sqrt(d.x * d.x + d.y * d.y))) * kDegreesPerUnit;
    const float yaw = float(bATan2(d.y, d.x)) * kDegreesPerUnit;
    const float fov = float(k.fieldOfView) * kDegreesPerUnit;
    // Roll: the view's second column against the horizontal axis square to the view direction.
    bVector3 s{k.viewMatrix.At(0, 1), k.viewMatrix.At(1, 1), k.viewMatrix.At(2, 1)};
    const float sl = std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z);
    s = sl > 0.0f ? s * (1.0f / sl) : s;
    bVector3 a{-d.y, d.x, 0.0f}; // (0, 0, 1) x d
    const float al = std::sqrt(a.x * a.x + a.y * a.y);
    // A view straight up or down has no horizontal axis. The vector then stays zero instead of
    // being divided by zero, the product below is 0 and so is the roll.
    a = al > 0.0f ? a * (1.0f / al) : a;
    // The cast makes the angle signed, so a small tilt the other way does not read as almost a
    // full turn: 61440 units become -4096, which is -22.5 degrees.
    const float roll = float(int16_t(bASin(s.x * a.x + s.y * a.y + s.z * a.z))) * kDegreesPerUnit;
    const bVector3 pyd{pitch, yaw, distance};
    mover->SetOrbit(pyd, roll, fov, t);
    // Gets the same orbit, roll, field of view and target as the call before it, so the transition
    // begins exactly where the view's camera stands.
    mover->StartTransition(pyd, roll, fov, t, 0.0f, 0.0f, 0);
}

// Names the drive action only once the showroom pointer has been cleared; until then the name
// handed back is an empty one.
void CDActionFE::GetNextAction(ActionName* out)
{
    *out = GetShowroomCamera() == nullptr ? CDActionDrive::Name() : ActionName{UCrc32(), ""};
}

// Looked up on each call and not stored, so a mover the showroom has exchanged is picked up, and
// null comes back once the showroom is gone.
CameraMover* CDActionFE::GetCameraMover()
{
    const ShowroomCamera* showroom = GetShowroomCamera();
    if (showroom == nullptr)
        return nullptr;
    return showroom->mover;
}

Action* CDActionFE::Create(Director* director)
{
    ViewPlayer player;
    // Settings are enough here; unlike the tracking actions, this one needs no simable and no
    // world id.
    return Services().FindPlayerForView(director->GetView(), &player) && player.hasSettings ? new CDActionFE(director)
                                                                                            : nullptr;
}

const ActionName& CDActionRaceStart::Name()
{
    static const ActionName name = ActionName::Of("CDActionRaceStart");
    return name;
}

Action* CDActionRaceStart::Create(Director* director)
{
    return new CDActionRaceStart(director);
}

CDActionRaceStart::CDActionRaceStart(Director* director) : CDPlainAction(director, CameraMover::kRaceStart)
{
    // CDPlainAction makes the mover without resetting it, so that is done here, provided the
    // factory returned one.
    if (mMover != nullptr)
        mMover->Reset();
}

// ---- the showroom ----

namespace {
const ShowroomCamera* gShowroomCamera = nullptr;
}

} // namespace CameraAI

void SetShowroomCamera(const ShowroomCamera* showroom)
{
    // Only the pointer is kept. The caller must keep the object alive until it sets another one or
    // null.
    CameraAI::gShowroomCamera = showroom;
}

const ShowroomCamera* GetShowroomCamera()
{
    return CameraAI::gShowroomCamera;
}

namespace CameraAI {

// ---- the factory, in registration order ----

namespace {

// Nodes are registered by address, so the table has static storage. The size is written out: an
// eleventh entry does not compile until it is raised, and a removed one would leave an empty node
// to be registered.
ActionFactoryNode gCDNodes[10] = {
    {UCrc32::Constant("CDActionDrive"), CDActionDrive::Create, nullptr},
    {UCrc32::Constant("CDActionTrackCar"), CDActionTrackCar::Create, nullptr},
    {UCrc32::Constant("CDActionTrackOpponent"), CDActionTrackOpponent::Create, nullptr},
    {UCrc32::Constant("CDActionTrackCop"), CDActionTrackCop::Create, nullptr},
    {UCrc32::Constant("CDActionShowcase"), CDActionShowcase::Create, nullptr},
    {UCrc32::Constant("CDActionDebug"), CDActionDebug::Create, nullptr},
    {UCrc32::Constant("CDActionIce"), CDActionIce::Create, nullptr},
    {UCrc32::Constant("CDActionDebugWatchCar"), CDActionDebugWatchCar::Create, nullptr},
    {UCrc32::Constant("CDActionFE"), CDActionFE::Create, nullptr},
    {UCrc32::Constant("CDActionRaceStart"), CDActionRaceStart::Create, nullptr},
};

// The cinematic anchor-freeze channel reaches every director whose current action is the
// cinematic one.
void CDSetCinematicAnchorFreeze(float value)
{
    for (int i = 0; i < Director::Count(); ++i) {
        Action* action = Director::At(i)->GetCurrent();
        // A director may have no action at the moment. Comparing name keys picks out the cinematic
        // action without a cast.
        if (action != nullptr && action->GetName().key == CDActionIce::Name().key)
            action->SetParam(value);
    }
}

// Runs during static initialisation for its side effects; the bool exists only to trigger it. It
// must stay below gCDNodes, because objects in one source file are initialised in the order of
// their definitions.
[[maybe_unused]] const bool gCDRegistered = [] {
    for (ActionFactoryNode& node : gCDNodes)
        RegisterAction(&node);
    ICESetAnchorFreezeHook(&CDSetCinematicAnchorFreeze);
    return true;
}();

} // namespace

} // namespace CameraAI
