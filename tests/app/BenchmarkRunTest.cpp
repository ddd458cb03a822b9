// The program driven by a benchmark harness, as an outside test tool drives it: started with
// "-openautomate" and the harness test plug-in, whose script asks for the options, their values,
// sets three of them, asks again, lists the benchmarks and runs the benchmark. The benchmark run
// starts the game without the front end, straight into the start-up's own race set-up, and ends
// when the game ends; the game's switches after "--" bound it to a number of fixed frames.
#include "tests/app/ProgramProcess.h"
#include "tests/app/RaceLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The frames a benchmark run is bounded to: the boot, the track's load and some twenty seconds of
// the race set-up's world.
constexpr const char* kBenchmarkFrames = "1500";

std::vector<std::string> BenchmarkLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

size_t CountPrefixed(const std::vector<std::string>& lines, const std::string& prefix)
{
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The number before `label` in the run's report ("2991 shadow pass(es)"), -1 when it is not there.
long NumberBefore(const std::string& text, const std::string& label)
{
    const size_t at = text.find(" " + label);
    if (at == std::string::npos)
        return -1;
    size_t start = at;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9')
        --start;
    return start == at ? -1 : std::stol(text.substr(start, at - start));
}

class BenchmarkRunProgram : public ::testing::Test {
protected:
    void SetUp() override { mBase = program_process::FreshTestFolder({"runtime"}); }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(mBase, ec);
    }

    fs::path Content()
    {
        const fs::path folder = mBase / "content";
        if (!fs::exists(folder)) {
            const program_process::Finished made = program_process::Run({MAKE_DEMO_CONTENT, folder.string()}, mBase, {},
                                                                        mBase / "content.out", mBase / "content.err",
                                                                        std::chrono::seconds(300));
            EXPECT_EQ(made.status, 0) << made.err;
        }
        return folder;
    }

    // A run of the program with its own home (a fresh registry, saves and instance lock).
    program_process::Finished Run(const std::string& name, const std::vector<std::string>& words)
    {
        const fs::path home = mBase / name;
        fs::create_directories(home);
        const std::vector<std::pair<std::string, std::string>> environment = {
            {"HOME", home.string()},
            {"NIGHTRUN_RUNTIME_DIR", (mBase / "runtime" / name).string()},
            {"NIGHTRUN_REGISTRY", (home / "registry").string()},
            {"NIGHTRUN_DOCUMENTS", (home / "Documents").string()},
            {"NIGHTRUN_LOCAL_APPDATA", (home / "appdata").string()}};
        fs::create_directories(mBase / "runtime" / name);
        // A benchmark that never ends is killed far beyond the run's few seconds.
        return program_process::Run(words, Content(), environment, mBase / (name + ".out"), mBase / (name + ".err"),
                                    std::chrono::seconds(300));
    }

    fs::path mBase;
};

