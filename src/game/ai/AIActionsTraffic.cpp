#include "game/ai/AIActionsTraffic.h"

#include "game/ai/AIActionVehicle.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/data/public/IData.h"
#include "game/engine/Seam.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/catalogue/DamageEvents.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/vehicle/VehicleSoundMessages.h"
#include "game/world/WRoadNav.h"

#include <algorithm>
#include <cmath>

const uint32_t AIActionTraffic::kSpeedPort = UCrc32::Constant("AIAction");

namespace {

constexpr uint32_t kTractorClass = UCrc32::Constant("TRACTOR");
// The headlights among the vehicle's light bits: the flag read before flashing them.
constexpr uint32_t kTrafficHeadlights = 0x0007u;
// The event queue the flash goes to.
constexpr int kTrafficEventQueue = 0;
// The drive-request bits: steering and throttle; pattern driving.
constexpr uint32_t kTrafficDriveLanes = 3u;
constexpr uint32_t kTrafficDrivePattern = 8u;

template <class T>
AIAction* MakeTrafficAction(AIActionParams* params)
{
    return new T(params);
}

AIAction::Factory::Prototype gAIActionTrafficPrototype{"AIActionTraffic", &MakeTrafficAction<AIActionTraffic>};
AIAction::Factory::Prototype gAIActionInvestigatePrototype{"AIActionInvestigate",
                                                          &MakeTrafficAction<AIActionInvestigate>};
AIAction::Factory::Prototype gAIActionTrafficHighwayPrototype{"AIActionTrafficHighway",
                                                             &MakeTrafficAction<AIActionTrafficHighway>};
AIAction::Factory::Prototype gAIActionTrafficPanicPrototype{"AIActionTrafficPanic",
                                                           &MakeTrafficAction<AIActionTrafficPanic>};

float TrafficFlatDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.z * b.z; }

bVector3 TrafficUnitFlat(const bVector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.z * v.z);
    return l > 1e-6f ? bVector3{v.x / l, 0.0f, v.z / l} : bVector3{0.0f, 0.0f, 0.0f};
}

// The way of the road (unit, on the ground) at the cookie the navigator's obstacle report names;
// zero when it names none.
bVector3 ReportedWay(const WRoadNav& nav, const WRoadNav::ObstacleAhead& ob)
{
    const WRoadCookieTrail* trail = nav.GetCookieTrail();
    if (trail == nullptr || ob.cookie < 0 || ob.cookie >= nav.GetCookieCount())
        return bVector3{0.0f, 0.0f, 0.0f};
    const WRoadCookie& c = trail->At(ob.cookie);
    return TrafficUnitFlat(bVector3{c.forward[0], 0.0f, c.forward[1]});
}

// The player's car: the first human vehicle.
IVehicle* TrafficPlayer() { return VehicleList::First(VEHICLE_LIST_HUMANS); }

bVector3 TrafficVelocityOf(IVehicle* vehicle)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    const bVector3* v = body != nullptr ? body->GetLinearVelocity() : nullptr;
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

bool TrafficPositionOf(IVehicle* vehicle, bVector3* out)
{
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
    if (p == nullptr)
        return false;
    *out = *p;
    return true;
}

// An event (race or mission) runs.
bool TrafficEventRuns()
{
    int32_t value = 0;
    return Seam<IData>::Get().GetInt(kValueEventInProgress, &value) && value != 0;
}

float TrafficSpeedOf(int kind)
{
    const ITrafficMgr* manager = ITrafficMgr::Instance();
    return manager != nullptr ? manager->GetTrafficSpeed(kind) : 0.0f;
}

} // namespace

// ---- AIActionTraffic ----

AIActionTraffic::AIActionTraffic(AIActionParams* params, const char* name, float score)
    : AIAction(params, name, score), fProbe(std::make_unique<WRoadNav>())
{
    bIdentityMatrix(&fDriveMatrix);
    ISimable* owner = GetOwnerSimable();
    if (owner != nullptr)
        fListening = Sim::Collision::AddSimableListener(this, owner, name);
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    fBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
    if (IVehicle* vehicle = GetVehicle()) {
        fIsCop = vehicle->GetDriverClass() == IVehicle::kDriverCop;
        fIsTractor = vehicle->GetVehicleClass() == kTractorClass;
    }
    const uint32_t handle = owner != nullptr ? uint32_t(owner->GetHandle()) : 0u;
    fSpeedHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &AIActionTraffic::OnSetTrafficSpeed, MSetTrafficSpeed::kType, handle),
        kSpeedPort);
    ResetTraffic();
}

