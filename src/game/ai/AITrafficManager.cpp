/*
 * Keeps the roads around the player filled with traffic cars and takes them back when they are far
 * away. Three simulation tasks share the work: Update picks the traffic pattern and queues
 * requests, UpdatePatterns moves the highway patterns, and ServeSpawnRequests turns requests into
 * vehicle orders and delivered vehicles into placed cars, so a car appears some ticks after it was
 * asked for. Cars in f.vehicles and requests in f.requests together count against f.spawnBudget,
 * which must be refreshed after the density. Requests and placeholders hold bare pattern pointers,
 * so they have to go before a pattern is released.
 */
#include "game/ai/AITrafficManager.h"

#include "game/ai/AISpawnTests.h"
#include "game/ai/AISurvey.h"
#include "game/ai/ITrafficPattern.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/camera/public/ICameras.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "game/core/math/bMath.h"
#include "game/core/math/bRandom.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimServices.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/online/public/IOnline.h"
#include "game/render/public/IRenderWorld.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Set by the constructor and cleared by the destructor; while it is set, Create refuses to make a
// second manager.
AITrafficManager* gTrafficManager = nullptr;

constexpr float kMainTaskOffset = 0.5f, kPatternTaskOffset = 0.0f, kSpawnTaskOffset = 0.75f;
constexpr float kRemoveMinActiveTime = 7.0f;
// The removal distances are squared: 75 units is the least at which a car may go at all, 300 the
// distance at which it goes even while it is seen.
constexpr float kRemoveNearSq = 75.0f * 75.0f;
constexpr float kRemoveFarSq = 300.0f * 300.0f;
constexpr float kRemoveHiddenTime = 4.0f;
constexpr float kSlowSpeed = 13.0f;
constexpr float kCitySpawnFarSq = 200.0f * 200.0f;
constexpr float kTimerFloor = 5.0f;
constexpr float kPursuitDensity = 0.4f;
constexpr float kCitySpeed = 15.0f, kCityTrafficSpeed = 25.0f, kMinTrafficSpeed = 10.0f;
constexpr float kStartSpeed = 15.64605f; // 35 mph
constexpr float kSetSpeedMin = 30.0f, kSetSpeedMax = 55.0f;
constexpr float kSpawnClearance = 3.0f;
constexpr uint32_t kFlushTraffic = 0x8;
constexpr uint32_t kOrderFlagsAlways = 0x2000;
// RequestSpawn puts kFlagQueued on each request; the others come from the caller. The lane values
// are also written as plain 4 and 8 in SpawnPlaceholder.
constexpr uint32_t kFlagNearAllowed = 0x1, kFlagQueued = 0x2, kFlagLane1 = 0x4, kFlagLane2 = 0x8;
constexpr uint32_t kSpawnTestFlags = SPAWN_TEST_SIMULATED_ONLY | SPAWN_TEST_RADIUS; // 12

uint32_t TrafficKey(const char* name) { return Attrib::StringToKey(name); }

IVehicle* TrafficVehicleOf(const UCOM::IUnknown* object)
{
    IVehicle* v = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(object, &v);
    return v;
}

IAttachable* TrafficAttachableOf(const UCOM::IUnknown* object)
{
    IAttachable* a = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(object, &a);
    return a;
}

IRigidBody* TrafficBodyOf(IVehicle* vehicle)
{
    ISimable* s = vehicle != nullptr ? vehicle->GetSimable() : nullptr;
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    // As null also stands for a body without a position, callers may dereference GetPosition()
    // straight away.
    return body != nullptr && body->GetPosition() != nullptr ? body : nullptr;
}

// Leaves the output untouched when it returns false, so callers must test the answer before they
// use it.
bool TrafficPositionOf(IVehicle* vehicle, bVector3* out)
{
    IRigidBody* body = TrafficBodyOf(vehicle);
    if (body == nullptr)
        return false;
    *out = *body->GetPosition();
    return true;
}

