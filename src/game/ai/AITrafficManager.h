#pragma once
// AITrafficManager: the one simulation activity (class name "AITrafficManager", made by the
// activity factory) that fills the roads with civilian traffic and takes it away again. It borrows
// traffic cars from the vehicle factory through its dealer, keeps the list of every traffic car it
// owns, decides each tick how many cars the world may hold, picks the car models from the traffic
// pattern of the player's surroundings, finds spawn places through the road-network survey (in the
// city) or through highway patterns (on a highway), places the borrowed cars on the road and
// returns cars that are far from the player.
//
// Every spawn request goes through one queue, served by the spawn task, which places at most one
// car per tick. While it lives the manager is the ITrafficMgr instance and the vehicle cache named
// "AITrafficManager". The work is split over two files: AITrafficManager.cpp (life, the update,
// removal, density, budget, pattern choice, requests and their service, flush) and
// AITrafficHighway.cpp (highway sequences, highway patterns, placeholders, highway single cars).
// Main simulation thread only.
#include "game/ai/public/AIInterfaces.h"
#include "game/core/UCrc32.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/PellianMessage.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/engine/sim/SimActivity.h"
#include "game/world/VehicleDealer.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class AISurveyManager;
class AISurveyor;
class ITrafficPattern;
class IVehicle;
class WRoadNav;

// The keys and figures the manager works with.
namespace AITrafficKeys {
// Attribute classes and their entries.
constexpr uint32_t kPatternClass = 0x20D08342u;       // traffic-pattern
constexpr uint32_t kVehicles = 0x94E3C795u;           // "Vehicles": TrafficPatternRecord array
constexpr uint32_t kSequenceClass = 0x86677A3Cu;      // highway-sequence
constexpr uint32_t kDifficulty = 0x42184554u;         // "difficulty": int
constexpr uint32_t kSequence = 0x2AA47288u;           // "sequence": references to highway_pattern
constexpr uint32_t kHighwayPatternClass = 0x940DB82Bu; // highway_pattern
constexpr uint32_t kCarData = 0x65FE715Au;            // HighwayPatternCarData array
// Ports.
constexpr uint32_t kPortVehicleCache = UCrc32::Constant("VehicleCache");
constexpr uint32_t kPortAIAction = UCrc32::Constant("AIAction");
// World zones.
constexpr int32_t kZoneTrafficPattern = 9;
constexpr int32_t kZoneHighway = 15;
} // namespace AITrafficKeys

// One record of a traffic pattern's "Vehicles" array: words 2, 4 and 5 are read.
struct TrafficPatternRecord {
    uint32_t word0;
    uint32_t model;    // vehicle collection
    uint32_t word2;
    float interval;    // seconds between two cars of the entry
    uint32_t maxCars;  // most cars of the model at once
};
static_assert(sizeof(TrafficPatternRecord) == 20);

// One record of a highway_pattern's car-data array (7 words).
struct HighwayPatternCarData {
    int32_t slot;
    int32_t lane;
    int32_t word2;
    uint32_t model;
    int32_t word4;
    int32_t laneRequest;
    float speed;
};
static_assert(sizeof(HighwayPatternCarData) == 28);

// A car asked for and not yet placed.
struct TrafficSpawnRequest {
    uint32_t model = 0;               // vehicle collection to spawn
    int32_t ticket = 0;               // the dealer's order serial; 0 until the dealer was asked
    ITrafficPattern* source = nullptr; // highway pattern of the car, or null
    int32_t lane = 0;                 // pattern cars only
    int32_t slotIndex = 0;
    float speed = 0.0f;
    uint32_t orderFlags = 0;          // added to the dealer order: 0, 0x2000 or 384
    uint32_t flags = 0;               // bit 0 close placing allowed, bit 1 always, bits 2-3 lane request
    std::unique_ptr<WRoadNav> nav;    // the spawn place (city cars), or null
};

