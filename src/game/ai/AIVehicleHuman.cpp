/*
 * Drains a player's action queue each tick into held values, then combines those values into the
 * car's control block. ProcessInput is the centre: its early exits decide whether input counts at
 * all, ApplyAction stores or carries out one action at a time, and the combining steps run once
 * the queue is empty. Their order matters, because AutomaticReverse may swap the gas and brake
 * already written and Coast may then overwrite the brake. The held values last from tick to tick
 * until another action or ClearInput changes them. The same class decides whether the AI or the
 * player drives; while the AI does, the queue is still drained but the held pedals and steering do
 * not reach the controls.
 */
#include "game/ai/AIVehicleHuman.h"

#include "game/ai/AIGoal.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/debug/bDebug.h"
#include "game/core/math/bMath.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/input/ActionQueue.h"
#include "game/online/public/IOnline.h"
#include "game/physics/PhysicsObject.h"
#include "game/vehicle/Engine.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

namespace {

// Goes through Sim::Object to name the base path to the interface table that the FindOn calls
// search; a null owner stays null.
UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// The controller configuration the human driver's queue reads its mapping from.
constexpr const char* kInputPlayerConfig = "InputPlayer";
constexpr int kEventQueue = 0;
// The camera mover type of the driving camera that follows the player's car.
constexpr int kDrivingCameraMover = 1;
// The drive-to navigator's branch modes while the AI drives and while the player drives.
constexpr int kBranchModeAI = 2, kBranchModePlayer = 4;
// A car leaving an animation faster than this (m/s) keeps full gas for a moment.
constexpr float kForcedGasSpeed = 10.0f;

// The new behaviour belongs to the caller.
Behavior* MakeAIVehicleHuman(const BehaviorParams& p) { return new AIVehicleHuman(p); }
Behavior::Factory::Prototype gAIVehicleHumanPrototype{"AIVehicleHuman", &MakeAIVehicleHuman};

} // namespace

// One object is shared by reference, built on the first call. ProcessInput reads the dead zone
// from it on each run, so a change there works from the next tick.
AIVehicleHuman::Options& AIVehicleHuman::GlobalOptions()
{
    static Options options;
    return options;
}

AIVehicleHuman::AIVehicleHuman(const BehaviorParams& params)
    : AIVehicleRacer(params), IHumanAI(TableOf(params.owner)), IInputPlayer(TableOf(params.owner))
{
    // The result is kept because the destructor may remove this car only if the list took it.
    fListed = InputPlayers::Add(this);
    if (!fListed)
        bDebugOutput(1, "AIVehicleHuman: the input-player list is full (8); this car's input is never read\n");
    // ProcessInput and BlockInput use the queue without a null test, so it has to exist from
    // construction on.
    fQueue = new ActionQueue(false);
    // The simulation's input block switches the driver's queue off and on again.
    fQueue->SetAutomaticSwitching(true);
    // Read once here, so changing the option later affects newly built cars only. The member is
    // set directly: no goal is chosen and no event is posted, as SetAIDriving would do.
    fAiDriving = GlobalOptions().aiDrivesPlayer;
    fWrongWayNav = new WRoadNav();
    // The handler holds a pointer to this object, so it must be unregistered before the object
    // goes away.
    fAnimHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &AIVehicleHuman::OnVehicleAnimating, MVehicleAnimating::kType, 0, true),
        UCrc32::Constant("AI"));
    SendTelemetry();
}

AIVehicleHuman::~AIVehicleHuman()
{
    // Heat that stays with the car is kept in the player's current car record (offline only), up
    // to the top heat level.
    if (IsHeatPersistent() && !Seam<IOnline>::Get().IsGameActive()) {
        // The default of -1 stands for no current car record, in which case the heat is not
        // stored.
        const int32_t car = DataInt(kValuePlayerCar, -1);
        if (car != -1)
            Seam<IData>::Get().SetFloat(kValueCarHeat, car, std::min(GetHeat(), float(MaxHeatLevel())));
    }
    delete fQueue;
    fQueue = nullptr;
    // After this no animation message can reach the object through the handler made in the
    // constructor.
    Pellian::Handler::Unregister(&fAnimHandler);
    if (fListed)
        InputPlayers::Remove(this);
    delete fWrongWayNav;
}

