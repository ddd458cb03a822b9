// Wheel rays on a track: a 100,000-triangle grid of rolling terrain (224 x 224 cells, two
// triangles a cell) under a MOPP, made a static world body of the game's physics world ("SKD").
// 10,000 wheel rays (2,500 cars of four wheels, each ray from 1 m above the surface to 1.5 m below)
// are cast two ways: through a collider phantom that keeps the track collidable
// (CastRayAgainstOverlaps into the game's 16-hit collector), and as hkSKDLongRay casts into the
// world (broadphase, filter, the same collector). When Bullet is present, btCollisionWorld::rayTest
// casts the same rays at a btBvhTriangleMeshShape over the same triangles with an all-hits callback
// (our collector keeps every hit too) in the same program, in alternation. Counters: microseconds
// per 10,000 rays each side, the ratio bullet/ours (above 1: ours is faster) and the hit counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/physics/BulletMeshWorld.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "game/physics/hkSKDCollidableManager.h"
#include "game/physics/hkSKDPhantoms.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/physics/hkSKDRay.h"
#include "game/physics/hkSKDWorldFixedBody.h"
#include "physics/collide/filter/hkpCollisionFilter.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "tools/mopp/MoppBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using physics_bench::Rng;
constexpr int kCells = 224;
constexpr int kRays = 10000;
// The static world's ground word, and a ray word the game's filter lets meet it.
constexpr uint32_t kGroundWord = hkSKDWorldFixedBody::kGroundFilterInfo;

struct Track {
    std::vector<float> vertices; // x, y, z
    std::vector<int32_t> indices;
    std::vector<hkVector4> from, to;
    int numTriangles = 0;

    static float Height(float x, float z)
    {
        return 2.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.5f * std::sin((x + z) * 0.5f);
    }
    Track()
    {
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x)
                vertices.insert(vertices.end(), {float(x), Height(float(x), float(z)), float(z)});
        for (int z = 0; z < kCells; ++z) {
            for (int x = 0; x < kCells; ++x) {
                const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        numTriangles = int(indices.size() / 3);
        Rng rng(0x5EED40u);
        for (int car = 0; car < kRays / 4; ++car) {
            const float cx = rng.range(4, kCells - 4), cz = rng.range(4, kCells - 4);
            for (int wheel = 0; wheel < 4; ++wheel) {
                const float x = cx + ((wheel & 1) != 0 ? 0.8f : -0.8f);
                const float z = cz + ((wheel & 2) != 0 ? -1.3f : 1.3f);
                const float h = Height(x, z);
                from.emplace_back(x, h + 1.0f, z);
                to.emplace_back(x, h - 1.5f, z);
            }
        }
    }
};

const Track& track()
{
    static Track t;
    return t;
}

uint32_t RayWord()
{
    for (uint32_t layer = 0; layer < 64; ++layer)
        if (hkSKDCollidableManager::IsCollisionEnabled(layer, kGroundWord))
            return layer;
    return 0;
}

struct Ours {
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    hkpMoppBvTreeShape* shape = nullptr;
    CARP_RudarCollisionShape record{};
    int instance = 0;
    hkSKDColliderPhantom* phantom = nullptr;
    uint32_t rayWord = RayWord();

