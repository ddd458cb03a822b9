/*
 * Keeps the radio's picture of the pursuit and decides which speech flow may talk. RunSpeechTask
 * first chooses the pursuit and its sub-state, then matches the police cars to voice actors,
 * watches the suspect, removes doubled voices and last steps the flow that the speech mode
 * selects; the flows read the results back through this class. The mode goes from opening to
 * strategy, to search when contact is lost, and back to opening. The cop list, the helicopter
 * actor, the roster built from both and the pool of free voices have to change together, since
 * they share raw actor pointers.
 */
#include "game/speech/SpeechPursuitRadio.h"

#include "game/speech/SpeechFlowRoadblock.h"
#include "game/speech/SpeechFlowStrategy.h"
#include "game/speech/SpeechObserver.h"
#include "game/speech/SpeechPursuitFlow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Speech {

// ---- the cop list ----

namespace {
// Voices 9 and 10 are the federal ones; a null actor is not federal.
bool Federal(const CopVoiceActor* a) { return a && VoiceTypeIn(a->GetVoiceType(), 9, 10); }

float Distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Metres per second to miles per hour: 20 m/s gives about 44.7.
constexpr float kMph = 2.23699f;
} // namespace

// The pairs stay sorted by vehicle, which the binary searches in Find and Remove depend on. A
// vehicle is not checked for being present already, so callers look it up first.
void CopList::Insert(uint32_t vehicle, CopVoiceActor* actor)
{
    auto at = std::lower_bound(mPairs.begin(), mPairs.end(), vehicle,
                               [](const Pair& p, uint32_t v) { return p.vehicle < v; });
    mPairs.insert(at, Pair{vehicle, actor});
    if (Federal(actor))
        ++mFederal;
}

CopVoiceActor* CopList::Remove(uint32_t vehicle)
{
    auto at = std::lower_bound(mPairs.begin(), mPairs.end(), vehicle,
                               [](const Pair& p, uint32_t v) { return p.vehicle < v; });
    if (at == mPairs.end() || at->vehicle != vehicle)
        return nullptr;
    // The actor is handed back alive; destroying it is up to the caller.
    CopVoiceActor* actor = at->actor;
    if (Federal(actor))
        --mFederal;
    mPairs.erase(at);
    return actor;
}

void CopList::Replace(uint32_t oldVehicle, uint32_t newVehicle)
{
    // Gives the first matching pair a new key while keeping its actor, then sorts again because
    // the new key may belong elsewhere in the order.
    for (Pair& p : mPairs)
        if (p.vehicle == oldVehicle) {
            p.vehicle = newVehicle;
            break;
        }
    std::stable_sort(mPairs.begin(), mPairs.end(), [](const Pair& a, const Pair& b) { return a.vehicle < b.vehicle; });
}

CopVoiceActor* CopList::Find(uint32_t vehicle) const
{
    auto at = std::lower_bound(mPairs.begin(), mPairs.end(), vehicle,
                               [](const Pair& p, uint32_t v) { return p.vehicle < v; });
    return at != mPairs.end() && at->vehicle == vehicle ? at->actor : nullptr;
}

// Turns a road id into an area code and a bit index counted from the first road of that area: road
// 50 gives area 4 and bit 6. Ids outside 1 to 80 return false and leave the outputs untouched;
// either output may be null.
bool SplitRoadId(int roadId, int* area, int* bit)
{
    int a = 0, b = 0;
    if (roadId >= 1 && roadId <= 23)
        a = 1, b = roadId - 1;
    else if (roadId >= 24 && roadId <= 43)
        a = 2, b = roadId - 24;
    else if (roadId >= 44 && roadId <= 73)
        a = 4, b = roadId - 44;
    else if (roadId >= 74 && roadId <= 80)
        a = 8, b = roadId - 74;
    else
        return false;
    if (area)
        *area = a;
    if (bit)
        *bit = b;
    return true;
}

int TravelDirection(float alignment, float a, float x, float z)
{
    // Written as a negated comparison so that a NaN alignment is refused as well.
    if (!(alignment >= 0.92f))
        return 0;
    // The longer horizontal component picks the axis, a tie going to z, and the angle must agree
    // with its sign. With x = -10, z = 2 and an angle of 350 the result is 1; with z = 10, x = 2
    // and an angle of 90 it is 4. A disagreement gives 0.
    if (std::fabs(x) > std::fabs(z)) {
        if (x < 0.0f && ((a > 315.0f && a <= 360.0f) || (a >= 0.0f && a <= 45.0f)))
            return 1;
        if (x > 0.0f && a > 135.0f && a <= 225.0f)
            return 2;
        return 0;
    }
    if (z > 0.0f && a > 45.0f && a <= 135.0f)
        return 4;
    if (z < 0.0f && a > 225.0f && a <= 315.0f)
        return 8;
    return 0;
}

bool DescribeCar(const RadioPlayer& player, CarDescription* out)
{
    // Without ride info the output keeps its old content.
    if (!player.rideInfo)
        return false;
    CarDescription d;
    if (player.paintSet) {
        const float s = player.paintSaturation, v = player.paintValue;
        // The order matters: saturation 0.05 with value 0.9 gives 4, the same saturation with
        // value 0.5 falls through to 64, and any value below 0.2 gives 2. Only what is left uses
        // the paint's own index.
        if (s < 0.1333f && v > 0.8f)
            d.colour = 4;
        else if (v < 0.2f)
            d.colour = 2;
        else if (s < 0.0667f)
            d.colour = 64;
        else
            d.colour = uint32_t(player.paintIndex);
    }
    if (player.layerCount != 0)
        d.flags |= 1u;
    if (out)
        *out = d;
    return true;
}

// ---- life ----

PursuitRadio::PursuitRadio(IRadio& radio, IVoiceActorPool& pool, RadioVoice& dispatcher, const SpeechTuning& tuning)
    : mRadio(radio), mPool(pool), mDispatcher(dispatcher), mTuning(tuning)
{
    // The flows receive this radio while it is still being built, so their constructors must not
    // count on the voice pool or the time stamps set below.
    mPursuitFlow = std::make_unique<PursuitFlow>(*this);
    mStrategyFlow = std::make_unique<StrategyFlow>(*this);
    mRoadblockFlow = std::make_unique<RoadblockFlow>(*this);
    mObserver = std::make_unique<Observer>(*this);
    for (int t = 3; t <= 10; ++t)
        mVoicePool.push_back(t);
    for (size_t i = 0; i < mVoicePool.size(); ++i) {
        // Shuffles the voices so that TakeVoiceType, which takes the first fit, hands them out in
        // a varying order. The clamp covers a draw of exactly 1.
        size_t j = size_t(mRadio.Draw() * float(mVoicePool.size()));
        j = std::min(j, mVoicePool.size() - 1);
        std::swap(mVoicePool[i], mVoicePool[j]);
    }
    const int32_t now = mRadio.Now();
    // All clocks start now, so that the first elapsed times are near 0 instead of being measured
    // from an unset stamp.
    mLastEngaged = mLastNotEngaged = mEngagementEnd = mPursuitStart = mFederalStart = now;
    mSlowStamp = mPendingStamp = mPassStamp = now;
}

