#pragma once
// GRaceParametersImpl: the parameters of one race as the race database builds them. It is the
// game's GRaceParameters (the view the race status, the AI and the scripts hold) and an
// IEventParameters. Values come record first: the GRaceRecord filled once at construction answers
// while the event's packs are unloaded; every other value is an attribute read through the
// event's attribute instance, after the event's packs are made resident.
#include "game/gameplay/public/GameplayInterfaces.h"
#include "game/gameplay/race/GRace.h"
#include "game/gameplay/race/GRaceRecord.h"
#include "game/gameplay/public/IEventParameters.h"

#include <cstdint>
#include <memory>

class GVaultPacks;

// The AI strength ranges of an event, fractions (biases -1..1), and the AI profile's name hash.
struct GAISkillSettings {
    float handlingMin = 0.0f;
    float accelMin = 0.0f;
    float speedMin = 0.0f;
    float handlingMax = 0.0f;
    float accelMax = 0.0f;
    float speedMax = 0.0f;
    float handlingBias = 0.0f;
    float accelBias = 0.0f;
    float speedBias = 0.0f;
    float skillMin = 0.0f;
    float skillMax = 0.0f;
    uint32_t profileKey = 0;
};

class GRaceParametersImpl : public GRaceParameters {
public:
    // The default opponent character collection that fills a race without opponents.
    static constexpr uint32_t kDefaultOpponentKey = 0x9F3B88C5u;

    // Binds an attribute instance to the collection, finds the event's packs in `packs` (null: no
    // pack table) and, with a record, fills it and answers record first.
    GRaceParametersImpl(uint32_t collectionKey, GRaceRecord* record, GVaultPacks* packs);
    ~GRaceParametersImpl() override;
    GRaceParametersImpl(const GRaceParametersImpl&) = delete;
    GRaceParametersImpl& operator=(const GRaceParametersImpl&) = delete;

    // ---- IEventParameters ----
    bool IsMission() override { return false; }
    uint32_t GetCollectionKey() override;
    Attrib::Gen::gameplay* GetAttributes() override { return mAttributes.get(); }
    GRuntimeInstance* GetActivity() override;
    GVaultPack* GetNamedPack() override { return mNamedPack; }
    GVaultPack* GetHomePack() override { return mHomePack; }
    const char* GetEventID() override;
    uint32_t GetEventKey() override;
    float GetCashValue() override;
    float GetCashValueDominate() override;
    float GetXP() override;
    float GetXPDominate() override;
    float GetLevel() override;
    int GetRegion() override;
    bool IsDataResident() override;
    void MakeDataResident() override;
    const char* GetPlayerCarType() override;
    bool UsesPresetRide() override;
    const char* GetPresetRide() override;
    bVector3 GetTrackPosition() override;
    bVector3 GetStartPosition() override;
    bVector3 GetStartDirection() override;
    bVector3 GetCachedStartPosition() override;
    bVector3 GetFinishPosition() override { return bVector3{0.0f, 0.0f, 0.0f}; }
    bool IsBossRace() override { return Flag(GRaceFlags::kBossRace); }
    bool IsMasterEvent() override { return Flag(GRaceFlags::kMasterEvent); }
    bool IsStoryCritical() override { return Flag(GRaceFlags::kStoryCritical); }
    uint32_t GetNameHash() override;
    bool StartsLocked() override { return Flag(GRaceFlags::kStartsLocked); }
    float GetDominationTime() override;
    uint32_t GetDescriptionHash() override;
    int GetRewardType() override;

    // ---- the checkpoints of the track layout ----
    // Position and facing of checkpoint marker i; (0, 0, 0) when the element is missing.
    bVector3 GetCheckpointPosition(int index);
    virtual bVector3 GetCheckpointDirection(int index);

    // ---- race accessors ----
    int GetNumLaps();
    GRace::Type GetRaceType();
    int GetEventKind() override;
    uint32_t GetMilestoneKey();
    uint32_t GetPlayerCarKey();
    const char* GetTrackLayoutName();
    float GetTrackLength();
    // The track length times the laps of a looping race.
    float GetRaceLength();
    int GetCopLevel();
    int GetDifficulty();
    int GetTrafficLevel();
    const char* GetTrafficPattern();
    const char* GetTrafficHighwayPattern();
    int GetTrafficHighwayDifficulty();
    int GetTrafficStartDensity();
    float GetRivalBestTime();
    float GetChallengeGoal();
    float GetTrackRecord();
    float GetTimeLimit() override;
    float GetStartTime();
    float GetInitialPlayerSpeed();
    float GetPlayerCarPerformance();
    void GetAISkillSettings(GAISkillSettings* out);
    int GetKnockoutsPerLap() override;
    const char* GetStartText();
    // The lead in metres that wins an outrun or a highway battle.
    float GetWinningGap();
    // The speed police cars of the event may not exceed (m/s): the float attribute
    // PursuitSpeedLimit, 0 (none) when the event has none.
    float GetPursuitSpeedLimit() override;
    int GetNumOpponents();
    // The character instance (type 3) of Opponents element i, or null.
    GRuntimeInstance* GetOpponent(int index);

