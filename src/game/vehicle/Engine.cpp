/*
 * Simulates a car's engine, clutch, nitrous and gear choice tick by tick and turns pedal input
 * into wheel torque. OnTaskSimulate drives it: throttle and nitrous come first, then the wheel
 * speed is carried through the gear to the engine, torque is split between wheels and crankshaft
 * by clutch state, and engineSpeed is integrated. The helpers share the member fields, so their
 * order counts: UpdateClutch runs before TransferTorque, and the shift decision comes last because
 * it reads the new engine speed. Interface pointers are looked up at construction and again when
 * the mechanic behind them changes.
 */
#include "game/vehicle/Engine.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/camera/public/ICameras.h"
#include "game/core/math/bMath.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace {

Behavior* MakeEngine(const BehaviorParams& params) { return new Engine(params); }
Behavior::Factory::Prototype gEnginePrototype{"Engine", &MakeEngine};

constexpr float kMphToMs = 0.44703f;

// One clock for all engines, since it is not a member; failure timing reads it, and SetClock
// replaces it.
Engine::Clock gClock = &Sim::GetTime;

} // namespace

Engine::Engine(const BehaviorParams& params)
    : VehicleBehavior(params, 5), ITransmission(params.owner), IEngine(params.owner), ITiptronic(params.owner),
      IRaceEngine(params.owner), IEngineDamage(params.owner), IInductable(params.owner)
{
    clutch.engagement = 1.0f;
    const PhysicsObject* owner = Behavior::GetOwner();
    const uint32_t key = PhysicsSpecs::FindCarTuningSpecKey(owner != nullptr ? &owner->GetAttributes() : nullptr, 0);
    tuningRecord = std::make_unique<PhysicsSpecs::SpecAccessor>(PhysicsSpecs::GetKeys().car_tuning,
                                                                PhysicsSpecs::kCarTuningLayoutSize, key);
    // Must come before Reset and ComputeShiftPoints, which both work from the values in tuning.
    ReadTuning();
    if (tuningRecord)
        induction.SetRecord(ReadInductionRecord(*tuningRecord));
    LookUpInterfaces(true, true);
    Reset();
    airborne = false;
    shiftPoints = Gearbox::ComputeShiftPoints(tuning);
}

Engine::~Engine() = default;

void Engine::ReadTuning()
{
    if (tuningRecord)
        tuningReader.Read(*tuningRecord, &tuning);
}

void Engine::LookUpInterfaces(bool ai, bool suspension)
{
    const PhysicsObject* owner = Behavior::GetOwner();
    const UCOM::Object* object = owner;
    if (ai) {
        UCOM::QueryInterface(object, &input);
        UCOM::QueryInterface(object, &vehicleAI);
    }
    if (suspension)
        UCOM::QueryInterface(object, &chassis);
    // The body is looked up on each call, whichever flag is set; pointers whose flag is false keep
    // their value.
    UCOM::QueryInterface(object, &body);
}

void Engine::OnBehaviorChange(uint32_t mechanic)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (mechanic == m.ai)
        LookUpInterfaces(true, false);
    else if (mechanic == m.suspension)
        LookUpInterfaces(false, true);
    else if (mechanic == m.rigidBody)
        UCOM::QueryInterface(static_cast<const UCOM::Object*>(Behavior::GetOwner()), &body);
}

void Engine::Reset()
{
    driveTorque = clutchTorque = throttle = engineAccel = 0.0f;
    wheelEngineSpeed = prevWheelEngineSpeed = 0.0f;
    idleAssist = powerBoost = shiftTimer = 0.0f;
    shiftRequested = shiftDecision = 0;
    nitrousBurn = clutchSlipRpm = tractionUse = manualClutchSlip = 0.0f;
    manualClutchSlipAged = false;
    clutch.state = Gearbox::Clutch::kEngaged;
    clutch.timer = 0.0f;
    // The engine restarts at idle, in rad/s here and in rpm below, so the two fields agree. Reset
    // leaves airborne, the nitrous amount and the failure state alone; controls held in the air
    // are therefore still released on landing.
    engineSpeed = tuning.idleRpm * kRpmToRad;
    rpm = tuning.idleRpm;
    nitrousMultiplier = 1.0f;
    gear = Gearbox::kFirst;
}

int Engine::DriverClass() const
{
    const IVehicle* v = GetVehicle();
    return v != nullptr ? v->GetDriverClass() : 0;
}

bool Engine::PlayerHasNoBrakes() const
{
    ISimable* simable = GetOwnerSimable();
    const IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr;
    return player != nullptr && player->GetNoBrakes();
}

float Engine::SignedSpeed() const
{
    const IVehicle* v = GetVehicle();
    return v != nullptr ? v->GetSpeed() : 0.0f;
}

float Engine::AbsoluteSpeed() const
{
    const IVehicle* v = GetVehicle();
    return v != nullptr ? v->GetAbsoluteSpeed() : 0.0f;
}

