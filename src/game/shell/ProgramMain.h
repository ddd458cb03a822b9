#pragma once
// The program's entry. With the benchmark switch "-openautomate" on the command line the process
// belongs to the benchmark harness (which may start the game itself); otherwise it runs the game
// through GameMain.

// The process's main function: 0 on the harness road; the game road never returns.
int ProgramMain(int argumentCount, char** arguments);

// True when any argument from index 1 on equals `switchText`, folding only the letters a-z to
// upper case. False for a count of 0 or 1.
bool HasCommandLineSwitch(int argumentCount, char** arguments, const char* switchText);

// The benchmark harness: initialisation with its plug-in argument, then its command loop. While no
// harness is installed, initialisation fails.
struct BenchmarkHarness {
    bool (*initialise)(const char* argument) = nullptr;
    void (*runCommandLoop)() = nullptr;
};
void SetBenchmarkHarness(const BenchmarkHarness& harness);
