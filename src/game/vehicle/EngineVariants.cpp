/*
 * Implements three engine behaviours on the shared Engine base, which differ in how throttle,
 * shifts and engine speed are worked out. The racer supplies hooks for throttle, shift choice and
 * shift execution and leaves the tick itself to Engine. The spline and traffic engines replace the
 * tick and use the simple gearbox, where SimpleAutoShift picks a gear and goes through the virtual
 * RequestShift to SimpleRequestShift. A shift changes the gear at once and starts shiftTimer,
 * which holds back further automatic shifts until the tick has counted it down.
 */
#include "game/vehicle/EngineVariants.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/core/math/bMath.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"

#include <algorithm>
#include <cmath>

namespace {

Behavior* MakeEngineRacer(const BehaviorParams& params) { return new EngineRacer(params); }
Behavior* MakeEngineSpline(const BehaviorParams& params) { return new EngineSpline(params); }
Behavior* MakeEngineTraffic(const BehaviorParams& params) { return new EngineTraffic(params); }
Behavior::Factory::Prototype gEngineRacerPrototype{"EngineRacer", &MakeEngineRacer};
Behavior::Factory::Prototype gEngineSplinePrototype{"EngineSpline", &MakeEngineSpline};
Behavior::Factory::Prototype gEngineTrafficPrototype{"EngineTraffic", &MakeEngineTraffic};

constexpr float kPi = 3.1415927f;

} // namespace

// ---- EngineRacer ---------------------------------------------------------------------------

EngineRacer::EngineRacer(const BehaviorParams& params) : Engine(params)
{
    racer = true;
    Reset();
}

// The pedal reaches the engine unsmoothed; a blown engine or a missing input reads as no gas.
float EngineRacer::UpdateThrottle(float dt)
{
    (void)dt;
    if (failure.IsBlown() || input == nullptr)
        return 0.0f;
    return input->GetControlGas();
}

bool EngineRacer::DoShift(int newGear)
{
    // An out-of-range gear or the current one is refused before any state changes, so a repeated
    // request can't restart the timer.
    if (newGear >= tuning.gearRatio.count || newGear < 0 || newGear == gear)
        return false;
    const bool down = newGear < gear;
    // Downshifts take a quarter of the time: where GetShiftTime gives 0.4, an upshift lasts 0.4
    // and a downshift 0.1.
    shiftTimer = GetShiftTime(newGear, !down) * (down ? 0.25f : 1.0f);
    shiftFrom = gear;
    gear = newGear;
    // Only an engaged clutch is opened here; in another state it carries on as it was.
    if (clutch.state == Gearbox::Clutch::kEngaged)
        clutch.state = Gearbox::Clutch::kDisengaged;
    return true;
}

void EngineRacer::AutoShift(float dt)
{
    (void)dt;
    const IVehicle* vehicle = GetVehicle();
    // Reverse is not left automatically, and a held vehicle or a running shift waits. Without a
    // vehicle the held test is simply passed over.
    if (gear == Gearbox::kReverse || shiftTimer > 0.0f || (vehicle != nullptr && vehicle->IsHeld()))
        return;
    if (gear == Gearbox::kNeutral) {
        gear = Gearbox::kFirst;
        return;
    }
    if (shiftDecision == 1) {
        int target = gear - 1;
        if (target > Gearbox::kFirst) {
            // Skip the gears that would still want a downshift at the wheels' speed.
            const float q = wheelEngineSpeed * kRadToRpm;
            const float from = tuning.gearRatio[gear];
            while (target > Gearbox::kFirst) {
                const float to = tuning.gearRatio[target];
                // Rescales the wheels' rpm to the candidate gear: 2000 rpm in a gear of ratio 1.0
                // becomes 3000 in one of 1.5. A ratio that can't be used gives 0 instead of a
                // division by zero.
                const float e = from > 0.0f && to > 1e-6f ? q * to / from : 0.0f;
                if (ChooseShift(target, e, e) != 1)
                    break;
                --target;
            }
        }
        RequestShift(target, 1);
    } else if (shiftDecision == 2 && chassis != nullptr) {
        // Upshifts need all four wheels on the ground with slip below 4, since spinning or
        // airborne wheels don't show the car's real speed.
        bool grip = true;
        for (int i = 0; grip && i < 4; ++i)
            grip = chassis->IsWheelOnGround(i) && chassis->GetWheelSlip(i) < 4.0f;
        if (grip)
            RequestShift(gear + 1, 1);
    }
}

