#pragma once
// What the physics benchmarks share: the thread memory every SDK allocation needs, installed
// once for the program, and a deterministic generator so every run works on the same data.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"

namespace physics_bench {

inline hkFreeListMemory& sharedMemory()
{
    static hkSystemMemoryBlockServer server;
    static hkFreeListMemory memory(&server);
    return memory;
}

// The calling thread's thread memory with a 4 MB stack area, installed on the first call.
inline void ensureThreadMemory()
{
    static bool done = false;
    if (done) {
        return;
    }
    static hkThreadMemory memory(&sharedMemory(), 16);
    static std::vector<char> stack(4 << 20);
    hkThreadMemory::replaceInstance(&memory);
    memory.setStackArea(stack.data(), int(stack.size()));
    done = true;
}

// xorshift32: raw bits, a float in [0, 1), or a float in [lo, hi).
struct Rng {
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed) {}
    uint32_t bits()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float next() { return float(bits() & 0xFFFFFF) / float(0x1000000); }
    float range(float lo, float hi) { return lo + (hi - lo) * next(); }
};

// Steps ours alone: one untimed step, then one step per iteration; the counter gives the contact
// points kept per step.
template <class Ours>
void stepOurs(benchmark::State& state, Ours& ours)
{
    ours.step();
    int64_t points = 0;
    for (auto _ : state) {
        points += ours.step();
    }
    state.counters["points_per_step"] = benchmark::Counter(double(points) / double(state.iterations()));
}

// Steps ours and the peer in alternation on the same work, one step of each per iteration, each
// step returning the contact points it keeps. The counters give each side's microseconds per
// step, the peer/ours ratio and the points per step. Both sides take one untimed step first when
// `warm` is set, so first-step set-up (caches, manifolds) is not timed.
template <class Ours, class Peer>
void alternateVersusBullet(benchmark::State& state, Ours& ours, Peer& peer, bool warm = true)
{
    if (warm) {
        ours.step();
        peer.step();
    }
    double oursSeconds = 0, peerSeconds = 0;
    int64_t oursPoints = 0, peerPoints = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        oursPoints += ours.step();
        auto t1 = std::chrono::steady_clock::now();
        peerPoints += peer.step();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    // Every scene these loops time holds pairs in contact: a side that kept no point did not
    // collide them (an algorithm that skipped its work, a pair filtered out), and its time would
    // read as a figure for work it never did.
    if (oursPoints == 0 || peerPoints == 0) {
        state.SkipWithError(oursPoints == 0 ? "ours kept no contact point" : "Bullet kept no contact point");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_points"] = benchmark::Counter(double(oursPoints) / n);
    state.counters["bullet_points"] = benchmark::Counter(double(peerPoints) / n);
}

} // namespace physics_bench
