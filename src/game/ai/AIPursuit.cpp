/*
 * Runs one police pursuit as a simulation activity. Create builds it within its limits, and
 * attaching a suspect, cops or a road block sorts each into its role. The activity's task then
 * calls Update while the target is valid, and Update moves heat, formation, cop waves, sight and
 * cooldown on in a fixed order of steps. The methods share the state in f and the level records
 * that LoadLevel binds from the whole part of the heat, so the heat must be set before a level is
 * read. Ending is gradual: a flag sends the cops fleeing, and IsFinished reports when nothing is
 * left to wait for.
 */
#include "game/ai/AIPursuit.h"

#include "game/ai/AIFormation.h"
#include "game/ai/AIPursuitMessages.h"
#include "game/ai/AIPursuitSupport.h"
#include "game/ai/AIRoadBlock.h"
#include "game/ai/public/AITarget.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/catalogue/CameraEvents.h"
#include "game/engine/sim/SimTask.h"
#include "game/speech/public/ISpeech.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace AIPursuitSupport;

// The position of a name here is its index in f.copKinds, where the constructor stores the name's
// key.
const char* const AIPursuit::kCopKindNames[AIPursuit::kCopKinds] = {
    "cop_car_mid_05", "cop_car_mst_08", "cop_car_gtx_08", "cop_car_ptn_06", "cop_car_suv_04",
};

namespace {

constexpr float kUnseenForCooldown = 7.0f;  // unseen this long: the suspect counts as not seen
constexpr float kRoadBlockSightRange = 60.0f; // a road block this near sees the suspect
constexpr float kRadioWait = 15.0f;           // seconds after the radio's start before choosing
// Times are compared as whole ticks of 1/4000 s; the next constant is the reciprocal, so 60000
// ticks make 15 s.
constexpr float kGameTicksPerSecond = 4000.0f;
constexpr float kSecondsPerGameTick = 0.00025f;
// Seconds, so a box-in against spiked tyres stands for 100 minutes unless something resets the
// formation timer first.
constexpr float kSpikedDuration = 6000.0f;
// Formation numbers share the numbering of the index field in the level's formation entries.
constexpr int32_t kBoxInFormation = 6;
constexpr int32_t kFollowFormation = 0;
constexpr float kSecondJoinDelay = 0.2f;
constexpr int32_t kRoadBlockCopsOnBurst = 3;
constexpr int32_t kRoadBlockKindCars = 4; // a served road-block entry of this kind keeps its cars

// The element `index` of a reference array of `instance` (clamped to its last element), or null.
const Attrib::RefSpec* PursuitRefAt(const Attrib::Instance& instance, uint32_t key, int32_t index)
{
    // The size test guards the cast below: an attribute with elements smaller than a RefSpec is
    // treated as absent.
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < sizeof(Attrib::RefSpec))
        return nullptr;
    const uint32_t n = a.GetLength();
    if (n == 0)
        return nullptr;
    // With 5 elements, index 7 gives element 4 and index -2 gives element 0, so a heat beyond the
    // table keeps using the last level.
    const uint32_t i = index < 0 ? 0u : std::min(uint32_t(index), n - 1);
    return static_cast<const Attrib::RefSpec*>(a.GetElementPointer(i));
}

// The float elements of an array of `instance`.
std::vector<float> PursuitFloats(const Attrib::Instance& instance, uint32_t key)
{
    // A missing attribute, or one with elements under 4 bytes, gives an empty vector, which the
    // constructor takes as "no weights".
    std::vector<float> out;
    const Attrib::Attribute a = instance.Get(key);
    if (!a.IsValid() || a.GetTypeDesc().GetSize() < 4)
        return out;
    const uint32_t n = a.GetLength();
    for (uint32_t i = 0; i < n; ++i) {
        const void* at = a.GetElementPointer(i);
        if (at == nullptr)
            break;
        // Copied bytewise, so the element needs neither a float's type nor its alignment.
        float v = 0.0f;
        std::memcpy(&v, at, 4);
        out.push_back(v);
    }
    return out;
}

// The index a weighted walk from `first` picks: a draw in [0, sum of the weights from there), the
// first index where the running remainder drops to 0 or below (the last one when none does).
int32_t PursuitWeightedIndex(const std::vector<float>& weights, size_t first)
{
    // Nothing is left to draw from, so `first` comes back unchanged although it is no valid index.
    // The constructor uses the result as a heat number, not to index the weights.
    if (first >= weights.size())
        return int32_t(first);
    float sum = 0.0f;
    for (size_t i = first; i < weights.size(); ++i)
        sum += std::max(0.0f, weights[i]);
    float r = Uniform(1.0f) * sum;
    // Example: weights {1, 3, 4} from index 1 sum to 7; a draw of 5 leaves 2 after the 3 and -2
    // after the 4, so index 2 is picked. Negative weights count as 0, and when all weights are 0
    // the draw is 0 and `first` is returned at once.
    for (size_t i = first; i < weights.size(); ++i) {
        r -= std::max(0.0f, weights[i]);
        if (r <= 0.0f)
            return int32_t(i);
    }
    return int32_t(weights.size() - 1);
}

// The product is formed in double because a float could not hold large tick counts exactly.
int32_t PursuitNowTicks() { return int32_t(int64_t(double(Sim::GetTime()) * kGameTicksPerSecond)); }

