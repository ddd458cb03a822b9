/*
 * Turns encounter requests into placed AI vehicles and hands those vehicles back when they are
 * done with. CreateEncounter files a request in mRequests, and the task runs TrySpawn over that
 * list, resuming from the vehicle and order serial stored in the request until the car is placed
 * and a record goes into mActive. In the same tick ReleaseFinished then goes through mAttached and
 * lets vehicles go. Most setters look in mActive first and mRequests second, so an encounter can
 * be steered before its car exists. A borrowed car is known to the dealer's Orders(), to mAttached
 * and to a request or record, so code that gives one up has to bring all of these back into step.
 */
#include "game/ai/AIEncounterManager.h"

#include "game/ai/public/AITarget.h"
#include "game/ai/public/IVehicleAI.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/Seam.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/engine/sim/SimSystem.h"
#include "game/world/public/IWorld.h"
#include "game/world/WRoadNav.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Set by the constructor and cleared by the destructor; Create refuses to build a second manager
// while it is set.
AIEncounterManager* gEncounterManager = nullptr;

// The port on which the constructor registers the flush handler, hashed at compile time.
constexpr uint32_t kPortVehicleCache = UCrc32::Constant("VehicleCache");
constexpr float kTaskOffset = 0.5f;
constexpr int kDriverClassCop = IVehicle::kDriverCop;
constexpr int kDriverClassRacer = IVehicle::kDriverRacer;
// The navigator that finds a place near the player: lane profile 7, the heading choice at nodes.
constexpr int kPlacementLaneClass = 7;
constexpr int kPlacementNavMode = kNavHeading;

uint32_t CopCarMedKey()
{
    // A function-local static, so the string is hashed on the first call and the key reused
    // afterwards.
    static const uint32_t key = Attrib::StringToKey("cop_car_med");
    return key;
}

uint32_t CopCarMid05Key()
{
    static const uint32_t key = Attrib::StringToKey("cop_car_mid_05");
    return key;
}

uint32_t GoalNoneKey()
{
    // Goal names are hashed with UCrc32, while the vehicle keys above come from
    // Attrib::StringToKey. A goal key compared with this one must have been made with the same
    // hash.
    static const uint32_t key = UCrc32::HashString("AIGoalNone");
    return key;
}

IVehicle* EncounterVehicleOf(const UCOM::IUnknown* object)
{
    // Starts as null, so a null object yields null and callers need just one check.
    IVehicle* v = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(object, &v);
    return v;
}

IAttachable* EncounterAttachableOf(const UCOM::IUnknown* object)
{
    IAttachable* a = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(object, &a);
    return a;
}

// The player's car: the simable of the first local player, or null.
ISimable* EncounterPlayerCar()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? player->GetSimable() : nullptr;
}

AITarget* EncounterTargetOf(IVehicle* vehicle)
{
    // A non-null result proves that both the vehicle and its AI exist. The setters below rely on
    // this when they call GetVehicleAI()->OnTargetGiven() without another check.
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    return ai != nullptr ? ai->GetTarget() : nullptr;
}

// Off the loaded world: no ground face lies below the point.
bool EncounterOffWorld(const bVector3& position)
{
    // Height and normal are there to satisfy the call; the answer is whether a face was found.
    float height = 0.0f;
    bVector3 normal{0.0f, 0.0f, 0.0f};
    return !Seam<IWorld>::Get().FindGround(position, &height, &normal);
}

bVector3 EncounterVehiclePosition(IVehicle* vehicle)
{
    // The rigid body's position is preferred, with the vehicle's own as the fallback when there is
    // no simable, body or position. The vehicle itself must not be null.
    ISimable* s = vehicle->GetSimable();
    IRigidBody* body = s != nullptr ? s->GetRigidBody() : nullptr;
    if (body != nullptr && body->GetPosition() != nullptr)
        return *body->GetPosition();
    return vehicle->GetPosition();
}

// Constructed during static initialisation, so the class name is tied to Create before the
// simulation asks for it. The factory gets null when Create refuses.
const Sim::ActivityFactory::Prototype gEncounterManagerPrototype(
    AIEncounterManager::kClassName, [](Sim::Param) -> Sim::IActivity* {
        AIEncounterManager* m = AIEncounterManager::Create();
        return m != nullptr ? static_cast<Sim::IActivity*>(m) : nullptr;
    });

} // namespace

// ---- life ----

