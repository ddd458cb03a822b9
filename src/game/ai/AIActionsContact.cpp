/*
 * Drives a car into, alongside or head-on at its AI target, and also handles searching for a
 * suspect and stopping on the spot. The ramming actions work out a displacement from the car in
 * world space and hand it to the vehicle AI as a desired speed, a drive-to point and drive flags;
 * braking in place goes straight to the vehicle's input instead. Suspect data is copied into an
 * AIContactSuspect for a single step, while interfaces are cached at construction and refreshed
 * through Notify for the mechanics it checks. Pulling over builds on the ram's steering, catch-up
 * limit and launch.
 */
#include "game/ai/AIActionsContact.h"

#include "game/ai/AIActionsPursuit.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AITuning.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

template <class I>
I* ContactFind(const AIAction& action)
{
    // Starts from the owner's simable rather than from the vehicle AI, so the lookup does not
    // depend on the car having an AI. Null without an owner.
    const ISimable* owner = action.GetOwnerSimable();
    return owner != nullptr ? FindOn<I>(owner->GetOwner()) : nullptr;
}

bool ContactTargetValid(const AITarget* target) { return target != nullptr && target->IsValid(); }

// Hashed once, so that checking for the bully goal is an integer comparison with the key from
// GetGoalKey.
const uint32_t kBullyGoalKey = UCrc32::HashString("AIGoalBully");

template <class T>
AIAction* MakeContactAction(AIActionParams* params)
{
    return new T(params);
}

// These strings are the names the factory makes the actions by; changing one changes what a goal
// has to ask for.
AIAction::Factory::Prototype gAIActionRamPrototype{"AIActionRam", &MakeContactAction<AIActionRam>};
AIAction::Factory::Prototype gAIActionPullOverPrototype{"AIActionPullOver", &MakeContactAction<AIActionPullOver>};
AIAction::Factory::Prototype gAIActionSearchPrototype{"AIActionSearch", &MakeContactAction<AIActionSearch>};
AIAction::Factory::Prototype gAIActionHeadOnRamPrototype{"AIActionHeadOnRam", &MakeContactAction<AIActionHeadOnRam>};
AIAction::Factory::Prototype gAIActionStopShortPrototype{"AIActionStopShort", &MakeContactAction<AIActionStopShort>};

constexpr float kContactDegrees = 180.0f / std::numbers::pi_v<float>;

// clamp((x - lo) / (hi - lo), 0, 1)
float ContactRamp(float x, float lo, float hi) { return std::clamp((x - lo) / (hi - lo), 0.0f, 1.0f); }

// Full brake with the handbrake, wheel straight, no nitrous.
void ContactBrakeHard(IVehicleInput* input)
{
    // A vehicle may lack the input interface; callers pass their cached pointer on without
    // checking it.
    if (input == nullptr)
        return;
    input->SetControlGas(0.0f);
    input->SetControlBrake(1.0f);
    input->SetControlSteering(0.0f);
    input->SetControlHandBrake(1.0f);
    input->SetControlNOS(false);
}

// Gives the origin when there is no body or no position. That cannot be told from a car really
// standing there, so CanRun of the ram and the head-on ram insists on a rigid body first.
bVector3 ContactRigidBodyPosition(const IRigidBody* body)
{
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 ContactBodyPosition(ISimable* simable)
{
    return ContactRigidBodyPosition(simable != nullptr ? simable->GetRigidBody() : nullptr);
}

// The rigid body and transmission the ram-type actions keep, looked up again when their mechanic
// is replaced (all: both).
void ContactLookUpBody(const AIAction& action, uint32_t mechanic, bool all, IRigidBody** body,
                       ITransmission** transmission)
{
    // With `all` set the key is ignored, which is why the constructors can pass 0. Otherwise a key
    // that names neither mechanic leaves both pointers as they are.
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (all || mechanic == m.rigidBody) {
        ISimable* owner = action.GetOwnerSimable();
        *body = owner != nullptr ? owner->GetRigidBody() : nullptr;
    }
    if (all || mechanic == m.engine)
        *transmission = ContactFind<ITransmission>(action);
}

} // namespace

// ---- the suspect ----

