/*
 * Forwards the game's requests to whichever cop, encounter, traffic and guidance managers are
 * live, and copies their state out into report structures. Managers are looked up at the time of
 * the call and no pointer to them is kept, so they may come and go between calls. The one AISystem
 * object is put in the seam during static initialisation. Its own state is the route that GetRoute
 * rewrites; the run counters are shared by the whole program. Adding, removing and refreshing
 * targets act on AITarget and raise those counters, which DescribeRun prints together with the
 * managers' figures.
 */
#include "game/ai/AIFramework.h"
#include "game/ai/AISystem.h"

#include "game/ai/AIAction.h"
#include "game/ai/AIAvoidable.h"
#include "game/ai/AICopManager.h"
#include "game/ai/AIEncounterManager.h"
#include "game/ai/public/IEncounterMgr.h"
#include "game/ai/AITrafficManager.h"
#include "game/ai/AIFormation.h"
#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitSupport.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIVehicle.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/Seam.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/physics/Behavior.h"
#include "game/physics/PhysicsObject.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#include <algorithm>
#include <cstdio>
#include <span>

namespace {
// Must stay above the next variable: objects in one source file are initialised in order of
// definition, so the system is constructed before its address is installed.
AISystem gAISystem;
// Exists for its initialiser's side effect. The comma expression runs InstallAISystem and then
// yields true, and the attribute silences the warning about a variable that is not read.
[[maybe_unused]] const bool gAISystemInstalled = (InstallAISystem(), true);
} // namespace

AIRunCounts& GetAIRunCounts()
{
    // A function-local static is constructed on the first call, so code in other source files can
    // count even while the program's static objects are still being initialised.
    static AIRunCounts counts;
    return counts;
}

void InstallAISystem() { Seam<IAISystem>::Install(&gAISystem); }

void AISystem::AddVehicle(ISimable* vehicle)
{
    AITarget::RegisterTargetable(vehicle);
    // Counts calls, not distinct vehicles: adding, removing and adding the same car again gives
    // two added and one removed.
    ++GetAIRunCounts().vehiclesAdded;
}

void AISystem::RemoveVehicle(ISimable* vehicle)
{
    AITarget::UnregisterTargetable(vehicle);
    ++GetAIRunCounts().vehiclesRemoved;
}

void AISystem::ForgetVehicleRecords(ISimable* vehicle) { AITarget::UpdateFor(vehicle); }

bool AISystem::HasCopManager() { return ICopMgr::Instance() != nullptr; }

// ---- the police: each operation is the cop manager's slot of the same meaning ----

void AISystem::SetPursuitTimer(bool on)
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->StartCooldown(on);
}

void AISystem::StartPursuitAtHeat(int heat)
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->ForcePursuit(heat, false);
}

bool AISystem::HasEngagedPursuit()
{
    ICopMgr* cops = ICopMgr::Instance();
    return cops != nullptr && cops->HasDeployedSupport();
}

bool AISystem::GetRadioRoadBlock(const IPursuit* pursuit, RoadBlockRadioView* out)
{
    // The concrete manager is fetched here, not the ICopMgr interface, because the road blocks are
    // read straight from its Data().
    AICopManager* cops = AICopManager::Get();
    if (cops == nullptr)
        return false;
    const AIRoadBlock* chosen = nullptr;
    // The first pass looks for an unfinished block that belongs to the asked pursuit. The cast
    // brings the block's pursuit to the same interface type before the pointers are compared. A
    // null pursuit matches nothing and leaves the choice to the second pass.
    for (const AIRoadBlock* block : cops->Data().roadBlocks)
        if (block != nullptr && !block->Data().done && pursuit != nullptr &&
            static_cast<const IPursuit*>(block->Data().pursuit) == pursuit) {
            chosen = block;
            break;
        }
    // The second pass falls back to the first unfinished block of whatever pursuit; the test on
    // `chosen` keeps a match already made. With blocks A (done), B (pursuit 2) and C (pursuit 1),
    // asking for pursuit 1 gives C, while asking with null gives B.
    for (const AIRoadBlock* block : cops->Data().roadBlocks)
        if (chosen == nullptr && block != nullptr && !block->Data().done)
            chosen = block;
    if (chosen == nullptr)
        return false;
    const AIRoadBlock::Fields& f = chosen->Data();
    RoadBlockRadioView v;
    v.identity = chosen;
    v.position = f.centre;
    v.copsDamaged = f.damagedCops;
    v.copsDestroyed = f.destroyedCops;
    // The three lists grow together, so one index names the same car in each. A car that is null
    // or has no simable is left out of them all, which is why vehicleCount is taken from the list
    // and can be smaller than the block's own car count.
    for (IVehicle* car : f.cars)
        if (ISimable* simable = car != nullptr ? car->GetSimable() : nullptr) {
            v.vehicles.push_back(uint32_t(simable->GetHandle()));
            v.vehiclePositions.push_back(car->GetPosition());
            v.cars.push_back(car);
        }
    v.vehicleCount = int(v.vehicles.size());
    // Tells the caller which pass chose the block: false means it is the fallback and not a block
    // of the asked pursuit.
    v.ofPursuit = pursuit != nullptr && static_cast<const IPursuit*>(f.pursuit) == pursuit;
    *out = std::move(v);
    return true;
}

