#pragma once
// What the game status reaches of the rest of the game: the message ports and event queue, the
// blocking frames and loading screen, the vehicle factory, the player and its vehicle, the track
// streamer, the sound asset queue, the police manager and route guidance, the current hub, the
// encounter manager, the in-game cinematic and the motion seat. Vehicles are named by their
// simulation handles. The default set reaches the game where the game offers the operation and
// answers neutrally where it does not yet; tests install a recording set.
#include "game/core/math/bVector.h"
#include "game/engine/events/targets/SimHandles.h"
#include "game/input/MotionSeat.h"

#include <cstdint>

class IEventParameters;
namespace Pellian {
struct Message;
}

// The events the game status queues in event queue 0.
enum class GGameStatusEvent : int {
    kRefreshHud,         // ERefreshHud
    kUnBlockInput,       // EUnBlockInput
    kCommitAudioAssets,  // ECommitAudioAssets
    kCommitRenderAssets, // ECommitRenderAssets
};

// Who asks the vehicle cache for a vehicle.
enum class GVehicleRequester : int {
    kNone,      // no requester
    kPolice,    // the police manager
    kTraffic,   // the ambient traffic
    kOther,     // anyone else
};

// The readings of the first local player's vehicle the motion seat is fed from.
struct GSeatReadings {
    float rpm = 0.0f;
    float horsepower = 0.0f;
    float driveValue = 0.0f;
    float bodyValue = 0.0f;
    int32_t gear = 0;
    float wheelLoad[4] = {};
    float mass = 0.0f;
    float wheelValues[5][4] = {}; // the five groups of per-wheel chassis values
    float position[3] = {};        // the vehicle's position: the record's last three words
    bool hasBoost = false;
    float boost = 0.0f;
};

class GGameStatusServices {
public:
    virtual ~GGameStatusServices() = default;

    // ---- messages, events and frames ----
    // Queued send of `message` to the port with the name key `port`.
    virtual void Post(Pellian::Message* message, uint32_t port);
    virtual void QueueEvent(GGameStatusEvent event);
    // One blocking frame of the engine loop (after waiting for the render thread).
    virtual void ServiceBlockingFrame();
    // The loading request of the name (type 0xE469857C) enters and leaves the loading monitor.
    virtual void AddLoadingRequest(const char* name);
    virtual void RemoveLoadingRequest(const char* name);

    // ---- the vehicle factory and vehicles ----
    virtual void ServiceVehicleRequests();
    // The handles of vehicle list 0, at most `capacity`.
    virtual int GetVehicles(HSIMABLE* out, int capacity);
    // Whether the handle still resolves to a simulation object.
    virtual bool Exists(HSIMABLE vehicle);
    virtual bool IsVehicleLoading(HSIMABLE vehicle);
    virtual bool IsVehicleActive(HSIMABLE vehicle);
    virtual float GetTimeOutOfView(HSIMABLE vehicle);
    virtual float DistanceToPlayer(HSIMABLE vehicle);
    // Driver class 4, deactivate, kill.
    virtual void ReleaseVehicle(HSIMABLE vehicle);
    // A player's object (any local player).
    virtual bool IsPlayerObject(HSIMABLE vehicle);
    // The vehicle-list bookkeeping is refreshed.
    virtual void RefreshVehicleLists();

    // ---- the first local player and its vehicle ----
    // The first local player's vehicle, 0 without one.
    virtual HSIMABLE GetPlayerVehicle();
    virtual bool GetPlayerHeat(float* heat);
    virtual void SetPlayerHeat(float heat);
    virtual void ResetPlayerDamage();
    virtual void ClearPlayerState();
    // The first player's vehicle is replaced by a new one of `car` (a preset or a vehicle record)
    // at the position and facing; false when none was made.
    virtual bool ReplacePlayerVehicle(const char* car, bool preset, const bVector3& position, const bVector3& facing);
    // The player vehicle answers false to its render readiness query.
    virtual bool IsPlayerVehicleRenderPending();
    virtual bool IsEncounterManagerBusy();
    // The vehicles of the mission's characters that must be loaded before the mission.
    virtual void PreloadMissionVehicles(IEventParameters* parameters);

    // ---- the world, sound, police and guidance ----
    // Runs the track streamer's wait; true when it had to wait.
    virtual bool WaitForStreamer();
    virtual bool LoadsSoundAtRunTime();
    virtual bool IsSoundAssetQueueBusy();
    virtual void CommitAudioAssets();
    virtual bool IsOnlineGame();
    virtual bool CopManagerExists();
    virtual bool IsCopManagerBusy();
    virtual void DeleteCopManager();
    virtual void DisengageGps();
    // The current hub's game mode (3 quick race).
    virtual int GetCurrentGameMode();
    // Asks the gameplay manager to warp the player to the instance; true when it accepts.
    virtual bool RequestWarp(uint32_t instanceKey);
    // The telemetry packet of an event start.
    virtual void SendEventStartTelemetry();
    // An in-game cinematic exists.
    virtual bool CinematicExists();

    // ---- the motion seat ----
    virtual bool IsSeatActive();
    virtual bool IsSeatPaused();
    virtual void SetSeatPaused(bool paused);
    // The first local player's vehicle readings; false when it lacks one of the interfaces.
    virtual bool GetSeatReadings(GSeatReadings* out);
    virtual void FeedSeat(kinet::CarStateRecord& record, float level, float dt);

    // The installed services (the default ones when none is installed); null restores them.
    static GGameStatusServices& Get();
    static void Install(GGameStatusServices* services);
};
