#include "game/ai/AIActionsRace.h"

#include "game/ai/AIActionVehicle.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AITuning.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bMath.h"
#include "game/core/math/bRandom.h"
#include "game/engine/Seam.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/physics/Behavior.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr float kDegrees = 180.0f / std::numbers::pi_v<float>;

float Flat(const bVector3& v) { return std::sqrt(v.x * v.x + v.z * v.z); }

bVector3 FlatUnit(const bVector3& v)
{
    const float l = Flat(v);
    return l > 0.0f ? bVector3{v.x / l, 0.0f, v.z / l} : bVector3{0.0f, 0.0f, 0.0f};
}

bool IsZero(const bVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// Turns a level direction about the vertical axis by `degrees`.
bVector3 TurnLevel(const bVector3& v, float degrees)
{
    const float r = degrees / kDegrees;
    const float c = std::cos(r), s = std::sin(r);
    return bVector3{v.x * c + v.z * s, 0.0f, -v.x * s + v.z * c};
}

// The chase family's advance distance over the wanted speed: 30 m at rest to 100 m at 100 m/s.
const float kAdvanceSamples[2] = {30.0f, 100.0f};
UniformTable gAdvanceTable{2, 0.0f, 100.0f, 0.0f, kAdvanceSamples};
UniformTable::Registration gAdvanceTableRegistration{gAdvanceTable};

IVehicle* FirstPlayer() { return VehicleList::First(VEHICLE_LIST_HUMANS); }

IRaceStatus* Race() { return Seam<IGameplay>::Get().RaceStatus(); }

// Whether a navigator that follows the race route runs on a route segment against the route's way:
// every placement on the route faces its way, so a turn does that (at a road's end, or at a
// junction that offers no way on along the route).
bool RunsAgainstRoute(const WRoadNav& nav)
{
    return nav.IsValid() && nav.IsFollowingRaceRoute() &&
           WRoadNetwork::RunsAgainstRoute(nav.GetSegment(), nav.GetDirection() == 1);
}

// Whether travel along the segment from `from` runs the race route's way.
bool AlongRoute(const RoadSegment& segment, const RoadNode* from)
{
    RoadNode* n0 = nullptr;
    RoadNode* n1 = nullptr;
    WRoadNetwork::GetSegmentNodes(segment, &n0, &n1);
    return segment.Has(kSegOnRoute) && (from == n0) == segment.Has(kSegRouteForward);
}

// How far along the road (m) a navigator is from the end of its road when that end lies within
// `reach` with nothing but shape points on the way, every segment of it on the race route and
// travelled its way; -1 when the road goes on (or forks, or leaves the route) first.
float DistanceToRoadEnd(const WRoadNav& nav, float reach)
{
    const RoadSegment* segment = WRoadNetwork::GetSegment(nav.GetSegment());
    if (segment == nullptr)
        return -1.0f;
    RoadNode* n0 = nullptr;
    RoadNode* n1 = nullptr;
    WRoadNetwork::GetSegmentNodes(*segment, &n0, &n1);
    const RoadNode* node = nav.GetDirection() == 1 ? n1 : n0;
    if (node == nullptr || !AlongRoute(*segment, nav.GetDirection() == 1 ? n0 : n1))
        return -1.0f;
    int through = nav.GetSegment();
    // The first leg along the navigator's own way (its lane lies beside the node).
    const bVector3 way = bUnitOrZero(nav.GetForward());
    const bVector3 toNode = node->Position() - nav.GetPosition();
    float distance = std::max(0.0f, toNode.x * way.x + toNode.z * way.z);
    // Shape points only: a junction leaves the way to the choice at the node.
    for (int hops = 0; hops < 64 && distance < reach; ++hops) {
        const int count = node->SegmentCount();
        if (count < 2)
            return distance;
        if (count > 2)
            return -1.0f;
        const int next = node->segments[0] == through ? node->segments[1] : node->segments[0];
        const RoadNode* far = WRoadNetwork::GetOtherNode(next, node);
        const RoadSegment* nextSegment = WRoadNetwork::GetSegment(next);
        if (far == nullptr || next == through || nextSegment == nullptr || !AlongRoute(*nextSegment, node))
            return -1.0f;
        distance += Flat(far->Position() - node->Position());
        through = next;
        node = far;
    }
    return -1.0f;
}

template <class T>
AIAction* MakeRaceAction(AIActionParams* params)
{
    return new T(params);
}

AIAction::Factory::Prototype gAIActionRacePrototype{"AIActionRace", &MakeRaceAction<AIActionRace>};
AIAction::Factory::Prototype gAIActionLeadPrototype{"AIActionLead", &MakeRaceAction<AIActionLead>};
AIAction::Factory::Prototype gAIActionFleePrototype{"AIActionFlee", &MakeRaceAction<AIActionFlee>};
AIAction::Factory::Prototype gAIActionOutrunPrototype{"AIActionOutrun", &MakeRaceAction<AIActionOutrun>};
AIAction::Factory::Prototype gAIActionRaceHighwayPrototype{"AIActionRaceHighway",
                                                          &MakeRaceAction<AIActionRaceHighway>};
AIAction::Factory::Prototype gAIActionRaceChasePrototype{"AIActionRaceChase", &MakeRaceAction<AIActionRaceChase>};
AIAction::Factory::Prototype gAIActionChasePrototype{"AIActionChase", &MakeRaceAction<AIActionChase>};

} // namespace

// ---- AIActionRaceDriving: the rules ----

