// One frame of the controller set with four wheels attached: the update drains the notice flags,
// checks its retry timers and polls and reads every controller from the host's scripted device
// source (whose states change every frame). Reported as time per frame; there is no peer to
// compare against.
#include "game/input/ControllerInput.h"
#include "host/InputDevices.h"
#include "host/Window.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_ControllerFrame(benchmark::State& state)
{
    host::ScriptedInputSource source;
    host::Window window;
    window.RegisterClass("GameFrame", 0, nullptr);
    window.Create("Game", host::WS_POPUP_CAPTION, host::Rect{0, 0, 640, 480});
    uint32_t ids[4];
    for (int i = 0; i < 4; ++i) {
        ids[i] = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1, host::kEffectConstantForce);
        source.SetProduct(ids[i], 0x046D, 0xC29B);
        char path[64];
        std::snprintf(path, sizeof path, "HID\\VID_046D&PID_C29B\\7&%d&0&0000", i);
        source.SetInstancePath(ids[i], path);
    }
    LumatecEZWheelWrapper::ControllerInput input(&window, true, &source);
    if (input.Count() != 4) {
        state.SkipWithError("the four wheels were not found");
        return;
    }
    host::JoystickState s{};
    int32_t x = 0;
    for (auto _ : state) {
        s.x = x;
        s.buttons[x & 7] = uint8_t(x & 0x80);
        x = (x + 97) & 0xFFFF;
        for (uint32_t id : ids)
            source.SetJoystickState(id, s);
        input.Update();
        benchmark::DoNotOptimize(input.Controller(3)->GetDirectInputState()->x);
    }
}
BENCHMARK(BM_ControllerFrame)->Unit(benchmark::kNanosecond);

} // namespace
