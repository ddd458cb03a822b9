// One headless frame of a race, measured on the real program: the demo content is written afresh
// by the content tools, then `nightrun --fixed-frames --race demo_circuit --autopilot
// --frame-times` runs the three-lap circuit (the player's car and seven opponents, the race's
// traffic and its police) from boot to the results as a child process, and its run report gives
// the wall time of every race frame (a frame over which the race clock ran). The figure is the
// mean microseconds of a race frame (frame_us); no peer program does this work, so the peer is
// the 1/60 s frame itself (budget_us) and the ratio is the share of the frame budget a race frame
// takes. The program runs on one core (its main, render and job threads share it), as the target
// of 2 ms a frame is set for one core. The counters also give the median and 95th percentile
// race frame, the race frames measured and the vehicles the run made.
#include "ProgramRunSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double kRaceFrameBudgetUs = 1.0e6 / 60.0;
constexpr const char* kRaceFrameRace = "demo_circuit";
// A bound on the run: the circuit ends, back in free roaming, well before it.
constexpr const char* kRaceFrameLimit = "24000";

void BM_RaceFrame(benchmark::State& state)
{
    const programrun::TempRoot temp("/tmp/nr_race_frame_XXXXXX", state);
    if (!temp.Made())
        return;
    const fs::path& root = temp.Path();
    const fs::path content = root / "demo";
    programrun::FrameTimeSums sums;
    double vehicles = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh demo content and a fresh documents folder for every run: the career saved by one
        // run does not change the next.
        const fs::path log = root / "run.txt";
        if (!programrun::WriteFreshContent(root, content, log, {NR_MAKE_DEMO_CONTENT, NR_MAKE_DEMO_DAMAGE})) {
            state.SkipWithError(("the demo content could not be written: " + programrun::ReadFile(log)).c_str());
            break;
        }
        state.ResumeTiming();
        const int status = programrun::RunChild({NR_NIGHTRUN, "--frames", kRaceFrameLimit, "--fixed-frames", "--race",
                                              kRaceFrameRace, "--autopilot", "--frame-times"},
                                             content, log, root, true);
        state.PauseTiming();
        const std::string report = programrun::ReadFile(log);
        programrun::FrameTimes times;
        double built = 0.0;
        if (status != 0 || !programrun::ReadFrameTimes(report, "race", &times)) {
            state.SkipWithError(("the race run failed (status " + std::to_string(status) +
                                 ") or printed no race frame times; see " + log.string())
                                    .c_str());
            state.ResumeTiming();
            break;
        }
        programrun::NumberAfter(report, "nightrun: physics:", "vehicles: ", &built);
        sums.Add(times);
        vehicles += built;
        state.SetIterationTime(times.mean * 1e-6);
        state.ResumeTiming();
    }
    sums.Publish(state, kRaceFrameBudgetUs, "race_frames");
    if (sums.runs > 0) {
        state.counters["budget_share"] = sums.mean / sums.runs / kRaceFrameBudgetUs;
        state.counters["vehicles"] = vehicles / sums.runs;
    }
}
// One whole race a run (some seconds of wall time); the manual time of an iteration is the mean
// race frame of its run.
BENCHMARK(BM_RaceFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
