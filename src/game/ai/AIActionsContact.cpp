#include "game/ai/AIActionsContact.h"

#include "game/ai/AIInterfaces.h"
#include "game/ai/AITarget.h"
#include "game/ai/AITuning.h"
#include "game/ai/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

template <class I>
I* ContactFind(const AIAction& action)
{
    const ISimable* owner = action.GetOwnerSimable();
    return owner != nullptr ? FindOn<I>(owner->GetOwner()) : nullptr;
}

bool ContactTargetValid(const AITarget* target) { return target != nullptr && target->IsValid(); }

const uint32_t kBullyGoalKey = UCrc32::HashString("AIGoalBully");

template <class T>
AIAction* MakeContactAction(AIActionParams* params)
{
    return new T(params);
}

AIAction::Factory::Prototype gAIActionRamPrototype{"AIActionRam", &MakeContactAction<AIActionRam>};
AIAction::Factory::Prototype gAIActionHeadOnRamPrototype{"AIActionHeadOnRam", &MakeContactAction<AIActionHeadOnRam>};
AIAction::Factory::Prototype gAIActionStopShortPrototype{"AIActionStopShort", &MakeContactAction<AIActionStopShort>};

} // namespace

// ---- the suspect ----

AIContactSuspect AIContactSuspect::Of(const AITarget& target)
{
    AIContactSuspect s;
    s.position = target.GetPosition();
    s.simable = target.GetTargetVehicle();
    if (s.simable != nullptr) {
        if (const IRigidBody* body = s.simable->GetRigidBody())
            if (const bVector3* v = body->GetLinearVelocity())
                s.velocity = *v;
        s.ai = FindOn<IVehicleAI>(s.simable->GetOwner());
    }
    s.speed = bLength(s.velocity);
    s.heading = s.speed >= kMovingSpeed ? s.velocity * (1.0f / s.speed) : target.GetDirection();
    s.right = bUnitOrZero(bVector3{s.heading.z, 0.0f, -s.heading.x});
    return s;
}

bVector3 AIContactSuspect::At(const bVector3& o) const { return position + right * o.x + heading * o.z; }

// ---- AIActionRam ----

AIActionRam::AIActionRam(AIActionParams* params, const char* name, float score) : AIAction(params, name, score)
{
    LookUp(0, true);
    fPursuitAI = ContactFind<IPursuitAI>(*this);
}

void AIActionRam::LookUp(uint32_t mechanic, bool all)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (all || mechanic == m.ai)
        fInput = ContactFind<IVehicleInput>(*this);
    if (all || mechanic == m.rigidBody) {
        ISimable* owner = GetOwnerSimable();
        fRigidBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
    }
    if (all || mechanic == m.engine)
        fTransmission = ContactFind<ITransmission>(*this);
}

void AIActionRam::Notify(uint32_t mechanic) { LookUp(mechanic, false); }

bVector3 AIActionRam::Position() const
{
    const bVector3* p = fRigidBody != nullptr ? fRigidBody->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bool AIActionRam::CanEngage() const
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr && ai->IsTargetVisible() && ai->IsPathClear();
}

AITarget* AIActionRam::GetTarget() const
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr ? ai->GetTarget() : nullptr;
}

bVector3 AIActionRam::GetAimOffset() const
{
    if (fPursuitAI != nullptr)
        return fPursuitAI->GetAttackOffset();
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return bVector3{0.0f, 0.0f, 0.0f};
    uint32_t goal = 0;
    ai->GetGoalKey(&goal);
    const bVector3* offset = goal == kBullyGoalKey ? ai->GetTargetOffset() : nullptr;
    return offset != nullptr ? *offset : bVector3{0.0f, 0.0f, 0.0f};
}

bool AIActionRam::CanRun(float)
{
    const IVehicle* vehicle = GetVehicle();
    return GetVehicleAI() != nullptr && fTransmission != nullptr && fRigidBody != nullptr && CanEngage() &&
           !(vehicle != nullptr && vehicle->IsHeld());
}

bool AIActionRam::IsFinished() const { return !ContactTargetValid(GetTarget()) || !CanEngage(); }

void AIActionRam::Launch()
{
    IVehicle* vehicle = GetVehicle();
    const IVehicleAI* ai = GetVehicleAI();
    if (vehicle == nullptr)
        return;
    if (ai != nullptr && !(ai->GetStuckTime() > 0.0f))
        vehicle->SetSpeed(kLaunchSpeed);
    fLimiter.SetLimit(vehicle->GetSpeed());
}

