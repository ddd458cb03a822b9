/*
 * Runs the police force from one simulation task: it supplies patrol cars, sends cops into
 * pursuits, builds and dissolves road blocks, wrecks cops caught in breaker zones and takes
 * unneeded cars off the road. The state sits in one field record, f, whose lists hold plain
 * pointers to cops, pursuits and road blocks, and attachment is what keeps those lists true:
 * OnAttached adds a cop and OnDetached strikes out whatever leaves. Code that lets go of a car,
 * pursuit or block therefore has to detach it, and loops that may detach something walk a copy of
 * the list. Each update first looks at the cops, then at the pursuits, then at the smaller
 * features, and serves the queued spawn requests last. Messages and script calls mostly change
 * timers, flags and requests that the next update acts on.
 */
#include "game/ai/AICopManager.h"

#include "game/ai/AIPursuit.h"
#include "game/ai/AIPursuitSupport.h"
#include "game/ai/AISpawnTests.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicleHelicopter.h"
#include "game/camera/public/ICameras.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/data/FEPlayerPostPursuit.h"
#include "game/data/public/IData.h"
#include "game/engine/events/EventSys.h"
#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/PellianSystem.h"
#include "game/engine/events/PortMessageTypes.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/events/catalogue/GameFlowEvents.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PhysicsObject.h"
#include "game/online/public/IOnline.h"
#include "game/speech/public/ISpeech.h"
#include "host/DebugOutput.h"

#include <algorithm>
#include <bit>
#include <cmath>

using namespace AIPursuitSupport;