float TrafficDistSq(const bVector3& a, const bVector3& b)
{
    const bVector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The first local player's body (the "local player with a simulated body"), or null.
IRigidBody* TrafficLocalBody()
{
    IPlayer* player = FirstLocalPlayer();
    ISimable* s = player != nullptr ? player->GetSimable() : nullptr;
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    return body != nullptr && body->GetPosition() != nullptr ? body : nullptr;
}

// The first player vehicle: the first of the player vehicle list, else the first local
// player's car.
IVehicle* TrafficPlayerVehicle()
{
    if (IVehicle* v = PlayerVehicle())
        return v;
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? TrafficVehicleOf(player->GetSimable()) : nullptr;
}

bool TrafficScenePlays() { return Seam<ICameras>::Get().PlayingScene() != nullptr; }
bool TrafficOnlineActive() { return Seam<IOnline>::Get().IsGameActive(); }

bool TrafficPursuitActive()
{
    ICopMgr* cops = ICopMgr::Instance();
    return cops != nullptr && cops->IsPursuitActive();
}

// The name string of a traffic-pattern collection: the first layout field, a 32-bit slot resolved
// through the collection's vault; null when absent or not terminated inside its block.
const char* TrafficPatternName(const Attrib::Collection* collection)
{
    // The name slot takes the first four bytes of the layout, so a shorter layout cannot hold one.
    if (collection == nullptr || collection->GetClass() == nullptr || collection->GetClass()->GetLayoutSize() < 4)
        return nullptr;
    const Attrib::Vault* vault = collection->GetVault();
    const void* layout = collection->GetLayout();
    Attrib::Vault::Resolved text;
    if (vault == nullptr || layout == nullptr || !vault->Lookup(layout, text) || text.pointer == nullptr ||
        text.end == nullptr || text.pointer >= text.end)
        return nullptr;
    // The terminator has to lie inside the resolved block; otherwise hashing the name would read
    // past its end.
    if (std::memchr(text.pointer, 0, size_t(text.end - text.pointer)) == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(text.pointer);
}

// Gives the activity factory a creator under the manager's class name. Create can refuse, and that
// null is handed on to the factory's caller.
const Sim::ActivityFactory::Prototype gTrafficManagerPrototype(AITrafficManager::kClassName,
                                                               [](Sim::Param) -> Sim::IActivity* {
                                                                   AITrafficManager* m = AITrafficManager::Create();
                                                                   return m != nullptr ? static_cast<Sim::IActivity*>(m)
                                                                                       : nullptr;
                                                               });

} // namespace

// ---- life ----

bool& AITrafficManager::NoTrafficSwitch()
{
    // Returned by reference, so the same call reads and sets the switch. While it is on, Update
    // does nothing, but requests already queued are still served and cars already on the road
    // stay.
    static bool on = false;
    return on;
}

// Counts as being on the highway wherever the player is; Update combines it with the zone search.
bool& AITrafficManager::ForceHighwaySwitch()
{
    static bool on = false;
    return on;
}

AITrafficManager* AITrafficManager::Create()
{
    if (gTrafficManager != nullptr) {
        host::DebugOutput("nightrun: AITrafficManager refused: a traffic manager lives already\n");
        return nullptr;
    }
    if (!Sim::Activity::CanCreate()) {
        host::DebugOutput("nightrun: AITrafficManager refused: the activity table is full\n");
        return nullptr;
    }
    AITrafficManager* manager = new AITrafficManager();
    // A task id of 0 means that no task was given. The ids are known only after construction, so
    // the finished object is deleted again, and its destructor clears the global pointer so that a
    // later Create can succeed.
    if (manager->f.mainTask == 0 || manager->f.patternTask == 0 || manager->f.spawnTask == 0) {
        host::DebugOutput("nightrun: AITrafficManager refused: no simulation task is free\n");
        delete manager;
        return nullptr;
    }
    return manager;
}

AITrafficManager* AITrafficManager::Get() { return gTrafficManager; }

AITrafficManager::AITrafficManager() : Sim::Activity(2), IVehicleCache(AsObject()), VehicleDealer(this)
{
    gTrafficManager = this;
    ITrafficMgr::SetInstance(this);
    f.vehicles.reserve(kMaxBudget);
    f.mainTask = AddTask(kTaskPhase, 1.0f, kMainTaskOffset, Sim::TASK_PER_TICK);
    f.patternTask = AddTask(kTaskPhase, 1.0f, kPatternTaskOffset, Sim::TASK_PER_TICK);
    f.spawnTask = AddTask(kTaskPhase, 1.0f, kSpawnTaskOffset, Sim::TASK_PER_TICK);
    // The table must exist before SelectPattern can turn a zone's name into a pattern.
    BuildPatternTable();
    SetPattern(Attrib::kDefaultCollectionKey);
    using H = Pellian::Handler;
    f.flushHandler = H::Register(H::ForMember(this, &AITrafficManager::OnFlushVehicles, MFlushVehicles::kType, 0, true),
                                 AITrafficKeys::kPortVehicleCache);
    f.surveyManager = AISurveyManager::Create();
    // Starting values that hold until the first UpdateDensity and UpdateBudget.
    f.spawnBudget = kMaxBudget;
    f.density = 1.0f;
    // The highway_pattern collections are visited once; nothing of them is kept.
    if (Attrib::Database* db = Attrib::Database::Get())
        if (Attrib::Class* cls = db->GetClass(AITrafficKeys::kHighwayPatternClass)) {
            uint32_t n = 0;
            for (uint32_t key = cls->GetFirstCollection(); key != 0 && n <= cls->GetNumCollections();
                 key = cls->GetNextCollection(key))
                ++n;
        }
    SetHighwaySequence(Attrib::kDefaultCollectionKey);
    UpdateTrafficSpeeds();
}

AITrafficManager::~AITrafficManager()
{
    // The message handler and the tasks go first, so that neither can call into a manager that is
    // partly taken down.
    Pellian::Handler::Unregister(&f.flushHandler);
    RemoveTask(f.mainTask);
    RemoveTask(f.patternTask);
    RemoveTask(f.spawnTask);
    f.mainTask = f.patternTask = f.spawnTask = 0;
    if (f.surveyManager != nullptr) {
        f.surveyManager->Release();
        f.surveyManager = nullptr;
    }
    // Requests and placeholders point at patterns without owning them, so they are emptied before
    // the patterns are released.
    f.requests.clear();
    f.placeholders.clear();
    // Patterns still live let their cars go and delete themselves.
    for (ITrafficPattern* pattern : std::list<ITrafficPattern*>(f.patterns))
        pattern->Release();
    f.patterns.clear();
    DeleteAttachments();
    // Emptied after the attachments are gone, because OnDetached searches and edits both lists.
    f.vehicles.clear();
    f.owners.clear();
    if (ITrafficMgr::Instance() == this)
        ITrafficMgr::SetInstance(nullptr);
    if (gTrafficManager == this)
        gTrafficManager = nullptr;
}

bool AITrafficManager::OnTask(int32_t task, float dt)
{
    // An id of 0 would match a task member that was never given a task or was already cleared, so
    // it is turned away first.
    if (task == 0)
        return false;
    if (task == f.mainTask)
        Update(dt);
    else if (task == f.patternTask)
        UpdatePatterns(dt);
    else if (task == f.spawnTask)
        ServeSpawnRequests();
    else
        return false;
    return true;
}

// ---- attachments ----

void AITrafficManager::OnAttached(IAttachable* other)
{
    IVehicle* vehicle = TrafficVehicleOf(other);
    if (vehicle == nullptr)
        return;
    // The duplicate test keeps a car from counting twice against the budget.
    if (std::find(f.vehicles.begin(), f.vehicles.end(), vehicle) == f.vehicles.end()) {
        f.vehicles.push_back(vehicle);
        // The owner object is stored beside the vehicle, so OnDetached can still find the entry
        // when the vehicle interface can no longer be asked for.
        f.owners.emplace_back(vehicle, other->GetOwner());
    }
}

void AITrafficManager::OnDetached(IAttachable* other)
{
    if (other == nullptr)
        return;
    IVehicle* vehicle = TrafficVehicleOf(other);
    if (vehicle == nullptr) {
        // A vehicle being destroyed may have lost its vehicle interface already: found by its object.
        for (const auto& [v, object] : f.owners)
            if (object == other->GetOwner()) {
                vehicle = v;
                break;
            }
        if (vehicle == nullptr)
            return;
    } else if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
        // Nothing of a pattern may point at a car the manager let go.
        ai->LeavePattern(true);
    }
    // Removing a car that is not listed does nothing, so callers that detach a car may also clean
    // both lists themselves.
    f.vehicles.erase(std::remove(f.vehicles.begin(), f.vehicles.end(), vehicle), f.vehicles.end());
    f.owners.erase(std::remove_if(f.owners.begin(), f.owners.end(),
                                  [vehicle](const auto& e) { return e.first == vehicle; }),
                   f.owners.end());
}

