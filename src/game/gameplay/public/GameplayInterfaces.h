#pragma once
// The gameplay objects the rest of the game reaches while they exist: the race status, its racers
// and race parameters, the mission status, the game status, the hubs and their events, the runtime
// instances of the gameplay data and the pursuit milestones. Scripts reach the same objects through
// the proxies and bindables of the same names ("GRacerInfo", "GRaceParameters", "GHub", "GEvent").
// Operations with a body do nothing and answer 0, false or null until gameplay overrides them.
#include "game/core/math/bVector.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/public/GEvent.h"
#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/gameplay/public/IEventParameters.h"

#include <cstdint>

class ISimable;
class GRuntimeInstance;

// A place of the race with its heading: a shortcut entry or a barrier exemption.
struct GRacePlace {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 heading{0.0f, 0.0f, 0.0f};
    bool valid = true; // false: the race names no place for the entry (nothing is placed there)
};


// A racer's saved start state.
struct GRacerStartState {
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
    float speed = 0.0f;
    float heat = 0.0f;
};

// A racer of the running race as the rest of the game reaches it: the race status's racer record
// (GRacerInfo). The bodies answer as a racer without a race would: 0, false or null.
class IRacerInfo {
public:
    virtual ~IRacerInfo() = default;

    // ---- the Lua table "GRacerInfo", in registration order ----
    virtual bool GetIsLocalPlayer() { return false; }
    virtual void StartRace() {}
    virtual void Launch() {}
    virtual void FinishRace(int reason) { (void)reason; }
    virtual void RaceOver() {}
    virtual void SetNextGoal(GRuntimeInstance* goal) { (void)goal; }
    virtual void SetStaging(bool on) { (void)on; }
    virtual void EnableDamage(bool on) { (void)on; }
    virtual void CheckpointReached(int checkpoint) { (void)checkpoint; }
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

    // True when the racer's flags contain every bit of `mask`.
    virtual bool HasFlags(uint32_t mask) const { (void)mask; return false; }
    // Unless the racer already finished, posts MNotifyRacerFinished (reason 0x2A, 0x4A) to
    // "Gameplay" and stops its timers.
    virtual void NotifyDestroyed() {}
    virtual void NotifyEngineBlown() {}
    // The racer's character instance, its completed share of the race, its leading distance and the
    // time it has spent facing the wrong way; the camera-detached flag.
    virtual GRuntimeInstance* GetCharacter() { return nullptr; }
    virtual float GetPctComplete() { return 0.0f; }
    virtual float GetLeadingDistance() { return 0.0f; }
    virtual float GetWrongWayTime() { return 0.0f; }
    virtual void SetCameraDetached(bool detached) { (void)detached; }
    // The racer's simulation-object handle (0 when none), its current lap (from 0), split time and
    // lap time (seconds).
    virtual uint32_t GetSimableHandle() { return 0; }
    virtual int GetCurrentLap() { return 0; }
    virtual float GetSplitTime() { return 0.0f; }
    virtual float GetLapTime() { return 0.0f; }
    // Records checkpoint `checkpoint`: the leg advances only when it is one more than the leg; the
    // split timer restarts.
    virtual void RecordCheckpoint(int checkpoint) { (void)checkpoint; }
    // Starts lap `lap` (from 1): current lap, leg 0, the lap timer restarted.
    virtual void StartLap(int lap) { (void)lap; }
    // Stores the racer's start position and direction.
    virtual void SetStartPosition(const bVector3& position, const bVector3& direction)
    {
        (void)position, (void)direction;
    }
    // The saved start state (position, forward direction, speed, heat) that a restart puts back.
    virtual void SetStartState(const GRacerStartState& state) { (void)state; }
    virtual GRacerStartState GetStartState() { return GRacerStartState{}; }
    // Clears the race state: laps, checkpoints, timers, finish reason and statistics.
    virtual void ClearRaceState() {}
    // The points total (never below 0), and the place from 1 that CalculateRankings gives.
    virtual float GetPoints() { return 0.0f; }
    virtual void SetPoints(float points) { (void)points; }
    virtual int GetRanking() { return 0; }
    // The racer's opponent: whether it has one, and whether that one is human or local.
    virtual bool HasOpponent() { return false; }
    virtual bool IsHumanOpponent() { return false; }
    virtual bool IsLocalOpponent() { return false; }
    // Stops the lap, split and race timers.
    virtual void StopTimers() {}
    // What the vehicle AI reads and counts of its racer: its skill (0..1), its gap to its opponent
    // (metres, positive when leading) and the traffic cars it hit.
    virtual float GetSkill() { return 0.0f; }
    virtual float GetOpponentGap() { return 0.0f; }
    virtual void IncrementTrafficHits() {}
    virtual int GetTrafficHits() { return 0; }
    // What a pursuit writes of its suspect's racer: the busted marking, and the value that rises
    // for the cop nearest to the suspect.
    virtual void MarkBusted() {}
    virtual void AddCopProximity(float amount) { (void)amount; }
    // What the race database records of a winner: its top speed (m/s), the distance it covered
    // (metres) and the seconds on its race timer.
    virtual float GetTopSpeed() { return 0.0f; }
    virtual float GetDistanceDriven() { return 0.0f; }
    virtual float GetRaceTimerSeconds() { return 0.0f; }
};

