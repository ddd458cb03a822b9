// The cop manager's spawning: queueing requests under the limits, choosing a model, serving the
// requests through the dealer, placing new vehicles in the world, and the support vehicles of a
// pursuit's support requests.
#include "game/ai/AICopManager.h"

#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitSupport.h"
#include "game/ai/AISpawnTests.h"
#include "game/ai/public/AITarget.h"
#include "game/camera/ITrafficCenter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/sim/SimServices.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace AIPursuitSupport;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
// The random rings use these two together: a spot lies at kRingNear + kRingSpan * draw, so from
// 150 up to 400 units from the centre of the ring.
constexpr float kRingNear = 150.0f, kRingSpan = 250.0f;
constexpr float kJoinerSupportDistance = 230.0f;
constexpr float kScriptSupportDistance = 275.0f;
constexpr float kFormationDistance = -150.0f;
constexpr float kRoadBlockSupportDistance = 340.0f;
// PlaceSupport shortens its distance by this step on each try. With 8 tries a formation is looked
// for at 150, 140 and so on down to 80 behind the suspect, and road block support at 340 down to
// 270 ahead.
constexpr float kSupportStep = 10.0f;
constexpr int kSupportTries = 8;
constexpr float kSupportSpotSpacing = 8.0f;
constexpr float kJoinerSpeed = 13.4109f;
constexpr float kPlaceRaise = 1.0f;
constexpr float kPlaceClearance = 2.0f;
// 0.1944446 of 360 degrees is 70 degrees. FindFlankSpot gives the turn a random sign.
constexpr float kFlankTurn = 0.1944446f; // of a full turn
constexpr float kStrategyDelayAfterRammers = 3.0f;
constexpr uint32_t kFlagsRandomSpot = SPAWN_TEST_CAMERA_BAND | SPAWN_TEST_LANE | SPAWN_TEST_ZONES; // 19
constexpr uint32_t kFlagsRoadSpot = SPAWN_TEST_CAMERA_BAND | SPAWN_TEST_ZONES;                     // 17
constexpr uint32_t kFlagsBesideCars = SPAWN_TEST_SIMULATED_ONLY | SPAWN_TEST_RADIUS;               // 12
constexpr int32_t kBackupFormation = 16, kBackupRoadBlock = 4;
constexpr int32_t kDriverClassCop = 2;

// An integer draw in [0, n).
int32_t SpawnDrawBelow(int32_t n)
{
    if (n <= 0)
        return 0;
    // The min keeps the result at n - 1 should the float draw come out as n itself, so callers can
    // use it directly as an index.
    return std::min(n - 1, int32_t(Uniform(float(n))));
}

// The pursuit speed limit of the current event (m/s), 0 when there is none.
float EventPursuitSpeedLimit()
{
    GRaceParameters* params = EventParameters();
    const float limit = params != nullptr ? params->GetPursuitSpeedLimit() : 0.0f;
    // A negative limit or a NaN fails the comparison and also comes back as 0, so callers need
    // only test for a value above 0.
    return limit > 0.0f ? limit : 0.0f;
}

// A served car's limiter takes the event's pursuit speed limit, when the event sets one.
void TakeEventSpeedLimit(IVehicleAI* ai)
{
    // Without an event limit the car's limiter is left untouched. ServeRequest sets it to 0 on
    // delivery, so no value from an earlier use remains in that case.
    if (const float limit = EventPursuitSpeedLimit(); ai != nullptr && limit > 0.0f)
        ai->SetSpeedLimit(limit);
}

bool SpawnIsZero(const bVector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

float SpawnLength(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A zero vector stays zero instead of being divided by its length, so two coinciding points give a
// zero direction and not a NaN.
bVector3 SpawnNormalised(const bVector3& v)
{
    const float l = SpawnLength(v);
    return l > 0.0f ? v * (1.0f / l) : bVector3{0.0f, 0.0f, 0.0f};
}

float SpawnDot(const bVector3& a, const bVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The suspect's vehicle, body position and forward direction; false without a suspect body.
struct SpawnSuspect {
    ISimable* simable = nullptr;
    IVehicle* vehicle = nullptr;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 forward{0.0f, 0.0f, 1.0f};
};

// Fills the struct in stages, so it may be partly written when the result is false. True promises
// a position only: vehicle stays null if the simable has no IVehicle interface, and a caller that
// needs the vehicle must test it, as FindFlankSpot does.
bool SpawnSuspectOf(const AIPursuit* pursuit, SpawnSuspect* out)
{
    const AITarget* target = pursuit != nullptr ? pursuit->GetAITarget() : nullptr;
    out->simable = target != nullptr && target->IsValid() ? target->GetTargetVehicle() : nullptr;
    IRigidBody* body = out->simable != nullptr ? out->simable->GetRigidBody() : nullptr;
    if (body == nullptr || body->GetPosition() == nullptr)
        return false;
    out->position = *body->GetPosition();
    body->GetForwardVector(&out->forward);
    UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(out->simable), &out->vehicle);
    return true;
}

// Either of the gameplay manager's spawn switches is set.
bool SpawnSwitchSet()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    return gameplay.GetSpawnSwitch(0) || gameplay.GetSpawnSwitch(1);
}

// The index a weighted walk picks: a draw in [0, the sum of the weights), the first index where the
// running remainder drops to 0 or below (the last one when none does); -1 without weights.
int32_t SpawnWeightedIndex(const Attrib::Instance& instance, uint32_t key)
{
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < 4)
        return -1;
    const uint32_t n = a.GetLength();
    std::vector<float> weights;
    for (uint32_t i = 0; i < n; ++i) {
        const void* at = a.GetElementPointer(i);
        if (at == nullptr)
            break;
        float w = 0.0f;
        std::memcpy(&w, at, 4);
        // A negative or non-finite weight becomes 0 and is not skipped, because the position in
        // this vector is the index that is returned and must match the position in the attribute.
        weights.push_back(std::isfinite(w) ? std::max(0.0f, w) : 0.0f);
    }
    if (weights.empty())
        return -1;
    float sum = 0.0f;
    for (float w : weights)
        sum += w;
    // Example: weights 1 and 3 with a draw of 0.5 start at r = 2. The first weight leaves 1, the
    // second leaves -2, so index 1 is picked. When the weights are all 0, r starts at 0 and index
    // 0 comes back.
    float r = Uniform(1.0f) * sum;
    for (size_t i = 0; i < weights.size(); ++i) {
        r -= weights[i];
        if (r <= 0.0f)
            return int32_t(i);
    }
    return int32_t(weights.size() - 1);
}

