#pragma once
// What the rest of the game asks of the gameplay code: the gameplay manager (GManager) and its
// runtime instances, the gameplay system manager, the game's own services (game modes, the quick
// game, the mission starter, teleports, autosave, the career's movie queue), the race, mission and
// game status while they exist, the gameplay set-up of the game flow, and what the data layer's
// values and commands read of the race database, the career model, the race being driven and the
// ended event (through the views of GameplayDataViews.h). Reached through Seam<IGameplay>; the
// methods below are the do-nothing default used while gameplay is absent: no race, mission or game
// runs, no instance or event is found, no save is allowed.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"
#include "game/gameplay/public/GameplayInterfaces.h"

#include <cstdint>
#include <string>

namespace Sim::Collision {
class IListener;
}

class IPlayer;
struct lua_State;
// The data layer's views of gameplay objects (GameplayDataViews.h).
struct DALEventInfo;
struct DALOfferedEvent;
class DALLiveVehicle;
class DALRacerView;
class DALRaceStatusView;
struct DALResultEvent;
struct DALResultOpponent;
struct DALResultLegRacer;
struct DALResultLocalRacer;
struct DALChallengeEvent;
struct DALWorldMapEvent;
namespace GameCore {
class IPolicy;
}
namespace Attrib {
class Instance;
}

class IGameplay {
public:
    static constexpr const char* kSubsystem = "gameplay";
    virtual ~IGameplay() = default;

    // ---- the game state's questions ----
    // The gameplay manager's pause flag.
    virtual bool IsManagerPaused() { return false; }
    // Refreshes the opponents and binds the local human opponent of the first player's default
    // name to `player`; false when the opponent or its interface is missing.
    virtual bool BindLocalHumanOpponent(IPlayer* player) { (void)player; return false; }
    // True when the race database holds a current event.
    virtual bool HasCurrentEvent() { return false; }
    // True when the current event carries its non-empty text (the track streamer's memory is then
    // lent to the game state).
    virtual bool CurrentEventBorrowsStreamerMemory() { return false; }
    // The heat level of a pursuit to restore (true), or false when none is to be restored.
    virtual bool PursuitToRestore(float* heat) { (void)heat; return false; }
    // Clears the restore flag and sets the stored heat level to 0.
    virtual void ClearPursuitToRestore() {}

    // What gameplay did in the run, for the program's closing report (empty while absent).
    virtual std::string DescribeRun() { return std::string(); }
    // Asks for the race with this event id or record name to be started once the game roams free
    // (the program's --race switch); `autopilot` lets the player's car drive itself in it.
    virtual void RequestRace(const std::string& name, bool autopilot) { (void)name, (void)autopilot; }
    // The mission the run plays (GRunMission.h), by event id or record name, and the run report's
    // line of it ("" when none was asked for).
    virtual void RequestMission(const std::string& name) { (void)name; }
    virtual std::string DescribeMission() { return std::string(); }
    // Whether the mission asked for could not be started (the run then fails).
    virtual bool RequestedMissionFailed() { return false; }
    // SetUpSkipFERace: a benchmark run's race, set up and loaded straight from start-up.
    virtual void SetUpSkipFERace() {}
    // What the asked-for race did, for the closing report ("" when none was asked for).
    virtual std::string DescribeRace() { return std::string(); }
    // True when a race was asked for and could not be run (the program then ends with status 1).
    virtual bool RequestedRaceFailed() { return false; }

    // ---- per frame and the game flow ----
    // Gameplay::ServiceFrame.
    virtual void ServiceFrame() {}
    // The gameplay manager, the opponent manager and their objects, from the gameplay file.
    virtual void InitGameplay(const char* file) { (void)file; }
    // GRaceDatabase::Create.
    virtual void CreateRaceDatabase() {}
    virtual void LoadStreamingVaults() {}
    virtual void CreateGameplaySingletons() {}
    // A new game was requested from the front end; clearing the request; entering the career.
    virtual bool NewGameRequested() { return false; }
    virtual void ClearNewGameRequest() {}
    virtual void EnterCareerFromFrontEnd() {}
    // The camera-streaming flag: while set, streaming follows the players' cameras. Without a
    // gameplay manager streaming always follows them.
    virtual void SetCameraStreaming(bool on) { (void)on; }
    virtual bool CameraStreaming() { return true; }

