// MOPP queries on a 100,000-triangle grid (224 x 224 cells of gently rolling terrain, two
// triangles a cell): 10,000 box queries (boxes of 1 to 4 cells around points just above the
// surface; the keys of the triangles whose boxes they may touch) and 10,000 closest-hit rays
// (from 10 above to 10 below the surface over up to 16 cells), in microseconds per 10,000. The
// code comes from our MOPP builder. When Bullet is present, its btBvhTriangleMeshShape (quantized
// BVH) over the same triangles answers the same boxes (its node walk reporting each triangle's
// part and index, as ours reports keys) and casts the same rays (its ray walk and triangle
// callback keeping the closest hit); the ratio bullet/ours is printed (above 1: ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/collide/mopp/hkpMoppBoxTree.h"
#include "physics/collide/mopp/hkpMoppLongRayVirtualMachine.h"
#include "physics/collide/mopp/hkpMoppObbVirtualMachine.h"
#include "physics/collide/shape/hkpMeshShape.h"
#include "physics/collide/shape/hkpMoppBvTreeShape.h"
#include "tools/mopp/MoppBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btOptimizedBvh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x13572468u;
constexpr int kCells = 224;
constexpr int kQueries = 10000;

struct Grid {
    std::vector<float> vertices; // x, y, z
    std::vector<int32_t> indices;
    std::vector<hkAabb> boxes;
    std::vector<hkVector4> from, to;
    int numTriangles = 0;

    float height(int x, int z) const
    {
        return 2.0f * std::sin(float(x) * 0.11f) * std::cos(float(z) * 0.07f) + 0.5f * std::sin(float(x + z) * 0.5f);
    }
    Grid()
    {
        for (int z = 0; z <= kCells; ++z) {
            for (int x = 0; x <= kCells; ++x) {
                vertices.insert(vertices.end(), {float(x), height(x, z), float(z)});
            }
        }
        for (int z = 0; z < kCells; ++z) {
            for (int x = 0; x < kCells; ++x) {
                const int a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
                indices.insert(indices.end(), {a, c, b, b, c, d});
            }
        }
        numTriangles = int(indices.size() / 3);
        Rng rng(kSeed);
        for (int i = 0; i < kQueries; ++i) {
            const float x = rng.range(2, kCells - 2), z = rng.range(2, kCells - 2);
            const float h = rng.range(0.5f, 2.0f);
            hkAabb b;
            b.m_min.set(x - h, -3.0f + rng.range(0, 2), z - h);
            b.m_max.set(x + h, b.m_min.v[1] + 2.0f * h, z + h);
            boxes.push_back(b);
            from.emplace_back(x, 10.0f, z);
            to.emplace_back(x + rng.range(-16, 16), -10.0f, z + rng.range(-16, 16));
        }
    }
};

const Grid& grid()
{
    static Grid g;
    return g;
}

struct Ours {
    hkpMeshShape mesh{0.0f, 12};
    hkpMoppCode* code = nullptr;
    hkpMoppBvTreeShape* shape = nullptr;
    explicit Ours(const Grid& g)
    {
        hkpMeshShapeSubpart p;
        p.m_vertexBase = g.vertices.data();
        p.m_vertexStriding = 12;
        p.m_numVertices = int(g.vertices.size() / 3);
        p.m_indexBase = g.indices.data();
        p.m_stridingType = hkpMeshShapeSubpart::INDICES_INT32;
        p.m_indexStriding = 12;
        p.m_numTriangles = g.numTriangles;
        mesh.addSubpart(p);
        code = hkpBuildMoppCode(mesh);
        shape = new hkpMoppBvTreeShape(&mesh, code);
    }
    ~Ours()
    {
        delete shape;
        code->removeReference();
    }
    size_t boxes(const Grid& g) const
    {
        size_t n = 0;
        hkArray<uint32_t> keys;
        for (const hkAabb& b : g.boxes) {
            keys.clear();
            collectKeysInAabbOnce(code, b, keys);
            n += size_t(keys.getSize());
        }
        return n;
    }
    int rays(const Grid& g) const
    {
        int hits = 0;
        hkpShapeRayCastInput in;
        for (int i = 0; i < kQueries; ++i) {
            in.m_from = g.from[size_t(i)];
            in.m_to = g.to[size_t(i)];
            hkpShapeRayCastOutput out;
            hits += shape->castRay(in, out) ? 1 : 0;
        }
        return hits;
    }
};

