// A UI movie script calling Math natives in a loop against the same loop in Lua 5.1: 1,000
// times, sum += Math.floor(Math.sqrt(i) + Math.abs(Math.sin(i))) + Math.max(i, 3). The script
// keeps its counter and sum in registers and reaches Math by name each time; the peer keeps them
// in locals and reaches the math table through a global. After a warm-up run the script makes no
// host allocation (counter host_allocs).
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

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int kLoops = 1000;

// run(n) keeps n, i and sum in registers 1, 2 and 3.
const char* const kDefine = R"(DefineFunction2 "run", 0, (1:"n"), LR
PushZero
StoreRegister 2
StoreRegister 3
Pop
Ltop:
PushRegister 2
PushRegister 1
Less2
IfFalse Ldone
PushRegister 2
Push 1, "Math"
GetVariable
Push "sqrt"
CallMethod
PushRegister 2
Push 1, "Math"
GetVariable
Push "sin"
CallMethod
Push 1, "Math"
GetVariable
Push "abs"
CallMethod
Add2
Push 1, "Math"
GetVariable
Push "floor"
CallMethod
Push 3
PushRegister 2
Push 2, "Math"
GetVariable
Push "max"
CallMethod
Add2
PushRegister 3
Add2
StoreRegister 3
Pop
PushRegister 2
Increment
StoreRegister 2
Pop
Jump Ltop
Ldone:
PushRegister 3
Return
LR:
End
)";

const std::string kCall = "Push \"result\", " + std::to_string(kLoops) + ", 1, \"run\"\nCallFunction\nSetVariable\nEnd\n";

const char* const kLua = R"(
function run(n)
  local sum = 0
  local i = 0
  while i < n do
    sum = sum + math.floor(math.sqrt(i) + math.abs(math.sin(i))) + math.max(i, 3)
    i = i + 1
  end
  return sum
end
)";

// The sum both loops must reach, in single precision as the script computes it.
float Expected()
{
    float sum = 0;
    for (int i = 0; i < kLoops; ++i) {
        const float x = float(i);
        sum = float(std::floor(double(float(std::sqrt(double(x))) + std::fabs(float(std::sin(double(x))))))) +
              (x > 3.0f ? x : 3.0f) + sum;
    }
    return sum;
}

uint64_t gHostAllocs = 0;

void RunStream(const MoxPreparedStream* stream, MoxValue* context)
{
    const MoxDebugCallRecord record{"MoxFrameActions", context, 0x200000};
    const int32_t token = gMoxActionInterpreter.BeginScriptRun(record);
    gMoxActionInterpreter.Execute(stream, 0, context, -1, nullptr);
    gMoxActionInterpreter.EndScriptRun(token, record);
    MoxReleaseAtEndFlush();
}

void BM_MoxMathLoop(benchmark::State& state)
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
        if (MoxValue::ToNumber(clip->GetNativeHash()->Get("result")) != Expected())
            state.SkipWithError("the script loop gave a wrong sum");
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

void BM_Lua51MathLoop(benchmark::State& state)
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
    if (std::fabs(result - double(Expected())) > 1.0)
        state.SkipWithError("the Lua loop gave a wrong sum");
    state.SetItemsProcessed(int64_t(state.iterations()) * kLoops);
    lua_close(L);
}

BENCHMARK(BM_MoxMathLoop);
BENCHMARK(BM_Lua51MathLoop);

} // namespace

BENCHMARK_MAIN();