bool AIActionRaceDriving::JoinPoint(const WRoadCookieTrail& trail, int first, const bVector3& p, float L, bVector3* out)
{
    const int count = trail.count;
    if (first >= count)
        return false;
    // The point of the line (cookie to cookie) nearest the car, horizontally.
    int best = first;
    float bestT = 0.0f;
    float bestD2 = 0.0f;
    {
        const WRoadCookie& c = trail.At(first);
        const float dx = c.PlannedX() - p.x, dz = c.PlannedZ() - p.z;
        bestD2 = dx * dx + dz * dz;
    }
    for (int i = first; i + 1 < count; ++i) {
        const WRoadCookie& a = trail.At(i);
        const WRoadCookie& b = trail.At(i + 1);
        const float ax = a.PlannedX(), az = a.PlannedZ();
        const float ex = b.PlannedX() - ax, ez = b.PlannedZ() - az;
        const float l2 = ex * ex + ez * ez;
        const float t = l2 > 0.0f ? std::clamp(((p.x - ax) * ex + (p.z - az) * ez) / l2, 0.0f, 1.0f) : 0.0f;
        const float dx = ax + ex * t - p.x, dz = az + ez * t - p.z;
        const float d2 = dx * dx + dz * dz;
        if (d2 < bestD2) {
            bestD2 = d2;
            best = i;
            bestT = t;
        }
    }
    if (!(bestD2 > L * L))
        return false;
    // Only a car well outside the line's corridor (the road the line runs on) is off it: one
    // knocked just over the edge heads straight back.
    const WRoadCookie& near = trail.At(bestT < 0.5f || best + 1 >= count ? best : best + 1);
    const float lateral = near.Lateral(p.x, p.z);
    if (lateral >= std::min(near.leftOffset, near.rightOffset) - kJoinOutside &&
        lateral <= std::max(near.leftOffset, near.rightOffset) + kJoinOutside)
        return false;
    // From there on along the line by kJoinSlant times the car's distance from it, so the car
    // meets the line at a slant and turns along it, not across it.
    float left = std::clamp(kJoinSlant * std::sqrt(bestD2), L, std::max(L, kJoinReach));
    for (int i = best; i + 1 < count; ++i) {
        const WRoadCookie& a = trail.At(i);
        const WRoadCookie& b = trail.At(i + 1);
        const float t0 = i == best ? bestT : 0.0f;
        const float ex = b.PlannedX() - a.PlannedX(), ez = b.PlannedZ() - a.PlannedZ(), ey = b.centre[1] - a.centre[1];
        const float length = std::sqrt(ex * ex + ez * ez) * (1.0f - t0);
        if (length >= left && length > 0.0f) {
            const float t = t0 + (1.0f - t0) * (left / length);
            *out = bVector3{a.PlannedX() + ex * t, a.centre[1] + ey * t, a.PlannedZ() + ez * t};
            return true;
        }
        left -= length;
    }
    const WRoadCookie& last = trail.At(count - 1);
    *out = bVector3{last.PlannedX(), last.centre[1], last.PlannedZ()};
    return true;
}

float AIActionRaceDriving::LookAheadDistance(float forwardSpeed, bool simplePhysics)
{
    return std::min(std::max(0.45f * forwardSpeed, simplePhysics ? 20.0f : 2.0f), 70.0f);
}

AIActionRaceDriving::Cornering AIActionRaceDriving::CorneringFor(float angle, float forwardSpeed)
{
    Cornering c;
    const float a = angle - kCornerAngle;
    if (!(a > 0.0f) || !(forwardSpeed > 0.0f))
        return c;
    const float u = bRamp(a, 0.0f, kCornerRange);
    c.applied = true;
    c.speedFactor = 1.0f - u;
    c.blend = u * (1.0f - kCornerSpeed / forwardSpeed);
    return c;
}

float AIActionRaceDriving::NitrousReserve(const NitrousInputs& in)
{
    if (!in.limitsReady || !in.hasEngine || in.speed < 10.0f || !(in.speed < in.limitSpeed) || !(in.matchedBoost > 0.0f))
        return 0.0f;
    float ratio = 1.0f;
    if (!in.fullRatio) {
        if (!(in.fullDuration > 0.000001f) || !(in.fullBoost > 0.000001f))
            return 0.0f;
        ratio = (in.matchedDuration / in.fullDuration) * (in.matchedBoost / in.fullBoost);
        if (!(ratio > 0.0f))
            return 0.0f;
    }
    const float s = in.skill;
    const float e = 1.0f - (0.67f * s + 0.33f) * ratio;
    const float threshold = in.on ? e : (0.5f - 0.2f * s) * (1.0f - e);
    return in.charge > threshold ? (in.charge - threshold) * in.fullDuration : 0.0f;
}

bool AIActionRaceDriving::NitrousWanted(const NitrousInputs& in)
{
    const float v = in.desiredSpeed, a = in.desiredAccel;
    if (v <= 0.0f || in.hasEntity || NitrousReserve(in) <= 0.0f)
        return false;
    const float s = in.skill;
    const float k = in.curve + (in.triggerAhead ? 1.0f : 0.0f);
    const float dv = (v - in.lastSpeed) * k;
    const float da = (a - in.accel) * k;
    if (!in.on)
        return in.timer < -(20.0f - 16.0f * s) && !in.onPath && dv > 15.0f && da > 0.5f * a;
    if (in.timer <= 2.0f * s + 2.0f)
        return true;
    return dv >= 5.0f && da >= 0.15f * a;
}

float AIActionRaceDriving::NitrousTimerStep(float timer, bool want, float dt)
{
    if (want)
        return (timer < 0.0f ? 0.0f : timer) + dt;
    return (timer > 0.0f ? 0.0f : timer) - dt;
}

// ---- AIActionRaceDriving: the car ----

AIActionRaceDriving::AIActionRaceDriving(AIActionParams* params, const char* name, float score)
    : AIActionPerformance(params, name, score), fProbe(std::make_unique<WRoadNav>())
{
    LookUp();
    if (IVehicleAI* ai = GetVehicleAI()) {
        const Attrib::Instance* tuning = ai->GetAttributes();
        fMaxSpeed = AITuningFixedFloat(tuning, 1) * (1.0f / 3.6f);
        fAccelScale = AITuningFixedFloat(tuning, 3);
    }
    if (IVehicle* vehicle = GetVehicle())
        fSteerGain = AISteeringKindOf(vehicle->GetAttributes()) == 2 ? kSteerGainSharp : kSteerGain;
}

AIActionRaceDriving::~AIActionRaceDriving()
{
    // A goal that rebuilds its candidates deletes a running action without its End.
    RemoveTask(fTask);
}

void AIActionRaceDriving::LookUp()
{
    ISimable* owner = GetOwnerSimable();
    fRigidBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
    fEngine = FindOnActionVehicle<IEngine>(*this);
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    fChassis = FindOnActionVehicle<IChassis>(*this);
    fPerpetrator = FindOnActionVehicle<IPerpetrator>(*this);
}

