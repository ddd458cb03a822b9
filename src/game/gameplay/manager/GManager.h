#pragma once
// GManager: the one object that owns gameplay. It loads the gameplay packs of
// "GLOBAL\GAMEPLAY.BIN" (GVaultPacks), owns the runtime-instance table (GInstanceTable), keeps the
// statistics table with its milestone challenges, the eight script timers, the object-state store
// and the gameplay state block, the free-vehicle map, the free-roam permission flags and start
// locations, the warp, and the career-logic store over the game database. It is created once at
// boot (Create) and reached through GManager::Get().
//
// Between frames it does nothing of its own: the gameplay activity's task calls Update, the
// gameplay activity enters and leaves gameplay through it, and scripts, hubs, the race status and
// the career code call its operations. What it needs of the world (the track streamer, the first
// local player's vehicle, the cop manager, the game status) it asks through GManagerWorld, whose
// defaults answer as if nothing of the world existed yet.
#include "game/core/math/bVector.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/engine/services/LoadingMonitor.h"
#include "game/engine/sim/IVehicleCache.h"
#include "game/gameplay/instances/GInstanceTable.h"
#include "game/gameplay/manager/GCareerStore.h"
#include "game/gameplay/manager/GStateBlock.h"
#include "game/gameplay/manager/GStatistics.h"
#include "game/gameplay/manager/GSpeedTraps.h"
#include "game/gameplay/manager/GVaultPacks.h"
#include "game/gameplay/map/IconMarker.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class GCharacter;
class GRaceParameters;
class GRuntimeInstance;
class ISimable;
namespace GameCore {
class IPolicy;
namespace Lua {
class Runtime;
}
} // namespace GameCore
namespace Pellian {
struct Message;
}

// What the manager asks of the world around it. Every default answers as if that part of the
// world did not exist yet: the streamer has nothing to load, there is no player vehicle, no cop
// manager, no game status (mode -1 means "no game status").
class GManagerWorld {
public:
    virtual ~GManagerWorld() = default;
    // The game status's mode (0 roaming, 1 in an event), -1 without a game status.
    virtual int GameStatusMode();
    // Whether an event is running; the player's pursuit as the vehicle AI reports it; whether the
    // pursuit flags stay during the event (a mission runs, or the race status's event object says
    // so).
    virtual bool IsEventRunning() { return false; }
    virtual GPursuitSample GetPursuit() { return GPursuitSample{}; }
    virtual bool KeepPursuitFlagsInEvent() { return false; }
    // Hands the renderer's visual treatment whether the player evades (every tick).
    virtual void SetVisualTreatmentEvading(bool evading) { (void)evading; }
    // TrackStreamer::WaitForLoading: true while sections are still to load.
    virtual bool StreamerStillLoading() { return false; }
    virtual void ClearStreamerMemoryBorrower() {}
    // Sim::SetStream: moves the streamer's focus without blocking.
    virtual void SetStream(const bVector3& position) { (void)position; }
    // The first local player's vehicle: placed on the ground (flag 1), activated, deactivated;
    // false when there is none.
    virtual bool PlacePlayerVehicle(const bVector3& position, const bVector3& direction)
    {
        (void)position, (void)direction;
        return false;
    }
    virtual void ActivatePlayerVehicle() {}
    virtual void DeactivatePlayerVehicle() {}
    // The steps of a warp that ends in a pursuit.
    virtual void ResetWorldState() {}
    virtual void DisengageGps() {}
    virtual void FlushVehicles() {}
    virtual void ForcePursuitStart() {}
    // True when there is no cop manager or its pursuit test reports true.
    virtual bool PursuitStarted() { return true; }
    // The game status's busy check (it still loads for the event it prepares); false without one.
    virtual bool GameStatusBusy();
    // The race status's play mode is the career's (3); false without a race status.
    virtual bool IsCareerRace();
    // Abandons the running race as the scripts' Game.AbandonRace does.
    virtual void AbandonRace();
    // The race status takes the play mode (nothing without a race status).
    virtual void SetRacePlayMode(int mode);
    // The boot flow's skip-front-end switch: the benchmark run's race, set up straight from
    // start-up without the front end.
    virtual bool SkipsFrontEnd();