namespace {

// The one live manager, not owned here. The constructor sets it, the destructor clears it, and
// Create refuses a second manager while it is set.
AICopManager* gCopManager = nullptr;

constexpr float kOutOfViewNear = 280.0f, kOutOfViewFar = 340.0f;
constexpr float kOutOfViewCosLow = -0.707f, kOutOfViewCosHigh = 0.8f;
constexpr float kKeepNearSuspectHeli = 600.0f, kKeepNearSuspectCar = 375.0f;
constexpr float kWreckHiddenTime = 3.0f, kWreckPlayerDistance = 50.0f;
constexpr float kDismissHiddenTime = 5.0f, kDismissViewDistance = 100.0f;
constexpr float kTrimMinStateTime = 0.5f, kTrimMinDistance = 200.0f, kTrimScoreLimit = -2.0f;
constexpr float kCopNearRadius = 20.0f, kCopNearLead = 10.0f;
constexpr float kBreakerFocusRange = 60.0f;
constexpr float kHeliAchievementCareer = 8.0f;
constexpr uint32_t kFlushBit = 0x1, kFlushNoCooldown = 0x40, kFlushCutscene = 0x80, kFlushSuspect1 = 0x400,
                   kFlushSuspect2 = 0x800;
// This is the flush bit plus the first suspect bit. Without the second suspect bit the infractions
// are kept, and without the no-cooldown bit the flush starts a cooldown.
constexpr uint32_t kFreeRoamFlush = 0x401;
constexpr int32_t kDataPlayerProfile = 6003, kDataBusted = 6018, kDataRacerValue = 1000;

uint32_t CopMgrGoal(const char* name) { return UCrc32::HashString(name); }

struct CopMgrGoals {
    uint32_t patrol = CopMgrGoal("AIGoalPatrol");
    uint32_t search = CopMgrGoal("AIGoalSearch");
    uint32_t investigate = CopMgrGoal("AIGoalInvestigate");
    uint32_t heliPatrol = CopMgrGoal("AIGoalHeliPatrol");
};
const CopMgrGoals& Goals()
{
    // Built on first use, so the names are hashed once and not during static initialisation.
    static const CopMgrGoals goals;
    return goals;
}

uint32_t GoalOf(IVehicle* vehicle)
{
    IVehicleAI* ai = vehicle != nullptr ? vehicle->GetVehicleAI() : nullptr;
    // The key stays 0 for a missing vehicle, a vehicle without an AI or an AI that reports no
    // goal, and the goal tests below treat 0 as no match.
    uint32_t key = 0;
    if (ai != nullptr)
        ai->GetGoalKey(&key);
    return key;
}

bool IsCarPatrolGoal(uint32_t goal)
{
    // Helicopter patrol is not among these goals, so helicopters do not count toward the patrol
    // cars the force wants on the road.
    return goal != 0 && (goal == Goals().patrol || goal == Goals().search || goal == Goals().investigate);
}

IAttachable* AttachableOf(const UCOM::IUnknown* object)
{
    IAttachable* a = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(object, &a);
    return a;
}

IVehicle* VehicleOfObject(const UCOM::IUnknown* object)
{
    IVehicle* v = nullptr;
    if (object != nullptr)
        UCOM::QueryInterface(object, &v);
    return v;
}

float HorizontalDistance(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// The first local player's car, or null.
IVehicle* CopMgrPlayerVehicle()
{
    IPlayer* player = FirstLocalPlayer();
    return player != nullptr ? VehicleOfObject(player->GetSimable()) : nullptr;
}

// A cutscene (in-game scene) plays.
bool CutsceneRuns() { return Seam<ICameras>::Get().PlayingScene() != nullptr; }

// The simable the pursuit chases while its target is valid, or null.
ISimable* SuspectOf(const AIPursuit* pursuit)
{
    const AITarget* target = pursuit != nullptr ? pursuit->GetAITarget() : nullptr;
    // A target that is no longer valid counts as no suspect at all, even if it still names a
    // vehicle.
    return target != nullptr && target->IsValid() ? target->GetTargetVehicle() : nullptr;
}

// The pursuit's suspect is there and not wrecked.
bool HasLiveSuspect(const AIPursuit* pursuit)
{
    ISimable* suspect = SuspectOf(pursuit);
    return suspect != nullptr && !IsDestroyed(VehicleOfObject(suspect));
}

// The manager keeps the few pursuit values it owns (the post-pursuit mark, the wave restart of a
// forced pursuit, the meter's bust time) in the pursuit's own field record.
AIPursuit::Fields& OwnedFields(AIPursuit* pursuit) { return pursuit->MutableData(); }

const Sim::ActivityFactory::Prototype gCopManagerPrototype(AICopManager::kClassName, [](Sim::Param) -> Sim::IActivity* {
    AICopManager* manager = AICopManager::Create();
    return manager != nullptr ? static_cast<Sim::IActivity*>(manager) : nullptr;
});

} // namespace

// ---- life ----

AICopManager* AICopManager::Create()
{
    // Both refusals come before the allocation, so a second manager cannot overwrite the global
    // pointer and a full activity table costs nothing to undo.
    if (gCopManager != nullptr) {
        host::DebugOutput("nightrun: AICopManager refused: a cop manager lives already\n");
        return nullptr;
    }
    if (!Sim::Activity::CanCreate()) {
        host::DebugOutput("nightrun: AICopManager refused: the activity table is full\n");
        return nullptr;
    }
    AICopManager* manager = new AICopManager();
    // A constructor cannot report failure, so a task number of 0 is the sign. Deleting the manager
    // runs the destructor, which takes back the handlers and global pointers set up by then.
    if (manager->f.task == 0) {
        host::DebugOutput("nightrun: AICopManager refused: no simulation task is free\n");
        delete manager;
        return nullptr;
    }
    return manager;
}

AICopManager* AICopManager::Get() { return gCopManager; }

AICopManager::AICopManager() : Sim::Activity(2), IVehicleCache(AsObject()), VehicleDealer(this)
{
    // The manager makes itself known before it creates the speech activity, so anything that runs
    // during that creation can already find it.
    gCopManager = this;
    ICopMgr::SetInstance(this);
    f.cops.reserve(kReservedCops);
    f.task = AddTask(kTaskPhase, kTaskRate, kTaskOffset, Sim::TASK_PER_TICK);
    using H = Pellian::Handler;
    // The returned handles are kept because the destructor unregisters through them. The handlers
    // are bound to this object, and a message arriving after its death would call into freed
    // memory.
    f.handlers[0] = H::Register(H::ForMember(this, &AICopManager::OnUnspawnHeli, MUnspawnHeli::kType, 0, true),
                                AICopKeys::kPortCopManager);
    f.handlers[1] = H::Register(H::ForMember(this, &AICopManager::OnFlushVehicles, MFlushVehicles::kType, 0, true),
                                AICopKeys::kPortVehicleCache);
    f.handlers[2] = H::Register(H::ForMember(this, &AICopManager::OnEnterFreeRoam, MEnterFreeRoam::kType, 0, true),
                                AICopKeys::kPortVehicleCache);
    f.handlers[3] = H::Register(H::ForMember(this, &AICopManager::OnSetCopsEnabled, MSetCopsEnabled::kType, 0, true),
                                AICopKeys::kPortCopManager);
    f.handlers[4] = H::Register(H::ForMember(this, &AICopManager::OnBreakerStopCops, MBreakerStopCops::kType, 0, true),
                                AICopKeys::kPortCopManager);
    f.handlers[5] = H::Register(H::ForMember(this, &AICopManager::OnForcePursuitStart, MForcePursuitStart::kType, 0, true),
                                AICopKeys::kPortCopManager);
    f.handlers[6] = H::Register(H::ForMember(this, &AICopManager::OnSetCopAutoSpawnMode, MSetCopAutoSpawnMode::kType, 0, true),
                                AICopKeys::kPortCopManager);
    // The police speech activity, when the speech system offers one.
    if (Sim::IActivity* speech = Sim::CreateActivity(UCrc32::HashString("SoundAI"), Sim::Param{})) {
        // The field is set before the attach. The attachment lets OnDetached clear it if the
        // speech activity goes away first.
        f.soundAI = speech;
        Attach(speech);
    }
}

AICopManager::~AICopManager()
{
    // Handlers and task go first, so neither a message nor a tick can reach an object that is half
    // taken apart.
    for (uint32_t& handler : f.handlers)
        Pellian::Handler::Unregister(&handler);
    RemoveTask(f.task);
    f.task = 0;
    if (Sim::IActivity* speech = f.soundAI) {
        // The field is cleared before the detach, so the callbacks that follow see no radio and do
        // not call into it while it is being released.
        f.soundAI = nullptr;
        Detach(speech);
        speech->Release();
    }
    // With the pursuit and block lists emptied here, the detach callbacks below find nothing in
    // them to unlink or erase.
    f.requests.clear();
    f.roadBlocks.clear();
    f.pursuits.clear();
    f.breakers.clear();
    f.joiner = nullptr;
    f.roadBlockPursuit = nullptr;
    // Every vehicle, pursuit and block still attached lets go now, while the lists are empty.
    DeleteAttachments();
    // The cop lists are cleared only after the attachments are gone, because the detach callbacks
    // still look cars up in them.
    f.cops.clear();
    f.roadBlockCops.clear();
    f.counted.clear();
    f.copObjects.clear();
    // The pointer is cleared only if it still names this object, so an instance set by someone
    // else survives.
    if (ICopMgr::Instance() == this)
        ICopMgr::SetInstance(nullptr);
    if (gCopManager == this)
        gCopManager = nullptr;
}

bool AICopManager::OnTask(int32_t task, float dt)
{
    // Task number 0 means no task, so it must not match a manager whose own task failed or has
    // been removed.
    if (task == 0 || task != f.task)
        return false;
    Update(dt);
    return true;
}

void AICopManager::Update(float dt)
{
    // During an active online game nothing moves on here, the cooldown and strategy timers
    // included.
    if (Seam<IOnline>::Get().IsGameActive())
        return;
    // The cooldown stops at 0, while the strategy delay is allowed to run down to -1.
    f.cooldown = std::max(0.0f, f.cooldown - dt);
    f.strategyDelay = std::max(-1.0f, f.strategyDelay - dt);
    if (!CutsceneRuns())
        f.heldForCutscene = false;
    // The order matters: UpdateCops may pick a joiner, and UpdatePursuits uses it up in the same
    // update. Requests are served last, so those queued by the steps before can be handled without
    // waiting for the next tick.
    UpdateCops();
    UpdatePursuits();
    UpdateHitAndRun(dt);
    UpdateRoadBlocks();
    UpdateBreakers();
    ServeRequests();
}

// ---- attachments ----

void AICopManager::OnAttached(IAttachable* other)
{
    IVehicle* vehicle = VehicleOfObject(other);
    if (vehicle == nullptr)
        return;
    // A cop enters the list once, however often it is attached. Its owning object is stored beside
    // it, because a dying vehicle may no longer answer to its vehicle interface when it detaches.
    if (std::find(f.cops.begin(), f.cops.end(), vehicle) == f.cops.end()) {
        f.cops.push_back(vehicle);
        f.copObjects.emplace_back(vehicle, other->GetOwner());
    }
    // The police radio hears the cop's collisions while the force has it.
    if (f.soundAI != nullptr)
        f.soundAI->Attach(other);
}

void AICopManager::OnDetached(IAttachable* other)
{
    if (other == nullptr)
        return;
    if (IVehicle* vehicle = VehicleOfObject(other)) {
        ForgetOwned(vehicle);
        TellRadioGone(other);
        return;
    }
    // A vehicle being destroyed may have lost its vehicle interface already: found by its object.
    for (const auto& [vehicle, object] : f.copObjects)
        if (object == other->GetOwner()) {
            // The search has to stop here, since ForgetOwned erases from the very list being
            // walked. Passing false takes the car out of the dealer's orders and leaves its AI
            // alone.
            ForgetOwned(vehicle, false);
            TellRadioGone(other);
            return;
        }
    for (auto it = f.pursuits.begin(); it != f.pursuits.end(); ++it)
        if (Sim::SameObject(other, static_cast<IAttachable*>(*it))) {
            // The pointer is copied before the erase, because the iterator is of no use afterwards
            // and the pursuit still has to be compared with the road-block and request entries.
            AIPursuit* pursuit = *it;
            f.pursuits.erase(it);
            if (f.roadBlockPursuit == pursuit)
                f.roadBlockPursuit = nullptr;
            for (CopSpawnRequest& r : f.requests)
                if (r.pursuit == pursuit) {
                    // The request itself stays queued. It only loses its links, so that serving it
                    // later cannot reach a pursuit that has gone.
                    r.pursuit = nullptr;
                    r.supportRequest = nullptr;
                }
            return;
        }
    for (auto it = f.roadBlocks.begin(); it != f.roadBlocks.end(); ++it)
        if (Sim::SameObject(other, static_cast<IAttachable*>(*it))) {
            f.roadBlocks.erase(it);
            return;
        }
    if (f.soundAI != nullptr && Sim::SameObject(other, f.soundAI))
        f.soundAI = nullptr;
}

void AICopManager::TellRadioGone(IAttachable* cop)
{
    if (f.soundAI != nullptr)
        (void)f.soundAI->Detach(cop); // false when the radio had not heard of it
}

// ---- ICopMgr ----

bool AICopManager::CanDeployCops()
{
    // The first of several gates: each one alone is enough to keep the force off the road. They
    // cover the script switch, the pause on new pursuits, a running cooldown, race state 1, a
    // running event and cutscenes.
    if (!f.copsEnabled || !f.allowNewPursuits || f.cooldown > 0.0f)
        return false;
    if (IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus(); race != nullptr && race->GetRaceState() == 1)
        return false;
    // An event (race or mission) runs.
    if (DataInt(kValueEventInProgress) != 0)
        return false;
    // The held mark covers the time after a cutscene flush until an update finds that no scene
    // plays any more.
    return !f.heldForCutscene && !CutsceneRuns();
}

void AICopManager::PreventBusts()
{
    // Sets the bust time back once for the pursuits that exist now. It leaves no lasting block
    // behind.
    for (AIPursuit* pursuit : f.pursuits)
        OwnedFields(pursuit).meter.bustTime = 0.0f;
}

void AICopManager::OnPursuitEnded(IPursuit* ended)
{
    // A pursuit that has already left the list is still accepted through the cast. Anything that
    // is not an AIPursuit is ignored.
    AIPursuit* pursuit = FindPursuit(ended);
    if (pursuit == nullptr)
        pursuit = dynamic_cast<AIPursuit*>(ended);
    if (pursuit == nullptr)
        return;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    if (pursuit->IsPlayerSuspect()) {
        // Counts evasions without a bust in between. UpdatePursuits sets the count back to 0 when
        // a pursuit ends with the suspect caught.
        ++f.evadedInARow;
        gameplay.ReportStat(AICopKeys::kStatEvadedInARow, float(f.evadedInARow));
        gameplay.ReportStat(AICopKeys::kStatEvasionTime, pursuit->Data().pursuitLength);
        gameplay.CommitPursuitStats(true);
        IGameStatus* game = gameplay.GameStatus();
        if (game != nullptr && game->GetEventMode() == 0) {
            // Settling the free-roam pursuit depends on game mode 0 or 1, while the milestone
            // event is posted in either case as long as the event mode is 0.
            const int mode = gameplay.GetCurrentGameMode();
            if ((mode == 0 || mode == 1) && game->GetEventMode() == 0)
                gameplay.SettleFreeRoamPursuit();
            EventSys::Post<EShowMilestones>(0, 0u);
        }
    }
    if (ISimable* suspect = pursuit->GetAITarget() != nullptr ? pursuit->GetAITarget()->GetTargetVehicle() : nullptr) {
        IRaceStatus* race = gameplay.RaceStatus();
        // The escape message is held back while the race has its end flag set and its end value
        // has run down to 0 or less.
        const bool raceHolds = race != nullptr && race->GetEndOfRaceFlag() && race->GetEndOfRaceValue() <= 0.0f;
        if (!raceHolds) {
            MPerpEscaped escaped;
            escaped.fPerpetrator = suspect->GetHandle();
            Pellian::PortMessage::SendNow(&escaped.header, AICopKeys::kPortGameplay);
        }
    }
    // The award needs at least one helicopter to have joined this pursuit and a career value of 8
    // or more.
    if (pursuit->Data().helisJoined > 0 && gameplay.GetCareerThreatValue() >= kHeliAchievementCareer)
        Seam<IOnline>::Get().AwardAchievement(AICopKeys::kAchievementHeli);
}

bool AICopManager::WantsCops()
{
    if (!CanDeployCops())
        return false;
    // A queued request or a waiting road block is reason enough. Otherwise a running pursuit must
    // have room and a vehicle kind to ask for, or have a road block due.
    if (!f.requests.empty() || f.roadBlockPursuit != nullptr)
        return true;
    for (AIPursuit* pursuit : f.pursuits) {
        if (pursuit->IsFinished())
            continue;
        if (CopsInUse() < f.maxCops && pursuit->GetSpawnKind() != 0)
            return true;
        if (pursuit->Data().roadBlockDue)
            return true;
    }
    return false;
}

void AICopManager::SpawnCop(uint32_t model, int32_t kind, const bVector3& position1, const bVector3& position2,
                            const bVector3& offset, int32_t placement, bool investigatePlayer, float speed)
{
    // Clears the cooldown and reopens new pursuits, since either one would make CanDeployCops
    // refuse and keep the requested cop from coming.
    StartCooldown(false);
    CopSpawnRequest r;
    r.model = model;
    r.kind = kind;
    r.position1 = position1;
    r.position2 = position2;
    r.offset = offset;
    // Scripts pass 0 to 5; anything else is read as the placement by kind.
    r.placement = placement >= 0 && placement <= 5 ? placement : 0;
    r.investigatePlayer = investigatePlayer;
    r.speed = speed;
    QueueRequest(r, true);
}

bool AICopManager::HasDeployedSupport()
{
    for (AIPursuit* pursuit : f.pursuits) {
        // A pursuit whose suspect is gone or wrecked is passed over, even if its support counts
        // are not back to zero.
        if (!HasLiveSuspect(pursuit))
            continue;
        for (const auto& kind : pursuit->Data().typeCounts)
            if (kind.second != 0)
                return true;
    }
    return false;
}

bool AICopManager::CanStartPursuit()
{
    GRaceParameters* params = EventParameters();
    // Needs an event whose pursuit value is above 0. After that, one pursuit with a racer as its
    // suspect is enough to say no.
    if (params == nullptr || params->GetPursuitValue() <= 0.0f)
        return false;
    for (AIPursuit* pursuit : f.pursuits)
        if (IVehicle* suspect = VehicleOfObject(SuspectOf(pursuit));
            suspect != nullptr && suspect->GetDriverClass() == IVehicle::kDriverRacer)
            return false;
    return true;
}

bool AICopManager::IsPursuitActive()
{
    for (AIPursuit* pursuit : f.pursuits)
        if (HasLiveSuspect(pursuit))
            return true;
    return false;
}

void AICopManager::StartCooldown(bool on)
{
    // Starting picks the short or the normal length by the race. Ending sets the timer to 0 and
    // also allows new pursuits again, which starting does not take away.
    if (on) {
        IRaceStatus* race = Seam<IGameplay>::Get().RaceStatus();
        f.cooldown = race != nullptr && race->IsShortCooldown() ? kShortCooldown : kCooldown;
    } else {
        f.cooldown = 0.0f;
        AllowNewPursuits(true);
    }
}

void AICopManager::ForcePursuit(int32_t heat, bool noSpawn)
{
    IVehicle* player = CopMgrPlayerVehicle();
    if (player == nullptr)
        return;
    IPerpetrator* perp = nullptr;
    UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(player), &perp);
    AIPursuit* pursuit = FindPursuitOfSuspect(player->GetSimable());
    // Heat is only raised. With the player at 4, a request for 3 changes nothing, and the running
    // wave is kept as well.
    if (perp != nullptr && perp->GetHeat() < float(heat)) {
        perp->SetHeat(float(heat));
        if (pursuit != nullptr) {
            AIPursuit::Fields& pf = OwnedFields(pursuit);
            // The wave starts over with the size and threshold the pursuit's level gives once the
            // heat has been raised, and none of it counts as used.
            pf.wave = pursuit->GetLevel().WaveSize();
            pf.waveThreshold = pursuit->GetLevel().BackupThreshold();
            pf.waveUsed = 0;
        }
    }
    if (pursuit == nullptr)
        pursuit = FindOrCreatePursuit(player);
    if (pursuit == nullptr || noSpawn)
        return;
    // Listed pursuers and non-zero support counts both mean that the pursuit already has cars, and
    // then no extra joiner is ordered.
    bool hasVehicles = !pursuit->Data().pursuers.empty();
    for (const auto& kind : pursuit->Data().typeCounts)
        hasVehicles = hasVehicles || kind.second != 0;
    if (hasVehicles)
        return;
    CopSpawnRequest r;
    r.model = ChooseCopModel();
    r.kind = CopSpawnRequest::kJoiner;
    r.pursuit = pursuit;
    QueueRequest(r, false);
}

