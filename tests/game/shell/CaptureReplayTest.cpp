// The program captures a run driven by scripted input devices and replays it from the journal:
// both runs go through the program's own game main, main loop and frame tick (each in a child
// process, since the game main ends the process), and report the same frames, ticks, input and
// random state.
#include "game/engine/services/FrameCounters.h"
#include "game/shell/ArgumentList.h"
#include "game/input/ControlMapping.h"
#include "game/shell/GameMain.h"
#include "game/shell/RenderThread.h"
#include "game/shell/RunSwitches.h"
#include "host/Thread.h"
#include "support/ControllerVault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using shelltest::Args;

constexpr const char* kFrames = "48";

class CaptureReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        const fs::path parent = base && *base ? base : fs::temp_directory_path();
        // Fixed names: the re-started children must find what the parent (and the capture) wrote.
        mRuntime = (parent / "capture-replay-runtime").string();
        mContent = (parent / "capture-replay-content").string();
        fs::create_directories(mRuntime);
        fs::create_directories(fs::path(mContent) / "GLOBAL");
        setenv("NIGHTRUN_RUNTIME_DIR", mRuntime.c_str(), 1);
        setenv("NIGHTRUN_REGISTRY", (mRuntime + "/registry").c_str(), 1);
        // The game's boot makes its save folder and profile: in the test's folder.
        setenv("NIGHTRUN_DOCUMENTS", (mRuntime + "/Documents").c_str(), 1);
        // The monitor's configuration: the gas and brake rows as presses and releases.
        const std::vector<uint8_t> attributes = testsupport::ControllerAttributesFile(
            "debug", {{"GAMEACTION_GAS", "GAME_ACTION_GAS", MAP_PRESS},
                      {"GAMEACTION_GAS", "GAME_ACTION_GAS", MAP_RELEASE},
                      {"GAMEACTION_BRAKE", "GAME_ACTION_BRAKE", MAP_PRESS},
                      {"GAMEACTION_STEERLEFT", "GAME_ACTION_STEERLEFT", MAP_ANALOG}});
        Write(mContent + "/GLOBAL/ATTRIBUTES.BIN", std::string(attributes.begin(), attributes.end()));
        Write(mContent + "/drive.txt", "keyboard\n"
                                       "controller 2 8 1 Pad\n"
                                       "at 2 key 200 down\n"
                                       "at 5 key 200 up\n"
                                       "at 6 key 208 down\n"
                                       "at 7 pad 0 axis x 0\n"
                                       "at 9 pad 0 axis x 20000\n"
                                       "at 11 key 208 up\n"
                                       "at 11 pad 0 axis x 32767\n");
    }
    void TearDown() override
    {
        unsetenv("NIGHTRUN_RUNTIME_DIR");
        unsetenv("NIGHTRUN_REGISTRY");
        unsetenv("NIGHTRUN_DOCUMENTS");
        std::error_code ec;
        fs::remove_all(mContent, ec);
    }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The program's run from the content folder, its report written to `reportFile`.
    [[noreturn]] void Run(std::vector<std::string> words, const std::string& reportFile)
    {
        fs::current_path(mContent);
        if (std::freopen(reportFile.c_str(), "w", stdout) == nullptr)
            std::_Exit(98);
        host::SetProcessorCountOverride(1);
        Args args(std::move(words));
        GameMain(args.Count(), args.Values());
        std::_Exit(99); // GameMain returned: a shell event could not be made
    }
    // The report line that starts with "nightrun: " + prefix.
    static std::string Line(const std::string& report, const std::string& prefix)
    {
        std::istringstream in(report);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("nightrun: " + prefix, 0) == 0)
                return line;
        return std::string();
    }

    std::string mRuntime;
    std::string mContent;
};

} // namespace

TEST_F(CaptureReplay, AScriptedRunReplaysWithTheSameFramesTicksInputAndRandomState)
{
    const std::string captureReport = mContent + "/capture.txt";
    const std::string replayReport = mContent + "/replay.txt";
    EXPECT_EXIT(Run({"nightrun", "--frames", kFrames, "--capture-joylog", "--input-script", "drive.txt"}, captureReport),
                testing::ExitedWithCode(0), "");
    ASSERT_TRUE(fs::exists(mContent + "/CaptureJoylog.jlg"));
    ASSERT_EQ(Read(mContent + "/ReplayJoylog.jlg"), Read(mContent + "/CaptureJoylog.jlg"));
    // The replay has no script: its input comes from the journal alone.
    EXPECT_EXIT(Run({"nightrun", "--frames", kFrames, "--replay-joylog"}, replayReport), testing::ExitedWithCode(0), "");

    const std::string captured = Read(captureReport);
    const std::string replayed = Read(replayReport);
    // The frames, ticks and frames handed to the render thread are the run's own; how many of the
    // handed frames the render thread presented before it saw the quit depends on its timing.
    auto handed = [](const std::string& line) { return line.substr(0, line.find(" handed to the render thread")); };
    const std::string frames = Line(captured, std::string(kFrames) + " frame(s) ran");
    ASSERT_FALSE(frames.empty()) << captured;
    EXPECT_EQ(handed(Line(replayed, std::string(kFrames) + " frame(s) ran")), handed(frames)) << replayed;
    const std::string input = Line(captured, "input:");
    ASSERT_NE(input.find("the monitor mapped by \"debug\""), std::string::npos) << input;
    // The devices differ (the replay has no script); what reached the queues is the same.
    auto queued = [](const std::string& line) { return line.substr(std::min(line.find("action queue"), line.size())); };
    EXPECT_EQ(queued(Line(replayed, "input:")), queued(input)) << replayed;
    // Presence (a flush and a plug) and the scripted keys and stick reached the monitor.
    unsigned actions = 0;
    ASSERT_EQ(std::sscanf(input.c_str() + input.find("queue(s)"), "queue(s)%*[^;]; %u action", &actions), 1) << input;
    EXPECT_GE(actions, 8u) << input;
    EXPECT_NE(Line(captured, "joylog: captured").find("copied to ReplayJoylog.jlg"), std::string::npos) << captured;
    EXPECT_NE(Line(replayed, "joylog: replayed").find("0 failed frame check(s)"), std::string::npos) << replayed;
}

