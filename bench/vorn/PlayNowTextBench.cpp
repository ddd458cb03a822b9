// The PlayNow options text: a 40-rule text (14 filters, 13 integer and 13 string preferences)
// parsed into options and printed back, against Lua 5.1 loading and running the same rules
// written as one table constructor.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <string>

#include "packages/vorn/base/Allocator.h"
#include "packages/vorn/playnow/PlayNowOptions.h"

namespace {

// Two builders describe one rule set: PlayNowBenchText fills an options object through its setters
// and prints it, while LuaBenchChunk writes the rules out as Lua source. Each benchmark builds its
// input once outside the timed loop, then reads it again every round, reusing one options object
// or one Lua state. The three counts drive the loops of both builders and add up to the 40 in the
// benchmark names. Weights, labels and thresholds are written out separately on each side, so a
// change to one must be repeated in the other.
constexpr int kFilters = 14;
constexpr int kIntegers = 13;
constexpr int kStrings = 13;

// The options the text holds; each rule has a value and (preferences) a fit threshold, so the
// options also pass the checks that follow a parse.
std::string PlayNowBenchText()
{
    // Runs before the options object is made. The parse benchmark depends on this call as well,
    // because it creates its own options only after this function has returned.
    Vorn::Allocator::Init(nullptr, nullptr);
    Vorn::PlayNowOptions o(Vorn::PlayNowSessionType::AssignHost, "nr-4.3.4", 1);
    o.SetPoolMaxPlayers(8);
    o.SetPoolTimeout(20);
    o.AddPoolPlayerCountThreshold(0, 8);
    o.AddPoolPlayerCountThreshold(10, 4);
    o.AddPoolPlayerCountThreshold(20, 2);
    for (int i = 0; i < kFilters; ++i) {
        const std::string name = "filter" + std::to_string(i);
        const char* values[] = {"0", "1", "2"};
        // The default cycles through the possible values: filter4 takes values[1], which is "1".
        // The Lua side writes the number i % 3 directly, which matches only while the values are
        // the digits 0 to 2.
        o.AddFilter(name.c_str(), values, 3, name.c_str())->AddValue(values[i % 3]);
    }
    for (int i = 0; i < kIntegers; ++i) {
        const std::string name = "skill" + std::to_string(i);
        auto* p = o.AddIntegerPreference(name.c_str(), 500, 100, name.c_str(), Vorn::PlayNowMatchingOption::Normal);
        p->SetValue(1500 + i);
        p->AddFitThreshold(0, 250);
    }
    for (int i = 0; i < kStrings; ++i) {
        const std::string name = "location" + std::to_string(i);
        const char* labels[] = {"north", "south", "east", "west"};
        auto* p = o.AddStringPreference(name.c_str(), 1000, labels, 4, nullptr, 0, name.c_str(),
                                        Vorn::PlayNowMatchingOption::Normal, Vorn::PlayNowVotingMethod::Plurality);
        // The Lua fitTable holds the same pair as 0.500 in two cells, north/south and south/north.
        p->SetFitValue("north", "south", 0.5f, true);
        p->AddValue(labels[i % 4]);
        p->AddFitThreshold(0, 500);
    }
    Vorn::PlayNowText text;
    o.PrintText(text);
    // Copies the characters out, because text is destroyed on return.
    return std::string(text.c_str());
}

// The same rules as a Lua table constructor.
std::string LuaBenchChunk()
{
    std::string s = "return { version = 1, sessionType = 'AssignHost', gameProtocolVersion = 'nr-4.3.4', "
                    "debugThreshold = 'off', hostSetupTimeoutSeconds = 60, poolTimeoutSeconds = 20, "
                    "poolMaxPlayers = 8, poolPlayerCountThresholds = { {0, 8}, {10, 4}, {20, 2} },\n filters = {\n";
    // Every entry ends in a comma, the last one too. Lua accepts a trailing separator in a table
    // constructor, so the loops need no special last case.
    for (int i = 0; i < kFilters; ++i)
        s += "  { name = 'filter" + std::to_string(i) + "', matchingGameAttrib = 'filter" + std::to_string(i) +
             "', possibleValues = { '0', '1', '2' }, defaultValue = { '" + std::to_string(i % 3) + "' } },\n";
    s += " },\n integerPreferences = {\n";
    for (int i = 0; i < kIntegers; ++i)
        s += "  { name = 'skill" + std::to_string(i) + "', matchingGameAttrib = 'skill" + std::to_string(i) +
             "', matchingOption = 'Normal', weight = 500, scale = 100, defaultValue = " + std::to_string(1500 + i) +
             ", fitThresholds = { {0, 250} } },\n";
    s += " },\n stringPreferences = {\n";
    // The order must match the labels in PlayNowBenchText, since the rows and columns of fitTable
    // follow it and i % 4 picks the default from it: location5 gets "south".
    const char* labels[] = {"north", "south", "east", "west"};
    for (int i = 0; i < kStrings; ++i)
        s += "  { name = 'location" + std::to_string(i) + "', matchingGameAttrib = 'location" + std::to_string(i) +
             "', matchingOption = 'Normal', votingMethod = 'Plurality', weight = 1000, "
             "labels = { 'north', 'south', 'east', 'west' },\n    fitTable = { {1.000, 0.500, 0.000, 0.000}, "
             "{0.500, 1.000, 0.000, 0.000}, {0.000, 0.000, 1.000, 0.000}, {0.000, 0.000, 0.000, 1.000} },\n"
             "    defaultValue = { '" + std::string(labels[i % 4]) + "' }, fitThresholds = { {0, 500} } },\n";
    s += " },\n}\n";
    return s;
}

void BM_PlayNowParsePrint40(benchmark::State& state)
{
    const std::string text = PlayNowBenchText();
    Vorn::PlayNowOptions o(Vorn::PlayNowSessionType::FindServer, "", 1);
    Vorn::PlayNowText out;
    for (auto _ : state) {
        // SkipWithError only marks the run as failed; the break is what leaves the loop.
        if (!o.InitFromString(text.data(), text.size())) {
            state.SkipWithError("the options text did not parse");
            break;
        }
        out.clear();
        o.PrintText(out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_PlayNowParsePrint40);

void BM_LuaTableConstructor40(benchmark::State& state)
{
    const std::string chunk = LuaBenchChunk();
    // No standard libraries are opened: the chunk only builds a table and calls no function.
    lua_State* L = luaL_newstate();
    for (auto _ : state) {
        // Loading pushes the compiled chunk and the call replaces it with the one returned table.
        // The call runs only if loading succeeded, and a failure of either leaves its message on
        // top of the stack for the next line.
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "rules") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        benchmark::DoNotOptimize(lua_topointer(L, -1));
        lua_pop(L, 1);
        // One collector step per round puts the cost of reclaiming dropped tables inside the timed
        // loop.
        lua_gc(L, LUA_GCSTEP, 0);
    }
    lua_close(L);
    state.counters["bytes"] = double(chunk.size());
}
BENCHMARK(BM_LuaTableConstructor40);

} // namespace

BENCHMARK_MAIN();
