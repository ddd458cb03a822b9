/*
 * Keeps one racer's race state: timers, progress, finish result, start position and statistics.
 * The vehicle is reached through a handle that is resolved on each use, and effects on the world
 * go out through the race services or as posted script messages. `StartRace` starts the race timer
 * and then the first lap, whose checkpoint step starts the split timer; `Update` then gathers
 * distance and speed until a finish flag is set. `FinishRace` records the reason in the result
 * flags, while `FinishOut` only announces it and stops the timers. Many methods also call the race
 * status, which may be null.
 */
#include "game/gameplay/racestatus/GRacerInfo.h"

#include "game/gameplay/public/GRuntimeInstance.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/gameplay/manager/GManager.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kGameplayPort = GameCore::Lua::PostOffice::kGameplayPort;
constexpr uint32_t kAdapterPort = 0x353D9A44u;
constexpr int kRaceTypeP2P = 0;
constexpr int kRaceTypeCircuit = 1;
// Metres and metres per second, so the distance and speed that `Update` compares with them must be
// in the same units.
constexpr float kQuarterMile = 402.335f;
constexpr float kSixtyMph = 26.8218f;

GRaceServices& Services() { return GRaceServices::Get(); }

float Length(const bVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void PostRacerFinished(HSIMABLE handle, int reason, uint32_t port)
{
    GameCore::Lua::Messages::MNotifyRacerFinished m;
    m.fRacer = handle;
    m.fReason = reason;
    Services().Post(&m.header, port);
}

// `M` can be any message with `fRacer`, `fState` and `header`; `SetState` uses it for the exit and
// enter messages.
template <class M>
void PostPlayerState(HSIMABLE handle, int state)
{
    M m;
    m.fRacer = handle;
    m.fState = uint32_t(state);
    Services().Post(&m.header, kGameplayPort);
}

} // namespace

GRacerInfo::GRacerInfo()
{
    mRaceTimer.Reset();
    mLapTimer.Reset();
    mSplitTimer.Reset();
    // Set here and not in `Reset`, so rules installed later through `SetFinishRule` survive a
    // reset of the racer.
    mFinishRules[kRaceTypeP2P] = &GRaceStatus::ExtrapolateFinishRule;
    mFinishRules[kRaceTypeCircuit] = &GRaceStatus::ExtrapolateFinishRule;
    Reset();
}

void GRacerInfo::NotifyTimer(TimerRecord& record)
{
    GameCore::Lua::Messages::MNotifyRacerTimer m;
    m.fRacer = mHandle;
    Services().Post(&m.header, kGameplayPort);
    // Cleared once the message is posted, so the record counts afresh towards its next
    // notification.
    record.counters[0] = 0;
    record.counters[1] = 0;
}

// Gives null both when the handle resolves to nothing and when the object has no vehicle. The
// pointer is looked up anew each time and not kept, so callers test it on every use.
ISimable* GRacerInfo::Vehicle()
{
    ISimable* object = Services().Resolve(mHandle);
    return object != nullptr && Services().HasVehicle(object) ? object : nullptr;
}

// ---- the Lua table ----

bool GRacerInfo::GetIsLocalPlayer() { return IsHuman() && IsLocal(); }

void GRacerInfo::StartRace()
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr)
        return;
    // With an active event the timer begins at the time remaining, otherwise at the start time
    // from the event values.
    const float start = Services().IsEventActive() ? race->GetTimeRemaining() : race->GetEventValues().startTime;
    mRaceTimer.StartAt(start);
    // Must follow the start of the race timer: the lap's checkpoint step copies that timer into
    // `mLastCheckpointTime` and would otherwise store the reading from before the start.
    StartLap(1);
    mHighwayBattle = race->GetRaceType() == kRaceTypeHighWayBattle ? 1 : 0;
}

void GRacerInfo::Launch()
{
    if (ISimable* v = Vehicle())
        Services().Launch(v);
}