    Ours()
    {
        InitPhysicsSystem();
        CreatePhysicsWorld();
        const Track& t = track();
        hkpMeshShapeSubpart p;
        p.m_vertexBase = t.vertices.data();
        p.m_vertexStriding = 12;
        p.m_numVertices = int(t.vertices.size() / 3);
        p.m_indexBase = t.indices.data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = t.numTriangles;
        mesh.addSubpart(p);
        code = hkpBuildMoppCode(mesh);
        shape = new hkpMoppBvTreeShape(&mesh, code);
        record.pShape = shape;
        record.shapeType = 1; // ground
        WorldCollisionPlacement placement;
        placement.object = &instance;
        placement.record = &record;
        placement.section = 1;
        placement.transform = bMatrix4{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        AddWorldCollisionInstance(placement, true);
        const hkAabb area{hkVector4(-10, -50, -10), hkVector4(kCells + 10, 50, kCells + 10)};
        phantom = hkCreateObject<hkSKDColliderPhantom>(area, nullptr, hkSKDColliderPhantom::kAcceptWorld, rayWord);
        GetPhysicsWorld()->AddPhantom(phantom);
    }
    // Every wheel ray through the phantom's collidables; the hits recorded.
    int PhantomRays() const
    {
        const Track& t = track();
        hkSKDLongRay ray(rayWord, 0, hkSKDRayHitCollector::kFrontFaces);
        hkSKDRayHitCollector collector(hkSKDRayHitCollector::kFrontFaces);
        collector.SetCastingRay(&ray);
        int hits = 0;
        hkpWorldRayCastInput input;
        input.m_filterInfo = rayWord;
        for (int i = 0; i < kRays; ++i) {
            ray.SetSegment(t.from[size_t(i)], t.to[size_t(i)]);
            collector.ResetHits();
            input.m_from = t.from[size_t(i)];
            input.m_to = t.to[size_t(i)];
            CastRayAgainstOverlaps(*phantom, input, collector);
            hits += collector.GetHitCount();
        }
        return hits;
    }
    // Every wheel ray as a long ray into the world.
    int LongRays() const
    {
        const Track& t = track();
        hkSKDLongRay ray(rayWord, 0, hkSKDRayHitCollector::kFrontFaces);
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            ray.SetSegment(t.from[size_t(i)], t.to[size_t(i)]);
            ray.CastInWorld(GetPhysicsWorld());
            hits += ray.GetCollector()->GetHitCount();
        }
        return hits;
    }
};

Ours& ours()
{
    static Ours o;
    return o;
}

void BM_WheelRaysThroughPhantom(benchmark::State& state)
{
    Ours& o = ours();
    int hits = 0;
    for (auto _ : state) {
        hits = o.PhantomRays();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.counters["collected"] = o.phantom->GetOverlaps().getSize();
}
BENCHMARK(BM_WheelRaysThroughPhantom)->Unit(benchmark::kMicrosecond);

void BM_WheelRaysAsLongRays(benchmark::State& state)
{
    Ours& o = ours();
    int hits = 0;
    for (auto _ : state) {
        hits = o.LongRays();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_WheelRaysAsLongRays)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
struct Peer : physics_bench::BulletMeshWorld {
    Peer()
        : BulletMeshWorld(track().numTriangles, track().indices.data(), int(track().vertices.size() / 3),
                          track().vertices.data())
    {
    }
    int Rays()
    {
        const Track& t = track();
        int hits = 0;
        for (int i = 0; i < kRays; ++i) {
            const hkVector4& f = t.from[size_t(i)];
            const hkVector4& e = t.to[size_t(i)];
            const btVector3 from(f.v[0], f.v[1], f.v[2]), to(e.v[0], e.v[1], e.v[2]);
            btCollisionWorld::AllHitsRayResultCallback cb(from, to);
            world.rayTest(from, to, cb);
            hits += cb.m_hitFractions.size();
        }
        return hits;
    }
};

using Clock = std::chrono::steady_clock;

template <class Cast>
void VersusBullet(benchmark::State& state, Cast cast)
{
    static Peer peer;
    ours(); // both scenes are built before the clock starts
    double oursSeconds = 0, peerSeconds = 0;
    int oursHits = 0, peerHits = 0;
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        oursHits = cast();
        const Clock::time_point b = Clock::now();
        peerHits = peer.Rays();
        const Clock::time_point c = Clock::now();
        oursSeconds += std::chrono::duration<double>(b - a).count();
        peerSeconds += std::chrono::duration<double>(c - b).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_hits"] = oursHits;
    state.counters["bullet_hits"] = peerHits;
    // Both sides collect every triangle each ray crosses: the same rays on the same track give
    // the same hits.
    if (oursHits == 0 || oursHits != peerHits) {
        state.SkipWithError("ours and Bullet collected different hits");
    }
}

void BM_WheelRaysThroughPhantomVersusBullet(benchmark::State& state)
{
    VersusBullet(state, [] { return ours().PhantomRays(); });
}
BENCHMARK(BM_WheelRaysThroughPhantomVersusBullet)->Unit(benchmark::kMicrosecond);

void BM_WheelRaysAsLongRaysVersusBullet(benchmark::State& state)
{
    VersusBullet(state, [] { return ours().LongRays(); });
}
BENCHMARK(BM_WheelRaysAsLongRaysVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
