// Ray casts through the full axes report exactly what the endpoint walk reports (the walk that
// classifies every node and steps through every crossed endpoint): the same objects, in the same
// order, to the same collectors with the same cast indices, stopping at the same early-out
// fractions. Scenes are laid on a coarse grid so that endpoint values and crossing times tie,
// and they change between series of casts so that the ray index is rebuilt and the casts before
// each rebuild take the path without it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "physics/collide/BroadphaseTestSupport.h"

using namespace collide_test;

namespace {

// Records its reports and answers with an early-out fraction that depends only on the object and
// the cast index, so two casts that report alike receive the same answers.
class AnsweringCollector : public hkpBroadPhaseCastCollector {
public:
    struct Hit {
        const hkpBroadPhaseHandle* handle;
        int index;
        bool operator==(const Hit& o) const { return handle == o.handle && index == o.index; }
    };
    std::vector<Hit> hits;
    int mode = 0; // 0: never stops early; 1: some objects cut the ray short; 2: the first object stops it
    float addHandle(const hkpBroadPhaseHandle* h, int castIndex) override
    {
        hits.push_back({h, castIndex});
        if (mode == 2) {
            return 0.0f;
        }
        uint32_t x = uint32_t(reinterpret_cast<uintptr_t>(h) >> 3) * 2654435761u + uint32_t(castIndex) * 40503u;
        x ^= x >> 15;
        if (mode == 1 && x % 3 == 0) {
            return float(x % 1000) / 1000.0f;
        }
        return 1.0f;
    }
};

std::string describe(const std::vector<AnsweringCollector::Hit>& hits, const hkpBroadPhaseHandle* base)
{
    std::string s;
    for (const auto& h : hits) {
        s += std::to_string(h.handle - base) + "/" + std::to_string(h.index) + " ";
    }
    return s;
}

class RayScene {
public:
    RayScene(int markers, uint32_t seed) : bp(makeSweep(-100, 100, markers)), rng(seed), handles(kMax), present(kMax) {}
    ~RayScene() { bp->removeReference(); }