AIContactSuspect AIContactSuspect::Of(const AITarget& target)
{
    // Position and velocity are copies that go stale as the suspect moves, so the updates take a
    // new snapshot each step. A target without a vehicle still yields a position and a heading.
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
    // Facing, not the direction from the owner to the target: the offsets are given in the
    // suspect's own frame (a formation's slots, the bully's point 5 m past the target), and taken
    // along the owner's line of approach they land elsewhere: a bully ahead of a standing car
    // facing away from it aimed at itself.
    s.heading = s.speed >= kMovingSpeed ? s.velocity * (1.0f / s.speed) : bUnitOrZero(target.GetHeading());
    // The heading turned a quarter in the ground plane: (0, 0, 1) gives (1, 0, 0) and (1, 0, 0)
    // gives (0, 0, -1). A zero heading gives a zero vector, and offsets then have no effect.
    s.right = bUnitOrZero(bVector3{s.heading.z, 0.0f, -s.heading.x});
    return s;
}

// o.x counts to the suspect's right and o.z ahead of it; o.y is not used. A suspect at (10, 0, 20)
// heading (1, 0, 0) with offset (2, 0, 5) gives (15, 0, 18).
bVector3 AIContactSuspect::At(const bVector3& o) const { return position + right * o.x + heading * o.z; }

// ---- AIActionRam ----

AIActionRam::AIActionRam(AIActionParams* params, const char* name, float score) : AIAction(params, name, score)
{
    LookUp(0, true);
    fPursuitAI = ContactFind<IPursuitAI>(*this);
}

// The input belongs to the AI mechanic, the body and the transmission to their own. A pointer kept
// past the replacement of its mechanic would refer to the old behaviour.
void AIActionRam::LookUp(uint32_t mechanic, bool all)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (all || mechanic == m.ai)
        fInput = ContactFind<IVehicleInput>(*this);
    ContactLookUpBody(*this, mechanic, all, &fRigidBody, &fTransmission);
}

void AIActionRam::Notify(uint32_t mechanic) { LookUp(mechanic, false); }

bVector3 AIActionRam::Position() const { return ContactRigidBodyPosition(fRigidBody); }

// Shared by CanRun and IsFinished, so the condition that lets a ram start is also the one whose
// loss ends it.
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

// A pursuit AI's attack offset comes first. Without one, the target offset counts only under the
// bully goal; in the remaining cases the zero offset aims at the target's own position.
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

// A missing IVehicle does not rule the ram out; only a vehicle that reports itself held does.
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
    // Only a car that has not thought since its reset is given a rolling start; one already
    // driving keeps the speed it has.
    if (ai != nullptr && !ai->HasThoughtSinceReset())
        vehicle->SetSpeed(ai->WithinSpeedLimit(kLaunchSpeed));
    // Read after SetSpeed, so that the catch-up limit starts from the launch speed and not from
    // the speed before it.
    fLimiter.SetLimit(vehicle->GetSpeed());
}

void AIActionRam::Begin(float) { Launch(); }

// Needs a suspect with an AI: suspect.ai is used unchecked, and both callers test it first. The
// limiter carries its value from step to step, so this is to be called at most once per update.
float AIActionRam::CatchUp(const AIContactSuspect& suspect, float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    const float own = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    const Attrib::Instance* tuning = ai != nullptr ? ai->GetAttributes() : nullptr;
    // The factor is 1 / 3.6, turning km/h into m/s: 90 becomes 25.
    float cap = AITuningFixedFloat(tuning, 1) * 0.2777778f;
    const float alpha = AITuningFixedFloat(tuning, 3);
    cap = std::min(cap, suspect.ai->GetTopSpeed() * kCatchUpTopSpeedScale);
    // The permitted rise follows the suspect's acceleration, taken at this car's speed, so a
    // chaser gains pace in proportion to what the suspect could do.
    const float rise = suspect.ai->GetAccelerationAt(own) * alpha;
    fLimiter.Update(own, cap, rise, dt);
    return fLimiter.GetLimit();
}