void GRacerInfo::FinishRace(int reason)
{
    GRaceStatus* race = GRaceStatus::Get();
    ISimable* vehicle = Vehicle();
    if (race != nullptr)
        race->NotifyRaceBonus(1, vehicle);
    // The flags, the ranking and the adapter message are handled for the first finish only; the
    // steps outside this block run on every call. The reason goes into the flags before the
    // ranking is calculated, so the ranking can already see this racer as finished.
    if ((mResults.flags & kRacerFinished) == 0) {
        mResults.flags |= uint32_t(reason);
        if (race != nullptr)
            race->CalculateRankings();
        PostRacerFinished(mHandle, reason, kAdapterPort);
    }
    // A completed race is set to exactly 100 percent and leaves the vehicle under control, even
    // online. Other reasons force a stop if the racer retired or the session is online.
    if (reason == kFinishReasonCompleted)
        mRacePercent = 100.0f;
    else if (reason == kFinishReasonRetired || Services().IsOnlineActive())
        ForceStop();
    mRaceTimer.Stop();
    if (vehicle != nullptr) {
        mSpeedAtFinish = Length(Services().GetLinearVelocity(vehicle));
        // Speed at the finish is a vector length and so has no sign; this flag keeps whether the
        // vehicle crossed in reverse.
        mFinishSign = Services().GetForwardSpeed(vehicle) < 0.0f ? 1 : 0;
    }
}

void GRacerInfo::RaceOver()
{
    ISimable* v = Vehicle();
    if (v == nullptr)
        return;
    if (Services().IsOnlineActive())
        ForceCoast();
    Services().SetDamageDisabled(v, true);
    if (Services().HasVehicleAI(v))
        Services().ClearAITarget(v);
}

void GRacerInfo::SetNextGoal(GRuntimeInstance* goal)
{
    // A null goal leaves the previous goal and its key in place.
    if (goal == nullptr)
        return;
    // Stored even when there is no vehicle or AI to steer, because `EnableAiControl` looks the
    // goal up again by this key.
    mGoalKey = goal->GetKey();
    ISimable* v = Vehicle();
    if (v != nullptr && Services().HasVehicleAI(v)) {
        bVector3 position{0.0f, 0.0f, 0.0f};
        bVector3 facing{0.0f, 0.0f, 0.0f};
        goal->GetPosition(&position);
        goal->GetDirection(&facing);
        Services().SetAITarget(v, position, facing);
    }
    if (v != nullptr && Services().IsLocalPlayerObject(v)) {
        if (GRaceStatus* race = GRaceStatus::Get())
            race->SetNextCheckpointPos(goal);
    }
}

void GRacerInfo::SetStaging(bool on)
{
    ISimable* v = Vehicle();
    if (v == nullptr)
        return;
    GRaceStatus* race = GRaceStatus::Get();
    // Without event parameters or a rolling start, staging simply holds or releases the vehicle. A
    // rolling start takes the path below whatever `on` is: the vehicle is set on the ground where
    // it stands, facing as it does, and given `mStartSpeed`.
    if (race == nullptr || !race->GetEventValues().hasParameters || !race->GetEventValues().rollingStart) {
        Services().SetHold(v, on);
        return;
    }
    Services().PlaceOnGround(v, Services().GetPosition(v), Services().GetForwardVector(v));
    ApplyStartSpeed();
}

void GRacerInfo::EnableDamage(bool on)
{
    // The service takes "disabled", hence the inverted argument.
    if (ISimable* v = Vehicle())
        Services().SetDamageDisabled(v, !on);
}

void GRacerInfo::CheckpointReached(int checkpoint)
{
    // The split has to be read before `CheckpointStep` restarts the split timer; afterwards it
    // would show the new leg's start value.
    if (GRaceStatus* race = GRaceStatus::Get())
        race->SetSplitTime(mResults.lapsCompleted, checkpoint, mIndex, mSplitTimer.GetSeconds());
    CheckpointStep(checkpoint);
}

void GRacerInfo::ExtrapolateFinish()
{
    // Skips racers that already have a finish reason and those that are not local. For the rest
    // the rule for the race type may replace the reason; with no race or no rule it stays
    // completed.
    if ((mResults.flags & kRacerFinished) != 0 || !IsLocal())
        return;
    int reason = kFinishReasonCompleted;
    if (GRaceStatus* race = GRaceStatus::Get()) {
        if (GRaceFinishRule rule = GetFinishRule(race->GetRaceType()))
            reason = rule(*this, kFinishReasonCompleted);
    }
    FinishRace(reason);
    // `FinishRace` posts to the adapter port, so the gameplay port gets its own message here.
    PostRacerFinished(mHandle, reason, kGameplayPort);
}

