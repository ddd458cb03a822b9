// The program's entry and the game main: the two roads, the single instance, the shell events and
// the render thread.
#include "demo/DemoAttributes.h"
#include "game/shell/ArgumentList.h"
#include "game/engine/events/MainEventSchedule.h"
#include "game/engine/loop/MainLoop.h"
#include "game/engine/loop/ShellEvents.h"
#include "game/shell/GameMain.h"
#include "game/shell/ProgramMain.h"
#include "game/shell/RenderThread.h"
#include "host/InstanceGuard.h"
#include "host/Thread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using shelltest::Args;

std::vector<std::string> gHarnessCalls;
bool gHarnessInitialises = true;

} // namespace

TEST(CommandLineSwitch, FoldsOnlyLettersAndNeverLooksAtTheProgramName)
{
    struct Case {
        std::vector<std::string> args;
        int count; // -1: all
        bool found;
    } cases[] = {
        {{"nightrun", "-safemode"}, -1, true},
        {{"nightrun", "-SAFEMODE"}, -1, true},
        {{"nightrun", "-x", "-SafeMode"}, -1, true},
        {{"-safemode"}, -1, false},               // the program name never counts
        {{"nightrun", "-safemode"}, 1, false},    // a count of 1
        {{"nightrun", "-safemode"}, 0, false},
        {{"nightrun", "-safemode "}, -1, false},  // anything but a-z compares byte for byte
        {{"nightrun", "_safemode"}, -1, false},
        {{"nightrun", "/s"}, -1, false},
        {{"nightrun", "-safemod"}, -1, false},
    };
    for (Case& c : cases) {
        Args args(c.args);
        SCOPED_TRACE(args.words.back());
        EXPECT_EQ(HasCommandLineSwitch(c.count < 0 ? args.Count() : c.count, args.Values(), "-safemode"), c.found);
    }
}

TEST(ProgramMainRoads, TheBenchmarkSwitchWithThreeStringsStartsTheHarnessWithTheThirdOne)
{
    BenchmarkHarness harness;
    harness.initialise = [](const char* argument) {
        gHarnessCalls.push_back(std::string("init ") + argument);
        return gHarnessInitialises;
    };
    harness.runCommandLoop = [] { gHarnessCalls.push_back("loop"); };
    SetBenchmarkHarness(harness);
    struct Case {
        std::vector<std::string> args;
        bool initialises;
        std::vector<std::string> calls;
    } cases[] = {
        {{"nightrun", "-openautomate", "plugin"}, true, {"init plugin", "loop"}},
        {{"nightrun", "plugin", "-OpenAutomate"}, true, {"init -OpenAutomate", "loop"}},
        {{"nightrun", "-openautomate", "plugin"}, false, {"init plugin"}},
        // Any other count ends at once: the game never starts (it would end this process).
        {{"nightrun", "-openautomate"}, true, {}},
        {{"nightrun", "-openautomate", "a", "b"}, true, {}},
    };
    for (Case& c : cases) {
        Args args(c.args);
        SCOPED_TRACE(args.Count());
        gHarnessCalls.clear();
        gHarnessInitialises = c.initialises;
        EXPECT_EQ(ProgramMain(args.Count(), args.Values()), 0);
        EXPECT_EQ(gHarnessCalls, c.calls);
    }
    // Without a harness the initialisation fails: the answer is 0 and nothing starts.
    SetBenchmarkHarness(BenchmarkHarness{});
    Args args({"nightrun", "-openautomate", "plugin"});
    EXPECT_EQ(ProgramMain(args.Count(), args.Values()), 0);
}

namespace {

// The game main ends the process, so each run happens in a fresh child process (death tests in the
// thread-safe style start the test program again).
class GameMainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* base = std::getenv("NIGHTRUN_TEST_TMP");
        std::filesystem::path parent = base && *base ? base : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(parent);
        // One runtime folder for the parent and the re-started child: the lock must be the same.
        mFolder = (parent / "gamemain-runtime").string();
        std::filesystem::create_directories(mFolder);
        setenv("NIGHTRUN_RUNTIME_DIR", mFolder.c_str(), 1);
        setenv("NIGHTRUN_REGISTRY", (mFolder + "/registry").c_str(), 1);
        // The game's boot makes its save folder and profile: in the test's folder.
        setenv("NIGHTRUN_DOCUMENTS", (mFolder + "/Documents").c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("NIGHTRUN_RUNTIME_DIR");
        unsetenv("NIGHTRUN_REGISTRY");
        unsetenv("NIGHTRUN_DOCUMENTS");
    }
    std::string mFolder;
};

