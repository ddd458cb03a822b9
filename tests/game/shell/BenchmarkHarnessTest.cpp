/*
 * Drives the benchmark harness through a test plug-in that hands it a prepared list of commands
 * and options and records what the harness calls back. A test fills the plug-in's state, runs the
 * command loop, then compares the recorded calls, announced options and reported values. Starting
 * the game and ending the process go to hooks that only note the event. The plug-in state, the
 * harness, the display configuration and the registry store are shared by the whole process, so
 * the fixture resets them around each test. Init must come before the loop, and a clean-up before
 * the next Init.
 */
#include "game/shell/BenchmarkHarness.h"
#include "game/shell/PCDisplayConfig.h"
#include "game/shell/PCSettings.h"
#include "game/shell/RenderThread.h"

#include "plugin/HarnessTestPlugin.h"

#include "host/Registry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// The test's own handle on the plug-in keeps it (and its state) loaded across harness clean-ups.
HarnessTestPluginState* PluginState()
{
    // Opening a library that is already loaded yields the same instance, so the state reached here
    // is the one the harness's own load works on. Static, so it is opened once.
    static void* library = dlopen(HARNESS_TEST_PLUGIN, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    auto of = reinterpret_cast<HarnessTestPluginStateOfFunction>(dlsym(library, "HarnessTestPluginStateOf"));
    // A failed load or lookup gives null, which SetUp turns into a fatal failure with the loader's
    // message.
    return of != nullptr ? of() : nullptr;
}

// The hooks are plain functions without a user pointer, so they record into a global. Entries
// stand in the order the events happened.
std::vector<std::string> gProcess;
void RecordGameMain(int count, char** arguments)
{
    // Notes the count and the first word only: "game 0" for no arguments, "game 3 nightrun" for
    // three.
    gProcess.push_back("game " + std::to_string(count) + (arguments != nullptr ? " " + std::string(arguments[0]) : ""));
}
// Returns instead of ending the process, so the loop comes back to the test with the status noted.
void RecordExit(int status) { gProcess.push_back("exit " + std::to_string(status)); }
const BenchmarkProcessHooks kHooks{&RecordGameMain, &RecordExit};

class BenchmarkHarnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state = PluginState();
        ASSERT_NE(state, nullptr) << dlerror();
        *state = HarnessTestPluginState{};
        gProcess.clear();
        SetBenchmarkProcessHooks(&kHooks);
        // Drops a plug-in or a benchmark run left by an earlier test; otherwise Init would be
        // refused as a second call.
        CleanUpBenchmarkHarness();
        ResetBenchmarkRun();
        // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/nr-harness-XXXXXX";
        folder = mkdtemp(pattern);
        // Settings saved by a test land in its own folder and vanish with it.
        host::registry::SetStoreFile(folder + "/registry");
    }
    void TearDown() override
    {
        CleanUpBenchmarkHarness();
        ResetBenchmarkRun();
        SetBenchmarkProcessHooks(nullptr);
        // Tests pass arrays from their own stack, so both argument lists are cleared before those
        // pointers can be used again.
        SetBenchmarkProgramArguments(0, nullptr);
        SetBenchmarkRunArguments(0, nullptr);
        host::registry::SetStoreFile("");
        // The display configuration outlives the test, and one test switches it to windowed.
        GetDisplayConfig().SetWindowed(false);
        std::filesystem::remove_all(folder);
    }
    bool Init(const std::string& text)
    {
        // Starts with values the harness does not report, so the checks below show that oaInit
        // filled them in.
        oa::Version version{9, 9, 9, 9};
        const bool ok = oaInit(text.c_str(), &version);
        if (ok) {
            EXPECT_EQ(version.minor, 6u);
            EXPECT_EQ(version.build, 2u);
        }
        return ok;
    }
    // Runs the loop over the commands (the plug-in ends with exit when they run out).
    void Run(std::vector<uint32_t> commands)
    {
        state->commands = std::move(commands);
        // The plug-in reads its list from this index, so it goes back to the start for each run.
        state->nextCommand = 0;
        RunBenchmarkCommandLoop();
    }
    // The record keeps the two pointers, not copies, so the strings must live until the loop has
    // used them. The overload below makes an integer option, so the type of the second argument
    // picks the data type.
    static oa::NamedOption Option(const char* name, const char* text)
    {
        oa::NamedOption o{};
        o.size = sizeof(o);
        o.dataType = oa::kValueEnum;
        o.name = name;
        o.value.Enum = text;
        return o;
    }
    static oa::NamedOption Option(const char* name, int32_t value)
    {
        oa::NamedOption o{};
        o.size = sizeof(o);
        o.dataType = oa::kValueInt;
        o.name = name;
        o.value.Int = value;
        return o;
    }
    // Sets the options through the plug-in, then asks for the current values.
    std::map<std::string, std::string> SetAndReport(std::vector<oa::NamedOption> options)
    {
        state->optionsToSet = std::move(options);
        state->nextOption = 0;
        // Emptied so that the map holds this round's report and nothing older.
        state->values.clear();
        // 99 is no known command: it ends the loop without exit, which would clean the harness up.
        // That lets a test call this again after a single Init.
        state->commands = {oa::kCommandSetOptions, oa::kCommandGetCurrentOptions, 99};
        state->nextCommand = 0;
        RunBenchmarkCommandLoop();
        std::map<std::string, std::string> out;
        // A name reported twice keeps its last value, and a name not reported reads as an empty
        // string.
        for (const auto& [name, value] : state->values)
            out[name] = value;
        return out;
    }
    HarnessTestPluginState* state = nullptr;
    std::string folder;
};

