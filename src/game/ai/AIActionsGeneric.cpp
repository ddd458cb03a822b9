/*
 * Supplies actions for cars that are not simply driving: waiting at a start and rolling off,
 * backing out when stuck, and letting go of the controls while airborne, stunned or wrecked. The
 * prototypes register each class by name, so the factory can build it from an AIActionParams. An
 * action either sets speed, drive point and steering requests on the vehicle AI or writes gas,
 * brake and handbrake straight to the vehicle input. The CanRun tests of the stuck and airborne
 * actions keep running totals, so they depend on being called repeatedly with the real time step.
 * Interface pointers cached in constructors are looked up again in Notify when the mechanic behind
 * them changes.
 */
#include "game/ai/AIActionsGeneric.h"

#include "game/ai/AIActionVehicle.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "game/core/math/bRandom.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/Behavior.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The owner's rigid-body position; zero without an owner or a body.
bVector3 GenericActionOwnerPosition(const AIAction& action)
{
    ISimable* owner = action.GetOwnerSimable();
    IRigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr;
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

// Gives every action class the same plain function signature, so one can be stored per name in the
// factory. T needs a constructor taking AIActionParams*. The object comes from new and is handed
// on as a raw pointer; nothing here deletes it.
template <class T>
AIAction* MakeGenericAction(AIActionParams* params)
{
    return new T(params);
}

AIAction::Factory::Prototype gAIActionNonePrototype{"AIActionNone", &MakeGenericAction<AIActionNone>};
AIAction::Factory::Prototype gAIActionStagePrototype{"AIActionStage", &MakeGenericAction<AIActionStage>};
AIAction::Factory::Prototype gAIActionGetUnstuckPrototype{"AIActionGetUnstuck",
                                                         &MakeGenericAction<AIActionGetUnstuck>};
AIAction::Factory::Prototype gAIActionAirbornePrototype{"AIActionAirborne", &MakeGenericAction<AIActionAirborne>};
AIAction::Factory::Prototype gAIActionStunnedPrototype{"AIActionStunned", &MakeGenericAction<AIActionStunned>};
AIAction::Factory::Prototype gAIActionTooDamagedPrototype{"AIActionTooDamaged",
                                                         &MakeGenericAction<AIActionTooDamaged>};

} // namespace

// ---- AIActionStage ----

bool AIActionStage::CanRun(float)
{
    IVehicle* vehicle = GetVehicle();
    if (vehicle == nullptr || GetVehicleAI() == nullptr)
        return false;
    // Held cars qualify at once. After the release both timers must still be above zero, and since
    // End zeroes them, a finished staging cannot start again until the car is held once more.
    return vehicle->IsHeld() || (fRollingTime > 0.0f && fRollingLimit > 0.0f);
}

// Prepares the navigator in steps that build on each other: mode and an emptied cookie trail
// first, then the reset, then staging and a 30-unit advance, and last the corridor, which needs
// the trail laid by that advance.
void AIActionStage::Begin(float)
{
    fRevPhase = 0.0f;
    // Both timers are refilled here but run down only in Update once the car is no longer held, so
    // a long wait uses up none of the rolling time.
    fRollingTime = kRollingTime;
    fRollingLimit = kRollingLimit;
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav != nullptr) {
        nav->SetNavMode(kNavHeading);
        nav->SetCookieTrail(true);
        nav->ResetCookieTrail();
    }
    if (ai != nullptr) {
        ai->ResetDriveToNav(2, false);
        ai->SetAvoidRadius(30.0f);
    }
    if (nav != nullptr) {
        nav->SetStaging(true);
        nav->Advance(30.0f, bVector3{0.0f, 0.0f, 0.0f});
        // Plans the look-ahead on the fresh trail (cookies kept, no obstacle narrowing).
        nav->UpdateCorridor(false, false);
    }
    // A new rev pattern: a quiet or a rising engine, a start delay and a throb.
    fRevLevel = bRandomFloat(1.0f);
    fRevDelay = bRandomFloat(3.0f);
    fRevRiseRate = 3.0f * bRandomFloat(1.0f);
    // Small draws snap to zero to give clearly different engines. With level and rise rate both at
    // zero the car stays silent for the whole hold; with level 0 and rate 1.5 it reaches full revs
    // in two thirds of a second.
    if (fRevLevel < 0.3f)
        fRevLevel = 0.0f;
    if (fRevRiseRate < 0.6f)
        fRevRiseRate = 0.0f;
    // One draw sets both values, so quick throbs are shallow and slow ones deep: d = 0.4 gives a
    // frequency of 3 - 1 = 2 and a depth of 0.5 + 0.2 = 0.7.
    const float d = bRandomFloat(1.0f);
    fRevFrequency = 3.0f - 2.5f * d;
    fRevDepth = 0.5f + 0.5f * d;
}

