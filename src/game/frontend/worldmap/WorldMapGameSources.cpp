/*
 * Collects the map's moving and fixed objects by walking the game's own lists and copying
 * positions and directions into plain records. Each gatherer clears its output before anything
 * else, so an early return means an empty list. PlayerPursuit supplies the pursuit that
 * PursuitCops and IsCoolingDown are asked about. Objects stay in world axes, with only x and z of
 * the direction kept, while route curves are turned into ground points.
 */
#include "game/frontend/worldmap/WorldMapGameSources.h"

#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/gameplay/instances/GTrigger.h"
#include "game/gameplay/map/IconMarker.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>

namespace FE::WMSources {

namespace {

// Bounds on the walks over the game's lists.
constexpr int kMaxVehicles = 256;
constexpr int kMaxTriggers = 4096;

// Leaves the role at its default; callers that need another set it afterwards.
MapObject ObjectAt(const bVector3& position, float directionX, float directionZ)
{
    MapObject o;
    o.position[0] = position.x;
    o.position[1] = position.y;
    o.position[2] = position.z;
    o.direction[0] = directionX;
    o.direction[1] = directionZ;
    return o;
}

// The vehicle's body position and forward direction; false without a body.
bool BodyOf(IVehicle* vehicle, MapObject& out)
{
    // Any link from vehicle to body position may be missing; out is written only once all are
    // there.
    ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    const bVector3* at = body != nullptr ? body->GetPosition() : nullptr;
    if (at == nullptr)
        return false;
    bVector3 forward{0.0f, 0.0f, 0.0f};
    body->GetForwardVector(&forward);
    out = ObjectAt(*at, forward.x, forward.z);
    return true;
}

// The ground point (z, -x) of a world point.
void GroundPoint(const bVector3& p, float* out)
{
    // For example, world (100, 5, 40) becomes (40, -100); the height is dropped.
    out[0] = p.z;
    out[1] = -p.x;
}

} // namespace

// Goes from player to car, to the vehicle interface of the same object, to its AI; a gap anywhere
// means no pursuit.
IPursuit* PlayerPursuit()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* car = player != nullptr ? player->GetSimable() : nullptr;
    IVehicle* vehicle = car != nullptr ? FindSibling<IVehicle>(car) : nullptr;
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    return ai != nullptr ? ai->GetPursuit() : nullptr;
}

bool IsCoolingDown(const IPursuit* pursuit)
{
    return pursuit != nullptr && pursuit->GetMeterValue() <= -1.0f;
}

void PursuitCops(const IPursuit* pursuit, std::vector<MapObject>& out)
{
    out.clear();
    // This test is needed for more than speed: cars without a pursuit also hold null and would
    // match a null pursuit in the loop below.
    if (pursuit == nullptr)
        return;
    const uint32_t chopper = UCrc32::HashString("CHOPPER");
    const int count = std::min(VehicleList::Count(VEHICLE_LIST_COPS), kMaxVehicles);
    for (int i = 0; i < count; ++i) {
        IVehicle* cop = VehicleList::At(VEHICLE_LIST_COPS, i);
        if (cop == nullptr || !cop->IsActive())
            continue;
        IVehicleAI* ai = cop->GetVehicleAI();
        // The police list also holds cars that are idle or in another pursuit; only those in this
        // very pursuit pass.
        if (ai == nullptr || ai->GetPursuit() != pursuit)
            continue;
        MapObject o;
        if (!BodyOf(cop, o))
            continue;
        o.role = cop->GetVehicleClass() == chopper ? 1 : 0;
        out.push_back(o);
    }
}