    static constexpr int kMax = 400;

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    float uni(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    // A coordinate on a grid of 2.5 units, sometimes off it.
    float coord(float lo, float hi)
    {
        if (pick(4) == 0) {
            return uni(lo, hi);
        }
        return 5.0f * float(int(std::floor(uni(lo, hi) / 5.0f)));
    }
    // Boxes relative to the world box (which world shifts move); some are alike on every axis, so
    // that a diagonal ray from a point alike on every axis crosses their faces at equal times.
    hkAabb randomBox()
    {
        const int kind = pick(20);
        float lo[3], hi[3];
        if (kind == 0) {
            for (int a = 0; a < 3; ++a) {
                lo[a] = -150; // the whole world and beyond
                hi[a] = 150;
            }
        } else {
            const bool alike = pick(3) == 0;
            for (int a = 0; a < 3; ++a) {
                if (alike && a > 0) {
                    lo[a] = lo[0];
                    hi[a] = hi[0];
                    continue;
                }
                lo[a] = coord(-110, 105);
                const float size = kind == 1 ? coord(40, 120) : kind == 2 ? 0.0f : coord(0, 15);
                hi[a] = lo[a] + size;
            }
            if (alike && pick(2) == 0) {
                // alike but one axis holding the start of rays from the centre
                const int a = pick(3);
                lo[a] = -20;
                hi[a] = 20;
            }
        }
        for (int a = 0; a < 3; ++a) {
            lo[a] -= bp->m_offsetLow.v[a] - 100.0f;
            hi[a] -= bp->m_offsetLow.v[a] - 100.0f;
        }
        return box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    }
    int randomIndex(bool wantPresent)
    {
        for (int tries = 0; tries < 50; ++tries) {
            const int i = pick(kMax);
            if (present[size_t(i)] == wantPresent) {
                return i;
            }
        }
        return -1;
    }

    void change()
    {
        hkArray<hkpBroadPhasePair> a, b;
        const int op = pick(8);
        if (op == 0) {
            hkArray<hkpBroadPhaseHandle*> hs;
            hkArray<hkAabb> boxes;
            for (int k = 0; k < 30; ++k) {
                const int i = randomIndex(false);
                if (i >= 0 && !present[size_t(i)]) {
                    present[size_t(i)] = true;
                    hs.pushBack(&handles[size_t(i)]);
                    boxes.pushBack(randomBox());
                }
            }
            bp->addObjectBatch(hs, boxes, a);
        } else if (op == 1) {
            hkArray<hkpBroadPhaseHandle*> hs;
            for (int k = 0; k < 20; ++k) {
                const int i = randomIndex(true);
                if (i >= 0 && present[size_t(i)]) {
                    present[size_t(i)] = false;
                    hs.pushBack(&handles[size_t(i)]);
                }
            }
            bp->removeObjectBatch(hs, a);
        } else if (op == 2) {
            for (int k = 0; k < 10; ++k) {
                const int i = randomIndex(false);
                if (i >= 0) {
                    present[size_t(i)] = true;
                    bp->addObject(&handles[size_t(i)], randomBox(), a);
                }
            }
        } else if (op == 3) {
            const int i = randomIndex(true);
            if (i >= 0) {
                present[size_t(i)] = false;
                bp->removeObject(&handles[size_t(i)], a);
            }
        } else if (op == 4) {
            bp->sortNodes();
        } else if (op == 5) {
            hkVector4 shift(coord(-20, 20), coord(-20, 20), coord(-20, 20), 0), effective;
            if (pick(2) == 0) {
                shift.v[1] = shift.v[2] = shift.v[0];
            }
            hkArray<uintptr_t> clamped;
            if (pick(2) == 0) {
                bp->shiftObjects(shift, effective, clamped, a);
            } else {
                bp->shiftWorld(shift, effective, clamped, a);
            }
        } else {
            std::vector<hkpBroadPhaseHandle*> hs;
            std::vector<hkAabb> boxes;
            for (int i = 0; i < kMax; ++i) {
                if (present[size_t(i)] && pick(3) == 0) {
                    hs.push_back(&handles[size_t(i)]);
                    boxes.push_back(randomBox());
                }
            }
            bp->updateAabbs(hs.data(), boxes.data(), int(hs.size()), a, b);
        }
    }

    // A point of a ray relative to the world box (which world shifts move).
    hkVector4 point(float lo, float hi)
    {
        hkVector4 p(coord(lo, hi), coord(lo, hi), coord(lo, hi), 0);
        if (pick(3) == 0) {
            p.v[1] = p.v[2] = p.v[0]; // alike on every axis
        }
        for (int a = 0; a < 3; ++a) {
            p.v[a] -= bp->m_offsetLow.v[a] - 100.0f;
        }
        return p;
    }
    void randomRays(hkVector4& from, std::vector<hkVector4>& tos)
    {
        from = pick(4) == 0 ? point(-2, 2) : point(-130, 130);
        for (hkVector4& to : tos) {
            const int kind = pick(8);
            if (kind == 0) {
                // diagonal: crossing times tie across axes on grid endpoints
                const float d = coord(-60, 60);
                to.set(from.v[0] + d, from.v[1] + (pick(2) ? d : -d), from.v[2] + (pick(2) ? d : -d), 0);
            } else if (kind == 1) {
                to = from; // no length
            } else if (kind == 2) {
                to = from;
                to.v[pick(3)] += coord(-150, 150); // along one axis
            } else if (kind == 3) {
                to = point(-160, 160);
                to.v[pick(3)] = from.v[pick(3) == 0 ? 0 : 1] + 1e-6f; // almost parallel
            } else {
                to = point(-160, 160);
            }
        }
    }

    hkp3AxisSweep* bp;
    std::mt19937 rng;
    std::vector<hkpBroadPhaseHandle> handles;
    std::vector<bool> present;
};

// Casts the rays both ways; expects the same reports.
void expectSameAsWalk(hkp3AxisSweep& bp, const hkVector4& from, const std::vector<hkVector4>& tos, int mode,
                      const hkpBroadPhaseHandle* base)
{
    const int n = int(tos.size());
    std::vector<AnsweringCollector> mine(static_cast<size_t>(n)), walk(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        mine[size_t(i)].mode = walk[size_t(i)].mode = mode;
    }
    hkpBroadPhase::hkpCastRayInput in;
    in.m_from = from;
    in.m_numCasts = n;
    in.m_toBase = tos.data();
    bp.castRay(in, mine.data(), int(sizeof(AnsweringCollector)));
    bp.castRayWalk(in, walk.data(), int(sizeof(AnsweringCollector)));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(mine[size_t(i)].hits, walk[size_t(i)].hits)
            << "ray " << i << " of " << n << " mode " << mode << "\n  ours: " << describe(mine[size_t(i)].hits, base)
            << "\n  walk: " << describe(walk[size_t(i)].hits, base);
    }
}

void runSeries(int markers, uint32_t seed)
{
    ThreadMemoryScope tm;
    RayScene scene(markers, seed);
    for (int k = 0; k < 8; ++k) {
        scene.change(); // starts with a batch of objects
    }
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // more casts than it takes to build the ray index, so both ways of finding the nodes
        // around the start are taken
        for (int c = 0; c < 2 * hkp3AxisSweep::RAY_INDEX_AFTER_CASTS + 5; ++c) {
            std::vector<hkVector4> tos(size_t(scene.pick(8) == 0 ? 1 + scene.pick(4) : 1));
            hkVector4 from;
            scene.randomRays(from, tos);
            expectSameAsWalk(*scene.bp, from, tos, scene.pick(3) == 0 ? 1 : scene.pick(8) == 0 ? 2 : 0,
                             scene.handles.data());
            if (::testing::Test::HasFatalFailure()) {
                return;
            }
        }
        scene.change();
        ASSERT_EQ(scene.bp->checkConsistency(), nullptr);
    }
    EXPECT_EQ(tm.errors.reports.size(), 0u);
}

} // namespace

