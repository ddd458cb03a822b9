#pragma once
// The vehicle AI's objects the rest of the game reaches: pursuits and their global list, the threat
// tracker, and the AI interfaces on a car (vehicle AI, human-driver AI, pursuit AI, avoidance,
// input, perpetrator, traffic), each a UCOM interface on the car's object. The vehicle AI's own
// interface is in IVehicleAI.h.
#include "game/ai/public/IVehicleAI.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

namespace Attrib {
class Instance;
}
class AIRoadBlock;
class AITarget;
class IAttachable;
class ISimable;
class IVehicle;
struct WRoadCookie;
class WRoadNav;

// The threat the AI sees in a car: a pursuit tracks it (the pursuit's heat).
class IThreatTracker {
public:
    virtual ~IThreatTracker() = default;
    // Fixes the threat at this level.
    virtual void SetFixedThreat(float level) = 0;
};

// One pursuit as the rest of the game sees it: the suspect's AI, the police cars, the player's
// car, gameplay, the HUD and speech ask these questions. Live pursuits are kept in the global
// pursuit list (list 0, at most 8). The answers here are those of a pursuit that has not started
// (no meter, no level record, nothing counted); AIPursuit (AIPursuit.h) gives the real ones.
class IPursuit {
public:
    // The states a pursuit moves through.
    enum State : int32_t { Pursuing = 0, AwaitingBackup = 1, Cooldown = 2, Busted = 3, Escaped = 4 };

    // What a pursuit reports at its end and for infractions.
    struct Statistics {
        bool active = false;
        int32_t bounty = 0;
        float duration = 0.0f; // the pursuit length, seconds
        int32_t roadBlocksDodged = 0;
        int32_t spikeStripsDodged = 0;
        int32_t copsDeployed = 0; // cops that joined
        int32_t copsDisabled = 0; // cops destroyed
        int32_t costToState = 0;
    };

    virtual ~IPursuit() = default;
    // What the police radio reads of a pursuit the AI itself runs: whether it is one (the radio
    // speaks of no other), the formation its strategy runs and the cops destroyed in it so far.
    virtual bool IsRunByAI() const { return false; }
    virtual int32_t GetFormationIndex() const { return 0; }
    virtual int32_t GetCopsDestroyed() const { return 0; }
    // The cars pursuing, in the order they joined (none for a pursuit the AI does not run).
    virtual int32_t GetPursuerCount() const { return 0; }
    virtual IVehicle* GetPursuer(int32_t index) const { (void)index; return nullptr; }
    // False once the pursuit has been called off, ended or the suspect caught.
    virtual bool IsActive() const = 0;
    // Ends the pursuit and hands it to the cop manager's release.
    virtual void EndPursuit() = 0;
    // The pursuit's measure as the AI keeps it (a player's speed milestones wait while it is 25.0
    // or more); 0 until the AI reports it.
    virtual float GetMeasure() const { return 0.0f; }
    // The car the pursuit chases (null for none), and whether its update has placed the pursuers
    // evenly round that target (the surround flag).
    virtual ISimable* GetTarget() const { return nullptr; }
    virtual bool IsSurrounding() const { return false; }
    virtual State GetState() const { return Pursuing; }
    // The current heat (its integer part is the pursuit level).
    virtual float GetHeat() const { return 0.0f; }
    // Whether the suspect is a player's car.
    virtual bool IsPlayerSuspect() const { return false; }
    // Whether a formation attack runs (car sound and police-radio speech).
    virtual bool IsAttacking() const { return false; }
    // The pursuit as the tracker of its suspect's threat (null: it tracks none), and its one-time
    // recruitment after a tyre burst: up to three cars of its road block join it.
    virtual IThreatTracker* GetThreatTracker() { return nullptr; }
    virtual void AddRoadBlockCops() {}
    // Whether a cop has seen the suspect within the last 7 s.
    virtual bool IsSuspectSeen() const { return true; }
    // The distance (m) from the suspect to its nearest pursuer at the last update.
    virtual float GetClosestCopDistance() const { return 100000.0f; }