void AIActionRaceDriving::Notify(uint32_t mechanic)
{
    const BehaviorMechanics& m = GetBehaviorMechanics();
    if (mechanic == m.rigidBody || mechanic == m.engine || mechanic == m.ai || mechanic == m.suspension)
        LookUp();
}

bool AIActionRaceDriving::OnTask(int32_t task, float)
{
    if (task == 0 || task != fTask)
        return false;
    PeriodicWork();
    return true;
}

bVector3 AIActionRaceDriving::Position() const
{
    const bVector3* p = fRigidBody != nullptr ? fRigidBody->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIActionRaceDriving::Velocity() const
{
    const bVector3* v = fRigidBody != nullptr ? fRigidBody->GetLinearVelocity() : nullptr;
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIActionRaceDriving::Forward() const
{
    bVector3 f{0.0f, 0.0f, 0.0f};
    if (fRigidBody != nullptr)
        fRigidBody->GetForwardVector(&f);
    return f;
}

float AIActionRaceDriving::ForwardSpeed() const
{
    const IVehicle* vehicle = GetVehicle();
    return vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
}

WRoadNav* AIActionRaceDriving::Nav() const
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr ? ai->GetDriveToNav() : nullptr;
}

bool AIActionRaceDriving::Destroyed() const
{
    const IVehicle* vehicle = GetVehicle();
    return vehicle != nullptr && vehicle->IsWrecked();
}

bool AIActionRaceDriving::FindsRoad(int navMode)
{
    if (fRigidBody == nullptr || GetVehicleAI() == nullptr || GetVehicle() == nullptr || fEngine == nullptr ||
        fInput == nullptr || !WRoadNetwork::IsValid())
        return false;
    fProbe->SetNavMode(navMode);
    fProbe->PlaceAtPoint(Position(), Forward(), true, 1.0f);
    return fProbe->IsValid();
}

bool AIActionRaceDriving::OnRoad(int navMode)
{
    if (!FindsRoad(navMode))
        return false;
    const bVector3 p = Position();
    const RoadSegment* segment = WRoadNetwork::GetSegment(fProbe->GetSegment());
    if (segment == nullptr)
        return false;
    // On the road: within its half width (and a metre) of the middle, across the road.
    const bVector3 f = FlatUnit(fProbe->GetForward());
    const bVector3 d = p - fProbe->GetPosition();
    const float across = std::fabs(d.x * f.z - d.z * f.x);
    return across <= WRoadNetwork::GetRoadHalfWidth(*segment) + 1.0f;
}

void AIActionRaceDriving::BeginDriving(int navMode, int laneOption)
{
    IVehicleAI* ai = GetVehicleAI();
    if (WRoadNav* nav = Nav()) {
        nav->CancelPathSearch();
        if (nav->GetPathCount() > 0)
            nav->SetPath({});
        nav->SetNavMode(navMode);
        nav->SetLaneClass(laneOption);
        nav->SetCookieTrail(true);
        nav->ResetCookieTrail();
    }
    if (ai != nullptr)
        ai->ResetDriveToNav(2, false);
    RefreshLimits();
    fLastSpeed = fLimitSpeed = fPrevLimitSpeed = ForwardSpeed();
    fAccel = 0.0f;
    fNitrousTimer = 0.0f;
    fDesiredAccel = 0.0f;
    if (fTask == 0) {
        const float tick = Sim::GetTickLength() > 0.0f ? Sim::GetTickLength() : 1.0f / 60.0f;
        fTask = AddTask(kTaskPhase, std::min(tick / kTaskPeriod, 1.0f), 0.0f, Sim::TASK_PER_TICK);
    }
    IVehicle* vehicle = GetVehicle();
    const IHumanAI* human = FindOnActionVehicle<IHumanAI>(*this);
    if (vehicle != nullptr && !(human != nullptr && !human->IsAIDriving())) {
        vehicle->SetControlSetting(1, 1);
        vehicle->SetControlSetting(0, 0);
        vehicle->SetControlSetting(2, 0);
    }
}

void AIActionRaceDriving::EndDriving(int laneOption)
{
    if (WRoadNav* nav = Nav())
        nav->SetLaneClass(laneOption);
    RemoveTask(fTask);
    fTask = 0;
}

float AIActionRaceDriving::UpdateSpeeds(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = Nav();
    const float speed = ForwardSpeed();
    const PerformanceLimits& limits = GetLimits();
    float desired = 0.0f;
    fDesiredAccel = 0.0f;
    if (limits.ready && ai != nullptr) {
        const bool simple = ai->IsSimplePhysics();
        const AISkill& skill = ai->GetSkill();
        const bVector3 p = Position(), v = Velocity();
        // The largest turn of the planned line ahead, weighted down with distance by the speed.
        float k = nav != nullptr ? nav->GetPathCurvatureAhead(v) : 0.0f;
        if (!simple) {
            // The turn the car still has to make toward its drive-to point.
            const bVector3* target = ai->GetDriveToPoint();
            const bVector3 u = target != nullptr ? bUnitOrZero(*target - p) : bVector3{0.0f, 0.0f, 0.0f};
            const bVector3 g = v * fSteerGain;
            bVector3 c;
            bCross(&c, &g, &u);
            k = std::fabs(k) + bLength(c);
        }
        fLimitSpeed = nav != nullptr && nav->IsStuck() ? 0.0f : limits.matched.GetCorneringSpeed(k, skill, simple);
        float a = limits.matched.GetAccelerationLimit(ai, std::max(speed, fPrevLimitSpeed), skill) * fAccelScale;
        if (fInput != nullptr && fInput->GetControlNOS() && fEngine != nullptr && fEngine->GetNitrousLevel() > 0.0f)
            a *= 1.0f + limits.matched.nitrousBoost;
        if (const IVehicle* vehicle = GetVehicle(); vehicle != nullptr && vehicle->GetPhysicsMode() == 1)
            a -= 9.81f * Forward().y;
        fDesiredAccel = std::max(a, 0.0f);
        desired = fLimitSpeed;
    } else {
        fLimitSpeed = 0.0f;
    }
    fAccel = dt > 0.0f ? (speed - fLastSpeed) / dt : 0.0f;
    fLastSpeed = speed;
    fPrevLimitSpeed = fLimitSpeed;
    return desired;
}

bVector3 AIActionRaceDriving::LookAheadPoint(bool* onTrail, int joinNavMode)
{
    if (onTrail != nullptr)
        *onTrail = true;
    IVehicleAI* ai = GetVehicleAI();
    const bVector3 p = Position();
    const bVector3 f = Forward();
    const float L = LookAheadDistance(ForwardSpeed(), ai != nullptr && ai->IsSimplePhysics());
    WRoadNav* nav = Nav();
    const WRoadCookieTrail* trail = nav != nullptr && nav->IsValid() ? nav->GetCookieTrail() : nullptr;
    if (trail != nullptr && trail->count > 0) {
        // A car off the road, well outside the planned line's corridor and farther from the line
        // than L, makes for the line's point further on from where the car is abreast of it, so
        // it meets the road at a slant and turns along its way; a point L from the car on the way
        // straight to the line would lead it across the street. A point behind the car does not
        // count, as no cookie behind it does below: a car facing away turns toward the line first.
        bVector3 joined;
        if (joinNavMode >= 0 && JoinPoint(*trail, std::max(0, nav->GetCurrentCookie()), p, L, &joined) &&
            (joined.x - p.x) * f.x + (joined.z - p.z) * f.z > 0.0f && !OnRoad(joinNavMode))
            return joined;
        // Along the planned line from the cookie the car is at: the first point L from the car.
        float px = p.x, pz = p.z, py = p.y;
        bool started = false;
        for (int i = std::max(0, nav->GetCurrentCookie()); i < trail->count; ++i) {
            const WRoadCookie& c = trail->At(i);
            const float cx = c.PlannedX(), cz = c.PlannedZ();
            const float dx = cx - p.x, dz = cz - p.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            // Cookies behind the car do not count.
            if (!started && dx * f.x + dz * f.z <= 0.0f) {
                px = cx, pz = cz, py = c.centre[1];
                continue;
            }
            if (d >= L) {
                const float pdx = px - p.x, pdz = pz - p.z;
                const float dPrev = started ? std::sqrt(pdx * pdx + pdz * pdz) : 0.0f;
                const float t = d > dPrev ? std::clamp((L - dPrev) / (d - dPrev), 0.0f, 1.0f) : 1.0f;
                const float sx = started ? px : p.x, sz = started ? pz : p.z, sy = started ? py : c.centre[1];
                return bVector3{sx + (cx - sx) * t, sy + (c.centre[1] - sy) * t, sz + (cz - sz) * t};
            }
            started = true;
            px = cx, pz = cz, py = c.centre[1];
        }
        // The trail ends nearer than L: the navigator lies beyond it.
        const bVector3 n = nav->GetPosition();
        if (Flat(n - p) >= L)
            return n;
    }
    if (onTrail != nullptr)
        *onTrail = false;
    return p + bUnitOrZero(f) * 10.0f;
}

bVector3 AIActionRaceDriving::RoadDirectionAtCar() const
{
    // The trail's sample there, else the navigator's own direction.
    WRoadNav* nav = Nav();
    if (nav == nullptr || !nav->IsValid())
        return bVector3{0.0f, 0.0f, 0.0f};
    if (nav->GetCookieCount() > 0) {
        const WRoadCookie& sample = nav->GetCorridorSample();
        const bVector3 s{sample.forward[0], 0.0f, sample.forward[1]};
        if (!IsZero(s))
            return FlatUnit(s);
    }
    return FlatUnit(nav->GetForward());
}

void AIActionRaceDriving::ApplyCornering(bVector3* point, float* speed)
{
    fCornering = false;
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = Nav();
    const float v = ForwardSpeed();
    if (ai == nullptr || nav == nullptr || !nav->IsValid() || ai->IsSimplePhysics() || !(v > kCornerSpeed) ||
        ai->IsInReverseGear())
        return;
    const bVector3 p = Position();
    const bVector3 f = FlatUnit(Forward());
    const bVector3 toPoint = FlatUnit(*point - p);
    if (IsZero(f) || IsZero(toPoint))
        return;
    const float angle = std::acos(std::clamp(bDot(f, toPoint), -1.0f, 1.0f)) * kDegrees;
    const Cornering c = CorneringFor(angle, v);
    if (!c.applied)
        return;
    bVector3 road = RoadDirectionAtCar();
    if (bDot(road, f) < 0.0f)
        road = road * -1.0f;
    const bVector3 corner = p + road * kCornerPoint;
    *speed *= c.speedFactor;
    *point = *point + (corner - *point) * c.blend;
    fCornering = true;
}

bool AIActionRaceDriving::RaceTriggerAhead(bool on) const
{
    IRaceStatus* race = Race();
    if (fPerpetrator == nullptr || fPerpetrator->GetRacerInfo() == nullptr || race == nullptr || !race->HasTriggers())
        return false;
    const IVehicleAI* ai = GetVehicleAI();
    const float s = ai != nullptr ? ai->GetSkill().adjustedSkill : 0.0f;
    const float speed = ForwardSpeed();
    const float top = GetLimits().matched.topSpeed;
    if (speed < 10.0f || !(on || speed <= top - 5.0f))
        return false;
    const float ahead = 2.0f * s + 1.0f;
    const float reach = ahead * speed;
    const bVector3 p = Position();
    const bVector3 f = bUnitOrZero(Forward());
    const int count = race->GetTriggerCount();
    for (int i = 0; i < count; ++i) {
        const GRaceTrigger t = race->GetTrigger(i);
        if (!t.active)
            continue;
        const bVector3 d = t.position - p;
        const float distance = bLength(d);
        // Within reach, and reached within the look-ahead time (or while the nitrous burns).
        if (distance > reach || !(on || distance / speed < ahead))
            continue;
        if (distance > 0.0f && bDot(d * (1.0f / distance), f) > 0.5f)
            return true;
    }
    return false;
}

void AIActionRaceDriving::UpdateNitrous(float dt, bool fullRatio)
{
    IVehicleAI* ai = GetVehicleAI();
    const PerformanceLimits& limits = GetLimits();
    NitrousInputs in;
    in.limitsReady = limits.ready;
    in.hasEngine = fEngine != nullptr;
    in.charge = fEngine != nullptr ? fEngine->GetNitrousLevel() : 0.0f;
    in.on = fInput != nullptr && fInput->GetControlNOS() && in.charge > 0.0f;
    in.fullRatio = fullRatio;
    ISimable* owner = GetOwnerSimable();
    in.hasEntity = owner != nullptr && owner->GetEntity() != nullptr;
    WRoadNav* nav = Nav();
    in.onPath = nav != nullptr && nav->GetNavMode() == kNavPath && nav->HasPath();
    in.speed = ForwardSpeed();
    in.limitSpeed = fLimitSpeed;
    in.lastSpeed = fLastSpeed;
    in.accel = fAccel;
    in.desiredSpeed = ai != nullptr ? ai->GetDesiredSpeed() : 0.0f;
    in.desiredAccel = fDesiredAccel;
    in.skill = ai != nullptr ? ai->GetSkill().adjustedSkill : 0.0f;
    in.curve = limits.GetCurveValue(PerformanceCurve::kNitrousCurve, in.skill);
    in.timer = fNitrousTimer;
    in.matchedDuration = limits.matched.nitrousDuration;
    in.matchedBoost = limits.matched.nitrousBoost;
    in.fullDuration = limits.full.nitrousDuration;
    in.fullBoost = limits.full.nitrousBoost;
    in.triggerAhead = RaceTriggerAhead(in.on);
    const bool want = NitrousWanted(in);
    fNitrousTimer = NitrousTimerStep(fNitrousTimer, want, dt);
    if (fInput != nullptr)
        fInput->SetControlNOS(want);
}

bool AIActionRaceDriving::UpdateRoute(AITarget* target)
{
    IRaceStatus* race = Race();
    const bool waypoint = target != nullptr && target->GetUserFlag();
    if (!waypoint && race != nullptr && (race->HasFlag0() || race->HasFlag3()))
        return true;
    WRoadNav* nav = Nav();
    // Without a target to make for, an online game holds the car on the route; offline it races on
    // along the road.
    if (target == nullptr || !target->IsValid())
        return Seam<IOnline>::Get().IsGameActive();
    if (nav == nullptr || nav->IsPathSearchPending() || nav->GetNavMode() == kNavPath)
        return false;
    const bVector3 goal = target->GetPosition();
    const bVector3 d = goal - fLastRoutePoint;
    if (bDot(d, d) < 1.0f && nav->HasPath())
        return false;
    nav->PlaceAtPoint(Position(), Forward(), false, 1.0f);
    const bVector3 heading = target->GetHeading();
    nav->FindPathNow(goal, IsZero(heading) ? nullptr : &heading, nullptr);
    fLastRoutePoint = goal;
    return false;
}

void AIActionRaceDriving::Apply(const bVector3& point, float speed)
{
    IVehicleAI* ai = GetVehicleAI();
    ai->SetDriveToPoint(point);
    ai->SetDesiredSpeed(speed);
    ai->SetDriveFlags(7);
}

// ---- AIActionRace ----

AIActionRace::AIActionRace(AIActionParams* params, const char* name, float score)
    : AIActionRaceDriving(params, name, score)
{
}

AITarget* AIActionRace::GetAITarget()
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr ? ai->GetTarget() : nullptr;
}

