#pragma once
// What the data-layer tests share: an open game database with a UserData table, an empty player
// car database, the manager with its interfaces, and scripted gameplay and front-end stand-ins.
#include "game/data/dal/DALManager.h"
#include "game/data/dal/DALNeighbours.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/MemoryFileVfs.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/engine/stages/GameFlowState.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

// Gameplay as a test scripts it.
class DalScriptedGameplay : public IDALGameplay {
public:
    bool raceDatabase = true;
    bool status = false;
    bool mission = false;
    int32_t statusState = 0;
    int32_t statusMode = 0;
    int32_t statusLaps = 0;
    int32_t racers = 0;
    int32_t raceDatabaseState = 0;
    bool played = false;                  // an event being played (key -1)
    DALEventInfo playedEvent;
    std::map<int32_t, DALEventInfo> events;
    std::map<int32_t, uint32_t> recordFlags;
    std::map<std::string, int32_t> costs;
    int32_t showroomKey = 0x5150;

    bool HasRaceDatabase() override { return raceDatabase; }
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
    void ClearEventRecordFlags(int32_t key, uint32_t flags) override { recordFlags[key] &= ~flags; }
    int32_t RaceDatabaseState() override { return raceDatabaseState; }
    bool IsShowroomKey(int32_t key) override { return key == showroomKey; }
    bool HasGameplayStatus() override { return status; }
    bool HasMissionStatus() override { return mission; }
    int32_t GameplayStatusState() override { return statusState; }
    int32_t GameplayStatusMode() override { return statusMode; }
    int32_t GameplayStatusLaps() override { return statusLaps; }
    int32_t RacerCount() override { return racers; }
    bool InfractionCost(const char* collection, int32_t* cost) override
    {
        auto it = costs.find(collection);
        if (it == costs.end())
            return false;
        *cost = it->second;
        return true;
    }
};

class DalScriptedFrontEnd : public IDALFrontEnd {
public:
    std::map<uint32_t, std::string> texts;
    const char* GetString(uint32_t key) override
    {
        auto it = texts.find(key);
        return it == texts.end() ? "" : it->second.c_str();
    }
};

// The world of one data-layer test.
class DalWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        MemoryFileVfs::ClearSlots();
        SQLDatabase::SetDiscImagePath("/nonexistent/nightrun-dal-test/SKDGD.BIN");
        database = CreateSQLDatabase();
        ASSERT_NE(database, nullptr);
        ASSERT_NE(database->GetConnection(), nullptr);
        Exec("CREATE TABLE UserData (UDKey INTEGER PRIMARY KEY, UDValue)");
        carDb = std::make_unique<FEPlayerCarDB>();
        carDb->Reset();
        SetPlayerCarDB(carDb.get());
        DALManager::Get().Reset();
        DALManager::Get().Init();
        Seam<IDALGameplay>::Install(&gameplay);
        Seam<IDALFrontEnd>::Install(&frontEnd);
        savedPhase = GameFlowState::GetPhase();
    }
    void TearDown() override
    {
        GameFlowState::SetPhase(savedPhase);
        Seam<IDALGameplay>::Install(nullptr);
        Seam<IDALFrontEnd>::Install(nullptr);
        DALManager::Get().Reset();
        SetPlayerCarDB(nullptr);
        DestroySQLDatabase();
        SqlQuery::integerCache.clear();
        SqlQuery::floatCache.clear();
        SQLDatabase::SetDiscImagePath(SQLDatabase::kDiscImagePath);
        MemoryFileVfs::ClearSlots();
    }

    void Exec(const std::string& sql)
    {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(database->GetConnection(), sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message != nullptr ? message : "");
        sqlite3_free(message);
    }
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
        sqlite3_finalize(statement);
        return value;
    }
    void Prime() { PrimeValueCaches(database->GetConnection()); }

    DALManager& Manager() { return DALManager::Get(); }

    SQLDatabase* database = nullptr;
    std::unique_ptr<FEPlayerCarDB> carDb;
    DalScriptedGameplay gameplay;
    DalScriptedFrontEnd frontEnd;
    int32_t savedPhase = 0;
};