    // ---- the meter ----
    // The meter's cooldown value (hiding completes only while it is 0.05 or more), its busted
    // flag and its confirm time (seconds the suspect has been seen again during cooldown).
    virtual float GetMeterCooldown() const { return 1.0f; }
    virtual bool IsMeterBusted() const { return false; }
    virtual float GetMeterConfirmTime() const { return 0.0f; }
    // Whether the pursuit is in its cooldown state (the suspect escaped view).
    virtual bool IsInCooldown() const { return false; }
    // The bust/evade bar: positive towards an arrest (1), negative towards an escape (-1).
    virtual float GetMeterValue() const { return 0.0f; }
    // Cooldown seconds still needed, and the full length of the cooldown bar.
    virtual float GetCooldownTimeLeft() const { return 0.0f; }
    virtual float GetCooldownLength() const { return 0.0f; }
    // What the pursuit has cost the state; its end-of-pursuit statistics.
    virtual int32_t CostToState() const { return 0; }
    virtual Statistics GetStatistics() const { return Statistics{}; }
    // The pursuit's bounty total, which bounty events raise by their points (null when the pursuit
    // keeps none).
    virtual int32_t* BountyCounter() { return nullptr; }

    // ---- values of the level record the police vehicles read ----
    // False when the pursuit has no level record (the cars then use 50 m and 150 m).
    virtual bool GetSightRanges(float* nearRange, float* farRange) const
    {
        (void)nearRange, (void)farRange;
        return false;
    }
    // The current level record itself (an instance of the pursuit level class), for readers of
    // its other fields such as the police radio; null while no level record is bound.
    virtual const Attrib::Instance* GetLevelRecord() const { return nullptr; }
    // The chase's reaction delay (s) and the pull-over share (0-1); 0 without a level record.
    virtual float GetReactionDelay() const { return 0.0f; }
    virtual float GetPullOverShare() const { return 0.0f; }

    // ---- tallies the suspect's collisions feed ----
    // The cost to the state (the total grows by `cost`, the count by one), a police car the
    // suspect damaged (its tallies and the statistic "cops_damaged") and a traffic car it hit.
    virtual void AddCostToState(int32_t cost) { (void)cost; }
    virtual void CountCopDamaged(ISimable* cop) { (void)cop; }
    virtual void CountTrafficHit() {}
};
enum ePursuitList { PURSUIT_ACTIVE = 0 };

using PursuitList = UTL::ListableSet<IPursuit, 8, ePursuitList, 1>;


// The player's car's AI as scripts, events, the race flow, speech and the data layer reach it:
// who drives (the player or the AI), the AI's target point, and what the car's navigators see of
// the player's driving (wrong way along a race route, in the oncoming lane).
class IHumanAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IHumanAI)
    virtual bool IsPlayerDriving() const { return !IsAIDriving(); }
    virtual bool IsAIDriving() const = 0;
    // When the state changes: the goal "AIGoalTraffic" (asTraffic) or "AIGoalRacer" made afresh,
    // and EEnableAIPhysics posted.
    virtual void SetAIDriving(bool on, bool asTraffic) = 0;
    // A point (and a value) the AI aims the player's navigator at.
    virtual void SetAITarget(const bVector3& point, float value) { (void)point, (void)value; }
    virtual const bVector3* GetAITargetPoint() const { return nullptr; }
    virtual float GetAITargetValue() const { return 0.0f; }
    virtual void ClearAITargetValue() {}
    virtual bool IsWrongWay() const { return false; }
    virtual bool IsInOncomingLane() const { return false; }
};

