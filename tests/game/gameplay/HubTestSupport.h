/*
 * Replaces everything the hub code asks of the game with in-memory state, so a test can set the
 * answers and inspect the calls. The fixture installs one HubRecordingServices; a test fills its
 * tables, calls CreateHubs, drives the hubs and then reads the record lists. Some calls change
 * later answers: starting or releasing an activity changes what ActivityRuns reports, and
 * creating, warping or killing a vehicle changes the existence and pose queries. The hub tables
 * must be filled before CreateHubs, since the hubs are made from them.
 */
#pragma once
// Recording hub services for the hub and hub-vehicle tests: collections, attributes and events
// are tables the test fills; messages, events, activity starts and vehicle operations are
// recorded; vehicles are handles the services hand out (the player car database stand-in builds
// nothing but records the car record and flags).
#include "game/core/UCrc32.h"
#include "game/engine/events/PellianMessage.h"
#include "game/gameplay/public/GHub.h"
#include "game/gameplay/hubs/GHubServices.h"
#include "game/gameplay/hubs/GHubSimHelper.h"
#include "game/gameplay/public/GRuntimeInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace hubtest {

// Holds a byte copy of the message rather than a pointer, so it stays readable after the poster's
// message is gone.
struct HubPostRecord {
    uint32_t type;
    uint32_t port;
    bool immediate;
    std::vector<uint8_t> bytes;
    // The i-th 32-bit payload word after the 16-byte header.
    uint32_t Word(size_t i) const
    {
        // A word past the end reads as 0, so a test that expects 0 can't tell a short message from
        // a real zero. Check the size of bytes where that matters.
        uint32_t w = 0;
        // The whole word must fit: in a 24-byte message Word(1) needs 16 + 4 + 4 = 24 bytes and is
        // read, while Word(2) needs 28 and gives 0.
        if (16 + 4 * i + 4 <= bytes.size())
            std::memcpy(&w, bytes.data() + 16 + 4 * i, 4);
        return w;
    }
};

// Carries just a key and the activity type. Whether it runs is kept in the services' running set,
// not here.
struct HubActivity : GRuntimeInstance {
    explicit HubActivity(uint32_t key) : key(key) {}
    uint32_t GetKey() const override { return key; }
    int GetType() const override { return kActivity; }
    uint32_t key;
};

// The arguments of one successful CreateVehicle call with the handle it returned.
struct HubVehicleRecord {
    uint32_t handle;
    int32_t car;
    bVector3 position;
    bVector3 facing;
    uint32_t flags;
};

struct HubWarpRecord {
    uint32_t handle;
    bVector3 position;
    bVector3 forward;
    float speed;
};

class HubRecordingServices : public GHubServices {
public:
    // ---- tables ----
    std::vector<uint32_t> hubs;
    // The int, key and array tables are indexed by (collection key, attribute key).
    std::map<std::pair<uint32_t, uint32_t>, int32_t> ints;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> keys;
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> arrays;
    std::map<uint32_t, GHubLocation> locations;
    std::map<uint32_t, GHubEventInfo> events; // by collection key
    // Owns the activities; FindActivity hands out plain pointers into this map, so they last only
    // as long as the entry.
    std::map<uint32_t, std::unique_ptr<HubActivity>> activities;
    // Changed by StartActivity and ReleaseActivity, and a test may also fill it beforehand to pose
    // an activity as already running.
    std::set<uint32_t> running;
    std::set<uint32_t> unlocked, completed;
    std::list<uint32_t> available, quickRaces;
    std::map<std::pair<uint32_t, int>, int32_t> dataInts;
    std::map<std::pair<uint32_t, int32_t>, int32_t> dataIntsFor; // by (id, argument)
    std::map<std::pair<uint32_t, int>, float> dataReals;
    // Looked up by the pointer's identity; the parameters object itself is not read, so the test
    // must pass the same pointer it stored.
    std::map<IEventParameters*, GHubEventSetup> setups;
    GQuickRaceOptions quickOptions;
    // What SetupHubEvent returns, whichever event key it is given.
    uint32_t rootActivity = 0;
    int players = 1;
    bool paused = false, memcardBusy = false, started = false;
    bool gameStatus = true, busy = false, eventPending = false, inEvent = false, raceStatus = false;
    bool onlineStatus = false;
    int onlineValue = 0;
    bool createFails = false;
    std::set<int32_t> missingCars; // car records the player car database does not hold

