#pragma once
// What the rest of the game asks of the vehicle AI's managers: the scripted opponents
// ("encounters") and their cars, the police (cop manager), the traffic manager and route guidance
// (GPS). Reached through Seam<IAISystem>; the methods below are the do-nothing default used while
// the AI is absent: no opponent is found, nothing spawns, no route exists.
#include "game/ai/public/AIInterfaces.h"
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"

#include <cstdint>
#include <string>
#include <vector>

class IPursuit;
class ISimable;
class IVehicle;
struct GpsRoute; // the route guidance's current route, handed to the HUD minimap as it is

// What the player's pursuit looks like now, for the program's pursuit report: its heat and state,
// the police in it, the strategy and road-block support it asked for, the road blocks standing
// ahead of it and the bust/evade bar.
struct PursuitReport {
    float heat = 0.0f;
    float heatCeiling = 0.0f; // the heat the pursuit's steady rise climbs towards
    int state = 0;            // IPursuit::State
    int cops = 0;             // police cars in the pursuit
    int helicopters = 0;      // helicopters in the pursuit
    int strategyKind = 0;     // the support request's strategy entry (0: none)
    int roadBlockKind = 0;    // the support request's road-block entry (0: none)
    int roadBlocks = 0;       // road blocks of this pursuit standing now
    int spikeStrips = 0;      // spike strips in them
    int roadBlockCars = 0;    // police cars in them
    bVector3 roadBlockAt{0.0f, 0.0f, 0.0f}; // the centre of the newest one standing (simulation axes)
    bVector3 roadBlockWay{0.0f, 0.0f, 0.0f}; // the road's direction there, the way the police await the suspect
    static constexpr int kListedRoadBlockCars = 4;
    IVehicle* roadBlockCar[kListedRoadBlockCars] = {}; // the first police cars of the newest one standing
    int roadBlocksDeployed = 0;
    int copsJoined = 0;
    bool seen = true;         // a cop saw the suspect within the last 7 s
    float meter = 0.0f;       // positive towards an arrest (1), negative towards an escape (-1)
    float cooldownLeft = 0.0f;
    float length = 0.0f;      // seconds the pursuit has lasted
    int copsOut = 0;          // police vehicles the cop manager has out, in the pursuit or not
    int requests = 0;         // the cop manager's spawn requests waiting
    IVehicle* suspect = nullptr;          // the suspect car (the player's)
    bVector3 suspectAt{0.0f, 0.0f, 0.0f}; // the suspect car's position (simulation axes)
    float suspectSpeed = 0.0f;            // m/s
    float closestCop = 100000.0f;         // m from the suspect to its nearest pursuer
    bool helicopterSeen = false;          // a helicopter is in the pursuit: where the first one flies
    bVector3 helicopterAt{0.0f, 0.0f, 0.0f};
    IVehicle* helicopter = nullptr;
    // The police cars in the pursuit, in its order (the first kListedCopCars of them): which
    // vehicle, where it is, how fast it goes and what its AI does (goal and action class names,
    // "" without one).
    struct CopCar {
        uint32_t vehicle = 0; // the simable's handle, as the car's other lines name it
        bVector3 at{0.0f, 0.0f, 0.0f};
        float speed = 0.0f; // m/s
        const char* goal = "";
        const char* action = "";
    };
    static constexpr int kListedCopCars = 16;
    CopCar copCar[kListedCopCars];
    int listedCopCars = 0;
    // The lowest of all the police cars the cop manager has out (in the pursuit or not, road-block
    // cars waiting to be placed among them): which one, its height and whether it is switched on.
    bool lowestCopSeen = false;
    uint32_t lowestCop = 0;
    float lowestCopY = 0.0f;
    bool lowestCopActive = false;
};

// What the traffic manager holds now, for the program's traffic lines: the traffic cars out, what
// it may have, and what it has placed and taken away since it was made.
struct TrafficReport {
    int live = 0;           // traffic cars on the road now
    int requests = 0;       // cars asked for and not yet placed
    int budget = 0;         // most cars (live plus asked for) allowed now
    float density = 0.0f;   // the density factor, 0 to 1
    bool onHighway = false; // the player stands in a highway zone
    int patterns = 0;       // highway patterns riding now
    uint32_t pattern = 0;   // the traffic pattern in use (its collection key)
    unsigned placed = 0, removed = 0;
    int police = 0; // police vehicles the cop manager has in use now (none without a cop manager)
};

// One police vehicle the cop manager has out, for the program's police lines: which vehicle (its
// simable's handle), how fast it goes, whether it is the helicopter, whether a pursuit holds it
// (and whether that pursuit's suspect is the player's car) and what its AI does (goal and action
// class names, "" without one).
struct PoliceCarView {
    uint32_t vehicle = 0;
    float speed = 0.0f; // m/s
    bool helicopter = false;
    bool inPursuit = false;
    bool chasesPlayer = false;
    const char* goal = "";
    const char* action = "";
};

