// Sweep-and-prune broadphase: 500, 2,000 and 8,000 boxes on a random walk (microseconds per
// update of every box), batch against single insertion, single removal, box and object overlap
// queries (with and without markers), world shifts, and 10,000 ray casts after a change of the
// broadphase (so ours rebuilds its ray index within the timed casts). When Bullet is
// present, its axis sweep runs the same boxes in the same program and the ratio is reported
// (bullet_us / ours_us: above 1 means ours is faster). Bullet's axis sweep runs twice: as it is
// made by default, with its ray accelerator (a second, tree broadphase kept up to date on every
// insertion and update, which its ray test answers from), and with the accelerator disabled,
// which is the same work as ours on updates and insertions. Bullet keeps a pair cache as part of
// its update; ours only reports the pairs, which the world then reconciles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/broadphase/hkp3AxisSweep.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x12345678u;

constexpr float kWorld = 500.0f;
constexpr int kFrames = 64;

// n boxes walking randomly for kFrames frames (played forward then backward so the loop is a
// walk too). Density stays about constant: the occupied region grows with n.
struct Scene {
    int n;
    std::vector<std::vector<hkAabb>> frames;
    explicit Scene(int count) : n(count), frames(kFrames)
    {
        Rng rng(kSeed);
        const float span = 6.0f * std::cbrt(float(count));
        const hkVector4 zero(0, 0, 0, 0);
        std::vector<hkVector4> pos(static_cast<size_t>(count), zero), vel(static_cast<size_t>(count), zero),
            half(static_cast<size_t>(count), zero);
        for (int i = 0; i < count; ++i) {
            pos[size_t(i)].set(rng.range(-span, span), rng.range(-span, span), rng.range(-span, span), 0);
            half[size_t(i)].set(rng.range(0.5f, 3), rng.range(0.5f, 3), rng.range(0.5f, 3), 0);
        }
        for (int f = 0; f < kFrames; ++f) {
            frames[size_t(f)].resize(size_t(count));
            for (int i = 0; i < count; ++i) {
                for (int a = 0; a < 3; ++a) {
                    vel[size_t(i)].v[a] = 0.8f * vel[size_t(i)].v[a] + rng.range(-0.3f, 0.3f);
                    float p = pos[size_t(i)].v[a] + vel[size_t(i)].v[a];
                    if (p < -span || p > span) {
                        vel[size_t(i)].v[a] = -vel[size_t(i)].v[a];
                        p = pos[size_t(i)].v[a];
                    }
                    pos[size_t(i)].v[a] = p;
                }
                hkAabb& b = frames[size_t(f)][size_t(i)];
                b.m_min.setSub4(pos[size_t(i)], half[size_t(i)]);
                b.m_max.setAdd4(pos[size_t(i)], half[size_t(i)]);
            }
        }
    }
    const hkAabb* frame(int64_t step) const
    {
        const int64_t k = step % (2 * kFrames - 2);
        return frames[size_t(k < kFrames ? k : 2 * kFrames - 2 - k)].data();
    }
};

const Scene& scene(int n)
{
    static Scene s500(500), s2000(2000), s8000(8000);
    return n <= 500 ? s500 : n <= 2000 ? s2000 : s8000;
}

hkp3AxisSweep* makeSweep(int markers = 0)
{
    ensureThreadMemory();
    hkVector4 wmin(-kWorld, -kWorld, -kWorld, 0), wmax(kWorld, kWorld, kWorld, 0);
    auto* bp = static_cast<hkp3AxisSweep*>(hkp3AxisSweep::create(wmin, wmax, markers));
    hkVector4 low, high, scale;
    for (int i = 0; i < 3; ++i) {
        const float extent = 2 * kWorld;
        low.v[i] = kWorld;
        scale.v[i] = (1.0f / extent) * 2147352576.0f;
        high.v[i] = low.v[i] + extent * 4.656897e-10f;
    }
    low.v[3] = high.v[3] = scale.v[3] = 0;
    bp->setQuantization(low, high, scale);
    return bp;
}

