/*
 * Holds the state of one race and advances it frame by frame: a fixed array of racer records, the
 * event's values, the clocks, the route and the running order. SetEventParameters takes a snapshot
 * of the event, the AddRacer methods fill the records, and Update then refreshes the racers, ranks
 * them, detects passes, posts the race time and checks the time limit. News of the race is queued
 * as messages to the gameplay port. Vehicles, opponents and random numbers are reached through the
 * installed race services, and a racer's handle is resolved anew at each use, so a car that has
 * gone shows up as null.
 */
#include "game/gameplay/racestatus/GRaceStatus.h"

#include "game/engine/events/PellianHandler.h"
#include "game/engine/events/targets/SequencerInterfaces.h"
#include "game/engine/sequencer/EventSequencer.h"
#include "game/engine/events/targets/SimInterfaces.h"
#include "game/engine/events/HashedName.h"
#include "game/gameplay/adapters/GMessageAdapter.h"
#include "game/gameplay/instances/GActivity.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/racestatus/GRaceProgress.h"
#include "game/gameplay/racestatus/GRaceRankings.h"
#include "game/gameplay/racestatus/GRaceRouteUpkeep.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRacerNames.h"
#include "game/gameplay/status/GRaceEventServices.h"
#include "game/online/public/IOnline.h"
#include "game/script/PostOffice.h"
#include "game/script/ScriptMessages.h"

#include <algorithm>

namespace Msg = GameCore::Lua::Messages;

namespace {

constexpr uint32_t kGameplayPort = GameCore::Lua::PostOffice::kGameplayPort;
constexpr int kChallengeEventKind = 2;
// The two chance attributes of a race shortcut (the chance of taking it while it is not allowed,
// and once it is; the navigators blend them by their driver's chance factor).
constexpr uint32_t kShortcutChanceA = 0x4EFB950A;
constexpr uint32_t kShortcutChanceB = 0x16FABA11;

// Looked up at each use rather than cached, so newly installed services take effect at the next
// call.
GRaceServices& Services() { return GRaceServices::Get(); }

// Only queues the notice. The racer's record is not touched here, so IsRacing answers as before
// right after the call; CheckTimeLimit counts on that.
void PostRacerFinished(HSIMABLE handle, int reason)
{
    Msg::MNotifyRacerFinished m;
    m.fRacer = handle;
    m.fReason = reason;
    Services().Post(&m.header, kGameplayPort);
}

} // namespace

// ---- event values ----

GRaceEventValues GRaceEventValues::From(IEventParameters* parameters)
{
    GRaceEventValues v;
    // Without parameters the defaults are returned and hasParameters stays false, which is what
    // the other methods test for.
    if (parameters == nullptr)
        return v;
    v.hasParameters = true;
    v.startPosition = parameters->GetStartPosition();
    v.dominationTime = parameters->GetDominationTime();
    v.bossRace = parameters->IsBossRace();
    // Each cast fills only what that parameter type can answer. Values of a type that does not
    // match keep their defaults.
    if (auto* race = dynamic_cast<GRaceParameters*>(parameters)) {
        v.timeLimit = race->GetTimeLimit();
        v.eventKind = race->GetEventKind();
        v.numLaps = race->GetLapCount();
        v.allowsCops = race->AllowsCops();
    }
    if (auto* impl = dynamic_cast<GRaceParametersImpl*>(parameters)) {
        v.raceType = int(impl->GetRaceType());
        // Replaces the lap count read through GRaceParameters above when both casts succeed, so
        // this block has to come second.
        v.numLaps = impl->GetNumLaps();
        v.numCheckpoints = impl->GetNumCheckpoints();
        v.looping = impl->IsLoopingRace();
        v.copsInRace = impl->IsCopsInRace();
        v.rankByScore = impl->IsRankByScore();
        v.rollingStart = impl->IsRollingStart();
        v.catchUp = impl->CatchUp();
        v.startTime = impl->GetStartTime();
        v.initialPlayerSpeed = impl->GetInitialPlayerSpeed();
        const char* start = impl->GetStartText();
        // A null text becomes an empty one, because a string must not be assigned from a null
        // pointer; OnRaceStarted then shows nothing.
        v.startText = start != nullptr ? start : "";
    }
    return v;
}

// Built afresh for each clock call, so the clocks are handed the event values as they are at that
// moment.
GRaceClockEvent GRaceEventValues::Clock() const
{
    GRaceClockEvent e;
    e.hasParameters = hasParameters;
    e.startTime = startTime;
    e.timeLimit = timeLimit;
    e.numLaps = numLaps;
    e.numCheckpoints = numCheckpoints;
    return e;
}

// ---- lifecycle ----

GRaceStatus::GRaceStatus() : mKnockout(this)
{
    // The newest race status takes over as the current one, even while an older one still exists.
    sInstance = this;
    mCountdown = std::make_unique<GCountDownBehaviour>();
    ResetRaceData();
    ResetTimers();
    mRoute.ResetShortcutTables();
    for (int i = 0; i < kMaxRacers; ++i)
        mRunningOrder[i] = &mRacers[i];
    // Registered last, when the members are set up. The handler holds this pointer, so the
    // destructor has to unregister it.
    mRaceStartedHandler = Pellian::Handler::Register(
        Pellian::Handler::ForMember(this, &GRaceStatus::OnRaceStarted, Msg::MNotifyRaceStarted::kType, 0, true),
        kGameplayPort);
}