// ---- ITrafficMgr ----

float AITrafficManager::GetTrafficSpeed(int kind) const
{
    if (kind == 0)
        return f.citySpeed;
    if (kind == 1)
        return f.sameWaySpeed;
    return f.oncomingSpeed;
}

bool AITrafficManager::GetSpawnQueueFlag() const
{
    if (f.requests.empty())
        return true;
    return (f.requests.front()->flags & kFlagQueued) != 0;
}

// Cuts the stretch into equal steps and puts one car at a random place in each. With 4 cars from
// 100 to 300 the step is 50: the first lands between 100 and 150, the last between 250 and 300.
void AITrafficManager::SpawnTrafficAhead(int count, float nearDistance, float farDistance)
{
    if (count <= 0)
        return;
    // Density and budget are refreshed here because the call can come outside Update, and
    // RequestSpawn refuses by the budget of this moment.
    UpdateDensity();
    UpdateBudget();
    const float step = (farDistance - nearDistance) / float(count);
    for (int i = 0; i < count; ++i) {
        // Only a missing body ends the loop; a place where no road is found costs just that one
        // car.
        IRigidBody* body = TrafficLocalBody();
        if (body == nullptr)
            break;
        bVector3 heading{0.0f, 0.0f, 1.0f};
        body->GetForwardVector(&heading);
        WRoadNav nav;
        MakeSpawnNav(nav, kNavTraffic, *body->GetPosition(), heading);
        if (!nav.IsValid())
            continue;
        // The lane: one of four drawn, taken among the travel side's lanes (counted from the
        // first), so that a car never starts in a lane of the other way.
        const int lane = 1 + bRandom(4);
        if (const int lanes = WRoadNav::CountTravelLanes(nav.GetSegment(), nav.GetDirection()); lanes > 0) {
            // The drawn number wraps round the lanes there are: with two lanes, a draw of 3 gives
            // lane (3 - 1) % 2 = 0. A navigator at rank 1 then changes by 1 - 0 = 1.
            const int want = (lane - 1) % lanes, rank = nav.GetLaneFromFirst();
            if (want != rank)
                nav.ChangeLanes(rank - want, 0.0f);
        }
        nav.Advance(nearDistance + float(i) * step + bRandomFloat(step), heading);
        // The random fallback is allowed, so a car can be had even when no spawn timer has run
        // out.
        const uint32_t model = ChooseModel(true);
        // The near flag waives the surveyor's least distance to the player, because the caller
        // chose the stretch itself.
        if (model != 0)
            RequestSpawn(model, &nav, nullptr, kFlagNearAllowed, 384, 0, 0, 0.0f);
    }
}

// True means that the request was queued; the place is checked for other cars only when the car
// has been delivered.
bool AITrafficManager::SpawnTrafficAt(const bVector3& position, const bVector3& heading)
{
    UpdateDensity();
    UpdateBudget();
    // A spent budget refuses before a model is chosen: the choice reloads the pattern's spawn
    // timers and draws from the game's random stream, which a refused ask must leave as they were.
    if (int32_t(f.vehicles.size()) + int32_t(f.requests.size()) >= f.spawnBudget)
        return false;
    WRoadNav nav;
    MakeSpawnNav(nav, kNavTraffic, position, heading);
    if (!nav.IsValid())
        return false;
    const uint32_t model = ChooseModel(true);
    return model != 0 && RequestSpawn(model, &nav, nullptr, kFlagNearAllowed, 0, 0, 0, 0.0f);
}

// ---- the vehicle cache ----

bool AITrafficManager::MayTakeVehicle(IVehicle* vehicle, const void* requester)
{
    if (vehicle == nullptr)
        return true;
    // A car that is not on the traffic list may be taken unless this dealer still holds it, as it
    // may while an order is being filled.
    if (std::find(f.vehicles.begin(), f.vehicles.end(), vehicle) == f.vehicles.end())
        return !HoldsVehicle(vehicle);
    // A dynamic_cast to void gives the address of the whole object, so the same manager compares
    // equal through whichever of its bases the pointer came.
    if (requester == dynamic_cast<const void*>(this))
        return !vehicle->IsActive() && !vehicle->IsLoading();
    ICopMgr* cops = ICopMgr::Instance();
    const void* copObject = cops != nullptr ? dynamic_cast<const void*>(cops) : nullptr;
    // The cop manager has to leave active cars alone but may take one that is still loading, which
    // the traffic manager's own order may not.
    if (requester == copObject)
        return !vehicle->IsActive();
    return true;
}

// The car now belongs to someone else, so it is forgotten here and not released as in
// ReturnVehicle. It leaves its pattern first, so that no slot goes on pointing at it.
void AITrafficManager::OnVehicleTaken(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return;
    if (IVehicleAI* ai = vehicle->GetVehicleAI())
        ai->LeavePattern(true);
    ForgetVehicle(vehicle);
    if (IAttachable* a = TrafficAttachableOf(vehicle); a != nullptr && IsAttached(a))
        Detach(a);
    f.vehicles.erase(std::remove(f.vehicles.begin(), f.vehicles.end(), vehicle), f.vehicles.end());
    f.owners.erase(std::remove_if(f.owners.begin(), f.owners.end(),
                                  [vehicle](const auto& e) { return e.first == vehicle; }),
                   f.owners.end());
}

// The cache form carries no requester: it answers as for the manager's own order, the strictest
// of the answers for an owned car, so that nobody takes a car that is driving or still loading.
int AITrafficManager::CanReleaseVehicle(const UCOM::IUnknown* object)
{
    IVehicle* vehicle = TrafficVehicleOf(object);
    return MayTakeVehicle(vehicle, dynamic_cast<const void*>(this)) ? 1 : 0;
}

void AITrafficManager::OnVehicleRemoved(const UCOM::IUnknown* object) { OnVehicleTaken(TrafficVehicleOf(object)); }

// The asking cache is reduced to its whole-object address, the form in which MayTakeVehicle
// compares requesters.
bool AITrafficManager::CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking)
{
    return MayTakeVehicle(vehicle, asking != nullptr ? dynamic_cast<const void*>(asking) : nullptr);
}

