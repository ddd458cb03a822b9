#pragma once
// AIPursuit: one police pursuit of one suspect vehicle. The simulation activity (class name
// "AIPursuit", made by the activity factory; the cop manager creates it) owns the list of
// pursuing police vehicles, the suspect's target, the heat with its level records, the current
// formation, the link to its road block, the support request the cop manager serves, the
// bust/evade meter and the pursuit's statistics. Each tick it decides whether the suspect is seen,
// whether backup is due, which formation the cops fly, whether the pursuit goes into cooldown,
// ends with an escape, ends with an arrest or is called off, and tells gameplay, speech and the
// front end by typed messages. The police cars take its orders through IPursuitAI.
//
// Every live pursuit is in the global pursuit list (at most 8); a ninth is refused (Create answers
// null and says why). Main simulation thread only.
//
// The work is spread over three files: AIPursuit.cpp (life, heat and level, joins and leaves, the
// update), AIPursuitMeter.cpp (the meter's results, statistics and cost to the state) and
// AIPursuitFormation.cpp (choosing and flying formations).
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/ai/PursuitMeter.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimActivity.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class AIFormation;
class AITarget;
class IVehicle;

// The keys of the support record's tables (the record's layout holds one float at offset 0: the
// pursuit length before any support or helicopter is sent).
namespace AIPursuitSupportKeys {
constexpr uint32_t kStrategyTable = 0xEBD53935u;  // array of PursuitStrategyEntry (20 bytes)
constexpr uint32_t kRoadBlockTable = 0xA73C3512u; // array of PursuitRoadBlockEntry (16 bytes)
constexpr uint32_t kHeliTable = 0x3C6DBCB3u;      // array of int32 kinds; kind 2 lets the helicopter swoop
constexpr uint16_t kMinimumLength = 0;            // layout offset of the minimum pursuit length
} // namespace AIPursuitSupportKeys

// One entry of the support record's strategy table as stored: kinds 5, 6 and 7 send formation
// cars. The entry may be chosen once the pursuit has lasted minLength, with `chance` percent.
struct PursuitStrategyEntry {
    int32_t kind = 0;
    int32_t weight = 0;
    float duration = 0.0f;
    int32_t chance = 0; // percent
    float minLength = 0.0f;
};
static_assert(sizeof(PursuitStrategyEntry) == 20, "strategy entries are 20 bytes in the record");

// One entry of the support record's road-block table as stored: kinds 1 to 4 send road-block
// support (4: the cars of a static road block).
struct PursuitRoadBlockEntry {
    int32_t kind = 0;
    int32_t weight = 0;
    float duration = 0.0f;
    uint32_t extra = 0;
};
static_assert(sizeof(PursuitRoadBlockEntry) == 16, "road-block entries are 16 bytes in the record");

// The support request the cop manager serves (the pursuit's strategy): its timer, the chosen
// road-block and strategy entries (null for none; they point into the bound support record), its
// state, the support vehicles that serve it and two flags.
struct PursuitSupportRequest {
    enum State : int32_t { Active = 0, Waiting = 1, Idle = 2 };
    float timer = 0.0f;
    const void* roadBlockEntry = nullptr; // a PursuitRoadBlockEntry
    const void* strategyEntry = nullptr;  // a PursuitStrategyEntry
    State state = Idle;
    std::vector<IVehicle*> vehicles;
    bool vehiclesOrdered = false;
    bool allPresent = false;

    // Copies of the chosen entries (false when none is chosen).
    bool GetRoadBlockEntry(PursuitRoadBlockEntry* out) const;
    bool GetStrategyEntry(PursuitStrategyEntry* out) const;
    // The kind of the chosen entry; 0 when none is chosen.
    int32_t RoadBlockKind() const;
    int32_t StrategyKind() const;
};

class AIPursuit final : public Sim::Activity, public IPursuit, public IThreatTracker {
public:
    static constexpr const char* kClassName = "AIPursuit";
    static constexpr int32_t kTaskPhase = 14;
    static constexpr float kTaskRate = 1.0f;
    static constexpr int32_t kMaxPursuits = 8;
    static constexpr size_t kReservedPursuers = 30;
    static constexpr int32_t kCopKinds = 5;

    // Cop kinds by vehicle name, for the bounty multipliers (x1, x1.1, x1.2, x1.3, x1.4).
    static const char* const kCopKindNames[kCopKinds];