GRaceStatus::~GRaceStatus()
{
    // The racer records go with the race status; a car that drives on (the player's, into free
    // roaming) must not count its hits into them afterwards.
    Services().ForgetRacerRecords(&mRacers[0], kMaxRacers, sizeof(GRacerInfo));
    mRaceBonus.reset();
    mMarker.DeleteModel();
    // From here on no race-started message can reach this object while the rest of it is torn
    // down.
    Pellian::Handler::Unregister(&mRaceStartedHandler);
    mCountdown.reset();
    mSequenceOwner = nullptr;
    mBarriers.Clear();
    mCheckpoints.clear();
    mGridOrder.clear();
    // Cleared only if it still points here: when a new race status was constructed before this one
    // is destroyed, the new one stays current.
    if (sInstance == this)
        sInstance = nullptr;
}

// The race's start text flashes on the first player's HUD; the highway battle's says its
// distances in kilometres when the player's units are metric.
void GRaceStatus::OnRaceStarted(const Pellian::Message&)
{
    if (mEvent.startText.empty())
        return;
    // Works on a copy, so the metric variant never replaces the key stored in the event values.
    std::string key = mEvent.startText;
    if (key == "CAREER_EVENT_HIGHWAY_BATTLE" && GRaceEventServices::Get().IsMetricUnits())
        key = "CAREER_EVENT_HIGHWAY_BATTLE_METRIC";
    GRaceEventServices::Get().ShowRaceStartFlasher(key.c_str());
}

// BeginEvent, BeginRace and the rest of the event flow (Prepare, Finish, Cleanup, EndEvent, the
// loading questions) are in status/GRaceEventFlow.cpp.

// ---- racers ----

bool GRaceStatus::IsHumanRacer(GRacerInfo& racer) { return racer.IsHuman(); }

// A filter other than the two known ones selects nobody. With such a filter StateCheck is true for
// any state, while the range and any checks are false.
bool GRaceStatus::Selected(GRacerInfo& racer, int filter)
{
    if (filter == kFilterHuman)
        return IsHumanRacer(racer);
    if (filter == kFilterNonHuman)
        return !IsHumanRacer(racer);
    return false;
}

// Compares resolved objects, not stored pointers. Null is refused first, since a racer whose car
// has gone also resolves to null and would otherwise match.
GRacerInfo* GRaceStatus::GetRacerInfo(ISimable* racer)
{
    if (racer == nullptr)
        return nullptr;
    for (int i = 0; i < mRacerCount; ++i) {
        if (Services().Resolve(mRacers[i].GetHandle()) == racer)
            return &mRacers[i];
    }
    return nullptr;
}

GRacerInfo* GRaceStatus::GetRacerInfoByIndex(int index) { return InRacers(index) ? &mRacers[index] : nullptr; }

GRacerInfo* GRaceStatus::GetRacerInfoByOpponentKey(uint32_t key)
{
    // This key finds nobody, even if a record holds it.
    if (key == 0xFFFFFFFFu)
        return nullptr;
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].GetOpponentKey() == key)
            return &mRacers[i];
    }
    return nullptr;
}

int GRaceStatus::FindRacerIndex(ISimable* simable)
{
    GRacerInfo* racer = GetRacerInfo(simable);
    // The record lies inside mRacers, so the pointer difference is its index.
    return racer != nullptr ? int(racer - mRacers) : -1;
}

GRacerInfo* GRaceStatus::GetWinner()
{
    // Only these two event kinds have a winner here; for the others the answer is null whatever
    // the places say. The places are those last stored by SetPlace, which CalculateRankings calls.
    if (mEvent.eventKind != 1 && mEvent.eventKind != 2)
        return nullptr;
    for (int i = 0; i < mRacerCount; ++i) {
        GRacerInfo& r = mRacers[i];
        if (r.GetPlace() == 1 && r.HasFlags(kRacerFinished) && !r.HasFlags(kRacerFinished | kRacerFailed))
            return &r;
    }
    return nullptr;
}

GRacerInfo* GRaceStatus::GetFirstPlaceRacer(int* index)
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].GetPlace() == 1 && !mRacers[i].IsKnockedOut()) {
            if (index != nullptr)
                *index = i;
            return &mRacers[i];
        }
    }
    // With nobody in first place the index is one past the last racer, not -1 as in
    // GetFirstRacerWithIdleAI, so a caller has to compare it with the racer count.
    if (index != nullptr)
        *index = mRacerCount;
    return nullptr;
}

ISimable* GRaceStatus::GetFirstRacerWithIdleAI(int* index)
{
    for (int i = 0; i < mRacerCount; ++i) {
        ISimable* object = Services().Resolve(mRacers[i].GetHandle());
        if (object != nullptr && Services().HasVehicleAI(object) && !Services().IsAIActive(object)) {
            if (index != nullptr)
                *index = i;
            return object;
        }
    }
    if (index != nullptr)
        *index = -1;
    return nullptr;
}

bool GRaceStatus::IsRacerAIActive(int racer)
{
    if (!InRacers(racer))
        return false;
    ISimable* object = Services().Resolve(mRacers[racer].GetHandle());
    return object != nullptr && Services().HasVehicleAI(object) && Services().IsAIActive(object);
}

void GRaceStatus::StateOverrideAll(int state)
{
    for (int i = 0; i < mRacerCount; ++i)
        mRacers[i].SetState(state);
}

void GRaceStatus::StateCatchupAll(int from, int to)
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].GetState() == from)
            mRacers[i].SetState(to);
    }
}

// True when each racer has reached the state or gone beyond it. One racer below it is enough for
// false, and a race without racers answers true.
bool GRaceStatus::StateCheckAll(int state)
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].GetState() < state)
            return false;
    }
    return true;
}

bool GRaceStatus::StateCheck(int state, int filter)
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (Selected(mRacers[i], filter) && mRacers[i].GetState() < state)
            return false;
    }
    return true;
}