// Checks what the game main set up before it ran the game; the exit status tells which check failed.
int CheckedGame()
{
    int failures = 0;
    if (gSafeMode != 1)
        failures |= 1;
    for (int i = 0; i < kShellEventCount; ++i)
        if (!gShellEvents[i])
            failures |= 2;
    if (!gShellEvents[kShellEventRenderStarted] ||
        gShellEvents[kShellEventRenderStarted]->Wait(5000) != host::WaitResult::Signaled)
        failures |= 4;
    if (!IsMainThread() || GetRenderThread() == nullptr)
        failures |= 8;
    if (host::GetThreadIdealProcessor(GetRenderThread()) != 0) // one processor: processor 0
        failures |= 16;
    char name[32] = {};
    host::GetThreadName(GetRenderThread(), name, sizeof name);
    if (std::string(name) != "RenderThread")
        failures |= 32;
    // A close request to the window sets the quit flag on the render thread.
    PostCloseRequest();
    for (int i = 0; i < 500 && !QuitRequested(); ++i)
        host::SleepMs(10);
    if (!QuitRequested())
        failures |= 64;
    if (!ShutdownAfterLoop(5000) || !GetHostDeviceStats().deviceReleased)
        failures |= 128;
    return failures;
}

[[noreturn]] void RunGame(std::vector<std::string> words, GameMainFunction function)
{
    host::SetProcessorCountOverride(1);
    SetGameMainFunction(function);
    Args args(std::move(words));
    GameMain(args.Count(), args.Values());
    std::_Exit(99); // GameMain returned: a shell event could not be made
}

} // namespace

TEST_F(GameMainTest, CreatesTheEventsStartsTheRenderThreadRunsTheGameAndEndsWithItsStatus)
{
    EXPECT_EXIT(RunGame({"nightrun", "-SafeMode"}, &CheckedGame), testing::ExitedWithCode(0), "");
}

TEST_F(GameMainTest, ASecondInstanceEndsAtOnceWithStatusZero)
{
    bool existed = false;
    auto first = host::InstanceGuard::Create(kSingleInstanceName, &existed);
    ASSERT_TRUE(first || existed);
    // Were the game to run, it would end with 42.
    EXPECT_EXIT(RunGame({"nightrun"}, [] { return 42; }), testing::ExitedWithCode(0),
                "nightrun: another instance is running .the lock file .*SKD_Nightrun.lock is held by another "
                "process.; this one ends");
}

// Without a lock the program cannot tell whether another instance runs: it says why and ends with a
// failure instead of passing as a second instance.
TEST_F(GameMainTest, ALockThatCannotBeMadeEndsTheGameWithAFailure)
{
    struct Case {
        const char* what;
        std::string folder;
        const char* said;
    } cases[] = {
        {"folder in the way of a file", mFolder + "/afile/locks",
         "cannot tell whether another instance runs: the lock folder .*afile/locks cannot be made: Not a directory"},
        {"a file where the folder goes", mFolder + "/afile",
         "cannot tell whether another instance runs: the lock folder .*afile cannot be made: something else of that "
         "name is in the way"},
        {"a folder where the lock file goes", mFolder + "/withfolder",
         "cannot tell whether another instance runs: the lock file .*SKD_Nightrun.lock is not a regular file"},
        {"a FIFO where the lock file goes", mFolder + "/withfifo",
         "cannot tell whether another instance runs: the lock file .*SKD_Nightrun.lock is not a regular file"},
    };
    std::ofstream(mFolder + "/afile") << "x";
    std::filesystem::create_directories(mFolder + "/withfolder/SKD_Nightrun.lock");
    std::filesystem::create_directories(mFolder + "/withfifo");
    std::filesystem::remove(mFolder + "/withfifo/SKD_Nightrun.lock");
    ASSERT_EQ(mkfifo((mFolder + "/withfifo/SKD_Nightrun.lock").c_str(), 0600), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setenv("NIGHTRUN_RUNTIME_DIR", c.folder.c_str(), 1);
        EXPECT_EXIT(RunGame({"nightrun"}, [] { return 42; }), testing::ExitedWithCode(1), c.said);
    }
}

TEST_F(GameMainTest, TheWholeGameRunsHeadlessAndEndsByItselfAfterItsFrames)
{
    const std::filesystem::path before = std::filesystem::current_path();
    // A content root holding the attribute database alone (loose, without a disc): the least the
    // game runs on.
    std::filesystem::create_directories(mFolder + "/content/GLOBAL");
    const std::vector<uint8_t> attributes = nrtools::WriteDemoAttributesPack();
    std::ofstream(mFolder + "/content/GLOBAL/ATTRIBUTES.BIN", std::ios::binary)
        .write(reinterpret_cast<const char*>(attributes.data()), std::streamsize(attributes.size()));
    std::filesystem::current_path(mFolder + "/content");
    EXPECT_EXIT(
        {
            SetCloseAfterFrames(3);
            RunGame({"nightrun"}, nullptr);
        },
        testing::ExitedWithCode(0), "");
    std::filesystem::current_path(before);
}

TEST_F(GameMainTest, AnEmptyContentFolderEndsTheGameNamingWhatIsMissing)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::remove_all(mFolder + "/empty");
    std::filesystem::create_directories(mFolder + "/empty");
    std::filesystem::current_path(mFolder + "/empty");
    EXPECT_EXIT(
        {
            SetCloseAfterFrames(3);
            RunGame({"nightrun"}, nullptr);
        },
        testing::ExitedWithCode(3), "GLOBAL.ATTRIBUTES.BIN: the attribute database cannot be loaded");
    std::filesystem::current_path(before);
}
