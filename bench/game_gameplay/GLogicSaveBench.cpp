// A career logic save of 2,000 nodes (100 triggers of 19 nodes each, built from written gameplay
// records) through the logic graph and the CareerLogic store into an in-memory SQLite database,
// against plain SQLite inserts of the same 2,000 rows (one statement prepared once, rebound for
// each row). Both sides first delete every row, as a save pass does. "LogicVsSqlite" runs both in
// every iteration and reports graph time / plain time as "ratio" (above 1: what the graph's token
// text, per-row statement and bookkeeping cost over the bare inserts).
#include "formats/GameplayPackWriter.h"
#include "formats/LogicGraphWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/Vault.h"
#include "game/gameplay/logic/GLogic.h"
#include "game/gameplay/manager/GCareerStore.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kLogicBenchTriggers = 100;
constexpr int kLogicBenchNodesPerTrigger = 19; // 100 x (1 + 19) = 2,000 nodes

// The graph loaded into the attribute database and built on a store over an in-memory database.
class LogicBenchGraph {
public:
    LogicBenchGraph()
    {
        nrtools::LogicGraph g;
        g.nodeClasses = {"logic_and", "logic_or", "logic_not"};
        for (int t = 0; t < kLogicBenchTriggers; ++t) {
            nrtools::LogicGraph::Trigger trigger;
            trigger.name = "bench/t" + std::to_string(t);
            trigger.autoEnable = true;
            for (int n = 0; n < kLogicBenchNodesPerTrigger; ++n) {
                trigger.children.push_back(int(g.nodes.size()));
                g.nodes.push_back({"bench/t" + std::to_string(t) + "/n" + std::to_string(n), g.nodeClasses[size_t(n % 3)], {}, {}});
            }
            g.triggers.push_back(trigger);
        }
        const std::vector<nrtools::GameplayRecord> records = nrtools::WriteLogicGraphRecords(g);
        nrtools::VaultWriter w("db");
        w.AddDatabase(8, 256, nrtools::GameplayAttributeTypes());
        nrtools::AddGameplayClass(w, records);
        mDb.Load(nrtools::WriteVaultPack({{"db", w.Build()}}));
        mPack = nrtools::WriteVaultPack({{"logic", nrtools::WriteGameplayVault("logic", records)}});
        mVault = Attrib::LoadVaultPack(mPack.data(), mPack.size(), "logic", nullptr, 0, 0, false);
        sqlite3_open(":memory:", &mSql);
        GCareerStore::CreateTable(mSql);
        mStore.SetDatabase(mSql);
        GLogic::Build(&mStore);
        GLogic::RunTriggers();
    }
    ~LogicBenchGraph()
    {
        GLogic::Destroy();
        if (mVault != nullptr) {
            mVault->Unbind(0);
            Attrib::CollectGarbage();
            mVault->Release();
            Attrib::UnregisterMemoryFile("logic.bin");
            Attrib::UnregisterVault("logic.vlt");
            Attrib::CollectGarbage();
        }
        sqlite3_close(mSql);
    }
    size_t Nodes() const { return GLogic::GetNodeList().size(); }
    bool Save() { return GLogic::BeginSerialize(0, nullptr, 0); }
    // The rows the save wrote, for the plain side.
    std::vector<std::pair<uint32_t, std::string>> Rows()
    {
        std::vector<std::pair<uint32_t, std::string>> rows;
        for (GLogic::Node* n : GLogic::GetNodeList()) {
            std::string text;
            mStore.Read(n->GetCollectionKey(), &text);
            rows.push_back({n->GetCollectionKey(), text});
        }
        return rows;
    }

private:
    attribtest::OwnDatabaseScope mDb;
    std::vector<uint8_t> mPack;
    Attrib::Vault* mVault = nullptr;
    sqlite3* mSql = nullptr;
    GCareerStore mStore;
};

// The same rows with one prepared statement.
class LogicBenchPlain {
public:
    explicit LogicBenchPlain(std::vector<std::pair<uint32_t, std::string>> rows) : mRows(std::move(rows))
    {
        sqlite3_open(":memory:", &mSql);
        sqlite3_exec(mSql, "CREATE TABLE CareerLogic (Key INTEGER, Name TEXT)", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(mSql, "INSERT INTO CareerLogic VALUES(?1, ?2)", -1, &mInsert, nullptr);
    }
    ~LogicBenchPlain()
    {
        sqlite3_finalize(mInsert);
        sqlite3_close(mSql);
    }
    // The rows the table holds.
    size_t Count()
    {
        sqlite3_stmt* count = nullptr;
        sqlite3_prepare_v2(mSql, "SELECT COUNT(*) FROM CareerLogic", -1, &count, nullptr);
        const size_t n = sqlite3_step(count) == SQLITE_ROW ? size_t(sqlite3_column_int64(count, 0)) : 0;
        sqlite3_finalize(count);
        return n;
    }
    bool Save()
    {
        bool ok = sqlite3_exec(mSql, "DELETE FROM CareerLogic", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (const auto& [key, text] : mRows) {
            sqlite3_bind_int64(mInsert, 1, sqlite3_int64(key));
            sqlite3_bind_text(mInsert, 2, text.c_str(), int(text.size()), SQLITE_STATIC);
            ok = sqlite3_step(mInsert) == SQLITE_DONE && ok;
            sqlite3_reset(mInsert);
        }
        return ok;
    }

private:
    std::vector<std::pair<uint32_t, std::string>> mRows;
    sqlite3* mSql = nullptr;
    sqlite3_stmt* mInsert = nullptr;
};

void BM_LogicSave(benchmark::State& state)
{
    LogicBenchGraph graph;
    if (graph.Nodes() != size_t(kLogicBenchTriggers * (1 + kLogicBenchNodesPerTrigger)) || !graph.Save()) {
        state.SkipWithError("the logic save does not save the graph's nodes");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.Save());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(graph.Nodes()));
    state.counters["nodes"] = double(graph.Nodes());
}
BENCHMARK(BM_LogicSave)->Unit(benchmark::kMicrosecond);

void BM_SqliteInsertRows(benchmark::State& state)
{
    LogicBenchGraph graph;
    graph.Save();
    LogicBenchPlain plain(graph.Rows());
    // Both sides write one row for each node, the peer's twice over must leave one set.
    if (graph.Nodes() != size_t(kLogicBenchTriggers * (1 + kLogicBenchNodesPerTrigger)) || !plain.Save() ||
        !plain.Save() || plain.Count() != graph.Nodes()) {
        state.SkipWithError("the plain inserts do not leave one row for each node");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(plain.Save());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(graph.Nodes()));
}
BENCHMARK(BM_SqliteInsertRows)->Unit(benchmark::kMicrosecond);

void BM_LogicVsSqlite(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    LogicBenchGraph graph;
    graph.Save();
    LogicBenchPlain plain(graph.Rows());
    double logicSeconds = 0.0, plainSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(graph.Save());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(plain.Save());
        const auto t2 = Clock::now();
        logicSeconds += std::chrono::duration<double>(t1 - t0).count();
        plainSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double ratio = plainSeconds > 0.0 ? logicSeconds / plainSeconds : 0.0;
    state.counters["ratio"] = ratio;
    state.counters["nodes"] = double(graph.Nodes());
}
BENCHMARK(BM_LogicVsSqlite)->Unit(benchmark::kMicrosecond);

} // namespace