#if NR_BENCH_WITH_BULLET
struct CountNodes : btNodeOverlapCallback {
    size_t n = 0;
    void processNode(int, int) override { ++n; }
};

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
    btTriangleIndexVertexArray array;
    btBvhTriangleMeshShape shape;
    explicit Peer(const Grid& g)
        : array(g.numTriangles, const_cast<int*>(g.indices.data()), 12, int(g.vertices.size() / 3),
                const_cast<btScalar*>(g.vertices.data()), 12),
          shape(&array, true)
    {
    }
    size_t boxes(const Grid& g)
    {
        CountNodes count;
        for (const hkAabb& b : g.boxes) {
            shape.getOptimizedBvh()->reportAabbOverlappingNodex(
                &count, btVector3(b.m_min.v[0], b.m_min.v[1], b.m_min.v[2]),
                btVector3(b.m_max.v[0], b.m_max.v[1], b.m_max.v[2]));
        }
        return count.n;
    }
    int rays(const Grid& g)
    {
        int hits = 0;
        for (int i = 0; i < kQueries; ++i) {
            const hkVector4& f = g.from[size_t(i)];
            const hkVector4& e = g.to[size_t(i)];
            const btVector3 from(f.v[0], f.v[1], f.v[2]), to(e.v[0], e.v[1], e.v[2]);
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

void BM_MoppBoxQueries10000(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(grid());
    size_t keys = 0;
    for (auto _ : state) {
        keys = ours.boxes(grid());
        benchmark::DoNotOptimize(keys);
    }
    state.counters["keys"] = benchmark::Counter(double(keys));

    state.counters["code_bytes"] = benchmark::Counter(double(ours.code->m_data.getSize()));
    // the box tree decoded from the code, which the box queries walk
    const hkpMoppBoxTree* tree = ours.code->boxTree();
    state.counters["box_tree_bytes"] = benchmark::Counter(tree ? double(tree->memoryBytes()) : 0.0);
}
BENCHMARK(BM_MoppBoxQueries10000)->Unit(benchmark::kMicrosecond);

void BM_MoppRays10000(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(grid());
    int hits = 0;
    for (auto _ : state) {
        hits = ours.rays(grid());
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = benchmark::Counter(double(hits));
}
BENCHMARK(BM_MoppRays10000)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
// Ours and Bullet's in alternation on the same boxes; counters: microseconds per 10,000 queries
// and the keys each reported (ours may report triangles whose boxes only its cells touch).
void BM_MoppBoxQueriesVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(grid());
    Peer peer(grid());
    double oursSeconds = 0, peerSeconds = 0;
    size_t oursKeys = 0, peerKeys = 0;
    for (auto _ : state) {
        Clock::time_point a = Clock::now();
        oursKeys = ours.boxes(grid());
        oursSeconds += secondsSince(a);
        Clock::time_point b = Clock::now();
        peerKeys = peer.boxes(grid());
        peerSeconds += secondsSince(b);
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_keys"] = benchmark::Counter(double(oursKeys));
    state.counters["bullet_keys"] = benchmark::Counter(double(peerKeys));
    // Both trees answer with the triangles their nodes' bounds let through, which are looser on
    // some nodes than on others (ours reports 7% more), so the counts agree within 10% only.
    if (peerKeys == 0 || oursKeys == 0 || (oursKeys > peerKeys ? oursKeys - peerKeys : peerKeys - oursKeys) * 10 >
                                              std::max(oursKeys, peerKeys)) {
        state.SkipWithError("ours and Bullet report very different triangles for the same boxes");
    }
}
BENCHMARK(BM_MoppBoxQueriesVersusBullet)->Unit(benchmark::kMicrosecond);

void BM_MoppRaysVersusBullet(benchmark::State& state)
{
    ensureThreadMemory();
    Ours ours(grid());
    Peer peer(grid());
    double oursSeconds = 0, peerSeconds = 0;
    int oursHits = 0, peerHits = 0;
    for (auto _ : state) {
        Clock::time_point a = Clock::now();
        oursHits = ours.rays(grid());
        oursSeconds += secondsSince(a);
        Clock::time_point b = Clock::now();
        peerHits = peer.rays(grid());
        peerSeconds += secondsSince(b);
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["ours_hits"] = benchmark::Counter(double(oursHits));
    state.counters["bullet_hits"] = benchmark::Counter(double(peerHits));
    // The same closest-hit rays on the same triangles: both sides must hit with the same rays.
    if (oursHits == 0 || oursHits != peerHits) {
        state.SkipWithError("ours and Bullet hit with different rays");
    }
}
BENCHMARK(BM_MoppRaysVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