struct Ours {
    hkp3AxisSweep* bp;
    std::vector<hkpBroadPhaseHandle> handles;
    std::vector<hkpBroadPhaseHandle*> ptrs;
    hkArray<hkpBroadPhasePair> added, lost;
    int64_t live = 0; // overlapping pairs after the last update (the batch's, then the changes)
    explicit Ours(const Scene& s, int markers = 0) : bp(makeSweep(markers)), handles(size_t(s.n)), ptrs(size_t(s.n))
    {
        hkArray<hkpBroadPhaseHandle*> hs;
        hkArray<hkAabb> boxes;
        for (int i = 0; i < s.n; ++i) {
            ptrs[size_t(i)] = &handles[size_t(i)];
            hs.pushBack(&handles[size_t(i)]);
            boxes.pushBack(s.frame(0)[i]);
        }
        bp->addObjectBatch(hs, boxes, added);
        live = added.getSize();
        added.clear();
    }
    ~Ours() { bp->removeReference(); }
    void update(const Scene& s, int64_t step)
    {
        added.clear();
        lost.clear();
        bp->updateAabbs(ptrs.data(), s.frame(step), s.n, added, lost);
        live += added.getSize() - lost.getSize();
    }
};

void BM_Update(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s);
    int64_t step = 1;
    int64_t pairs = 0;
    for (auto _ : state) {
        ours.update(s, step++);
        pairs += ours.added.getSize() + ours.lost.getSize();
    }
    state.counters["pairChanges/update"] = benchmark::Counter(double(pairs) / double(state.iterations()));
}
BENCHMARK(BM_Update)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_InsertBatch(benchmark::State& state)
{
    ensureThreadMemory(); // the arrays below come from the thread memory
    const Scene& s = scene(int(state.range(0)));
    std::vector<hkpBroadPhaseHandle> handles(size_t(s.n));
    hkArray<hkpBroadPhaseHandle*> hs;
    hkArray<hkAabb> boxes;
    for (int i = 0; i < s.n; ++i) {
        hs.pushBack(&handles[size_t(i)]);
        boxes.pushBack(s.frame(0)[i]);
    }
    for (auto _ : state) {
        hkp3AxisSweep* bp = makeSweep();
        hkArray<hkpBroadPhasePair> pairs;
        bp->addObjectBatch(hs, boxes, pairs);
        benchmark::DoNotOptimize(pairs.getSize());
        bp->removeReference();
    }
}
BENCHMARK(BM_InsertBatch)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_InsertSingle(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    std::vector<hkpBroadPhaseHandle> handles(size_t(s.n));
    for (auto _ : state) {
        hkp3AxisSweep* bp = makeSweep();
        hkArray<hkpBroadPhasePair> pairs;
        for (int i = 0; i < s.n; ++i) {
            bp->addObject(&handles[size_t(i)], s.frame(0)[i], pairs);
        }
        benchmark::DoNotOptimize(pairs.getSize());
        bp->removeReference();
    }
}
BENCHMARK(BM_InsertSingle)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Removing one object and adding it back, 1,000 times: each is a scan of the x axis from the
// nearest marker (the second argument is the number of markers wanted) and a position fix-up.
void BM_RemoveAndAddSingle(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s, int(state.range(1)));
    hkArray<hkpBroadPhasePair> pairs;
    int next = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) {
            const int i = next;
            next = (next + 7919) % s.n;
            pairs.clear();
            ours.bp->removeObject(ours.ptrs[size_t(i)], pairs);
            ours.bp->addObject(ours.ptrs[size_t(i)], s.frame(0)[i], pairs);
        }
        benchmark::DoNotOptimize(pairs.getSize());
    }
}
BENCHMARK(BM_RemoveAndAddSingle)
    ->Args({2000, 0})
    ->Args({2000, 15})
    ->Args({8000, 0})
    ->Args({8000, 15})
    ->Unit(benchmark::kMicrosecond);