bool Engine::IsAutomaticShift() const { return input != nullptr && input->IsAutomaticShift(); }

float Engine::Inertia() const
{
    // The data should keep flywheel_mass >= 0 and neutral_inertia > 0; an engine whose inertia
    // came out zero or negative would divide by it or spin backwards, so both are guarded.
    const float base = std::max(tuning.flywheelMass, 0.0f) * 0.025f + 0.25f;
    // Flywheel mass 10 gives 0.5; a neutral inertia of 0.4 makes that 0.2, so the same torque
    // changes the revs 2.5 times as fast. For a racer a disengaged clutch does not count, just
    // neutral.
    const bool declutched =
        gear == Gearbox::kNeutral || (!racer && clutch.state == Gearbox::Clutch::kDisengaged);
    const float f = declutched && tuning.neutralInertia > 0.0f ? tuning.neutralInertia : 1.0f;
    return base * f;
}

void Engine::OnTaskSimulate(float dt)
{
    ReadTuning();
    prevWheelEngineSpeed = wheelEngineSpeed;
    if (input == nullptr || chassis == nullptr)
        return;
    // Halves the gap on each tick whatever dt is: full gas from zero reads 0.5, 0.75, 0.875.
    smoothBrake = 0.5f * smoothBrake + 0.5f * input->GetControlBrake();
    smoothSteer = 0.5f * smoothSteer + 0.5f * input->GetControlSteering();
    smoothGas = 0.5f * smoothGas + 0.5f * input->GetControlGas();
    sinceUpshift += dt;
    sinceDownshift += dt;
    if (chassis->GetNumWheels() != 4)
        return;

    throttle = UpdateThrottle(dt);
    nitrousMultiplier = UpdateNitrous(dt, input->GetControlNOS());
    // Scales the throttle just computed, so it has to follow UpdateThrottle, which would overwrite
    // the cut.
    LimitTopSpeed();
    if (racer)
        UpdateShiftTimers(dt);

    // A slip captured by a manual-clutch shift stays readable for that tick and the next.
    if (!racer) {
        if (manualClutchSlipAged) {
            manualClutchSlipAged = false;
            manualClutchSlip = 0.0f;
        } else if (manualClutchSlip > 1e-6f) {
            manualClutchSlipAged = true;
        }
    }

    const int onGround = chassis->GetNumWheelsOnGround();
    IVehicle* groundVehicle = racer ? nullptr : GetVehicle();
    if (IVehicle* vehicle = groundVehicle) {
        // The airborne flag turns a state into an edge: controls are held once on leaving the
        // ground and released once on landing, not on every tick.
        if (onGround == 0 && !airborne) {
            vehicle->HoldAllControlSettings();
            airborne = true;
        } else if (onGround > 0 && airborne) {
            vehicle->ReleaseAllControlSettings();
            airborne = false;
        }
    }
    // A non-racer's shift stands still in the air, as its timers run just with a wheel on the
    // ground.
    if (onGround > 0 && !racer)
        UpdateShiftTimers(dt);

    const float maxSpeed = (IsAutomaticShift() ? tuning.redLine : tuning.maxRpm) * kRpmToRad;
    const float idleSpeed = tuning.idleRpm * kRpmToRad;
    const float inertia = Inertia();

    const float wheelSpeed = GetDrivenWheelSpeed(true);
    const float direction = gear == Gearbox::kReverse ? -1.0f : 1.0f;
    // Reverse makes the ratio negative, so wheels turning backwards give a positive engine speed:
    // ratios of 3 and 4 give -12, and -10 at the wheels becomes 120.
    const float ratio = tuning.gearRatio[gear] * tuning.finalDrive * direction;
    const float engineRpm = engineSpeed * kRadToRpm;
    const float bodyRpm = GetEngineSpeedFromBody(ratio) * kRadToRpm;

    float engagement = 0.0f;
    bool launching = false;
    UpdateClutch(dt, &engagement, &launching);
    induction.Update(tuning.redLine, tuning.idleRpm, rpm, throttle, dt, tuning.inductionBoostLow,
                     tuning.inductionBoostHigh);

    // Ends the tick for a gear without a ratio; neutral goes on, and the divisions by ratio
    // further down are guarded for it.
    if (ratio == 0.0f && gear != Gearbox::kNeutral)
        return;

    // The engine-side speed of the wheels: idle at standstill, maxSpeed when the wheels drive
    // the engine there.
    const float omega = std::fabs(wheelSpeed) < 0.01f ? 0.0f : wheelSpeed;
    // Maps wheel speed onto the span from idle to maximum: with 100 and 700 rad/s, a product ratio
    // * omega of 350 gives 600 * 350 / 700 + 100 = 400.
    wheelEngineSpeed = maxSpeed > 0.0f ? (maxSpeed - idleSpeed) * ratio * omega / maxSpeed + idleSpeed : idleSpeed;
    float wheelAccel = dt > 0.0f ? (wheelEngineSpeed - prevWheelEngineSpeed) / dt : 0.0f;
    if (std::fabs(wheelAccel) < 0.1f)
        wheelAccel = 0.0f;

    const float tcFactor = GetTractionControlFactor(tractionControl);
    float limit = GetTractionTorqueLimit(ratio, gear, tcFactor);
    for (int i = 0; i < 4; ++i)
        chassis->SetWheelTractionCap(i, tcFactor);

    const bool drag = GetVehicle() != nullptr && GetVehicle()->GetPhysicsMode() == 1;
    const bool launchGear = gear == Gearbox::kReverse || gear == Gearbox::kFirst;
    // In a gear too high for the speed, the shortfall below idle is recorded: idle 800 and body
    // 600 give 200, which GetEngineTorque turns into a loss of torque.
    if (tuning.idleRpm > bodyRpm && !launchGear && IsClutchEngaged() && drag)
        idleAssist = tuning.idleRpm - bodyRpm;
    else
        idleAssist = 0.0f;

    // smoothGas passes this threshold after 20 ticks of full gas from zero, since the gap left is
    // then 2 to the power -20, about 0.00000095.
    const bool boosting = smoothGas >= 0.9999989867210388f && std::fabs(smoothSteer) >= 0.9f && !launchGear &&
                          IsClutchEngaged() && !chassis->IsBoostBlocked();
    const float boostTarget = boosting && !racer ? tuning.redLine : 0.0f;
    const float boostStep = tuning.powerBoostTime > 0.0f ? tuning.redLine / tuning.powerBoostTime * dt : tuning.redLine;
    // Moves by one step per tick and lands on the target once within a step, so it does not swing
    // around it. A red line of 7000, a time of 2 and dt 0.01 give steps of 35.
    if (powerBoost > boostTarget + boostStep)
        powerBoost -= boostStep;
    else if (powerBoost < boostTarget - boostStep)
        powerBoost += boostStep;
    else
        powerBoost = boostTarget;

    float full = 0.0f, drive = 0.0f;
    GetEngineTorque(throttle, engineRpm, launching, &full, &drive);
    // Kept before traction control cuts drive, so that tractionUse can exceed 1: 300 demanded
    // against a limit of 200 gives 1.5.
    const float demanded = drive;
    tractionLimited = false;
    if (tractionControl != 0 && drive > limit) {
        drive = limit;
        tractionLimited = true;
    }
    if (racer && gear == Gearbox::kReverse)
        drive *= 1.1f;
    const float braking = GetEngineBraking(throttle, engineRpm, full);
    const float net = drive + braking;
    if (tcFactor != 1.0f)
        limit = GetTractionTorqueLimit(ratio, gear, 1.0f);
    tractionUse = std::fabs(limit) <= 1e-6f ? 0.0f : demanded / limit;
    engineBraking = net < 0.0f;

    float wheelDrive = 0.0f, reaction = 0.0f, wheelBrake = 0.0f;
    // The three results start at zero because TransferTorque adds to them; CoupleInertia then
    // needs the finished reaction.
    TransferTorque(&wheelDrive, &reaction, &wheelBrake, drive, braking, net, engagement);
    const float efficiency = GearEfficiency(gear);
    wheelBrakeTorque = efficiency * wheelBrake * ratio;
    CoupleInertia(&wheelDrive, &reaction, net, inertia, wheelAccel, ratio);

    SyncEngineSpeed(&reaction, net, direction);
    // Sputter changes engineSpeed before the integration below, so the clamp to idle and maximum
    // also covers it.
    UpdateEngineFailure();

    // Launch slip of the clutch in first and reverse.
    if (gear != Gearbox::kNeutral && throttle > 0.0f && launchGear && IsClutchEngaged() && reaction * net < 0.0f) {
        const float k = bRamp(engineRpm, tuning.idleRpm, shiftPoints.peakTorqueRpm) * throttle;
        // Lets the engine rev up at launch by weakening the reaction that holds it back: k = 0.5,
        // full throttle and a clutchSlip of 0.5 give s = 0.75, leaving 0.5625 of the reaction.
        const float s = 1.0f - (1.0f - k) * throttle * tuning.clutchSlip;
        reaction = s * s * reaction;
    }

    engineAccel = (reaction + net) / inertia;
    engineSpeed += engineAccel * dt;
    engineSpeed = std::max(std::min(engineSpeed, maxSpeed), idleSpeed);

    // The rev limit, seen from the wheels.
    if (ratio != 0.0f) {
        if (wheelEngineSpeed > maxSpeed && clutch.state != Gearbox::Clutch::kDisengaged) {
            wheelEngineSpeed = maxSpeed;
            LimitDrivenWheelSpeed(maxSpeed / ratio);
        }
        ClampAirborneWheelSpeed(maxSpeed / ratio);
        SetDrivenWheelEngineSpeed(wheelEngineSpeed / ratio);
    }

    // Comes after the engine integration, so the extra drive costs the engine no speed: a surplus
    // of 0.2 adds 10 percent to wheelDrive.
    if (wheelDrive + wheelBrake > 0.0f && vehicleAI != nullptr)
        wheelDrive *= 1.0f + 0.5f * vehicleAI->GetSkill().surplus;
    // CoupleInertia can make wheelDrive negative; that part is dropped here, while the braking
    // share is kept whole.
    clutchTorque = std::max(wheelDrive, 0.0f) + wheelBrake;
    driveTorque = clutchTorque * ratio * efficiency;

    rpm = SmoothRpm(IsShifting() || clutch.state == Gearbox::Clutch::kDisengaged, gear, dt, rpm,
                    engineSpeed * kRadToRpm, inertia);
    if (!racer) {
        // Cuts the smoothed rpm alone, not engineSpeed. A red line of 7000 gives 6650 in reverse
        // and 6500 in top gear; a maxRpm of 8000 gives 7400 in the others.
        if (gear == Gearbox::kReverse)
            rpm = std::min(rpm, tuning.redLine * 0.95f);
        else if (gear == GetTopGear())
            rpm = std::min(rpm, tuning.redLine - 500.0f);
        else
            rpm = std::min(rpm, tuning.maxRpm - 600.0f);
    }

    const IVehicle* vehicle = GetVehicle();
    // Uses the raw engine speed, not the smoothed rpm. Without an engaged clutch, or with a held
    // vehicle, the decision goes back to 0.
    if (IsClutchEngaged() && !(vehicle != nullptr && vehicle->IsHeld()))
        shiftDecision = DecideShift(gear, engineSpeed * kRadToRpm, bodyRpm);
    else
        shiftDecision = 0;
}