PursuitRadio::~PursuitRadio()
{
    for (const CopList::Pair& p : mCopList.Pairs())
        mPool.Destroy(p.actor);
    // The helicopter is kept outside the cop list and needs its own release.
    if (mHeli)
        mPool.Destroy(mHeli);
}

float& PursuitRadio::HighestAnnouncedHeat()
{
    // Static, so the value is shared by all radios of the process and outlives each of them;
    // HeatJump writes through the returned reference.
    static float highest = 1.0f;
    return highest;
}

const RadioPursuit* PursuitRadio::CurrentPursuit() const
{
    // The result points into the world of the current run and must not be stored beyond it.
    return mWorld && mCurrent ? mWorld->FindPursuit(mCurrent) : nullptr;
}

bool PursuitRadio::Hot() const
{
    return mHeatLevel >= mTuning.hotHeat || mPursuitTime >= mTuning.hotPursuitSeconds;
}

void PursuitRadio::RebuildRoster()
{
    std::vector<CopVoiceActor*>& cops = mRoster.Cops();
    // The order is by vehicle with the helicopter last. The roster holds raw pointers, so it has
    // to be rebuilt after each change of the list, above all before a destroyed actor could be
    // looked up.
    cops.clear();
    for (const CopList::Pair& p : mCopList.Pairs())
        cops.push_back(p.actor);
    if (mHeli)
        cops.push_back(mHeli);
}

void PursuitRadio::RunSpeechTask(const RadioWorld& world)
{
    mWorld = &world;
    // The order is part of the logic: pursuits are judged with the contact count of the previous
    // run, since UpdateCops comes after, and the flows speak last, when the doubled voices are
    // gone.
    TrackPursuits(world);
    UpdateCops(world);
    MonitorSuspect(world);
    DedupeVoices();
    DriveFlows(world);
}

void PursuitRadio::RunRoadBlockTask(const RadioWorld& world)
{
    mWorld = &world;
    mRoadblockFlow->UpdateWith(world);
    // The observer is stepped from this task and not from DriveFlows, so it runs whatever the
    // speech mode is.
    mObserver->Update();
}

void PursuitRadio::ResetFlows()
{
    mPursuitFlow->Reset();
    mStrategyFlow->Reset();
    mRoadblockFlow->Reset();
    mObserver->Reset();
    // The opening mode goes with the pursuit flow's reset, which leaves that flow in state 0
    // waiting for an engagement.
    mMode = kModeOpening;
}

// ---- pursuit tracking ----

void PursuitRadio::TrackPursuits(const RadioWorld& world)
{
    mWorld = &world;
    ChoosePursuit(world);
    UpdateSubState(world);
    // Taken before mLastEngaged is stamped again below, so it still holds the whole time out of
    // contact. UpdateSubState likewise reads mEngagementEnd before it is renewed here.
    const float lost = Seconds(mLastEngaged);
    const int32_t now = mRadio.Now();
    if (mSubState == kEngaged)
        mLastEngaged = mEngagementEnd = now;
    else
        mLastNotEngaged = now;
    UpdateSpeechMode(world, lost);
    UpdatePursuitTimes(world);
    // UpdateCops raises the flag when the helicopter's actor is made; the arrival line is held
    // back until the strategy mode has the floor, then said once.
    if (HasFlag(kFlagHelicopterArriving) && mHeli && mMode == kModeStrategy && mSubState != kNoPursuit) {
        mHeli->BUArrives(*this);
        SetFlag(kFlagHelicopterArriving, false);
    }
}

void PursuitRadio::ChoosePursuit(const RadioWorld& world)
{
    const RadioPursuit* cur = world.FindPursuit(mCurrent);
    const RadioPursuit* sec = mSecond ? world.FindPursuit(mSecond) : nullptr;
    // The choice stands while the current pursuit has a live target and so does the second one, if
    // there is one. Losing either leads to a new scan.
    if (cur && cur->liveTarget && !(mSecond && (!sec || !sec->liveTarget)))
        return;
    uint32_t first = 0, second = 0;
    for (const RadioPursuit& p : world.pursuits) {
        if (!p.liveTarget || !p.id)
            continue;
        if (!first)
            first = p.id;
        else if (!second)
            second = p.id;
    }
    if (first) {
        // A pursuit that takes over directly from another is counted but keeps the running clock;
        // time and distance restart only if there was no pursuit before.
        if (first != mCurrent) {
            ++mPursuitCount;
            if (!mCurrent) {
                mPursuitStart = mRadio.Now();
                mDistanceCounter = 0.0f;
            }
        }
    } else {
        // The start is pushed along while nobody is chased, so the clock begins at 0 with the next
        // pursuit.
        mPursuitStart = mRadio.Now();
        mSubState = kNoPursuit;
    }
    mCurrent = first;
    mSecond = second;
    if (!mSecond && mSubState == kPursuitOver && !mCurrent)
        mSubState = kNoPursuit;
}

void PursuitRadio::UpdateSubState(const RadioWorld& world)
{
    const RadioPursuit* cur = CurrentPursuit();
    if (cur) {
        // State 2 is the cool-down state and counts as not engaged even if a unit still has
        // contact.
        const bool real = cur->active && cur->state != 2;
        const bool heli = mHeli && mHeli->IsEngaged() && mHeli->IsInContact();
        const bool contact = mContactCount > 0;
        if (!real || (!contact && !heli)) {
            mSubState = kNotEngaged;
        } else if (contact || heli || world.roadBlock.exists) {
            // Only the step into engagement measures the gap; UpdateSpeechMode uses it to tell a
            // resumed pursuit from one lost for too long.
            if (mSubState != kEngaged)
                mReengageGap = Seconds(mEngagementEnd);
            mSubState = kEngaged;
        }
    }
    // The count is saved before it is cleared, because the pursuit flow's follow-up asks for it
    // during the pursuit while the live counters are held at 0.
    if (mBehaviour[1] > 0)
        mKeptBehaviour = mBehaviour[1];
    if (mSubState == kEngaged || mSubState == kNotEngaged)
        mBehaviour[0] = mBehaviour[1] = 0;
    if (!cur && mSubState != kNoPursuit && mSubState != kPursuitOver) {
        if (mSecond && !world.cops.empty()) {
            mSubState = kPursuitOver;
        } else {
            mSubState = kNoPursuit;
            mEngagementEnd = mRadio.Now();
        }
    }
}

