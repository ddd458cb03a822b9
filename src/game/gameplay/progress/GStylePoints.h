#pragma once
// Style points and the zone multiplier. Every stunt, near miss or other feat arrives as an award
// of style points in a category: repeats of a category (1..12) pay less, a chain of category 14
// pays more, and the points collected fill a zone of several levels whose multiplier scales later
// awards. Standing still and crashing cost points; the manager keeps the cost to the state of the
// current pursuit, and on the end of an event or a pursuit hands its points to the career reward
// flow (GRewards). IGameplaySystemMgr is the state and the operations (one instance, published as
// the singleton, which also hears the player's crashes); GameplaySystemManager is the activity
// "GameplaySystemManager" whose task steps it. What it asks of the rest of the game goes through
// GStylePointServices.
#include "game/engine/events/targets/WorldEffectTargets.h"
#include "game/engine/sim/SimActivity.h"
#include "game/engine/sim/SimServices.h"

#include <cstdint>
#include <vector>

class IPursuit;

// The settings of the "default" collection of the career constants class, read at each use
// (missing values read as 0, missing arrays as empty).
struct GStylePointSettings {
    static constexpr uint32_t kClassKey = 0x173751a3u;
    float zoneMultiplierIncrement = 0.0f;         // zone_multiplier_increment
    std::vector<float> zoneMultiplierThreshold;   // zone_multiplier_threshold
    float zoneMultiplierMax = 0.0f;               // zone_multiplier_max
    std::vector<float> zoneMultiplierPlayerValue; // zone_multiplier_player_value
    float stylePointDecay = 0.0f;                 // style_point_decay
    float zonePointDecayInitialTime = 0.0f;       // zone_point_decay_initial_time
    float zonePointDecayTime = 0.0f;              // zone_point_decay_time
    float zonePointDecaySpeed = 0.0f;             // zone_point_decay_speed
    float zonePointDecay = 0.0f;                  // zone_point_decay
    float zonePointDecayMultiplier = 0.0f;        // zone_point_decay_multiplier
    float zonePointCollisionPenalty = 0.0f;       // zone_point_collision_penalty
    float zonePointCollisionPenaltyTime = 0.0f;   // zone_point_collision_penalty_time
    static GStylePointSettings Read();
};

// The first local player's vehicle values the task reads (data values 2000, 2006, 2009, 2007).
struct GStylePlayerValues {
    float speed = 0.0f;
    float value2006 = 0.0f;
    float value2009 = 0.0f;
    float value2007 = 0.0f;
};

class GStylePointServices {
public:
    virtual ~GStylePointServices() = default;
    static GStylePointServices& Get();
    // Null puts the default back.
    static void Install(GStylePointServices* services);

    virtual GStylePointSettings Settings();
    // The current hub is online (game mode 2) and the race status's event is a cops-and-robbers race.
    virtual bool IsOnlineCopsAndRobbers();
    // The career object's "StyleBoost" and "ZoneMultiplierMax" (0 and 1 without one).
    virtual float StyleBoost();
    virtual float ZoneMultiplierMax();
    // The first visual treatment's screen-effect intensity; both zone settings of the local player.
    virtual void SetScreenEffectIntensity(float intensity);
    virtual void SetPlayerZoneValue(float value);
    // The statistics listener's style-point total (nothing while none exists).
    virtual void AddStatisticsStylePoints(float points);
    // MZoneMultiplier and MStylePointUp to "Frontend", queue 0.
    virtual void PostZoneMultiplier(bool decreasing);
    virtual void PostStylePointUp(float points, int category, int tag);
    // The first local player's data values (false: left as they were).
    virtual bool ReadPlayerValues(GStylePlayerValues* out);
    // The first local player's simulated object (0 without one).
    virtual uint32_t PlayerSimableHandle();
    // The race status exists and has cops in the race; a pursuit's cost to the state.
    virtual bool RaceHasCops();
    virtual float PursuitCostToState(IPursuit* pursuit);
    // What Begin does besides the reset: the gameplay manager's speech hold cleared, the race-now
    // manager reset, and the race-start statistic on the first race of a current gameplay event.
    virtual void ClearSpeechHold();
    virtual void ResetRaceNow();
    virtual bool IsFirstRaceOfEvent();
    virtual void ReportRaceStart();
    // The current hub rebuilds its event list.
    virtual void RebuildHubEventList();
};