float Engine::SmoothRpm(bool fast, int gearIndex, float dt, float old, float target, float inertia) const
{
    const bool quick = (fast && gearIndex > Gearbox::kFirst) || gearIndex == Gearbox::kNeutral;
    // Limits how fast rpm may fall, per second: inertia 0.5 gives -5000, or -30000 when quick. At
    // -5000 with dt 0.02, the target is at most 100 below old, and the blend then moves rpm by 55.
    // Rises meet just the blend.
    const float maxDrop = -(quick ? 15.0f : 2.5f) * 1000.0f / inertia;
    if (dt > 0.0f && (target - old) / dt < maxDrop)
        target = std::max(target, old + maxDrop * dt);
    return 0.55f * target + 0.45f * old;
}

float Engine::UpdateThrottle(float dt)
{
    if (failure.IsBlown())
        return 0.0f;
    const int mode = GetVehicle() != nullptr ? GetVehicle()->GetPhysicsMode() : 0;
    if (mode != throttleModelKind || !throttleModel) {
        throttleModelKind = mode;
        throttleModel = Physics::Core::CreateThrottleModel(mode);
    }
    if (!throttleModel || input == nullptr)
        return 0.0f;

    throttleInput.nitrousBurning = IsNitrousBurning();
    throttleInput.gas = input->GetControlGas();
    throttleInput.gear = gear;
    throttleInput.speed = SignedSpeed();
    throttleInput.sinceDownshift = sinceDownshift;
    float grip = 0.0f;
    if (chassis != nullptr)
        for (int i = 0; i < 4; ++i)
            grip += chassis->GetWheelGrip(i);
    throttleInput.traction = grip * 0.25f;

    // Handbrake-turn assist of all-wheel-drive cars: full throttle while the turn is held.
    if (tuning.torqueSplit > 0.0f && tuning.torqueSplit < 1.0f) {
        const float steering = input->GetControlSteering();
        const float handbrake = input->GetControlHandBrake();
        if (clutchKickLock <= 0.0f && throttleInput.gas < 0.5f && std::fabs(throttleInput.speed) * 2.23699f > 10.0f &&
            handbrake >= 0.95f && std::fabs(steering) > 0.95f) {
            // The steering is remembered when the assist starts. Held at 1, its sum with the
            // stored 1 is 2 and full gas stays on; swung to -1, the sum is 0 and the assist gives
            // no gas.
            if (std::fabs(clutchKickSteer) < 0.95f || std::fabs(steering + clutchKickSteer) > 1.0f) {
                clutchKickSteer = steering;
                throttleInput.gas = 1.0f;
            }
        } else if (clutchKickLock > 0.0f) {
            clutchKickLock -= dt;
        }
        if (std::fabs(clutchKickSteer) >= 0.95f && handbrake < 0.1f) {
            // Letting go of the handbrake ends the turn and blocks a new one for 2 seconds.
            clutchKickLock = 2.0f;
            clutchKickSteer = 0.0f;
        }
    }
    return throttleModel->Compute(throttleInput, dt, true);
}

