#pragma once
// The pursuit side of the police radio, run by the speech activity every 0.1 s: the pursuit
// tracker (which pursuit is current, the pursuit sub-state and the speech mode, the search after
// an escape, the federal and wrong-way lines), the cop-list upkeep (a voice for every pursuing
// police car, the lead unit, the counts the flows read), the suspect monitor (speed, road,
// direction of travel, heat jumps, level lines, 911 reports) and the hand-over of the floor to the
// pursuit and strategy flows; the road-block flow and the observer run every 0.25 s.
#include "game/speech/SpeechFlow.h"
#include "game/speech/SpeechRadioWorld.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Speech {

class Observer;
class PursuitFlow;
class RoadblockFlow;
class StrategyFlow;

// Pursuit sub-states.
constexpr int kEngaged = 0;
constexpr int kNotEngaged = 1;
constexpr int kNoPursuit = 2;
constexpr int kPursuitOver = 3;

// Speech modes.
constexpr int kModeOpening = 1;
constexpr int kModeStrategy = 2;
constexpr int kModeSearch = 666;
constexpr int kModeClosed = 999;

// Flags of the speech activity used here.
enum RadioFlag : uint32_t {
    kFlagRoadBlocksAllowed = 0x1,
    kFlagAlwaysClear = 0x2,
    kFlagSpikeStripsAllowed = 0x4,
    kFlagSlow = 0x8,
    kFlagAllInFront = 0x20,
    kFlagHelicopterArriving = 0x40,
    kFlagTerminated = 0x80,
    kFlag911Call = 0x100,
    kFlagRamReaction = 0x200,
    kFlagNear = 0x800,
    kFlagSearchDone = 0x1000,
    kFlagHeat = 0x2000,
};

// The cop list: {vehicle, actor} pairs sorted by vehicle, and how many actors are federal
// (voice types 9 and 10).
class CopList {
public:
    struct Pair {
        uint32_t vehicle;
        CopVoiceActor* actor;
    };
    void Insert(uint32_t vehicle, CopVoiceActor* actor);
    CopVoiceActor* Remove(uint32_t vehicle);
    void Replace(uint32_t oldVehicle, uint32_t newVehicle);
    CopVoiceActor* Find(uint32_t vehicle) const;
    const std::vector<Pair>& Pairs() const { return mPairs; }
    int FederalCount() const { return mFederal; }
    bool Empty() const { return mPairs.empty(); }
    int Size() const { return int(mPairs.size()); }

private:
    std::vector<Pair> mPairs;
    int mFederal = 0;
};

// The direction code of a car on a road segment: `alignment` of its heading with the segment,
// heading angle a in degrees (0 to 360) and horizontal velocity (x, z). Aligned (0.92 or more):
// |x| > |z|: x < 0 with a in (315, 360] or [0, 45] gives 1, x > 0 with a in (135, 225] gives 2;
// otherwise z > 0 with a in (45, 135] gives 4, z < 0 with a in (225, 315] gives 8; else 0.
int TravelDirection(float alignment, float headingDegrees, float x, float z);

// The radio's description of the suspect's car: a colour code and a flag word (bit 0: the car
// wears layers). Colour 4 for a pale bright paint (saturation below 0.1333, value above 0.8), 2 for
// a dark one (value below 0.2), 64 for a grey (saturation below 0.0667), else the paint's index;
// 0 without a paint.
struct CarDescription {
    uint32_t colour = 0;
    uint32_t flags = 0;
};
// False (no description) when no ride info could be made for the car.
bool DescribeCar(const RadioPlayer& player, CarDescription* out);

// The road-id areas: 1-23 area 1, 24-43 area 2, 44-73 area 4, 74-80 area 8; the bit is the id's
// place in its area. False for any other id.
bool SplitRoadId(int roadId, int* area, int* bit);

// Makes and destroys the voice actors of the cop list; the speech activity's pool of them.
class IVoiceActorPool {
public:
    virtual ~IVoiceActorPool() = default;
    // A cop actor, or null when the pool is full.
    virtual CopVoiceActor* Make(int voiceType, bool helicopter) = 0;
    virtual void Destroy(CopVoiceActor* actor) = 0;
};

class PursuitRadio {
public:
    PursuitRadio(IRadio& radio, IVoiceActorPool& pool, RadioVoice& dispatcher, const SpeechTuning& tuning);
    ~PursuitRadio();
    PursuitRadio(const PursuitRadio&) = delete;
    PursuitRadio& operator=(const PursuitRadio&) = delete;

