/*
 * Runs a player entity once per frame: it reads the attached car into a snapshot, steps the speed
 * breaker with it, feeds forces to the controller, retries a missing HUD, reports speed milestones
 * and lets the rumble channels age. Close-call and near-miss messages start those channels, and
 * the next feed passes their sums to the device. Attaching a vehicle starts collision listening,
 * and a hit then goes to the feedback device and the motion seat. The car position recorded by the
 * feed is shared state: the collision code measures from it to decide whether a hit may rumble.
 * The port must be set before there is a device to feed.
 */
#include "game/gameplay/LocalPlayer.h"
#include "game/gameplay/public/IGameplay.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/data/public/IData.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/services/GamePause.h"
#include "game/engine/sim/SimSystem.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/frontend/public/IHudSystem.h"
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/input/MotionSeat.h"

#include <algorithm>
#include <cmath>

int IPlayerDevices::PortCount()
{
    return GetInputPortTable().PortCount();
}

IFeedback* IPlayerDevices::GetFeedback(int port)
{
    // An empty port and a device without feedback both end as null here, because dynamic_cast
    // passes null through.
    return dynamic_cast<IFeedback*>(GetInputPortTable().Device(port));
}

bool IPlayerDevices::IsVibrationOn(int playerIndex)
{
    return playerIndex >= 0;
}

SteeringWheelDevice* IPlayerDevices::GetSteeringWheel(int port)
{
    auto* device = dynamic_cast<GameDevice*>(GetInputPortTable().Device(port));
    return device != nullptr ? device->GetSteeringWheel() : nullptr;
}

bool IPlayerDevices::GetControllerKind(int port, int* kind)
{
    auto* device = dynamic_cast<GameDevice*>(GetInputPortTable().Device(port));
    if (device == nullptr || kind == nullptr)
        return false;
    const SteeringWheelDevice* wheel = device->GetSteeringWheel();
    // A connected wheel wins over the controller count. A wheel object that answers false to
    // IsWheel falls to the count, so with one controller present the kind is 3, not 2.
    if (wheel != nullptr && wheel->IsWheel())
        *kind = 2;
    else
        *kind = GameDevice::GetControllerCount() > 0 ? 3 : 0;
    return true;
}

namespace {

// Creation by name can yield null: the factory function gives up before allocating when no further
// entity may be made.
const Sim::EntityFactory::Prototype gLocalPlayer("LocalPlayer", [](Sim::Param) -> Sim::IEntity* {
    if (!Sim::Entity::CanCreate())
        return nullptr;
    return new LocalPlayer;
});

} // namespace

LocalPlayer::LocalPlayer() : IPlayer(this)
{
    Sim::AddEntity(this, 1);
    PlayerList::Add(PLAYER_LOCAL, this);
    PlayerList::Add(PLAYER_ALL, this);
    // The speech activity is optional. When it cannot be created mSpeech stays null, which is why
    // the attach and detach code tests it.
    mSpeech = Sim::CreateActivity(UCrc32::HashString("SoundAI"), Sim::Param{});
    if (mSpeech != nullptr)
        Attach(mSpeech);
    // The handle is kept because OnTask compares against it and the destructor removes the task by
    // it.
    mTask = AddTask(kUpdatePhase, 1.0f, 0.0f, Sim::TASK_PER_FRAME);
    Pellian::Handler::Unregister(&mCloseCallHandler);
    mCloseCallHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &LocalPlayer::HandleCloseCall, MNotifyCloseCall::kType, 0, true),
        kControllerRumblePort);
    Pellian::Handler::Unregister(&mNearMissHandler);
    mNearMissHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &LocalPlayer::HandleNearMiss, MNotifyNearMiss::kType, 0, true),
        kControllerRumblePort);
}

void LocalPlayer::HandleCloseCall(const Pellian::Message& message)
{
    // A message too short for its three values is ignored.
    if (message.size < sizeof(MNotifyCloseCall))
        return;
    // static_cast checks nothing at run time, so the size test above must come first; otherwise
    // the three floats could be read past the end of the message.
    const auto& m = static_cast<const MNotifyCloseCall&>(message);
    mRumble.OnCloseCall(m.fValue[0], m.fValue[1], m.fValue[2]);
}

