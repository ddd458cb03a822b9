#pragma once
// The vehicle AI's objects the rest of the game reaches: pursuits and their global list, the threat
// tracker, and the AI interfaces on a car (vehicle AI, human-driver AI, pursuit AI, avoidance,
// input, perpetrator, traffic), each a UCOM interface on the car's object. The vehicle AI's own
// interface is in IVehicleAI.h.
#include "game/ai/IVehicleAI.h"
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class ISimable;
struct WRoadCookie;
class WRoadNav;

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

// A road block the police set up; its vehicles are attached to it.
class AIRoadBlock {
public:
    virtual ~AIRoadBlock() = default;
};
using PursuitList = UTL::ListableSet<AIPursuit, 32, ePursuitList, 1>;

// The threat the AI sees in a car.
class IThreatTracker {
public:
    virtual ~IThreatTracker() = default;
    // Fixes the threat at this level.
    virtual void SetFixedThreat(float level) = 0;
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
    // Leaves the pursuit (no longer pursuing, lights off, target state off).
    virtual void Disengage() {}
    // The goal the police car takes while it supports a pursuit (the empty key for none).
    virtual void SetSupportGoal(uint32_t goalKey) { (void)goalKey; }
};

class IAvoidableAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IAvoidableAI)
    virtual void SetAvoidable(bool avoidable) = 0;
    // The flag is set, the avoidance radius is above 0 and the vehicle is active.
    virtual bool IsAvoidable() const { return false; }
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
    // Starts the helicopter's flight time again (when its AI is activated).
    virtual void ResetFlightTime() {}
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
    // Whether the perpetrator is active (the road code then lets its navigators use cookies).
    virtual bool IsActive() const { return false; }
};

// Present on traffic cars.
class ITrafficAI : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(ITrafficAI)
};
