#include "game/ai/AIVehicle.h"

#include "game/ai/AIGoal.h"
#include "game/ai/AIAction.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/AIMover.h"
#include "game/ai/AIRoadFinder.h"
#include "game/ai/AISystem.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AITuning.h"
#include "game/ai/ITrafficPattern.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimAttachable.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/physics/BehaviorSpecs.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleParams.h"
#include "game/vehicle/DrivetrainTables.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <limits>

const uint32_t AIVehicle::kCheckSimplePhysicsType = UCrc32::Constant("MCheckSimplePhysics");
const uint32_t AIVehicle::kPort = UCrc32::Constant("AIVehicle");

namespace {

UCOM::Object* AIVehicleTable(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

float gThinkOffsets[3] = {0.0f, 0.0f, 0.0f};


constexpr uint32_t kClassChopperName = UCrc32::Constant("CHOPPER");

} // namespace

float AIVehicle::NextThinkOffset(Family family)
{
    static constexpr float kSteps[3] = {kPerpetratorRate, kPursuitRate, kTrafficRate};
    const int f = int(family);
    const float used = gThinkOffsets[f];
    float next = used + kSteps[f];
    if (family == Family::kPerpetrator ? next > 1.0f : next >= 1.0f)
        next = 0.0f;
    gThinkOffsets[f] = next;
    return used;
}

void AIVehicle::ResetThinkOffsets() { gThinkOffsets[0] = gThinkOffsets[1] = gThinkOffsets[2] = 0.0f; }

AIVehicle::AIVehicle(const BehaviorParams& params, float rate, float offset, size_t interfaceCount)
    : VehicleBehavior(params, 3 + interfaceCount), IVehicleAI(AIVehicleTable(params.owner)),
      IVehicleInput(AIVehicleTable(params.owner)), IAvoidableAI(AIVehicleTable(params.owner)),
      AIAvoidable(GetOwnerSimable()), fCache(this)
{
    // 3. Initial values (the members' own); the timed tests start 100 s in the past.
    const float now = Sim::GetTime();
    fPathTestTime = fRoadSearchTime = fRoadUpdateTime = now - 100.0f;
    // 4.
    fCache.Refresh();
    // 5.
    fRoadNav = new WRoadNav;
    fRoadNavAhead = new WRoadNav;
    fProbeNav = new WRoadNav;
    // Their cookie trails are made now (switched off again), so switching cookies on later in a
    // think allocates nothing.
    for (WRoadNav* nav : {fRoadNav, fRoadNavAhead, fProbeNav}) {
        nav->SetCookieTrail(true);
        nav->SetCookieTrail(false);
    }
    // 6.
    fMessageHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &AIVehicle::OnCheckSimplePhysics, kCheckSimplePhysicsType,
                                    GetOwnerSimable() != nullptr ? uint32_t(GetOwnerSimable()->GetHandle()) : 0u),
        kPort);
    // 7.
    ReadPerformance();
    // 8. The AI tuning record.
    if (IVehicle* vehicle = VehicleBehavior::GetVehicle())
        fTuning = new AITuning(AITuningReferenceOf(vehicle->GetAttributes()), this);
    // 9. - 11.
    fDriveToNav = new WRoadNav;
    fDriveToNav->SetCookieTrail(false);
    SetDriveToPoint(BodyPosition());
    ConfigureDriveToNav();
    // 12.
    fTarget = new AITarget(GetOwnerSimable());
    // 13.
    if (IVehicle* vehicle = VehicleBehavior::GetVehicle()) {
        const int32_t kind = AISteeringKindOf(vehicle->GetAttributes());
        fSteeringExponent = kind == 1 || kind == 2 ? 0.1f : 0.9f;
    }
    // 14.
    ResetState();
    // 15. Per tick, told the time since the last run.
    fThinkTask = Sim::Object::AddTask(kThinkPhase, rate, offset, Sim::TASK_PER_TICK);
}

AIVehicle::~AIVehicle()
{
    LeavePattern(true);
    delete fDriveToNav;
    delete fRoadNav;
    delete fRoadNavAhead;
    delete fProbeNav;
    delete fTarget;
    delete fGoal;
    Sim::Object::RemoveTask(fThinkTask);
    delete fTuning;
    delete fMover;
    fWaypoints.clear();
    Pellian::Handler::Unregister(&fMessageHandler);
}

void AIVehicle::ReadPerformance()
{
    const PhysicsObject* owner = Behavior::GetOwner();
    if (owner == nullptr)
        return;
    const uint32_t key = PhysicsSpecs::FindCarTuningSpecKey(&owner->GetAttributes(), 0);
    if (key == 0)
        return;
    PhysicsSpecs::SpecAccessor tuning(PhysicsSpecs::GetKeys().car_tuning, PhysicsSpecs::kCarTuningLayoutSize, key);
    DrivetrainTuning drivetrain;
    ReadDrivetrainTuning(tuning, &drivetrain);
    float top = 0.0f;
    float table[kPerformanceSamples] = {};
    if (ComputeAccelerationTable(drivetrain, &top, table, kPerformanceSamples))
        SetPerformance(top, table);
}

void AIVehicle::SetPerformance(float topSpeed, const float* table)
{
    fTopSpeed = topSpeed;
    for (int i = 0; i < kPerformanceSamples; ++i)
        fPerformance[i] = table != nullptr ? table[i] : 0.0f;
}

