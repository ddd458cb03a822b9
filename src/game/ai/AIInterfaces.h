#pragma once
// The vehicle AI's objects the rest of the game reaches: pursuits and their global list, the threat
// tracker, and the AI interfaces on a car (vehicle AI, human-driver AI, pursuit AI, avoidance,
// input, perpetrator, traffic), each a UCOM interface on the car's object.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class ISimable;
struct WRoadCookie;
class WRoadNav;

// An AI's yield record: setting `active` asks its vehicle to give way; `engaged`, the range and the
// lateral band [low, high] are the AI's own.
struct AIYieldRecord {
    bool active = false;
    bool engaged = false;
    float range = 0.0f;
    float low = 0.0f;
    float high = 0.0f;
};

// One pursuit. Active pursuits are kept in AIPursuit's global list (list 0).
class AIPursuit {
public:
    virtual ~AIPursuit() = default;
    virtual bool IsActive() const = 0;
    // Marks the pursuit bailed and hands it to the cop manager's release.
    virtual void Bail() = 0;
    // The pursuit's measure as the AI keeps it (a player's speed milestones wait while it is 25.0
    // or more); 0 until the AI reports it.
    virtual float GetMeasure() const { return 0.0f; }
    // The car the pursuit chases (null for none), and whether its update has placed the pursuers
    // evenly round that target (the surround flag).
    virtual ISimable* GetTarget() const { return nullptr; }
    virtual bool IsSurrounding() const { return false; }
};
enum ePursuitList { PURSUIT_ACTIVE = 0 };
using PursuitList = UTL::ListableSet<AIPursuit, 32, ePursuitList, 1>;

// The threat the AI sees in a car.
class IThreatTracker {
public:
    virtual ~IThreatTracker() = default;
    // Fixes the threat at this level.
    virtual void SetFixedThreat(float level) = 0;
};

class IVehicleAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IVehicleAI)
    virtual void ResetNavigation(int mode, bool flag) = 0;
    virtual IThreatTracker* GetThreatTracker() = 0;
    virtual void SetStopOnLoss(bool stop) = 0;
    // The flag SetStopOnLoss raises (the sound side hears it).
    virtual bool GetStopOnLoss() const { return false; }
    // Whether the AI's current action is the one with that name key (the UCrc32 of its name).
    virtual bool IsRunningAction(uint32_t actionKey) const { (void)actionKey; return false; }
    // The pursuit tracker's one-time recruitment: up to three attempts to add a unit.
    virtual void RecruitOnce() = 0;
    // The reference top speed of the car in metres per second; 0 while unknown.
    virtual float GetTopSpeed() const { return 0.0f; }
    // The torque bonus the AI grants its car (0..1; 0 unless the AI raises it): it scales the
    // drive torque and the nitrous use of AI-driven cars.
    virtual float GetTorqueBonus() const { return 0.0f; }
    // The drift test: true while the car drifts (a slip angle of 10 degrees or more, three wheels
    // on the ground, 30 mph and the AI's road tests); false until the AI reports it.
    virtual bool IsDrifting() const { return false; }
    // The indicators the AI wants lit: 0 none, 1 left, 2 right, 3 both (hazards).
    virtual int GetIndicatorState() const { return 0; }
    // The physics mode the vehicle drives in (0 full, 4 traffic): the AI picks its mover by it.
    virtual void SelectMover(int physicsMode) { (void)physicsMode; }
    // The AI's current pursuit, null when not pursued.
    virtual AIPursuit* GetPursuit() { return nullptr; }
    // Whether the car is on a highway.
    virtual bool IsOnHighway() const { return false; }
    // The AI's goal (by name key); its target place (position and direction), clearing the target;
    // the road navigator dropping its pending path searches.
    virtual void SetGoal(uint32_t goalKey) { (void)goalKey; }
    // Drops the current goal (the goal key becomes the null key).
    virtual void Reset() {}
    virtual void SetTarget(const bVector3& position, const bVector3& direction) { (void)position, (void)direction; }
    virtual void ClearTarget() {}
    virtual void CancelPathSearch() {}
    // Points the AI's target record at `target`: nothing when it is the target already; otherwise
    // the record is cleared and `target` becomes the target when it is trackable. Nothing without a
    // record.
    virtual void PointTargetAt(ISimable* target) { (void)target; }
    // The pursuit offset vector, or null.
    virtual bVector3* GetPursuitOffset() { return nullptr; }
    // The AI holds something in its override slot (the traffic engine pauses meanwhile).
    virtual bool HasOverride() const { return false; }

    // ---- what the road navigator asks of its vehicle's AI ----
    // The AI's vehicle (its body gives position, velocity, forward direction and dimensions).
    virtual ISimable* GetSimable() { return nullptr; }
    // In traffic mode: the corridor skips two more cookies and junctions choose by lane count.
    virtual bool GetLaneCountFlag() const { return false; }
    virtual bVector3 GetPredictedPosition() const { return bVector3{0.0f, 0.0f, 0.0f}; }
    // The factor on race-shortcut chances, in [0, 1].
    virtual float GetShortcutChanceFactor() const { return 0.0f; }
    virtual AIYieldRecord* GetYieldRecord() { return nullptr; }
    // Receives the corridor: the working cookies (valid from `current` to `count` - 1), their
    // count and the current cookie's index; returns the AI's result.
    virtual int ReceiveCorridor(const WRoadCookie* cookies, int count, int current)
    {
        (void)cookies, (void)count, (void)current;
        return 0;
    }
    // The navigator that drives the AI's vehicle, or null.
    virtual const WRoadNav* GetRoadNav() const { return nullptr; }
    // Lights the turn signal: 1 left, 2 right (for 5 s).
    virtual void SetTurnSignal(int side) { (void)side; }
    // Up to `capacity` of the objects the AI avoids into `out`; the number written.
    virtual int GetAvoidables(ISimable** out, int capacity)
    {
        (void)out, (void)capacity;
        return 0;
    }
    // Whether the AI leaves the object out of its avoidance (besides itself and its pursuit target).
    virtual bool ExcludesAvoidable(ISimable* object) const
    {
        (void)object;
        return false;
    }
};

class IHumanAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IHumanAI)
    virtual bool IsAIControlled() const = 0;
    // When the state changes: sets the AI goal and posts EEnableAIPhysics.
    virtual void SetAIControl(bool on, bool asTraffic) = 0;
};

class IPursuitAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IPursuitAI)
    struct TargetRecord;
    virtual void DisablePursuit() = 0;
    virtual void StartPursuit(const TargetRecord* record, ISimable* target) = 0;
    virtual void StopPursuit() = 0;
};

class IAvoidableAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IAvoidableAI)
    virtual void SetAvoidable(bool avoidable) = 0;
};

// The helicopter AI's values the helicopter's drawing reads: the lift it asks of the flight model
// and a second value others may set.
class IAIHelicopter : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IAIHelicopter)
    virtual void SetLift(float lift) = 0;
    virtual float GetLift() const = 0;
    virtual void SetExtraValue(float value) = 0;
    virtual float GetExtraValue() const = 0;
};

// A human driver's input: reads the player's action queue into the vehicle's controls once per
// tick (the simulation's sequencer task calls UpdateInput of every listed input player) and can be
// blocked, which disables the queue.
class IInputPlayer : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IInputPlayer)
    // Stores the flag when it changes: a set flag disables the player's action queue, a clear one
    // enables it again.
    virtual void BlockInput(bool block) = 0;
    // The same operation under the name the reset and dynamometer code use.
    void SetInputBlocked(bool block) { BlockInput(block); }
    virtual bool IsInputBlocked() const { return false; }
    // The per-tick input step.
    virtual void UpdateInput() {}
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
            p->UpdateInput();
}
} // namespace InputPlayers

class IPerpetrator : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IPerpetrator)
    virtual float GetHeat() const = 0;
    // Clamps to [1, maximum level + 0.999999], requests "HUD_HEAT_UP" on a level change; nothing
    // while the heat is locked.
    virtual void SetHeat(float heat) = 0;
    virtual void SetHeatLocked(bool locked) = 0;
};

// Present on traffic cars.
class ITrafficAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITrafficAI)
};