    // ---- records ----
    std::vector<HubPostRecord> posts;
    std::vector<uint32_t> adapterModes;
    // Calls of several kinds share this list, so a test can check their order, for example a
    // "Release" before the next "Start".
    std::vector<std::string> log;
    int autoSaves = 0, cancelAutoSaves = 0;
    std::vector<int32_t> modeChanges;
    std::vector<uint32_t> flows;
    std::vector<uint32_t> startOverrides;
    std::vector<uint32_t> startedEvents;
    // vehicles
    uint32_t nextHandle = 100;
    std::set<uint32_t> alive;
    // An entry stays here after its vehicle is killed, which is why VehiclePose checks alive as
    // well.
    std::map<uint32_t, std::pair<bVector3, bVector3>> poses;
    std::vector<HubVehicleRecord> created;
    std::vector<uint32_t> killed;
    std::vector<HubWarpRecord> warps;
    std::vector<std::pair<int, uint32_t>> given;
    float pendingSpeed = 0.0f;
    std::vector<std::pair<uint32_t, float>> heats;

    // A start location of 0 means none: nothing is stored, and ReadKey answers 0 for the absent
    // entry.
    void AddHub(uint32_t key, int32_t mode, uint32_t startLocation = 0)
    {
        hubs.push_back(key);
        ints[{key, GHub::kGameModeKey}] = mode;
        if (startLocation != 0)
            keys[{key, GHub::kStartLocationKey}] = startLocation;
    }
    // The activity is registered but not running. Adding the same key again destroys the earlier
    // object, so pointers to it must no longer be used.
    HubActivity* AddActivity(uint32_t key)
    {
        auto& slot = activities[key];
        slot = std::make_unique<HubActivity>(key);
        return slot.get();
    }
    // Returns copies in the order of posting; posts made later don't show up in a list already
    // taken.
    std::vector<HubPostRecord> PostsOfType(uint32_t type) const
    {
        std::vector<HubPostRecord> out;
        for (const HubPostRecord& p : posts)
            if (p.type == type)
                out.push_back(p);
        return out;
    }

