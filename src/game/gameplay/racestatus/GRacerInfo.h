#pragma once
// The record the race status keeps for each racer of the current race: who the racer is
// (opponent, simulation object, name), where it stands (state, finish flags, place, lap,
// progress), its timers and statistics and the start data used to restart it. The race status owns
// eight of them; scripts reach them through the Lua table "GRacerInfo".
//
// The rest of the game reaches a record through IRacerInfo (so its tests can stand in racers of
// their own); the race status only ever hands out its own records.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/racestatus/GRaceTimer.h"

#include <cstdint>

class ISimable;
class GRuntimeInstance;

// The racer's state flags; a finish reason is or-ed in.
enum GRacerFlag : uint32_t {
    kRacerFinished = 0x02,
    kRacerCompleted = 0x04,
    kRacerFailed = 0x08,
    kRacerKnockedOut = 0x10,
    kRacerDestroyed = 0x20,
    kRacerEngineBlown = 0x40,
    kRacerRetired = 0x80,
    kRacerChallengeComplete = 0x100,
    kRacerEliminated = 0x200,
};

// Finish reasons used by the gameplay code.
constexpr int kFinishReasonCompleted = 0x06;
constexpr int kFinishReasonFailed = 0x0A;
constexpr int kFinishReasonChallenge = 0x102;
constexpr int kFinishReasonKnockedOut = 0x1A;
constexpr int kFinishReasonDestroyed = 0x2A;
constexpr int kFinishReasonEngineBlown = 0x4A;
constexpr int kFinishReasonRetired = 0x8A;

class GRacerInfo;

// A finish-extrapolation rule of a race type: given the racer and the default reason, stops the
// racer's race timer at its projected time and answers the reason to finish with.
using GRaceFinishRule = int (*)(GRacerInfo& racer, int reason);

// The 120-byte results block, copied as one block into and out of the online result messages.
struct GRacerResults {
    uint32_t flags = 0;        // 0: state flags
    float score = 0.0f;        // 4: never below 0
    float totalTime = 0.0f;    // 8: recorded total time
    int32_t lapsCompleted = 0; // 12
    float stat16 = 0.0f;       // 16: further statistics, cleared by ResetStats
    float stat20 = 0.0f;       // 20: cleared by ResetStats
    float topSpeed = 0.0f;     // 24: m/s
    float stat28 = 0.0f;       // 28: cleared by ResetStats
    float stat32 = 0.0f;       // 32
    float engineValue = 0.0f;  // 36: accumulated engine value
    // 40..119: further statistics: [0] traffic hits, [1] opponent gap, [2] cop proximity,
    // [3] busted marks, [4] leading distance, [5] wrong-way time.
    float more[20] = {};
};
static_assert(sizeof(GRacerResults) == 120, "the results block is 120 bytes");

class GRacerInfo : public IRacerInfo {
public:
    static constexpr int kNameSize = 32;
    static constexpr int kBonusLogSize = 16;
    static constexpr int kSpeedTraps = 16;
    static constexpr int kPercentTimes = 100;
    static constexpr int kMaxRaceTypes = 16;

    // Timers started at the current time, finish rules entered for point-to-point and circuit,
    // then Reset.
    GRacerInfo();
    ~GRacerInfo() override = default;
    GRacerInfo(const GRacerInfo&) = default;
    GRacerInfo& operator=(const GRacerInfo&) = default;

    // Posts MNotifyRacerTimer (handle, the address of the record's value block) to "Gameplay" and
    // clears the record's two counters.
    struct TimerRecord {
        float value[4] = {};
        int counters[2] = {};
    };
    virtual void NotifyTimer(TimerRecord& record);

    // ---- the Lua table "GRacerInfo", in registration order ----
    bool GetIsLocalPlayer() override;
    void StartRace() override;
    void Launch() override;
    void FinishRace(int reason) override;
    void RaceOver() override;
    void SetNextGoal(GRuntimeInstance* goal) override;
    void SetStaging(bool on) override;
    void EnableDamage(bool on) override;
    void CheckpointReached(int checkpoint) override;
    void ExtrapolateFinish() override;
    void PrePassStatistics() override;
    bool HasFinishReason() override;
    int GetIndex() override;
    const char* GetName() override;
    ISimable* GetSimable() override;
    void EnableAiControl(bool on) override;
    void SetState(int state) override;
    int GetState() override;
    bool GetIsAnimating() override;

