// The engine's gearbox: shifting, the automatic gearbox, the clutch and launch control.
#include "game/core/math/bMath.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/RaceFeedbackEvents.h"
#include "game/vehicle/Engine.h"

#include <algorithm>
#include <cmath>

namespace {
// Automatic downshifts may skip gears; manual requests are allowed.
constexpr bool kSkipGears = true;
constexpr bool kManualShiftRequests = true;
} // namespace

// Shift times come from the length of the throttle curve for the direction, so retuning a curve
// also changes how long shifts last. The extra time counts for upshifts only.
float Engine::GetShiftTime(int gearIndex, bool up) const
{
    (void)gearIndex;
    return up ? tuning.upshiftThrottle.LastX() + extraUpshiftTime : tuning.downshiftThrottle.LastX();
}

bool Engine::GetShift(int* value) const
{
    // The result is signed and can exceed one gear: from 5 to 3 gives -2. Without a running shift
    // the output is left unwritten.
    if (shiftTimer <= 0.0f)
        return false;
    *value = gear - shiftFrom;
    return true;
}

float Engine::GetReferenceRPM() const
{
    // Reverse, neutral, the top gear and a gear whose shift point is 0 have no upshift to aim for,
    // so the red line stands in.
    const float up = gear >= Gearbox::kFirst && gear < GetTopGear() ? GetUpshiftRpm(gear) : 0.0f;
    return up > 0.0f ? up : tuning.redLine;
}

float Engine::GetUpshiftRpm(int g) const
{
    return g >= 0 && g < Gearbox::kShiftTableSize ? shiftPoints.upshiftRpm[g] : 0.0f;
}

float Engine::GetDownshiftRpm(int g) const
{
    const float point = g >= 0 && g < Gearbox::kShiftTableSize ? shiftPoints.downshiftRpm[g] : 0.0f;
    // Braking or steering raises the point, whichever is stronger. With a scale of 0.2, brake 0.5
    // and steer -0.25, the factor is 1.1 and a 3000 rpm point becomes 3300.
    return point * (tuning.shiftRpmScale * std::max(smoothBrake, std::fabs(smoothSteer)) + 1.0f);
}

float Engine::GetShiftRpm(int from, int to) const
{
    if (from <= 0 || to <= 1 || from == to || from >= Gearbox::kShiftTableSize)
        return 0.0f;
    // These are the stored points, without the brake and steering scale that GetDownshiftRpm
    // applies.
    return from < to ? shiftPoints.upshiftRpm[from] : shiftPoints.downshiftRpm[from];
}

float Engine::GetShiftDuration() const { return clutch.timer > 0.0f ? GetShiftTime(gear, clutch.upshift) : 0.0f; }

float Engine::GetTopSpeed() const
{
    // Reverse and neutral take the first two ratios, so fewer than three means no forward gear.
    if (tuning.gearRatio.count < 3)
        return 0.0f;
    const float s = GetSpeedAtRpm(tuning.redLine, GetTopGear());
    // A limit of 0 or less means none; a real one counts only when it is no higher than the red
    // line speed.
    if (speedLimit[0] > 0.0f && speedLimit[0] <= s)
        return speedLimit[0];
    return s;
}

int Engine::GetGearForSpeed(float speed) const
{
    if (speed < 0.0f)
        return Gearbox::kReverse;
    const bool drag = GetVehicle() != nullptr && GetVehicle()->GetPhysicsMode() == 1;
    int result = drag ? Gearbox::kNeutral : Gearbox::kFirst;
    const int top = GetTopGear();
    for (int b = Gearbox::kFirst; b < top && b < Gearbox::kShiftTableSize; ++b) {
        // Climbs while the speed would turn the current candidate beyond its upshift point. If the
        // speed exceeds the points of indices 2 and 3 but not 4, the result is 4. A speed exactly
        // at a point stays in the lower gear.
        if (GetRpmAtSpeed(speed, b) > GetShiftRpm(b, b + 1)) {
            result = b + 1;
            if (b + 1 >= top)
                return result;
        } else {
            break;
        }
    }
    return result;
}