    std::vector<uint32_t> HubCollections() override { return hubs; }
    // On a missing attribute the output is left untouched, so whatever the caller put there
    // remains.
    bool ReadInt(uint32_t c, uint32_t a, int32_t* v) override
    {
        auto it = ints.find({c, a});
        if (it == ints.end())
            return false;
        *v = it->second;
        return true;
    }
    // A missing key and a stored 0 look the same to the caller.
    uint32_t ReadKey(uint32_t c, uint32_t a) override
    {
        auto it = keys.find({c, a});
        return it == keys.end() ? 0 : it->second;
    }
    const char* ReadText(uint32_t c, uint32_t a) override
    {
        (void)c, (void)a;
        return nullptr;
    }
    std::vector<uint32_t> ReadKeyArray(uint32_t c, uint32_t a) override
    {
        auto it = arrays.find({c, a});
        return it == arrays.end() ? std::vector<uint32_t>{} : it->second;
    }
    // Looks at the locations table alone, so a key added only through AddHub does not count as
    // existing here.
    bool CollectionExists(uint32_t c) override { return locations.count(c) != 0; }
    bool ReadLocation(uint32_t c, GHubLocation* out) override
    {
        auto it = locations.find(c);
        if (it == locations.end())
            return false;
        *out = it->second;
        return true;
    }
    void Post(Pellian::Message* m, uint32_t port, bool immediate) override
    {
        HubPostRecord r{m->type, port, immediate, {}};
        // The length comes from the message's own size field, which must cover the header and the
        // whole payload for Word to find it.
        r.bytes.assign(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
        posts.push_back(std::move(r));
    }
    void SetAdapterMode(uint32_t mode) override { adapterModes.push_back(mode); }
    void PostAutoSave() override { ++autoSaves; }
    void PostCancelAutoSave() override { ++cancelAutoSaves; }
    void PostChangeGameMode(int32_t mode) override { modeChanges.push_back(mode); }
    void PostQueueFEFlow(uint32_t flow) override { flows.push_back(flow); }
    bool IsPaused() override { return paused; }
    bool IsMemoryCardBusy() override { return memcardBusy; }
    bool GameplayStarted() override { return started; }
    int CountPlayers() override { return players; }
    bool HasOnlineStatus() override { return onlineStatus; }
    int OnlineStatus() override { return onlineValue; }
    void OpenWorldMap(int mode) override { log.push_back("OpenWorldMap " + std::to_string(mode)); }
    bool HasGameStatus() override { return gameStatus; }
    bool GameStatusBusy() override { return busy; }
    bool GameStatusEventPending() override { return eventPending; }
    bool GameStatusInEvent() override { return inEvent; }
    void GameStatusEndEvent() override { log.push_back("EndEvent"); }
    void GameStatusStartEvent(uint32_t careerKey) override { startedEvents.push_back(careerKey); }
    bool HasRaceStatus() override { return raceStatus; }
    void RaceStatusClearEventParameters() override { log.push_back("ClearEventParameters"); }
    void ResetGameplaySystems() override { log.push_back("ResetSystems"); }
    void SetStartOverride(uint32_t key) override { startOverrides.push_back(key); }
    bool FindEvent(uint32_t key, GHubEventInfo* out) override
    {
        auto it = events.find(key);
        if (it == events.end())
            return false;
        *out = it->second;
        return true;
    }
    // Scans by career key, whereas FindEvent looks up the collection key. If two events share a
    // career key, the one with the lower collection key is found, as the map is ordered.
    bool FindEventByCareerKey(uint32_t careerKey, GHubEventInfo* out) override
    {
        for (const auto& [k, e] : events)
            if (e.careerKey == careerKey) {
                *out = e;
                return true;
            }
        return false;
    }
    // The order is by ascending collection key, not the order in which the test added the events.
    std::vector<GHubEventInfo> AllEvents() override
    {
        std::vector<GHubEventInfo> out;
        for (const auto& [k, e] : events)
            out.push_back(e);
        return out;
    }
    bool ReadEventSetup(IEventParameters* p, GHubEventSetup* out) override
    {
        auto it = setups.find(p);
        if (it == setups.end())
            return false;
        *out = it->second;
        return true;
    }
    GQuickRaceOptions QuickRaceOptions() override { return quickOptions; }
    uint32_t SetupHubEvent(uint32_t key) override
    {
        log.push_back("SetupHubEvent " + std::to_string(key));
        return rootActivity;
    }
    void PrepareEvent(const GHubEventInfo& e) override { log.push_back("PrepareEvent " + std::to_string(e.collectionKey)); }
    GRuntimeInstance* FindActivity(uint32_t key) override
    {
        auto it = activities.find(key);
        return it == activities.end() ? nullptr : it->second.get();
    }
    bool ActivityRuns(uint32_t key) override { return running.count(key) != 0; }
    // Needs no entry in activities. Starting a key twice leaves it in the set once but logs it
    // twice, so repeated starts stay visible.
    void StartActivity(uint32_t key) override
    {
        running.insert(key);
        log.push_back("Start " + std::to_string(key));
    }
    // Logged even if the key was not running.
    void ReleaseActivity(uint32_t key) override
    {
        running.erase(key);
        log.push_back("Release " + std::to_string(key));
    }
    bool IsCareerEventUnlocked(uint32_t k) override { return unlocked.count(k) != 0; }
    bool IsCareerEventCompleted(uint32_t k) override { return completed.count(k) != 0; }
    // Replaces the caller's list rather than adding to it, as does the quick race query below.
    void GetAvailableCareerEvents(std::list<uint32_t>& out) override { out = available; }
    void GetAvailableQuickRaces(std::list<uint32_t>& out) override { out = quickRaces; }
    // An entry that was not set reads as 0. Values written through SetDataInt come back from here,
    // as both use the same table.
    int32_t DataInt(uint32_t id, int index) override
    {
        auto it = dataInts.find({id, index});
        return it == dataInts.end() ? 0 : it->second;
    }
    void SetDataInt(uint32_t id, int index, int32_t value) override { dataInts[{id, index}] = value; }
    int32_t DataIntFor(uint32_t id, int32_t argument) override
    {
        auto it = dataIntsFor.find({id, argument});
        return it == dataIntsFor.end() ? 0 : it->second;
    }
    // Unlike DataInt, this reports a missing entry by returning false and leaves the output alone.
    bool DataReal(uint32_t id, int index, float* value) override
    {
        auto it = dataReals.find({id, index});
        if (it == dataReals.end())
            return false;
        *value = it->second;
        return true;
    }
    void SetPlayerCarHeat(uint32_t vehicle, float heat) override { heats.push_back({vehicle, heat}); }
    bool VehicleExists(uint32_t h) override { return alive.count(h) != 0; }
    bool VehiclePose(uint32_t h, bVector3* position, bVector3* forward) override
    {
        auto it = poses.find(h);
        if (alive.count(h) == 0 || it == poses.end())
            return false;
        *position = it->second.first;
        *forward = it->second.second;
        return true;
    }
    // A car record exists unless the test lists it in missingCars. CreateVehicle does not consult
    // that set; createFails is its only switch.
    bool CarRecordExists(int32_t car) override { return missingCars.count(car) == 0; }
    // Returns 0 for failure, and then uses up no handle and records nothing. Otherwise the handles
    // count up from 100, so the second vehicle of a test is 101, and its pose is at once readable
    // through VehiclePose.
    uint32_t CreateVehicle(int32_t car, const bVector3& position, const bVector3& facing, uint32_t flags) override
    {
        if (createFails)
            return 0;
        const uint32_t h = nextHandle++;
        alive.insert(h);
        poses[h] = {position, facing};
        created.push_back({h, car, position, facing, flags});
        return h;
    }
    // Ends the handle's existence for later queries; handles are not reused.
    void KillVehicle(uint32_t h) override
    {
        killed.push_back(h);
        alive.erase(h);
    }
    void GiveVehicleToPlayer(int player, uint32_t h) override { given.push_back({player, h}); }
    // The new pose is what VehiclePose reports next for a living vehicle, while the speed is kept
    // only in the warp record.
    void WarpVehicle(uint32_t h, const bVector3& position, const bVector3& forward, float speed) override
    {
        warps.push_back({h, position, forward, speed});
        poses[h] = {position, forward};
    }
    // ---- the showroom and the online game room (recording stand-ins) ----
    bool showroom = false, room = false, roomLapMode = false, roomRanked = false;
    int32_t roomValue = 0;
    int roomCount = 0;
    // Independent of SetAdapterMode, which only records: a test that needs other bits sets them
    // here.
    uint32_t adapterBits = 1;
    // Kept apart from log, so the order between an entry here and one there can't be checked.
    std::vector<std::string> online;
    uint32_t GetAdapterModeBits() override { return adapterBits; }
    bool HasShowroom() override { return showroom; }
    void SetShowroomPosition(const bVector3& p) override { online.push_back("ShowroomAt " + std::to_string(int(p.x))); }
    // Records the call without changing poses. Coordinates are cut toward zero in the text, so
    // 12.7 shows as 12.
    void PlaceOnGround(uint32_t v, const bVector3& p, const bVector3& f) override
    {
        online.push_back("PlaceOnGround " + std::to_string(v) + " " + std::to_string(int(p.x)) + " " +
                         std::to_string(int(f.x)));
    }
    bool HasGameRoom() override { return room; }
    bool RoomLapMode() override { return roomLapMode; }
    int32_t RoomValue() override { return roomValue; }
    bool RoomRanked() override { return roomRanked; }
    void RoomUpdateSettings() override { online.push_back("RoomUpdateSettings"); }
    void RoomResetRaceChoice() override { online.push_back("RoomResetRaceChoice"); }
    void SetOnlinePhase(int phase) override { online.push_back("Phase " + std::to_string(phase)); }
    int OnlineGameRoomCount() override { return roomCount; }
    void QueueReadyForGameRoomInit(int index) override { online.push_back("ReadyForGameRoomInit " + std::to_string(index)); }
    void SetupOnlineOpponent(int key) override { online.push_back("SetupOpponent " + std::to_string(key)); }
    void SetLocalOpponentCar(int32_t car) override { online.push_back("LocalCar " + std::to_string(car)); }
    void ReleaseOnlineOpponents() override { online.push_back("ReleaseOpponents"); }
    void ResetSceneryGroups() override { online.push_back("ResetScenery"); }
    // Picks the last choice instead of a random one, so results are repeatable: a range of 4 gives
    // 3.
    int DrawRandom(int range) override { return range - 1; }

    // Reading clears the speed, so one pending value serves a single call and the next call gets
    // 0.
    float TakeCareerStartSpeed() override
    {
        const float s = pendingSpeed;
        pendingSpeed = 0.0f;
        return s;
    }
};

// Installs the recording services and creates the hub vehicles (and through them the hubs).
class HubFixture : public ::testing::Test {
protected:
    void SetUp() override { GHubServices::Install(&services); }
    void TearDown() override
    {
        // The hubs and the helper are destroyed while the recording services are still installed,
        // so calls they make on the way out still have a receiver.
        GHub::DestroyHubs();
        GHubSimHelper::Destroy();
        // This flag is held by GHub, not by the fixture, so it would otherwise carry over into the
        // next test.
        GHub::SetHubLoading(false);
        GHubServices::Install(nullptr);
    }
    // Creates the helper and the hubs of the services' tables.
    void CreateHubs() { GHubSimHelper::Create(); }
    // Gives the first hub with the mode, or null if there is none, so tests should check the
    // result. Empty slots in the hub list are skipped.
    GHub* HubOfMode(int32_t mode)
    {
        for (GHub* hub : GHub::Hubs())
            if (hub != nullptr && hub->GetGameMode() == mode)
                return hub;
        return nullptr;
    }
    // A member of the fixture, so each test starts with empty tables and records, and the object
    // outlives TearDown.
    HubRecordingServices services;
};

} // namespace hubtest