// Both bounds are included: a selected racer in state 3 matches the range 3 to 5, and one in state
// 5 does too.
bool GRaceStatus::StateRangeCheckAny(int lo, int hi, int filter)
{
    for (int i = 0; i < mRacerCount; ++i) {
        const int s = mRacers[i].GetState();
        if (Selected(mRacers[i], filter) && s >= lo && s <= hi)
            return true;
    }
    return false;
}

bool GRaceStatus::StateCheckAny(int state)
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].GetState() == state)
            return true;
    }
    return false;
}

bool GRaceStatus::StateCheckAny(int state, int filter)
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (Selected(mRacers[i], filter) && mRacers[i].GetState() == state)
            return true;
    }
    return false;
}

// True when exactly one racer is in the state. RacerStateChanged uses it to tell the first arrival
// from later ones.
bool GRaceStatus::StateCheckFirst(int state)
{
    int found = 0;
    for (int i = 0; i < mRacerCount; ++i) {
        // The counter only grows on a match, because the comparison is evaluated first; the second
        // match ends the search.
        if (mRacers[i].GetState() == state && ++found > 1)
            return false;
    }
    return found == 1;
}

bool GRaceStatus::StateCheckFirst(int state, int filter)
{
    int found = 0;
    for (int i = 0; i < mRacerCount; ++i) {
        if (Selected(mRacers[i], filter) && mRacers[i].GetState() == state && ++found > 1)
            return false;
    }
    return found == 1;
}

// Must run after the racer's record has taken the new state, since both checks read the records.
// With racers in 2, 2 and 3, a move from 2 to 3 leaves 2, 3, 3 and posts nothing; when the last
// one follows, the exit of 2 is posted. The enter message of a state goes out when its first racer
// arrives.
void GRaceStatus::RacerStateChanged(int oldState, int newState)
{
    if (oldState == newState)
        return;
    if (!StateCheckAny(oldState)) {
        Msg::MRaceStateExit m;
        m.fState = uint32_t(oldState);
        Services().Post(&m.header, kGameplayPort);
    }
    if (StateCheckFirst(newState)) {
        Msg::MRaceStateEnter m;
        m.fState = uint32_t(newState);
        Services().Post(&m.header, kGameplayPort);
    }
}

int GRaceStatus::GetNumHumanRacers()
{
    int n = 0;
    for (int i = 0; i < mRacerCount; ++i)
        n += IsHumanRacer(mRacers[i]) ? 1 : 0;
    return n;
}

int GRaceStatus::GetNumRacersStillRacing()
{
    int n = 0;
    for (int i = 0; i < mRacerCount; ++i)
        n += mRacers[i].IsRacing() ? 1 : 0;
    return n;
}

// Starts from the full count and takes off each racer that HasFlags reports for this mask, so an
// empty race gives 0.
int GRaceStatus::GetNumRacersNotEliminated()
{
    int n = mRacerCount;
    for (int i = 0; i < mRacerCount; ++i)
        n -= mRacers[i].HasFlags(kRacerFinished | kRacerFailed | kRacerEliminated) ? 1 : 0;
    return n;
}

bool GRaceStatus::AnyEliminatedRacerFlagged()
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].HasFlags(kRacerFinished | kRacerFailed | kRacerEliminated) && mRacers[i].GetEliminatedShown())
            return true;
    }
    return false;
}

bool GRaceStatus::AnyRacerCarrying()
{
    for (int i = 0; i < mRacerCount; ++i) {
        if (mRacers[i].IsCarrying())
            return true;
    }
    return false;
}

void GRaceStatus::ResetRaceData()
{
    for (int i = 0; i < kMaxRacers; ++i)
        mRunningOrder[i] = &mRacers[i];
    // One worse than any zero-based place in a full field, so the first qualifying pass always
    // beats it in UpdateRunningOrder.
    mBestPassingPlace = kMaxRacers;
    mLapTriggerState = 0;
}

// Bounded by the size of the array, not by the racer count: a position past the last racer gives
// an unused record rather than null.
GRacerInfo* GRaceStatus::GetRunningOrder(int position) const
{
    return position >= 0 && position < kMaxRacers ? mRunningOrder[position] : nullptr;
}

// Kills the cars on the vehicle list that are not a player's, whether or not they race, looking at
// up to 64 of them.
void GRaceStatus::ClearRacers()
{
    ISimable* objects[64];
    const int n = Services().GetVehicleObjects(objects, 64);
    for (int i = 0; i < n; ++i) {
        if (objects[i] != nullptr && !objects[i]->IsPlayer())
            objects[i]->Kill();
    }
    // Only the count is dropped. The old contents stay in the records until TakeRecord resets them
    // for reuse.
    mRacerCount = 0;
}

// Hands out the next free slot and counts it at once. With three racers present it returns the
// record with index 3 and the count becomes 4; with the array full it returns null and changes
// nothing, so callers have to check.
GRacerInfo* GRaceStatus::TakeRecord()
{
    // Eight racers at most: the scripts and the opponents can ask for more.
    if (mRacerCount >= kMaxRacers)
        return nullptr;
    GRacerInfo* record = &mRacers[mRacerCount++];
    // The slot may still hold a racer from before ClearRacers. Reset comes before SetIndex so that
    // the index is written to a clean record.
    record->Reset();
    record->SetIndex(mRacerCount - 1);
    return record;
}