// Null when there is no local player; callers must expect that.
ISimable* PursuitFirstPlayerCar()
{
    IPlayer* player = PlayerList::First(PLAYER_LOCAL);
    return player != nullptr ? player->GetSimable() : nullptr;
}

// Ties the class name to its maker during static initialisation. The maker ignores its parameter,
// and a refused Create reaches the factory as null.
const Sim::ActivityFactory::Prototype gPursuitPrototype(AIPursuit::kClassName, [](Sim::Param) -> Sim::IActivity* {
    AIPursuit* pursuit = AIPursuit::Create();
    return pursuit != nullptr ? static_cast<Sim::IActivity*>(pursuit) : nullptr;
});

} // namespace

// ---- life ----

AIPursuit* AIPursuit::Create()
{
    // Both limits are tested before construction, because the constructor already enters the
    // pursuit in the active list and asks for a task.
    if (PursuitList::Count(PURSUIT_ACTIVE) >= kMaxPursuits) {
        host::DebugOutput("nightrun: AIPursuit refused: eight pursuits live already\n");
        return nullptr;
    }
    if (!Sim::Activity::CanCreate()) {
        host::DebugOutput("nightrun: AIPursuit refused: the activity table is full\n");
        return nullptr;
    }
    AIPursuit* pursuit = new AIPursuit();
    // A pursuit without its task would never update: refuse it rather than leave it standing.
    if (pursuit->f.task == 0) {
        host::DebugOutput("nightrun: AIPursuit refused: no simulation task is free\n");
        // The destructor takes the pursuit off the list that the constructor put it on, so a
        // refusal leaves no entry behind.
        delete pursuit;
        return nullptr;
    }
    // Sent only once no refusal is possible any more, so listeners do not hear of a pursuit that
    // was never handed out.
    MPursuitStarted started;
    Pellian::PortMessage::SendNow(&started.header, AIPursuitPorts::kGameplay);
    return pursuit;
}

// The order matters: start and maximum heat come first, because LoadLevel picks the level by the
// heat and derives the rise from both. The escalation draw then reads that level, and the
// formation is set last.
AIPursuit::AIPursuit() : Sim::Activity(0), fTarget(std::make_unique<AITarget>(nullptr))
{
    PursuitList::Add(PURSUIT_ACTIVE, this);
    for (int32_t i = 0; i < kCopKinds; ++i)
        f.copKinds[i] = Attrib::StringToKey(kCopKindNames[i]);
    // Create reads a 0 here as "no task was free", and OnTask accepts only this number.
    f.task = AddTask(kTaskPhase, kTaskRate, 0.0f, Sim::TASK_PER_TICK);
    f.pursuers.reserve(kReservedPursuers);
    f.typeCounts.reserve(5);
    fEscalation.SetCollection(Attrib::FindCollection(AIPursuitKeys::kEscalationClass, Attrib::kDefaultCollectionKey));

    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    GRaceParameters* params = race != nullptr ? race->GetRaceParameters() : nullptr;
    if (race != nullptr) {
        const char* name = params != nullptr ? params->GetTextAttribute(AIPursuitKeys::kEventSettingsName) : nullptr;
        // A race without parameters, or with a missing or empty settings name, uses the default
        // collection.
        const uint32_t key = name != nullptr && name[0] != '\0' ? Attrib::StringToKey(name) : Attrib::kDefaultCollectionKey;
        fEventSettings.SetCollection(Attrib::FindCollection(AIPursuitKeys::kEventSettingsClass, key));
    }
    // Three cases set the heats: race parameters give both; free roaming draws both from the
    // career table; anything else, such as a mission, keeps 1 for both, as does a draw that finds
    // no weights.
    float start = 1.0f, maximum = 1.0f;
    if (params != nullptr) {
        start = params->GetFloatAttribute(AIPursuitKeys::kEventStartHeat);
        maximum = params->GetFloatAttribute(AIPursuitKeys::kEventMaxHeat);
    } else if (gameplay.MissionStatus() == nullptr) {
        // Free roaming: the career's threat table draws both.
        const Attrib::Instance select(
            Attrib::FindCollection(AIPursuitKeys::kThreatSelectClass, Attrib::kDefaultCollectionKey), nullptr);
        const Attrib::Attribute table = select.Get(AIPursuitKeys::kThreatSelections);
        const uint32_t n = table.IsValid() ? table.GetLength() : 0;
        const float career = gameplay.GetCareerThreatValue();
        // The career value is cut to its whole part (2.7 selects entry 2). Values that are not
        // finite or not positive select entry 0, and the cap keeps the conversion to int within
        // range.
        const int32_t wanted = std::isfinite(career) && career > 0.0f ? int32_t(std::min(career, 1.0e6f)) : 0;
        if (const Attrib::RefSpec* ref = PursuitRefAt(select, AIPursuitKeys::kThreatSelections, wanted); ref && n > 0) {
            const Attrib::Instance chosen(*ref, nullptr);
            const std::vector<float> startWeights = PursuitFloats(chosen, AIPursuitKeys::kStartHeatWeights);
            const std::vector<float> maxWeights = PursuitFloats(chosen, AIPursuitKeys::kMaxHeatWeights);
            if (!startWeights.empty()) {
                // The drawn index is itself the heat. With start 2, the maximum is drawn among
                // indices 2 and up, so it cannot be below the start; if the maximum weights end
                // before index 2, it equals the start.
                const int32_t s = PursuitWeightedIndex(startWeights, 0);
                start = float(s);
                maximum = maxWeights.empty() ? start : float(PursuitWeightedIndex(maxWeights, size_t(s)));
                maximum = std::max(maximum, start);
            }
        }
        // A race has bound its settings above. A mission without one leaves them unbound, and as
        // long as they are, Update does not raise the heat.
        if (race == nullptr)
            fEventSettings.SetCollection(
                Attrib::FindCollection(AIPursuitKeys::kEventSettingsClass, Attrib::kDefaultCollectionKey));
    }
    // Update works this out anew in each step; the value set here serves a cop that detaches
    // before the first update.
    IGameStatus* game = gameplay.GameStatus();
    f.countsStats = !(game != nullptr && game->GetEventMode() != 0 && RaceWithoutPolice());
    f.startHeat = f.heat = start;
    f.maxHeat = maximum;
    LoadLevel();
    const float lo = fLevel.KeyFloat(AIPursuitKeys::kEscalateAfterLow);
    const float hi = fLevel.KeyFloat(AIPursuitKeys::kEscalateAfterHigh);
    // A uniform draw between the two bounds: 60 and 100 with a draw of 0.25 give 70.
    f.escalateAfter = lo + Uniform(1.0f) * (hi - lo);
    f.formationIndex = kFollowFormation;
    SetFormation();
}