// The reference `index` of an array attribute (clamped to its last element), or null.
const Attrib::RefSpec* SpawnRefAt(const Attrib::Instance& instance, uint32_t key, int32_t index)
{
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(Attrib::RefSpec) || a.GetLength() == 0)
        return nullptr;
    // Clamping lets a threat or heat level above the table's end use the last entry. A negative
    // index uses the first, and an empty array has already returned null, so GetLength() - 1
    // cannot wrap round.
    const uint32_t i = index < 0 ? 0u : std::min(uint32_t(index), a.GetLength() - 1);
    return static_cast<const Attrib::RefSpec*>(a.GetElementPointer(i));
}

// The investigator chance (percent) of the heat: the heat record's chance of level min(h - 1,
// count - 1); 0 when the record or its array is missing or empty.
float SpawnInvestigatorChance(float heat)
{
    const Attrib::Instance record(Attrib::FindCollection(AICopKeys::kHeatClass, Attrib::kDefaultCollectionKey), nullptr);
    const Attrib::Attribute a = record.Get(AICopKeys::kInvestigatorChances);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < 4)
        return 0.0f;
    const uint32_t count = a.GetLength();
    if (count == 0)
        return 0.0f;
    // The heat is limited to a million either way before the cast, since converting a float
    // outside the int32_t range is undefined. A non-finite heat counts as level 0.
    const int32_t level = std::isfinite(heat) ? int32_t(std::clamp(std::floor(heat), -1.0e6f, 1.0e6f)) : 0;
    // Example with 5 chances: heat 3.7 is level 3 and reads index 2, heat 9 reads the last index
    // 4, and heat 0 would give -1 but is raised to index 0.
    const int32_t index = std::clamp(std::min(level - 1, int32_t(count) - 1), 0, int32_t(count) - 1);
    const void* at = a.GetElementPointer(uint32_t(index));
    float chance = 0.0f;
    if (at != nullptr)
        std::memcpy(&chance, at, 4);
    return std::isfinite(chance) ? chance : 0.0f;
}

uint32_t SpawnGoalKey(const char* name) { return UCrc32::HashString(name); }

// The support vehicles an entry sends: how many, their goal and their target offsets.
struct SpawnSupportPlan {
    int32_t count = 0;
    uint32_t goal = 0;
    bVector3 offsets[4] = {};
};

// Turns a request's entry into a plan and reports the entry's kind and duration. A strategy entry
// takes precedence over a road block entry. A request with neither, or with a kind not listed
// here, gives a count of 0, on which ServeSupport returns without ordering anything. It changes
// nothing in the request, so PlaceSupport can call it again just for the duration.
SpawnSupportPlan SpawnPlanFor(const PursuitSupportRequest& request, bool* strategy, int32_t* kind, float* duration)
{
    SpawnSupportPlan plan;
    *strategy = false;
    *kind = 0;
    *duration = 0.0f;
    // The goal names are hashed once, on the first call, and the keys are kept for later calls.
    static const uint32_t pursuitGoal = SpawnGoalKey("AIGoalPursuit");
    static const uint32_t headOnGoal = SpawnGoalKey("AIGoalHeadOnRam");
    static const uint32_t roadBlockGoal = SpawnGoalKey("AIGoalStaticRoadBlock");
    if (request.strategyEntry != nullptr) {
        PursuitStrategyEntry e;
        // The entry is copied out bytewise, so the pointer held by the request needs neither the
        // entry's alignment nor its type.
        std::memcpy(&e, request.strategyEntry, sizeof e);
        *strategy = true;
        *kind = e.kind;
        *duration = e.duration;
        plan.goal = pursuitGoal;
        if (e.kind == 5 || e.kind == 6) {
            plan.count = 1;
            plan.offsets[0] = bVector3{0.0f, 0.0f, -20.0f};
        } else if (e.kind == 7) {
            // Three cars form a wedge: one on the centre line at z -20 and two 4 units to either
            // side at z -24. ServeSupport hands offset i to car i, and ServeRequest writes it into
            // the car's target offset.
            plan.count = 3;
            plan.offsets[0] = bVector3{0.0f, 0.0f, -20.0f};
            plan.offsets[1] = bVector3{-4.0f, 0.0f, -24.0f};
            plan.offsets[2] = bVector3{4.0f, 0.0f, -24.0f};
        }
    } else if (request.roadBlockEntry != nullptr) {
        PursuitRoadBlockEntry e;
        std::memcpy(&e, request.roadBlockEntry, sizeof e);
        *kind = e.kind;
        *duration = e.duration;
        switch (e.kind) {
        case 1:
            // The empty braces zero all four offsets, so road block support cars are given no
            // offset from their target.
            plan = SpawnSupportPlan{1, pursuitGoal, {}};
            break;
        case 2:
            plan = SpawnSupportPlan{2, pursuitGoal, {}};
            break;
        case 3:
            plan = SpawnSupportPlan{2, headOnGoal, {}};
            break;
        case 4:
            plan = SpawnSupportPlan{4, roadBlockGoal, {}};
            break;
        default:
            break;
        }
    }
    return plan;
}