void Engine::LimitTopSpeed()
{
    if (gear == Gearbox::kNeutral || DriverClass() != 0)
        return;
    const bool reverse = gear == Gearbox::kReverse;
    float* bounds = reverse ? &speedLimit[2] : &speedLimit[0];
    // Negative bounds mark a limiter not read yet; it is converted from mph once and then kept.
    if (bounds[0] < 0.0f && bounds[1] < 0.0f) {
        const TuningArray<2>& limiter = reverse ? tuning.reverseSpeedLimiter : tuning.speedLimiter;
        bounds[0] = limiter[0] * kMphToMs;
        bounds[1] = limiter[1] * kMphToMs;
        // Gives equal bounds some width for the ramp. A limiter of 0 and 0 becomes -0.1 and 0.1,
        // which the test lo > 0 below treats as no limit.
        if (bounds[0] == bounds[1]) {
            bounds[0] -= 0.1f;
            bounds[1] += 0.1f;
        }
    }
    const float v = reverse ? -SignedSpeed() : AbsoluteSpeed();
    const float lo = bounds[0], hi = bounds[1];
    if (lo > 0.0f && hi >= lo && v > lo)
        throttle *= 1.0f - bRamp(v, lo, hi);
}

float Engine::GetTorqueAtRpm(float rpmIn) const
{
    // Curve values are in ft·lb and the result is in N·m: 100 with an induction gain of 0.2 gives
    // about 162.7.
    float t = Gearbox::CurveTorque(tuning, rpmIn) * 1.3558f * (1.0f + induction.GetTorqueGain());
    if (DriverClass() != 6)
        t *= nitrousMultiplier;
    // A car idling in neutral through a cinematic revs as if its engine peaked at 600 ft·lb, so
    // every car sounds and moves alike on screen. A curve without a positive peak is left as it is.
    if (gear == Gearbox::kNeutral && Seam<ICameras>::Get().CinematicIsPlaying()) {
        const float peak = Gearbox::PeakCurveTorque(tuning);
        if (peak > 1e-6f)
            t *= 600.0f / peak;
    }
    return t;
}