// A car of a highway pattern waiting for the player to come near its slot.
struct AIVehiclePlaceholder {
    ITrafficPattern* pattern = nullptr;
    int32_t slotIndex = 0;
    int32_t lane = 0;
    uint32_t model = 0;
    int32_t laneRequest = 0; // 0, 1 or 2
    float speed = 0.0f;
};

class AITrafficManager final : public Sim::Activity,
                               public ITrafficMgr,
                               public IVehicleCache,
                               public VehicleDealer {
public:
    static constexpr const char* kClassName = "AITrafficManager";
    static constexpr int32_t kTaskPhase = 12;
    static constexpr int32_t kMaxBudget = 20;
    static constexpr int32_t kSlowBudget = 8;
    static constexpr int32_t kPatternEntries = 10;
    static constexpr size_t kMaxPlaceholders = 51;
    static constexpr int32_t kDriverClassTraffic = 1;

    // The road under the player as the highway step sees it: a navigator in pattern mode placed at
    // the player along his velocity, the lanes in his direction of motion, and segment flag bit 0.
    struct HighwayRoad {
        bool valid = false;
        int lanes = 0;
        bool singleCarSegment = false;
    };
    // Replaceable parts (tests and tools; all empty in the game): the surveyor asked for city and
    // single highway cars, the maker of a highway pattern at the player's place (null: none made),
    // and the probe of the road under the player.
    struct Hooks {
        AISurveyor* surveyor = nullptr;
        std::function<ITrafficPattern*(const bVector3& position, const bVector3& heading)> makePattern;
        std::function<HighwayRoad(const bVector3& position, const bVector3& velocity)> probeRoad;
    };

    struct Fields {
        int32_t mainTask = 0, patternTask = 0, spawnTask = 0;
        std::vector<IVehicle*> vehicles;
        int32_t spawnBudget = kMaxBudget;
        std::vector<std::pair<uint32_t, uint32_t>> patternTable; // {name hash, collection key}
        std::list<ITrafficPattern*> patterns;
        std::list<std::unique_ptr<TrafficSpawnRequest>> requests;
        std::list<AIVehiclePlaceholder> placeholders;
        std::list<uint32_t> sequence;
        uint32_t sequenceKey = 0;
        int32_t lastDifficulty = 0;
        uint32_t pattern = 0; // collection key of the traffic pattern in use
        AISurveyManager* surveyManager = nullptr;
        bool onHighway = false;
        float density = 1.0f;
        float spawnTimers[kPatternEntries] = {};
        float patternDelay = 0.0f;
        float reverseSpawnDelay = 0.0f;
        float citySpeed = 0.0f, sameWaySpeed = 0.0f, oncomingSpeed = 0.0f;
        bool wrongWay = false;
        uint32_t flushHandler = 0;
        // The object of each owned car, so that a car whose interfaces are gone when it lets go (a
        // car being destroyed) is still found.
        std::vector<std::pair<IVehicle*, const UCOM::Object*>> owners;
        // What the manager did since it was made (the run's report): cars placed on the road and
        // cars removed for being far from the player.
        uint32_t carsPlaced = 0, carsRemoved = 0;
    };

    // A new manager through the activity factory's path: null, with a diagnostic, when a manager
    // lives already, the activity table is full or no task is free.
    static AITrafficManager* Create();
    ~AITrafficManager() override;
    // The live manager, or null.
    static AITrafficManager* Get();

    // The global no-traffic switch: while set the update does nothing.
    static bool& NoTrafficSwitch();
    // The global debug switch that makes every place count as a highway.
    static bool& ForceHighwaySwitch();

    // ---- the activity ----
    bool OnTask(int32_t task, float dt) override;
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;

    // ---- the three tasks (tests call them directly) ----
    void Update(float dt);
    void UpdatePatterns(float dt);
    void ServeSpawnRequests();

    // ---- ITrafficMgr ----
    void SpawnTrafficAhead(int count, float nearDistance, float farDistance) override;
    void SetHighwayDifficulty(int difficulty) override;
    void SetHighwaySequence(uint32_t key) override;
    float GetTrafficSpeed(int kind) const override;
    bool GetSpawnQueueFlag() const override;
    // Queues an ordinary traffic car (an order the vehicle factory fills as it comes, not one only
    // the cache may answer) on the road at `position`, in the lane nearest it, facing the travel
    // side of `heading`; false when no road lies there, no model is free or the budget is spent.
    bool SpawnTrafficAt(const bVector3& position, const bVector3& heading);

    // ---- IVehicleCache ----
    const char* GetName() const override { return kClassName; }
    const char* GetCacheName() const { return kClassName; }
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override;
    bool CanReleaseVehicle(IVehicle* vehicle, IVehicleCache* asking) override;
    void OnVehicleRemoved(IVehicle* vehicle) override;
    // Whether the vehicle may be taken from the manager by `requester` (the manager itself, the
    // cop manager's object or anyone else), and the notice that it was taken.
    bool MayTakeVehicle(IVehicle* vehicle, const void* requester);
    void OnVehicleTaken(IVehicle* vehicle);

    // ---- the update's steps ----
    bool RemoveFarVehicle();
    void UpdateWrongWay();
    void UpdateTrafficSpeeds();
    void UpdateDensity();
    void UpdateBudget();
    void TickSpawnTimers(float dt);
    bool SelectPattern(const bVector3& point);
    bool SetPattern(uint32_t key);
    uint32_t ChooseModel(bool randomFallback);
    bool RequestSpawn(uint32_t model, const WRoadNav* nav, ITrafficPattern* source, uint32_t flags,
                      uint32_t orderFlags, int32_t lane, int32_t slotIndex, float speed);
    void SpawnRandomCity();
    void OnFlushVehicles(const Pellian::Message& m);
    void Flush(uint32_t flags);
    // Places a navigator for spawning: options by mode, then at the point along the heading.
    void MakeSpawnNav(WRoadNav& nav, int mode, const bVector3& position, const bVector3& heading) const;

    // ---- highway spawning (AITrafficHighway.cpp) ----
    bool SpawnRandomHighway(int mode, float distance);
    bool SpawnPlaceholder();
    bool UpdateHighwayPatterns(float dt);
    // The next highway_pattern of the sequence (moved to its end); 0 for an empty sequence.
    uint32_t NextSequenceKey();
    bool CreateHighwayPattern(uint32_t key);
    void AddPlaceholder(ITrafficPattern* pattern, uint32_t collection, int index);
    // The lanes of the segment in the direction of motion of `velocity` (the wrong-way rule).
    static int LanesInMotion(int segment, uint8_t direction, const bVector3& velocity);

    // ---- queries ----
    // Traffic cars the count test of ChooseModel sees for the model (0: every one).
    int32_t CountLive(uint32_t model) const;
    int32_t CountRequests(uint32_t model) const;
    AISurveyor* Surveyor() const;
    const Fields& Data() const { return f; }
    Fields& MutableData() { return f; }
    Hooks& MutableHooks() { return fHooks; }

private:
    AITrafficManager();
    void BuildPatternTable();
    // The collection key of the zone name hash in the pattern table, or "default".
    uint32_t LookupPattern(uint32_t nameHash) const;
    // The car leaves its pattern, is deactivated, detached and returned to the dealer.
    void ReturnVehicle(IVehicle* vehicle);
    // Vehicles the factory delivered that no request and no list holds go back at once.
    void ReturnUnaskedVehicles();
    void DropRequest(std::list<std::unique_ptr<TrafficSpawnRequest>>::iterator it);
    // Entry i of the current pattern's "Vehicles" (zeros when absent).
    TrafficPatternRecord Entry(int i) const;
    int32_t EntryCount() const;
    // The pattern drops its placeholders and is released.
    void DropPattern(std::list<ITrafficPattern*>::iterator it);

    Fields f;
    Hooks fHooks;
};