void AIVehicleHuman::OnVehicleAnimating(const Pellian::Message& message)
{
    // The cast is unchecked and relies on the handler being registered for
    // MVehicleAnimating::kType alone.
    const auto& m = static_cast<const MVehicleAnimating&>(message);
    ISimable* simable = GetSimable();
    if (simable == nullptr || m.fVehicle != simable->GetHandle() || m.fAnimating != 0)
        return;
    // Tested when an animation ends for this very car; the handle comparison above drops messages
    // about others. The value set here fades in OnTaskSimulate and is consumed by ProcessInput.
    if (bLength(GetVelocity()) > kForcedGasSpeed)
        fForcedGas = 1.0f;
}

void AIVehicleHuman::Reset()
{
    ResetDriveToNav(1, false);
    ClearInput();
}

// ---- who drives ----

void AIVehicleHuman::SetAIDriving(bool on, bool asTraffic)
{
    // Only a change of driver does anything: calling again with the same driver but another
    // asTraffic keeps the present goal.
    if (on == fAiDriving)
        return;
    fAiDriving = on;
    // Drop the goal first, so the goal set next is made afresh.
    SetGoal(0);
    // The goal follows asTraffic alone, so a hand-over to the player also sets one.
    SetGoal(UCrc32::HashString(asTraffic ? "AIGoalTraffic" : "AIGoalRacer"));
    if (WRoadNav* nav = GetDriveToNav())
        nav->SetBranchMode(on ? kBranchModeAI : kBranchModePlayer);
    // The last argument is 1 only when the AI takes over as a racer; for traffic and for the
    // player it is 0.
    if (ISimable* simable = GetSimable())
        EventSys::Post<EEnableAIPhysics>(kEventQueue, simable->GetHandle(), ForwardSpeed(),
                                         uint32_t(on && !asTraffic ? 1 : 0));
}

void AIVehicleHuman::StartRace(int mode)
{
    AIVehicleRacer::StartRace(mode);
    // Clearing the press flag restarts the count that Think keeps, so lateness is measured afresh
    // for each race.
    fTimeToFirstPress = 0.0f;
    fGasPressed = false;
    fLateStart = false;
}

bool AIVehicleHuman::IsAutomaticTransmission() const
{
    // The checks run by priority: an AI driver always gets the automatic, then the global option
    // forces manual gears, then the player's device decides. With no simable, no player, a
    // negative port or no stored value, the result is automatic.
    if (fAiDriving)
        return true;
    if (GlobalOptions().manualTransmission)
        return false;
    ISimable* simable = const_cast<AIVehicleHuman*>(this)->Behavior::GetOwnerSimable();
    IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr;
    const int port = player != nullptr ? player->GetControllerPort() : -1;
    int32_t manual = 0;
    if (port >= 0 && Seam<IData>::Get().GetIntAt(kValueManualGearbox, port, &manual) && manual == 1)
        return false;
    return true;
}

// ---- input ----

void AIVehicleHuman::BlockInput(bool block)
{
    // Repeated calls with the same state are ignored, so the queue is switched only on a real
    // change.
    if (block == fInputBlocked)
        return;
    fInputBlocked = block;
    fQueue->SetEnabled(!block);
}

void AIVehicleHuman::ClearInput()
{
    // The pedals, steering, hand brake, nitrous and clutch; the aux values (hydraulics) stay.
    Controls& c = InputControls();
    // The hand brake is cleared here as well, because ApplyAction writes it straight into the
    // control block and keeps no held copy.
    c.steering = c.gas = c.brake = c.handBrake = c.aux = c.aux2 = 0.0f;
    c.nitrous = c.spare = false;
    fClutchControl = 0.0f;
    fSteerRight = fSteerLeft = 0.0f;
    fOversteerAmount = 0.0f;
    fOversteerHeld = false;
    fOversteerRight = fOversteerLeft = 0.0f;
    fGas = fBrake = 0.0f;
    fClutch = 0;
    fClutchKick = 0.0f;
    fLookBack = fPullBack = 0.0f;
    // Without the flush, actions queued before the clear would set the values again on the next
    // ProcessInput. The pointer is null once the destructor has deleted the queue.
    if (fQueue != nullptr)
        fQueue->Flush();
}

