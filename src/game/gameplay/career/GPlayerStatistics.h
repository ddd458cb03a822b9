#pragma once
// The player's statistics: the profile of feats kept as UserData rows (key = bStringHash of the
// statistic's name) and the subset reported to the online service.
//
// - The online statistic definitions: one table of ids 0 to 73 (rows 0-66 with a default value,
//   rows 67-73 without), read through the accessors below; an id outside answers 0.
// - The pending online updates: ReportOnlineStat queues one (at most 40; the 40th flushes the list
//   at once), FlushOnlineStats hands them to the statistics service when the player is logged in
//   and always empties the list.
// - InfractionTracker: the infractions of the current pursuit (one bit per kind), the speed
//   latches and the positions of the last infraction and the last hit and run.
// - GStatsListener: collects the statistics from gameplay messages (pursuits, style points,
//   jumps, the autosave) and from the tachometer's speed reports.
// - RecordRaceResult and ReportRaceStart: the race statistics and achievements.
#include "game/core/math/bVector.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Pellian {
struct Message;
}
class ISimable;

// ---- the online statistic definitions ----

// Rows of ids 0 to 66: { kind 2, update category flag, id, key, default value, order flag }.
struct GOnlineStatDefinition {
    int32_t kind;
    int32_t categoryFlag; // 1: uploaded in category 23
    int32_t id;
    uint32_t key;         // bStringHash of the name
    float defaultValue;
    uint8_t orderFlag;    // 1: a higher value ranks first
};
// Rows of ids 67 to 73: { kind 2, id, key, order flag }.
struct GOnlineStatExtraDefinition {
    int32_t kind;
    int32_t id;
    uint32_t key;
    uint8_t orderFlag;
};

constexpr int kOnlineStatCount = 67;
constexpr int kOnlineStatExtraCount = 7;
constexpr int kOnlineStatIdCount = kOnlineStatCount + kOnlineStatExtraCount;

// The online statistic ids this code reports.
enum GOnlineStatId : int {
    kStatOnlineRankedWins = 0,
    kStatOnlineRankedGames = 1,
    kStatRaceFinish = 3,
    kStatRaceStart = 4,
    kStatVirus = 7,
    kStatOnlineWinStreak = 11,
    kStatRankedRaces = 13,
    kStatRankedWins = 14,
    kStatRankedWinStreak = 17,
};

// The operations of a pending update.
constexpr int kOnlineStatSet = 0;
constexpr int kOnlineStatAdd = 3;

const GOnlineStatDefinition* GetStatDefinition(int index);          // 0 to 66, else null
const GOnlineStatExtraDefinition* GetExtraStatDefinition(int index); // 67 to 73, else null
const char* GetStatDefinitionName(int index);                        // 0 to 73, else ""
uint32_t GetStatDefinitionKey(int index);
float GetStatDefinitionFloat(int index);
uint8_t GetStatOrderFlag(int index);
uint32_t GetExtraStatDefinitionKey(int index);
uint32_t GetAnyStatKey(int index);
uint8_t GetAnyStatOrderFlag(int index);
// The row's upload category flag (1 for ids 18 to 34), 0 outside the table.
int32_t GetStatCategoryFlag(int index);

// ---- the pending online updates ----

struct GOnlineStatUpdate {
    static constexpr int kNameCapacity = 32;  // 31 characters and the terminator
    static constexpr int kTextCapacity = 128; // 127 characters and the terminator
    char name[kNameCapacity] = {};
    float value = 0.0f;
    char text[kTextCapacity] = {};
    int32_t category = 1;
    uint64_t ownerId = 0; // 0: the signed-in user
    int32_t ownerType = 1;
    int32_t operation = 0;
};

// What the statistics service is handed: one owner and its one update per set.
struct GSingleStatUpdate {
    int32_t operation;
    int32_t category;
    char name[GOnlineStatUpdate::kNameCapacity];
    float value;
    char text[GOnlineStatUpdate::kTextCapacity];
};
struct GStatOwner {
    uint64_t id;
    int32_t type;
};
struct GOwnerStatUpdateSet {
    GStatOwner owner;
    GSingleStatUpdate update;
};