void PursuitRadio::UpdateSpeechMode(const RadioWorld& world, float lost)
{
    const float t0 = mTuning.SearchT0();
    const float t1 = mTuning.SearchT1();
    const RadioPursuit* cur = CurrentPursuit();
    const bool outOfContact = mSubState == kNotEngaged || mSubState == kNoPursuit;

    // The suspect is found again within the search time: pending search lines are dropped and the
    // pursuit flow starts at its report with kind 3, the short form. After a 911 call the flow is
    // left as it stands.
    if (mMode == kModeSearch && mSubState == kEngaged && mReengageGap < t1) {
        SetFlag(kFlagRamReaction | kFlagSearchDone, false);
        mMode = kModeOpening;
        mSearchStep = 5;
        mRadio.FlushScheduled();
        if (!HasFlag(kFlag911Call)) {
            mPursuitFlow->SetOpeningKind(3);
            mPursuitFlow->SetState(2);
        }
    }
    // The strategy mode ends only after t0 seconds without contact, and only if the pursuit is
    // gone or cooling down; a short loss of sight changes nothing.
    if (mMode == kModeStrategy && outOfContact && lost > t0) {
        if (!cur || (cur->state == 2 && cur->coolDown > 0.0f)) {
            EndPursuit(world);
            return;
        }
    }
    if (mMode == kModeSearch && outOfContact && lost > t0 && lost < t1 &&
        (!cur || (cur->state == 2 && cur->coolDown > 0.5f))) {
        // One step per run. Step 1 draws between a possible suspect, answered by WrongSuspect in
        // step 3, and one of three other lines; both paths end in step 4, which the closing line
        // below waits for.
        switch (mSearchStep) {
        case 0:
            mRadio.Say(nullptr, "QuadrentForming", {});
            mSearchStep = 1;
            break;
        case 1:
            if (mRadio.Draw() > 0.5f) {
                mRadio.Say(nullptr, "PossibleSuspect", {});
                mSearchStep = 3;
            } else {
                static const char* const kLines[] = {"SuspectPossiblyGone", "QuadrentMoving", "OtherLead"};
                // A draw of 0.9 gives 2.7, hence index 2; the clamp keeps a draw of 1 inside the
                // table.
                int i = int(mRadio.Draw() * 3.0f);
                i = i < 0 ? 0 : i > 2 ? 2 : i;
                mRadio.Say(nullptr, kLines[i], {});
                mSearchStep = 2;
            }
            break;
        case 3:
            mRadio.Say(nullptr, "WrongSuspect", {});
            mSearchStep = 4;
            break;
        default: mSearchStep = 4; break;
        }
    } else if (mMode == kModeSearch && outOfContact && (!cur || (cur->state == 2 && cur->coolDown <= 0.5f))) {
        // Step 4 with the flag clear gives the closing line once. After it step 5 lets the other
        // branch reset the flows when t1 has passed.
        if (mSearchStep == 4 && !HasFlag(kFlagSearchDone)) {
            mRadio.FlushScheduled();
            if (mRadio.Draw() >= 0.5f)
                mRadio.Say(nullptr, "SuspectGone", {});
            else
                mRadio.Say(&mDispatcher, "DispTimeExpired", {});
            SetFlag(kFlagSearchDone, true);
            mSearchStep = 5;
        } else if (mSearchStep != 4 && lost > t1) {
            ResetFlows();
        }
    }
    // The closed mode overrides what UpdateSubState found, so the rest of the run sees no pursuit.
    if (mMode == kModeClosed)
        mSubState = kNoPursuit;
}

void PursuitRadio::EndPursuit(const RadioWorld& world)
{
    // Lines still queued speak of a suspect in sight and would come too late.
    mRadio.FlushScheduled();
    bool visible = false;
    for (const RadioCopVehicle& c : world.cops)
        visible = visible || c.visible;
    if (!visible) {
        // The voice heard last is named in the loss report; if there is none, a draw picks 3 to 8,
        // so a draw of 0.5 gives 6.
        int voice = mRadio.LastSpeakingVoiceType();
        if (voice <= 0) {
            voice = 3 + int(mRadio.Draw() * 6.0f);
            voice = std::min(voice, 8);
        }
        mRadio.Say(nullptr, "LostSuspect", {uint32_t(voice), Hot() ? 2u : 1u});
        if (mHeli)
            mRadio.Say(mHeli, "HeliLostRep", {mHeli->IsInContact() ? 1u : 2u});
    }
    // The last three known roads, newest first, as {area, road bit}; a road without an area is
    // left out (a zero word cannot be posted). The last direction closes the block.
    uint32_t words[7];
    // With the last roads 50, 0 and 0 and direction 4 the words are 4, 64, 4. Three roads and a
    // direction fill all seven places.
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        int area = 0, bit = 0;
        if (SplitRoadId(mLastRoads[i], &area, &bit)) {
            words[n++] = uint32_t(area);
            words[n++] = 1u << bit;
        }
    }
    if (mLastDirection)
        words[n++] = uint32_t(mLastDirection);
    // Each length has its own call, so that just the words filled in are passed on.
    switch (n) {
    case 0: mRadio.Say(&mDispatcher, "DispBreakAway", {}); break;
    case 1: mRadio.Say(&mDispatcher, "DispBreakAway", {words[0]}); break;
    case 2: mRadio.Say(&mDispatcher, "DispBreakAway", {words[0], words[1]}); break;
    case 3: mRadio.Say(&mDispatcher, "DispBreakAway", {words[0], words[1], words[2]}); break;
    case 4: mRadio.Say(&mDispatcher, "DispBreakAway", {words[0], words[1], words[2], words[3]}); break;
    case 5: mRadio.Say(&mDispatcher, "DispBreakAway", {words[0], words[1], words[2], words[3], words[4]}); break;
    case 6:
        mRadio.Say(&mDispatcher, "DispBreakAway", {words[0], words[1], words[2], words[3], words[4], words[5]});
        break;
    default:
        mRadio.Say(&mDispatcher, "DispBreakAway",
                   {words[0], words[1], words[2], words[3], words[4], words[5], words[6]});
        break;
    }
    SetFlag(kFlagRamReaction, false);
    mMode = kModeSearch;
    // Step 0 makes UpdateSpeechMode begin the search lines from the start.
    mSearchStep = 0;
}