void RoadBlocks(std::vector<MapObject>& out)
{
    out.clear();
    const int count = std::min(RoadBlockList::Count(ROADBLOCK_ACTIVE), AIRoadBlock::kMaxRoadBlocks);
    for (int i = 0; i < count; ++i) {
        const AIRoadBlock* block = RoadBlockList::At(ROADBLOCK_ACTIVE, i);
        if (block == nullptr)
            continue;
        const AIRoadBlock::Fields& f = block->Data();
        MapObject o = ObjectAt(f.centre, f.direction.x, f.direction.z);
        // One spike strip is enough for role 1.
        o.role = f.spikeStrips > 0 ? 1 : 0;
        out.push_back(o);
    }
}

// Undoes the stored axis order: world (100, 5, 40) is kept as (40, -100, 5) and comes back as
// (100, 5, 40). No direction is read from a marker, so each gets the fixed (1, 0).
void Markers(const GIconMarkers& markers, int kind, std::vector<MapObject>& out)
{
    out.clear();
    const uint32_t count = std::min(markers.GetCount(), GIconMarkers::kCapacity);
    for (uint32_t i = 0; i < count; ++i) {
        const IconMarker* m = markers.Get(i);
        if (m == nullptr || m->kind != kind)
            continue;
        // The markers keep (z, -x, y) of the world point.
        out.push_back(ObjectAt(bVector3{-m->position[1], m->position[2], m->position[0]}, 1.0f, 0.0f));
    }
}

void Tollbooths(std::vector<MapObject>& out)
{
    out.clear();
    int walked = 0;
    // The bound counts triggers visited, including the disabled ones skipped below, so it limits
    // the walk and not the result.
    for (GInstanceIterator<GTrigger> it(GTrigger::kCheckpoint); it.IsValid() && walked < kMaxTriggers; it.Advance(), ++walked) {
        const GTrigger* trigger = it.Get();
        if (trigger == nullptr || !trigger->IsEnabled())
            continue;
        bVector3 at{0.0f, 0.0f, 0.0f};
        bVector3 direction{0.0f, 0.0f, 1.0f};
        trigger->GetPosition(&at);
        trigger->GetDirection(&direction);
        out.push_back(ObjectAt(at, direction.x, direction.z));
    }
}

// Builds four ground points per segment, stored as pairs at offsets 0, 2, 4 and 6.
void RouteCurves(std::span<const uint16_t> path, std::vector<RouteCurve>& out)
{
    out.clear();
    out.reserve(path.size());
    for (uint16_t index : path) {
        const RoadSegment* segment = WRoadNetwork::GetSegment(index);
        const RoadNode* start = segment != nullptr ? WRoadNetwork::GetNode(segment->node[0]) : nullptr;
        const RoadNode* end = segment != nullptr ? WRoadNetwork::GetNode(segment->node[1]) : nullptr;
        // Stops instead of skipping, so the route keeps its unbroken first part and never jumps a
        // gap.
        if (start == nullptr || end == nullptr)
            return;
        bVector3 handle0, handle1;
        segment->GetHandle(0, &handle0);
        segment->GetHandle(1, &handle1);
        const bVector3 p0 = start->Position();
        const bVector3 p3 = end->Position();
        RouteCurve curve;
        GroundPoint(p0, &curve.points[0]);
        // Handles are offsets from their own node, so each is added to its node's world position
        // before the change of axes.
        GroundPoint(p0 + handle0, &curve.points[2]);
        GroundPoint(p3 + handle1, &curve.points[4]);
        GroundPoint(p3, &curve.points[6]);
        out.push_back(curve);
    }
}

void NavigationRoute(std::vector<RouteCurve>& out)
{
    out.clear();
    IGps* gps = IGps::Instance();
    WRoadNav* nav = gps != nullptr && gps->IsEngaged() ? gps->GetRoadNav() : nullptr;
    if (nav == nullptr || !nav->HasPath())
        return;
    const std::span<const uint16_t> path = nav->GetPath();
    // first() must not be asked for more than the span holds, hence the smaller of path length and
    // capacity; a longer path loses its far end.
    RouteCurves(path.first(std::min(path.size(), size_t(kNavPathCapacity))), out);
}

} // namespace FE::WMSources