// The race parameters of an event: the view the race status, the AI and the scripts hold. The race
// database's races (GRaceParametersImpl) answer every question; the neutral bodies here serve
// stand-ins.
class GRaceParameters : public IEventParameters {
public:
    ~GRaceParameters() override = default;
    // ---- the event's slots (neutral answers) ----
    bool IsMission() override { return false; }
    Attrib::Gen::gameplay* GetAttributes() override { return nullptr; }
    GVaultPack* GetNamedPack() override { return nullptr; }
    GVaultPack* GetHomePack() override { return nullptr; }
    const char* GetEventID() override { return ""; }
    float GetCashValue() override { return 0.0f; }
    float GetCashValueDominate() override { return 0.0f; }
    float GetXP() override { return 0.0f; }
    float GetXPDominate() override { return 0.0f; }
    float GetLevel() override { return 0.0f; }
    int GetRegion() override { return 0; }
    bool IsDataResident() override { return true; }
    void MakeDataResident() override {}
    const char* GetPlayerCarType() override { return ""; }
    bool UsesPresetRide() override { return false; }
    const char* GetPresetRide() override { return ""; }
    bVector3 GetTrackPosition() override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bVector3 GetStartPosition() override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bVector3 GetStartDirection() override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bVector3 GetCachedStartPosition() override { return GetStartPosition(); }
    bVector3 GetFinishPosition() override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bool IsBossRace() override { return false; }
    bool IsMasterEvent() override { return false; }
    bool IsStoryCritical() override { return false; }
    uint32_t GetNameHash() override { return 0; }
    bool StartsLocked() override { return SuppressesNewlyUnlocked(); }
    float GetDominationTime() override { return 0.0f; }
    uint32_t GetDescriptionHash() override { return 0; }
    int GetRewardType() override { return 0; }

    virtual int GetKnockoutsPerLap() { return 0; }
    // The race's lap count (0 when unset).
    virtual int GetLapCount() { return 0; }
    // The key of the race's attribute collection.
    uint32_t GetCollectionKey() override { return 0; }
    // The event's key in the race database (the attribute key of the event's name), and whether the
    // event keeps its unlocking quiet (no "newly unlocked" mark).
    uint32_t GetEventKey() override { return 0; }
    virtual bool SuppressesNewlyUnlocked() { return false; }
    // Attribute reads by key: 0, an empty text or false when the attribute is absent.
    virtual int32_t GetIntAttribute(uint32_t key) { (void)key; return 0; }
    virtual const char* GetTextAttribute(uint32_t key) { (void)key; return ""; }
    virtual bool GetBoolAttribute(uint32_t key) { (void)key; return false; }
    // Whether spawn points must lie on segments of the race route (flag 0x8000): the boolean
    // attribute 0xB0A24ADC.
    static constexpr uint32_t kSpawnRestrictionKey = 0xB0A24ADCu;
    virtual bool GetSpawnRestriction() { return GetBoolAttribute(kSpawnRestrictionKey); }
    // Whether the event lets police take part: the boolean attribute 0x2B1F54F6.
    static constexpr uint32_t kAllowsCopsKey = 0x2B1F54F6u;
    virtual bool AllowsCops() { return GetBoolAttribute(kAllowsCopsKey); }
    // The event name, the event kind (2 for the challenge types, else 1), the activity instance and
    // the lowest speed a racer's saved start state may have.
    virtual const char* GetEventName() { return ""; }
    virtual int GetEventKind() { return 1; }
    // A float attribute by key (0 when absent), and the race's time limit in seconds (0: none).
    virtual float GetFloatAttribute(uint32_t key) { (void)key; return 0.0f; }
    virtual float GetTimeLimit() { return 0.0f; }
    GRuntimeInstance* GetActivity() override { return nullptr; }
    virtual float GetMinimumStartSpeed() { return 0.0f; }
    // What the cop manager reads of the event: its pursuit value (above 0 when the event wants
    // pursuits), the speed limit it sets for police cars (0: none), and the goal and slot-9
    // values of events of types 7, 8 and 9.
    virtual float GetPursuitValue() { return 0.0f; }
    virtual float GetPursuitSpeedLimit() { return 0.0f; }
    virtual float GetGoalValue() { return 0.0f; }
    virtual float GetSlot9Value() { return 0.0f; }
    // The preparations before an in-game start.
    virtual void PrepareOnline() {}
    virtual void PrepareForStart() {}
};

// Race types (GRaceType) the vehicles look at.
constexpr int kRaceTypeOutRun = 4;
constexpr int kRaceTypeHighWayBattle = 5;

// The race's settings block as the current hub fills it when the event begins; the vehicle AI
// reads the performance its racers are to match (three wanted ratings, 1 for a car's own), the
// collections of its driving curves and of its catch-up (0: the "default" collection), the
// difficulty level (0..2) and whether the catch-up uses the race's difficulty bias; the race
// status reads the random-skill range of its racers; the AI reads the position and the goal value.
struct GRaceSettings {
    bool enabled = true;
    int32_t mode = 0;
    bVector3 position{0.0f, 0.0f, 0.0f};
    float wantedRatings[3] = {1.0f, 1.0f, 1.0f};
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float skillLow = 0.0f;
    float skillHigh = 1.0f;
    int32_t word = 0;
    int32_t goalValue = 0;
    uint32_t aiTuningKey = 0;
    uint32_t catchUpKey = 0;
    int32_t difficultyLevel = 0;
    int32_t spare = 0;
    bool useBias = false;
    bool adaptiveBonus = false;
    // What the hub writes besides (GHub::FillRaceSetup): the opponent count, the traffic level,
    // the lap count, the eleven AI skill fractions (handling, acceleration, speed minima, maxima
    // and biases, then the skill range) and the career flag. `enabled` is the AI-racing flag,
    // `difficultyLevel` the difficulty band and `aiTuningKey` the AI profile.
    int32_t opponentCount = 0;
    int32_t trafficLevel = 0;
    int32_t laps = 1;
    float skillFractions[11] = {};
    bool career = false;
};

