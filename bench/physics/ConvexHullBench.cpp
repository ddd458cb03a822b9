// Convex hulls of random points and support queries on convex vertices. Hull building: 1,000
// and 10,000 points uniform in a ball (vertices, triangles and planes of the hull), and a cone:
// an apex over 200 points on one circle (a flat rim, whose merges meet ties they cannot tell
// apart). Support:
// 1,024 random directions against 8 to 1,024 vertices on a sphere, one query each. When Bullet
// is present, btConvexHullComputer builds the hulls of the same points and btConvexHullShape
// answers the same support queries in the same program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/base/memory/hkFreeListMemory.h"
#include "physics/base/memory/hkMemoryBlockServer.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/collide/shape/hkpConvexVerticesShape.h"
#include "physics/collide/util/hkConvexHullBuilder.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <LinearMath/btConvexHullComputer.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
constexpr uint32_t kSeed = 0x13579BDFu;

// Points in the unit ball, or on the unit sphere.
std::vector<hkVector4> cloud(int n, bool onSphere, uint32_t seed)
{
    Rng r(kSeed);
    r.s ^= seed;
    std::vector<hkVector4> out;
    while (int(out.size()) < n) {
        hkVector4 p(r.range(-1, 1), r.range(-1, 1), r.range(-1, 1));
        const float l = p.length3();
        if (l > 1.0f || l < 0.05f) {
            continue;
        }
        if (onSphere) {
            p.mul4(1.0f / l);
            p.v[3] = 0.0f;
        }
        out.push_back(p);
    }
    return out;
}

// An apex at (0, 0, 5) over `rim` points on the unit circle at z = 0, at random angles.
std::vector<hkVector4> coneCloud(int rim)
{
    Rng r(kSeed);
    std::vector<hkVector4> out;
    out.push_back(hkVector4(0.0f, 0.0f, 5.0f));
    while (int(out.size()) < rim + 1) {
        const float x = r.range(-1, 1);
        const float y = r.range(-1, 1);
        const float l = std::sqrt(x * x + y * y);
        if (l < 0.05f) {
            continue;
        }
        out.push_back(hkVector4(x / l, y / l, 0.0f));
    }
    return out;
}

std::vector<hkVector4> directions()
{
    return cloud(1024, true, 0x55AA);
}

// Builds the hull with its planes of the points in every iteration; the counters give the last
// build's vertices, the builds its checks took and whether it needed the exact rebuild.
void runHullBuilds(benchmark::State& state, const std::vector<hkVector4>& pts)
{
    int vertices = 0;
    for (auto _ : state) {
        hkHullGeometry g;
        hkArray<hkVector4> planes;
        buildConvexHullWithPlanes(hkStridedVertices(&pts[0].v[0], int(pts.size()), 16), g, planes, 1);
        vertices = g.m_vertices.getSize();
        benchmark::DoNotOptimize(planes.begin());
    }
    state.counters["hull_vertices"] = vertices;
    state.counters["builds"] = g_hullBuildRungs;
    state.counters["exact_rebuild"] = g_hullExactRebuild ? 1 : 0;
}

void BM_HullBuild(benchmark::State& state)
{
    ensureThreadMemory();
    runHullBuilds(state, cloud(int(state.range(0)), false, 1));
}
BENCHMARK(BM_HullBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HullBuildCone(benchmark::State& state)
{
    ensureThreadMemory();
    runHullBuilds(state, coneCloud(int(state.range(0))));
}
BENCHMARK(BM_HullBuildCone)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_Support(benchmark::State& state)
{
    ensureThreadMemory();
    const std::vector<hkVector4> pts = cloud(int(state.range(0)), true, 2);
    const std::vector<hkVector4> dirs = directions();
    const hkArray<hkVector4> noPlanes;
    hkpConvexVerticesShape shape(hkStridedVertices(&pts[0].v[0], int(pts.size()), 16), noPlanes, 0.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const hkVector4& d : dirs) {
            hkVector4 s;
            shape.getSupportingVertex(d, s);
            sum += s.v[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dirs.size()));
}
BENCHMARK(BM_Support)->RangeMultiplier(2)->Range(8, 1024);

#if NR_BENCH_WITH_BULLET
// Bullet's hull of the points in every iteration; the last hull's vertex count.
int runBulletHullComputer(benchmark::State& state, const std::vector<hkVector4>& pts)
{
    int vertices = 0;
    for (auto _ : state) {
        btConvexHullComputer hull;
        hull.compute(&pts[0].v[0], 16, int(pts.size()), 0.0f, 0.0f);
        vertices = hull.vertices.size();
        benchmark::DoNotOptimize(hull.faces.size());
    }
    state.counters["hull_vertices"] = vertices;
    return vertices;
}

void BM_BulletHullComputer(benchmark::State& state)
{
    const std::vector<hkVector4> pts = cloud(int(state.range(0)), false, 1);
    const int vertices = runBulletHullComputer(state, pts);
    // Both builders must find (nearly) the same hull of the same points: a few points that lie
    // on a face within rounding may be kept on one side alone (442 against 444 of 10,000).
    ensureThreadMemory();
    hkHullGeometry g;
    hkArray<hkVector4> planes;
    buildConvexHullWithPlanes(hkStridedVertices(&pts[0].v[0], int(pts.size()), 16), g, planes, 1);
    const int ours = g.m_vertices.getSize();
    if (vertices < 4 || std::abs(ours - vertices) * 50 > std::max(ours, vertices)) {
        state.SkipWithError("Bullet's and our hulls of the same points differ");
    }
}
BENCHMARK(BM_BulletHullComputer)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_BulletHullComputerCone(benchmark::State& state)
{
    runBulletHullComputer(state, coneCloud(int(state.range(0))));
}
BENCHMARK(BM_BulletHullComputerCone)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_BulletSupport(benchmark::State& state)
{
    const std::vector<hkVector4> pts = cloud(int(state.range(0)), true, 2);
    const std::vector<hkVector4> dirs = directions();
    btConvexHullShape shape;
    for (const hkVector4& p : pts) {
        shape.addPoint(btVector3(p.v[0], p.v[1], p.v[2]), false);
    }
    shape.recalcLocalAabb();
    shape.setMargin(0.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const hkVector4& d : dirs) {
            const btVector3 s = shape.localGetSupportingVertexWithoutMargin(btVector3(d.v[0], d.v[1], d.v[2]));
            sum += s.x();
        }
        benchmark::DoNotOptimize(sum);
    }
    // Both shapes must reach equally far in every direction (the same point unless two tie).
    ensureThreadMemory();
    const hkArray<hkVector4> noPlanes;
    hkpConvexVerticesShape ours(hkStridedVertices(&pts[0].v[0], int(pts.size()), 16), noPlanes, 0.0f);
    for (const hkVector4& d : dirs) {
        hkVector4 o;
        ours.getSupportingVertex(d, o);
        const btVector3 dir(d.v[0], d.v[1], d.v[2]);
        const btVector3 b = shape.localGetSupportingVertexWithoutMargin(dir);
        if (!(std::fabs(dir.dot(b) - dir.dot(btVector3(o.v[0], o.v[1], o.v[2]))) < 1e-5f)) {
            state.SkipWithError("Bullet's and our supporting vertices differ");
            return;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(dirs.size()));
}
BENCHMARK(BM_BulletSupport)->RangeMultiplier(2)->Range(8, 1024);
#endif

} // namespace

BENCHMARK_MAIN();