void LocalPlayer::HandleNearMiss(const Pellian::Message& message)
{
    if (message.size < sizeof(MNotifyNearMiss))
        return;
    const auto& m = static_cast<const MNotifyNearMiss&>(message);
    mRumble.OnNearMiss(m.fValue[0], m.fValue[1], m.fValue[2]);
}

LocalPlayer::~LocalPlayer()
{
    // The device belongs to the port table and outlives this player, so its effects are stopped
    // before the pointer is dropped.
    if (mFeedback != nullptr) {
        mFeedback->Reset();
        mFeedback = nullptr;
    }
    mSpeedBreaker.Disengage();
    ReleaseHud();
    // A listener that outlived the player would be called on freed memory.
    Sim::Collision::RemoveListenerAll(this);
    mListenedCar = nullptr;
    RemoveTask(mTask);
    Pellian::Handler::Unregister(&mCloseCallHandler);
    Pellian::Handler::Unregister(&mNearMissHandler);
    PlayerList::RemoveEverywhere(this);
}

// Moves the player to another port and caches that port's devices. A port past the end becomes 0
// before the comparison: with 2 ports and port 0 in use, asking for 5 changes nothing. A negative
// port leaves the player with no devices. With rebind set, both the old and the new feedback
// device are reset.
void LocalPlayer::SetControllerPort(int port, bool rebind)
{
    IPlayerDevices& devices = Seam<IPlayerDevices>::Get();
    const int count = devices.PortCount();
    if (port >= count)
        port = 0;
    // Asking for the current port returns here even with rebind set, so the cached device pointers
    // are not looked up again.
    if (port == mControllerPort)
        return;
    mControllerPort = port;
    if (rebind && mFeedback != nullptr)
        mFeedback->Reset();
    mFeedback = nullptr;
    mWheel = nullptr;
    // The range is tested again because port 0 chosen above does not exist when the count is 0.
    if (port >= 0 && port < count) {
        mFeedback = devices.GetFeedback(port);
        mWheel = devices.GetSteeringWheel(port);
    }
    if (rebind && mFeedback != nullptr)
        mFeedback->Reset();
}

const ControllerSettings* LocalPlayer::GetProfileRecord() const
{
    return mPlayerIndex < 0 ? nullptr : Seam<IFrontEnd>::Get().GetControllerSettings(mPlayerIndex);
}

bool LocalPlayer::ForwardToBody(ISimable* car, uint32_t value)
{
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    if (body == nullptr)
        return false;
    body->Reserved(value);
    return true;
}

const IPlayerInputDevice* LocalPlayer::GetInputDevice() const
{
    // The result points into this player and must not be kept beyond its life. It is non-null for
    // a valid port even if nothing is plugged in; the kind query then answers false.
    return mControllerPort >= 0 && mControllerPort < Seam<IPlayerDevices>::Get().PortCount() ? &mInputDevice : nullptr;
}

bool LocalPlayer::PortInputDevice::GetControllerKind(int* kind) const
{
    // The answer goes to a local first, so the caller's value is untouched when the query fails or
    // the kind is out of range.
    int answered = 0;
    if (kind == nullptr || !Seam<IPlayerDevices>::Get().GetControllerKind(mPlayer.mControllerPort, &answered))
        return false;
    if (answered < 0 || answered > 3)
        return false; // not a kind the steering models know
    *kind = answered;
    return true;
}

const char* LocalPlayer::HudPackage(int type)
{
    switch (type) {
    case 3:
        return "HUD_Player1.fng";
    case 4:
        return "HUD_Player2.fng";
    default:
        return "HUD_SingleRace.fng";
    }
}

void LocalPlayer::ReleaseHud()
{
    UCOM::Object* hud = mHud;
    // The member is cleared before the HUD is destroyed, so GetHud never hands out the dying
    // object during that call.
    mHud = nullptr;
    if (hud != nullptr)
        Seam<IHudSystem>::Get().DestroyPlayerHud(hud);
}