// The online statistics object: the pending list and the counters the race results keep.
class GOnlineStats {
public:
    static constexpr int kMaxPending = 40;

    static GOnlineStats& Get();
    const std::vector<GOnlineStatUpdate>& Pending() const { return mPending; }
    // Queues the update (text clipped to 127 characters, the name to 31); the 40th flushes.
    void Queue(const GOnlineStatUpdate& update);
    void ClearPending() { mPending.clear(); }
    int32_t onlineWins = 0;
    int32_t onlineRaces = 0;
    int32_t virus = 0;
    int32_t communityDay = 0;
    // Tests: everything back to zero.
    void Reset();

private:
    std::vector<GOnlineStatUpdate> mPending;
};

// The statistic name of a definition: its key as eight upper-case hexadecimal digits, "_" and the
// suffix (at most 31 characters in all).
void FormatOnlineStatName(uint32_t key, const char* suffix, char (&out)[GOnlineStatUpdate::kNameCapacity]);
// Queues the update of statistic `id` (operation 3 adds, 0 sets): no text, owner 0, owner type 1,
// category 23 for rows with the upload category flag, else 1. Unknown ids queue nothing.
void ReportOnlineStat(int id, int operation, float value);
// Hands the pending updates to the statistics service when logged in; the callback (may be
// null) hears 1 when the request reported no error, else 0. The list is emptied in every case.
void FlushOnlineStats(void (*callback)(int ok));

// ---- what the statistics reach of the rest of the game ----

// The end-of-pursuit figures of the first local player's current pursuit.
struct GPursuitFigures {
    int32_t bounty = 0;
    float duration = 0.0f;
    int32_t roadBlocksDodged = 0;
    int32_t spikeStripsDodged = 0;
    int32_t copsDeployed = 0;
    int32_t copsDisabled = 0;
    int32_t costToState = 0;
    // Its bounty total, raised by the bounty an infraction's event carries (null: none kept).
    int32_t* bountyCounter = nullptr;
};

class GPlayerStatServices {
public:
    virtual ~GPlayerStatServices() = default;
    // ---- the online service ----
    virtual bool IsOnlineLoggedIn();
    virtual uint64_t SignedInUserId();
    // Sends the sets with the time-out; `done` hears whether the request reported an error.
    virtual void SendStatSets(const std::vector<GOwnerStatUpdateSet>& sets, int timeoutMs,
                              std::function<void(bool error)> done);
    virtual void MarkAchievementEarned(int index);
    virtual void RequestAchievementSync();
    // The players of the active online game whose infected flag is 1.
    virtual int CountInfectedPlayers();
    // ---- the player, the pursuit and the clock ----
    virtual float SimTime();
    virtual bVector3 PlayerPosition();
    // The first local player's active pursuit; false without one.
    virtual bool GetPursuit(GPursuitFigures* out);
    // The cost to state and infraction bounty of an infraction kind ("cost_to_state").
    virtual void GetInfractionValues(uint32_t kind, float* cost, float* bounty);
    // The bounty event: `cost` is added to `counter` (the pursuit's bounty; may be null) when it fires.
    virtual void PostBountyPointsGained(float amount, float cost, int32_t* counter);
    virtual void PostReportInfraction(float amount, uint32_t kind);
    virtual void UpdateStatTable(const char* name, float value);
    // ---- the game around ----
    virtual int HubGameMode();   // the current hub's GameMode (-1 without a hub)
    virtual int32_t DataValue(int32_t id); // the data layer's integer (0 when it does not answer)
    virtual bool IsEventActive();
    // The race result: whether a race status / mission status exists; the race type; the first
    // local player's place; a cops-and-robbers win of the player's team.
    virtual bool HasRaceStatus();
    virtual bool HasMissionStatus();
    virtual int RaceType();
    virtual int PlayerPlace();
    virtual bool PlayerTeamWon();
    // ---- the career ----
    virtual bool HasCareer();
    virtual int CountDominatedEvents();
    virtual int CountRaces();
    virtual float LevelProgress();
    virtual float Completion();
    virtual float CompletedEventShare();
    virtual bool AnyUncompletedHighwayBattle();
    virtual int CountUnlockedShops();
    virtual int CountCompletedBossEvents();
    // ---- telemetry ----
    virtual void SendEventRestart();
    virtual void SendCareerProgress(float completion, float completedShare);