bool AIActionRace::IsRouteMode()
{
    AITarget* target = GetAITarget();
    if (target != nullptr && target->GetUserFlag())
        return true;
    IRaceStatus* race = Race();
    GRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
    return parameters != nullptr && parameters->GetSpawnRestriction();
}

void AIActionRace::Reacquire()
{
    if (Seam<ICameras>::Get().CinematicIsPlaying())
        return;
    if (IVehicleAI* ai = GetVehicleAI())
        ai->ReacquireRoad(kRoadRange, false, true);
}

// A race action starts wherever its navigator finds a road to plan along, off the road too: a racer
// whose goal is rebuilt while it stands off the road is driven back to it (the recovery actions need
// the gas on, so without this nothing would move the car).
bool AIActionRace::CanRun(float) { return FindsRoad(GetNavMode()); }

void AIActionRace::Begin(float)
{
    fHasLastRoadPoint = false;
    BeginDriving(GetNavMode(), GetLaneOption());
}

void AIActionRace::End(float) { EndDriving(GetLaneOption()); }

void AIActionRace::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = Nav();
    if (ai == nullptr || nav == nullptr)
        return;
    // 1.-2.
    const bool destroyed = Destroyed();
    const bVector3 preferred = GetPreferredDirection();
    nav->SetLaneClass(GetLaneOption());
    // 3.
    bool stop = false;
    if (IsRouteMode())
        stop = UpdateRoute(GetAITarget());
    // 4.
    if (!nav->IsValid())
        ai->ResetDriveToNav(2, false);
    if (!AdvanceShortOfRouteEnd(preferred))
        ai->AdvanceDriveToNav(kRoadRange, preferred, false, true);
    ai->SetAvoidRadius(kRoadRange);
    // 5.-6.
    float speed = UpdateSpeeds(dt);
    if (destroyed || stop)
        speed = 0.0f;
    // 7.-8.
    bool onTrail = true;
    bVector3 point = LookAheadPoint(&onTrail, GetNavMode());
    ApplyCornering(&point, &speed);
    ReturnToRoad(onTrail, &point, &speed);
    // 9.-10.
    ai->SetDesiredSpeed(speed);
    UpdateNitrous(dt, false);
    Apply(point, speed);
}