AIEncounterManager* AIEncounterManager::Create()
{
    // Has to come before the construction, because the constructor overwrites the global pointer
    // without looking at it.
    if (gEncounterManager != nullptr) {
        host::DebugOutput("nightrun: AIEncounterManager refused: an encounter manager lives already\n");
        return nullptr;
    }
    if (!Sim::Activity::CanCreate()) {
        host::DebugOutput("nightrun: AIEncounterManager refused: the activity table is full\n");
        return nullptr;
    }
    AIEncounterManager* manager = new AIEncounterManager();
    // The constructor cannot report failure, so a zero task is checked here. Deleting the manager
    // runs the destructor, which takes back the handler and both instance pointers, and a later
    // Create can try again.
    if (manager->mTask == 0) {
        host::DebugOutput("nightrun: AIEncounterManager refused: no simulation task is free\n");
        delete manager;
        return nullptr;
    }
    return manager;
}

AIEncounterManager* AIEncounterManager::Get() { return gEncounterManager; }

AIEncounterManager::AIEncounterManager() : Sim::Activity(2), IVehicleCache(AsObject()), VehicleDealer(this)
{
    gEncounterManager = this;
    IEncounterMgr::SetInstance(this);
    // Room for five vehicles without reallocating; it is not a limit.
    mAttached.reserve(5);
    // May give 0 when no task is free; Create checks for that after construction.
    mTask = AddTask(kTaskPhase, 1.0f, kTaskOffset, Sim::TASK_PER_FRAME);
    using H = Pellian::Handler;
    // The handler holds this object's address, so the destructor must unregister it.
    mFlushHandler = H::Register(
        H::ForMember(this, &AIEncounterManager::OnFlushVehicles, MFlushVehicles::kType, 0, true), kPortVehicleCache);
}

AIEncounterManager::~AIEncounterManager()
{
    // The task and the handler go first, so neither can call into the manager while its lists are
    // being emptied.
    if (mTask != 0)
        RemoveTask(mTask);
    mTask = 0;
    Pellian::Handler::Unregister(&mFlushHandler);
    mRequests.clear();
    mActive.clear();
    // mAttached is cleared after this step, so a detach notice raised during it still finds its
    // list intact.
    DeleteAttachments();
    mAttached.clear();
    // Cleared only if it still points here, so that an instance set by someone else in the
    // meantime survives.
    if (IEncounterMgr::Instance() == this)
        IEncounterMgr::SetInstance(nullptr);
    if (gEncounterManager == this)
        gEncounterManager = nullptr;
}

bool AIEncounterManager::OnTask(int32_t task, float dt)
{
    (void)dt;
    // Zero stands for no task, so it is refused even if mTask is zero too.
    if (task == 0 || task != mTask)
        return false;
    // Requests are served before releases, so a car placed in this tick is already judged by
    // ReleaseFinished in the same tick.
    ServiceRequests();
    ReleaseFinished();
    return true;
}

void AIEncounterManager::OnAttached(IAttachable* other)
{
    // Attachments that are not vehicles are ignored. TrySpawn checks IsAttached before attaching,
    // which keeps a vehicle from being listed twice.
    if (IVehicle* vehicle = EncounterVehicleOf(other))
        mAttached.push_back(vehicle);
}

void AIEncounterManager::OnDetached(IAttachable* other)
{
    IVehicle* vehicle = EncounterVehicleOf(other);
    if (vehicle == nullptr)
        return;
    auto it = std::find(mAttached.begin(), mAttached.end(), vehicle);
    if (it != mAttached.end())
        mAttached.erase(it);
}

void AIEncounterManager::RemoveAttached(IVehicle* vehicle)
{
    // Callers run this after Detach. It does nothing if OnDetached already removed the entry, and
    // it covers a vehicle that has no IAttachable or was not attached.
    mAttached.erase(std::remove(mAttached.begin(), mAttached.end(), vehicle), mAttached.end());
}

// ---- lookups ----

ActiveEncounter* AIEncounterManager::FindActive(uint32_t key)
{
    // Zero means no key and matches nothing. Names are not checked for uniqueness, so of two
    // encounters with the same key the older one is found.
    if (key == 0)
        return nullptr;
    for (ActiveEncounter& a : mActive)
        if (a.nameKey == key)
            return &a;
    return nullptr;
}

