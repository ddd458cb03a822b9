// One poll of the game device with the wheel layer's frame and four force-feedback wheels: the
// device reads the keyboard and the four wheels of the host's scripted device source (a wheel's
// stick moves every frame), the wheel layer updates the controller set and the force sets, and
// the first two wheels get their driving forces for the frame. Reported as time per frame; there
// is no peer to compare against.
#include "game/input/GameDevice.h"
#include "game/input/InputPortTable.h"
#include "game/input/OstrelInput.h"
#include "game/input/PCInputLayer.h"
#include "game/input/WheelForceGlue.h"
#include "host/InputDevices.h"
#include "host/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

using namespace LumatecEZWheelWrapper;

void BM_GameDevicePollWithWheels(benchmark::State& state)
{
    host::ScriptedInputSource source;
    const uint32_t keyboard = source.AddKeyboard("Keys");
    std::vector<uint32_t> wheels;
    for (int i = 0; i < 4; ++i) {
        const uint32_t id = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1,
                                                 host::kEffectConstantForce | host::kEffectSine |
                                                     host::kEffectSquare | host::kEffectSpring | host::kEffectDamper);
        source.SetProduct(id, 0x046D, 0xC294);
        char path[64];
        std::snprintf(path, sizeof path, "HID\\VID_046D&PID_C294\\7&%d&0&0000", i);
        source.SetInstancePath(id, path);
        wheels.push_back(id);
    }
    host::Window window;
    window.RegisterClass("GameFrame", 0, nullptr);
    window.Create("Game", host::WS_POPUP_CAPTION, host::Rect{0, 0, 640, 480});
    host::InstallInputSystem(&source);
    RegisterGameDevice();
    InputPortTable& table = GetInputPortTable();
    SelectWheelLayer(true);
    table.SelectDevices();
    table.SetEnabled(true);
    WheelForceGlue* glue = WheelForceGlue::Instance();
    OstrelInputSystem* system = PCInputLayer::Get() != nullptr ? PCInputLayer::Get()->System() : nullptr;
    InputDevice* device = table.Device(0);
    if (glue == nullptr || device == nullptr || glue->GetControllerInput().Count() != 4) {
        state.SkipWithError("the game device and the four wheels were not made");
    } else {
        WheelDriveState drive;
        drive.valid = true;
        drive.speed = 20.0f;
        drive.frontOnGround[0] = drive.frontOnGround[1] = true;
        drive.amount = 0.4f;
        drive.direction = 0.1f;
        host::JoystickState s{};
        uint64_t frame = 0;
        for (auto _ : state) {
            s.x = int32_t((frame * 977) % 65536);
            source.SetJoystickState(wheels[frame % 4], s);
            source.SetKey(keyboard, 200, (frame & 8) != 0);
            device->Poll();
            drive.direction = float(frame % 7) * 0.05f;
            glue->DriveForces(0, drive, 0, 0.0f);
            glue->DriveForces(1, drive, 0, 0.0f);
            ++frame;
        }
    }
    SelectWheelLayer(false);
    table.Reset();
    WheelForceGlue::Destroy();
    while (system != nullptr && system->Release() > 0) {
    }
    host::InstallInputSystem(nullptr);
}
BENCHMARK(BM_GameDevicePollWithWheels)->Unit(benchmark::kNanosecond);

} // namespace