bool AICopManager::AddToPursuitOf(IVehicle* vehicle, IVehicle* suspect)
{
    // A missing suspect must not reach the search, because there a null suspect matches a pursuit
    // that has no target.
    AIPursuit* pursuit = suspect != nullptr ? FindPursuitOfSuspect(suspect->GetSimable()) : nullptr;
    return pursuit != nullptr && vehicle != nullptr && pursuit->AddCop(vehicle);
}

bool AICopManager::DetachFromPursuits(IAttachable* object)
{
    if (object == nullptr)
        return false;
    bool any = false;
    // Walks a copy, since a detach can change the list of pursuits. The result is true if at least
    // one pursuit really let go of the object.
    for (AIPursuit* pursuit : std::vector<AIPursuit*>(f.pursuits))
        if (pursuit->IsAttached(object) && pursuit->Detach(object))
            any = true;
    return any;
}

IVehicle* AICopManager::FindNearestCop(const bVector3& point, float range)
{
    IVehicle* nearest = nullptr;
    // The range serves as the first best distance and the comparison is strict, so a cop exactly
    // at the range is not returned.
    float best = range;
    for (IVehicle* cop : f.cops) {
        bVector3 at;
        if (!cop->IsActive() || !PositionOf(cop, &at))
            continue;
        const float d = Distance(at, point);
        if (d < best) {
            best = d;
            nearest = cop;
        }
    }
    return nearest;
}

bool AICopManager::IsCopNear(const bVector3& point, const bVector3& velocity)
{
    // Looks at where the point will be after 10 seconds, not where it is now. At 15 m/s that is
    // 150 m ahead, and a cop within 20 m of that place counts as near.
    const bVector3 ahead = point + velocity * kCopNearLead;
    for (IVehicle* cop : f.cops) {
        bVector3 at;
        if (cop->IsActive() && PositionOf(cop, &at) && Distance(at, ahead) < kCopNearRadius)
            return true;
    }
    return false;
}

bool AICopManager::DismissFarCop(IPursuit* pursuit, uint32_t classKey)
{
    (void)pursuit;
    return DismissFarCopOfClass(classKey) != nullptr;
}

IVehicle* AICopManager::DismissFarCopOfClass(uint32_t vehicleClass)
{
    if (!CanDeployCops())
        return nullptr;
    IVehicle* farthest = nullptr;
    // Starting at 100 makes that the least distance for a dismissal. A cop without a renderable
    // gets 0 and is therefore not chosen.
    float best = kDismissViewDistance;
    for (IVehicle* cop : f.cops) {
        // The cop must also have been hidden for more than 5 seconds, so one just glimpsed by the
        // player does not vanish.
        if (!cop->IsActive() || cop->GetVehicleClass() != vehicleClass || cop->GetHiddenTime() <= kDismissHiddenTime)
            continue;
        IRenderable* render = nullptr;
        UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(cop), &render);
        const float view = render != nullptr ? render->GetViewDistance() : 0.0f;
        if (view > best) {
            best = view;
            farthest = cop;
        }
    }
    if (farthest != nullptr)
        RemoveCops({farthest}, kReasonDismissed);
    return farthest;
}

void AICopManager::RequestRoadBlock(IVehicle* suspect, uint32_t collection, bool flag)
{
    // Only notes the wish. UpdatePursuits tries to build the block on its next pass and drops the
    // request if the pursuit made no attempt in that pass.
    f.roadBlockPursuit = FindOrCreatePursuit(suspect);
    f.roadBlockCollection = collection;
    f.roadBlockFlag = flag;
    f.roadBlockCars = 4;
    StartCooldown(false);
}

void AICopManager::LetPursuitGo(AIPursuit* pursuit)
{
    if (ISimable* suspect = SuspectOf(pursuit)) {
        // The suspect's link is cleared only if it still leads to this pursuit, so a pursuit it
        // has entered since is left alone.
        if (IVehicle* v = VehicleOfObject(suspect); v != nullptr && v->GetVehicleAI() != nullptr &&
                                                    v->GetVehicleAI()->GetPursuit() == static_cast<IPursuit*>(pursuit))
            v->GetVehicleAI()->SetPursuit(nullptr);
        if (IAttachable* a = AttachableOf(suspect); a != nullptr && pursuit->IsAttached(a))
            pursuit->Detach(a);
    }
    // The detach already strikes the pursuit from the list through OnDetached, and the erase
    // covers the case where it was not attached. Release comes last, and the pointer must not be
    // used after it.
    Detach(static_cast<IAttachable*>(pursuit));
    f.pursuits.erase(std::remove(f.pursuits.begin(), f.pursuits.end(), pursuit), f.pursuits.end());
    pursuit->Release();
}

void AICopManager::EndAllPursuits()
{
    // Both loops walk copies, because letting go of a pursuit changes the pursuit list and
    // detaching a cop runs callbacks.
    for (AIPursuit* pursuit : std::vector<AIPursuit*>(f.pursuits)) {
        for (IVehicle* cop : std::vector<IVehicle*>(f.cops)) {
            IVehicleAI* ai = cop->GetVehicleAI();
            if (ai == nullptr || FindPursuit(ai->GetPursuit()) != pursuit)
                continue;
            // The link goes before the detach and the flee order, so the cop does not flee as a
            // member of a pursuit that is ending.
            ai->SetPursuit(nullptr);
            if (IAttachable* a = AttachableOf(cop); a != nullptr && pursuit->IsAttached(a))
                pursuit->Detach(a);
            if (IPursuitAI* pai = PursuitAIOf(cop))
                pai->StartFlee();
        }
        LetPursuitGo(pursuit);
    }
}