void PursuitRadio::UpdatePursuitTimes(const RadioWorld&)
{
    const RadioPursuit* cur = CurrentPursuit();
    if (!cur || mSubState == kNoPursuit || mSubState == kPursuitOver) {
        mFederalEngaged = false;
        // -1 marks a clock that is not running; it also keeps HeatJump quiet, which wants more
        // than 5 seconds.
        mPursuitTime = mFederalTime = mLocalTime = -1.0f;
        return;
    }
    mPursuitTime = Seconds(mPursuitStart);
    mFederalLevel = cur->federalLevel;
    // Either the local or the federal clock runs, the other being -1. At level 0 the federal start
    // moves along with the time, so the federal clock begins at 0 when the level rises.
    if (mFederalLevel == 0) {
        mFederalStart = mRadio.Now();
        mFederalTime = -1.0f;
        mFederalEngaged = false;
        mLocalTime = mPursuitTime;
    } else {
        mFederalTime = Seconds(mFederalStart);
        mLocalTime = -1.0f;
        if (!mFederalEngaged) {
            CopVoiceActor* fed = mRoster.PickRandom(3, true, true, mRadio);
            // Retried on each run until a federal unit is closer than 101; then the flag blocks a
            // repeat and makes SetLeadCop ask for a federal voice.
            if (fed && fed->GetDistanceToSuspect() < 101.0f) {
                fed->SayPlain(*this, "FBIEngage");
                if (mRoster.PickRandom(4, false, true, mRadio)) {
                    if (mRadio.Draw() < 0.4f)
                        fed->SayPlain(*this, "FBINoComply");
                    else
                        mRadio.Say(&mDispatcher, "DispLocalNoComply", {});
                }
                mFederalEngaged = true;
            }
        }
    }
    CopVoiceActor* w = mRoster.PickRandom(6, true, true, mRadio);
    if (w && WrongWaySeconds() >= 2.0f)
        w->SayPlain(*this, "WrongWay");
}

void PursuitRadio::DriveFlows(const RadioWorld& world)
{
    if (HasFlag(kFlagTerminated))
        return;
    // A requested strategy flow overrides the mode for this run; the request is cleared whatever
    // its value, so it works once.
    if (mRequestedFlow == 2) {
        mMode = kModeStrategy;
        mStrategyFlow->SetState(0);
    }
    mRequestedFlow = 0;
    switch (mMode) {
    case kModeOpening:
        mPursuitFlow->Update();
        // The pursuit flow has finished: the strategy flow gets state 0 now and its first update
        // on the next run.
        if (mPursuitFlow->IsIdle()) {
            mMode = kModeStrategy;
            mStrategyFlow->SetState(0);
        }
        break;
    case kModeStrategy:
        // An idle strategy flow is started again at 333, so this mode always has a state to step.
        if (mStrategyFlow->IsIdle())
            mStrategyFlow->SetState(333);
        mStrategyFlow->Update();
        break;
    case kModeSearch:
        // During the search the strategy flow is held in state 3, and only while a pursuit exists
        // without contact.
        if (CurrentPursuit() && mSubState == kNotEngaged) {
            if (mStrategyFlow->GetState() != 3)
                mStrategyFlow->SetState(3);
            mStrategyFlow->Update();
        }
        break;
    default:
        // A closed radio opens again only when the pursuit itself has gone.
        if (!CurrentPursuit())
            ResetFlows();
        break;
    }
    (void)world;
}

// ---- the cop list upkeep ----

int PursuitRadio::TakeVoiceType(int group)
{
    // Group 1 takes voices 3 to 5, group 2 takes 6 to 8, group 3 takes 9 and 10, and group 4 takes
    // 3 to 8. The voice leaves the pool and belongs to the caller, who must put it back if no
    // actor comes of it; -1 means none is free.
    for (size_t i = 0; i < mVoicePool.size(); ++i) {
        const int t = mVoicePool[i];
        const bool fits = (group == 1 && VoiceTypeIn(t, 3, 5)) || (group == 2 && VoiceTypeIn(t, 6, 8)) ||
                          (group == 3 && VoiceTypeIn(t, 9, 10)) || (group == 4 && VoiceTypeIn(t, 3, 8));
        if (fits) {
            mVoicePool.erase(mVoicePool.begin() + long(i));
            return t;
        }
    }
    return -1;
}

int PursuitRadio::TakeCallSign(int area)
{
    const int index = area == 1 ? 0 : area == 2 ? 1 : area == 4 ? 2 : area == 8 ? 3 : -1;
    if (index < 0)
        return -1;
    // Each area has its own bag of the signs 1, 2 and 4, so each sign comes up once before any
    // returns. A bag is filled and shuffled when it is found empty.
    std::vector<int>& bag = mCallSigns[index];
    if (bag.empty()) {
        bag = {1, 2, 4};
        for (size_t i = 0; i < bag.size(); ++i) {
            size_t j = std::min(size_t(mRadio.Draw() * 3.0f), size_t(2));
            std::swap(bag[i], bag[j]);
        }
    }
    const int sign = bag.front();
    bag.erase(bag.begin());
    return sign;
}

