#include "game/camera/spine/CDAction.h"

#include "game/camera/spine/CameraMover.h"
#include "game/camera/spine/CameraMoverFactory.h"
#include "game/camera/spine/TrackCopCameraMover.h"

namespace CameraAI {

namespace {

// The drive, track and showcase conditions: the view player has settings, a simable and a
// non-zero world id.
bool CDPlayerCanBeFollowed(Director* director)
{
    ViewPlayer player;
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
    Bind(0.0f);
}

CDFollowAction::~CDFollowAction()
{
    delete mMover;
    mMover = nullptr;
}

uint32_t CDFollowAction::WantedWorldId()
{
    ViewPlayer player;
    if (!Services().FindPlayerForView(mDirector->GetView(), &player) || player.simable == 0)
        return 0;
    return player.worldId;
}

void CDFollowAction::Bind(float dt)
{
    const uint32_t wanted = WantedWorldId();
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
    if (worldId == 0 || worldId != mHeld)
        return;
    mHeld = 0;
    mAnchor.mWorldID = 0;
}

bool CDFollowAction::GetTrafficCenter(bMatrix4* matrix, bVector3* velocity)
{
    BodyState body;
    if (mHeld == 0 || !Services().GetBody(mHeld, &body))
        return false;
    *matrix = body.matrix;
    *velocity = body.velocity;
    return true;
}

// ---- tracking shots ----

CDTrackAction::CDTrackAction(Director* director, int kind, IVehicle* subject, bool flip) : CDFollowAction(director)
{
    CameraMoverRequest request;
    request.view = director->GetView();
    request.kind = kind;
    request.anchor = &mAnchor;
    request.director = director;
    request.subject = subject;
    request.flip = flip;
    mMover = MakeCameraMover(request);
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
    return CDPlayerCanBeFollowed(director) ? new CDActionTrackOpponent(director) : nullptr;
}

CDActionTrackOpponent::CDActionTrackOpponent(Director* director)
    : CDTrackAction(director, CameraMover::kTrackCar, director->GetOpponent())
{
    Bind(0.0f); // the base bound before this class could name the opponent
}

uint32_t CDActionTrackOpponent::WantedWorldId()
{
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

CDActionTrackCop::CDActionTrackCop(Director* director)
    : CDTrackAction(director, CameraMover::kTrackCop, director->GetCop())
{
    // The director's previous action still exists while this one is made.
    if (Action* previous = director->GetCurrent())
        if (CameraMover* mover = previous->GetCameraMover())
            mPreviousWasOutside = mover->IsOutsideView();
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

CDActionShowcase::CDActionShowcase(Director* director)
    : CDTrackAction(director, CameraMover::kShowcase, nullptr, SideTest())
{
}

// ---- actions without a followed car ----

CDPlainAction::CDPlainAction(Director* director, int kind, int pov) : Action(director)
{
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
    if (director->GetTarget() == 0 && s.GameState() != 3)
        return nullptr;
    if (!s.StartIceTake(director->GetTarget()))
        return nullptr;
    return new CDActionIce(director);
}

CDActionIce::CDActionIce(Director* director) : CDPlainAction(director, CameraMover::kUserIce) {}

const ActionName& CDActionFE::Name()
{
    static const ActionName name = ActionName::Of("CDActionFE");
    return name;
}

Action* CDActionFE::Create(Director* director)
{
    ViewPlayer player;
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

CDActionRaceStart::CDActionRaceStart(Director* director) : CDPlainAction(director, CameraMover::kRaceStart) {}

// ---- the factory, in registration order ----

namespace {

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

[[maybe_unused]] const bool gCDRegistered = [] {
    for (ActionFactoryNode& node : gCDNodes)
        RegisterAction(&node);
    return true;
}();

} // namespace

} // namespace CameraAI
