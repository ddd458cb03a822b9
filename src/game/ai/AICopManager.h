#pragma once
// AICopManager: the one simulation activity (class name "AICopManager", made by the activity
// factory) that puts police into the world and takes them out again. It borrows police vehicles
// from the vehicle factory through its dealer, keeps the list of every police vehicle it owns,
// spawns patrol cars, investigators and pursuit joiners, creates one AIPursuit per pursued suspect,
// serves the pursuits' support requests (backup, formation cars, head-on rammers, road-block cars),
// builds road blocks on request, puts the one helicopter into a pursuit, removes cops that are
// destroyed, stuck out of view or surplus, and reports what belongs to the force as a whole.
// Gameplay, scripts and events reach it through ICopMgr and through typed messages on its port.
//
// While it lives it is the ICopMgr instance and the vehicle cache named "AICopManager".
// The work is split over two files: AICopManager.cpp (life, the ICopMgr operations, the update,
// the cops' and pursuits' upkeep, messages, flush) and AICopSpawning.cpp (spawn requests, the
// choice of a model, serving requests, placement, support vehicles).
// Main simulation thread only.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIRoadBlock.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/Instance.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/events/catalogue/CatalogueMessages.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/world/VehicleDealer.h"

#include <cstdint>
#include <list>
#include <vector>

class AIPursuit;
class AIPursuitLevel;
class IVehicle;
struct PursuitSupportRequest;

// The keys and figures the manager works with.
namespace AICopKeys {
// Ports.
constexpr uint32_t kPortCopManager = UCrc32::Constant("AICopManager");
constexpr uint32_t kPortVehicleCache = UCrc32::Constant("VehicleCache");
constexpr uint32_t kPortSoundAI = UCrc32::Constant("SoundAI");
constexpr uint32_t kPortCreated = UCrc32::Constant("Created");
constexpr uint32_t kPortRequest = UCrc32::Constant("Request");
constexpr uint32_t kPortDenied = UCrc32::Constant("ReqDenied");
constexpr uint32_t kPortGameplay = 0x20D60DBFu;
// Records: the heat class's investigator chances by heat level, the hit-and-run record.
constexpr uint32_t kHeatClass = 0x0DE179B5u;
constexpr uint32_t kInvestigatorChances = 0xFA3F61A8u; // float array, percent, by heat level - 1
constexpr uint32_t kHitAndRunClass = 0x74F64388u;
constexpr uint32_t kHitAndRunInterval = 0x41BB8611u;
constexpr uint32_t kHitAndRunRadius = 0x2C329AD9u;
constexpr uint32_t kHitAndRunIncrement = 0x55C7B7F4u;
constexpr uint32_t kHitAndRunThreshold = 0x832DBB81u;
constexpr uint32_t kHitAndRunCops = 0x99BD0E43u; // int
// A pursuit joiner's placement chances in cooldown (integer values of the level record).
constexpr uint32_t kJoinerAhead = 0xEFEAC299u;
constexpr uint32_t kJoinerFlank = 0x005D00ABu;
constexpr uint32_t kJoinerReverse = 0x9A5BF54Au;
// Names.
constexpr const char* kHelicopterModel = "cop_hel_fed_01";
constexpr const char* kPatrolModel = "cop_car_med";
constexpr const char* kChopperClass = "CHOPPER";
constexpr const char* kAchievementHeli = "ACH_PURSUIT_HELI";
constexpr const char* kStatEvadedInARow = "pursuits_in_a_row";
constexpr const char* kStatEvasionTime = "pursuit_evasion_time";
constexpr const char* kStatCopsDestroyed = "cops_destroyed";
} // namespace AICopKeys

