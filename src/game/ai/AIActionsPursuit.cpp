/*
 * Steers a chasing car by adding velocities: a pull towards a point led ahead of the suspect, and
 * pushes away from road edges, obstacles and other vehicles. Update caps the pull, removes what
 * opposes the pushes, limits the sum for cornering and hands the AI a speed and a drive-to point.
 * ChaseTerm has to run before EdgeTerm, because it moves the navigator and records whether the
 * road was used. The derived actions decide when a chase may start and go on. The off-road one
 * also feeds a speed history before the shared update, so that the suspect's speed is seen with a
 * delay.
 */
#include "game/ai/AIActionsPursuit.h"

#include "game/ai/AIActionVehicle.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AITuning.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/attrib/Instance.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Compared with squared lengths as well as plain ones; as a squared length it stands for about 3
// mm.
constexpr float kPursuitTiny = 0.00001f;

template <class I>
I* PursuitOn(ISimable* simable)
{
    // Accepts null, so callers can pass a suspect that may not exist and test only the result.
    return simable != nullptr ? FindSibling<I>(simable) : nullptr;
}

bVector3 PursuitScaleTo(const bVector3& v, float length)
{
    const float l = bLength(v);
    // A zero vector has no direction to scale and comes back unchanged.
    return l > 0.0f ? v * (length / l) : v;
}

// Flat and of unit length: forward (0, 0, 1) gives (1, 0, 0).
bVector3 PursuitRightOf(const bVector3& f) { return bUnitOrZero(bVector3{f.z, 0.0f, -f.x}); }

// The closest points of segments [p1, q1] and [p2, q2].
void PursuitClosestPoints(const bVector3& p1, const bVector3& q1, const bVector3& p2, const bVector3& q2,
                          bVector3* c1, bVector3* c2)
{
    // The parameters s and t run from 0 at the start of a segment to 1 at its end. The degenerate
    // cases come first, because a and e are divisors further down.
    const bVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
    const float a = bDot(d1, d1), e = bDot(d2, d2), f = bDot(d2, r);
    float s = 0.0f, t = 0.0f;
    if (a <= kPursuitTiny && e <= kPursuitTiny) {
        s = t = 0.0f;
    } else if (a <= kPursuitTiny) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = bDot(d1, r);
        if (e <= kPursuitTiny) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = bDot(d1, d2);
            const float denom = a * e - b * b;
            // Parallel segments make the denominator vanish. Starting from s = 0 is then as good
            // as any other choice, and t is worked out to match.
            s = denom > kPursuitTiny ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s + f) / e;
            // When t leaves its segment it is pinned to that end and s is solved again for it. For
            // (0,0)-(4,0) and (6,1)-(6,5) in the x-z plane, t comes out as -0.25 and becomes 0, s
            // becomes 1, and the points are (4,0) and (6,1).
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(-c / a, 0.0f, 1.0f);
            } else if (t > 1.0f) {
                t = 1.0f;
                s = std::clamp((b - c) / a, 0.0f, 1.0f);
            }
        }
    }
    *c1 = p1 + d1 * s;
    *c2 = p2 + d2 * t;
}

// Whether the navigator's corridor edges are known: a freshly reset navigator has none yet.
bool PursuitHasCorridor(const WRoadNav& nav)
{
    const bVector3& l = nav.GetLeftEdge();
    const bVector3& r = nav.GetRightEdge();
    return l.x != r.x || l.z != r.z;
}

template <class T>
AIAction* MakePursuitAction(AIActionParams* params)
{
    return new T(params);
}

AIAction::Factory::Prototype gAIActionPursuitOffRoadPrototype{"AIActionPursuitOffRoad",
                                                             &MakePursuitAction<AIActionPursuitOffRoad>};
AIAction::Factory::Prototype gAIActionFollowPrototype{"AIActionFollow", &MakePursuitAction<AIActionFollow>};

} // namespace

// ---- the terms ----

float AIActionPursuit::OppositionKeep(float f)
{
    // Gives 1 while the opposition is at least kOpposeRange below kOpposeFull, 0 from kOpposeFull
    // upwards, and a straight line between, so the middle of the range keeps half.
    return std::clamp((kOpposeFull - f) / kOpposeRange, 0.0f, 1.0f);
}

