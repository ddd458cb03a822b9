#pragma once
// The gameplay layer as the rest of the game reaches it (Seam<IGameplay>): the answers the
// gameplay manager gives (its boot, its life driven by the gameplay activity, the script timers,
// the runtime-instance look-up, the free-roam flags, the statistics, the warp once per frame).
// The data layer's questions are answered by its GameplayDataLink part. Every other question keeps
// IGameplay's neutral answer until its owner is built. Installed at program start.
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/datalink/DataLinkGameplay.h"

class GManager;

class Gameplay : public GameplayDataLink {
public:
    // Makes the manager from the gameplay file (once); without the file it says so and goes on.
    void InitGameplay(const char* file) override;
    // The race-observer registry: Game.FinalizeScores and Game.RaceDone.
    void FinalizeObserverScores() override;
    void EndObserverRace() override;
    // The message adapters' mode (1 offline, 2 online, 4 disconnected online; 0 before any).
    uint32_t MessageAdapterMode() override;
    // The streamed slots, the instance table and the unloading of the preloaded packs.
    void LoadStreamingVaults() override;
    // The manager's data, instances and what it did in the run.
    std::string DescribeRun() override;
    void RequestRace(const std::string& name, bool autopilot) override;
    void RequestMission(const std::string& name) override;
    std::string DescribeMission() override;
    bool RequestedMissionFailed() override;
    void SetUpSkipFERace() override;
    std::string DescribeRace() override;
    bool RequestedRaceFailed() override;
    // The autosave's record request: the career is saved through the save system at once.
    void RequestSaveRecord(bool on) override;
    // The attributes of an instance's record, which scripts read as the instance's fields.
    const Attrib::Instance* GetAttributes(GRuntimeInstance* instance) override;
    // The instance an attribute of the record links to (element `element` of an array).
    GRuntimeInstance* FindConnection(GRuntimeInstance* instance, uint32_t key, uint32_t element) override;
    // Once per frame: the warp's progress.
    void ServiceFrame() override;

    // The local player drives without an opponent to bind to until the opponent manager exists.
    bool BindLocalHumanOpponent(IPlayer* player) override;
    // The car the game's start made for a player becomes that player's hub vehicle, built from the
    // car record, so the hubs keep it rather than make another.
    void RegisterPlayerCar(int player, ISimable* car, int32_t carId) override;
    // Every opponent in key order spawns its vehicle at the start.
    void NotifyOpponentsOfStart(const bVector3& position, const bVector3& direction) override;

    GRuntimeInstance* FindRuntimeInstance(uint32_t key) override;
    void AbandonRunningRace() override;
    int StartEventFromInGame(uint32_t eventKey) override;
    // The event of a runtime instance (its collection's race) reloaded with the world: its event
    // key becomes the gameplay manager's pending event key.
    bool FindMissionParameters(uint32_t missionKey, uint32_t* startValue) override;
    void SetMissionStartValue(uint32_t value) override;
    GRuntimeInstance* FindRuntimeInstanceOfKind(uint32_t key, int kind) override;
    GRuntimeInstance* FindMarker(uint32_t key) override;

    void SetManagerPolicy(GameCore::IPolicy* policy) override;
    void StartManager() override;
    void UpdateManager(float dt) override;
    void StopManager() override;
    void DeleteManagerObject(const char* typeId) override;

    // The gameplay event object of the event in progress (GEvent).
    void CreateCurrentEvent() override;
    void DeleteCurrentEvent() override;
    GEvent* CurrentHubEvent() override;
    // The hubs (GHub's list and current hub), the game-mode change and the career teleport.
    GHub* CurrentHub() override;
    int HubCount() override;
    GHub* HubAt(int index) override;
    void SetCurrentHub(GHub* hub) override;
    void SwitchToGameMode(uint32_t mode) override;
    bool ServiceTeleports() override;
    // A new career from the front end: the career reset, then the career start hub.
    void EnterCareerFromFrontEnd() override;
    // Every handler's code is marked unloaded (it is loaded again at its next call).
    void UnloadHandlerCode() override;

