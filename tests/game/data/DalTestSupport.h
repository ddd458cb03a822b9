/*
 * Supplies scripted answers for gameplay and the front end, and a fixture that installs them
 * around a fresh database and manager. The gameplay classes form one inheritance chain ending in
 * DalScriptedSeams, so a single object answers every layer; tests set its public members and the
 * overrides read them when the data layer calls. DalWorld opens the database on an image path that
 * does not exist, creates UserData itself, and undoes the global state in TearDown. Tests then
 * work through Manager() and write rows with Row.
 */
#pragma once
// What the data-layer tests share: an open game database with a UserData table, an empty player
// car database, the manager with its interfaces, and scripted gameplay and front-end stand-ins.
#include "game/data/commands/DALRacerScripted.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/MemoryFileVfs.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/stages/GameFlowState.h"
#include "game/frontend/public/IFrontEnd.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Gameplay as a test scripts it.
class DalScriptedGameplay : public IGameplay {
public:
    // On by default, so that tests get answers without any setup; turning it off makes the event
    // ids refuse.
    bool raceDatabase = true;
    bool mission = false;
    int32_t statusState = 0;
    int32_t statusMode = 0;
    int32_t statusLaps = 0;
    int32_t racers = 0;
    int32_t raceDatabaseState = 0;
    bool raceDatabaseEvent = false;       // the race database holds a current event
    bool played = false;                  // an event being played (key -1)
    DALEventInfo playedEvent;
    std::map<int32_t, DALEventInfo> events;
    std::map<int32_t, uint32_t> recordFlags;
    std::map<std::string, int32_t> costs;
    // Kept apart from events: a test can use this key without storing an event under it.
    int32_t showroomKey = 0x5150;

    bool HasRaceDatabase() override { return raceDatabase; }
    // Key -1 means the event being played, and other keys are looked up in events. Both paths meet
    // in info, so the mission filter applies to either: with raceOnly set, a played mission is
    // refused too. On each refusal the output stays as it was.
    bool GetEvent(int32_t key, bool raceOnly, DALEventInfo* out) override
    {
        const DALEventInfo* info = nullptr;
        if (key == -1) {
            if (!played)
                return false;
            info = &playedEvent;
        } else {
            auto it = events.find(key);
            if (it == events.end())
                return false;
            info = &it->second;
        }
        if (raceOnly && info->isMission)
            return false;
        *out = *info;
        return true;
    }
    bool GetEventRecordFlags(int32_t key, uint32_t* flags) override
    {
        auto it = recordFlags.find(key);
        if (it == recordFlags.end())
            return false;
        *flags = it->second;
        return true;
    }
    // An unknown key gets a new entry holding 0, after which GetEventRecordFlags succeeds for it.
    // Clearing 0x20 from 0x21 leaves 0x01.
    void ClearEventRecordFlags(int32_t key, uint32_t flags) override { recordFlags[key] &= ~flags; }
    int32_t RaceDatabaseState() override { return raceDatabaseState; }
    bool RaceDatabaseHasCurrentEvent() override { return raceDatabaseEvent; }
    bool IsShowroomKey(int32_t key) override { return key == showroomKey; }
    bool HasMissionStatus() override { return mission; }
    int32_t GameplayStatusState() override { return statusState; }
    int32_t GameplayStatusMode() override { return statusMode; }
    int32_t GameplayStatusLaps() override { return statusLaps; }
    int32_t RacerCount() override { return racers; }
    // The name is turned into a std::string for the lookup, so it must not be null.
    bool InfractionCost(const char* collection, int32_t* cost) override
    {
        auto it = costs.find(collection);
        if (it == costs.end())
            return false;
        *cost = it->second;
        return true;
    }
};

class DalScriptedFrontEnd : public IFrontEnd {
public:
    std::map<uint32_t, std::string> texts;
    int32_t messageAnswer = 0; // the front-end manager's answer to any message
    int32_t DispatchMessage(int32_t) override { return messageAnswer; }
    // The pointer refers to the string inside texts and holds until that entry is changed or
    // removed. A missing key gives an empty text and not null.
    const char* GetString(uint32_t key) override
    {
        auto it = texts.find(key);
        return it == texts.end() ? "" : it->second.c_str();
    }
};

// The race world on top of the scripted gameplay (one object: both are the gameplay layer's answers).
using DalScriptedLiveWorld = DALScriptedWorldOn<DalScriptedGameplay>;