TEST_F(CaptureReplay, BadSwitchesStopTheProgramBeforeItStarts)
{
    EXPECT_EXIT(Run({"nightrun", "--capture-joylog", "--replay-joylog"}, mContent + "/a.txt"),
                testing::ExitedWithCode(2), "cannot be used together");
    EXPECT_EXIT(Run({"nightrun", "--input-script", "nosuch.txt"}, mContent + "/b.txt"), testing::ExitedWithCode(2),
                "cannot read nosuch.txt");
    Write(mContent + "/bad.txt", "keyboard\nat 1 key 500 down\n");
    EXPECT_EXIT(Run({"nightrun", "--input-script", "bad.txt"}, mContent + "/c.txt"), testing::ExitedWithCode(2),
                "bad.txt: line 2");
    std::error_code ec;
    fs::remove(mContent + "/ReplayJoylog.jlg", ec);
    EXPECT_EXIT(Run({"nightrun", "--replay-joylog"}, mContent + "/d.txt"), testing::ExitedWithCode(2),
                "cannot open ReplayJoylog.jlg");
    EXPECT_EXIT(Run({"nightrun", "--frames", "many"}, mContent + "/e.txt"), testing::ExitedWithCode(2),
                "--frames needs a number");
}

TEST(RunSwitches, ParsesTheJournalAndScriptSwitches)
{
    struct Case {
        std::vector<std::string> words;
        bool ok;
        bool capture;
        bool replay;
        std::string script;
        bool fixedFrames = false;
    } cases[] = {
        {{"nightrun"}, true, false, false, ""},
        {{"nightrun", "--fixed-frames", "--input-script", "drive.txt"}, true, false, false, "drive.txt", true},
        {{"nightrun", "--capture-joylog", "--frames", "5"}, true, true, false, ""},
        {{"nightrun", "--replay-joylog", "--input-script", "a.txt"}, true, false, true, "a.txt"},
        {{"nightrun", "--input-script"}, false, false, false, ""},
        {{"nightrun", "--capture-joylog", "--replay-joylog"}, false, true, true, ""},
    };
    for (const Case& c : cases) {
        Args args(c.words);
        RunSwitches s;
        std::string error;
        EXPECT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words.size();
        if (c.ok) {
            EXPECT_EQ(s.captureJoylog, c.capture);
            EXPECT_EQ(s.replayJoylog, c.replay);
            EXPECT_EQ(s.inputScript, c.script);
            EXPECT_EQ(s.fixedFrames, c.fixedFrames);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(RunReport, TheFrameLineSaysWhatEachNumberCounts)
{
    FrameCounters counters;
    counters.frames = 3;
    counters.frameSeconds = 0.05f;
    counters.totalTicks = 4;
    const std::string line = DescribeFrameCounts(counters, 180);
    EXPECT_EQ(line, "3 frame(s) ran, 0.050 s of game time in 180 quantised tick(s) of 1/3600 s (the frame clock "
                    "counted 4 tick(s) of 1/60 s, at least one a frame)");
    EXPECT_EQ(line.find("simulation"), std::string::npos); // no simulation runs these ticks
}

TEST(RunSwitches, AMisspeltSwitchEndsTheRunWithItsNameSaid)
{
    // A switch the run does not know is refused and named; a frame count (read where the frames
    // are counted), the values of known switches and the game's own single-dash switches pass.
    struct Case {
        std::vector<std::string> words;
        bool ok;
        const char* named;
    } cases[] = {
        {{"nightrun", "--racee", "demo_sprint"}, false, "--racee"},
        {{"nightrun", "--fixed-frames", "--autopilott"}, false, "--autopilott"},
        {{"nightrun", "--frames", "600", "--race", "demo_sprint", "--autopilot"}, true, nullptr},
        {{"nightrun", "--input-script", "a.txt", "--drive-to", "-300,-91.25,80,pass/-330,-91.25"}, true, nullptr},
        {{"nightrun", "-safemode", "-openautomate"}, true, nullptr},
    };
    for (const Case& c : cases) {
        Args args(c.words);
        RunSwitches s;
        std::string error;
        EXPECT_EQ(ParseRunSwitches(args.Count(), args.Values(), &s, &error), c.ok) << c.words[1] << " " << error;
        if (c.named != nullptr) {
            EXPECT_EQ(error, std::string("unknown switch ") + c.named + " (nightrun --help lists the switches)");
        }
    }
}