void SpawnSendBackup(int32_t type, bool sent)
{
    MReqBackup backup;
    backup.fBackupType = type;
    Pellian::PortMessage::SendNow(&backup.header, sent ? AICopKeys::kPortRequest : AICopKeys::kPortDenied);
}

} // namespace

// ---- queueing ----

CopSpawnRequest* AICopManager::QueueRequest(const CopSpawnRequest& request, bool forced)
{
    // The forced flag lifts only the lockout. The cop limit, CanDeployCops and the need for a
    // model hold for forced requests too. Null tells the caller that nothing was queued.
    if (CopsInUse() >= f.maxCops || (f.lockedOut && !forced) || !CanDeployCops() || request.model == 0)
        return nullptr;
    // At most one helicopter may exist, so a second is refused here whichever caller asks for it.
    if (IsHelicopterModel(request.model) && HelicopterExists())
        return nullptr;
    f.requests.push_back(request);
    CopSpawnRequest& queued = f.requests.back();
    // An unknown placement becomes 0, the placement that chooses by position and kind, so
    // PlaceSpawnedCop does not meet a value outside its switch. The returned pointer refers to the
    // queued entry itself and must not be kept past the entry's removal in ServeRequests.
    if (queued.placement < 0 || queued.placement > 5)
        queued.placement = 0;
    return &queued;
}

// Finds a level for when no pursuit supplies one. The career threat value picks a set of start
// heat weights, a weighted draw from that set gives the heat, and the heat indexes the escalation
// levels. If the weights cannot be read, heat 1 is used. False means that no level could be bound.
bool AICopManager::FreeRoamLevel(AIPursuitLevel* out)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    const Attrib::Instance select(
        Attrib::FindCollection(AIPursuitKeys::kThreatSelectClass, Attrib::kDefaultCollectionKey), nullptr);
    const float career = gameplay.GetCareerThreatValue();
    // The cap of a million keeps the cast within int32_t. SpawnRefAt then brings the index down to
    // the table's last entry.
    const int32_t wanted = std::isfinite(career) && career > 0.0f ? int32_t(std::min(career, 1.0e6f)) : 0;
    int32_t heat = 1;
    if (const Attrib::RefSpec* ref = SpawnRefAt(select, AIPursuitKeys::kThreatSelections, wanted)) {
        const Attrib::Instance chosen(*ref, nullptr);
        const int32_t index = SpawnWeightedIndex(chosen, AIPursuitKeys::kStartHeatWeights);
        if (index >= 0)
            heat = index;
    }
    const Attrib::Instance escalation(
        Attrib::FindCollection(AIPursuitKeys::kEscalationClass, Attrib::kDefaultCollectionKey), nullptr);
    const Attrib::RefSpec* level = SpawnRefAt(escalation, AIPursuitKeys::kLevels, heat);
    if (level == nullptr)
        return false;
    out->SetRefSpec(*level);
    return out->IsBound();
}

// Draws a model from the kinds of a level, weighted by their counts and leaving helicopters out.
// The level is that of the first pursuit whose suspect is in the vehicle list, or else one drawn
// by FreeRoamLevel. The patrol model is the answer when there is no level or when no kind has a
// positive count.
uint32_t AICopManager::ChooseCopModel()
{
    static const uint32_t fallback = Attrib::StringToKey(AICopKeys::kPatrolModel);
    // Declared outside the branch that fills it because level may point at it until the end of the
    // method.
    AIPursuitLevel drawn;
    const AIPursuitLevel* level = nullptr;
    for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_ALL) && level == nullptr; ++i) {
        IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, i);
        IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
        AIPursuit* pursuit = ai != nullptr ? FindPursuit(ai->GetPursuit()) : nullptr;
        if (pursuit == nullptr)
            continue;
        const AITarget* target = pursuit->GetAITarget();
        if (target != nullptr && target->GetTargetVehicle() != nullptr &&
            Sim::SameObject(target->GetTargetVehicle(), vehicle->GetSimable()) && pursuit->GetLevel().IsBound())
            level = &pursuit->GetLevel();
    }
    if (level == nullptr && FreeRoamLevel(&drawn))
        level = &drawn;
    if (level == nullptr)
        return fallback;
    int64_t sum = 0;
    const uint32_t n = level->KindCount();
    for (uint32_t i = 0; i < n; ++i) {
        AIPursuitKindEntry e;
        // The same kinds must be left out here and in the second loop. If they differed, the sum
        // would no longer match what the walk subtracts and the shares would shift.
        if (level->Kind(i, &e) && !IsHelicopterModel(e.vehicleKey))
            sum += std::max(0, e.count);
    }
    if (sum <= 0)
        return fallback;
    // Scales a 16-bit draw to [0, sum) in 64-bit arithmetic. Example with counts 3 and 1: a draw
    // of 32768 gives r = 2, and 2 - 3 is below 0, so the first kind is taken. A draw of 49152
    // gives r = 3, which the first kind brings to 0 and the second to -1, so the second is taken.
    int64_t r = (sum * int64_t(Sim::GetRandom().Next16())) >> 16;
    for (uint32_t i = 0; i < n; ++i) {
        AIPursuitKindEntry e;
        if (!level->Kind(i, &e) || IsHelicopterModel(e.vehicleKey))
            continue;
        r -= std::max(0, e.count);
        if (r < 0)
            return e.vehicleKey;
    }
    return fallback;
}

void AICopManager::SpawnCopForPursuit(AIPursuit* pursuit, uint32_t model)
{
    CopSpawnRequest r;
    r.kind = CopSpawnRequest::kJoiner;
    if (IsHelicopterModel(model)) {
        // The helicopter joins the first active pursuit when it is served.
        if (HelicopterExists() || !CanDeployCops() || CopsInUse() >= f.maxCops)
            return;
        // Whichever helicopter model was asked for, the manager's own helicopter model is ordered.
        // The request is forced, so it passes a lockout that would stop a car.
        r.model = Attrib::StringToKey(AICopKeys::kHelicopterModel);
        QueueRequest(r, true);
        return;
    }
    r.model = model;
    r.pursuit = pursuit;
    QueueRequest(r, false);
}