void AITrafficManager::OnVehicleRemoved(IVehicle* vehicle) { OnVehicleTaken(vehicle); }

// ---- the update ----

void AITrafficManager::Update(float dt)
{
    // 1.
    if (TrafficOnlineActive() || NoTrafficSwitch())
        return;
    // 2.
    if (RemoveFarVehicle())
        return;
    // 3.
    UpdateWrongWay();
    // Still uses the onHighway value of the previous tick, as the zone is looked up further down.
    UpdateTrafficSpeeds();
    UpdateDensity();
    // Must follow UpdateDensity, since the budget is the density scaled to a number of cars.
    UpdateBudget();
    // 4.
    if (f.density <= 0.0f)
        return;
    // 5.
    if (IRigidBody* body = TrafficLocalBody()) {
        const bVector3 p = *body->GetPosition();
        // The zone map takes the world's z and negated x as its two coordinates; SelectPattern
        // makes the same change.
        f.onHighway = Seam<IRenderWorld>::Get().FindZone(p.z, -p.x, AITrafficKeys::kZoneHighway, nullptr) != nullptr ||
                      ForceHighwaySwitch();
        // A change of pattern has just drawn new spawn timers, so the tick ends before they are
        // counted down.
        if (SelectPattern(p))
            return;
    }
    // 6.
    TickSpawnTimers(dt);
    // 7, 8.
    if (f.onHighway) {
        // Cars that a pattern is waiting for come before new patterns, and those before single
        // random cars; each step that reports success ends the tick.
        if (SpawnPlaceholder())
            return;
        if (UpdateHighwayPatterns(dt))
            return;
        SpawnRandomHighway(0, 0.0f);
    } else {
        SpawnRandomCity();
    }
}

// Has a task of its own, so the patterns keep moving on ticks when Update returns early.
void AITrafficManager::UpdatePatterns(float dt)
{
    for (ITrafficPattern* pattern : f.patterns)
        pattern->Update(dt);
}

// Returns at most one car per call: ReturnVehicle erases from the list being walked, so the loop
// must end there.
bool AITrafficManager::RemoveFarVehicle()
{
    bVector3 player;
    if (!TrafficPositionOf(TrafficPlayerVehicle(), &player))
        return false; // without a player car nothing counts as far
    auto farEnough = [&player](IVehicle* v) {
        bVector3 at;
        if (!TrafficPositionOf(v, &at))
            return false;
        const float d2 = TrafficDistSq(at, player);
        // From 75 units on, a car must also have been hidden for 4 seconds, unless it is 300 units
        // away. At 100 units a car hidden for 5 seconds goes and one in view stays.
        return d2 >= kRemoveNearSq && (v->GetHiddenTime() >= kRemoveHiddenTime || d2 >= kRemoveFarSq);
    };
    for (IVehicle* vehicle : f.vehicles) {
        IVehicleAI* ai = vehicle->GetVehicleAI();
        // Only active cars of the traffic driver class are considered; others on the list are left
        // alone.
        if (ai == nullptr || vehicle->GetDriverClass() != kDriverClassTraffic || !vehicle->IsActive())
            continue;
        if (ai->GetStuckTime() < kRemoveMinActiveTime || !farEnough(vehicle))
            continue;
        IArticulatedVehicle* truck = nullptr;
        // A truck stays while its trailer is too near or still in view, because the two would
        // vanish together.
        if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &truck) && truck != nullptr)
            if (IVehicle* trailer = truck->GetTrailer(); trailer != nullptr && !farEnough(trailer))
                continue;
        ReturnVehicle(vehicle);
        ++f.carsRemoved;
        return true;
    }
    return false;
}

// Counts the lanes that lead the way the velocity points, whichever way the navigator faces. If
// the navigator has direction 1 and the car moves against it, direction 0 is counted, and a
// one-way segment then gives 0.
int AITrafficManager::LanesInMotion(int segment, uint8_t direction, const bVector3& velocity)
{
    const RoadSegment* s = WRoadNetwork::IsValid() ? WRoadNetwork::GetSegment(segment) : nullptr;
    if (s == nullptr)
        return 0;
    bVector3 along{0.0f, 0.0f, 0.0f};
    WRoadNetwork::GetSegmentDirection(*s, &along);
    // The segment's vector belongs to direction 1, so it is turned round for the other direction
    // before the comparison.
    if (direction != 1)
        along = along * -1.0f;
    const float dot = along.x * velocity.x + along.y * velocity.y + along.z * velocity.z;
    const uint8_t opposite = direction == 1 ? 0 : 1;
    // A velocity of zero gives a dot of 0, and the navigator's own direction is kept.
    const uint8_t motion = dot < 0.0f ? opposite : direction;
    // A one-way segment runs from node 0 to node 1 whatever lanes its profile draws the other way.
    if (s->Has(kSegOneWay) && motion != 1)
        return 0;
    return WRoadNav::CountTravelLanes(segment, motion);
}

// Keeps the last answer when the player has no car or its navigator is not on a road. Driving the
// wrong way means that no lane leads the way the car moves.
void AITrafficManager::UpdateWrongWay()
{
    IVehicle* player = TrafficPlayerVehicle();
    IRigidBody* body = TrafficBodyOf(player);
    IVehicleAI* ai = player != nullptr ? player->GetVehicleAI() : nullptr;
    const WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr;
    if (body == nullptr || nav == nullptr || !nav->IsValid())
        return; // skipped without a player car on the road
    const bVector3* v = body->GetLinearVelocity();
    const bVector3 velocity = v != nullptr ? *v : bVector3{0.0f, 0.0f, 0.0f};
    f.wrongWay = LanesInMotion(nav->GetSegment(), nav->GetDirection(), velocity) < 1;
}