bool Engine::DoShift(int newGear)
{
    if (newGear >= tuning.gearRatio.count || newGear < 0 || newGear == gear)
        return false;
    // Cleared before GetShiftTime is called below, so extra time left from an earlier upshift does
    // not lengthen this one.
    extraUpshiftTime = 0.0f;
    const bool pedal = input != nullptr && input->HasClutchPedal();
    float s = 0.0f;
    if (pedal && input->GetControlClutch() < 0.0f && gear != Gearbox::kReverse && newGear != Gearbox::kReverse) {
        manualClutchSlip = s = 1.0f - input->GetControlClutch();
        if (input->GetControlClutch() < 0.0f && !(chassis != nullptr && chassis->CanForceShift()))
            return false;
    } else {
        manualClutchSlip = 0.0f;
    }
    const bool down = newGear < gear;
    if (pedal) {
        shiftTimer = s;
        clutch.timer = s;
    } else {
        shiftTimer = GetShiftTime(newGear, !down);
    }
    if (down) {
        lastShiftDown = 1;
        sinceDownshift = 0.0f;
    } else {
        lastShiftDown = 0;
        sinceUpshift = 0.0f;
    }
    // The old gear must be saved before it is overwritten, since GetShift reports the difference
    // between the two.
    shiftFrom = gear;
    gear = newGear;
    // Opens the automatic clutch for the gear change; UpdateClutch later starts closing it again.
    // With a pedal the driver's input governs the clutch instead.
    if (!pedal && clutch.state == Gearbox::Clutch::kEngaged)
        clutch.state = Gearbox::Clutch::kDisengaged;
    return true;
}

bool Engine::RequestShift(int newGear, int source)
{
    if (newGear > GetTopGear() || newGear < 0)
        return false;
    const int old = gear;
    if (!DoShift(newGear))
        return false;
    shiftRequested = 1;
    // The decision is used up by an accepted shift, so AutoShift does not act on it a second time.
    shiftDecision = 0;
    ISimable* simable = GetOwnerSimable();
    if (simable != nullptr && simable->GetPlayer() != nullptr)
        EventSys::Post<EPlayerShift>(0, simable->GetHandle(), 1, source, old, newGear);
    return true;
}

bool Engine::Shift(int newGear, bool force)
{
    if (!force && DriverClass() > 5)
        return false;
    // Set before the request because UpdateClutch picks the up or down shift time from this flag.
    clutch.upshift = gear < newGear;
    return RequestShift(newGear, 0);
}

bool Engine::RequestManualShift(int newGear)
{
    if (!kManualShiftRequests || newGear == gear || newGear < Gearbox::kFirst || clutch.timer > 0.0f)
        return false;
    // Decision 1 is a pending downshift and 2 a pending upshift; a manual request in the opposite
    // direction is refused until it clears.
    if ((newGear > gear && shiftDecision == 1) || (newGear < gear && shiftDecision == 2))
        return false;
    clutch.upshift = gear < newGear;
    return RequestShift(newGear, 0);
}

// Returns 2 for up, 1 for down and 0 to hold, the codes that AutoShift reads from shiftDecision.
int Engine::ChooseShift(int g, float rpmIn, float bodyRpm) const
{
    if (g <= Gearbox::kNeutral)
        return 0;
    const float up = GetUpshiftRpm(g);
    const float down = GetDownshiftRpm(g);
    const float k = g == Gearbox::kFirst ? tuning.upshiftThresholdFirst : tuning.upshiftThreshold;
    const float brake = input != nullptr ? input->GetControlBrake() : 0.0f;
    // Both speeds must agree: with an upshift point of 7000 and k at 0.9, rpmIn needs 7000 and
    // bodyRpm 6300. High rpmIn alone is not enough, and a touch of brake blocks the upshift.
    if (rpmIn >= up && bodyRpm >= k * up && g < GetTopGear() && brake < 1e-6f)
        return 2;
    if (rpmIn <= down && bodyRpm <= down && g > Gearbox::kFirst)
        return 1;
    return 0;
}