// Queues a patrol car, which becomes an investigator if there is a last infraction position and a
// roll against a perpetrator's heat succeeds. Each perpetrator in the vehicle list gets one roll
// until the first success, so several of them raise the overall chance.
void AICopManager::SpawnPatrolCop()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    CopSpawnRequest r;
    r.model = Attrib::StringToKey(AICopKeys::kPatrolModel);
    r.kind = CopSpawnRequest::kPatrol;
    bVector3 last{0.0f, 0.0f, 0.0f};
    if (gameplay.GetLastInfractionPosition(&last) && !SpawnIsZero(last)) {
        for (int i = 0; i < VehicleList::Count(VEHICLE_LIST_ALL); ++i) {
            IVehicle* vehicle = VehicleList::At(VEHICLE_LIST_ALL, i);
            IPerpetrator* perp = nullptr;
            if (vehicle == nullptr || !UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &perp))
                continue;
            const float chance = SpawnInvestigatorChance(perp->GetHeat());
            // The chance is in percent: 25 wins against draws below 25. A chance of 0 cannot win,
            // because the comparison is strict.
            if (chance > Uniform(100.0f)) {
                r.kind = CopSpawnRequest::kInvestigator;
                break;
            }
        }
    }
    // For an investigator this is the point handed to StartInvestigateAt. A plain patrol car
    // carries it too, but StartPatrol takes no position.
    r.offset = last;
    QueueRequest(r, false);
}

// ---- serving ----

void AICopManager::ServeRequests()
{
    // Trimming comes before serving and only when the limit is exceeded, for example after maxCops
    // was lowered. Being exactly at the limit is allowed here, while QueueRequest then takes
    // nothing new.
    if (CopsInUse() > f.maxCops)
        TrimCops();
    // Serving may detach vehicles and drop their requests: while it runs they are only marked,
    // and leave the list afterwards.
    fServing = true;
    for (CopSpawnRequest& r : f.requests)
        if (!r.dropped && ServeRequest(r))
            r.dropped = true;
    fServing = false;
    f.requests.remove_if([](const CopSpawnRequest& r) { return r.dropped; });
    // Runs after the finished requests have left the list, so an order is compared only with
    // requests that are still waiting.
    ReturnUnaskedVehicles();
}

void AICopManager::ReturnUnaskedVehicles()
{
    // An order the factory filled after a flush had dropped its request belongs to nobody: its
    // vehicle goes back at once, or it would stay borrowed for good.
    std::vector<IVehicle*> unasked;
    for (const VehicleOrder& o : Orders()) {
        if (o.state != VehicleOrder::kFinished || o.vehicle == nullptr)
            continue;
        if (std::find(f.cops.begin(), f.cops.end(), o.vehicle) != f.cops.end())
            continue;
        const bool asked = std::any_of(f.requests.begin(), f.requests.end(), [&](const CopSpawnRequest& r) {
            // The ticket matches a request whose car has not been collected yet, and the vehicle
            // matches one that holds its car but is still waiting for a spot.
            return r.ticket == o.serial || r.vehicle == o.vehicle;
        });
        if (!asked)
            unasked.push_back(o.vehicle);
    }
    // The cars are released in a second pass so that nothing ReleaseVehicle does can disturb the
    // walk over the orders.
    for (IVehicle* vehicle : unasked)
        ReleaseVehicle(vehicle);
}