int GRaceStatus::AddRacer(uint32_t racerKey)
{
    GRacerInfo* record = TakeRecord();
    if (record == nullptr)
        return -1;
    record->SetRacerKey(racerKey);
    if (!record->HasName()) {
        const char* taken[kMaxRacers];
        int takenCount = 0;
        // Stops one short of the count, because the record being named is already counted and has
        // no name to avoid.
        for (int i = 0; i < mRacerCount - 1; ++i)
            taken[takenCount++] = mRacers[i].GetName();
        char name[GRacerInfo::kNameSize] = {};
        GRacerNames::NameRacer(name, sizeof name, racerKey, mPlayMode, taken, takenCount);
        record->SetName(name);
    }
    const float low = mSettings.skillLow;
    const float high = mSettings.skillHigh;
    // A random point between the two settings: low 0.4, high 0.8 and a draw of 0.5 give 0.6. The
    // clamps below keep the skill in 0 to 1 even when the settings lie outside it.
    float skill = low + (high - low) * Services().RandomFloat();
    skill = std::min(skill, 1.0f);
    skill = std::max(skill, 0.0f);
    record->SetSkill(skill);
    return record->GetIndex();
}

// The returned index is dropped, so a caller is not told when the array was full. Use the key
// version where that matters.
void GRaceStatus::AddRacer(GRuntimeInstance* racer)
{
    if (racer != nullptr)
        AddRacer(racer->GetKey());
}

// Unlike AddRacer, this sets no racer key, draws no skill and makes up no name; only a player's
// car is given the player's name.
GRacerInfo* GRaceStatus::AddRacerFromOpponent(ISimable* object)
{
    GRacerInfo* record = TakeRecord();
    if (record == nullptr)
        return nullptr;
    // A missing object is stored as handle 0, which the default services resolve to null, so later
    // steps skip the racer.
    record->SetHandle(object != nullptr ? object->GetHandle() : 0);
    if (object != nullptr && object->IsPlayer())
        record->SetName(Services().GetPlayerName());
    return record;
}

// Keeps the pointer for the layout queries and a snapshot for everything else. A change made to
// the parameters afterwards reaches mEvent only when this is called again.
void GRaceStatus::SetEventParameters(IEventParameters* parameters)
{
    mParameters = parameters;
    mEvent = GRaceEventValues::From(parameters);
}

void GRaceStatus::ClearEventParameters()
{
    // Pointer and snapshot are cleared together, as methods here test one, the other or both.
    mParameters = nullptr;
    mEvent = GRaceEventValues{};
}

// The order of the tests decides: an event in which neither setting lets cops in stays at the
// kept-out state even after the finish stimulus was sent.
int GRaceStatus::GetRaceState() const
{
    if (!mEvent.hasParameters)
        return kRaceStateOpen;
    if (!mEvent.allowsCops && !mEvent.copsInRace)
        return kRaceStatePoliceKeptOut;
    return mFinishStimulusSent != 0 ? kRaceStateFinishing : kRaceStateOpen;
}

GRaceParameters* GRaceStatus::GetRaceParameters() { return dynamic_cast<GRaceParameters*>(mParameters); }

// The race's parameters when they are the loaded race's (which hold its layout), else null.
GRaceParametersImpl* GRaceStatus::LayoutParameters() { return dynamic_cast<GRaceParametersImpl*>(mParameters); }

int GRaceStatus::GetShortcutCount()
{
    GRaceParametersImpl* race = LayoutParameters();
    return race != nullptr ? std::max(race->GetNumShortcuts(), 0) : 0;
}

GRacePlace GRaceStatus::GetShortcut(int i)
{
    GRacePlace place;
    GRaceParametersImpl* race = LayoutParameters();
    // Without a loaded race layout the place is returned with valid false, so callers must test
    // that before using the position.
    place.valid = race != nullptr && race->GetShortcutPlace(i, &place.position, &place.heading);
    return place;
}

int GRaceStatus::GetBarrierExemptionCount()
{
    GRaceParametersImpl* race = LayoutParameters();
    return race != nullptr ? std::max(race->GetNumLayoutMarkers(), 0) : 0;
}

GRacePlace GRaceStatus::GetBarrierExemption(int i)
{
    GRacePlace place;
    GRaceParametersImpl* race = LayoutParameters();
    place.valid = race != nullptr && race->GetBarrierExemptionPlace(i, &place.position, &place.heading);
    return place;
}

// Before a route is built there is nothing to compare with, so every segment passes, even a
// negative one.
bool GRaceStatus::IsSegmentAllowed(int segment)
{
    if (mRoute.GetRouteSegmentCount() == 0)
        return true;
    // The range test stands before the route lookup, so IsRouteSegment sees only numbers that fit
    // in 16 unsigned bits.
    return segment >= 0 && segment <= 0xFFFF && mRoute.IsRouteSegment(segment);
}

bool GRaceStatus::GetShortcutFlag(int shortcut)
{
    if (shortcut < 0 || shortcut >= kRaceMaxShortcuts)
        return false;
    const GRaceShortcut& entry = mRoute.GetShortcutEntry(shortcut);
    // An entry with id -1 is never reported as revealed, whatever its revealed field holds.
    return entry.id != -1 && entry.revealed != 0;
}

// Asks only whether either chance attribute can be read; the value itself is thrown away. An index
// out of range answers true here, whereas GetShortcutFlag answers false for it.
bool GRaceStatus::IsShortcutByChance(int shortcut)
{
    if (shortcut < 0 || shortcut >= kRaceMaxShortcuts)
        return true;
    float value = 0.0f;
    return GetShortcutChance(shortcut, kShortcutChanceA, &value) || GetShortcutChance(shortcut, kShortcutChanceB, &value);
}

bool GRaceStatus::GetShortcutChance(int shortcut, uint32_t key, float* value)
{
    GRaceParametersImpl* race = LayoutParameters();
    return race != nullptr && race->GetShortcutChance(shortcut, key, value);
}

// The list does not own the checkpoints: the destructor clears it without deleting them.
void GRaceStatus::AddCheckpoint(GRuntimeInstance* checkpoint) { mCheckpoints.push_back(checkpoint); }