    // ---- what runs now ----
    // The race, mission and game status while a race, mission or game runs; null otherwise.
    virtual IRaceStatus* RaceStatus() { return nullptr; }
    virtual IMissionStatus* MissionStatus() { return nullptr; }
    virtual IGameStatus* GameStatus() { return nullptr; }
    // A prop section loads with nothing smashed in it: the runtime objects of kind 12 whose first
    // or second section reference is the section get their flag 1.
    virtual void MarkSectionObjects(int16_t section) { (void)section; }

    // Whether the vehicle collection `vehicleKey` is the police car that the current cop level
    // selects for the player (the vehicle AI counts its driver as a cop); false without a cop level.
    virtual bool IsCopLevelCar(uint32_t vehicleKey) { (void)vehicleKey; return false; }

    // ---- the gameplay manager ----
    virtual GRuntimeInstance* FindRuntimeInstance(uint32_t key) { (void)key; return nullptr; }
    // The runtime instance of `kind` (3 character) called by that key, or null.
    virtual GRuntimeInstance* FindRuntimeInstanceOfKind(uint32_t key, int kind)
    {
        (void)key, (void)kind;
        return nullptr;
    }
    virtual GRuntimeInstance* FindMarker(uint32_t key) { (void)key; return nullptr; }
    virtual void DisableNearbySpawners(const bVector3& position, float radius) { (void)position, (void)radius; }
    // Leaving for the front end: the gameplay manager abandons a running career race.
    virtual void AbandonRunningRace() {}
    // The event of the key started again from the game (its data resident, its activity stopped
    // and started afresh): 1 when it was, 0 when no race has the key, -1 while the game status
    // is busy.
    virtual int StartEventFromInGame(uint32_t eventKey)
    {
        (void)eventKey;
        return 0;
    }
    virtual void SetQuitting(bool quitting) { (void)quitting; }
    // The start value of the mission's parameters; false when the mission has none.
    virtual bool FindMissionParameters(uint32_t missionKey, uint32_t* startValue)
    {
        (void)missionKey, (void)startValue;
        return false;
    }
    virtual void SetMissionStartValue(uint32_t value) { (void)value; }
    virtual void SetMissionSelectionFlag(uint32_t on) { (void)on; }
    // The waypoint list of the gameplay collection `instanceKey` (attribute 0xAC01C925).
    virtual uint32_t GetWaypointCount(uint32_t instanceKey) { (void)instanceKey; return 0; }
    virtual uint32_t GetWaypoint(uint32_t instanceKey, uint32_t index) { (void)instanceKey, (void)index; return 0; }

    // ---- the gameplay manager's life, driven by the gameplay activity ----
    // Creates the current gameplay event (GEvent::Create); deletes it and clears its singleton.
    virtual void CreateCurrentEvent() {}
    virtual void DeleteCurrentEvent() {}
    // Creates the game status (it becomes the game status singleton); deletes whichever exists.
    virtual void CreateGameStatus() {}
    virtual void DeleteGameStatus() {}
    // Hands the manager its memory policy (null withdraws it); starts, updates and stops it.
    virtual void SetManagerPolicy(GameCore::IPolicy* policy) { (void)policy; }
    virtual void StartManager() {}
    virtual void UpdateManager(float dt) { (void)dt; }
    virtual void StopManager() {}
    // Takes the entry of the type id `typeId` out of the manager's table of objects by type and
    // deletes the object it held; nothing when there is none.
    virtual void DeleteManagerObject(const char* typeId) { (void)typeId; }

    // ---- the gameplay system manager ----
    // The manager as a collision listener (it hears the local player's car), null while it does
    // not exist.
    virtual Sim::Collision::IListener* GetSystemManagerCollisionListener() { return nullptr; }
    virtual void ProcessResults(uint32_t result, uint32_t missionKey) { (void)result, (void)missionKey; }
    virtual void AwardStylePoints(float points, uint32_t value1, uint32_t value2)
    {
        (void)points, (void)value1, (void)value2;
    }