// Signed: negative while the car rolls backwards, so callers that want only the magnitude take
// std::fabs. Without a vehicle it reads 0, the same as standing still.
float AIVehicleHuman::ForwardSpeed() const { return VehicleBehavior::GetVehicle() != nullptr ? VehicleBehavior::GetVehicle()->GetSpeed() : 0.0f; }

// Without a transmission the gear reads as neutral.
int AIVehicleHuman::CurrentGear() const { return Transmission() != nullptr ? Transmission()->GetGear() : kNeutral; }

// Asking for the gear already engaged does nothing, which lets AutomaticReverse repeat its request
// tick after tick. When the manual-shift request is refused, or the car has no ITiptronic, the
// plain shift at the end is used.
void AIVehicleHuman::ShiftTo(int gear)
{
    ITransmission* t = Transmission();
    if (t == nullptr || gear == t->GetGear())
        return;
    // An automatic gearbox takes a chosen gear through its manual-shift request when it has one.
    if (IsAutomaticTransmission())
        if (ITiptronic* tiptronic = FindOn<ITiptronic>(TableOf(Behavior::GetOwner())))
            if (tiptronic->RequestManualShift(gear))
                return;
    t->Shift(gear, false);
}

void AIVehicleHuman::ApplyShiftRequest(int request)
{
    if (request == 0 || Transmission() == nullptr)
        return;
    const int gear = Transmission()->GetGear();
    int target = gear + request;
    // Neutral is the lower bound, so shifting down never selects reverse: from neutral, 1 - 1 = 0
    // is raised back to 1 and the next test drops it. The inner std::max keeps the upper bound
    // from falling below the lower one, which std::clamp does not permit.
    target = std::clamp(target, kNeutral, std::max(Transmission()->GetTopGear(), kNeutral));
    if (target == gear || (gear == kReverse && IsAutomaticTransmission()))
        return;
    // A held car may still be put in first (gear 2), but not in second or higher.
    if (VehicleBehavior::GetVehicle() != nullptr && VehicleBehavior::GetVehicle()->IsHeld() && target >= 3)
        return;
    ShiftTo(target);
}

void AIVehicleHuman::FirstPressCheck(float value)
{
    // Only the first press after StartRace decides; later ones change nothing. A press after 12 s
    // is late, one at exactly 10 s is not. Values up to 0.01 do not count as a press.
    if (!fGasPressed && value > 0.01f) {
        fGasPressed = true;
        fLateStart = fTimeToFirstPress > kLateStartTime;
    }
}

bool AIVehicleHuman::IsResetAllowed() const
{
    IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    if (race == nullptr || race->GetRaceType() != kRaceTypeCopsAndRobbers)
        return true;
    // Think counts this time and sets it back to 0 as soon as the car moves, is held or is driven
    // by the AI.
    if (fStoppedTime < kResetStoppedTime)
        return false;
    ISimable* simable = const_cast<AIVehicleHuman*>(this)->Behavior::GetOwnerSimable();
    IRacerInfo* info = simable != nullptr ? race->GetRacerInfo(simable) : nullptr;
    // The mask 0x1A covers the bits 0x02, 0x08 and 0x10. A car without a racer record may reset.
    return info == nullptr || !info->HasFlags(kKnockedOutFlags);
}

