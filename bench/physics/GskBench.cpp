// GSK closest features on 1,000 random hull pairs (twelve points each, random poses): cold
// (the cache started afresh every call), warm (each pair's cache kept from the last call), and
// penetration depth on 1,000 overlapping pairs. When Bullet is present its GJK pair detector
// (with its EPA penetration solver) answers the same pairs in the same program, in alternation:
// a fresh detector per call for the cold and penetrating runs, one detector per pair (keeping its
// cached separating axis) for the warm run. The counters give each side's microseconds per
// 1,000 queries (bullet/ours above 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/physics/PhysicsBenchSupport.h"
#include "physics/agents/convex/hkpGskSolver.h"
#include "physics/base/math/hkQuaternion.h"
#include "physics/collide/shape/hkAabb.h"
#include "physics/collide/shape/hkpConvexShape.h"

#if NR_BENCH_WITH_BULLET
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#endif

namespace {

using physics_bench::ensureThreadMemory;
using physics_bench::Rng;
// Fixed seeds give the same pairs on every run of the program, so timings of two runs compare like
// with like.
constexpr uint32_t kSeed = 0x0C0FFEE5u;
// Both sides loop to this count and index every per-pair vector with it, so a PairSet must hold at
// least this many pairs. It is also the number of queries in one timed iteration.
constexpr int kPairs = 1000;
constexpr int kPoints = 12;
// How far the two sides' distances of one pair may lie apart (both solvers stop at their own
// tolerances, and the penetration depths come from different polytope expansions).
constexpr float kDistanceTolerance = 1e-4f;

// A hull given by its points: support by a linear scan (as Bullet's hull shape does).
class CloudShape : public hkpConvexShape {
public:
    // The points are copied, so writing ids into w below leaves the caller's set unchanged. The
    // list must not be empty, since the support and first-vertex calls read point 0
    // unconditionally.
    explicit CloudShape(const std::vector<hkVector4>& pts) : hkpConvexShape(HK_SHAPE_CONVEX_VERTICES, 0.0f), m_points(pts)
    {
        for (size_t i = 0; i < m_points.size(); ++i) {
            // Each point carries its own index in w, so a supporting vertex handed to the solver
            // can later be named by id and looked up again in convertVertexIdsToVertices.
            m_points[i].v[3] = hkVertexIdToW(uint32_t(i));
        }
    }
    void getAabb(const hkTransform&, float, hkAabb& out) const override
    {
        // A fixed box whatever the pose or tolerance. It encloses every pair here, whose points
        // and offsets stay within a few units of the origin.
        out.m_min.setAll(-1e3f);
        out.m_max.setAll(1e3f);
    }
    bool castRay(const hkpShapeRayCastInput&, hkpShapeRayCastOutput&) const override { return false; }
    int getNumCollisionSpheres() const override { return int(m_points.size()); }
    const hkVector4* getCollisionSpheres(hkVector4* buffer) const override { return buffer; }
    void getFirstVertex(hkVector4& out) const override { out = m_points[0]; }
    // The direction is in the shape's own space, as the points are never transformed here. The
    // copied result keeps its id in w.
    void getSupportingVertex(const hkVector4& d, hkVector4& out) const override
    {
        size_t best = 0;
        float bestDot = m_points[0].dot3(d);
        for (size_t i = 1; i < m_points.size(); ++i) {
            const float p = m_points[i].dot3(d);
            // The strict comparison keeps the lowest index when points tie, so equal directions
            // give the same vertex each time.
            if (p > bestDot) {
                bestDot = p;
                best = i;
            }
        }
        out = m_points[best];
    }
    // Returns the position after the last vertex written, so a caller can append another shape's
    // vertices there: three ids written at out return out + 3. An id beyond the list yields point
    // 0, for example id 12 with twelve points.
    hkVector4* convertVertexIdsToVertices(const uint16_t* ids, int count, hkVector4* out) const override
    {
        for (int i = 0; i < count; ++i) {
            *out++ = m_points[ids[i] < m_points.size() ? ids[i] : 0];
        }
        return out;
    }
    std::vector<hkVector4> m_points;
};

// Parallel vectors: index i in all four describes pair i. Both sides are built from the same set,
// which is what makes their distances comparable.
struct PairSet {
    std::vector<std::vector<hkVector4>> pointsA, pointsB;
    std::vector<hkTransform> ta, tb;
};

// Random axis, angle within about half a turn either way, and a translation of at most spread
// along each axis.
hkTransform randomPose(Rng& rng, float spread)
{
    hkVector4 axis(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1));
    axis.normalize3();
    hkTransform t;
    t.m_rotation.set(hkQuaternion(axis, rng.range(-3.14f, 3.14f)));
    t.m_translation.set(rng.range(-spread, spread), rng.range(-spread, spread), rng.range(-spread, spread), 0);
    return t;
}