    // ---- the game's services ----
    // GActivity::SwitchToGameMode.
    virtual void SwitchToGameMode(uint32_t mode) { (void)mode; }
    // The quick-game activity's restart operation.
    virtual void RestartQuickGame() {}
    // MissionStarter::Prepare then MissionStarter::Start.
    virtual void PrepareMission(const char* name) { (void)name; }
    virtual void StartMission() {}
    // GRK3Game::ServiceTeleports; false when the game object does not exist.
    virtual bool ServiceTeleports() { return false; }
    // Autosave requests, in the order EAutoSave tries them.
    virtual bool CareerSaveAllowed() { return false; }
    virtual void RequestSaveRecord(bool on) { (void)on; }
    virtual bool PlayerStateAllowsDeferredSave() { return false; }
    virtual void SetDeferredSave(bool on) { (void)on; }
    virtual bool FrontEndSaveOwnerExists() { return false; }
    virtual void SetFrontEndSave(bool on) { (void)on; }
    // The save game's gameplay block: true while a gameplay manager exists; its state block
    // (GManager::SaveState / RestoreState), false while none exists or when it is refused.
    virtual bool HasManagerState() { return false; }
    virtual bool SaveManagerState(uint8_t* block, uint32_t length) { (void)block, (void)length; return false; }
    virtual bool RestoreManagerState(const uint8_t* block, uint32_t length) { (void)block, (void)length; return false; }
    // The career: adds the movie to its movie queue.
    virtual void QueueCareerMovie(const char* name, int value, int kind) { (void)name, (void)value, (void)kind; }
    // A player's speed milestones: the bits (as in Sim::SpeedMilestoneFlags) that just rose.
    virtual void OnSpeedMilestones(IPlayer* player, uint32_t risen) { (void)player, (void)risen; }
    // A player's speed milestone flags of this frame (as in Sim::SpeedMilestoneFlags): the first
    // local player's latch the pursuit infractions of speeding (1), racing (2) and reckless
    // driving (4), each reported as it rises.
    virtual void ReportSpeedMilestoneFlags(IPlayer* player, uint32_t flags) { (void)player, (void)flags; }