void Engine::GetEngineTorque(float throttleIn, float engineRpm, bool launching, float* full, float* drive) const
{
    float f = GetTorqueAtRpm(engineRpm);
    if (engineRpm > tuning.redLine && gear >= 5)
        f *= tuning.overRevTorque;
    if (idleAssist > 1e-6f && gear != Gearbox::kNeutral) {
        // With 200 rpm missing from an idle of 800, k is 0.25 and the torque falls to 0.875 of
        // itself; the floor is half.
        const float k = tuning.idleRpm > 1e-6f ? bClamp(idleAssist / tuning.idleRpm, 0.0f, 1.0f) : 0.0f;
        f *= (1.0f - k) * 0.5f + 0.5f;
    }
    if (powerBoost > 1e-6f && gear != Gearbox::kNeutral) {
        const float span = tuning.redLine - tuning.idleRpm;
        const float k = span > 1e-6f ? bClamp((powerBoost - tuning.idleRpm) / span, 0.0f, 1.0f) : 0.0f;
        f *= (tuning.powerBoostTorque - 1.0f) * k + 1.0f;
    }
    if (gear == Gearbox::kReverse && tuning.reverseSpeedLimiter[0] > -(SignedSpeed() * kMsToMph))
        f *= (tuning.reverseTorque - 1.0f) * bClamp(throttleIn, 0.0f, 1.0f) + 1.0f;
    if (launching)
        f *= tuning.launchTorque.GetValueClamped(AbsoluteSpeed() * kMsToMph);
    *full = f;
    *drive = f * throttleIn;
}

float Engine::GetBrakingTorqueAtRpm(float fullTorque, float rpmIn) const
{
    const int n = tuning.engineBraking.count;
    float k;
    if (n < 2) {
        k = tuning.engineBraking[0];
    } else if (gear == Gearbox::kNeutral) {
        k = tuning.neutralEngineBraking;
    } else {
        // An empty rpm range (max_rpm at idle) reads the first entry instead of dividing by zero.
        const float span = tuning.maxRpm - tuning.idleRpm;
        const float r = std::max(std::min(rpmIn, tuning.maxRpm), tuning.idleRpm);
        // Five entries from 1000 to 9000 rpm: 4000 gives p = 1.5, halfway between entries 1 and 2.
        // At maxRpm p is 4, and the limited index keeps the upper entry inside the table.
        const float p = span > 1e-6f ? (r - tuning.idleRpm) * (float)(n - 1) / span : 0.0f;
        const int i = std::clamp((int)p, 0, n - 1);
        const float u = p - (float)i;
        const float e0 = tuning.engineBraking[i];
        const float e1 = tuning.engineBraking[std::min(i + 1, n - 1)];
        k = e0 + (e1 - e0) * u;
    }
    k = bClamp(k, 0.0f, 1.0f);
    float result = -fullTorque * k;
    const float mph = std::fabs(SignedSpeed()) * kMsToMph;
    if (mph > 5.0f && mph < 45.0f)
        result *= tuning.engineBrakingSpeedFactor;
    // A player whose brakes are taken away loses most of the engine braking too.
    if (PlayerHasNoBrakes())
        result *= 0.1f;
    return result;
}

