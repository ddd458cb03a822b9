#pragma once
// What events reach of the vehicle AI: the encounter, cop and traffic managers, route guidance,
// pursuits, and the AI interfaces on a car (human-driver AI, pursuit AI, avoidance, input,
// perpetrator, vehicle AI). The managers are global instances (null while they do not exist).
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/targets/TargetInstance.h"
#include "game/engine/events/targets/UcomInterface.h"

#include <cstdint>

class IVehicle;
class AIPursuit;

// The scripted opponents ("encounters") and their cars.
class IEncounterMgr : public Targets::GlobalInstance<IEncounterMgr> {
public:
    virtual ~IEncounterMgr() = default;
    // Queues a spawn request; false without a local player car.
    virtual bool Spawn(const char* name, uint32_t goalKey, uint32_t driver, uint32_t carKey, const bVector3& position,
                       const bVector3& direction, ISimable* target, bool spawnNow) = 0;
    virtual void SetRacerGoal(uint32_t opponentKey, uint32_t goalKey) = 0;
    virtual void SetTargetMarker(uint32_t opponentKey, const bVector3& position) = 0;
    virtual void DespawnRacer(uint32_t opponentKey, int flag) = 0;
    // The spawned encounter's vehicle, or null.
    virtual IVehicle* FindRacer(uint32_t opponentKey) = 0;
    virtual void ClearWaypoints(uint32_t opponentKey) = 0;
    virtual void AddWaypoint(uint32_t opponentKey, const bVector3& position) = 0;
    virtual void SetTargetVehicle(uint32_t encounterKey, ISimable* target) = 0;
    virtual void SetTargetEncounter(uint32_t encounterKey, uint32_t targetEncounterKey) = 0;
};

// The police.
class ICopMgr : public Targets::GlobalInstance<ICopMgr> {
public:
    virtual ~ICopMgr() = default;
    virtual void ReleasePursuit(AIPursuit* pursuit) = 0;
    virtual void SpawnCop(uint32_t vehicleKey, uint32_t spawnFlags, const bVector3& position,
                          const bVector3& direction, const bVector3& zero, uint32_t value, bool flag,
                          float number) = 0;
    virtual bool IsScriptedSpawnOnly() const = 0;
    virtual void LockoutNonScriptedCops(bool lockout) = 0;
    virtual void ForcePursuitEnd() = 0;
    virtual void CancelBusts() = 0;
    virtual void RequestRoadblock(ISimable* target, uint32_t roadblockKey, bool playerBlock) = 0;
};

// One pursuit. Active pursuits are kept in AIPursuit's global list (list 0).
class AIPursuit {
public:
    virtual ~AIPursuit() = default;
    virtual bool IsActive() const = 0;
    // Marks the pursuit bailed and hands it to ICopMgr::ReleasePursuit.
    virtual void Bail() = 0;
};
enum ePursuitList { PURSUIT_ACTIVE = 0 };
using PursuitList = UTL::ListableSet<AIPursuit, 32, ePursuitList, 1>;

// Route guidance.
class IGps : public Targets::GlobalInstance<IGps> {
public:
    struct Route;
    virtual ~IGps() = default;
    virtual const Route* GetRoute() const = 0;
};

class ITrafficMgr : public Targets::GlobalInstance<ITrafficMgr> {
public:
    virtual ~ITrafficMgr() = default;
    virtual void SetPattern(uint32_t patternKey) = 0;
    virtual void SetHighwayCount(uint32_t count) = 0;
};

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
    // The pursuit tracker's one-time recruitment: up to three attempts to add a unit.
    virtual void RecruitOnce() = 0;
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

class IInputPlayer : public UCOM::IUnknown {
public:
    NIGHTRUN_UCOM_INTERFACE(IInputPlayer)
    virtual void BlockInput(bool block) = 0;
};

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