// A police vehicle's pursuit duties and what it knows of its target. The do-nothing answers here
// are those of a vehicle that is no police vehicle; AIVehiclePursuit gives the real ones.
class IPursuitAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IPursuitAI)
    virtual const bVector3& GetPosition() { return Zero(); }
    // ---- duties: cold ones clear the pursuit flag, hot ones set it and switch the lights on ----
    virtual void StartPatrol() {}
    virtual void StartInvestigate(ISimable* object) { (void)object; }
    virtual void StartInvestigateAt(const bVector3& point) { (void)point; }
    virtual void StartRoadBlock() {}
    virtual void StartFlee() {}
    virtual void StartHeadOnRam() {}
    virtual void StartSpeedTrap() {}
    virtual void StartSearch() {}
    virtual void StartRam() {}
    virtual void StartPit() {}
    virtual void StartPullOver() {}
    virtual void StartFollow() {}
    virtual void SetInPursuit(bool on) { (void)on; }
    virtual bool IsInPursuit() const { return false; }
    // Takes over `target` (a valid one other than the vehicle's own), else follows `object`.
    virtual void StartPursuit(const AITarget* target, ISimable* object) { (void)target, (void)object; }
    // Sets the goal named by the pursuit goal key.
    virtual void ApplyPursuitGoal() {}
    // Leaves the pursuit (no longer pursuing, lights off, target state off).
    virtual void Disengage() {}
    // The target's simable while the target is valid, else null.
    virtual ISimable* GetPursuitTarget() { return nullptr; }
    // Puts the support goal back in place; false without one.
    virtual bool ResumeSupportGoal() { return false; }
    // Null while in pursuit, else the pursuit target.
    virtual ISimable* GetInvestigateTarget() { return nullptr; }
    virtual void SetInFormation(bool on) { (void)on; }
    virtual bool IsInFormation() const { return false; }
    virtual void SetInPosition(bool on) { (void)on; }
    virtual bool IsInPosition() const { return false; }
    virtual void SetPursuitGoal(uint32_t goalKey) { (void)goalKey; }
    virtual uint32_t GetPursuitGoal() const { return 0; }
    virtual void SetAttackOffset(const bVector3& offset) { (void)offset; }
    virtual const bVector3& GetAttackOffset() const { return Zero(); }
    virtual void SetStopHold(bool on) { (void)on; }
    virtual bool IsStopHold() const { return false; }
    virtual void SetHitByTarget(bool hit) { (void)hit; }
    virtual bool WasHitByTarget() const { return false; }
    virtual float GetTimeSinceTargetSeen() const { return 99.0f; }
    virtual void ResetTimeSinceTargetSeen() {}
    virtual bool CanSeeTarget(const AITarget& target) { (void)target; return false; }
    // The goal the police car takes while it supports a pursuit (the empty key for none).
    virtual uint32_t GetSupportGoal() const { return 0; }
    virtual void SetSupportGoal(uint32_t goalKey) { (void)goalKey; }
    // The pursuit or a road block found the vehicle close to the suspect (a reset clears it).
    virtual void SetNearTarget() {}
    virtual bool IsNearTarget() const { return false; }

private:
    static const bVector3& Zero()
    {
        static const bVector3 zero{0.0f, 0.0f, 0.0f};
        return zero;
    }
};

// The police's manager (AICopManager) as gameplay, scripts, events, the vehicle AI and the pursuits
// ask it, in its slot order. The manager registers itself while it lives (Instance is null without
// one); the answers here are those of a manager that deploys nothing and holds no pursuit.
class ICopMgr {
public:
    virtual ~ICopMgr() = default;
    // 1-2: the police switch.
    virtual void SetCopsEnabled(bool enabled) { (void)enabled; }
    virtual bool AreCopsEnabled() { return false; }
    // 3: whether new cops may be placed now (police on, new pursuits allowed, no cooldown, no
    // event or cutscene in the way).
    virtual bool CanDeployCops() { return false; }
    // 4: every live pursuit's catch in progress starts over (its meter's bust time goes to 0).
    virtual void PreventBusts() {}
    // 5: the pursuit is over (called off, or a suspect that is no player caught).
    virtual void OnPursuitEnded(IPursuit* pursuit) { (void)pursuit; }
    // 6-7: whether the manager wants police vehicles now; whether spawn requests wait.
    virtual bool WantsCops() { return false; }
    virtual bool HasPendingRequests() { return false; }
    // 8: queues a police vehicle of the vehicle collection `model` (kind 16 patrol, 64 pursuit
    // joiner, 256 road-block cop, 1024 investigator) at position1 facing position2 (zero vectors
    // when not given), with the offset, the placement way (0-5), whether an investigator looks at
    // the player's car, and its start speed (-1 keeps the factory's).
    virtual void SpawnCop(uint32_t model, int32_t kind, const bVector3& position1, const bVector3& position2,
                          const bVector3& offset, int32_t placement, bool investigatePlayer, float speed)
    {
        (void)model, (void)kind, (void)position1, (void)position2, (void)offset, (void)placement,
            (void)investigatePlayer, (void)speed;
    }
    // 9: a pursuit with a live suspect has police vehicles in it.
    virtual bool HasDeployedSupport() { return false; }
    // 10: whether a new pursuit may start.
    virtual bool CanStartPursuit() { return false; }
    // 11: some pursuit's suspect is still alive.
    virtual bool IsPursuitActive() { return false; }
    // 12: on: no new cops for the cooldown (60 s, 10 s in a race's short mode); off: the cooldown
    // ends and new pursuits are allowed.
    virtual void StartCooldown(bool on) { (void)on; }
    // 13: locks the cops not asked for by a script out.
    virtual void SetLockout(bool lockout) { (void)lockout; }
    // 14: whether new pursuits may start.
    virtual void AllowNewPursuits(bool allow) { (void)allow; }
    // 15: the first local player's car is pursued at least at this heat (a pursuit is made when
    // none exists); unless `noSpawn`, a joiner is asked for.
    virtual void ForcePursuit(int32_t heat, bool noSpawn) { (void)heat, (void)noSpawn; }
    // 16: seconds of cooldown left.
    virtual float GetCooldown() { return 0.0f; }
    // 17: the vehicle joins the pursuit of `suspect`; false when there is none.
    virtual bool AddToPursuitOf(IVehicle* vehicle, IVehicle* suspect)
    {
        (void)vehicle, (void)suspect;
        return false;
    }
    // 18: the object leaves every pursuit; true when any held it.
    virtual bool DetachFromPursuits(IAttachable* object)
    {
        (void)object;
        return false;
    }
    // 19: whether the manager is busy (it never is).
    virtual bool IsBusy() { return false; }
    // 20: the active police vehicle nearest to the point within `range`, or null.
    virtual IVehicle* FindNearestCop(const bVector3& point, float range)
    {
        (void)point, (void)range;
        return nullptr;
    }
    // 21: an active police vehicle stands within 20 m of point + 10 x velocity.
    virtual bool IsCopNear(const bVector3& point, const bVector3& velocity)
    {
        (void)point, (void)velocity;
        return false;
    }
    // 22: whether a helicopter was asked for (never).
    virtual bool IsHeliRequested() { return false; }
    // 23: removes one pursuer of `pursuit` far from the suspect whose vehicle class key is `classKey`;
    // false when it removed none.
    virtual bool DismissFarCop(IPursuit* pursuit, uint32_t classKey)
    {
        (void)pursuit, (void)classKey;
        return false;
    }
    // 24: a road block (of the layout collection `collection`, 0 for the manager's choice) is to be
    // built for the pursuit of `suspect`; `flag` marks it as passed already.
    virtual void RequestRoadBlock(IVehicle* suspect, uint32_t collection, bool flag)
    {
        (void)suspect, (void)collection, (void)flag;
    }
    // 25: every pursuit ends now: its cops are sent away, its suspect leaves it.
    virtual void EndAllPursuits() {}