AIPursuit::~AIPursuit()
{
    // Lists and task go first, so neither a list walk nor a task call can reach the pursuit while
    // its members are being released.
    PursuitList::RemoveEverywhere(this);
    RemoveTask(f.task);
    fFormation.reset();
    fLevel.SetCollection(nullptr);
    fSupport.SetCollection(nullptr);
    fEscalation.SetCollection(nullptr);
    fEventSettings.SetCollection(nullptr);
    fTarget.reset();
}

bool AIPursuit::OnTask(int32_t task, float dt)
{
    // Task 0 is rejected by itself, because f.task is 0 when none was allotted and the comparison
    // alone would accept it.
    if (task == 0 || task != f.task)
        return false;
    // Without a valid target the task still counts as handled, but no timer or state moves on.
    if (fTarget != nullptr && fTarget->IsValid())
        Update(dt);
    return true;
}

// ---- heat and level ----

void AIPursuit::SetHeat(float level)
{
    // Start and maximum must change before ApplyHeat, which clamps to the maximum and may reload
    // the level from both. Afterwards the clamp cuts any further rise back to this level, so the
    // heat stays put.
    f.heatFixed = true;
    f.maxHeat = f.startHeat = level;
    ApplyHeat(level);
}

void AIPursuit::ApplyHeat(float heat)
{
    // Only the whole part selects a level: going from 2.4 to 2.9 reloads nothing, while going from
    // 2.9 to 3.0 does.
    const int32_t before = int32_t(f.heat);
    f.heat = heat;
    if (f.heatMayRise)
        f.heat = std::min(f.heat, f.maxHeat);
    if (int32_t(f.heat) != before) {
        LoadLevel();
        // An expired timer lets the next formation choice come from the new level at once instead
        // of after the old formation's time.
        f.formationTimer = 0.0f;
        f.requestBlocked = false;
    }
}

void AIPursuit::LoadLevel()
{
    // Both records are released first, so a level without an entry in the table leaves them
    // unbound rather than still showing the previous level.
    fLevel.SetCollection(nullptr);
    fSupport.SetCollection(nullptr);
    // Heat 3.7 reads entry 3. A heat that is not finite or not positive reads entry 0.
    const int32_t level = std::isfinite(f.heat) && f.heat > 0.0f ? int32_t(std::min(f.heat, 1.0e6f)) : 0;
    const bool race = RaceWithoutPolice();
    const uint32_t levels = race ? AIPursuitKeys::kRaceLevels : AIPursuitKeys::kLevels;
    const uint32_t supports = race ? AIPursuitKeys::kRaceSupport : AIPursuitKeys::kSupport;
    if (const Attrib::RefSpec* ref = PursuitRefAt(fEscalation, levels, level))
        fLevel.SetRefSpec(*ref);
    if (const Attrib::RefSpec* ref = PursuitRefAt(fEscalation, supports, level))
        fSupport.SetRefSpec(*ref);
    if (fEventSettings.GetCollection() != nullptr) {
        // The bounds are percentages of the span from start to maximum heat. Bounds 40 and 60 with
        // a draw of 0.5 give a fraction of 0.5; from heat 1 to 5 the rate is then 2, which Update
        // spreads over the period. The share is drawn again with each level loaded.
        f.heatRisePeriod = InstanceValue<float>(fEventSettings, AIPursuitKeys::kHeatRisePeriod);
        const float lo = InstanceValue<float>(fEventSettings, AIPursuitKeys::kHeatRiseLow);
        const float hi = InstanceValue<float>(fEventSettings, AIPursuitKeys::kHeatRiseHigh);
        f.heatRiseFraction = (lo + Uniform(1.0f) * (hi - lo)) * 0.01f;
        f.heatRiseRate = (f.maxHeat - f.startHeat) * f.heatRiseFraction;
    }
    // waveUsed is not reset here, so cops already lost count against the new level's wave.
    f.wave = fLevel.WaveSize();
    f.waveThreshold = fLevel.BackupThreshold();
}