// The result is a wanted velocity: the suspect's own plus the gap to the aim point. With no gap
// left it equals the suspect's velocity, so the car holds station instead of stopping.
bVector3 AIActionRam::LeadSteering(const bVector3& aim, const bVector3& position, const bVector3& velocity)
{
    bVector3 point = aim;
    const float w = bLength(velocity);
    // Below this speed the direction of travel is meaningless and the divisions by w would blow
    // up, so the aim point is left unshifted.
    if (w > 0.01f) {
        // tau has the sign of the gap measured along the suspect's travel. For a car at the
        // origin, an aim point at (0, 0, 30) and velocity (0, 0, 20), tau is 1.5 * kLeadTime, and
        // the point moves on by 30 * kLeadTime.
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
    // The one vector supplies both requests: its length is the speed and its end, seen from the
    // car, is the drive-to point. The catch-up limit lowers the speed without changing the
    // direction.
    float speed = bLength(steer);
    if (suspect.ai != nullptr)
        speed = std::min(speed, CatchUp(suspect, dt));
    if (fInput != nullptr)
        fInput->SetControlNOS(false);
    ai->SetDesiredSpeed(speed);
    ai->SetDriveToPoint(p + steer);
    ai->SetDriveFlags(kDriveFlags);
}

// ---- AIActionPullOver ----

AIActionPullOver::AIActionPullOver(AIActionParams* params) : AIActionRam(params, "AIActionPullOver", 0.5f) {}

// Unlike the ram's version this does not check the goal before using the target offset, because
// CanRun already admits a car without a pursuit AI only under the bully goal.
bVector3 AIActionPullOver::GetAimOffset() const
{
    if (fPursuitAI != nullptr)
        return fPursuitAI->GetAttackOffset();
    IVehicleAI* ai = GetVehicleAI();
    const bVector3* offset = ai != nullptr ? ai->GetTargetOffset() : nullptr;
    return offset != nullptr ? *offset : bVector3{0.0f, 0.0f, 0.0f};
}

bool AIActionPullOver::CanRun(float dt)
{
    if (!AIActionRam::CanRun(dt))
        return false;
    if (fPursuitAI != nullptr)
        return true;
    uint32_t goal = 0;
    // The vehicle AI needs no check here, since AIActionRam::CanRun has just refused a car without
    // one.
    GetVehicleAI()->GetGoalKey(&goal);
    return goal == kBullyGoalKey;
}

// Scales a slot's distance and angle towards kPullInDistance and kPullInAngle times their values
// as the suspect gets faster. Slots at 90 degrees or more from straight ahead keep their place, as
// g is 0 there. For (3, 0, 3) the angle is 45 and kappa 0.5; at kFastSuspect or above g is 0.5, so
// the angle becomes 22.5 + 22.5 * kPullInAngle.
bVector3 AIActionPullOver::SlotOffset(const bVector3& o, float suspectSpeed)
{
    const float rho = bLength(o);
    const float phi = std::atan2(o.x, o.z) * kContactDegrees;
    const float mu = std::min(suspectSpeed / kFastSuspect, 1.0f);
    const float kappa = std::min(std::fabs(phi) / 90.0f, 1.0f);
    const float g = (1.0f - std::max(kappa, 0.0f)) * std::max(mu, 0.0f);
    const float rho2 = rho + (kPullInDistance * rho - rho) * g;
    const float phi2 = (phi + (kPullInAngle * phi - phi) * g) / kContactDegrees;
    return bVector3{std::sin(phi2) * rho2, 0.0f, std::cos(phi2) * rho2};
}

// Keeps the car from driving through the suspect to reach a point beyond it, by aiming beside the
// suspect until it is past.
bVector3 AIActionPullOver::PassSide(const bVector3& aim, const bVector3& suspect, const bVector3& position)
{
    const float toSuspect = bLength(suspect - position);
    // The detour applies only when the car and the aim point are on opposite sides of the suspect
    // and the aim point is the farther of the two.
    if (!(bDot(position - suspect, aim - suspect) < 0.0f) || !(bLength(aim - position) > toSuspect))
        return aim;
    const float r = bLength(aim - suspect);
    // beta is the angle that a sideways step of r at the suspect takes up as seen from the car;
    // gamma is the signed angle between aim and suspect, positive when the aim lies to the right.
    const float beta = std::atan2(r, toSuspect) * kContactDegrees;
    const bVector3 e = bUnitOrZero(aim - position);
    const bVector3 t = bUnitOrZero(suspect - position);
    const float gamma = std::asin(std::clamp(e.x * t.z - e.z * t.x, -1.0f, 1.0f)) * kContactDegrees;
    // With the car at the origin, the suspect at (0, 0, 20) and the aim at (3, 0, 24), r is 5,
    // beta about 14 degrees and gamma about 7, so the car heads for (5, 0, 20), passing on the
    // right. A gamma of exactly 0 falls to the left-hand case below.
    if (gamma > 0.0f && gamma < beta)
        return bVector3{suspect.x + r * t.z, aim.y, suspect.z - r * t.x};
    if (gamma > -beta)
        return bVector3{suspect.x - r * t.z, aim.y, suspect.z + r * t.x};
    return aim;
}

// Equals (1 - (1 - ls) * (1 - ld)) to the fourth power: 1 while the suspect moves at
// kStoppedSuspect or more or the slot is at least kSlotReach away, and 0 only when both are zero.
// With ls and ld at 0.5 it is about 0.32.
float AIActionPullOver::ArrivalWeight(float suspectSpeed, float slotDistance)
{
    const float ls = std::clamp(suspectSpeed / kStoppedSuspect, 0.0f, 1.0f);
    const float ld = std::clamp(slotDistance / kSlotReach, 0.0f, 1.0f);
    const float w = (1.0f - ld) * ls + ld;
    const float w2 = w * w;
    return w2 * w2;
}

// The share of speed to take off, a product, so one factor at zero cancels it. It is largest when
// both cars travel the same way, this car is in line with the suspect and its slot is near. With
// the directions' dot product 0.9, 15 degrees off line, 4 m to the slot, full a4 and skill 1, it
// is 0.25 * 0.5 * 0.5 = 0.0625.
float AIActionPullOver::SlowDown(const bVector3& ownDirection, const bVector3& suspectDirection, float suspectSpeed,
                                 const bVector3& fromSuspect, float slotDistance, float skill)
{
    const bVector3& e = fromSuspect;
    const bVector3& w = suspectDirection;
    // The arcsine folds front and back together, so a car straight ahead of the suspect and one
    // straight behind it both give 0. The directions must be unit length or zero for this to be an
    // angle.
    const float psi =
        std::fabs(std::asin(std::clamp(e.z * w.x - w.z * e.x, -1.0f, 1.0f))) * kContactDegrees;
    const float a1 = ContactRamp(bDot(ownDirection, suspectDirection), 0.8f, 1.0f);
    const float a2 = ContactRamp(psi, 0.0f, 30.0f);
    const float a3 = ContactRamp(slotDistance, 0.0f, 8.0f);
    const float a4 = ContactRamp(suspectSpeed, 0.0f, kAlignedSpeed);
    return a1 * a1 * a4 * (1.0f - a3) * (1.0f - a2) * skill;
}

bVector3 AIActionPullOver::ComputeAimPoint(const AIContactSuspect& suspect, const bVector3& position) const
{
    // The slot is reshaped in the suspect's frame first and only then turned into a world point,
    // because the passing detour compares world positions.
    return PassSide(suspect.At(SlotOffset(GetAimOffset(), suspect.speed)), suspect.position, position);
}

void AIActionPullOver::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    const AITarget* target = GetTarget();
    if (ai == nullptr || target == nullptr)
        return;
    const AIContactSuspect suspect = AIContactSuspect::Of(*target);
    const bVector3 p = Position();
    fAimPoint = ComputeAimPoint(suspect, p);
    const bVector3 steer = LeadSteering(fAimPoint, p, suspect.velocity);

    const IPursuit* pursuit = ai->GetPursuit();
    // Without a pursuit the share is 0 and q is 1, which makes the two avoidance arguments below 4
    // and 5.5; a share of 1 brings them down to 2 and 3.5.
    const float share = pursuit != nullptr ? pursuit->GetPullOverShare() : 0.0f;
    const float q = 1.0f - share;
    const float slotDistance = bLength(fAimPoint - p);
    const float arrival = ArrivalWeight(suspect.speed, slotDistance);
    // In place beside a stopped suspect: hold the car there.
    if (bLength(steer) < StopThreshold(share) || arrival < 0.1f) {
        // Takes over the pedals and leaves before any drive request is made. For a standing
        // suspect the arrival test holds within about 0.56 of kSlotReach, since 0.5 to the fourth
        // power is 0.0625 but 0.6 gives 0.13.
        ContactBrakeHard(fInput);
        return;
    }

    // Avoidance is added after the braking test, so neighbouring cars cannot push a car that is in
    // place out of its hold.
    const bVector3 desired = steer + AIActionPursuit::AvoidanceSum(*this, 2.0f * q + 2.0f, 2.0f * q + 3.5f);
    float speed = bLength(desired);
    if (suspect.ai != nullptr)
        speed = std::min(speed, CatchUp(suspect, dt));
    if (suspect.simable != nullptr) {
        // A car at rest, or one without a velocity, gives a zero direction; the alignment factor
        // is then 0 and nothing is taken off the speed.
        const bVector3* v = fRigidBody != nullptr ? fRigidBody->GetLinearVelocity() : nullptr;
        const bVector3 own = v != nullptr ? bUnitOrZero(*v) : bVector3{0.0f, 0.0f, 0.0f};
        const float k = SlowDown(own, bUnitOrZero(suspect.velocity), suspect.speed, bUnitOrZero(p - suspect.position),
                                 slotDistance, ai->GetSkill().adjustedSkill);
        speed *= 1.0f - k;
    }
    if (fInput != nullptr)
        fInput->SetControlNOS(false);
    // Only the speed fades with arrival. The drive-to point keeps its full distance, so the
    // steering does not weaken near the slot.
    ai->SetDesiredSpeed(speed * arrival);
    ai->SetDriveToPoint(p + desired);
    ai->SetDriveFlags(kDriveFlags);
}