AIActionTraffic::~AIActionTraffic()
{
    Sim::Collision::RemoveListenerAll(this);
    Pellian::Handler::Unregister(&fSpeedHandler);
}

void AIActionTraffic::OnSetTrafficSpeed(const Pellian::Message& message)
{
    if (message.size < sizeof(MSetTrafficSpeed))
        return;
    ISimable* owner = GetOwnerSimable();
    if (owner == nullptr || message.FilterWord() != uint32_t(owner->GetHandle()))
        return;
    const auto& speed = reinterpret_cast<const MSetTrafficSpeed&>(message);
    fSpeedLocked = speed.fLock != 0;
}

void AIActionTraffic::Announce() const
{
    ISimable* owner = GetOwnerSimable();
    MNotifyAIVehicleAction message(owner != nullptr ? uint32_t(owner->GetHandle()) : 0u, uint32_t(fState));
    Pellian::PortMessage::SendNow(&message, kAIActionTrafficPort);
}

void AIActionTraffic::SetState(int state)
{
    fState = state;
    if (state != kGoAround)
        fAroundValid = false;
    Announce();
}

float AIActionTraffic::Mass() const { return fBody != nullptr ? fBody->GetMass() : 0.0f; }

float AIActionTraffic::BodySpeed() const
{
    const bVector3 v = BodyVelocity();
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

bVector3 AIActionTraffic::BodyPosition() const
{
    const bVector3* p = fBody != nullptr ? fBody->GetPosition() : nullptr;
    return p != nullptr ? *p : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIActionTraffic::BodyVelocity() const
{
    const bVector3* v = fBody != nullptr ? fBody->GetLinearVelocity() : nullptr;
    return v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIActionTraffic::BodyForward() const
{
    bVector3 f{0.0f, 0.0f, 0.0f};
    if (fBody != nullptr)
        fBody->GetForwardVector(&f);
    return f;
}

bool AIActionTraffic::OnHighway() const
{
    const IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr && ai->IsInZone();
}

float AIActionTraffic::ObstacleGap() const
{
    IVehicleAI* ai = GetVehicleAI();
    const WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr || !nav->HasObstacleAhead())
        return 1000.0f;
    const WRoadNav::ObstacleAhead& ob = nav->GetObstacleAhead();
    bVector3 half{0.0f, 0.0f, 0.0f};
    if (fBody != nullptr)
        fBody->GetDimensions(&half);
    // The distance between the middles less the obstacle's radius (its half extent across the
    // road) and the car's own (its half width: the body answers half extents).
    const bVector3 d = ob.position - BodyPosition();
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - ob.radius - std::fabs(half.x);
}

bool AIActionTraffic::TrackGoneRound(const bVector3& position, float reach, float radius, const bVector3& way)
{
    const bVector3 d = position - fAroundPosition;
    if (fAroundValid && d.x * d.x + d.z * d.z > 1.0f)
        return false;
    if (!(fAroundForward.x * fAroundForward.x + fAroundForward.z * fAroundForward.z > 0.0f))
        return false;
    fAroundValid = true;
    fAroundPosition = position;
    fAroundWay = fAroundForward;
    fAroundReach = reach;
    // A car standing round a square corner from where the car stood in line (the road at the
    // cookie it lies by turns by more than 45 degrees from the car's way then) is passed along the
    // new street, where its reach is the larger of its extents along and across the old one.
    if ((way.x != 0.0f || way.z != 0.0f) && TrafficFlatDot(way, fAroundForward) < 0.7071f) {
        fAroundWay = way;
        fAroundReach = std::max(radius, reach);
    }
    return true;
}

bool AIActionTraffic::StillPassing() const
{
    if (!fAroundValid)
        return false;
    bVector3 half{0.0f, 0.0f, 0.0f};
    if (fBody != nullptr)
        fBody->GetDimensions(&half);
    // Beside it: from where their lengths start to overlap to a metre past its front.
    const float reach = std::fabs(half.z) + fAroundReach;
    const float along = TrafficFlatDot(BodyPosition() - fAroundPosition, fAroundWay);
    return along > -reach && along < reach + 1.0f;
}

AITarget* AIActionTraffic::GetTarget()
{
    IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr ? ai->GetTarget() : nullptr;
}

void AIActionTraffic::ResetTraffic()
{
    fStateTime = 0.0f;
    fAccelStart = false;
    fSpeedOffset = 0.0f;
    fWaitTime = 0.0f;
    fStopDistance = kStopDistance;
    fObstacleSpeed = 0.0f;
    fAroundValid = false;
    fPreviousState = kStopped;
    SetState(kCruise);
    fLastDesiredSpeed = 0.0f;
    fDesiredSpeed = GetDesiredSpeed();
}

bool AIActionTraffic::CanRun(float)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr || GetVehicle() == nullptr || fInput == nullptr || fBody == nullptr || ai->HasPattern())
        return false;
    if (fIsCop && ai->GetPursuit() != nullptr)
        return false;
    fProbe->SetNavMode(kNavTraffic);
    fProbe->PlaceAtPoint(BodyPosition(), BodyForward(), false, 1.0f);
    return fProbe->IsValid();
}