void PursuitRadio::UpdateCops(const RadioWorld& world)
{
    mWorld = &world;
    const RadioPlayer& player = world.player;
    mCopsOut = int(world.cops.size());
    float sum = 0.0f;
    float smallest = 65535.0f;
    for (const RadioCopVehicle& c : world.cops) {
        sum += Distance(c.position, player.position);
        smallest = std::min(smallest, c.renderDistance);
    }
    mSmallestRender = smallest;
    // With no cars the average falls back to the starting value 65535, which avoids a division by
    // zero and reads as far away.
    mAverageDistance = mCopsOut ? sum / float(mCopsOut) : smallest;

    if (mSmallestRender <= mTuning.nearRenderDistance) {
        SetFlag(kFlagNear, true);
    } else if (HasFlag(kFlagNear)) {
        // Said once when the last car leaves the near range, because the flag is cleared right
        // after; it is not repeated while the cars stay away.
        if (CopVoiceActor* c = mRoster.PickRandom(10, false, true, mRadio))
            c->SayPlain(*this, "FocusChange");
        SetFlag(kFlagNear, false);
    }

    int visible = 0, contact = 0, engaged = 0, inFront = 0;
    float nearest = 65535.0f;
    const float playerMph = player.speedMps * kMph;
    std::vector<const RadioCopVehicle*>& newcomers = mNewcomers;
    newcomers.clear();
    for (const RadioCopVehicle& c : world.cops) {
        if (!c.pursuingPlayer)
            continue;
        const bool sees = c.sight < 0.05f;
        // A road block unit counts as in contact when it is merely visible; the others need a
        // sight value below 0.05. Both must be engaged.
        const bool inContact = c.engaged && (sees || (c.roadBlockUnit && c.visible));
        float dot = 0.0f;
        for (int i = 0; i < 3; ++i)
            dot += (c.position[i] - player.position[i]) * player.forward[i];
        // The sign of the projection on the player's forward vector tells front from behind; a car
        // exactly abeam counts as behind.
        const bool front = dot > 0.0f;
        const float distance = Distance(c.position, player.position);
        visible += c.visible ? 1 : 0;
        contact += inContact ? 1 : 0;
        if (c.engaged) {
            ++engaged;
            nearest = std::min(nearest, distance);
            inFront += front ? 1 : 0;
        }
        if (c.helicopter) {
            // The actor is made on first sight and the arrival line left to TrackPursuits. If the
            // pool gives none, the next run tries again.
            if (!mHeli) {
                mHeli = mPool.Make(kVoiceTypeHelicopter, true);
                if (mHeli)
                    SetFlag(kFlagHelicopterArriving, true);
            }
            if (mHeli) {
                mHeliVehicle = c.vehicle;
                mHeli->SetVehicle(c.vehicle);
                mHeli->SetInContact(sees);
                mHeli->Engage(*this, c.engaged);
                if (c.engaged && sees)
                    mHeli->StampContact(mRadio.Now());
                mHeli->SetPursuing(c.engaged);
                mHeli->SetPosition(c.position);
                mHeli->SetDistanceToSuspect(distance);
                mHeli->SetSpeed(c.speedMps * kMph);
            }
            continue;
        }
        CopVoiceActor* actor = mCopList.Find(c.vehicle);
        if (!actor) {
            // Set aside until the counters are stored, since AddCop changes the list and may
            // already speak.
            newcomers.push_back(&c);
            continue;
        }
        actor->SetInContact(inContact);
        actor->SetRoadBlockUnit(c.roadBlockUnit);
        actor->SetRole(0, c.roles[0]);
        actor->SetRole(1, c.roles[1]);
        actor->Engage(*this, c.engaged);
        actor->SetPursuing(c.engaged);
        if (c.engaged && inContact)
            actor->StampContact(mRadio.Now());
        actor->SetInFront(front);
        actor->SetPosition(c.position);
        actor->SetDistanceToSuspect(distance);
        const float copMph = c.speedMps * kMph;
        actor->SetSpeed(copMph);
        if (copMph < playerMph && !front) {
            const float diff = playerMph - copMph;
            // Records a slower car that the player has left behind. A first or outdated
            // measurement takes any such car; a fresh one is replaced only by a nearer car with a
            // gap above three quarters of the player's speed. At 100 mph a nearer car doing 20
            // replaces it, one doing 30 does not.
            if (!mPassMeasured || Seconds(mPassStamp) > mTuning.passFreshSeconds ||
                (distance < mPassDistance && diff > 0.75f * playerMph)) {
                mPassDistance = distance;
                mPassSpeedDiff = diff;
                mPassStamp = mRadio.Now();
                mPassMeasured = true;
            }
        }
    }
    mVisibleCount = visible;
    mContactCount = contact;
    mEngagedCount = engaged;
    mNearestEngaged = nearest;
    // Also set when no unit is engaged, since 0 equals 0.
    SetFlag(kFlagAllInFront, inFront == engaged);
    RebuildRoster();

    for (const RadioCopVehicle* c : newcomers)
        AddCop(world, *c);
    newcomers.clear(); // the world's vehicles are not kept past the frame
    for (const CopList::Pair& p : mCopList.Pairs()) {
        // An engaged unit whose vehicle has left the world goes; a disengaged one keeps its actor.
        // RemoveCop changes the list being walked, so the loop must stop there and further units
        // wait for the next run.
        if (!p.vehicle || (p.actor->IsEngaged() && !world.FindCop(p.vehicle))) {
            RemoveCop(p.vehicle);
            break;
        }
    }
    RebuildRoster();
}

void PursuitRadio::AddCop(const RadioWorld& world, const RadioCopVehicle& v)
{
    const int road = v.roadId;
    int group;
    // The model decides before the road block role, and only the first ground unit is limited to
    // the voices 3 to 5 that can lead.
    if (std::strcmp(v.model, "cop_car_ptn_06") == 0)
        group = 3;
    else if (std::strcmp(v.model, "cop_car_suv_04") == 0)
        return; // this model never speaks
    else if (v.roadBlockUnit)
        group = 2;
    else
        group = mCopList.Empty() ? 1 : 4;
    // No actor is made on road 81; the car is not in the list, so it is offered again on each run.
    if (road == 81)
        return;
    int area = 0;
    // A road without an area still needs a code for the call sign, so one of the four is drawn.
    if (!SplitRoadId(road, &area, nullptr)) {
        static constexpr int kAreas[] = {1, 2, 4, 8};
        area = kAreas[std::min(int(mRadio.Draw() * 4.0f), 3)];
    }
    const float distance = Distance(v.position, world.player.position);
    CopVoiceActor* actor = nullptr;
    const int voice = TakeVoiceType(group);
    if (voice < 0) {
        // No free voice of the group: a farther ground unit of the group lends its own.
        for (const CopList::Pair& p : mCopList.Pairs()) {
            CopVoiceActor* a = p.actor;
            const int t = a->GetVoiceType();
            const bool same = (group == 1 && VoiceTypeIn(t, 3, 5)) || (group == 2 && VoiceTypeIn(t, 6, 8)) ||
                              (group == 3 && VoiceTypeIn(t, 9, 10)) || (group == 4 && VoiceTypeIn(t, 3, 8));
            if (!same || a->IsHelicopter())
                continue;
            if (a->GetDistanceToSuspect() > distance) {
                actor = a;
                break;
            }
        }
        if (!actor)
            return;
        // The list must be re-keyed first, because the old key is read from the actor and
        // SetVehicle overwrites it.
        mCopList.Replace(actor->GetVehicle(), v.vehicle);
        actor->SetVehicle(v.vehicle);
        actor->SetAreaCode(area);
        actor->SetUnitNumber(TakeCallSign(area));
    } else {
        const int sign = TakeCallSign(area);
        actor = mPool.Make(voice, false);
        if (!actor) {
            // A full pool makes no actor: the voice goes back for the next cop.
            mVoicePool.push_back(voice);
            return;
        }
        actor->SetVehicle(v.vehicle);
        actor->SetAreaCode(area);
        actor->SetUnitNumber(sign);
        // The size is taken before Insert, so the first unit gets 0.
        actor->SetCopsBefore(mCopList.Size());
        actor->SetSlot(mNextSlot++);
        mCopList.Insert(v.vehicle, actor);
    }
    actor->SetRoadBlockUnit(v.roadBlockUnit);
    actor->SetPosition(v.position);
    actor->SetDistanceToSuspect(distance);
    actor->SetSpeed(v.speedMps * kMph);
    mLastAdded = actor;
    RebuildRoster();
    // Arrivals are announced only as backup to a running pursuit in the strategy mode; during the
    // opening the new unit stays silent.
    if ((mSubState == kEngaged || mSubState == kNotEngaged) && !v.roadBlockUnit && mMode == kModeStrategy) {
        if (mRadio.Draw() > 0.5f)
            actor->BUArrives(*this);
        else
            actor->UnitBUReply(*this);
    }
}