// ---- AIActionHeadOnRam ----

AIActionHeadOnRam::AIActionHeadOnRam(AIActionParams* params) : AIAction(params, "AIActionHeadOnRam", 0.25f)
{
    LookUp(0, true);
    fPursuitAI = ContactFind<IPursuitAI>(*this);
}

// No input is kept here, as this action works through the vehicle AI's requests alone.
void AIActionHeadOnRam::LookUp(uint32_t mechanic, bool all)
{
    ContactLookUpBody(*this, mechanic, all, &fRigidBody, &fTransmission);
}

void AIActionHeadOnRam::Notify(uint32_t mechanic) { LookUp(mechanic, false); }

bVector3 AIActionHeadOnRam::Position() const { return ContactRigidBodyPosition(fRigidBody); }

// A pursuit AI is required, whereas the plain ram can do without one.
bool AIActionHeadOnRam::CanRun(float)
{
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    return ai != nullptr && fPursuitAI != nullptr && fTransmission != nullptr && fRigidBody != nullptr &&
           ai->IsTargetVisible() && ai->IsPathClear() && !(vehicle != nullptr && vehicle->IsHeld());
}

bool AIActionHeadOnRam::IsFinished() const
{
    // Losing sight of the target or the clear path does not end this action, though both were
    // needed to start it.
    IVehicleAI* ai = GetVehicleAI();
    return ai == nullptr || !ContactTargetValid(ai->GetTarget());
}