// ---- joining and leaving ----

void AIPursuit::OnAttached(IAttachable* other)
{
    // A perpetrator becomes the target and ends the call; an object with both a pursuit AI and a
    // vehicle joins as a cop; anything else is attached without being counted.
    if (other == nullptr)
        return;
    const UCOM::IUnknown* object = other;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IPerpetrator* perp = nullptr;
    if (UCOM::QueryInterface(object, &perp)) {
        ISimable* simable = nullptr;
        if (!UCOM::QueryInterface(object, &simable))
            return;
        fTarget->SetTarget(simable);
        // Gives lastSeen a position before the first update has run.
        if (IRigidBody* body = simable->GetRigidBody(); body != nullptr && body->GetPosition() != nullptr)
            f.lastSeen = *body->GetPosition();
        // A suspect driven by an entity is taken as the player's, the same test as in
        // IsPlayerSuspect, so the infractions and statistics start afresh.
        if (simable->GetEntity() != nullptr) {
            gameplay.ClearInfractions();
            gameplay.ResetPursuitStats();
            EventSys::Post<ECameraCopCam>(0);
        }
        return;
    }
    IPursuitAI* ai = nullptr;
    IVehicle* vehicle = nullptr;
    if (!UCOM::QueryInterface(object, &ai) || !UCOM::QueryInterface(object, &vehicle))
        return;
    f.pursuers.push_back(vehicle);
    // copsJoined is read before it is raised, so the first three joins use the first delay. From
    // then on, with more than two cops still wanted, the fourth, sixth and eighth joins set the
    // short delay.
    if (f.copsJoined < 3 && f.state != Cooldown) {
        f.spawnTimer = fLevel.SpawnDelayFirst();
    } else {
        f.spawnTimer = fLevel.SpawnDelayLater();
        // Every second later join while many cops are still wanted comes at once.
        if (f.stillWanted > 2 && (f.copsJoined % 2) == 1)
            f.spawnTimer = kSecondJoinDelay;
    }
    // A running total that OnDetached does not lower: a cop that leaves and joins again counts
    // twice.
    ++f.copsJoined;
    const bool support = IsSupport(ai);
    if (support) {
        ++f.supportJoined;
    } else if (IsHelicopter(vehicle)) {
        ++f.helisJoined;
        f.heliWanted = false;
    } else {
        ++f.carsJoined;
    }
    gameplay.ReportStat(AIPursuitStats::kTotalCops, float(f.copsJoined));
    ai->StartPursuit(fTarget.get(), nullptr);
    if (support) {
        ai->ResumeSupportGoal();
        // Counts the support vehicles present now; OnDetached lowers it and ends the support
        // request when the last one goes.
        ++f.supportActive;
    }
    CountKind(vehicle->GetVehicleKey(), 1);
    ReportLiveCounts();
}

void AIPursuit::OnDetached(IAttachable* other)
{
    // The leaving object is tried as the road block, then as the suspect, then as a cop. Identity
    // is compared with SameObject because one object may be held through different interface
    // pointers.
    if (other == nullptr)
        return;
    const UCOM::IUnknown* object = other;
    ISimable* simable = nullptr;
    UCOM::QueryInterface(object, &simable);
    if (f.roadBlock != nullptr && f.roadBlock->AsAttachable() != nullptr &&
        Sim::SameObject(f.roadBlock->AsAttachable(), object)) {
        f.roadBlock = nullptr;
    } else if (simable != nullptr && simable == fTarget->GetTargetVehicle()) {
        // The cops' own targets pass to the local player's car, or to null without one, before the
        // pursuit's target is cleared.
        ISimable* player = PursuitFirstPlayerCar();
        for (IVehicle* cop : f.pursuers)
            if (IVehicleAI* copAI = cop != nullptr ? cop->GetVehicleAI() : nullptr)
                if (AITarget* target = copAI->GetTarget())
                    target->SetTarget(player);
        fTarget->Clear();
    } else {
        IVehicle* vehicle = nullptr;
        if (!UCOM::QueryInterface(object, &vehicle)) {
            // An object that is going away may have lost its interfaces already: it only leaves
            // the list.
            std::erase_if(f.pursuers, [object](IVehicle* v) { return Sim::SameObject(v, object); });
        } else {
            // Handled while the car is still in the pursuer list, since the erase comes further
            // down.
            if (IsDestroyed(vehicle))
                OnCopDestroyed(vehicle);
            IAIHelicopter* heli = nullptr;
            if (UCOM::QueryInterface(object, &heli))
                f.heliTimer = fLevel.HeliDelay();
            auto at = std::find(f.pursuers.begin(), f.pursuers.end(), vehicle);
            // Counts change only for a vehicle found in the list, so a second detach of the same
            // cop lowers nothing twice.
            if (at != f.pursuers.end()) {
                f.pursuers.erase(at);
                IPursuitAI* ai = PursuitAIOf(vehicle);
                if (IsSupport(ai)) {
                    // The old count is kept so that only the step from 1 to 0 ends the request; at
                    // 0 the clamp holds it and nothing ends again.
                    const int32_t was = f.supportActive;
                    f.supportActive = std::max(0, f.supportActive - 1);
                    if (was == 1)
                        EndSupportRequest();
                } else if (ai != nullptr && ai->IsNearTarget() && f.countsStats) {
                    // Only an ordinary cop that had come near the suspect uses up a place in the
                    // wave; support vehicles and cops that never got close do not.
                    ++f.waveUsed;
                }
                if (ai != nullptr)
                    ai->Disengage();
                CountKind(vehicle->GetVehicleKey(), -1);
            }
        }
    }
    ReportLiveCounts();
}

