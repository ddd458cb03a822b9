#pragma once
// The referee of one race. While a race event runs it holds the racers (up to eight racer
// records), the event's parameters, the checkpoints and the route, the master race clock with
// the lap and split time tables, the race bonus, the hurry-up timer and the countdown, and it
// answers every question the game asks about the race through IRaceStatus. There is at most one:
// the constructor makes it the singleton, the destructor clears it.
//
// Indexes that come from scripts are checked before anything is written: a ninth racer is
// refused, laps outside 0..9, checkpoints outside 0..31, racers outside the racer count and speed
// traps outside 0..15 are ignored (reads answer 0).
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/racestatus/GCheckpointMarker.h"
#include "game/gameplay/racestatus/GCountDownBehaviour.h"
#include "game/gameplay/racestatus/GKnockoutTracker.h"
#include "game/gameplay/racestatus/GRaceBarriers.h"
#include "game/gameplay/racestatus/GRaceBonus.h"
#include "game/gameplay/racestatus/GRaceClocks.h"
#include "game/gameplay/racestatus/GRaceGrid.h"
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/gameplay/racestatus/GRacerInfo.h"
#include "game/gameplay/status/IEventStatus.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GRaceParametersImpl;

// The event's values the race status reads, taken when the parameters are set (all neutral
// without parameters).
struct GRaceEventValues {
    bool hasParameters = false;
    int raceType = -1;
    int eventKind = 1; // 2 for the challenge types
    int numLaps = 1;
    int numCheckpoints = 0;
    bool looping = false;
    bool copsInRace = false;
    bool allowsCops = false; // the event lets police take part (its pursuit-race setting)
    bool rankByScore = false;
    bool rollingStart = false;
    bool catchUp = false;
    bool bossRace = false;
    float startTime = 0.0f;
    float timeLimit = 0.0f;
    float initialPlayerSpeed = 0.0f;
    float dominationTime = 0.0f;
    bVector3 startPosition{0.0f, 0.0f, 0.0f};
    // The text key the race shows as a flasher when it starts (empty: none).
    std::string startText;
    // Read from the race database's races (neutral values for other parameters and null).
    static GRaceEventValues From(IEventParameters* parameters);
    GRaceClockEvent Clock() const;
};

class GRaceStatus : public IRaceStatus, public IEventStatus {
public:
    GRaceStatus();
    ~GRaceStatus() override;
    GRaceStatus(const GRaceStatus&) = delete;
    GRaceStatus& operator=(const GRaceStatus&) = delete;

    // The race status while one exists, else null.
    static GRaceStatus* Get() { return sInstance; }
    static bool Exists() { return sInstance != nullptr; }

    // ---- the event status side (IEventStatus) ----
    // The per-frame update: hurry-up timer, racers, progress, rankings, running order, race-time
    // messages, shortcut use and lap trigger, time limit, the load-complete report, the audio
    // transition wait; then OnUpdateTail and the race observers.
    void Update(float dt) override;
    // Remembers the race activity whose sequence engine receives the race stimuli, takes the
    // event's parameters, creates the observer and lets the hub fill the settings block.
    void BeginEvent(GRuntimeInstance* raceActivity) override;
    bool IsLoading() override;
    bool IsAudioLoading() override;
    bool IsRenderLoading() override;
    bool IsLoadCompletePending() const override { return mLoadCompletePending != 0; }
    void BeginLoadWait() override;
    bool IsRacer(ISimable* object) override;
    // Timers reset, the finish stimulus re-armed, MNotifyRaceStarted posted.
    void BeginRace() override;
    void EndEvent() override;
    void CollectRacerHandles(std::vector<HSIMABLE>& handles) override;

