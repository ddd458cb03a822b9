#pragma once
// The state of the test plug-in of the benchmark harness: what the test scripts and what the
// plug-in records. Reached through the plug-in's export "HarnessTestPluginStateOf".
#include "game/shell/BenchmarkHarness.h"

#include <string>
#include <utility>
#include <vector>

struct HarnessTestPluginState {
    // Set by the test.
    oa::Version version{0, 6, 0, 0};
    uint32_t tableSize = sizeof(oa::FunctionTable);
    bool nullTable = false;
    bool nullFirstEntry = false;
    bool nullBenchmarkStarted = false;
    std::vector<uint32_t> commands;
    std::vector<oa::NamedOption> optionsToSet;
    // Recorded.
    std::string options;
    oa::Version harnessVersion{};
    std::vector<std::string> calls;
    std::vector<oa::NamedOption> announced;
    std::vector<std::pair<std::string, std::string>> values; // name, value as text
    size_t nextCommand = 0;
    size_t nextOption = 0;
};

using HarnessTestPluginStateOfFunction = HarnessTestPluginState* (*)();
