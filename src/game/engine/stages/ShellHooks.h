#pragma once
// What the stage lists need of the PC shell: the benchmark harness's flags and the input devices.
// The interface's own methods are the one default while no shell is installed: no benchmark run,
// nothing created.
#include "game/engine/services/ServiceSlot.h"

namespace FlowHooks {

class IShell {
public:
    virtual ~IShell() = default;
    virtual bool BenchmarkRun() { return false; }
    virtual bool BenchmarkLooping() { return false; }
    virtual void ClearBenchmarkRun() {}
    // Creates the named device from the registered device factories into the input-port table.
    virtual void CreateInputDevice(const char* name) { (void)name; }
    virtual void EnableInputPorts() {}
};

using Shell = Engine::ServiceSlot<IShell>;

} // namespace FlowHooks