// The ended event as a result test scripts it, on top of the scripted race world.
class ResScriptedResultWorld : public DalScriptedLiveWorld {
public:
    bool hasEvent = true;
    DALResultEvent event;
    // This string backs the name handed out by EventParameters, so it must outlive any use of that
    // name.
    std::string eventNameText = "Harbour Sprint";
    int32_t raceType = 1;
    bool outRun = false, won = false, dominated = false;
    bool systemManager = true;
    float style = 0.0f, cost = 0.0f;
    bool careerGame = true;
    // CareerFloat serves indices 1 to 5, so slot 0 is never read; 0 and 6 both answer 0.
    float careerFloats[6] = {};
    float attribFloat4 = 0.0f, storedLevel = 0.0f;
    // Both skill arrays are indexed without a check, so the caller must keep i from 0 to
    // kDriverSkills - 1.
    float skills[kDriverSkills] = {};
    float snapshot[kDriverSkills] = {};
    int32_t missionState = 0, missionNotified = 0;
    int32_t eventCount = 0;
    bool cnrActive = false;
    int32_t legCount = 0, cnrCounter = 0;
    // The first index is the team (0 to 2) and the second the leg (0 or 1), neither of them
    // checked. legCount is scripted separately, so it should not send a reader past leg 1.
    float teamScores[3][2] = {};
    std::vector<DALResultLegRacer> legRacers;
    bool hasLocalRacer = false;
    DALResultLocalRacer localRacer;
    bool opponentManager = false;
    std::vector<DALResultOpponent> opponents;
    // Not owned; IsHumanOpponent compares addresses, so a test must point this at the very view
    // the code under test passes in.
    const DALRacerView* humanOpponent = nullptr;

    bool EventParameters(DALResultEvent* out) override
    {
        if (!hasEvent)
            return false;
        *out = event;
        // Has to follow the copy, which would otherwise overwrite the name with the one in event.
        out->name = eventNameText.c_str();
        return true;
    }
    int32_t RaceType() override { return raceType; }
    bool IsOutRunOrBattle() override { return outRun; }
    bool EventWon() override { return won; }
    bool EventDominated() override { return dominated; }
    // The racer is ignored. The fixed 7.5 differs from the 3.25 of EventRecordValue, so a result
    // shows which of the two was asked.
    float RacerValue(const DALRacerView*) override { return 7.5f; }
    bool IsHumanOpponent(const DALRacerView* racer) override { return racer == humanOpponent; }
    float EventRecordValue(const DALRacerView*) override { return 3.25f; }
    bool HasSystemManager() override { return systemManager; }
    float StylePoints() override { return style; }
    float CostToState() override { return cost; }
    bool HasCareerGame() override { return careerGame; }
    float CareerFloat(int n) override { return n >= 1 && n <= 5 ? careerFloats[n] : 0.0f; }
    float AttribFloat4() override { return attribFloat4; }
    float StoredLevel() override { return storedLevel; }
    float CareerDriverSkill(int i) override { return skills[i]; }
    float SkillSnapshot(int i) override { return snapshot[i]; }
    void NotifyMission() override { ++missionNotified; }
    int32_t MissionState() override { return missionState; }
    const char* MissionEventName() override { return "Mission One"; }
    int32_t CurrentEventCount() override { return eventCount; }
    bool CopsAndRobbersActive() override { return cnrActive; }
    int32_t CopsAndRobbersLegCount() override { return legCount; }
    int32_t CopsAndRobbersCounter() override { return cnrCounter; }
    float TeamScore(int32_t team, int32_t leg) override { return teamScores[team][leg]; }
    int32_t LegRacerCount() override { return static_cast<int32_t>(legRacers.size()); }
    // The index is checked while still signed; cast first, -1 would turn into a huge position.
    bool LegRacer(int32_t i, DALResultLegRacer* out) override
    {
        if (i < 0 || i >= LegRacerCount())
            return false;
        *out = legRacers[static_cast<size_t>(i)];
        return true;
    }
    bool LocalHumanRacer(DALResultLocalRacer* out) override
    {
        // Without a local racer the output is left alone, and the same flag is the answer.
        if (hasLocalRacer)
            *out = localRacer;
        return hasLocalRacer;
    }
    bool HasOpponentManager() override { return opponentManager; }
    int32_t OpponentCount() override { return static_cast<int32_t>(opponents.size()); }
    bool Opponent(int32_t i, DALResultOpponent* out) override
    {
        if (i < 0 || i >= OpponentCount())
            return false;
        *out = opponents[static_cast<size_t>(i)];
        return true;
    }
};

// The gameplay layer's race parameters as the challenge values read them.
class SmallChallengeData : public ResScriptedResultWorld {
public:
    // Hides the events map of DalScriptedGameplay. Through the base type the name still means the
    // DALEventInfo map, so the static type of the object decides which map a test fills.
    std::map<int32_t, DALChallengeEvent> events;
    std::map<int32_t, uint32_t> records;
    bool unlock = false;
    bool ChallengeEvent(int32_t key, DALChallengeEvent* out) override
    {
        auto it = events.find(key);
        if (it == events.end())
            return false;
        *out = it->second;
        return true;
    }
    bool ChallengeRecordValue(int32_t key, uint32_t* value) override
    {
        auto it = records.find(key);
        if (it == records.end())
            return false;
        *value = it->second;
        return true;
    }
    // The answer is the same for any key.
    bool ChallengeUnlockTestPasses(int32_t) override { return unlock; }
};

