#pragma once
// What the race event flow reaches of the rest of the game beyond the race services: the vehicles'
// readiness, the track streamer, the police manager, the car render data, the sound asset queue,
// the gameplay manager's cached vehicles, the road network's race marks, the message adapter's
// mode, the event name, the hub's settings, the race observers, the triggers and the players.
// The default set reaches the game where the game offers the operation and answers neutrally where
// it does not yet; tests install a recording set.
#include "game/engine/events/targets/SimHandles.h"

#include <cstdint>

class IEventParameters;
class GRuntimeInstance;
class ISimable;
struct GRaceSettings;

class GRaceEventServices {
public:
    virtual ~GRaceEventServices() = default;

    // ---- readiness ----
    // The vehicle's sound and render readiness queries (true without the interface, and true
    // while the subsystem that would make it ready is absent).
    virtual bool IsAudioReady(HSIMABLE vehicle);
    virtual bool IsRenderReady(HSIMABLE vehicle);
    virtual bool AreCachedVehiclesLoaded();
    // The track streamer's wait (true when it had to service sections) and whether it still asks
    // for service.
    virtual bool WaitForStreamer();
    virtual bool StreamerNeedsService();
    virtual bool IsCopManagerBusy();
    virtual bool CarRenderHasPendingWork();
    virtual void CarRenderCompleteQueue();
    virtual bool IsSoundAssetQueueBusy();
    virtual void CommitAudioAssets();
    // ECommitAudioAssets and ECommitRenderAssets queued.
    virtual void QueueCommitAssets();

    // ---- the event ----
    // The race database's parameters of the collection key (null without).
    virtual IEventParameters* FindEventParameters(uint32_t collectionKey);
    // The race observer of the race type is created; told the race started; updated; the event
    // name becomes current; the hub fills the settings block.
    virtual void CreateObserver(int raceType);
    virtual void NotifyObserversRaceStarted();
    virtual void UpdateObservers(float dt);
    virtual void SetCurrentEventName(const char* name);
    virtual void FillHubSettings(IEventParameters* parameters, GRaceSettings* settings);
    // The message adapter's mode (2 online, 4 disconnected) and career play.
    virtual uint32_t GetAdapterMode();
    virtual bool IsCareerPlay();
    // One draw of the global random seed: bRandom(range).
    virtual int DrawRandom(int range);
    // The gameplay manager: release the cached character vehicles; create the vehicles of the
    // activity's character instances.
    virtual void ReleaseCachedCharacterVehicles();
    virtual void PreloadCharacterVehicles(GRuntimeInstance* activity);
    // The race database is in its refresh mode (the parameters then re-read their attributes).
    virtual bool IsRaceDatabaseRefreshing();
    // The race database's parameters of the collection key re-read their attributes.
    virtual void RefreshEventParameters(uint32_t collectionKey);
    // The road network's shortcut markers and race-route marks are cleared.
    virtual void ClearRoadShortcutMarkers();
    virtual void ResetRoadRaceMarks();
    // The online game's record: its two start flags cleared, its per-race state reset.
    virtual void ClearOnlineStartFlags();
    virtual void ResetOnlineRaceState();
    // The gameplay garbage collector is flushed.
    virtual void FlushGarbage();
    // The game status's loading switch, its finishing of the preparation, and GPS reset.
    virtual void SetGameStatusLoading(bool on);
    virtual void FinishGameStatusPreparation();
    virtual void ResetGps();
    // Every trigger is reset; the checkpoint triggers that are enabled are counted.
    virtual void ResetTriggers();
    virtual int CountEnabledCheckpoints();
    // The players: speed breakers off; at the event's end also forced stops ended and police
    // re-enabled for players whose vehicle AI is not in pursuit.
    virtual void SwitchOffSpeedBreakers();
    virtual void RestorePlayersAfterEvent();
    virtual void SetRainOverride(float value);
    // The player's units are metric (the data layer's speed-unit setting is 1).
    virtual bool IsMetricUnits();
    // The race's start text (a text key) flashes once on the first local player's HUD.
    virtual void ShowRaceStartFlasher(const char* textKey);
    virtual void RefreshIconsForRoaming();
    // The opponent's grid-slot spawn and racer registration, then one blocking frame.
    virtual void ServiceBlockingFrame();

    // Whether a car render connection class is registered (else no car becomes render-ready) and
    // whether a sound system exists (else no car's sound becomes ready).
    static bool CarRenderInstalled();
    static bool SoundInstalled();

    static GRaceEventServices& Get();
    static void Install(GRaceEventServices* services);
};