    // The 0.1-s task: tracker, cop upkeep, suspect monitor, duplicate voices, flows.
    void RunSpeechTask(const RadioWorld& world);
    // The 0.25-s task's share: the road-block flow.
    void RunRoadBlockTask(const RadioWorld& world);

    void TrackPursuits(const RadioWorld& world);
    void EndPursuit(const RadioWorld& world);
    void DriveFlows(const RadioWorld& world);
    void UpdateCops(const RadioWorld& world);
    void AddCop(const RadioWorld& world, const RadioCopVehicle& vehicle);
    void RemoveCop(uint32_t vehicle);
    void DedupeVoices();
    bool SetLeadCop(CopVoiceActor* actor);
    void MonitorSuspect(const RadioWorld& world);
    // The AI's "unspawn" message for a cop vehicle.
    void OnUnspawnCop(uint32_t vehicle, int reason);
    // The observer heard a 911 line finish: with the heat service active, a player's car that has a
    // perpetrator record and the level attributes bound, the 911-call flag is set, the car takes the
    // level's 911 heat and the heat service is told to start.
    void ApplyNineOneOneCall(const RadioWorld& world);
    // Every flow starts over (mode 1).
    void ResetFlows();
    // A request word of the game flow: 2 ends the opening (mode 2, strategy flow state 0).
    void RequestFlow(int flow) { mRequestedFlow = flow; }

    int TakeVoiceType(int group);
    int TakeCallSign(int area);

    // What the flows read.
    IRadio& Radio() { return mRadio; }
    RadioVoice& Dispatcher() { return mDispatcher; }
    const SpeechTuning& Tuning() const { return mTuning; }
    const CopRoster& Roster() const { return mRoster; }
    const CopList& Cops() const { return mCopList; }
    PursuitFlow& Pursuit() { return *mPursuitFlow; }
    StrategyFlow& Strategy() { return *mStrategyFlow; }
    RoadblockFlow& Roadblock() { return *mRoadblockFlow; }
    Observer& Watch() { return *mObserver; }
    const RadioWorld* World() const { return mWorld; }
    const RadioPursuit* CurrentPursuit() const;

    int SubState() const { return mSubState; }
    int Mode() const { return mMode; }
    void SetMode(int mode) { mMode = mode; }
    int PursuitCount() const { return mPursuitCount; }
    int SearchStep() const { return mSearchStep; }
    uint32_t Flags() const { return mFlags; }
    bool HasFlag(uint32_t f) const { return (mFlags & f) != 0; }
    void SetFlag(uint32_t f, bool on) { mFlags = on ? (mFlags | f) : (mFlags & ~f); }
    float PursuitTime() const { return mPursuitTime; }
    float FederalTime() const { return mFederalTime; }
    float LocalTime() const { return mLocalTime; }
    float SecondsSinceEngaged() const { return Seconds(mLastEngaged); }
    float ReengagementGap() const { return mReengageGap; }
    bool FederalEngaged() const { return mFederalEngaged; }
    int FederalLevel() const { return mFederalLevel; }
    void SetBehaviourCounts(int first, int second) { mBehaviour[0] = first, mBehaviour[1] = second; }
    // The suspect's behaviour the 911 report counts: the damage its car did to props (the first
    // count) and its hard hits on traffic (the second). Both stay 0 while the police chase it.
    void AddPropDamage(int32_t value)
    {
        const int64_t sum = int64_t(mBehaviour[0]) + (value > 0 ? value : 0);
        mBehaviour[0] = sum > INT32_MAX ? INT32_MAX : int32_t(sum);
    }
    void CountTrafficHit()
    {
        if (mBehaviour[1] < INT32_MAX)
            ++mBehaviour[1];
    }
    void ClearBehaviourCounts() { mBehaviour[0] = mBehaviour[1] = 0; }
    int KeptBehaviourCount() const { return mKeptBehaviour; }
    int LastInfraction() const { return mLastInfraction; }
    // The first behaviour count of the pursuit, and the metres the suspect has covered in it.
    // The class of the player's record figure the "DriverHistory" lines carry: below 25 → 1,
    // below 50 → 2, below 75 → 4, else 8.
    uint32_t RecordClass() const
    {
        const float f = mWorld ? mWorld->recordFigure : 0.0f;
        return f < 25.0f ? 1u : f < 50.0f ? 2u : f < 75.0f ? 4u : 8u;
    }
    int FirstCounter() const { return mBehaviour[0]; }
    float DistanceCounter() const { return mDistanceCounter; }
    // After a unit's bail-out: with its first role byte set, two or more units in the cop list
    // and a pursuit, every other unit of voice types 3 to 5 or 9 to 10, or the helicopter, with a
    // voice of its own says "BailoutDeny".
    void DenyBailout(CopVoiceActor& actor);
    // ---- the dispatcher's report lines ----
    // The report road of the dispatcher's lines: the first of the reported road, the road and
    // the previous road on a numbered road, as {area code, road bit}, and the first known of the
    // reported, current and last direction; words stay 0 (the post refuses) when none is known.
    struct ReportRoad {
        uint32_t direction = 0, bit = 0, area = 0;
    };
    ReportRoad ReportRoadParts() const;
    // The report bits of an area code (1 → 1, 2 → 4, 4 → 2, 8 → 8, else 16), 16 on a draw of
    // 2 out of 3.
    uint32_t ReportBits(uint32_t area);
    // The unit farthest from the suspect, the helicopter included; null without one.
    CopVoiceActor* FindFarthestCopVoiceActor() const;
    // "DispPursuitEscalation": id, farthest-unit bits, observation bits, V, report direction,
    // road bit and area; "DispPursEscGen" (id, V) off the numbered roads or without a direction.
    int SayPursuitEscalation();
    // "Disp911WW": id, report direction, area, road bit, 1, 1, 1, report bits.
    int SayWrongWayCall();
    // "Disp911Report" (n): id, n, V, 1, report direction, road bit, area, report bits.
    int SayNineOneOneReport(uint32_t n);
    // "DispRBUpdate" (flag): id, U, (flag below 1 ? 2 : 1), 1.
    int SayRoadBlockUpdate(int flag);