void AIPursuit::EndPursuit()
{
    // The flag does not stop the pursuit at once: each later update makes the active cops flee,
    // and IsFinished turns true when the list is empty.
    f.over = true;
    if (ICopMgr* cops = ICopMgr::Instance())
        cops->OnPursuitEnded(this);
}

bool AIPursuit::AddCop(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return false;
    const bool heli = IsHelicopter(vehicle);
    if (heli) {
        MHeliJoinedPursuit joined;
        // Read before Attach, because OnAttached adds the helicopter to the list and it would then
        // no longer be empty.
        joined.fHeliInitiated = f.pursuers.empty() ? 1 : 0;
        Pellian::PortMessage::Post(&joined.header, AIPursuitPorts::kGameplay);
    }
    const bool attached = Attach(vehicle);
    if (IVehicleAI* ai = vehicle->GetVehicleAI())
        ai->SetPursuit(this);
    if (heli) {
        IAIHelicopter* helicopter = nullptr;
        if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(vehicle), &helicopter))
            helicopter->ResetFlightTime();
    }
    return attached;
}

void AIPursuit::AddRoadBlockCops()
{
    // The burst comes at most once per road block: SetRoadBlock zeroes the counter, and a car that
    // Update took from the block also uses the burst up.
    if (f.roadBlockCopsAdded != 0)
        return;
    for (int32_t i = 0; i < kRoadBlockCopsOnBurst; ++i) {
        // Tested on every pass because OnDetached can clear the pointer.
        if (f.roadBlock == nullptr)
            return;
        // The nearest car that is not chasing yet: a car that joined stays in the block, and
        // asking for the nearest car of all would bring the same car back three times.
        IVehicle* nearest = nullptr;
        // A time step of 0 makes this a pure query, with no time passing for the block.
        f.roadBlock->CheckDistance(0.0f, &nearest, this);
        if (nearest != nullptr && f.roadBlock->Holds(nearest)) {
            AddCop(nearest);
            ++f.roadBlockCopsAdded;
        }
    }
}

void AIPursuit::SetRoadBlock(AIRoadBlock* roadBlock)
{
    // A null block only clears the pointer, with nothing to attach. Zeroing the counter below lets
    // the new block give cops again.
    f.roadBlock = roadBlock;
    if (roadBlock != nullptr && roadBlock->AsAttachable() != nullptr)
        Attach(roadBlock->AsAttachable());
    f.roadBlockCopsAdded = 0;
    // Any formation but following is cut short unless an attack is running. The next choice then
    // falls on following as long as the block is intact and the tyres are not spiked.
    if (f.formationIndex != kFollowFormation && f.attackTime < 0.0f) {
        f.formationTimer = 0.0f;
        f.attackTime = -1.0f;
    }
}

void AIPursuit::CountKind(uint32_t kind, int32_t delta)
{
    // A kind that drops to 0 keeps its entry, and lowering a kind that was never counted does
    // nothing, so no count goes negative.
    for (auto& entry : f.typeCounts)
        if (entry.first == kind) {
            entry.second = std::max(0, entry.second + delta);
            return;
        }
    if (delta > 0)
        f.typeCounts.emplace_back(kind, delta);
}

void AIPursuit::EndSupportRequest()
{
    PursuitSupportRequest& s = f.strategy;
    int32_t roadBlockKind = -1;
    // The entry's first four bytes hold its kind; -1 stands for a request without a road-block
    // entry.
    if (s.roadBlockEntry != nullptr)
        std::memcpy(&roadBlockKind, s.roadBlockEntry, 4);
    // Cars of an active request of this kind keep their support goal and are not counted again;
    // the others get goal 0 and, if active, are counted by kind in their own pursuit.
    const bool keepCars = s.state == PursuitSupportRequest::Active && roadBlockKind == kRoadBlockKindCars;
    if (!keepCars) {
        for (IVehicle* vehicle : s.vehicles) {
            if (vehicle == nullptr)
                continue;
            if (IPursuitAI* ai = PursuitAIOf(vehicle))
                ai->SetSupportGoal(0);
            if (!vehicle->IsActive())
                continue;
            IVehicleAI* vehicleAI = vehicle->GetVehicleAI();
            // The pursuit of a vehicle is always a pursuit activity; count it there.
            if (auto* pursuit = dynamic_cast<AIPursuit*>(vehicleAI != nullptr ? vehicleAI->GetPursuit() : nullptr))
                pursuit->CountKind(vehicle->GetVehicleKey(), 1);
        }
    }
    // Runs in both cases, after the loop has used the list. Idle also stops Update from counting
    // the request's timer.
    s.vehiclesOrdered = false;
    s.allPresent = false;
    s.vehicles.clear();
    s.roadBlockEntry = nullptr;
    s.strategyEntry = nullptr;
    s.timer = 0.0f;
    s.state = PursuitSupportRequest::Idle;
}

