#pragma once
// What the rest of the game asks of the PC shell: the benchmark harness's flags. Reached through
// Seam<IShell>; the methods below are the do-nothing default used while no shell is installed: no
// benchmark run.
#include "game/engine/Seam.h"

class IShell {
public:
    static constexpr const char* kSubsystem = "PC shell";
    virtual ~IShell() = default;

    // A benchmark run is on; it loops; the run flag cleared.
    virtual bool BenchmarkRun() { return false; }
    virtual bool BenchmarkLooping() { return false; }
    virtual void ClearBenchmarkRun() {}
};