bool AIActionTraffic::IsFinished() const
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return true;
    if (fIsCop && ai->GetPursuit() != nullptr)
        return true;
    return ai->HasPattern() || ai->HasLostPart();
}

void AIActionTraffic::Notify(uint32_t)
{
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    ISimable* owner = GetOwnerSimable();
    fBody = owner != nullptr ? owner->GetRigidBody() : nullptr;
}

void AIActionTraffic::Begin(float)
{
    ResetTraffic();
    IVehicleAI* ai = GetVehicleAI();
    if (WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr) {
        nav->CancelPathSearch();
        nav->SetPath({});
        nav->SetNavMode(kNavTraffic);
        nav->SetCookieTrail(true);
        nav->ResetCookieTrail();
    }
    if (ai != nullptr)
        ai->ResetDriveToNav(2, false);
    CheckRoadDirection();
    UpdateDriveTarget(kLookAhead);
    const float mass = Mass();
    if (fIsCop) {
        fSpeedOffset = 0.0f;
        fMayOvertake = false;
    } else {
        fSpeedOffset = bRandomFloat(1.5f) - (mass > kTruckMass ? 1.5f : 0.0f);
        fMayOvertake = mass < kTruckMass && bRandomFloat(1.0f) < 0.7f;
    }
    // A tractor's trailer reports its collisions to this action too.
    if (fIsTractor && !fTrailerListening)
        if (IArticulatedVehicle* articulated = FindOnActionVehicle<IArticulatedVehicle>(*this))
            if (IVehicle* trailer = articulated->GetTrailer())
                if (ISimable* simable = trailer->GetSimable())
                    fTrailerListening = Sim::Collision::AddSimableListener(this, simable, "MyArticulation");
}

void AIActionTraffic::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    if (ai == nullptr)
        return;
    // 1.
    const float lookAhead = BodySpeed() * dt + kLookAhead;
    ai->SetAvoidRadius(lookAhead);
    UpdateDriveTarget(lookAhead);
    // 2.
    const int next = DecideState(dt);
    fPreviousState = fState;
    SetState(fSpeedLocked ? int(kCruise) : next);
    // 3. - 4.
    ai->SetDesiredSpeed(StateSpeed(dt));
    bVector3 point{fDriveMatrix.v3.x, fDriveMatrix.v3.y, fDriveMatrix.v3.z};
    // Simple physics moves the car straight at this point on every tick until the next think: a
    // corner of the corridor that lies nearer ahead than the car gets by then (with a metre to
    // spare) would be passed, and the car moved back to it, turned round to face where it came
    // from. The car keeps the corner's direction instead, with the point moved on along it past
    // where the car gets by the next think. The navigator's point lies far round the bend: driven
    // at straight, it takes the car across the inside of the corner, off its lane and the road.
    // A corner abeam or behind the car leaves no direction to keep: the car drives at the
    // navigator's point.
    if (ai->IsSimplePhysics())
        if (const WRoadNav* nav = ai->GetDriveToNav(); nav != nullptr && nav->IsValid() && nav->IsCornering()) {
            const bVector3 toCorner = point - BodyPosition();
            const float along = TrafficFlatDot(toCorner, TrafficUnitFlat(BodyForward()));
            const float reach = BodySpeed() * dt + 1.0f;
            if (along < reach) {
                if (along > 0.25f) {
                    const float stretch = (reach + 1.0f) / along;
                    point = BodyPosition() + bVector3{toCorner.x * stretch, toCorner.y, toCorner.z * stretch};
                } else {
                    point = nav->GetPosition();
                }
            }
        }
    ai->SetDriveToPoint(point);
    // 5. The give-way request lasts one think.
    if (AITargetState* ts = ai->GetTargetState()) {
        ts->active = false;
        ts->previousEnabled = ts->enabled;
        ts->enabled = false;
    }
    // 6.
    ai->SetDriveFlags(kTrafficDriveLanes);
}