// ---- the vehicle cache ----

int AICopManager::CanReleaseVehicle(const UCOM::IUnknown* object)
{
    IVehicle* vehicle = VehicleOfObject(object);
    if (vehicle == nullptr)
        return 1;
    // For a vehicle that is not one of the cops, only the dealer's own orders can hold it.
    if (std::find(f.cops.begin(), f.cops.end(), vehicle) == f.cops.end())
        return HoldsVehicle(vehicle) ? 0 : 1;
    const bool roadBlockCop =
        std::find(f.roadBlockCops.begin(), f.roadBlockCops.end(), vehicle) != f.roadBlockCops.end();
    // A cop may be given up only when nothing uses it: it is neither active nor loading, no spawn
    // request names it, no support group waits for it and no road block has reserved it.
    return !vehicle->IsActive() && !vehicle->IsLoading() && !HasRequestFor(vehicle) && !IsSupportVehicle(vehicle) &&
                   !roadBlockCop
               ? 1
               : 0;
}

void AICopManager::OnVehicleRemoved(const UCOM::IUnknown* object)
{
    IVehicle* vehicle = VehicleOfObject(object);
    if (vehicle == nullptr)
        return;
    // Pursuits and orders are cleared while the vehicle can still be asked for its AI and its
    // attachments.
    LeavePursuits(vehicle);
    ForgetVehicle(vehicle);
    // Nothing of the manager may point at a vehicle taken away.
    if (IAttachable* a = AttachableOf(vehicle); a != nullptr && IsAttached(a))
        Detach(a);
    else
        ForgetOwned(vehicle);
}

bool AICopManager::CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking)
{
    (void)asking;
    return CanReleaseVehicle(static_cast<const UCOM::IUnknown*>(vehicle)) != 0;
}

void AICopManager::OnVehicleRemoved(IVehicle* vehicle) { OnVehicleRemoved(static_cast<const UCOM::IUnknown*>(vehicle)); }

// ---- the road-block builder's supplies ----

void AICopManager::QueueRoadBlockCop()
{
    CopSpawnRequest r;
    r.model = ChooseCopModel();
    r.kind = CopSpawnRequest::kRoadBlock;
    QueueRequest(r, false);
}

bool AICopManager::HasPendingRoadBlockCop() const
{
    for (const CopSpawnRequest& r : f.requests)
        if (r.kind == CopSpawnRequest::kRoadBlock && r.vehicle == nullptr)
            return true;
    return false;
}

bool AICopManager::TakeRoadBlockFlag()
{
    // Reading the flag uses it up, so one request gives it to one block only.
    const bool flag = f.roadBlockFlag;
    f.roadBlockFlag = false;
    return flag;
}

void AICopManager::ReturnRoadBlockCop(IVehicle* cop)
{
    if (cop == nullptr)
        return;
    // The reservation is struck out before the release, because CanReleaseVehicle refuses a car
    // that is still in this list.
    f.roadBlockCops.erase(std::remove(f.roadBlockCops.begin(), f.roadBlockCops.end(), cop), f.roadBlockCops.end());
    ReleaseVehicle(cop);
    if (IAttachable* a = AttachableOf(cop))
        Detach(a);
}

void AICopManager::CountSpawned(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return;
    // Each vehicle is counted once. Without this test a second call would raise the counter twice,
    // while Uncount lowers it once.
    for (const Fields::Counted& c : f.counted)
        if (c.vehicle == vehicle)
            return;
    // Whether it is a helicopter is stored with the entry, so Uncount lowers the same counter
    // later even if the vehicle can no longer be asked.
    f.counted.push_back(Fields::Counted{vehicle, IsHelicopter(vehicle)});
    ++(IsHelicopter(vehicle) ? f.helisAlive : f.carsAlive);
}

bool AICopManager::AdoptRoadBlock(AIRoadBlock* block)
{
    if (block == nullptr)
        return false;
    // Adopting a block twice leaves one entry, so the road-block step does not handle it twice.
    if (std::find(f.roadBlocks.begin(), f.roadBlocks.end(), block) == f.roadBlocks.end())
        f.roadBlocks.push_back(block);
    Attach(static_cast<IAttachable*>(block));
    return true;
}

// ---- the update's steps ----

void AICopManager::UpdateCops()
{
    if (!CanDeployCops())
        return;
    // 1: the patrol supply.
    int32_t wanted = 0;
    // With requests waiting, nothing more is wanted. With exactly one pursuit in an event whose
    // pursuit value is above 0, one patrol car is wanted, and with other pursuits none. Without
    // pursuits the free-roam level sets the number, and a negative limit is read as 0.
    if (f.requests.empty()) {
        if (!f.pursuits.empty()) {
            GRaceParameters* params = EventParameters();
            wanted = f.pursuits.size() == 1 && params != nullptr && params->GetPursuitValue() > 0.0f ? 1 : 0;
        } else {
            AIPursuitLevel level;
            wanted = FreeRoamLevel(&level) ? std::max(0, level.CopLimit()) : 0;
        }
    }
    int32_t have = 0;
    for (IVehicle* cop : f.cops)
        if (IsCarPatrolGoal(GoalOf(cop)))
            ++have;
    for (const CopSpawnRequest& r : f.requests)
        if (r.vehicle == nullptr &&
            (r.kind == CopSpawnRequest::kPatrol || r.kind == CopSpawnRequest::kPatrol2 || r.kind == CopSpawnRequest::kInvestigator))
            ++have;
    // At most one car is ordered per update, so a shortage of three is made up over several
    // updates and not in one burst.
    if (have < wanted && f.requests.empty())
        SpawnPatrolCop();

    // 2: each active cop stays, leaves or is put to work.
    AIPursuit* livePursuit = nullptr;
    // The first pursuit with a live suspect takes in the idle patrols found below.
    for (AIPursuit* pursuit : f.pursuits)
        if (HasLiveSuspect(pursuit)) {
            livePursuit = pursuit;
            break;
        }
    IVehicle* player = CopMgrPlayerVehicle();
    bVector3 playerAt{0.0f, 0.0f, 0.0f};
    const bool havePlayer = player != nullptr && PositionOf(player, &playerAt);
    std::vector<IVehicle*> removed;
    // Walks a copy, and cars to be removed are only collected here, so the list of cops does not
    // lose entries in mid-loop.
    for (IVehicle* cop : std::vector<IVehicle*>(f.cops)) {
        IVehicleAI* ai = cop->GetVehicleAI();
        IPursuitAI* pai = PursuitAIOf(cop);
        // A car that still waits for its spawn request is left alone, since it has not been put on
        // the road yet.
        if (!cop->IsActive() || HasRequestFor(cop) || ai == nullptr || pai == nullptr)
            continue;
        bVector3 at{0.0f, 0.0f, 0.0f};
        PositionOf(cop, &at);
        const bool offscreen = IsOutOfView(at);
        const bool stuck = ai->IsStuck(offscreen);
        // An intact cop must be both out of view and stuck. One that still drives is kept however
        // far away it is.
        bool removable = offscreen && stuck;
        const bool destroyed = IsDestroyed(cop);
        // A wreck need not be out of view by the camera test. It may go once it is stuck, has been
        // hidden for more than 3 seconds and lies more than 50 m from the player.
        if (destroyed && stuck && cop->GetHiddenTime() > kWreckHiddenTime &&
            (!havePlayer || Distance(at, playerAt) > kWreckPlayerDistance))
            removable = true;
        AIPursuit* own = FindPursuit(ai->GetPursuit());
        // A cop in a pursuit is kept while it is still close to the suspect: within 375 m for a
        // car, 600 m for a helicopter. At 500 m a car may go and a helicopter stays. This holds
        // for wrecks too.
        if (removable && own != nullptr) {
            bVector3 suspectAt;
            ISimable* suspect = SuspectOf(own);
            IRigidBody* body = suspect != nullptr ? suspect->GetRigidBody() : nullptr;
            if (body != nullptr && body->GetPosition() != nullptr) {
                suspectAt = *body->GetPosition();
                const float keep = IsHelicopter(cop) ? kKeepNearSuspectHeli : kKeepNearSuspectCar;
                if (Distance(at, suspectAt) < keep)
                    removable = false;
            }
        }
        const uint32_t goal = GoalOf(cop);
        const AITarget* target = ai->GetTarget();
        // A cop investigating a vehicle, or a patrol helicopter that has one as its target, is
        // exempt from removal here.
        const bool watching = (goal == Goals().investigate || goal == Goals().heliPatrol) && target != nullptr &&
                              target->GetTargetVehicle() != nullptr;
        if (!watching && (removable || !CanDeployCops())) {
            removed.push_back(cop);
            continue;
        }
        // A patrolling cop that has noticed a car is only noted here. UpdatePursuits decides
        // whether it joins an existing pursuit of that car or starts a new one. If several
        // qualify, the last one is kept.
        if (!destroyed && goal == Goals().patrol && pai->GetInvestigateTarget() != nullptr) {
            f.joiner = cop;
        } else if (livePursuit != nullptr && own == nullptr && ai->GetPursuit() == nullptr) {
            // A cop without any pursuit joins the live one only from a patrol goal. Helicopters
            // are judged by their own patrol goal, which the car test does not know.
            const bool patrolling = IsHelicopter(cop) ? goal == Goals().heliPatrol : IsCarPatrolGoal(goal);
            if (patrolling)
                livePursuit->AddCop(cop);
        }
    }
    // 3.
    RemoveCops(removed, kReasonUpkeep);
}