    // ---- what the scripts reach ----
    // The gameplay manager's named timers: a timer repeats every `seconds` until killed, sending
    // "MNotifyTimer" with its name queued to the port "Gameplay".
    virtual void SetTimer(const char* name, float seconds) { (void)name, (void)seconds; }
    virtual void KillTimer(const char* name) { (void)name; }
    // Before a script heap reset: every runtime instance packs its state table into its own
    // storage and drops its registry entry; every handler marks its byte code as not loaded.
    virtual void SaveScriptStates(lua_State* L) { (void)L; }
    virtual void UnloadHandlerCode() {}
    // The current hub and its current event, or null.
    virtual GHub* CurrentHub() { return nullptr; }
    virtual GEvent* CurrentHubEvent() { return nullptr; }
    // The race database's pending event's parameters (null when none), and dropping that event.
    virtual GRaceParameters* PendingEventParameters() { return nullptr; }
    virtual void DropPendingEvent() {}
    // The gameplay manager releases its event-scoped lists (each object's release, then the nodes).
    virtual void ReleaseEventScopedLists() {}
    // The observer manager: every scoring observer finalizes its scores; ending the race gives every
    // observer its race-end and race-done notices, empties the list and resets the manager.
    virtual void FinalizeObserverScores() {}
    virtual void EndObserverRace() {}
    // The race database: the event parameters of the runtime instance with key `instanceKey` (null
    // when none), an event entry's bits (the entry is created, with no bits, when first asked for),
    // setting bits on it, the race parameters of an event (null for missions, which have none), and
    // the career start's skip-the-intro flag.
    virtual GRaceParameters* FindEventParameters(uint32_t instanceKey) { (void)instanceKey; return nullptr; }
    virtual uint32_t RaceEntryBits(uint32_t eventKey) { (void)eventKey; return 0; }
    virtual void AddRaceEntryBits(uint32_t eventKey, uint32_t bits) { (void)eventKey, (void)bits; }
    virtual GRaceParameters* GetRaceParameters(uint32_t eventKey) { (void)eventKey; return nullptr; }
    virtual bool SkipCareerIntroFlag() { return false; }
    // The gameplay manager's allow-engage-events, allow-menu-gates and allow-engage-safehouse flags,
    // its free-roam start marker, and clearing its milestone tracking (the list and the counter).
    virtual bool AllowEngageEvents() { return false; }
    virtual bool AllowMenuGates() { return false; }
    virtual bool AllowEngageSafehouse() { return false; }
    virtual void SetFreeRoamStartMarker(uint32_t markerKey) { (void)markerKey; }
    virtual void ResetMilestoneTracking() {}
    // The gameplay manager despawns the characters of its pending-despawn list; the gameplay
    // system manager's event-start hook.
    virtual void DespawnPendingCharacters() {}
    virtual void OnEventStart() {}
    // The zone menus: the chosen zone event and the selected engagable event (names, copied), and
    // whether a world icon record is among the active gate records.
    virtual void SetChosenZoneEvent(const char* name) { (void)name; }
    virtual void SetSelectedEngagableEvent(const char* name) { (void)name; }
    virtual bool IsActiveGateRecord(const uint8_t* record) { (void)record; return false; }
    // The world icons' refresh, and the world models' refresh of every runtime instance whose type
    // flags match `mask`.
    virtual void RefreshWorldIcons() {}
    virtual void RefreshWorldModels(uint32_t mask) { (void)mask; }
    // The slot number of the local human opponent (the online game's local player's, else the first
    // local human opponent's); −1 without one.
    virtual int LocalHumanOpponentSlot() { return -1; }
    // GOpponentManager::FindByVehicle for a car's online marker: the opponent driving `vehicle`,
    // whether it is the local human, the address of the record inside it that the renderer reads,
    // and whether the race status's record of it has its marker flag set. False without one.
    struct OpponentMarker {
        bool localHuman = false;
        const void* record = nullptr;
        bool markerFlag = false;
    };
    virtual bool FindOpponentMarker(ISimable* vehicle, OpponentMarker* out)
    {
        (void)vehicle, (void)out;
        return false;
    }
    // The split-screen start of player 0 or 1 around an instance.
    virtual void GetSplitScreenStart(GRuntimeInstance* instance, int player, bVector3* position, bVector3* direction)
    {
        (void)instance, (void)player;
        *position = bVector3{0.0f, 0.0f, 0.0f};
        *direction = bVector3{0.0f, 0.0f, 0.0f};
    }
    // The message adapter's mode (bit value 4: disconnected online).
    virtual uint32_t MessageAdapterMode() { return 0; }
    // The gameplay manager's scene-requested flag, and its runtime instances' refresh.
    virtual void SetSceneRequested() {}
    virtual void RefreshRuntimeInstances() {}
    // The race database records the event's best values (time, score) from the racer's race.
    virtual void RecordRaceResults(uint32_t eventKey, IRacerInfo* racer) { (void)eventKey, (void)racer; }
    // A statistic reported to the gameplay manager, and one counted up by 1 (its first value is 1).
    virtual void ReportStat(const char* name, float value) { (void)name, (void)value; }
    virtual void IncrementStat(const char* name) { (void)name; }
    // The infractions record: an infraction of the kind bit (1 speeding, 8 assault, 16 hit and
    // run, 32 damage, 64 cooldown, 128 off road) with its value, for the player at the current
    // position and time.
    virtual void ReportInfraction(uint32_t kind, float value) { (void)kind, (void)value; }
    // The infractions record's flags cleared (a player became a pursuit's suspect), and the
    // gameplay manager's per-pursuit statistics started over.
    virtual void ClearInfractions() {}
    virtual void ResetPursuitStats() {}
    // What the cop manager reads and tells: the infractions record's mask of reported kinds, the
    // position of its last infraction and the position and game time (seconds) of its last hit
    // and run (false when none is recorded); a statistic's current value; the pending pursuit
    // statistics committed (evaded or busted); the gameplay manager's two spawn switches (index 0
    // or 1); the gameplay system manager's settling of a free-roam pursuit into the career totals
    // and its two pursuit values (index 0 or 1) for the post-pursuit record, 0 without it; and the
    // career value the post-pursuit record shows.
    virtual uint32_t GetInfractionMask() { return 0; }
    virtual bool GetLastInfractionPosition(bVector3* out) { (void)out; return false; }
    virtual bool GetLastHitAndRun(bVector3* position, float* time) { (void)position, (void)time; return false; }
    virtual float GetStat(const char* name) { (void)name; return 0.0f; }
    virtual void CommitPursuitStats(bool evaded) { (void)evaded; }
    virtual bool GetSpawnSwitch(int index) { (void)index; return false; }
    virtual void SettleFreeRoamPursuit() {}
    virtual float GetSystemPursuitValue(int index) { (void)index; return 0.0f; }
    virtual float GetCareerPostPursuitValue() { return 0.0f; }
    // The career value that selects the free-roam pursuit threat table (0 without a career).
    virtual float GetCareerThreatValue() { return 0.0f; }
    // The GameMode attribute of the current gameplay activity (0 without one), and whether a
    // current activity exists.
    virtual int GetCurrentGameMode() { return 0; }
    virtual bool HasCurrentActivity() { return false; }
    // The gameplay data's global difficulty curve for a positive bias (or for a bias of 0 or
    // below), clamped, at `skill`; 0 without gameplay data.
    virtual float DifficultyCurveValue(bool positiveBias, float skill) { (void)positiveBias, (void)skill; return 0.0f; }
    // The difficulty bias the running race's racers are set up with, when the race has a
    // difficulty record (a career race that adapts); false otherwise (no race, a quick race).
    virtual bool RaceDifficulty(float* bias) { (void)bias; return false; }
    // The speed-trap entries: recording a speed (metres per second) in the active entry with the
    // key (an active entry becomes recorded), and whether an active entry has the key.
    virtual void RecordSpeedTrap(uint32_t entryKey, float metresPerSecond) { (void)entryKey, (void)metresPerSecond; }
    virtual bool HasActiveSpeedTrap(uint32_t trapKey) { (void)trapKey; return false; }
    // The gameplay system manager's win notice and outro request.
    virtual void NotifyWin(float delay, int kind, int value) { (void)delay, (void)kind, (void)value; }
    virtual void RequestOutro(int kind, uint32_t collectionKey) { (void)kind, (void)collectionKey; }
    // The gameplay's hubs, in list order, and the choice of the current one.
    virtual int HubCount() { return 0; }
    virtual GHub* HubAt(int index) { (void)index; return nullptr; }
    virtual void SetCurrentHub(GHub* hub) { (void)hub; }
    // A runtime instance's attributes (its attribute collection), or null.
    virtual const Attrib::Instance* GetAttributes(GRuntimeInstance* instance) { (void)instance; return nullptr; }
    // The instance connected to `instance` under (attribute key, element), or null.
    virtual GRuntimeInstance* FindConnection(GRuntimeInstance* instance, uint32_t key, uint32_t element)
    {
        (void)instance, (void)key, (void)element;
        return nullptr;
    }
    // True when the instance's collection is derived from another (its derived flag).
    virtual bool IsDerived(GRuntimeInstance* instance) { (void)instance; return false; }
    // True while `object` is a live game object of the kind whose registry metatable is `kind`
    // ("GRuntimeInstance", "GRacerInfo", "GHub", ...). Asked before a pointer read back from packed
    // script state is believed.
    virtual bool IsLiveScriptObject(const char* kind, const void* object) { (void)kind, (void)object; return false; }

