#pragma once
// What the script-loop benchmarks share: a movie whose first frame holds a defining script and a
// calling script, run on one clip with a counting host allocator, and the Lua 5.1 peer that calls
// run(n) in a plain state.
#include "formats/mox/ActionAssembler.h"
#include "formats/mox/MovieImageWriter.h"
#include "packages/mox/player/Mox.h"
#include "packages/mox/player/MoxAnimation.h"
#include "packages/mox/player/MoxFuncs.h"
#include "packages/mox/script/MoxActionInterpreter.h"
#include "packages/mox/script/MoxObject.h"
#include "packages/mox/script/MoxPreparedStream.h"
#include "packages/mox/script/MoxValue.h"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace mox_bench {

inline uint64_t gHostAllocs = 0;

inline void RunStream(const MoxPreparedStream* stream, MoxValue* context)
{
    const MoxDebugCallRecord record{"MoxFrameActions", context, 0x200000};
    const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
    gMoxActionInterpreter.Execute(stream, 0, context, -1, nullptr);
    gMoxActionInterpreter.EndScriptRun(token, record);
    MoxReleaseAtEndFlush();
}

// Runs `define` once on a fresh clip, `call` three times to warm up, then `call` once per
// iteration; counts host allocations of the timed runs (counter host_allocs). `check` gets the
// clip's "result" member and answers whether the loop computed the right value.
template <class Check>
void RunMovieScriptLoop(benchmark::State& state, const char* define, const std::string& call, int loops,
                        Check check)
{
    using namespace nrtools;
    MovieDescription d;
    d.timeline.frames.resize(1);
    std::string error;
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(define, &error)));
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(call, &error)));
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const MovieImage m = WriteMovieImage(d);

    gMoxFuncs.pfnMemAlloc = [](uint32_t size) -> void* {
        ++gHostAllocs;
        return std::malloc(size);
    };
    gMoxFuncs.pfnMemFree = [](void* block) { std::free(block); };
    gMoxFuncs.pfnMemFreeSize = [](void* block, uint32_t) { std::free(block); };
    gMoxFuncs.pfnDebugPrint = nullptr;
    MoxInitAllocator(1 << 20, 1 << 20, 1 << 20, 1 << 20);
    MoxStartup(nullptr, false);
    MoxAnimation* a = MoxAnimation::FixUp(m.image.data(), m.image.size(), m.constants.data(), m.constants.size(), 1,
                                          nullptr);
    MoxValue* clip = a ? new MoxObject() : nullptr;
    if (!clip) {
        state.SkipWithError("the movie did not load");
    } else {
        clip->AddRef();
        const auto* defining =
            static_cast<const MoxPreparedStream*>(a->movie.pFrames[0].pControls[0].pStream->pPrepared);
        const auto* calling =
            static_cast<const MoxPreparedStream*>(a->movie.pFrames[0].pControls[1].pStream->pPrepared);
        RunStream(defining, clip);
        for (int warm = 0; warm < 3; ++warm)
            RunStream(calling, clip);
        gHostAllocs = 0;
        for (auto _ : state)
            RunStream(calling, clip);
        state.counters["host_allocs"] = double(gHostAllocs);
        if (!check(clip->GetNativeHash()->Get("result")))
            state.SkipWithError("the script loop gave a wrong result");
        // The functions refer to the clip and the clip to them: drop the names before the clip.
        clip->GetNativeHash()->ClearEntries();
        clip->Release();
        MoxReleaseAtEndFlush();
    }
    if (a)
        MoxAnimation::UndoFixUp(a);
    state.SetItemsProcessed(int64_t(state.iterations()) * loops);
    MoxShutdown();
    MoxShutdownAllocator();
}

// The Lua 5.1 peer: loads `chunk`, then calls run(loops) once per iteration. `check` gets the
// last result and answers whether it is right.
template <class Check>
void RunLuaLoop(benchmark::State& state, const char* chunk, int loops, Check check)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, chunk) != 0) {
        state.SkipWithError("the Lua chunk did not load");
        lua_close(L);
        return;
    }
    lua_Number result = 0;
    for (auto _ : state) {
        lua_getglobal(L, "run");
        lua_pushinteger(L, loops);
        lua_pcall(L, 1, 1, 0);
        result = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    if (!check(double(result)))
        state.SkipWithError("the Lua loop gave a wrong result");
    state.SetItemsProcessed(int64_t(state.iterations()) * loops);
    lua_close(L);
}

// The calling script of every loop: the clip's "result" becomes run(loops).
inline std::string CallRun(int loops)
{
    return "Push \"result\", " + std::to_string(loops) + ", 1, \"run\"\nCallFunction\nSetVariable\nEnd\n";
}

// Both sides of a loop whose run(loops) answers the integer `expected`.
inline void RunMovieIntegerLoop(benchmark::State& state, const char* define, int loops, int32_t expected)
{
    RunMovieScriptLoop(state, define, CallRun(loops), loops,
                       [expected](MoxValue* result) { return MoxValue::ToInteger(result) == expected; });
}
inline void RunLuaIntegerLoop(benchmark::State& state, const char* chunk, int loops, int32_t expected)
{
    RunLuaLoop(state, chunk, loops, [expected](double result) { return result == expected; });
}

} // namespace mox_bench
