// A UI movie script loop against the same loop in Lua 5.1: a function of the second definition
// form keeps its counter and object in registers and, 1,000 times, reads a member, calls a
// script function found by name that adds two numbers, and writes the member back. The peer is
// the same loop in a plain Lua state (locals for the counter and the table, a global function,
// a table field). After a warm-up run the loop makes no host allocation (counter host_allocs).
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

namespace {

constexpr int kLoops = 1000;
constexpr int32_t kExpected = kLoops * (kLoops - 1) / 2;

// Defines add(a, b) and run(n); run keeps n, i and o in registers 1, 2 and 3.
const char* const kDefine = R"(DefineFunction2 "add", 0, (1:"a", 2:"b"), LA
PushRegister 1
PushRegister 2
Add2
Return
LA:
DefineFunction2 "run", 0, (1:"n"), LR
Push "x", 0, 1
InitObject
StoreRegister 3
Pop
PushZero
StoreRegister 2
Pop
Ltop:
PushRegister 2
PushRegister 1
Less2
IfFalse Ldone
PushRegister 3
Push "x"
PushRegister 2
PushRegister 3
Push "x"
GetMember
Push 2, "add"
CallFunction
SetMember
PushRegister 2
Increment
StoreRegister 2
Pop
Jump Ltop
Ldone:
PushRegister 3
Push "x"
GetMember
Return
LR:
End
)";

const std::string kCall = "Push \"result\", " + std::to_string(kLoops) + ", 1, \"run\"\nCallFunction\nSetVariable\nEnd\n";

const char* const kLua = R"(
function add(a, b) return a + b end
function run(n)
  local o = { x = 0 }
  local i = 0
  while i < n do
    o.x = add(o.x, i)
    i = i + 1
  end
  return o.x
end
)";

uint64_t gHostAllocs = 0;

void RunStream(const MoxPreparedStream* stream, MoxValue* context)
{
    const MoxDebugCallRecord record{"MoxFrameActions", context, 0x200000};
    const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
    gMoxActionInterpreter.Execute(stream, 0, context, -1, nullptr);
    gMoxActionInterpreter.EndScriptRun(token, record);
    MoxReleaseAtEndFlush();
}

void BM_MoxScriptLoop(benchmark::State& state)
{
    using namespace nrtools;
    MovieDescription d;
    d.timeline.frames.resize(1);
    std::string error;
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(kDefine, &error)));
    d.timeline.frames[0].controls.push_back(MovieControl::DoAction(AssembleActions(kCall, &error)));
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
        const auto* define = static_cast<const MoxPreparedStream*>(a->movie.pFrames[0].pControls[0].pStream->pPrepared);
        const auto* call = static_cast<const MoxPreparedStream*>(a->movie.pFrames[0].pControls[1].pStream->pPrepared);
        RunStream(define, clip);
        for (int warm = 0; warm < 3; ++warm)
            RunStream(call, clip);
        gHostAllocs = 0;
        for (auto _ : state)
            RunStream(call, clip);
        state.counters["host_allocs"] = double(gHostAllocs);
        if (MoxValue::ToInteger(clip->GetNativeHash()->Get("result")) != kExpected)
            state.SkipWithError("the script loop gave a wrong sum");
        // The functions refer to the clip and the clip to them: drop the names before the clip.
        clip->GetNativeHash()->ClearEntries();
        clip->Release();
        MoxReleaseAtEndFlush();
    }
    if (a)
        MoxAnimation::UndoFixUp(a);
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops);
    MoxShutdown();
    MoxShutdownAllocator();
}

void BM_Lua51ScriptLoop(benchmark::State& state)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_dostring(L, kLua) != 0) {
        state.SkipWithError("the Lua chunk did not load");
        lua_close(L);
        return;
    }
    lua_Number result = 0;
    for (auto _ : state) {
        lua_getglobal(L, "run");
        lua_pushinteger(L, kLoops);
        lua_pcall(L, 1, 1, 0);
        result = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    if (result != kExpected)
        state.SkipWithError("the Lua loop gave a wrong sum");
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops);
    lua_close(L);
}

BENCHMARK(BM_MoxScriptLoop);
BENCHMARK(BM_Lua51ScriptLoop);

} // namespace

BENCHMARK_MAIN();
