/*
 * Watches a car each tick and puts it back on the ground when it is stuck, lost or in a reset
 * zone. OnTask drives Update, which times how long the car has been stuck, then tries a zone, then
 * saves a place, then a reset from the saved places. Zone resets and history resets both end in
 * ResetTo, which does the placement, posts the event, empties the history and opens the no-collide
 * window. The interface pointers are cached and looked up again when the behaviour that supplies
 * them changes.
 */
#include "game/vehicle/ResetCar.h"

#include "game/engine/events/EventSys.h"
#include "game/engine/events/catalogue/VehicleCommandEvents.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/engine/sim/SimTask.h"
#include "game/engine/sim/SurfaceData.h"
#include "game/ai/public/AIInterfaces.h"
#include "game/physics/PhysicsObject.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/public/IWorld.h"
#include "game/world/public/WWorldRay.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace {

UCOM::Object* TableOf(PhysicsObject* owner)
{
    return owner != nullptr ? static_cast<UCOM::Object*>(static_cast<Sim::Object*>(owner)) : nullptr;
}

float Dot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

uint64_t Pack(float low, float high)
{
    // Keeps the floats' bits, not their values, with the first in the lower half: Pack(1.0f, 2.0f)
    // gives 0x400000003F800000.
    return uint64_t(std::bit_cast<uint32_t>(low)) | (uint64_t(std::bit_cast<uint32_t>(high)) << 32);
}

Behavior* MakeResetCar(const BehaviorParams& p) { return new ResetCar(p); }
Behavior::Factory::Prototype gResetCarPrototype{"ResetCar", &MakeResetCar};

} // namespace

ResetCar::ResetCar(const BehaviorParams& params) : VehicleBehavior(params, 1), IResetable(TableOf(params.owner))
{
    ReadInterfaces();
    fTask = AddTask(PhysicsObject::kTaskPhase, 1.0f, 0.0f, Sim::TASK_PER_TICK);
}

ResetCar::~ResetCar()
{
    RemoveTask(fTask);
    // The no-collide window is held by the body, so it is closed here rather than left open with
    // its owner gone.
    if (fRBVehicle != nullptr)
        fRBVehicle->SetTimedMode(0, 0.0f);
}

void ResetCar::ReadInterfaces()
{
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    fCollisionBody = FindOn<ICollisionBody>(table);
    fRigidBody = FindOn<IRigidBody>(table);
    fChassis = FindOn<IChassis>(table);
    fRBVehicle = FindOn<IRBVehicle>(table);
}

void ResetCar::Reset()
{
    if (fRBVehicle != nullptr)
        fRBVehicle->SetTimedMode(0, 0.0f);
    // A vehicle placement resets the behaviours too and so empties this list in the middle of
    // ResetTo, which keeps a copy for that reason.
    ClearResetPoints();
    fStuckTime = 0.0f;
}

void ResetCar::OnBehaviorChange(uint32_t mechanic)
{
    const auto& m = GetBehaviorMechanics();
    const UCOM::Object* table = TableOf(Behavior::GetOwner());
    // A changed behaviour leaves the old pointers stale, so those it supplies are looked up again;
    // they may become null, which the users below test for.
    if (mechanic == m.suspension) {
        fChassis = FindOn<IChassis>(table);
    } else if (mechanic == m.rigidBody) {
        fRigidBody = FindOn<IRigidBody>(table);
        fCollisionBody = FindOn<ICollisionBody>(table);
        fRBVehicle = FindOn<IRBVehicle>(table);
    }
}

bool ResetCar::OnTask(int32_t task, float dt)
{
    // 0 is fTask's value before a task is added, so it never counts as a match.
    if (task != fTask || task == 0)
        return false;
    // While paused the stuck time neither grows nor clears, yet the task still counts as handled.
    if (!IsPaused())
        Update(dt);
    return true;
}