// One spawn request (kinds 16 and 32 patrol car, 64 pursuit joiner, 256 static road-block cop,
// 1024 investigator, 4096 support vehicle of a pursuit's support request).
struct CopSpawnRequest {
    enum Kind : int32_t {
        kPatrol = 16,
        kPatrol2 = 32,
        kJoiner = 64,
        kRoadBlock = 256,
        kInvestigator = 1024,
        kSupport = 4096,
    };
    IVehicle* vehicle = nullptr;   // once it exists
    uint32_t model = 0;            // vehicle attribute collection
    int32_t ticket = 0;            // the dealer's order serial; 0 until the dealer was asked
    AIPursuit* pursuit = nullptr;  // the pursuit to join, or null
    PursuitSupportRequest* supportRequest = nullptr;
    const void* spawnHint = nullptr;
    float speed = -1.0f;           // -1 keeps the factory's speed
    bVector3 offset{0.0f, 0.0f, 0.0f};
    bVector3 position1{0.0f, 0.0f, 0.0f};
    bVector3 position2{0.0f, 0.0f, 0.0f};
    int32_t placement = 0;         // 0 by kind, 1 random, 2 ahead, 3 behind, 4 flank, 5 road-block site
    int32_t kind = kPatrol;
    uint32_t goal = 0;
    bool investigatePlayer = false;
    bool dropped = false; // served or dropped while the requests were being served
};

// A pursuit-breaker zone: cars of the police that come near are wrecked until it expires.
struct BreakerZone {
    float x = 0.0f, z = 0.0f;
    float expiry = 0.0f;
    float radius = 0.0f;
};