GRuntimeInstance* GRaceStatus::GetCheckpoint(int index)
{
    return index >= 0 && index < int(mCheckpoints.size()) ? mCheckpoints[size_t(index)] : nullptr;
}

// ---- rankings ----

void GRaceStatus::FinalizeStatistics()
{
    // Stops each timer at the time in the results, so a later read of the race timer agrees with
    // the stored total.
    for (int i = 0; i < mRacerCount; ++i)
        mRacers[i].RaceTimer().StopAt(mRacers[i].GetResults()->totalTime);
}

// Copies what the ranking needs into keys, lets GRaceRankings work on the copies and only then
// writes the places back. No racer is therefore ranked against places already changed in the same
// pass.
void GRaceStatus::CalculateRankings()
{
    if (mParameters == nullptr && !mEvent.hasParameters)
        return;
    GRaceRankKey keys[kMaxRacers];
    for (int i = 0; i < mRacerCount; ++i) {
        GRacerInfo& r = mRacers[i];
        // Ties the key to its record; below, place and aiPlace are read by the same record index.
        keys[i].index = i;
        keys[i].flags = r.GetFlags();
        keys[i].lap = r.GetLap();
        keys[i].racePercent = r.GetRacePercent();
        keys[i].distanceFromStart = r.GetStartDistance();
        keys[i].raceTime = r.RaceTimer().GetSeconds();
        keys[i].score = r.GetScore();
        keys[i].battleValue = r.GetBattleValue();
        keys[i].human = IsHumanRacer(r);
    }
    GRaceRankRules rules;
    rules.rankByScore = mEvent.rankByScore;
    rules.battle = IsHighwayBattleOrOutrun();
    int order[kMaxRacers] = {};
    int place[kMaxRacers] = {};
    int aiPlace[kMaxRacers] = {};
    GRaceRankings::Rank(keys, mRacerCount, rules, order, place, aiPlace);
    for (int i = 0; i < mRacerCount; ++i) {
        mRacers[i].SetPlace(place[i]);
        mRacers[i].SetAIPlace(aiPlace[i]);
    }
}

void GRaceStatus::RankSpeedTraps()
{
    // Each trap is ranked by itself from the racers' values for it, and the place is stored with
    // the racer for the queries below.
    for (int trap = 0; trap < GRacerInfo::kSpeedTraps; ++trap) {
        float values[kMaxRacers] = {};
        int place[kMaxRacers] = {};
        for (int i = 0; i < mRacerCount; ++i)
            values[i] = mRacers[i].GetSpeedTrapValue(trap);
        GRaceRankings::RankByValue(values, mRacerCount, place);
        for (int i = 0; i < mRacerCount; ++i)
            mRacers[i].SetSpeedTrapPlace(trap, place[i]);
    }
}

int GRaceStatus::GetSpeedTrapPlace(int trap, int racer)
{
    return InRacers(racer) ? mRacers[racer].GetSpeedTrapPlace(trap) : 0;
}

// Worst means the highest place number. Places of 0 at the later traps are passed over: 3, 0 and 5
// give 5. The result is 0 for an invalid racer or when there is no place at all.
float GRaceStatus::GetWorstSpeedTrapPlace(int racer)
{
    if (!InRacers(racer))
        return 0.0f;
    float worst = float(mRacers[racer].GetSpeedTrapPlace(0));
    for (int t = 1; t < GRacerInfo::kSpeedTraps; ++t) {
        const float p = float(mRacers[racer].GetSpeedTrapPlace(t));
        if (p > 0.0f && p > worst)
            worst = p;
    }
    return worst;
}

float GRaceStatus::GetBestSpeedTrapPlace(int racer)
{
    if (!InRacers(racer))
        return 0.0f;
    float best = float(mRacers[racer].GetSpeedTrapPlace(0));
    for (int t = 1; t < GRacerInfo::kSpeedTraps; ++t) {
        const float p = float(mRacers[racer].GetSpeedTrapPlace(t));
        if (p > 0.0f && p < best)
            best = p;
    }
    return best;
}

// ---- clocks ----

void GRaceStatus::StartMasterTimer() { mClocks.StartMasterTimer(mEvent.Clock()); }
float GRaceStatus::GetRaceTime() const { return mClocks.GetRaceTime(mEvent.Clock()); }
bool GRaceStatus::HasTimeLimit() const { return mClocks.HasTimeLimit(mEvent.Clock()); }
float GRaceStatus::GetTimeRemaining() const { return mClocks.GetTimeRemaining(mEvent.Clock()); }

// Moves all clocks by the same amount, so the differences between them are kept. The loop covers
// the whole array, including records not in use, unlike the loops bounded by the racer count.
void GRaceStatus::ShiftTimers(int64_t microseconds)
{
    mClocks.MasterTimer().Shift(microseconds);
    for (GRacerInfo& r : mRacers) {
        r.RaceTimer().Shift(microseconds);
        r.LapTimer().Shift(microseconds);
        r.SplitTimer().Shift(microseconds);
    }
}

bool GRaceStatus::KeepsOnlineTiming() const
{
    return GIMessageAdapter::IsOnlineMode() || Seam<IOnline>::Get().IsGameActive();
}

void GRaceStatus::ResetTimers()
{
    mClocks.ResetTimers(mEvent.Clock());
    mSuddenDeath = 0;
}

// This and the queries below check only the racer index here; lap and checkpoint are passed on to
// the clocks as they are.
void GRaceStatus::SetLapTime(int lap, int racer, float seconds)
{
    if (InRacers(racer))
        mClocks.SetLapTime(lap, racer, seconds);
}

