#pragma once
// What the rest of the game asks of the PC shell: its part of the start-up (the PC start-up and the
// product name), the benchmark harness's flags and whether the front end waits for the player. Reached through Seam<IShell>; the methods below
// are the do-nothing default used while no shell is installed: no benchmark run.
#include "game/engine/Seam.h"

class IShell {
public:
    static constexpr const char* kSubsystem = "PC shell";
    virtual ~IShell() = default;

    // The PC start-up: platform package, timer service, registry settings, job manager and threads.
    virtual void PCStartup(int argumentCount, char** arguments) { (void)argumentCount, (void)arguments; }
    // The product's full name for the display configuration (the window title).
    virtual void SetProductName(const char* name) { (void)name; }
    // A benchmark run is on; it loops; the run flag cleared.
    virtual bool BenchmarkRun() { return false; }
    virtual bool BenchmarkLooping() { return false; }
    virtual void ClearBenchmarkRun() {}
    // The player plays the front end (--front-end): its main menu waits for the player's choice
    // instead of starting the career's free roaming by itself.
    virtual bool FrontEndWaitsForPlayer() { return false; }
};