bVector3 AIActionPursuit::ApplyCorrection(const bVector3& chase, const bVector3& correction)
{
    const float w = bLength(chase);
    const float k2 = bDot(correction, correction);
    // Both lengths are divisors below. Written as negated comparisons, the tests also return early
    // for NaN.
    if (!(w > 0.0f) || !(k2 > 0.0f))
        return chase;
    const float kw = bDot(correction, chase);
    // How strongly the correction points against the chase. A correction that helps or lies across
    // the chase leaves it unchanged.
    const float f = -kw / w;
    if (!(f > 0.0001f))
        return chase;
    // The part of the chase along the correction's line is scaled down, and the rest is kept. For
    // a chase of (10, 0, 0) and a correction of (-3, 0, 0), f is 3 and the whole chase lies along
    // that line, so the keep factor decides all of it. The correction itself is added later, in
    // Update.
    const bVector3 along = correction * (kw / k2);
    return (chase - along) + along * OppositionKeep(f);
}

bVector3 AIActionPursuit::RoadEdgeTerm(const bVector3& p, const bVector3& v, const bVector3& left,
                                       const bVector3& right, const bVector3& roadDirection)
{
    // Points to the right of the road, so a positive result pushes right, away from the left edge.
    const bVector3 n{roadDirection.z, 0.0f, -roadDirection.x};
    // Distance inside each edge plus 1 m, but at least 0.1 m. A car 2 m outside the left edge
    // would get -1 and is held at 0.1, which keeps the divisions finite and the push inwards.
    const float dl = std::max((p.x - left.x) * n.x + (p.z - left.z) * n.z + 1.0f, 0.1f);
    const float dr = std::max(-((p.x - right.x) * n.x + (p.z - right.z) * n.z) + 1.0f, 0.1f);
    const float lateral = v.x * n.x + v.z * n.z;
    const float pl = std::max(-lateral, 0.0f) / dl;
    const float pr = std::max(lateral, 0.0f) / dr;
    // Closeness and sideways speed towards the edge both add to the push. In the middle of an 8 m
    // road both distances are 5 and the pushes of 0.02 cancel. Drifting left at 5 m/s raises the
    // left one to 2.02 before the cap, a net push of 2 to the right.
    const float fl = std::min(0.5f / (dl * dl) + 2.0f * pl * pl, kEdgeCap);
    const float fr = std::min(0.5f / (dr * dr) + 2.0f * pr * pr, kEdgeCap);
    return n * (fl - fr);
}

bVector3 AIActionPursuit::ObstacleTerm(const bVector3& v, float hitDistance, const bVector3& normal)
{
    const float s = bLength(v);
    if (s < 2.0f)
        return bVector3{0.0f, 0.0f, 0.0f};
    // The cosine between travel and the surface normal. At zero or above the car is moving along
    // the surface or away from it and needs no push.
    const float cs = bDot(normal, v) / s;
    const float q = hitDistance / s;
    if (cs >= 0.0f)
        return bVector3{0.0f, 0.0f, 0.0f};
    // A hit at the car itself has no time left: the push is bounded instead of infinite.
    if (!(q > 0.0f))
        return normal * kAvoidCap;
    // Grows with how squarely the surface is met and with the inverse square of the seconds left.
    // Head-on at 20 m/s, a hit 20 m ahead gives about 2.8 and one 10 m ahead about 11.1.
    return normal * (cs * cs * 2.7777779f / (q * q));
}

AIActionPursuit::Capsule AIActionPursuit::CapsuleOf(const bMatrix4& m, const bVector3& half)
{
    Capsule c;
    c.centre = bVector3{m.v3.x, m.v3.y, m.v3.z};
    // The capsule follows the longer horizontal axis of the box; its height plays no part in the
    // size.
    const bool alongZ = half.z >= half.x;
    const float hl = alongZ ? half.z : half.x;
    const float hs = alongZ ? half.x : half.z;
    const bVector3 axis = alongZ ? bVector3{m.v2.x, m.v2.y, m.v2.z} : bVector3{m.v0.x, m.v0.y, m.v0.z};
    // Chosen so that the round ends pass exactly through the box's corners. Half sizes 2 and 1
    // give l = 0.5, ends 1.5 m from the centre and a radius of 1.118, which is the distance from
    // an end to its corner. A square box shrinks to a sphere.
    const float l = hl > 0.0f ? hs * hs / hl : 0.0f;
    const bVector3 reach = bUnitOrZero(axis) * (hl - l);
    c.a = c.centre - reach;
    c.b = c.centre + reach;
    c.radius = std::sqrt(l * l + hs * hs);
    return c;
}

