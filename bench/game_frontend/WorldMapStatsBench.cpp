// The statistics popup's values: all thirty statistics read through the game database (four
// career counts, each read where a statistic needs it, and seventeen saved user-data values, by
// SqlQuery's templates and key/value reads) and formatted, against the same reads as SELECTs
// prepared once in plain SQLite on a ":memory:" database holding the same rows (bound, stepped
// and reset per read, no formatting). Both sides read the same numbers (checked before timing).
#include "formats/GameDbImageWriter.h"
#include "game/core/string/bStringHash.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/frontend/worldmap/WorldMapStatistics.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kIntNames[] = {
    "TOTAL_PINK_SLIP_CARS",       "TOTAL_CARS_PURCHASED",        "TOTAL_CARS_IMPOUNDED",
    "NUM_PURSUITS_ESCAPED",       "NUM_PURSUITS_BUSTED",         "NUM_COPS_DISABLED_TOTAL",
    "NUM_COPS_DISABLED_SINGLE",   "NUM_ROADBLOCKS_DODGED_TOTAL", "NUM_ROADBLOCKS_DODGED_SINGLE",
    "NUM_SPIKE_STRIPS_DODGED_TOTAL", "NUM_SPIKE_STRIPS_DODGED_SINGLE",
};
const char* const kRealNames[] = {
    "TOTAL_TRAVEL_DISTANCE", "TOTAL_CASH_EARNED", "HIGHEST_TOP_SPEED",
    "LONGEST_PURSUIT",       "SHORTEST_PURSUIT",  "NUM_INFRACTIONS_TOTAL",
};
constexpr int kEvents = 120;

// The career-event rows: flags 0 (not attempted), 1 (attempted), 2 (completed), 5 (dominated).
int FlagsOf(int i) { return i % 4 == 0 ? 0 : (i % 4 == 1 ? 1 : (i % 4 == 2 ? 2 : 5)); }

std::string Rows()
{
    std::string sql;
    for (int i = 0; i < kEvents; ++i)
        sql += "INSERT INTO CareerEventTracking VALUES (" + std::to_string(1000 + i) + ", 0, " +
               std::to_string(FlagsOf(i)) + ");";
    return sql;
}

void BootGameDatabase()
{
    if (SQLDatabase::Get() != nullptr)
        return;
    nrtools::GameDbImageWriter writer;
    for (uint32_t k = 1; k <= 200; ++k) // a table of some size, as the game's has
        writer.UserInt(k * 7919u, int(k));
    int v = 3;
    for (const char* name : kIntNames)
        writer.UserInt(bStringHash(name), v++);
    for (const char* name : kRealNames)
        writer.UserReal(bStringHash(name), 1000.0 + v++);
    std::string error;
    if (!writer.Exec(Rows(), &error)) {
        std::fprintf(stderr, "WorldMapStatsBench: %s\n", error.c_str());
        std::exit(1);
    }
    const uint8_t iv[16] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};
    const std::vector<uint8_t> image = writer.Image(iv);
    SQLDatabase::SetDiscImagePath("bench-missing-disc-image");
    SQLDatabase* db = CreateSQLDatabase();
    db->ImportImage(image.data(), image.size());
}

// The peer: the same rows on ":memory:" and one prepared statement per distinct read.
struct PlainReads {
    sqlite3* db = nullptr;
    sqlite3_stmt* value = nullptr;
    sqlite3_stmt* counts[4] = {};

    PlainReads()
    {
        sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE UserData (UDKey INTEGER PRIMARY KEY, UDValue NUMERIC);"
                     "CREATE TABLE CareerEventTracking (Key INTEGER PRIMARY KEY, Rank INTEGER, Flags INTEGER);",
                     nullptr, nullptr, nullptr);
        char sql[128];
        for (uint32_t k = 1; k <= 200; ++k) {
            std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %u)", k * 7919u, k);
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        }
        int v = 3;
        for (const char* name : kIntNames) {
            std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %d)", unsigned(bStringHash(name)), v++);
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        }
        for (const char* name : kRealNames) {
            std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %f)", unsigned(bStringHash(name)),
                          1000.0 + v++);
            sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, Rows().c_str(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT UDValue FROM UserData WHERE UDKey = ?", -1, &value, nullptr);
        const char* const countSql[4] = {
            " SELECT COUNT( CareerEventTracking.Key ) FROM CareerEventTracking",
            "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking WHERE Flags > 1",
            "SELECT COUNT( Key ) FROM CareerEventTracking WHERE Flags > 4",
            "SELECT COUNT(CareerEventTracking.Key) FROM CareerEventTracking WHERE Flags <> 0",
        };
        for (int i = 0; i < 4; ++i)
            sqlite3_prepare_v2(db, countSql[i], -1, &counts[i], nullptr);
    }
    ~PlainReads()
    {
        sqlite3_finalize(value);
        for (sqlite3_stmt* s : counts)
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    double Value(uint32_t key)
    {
        double out = 0.0;
        sqlite3_bind_int64(value, 1, sqlite3_int64(key));
        while (sqlite3_step(value) == SQLITE_ROW)
            out = sqlite3_column_double(value, 0);
        sqlite3_reset(value);
        return out;
    }
    int Count(int which)
    {
        int out = 0;
        while (sqlite3_step(counts[which]) == SQLITE_ROW)
            out = sqlite3_column_int(counts[which], 0);
        sqlite3_reset(counts[which]);
        return out;
    }
    // The reads of one fill, in the statistics' order: 1 (completed, total), 6 (dominated, total),
    // 7 (completed, total), 8, 10 (attempted, total), then the user-data values of 12-29.
    double Fill()
    {
        double sum = Count(1) + Count(0) + Count(2) + Count(0) + Count(1) + Count(0);
        sum += Value(bStringHash("TOTAL_PINK_SLIP_CARS"));
        sum += Count(3) + Count(0);
        for (const char* name : kRealNames)
            sum += Value(bStringHash(name));
        for (size_t i = 1; i < sizeof kIntNames / sizeof kIntNames[0]; ++i)
            sum += Value(bStringHash(kIntNames[i]));
        return sum;
    }
};

void FillOnce(char (*texts)[128])
{
    for (int32_t n = 0; n < FE::kStatCount; ++n)
        FE::FormatStat(n, texts[n], sizeof texts[n]);
}

void BM_StatsPopupThroughGameDatabase(benchmark::State& state)
{
    BootGameDatabase();
    static char texts[FE::kStatCount][128];
    FillOnce(texts);
    // Statistic 7 is completed / total: 60 of the 120 rows have flags above 1.
    if (std::string(texts[7]) != "60 / 120" || std::string(texts[18]) != "5") {
        state.SkipWithError("the game database does not hold the rows");
        return;
    }
    for (auto _ : state) {
        FillOnce(texts);
        benchmark::DoNotOptimize(texts);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * FE::kStatCount);
}
BENCHMARK(BM_StatsPopupThroughGameDatabase);

void BM_StatsPopupPlainPrepared(benchmark::State& state)
{
    BootGameDatabase(); // the same SQLite set-up (allocator and file layer) as the game's side
    PlainReads plain;
    if (plain.Count(1) != 60 || plain.Value(bStringHash("TOTAL_CARS_IMPOUNDED")) != 5.0) {
        state.SkipWithError("the peer database does not hold the rows");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(plain.Fill());
    state.SetItemsProcessed(int64_t(state.iterations()) * FE::kStatCount);
}
BENCHMARK(BM_StatsPopupPlainPrepared);

} // namespace
