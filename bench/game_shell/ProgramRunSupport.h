#pragma once
// What the program benchmarks share: running a child program (the content tools, nightrun) in a
// folder with its output in a log and its own runtime and documents folders, optionally on one
// core, and reading numbers out of the run's report lines.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cerrno>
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

namespace programrun {

namespace fs = std::filesystem;

// Keeps the calling process (and the threads it starts) on one core: the first the process may
// run on.
inline void PinToOneCore()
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
inline int RunChild(const std::vector<std::string>& argv, const fs::path& workdir, const fs::path& log,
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
            PinToOneCore();
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number just before `label` on the line that starts with `prefix` (false when either is missing).
inline bool NumberBefore(const std::string& report, const char* prefix, const char* label, double* out)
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
inline bool NumberAfter(const std::string& report, const char* prefix, const char* label, double* out)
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

// The frame times a run's report gives for its frames of one kind ("race", "pursuit"): their
// count, mean, median and 95th percentile (microseconds); false when the report has none.
struct FrameTimes {
    double frames = 0.0, mean = 0.0, median = 0.0, p95 = 0.0;
};
inline bool ReadFrameTimes(const std::string& report, const std::string& kind, FrameTimes* out)
{
    const char* line = "nightrun: frame times:";
    return NumberBefore(report, line, (" " + kind + " frame(s)").c_str(), &out->frames) &&
           NumberAfter(report, line, (kind + " frame(s), mean ").c_str(), &out->mean) &&
           NumberAfter(report, line, "(median ", &out->median) && NumberAfter(report, line, "95th percentile ", &out->p95);
}

// A fresh folder under /tmp for a benchmark's runs (`pattern` ends in XXXXXX), removed with all it
// holds when the benchmark ends; empty (and the benchmark skipped with the reason) when none could
// be made.
class TempRoot {
public:
    TempRoot(std::string pattern, benchmark::State& state)
    {
        if (const char* made = mkdtemp(pattern.data()))
            mPath = made;
        else
            state.SkipWithError("cannot make a temporary folder");
    }
    ~TempRoot()
    {
        std::error_code ignored;
        if (!mPath.empty())
            fs::remove_all(mPath, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;
    bool Made() const { return !mPath.empty(); }
    const fs::path& Path() const { return mPath; }

private:
    fs::path mPath;
};

// The frame times of a benchmark's runs, summed, and their means as its counters: frame_us,
// median_frame_us, p95_frame_us, budget_us and `framesName` (the frames measured a run).
struct FrameTimeSums {
    double mean = 0.0, median = 0.0, p95 = 0.0, frames = 0.0;
    int runs = 0;
    void Add(const FrameTimes& times)
    {
        mean += times.mean;
        median += times.median;
        p95 += times.p95;
        frames += times.frames;
        ++runs;
    }
    void Publish(benchmark::State& state, double budgetUs, const char* framesName) const
    {
        if (runs == 0)
            return;
        state.counters["frame_us"] = mean / runs;
        state.counters["median_frame_us"] = median / runs;
        state.counters["p95_frame_us"] = p95 / runs;
        state.counters["budget_us"] = budgetUs;
        state.counters[framesName] = frames / runs;
    }
};

// Fresh demo content in `content` (and a fresh documents folder beside it), written by the content
// tools given; false, with the tools' output in `log`, when a tool fails.
inline bool WriteFreshContent(const fs::path& root, const fs::path& content, const fs::path& log,
                              const std::vector<std::string>& tools)
{
    fs::remove_all(content);
    fs::remove_all(root / "documents");
    for (const std::string& tool : tools)
        if (RunChild({tool, content.string()}, root, log, root) != 0)
            return false;
    return true;
}

} // namespace programrun