    // ---- further operations ----
    void Reset();
    void ResetStats();
    // True when every bit of `mask` is set in the flags.
    bool HasFlags(uint32_t mask) const override;
    bool IsRacing() const { return (mResults.flags & kRacerFinished) == 0; }
    bool IsKnockedOut() const { return HasFlags(kRacerFinished | kRacerFailed | kRacerKnockedOut); }
    bool IsHuman();
    bool IsLocal();
    int GetOpponentTeam();
    bVector3 GetPosition();
    GRacerResults* GetResults() { return &mResults; }
    void SetResults(const GRacerResults& results) { mResults = results; }
    void AddScore(float points);
    void NotifyChallengeComplete();
    // Unless finished: post MNotifyRacerFinished with 0x1A, 0x2A, 0x4A or 0x8A to "Gameplay" and
    // stop the race, lap and split timers.
    void KnockOut();
    void NotifyDestroyed() override;
    void NotifyEngineBlown() override;
    void NotifyRetired();
    float GetAverageSpeed() const;
    void SetStartPosition(const bVector3& position, const bVector3& facing) override;
    void SaveStartPosition();
    void RestoreStartPosition();
    void ApplyStartSpeed();
    void ForceCoast();
    void ForceStop();
    void EndForceStop();
    void SetActive(bool on);
    void ResetBody();
    bool IsRacerReady();
    void StartLap(int lap) override;
    // The frame update: statistics, progress (through the race status) and percent milestones.
    void Update(float dt);
    // The percent bookkeeping after a progress change from `before` to the current race percent.
    void NotePercentChange(float before);

    // ---- what other areas read and write of a racer ----
    GRuntimeInstance* GetCharacter() override { return nullptr; }
    float GetPctComplete() override { return mRacePercent; }
    float GetLeadingDistance() override { return mResults.more[4]; }
    float GetWrongWayTime() override { return mResults.more[5]; }
    void SetCameraDetached(bool detached) override { mCameraDetached = detached ? 1 : 0; }
    uint32_t GetSimableHandle() override { return mHandle; }
    int GetCurrentLap() override { return mResults.lapsCompleted; }
    float GetSplitTime() override { return mSplitTimer.GetSeconds(); }
    float GetLapTime() override { return mLapTimer.GetSeconds(); }
    // The checkpoint step alone (no split time stored).
    void RecordCheckpoint(int checkpoint) override;
    void SetStartState(const GRacerStartState& state) override;
    GRacerStartState GetStartState() override;
    void ClearRaceState() override { ResetStats(); }
    float GetPoints() override { return mResults.score; }
    void SetPoints(float points) override { mResults.score = points > 0.0f ? points : 0.0f; }
    int GetRanking() override { return mPlace; }
    bool HasOpponent() override;
    bool IsHumanOpponent() override { return IsHuman(); }
    bool IsLocalOpponent() override { return IsLocal(); }
    void StopTimers() override;
    float GetSkill() override { return mSkill; }
    // The outrun and highway-battle standing the race observer keeps (the leader's lead over the
    // nearest rival, a rival's distance behind the leader as a negative value).
    float GetOpponentGap() override { return mBattleValue; }
    void IncrementTrafficHits() override { mResults.more[0] += 1.0f; }
    int GetTrafficHits() override { return int(mResults.more[0]); }
    void MarkBusted() override { mResults.more[3] += 1.0f; }
    void AddCopProximity(float amount) override { mResults.more[2] += amount; }
    float GetTopSpeed() override { return mResults.topSpeed; }
    float GetDistanceDriven() override { return mDistanceCovered; }
    float GetRaceTimerSeconds() override { return mRaceTimer.GetSeconds(); }

