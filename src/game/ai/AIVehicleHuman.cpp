#include "game/ai/AIVehicleHuman.h"

#include "game/core/attrib/AttribKey.h"
#include "game/core/math/bMath.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/input/ActionQueue.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace {

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

// The controller configuration the human driver's queue reads its mapping from.
constexpr const char* kInputPlayerConfig = "InputPlayer";

Behavior* MakeAIVehicleHuman(const BehaviorParams& p) { return new AIVehicleHuman(p); }
Behavior::Factory::Prototype gAIVehicleHumanPrototype{"AIVehicleHuman", &MakeAIVehicleHuman};

} // namespace

AIVehicleHuman::AIVehicleHuman(const BehaviorParams& params)
    : AIVehicle(params, kPerpetratorRate, NextThinkOffset(Family::kPerpetrator), 1),
      IInputPlayer(TableOf(params.owner))
{
    fListed = InputPlayers::Add(this);
    fQueue = new ActionQueue(false);
    // The simulation's input block switches the driver's queue off and on again.
    fQueue->SetAutomaticSwitching(true);
}

AIVehicleHuman::~AIVehicleHuman()
{
    if (fListed)
        InputPlayers::Remove(this);
    delete fQueue;
}

void AIVehicleHuman::Reset() { ClearInput(); }

void AIVehicleHuman::BlockInput(bool block)
{
    if (block == fInputBlocked)
        return;
    fInputBlocked = block;
    fQueue->SetEnabled(!block);
}

void AIVehicleHuman::ClearInput()
{
    // The pedals, steering, hand brake, nitrous and clutch; the aux values (hydraulics) stay.
    Controls& c = InputControls();
    c.steering = c.gas = c.brake = c.handBrake = 0.0f;
    c.nitrous = false;
    fClutchControl = 0.0f;
    fSteerRight = fSteerLeft = 0.0f;
    fOversteerAmount = 0.0f;
    fOversteerHeld = false;
    fOversteerRight = fOversteerLeft = 0.0f;
    fGas = fBrake = 0.0f;
    fClutch = 0;
    fLookBack = fPullBack = 0.0f;
    fQueue->Flush();
}

float AIVehicleHuman::ForwardSpeed() const { return VehicleBehavior::GetVehicle() != nullptr ? VehicleBehavior::GetVehicle()->GetSpeed() : 0.0f; }

int AIVehicleHuman::CurrentGear() const { return Transmission() != nullptr ? Transmission()->GetGear() : kNeutral; }

void AIVehicleHuman::ShiftTo(int gear)
{
    if (Transmission() != nullptr && gear != Transmission()->GetGear())
        Transmission()->Shift(gear, false);
}

void AIVehicleHuman::ApplyShiftRequest(int request)
{
    if (request == 0 || Transmission() == nullptr)
        return;
    const int gear = Transmission()->GetGear();
    int target = gear + request;
    target = std::clamp(target, kNeutral, std::max(Transmission()->GetTopGear(), kNeutral));
    if (target == gear || (gear == kReverse && IsAutomaticShift()))
        return;
    if (VehicleBehavior::GetVehicle() != nullptr && VehicleBehavior::GetVehicle()->IsHeld() && target >= 3)
        return;
    Transmission()->Shift(target, false);
}

void AIVehicleHuman::FirstPressCheck(float value)
{
    if (!fGasPressed && value > 0.01f) {
        fGasPressed = true;
        fLateStart = fTimeToFirstPress > kLateStartTime;
    }
}

void AIVehicleHuman::ApplyAction(ActionID action, float value, bool playerDriving)
{
    const bool press = value > 0.0f;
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
        if (playerDriving)
            InputControls().handBrake = press ? value : 0.0f;
        break;
    case GAMEACTION_SHIFTUP: fShiftRequest = 1; break;
    case GAMEACTION_SHIFTDOWN: fShiftRequest = -1; break;
    case GAMEACTION_SHIFTFIRST:
    case GAMEACTION_SHIFTSECOND:
    case GAMEACTION_SHIFTTHIRD:
    case GAMEACTION_SHIFTFOURTH:
    case GAMEACTION_SHIFTFIFTH:
    case GAMEACTION_SHIFTSIXTH:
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
    case GAMEACTION_NOS: fNitrous = value > 0.1f; break;
    case GAMEACTION_CLUTCH:
        fClutch = int32_t(value);
        fClutchControl = value;
        break;
    case CAMERAACTION_LOOKBACK: fLookBack = value; break;
    case CAMERAACTION_PULLBACK: fPullBack = fPullBack > 0.0f ? 0.0f : value; break;
    default: break;
    }
}