void LocalPlayer::SetHudType(int type)
{
    // The type is stored before anything can fail, since Update passes it back in to retry while
    // there is no HUD.
    mHudType = type;
    if (type == 0) {
        ReleaseHud();
        return;
    }
    // Without an index the type is only remembered; the HUD is made by a later call once the index
    // is set.
    if (mPlayerIndex < 0)
        return;
    ReleaseHud();
    mHud = Seam<IHudSystem>::Get().CreatePlayerHud(type, HudPackage(type), this, mPlayerIndex);
}

Sim::SpeedBreakerCar LocalPlayer::ReadCar()
{
    Sim::SpeedBreakerCar car;
    ISimable* simable = GetSimable();
    car.present = simable != nullptr;
    car.sceneActive = Seam<ICameras>::Get().PlayingScene() != nullptr;
    IVehicle* vehicle = FindSibling<IVehicle>(simable);
    // Without a vehicle the remaining fields keep the defaults of the struct. hasInterfaces is set
    // only when the vehicle also has an AI, and Update reports no milestones without it.
    if (vehicle == nullptr)
        return car;
    car.speed = vehicle->GetSpeed();
    car.held = vehicle->IsHeld();
    car.simplified = vehicle->IsSimplified();
    car.disabled = vehicle->IsDisabled();
    if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
        car.hasInterfaces = true;
        car.topSpeed = ai->GetTopSpeed();
    }
    return car;
}

bool LocalPlayer::IsPursuitHoldingMilestones()
{
    IVehicle* vehicle = FindSibling<IVehicle>(GetSimable());
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    const IPursuit* pursuit = ai != nullptr ? ai->GetPursuit() : nullptr;
    // An inactive pursuit still holds the milestones by its measure: 25 holds them, 24.9 does not.
    return pursuit != nullptr && (pursuit->IsActive() || pursuit->GetMeasure() >= kPursuitMilestoneMeasure);
}

bool LocalPlayer::ToggleSpeedBreaker()
{
    return mSpeedBreaker.Toggle(ReadCar());
}

void LocalPlayer::Update(float dt)
{
    // One snapshot serves both the speed breaker and the milestones, so they judge the same speed
    // even though the step may change the game meanwhile.
    const Sim::SpeedBreakerCar car = ReadCar();
    // The speed breaker gets both the simulated step and the step converted by the time scale to
    // real time.
    mSpeedBreaker.Step(car, dt, Sim::RealStep(dt, Sim::GetTimeScale()));
    FeedForces();
    // A HUD that could not be made yet (or was released) is made again once nothing holds the game.
    if (mHud == nullptr && !GamePause::IsPausedForSim())
        SetHudType(mHudType);
    // While a pursuit holds the milestones the tracker is not told of the speed at all, so its
    // state stays as it was before the hold.
    if (car.hasInterfaces && !IsPursuitHoldingMilestones()) {
        const uint32_t flags = Sim::SpeedMilestoneFlags(car.speed);
        Seam<IGameplay>::Get().ReportSpeedMilestoneFlags(this, flags);
        const uint32_t risen = mMilestones.Report(flags);
        if (risen != 0)
            Seam<IGameplay>::Get().OnSpeedMilestones(this, risen);
    }
    // Ticking comes after the feed, so the device gets the rumble sums before this frame's time is
    // counted against them.
    mRumble.Tick(dt);
}

bool LocalPlayer::CarPosition(bVector3* out)
{
    ISimable* car = GetSimable();
    IRigidBody* body = car != nullptr ? car->GetRigidBody() : nullptr;
    const bVector3* position = body != nullptr ? body->GetPosition() : nullptr;
    // On failure the output is left untouched. GetPosition relies on this for its zero result, and
    // the feed for keeping the last known position.
    if (position == nullptr)
        return false;
    *out = *position;
    return true;
}

