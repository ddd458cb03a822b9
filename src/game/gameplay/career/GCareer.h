#pragma once
// The career game object (GRK3Game): the player's career values in memory (experience, costs,
// style points, boosts, announcement flags, the car's saved position), the career-table members
// the queries work on, the logic graph's pass cache, the save and load notifications, the career
// announcements and the deferred teleport that puts the player's car back where the career left
// it after a load. What it asks of the rest of the game goes through GCareerServices.
#include "game/core/math/bVector.h"
#include "game/gameplay/career/GCareerTables.h"
#include "game/gameplay/logic/GLogic.h"

#include <cstdint>
#include <string>
#include <vector>

// An orientation quaternion (x, y, z, w).
struct GCareerOrientation {
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// A gameplay collection derived from "level", as the level rows read it.
struct GCareerLevelRecord {
    std::string collectionName;
    int32_t level = 0; // the record's Level value: the row it fills
    std::string text1;
    std::string text2;
    float raceXP = 0.0f;
    bool reached = false;
};

class GCareerServices {
public:
    virtual ~GCareerServices() = default;
    static GCareerServices& Get();
    static void Install(GCareerServices* services);

    virtual std::vector<GCareerLevelRecord> LevelRecords();
    virtual bool InFrontEnd();
    // The presentation queue's state flags (1..7) and its step.
    virtual bool PresentationFlag(int flag);
    virtual void PresentationStep(float dt);
    virtual bool PresentationAllowed();
    virtual bool SpeechHeld();
    virtual bool MoviePlaying();
    virtual bool CinematicRunning();
    // The teleport: the loading request, the camera director, the world reset, the warp of the
    // player's car (false when it failed) and the camera snap.
    virtual void OpenLoadingScreen(uint32_t type, const char* name, uint32_t argument1, uint32_t argument2);
    virtual void CloseLoadingScreen();
    virtual bool HasLocalPlayer();
    virtual void SetDriveCamera();
    virtual void ResetWorldState();
    virtual bool WarpPlayer(const bVector3& position, const GCareerOrientation& orientation, float speed);
    // The gameplay manager's world-ready flag, which the teleport clears while it warps (the
    // camera director reads it); true without a manager.
    virtual bool WorldReady();
    virtual void SetWorldReady(bool ready);
    virtual void SnapCamera();
    // The first player's car: its position and forward vector (false without one), the road
    // point and direction a navigator snaps it to (false off the road), its tuning level.
    virtual bool PlayerCarPose(bVector3* position, bVector3* forward);
    virtual bool SnapToRoad(const bVector3& position, bVector3* roadPosition, bVector3* roadForward);
    virtual void StoreTuningLevel();
    // The announcements: the first player's HUD, the level-up flash, the phone call, the texts and
    // the flasher.
    virtual bool HasPlayerHud();
    virtual void StartLevelUpFlash();
    virtual void PostPhoneCall(uint32_t locationTag, uint32_t subtitleTag);
    virtual std::string LocalizedText(uint32_t key);
    virtual void PostFlasher(const char* text);
    // Events and the rest of the career reset.
    virtual void PostAutoSave();
    virtual void PostServiceTeleports();
    virtual void SetDataInt(uint32_t id, int32_t value);
    virtual void SendCareerProgress(float completion, int completed, uint32_t careerId);
    virtual void SetPlayerHeat(float heat);
    // The current hub's after-load step.
    virtual void NotifyHubCareerLoaded();
};

class GRK3Game : public GLogic::ICache {
public:
    static constexpr float kDegreesToTurns = 0.0027777799f;
    static constexpr uint32_t kWarpScreen = 0xE469857Cu;

    static GRK3Game* Create();
    static void Destroy();
    static GRK3Game* Get() { return sInstance; }
    ~GRK3Game() override;

    // ---- the logic graph's pass cache ----
    void BeginPass() override;
    void EndPass() override;

    // ---- the save and load notifications ----
    void OnBeforeSave();
    void OnAfterSave() { mSaving = false; }
    void OnAfterLoad();

    void Update(float dt);
    void Teleport();
    void SaveCareerPosition();
    // The career save after an event or pursuit reward: the values, the position, then the logic
    // graph's save pass (its completion posts the autosave when one was asked for). False when a
    // value was not written or the pass could not start.
    bool SaveCareer();
    void ResetCareer();
    float GetLevelProgress() const { return mLevels.GetProgress(); }
    // The level progress of the experience between the rows' thresholds (levels from 1).
    void UpdateLevelProgress();
    bool HasMoviePlayed(uint32_t movieKey);
    void SetMoviePlayed(uint32_t movieKey);
    void OnLogicSaved();

    // ---- the career values ----
    bool LoadCareerValues();
    bool SaveCareerValues();
    float GetExperience() const { return mExperience; }
    void SetExperience(float xp) { mExperience = xp; }
    const bVector3& GetCareerPosition() const { return mCareerPosition; }
    float GetCareerRotation() const { return mCareerRotation; }
    void SetCareerPosition(const bVector3& position, float rotation)
    {
        mCareerPosition = position;
        mCareerRotation = rotation;
    }
    bool IsTeleportPending() const { return mTeleportPending; }
    void RequestTeleport(float speed, bool resetWorld)
    {
        mTeleportSpeed = speed;
        mResetWorld = resetWorld ? 1u : 0u;
        mTeleportPending = true;
    }
    // The pending start speed of the hub vehicles, taken and reset to 0.
    float TakeTeleportSpeed()
    {
        const float speed = mTeleportSpeed;
        mTeleportSpeed = 0.0f;
        return speed;
    }
    bool IsSaving() const { return mSaving; }
    void SetAutoSaveRequested(bool on) { mAutoSaveRequested = on; }