// 1,000 box queries (boxes of the scene) and 1,000 stored-object overlap queries.
void BM_Queries(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s, int(state.range(1)));
    hkArray<hkpBroadPhasePair> pairs;
    int64_t found = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) {
            const int i = int((int64_t(k) * 7919) % s.n);
            pairs.clear();
            ours.bp->queryAabb(s.frame(kFrames / 2)[i], pairs);
            ours.bp->queryObjectOverlaps(ours.ptrs[size_t(i)], pairs);
            found += pairs.getSize();
        }
    }
    state.counters["found/query"] = benchmark::Counter(double(found) / double(state.iterations()) / 2000.0);
}
BENCHMARK(BM_Queries)
    ->Args({2000, 0})
    ->Args({2000, 15})
    ->Args({8000, 0})
    ->Args({8000, 15})
    ->Unit(benchmark::kMicrosecond);

// A world shift there and back that clamps no object (the common case: the origin follows the
// player well inside the world box).
void BM_ShiftWorld(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s);
    hkArray<uintptr_t> clamped;
    hkArray<hkpBroadPhasePair> piled;
    hkVector4 effective;
    const hkVector4 there(10, -5, 3, 0), back(-10, 5, -3, 0);
    for (auto _ : state) {
        ours.bp->shiftWorld(there, effective, clamped, piled);
        ours.bp->shiftWorld(back, effective, clamped, piled);
        benchmark::DoNotOptimize(clamped.getSize() + piled.getSize());
    }
}
BENCHMARK(BM_ShiftWorld)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

struct CountingCollector : hkpBroadPhaseCastCollector {
    int64_t hits = 0;
    float addHandle(const hkpBroadPhaseHandle*, int) override
    {
        ++hits;
        return 1.0f;
    }
};

struct Rays {
    std::vector<hkVector4> from, to;
    explicit Rays(const Scene& s)
    {
        Rng rng(kSeed);
        rng.s = 0xCAFEBABEu;
        const float span = 6.0f * std::cbrt(float(s.n));
        for (int i = 0; i < 10000; ++i) {
            hkVector4 a(rng.range(-span, span), rng.range(-span, span), rng.range(-span, span), 0);
            hkVector4 d(rng.range(-30, 30), rng.range(-30, 30), rng.range(-30, 30), 0);
            hkVector4 b;
            b.setAdd4(a, d);
            from.push_back(a);
            to.push_back(b);
        }
    }
};