// What the police radio reads of a road block standing across the road: where it stands, the
// cops damaged and destroyed at it, its cars (their simulation handles, where each stands and the
// car itself, in the same order) and their count, and whether it serves the pursuit asked of.
struct RoadBlockRadioView {
    const void* identity = nullptr; // the same for one road block while it stands
    bVector3 position{0.0f, 0.0f, 0.0f};
    int copsDamaged = 0;
    int copsDestroyed = 0;
    int vehicleCount = 0;
    std::vector<uint32_t> vehicles;
    std::vector<bVector3> vehiclePositions;
    std::vector<IVehicle*> cars;
    bool ofPursuit = false; // the block was put up for the pursuit asked of
};

class IAISystem {
public:
    static constexpr const char* kSubsystem = "vehicle AI";
    virtual ~IAISystem() = default;

    // The AI vehicle registry: a vehicle joins when it is made and leaves when it is destroyed
    // (which also clears the AI records that point at it); after a teleport the AI drops what it
    // recorded about the vehicle.
    virtual void AddVehicle(ISimable* vehicle) { (void)vehicle; }
    virtual void RemoveVehicle(ISimable* vehicle) { (void)vehicle; }
    virtual void ForgetVehicleRecords(ISimable* vehicle) { (void)vehicle; }

    // ---- per tick ----
    // Every AI target copies its target's position and velocity and recomputes distance and direction.
    virtual void RefreshTargets() {}

    // ---- the cop manager ----
    // Whether the cop manager exists, and its pursuit timer, pursuit start and engaged pursuit.
    virtual bool HasCopManager() { return false; }
    virtual void SetPursuitTimer(bool on) { (void)on; }
    virtual void StartPursuitAtHeat(int heat) { (void)heat; }
    virtual bool HasEngagedPursuit() { return false; }
    // Whether the cop manager lets new pursuits start.
    virtual void SetAllowNewPursuits(bool allow) { (void)allow; }

    // ---- encounters ----
    // Whether the encounter manager exists, and the name of the active encounter that drives the
    // vehicle (null when none does).
    virtual bool HasEncounterManager() { return false; }
    virtual const char* GetEncounterName(IVehicle* vehicle) { (void)vehicle; return nullptr; }
    // Queues a spawn request; false without a local player car.
    virtual bool SpawnEncounter(const char* name, uint32_t goalKey, uint32_t driver, uint32_t carKey,
                                const bVector3& position, const bVector3& direction, ISimable* target, bool spawnNow)
    {
        (void)name, (void)goalKey, (void)driver, (void)carKey, (void)position, (void)direction, (void)target,
            (void)spawnNow;
        return false;
    }
    virtual void SetRacerGoal(uint32_t opponentKey, uint32_t goalKey) { (void)opponentKey, (void)goalKey; }
    virtual void SetTargetMarker(uint32_t opponentKey, const bVector3& position) { (void)opponentKey, (void)position; }
    virtual void DespawnRacer(uint32_t opponentKey, int flag) { (void)opponentKey, (void)flag; }
    // The spawned encounter's vehicle, or null.
    virtual IVehicle* FindRacer(uint32_t opponentKey) { (void)opponentKey; return nullptr; }
    virtual void ClearWaypoints(uint32_t opponentKey) { (void)opponentKey; }
    virtual void AddWaypoint(uint32_t opponentKey, const bVector3& position) { (void)opponentKey, (void)position; }
    virtual void SetTargetVehicle(uint32_t encounterKey, ISimable* target) { (void)encounterKey, (void)target; }
    virtual void SetTargetEncounter(uint32_t encounterKey, uint32_t targetEncounterKey)
    {
        (void)encounterKey, (void)targetEncounterKey;
    }

    // ---- the police ----
    virtual void ReleasePursuit(IPursuit* pursuit) { (void)pursuit; }
    virtual void SpawnCop(uint32_t vehicleKey, uint32_t spawnFlags, const bVector3& position, const bVector3& direction,
                          const bVector3& zero, uint32_t value, bool flag, float number)
    {
        (void)vehicleKey, (void)spawnFlags, (void)position, (void)direction, (void)zero, (void)value, (void)flag,
            (void)number;
    }
    virtual bool IsScriptedSpawnOnly() { return false; }
    virtual void LockoutNonScriptedCops(bool lockout) { (void)lockout; }
    virtual void ForcePursuitEnd() {}
    virtual void CancelBusts() {}
    // Sets the pursued-vehicle value of every entry of the cop manager's pursuit list to 0.
    virtual void ResetPursuitValues() {}
    virtual void RequestRoadblock(ISimable* target, uint32_t roadblockKey, bool playerBlock)
    {
        (void)target, (void)roadblockKey, (void)playerBlock;
    }