TEST_F(BenchmarkHarnessTest, TheInitialisationStringNamesThePluginAndItsOptions)
{
    const std::filesystem::path spaced = std::filesystem::path(folder) / "with space";
    std::filesystem::create_directories(spaced);
    std::filesystem::create_symlink(HARNESS_TEST_PLUGIN, spaced / "plugin.so");
    // The path ends at the first ';', and later ones belong to the options. %20 becomes a space in
    // both parts.
    std::string text = folder + "/with%20space/plugin.so;first%20option;second";
    ASSERT_TRUE(Init(text));
    EXPECT_EQ(state->options, "first option;second");
    EXPECT_EQ(state->harnessVersion.major, 0u);
    EXPECT_EQ(state->harnessVersion.minor, 6u);
    EXPECT_EQ(state->harnessVersion.custom, 0u);
    EXPECT_EQ(state->harnessVersion.build, 2u);
    testing::internal::CaptureStderr();
    // The text is valid; the call fails only because a plug-in is already loaded.
    EXPECT_FALSE(Init(text));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: oaInit() called more than once.\n");
    CleanUpBenchmarkHarness();
    EXPECT_TRUE(Init(HARNESS_TEST_PLUGIN));
    EXPECT_EQ(state->options, "") << "no ';': no options";
}

TEST_F(BenchmarkHarnessTest, EveryInitialisationFailureIsReportedAndCleanedUp)
{
    const std::string plugin = HARNESS_TEST_PLUGIN;
    const std::string missing = folder + "/none.so";
    // Each case spoils either the plug-in's state or the initialisation text. Four bytes of table
    // cannot hold the first entry, ";options" leaves an empty path, and \xC3 opens a two-byte
    // UTF-8 character that '(' cannot continue.
    const struct {
        const char* what;
        std::string text;
        void (*prepare)(HarnessTestPluginState*);
        std::string printed;
    } cases[] = {
        {"major version", plugin, [](HarnessTestPluginState* s) { s->version = {1, 6, 0, 0}; },
         "ERROR: Plugin version mismatch.\n"},
        {"old minor version", plugin, [](HarnessTestPluginState* s) { s->version = {0, 5, 0, 0}; },
         "ERROR: Minimum required version is 0.6.  Plugin version is 0.5.\n"},
        {"no table", plugin, [](HarnessTestPluginState* s) { s->nullTable = true; },
         "ERROR: Plugin is misconfigured.\n"},
        {"no first entry", plugin, [](HarnessTestPluginState* s) { s->nullFirstEntry = true; },
         "ERROR: Plugin is misconfigured.\n"},
        {"a table too short for its first entry", plugin, [](HarnessTestPluginState* s) { s->tableSize = 4; },
         "ERROR: Plugin is misconfigured.\n"},
        {"no library", missing + ";x", [](HarnessTestPluginState*) {},
         "OpenAutomate Failed loading: '" + missing + "'\nERROR: Couldn't load the plugin.\n"},
        {"no path", ";options", [](HarnessTestPluginState*) {},
         "OpenAutomate MultiByteToWideChar returned error: ERROR_INVALID_PARAMETER\n"
         "OpenAutomate PluginPath was undefined\nERROR: Couldn't load the plugin.\n"},
        {"not UTF-8", "/tmp/\xC3(.so", [](HarnessTestPluginState*) {},
         "OpenAutomate MultiByteToWideChar returned error: ERROR_NO_UNICODE_TRANSLATION\n"
         "ERROR: Couldn't load the plugin.\n"},
        {"too long", "/" + std::string(2048, 'a'), [](HarnessTestPluginState*) {},
         "OpenAutomate MultiByteToWideChar returned error: ERROR_INSUFFICIENT_BUFFER\n"
         "ERROR: Couldn't load the plugin.\n"},
    };
    for (const auto& c : cases) {
        *state = HarnessTestPluginState{};
        c.prepare(state);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(Init(c.text)) << c.what;
        // The whole output is compared, so a missing, extra or reordered line fails too.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.what;
        // Cleaned up: a next initialisation is not "more than once".
        *state = HarnessTestPluginState{};
        EXPECT_TRUE(Init(plugin)) << c.what;
        CleanUpBenchmarkHarness();
    }
}