// Reports on the first pursuit in the manager's list whose suspect is the player. The report is
// built in a local and copied out at the end, so `*out` is untouched when the answer is false.
bool AISystem::GetPlayerPursuit(PursuitReport* out)
{
    AICopManager* cops = AICopManager::Get();
    if (cops == nullptr)
        return false;
    for (AIPursuit* pursuit : cops->Data().pursuits) {
        if (pursuit == nullptr || !pursuit->IsPlayerSuspect())
            continue;
        const AIPursuit::Fields& p = pursuit->Data();
        PursuitReport r;
        r.heat = p.heat;
        r.heatCeiling = p.maxHeat;
        r.state = int(p.state);
        for (IVehicle* cop : p.pursuers) {
            if (cop == nullptr)
                continue;
            if (AIPursuitSupport::IsHelicopter(cop)) {
                // Every helicopter is counted, but the post-increment is zero just for the first,
                // so the position and pointer are that one's. The pointer is set even if no
                // position was found; helicopterSeen tells the two cases apart.
                if (r.helicopters++ == 0) {
                    r.helicopterSeen = AIPursuitSupport::PositionOf(cop, &r.helicopterAt);
                    r.helicopter = cop;
                }
            } else {
                ++r.cops;
                bVector3 at;
                // The total in `cops` has no cap, while the list stops at kListedCopCars and skips
                // cars without a position. The listed count can therefore be lower than the total,
                // and readers of copCar must go by listedCopCars.
                if (r.listedCopCars < PursuitReport::kListedCopCars && AIPursuitSupport::PositionOf(cop, &at)) {
                    PursuitReport::CopCar& listed = r.copCar[r.listedCopCars++];
                    ISimable* simable = cop->GetSimable();
                    // Zero stands for a car without a simable; its speed then keeps the default of
                    // the listing.
                    listed.vehicle = simable != nullptr ? uint32_t(simable->GetHandle()) : 0u;
                    listed.at = at;
                    if (IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr)
                        listed.speed = body->GetSpeed();
                    if (const IVehicleAI* ai = cop->GetVehicleAI()) {
                        listed.goal = ai->GetGoalName();
                        listed.action = ai->GetActionName();
                    }
                }
            }
        }
        r.strategyKind = p.strategy.StrategyKind();
        r.roadBlockKind = p.strategy.RoadBlockKind();
        // Figures of two kinds come out of this loop. Blocks, spike strips and cars are summed
        // over the pursuit's unfinished blocks, while position, direction and the car list are
        // overwritten each time and so describe the last such block. Two blocks with 3 and 2 cars
        // give roadBlockCars 5, but a list of the second block's 2 cars.
        for (AIRoadBlock* block : cops->Data().roadBlocks)
            if (block != nullptr && block->Data().pursuit == pursuit && !block->Data().done) {
                ++r.roadBlocks;
                r.spikeStrips += block->Data().spikeStrips;
                r.roadBlockCars += int(block->Data().cars.size());
                r.roadBlockAt = block->Data().centre;
                r.roadBlockWay = block->Data().direction;
                int listed = 0;
                // The slots are emptied for each block, or a block with fewer cars would keep
                // leftovers: after blocks of 3 and 2 cars the third slot would still point at a
                // car of the first. The entries are plain pointers to vehicles the report does not
                // own.
                for (IVehicle*& car : r.roadBlockCar)
                    car = nullptr;
                for (IVehicle* car : block->Data().cars)
                    if (car != nullptr && listed < PursuitReport::kListedRoadBlockCars)
                        r.roadBlockCar[listed++] = car;
            }
        r.roadBlocksDeployed = p.roadBlocksDeployed;
        r.copsJoined = p.copsJoined;
        r.seen = p.seen;
        r.closestCop = p.closestDistance;
        r.meter = pursuit->GetMeterValue();
        r.cooldownLeft = pursuit->GetCooldownTimeLeft();
        r.length = p.pursuitLength;
        // Taken from the manager's whole list, so it includes cops that are not in this pursuit,
        // unlike `cops` above.
        r.copsOut = int(cops->Data().cops.size());
        // Keeps the ground cop with the smallest y seen so far, with its running minimum stored in
        // the report itself. Helicopters and cars without a position are passed over.
        auto lowest = [&r](IVehicle* cop) {
            bVector3 at;
            if (cop == nullptr || AIPursuitSupport::IsHelicopter(cop) || !AIPursuitSupport::PositionOf(cop, &at))
                return;
            // The first cop is accepted at whatever height, since lowestCopSeen is still false.
            // After that an equal height does not replace the holder: heights 4, 2, 2 leave the
            // second cop.
            if (r.lowestCopSeen && at.y >= r.lowestCopY)
                return;
            const ISimable* simable = cop->GetSimable();
            r.lowestCopSeen = true;
            r.lowestCop = simable != nullptr ? uint32_t(simable->GetHandle()) : 0u;
            r.lowestCopY = at.y;
            r.lowestCopActive = cop->IsActive();
        };
        // Both lists go through the same lambda, so the minimum spans the manager's regular cops
        // and its road-block cops together.
        for (IVehicle* cop : cops->Data().cops)
            lowest(cop);
        for (IVehicle* cop : cops->Data().roadBlockCops)
            lowest(cop);
        r.requests = int(cops->Data().requests.size());
        // The suspect's vehicle is recorded even if its body or position is absent; in that case
        // the position and speed keep the report's defaults.
        if (ISimable* suspect = pursuit->GetTarget()) {
            r.suspect = FindSibling<IVehicle>(suspect);
            if (IRigidBody* body = suspect->GetRigidBody(); body != nullptr && body->GetPosition() != nullptr) {
                r.suspectAt = *body->GetPosition();
                r.suspectSpeed = body->GetSpeed();
            }
        }
        *out = r;
        // Leaves the loop with the first match, so a further pursuit of a player is not merged
        // into the report.
        return true;
    }
    return false;
}