TEST(AxisSweepRay, ReportsExactlyWhatTheWalkReports)
{
    runSeries(0, 1u);
    runSeries(0, 2u);
}

TEST(AxisSweepRay, ReportsExactlyWhatTheWalkReportsWithMarkers)
{
    runSeries(8, 3u);
    runSeries(127, 4u);
}

// Rays whose crossing times are not finite numbers still report as the walk does.
TEST(AxisSweepRay, NotANumberRaysReportAsTheWalk)
{
    ThreadMemoryScope tm;
    RayScene scene(0, 5u);
    for (int k = 0; k < 6; ++k) {
        scene.change();
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<hkVector4> tos = {hkVector4(nan, 0, 0, 0), hkVector4(10, 10, 10, 0)};
    expectSameAsWalk(*scene.bp, hkVector4(0, 0, 0, 0), tos, 0, scene.handles.data());
}

// The first casts after a change race to build the ray index from several threads; every
// thread's reports stay those of the walk.
TEST(AxisSweepRay, ThreadsCastingAtOnceReportAsTheWalk)
{
    ThreadMemoryScope tm;
    RayScene scene(0, 6u);
    for (int k = 0; k < 10; ++k) {
        scene.change();
    }
    constexpr int kRays = 200;
    std::vector<hkVector4> froms(kRays), tos(kRays);
    for (int i = 0; i < kRays; ++i) {
        std::vector<hkVector4> one(1);
        scene.randomRays(froms[size_t(i)], one);
        tos[size_t(i)] = one[0];
    }
    for (int round = 0; round < 3; ++round) {
        scene.change();
        std::vector<std::vector<AnsweringCollector::Hit>> expected(kRays);
        for (int i = 0; i < kRays; ++i) {
            AnsweringCollector col;
            hkpBroadPhase::hkpCastRayInput in;
            in.m_from = froms[size_t(i)];
            in.m_toBase = &tos[size_t(i)];
            scene.bp->castRayWalk(in, &col, 0);
            expected[size_t(i)] = col.hits;
        }
        std::vector<int> mismatches(4, 0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                MallocMemory main;
                hkThreadMemory memory(&main, 64);
                std::vector<char> stack(1 << 20);
                hkThreadMemory::replaceInstance(&memory);
                memory.removeReference();
                memory.setStackArea(stack.data(), int(stack.size()));
                for (int i = 0; i < kRays; ++i) {
                    const int r = (i * 7 + t * 50) % kRays;
                    AnsweringCollector col;
                    hkpBroadPhase::hkpCastRayInput in;
                    in.m_from = froms[size_t(r)];
                    in.m_toBase = &tos[size_t(r)];
                    scene.bp->castRay(in, &col, 0);
                    mismatches[size_t(t)] += col.hits == expected[size_t(r)] ? 0 : 1;
                }
                memory.addReference();
                hkThreadMemory::replaceInstance(nullptr);
                memory.releaseCachedMemory();
            });
        }
        for (auto& th : threads) {
            th.join();
        }
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(mismatches[size_t(t)], 0) << "thread " << t;
        }
    }
}