void Engine::UpdateShiftTimers(float dt)
{
    if (IsAutomaticShift() && shiftMode != 1)
        AutoShift(dt);
    // Counts down in manual modes too, after AutoShift, so a shift begun in this step already
    // loses dt.
    shiftTimer = std::max(shiftTimer - dt, 0.0f);
}

void Engine::AutoShift(float dt)
{
    const IVehicle* vehicle = GetVehicle();
    if (gear == Gearbox::kReverse || shiftTimer > 0.0f || (vehicle != nullptr && vehicle->IsHeld()))
        return;
    if (sinceAutoUp < 0.5f)
        sinceAutoUp += dt;
    if (sinceAutoDown < 0.5f)
        sinceAutoDown += dt;
    // Slow and nearly off the gas rests in neutral. The return also keeps the next test from
    // selecting first again in the same step.
    if (throttleInput.speed < 2.23515f && throttleInput.gas < 0.1f) {
        RequestShift(Gearbox::kNeutral, 1);
        return;
    }
    if (gear == Gearbox::kNeutral) {
        RequestShift(Gearbox::kFirst, 1);
        return;
    }
    if (shiftDecision == 1) {
        int target = gear - 1;
        // A skipping downshift goes straight to the gear that suits the speed. The lower bound
        // matters because GetGearForSpeed can return neutral or reverse.
        if (kSkipGears && target > Gearbox::kFirst)
            target = std::max(GetGearForSpeed(SignedSpeed()), (int)Gearbox::kFirst);
        // The 0.5 wait after an automatic shift the other way keeps the gearbox from hunting
        // between two gears.
        if (sinceAutoUp >= 0.5f) {
            clutch.upshift = false;
            RequestShift(target, 1);
            sinceAutoDown = 0.0f;
        }
    } else if (shiftDecision == 2) {
        const float t = gear == Gearbox::kFirst ? tuning.upshiftThresholdFirst : tuning.upshiftThreshold;
        // An upshift needs all four wheels on the ground with grip above the threshold; without a
        // chassis it never happens.
        bool grip = chassis != nullptr;
        for (int i = 0; grip && i < 4; ++i)
            grip = chassis->IsWheelOnGround(i) && chassis->GetWheelGrip(i) > t;
        if (grip && sinceAutoDown >= 0.5f) {
            clutch.upshift = true;
            RequestShift(gear + 1, 1);
            sinceAutoUp = 0.0f;
        }
    }
}