TEST_F(BenchmarkHarnessTest, ThirtyFourOptionRecordsAreAnnouncedInOrder)
{
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    // The list holds no exit; the plug-in supplies one when it runs out, which is the "exit 0"
    // checked at the end.
    Run({oa::kCommandGetAllOptions});
    const std::vector<std::string> expected = {
        "User/Resolution",        "User/Anti-Aliasing=Off",     "User/Anti-Aliasing=2X",
        "User/Anti-Aliasing=4X",  "User/Anti-Aliasing=6X",      "User/Texture Filtering=Bilinear",
        "User/Texture Filtering=Trilinear", "User/Texture Filtering=Anisotropic", "User/V-Sync=Off",
        "User/V-Sync=On",         "User/World Detail=Low",      "User/World Detail=Medium",
        "User/World Detail=High", "User/World Shadows=Off",     "User/World Shadows=Low",
        "User/World Shadows=Medium", "User/World Shadows=High", "User/World Effects=Off",
        "User/World Effects=Low", "User/World Effects=Medium",  "User/World Effects=High",
        "User/Car Detail=Low",    "User/Car Detail=Medium",     "User/Car Detail=High",
        "User/Car Damage=Off",    "User/Car Damage=Low",        "User/Car Damage=High",
        "User/Car Smoke=Off",     "User/Car Smoke=On",          "User/Audio Detail=Low",
        "User/Audio Detail=High", "Benchmark/Traffic=Off",      "Benchmark/Traffic=On",
        "Benchmark/End Time",
    };
    std::vector<std::string> got;
    for (const oa::NamedOption& o : state->announced) {
        EXPECT_EQ(o.size, sizeof(oa::NamedOption));
        EXPECT_EQ(o.comparison, 32u);
        // A text option is announced once per value, so name and value together identify a record.
        // An integer option gets a single record with a range.
        if (o.dataType == oa::kValueEnum) {
            EXPECT_EQ(o.numSteps, -1);
            got.push_back(std::string(o.name) + "=" + o.value.Enum);
        } else {
            EXPECT_EQ(o.dataType, uint32_t(oa::kValueInt));
            got.push_back(o.name);
        }
    }
    EXPECT_EQ(got, expected);
    // Fatal, because the checks below index records 0 and 33, and the comparison above does not
    // stop the test.
    ASSERT_EQ(state->announced.size(), 34u);
    EXPECT_EQ(state->announced[0].minimum, 0);
    EXPECT_EQ(state->announced[0].maximum, 14);
    EXPECT_EQ(state->announced[0].numSteps, 1);
    EXPECT_EQ(state->announced[33].minimum, 120);
    EXPECT_EQ(state->announced[33].maximum, 240);
    EXPECT_EQ(state->announced[33].numSteps, 6);
    EXPECT_EQ(gProcess, (std::vector<std::string>{"exit 0"}));
}

// Every value of every announced "User/" option, set and reported back, comes back unchanged.
TEST_F(BenchmarkHarnessTest, EveryAnnouncedValueComesBackAsSet)
{
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    // Ending with 99 keeps the plug-in loaded for the calls to SetAndReport below.
    Run({oa::kCommandGetAllOptions, 99});
    const std::vector<oa::NamedOption> announced = state->announced;
    for (const oa::NamedOption& o : announced) {
        const std::string name = o.name;
        // True when the name does not begin with "User/", which leaves out the traffic and end
        // time options.
        if (name.rfind("User/", 0) != 0)
            continue;
        if (o.dataType == oa::kValueInt) {
            // Stops at 13, the last index that is accepted, although the announced maximum is 14.
            for (int32_t index = o.minimum; index < 14; ++index)
                EXPECT_EQ(SetAndReport({Option(o.name, index)})[name], std::to_string(index)) << index;
            continue;
        }
        EXPECT_EQ(SetAndReport({Option(o.name, o.value.Enum)})[name], o.value.Enum) << name;
    }
}