void AIVehicleHuman::ApplyAction(ActionID action, float value, bool playerDriving, bool cameraOk)
{
    // Most actions carry a strength, and anything above 0 counts as pressed. Cases that fire once
    // test this so that a value of 0 does not trigger them again.
    const bool press = value > 0.0f;
    IData& data = Seam<IData>::Get();
    ISimable* simable = Behavior::GetOwnerSimable();
    IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr;
    const int index = player != nullptr ? player->GetPlayerIndex() : 0;
    // Strict permission: both a stored 0 and a missing answer refuse. Nitrous below deliberately
    // treats a missing answer the other way.
    auto allowed = [&](int32_t id) {
        int32_t v = 0;
        return data.GetIntAt(id, index, &v) && v != 0;
    };
    switch (action) {
    case GAMEACTION_STEERLEFT: fSteerLeft = value; break;
    case GAMEACTION_STEERRIGHT: fSteerRight = value; break;
    case GAMEACTION_OVERSTEER: fOversteerHeld = press; break;
    case GAMEACTION_OVERSTEERLEFT: fOversteerLeft = value; break;
    case GAMEACTION_OVERSTEERRIGHT: fOversteerRight = value; break;
    case GAMEACTION_GAS:
        fGas = value;
        FirstPressCheck(value);
        break;
    case GAMEACTION_BRAKE:
        fBrake = value;
        FirstPressCheck(value);
        break;
    case GAMEACTION_HANDBRAKE:
        // Written at once rather than held, so it needs its own driver test to keep the player's
        // lever off the controls while the AI drives.
        if (playerDriving)
            InputControls().handBrake = press ? value : 0.0f;
        break;
    case GAMEACTION_GAMEBREAKER:
        if (playerDriving && cameraOk && press && player != nullptr && allowed(kValueGameBreakerAllowed))
            player->ToggleSpeedBreaker();
        break;
    case GAMEACTION_SHIFTUP:
        // The request is overwritten, not summed: two shift-ups drained in one tick move the
        // gearbox by one gear.
        if (!fHydraulicsMode)
            fShiftRequest = 1;
        break;
    case GAMEACTION_SHIFTDOWN:
        if (!fHydraulicsMode)
            fShiftRequest = -1;
        break;
    case GAMEACTION_SHIFTFIRST:
    case GAMEACTION_SHIFTSECOND:
    case GAMEACTION_SHIFTTHIRD:
    case GAMEACTION_SHIFTFOURTH:
    case GAMEACTION_SHIFTFIFTH:
    case GAMEACTION_SHIFTSIXTH:
        // Relies on the six gear actions having consecutive values: third gear is 2 past the first
        // action, giving gear number 2 + 2 = 4. The shift happens while the queue is still being
        // drained, before a pending up or down request is applied.
        if (press)
            ShiftTo(kFirst + int(action - GAMEACTION_SHIFTFIRST));
        break;
    case GAMEACTION_SHIFTNEUTRAL:
        if (press)
            ShiftTo(kNeutral);
        break;
    case GAMEACTION_SHIFTREVERSE:
        if (press)
            ShiftTo(kReverse);
        break;
    case GAMEACTION_NOS:
        // A data layer that does not answer leaves nitrous to the player.
        {
            int32_t v = 1;
            if (!data.GetIntAt(kValueNitrousAllowed, index, &v) || v != 0)
                fNitrous = value > 0.1f;
        }
        break;
    case GAMEACTION_RESET:
        if (playerDriving && cameraOk && press) {
            IVehicle* vehicle = VehicleBehavior::GetVehicle();
            // A reset needs a car that is free to move and practically still, below 1 m/s in
            // either direction.
            if (vehicle != nullptr && !vehicle->IsHeld() && std::fabs(ForwardSpeed()) < 1.0f && IsResetAllowed()) {
                // Starting the count again means that a further reset in a CopsAndRobbers race
                // needs another full wait.
                fStoppedTime = 0.0f;
                ResetCar(1);
            }
        }
        break;
    case GAMEACTION_HYDRAULICALL: fHydraulicAll = value; break;
    case GAMEACTION_HYDRAULICFRONT: fHydraulicFront = value; break;
    case GAMEACTION_HYDRAULICLEFT: fHydraulicLeft = value; break;
    case GAMEACTION_HYDRAULICREAR: fHydraulicRear = value; break;
    case GAMEACTION_HYDRAULICRIGHT: fHydraulicRight = value; break;
    case GAMEACTION_CLUTCH:
        // The integer copy cuts off the fraction, so 0.9 becomes 0, while fClutchControl keeps the
        // analogue position.
        fClutch = int32_t(value);
        fClutchControl = value;
        break;
    case GAMEACTION_CLUTCH_KICK: fClutchKick = value; break;
    case CAMERAACTION_CHANGE:
        // The driving camera's next view the player's car allows (the camera reads the stored view;
        // under another camera the choice waits for the driving camera's return).
        if (press)
            (void)data.CycleCameraView(1);
        break;
    case CAMERAACTION_LOOKBACK: fLookBack = value; break;
    // Works as a toggle: two positive values in a row switch it on and then off, and a value of 0
    // leaves it off in either case.
    case CAMERAACTION_PULLBACK: fPullBack = fPullBack > 0.0f ? 0.0f : value; break;
    case HUDACTION_PAD_LEFT:
        if (press && allowed(kValueWorldMap))
            EventSys::Post<EWorldMapOn>(kEventQueue);
        break;
    default: break;
    }
}