// Half the distance along the target's direction is added to the suspect's speed, then bounded by
// the sign of that distance. With 40 along and a suspect at 30 the sum is 50, held to the larger
// of 36 and kMinLaunchAhead; kMaxLaunch bounds both cases.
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
    // A car that has already thought since its reset keeps its present speed.
    if (ai == nullptr || vehicle == nullptr || ai->HasThoughtSinceReset())
        return;
    const AITarget* target = ai->GetTarget();
    if (target == nullptr)
        return;
    const AIContactSuspect suspect = AIContactSuspect::Of(*target);
    const bVector3 offset = fPursuitAI != nullptr ? fPursuitAI->GetAttackOffset() : bVector3{0.0f, 0.0f, 0.0f};
    const float along = bDot(suspect.At(offset) - Position(), target->GetDirection());
    vehicle->SetSpeed(ai->WithinSpeedLimit(LaunchSpeed(along, suspect.speed)));
}

// Finds when a car going straight at `speed` can meet a target of constant velocity, in the ground
// plane. Returns 0 when no meeting exists, which makes the caller head for the target's present
// position.
float AIActionHeadOnRam::InterceptTime(const bVector3& position, float speed, const bVector3& target,
                                       const bVector3& velocity)
{
    const float rx = target.x - position.x, rz = target.z - position.z;
    const float ws = std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z);
    if (ws <= kEpsilon)
        return 0.0f;
    // Setting the target's distance at time t equal to speed * t gives qa * t^2 + 2 * qb * t + qc
    // = 0. As qb is half the linear coefficient, the usual factors 4 and 2 drop out of the roots.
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
        // The earliest meeting that is not in the past wins. A car at 20 and a target 100 ahead
        // coming at 30 give qa 500, qb -3000 and qc 10000, hence roots 2 and 10; after 2 s both
        // are at 40.
        if (t1 >= 0.0f && (t2 < 0.0f || t2 > t1))
            return t1;
        if (t2 >= 0.0f)
            return t2;
        return 0.0f;
    }
    // At nearly equal speeds the square term vanishes and dividing by qa would fail, so the linear
    // equation is solved. Only a closing target (qb negative) has a solution: 100 away with both
    // at 25 gives 2 s.
    if (std::fabs(qb) > kEpsilon) {
        const float t = -qc / (2.0f * qb);
        if (t > 0.0f)
            return t;
    }
    return 0.0f;
}