    // ---- IRaceStatus ----
    void FinalizeStatistics() override;
    void CalculateRankings() override;
    void RankSpeedTraps() override;
    void OnUpdateTail(float dt) override { (void)dt; }
    int GetPlayMode() const override { return mPlayMode; }
    void SetPlayMode(int mode) override { mPlayMode = mode; }
    int GetRaceType() const override { return mEvent.hasParameters ? mEvent.raceType : -1; }
    IEventParameters* GetEventParameters() override { return mParameters; }
    void* GetPendingEventParameters() override { return nullptr; }
    void OnTick() override {}
    const GRaceSettings* GetRaceSettings() const override { return &mSettings; }
    GRaceSettings* GetRaceSettingsBlock() { return &mSettings; }
    GRacerInfo* GetRacerInfo(ISimable* racer) override;
    GRacerInfo* GetRacerInfoByIndex(int index) override;
    GRacerInfo* GetRacerInfoByOpponentKey(uint32_t key) override;
    int FindRacerIndex(ISimable* simable) override;
    int GetRacerCount() override { return mRacerCount; }
    GRacerInfo* GetWinner() override;
    GRacerInfo* GetFirstPlaceRacer(int* index) override;
    ISimable* GetFirstRacerWithIdleAI(int* index) override;
    void StateOverrideAll(int state) override;
    void StateCatchupAll(int from, int to) override;
    bool StateCheckAll(int state) override;
    bool StateCheck(int state, int filter) override;
    bool StateRangeCheckAny(int lo, int hi, int filter) override;
    bool StateCheckAny(int state) override;
    bool StateCheckAny(int state, int filter) override;
    bool StateCheckFirst(int state) override;
    bool StateCheckFirst(int state, int filter) override;
    void RacerStateChanged(int oldState, int newState) override;
    int GetNumRacers() override { return mRacerCount; }
    int GetNumHumanRacers() override;
    int GetNumRacersStillRacing() override;

    void StartMasterTimer() override;
    void StopMasterTimer() override { mClocks.StopMasterTimer(); }
    bool IsMasterTimerRunning() const override { return mClocks.IsMasterTimerRunning(); }
    float GetRaceTime() const override;
    void ShiftTimers(int64_t microseconds) override;
    // A race of an online game: the game is active, or the gameplay runs in an online mode (also
    // one whose connection has since dropped).
    bool KeepsOnlineTiming() const override;
    bool HasTimeLimit() const override;
    float GetTimeRemaining() const override;
    void ResetTimers() override;
    void SetLapTime(int lap, int racer, float seconds) override;
    float GetLapTime(int lap, int racer, bool total) override;
    void SetSplitTime(int lap, int checkpoint, int racer, float seconds) override;
    float GetSplitTime(int lap, int checkpoint, int racer, bool total) override;
    int GetLapPlace(int lap, int racer, bool total) override;
    int GetSplitPlace(int lap, int checkpoint, int racer) override;
    float GetRaceTimeGap(int racer) override;
    float GetBestLapTime(int racer) override;
    float GetWorstLapTime(int racer) override;
    int GetFastestLapCount(int racer) override;
    int GetLeaderLap() override;
    GRuntimeInstance* GetRaceTargetInstance() override { return mRaceTarget; }
    void SetRaceTargetInstance(GRuntimeInstance* instance) override { mRaceTarget = instance; }
    void SetShowResults(bool on) override { mShowResults = on ? 1 : 0; }
    bool IsShowingResults() override;
    bool IsRaceSpecial() override { return false; }
    int GetNumRacersNotEliminated() override;
    bool AnyEliminatedRacerFlagged() override;
    void ResetRaceData() override;
    float GetAverageProgress() override { return mAverageProgress; }
    bool IsPrepared() override { return mPrepared != 0; }
    void ClearEventParameters() override;
    bool IsCopsInRace() override { return mEvent.hasParameters && mEvent.copsInRace; }
    // kRaceStatePoliceKeptOut from the moment a race whose settings let no police take part (neither
    // its pursuit-race nor its cops-in-race setting) is set until its event ends, so that the police
    // place nobody in it, its results included; otherwise kRaceStateFinishing once the race
    // finishes, else kRaceStateOpen (no race, or one under way with police).
    int GetRaceState() const override;
    bool IsHurryUpTimerRunning() override { return mHurryUp.IsRunning(); }
    bool AnyRacerCarrying() override;

    void ClearRacers() override;
    // Null when eight racers are already in the race.
    GRacerInfo* AddRacerFromOpponent(ISimable* object) override;
    // The script's form: the racer key is the instance's key.
    void AddRacer(GRuntimeInstance* racer) override;
    // A racer for `racerKey`; its index, or -1 when eight racers are already in the race.
    int AddRacer(uint32_t racerKey);
    void SetEventParameters(IEventParameters* parameters) override;
    // The event's values as read from the parameters (tests and the race flow may set them).
    const GRaceEventValues& GetEventValues() const { return mEvent; }
    void SetEventValues(const GRaceEventValues& values) { mEvent = values; }
    void EnterSuddenDeath() override { mSuddenDeath = 1; }
    bool IsSuddenDeath() override { return mSuddenDeath != 0; }
    void EnableBarriers() override { mBarriers.Enable(mParameters); }
    void DisableBarriers() override { mBarriers.Disable(mParameters); }
    void BuildBarriers() override { mBarriers.Build(mParameters); }
    void EnableBinBarriers() override {}
    void DisableBinBarriers() override {}
    void ClearCheckpoints() override { mCheckpoints.clear(); }
    void AddCheckpoint(GRuntimeInstance* checkpoint) override;
    void SetNextCheckpointPos(GRuntimeInstance* checkpoint) override { mMarker.SetNext(checkpoint, mParameters); }