void AIVehicle::ConfigureDriveToNav()
{
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    const int driver = DriverClass();
    int branch = 1;
    bool trail = false;
    bool mainRoads = false;
    if (vehicle != nullptr && vehicle->GetVehicleClass() == kClassChopperName) {
        branch = 6;
    } else if (driver == 0 || driver == 6) {
        branch = 4, trail = true, mainRoads = true;
    } else if (driver == 3 || driver == 7) {
        branch = 2, trail = true, mainRoads = true;
    } else if (driver == 1) {
        branch = 1, trail = true;
    } else if (driver == 2) {
        branch = 0, trail = true;
    }
    fDriveToNav->SetVehicle(this);
    fDriveToNav->SetBranchMode(branch);
    fDriveToNav->SetCookieTrail(trail);
    fDriveToMainRoadsOnly = mainRoads;
    fDriveToNav->SetAvoidLinksOnPlacement(mainRoads);
}

// ---- vehicle state ----

int AIVehicle::SimulationMode() const
{
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    return vehicle != nullptr ? vehicle->GetActivationState() : 0;
}

bVector3 AIVehicle::BodyPosition() const
{
    ISimable* simable = Behavior::GetOwnerSimable();
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    return body != nullptr ? *body->GetPosition() : bVector3{0.0f, 0.0f, 0.0f};
}

int AIVehicle::DriverClass() const
{
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    return vehicle != nullptr ? vehicle->GetDriverClass() : -1;
}

uint32_t AIVehicle::DriverSubclass() const
{
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    return vehicle != nullptr ? vehicle->GetDriverSubclass() : 0;
}

IVehicle* AIVehicle::Player() { return VehicleList::First(VEHICLE_LIST_HUMANS); }

// ---- Behavior ----

void AIVehicle::Reset() { ResetDriveToNav(1, false); }

void AIVehicle::OnOwnerDetached(IAttachable* other)
{
    if (other == nullptr)
        return;
    const UCOM::Object* object = other->GetOwner();
    if (fPursuit != nullptr && object == dynamic_cast<UCOM::Object*>(fPursuit))
        fPursuit = nullptr;
    if (fRoadBlock != nullptr && object == dynamic_cast<UCOM::Object*>(fRoadBlock))
        fRoadBlock = nullptr;
}

void AIVehicle::OnBehaviorChange(uint32_t mechanic)
{
    fCache.Refresh();
    if (fGoal != nullptr)
        fGoal->NotifyAll(mechanic);
}

bool AIVehicle::OnTask(int32_t task, float dt)
{
    if (task != fThinkTask)
        return false;
    if (!IsPaused()) {
        ClearDriveFlags();
        ++GetAIRunCounts().thinks;
        if (IsVehicleActive())
            Think(dt);
        if (PhysicsObject* owner = Behavior::GetOwner())
            if (owner->GetInheritedId() != 0 && IsTimeout(owner->GetInheritedValue()))
                owner->SetInheritedValues(0, 0.0f);
    }
    return true;
}

void AIVehicle::Think(float dt)
{
    (void)dt;
    CheckSimplePhysics();
}

bool AIVehicle::IsTimeout(float time) const { return Sim::GetTime() - time > 2.0f; }

void AIVehicle::OnTaskSimulate(float dt)
{
    if (IsVehicleActive() && fDriveFlags != 0)
        Drive(dt);
    else if (IsVehicleActive())
        // A car that stands without driving (a player's car on the grid before the go) still
        // knows whether it stands in a highway zone: the race start asks the player's AI.
        fInZone = CheckZone();
    MoveSimple(dt);
}

void AIVehicle::Drive(float dt)
{
    if (fDriveToNav != nullptr && fDriveToNav->IsValid() && fDriveToNav->HasPath()) {
        const WRoadCookie& c = fTrail[std::clamp(fCurrentCookie, 0, kTrailCopy)];
        fDriveVelocity = GetVelocity();
        fDriveOffset = bVector3{c.centre[0], c.centre[1], c.centre[2]} - BodyPosition();
    }
    if (fMover != nullptr)
        fMover->Update(dt);
    fLaneSignalTimer -= dt;
    if (fLaneSignalTimer <= 0.0f)
        SetLaneSignal(0);
    fInZone = CheckZone();
    UpdatePattern(dt);
}

bool AIVehicle::CheckZone() { return AIFramework::IsInWorldZone(BodyPosition(), AIFramework::kZoneHighway); }

void AIVehicle::ResetState()
{
    fCache.Refresh();
    fStuckTime = 0.0f;
    fStuckArmed = false;
    fLostPart = false;
    if (fMover != nullptr)
        fMover->Reset();
    fPathClear = false;
    fWaypoints.clear();
    fTargetVisible = fReverseWanted = fTargetBehind = false;
    fReverseTimer = 0.0f;
    fTargetState.previousEnabled = fTargetState.enabled;
    fTargetState.enabled = fTargetState.active = false;
    fTargetOffset = bVector3{0.0f, 0.0f, 0.0f};
}

void AIVehicle::RunDownReverse(float dt)
{
    if (fReverseTimer <= 0.0f)
        return;
    fReverseTimer -= dt;
    if (fReverseTimer > 0.0f)
        return;
    fReverseTimer = 0.0f;
    fTargetBehind = false;
    if (IsInReverseGear())
        fCache.transmission->Shift(2, false);
}

// ---- rays ----

bool AIVehicle::IsRayBlocked(const bVector3& from, const bVector3& to, float lift, float tolerance) const
{
    const bVector3 d = to - from;
    if (bDot(d, d) > 40000.0f)
        return true;
    const bVector3 a{from.x, from.y + lift, from.z}, b{to.x, to.y + lift, to.z};
    SegmentHit hit{};
    if (!Seam<IWorld>::Get().CastSegment(3, a, b, &hit))
        return false;
    const bVector3 point = a + bUnitOrZero(b - a) * hit.distance;
    const bVector3 gap = point - b;
    return bDot(gap, gap) > tolerance;
}