void AIActionStage::Update(float dt)
{
    IVehicle* vehicle = GetVehicle();
    IVehicleAI* ai = GetVehicleAI();
    if (vehicle == nullptr || ai == nullptr)
        return;
    WRoadNav* nav = ai->GetDriveToNav();
    // Read once so that the timer part and the speed part below act on the same state within one
    // update.
    const bool held = vehicle->IsHeld();
    if (!held) {
        if (nav != nullptr)
            nav->UpdateCorridor(false, false);
        // The rolling time waits while the trail bends round an obstacle ahead.
        if (!(nav != nullptr && nav->IsCookieTrailOn() && nav->IsObstacleCorner()))
            fRollingTime -= dt;
        // Unlike the rolling time, this one runs down without pause, so a car kept behind an
        // obstacle still leaves the creeping phase in the end.
        fRollingLimit -= dt;
    } else {
        // Clamped to exactly zero, which is what makes the equality test that follows reliable.
        fRevDelay = std::max(fRevDelay - dt, 0.0f);
        if (fRevDelay == 0.0f)
            if (IVehicleInput* input = FindOnActionVehicle<IVehicleInput>(*this)) {
                fRevPhase += dt;
                // Keeps only the fraction, so the phase stays in [0, 1) however long the car is
                // held.
                fRevPhase -= std::floor(fRevPhase);
                fRevLevel = std::min(fRevLevel + fRevRiseRate * dt, 1.0f);
                const float s = std::sin(2.0f * std::numbers::pi_v<float> * fRevPhase * fRevFrequency) * fRevDepth;
                // The throb only takes gas away. With level 0.8 and depth 0.5 the gas swings
                // between 0.8 and 0.4, and because of the absolute value it dips twice per sine
                // period.
                input->SetControlGas(fRevLevel - std::fabs(s) * fRevLevel);
                input->SetControlBrake(0.0f);
                input->SetControlHandBrake(0.0f);
            }
    }
    if (!held) {
        float speed = kCruiseSpeed;
        if (fRollingTime > 0.0f && fRollingLimit > 0.0f) {
            // k is the share of the rolling time used up, so the speed climbs from kCreepLow to
            // kCreepHigh as the timer empties, and stops climbing while the timer waits at an
            // obstacle corner. Once either timer is out, kCruiseSpeed applies.
            const float k = std::clamp(1.0f - fRollingTime / kRollingTime, 0.0f, 1.0f);
            speed = kCreepLow + (kCreepHigh - kCreepLow) * k;
        }
        ai->SetDesiredSpeed(speed);
        ai->RequestThrottle();
    }
    // Done for held cars too, so the steering already follows the trail before the release.
    if (nav != nullptr) {
        // The planned point on the trail while one was found, else the lane point.
        ai->SetDriveToPoint(nav->GetSteeringTarget());
        ai->RequestSteering();
    }
}

void AIActionStage::End(float)
{
    IVehicleAI* ai = GetVehicleAI();
    if (WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr)
        nav->SetStaging(false);
    fRollingTime = fRollingLimit = 0.0f;
}

// ---- AIActionGetUnstuck ----