    void BuildRoute() override;
    bool GetNodeDistance(int node, float* out) override;
    float GetDistanceToLeg(int leg) override { return mRoute.GetDistanceToLeg(leg); }
    int GetNumLegs() override { return mRoute.GetNumLegs(); }
    bool IsRouteBroken() const override { return mRoute.IsRouteBroken(); }
    bool IsRouteOffNetwork() const override { return mRoute.IsRouteOffNetwork(); }
    int GetRouteFlags() const override { return mRoute.GetRouteFlags(); }
    float GetRaceLength() const override { return mRoute.GetRaceLength(); }
    float GetFirstLapLength() const override { return mRoute.GetFirstLapLength(); }
    float GetLegLength(int leg, int lap) override { return mRoute.GetLegLength(leg, lap); }
    float GetRawLegLength(int leg) override { return mRoute.GetRawLegLength(leg); }
    float GetLapLength() const override { return mRoute.GetLapLength(); }
    float GetLapLengthFor(bool laterLap) const override { return mRoute.GetLapLengthFor(laterLap); }
    bool IsShortcutRevealed(int index) override { return mRoute.IsShortcutRevealed(index); }
    void RevealShortcut(int index) override { mRoute.RevealShortcut(index); }
    bool IsShortcutBehindFork(int index) override { return mRoute.IsShortcutBehindFork(index); }
    int GetLinkedShortcut(int index) override { return mRoute.GetLinkedShortcut(index); }
    int FindShortcut(int16_t id) override { return mRoute.FindShortcut(id); }
    bool IsShortcutMarked(int index) override { return mRoute.IsShortcutMarked(index); }
    void MarkShortcut(int index) override { mRoute.MarkShortcut(index); }
    bool IsShortcutApproached(int index) override { return mRoute.IsShortcutApproached(index); }
    void SetShortcutApproached(int index) override { mRoute.SetShortcutApproached(index); }
    int GetLastShortcut() override { return mRoute.GetLastShortcut(); }
    bool IsRouteSegment(int segment) override { return mRoute.IsRouteSegment(segment); }
    GRaceRoute& Route() { return mRoute; }
    const GRaceRoute& Route() const { return mRoute; }

    float GetRaceBonusValue() override { return mRaceBonus ? mRaceBonus->GetValue() : 0.0f; }
    // The race's difficulty record is its race bonus: the bias is the adaptive value the bonus read
    // when the race was made, held for the whole race (the bonus's one adjustment, once the race
    // is decided, is for the next race: the racers still driving keep their strength); a race
    // without a bonus (a quick race, a race type without one) has no bias.
    float GetDifficultyBias() const override { return mRaceBonus ? mRaceBonus->GetStartValue() : 0.0f; }
    int NotifyRaceBonus(int what, ISimable* arg) override;
    void CreateRaceBonus() override;
    GRaceBonus* GetRaceBonus() { return mRaceBonus.get(); }