    // The seconds the suspect has driven against the traffic (the observer's watch, or the
    // world's figure when that is larger).
    float WrongWaySeconds() const;
    // The braking stamp: a speed loss of the player's car in a collision sets it.
    void StampBraking() { mBrakeStamp = mRadio.Now(), mBraked = true; }
    float SecondsSinceBraking() const { return mBraked ? Seconds(mBrakeStamp) : 65535.0f; }
    void SetLastInfraction(int value) { mLastInfraction = value; }

    CopVoiceActor* LeadUnit() const { return mLead; }
    CopVoiceActor* Helicopter() const { return mHeli; }
    CopVoiceActor* LastCopAdded() const { return mLastAdded; }
    std::vector<CopVoiceActor*>& StrategyUnits() { return mStrategyUnits; }
    int EngagedCount() const { return mEngagedCount; }
    int ContactCount() const { return mContactCount; }
    int VisibleCount() const { return mVisibleCount; }
    int CopsOut() const { return mCopsOut; }
    float NearestEngagedDistance() const { return mNearestEngaged; }
    bool AllInFront() const { return HasFlag(kFlagAllInFront); }
    float PassDistance() const { return mPassDistance; }
    float PassSpeedDifference() const { return mPassSpeedDiff; }
    float SecondsSincePass() const { return Seconds(mPassStamp); }
    // Seconds since the latest ram of the suspect by any unit of the cop list (65535 when none of
    // them rammed it).
    float SecondsSinceCopRam() const;
    const std::vector<int>& VoicePool() const { return mVoicePool; }

    // The suspect.
    float SpeedMph() const { return mSpeedMph; }
    float SecondsSlow() const { return Seconds(mSlowStamp); }
    int RoadId() const { return mRoadId; }
    int Direction() const { return mDirection; }
    int HeatLevel() const { return mHeatLevel; }
    int OffRoadZone() const { return mOffRoadZone; }
    const float* Position() const { return mPosition; }
    const float* Forward() const { return mForward; }
    // The velocity smoothed over tasks: each new value weighs 0.1 against 0.9 of the old.
    const float* SmoothedVelocity() const { return mSmoothedVelocity; }
    // The car description block, or null (none made, or it could not be filled).
    const CarDescription* Description() const { return mHasDescription ? &mDescription : nullptr; }
    bool Hot() const;
    bool OnNamedRoadWithDirection() const { return mRoadId >= 1 && mRoadId <= 80 && mDirection != 0; }
    int LastRoad(int i) const { return mLastRoads[i]; }
    // The highest heat announced so far; one value for the whole run of the program.
    static float& HighestAnnouncedHeat();

