// A benchmark-harness plug-in for the tests: it answers the commands the test scripted, hands out
// the options the test queued, and records every call the program makes. The test reaches its
// script and record through the exported HarnessTestPluginState (the library is loaded once, so
// the program and the test see the same state).
#include "HarnessTestPlugin.h"

namespace {

HarnessTestPluginState gState;

uint32_t GetNextCommand(oa::Command* command)
{
    gState.calls.push_back("command size " + std::to_string(command->size));
    if (gState.nextCommand >= gState.commands.size())
        return oa::kCommandExit;
    return gState.commands[gState.nextCommand++];
}

const oa::NamedOption* GetNextOption()
{
    gState.calls.push_back("next option");
    if (gState.nextOption >= gState.optionsToSet.size())
        return nullptr;
    return &gState.optionsToSet[gState.nextOption++];
}

void AddOption(const oa::NamedOption* option) { gState.announced.push_back(*option); }

void AddOptionValue(const char* name, uint32_t type, const oa::Value* value)
{
    gState.values.emplace_back(name, type == oa::kValueInt ? std::to_string(value->Int) : std::string(value->Enum));
}

void AddBenchmark(const char* name) { gState.calls.push_back(std::string("benchmark ") + name); }
void BenchmarkStarted() { gState.calls.push_back("started"); }

void SendSignal(uint32_t signal, const oa::Message* message)
{
    gState.calls.push_back("signal " + std::to_string(signal) + " " + std::to_string(message->size) + " " +
                           std::to_string(message->code) + " " + message->text);
}

oa::FunctionTable gTable;

} // namespace

extern "C" {

__attribute__((visibility("default"))) HarnessTestPluginState* HarnessTestPluginStateOf() { return &gState; }

__attribute__((visibility("default"))) const oa::FunctionTable* oaPluginInit(const char* options, oa::Version* version,
                                                                             oa::Version harnessVersion)
{
    gState.options = options;
    gState.harnessVersion = harnessVersion;
    *version = gState.version;
    if (gState.nullTable)
        return nullptr;
    gTable = oa::FunctionTable{};
    gTable.tableSize = gState.tableSize;
    gTable.getNextCommand = gState.nullFirstEntry ? nullptr : &GetNextCommand;
    gTable.getNextOption = &GetNextOption;
    gTable.addOption = &AddOption;
    gTable.addOptionValue = &AddOptionValue;
    gTable.addBenchmark = &AddBenchmark;
    gTable.benchmarkStarted = gState.nullBenchmarkStarted ? nullptr : &BenchmarkStarted;
    gTable.sendSignal = &SendSignal;
    return &gTable;
}
}
