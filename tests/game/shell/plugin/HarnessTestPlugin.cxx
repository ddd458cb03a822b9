// A benchmark-harness plug-in for the tests: it answers the commands the test scripted, hands out
// the options the test queued, and records every call the program makes. The test reaches its
// script and record through the exported HarnessTestPluginState (the library is loaded once, so
// the program and the test see the same state).
//
// Loaded by the program itself (a program test's benchmark run, in a process of its own), it takes
// its script from a file instead: an options text "script=PATH" names it, one line an entry:
//   record PATH        every call is written to PATH as it happens (a line each, flushed at once,
//                      so the record stands whichever way the process ends)
//   command N          the next command to answer (after the last: exit)
//   int NAME=VALUE     an integer option to hand out at the set command
//   enum NAME=TEXT     an enumerated option to hand out at the set command
// The entries the program is not to call (offsets 24, 32, 36 and 40) are recorders too.
#include "HarnessTestPlugin.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>

namespace {

HarnessTestPluginState gState;

// The scripted run's record file and the texts its options point to.
std::FILE* gRecord = nullptr;
std::deque<std::string> gScriptTexts;

void Record(const std::string& line)
{
    if (gRecord == nullptr)
        return;
    std::fprintf(gRecord, "%s\n", line.c_str());
    std::fflush(gRecord);
}

// Reads the script the options text names; false (said on standard error) when it cannot be read.
bool ReadScript(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "harness test plug-in: cannot read the script %s\n", path.c_str());
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
        const size_t equals = rest.find('=');
        if (word == "record" && !rest.empty()) {
            gRecord = std::fopen(rest.c_str(), "w");
            if (gRecord == nullptr) {
                std::fprintf(stderr, "harness test plug-in: cannot write the record %s\n", rest.c_str());
                return false;
            }
        } else if (word == "command" && !rest.empty()) {
            gState.commands.push_back(uint32_t(std::strtoul(rest.c_str(), nullptr, 10)));
        } else if ((word == "int" || word == "enum") && equals != std::string::npos) {
            oa::NamedOption o{};
            o.size = sizeof(o);
            o.name = gScriptTexts.emplace_back(rest.substr(0, equals)).c_str();
            if (word == "int") {
                o.dataType = oa::kValueInt;
                o.value.Int = int32_t(std::strtol(rest.c_str() + equals + 1, nullptr, 10));
            } else {
                o.dataType = oa::kValueEnum;
                o.value.Enum = gScriptTexts.emplace_back(rest.substr(equals + 1)).c_str();
            }
            gState.optionsToSet.push_back(o);
        } else if (!line.empty()) {
            std::fprintf(stderr, "harness test plug-in: %s line %d is not understood: %s\n", path.c_str(), number,
                         line.c_str());
            return false;
        }
    }
    return true;
}

void Call(const std::string& line)
{
    gState.calls.push_back(line);
    Record(line);
}

uint32_t GetNextCommand(oa::Command* command)
{
    Call("command size " + std::to_string(command->size));
    const uint32_t type = gState.nextCommand < gState.commands.size() ? gState.commands[gState.nextCommand++]
                                                                      : uint32_t(oa::kCommandExit);
    Record("answered " + std::to_string(type));
    return type;
}

const oa::NamedOption* GetNextOption()
{
    Call("next option");
    if (gState.nextOption >= gState.optionsToSet.size())
        return nullptr;
    return &gState.optionsToSet[gState.nextOption++];
}

void AddOption(const oa::NamedOption* option)
{
    gState.announced.push_back(*option);
    Record("option " + std::string(option->name) + " = " +
           (option->dataType == oa::kValueInt ? std::to_string(option->minimum) + ".." + std::to_string(option->maximum) +
                                                    " in " + std::to_string(option->numSteps)
                                              : std::string(option->value.Enum)));
}

void AddOptionValue(const char* name, uint32_t type, const oa::Value* value)
{
    gState.values.emplace_back(name, type == oa::kValueInt ? std::to_string(value->Int) : std::string(value->Enum));
    Record("value " + gState.values.back().first + " = " + gState.values.back().second);
}

void AddBenchmark(const char* name) { Call(std::string("benchmark ") + name); }
void BenchmarkStarted() { Call("started"); }

// The entries the program never calls: a call is recorded by its offset.
void Entry24() { Call("entry 24"); }
void Entry32() { Call("entry 32"); }
void Entry36() { Call("entry 36"); }
void Entry40() { Call("entry 40"); }

void SendSignal(uint32_t signal, const oa::Message* message)
{
    Call("signal " + std::to_string(signal) + " " + std::to_string(message->size) + " " +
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
    if (gState.options.rfind("script=", 0) == 0) {
        if (!ReadScript(gState.options.substr(7)))
            return nullptr;
        Record("init \"" + gState.options + "\" harness " + std::to_string(harnessVersion.major) + "." +
               std::to_string(harnessVersion.minor) + "." + std::to_string(harnessVersion.custom) + "." +
               std::to_string(harnessVersion.build));
    }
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
    gTable.reserved6 = reinterpret_cast<void*>(&Entry24);
    gTable.reserved8 = reinterpret_cast<void*>(&Entry32);
    gTable.reserved9 = reinterpret_cast<void*>(&Entry36);
    gTable.reserved10 = reinterpret_cast<void*>(&Entry40);
    return &gTable;
}
}