bool AIActionRace::AdvanceShortOfRouteEnd(const bVector3& heading)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = Nav();
    if (ai == nullptr || nav == nullptr || !nav->IsValid() || !nav->IsFollowingRaceRoute() || nav->IsStuck() ||
        nav->HasPath())
        return false;
    // The look-ahead turned at the end of the road (a race that finishes short of a dead end):
    // back to the car, the route's way on.
    if (RunsAgainstRoute(*nav)) {
        ai->ResetDriveToNav(2, false);
        nav->ResetCookieTrail();
        if (!nav->IsValid() || RunsAgainstRoute(*nav))
            return false;
    }
    // As far on as the plain advance would take it: the range less how far ahead it already is.
    const float t = kRoadRange - Flat(nav->GetPosition() - Position());
    const float end = DistanceToRoadEnd(*nav, std::max(t, 0.0f) + kRouteEndMargin);
    if (end < 0.0f)
        return false;
    // The road ends within reach: the navigator stops short of its end instead of turning there
    // and running back past the car, so the car drives on to the end (and the finish before it).
    const float step = std::min(t, end - kRouteEndMargin);
    if (step > 0.0f)
        nav->Advance(step, heading);
    // The corridor as the plain advance plans it: smoothed, round the obstacles ahead.
    nav->UpdateCorridor(true, true);
    return true;
}