class IGameplaySystemMgr : public Sim::Collision::IListener {
public:
    static constexpr int kRepeatFactors = 15;
    static constexpr int kChainCategory = 14;
    static constexpr uint32_t kFlagWon = 4;

    IGameplaySystemMgr();
    ~IGameplaySystemMgr() override;
    IGameplaySystemMgr(const IGameplaySystemMgr&) = delete;
    IGameplaySystemMgr& operator=(const IGameplaySystemMgr&) = delete;
    // The singleton (null while no manager exists).
    static IGameplaySystemMgr* Get() { return sInstance; }

    // ---- the operations, in slot order ----
    virtual void Reset();
    virtual void AwardStylePoints(float amount, int category, int tag);
    virtual void AddCostToState(float amount, int ignored, IPursuit* pursuit);
    virtual void SetCostToState(float value) { mCostToState = value; }
    virtual float GetStylePoints() const { return mStylePoints; }
    virtual float GetCostToState() const { return mCostToState; }
    virtual float GetZoneMultiplier() const { return mZoneMultiplier; }
    virtual void SetZoneMultiplier(float value);
    virtual int GetZoneLevel() const;
    virtual float GetZoneProgress() const;
    virtual bool IsZoneFull() const;
    virtual void Begin();
    virtual void OnEventFinished(uint32_t flags, uint32_t collectionKey);
    virtual void FinishEvent(uint32_t collectionKey);
    virtual void OnPursuitEnded();

    // The task step (dt in seconds) and the crash listener.
    void Step(float dt);
    void OnCollision(const Sim::Collision::Info& collision) override;

    // The level index of a multiplier: trunc(m / increment - 1 + 0.000001); -1 when the increment
    // is not above 0 or the quotient is not finite.
    static int LevelIndex(float multiplier, float increment);

    float GetRawZoneProgress() const { return mZoneProgress; }
    float GetRepeatFactor(int index) const { return index >= 0 && index < kRepeatFactors ? mRepeat[index] : 0.0f; }
    float GetIdleTimer() const { return mIdleTimer; }
    float GetCrashCooldown() const { return mCrashCooldown; }
    float GetPlayerSpeed() const { return mPlayerSpeed; }
    float GetVehicleValue2006() const { return mValue2006; }
    int GetLastCategory() const { return mLastCategory; }
    // Awards handled since construction (for the program's closing report).
    uint32_t GetAwardCount() const { return mAwardCount; }

private:
    float mStylePoints = 0.0f;
    float mZoneProgress = 0.0f;
    float mCostToState = 0.0f;
    float mValue2006 = 1.0f;
    float mPlayerSpeed = 0.0f;
    float mValue2007 = 0.0f;
    float mValue2009 = 0.0f;
    float mZoneMultiplier = 1.0f;
    float mCrashCooldown = 0.0f;
    float mIdleTimer = 0.0f;
    float mRepeat[kRepeatFactors] = {};
    float mRepeatDecayRate = 0.0f;
    int mLastCategory = 0;
    uint32_t mAwardCount = 0;
    // The events whose end was rewarded since the last Begin (collection keys; the oldest goes
    // when the list is full).
    static constexpr int kFinishedKeys = 8;
    uint32_t mFinishedKeys[kFinishedKeys] = {};
    int mFinishedCount = 0;

    static inline IGameplaySystemMgr* sInstance = nullptr;
};

class GameplaySystemManager : public Sim::Activity, public IGameplaySystemMgr {
public:
    static constexpr const char* kClassName = "GameplaySystemManager";
    static constexpr const char* kListenerName = "GameplaySystemMan";
    static constexpr int32_t kTaskPhase = 23;
    // The manager, or null when one lives already or no activity is free.
    static GameplaySystemManager* Create();
    ~GameplaySystemManager() override;
    bool OnTask(int32_t task, float dt) override;
    int32_t GetTask() const { return mTask; }
    // Whether the manager registered itself with the player's vehicle at construction.
    bool IsListening() const { return mListening; }

private:
    GameplaySystemManager();
    int32_t mTask = 0;
    bool mListening = false;
};