void ResetCar::AddPoint(const bVector3& position, const bVector3& direction, int32_t road)
{
    // A ring: fLast starts at -1, so the first place goes into slot 0. The fifth wraps from slot 3
    // to slot 0 and overwrites the oldest, the count stays 4, and Oldest() moves on to slot 1.
    fLast = (fLast + 1) % kCapacity;
    fCount = std::min(fCount + 1, kCapacity);
    ResetPoint& p = fHistory[size_t(fLast)];
    p.position = position;
    p.direction = direction;
    p.road = road;
    p.time = Sim::GetTime();
}

void ResetCar::SetResetPoint(const bVector3& position, const bVector3& direction)
{
    ClearResetPoints();
    // Road 0 means the place is used exactly as given, without lane snapping. Being the oldest, it
    // is the one a reset picks until the fourth later place overwrites it or the list is cleared.
    AddPoint(position, direction, 0);
}

bool ResetCar::OnKnownGround(int n) const
{
    IVehicle* vehicle = GetVehicle();
    // What cannot be judged counts as known ground, so a missing chassis, vehicle or tracker does
    // not trigger a reset.
    if (fChassis == nullptr || vehicle == nullptr)
        return true;
    WWorldPos* tracker = vehicle->GetWorldPos();
    if (tracker == nullptr || tracker->FaceValid())
        return true;
    // A wheel stands on the default surface when its chassis names none or names the default
    // surface itself (the "null" collection, once the surface class is bound).
    const Attrib::Collection* defaultSurface = SurfaceData::Default().GetCollection();
    int unknown = 0;
    for (int i = 0; i < fChassis->GetNumWheels(); ++i) {
        const Attrib::Collection* surface = fChassis->GetWheelSurfaceCollection(i);
        if (surface == nullptr || surface == defaultSurface)
            ++unknown;
    }
    // With n = 2 one unknown wheel still passes and two fail. With n = 0 this is false for any
    // count, so ShouldSavePoint then relies on the tracker's face alone.
    return unknown < n;
}

bool ResetCar::ShouldSavePoint() const
{
    const PhysicsObject* owner = Behavior::GetOwner();
    if (owner == nullptr)
        return false;
    // GetNewest() indexes with fLast, which is -1 while the list is empty.
    if (fCount != 0) {
        const bVector3 d = owner->GetPosition() - GetNewest().position;
        // Squared lengths spare a root: an offset of (1.5, 0, 1) gives 3.25, below 4, and is
        // refused. Height counts as well.
        if (Dot(d, d) < kMinSpacing * kMinSpacing)
            return false;
    }
    if (!OnKnownGround(0))
        return false;
    return fChassis == nullptr || fChassis->GetNumWheelsOnGround() >= fChassis->GetNumWheels();
}

bool ResetCar::ShouldReset() const
{
    if (fCount == 0)
        return false;
    IVehicle* vehicle = GetVehicle();
    // Without a vehicle, -1 skips the lost-ground test for class 0 but still passes the "below 6"
    // test for a stuck car.
    const int driverClass = vehicle != nullptr ? vehicle->GetDriverClass() : -1;
    // Lost ground resets at once, with no waiting time as for a stuck car.
    if (driverClass == 0 && !OnKnownGround(2))
        return true;
    return fStuckTime > kStuckTime && driverClass < 6;
}

void ResetCar::Update(float dt)
{
    bool stuck = false;
    if (fChassis != nullptr && fCollisionBody != nullptr && fRigidBody != nullptr &&
        fChassis->GetNumWheelsOnGround() < fChassis->GetNumWheels() && fCollisionBody->IsInWorld()) {
        bVector3 normal{0.0f, 0.0f, 0.0f}, up{0.0f, 0.0f, 0.0f};
        fCollisionBody->GetGroundNormal(&normal);
        fRigidBody->GetUpVector(&up);
        // Both tests must hold. A car on its side on flat ground has both values near 0 and is
        // stuck; one driving on a steep bank is aligned with the ground normal and is not, however
        // low up.y gets.
        stuck = Dot(normal, up) < 0.5f && up.y < 0.5f;
    }
    // The time must be unbroken: one tick that is not stuck starts it again from 0.
    fStuckTime = stuck ? fStuckTime + dt : 0.0f;

    // A zone outranks the history. If its placement fails, the tick goes on as if there were no
    // zone.
    if (ResetInZone(kZoneResetToPoint))
        return;
    if (ShouldSavePoint()) {
        const PhysicsObject* owner = Behavior::GetOwner();
        bMatrix4 m;
        owner->GetTransform(&m);
        // Row v2 is the car's forward axis, kept as the heading to restore; road 1 lets a later
        // reset snap the place to a lane.
        AddPoint(owner->GetPosition(), bVector3{m.v2.x, m.v2.y, m.v2.z}, 1);
        return;
    }
    if (ShouldReset())
        ResetVehicle(false);
}