class AICopManager final : public Sim::Activity,
                           public ICopMgr,
                           public IVehicleCache,
                           public VehicleDealer,
                           public IRoadBlockSupplier {
public:
    static constexpr const char* kClassName = "AICopManager";
    static constexpr int32_t kTaskPhase = 13;
    static constexpr float kTaskRate = 0.25f;
    static constexpr float kTaskOffset = 0.5f;
    static constexpr int32_t kMaxCops = 12;
    static constexpr float kCooldown = 60.0f, kShortCooldown = 10.0f;
    static constexpr size_t kReservedCops = 30;
    // Removal reasons (the code of "MUnspawnCop").
    enum Reason : int32_t { kReasonFlush = 0, kReasonTrim = 1, kReasonCutscene = 2, kReasonDismissed = 5, kReasonUpkeep = 6 };

    struct Fields {
        std::vector<BreakerZone> breakers;
        int32_t task = 0;
        int32_t maxCops = kMaxCops;
        int32_t carsAlive = 0, helisAlive = 0;
        int32_t evadedInARow = 0;
        int32_t copsDestroyed = 0;
        float cooldown = kCooldown;
        bool lockedOut = false;
        float strategyDelay = 0.0f;
        bool allowNewPursuits = true;
        bool heldForCutscene = false;
        int32_t roadBlockCars = 0;
        AIPursuit* roadBlockPursuit = nullptr;
        IVehicle* joiner = nullptr;
        std::vector<IVehicle*> cops;
        std::vector<IVehicle*> roadBlockCops;
        std::vector<AIPursuit*> pursuits;
        std::vector<AIRoadBlock*> roadBlocks;
        std::list<CopSpawnRequest> requests;
        bool copsEnabled = true;
        Sim::IActivity* soundAI = nullptr;
        uint32_t handlers[7] = {};
        uint32_t roadBlockCollection = 0;
        bool roadBlockFlag = false;
        bVector3 hitAndRunPosition{0.0f, 0.0f, 0.0f};
        float hitAndRunStamp = 0.0f;
        float hitAndRunScore = 0.0f;
        bool roadBlockCarsOrdered = false; // the builder's mark: the first cars were ordered
        // The vehicles counted in carsAlive or helisAlive (counted once when placed, uncounted once
        // when they leave).
        struct Counted {
            IVehicle* vehicle;
            bool helicopter;
        };
        std::vector<Counted> counted;
        // The object of each owned vehicle, so that a vehicle whose interfaces are gone when it
        // lets go (a vehicle being destroyed) is still found.
        std::vector<std::pair<IVehicle*, const UCOM::Object*>> copObjects;
    };

    // A new manager through the activity factory's path: null, with a diagnostic, when a manager
    // lives already, the activity table is full or no task is free.
    static AICopManager* Create();
    ~AICopManager() override;
    // The live manager, or null.
    static AICopManager* Get();

    // ---- the activity ----
    bool OnTask(int32_t task, float dt) override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;
    // A cop that leaves the force leaves the police radio's hearing too.
    void TellRadioGone(IAttachable* cop);
    // One update with the time step (the task's work; tests call it directly).
    void Update(float dt);

    // ---- ICopMgr ----
    void SetCopsEnabled(bool enabled) override { f.copsEnabled = enabled; }
    bool AreCopsEnabled() override { return f.copsEnabled; }
    bool CanDeployCops() override;
    void PreventBusts() override;
    void OnPursuitEnded(IPursuit* pursuit) override;
    bool WantsCops() override;
    bool HasPendingRequests() override { return !f.requests.empty(); }
    void SpawnCop(uint32_t model, int32_t kind, const bVector3& position1, const bVector3& position2,
                  const bVector3& offset, int32_t placement, bool investigatePlayer, float speed) override;
    bool HasDeployedSupport() override;
    bool CanStartPursuit() override;
    bool IsPursuitActive() override;
    void StartCooldown(bool on) override;
    void SetLockout(bool lockout) override { f.lockedOut = lockout; }
    void AllowNewPursuits(bool allow) override { f.allowNewPursuits = allow; }
    void ForcePursuit(int32_t heat, bool noSpawn) override;
    float GetCooldown() override { return f.cooldown; }
    bool AddToPursuitOf(IVehicle* vehicle, IVehicle* suspect) override;
    bool DetachFromPursuits(IAttachable* object) override;
    IVehicle* FindNearestCop(const bVector3& point, float range) override;
    bool IsCopNear(const bVector3& point, const bVector3& velocity) override;
    bool DismissFarCop(IPursuit* pursuit, uint32_t classKey) override;
    // The slot's own form: removes the farthest long-unseen active cop of the vehicle class.
    IVehicle* DismissFarCopOfClass(uint32_t vehicleClass);
    void RequestRoadBlock(IVehicle* suspect, uint32_t collection, bool flag) override;
    void EndAllPursuits() override;

    // ---- IVehicleCache ----
    const char* GetName() const override { return kClassName; }
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override;
    // The dealer's forms of the same questions.
    bool CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking) override;
    void OnVehicleRemoved(IVehicle* vehicle) override;

    // ---- IRoadBlockSupplier ----
    const std::vector<IVehicle*>& GetRoadBlockCops() const override { return f.roadBlockCops; }
    bool AreRoadBlockCarsOrdered() const override { return f.roadBlockCarsOrdered; }
    void SetRoadBlockCarsOrdered(bool ordered) override { f.roadBlockCarsOrdered = ordered; }
    void QueueRoadBlockCop() override;
    bool HasPendingRoadBlockCop() const override;
    uint32_t GetRoadBlockCollection() const override { return f.roadBlockCollection; }
    void DropRoadBlockCollection() override { f.roadBlockCollection = 0; }
    bool TakeRoadBlockFlag() override;
    void ReturnRoadBlockCop(IVehicle* cop) override;
    void ClearRoadBlockCops() override { f.roadBlockCops.clear(); }
    void CountSpawned(IVehicle* vehicle) override;
    bool AdoptRoadBlock(AIRoadBlock* block) override;

    // ---- the update's steps ----
    void UpdateCops();
    void UpdatePursuits();
    void UpdateHitAndRun(float dt);
    void UpdateRoadBlocks();
    void UpdateBreakers();
    // The flush of "MFlushVehicles" (bits 0x1 flush, 0x40 no cooldown, 0x80 cutscene, 0x400 and
    // 0x800 reset the player's suspect record).
    void Flush(uint32_t flags);
    // A breaker zone at the position (ignored farther than 60 m from the simulation focus); for a
    // car or a smackable prop that set it off, moved `offset` metres along its forward direction.
    void AddBreaker(const bVector3& position, uint32_t objectHandle, float duration, float radius,
                    float offset = 0.0f);
    // Removes one far cop when more are in use than allowed: the lowest-scoring far cop, none when
    // every score is -2 or above.
    void TrimCops();

    // ---- queries ----
    // Cops in use: the owned vehicles plus the requests that have no vehicle yet.
    int32_t CopsInUse() const;
    // Whether a helicopter exists (or one is asked for and not yet made).
    bool HelicopterExists() const;
    // Whether the model is the helicopter or based on it.
    static bool IsHelicopterModel(uint32_t model);
    // Horizontal distance from the camera: false up to 280 m, true beyond 340 m; between, true
    // when the direction to the point lies off the camera's forward axis (cosine in [-0.707, 0.8]).
    static bool IsOutOfView(const bVector3& point);
    // The manager's pursuit that is this IPursuit, or null.
    AIPursuit* FindPursuit(const IPursuit* pursuit) const;
    AIPursuit* FindPursuitOfSuspect(const ISimable* suspect) const;
    const Fields& Data() const { return f; }
    Fields& MutableData() { return f; }

    // ---- spawning (AICopSpawning.cpp) ----
    // Queues a request under the queueing limits (lockedOut is passed over when forced); the
    // queued request, or null.
    CopSpawnRequest* QueueRequest(const CopSpawnRequest& request, bool forced);
    // The model of the level of the first pursued suspect, else of a fresh free-roam draw; by the
    // level's vehicle list weighted by counts (helicopters left out); "cop_car_med" otherwise.
    uint32_t ChooseCopModel();
    void SpawnCopForPursuit(AIPursuit* pursuit, uint32_t model);
    void SpawnPatrolCop();
    void ServeRequests();
    // One request; true when it is done (and leaves the list).
    bool ServeRequest(CopSpawnRequest& request);
    bool PlaceSpawnedCop(CopSpawnRequest& request, AIPursuit* pursuit);
    void ServeSupport(AIPursuit* pursuit);
    bool PlaceSupport(AIPursuit* pursuit, PursuitSupportRequest& request, float distance, bool formation);
    // Spots for a new vehicle: a random road spot near a traffic centre; a spot `distance` ahead of
    // (behind, when negative) the suspect on its road; a flank spot beside the suspect.
    static bool FindRandomSpawnSpot(int* segment, int8_t* lane, float* fraction);
    static bool FindSupportSpot(AIPursuit* pursuit, float distance, bVector3* position, bVector3* direction);
    static bool FindFlankSpot(AIPursuit* pursuit, bVector3* position, bVector3* direction);
    // The level record the free-roam draw selects (heat from the career's threat table).
    static bool FreeRoamLevel(AIPursuitLevel* out);