float Engine::GetEngineBraking(float throttleIn, float engineRpm, float fullTorque) const
{
    float e = GetBrakingTorqueAtRpm(fullTorque, engineRpm);
    float w = GetDrivenWheelSpeed(false);
    if (std::fabs(w) < 0.1f)
        w = 0.0f;
    if (gear != Gearbox::kNeutral) {
        const bool forward = gear >= Gearbox::kFirst;
        const bool reverse = gear == Gearbox::kReverse;
        // Braking has to oppose the wheels, so its sign turns over when they run against the gear,
        // and in reverse at standstill with no gas.
        if ((forward && w < 0.0f) || (reverse && (w > 0.0f || (std::fabs(w) < 1e-6f && throttleIn < 1e-6f))))
            e = -e;
    }
    const float off = 1.0f - throttleIn;
    // The cube makes braking fade quickly as the pedal goes down: half throttle leaves 0.125 of
    // it, full throttle none.
    return off * off * off * e;
}

void Engine::TransferTorque(float* wheelDrive, float* reaction, float* wheelBrake, float drive, float braking,
                            float net, float engagement)
{
    if (gear == Gearbox::kNeutral)
        return;
    // Three wheels down give 0.75; with none down a quarter of the reaction remains.
    const float g = std::max(0.25f * (float)chassis->GetNumWheelsOnGround(), 0.25f);
    switch (clutch.state) {
    case Gearbox::Clutch::kEngaged:
        clutchSlipRpm = 0.0f;
        *wheelDrive += drive;
        *wheelBrake += braking;
        *reaction -= g * net;
        break;
    case Gearbox::Clutch::kDisengaged:
        clutchSlipRpm = 0.0f;
        break;
    default: {
        clutchSlipRpm = (wheelEngineSpeed - engineSpeed) * kRadToRpm;
        // A partly engaged clutch passes drive by engagement: 200 at 0.5 gives 100, or 10 while
        // the engine turns slower than the wheels. The braking argument is not used in this state.
        float o = drive * engagement;
        if (engineSpeed < wheelEngineSpeed)
            o *= 0.1f;
        *reaction -= o * g;
        if (o > 0.0f)
            *wheelDrive += o;
        else
            *wheelBrake += o;
        break;
    }
    }
}

void Engine::CoupleInertia(float* wheelDrive, float* reaction, float net, float inertia, float wheelAccel, float ratio)
{
    if (clutch.state != Gearbox::Clutch::kEngaged || gear == Gearbox::kNeutral)
        return;
    const float g = std::max(0.25f * (float)chassis->GetNumWheelsOnGround(), 0.25f);
    // Finds the torque that brings engine and wheels to one acceleration. Inertia 0.5, ratio 4,
    // wheelAccel 36 and a reaction that cancels net give -36 / (2 + 16) = -2: the wheels get -2,
    // the engine +2 times g. A positive h changes the reaction but not the wheels.
    const float h = ((*reaction + net) / inertia - wheelAccel) / (1.0f / inertia + ratio * ratio);
    *wheelDrive += std::min(h, 0.0f);
    *reaction -= h * g;
}

void Engine::SyncEngineSpeed(float* reaction, float net, float direction)
{
    if (gear == Gearbox::kNeutral)
        return;
    if (clutch.state == Gearbox::Clutch::kEngaged && chassis->GetNumWheelsOnGround() > 0) {
        // Driven wheels that spin under throttle set the engine speed outright; otherwise a pull
        // of 20 per rad/s closes the gap, limited to the size of net so it cannot outweigh the
        // engine's own torque.
        if (throttle > 0.2f && GetDrivenWheelSlip() * direction > 0.1f)
            engineSpeed = wheelEngineSpeed;
        else
            *reaction += bClamp(20.0f * (wheelEngineSpeed - engineSpeed), -std::fabs(net), std::fabs(net));
    }
}

float Engine::GetDrivenWheelSpeed(bool directional) const
{
    if (chassis == nullptr)
        return 0.0f;
    float axle[2];
    bool driven[2] = {FrontDriven(), RearDriven()};
    for (int a = 0; a < 2; ++a)
        axle[a] = 0.5f * (chassis->GetWheelAngularVelocity(2 * a) + chassis->GetWheelAngularVelocity(2 * a + 1));
    float result = 0.0f;
    if (directional) {
        const float dir = gear == Gearbox::kReverse ? -1.0f : 1.0f;
        // An axle turning against the gear is ignored, so if no other is driven the result is 0;
        // among the rest the faster one wins, so 50 and 70 give 70.
        for (int a = 0; a < 2; ++a)
            if (driven[a] && axle[a] * dir > result * dir)
                result = axle[a];
    } else {
        for (int a = 0; a < 2; ++a)
            if (driven[a] && std::fabs(axle[a]) > std::fabs(result))
                result = axle[a];
    }
    return result;
}