// Ties the walk settles by its order: at equal times z before y before x, and a group of
// endpoints of one value on one axis is finished even after the early-out fraction has dropped
// below its time.
TEST(AxisSweepRay, TiesFollowTheWalksOrder)
{
    struct Case {
        const char* what;
        std::vector<hkAabb> boxes;
        hkVector4 to;
        float answer;
        std::vector<int> expected; // box indices in report order
    };
    const Case cases[] = {
        {"equal times on three axes: z, y, x",
         {box(10, -5, -5, 20, 25, 25), box(-5, 10, -5, 25, 20, 25), box(-5, -5, 10, 25, 25, 20)},
         hkVector4(30, 30, 30, 0),
         1.0f,
         {2, 1, 0}},
        {"one group finishes after an early out of 0",
         {box(10, -1, -1, 12, 1, 1), box(10, -2, -2, 14, 2, 2), box(15, -1, -1, 16, 1, 1)},
         hkVector4(30, 0, 0, 0),
         0.0f,
         {0, 1}},
        {"an early out of 0 stops before the next axis at the same time",
         {box(10, -5, -5, 20, 25, 25), box(-5, 10, -5, 25, 20, 25), box(-5, -5, 10, 25, 25, 20)},
         hkVector4(30, 30, 30, 0),
         0.0f,
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ThreadMemoryScope tm;
        hkp3AxisSweep* bp = makeSweep(-100, 100, 0);
        std::vector<hkpBroadPhaseHandle> handles(c.boxes.size());
        hkArray<hkpBroadPhasePair> pairs;
        for (size_t i = 0; i < c.boxes.size(); ++i) {
            bp->addObject(&handles[i], c.boxes[i], pairs);
        }
        hkpBroadPhase::hkpCastRayInput in;
        in.m_from.set(0, 0, 0, 0);
        in.m_toBase = &c.to;
        RecordingCastCollector mine, walk;
        mine.answer = walk.answer = c.answer;
        bp->castRay(in, &mine, 0);
        bp->castRayWalk(in, &walk, 0);
        std::vector<int> got, walked;
        for (const auto& h : mine.hits) {
            got.push_back(int(h.handle - handles.data()));
        }
        for (const auto& h : walk.hits) {
            walked.push_back(int(h.handle - handles.data()));
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(walked, c.expected);
        bp->removeReference();
    }
}

// Crowds of many sizes, from one object to thousands (one group of the ray index up to five
// levels of them, and more positions per axis than the index's ordering keys resolve), cast into
// once the ray index is built: every ray reports as the walk does, in every answering mode.
TEST(AxisSweepRay, CrowdsReportAsTheWalk)
{
    struct Case {
        int objects;
        int markers;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 5}, {5, 0}, {8, 0}, {9, 0}, {65, 3}, {700, 0}, {5000, 0}, {5000, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.objects) + " objects, " + std::to_string(c.markers) + " markers");
        ThreadMemoryScope tm;
        hkp3AxisSweep* bp = makeSweep(-100, 100, c.markers);
        std::mt19937 rng(uint32_t(c.objects * 31 + c.markers));
        auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
        const float span = 4.0f * std::cbrt(float(c.objects)) + 5.0f;
        std::vector<hkpBroadPhaseHandle> handles(size_t(c.objects));
        hkArray<hkpBroadPhaseHandle*> hs;
        hkArray<hkAabb> boxes;
        for (int i = 0; i < c.objects; ++i) {
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                lo[a] = uni(-span, span);
                hi[a] = lo[a] + (i % 97 == 0 ? uni(20, 80) : uni(0, 4));
            }
            hs.pushBack(&handles[size_t(i)]);
            boxes.pushBack(box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]));
        }
        hkArray<hkpBroadPhasePair> pairs;
        bp->addObjectBatch(hs, boxes, pairs);
        for (int k = 0; k < 3 * hkp3AxisSweep::RAY_INDEX_AFTER_CASTS; ++k) {
            std::vector<hkVector4> tos(k % 11 == 0 ? 3 : 1);
            const hkVector4 from(uni(-span, span), uni(-span, span), uni(-span, span), 0);
            for (hkVector4& to : tos) {
                const float reach = k % 5 == 0 ? 3 * span : 12;
                to.set(from.v[0] + uni(-reach, reach), from.v[1] + uni(-reach, reach), from.v[2] + uni(-reach, reach),
                       0);
                if (k % 7 == 0) {
                    to.v[k % 3] = from.v[k % 3]; // parallel to one axis
                }
            }
            expectSameAsWalk(*bp, from, tos, k % 3, handles.data());
            if (::testing::Test::HasFatalFailure()) {
                break;
            }
        }
        bp->removeReference();
        EXPECT_EQ(tm.errors.reports.size(), 0u);
    }
}