const ActiveEncounter* AIEncounterManager::FindActive(uint32_t key) const
{
    // The cast is sound because the other overload changes nothing; the const return type keeps
    // callers from writing.
    return const_cast<AIEncounterManager*>(this)->FindActive(key);
}

EncounterRequest* AIEncounterManager::FindRequest(uint32_t key)
{
    // Same rules as FindActive: zero matches nothing and the oldest request wins.
    if (key == 0)
        return nullptr;
    for (EncounterRequest& r : mRequests)
        if (r.nameKey == key)
            return &r;
    return nullptr;
}

// ---- IEncounterMgr ----

bool AIEncounterManager::CreateEncounter(const char* name, uint32_t goalKey, int32_t driverSubclass,
                                         uint32_t vehicleKey, const bVector3& position, const bVector3& direction,
                                         ISimable* target, bool immediate)
{
    // Without a player car that is a vehicle the call is refused and nothing is filed.
    if (EncounterVehicleOf(EncounterPlayerCar()) == nullptr)
        return false;
    EncounterRequest r;
    // Building a std::string from a null pointer is undefined, so a null name becomes an empty
    // one.
    r.name = name != nullptr ? name : "";
    r.nameKey = UCrc32::HashString(r.name.c_str());
    r.goalKey = goalKey;
    r.driverSubclass = driverSubclass;
    r.target = target;
    r.vehicleKey = vehicleKey;
    r.position = position;
    r.direction = direction;
    r.immediate = immediate;
    mRequests.push_back(std::move(r));
    // Tried at once instead of at the next tick. Finished also covers a vehicle that could not be
    // acquired, so the true returned below means the request was accepted, not that a car stands
    // in the world. On NotYet it stays in the list for ServiceRequests.
    if (immediate) {
        auto it = std::prev(mRequests.end());
        if (TrySpawn(*it) == SpawnResult::Finished)
            mRequests.erase(it);
    }
    return true;
}

bool AIEncounterManager::SetEncounterGoal(uint32_t key, uint32_t goalKey)
{
    // An active encounter takes precedence over a waiting request with the same key. True means
    // the encounter was found, even if its vehicle has no AI to take the goal.
    if (ActiveEncounter* a = FindActive(key)) {
        if (IVehicleAI* ai = a->vehicle != nullptr ? a->vehicle->GetVehicleAI() : nullptr)
            ai->SetGoal(goalKey);
        return true;
    }
    if (EncounterRequest* r = FindRequest(key)) {
        r->goalKey = goalKey;
        return true;
    }
    return false;
}

bool AIEncounterManager::SetEncounterTargetPosition(uint32_t key, const bVector3& position)
{
    // Active encounters only: a request has a field for a target object but none for a target
    // position, so a waiting one gives false.
    ActiveEncounter* a = FindActive(key);
    if (a == nullptr)
        return false;
    if (AITarget* target = EncounterTargetOf(a->vehicle)) {
        // The old target is cleared first, and the AI is told last so that it reacts to the new
        // position.
        target->Clear();
        target->SetTargetPosition(position);
        a->vehicle->GetVehicleAI()->OnTargetGiven();
    }
    return true;
}

bool AIEncounterManager::SetEncounterTarget(uint32_t key, ISimable* simable)
{
    if (ActiveEncounter* a = FindActive(key)) {
        if (AITarget* target = EncounterTargetOf(a->vehicle)) {
            target->Clear();
            target->SetTarget(simable);
            a->vehicle->GetVehicleAI()->OnTargetGiven();
        }
        return true;
    }
    if (EncounterRequest* r = FindRequest(key)) {
        // Kept as a raw pointer and handed to the AI when the car is placed, so the simable must
        // outlive the wait. Null means no target.
        r->target = simable;
        return true;
    }
    return false;
}

bool AIEncounterManager::SetEncounterTargetEncounter(uint32_t key, uint32_t otherKey)
{
    // The other encounter must already have its vehicle, whereas the one being retargeted may
    // still be waiting.
    const ActiveEncounter* other = FindActive(otherKey);
    if (other == nullptr || other->vehicle == nullptr)
        return false;
    return SetEncounterTarget(key, other->vehicle->GetSimable());
}

bool AIEncounterManager::SetEncounterDespawn(uint32_t key, bool despawn)
{
    if (ActiveEncounter* a = FindActive(key)) {
        // Just a mark: the vehicle stays until ShouldKeep finds it hidden and far enough away, or
        // off the world.
        a->despawn = despawn;
        return true;
    }
    if (EncounterRequest* r = FindRequest(key)) {
        r->despawn = despawn;
        return true;
    }
    return false;
}