float GRaceStatus::GetLapTime(int lap, int racer, bool total)
{
    return InRacers(racer) ? mClocks.GetLapTime(lap, racer, total) : 0.0f;
}

void GRaceStatus::SetSplitTime(int lap, int checkpoint, int racer, float seconds)
{
    if (InRacers(racer))
        mClocks.SetSplitTime(lap, checkpoint, racer, seconds);
}

float GRaceStatus::GetSplitTime(int lap, int checkpoint, int racer, bool total)
{
    return InRacers(racer) ? mClocks.GetSplitTime(lap, checkpoint, racer, total, mEvent.numCheckpoints) : 0.0f;
}

int GRaceStatus::GetLapPlace(int lap, int racer, bool total)
{
    return InRacers(racer) ? mClocks.GetLapPlace(lap, racer, total, mRacerCount) : 0;
}

int GRaceStatus::GetSplitPlace(int lap, int checkpoint, int racer)
{
    return InRacers(racer) ? mClocks.GetSplitPlace(lap, checkpoint, racer, mRacerCount, mEvent.numCheckpoints) : 0;
}

float GRaceStatus::GetRaceTimeGap(int racer)
{
    if (!InRacers(racer))
        return 0.0f;
    float seconds[kMaxRacers] = {};
    // All racers' times are gathered first, since the gap is worked out against the rest of the
    // field.
    for (int i = 0; i < mRacerCount; ++i)
        seconds[i] = mRacers[i].RaceTimer().GetSeconds();
    return GRaceTimeGap(seconds, mRacerCount, racer);
}

float GRaceStatus::GetBestLapTime(int racer) { return InRacers(racer) ? mClocks.GetBestLapTime(racer, mEvent.numLaps) : 0.0f; }
float GRaceStatus::GetWorstLapTime(int racer) { return InRacers(racer) ? mClocks.GetWorstLapTime(racer, mEvent.numLaps) : 0.0f; }
int GRaceStatus::GetFastestLapCount(int racer)
{
    return InRacers(racer) ? mClocks.GetFastestLapCount(racer, mEvent.numLaps, mRacerCount) : 0;
}

int GRaceStatus::GetLeaderLap()
{
    GRacerInfo* leader = GetFirstPlaceRacer(nullptr);
    // A lap of -1 means that nobody holds first place, or that its holder is knocked out.
    return leader != nullptr ? leader->GetLap() : -1;
}

bool GRaceStatus::IsShowingResults() { return mShowResults != 0 && Services().IsEventActive(); }

void GRaceStatus::AwardBonusTime(float seconds)
{
    // Read before the bonus is added. With 12 seconds left and a bonus of 10, every racer's record
    // gets 12, which GetTimeRemainingAtBonus reports later.
    const float remaining = GetTimeRemaining();
    for (int i = 0; i < mRacerCount; ++i)
        mRacers[i].AddBonusRecord(remaining);
    mClocks.AddBonusTime(seconds);
}

void GRaceStatus::RestartTimeLimit() { mClocks.RestartTimeLimit(mEvent.Clock()); }

float GRaceStatus::GetTimeRemainingAtBonus(int i, int racer)
{
    return InRacers(racer) ? mRacers[racer].GetTimeRemainingAtBonus(i) : 0.0f;
}

// ---- route and bonus ----

void GRaceStatus::BuildRoute()
{
    if (mParameters == nullptr)
        return;
    // The play mode is read at this moment, so it has to be set before the route is built.
    mRoute.Build(GRaceRouteInput::From(mParameters, mPlayMode == kCareerPlayMode));
}

// A null out is allowed when only the answer matters. When the node is not found, out is still
// written, with 0.
bool GRaceStatus::GetNodeDistance(int node, float* out)
{
    float d = 0.0f;
    const bool found = mRoute.GetNodeDistance(node, &d);
    if (out != nullptr)
        *out = found ? d : 0.0f;
    return found;
}

// Returns the bonus object's own answer, or 0 when there is no bonus or the code is not one of the
// three. For a restart the argument is ignored.
int GRaceStatus::NotifyRaceBonus(int what, ISimable* arg)
{
    if (!mRaceBonus)
        return 0;
    switch (what) {
    case 0:
        return mRaceBonus->OnRaceEvent(arg);
    case 1:
        return mRaceBonus->OnRacerFinished(arg);
    case 2:
        return mRaceBonus->OnRestart();
    default:
        return 0;
    }
}

void GRaceStatus::CreateRaceBonus()
{
    // The old bonus goes first, so a race type outside the four below ends up with none and
    // NotifyRaceBonus then answers 0.
    mRaceBonus.reset();
    const int type = GetRaceType();
    if (type == 0 || type == 1 || type == 4 || type == 5)
        mRaceBonus.reset(GRaceBonusRegistry::Create(type, mParameters));
}

// ---- the rest of the interface ----

void GRaceStatus::EndStopAll()
{
    for (int i = 0; i < mRacerCount; ++i)
        mRacers[i].EndForceStop();
}

bool GRaceStatus::LocalPlayerWon()
{
    GRacerInfo* winner = GetWinner();
    // The winner's car may be gone by now; without it the answer is false even though a winner
    // exists.
    ISimable* object = winner != nullptr ? Services().Resolve(winner->GetHandle()) : nullptr;
    return object != nullptr && object->IsPlayer();
}

bool GRaceStatus::IsWithinDominationTime()
{
    if (!mEvent.hasParameters || !LocalPlayerWon())
        return false;
    GRacerInfo* winner = GetWinner();
    // The limit itself still counts: with a domination time of 90, a winner at 90 seconds is
    // within it and one at 90.5 is not.
    return winner != nullptr && mEvent.dominationTime >= winner->RaceTimer().GetSeconds();
}