// ---- The simple gearbox of the scripted and traffic engines ----------------------------------

bool Engine::SimpleRequestShift(int newGear)
{
    // Same checks and timing as the racer's DoShift, but the clutch is left alone. The caller's
    // tick must count shiftTimer down, or SimpleAutoShift stays blocked.
    if (newGear >= tuning.gearRatio.count || newGear < 0 || newGear == gear)
        return false;
    const bool down = newGear < gear;
    shiftTimer = GetShiftTime(newGear, !down) * (down ? 0.25f : 1.0f);
    shiftFrom = gear;
    gear = newGear;
    return true;
}

void Engine::SimpleAutoShift()
{
    if (gear == Gearbox::kReverse || shiftTimer > 0.0f)
        return;
    if (gear == Gearbox::kNeutral) {
        gear = Gearbox::kFirst;
        return;
    }
    const float q = engineSpeed * kRadToRpm;
    const float up = GetUpshiftRpm(gear);
    float down = GetDownshiftRpm(gear);
    float lowest = 0.0f;
    if (gear == Gearbox::kFirst) {
        down = throttle < 0.2f ? tuning.idleRpm + 100.0f : 0.0f;
    } else {
        const float lower = tuning.gearRatio[gear - 1];
        // The rpm at which an upshift from the gear below would land, less 200, so the box doesn't
        // drop straight back after shifting up. With ratios 3.0 then 2.0 and an upshift at 6000,
        // that is 2/3 * 6000 - 200 = 3800. An unusable lower ratio leaves 0.
        if (lower > 0.0f)
            lowest = tuning.gearRatio[gear] / lower * GetUpshiftRpm(gear - 1) - 200.0f;
    }
    if (q >= up && gear < GetTopGear())
        RequestShift(gear + 1, 1);
    else if (q <= down && gear > Gearbox::kFirst && q <= lowest)
        RequestShift(gear - 1, 1);
}

// ---- EngineSpline --------------------------------------------------------------------------

EngineSpline::EngineSpline(const BehaviorParams& params) : Engine(params), INISCarEngine(params.owner)
{
    targetEnabled = false;
    targetRpm = targetRate = 0.0f;
    cinematicNitrous = false;
    Reset();
}

void EngineSpline::SetEngineTarget(bool enabled, float fraction, float rate)
{
    targetEnabled = enabled;
    // The fraction spans idle to red line: with 1000 and 7000 rpm, 0.5 asks for 4000.
    targetRpm = tuning.idleRpm + (tuning.redLine - tuning.idleRpm) * fraction;
    targetRate = rate;
}

// Drops straight to idle without ramping. The gear stays as it is until the next tick goes back to
// following the wheels.
void EngineSpline::ClearEngineTarget()
{
    targetEnabled = false;
    cinematicNitrous = false;
    targetRpm = targetRate = 0.0f;
    rpm = tuning.idleRpm;
    engineSpeed = tuning.idleRpm * kRpmToRad;
    throttle = 0.0f;
}

// Reads the remaining shift time as clutch opening: 0.3 left gives 0.7, and 1 or more gives 0.
float EngineSpline::GetClutchEngagement() const { return bClamp(1.0f - shiftTimer, 0.0f, 1.0f); }