// A race trigger as the racers look ahead for it.
struct GRaceTrigger {
    bool active = false;
    bVector3 position{0.0f, 0.0f, 0.0f};
    bVector3 direction{0.0f, 0.0f, 0.0f};
};

class GKnockoutTracker;

// The status of the running race: the referee of one race (GRaceStatus). The bodies answer as no
// race would: 0, false, null, -1 or 255 as each says.
class IRaceStatus {
public:
    static constexpr int kMaxRacers = 8;
    // Filters of the state checks: human racers only, non-human racers only (any other selects
    // no racer).
    static constexpr int kFilterHuman = 1;
    static constexpr int kFilterNonHuman = 2;
    static constexpr int kCareerPlayMode = 3;

    virtual ~IRaceStatus() = default;

    // ---- racers and rankings ----
    virtual void FinalizeStatistics() {}
    virtual void CalculateRankings() {}
    virtual void RankSpeedTraps() {}
    virtual void OnUpdateTail(float dt) { (void)dt; }
    // The play mode (3: career).
    virtual int GetPlayMode() const { return 0; }
    virtual void SetPlayMode(int mode) { (void)mode; }
    // -1 without race parameters.
    virtual int GetRaceType() const { return -1; }
    virtual IEventParameters* GetEventParameters() { return nullptr; }
    virtual void* GetPendingEventParameters() { return nullptr; }
    virtual void OnTick() {}
    // The race's settings block, or null.
    virtual const GRaceSettings* GetRaceSettings() const { return nullptr; }
    virtual IRacerInfo* GetRacerInfo(ISimable* racer) { (void)racer; return nullptr; }
    // Record i; null outside 0..count-1.
    virtual IRacerInfo* GetRacerInfoByIndex(int index) { (void)index; return nullptr; }
    virtual IRacerInfo* GetRacerInfoByOpponentKey(uint32_t key) { (void)key; return nullptr; }
    // The index of the racer driving `simable`, or -1 when it is not a racer.
    virtual int FindRacerIndex(ISimable* simable) { (void)simable; return -1; }
    virtual int GetRacerCount() { return 0; }
    // The winning racer (null before one finished).
    virtual IRacerInfo* GetWinner() { return nullptr; }
    virtual IRacerInfo* GetFirstPlaceRacer(int* index) { if (index) *index = 0; return nullptr; }
    virtual ISimable* GetFirstRacerWithIdleAI(int* index) { if (index) *index = -1; return nullptr; }
    virtual void StateOverrideAll(int state) { (void)state; }
    virtual void StateCatchupAll(int from, int to) { (void)from, (void)to; }
    virtual bool StateCheckAll(int state) { (void)state; return false; }
    virtual bool StateCheck(int state, int filter) { (void)state, (void)filter; return false; }
    virtual bool StateRangeCheckAny(int lo, int hi, int filter) { (void)lo, (void)hi, (void)filter; return false; }
    virtual bool StateCheckAny(int state) { (void)state; return false; }
    virtual bool StateCheckAny(int state, int filter) { (void)state, (void)filter; return false; }
    virtual bool StateCheckFirst(int state) { (void)state; return false; }
    virtual bool StateCheckFirst(int state, int filter) { (void)state, (void)filter; return false; }
    virtual void RacerStateChanged(int oldState, int newState) { (void)oldState, (void)newState; }
    virtual int GetNumRacers() { return GetRacerCount(); }
    virtual int GetNumHumanRacers() { return 0; }
    virtual int GetNumRacersStillRacing() { return 0; }