bool AISystem::GetPlayerCar(bVector3* position, float* speed)
{
    IPlayer* player = PlayerList::First(PLAYER_LOCAL);
    ISimable* simable = player != nullptr ? player->GetSimable() : nullptr;
    IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
    // Both outputs are written together or not at all, so on false the caller's values stay as
    // they were.
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    *position = *body->GetPosition();
    *speed = body->GetSpeed();
    return true;
}

void AISystem::SetAllowNewPursuits(bool allow)
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->AllowNewPursuits(allow);
}

void AISystem::ReleasePursuit(IPursuit* pursuit)
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->OnPursuitEnded(pursuit);
}

void AISystem::SpawnCop(uint32_t vehicleKey, uint32_t spawnFlags, const bVector3& position, const bVector3& direction,
                        const bVector3& zero, uint32_t value, bool flag, float number)
{
    // The casts keep the bit pattern and change just the sign reading: 0xFFFFFFFF is handed on as
    // -1.
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->SpawnCop(vehicleKey, int32_t(spawnFlags), position, direction, zero, int32_t(value), flag, number);
}

bool AISystem::IsScriptedSpawnOnly()
{
    ICopMgr* cops = ICopMgr::Instance();
    return cops != nullptr && cops->IsPursuitActive();
}

void AISystem::LockoutNonScriptedCops(bool lockout)
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->SetLockout(lockout);
}

void AISystem::ForcePursuitEnd()
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->EndAllPursuits();
}

void AISystem::CancelBusts()
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->PreventBusts();
}

void AISystem::ResetPursuitValues()
{
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->PreventBusts();
}