// ... and as the world map reads them, with the activity's game-mode switches (one object: both are
// the gameplay layer's answers).
class SmallWorldMapData : public SmallChallengeData {
public:
    // A third map of this name, hiding the two below it: seams.events fills this one, while
    // gameplay.events fills the DALEventInfo map.
    std::map<int32_t, DALWorldMapEvent> events;
    bool refuse = false, vehicleAllows = true;
    // Modes in the order they were requested, stored as signed numbers, so one above INT_MAX would
    // appear negative.
    std::vector<int32_t> switches;
    bool WorldMapEvent(int32_t key, DALWorldMapEvent* out) override
    {
        auto it = events.find(key);
        if (it == events.end())
            return false;
        *out = it->second;
        return true;
    }
    bool RaceParametersRefuseWorldMap() override { return refuse; }
    bool PlayerVehicleAllowsWorldMap() override { return vehicleAllows; }
    void SwitchToGameMode(uint32_t mode) override { switches.push_back(static_cast<int32_t>(mode)); }
};

// Every gameplay answer a data-layer test scripts, installed as the one gameplay seam.
class DalScriptedSeams final : public SmallWorldMapData {};

// The world of one data-layer test.
class DalWorld : public ::testing::Test {
protected:
    // Builds the world from the database upwards. ASSERT is used for the database because the
    // later steps go through its connection.
    void SetUp() override
    {
        MemoryFileVfs::ClearSlots();
        // With no image to load, the database starts empty, and the tests depend on no game file.
        SQLDatabase::SetDiscImagePath("/nonexistent/nightrun-dal-test/SKDGD.BIN");
        database = CreateSQLDatabase();
        ASSERT_NE(database, nullptr);
        ASSERT_NE(database->GetConnection(), nullptr);
        // UDValue has no declared type, so SQLite keeps the type of what is inserted: 1 stays an
        // integer and 0.25 a real.
        Exec("CREATE TABLE UserData (UDKey INTEGER PRIMARY KEY, UDValue)");
        carDb = std::make_unique<FEPlayerCarDB>();
        carDb->Reset();
        SetPlayerCarDB(carDb.get());
        // Init works only once per Reset, so the Reset must come first to get new interfaces.
        DALManager::Get().Reset();
        DALManager::Get().Init();
        Seam<IGameplay>::Install(&seams);
        Seam<IFrontEnd>::Install(&frontEnd);
        savedPhase = GameFlowState::GetPhase();
    }
    // Removes the globals that point into this fixture before its members are destroyed, then the
    // shared state that would leak into the next test. The query caches are static, so values
    // primed here would otherwise answer a later test. The database is destroyed before the slots
    // holding its file are cleared.
    void TearDown() override
    {
        GameFlowState::SetPhase(savedPhase);
        Seam<IGameplay>::Install(nullptr);
        Seam<IFrontEnd>::Install(nullptr);
        DALManager::Get().Reset();
        SetPlayerCarDB(nullptr);
        DestroySQLDatabase();
        SqlQuery::integerCache.clear();
        SqlQuery::floatCache.clear();
        SQLDatabase::SetDiscImagePath(SQLDatabase::kDiscImagePath);
        MemoryFileVfs::ClearSlots();
    }

    // Runs the text as it stands. A failed ASSERT leaves only this helper, so the calling test
    // records the failure and goes on. After success message is still null, which sqlite3_free
    // accepts.
    void Exec(const std::string& sql)
    {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(database->GetConnection(), sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message != nullptr ? message : "");
        sqlite3_free(message);
    }
    // The value is pasted in as SQL, so "0.25" becomes a number and a text would need its own
    // quotes. An existing key is replaced. The caches are not updated: a key already cached needs
    // Prime before the new value is seen that way.
    void Row(uint32_t key, const std::string& value)
    {
        Exec("INSERT OR REPLACE INTO UserData VALUES (" + std::to_string(key) + ", " + value + ")");
    }
    // The value as SQLite holds it, without the caches.
    std::string Raw(uint32_t key)
    {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = "SELECT UDValue FROM UserData WHERE UDKey = " + std::to_string(key);
        sqlite3_prepare_v2(database->GetConnection(), sql.c_str(), -1, &statement, nullptr);
        std::string value = "<none>";
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
        }
        // The text was copied into a std::string above, because SQLite's pointer ends with the
        // statement. Finalizing a null statement does nothing.
        sqlite3_finalize(statement);
        return value;
    }
    void Prime() { PrimeValueCaches(database->GetConnection()); }

    DALManager& Manager() { return DALManager::Get(); }

    // Not owned here: DestroySQLDatabase ends its life, so a test that destroys the database must
    // also clear or replace this pointer.
    SQLDatabase* database = nullptr;
    std::unique_ptr<FEPlayerCarDB> carDb;
    // Declared before gameplay, which is bound to it. The reference shows the same object as its
    // base class, where events is the map of DALEventInfo.
    DalScriptedSeams seams;
    DalScriptedGameplay& gameplay = seams;
    DalScriptedFrontEnd frontEnd;
    int32_t savedPhase = 0;
};