void AIActionTraffic::BuildDriveMatrix(const WRoadNav& nav, const bVector3& point)
{
    const bVector3& heading = nav.GetForward();
    if (heading.x * heading.x + heading.y * heading.y + heading.z * heading.z >= 1e-12f)
        Sim::BuildOrientedFrame(&fDriveMatrix, heading, nullptr);
    else
        bIdentityMatrix(&fDriveMatrix);
    fDriveMatrix.v3 = bVector4{point.x, point.y, point.z, 1.0f};
}

void AIActionTraffic::UpdateDriveTarget(float lookAhead)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr)
        return;
    const bVector3 p = BodyPosition();
    if (!nav->IsDeadEnd()) {
        if (nav->IsValid()) {
            const bVector3 f = TrafficUnitFlat(nav->GetForward());
            const float d = TrafficFlatDot(nav->GetPosition() - p, f);
            if (d < lookAhead) {
                AITarget* target = GetTarget();
                const bVector3 heading = target != nullptr && target->IsValid() ? target->GetPosition() - nav->GetPosition() : f;
                nav->Advance(lookAhead - d, heading);
            }
        }
    } else if (fIsCop && ai->GetPursuit() != nullptr) {
        const bVector3 forward = BodyForward();
        nav->SetNavMode(kNavTraffic);
        nav->PlaceAtPoint(p, forward, false, 1.0f);
        nav->Advance(lookAhead, forward);
    }
    if (!nav->IsValid())
        return;
    nav->UpdateCorridor(true, false);
    BuildDriveMatrix(*nav, nav->GetSteeringTarget());
}

void AIActionTraffic::ChangeLaneMode(int mode)
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav != nullptr && nav->SetLaneMode(mode))
        ReplanLanes();
}

void AIActionTraffic::ReplanLanes()
{
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr)
        return;
    // Re-planned from the segment under the car: the trail's cookie at the car, else the
    // navigator's own segment.
    int segment = nav->GetSegment();
    if (const WRoadCookieTrail* trail = nav->GetCookieTrail(); trail != nullptr && trail->count > 0)
        segment = trail->At(std::clamp(nav->GetCurrentCookie(), 0, trail->count - 1)).segment & 0x7FFF;
    nav->ReplanLanes(segment, BodyPosition(), BodyForward());
    // The car's heading picks the way along the segment, but a one-way segment is only ever
    // driven its own way: a car turned about (swung round at a junction's corner, spun by a hit)
    // is re-planned along the street's way, never sent up it against the oncoming traffic.
    if (nav->IsAgainstOneWay())
        nav->ReplanLanes(segment, BodyPosition(), BodyForward() * -1.0f);
    UpdateDriveTarget(kLookAhead);
}