void AISystem::RequestRoadblock(ISimable* target, uint32_t roadblockKey, bool playerBlock)
{
    ICopMgr* cops = ICopMgr::Instance();
    if (cops == nullptr)
        return;
    // Starts as null so that a request without a target reaches the manager with a null suspect
    // and no interface query is made on a null pointer.
    IVehicle* suspect = nullptr;
    if (target != nullptr)
        UCOM::QueryInterface(target, &suspect);
    cops->RequestRoadBlock(suspect, roadblockKey, playerBlock);
}

// ---- encounters: each operation is the encounter manager's of the same meaning ----

bool AISystem::HasEncounterManager() { return IEncounterMgr::Instance() != nullptr; }

const char* AISystem::GetEncounterName(IVehicle* vehicle)
{
    IEncounterMgr* encounters = IEncounterMgr::Instance();
    return encounters != nullptr ? encounters->GetEncounterName(vehicle) : nullptr;
}

bool AISystem::SpawnEncounter(const char* name, uint32_t goalKey, uint32_t driver, uint32_t carKey,
                              const bVector3& position, const bVector3& direction, ISimable* target, bool spawnNow)
{
    IEncounterMgr* encounters = IEncounterMgr::Instance();
    // False covers two cases: there is no encounter manager, or CreateEncounter itself answered
    // false.
    return encounters != nullptr &&
           encounters->CreateEncounter(name, goalKey, int32_t(driver), carKey, position, direction, target, spawnNow);
}

void AISystem::SetRacerGoal(uint32_t opponentKey, uint32_t goalKey)
{
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->SetEncounterGoal(opponentKey, goalKey);
}

void AISystem::SetTargetMarker(uint32_t opponentKey, const bVector3& position)
{
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->SetEncounterTargetPosition(opponentKey, position);
}

void AISystem::DespawnRacer(uint32_t opponentKey, int flag)
{
    // Any non-zero flag counts as true, negative values included.
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->SetEncounterDespawn(opponentKey, flag != 0);
}

IVehicle* AISystem::FindRacer(uint32_t opponentKey)
{
    IEncounterMgr* encounters = IEncounterMgr::Instance();
    return encounters != nullptr ? encounters->GetEncounterVehicle(opponentKey) : nullptr;
}

void AISystem::ClearWaypoints(uint32_t opponentKey)
{
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->ClearEncounterWaypoints(opponentKey);
}

void AISystem::AddWaypoint(uint32_t opponentKey, const bVector3& position)
{
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->AddEncounterWaypoint(opponentKey, position);
}

void AISystem::SetTargetVehicle(uint32_t encounterKey, ISimable* target)
{
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->SetEncounterTarget(encounterKey, target);
}

void AISystem::SetTargetEncounter(uint32_t encounterKey, uint32_t targetEncounterKey)
{
    if (IEncounterMgr* encounters = IEncounterMgr::Instance())
        encounters->SetEncounterTargetEncounter(encounterKey, targetEncounterKey);
}

// ---- traffic ----

void AISystem::PlaceTrafficAhead(ISimable* around, int count, float nearest, float farthest)
{
    (void)around;
    if (ITrafficMgr* traffic = ITrafficMgr::Instance())
        traffic->SpawnTrafficAhead(count, nearest, farthest);
}

bool AISystem::RequestTrafficAt(const bVector3& at, const bVector3& way)
{
    // SpawnTrafficAt is called on the concrete manager, hence the cast. It gives null both when no
    // manager is live and when the live one is of another type, and either way the answer is
    // false.
    auto* manager = dynamic_cast<AITrafficManager*>(ITrafficMgr::Instance());
    return manager != nullptr && manager->SpawnTrafficAt(at, way);
}

// Picks the closest car in the half-plane that `way` points into. From the origin with way (0,0,1)
// and range 50, cars at (3,0,4), (0,0,-2) and (0,0,30) have squared distances 25, 4 and 900; the
// second is behind, so the first wins. `*at` is written only when a car is found.
bool AISystem::NearestTrafficAhead(const bVector3& from, const bVector3& way, float range, bVector3* at)
{
    if (at == nullptr)
        return false;
    std::vector<TrafficCarView> cars;
    TrafficCarsNear(from, range, &cars);
    bool found = false;
    // Distances are compared squared, which spares the square root. Starting from the range
    // squared lets a car exactly at the range still qualify.
    float best = range * range;
    for (const TrafficCarView& car : cars) {
        const float dx = car.position.x - from.x, dz = car.position.z - from.z;
        const float d = dx * dx + dz * dz;
        // Only the sign of the dot product matters, so `way` need not be of unit length. A car
        // exactly abeam gives zero and is rejected, and a zero `way` finds nothing. Of two cars
        // equally near, the later one is kept.
        if (dx * way.x + dz * way.z <= 0.0f || d > best)
            continue;
        best = d;
        *at = car.position;
        found = true;
    }
    return found;
}