AIActionGetUnstuck::AIActionGetUnstuck(AIActionParams* params) : AIAction(params, "AIActionGetUnstuck", 1.0f)
{
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

// Detects being stuck by measuring windows: while the driver asks for gas, it notes a position,
// lets the time limit pass and then compares the distance moved. A true result has side effects,
// as the reverse has already been ordered on the AI by then.
bool AIActionGetUnstuck::CanRun(float dt)
{
    IVehicle* vehicle = GetVehicle();
    IVehicleAI* ai = GetVehicleAI();
    if (vehicle == nullptr || ai == nullptr || fInput == nullptr || ai->IsReversing())
        return false;
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus())
        if (race->GetRaceTime() < kRaceGrace) {
            // Clears the count during the first moments of a race, so time spent standing at the
            // start is not taken for being stuck.
            fStuckTime = 0.0f;
            return false;
        }
    IPursuit* pursuit = ai->GetPursuit();
    const bVector3 position = GenericActionOwnerPosition(*this);
    if (AITarget* target = ai->GetTarget(); target != nullptr && pursuit != nullptr) {
        const bVector3& t = target->GetPosition();
        // Height is left out: only the ground distance decides whether a pursuing car is close to
        // its target. Standing still there is expected; the count so far is paused, not cleared.
        const float dx = position.x - t.x, dz = position.z - t.z;
        if (dx * dx + dz * dz < kTargetRadiusSquared)
            return false;
    }
    // Under half gas the car is not really trying to move, so standing still proves nothing and
    // the window starts over.
    if (fInput->GetControlGas() < 0.5f) {
        fStuckTime = 0.0f;
        return false;
    }
    // A stuck time of zero or less means no window is open. This call opens one by storing the
    // position and a first dt; a held car reopens it on each call and so never reaches the limit.
    if (vehicle->IsHeld() || fStuckTime <= 0.0f) {
        fLastPosition = position;
        fStuckTime = dt;
        return false;
    }
    fStuckTime += dt;
    static const uint32_t kInvestigate = UCrc32::HashString("AIGoalInvestigate");
    uint32_t goal = 0;
    ai->GetGoalKey(&goal);
    // Cars in a pursuit or with the investigate goal use their own waiting limit.
    const float limit = pursuit != nullptr || goal == kInvestigate ? kPursuitLimit : kLimit;
    if (fStuckTime < limit)
        return false;
    const bVector3 d = position - fLastPosition;
    const float moved = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // The window closes whatever the outcome, so distance is judged once per window. A car that
    // has moved kMoveDistance or more simply gets a new window on the next call.
    fStuckTime = 0.0f;
    if (moved >= kMoveDistance)
        return false;
    // IsFinished and Update both go by IsReversing, so the reverse must be set on the AI before
    // this action begins.
    ai->SetReverseTime(kReverseTime);
    fStuckTime = 0.0f;
    // Forgets the road point of an earlier attempt, so Update picks a new one from where this
    // reverse ends.
    fHeadingBack = false;
    ai->ResetDriveToNav(0, false);
    return true;
}

bool AIActionGetUnstuck::IsFinished() const
{
    const IVehicleAI* ai = GetVehicleAI();
    return ai == nullptr || !ai->IsReversing();
}

void AIActionGetUnstuck::Update(float)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    // The reverse is over but no other action took over: the car is off the road, where the
    // goal's driving actions cannot begin. The drive-to point is still the one the car was making
    // for when it stuck, so driving on at it runs the car back into what stopped it, and the car
    // reverses and returns there until chance takes it onto a road. Instead it heads for the road:
    // the point on the lane nearest to where the reverse left it, taken once, so that a later
    // stop on the way (detected as before) backs it out and takes a new one.
    if (!ai->IsReversing()) {
        if (!fHeadingBack) {
            ai->ResetDriveToNav(2, false);
            const WRoadNav* nav = ai->GetDriveToNav();
            // Without a valid navigator the flag stays false, and the lookup is tried again on the
            // next update.
            if (nav != nullptr && nav->IsValid()) {
                fRoadPoint = nav->GetPosition();
                fHeadingBack = true;
            }
        }
        if (fHeadingBack)
            ai->SetDriveToPoint(fRoadPoint);
    }
    ai->SetDesiredSpeed(kReverseSpeed);
    ai->RequestSteering();
    ai->RequestThrottle();
}