    // What decides whether a career presentation may start: the game-flow state (6: in game),
    // an in-game cinematic, the data layer's player-free test, the game status preparing, the
    // track streamer having had to wait, and the first local player's vehicle.
    virtual int GameFlowState() { return 0; }
    virtual bool InGameCinematicExists() { return false; }
    virtual bool IsPlayerFree() { return false; }
    virtual bool GameStatusPreparing();
    virtual bool StreamerHadToWait() { return false; }
    struct PlayerVehicle {
        bool exists = false; // a player with a simable and an IVehicle
        bool animating = false;
        bool held = false;
        bool loading = false;
        bool hasAI = false;
        bool aiInPursuit = false;
    };
    virtual PlayerVehicle GetPlayerVehicle() { return PlayerVehicle{}; }
};

// The gameplay services registry's entries: updated each tick, reset with the services.
class IGameplayService {
public:
    virtual ~IGameplayService() = default;
    virtual void Update(float dt) = 0;
    virtual void Reset() = 0;
};

// One script timer.
struct GScriptTimer {
    static constexpr uint32_t kMaxNameLength = 18;
    float period = 1.0f;
    uint8_t active = 0;
    float elapsed = 0.0f;
    uint32_t key = 0; // bStringHash of the name
    char name[20] = {};
};

class GManagerBase : private IGameplayPackHost {
public:
    static constexpr uint32_t kScratchBytes = 16384;
    static constexpr int kTimerCount = 8;
    static constexpr uint32_t kGameplayClassKey = 0x5CEA9D46u;

    explicit GManagerBase(const char* fileName);
    virtual ~GManagerBase();
    GManagerBase(const GManagerBase&) = delete;
    GManagerBase& operator=(const GManagerBase&) = delete;

    // ---- virtual operations, in slot order ----
    virtual void ActivatePendingEvent() {}                  // 0
    virtual void EnterGameplay();                           // 1
    virtual void ExitGameplay();                            // 2
    virtual void Update(float dt);                          // 3
    virtual void Reset();                                   // 4
    virtual void* AllocateInstanceBlock(size_t size) = 0;   // 5
    void OnPackLoaded(GVaultPack* pack) override = 0;       // 6
    void OnPackUnloading(GVaultPack* pack) override = 0;    // 7
    virtual void Initialise();                              // 9
    virtual void ReleaseCharacterVehicles() {}              // 10
    virtual void ReleaseIconModels() {}                     // 11
    virtual void LeaveEvent() {}                            // 12
    virtual void Slot13() {}                                // 13
    virtual uint8_t* LoadGameplayFile(const char* name, size_t* imageSize) = 0;           // 14
    virtual uint8_t* AssignStreamedSlot(GVaultPack* pack) = 0;                            // 15
    virtual bool ReadPackData(GVaultPack* pack, void* binDestination, void* vltDestination) = 0; // 16
    virtual void* AllocateCollectionTable(size_t size) = 0; // 17
    virtual void* Allocate(size_t size) = 0;                // 18-20
    virtual void* AllocateTemp(size_t size, int ignored) = 0; // 21
    virtual void ConnectCurrentEvent() = 0;                 // 23
    virtual void OnGameplayEntered() = 0;                   // 24
    virtual int GetStreamedSlotCount() = 0;                 // 25
    virtual size_t GetStreamingHeapFree() = 0;              // 26
    virtual bool SaveState(uint8_t* block, uint32_t length) = 0;        // 27
    virtual bool RestoreState(const uint8_t* block, uint32_t length) = 0; // 28
    virtual void AllocateLoadingBuffers();                  // 29
    virtual void FreeLoadingBuffers() {}                    // 30
    virtual bool Load();                                    // 31
    virtual void PumpFileRequests() = 0;                    // 32
    virtual void StartAutoStartInstances();                 // 33

    // ---- script timers ----
    // Restarts the timer of that name (new period, elapsed 0) or takes the first inactive one; false
    // (nothing changed) when all eight are active. Names are cut to 18 characters.
    bool SetTimer(const char* name, float period);
    // The timer of that name becomes inactive with period 0.
    void KillTimer(const char* name);
    const GScriptTimer& GetTimer(int index) const { return mTimers[index]; }
    GScriptTimer& GetTimer(int index) { return mTimers[index]; }
    // Counts the timers on by dt; each expiry posts MNotifyTimer (the name) to "Gameplay" and
    // subtracts one period (at most one expiry per timer per tick). Returns the expiries.
    int UpdateTimers(float dt);
    void ResetTimers();