float AIActionTraffic::GetDesiredSpeed()
{
    IVehicleAI* ai = GetVehicleAI();
    IVehicle* player = TrafficPlayer();
    if (ai == nullptr || !ai->IsInZone() || player == nullptr)
        return TrafficSpeedOf(0) + fSpeedOffset;
    const int kind = TrafficFlatDot(TrafficVelocityOf(player), BodyVelocity()) < 0.0f ? 2 : 1;
    float s = TrafficSpeedOf(kind);
    const WRoadNav* nav = ai->GetDriveToNav();
    if (nav != nullptr && nav->HasObstacleAhead()) {
        const WRoadNav::ObstacleAhead& ob = nav->GetObstacleAhead();
        const float speed = std::sqrt(ob.velocity.x * ob.velocity.x + ob.velocity.z * ob.velocity.z);
        if ((ob.stationary || speed < 10.0f) && fState != kGoAround)
            return 0.0f;
        s -= 2.0f;
    }
    if (nav != nullptr && nav->IsValid())
        s -= kLaneSpeedStep * float(nav->GetLaneFromFirst());
    return s + fSpeedOffset;
}

float AIActionTraffic::CurveSpeed()
{
    if (OnHighway())
        return GetDesiredSpeed();
    const float a = 9.8f * (fIsCop ? 0.2f : 0.2f / std::max(Mass() * 0.0005f, 1e-3f));
    const float v = GetDesiredSpeed();
    if (!(v > 0.0f))
        return 0.0f;
    return std::sqrt(a / std::max(a / (v * v), std::fabs(fCurvature)));
}

float AIActionTraffic::Braking(float v, float gap, float dt) const
{
    const float step = std::max(dt, 1e-3f);
    const float e = gap - v * step - 3.0f;
    if (e <= 0.0f)
        return -(v + 1.0f) / step;
    return -0.5f * (Mass() * 0.0005f) * v * v / e;
}

float AIActionTraffic::StateSpeed(float dt)
{
    fStateTime = fState == fPreviousState ? fStateTime + dt : 0.0f;
    fLastDesiredSpeed = fDesiredSpeed;
    IVehicleAI* ai = GetVehicleAI();
    const WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    const bool obstacle = nav != nullptr && nav->HasObstacleAhead();
    switch (fState) {
    case kStopped:
        if (fPreviousState != kStopped && obstacle)
            fStopDistance = std::min(ObstacleGap() + kStopMargin, kStopDistance);
        fDesiredSpeed = 0.0f;
        break;
    case kCruise:
        fDesiredSpeed = GetDesiredSpeed();
        break;
    case kCurve:
        fDesiredSpeed = CurveSpeed();
        break;
    case kChangeLane:
        ChangeLaneMode(1);
        fDesiredSpeed = CurveSpeed();
        break;
    case kFollow: {
        ChangeLaneMode(0);
        const float v = BodySpeed();
        float next;
        const WRoadNav::ObstacleAhead* ob = obstacle ? &nav->GetObstacleAhead() : nullptr;
        if (OnHighway() && ob != nullptr && ob->kind == WRoadNav::kObstacleVehicle && !ob->stationary &&
            fObstacleSpeed > 10.0f)
            next = std::max(v, fObstacleSpeed - 1.0f);
        else
            next = v + dt * Braking(v, ObstacleGap(), dt);
        fDesiredSpeed = std::max(0.0f, std::min({next, CurveSpeed(), v}));
        break;
    }
    case kGoAround:
        ChangeLaneMode(2);
        fDesiredSpeed = CurveSpeed();
        if (ai != nullptr)
            ai->SetLaneSignal(0);
        break;
    default:
        break;
    }
    // The acceleration limit: from a stop the car pulls away from the last request, else from its
    // speed; a police car, or a car asked to give way, is not limited.
    float e = BodySpeed();
    if (fAccelStart || (fPreviousState == kStopped && fState != kStopped && fDesiredSpeed > 0.0f)) {
        e = fLastDesiredSpeed;
        fAccelStart = fLastDesiredSpeed < 3.0f;
    }
    const AITargetState* ts = ai != nullptr ? ai->GetTargetState() : nullptr;
    const bool yielding = ts != nullptr && ts->enabled && !ts->active;
    if (!fIsCop && !yielding) {
        fDesiredSpeed = std::min(fDesiredSpeed, e + 2.0f * dt);
        if (fState == kCruise || fState == kCurve)
            fDesiredSpeed = std::max(fDesiredSpeed, OnHighway() ? kHighwayFloorSpeed : kCityFloorSpeed);
    }
    return fDesiredSpeed;
}

