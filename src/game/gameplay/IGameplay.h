#pragma once
// What the rest of the game asks of the gameplay code: the gameplay manager (GManager) and its
// runtime instances, the gameplay system manager, the game's own services (game modes, the quick
// game, the mission starter, teleports, autosave, the career's movie queue), the race, mission and
// game status while they exist, and the gameplay set-up of the game flow. Reached through
// Seam<IGameplay>; the methods below are the do-nothing default used while gameplay is absent: no
// race, mission or game runs, no instance is found, no save is allowed.
#include "game/core/math/bVector.h"
#include "game/engine/Seam.h"
#include "game/gameplay/GameplayInterfaces.h"

#include <cstdint>

class IPlayer;
namespace GameCore {
class IPolicy;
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
    // The camera-streaming flag: while set, streaming follows the players' cameras.
    virtual void SetCameraStreaming(bool on) { (void)on; }

    // ---- what runs now ----
    // The race, mission and game status while a race, mission or game runs; null otherwise.
    virtual IRaceStatus* RaceStatus() { return nullptr; }
    virtual IMissionStatus* MissionStatus() { return nullptr; }
    virtual IGameStatus* GameStatus() { return nullptr; }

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
    virtual void AbandonRunningRace() {}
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
    // The career: adds the movie to its movie queue.
    virtual void QueueCareerMovie(const char* name, int value, int kind) { (void)name, (void)value, (void)kind; }
    // A player's speed milestones: the bits (as in Sim::SpeedMilestoneFlags) that just rose.
    virtual void OnSpeedMilestones(IPlayer* player, uint32_t risen) { (void)player, (void)risen; }
};
