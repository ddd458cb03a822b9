// One headless frame of a police pursuit, measured on the real program: the demo content is
// written afresh by the content tools, then `nightrun --fixed-frames --pursuit MODE
// --frame-times` runs a pursuit drive in free roam (the player's car, the patrol and pursuit
// cars, the police helicopter, the traffic, the police radio and the whole game audio graph) from
// boot to the pursuit's outcome as a child process, and its run report gives the wall time of
// every pursuit frame (a frame from the pursuit's start up to its outcome) and of the sound mixed
// for them. Two figures, each against its budget, as no peer program does this work:
//   - BM_PursuitFrame: the game thread's mean microseconds of a pursuit frame (frame_us) against
//     the 1/60 s frame (budget_us);
//   - the same run's audio work per audio frame of 256 samples at 48 kHz (audio_frame_us): with
//     fixed frames the sound is mixed on the frames, 1/60 s of it after each, so the mixing time of
//     the pursuit frames over their audio frames is the work of one; against the 5.33 ms audio
//     frame (audio_budget_us).
// The program runs on one core (its main, render and job threads share it). The counters also give
// the slower drive's median and 95th percentile pursuit frame, the pursuit frames measured and the
// most police cars and helicopters in a pursuit at once. Both demo drives are measured, their
// pursuit frames pooled: the arrest's pursuit has eight police cars at its height (the road block
// on the highway and the cars that box the car in), the escape's the helicopter.
#include "ProgramRunSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double kPursuitFrameBudgetUs = 1.0e6 / 60.0;
constexpr double kAudioFrameBudgetUs = 256.0 * 1.0e6 / 48000.0;
// Both demo drives: the arrest's pursuit has the most police cars (eight, with the road block on the
// highway), the escape's the helicopter.
constexpr const char* kPursuitFrameModes[] = {"arrest", "escape"};
// A bound on the run: the pursuit ends, and the run with it, well before it.
constexpr const char* kPursuitFrameLimit = "18000";

void BM_PursuitFrame(benchmark::State& state)
{
    const programrun::TempRoot temp("/tmp/nr_pursuit_frame_XXXXXX", state);
    if (!temp.Made())
        return;
    const fs::path& root = temp.Path();
    const fs::path content = root / "demo";
    // Summed over every run of every drive, weighted by its pursuit frames.
    double frameUsSum = 0.0, audioUsSum = 0.0, frames = 0.0;
    double medianUs = 0.0, p95Us = 0.0, cops = 0.0, helicopters = 0.0;
    int iterations = 0;
    bool failed = false;
    for (auto _ : state) {
        double iterationUs = 0.0, iterationFrames = 0.0;
        for (const char* mode : kPursuitFrameModes) {
            state.PauseTiming();
            // Fresh demo content and a fresh documents folder for every run: the career saved by
            // one run does not change the next.
            const fs::path log = root / "run.txt";
            if (!programrun::WriteFreshContent(root, content, log, {NR_MAKE_DEMO_CONTENT})) {
                state.SkipWithError(("the demo content could not be written: " + programrun::ReadFile(log)).c_str());
                state.ResumeTiming();
                failed = true;
                break;
            }
            const int status = programrun::RunChild({NR_NIGHTRUN, "--frames", kPursuitFrameLimit, "--fixed-frames",
                                                     "--pursuit", mode, "--frame-times"},
                                                    content, log, root, true);
            const std::string report = programrun::ReadFile(log);
            programrun::FrameTimes times;
            double mostCops = 0.0, mostHelicopters = 0.0, audioUs = 0.0;
            if (status != 0 || !programrun::ReadFrameTimes(report, "pursuit", &times) ||
                !programrun::NumberBefore(report, "nightrun: frame times:", " us an audio frame", &audioUs)) {
                state.SkipWithError((std::string("the ") + mode + " pursuit run failed (status " +
                                     std::to_string(status) + ") or printed no pursuit frame or sound times; see " +
                                     log.string())
                                        .c_str());
                state.ResumeTiming();
                failed = true;
                break;
            }
            programrun::NumberBefore(report, "nightrun: pursuit:", " cop car(s) and ", &mostCops);
            programrun::NumberBefore(report, "nightrun: pursuit:", " helicopter(s) at most", &mostHelicopters);
            frameUsSum += times.mean * times.frames;
            audioUsSum += audioUs * times.frames;
            frames += times.frames;
            iterationUs += times.mean * times.frames;
            iterationFrames += times.frames;
            medianUs = std::max(medianUs, times.median);
            p95Us = std::max(p95Us, times.p95);
            cops = std::max(cops, mostCops);
            helicopters = std::max(helicopters, mostHelicopters);
            state.ResumeTiming();
        }
        if (failed)
            break;
        ++iterations;
        state.SetIterationTime(iterationFrames > 0.0 ? iterationUs / iterationFrames * 1e-6 : 0.0);
    }
    if (!failed && iterations > 0 && frames > 0.0) {
        state.counters["frame_us"] = frameUsSum / frames;
        state.counters["median_frame_us"] = medianUs;
        state.counters["p95_frame_us"] = p95Us;
        state.counters["budget_us"] = kPursuitFrameBudgetUs;
        state.counters["budget_share"] = frameUsSum / frames / kPursuitFrameBudgetUs;
        state.counters["pursuit_frames"] = frames / iterations;
        state.counters["most_cops"] = cops;
        state.counters["most_helicopters"] = helicopters;
        state.counters["audio_frame_us"] = audioUsSum / frames;
        state.counters["audio_budget_us"] = kAudioFrameBudgetUs;
        state.counters["audio_budget_share"] = audioUsSum / frames / kAudioFrameBudgetUs;
    }
}
// Both drives' whole pursuits an iteration (some seconds of wall time each); the manual time of an
// iteration is the mean pursuit frame of its runs.
BENCHMARK(BM_PursuitFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