    // ---- traffic and route guidance ----
    virtual void SetTrafficPattern(uint32_t patternKey) { (void)patternKey; }
    virtual void SetHighwayCount(uint32_t count) { (void)count; }
    // The traffic manager loads the pattern with a number; places `count` traffic cars ahead of
    // `around`, spread evenly from `nearest` to `farthest` along the road.
    virtual void SetTrafficPatternNumber(int number) { (void)number; }
    virtual void PlaceTrafficAhead(ISimable* around, int count, float nearest, float farthest)
    {
        (void)around, (void)count, (void)nearest, (void)farthest;
    }
    // Where the traffic car nearest `from` stands (simulation axes) of those within `range` metres
    // that lie ahead along `way` (its ground components: x and z); false when none does.
    virtual bool NearestTrafficAhead(const bVector3& from, const bVector3& way, float range, bVector3* at)
    {
        (void)from, (void)way, (void)range, (void)at;
        return false;
    }
    // Asks the traffic manager for one ordinary traffic car on the road at `at` (simulation axes), in
    // the lane nearest it, facing `way`: a driven run's tooling puts cars where the run is to meet
    // them. False when none is asked for (no road there, no model free, the budget spent).
    virtual bool RequestTrafficAt(const bVector3& at, const bVector3& way)
    {
        (void)at, (void)way;
        return false;
    }
    // Every traffic car within `range` metres of `from` on the ground (x and z), where it stands and
    // how it moves (simulation axes), in the traffic manager's order, in place of what `out` held;
    // none without one.
    struct TrafficCarView {
        bVector3 position{0.0f, 0.0f, 0.0f};
        bVector3 velocity{0.0f, 0.0f, 0.0f};
    };
    virtual void TrafficCarsNear(const bVector3& from, float range, std::vector<TrafficCarView>* out)
    {
        (void)from, (void)range;
        out->clear();
    }
    // The player's route guidance: whether it exists, turning its route off, and routing it to a
    // position (`radius` around it) with neither flag set.
    virtual bool HasGps() { return false; }
    // Whether the route guidance is guiding the player now (it is not switched off).
    virtual bool IsGpsEngaged() { return false; }
    virtual void TurnOffGps() {}
    virtual void NavigateGpsTo(const bVector3& position, float radius) { (void)position, (void)radius; }
    // Routes it to a fixed position with the guidance's flags (as for an object below). False when
    // guidance could not plan a route (it is then off) or there is no guidance or no player car.
    virtual bool EngageGpsToPoint(const bVector3& position, float maxDistance, bool isRetry, bool persistent)
    {
        (void)position, (void)maxDistance, (void)isRetry, (void)persistent;
        return false;
    }
    // Routes it to an object and keeps following the object as it moves (re-planned once it has
    // moved far from where the route was planned, shown directly while it is near). `maxDistance`
    // is how far the player may stray from the route before guidance is lost (below 0.1: 150);
    // `isRetry` keeps the count of re-engagements after losses instead of starting it again;
    // `persistent` re-engages after every loss, without the usual limit. False when guidance could
    // not plan a route (it keeps trying) or there is no guidance, no object or no player car.
    virtual bool EngageGpsToObject(ISimable* object, float maxDistance, bool isRetry, bool persistent)
    {
        (void)object, (void)maxDistance, (void)isRetry, (void)persistent;
        return false;
    }
    // The current route, or null when route guidance has none.
    virtual const GpsRoute* GetRoute() { return nullptr; }

    // The pursuit whose suspect is the player's car; false when none runs.
    virtual bool GetPlayerPursuit(PursuitReport* out) { (void)out; return false; }
    // The traffic manager's figures; false without one.
    virtual bool GetTrafficReport(TrafficReport* out) { (void)out; return false; }
    // The police vehicles the cop manager has out now, in its order (none without a cop manager).
    virtual void GetPoliceCars(std::vector<PoliceCarView>* out) { out->clear(); }
    // The road block the police radio talks of: the one `pursuit` set up (when not null), or
    // else the first road block still standing; false when there is none.
    virtual bool GetRadioRoadBlock(const IPursuit* pursuit, RoadBlockRadioView* out)
    {
        (void)pursuit, (void)out;
        return false;
    }
    // Where the first local player's car is (simulation axes) and its speed in m/s; false without
    // one.
    virtual bool GetPlayerCar(bVector3* position, float* speed)
    {
        (void)position, (void)speed;
        return false;
    }

    // One line on what the AI did during the run, for the program's closing report ("" for none).
    virtual std::string DescribeRun() { return std::string(); }
};