    // ---- fields as the race status and the progress code use them ----
    uint32_t GetFlags() const { return mResults.flags; }
    void AddFlags(uint32_t flags) { mResults.flags |= flags; }
    uint32_t GetOpponentKey() const { return mOpponentKey; }
    void SetOpponentKey(uint32_t key) { mOpponentKey = key; }
    HSIMABLE GetHandle() const { return mHandle; }
    void SetHandle(HSIMABLE handle) { mHandle = handle; }
    uint32_t GetRacerKey() const { return mRacerKey; }
    void SetRacerKey(uint32_t key) { mRacerKey = key; }
    // Copies at most 31 characters (null: empty).
    void SetName(const char* name);
    bool HasName() const { return mName[0] != '\0'; }
    void SetIndex(int index) { mIndex = index; }
    int GetPlace() const { return mPlace; }
    void SetPlace(int place) { mPlace = place; }
    int GetAIPlace() const { return mAIPlace; }
    void SetAIPlace(int place) { mAIPlace = place; }
    float GetScore() const { return mResults.score; }
    int GetLap() const { return mResults.lapsCompleted; }
    void SetLap(int lap) { mResults.lapsCompleted = lap; }
    int GetLegIndex() const { return mLegIndex; }
    void SetLegIndex(int leg) { mLegIndex = leg; }
    float GetRacePercent() const { return mRacePercent; }
    float GetLapPercent() const { return mLapPercent; }
    float GetBestRacePercent() const { return mBestRacePercent; }
    // Lap and race percent; the best race percent follows the maximum.
    void SetPercents(float lapPercent, float racePercent);
    void SetRacePercent(float percent) { mRacePercent = percent; }
    float GetLegDistance() const { return mLegDistance; }
    void SetLegDistance(float distance) { mLegDistance = distance; }
    float GetStartDistance() const { return mStartDistance; }
    void SetStartDistance(float distance) { mStartDistance = distance; }
    float GetRouteDistanceLeft() const { return mRouteDistanceLeft; }
    void SetRouteDistanceLeft(float distance) { mRouteDistanceLeft = distance; }
    float GetBattleValue() const { return mBattleValue; }
    void SetBattleValue(float value) { mBattleValue = value; }
    void SetSkill(float skill) { mSkill = skill; }
    bool IsHighwayBattle() const { return mHighwayBattle != 0; }
    void SetHighwayBattle(bool on) { mHighwayBattle = on ? 1 : 0; }
    bool GetEliminatedShown() const { return mEliminatedShown != 0; }
    void SetEliminatedShown(bool on) { mEliminatedShown = on ? 1 : 0; }
    bool IsCarrying() const { return mCarrying != 0; }
    void SetCarrying(bool on) { mCarrying = on ? 1 : 0; }
    // The cops-and-robbers counts (scores, pick-ups, busts) and a cop's accumulated and pending
    // share of the chase of the current carry.
    int GetScoreCount() const { return mScoreCount; }
    void SetScoreCount(int count) { mScoreCount = count; }
    int GetPickUpCount() const { return mPickUpCount; }
    void SetPickUpCount(int count) { mPickUpCount = count; }
    int GetBustedCount() const { return mBustedCount; }
    void SetBustedCount(int count) { mBustedCount = count; }
    float GetContribution() const { return mContribution; }
    void SetContribution(float value) { mContribution = value; }
    float GetPendingContribution() const { return mPendingContribution; }
    void SetPendingContribution(float value) { mPendingContribution = value; }
    uint32_t GetGoalKey() const { return mGoalKey; }
    float GetSpeedAtFinish() const { return mSpeedAtFinish; }
    bool GetFinishSign() const { return mFinishSign != 0; }
    GRaceTimer& RaceTimer() { return mRaceTimer; }
    GRaceTimer& LapTimer() { return mLapTimer; }
    GRaceTimer& SplitTimer() { return mSplitTimer; }
    // Bonus log: entry i (0 outside the log) and the count; a full log ignores further entries.
    float GetTimeRemainingAtBonus(int i) const;
    int GetBonusCount() const { return mBonusCount; }
    void AddBonusRecord(float timeRemaining);
    // Speed traps 0..15 (0 or -1 outside; writes outside are ignored).
    float GetSpeedTrapValue(int trap) const;
    void SetSpeedTrapValue(int trap, float value);
    int GetSpeedTrapPlace(int trap) const;
    void SetSpeedTrapPlace(int trap, int place);
    // The race time at which whole percent p (0..99) was first reached, 0 while not.
    float GetPercentTime(int p) const { return p >= 0 && p < kPercentTimes ? mPercentTimes[p] : 0.0f; }
    float GetMilestoneTime(int i) const { return i >= 0 && i < 4 ? mMilestoneTimes[i] : 0.0f; }
    int GetMilestonePlace(int i) const { return i >= 0 && i < 4 ? mMilestonePlaces[i] : 0; }
    float GetQuarterMileTime() const { return mQuarterMileTime; }
    float GetZeroToSixtyTime() const { return mZeroToSixtyTime; }
    float GetTimeRacing() const { return mTimeRacing; }
    float GetRaceTimeAtLastCheckpoint() const { return mLastCheckpointTime; }
    // The finish rule entered for a race type (null for none or outside the table).
    GRaceFinishRule GetFinishRule(int raceType) const;
    void SetFinishRule(int raceType, GRaceFinishRule rule);