void AICopManager::UpdatePursuits()
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // 1: wrecked and deactivated cops leave their pursuit or road block.
    for (IVehicle* cop : std::vector<IVehicle*>(f.cops)) {
        // A car that is loading, or inactive with a request open, is on its way in. Without this
        // test it would be taken for a lost one.
        if (cop->IsLoading() || (!cop->IsActive() && HasRequestFor(cop)))
            continue;
        const bool destroyed = IsDestroyed(cop);
        if (!destroyed && cop->IsActive())
            continue;
        IVehicleAI* ai = cop->GetVehicleAI();
        bool left = false;
        if (ai != nullptr && FindPursuit(ai->GetPursuit()) != nullptr) {
            // The result tells whether the cop really left something, and the wreck count below
            // depends on it.
            left = LeavePursuits(cop);
        } else if (AIRoadBlock* block = ai != nullptr ? ai->GetRoadBlock() : nullptr) {
            // The block's pursuit hears of the wreck (it counts it on its block too).
            if (destroyed)
                if (AIPursuit* owner = block->Data().pursuit)
                    owner->OnCopDestroyed(cop);
            // The link is cleared first, then the attachment, and last the cop is told to
            // disengage. By then it no longer belongs to the block.
            ai->SetRoadBlock(nullptr);
            if (IAttachable* a = AttachableOf(cop); a != nullptr && block->IsAttached(a))
                block->Detach(a);
            if (IPursuitAI* pai = PursuitAIOf(cop))
                pai->Disengage();
            left = true;
        }
        // A wreck counts only in the update in which it leaves its pursuit or block. In later
        // updates it has neither, so it is not counted again. During a race the event must also
        // allow cops.
        if (destroyed && left) {
            GRaceParameters* params = EventParameters();
            if (gameplay.RaceStatus() == nullptr || (params != nullptr && params->AllowsCops())) {
                ++f.copsDestroyed;
                gameplay.ReportStat(AICopKeys::kStatCopsDestroyed, float(f.copsDestroyed));
            }
        }
    }

    // 2: each pursuit.
    bool roadBlockTried = false;
    // Finished pursuits are collected and released after the loop, because the steps in between
    // still need the list and the road-block request intact.
    std::vector<AIPursuit*> finished;
    for (AIPursuit* pursuit : std::vector<AIPursuit*>(f.pursuits)) {
        // The copy may name a pursuit that an earlier turn of the loop has let go, so membership
        // is tested before the pointer is used.
        if (std::find(f.pursuits.begin(), f.pursuits.end(), pursuit) == f.pursuits.end())
            continue;
        // A pursuit that already has this car as its suspect takes the joiner, so no second
        // pursuit of the same car is created further down.
        if (f.joiner != nullptr) {
            IPursuitAI* pai = PursuitAIOf(f.joiner);
            ISimable* target = pai != nullptr ? pai->GetInvestigateTarget() : nullptr;
            ISimable* suspect = SuspectOf(pursuit);
            if (target != nullptr && suspect != nullptr && Sim::SameObject(target, suspect)) {
                pursuit->AddCop(f.joiner);
                f.joiner = nullptr;
            }
        }
        const bool held = pursuit->Data().meter.IsHeld();
        // The record is written at the moment of the bust, which may come before the pursuit
        // reports itself finished. The handled mark keeps it to one time.
        if (held && !pursuit->Data().endHandled) {
            FillPostPursuitRecord(pursuit);
            f.evadedInARow = 0;
        }
        // A held meter means a bust: the streak of evasions ends and the statistics are committed
        // as not evaded. Any other finish goes through OnPursuitEnded.
        if (pursuit->IsFinished()) {
            finished.push_back(pursuit);
            if (!pursuit->Data().endHandled)
                FillPostPursuitRecord(pursuit);
            if (held) {
                f.evadedInARow = 0;
                gameplay.CommitPursuitStats(false);
            } else {
                OnPursuitEnded(pursuit);
            }
            continue;
        }
        ServeSupport(pursuit);
        if (f.roadBlockPursuit == nullptr) {
            int32_t n = 0;
            // The whole block must fit with one place to spare. With a limit of 8, 5 cops in use
            // and a block of 3, the test is 8 < 8 and fails, so the branch below may order a
            // single cop instead.
            if (!f.lockedOut && (n = pursuit->ChooseRoadBlockOrSpikes()) > 0 && CopsInUse() + n < f.maxCops) {
                f.roadBlockCars = n;
                f.roadBlockPursuit = pursuit;
            } else if (CopsInUse() < f.maxCops && f.requests.empty()) {
                if (const uint32_t kind = pursuit->GetSpawnKind(); kind != 0)
                    SpawnCopForPursuit(pursuit, kind);
            }
        }
        // The request stays through failed attempts, and a success clears it. The flag set here
        // shows that its pursuit still tried in this pass.
        if (pursuit == f.roadBlockPursuit && pursuit->Data().roadBlock == nullptr) {
            roadBlockTried = true;
            const bool built = AIRoadBlock::BuildRoadBlock(pursuit, nullptr, *this);
            // The message goes out after each attempt, with 1 for a built block and 0 for a failed
            // one.
            MReqRoadBlock created;
            created.fData = built ? 1 : 0;
            Pellian::PortMessage::SendNow(&created.header, AICopKeys::kPortCreated);
            if (built) {
                f.roadBlockCars = 0;
                f.roadBlockPursuit = nullptr;
            }
        }
    }
    // 3: a road-block request lives only while its pursuit keeps trying.
    if (!roadBlockTried) {
        f.roadBlockCars = 0;
        f.roadBlockPursuit = nullptr;
    }
    // 4: finished pursuits are taken down.
    for (AIPursuit* pursuit : finished)
        ReleasePursuit(pursuit);
    // 5: a patrolling cop that investigates a car starts that car's pursuit.
    if (f.joiner != nullptr) {
        IVehicle* joiner = f.joiner;
        // Cleared before anything can fail, so a joiner that cannot start a pursuit now is not
        // carried over into the next update.
        f.joiner = nullptr;
        IPursuitAI* pai = PursuitAIOf(joiner);
        ISimable* target = pai != nullptr ? pai->GetInvestigateTarget() : nullptr;
        if (target != nullptr) {
            // The suspect is linked and attached before the cop is added, so the pursuit already
            // has its target when its first cop joins.
            if (AIPursuit* pursuit = CreatePursuit()) {
                if (IVehicle* suspect = VehicleOfObject(target); suspect != nullptr && suspect->GetVehicleAI() != nullptr)
                    suspect->GetVehicleAI()->SetPursuit(pursuit);
                if (IAttachable* a = AttachableOf(target); a != nullptr && !pursuit->IsAttached(a))
                    pursuit->Attach(a);
                pursuit->AddCop(joiner);
            }
        }
    }
}

void AICopManager::UpdateHitAndRun(float dt)
{
    IGameplay& gameplay = Seam<IGameplay>::Get();
    bVector3 where{0.0f, 0.0f, 0.0f};
    float when = 0.0f;
    const bool recorded = gameplay.GetLastHitAndRun(&where, &when);
    // When the force may not react, when it is full, or when a pursuit, race or mission runs, the
    // memory of earlier hits is wiped. Hits from before do not add up with those after.
    if (f.lockedOut || !CanDeployCops() || CopsInUse() >= f.maxCops || IsPursuitActive() ||
        gameplay.RaceStatus() != nullptr || gameplay.MissionStatus() != nullptr) {
        f.hitAndRunPosition = bVector3{0.0f, 0.0f, 0.0f};
        f.hitAndRunStamp = 0.0f;
        f.hitAndRunScore = 0.0f;
        return;
    }
    const Attrib::Instance record(Attrib::FindCollection(AICopKeys::kHitAndRunClass, Attrib::kDefaultCollectionKey),
                                  nullptr);
    const float interval = InstanceValue<float>(record, AICopKeys::kHitAndRunInterval);
    const float radius = InstanceValue<float>(record, AICopKeys::kHitAndRunRadius);
    const float increment = InstanceValue<float>(record, AICopKeys::kHitAndRunIncrement);
    const float threshold = InstanceValue<float>(record, AICopKeys::kHitAndRunThreshold);
    const int32_t count = InstanceValue<int32_t>(record, AICopKeys::kHitAndRunCops);
    // Hits that follow too soon after the last counted one are not counted, so one long crash does
    // not score several times. In those updates the score keeps falling, by 1 per second.
    if (recorded && when - f.hitAndRunStamp > interval) {
        // Only hits close to the previous counted one add up. A hit farther away starts a new
        // series with a single increment.
        if (Distance(where, f.hitAndRunPosition) < radius) {
            f.hitAndRunScore += increment;
            // With an increment of 10 and a threshold of 25, a series goes 10, 20, 30, and the
            // third hit calls the cops if the score fell by less than 5 in between. The score then
            // starts again from 0.
            if (f.hitAndRunScore > threshold) {
                f.hitAndRunScore = 0.0f;
                // The cooldown would otherwise hold back the investigators queued below.
                f.cooldown = 0.0f;
                // A bounded count: at most as many as the force can hold.
                const int32_t n = std::clamp(count, 0, f.maxCops);
                for (int32_t i = 0; i < n; ++i) {
                    CopSpawnRequest r;
                    r.model = ChooseCopModel();
                    r.kind = CopSpawnRequest::kInvestigator;
                    // The request carries the place of the hit, so the investigators know where to
                    // look.
                    r.offset = where;
                    QueueRequest(r, false);
                }
            }
        } else {
            f.hitAndRunScore = increment;
        }
        f.hitAndRunStamp = when;
        f.hitAndRunPosition = where;
    } else {
        f.hitAndRunScore = std::max(0.0f, f.hitAndRunScore - dt);
    }
}