void PursuitRadio::RemoveCop(uint32_t vehicle)
{
    if (mCopList.Empty())
        return;
    CopVoiceActor* actor = mCopList.Remove(vehicle);
    if (!actor)
        return;
    // The actor is destroyed at the end, so each raw pointer to it has to go first: the strategy
    // units, the two flows, the lead, the helicopter and the last added unit. A new holder of
    // actor pointers must be cleared here too.
    mStrategyUnits.erase(std::remove(mStrategyUnits.begin(), mStrategyUnits.end(), actor), mStrategyUnits.end());
    mPursuitFlow->OnVoiceActorRemoved(actor);
    mObserver->OnVoiceActorRemoved(actor);
    if (mLead == actor)
        mLead = nullptr;
    if (mHeli == actor)
        mHeli = nullptr;
    if (mLastAdded == actor)
        mLastAdded = nullptr;
    // The voice goes back to the pool unless another unit still speaks with it (a duplicate that
    // was removed), so no voice is ever handed out twice.
    const int t = actor->GetVoiceType();
    bool inUse = false;
    for (const CopList::Pair& p : mCopList.Pairs())
        inUse = inUse || p.actor->GetVoiceType() == t;
    if (VoiceTypeIn(t, 3, 10) && !inUse && std::find(mVoicePool.begin(), mVoicePool.end(), t) == mVoicePool.end())
        mVoicePool.push_back(t);
    // From here to the rebuild the roster still contains the dead pointer, so nothing may search
    // it in between.
    mPool.Destroy(actor);
    RebuildRoster();
}

void PursuitRadio::DedupeVoices()
{
    // Whether the passes below can find anything, in one walk over the list: an idle unit with an
    // engaged unit's voice, two engaged units with one voice. Most frames neither is there, and
    // each pass compares every unit with every other. A voice outside 0-63 lets both passes look.
    bool idleShares = false, engagedShare = false;
    auto sharedVoices = [&] {
        uint64_t engaged = 0;
        idleShares = engagedShare = false;
        for (const CopList::Pair& p : mCopList.Pairs()) {
            if (!p.actor->IsEngaged())
                continue;
            const int t = p.actor->GetVoiceType();
            // One bit per voice: an engaged unit with voice 4 sets 16, and a second one finds that
            // bit set. A voice that does not fit gives 0, which counts as a possible match and
            // leaves the decision to the full passes.
            const uint64_t bit = t >= 0 && t < 64 ? uint64_t(1) << t : 0;
            engagedShare = engagedShare || bit == 0 || (engaged & bit) != 0;
            engaged |= bit;
            idleShares = idleShares || bit == 0;
        }
        for (const CopList::Pair& p : mCopList.Pairs()) {
            if (p.actor->IsEngaged())
                continue;
            const int t = p.actor->GetVoiceType();
            idleShares = idleShares || t < 0 || t >= 64 || (engaged & (uint64_t(1) << t)) != 0;
        }
    };
    if (!mCopList.Empty())
        sharedVoices();
    if (idleShares) {
        // An idle unit whose voice an engaged unit uses goes.
        for (bool again = true; again;) {
            again = false;
            for (const CopList::Pair& idle : mCopList.Pairs()) {
                if (idle.actor->IsEngaged())
                    continue;
                for (const CopList::Pair& e : mCopList.Pairs())
                    if (e.actor->IsEngaged() && e.actor->GetVoiceType() == idle.actor->GetVoiceType()) {
                        // The removal shifts the pairs under both loops, so they are left and the
                        // walk starts from the beginning.
                        RemoveCop(idle.vehicle);
                        again = true;
                        break;
                    }
                if (again)
                    break;
            }
        }
        sharedVoices();
    }
    if (engagedShare) {
        // Of two engaged units with one voice, the farther goes.
        for (bool again = true; again;) {
            again = false;
            const std::vector<CopList::Pair>& pairs = mCopList.Pairs();
            // The test of again comes before the index is used, which matters because RemoveCop
            // has just shortened the vector.
            for (size_t i = 0; i < pairs.size() && !again; ++i)
                for (size_t j = i + 1; j < pairs.size() && !again; ++j) {
                    CopVoiceActor* a = pairs[i].actor;
                    CopVoiceActor* b = pairs[j].actor;
                    if (a->IsEngaged() && b->IsEngaged() && a->GetVoiceType() == b->GetVoiceType() &&
                        pairs[i].vehicle != pairs[j].vehicle) {
                        // At equal distances the later one in the list goes.
                        const uint32_t farther = a->GetDistanceToSuspect() > b->GetDistanceToSuspect()
                                                     ? pairs[i].vehicle
                                                     : pairs[j].vehicle;
                        RemoveCop(farther);
                        again = true;
                    }
                }
        }
    }
    // A helicopter as lead is questioned on each run. Being last in the roster, it keeps the lead
    // only while no ground unit with voice 3 to 5 or 9 to 10 is engaged and in contact.
    if (!mLead || !mLead->IsEngaged() || mLead->IsHelicopter()) {
        for (CopVoiceActor* c : mRoster.Cops()) {
            const int t = c->GetVoiceType();
            if (c->IsEngaged() && c->IsInContact() &&
                (c->IsHelicopter() || VoiceTypeIn(t, 3, 5) || VoiceTypeIn(t, 9, 10))) {
                if (mLead != c) {
                    mLead = c;
                    if (mMode == kModeStrategy && !c->IsHelicopter())
                        c->PrimaryEngage(*this);
                }
                break;
            }
        }
    }
    if (mLead && !mLead->IsEngaged())
        SetLeadCop(mLead);
}