void AIVehicleHuman::ProcessInput()
{
    // 1. A blocked driver's queue is emptied unread.
    if (fInputBlocked) {
        // Flushing keeps presses made during the block from taking effect once it ends. The held
        // values and the controls are not touched on this path.
        fQueue->Flush();
        return;
    }
    // 2. While the game takes no input (a scene without input plays), only clear; while the car's
    // control flags hold it, clear and brake fully.
    if (!Sim::CanTakeInput()) {
        ClearInput();
        return;
    }
    if (VehicleBehavior::GetVehicle() != nullptr && VehicleBehavior::GetVehicle()->GetInputFlags() != 0) {
        ClearInput();
        // Has to follow ClearInput, which sets the brake to 0.
        InputControls().brake = 1.0f;
        return;
    }
    // 3. The queue follows the driving player's controller port.
    ISimable* simable = Behavior::GetOwnerSimable();
    IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr;
    const int port = player != nullptr ? player->GetControllerPort() : -1;
    if (port < 0) {
        // 7. Without a device the queue is unbound.
        fQueue->SetPortAndConfig(-1, nullptr);
        return;
    }
    // Set on every run, so a player who changes controller port is followed from the next tick.
    fQueue->SetPort(port);
    fQueue->SetConfig(Attrib::StringToKey(kInputPlayerConfig), kInputPlayerConfig);
    const bool playerDriving = !fAiDriving;
    // The game breaker and the reset are the driver's only under the driving camera that follows
    // the car: not while a scene, the race start or a tracking shot places the view, nor while the
    // view has no camera at all.
    const bool cameraOk = Seam<ICameras>::Get().GetPlayerViewMoverType() == kDrivingCameraMover;
    const float speed = ForwardSpeed();
    // Grows from 0 at rest to 1 at 100 m/s and stays there; 50 m/s gives 0.5.
    const float speedFactor = std::min(std::fabs(speed) / 100.0f, 1.0f);
    // Taken before the controls are overwritten below, so that the nitrous event is posted only on
    // the change from off to on.
    const bool nitrousBefore = InputControls().nitrous;

    // 4. Every queued action, oldest first.
    fShiftRequest = 0;
    while (!fQueue->IsEmpty()) {
        const QueuedAction* a = fQueue->PeekAction();
        // The action and its value are copied out before PopAction, since the peeked pointer
        // refers to an entry that the pop gives up.
        const ActionID action = a->action;
        const float value = a->value;
        fQueue->PopAction();
        ApplyAction(action, value, playerDriving, cameraOk);
    }
    // 5.
    fOversteerAmount = fOversteerHeld ? (1.0f - speedFactor) * 0.5f + speedFactor : 0.0f;
    // With the AI driving, the control values are left to it. The held pedals and steering are
    // already up to date, so a player who takes over continues from the present positions.
    if (!playerDriving)
        return;
    // 6. The values become the car's controls.
    if (!nitrousBefore && fNitrous && simable != nullptr)
        EventSys::Post<EPlayerTriggeredNOS>(kEventQueue, simable->GetHandle());
    InputControls().nitrous = fNitrous;
    const float steerDelta = fSteerRight - fSteerLeft;
    // Held oversteer takes its side from the steering, and the directed actions are added on top.
    // At 50 m/s, steering right, the held part is 0.5 * 0.5 + 0.5 = 0.75; a directed right value
    // of 0.2 makes 0.95.
    InputControls().aux = (steerDelta > 0.0f ? fOversteerAmount : -fOversteerAmount) + fOversteerRight - fOversteerLeft;
    float gas = fGas, brake = fBrake;
    const float deadZone = GlobalOptions().deadZone;
    // With a dead zone of 0.05, 0.03 becomes 0, 0.97 becomes 1 and 0.5 is unchanged. Values in
    // between are not rescaled.
    auto snap = [deadZone](float v) { return v > 1.0f - deadZone ? 1.0f : (v < deadZone ? 0.0f : v); };
    gas = snap(gas);
    brake = snap(brake);
    if (InputControls().handBrake > 0.0f)
        brake = 0.0f;
    // Pressing the gas to 0.1 or more ends the forced gas for good; until then it replaces the
    // pedal.
    if (fForcedGas > 0.0f && gas < 0.1f)
        gas = fForcedGas;
    else
        fForcedGas = 0.0f;
    // Written before the reverse logic, which exchanges these two values when the car is in
    // reverse.
    InputControls().gas = gas;
    InputControls().brake = brake;
    // Comes first so that AutomaticReverse already sees the gear the driver asked for.
    ApplyShiftRequest(fShiftRequest);
    AutomaticReverse(gas, brake, steerDelta);
    // Gets the gas after the forced value was put in, so a car on forced gas is not braked by
    // coasting.
    Coast(gas, brake);
    InputControls().steering = steerDelta;
    ApplyHydraulics();
}