// Leaves the old speeds in place when there is no local body.
void AITrafficManager::UpdateTrafficSpeeds()
{
    IRigidBody* body = TrafficLocalBody();
    if (body == nullptr)
        return;
    f.citySpeed = kCitySpeed;
    if (f.onHighway) {
        const float s = std::fabs(body->GetSpeed());
        // Traffic rises from 25 to 30 as the player goes from 25 to 65: at 45 the fraction is 20 /
        // 40 = 0.5 and the speed 27.5.
        const float v = 25.0f + 5.0f * std::clamp((s - 25.0f) / 40.0f, 0.0f, 1.0f);
        f.oncomingSpeed = v;
        f.sameWaySpeed = v;
        // With the gearbox at gear 0, same-way traffic is slowed by up to 10, depending on the
        // player's speed. UpdateHighwayPatterns compares the player's speed with this value, so
        // its limits move as well.
        ITransmission* gearbox = nullptr;
        if (IVehicle* player = TrafficPlayerVehicle();
            player != nullptr && UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(player), &gearbox) &&
            gearbox != nullptr && gearbox->GetGear() == 0)
            f.sameWaySpeed = v - 10.0f * bRamp(s, 3.0f, 20.0f);
    } else {
        f.sameWaySpeed = f.oncomingSpeed = kCityTrafficSpeed;
    }
    // No kind of traffic goes slower than 10, whatever was worked out above.
    f.citySpeed = std::max(f.citySpeed, kMinTrafficSpeed);
    f.sameWaySpeed = std::max(f.sameWaySpeed, kMinTrafficSpeed);
    f.oncomingSpeed = std::max(f.oncomingSpeed, kMinTrafficSpeed);
}

// Starts from full density and lowers it by the state of the game; a playing scene or an online
// game sets it to 0, which ends Update before it asks for cars.
void AITrafficManager::UpdateDensity()
{
    f.density = 1.0f;
    if (TrafficScenePlays() || TrafficOnlineActive()) {
        f.density = 0.0f;
        return;
    }
    IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
    if (game == nullptr)
        return;
    const int state = game->GetGameState();
    if (state == 1) {
        // The setting is a percentage: 60 gives 0.6, and an active pursuit in sub-state 1 brings
        // that down to 0.6 * 0.4 = 0.24.
        f.density = std::clamp(float(game->GetTrafficDensity()) / 100.0f, 0.0f, 1.0f);
        if (game->GetGameSubState() == 1 && TrafficPursuitActive())
            f.density *= kPursuitDensity;
    } else if (state == 0) {
        f.density = TrafficPursuitActive() ? kPursuitDensity : 1.0f;
    }
}

void AITrafficManager::UpdateBudget()
{
    // The fraction is cut off, not rounded.
    f.spawnBudget = int32_t(f.density * float(kMaxBudget));
    IRigidBody* body = TrafficBodyOf(TrafficPlayerVehicle());
    // The lower cap holds without a player car and at speeds up to 13. The speed is compared with
    // its sign, so a negative one also gets the cap.
    if (body == nullptr || body->GetSpeed() <= kSlowSpeed)
        f.spawnBudget = std::min(f.spawnBudget, kSlowBudget);
}

void AITrafficManager::TickSpawnTimers(float dt)
{
    // Against the traffic on the highway the timers run three times as fast, so an interval of 6
    // seconds is over after 2.
    const float step = f.wrongWay && f.onHighway ? 3.0f * dt : dt;
    // The timers run on below zero, and ChooseModel takes an entry only once its timer is
    // negative.
    for (float& t : f.spawnTimers)
        t -= step;
}

// ---- traffic patterns ----

void AITrafficManager::BuildPatternTable()
{
    // Links the hash of each pattern's name to its collection key, sorted by hash so that
    // LookupPattern can use a binary search.
    f.patternTable.clear();
    Attrib::Database* db = Attrib::Database::Get();
    Attrib::Class* cls = db != nullptr ? db->GetClass(AITrafficKeys::kPatternClass) : nullptr;
    if (cls == nullptr)
        return;
    // Bounds the walk by the number of collections, in case the chain of keys does not end with 0.
    uint32_t visited = 0;
    for (uint32_t key = cls->GetFirstCollection(); key != 0 && visited < cls->GetNumCollections();
         key = cls->GetNextCollection(key), ++visited) {
        const char* name = TrafficPatternName(cls->GetCollection(key));
        // A collection without a readable name is left out, so no zone can choose it by name.
        if (name == nullptr)
            continue;
        const std::pair<uint32_t, uint32_t> entry{bStringHash(name), key};
        // Sorted by hash; equal hashes keep their collection order.
        auto at = std::upper_bound(f.patternTable.begin(), f.patternTable.end(), entry,
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        f.patternTable.insert(at, entry);
    }
}

// Where two names share a hash, the collection visited first wins. A hash that is not in the table
// gives the default pattern.
uint32_t AITrafficManager::LookupPattern(uint32_t nameHash) const
{
    auto at = std::lower_bound(f.patternTable.begin(), f.patternTable.end(), nameHash,
                               [](const auto& e, uint32_t h) { return e.first < h; });
    return at != f.patternTable.end() && at->first == nameHash ? at->second : Attrib::kDefaultCollectionKey;
}

int32_t AITrafficManager::EntryCount() const
{
    const Attrib::Instance pattern(Attrib::FindCollection(AITrafficKeys::kPatternClass, f.pattern), nullptr);
    const Attrib::Attribute a = pattern.Get(AITrafficKeys::kVehicles);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(TrafficPatternRecord))
        return 0;
    // The timers cover ten entries: a longer array uses its first ten.
    return int32_t(std::min<uint32_t>(a.GetLength(), kPatternEntries));
}

// Gives a zeroed record when the index or the data does not fit. Its maxCars of 0 means that
// ChooseModel never takes it.
TrafficPatternRecord AITrafficManager::Entry(int i) const
{
    TrafficPatternRecord r{};
    const Attrib::Instance pattern(Attrib::FindCollection(AITrafficKeys::kPatternClass, f.pattern), nullptr);
    const Attrib::Attribute a = pattern.Get(AITrafficKeys::kVehicles);
    if (i < 0 || i >= kPatternEntries || !a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(TrafficPatternRecord) ||
        uint32_t(i) >= a.GetLength())
        return r;
    if (const void* at = a.GetElementPointer(uint32_t(i)))
        std::memcpy(&r, at, sizeof r);
    // A timer loaded with NaN would never compare below zero and would block its entry, so such an
    // interval becomes 0.
    if (!std::isfinite(r.interval))
        r.interval = 0.0f;
    return r;
}

