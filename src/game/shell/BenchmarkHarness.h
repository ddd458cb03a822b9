#pragma once
// The benchmark harness: an outside test tool starts the program with "-openautomate" and an
// initialisation string "<plug-in path>;<options>"; the program loads the plug-in, and obeys its
// commands: announce the options and report or set their values (through the display
// configuration's registry values, so a change takes effect at the next start), list the
// benchmark, run the game or run the benchmark.
//
// The plug-in is a shared library built for this machine exporting "oaPluginInit"; the records
// below are its interface.
#include <cstdint>
#include <string>

namespace oa {

struct Version {
    uint32_t major;
    uint32_t minor;
    uint32_t custom;
    uint32_t build;
};
static_assert(sizeof(Version) == 16, "version record");

enum ValueType : uint32_t { kValueInt = 2, kValueEnum = 4 };

union Value {
    int32_t Int;
    const char* Enum;
};

// An option announced by the program, or one the plug-in asks to set.
struct NamedOption {
    uint32_t size; // sizeof(NamedOption)
    uint32_t dataType;
    const char* name;
    Value value;
    int32_t minimum;    // integer options
    int32_t maximum;
    int32_t numSteps;   // integer options as announced, -1 for enumerated ones
    uint32_t comparison; // 32 in every announced record
};

enum CommandType : uint32_t {
    kCommandExit = 0,
    kCommandRunGame = 1,
    kCommandGetAllOptions = 2,
    kCommandGetCurrentOptions = 3,
    kCommandSetOptions = 4,
    kCommandGetBenchmarks = 5,
    kCommandRunBenchmark = 6,
};

struct Command {
    uint32_t size; // sizeof(Command)
    uint32_t type;
    const char* benchmarkName; // set by the plug-in for kCommandRunBenchmark
};

struct Message {
    uint32_t size; // sizeof(Message)
    uint32_t code;
    const char* text;
};

// The plug-in's function table. The program copies at most sizeof(FunctionTable) bytes (fewer
// when tableSize says so); an entry outside the copied bytes, or null, is never called.
struct FunctionTable {
    uint32_t tableSize;
    uint32_t (*getNextCommand)(Command* command);
    const NamedOption* (*getNextOption)();
    void (*addOption)(const NamedOption* option);
    void (*addOptionValue)(const char* name, uint32_t type, const Value* value);
    void (*addBenchmark)(const char* name);
    void* reserved6;
    void (*benchmarkStarted)();
    void* reserved8;
    void* reserved9;
    void* reserved10;
    void (*sendSignal)(uint32_t signal, const Message* message);
};

// The export "oaPluginInit": (options text, the plug-in's version out, the harness's version).
using PluginInitFunction = const FunctionTable* (*)(const char* options, Version* pluginVersion, Version harnessVersion);

constexpr Version kHarnessVersion{0, 6, 0, 2};

} // namespace oa

// Initialises the harness from the initialisation string; on success writes the harness's version
// into *version. Failures print "ERROR: <reason>" to the standard error stream.
bool oaInit(const char* initialisation, oa::Version* version);
// The command loop after a successful oaInit.
void RunBenchmarkCommandLoop();
// Frees the buffers, forgets the table and unloads the plug-in.
void CleanUpBenchmarkHarness();

// What the harness does to the process: run the game, end the process. Tests replace them.
struct BenchmarkProcessHooks {
    void (*gameMain)(int argumentCount, char** arguments);
    // Never returns in the program; a test's hook returns, and the command loop then ends.
    void (*exitProcess)(int status);
};
// Installs the hooks (null puts the defaults back) and the program's own arguments for "run game".
void SetBenchmarkProcessHooks(const BenchmarkProcessHooks* hooks);
void SetBenchmarkProgramArguments(int argumentCount, char** arguments);
// The game's switches for "run the benchmark" (the program's name first, as GameMain reads them);
// none by default, and a benchmark run then starts the game without arguments. The program's
// entry sets them from the words after "--" on its command line, so an unattended benchmark run
// can be bounded and kept to fixed frames as the program's other runs are.
void SetBenchmarkRunArguments(int argumentCount, char** arguments);

// What a benchmark run set: the run flag (the boot flow then starts a race without the front end),
// and the traffic setting.
bool IsBenchmarkRunning();
void ClearBenchmarkRunFlag();
bool IsBenchmarkTrafficOn();
// Forgets a benchmark run (tests).
void ResetBenchmarkRun();

// The resolution table of the "User/Resolution" option.
struct HarnessResolution {
    int32_t width;
    int32_t height;
};
constexpr int kHarnessResolutionCount = 14;
extern const HarnessResolution kHarnessResolutions[kHarnessResolutionCount];