const char* AIEncounterManager::GetEncounterName(IVehicle* vehicle) const
{
    if (vehicle == nullptr)
        return nullptr;
    for (const ActiveEncounter& a : mActive)
        if (a.vehicle == vehicle)
            return a.name.c_str();
    return nullptr;
}

IVehicle* AIEncounterManager::GetEncounterVehicle(uint32_t key) const
{
    const ActiveEncounter* a = FindActive(key);
    return a != nullptr ? a->vehicle : nullptr;
}

bool AIEncounterManager::IsImmediateEncounterLoading() const
{
    // A request that has no vehicle yet, or whose vehicle has loaded but found no place, does not
    // count as loading.
    for (const EncounterRequest& r : mRequests)
        if (r.immediate && r.vehicle != nullptr && r.vehicle->IsLoading())
            return true;
    return false;
}

bool AIEncounterManager::ClearEncounterWaypoints(uint32_t key)
{
    if (ActiveEncounter* a = FindActive(key)) {
        if (IVehicleAI* ai = a->vehicle != nullptr ? a->vehicle->GetVehicleAI() : nullptr)
            ai->ClearWaypoints();
        return true;
    }
    if (EncounterRequest* r = FindRequest(key)) {
        // Waypoints of a waiting request are gathered in the request itself, and TrySpawn passes
        // them to the AI in the order they were added.
        r->waypoints.clear();
        return true;
    }
    return false;
}

bool AIEncounterManager::AddEncounterWaypoint(uint32_t key, const bVector3& point)
{
    if (ActiveEncounter* a = FindActive(key)) {
        if (IVehicleAI* ai = a->vehicle != nullptr ? a->vehicle->GetVehicleAI() : nullptr)
            ai->AddWaypoint(point);
        return true;
    }
    if (EncounterRequest* r = FindRequest(key)) {
        r->waypoints.push_back(point);
        return true;
    }
    return false;
}

// ---- the vehicle cache ----

bool AIEncounterManager::MayTakeVehicle(IVehicle* vehicle, const void* requester) const
{
    (void)requester;
    if (vehicle == nullptr)
        return true;
    // For an attached vehicle this answer is final, and the order list is not consulted. An idle,
    // loaded car may go even though its order still stands as finished.
    if (std::find(mAttached.begin(), mAttached.end(), vehicle) != mAttached.end())
        return !vehicle->IsLoading() && !vehicle->IsActive();
    // A vehicle that is on order but not attached is held back unless it is already on its way
    // back.
    for (const VehicleOrder& o : Orders())
        if (o.vehicle == vehicle && o.state != VehicleOrder::kReturning)
            return false;
    return true;
}

void AIEncounterManager::OnVehicleTaken(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return;
    // The dealer's order, the attachment and the list entry are dropped first; the requests and
    // records that point at the car follow.
    ForgetVehicle(vehicle);
    if (IAttachable* a = EncounterAttachableOf(vehicle); a != nullptr && IsAttached(a))
        Detach(a);
    RemoveAttached(vehicle);
    // Nothing may keep pointing at a vehicle the factory took back: a request that held it orders
    // a new one, and an encounter that drove it is over.
    for (EncounterRequest& r : mRequests)
        if (r.vehicle == vehicle) {
            // Clearing both fields sends the request back to step 1 of TrySpawn.
            r.vehicle = nullptr;
            r.dealerHandle = EncounterRequest::kNoDealerRequest;
        }
    mActive.remove_if([vehicle](const ActiveEncounter& a) { return a.vehicle == vehicle; });
}

int AIEncounterManager::CanReleaseVehicle(const UCOM::IUnknown* object)
{
    // An object that is not a vehicle becomes null here, and MayTakeVehicle answers yes for null.
    return MayTakeVehicle(EncounterVehicleOf(object), nullptr) ? 1 : 0;
}

void AIEncounterManager::OnVehicleRemoved(const UCOM::IUnknown* object) { OnVehicleTaken(EncounterVehicleOf(object)); }

bool AIEncounterManager::CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking)
{
    return MayTakeVehicle(vehicle, asking);
}

void AIEncounterManager::OnVehicleRemoved(IVehicle* vehicle) { OnVehicleTaken(vehicle); }

// ---- the update ----