bVector3 AIActionPursuit::AvoidancePair(const Capsule& own, const Capsule& other, const bVector3& ownVelocity,
                                        const bVector3& otherVelocity, float a, float b, float* gain)
{
    bVector3 c1, c2;
    PursuitClosestPoints(own.a, own.b, other.a, other.b, &c1, &c2);
    const bVector3 delta = c1 - c2;
    const float dist = bLength(delta);
    const float r = own.radius + other.radius;
    // The push falls with the square of the gap between the axes: radii summing to 2 m give 4/25 =
    // 0.16 at 5 m. The floor on the cube keeps nearly touching axes from dividing by zero.
    const bVector3 repulsion = delta * (r * r / std::max(dist * dist * dist, 0.1f));
    float h = a;
    const bVector3 dv = ownVelocity - otherVelocity;
    const bVector3 dp = own.centre - other.centre;
    const float dv2 = bDot(dv, dv);
    if (std::fabs(dv2) > kPursuitTiny) {
        // Time until the two centres are closest if both keep their velocities. A negative value
        // means they are already parting, and the gain stays at a.
        const float t = -bDot(dp, dv) / dv2;
        if (t > 0.05f) {
            const bVector3 miss = dp + dv * t;
            // A near miss soon makes e small and the gain large. For a direct hit 2 s away e is 2
            // and the gain is a + b/4; at 1 s it is a + b. Since t exceeds 0.05 here, e cannot be
            // zero.
            const float e = bDot(miss, miss) * 0.5f + t;
            h = a + b / (e * e);
        }
    }
    if (gain != nullptr)
        *gain = h;
    const float len = bLength(repulsion);
    // Axes that meet give no direction to push in, so the pair contributes nothing.
    if (!(len > 0.0f))
        return bVector3{0.0f, 0.0f, 0.0f};
    // The smaller factor keeps the push within kAvoidCap, whatever the gain.
    return repulsion * std::min(kAvoidCap / len, h);
}

float AIActionPursuit::ApproachScale(float m, float suspectSpeed, float d)
{
    // Used when the goal lies behind: the closing is slowed more the farther away it is. The
    // caller makes sure that d is above zero.
    const float w = std::min(std::max(0.2f * suspectSpeed, 5.555556f) / d, 1.0f);
    // Blends over a narrow band around abreast: 0 for m up to -0.1, and 1 from 0.1. For a suspect
    // at 30 m/s and a goal 60 m off, the result is 0.1 with the goal behind, 1.8 with it ahead and
    // 0.95 abreast.
    const float r = std::clamp(10.0f * m, -1.0f, 1.0f) * 0.5f + 0.5f;
    return (1.0f - r) * w + r * 1.8f;
}

bVector3 AIActionPursuit::LimitCornering(const bVector3& desired, const bVector3& velocity) const
{
    const float dl = bLength(desired), vl = bLength(velocity);
    const IVehicleAI* ai = GetVehicleAI();
    const PerformanceLimits& limits = GetLimits();
    // Without a real speed, a real wish or ready limits there is nothing to work out, and the wish
    // passes through unlimited.
    if (!(vl > 0.1f) || !(dl > 0.1f) || ai == nullptr || !limits.ready)
        return desired;
    const float cs = bDot(desired, velocity) / (dl * vl);
    // Measures how sharply the wish turns away from the present motion: 0 straight on, 1 for a
    // right angle at equal speeds, 2 for a full reversal. Only the length of the wish is cut
    // below, never its direction.
    const float k = vl * (1.0f - cs) / dl;
    const float s = limits.matched.GetCorneringSpeed(k, ai->GetSkill(), const_cast<IVehicleAI*>(ai)->IsSimplePhysics());
    return dl > s ? PursuitScaleTo(desired, s) : desired;
}

// ---- the action ----

AIActionPursuit::AIActionPursuit(AIActionParams* params, const char* name)
    : AIActionPerformance(params, name, kScore)
{
    LookUp();
}

void AIActionPursuit::LookUp()
{
    ISimable* owner = GetOwnerSimable();
    fRigidBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    fTransmission = FindOnActionVehicle<ITransmission>(*this);
}

void AIActionPursuit::Notify(uint32_t mechanic)
{
    // The cached interfaces are fetched again when the mechanic behind them changes; otherwise the
    // action would go on using the old ones.
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (mechanic == m.rigidBody) {
        ISimable* owner = GetOwnerSimable();
        fRigidBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
    } else if (mechanic == m.engine) {
        fTransmission = FindOnActionVehicle<ITransmission>(*this);
    }
}

AITarget* AIActionPursuit::GetTarget() const
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr ? ai->GetTarget() : nullptr;
}

// No cap by default; the off-road action answers with a limit that changes over time.
float AIActionPursuit::GetMaxSpeed(float) { return kNoLimit; }