void AIVehicleHuman::UpdateInput()
{
    // 1. A blocked driver's queue is emptied unread.
    if (fInputBlocked) {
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
    fQueue->SetPort(port);
    fQueue->SetConfig(Attrib::StringToKey(kInputPlayerConfig), kInputPlayerConfig);
    const bool playerDriving = !fAiDriving;
    const float speed = ForwardSpeed();
    const float speedFactor = std::min(std::fabs(speed) / 100.0f, 1.0f);

    // 4. Every queued action, oldest first.
    fShiftRequest = 0;
    while (!fQueue->IsEmpty()) {
        const QueuedAction* a = fQueue->PeekAction();
        ApplyAction(a->action, a->value, playerDriving);
        fQueue->PopAction();
    }
    // 5.
    fOversteerAmount = fOversteerHeld ? (1.0f - speedFactor) * 0.5f + speedFactor : 0.0f;
    if (!playerDriving)
        return;
    // 6. The values become the car's controls.
    InputControls().nitrous = fNitrous;
    const float steerDelta = fSteerRight - fSteerLeft;
    float gas = fGas, brake = fBrake;
    auto snap = [](float v) { return v > 1.0f - kPedalDeadZone ? 1.0f : (v < kPedalDeadZone ? 0.0f : v); };
    gas = snap(gas);
    brake = snap(brake);
    if (InputControls().handBrake > 0.0f)
        brake = 0.0f;
    if (fForcedGas > 0.0f && gas < 0.1f)
        gas = fForcedGas;
    else
        fForcedGas = 0.0f;
    InputControls().gas = gas;
    InputControls().brake = brake;
    ApplyShiftRequest(fShiftRequest);
    AutomaticReverse(gas, brake, steerDelta);
    Coast(gas, brake);
    InputControls().steering = steerDelta;
}

void AIVehicleHuman::AutomaticReverse(float a, float b, float s)
{
    if (Transmission() == nullptr)
        return;
    ReverseState& r = fReverse;
    const float v = ForwardSpeed();
    if (CurrentGear() != kReverse) {
        [&] {
            if (v > kStoppedSpeed) {
                if (b > 0.0f && a == 0.0f)
                    r.brakedFast = true;
                else if (b == 0.0f && a > 0.0f)
                    r.brakedFast = false;
            }
            if (v < kStoppedSpeed) {
                if (b > 0.0f && a == 0.0f)
                    r.ready = r.braked = true;
                if (b != 0.0f && !r.braked && r.ready) {
                    r.ready = false;
                    r.braked = true;
                    return;
                }
            }
            if (!r.coasted && v < kStoppedSpeed && r.braked && b == 0.0f) {
                r.coasted = true;
                return;
            }
            if (v > kStoppedSpeed && r.brakedFast && a == 0.0f && b == 0.0f && std::fabs(s) < 0.5f) {
                r.coasted = true;
                return;
            }
            if (v < kStoppedSpeed && r.braked && r.coasted && a == 0.0f)
                r.armed = true;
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
        ShiftTo(kNeutral);
    }
    if (CurrentGear() == kReverse) {
        // Reversing: the brake pedal drives, the gas pedal brakes.
        InputControls().gas = b;
        InputControls().brake = a;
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
    const float v = gear == kNeutral || (gear >= kFirst && forward > 0.0f) ? forward : -forward;
    if (v < kCoastSpeed)
        InputControls().brake = 1.0f - 0.75f * bRamp(v, 0.0f, kCoastSpeed);
}

void AIVehicleHuman::OnTaskSimulate(float dt)
{
    AIVehicle::OnTaskSimulate(dt);
    fDt = dt;
    if (!fGasPressed)
        fTimeToFirstPress += dt;
    if (VehicleBehavior::GetVehicle() != nullptr) {
        const uint32_t flags = VehicleBehavior::GetVehicle()->GetInputFlags();
        if (flags != 0) {
            ClearInput();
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
    }
    fForcedGas = std::clamp(fForcedGas - 0.5f * dt, 0.0f, 1.0f);
}
