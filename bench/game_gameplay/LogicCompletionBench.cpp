// The completion tests of one logic pass: 200 "is this career event completed?" questions over a
// career of 400 tracked events (half of them completed). Ours answers them as a logic pass does:
// the pass builds the career events' cached key lists once (the completed and the dominated keys)
// and every test walks the cached list. The peer asks plain SQLite once per test (one statement
// prepared once, rebound for each test). "CachedVsQuery" runs both in every iteration and reports
// cached time / query time as "ratio" (below 1: what the cached lists save a pass).
#include "game/gameplay/career/GCareerQuery.h"
#include "game/gameplay/career/GCareerTables.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr int kCompletionBenchEvents = 400;
constexpr int kCompletionBenchTests = 200;

// Event keys: spread over the 32-bit range, as name hashes are.
uint32_t CompletionBenchKey(int i) { return 0x9E3779B1u * uint32_t(i + 1); }

// A career database with the tracking rows; the career tables work on it.
class CompletionBenchCareer {
public:
    CompletionBenchCareer()
    {
        sqlite3_open(":memory:", &mSql);
        GCareerDatabase::CreateSchema(mSql);
        mPrevious = GCareerDatabase::Get();
        GCareerDatabase::Set(mSql);
        sqlite3_exec(mSql, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(mSql, "INSERT INTO CareerEventTracking (Key, Rank, Flags) VALUES (?1, 1, ?2)", -1, &insert,
                           nullptr);
        for (int i = 0; i < kCompletionBenchEvents; ++i) {
            // Flags: 0 not attempted, 1 attempted, 2 completed, 10 completed and dominated.
            static const int kFlags[4] = {0, 1, 2, 10};
            sqlite3_bind_int64(insert, 1, sqlite3_int64(CompletionBenchKey(i)));
            sqlite3_bind_int(insert, 2, kFlags[i % 4]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(mSql, "COMMIT", nullptr, nullptr, nullptr);
        // The pass's tests: every other event, a few unknown keys among them.
        for (int t = 0; t < kCompletionBenchTests; ++t)
            mTests.push_back(t % 10 == 9 ? CompletionBenchKey(kCompletionBenchEvents + t) : CompletionBenchKey(2 * t));
        sqlite3_prepare_v2(mSql, "SELECT 1 FROM CareerEventTracking WHERE Flags > 1 AND Key = ?1 LIMIT 1", -1, &mQuery,
                           nullptr);
    }
    ~CompletionBenchCareer()
    {
        sqlite3_finalize(mQuery);
        GCareerDatabase::Set(mPrevious);
        sqlite3_close(mSql);
    }

    // One pass's tests from the cached key lists (built at the start of the pass).
    int Cached()
    {
        mEvents.BuildCaches();
        int completed = 0;
        for (uint32_t key : mTests)
            completed += mEvents.IsCompleted(key) ? 1 : 0;
        mEvents.ClearCaches();
        return completed;
    }
    // One query per test.
    int Queried()
    {
        int completed = 0;
        for (uint32_t key : mTests) {
            sqlite3_bind_int64(mQuery, 1, sqlite3_int64(key));
            completed += sqlite3_step(mQuery) == SQLITE_ROW ? 1 : 0;
            sqlite3_reset(mQuery);
        }
        return completed;
    }

private:
    sqlite3* mSql = nullptr;
    sqlite3* mPrevious = nullptr;
    sqlite3_stmt* mQuery = nullptr;
    GCareerEvents mEvents;
    std::vector<uint32_t> mTests;
};

// The tests ask about every other event (flags 0 or 10 in turn) with every tenth key unknown:
// the odd tests not ending in 9 are the completed ones.
constexpr int kCompletionBenchAnswer = 80;

void BM_CompletionCached(benchmark::State& state)
{
    CompletionBenchCareer career;
    if (career.Cached() != kCompletionBenchAnswer) {
        state.SkipWithError("the cached lists do not find the completed events");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(career.Cached());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCompletionBenchTests);
    state.counters["completed"] = double(career.Cached());
}
BENCHMARK(BM_CompletionCached)->Unit(benchmark::kMicrosecond);

void BM_CompletionSqliteQuery(benchmark::State& state)
{
    CompletionBenchCareer career;
    if (career.Queried() != kCompletionBenchAnswer) {
        state.SkipWithError("the query does not find the completed events");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(career.Queried());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCompletionBenchTests);
    state.counters["completed"] = double(career.Queried());
}
BENCHMARK(BM_CompletionSqliteQuery)->Unit(benchmark::kMicrosecond);

void BM_CompletionCachedVsQuery(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    CompletionBenchCareer career;
    if (career.Cached() != career.Queried())
        state.SkipWithError("the cached lists and the query disagree");
    double cachedSeconds = 0.0, querySeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(career.Cached());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(career.Queried());
        const auto t2 = Clock::now();
        cachedSeconds += std::chrono::duration<double>(t1 - t0).count();
        querySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = querySeconds > 0.0 ? cachedSeconds / querySeconds : 0.0;
    state.counters["tests"] = double(kCompletionBenchTests);
}
BENCHMARK(BM_CompletionCachedVsQuery)->Unit(benchmark::kMicrosecond);

} // namespace