// ---- queries ----

bool AIPursuit::IsFinished() const
{
    if (fTarget == nullptr || !fTarget->IsValid() || f.state == Escaped)
        return true;
    // An ended pursuit waits for its last cop to leave. One that was called off is not finished by
    // an empty list alone, because its bar must still run down to Escaped, unless the meter is
    // held.
    if (f.pursuers.empty() && (f.meter.IsHeld() || (f.over && !f.callOffStarted)))
        return true;
    // In events that allow police, the player's finish in the race ends the pursuit too, but not
    // after a bust.
    if (f.state != Busted && EventAllowsPolice()) {
        IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
        ISimable* player = PursuitFirstPlayerCar();
        IRacerInfo* racer = race != nullptr && player != nullptr ? race->GetRacerInfo(player) : nullptr;
        if (racer != nullptr && racer->HasFinishReason())
            return true;
    }
    return false;
}

// The level's chance is a fraction: 0.3 succeeds for draws below 0.3, and 0 never succeeds.
bool AIPursuit::RollLevelChance() const { return fLevel.KeyFloat(AIPursuitKeys::kLevelChance) > Uniform(1.0f); }

bool AIPursuit::IsPlayerSuspect() const
{
    ISimable* simable = fTarget != nullptr ? fTarget->GetTargetVehicle() : nullptr;
    return simable != nullptr && simable->GetEntity() != nullptr;
}

ISimable* AIPursuit::GetTarget() const { return fTarget != nullptr ? fTarget->GetTargetVehicle() : nullptr; }

bool AIPursuit::GetSightRanges(float* nearRange, float* farRange) const
{
    // Without a bound level the outputs stay untouched and the result is false. Either pointer may
    // be null when the caller wants just one range.
    if (!fLevel.IsBound())
        return false;
    if (nearRange != nullptr)
        *nearRange = fLevel.SightNear();
    if (farRange != nullptr)
        *farRange = fLevel.SightFar();
    return true;
}

// ---- the update ----