void AISystem::TrafficCarsNear(const bVector3& from, float range, std::vector<TrafficCarView>* out)
{
    // Cleared before the manager is looked up, so that without one the caller gets an empty list
    // and not the previous answer. `out` must not be null here.
    out->clear();
    const auto* manager = dynamic_cast<const AITrafficManager*>(ITrafficMgr::Instance());
    if (manager == nullptr)
        return;
    for (IVehicle* vehicle : manager->Data().vehicles) {
        ISimable* simable = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
        IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
        const bVector3* p = body != nullptr ? body->GetPosition() : nullptr;
        if (p == nullptr)
            continue;
        // Distance is measured on the x-z plane alone, so a car on a bridge overhead counts as
        // near. A car exactly at the range is kept.
        const float dx = p->x - from.x, dz = p->z - from.z;
        if (dx * dx + dz * dz > range * range)
            continue;
        TrafficCarView car;
        car.position = *p;
        // A body that gives no velocity still yields an entry, with the velocity left at its
        // default.
        if (const bVector3* v = body->GetLinearVelocity())
            car.velocity = *v;
        out->push_back(car);
    }
}

bool AISystem::GetTrafficReport(TrafficReport* out)
{
    const auto* manager = dynamic_cast<const AITrafficManager*>(ITrafficMgr::Instance());
    if (manager == nullptr || out == nullptr)
        return false;
    const AITrafficManager::Fields& t = manager->Data();
    TrafficReport r;
    r.live = int(t.vehicles.size());
    r.requests = int(t.requests.size());
    r.budget = t.spawnBudget;
    r.density = t.density;
    r.onHighway = t.onHighway;
    r.patterns = int(t.patterns.size());
    r.pattern = t.pattern;
    r.placed = t.carsPlaced;
    r.removed = t.carsRemoved;
    // The police figure comes from a different manager. If that one is absent the report still
    // succeeds, with `police` at its default.
    if (const auto* cops = dynamic_cast<const AICopManager*>(ICopMgr::Instance()))
        r.police = cops->CopsInUse();
    *out = r;
    return true;
}

void AISystem::GetPoliceCars(std::vector<PoliceCarView>* out)
{
    if (out == nullptr)
        return;
    out->clear();
    const auto* manager = dynamic_cast<const AICopManager*>(ICopMgr::Instance());
    if (manager == nullptr)
        return;
    const AICopManager::Fields& f = manager->Data();
    // Yields one entry for each non-null cop, chasing or not; inPursuit makes the difference
    // visible.
    for (IVehicle* cop : f.cops) {
        if (cop == nullptr)
            continue;
        PoliceCarView v;
        ISimable* simable = cop->GetSimable();
        v.vehicle = simable != nullptr ? uint32_t(simable->GetHandle()) : 0u;
        if (IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr)
            v.speed = body->GetSpeed();
        v.helicopter = AIPursuitSupport::IsHelicopter(cop);
        // The search ends at the first pursuit that lists this cop, so chasesPlayer speaks of that
        // pursuit alone.
        for (const AIPursuit* pursuit : f.pursuits) {
            if (pursuit == nullptr)
                continue;
            const std::vector<IVehicle*>& pursuers = pursuit->Data().pursuers;
            if (std::find(pursuers.begin(), pursuers.end(), cop) != pursuers.end()) {
                v.inPursuit = true;
                v.chasesPlayer = pursuit->IsPlayerSuspect();
                break;
            }
        }
        if (const IVehicleAI* ai = cop->GetVehicleAI()) {
            v.goal = ai->GetGoalName();
            v.action = ai->GetActionName();
        }
        out->push_back(v);
    }
}

// ---- route guidance ----

bool AISystem::HasGps() { return IGps::Instance() != nullptr; }