    static GPlayerStatServices& Get();
    static void Install(GPlayerStatServices* services); // null restores the default set
};

// ---- the infraction tracker ----

class InfractionTracker {
public:
    // The speeds of the three latches (metres per second).
    static constexpr float kSpeedingSpeed = 44.704f;
    static constexpr float kRacingSpeed = 67.056f;
    static constexpr float kRecklessSpeed = 89.408f;

    static InfractionTracker& Get();
    // Bits and latches become 0.
    void Clear();
    int Count() const;
    void Report(uint32_t kind, float bounty);
    void GetValues(uint32_t kind, float* cost, float* bounty) const;
    // The local player's speed check: a latch turning from 0 to 1 reports its infraction.
    void CheckSpeed(float speed);
    // The same with the speed's flags: bit 1 above the speeding speed, 2 above the racing speed,
    // 4 above the reckless speed.
    void CheckFlags(uint32_t flags);

    uint32_t GetBits() const { return mBits; }
    bVector3 GetLastPosition() const { return mLastPosition; }
    float GetLastTime() const { return mLastTime; }
    bVector3 GetHitAndRunPosition() const { return mHitAndRunPosition; }
    float GetHitAndRunTime() const { return mHitAndRunTime; }
    bool HasReport() const { return mReported; }
    bool HasHitAndRun() const { return mHitAndRun; }
    // Tests: back to the zeroed state.
    void Reset() { *this = InfractionTracker(); }

private:
    uint32_t mBits = 0;
    bool mSpeeding = false;
    bool mReckless = false;
    bool mRacing = false;
    bVector3 mLastPosition{0.0f, 0.0f, 0.0f};
    float mLastTime = 0.0f;
    bVector3 mHitAndRunPosition{0.0f, 0.0f, 0.0f};
    float mHitAndRunTime = 0.0f;
    bool mReported = false;
    bool mHitAndRun = false;
};

// ---- the statistics listener ----

class GStatsListener {
public:
    // Creates the listener once (registering its handlers); later calls return it.
    static GStatsListener* Create();
    static GStatsListener* Get() { return sInstance; }
    static void Destroy();

    GStatsListener();
    ~GStatsListener();
    GStatsListener(const GStatsListener&) = delete;
    GStatsListener& operator=(const GStatsListener&) = delete;

    // The handlers' work, by message.
    void OnPursuitStarted();
    void OnPerpBusted();
    void OnPerpEscaped();
    void OnPursuitOver();
    void OnRestartRace();
    void OnStylePointUp(int category, float points);
    void OnVehicleJump(float length, float airTime);
    void OnAutoSave();
    // The tachometer's speed report.
    void AddTravel(float speed);
    // IGameplaySystemMgr::AwardStylePoints grows the style points.
    void AddStylePoints(float points) { mStylePoints += points; }

    bool enabled = true;
    float GetTopSpeed() const { return mTopSpeed; }
    float GetTravelDistance() const { return mTravel; }
    float GetStylePoints() const { return mStylePoints; }
    float GetBestTrick() const { return mBestTrick; }
    float GetLongestJump() const { return mLongestJump; }
    float GetBestAirTime() const { return mBestAirTime; }
    int RegisteredHandlers() const;

private:
    void InfractionTotal();
    void PursuitStatistics();
    void Handle(const Pellian::Message& message);

    float mTopSpeed = 0.0f;
    float mLastTime = 0.0f;
    float mTravel = 0.0f;
    float mStylePoints = 0.0f;
    float mBestTrick = 0.0f;
    float mLongestJump = 0.0f;
    float mBestAirTime = 0.0f;
    uint32_t mHandlers[9] = {};

    static inline GStatsListener* sInstance = nullptr;
};

// ---- race statistics ----

void RecordRaceResult(bool won);
void ReportRaceStart();
