// The decisive test of the wheel layer: a seeded random run of plugs, unplugs, focus changes and
// force requests over five wheels competing for four slots, checked every frame against a model of
// the controllers, the force sets and the playing effects. No call reaches a removed device.
#include "game/input/Wheel.h"
#include "host/Clock.h"
#include "host/InputDevices.h"
#include "host/Registry.h"
#include "host/Window.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

using namespace LumatecEZWheelWrapper;
using namespace LumatecControllerInput;

namespace {

constexpr uint64_t kPlugMs = 1000000;
constexpr int kDevices = 5;
constexpr uint16_t kProducts[kDevices] = {0xC29B, 0xC299, 0xC294, 0xC298, 0xC295};
constexpr int kModelIds[] = {kForceSpring, kForceConstant, kForceDamper, kForceFrontalCollision, kForceDirtRoad,
                             kForceSurface};

struct Calls {
    int effects = 0;
    int touches = 0; // starts, stops and updates over all its effects
};

} // namespace

TEST(WheelRandomPlug, SeededRunMatchesTheModelEveryFrame)
{
    char pattern[] = "/tmp/wheelrandomXXXXXX";
    const std::string folder = mkdtemp(pattern);
    host::registry::SetStoreFile(folder + "/registry");
    host::UseManualClock(1000 * kPlugMs);
    host::ScriptedInputSource source;
    host::Window window;
    window.RegisterClass("GameFrame", 0, nullptr);
    window.Create("Game", host::WS_POPUP_CAPTION, host::Rect{0, 0, 640, 480});

    uint32_t ids[kDevices];
    std::map<uint32_t, int> byProduct;
    for (int k = 0; k < kDevices; ++k) {
        ids[k] = source.AddController(host::kInputTypeDriving, "Wheel", 3, 12, 1,
                                      host::kEffectConstantForce | host::kEffectSine | host::kEffectSquare |
                                          host::kEffectTriangle | host::kEffectSpring | host::kEffectDamper);
        source.SetProduct(ids[k], 0x046D, kProducts[k]);
        char path[96];
        std::snprintf(path, sizeof path, "HID\\VID_046D&PID_%04X\\7&%d&0&0000", kProducts[k], k);
        source.SetInstancePath(ids[k], path);
        byProduct[kProducts[k]] = k;
        source.SetAttached(ids[k], k < 2);
    }
    {
        ControllerInput input(&window, false, &source);
        Wheel wheel(&input);
        std::mt19937 random(20261217);
        auto roll = [&](int n) { return int(random() % uint32_t(n)); };

        std::array<std::array<bool, 11>, kWheelIndexes> playing{};
        const ForceSet* sets[kWheelIndexes] = {};
        Calls frozen[kDevices];
        bool detached[kDevices] = {};
        int plays = 0, unplugs = 0, restarts = 0;

        for (int frame = 0; frame < 600; ++frame) {
            // Plugs and unplugs.
            if (roll(6) == 0) {
                const int k = roll(kDevices);
                const bool attach = !source.IsAttached(ids[k]);
                source.SetAttached(ids[k], attach);
                unplugs += attach ? 0 : 1;
                if (!attach) {
                    detached[k] = true;
                    frozen[k] = Calls{};
                    frozen[k].effects = source.EffectCount(ids[k]);
                    for (int e = 0; e < frozen[k].effects; ++e) {
                        const auto* r = source.Effect(ids[k], e);
                        frozen[k].touches += r->starts + r->stops + r->updates;
                    }
                } else {
                    detached[k] = false;
                }
            }
            // Focus changes.
            if (roll(25) == 0) {
                window.Send(host::WM_ACTIVATEAPP, 0);
                window.Send(host::WM_ACTIVATEAPP, 1);
                ++restarts;
            }
            host::AdvanceManualClock(uint64_t(roll(400)) * kPlugMs);
            host::WindowMessage m;
            while (window.PeekMessage(&m))
                window.Dispatch(m);
            input.Update();
            wheel.Update();

            // A set that is new (or made again) starts with nothing playing.
            for (int w = 0; w < kWheelIndexes; ++w) {
                if (wheel.Forces(w) != sets[w])
                    playing[size_t(w)].fill(false);
                sets[w] = wheel.Forces(w);
            }
            // Force requests; the model follows what was accepted.
            for (int n = roll(4); n > 0; --n) {
                const int w = roll(3) == 0 ? roll(4) : roll(2); // sometimes a slot without forces
                int32_t r = kWheelFail;
                int id = -1;
                switch (roll(7)) {
                case 0: r = wheel.PlaySpring(w, roll(201) - 100, roll(101), roll(201) - 100), id = kForceSpring; break;
                case 1: r = wheel.PlayConstant(w, roll(201) - 100), id = kForceConstant; break;
                case 2: r = wheel.PlayDamper(w, roll(201) - 100), id = kForceDamper; break;
                case 3: r = wheel.PlayFrontalCollision(w, roll(101)), id = kForceFrontalCollision; break;
                case 4: r = wheel.PlayDirtRoad(w, roll(101)), id = kForceDirtRoad; break;
                case 5: r = wheel.PlaySurface(w, roll(3), roll(101), 50 + roll(100)), id = kForceSurface; break;
                default: {
                    id = kModelIds[roll(6)];
                    if (wheel.Stop(w, id) == kWheelOk && w < kWheelIndexes && wheel.Forces(w) != nullptr)
                        playing[size_t(w)][size_t(id)] = false;
                    id = -1;
                }
                }
                const bool canPlay = w < kWheelIndexes && wheel.Forces(w) != nullptr;
                if (id >= 0 && !canPlay) {
                    ASSERT_EQ(kWheelFail, r) << "frame " << frame << ": a slot without a force set";
                }
                if (id >= 0 && canPlay && r == kWheelOk) {
                    playing[size_t(w)][size_t(id)] = true;
                    ++plays;
                }
            }

            // The checks.
            int liveInSets = 0;
            for (int w = 0; w < kWheelIndexes; ++w) {
                LumaGameController* c = input.Controller(w);
                ASSERT_EQ(c != nullptr, wheel.Forces(w) != nullptr) << "frame " << frame << " wheel " << w;
                if (c == nullptr)
                    continue;
                int forcesPlaying = 0;
                for (auto& f : wheel.Forces(w)->Forces()) {
                    liveInSets += f->HasEffect() ? 1 : 0;
                    forcesPlaying += f->HasEffect() && f->Playing() ? 1 : 0;
                }
                for (int id : kModelIds)
                    ASSERT_EQ(playing[size_t(w)][size_t(id)], wheel.IsPlaying(w, id))
                        << "frame " << frame << " wheel " << w << " force " << id;
                // The device's own view: as many of its effects play as forces of the set.
                const int k = byProduct.at(uint32_t(c->ProductId()));
                int devicePlaying = 0;
                for (int e = 0; e < source.EffectCount(ids[k]); ++e) {
                    const auto* rec = source.Effect(ids[k], e);
                    devicePlaying += !rec->released && rec->playing ? 1 : 0;
                }
                ASSERT_EQ(forcesPlaying, devicePlaying) << "frame " << frame << " wheel " << w;
            }
            for (int s = 0; s < kControllerSlots; ++s) {
                LumaGameController* c = input.Controller(s);
                if (c == nullptr)
                    continue;
                const auto found = byProduct.find(uint32_t(c->ProductId()));
                ASSERT_NE(found, byProduct.end());
                ASSERT_TRUE(source.IsAttached(ids[found->second])) << "frame " << frame << ": slot " << s
                                                                   << " holds a removed device";
            }
            ASSERT_EQ(liveInSets, source.LiveEffects()) << "frame " << frame << ": effects outlived their set";
            // No effect call reached a device while it was unplugged.
            for (int k = 0; k < kDevices; ++k) {
                if (!detached[k])
                    continue;
                int touches = 0;
                for (int e = 0; e < frozen[k].effects; ++e) {
                    const auto* r = source.Effect(ids[k], e);
                    touches += r->starts + r->stops + r->updates;
                }
                ASSERT_EQ(frozen[k].effects, source.EffectCount(ids[k])) << "frame " << frame << " device " << k;
                ASSERT_EQ(frozen[k].touches, touches) << "frame " << frame << " device " << k;
            }
        }
        // The run did what it is for.
        EXPECT_GT(plays, 100);
        EXPECT_GT(unplugs, 20);
        EXPECT_GT(restarts, 5);
    }
    window.Reset();
    host::SetClockSource(nullptr);
    host::registry::SetStoreFile("");
    std::system(("rm -rf " + folder).c_str());
}