void AIActionRam::Begin(float) { Launch(); }

float AIActionRam::CatchUp(const AIContactSuspect& suspect, float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    const float own = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    const Attrib::Instance* tuning = ai != nullptr ? ai->GetAttributes() : nullptr;
    float cap = AITuningFixedFloat(tuning, 1) * 0.2777778f;
    const float alpha = AITuningFixedFloat(tuning, 3);
    cap = std::min(cap, suspect.ai->GetTopSpeed() * kCatchUpTopSpeedScale);
    const float rise = suspect.ai->GetAccelerationAt(own) * alpha;
    fLimiter.Update(own, cap, rise, dt);
    return fLimiter.GetLimit();
}

bVector3 AIActionRam::LeadSteering(const bVector3& aim, const bVector3& position, const bVector3& velocity)
{
    bVector3 point = aim;
    const float w = bLength(velocity);
    if (w > 0.01f) {
        const float tau = kLeadTime * bDot(point - position, velocity * (1.0f / w)) / w;
        point = point + velocity * tau;
    }
    return velocity + (point - position);
}

void AIActionRam::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    const AITarget* target = GetTarget();
    if (ai == nullptr || target == nullptr)
        return;
    const AIContactSuspect suspect = AIContactSuspect::Of(*target);
    const bVector3 p = Position();
    const bVector3 steer = LeadSteering(suspect.At(GetAimOffset()), p, suspect.velocity);
    float speed = bLength(steer);
    if (suspect.ai != nullptr)
        speed = std::min(speed, CatchUp(suspect, dt));
    if (fInput != nullptr)
        fInput->SetControlNOS(false);
    ai->SetDesiredSpeed(speed);
    ai->SetDriveToPoint(p + steer);
    ai->SetDriveFlags(kDriveFlags);
}

// ---- AIActionHeadOnRam ----

AIActionHeadOnRam::AIActionHeadOnRam(AIActionParams* params) : AIAction(params, "AIActionHeadOnRam", 0.25f)
{
    LookUp(0, true);
    fPursuitAI = ContactFind<IPursuitAI>(*this);
}

void AIActionHeadOnRam::LookUp(uint32_t mechanic, bool all)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (all || mechanic == m.rigidBody) {
        ISimable* owner = GetOwnerSimable();
        fRigidBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
    }
    if (all || mechanic == m.engine)
        fTransmission = ContactFind<ITransmission>(*this);
}

void AIActionHeadOnRam::Notify(uint32_t mechanic) { LookUp(mechanic, false); }