void EngineSpline::OnTaskSimulate(float dt)
{
    ReadTuning();
    if (input == nullptr || chassis == nullptr || chassis->GetNumWheels() != 4)
        return;
    const float redLine = tuning.redLine, idle = tuning.idleRpm;
    if (targetEnabled) {
        if (targetRate <= 1e-6f) {
            rpm = targetRpm;
        } else {
            // The rate is a share of the idle to red line span per second. Over a 6000 rpm span, a
            // rate of 0.5 and a dt of 0.1 move 300 rpm; the min and max below stop it passing the
            // target.
            const float step = targetRate * (redLine - idle) * dt;
            if (rpm < targetRpm)
                rpm = std::min(rpm + step, targetRpm);
            else
                rpm = std::max(rpm - step, targetRpm);
        }
        gear = Gearbox::kNeutral;
        engineSpeed = rpm * kRpmToRad;
        throttle = bRamp(rpm, idle, redLine);
    } else {
        // The wheels' speed whichever way they turn: a car rolling backwards in a forward gear
        // must see it to take reverse (the speed in the gear's direction would read 0).
        const float w = GetDrivenWheelSpeed(false);
        // The band of kPi rad/s, half a wheel turn per second, either side of rest keeps a nearly
        // still car from flipping between reverse and first.
        if (w < -kPi && gear != Gearbox::kReverse) {
            RequestShift(Gearbox::kReverse, 1);
        } else if (w > kPi) {
            if (gear > Gearbox::kNeutral)
                AutoShift(dt);
            else
                RequestShift(Gearbox::kFirst, 1);
        } else {
            AutoShift(dt);
        }
        shiftTimer = std::max(shiftTimer - dt, 0.0f);
        const float H = redLine * kRpmToRad, L = idle * kRpmToRad;
        // Squeezes the speed the wheels would give the engine from 0..H into L..H, so a standing
        // car idles. With H 700, L 100 and a wheel-driven 350, B is 350 * 600 / 700 + 100 = 400,
        // and the throttle below becomes 0.5.
        float B = H > 0.0f ? std::fabs(w) * tuning.gearRatio[gear] * tuning.finalDrive * (H - L) / H + L : L;
        // Compares with the previous tick's value, so it must come before wheelEngineSpeed is
        // overwritten.
        engineBraking = wheelEngineSpeed > B;
        // Sorting the bounds keeps std::clamp defined even if idle is tuned above the red line.
        B = std::clamp(B, std::min(L, H), std::max(L, H));
        wheelEngineSpeed = B;
        rpm = SmoothRpm(IsShifting(), gear, dt, rpm, B * kRadToRpm, Inertia());
        throttle = H - L > 0.0f ? bClamp((B - L) / (H - L), 0.0f, 1.0f) : 0.0f;
    }
    // Sound and the other readers of the controls hear the engine the script drives.
    input->SetControlGas(throttle);
}

// ---- EngineTraffic -------------------------------------------------------------------------

EngineTraffic::EngineTraffic(const BehaviorParams& params) : Engine(params)
{
    trafficWheelSpeed = 0.0f;
    // Without a tuning record launchTorque stays 0, which switches the launch boost off.
    if (tuningRecord)
        launchTorque = ReadTuningFloat(*tuningRecord, "traffic_launch_torque");
}

// Uses the size of the body's local z velocity instead of converting from rpm, so wheelspin
// doesn't affect it.
float EngineTraffic::GetSpeedAtCurrentRpm() const
{
    const IVehicle* v = GetVehicle();
    const bVector3* local = v != nullptr ? v->GetLocalVelocity() : nullptr;
    return local != nullptr ? std::fabs(local->z) : 0.0f;
}

float EngineTraffic::GetTopSpeed() const { return GetSpeedAtRpm(tuning.redLine, GetTopGear()); }

// The timer runs in reverse too, though no automatic shift is chosen there. A shift started in
// this call already loses this tick's dt.
void EngineTraffic::UpdateShiftTimers(float dt)
{
    if (gear != Gearbox::kReverse)
        AutoShift(dt);
    shiftTimer = std::max(shiftTimer - dt, 0.0f);
}

