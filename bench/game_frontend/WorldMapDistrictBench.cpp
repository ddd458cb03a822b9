// The district view's frame over 200 event icons: a still map (one comparison per frame) against
// a map panning at its edge (every icon re-placed). Reports the movie calls per frame and the 1/60 s
// frame budget (budget_us) the table compares each frame with.
#include "game/frontend/framework/FEScreenManager.h"
#include "game/frontend/framework/IScreenMovie.h"
#include "game/frontend/worldmap/FEWMDistrictViewScreen.h"
#include "game/frontend/worldmap/WorldMapServices.h"
#include "game/input/ActionQueue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

class CountingMovie : public FE::IScreenMovie {
public:
    bool HasRootMovie() override { return true; }
    bool Call(const char*, const char*, int32_t, const char* const*, char* result, uint32_t size,
              bool* undefined) override
    {
        ++calls;
        if (result != nullptr && size > 0)
            result[0] = '\0';
        if (undefined != nullptr)
            *undefined = true;
        return true;
    }
    int64_t calls = 0;
};

class BenchWorld : public FE::IWorldMapServices {
public:
    BenchWorld()
    {
        std::mt19937 rng(200);
        std::uniform_real_distribution<float> p(200.0f, 2800.0f);
        for (int i = 0; i < 200; ++i) {
            FE::FEWMEvent e;
            e.key = uint32_t(0x100 + i);
            std::snprintf(e.id, sizeof e.id, "E%03d", 100 + i);
            e.kind = i % 3;
            e.mapX = p(rng);
            e.mapY = p(rng);
            events.push_back(e);
        }
    }
    bool HasHub() override { return true; }
    bool HasMapData() override { return true; }
    void HubEvents(std::vector<FE::FEWMEvent>& out) override { out = events; }
    std::vector<FE::FEWMEvent> events;
};

void RunDistrict(benchmark::State& state, bool panning)
{
    CountingMovie movie;
    BenchWorld world;
    FE::FEWMFlowState flow;
    flow.filter = 6;
    FE::SetScreenMovie(&movie);
    FE::SetWorldMapServices(&world);
    FE::FEWMSetCurrentFlow(&flow);
    FE::FEWMDistrictViewScreen::RegisterScreen();
    FEScreenManager::Get().Clear();
    auto* screen = static_cast<FE::FEWMDistrictViewScreen*>(FEScreenManager::Get().PushScreen(79));
    FEScreenManager::Get().Update();
    screen->populated = true;
    screen->RefreshMap();
    screen->MapView()->SnapCentre({1536.0f, 1536.0f});
    screen->UpdateFrame(1.0f / 60.0f);
    int64_t frames = 0;
    const int64_t before = movie.calls;
    float direction = 1.0f;
    for (auto _ : state) {
        if (panning) {
            // Full stick sideways with the cursor held at the edge: the map pans every frame.
            const float x = screen->MapView()->GetCentre().x;
            if (x > 2400.0f)
                direction = -1.0f;
            else if (x < 700.0f)
                direction = 1.0f;
            QueuedAction a;
            a.action = ActionID(direction > 0 ? 54 : 53);
            a.port = 0;
            a.value = 1.0f;
            screen->Input()->QueueAction(a);
        }
        screen->UpdateFrame(1.0f / 60.0f);
        ++frames;
    }
    state.counters["movie_calls_per_frame"] = double(movie.calls - before) / double(frames > 0 ? frames : 1);
    // The frame budget the view's update is one part of.
    state.counters["budget_us"] = 1e6 / 60.0;
    FEScreenManager::Get().Clear();
    FE::FEWMSetCurrentFlow(nullptr);
    FE::SetWorldMapServices(nullptr);
    FE::SetScreenMovie(nullptr);
}

void BM_DistrictViewStill(benchmark::State& state)
{
    RunDistrict(state, false);
}
void BM_DistrictViewPanning(benchmark::State& state)
{
    RunDistrict(state, true);
}
BENCHMARK(BM_DistrictViewStill)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DistrictViewPanning)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
