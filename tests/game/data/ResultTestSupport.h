/*
 * Replaces the online layer and the running race with objects that a test can set and read
 * directly. Queries answer from public fields, and calls that would reach a server are written to
 * lists or counters. The world fixture links racers, vehicles and race status by pointer, so a
 * test can still change a racer after SetUp and the commands will see it. SetUp installs the
 * online object and TearDown removes it before the base fixture is torn down.
 */
#pragma once
// What the result, online and pause tests share: the scripted online layer and a world of eight
// racers whose player drives record 0 (the scripted result world is part of DalTestSupport.h's).
#include "DalTestSupport.h"
#include "game/data/commands/DALRacerScripted.h"
#include "game/online/public/IOnline.h"
#include "game/data/commands/DALRacerWorld.h"

#include <map>
#include <string>
#include <vector>

// The text is held as a string of its own, so it stays readable after the command that built it is
// gone. When keyed is false, key is just a filler 0.
struct ResReport {
    int32_t statistic;
    uint32_t key;
    int32_t kind;
    float value;
    std::string text;
    bool keyed;
};

class ResScriptedOnline : public IOnline {
public:
    bool loggedIn = false, matchmaking = false;
    std::vector<std::pair<int32_t, bool>> stateCalls;
    bool activeGame = false, transport = false;
    int32_t transportState = 0;
    std::vector<DALOnlinePlayer> players;
    std::vector<std::string> names;   // keeps player texts alive
    std::map<uint32_t, DALOnlineOpponent> opponents;
    std::string host = "host", owner = "owner", local = "me";
    int32_t settingsCalls = 0, settingsFirst = 0, settingsSecond = 0;
    int32_t leaves = 0;
    std::vector<std::vector<int64_t>> messages;
    bool reporter = true, achievements = true;
    std::vector<ResReport> reports;
    // Repeats are kept, in the order they were marked.
    std::vector<int32_t> earned;
    int32_t syncs = 0;

    bool IsOnlineLoggedIn() override { return loggedIn; }
    bool HasMatchmakingManager() override { return matchmaking; }
    // The third argument is dropped; only the slot and whether an argument came with it are
    // recorded.
    void MatchmakingStateCall(int32_t slot, bool hasArg, int32_t) override { stateCalls.push_back({slot, hasArg}); }
    bool HasActiveGame() override { return activeGame; }
    bool HasTransport() override { return transport; }
    int32_t TransportState() override { return transportState; }
    int32_t PlayerCount() override { return static_cast<int32_t>(players.size()); }
    bool Player(int32_t i, DALOnlinePlayer* out) override
    {
        // An index outside the list answers false and leaves *out as it was.
        if (i < 0 || i >= PlayerCount())
            return false;
        *out = players[static_cast<size_t>(i)];
        return true;
    }
    bool OpponentOf(uint32_t key, DALOnlineOpponent* out) override
    {
        auto it = opponents.find(key);
        if (it == opponents.end())
            return false;
        *out = it->second;
        return true;
    }
    // The pointer is valid only until the host string is changed, and the same goes for the two
    // names below.
    const char* HostName() override { return host.c_str(); }
    const char* RoomOwnerName() override { return owner.c_str(); }
    const char* LocalUserName() override { return local.c_str(); }
    void UpdateGameSettings(void*, int32_t first, int32_t second, uint8_t) override
    {
        ++settingsCalls;
        settingsFirst = first;
        settingsSecond = second;
    }
    void LeaveGameRoom() override { ++leaves; }
    void PostMessage(uint32_t port, uint32_t hash, int32_t size, int32_t v0, int32_t v1) override
    {
        messages.push_back({port, hash, size, v0, v1});
    }
    bool HasReporter() override { return reporter; }
    // The text is turned into a std::string here, so it must not be null.
    void ReportValue(int32_t statistic, int32_t kind, float value, const char* text) override
    {
        reports.push_back({statistic, 0, kind, value, text, false});
    }
    void ReportKeyedValue(int32_t statistic, uint32_t key, int32_t kind, float value, const char* text) override
    {
        reports.push_back({statistic, key, kind, value, text, true});
    }
    bool HasAchievementManager() override { return achievements; }
    void MarkAchievementEarned(int32_t index) override { earned.push_back(index); }
    void RequestAchievementSync() override { ++syncs; }
};

// Eight racers; record i finishes in place i + 1; the player drives record 0.
class ResultWorldTest : public DalWorld {
protected:
    void SetUp() override
    {
        DalWorld::SetUp();
        for (int i = 0; i < 8; ++i) {
            racers[i].simable = &vehicles[i];
            racers[i].position = i + 1;
            racers[i].opponentKey = 0x90u + static_cast<uint32_t>(i);
            racers[i].name = "racer" + std::to_string(i);
            racers[i].raceSeconds = 100.0f + static_cast<float>(i);
            vehicles[i].id = i;
            // The status holds the address of the racer, not a copy, which is why tests may edit
            // racers[i] later.
            status.racers.push_back(&racers[i]);
        }
        // This is the same vehicle that racers[0] points to, and that match makes racer 0 the
        // player.
        world.players = {&vehicles[0]};
        world.status = &status;
        world.gameStatus = true;
        Seam<IOnline>::Install(&online);
    }
    void TearDown() override
    {
        // The online object dies with the fixture, so its address has to leave the seam first.
        Seam<IOnline>::Install(nullptr);
        DalWorld::TearDown();
    }
    // Makes value 3025 (online event) read `online` through a scripted event interface.
    DALScriptedValues* ScriptEvents()
    {
        // Callers switch the value on themselves by writing ints[3025] through the returned
        // pointer.
        auto* events = new DALScriptedValues(kDALEvent);
        Manager().SetInterface(kDALEvent, events);
        return events;
    }

    DALScriptedVehicle vehicles[8];
    DALScriptedRacer racers[8];
    DALScriptedRaceStatus status;
    // Both references are views of the one seams object, split by the part a test wants to change.
    DalScriptedLiveWorld& world = seams;
    ResScriptedResultWorld& results = seams;
    ResScriptedOnline online;
};