void EngineTraffic::OnTaskSimulate(float dt)
{
    // While the AI has a pattern this tick does nothing, so gear, rpm and torque keep their last
    // values.
    if (vehicleAI != nullptr && vehicleAI->HasPattern())
        return;
    if (input == nullptr || chassis == nullptr || chassis->GetNumWheels() != 4)
        return;
    throttle = input->GetControlGas();
    // Must run before the ratio and drive factor are read below, so both match the gear chosen
    // this tick.
    UpdateShiftTimers(dt);

    const float H = tuning.redLine * kRpmToRad, L = tuning.idleRpm * kRpmToRad;
    const float m = throttle * H;
    const float inertia = Inertia();
    const float w = GetDrivenWheelSpeed(true);
    const float drive = shiftTimer > 0.0f ? 0.0f : 1.0f;
    const float direction = gear == Gearbox::kReverse ? -1.0f : 1.0f;
    float G = tuning.gearRatio[gear] * tuning.finalDrive * direction;
    if (launchTorque > 0.0f) {
        // Extra pull at low engine speed so traffic moves off briskly.
        const float k = bRamp(engineSpeed * kRadToRpm, tuning.idleRpm, shiftPoints.peakTorqueRpm);
        // The boost fades as k rises and scales with the throttle. With k at 0, launchTorque 2 and
        // full throttle, G is tripled; during a shift drive is 0 and G is unchanged.
        G *= (1.0f - k) * launchTorque * drive * throttle + 1.0f;
    }
    // Without a body the car counts as upright. Below, up.y under 0.3, a tilt of roughly 73
    // degrees or more, lets the engine rev freely.
    bVector3 up{0.0f, 1.0f, 0.0f};
    if (body != nullptr)
        body->GetUpVector(&up);
    engineBraking = false;

    const float T = GetTorqueAtRpm(rpm);
    const float R = GetBrakingTorqueAtRpm(T, rpm);
    float N = 0.0f;
    if (gear == Gearbox::kNeutral || up.y < 0.3f || G == 0.0f) {
        // Revving freely: toward the throttle's share of the red line, never past it.
        const float a = ((1.0f - throttle) * R + throttle * T) / inertia;
        const float before = engineSpeed;
        float after = before + a * 4.0f * dt;
        // Stops at m when the step would cross it from either side, so the speed doesn't swing
        // around the throttle's target.
        if ((before <= m && after > m) || (before >= m && after < m))
            after = m;
        engineSpeed = after;
        trafficWheelSpeed = L;
        N = 0.0f;
    } else {
        // The same squeeze into L..H as in the spline engine, but signed by gear and wheel
        // direction, so rolling against the gear gives less than L.
        const float V = H > 0.0f ? (H - L) / H * G * w + L : L;
        trafficWheelSpeed = V;
        const float gw = G * w;
        // Flips the braking torque with the direction of rotation, so it opposes the wheels either
        // way; still wheels get none.
        const float X = gw > 0.0f ? R : (gw < 0.0f ? -R : 0.0f);
        // Past the red line the engine's pull gives way to braking that grows with the excess: at
        // full throttle and V = 1.2 H, N is 0.2 X.
        N = (1.0f - throttle) * X + (V > H && H > 0.0f ? (V / H - 1.0f) * X : throttle * T);
        // The throttle asks for less than the wheels turn, so the engine is held down to their
        // speed and counts as braking.
        if (m < V) {
            if (engineSpeed > V)
                engineSpeed = V;
            engineBraking = true;
        } else if (m == V) {
            N = 0.0f;
        } else {
            // Moves engine speed toward V, by four steps when falling and one when rising, and
            // takes V itself once within a step. The throttle's target still caps the result.
            const float s = N * dt / inertia;
            if (engineSpeed - V > s)
                engineSpeed -= 4.0f * s;
            else if (engineSpeed - V < -s)
                engineSpeed += s;
            else
                engineSpeed = V;
            engineSpeed = std::min(engineSpeed, m);
        }
    }
    engineSpeed = std::clamp(engineSpeed, std::min(L, H), std::max(L, H));
    rpm = engineSpeed * kRadToRpm;
    // The sign of G makes torque negative in reverse for a positive N, and drive cuts it while
    // shifting.
    driveTorque = N == 0.0f ? 0.0f : drive * G * N * GearEfficiency(gear);
}
