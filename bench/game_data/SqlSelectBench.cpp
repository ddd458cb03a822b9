// One user value read from the game database: SqlQuery::SelectInt of a key the value cache holds
// (a map lookup), of a key it does not hold (the statement text is made from the template and its
// names checked on every call, then the kept statement of that text is bound, stepped and given
// back reset), and, as the peer, a plain sqlite3 statement of the
// same select, prepared once and only bound, stepped and reset per read, on a ":memory:" database
// with the same row. Each benchmark reads the same value (checked once before timing).
#include "formats/GameDbImageWriter.h"
#include "game/data/db/MemoryFileVfs.h"
#include "game/data/db/SQLDatabase.h"
#include "game/data/db/SqlQuery.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t kCachedKey = 2728770581u; // one of the primed option keys
constexpr uint32_t kPlainKey = 0x600DF00Du;
constexpr int kValue = 4321;

// The game database made from an image holding both rows (no disc image: it is imported).
void BootGameDatabase()
{
    if (SQLDatabase::Get() != nullptr)
        return;
    nrtools::GameDbImageWriter writer;
    for (uint32_t k = 1; k <= 200; ++k) // a table of some size, as the game's has
        writer.UserInt(k * 7919u, int(k));
    writer.UserInt(kCachedKey, kValue).UserInt(kPlainKey, kValue);
    const uint8_t iv[16] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};
    const std::vector<uint8_t> image = writer.Image(iv);
    SQLDatabase::SetDiscImagePath("bench-missing-disc-image");
    SQLDatabase* db = CreateSQLDatabase();
    db->ImportImage(image.data(), image.size());
    if (SqlQuery::SelectInt("UserData", "UDKey", "UDValue", kCachedKey) != kValue ||
        SqlQuery::SelectInt("UserData", "UDKey", "UDValue", kPlainKey) != kValue ||
        SqlQuery::integerCache["UserData"].count(kCachedKey) != 1) {
        std::fprintf(stderr, "SqlSelectBench: the game database does not hold the rows\n");
        std::exit(1);
    }
}

void BM_SelectIntCached(benchmark::State& state)
{
    BootGameDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", kCachedKey));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SelectIntCached);

void BM_SelectIntUncached(benchmark::State& state)
{
    BootGameDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(SqlQuery::SelectInt("UserData", "UDKey", "UDValue", kPlainKey));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_SelectIntUncached);

// The peer: the same table and row on ":memory:", one statement prepared before timing.
void BM_PlainPreparedSelect(benchmark::State& state)
{
    BootGameDatabase(); // the same SQLite set-up (allocator and file layer) as the game's side
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY, nullptr);
    sqlite3_exec(db, "CREATE TABLE UserData (UDKey INTEGER PRIMARY KEY, UDValue NUMERIC)", nullptr, nullptr, nullptr);
    char sql[128];
    for (uint32_t k = 1; k <= 200; ++k) {
        std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %u)", k * 7919u, k);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    std::snprintf(sql, sizeof sql, "INSERT INTO UserData VALUES (%u, %d)", kPlainKey, kValue);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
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
    if (read(kPlainKey) != kValue) {
        state.SkipWithError("the peer database does not hold the row");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read(kPlainKey));
    state.SetItemsProcessed(int64_t(state.iterations()));
    sqlite3_finalize(select);
    sqlite3_close(db);
}
BENCHMARK(BM_PlainPreparedSelect);

} // namespace