// Moves one request on by a step and returns true when it is finished, whether served or failed.
// False keeps it queued for the next pass: first while the order is out, then while no spot is
// found. The progress lives in r, in ticket and vehicle, so a later pass resumes where the last
// one stopped.
bool AICopManager::ServeRequest(CopSpawnRequest& r)
{
    // 1: the vehicle.
    if (r.vehicle == nullptr) {
        // Ticket 0 means that nothing has been ordered yet. The order goes out in one pass and is
        // looked up from the next pass on.
        if (r.ticket == 0) {
            r.ticket = RequestVehicle(r.model, kDriverClassCop, 0, VehicleOrder::kNoGoal);
            return false;
        }
        const VehicleOrder* order = nullptr;
        for (const VehicleOrder& o : Orders())
            if (o.serial == r.ticket) {
                order = &o;
                break;
            }
        // Still with the factory, or not yet finished.
        if (order == nullptr || order->state != VehicleOrder::kFinished)
            return false;
        uint32_t errors = 0;
        IVehicle* vehicle = TakeDeliveredVehicle(r.ticket, &errors);
        if (vehicle == nullptr)
            return true; // the order failed: the request ends
        r.vehicle = vehicle;
        if (IAttachable* a = nullptr; UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &a))
            Attach(a);
        // A car the factory hands out again keeps no limit of an earlier event.
        if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
            ai->SetGoal(0);
            ai->SetSpeedLimit(0.0f);
        }
        SendUnspawn(vehicle, r.kind == CopSpawnRequest::kRoadBlock ? 3 : 4);
        if (vehicle->GetDriverClass() != kDriverClassCop)
            vehicle->SetDriverClass(kDriverClassCop);
    }
    IVehicle* vehicle = r.vehicle;
    IVehicleAI* ai = vehicle->GetVehicleAI();
    IPursuitAI* pai = PursuitAIOf(vehicle);

    // 2: by kind.
    if (r.kind == CopSpawnRequest::kSupport) {
        // A support car is not placed here. It is given its goal and offset and added to the
        // support request's vehicles. ServeSupport waits until that list has reached the planned
        // count and then places the whole group.
        PursuitSupportRequest* support = r.supportRequest;
        if (support != nullptr && support->state != PursuitSupportRequest::Idle) {
            if (pai != nullptr) {
                pai->SetPursuitGoal(0);
                pai->SetSupportGoal(r.goal);
            }
            if (bVector3* offset = ai != nullptr ? ai->GetTargetOffset() : nullptr)
                *offset = r.offset;
            // The list must hold no duplicates, since ServeSupport compares its size with the
            // planned count and a car entered twice would make the group look complete too early.
            if (std::find(support->vehicles.begin(), support->vehicles.end(), vehicle) == support->vehicles.end())
                support->vehicles.push_back(vehicle);
            TakeEventSpeedLimit(ai);
            return true;
        }
        // The support request is gone: the car patrols instead.
        r.kind = CopSpawnRequest::kPatrol;
        r.pursuit = nullptr;
        r.supportRequest = nullptr;
    }
    if (r.kind == CopSpawnRequest::kRoadBlock) {
        // It waits switched off until the road block puts it in place (and switches it on there):
        // a car left on where the factory made it would drive, or fall, with nothing to do.
        if (vehicle->IsActive()) {
            if (ai != nullptr)
                ai->Deactivate();
            else
                vehicle->Deactivate();
        }
        if (std::find(f.roadBlockCops.begin(), f.roadBlockCops.end(), vehicle) == f.roadBlockCops.end())
            f.roadBlockCops.push_back(vehicle);
        TakeEventSpeedLimit(ai);
        return true;
    }
    // The stored pointer is only compared with the active pursuits and not followed until it is
    // found there, so a pursuit that has ended meanwhile is not touched.
    AIPursuit* pursuit = r.pursuit != nullptr && std::find(f.pursuits.begin(), f.pursuits.end(), r.pursuit) != f.pursuits.end()
                             ? r.pursuit
                             : nullptr;
    // A request whose pursuit is missing or has ended takes the first one with a suspect that has
    // a body and is not destroyed. The helicopter request, which is queued without a pursuit, gets
    // its own this way.
    if (pursuit == nullptr)
        for (AIPursuit* p : f.pursuits) {
            SpawnSuspect s;
            if (SpawnSuspectOf(p, &s) && !IsDestroyed(s.vehicle)) {
                pursuit = p;
                break;
            }
        }
    // The change is stored in the request, so if placing fails now, later passes go on treating
    // the car as a patrol car even when a pursuit has started since.
    if (r.kind == CopSpawnRequest::kJoiner && pursuit == nullptr)
        r.kind = CopSpawnRequest::kPatrol;
    if (!PlaceSpawnedCop(r, pursuit))
        return false;
    // Counted only after the placing succeeded, so a car that waits through several passes for a
    // spot is counted once.
    CountSpawned(vehicle);
    if (pai != nullptr) {
        if (r.kind == CopSpawnRequest::kInvestigator) {
            IVehicle* player = PlayerVehicle();
            if (r.investigatePlayer && player != nullptr)
                pai->StartInvestigate(player->GetSimable());
            else
                pai->StartInvestigateAt(r.offset);
        } else if (r.kind != CopSpawnRequest::kJoiner) {
            pai->StartPatrol();
        }
    }
    if (r.kind == CopSpawnRequest::kJoiner && pursuit != nullptr) {
        pursuit->AddCop(vehicle);
        // Launched at the request's speed, never above the event's limit.
        const float launch = r.speed >= 0.0f ? r.speed : kJoinerSpeed;
        const float limit = EventPursuitSpeedLimit();
        vehicle->SetSpeed(limit > 0.0f ? std::min(launch, limit) : launch);
        // By the level's chance a joining car, but not a helicopter, becomes a head-on rammer. It
        // is warped on the spot to face the first local player, because its placement may have
        // left it pointing elsewhere.
        if (!IsHelicopterModel(vehicle->GetVehicleKey()) && ai != nullptr && pursuit->RollLevelChance()) {
            ai->SetGoal(SpawnGoalKey("AIGoalHeadOnRam"));
            IPlayer* first = FirstLocalPlayer();
            IRigidBody* body = first != nullptr && first->GetSimable() != nullptr ? first->GetSimable()->GetRigidBody() : nullptr;
            bVector3 at;
            if (body != nullptr && body->GetPosition() != nullptr && PositionOf(vehicle, &at))
                ai->WarpTo(at, SpawnNormalised(*body->GetPosition() - at));
        }
    }
    // Every served car keeps the event's pursuit speed limit.
    TakeEventSpeedLimit(ai);
    return true;
}