bool PursuitRadio::SetLeadCop(CopVoiceActor* actor)
{
    if (!actor)
        return false;
    const bool federal = mFederalEngaged && mFederalLevel > 0;
    // An actor with the lead's voice is accepted without replacing the lead, since a listener
    // could not tell them apart. Once federal units have engaged, both must be federal.
    if (mLead && mLead->GetVoiceType() == actor->GetVoiceType()) {
        if (!mFederalEngaged || mFederalLevel < 1)
            return true;
        return Federal(actor) && Federal(mLead);
    }
    // Voices 3 to 5 lead in a local pursuit, 9 and 10 once the federal units have engaged.
    auto qualifies = [&](int t) { return federal ? VoiceTypeIn(t, 9, 10) : VoiceTypeIn(t, 3, 5); };
    auto becomeLead = [&](CopVoiceActor* a) {
        if (mLead != a) {
            mLead = a;
            if (mMode == kModeStrategy)
                a->PrimaryEngage(*this);
        }
        return true;
    };
    if (actor->IsEngaged() && qualifies(actor->GetVoiceType()))
        return becomeLead(actor);
    // From here on the voice is changed, which is done only for units in the cop list; the
    // helicopter is not in it and gets false.
    if (!mCopList.Find(actor->GetVehicle()))
        return false;
    for (const CopList::Pair& p : mCopList.Pairs())
        if (p.actor != actor && qualifies(p.actor->GetVoiceType())) {
            // A swap is tried first because it keeps the same voices in use and hands none out
            // twice.
            actor->SwapVoice(*p.actor);
            return becomeLead(actor);
        }
    // No listed unit has a suitable voice to swap, so one is drawn: 0.7 gives 3 + 2 = 5 in a local
    // pursuit. If it is still in the pool it is taken out, so AddCop cannot give it to another
    // car.
    int t = federal ? (mRadio.Draw() < 0.5f ? 9 : 10) : 3 + std::min(int(mRadio.Draw() * 3.0f), 2);
    auto inPool = std::find(mVoicePool.begin(), mVoicePool.end(), t);
    if (inPool != mVoicePool.end())
        mVoicePool.erase(inPool);
    actor->SetVoiceType(t);
    return becomeLead(actor);
}

void PursuitRadio::OnUnspawnCop(uint32_t vehicle, int reason)
{
    CopVoiceActor* actor = mCopList.Find(vehicle);
    if (!actor)
        return;
    switch (reason) {
    case 1:
    case 3:
    case 4:
    case 5:
    // These reasons only disengage the unit. It keeps its actor and voice until DedupeVoices finds
    // an engaged unit with the same voice or another call removes it.
    case 6: actor->Engage(*this, false); return;
    case -666: {
        CopVoiceActor* speaker = nullptr;
        // The nearest other unit in contact reports the loss; with none, the unit speaks for
        // itself. The second word is 2 when the speaker has a different voice. The unit stays in
        // the list.
        for (CopVoiceActor* c : mRoster.Cops())
            if (c != actor && c->IsInContact() &&
                (!speaker || c->GetDistanceToSuspect() < speaker->GetDistanceToSuspect()))
                speaker = c;
        if (speaker)
            mRadio.Say(speaker, "UnitDisabled",
                       {Hot() ? 2u : 1u, actor->GetVoiceType() != speaker->GetVoiceType() ? 2u : 1u});
        else
            mRadio.Say(actor, "UnitDisabled", {Hot() ? 2u : 1u, 1u});
        return;
    }
    default: RemoveCop(vehicle); return;
    }
}

// ---- the suspect monitor ----

void PursuitRadio::UpdateDirection(const RadioWorld& world)
{
    const int code = world.player.travelCode;
    const int32_t now = mRadio.Now();
    // A changed code withdraws the direction at once, while a new one is accepted only after it
    // has held for more than 1.25 seconds. A brief swerve therefore leaves no direction but does
    // not report a wrong one.
    if (code != mDirection)
        mDirection = 0;
    if (code != 0 && code != mPendingDirection) {
        mPendingDirection = code;
        mPendingStamp = now;
    }
    if (code != 0 && code == mPendingDirection && Seconds(mPendingStamp) > 1.25f)
        mDirection = code;
    // Outlives the loss of the current direction, so EndPursuit can still say where the suspect
    // was heading.
    if (mDirection)
        mLastDirection = mDirection;
}

void PursuitRadio::MonitorSuspect(const RadioWorld& world)
{
    mWorld = &world;
    const RadioPlayer& player = world.player;
    if (!player.exists)
        return;
    mRoadId = player.roadId;
    UpdateDirection(world);

    const RadioPursuit* cur = CurrentPursuit();
    // Ids above 80 and unsettled directions are skipped, so the road history holds only roads that
    // SplitRoadId can place.
    if (cur && cur->active && mRoadId >= 1 && mRoadId <= 80 && mDirection) {
        mReportedRoad = mRoadId;
        mReportedDirection = mDirection;
        if (mRoadId != mPreviousRoad) {
            if (mSubState == kEngaged && mMode != kModeOpening) {
                if (CopVoiceActor* c = mRoster.FindNearest(true, true))
                    mRadio.Say(c, "DirectionHigh", {uint32_t(mDirection)});
            }
            // Shifted from the oldest end, otherwise the newest entry would overwrite the others.
            // Index 0 is the latest road.
            mLastRoads[2] = mLastRoads[1];
            mLastRoads[1] = mLastRoads[0];
            mLastRoads[0] = mRoadId;
            mLastDirections[2] = mLastDirections[1];
            mLastDirections[1] = mLastDirections[0];
            mLastDirections[0] = mDirection;
            mPreviousRoad = mRoadId;
        }
    }

    // The car is described again only when its key changes, not on each run.
    if (player.collectionKey != mBoundCollection) {
        mBoundCollection = player.collectionKey;
        mHasDescription = DescribeCar(player, &mDescription);
    }

    mSpeedMph = player.speedMps * kMph;
    if (cur && (mSubState == kEngaged || mSubState == kNotEngaged))
        mDistanceCounter += player.speedMps * 0.1f;
    if (mSpeedMph >= mTuning.slowSpeed) {
        // Renewed while the car is fast enough, so it holds the last moment before the car became
        // slow.
        mSlowStamp = mRadio.Now();
        SetFlag(kFlagSlow, false);
    } else {
        SetFlag(kFlagSlow, true);
    }
    for (int i = 0; i < 3; ++i) {
        mPosition[i] = player.position[i];
        mForward[i] = player.forward[i];
    }
    mOffRoadZone = player.offRoadZone;
    mHeatLevel = int(player.heat);
    HeatJump();
    LevelLines();
    LevelAttributes(world);
    // A running average with a tenth of the new value: from 0 towards 10 it goes 1, 1.9, 2.71.
    // Single jolts are damped.
    for (int i = 0; i < 3; ++i)
        mSmoothedVelocity[i] = 0.1f * player.velocity[i] + 0.9f * mSmoothedVelocity[i];
    SetFlag(kFlagHeat, player.heatFlag);
}