ISimable* AIActionPursuit::Suspect() const
{
    const AITarget* target = GetTarget();
    return target != nullptr ? target->GetTargetVehicle() : nullptr;
}

float AIActionPursuit::GetSuspectSpeed() const
{
    ISimable* s = Suspect();
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    return body != nullptr ? body->GetSpeed() : 0.0f;
}

bool AIActionPursuit::CanRun(float)
{
    const IVehicle* vehicle = GetVehicle();
    if (GetVehicleAI() == nullptr || fTransmission == nullptr || fRigidBody == nullptr)
        return false;
    // A held vehicle cannot start a chase, even if the suspect is within reach.
    if (vehicle != nullptr && vehicle->IsHeld())
        return false;
    return CanEngage();
}

bool AIActionPursuit::IsFinished() const
{
    const AITarget* target = GetTarget();
    if (target == nullptr || !target->IsValid())
        return true;
    // The same condition that allows the start also keeps the action alive, so it ends as soon as
    // it could not begin again.
    return !CanEngage();
}

bVector3 AIActionPursuit::Position() const
{
    const bVector3* p = fRigidBody != nullptr ? fRigidBody->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIActionPursuit::Velocity() const
{
    const bVector3* v = fRigidBody != nullptr ? fRigidBody->GetLinearVelocity() : nullptr;
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

void AIActionPursuit::ResetNav(int resetMode)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    if (WRoadNav* nav = ai->GetDriveToNav()) {
        // The navigator's settings are made before the reset that follows. The reset mode is 1
        // when the action begins and 2 when ChaseTerm falls back to driving straight at its point.
        nav->SetNavMode(4);
        nav->SetLaneClass(fNavOption);
        nav->SetCookieTrail(true);
        nav->ResetCookieTrail();
    }
    ai->ResetDriveToNav(resetMode, false);
}

void AIActionPursuit::Begin(float)
{
    IVehicleAI* ai = GetVehicleAI();
    IVehicle* vehicle = GetVehicle();
    // A vehicle whose AI has not thought since its reset is given a start speed, kept within the
    // speed limit. One already under way keeps its own.
    if (ai != nullptr && vehicle != nullptr && !ai->HasThoughtSinceReset())
        vehicle->SetSpeed(ai->WithinSpeedLimit(kStartSpeed));
    if (ai != nullptr) {
        if (WRoadNav* nav = ai->GetDriveToNav()) {
            // A search still running or a path left from an earlier goal would otherwise outlast
            // the change of action.
            nav->CancelPathSearch();
            if (nav->GetPathCount() > 0)
                nav->SetPath({});
        }
        ResetNav(1);
    }
    RefreshLimits();
    // Below zero means that no nitrous hold is running.
    fNitrousHold = -1.0f;
}

// Returns the velocity that would bring the car to the chase point in fLeadTime seconds. It also
// leaves behind fChasePoint and fUsedRoad, and moves the drive-to navigator along.
bVector3 AIActionPursuit::ChaseTerm()
{
    IVehicleAI* ai = GetVehicleAI();
    AITarget* target = GetTarget();
    const bVector3 p = Position();
    fUsedRoad = false;
    if (target == nullptr) {
        fChasePoint = p;
        return bVector3{0.0f, 0.0f, 0.0f};
    }
    ISimable* suspect = target->GetTargetVehicle();
    const bVector3 t = target->GetPosition();
    bVector3 heading = target->GetHeading();
    if (IRigidBody* body = suspect != nullptr ? suspect->GetRigidBody() : nullptr) {
        const bVector3* v = body->GetLinearVelocity();
        // Below 1 m/s the direction of travel says little, so the target's own heading stays in
        // use.
        if (v != nullptr && bLength(*v) >= 1.0f)
            heading = bUnitOrZero(*v);
    }
    // The road frame at the suspect: its own road navigators when it has them and is on their
    // road (those of a suspect that left the roads lie where it left them).
    bVector3 a = t, b = t + heading, f = heading;
    if (IVehicleAI* sai = PursuitOn<IVehicleAI>(suspect); sai != nullptr && sai->IsOnItsRoad()) {
        const WRoadNav* n0 = sai->GetRoadNav();
        const WRoadNav* n1 = sai->GetRoadNavAhead();
        if (n0 != nullptr && n1 != nullptr && n0->IsValid() && n1->IsValid()) {
            a = n0->GetPosition();
            b = n1->GetPosition();
            f = b - a;
        }
    }
    const bVector3 fh = bUnitOrZero(f);
    const bVector3 rh = PursuitRightOf(f);
    const bVector3* offsetPtr = ai != nullptr ? ai->GetTargetOffset() : nullptr;
    const bVector3 o = offsetPtr != nullptr ? *offsetPtr : bVector3{0.0f, 0.0f, 0.0f};
    // The offset is laid out in the suspect's frame: z along the heading, x to the right, and y is
    // not used. An offset of z = -10 aims 10 m behind the suspect. Both points are shifted alike,
    // so the lead keeps its direction.
    const bVector3 q1 = a + fh * o.z + rh * o.x;
    const bVector3 q2 = b + fh * o.z + rh * o.x;
    const float suspectSpeed = GetSuspectSpeed();
    bVector3 lead = q2 - q1;
    // The lead is rescaled to the distance the suspect covers in the lead time: 20 m/s over 2 s
    // makes 40 m. A standing suspect gives no lead, and the scaling of the approach below is then
    // left out.
    if (bLength(lead) > kPursuitTiny)
        lead = PursuitScaleTo(lead, fLeadTime * suspectSpeed);
    bVector3 h = q1 - p;
    const float d = bLength(h);
    if (d > kPursuitTiny) {
        const float m = bDot(h, fh) / d;
        const float lambda = ApproachScale(m, suspectSpeed, d);
        const float ll = bLength(lead);
        if (ll >= kPursuitTiny) {
            const bVector3 lu = lead * (1.0f / ll);
            const bVector3 along = lu * bDot(h, lu);
            // Only the part along the lead is scaled, so the sideways error is corrected at its
            // true size. A suspect 50 m ahead and 4 m aside becomes 90 m ahead and still 4 m
            // aside.
            h = (h - along) + along * lambda;
        }
    }
    bVector3 x = p + h + lead;

    // Road following with the drive-to navigator.
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    const IPerpetrator* perp = PursuitOn<IPerpetrator>(suspect);
    if (nav != nullptr && perp != nullptr)
        nav->SetStaging(perp->IsRacing());
    if (nav != nullptr && nav->IsValid()) {
        // Inside a pursuit the suspect's heat picks the lane class, replacing the one set when the
        // action began.
        if (perp != nullptr && ai->GetPursuit() != nullptr)
            fNavOption = perp->GetHeat() >= 3.0f ? 4 : 3;
        nav->SetLaneClass(fNavOption);
        const bVector3 n = bUnitOrZero(nav->GetForward());
        float s = bDot(x - nav->GetPosition(), n);
        // A chase point more than 5 m behind the navigator cannot be reached by advancing it. The
        // point is then used directly and the navigator is reset at the end.
        if (s >= -5.0f) {
            // Bounded: the navigator never moves more than the distance to the chase point.
            for (int i = 0; s > 5.0f && i < 64; ++i) {
                nav->Advance(5.0f, fh, false);
                // Measured again after each step because the road may bend. The 64 steps of 5 m
                // cover up to 320 m.
                s = bDot(x - nav->GetPosition(), bUnitOrZero(nav->GetForward()));
            }
            // The remaining distance may be as low as -5, and the last advance has to go forward.
            const float sc = std::max(s, 0.1f);
            const bVector3 lanePoint = nav->GetPosition();
            const bVector3 u = PursuitRightOf(bUnitOrZero(nav->GetForward()));
            // The chase point's place across the road, expressed as a lane offset so that it can
            // be compared with the edges and handed back to the navigator.
            const float y = bDot(x - lanePoint, u) + nav->GetLaneOffset();
            // The drivable road across: between the corridor's edges at the navigator (only its
            // lane while it has no corridor yet).
            const bool corridor = PursuitHasCorridor(*nav);
            const float yl = corridor ? bDot(nav->GetLeftEdge() - lanePoint, u) + nav->GetLaneOffset() : nav->GetLaneOffset();
            const float yr = corridor ? bDot(nav->GetRightEdge() - lanePoint, u) + nav->GetLaneOffset() : nav->GetLaneOffset();
            // The minimum and maximum make the clamp valid whichever edge has the smaller offset.
            const float yc = std::clamp(y, std::min(yl, yr), std::max(yl, yr));
            // With edges at -4 and 4, a point at 6 is clamped to 4 and lies 2 m off the road. Only
            // a gap below kRoadReach is steered along the road; a wider one is driven to directly.
            if (std::fabs(yc - y) < kRoadReach) {
                nav->SetLaneOffset(yc, 0.0f);
                nav->Advance(sc, fh, false);
                const bVector3 roadPoint = nav->GetPosition();
                // The direction comes from the road point but the length from the original chase
                // point, so following the road does not change the speed asked for.
                const float reach = bLength(x - p);
                const bVector3 toRoad = roadPoint - p;
                if (bLength(toRoad) > kPursuitTiny)
                    x = p + PursuitScaleTo(toRoad, reach);
                fUsedRoad = true;
            }
        }
    }
    fChasePoint = x;
    const bVector3 w = (x - p) * (1.0f / fLeadTime);
    // Done at each update that does not use the road, so the navigator does not stay at a spot the
    // car has left.
    if (!fUsedRoad)
        ResetNav(2);
    return w;
}

bVector3 AIActionPursuit::EdgeTerm() const
{
    // A chase point off the drivable road is driven to directly: the road's edges do not hold
    // the car back from it (they pushed a police car that had come to the end of the road beside
    // an off-road suspect back at the edge, and it stood there 60 m from the suspect).
    if (!fUsedRoad)
        return bVector3{0.0f, 0.0f, 0.0f};
    IVehicleAI* ai = GetVehicleAI();
    const WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr || !nav->IsValid() || !PursuitHasCorridor(*nav))
        return bVector3{0.0f, 0.0f, 0.0f};
    const bVector3 dir = bUnitOrZero(bVector3{nav->GetForward().x, 0.0f, nav->GetForward().z});
    return RoadEdgeTerm(Position(), Velocity(), nav->GetLeftEdge(), nav->GetRightEdge(), dir);
}