// Picks a spot by the request's placement, warps the car there and activates it. False means no
// usable spot this time, and ServeRequest tries again on its next pass. Placements 2 to 5 are
// measured from a pursuit, so without one they fall back to 0.
bool AICopManager::PlaceSpawnedCop(CopSpawnRequest& r, AIPursuit* pursuit)
{
    IVehicle* vehicle = r.vehicle;
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    if (ai == nullptr)
        return false;
    int32_t placement = r.placement >= 0 && r.placement <= 5 ? r.placement : 0;
    if (placement >= 2 && pursuit == nullptr)
        placement = 0;
    // After the warp (or the placement on the ground): a success activates full physics; a failure
    // fails where the track is loaded, else the car runs on simple physics until it is.
    auto finish = [&](bool placed) {
        if (placed) {
            ai->Activate(false);
            return true;
        }
        bVector3 at{0.0f, 0.0f, 0.0f};
        PositionOf(vehicle, &at);
        // On loaded track a failed placement is a real failure and the request keeps waiting.
        // Elsewhere there may be no ground to stand on yet, so the car is accepted on simple
        // physics.
        if (Sim::IsTrackLoadedAt(at))
            return false;
        ai->Activate(true);
        return true;
    };
    auto randomSpot = [&]() {
        int segment = -1;
        int8_t lane = 0;
        float fraction = 0.0f;
        if (!FindRandomSpawnSpot(&segment, &lane, &fraction))
            return false;
        // During an event with a race route set, a spot off the route is rejected, so the request
        // waits for a later draw that lands on it.
        if (Seam<IGameplay>::Get().RaceStatus() != nullptr && WRoadNetwork::IsRaceRouteSet()) {
            const RoadSegment* s = WRoadNetwork::GetSegment(segment);
            if (s == nullptr || !s->Has(kSegOnRoute))
                return false;
        }
        return finish(ai->WarpToRoad(segment, lane, fraction));
    };
    bVector3 position{0.0f, 0.0f, 0.0f}, direction{0.0f, 0.0f, 1.0f};
    switch (placement) {
    case 0:
        // An all-zero position1 means that the request gives no position. A given position is used
        // or waited for; no other spot is chosen in its place.
        if (!SpawnIsZero(r.position1)) {
            ISimable* simable = vehicle->GetSimable();
            IRigidBody* body = simable != nullptr ? simable->GetRigidBody() : nullptr;
            // The car's own radius plus 2 units must be free of the simulated vehicles, so that it
            // is not put down touching one.
            const float clearance = (body != nullptr ? body->GetRadius() : 0.0f) + kPlaceClearance;
            if (!IsSpawnPointClear(r.position1, 0, 0, clearance, kFlagsBesideCars))
                return false;
            const bVector3 raised{r.position1.x, r.position1.y + kPlaceRaise, r.position1.z};
            const bool placed = vehicle->PlaceOnGround(raised, r.position2, true);
            // With no ground to stand on, the drive navigator is still set at the wanted point, so
            // the AI has a road position if finish accepts the car on simple physics.
            if (!placed)
                if (WRoadNav* nav = ai->GetDriveToNav())
                    nav->PlaceAtPoint(r.position1, r.position2, false, 1.0f);
            return finish(placed);
        }
        if (r.kind != CopSpawnRequest::kJoiner || pursuit == nullptr)
            return randomSpot();
        if (pursuit->GetState() == IPursuit::Cooldown) {
            // The first draw chooses the kind of spot and the second whether to face the other
            // way. With ahead 50 and flank 30, an r1 of 0 to 49 places the car ahead, 50 to 79 on
            // a flank, and 80 to 99 at a random spot. The sum is taken in 64 bits so that large
            // level values cannot overflow.
            const int32_t r1 = SpawnDrawBelow(100), r2 = SpawnDrawBelow(100);
            const int32_t ahead = pursuit->GetLevel().KeyInt(AICopKeys::kJoinerAhead);
            const int32_t flank = pursuit->GetLevel().KeyInt(AICopKeys::kJoinerFlank);
            const int32_t reverse = pursuit->GetLevel().KeyInt(AICopKeys::kJoinerReverse);
            if (r1 < ahead) {
                if (!FindSupportSpot(pursuit, kJoinerSupportDistance, &position, &direction))
                    return false;
            } else if (int64_t(r1) < int64_t(ahead) + flank) {
                if (!FindFlankSpot(pursuit, &position, &direction))
                    return false;
            } else {
                int segment = -1;
                int8_t lane = 0;
                float fraction = 0.0f;
                WRoadNav* nav = ai->GetDriveToNav();
                if (nav == nullptr || !FindRandomSpawnSpot(&segment, &lane, &fraction))
                    return false;
                nav->PlaceOnLane(segment, lane, fraction);
                if (!nav->IsValid())
                    return false;
                position = nav->GetPosition();
                direction = nav->GetForward();
                SpawnSuspect s;
                // A random spot has no relation to the suspect, so the direction is turned round
                // when it points away from them. The reverse chance below may still flip it
                // afterwards.
                if (SpawnSuspectOf(pursuit, &s) && SpawnDot(s.position - position, direction) < 0.0f)
                    direction = direction * -1.0f;
            }
            if (r2 < reverse)
                direction = direction * -1.0f;
            return finish(ai->WarpTo(position, direction));
        }
        {
            IGameStatus* game = Seam<IGameplay>::Get().GameStatus();
            const bool found = game != nullptr && game->GetGameSubState() == 0
                                   ? FindSupportSpot(pursuit, kJoinerSupportDistance, &position, &direction)
                                   : FindFlankSpot(pursuit, &position, &direction);
            if (!found)
                return false;
        }
        return finish(ai->WarpTo(position, direction));
    case 1:
        return randomSpot();
    case 2:
    case 3:
        // The sign of the distance selects the side: placement 2 looks 275 units ahead of the
        // suspect and placement 3 the same distance behind.
        if (!FindSupportSpot(pursuit, placement == 2 ? kScriptSupportDistance : -kScriptSupportDistance, &position,
                             &direction))
            return false;
        return finish(ai->WarpTo(position, direction));
    case 4:
        if (!FindFlankSpot(pursuit, &position, &direction))
            return false;
        return finish(ai->WarpTo(position, direction));
    case 5: {
        RoadBlockSite site;
        if (!AIRoadBlock::FindRoadBlockSite(*pursuit, &site))
            return false;
        // The car stands midway between the two edges of a road block site, although no road block
        // is built for it.
        position = (site.left + site.right) * 0.5f;
        return finish(ai->WarpTo(position, site.direction));
    }
    default:
        return false;
    }
}

// ---- spots ----