void PursuitRadio::HeatJump()
{
    const float heat = mWorld->player.heat;
    float& highest = HighestAnnouncedHeat();
    // During the opening the mark is left alone, so a rise in that time can still be announced
    // afterwards.
    if (mMode == kModeOpening || !(mPursuitTime > 5.0f) || !(heat > highest))
        return;
    static constexpr struct {
        float threshold;
        uint32_t parameter;
    } kJumps[] = {{5.0f, 8}, {4.0f, 4}, {3.0f, 2}, {2.0f, 1}};
    // Runs from the top, so a jump over several thresholds gives one line. From 1.0 to 4.5 only
    // the 4 is announced, with parameter 4; going on to 4.8 crosses nothing.
    for (const auto& j : kJumps) {
        if (!(j.threshold > highest && j.threshold <= heat))
            continue;
        // The mark moves even if nobody speaks, so a threshold passed outside a pursuit is not
        // announced later.
        highest = heat;
        if (mSubState == kEngaged || mSubState == kNotEngaged) {
            RadioVoice* speaker = mRoster.PickRandom(1, false, true, mRadio);
            if (mHeli && mRadio.Draw() > 0.5f)
                speaker = mHeli;
            if (speaker)
                mRadio.Say(speaker, "HeatJump", {j.parameter});
        }
        return;
    }
}

void PursuitRadio::LevelLines()
{
    const RadioPursuit* cur = CurrentPursuit();
    if (!cur || !(mSubState == kEngaged || mSubState == kNotEngaged))
        return;
    const float v = cur->levelValue;
    // The lines belong to the last tenth before levels 2 and 4, and come before the step itself.
    if (v >= 1.9f && v < 2.0f) {
        mRadio.Say(&mDispatcher, "DispLocalLvl", {1});
    } else if (v >= 3.9f && v < 4.0f) {
        mRadio.Say(&mDispatcher, "DispLocalLvl", {2});
    } else if (((v >= 5.9f && v < 6.0f) || v == 22.0f || v == 29.0f) && !mRadio.IsRecent(369) &&
               !mRadio.IsQueued(369) && mRadio.PlayingId() != 369) {
        mRadio.Say(&mDispatcher, "DispFBIHandoff", {});
        if (CopVoiceActor* c = mRoster.PickRandom(1, false, false, mRadio)) {
            // During a refusing event the answer is always negative and ends there; otherwise a
            // draw decides, and only a drawn refusal is answered by the dispatcher.
            if (mWorld->refusingGameplayEvent) {
                c->SayPlain(*this, "NegFBIHandoffRep");
            } else if (mRadio.Draw() > 0.5f) {
                c->SayPlain(*this, "FBIHandoffRep");
            } else {
                c->SayPlain(*this, "NegFBIHandoffRep");
                mRadio.Say(&mDispatcher, "DispNegHandoffRep", {});
            }
        }
    }
}

void PursuitRadio::LevelAttributes(const RadioWorld& world)
{
    const RadioPursuit* cur = CurrentPursuit();
    if (cur && cur->levelBound && cur->levelKey != mLevelKey) {
        mLevelKey = cur->levelKey;
        mLevelBound = true;
    }
    // The values are copied because the 911 check below runs when no pursuit exists; the last
    // bound level then still supplies the limits.
    if (cur && cur->levelBound) {
        SetFlag(kFlagRoadBlocksAllowed, cur->roadBlocksValue > 0.0f);
        SetFlag(kFlagSpikeStripsAllowed, cur->spikeStripsValue > 0.0f);
        SetFlag(kFlagAlwaysClear, false);
        mLevelValue = float(cur->levelNumber);
        mLevelCount = cur->levelCount;
        mLevel911Count = cur->level911Count;
        mLevel911Heat = cur->level911Heat;
    }
    if (!mLevelBound || mSubState != kNoPursuit || HasFlag(kFlag911Call))
        return;
    const bool freeRoam = !world.raceRunning;
    if (!world.heatServiceActive || world.eventExcludes911)
        return;
    const float t = world.heatServiceTimer;
    // In free roam either behaviour counter may trigger the call by reaching its limit; in a race
    // it takes a running heat timer below 20 and no second special event.
    const bool report = freeRoam ? (mBehaviour[1] >= mLevel911Count || mBehaviour[0] >= mLevelCount)
                                 : (t > 0.0f && t < 20.0f && !world.eventSecondSpecial);
    if (!report)
        return;
    // Two seconds on the wrong side take precedence over the general report.
    if (WrongWaySeconds() >= 2.0f)
        SayWrongWayCall();
    else
        SayNineOneOneReport(Hot() ? 2u : 1u);
}

void PursuitRadio::ApplyNineOneOneCall(const RadioWorld& world)
{
    if (!world.heatServiceActive || !world.player.exists || !world.player.perpetrator || !mLevelBound)
        return;
    // The flag stops further 911 reports in LevelAttributes and makes the next opening kind 0. It
    // is set even without a game interface, in which case the player's heat stays as it is.
    SetFlag(kFlag911Call, true);
    if (world.game != nullptr) {
        world.game->SetPlayerHeat(mLevel911Heat);
        world.game->StartHeatService();
    }
}

void PursuitRadio::DenyBailout(CopVoiceActor& actor)
{
    // Only a unit with role 0 can be contradicted, and it takes another listed unit and a pursuit.
    if (!actor.Role(0) || mCopList.Size() < 2 || mSubState == kNoPursuit)
        return;
    for (CopVoiceActor* c : mRoster.Cops()) {
        // A unit with the same voice is passed over, as the speaker would seem to contradict
        // itself. Each remaining unit with a leading voice, and the helicopter, answers.
        if (c == &actor || c->GetVoiceType() == actor.GetVoiceType())
            continue;
        const int t = c->GetVoiceType();
        if (VoiceTypeIn(t, 3, 5) || c->IsHelicopter() || VoiceTypeIn(t, 9, 10))
            c->BailoutDeny(*this);
    }
}

float PursuitRadio::SecondsSinceCopRam() const
{
    const int32_t now = mRadio.Now();
    // Stands for no ram at all; being far above the 10 seconds ChooseOpening asks for, it needs no
    // special case there.
    float since = 65535.0f;
    for (const CopList::Pair& p : mCopList.Pairs())
        if (p.actor != nullptr && p.actor->GetRamCount() > 0)
            since = std::min(since, p.actor->GetTimeSinceRam(now));
    return since;
}

float PursuitRadio::WrongWaySeconds() const
{
    const float watched = mObserver->WrongWaySeconds();
    const float given = mWorld ? mWorld->wrongWaySeconds : 0.0f;
    // The longer of the observer's own measurement and the world's value counts, so either can
    // bring the wrong-way lines.
    return watched > given ? watched : given;
}

} // namespace Speech