    void AddAvailableEventToMap(GRuntimeInstance* a, GRuntimeInstance* b) override { (void)a, (void)b; }
    void AddSpeedTrapToMap(GRuntimeInstance* trap) override { (void)trap; }
    void AwardBonusTime(float seconds) override;
    void RestartTimeLimit() override;
    void SetTaskTime(float seconds) override { mClocks.SetTaskTime(seconds); }
    float GetTaskTime() override { return mClocks.GetTaskTime(); }
    void SetActivelyRacing(bool on) override { mActivelyRacing = on ? 1 : 0; }
    bool IsActivelyRacing() override { return mActivelyRacing != 0; }
    int GetNumCheckpoints() override { return int(mCheckpoints.size()); }
    // Null outside the list.
    GRuntimeInstance* GetCheckpoint(int index) override;
    GRuntimeInstance* GetNextCheckpoint() override { return mMarker.GetNext(); }
    int GetNumSpeedTraps() override { return mRoute.GetNumSpeedTraps(); }
    float GetSpeedTrapPlaceF(int trap, int racer) override { return float(GetSpeedTrapPlace(trap, racer)); }
    int GetSpeedTrapPlace(int trap, int racer) override;
    float GetWorstSpeedTrapPlace(int racer) override;
    float GetBestSpeedTrapPlace(int racer) override;
    GRuntimeInstance* GetSpeedTrap(int index) override { return mRoute.GetSpeedTrap(index); }
    int GetActiveCheckpointCount() override { return mActiveCheckpointCount; }
    void SetActiveCheckpointCount(int count) { mActiveCheckpointCount = count; }
    float GetTimeRemainingAtBonus(int i, int racer) override;
    void MarkResultsShown() override { mResultsShown = 1; }
    int EndRaceBonus() override { return NotifyRaceBonus(2, nullptr); }
    void EndStopAll() override;
    void SetMasterTimerHold(bool on) override { mClocks.SetMasterTimerHold(on); }
    bool HasBeenWon() override { return mHasBeenWon != 0; }
    void SetHasBeenWon(bool won) override { mHasBeenWon = won ? 1 : 0; }
    bool LocalPlayerWon() override;
    bool IsWithinDominationTime() override;
    void CheckDisconnects() override {}
    GKnockoutTracker* GetKnockoutTracker() override { return &mKnockout; }
    bVector3 GetStartPosition() override { return mStartPosition; }
    void SetStartPosition(float x, float y, float z) override { mStartPosition = bVector3{x, y, z}; }
    float GetZero() override { return 0.0f; }
    float GetOne(int ignored) override { (void)ignored; return 1.0f; }
    bool IsRacerAIActive(int racer) override;
    void SetWaitForMusicTransition() override { mWaitForAudio = 1; }
    bool IsRestartAllowed() override { return mRestartAllowed != 0; }
    void SetIsRestartAllowed(bool on) override { mRestartAllowed = on ? 1 : 0; }
    void ResetSpareTimers() override {}
    float GetGridSpread() override { return mRacerCount > 0 ? float(mRacerCount - 1) * 5.0f : 0.0f; }
    void OnReserved() override {}
    int GetNone(int ignored) override { (void)ignored; return 0; }
    void DoCountDown(GRuntimeInstance* activity, GRuntimeInstance* grid, bool allowNIS) override;
    GCountDownBehaviour* GetCountdown() { return mCountdown.get(); }
    GRaceHurryUpTimer& HurryUpTimer() { return mHurryUp; }
    GRaceClocks& Clocks() { return mClocks; }
    void ResetRaceSequenceEngine() override;
    void ProcessRaceStimulus(const char* name) override;
    void SetAllowPursuitCooldown(bool on) override { mAllowPursuitCooldown = on ? 1 : 0; }
    bool GetAllowPursuitCooldown() override { return mAllowPursuitCooldown != 0; }
    void Finish(int failed) override;
    void Prepare() override;
    void PlaceGrid(GRuntimeInstance* context) override;
    void Cleanup() override;
    void RepairAllLocalAI() override;

    // ---- the other areas' words ----
    void Abandon() override;
    GRaceParameters* GetRaceParameters() override;
    GRacerInfo* GetRacer(int index) override { return GetRacerInfoByIndex(index); }
    bool HasSequenceEngine() override { return mSequenceOwner != nullptr; }
    void ResetSequenceEngine(float now) override;
    void ProcessStimulus(uint32_t stimulus, int kind) override;
    bool AllowsPursuitCooldown() const override { return mAllowPursuitCooldown != 0; }
    int GetEventType() override { return GetRaceType(); }
    // The event's shortcut places: the markers of its track layout's Shortcuts list, in order.
    int GetShortcutCount() override;
    GRacePlace GetShortcut(int i) override;
    int GetShortcutForRoad(int road) override { return road < 0 ? 255 : mRoute.FindShortcut(int16_t(road)); }
    // The places whose roads the race's barriers leave open: the track layout's LayoutMarkers.
    int GetBarrierExemptionCount() override;
    GRacePlace GetBarrierExemption(int i) override;
    // The race allows the segments of its route; every segment while it has no route.
    bool IsSegmentAllowed(int segment) override;
    // Which way the racers' navigators decide a shortcut of the route: they take it while it is
    // allowed (revealed: from the start in a boss race, else once a human has driven onto it);
    // false for a shortcut the route's tables do not hold and for indexes above 31.
    bool GetShortcutFlag(int shortcut) override;
    // A shortcut is decided by chance when the race gives a chance for it (either chance
    // attribute has an element at its index); always for indexes above 31.
    bool IsShortcutByChance(int shortcut) override;
    bool GetShortcutChance(int shortcut, uint32_t key, float* value) override;
    bool GetHasBeenWon() override { return HasBeenWon(); }
    void ResetKnockoutTable() override { mKnockout.Reset(); }