bool ResetCar::ResetVehicle(bool manual)
{
    // A guided zone is tried before anything else, so it works without saved places and while the
    // no-collide window is open.
    if (manual && ResetInZone(kZoneGuidedReset))
        return true;
    // The player asking for (or given) a reset drives again: the first registered player's input
    // is released when that player drives this car.
    const PhysicsObject* owner = Behavior::GetOwner();
    if (IPlayer* player = PlayerList::First(PLAYER_ALL); player != nullptr && owner != nullptr) {
        ISimable* driven = player->GetSimable();
        if (driven != nullptr && driven->GetHandle() == owner->GetHandle())
            if (IInputPlayer* input = FindSibling<IInputPlayer>(driven))
                input->BlockInput(false);
    }
    // Tested after the input release above, so the player gets control back even when there is no
    // place to go to.
    if (fCount == 0)
        return false;
    // A manual request is refused while the window of an earlier reset is open; an automatic one
    // goes ahead.
    if (manual && fRBVehicle != nullptr && fRBVehicle->IsTimedModeActive())
        return false;
    // A copy, because snapping alters it and ResetTo empties the list before it is stored again.
    ResetPoint point = GetPoint(0);
    if (point.road == 1)
        SnapToRoad(&point);
    if (!ResetTo(point.position, point.direction, manual))
        return false;
    // Only the place used stays.
    fHistory[0] = point;
    // Slot 0 with a count of 1 is what Oldest() expects of a list that is not full.
    fLast = 0;
    fCount = 1;
    return true;
}

bool ResetCar::ResetInZone(int32_t type)
{
    const PhysicsObject* owner = Behavior::GetOwner();
    if (owner == nullptr)
        return false;
    const bVector3 at = owner->GetPosition();
    IRenderWorld::ResetZonePlace zone;
    // World (10, 5, 20) is looked up as map (20, -10), and the conversion below turns that back
    // into x = 10, z = 20.
    if (!Seam<IRenderWorld>::Get().FindResetZone(type, at.z, -at.x, &zone))
        return false;
    // Map coordinates (X, Y) are the world's (z, -x).
    const bVector3 position{-zone.y, 0.0f, zone.x};
    bVector3 direction{-zone.dy, 0.0f, zone.dx};
    const float length = std::sqrt(Dot(direction, direction));
    // Written as a negation so that a NaN length is refused along with a zero one.
    if (!(length > 1e-6f))
        return false;
    direction = direction * (1.0f / length);
    // Passed as not manual even for a guided zone, so the window opens in mode 2. The history
    // stays empty afterwards, unlike after ResetVehicle.
    return ResetTo(position, direction, false);
}

void ResetCar::SnapToRoad(ResetPoint* point) const
{
    // The AI interface is used just as a test for an AI-driven car. Each early return here leaves
    // the place untouched, as it is written at the very end.
    if (FindOn<IVehicleAI>(TableOf(Behavior::GetOwner())) == nullptr)
        return;
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceAtPoint(point->position, point->direction, false, 1.0f);
    nav.SnapToLane();
    if (!nav.IsValid())
        return;
    const bVector3 lane = nav.GetPosition();
    if (std::fabs(lane.y - point->position.y) > kSnapLaneReach)
        return;
    bVector3 direction = nav.GetForward();
    if (Seam<IRenderWorld>::Get().IsInNoResetArea(lane, direction))
        return;
    float ground = 0.0f;
    // Ground is compared with the saved place's height, not the lane's. For a place at height 10,
    // a lane at 15 passes the 6 m test, but ground at 14 is 4 m off and refused, which keeps the
    // car off another level.
    if (!WWorldRay::GroundHeightNear(lane, &ground, nullptr) ||
        std::fabs(ground - point->position.y) > kSnapGroundReach)
        return;
    const float length = std::sqrt(Dot(direction, direction));
    if (length > 0.0f)
        direction = direction * (1.0f / length);
    if (nav.IsAgainstOneWay())
        direction = direction * -1.0f;
    point->position = lane;
    point->direction = direction;
}