bool AITrafficManager::SetPattern(uint32_t key)
{
    const bool exists = Attrib::FindCollection(AITrafficKeys::kPatternClass, key) != nullptr;
    if (key != f.pattern) {
        // Must be set before the loop, because Entry reads its records through f.pattern.
        f.pattern = exists ? key : 0;
        for (int i = 0; i < kPatternEntries; ++i) {
            // Each timer starts at a random part of its interval, so the entries do not all come
            // due together. Draws under 5 become 0 and are ready after the next count down: a draw
            // of 3 starts at 0, a draw of 8 stays 8.
            const float t = bRandomFloat(Entry(i).interval);
            f.spawnTimers[i] = t < kTimerFloor ? 0.0f : t;
        }
    }
    return exists;
}

bool AITrafficManager::SelectPattern(const bVector3& point)
{
    // 1.
    if (IGameStatus* game = Seam<IGameplay>::Get().GameStatus()) {
        const uint32_t sequence = game->GetMissionHighwaySequence();
        if (sequence != 0 && sequence != f.sequenceKey) {
            SetHighwaySequence(sequence);
            f.lastDifficulty = 0;
        } else if (const int difficulty = game->GetMissionHighwayDifficulty();
                   difficulty > 0 && difficulty != f.lastDifficulty) {
            SetHighwayDifficulty(difficulty);
            f.lastDifficulty = difficulty;
        }
        const uint32_t mission = game->GetMissionTrafficPattern();
        // In game state 1 the mission's pattern goes before the zone's, unless it is absent or
        // just the default.
        if (game->GetGameState() == 1 && mission != 0 && mission != Attrib::kDefaultCollectionKey)
            return mission == f.pattern ? false : SetPattern(mission);
    }
    // 2.
    uint32_t wanted = Attrib::kDefaultCollectionKey;
    if (f.onHighway) {
        // The highway pattern is found straight by its collection key, without the name table that
        // the zones need.
        wanted = TrafficKey("highway");
    } else if (const IRenderWorld::WorldZone* zone =
                   Seam<IRenderWorld>::Get().FindZone(point.z, -point.x, AITrafficKeys::kZoneTrafficPattern, nullptr)) {
        // The zone carries the hash of a pattern name, which must come from the same function as
        // the hashes in the table.
        wanted = LookupPattern(zone->nameKey);
    }
    // 3.
    return wanted == f.pattern ? false : SetPattern(wanted);
}

// Counts active traffic cars of one model, or of all models for 0. Cars that belong to a highway
// pattern are left out, so they do not use up an entry's limit.
int32_t AITrafficManager::CountLive(uint32_t model) const
{
    int32_t n = 0;
    for (IVehicle* v : f.vehicles) {
        IVehicleAI* ai = v->GetVehicleAI();
        if (ai == nullptr || v->GetDriverClass() != kDriverClassTraffic || ai->GetPattern() != nullptr || !v->IsActive())
            continue;
        // The model in a record may match either the vehicle key or the model key of a car.
        if (model == 0 || v->GetVehicleKey() == model || v->GetModelKey() == model)
            ++n;
    }
    return n;
}

// Counts the cars asked for but not yet delivered; without them ChooseModel could ask for more
// than an entry's limit while its orders are under way.
int32_t AITrafficManager::CountRequests(uint32_t model) const
{
    int32_t n = 0;
    for (const auto& r : f.requests)
        if (model == 0 || r->model == model)
            ++n;
    return n;
}

// Takes the first entry, in the order of the data, that is due and below its limit, so earlier
// entries go first when several are due. Choosing reloads that entry's timer, so the method must
// not be called just to look.
uint32_t AITrafficManager::ChooseModel(bool randomFallback)
{
    const int32_t n = EntryCount();
    auto takes = [this](const TrafficPatternRecord& e) {
        // With a limit of 2, one car on the road and one requested make 2 < 2 false, and the entry
        // is full. The sum is taken in 64 bits, so it cannot overflow.
        return int64_t(CountRequests(e.model)) + CountLive(e.model) < int64_t(e.maxCars);
    };
    for (int32_t i = 0; i < n; ++i) {
        const TrafficPatternRecord e = Entry(i);
        if (f.spawnTimers[i] < 0.0f && takes(e)) {
            f.spawnTimers[i] = e.interval;
            return e.model;
        }
    }
    // The fallback ignores the timers but not the limits. It gives up after ten draws, so a
    // pattern whose entries are all full ends with 0 and not in an endless loop.
    if (randomFallback && n > 0)
        for (int tries = 0; tries < 10; ++tries) {
            const int32_t i = std::clamp(bRandom(n), 0, n - 1);
            const TrafficPatternRecord e = Entry(i);
            if (takes(e)) {
                f.spawnTimers[i] = e.interval;
                return e.model;
            }
        }
    return 0;
}

// ---- requests ----

bool AITrafficManager::RequestSpawn(uint32_t model, const WRoadNav* nav, ITrafficPattern* source, uint32_t flags,
                                    uint32_t orderFlags, int32_t lane, int32_t slotIndex, float speed)
{
    // Waiting requests count like cars: with a budget of 10, seven cars and three requests refuse
    // the next one.
    if (int32_t(f.vehicles.size()) + int32_t(f.requests.size()) >= f.spawnBudget)
        return false;
    auto r = std::make_unique<TrafficSpawnRequest>();
    r->model = model;
    // The request does not own the pattern. UpdateHighwayPatterns keeps a pattern that is still
    // named here, and Flush empties the requests before it releases the patterns.
    r->source = source;
    r->lane = lane;
    r->slotIndex = slotIndex;
    r->speed = speed;
    r->orderFlags = orderFlags;
    r->flags = flags | kFlagQueued;
    if (nav != nullptr) {
        // The request keeps a navigator of its own, as it is served on later ticks, when a
        // caller's local one no longer exists.
        r->nav = std::make_unique<WRoadNav>();
        r->nav->CopyFrom(*nav, false);
    }
    f.requests.push_back(std::move(r));
    return true;
}

void AITrafficManager::SpawnRandomCity()
{
    IRigidBody* body = TrafficBodyOf(TrafficPlayerVehicle());
    if (body == nullptr)
        return;
    const uint32_t model = ChooseModel(false);
    if (model == 0)
        return;
    AISurveyor* surveyor = Surveyor();
    WRoadNav* nav = surveyor != nullptr ? surveyor->GetSpawnNav(AISurveyor::kSpawnAheadMixed, 0.0f) : nullptr;
    // Off the highway a car is asked for only more than 200 units from the player; a nearer place
    // is passed over this time.
    if (nav != nullptr && TrafficDistSq(nav->GetPosition(), *body->GetPosition()) > kCitySpawnFarSq)
        RequestSpawn(model, nav, nullptr, 0, 0, 0, 0, 0.0f);
}

