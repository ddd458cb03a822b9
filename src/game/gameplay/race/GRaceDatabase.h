#pragma once
// GRaceDatabase: the singleton that builds one parameter object for every race and mission of the
// "gameplay" class at boot (with their cached records), finds events by event key, EventID or
// collection, owns up to four custom races, and keeps the per-event progress states. Created by
// the boot stage "InitGRaceDB" after the game database; lives until the process ends (tests may
// destroy it).
#include "game/gameplay/race/GMissionParameters.h"
#include "game/gameplay/race/GRaceCustom.h"
#include "game/gameplay/race/GRaceParametersImpl.h"
#include "game/gameplay/race/GRaceRecord.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class GVaultPacks;
class IRaceStatus;
class GRuntimeInstance;

// One race bin: the pack its "gameplayvault" names and an attribute instance of the bin.
struct GRaceBin {
    GVaultPack* pack = nullptr;
    std::unique_ptr<Attrib::Gen::gameplay> attributes;
};

class GRaceDatabase {
public:
    static constexpr int kMaxCustomRaces = 4;
    static constexpr uint32_t kEventMapKeys = 400;
    // The data layer's setting that opens online-restricted events.
    static constexpr int32_t kValueOnlineEventsOpen = 6031;
    // The current custom race's state while it is active.
    static constexpr int kCurrentRaceActive = 3;

    // What the database tells the career (its unlock table) when it starts.
    class ICareerUnlocks {
    public:
        virtual ~ICareerUnlocks() = default;
        virtual void UnlockEvent(uint32_t eventKey) = 0;
    };
    // The career the database tells (null: none; the default says once that it is absent).
    static void SetCareerUnlocks(ICareerUnlocks* career);

    // Builds the database over the "gameplay" class of the attribute database and the pack table
    // (null: no packs).
    explicit GRaceDatabase(GVaultPacks* packs);
    ~GRaceDatabase();
    GRaceDatabase(const GRaceDatabase&) = delete;
    GRaceDatabase& operator=(const GRaceDatabase&) = delete;

    // The singleton: Create builds it over the gameplay manager's packs (once); Destroy is for the
    // end of tests.
    static GRaceDatabase* Get() { return sInstance; }
    static GRaceDatabase* Create();
    static GRaceDatabase* Create(GVaultPacks* packs);
    static void Destroy();

    // ---- look-ups ----
    IEventParameters* GetEventParameters(uint32_t eventKey);
    IEventParameters* GetRaceParameters(uint32_t eventKey);
    IEventParameters* GetMissionParameters(uint32_t eventKey);
    IEventParameters* GetEventParametersByName(const char* eventId);
    IEventParameters* GetMissionParametersByName(const char* eventId);
    IEventParameters* FindByCollectionKey(uint32_t collectionKey);
    IEventParameters* FindMissionByCollectionKey(uint32_t collectionKey);
    IEventParameters* FindEventOfInstance(const GRuntimeInstance* instance);
    IEventParameters* FindCustomRace(uint32_t eventKey);
    int GetNumEvents() const { return int(mRaceCount + mCustomCount); }
    IEventParameters* GetEventByIndex(int index);
    // The race view of an event (null for a mission or none).
    static GRaceParametersImpl* AsRace(IEventParameters* event);

    // ---- custom races ----
    // Null for a null source or when all four slots are taken.
    GRaceCustom* CreateCustomRace(IEventParameters* source);
    void ReleaseCustomRace(GRaceCustom* race);
    void PurgeTemporaryCustomRaces();
    void ClearCurrentCustomRace();
    // Makes the race (already in a slot) the current one: kept, state 3.
    void SetCurrentCustomRace(GRaceCustom* race);
    GRaceCustom* GetCurrentCustomRace() const { return mCurrentCustomRace; }
    int GetCurrentCustomRaceState() const { return mCurrentCustomRaceState; }
    int GetCustomRaceCount() const { return int(mCustomCount); }
    GRaceCustom* GetCustomRace(int slot) const { return slot >= 0 && slot < int(mCustomCount) ? mCustomRaces[slot] : nullptr; }
    // The previous event (released by the manager's LeaveEvent) and the further event pointer
    // cleared when its pack unloads.
    void SetPreviousEvent(IEventParameters* event) { mPreviousEvent = event; }
    IEventParameters* GetPreviousEvent() const { return mPreviousEvent; }
    void SetFurtherEvent(IEventParameters* event) { mFurtherEvent = event; }
    IEventParameters* GetFurtherEvent() const { return mFurtherEvent; }
    // The current mission parameters: the further event when it is a mission, else null.
    IEventParameters* GetCurrentMission() const
    {
        return mFurtherEvent != nullptr && mFurtherEvent->IsMission() ? mFurtherEvent : nullptr;
    }
    // LeaveEvent: the current and previous events are cleared.
    void LeaveEvent();