void GRaceStatus::DoCountDown(GRuntimeInstance* activity, GRuntimeInstance* grid, bool allowNIS)
{
    (void)grid;
    if (mCountdown)
        mCountdown->DoCountDown(GCountdownData::From(activity), allowNIS);
}

namespace {
// A null owner or one that is no activity gives null, as the cast passes null through, so callers
// need just one test.
EventSequencer::IEngine* SequencerOf(GRuntimeInstance* owner)
{
    auto* activity = dynamic_cast<GActivity*>(owner);
    return activity != nullptr ? activity->GetSequencer() : nullptr;
}
} // namespace

void GRaceStatus::ResetRaceSequenceEngine() { ResetSequenceEngine(Sim::GetTime()); }

void GRaceStatus::ResetSequenceEngine(float now)
{
    if (EventSequencer::IEngine* engine = SequencerOf(mSequenceOwner))
        engine->Reset(now);
}

// The name is hashed and passed on as a stimulus of kind 2. A null or empty name, or no sequence
// owner, makes this do nothing.
void GRaceStatus::ProcessRaceStimulus(const char* name)
{
    if (name == nullptr || name[0] == '\0' || mSequenceOwner == nullptr)
        return;
    ProcessStimulus(Pellian::HashedName(name).key, 2);
}

void GRaceStatus::ProcessStimulus(uint32_t stimulus, int kind)
{
    if (EventSequencer::IEngine* engine = SequencerOf(mSequenceOwner))
        engine->Input(stimulus, Sim::GetTime(), 0, kind);
}


void GRaceStatus::RepairAllLocalAI()
{
    for (int i = 0; i < mRacerCount; ++i) {
        // Human racers and computer racers driven on another machine are left alone.
        if (!Services().IsLocalArtificialOpponent(mRacers[i].GetOpponentKey()))
            continue;
        if (ISimable* object = Services().Resolve(mRacers[i].GetHandle()))
            Services().Repair(object);
    }
}

// Ends the racing without touching flags, places or results: only the active mark is cleared and
// the clocks are stopped.
void GRaceStatus::Abandon()
{
    mActivelyRacing = 0;
    mClocks.StopMasterTimer();
    for (int i = 0; i < mRacerCount; ++i)
        mRacers[i].StopTimers();
}

// ---- the update ----

void GRaceStatus::UpdateRacerProgress(GRacerInfo& racer)
{
    // These races skip the route progress altogether, so the racer's values are left as they were.
    if (IsCopsAndRobbers())
        return;
    ISimable* object = Services().Resolve(racer.GetHandle());
    if (object == nullptr)
        return;
    const GRacerRoadPlace place = GRaceRoadLocator::Get().Locate(object);
    GRaceProgress::UpdateRacer(racer, mRoute, place, mEvent.startPosition);
}

// Re-sorts the running order by distance covered, then compares the old and new orders to find
// passes. A pass is announced to the gameplay port, and a player's pass may earn style points.
void GRaceStatus::UpdateRunningOrder()
{
    if (mRacerCount <= 0)
        return;
    // The length is the same for all racers, so it scales the percents to distances without
    // changing who is ahead.
    const float length = mRoute.GetRaceLength();
    float distance[kMaxRacers] = {};
    for (int i = 0; i < mRacerCount; ++i)
        distance[i] = mRacers[i].GetRacePercent() * length;
    // The first mRacerCount entries have to point at the first mRacerCount records, each once;
    // ResetRaceData sets that up. Otherwise the inverse table below would miss a racer.
    int positions[kMaxRacers];
    for (int i = 0; i < mRacerCount; ++i)
        positions[i] = int(mRunningOrder[i] - mRacers);
    int before[kMaxRacers];
    // The sort rearranges positions in place, so the old order has to be saved before it.
    std::copy(positions, positions + mRacerCount, before);
    const bool moved = GRaceRankings::SortRunningOrder(positions, mRacerCount, distance);
    for (int i = 0; i < mRacerCount; ++i)
        mRunningOrder[i] = &mRacers[positions[i]];
    // The new order is already stored at this point; only the search for passes is skipped, both
    // when nothing moved and while the field has barely started.
    if (!moved || mAverageProgress < 0.01f)
        return;
    int newPosition[kMaxRacers] = {};
    // The inverse of the order: an order of 0, 2, 1 puts racer 0 at position 0, racer 2 at 1 and
    // racer 1 at 2.
    for (int p = 0; p < mRacerCount; ++p)
        newPosition[positions[p]] = p;
    // A behind B in the old order: B now at or behind A's old position is a pass by A.
    for (int b = 0; b < mRacerCount; ++b) {
        // Say the order was 2, 0, 1 and is now 0, 2, 1. For b = 0 and a = 1, racer 2 now stands at
        // position 1, which is not less than a, so racer 0 passed it. For a = 2 position 1 is less
        // than 2, so racer 1 did not.
        for (int a = b + 1; a < mRacerCount; ++a) {
            GRacerInfo& passer = mRacers[before[a]];
            GRacerInfo& passed = mRacers[before[b]];
            if (newPosition[before[b]] < a || passer.GetRacePercent() <= 0.000001f)
                continue;
            ISimable* pa = Services().Resolve(passer.GetHandle());
            ISimable* pb = Services().Resolve(passed.GetHandle());
            // Both must be on the same shortcut, or both on ordinary road with id -1. Getting
            // ahead by way of a shortcut while the other stays on the road is no passing move.
            int16_t sa = -1, sb = -1;
            if (pa == nullptr || pb == nullptr || !Services().GetRoadShortcut(pa, &sa) ||
                !Services().GetRoadShortcut(pb, &sb) || sa != sb)
                continue;
            Msg::MNotifyPassingMove m;
            m.fPassingRacer = passer.GetHandle();
            m.fPassedRacer = passed.GetHandle();
            Services().Post(&m.header, kGameplayPort);
            // The passed racer's new place counted from one: 2 in the example above.
            const int p = newPosition[before[b]] + 1;
            // Points need a full field and a better place than the last one rewarded, so losing a
            // place and regaining it earns nothing more.
            if (pa->IsPlayer() && mRacerCount == kMaxRacers && p - 1 < mBestPassingPlace) {
                Services().AwardPassingStylePoints(pa, p);
                mBestPassingPlace = p - 1;
            }
        }
    }
}