void AIVehicleHuman::ApplyHydraulics()
{
    float* lift = InputControls().auxValues;
    if (!fHydraulicsMode) {
        // Written on each run outside the mode, so leaving it lowers all four wheels at once.
        lift[0] = lift[1] = lift[2] = lift[3] = 0.0f;
        return;
    }
    if (fHydraulicAll > 0.0f) {
        lift[0] = lift[1] = lift[2] = lift[3] = fHydraulicAll;
        return;
    }
    // Each wheel adds its axle and its side. Front 0.7 with left 0.6 gives 1.0 (cut from 1.3) at
    // front left, 0.7 at front right, 0.6 at rear left and 0 at rear right.
    lift[0] = std::clamp(fHydraulicFront + fHydraulicLeft, 0.0f, 1.0f);
    lift[1] = std::clamp(fHydraulicFront + fHydraulicRight, 0.0f, 1.0f);
    lift[2] = std::clamp(fHydraulicRear + fHydraulicLeft, 0.0f, 1.0f);
    lift[3] = std::clamp(fHydraulicRear + fHydraulicRight, 0.0f, 1.0f);
}

float AIVehicleHuman::GetHydraulicLift(int wheel) const
{
    if (wheel < 0 || wheel > 3)
        return 0.0f;
    return const_cast<AIVehicleHuman*>(this)->InputControls().auxValues[wheel];
}