    // ---- event states ----
    // The entry of the key; a free entry is claimed for it. Null for key 0 or a full table.
    GEventState* GetEventState(uint32_t eventKey);
    bool TestEventState(uint32_t eventKey, uint32_t mask);
    void ClearEventChanged(uint32_t eventKey);
    void InitEventStates();
    // Records the result of the race status's current event for its winner (nothing without
    // either). With `completed` the completion bits are set as well.
    void RecordEventResult(bool completed);
    void RecordEventResult(IRaceStatus* race, bool completed);
    // The same for a given event and winner (the script function that reports a finish).
    void RecordEventResult(IRaceStatus* race, IEventParameters* event, IRacerInfo* winner, bool completed);
    bool IsEventUnlocked(uint32_t eventKey);
    bool IsTargetEventUnlocked(uint32_t eventKey);
    bool IsEventRestricted(uint32_t eventKey);
    uint32_t GetEventStateCount() const { return uint32_t(mEventStates.size()); }
    const GEventState* GetEventStates() const { return mEventStates.data(); }

    // ---- packs ----
    void OnPackLoaded(GVaultPack* pack);
    void OnPackUnloading(GVaultPack* pack);

    // ---- what was built ----
    uint32_t GetRaceCount() const { return mRaceCount; }
    uint32_t GetMissionCount() const { return mMissionCount; }
    GRaceParametersImpl* GetRace(uint32_t i) { return i < mRaceCount ? mRaces[i].get() : nullptr; }
    GMissionParameters* GetMission(uint32_t i) { return i < mMissionCount ? mMissions[i].get() : nullptr; }
    const std::vector<uint32_t>& GetStoryList() const { return mStoryList; }
    const std::vector<uint32_t>& GetDominationList() const { return mDominationList; }
    uint32_t GetRaceBinCount() const { return uint32_t(mRaceBins.size()); }
    const GRaceBin& GetRaceBin(uint32_t i) const { return mRaceBins[i]; }
    uint32_t GetOnlineRestrictedCount() const { return mOnlineRestrictedCount; }
    uint32_t GetTrackLayoutCount() const { return mTrackLayoutCount; }

    // The name hash of an EventID (the event key).
    static uint32_t EventKeyOf(const char* eventId);
    // The collection kind by ancestry: 1 race, 2 mission, 3 track layout, 0 none (templates are
    // none); whether the direct parent is "race_bin".
    static int KindOf(const Attrib::Collection* collection);
    static bool IsRaceBin(const Attrib::Collection* collection);

private:
    void CountRaceBins();
    void LoadEvents();
    void RemoveCustomSlot(int slot);
    bool OnlineEventsOpen() const;

    static inline GRaceDatabase* sInstance = nullptr;

    GVaultPacks* mPacks = nullptr;
    uint32_t mRaceCount = 0;
    uint32_t mCustomCount = 0;
    std::vector<GRaceRecord> mRaceRecords;
    std::vector<std::unique_ptr<GRaceParametersImpl>> mRaces;
    GRaceCustom* mCustomRaces[kMaxCustomRaces] = {};
    uint32_t mMissionCount = 0;
    std::vector<GMissionRecord> mMissionRecords;
    std::vector<std::unique_ptr<GMissionParameters>> mMissions;
    std::vector<uint32_t> mStoryList;
    std::vector<uint32_t> mDominationList;
    std::vector<GRaceBin> mRaceBins;
    uint32_t mClassKey = 0;
    IEventParameters* mPreviousEvent = nullptr;
    GRaceCustom* mCurrentCustomRace = nullptr;
    int mCurrentCustomRaceState = 0;
    IEventParameters* mFurtherEvent = nullptr;
    std::vector<GEventState> mEventStates;
    std::unordered_map<uint32_t, IEventParameters*> mEventMap;
    uint32_t mOnlineRestrictedCount = 0;
    uint32_t mTrackLayoutCount = 0;
};

// Whether the data layer's current challenge is a pursuit-length challenge: value 3017 on, and
// value 10009 of value 3022 the name hash of "pursuit_length".
bool IsPursuitLengthChallenge();
