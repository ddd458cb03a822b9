// Ray casts against a sampled height field: 10,000 closest-hit rays on a 256 x 256 grid of
// rolling terrain (microseconds per 10,000 rays). Rays run from 20 above the terrain's top to
// 20 below its bottom over up to 16 cells horizontally, so every ray crosses the surface. When
// Bullet is present, its btHeightfieldTerrainShape casts the same rays on the same heights in
// the same program (its grid walk, a triangle callback keeping the closest hit) and the ratio is
// reported (bullet_us / ours_us: above 1 means ours is faster). Bullet centres its grid on its
// box, so its rays are shifted by the same offset; its cell diagonals may run the other way,
// which changes which triangles are hit but not the work per cell.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x2468ACE1u;

constexpr int kRes = 256;
constexpr int kRays = 10000;

struct Terrain {
    std::vector<float> heights;
    float lo = 1e30f, hi = -1e30f;
    std::vector<hkVector4> from, to;
    Terrain() : heights(size_t(kRes) * kRes)
    {
        for (int z = 0; z < kRes; ++z) {
            for (int x = 0; x < kRes; ++x) {
                const float h = 4.0f * std::sin(float(x) * 0.07f) * std::cos(float(z) * 0.05f) +
                                1.5f * std::sin(float(x + 2 * z) * 0.31f) + 6.0f;
                heights[size_t(x) + size_t(kRes) * size_t(z)] = h;
                lo = h < lo ? h : lo;
                hi = h > hi ? h : hi;
            }
        }
        Rng rng(kSeed);
        for (int i = 0; i < kRays; ++i) {
            const float x = rng.range(1, kRes - 2), z = rng.range(1, kRes - 2);
            float ex = x + rng.range(-16, 16), ez = z + rng.range(-16, 16);
            ex = ex < 0 ? 0 : (ex > kRes - 1 ? kRes - 1 : ex);
            ez = ez < 0 ? 0 : (ez > kRes - 1 ? kRes - 1 : ez);
            from.emplace_back(x, hi + 20, z);
            to.emplace_back(ex, lo - 20, ez);
        }
    }
};

const Terrain& terrain()
{
    static Terrain t;
    return t;
}

struct Ours {
    hkpStorageSampledHeightFieldShape shape;
    explicit Ours(const Terrain& t) : shape(cinfo(), t.heights.data(), int(t.heights.size())) {}
    static hkpSampledHeightFieldBaseCinfo cinfo()
    {
        hkpSampledHeightFieldBaseCinfo ci;
        ci.m_xRes = kRes;
        ci.m_zRes = kRes;
        return ci;
    }
    int castAll(const Terrain& t) const
    {
        int hits = 0;
        hkpShapeRayCastInput in;
        for (int i = 0; i < kRays; ++i) {
            in.m_from = t.from[size_t(i)];
            in.m_to = t.to[size_t(i)];
            hkpShapeRayCastOutput out;
            hits += shape.castRay(in, out) ? 1 : 0;
        }
        return hits;
    }
};

#if NR_BENCH_WITH_BULLET
class ClosestTriangle : public btTriangleRaycastCallback {
public:
    ClosestTriangle(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to) {}
    btScalar reportHit(const btVector3&, btScalar hitFraction, int, int) override
    {
        m_hit = true;
        return hitFraction;
    }
    bool m_hit = false;
};

struct Peer {
    btHeightfieldTerrainShape shape;
    btVector3 offset;
    explicit Peer(const Terrain& t)
        : shape(kRes, kRes, t.heights.data(), t.lo, t.hi, 1, false),
          offset(-(kRes - 1) * 0.5f, -(t.lo + t.hi) * 0.5f, -(kRes - 1) * 0.5f)
    {
    }
    int castAll(const Terrain& t) const
    {
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            const hkVector4& f = t.from[size_t(i)];
            const hkVector4& e = t.to[size_t(i)];
            const btVector3 from = btVector3(f.v[0], f.v[1], f.v[2]) + offset;
            const btVector3 to = btVector3(e.v[0], e.v[1], e.v[2]) + offset;
            ClosestTriangle cb(from, to);
            shape.performRaycast(&cb, from, to);
            hits += cb.m_hit ? 1 : 0;
        }
        return hits;
    }
};
#endif

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t)
{
    return std::chrono::duration<double>(Clock::now() - t).count();
}

void BM_HeightFieldRays10000(benchmark::State& state)
{
    ensureThreadMemory();
    const Terrain& t = terrain();
    Ours ours(t);
    int hits = 0;
    for (auto _ : state) {
        hits = ours.castAll(t);
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = benchmark::Counter(double(hits));
}
BENCHMARK(BM_HeightFieldRays10000)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Ours and Bullet's on the same rays in alternation; the counters give each one's microseconds
// per 10,000 rays and how many rays each found a hit for.
void BM_HeightFieldRays10000VersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    const Terrain& t = terrain();
    Ours ours(t);
    Peer peer(t);
    double oursSeconds = 0, peerSeconds = 0;
    int oursHits = 0, peerHits = 0;
    for (auto _ : state) {
        Clock::time_point a = Clock::now();
        oursHits = ours.castAll(t);
        oursSeconds += secondsSince(a);
        Clock::time_point b = Clock::now();
        peerHits = peer.castAll(t);
        peerSeconds += secondsSince(b);
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_hits"] = benchmark::Counter(double(oursHits));
    state.counters["bullet_hits"] = benchmark::Counter(double(peerHits));
    // The same rays into the same heights: both sides must hit with every ray that hits.
    if (oursHits == 0 || oursHits != peerHits) {
        state.SkipWithError("ours and Bullet hit with different rays");
    }
}
BENCHMARK(BM_HeightFieldRays10000VersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