void AIActionRace::ReturnToRoad(bool onTrail, bVector3* point, float* speed)
{
    WRoadNav* nav = Nav();
    const bool valid = nav != nullptr && nav->IsValid();
    if (valid) {
        fLastRoadPoint = nav->GetPosition();
        fHasLastRoadPoint = true;
    }
    if ((valid && onTrail) || OnRoad(GetNavMode()))
        return;
    // Straight on along its facing, a car that has left the road drives away from it over open
    // ground for as long as it races; with no road near it the navigator's curve is flat and its
    // speed that of a straight. So it heads back for the road at a corner's speed.
    if (valid)
        *point = nav->GetPosition();
    else if (fHasLastRoadPoint)
        *point = fLastRoadPoint;
    *speed = std::min(*speed, kCornerSpeed);
}

// ---- AIActionLead ----

bool AIActionLead::IsFinished() const
{
    IVehicleAI* ai = GetVehicleAI();
    AITarget* target = ai != nullptr ? ai->GetTarget() : nullptr;
    ISimable* other = target != nullptr ? target->GetTargetVehicle() : nullptr;
    IVehicleAI* otherAI = other != nullptr ? FindOn<IVehicleAI>(other->GetOwner()) : nullptr;
    if (otherAI == nullptr)
        return true;
    // The road segment each car is on, from the navigator its vehicle AI keeps at the car. The
    // drive-to navigators run up to 175 m ahead, and each of the goal's two actions places its own
    // anew when it begins: compared there, the lead began on the target's segment, found itself
    // on the next one, gave way to the chase, whose nearer navigator put it back on the target's,
    // and so on at every think.
    const WRoadNav* mine = ai->GetRoadNav();
    const WRoadNav* theirs = otherAI->GetRoadNav();
    return mine == nullptr || theirs == nullptr || !mine->IsValid() || !theirs->IsValid() ||
           mine->GetSegment() != theirs->GetSegment();
}

bool AIActionLead::CanRun(float dt) { return AIActionRace::CanRun(dt) && !IsFinished(); }

// ---- the weave ----

float AIActionWeaving::WeaveStep(float angle, float* direction, float amplitude, float rate, float dt)
{
    const float next = std::clamp(angle + *direction * amplitude * dt * rate, -amplitude, amplitude);
    if (next == std::clamp(angle, -amplitude, amplitude))
        *direction = -*direction;
    return next;
}

float AIActionWeaving::FleeAmplitude(float distance) { return std::clamp((distance - 50.0f) / 100.0f * 80.0f, 0.0f, 80.0f); }

float AIActionWeaving::OutrunAmplitude(float distance, float skill)
{
    const float base = 80.0f * skill;
    return std::max(std::min(base + (distance - 15.0f) / 85.0f * (80.0f - base), 80.0f), base);
}

void AIActionWeaving::BumpStep(float dt)
{
    fBumpTimer -= dt;
    // The navigator keeps no bump report of its own: a set flag only runs out.
    if (fBump && fBumpTimer < 0.0f)
        fBump = false;
}

float AIActionWeaving::PlayerDistance() const
{
    IVehicle* player = FirstPlayer();
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    return body != nullptr && body->GetPosition() != nullptr ? bLength(*body->GetPosition() - Position()) : -1.0f;
}

void AIActionWeaving::UpdateWeaveDirection()
{
    WRoadNav* nav = Nav();
    if (nav == nullptr || !nav->IsValid())
        return;
    const bVector3 road = FlatUnit(nav->GetForward());
    fWeaveDirection = fBump ? road : TurnLevel(road, fWeaveAngle);
}

// ---- AIActionFlee ----

void AIActionFlee::Begin(float dt)
{
    AIActionRace::Begin(dt);
    fBump = true;
    fBumpTimer = kBumpTime;
    TurnAway();
}

void AIActionFlee::Weave(float distance, float dt)
{
    if (distance >= 0.0f && distance < kRange)
        fWeaveAngle = WeaveStep(fWeaveAngle, &fWeaveRate, FleeAmplitude(distance), 2.0f, dt);
    else
        fWeaveAngle = 0.0f;
}

void AIActionFlee::TurnAway()
{
    IVehicle* player = FirstPlayer();
    WRoadNav* nav = Nav();
    if (player == nullptr || nav == nullptr || !nav->IsValid() || player->GetSimable() == nullptr)
        return;
    IRigidBody* body = player->GetSimable()->GetRigidBody();
    if (body == nullptr || body->GetPosition() == nullptr)
        return;
    const bVector3 p = Position();
    const bVector3 q = *body->GetPosition();
    const bVector3 toPlayer = q - p;
    if (bLength(toPlayer) <= 8.0f)
        return;
    bVector3 theirs{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&theirs);
    const bVector3 f = Forward();
    IVehicleAI* ai = GetVehicleAI();
    const bool clear = ai != nullptr && !ai->IsLineBlocked(q);
    if (!clear || !(bDot(theirs, f) > 0.0f) || !(bDot(toPlayer, f) > 0.0f) || !(ForwardSpeed() > 10.0f) ||
        !(std::fabs(player->GetSpeed()) > 10.0f))
        return;
    // Already running away when the road where the car is runs that way; the navigator's own
    // point lies up to 175 m on, where a road that bends back (a dead end's turn) points away
    // while the car still drives towards the player.
    const bVector3 away = f * -1.0f;
    if (!(bDot(RoadDirectionAtCar(), away) < 0.0f))
        return;
    nav->PlaceAtPoint(p, away, false, 1.0f);
    nav->Advance(30.0f, away);
    fRerouteTimer = 0.0f;
}

void AIActionFlee::Update(float dt)
{
    AIActionRace::Update(dt);
    BumpStep(dt);
    const float distance = PlayerDistance();
    Weave(distance, dt);
    UpdateWeaveDirection();
    fRerouteTimer += dt;
    if (fRerouteTimer > kRerouteTime)
        TurnAway();
}

// ---- AIActionOutrun ----