int AIActionTraffic::DecideState(float dt)
{
    // 1.
    if (fSpeedLocked)
        return fState;
    IVehicleAI* ai = GetVehicleAI();
    WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (nav == nullptr || !nav->IsValid() || (fState == kStopped && fStateTime < kMinStopTime))
        return kStopped;
    const bool obstacle = nav->HasObstacleAhead();
    const WRoadNav::ObstacleAhead& ob = nav->GetObstacleAhead();
    const bool event = TrafficEventRuns();
    // 2.
    fWaitTime = obstacle && ob.stationary && !event ? fWaitTime + dt : 0.0f;
    const bool highway = OnHighway();
    const bVector3 position = BodyPosition();
    const bVector3 velocity = BodyVelocity();
    const bVector3 forward = BodyForward();
    IVehicle* player = TrafficPlayer();
    bVector3 playerPosition{0.0f, 0.0f, 0.0f};
    const bool playerPlaced = TrafficPositionOf(player, &playerPosition);
    const bVector3 playerVelocity = TrafficVelocityOf(player);
    IVehicleAI* playerAI = player != nullptr ? player->GetVehicleAI() : nullptr;
    WRoadNav* playerNav = playerAI != nullptr ? playerAI->GetDriveToNav() : nullptr;
    // 3. Flashing the headlights at an oncoming player on the same road.
    if (playerNav != nullptr && highway)
        if (IVehicle* vehicle = GetVehicle(); vehicle != nullptr && vehicle->TestLightFlags(kTrafficHeadlights) &&
                                              TrafficFlatDot(velocity, playerVelocity) < 0.0f &&
                                              playerNav->IsPointOnRoute(nav->GetPosition(), 0.0f))
            if (ISimable* owner = GetOwnerSimable())
                EventSys::Post<EFlashHeadlights>(kTrafficEventQueue, owner->GetHandle());
    const float gap = obstacle ? ObstacleGap() : 1000.0f;
    const float obstacleAlong = obstacle ? TrafficFlatDot(ob.velocity, forward) : 0.0f;
    // 4. A car that has waited longer than the go-around time by the time it stops still stays
    // stopped behind a stationary obstacle (following it at no speed would stop it again and
    // restart its stop time, so it would never go round).
    if (fState == kStopped) {
        if (fStateTime > kGoAroundWait && !fIsCop) {
            // Standing in line behind what it goes round: the way along the road.
            fAroundForward = TrafficUnitFlat(forward);
            return kGoAround;
        }
        if (obstacle && (fWaitTime <= kGoAroundWait || ob.stationary) && (gap < fStopDistance || obstacleAlong < 5.0f))
            return kStopped;
    } else if (fDesiredSpeed == 0.0f) {
        return kStopped;
    }
    // 5.
    fCurvature = nav->GetSteeringCurvature(position, velocity);
    // 6. Asked to give way by a car behind, away from the player: keep to the lane, and pass on
    // the left when there is room, else slow for the curve.
    if (const AITargetState* ts = ai->GetTargetState();
        !fIsCop && !fIsTractor && ts != nullptr && ts->enabled && !ts->active &&
        (!playerPlaced || Sim::DistanceSquared(playerPosition, position) > 2500.0f)) {
        if (nav->SetLaneMode(0) || !ts->previousEnabled)
            ReplanLanes();
        return nav->IsLaneClearAhead(-1, 15.0f) ? kCruise : kCurve;
    }
    // 7.
    if (nav->GetCookieCount() > 0 && obstacle) {
        fObstacleSpeed = obstacleAlong;
        const float closing = BodySpeed() - fObstacleSpeed;
        if (highway && fObstacleSpeed > 15.0f) {
            if (closing > 10.0f * std::clamp(1.0f - (55.0f - gap) / 40.0f, 0.0f, 1.0f))
                return kFollow;
        } else if (closing >= 0.0f) {
            if (fMayOvertake && (highway || !event) && fObstacleSpeed < -7.0f && BodySpeed() > 8.0f)
                return kChangeLane;
            // Going round, the object gone round stays reported until the car draws level with
            // it, where the room beside it is the corridor's clearance, below 0.6 m: that object
            // keeps the car going round.
            if (fState == kGoAround &&
                ((ob.stationary && TrackGoneRound(ob.position, ob.reach, ob.radius, ReportedWay(*nav, ob))) || gap > 0.6f))
                return kGoAround;
            if (TrafficFlatDot(velocity, forward) < 0.0f)
                return kStopped;
            return kFollow;
        }
    }
    // 8. Out of the way of a player coming up the highway against the car's direction.
    if (fMayOvertake && highway && playerNav != nullptr && playerPlaced &&
        playerNav->IsPointOnRoute(nav->GetPosition(), 0.0f) && TrafficFlatDot(playerVelocity, forward) < 0.0f &&
        Sim::DistanceSquared(playerPosition, position) < 120.0f * 120.0f)
        return kChangeLane;
    // A car going round keeps going round until it is past the object: back in its lane beside
    // the object, it would run into it.
    if (fState == kGoAround && StillPassing())
        return kGoAround;
    // 9. - 10.
    ChangeLaneMode(0);
    return std::fabs(fCurvature) > 0.001f ? kCurve : kCruise;
}