    float Seconds(int32_t stamp) const { return float(mRadio.Now() - stamp) * 0.00025f; }

private:
    void ChoosePursuit(const RadioWorld& world);
    void UpdateSubState(const RadioWorld& world);
    void UpdateSpeechMode(const RadioWorld& world, float lost);
    void UpdatePursuitTimes(const RadioWorld& world);
    CopVoiceActor* FindActor(uint32_t vehicle) const { return mCopList.Find(vehicle); }
    void RebuildRoster();
    void UpdateDirection(const RadioWorld& world);
    void HeatJump();
    void LevelLines();
    void LevelAttributes(const RadioWorld& world);

    IRadio& mRadio;
    IVoiceActorPool& mPool;
    RadioVoice& mDispatcher;
    const SpeechTuning& mTuning;
    const RadioWorld* mWorld = nullptr;
    std::unique_ptr<PursuitFlow> mPursuitFlow;
    std::unique_ptr<StrategyFlow> mStrategyFlow;
    std::unique_ptr<RoadblockFlow> mRoadblockFlow;
    std::unique_ptr<Observer> mObserver;

    // Pursuit tracking.
    uint32_t mCurrent = 0;
    uint32_t mSecond = 0;
    int mPursuitCount = 0;
    int mSubState = kNoPursuit;
    int mMode = kModeOpening;
    int mSearchStep = 0;
    int32_t mLastEngaged = 0, mLastNotEngaged = 0, mEngagementEnd = 0, mPursuitStart = 0, mFederalStart = 0;
    float mReengageGap = 0.0f;
    float mPursuitTime = -1.0f, mFederalTime = -1.0f, mLocalTime = -1.0f;
    int mFederalLevel = 0;
    bool mFederalEngaged = false;
    int mBehaviour[2] = {};
    int mKeptBehaviour = 0;
    uint32_t mFlags = 0;
    int mLastInfraction = 0;
    int mRequestedFlow = 0;
    float mDistanceCounter = 0.0f;
    int32_t mBrakeStamp = 0;
    bool mBraked = false;

    // Cops.
    CopList mCopList;
    CopRoster mRoster;
    std::vector<int> mVoicePool;
    std::vector<int> mCallSigns[4];
    std::vector<CopVoiceActor*> mStrategyUnits;
    std::vector<const RadioCopVehicle*> mNewcomers; // UpdateCops' pursuers without a voice yet, kept for its room
    CopVoiceActor* mLead = nullptr;
    CopVoiceActor* mHeli = nullptr;
    uint32_t mHeliVehicle = 0;
    CopVoiceActor* mLastAdded = nullptr;
    int mCopsOut = 0;
    float mAverageDistance = 0.0f;
    float mSmallestRender = 0.0f;
    int mVisibleCount = 0, mContactCount = 0, mEngagedCount = 0;
    float mNearestEngaged = 65535.0f;
    float mPassDistance = 0.0f, mPassSpeedDiff = 0.0f;
    int32_t mPassStamp = 0;
    bool mPassMeasured = false;
    int mNextSlot = 0;

    // The suspect.
    float mSpeedMph = 0.0f;
    int32_t mSlowStamp = 0;
    int mRoadId = 81;
    int mDirection = 0, mLastDirection = 0, mPendingDirection = 0;
    int32_t mPendingStamp = 0;
    int mReportedRoad = 81, mReportedDirection = 0, mPreviousRoad = 81;
    int mLastRoads[3] = {81, 81, 81};
    int mLastDirections[3] = {};
    int mHeatLevel = 0;
    int mOffRoadZone = 0;
    float mPosition[3] = {};
    float mForward[3] = {1.0f, 0.0f, 0.0f};
    float mSmoothedVelocity[3] = {};
    uint32_t mBoundCollection = 0;
    CarDescription mDescription;
    bool mHasDescription = false;
    float mLevelValue = 0.0f;
    bool mLevelBound = false;
    uint32_t mLevelKey = 0;
    int8_t mLevelCount = 0;
    int32_t mLevel911Count = 0;
    float mLevel911Heat = 0.0f;
};

} // namespace Speech