// spread: how far apart the pairs' centres may be (small: overlapping pairs).
PairSet makePairs(uint32_t seed, float offset)
{
    Rng rng(seed);
    PairSet s;
    for (int i = 0; i < kPairs; ++i) {
        std::vector<hkVector4> a, b;
        // Points are drawn from a cube of half-width 1, so none lies farther than about 1.73 from
        // its centre. One that falls inside the hull of the others is never a supporting vertex.
        for (int k = 0; k < kPoints; ++k) {
            a.emplace_back(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1));
            b.emplace_back(rng.range(-1, 1), rng.range(-1, 1), rng.range(-1, 1));
        }
        s.pointsA.push_back(a);
        s.pointsB.push_back(b);
        hkTransform ta = randomPose(rng, 0.1f), tb = randomPose(rng, 0.1f);
        // Only A is shifted, along x. The two translations add at most 0.2, so an offset of 3.5
        // puts the centres 3.3 to 3.7 apart in x, and 0.6 puts them 0.4 to 0.8 apart, well within
        // the hulls' reach.
        ta.m_translation.v[0] += offset;
        s.ta.push_back(ta);
        s.tb.push_back(tb);
    }
    return s;
}

// Holds one shape pair, relative pose and cache per index. The caches outlive a run, so warm runs
// depend on the runs before them, while cold runs leave them alone.
struct Ours {
    std::vector<std::unique_ptr<CloudShape>> a, b;
    std::vector<hkTransform> bInA;
    std::vector<hkpGskVertexCache> caches;
    explicit Ours(const PairSet& s)
    {
        for (int i = 0; i < kPairs; ++i) {
            a.push_back(std::make_unique<CloudShape>(s.pointsA[size_t(i)]));
            b.push_back(std::make_unique<CloudShape>(s.pointsB[size_t(i)]));
            hkTransform t;
            // Inverse of A's pose times B's: the solver works in A's space and needs only this one
            // transform per pair. Computing it here keeps it out of the timed runs.
            t.setMulInverseMul(s.ta[size_t(i)], s.tb[size_t(i)]);
            bInA.push_back(t);
            hkpGskVertexCache c;
            c.init(a.back().get(), b.back().get(), t);
            caches.push_back(c);
        }
    }
    // `record`, when given, gets each pair's distance (NaN where the solver gave none).
    float run(bool warm, int defer, std::vector<float>* record = nullptr)
    {
        float sum = 0;
        for (int i = 0; i < kPairs; ++i) {
            hkpGskVertexCache cold;
            // A warm run binds to the stored cache, so the export below updates it in place. A
            // cold run binds to the local one, whose initialisation is part of the measured time.
            hkpGskVertexCache& c = warm ? caches[size_t(i)] : cold;
            if (!warm) {
                c.init(a[size_t(i)].get(), b[size_t(i)].get(), bInA[size_t(i)]);
            }
            hkpGskSolver solver;
            solver.init(c, a[size_t(i)].get(), b[size_t(i)].get(), defer);
            hkVector4 out;
            const bool solved =
                solver.findClosestFeatures(a[size_t(i)].get(), b[size_t(i)].get(), bInA[size_t(i)], out) == 0;
            if (solved) {
                sum += out.v[3];
            }
            if (record != nullptr) {
                // An entry is added even for an unsolved pair, so index i stays pair i when the
                // two sides' records are compared. The vector is appended to, not cleared.
                record->push_back(solved ? out.v[3] : std::nanf(""));
            }
            // Writing back only a changed cache saves the export when the stored features still
            // hold. A cold cache is about to be dropped, so it is not exported.
            if (warm && solver.m_cacheChanged) {
                solver.exportCache(c);
            }
        }
        return sum;
    }
};

