#pragma once
// The vehicle AI's side of the game's AI seam: the vehicle registry the AI targets follow, the
// per-tick refresh of every target, the police operations handed on to the cop manager, and the
// run's figures the program reports at its end. The other managers (traffic, encounters, route
// guidance) answer through the seam's defaults until they are built.
#include "game/ai/IAISystem.h"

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
    std::string DescribeRun() override;
};

// Installs the AI system in the seam (done when the program starts).
void InstallAISystem();