bVector3 AIActionPursuit::ObstacleAhead() const
{
    const bVector3 v = Velocity();
    const float s = bLength(v);
    if (s < 2.0f)
        return bVector3{0.0f, 0.0f, 0.0f};
    const bVector3 p = Position();
    SegmentHit hit{};
    // The ray follows the velocity, not the car's nose, and its length depends on the speed. The 2
    // m/s floor above also protects the division.
    if (!Seam<IWorld>::Get().CastSegment(2, p, p + v * (ObstacleLookAhead(s) / s), &hit))
        return bVector3{0.0f, 0.0f, 0.0f};
    return ObstacleTerm(v, hit.distance, hit.normal);
}

bVector3 AIActionPursuit::AvoidanceSum(const AIAction& action, float a, float b)
{
    bVector3 sum{0.0f, 0.0f, 0.0f};
    IVehicleAI* ai = action.GetVehicleAI();
    const IBody* own = FindOnActionVehicle<IBody>(action);
    if (ai == nullptr || own == nullptr)
        return sum;
    constexpr int kMax = 32;
    ISimable* list[kMax] = {};
    // The clamp keeps the loop inside the array, whatever count is reported.
    const int count = std::clamp(ai->GetAvoidable(list, kMax), 0, kMax);
    bMatrix4 m{};
    bVector3 half{}, ownVelocity{};
    own->GetTransform(&m);
    own->GetHalfExtents(&half);
    own->GetLinearVelocity(&ownVelocity);
    // Built before the loop, which reuses the same matrix and half extents for the other bodies.
    const Capsule mine = CapsuleOf(m, half);
    for (int i = 0; i < count; ++i) {
        const IBody* body = PursuitOn<IBody>(list[i]);
        // The car itself and anything that is not a vehicle are left out. Without the first test
        // its own capsule would be paired with itself.
        if (body == nullptr || body == own || PursuitOn<IVehicle>(list[i]) == nullptr)
            continue;
        bVector3 otherVelocity{};
        body->GetTransform(&m);
        body->GetHalfExtents(&half);
        body->GetLinearVelocity(&otherVelocity);
        sum = sum + AvoidancePair(mine, CapsuleOf(m, half), ownVelocity, otherVelocity, a, b);
    }
    return sum;
}

