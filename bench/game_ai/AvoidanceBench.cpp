// The avoidance update: N moving records (30, 100, 400: a quiet street to a crowded city) on a
// square of side 50 m x sqrt(N), each with the avoidance radius of an AI car, max(20 m, 2 x its
// speed) for speeds of 5-25 m/s, moving for one update's time (four ticks at 60 Hz) per iteration
// and bouncing off the square's sides. Each iteration moves every record and runs
// AIAvoidableManager::UpdateAvoidance: the shapes, the insertion re-sort of both axis lists, the
// sweep of the less crowded axis and every record's neighbour list rebuilt.
//
// The peer is Bullet's btAxisSweep3 on the same squares (as boxes of a common height): each
// iteration sets every proxy's box (its incremental sort adds and removes pairs in its hashed
// pair cache) and computes the overlapping pairs. Both sides run in alternation on the same
// motion; the counters give each one's microseconds per update (bullet/ours above 1 means ours is
// faster) and the pairs each found (Bullet widens its boxes to its 16-bit grid, so it may report
// a few more).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "game/ai/AIAvoidable.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

constexpr float kUpdateSeconds = 4.0f / 60.0f;

struct MovingSquare {
    float x, z, vx, vz, r;
};

// The seeded motion both sides follow.
struct AvoidScene {
    explicit AvoidScene(int n) : side(50.0f * std::sqrt(float(n)))
    {
        std::mt19937 rng(uint32_t(n) * 7919u + 1u);
        auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * float(rng() >> 8) * (1.0f / 16777216.0f); };
        for (int i = 0; i < n; ++i) {
            const float speed = uniform(5.0f, 25.0f), heading = uniform(0.0f, 6.2831853f);
            squares.push_back(MovingSquare{uniform(0.0f, side), uniform(0.0f, side), speed * std::cos(heading),
                                           speed * std::sin(heading), std::max(20.0f, 2.0f * speed)});
        }
    }
    void Step()
    {
        for (MovingSquare& s : squares) {
            s.x += s.vx * kUpdateSeconds;
            s.z += s.vz * kUpdateSeconds;
            if (s.x < 0.0f || s.x > side)
                s.vx = -s.vx;
            if (s.z < 0.0f || s.z > side)
                s.vz = -s.vz;
        }
    }
    float side;
    std::vector<MovingSquare> squares;
};

struct BenchAvoidable final : AIAvoidable {
    explicit BenchAvoidable(const MovingSquare* s) : AIAvoidable(nullptr), square(s) {}
    bool GetShape(bVector3* position, float* radius) const override
    {
        *position = bVector3{square->x, 0.0f, square->z};
        *radius = square->r;
        return true;
    }
    const MovingSquare* square;
};

struct Ours {
    explicit Ours(const AvoidScene& scene)
    {
        for (const MovingSquare& s : scene.squares)
            records.push_back(std::make_unique<BenchAvoidable>(&s));
        AIAvoidableManager::UpdateAvoidance(kUpdateSeconds);
    }
    size_t Update()
    {
        AIAvoidableManager::UpdateAvoidance(kUpdateSeconds);
        size_t listed = 0;
        for (const auto& r : records)
            listed += r->GetNeighbours().size();
        return listed / 2;
    }
    std::vector<std::unique_ptr<BenchAvoidable>> records;
};

#if NR_BENCH_WITH_BULLET
struct Peer {
    explicit Peer(const AvoidScene& scene)
        : sweep(btVector3(-200.0f, -10.0f, -200.0f), btVector3(scene.side + 200.0f, 10.0f, scene.side + 200.0f), 1024)
    {
        for (const MovingSquare& s : scene.squares)
            proxies.push_back(sweep.createProxy(Min(s), Max(s), 0, nullptr, 1, -1, &dispatcher));
        sweep.calculateOverlappingPairs(&dispatcher);
    }
    ~Peer()
    {
        for (btBroadphaseProxy* p : proxies)
            sweep.destroyProxy(p, &dispatcher);
    }
    static btVector3 Min(const MovingSquare& s) { return btVector3(s.x - s.r, -1.0f, s.z - s.r); }
    static btVector3 Max(const MovingSquare& s) { return btVector3(s.x + s.r, 1.0f, s.z + s.r); }
    size_t Update(const AvoidScene& scene)
    {
        for (size_t i = 0; i < proxies.size(); ++i)
            sweep.setAabb(proxies[i], Min(scene.squares[i]), Max(scene.squares[i]), &dispatcher);
        sweep.calculateOverlappingPairs(&dispatcher);
        return size_t(sweep.getOverlappingPairCache()->getNumOverlappingPairs());
    }
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btAxisSweep3 sweep;
    std::vector<btBroadphaseProxy*> proxies;
};
#endif

using AvoidClock = std::chrono::steady_clock;
double AvoidSecondsSince(AvoidClock::time_point t)
{
    return std::chrono::duration<double>(AvoidClock::now() - t).count();
}

void BM_UpdateAvoidance(benchmark::State& state)
{
    AvoidScene scene(int(state.range(0)));
    Ours ours(scene);
    size_t pairs = 0;
    for (auto _ : state) {
        scene.Step();
        pairs = ours.Update();
    }
    state.counters["pairs"] = benchmark::Counter(double(pairs));
}
BENCHMARK(BM_UpdateAvoidance)->Arg(30)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
void BM_AvoidanceVersusBullet(benchmark::State& state)
{
    AvoidScene scene(int(state.range(0)));
    Ours ours(scene);
    Peer peer(scene);
    double oursSeconds = 0.0, peerSeconds = 0.0;
    size_t oursPairs = 0, peerPairs = 0, oursSum = 0, peerSum = 0;
    for (auto _ : state) {
        scene.Step();
        const AvoidClock::time_point a = AvoidClock::now();
        oursPairs = ours.Update();
        oursSeconds += AvoidSecondsSince(a);
        const AvoidClock::time_point b = AvoidClock::now();
        peerPairs = peer.Update(scene);
        peerSeconds += AvoidSecondsSince(b);
        oursSum += oursPairs;
        peerSum += peerPairs;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_pairs"] = benchmark::Counter(double(oursPairs));
    state.counters["bullet_pairs"] = benchmark::Counter(double(peerPairs));
    // The same squares: both sides must find nearly the same neighbouring pairs (a pair at the
    // edge of the reach may count on one side alone; 1,186 against 1,187 of 400 squares). The
    // pairs are summed over the run's ticks, so the verdict does not rest on the tick the run
    // happens to stop at.
    const size_t most = std::max(oursSum, peerSum);
    if (oursSum == 0 || peerSum == 0 || (most - std::min(oursSum, peerSum)) * 50 > most) {
        state.SkipWithError("ours and Bullet find different neighbours");
    }
}
BENCHMARK(BM_AvoidanceVersusBullet)->Arg(30)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
