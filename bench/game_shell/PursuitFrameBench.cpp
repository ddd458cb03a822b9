// One headless frame of a police pursuit, measured on the real program: the demo content is
// written afresh by the content tools, then `nightrun --fixed-frames --pursuit escape
// --frame-times` runs the pursuit drive in free roam (the player's car, the patrol and pursuit
// cars, the traffic, the police radio and the whole game audio) from boot to the pursuit's outcome
// as a child process, and its run report gives the wall time of every pursuit frame (a frame from
// the pursuit's start up to its outcome). The figure is the mean microseconds of a pursuit frame
// (frame_us); no peer program does this work, so the peer is the 1/60 s frame itself (budget_us)
// and the ratio is the share of the frame budget a pursuit frame takes. The program runs on one
// core (its main, render, audio and job threads share it). The counters also give the median and
// 95th percentile pursuit frame, the pursuit frames measured and the most police cars in the
// pursuit at once.
#include "ProgramRunSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double kPursuitFrameBudgetUs = 1.0e6 / 60.0;
constexpr const char* kPursuitFrameMode = "escape";
// A bound on the run: the pursuit ends, and the run with it, well before it.
constexpr const char* kPursuitFrameLimit = "18000";

void BM_PursuitFrame(benchmark::State& state)
{
    char pattern[] = "/tmp/nr_pursuit_frame_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    const fs::path root(made);
    const fs::path content = root / "demo";
    double meanUs = 0.0, medianUs = 0.0, p95Us = 0.0, pursuitFrames = 0.0, cops = 0.0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Fresh demo content and a fresh documents folder for every run: the career saved by one
        // run does not change the next.
        const fs::path log = root / "run.txt";
        if (!programrun::WriteFreshContent(root, content, log, {NR_MAKE_DEMO_CONTENT})) {
            state.SkipWithError(("the demo content could not be written: " + programrun::ReadFile(log)).c_str());
            break;
        }
        state.ResumeTiming();
        const int status = programrun::RunChild({NR_NIGHTRUN, "--frames", kPursuitFrameLimit, "--fixed-frames",
                                                 "--pursuit", kPursuitFrameMode, "--frame-times"},
                                             content, log, root, true);
        state.PauseTiming();
        const std::string report = programrun::ReadFile(log);
        programrun::FrameTimes times;
        double mostCops = 0.0;
        if (status != 0 || !programrun::ReadFrameTimes(report, "pursuit", &times)) {
            state.SkipWithError(("the pursuit run failed (status " + std::to_string(status) +
                                 ") or printed no pursuit frame times; see " + log.string())
                                    .c_str());
            state.ResumeTiming();
            break;
        }
        programrun::NumberBefore(report, "nightrun: pursuit:", " cop car(s) and ", &mostCops);
        meanUs += times.mean;
        medianUs += times.median;
        p95Us += times.p95;
        pursuitFrames += times.frames;
        cops += mostCops;
        ++runs;
        state.SetIterationTime(times.mean * 1e-6);
        state.ResumeTiming();
    }
    if (runs > 0) {
        state.counters["frame_us"] = meanUs / runs;
        state.counters["median_frame_us"] = medianUs / runs;
        state.counters["p95_frame_us"] = p95Us / runs;
        state.counters["budget_us"] = kPursuitFrameBudgetUs;
        state.counters["budget_share"] = meanUs / runs / kPursuitFrameBudgetUs;
        state.counters["pursuit_frames"] = pursuitFrames / runs;
        state.counters["most_cops"] = cops / runs;
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
// One whole pursuit a run (some seconds of wall time); the manual time of an iteration is the mean
// pursuit frame of its run.
BENCHMARK(BM_PursuitFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