void AIActionTraffic::OnCollision(const Sim::Collision::Info& collision)
{
    if (fIsCop || collision.Kind() != 1)
        return;
    ISimable* own = GetOwnerSimable();
    IVehicle* vehicle = GetVehicle();
    IVehicleAI* ai = GetVehicleAI();
    if (own == nullptr || vehicle == nullptr || ai == nullptr)
        return;
    ISimable* trailer = nullptr;
    if (IArticulatedVehicle* articulated = FindOnActionVehicle<IArticulatedVehicle>(*this))
        if (IVehicle* t = articulated->GetTrailer())
            trailer = t->GetSimable();
    for (HSIMABLE handle : {collision.body1, collision.body2}) {
        ISimable* body = handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr;
        if (body == nullptr || body == own || body == trailer)
            continue;
        if (Sim::DistanceToFocus(collision.contactPoint) >= kHitFocusRange)
            continue;
        IVehicle* other = FindSibling<IVehicle>(body);
        if (other == nullptr)
            continue;
        const float v = vehicle->GetSpeed();
        const float w = std::fabs(other->GetSpeed());
        const int driver = other->GetDriverClass();
        IVehicleAI* otherAI = other->GetVehicleAI();
        const bool racingDriver = driver == IVehicle::kDriverHuman || driver == IVehicle::kDriverCop ||
                                  driver == IVehicle::kDriverRacer;
        // 1. An intact civilian car nudging a moving car: it stops for one ahead and nothing more.
        if (!racingDriver && (otherAI == nullptr || !otherAI->HasLostPart()) && v >= kHitSpeed) {
            bVector3 there{0.0f, 0.0f, 0.0f};
            if (driver == IVehicle::kDriverTraffic && TrafficPositionOf(other, &there) &&
                TrafficFlatDot(there - BodyPosition(), BodyForward()) > 0.0f)
                SetState(kStopped);
            continue;
        }
        // 2. A moving car shrugs off a hit close to its own speed or by a slow vehicle.
        if (v >= kHitSpeed && (std::fabs(v - w) <= kHitSpeedDifference || w <= kHitOtherSpeed))
            continue;
        ai->SetLostPart(true);
    }
}

// ---- AIActionTrafficHighway ----

AIActionTrafficHighway::AIActionTrafficHighway(AIActionParams* params)
    : AIAction(params, "AIActionTrafficHighway", kScore)
{
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
}

bool AIActionTrafficHighway::CanRun(float)
{
    const IVehicleAI* ai = GetVehicleAI();
    return ai != nullptr && fInput != nullptr && ai->HasPattern() && !ai->HasLostPart();
}

bool AIActionTrafficHighway::IsFinished() const
{
    const IVehicleAI* ai = GetVehicleAI();
    return ai == nullptr || !ai->HasPattern() || ai->HasLostPart();
}

void AIActionTrafficHighway::Begin(float)
{
    if (fInput == nullptr)
        return;
    fInput->SetControlGas(1.0f);
    fInput->SetControlBrake(0.0f);
    fInput->SetControlSteering(0.0f);
    fInput->SetControlHandBrake(0.0f);
}

void AIActionTrafficHighway::Update(float)
{
    if (IVehicleAI* ai = GetVehicleAI())
        ai->SetDriveFlags(kTrafficDrivePattern);
}