bVector3 LocalPlayer::GetPosition()
{
    bVector3 position{0.0f, 0.0f, 0.0f};
    CarPosition(&position);
    return position;
}

bool LocalPlayer::IsFeedAllowed()
{
    ISimable* car = GetSimable();
    if (!Sim::CanTakeInput() || car == nullptr)
        return false;
    // A car without this interface is not refused; only one that reports the AI driving is.
    if (IHumanAI* human = FindSibling<IHumanAI>(car); human != nullptr && human->IsAIDriving())
        return false;
    IVehicle* vehicle = FindSibling<IVehicle>(car);
    if (vehicle == nullptr || vehicle->IsSimplified() || vehicle->IsDisabled())
        return false;
    return DataInt(kOptionForceFeedback, 0) != 0;
}

void LocalPlayer::FeedForces()
{
    if (mFeedback == nullptr)
        return;
    // Forces are stopped on every refused frame, and the recorded position is not refreshed.
    // Collision distance is then measured from the last frame that was fed.
    if (!IsFeedAllowed()) {
        mFeedback->ResetForces();
        return;
    }
    // A connected wheel plays its forces from the car's state; any other device takes the generic
    // feed, closed by the car's fill of the feedback record.
    if (mWheel != nullptr && mWheel->IsConnected()) {
        mWheel->Update(this);
        CarPosition(&mFeedbackPosition);
        return;
    }
    FeedDevice();
}

void LocalPlayer::FeedDevice()
{
    ISimable* car = GetSimable();
    const IVehicleInput* input = FindSibling<IVehicleInput>(car);
    // Without the car's controls nothing is fed; the record still follows the car.
    if (input == nullptr) {
        CarPosition(&mFeedbackPosition);
        return;
    }
    const IChassis* chassis = FindSibling<IChassis>(car);
    const IEngine* engine = FindSibling<IEngine>(car);
    const ITransmission* transmission = FindSibling<ITransmission>(car);
    IFeedback& device = *mFeedback;
    // The early return for missing controls lies before this call, so every frame begun here
    // reaches EndFrame. Chassis, engine and transmission are optional, and a missing one just
    // leaves its values unset for the frame.
    device.BeginFrame();
    device.SetSteering(input->GetControlSteering());
    if (chassis != nullptr)
        for (int wheel = 0; wheel < chassis->GetNumWheels(); ++wheel)
            device.SetWheelContact(wheel, wheel < 2, chassis->GetWheelSurface(wheel), chassis->GetWheelLoad(wheel));
    if (engine != nullptr) {
        const float idle = engine->GetIdleRPM();
        const float span = engine->GetRedLineRPM() - idle;
        const float fraction = span > 0.0f ? std::clamp((engine->GetRPM() - idle) / span, 0.0f, 1.0f) : 0.0f;
        device.SetEngineLoad(fraction, input->GetControlGas());
    }
    if (transmission != nullptr) {
        device.SetGear(transmission->GetGear());
        int shift = 0;
        if (transmission->GetShift(&shift))
            device.Shift(shift);
    }
    // The transmission's answer takes precedence; the chassis slide counts only without one, where
    // 0.15 is a loss and exactly 0.1 is not. With neither, traction is held.
    const bool losing = transmission != nullptr ? transmission->IsLosingTraction()
                                                : chassis != nullptr && chassis->GetSlide() > kTractionLossSlide;
    device.SetTractionLoss(losing);
    device.SetRumble(mRumble.IsActive(), mRumble.SumIntensity1(), mRumble.SumIntensity2());
    CarPosition(&mFeedbackPosition);
    device.EndFrame();
}

void LocalPlayer::OnCollision(const Sim::Collision::Info& collision)
{
    ISimable* hit = UCOM::FindObjectByHandle(collision.body1);
    if (hit == nullptr)
        return;
    ISimable* other = nullptr;
    // Any other kind of collision, or a zero handle, leaves the second object unknown, and the
    // rumble then depends on the distance moved.
    if (collision.Kind() == 1 && collision.body2 != 0)
        other = UCOM::FindObjectByHandle(collision.body2);
    // The record is read from the side it is given: the car's own.
    const int side = Sim::SameObject(hit, GetSimable()) ? 0 : 1;
    RumbleCollision(collision, side, other != nullptr);
    // The seat is served separately, so it moves even when the rumble was refused.
    SeatCollision(collision, side);
}