void AIVehicleHuman::AutomaticReverse(float a, float b, float s)
{
    if (Transmission() == nullptr)
        return;
    ReverseState& r = fReverse;
    const float v = ForwardSpeed();
    if (CurrentGear() != kReverse) {
        // The decision sits in a lambda called on the spot, so its early returns skip only the
        // rest of the decision; the pedal swap at the end of the method still runs.
        [&] {
            if (v > kStoppedSpeed) {
                if (b > 0.0f && a == 0.0f)
                    r.brakedFast = true;
                else if (b == 0.0f && a > 0.0f)
                    r.brakedFast = false;
            }
            if (v < kStoppedSpeed) {
                // Braking alone at a stop sets both flags, so the reverse test further down
                // succeeds in the same tick.
                if (b > 0.0f && a == 0.0f)
                    r.ready = r.braked = true;
                // Reached with both pedals down, since braking alone has just set the braked flag.
                // It withdraws the ready flag and waits for a later tick.
                if (b != 0.0f && !r.braked && r.ready) {
                    r.ready = false;
                    r.braked = true;
                    return;
                }
            }
            // Records that the brake was let go after a stop; arming follows on a later tick
            // because of the return.
            if (!r.coasted && v < kStoppedSpeed && r.braked && b == 0.0f) {
                r.coasted = true;
                return;
            }
            // The moving counterpart: brake at 10 m/s, release both pedals with the steering near
            // straight, then press the brake beyond 0.95, and the last test asks for reverse
            // although the car still rolls.
            if (v > kStoppedSpeed && r.brakedFast && a == 0.0f && b == 0.0f && std::fabs(s) < 0.5f) {
                r.coasted = true;
                return;
            }
            if (v < kStoppedSpeed && r.braked && r.coasted && a == 0.0f)
                r.armed = true;
            // Driving off on the gas puts these flags back to their starting values, so the next
            // stop begins the sequence anew.
            if (v > kStoppedSpeed && a > 0.0f) {
                r.armed = r.braked = r.coasted = false;
                r.ready = true;
            }
            if (v < kStoppedSpeed && a == 0.0f && b > 0.0f && (r.armed || r.ready))
                ShiftTo(kReverse);
            else if (b > 0.95f && !r.armed && r.coasted && std::fabs(s) < 0.5f)
                ShiftTo(kReverse);
        }();
    } else if (a > 0.0f) {
        ShiftTo(kFirst);
    } else if (v > -5.0f && b == 0.0f) {
        // With the brake released, a car rolling back at 3 m/s drops to neutral, while one at 8
        // m/s stays in reverse until it has slowed to below 5 m/s.
        ShiftTo(kNeutral);
    }
    // The gear is asked for again because the shifts above may have changed it: entering reverse
    // swaps the pedals in the same tick, and leaving it stops the swap.
    if (CurrentGear() == kReverse) {
        // Reversing: the brake pedal drives, the gas pedal brakes.
        InputControls().gas = b;
        InputControls().brake = a;
        // Leaves reverse armed, so after a drop to neutral pressing the brake near standstill
        // selects it again.
        r.armed = r.braked = r.coasted = true;
        r.ready = r.brakedFast = false;
    }
}

void AIVehicleHuman::Coast(float a, float b)
{
    if (a != 0.0f || b != 0.0f || Transmission() == nullptr)
        return;
    const int gear = CurrentGear();
    const float forward = ForwardSpeed();
    // Speed along the direction of the gear: rolling back at 3 m/s in reverse gives +3. In neutral
    // the sign of the forward speed is kept.
    const float v = gear == kNeutral || (gear >= kFirst && forward > 0.0f) ? forward : -forward;
    // The brake eases from full at rest to about a quarter just below the limit, so the car is
    // held firmly once stopped without a jolt when coasting begins.
    if (v < kCoastSpeed)
        InputControls().brake = 1.0f - 0.75f * bRamp(v, 0.0f, kCoastSpeed);
}

// ---- the tick ----

void AIVehicleHuman::OnTaskSimulate(float dt)
{
    fDt = dt;
    // The racer's step goes first so that the flag handling below has the last word on the
    // controls within this method.
    AIVehicleRacer::OnTaskSimulate(dt);
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    if (vehicle != nullptr) {
        const uint32_t flags = vehicle->GetInputFlags();
        if (flags != 0) {
            ClearInput();
            // Bits 0x01 and 0x10 ask for full braking and win over 0x04, which asks for half:
            // flags 0x05 give a brake of 1.0.
            if ((flags & 0x11u) != 0)
                InputControls().brake = 1.0f;
            else if ((flags & 0x04u) != 0)
                InputControls().brake = 0.5f;
            // Flag 0x02 stops the body where it is.
            if ((flags & 0x02u) != 0)
                if (IRigidBody* body = FindOn<IRigidBody>(TableOf(Behavior::GetOwner()))) {
                    const bVector3 zero{0.0f, 0.0f, 0.0f};
                    body->SetLinearVelocity(zero);
                    body->SetAngularVelocity(zero);
                }
        }
        // A car lying on its roof during an event is put back on its wheels.
        if (IChassis* chassis = FindOn<IChassis>(TableOf(Behavior::GetOwner())))
            if (chassis->IsUpsideDown() && DataInt(kValueEventInProgress) != 0 && DriverClass() < IVehicle::kDriverRemote)
                ResetCar(1);
    }
    // Fades by 0.5 a second, so a full value of 1 lasts two seconds at most.
    fForcedGas = std::clamp(fForcedGas - 0.5f * dt, 0.0f, 1.0f);
}
