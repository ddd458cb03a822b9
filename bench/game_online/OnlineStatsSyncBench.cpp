// The database side of a save-time statistics sync on the game database holding the 32
// statistics in OnlineStats and their profile values in UserData: each pass raises every profile
// value, runs the 32 copy statements, reads the dirty rows and clears each by key and exact value.
// Ours goes through the game's query layer (OnlineStatsSync's steps over SqlQuery: statement texts
// from the templates, bound values, kept statements); the peer runs the same statements through
// plain sqlite3, each prepared once and only bound, stepped and reset per pass. Both sides find and
// clear the same 32 rows (checked once before timing).
#include "game/core/string/bStringHash.h"
#include "formats/GameDbImageWriter.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"
#include "game/gameplay/career/GPlayerStatistics.h"
#include "game/online/OnlineStats.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kSyncBenchRaise = "UPDATE UserData SET UDValue = UDValue + 1";

// The game database (its own connection, whose finished statements the query layer keeps), booted
// from an image with the profile values; the OnlineStats rows are then written into it.
sqlite3* OpenSyncDatabase()
{
    if (SQLDatabase::Get() == nullptr) {
        nrtools::GameDbImageWriter writer;
        const uint8_t iv[16] = {2, 7, 1, 8, 2, 8, 1, 8, 2, 8, 4, 5, 9, 0, 4, 5};
        const std::vector<uint8_t> image = writer.Image(iv);
        SQLDatabase::SetDiscImagePath("bench-missing-disc-image");
        SQLDatabase* created = CreateSQLDatabase();
        created->ImportImage(image.data(), image.size());
    }
    sqlite3* db = SQLDatabase::Get() != nullptr ? SQLDatabase::Get()->GetConnection() : nullptr;
    if (db == nullptr)
        std::exit(1);
    sqlite3_exec(db, "DELETE FROM OnlineStats", nullptr, nullptr, nullptr);
    for (int i = 0; i < OnlineStatsSync::kCopyStatements; ++i) {
        const bool lower = OnlineStatsSync::CopyStatistic(i) == 41; // SHORTEST_PURSUIT: lower is better
        const std::string user = "INSERT OR REPLACE INTO UserData VALUES (" +
                                 std::to_string(bStringHash(OnlineStatsSync::CopySourceName(i))) + ", " +
                                 (lower ? "-1000000" : "100") + ")";
        const std::string stat = "INSERT INTO OnlineStats VALUES (" +
                                 std::to_string(int32_t(GetStatDefinitionKey(OnlineStatsSync::CopyStatistic(i)))) +
                                 ", " + (lower ? "0" : "50") + ", 1, 0)";
        sqlite3_exec(db, user.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, stat.c_str(), nullptr, nullptr, nullptr);
    }
    return db;
}

int SyncThroughQueryLayer(sqlite3* db)
{
    sqlite3_exec(db, kSyncBenchRaise, nullptr, nullptr, nullptr);
    OnlineStatsSync::RunCopyStatements(db);
    std::vector<OnlineStatsSync::Row> rows;
    OnlineStatsSync::ReadDirtyRows(db, rows);
    OnlineStatsSync::ClearRows(db, rows);
    return int(rows.size());
}

struct PlainSync {
    sqlite3* db;
    sqlite3_stmt* raise = nullptr;
    sqlite3_stmt* copies[OnlineStatsSync::kCopyStatements] = {};
    sqlite3_stmt* dirty = nullptr;
    sqlite3_stmt* clear = nullptr;
    explicit PlainSync(sqlite3* d) : db(d)
    {
        sqlite3_prepare_v2(db, kSyncBenchRaise, -1, &raise, nullptr);
        for (int i = 0; i < OnlineStatsSync::kCopyStatements; ++i) {
            sqlite3_prepare_v2(db, OnlineStatsSync::CopyStatementText(i), -1, &copies[i], nullptr);
            const uint32_t source = bStringHash(OnlineStatsSync::CopySourceName(i));
            const int32_t key = int32_t(GetStatDefinitionKey(OnlineStatsSync::CopyStatistic(i)));
            sqlite3_bind_int64(copies[i], 1, source);
            sqlite3_bind_int(copies[i], 2, key);
            sqlite3_bind_int64(copies[i], 3, source);
            sqlite3_bind_int(copies[i], 4, key);
        }
        sqlite3_prepare_v2(db, "SELECT StatKey, StatValue, Operation  FROM OnlineStats WHERE Dirty = 1", -1, &dirty,
                           nullptr);
        sqlite3_prepare_v2(db, "UPDATE OnlineStats SET Dirty = 0 WHERE StatKey = ? AND StatValue = ?", -1, &clear,
                           nullptr);
    }
    ~PlainSync()
    {
        sqlite3_finalize(raise);
        for (sqlite3_stmt* s : copies)
            sqlite3_finalize(s);
        sqlite3_finalize(dirty);
        sqlite3_finalize(clear);
    }
    int Pass()
    {
        sqlite3_step(raise);
        sqlite3_reset(raise);
        for (sqlite3_stmt* s : copies) {
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        std::vector<OnlineStatsSync::Row> rows;
        while (sqlite3_step(dirty) == SQLITE_ROW)
            rows.push_back({int32_t(sqlite3_column_int64(dirty, 0)), sqlite3_column_double(dirty, 1),
                            sqlite3_column_int(dirty, 2)});
        sqlite3_reset(dirty);
        for (const OnlineStatsSync::Row& r : rows) {
            sqlite3_bind_int(clear, 1, r.key);
            sqlite3_bind_double(clear, 2, r.value);
            sqlite3_step(clear);
            sqlite3_reset(clear);
        }
        return int(rows.size());
    }
};

int CountDirty(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM OnlineStats WHERE Dirty = 1", -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

void BM_StatsSyncThroughSqlQuery(benchmark::State& state)
{
    sqlite3* db = OpenSyncDatabase();
    if (SyncThroughQueryLayer(db) != OnlineStatsSync::kCopyStatements || CountDirty(db) != 0) {
        std::fprintf(stderr, "OnlineStatsSyncBench: the query layer's pass did not post and clear 32 rows\n");
        std::exit(1);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(SyncThroughQueryLayer(db));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StatsSyncThroughSqlQuery);

void BM_StatsSyncPlainSqlite(benchmark::State& state)
{
    sqlite3* db = OpenSyncDatabase();
    {
        PlainSync plain(db);
        if (plain.Pass() != OnlineStatsSync::kCopyStatements || CountDirty(db) != 0) {
            std::fprintf(stderr, "OnlineStatsSyncBench: the plain pass did not post and clear 32 rows\n");
            std::exit(1);
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(plain.Pass());
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_StatsSyncPlainSqlite);

} // namespace