void LocalPlayer::RumbleCollision(const Sim::Collision::Info& collision, int side, bool otherKnown)
{
    if (mFeedback == nullptr || !Seam<IPlayerDevices>::Get().IsVibrationOn(mPlayerIndex))
        return;
    bool moved = false;
    bVector3 position;
    // Without a position the car counts as not moved, so only a known second object lets the hit
    // through. With the last fill at (0, 0, 0), a car at (3, 4, 0) is exactly 5 m away and passes.
    if (CarPosition(&position)) {
        const bVector3 offset = position - mFeedbackPosition;
        moved = bLength(&offset) >= kCollisionRumbleDistance;
    }
    if (!otherKnown && !moved)
        return;
    mFeedback->OnCollision(collision, side);
}

// The angle is in radians, from -pi to pi, with 0 along positive y. For (3, 4) the length is 5,
// the cosine 0.8 and the angle about 0.64; (-3, 4) gives -0.64. A zero vector gives cosine 0, so
// about 1.57 rather than 0.
float LocalPlayer::SeatCollisionAngle(float x, float y)
{
    float length = std::sqrt(x * x + y * y);
    if (length < kSeatMinimumLength)
        length = kSeatMinimumLength;
    // Rounding could push the quotient just past 1, where acos returns NaN; the clamp prevents
    // that.
    const float cosine = std::clamp(y / length, -1.0f, 1.0f);
    const float angle = std::acos(cosine);
    return x < 0.0f ? -angle : angle;
}

void LocalPlayer::SeatCollision(const Sim::Collision::Info& collision, int side)
{
    kinet::KinetMotion* seat = kinet::KinetMotion::Find();
    if (seat == nullptr || !seat->IsCarRegistered() || seat->IsSuspended())
        return;
    const bVector3& impulse = side == 0 ? collision.velocity1 : collision.velocity2;
    seat->SendCollision(collision.impact, SeatCollisionAngle(impulse.x, impulse.y));
}

bool LocalPlayer::OnTask(int32_t task, float dt)
{
    // Returning false tells the caller that the task is not this player's.
    if (task != mTask)
        return false;
    Update(dt);
    return true;
}

void LocalPlayer::OnAttached(IAttachable* other)
{
    Sim::Entity::OnAttached(other);
    // Attached objects that are not vehicles need only the base class's handling.
    if (FindSibling<IVehicle>(other) == nullptr)
        return;
    if (mSpeech != nullptr)
        mSpeech->Attach(other);
    if (ISimable* car = FindSibling<ISimable>(other)) {
        // The previous car is dropped first, so the player listens to one car at a time and
        // mListenedCar names the one to remove later.
        if (mListenedCar != nullptr)
            Sim::Collision::RemoveListener(this, mListenedCar);
        Sim::Collision::AddSimableListener(this, car, "LocalPlayer");
        mListenedCar = car;
    }
}

void LocalPlayer::OnDetached(IAttachable* other)
{
    if (FindSibling<IVehicle>(other) != nullptr) {
        if (mSpeech != nullptr)
            mSpeech->Detach(other);
        // The two pointers are different interfaces, possibly of one object, so SameObject
        // compares them. Detaching some other vehicle keeps the current listener.
        if (mListenedCar != nullptr && Sim::SameObject(other, mListenedCar)) {
            Sim::Collision::RemoveListener(this, mListenedCar);
            mListenedCar = nullptr;
        }
        mSpeedBreaker.Disengage();
    }
    // The pointer is forgotten once the speech activity itself leaves, so later attaches and
    // detaches do not call into it.
    if (mSpeech != nullptr && Sim::SameObject(other, mSpeech))
        mSpeech = nullptr;
    Sim::Entity::OnDetached(other);
}