bool ResetCar::ResetTo(const bVector3& position, const bVector3& direction, bool manual)
{
    IVehicle* vehicle = GetVehicle();
    const PhysicsObject* owner = Behavior::GetOwner();
    if (vehicle == nullptr || owner == nullptr)
        return false;
    const bVector3 old = owner->GetPosition();
    // The vehicle's placement, where it finds no ground, still moves the car to the place, stopped,
    // and resets its behaviours (this one's places with them). A reset that cannot put the car
    // down leaves it where it was, moving as it was, with its places: the ground under the place
    // is looked for first, as the placement looks for it (a place in a section the world has not
    // loaded, or beyond its edge, has none).
    float ground = 0.0f;
    bVector3 normal{0.0f, 0.0f, 0.0f};
    if (!Seam<IWorld>::Get().FindGround(position, &ground, &normal)) {
        NotePlacementFailed(position, old);
        return false;
    }
    // The placement may still fail (a wheel over no ground): the car then stands at the place, but
    // keeps its places and its stuck time.
    const std::array<ResetPoint, kCapacity> history = fHistory;
    const int32_t count = fCount, last = fLast;
    const float stuckTime = fStuckTime;
    if (!vehicle->SetVehicleOnGround(position, direction, true)) {
        fHistory = history;
        fCount = count;
        fLast = last;
        fStuckTime = stuckTime;
        NotePlacementFailed(position, old);
        return false;
    }
    // Forgetting the failed place lets a later failure there be reported again.
    fFailingAt.reset();
    const bVector3 now = owner->GetPosition();
    std::printf("reset: vehicle %u put back from (%.2f, %.2f, %.2f) on the ground at (%.2f, %.2f, %.2f)\n",
                unsigned(owner->GetHandle()), double(old.x), double(old.y), double(old.z), double(now.x), double(now.y),
                double(now.z));
    // Carries the old position and the requested one, not the settled height printed above. The
    // fields run old x and y, old z with new x, new y, then new z.
    EVehicleReset::ResetData data{Pack(old.x, old.y), Pack(old.z, position.x), std::bit_cast<uint32_t>(position.y),
                                  Pack(position.z, 0.0f), 0u};
    EventSys::Post<EVehicleReset>(0, owner->GetHandle(), data);
    Sim::NoteVehicleReset();
    ClearResetPoints();
    fStuckTime = 0.0f;
    // Has to follow the placement: that resets this behaviour too, and Reset() would close the
    // window again. Mode 1 marks a manual reset, 2 an automatic one.
    if (fRBVehicle != nullptr)
        fRBVehicle->SetTimedMode(manual ? 1 : 2, kNoCollideTime);
    return true;
}

void ResetCar::NotePlacementFailed(const bVector3& position, const bVector3& at)
{
    // Told once for a run of failures at one place: a zone asks again every tick.
    if (fFailingAt && *fFailingAt == position)
        return;
    // One place is remembered, compared exactly, so failures alternating between two places are
    // each printed.
    fFailingAt = position;
    const PhysicsObject* owner = Behavior::GetOwner();
    std::printf("reset: vehicle %u not put down at (%.2f, %.2f, %.2f): no ground there; it stays at (%.2f, %.2f, "
                "%.2f)\n",
                unsigned(owner != nullptr ? owner->GetHandle() : 0u), double(position.x), double(position.y),
                double(position.z), double(at.x), double(at.y), double(at.z));
}