void AICopManager::UpdateRoadBlocks()
{
    // Dodging is tested for the whole list before blocks are dissolved, so a block dodged in this
    // very update still gets noticed.
    for (AIRoadBlock* block : std::vector<AIRoadBlock*>(f.roadBlocks))
        if (!block->IsDodged())
            block->CheckDodge();
    for (AIRoadBlock* block : std::vector<AIRoadBlock*>(f.roadBlocks)) {
        if (!block->ShouldDissolve())
            continue;
        block->Dissolve();
        // Detaching already removes the block from the list through OnDetached, and the erase that
        // follows is then without effect.
        Detach(static_cast<IAttachable*>(block));
        f.roadBlocks.erase(std::remove(f.roadBlocks.begin(), f.roadBlocks.end(), block), f.roadBlocks.end());
    }
}

void AICopManager::UpdateBreakers()
{
    if (!f.breakers.empty())
        for (IVehicle* cop : std::vector<IVehicle*>(f.cops)) {
            // Helicopters fly above the zones. Wrecks and inactive cars are passed over too, so
            // the same cop is not destroyed again in later updates.
            if (IsHelicopter(cop) || !cop->IsActive() || IsDestroyed(cop) || cop->GetVehicleAI() == nullptr ||
                PursuitAIOf(cop) == nullptr)
                continue;
            bVector3 at;
            if (!PositionOf(cop, &at))
                continue;
            // Zones store no height, so the distance is taken on the ground plane. The first zone
            // that contains the cop settles it, and the search ends there.
            for (const BreakerZone& zone : f.breakers)
                if (HorizontalDistance(at, bVector3{zone.x, 0.0f, zone.z}) < zone.radius) {
                    IDamageable* damage = nullptr;
                    if (UCOM::QueryInterface(static_cast<const UCOM::IUnknown*>(cop), &damage))
                        damage->Destroy();
                    break;
                }
        }
    // Expired zones go after the cops have been tested, so a zone still works in the update in
    // which its time runs out.
    const float now = Sim::GetTime();
    f.breakers.erase(std::remove_if(f.breakers.begin(), f.breakers.end(),
                                    [now](const BreakerZone& z) { return z.expiry < now; }),
                     f.breakers.end());
}

void AICopManager::AddBreaker(const bVector3& position, uint32_t objectHandle, float duration, float radius,
                              float offset)
{
    // A breaker more than 60 m from the simulation focus gets no zone at all.
    if (Sim::DistanceToFocus(position) > kBreakerFocusRange)
        return;
    // A zone set off by a car or a knocked-over prop lies ahead of it by the offset, where the
    // falling prop or the crash lands across the road; other breakers stay where they fired.
    bVector3 at = position;
    if (ISimable* object = UCOM::FindObjectByHandle(objectHandle); object != nullptr && offset != 0.0f) {
        const int kind = object->GetSimableType();
        IRigidBody* body = object->GetRigidBody();
        if ((kind == kSimableVehicle || kind == kSimableSmackable) && body != nullptr) {
            // With a forward vector of (1, 0, 0) and an offset of 5, the zone centre moves 5 m
            // along x. A gone object, an offset of 0 or an object of another kind leaves it where
            // it was.
            bVector3 forward{0.0f, 0.0f, 0.0f};
            body->GetForwardVector(&forward);
            at.x += forward.x * offset;
            at.z += forward.z * offset;
        }
    }
    BreakerZone zone;
    zone.x = at.x;
    zone.z = at.z;
    zone.expiry = Sim::GetTime() + duration;
    zone.radius = radius;
    f.breakers.push_back(zone);
}

void AICopManager::Flush(uint32_t flags)
{
    if ((flags & kFlushBit) == 0)
        return;
    IGameplay& gameplay = Seam<IGameplay>::Get();
    // A flush that resets the suspect record is held back during an online cops-and-robbers
    // round: the round keeps the police cars it has on the road.
    if ((flags & kFlushSuspect2) != 0 && Seam<IOnline>::Get().IsGameActive())
        if (IRaceStatus* race = gameplay.RaceStatus(); race != nullptr && race->IsCopsAndRobbers())
            return;
    // 1: the player's pursuit record starts over when the pursuit is over or held.
    if ((flags & kFlushSuspect1) != 0 && (flags & kFlushSuspect2) != 0) {
        // Looks for a pursuit that still has its suspect on the run, since that is what decides
        // whether the infractions may be cleared.
        AIPursuit* active = nullptr;
        for (AIPursuit* pursuit : f.pursuits)
            if (HasLiveSuspect(pursuit)) {
                active = pursuit;
                break;
            }
        // Infractions are cleared after a cutscene hold, with no live pursuit outside a mission,
        // or once the live pursuit is busted or finished. While a chase goes on they are kept,
        // because the player still has to answer for them.
        if (f.heldForCutscene || (active == nullptr && gameplay.MissionStatus() == nullptr) ||
            (active != nullptr && (active->Data().meter.IsHeld() || active->IsFinished())))
            gameplay.ClearInfractions();
    }
    // 2.
    StartCooldown((flags & kFlushNoCooldown) == 0);
    // 3.
    int32_t reason = kReasonFlush;
    // A cutscene flush takes the cars off the road but leaves pursuits and road blocks standing,
    // so the chase can go on after the scene. Any other flush takes those down as well.
    if ((flags & kFlushCutscene) != 0) {
        f.heldForCutscene = true;
        reason = kReasonCutscene;
    } else {
        Seam<ISpeech>::Get().ResetFlows();
        for (AIRoadBlock* block : std::vector<AIRoadBlock*>(f.roadBlocks)) {
            // The props are removed while the block is still held. After the release the pointer
            // must not be used.
            block->RemoveProps();
            Detach(static_cast<IAttachable*>(block));
            block->Release();
        }
        f.roadBlocks.clear();
        for (AIPursuit* pursuit : std::vector<AIPursuit*>(f.pursuits)) {
            // Cops are unlinked by their AI and pursuers detached by the pursuit's own list,
            // because the two need not name the same cars. The pursuer list is copied, as each
            // detach may shorten it.
            for (IVehicle* cop : std::vector<IVehicle*>(f.cops))
                if (IVehicleAI* ai = cop->GetVehicleAI(); ai != nullptr && FindPursuit(ai->GetPursuit()) == pursuit)
                    ai->SetPursuit(nullptr);
            for (IVehicle* cop : std::vector<IVehicle*>(pursuit->Data().pursuers))
                if (IAttachable* a = AttachableOf(cop))
                    pursuit->Detach(a);
            LetPursuitGo(pursuit);
        }
        f.pursuits.clear();
        f.roadBlockPursuit = nullptr;
        AllowNewPursuits(true);
    }
    // 4.
    RemoveCops(std::vector<IVehicle*>(f.cops), reason);
    // Requests, reservations and the joiner are dropped after the cars have gone, so nothing
    // queued brings a car back after the flush.
    f.requests.clear();
    f.roadBlockCops.clear();
    f.joiner = nullptr;
    ReleaseAll();
}

void AICopManager::TrimCops()
{
    IVehicle* player = CopMgrPlayerVehicle();
    bVector3 playerAt;
    if (player == nullptr || !PositionOf(player, &playerAt))
        return;
    bVector3 forward{0.0f, 0.0f, 1.0f};
    if (ISimable* s = player->GetSimable(); s != nullptr && s->GetRigidBody() != nullptr)
        s->GetRigidBody()->GetForwardVector(&forward);
    IVehicle* worst = nullptr;
    // A lower score makes a better candidate, and a cop has to fall below this limit to be
    // considered.
    float worstScore = kTrimScoreLimit;
    for (IVehicle* cop : f.cops) {
        bVector3 at;
        if (!cop->IsActive() || cop == player || !PositionOf(cop, &at))
            continue;
        const float stateTime = cop->GetHiddenTime();
        const float d = Distance(at, playerAt);
        // Cops seen within the last half second, or no more than 200 m away, are kept. This also
        // keeps the division by the distance below away from zero.
        if (stateTime < kTrimMinStateTime || d <= kTrimMinDistance)
            continue;
        const bVector3 to = (at - playerAt) * (1.0f / d);
        // The score falls with distance, with time out of sight and for cops behind the player.
        // One straight behind at 300 m, hidden for 1 second, scores -1 - 6 - 2 = -9. One straight
        // ahead at the same range scores -7 and outlasts it.
        const float score = (forward.x * to.x + forward.y * to.y + forward.z * to.z) - d / 50.0f - 2.0f * stateTime;
        if (score < worstScore) {
            worstScore = score;
            worst = cop;
        }
    }
    if (worst != nullptr)
        RemoveCops({worst}, kReasonTrim);
}

