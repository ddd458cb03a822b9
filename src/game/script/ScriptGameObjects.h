#pragma once
// The gameplay objects scripts reach through the proxies and bindables, as the script bridge sees
// them. The gameplay code implements these on its race status, game status, racer records, hubs,
// events and race parameters; every operation here is called from a script method of the same name.
// The defaults do nothing and answer 0, false or null.
#include "game/core/math/bVector.h"

#include <cstdint>

class GRuntimeInstance;
class ISimable;

namespace GameCore::Lua {

// A racer's record in the race status (script metatable "GRacerInfo").
class IScriptRacerInfo {
public:
    virtual ~IScriptRacerInfo() = default;
    virtual bool GetIsLocalPlayer() { return false; }
    virtual void StartRace() {}
    virtual void Launch() {}
    virtual void FinishRace(int reason) { (void)reason; }
    virtual void RaceOver() {}
    virtual void SetNextGoal(GRuntimeInstance* goal) { (void)goal; }
    virtual void SetStaging(bool on) { (void)on; }
    virtual void EnableDamage(bool on) { (void)on; }
    virtual void CheckpointReached(int index) { (void)index; }
    virtual void ExtrapolateFinish() {}
    virtual void PrePassStatistics() {}
    virtual bool HasFinishReason() { return false; }
    virtual int GetIndex() { return 0; }
    virtual const char* GetName() { return nullptr; }
    virtual ISimable* GetSimable() { return nullptr; }
    virtual void EnableAiControl(bool on) { (void)on; }
    virtual void SetState(int state) { (void)state; }
    virtual int GetState() { return 0; }
    virtual bool GetIsAnimating() { return false; }
    // The racer's character instance, its completed share of the race, its leading distance and the
    // time it has spent facing the wrong way; the camera-detached flag.
    virtual GRuntimeInstance* GetCharacter() { return nullptr; }
    virtual float GetPctComplete() { return 0.0f; }
    virtual float GetLeadingDistance() { return 0.0f; }
    virtual float GetWrongWayTime() { return 0.0f; }
    virtual void SetCameraDetached(bool detached) { (void)detached; }
    // The racer's simulation-object handle (0 when none), its finish flags (true when every bit of
    // `mask` is set), its current lap (from 0), split time and lap time (seconds).
    virtual uint32_t GetSimableHandle() { return 0; }
    virtual bool HasFinishFlags(uint32_t mask) { (void)mask; return false; }
    virtual int GetCurrentLap() { return 0; }
    virtual float GetSplitTime() { return 0.0f; }
    virtual float GetLapTime() { return 0.0f; }
    // Records checkpoint `checkpoint`: the count advances only when it is one more than the count;
    // the split timer restarts and the lap-so-far time is kept.
    virtual void RecordCheckpoint(int checkpoint) { (void)checkpoint; }
    // Starts lap `lap`: current lap, checkpoint count 0, the lap timer restarted.
    virtual void StartLap(int lap) { (void)lap; }
    // Stores the racer's start position and direction.
    virtual void SetStartPosition(const bVector3& position, const bVector3& direction)
    {
        (void)position, (void)direction;
    }
    // Stops the racer's vehicle racing (when the vehicle takes part in races).
    virtual void StopRacing() {}
};

// The race parameters (script metatable "GRaceParameters").
class IScriptRaceParameters {
public:
    virtual ~IScriptRaceParameters() = default;
    virtual int GetKnockoutsPerLap() { return 0; }
    // The race's lap count (0 when unset).
    virtual int GetLapCount() { return 0; }
    // The key of the race's attribute collection.
    virtual uint32_t GetCollectionKey() { return 0; }
    // The event's key in the race database (the attribute key of the event's name), and whether the
    // event keeps its unlocking quiet (no "newly unlocked" mark).
    virtual uint32_t GetEventKey() { return 0; }
    virtual bool SuppressesNewlyUnlocked() { return false; }
};

// The status of the running race, behind the "RaceStatus" proxy.
class IScriptRaceStatus {
public:
    virtual ~IScriptRaceStatus() = default;
    virtual void DoCountDown(GRuntimeInstance* a, GRuntimeInstance* b, bool on) { (void)a, (void)b, (void)on; }
    virtual void ClearRacers() {}
    virtual void AddRacer(GRuntimeInstance* racer) { (void)racer; }
    virtual void AddAvailableEventToMap(GRuntimeInstance* a, GRuntimeInstance* b) { (void)a, (void)b; }
    virtual void AddSpeedTrapToMap(GRuntimeInstance* trap) { (void)trap; }
    virtual void ClearCheckpoints() {}
    virtual void AddCheckpoint(GRuntimeInstance* checkpoint) { (void)checkpoint; }
    virtual void SetNextCheckpointPos(GRuntimeInstance* checkpoint) { (void)checkpoint; }
    virtual void EnterSuddenDeath() {}
    virtual void AwardBonusTime(float seconds) { (void)seconds; }
    virtual void SetActivelyRacing(bool on) { (void)on; }
    virtual void SetTaskTime(float seconds) { (void)seconds; }
    virtual void DisableBarriers() {}
    virtual void EnableBinBarriers() {}
    virtual void SetHasBeenWon(bool won) { (void)won; }
    virtual void EndStopAll() {}
    virtual void ResetRaceData() {}
    virtual void EnableBarriers() {}
    virtual void SetWaitForMusicTransition() {}
    virtual void SetIsRestartAllowed(bool on) { (void)on; }
    virtual void StartMasterTimer() {}
    virtual void StopMasterTimer() {}
    virtual void Prepare() {}
    virtual void PlaceGrid(GRuntimeInstance* marker) { (void)marker; }
    virtual void Cleanup() {}
    virtual void Finish(int reason) { (void)reason; }
    virtual IScriptRacerInfo* GetRacerInfo(ISimable* racer) { (void)racer; return nullptr; }
    virtual bool LocalPlayerWon() { return false; }
    virtual void StateOverrideAll(int state) { (void)state; }
    virtual void StateCatchupAll(int a, int b) { (void)a, (void)b; }
    virtual void CheckDisconnects() {}
    virtual bool StateCheckAll(int state) { (void)state; return false; }
    virtual bool StateCheck(int racer, int state) { (void)racer, (void)state; return false; }
    virtual bool StateRangeCheckAny(int a, int b, int c) { (void)a, (void)b, (void)c; return false; }
    virtual bool StateCheckAny(int state) { (void)state; return false; }
    virtual bool StateCheckFirst(int state) { (void)state; return false; }
    virtual void RacerStateChanged(int racer, int state) { (void)racer, (void)state; }
    virtual void FinalizeStatistics() {}
    virtual void CalculateRankings() {}
    virtual void RepairAllLocalAI() {}
    // The current race parameters, or null.
    virtual IScriptRaceParameters* GetRaceParameters() { return nullptr; }
    // The timing tables: lap times by [lap][racer], checkpoint times by [lap][checkpoint][racer].
    virtual void SetLapTime(int lap, int racer, float seconds) { (void)lap, (void)racer, (void)seconds; }
    virtual void SetCheckpointTime(int lap, int checkpoint, int racer, float seconds)
    {
        (void)lap, (void)checkpoint, (void)racer, (void)seconds;
    }
    // The racer records, indexed 0 to count - 1.
    virtual int GetRacerCount() { return 0; }
    virtual IScriptRacerInfo* GetRacer(int index) { (void)index; return nullptr; }
    // The index of the racer driving `simable`, or -1 when it is not a racer.
    virtual int FindRacerIndex(ISimable* simable) { (void)simable; return -1; }
    // The race's sequence engine: whether there is one, resetting its time line to `now`, and a
    // stimulus (a port-name key) of `kind`.
    virtual bool HasSequenceEngine() { return false; }
    virtual void ResetSequenceEngine(float now) { (void)now; }
    virtual void ProcessStimulus(uint32_t stimulus, int kind) { (void)stimulus, (void)kind; }
    // The game mode (3: career) and the second post-race flag.
    virtual int GetGameMode() { return 0; }
    virtual bool GetPostRaceFlag() { return false; }
    // Whether a pursuit may cool down during the race.
    virtual void SetAllowPursuitCooldown(bool on) { (void)on; }
};

// The game status, behind the "GameStatus" proxy.
class IScriptGameStatus {
public:
    virtual ~IScriptGameStatus() = default;
    virtual void SetRoaming() {}
    virtual void NotifyScriptWhenLoaded() {}
    virtual void ClearUsedVehicleList() {}
    // Ends the current event, replaces the event status by a new race (mission) status for
    // `activity` and marks an event as running.
    virtual void BeginRaceEvent(GRuntimeInstance* activity) { (void)activity; }
    virtual void BeginMissionEvent(GRuntimeInstance* activity) { (void)activity; }
    // The key of the marker to warp to when free roaming resumes.
    virtual void SetRoamingWarpMarker(uint32_t markerKey) { (void)markerKey; }
};

// A hub: the game mode that decides what happens between events (script metatable "GHub").
class IScriptHub {
public:
    virtual ~IScriptHub() = default;
    // The key of the hub's attribute collection.
    virtual uint32_t GetCollectionKey() { return 0; }
    virtual void UpdateCars() {}
    virtual void StartEventFromKey(GRuntimeInstance* event) { (void)event; }
    virtual void StartEventFromIndex(uint32_t index) { (void)index; }
    virtual void StartCurrentEvent() {}
    virtual void SetupPlayerCar(GRuntimeInstance* car, int player) { (void)car, (void)player; }
    virtual void Reset() {}
    virtual void RequestSetupData() {}
    virtual void DoSetup(int a, uint32_t b, int c) { (void)a, (void)b, (void)c; }
    virtual void DoEventSelect() {}
    virtual void DoRacing() {}
    virtual void DoEventOver() {}
    virtual void SetSelectedEventIndex(uint32_t index) { (void)index; }
    virtual void OnEnterHubSelect() {}
    virtual void OnExitHubSelect(bool accepted) { (void)accepted; }
    virtual void StartRace(uint32_t index) { (void)index; }
    virtual bool AllowEventMovies() { return false; }
};

// The current event of a hub (script metatable "GEvent").
class IScriptEvent {
public:
    virtual ~IScriptEvent() = default;
    virtual void Prepare() {}
    virtual void Tally() {}
    virtual void Cleanup() {}
    virtual void BestowRewards() {}
    virtual void Reset() {}
    virtual bool IsLastRound() { return false; }
    virtual bool IsFirstRound() { return false; } // true while the round counter is 0
    virtual bool IsMultiRound() { return false; }
    // How many activities the event runs, and whether it asks for an outro after its race.
    virtual int GetActivityCount() { return 0; }
    virtual bool WantsOutro() { return false; }
};

} // namespace GameCore::Lua