    // The rule entered for point-to-point and circuit races at construction (the route code's
    // finish extrapolation); set once at start-up.
    static void SetDefaultFinishRule(GRaceFinishRule rule) { sDefaultFinishRule = rule; }

private:
    // The checkpoint step: leg index, split timer, race time at the last checkpoint.
    void CheckpointStep(int checkpoint);
    // Finishes with `reason` posted to "Gameplay" and stops the three timers (unless finished).
    void FinishOut(int reason);
    ISimable* Vehicle();

    int mState = 1;
    uint32_t mOpponentKey = 0xFFFFFFFFu;
    HSIMABLE mHandle = 0;
    uint32_t mRacerKey = 0;
    char mName[kNameSize] = {};
    int mIndex = -1;
    int mPlace = 0;
    int mAIPlace = 0;
    GRacerResults mResults;
    float mRacePercent = 0.0f;
    float mLapPercent = 0.0f;
    float mBestRacePercent = 0.0f;
    int mLegIndex = 0;
    float mBonusLog[kBonusLogSize] = {};
    float mLegDistance = 0.0f;
    float mDistanceCovered = 0.0f;
    float mHumanAITime = 0.0f;
    float mPercentTimes[kPercentTimes] = {};
    uint8_t mFinishSign = 0;
    float mSkill = 0.0f;
    float mRunValue = 0.0f;
    float mLastCheckpointTime = 0.0f;
    float mTimeRacing = 0.0f;
    float mSpeedTrapValues[kSpeedTraps] = {};
    int mSpeedTrapPlaces[kSpeedTraps] = {};
    float mSpeedAtFinish = 0.0f;
    float mFlagTime = 0.0f;
    float mZeroToSixtyTime = 0.0f;
    float mQuarterMileTime = 0.0f;
    float mMilestoneTimes[4] = {};
    int mMilestonePlaces[4] = {};
    float mLongestRun = 0.0f;
    int mBonusCount = 0;
    float mStartDistance = 0.0f;
    float mRouteDistanceLeft = 0.0f;
    uint8_t mStatus[2] = {};
    int mStatusWords[2] = {};
    GRaceTimer mRaceTimer;
    GRaceTimer mLapTimer;
    GRaceTimer mSplitTimer;
    struct Periodic {
        float period = 1.0f;
        float accumulator = 0.0f;
        int state = 0;
    } mPeriodic;
    uint8_t mCarrying = 0;
    int mScoreCount = 0;
    int mPickUpCount = 0;
    int mBustedCount = 0;
    float mContribution = 0.0f;
    float mPendingContribution = 0.0f;
    int mFlagWord = 0;
    bVector3 mStartPosition{0.0f, 0.0f, 0.0f};
    float mStartPursuit = 0.0f;
    bVector3 mStartFacing{0.0f, 0.0f, 0.0f};
    float mStartSpeed = 0.0f;
    uint8_t mEliminatedShown = 0;
    uint8_t mCameraDetached = 0;
    float mBattleValue = 0.0f;
    uint32_t mGoalKey = 0;
    GRaceFinishRule mFinishRules[kMaxRaceTypes] = {};
    uint8_t mHighwayBattle = 0;

    static inline GRaceFinishRule sDefaultFinishRule = nullptr;
};