// ---- messages ----

void AICopManager::OnUnspawnHeli(const Pellian::Message& m)
{
    // A message shorter than its type is ignored, because the cast below would read past its end.
    // The other message handlers with a payload make the same test.
    if (m.size < sizeof(MUnspawnHeli))
        return;
    const uint32_t handle = reinterpret_cast<const MUnspawnHeli&>(m).fHeliHandle;
    for (IVehicle* cop : std::vector<IVehicle*>(f.cops)) {
        ISimable* s = cop->GetSimable();
        // Only a vehicle the manager holds as a cop can be taken away here. An unknown handle does
        // nothing.
        if (s == nullptr || s->GetHandle() != handle)
            continue;
        LeavePursuits(cop);
        ReleaseVehicle(cop);
        if (IAttachable* a = AttachableOf(cop))
            Detach(a);
        return;
    }
}

void AICopManager::OnFlushVehicles(const Pellian::Message& m)
{
    if (m.size >= sizeof(MFlushVehicles))
        Flush(reinterpret_cast<const MFlushVehicles&>(m).fFlags);
}

void AICopManager::OnEnterFreeRoam(const Pellian::Message&)
{
    // One running pursuit with a live suspect is enough to skip the flush, so entering free roam
    // does not end a chase.
    for (AIPursuit* pursuit : f.pursuits)
        if (HasLiveSuspect(pursuit) && !pursuit->IsFinished())
            return;
    Flush(kFreeRoamFlush);
}

void AICopManager::OnSetCopsEnabled(const Pellian::Message& m)
{
    if (m.size >= sizeof(MSetCopsEnabled))
        SetCopsEnabled(reinterpret_cast<const MSetCopsEnabled&>(m).fCopsEnabled != 0);
}

void AICopManager::OnBreakerStopCops(const Pellian::Message& m)
{
    if (m.size < sizeof(MBreakerStopCops))
        return;
    const auto& b = reinterpret_cast<const MBreakerStopCops&>(m);
    AddBreaker(bVector3{b.fX, b.fY, b.fZ}, b.fVehicle, b.fDuration, b.fRadius, b.fOffset);
}

void AICopManager::OnForcePursuitStart(const Pellian::Message& m)
{
    if (m.size < sizeof(MForcePursuitStart))
        return;
    // The first value is the least heat to force, and a non-zero second value suppresses the
    // ordering of a cop.
    const auto& start = reinterpret_cast<const MForcePursuitStart&>(m);
    StartCooldown(false);
    ForcePursuit(int32_t(start.fValue1), start.fValue2 != 0);
}

void AICopManager::OnSetCopAutoSpawnMode(const Pellian::Message& m)
{
    // Automatic spawning on means no lockout of the cops scripts did not ask for.
    if (m.size >= sizeof(MSetCopAutoSpawnMode))
        SetLockout(reinterpret_cast<const MSetCopAutoSpawnMode&>(m).fOn == 0);
}

// ---- pursuits ----

AIPursuit* AICopManager::FindPursuit(const IPursuit* pursuit) const
{
    // The answer is a pursuit of this manager or null. Callers also use it to sort out links that
    // lead to pursuits it does not hold.
    if (pursuit == nullptr)
        return nullptr;
    for (AIPursuit* p : f.pursuits)
        if (static_cast<const IPursuit*>(p) == pursuit)
            return p;
    return nullptr;
}

AIPursuit* AICopManager::FindPursuitOfSuspect(const ISimable* suspect) const
{
    for (AIPursuit* p : f.pursuits) {
        const AITarget* target = p->GetAITarget();
        ISimable* held = target != nullptr ? target->GetTargetVehicle() : nullptr;
        // A null suspect finds a pursuit that has no target yet. A real suspect is compared as an
        // object and not by address, since different interfaces of one car can have different
        // addresses.
        if (suspect == nullptr ? held == nullptr : (held != nullptr && Sim::SameObject(held, suspect)))
            return p;
    }
    return nullptr;
}

AIPursuit* AICopManager::CreatePursuit()
{
    Sim::IActivity* activity = Sim::CreateActivity(UCrc32::HashString(AIPursuit::kClassName), Sim::Param{});
    AIPursuit* pursuit = dynamic_cast<AIPursuit*>(activity);
    if (pursuit == nullptr) {
        // An activity that turns out not to be an AIPursuit is given back, or it would go on
        // living without an owner.
        if (activity != nullptr)
            activity->Release();
        return nullptr;
    }
    f.pursuits.push_back(pursuit);
    Attach(static_cast<IAttachable*>(pursuit));
    return pursuit;
}

AIPursuit* AICopManager::FindOrCreatePursuit(IVehicle* suspect)
{
    ISimable* simable = suspect != nullptr ? suspect->GetSimable() : nullptr;
    if (AIPursuit* found = FindPursuitOfSuspect(simable))
        return found;
    AIPursuit* pursuit = CreatePursuit();
    // Without a suspect the new pursuit is returned empty, and a later call with a null suspect
    // finds it again.
    if (pursuit == nullptr || suspect == nullptr)
        return pursuit;
    // The suspect's AI is pointed at the pursuit, and the suspect is attached to it. LetPursuitGo
    // undoes both.
    if (IVehicleAI* ai = suspect->GetVehicleAI())
        ai->SetPursuit(pursuit);
    if (IAttachable* a = AttachableOf(suspect); a != nullptr && !pursuit->IsAttached(a))
        pursuit->Attach(a);
    return pursuit;
}

void AICopManager::ReleasePursuit(AIPursuit* pursuit)
{
    // The pointer is only compared until it is known to be listed, so a pursuit that has already
    // gone is not touched.
    if (std::find(f.pursuits.begin(), f.pursuits.end(), pursuit) == f.pursuits.end())
        return;
    for (IVehicle* cop : std::vector<IVehicle*>(f.cops)) {
        IPursuitAI* pai = PursuitAIOf(cop);
        IVehicleAI* ai = cop->GetVehicleAI();
        if (pai == nullptr || ai == nullptr)
            continue;
        if (GoalOf(cop) == Goals().investigate)
            pai->StartFlee();
        if (FindPursuit(ai->GetPursuit()) == pursuit) {
            // The link is cleared and the cop detached before it flees, because the pursuit itself
            // is released right after the loop.
            ai->SetPursuit(nullptr);
            if (IAttachable* a = AttachableOf(cop); a != nullptr && pursuit->IsAttached(a))
                pursuit->Detach(a);
            pai->StartFlee();
        }
    }
    LetPursuitGo(pursuit);
}

void AICopManager::FillPostPursuitRecord(AIPursuit* pursuit)
{
    AIPursuit::Fields& pf = OwnedFields(pursuit);
    // Set before the early returns below, so a pursuit without a player as its suspect is marked
    // as well and not tried again in each update.
    pf.endHandled = true;
    IVehicle* suspect = VehicleOfObject(SuspectOf(pursuit));
    IPlayer* owner = nullptr;
    // Only a player whose own car is the suspect gets a record. Pursuits of other racers end here.
    for (int index : {0, 1})
        if (IPlayer* p = FindPlayerByIndex(PLAYER_ALL, index); p != nullptr && suspect != nullptr &&
                                                               Sim::SameObject(p->GetSimable(), suspect->GetSimable()))
            owner = p;
    if (owner == nullptr)
        return;
    IData& data = Seam<IData>::Get();
    int32_t profile = 0;
    // Without a stored profile value nothing is written, the busted mark included.
    if (!data.GetInt(kDataPlayerProfile, &profile))
        return;
    const bool busted = pursuit->Data().meter.IsHeld();
    if (busted)
        data.SetInt(kDataBusted, 1);
    FE::FEPlayerPostPursuit& record = FE::FEPlayerPostPursuit::GetOrCreate();
    IGameplay& gameplay = Seam<IGameplay>::Get();
    IRaceStatus* race = gameplay.RaceStatus();
    GRaceParameters* params = EventParameters();
    const int eventType = race != nullptr ? race->GetEventType() : -1;
    // The outcome is 2 for a bust and 3 for an escape.
    record.outcome = busted ? 2 : 3;
    if (params != nullptr && eventType >= 7 && eventType <= 9)
        record.eventKey = int32_t(params->GetEventKey());
    record.copsDeployed = pursuit->Data().carsJoined;
    record.copsDestroyed = pursuit->Data().copsDestroyed;
    if (params != nullptr && eventType == 8)
        record.criminalsBusted = int32_t(params->GetGoalValue());
    record.spikeStrips = pursuit->Data().spikeStripsDodged;
    record.roadblocks = pursuit->Data().roadBlocksDodged;
    // Counts the different kinds of infraction, one per set bit: a mask of binary 1011 gives 3.
    record.infractions = std::popcount(gameplay.GetInfractionMask());
    // The pursuit's own length (outside police events too: the game keeps no start clock of its
    // own for the record).
    record.pursuitLength = pursuit->Data().pursuitLength;
    if (params != nullptr && eventType == 9)
        record.fallbackValue = params->GetGoalValue();
    record.careerValue = gameplay.GetCareerPostPursuitValue();
    record.topSpeed = gameplay.GetSystemPursuitValue(0);
    record.systemValue6 = gameplay.GetSystemPursuitValue(1);
    if (params != nullptr && eventType >= 7 && eventType <= 9)
        record.eventValue = params->GetSlot9Value();
    float racer = 0.0f;
    // If the value cannot be read, the record keeps what it held before.
    if (data.GetFloat(kDataRacerValue, owner->GetPlayerIndex(), &racer))
        record.racerValue = racer;
}