void GRaceStatus::PostRaceFinished(int reason)
{
    Msg::MNotifyRaceFinished m;
    m.fFinishType = reason;
    Services().Post(&m.header, kGameplayPort);
}

// Once the time is up, human racers are sent their finish notices and, if somebody is still
// racing, the race finish is posted and the handled mark set so that later frames return early.
void GRaceStatus::CheckTimeLimit()
{
    if (!HasTimeLimit())
        return;
    // Applied before the remaining time is read, so the test below already sees its effect.
    if (mEvent.eventKind == kChallengeEventKind)
        mClocks.ApplyHold();
    if (mClocks.IsTimeUpHandled() || GetTimeRemaining() > 0.0f)
        return;
    const bool battle = IsHighwayBattleOrOutrun();
    for (int i = 0; i < mRacerCount; ++i) {
        GRacerInfo& r = mRacers[i];
        if (!IsHumanRacer(r))
            continue;
        // In a battle every human racer is reported as completed, racing or not; in other events
        // only those still racing are, as failed.
        if (battle)
            PostRacerFinished(r.GetHandle(), kFinishReasonCompleted);
        else if (r.IsRacing())
            PostRacerFinished(r.GetHandle(), kFinishReasonFailed);
    }
    // The notices above are merely queued, so a racer just reported still counts as racing here.
    if (GetNumRacersStillRacing() > 0) {
        PostRaceFinished(0);
        mClocks.SetTimeUpHandled(true);
    }
}

// The order matters: racers first, then the average, the places and the running order, and after
// them the messages, the route upkeep and the time limit, which all read the refreshed values.
void GRaceStatus::Update(float dt)
{
    mHurryUp.Update(dt);
    if (mRacerCount > 0) {
        float before[kMaxRacers] = {};
        for (int i = 0; i < mRacerCount; ++i) {
            // Saved before the racer's own update, so NotePercentChange can be told at the end
            // where the frame started.
            before[i] = mRacers[i].GetRacePercent();
            mRacers[i].Update(dt);
        }
        float percent[kMaxRacers] = {};
        bool human[kMaxRacers] = {};
        bool present[kMaxRacers] = {};
        // A second loop, so that the values are read only when all racers have been updated.
        for (int i = 0; i < mRacerCount; ++i) {
            percent[i] = mRacers[i].GetRacePercent();
            present[i] = Services().Resolve(mRacers[i].GetHandle()) != nullptr;
            // A racer without a car in the world is never counted as human for the average.
            human[i] = present[i] && IsHumanRacer(mRacers[i]);
        }
        // Has to be set before UpdateRunningOrder, which looks for passes only from an average of
        // 0.01 on.
        mAverageProgress = GRaceRankings::AverageProgress(percent, human, present, mRacerCount);
        CalculateRankings();
        UpdateRunningOrder();
        for (int i = 0; i < mRacerCount; ++i)
            mRacers[i].NotePercentChange(before[i]);

        // Read once, so the time message and the second tick of a frame carry the same value.
        const float raceTime = GetRaceTime();
        Msg::MNotifyRaceTime time;
        time.fTimeElapsed = raceTime;
        time.fTimeIsLimited = HasTimeLimit();
        time.fTimeRemaining = GetTimeRemaining();
        Services().Post(&time.header, kGameplayPort);
        if (mClocks.TakeSecondTick(raceTime)) {
            Msg::MNotifyRaceTimeSecTick tick;
            tick.fTimeElapsed = raceTime;
            Services().Post(&tick.header, kGameplayPort);
        }
        GRaceRouteUpkeep::Run(*this);
        CheckTimeLimit();
    }
    // These last steps also run while there are no racers.
    UpdateLoadComplete();
    UpdateAudioWait();
    OnUpdateTail(dt);
    UpdateObserversTail(dt);
}

// Stops the racer's timer at an estimated finish time and hands the given reason back unchanged.
// The estimate uses the racer's time and percent, two random draws and the local player's time,
// which is 0 when unknown.
int GRaceStatus::ExtrapolateFinishRule(GRacerInfo& racer, int reason)
{
    GRaceStatus* race = Get();
    float playerTime = 0.0f;
    if (race != nullptr) {
        for (int i = 0; i < race->mRacerCount; ++i) {
            GRacerInfo& r = race->mRacers[i];
            if (&r != &racer && r.IsHuman() && r.IsLocal()) {
                // The flags must equal this value exactly; with any further flag set the player's
                // time stays 0. The search ends at the first other local human either way.
                if (r.GetFlags() == uint32_t(kFinishReasonCompleted))
                    playerTime = r.RaceTimer().GetSeconds();
                break;
            }
        }
    }
    // Drawn in separate statements, because the order in which call arguments are evaluated is not
    // fixed and the two draws could change places.
    const float u1 = Services().RandomFloat();
    const float u2 = Services().RandomFloat();
    const float t =
        GRaceRankings::ExtrapolateFinishTime(racer.RaceTimer().GetSeconds(), racer.GetRacePercent(), playerTime, u1, u2);
    racer.RaceTimer().StopAt(t);
    return reason;
}