private:
    AICopManager();
    // The suspect leaves the pursuit and its AI forgets it; the manager lets it go and releases it.
    void LetPursuitGo(AIPursuit* pursuit);
    // Vehicles the factory delivered that no request and no list of the manager holds go back.
    void ReturnUnaskedVehicles();

    // Messages.
    void OnUnspawnHeli(const Pellian::Message& m);
    void OnFlushVehicles(const Pellian::Message& m);
    void OnEnterFreeRoam(const Pellian::Message& m);
    void OnSetCopsEnabled(const Pellian::Message& m);
    void OnBreakerStopCops(const Pellian::Message& m);
    void OnForcePursuitStart(const Pellian::Message& m);
    void OnSetCopAutoSpawnMode(const Pellian::Message& m);

    // The pursuit of the suspect (null: one without a suspect), made when none exists.
    AIPursuit* FindOrCreatePursuit(IVehicle* suspect);
    AIPursuit* CreatePursuit();
    // A finished pursuit's cops are sent away, its suspect leaves it, and it is released.
    void ReleasePursuit(AIPursuit* pursuit);
    void FillPostPursuitRecord(AIPursuit* pursuit);
    void RemoveCops(const std::vector<IVehicle*>& vehicles, int32_t reason);
    void RemoveCop(IVehicle* vehicle, int32_t reason);
    // The vehicle leaves every pursuit of the manager; true when one held it.
    bool LeavePursuits(IVehicle* vehicle);
    // The vehicle is no longer the manager's: out of every list, its request dropped; `alive`
    // false for a vehicle being destroyed (it is then not asked anything).
    void ForgetOwned(IVehicle* vehicle, bool alive = true);
    // A counted vehicle is uncounted (carsAlive or helisAlive).
    void Uncount(const IVehicle* vehicle);
    void DropRequestsOf(const IVehicle* vehicle);
    bool HasRequestFor(const IVehicle* vehicle) const;
    bool IsSupportVehicle(const IVehicle* vehicle) const;
    void SendUnspawn(IVehicle* vehicle, int32_t code);

    Fields f;
    bool fServing = false; // ServeRequests runs
};