// The script: every command of the harness before the run, three options set, then the run; the
// exit after it is never asked for (the process ends with the game).
TEST_F(BenchmarkRunProgram, TheHarnessSetsTheOptionsAndItsBenchmarkRunsTheGameWithThemToItsEnd)
{
    const struct {
        const char* shadows;
        const char* stored; // the registry's g_shadowenable as the store writes it
        bool shadowsDrawn;
    } cases[] = {{"Off", "00000000", false}, {"High", "03000000", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shadows);
        const std::string name = std::string("shadows") + c.shadows;
        const fs::path script = mBase / (name + ".script");
        const fs::path record = mBase / (name + ".record");
        std::ofstream(script) << "record " << record.string() << "\n"
                              << "command 2\ncommand 3\n"
                              << "int User/Resolution=2\n"
                              << "enum User/World Shadows=" << c.shadows << "\n"
                              << "enum User/Car Detail=High\n"
                              << "command 4\ncommand 3\ncommand 5\ncommand 6\ncommand 0\n";
        const program_process::Finished run =
            Run(name, {NIGHTRUN_PROGRAM, "-openautomate", std::string(HARNESS_TEST_PLUGIN) + ";script=" + script.string(),
                       "--", "--frames", kBenchmarkFrames, "--fixed-frames"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> said = BenchmarkLines(program_process::ReadText(record));
        ASSERT_FALSE(said.empty()) << run.err;

        // What the plug-in was given: its options text and the harness's version, the 34 option
        // records, the values before and after the set command, the benchmark's name and its start.
        EXPECT_EQ(said.front(), "init \"script=" + script.string() + "\" harness 0.6.0.2");
        EXPECT_EQ(CountPrefixed(said, "option "), 34u);
        EXPECT_NE(std::find(said.begin(), said.end(), "option User/Resolution = 0..14 in 1"), said.end());
        EXPECT_NE(std::find(said.begin(), said.end(), "option Benchmark/End Time = 120..240 in 6"), said.end());
        EXPECT_EQ(CountPrefixed(said, "value "), 22u);
        EXPECT_EQ(CountPrefixed(said, "next option"), 4u) << "three options and the end of them";
        std::vector<std::string> after;
        const auto setAt = std::find(said.begin(), said.end(), "answered 4");
        ASSERT_NE(setAt, said.end());
        for (auto it = setAt; it != said.end(); ++it)
            if (it->rfind("value ", 0) == 0)
                after.push_back(*it);
        ASSERT_EQ(after.size(), 11u);
        EXPECT_EQ(after[0], "value User/Resolution = 2");
        EXPECT_EQ(after[5], std::string("value User/World Shadows = ") + c.shadows);
        EXPECT_EQ(after[7], "value User/Car Detail = High");
        EXPECT_NE(std::find(said.begin(), said.end(), "benchmark SKD Benchmark"), said.end());
        // The run began after the sixth command and the process ended with the game: nothing was
        // asked after it, and no frame, result or end of the benchmark was reported to the
        // plug-in (the program never calls those entries).
        ASSERT_GE(said.size(), 2u);
        EXPECT_EQ(said[said.size() - 2], "answered 6");
        EXPECT_EQ(said.back(), "started");
        EXPECT_EQ(CountPrefixed(said, "answered "), 6u);
        EXPECT_EQ(CountPrefixed(said, "entry "), 0u);

        // The settings reached the registry, where the game read them.
        const std::string registry = program_process::ReadText(mBase / name / "registry");
        const std::string key = "HKLM\\software\\qv games\\skarda nightrun\t";
        EXPECT_NE(registry.find(key + "g_width\t4\t20030000\n"), std::string::npos) << registry;   // 800
        EXPECT_NE(registry.find(key + "g_height\t4\t58020000\n"), std::string::npos) << registry;  // 600
        EXPECT_NE(registry.find(key + "g_shadowenable\t4\t" + c.stored + "\n"), std::string::npos) << registry;
        EXPECT_NE(registry.find(key + "g_carlodlevel\t4\t00000000\n"), std::string::npos) << registry;

        // The game started without the front end, straight into the start-up's race set-up: the
        // configured car made the player's, the track loaded, no title screen; the world ran with
        // the player's car and the traffic for the frames asked, drawing the world's shadows as
        // set, and the game ended by itself with status 0.
        const std::string all = run.out + run.err;
        EXPECT_NE(all.find("nightrun: benchmark race: car \"ptn_901_tur_06\" (record 0) made customisable"),
                  std::string::npos) << all;
        EXPECT_NE(run.out.find("nightrun: stage LaunchGameStage"), std::string::npos);
        EXPECT_NE(run.out.find("front end: loading screen gone"), std::string::npos);
        EXPECT_EQ(run.out.find("front end: started; the boot flow runs"), std::string::npos) << "the front end ran";
        EXPECT_EQ(run.out.find("\"Title\" pushed"), std::string::npos) << "the title screen showed";
        EXPECT_NE(run.out.find(std::string("nightrun: ") + kBenchmarkFrames + " frame(s) ran"), std::string::npos);
        EXPECT_NE(run.out.find("vehicle \"ptn_901_tur_06\" (driver class 0)"), std::string::npos);
        EXPECT_NE(run.out.find("(AIVehicleTraffic): goal AIGoalTraffic"), std::string::npos) << "no traffic";
        const long shadowPasses = NumberBefore(run.out, "shadow pass(es)");
        ASSERT_GE(shadowPasses, 0) << run.out;
        if (c.shadowsDrawn)
            EXPECT_GT(shadowPasses, 1000);
        else
            EXPECT_EQ(shadowPasses, 0);
        EXPECT_NE(run.out.find("exit status 0"), std::string::npos);
    }
}

// A benchmark run that races: the run's switches name the demo sprint, driven by the player's own
// AI. The game begins in the skip-front-end hub as every benchmark run does, the sprint starts from
// its free roam, eight cars race from the grid to the results, the game roams free again and ends
// by itself long before the frame bound; the harness heard the run start and nothing after it.
TEST_F(BenchmarkRunProgram, ABenchmarkRunRacesTheSprintToItsResultsAndEndsByItself)
{
    const fs::path script = mBase / "sprint.script";
    const fs::path record = mBase / "sprint.record";
    std::ofstream(script) << "record " << record.string() << "\ncommand 6\ncommand 0\n";
    const program_process::Finished run =
        Run("sprint", {NIGHTRUN_PROGRAM, "-openautomate", std::string(HARNESS_TEST_PLUGIN) + ";script=" + script.string(),
                       "--", "--frames", "12000", "--fixed-frames", "--race", "demo_sprint", "--autopilot"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> said = BenchmarkLines(program_process::ReadText(record));
    ASSERT_GE(said.size(), 2u) << run.err;
    EXPECT_EQ(said[said.size() - 2], "answered 6");
    EXPECT_EQ(said.back(), "started");
    EXPECT_EQ(CountPrefixed(said, "entry "), 0u);

    const std::string all = run.out + run.err;
    EXPECT_NE(all.find("nightrun: benchmark race: car \"ptn_901_tur_06\" (record 0) made customisable"),
              std::string::npos) << all;
    EXPECT_EQ(run.out.find("\"Title\" pushed"), std::string::npos) << "the title screen showed";
    EXPECT_NE(run.out.find("race: \"demo_sprint\" starts from the quick-race hub"), std::string::npos) << run.out;
    // Eight racers on the first second's line, and all eight finished with their times.
    const size_t first = run.out.find("race: 1 s: ");
    ASSERT_NE(first, std::string::npos) << run.out;
    const std::string firstLine = run.out.substr(first, run.out.find('\n', first) - first);
    size_t racers = 0;
    for (size_t at = firstLine.find(" m to go"); at != std::string::npos; at = firstLine.find(" m to go", at + 1))
        ++racers;
    EXPECT_EQ(racers, 8u) << firstLine;
    const size_t results = run.out.find("race: results of \"demo_sprint\"");
    ASSERT_NE(results, std::string::npos) << run.out;
    const std::vector<std::string> after = BenchmarkLines(run.out.substr(results));
    ASSERT_GE(after.size(), 10u);
    for (size_t i = 1; i <= 8; ++i)
        EXPECT_NE(after[i].find(" s, best split "), std::string::npos) << after[i];
    EXPECT_NE(run.out.find("race: back to free roaming", results), std::string::npos) << run.out;
    // The distances to go fall as the racers drive (at most a car's length and a metre's rounding
    // back between two lines; a second before the finish within a second's drive of it).
    race_lines::CheckProgress(run.out, 8, 5.5, 40.0);
    // The player's car drove the sprint's kilometre and more (its path), and the run ended by itself.
    const size_t path = run.out.find("the player's car drove ");
    ASSERT_NE(path, std::string::npos) << run.out;
    const size_t pathAt = run.out.find("(path ", path);
    ASSERT_NE(pathAt, std::string::npos) << run.out;
    EXPECT_GT(std::atof(run.out.c_str() + pathAt + 6), 900.0);
    const long frames = NumberBefore(run.out, "frame(s) ran,");
    EXPECT_GT(frames, 1000);
    EXPECT_LT(frames, 12000) << "the run went on to its frame bound";
    EXPECT_NE(run.out.find("exit status 0"), std::string::npos);
}

// The game's switches after "--" are a benchmark run's: without the harness switch the program
// refuses them and starts nothing.
TEST_F(BenchmarkRunProgram, SwitchesAfterTheSeparatorAreRefusedWithoutTheHarness)
{
    const program_process::Finished run = Run("refused", {NIGHTRUN_PROGRAM, "--", "--frames", "10"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "nightrun: the switches after \"--\" are a benchmark run's: they go with -openautomate\n");
    EXPECT_EQ(run.out, "");
}

} // namespace
