// A UI movie script calling a string and an array native in a loop against the same loop in Lua
// 5.1: 1,000 times, sum += s.indexOf("c", i % 4) and l.push(i), on a nine-letter string and an
// array made by the run. The script keeps its counter, sum, string and array in registers; the
// peer keeps them in locals, searches with string.find (plain) and appends with l[#l + 1]. Both
// grow their array as it fills (counter host_allocs: our array's storage steps in the timed runs).
#include "bench/mox/ScriptLoopSupport.h"

#include <string>

namespace {

constexpr int kLoops = 1000;
// indexOf("c", k) of "abcabcabc" is 2 for k = 0, 1, 2 and 5 for k = 3.
constexpr int32_t kExpected = kLoops / 4 * 11;

// run(n) keeps n, i, sum, s and l in registers 1 to 5.
const char* const kDefine = R"(DefineFunction2 "run", 0, (1:"n"), LR
Push "abcabcabc"
StoreRegister 4
Pop
Push 0
InitArray
StoreRegister 5
Pop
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
Push 4
Modulo
Push "c", 2
PushRegister 4
Push "indexOf"
CallMethod
PushRegister 3
Add2
StoreRegister 3
Pop
PushRegister 2
Push 1
PushRegister 5
Push "push"
CallMethod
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

const char* const kLua = R"(
function run(n)
  local s = "abcabcabc"
  local l = {}
  local i = 0
  local sum = 0
  while i < n do
    sum = string.find(s, "c", i % 4 + 1, true) - 1 + sum
    l[#l + 1] = i
    i = i + 1
  end
  return sum
end
)";

void BM_MoxNativeLoop(benchmark::State& state) { mox_bench::RunMovieIntegerLoop(state, kDefine, kLoops, kExpected); }

void BM_Lua51NativeLoop(benchmark::State& state) { mox_bench::RunLuaIntegerLoop(state, kLua, kLoops, kExpected); }

BENCHMARK(BM_MoxNativeLoop);
BENCHMARK(BM_Lua51NativeLoop);

} // namespace

BENCHMARK_MAIN();