// Rays straight along one axis (parallel to the two others, as ground probes are), and rays of
// no length, cast once the ray index is built into crowds whose boxes lie on a grid, so that rays
// run along box faces and start on them: every ray reports as the walk does, alone and in groups
// of casts from one point, in every answering mode.
TEST(AxisSweepRay, RaysAlongOneAxisReportAsTheWalk)
{
    const int crowds[] = {1, 2, 3, 8, 65, 700, 5000};
    for (const int objects : crowds) {
        SCOPED_TRACE(std::to_string(objects) + " objects");
        ThreadMemoryScope tm;
        hkp3AxisSweep* bp = makeSweep(-100, 100, 0);
        std::mt19937 rng(uint32_t(objects * 17 + 1));
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        // a coordinate on a grid of 2 units
        const int cells = int(2.0f * std::cbrt(float(objects))) + 3;
        auto grid = [&]() { return float(2 * (pick(2 * cells + 1) - cells)); };
        std::vector<hkpBroadPhaseHandle> handles(static_cast<size_t>(objects));
        hkArray<hkpBroadPhaseHandle*> hs;
        hkArray<hkAabb> boxes;
        for (int i = 0; i < objects; ++i) {
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                lo[a] = grid();
                hi[a] = lo[a] + float(2 * pick(i % 50 == 0 ? 20 : 3));
            }
            hs.pushBack(&handles[size_t(i)]);
            boxes.pushBack(box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]));
        }
        hkArray<hkpBroadPhasePair> pairs;
        bp->addObjectBatch(hs, boxes, pairs);
        for (int k = 0; k < 4 * hkp3AxisSweep::RAY_INDEX_AFTER_CASTS; ++k) {
            const hkVector4 from(grid(), grid(), grid(), 0);
            std::vector<hkVector4> tos(k % 9 == 0 ? 4 : 1);
            for (hkVector4& to : tos) {
                to = from;
                if (pick(10) != 0) {
                    const float reach = float(2 * (pick(4 * cells + 1) - 2 * cells)) + (pick(4) == 0 ? 0.5f : 0.0f);
                    to.v[pick(3)] += reach; // along one axis, either way, or of no length
                }
            }
            expectSameAsWalk(*bp, from, tos, k % 3, handles.data());
            if (::testing::Test::HasFatalFailure()) {
                break;
            }
        }
        bp->removeReference();
        EXPECT_EQ(tm.errors.reports.size(), 0u);
    }
}