bVector3 AIActionPursuit::AvoidanceTerm() const { return AvoidanceSum(*this, kAvoidGainA, kAvoidGainB); }

void AIActionPursuit::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr || fRigidBody == nullptr)
        return;
    // Kept so that the moment the suspect switches nitrous on can be told from nitrous that is
    // already running.
    const bool old = fSuspectNitrous;
    if (const IVehicleInput* input = PursuitOn<IVehicleInput>(Suspect()))
        fSuspectNitrous = input->GetControlNOS();

    const bVector3 o = ObstacleAhead();
    // Must come before EdgeTerm, which reads fUsedRoad and the navigator as this call leaves them.
    bVector3 w = ChaseTerm();
    // Asked once per update, because the off-road version advances its limiter by dt at each call.
    const float maxSpeed = GetMaxSpeed(dt);
    if (bLength(w) > maxSpeed)
        w = PursuitScaleTo(w, std::max(maxSpeed, 0.0f));
    const bVector3 a = AvoidanceTerm();
    const bVector3 e = EdgeTerm();
    // The pushes are not subject to the cap on the chase, so a car at its top chase speed can
    // still be pushed aside.
    const bVector3 k = e + a + o;
    w = ApplyCorrection(w, k);
    const bVector3 desired = LimitCornering(k + w, Velocity());

    ai->SetDesiredSpeed(bLength(desired));
    // The drive-to point is where the desired velocity would take the car in one second.
    ai->SetDriveToPoint(Position() + desired);
    ai->SetDriveFlags(7);

    if (fNitrousHold > 0.0f) {
        fNitrousHold -= dt;
        if (fInput != nullptr)
            fInput->SetControlNOS(false);
    } else if (!fAllowNitrous) {
        if (fInput != nullptr)
            fInput->SetControlNOS(false);
    } else if (fInput != nullptr && !fInput->GetControlNOS() && fSuspectNitrous && !old) {
        // The suspect has just switched nitrous on while this car's is off. The hold started here
        // keeps it off for a while, so the chaser does not answer the boost at once.
        fNitrousHold = kNitrousHold;
    } else {
        ai->UpdateNitrous();
    }
}