// ---- cops ----

void AICopManager::RemoveCops(const std::vector<IVehicle*>& vehicles, int32_t reason)
{
    for (IVehicle* vehicle : vehicles) {
        // A vehicle that has left the force in the meantime is skipped, so a list collected
        // earlier may be out of date.
        if (vehicle == nullptr || std::find(f.cops.begin(), f.cops.end(), vehicle) == f.cops.end())
            continue;
        // An inactive car has nothing on the road to undo, but it is still released and detached.
        if (vehicle->IsActive())
            RemoveCop(vehicle, reason);
        ReleaseVehicle(vehicle);
        if (IAttachable* a = AttachableOf(vehicle))
            Detach(a);
    }
}

void AICopManager::RemoveCop(IVehicle* vehicle, int32_t reason)
{
    // A cop belongs to a pursuit or to a road block. The block is looked up only when no pursuit
    // had the cop.
    if (!LeavePursuits(vehicle)) {
        IVehicleAI* ai = vehicle->GetVehicleAI();
        if (AIRoadBlock* block = ai != nullptr ? ai->GetRoadBlock() : nullptr) {
            ai->SetRoadBlock(nullptr);
            if (IAttachable* a = AttachableOf(vehicle); a != nullptr && block->IsAttached(a))
                block->Detach(a);
        }
    }
    // Sent while the car still has its simable, because the message names the cop by that handle.
    SendUnspawn(vehicle, reason);
    // The vehicle goes back to the dealer: it leaves the world and its AI starts over.
    if (IVehicleAI* ai = vehicle->GetVehicleAI()) {
        // The goal is cleared before the AI is deactivated, so the car does not come back later
        // with its old orders.
        ai->SetGoal(0);
        ai->Deactivate();
    } else {
        vehicle->Deactivate();
    }
    // The detach that follows in RemoveCops counts the car off again through ForgetOwned. That
    // second call finds no entry and changes nothing.
    Uncount(vehicle);
}

bool AICopManager::LeavePursuits(IVehicle* vehicle)
{
    if (vehicle == nullptr)
        return false;
    bool left = false;
    IVehicleAI* ai = vehicle->GetVehicleAI();
    IAttachable* a = AttachableOf(vehicle);
    for (AIPursuit* pursuit : std::vector<AIPursuit*>(f.pursuits)) {
        const auto& pursuers = pursuit->Data().pursuers;
        // Membership is kept on both sides, in the pursuit's list and in the car's AI, and one of
        // them can be gone already. Either is enough to make the car leave.
        const bool listed = std::find(pursuers.begin(), pursuers.end(), vehicle) != pursuers.end();
        const bool linked = ai != nullptr && ai->GetPursuit() == static_cast<IPursuit*>(pursuit);
        if (!listed && !linked)
            continue;
        // The AI's link goes before the detach, so callbacks during the detach do not find the car
        // still pointing at the pursuit.
        if (linked)
            ai->SetPursuit(nullptr);
        if (a != nullptr && pursuit->IsAttached(a))
            pursuit->Detach(a);
        left = true;
    }
    return left;
}

void AICopManager::ForgetOwned(IVehicle* vehicle, bool alive)
{
    // Works for a dying vehicle too: on that path the pointer is only compared in these lists, and
    // no interface is asked for through it.
    f.cops.erase(std::remove(f.cops.begin(), f.cops.end(), vehicle), f.cops.end());
    std::erase_if(f.copObjects, [vehicle](const auto& c) { return c.first == vehicle; });
    // Must come early enough that no request can hand out the car again. While requests are being
    // served they are only marked, not erased.
    DropRequestsOf(vehicle);
    if (alive)
        LeavePursuits(vehicle);
    else
        ForgetVehicle(vehicle); // a vehicle going out of the world leaves the dealer's orders too
    f.roadBlockCops.erase(std::remove(f.roadBlockCops.begin(), f.roadBlockCops.end(), vehicle), f.roadBlockCops.end());
    // Nor may a pursuit's support request keep it among the vehicles it waits for.
    for (AIPursuit* pursuit : f.pursuits)
        std::erase(OwnedFields(pursuit).strategy.vehicles, vehicle);
    if (f.joiner == vehicle)
        f.joiner = nullptr;
    // A counted vehicle that leaves the force is no longer alive for it.
    Uncount(vehicle);
}

void AICopManager::Uncount(const IVehicle* vehicle)
{
    for (auto it = f.counted.begin(); it != f.counted.end(); ++it)
        if (it->vehicle == vehicle) {
            int32_t& alive = it->helicopter ? f.helisAlive : f.carsAlive;
            // The floor keeps a counter from going negative, which would otherwise make the force
            // look smaller than it is.
            alive = std::max(0, alive - 1);
            f.counted.erase(it);
            return;
        }
}

void AICopManager::DropRequestsOf(const IVehicle* vehicle)
{
    // While the queue is being served, erasing an entry could pull it from under the loop that
    // works on it. The request is marked as dropped instead.
    if (fServing) {
        for (CopSpawnRequest& r : f.requests)
            if (r.vehicle == vehicle)
                r.dropped = true;
        return;
    }
    f.requests.remove_if([vehicle](const CopSpawnRequest& r) { return r.vehicle == vehicle; });
}

bool AICopManager::HasRequestFor(const IVehicle* vehicle) const
{
    for (const CopSpawnRequest& r : f.requests)
        if (r.vehicle == vehicle && !r.dropped)
            return true;
    return false;
}

bool AICopManager::IsSupportVehicle(const IVehicle* vehicle) const
{
    // Two signs count: a support goal on the car's own AI, or a place among the vehicles a
    // pursuit's support request waits for.
    if (const IPursuitAI* pai = PursuitAIOf(vehicle); pai != nullptr && pai->GetSupportGoal() != 0)
        return true;
    for (const AIPursuit* pursuit : f.pursuits) {
        const auto& listed = pursuit->Data().strategy.vehicles;
        if (std::find(listed.begin(), listed.end(), vehicle) != listed.end())
            return true;
    }
    return false;
}

void AICopManager::SendUnspawn(IVehicle* vehicle, int32_t code)
{
    MUnspawnCop message;
    ISimable* s = vehicle->GetSimable();
    // A car without a simable is reported with handle 0.
    message.fCop = s != nullptr ? s->GetHandle() : 0;
    message.fParam = code;
    Pellian::PortMessage::SendNow(&message.header, AICopKeys::kPortSoundAI);
}

// ---- queries ----

int32_t AICopManager::CopsInUse() const
{
    // Cars on order count as places already taken, or the force could order past its limit. A
    // request that has its vehicle is left out, so a car already among the cops is not counted
    // twice.
    int32_t n = int32_t(f.cops.size());
    for (const CopSpawnRequest& r : f.requests)
        if (r.vehicle == nullptr && !r.dropped)
            ++n;
    return n;
}

bool AICopManager::HelicopterExists() const
{
    // Three places are checked: a helicopter AI that exists already, one among the cops, and one
    // still on order. The last keeps a second from being ordered before the first arrives.
    if (AIVehicleHelicopter::Exists())
        return true;
    for (IVehicle* cop : f.cops)
        if (IsHelicopter(cop))
            return true;
    for (const CopSpawnRequest& r : f.requests)
        if (r.vehicle == nullptr && IsHelicopterModel(r.model))
            return true;
    return false;
}

bool AICopManager::IsHelicopterModel(uint32_t model) { return AIPursuit::IsHelicopterKind(model); }

bool AICopManager::IsOutOfView(const bVector3& point)
{
    const bVector3 camera = GetCameraPosition();
    const float d = HorizontalDistance(camera, point);
    // Up to 280 m a point counts as in view whatever the direction, and beyond 340 m as out of
    // view. Only the band between them needs the camera's direction.
    if (d <= kOutOfViewNear)
        return false;
    if (d > kOutOfViewFar)
        return true;
    bVector3 render{0.0f, 0.0f, 0.0f}, forward{0.0f, 0.0f, 0.0f};
    // Without an active camera the answer is that the point may be seen, so no car is removed on a
    // guess.
    if (!Seam<ICameras>::Get().GetActiveCamera(&render, &forward))
        return false;
    // The camera keeps the render frame; the simulation frame is (-y, z, x) of it.
    const bVector3 ahead{-forward.y, forward.z, forward.x};
    const bVector3 to = point - camera;
    const float lengths = std::sqrt(ahead.x * ahead.x + ahead.y * ahead.y + ahead.z * ahead.z) *
                          std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
    // A camera without a direction would cause a division by zero, so the point is taken as in
    // view.
    if (lengths <= 0.0f)
        return false;
    const float cosine = (ahead.x * to.x + ahead.y * to.y + ahead.z * to.z) / lengths;
    // In the band, a point counts as out of view from about 37 to 135 degrees off the camera's
    // axis. At 300 m one straight to the side (cosine 0) is out of view, while one ahead (cosine
    // 1) or straight behind (cosine -1) is not.
    return cosine >= kOutOfViewCosLow && cosine <= kOutOfViewCosHigh;
}