    // ---- clocks and time tables ----
    virtual void StartMasterTimer() {}
    virtual void StopMasterTimer() {}
    virtual bool IsMasterTimerRunning() const { return false; }
    // Seconds on the race's master timer; 0 when the race has no timer.
    virtual float GetRaceTime() const { return 0.0f; }
    // Moves the start of the race clock and of every racer's timers earlier by the amount.
    virtual void ShiftTimers(int64_t microseconds) { (void)microseconds; }
    // The race is timed on the online clock: its timers follow that clock's catch-up steps.
    virtual bool KeepsOnlineTiming() const { return false; }
    // The event gives a time limit above 0; the seconds left of it (0 without one).
    virtual bool HasTimeLimit() const { return false; }
    virtual float GetTimeRemaining() const { return 0.0f; }
    virtual void ResetTimers() {}
    // The timing tables: lap times by [lap][racer], split times by [lap][checkpoint][racer].
    virtual void SetLapTime(int lap, int racer, float seconds) { (void)lap, (void)racer, (void)seconds; }
    virtual float GetLapTime(int lap, int racer, bool total) { (void)lap, (void)racer, (void)total; return 0.0f; }
    virtual void SetSplitTime(int lap, int checkpoint, int racer, float seconds)
    {
        (void)lap, (void)checkpoint, (void)racer, (void)seconds;
    }
    virtual float GetSplitTime(int lap, int checkpoint, int racer, bool total)
    {
        (void)lap, (void)checkpoint, (void)racer, (void)total;
        return 0.0f;
    }
    virtual int GetLapPlace(int lap, int racer, bool total) { (void)lap, (void)racer, (void)total; return 0; }
    virtual int GetSplitPlace(int lap, int checkpoint, int racer) { (void)lap, (void)checkpoint, (void)racer; return 0; }
    virtual float GetRaceTimeGap(int racer) { (void)racer; return 0.0f; }
    virtual float GetBestLapTime(int racerIndex) { (void)racerIndex; return 0.0f; }
    virtual float GetWorstLapTime(int racerIndex) { (void)racerIndex; return 0.0f; }
    virtual int GetFastestLapCount(int racerIndex) { (void)racerIndex; return 0; }
    virtual int GetLeaderLap() { return -1; }
    virtual GRuntimeInstance* GetRaceTargetInstance() { return nullptr; }
    virtual void SetRaceTargetInstance(GRuntimeInstance* instance) { (void)instance; }
    virtual void SetShowResults(bool on) { (void)on; }
    virtual bool IsShowingResults() { return false; }
    virtual bool IsRaceSpecial() { return false; }
    virtual int GetNumRacersNotEliminated() { return 0; }
    virtual bool AnyEliminatedRacerFlagged() { return false; }
    virtual void ResetRaceData() {}
    virtual float GetAverageProgress() { return 0.0f; }
    virtual bool IsPrepared() { return false; }
    virtual void ClearEventParameters() {}
    bool IsP2PRace() const { return GetRaceType() == 0; }
    bool IsCircuitRace() const { return GetRaceType() == 1; }
    bool IsCheckpointRace() const { return GetRaceType() == 2; }
    virtual bool IsCopsInRace() { return false; }
    bool IsOutRun() const { return GetRaceType() == kRaceTypeOutRun; }
    bool IsOutrun() const { return IsOutRun(); }
    bool IsHighwayBattle() const { return GetRaceType() == kRaceTypeHighWayBattle; }
    bool IsHighwayBattleOrOutrun() const { return IsOutRun() || IsHighwayBattle(); }
    bool IsCopsAndRobbers() const { return GetRaceType() == 3; }
    bool IsCareerMode() const { return GetPlayMode() == kCareerPlayMode; }
    virtual bool IsHurryUpTimerRunning() { return false; }
    virtual bool AnyRacerCarrying() { return false; }

    // ---- set-up ----
    virtual void ClearRacers() {}
    virtual IRacerInfo* AddRacerFromOpponent(ISimable* object) { (void)object; return nullptr; }
    // The script's form: a racer for the key of the racer's instance (nothing for null).
    virtual void AddRacer(GRuntimeInstance* racer) { (void)racer; }
    virtual void SetEventParameters(IEventParameters* parameters) { (void)parameters; }
    virtual void EnterSuddenDeath() {}
    virtual bool IsSuddenDeath() { return false; }
    virtual void EnableBarriers() {}
    virtual void DisableBarriers() {}
    virtual void BuildBarriers() {}
    virtual void EnableBinBarriers() {}
    virtual void DisableBinBarriers() {}
    virtual void ClearCheckpoints() {}
    virtual void AddCheckpoint(GRuntimeInstance* checkpoint) { (void)checkpoint; }
    virtual void SetNextCheckpointPos(GRuntimeInstance* checkpoint) { (void)checkpoint; }

    // ---- route ----
    // Builds the race route from the parameters (start, checkpoints, finish, lap count).
    virtual void BuildRoute() {}
    virtual bool GetNodeDistance(int node, float* out) { if (out) *out = 0.0f; (void)node; return false; }
    virtual float GetDistanceToLeg(int leg) { (void)leg; return 0.0f; }
    virtual int GetNumLegs() { return 0; }
    virtual bool IsRouteBroken() const { return false; }
    virtual bool IsRouteOffNetwork() const { return false; }
    virtual int GetRouteFlags() const { return 0; }
    // The race length in metres.
    virtual float GetRaceLength() const { return 0.0f; }
    virtual float GetFirstLapLength() const { return 0.0f; }
    virtual float GetLegLength(int leg, int lap) { (void)leg, (void)lap; return 0.0f; }
    virtual float GetRawLegLength(int leg) { (void)leg; return 0.0f; }
    virtual float GetLapLength() const { return 0.0f; }
    virtual float GetLapLengthFor(bool laterLap) const { return laterLap ? GetLapLength() : GetFirstLapLength(); }
    virtual bool IsShortcutRevealed(int index) { (void)index; return true; }
    virtual void RevealShortcut(int index) { (void)index; }
    virtual bool IsShortcutBehindFork(int index) { (void)index; return false; }
    // The shortcut paired with this one (255 for none).
    virtual int GetLinkedShortcut(int shortcut) { (void)shortcut; return 255; }
    virtual int FindShortcut(int16_t id) { (void)id; return 255; }
    virtual bool IsShortcutMarked(int index) { (void)index; return false; }
    virtual void MarkShortcut(int index) { (void)index; }
    virtual bool IsShortcutApproached(int index) { (void)index; return false; }
    virtual void SetShortcutApproached(int index) { (void)index; }
    virtual int GetLastShortcut() { return 255; }
    virtual bool IsRouteSegment(int segment) { (void)segment; return false; }

