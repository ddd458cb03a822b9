// One HUD frame's reads through DALManager: the tachometer command, racer values (position, lap,
// clock, top speed), pursuit values (bust and evade meters, nearest police car), vehicle values
// (speed, speed gauge, nitrous permission) and two stored options (speed unit, and one more of the
// primed option keys). The stored options alone are set against the peer: a plain sqlite3
// statement selecting the same two rows, prepared once and bound, stepped and reset per read, on
// a ":memory:" database holding the same table. read_ns is the time of one read.
#include "game/data/commands/DALRacerScripted.h"
#include "game/data/commands/RacerCommands.h"
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kUnitsKey = 526515601u;     // option 5048
constexpr uint32_t kOtherOptionKey = 2728770581u; // option 5061
constexpr int kUnits = 1;
constexpr int kOtherOption = 3;

struct HudWorld {
    DALScriptedVehicle car;
    DALScriptedVehicle cop;
    DALScriptedRacer racers[4];
    DALScriptedRaceStatus status;
    DALScriptedPursuit pursuit;
    DALScriptedWorld world;
    FEPlayerCarDB* carDb = nullptr;
};

void Exec(sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "HudReadBench: %s failed\n", sql);
        std::exit(1);
    }
}

void FillUserData(sqlite3* db)
{
    Exec(db, "CREATE TABLE UserData (UDKey INTEGER PRIMARY KEY, UDValue NUMERIC)");
    char sql[128];
    for (uint32_t k = 1; k <= 200; ++k) {
        std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %u)", k * 7919u, k);
        Exec(db, sql);
    }
    std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %d)", kUnitsKey, kUnits);
    Exec(db, sql);
    std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %d)", kOtherOptionKey, kOtherOption);
    Exec(db, sql);
}

// The game database, the player car database, the manager and a scripted race, once.
HudWorld& Boot()
{
    static HudWorld* hud = nullptr;
    if (hud != nullptr)
        return *hud;
    hud = new HudWorld();
    SQLDatabase::SetDiscImagePath("bench-missing-disc-image");
    SQLDatabase* db = CreateSQLDatabase();
    if (db == nullptr || db->GetConnection() == nullptr) {
        std::fprintf(stderr, "HudReadBench: no game database\n");
        std::exit(1);
    }
    FillUserData(db->GetConnection());
    PrimeValueCaches(db->GetConnection());
    hud->carDb = new FEPlayerCarDB();
    hud->carDb->Reset();
    SetPlayerCarDB(hud->carDb);
    DALManager::Get().Init();

    hud->car.id = 0;
    hud->car.speed = 42.0f;
    hud->car.gear = 3;
    hud->car.engineSpeed = 6100.0f;
    hud->car.pursuit = &hud->pursuit;
    hud->cop.position[0] = 120.0f;
    hud->pursuit.meter = -0.4f;
    hud->pursuit.pursuers = {&hud->cop};
    for (int i = 0; i < 4; ++i) {
        hud->racers[i].position = i + 1;
        hud->racers[i].completedLaps = 1;
        hud->racers[i].opponentKey = 0x10u + static_cast<uint32_t>(i);
        hud->status.racers.push_back(&hud->racers[i]);
    }
    hud->racers[0].simable = &hud->car;
    hud->world.players = {&hud->car};
    hud->world.status = &hud->status;
    hud->world.gameStatus = true;
    Seam<IGameplay>::Install(&hud->world);

    int32_t units = 0;
    int32_t other = 0;
    DALManager& manager = DALManager::Get();
    if (!manager.GetInt(5048, &units) || units != kUnits || !manager.GetInt(5061, &other) || other != kOtherOption ||
        SqlQuery::integerCache["UserData"].count(kUnitsKey) != 1) {
        std::fprintf(stderr, "HudReadBench: the options do not read back\n");
        std::exit(1);
    }
    return *hud;
}

using HudClock = std::chrono::steady_clock;

void SetReadTime(benchmark::State& state, int readsPerIteration, HudClock::time_point start)
{
    const double seconds = std::chrono::duration<double>(HudClock::now() - start).count();
    const double reads = double(state.iterations()) * readsPerIteration;
    state.SetItemsProcessed(int64_t(reads));
    state.counters["read_ns"] = reads > 0 ? seconds * 1e9 / reads : 0.0;
}

void BM_HudFrameReads(benchmark::State& state)
{
    HudWorld& hud = Boot();
    DALManager& manager = DALManager::Get();
    DALRacerCommands::TachCmd tach;
    tach.Setup(&hud.car);
    constexpr int kReads = 13;
    const HudClock::time_point start = HudClock::now();
    for (auto _ : state) {
        float f = 0.0f;
        int32_t i = 0;
        tach.Execute();
        manager.GetInt(1032, &i, 0);
        manager.GetInt(1034, &i, 0);
        manager.GetFloat(1007, &f, 0);
        manager.GetFloat(1000, &f, 0);
        manager.GetFloat(9003, &f);
        manager.GetFloat(9004, &f);
        manager.GetFloat(9007, &f);
        manager.GetFloat(2000, &f, 0);
        manager.GetFloat(2017, &f, 0);
        manager.GetInt(2033, &i, 0);
        manager.GetInt(5048, &i);
        manager.GetInt(5061, &i);
        benchmark::DoNotOptimize(f);
        benchmark::DoNotOptimize(i);
        benchmark::DoNotOptimize(tach.speed);
    }
    SetReadTime(state, kReads, start);
}
BENCHMARK(BM_HudFrameReads);

void BM_HudOptionReads(benchmark::State& state)
{
    Boot();
    DALManager& manager = DALManager::Get();
    const HudClock::time_point start = HudClock::now();
    for (auto _ : state) {
        int32_t units = 0;
        int32_t other = 0;
        manager.GetInt(5048, &units);
        manager.GetInt(5061, &other);
        benchmark::DoNotOptimize(units);
        benchmark::DoNotOptimize(other);
    }
    SetReadTime(state, 2, start);
}
BENCHMARK(BM_HudOptionReads);

// The peer: the same two rows through one statement prepared before timing.
void BM_PlainOptionSelect(benchmark::State& state)
{
    Boot(); // the same SQLite set-up (allocator and file layer) as the game's side
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, nullptr);
    FillUserData(db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT UDValue FROM UserData WHERE UDKey = ?", -1, &select, nullptr);
    auto read = [select](uint32_t key) {
        int value = 0;
        sqlite3_bind_int64(select, 1, sqlite3_int64(key));
        while (sqlite3_step(select) == SQLITE_ROW)
            value = sqlite3_column_int(select, 0);
        sqlite3_reset(select);
        return value;
    };
    if (read(kUnitsKey) != kUnits || read(kOtherOptionKey) != kOtherOption) {
        state.SkipWithError("the peer database does not hold the rows");
        return;
    }
    const HudClock::time_point start = HudClock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(read(kUnitsKey));
        benchmark::DoNotOptimize(read(kOtherOptionKey));
    }
    SetReadTime(state, 2, start);
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_PlainOptionSelect);

} // namespace
