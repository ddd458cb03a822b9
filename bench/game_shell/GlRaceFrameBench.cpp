// The demo race's frame drawn on the GL device, measured on the real program: the demo content is
// written afresh by the content tools, then `nightrun --device gl --window-size WxH --fixed-frames
// --race demo_sprint --autopilot --frame-times` runs the sprint headless (Mesa's software
// rasteriser here) as a child process, and its run report gives the wall time of every race frame:
// the game's frame with the whole frame program drawn (the city, the cars, the shadow pass, the
// rear-view mirror, the bloom and the visual treatment, the HUD) and presented. The same run on
// the null device, which checks and counts the same calls without drawing, is the peer: the ratio
// is the share of the frame the rest of the program takes, its inverse the cost of drawing. The
// 1/60 s frame is the other yardstick. Two sizes: 1280x720 and the program's smallest screen,
// 640x480. The program runs on every core the benchmark may use (the rasteriser's threads shade
// the pixels); the counters give the median and 95th percentile race frame and the frames measured.
#include "ProgramRunSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr double kGlRaceFrameBudgetUs = 1.0e6 / 60.0;
// The sprint's grid, countdown and its first 40 seconds of racing.
constexpr const char* kGlRaceFrameLimit = "2700";

void RunGlRaceFrame(benchmark::State& state, const char* device)
{
    const programrun::TempRoot temp("/tmp/nr_gl_race_frame_XXXXXX", state);
    if (!temp.Made())
        return;
    const fs::path& root = temp.Path();
    const fs::path content = root / "demo";
    const std::string size = std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
    programrun::FrameTimeSums sums;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path log = root / "run.txt";
        if (!programrun::WriteFreshContent(root, content, log, {NR_MAKE_DEMO_CONTENT, NR_MAKE_DEMO_DAMAGE})) {
            state.SkipWithError(("the demo content could not be written: " + programrun::ReadFile(log)).c_str());
            break;
        }
        // Its own display settings: the size given is kept there.
        fs::remove_all(root / "registry");
        setenv("NIGHTRUN_REGISTRY", (root / "registry").c_str(), 1);
        state.ResumeTiming();
        const int status = programrun::RunChild({NR_NIGHTRUN, "--frames", kGlRaceFrameLimit, "--fixed-frames", "--device",
                                                 device, "--window-size", size, "--race", "demo_sprint", "--autopilot",
                                                 "--frame-times"},
                                                content, log, root);
        state.PauseTiming();
        const std::string report = programrun::ReadFile(log);
        programrun::FrameTimes times;
        if (status != 0 || !programrun::ReadFrameTimes(report, "race", &times)) {
            state.SkipWithError(("the race run failed (status " + std::to_string(status) +
                                 ") or printed no race frame times; see " + log.string())
                                    .c_str());
            state.ResumeTiming();
            break;
        }
        sums.Add(times);
        state.SetIterationTime(times.mean * 1e-6);
        state.ResumeTiming();
    }
    sums.Publish(state, kGlRaceFrameBudgetUs, "race_frames");
    unsetenv("NIGHTRUN_REGISTRY");
}

void BM_GlRaceFrame(benchmark::State& state) { RunGlRaceFrame(state, "gl"); }
void BM_NullRaceFrame(benchmark::State& state) { RunGlRaceFrame(state, "null"); }

// One run a size (some tens of seconds of wall time on the GL device); the manual time of an
// iteration is the mean race frame of its run.
BENCHMARK(BM_GlRaceFrame)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NullRaceFrame)->Args({640, 480})->Args({1280, 720})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