    // ---- the race database, as the data layer's event and career values read it ----
    virtual bool HasRaceDatabase() { return false; }
    // The event `key` (-1: the event being played: the gameplay status's, else the mission
    // status's); raceOnly refuses missions (GetRaceParameters). False when there is none.
    virtual bool GetEvent(int32_t key, bool raceOnly, DALEventInfo* out) { (void)key, (void)raceOnly, (void)out; return false; }
    // The race database's record of an event: its flags (false without a record), clearing flags.
    virtual bool GetEventRecordFlags(int32_t key, uint32_t* flags) { (void)key, (void)flags; return false; }
    virtual void ClearEventRecordFlags(int32_t key, uint32_t flags) { (void)key, (void)flags; }
    // The race database's current state (used when there is no gameplay status).
    virtual int32_t RaceDatabaseState() { return 0; }
    // True while the race database holds a current event (its current custom race), whose state
    // RaceDatabaseState gives.
    virtual bool RaceDatabaseHasCurrentEvent() { return false; }
    // A key known to the career's showroom list ("rk3_career/showrooms").
    virtual bool IsShowroomKey(int32_t key) { (void)key; return false; }
    // What the race-now manager offers the player; false (out untouched) when it offers nothing.
    virtual bool OfferedEvent(DALOfferedEvent* out) { (void)out; return false; }