bool AISystem::IsGpsEngaged()
{
    const IGps* gps = IGps::Instance();
    return gps != nullptr && gps->IsEngaged();
}

void AISystem::TurnOffGps()
{
    if (IGps* gps = IGps::Instance())
        gps->Disengage();
}

void AISystem::NavigateGpsTo(const bVector3& position, float radius)
{
    // The two false arguments are the retry and persistent flags that EngageGpsToPoint lets its
    // caller choose. The result is dropped, so a caller who must know whether guidance engaged
    // needs that method.
    if (IGps* gps = IGps::Instance())
        gps->EngageToPosition(position, radius, false, false);
}

bool AISystem::EngageGpsToPoint(const bVector3& position, float maxDistance, bool isRetry, bool persistent)
{
    IGps* gps = IGps::Instance();
    return gps != nullptr && gps->EngageToPosition(position, maxDistance, isRetry, persistent);
}

bool AISystem::EngageGpsToObject(ISimable* object, float maxDistance, bool isRetry, bool persistent)
{
    IGps* gps = IGps::Instance();
    return gps != nullptr && object != nullptr && gps->EngageToObject(object, maxDistance, isRetry, persistent);
}

namespace {

// The point at `t` of a road segment's curve from its node 0 (a cubic with the segment's handles).
bVector3 SegmentPoint(const bVector3& p0, const bVector3& c0, const bVector3& c1, const bVector3& p1, float t)
{
    // These are the cubic Bezier weights, which add up to 1 for every t. At t = 0 the result is
    // p0, at t = 1 it is p1, and at t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
    const float u = 1.0f - t;
    return p0 * (u * u * u) + c0 * (3.0f * u * u * t) + c1 * (3.0f * u * t * t) + p1 * (t * t * t);
}

// Whether the two segments meet at a node.
bool SegmentsMeetAt(const RoadSegment& s, uint16_t node) { return s.node[0] == node || s.node[1] == node; }

} // namespace

const GpsRoute* AISystem::GetRoute()
{
    // Emptied before the checks, so a null answer leaves no old points behind. A pointer returned
    // earlier refers to this same object, so its contents change with each call.
    mRoute.points.clear();
    IGps* gps = IGps::Instance();
    const WRoadNav* nav = gps != nullptr && gps->IsEngaged() ? gps->GetRoadNav() : nullptr;
    if (nav == nullptr || !nav->HasPath())
        return nullptr;
    const std::span<const uint16_t> path = nav->GetPath();
    const size_t count = std::min(path.size(), size_t(kNavPathCapacity));
    // Room for the largest result: every segment adds kPointsPerSegment points and the first adds
    // its start as well. With 8 points per segment, 3 segments would need 25.
    mRoute.points.reserve(count * GpsRoute::kPointsPerSegment + 1);
    for (size_t i = 0; i < count; ++i) {
        const RoadSegment* segment = WRoadNetwork::GetSegment(path[i]);
        const RoadNode* a = segment != nullptr ? WRoadNetwork::GetNode(segment->node[0]) : nullptr;
        const RoadNode* b = segment != nullptr ? WRoadNetwork::GetNode(segment->node[1]) : nullptr;
        // Stops at the first segment that cannot be resolved and keeps the points gathered so far.
        // Skipping it instead would draw a straight line across the gap to the next segment.
        if (a == nullptr || b == nullptr)
            break;
        // The path drives a segment from the end it shares with the segment before it (or towards
        // the end it shares with the one after it).
        bool reversed = false;
        // Neighbours decide the direction of travel. For a segment with nodes 10 and 11, a next
        // segment 11-12 means it is driven forwards, and a next segment 9-10 means it is reversed.
        // The last segment has no next one, so it is judged by the node it shares with the
        // previous. If both ends or neither match, or the path is a single segment, it counts as
        // forwards.
        const RoadSegment* next = i + 1 < count ? WRoadNetwork::GetSegment(path[i + 1]) : nullptr;
        const RoadSegment* previous = i > 0 ? WRoadNetwork::GetSegment(path[i - 1]) : nullptr;
        if (next != nullptr)
            reversed = !SegmentsMeetAt(*next, segment->node[1]) && SegmentsMeetAt(*next, segment->node[0]);
        else if (previous != nullptr)
            reversed = !SegmentsMeetAt(*previous, segment->node[0]) && SegmentsMeetAt(*previous, segment->node[1]);
        bVector3 h0, h1;
        segment->GetHandle(0, &h0);
        segment->GetHandle(1, &h1);
        const bVector3 p0 = a->Position(), p1 = b->Position();
        // The handles are offsets from their own nodes; adding them gives the absolute control
        // points that SegmentPoint expects.
        const bVector3 c0 = p0 + h0, c1 = p1 + h1;
        // The first segment gives its start; every segment gives its points after it.
        for (int k = i == 0 ? 0 : 1; k <= GpsRoute::kPointsPerSegment; ++k) {
            // The point shared by two segments is pushed once, as the end of the earlier one: at 4
            // points per segment, two segments give 5 + 4 = 9. A reversed segment runs the curve
            // parameter from 1 down to 0, so step 0.25 reads the curve at 0.75.
            const float step = float(k) / float(GpsRoute::kPointsPerSegment);
            mRoute.points.push_back(SegmentPoint(p0, c0, c1, p1, reversed ? 1.0f - step : step));
        }
    }
    // Null also when the very first segment could not be resolved, since nothing was pushed then.
    return mRoute.points.empty() ? nullptr : &mRoute;
}