void AIEncounterManager::ServiceRequests()
{
    // Finished requests are erased while walking, so the loop continues from the iterator that
    // erase returns.
    for (auto it = mRequests.begin(); it != mRequests.end();)
        it = TrySpawn(*it) == SpawnResult::Finished ? mRequests.erase(it) : std::next(it);
    ReturnUnclaimedVehicles();
}

AIEncounterManager::SpawnResult AIEncounterManager::TrySpawn(EncounterRequest& r)
{
    // 1: the vehicle.
    if (r.vehicle == nullptr) {
        // Each call picks up where the last one stopped. An ordinary request files its order on
        // one tick, collects the car on a later one, may then wait for loading and for a place,
        // and skips this block once r.vehicle is set.
        IVehicle* delivered = nullptr;
        if (r.immediate) {
            delivered = AcquireVehicle(r.vehicleKey, kDriverClassRacer, 0);
            // An immediate request is not ordered from the dealer, so failing to acquire a car
            // ends it instead of making it wait.
            if (delivered == nullptr)
                return SpawnResult::Finished;
        } else if (r.dealerHandle == EncounterRequest::kNoDealerRequest) {
            // A "cop_car_med" is ordered with the cop driver class and switched to racer once
            // delivered.
            const uint32_t driver = r.vehicleKey == CopCarMedKey() ? kDriverClassCop : kDriverClassRacer;
            r.dealerHandle = RequestVehicle(r.vehicleKey, driver, 0, VehicleOrder::kNoGoal);
            return SpawnResult::NotYet;
        } else {
            const VehicleOrder* order = nullptr;
            for (const VehicleOrder& o : Orders())
                if (o.serial == r.dealerHandle) {
                    order = &o;
                    break;
                }
            // No answer (yet, or any more once cancelled), or still being filled.
            if (order == nullptr || order->state != VehicleOrder::kFinished)
                return SpawnResult::NotYet;
            uint32_t errors = 0;
            // A finished order can still carry no vehicle, which is how a failure shows up.
            delivered = TakeDeliveredVehicle(r.dealerHandle, &errors);
            if (delivered == nullptr)
                return SpawnResult::Finished; // the dealer failed the order
        }
        if (r.vehicleKey == CopCarMedKey())
            delivered->SetDriverClass(kDriverClassRacer);
        // The AI stays off while the car loads and waits for a place; step 4 turns it on.
        if (IVehicleAI* ai = delivered->GetVehicleAI())
            ai->Deactivate();
        // Stored before the loading and placing checks, so a NotYet from those keeps the car for
        // the next tick.
        r.vehicle = delivered;
        if (IAttachable* a = EncounterAttachableOf(delivered); a != nullptr && !IsAttached(a))
            Attach(a);
    }
    // 2: loading.
    if (r.vehicle->IsLoading())
        return SpawnResult::NotYet;
    // 3: the place.
    bool onRoadNetwork = false;
    // The request keeps its vehicle and tries again on the next tick.
    if (!Place(r, &onRoadNetwork))
        return SpawnResult::NotYet;
    // 4: activation.
    IVehicleAI* ai = r.vehicle->GetVehicleAI();
    if (ai != nullptr) {
        // The flag is true only when Place fell back to the AI's navigator instead of setting the
        // car on the ground.
        ai->Activate(onRoadNetwork);
        ai->SetGoal(r.goalKey);
    }
    r.vehicle->SetDriverSubclass(uint32_t(r.driverSubclass));
    if (r.vehicle->GetVehicleKey() == CopCarMid05Key() && r.goalKey == GoalNoneKey())
        r.vehicle->SetLightFlags(kLightsAndSiren);
    // 5: targeting and waypoints.
    if (AITarget* target = ai != nullptr ? ai->GetTarget() : nullptr) {
        // Cleared even if the request has no target, so nothing from the car's earlier use
        // remains.
        target->Clear();
        if (r.target != nullptr) {
            target->SetTarget(r.target);
            // The goal came first: it chooses again now that it has something to go for.
            ai->OnTargetGiven();
        }
    }
    if (ai != nullptr && !r.waypoints.empty()) {
        ai->ClearWaypoints();
        for (const bVector3& p : r.waypoints)
            ai->AddWaypoint(p);
    }
    // 6: the active record.
    mActive.push_back(ActiveEncounter{r.name, r.nameKey, r.vehicle, r.despawn});
    ++mPlaced;
    // The caller erases the request on this answer, which is why the record above takes its own
    // copy of the name, vehicle and despawn flag.
    return SpawnResult::Finished;
}