    // ---- what runs now (the event and racer values; the game status is HasGameStatus below) ----
    virtual bool HasMissionStatus() { return false; }
    virtual int32_t GameplayStatusState() { return 0; }  // 3 = in an event
    virtual int32_t GameplayStatusMode() { return 0; }
    virtual int32_t GameplayStatusLaps() { return 0; }
    virtual int32_t RacerCount() { return 0; }
    virtual bool IsOnlineMode() { return false; }
    // The pause-state object's slot-11 flag; false without the object.
    virtual bool PauseStateFlag(int32_t* flag) { (void)flag; return false; }

    // ---- the career model (the career values) ----
    virtual bool HasCareer() { return false; }
    virtual bool IsShowroomUnlocked(uint32_t nameHash) { (void)nameHash; return false; }
    // List 6: whether it has an entry, and entry 0's name (null without one).
    virtual bool CareerList6HasEntry() { return false; }
    virtual const char* CareerList6Name() { return nullptr; }
    static constexpr int kDriverSkills = 11;
    virtual float DriverSkill(int index) { (void)index; return 0.0f; }
    virtual void SetDriverSkill(int index, float value) { (void)index, (void)value; }
    virtual int32_t SkillRewardLevel(int index) { (void)index; return 0; }
    // The showroom number (0..6) of the car whose front-end attributes have key `carKey`; false
    // when the car has none.
    virtual bool CarShowroomNumber(uint32_t carKey, int32_t* showroom) { (void)carKey, (void)showroom; return false; }
    // The integer cost of the attribute collection named `collection` ("infraction_speeding", ...);
    // false when the collection is absent.
    virtual bool InfractionCost(const char* collection, int32_t* cost) { (void)collection, (void)cost; return false; }

    // ---- the race being driven (the live racer, vehicle and pursuit values and the HUD commands) ----
    // The player vehicle list (the first entry is the player's car).
    virtual int32_t PlayerVehicleCount() { return 0; }
    virtual DALLiveVehicle* PlayerVehicle(int32_t index) { (void)index; return nullptr; }
    // The world's vehicle lists (list 1 and list 2).
    virtual int32_t VehicleListCount(int32_t list) { (void)list; return 0; }
    virtual const DALLiveVehicle* VehicleListEntry(int32_t list, int32_t index) { (void)list, (void)index; return nullptr; }
    // The race status as the live values read it; null when there is none.
    virtual const DALRaceStatusView* LiveRaceStatus() { return nullptr; }
    // The game status (IGameStatus, the gameplay status of the event values) and its racer records.
    virtual bool HasGameStatus() { return false; }
    virtual const DALRacerView* GameStatusRacer(int32_t index) { (void)index; return nullptr; }
    // The current game room's nitrous setting (online: the active game's room, both flags).
    virtual bool RoomAllowsNitrous(bool online) { (void)online; return true; }
    // The statistics listener (GStatsListener) hears the speed the tachometer shows.
    virtual void ReportSpeed(float metresPerSecond) { (void)metresPerSecond; }

    // ---- the ended event (the result commands), beyond the race status's racer records ----
    virtual bool EventParameters(DALResultEvent* out) { (void)out; return false; }
    virtual int32_t RaceType() { return -1; }            // slot 7
    virtual bool IsOutRunOrBattle() { return false; }    // slot 69
    virtual bool EventWon() { return false; }            // slot 140
    virtual bool EventDominated() { return false; }      // slot 141
    // A float of a racer record (copied as the player's racer value).
    virtual float RacerValue(const DALRacerView* racer) { (void)racer; return 0.0f; }
    // Whether a racer's opponent object is a human opponent (GIHumanOpponent) and a float of its
    // event record.
    virtual bool IsHumanOpponent(const DALRacerView* racer) { (void)racer; return false; }
    virtual float EventRecordValue(const DALRacerView* racer) { (void)racer; return 0.0f; }