float Engine::GetDrivenWheelSlip() const
{
    if (chassis == nullptr)
        return 0.0f;
    float sum = 0.0f;
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if ((i < 2 && FrontDriven()) || (i >= 2 && RearDriven())) {
            sum += chassis->GetWheelSlip(i);
            ++n;
        }
    }
    return n > 0 ? sum / (float)n : 0.0f;
}

float Engine::GetDrivenWheelForces(float* traction, float* resist) const
{
    *traction = *resist = 0.0f;
    if (chassis == nullptr)
        return 0.0f;
    for (int i = 0; i < 4; ++i) {
        if ((i < 2 && FrontDriven()) || (i >= 2 && RearDriven())) {
            *traction += chassis->GetWheelTractionForce(i);
            *resist += chassis->GetWheelResistTorque(i);
        }
    }
    return *traction + *resist;
}

void Engine::LimitDrivenWheelSpeed(float maxWheelSpeed)
{
    // Taken once, before any wheel is written, and applied to each driven axle. With a limit of
    // 100 and wheels at 108 and 112, d is -10: they become 98 and 102, or 100 each when slow or
    // with both off the ground.
    const float d = maxWheelSpeed - GetDrivenWheelSpeed(false);
    const bool slow = AbsoluteSpeed() * kMsToMph < 40.0f;
    for (int a = 1; a >= 0; --a) {
        if (!(a == 0 ? FrontDriven() : RearDriven()))
            continue;
        const int l = 2 * a, r = 2 * a + 1;
        const float wl = chassis->GetWheelAngularVelocity(l), wr = chassis->GetWheelAngularVelocity(r);
        if (slow || (!chassis->IsWheelOnGround(l) && !chassis->IsWheelOnGround(r))) {
            const float mean = 0.5f * (wl + wr);
            chassis->SetWheelAngularVelocity(l, mean + d);
            chassis->SetWheelAngularVelocity(r, mean + d);
        } else {
            chassis->SetWheelAngularVelocity(l, wl + d);
            chassis->SetWheelAngularVelocity(r, wr + d);
        }
    }
}

void Engine::ClampAirborneWheelSpeed(float x)
{
    for (int i = 0; i < 4; ++i) {
        if (!((i < 2 && FrontDriven()) || (i >= 2 && RearDriven())) || chassis->IsWheelOnGround(i))
            continue;
        const float a = chassis->GetWheelAngularVelocity(i);
        if (a * x < 0.0f)
            chassis->SetWheelAngularVelocity(i, 0.0f);
        else if (std::fabs(a) > std::fabs(x))
            chassis->SetWheelAngularVelocity(i, x);
    }
}

void Engine::SetDrivenWheelEngineSpeed(float wheelSpeed)
{
    for (int i = 0; i < 4; ++i)
        if ((i < 2 && FrontDriven()) || (i >= 2 && RearDriven()))
            chassis->SetWheelEngineSpeed(i, wheelSpeed);
}

float Engine::GetEngineSpeedFromBody(float ratio) const
{
    if (body == nullptr)
        return 0.0f;
    const float radius = 0.5f * Physics::Info::WheelDiameter(tuning, FrontDriven());
    if (radius <= 0.0f)
        return 0.0f;
    bVector3 forward;
    body->GetForwardVector(&forward);
    const bVector3* v = body->GetLinearVelocity();
    const float along = v != nullptr ? bDot(v, &forward) : 0.0f;
    return along / radius * ratio;
}

float Engine::GetTractionTorqueLimit(float ratio, int gearIndex, float factor) const
{
    const float d = factor * 0.959f;
    float e = 0.0f;
    for (int a = 0; a < 2; ++a) {
        if (!(a == 0 ? FrontDriven() : RearDriven()))
            continue;
        const int l = 2 * a, r = 2 * a + 1;
        e += (chassis->GetWheelTractionTorque(l) + chassis->GetWheelTractionTorque(r)) * d -
             (chassis->GetWheelResistTorque(l) + chassis->GetWheelResistTorque(r));
    }
    const float h = GearEfficiency(gearIndex) * std::fabs(ratio);
    // Dividing by the ratio moves the wheel limit to the engine side: 959 at the wheels, full
    // efficiency and a ratio of 10 give 95.9. Without a usable ratio the limit is 0.
    return h <= 1e-6f ? 0.0f : e / h;
}