void AISystem::RefreshTargets()
{
    AITarget::UpdateAll();
    ++GetAIRunCounts().targetRefreshes;
}

namespace {

// How many of the registry's names the factory can make; `made` lists the vehicle classes.
template <typename Factory>
int CountRegistered(const AIRegistryNames::List& list, std::string* made)
{
    int n = 0;
    // Each name is hashed because the factories are searched by hash. Names that are found are
    // appended to `made` with ", " between them, giving for example "A, B"; with a null `made`
    // they are just counted.
    for (size_t i = 0; i < list.count; ++i)
        if (Factory::Find(UCrc32::HashString(list.names[i])) != nullptr) {
            ++n;
            if (made != nullptr)
                *made += (made->empty() ? "" : ", ") + std::string(list.names[i]);
        }
    return n;
}

} // namespace

// Builds a single line of text from the counters, the vehicles driven by an AI, the factories and
// the managers. It reads live objects, so it has to run while the vehicles and managers still
// exist if they are to appear.
std::string AISystem::DescribeRun()
{
    const AIRunCounts& c = GetAIRunCounts();
    std::string cars;
    int withAI = 0;
    const BehaviorMechanics& mechanics = GetBehaviorMechanics();
    for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_ALL); ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, i);
        IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
        if (ai == nullptr)
            continue;
        ++withAI;
        // The name is reached in steps: the AI's simable as a physics object, the behaviour in its
        // AI slot, then the factory entry for that behaviour's implementation. The question mark
        // stays if one of the steps finds nothing.
        const char* className = "?";
        if (auto* owner = dynamic_cast<PhysicsObject*>(ai->GetSimable()))
            if (const Behavior* b = owner->FindBehavior(mechanics.ai))
                if (const Behavior::Factory::Prototype* p = Behavior::Factory::Find(b->GetImplementation()))
                    className = p->name;
        const char* goal = ai->GetGoalName();
        // What the AI knows of the car's road: the navigator it keeps at the car's own place.
        const WRoadNav* road = ai->GetRoadNav();
        // snprintf cuts the text at 255 characters and still terminates it, so a long model or
        // goal name shortens the entry and does not overrun the buffer.
        char line[256];
        std::snprintf(line, sizeof(line), "%s\"%s\" (%s): goal %s, %s physics, %s", cars.empty() ? "" : "; ",
                      vehicle->GetModelName(), className, goal != nullptr && goal[0] != '\0' ? goal : "none",
                      ai->IsSimplePhysics() ? "simple" : "full", road != nullptr && road->IsValid() ? "on road segment " : "off the road network");
        cars += line;
        // Completes the phrase "on road segment " that the format left open. The number is added
        // to the string outside the fixed buffer, under the same condition that chose the phrase.
        if (road != nullptr && road->IsValid())
            cars += std::to_string(road->GetSegment());
    }
    char tail[320];
    // The 64-bit counters are cast because %llu requires exactly unsigned long long, and uint64_t
    // is a different type on some platforms.
    std::snprintf(tail, sizeof(tail),
                  "%llu think(s), %llu road search(es) (%llu found), %llu target refresh(es), %llu vehicle(s) made "
                  "targetable and %llu released; %d avoidable record(s), their neighbours found %llu time(s)",
                  (unsigned long long)c.thinks, (unsigned long long)c.roadSearches,
                  (unsigned long long)c.roadSearchesFound, (unsigned long long)c.targetRefreshes,
                  (unsigned long long)c.vehiclesAdded, (unsigned long long)c.vehiclesRemoved, AIAvoidable::Count(),
                  (unsigned long long)AIAvoidableManager::UpdateCount());
    std::string out = "vehicle AI: " + std::to_string(withAI) + " vehicle(s) driven by an AI behaviour";
    if (withAI > 0)
        out += " (" + cars + ")";
    std::string classes;
    // Has to run before `registry` is put together, because this call also fills `classes`.
    const int vehicleClasses = CountRegistered<Behavior::Factory>(AIRegistryNames::kAll[0], &classes);
    const int goals = CountRegistered<AIGoal::Factory>(AIRegistryNames::kAll[2], nullptr);
    const int actions = CountRegistered<AIAction::Factory>(AIRegistryNames::kAll[3], nullptr);
    // This buffer is used twice. The opening text is copied into `registry` with the class names,
    // and only then is the buffer rewritten with the closing bracket and the goal and action
    // counts. Joined at the end they read like "; it makes 2 AI vehicle class(es) (A, B), 5 of 6
    // goal(s)...".
    char made[160];
    std::snprintf(made, sizeof(made), "; it makes %d AI vehicle class(es) (", vehicleClasses);
    std::string registry = made + classes;
    std::snprintf(made, sizeof(made), "), %d of %zu goal(s) and %d of %zu action(s)", goals,
                  AIRegistryNames::kAll[2].count, actions, AIRegistryNames::kAll[3].count);
    // The pursuit's parts: the formations it flies and the activity the cop manager creates.
    const int formations = CountRegistered<AIFormation::Factory>(AIRegistryNames::kAll[4], nullptr);
    const bool pursuit = Sim::ActivityFactory::Find(UCrc32::HashString("AIPursuit")) != nullptr;
    char pursuitMade[160];
    std::snprintf(pursuitMade, sizeof(pursuitMade), ", %d of %zu formation(s); the activity factory %s \"AIPursuit\"",
                  formations, AIRegistryNames::kAll[4].count, pursuit ? "makes" : "does not make");
    // The police: what the cop manager holds at the end of the run.
    std::string police = "; no cop manager";
    if (const auto* cops = dynamic_cast<const AICopManager*>(ICopMgr::Instance())) {
        char line[200];
        std::snprintf(line, sizeof(line),
                      "; the cop manager: %d cop(s) in use (%d car(s), %d helicopter(s) placed), %zu pursuit(s), "
                      "%zu request(s) waiting, cooldown %.1f s",
                      cops->CopsInUse(), cops->Data().carsAlive, cops->Data().helisAlive, cops->Data().pursuits.size(),
                      cops->Data().requests.size(), double(cops->Data().cooldown));
        police = line;
    }
    // The traffic: what the traffic manager did in the run and holds at its end.
    std::string traffic = "; no traffic manager";
    if (const auto* manager = dynamic_cast<const AITrafficManager*>(ITrafficMgr::Instance())) {
        char line[200];
        std::snprintf(line, sizeof(line), "; the traffic manager: %u car(s) placed, %u removed, %zu live, %zu pattern(s)",
                      manager->Data().carsPlaced, manager->Data().carsRemoved, manager->Data().vehicles.size(),
                      manager->Data().patterns.size());
        traffic = line;
    }
    // The encounters: what the encounter manager placed and let go, and what it holds at the end.
    std::string encounters = "; no encounter manager";
    if (const AIEncounterManager* manager = AIEncounterManager::Get()) {
        char line[200];
        std::snprintf(line, sizeof(line),
                      "; the encounter manager: %u encounter(s) placed, %u released, %zu active, %zu request(s) waiting",
                      manager->EncountersPlaced(), manager->EncountersReleased(), manager->Active().size(),
                      manager->Requests().size());
        encounters = line;
    }
    // The pieces carry their own leading separators, so changing the order here means checking
    // them. `registry` and `made` must stay adjacent, since the bracket opened in one is closed in
    // the other.
    return out + "; " + tail + registry + made + pursuitMade + police + traffic + encounters;
}

