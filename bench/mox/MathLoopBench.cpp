// A UI movie script calling Math natives in a loop against the same loop in Lua 5.1: 1,000
// times, sum += Math.floor(Math.sqrt(i) + Math.abs(Math.sin(i))) + Math.max(i, 3). The script
// keeps its counter and sum in registers and reaches Math by name each time; the peer keeps them
// in locals and reaches the math table through a global. After a warm-up run the script makes no
// host allocation (counter host_allocs).
#include "bench/mox/ScriptLoopSupport.h"

#include <cmath>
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

void BM_MoxMathLoop(benchmark::State& state)
{
    mox_bench::RunMovieScriptLoop(state, kDefine, mox_bench::CallRun(kLoops), kLoops,
                                  [](MoxValue* result) { return MoxValue::ToNumber(result) == Expected(); });
}

void BM_Lua51MathLoop(benchmark::State& state)
{
    mox_bench::RunLuaLoop(state, kLua, kLoops, [](double result) { return std::fabs(result - double(Expected())) <= 1.0; });
}

BENCHMARK(BM_MoxMathLoop);
BENCHMARK(BM_Lua51MathLoop);

} // namespace

BENCHMARK_MAIN();