    // ---- the object-state store ----
    uint8_t* AllocSpan(uint32_t key, uint32_t size, bool saved) { return mStore.AllocSpan(key, size, saved); }
    void FreeSpan(uint32_t key) { mStore.FreeSpan(key); }
    void CompactSpans() { mStore.CompactSpans(); }
    uint8_t* FindSpan(uint32_t key, bool saved, uint32_t* size = nullptr) const { return mStore.FindSpan(key, saved, size); }
    GObjectStateStore& GetStateStore() { return mStore; }

    // ---- packs and instances ----
    GVaultPacks& GetPacks() { return mPacks; }
    GInstanceTable& GetInstanceTable() { return mInstanceTable; }
    GRuntimeInstance* FindInstance(uint32_t key) const { return mInstanceTable.Find(key); }
    bool AddInstance(GRuntimeInstance* instance) { return mInstanceTable.Add(instance); }
    void RemoveInstance(const GRuntimeInstance* instance) { mInstanceTable.Remove(instance); }
    // Fills and sorts every registered instance's connection list.
    void LinkConnections();

    bool IsInGameplay() const override { return mInGameplay != 0; }
    // What the run did: times gameplay was entered, updates, timer expiries.
    uint32_t GetEnterCount() const { return mEnterCount; }
    uint32_t GetUpdateCount() const { return mUpdateCount; }
    uint32_t GetTimerExpiryCount() const { return mTimerExpiries; }
    const char* GetFileName() const { return mFileName; }
    // True when the gameplay file was found and loaded at boot.
    bool IsDataLoaded() const { return mDataLoaded; }

protected:
    // The packs ask their owner to relink after a streamed load or unload.
    void RelinkConnections() override { LinkConnections(); }

    const char* mFileName;
    GVaultPacks mPacks;
    uint32_t mConnectionShift = 0;
    uint32_t mInstanceShift = 0;
    GInstanceTable mInstanceTable;
    uint8_t mInGameplay = 0;
    bool mDataLoaded = false;
    // The scratch buffer of the object-state store.
    uint8_t* mScratch = nullptr;
    GObjectStateStore mStore;
    GScriptTimer mTimers[kTimerCount];
    uint32_t mEnterCount = 0;
    uint32_t mUpdateCount = 0;
    uint32_t mTimerExpiries = 0;
};

// The script-runtime side of the manager (GameCore::IManager).
namespace GameCore {
class IManager {
public:
    virtual ~IManager() = default;
    virtual void CreateScriptRuntime(IPolicy* policy) = 0;
    virtual void DestroyScriptRuntime() = 0;
    virtual void ResetServices() = 0;
};
} // namespace GameCore