void AIVehicle::UpdateBlockedAhead()
{
    if (fDriveToNav == nullptr || !fDriveToNav->IsValid())
        return;
    const bVector3 p = BodyPosition();
    const bVector3 look = p + GetVelocity() * 0.65f;
    const bVector3& n = fDriveToNav->GetPosition();
    fPathClear = !IsRayBlocked(look, n, 0.5f, 0.5f);
    fPathTestTime = Sim::GetTime();
    fDriveToDirection = bUnitOrZero(n - p);
}

void AIVehicle::UpdateTargetVisible()
{
    if (fTarget != nullptr && fTarget->IsValid())
        fTargetVisible = !IsRayBlocked(BodyPosition(), fTarget->GetPosition(), 0.5f, 0.5f);
}

bool AIVehicle::IsPathClear()
{
    if (Sim::GetTime() - fPathTestTime > 0.2f)
        UpdateBlockedAhead();
    return fPathClear;
}

bool AIVehicle::IsLineBlocked(const bVector3& point) { return IsRayBlocked(BodyPosition(), point, 1.5f, 9.0f); }

bool AIVehicle::ProbeAhead(bVector3* leftHit, bVector3* rightHit)
{
    if (IsInReverseGear())
        return true;
    *leftHit = *rightHit = bVector3{0.0f, 0.0f, 0.0f};
    IRigidBody* body = fCache.rigidBody;
    if (body == nullptr)
        return false;
    bVector3 e{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&e);
    const float r = body->GetRadius();
    const bVector3 p = *body->GetPosition(), f = GetForwardVector(), right = GetRightVector();
    const float speed = bLength(GetVelocity());
    const float length = std::max(r + 2.5f, r + 0.25f * speed);
    bool any = false;
    for (int side = -1; side <= 1; side += 2) {
        const bVector3 from = p + f * e.z + right * (float(side) * e.x);
        const bVector3 to = from + bUnitOrZero(f + right * (0.25f * float(side))) * length;
        SegmentHit hit{};
        if (!Seam<IWorld>::Get().CastSegment(3, from, to, &hit))
            continue;
        const bVector3 point = from + bUnitOrZero(to - from) * hit.distance;
        *(side < 0 ? leftHit : rightHit) = point;
        any = true;
    }
    return any;
}

// ---- reverse, nitrous, mover ----

bool AIVehicle::IsInReverseGear() const
{
    return fCache.transmission != nullptr && fCache.transmission->GetGear() == 0;
}

void AIVehicle::SetReverseTime(float seconds)
{
    if (fCache.transmission == nullptr)
        return;
    fReverseTimer = seconds;
    fCache.transmission->Shift(IsInReverseGear() ? 2 : 0, false);
}

void AIVehicle::UpdateNitrous()
{
    const bool on = GetControlNOS();
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    const float v = vehicle != nullptr ? vehicle->GetSpeed() : 0.0f;
    const float vd = fDesiredSpeed;
    const float wanted = on ? 25.0f : 33.33f, speed = on ? 13.89f : 22.22f, gap = on ? 2.78f : 16.67f,
                heading = on ? 0.8f : 0.95f;
    bool next = false;
    if (vd > wanted && v > speed && vd - v > gap && fCache.rigidBody != nullptr) {
        const bVector3 d = fDriveToPoint - BodyPosition();
        next = bDot(*fCache.rigidBody->GetLinearVelocity(), d) > bLength(d) * v * heading;
    }
    SetControlNOS(next);
}

void AIVehicle::SetMover(const char* className)
{
    const uint32_t key = UCrc32::HashString(className);
    if (fMover != nullptr && fMover->GetKey() == key) {
        fMover->Reset();
        return;
    }
    delete fMover;
    fMover = AIMover::Factory::CreateInstance(key, fCache);
}

void AIVehicle::SetMoverByLevel(int level)
{
    SetMover(level >= 0 && level <= 3 ? "AIMoverPid" : level == 4 ? "AIMoverSimple" : "AIMoverNone");
}

void AIVehicle::SetDriveToPoint(const bVector3& point)
{
    fDriveToPoint = point;
    fDriveOffset = fDriveVelocity = BodyPosition() - point;
}

float AIVehicle::GetLookAheadDistance() const
{
    IRigidBody* body = fCache.rigidBody;
    if (body == nullptr)
        return 7.5f;
    bVector3 e{0.0f, 0.0f, 0.0f};
    body->GetDimensions(&e);
    const bVector3& v = *body->GetLinearVelocity();
    const float h = std::sqrt(v.x * v.x + v.z * v.z);
    return std::min(15.0f, std::max(e.z + 7.5f, 0.5f * h));
}

float AIVehicle::GetAccelerationAt(float speed) const
{
    if (fTopSpeed <= 0.0f)
        return 0.0f;
    const float x = std::clamp(std::fabs(speed), 0.0f, fTopSpeed) * float(kPerformanceSamples - 1) / fTopSpeed;
    const int i = std::min(int(x), kPerformanceSamples - 2);
    const float t = x - float(i);
    return fPerformance[i] + (fPerformance[i + 1] - fPerformance[i]) * t;
}

// ---- the drive-to navigator ----

