// One frame's input step: the game device polls the keyboard, the mouse and 8 game controllers of
// the host's scripted device source and folds them into its 70 controls, then the port table's
// step runs the presence check and updates 32 action queues whose mappings cover every control;
// the queues are drained. Reported as time per frame; there is no peer to compare against.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/input/ActionQueue.h"
#include "game/input/ControlMapping.h"
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCControlTable.h"
#include "game/input/PCInputLayer.h"
#include "host/InputDevices.h"
#include "tests/support/ControllerVault.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kControllers = 8;
constexpr int kQueues = 32;

void BM_InputStep(benchmark::State& state)
{
    // Every control drives an action: analogue, press and release mappings in turn.
    std::vector<testsupport::ControllerEntrySpec> entries;
    for (int row = 0; row < kControlRowCount; ++row) {
        const char* action = GetActionName(1 + row);
        entries.push_back({action, PCControlTable::RowName(row), row % 3});
    }
    std::vector<uint8_t> pack = testsupport::ControllerAttributesFile("bench", entries); // used in place
    if (Attrib::LoadVaultPack(pack.data(), pack.size(), "db", nullptr, 0, 0, false) == nullptr) {
        state.SkipWithError("the controller configuration did not load");
        return;
    }
    host::ScriptedInputSource source;
    const uint32_t keyboard = source.AddKeyboard("Keys");
    source.AddMouse("Rodent");
    std::vector<uint32_t> pads;
    for (int c = 0; c < kControllers; ++c)
        pads.push_back(source.AddController(host::kInputTypeGamepad, "Pad", 4, 12, 1));
    host::JoystickState rest{};
    rest.x = rest.y = rest.z = rest.rx = rest.ry = rest.rz = 32767;
    for (uint32_t& pov : rest.povs)
        pov = 0xFFFFFFFFu;
    for (uint32_t pad : pads)
        source.SetJoystickState(pad, rest);
    host::InstallInputSystem(&source);
    RegisterGameDevice();
    InputPortTable& table = GetInputPortTable();
    table.SelectDevices();
    table.SetEnabled(true);
    OstrelInputSystem* system = PCInputLayer::Get() != nullptr ? PCInputLayer::Get()->System() : nullptr;
    std::vector<std::unique_ptr<ActionQueue>> queues;
    for (int q = 0; q < kQueues; ++q)
        queues.push_back(std::make_unique<ActionQueue>(0, Attrib::StringToKey("bench"), "bench", q % 2 == 0));

    uint64_t frame = 0;
    uint64_t drained = 0;
    for (auto _ : state) {
        // Something moves every frame: a stick sweeps, a button and a key toggle.
        host::JoystickState s = rest;
        s.x = int32_t((frame * 977) % 65536);
        s.buttons[frame % 12] = 0x80;
        source.SetJoystickState(pads[frame % kControllers], s);
        source.SetKey(keyboard, 200, (frame & 8) != 0);
        table.Service();
        for (auto& q : queues) {
            while (!q->IsEmpty()) {
                ++drained;
                q->PopAction();
            }
        }
        ++frame;
    }
    state.counters["actions_per_frame"] = double(drained) / double(frame > 0 ? frame : 1);
    queues.clear();
    table.Reset();
    while (system != nullptr && system->Release() > 0) {
    }
    host::InstallInputSystem(nullptr);
    attribtest::UnloadDbVault();
}
BENCHMARK(BM_InputStep)->Unit(benchmark::kNanosecond);

} // namespace