    // ---- race bonus ----
    virtual float GetRaceBonusValue() { return 0.0f; }
    // To the race bonus: what 0 a race event, 1 a racer's vehicle finished, 2 the restart.
    virtual int NotifyRaceBonus(int what, ISimable* arg) { (void)what, (void)arg; return 0; }
    virtual void CreateRaceBonus() {}

    virtual void AddAvailableEventToMap(GRuntimeInstance* a, GRuntimeInstance* b) { (void)a, (void)b; }
    virtual void AddSpeedTrapToMap(GRuntimeInstance* trap) { (void)trap; }
    virtual void AwardBonusTime(float seconds) { (void)seconds; }
    virtual void RestartTimeLimit() {}
    virtual void SetTaskTime(float seconds) { (void)seconds; }
    virtual float GetTaskTime() { return 0.0f; }
    virtual void SetActivelyRacing(bool on) { (void)on; }
    virtual bool IsActivelyRacing() { return false; }
    virtual int GetNumCheckpoints() { return 0; }
    virtual GRuntimeInstance* GetCheckpoint(int index) { (void)index; return nullptr; }
    virtual GRuntimeInstance* GetNextCheckpoint() { return nullptr; }
    virtual int GetNumSpeedTraps() { return 0; }
    virtual float GetSpeedTrapPlaceF(int trap, int racer) { (void)trap, (void)racer; return 0.0f; }
    virtual int GetSpeedTrapPlace(int trap, int racer) { (void)trap, (void)racer; return 0; }
    virtual float GetWorstSpeedTrapPlace(int racer) { (void)racer; return 0.0f; }
    virtual float GetBestSpeedTrapPlace(int racer) { (void)racer; return 0.0f; }
    virtual GRuntimeInstance* GetSpeedTrap(int index) { (void)index; return nullptr; }
    virtual int GetActiveCheckpointCount() { return 0; }
    virtual float GetTimeRemainingAtBonus(int i, int racer) { (void)i, (void)racer; return 0.0f; }
    virtual void MarkResultsShown() {}
    virtual int EndRaceBonus() { return 0; }
    virtual void EndStopAll() {}
    virtual void SetMasterTimerHold(bool on) { (void)on; }
    virtual bool HasBeenWon() { return false; }
    virtual void SetHasBeenWon(bool won) { (void)won; }
    virtual bool LocalPlayerWon() { return false; }
    virtual bool IsWithinDominationTime() { return false; }
    virtual void CheckDisconnects() {}
    virtual GKnockoutTracker* GetKnockoutTracker() { return nullptr; }
    virtual bVector3 GetStartPosition() { return bVector3{0.0f, 0.0f, 0.0f}; }
    virtual void SetStartPosition(float x, float y, float z) { (void)x, (void)y, (void)z; }
    virtual float GetZero() { return 0.0f; }
    virtual float GetOne(int ignored) { (void)ignored; return 1.0f; }
    virtual bool IsRacerAIActive(int racer) { (void)racer; return false; }
    virtual void SetWaitForMusicTransition() {}
    virtual bool IsRestartAllowed() { return true; }
    virtual void SetIsRestartAllowed(bool on) { (void)on; }
    virtual void ResetSpareTimers() {}
    virtual float GetGridSpread() { return 0.0f; }
    virtual void OnReserved() {}
    virtual int GetNone(int ignored) { (void)ignored; return 0; }
    virtual void DoCountDown(GRuntimeInstance* activity, GRuntimeInstance* grid, bool allowNIS)
    {
        (void)activity, (void)grid, (void)allowNIS;
    }
    virtual void ResetRaceSequenceEngine() {}
    virtual void ProcessRaceStimulus(const char* name) { (void)name; }
    // Whether a pursuit may cool down during the race.
    virtual void SetAllowPursuitCooldown(bool on) { (void)on; }
    virtual bool GetAllowPursuitCooldown() { return true; }
    // The race phases the scripts run (Finish with a non-zero value: failed).
    virtual void Finish(int failed) { (void)failed; }
    virtual void Prepare() {}
    virtual void PlaceGrid(GRuntimeInstance* context) { (void)context; }
    virtual void Cleanup() {}
    virtual void RepairAllLocalAI() {}