bool AIEncounterManager::Place(EncounterRequest& r, bool* onRoadNetwork)
{
    const bVector3& p = r.position;
    // Compares the squared length, so a position within about 0.001 of the origin counts as not
    // given. (0, 0, 0.0005) gives 0.00000025 and leads to a place near the player; (10, 0, 5)
    // gives 125 and is used as it is.
    if (p.x * p.x + p.y * p.y + p.z * p.z > 1e-6f) {
        const bVector3 raised{p.x, p.y + 1.0f, p.z};
        // If the car cannot be set on the ground, its AI navigator is put at the point instead.
        // Either way the result is true, so a request with a given position does not wait here.
        if (!r.vehicle->PlaceOnGround(raised, r.direction, true)) {
            IVehicleAI* ai = r.vehicle->GetVehicleAI();
            if (WRoadNav* nav = ai != nullptr ? ai->GetDriveToNav() : nullptr)
                nav->PlaceAtPoint(raised, r.direction, false, 0.0f);
            *onRoadNetwork = true;
        }
        return true;
    }
    // Near the player: along the road from his place, within half a turn either way of his heading.
    ISimable* player = EncounterPlayerCar();
    IRigidBody* body = player != nullptr ? player->GetRigidBody() : nullptr;
    // With no player body to measure from, the request waits for a later tick.
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    const bVector3 at = *body->GetPosition();
    bVector3 forward{0.0f, 0.0f, 1.0f};
    body->GetForwardVector(&forward);
    const float r01 = float(Sim::GetRandom().Next16()) * (2.0f / 65536.0f); // [0, 2)
    // Maps [0, 2) onto [-pi, pi). A draw of 49152 gives r01 = 1.5 and an angle of pi/2, which
    // turns a forward of (0, 0, 1) into a heading of (1, 0, 0).
    const float angle = (r01 - 1.0f) * 0.5f * 2.0f * std::numbers::pi_v<float>;
    const float c = std::cos(angle), s = std::sin(angle);
    const bVector3 heading{forward.x * c + forward.z * s, forward.y, forward.z * c - forward.x * s};
    WRoadNav nav;
    nav.SetLaneClass(kPlacementLaneClass);
    nav.SetNavMode(kPlacementNavMode);
    nav.PlaceAtPoint(at, heading, false, 1.0f);
    // Checked here and again after the advance, since either step can leave the navigator without
    // a road. The next tick then draws a fresh angle.
    if (!nav.IsValid())
        return false;
    nav.Advance(kRoadPlacementDistance, heading);
    if (!nav.IsValid())
        return false;
    // The navigator's forward points onward along the route, so it is negated: (0, 0, 1) becomes
    // (0, 0, -1).
    const bVector3 back = nav.GetForward() * -1.0f;
    return r.vehicle->PlaceOnGround(nav.GetPosition(), back, true);
}

void AIEncounterManager::ReleaseFinished()
{
    // Vehicles are collected first and released afterwards, because detaching and RemoveAttached
    // change mAttached, which the first loop is walking.
    std::vector<IVehicle*> released;
    for (IVehicle* vehicle : mAttached) {
        // An inactive vehicle is passed over, which covers cars still loading or waiting for a
        // place.
        if (!vehicle->IsActive() || ShouldKeep(vehicle))
            continue;
        if (IVehicleAI* ai = vehicle->GetVehicleAI())
            ai->Deactivate();
        released.push_back(vehicle);
        // Erased only after ShouldKeep has read the record, as its despawn flag decides the
        // answer.
        auto it = std::find_if(mActive.begin(), mActive.end(), [vehicle](const ActiveEncounter& a) {
            return a.vehicle == vehicle;
        });
        if (it != mActive.end())
            mActive.erase(it);
    }
    for (IVehicle* vehicle : released) {
        ReleaseVehicle(vehicle);
        if (IAttachable* a = EncounterAttachableOf(vehicle); a != nullptr && IsAttached(a))
            Detach(a);
        RemoveAttached(vehicle);
        ++mReleased;
    }
}