TEST_F(BenchmarkHarnessTest, SettingsReachTheRegistryThroughTheOptionsRecord)
{
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    // Builds a new record from the preset and loads the stored settings over it, so the checks see
    // what was saved.
    auto stored = [] {
        PCVideoOptions record = PCDisplayConfig::Preset(ChooseOptionPreset());
        GetDisplayConfig().LoadOptions(record);
        return record;
    };
    // Car Effects is not among the announced options and is still accepted. The unknown name comes
    // last and does not disturb the others.
    auto report = SetAndReport({Option("User/Car Detail", "High"), Option("User/Resolution", 10),
                                Option("User/Car Effects", "Medium"), Option("Benchmark/End Time", 180),
                                Option("User/Unknown", "High")});
    EXPECT_EQ(stored().values[kOptCarLod], 0) << "\"High\" stores 0";
    EXPECT_EQ(report["User/Car Detail"], "High");
    // Index 10 of the resolution table is 1920 x 1080, saved as two separate fields.
    EXPECT_EQ(stored().values[kOptWidth], 1920);
    EXPECT_EQ(stored().values[kOptHeight], 1080);
    EXPECT_EQ(stored().values[kOptCarEffects], 2);
    // A text that is none of the option's own leaves the field, except where any other text
    // has a number.
    report = SetAndReport({Option("User/Car Detail", "high"), Option("User/V-Sync", "Yes"),
                           Option("User/Audio Detail", "Medium")});
    // Texts are matched by exact case, so "high" changes nothing and the earlier 0 stays.
    EXPECT_EQ(stored().values[kOptCarLod], 0);
    // "Yes" reads back as Off, and "Medium", which audio detail does not offer, as High.
    EXPECT_EQ(report["User/V-Sync"], "Off");
    EXPECT_EQ(report["User/Audio Detail"], "High");
    // Index 14 lies past the table: refused, as is a value of the wrong type.
    report = SetAndReport({Option("User/Resolution", 14), Option("User/Resolution", -1),
                           Option("User/Resolution", "4")});
    // All three attempts are refused, including the text "4", so the earlier index 10 remains.
    EXPECT_EQ(report["User/Resolution"], "10");
    EXPECT_EQ(stored().values[kOptWidth], 1920);
    // Brightness goes to the display configuration's member.
    SetAndReport({Option("User/Brightness", 42)});
    EXPECT_EQ(GetDisplayConfig().brightness, 42);
}

TEST_F(BenchmarkHarnessTest, AStoredSizeOutsideTheTableReportsTheNearestEntry)
{
    host::registry::KeyHandle key;
    // The size is written straight to the store before Init, since the resolution option can only
    // save sizes from the table. Fatal, because the key is used next.
    ASSERT_EQ(host::registry::CreateKey(host::registry::Root::LocalMachine, GetProductRegistryKeyPath(), &key),
              host::registry::kSuccess);
    const int32_t width = 1366, height = 768;
    host::registry::SetValue(key, "g_Width", host::registry::kTypeDword, &width, 4);
    host::registry::SetValue(key, "g_Height", host::registry::kTypeDword, &height, 4);
    host::registry::CloseKey(key);
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    // No options are set, so this only reports. 1366 x 768 is 86 columns and 48 rows away from
    // entry 4.
    EXPECT_EQ(SetAndReport({})["User/Resolution"], "4") << "1280 x 720 is nearest";
}

TEST_F(BenchmarkHarnessTest, OneBenchmarkRunsAndASecondIsRefusedWithSignalOne)
{
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    // Set so that the check further down shows the benchmark switching to full screen.
    GetDisplayConfig().SetWindowed(true);
    Run({oa::kCommandGetBenchmarks, oa::kCommandRunBenchmark});
    EXPECT_EQ(state->calls.back(), "started");
    EXPECT_NE(std::find(state->calls.begin(), state->calls.end(), "benchmark SKD Benchmark"), state->calls.end());
    // This exit follows the game's return and is not the exit command, which would have unloaded
    // the plug-in and left the second Run below without one.
    EXPECT_EQ(gProcess, (std::vector<std::string>{"game 0", "exit 0"}));
    EXPECT_TRUE(IsBenchmarkRunning());
    // No traffic option was set, so this is the default.
    EXPECT_TRUE(IsBenchmarkTrafficOn());
    EXPECT_FALSE(GetDisplayConfig().IsWindowed());
    state->calls.clear();
    gProcess.clear();
    Run({oa::kCommandRunBenchmark, 99});
    // One command request, the refusal, then the request that fetches 99: a refused benchmark does
    // not end the loop.
    EXPECT_EQ(state->calls,
              (std::vector<std::string>{
                  "command size " + std::to_string(sizeof(oa::Command)),
                  "signal 1 " + std::to_string(sizeof(oa::Message)) +
                      " 33 SKD can only run one benchmark when launched. Restart the game to run another benchmark.",
                  "command size " + std::to_string(sizeof(oa::Command))}));
    EXPECT_TRUE(gProcess.empty()) << "the loop went on and ended at an unknown command";
}

