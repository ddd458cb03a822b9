// The simulation's task runner: 1,140 tasks (the node limit) of mixed phase, rate, offset and mode
// run through 8 ticks of 24 phases, as one frame at the tick cap does. The figure is the time per
// task run (the "s_per_run" counter); the tasks themselves only count. No peer runs the same work.
#include "game/engine/sim/SimTask.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

struct Counter : Sim::ITaskable {
    bool OnTask(int32_t, float dt) override
    {
        ++runs;
        total += dt;
        return true;
    }
    uint64_t runs = 0;
    float total = 0.0f;
};

void BM_SimTaskFrame(benchmark::State& state)
{
    Sim::FreeAllTasks();
    Counter counter;
    const float rates[] = {1.0f, 0.5f, 0.25f, 0.1f};
    const float offsets[] = {0.0f, 0.25f, 0.5f, 0.75f};
    for (int32_t i = 0; i < Sim::kMaxTaskNodes; ++i) {
        const int32_t mode = i % 5 == 0 ? Sim::TASK_PER_FRAME : Sim::TASK_PER_TICK;
        Sim::AddTask((i * 7) % Sim::kTaskPhaseCount, rates[i % 4], &counter, offsets[(i / 4) % 4], mode);
    }
    for (auto _ : state) {
        for (int tick = 0; tick < 8; ++tick)
            for (int32_t phase = 0; phase < Sim::kTaskPhaseCount; ++phase)
                Sim::RunTaskList(phase, 1.0f / 60, tick == 0 ? 8.0f / 60 : 0.0f);
    }
    benchmark::DoNotOptimize(counter.total);
    const double runs = double(counter.runs);
    state.counters["task_runs_per_frame"] = runs / double(state.iterations());
    state.counters["s_per_run"] =
        benchmark::Counter(runs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(int64_t(counter.runs));
    Sim::FreeAllTasks();
}
BENCHMARK(BM_SimTaskFrame);

} // namespace