void AIActionGetUnstuck::End(float)
{
    fHeadingBack = false;
    IVehicleAI* ai = GetVehicleAI();
    if (ai != nullptr && ai->GetDriveToNav() != nullptr)
        ai->ResetDriveToNav(2, false);
}

void AIActionGetUnstuck::Notify(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().ai)
        fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

// ---- AIActionAirborne ----

AIActionAirborne::AIActionAirborne(AIActionParams* params) : AIAction(params, "AIActionAirborne", 0.0f)
{
    fChassis = FindOnActionVehicle<IChassis>(*this);
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    fBody = FindOnActionVehicle<ICollisionBody>(*this);
}

// Adds up time with no wheel on the ground and lets the action run once the total passes kAirTime.
// The flag tested is the one from the previous call, so a jump starts counting one call after the
// wheels leave the ground.
bool AIActionAirborne::CanRun(float dt)
{
    // A body out of the world is not simulated.
    if (fChassis == nullptr || fInput == nullptr || fBody == nullptr || !fBody->IsInWorld())
        return false;
    if (IVehicleAI* ai = GetVehicleAI(); ai != nullptr && ai->IsSimplePhysics()) {
        fAirborne = false;
        return false;
    }
    if (fAirborne) {
        // Summed over every jump: never set back.
        fAirborneTime += dt;
        if (fAirborneTime > kAirTime)
            return true;
    }
    fAirborne = fChassis->GetNumWheelsOnGround() == 0;
    return false;
}

void AIActionAirborne::Update(float)
{
    if (fInput != nullptr) {
        fInput->SetControlGas(0.0f);
        fInput->SetControlBrake(0.0f);
        fInput->SetControlSteering(0.0f);
        fInput->SetControlHandBrake(0.0f);
    }
    // CanRun stops refreshing the flag once it returns true, so landing has to be noticed here.
    if (fChassis != nullptr)
        fAirborne = fChassis->GetNumWheelsOnGround() == 0;
}

void AIActionAirborne::Notify(uint32_t mechanic)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (mechanic == m.suspension)
        fChassis = FindOnActionVehicle<IChassis>(*this);
    else if (mechanic == m.ai)
        fInput = FindOnActionVehicle<IVehicleInput>(*this);
    else if (mechanic == m.rigidBody)
        fBody = FindOnActionVehicle<ICollisionBody>(*this);
}

// ---- AIActionStunned ----