    static ICopMgr* Instance() { return Slot(); }
    // The manager that answers from now on (null: none).
    static void SetInstance(ICopMgr* manager) { Slot() = manager; }

private:
    static ICopMgr*& Slot()
    {
        static ICopMgr* manager = nullptr;
        return manager;
    }
};

class IAvoidableAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IAvoidableAI)
    virtual void SetAvoidable(bool avoidable) = 0;
    // The flag is set, the avoidance radius is above 0 and the vehicle is active.
    virtual bool IsAvoidable() const { return false; }
};

// What the helicopter's flying action last asked of its flight: the way it flies, its flight
// point (the AI's drive-to point) and what that point's height is measured from, the height asked
// and the distance to the followed car that chose it (along the ground while it flies the road,
// in a straight line otherwise).
struct HeliFlight {
    enum Kind : int32_t {
        kNone = 0,
        kRoad,   // above the road ahead of the car's navigator: measured from that road point
        kFollow, // above the point on the car's heading ahead of it: measured from that point
        kSwoop,  // down beside a car that goes slowly: measured from the car
        kExit,   // climbing away: measured from the car
    };
    int32_t kind = kNone;
    bVector3 point{0.0f, 0.0f, 0.0f};
    bVector3 base{0.0f, 0.0f, 0.0f};
    float height = 0.0f;
    float distance = 0.0f;
    // A swoop: the car's speed (m/s) when it began.
    float swoopFromSpeed = 0.0f;
};