    // Everything the pursuit keeps, with its start values. Tests and the cop manager read it.
    struct Fields {
        int32_t task = 0;
        std::vector<IVehicle*> pursuers;
        IVehicle* roadBlockCop = nullptr;
        float roadBlockDistance = 0.0f;
        AIRoadBlock* roadBlock = nullptr;
        std::vector<std::pair<uint32_t, int32_t>> typeCounts; // {vehicle attribute key, count}
        float startHeat = 0.0f, heat = 0.0f, maxHeat = 0.0f;
        bool heatFixed = false;
        float heatRisePeriod = 0.0f, heatRiseFraction = 0.0f, heatRiseRate = 0.0f;
        bool countsStats = false;
        float formationReady = 0.0f;
        float attackTime = -1.0f;
        float pursuitLength = 0.0f;
        bool surrounding = false;
        float escalateAfter = 0.0f;
        bool heatMayRise = true;
        float missionDelay = 1.0f;
        int32_t formationPicks = 0;
        int32_t formationIndex = 0;
        float formationTimer = 0.0f;
        float supportTimer = 0.0f, spawnTimer = 0.0f, heliTimer = 10.0f;
        bool inCooldown = false;
        bool heliWanted = false;
        int32_t radioStart = 0;
        bool over = false;
        bool callOffStarted = false;
        float finalMeter = 0.0f;
        bool endHandled = false;
        float comboTimer = 0.0f;
        int32_t comboCount = 1;
        uint32_t lastCopKind = 0;
        int32_t lastBounty = 0, bounty = 0;
        int32_t copsInRange = 0;
        bool seen = true;
        bVector3 lastSeen{0.0f, 0.0f, 0.0f};
        float hiddenTime = 0.0f;
        float unseenTime = -5.0f;
        int32_t copsJoined = 0;
        int32_t copsDestroyed = 0, heavySuvsDestroyed = 0;
        int32_t wave = 0, waveThreshold = 0, waveUsed = 0;
        int32_t helisJoined = 0;
        int32_t roadBlocksDodged = 0, roadBlocksDeployed = 0;
        int32_t copsDamaged = 0, heavySuvsDamaged = 0;
        int32_t stillWanted = 0;
        int32_t trafficCarsHit = 0;
        int32_t spikeStripsDodged = 0;
        int32_t costTotal = 0, costCount = 0;
        int32_t propsDeployed = 0;
        int32_t carsJoined = 0, supportJoined = 0, supportActive = 0;
        bool roadBlockDue = false;
        PursuitSupportRequest strategy;
        float requestTimer = 10.0f;
        bool requestBlocked = false;
        State state = Pursuing;
        float backupTimer = 0.0f;
        float closestDistance = 100000.0f;
        int32_t roadBlockCopsAdded = 0;
        float bustedTime = 0.0f;
        bool bustedToNIS = false; // the arrest went to the cinematic port (once)
        PursuitMeter meter;
        uint32_t copKinds[kCopKinds] = {};
        bool suspectSpiked = false;
    };

    // A new pursuit through the activity factory's path: null, with a diagnostic, when eight
    // pursuits live already or the activity table is full.
    static AIPursuit* Create();
    ~AIPursuit() override;

    // ---- the activity ----
    // Its own task runs the update (while the target is valid); other tasks answer false.
    bool OnTask(int32_t task, float dt) override;
    // A suspect (it has IPerpetrator) or a police vehicle (IPursuitAI) joins; see the file.
    void OnAttached(IAttachable* other) override;
    void OnDetached(IAttachable* other) override;

    // ---- IPursuit ----
    bool IsActive() const override { return !f.over; }
    bool IsRunByAI() const override { return true; }
    int32_t GetFormationIndex() const override { return f.formationIndex; }
    int32_t GetCopsDestroyed() const override { return f.copsDestroyed; }
    int32_t GetPursuerCount() const override { return int32_t(f.pursuers.size()); }
    IVehicle* GetPursuer(int32_t index) const override
    {
        return index >= 0 && size_t(index) < f.pursuers.size() ? f.pursuers[size_t(index)] : nullptr;
    }
    void EndPursuit() override;
    float GetMeasure() const override { return f.pursuitLength; }
    ISimable* GetTarget() const override;
    bool IsSurrounding() const override { return f.surrounding; }
    State GetState() const override { return f.state; }
    float GetHeat() const override { return f.heat; }
    bool IsPlayerSuspect() const override;
    bool IsAttacking() const override { return f.attackTime >= 0.0f; }
    bool IsSuspectSeen() const override { return f.seen; }
    float GetClosestCopDistance() const override { return f.closestDistance; }
    IThreatTracker* GetThreatTracker() override { return this; }
    // IThreatTracker: a mission fixes the threat, which is the pursuit's heat.
    void SetFixedThreat(float level) override { SetHeat(level); }
    float GetMeterCooldown() const override { return f.meter.cooldownProgress; }
    bool IsMeterBusted() const override { return f.meter.IsHeld(); }
    float GetMeterConfirmTime() const override { return f.meter.confirmTime; }
    bool IsInCooldown() const override { return f.state == Cooldown; }
    float GetMeterValue() const override;
    float GetCooldownTimeLeft() const override;
    float GetCooldownLength() const override;
    int32_t CostToState() const override;
    Statistics GetStatistics() const override;
    int32_t* BountyCounter() override { return &f.bounty; }
    bool GetSightRanges(float* nearRange, float* farRange) const override;
    const Attrib::Instance* GetLevelRecord() const override { return fLevel.IsBound() ? &fLevel : nullptr; }
    float GetReactionDelay() const override { return fLevel.ReactionDelay(); }
    float GetPullOverShare() const override { return fLevel.PullOverShare(); }
    void AddCostToState(int32_t cost) override;
    void CountCopDamaged(ISimable* cop) override;
    void CountTrafficHit() override { ++f.trafficCarsHit; }