// A surveyor set through the hooks goes before the manager's own. The result can be null, so
// callers test it.
AISurveyor* AITrafficManager::Surveyor() const
{
    if (fHooks.surveyor != nullptr)
        return fHooks.surveyor;
    return f.surveyManager != nullptr ? f.surveyManager->GetSurveyor() : nullptr;
}

void AITrafficManager::MakeSpawnNav(WRoadNav& nav, int mode, const bVector3& position, const bVector3& heading) const
{
    // Traffic keeps to the race route only off the highway, while there is a race status and the
    // network has a route set.
    if (!f.onHighway && Seam<IGameplay>::Get().RaceStatus() != nullptr && mode == kNavTraffic)
        nav.SetFollowRaceRoute(WRoadNetwork::IsRaceRouteSet());
    nav.SetRouteOnly(false);
    nav.SetAskRaceStatus(true);
    nav.SetNavMode(mode);
    nav.SetBranchMode(8);
    // Placed last, after the modes are set. Without a road network the navigator stays unplaced,
    // so callers must ask IsValid().
    if (WRoadNetwork::IsValid())
        nav.PlaceAtPoint(position, heading, false, 1.0f);
}

void AITrafficManager::DropRequest(std::list<std::unique_ptr<TrafficSpawnRequest>>::iterator it)
{
    // Destroys the request along with its navigator, so ServeSpawnRequests leaves its loop right
    // after and no longer uses its reference to it.
    f.requests.erase(it);
}

// Takes a car out of play in order: off its pattern, deactivated, detached, off both lists, and
// only then back to the dealer. It changes f.vehicles, so a caller that walks that list has to
// stop afterwards.
void AITrafficManager::ReturnVehicle(IVehicle* vehicle)
{
    if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
        ai->LeavePattern(true);
        ai->Deactivate();
    }
    if (IAttachable* a = TrafficAttachableOf(vehicle); a != nullptr && IsAttached(a))
        Detach(a);
    f.vehicles.erase(std::remove(f.vehicles.begin(), f.vehicles.end(), vehicle), f.vehicles.end());
    f.owners.erase(std::remove_if(f.owners.begin(), f.owners.end(),
                                  [vehicle](const auto& e) { return e.first == vehicle; }),
                   f.owners.end());
    ReleaseVehicle(vehicle);
}

void AITrafficManager::ReturnUnaskedVehicles()
{
    // An order the factory filled after its request was dropped (a flush) belongs to nobody: its
    // car goes back at once, or it would stay on loan for good.
    std::vector<IVehicle*> unasked;
    // The cars are gathered first and released in a second loop, so the order list is not changed
    // while it is being walked.
    for (const VehicleOrder& o : Orders()) {
        if (o.state != VehicleOrder::kFinished || o.vehicle == nullptr)
            continue;
        // A car already on the traffic list was delivered and is in use, though its order may
        // still be listed.
        if (std::find(f.vehicles.begin(), f.vehicles.end(), o.vehicle) != f.vehicles.end())
            continue;
        const bool asked = std::any_of(f.requests.begin(), f.requests.end(),
                                       [&](const auto& r) { return r->ticket == o.serial; });
        if (!asked)
            unasked.push_back(o.vehicle);
    }
    for (IVehicle* vehicle : unasked)
        ReleaseVehicle(vehicle);
}