void AIActionOutrun::Begin(float dt)
{
    AIActionRace::Begin(dt);
    fBump = true;
    fBumpTimer = kBumpTime;
    fWeaveAngle = 100.0f - bRandomFloat(200.0f);
    TurnRound();
}

void AIActionOutrun::Weave(float distance, float skill, float dt)
{
    if (distance >= 0.0f && distance < kRange)
        fWeaveAngle = WeaveStep(fWeaveAngle, &fWeaveRate, OutrunAmplitude(distance, skill), 1.0f, dt);
    else
        fWeaveAngle = 0.0f;
}

void AIActionOutrun::TurnRound()
{
    WRoadNav* nav = Nav();
    if (nav == nullptr || !nav->IsValid())
        return;
    // Against the way its navigator runs where the car is, not at the navigator's point: that
    // lies up to 175 m on, where a road that bends back points against the car's way anyway.
    const bVector3 f = Forward();
    if (!(bDot(f, RoadDirectionAtCar()) < 0.0f))
        return;
    nav->PlaceAtPoint(Position(), f, false, 1.0f);
    nav->Advance(kTurnRoundAdvance, f);
}

void AIActionOutrun::Update(float dt)
{
    AIActionRace::Update(dt);
    BumpStep(dt);
    const float distance = PlayerDistance();
    const IVehicleAI* ai = GetVehicleAI();
    Weave(distance, ai != nullptr ? ai->GetSkill().adjustedSkill : 0.0f, dt);
    UpdateWeaveDirection();
    TurnRound();
}

// ---- AIActionRaceHighway ----

void AIActionRaceHighway::Begin(float dt)
{
    fKeepDirection = false;
    AIActionRace::Begin(dt);
    // Nothing remembered yet: the way the car faces.
    if (IsZero(fDirection))
        fDirection = FlatUnit(Forward());
}

void AIActionRaceHighway::End(float dt)
{
    AIActionRace::End(dt);
    fReseed = true;
}

void AIActionRaceHighway::Update(float dt)
{
    AIActionRace::Update(dt);
    WRoadNav* nav = Nav();
    if (nav == nullptr || !nav->IsValid())
        return;
    if (nav->IsStuck()) {
        fKeepDirection = true;
        fReseed = true;
    }
    if (fReseed) {
        fReseed = false;
        nav->CancelPathSearch();
        nav->SetNavMode(GetNavMode());
        nav->PlaceAtPoint(Position(), fDirection, false, 1.0f);
    } else if (nav->GetNavMode() == kNavPath && nav->HasPath()) {
        // The way along the path's current entry.
        const bVector3 d = FlatUnit(nav->GetForward());
        if (!IsZero(d))
            fDirection = d;
    }
}

// ---- AIActionRaceChase ----

AIActionRaceChase::AIActionRaceChase(AIActionParams* params, const char* name, float score)
    : AIActionRaceDriving(params, name, score)
{
}

float AIActionRaceChase::AdvanceDistance(float limitSpeed) { return gAdvanceTable.GetValue(limitSpeed); }

float AIActionRaceChase::LeadDistance(float distance) { return kLead * (1.0f - bRamp(distance, 0.0f, kLeadRange)); }

float AIActionRaceChase::FollowSpeed(float limitSpeed, float targetSpeed, float along, float lateral,
                                     float headingDot, float maxSpeed)
{
    // g: how far the car runs ahead of its target along its heading. Behind the target (g < 0) it
    // drives faster than the target to close the gap; past it (g > 0) slower, to let it come up,
    // and a gap ahead of the target counts half in the distance weight.
    const float g = -along;
    float follow = targetSpeed - (g > 0.0f ? g * 0.2777778f : g * 0.5555556f);
    follow = std::min(std::max(follow, 2.777778f), std::max(maxSpeed, 2.777778f));
    const float h = g > 0.0f ? g * 0.5f : g;
    const float range = std::sqrt(h * h + (2.5f * lateral) * (2.5f * lateral));
    const float byHeading = std::clamp(headingDot + 0.5f, 0.0f, 1.0f);
    const float byDistance = std::clamp(1.0f - (range - 150.0f) / 150.0f, 0.0f, 1.0f);
    const float blended = limitSpeed + (follow - limitSpeed) * byHeading * byDistance;
    return std::min(blended, limitSpeed);
}

AITarget* AIActionRaceChase::GetAITarget()
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr ? ai->GetTarget() : nullptr;
}

bool AIActionRaceChase::IsFleeing()
{
    static const uint32_t kFleeGoal = UCrc32::HashString("AIGoalFleePursuit");
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr && ai->IsGoal(kFleeGoal);
}

bool AIActionRaceChase::IsPursued()
{
    IVehicleAI* ai = GetVehicleAI();
    IPursuit* pursuit = ai != nullptr ? ai->GetPursuit() : nullptr;
    AITarget* target = GetAITarget();
    if (pursuit != nullptr && target != nullptr && target->GetTargetVehicle() != nullptr &&
        pursuit->GetTarget() == target->GetTargetVehicle())
        return true;
    return IsFleeing();
}

bool AIActionRaceChase::AimsAhead()
{
    static const uint32_t kHeadOnRam = UCrc32::HashString("AIGoalHeadOnRam");
    if (!IsPursued())
        return true;
    IVehicleAI* ai = GetVehicleAI();
    const IPursuitAI* pursuit = FindOnActionVehicle<IPursuitAI>(*this);
    return !(ai != nullptr && ai->IsCop() && pursuit != nullptr && pursuit->GetSupportGoal() == kHeadOnRam);
}

// A chase starts wherever its navigator finds a road to plan along, off the road too: it is what
// drives a pursuing police car back towards the roads once its suspect is beyond the off-road
// chase's reach or out of its sight.
bool AIActionRaceChase::CanRun(float) { return FindsRoad(4); }

void AIActionRaceChase::Begin(float)
{
    BeginDriving(4, GetLaneOption());
    WRoadNav* nav = Nav();
    if (nav != nullptr)
        nav->SetBranchMode(0);
    fFleeing = IsFleeing();
    fPursued = IsPursued();
    if (fFleeing && nav != nullptr)
        nav->SetFollowRaceRoute(false);
}

void AIActionRaceChase::End(float) { EndDriving(GetLaneOption()); }