// The vector has the length of the car's speed, so its end is one second of travel away; it is
// zero when the car is already at the meeting point.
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
    // CourseFor returns a displacement, so the car's position is added. Without a vehicle the
    // speed counts as 0 and the car makes for where the suspect is now.
    ai->SetDriveToPoint(p + CourseFor(p, vehicle != nullptr ? vehicle->GetSpeed() : 0.0f, suspect.position,
                                      suspect.velocity));
    ai->SetDesiredSpeed(kRamSpeed);
    ai->SetDriveFlags(AIActionRam::kDriveFlags);
}

// ---- AIActionSearch ----

AIActionSearch::AIActionSearch(AIActionParams* params) : AIAction(params, "AIActionSearch", 0.0f)
{
    fInput = ContactFind<IVehicleInput>(*this);
    fDamageable = ContactFind<IDamageable>(*this);
}

// Reads the body through the simable on each call, so there is no cached body to refresh here.
bVector3 AIActionSearch::Position() const { return ContactBodyPosition(GetOwnerSimable()); }

bool AIActionSearch::CanRun(float)
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr && ai->GetDriveToNav() != nullptr && !ai->HasLostPart();
}

bool AIActionSearch::IsFinished() const
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return true;
    // Without a pursuit nobody can report the suspect seen, and the search then ends only through
    // a lost part or a missing AI.
    const IPursuit* pursuit = ai->GetPursuit();
    if (pursuit != nullptr && pursuit->IsSuspectSeen())
        return true;
    return ai->HasLostPart();
}

void AIActionSearch::Begin(float)
{
    IVehicleAI* ai = GetVehicleAI();
    // Sets the speed without asking whether the car has thought since its reset, unlike the ram's
    // launch.
    if (IVehicle* vehicle = GetVehicle())
        vehicle->SetSpeed(ai != nullptr ? ai->WithinSpeedLimit(kSpeed) : kSpeed);
    if (ai == nullptr)
        return;
    WRoadNav* nav = ai->GetDriveToNav();
    if (nav != nullptr) {
        nav->SetNavMode(kNavMode);
        nav->SetLaneClass(kLaneClass);
        nav->SetCookieTrail(true);
        nav->ResetCookieTrail();
    }
    ai->ResetDriveToNav(1, false);
    // Placing the navigator cancels its pending path searches, which takes a path-following
    // navigator back to heading mode; the search follows its path, so it is put back.
    if (nav != nullptr && nav->GetNavMode() != kNavMode)
        nav->SetNavMode(kNavMode);
}

// The search goes by the first local player's actual position, or the origin if there is no player
// or body. Update samples it only at intervals, so between samples the target point lags behind.
bVector3 AIActionSearch::GetSearchPoint() const
{
    IPlayer* player = PlayerList::First(PLAYER_LOCAL);
    return ContactBodyPosition(player != nullptr ? player->GetSimable() : nullptr);
}