bool AIEncounterManager::ShouldKeep(IVehicle* vehicle) const
{
    if (vehicle == nullptr)
        return false;
    // A record without the despawn mark keeps its vehicle whatever the distance. A marked one, or
    // a vehicle with no record, goes on to the tests below.
    for (const ActiveEncounter& a : mActive)
        if (a.vehicle == vehicle) {
            if (!a.despawn)
                return true;
            break;
        }
    const bVector3 at = EncounterVehiclePosition(vehicle);
    // Tested before visibility, so a car with no ground below it is let go even in plain view.
    if (EncounterOffWorld(at))
        return false;
    // Both limits must be exceeded. Hidden for 12 s at 250 m it stays, hidden for 12 s at 350 m it
    // goes, and hidden for exactly 10 s it stays.
    if (vehicle->GetHiddenTime() <= kReleaseHiddenTime)
        return true;
    return Sim::DistanceToFocus(at) <= kReleaseDistance;
}

// ---- flush ----

void AIEncounterManager::OnFlushVehicles(const Pellian::Message& m)
{
    // The size is checked before the cast, so a shorter message is ignored and not read past its
    // end.
    if (m.size >= sizeof(MFlushVehicles))
        Flush(reinterpret_cast<const MFlushVehicles&>(m).fFlags);
}

void AIEncounterManager::Flush(uint32_t flags)
{
    // Other bits do not matter: 0x30 flushes, 0x20 does not.
    if ((flags & kFlushEncounters) == 0)
        return;
    // Copied out of the order list first, since releasing a vehicle may change the orders being
    // walked.
    std::vector<IVehicle*> onLoan;
    for (const VehicleOrder& o : Orders())
        if (o.vehicle != nullptr && o.state == VehicleOrder::kFinished)
            onLoan.push_back(o.vehicle);
    for (IVehicle* vehicle : onLoan) {
        if (vehicle->IsActive())
            if (IVehicleAI* ai = vehicle->GetVehicleAI())
                ai->Deactivate();
        if (vehicle->GetVehicleKey() == CopCarMid05Key() && vehicle->GetDriverClass() == kDriverClassRacer) {
            // Takes back the lights and siren that TrySpawn turns on for this model when its goal
            // is "AIGoalNone".
            vehicle->ClearLightFlags(kLightsAndSiren);
            vehicle->SetDriverClass(kDriverClassCop);
        }
        ReleaseVehicle(vehicle);
        if (IAttachable* a = EncounterAttachableOf(vehicle); a != nullptr && IsAttached(a))
            Detach(a);
        RemoveAttached(vehicle);
    }
    // Done after the vehicles have gone back, so no record is left naming a returned car.
    mActive.clear();
    CancelAllRequests();
    // The requests stay, and are filed with the dealer again: the orders they waited on are gone
    // and would never be answered, and a vehicle one held went back with the flush.
    for (EncounterRequest& r : mRequests) {
        r.dealerHandle = EncounterRequest::kNoDealerRequest;
        r.vehicle = nullptr;
    }
}

void AIEncounterManager::CancelAllRequests()
{
    // Orders still waiting for the factory's collection are dropped; a failed order goes back.
    std::list<VehicleOrder>& orders = Orders();
    for (auto it = orders.begin(); it != orders.end();) {
        // A finished order without a vehicle is a failed one. Orders in other states stay; when
        // such a delivery arrives no request holds its serial any more, and
        // ReturnUnclaimedVehicles sends it back.
        if (it->state == VehicleOrder::kRequested || (it->state == VehicleOrder::kFinished && it->vehicle == nullptr))
            it = orders.erase(it);
        else
            ++it;
    }
}

void AIEncounterManager::ReturnUnclaimedVehicles()
{
    // Gathered first for the same reason as in Flush: ReleaseVehicle may alter the list being
    // walked.
    std::vector<IVehicle*> unclaimed;
    for (const VehicleOrder& o : Orders()) {
        if (o.state != VehicleOrder::kFinished || o.vehicle == nullptr)
            continue;
        // An attached vehicle is in use by a request or an encounter, so it is not unclaimed.
        if (std::find(mAttached.begin(), mAttached.end(), o.vehicle) != mAttached.end())
            continue;
        const bool claimed = std::any_of(mRequests.begin(), mRequests.end(), [&](const EncounterRequest& r) {
            // Matching the serial protects a car that has been delivered but not yet collected by
            // its request; matching the vehicle protects one already collected.
            return r.dealerHandle == o.serial || r.vehicle == o.vehicle;
        });
        if (!claimed)
            unclaimed.push_back(o.vehicle);
    }
    for (IVehicle* vehicle : unclaimed)
        ReleaseVehicle(vehicle);
}
