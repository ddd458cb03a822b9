// Ground probes of rolling wheels on a track: a 100,352-triangle grid of rolling terrain (224 x 224
// cells of 1 m, two triangles a cell) under a MOPP, made a static world body of the game's physics
// world. 2,500 cars of four wheels roll 5 cm along their headings per step; a step is 10,000 probes.
// Ours answers each probe two ways: a WWorldPos per wheel (the cached ground face, cast again only
// when the wheel leaves it: a rolling wheel casts about one step in ten) and WWorldRay::
// GroundHeightBelow (a 750 m ray straight down every time). When Bullet is present its
// btCollisionWorld::rayTest casts the same 750 m rays at a btBvhTriangleMeshShape over the same
// triangles with a closest-hit callback, in the same program, in alternation. Counters:
// microseconds per step each side, the ratio bullet/ours (above 1: ours is faster), the probes
// that found ground and, for the cached faces, the casts made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/physics/BulletMeshWorld.h"
#include "bench/physics/PhysicsBenchSupport.h"
#include "game/physics/hkSKDPhysicsWorld.h"
#include "game/physics/hkSKDWorldFixedBody.h"
#include "game/world/public/WWorldRay.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "tools/mopp/MoppBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using physics_bench::Rng;
constexpr int kCells = 224;
constexpr int kWheels = 10000;
constexpr float kStep = 0.05f;

float Height(float x, float z) { return 2.0f * std::sin(x * 0.11f) * std::cos(z * 0.07f) + 0.5f * std::sin((x + z) * 0.5f); }

struct Track {
    std::vector<float> vertices; // x, y, z
    std::vector<int32_t> indices;
    int numTriangles = 0;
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
    }
};

const Track& track()
{
    static Track t;
    return t;
}

// The wheels: four per car around its centre, all rolling along the car's heading.
struct Wheels {
    std::vector<bVector3> position;
    std::vector<bVector3> heading;
    Wheels()
    {
        Rng rng(0x5EED47u);
        for (int car = 0; car < kWheels / 4; ++car) {
            const float cx = rng.range(8, kCells - 8), cz = rng.range(8, kCells - 8), angle = rng.range(0, 6.2831853f);
            const bVector3 h{std::cos(angle) * kStep, 0, std::sin(angle) * kStep};
            for (int wheel = 0; wheel < 4; ++wheel) {
                const float x = cx + ((wheel & 1) != 0 ? 0.8f : -0.8f), z = cz + ((wheel & 2) != 0 ? -1.3f : 1.3f);
                position.push_back(bVector3{x, Height(x, z) + 0.3f, z});
                heading.push_back(h);
            }
        }
    }
    // One step of rolling; a wheel that reaches the edge turns back.
    void Roll()
    {
        for (size_t i = 0; i < position.size(); ++i) {
            bVector3& p = position[i];
            p = p + heading[i];
            if (p.x < 2 || p.x > kCells - 2 || p.z < 2 || p.z > kCells - 2) {
                heading[i] = heading[i] * -1.0f;
                p = p + heading[i];
            }
            p.y = Height(p.x, p.z) + 0.3f;
        }
    }
};

struct Ours {
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    hkpMoppBvTreeShape* shape = nullptr;
    CARP_RudarCollisionShape record{};
    int instance = 0;
    Wheels wheels;
    std::vector<WWorldPos> faces;

    Ours() : faces(kWheels, WWorldPos(0.025f))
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
    }
    // Every wheel's cached face; returns the probes with ground, counting the casts made.
    int CachedFaces(int* casts)
    {
        int found = 0;
        for (size_t i = 0; i < faces.size(); ++i) {
            *casts += faces[i].UpdateFace(wheels.position[i], true) ? 1 : 0;
            found += faces[i].FaceValid() ? 1 : 0;
        }
        return found;
    }
    int GroundBelow()
    {
        int found = 0;
        float height;
        for (const bVector3& p : wheels.position)
            found += WWorldRay::GroundHeightBelow(p, &height, nullptr) ? 1 : 0;
        return found;
    }
};

Ours& ours()
{
    static Ours o;
    return o;
}

void BM_WheelProbesCachedFaces(benchmark::State& state)
{
    Ours& o = ours();
    int found = 0, casts = 0;
    for (auto _ : state) {
        o.wheels.Roll();
        found = o.CachedFaces(&casts);
    }
    state.counters["found"] = found;
    state.counters["casts_per_step"] = double(casts) / double(state.iterations());
}
BENCHMARK(BM_WheelProbesCachedFaces)->Unit(benchmark::kMicrosecond);

void BM_WheelProbesGroundHeightBelow(benchmark::State& state)
{
    Ours& o = ours();
    int found = 0;
    for (auto _ : state) {
        o.wheels.Roll();
        found = o.GroundBelow();
    }
    state.counters["found"] = found;
}
BENCHMARK(BM_WheelProbesGroundHeightBelow)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
struct Peer : physics_bench::BulletMeshWorld {
    Peer()
        : BulletMeshWorld(track().numTriangles, track().indices.data(), int(track().vertices.size() / 3),
                          track().vertices.data())
    {
    }
    int Probes(const Wheels& wheels)
    {
        int found = 0;
        for (const bVector3& p : wheels.position) {
            const btVector3 from(p.x, p.y, p.z), to(p.x, p.y - 750.0f, p.z);
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            world.rayTest(from, to, cb);
            found += cb.hasHit() ? 1 : 0;
        }
        return found;
    }
};

using Clock = std::chrono::steady_clock;

template <class Probe>
void VersusBullet(benchmark::State& state, Probe probe)
{
    static Peer peer;
    Ours& o = ours(); // both scenes are built before the clock starts
    double oursSeconds = 0, peerSeconds = 0;
    int oursFound = 0, peerFound = 0;
    for (auto _ : state) {
        o.wheels.Roll();
        const Clock::time_point a = Clock::now();
        oursFound = probe(o);
        const Clock::time_point b = Clock::now();
        peerFound = peer.Probes(o.wheels);
        const Clock::time_point c = Clock::now();
        oursSeconds += std::chrono::duration<double>(b - a).count();
        peerSeconds += std::chrono::duration<double>(c - b).count();
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_found"] = oursFound;
    state.counters["bullet_found"] = peerFound;
    // The same probes over the same track: both sides must find the ground under every probe
    // that has it.
    if (oursFound == 0 || oursFound != peerFound) {
        state.SkipWithError("ours and Bullet found the ground under different probes");
    }
}

void BM_WheelProbesCachedFacesVersusBullet(benchmark::State& state)
{
    int casts = 0;
    VersusBullet(state, [&](Ours& o) { return o.CachedFaces(&casts); });
    state.counters["casts_per_step"] = double(casts) / double(state.iterations());
}
BENCHMARK(BM_WheelProbesCachedFacesVersusBullet)->Unit(benchmark::kMicrosecond);

void BM_WheelProbesGroundHeightBelowVersusBullet(benchmark::State& state)
{
    VersusBullet(state, [](Ours& o) { return o.GroundBelow(); });
}
BENCHMARK(BM_WheelProbesGroundHeightBelowVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
