#include "game/shell/ProgramMain.h"

#include "game/shell/BenchmarkHarness.h"
#include "game/shell/GameMain.h"
#include "host/Fatal.h"

namespace {

bool InitialiseHarness(const char* argument)
{
    oa::Version version{};
    return oaInit(argument, &version);
}

// The harness built into the program: its plug-in and command loop.
BenchmarkHarness gHarness{&InitialiseHarness, &RunBenchmarkCommandLoop};

bool SameIgnoringLetterCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

} // namespace

void SetBenchmarkHarness(const BenchmarkHarness& harness)
{
    gHarness = harness;
}

bool HasCommandLineSwitch(int argumentCount, char** arguments, const char* switchText)
{
    if (arguments == nullptr || switchText == nullptr)
        return false;
    for (int i = 1; i < argumentCount; ++i)
        if (arguments[i] != nullptr && SameIgnoringLetterCase(arguments[i], switchText))
            return true;
    return false;
}

int ProgramMain(int argumentCount, char** arguments)
{
    // A write past the file-size limit fails (and is reported by its writer) instead of ending the run.
    host::IgnoreFileSizeSignal();
    // A crash leaves its stack on standard error.
    host::InstallCrashReport();
    if (!HasCommandLineSwitch(argumentCount, arguments, "-openautomate")) {
        GameMain(argumentCount, arguments);
        return 0;
    }
    // The plug-in argument is the third string, whatever stands in the second.
    SetBenchmarkProgramArguments(argumentCount, arguments);
    if (argumentCount == 3 && gHarness.initialise != nullptr && gHarness.initialise(arguments[2])) {
        if (gHarness.runCommandLoop != nullptr)
            gHarness.runCommandLoop();
    }
    return 0;
}