bVector3 AIActionHeadOnRam::Position() const
{
    const bVector3* p = fRigidBody != nullptr ? fRigidBody->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bool AIActionHeadOnRam::CanRun(float)
{
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    return ai != nullptr && fPursuitAI != nullptr && fTransmission != nullptr && fRigidBody != nullptr &&
           ai->IsTargetVisible() && ai->IsPathClear() && !(vehicle != nullptr && vehicle->IsHeld());
}

bool AIActionHeadOnRam::IsFinished() const
{
    IVehicleAI* ai = GetVehicleAI();
    return ai == nullptr || !ContactTargetValid(ai->GetTarget());
}

float AIActionHeadOnRam::LaunchSpeed(float along, float suspectSpeed)
{
    float v = 0.5f * along + suspectSpeed;
    if (along < 0.0f)
        v = std::max(v, kMinLaunchBehind);
    else
        v = std::min(v, std::max(1.2f * suspectSpeed, kMinLaunchAhead));
    return std::min(v, kMaxLaunch);
}

void AIActionHeadOnRam::Begin(float)
{
    IVehicleAI* ai = GetVehicleAI();
    IVehicle* vehicle = GetVehicle();
    if (ai == nullptr || vehicle == nullptr || ai->GetStuckTime() > 0.0f)
        return;
    const AITarget* target = ai->GetTarget();
    if (target == nullptr)
        return;
    const AIContactSuspect suspect = AIContactSuspect::Of(*target);
    const bVector3 offset = fPursuitAI != nullptr ? fPursuitAI->GetAttackOffset() : bVector3{0.0f, 0.0f, 0.0f};
    const float along = bDot(suspect.At(offset) - Position(), target->GetDirection());
    vehicle->SetSpeed(LaunchSpeed(along, suspect.speed));
}

float AIActionHeadOnRam::InterceptTime(const bVector3& position, float speed, const bVector3& target,
                                       const bVector3& velocity)
{
    const float rx = target.x - position.x, rz = target.z - position.z;
    const float ws = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    if (ws <= kEpsilon)
        return 0.0f;
    const float qa = ws * ws - speed * speed;
    const float qb = rx * velocity.x + rz * velocity.z;
    const float qc = rx * rx + rz * rz;
    if (std::fabs(qa) > kEpsilon) {
        const float disc = qb * qb - qc * qa;
        if (disc < 0.0f)
            return 0.0f;
        const float root = std::sqrt(disc);
        const float t1 = (-qb - root) / qa;
        const float t2 = (root - qb) / qa;
        if (t1 >= 0.0f && (t2 < 0.0f || t2 > t1))
            return t1;
        if (t2 >= 0.0f)
            return t2;
        return 0.0f;
    }
    if (std::fabs(qb) > kEpsilon) {
        const float t = -qc / (2.0f * qb);
        if (t > 0.0f)
            return t;
    }
    return 0.0f;
}

bVector3 AIActionHeadOnRam::InterceptDirection(const bVector3& position, float speed, const bVector3& target,
                                               const bVector3& velocity)
{
    const float tau = InterceptTime(position, speed, target, velocity);
    const bVector3 meet = target + velocity * tau - position;
    const float l = bLength(meet);
    return l > kEpsilon ? meet * (speed / l) : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIActionHeadOnRam::CourseFor(const bVector3& position, float forwardSpeed, const bVector3& target,
                                     const bVector3& velocity)
{
    // The course is the same whichever way the car rolls; a car standing still (whose intercept
    // direction has no length) heads at the suspect's present position instead of its own.
    const float v = std::fabs(forwardSpeed);
    if (v > kEpsilon)
        return InterceptDirection(position, v, target, velocity);
    return target - position;
}

void AIActionHeadOnRam::Update(float)
{
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    const AITarget* target = ai != nullptr ? ai->GetTarget() : nullptr;
    if (target == nullptr)
        return;
    const AIContactSuspect suspect = AIContactSuspect::Of(*target);
    const bVector3 p = Position();
    ai->SetDriveToPoint(p + CourseFor(p, vehicle != nullptr ? vehicle->GetSpeed() : 0.0f, suspect.position,
                                      suspect.velocity));
    ai->SetDesiredSpeed(kRamSpeed);
    ai->SetDriveFlags(AIActionRam::kDriveFlags);
}

// ---- AIActionStopShort ----

AIActionStopShort::AIActionStopShort(AIActionParams* params) : AIAction(params, "AIActionStopShort", 0.0f)
{
    if (ISimable* owner = GetOwnerSimable())
        if (const IRigidBody* body = owner->GetRigidBody())
            if (const bVector3* p = body->GetPosition())
                fStartPosition = *p;
    LookUp();
    if (fPursuitAI == nullptr)
        if (IVehicleAI* ai = GetVehicleAI())
            if (WRoadNav* nav = ai->GetDriveToNav())
                nav->SetNavMode(kNavMode);
}

void AIActionStopShort::LookUp()
{
    fInput = ContactFind<IVehicleInput>(*this);
    fPursuitAI = ContactFind<IPursuitAI>(*this);
}

void AIActionStopShort::Notify(uint32_t mechanic)
{
    if (mechanic == GetBehaviorMechanics().ai)
        LookUp();
}

bool AIActionStopShort::IsFinished() const { return fPursuitAI != nullptr && !fPursuitAI->IsStopHold(); }

void AIActionStopShort::Update(float)
{
    if (fPursuitAI != nullptr) {
        if (fInput != nullptr) {
            fInput->SetControlGas(0.0f);
            fInput->SetControlBrake(1.0f);
            fInput->SetControlSteering(0.0f);
            fInput->SetControlHandBrake(1.0f);
            fInput->SetControlNOS(false);
        }
        return;
    }
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    const float speed = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    if (ai == nullptr || !(speed > 0.0f))
        return;
    bVector3 here = fStartPosition;
    if (ISimable* owner = GetOwnerSimable())
        if (const IRigidBody* body = owner->GetRigidBody())
            if (const bVector3* p = body->GetPosition())
                here = *p;
    const float d = bLength(here - fStartPosition);
    ai->SetDesiredSpeed(d < kCoastDistance ? speed : 0.0f);
    // The planned point on the trail while one was found, else the lane point.
    if (WRoadNav* nav = ai->GetDriveToNav())
        ai->SetDriveToPoint(nav->GetSteeringTarget());
    ai->SetDriveFlags(AIActionRam::kDriveFlags);
}