void GRacerInfo::PrePassStatistics() { mResults.totalTime = mRaceTimer.GetSeconds(); }
bool GRacerInfo::HasFinishReason() { return (mResults.flags & kRacerFinished) != 0; }
int GRacerInfo::GetIndex() { return mIndex; }
const char* GRacerInfo::GetName() { return mName; }
ISimable* GRacerInfo::GetSimable() { return Services().Resolve(mHandle); }

void GRacerInfo::EnableAiControl(bool on)
{
    ISimable* v = Vehicle();
    if (v == nullptr)
        return;
    Services().EnableHumanAI(v, on);
    // A goal chosen while the vehicle had no AI was only remembered as a key, so it is set again
    // now. The key must still lead to an instance of trigger type; otherwise the AI gets no target
    // here.
    if (on && mGoalKey != 0) {
        GManager* manager = GManager::Get();
        GRuntimeInstance* trigger = manager != nullptr ? manager->FindInstance(mGoalKey) : nullptr;
        if (trigger != nullptr && trigger->GetType() == GRuntimeInstance::kTrigger)
            SetNextGoal(trigger);
    }
}

void GRacerInfo::SetState(int state)
{
    // Setting the current state again posts nothing. For a real change the order is exit message,
    // new state, race status, enter message, so a `GetState` call from `RacerStateChanged` already
    // returns the new state.
    if (state == mState)
        return;
    const int old = mState;
    PostPlayerState<GameCore::Lua::Messages::MPlayerStateExit>(mHandle, old);
    mState = state;
    if (GRaceStatus* race = GRaceStatus::Get())
        race->RacerStateChanged(old, state);
    PostPlayerState<GameCore::Lua::Messages::MPlayerStateEnter>(mHandle, state);
}

int GRacerInfo::GetState() { return mState; }

bool GRacerInfo::GetIsAnimating()
{
    ISimable* v = Vehicle();
    return v != nullptr && Services().IsAnimating(v);
}

// ---- further operations ----

void GRacerInfo::Reset()
{
    mOpponentKey = 0xFFFFFFFFu;
    mHandle = 0;
    mRacerKey = 0;
    mIndex = -1;
    mStatus[0] = mStatus[1] = 0;
    mStartPosition = bVector3{0.0f, 0.0f, 0.0f};
    mStartFacing = bVector3{0.0f, 0.0f, 0.0f};
    mStartPursuit = 0.0f;
    mStartSpeed = 0.0f;
    mFinishSign = 0;
    mSkill = 0.0f;
    mName[0] = '\0';
    mGoalKey = 0;
    mHighwayBattle = 0;
    // Clears the per-race values too, so `Reset` covers both identity and statistics.
    ResetStats();
}

// Keeps the handle, index, name, goal and start position, so the same racer can run again and
// `RestoreStartPosition` still has its data.
void GRacerInfo::ResetStats()
{
    mState = 1;
    mPlace = 0;
    mAIPlace = 0;
    mResults = GRacerResults{};
    mResults.lapsCompleted = 0;
    mRacePercent = mLapPercent = mBestRacePercent = 0.0f;
    mLegIndex = 0;
    for (float& f : mBonusLog)
        f = 0.0f;
    mBonusCount = 0;
    mLegDistance = mDistanceCovered = mHumanAITime = 0.0f;
    // Zero means "not recorded yet" here and in the milestone, quarter-mile and zero-to-sixty
    // times; the code that fills them writes only while the value is still zero.
    for (float& f : mPercentTimes)
        f = 0.0f;
    mRunValue = mLastCheckpointTime = mTimeRacing = 0.0f;
    for (int i = 0; i < kSpeedTraps; ++i) {
        mSpeedTrapValues[i] = 0.0f;
        // The same value `GetSpeedTrapPlace` returns for a trap index out of range.
        mSpeedTrapPlaces[i] = -1;
    }
    mSpeedAtFinish = mFlagTime = mZeroToSixtyTime = mQuarterMileTime = 0.0f;
    for (int i = 0; i < 4; ++i) {
        mMilestoneTimes[i] = 0.0f;
        mMilestonePlaces[i] = 0;
    }
    mLongestRun = 0.0f;
    mStartDistance = mRouteDistanceLeft = 0.0f;
    mStatusWords[0] = mStatusWords[1] = 0;
    mCarrying = 0;
    mScoreCount = mPickUpCount = mBustedCount = 0;
    mContribution = mPendingContribution = 0.0f;
    mFlagWord = 0;
    mEliminatedShown = 0;
    mCameraDetached = 0;
    mBattleValue = 0.0f;
    mRaceTimer.Reset();
    mLapTimer.Reset();
    mSplitTimer.Reset();
}