bool AICopManager::FindRandomSpawnSpot(int* segment, int8_t* lane, float* fraction)
{
    const int centres = ITrafficCenter::Count();
    if (centres <= 0)
        return false;
    ITrafficCenter* centre = ITrafficCenter::At(SpawnDrawBelow(centres));
    bMatrix4 matrix{};
    bVector3 velocity{0.0f, 0.0f, 0.0f};
    if (centre == nullptr || !centre->GetTrafficCenter(&matrix, &velocity))
        return false;
    // The ring is centred on the traffic centre moved on by its velocity, so spots lie around
    // where it is heading and not around where it was.
    const bVector3 k = bVector3{matrix.v3.x, matrix.v3.y, matrix.v3.z} + velocity;
    const float theta = Uniform(1.0f) * kTwoPi;
    const bVector3 u{std::sin(theta), 0.0f, std::cos(theta)};
    const float d = kRingNear + kRingSpan * Uniform(1.0f);
    WRoadNav nav;
    // The point lies at -u * d from the centre while the heading is u, so a car placed there looks
    // towards the centre.
    nav.PlaceAtPoint(k - u * d, u, false, 1.0f);
    if (!nav.IsValid() || nav.GetSegment() < 0 || !nav.PickRandomTrafficLane())
        return false;
    // The lane that was picked may run the other way. A lane leading away from the centre is
    // refused, so the new car drives towards it.
    if (SpawnDot(nav.GetForward(), u) < 0.0f)
        return false;
    // The lane is narrowed to 8 bits for the spot test and for the result. Clamping first keeps an
    // index out of range from wrapping to a different lane.
    const int8_t navLane = int8_t(std::clamp(nav.GetLaneIndex(), -128, 127));
    if (!IsSpawnPointClear(nav.GetPosition(), navLane, int8_t(nav.GetDirection()), 0.0f, kFlagsRandomSpot))
        return false;
    *segment = nav.GetSegment();
    *lane = navLane;
    // The navigator counts along its direction of travel; the road warp counts from node 0.
    *fraction = nav.GetDirection() == 1 ? nav.GetT() : 1.0f - nav.GetT();
    return true;
}

// Follows the road from the suspect for the given distance, ahead when it is positive and behind
// when negative, so the spot is measured along the road and not in a straight line. Position and
// direction are written only on success.
bool AICopManager::FindSupportSpot(AIPursuit* pursuit, float distance, bVector3* position, bVector3* direction)
{
    SpawnSuspect s;
    if (!SpawnSuspectOf(pursuit, &s))
        return false;
    const bVector3 heading = distance < 0.0f ? s.forward * -1.0f : s.forward;
    WRoadNav nav;
    nav.SetBranchMode(0);
    nav.SetNavMode(4);
    nav.PlaceAtPoint(s.position, heading, false, 1.0f);
    if (!nav.IsValid())
        return false;
    nav.Advance(std::fabs(distance), heading);
    if (!nav.IsValid())
        return false;
    // With a spawn switch set, the camera band is not tested, so the spot may be in view, and the
    // direction is reversed to point back along the way travelled. The flags value also tells the
    // two cases apart when the direction is written.
    const uint32_t flags = SpawnSwitchSet() ? uint32_t(SPAWN_TEST_ZONES) : kFlagsRoadSpot;
    if (!IsSpawnPointClear(nav.GetPosition(), 0, 0, 0.0f, flags))
        return false;
    *position = nav.GetPosition();
    *direction = flags == SPAWN_TEST_ZONES ? nav.GetForward() * -1.0f : nav.GetForward();
    return true;
}

// Looks for a spot on a road to the side of the suspect's path, facing the place the car is to
// come in at. The first attempt starts from a point ahead of the suspect and the second from the
// suspect itself. With spawn switch 0 set, a random ring round the suspect is used instead.
bool AICopManager::FindFlankSpot(AIPursuit* pursuit, bVector3* position, bVector3* direction)
{
    SpawnSuspect s;
    if (!SpawnSuspectOf(pursuit, &s) || s.vehicle == nullptr || s.vehicle->GetVehicleAI() == nullptr)
        return false;
    IVehicleAI* suspectAI = s.vehicle->GetVehicleAI();
    WRoadNav nav;
    nav.SetBranchMode(0);
    nav.SetNavMode(4);
    auto accept = [&]() {
        if (!IsSpawnPointClear(nav.GetPosition(), 0, 0, 0.0f, kFlagsRoadSpot))
            return false;
        *position = nav.GetPosition();
        *direction = nav.GetForward();
        return true;
    };
    if (Seam<IGameplay>::Get().GetSpawnSwitch(0)) {
        // A random ring round the suspect.
        const float theta = Uniform(1.0f) * kTwoPi;
        const bVector3 u{std::sin(theta), 0.0f, std::cos(theta)};
        const float d = kRingNear + kRingSpan * Uniform(1.0f);
        nav.PlaceAtPoint(s.position - u * d, u, false, 1.0f);
        return nav.IsValid() && accept();
    }
    const bVector3* ahead = suspectAI->GetPointAhead(7.8f, 8.0f);
    if (ahead == nullptr)
        return false;
    // The point is copied at once, so later calls on the suspect's AI cannot change it under this
    // search.
    const bVector3 a = *ahead;
    // b runs from the point ahead back to the suspect. Turning it by 70 degrees to a random side
    // in the ground plane keeps its length, so the cop starts about as far from that point as the
    // suspect is, but on another road.
    bVector3 b = s.position - a;
    const float length = SpawnLength(b);
    const float turn = (Uniform(1.0f) < 0.5f ? 1.0f : -1.0f) * kFlankTurn * kTwoPi;
    const float c = std::cos(turn), sn = std::sin(turn);
    b = bVector3{c * b.x - sn * b.z, b.y, sn * b.x + c * b.z};
    nav.PlaceAtPoint(a, b, false, 1.0f);
    if (nav.IsValid()) {
        nav.Advance(length, b);
        // The navigator has been moving away from the start point, so it is turned round to make
        // the car drive back towards the suspect's path.
        nav.TurnAround();
        if (nav.IsValid() && accept())
            return true;
    }
    // The second attempt goes the opposite way from the suspect's own position, for when no usable
    // road leaves the point ahead.
    b = b * -1.0f;
    nav.PlaceAtPoint(s.position, b, false, 1.0f);
    if (!nav.IsValid())
        return false;
    nav.Advance(length, b);
    nav.TurnAround();
    return nav.IsValid() && accept();
}