    // ---- what other areas ask in their own words ----
    // Game.AbandonRace's race-status steps.
    virtual void Abandon() {}
    // The race's state: the police place no cops while it is kRaceStatePoliceKeptOut (a race whose
    // settings keep them out), and the photo-finish camera flashes only while it is
    // kRaceStateFinishing.
    static constexpr int kRaceStateOpen = 0;
    static constexpr int kRaceStatePoliceKeptOut = 1;
    static constexpr int kRaceStateFinishing = 2;
    virtual int GetRaceState() const { return kRaceStateOpen; }
    // The race event's phase; from kRacePhaseStarted on the race is under way (before it, nitrous
    // waits). A status that tracks no phases reports a race under way.
    static constexpr int kRacePhaseStarted = 7;
    virtual int GetRacePhase() const { return kRacePhaseStarted; }
    // While set, the world remembers smashed props of an unloaded section whatever their age.
    virtual bool KeepsSmashMemories() const { return false; }
    // The current race parameters, or null.
    virtual GRaceParameters* GetRaceParameters() { return nullptr; }
    // The racer records, indexed 0 to count - 1.
    virtual IRacerInfo* GetRacer(int index) { return GetRacerInfoByIndex(index); }
    // The race's sequence engine: whether there is one, resetting its time line to `now`, and a
    // stimulus (a port-name key) of `kind`.
    virtual bool HasSequenceEngine() { return false; }
    virtual void ResetSequenceEngine(float now) { (void)now; }
    virtual void ProcessStimulus(uint32_t stimulus, int kind) { (void)stimulus, (void)kind; }
    // The second post-race flag.
    virtual bool GetPostRaceFlag() { return false; }
    virtual bool AllowsPursuitCooldown() const { return true; }
    // The race bonus of the race's type (none for a type without one) and a race event for it.
    virtual void CreateRaceTypeHandler() { CreateRaceBonus(); }
    virtual void NotifyRaceTypeHandler(int kind, ISimable* object) { NotifyRaceBonus(kind, object); }
    // True when race parameters exist and report cops; the parameters' event type (−1 without).
    virtual bool HasCops() { return IsCopsInRace(); }
    virtual int GetEventType() { return -1; }
    // Route flag bits 0 and 3 (a racer following a route stops while either is set).
    virtual bool HasFlag0() const { return IsRouteBroken(); }
    virtual bool HasFlag3() const { return IsRouteOffNetwork(); }
    // The difficulty bias of the race's difficulty record (-1..1), 0 without one.
    virtual float GetDifficultyBias() const { return 0.0f; }
    // ---- what the cop manager reads of the race ----
    // The short-cooldown mode (the cop manager's cooldown then lasts 10 s, not 60 s).
    virtual bool IsShortCooldown() { return false; }
    // The two end-of-race queries read when a pursuit ends in a race: a flag and a number.
    virtual bool GetEndOfRaceFlag() { return false; }
    virtual float GetEndOfRaceValue() { return 0.0f; }
    // The race triggers: whether there are any, how many, and one by index (inactive past the end).
    virtual bool HasTriggers() const { return false; }
    virtual int GetTriggerCount() const { return 0; }
    virtual GRaceTrigger GetTrigger(int index) const { (void)index; return GRaceTrigger{}; }

    // ---- what the road network reads of the race ----
    // Whether race parameters exist; without them no shortcut entry or exemption is read.
    virtual bool HasRaceParameters() { return GetRaceParameters() != nullptr; }
    // The race's shortcut entries and barrier exemptions.
    virtual int GetShortcutCount() { return 0; }
    virtual GRacePlace GetShortcut(int i) { (void)i; return {}; }
    virtual int GetBarrierExemptionCount() { return 0; }
    virtual GRacePlace GetBarrierExemption(int i) { (void)i; return {}; }
    // The index (0-31) of the shortcut that bypasses the road, 255 for none (also for -1).
    virtual int GetShortcutForRoad(int road) { (void)road; return 255; }
    // Whether the segment is in the race's allowed set.
    virtual bool IsSegmentAllowed(int segment) { (void)segment; return true; }
    // The per-shortcut flag (which way a decided shortcut goes), whether it is decided by chance,
    // and its chance attributes by key (false when the race parameters lack the attribute).
    virtual bool GetShortcutFlag(int shortcut) { (void)shortcut; return false; }
    virtual bool IsShortcutByChance(int shortcut) { (void)shortcut; return false; }
    virtual bool GetShortcutChance(int shortcut, uint32_t key, float* value)
    {
        (void)shortcut, (void)key, (void)value;
        return false;
    }
    // The turns traffic may offer at junctions (bits 1 left, 2 straight, 4 right); 0 for any.
    virtual uint32_t GetTurnMask() { return 0; }
    virtual bool GetHasBeenWon() { return HasBeenWon(); }
    // The flag that makes an in-game start run the parameters' online preparation.
    virtual bool GetOnlineFlag() { return false; }
    // The knockout table reset: 8 entries numbered 0 to 7, no current entry, counters 0, scale 1.
    virtual void ResetKnockoutTable() {}
};

// The difficulty record handed to IMissionStatus::SetDifficulty: ten words, in the event's order.
// The vehicle AI reads it back as the encounter record of a mission car: key1 the collection of
// its driving curves (0: "default"), value1 the catch-up strength, key2 the catch-up collection,
// flag1 performance matching off, value2 the skill, key3 the ahead flag (non-zero), flag2 the
// constraint flag and value3 the three wanted performance ratings.
struct GMissionDifficulty {
    uint32_t key1;
    float value1;
    uint32_t key2;
    bool flag1;
    float value2;
    uint32_t key3;
    bool flag2;
    float value3[3];
};