class GManager final : public GManagerBase,
                       public UCOM::Object,
                       public IVehicleCache,
                       public GameCore::IManager,
                       public LoadingMonitor::IRequest,
                       public GLogic::IO::IStore {
public:
    static constexpr uint32_t kWarpLoadingScreen = 0xE469857Cu; // name hash of "warp"
    static constexpr uint32_t kStatDefinitionClassKey = 0xE4C3D904u;
    static constexpr uint32_t kFlagBits = 512;
    static constexpr float kSpeechHoldSeconds = 22.0f;

    explicit GManager(const char* fileName);
    ~GManager() override;

    // The singleton (null before Create) and the gameplay-started flag beside it.
    static GManager* Get() { return sInstance; }
    static bool GameplayStarted() { return sGameplayStarted; }
    // Boot: makes the manager, stores the singleton, Initialise, Load. A missing gameplay file is
    // said once; the manager then works without packs.
    static GManager* Create(const char* fileName);
    // Deletes the singleton (end of the program, tests).
    static void Destroy();

    // ---- slots overridden ----
    void ActivatePendingEvent() override;
    void EnterGameplay() override;
    void ExitGameplay() override;
    void Update(float dt) override;
    void Reset() override;
    void* AllocateInstanceBlock(size_t size) override;
    void OnPackLoaded(GVaultPack* pack) override;
    void OnPackUnloading(GVaultPack* pack) override;
    void Initialise() override;
    void ReleaseCharacterVehicles() override;
    void LeaveEvent() override;
    uint8_t* LoadGameplayFile(const char* name, size_t* imageSize) override;
    uint8_t* AssignStreamedSlot(GVaultPack* pack) override;
    bool ReadPackData(GVaultPack* pack, void* binDestination, void* vltDestination) override;
    void* AllocateCollectionTable(size_t size) override;
    void* Allocate(size_t size) override;
    void* AllocateTemp(size_t size, int ignored) override;
    void ConnectCurrentEvent() override;
    void OnGameplayEntered() override;
    int GetStreamedSlotCount() override { return GVaultPacks::kStreamedSlotCount; }
    size_t GetStreamingHeapFree() override;
    bool SaveState(uint8_t* block, uint32_t length) override;
    bool RestoreState(const uint8_t* block, uint32_t length) override;
    void AllocateLoadingBuffers() override;
    void FreeLoadingBuffers() override;
    bool Load() override;
    void PumpFileRequests() override {}
    void StartAutoStartInstances() override;
    // 34: hands a message to the script runtime's post office.
    void DeliverScriptMessage(const Pellian::Message& message);

    // ---- IVehicleCache ----
    const char* GetName() const override { return "GManager"; }
    int CanReleaseVehicle(const UCOM::IUnknown* vehicle) override;
    void OnVehicleRemoved(const UCOM::IUnknown* vehicle) override;

    // ---- GameCore::IManager ----
    void CreateScriptRuntime(GameCore::IPolicy* policy) override;
    void DestroyScriptRuntime() override;
    void ResetServices() override;
    GameCore::Lua::Runtime* GetScriptRuntime() const { return mRuntime.get(); }

    // ---- LoadingMonitor::IRequest: "warp" while a warp is in progress ----
    uint32_t IsLoading() override { return mWarpInProgress ? kWarpLoadingScreen : 0; }

    // ---- GLogic::IO::IStore over the game database's CareerLogic table ----
    bool Insert(uint32_t key, const char* text) override { return mCareerStore.Insert(key, text); }
    bool Read(uint32_t key, std::string* out) override { return mCareerStore.Read(key, out); }
    void ClearTexts() override { mCareerStore.ClearTexts(); }
    void DeleteAll(bool keep) override { mCareerStore.DeleteAll(keep); }
    void Flush() override { mCareerStore.Flush(); }
    // The game database the store works on (not owned; null until the data layer hands it over).
    void SetCareerDatabase(sqlite3* database) { mCareerStore.SetDatabase(database); }

    // ---- the world the manager talks to (not owned; null restores the absent world) ----
    void SetWorld(GManagerWorld* world) { mWorld = world != nullptr ? world : &mAbsentWorld; }
    GManagerWorld& World() { return *mWorld; }

    // ---- statistics (the table itself: GStatistics) ----
    GStatTable& GetStatTable() { return mStatTable; }
    void ReportStat(const char* name, float value);
    void IncrementStat(const char* name);
    float GetStat(const char* name);

    // ---- gameplay services, in key order ----
    void RegisterService(uint32_t typeKey, std::unique_ptr<IGameplayService> service);
    // Takes the service out of the registry and deletes it; false when none had that key.
    bool RemoveService(uint32_t typeKey);

    // ---- free roam ----
    bool AllowEngageEvents() const { return mAllowEngageEvents != 0; }
    bool AllowEngageSafehouse() const { return mAllowEngageSafehouse != 0; }
    bool AllowMenuGates() const { return mAllowMenuGates != 0; }
    bool IsChased() const { return mChased != 0; }
    bool IsEvading() const { return mEvading != 0; }
    // The zone menu's start keys (Game.DoZoneMenuAction), the alternate-start flag, and the
    // one-shot override (GHub::ApplyStartLocation, Game.SetFreeRoamStartMarker).
    void SetStartKeys(uint32_t defaultKey, uint32_t alternateKey)
    {
        mDefaultStartKey = defaultKey;
        mAlternateStartKey = alternateKey;
    }
    void SetAlternateStart(bool on) { mAlternateStart = on ? 1 : 0; }
    void SetStartOverride(uint32_t key) { mStartOverride = key; }
    uint32_t GetDefaultStartKey() const { return mDefaultStartKey; }
    uint32_t GetAlternateStartKey() const { return mAlternateStartKey; }
    uint32_t GetStartOverride() const { return mStartOverride; }
    // The override when it names a gameplay collection; else the alternate or default key; when
    // that names none either, the key of "career_start_<suffix>", which becomes the default.
    uint32_t GetStartLocationKey(const char* careerStartSuffix = "");

    // ---- the flag block: 512 bits for scripts and logic ----
    bool GetFlag(uint32_t index) const;
    void SetFlag(uint32_t index, bool on);
    const uint8_t* GetFlagBytes() const { return mFlags; }

    // ---- the warp ----
    // Refused without a game status, outside roaming (mode 0), while a warp runs or for a key no
    // runtime instance has.
    bool RequestWarp(uint32_t markerKey, bool pursueAfter);
    // Once per frame from the main service.
    void UpdateWarp();
    bool IsWarpInProgress() const { return mWarpInProgress != 0; }
    bool IsWorldReady() const { return mWorldReady != 0; }
    void SetWorldReady(bool ready) { mWorldReady = ready ? 1 : 0; }

    // ---- speech hold ----
    // A sentence record's id from "PlayStart" (start) or "Gameplay"/"NoSentence" (end).
    void OnSpeechStatus(int32_t sentenceId, bool playStart);
    void ClearSpeechHold() { mSpeechHold = 0, mSpeechHoldTimer = 0.0f; }
    bool IsSpeechHeld() const { return mSpeechHold != 0; }
    float GetSpeechHoldTimer() const { return mSpeechHoldTimer; }

    // Whether a career presentation (movie, voice-over, autosave) may start now.
    bool IsPresentationAllowed();

    // ---- fade ----
    float GetFade() const { return mFade; }
    float GetFadeRate() const { return mFadeRate; }

    // ---- speed traps (the records: GSpeedTraps) ----
    // Loading walks "speedtraps" (in Load); reloading re-reads every record (in Reset, when there
    // are records); the next matching record after `after`; the triggers' icons shown while their
    // trap is armed and not passed.
    void LoadSpeedTraps();
    void ReloadSpeedTraps();
    SpeedTrap* FindSpeedTrap(const SpeedTrap* after, bool requireArmed, uint16_t group);
    void RefreshSpeedTrapIcons();
    // A measured speed (m/s) given to the armed record of the key; false when none took it.
    bool RecordSpeedTrap(uint32_t key, float metresPerSecond);
    bool HasArmedSpeedTrap(uint32_t key);
    GSpeedTraps& GetSpeedTraps() { return mSpeedTraps; }

    // ---- icon markers (the list: GIconMarkers) ----
    IconMarker* AddIconMarker(int kind, const bVector3& position, float headingDegrees, bool removable)
    {
        return mIcons.Add(kind, position, headingDegrees, removable);
    }
    void RemoveIcon(uint32_t index) { mIcons.Remove(index); }
    void RemoveIconMarker(const IconMarker* marker) { mIcons.Remove(marker); }
    void RemoveIconsOfKind(int kind) { mIcons.RemoveOfKind(kind); }
    void RefreshIcons() { mIcons.Refresh(); }
    void OnSectionLoaded(int section) { mIcons.OnSectionLoaded(section); }
    void OnSectionUnloaded(int section) { mIcons.OnSectionUnloaded(section); }
    void HighlightIcon(uint32_t newKey, uint32_t oldKey) { mIcons.Highlight(newKey, oldKey); }
    bool IsIconVisible(const IconMarker* marker) const { return mIcons.IsVisible(marker); }
    void HideBreakersNear(const bVector3& point, float radius) { mIcons.HideBreakersNear(point, radius); }
    void EnableBreakers(int key) { mIcons.EnableBreakers(key); }
    // The visible markers with bits 0 and 1; with a world position, nearest first.
    uint32_t GetNearbyIcons(IconMarker** out, uint32_t capacity, const bVector3* worldPosition) const
    {
        return mIcons.GetNearby(out, capacity, worldPosition);
    }
    void ReleaseIconModels() override { mIcons.ReleaseModels(); }
    GIconMarkers& GetIcons() { return mIcons; }
    // The hiding-spot (kind 11) and pursuit-breaker (kind 12) icons rebuilt from the world's props.
    void BuildHidingSpotIcons();
    void BuildPursuitBreakerIcons();
    // The track streamer's section callback: icons of the section, then the triggers' posts.
    void OnTrackSectionChanged(int section, bool loaded);

    // ---- characters and their vehicles ----
    // The character list (no duplicates); the manager updates its characters every tick.
    void AddCharacter(GCharacter* character);
    void RemoveCharacter(const GCharacter* character);
    bool HasCharacter(const GCharacter* character) const;
    const std::vector<GCharacter*>& GetCharacters() const { return mCharacters; }
    // The character pass: the first character that may give up its vehicle does so (one per
    // tick); then characters in states 2 and 3 step, stopping at the first that drives.
    void UpdateCharacters();
    // The free vehicles: take the one of a car type (name) or a random one; put one back.
    ISimable* TakeFreeVehicle(const char* carType);
    ISimable* TakeRandomFreeVehicle();
    void PutFreeVehicle(uint32_t carTypeKey, ISimable* vehicle);
    size_t GetFreeVehicleCount() const { return mFreeVehicles.size(); }
    // A spare vehicle made ahead for an event's characters: created (driver class 4, no place yet),
    // deactivated and kept under its car type; nothing for an empty name or a car type already
    // kept.
    void CacheVehicle(const char* carType);
    // The vehicles of a character instance (when its "ForcePreload" is set, or `force`) and of its
    // "Children", each looked up in the instance table; the walk is bounded.
    void PreloadCharacterVehicles(const GRuntimeInstance* instance, bool force);
    // False while a spare vehicle still loads.
    bool AreCachedVehiclesLoaded() const;

    // ---- events started and left from the game ----
    // StartEventFromInGame's answers.
    static constexpr int kEventNotFound = 0;
    static constexpr int kEventRestarted = 1;
    static constexpr int kEventRefusedBusy = -1;
    // The race parameters of the event key make their data resident and their activity is stopped
    // and started again: kEventRefusedBusy while the game status is busy, kEventNotFound when the
    // race database holds no race of the key (missions included), else kEventRestarted.
    int StartEventFromInGame(uint32_t eventKey);
    // The same two steps for the given parameters; false (nothing done) without parameters or
    // without an activity.
    bool RestartEventInstance(GRaceParameters* parameters);
    // Leaving for the front end: a running career race is abandoned (its timers stopped, its
    // checkpoints cleared and every racer out of the race); true when one was.
    bool AbandonEventOnQuit();

    // ---- pending keys ----
    void SetPendingEventKey(uint32_t key) { mPendingEventKey = key; }
    uint32_t GetPendingEventKey() const { return mPendingEventKey; }
    uint32_t GetPendingActivityKey() const { return mPendingActivityKey; }

private:
    void HandleSpeechPlayStart(const Pellian::Message& message);
    void HandleSpeechGameplay(const Pellian::Message& message);
    void HandleSpeechNoSentence(const Pellian::Message& message);
    void UpdateFade(float dt);
    void UpdateSpeechHold(float dt);
    void UpdateFreeRoamFlags();
    bool SaveSections(uint8_t* block, uint32_t length);

    static inline GManager* sInstance = nullptr;
    static inline bool sGameplayStarted = false;

    uint32_t mSpeechHandlers[3] = {};
    std::map<uint32_t, ISimable*> mFreeVehicles;
    std::vector<GCharacter*> mCharacters;
    GIconMarkers mIcons;
    GSpeedTraps mSpeedTraps;
    uint32_t mDefaultStartKey = 0;
    uint32_t mAlternateStartKey = 0;
    uint8_t mAlternateStart = 0;
    uint32_t mStartOverride = 0;
    uint8_t mFlags[kFlagBits / 8] = {};
    uint8_t mWarpInProgress = 0;
    uint8_t mPursueAfterWarp = 0;
    uint32_t mWarpTarget = 0;
    uint8_t mWorldReady = 1;
    uint8_t mChased = 0;
    uint8_t mEvading = 0;
    uint8_t mIconKindVisible[6] = {};
    uint8_t mAllowEngageEvents = 0;
    uint8_t mAllowEngageSafehouse = 0;
    uint8_t mAllowMenuGates = 0;
    uint8_t mSpeechHold = 0;
    float mSpeechHoldTimer = 0.0f;
    uint32_t mPendingEventKey = 0;
    uint32_t mPendingActivityKey = 0;
    GStatTable mStatTable;
    std::map<uint32_t, std::unique_ptr<IGameplayService>> mServices;
    std::unique_ptr<GameCore::Lua::Runtime> mRuntime;
    float mFade = 0.0f;
    float mFadeRate = 1.0f;
    GCareerStore mCareerStore;
    GManagerWorld mAbsentWorld;
    GManagerWorld* mWorld = &mAbsentWorld;
};