// True only if every bit of the mask is set: flags 2 with mask 6 give false. The finish checks
// elsewhere instead accept any bit of `kRacerFinished`.
bool GRacerInfo::HasFlags(uint32_t mask) const { return (mResults.flags & mask) == mask; }

bool GRacerInfo::IsHuman()
{
    // An opponent entry decides when there is one; only without it does the resolved object count,
    // as the local player's object or not.
    if (Services().HasOpponent(mOpponentKey))
        return Services().IsHumanOpponent(mOpponentKey);
    ISimable* object = Services().Resolve(mHandle);
    return object != nullptr && Services().IsLocalPlayerObject(object);
}

// Without an opponent entry the answer is false, which also makes `GetIsLocalPlayer` false and
// keeps `ExtrapolateFinish` from acting.
bool GRacerInfo::IsLocal() { return Services().HasOpponent(mOpponentKey) && Services().IsLocalOpponent(mOpponentKey); }

bool GRacerInfo::HasOpponent() { return Services().HasOpponent(mOpponentKey); }

int GRacerInfo::GetOpponentTeam()
{
    return Services().HasOpponent(mOpponentKey) ? Services().GetOpponentTeam(mOpponentKey) : 0;
}

bVector3 GRacerInfo::GetPosition()
{
    ISimable* object = Services().Resolve(mHandle);
    return object != nullptr ? Services().GetPosition(object) : bVector3{0.0f, 0.0f, 0.0f};
}

void GRacerInfo::AddScore(float points)
{
    const float score = mResults.score + points;
    // The total never drops below zero: a score of 30 with -50 points added becomes 0, not -20.
    mResults.score = score > 0.0f ? score : 0.0f;
}

void GRacerInfo::NotifyChallengeComplete() { PostRacerFinished(mHandle, kFinishReasonChallenge, kGameplayPort); }

// Announces an early end on the gameplay port and stops the timers, but sets no finish flag; that
// is left to `FinishRace`.
void GRacerInfo::FinishOut(int reason)
{
    if ((mResults.flags & kRacerFinished) != 0)
        return;
    PostRacerFinished(mHandle, reason, kGameplayPort);
    StopTimers();
}

void GRacerInfo::KnockOut() { FinishOut(kFinishReasonKnockedOut); }
void GRacerInfo::NotifyDestroyed() { FinishOut(kFinishReasonDestroyed); }
void GRacerInfo::NotifyEngineBlown() { FinishOut(kFinishReasonEngineBlown); }
void GRacerInfo::NotifyRetired() { FinishOut(kFinishReasonRetired); }

void GRacerInfo::StopTimers()
{
    mRaceTimer.Stop();
    mLapTimer.Stop();
    mSplitTimer.Stop();
}

float GRacerInfo::GetAverageSpeed() const
{
    const float t = mRaceTimer.GetSeconds();
    // A timer at zero gives 0 rather than a division by zero. Otherwise 3000 covered in 60 seconds
    // gives 50.
    return t > 0.0f ? mDistanceCovered / t : 0.0f;
}

void GRacerInfo::SetStartPosition(const bVector3& position, const bVector3& facing)
{
    mStartPosition = position;
    mStartFacing = facing;
}

void GRacerInfo::SaveStartPosition()
{
    // Zeroed first, so a racer without a vehicle or rigid body ends up with an empty start state
    // and not the last saved one.
    mStartPursuit = 0.0f;
    mStartSpeed = 0.0f;
    mStartPosition = bVector3{0.0f, 0.0f, 0.0f};
    mStartFacing = bVector3{0.0f, 0.0f, 0.0f};
    ISimable* v = Vehicle();
    if (v == nullptr || v->GetRigidBody() == nullptr)
        return;
    mStartPosition = Services().GetPosition(v);
    mStartFacing = Services().GetForwardVector(v);
    float speed = Services().GetRigidBodySpeed(v);
    if (GRaceStatus* race = GRaceStatus::Get()) {
        // The event's initial speed is a lower bound: a body speed of 10 with an initial speed of
        // 25 saves 25, while 30 stays 30.
        if (race->GetEventValues().initialPlayerSpeed > speed)
            speed = race->GetEventValues().initialPlayerSpeed;
    }
    mStartSpeed = speed;
    mStartPursuit = Services().GetHeat(v);
}