// The helicopter AI as the pursuit, its own actions and the helicopter's drawing reach it: where it
// looks, the velocity it follows, the road it flies along, its flight time, and the lift it asks of
// the flight model (the drawing reads the lift and a second value others may set). The do-nothing
// answers are those of an object that is no helicopter AI; AIVehicleHelicopter gives the real ones.
class IAIHelicopter : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IAIHelicopter)
    // A value kept for others (nothing in the AI reads it).
    virtual float GetSpareValue() const { return 0.0f; }
    virtual void SetSpareValue(float value) { (void)value; }
    // The point the helicopter faces.
    virtual void SetLookAtPoint(const bVector3& point) { (void)point; }
    virtual const bVector3& GetLookAtPoint() const { return NoPoint(); }
    // Smooths the velocity of what the helicopter follows: (9 x kept + velocity) x 0.1.
    virtual void TrackVelocity(const bVector3& velocity) { (void)velocity; }
    // Flies `height` metres above the road ahead of `navigator` (its cookie trail, led by the
    // target's speed); `speedHint` is not read; `noVelocity` tracks a zero velocity.
    virtual void FollowRoadAhead(WRoadNav* navigator, float height, float speedHint, bool noVelocity)
    {
        (void)navigator, (void)height, (void)speedHint, (void)noVelocity;
    }
    // Re-seeds the drive-to navigator and plans its route to the point; the planning's result.
    virtual bool PlanRouteTo(const bVector3& point)
    {
        (void)point;
        return false;
    }
    // A flag kept for others (nothing in the AI reads it).
    virtual bool GetMarker() const { return false; }
    virtual void SetMarker(bool on) { (void)on; }
    // Raises the point to 5 m above the highest ground around it; false when no ground was found.
    virtual bool ClampAboveTerrain(bVector3* point)
    {
        (void)point;
        return false;
    }
    // Moves the point's x and z onto the first local player's road (y kept) when one is found.
    virtual void SnapToPlayerRoad(bVector3* point) { (void)point; }
    // Starts the helicopter's flight time again (when its AI is activated or joins a pursuit).
    virtual void ResetFlightTime() {}
    virtual float GetFlightTime() const { return 0.0f; }
    virtual void SetLift(float lift) = 0;
    virtual float GetLift() const = 0;
    virtual void SetExtraValue(float value) = 0;
    virtual float GetExtraValue() const = 0;
    // What the flying action last asked (FollowRoadAhead records its own road flight); false
    // before any.
    virtual void SetFlight(const HeliFlight& flight) { (void)flight; }
    virtual bool GetFlight(HeliFlight* flight) const
    {
        (void)flight;
        return false;
    }

private:
    static const bVector3& NoPoint()
    {
        static const bVector3 zero{0.0f, 0.0f, 0.0f};
        return zero;
    }
};

// A human driver's input: reads the player's action queue into the vehicle's controls once per
// tick (the simulation's sequencer task calls ProcessInput of every listed input player) and can
// be blocked, which disables the queue.
class IInputPlayer : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IInputPlayer)
    // Stores the flag when it changes: a set flag disables the player's action queue, a clear one
    // enables it again.
    virtual void BlockInput(bool block) = 0;
    virtual bool IsInputBlocked() const { return false; }
    // The per-tick input step.
    virtual void ProcessInput() {}
    // The vehicle's controls and the driver's held action values to zero, the queue flushed.
    virtual void ClearInput() {}
};

// The input players live now (at most kMax, in the order they joined): a human driver joins when
// it is made and leaves when it is destroyed.
namespace InputPlayers {
constexpr int kMax = 8;
struct List {
    IInputPlayer* players[kMax] = {};
    int count = 0;
};
inline List& Live()
{
    static List list;
    return list;
}
// False when kMax players are listed already (the player is then never updated).
inline bool Add(IInputPlayer* player)
{
    List& l = Live();
    if (l.count >= kMax)
        return false;
    l.players[l.count++] = player;
    return true;
}
inline void Remove(IInputPlayer* player)
{
    List& l = Live();
    for (int i = 0; i < l.count; ++i)
        if (l.players[i] == player) {
            for (int j = i + 1; j < l.count; ++j)
                l.players[j - 1] = l.players[j];
            l.players[--l.count] = nullptr;
            return;
        }
}
inline int Count() { return Live().count; }
inline IInputPlayer* At(int i) { return i >= 0 && i < Live().count ? Live().players[i] : nullptr; }
// Runs every listed player's input step in list order.
inline void UpdateAll()
{
    for (int i = 0; i < Count(); ++i)
        if (IInputPlayer* p = At(i))
            p->ProcessInput();
}
} // namespace InputPlayers

class IRacerInfo;

