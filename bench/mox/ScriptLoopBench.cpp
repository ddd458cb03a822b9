// A UI movie script loop against the same loop in Lua 5.1: a function of the second definition
// form keeps its counter and object in registers and, 1,000 times, reads a member, calls a
// script function found by name that adds two numbers, and writes the member back. The peer is
// the same loop in a plain Lua state (locals for the counter and the table, a global function,
// a table field). After a warm-up run the loop makes no host allocation (counter host_allocs).
#include "bench/mox/ScriptLoopSupport.h"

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

void BM_MoxScriptLoop(benchmark::State& state) { mox_bench::RunMovieIntegerLoop(state, kDefine, kLoops, kExpected); }

void BM_Lua51ScriptLoop(benchmark::State& state) { mox_bench::RunLuaIntegerLoop(state, kLua, kLoops, kExpected); }

BENCHMARK(BM_MoxScriptLoop);
BENCHMARK(BM_Lua51ScriptLoop);

} // namespace

BENCHMARK_MAIN();