    // ---- the gameplay system manager (slots 5 and 6) ----
    virtual bool HasSystemManager() { return false; }
    virtual float StylePoints() { return 0.0f; }
    virtual float CostToState() { return 0.0f; }

    // ---- the career game object (GRK3Game) ----
    virtual bool HasCareerGame() { return false; }
    // Reward float 1..5 of the last event.
    virtual float CareerFloat(int n) { (void)n; return 0.0f; }
    virtual float AttribFloat4() { return 0.0f; }        // GRK3Game::GetAttribFloat4
    // The career's completion, 0 to 1 (0 without the career game object).
    virtual float CareerCompletion() { return 0.0f; }
    virtual float StoredLevel() { return 0.0f; }
    virtual float CareerDriverSkill(int index) { (void)index; return 0.0f; }
    // The front end's driver-skill snapshot (eleven floats).
    virtual float SkillSnapshot(int index) { (void)index; return 0.0f; }

    // ---- the mission status (HasMissionStatus above) ----
    virtual void NotifyMission() {}                      // slot 1
    virtual int32_t MissionState() { return 0; }         // slot 4
    virtual const char* MissionEventName() { return ""; }

    // ---- the current event object and the cops-and-robbers statistics ----
    virtual int32_t CurrentEventCount() { return 0; }    // GEvent's count field
    virtual bool CopsAndRobbersActive() { return false; }
    virtual int32_t CopsAndRobbersLegCount() { return 0; }
    virtual int32_t CopsAndRobbersCounter() { return 0; }
    virtual float TeamScore(int32_t team, int32_t leg) { (void)team, (void)leg; return 0.0f; }
    // The racers of the leg (the race status's racer count) and the local human opponent's record.
    virtual int32_t LegRacerCount() { return 0; }
    virtual bool LegRacer(int32_t index, DALResultLegRacer* out) { (void)index, (void)out; return false; }
    virtual bool LocalHumanRacer(DALResultLocalRacer* out) { (void)out; return false; }

    // ---- the opponent manager ----
    virtual bool HasOpponentManager() { return false; }
    virtual int32_t OpponentCount() { return 0; }
    virtual bool Opponent(int32_t index, DALResultOpponent* out) { (void)index, (void)out; return false; }

    // ---- the race parameters as the challenge values and the world map read them ----
    // The challenge facts of the event `key`; false when it has none.
    virtual bool ChallengeEvent(int32_t key, DALChallengeEvent* out) { (void)key, (void)out; return false; }
    // The 32-bit value stored in the race database's record of the event; false without a record.
    virtual bool ChallengeRecordValue(int32_t key, uint32_t* value) { (void)key, (void)value; return false; }
    // The event's unlock test.
    virtual bool ChallengeUnlockTestPasses(int32_t key) { (void)key; return false; }
    // The world-map facts of the event `key`; false when it has none.
    virtual bool WorldMapEvent(int32_t key, DALWorldMapEvent* out) { (void)key, (void)out; return false; }
    // The current race parameters refuse the world map; the player vehicle is there and lets it
    // open.
    virtual bool RaceParametersRefuseWorldMap() { return false; }
    virtual bool PlayerVehicleAllowsWorldMap() { return false; }

    // ---- the player's car at the start ----
    // The race database's current event's car: false when there is no event or it names no car.
    virtual bool GetCurrentEventCar(GEventCar* out) { (void)out; return false; }
    // RegisterPlayerCar: the car of player `player` with its car-database id (-1 for none).
    virtual void RegisterPlayerCar(int player, ISimable* car, int32_t carId) { (void)player, (void)car, (void)carId; }
    // The opponent manager tells every opponent the start position and direction.
    virtual void NotifyOpponentsOfStart(const bVector3& position, const bVector3& direction)
    {
        (void)position, (void)direction;
    }
};