// ---- support requests ----

void AICopManager::ServeSupport(AIPursuit* pursuit)
{
    PursuitSupportRequest* request = pursuit != nullptr ? pursuit->GetSupportRequest() : nullptr;
    if (request == nullptr || request->state == PursuitSupportRequest::Active || request->state == PursuitSupportRequest::Idle)
        return;
    bool strategy = false;
    int32_t kind = 0;
    float duration = 0.0f;
    const SpawnSupportPlan plan = SpawnPlanFor(*request, &strategy, &kind, &duration);
    if (plan.count <= 0)
        return;
    // The vehicles, once per request.
    if (!request->vehiclesOrdered && !f.lockedOut && CanDeployCops() && CopsInUse() + plan.count < f.maxCops) {
        request->vehiclesOrdered = true;
        for (int32_t i = 0; i < plan.count; ++i) {
            CopSpawnRequest r;
            r.model = ChooseCopModel();
            if (IsHelicopterModel(r.model) && HelicopterExists())
                continue;
            r.kind = CopSpawnRequest::kSupport;
            r.pursuit = pursuit;
            r.supportRequest = request;
            r.goal = plan.goal;
            r.offset = plan.offsets[i];
            QueueRequest(r, false);
        }
    }
    const bool allExist = int32_t(request->vehicles.size()) >= plan.count;
    if (strategy) {
        if (!allExist)
            return;
        SpawnSendBackup(kBackupFormation, PlaceSupport(pursuit, *request, kFormationDistance, true));
        return;
    }
    // Head-on rammers are announced once, when their group is complete, and the delay of 3 starts
    // then. The check that follows needs the delay to be below 0, so they are not placed in this
    // same call.
    if (kind == 3 && allExist && !request->allPresent) {
        request->allPresent = true;
        SpawnSendBackup(kBackupRoadBlock, true);
        f.strategyDelay = kStrategyDelayAfterRammers;
    }
    if (!(f.strategyDelay < 0.0f && allExist))
        return;
    if (kind == 4) {
        // A pursuit holds one road block at a time, so the cars wait until the earlier one is
        // gone.
        if (pursuit->Data().roadBlock != nullptr)
            return;
        // The builder gets a copy of the list, so changes to the request's vehicles while it works
        // cannot upset its walk over them.
        const std::vector<IVehicle*> cars = request->vehicles;
        const bool built = AIRoadBlock::BuildRoadBlock(pursuit, &cars, *this);
        if (built)
            request->state = PursuitSupportRequest::Active;
        MReqRoadBlock created;
        created.fData = built ? 1 : 0;
        Pellian::PortMessage::SendNow(&created.header, AICopKeys::kPortCreated);
        return;
    }
    SpawnSendBackup(kBackupRoadBlock, PlaceSupport(pursuit, *request, kRoadBlockSupportDistance, false));
}

// Works in two phases: a spot is found for each car first, and only then are cars moved. If one
// car has no spot, the method returns false with none of them moved and the request's state
// unchanged.
bool AICopManager::PlaceSupport(AIPursuit* pursuit, PursuitSupportRequest& request, float distance, bool formation)
{
    SpawnSuspect s;
    if (!SpawnSuspectOf(pursuit, &s))
        return false;
    struct Spot {
        bVector3 position, direction;
    };
    std::vector<Spot> spots;
    const float sign = distance < 0.0f ? -1.0f : 1.0f;
    for (size_t i = 0; i < request.vehicles.size(); ++i) {
        Spot spot{};
        bool found = false;
        for (int t = 0; t < kSupportTries && !found; ++t) {
            // The distance shrinks while its sign is applied separately, so the tries come closer
            // to the suspect on the same side and do not cross over.
            const float d = std::fabs(distance) - kSupportStep * float(t);
            found = FindSupportSpot(pursuit, sign * d, &spot.position, &spot.direction);
            // The spot test sees only the cars already in the world, and this request's cars are
            // put down after all their spots are chosen: a spot an earlier car of the request took
            // is not clear, so the next try (nearer) gives this car its own.
            for (const Spot& taken : spots)
                if (found && SpawnLength(spot.position - taken.position) < kSupportSpotSpacing)
                    found = false;
        }
        if (!found)
            return false;
        spots.push_back(spot);
    }
    for (size_t i = 0; i < request.vehicles.size(); ++i) {
        IVehicle* vehicle = request.vehicles[i];
        IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
        if (ai == nullptr)
            continue;
        // A car that is already active has been counted before, so only a switched-off one is
        // counted here. The test must come before Activate, which would hide the difference.
        if (!vehicle->IsActive())
            CountSpawned(vehicle);
        // Ahead it faces the suspect; behind it faces the way the suspect drives.
        const bVector3 heading = distance > 0.0f ? SpawnNormalised(s.position - spots[i].position) : s.forward;
        const bool warped = ai->WarpTo(spots[i].position, heading);
        // A failed warp does not stop the group: the car is activated on simple physics instead of
        // full physics and still joins the pursuit.
        ai->Activate(!warped);
        if (formation)
            if (IPursuitAI* pai = PursuitAIOf(vehicle))
                pai->SetInFormation(true);
        pursuit->AddCop(vehicle);
    }
    bool strategy = false;
    int32_t kind = 0;
    float duration = 0.0f;
    // The plan is worked out again only to read the entry's duration, which becomes the request's
    // timer from the moment it turns Active.
    SpawnPlanFor(request, &strategy, &kind, &duration);
    request.state = PursuitSupportRequest::Active;
    request.timer = duration;
    return true;
}
