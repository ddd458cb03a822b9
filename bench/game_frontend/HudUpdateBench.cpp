// A two-player HUD with every element busy: both split-screen HUDs update and draw each frame with
// their speed, race info, a running countdown, flashers in all three lists (one-shot, looping and
// timed ones coming and going), infractions, the race-over message, a menu zone and the fade
// scripts. Reported: microseconds per frame for both HUDs (update_us) and the allocations made per
// frame once warm (allocs_per_frame, which should be 0). No peer program exists: the peer is the
// 1/60 s frame itself (frame_us), so the ratio tells how many times over the two HUDs fit in one
// frame.
#include <benchmark/benchmark.h>

#include "formats/fng/FengPackageWriter.h"
#include "formats/frontend/FrontEndContentWriter.h"
#include "game/core/ucom/UCOMObject.h"
#include "game/frontend/framework/FEDrawList.h"
#include "game/frontend/framework/FontManager.h"
#include "game/frontend/hud/FEngHud.h"
#include "game/frontend/hud/FEngine.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<long long> gAllocations{0};
} // namespace

// Every allocation through the global operator new is counted (the figure reads the difference).
[[gnu::noinline]] void* operator new(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kFrame = 1.0f / 60.0f;

bool PushPackage(const char* name)
{
    for (const auto& [n, spec] : nrtools::DemoFengPackages()) {
        if (n == name) {
            const std::vector<uint8_t> bytes = nrtools::WriteFengPackage(spec);
            return cFEng::Get().PushPackageImage(name, bytes.data(), bytes.size(), cFEng::kPushFlags);
        }
    }
    return false;
}

void Drive(FEngHud& hud, int frame)
{
    IGenericMessage* message = nullptr;
    UCOM::QueryInterface(static_cast<UCOM::Object*>(&hud), &message);
    if (frame % 100 == 0)
        hud.StartCountdown(3);
    if (frame % 45 == 0)
        message->Show("CHECKPOINT", 1, 0x775E35E4u, 1, 1, 3, 0, 0, 0, 0);
    if (frame % 70 == 0)
        message->Show("PURSUIT EVADED", 1, 0x026DED57u, 2, 2, 2, 0, 0, 0, 0);
    if (frame % 70 == 35)
        message->HideLooping(2, 2);
    if (frame % 90 == 0)
        message->Show("BONUS TIME", 1, 0x2F22397Au, 2, 3, 1, 1, 1, 0, 0);
    if (frame % 120 == 0)
        hud.ShowInfractions("SPEEDING  RECKLESS DRIVING");
    if (frame % 200 == 0)
        hud.FadeIn();
    if (frame % 200 == 100)
        hud.FadeOut();
    if (frame % 150 == 0)
        hud.EnterZone("GARAGE", "Press to enter");
    if (frame % 150 == 75)
        hud.ExitZone();
}

void BM_TwoPlayerHudFrame(benchmark::State& state)
{
    const std::vector<uint8_t> fonts =
        nrtools::WriteFontTable({nrtools::MonospaceFont(FontManager::kDefaultFont, 48.0f, 26.0f, 22.0f)});
    FontManager::Get().LoadTable(fonts.data(), fonts.size());
    PushPackage("HUD_Player1.fng");
    PushPackage("HUD_Player2.fng");
    {
        FEngHud one(3, "HUD_Player1.fng", nullptr, 0);
        FEngHud two(4, "HUD_Player2.fng", nullptr, 1);
        one.ShowRaceOver(nullptr, 1);
        two.ShowRaceOver(nullptr, 2);
        int frame = 0;
        // Warm up: every path runs once and the draw lists reach their sizes.
        for (; frame < 400; ++frame) {
            Drive(one, frame);
            Drive(two, frame);
            one.Update(kFrame);
            two.Update(kFrame);
            FEDrawList::EndFrame();
        }
        double seconds = 0.0;
        long long frames = 0;
        const long long allocationsBefore = gAllocations.load();
        for (auto _ : state) {
            for (int i = 0; i < 600; ++i, ++frame) {
                const auto t0 = std::chrono::steady_clock::now();
                Drive(one, frame);
                Drive(two, frame);
                one.Update(kFrame);
                two.Update(kFrame);
                seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                ++frames;
                FEDrawList::EndFrame();
            }
            benchmark::DoNotOptimize(one.ObjectsDrawn() + two.ObjectsDrawn());
        }
        const long long allocations = gAllocations.load() - allocationsBefore;
        state.counters["update_us"] = frames > 0 ? seconds * 1e6 / double(frames) : 0.0;
        state.counters["frame_us"] = 1e6 / 60.0;
        state.counters["allocs_per_frame"] = frames > 0 ? double(allocations) / double(frames) : 0.0;
        // The work was real: objects drawn in the last frame of both HUDs.
        state.counters["objects_last_frame"] = double(one.LastFrameObjects() + two.LastFrameObjects());
    }
    cFEng::Get().Clear();
}
BENCHMARK(BM_TwoPlayerHudFrame)->Unit(benchmark::kMillisecond);

} // namespace