// Carries a request through its stages over several ticks: without a ticket it places an order,
// then it waits until the order is finished, then the car is placed or sent back. Several orders
// can go out in one pass, but at most one finished order is dealt with.
void AITrafficManager::ServeSpawnRequests()
{
    if (TrafficScenePlays())
        return;
    for (auto it = f.requests.begin(); it != f.requests.end();) {
        TrafficSpawnRequest& r = **it;
        // 1: a pattern car waits until its slot exists.
        if (r.source != nullptr && r.slotIndex > r.source->GetSlotTotal()) {
            ++it;
            continue;
        }
        // 2: the order.
        if (r.ticket == 0) {
            // The ticket is the order's serial number, and 0 means not ordered yet; a later tick
            // uses it to find the order again.
            r.ticket = RequestVehicle(r.model, kDriverClassTraffic, r.orderFlags | kOrderFlagsAlways, VehicleOrder::kNoGoal);
            ++it;
            continue;
        }
        const VehicleOrder* order = nullptr;
        for (const VehicleOrder& o : Orders())
            if (o.serial == r.ticket) {
                order = &o;
                break;
            }
        if (order == nullptr || order->state != VehicleOrder::kFinished) {
            ++it;
            continue;
        }
        uint32_t errors = 0;
        IVehicle* vehicle = TakeDeliveredVehicle(r.ticket, &errors);
        // A finished order without a vehicle has failed, so its request is dropped and not ordered
        // again.
        if (vehicle == nullptr) {
            DropRequest(it);
            break;
        }
        // 3: attached and put in place.
        if (IAttachable* a = TrafficAttachableOf(vehicle))
            Attach(a);
        // Covers a car that has no attachable interface or was not listed by OnAttached; without
        // this it would not count against the budget.
        if (std::find(f.vehicles.begin(), f.vehicles.end(), vehicle) == f.vehicles.end())
            f.vehicles.push_back(vehicle);
        IVehicleAI* ai = vehicle->GetVehicleAI();
        IRigidBody* body = TrafficBodyOf(vehicle);
        // Carries the verdict through the following steps: once it is false, the remaining checks
        // are skipped and the car goes back.
        bool placed = ai != nullptr && body != nullptr;
        bVector3 heading{0.0f, 0.0f, 1.0f};
        if (placed && r.source != nullptr) {
            const bVector3 position = r.source->GetSlotPosition(r.lane, r.slotIndex);
            heading = r.source->GetSlotHeading(r.lane, r.slotIndex);
            // The car joins the pattern before it is given its slot, speed and lane in it.
            ai->JoinPattern(r.source);
            ai->SetPatternSlot(r.slotIndex, r.lane);
            ai->SetPatternSpeed(r.speed);
            // Lane 2 wins if both lane flags are set.
            ai->SetPatternLane((r.flags & kFlagLane2) != 0 ? 2 : (r.flags & kFlagLane1) != 0 ? 1 : 0);
            vehicle->PlaceOnGround(position, heading, true);
        } else if (placed && r.nav != nullptr) {
            WRoadNav nav;
            // The navigator is built afresh for traffic; only the position and the forward
            // direction come from the request.
            MakeSpawnNav(nav, kNavTraffic, r.nav->GetPosition(), r.nav->GetForward());
            // A car is never placed facing against a one-way street (a place ahead of a player who
            // drives against one, a mission's place): it takes the street's way.
            if (const RoadSegment* s = nav.IsValid() ? WRoadNetwork::GetSegment(nav.GetSegment()) : nullptr;
                s != nullptr && s->Has(kSegOneWay) && nav.GetDirection() != 1)
                MakeSpawnNav(nav, kNavTraffic, r.nav->GetPosition(), r.nav->GetForward() * -1.0f);
            // On a road network, a place the navigator cannot be put on (off the roads a race
            // lets traffic use, say) is no place: the car would stay where it was built or last
            // drove, far from the place asked for, so it goes back unplaced.
            if (nav.IsValid())
                placed = ai->WarpToNav(&nav);
            else if (WRoadNetwork::IsValid())
                placed = false;
        }
        // 4: the checks.
        bVector3 at{0.0f, 0.0f, 0.0f};
        // The position is read back from the body, because the placing may have put the car
        // somewhere other than the point asked for.
        if (placed)
            placed = TrafficPositionOf(vehicle, &at);
        if (placed && (r.flags & kFlagNearAllowed) == 0) {
            bVector3 player;
            AISurveyor* surveyor = Surveyor();
            // The player may have moved closer since the request was made, so the least distance
            // is tested again at the moment of placing. Without a surveyor it is 0 and the test
            // always passes.
            const float least = surveyor != nullptr ? surveyor->GetMinSpawnDistance() : 0.0f;
            if (TrafficPositionOf(TrafficPlayerVehicle(), &player) && TrafficDistSq(at, player) < least * least)
                placed = false;
        }
        // (Without a track streamer, in the headless program, nothing streams: the track held is
        // all there is, so the section test is left out.)
        if (placed && Seam<IRenderWorld>::Installed() && !Sim::IsTrackLoadedAt(at))
            placed = false;
        // The place must be clear of the other cars: the car itself, built active and now standing
        // there, is passed over.
        if (placed) {
            // A single car needs a free circle of its own radius plus 3 units. A pattern car is
            // tested with its own box turned to the slot's heading, so neighbours in a pattern can
            // stand closer together.
            if (r.source == nullptr) {
                placed = IsSpawnPointClear(at, 0, 0, body->GetRadius() + kSpawnClearance, kSpawnTestFlags, vehicle);
            } else {
                bVector3 extents{0.0f, 0.0f, 0.0f};
                body->GetDimensions(&extents);
                placed = IsBoxClearOfVehicles(bVector2{at.x, at.z}, bVector2{heading.x, heading.z}, extents.x, extents.z,
                                              vehicle);
            }
        }
        if (placed) {
            // 5.
            ai->Activate(false);
            ITrafficAI* traffic = nullptr;
            if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &traffic) && traffic != nullptr) {
                // A pattern car starts at its pattern's speed, and other cars at 35 mph. If the AI
                // reports a pattern but cannot name it, the request's source stands in.
                ITrafficPattern* pattern = ai->HasPattern() ? ai->GetPattern() : nullptr;
                if (ai->HasPattern() && pattern == nullptr)
                    pattern = r.source;
                const float speed = pattern != nullptr ? pattern->GetSpeed() : kStartSpeed;
                traffic->StartTraffic(speed);
                // The car's real speed is set along with the speed given to the AI, so it does not
                // have to pull away from a standstill in moving traffic.
                vehicle->SetSpeed(speed);
            }
            MSetTrafficSpeed message;
            ISimable* simable = vehicle->GetSimable();
            // The filter carries this car's handle, to address the speed range to this car alone.
            message.header.filter = simable != nullptr ? simable->GetHandle() : 0;
            message.fMinSpeed = kSetSpeedMin;
            message.fMaxSpeed = kSetSpeedMax;
            message.fLock = 0;
            Pellian::PortMessage::SendNow(&message.header, AITrafficKeys::kPortAIAction);
            ++f.carsPlaced;
        } else {
            // 6.
            ReturnVehicle(vehicle);
        }
        // The request ends here whether the car was placed or sent back; a refused place is not
        // tried a second time.
        DropRequest(it);
        break;
    }
    // Reached after the early exits from the loop as well, but not while a scene plays.
    ReturnUnaskedVehicles();
}

// ---- flush ----

void AITrafficManager::OnFlushVehicles(const Pellian::Message& m)
{
    // The size is tested before the message is read as a flush message, so a shorter one is
    // ignored.
    if (m.size >= sizeof(MFlushVehicles))
        Flush(reinterpret_cast<const MFlushVehicles&>(m).fFlags);
}

// Acts only when bit 0x8 is set: flags of 0xC flush the traffic, 0x4 does nothing.
void AITrafficManager::Flush(uint32_t flags)
{
    if ((flags & kFlushTraffic) == 0)
        return;
    // Emptied before the patterns are released, because both lists point at them without owning
    // them.
    f.requests.clear();
    f.placeholders.clear();
    for (ITrafficPattern* pattern : std::list<ITrafficPattern*>(f.patterns))
        pattern->Release();
    f.patterns.clear();
    // Walks a copy, since Detach can lead to OnDetached, which erases from f.vehicles.
    for (IVehicle* vehicle : std::vector<IVehicle*>(f.vehicles)) {
        if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
            ai->LeavePattern(true);
            ai->Deactivate();
        }
        ReleaseVehicle(vehicle);
        if (IAttachable* a = TrafficAttachableOf(vehicle); a != nullptr && IsAttached(a))
            Detach(a);
    }
    f.vehicles.clear();
    f.owners.clear();
    if (AISurveyor* surveyor = Surveyor())
        surveyor->Reset();
    // Orders whose requests were cleared above may still be filled; ReturnUnaskedVehicles hands
    // such a car back when it arrives.
    ReleaseAll();
}