    void SetTimer(const char* name, float seconds) override;
    // Before a script heap reset: every activity packs its script state into the manager's store
    // and drops its table; the handlers' code is marked unloaded with it.
    void SaveScriptStates(lua_State* L) override;
    bool HasManagerState() override;
    bool SaveManagerState(uint8_t* block, uint32_t length) override;
    bool RestoreManagerState(const uint8_t* block, uint32_t length) override;
    void KillTimer(const char* name) override;

    bool AllowEngageEvents() override;
    bool AllowMenuGates() override;
    bool AllowEngageSafehouse() override;
    void SetFreeRoamStartMarker(uint32_t markerKey) override;
    void ResetMilestoneTracking() override;

    void ReportStat(const char* name, float value) override;
    void IncrementStat(const char* name) override;
    float GetStat(const char* name) override;

    // The speed traps: a measured speed given to the armed record of the trigger's key, and
    // whether an armed record has the key.
    void RecordSpeedTrap(uint32_t entryKey, float metresPerSecond) override;
    bool HasActiveSpeedTrap(uint32_t trapKey) override;
    // Every trigger whose kind bits meet the mask rebuilds its posts (Game.SpawnIcons: the barrier
    // triggers, 0x10).
    void RefreshWorldModels(uint32_t mask) override;
    // The icons' sections and models (Game.SpawnIcons outside a cinematic).
    void RefreshWorldIcons() override;

    // The race status while a race event runs (null otherwise).
    IRaceStatus* RaceStatus() override;
    IMissionStatus* MissionStatus() override;
    // The game status (GGameStatus): made and deleted by the gameplay activity.
    IGameStatus* GameStatus() override;
    void CreateGameStatus() override;
    void DeleteGameStatus() override;

    // ---- the race database ----
    void CreateRaceDatabase() override;
    bool HasCurrentEvent() override;
    GRaceParameters* FindEventParameters(uint32_t instanceKey) override;
    GRaceParameters* GetRaceParameters(uint32_t eventKey) override;
    uint32_t RaceEntryBits(uint32_t eventKey) override;
    void AddRaceEntryBits(uint32_t eventKey, uint32_t bits) override;
    void RecordRaceResults(uint32_t eventKey, IRacerInfo* racer) override;

    // ---- the gameplay system manager (style points, zone, event results) and the career's queue ----
    Sim::Collision::IListener* GetSystemManagerCollisionListener() override;
    void AwardStylePoints(float points, uint32_t category, uint32_t tag) override;
    // The event's results and the post-race outro both end in the manager's event-finished flow.
    void ProcessResults(uint32_t result, uint32_t missionKey) override;
    void RequestOutro(int kind, uint32_t collectionKey) override;
    void OnEventStart() override;
    // A free-roam pursuit the player evaded ends in the manager's pursuit-ended reward.
    void SettleFreeRoamPursuit() override;
    // A pursuit's end settles the milestone challenges at stake (escaped or not).
    void CommitPursuitStats(bool evaded) override;
    // EAutoSave's career-save question: while the presentation queue is busy the save waits in it
    // (autosave pending) and is refused now; otherwise the career object's CanSaveNow answers.
    bool CareerSaveAllowed() override;
    // EQueueMovie: a direct movie of the career's presentation queue.
    void QueueCareerMovie(const char* name, int value, int kind) override;

    // ---- the infraction tracker of the current pursuit ----
    void ReportInfraction(uint32_t kind, float value) override;
    void ReportSpeedMilestoneFlags(IPlayer* player, uint32_t flags) override;
    void ClearInfractions() override;
    uint32_t GetInfractionMask() override;
    bool GetLastInfractionPosition(bVector3* out) override;
    bool GetLastHitAndRun(bVector3* position, float* time) override;

    // The camera-streaming flag (set from the start): the showroom stages clear it to keep
    // streaming where they put it.
    void SetCameraStreaming(bool on) override { mCameraStreaming = on; }
    bool CameraStreaming() override { return mCameraStreaming; }

    // Installs the one Gameplay object (done at program start).
    static void Install();

private:
    bool mCameraStreaming = true;
};