    // ---- running order and progress (the update's steps) ----
    GRacerInfo* GetRunningOrder(int position) const;
    int GetBestPassingPlace() const { return mBestPassingPlace; }
    void SetBestPassingPlace(int place) { mBestPassingPlace = place; }
    int GetLapTriggerState() const { return mLapTriggerState; }
    void SetLapTriggerState(int state) { mLapTriggerState = state; }
    // One racer's progress on the route (lap, race percent) from its place on the road.
    void UpdateRacerProgress(GRacerInfo& racer);
    // The running-order sort and the passing moves.
    void UpdateRunningOrder();
    // Whether the racer counts as human (its opponent, else the local players' objects).
    bool IsHumanRacer(GRacerInfo& racer);
    const std::vector<uint32_t>& GetGridOrder() const { return mGridOrder; }
    // The race flow's flags: a load-complete report pending, the finish stimulus sent, the
    // results shown, the audio transition waited for.
    void SetLoadCompletePending(bool on) { mLoadCompletePending = on ? 1 : 0; }
    bool IsFinishStimulusSent() const { return mFinishStimulusSent != 0; }
    void SetFinishStimulusSent(bool on) { mFinishStimulusSent = on ? 1 : 0; }
    bool AreResultsShown() const { return mResultsShown != 0; }
    bool IsWaitingForAudio() const { return mWaitForAudio != 0; }
    void SetGridOrder(const std::vector<uint32_t>& order) { mGridOrder = order; }

    // The finish rule of point-to-point and circuit races: stops the racer's race timer at its
    // projected finish time and answers `reason`.
    static int ExtrapolateFinishRule(GRacerInfo& racer, int reason);

private:
    GRaceParametersImpl* LayoutParameters();
    void OnRaceStarted(const Pellian::Message& message);
    bool Selected(GRacerInfo& racer, int filter);
    GRacerInfo* TakeRecord();
    bool InRacers(int racer) const { return racer >= 0 && racer < mRacerCount; }
    void CheckTimeLimit();
    // The update's load-complete report and audio-transition wait.
    void UpdateLoadComplete();
    void UpdateAudioWait();
    void UpdateObserversTail(float dt);
    void PostRaceFinished(int reason);

    std::vector<uint32_t> mGridOrder;
    GRacerInfo mRacers[kMaxRacers];
    GRacerInfo* mRunningOrder[kMaxRacers];
    int mRacerCount = 0;
    int mBestPassingPlace = kMaxRacers;
    int mPlayMode = kCareerPlayMode;
    IEventParameters* mParameters = nullptr;
    GRaceEventValues mEvent;
    GRaceClocks mClocks;
    uint8_t mSuddenDeath = 0;
    uint8_t mActivelyRacing = 0;
    GCheckpointMarker mMarker;
    int mActiveCheckpointCount = 0;
    uint8_t mLoadCompletePending = 0;
    uint8_t mResultsShown = 0;
    uint8_t mWaitForAudio = 0;
    uint8_t mPrepared = 0;
    std::vector<GRuntimeInstance*> mCheckpoints;
    GRuntimeInstance* mRaceTarget = nullptr;
    GRaceRoute mRoute;
    float mAverageProgress = 0.0f;
    uint8_t mHasBeenWon = 0;
    GKnockoutTracker mKnockout;
    bVector3 mStartPosition{0.0f, 0.0f, 0.0f};
    int mLapTriggerState = 0;
    uint8_t mRestartAllowed = 1;
    uint8_t mShowResults = 0;
    std::unique_ptr<GCountDownBehaviour> mCountdown;
    GRaceHurryUpTimer mHurryUp;
    GRaceSettings mSettings;
    std::unique_ptr<GRaceBonus> mRaceBonus;
    GRuntimeInstance* mSequenceOwner = nullptr;
    uint8_t mFinishStimulusSent = 0;
    uint8_t mAllowPursuitCooldown = 1;
    GRaceBarriers mBarriers;
    uint32_t mRaceStartedHandler = 0;

    static inline GRaceStatus* sInstance = nullptr;
};