void AIPursuit::Update(float dt)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IGameStatus* game = gameplay.GameStatus();
    IRaceStatus* race = gameplay.RaceStatus();
    ISimable* suspect = fTarget->GetTargetVehicle();
    // Brought up to date before the position is read; the distances in step 9 and lastSeen in step
    // 17 both use this one position.
    fTarget->Update();
    const bVector3 suspectAt = fTarget->GetPosition();
    IPerpetrator* perp = nullptr;
    if (suspect != nullptr)
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(suspect), &perp);

    // 1-2: whether statistics count; the formation; the first wave.
    f.countsStats = !(game != nullptr && game->GetEventMode() != 0 && RaceWithoutPolice());
    UpdateFormation(dt);
    if (f.wave == 0) {
        f.wave = fLevel.WaveSize();
        f.waveThreshold = fLevel.BackupThreshold();
        f.waveUsed = 0;
    }

    // 3: the heat rises over the event's period (a period of 0 stops it).
    if (f.state != Cooldown && f.heatMayRise && fEventSettings.GetCollection() != nullptr && f.heatRisePeriod > 0.0f)
        ApplyHeat(f.heat + f.heatRiseRate * dt / f.heatRisePeriod);

    // 4: the timers.
    f.formationTimer -= dt;
    // These timers run on below 0, so their users test for 0 or less rather than for equality.
    f.supportTimer -= dt;
    f.spawnTimer -= dt;
    f.heliTimer -= dt;
    f.requestTimer -= dt;
    f.comboTimer -= dt;
    if (f.strategy.state != PursuitSupportRequest::Idle) {
        f.strategy.timer -= dt;
        if (f.strategy.timer < 0.0f)
            EndSupportRequest();
    }
    if (f.missionDelay >= 0.0f)
        f.missionDelay -= dt;

    // 5: spiked tyres make every formation choice a box-in from now on.
    if (!f.suspectSpiked && suspect != nullptr) {
        ISpikeable* tyres = nullptr;
        if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(suspect), &tyres)) {
            // One blown tyre or one wheel with a state other than 0 is enough. Update does not
            // clear the flag again, and the zeroed timer lets step 7 react in this same update.
            bool spiked = tyres->CountBlownTires() > 0;
            for (int wheel = 0; wheel < 4 && !spiked; ++wheel)
                spiked = tyres->GetTireState(wheel) != 0;
            if (spiked) {
                f.suspectSpiked = true;
                f.formationTimer = 0.0f;
            }
        }
    }

    // 6: the police radio's start holds the formation choice back.
    ISpeech& speech = Seam<ISpeech>::Get();
    const int32_t now = PursuitNowTicks();
    // Renewed on each update while the state is 1, so the wait of 15 s counts from the last update
    // in that state, not from the first.
    if (speech.GetSoundAIState() == 1)
        f.radioStart = now;
    const bool mayChoose = EventAllowsPolice() || !speech.IsSpeechLoaded() ||
                           float(int64_t(now) - int64_t(f.radioStart)) * kSecondsPerGameTick > kRadioWait;

    // 7: the formation choice.
    if (f.formationTimer <= 0.0f && f.attackTime < 0.0f && !f.meter.IsHeld() && !f.over && mayChoose &&
        fLevel.FormationCount() > 0) {
        // These defaults stand when no branch below chooses otherwise. Spiked tyres come before an
        // intact road block, and that before the weighted draw.
        float duration = fLevel.FormationDuration();
        int32_t index = kFollowFormation;
        if (f.suspectSpiked) {
            index = kBoxInFormation;
            duration = kSpikedDuration;
        } else if (f.roadBlock != nullptr && !f.roadBlock->IsDodged() && f.roadBlock->GetDamagedCount() == 0 &&
                   f.roadBlock->GetDestroyedCount() == 0) {
            index = kFollowFormation;
        } else if ((f.formationPicks % 2) == 1) {
            // Only every second pick draws; the first, third and so on fall back to following.
            // With weights 2, 3 and 5 and a draw of 4, the first leaves 2, which is below 3, so
            // the second entry wins. The strict comparison means that an entry of weight 0 is
            // never drawn.
            const uint32_t n = fLevel.FormationCount();
            float total = 0.0f;
            for (uint32_t i = 0; i < n; ++i) {
                AIPursuitFormationEntry e;
                if (fLevel.Formation(i, &e))
                    total += std::max(0.0f, e.weight);
            }
            float r = Uniform(1.0f) * total;
            for (uint32_t i = 0; i < n; ++i) {
                AIPursuitFormationEntry e;
                if (!fLevel.Formation(i, &e))
                    break;
                const float w = std::max(0.0f, e.weight);
                if (r < w) {
                    index = e.index;
                    duration = e.duration;
                    break;
                }
                r -= w;
            }
        }
        ++f.formationPicks;
        // Choosing the running formation again only renews its timer; the formation itself is not
        // set up anew.
        if (index != f.formationIndex) {
            f.formationIndex = index;
            SetFormation();
        }
        f.formationTimer = duration + Uniform(3.0f);
    }

    // 8: kinds with more cars than wanted send some away.
    if (gameplay.MissionStatus() == nullptr || f.missionDelay <= 0.0f)
        BalanceKinds();

    // 9: who sees the suspect, and how near the cops are.
    f.unseenTime += dt;
    // Stands for "no cop found" and remains as the closest distance when neither a cop nor the
    // road block is nearer.
    float nearest = 100000.0f;
    f.copsInRange = 0;
    const float engage = fLevel.EngageRadius();
    IVehicle* nearestEngaged = nullptr;
    float nearestEngagedDistance = 0.0f;
    for (IVehicle* cop : f.pursuers) {
        IPursuitAI* ai = PursuitAIOf(cop);
        bVector3 at;
        if (ai == nullptr || !cop->IsActive() || IsDestroyed(cop) || !PositionOf(cop, &at))
            continue;
        // The shortest unseen time wins: cops at 9 s and 2 s bring it to 2 s. With no usable cop
        // it just grows by dt.
        f.unseenTime = std::min(f.unseenTime, ai->GetTimeSinceTargetSeen());
        const float d = Distance(at, suspectAt);
        nearest = std::min(nearest, d);
        if (d < engage) {
            if (!IsSupport(ai))
                ++f.copsInRange;
            // OnDetached asks for this mark later to decide whether a lost cop used up a place in
            // the wave.
            if (f.state != Cooldown)
                ai->SetNearTarget();
            if (nearestEngaged == nullptr || d < nearestEngagedDistance) {
                nearestEngaged = cop;
                nearestEngagedDistance = d;
            }
        }
    }
    if (nearestEngaged != nullptr && race != nullptr)
        if (IRacerInfo* racer = race->GetRacerInfo(nearestEngaged->GetSimable()))
            racer->AddCopProximity(0.1f);

    // 10: waves of cops and the call for backup.
    int32_t remaining = f.wave - f.waveUsed;
    // A used-up wave grows by one: size 5 with 5 used becomes 6, leaving 1.
    if (remaining < 1) {
        ++f.wave;
        ++remaining;
    }
    // With size 5, 3 used and 4 cops in range, 2 remain and the wave grows to 7. The threshold
    // test below still compares the 2.
    if (f.copsInRange > remaining)
        f.wave += f.copsInRange - remaining;
    if (f.wave != 0 && f.state == Pursuing && remaining <= f.waveThreshold) {
        f.state = AwaitingBackup;
        f.backupTimer = fLevel.BackupDelay();
    }

    // 11: the road block watches the suspect too.
    if (f.roadBlock != nullptr) {
        // While the suspect is hidden from cars the block does not look, and its distance and cop
        // keep their last values.
        if (perp == nullptr || !perp->IsHiddenFromCars()) {
            IVehicle* blockCop = nullptr;
            f.roadBlockDistance = f.roadBlock->CheckDistance(dt, &blockCop);
            f.roadBlockCop = blockCop;
            if (f.roadBlockDistance < nearest) {
                nearest = f.roadBlockDistance;
                if (f.roadBlockDistance < kRoadBlockSightRange) {
                    // Step 17 works `seen` out again from unseenTime, but steps 12 and 14 read it
                    // before that, so both are set here.
                    f.seen = true;
                    f.unseenTime = 0.0f;
                }
            }
        }
        // A stale block gives up one car, and only if none has been taken from it yet. The wave
        // grows by one with it, so the extra car does not use up a place.
        if (f.roadBlockCopsAdded == 0 && f.roadBlock->IsStale() && f.roadBlockCop != nullptr &&
            f.roadBlock->Holds(f.roadBlockCop)) {
            IVehicleAI* blockAI = f.roadBlockCop->GetVehicleAI();
            if (blockAI == nullptr || blockAI->GetPursuit() != static_cast<IPursuit*>(this)) {
                AddCop(f.roadBlockCop);
                ++f.wave;
                ++f.roadBlockCopsAdded;
            }
        }
    } else {
        f.roadBlockCop = nullptr;
        f.roadBlockDistance = 0.0f;
    }
    f.closestDistance = nearest;

    // 12: backup arrives.
    if (!f.meter.IsHeld() && f.seen && !f.over && f.state == AwaitingBackup && f.backupTimer <= 0.0f) {
        // Step 14 runs the timer down after this test, so backup arrives in the update after it
        // reaches 0. Both steps need the suspect seen, so losing sight of him holds the backup up.
        f.state = Pursuing;
        f.wave = fLevel.WaveSize();
        f.waveThreshold = fLevel.BackupThreshold();
        f.waveUsed = 0;
    }

    // 13: the pursuit's length.
    if (f.state != Cooldown && f.countsStats) {
        f.pursuitLength += dt;
        gameplay.ReportStat(AIPursuitStats::kPursuitLength, f.pursuitLength);
    }

    // 14: waiting for backup.
    if (f.state == AwaitingBackup && !f.meter.IsHeld() && f.seen && !f.over)
        f.backupTimer = std::max(0.0f, f.backupTimer - dt);

    // 15: the call-off once the pursuit has cost the state too much (a level without a limit
    // never calls off).
    const int32_t callOffLimit = fLevel.KeyInt(AIPursuitKeys::kCallOffLimit);
    // The flag makes this happen once. From here on finalMeter carries on from the meter's last
    // value, and step 18 no longer runs the meter itself.
    if (!f.callOffStarted && callOffLimit > 0 && CostToState() >= callOffLimit) {
        f.over = true;
        f.callOffStarted = true;
        f.finalMeter = f.meter.GetValue(CooldownDisallowed());
        // Only heats from 1 to 10 announce the call-off; outside that range it still takes place,
        // silently.
        if (f.heat >= 1.0f && f.heat <= 10.0f) {
            MNotifyPursuitCalloff calledOff;
            calledOff.fCalledOff = 1;
            Pellian::PortMessage::SendNow(&calledOff.header, AIPursuitPorts::kCalledOff);
        }
    }
    if (f.callOffStarted) {
        const float decay = fLevel.KeyFloat(AIPursuitKeys::kCallOffDecay);
        // Without a decay time the bar empties at once.
        f.finalMeter = decay > 0.0f ? f.finalMeter - dt / decay : -1.0f;
        // The bar falls by 1 per decay time: from 0 with a decay of 20 s, cooldown starts after 10
        // s and the escape comes after 20 s. Escaped is final, so the test keeps it from turning
        // back into cooldown.
        if (f.state != Escaped) {
            if (f.finalMeter <= -1.0f)
                f.state = Escaped;
            else if (f.finalMeter <= -0.5f)
                f.state = Cooldown;
        }
    }

    // 16: an ended pursuit sends its cops away.
    if (f.over)
        for (IVehicle* cop : f.pursuers)
            if (IPursuitAI* ai = PursuitAIOf(cop); ai != nullptr && cop->IsActive() && !IsDestroyed(cop))
                ai->StartFlee();

    // 17: seen, hidden.
    f.seen = f.unseenTime < kUnseenForCooldown;
    // lastSeen stays at the last sighting while the suspect is out of sight.
    if (perp != nullptr) {
        if (f.seen) {
            f.hiddenTime = 0.0f;
            f.lastSeen = suspectAt;
        } else if (perp->IsHiddenFromCars() || perp->IsHiddenFromHelicopter()) {
            // Hidden time runs at the level's rate: a rate of 2 adds 1 s in half a second. A
            // suspect who is unseen but not hidden neither gains nor loses any.
            f.hiddenTime += fLevel.HideRate() * dt;
        }
    }

    // 18: the meter.
    if (!f.callOffStarted)
        RunMeter(dt);

    // 19: in cooldown the cop manager takes far cars away down to the level's limit, one at a time,
    // as long as it finds one.
    if (f.state == Cooldown) {
        const int32_t limit = std::max(0, fLevel.KeyInt(AIPursuitKeys::kCooldownCopLimit));
        // The first car that is not a helicopter gives the class to ask for; without such a car
        // nothing is dismissed.
        uint32_t classKey = 0;
        bool haveCar = false;
        for (IVehicle* cop : f.pursuers)
            if (cop != nullptr && !IsHelicopter(cop)) {
                classKey = cop->GetVehicleClass();
                haveCar = true;
                break;
            }
        ICopMgr* cops = ICopMgr::Instance();
        // Taken before the loop because dismissing may shrink the list. It also bounds the loop
        // should the manager report success without the list getting shorter.
        const size_t tries = f.pursuers.size();
        for (size_t n = 0; haveCar && cops != nullptr && n < tries && f.pursuers.size() > size_t(limit); ++n)
            if (!cops->DismissFarCop(this, classKey))
                break;
    }
}