    // ---- heat and level ----
    // From outside (a mission's threat): the heat is fixed at `level` from now on.
    void SetHeat(float level);
    // Sets the heat (capped at the ceiling while it may rise); a new integer part reloads the level.
    void ApplyHeat(float heat);
    const AIPursuitLevel& GetLevel() const { return fLevel; }
    const Attrib::Instance& GetSupport() const { return fSupport; }

    // ---- joining and leaving ----
    // A vehicle joins from outside (road blocks, the cop manager); the attach's result.
    bool AddCop(IVehicle* vehicle);
    // After a vehicle's tyre burst: the three cars of the road block nearest the suspect that do
    // not chase yet join (once).
    void AddRoadBlockCops() override;
    void SetRoadBlock(AIRoadBlock* roadBlock);
    // The road blocks' tallies grow: blocks deployed, props placed, blocks dodged, spike strips
    // dodged.
    void AddRoadBlockTallies(int32_t deployed, int32_t props, int32_t dodged, int32_t spikeStrips)
    {
        f.roadBlocksDeployed += deployed;
        f.propsDeployed += props;
        f.roadBlocksDodged += dodged;
        f.spikeStripsDodged += spikeStrips;
    }
    // Adds `delta` to the count of the kind (vehicle attribute key) in typeCounts.
    void CountKind(uint32_t kind, int32_t delta);
    // The support request ends: its vehicles lose their support goal, the request goes idle.
    void EndSupportRequest();

    // ---- support and reinforcements (AIPursuitRequests.cpp) ----
    // The support request the cop manager is to serve now, or null (asked at each of its updates).
    PursuitSupportRequest* GetSupportRequest();
    // The vehicle attribute collection (key) to spawn next for this pursuit; 0 for none. The
    // helicopter is the key of "cop_hel_fed_01".
    uint32_t GetSpawnKind();
    // Sends at most `n` cars of the kind (vehicle attribute key) away.
    void DismissKind(uint32_t kind, int32_t n);
    // Sends surplus cars of an over-represented kind away, and support vehicles of a road-block
    // request while the suspect is unseen; run by the update.
    void BalanceKinds();
    // The road-block-or-spikes query: the number of cars of the road block the cop manager is to
    // ask for (4), or 0. Draws the answer of the next query.
    int32_t ChooseRoadBlockOrSpikes();
    // The support record's pursuit length before any support or helicopter (0 without one).
    float SupportMinimumLength() const;
    // Whether the kind (vehicle attribute key) is the helicopter "cop_hel_fed_01" or based on it.
    static bool IsHelicopterKind(uint32_t kind);
    // The key of "cop_hel_fed_01".
    static uint32_t HelicopterKind();
    // The kinds wanted now, {vehicle attribute key, wanted count}, by the level's kind table and
    // the cap on cars (see AIPursuitRequests.cpp); kinds that get 0 are left out.
    std::vector<std::pair<uint32_t, int32_t>> WantedKinds() const;
    // The cap on wanted cars that are no helicopters.
    int32_t WantedCap() const;

    // ---- queries ----
    // True when the cop manager may end and delete the pursuit.
    bool IsFinished() const;
    // True when the level's chance beats a uniform draw (a joiner then rams head on).
    bool RollLevelChance() const;
    const Fields& Data() const { return f; }
    // The fields for writing: the cop manager serving a request, and tests that put a pursuit
    // straight into a state.
    Fields& MutableData() { return f; }
    const AITarget* GetAITarget() const { return fTarget.get(); }
    AIFormation* GetFormation() const { return fFormation.get(); }

    // ---- the meter, statistics and cost (AIPursuitMeter.cpp) ----
    // A pursuer left destroyed: the bounty, the combo and the statistics.
    void OnCopDestroyed(IVehicle* cop);
    // The suspect damaged a pursuer.
    void OnCopDamaged(IVehicle* cop);
    // "cops_in_pursuit" and "helis_in_pursuit", after every join and leave.
    void ReportLiveCounts();

    // ---- formations (AIPursuitFormation.cpp) ----
    // Replaces the formation by the class of formationIndex (none outside 0-12).
    void SetFormation();
    // Assigns the cars to the formation's slots, spreads the rest, surrounds a slow suspect and
    // starts and ends attacks; run first in every update.
    void UpdateFormation(float dt);

private:
    AIPursuit();
    void Update(float dt);
    void LoadLevel();
    // Runs the meter and acts on its results.
    void RunMeter(float dt);

    Fields f;
    std::unique_ptr<AITarget> fTarget;
    std::unique_ptr<AIFormation> fFormation;
    AIPursuitLevel fLevel;
    Attrib::Instance fSupport;
    Attrib::Instance fEscalation;
    Attrib::Instance fEventSettings;
};