void AIActionSearch::AdvanceSearchNav(float distance)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr)
        return;
    const bVector3 p = Position();
    // A stuck navigator is not pushed on, but its corridor is still planned again below.
    if (!nav->IsStuck()) {
        // How far the navigator already runs ahead of the car along its heading.
        const float ahead = bDot(nav->GetPosition() - p, bUnitOrZero(nav->GetForward()));
        // Only the missing part is added: for a distance of 40 with the navigator 25 ahead it
        // moves on 15. Advancing by the full distance each step would let it run away from the
        // car.
        if (distance > ahead) {
            const AITarget* target = ai->GetTarget();
            const bVector3 bias = ContactTargetValid(target) ? target->GetPosition() - p : bVector3{0.0f, 0.0f, 0.0f};
            nav->Advance(distance - ahead, bias, false);
        }
    }
    // Re-plans the look-ahead on the trail (cookies kept, no obstacle narrowing).
    nav->UpdateCorridor(false, false);
    const bVector3& heading = nav->GetForward();
    // A zero heading gives no direction to steer in, so the previous drive point is kept.
    if (heading.x != 0.0f || heading.y != 0.0f || heading.z != 0.0f)
        fDrivePoint = nav->GetSteeringTarget();
}

void AIActionSearch::RepairIfDamaged()
{
    if (fDamageable != nullptr && fDamageable->GetHealth() < 1.0f)
        fDamageable->Repair();
}

void AIActionSearch::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    // Tested before dt is taken off, so the target point is renewed on the step after the timer
    // drops below zero; a timer at exactly 0 waits one more step.
    if (fSearchTimer < 0.0f) {
        if (AITarget* target = ai->GetTarget())
            target->SetTargetPosition(GetSearchPoint());
        fSearchTimer = kRefresh;
    }
    fSearchTimer -= dt;
    RepairIfDamaged();
    // Has to come before the drive-to request, as it is what brings fDrivePoint up to date.
    AdvanceSearchNav(kLookAhead);
    ai->SetDriveToPoint(fDrivePoint);
    ai->SetDesiredSpeed(kSpeed);
    // The searching car asks nobody to give way.
    if (AITargetState* state = ai->GetTargetState()) {
        // Saved before `enabled` is cleared; the other way round the earlier value would be lost.
        state->previousEnabled = state->enabled;
        state->active = false;
        state->enabled = false;
    }
    ai->SetDriveFlags(kDriveFlags);
    RepairIfDamaged();
}

// ---- AIActionStopShort ----

AIActionStopShort::AIActionStopShort(AIActionParams* params) : AIAction(params, "AIActionStopShort", 0.0f)
{
    // The coasting distance in Update is measured from this point, which is taken once, when the
    // action is made.
    if (ISimable* owner = GetOwnerSimable())
        if (const IRigidBody* body = owner->GetRigidBody())
            if (const bVector3* p = body->GetPosition())
                fStartPosition = *p;
    LookUp();
    // The navigator matters only without a pursuit AI, because with one Update does nothing but
    // brake.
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

// Without a pursuit AI this stays false, so the action does not end by itself.
bool AIActionStopShort::IsFinished() const { return fPursuitAI != nullptr && !fPursuitAI->IsStopHold(); }

void AIActionStopShort::Update(float)
{
    if (fPursuitAI != nullptr) {
        ContactBrakeHard(fInput);
        return;
    }
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    const float speed = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    // A car that stands or rolls backwards gets no further requests.
    if (ai == nullptr || !(speed > 0.0f))
        return;
    bVector3 here = fStartPosition;
    if (ISimable* owner = GetOwnerSimable())
        if (const IRigidBody* body = owner->GetRigidBody())
            if (const bVector3* p = body->GetPosition())
                here = *p;
    // The straight-line distance from the start, not the length of road driven.
    const float d = bLength(here - fStartPosition);
    // Asking for the car's own speed lets it roll on unchanged until kCoastDistance is reached;
    // from there on it is told to stop.
    ai->SetDesiredSpeed(d < kCoastDistance ? speed : 0.0f);
    // The planned point on the trail while one was found, else the lane point.
    if (WRoadNav* nav = ai->GetDriveToNav()) {
        nav->UpdateCorridor(false, false);
        ai->SetDriveToPoint(nav->GetSteeringTarget());
    }
    ai->SetDriveFlags(AIActionRam::kDriveFlags);
}