// The status of the running mission (GMissionStatus while a mission runs). Look-ups by name match
// the record's `Name` attribute by a case-insensitive substring test; the first match in list
// order wins. The neutral bodies serve stand-ins.
class IMissionStatus {
public:
    virtual ~IMissionStatus() = default;
    // The mission's parameters, or null.
    virtual IEventParameters* GetEventParameters() { return nullptr; }
    // Makes the first leg whose name contains `name` current (its constraints armed, its activity
    // started); nothing when none matches.
    virtual void SetMissionLeg(const char* name) { (void)name; }
    // Arms or disarms the first constraint (mission list, then the current leg) whose name
    // contains `name`.
    virtual void SetConstraintActive(const char* name, bool on) { (void)name, (void)on; }
    // The collection key of a child of the mission or of one of its legs whose name contains
    // `name`: type -1 any child record, 0-7 only registered runtime instances of that type
    // (3 character, 4 trigger, 5 marker, 6 constraint); 0 when none.
    virtual uint32_t FindChildKey(const char* name, int type) { (void)name, (void)type; return 0; }
    // A marker called `name`, else (when `alsoTriggers`) a trigger; null when none.
    virtual GRuntimeInstance* FindInstance(const char* name, bool alsoTriggers)
    {
        (void)name, (void)alsoTriggers;
        return nullptr;
    }
    // The minimap target: set by name (cleared when not found), cleared, read.
    virtual void SetMinimapTarget(const char* name) { (void)name; }
    virtual void ClearMinimapTarget() {}
    virtual GRuntimeInstance* GetMinimapTarget() { return nullptr; }
    // Route guidance to an object or to a named marker or trigger; off.
    virtual void EngageGpsToObject(ISimable* object) { (void)object; }
    virtual void EngageGpsToInstance(const char* name) { (void)name; }
    virtual void DisengageGps() {}
    // The progress of the constraint with the collection key `constraint` whose listener is of
    // the asked kind; false (outputs untouched) otherwise.
    virtual bool GetTimerProgress(uint32_t constraint, float* elapsed, float* limit)
    {
        (void)constraint, (void)elapsed, (void)limit;
        return false;
    }
    virtual bool GetDamageProgress(uint32_t constraint, int* vehicle, float* current, float* limit)
    {
        (void)constraint, (void)vehicle, (void)current, (void)limit;
        return false;
    }
    virtual bool GetDistanceProgress(uint32_t constraint, float* current, float* limit)
    {
        (void)constraint, (void)current, (void)limit;
        return false;
    }
    virtual bool GetBountyProgress(uint32_t constraint, float* current, float* target)
    {
        (void)constraint, (void)current, (void)target;
        return false;
    }
    // The mission type of the parameters (0 when absent).
    virtual int GetMissionType() { return 0; }
    // The per-vehicle difficulty records (null or empty name: the default record); the mission
    // status never answers null (these neutral bodies do).
    virtual void SetDifficulty(const char* vehicle, const GMissionDifficulty* record) { (void)vehicle, (void)record; }
    virtual GMissionDifficulty* GetDifficulty(const char* vehicle) { (void)vehicle; return nullptr; }
    // The display-name attribute of the character whose instance key is `characterKey` when its
    // runtime instance (kind 3) exists; null otherwise.
    virtual const char* GetCharacterDisplayName(uint32_t characterKey) { (void)characterKey; return nullptr; }
    // The damage bar the mission shows over a vehicle (its colour, fraction and value); false
    // when the vehicle is no shown target.
    struct DamageBar {
        uint32_t colour = 0;
        float fraction = 0.0f;
        float value = 0.0f;
    };
    virtual bool GetDamageBar(ISimable* vehicle, DamageBar* out) { (void)vehicle, (void)out; return false; }
    // The simable handle of the mission's current target, 0 for none.
    virtual uint32_t GetTargetHandle() const { return 0; }
    // The difficulty record stored for the encounter (vehicle) name, else the mission's default
    // record (also for a null name); null only while gameplay gives no records.
    virtual const GMissionDifficulty* GetEncounterRecord(const char* name) const { (void)name; return nullptr; }
    // The mission's four constraint queries (index 0..3): whether the constraint applies, with its
    // current value and its goal.
    virtual bool GetConstraint(int index, float* current, float* goal) const
    {
        (void)index, (void)current, (void)goal;
        return false;
    }
};

// The status of the running game (GGameStatus): whether the player roams or takes part in an
// event, the event's status, the loading waits, the traffic settings of the event and the vehicles
// the last event used. The bodies answer as a game that never began: mode -1, nothing loading.
class IGameStatus {
public:
    virtual ~IGameStatus() = default;

    // ---- the game status's operations ----
    // Before an event's world is entered: vehicles loaded, the player vehicle chosen, sounds
    // committed.
    virtual void Prepare(uint32_t eventKey) { (void)eventKey; }
    virtual void Update(float dt) { (void)dt; }
    // -1 before the first event, 0 roaming, 1 in an event; the event kind: -1 none, 0 race,
    // 1 mission.
    virtual int GetMode() const { return -1; }
    virtual int GetEventKind() const { return -1; }
    // The game is busy: the view, the sounds or the event still load.
    virtual bool IsLoading() const { return false; }
    virtual bool IsAudioLoading() const { return false; }
    virtual bool IsRenderLoading() const { return false; }
    virtual bool IsLoadCompletePending() const { return false; }
    // The event status's load wait, then the script is told when everything has loaded (the
    // scripts' NotifyScriptWhenLoaded).
    virtual void BeginLoadWait() {}
    void NotifyScriptWhenLoaded() { BeginLoadWait(); }
    virtual void SetLoadRequested(int requested) { (void)requested; }
    virtual void ClearUsedVehicleList() {}
    virtual void CollectEventVehicles() {}
    // Seconds of free roaming while the roaming timer runs, else 0.
    virtual float GetRoamingTime() const { return 0.0f; }
    virtual bool IsRoaming() const { return false; }
    virtual bool IsInEvent() const { return false; }
    // Back to free roaming (the end of an activity is the same step).
    virtual void SetRoaming() {}
    // The race begins (Game.StartRace): the roaming timer stops, the saved heat comes back, the
    // player's car is repaired, the event status starts the race and ERefreshHud is posted.
    virtual void BeginRace() {}
    // The collection key of the instance to warp the player to when free roaming resumes.
    virtual void SetPendingTeleport(uint32_t instanceKey) { (void)instanceKey; }
    // Ends the current event and replaces the event status by a new race (mission) status for
    // `activity`: an event runs.
    virtual void StartRaceEvent(GRuntimeInstance* activity) { (void)activity; }
    virtual void StartMissionEvent(GRuntimeInstance* activity) { (void)activity; }
    // The notify-script-when-loaded flag.
    virtual void SetNotifyWhenLoaded() {}
    virtual void ClearNotifyWhenLoaded() {}
    virtual bool GetNotifyWhenLoaded() const { return false; }
    virtual bool IsPlayerVehicleSet() const { return false; }
    virtual bool IsPreparing() const { return false; }
    // The pre-race wait flag: set while the peers are waited for before a race (the event-pending
    // check reads it too).
    virtual void SetPreRaceWait(bool on) { (void)on; }
    virtual bool IsPreRaceWait() const { return false; }