const PairSet& separatedPairs()
{
    // Built on the first call and then shared, so repeated calls of the benchmarks reuse one set
    // and the cold and warm runs see the same pairs.
    static PairSet s = makePairs(kSeed, 3.5f);
    return s;
}
const PairSet& overlappingPairs()
{
    static PairSet s = makePairs(kSeed + 1, 0.6f);
    return s;
}

void BM_GskCold(benchmark::State& state)
{
    ensureThreadMemory();
    // Shapes and caches are built before the loop, so their construction is not timed.
    Ours ours(separatedPairs());
    float sum = 0;
    for (auto _ : state) {
        sum += ours.run(false, 1);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kPairs);
}
BENCHMARK(BM_GskCold)->Unit(benchmark::kMicrosecond);

#if NR_BENCH_WITH_BULLET
btTransform toBullet(const hkTransform& t)
{
    const hkRotation& r = t.m_rotation;
    // Bullet's matrix constructor takes its elements row by row. Passing them by column would give
    // the transpose, which for a rotation is its inverse.
    btMatrix3x3 m(r(0, 0), r(0, 1), r(0, 2), r(1, 0), r(1, 1), r(1, 2), r(2, 0), r(2, 1), r(2, 2));
    return btTransform(m, btVector3(t.m_translation.v[0], t.m_translation.v[1], t.m_translation.v[2]));
}

// The detectors keep raw pointers to the shapes and to the two solvers. They are declared last and
// so destroyed first, and the shapes sit behind unique_ptr so their addresses survive vector
// growth. All detectors share one simplex and one penetration solver, so queries must run one at a
// time.
struct Peer {
    std::vector<std::unique_ptr<btConvexHullShape>> a, b;
    std::vector<btTransform> ta, tb;
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    std::vector<std::unique_ptr<btGjkPairDetector>> detectors;
    explicit Peer(const PairSet& s)
    {
        for (int i = 0; i < kPairs; ++i) {
            auto ha = std::make_unique<btConvexHullShape>();
            auto hb = std::make_unique<btConvexHullShape>();
            // The false puts off the bounding box update, which would otherwise be redone for
            // every point; recalcLocalAabb does it once at the end.
            for (const hkVector4& p : s.pointsA[size_t(i)]) ha->addPoint(btVector3(p.v[0], p.v[1], p.v[2]), false);
            for (const hkVector4& p : s.pointsB[size_t(i)]) hb->addPoint(btVector3(p.v[0], p.v[1], p.v[2]), false);
            ha->recalcLocalAabb();
            hb->recalcLocalAabb();
            // Bullet gives hulls a nonzero margin by default, which would shift its distances
            // against ours, whose shapes have radius 0.
            ha->setMargin(0);
            hb->setMargin(0);
            ta.push_back(toBullet(s.ta[size_t(i)]));
            tb.push_back(toBullet(s.tb[size_t(i)]));
            detectors.push_back(std::make_unique<btGjkPairDetector>(ha.get(), hb.get(), &simplex, &epa));
            a.push_back(std::move(ha));
            b.push_back(std::move(hb));
        }
    }
    float run(bool warm, std::vector<float>* record = nullptr)
    {
        float sum = 0;
        for (int i = 0; i < kPairs; ++i) {
            btGjkPairDetector::ClosestPointInput in;
            // Bullet gets both world poses where ours gets B relative to A; a distance does not
            // change under a common rigid motion, so the results still match.
            in.m_transformA = ta[size_t(i)];
            in.m_transformB = tb[size_t(i)];
            // A collector keeps the smallest distance reported to it, so each pair needs a fresh
            // one.
            btPointCollector out;
            if (warm) {
                detectors[size_t(i)]->getClosestPoints(in, out, nullptr);
            } else {
                btGjkPairDetector d(a[size_t(i)].get(), b[size_t(i)].get(), &simplex, &epa);
                d.getClosestPoints(in, out, nullptr);
            }
            if (out.m_hasResult) {
                sum += out.m_distance;
            }
            if (record != nullptr) {
                record->push_back(out.m_hasResult ? float(out.m_distance) : std::nanf(""));
            }
        }
        return sum;
    }
};