void GRacerInfo::RestoreStartPosition()
{
    if (ISimable* v = Vehicle())
        Services().RestartAt(v, mStartPosition, mStartFacing, mStartPursuit, mStartSpeed);
}

void GRacerInfo::SetStartState(const GRacerStartState& state)
{
    mStartPosition = state.position;
    mStartFacing = state.direction;
    mStartSpeed = state.speed;
    mStartPursuit = state.heat;
}

GRacerStartState GRacerInfo::GetStartState()
{
    GRacerStartState s;
    s.position = mStartPosition;
    s.direction = mStartFacing;
    s.speed = mStartSpeed;
    s.heat = mStartPursuit;
    return s;
}

void GRacerInfo::ApplyStartSpeed()
{
    if (ISimable* v = Vehicle())
        Services().SetSpeed(v, mStartSpeed);
}

void GRacerInfo::ForceCoast()
{
    if (ISimable* v = Vehicle())
        Services().ForceControl(v, 4);
}

void GRacerInfo::ForceStop()
{
    if (ISimable* v = Vehicle())
        Services().ForceControl(v, 1);
}

void GRacerInfo::EndForceStop()
{
    if (ISimable* v = Vehicle())
        Services().EndForceControl(v);
}

void GRacerInfo::SetActive(bool on)
{
    ISimable* v = Vehicle();
    // Calls the service only when the state really changes.
    if (v != nullptr && Services().IsActive(v) != on)
        Services().SetActive(v, on);
}

void GRacerInfo::ResetBody()
{
    if (ISimable* v = Vehicle())
        Services().ResetBody(v);
}

bool GRacerInfo::IsRacerReady()
{
    ISimable* v = Vehicle();
    return v != nullptr && Services().IsRacerReady(v);
}

void GRacerInfo::StartLap(int lap)
{
    GRaceStatus* race = GRaceStatus::Get();
    if (race == nullptr)
        return;
    // Laps are numbered from 1, so starting lap 1 means 0 completed. This must be set first, since
    // the start value below and `CheckpointStep` both test for the first lap.
    mResults.lapsCompleted = lap - 1;
    mLegIndex = 0;
    const float start = Services().IsEventActive() && mResults.lapsCompleted == 0 ? race->GetTimeRemaining() : 0.0f;
    mLapTimer.StartAt(start);
    CheckpointStep(0);
}

void GRacerInfo::RecordCheckpoint(int checkpoint) { CheckpointStep(checkpoint); }

void GRacerInfo::CheckpointStep(int checkpoint)
{
    // The leg advances only to the next checkpoint in order: from leg 2, checkpoint 3 moves it on,
    // while 2 or 4 leaves it alone. The split timer and leg distance restart in each case.
    if (checkpoint == mLegIndex + 1)
        mLegIndex = checkpoint;
    float start = 0.0f;
    // Only the very first split of an active event starts at the time remaining, matching the lap
    // timer; later ones start at 0.
    if (Services().IsEventActive() && mResults.lapsCompleted == 0 && checkpoint == 0) {
        if (GRaceStatus* race = GRaceStatus::Get())
            start = race->GetTimeRemaining();
    }
    mSplitTimer.StartAt(start);
    mLastCheckpointTime = mRaceTimer.GetSeconds();
    mLegDistance = 0.0f;
}

void GRacerInfo::Update(float dt)
{
    mPeriodic.accumulator += dt;
    if (mPeriodic.period > 0.0f && mPeriodic.accumulator >= mPeriodic.period)
        mPeriodic.accumulator -= mPeriodic.period;
    ISimable* object = Services().Resolve(mHandle);
    // Statistics freeze once a finish flag is set or the object is gone, but the progress update
    // at the end still runs.
    if ((mResults.flags & kRacerFinished) == 0 && object != nullptr) {
        const float speed = Length(Services().GetLinearVelocity(object));
        mDistanceCovered += speed * dt;
        mTimeRacing += dt;
        if (speed > mResults.topSpeed)
            mResults.topSpeed = speed;
        // Taken once, on the first frame past the distance. `mTimeRacing` already includes this
        // frame, so the time is exact to one frame step.
        if (mQuarterMileTime == 0.0f && mDistanceCovered >= kQuarterMile)
            mQuarterMileTime = mTimeRacing;
        if (mZeroToSixtyTime == 0.0f && mResults.topSpeed >= kSixtyMph)
            mZeroToSixtyTime = mTimeRacing;
        mRunValue += speed * dt;
        if (mRunValue > mLongestRun)
            mLongestRun = mRunValue;
    }
    if (GRaceStatus* race = GRaceStatus::Get())
        race->UpdateRacerProgress(*this);
}