void AIActionRaceChase::PeriodicWork()
{
    if (fPursued)
        return;
    if (IVehicleAI* ai = GetVehicleAI())
        ai->ReacquireRoad(AdvanceDistance(fLimitSpeed), false, false);
}

bVector3 AIActionRaceChase::Plan(AITarget* target, bool* stop)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = Nav();
    const bVector3 p = Position();
    const bVector3 f = Forward();
    *stop = false;
    if (!fPursued) {
        IRaceStatus* race = Race();
        GRaceParameters* parameters = race != nullptr ? race->GetRaceParameters() : nullptr;
        if (parameters != nullptr && parameters->GetSpawnRestriction()) {
            if (target == nullptr || !target->IsValid())
                *stop = true;
            else
                *stop = UpdateRoute(target);
        }
        return bVector3{0.0f, 0.0f, 0.0f};
    }
    nav->SetLaneClass(GetLaneOption());
    if (nav->IsPathSearchPending())
        return fChasePoint - p;
    if (target == nullptr || !target->IsValid())
        return fChasePoint - p;
    ISimable* other = target->GetTargetVehicle();
    IVehicleAI* otherAI = other != nullptr ? FindOn<IVehicleAI>(other->GetOwner()) : nullptr;
    bool keep = false;
    if (fFleeing) {
        IVehicle* player = FirstPlayer();
        IRigidBody* body = player != nullptr && player->GetSimable() != nullptr ? player->GetSimable()->GetRigidBody()
                                                                               : nullptr;
        bVector3 P = target->GetPosition();
        bVector3 d{0.0f, 0.0f, 0.0f};
        if (body != nullptr && body->GetPosition() != nullptr) {
            P = *body->GetPosition();
            const bVector3 v = body->GetLinearVelocity() != nullptr ? *body->GetLinearVelocity() : bVector3{};
            if (bLength(v) >= 10.0f)
                d = v;
            else if (bLength(P - p) >= 0.00001f)
                d = bUnitOrZero(P - p);
            else
                d = bUnitOrZero(target->GetHeading());
        } else {
            bVector3 v{0.0f, 0.0f, 0.0f};
            if (other != nullptr && other->GetRigidBody() != nullptr && other->GetRigidBody()->GetLinearVelocity())
                v = *other->GetRigidBody()->GetLinearVelocity();
            d = bLength(v) >= 0.00001f ? bUnitOrZero(v) : bUnitOrZero(target->GetHeading());
        }
        if (bLength(P - p) > 50.0f)
            d = bUnitOrZero(P - p);
        const bVector3 point = P - d * kFleeDistance;
        const bool keepPrevious = bLength(fChasePoint - point) < kFleeKeep && bLength(fChasePoint - P) > kFleeKeepFar;
        if (!keepPrevious)
            fChasePoint = point;
    } else {
        if (otherAI != nullptr && otherAI->GetDriveToNav() != nullptr && nav->HasPath() &&
            nav->FindInPath(otherAI->GetDriveToNav()->GetSegment(), nullptr))
            keep = true;
        const float distance = target->GetDistance();
        if (AimsAhead() && otherAI != nullptr) {
            const float time = std::min(distance / std::max(std::fabs(ForwardSpeed()), 1.0f), 8.0f);
            const bVector3* ahead = otherAI->GetPointAhead(time, 8.0f);
            fChasePoint = ahead != nullptr ? *ahead : target->GetPosition();
        } else if (LeadsTarget()) {
            fChasePoint = target->GetPosition() + bUnitOrZero(target->GetHeading()) * LeadDistance(distance);
        } else {
            fChasePoint = target->GetPosition();
        }
    }
    if (!keep) {
        const bVector3 t = target->GetPosition() - p;
        nav->CancelPathSearch();
        if (nav->GetPathCount() > 0)
            nav->SetPath({});
        nav->SetLaneClass(GetLaneOption());
        nav->SetNavMode(4);
        if (ReplansOnSegment() && nav->IsValid())
            nav->PlaceOnSegmentAtPoint(nav->GetSegment(), p, t, false);
        else
            nav->PlaceAtPoint(p, f * 0.05f + t * 0.95f, true, 1.0f);
        nav->FindPathNow(fChasePoint, nullptr, nullptr);
        nav->Advance(kReplanAdvance, t);
    }
    (void)ai;
    return fChasePoint - p;
}

void AIActionRaceChase::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = Nav();
    if (ai == nullptr || nav == nullptr)
        return;
    const bool destroyed = Destroyed();
    fFleeing = IsFleeing();
    fPursued = IsPursued();
    AITarget* target = GetAITarget();
    bool stop = false;
    const bVector3 direction = Plan(target, &stop);
    // 4.
    const float w = AdvanceDistance(fLimitSpeed);
    if (!nav->IsValid())
        ai->ResetDriveToNav(2, false);
    ai->AdvanceDriveToNav(w, direction, false, !(fPursued && fFleeing));
    ai->SetAvoidRadius(w);
    float speed = UpdateSpeeds(dt);
    if (fPursued && !fFleeing && !LeadsTarget() && target != nullptr && target->IsValid()) {
        ISimable* other = target->GetTargetVehicle();
        IRigidBody* body = other != nullptr ? other->GetRigidBody() : nullptr;
        const bVector3 v = body != nullptr && body->GetLinearVelocity() != nullptr ? *body->GetLinearVelocity()
                                                                                 : bVector3{};
        const bVector3 f = FlatUnit(Forward());
        const bVector3 d = target->GetPosition() - Position();
        const float along = d.x * f.x + d.z * f.z;
        const float lateral = d.x * f.z - d.z * f.x;
        const float boost = ai->GetPursuit() != nullptr ? 1.1f : 1.0f;
        speed = FollowSpeed(fLimitSpeed, bLength(v), along, lateral, bDot(f, FlatUnit(target->GetHeading())),
                            fMaxSpeed * boost);
        fLimitSpeed = speed;
    }
    if (stop || destroyed)
        speed = 0.0f;
    // 5.
    bVector3 point = nav->GetPosition();
    if (!(fPursued && fFleeing))
        point = LookAheadPoint();
    ApplyCornering(&point, &speed);
    ai->SetDesiredSpeed(speed);
    UpdateNitrous(dt, fPursued || fFleeing);
    Apply(point, speed);
}