    // ---- the same state in the other areas' words ----
    virtual void EndActivity() { SetRoaming(); }
    virtual void BeginActivity() {}
    virtual void SetRestarting(int restarting) { (void)restarting; }
    virtual bool IsRestarting() const { return false; }
    virtual void OnMissionLoaded() {}
    // 0 while no event runs, 1 while one runs.
    virtual int GetEventMode() { return GetMode() == 1 ? 1 : 0; }
    // The game's state value (the mode: 0 free roaming, 1 an event runs) and its second state
    // value (the event kind: 0 race, 1 mission); 0 and 0 unless told apart.
    virtual int GetGameState() { return GetEventMode(); }
    virtual int GetGameSubState() { return 0; }
    // True while the game status holds the simulation, waits for its event, or waits for the view
    // (the event or the first local player's car not render-ready).
    virtual bool IsWaitingForEvent() const { return false; }
    virtual bool IsWaitingForView() const { return IsRenderLoading(); }
    virtual bool IsSimulationHeld() const { return IsWaitingForEvent() || IsWaitingForView(); }
    // A scripted scene's start movie begins to play.
    virtual void NotifySceneMovieStarting() {}

    // ---- the traffic settings of the event (one set, by meaning) ----
    // The density in percent (100 while the status keeps none).
    virtual void SetTrafficDensity(uint32_t density) { (void)density; }
    virtual uint32_t GetTrafficDensity() const { return 100; }
    // The traffic pattern key (the mission traffic pattern, the traffic override key), 0 for none.
    virtual uint32_t GetMissionTrafficPattern() const { return 0; }
    virtual void SetMissionTrafficPattern(uint32_t patternKey) { (void)patternKey; }
    virtual void ClearMissionTrafficPattern() {}
    virtual void SetTrafficOverrideKey(uint32_t key) { SetMissionTrafficPattern(key); }
    virtual void ClearTrafficOverrideKey() { ClearMissionTrafficPattern(); }
    // The highway traffic pattern key (the highway sequence, the pattern key) and the highway
    // traffic difficulty (the highway count, the pattern number).
    virtual uint32_t GetHighwayPattern() const { return 0; }
    virtual uint32_t GetHighwayCount() const { return 0; }
    virtual void SetHighwayPattern(uint32_t key) { (void)key; }
    virtual void SetHighwayCount(uint32_t count) { (void)count; }
    virtual void ClearHighwayPattern() {}
    virtual void ClearHighwayCount() {}
    virtual uint32_t GetMissionHighwaySequence() const { return GetHighwayPattern(); }
    virtual int GetMissionHighwayDifficulty() const { return int(GetHighwayCount()); }
    virtual void SetTrafficPatternKey(uint32_t key) { SetHighwayPattern(key); }
    virtual void ClearTrafficPatternKey() { ClearHighwayPattern(); }
    virtual void SetTrafficPatternNumber(int number) { SetHighwayCount(uint32_t(number)); }
    virtual void ClearTrafficPatternNumber() { ClearHighwayCount(); }
};

// A hub (GHub) is declared in game/gameplay/hubs/GHub.h, included above.

// The current event of a hub (the gameplay event object) is declared in
// game/gameplay/instances/GEvent.h, included above.

// What the character record of a scripted opponent names (attributes of the character instance).
struct GCharacterSpawn {
    const char* overrideCarName; // null when unset
    const char* defaultCarName;  // null when unset
    uint32_t spawnMarker;        // runtime-instance key of the spawn marker, or 0
    int32_t goalIndex;           // index into the AI goal table, as the data holds it
    uint32_t driver;
};

// GRuntimeInstance, the runtime instance of the gameplay data (characters, markers, logic nodes,
// missions), is declared in game/gameplay/instances/GRuntimeInstance.h, included above.

// A pursuit milestone record of the gameplay code.
class GMilestone {
public:
    virtual ~GMilestone() = default;
    // The milestone's number (it selects the text "PURSUIT_MILESTONE_%02d_HUD").
    virtual int GetNumber() const = 0;
};

// The car the current event names.
struct GEventCar {
    const char* name;          // the car's name: a preset ("presetride") or a vehicle collection
    bool isPreset;
    bool customisationAllowed; // false when the event forbids customisation
};