// A vehicle the police may chase: its heat, its running cost to the state, whether it hides, its
// race record and the timers the pursuit reads. The do-nothing answers are those of a car that is
// no perpetrator; AIVehiclePerp gives the real ones.
class IPerpetrator : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IPerpetrator)
    virtual float GetHeat() const = 0;
    // Clamps to [1, maximum level + 0.999999], plays "HUD_HEAT_UP" on a level change of the local
    // player; nothing while the heat is locked.
    virtual void SetHeat(float heat) = 0;
    virtual bool IsHeatPersistent() const { return false; }
    virtual void LockHeat(bool locked) = 0;
    virtual void AddCostToState(int32_t cost) { (void)cost; }
    virtual int32_t GetCostToState() const { return 0; }
    virtual void SetCostToState(int32_t cost) { (void)cost; }
    virtual bool IsRacing() const { return false; }
    virtual bool IsBeingPursued() const { return false; }
    virtual bool IsHiddenFromCars() const { return false; }
    virtual bool IsHiddenFromHelicopter() const { return false; }
    // The share of the hiding time done (0..1); false (and 0) before hiding has begun.
    virtual bool GetHidingProgress(float* progress) const
    {
        *progress = 0.0f;
        return false;
    }
    virtual void SetRacerInfo(IRacerInfo* info) { (void)info; }
    virtual IRacerInfo* GetRacerInfo() const { return nullptr; }
    // Simulated time of the last counted collision the perpetrator caused (-1 for none).
    virtual float GetLastHitTime() const { return -1.0f; }
    virtual void RaiseCooldown(float seconds) { (void)seconds; }
    virtual float GetCooldown() const { return 0.0f; }
    // Whether the perpetrator is active (the road code then lets its navigators use cookies).
    virtual bool IsActive() const { return false; }
};

// Present on traffic cars (the traffic vehicle AI).
class ITrafficAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITrafficAI)
    // The traffic manager placed the car: a fresh "AIGoalTraffic", the car repaired, its controls
    // cleared and its body's timed mode ended, moving at `speed` (m/s) towards its road ahead.
    virtual void StartTraffic(float speed) = 0;
};

// The civilian traffic's manager (AITrafficManager) as gameplay and scripts ask it, in its slot
// order. The manager registers itself while it lives (Instance is null without one); the answers
// here are those of a manager that places nothing.
class ITrafficMgr {
public:
    virtual ~ITrafficMgr() = default;
    // 1: up to `count` cars on the road ahead of the player, between `nearDistance` and
    // `farDistance` metres.
    virtual void SpawnTrafficAhead(int count, float nearDistance, float farDistance)
    {
        (void)count, (void)nearDistance, (void)farDistance;
    }
    // 2: a random highway sequence of that difficulty ("default" when none has it).
    virtual void SetHighwayDifficulty(int difficulty) { (void)difficulty; }
    // 3: the highway sequence (a highway-sequence collection key) whose patterns come next.
    virtual void SetHighwaySequence(uint32_t key) { (void)key; }
    // 4: the traffic speed (m/s): kind 0 in the city, 1 along the player's way, any other oncoming.
    virtual float GetTrafficSpeed(int kind) const
    {
        (void)kind;
        return 0.0f;
    }
    // 5: true while no spawn request waits (and for every request waiting).
    virtual bool GetSpawnQueueFlag() const { return true; }

    static ITrafficMgr* Instance() { return Slot(); }
    // The manager that answers from now on (null: none).
    static void SetInstance(ITrafficMgr* manager) { Slot() = manager; }

private:
    static ITrafficMgr*& Slot()
    {
        static ITrafficMgr* manager = nullptr;
        return manager;
    }
};

class eView;

// Route guidance (AIGps) as gameplay, scripts, the minimap and the world render reach it: leads
// the player's car to a position or a moving object over the road network and draws the arrow that
// points along the route. At most one lives; Instance is null without one.
class IGps : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IGps)
    // 1: guidance off; the next update drops the path.
    virtual void Disengage() = 0;
    // 2 and 3: guidance to a moving object or a fixed position. A maximum distance below 0.1 m
    // means 150 m (how far the look-ahead point may be while off the route); a retry keeps the
    // count of re-engagements; persistent guidance re-engages without limit. False without the
    // player's car, or when no route is found.
    virtual bool EngageToObject(ISimable* object, float maxDistance, bool isRetry, bool persistent) = 0;
    virtual bool EngageToPosition(const bVector3& position, float maxDistance, bool isRetry, bool persistent) = 0;
    // 4: whether guidance is on.
    virtual bool IsEngaged() const = 0;
    // 5: draws the arrow in the view (the view's render pass calls it).
    virtual void DrawMarker(eView* view) = 0;
    // 6: the navigator holding the planned path (the minimap draws it).
    virtual WRoadNav* GetRoadNav() = 0;

    static IGps* Instance() { return Slot(); }
    static void SetInstance(IGps* gps) { Slot() = gps; }

private:
    static IGps*& Slot()
    {
        static IGps* gps = nullptr;
        return gps;
    }
};
