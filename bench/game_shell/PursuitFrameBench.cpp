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
#include <benchmark/benchmark.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kPursuitFrameBudgetUs = 1.0e6 / 60.0;
constexpr const char* kPursuitFrameMode = "escape";
// A bound on the run: the pursuit ends, and the run with it, well before it.
constexpr const char* kPursuitFrameLimit = "18000";

// Keeps the calling process (and the threads it starts) on one core: the first the process may
// run on.
void PursuitFramePinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
            return;
        }
}

// Runs `argv` in `workdir` with its standard output and error into `log`; its exit status, or -1
// when it could not be started or did not exit normally. `oneCore`: the child and all its threads
// run on a single core.
int PursuitFrameRunChild(const std::vector<std::string>& argv, const fs::path& workdir, const fs::path& log,
                      const fs::path& runtime, bool oneCore = false)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || chdir(workdir.c_str()) != 0)
            _exit(127);
        dup2(out, 1);
        dup2(out, 2);
        close(out);
        // The run's own runtime folder (its single-instance lock) and documents folder, so it
        // neither waits on another run nor loads a career some other run saved.
        setenv("NIGHTRUN_RUNTIME_DIR", (runtime / "rt").c_str(), 1);
        setenv("NIGHTRUN_DOCUMENTS", (runtime / "documents").c_str(), 1);
        if (oneCore)
            PursuitFramePinToOneCore();
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PursuitFrameReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number just before `label` on the line that starts with `prefix` (false when either is missing).
bool PursuitFrameNumberBefore(const std::string& report, const char* prefix, const char* label, double* out)
{
    const size_t line = report.find(prefix);
    if (line == std::string::npos)
        return false;
    const size_t end = report.find('\n', line);
    const std::string text = report.substr(line, end == std::string::npos ? std::string::npos : end - line);
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return false;
    size_t start = at;
    while (start > 0 && (std::isdigit(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.'))
        --start;
    if (start == at)
        return false;
    *out = std::strtod(text.c_str() + start, nullptr);
    return true;
}

// The number after `label` on the line that starts with `prefix`.
bool PursuitFrameNumberAfter(const std::string& report, const char* prefix, const char* label, double* out)
{
    const size_t line = report.find(prefix);
    if (line == std::string::npos)
        return false;
    const size_t end = report.find('\n', line);
    const size_t at = report.find(label, line);
    if (at == std::string::npos || (end != std::string::npos && at > end))
        return false;
    char* stop = nullptr;
    const char* from = report.c_str() + at + std::strlen(label);
    *out = std::strtod(from, &stop);
    return stop != from;
}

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
        fs::remove_all(content);
        fs::remove_all(root / "documents");
        const fs::path log = root / "run.txt";
        if (PursuitFrameRunChild({NR_MAKE_DEMO_CONTENT, content.string()}, root, log, root) != 0) {
            state.SkipWithError(("the demo content could not be written: " + PursuitFrameReadFile(log)).c_str());
            break;
        }
        state.ResumeTiming();
        const int status = PursuitFrameRunChild({NR_NIGHTRUN, "--frames", kPursuitFrameLimit, "--fixed-frames",
                                                 "--pursuit", kPursuitFrameMode, "--frame-times"},
                                             content, log, root, true);
        state.PauseTiming();
        const std::string report = PursuitFrameReadFile(log);
        double mean = 0.0, median = 0.0, p95 = 0.0, frames = 0.0, mostCops = 0.0;
        if (status != 0 || !PursuitFrameNumberBefore(report, "nightrun: frame times:", " pursuit frame(s)", &frames) ||
            !PursuitFrameNumberAfter(report, "nightrun: frame times:", "pursuit frame(s), mean ", &mean) ||
            !PursuitFrameNumberAfter(report, "nightrun: frame times:", "(median ", &median) ||
            !PursuitFrameNumberAfter(report, "nightrun: frame times:", "95th percentile ", &p95)) {
            state.SkipWithError(("the pursuit run failed (status " + std::to_string(status) +
                                 ") or printed no pursuit frame times; see " + log.string())
                                    .c_str());
            state.ResumeTiming();
            break;
        }
        PursuitFrameNumberBefore(report, "nightrun: pursuit:", " cop car(s) and ", &mostCops);
        meanUs += mean;
        medianUs += median;
        p95Us += p95;
        pursuitFrames += frames;
        cops += mostCops;
        ++runs;
        state.SetIterationTime(mean * 1e-6);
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