// The benchmark starts the game with the run's own switches when the program was given some, never
// with the program's command line (which "run the game" takes).
TEST_F(BenchmarkHarnessTest, TheBenchmarkStartsTheGameWithTheRunsSwitchesOnly)
{
    char program[] = "nightrun";
    char harnessSwitch[] = "-openautomate";
    // Two words here against three for the run. Both lists begin with the program's name, so the
    // recorded count is what tells them apart.
    char* programArguments[] = {program, harnessSwitch};
    SetBenchmarkProgramArguments(2, programArguments);
    char frames[] = "--frames";
    char count[] = "900";
    // Closed by a null pointer as argv is; the count of 3 leaves it out.
    char* runArguments[] = {program, frames, count, nullptr};
    SetBenchmarkRunArguments(3, runArguments);
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    Run({oa::kCommandRunBenchmark});
    EXPECT_EQ(gProcess, (std::vector<std::string>{"game 3 nightrun", "exit 0"}));
    EXPECT_EQ(state->calls.back(), "started");
}

TEST_F(BenchmarkHarnessTest, ExitRunGameAndUnknownCommandsEndTheLoop)
{
    char program[] = "nightrun";
    char* arguments[] = {program};
    SetBenchmarkProgramArguments(1, arguments);
    const struct {
        uint32_t command;
        std::vector<std::string> process;
        // Of these commands only exit unloads the plug-in.
        bool stillInitialised;
    } cases[] = {
        {oa::kCommandExit, {"exit 0"}, false},
        {oa::kCommandRunGame, {"game 1 nightrun"}, true},
        {7, {}, true},
    };
    for (const auto& c : cases) {
        // The previous case can leave the harness initialised, and Init would then be refused.
        CleanUpBenchmarkHarness();
        ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
        gProcess.clear();
        Run({c.command});
        EXPECT_EQ(gProcess, c.process) << c.command;
        testing::internal::CaptureStderr();
        // Init serves as the probe: it fails exactly when the plug-in is still held. Its error
        // text is captured only to keep it out of the test output.
        EXPECT_EQ(Init(HARNESS_TEST_PLUGIN), !c.stillInitialised) << c.command;
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(BenchmarkHarnessTest, WithoutInitialisationTheLoopExitsAfterSayingSo)
{
    testing::internal::CaptureStderr();
    RunBenchmarkCommandLoop();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: OA not initialized.\n");
    // The status is 0 even though an error was printed.
    EXPECT_EQ(gProcess, (std::vector<std::string>{"exit 0"}));
}

// Entries the plug-in's table does not cover are never called, whichever command needs them.
TEST_F(BenchmarkHarnessTest, EntriesOutsideTheCopiedTableAreNotCalled)
{
    // Ends the table just before addOption, so that entry and those after it are missing while the
    // earlier ones still work.
    state->tableSize = offsetof(oa::FunctionTable, addOption);
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    Run({oa::kCommandGetAllOptions, oa::kCommandGetCurrentOptions, oa::kCommandGetBenchmarks,
         oa::kCommandSetOptions, 99});
    EXPECT_TRUE(state->announced.empty());
    EXPECT_TRUE(state->values.empty());
    // Asking for the next option uses an entry inside the shortened table. No options are queued,
    // so it is asked once.
    EXPECT_EQ(std::count(state->calls.begin(), state->calls.end(), "next option"), 1) << "the set command asks";
    EXPECT_EQ(std::count(state->calls.begin(), state->calls.end(), "benchmark SKD Benchmark"), 0);
    CleanUpBenchmarkHarness();
    *state = HarnessTestPluginState{};
    // Here the table has its full size but this one entry is null.
    state->nullBenchmarkStarted = true;
    ASSERT_TRUE(Init(HARNESS_TEST_PLUGIN));
    Run({oa::kCommandRunBenchmark});
    // The game still starts and the process still exits; only the notice to the plug-in is left
    // out.
    EXPECT_EQ(gProcess, (std::vector<std::string>{"game 0", "exit 0"}));
}

} // namespace