// Expects `mRacePercent` to hold the new value already and `before` the old one, so `SetPercents`
// has to come first.
void GRacerInfo::NotePercentChange(float before)
{
    const float rise = mRacePercent - before;
    // Falls and jumps of more than 5 points are not recorded: 40 to 41.5 counts, 40 to 47 does
    // not.
    if (rise < 0.0f || rise > 5.0f)
        return;
    GRaceStatus* race = GRaceStatus::Get();
    const float now = race != nullptr ? race->GetRaceTime() : 0.0f;
    const int p = int(mRacePercent);
    // The slot is the whole percent, so 41.5 fills slot 41 if it is still empty. Percents skipped
    // between two calls stay at zero.
    if (p >= 0 && p < kPercentTimes && mPercentTimes[p] == 0.0f)
        mPercentTimes[p] = now;
    // One milestone per frame, the highest reached first.
    static constexpr float kMilestones[4] = {20.0f, 40.0f, 60.0f, 80.0f};
    for (int i = 3; i >= 0; --i) {
        if (mRacePercent >= kMilestones[i] && mMilestoneTimes[i] == 0.0f) {
            mMilestoneTimes[i] = mRaceTimer.GetSeconds();
            mMilestonePlaces[i] = mPlace;
            // A lower milestone still without a time is filled by a later call: at 41 percent with
            // neither recorded, 40 is timed now and 20 next time.
            break;
        }
    }
}

void GRacerInfo::SetName(const char* name)
{
    if (name == nullptr) {
        mName[0] = '\0';
        return;
    }
    std::strncpy(mName, name, kNameSize - 1);
    // `strncpy` writes no terminator when the name fills the space, so longer names are cut and
    // closed here.
    mName[kNameSize - 1] = '\0';
}

void GRacerInfo::SetPercents(float lapPercent, float racePercent)
{
    mLapPercent = lapPercent;
    mRacePercent = racePercent;
    if (racePercent > mBestRacePercent)
        mBestRacePercent = racePercent;
}

float GRacerInfo::GetTimeRemainingAtBonus(int i) const { return i >= 0 && i < kBonusLogSize ? mBonusLog[i] : 0.0f; }

void GRacerInfo::AddBonusRecord(float timeRemaining)
{
    // Once the log is full, further records are dropped and the earlier ones stay.
    if (mBonusCount >= kBonusLogSize)
        return;
    mBonusLog[mBonusCount++] = timeRemaining;
}

float GRacerInfo::GetSpeedTrapValue(int trap) const { return trap >= 0 && trap < kSpeedTraps ? mSpeedTrapValues[trap] : 0.0f; }
void GRacerInfo::SetSpeedTrapValue(int trap, float value)
{
    if (trap >= 0 && trap < kSpeedTraps)
        mSpeedTrapValues[trap] = value;
}
int GRacerInfo::GetSpeedTrapPlace(int trap) const { return trap >= 0 && trap < kSpeedTraps ? mSpeedTrapPlaces[trap] : -1; }
void GRacerInfo::SetSpeedTrapPlace(int trap, int place)
{
    if (trap >= 0 && trap < kSpeedTraps)
        mSpeedTrapPlaces[trap] = place;
}

GRaceFinishRule GRacerInfo::GetFinishRule(int raceType) const
{
    // An unknown race type gives null, which `ExtrapolateFinish` takes as "keep the completed
    // reason".
    return raceType >= 0 && raceType < kMaxRaceTypes ? mFinishRules[raceType] : nullptr;
}

void GRacerInfo::SetFinishRule(int raceType, GRaceFinishRule rule)
{
    if (raceType >= 0 && raceType < kMaxRaceTypes)
        mFinishRules[raceType] = rule;
}