void AIActionTrafficHighway::Notify(uint32_t) { fInput = FindOnActionVehicle<IVehicleInput>(*this); }

// ---- AIActionTrafficPanic ----

AIActionTrafficPanic::AIActionTrafficPanic(AIActionParams* params) : AIAction(params, "AIActionTrafficPanic", kScore)
{
    if (ISimable* owner = GetOwnerSimable())
        fListening = Sim::Collision::AddSimableListener(this, owner, "AIActionTrafficPanic");
    fPanicVehicle = GetVehicle();
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    fCollisionBody = FindOnActionVehicle<ICollisionBody>(*this);
}

AIActionTrafficPanic::~AIActionTrafficPanic() { Sim::Collision::RemoveListenerAll(this); }

float AIActionTrafficPanic::Mass() const
{
    ISimable* owner = GetOwnerSimable();
    IRigidBody* body = owner != nullptr ? owner->GetRigidBody() : nullptr;
    return body != nullptr ? body->GetMass() : 0.0f;
}

bool AIActionTrafficPanic::CanRun(float)
{
    const IVehicleAI* ai = GetVehicleAI();
    return fPanicVehicle != nullptr && fInput != nullptr && fCollisionBody != nullptr && ai != nullptr &&
           fCollisionBody->IsInWorld() && ai->HasLostPart();
}

void AIActionTrafficPanic::Begin(float)
{
    if (fInput != nullptr) {
        fInput->SetControlGas(0.0f);
        fInput->SetControlBrake(0.0f);
        fInput->SetControlHandBrake(0.0f);
    }
    if (IVehicleAI* ai = GetVehicleAI()) {
        ai->SetLaneSignal(0);
        ai->LeavePattern(true);
    }
    fSwerveTime = Mass() > AIActionTraffic::kTruckMass ? kTruckSwerveTime : 1.0f + bRandomFloat(2.0f);
    fSignal = bRandomFloat(1.0f) < 0.3f;
}

void AIActionTrafficPanic::Update(float dt)
{
    IVehicleAI* ai = GetVehicleAI();
    if (fPanicVehicle == nullptr || fInput == nullptr || ai == nullptr)
        return;
    const float s = std::fabs(fPanicVehicle->GetSpeed());
    const float mass = Mass();
    const bool light = mass < AIActionTraffic::kTruckMass;
    if (s < kSwerveStopSpeed) {
        fSwerveTime = 0.0f;
    } else if (fSteerTimer <= 0.0f) {
        float steering = 0.0f;
        if (light) {
            const float amount = 0.2f + bRandomFloat(0.6f);
            steering = bRandomFloat(1.0f) < 0.5f ? -amount : amount;
        }
        fInput->SetControlSteering(steering);
        fSteerTimer = 0.3f + bRandomFloat(0.3f);
    }
    fSteerTimer -= dt;
    fSwerveTime -= dt;
    if (fSwerveTime <= 0.0f && ai->HasLostPart()) {
        ai->SetLaneSignal(fSignal ? 3 : 0);
        fInput->SetControlSteering(0.0f);
        fInput->SetControlHandBrake(0.0f);
        const float brake = fInput->GetControlBrake();
        const bool ease = light && s < kEaseSpeed && Sim::GetTime() - fLastHitTime < kEaseTime;
        fInput->SetControlBrake(ease ? std::max(brake - dt, 0.0f) : std::min(brake + dt, 1.0f));
        fInput->SetControlGas(0.0f);
    }
}

void AIActionTrafficPanic::Notify(uint32_t)
{
    fPanicVehicle = GetVehicle();
    fInput = FindOnActionVehicle<IVehicleInput>(*this);
    fCollisionBody = FindOnActionVehicle<ICollisionBody>(*this);
}

void AIActionTrafficPanic::OnCollision(const Sim::Collision::Info& collision)
{
    if (collision.Kind() != 1)
        return;
    ISimable* own = GetOwnerSimable();
    for (HSIMABLE handle : {collision.body1, collision.body2}) {
        ISimable* body = handle != 0 ? UCOM::FindObjectByHandle(handle) : nullptr;
        if (body != nullptr && body != own && body->GetEntity() != nullptr)
            fLastHitTime = Sim::GetTime();
    }
}