void runVersus(benchmark::State& state, const PairSet& pairs, bool warm, int defer)
{
    ensureThreadMemory();
    Ours ours(pairs);
    Peer peer(pairs);
    double oursSeconds = 0, peerSeconds = 0;
    float sum = 0;
    // Alternating within each iteration spreads slow changes in machine speed over both sides.
    // Each side is timed by its own clock readings, as the benchmark's own time covers the two
    // together.
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        sum += ours.run(warm, defer);
        auto t1 = std::chrono::steady_clock::now();
        sum += peer.run(warm);
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        peerSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    benchmark::DoNotOptimize(sum);
    // Both sides must have solved every pair to the same distance (separated or penetrating
    // alike): a side that answered nothing, or another question, would time other work.
    std::vector<float> oursDistance, peerDistance;
    // These extra passes come after the loop and add nothing to the two totals. In warm mode they
    // start from the caches and separating axes the loop left behind.
    ours.run(warm, defer, &oursDistance);
    peer.run(warm, &peerDistance);
    int solvedBoth = 0;
    float worst = 0;
    for (size_t i = 0; i < oursDistance.size() && i < peerDistance.size(); ++i) {
        if (!std::isnan(oursDistance[i]) && !std::isnan(peerDistance[i])) {
            ++solvedBoth;
            worst = std::max(worst, std::fabs(oursDistance[i] - peerDistance[i]));
        }
    }
    state.counters["pairs_solved_both"] = benchmark::Counter(solvedBoth);
    state.counters["worst_distance_gap"] = benchmark::Counter(worst);
    // One pair is enough to reject the run: distances 1.25000 and 1.25005 pass, 1.2500 and 1.2502
    // do not. Returning here leaves the time counters unset.
    if (solvedBoth != kPairs || worst > kDistanceTolerance) {
        state.SkipWithError("ours and Bullet disagree on the pairs' distances");
        return;
    }
    const double n = double(state.iterations());
    // Seconds to microseconds per iteration of 1,000 pairs: 0.5 s over 1,000 iterations gives 500,
    // or 0.5 microseconds a query.
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["bullet_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["bullet/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
}

void BM_GskColdVersusBullet(benchmark::State& state)
{
    runVersus(state, separatedPairs(), false, 1);
}
void BM_GskWarmVersusBullet(benchmark::State& state)
{
    runVersus(state, separatedPairs(), true, 1);
}
void BM_PenetrationVersusBullet(benchmark::State& state)
{
    // Deep pairs run cold, and with defer 0 where the separated runs pass 1; the value goes
    // straight to the solver's init and has no effect on Bullet's side.
    runVersus(state, overlappingPairs(), false, 0);
}
BENCHMARK(BM_GskColdVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GskWarmVersusBullet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PenetrationVersusBullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