float Engine::GetTractionControlFactor(int level) const
{
    switch (level) {
    case 1:
    case 5:
        return 2.0f;
    case 2:
        return 1.5f;
    case 3:
        return 1.0f;
    case 4:
        return 0.8f;
    default:
        return 0.0f;
    }
}

float Engine::GetRevHoldCorrection() const
{
    float width = 0.0f;
    const float target = const_cast<Engine*>(this)->GetRevHoldBand(&width);
    // Zero inside the band, then 0.0005 per rpm outside it: 1000 rpm too low gives -0.5, and from
    // 2000 it stays at -1.
    if (target > rpm)
        return std::max((rpm - target) * 0.0005f, -1.0f);
    if (rpm > target + width)
        return std::min((rpm - target - width) * 0.0005f, 1.0f);
    return 0.0f;
}

void Engine::SetTractionControl(int level)
{
    tractionControl = level;
    if (level == 0 && chassis != nullptr) {
        if (tuning.torqueSplit > 0.0f) {
            chassis->SetWheelTractionCap(0, 0.0f);
            chassis->SetWheelTractionCap(1, 0.0f);
        }
        if (tuning.torqueSplit < 1.0f) {
            chassis->SetWheelTractionCap(2, 0.0f);
            chassis->SetWheelTractionCap(3, 0.0f);
        }
    }
}

bool Engine::AddNitrous(float amount)
{
    if (!HasNitrous())
        return false;
    // A full tank still returns true; the amount above 1 is lost.
    nitrous = bClamp(nitrous + amount, 0.0f, 1.0f);
    return true;
}

bool Engine::CanUseNitrous() const
{
    const bool forward = gear >= Gearbox::kFirst;
    // While a race status exists, nitrous waits for its race to start.
    const IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
    const bool started = race == nullptr || race->GetRacePhase() >= IRaceStatus::kRacePhaseStarted;
    return ::CanUseNitrous(forward, failure.IsBlown(), IsNitrousBurning(), AbsoluteSpeed() * kMsToMph, nitrousBurn,
                           started);
}

float Engine::UpdateNitrous(float dt, bool button)
{
    NitrousInput in;
    in.hasNitrous = HasNitrous();
    in.button = button;
    in.canUse = CanUseNitrous();
    in.speedMph = AbsoluteSpeed() * kMsToMph;
    in.referenceSpeedMph = vehicleAI != nullptr ? vehicleAI->GetTopSpeed() * kMsToMph : 0.0f;
    in.forwardGear = gear >= Gearbox::kFirst;
    const int driverClass = DriverClass();
    in.remote = driverClass == 6 || driverClass == 7;
    in.ai = driverClass >= 1 && driverClass <= 5 && driverClass != 4;
    in.aiBonus = vehicleAI != nullptr ? vehicleAI->GetSkill().surplus : 0.0f;
    in.capacity = tuning.nosCapacity;
    in.torque = tuning.nosTorque;
    // The driver's player scales the refill, the power and the capacity.
    ISimable* simable = GetOwnerSimable();
    if (const IPlayer* player = simable != nullptr ? simable->GetPlayer() : nullptr) {
        in.rechargeAllowed = player->IsNosRechargeAllowed();
        in.rechargeScale = player->GetNosRechargeModifier();
        in.powerScale = player->GetNosTorqueModifier();
        in.capacityScale = player->GetNosThirdModifier();
    }
    return ::UpdateNitrous(in, dt, &nitrous, &nitrousBurn);
}

void Engine::SetClock(Clock clock) { gClock = clock != nullptr ? clock : &Sim::GetTime; }

void Engine::StartFailure(float seconds) { failure.Start(seconds, gClock()); }

void Engine::UpdateEngineFailure()
{
    float sputter = 0.0f;
    // Sputter is a share of the current speed: 0.1 adds a tenth, a negative value takes some off.
    if (failure.Update(gClock(), &sputter))
        Blow();
    else
        engineSpeed += engineSpeed * sputter;
}

bool Engine::Blow()
{
    if (!failure.Blow())
        return false;
    if (ISimable* simable = GetOwnerSimable())
        EventSys::Post<EEngineBlown>(0, simable->GetHandle());
    return true;
}

// Torque in ft·lb times rpm over 5252 is horsepower: 200 at 1050 rpm gives about 40.
float Engine::GetIdlePower() const { return tuning.idleRpm * Gearbox::CurveTorque(tuning, tuning.idleRpm) / 5252.0f; }

// 0.7376 turns N·m back into ft·lb before the horsepower formula.
float Engine::GetPower() const { return GetTorqueAtRpm(rpm) * throttle * 0.7376f * rpm / 5252.0f; }

// Uses the wheel side of the clutch, so an engine revving with the clutch open does not raise the
// result.
float Engine::GetSpeedAtCurrentRpm() const { return GetSpeedAtRpm(wheelEngineSpeed * kRadToRpm, gear); }
