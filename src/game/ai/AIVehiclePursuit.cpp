/*
 * Switches a police vehicle between duties through shared state: the pursuit flag, the vehicle's
 * own target, its target-state record and its light flags. The duty methods set these and return;
 * Think later reads the flag and the target to run the sight timers. A duty leaves alone whatever
 * it does not set, so the outcome can depend on the duty before it: a speed trap, for one, keeps
 * the lights as they were.
 */
#include "game/ai/AIVehiclePursuit.h"

#include "game/ai/public/AITarget.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/PhysicsObject.h"

namespace {

UCOM::Object* PursuitTableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

} // namespace

AIVehiclePursuit::AIVehiclePursuit(const BehaviorParams& params, size_t interfaceCount)
    : AIVehicle(params, kPursuitRate, NextThinkOffset(Family::kPursuit), 1 + interfaceCount),
      AIPursuitInterface(PursuitTableOf(params.owner))
{
}

// The pursuit interface leaves the owner's table (its own destructor) before the vehicle AI goes.
AIVehiclePursuit::~AIVehiclePursuit() = default;

// ---- AIVehicle ----

void AIVehiclePursuit::Think(float dt)
{
    CheckSimplePhysics();
    AITarget* target = GetTarget();
    if (fInPursuit && target != nullptr && target->IsValid()) {
        fSightTimer += dt;
        fTimeSinceSeen += dt;
        if (fSightTimer >= kSightInterval) {
            // Subtracting the interval keeps the overshoot, so the test rate holds at uneven frame
            // times: from 0.25 with steps of 0.1 the timer reaches 0.35 and tests, keeps 0.10, and
            // tests again two thinks later at 0.30.
            fSightTimer -= kSightInterval;
            if (CanSeeTarget(*target))
                fTimeSinceSeen = -kSightInterval;
        }
        return;
    }
    // A full timer makes the first think of a new pursuit test sight at once instead of a quarter
    // second later.
    fSightTimer = kSightInterval;
    fTimeSinceSeen = kSightInterval;
}

void AIVehiclePursuit::ResetState()
{
    AIVehicle::ResetState();
    fInPursuit = fStopHold = fHitBySuspect = fInFormation = fInPosition = false;
    fPursuitVector = bVector3{0.0f, 0.0f, 0.0f};
    fTimeSinceSeen = kNeverSeen;
    fNearSuspect = false;
    fSightTimer = kSightInterval;
}

// ---- helpers ----

const bVector3& AIVehiclePursuit::PursuitPosition()
{
    // Kept in a member because the caller gets a reference; the next call overwrites what an
    // earlier reference shows. The name is qualified since both bases have a GetPosition.
    fPosition = AIVehicle::GetPosition();
    return fPosition;
}

void AIVehiclePursuit::LightsOn()
{
    if (IVehicle* vehicle = AIVehicle::GetVehicle())
        vehicle->SetLightFlags(kLightsAndSiren);
}

void AIVehiclePursuit::LightsOff()
{
    if (IVehicle* vehicle = AIVehicle::GetVehicle())
        vehicle->ClearLightFlags(kLightsAndSiren);
}

void AIVehiclePursuit::TargetStateOff()
{
    AITargetState* state = GetTargetState();
    // Copied before the flag is cleared below, or the old value would be lost.
    state->previousEnabled = state->enabled;
    state->active = false;
    state->enabled = false;
}

void AIVehiclePursuit::ClearTarget()
{
    if (AITarget* target = GetTarget())
        target->Clear();
}

// ---- duties ----

void AIVehiclePursuit::StartPatrol()
{
    fInPursuit = false;
    ClearTarget();
    TargetStateOff();
    LightsOff();
}

void AIVehiclePursuit::StartInvestigate(ISimable* object)
{
    fInPursuit = false;
    if (AITarget* target = GetTarget())
        target->SetTarget(object);
    TargetStateOff();
    LightsOff();
}

void AIVehiclePursuit::StartInvestigateAt(const bVector3& point)
{
    fInPursuit = false;
    if (AITarget* target = GetTarget())
        target->SetTargetPosition(point);
    TargetStateOff();
    LightsOff();
}

void AIVehiclePursuit::StartRoadBlock()
{
    LightsOn();
    fInPursuit = true;
    ClearTarget();
}

void AIVehiclePursuit::StartFlee() { LightsOff(); }

void AIVehiclePursuit::StartHeadOnRam()
{
    LightsOn();
    UpdateTargetVisible();
    fInPursuit = true;
}

void AIVehiclePursuit::StartSpeedTrap()
{
    fInPursuit = false;
    ClearTarget();
}

void AIVehiclePursuit::StartSearch()
{
    fInPursuit = false;
    ClearTarget();
    TargetStateOff();
}

// A given target wins over `object`, which counts only when `target` is null. An invalid target
// leaves the own one as it was, yet the pursuit still starts.
void AIVehiclePursuit::StartPursuit(const AITarget* target, ISimable* object)
{
    LightsOn();
    AITarget* own = GetTarget();
    if (own != nullptr) {
        if (target != nullptr) {
            // The own target is never copied onto itself.
            if (target != own && target->IsValid()) {
                if (ISimable* vehicle = target->GetTargetVehicle())
                    own->SetTarget(vehicle);
                else
                    own->SetTargetPosition(target->GetPosition());
            }
        } else if (object != nullptr) {
            own->SetTarget(object);
        }
    }
    UpdateTargetVisible();
    fInPursuit = true;
}

void AIVehiclePursuit::Disengage()
{
    fInPursuit = false;
    LightsOff();
    TargetStateOff();
}

ISimable* AIVehiclePursuit::GetPursuitTarget()
{
    const AITarget* target = GetTarget();
    return target != nullptr && target->IsValid() ? target->GetTargetVehicle() : nullptr;
}

bool AIVehiclePursuit::ResumeSupportGoal()
{
    // Zero stands for no support goal. The key is kept after use, so a later call sets the same
    // goal again.
    if (fSupportGoal == 0)
        return false;
    SetGoal(fSupportGoal);
    return true;
}
