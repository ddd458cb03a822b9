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
#include "game/ai/AIInterfaces.h"
#include "game/ai/AIPursuitLevel.h"
#include "game/ai/PursuitMeter.h"
#include "game/core/math/bVector.h"
#include "game/engine/sim/SimActivity.h"

#include <cstdint>
#include <memory>
#include <vector>

class AIFormation;
class AITarget;
class IVehicle;

// The support request the cop manager serves (the pursuit's strategy): its timer, the chosen
// road-block and strategy entries (null for none), its state, the support vehicles that serve it
// and two flags.
struct PursuitSupportRequest {
    enum State : int32_t { Active = 0, Waiting = 1, Idle = 2 };
    float timer = 0.0f;
    const void* roadBlockEntry = nullptr;
    const void* strategyEntry = nullptr;
    State state = Idle;
    std::vector<IVehicle*> vehicles;
    bool vehiclesOrdered = false;
    bool allPresent = false;
};

class AIPursuit final : public Sim::Activity, public IPursuit {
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
    void EndPursuit() override;
    float GetMeasure() const override { return f.pursuitLength; }
    ISimable* GetTarget() const override;
    bool IsSurrounding() const override { return f.surrounding; }
    State GetState() const override { return f.state; }
    float GetHeat() const override { return f.heat; }
    bool IsPlayerSuspect() const override;
    bool IsAttacking() const override { return f.attackTime >= 0.0f; }
    bool IsSuspectSeen() const override { return f.seen; }
    float GetMeterCooldown() const override { return f.meter.cooldownProgress; }
    bool IsMeterBusted() const override { return f.meter.IsHeld(); }
    float GetMeterConfirmTime() const override { return f.meter.confirmTime; }
    bool IsInCooldown() const override { return f.state == Cooldown; }
    float GetMeterValue() const override;
    float GetCooldownTimeLeft() const override;
    float GetCooldownLength() const override;
    int32_t CostToState() const override;
    Statistics GetStatistics() const override;
    bool GetSightRanges(float* nearRange, float* farRange) const override;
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
    // After a vehicle's tyre burst: up to three cars of the road block join (once).
    void AddRoadBlockCops();
    void SetRoadBlock(AIRoadBlock* roadBlock);
    // Adds `delta` to the count of the kind (vehicle attribute key) in typeCounts.
    void CountKind(uint32_t kind, int32_t delta);
    // The support request ends: its vehicles lose their support goal, the request goes idle.
    void EndSupportRequest();

    // ---- queries ----
    // True when the cop manager may end and delete the pursuit.
    bool IsFinished() const;
    // True when the level's chance beats a uniform draw (a joiner then rams head on).
    bool RollLevelChance() const;
    const Fields& Data() const { return f; }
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