void BM_RayCast10000(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s);
    Rays rays(s);
    CountingCollector col;
    for (auto _ : state) {
        // As in a world, the broadphase changes between frames of casts (here to the same
        // boxes): its ray index is rebuilt within the timed casts.
        state.PauseTiming();
        ours.update(s, 0);
        state.ResumeTiming();
        for (int i = 0; i < 10000; ++i) {
            hkpBroadPhase::hkpCastRayInput in;
            in.m_from = rays.from[size_t(i)];
            in.m_toBase = &rays.to[size_t(i)];
            ours.bp->castRay(in, &col, 0);
        }
    }
    state.counters["hits/ray"] = benchmark::Counter(double(col.hits) / double(state.iterations()) / 10000.0);
}
BENCHMARK(BM_RayCast10000)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Bullet's axis sweep over the scene's first frame; `accelerator` keeps its ray accelerator (the
// default), otherwise it is disabled through the constructor.
struct Peer {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btAxisSweep3 sweep;
    std::vector<btBroadphaseProxy*> proxies;
    Peer(const Scene& s, bool accelerator, bool filled = true)
        : sweep(btVector3(-kWorld, -kWorld, -kWorld), btVector3(kWorld, kWorld, kWorld), 16384, nullptr,
                !accelerator)
    {
        if (filled) {
            insert(s);
        }
    }
    // One proxy per box, one by one: Bullet has no batch insertion.
    void insert(const Scene& s)
    {
        for (int i = 0; i < s.n; ++i) {
            const hkAabb& b = s.frame(0)[i];
            proxies.push_back(sweep.createProxy(btVector3(b.m_min.v[0], b.m_min.v[1], b.m_min.v[2]),
                                                btVector3(b.m_max.v[0], b.m_max.v[1], b.m_max.v[2]), 0, nullptr, 1,
                                                -1, &dispatcher));
        }
    }
    void update(const Scene& s, int64_t step)
    {
        const hkAabb* boxes = s.frame(step);
        for (int i = 0; i < s.n; ++i) {
            const hkAabb& b = boxes[i];
            sweep.setAabb(proxies[size_t(i)], btVector3(b.m_min.v[0], b.m_min.v[1], b.m_min.v[2]),
                          btVector3(b.m_max.v[0], b.m_max.v[1], b.m_max.v[2]), &dispatcher);
        }
    }
};

struct PeerRayCallback : btBroadphaseRayCallback {
    int64_t hits = 0;
    bool process(const btBroadphaseProxy*) override
    {
        ++hits;
        return true;
    }
};

using Clock = std::chrono::steady_clock;

// Whether two sides' counts of the same pairs or hits agree: both non-zero and within 5% (at
// least 8) of each other, as Bullet quantises the boxes to 16 bits an axis and ours to 31, so
// boxes that nearly touch may count on one side alone.
bool countsAgree(int64_t a, int64_t b)
{
    const int64_t most = std::max(a, b);
    return a > 0 && b > 0 && most - std::min(a, b) <= std::max<int64_t>(8, most / 20);
}

double secondsSince(Clock::time_point& t)
{
    const Clock::time_point now = Clock::now();
    const double s = std::chrono::duration<double>(now - t).count();
    t = now;
    return s;
}

// Ours and Bullet's axis sweep with and without its ray accelerator on the same walk in
// alternation; the counters give each one's microseconds per update.
void BM_UpdateVersusBullet(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s);
    Peer accel(s, true), plain(s, false);
    double oursSeconds = 0, accelSeconds = 0, plainSeconds = 0;
    int64_t step = 1;
    for (auto _ : state) {
        Clock::time_point t = Clock::now();
        ours.update(s, step);
        oursSeconds += secondsSince(t);
        accel.update(s, step);
        accelSeconds += secondsSince(t);
        plain.update(s, step);
        plainSeconds += secondsSince(t);
        ++step;
    }
    // After the same walk all three must hold the same overlapping pairs: ours by the pairs it
    // reported gained and lost since the batch, Bullet's by its pair caches. A side that let the
    // boxes' pairs go (a filter, an update it skipped) would time other work.
    const int64_t accelPairs = accel.sweep.getOverlappingPairCache()->getNumOverlappingPairs();
    const int64_t plainPairs = plain.sweep.getOverlappingPairCache()->getNumOverlappingPairs();
    state.counters["ours_pairs"] = benchmark::Counter(double(ours.live));
    state.counters["bullet_pairs"] = benchmark::Counter(double(accelPairs));
    state.counters["bullet_noaccel_pairs"] = benchmark::Counter(double(plainPairs));
    if (!countsAgree(ours.live, accelPairs) || !countsAgree(ours.live, plainPairs)) {
        state.SkipWithError("ours and Bullet hold different pairs after the same walk");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(accelSeconds * 1e6 / n);
    state.counters["bullet_noaccel_us"] = benchmark::Counter(plainSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(accelSeconds / oursSeconds);
    state.counters["bullet_noaccel/ours"] = benchmark::Counter(plainSeconds / oursSeconds);
}
BENCHMARK(BM_UpdateVersusBullet)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// Filling an empty broadphase with the scene's boxes: ours in one batch, Bullet's one by one (it
// has no batch insertion), with and without its accelerator. Creating and destroying the
// broadphases is not timed.
void BM_InsertBatchVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    const Scene& s = scene(int(state.range(0)));
    std::vector<hkpBroadPhaseHandle> handles(size_t(s.n));
    hkArray<hkpBroadPhaseHandle*> hs;
    hkArray<hkAabb> boxes;
    for (int i = 0; i < s.n; ++i) {
        hs.pushBack(&handles[size_t(i)]);
        boxes.pushBack(s.frame(0)[i]);
    }
    double oursSeconds = 0, accelSeconds = 0, plainSeconds = 0;
    int64_t oursPairs = 0, accelPairs = 0, plainPairs = 0;
    for (auto _ : state) {
        hkp3AxisSweep* bp = makeSweep();
        hkArray<hkpBroadPhasePair> pairs;
        Clock::time_point t = Clock::now();
        bp->addObjectBatch(hs, boxes, pairs);
        oursSeconds += secondsSince(t);
        benchmark::DoNotOptimize(pairs.getSize());
        oursPairs = pairs.getSize();
        bp->removeReference();
        for (bool accelerator : {true, false}) {
            Peer peer(s, accelerator, false);
            t = Clock::now();
            peer.insert(s);
            (accelerator ? accelSeconds : plainSeconds) += secondsSince(t);
            (accelerator ? accelPairs : plainPairs) = peer.sweep.getOverlappingPairCache()->getNumOverlappingPairs();
        }
    }
    // Every side must have found the same boxes' pairs while filling.
    state.counters["ours_pairs"] = benchmark::Counter(double(oursPairs));
    state.counters["bullet_pairs"] = benchmark::Counter(double(accelPairs));
    state.counters["bullet_noaccel_pairs"] = benchmark::Counter(double(plainPairs));
    if (!countsAgree(oursPairs, accelPairs) || !countsAgree(oursPairs, plainPairs)) {
        state.SkipWithError("ours and Bullet found different pairs while filling");
        return;
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(accelSeconds * 1e6 / n);
    state.counters["bullet_noaccel_us"] = benchmark::Counter(plainSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(accelSeconds / oursSeconds);
    state.counters["bullet_noaccel/ours"] = benchmark::Counter(plainSeconds / oursSeconds);
}
BENCHMARK(BM_InsertBatchVersusBullet)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// 10,000 rays through ours and through Bullet's axis sweep with its ray accelerator, whose ray
// test walks the accelerator's tree. (Without the accelerator Bullet's ray test hands every
// stored object to the callback, leaving the culling to it, so that peer is not shown.)
void BM_RayCast10000VersusBullet(benchmark::State& state)
{
    const Scene& s = scene(int(state.range(0)));
    Ours ours(s);
    Peer peer(s, true);
    Rays rays(s);
    CountingCollector col;
    PeerRayCallback cb;
    double oursSeconds = 0, peerSeconds = 0;
    for (auto _ : state) {
        ours.update(s, 0); // a change between frames of casts, as in BM_RayCast10000
        Clock::time_point t = Clock::now();
        for (int i = 0; i < 10000; ++i) {
            hkpBroadPhase::hkpCastRayInput in;
            in.m_from = rays.from[size_t(i)];
            in.m_toBase = &rays.to[size_t(i)];
            ours.bp->castRay(in, &col, 0);
        }
        oursSeconds += secondsSince(t);
        for (int i = 0; i < 10000; ++i) {
            const hkVector4& a = rays.from[size_t(i)];
            const hkVector4& b = rays.to[size_t(i)];
            const btVector3 from(a.v[0], a.v[1], a.v[2]), to(b.v[0], b.v[1], b.v[2]);
            btVector3 dir = (to - from).normalized();
            cb.m_rayDirectionInverse.setValue(dir.x() == 0 ? btScalar(1e30) : 1 / dir.x(),
                                              dir.y() == 0 ? btScalar(1e30) : 1 / dir.y(),
                                              dir.z() == 0 ? btScalar(1e30) : 1 / dir.z());
            cb.m_signs[0] = cb.m_rayDirectionInverse[0] < 0;
            cb.m_signs[1] = cb.m_rayDirectionInverse[1] < 0;
            cb.m_signs[2] = cb.m_rayDirectionInverse[2] < 0;
            cb.m_lambda_max = dir.dot(to - from);
            peer.sweep.rayTest(from, to, cb);
        }
        peerSeconds += secondsSince(t);
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_hits/ray"] = benchmark::Counter(double(col.hits) / n / 10000.0);
    state.counters["bullet_hits/ray"] = benchmark::Counter(double(cb.hits) / n / 10000.0);
    if (!countsAgree(col.hits, cb.hits)) {
        state.SkipWithError("ours and Bullet hit different boxes with the same rays");
        return;
    }
}
BENCHMARK(BM_RayCast10000VersusBullet)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