void Engine::UpdateClutch(float dt, float* engagement, bool* launching)
{
    const bool pedal = input != nullptr && input->HasClutchPedal();
    if (pedal) {
        *engagement = 1.0f - input->GetControlClutch();
        // The timed engagement leads until it reaches the pedal's value or its timer runs out;
        // from then on the clutch follows the pedal.
        const float e = clutch.Update(dt);
        if (e >= *engagement || clutch.timer <= 0.0f)
            clutch.Set(*engagement);
    } else if (launch == 0) {
        *engagement = clutch.Update(dt);
    } else if (launch == 1) {
        *engagement = 0.0f;
        // A launch holds the clutch open for this one step and starts the timer; the following
        // steps close it fully and raise the launch amount until the time is up.
        clutch.Set(0.0f);
        launch = 2;
        launchTimer = launchTime = tuning.launchTime.GetValueClamped(AbsoluteSpeed());
    } else {
        *engagement = 1.0f;
        clutch.Set(1.0f);
        *launching = true;
        launchTimer -= dt;
        chassis->SetLaunchAmount(bRamp(launchTime - launchTimer, 0.0f, launchTime));
        if (launchTimer <= 0.0f) {
            chassis->SetLaunchAmount(0.0f);
            launch = 0;
        }
    }

    // Shift profiles take over the throttle while the clutch engages.
    const float t = clutch.timer;
    const bool drag = GetVehicle() != nullptr && GetVehicle()->GetPhysicsMode() == 1;
    if (clutch.state == Gearbox::Clutch::kEngagingUp && t > 0.0f) {
        const float x1 = tuning.upshiftThrottle.LastX();
        const float x2 = tuning.upshiftClutch.LastX();
        const float e = extraUpshiftTime;
        if (drag && e >= 1e-6f) {
            // Stretches the curve over the longer shift. With x1 0.3 and e 0.2, a timer of 0.5
            // reads the curve at 0 and a timer of 0 reads it at 0.3.
            throttle = bClamp(tuning.upshiftThrottle.GetValue(x1 - t * x1 / (x1 + e)), 0.0f, 1.0f);
            clutch.slip = bClamp(tuning.upshiftClutch.GetValue(x2 - t * x1 / (x2 + e)), 0.0f, 1.0f);
        } else {
            // The timer runs down, so subtracting it from the last x plays the curve forwards and
            // ends on its final point: x1 0.3 with 0.1 left reads at 0.2.
            throttle = bClamp(tuning.upshiftThrottle.GetValue(x1 - t), 0.0f, 1.0f);
            clutch.slip = bClamp(tuning.upshiftClutch.GetValue(x2 - t), 0.0f, 1.0f);
        }
    } else if (clutch.state == Gearbox::Clutch::kEngagingDown && t > 0.0f && std::fabs(SignedSpeed()) > 0.1f) {
        throttle = bClamp(tuning.downshiftThrottle.GetValue(tuning.downshiftThrottle.LastX() - t), 0.0f, 1.0f);
        clutch.slip = bClamp(tuning.downshiftClutch.GetValue(tuning.downshiftClutch.LastX() - t), 0.0f, 1.0f);
    }
    throttle = bClamp(throttle, 0.0f, 1.0f);

    if (pedal)
        return;
    // The automatic clutch.
    if (gear == Gearbox::kReverse || (gear == Gearbox::kFirst && clutch.upshift)) {
        // The limit lies 800 rpm above idle, in rad/s: an idle of 900 gives 1700 rpm.
        const float l = 800.0f * kRpmToRad + tuning.idleRpm * kRpmToRad;
        // At a standstill with low revs and no throttle the clutch stays open; as soon as one of
        // these conditions fails, a short timed engagement starts.
        if (l >= engineSpeed && l >= wheelEngineSpeed && throttle < 0.1f && std::fabs(SignedSpeed()) < 0.1f) {
            if (clutch.state == Gearbox::Clutch::kEngaged)
                clutch.state = Gearbox::Clutch::kDisengaged;
        } else if (clutch.state == Gearbox::Clutch::kDisengaged) {
            clutch.timer = 0.05f;
            clutch.state = clutch.EngagingState();
        }
    } else if (gear == Gearbox::kNeutral) {
        if (clutch.state == Gearbox::Clutch::kEngaged)
            clutch.state = Gearbox::Clutch::kDisengaged;
    } else {
        clutch.BeginEngage(GetShiftTime(gear, clutch.upshift));
    }
}

bool Engine::SetLaunchControl(float pedal)
{
    // Full pedal arms the launch from state 0 only, so pressing again during a launch does not
    // restart it.
    if (pedal > 0.9999990000000025 && launch == 0) {
        launch = 1;
    } else if (pedal < 1e-6f && launch == 1) {
        launch = 2;
        launchTimer = launchTime = tuning.launchTime.GetValueClamped(std::fabs(SignedSpeed()) * kMsToMph);
    }
    return true;
}

void Engine::MatchSpeed(float speed)
{
    Reset();
    engineAccel = 0.0f;
    shiftTimer = 0.0f;
    // DoShift refuses a gear that is already engaged, so the lines below use the member gear,
    // which is right either way.
    RequestShift(GetGearForSpeed(speed), 1);
    rpm = GetRpmAtSpeed(speed, gear);
    // Engine and wheel side start at the same speed, leaving no difference for the clutch to take
    // up.
    engineSpeed = wheelEngineSpeed = rpm * kRpmToRad;
    prevWheelEngineSpeed = 0.0f;
    // The request above may have opened the clutch. Closing it here with no time left means no
    // shift profile takes over the throttle after the speed is matched.
    if (clutch.state == Gearbox::Clutch::kDisengaged) {
        clutch.state = Gearbox::Clutch::kEngaged;
        clutch.timer = 0.0f;
    }
}
