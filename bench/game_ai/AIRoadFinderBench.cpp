// The AI's road search over a generated grid city: 100 x 100 crossings 60 m apart (19,800 streets,
// every twelfth or so one-way, a highway along one row and one column) loaded as a road pack.
// Each iteration is one AIRoadFinder::Search, taken in turn from 256 fixed seeded vehicles: a
// street, a place along it, a lane side, a heading along the lane a little off its line, a height
// up to 1 m off the road and a speed of 0-60 m/s that gives the near and far distances as the AI
// vehicle's road update does (near = min(249, max(2, v x 1 s)), far = min(499, max(90, v x 2 s)));
// every fourth search carries the hint of the street it stands on. The figure is the real time per
// iteration: the time per search. Counters: searches that found a road (share), walk steps and
// far-position evaluations per search.
//
// No peer exists: the table lists the program's figures alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "demo/DemoCity.h"
#include "formats/RoadPackWriter.h"
#include "game/ai/AIRoadFinder.h"
#include "game/core/chunk/bChunk.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"

namespace {

constexpr int kRoadFinderVehicles = 256;

struct RoadFinderCity {
    std::unique_ptr<uint8_t[]> storage;
    bool loaded = false;
};

RoadFinderCity& LoadRoadFinderCity()
{
    static RoadFinderCity city;
    if (city.loaded)
        return city;
    const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(nrtools::MakeDemoGridCity(100, 60.0f, 1));
    city.storage.reset(new uint8_t[bytes.size() + 16]);
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(city.storage.get()) + 15) & ~uintptr_t(15));
    std::memcpy(at, bytes.data(), bytes.size());
    WRoadNetwork::LoadChunk(bChunk::At(at));
    WRoadNetwork::Init(0);
    city.loaded = WRoadNetwork::IsValid() && WRoadNetwork::GetSegmentCount() == 19800;
    return city;
}

struct RoadFinderVehicle {
    bVector3 start, direction;
    float nearDistance, farDistance;
    int16_t hint;
};

struct RoadFinderDraw {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    float Unit() { return float(Next() & 0xFFFF) / 65535.0f; }
};

std::vector<RoadFinderVehicle> RoadFinderVehicles()
{
    std::vector<RoadFinderVehicle> vehicles;
    RoadFinderDraw draw{7};
    const int segments = WRoadNetwork::GetSegmentCount();
    for (int i = 0; i < kRoadFinderVehicles; ++i) {
        const int segment = int(draw.Next() % uint32_t(segments));
        bVector3 point, tangent;
        WRoadNetwork::GetSegmentPointAndTangent(segment, 0.05f + 0.9f * draw.Unit(), &point, &tangent);
        // Along the street either way (only its way on a one-way street), in the lane on the right.
        const bool back = !WRoadNetwork::GetSegment(segment)->Has(kSegOneWay) && (draw.Next() & 1);
        const bVector3 along = back ? tangent * -1.0f : tangent;
        const bVector3 right{-along.z, 0.0f, along.x};
        RoadFinderVehicle v;
        v.start = point + right * (-1.75f + 1.5f * (draw.Unit() - 0.5f));
        v.start.y += draw.Unit() - 0.5f;
        const float turn = 0.4f * (draw.Unit() - 0.5f);
        v.direction = {along.x * std::cos(turn) - along.z * std::sin(turn), 0.0f,
                       along.x * std::sin(turn) + along.z * std::cos(turn)};
        const float speed = 60.0f * draw.Unit();
        v.nearDistance = std::fmin(249.0f, std::fmax(2.0f, speed));
        v.farDistance = std::fmin(499.0f, std::fmax(90.0f, 2.0f * speed));
        v.hint = i % 4 == 0 ? int16_t(segment) : int16_t(-1);
        vehicles.push_back(v);
    }
    return vehicles;
}

void BM_RoadFinderSearch(benchmark::State& state)
{
    if (!LoadRoadFinderCity().loaded) {
        state.SkipWithError("the city did not load");
        return;
    }
    const std::vector<RoadFinderVehicle> vehicles = RoadFinderVehicles();
    size_t next = 0;
    int64_t searches = 0, found = 0, walkCalls = 0, evaluations = 0;
    for (auto _ : state) {
        const RoadFinderVehicle& v = vehicles[next];
        next = next + 1 == vehicles.size() ? 0 : next + 1;
        AIRoadFinder finder(false);
        const bool ok = finder.Search(v.start, v.direction, v.nearDistance, v.farDistance, v.hint, true);
        benchmark::DoNotOptimize(ok);
        ++searches;
        found += ok;
        walkCalls += finder.GetWalkCalls();
        evaluations += finder.GetEvaluations();
    }
    const double n = searches > 0 ? double(searches) : 1.0;
    state.counters["found_share"] = double(found) / n;
    state.counters["walk_calls"] = double(walkCalls) / n;
    state.counters["evaluations"] = double(evaluations) / n;
}
BENCHMARK(BM_RoadFinderSearch)->Unit(benchmark::kMicrosecond);

// The second row, 30 AI cars' road updates (AIVehicle::UpdateRoadInfo) on the same city, comes
// here once the AI vehicle runs its road update.

} // namespace

BENCHMARK_MAIN();