// Worlds of two to eight objects (all in one group of the ray index) whose large boxes lie on a
// grid and overlap one another, so that a ray starts inside several, on their faces and corners,
// and crosses several more: once the ray index is built, rays of every direction (along one
// axis, along two, diagonal, of no length, out of the world past its corners) report as the walk
// does, in every answering mode. Some start where their quantized start on one axis is a box's
// endpoint value, or one off it either way.
TEST(AxisSweepRay, SmallWorldsReportAsTheWalk)
{
    for (int objects = 2; objects <= 8; ++objects) {
        SCOPED_TRACE(std::to_string(objects) + " objects");
        ThreadMemoryScope tm;
        hkp3AxisSweep* bp = makeSweep(-100, 100, objects % 3 == 0 ? 4 : 0);
        std::mt19937 rng(uint32_t(objects * 7919 + 3));
        auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
        auto grid = [&]() { return float(4 * (pick(9) - 4)); }; // -16 to 16
        std::vector<hkpBroadPhaseHandle> handles(static_cast<size_t>(objects));
        hkArray<hkpBroadPhaseHandle*> hs;
        hkArray<hkAabb> boxes;
        for (int i = 0; i < objects; ++i) {
            float lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                lo[a] = grid() - 8.0f;
                hi[a] = lo[a] + float(4 * (1 + pick(6)));
            }
            hs.pushBack(&handles[size_t(i)]);
            boxes.pushBack(box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]));
        }
        hkArray<hkpBroadPhasePair> pairs;
        bp->addObjectBatch(hs, boxes, pairs);
        for (int k = 0; k < 12 * hkp3AxisSweep::RAY_INDEX_AFTER_CASTS; ++k) {
            hkVector4 from(grid(), grid(), grid(), 0);
            if (pick(3) == 0) {
                // the start quantized to a box's endpoint value on one axis, or one off it
                const int a = pick(3);
                const Q16 q = refQuantize16(*bp, boxes[pick(objects)]);
                const int value = (pick(2) == 0 ? q.mn[a] : q.mx[a]) + pick(3) - 1;
                from.v[a] = (float(value) + 0.5f) / bp->m_scale.v[a] - bp->m_offsetLow.v[a];
            }
            std::vector<hkVector4> tos(1);
            hkVector4& to = tos[0];
            to = from;
            const int kind = pick(5);
            const float reach = float(8 * (pick(9) - 4)) + (pick(4) == 0 ? 0.5f : 0.0f);
            if (kind == 0) {
                to.v[pick(3)] += reach; // along one axis, either way, or of no length
            } else if (kind == 1) {
                const int a = pick(3);
                to.v[(a + 1) % 3] += reach;
                to.v[(a + 2) % 3] += pick(2) == 0 ? reach : -reach;
            } else if (kind == 2) {
                for (int a = 0; a < 3; ++a) {
                    to.v[a] += pick(2) == 0 ? reach : -reach; // diagonal: equal times on the axes
                }
            } else if (kind == 3) {
                for (int a = 0; a < 3; ++a) {
                    to.v[a] = grid() * 2.0f + float(pick(3));
                }
            } else {
                // out of the world (-100 to 100) on every axis, or on one with the others parallel
                const bool alone = pick(2) == 0;
                const int only = pick(3);
                for (int a = 0; a < 3; ++a) {
                    if (!alone || a == only) {
                        to.v[a] = pick(2) == 0 ? -300.0f : 300.0f;
                    }
                }
            }
            expectSameAsWalk(*bp, from, tos, k % 3, handles.data());
            if (::testing::Test::HasFatalFailure()) {
                break;
            }
        }
        bp->removeReference();
        EXPECT_EQ(tm.errors.reports.size(), 0u);
    }
}