    // ---- flag readers (record first) ----
    bool IsListedAtStart() { return Flag(GRaceFlags::kListedAtStart); }
    bool IsAvailableOnline() { return Flag(GRaceFlags::kAvailableOnline); }
    bool IsInitiallyUnlocked() { return Flag(GRaceFlags::kInitiallyUnlocked); }
    bool IsKeepPlayerState() { return Flag(GRaceFlags::kKeepPlayerState); }
    bool IsMarkerRace() { return Flag(GRaceFlags::kIsMarkerRace); }
    bool AllowsCops() override { return Flag(GRaceFlags::kPursuitRace); }
    bool IsLoopingRace() { return Flag(GRaceFlags::kIsLoopingRace); }
    bool IsOnlineRestricted() { return Flag(GRaceFlags::kOnlineRestricted); }
    bool IsRankByScore() { return Flag(GRaceFlags::kRankByScore); }
    bool IsCopsInRace() { return Flag(GRaceFlags::kCopsInRace); }
    bool HasFixedOpponents() { return Flag(GRaceFlags::kFixedOpponents); }
    bool GetEventFlag10() { return Flag(GRaceFlags::kEventFlag10); }
    bool GetEventFlag12() { return Flag(GRaceFlags::kEventFlag12); }
    bool GetEventFlag15() { return Flag(GRaceFlags::kEventFlag15); }
    bool GetEventFlag19() { return Flag(GRaceFlags::kEventFlag19); }
    bool GetEventFlag22() { return Flag(GRaceFlags::kEventFlag22); }
    // Read from the attributes only.
    bool CheckpointsVisible();
    bool CatchUp();
    bool IsRollingStart();

    // ---- the track layout ----
    int GetNumCheckpoints();
    bool HasRaceFinish();
    bVector3 GetRaceFinishPosition();
    bVector3 GetRaceFinishDirection();
    int GetNumLayoutMarkers();
    int GetNumShortcuts();
    // The marker instances (type 5) of LayoutMarkers and Shortcuts element i, or null.
    GRuntimeInstance* GetLayoutMarker(int index);
    GRuntimeInstance* GetShortcutMarker(int index);
    // Where Shortcuts element i stands: its marker instance's position and direction, or while
    // the instance does not exist the marker's record; false for an element the list lacks.
    bool GetShortcutPlace(int index, bVector3* position, bVector3* direction);
    // Where LayoutMarkers element i stands, the same way: the layout's barrier exemptions, the
    // places whose roads the race's barriers leave open.
    bool GetBarrierExemptionPlace(int index, bVector3* position, bVector3* direction);
    // The race's chance attribute `key` for shortcut i: element i of the event's attribute; false
    // when the attribute has no such element.
    bool GetShortcutChance(int index, uint32_t key, float* value);

    // ---- the shared view's questions ----
    int GetLapCount() override { return GetNumLaps(); }
    bool SuppressesNewlyUnlocked() override { return StartsLocked(); }
    const char* GetEventName() override { return GetEventID(); }
    int32_t GetIntAttribute(uint32_t key) override;
    const char* GetTextAttribute(uint32_t key) override;
    bool GetBoolAttribute(uint32_t key) override;
    float GetFloatAttribute(uint32_t key) override;
    void PrepareForStart() override { MakeDataResident(); }

    // ---- the record and the attribute instance ----
    const GRaceRecord* GetRecord() const { return mRecord; }
    // Fills a record from the attributes, field by field.
    void FillRecord(GRaceRecord* record);
    // The instance goes with its home pack; it comes back bound to the record's collection key.
    void ReleaseAttributes();
    void RebindAttributes();

    // The cop level of a CopDensity (0-100) and the difficulty of a DifficultyLevel (0-100).
    static int CopLevelFor(int copDensity, bool copsInRace);
    static int DifficultyFor(int difficultyLevel);

protected:
    // The custom race's constructor: the instance is bound, no record yet.
    struct NoRecordTag {};
    GRaceParametersImpl(NoRecordTag, uint32_t collectionKey, GVaultPacks* packs);

    bool Flag(uint32_t bit);
    // The instance after the residency step (null when it has none).
    Attrib::Gen::gameplay* Resident();
    // The same without the residency step.
    Attrib::Gen::gameplay* Attributes() const { return mAttributes.get(); }
    // The track layout's record (unbound without one), after the residency step when asked.
    Attrib::Gen::gameplay TrackLayoutRecord(bool resident);
    // Marker element i of a track-layout attribute: its world position and facing.
    bool TrackLayoutMarker(uint32_t key, int index, bVector3* position, bVector3* direction, bool resident);
    // The place of element `index` of the layout list `list` with `count` elements: the marker
    // instance's place when there is one, else the marker's record; false outside the list.
    bool ListedMarkerPlace(uint32_t list, GRuntimeInstance* marker, int count, int index, bVector3* position,
                           bVector3* direction);
    void FindPacks();

    GRaceRecord* mRecord = nullptr;
    std::unique_ptr<Attrib::Gen::gameplay> mAttributes;
    GVaultPack* mHomePack = nullptr;
    GVaultPack* mNamedPack = nullptr;
    GVaultPack* mTrackLayoutPack = nullptr;
    GVaultPacks* mPacks = nullptr;
};