// ---- the suspect speed history ----

void AIPursuitSpeedHistory::Reset(float speed)
{
    // With the ring filled evenly, a delay longer than the recorded time still reads the starting
    // speed and not an old chase's.
    for (float& s : fSamples)
        s = speed;
    fLatest = speed;
    fSinceSample = 0.0f;
    fNewest = 0;
}

void AIPursuitSpeedHistory::Add(float speed, float dt)
{
    // No time has passed that could be divided by, so only the latest speed is replaced.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        fLatest = speed;
        return;
    }
    // Samples lie kPeriod apart whatever the frame rate. If kPeriod were 0.1 s, with 0.06 s since
    // the last sample and a step of 0.1 s, one sample falls due 0.04 s into the step, takes 0.4 of
    // the change in speed, and leaves 0.06 s over.
    const float due = (fSinceSample + dt) / kPeriod;
    // A long step writes at most the whole ring; the older samples would be overwritten anyway.
    const int n = due < float(1 << 20) ? int(std::floor(due)) : (1 << 20);
    const int first = std::max(1, n - (kSamples - 1));
    // Moves past the samples that are skipped, so the ring ends at the same slot as if they had
    // been written.
    fNewest = (fNewest + (first - 1)) % kSamples;
    for (int i = first; i <= n; ++i) {
        fNewest = (fNewest + 1) % kSamples;
        fSamples[fNewest] = fLatest + (speed - fLatest) * ((kPeriod * float(i) - fSinceSample) / dt);
    }
    fLatest = speed;
    // Rounding could leave a tiny negative remainder, which At would misread.
    fSinceSample = std::max(fSinceSample + dt - kPeriod * float(n), 0.0f);
}

float AIPursuitSpeedHistory::At(float delay) const
{
    delay = std::max(delay, 0.0f);
    // Between now and the newest sample the value is interpolated: latest 20, newest 18 and 0.06 s
    // between them give 19 for a delay of 0.03 s. A gap close to zero returns the latest speed
    // without dividing.
    if (delay <= fSinceSample) {
        if (fSinceSample < 0.0001f)
            return fLatest;
        return fLatest + (fSamples[fNewest] - fLatest) * (delay / fSinceSample);
    }
    const float steps = (delay - fSinceSample) / kPeriod;
    // Bounded before the conversion, since a huge delay would not fit an int. Delays beyond the
    // ring read its oldest sample.
    const int k = int(std::floor(std::min(steps, float(kSamples))));
    if (k >= kSamples - 1)
        return fSamples[(fNewest + 1) % kSamples];
    const float frac = steps - float(k);
    // Adding kSamples keeps the index from going negative when the count back passes slot 0.
    const float s0 = fSamples[(fNewest - k + kSamples) % kSamples];
    const float s1 = fSamples[(fNewest - k - 1 + kSamples) % kSamples];
    return s0 + (s1 - s0) * frac;
}

// ---- AIActionPursuitOffRoad ----

float AIActionPursuitOffRoad::CurrentSuspectSpeed() const { return AIActionPursuit::GetSuspectSpeed(); }

void AIActionPursuitOffRoad::Begin(float dt)
{
    AIActionPursuit::Begin(dt);
    // The history starts from the suspect's true speed and the limiter from this car's own, so
    // neither carries over values from an earlier chase.
    fHistory.Reset(CurrentSuspectSpeed());
    const IVehicle* vehicle = GetVehicle();
    fLimiter.SetLimit(vehicle != nullptr ? vehicle->GetSpeed() : 0.0f);
}