    // ---- the announcements ----
    void SetLevelUpFlash() { mLevelUpFlash = true, mDoFlasher = true; }
    void SetPhoneCall(uint32_t locationTag, uint32_t subtitleTag)
    {
        mLocationTag = locationTag, mSubtitleTag = subtitleTag, mDoFlasher = true;
    }
    void SetFlasher(int pair, uint32_t line1, uint32_t line2);
    bool DoFlasher() const { return mDoFlasher; }
    // Announcement busy: the announcement timer runs, or the flasher, level-up or saving flag is set.
    bool IsAnnouncing() const;
    // Whether the front end may save now (defined with the presentation queue).
    bool CanSaveNow();
    float GetAnnouncementTimer() const { return mAnnouncementTimer; }

    // ---- rewards and progression (defined with the rewards, GRewards.cpp) ----
    // Boost kinds 0 earnings, 1 style, 2 zone multiplier maximum, 3 engine, 4 transmission, 5 NOS,
    // 6 air induction, 7 suspension, 8 brakes, 9 tires, 10 parts discount.
    static constexpr int kBoostCount = 11;
    float GetBoost(int kind) const;
    void AddBoost(float amount, int kind);
    void AwardCash(float cash, float bonus);
    // (percent, maximum) of a reward kind against the first matching item of "rk3_career/rewards".
    void GetRewardProgress(int kind, int* percent, int* maximum) const;
    void UpdateCompletion();
    void ReportGameOver();
    // Three slots of flasher tag pairs: the first when empty, else the second, the third once the
    // second is used (overwritten by later ones).
    void QueueGenericFlasher(uint32_t tag1, uint32_t tag2);
    uint32_t GetFlasherTag(int slot, int line) const
    {
        return slot >= 0 && slot < 3 && line >= 0 && line < 2 ? mFlasherTexts[slot][line] : 0u;
    }
    // The deferred teleport's loading-screen tags.
    void SetLoadingTags(uint32_t tag1, uint32_t tag2) { mLoadingArguments[0] = tag1, mLoadingArguments[1] = tag2; }
    uint32_t GetLoadingTag(int i) const { return i == 0 || i == 1 ? mLoadingArguments[i] : 0u; }
    uint32_t GetPursuitEndCount() const { return mPursuitEndCount; }
    uint32_t GetCareerId() const { return mCareerId; }
    float GetLastExperienceAward() const { return mLastExperienceAward; }
    float GetCareerStylePoints() const { return mStylePoints; }
    float GetCareerCostToState() const { return mCostToState; }
    bool IsCareerComplete() const { return mFlags3[1]; }
    void SetCareerComplete(bool on) { mFlags3[1] = on; }
    bool IsCareerDominated() const { return mFlags3[2]; }
    bool IsCareer100Percent() const { return mComplete; }
    bool IsLeveledUp() const { return mLeveledUp; }
    void SetLeveledUp(bool on) { mLeveledUp = on; }
    void SetDoFlasher(bool on) { mDoFlasher = on; }
    float GetCompletion() const { return mCompletion; }
    float GetPreviousCompletion() const { return mPreviousCompletion; }
    float GetCompletedShare() const { return mCompletedShare; }
    float GetLastCashAward() const { return mLastCashAward; }
    float GetLastCashBonus() const { return mLastCashBonus; }
    float GetLastDominationXP() const { return mLastDominationXP; }
    float GetPreviousLevelProgress() const { return mPreviousLevelProgress; }
    bool IsPostEvent() const { return mPostEvent; }

    GCareerLevels& Levels() { return mLevels; }
    GCareerUnlocks& Unlocks() { return mUnlocks; }
    GCareerEvents& Events() { return mEvents; }

private:
    GRK3Game();
    void BuildLevelRows();
    void PlayAnnouncements();

    GCareerLevels mLevels;
    GCareerUnlocks mUnlocks;
    GCareerEvents mEvents;
    uint32_t mLastAwards[3] = {0, 0, 0};
    float mExperience = 0.0f;
    float mLastExperienceAward = 0.0f;
    float mCostToState = 0.0f;
    float mMostCostToState = 0.0f;
    float mStylePoints = 0.0f;
    float mStyleValues[7] = {0.0f, 0.0f, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f};
    bool mFlags3[3] = {false, false, false};
    float mPartBoosts[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool mDoFlasher = false;
    bool mLeveledUp = false;
    bool mComplete = false;
    uint32_t mCareerId = 0;
    uint32_t mFlasherTexts[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    uint32_t mPursuitEndCount = 0;
    bVector3 mCareerPosition{0.0f, 0.0f, 0.0f};
    float mCareerRotation = 0.0f;
    uint32_t mResetWorld = 0;
    float mTeleportSpeed = 0.0f;
    uint32_t mLocationTag = 0;
    uint32_t mSubtitleTag = 0;
    float mZeroFloats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float mAnnouncementTimer = 0.0f;
    bool mLevelUpFlash = false;
    bool mTeleportPending = false;
    uint32_t mLoadingArguments[2] = {0, 0};
    bool mAutoSaveRequested = false;
    bool mSaving = false;
    // What the rewards keep: the last cash award and its bonus, the last domination XP, the level
    // progress before the last award, the completion (now and before) and the share of completed
    // career events, the post-event flag.
    float mLastCashAward = 0.0f;
    float mLastCashBonus = 0.0f;
    float mLastDominationXP = 0.0f;
    float mPreviousLevelProgress = 0.0f;
    float mCompletion = 0.0f;
    float mPreviousCompletion = 0.0f;
    float mCompletedShare = 0.0f;
    bool mPostEvent = false;
    friend class GRewards;

    static inline GRK3Game* sInstance = nullptr;
};