namespace {

float DriveToFlatDistance(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The node where two segments of a path meet; null when they do not.
const RoadNode* DriveToPathJoint(int from, int to)
{
    const RoadSegment* a = WRoadNetwork::GetSegment(from);
    const RoadSegment* b = WRoadNetwork::GetSegment(to);
    if (a == nullptr || b == nullptr)
        return nullptr;
    for (int i = 0; i < 2; ++i)
        if (a->node[i] == b->node[0] || a->node[i] == b->node[1])
            return WRoadNetwork::GetNode(a->node[i]);
    return nullptr;
}

// How far the navigator may run on before its trail, a ring of cookies, overwrites the cookie the
// vehicle at `p` is at: each cookie it drops lies at least the spacing from the one before, so that
// many spacings as the ring has cookies free and cookies behind the vehicle's. There is no bound
// without a trail, or while the vehicle is not inside the trail's corridor (off the road, or put
// somewhere new): the trail holds no road at the vehicle to keep.
float DriveToTrailRoom(const WRoadNav& nav, const bVector3& p)
{
    const WRoadCookieTrail* trail = nav.GetCookieTrail();
    if (!nav.IsCookieTrailOn() || trail == nullptr || trail->count == 0 || !nav.IsPointInCorridor(p, 2.0f))
        return std::numeric_limits<float>::infinity();
    const int free = std::max(0, trail->capacity - trail->count) + std::clamp(nav.GetCurrentCookie(), 0, trail->count);
    return float(free) * nav.GetCookieSpacing();
}

} // namespace

float AIVehicle::PathDistanceToNav(const WRoadNav& nav, const bVector3& p)
{
    // Node to node along the path: from the point to the next node of the path, the path's
    // segments from there on, and from the last node before the navigator to the navigator. Where
    // the point's place on the path is unknown, or lies at or past the navigator's segment, the
    // straight distance to the navigator.
    const float straight = DriveToFlatDistance(nav.GetPosition(), p);
    const std::span<const uint16_t> path = nav.GetPath();
    int segment = -1;
    float t = 0.0f;
    bVector3 tangent;
    const int first = nav.ProjectOnPath(p, &segment, &t, &tangent);
    if (first < 0)
        return straight;
    int last = -1;
    for (int i = first; i < int(path.size()); ++i)
        if (path[size_t(i)] == nav.GetSegment()) {
            last = i;
            break;
        }
    if (last <= first)
        return straight;
    const RoadNode* next = DriveToPathJoint(path[size_t(first)], path[size_t(first) + 1]);
    if (next == nullptr)
        return straight;
    float s = DriveToFlatDistance(next->Position(), p);
    const RoadNode* node = next;
    for (int i = first + 1; i < last; ++i) {
        const RoadSegment* between = WRoadNetwork::GetSegment(path[size_t(i)]);
        node = DriveToPathJoint(path[size_t(i)], path[size_t(i) + 1]);
        if (between == nullptr || node == nullptr)
            return straight;
        s += between->Length();
    }
    return s + DriveToFlatDistance(nav.GetPosition(), node->Position());
}

void AIVehicle::AdvanceDriveToNav(float distance, const bVector3& heading, bool keepCookies, bool alongPath)
{
    WRoadNav* nav = fDriveToNav;
    if (nav == nullptr || nav->IsStuck())
        return;
    const bVector3 p = BodyPosition();
    if (alongPath) {
        // Where the road doubles back, the navigator the distance from the vehicle may lie further
        // along the road than its trail reaches: it stops where the trail still holds the road at
        // the vehicle, whose corridor and look-ahead are planned from it.
        const float s = PathDistanceToNav(*nav, p);
        const float step = std::min(distance - s, DriveToTrailRoom(*nav, p));
        if (step > 0.0f)
            nav->Advance(step, heading);
        nav->UpdateCorridor(true, true);
        return;
    }
    const bVector3 n = nav->GetPosition();
    const bVector3 u = bUnitOrZero(nav->GetForward());
    // |n + t u - p| = D in the ground plane, the larger root.
    const float dx = n.x - p.x, dz = n.z - p.z;
    const float a = u.x * u.x + u.z * u.z;
    const float b = 2.0f * (dx * u.x + dz * u.z);
    const float c = dx * dx + dz * dz - distance * distance;
    const float disc = b * b - 4.0f * a * c;
    if (disc >= 0.0f && 2.0f * a > 1e-5f) {
        const float t = (-b + std::sqrt(disc)) / (2.0f * a);
        if (t > 0.0f)
            nav->Advance(t, heading);
    }
    nav->UpdateCorridor(!keepCookies, false);
}

void AIVehicle::ReacquireRoad(float distance, bool keepBranchSettings, bool pathMode)
{
    if (fDriveToNav == nullptr || fCache.rigidBody == nullptr)
        return;
    const bVector3 h = GetForwardVector();
    const bVector3 p = BodyPosition();
    if (fDriveToNav->HasPath()) {
        // How far the vehicle has left the navigator's lane line (on its left: the lateral axis
        // is (forward.z, -forward.x)). The navigator keeps no drift value of its own, so only the
        // far test decides.
        const bVector3 f = bUnitOrZero(fDriveToNav->GetForward());
        const bVector3 d = p - fDriveToNav->GetPosition();
        const float lateral = std::max(0.0f, -(d.x * f.z - d.z * f.x));
        if (lateral <= 4.0f)
            return;
        // A probe placed at the vehicle with the drive-to navigator's settings, 30 m on: reset
        // when the vehicle lies clearly closer to the probe's lane line.
        WRoadNav& probe = *fProbeNav;
        probe.SetBranchMode(fDriveToNav->GetBranchMode());
        probe.SetLaneClass(fDriveToNav->GetLaneClass());
        probe.SetCookieTrail(fDriveToNav->IsCookieTrailOn());
        probe.SetNavMode(4);
        probe.PlaceAtPoint(p, h, false, 1.0f);
        if (!probe.IsValid())
            return;
        probe.Advance(30.0f, h);
        const bVector3 g = bUnitOrZero(probe.GetForward());
        const bVector3 e = p - probe.GetPosition();
        const float probeLateral = std::fabs(e.x * g.z - e.z * g.x);
        if (!(probeLateral < lateral - 0.1f))
            return;
    }
    ResetDriveToNav(2, keepBranchSettings);
    fDriveToNav->SetNavMode(4);
    fDriveToNav->Advance(distance, h);
    fDriveToNav->UpdateCorridor(!(!pathMode && keepBranchSettings), pathMode);
}

void AIVehicle::ResetDriveToNav(int mode, bool keepBranchSettings)
{
    WRoadNav* nav = fDriveToNav;
    if (nav == nullptr)
        return;
    const bool traffic = DriverClass() == 1;
    const bVector3 h = GetForwardVector();
    const bVector3 p = BodyPosition();
    const bool remembered = fDriveToMainRoadsOnly;
    bool flag;
    if (keepBranchSettings) {
        flag = false;
    } else if (traffic) {
        nav->SetBranchMode(8);
        nav->SetNavMode(1);
        nav->SetAvoidRestricted(true);
        nav->SetAvoidMismatch(true);
        flag = false;
    } else {
        flag = true;
    }
    nav->SetAvoidLinksOnPlacement(flag);
    nav->PlaceAtPoint(p, h, mode == 0, 1.0f);
    nav->SetAvoidLinksOnPlacement(remembered);
    nav->CancelPathSearch();
    if (mode == 2)
        nav->SnapToLane();
    UpdateBlockedAhead();
    // Put at a new place: whether that place lies in a highway zone is known before its first
    // drive step (a race started on the highway asks in the tick its cars were put on the grid).
    fInZone = CheckZone();
}

void AIVehicle::PlaceVehicleAtNav(bool placed)
{
    if (placed && fDriveToNav != nullptr)
        if (IVehicle* vehicle = VehicleBehavior::GetVehicle())
            vehicle->PlaceOnGround(fDriveToNav->GetPosition(), fDriveToNav->GetForward(), true);
    UpdateBlockedAhead();
}

bool AIVehicle::WarpToRoad(int segment, int8_t lane, float fraction)
{
    if (fDriveToNav == nullptr)
        return false;
    fDriveToNav->PlaceOnLane(segment, lane, fraction);
    const bool placed = fDriveToNav->IsValid();
    PlaceVehicleAtNav(placed);
    return placed;
}

bool AIVehicle::WarpToNav(const WRoadNav* nav)
{
    if (fDriveToNav == nullptr || nav == nullptr)
        return false;
    fDriveToNav->CopyFrom(*nav, false);
    const bool placed = fDriveToNav->IsValid();
    PlaceVehicleAtNav(placed);
    return placed;
}

bool AIVehicle::WarpTo(const bVector3& position, const bVector3& heading)
{
    if (fDriveToNav == nullptr)
        return false;
    fDriveToNav->PlaceAtPoint(position, heading, false, 1.0f);
    const bool placed = fDriveToNav->IsValid();
    PlaceVehicleAtNav(placed);
    return placed;
}

int AIVehicle::SetCookieTrail(const WRoadCookie* cookies, int head, int current)
{
    if (cookies == nullptr)
        return 0;
    const int n = std::clamp(head, 0, kTrailCopy);
    std::copy(cookies, cookies + n, fTrail);
    fTrailHead = head;
    fCurrentCookie = current;
    return 1;
}

float AIVehicle::GetDistanceToDestination()
{
    if (fDriveToNav == nullptr)
        return 0.0f;
    const bVector3 p = BodyPosition();
    const float r = fDriveToNav->GetRemainingPathLength(false);
    if (r != 0.0f)
        return bDot(fDriveToNav->GetPosition() - p, bUnitOrZero(fDriveToNav->GetForward())) + r;
    if (fTarget != nullptr && fTarget->IsValid()) {
        const bVector3 toNav = fTarget->GetPosition() - fDriveToNav->GetPosition();
        if (bDot(toNav, toNav) <= 900.0f)
            return std::max(0.0f, bDot(fTarget->GetPosition() - p, fTarget->GetDirection()));
    }
    return 0.0f;
}

void AIVehicle::GetLaneOffset(float* width, float* offset)
{
    *width = *offset = 0.0f;
    if (fDriveToNav == nullptr)
        return;
    const bVector3 l = fDriveToNav->GetLeftEdge(), r = fDriveToNav->GetRightEdge();
    const float wx = r.x - l.x, wz = r.z - l.z;
    *width = std::sqrt(wx * wx + wz * wz);
    const bVector3 mid{(l.x + r.x) * 0.5f, 0.0f, (l.z + r.z) * 0.5f};
    const bVector3 f = bUnitOrZero(fDriveToNav->GetForward());
    const bVector3 p = BodyPosition();
    // The navigator's lateral axis (forward.z, -forward.x).
    *offset = (p.x - mid.x) * f.z - (p.z - mid.z) * f.x;
}

void AIVehicle::CancelPathSearch()
{
    if (fDriveToNav != nullptr)
        fDriveToNav->CancelPathSearch();
}

// ---- avoidance ----

int AIVehicle::GetAvoidable(ISimable** out, int capacity)
{
    // The simables among the record's neighbours (a prop that stands alone has no simable and is
    // left out).
    int n = 0;
    for (const AIAvoidable* neighbour : GetNeighbours()) {
        if (n >= capacity)
            break;
        ISimable* simable = nullptr;
        if (UCOM::QueryInterface(neighbour->GetAvoidableOwner(), &simable))
            out[n++] = simable;
    }
    return n;
}

bool AIVehicle::IsAvoidable() const { return fAvoidable && fAvoidRadius > 0.0f && IsVehicleActive(); }

bool AIVehicle::GetShape(bVector3* centre, float* radius) const
{
    if (!IsAvoidable())
        return false;
    ISimable* simable = Behavior::GetOwnerSimable();
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    if (body == nullptr)
        return false;
    *centre = *body->GetPosition();
    *radius = std::max(fAvoidRadius, 2.0f * bLength(*body->GetLinearVelocity()));
    return true;
}

// ---- activation ----

void AIVehicle::Activate(bool simplePhysics)
{
    ResetState();
    const UCOM::Object* table = AIVehicleTable(Behavior::GetOwner());
    if (IDamageable* damageable = FindOn<IDamageable>(table))
        damageable->Repair();
    if (ISimable* simable = GetOwnerSimable())
        if (EventSequencer::IEngine* sequencer = simable->GetSequencerEngine())
            sequencer->Reset(Sim::GetTime());
    if (IArticulatedVehicle* articulated = FindOn<IArticulatedVehicle>(table))
        if (IVehicle* trailer = articulated->GetTrailer())
            if (IVehicleAI* ai = trailer->GetVehicleAI())
                if (ai != this)
                    ai->Activate(simplePhysics);
    if (IAIHelicopter* helicopter = FindOn<IAIHelicopter>(table))
        helicopter->ResetFlightTime();
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    fSimpleSpeed = 0.0f;
    fStuckArmed = false;
    if (vehicle != nullptr)
        vehicle->SetActivationState(simplePhysics && CanUseSimplePhysics() ? 3 : 1);
}

void AIVehicle::Deactivate()
{
    delete fGoal;
    fGoal = nullptr;
    fGoalKey = 0;
    if (IVehicle* vehicle = VehicleBehavior::GetVehicle())
        vehicle->Deactivate();
    if (IPursuitAI* pursuit = FindOn<IPursuitAI>(AIVehicleTable(Behavior::GetOwner())))
        pursuit->SetSupportGoal(0);
}

bool AIVehicle::IsStuck(bool strict)
{
    if (!strict)
        fStuckArmed = true;
    return (fStuckArmed && fStuckTime > 8.0f) || (strict && fStuckTime > 10.0f);
}

bool AIVehicle::IsSimplePhysics() { return SimulationMode() == 3; }

namespace {

// The attachment record of a pursuit or road block (null when it has none).
template <class T>
IAttachable* AIVehicleAttachmentOf(T* object)
{
    UCOM::Object* table = object != nullptr ? dynamic_cast<UCOM::Object*>(object) : nullptr;
    return table != nullptr ? FindOn<IAttachable>(table) : nullptr;
}

// Attaches the vehicle to `next`'s record, or detaches it from `current`'s when `next` is null.
template <class T>
void AIVehicleAttachTo(PhysicsObject* owner, T* current, T* next)
{
    IAttachable* own = owner != nullptr ? static_cast<IAttachable*>(owner) : nullptr;
    if (own == nullptr)
        return;
    if (next != nullptr) {
        if (IAttachable* record = AIVehicleAttachmentOf(next))
            own->Attach(record);
    } else if (IAttachable* record = AIVehicleAttachmentOf(current)) {
        own->Detach(record);
    }
}

} // namespace

void AIVehicle::SetPursuit(IPursuit* pursuit)
{
    AIVehicleAttachTo(Behavior::GetOwner(), fPursuit, pursuit);
    fPursuit = pursuit;
}

void AIVehicle::SetRoadBlock(AIRoadBlock* roadBlock)
{
    AIVehicleAttachTo(Behavior::GetOwner(), fRoadBlock, roadBlock);
    fRoadBlock = roadBlock;
}

const Attrib::Instance* AIVehicle::GetAttributes() { return fTuning; }

// ---- the road ahead ----

bool AIVehicle::UsesCookies() const
{
    if (!WRoadNetwork::IsRaceRouteSet())
        return false;
    const IPerpetrator* perpetrator = fCache.perpetrator;
    return perpetrator != nullptr && perpetrator->IsActive();
}

float AIVehicle::VehicleLaneOffset(const WRoadNav& nav, const bVector3& p)
{
    // The point's offset from the segment's middle line, on the segment's own lateral axis (that of
    // travel from node 0 to node 1); a navigator travelling towards node 0 measures its lane
    // offsets on the opposite axis.
    const RoadSegment* segment = WRoadNetwork::GetSegment(nav.GetSegment());
    if (segment == nullptr)
        return nav.GetLaneOffset();
    const float offset = WRoadNetwork::GetLateralOffset(p, *segment);
    return nav.GetDirection() == 1 ? offset : -offset;
}

bool AIVehicle::IsNearRoadNav() const
{
    if (!fRoadNav->IsValid() || !fRoadNavAhead->IsValid())
        return false;
    const RoadSegment* segment = WRoadNetwork::GetSegment(fRoadNav->GetSegment());
    if (segment == nullptr)
        return false;
    // The distance to the nearest point of the segment: of its middle line between its two nodes,
    // or of its curve when it has one. (The navigator's own lane line runs on past the segment's
    // ends and beside the car wherever its lane offset follows the car.)
    const bVector3 p = BodyPosition();
    bVector3 closest;
    float t = WRoadNetwork::ProjectOnChord(*segment, p, &closest, true);
    if (segment->IsCurved()) {
        WRoadNetwork::GetSegmentPoint(*segment, t, &closest);
        WRoadNetwork::RefineOnCurve(p, &closest, &t, 1.0f, *segment);
        WRoadNetwork::RefineOnCurve(p, &closest, &t, 0.25f, *segment);
    }
    const float reach = segment->Has(kSegJunctionLink) ? 5.0f : 20.0f;
    return bLength(p - closest) <= reach;
}

void AIVehicle::UpdateRoadInfo()
{
    if (!WRoadNetwork::IsValid())
        return;
    const bVector3 velocity = GetVelocity();
    const float speed = bLength(velocity);
    const bVector3 p = BodyPosition();
    const bool near = IsNearRoadNav();
    const float now = Sim::GetTime();
    if (near && now - fRoadUpdateTime < 0.02f)
        return;
    // Whether the road navigators drop cookies follows the car's state at every update, not only
    // at a full search (a racer that becomes active between searches walks with cookies at once).
    const bool cookies = UsesCookies();
    fRoadNav->SetCookieTrail(cookies);
    fRoadNavAhead->SetCookieTrail(cookies);
    if (near && now - fRoadSearchTime < 0.33f) {
        fRoadUpdateTime = now;
        const bVector3 f = bUnitOrZero(fRoadNav->GetForward());
        // Where the car stands across its road, as a lane offset of the road navigator: offsets
        // are measured along the navigator's own lateral axis, which turns with the way of travel.
        const float lateral = VehicleLaneOffset(*fRoadNav, p);
        const float ahead = bDot(p - fRoadNav->GetPosition(), f);
        if (ahead > 0.05f) {
            fRoadNav->SetLaneOffset(lateral, 0.0f);
            fRoadNav->Advance(ahead, f);
        }
        const bVector3 gap = fRoadNavAhead->GetPosition() - fRoadNav->GetPosition();
        const float excess = speed - bLength(gap);
        if (excess > 0.05f) {
            const float c = speed > 0.0f ? bDot(bUnitOrZero(velocity), f) : 1.0f;
            // The car's place across its own road, kept within the road the navigator ahead is on
            // (past a corner that is another street, which the car's offset may lie beyond).
            const RoadSegment* road = WRoadNetwork::GetSegment(fRoadNavAhead->GetSegment());
            const float half = road != nullptr ? WRoadNetwork::GetRoadHalfWidth(*road) : 0.0f;
            fRoadNavAhead->SetLaneOffset(std::clamp(lateral, -half, half), 0.0f);
            fRoadNavAhead->Advance(excess * c, f);
        }
        return;
    }
    fRoadSearchTime = now;
    const bVector3 direction = speed >= 1.0f ? velocity * (1.0f / speed) : GetForwardVector();
    AIRoadFinder finder(cookies);
    const float nearDistance = std::min(249.0f, std::max(2.0f, speed));
    const float farDistance = std::min(499.0f, std::max(90.0f, speed * 2.0f));
    ++GetAIRunCounts().roadSearches;
    if (!finder.Search(p, direction, nearDistance, farDistance, fRoadHintSegment, fRoadHintForward != 0))
        return;
    ++GetAIRunCounts().roadSearchesFound;
    AIRoadFinder::PlaceNav(*fRoadNav, finder.GetBestStart(), p);
    AIRoadFinder::PlaceNav(*fRoadNavAhead, finder.GetBestNear(), p);
    fRoadHintSegment = finder.GetBestNear().segment;
    fRoadHintForward = finder.GetBestNear().forward ? 1 : 0;
    AIRoadFinder::PlaceNav(*fProbeNav, finder.GetBestFar(), p);
    fFarRoadPoint = fProbeNav->GetPosition();
    fFarRoadDirection = bUnitOrZero(fProbeNav->GetForward());
}

const bVector3* AIVehicle::GetPointAhead(float time, float extra)
{
    UpdateRoadInfo();
    fPointAhead = BodyPosition();
    // Navigators placed before the road network went are not walked.
    if (!WRoadNetwork::IsValid())
        return &fPointAhead;
    // A car that has left the roads (no road within the road search's reach) keeps the road
    // navigator of the road it left; its point ahead is where it is, not a point on that road,
    // which may lie hundreds of metres away (the police chased the corner a suspect had left the
    // streets at, and never came near where it stood).
    if (!IsNearRoadNav())
        return &fPointAhead;
    if (fRoadNav->IsValid()) {
        fProbeNav->CopyFrom(*fRoadNav, false);
        fProbeNav->SetCookieTrail(UsesCookies());
        fProbeNav->SetLaneClass(3);
        fProbeNav->SetBranchMode(0);
        fProbeNav->SetNavMode(4);
        // A car that is not a racer looks ahead along roads like the one it is on: from a segment
        // whose restricted flag and its pair agree, the walk does not enter a segment where they
        // differ. Racers look on regardless.
        const IPerpetrator* perpetrator = fCache.perpetrator;
        const bool perp = perpetrator != nullptr && perpetrator->IsActive();
        const RoadSegment* segment = WRoadNetwork::GetSegment(fRoadNav->GetSegment());
        fProbeNav->SetAvoidMismatch(!perp && segment != nullptr &&
                                    segment->Has(kSegRestricted) == segment->Has(kSegRestrictedPair));
    }
    if (fRoadNav->IsValid() && fProbeNav->IsValid()) {
        const float d = std::min(500.0f, bLength(GetVelocity()) * time + extra);
        fProbeNav->Advance(d, fProbeNav->GetForward());
        fPointAhead = fProbeNav->GetPosition();
    }
    // The probe serves other look-ups too, which walk without that restriction.
    fProbeNav->SetAvoidMismatch(false);
    return &fPointAhead;
}

const bVector3* AIVehicle::GetFarRoadPoint()
{
    UpdateRoadInfo();
    return &fFarRoadPoint;
}

const bVector3* AIVehicle::GetFarRoadDirection()
{
    UpdateRoadInfo();
    return &fFarRoadDirection;
}

bool AIVehicle::IsOnItsRoad()
{
    UpdateRoadInfo();
    return IsNearRoadNav();
}

WRoadNav* AIVehicle::GetRoadNav()
{
    UpdateRoadInfo();
    return fRoadNav;
}

WRoadNav* AIVehicle::GetRoadNavAhead()
{
    UpdateRoadInfo();
    return fRoadNavAhead;
}

// ---- goal and action ----

const char* AIVehicle::GetGoalName() const { return fGoal != nullptr ? fGoal->GetNameText() : ""; }

void AIVehicle::SetGoal(uint32_t key)
{
    if (key == fGoalKey)
        return;
    delete fGoal;
    fGoal = nullptr;
    fGoalKey = key;
    ApplyGoalSettings();
    AIGoalParams params{GetOwnerSimable()};
    fGoal = key != 0 ? AIGoal::Factory::CreateInstance(key, &params) : nullptr;
}

bool AIVehicle::GoalFlag() const { return fGoal != nullptr && fGoal->GetFlag(); }

void AIVehicle::OnTargetGiven()
{
    if (fGoal == nullptr || HasThoughtSinceReset())
        return;
    UpdateTargetVisible();
    fGoal->ChooseAction(0.0f);
}

void AIVehicle::ApplyGoalSettings()
{
    const int driver = DriverClass();
    if (driver < 1 || driver > 3)
        return;
    IRBVehicle* body = FindOn<IRBVehicle>(AIVehicleTable(Behavior::GetOwner()));
    if (body == nullptr)
        return;
    // The goal's own collision response, else the one every other goal uses.
    Attrib::Instance specs;
    Attrib::RefSpec response;
    if (fTuning != nullptr && fTuning->FindGoalResponse(fGoalKey, &response))
        specs.SetRefSpec(response);
    if (specs.GetCollection() == nullptr && fTuning != nullptr)
        specs.SetRefSpec(fTuning->GetDefaultResponse());
    body->SetCollisionSpecs(0, specs);
    body->SetCollisionSpecs(3, specs);
}

bool AIVehicle::IsAction(uint32_t key) const
{
    uint32_t current = 0;
    GetActionKey(&current);
    return current != 0 && current == key;
}

void AIVehicle::GetActionKey(uint32_t* key) const
{
    *key = 0;
    if (fGoal != nullptr)
        fGoal->GetCurrentActionName(key);
}

const char* AIVehicle::GetActionName() const { return fGoal != nullptr ? fGoal->GetCurrentActionNameText() : ""; }

// ---- driver ----

bool AIVehicle::IsCop()
{
    if (DriverClass() == 2)
        return true;
    IVehicle* vehicle = VehicleBehavior::GetVehicle();
    return vehicle != nullptr && Seam<IGameplay>::Get().IsCopLevelCar(vehicle->GetVehicleKey());
}

void AIVehicle::SetLaneSignal(int signal)
{
    fLaneSignal = signal;
    fLaneSignalTimer = 5.0f;
}

// ---- waypoints ----

const bVector3* AIVehicle::GetWaypoint(int index) const
{
    return index >= 0 && index < int(fWaypoints.size()) ? &fWaypoints[size_t(index)] : &Zero();
}

void AIVehicle::AddWaypoint(const bVector3& point)
{
    fWaypoints.push_back(point);
}

void AIVehicle::ClearWaypoints()
{
    if (fTarget != nullptr && fTarget->IsValid())
        fTarget->Clear();
    fWaypoints.clear();
}

// ---- the rigid body ----

bVector3 AIVehicle::GetAngularVelocity()
{
    bVector3 out{0.0f, 0.0f, 0.0f};
    if (fCache.rigidBody != nullptr)
        fCache.rigidBody->GetAngularVelocity(&out);
    return out;
}

bVector3 AIVehicle::GetVelocity()
{
    return fCache.rigidBody != nullptr ? *fCache.rigidBody->GetLinearVelocity() : bVector3{0.0f, 0.0f, 0.0f};
}

bVector3 AIVehicle::GetPosition() { return BodyPosition(); }

bMatrix4 AIVehicle::GetMatrix()
{
    bMatrix4 m{};
    if (fCache.rigidBody != nullptr)
        fCache.rigidBody->GetMatrix(&m);
    return m;
}

bVector3 AIVehicle::GetForwardVector()
{
    bVector3 out{0.0f, 0.0f, 1.0f};
    if (fCache.rigidBody != nullptr)
        fCache.rigidBody->GetForwardVector(&out);
    return out;
}

bVector3 AIVehicle::GetUpVector()
{
    bVector3 out{0.0f, 1.0f, 0.0f};
    if (fCache.rigidBody != nullptr)
        fCache.rigidBody->GetUpVector(&out);
    return out;
}

bVector3 AIVehicle::GetRightVector()
{
    bVector3 out{1.0f, 0.0f, 0.0f};
    if (fCache.rigidBody != nullptr)
        fCache.rigidBody->GetRightVector(&out);
    return out;
}

// ---- the interface cache ----

void AIComCache::Refresh()
{
    *this = AIComCache(owner);
    simable = owner != nullptr ? owner->GetSimable() : nullptr;
    if (simable == nullptr)
        return;
    bits |= kSimable;
    const UCOM::Object* table = simable->GetOwner();
    auto look = [&](auto** slot, uint32_t bit) {
        using I = std::remove_pointer_t<std::remove_reference_t<decltype(*slot)>>;
        *slot = FindOn<I>(table);
        if (*slot != nullptr)
            bits |= bit;
    };
    look(&engine, kEngine);
    look(&vehicle, kVehicle);
    rigidBody = simable->GetRigidBody();
    if (rigidBody != nullptr)
        bits |= kRigidBody;
    look(&vehicleAI, kVehicleAI);
    look(&perpetrator, kPerpetrator);
    look(&chassis, kChassis);
    look(&input, kInput);
    look(&pursuitAI, kPursuitAI);
    look(&helicopter, kHelicopter);
    look(&humanAI, kHumanAI);
    look(&collisionBody, kCollisionBody);
    look(&transmission, kTransmission);
}
