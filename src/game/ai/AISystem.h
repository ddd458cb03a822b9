#pragma once
// The vehicle AI's side of the game's AI seam: the vehicle registry the AI targets follow, the
// per-tick refresh of every target, the police operations handed on to the cop manager, and the
// run's figures the program reports at its end. The encounter operations are handed on to the
// encounter manager and the route-guidance operations to the route guidance.
#include "game/ai/public/GpsRoute.h"
#include "game/ai/public/IAISystem.h"

#include <cstdint>
#include <string>

// What the vehicle AI did during the run.
struct AIRunCounts {
    uint64_t thinks = 0;          // think-task runs of vehicle AIs
    uint64_t roadSearches = 0;    // full road searches (AIRoadFinder::Search)
    uint64_t roadSearchesFound = 0;
    uint64_t targetRefreshes = 0; // per-tick refreshes of every target
    uint64_t vehiclesAdded = 0;   // vehicles entered in the targetable registry
    uint64_t vehiclesRemoved = 0;
};
AIRunCounts& GetAIRunCounts();

class AISystem final : public IAISystem {
public:
    void AddVehicle(ISimable* vehicle) override;
    void RemoveVehicle(ISimable* vehicle) override;
    // After a teleport the targets that follow the vehicle, or belong to it, are refreshed at once.
    void ForgetVehicleRecords(ISimable* vehicle) override;
    void RefreshTargets() override;
    // The cop manager exists while one is registered as the AI's manager (ICopMgr::Instance).
    bool HasCopManager() override;
    // The police operations go to the live cop manager (ICopMgr::Instance); without one they do
    // nothing and answer false.
    void SetPursuitTimer(bool on) override;
    void StartPursuitAtHeat(int heat) override;
    bool HasEngagedPursuit() override;
    bool GetPlayerPursuit(PursuitReport* out) override;
    bool GetTrafficReport(TrafficReport* out) override;
    void GetPoliceCars(std::vector<PoliceCarView>* out) override;
    bool GetRadioRoadBlock(const IPursuit* pursuit, RoadBlockRadioView* out) override;
    bool GetPlayerCar(bVector3* position, float* speed) override;
    void SetAllowNewPursuits(bool allow) override;
    void ReleasePursuit(IPursuit* pursuit) override;
    void SpawnCop(uint32_t vehicleKey, uint32_t spawnFlags, const bVector3& position, const bVector3& direction,
                  const bVector3& zero, uint32_t value, bool flag, float number) override;
    bool IsScriptedSpawnOnly() override;
    void LockoutNonScriptedCops(bool lockout) override;
    void ForcePursuitEnd() override;
    void CancelBusts() override;
    void ResetPursuitValues() override;
    void RequestRoadblock(ISimable* target, uint32_t roadblockKey, bool playerBlock) override;
    // The encounter operations go to the live encounter manager (IEncounterMgr::Instance); without
    // one they do nothing and answer false or null.
    bool HasEncounterManager() override;
    const char* GetEncounterName(IVehicle* vehicle) override;
    bool SpawnEncounter(const char* name, uint32_t goalKey, uint32_t driver, uint32_t carKey, const bVector3& position,
                        const bVector3& direction, ISimable* target, bool spawnNow) override;
    void SetRacerGoal(uint32_t opponentKey, uint32_t goalKey) override;
    void SetTargetMarker(uint32_t opponentKey, const bVector3& position) override;
    void DespawnRacer(uint32_t opponentKey, int flag) override;
    IVehicle* FindRacer(uint32_t opponentKey) override;
    void ClearWaypoints(uint32_t opponentKey) override;
    void AddWaypoint(uint32_t opponentKey, const bVector3& position) override;
    void SetTargetVehicle(uint32_t encounterKey, ISimable* target) override;
    void SetTargetEncounter(uint32_t encounterKey, uint32_t targetEncounterKey) override;
    // The cars placed ahead of the player go to the live traffic manager (ITrafficMgr::Instance):
    // it places them ahead of the first local player's car, whoever `around` is; without a manager
    // nothing happens.
    void PlaceTrafficAhead(ISimable* around, int count, float nearest, float farthest) override;
    bool RequestTrafficAt(const bVector3& at, const bVector3& way) override;
    bool NearestTrafficAhead(const bVector3& from, const bVector3& way, float range, bVector3* at) override;
    void TrafficCarsNear(const bVector3& from, float range, std::vector<TrafficCarView>* out) override;
    // Route guidance goes to the live guidance (IGps::Instance); without one nothing happens.
    bool HasGps() override;
    bool IsGpsEngaged() override;
    void TurnOffGps() override;
    void NavigateGpsTo(const bVector3& position, float radius) override;
    bool EngageGpsToPoint(const bVector3& position, float maxDistance, bool isRetry, bool persistent) override;
    bool EngageGpsToObject(ISimable* object, float maxDistance, bool isRetry, bool persistent) override;
    // The path the live guidance planned (IGps::GetRoadNav), followed along its road segments;
    // null while no guidance is engaged with a path. The route stays the same object, rewritten
    // by each call.
    const GpsRoute* GetRoute() override;
    std::string DescribeRun() override;

private:
    GpsRoute mRoute;
};

// Installs the AI system in the seam (done when the program starts).
void InstallAISystem();