void AIActionPursuitOffRoad::Update(float dt)
{
    // Recorded before the shared update, which reads the delayed speed through GetSuspectSpeed.
    fHistory.Add(CurrentSuspectSpeed(), dt);
    AIActionPursuit::Update(dt);
}

// Only the speed is delayed; ChaseTerm still uses the suspect's present position.
float AIActionPursuitOffRoad::GetSuspectSpeed() const { return fHistory.At(ReactionDelay()); }

float AIActionPursuitOffRoad::ReactionDelay() const
{
    IVehicleAI* ai = GetVehicleAI();
    const IPursuit* pursuit = ai != nullptr ? ai->GetPursuit() : nullptr;
    return pursuit != nullptr ? pursuit->GetReactionDelay() : 0.0f;
}

float AIActionPursuitOffRoad::GetMaxSpeed(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    const Attrib::Instance* tuning = ai != nullptr ? ai->GetAttributes() : nullptr;
    float cap = AITuningFixedFloat(tuning, 1) * 0.2777778f;
    IVehicleAI* suspectAI = PursuitOn<IVehicleAI>(Suspect());
    // Without a suspect AI the tuned cap applies alone and the limiter does not move.
    if (suspectAI == nullptr)
        return cap;
    const IVehicle* vehicle = GetVehicle();
    const float v = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    const float alpha = AITuningFixedFloat(tuning, 3);
    cap = std::min(cap, suspectAI->GetTopSpeed() * kSuspectTopSpeedScale);
    bVector3 forward{0.0f, 0.0f, 0.0f};
    if (fRigidBody != nullptr)
        fRigidBody->GetForwardVector(&forward);
    // The suspect's acceleration at this car's speed, scaled by tuning, less the pull of gravity
    // along the slope. A forward vector with y = 0.1 takes off 0.98 m/s², and going downhill adds
    // to it.
    float accel = suspectAI->GetAccelerationAt(v) * alpha - forward.y * 9.81f;
    // While the suspect burns nitrous the catch-up speed climbs at a fifth of the rate: the boost
    // gives the suspect a real gap instead of a chaser that matches it at once.
    if (const IEngine* engine = PursuitOn<IEngine>(Suspect()); engine != nullptr && engine->IsNitrousBurning())
        accel *= kSuspectNitrousRiseScale;
    fLimiter.Update(v, cap, accel, dt);
    return fLimiter.GetLimit();
}

bool AIActionPursuitOffRoad::CanEngage() const
{
    IVehicleAI* ai = GetVehicleAI();
    const IVehicle* vehicle = GetVehicle();
    const AITarget* target = GetTarget();
    if (ai == nullptr || target == nullptr || (vehicle != nullptr && vehicle->IsHeld()))
        return false;
    ISimable* suspect = target->GetTargetVehicle();
    float range = kEngageRange;
    // A suspect away from its road navigator widens the range by that distance: 40 m off adds 40
    // m, so leaving the road does not by itself break off the chase.
    if (IVehicleAI* sai = PursuitOn<IVehicleAI>(suspect))
        if (const WRoadNav* nav = sai->GetRoadNav())
            range += bLength(target->GetPosition() - nav->GetPosition());
    if (bLength(target->GetPosition() - Position()) > range)
        return false;
    IRigidBody* body = suspect != nullptr ? suspect->GetRigidBody() : nullptr;
    const bVector3* sv = body != nullptr ? body->GetLinearVelocity() : nullptr;
    const bVector3 otherVelocity = sv != nullptr ? *sv : bVector3{0.0f, 0.0f, 0.0f};
    // Compares the velocities as vectors, so two cars at equal speed in opposite directions count
    // as twice that speed. A suspect without a body is taken to stand still.
    if (bLength(Velocity() - otherVelocity) > kEngageClosing)
        return false;
    return ai->IsTargetVisible() && ai->IsPathClear();
}

// ---- AIActionFollow ----

void AIActionFollow::Begin(float dt)
{
    AIActionPursuit::Begin(dt);
    // Holds only outside a pursuit: with one, ChaseTerm picks the lane class by heat.
    fNavOption = 0;
    if (IVehicleAI* ai = GetVehicleAI())
        if (bVector3* offset = ai->GetTargetOffset())
            *offset = bVector3{0.0f, 0.0f, -kFollowDistance};
}

bool AIActionFollow::CanEngage() const
{
    IVehicleAI* ai = GetVehicleAI();
    // Neither distance nor relative speed matters here, unlike in the off-road action.
    return ai != nullptr && ai->IsTargetVisible() && ai->IsPathClear();
}
