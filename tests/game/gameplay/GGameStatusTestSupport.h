/*
 * Records what the code under test asks for and answers its questions from public fields, so a
 * test sets the fields, runs the code, then reads the logs. The two service classes share no
 * state. In each, the string log keeps one common order for the actions written to it, while
 * posts, events, warps and event names go to vectors of their own, so their order relative to that
 * log is not kept. Most answers stay as the test set them, but asking whether a vehicle is loading
 * uses up one of its remaining answers.
 */
#pragma once
// Recording services for the game-status and race-event-flow tests: the game status's reaches
// (messages, events, frames, loading requests, vehicles, the player, the seat) and the race event
// flow's (readiness, streamer, sounds, observers, event name) are recorded or answered from fields
// the test sets.
#include "game/engine/events/PellianMessage.h"
#include "game/gameplay/status/GGameStatusServices.h"
#include "game/gameplay/status/GRaceEventServices.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gstest {

// Holds the two values copied out of a posted message, so the record does not depend on how long
// the message itself lives.
struct StatusPost {
    uint32_t type;
    uint32_t port;
};

class RecordingGameStatusServices : public GGameStatusServices {
public:
    std::vector<StatusPost> posted;
    std::vector<GGameStatusEvent> events;
    // Loading requests share this log with the other actions and are told apart by a prefix:
    // adding X logs +X and removing it logs -X.
    std::vector<std::string> calls;
    int blockingFrames = 0;
    // Vehicles: list 0, how many more loading answers each gives, which exist / are active.
    std::vector<HSIMABLE> vehicles;
    // Counts questions, not frames: the number drops each time IsVehicleLoading is asked about
    // that vehicle.
    std::map<HSIMABLE, int> loadingFrames;
    std::set<HSIMABLE> existing;
    std::set<HSIMABLE> inactive;
    std::set<HSIMABLE> players;
    std::map<HSIMABLE, float> outOfView;
    std::map<HSIMABLE, float> distance;
    std::vector<HSIMABLE> released;
    HSIMABLE playerVehicle = 0;
    // While this is false GetPlayerHeat leaves the caller's value untouched, so the heat field has
    // no effect.
    bool hasHeat = false;
    float heat = 0.0f;
    std::vector<float> heatSet;
    int gameMode = 0;
    bool copManager = false;
    bool warpAccepts = false;
    std::vector<uint32_t> warps;
    bool cinematic = false;
    bool seatActive = false;
    bool seatPaused = false;
    bool hasReadings = false;
    GSeatReadings readings;
    std::vector<kinet::CarStateRecord> seatRecords;
    std::vector<float> seatLevels;

    void Post(Pellian::Message* message, uint32_t port) override { posted.push_back({message->type, port}); }
    void QueueEvent(GGameStatusEvent event) override { events.push_back(event); }
    void ServiceBlockingFrame() override { ++blockingFrames; }
    // The name must not be null, since it is appended to a std::string.
    void AddLoadingRequest(const char* name) override { calls.push_back(std::string("+") + name); }
    void RemoveLoadingRequest(const char* name) override { calls.push_back(std::string("-") + name); }
    void ServiceVehicleRequests() override { calls.push_back("ServiceVehicleRequests"); }
    // Returns the number of handles written, not the number known: three vehicles with a capacity
    // of 2 give 2, the first two in list order.
    int GetVehicles(HSIMABLE* out, int capacity) override
    {
        int n = 0;
        for (HSIMABLE v : vehicles)
            if (n < capacity)
                out[n++] = v;
        return n;
    }
    bool Exists(HSIMABLE v) override { return existing.count(v) != 0; }
    bool IsVehicleLoading(HSIMABLE v) override
    {
        // A vehicle set to 2 answers true, true, then false from there on. One without an entry is
        // not loading, and the count stops at zero.
        auto it = loadingFrames.find(v);
        if (it == loadingFrames.end() || it->second <= 0)
            return false;
        --it->second;
        return true;
    }
    // A vehicle must be in the existing set to be active; leaving it out of the inactive set is
    // not enough.
    bool IsVehicleActive(HSIMABLE v) override { return existing.count(v) != 0 && inactive.count(v) == 0; }
    // The count test comes first because the map's index operator would insert an entry for an
    // unknown vehicle.
    float GetTimeOutOfView(HSIMABLE v) override { return outOfView.count(v) ? outOfView[v] : 0.0f; }
    float DistanceToPlayer(HSIMABLE v) override { return distance.count(v) ? distance[v] : 0.0f; }
    // Only logs the handle. The vehicle stays in the list and in the existing set until the test
    // takes it out, so it can be released and logged again.
    void ReleaseVehicle(HSIMABLE v) override { released.push_back(v); }
    bool IsPlayerObject(HSIMABLE v) override { return players.count(v) != 0; }
    HSIMABLE GetPlayerVehicle() override { return playerVehicle; }
    bool GetPlayerHeat(float* out) override
    {
        if (hasHeat)
            *out = heat;
        return hasHeat;
    }
    // The new heat is logged but not written to the heat field, so GetPlayerHeat keeps giving the
    // value the test chose.
    void SetPlayerHeat(float h) override { heatSet.push_back(h); }
    void ResetPlayerDamage() override { calls.push_back("ResetPlayerDamage"); }
    void ClearPlayerState() override { calls.push_back("ClearPlayerState"); }
    bool WaitForStreamer() override { return false; }
    bool LoadsSoundAtRunTime() override { return false; }
    bool IsSoundAssetQueueBusy() override { return false; }
    bool CopManagerExists() override { return copManager; }
    int GetCurrentGameMode() override { return gameMode; }
    bool RequestWarp(uint32_t key) override
    {
        // The key is logged before the answer, so refused warps are counted too.
        warps.push_back(key);
        return warpAccepts;
    }
    bool CinematicExists() override { return cinematic; }
    bool IsSeatActive() override { return seatActive; }
    bool IsSeatPaused() override { return seatPaused; }
    bool GetSeatReadings(GSeatReadings* out) override
    {
        if (hasReadings)
            *out = readings;
        return hasReadings;
    }
    void FeedSeat(kinet::CarStateRecord& record, float level, float dt) override
    {
        (void)dt;
        // Both vectors grow together, so the same index in each belongs to the same feed.
        seatRecords.push_back(record);
        seatLevels.push_back(level);
    }