AIActionStunned::AIActionStunned(AIActionParams* params) : AIAction(params, "AIActionStunned", 1.0f)
{
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

// Shared by CanRun and IsFinished, which makes them exact opposites: the action ends as soon as it
// could no longer start.
bool AIActionStunned::Runnable() const
{
    IVehicle* vehicle = GetVehicle();
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    return ai != nullptr && ai->GetStunTime() > 0.0f;
}

bool AIActionStunned::CanRun(float) { return Runnable(); }

bool AIActionStunned::IsFinished() const { return !Runnable(); }

void AIActionStunned::Begin(float)
{
    ISimable* owner = GetOwnerSimable();
    IRBVehicle* body = owner != nullptr ? FindOn<IRBVehicle>(owner->GetOwner()) : nullptr;
    if (body == nullptr)
        return;
    // The stunned response replaces the body's collision specs in slots 3 and 0 and stays in force
    // until End has the AI apply its goal settings again.
    const Attrib::Instance specs(Attrib::RefSpec(kResponseClass, kResponseCollection), nullptr);
    body->SetCollisionSpecs(3, specs);
    body->SetCollisionSpecs(0, specs);
}

void AIActionStunned::Update(float dt)
{
    IVehicle* vehicle = GetVehicle();
    IVehicleAI* ai = GetVehicleAI();
    if (vehicle == nullptr || ai == nullptr)
        return;
    // The action itself counts the stun down. The value may end slightly below zero, for example
    // 0.01 - 0.03 = -0.02, which Runnable treats as over.
    const float stun = ai->GetStunTime() - dt;
    ai->SetStunTime(stun);
    // Only a car with much stun left that has also been hidden long enough is taken out; a short
    // stun is waited out.
    if (stun > kLongStun && vehicle->GetHiddenTime() > kOutOfView)
        vehicle->Deactivate();
    if (fInput == nullptr)
        return;
    fInput->SetControlGas(0.0f);
    // Under simple physics the car is stopped through a zero desired speed and full brake;
    // otherwise it rolls on without gas.
    if (ai->IsSimplePhysics()) {
        ai->SetDesiredSpeed(0.0f);
        fInput->SetControlBrake(1.0f);
    }
    fInput->SetControlHandBrake(0.0f);
}

void AIActionStunned::End(float)
{
    // The goal's collision response again.
    if (IVehicleAI* ai = GetVehicleAI())
        ai->ApplyGoalSettings();
}

void AIActionStunned::Notify(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().ai)
        fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

// ---- AIActionTooDamaged ----

AIActionTooDamaged::AIActionTooDamaged(AIActionParams* params) : AIAction(params, "AIActionTooDamaged", 1.0f)
{
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

bool AIActionTooDamaged::CanRun(float)
{
    IVehicle* vehicle = GetVehicle();
    // The input is required because Update does nothing without it.
    return vehicle != nullptr && fInput != nullptr && vehicle->IsWrecked();
}

void AIActionTooDamaged::Begin(float)
{
    ISimable* owner = GetOwnerSimable();
    // Leaves the pursuit first, before the AI check, so a wreck disengages even when it has no
    // vehicle AI.
    if (IPursuitAI* pursuit = owner != nullptr ? FindOn<IPursuitAI>(owner->GetOwner()) : nullptr)
        pursuit->Disengage();
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    fHoldPoint = ai->GetPosition();
    ai->SetDriveToPoint(fHoldPoint);
    ai->SetDesiredSpeed(0.0f);
}

void AIActionTooDamaged::Update(float)
{
    IVehicle* vehicle = GetVehicle();
    IVehicleAI* ai = GetVehicleAI();
    if (fInput == nullptr || vehicle == nullptr || ai == nullptr)
        return;
    // All controls are released on every update, and the branches below add the brake back where
    // it is wanted.
    fInput->SetControlGas(0.0f);
    fInput->SetControlBrake(0.0f);
    fInput->SetControlSteering(0.0f);
    fInput->SetControlHandBrake(0.0f);
    // Under simple physics the car is pinned to the stored point. Otherwise the point follows the
    // car, so a later switch to simple physics holds it where it last was and does not pull it
    // back to where it was wrecked.
    if (ai->IsSimplePhysics())
        ai->SetDriveToPoint(fHoldPoint);
    else
        fHoldPoint = ai->GetPosition();
    // Wrecked traffic brakes at any speed, before the damage and speed tests that apply to other
    // drivers.
    if (vehicle->GetDriverClass() == IVehicle::kDriverTraffic) {
        fInput->SetControlBrake(kBrake);
        return;
    }
    if (vehicle->IsDamaged())
        return;
    ISimable* owner = GetOwnerSimable();
    IRigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr;
    // Brakes only while the car still rolls at kRollingSpeed or more; below that the brake stays
    // at the zero set above.
    if (body != nullptr && body->GetHorizontalSpeed() >= kRollingSpeed)
        fInput->SetControlBrake(kBrake);
}

void AIActionTooDamaged::Notify(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().ai)
        fInput = FindOnActionVehicle<IVehicleInput>(*this);
}