    // Both values must match: a message of the right type sent to another port is not counted.
    size_t CountPosts(uint32_t type, uint32_t port) const
    {
        size_t n = 0;
        for (const StatusPost& p : posted)
            n += (p.type == type && p.port == port) ? 1 : 0;
        return n;
    }
};

// With its default fields nothing is pending or busy and the cached vehicles are loaded, so a test
// only sets what should hold the race event flow back.
class RecordingRaceEventServices : public GRaceEventServices {
public:
    std::vector<std::string> calls;
    // Holds the vehicles that are not ready, so an empty set means every vehicle is. The render
    // set works the same way.
    std::set<HSIMABLE> audioPending;
    std::set<HSIMABLE> renderPending;
    bool cachedLoaded = true;
    bool copsBusy = false;
    bool queueBusy = false;
    bool renderWork = false;
    uint32_t adapterMode = 0;
    bool careerPlay = false;
    std::vector<std::string> eventNames;
    int observerUpdates = 0;

    bool IsAudioReady(HSIMABLE v) override { return audioPending.count(v) == 0; }
    bool IsRenderReady(HSIMABLE v) override { return renderPending.count(v) == 0; }
    bool AreCachedVehiclesLoaded() override { return cachedLoaded; }
    bool WaitForStreamer() override { calls.push_back("WaitForStreamer"); return false; }
    bool IsCopManagerBusy() override { return copsBusy; }
    bool CarRenderHasPendingWork() override { return renderWork; }
    bool IsSoundAssetQueueBusy() override { return queueBusy; }
    void CommitAudioAssets() override { calls.push_back("CommitAudioAssets"); }
    void QueueCommitAssets() override { calls.push_back("QueueCommitAssets"); }
    IEventParameters* FindEventParameters(uint32_t) override { return nullptr; }
    void NotifyObserversRaceStarted() override { calls.push_back("ObserversRaceStarted"); }
    void UpdateObservers(float) override { ++observerUpdates; }
    // A null name is replaced before it is stored, because a std::string must not be built from a
    // null pointer.
    void SetCurrentEventName(const char* name) override { eventNames.push_back(name != nullptr ? name : ""); }
    uint32_t GetAdapterMode() override { return adapterMode; }
    void ReleaseCachedCharacterVehicles() override { calls.push_back("ReleaseCachedCharacterVehicles"); }
    bool IsCareerPlay() override { return careerPlay; }
    void SetGameStatusLoading(bool on) override { calls.push_back(on ? "Loading on" : "Loading off"); }
    void ResetTriggers() override { calls.push_back("ResetTriggers"); }
    void RestorePlayersAfterEvent() override { calls.push_back("RestorePlayersAfterEvent"); }
    void RefreshIconsForRoaming() override { calls.push_back("RefreshIconsForRoaming"); }
    void ServiceBlockingFrame() override { calls.push_back("ServiceBlockingFrame"); }
    bool metricUnits = false;
    std::vector<std::string> startFlashers;
    bool IsMetricUnits() override { return metricUnits; }
    void ShowRaceStartFlasher(const char* key) override { startFlashers.emplace_back(key != nullptr ? key : ""); }
    // The random draw is the real one: the tests read the global seed.
};

} // namespace gstest
