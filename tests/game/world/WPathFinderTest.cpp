// The route finder: routes over generated networks cost what a plain Dijkstra over the same graph
// gives, sliced searches find the same routes as synchronous ones, the queue's limits, and the
// order of equal-cost nodes.
#include "RoadFixtures.h"
#include "demo/DemoCity.h"

#include "game/core/UCrc32.h"
#include "game/core/math/bRandom.h"
#include "game/engine/joylog/Joylog.h"
#include "game/engine/sim/SimTask.h"
#include "game/world/WPathFinder.h"
#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <vector>

using namespace roadtest;
using nrtools::RoadPack;
using nrtools::RoadPackNode;
using nrtools::RoadPackProfile;
using nrtools::RoadPackSegment;

namespace {

RoadPackProfile TwoWay()
{
    RoadPackProfile p;
    p.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    p.split = 1;
    return p;
}

// Every segment its own road, so each end of a segment is a search node of its own.
void AddSegment(RoadPack& pack, uint16_t a, uint16_t b, uint16_t flags = 0)
{
    RoadPackSegment s;
    s.node0 = a;
    s.node1 = b;
    s.road = int16_t(pack.roads.size());
    s.flags = flags;
    const RoadPackNode& na = pack.nodes[a];
    const RoadPackNode& nb = pack.nodes[b];
    const float dx = nb.x - na.x, dz = nb.z - na.z;
    s.handle0[0] = dx / 3.0f;
    s.handle0[2] = dz / 3.0f;
    s.handle1[0] = -dx / 3.0f;
    s.handle1[2] = -dz / 3.0f;
    // Some streets are longer than their chord (winding), never shorter.
    pack.roads.push_back({});
    pack.segments.push_back(s);
    pack.nodes[a].segments.push_back(uint16_t(pack.segments.size() - 1));
    pack.nodes[b].segments.push_back(uint16_t(pack.segments.size() - 1));
}

// Roads are the chains of segments between nodes that do not have exactly two segments, each
// running one way along its chain (node 1 of a segment is node 0 of the next).
void MakeRoads(RoadPack& pack)
{
    const size_t count = pack.segments.size();
    std::vector<int> road(count, -1);
    auto degree = [&](int node) { return pack.nodes[size_t(node)].segments.size(); };
    auto other = [&](size_t s, int node) {
        return int(pack.segments[s].node0) == node ? int(pack.segments[s].node1) : int(pack.segments[s].node0);
    };
    auto next = [&](size_t s, int node) -> int {
        if (degree(node) != 2)
            return -1;
        const auto& list = pack.nodes[size_t(node)].segments;
        const int n = list[0] == s ? list[1] : list[0];
        return road[size_t(n)] < 0 && size_t(n) != s ? n : -1;
    };
    int roads = 0;
    for (size_t s0 = 0; s0 < count; ++s0) {
        if (road[s0] >= 0)
            continue;
        road[s0] = roads;
        // Back to the chain's first segment, then forwards along it.
        size_t first = s0;
        int start = pack.segments[s0].node0;
        for (int n = next(first, start); n >= 0; n = next(first, start)) {
            road[size_t(n)] = roads;
            start = other(size_t(n), start);
            first = size_t(n);
        }
        std::vector<size_t> chain{first};
        int at = other(first, start);
        // The walk back marked the segments before s0; walk forwards over the rest, s0 included.
        for (int guard = 0; guard < int(count); ++guard) {
            const auto& list = pack.nodes[size_t(at)].segments;
            if (degree(at) != 2)
                break;
            const size_t n = list[0] == chain.back() ? list[1] : list[0];
            if (n == chain.front() || (road[n] != roads && road[n] >= 0))
                break;
            if (std::find(chain.begin(), chain.end(), n) != chain.end())
                break;
            road[n] = roads;
            chain.push_back(n);
            at = other(n, at);
        }
        int node = start;
        for (size_t s : chain) {
            RoadPackSegment& seg = pack.segments[s];
            if (int(seg.node0) != node) {
                std::swap(seg.node0, seg.node1);
                for (int k = 0; k < 3; ++k)
                    std::swap(seg.handle0[k], seg.handle1[k]);
            }
            seg.road = int16_t(roads);
            node = seg.node1;
        }
        ++roads;
    }
    pack.roads.assign(size_t(roads), {});
}

// A jittered grid with gaps, one-way streets and barriers.
RoadPack Grid(uint32_t seed, int n, uint16_t* barrierMask)
{
    uint32_t rng = seed;
    RoadPack pack;
    pack.profiles = {TwoWay()};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            pack.nodes.push_back({float(c) * 50.0f + bRandomFloatWithSeed(14.0f, &rng) - 7.0f, 0.0f,
                                  float(r) * 50.0f + bRandomFloatWithSeed(14.0f, &rng) - 7.0f, 0, {}});
    auto flags = [&]() -> uint16_t {
        const int k = bRandomWithSeed(10, &rng);
        return k == 0 ? kSegOneWay : (k == 1 ? kSegRestricted : 0);
    };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
            if (bRandomWithSeed(8, &rng) != 0)
                AddSegment(pack, uint16_t(r * n + c), uint16_t(r * n + c + 1), flags());
    for (int c = 0; c < n; ++c)
        for (int r = 0; r + 1 < n; ++r)
            if (bRandomWithSeed(8, &rng) != 0)
                AddSegment(pack, uint16_t(r * n + c), uint16_t((r + 1) * n + c), flags());
    *barrierMask = 0;
    MakeRoads(pack);
    return pack;
}

void MarkBarriers(uint32_t seed)
{
    uint32_t rng = seed ^ 0x5555u;
    for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i) {
        const int k = bRandomWithSeed(16, &rng);
        if (k == 0)
            WRoadNetwork::GetSegment(i)->flags |= kSegRaceBarrier;
        if (k == 1)
            WRoadNetwork::GetSegment(i)->flags |= kSegPlayerBarrier;
    }
}

// Whether a segment entered at its node 0 (or not) may be travelled in the branch mode, as the
// route search's rule says (no shortcuts in these networks).
bool Passes(const RoadSegment& s, bool atNode0, int branch)
{
    const bool wrongWay = s.Has(kSegOneWay) && !atNode0;
    const bool barrier = s.Has(kSegRaceBarrier) || s.Has(kSegPlayerBarrier);
    switch (branch) {
    case 0:
        return !wrongWay;
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
        return !wrongWay && !barrier;
    case 8:
        return !s.Has(kSegRestricted) && !wrongWay;
    default:
        return true;
    }
}

float Distance(int node, const bVector3& p)
{
    const RoadNode* n = WRoadNetwork::GetNode(node);
    const float dx = n->x - p.x, dy = n->y - p.y, dz = n->z - p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The least (path length to an end of the goal segment, through it) + distance of that end to the
// goal point, over every way from either end of the start segment (only the end ahead in branch
// mode 7, which never turns round); infinity without one.
float DijkstraCost(int startSegment, int aheadNode, int goalSegment, const bVector3& goal, int branch)
{
    const int nodes = WRoadNetwork::GetNodeCount();
    const RoadSegment* start = WRoadNetwork::GetSegment(startSegment);
    const RoadSegment* target = WRoadNetwork::GetSegment(goalSegment);
    const bool bothEnds = branch != 7;
    if (startSegment == goalSegment)
        return bothEnds ? std::min(Distance(start->node[0], goal), Distance(start->node[1], goal))
                        : Distance(aheadNode, goal);
    std::vector<float> dist(size_t(nodes), std::numeric_limits<float>::infinity());
    using Item = std::pair<float, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    for (int e = 0; e < 2; ++e) {
        if (!bothEnds && start->node[e] != aheadNode)
            continue;
        dist[start->node[e]] = 0.0f;
        open.push({0.0f, start->node[e]});
    }
    float best = std::numeric_limits<float>::infinity();
    while (!open.empty()) {
        const auto [d, at] = open.top();
        open.pop();
        if (d > dist[size_t(at)])
            continue;
        const RoadNode* n = WRoadNetwork::GetNode(at);
        for (int i = 0; i < n->SegmentCount(); ++i) {
            const int si = n->segments[i];
            if (si == startSegment)
                continue;
            const RoadSegment* s = WRoadNetwork::GetSegment(si);
            const bool atNode0 = s->node[0] == at;
            const int far = atNode0 ? s->node[1] : s->node[0];
            const float nd = d + s->Length();
            if (si == goalSegment) {
                if (Passes(*s, atNode0, branch))
                    best = std::min(best, nd + Distance(far, goal));
                continue;
            }
            if (!Passes(*s, atNode0, branch) || nd >= dist[size_t(far)])
                continue;
            dist[size_t(far)] = nd;
            open.push({nd, far});
        }
    }
    (void)target;
    return best;
}

// The cost of a found path the way the search counts it: the segments' lengths after the start
// segment, plus the distance from the path's last node to the goal point.
float PathCost(const WRoadNav& nav, const std::vector<uint16_t>& path, int lastNode, const bVector3& goal)
{
    float sum = 0.0f;
    for (size_t i = 1; i < path.size(); ++i)
        sum += WRoadNetwork::GetSegment(path[i])->Length();
    (void)nav;
    return sum + Distance(lastNode, goal);
}

double gNow = 0.0;
double SteppedClock()
{
    gNow += 0.5; // every reading moves the clock on by half a millisecond
    return gNow;
}

class FinderScope {
public:
    FinderScope() { PathFinder::Create(); }
    ~FinderScope()
    {
        PathFinder::Destroy();
        PathFinder::SetClock(nullptr);
    }
};

} // namespace

TEST(PathFinder, RouteCostsEqualAPlainDijkstraAndSlicedSearchesFindTheSameRoutes)
{
    for (uint32_t seed : {3u, 17u, 48u}) {
        RoadNetworkScope scope;
        uint16_t unused;
        const RoadPack pack = Grid(seed, 9, &unused);
        scope.Load(pack);
        ASSERT_TRUE(WRoadNetwork::IsValid());
        MarkBarriers(seed);
        FinderScope finder;
        uint32_t rng = seed * 77u + 1u;
        int found = 0, manySlices = 0;
        for (int branch : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
            for (int trial = 0; trial < 6; ++trial) {
                const int startSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
                const int goalSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
                bVector3 p, tangent;
                WRoadNetwork::GetSegmentPointAndTangent(goalSeg, 0.5f, &p, &tangent);

                PathFinder::SetClock(nullptr);
                WRoadNav nav;
                nav.SetBranchMode(branch);
                nav.SetNavMode(kNavHeading);
                bVector3 startHeading;
                WRoadNetwork::GetSegmentPointAndTangent(startSeg, 0.5f, &p, &startHeading);
                if (trial % 2 == 1)
                    startHeading = {-startHeading.x, -startHeading.y, -startHeading.z};
                nav.PlaceOnSegment(startSeg, 0.5f, p, startHeading, true);
                bVector3 goal;
                WRoadNetwork::GetSegmentPointAndTangent(goalSeg, 0.5f, &goal, &tangent);
                const int ahead = nav.GetNodeAhead();
                const bool ok = nav.FindPathNow(goal, nullptr, nullptr);
                // The goal may snap to another segment at the same distance; the search's goal is
                // the one the navigator records.
                const int searchedGoal = nav.GetPathGoal();
                const float expected = DijkstraCost(startSeg, ahead, searchedGoal, goal, branch);
                ASSERT_EQ(ok, std::isfinite(expected)) << "seed " << seed << " branch " << branch << " trial " << trial;
                if (!ok)
                    continue;
                ++found;
                const std::vector<uint16_t> path(nav.GetPath().begin(), nav.GetPath().end());
                ASSERT_EQ(int(path.back()), searchedGoal);
                // Consecutive entries share a node; the first is where the navigator stands.
                EXPECT_EQ(int(path.front()), startSeg);
                int at = nav.GetNodeAhead();
                for (size_t i = 1; i < path.size(); ++i) {
                    const RoadSegment* s = WRoadNetwork::GetSegment(path[i]);
                    ASSERT_TRUE(s->node[0] == at || s->node[1] == at) << "entry " << i;
                    EXPECT_TRUE(Passes(*s, s->node[0] == at, branch));
                    at = s->node[0] == at ? s->node[1] : s->node[0];
                }
                // Quarter-metre rounding at every step of the search.
                if (path.size() > 1) {
                    EXPECT_NEAR(PathCost(nav, path, at, goal), expected, 0.25f * float(path.size() + 2))
                        << "seed " << seed << " branch " << branch << " trial " << trial;
                }

                // The same search in slices on a stepped clock gives the same route.
                gNow = 0.0;
                PathFinder::SetClock(SteppedClock);
                WRoadNav sliced;
                sliced.SetBranchMode(branch);
                sliced.SetNavMode(kNavHeading);
                sliced.PlaceOnSegment(startSeg, 0.5f, p, startHeading, true);
                ASSERT_TRUE(sliced.RequestPath(goal, nullptr, nullptr));
                int slices = 0;
                while (sliced.IsPathSearchPending() && slices < 100000) {
                    PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
                    ++slices;
                }
                manySlices += slices > 1;
                const std::vector<uint16_t> again(sliced.GetPath().begin(), sliced.GetPath().end());
                EXPECT_EQ(again, path);
            }
        }
        EXPECT_GT(found, 10);
        EXPECT_GT(manySlices, 0); // some searches span several slices
    }
}

TEST(PathFinder, QueueHoldsThirtyRequestsAndOnePerNavigator)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(5, 4, &unused));
    WRoadNav lone;
    lone.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    EXPECT_FALSE(lone.RequestPath({100, 0, 100}, nullptr, nullptr)); // no finder
    FinderScope finder;
    std::vector<std::unique_ptr<WRoadNav>> navs;
    for (int i = 0; i < kPathFinderRequests + 1; ++i) {
        navs.push_back(std::make_unique<WRoadNav>());
        navs.back()->PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    }
    for (int i = 0; i < kPathFinderRequests; ++i)
        EXPECT_TRUE(navs[size_t(i)]->RequestPath({100, 0, 100}, nullptr, nullptr));
    EXPECT_TRUE(navs[0]->RequestPath({100, 0, 100}, nullptr, nullptr)); // already queued
    EXPECT_FALSE(navs.back()->RequestPath({100, 0, 100}, nullptr, nullptr));
    // A navigator that goes drops its request; cancelling another frees one more slot.
    navs[3].reset();
    navs[4]->SetNavMode(kNavPath);
    navs[4]->CancelPathSearch();
    EXPECT_FALSE(navs[4]->IsPathSearchPending());
    EXPECT_EQ(navs[4]->GetNavMode(), kNavHeading);
    EXPECT_FLOAT_EQ(navs[4]->GetCookieSpacing(), 3.0f);
    EXPECT_TRUE(navs.back()->RequestPath({100, 0, 100}, nullptr, nullptr));
    EXPECT_TRUE(navs[5]->IsPathSearchPending());
    while (!PathFinder::Get()->IsEmpty())
        PathFinder::Get()->Service(1000.0);
    EXPECT_FALSE(navs[5]->IsPathSearchPending());
}

TEST(PathFinder, IsOneActivityMadeByNameWhoseTaskSearchesEachTick)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(5, 4, &unused));
    Sim::IActivity* made = Sim::CreateActivity(UCrc32::HashString("PathFinder"), Sim::Param{});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, static_cast<Sim::IActivity*>(PathFinder::Get()));
    EXPECT_EQ(Sim::CreateActivity(UCrc32::HashString("PathFinder"), Sim::Param{}), made); // the same one
    FinderScope finder;

    PathFinder* f = PathFinder::Get();
    ASSERT_NE(f->TaskHandle(), 0);
    EXPECT_FALSE(f->OnTask(f->TaskHandle() + 1, 0.0f));
    WRoadNav nav;
    nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    ASSERT_TRUE(nav.RequestPath({100, 0, 100}, nullptr, nullptr));
    // The simulation's phase-7 pass runs the finder's task, which serves the queue.
    for (int tick = 0; tick < 100 && nav.IsPathSearchPending(); ++tick)
        Sim::RunTaskList(PathFinder::kTaskPhase, 1.0f / 60.0f, 0.0f);
    EXPECT_FALSE(nav.IsPathSearchPending());
    EXPECT_TRUE(nav.HasPath());
}

TEST(PathFinder, TheNodeArrayIsSizedFromTheRoadCountAtCreation)
{
    RoadNetworkScope scope;
    uint16_t unused;
    const RoadPack small = Grid(9, 3, &unused);
    scope.Load(small);
    FinderScope finder;
    EXPECT_EQ(PathFinder::Get()->GetNodeCapacity(), 2 * int(small.roads.size()) + 4);
    // A larger network loaded later: roads beyond the array count as no node and are never
    // searched; the search still ends.
    const RoadPack large = Grid(9, 8, &unused);
    scope.Load(large);
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    nav.FindPathNow({350, 0, 350}, nullptr, nullptr);
    EXPECT_TRUE(PathFinder::Get()->IsEmpty());
}

namespace {
double gFastNow = 0.0;
double FastClock()
{
    gFastNow += 0.05;
    return gFastNow;
}
} // namespace

// On a clock that moves half a millisecond at every reading, a 2 ms slice reads it at the start
// and before each expansion: three expansions pass the test (0.5, 1.0 and 1.5 ms spent) and the
// fourth reading (2.0 ms) ends the slice, which is charged 2.5 ms with the closing reading.
TEST(PathFinder, EachSliceTestsTheTwoMillisecondBudgetBeforeEveryExpansion)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(21, 10, &unused));
    FinderScope finder;
    gNow = 0.0;
    PathFinder::SetClock(SteppedClock);
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    ASSERT_TRUE(nav.RequestPath({440, 0, 440}, nullptr, nullptr));
    std::vector<int> expansions;
    std::vector<double> charged;
    int before = 0;
    double chargedBefore = 0.0;
    while (nav.IsPathSearchPending() && expansions.size() < 100000) {
        PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
        expansions.push_back(PathFinder::Get()->GetExpansions() - before);
        charged.push_back(PathFinder::Get()->GetTotalMs() - chargedBefore);
        before = PathFinder::Get()->GetExpansions();
        chargedBefore = PathFinder::Get()->GetTotalMs();
    }
    ASSERT_GT(expansions.size(), 3u);
    EXPECT_FALSE(nav.GetPath().empty());
    for (size_t i = 0; i + 1 < expansions.size(); ++i) {
        EXPECT_EQ(expansions[i], 3) << "slice " << i;
        EXPECT_DOUBLE_EQ(charged[i], 2.5) << "slice " << i;
    }
}

namespace {
double gExpansionMs = 0.0;
// A clock on which only expansions take time: each a fixed gExpansionMs, readings none.
double ExpansionClock()
{
    return gExpansionMs * double(PathFinder::Get()->GetExpansions());
}
} // namespace

// However seldom the clock is read while much of the budget is left, every 2 ms slice ends at the
// first expansion that reaches the budget: exactly as many expansions as 2 ms holds (rounded up),
// charged 2 ms up to less than one expansion more.
TEST(PathFinder, EachSliceEndsAtTheExpansionThatReachesTheBudget)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(21, 30, &unused));
    FinderScope finder;
    const struct {
        double ms;     // each expansion's time
        int perSlice;  // expansions of a whole slice
    } cases[] = {{1.0 / 256.0, 512}, {1.0 / 128.0, 256}, {0.25, 8}, {0.375, 6}, {1.5, 2}, {3.0, 1}};
    std::vector<uint16_t> first;
    for (const auto& c : cases) {
        gExpansionMs = c.ms;
        PathFinder::SetClock(ExpansionClock);
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
        ASSERT_TRUE(nav.RequestPath({1190, 0, 1190}, nullptr, nullptr));
        std::vector<int> expansions;
        std::vector<double> charged;
        int before = 0; // each search counts its own expansions and time
        double chargedBefore = 0.0;
        while (nav.IsPathSearchPending() && expansions.size() < 100000) {
            PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
            expansions.push_back(PathFinder::Get()->GetExpansions() - before);
            charged.push_back(PathFinder::Get()->GetTotalMs() - chargedBefore);
            before = PathFinder::Get()->GetExpansions();
            chargedBefore = PathFinder::Get()->GetTotalMs();
        }
        ASSERT_GT(expansions.size(), 2u) << c.ms << " ms: " << PathFinder::Get()->GetExpansions() << " expansions";
        for (size_t i = 0; i + 1 < expansions.size(); ++i) {
            ASSERT_EQ(expansions[i], c.perSlice) << c.ms << " ms, slice " << i;
            EXPECT_DOUBLE_EQ(charged[i], c.ms * c.perSlice) << c.ms << " ms, slice " << i;
        }
        const std::vector<uint16_t> path(nav.GetPath().begin(), nav.GetPath().end());
        EXPECT_FALSE(path.empty());
        if (first.empty())
            first = path;
        EXPECT_EQ(path, first) << c.ms; // slices of any size find the same route
    }
}

namespace {
// A clock on which expansions grow dear part of the way through the search: the first 100 take
// 1/256 ms each, every later one half a millisecond.
double DearerClock()
{
    const double n = double(PathFinder::Get()->GetExpansions());
    return n <= 100.0 ? n / 256.0 : 100.0 / 256.0 + (n - 100.0) * 0.5;
}
} // namespace

// Expansions that grow dear in the middle of a slice still overrun its 2 ms by one expansion at
// most: the budget is tested before every expansion, not guessed from the slice's rate so far.
TEST(PathFinder, ASliceWhoseExpansionsGrowDearOverrunsByOneExpansionAtMost)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(21, 30, &unused));
    FinderScope finder;
    PathFinder::SetClock(DearerClock);
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    ASSERT_TRUE(nav.RequestPath({1190, 0, 1190}, nullptr, nullptr));
    PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
    ASSERT_TRUE(nav.IsPathSearchPending());
    // 100 cheap expansions (0.39 ms), then dear ones until the 2 ms are reached: 104 in all.
    EXPECT_EQ(PathFinder::Get()->GetExpansions(), 104);
    EXPECT_LE(PathFinder::Get()->GetTotalMs(), 2.0 + 0.5);
}

// On the default clock each slice of a small budget spends that budget, as the journal records
// it (the slice that ends the search excepted), a long search takes many slices, and the slices
// find the route and the expansions of one whole search. The rounds go on until the clock has run
// well past the time the finder takes to learn the processor counter's rate, so that the later
// rounds test the budget on the counter.
TEST(PathFinder, SlicesOnTheDefaultClockSpendTheirBudgetAndFindTheWholeSearchsRoute)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(21, 60, &unused));
    FinderScope finder;
    PathFinder::SetClock(nullptr);
    const bVector3 goal{2950, 0, 2950};
    auto place = [](WRoadNav& nav) {
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
    };
    WRoadNav whole;
    place(whole);
    ASSERT_TRUE(whole.FindPathNow(goal, nullptr, nullptr));
    const std::vector<uint16_t> route(whole.GetPath().begin(), whole.GetPath().end());
    const int expansions = PathFinder::Get()->GetExpansions();
    ASSERT_GT(expansions, 4000);

    constexpr double kBudgetMs = 0.05;
    const auto began = std::chrono::steady_clock::now();
    int rounds = 0;
    for (; rounds < 2000; ++rounds) {
        const double since = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        if (rounds >= 3 && since > 100.0)
            break;
        WRoadNav nav;
        place(nav);
        ASSERT_TRUE(nav.RequestPath(goal, nullptr, nullptr));
        Joylog::StartCapture();
        int services = 0;
        while (nav.IsPathSearchPending() && services < 100000) {
            PathFinder::Get()->Service(kBudgetMs);
            ++services;
        }
        const std::vector<uint8_t> log = Joylog::CaptureBytes();
        Joylog::Stop();
        ASSERT_FALSE(nav.IsPathSearchPending()) << "round " << rounds;
        EXPECT_EQ(std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end()), route) << "round " << rounds;
        EXPECT_EQ(PathFinder::Get()->GetExpansions(), expansions) << "round " << rounds;
        // A slice that spends 50 microseconds cannot hold a third of the search.
        ASSERT_GT(services, 3) << "round " << rounds;

        // The journal keeps each slice's expansions and time: every service but the one that
        // ended the search ran a slice that spent the whole budget.
        Joylog::StartReplay(log.data(), log.size());
        uint32_t sliceExpansions = 0, bits = 0;
        int slices = 0, spentWhole = 0;
        long expanded = 0;
        while (Joylog::TryReadValue(Joylog::JOYLOG_CHANNEL_PATHFINDER_TIMEOUT, &sliceExpansions) &&
               Joylog::TryReadValue(Joylog::JOYLOG_CHANNEL_PATHFINDER_TIMEOUT, &bits)) {
            ++slices;
            expanded += sliceExpansions;
            spentWhole += std::bit_cast<float>(bits) >= float(kBudgetMs * 0.99);
        }
        Joylog::Stop();
        EXPECT_EQ(expanded, long(expansions)) << "round " << rounds;
        EXPECT_GE(slices, services) << "round " << rounds;
        EXPECT_GE(spentWhole, services - 1) << "round " << rounds;
    }
    EXPECT_GE(rounds, 3);
}

TEST(PathFinder, ReplayedSlicesExpandAndChargeWhatWasCaptured)
{
    RoadNetworkScope scope;
    uint16_t unused;
    scope.Load(Grid(21, 10, &unused));
    FinderScope finder;
    const bVector3 goal{440, 0, 440};

    auto search = [&](std::vector<int>* expansions, std::vector<double>* charged) {
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(0, 0.5f, {0, 0, 0}, {1, 0, 0}, true);
        EXPECT_TRUE(nav.RequestPath(goal, nullptr, nullptr));
        int before = 0;
        double chargedBefore = 0.0;
        while (nav.IsPathSearchPending()) {
            PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
            expansions->push_back(PathFinder::Get()->GetExpansions() - before);
            charged->push_back(PathFinder::Get()->GetTotalMs() - chargedBefore);
            before = PathFinder::Get()->GetExpansions();
            chargedBefore = PathFinder::Get()->GetTotalMs();
        }
        return std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end());
    };

    gNow = 0.0;
    PathFinder::SetClock(SteppedClock);
    Joylog::StartCapture();
    std::vector<int> capturedExpansions;
    std::vector<double> capturedMs;
    const std::vector<uint16_t> captured = search(&capturedExpansions, &capturedMs);
    const std::vector<uint8_t> log = Joylog::CaptureBytes();
    Joylog::Stop();
    ASSERT_FALSE(captured.empty());
    ASSERT_GT(capturedExpansions.size(), 2u);

    // Replayed on a clock ten times faster, the slices do exactly what they did.
    gFastNow = 0.0;
    PathFinder::SetClock(FastClock);
    Joylog::StartReplay(log.data(), log.size());
    std::vector<int> replayedExpansions;
    std::vector<double> replayedMs;
    const std::vector<uint16_t> replayed = search(&replayedExpansions, &replayedMs);
    Joylog::Stop();
    EXPECT_EQ(replayed, captured);
    EXPECT_EQ(replayedExpansions, capturedExpansions);
    ASSERT_EQ(replayedMs.size(), capturedMs.size());
    for (size_t i = 0; i < capturedMs.size(); ++i)
        EXPECT_FLOAT_EQ(float(replayedMs[i]), float(capturedMs[i])) << i;

    // Without the journal the faster clock gives larger slices.
    std::vector<int> freeExpansions;
    std::vector<double> freeMs;
    gFastNow = 0.0;
    EXPECT_EQ(search(&freeExpansions, &freeMs), captured);
    EXPECT_LT(freeExpansions.size(), capturedExpansions.size());
}

TEST(PathFinder, AGoalHeadingAsksForTheGoalSegmentAtTheNodeItHeadsTo)
{
    // Nodes 0 (0, 0), 1 (100, 0), 2 (200, 0); segments 0-1 and 1-2; both ends dead ends.
    RoadPack pack;
    pack.profiles = {TwoWay()};
    pack.nodes = {{0, 0, 0, 0, {}}, {100, 0, 0, 0, {}}, {200, 0, 0, 0, {}}};
    AddSegment(pack, 0, 1);
    AddSegment(pack, 1, 2);
    RoadNetworkScope scope;
    scope.Load(pack);
    FinderScope finder;
    const bVector3 east{1, 0, 0}, west{-1, 0, 0};
    const struct {
        const char* name;
        const bVector3* heading;
        bool found;
    } cases[] = {{"no heading: either node", nullptr, true},
                 {"heading east: reached at node 2", &east, true},
                 {"heading west: node 1 only from the far side, which is a dead end", &west, false}};
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.SetForbidUTurn(true);
        nav.PlaceOnSegment(0, 0.5f, {50, 0, 0}, east, true);
        EXPECT_EQ(nav.FindPathNow({150, 0, 0}, c.heading, nullptr), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end()), (std::vector<uint16_t>{0, 1}))
                << c.name;
            EXPECT_EQ(nav.GetNavMode(), kNavPath) << c.name;
            EXPECT_EQ(nav.GetPathGoal(), 1) << c.name;
        } else {
            EXPECT_EQ(nav.GetPathCount(), 0) << c.name;
            EXPECT_EQ(nav.GetNavMode(), kNavHeading) << c.name;
        }
    }
}

TEST(PathFinder, ARouteOf510SearchNodesOrMoreFails)
{
    // A street of n crossings 10 m apart, each crossing with a short dead-end spur, so that every
    // crossing is a search node of the route.
    auto comb = [](int n) {
        RoadPack pack;
        pack.profiles = {TwoWay()};
        for (int i = 0; i < n; ++i)
            pack.nodes.push_back({float(i) * 10.0f, 0.0f, 0.0f, 0, {}});
        for (int i = 0; i < n; ++i)
            pack.nodes.push_back({float(i) * 10.0f, 0.0f, 5.0f, 0, {}});
        for (int i = 0; i + 1 < n; ++i)
            AddSegment(pack, uint16_t(i), uint16_t(i + 1));
        for (int i = 0; i < n; ++i)
            AddSegment(pack, uint16_t(i), uint16_t(n + i));
        return pack;
    };
    const struct {
        int crossings;
        bool found;
    } cases[] = {{400, true}, {505, true}, {520, false}};
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        scope.Load(comb(c.crossings));
        FinderScope finder;
        WRoadNav nav;
        nav.SetNavMode(kNavPath);
        nav.SetForbidUTurn(true);
        nav.PlaceOnSegment(0, 0.5f, {5, 0, 0}, {1, 0, 0}, true);
        const float goalX = float(c.crossings - 2) * 10.0f + 5.0f;
        EXPECT_EQ(nav.FindPathNow({goalX, 0, 0}, nullptr, nullptr), c.found) << c.crossings;
        EXPECT_EQ(nav.GetPathCount(), c.found ? c.crossings - 1 : 0) << c.crossings;
        EXPECT_EQ(nav.GetNavMode(), c.found ? kNavPath : kNavHeading) << c.crossings;
        EXPECT_FLOAT_EQ(nav.GetCookieSpacing(), 3.0f);
    }
}

TEST(PathFinder, AmongEqualCostsTheMostRecentlyInsertedNodeIsExpandedFirst)
{
    // From B two mirror-image spurs lead to C and D, the two ends of the goal street; the goal
    // point lies at its middle, so both ends are reached at the same cost. The spur listed later
    // at B is expanded later, its end inserted later, and that one comes out first.
    for (bool northFirst : {true, false}) {
        RoadPack pack;
        pack.profiles = {TwoWay()};
        pack.nodes = {{-100, 0, 0, 0, {}}, {0, 0, 0, 0, {}}, {50, 0, 20, 0, {}}, {50, 0, -20, 0, {}}};
        AddSegment(pack, 0, 1); // 0: A-B
        if (northFirst) {
            AddSegment(pack, 1, 2); // 1: B-C
            AddSegment(pack, 1, 3); // 2: B-D
        } else {
            AddSegment(pack, 1, 3); // 1: B-D
            AddSegment(pack, 1, 2); // 2: B-C
        }
        AddSegment(pack, 2, 3); // 3: C-D, the goal street
        MakeRoads(pack);
        RoadNetworkScope scope;
        scope.Load(pack);
        FinderScope finder;
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.SetForbidUTurn(true);
        nav.PlaceOnSegment(0, 0.5f, {-50, 0, 0}, {1, 0, 0}, true);
        ASSERT_TRUE(nav.FindPathNow({50, 0, 0}, nullptr, nullptr));
        EXPECT_EQ(std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end()), (std::vector<uint16_t>{0, 2, 3}))
            << (northFirst ? "north spur listed first" : "south spur listed first");
    }
}

// The demo's small city: from the loop's first street every other street (the bridge, whose ramps
// end on the ground unjoined, and the dense junction aside) can be routed to, through the corners and shape points where its roads run on,
// and the path ends on the street the goal lies on.
TEST(PathFinder, EveryStreetOfTheSmallCityCanBeRoutedToFromTheLoop)
{
    const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity();
    RoadNetworkScope scope;
    scope.Load(city.pack);
    FinderScope finder;
    const auto& ids = city.ids;
    for (uint16_t goal = 0; goal < ids.firstSpoke; ++goal) {
        if (goal == ids.ab || goal == ids.rampWest || goal == ids.bridge || goal == ids.rampEast)
            continue;
        const RoadPackSegment& s = city.pack.segments[goal];
        const RoadPackNode& a = city.pack.nodes[s.node0];
        const RoadPackNode& b = city.pack.nodes[s.node1];
        // A point a little off the middle, so the placement cannot pick a neighbour at a node.
        const bVector3 point{0.45f * a.x + 0.55f * b.x, 0.45f * a.y + 0.55f * b.y, 0.45f * a.z + 0.55f * b.z};
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.SetForbidUTurn(true);
        nav.PlaceOnSegment(ids.ab, 0.33f, {50, 0, 0}, {1, 0, 0}, true);
        ASSERT_TRUE(nav.FindPathNow(point, nullptr, nullptr)) << "segment " << goal;
        ASSERT_FALSE(nav.GetPath().empty());
        EXPECT_EQ(nav.GetPath().front(), ids.ab) << "segment " << goal;
        EXPECT_EQ(nav.GetPath().back(), goal) << "segment " << goal;
    }
}

// The small city with its junctions linked: from A-B eastbound the route to a street beyond B or
// F turns through the link that joins the two streets, and through no other.
TEST(PathFinder, RoutesOnTheSmallCityWithLinkedJunctionsTurnThroughTheirLinks)
{
    const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity(0.0f, 0.0f, 0.0f, true);
    RoadNetworkScope scope;
    scope.Load(city.pack);
    FinderScope finder;
    const auto& ids = city.ids;
    const struct {
        const char* name;
        uint16_t goal;
        std::vector<uint16_t> path;
    } cases[] = {
        {"straight on across B", ids.bc, {ids.ab, ids.linkB[0], ids.bc}},
        {"left at B up the middle street", ids.bj, {ids.ab, ids.linkB[1], ids.bj}},
        {"left at B, left at F", ids.fg, {ids.ab, ids.linkB[1], ids.bj, ids.jf, ids.linkF[1], ids.fg}},
        {"left at B, right at F", ids.ef, {ids.ab, ids.linkB[1], ids.bj, ids.jf, ids.linkF[2], ids.ef}},
    };
    for (const auto& c : cases) {
        const RoadPackSegment& s = city.pack.segments[c.goal];
        const RoadPackNode& a = city.pack.nodes[s.node0];
        const RoadPackNode& b = city.pack.nodes[s.node1];
        const bVector3 point{0.45f * a.x + 0.55f * b.x, 0.0f, 0.45f * a.z + 0.55f * b.z};
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.SetForbidUTurn(true);
        nav.PlaceOnSegment(ids.ab, 0.33f, {46, 0, 0}, {1, 0, 0}, true);
        ASSERT_TRUE(nav.FindPathNow(point, nullptr, nullptr)) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end()), c.path) << c.name;
    }
}

// A goal on the navigator's own street: the route is that street alone, and the navigator faces
// the goal along it, whichever end of the street lies nearer the goal.
TEST(PathFinder, AGoalOnTheStartStreetIsFacedWhicheverEndLiesNearerIt)
{
    // Nodes 0 (0, 0), 1 (200, 0), 2 (0, 100), 3 (200, -100): the street 0-1 with a street on at
    // each end, so that the navigator has a way on past either end.
    RoadPack pack;
    pack.profiles = {TwoWay()};
    pack.nodes = {{0, 0, 0, 0, {}}, {200, 0, 0, 0, {}}, {0, 0, 100, 0, {}}, {200, 0, -100, 0, {}}};
    AddSegment(pack, 0, 1);
    AddSegment(pack, 0, 2);
    AddSegment(pack, 1, 3);
    RoadNetworkScope scope;
    scope.Load(pack);
    FinderScope finder;
    const bVector3 east{1, 0, 0};
    const struct {
        const char* name;
        float from, goal;
        float facing; // +1 east, -1 west
    } cases[] = {{"goal ahead, nearer the end behind", 20.0f, 60.0f, 1.0f},
                 {"goal ahead, nearer the end ahead", 20.0f, 150.0f, 1.0f},
                 {"goal behind, nearer the end behind", 150.0f, 20.0f, -1.0f},
                 {"goal behind, nearer the end ahead", 150.0f, 120.0f, -1.0f}};
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(0, c.from / 200.0f, {c.from, 0, 0}, east, true);
        ASSERT_TRUE(nav.FindPathNow({c.goal, 0, 0}, nullptr, nullptr)) << c.name;
        EXPECT_EQ(std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end()), (std::vector<uint16_t>{0}))
            << c.name;
        EXPECT_GT(nav.GetForward().x * c.facing, 0.9f) << c.name;
        // Advanced along its route, it comes to the goal (and does not leave the street for
        // one of those beyond its ends).
        nav.Advance(std::fabs(c.goal - c.from), east);
        EXPECT_EQ(nav.GetSegment(), 0) << c.name;
        EXPECT_NEAR(nav.GetPosition().x, c.goal, 1.0f) << c.name;
    }
}

// A navigator whose trail already runs over the goal's segment, between the car and the
// navigator, is on its way there: the route finder records the goal and answers at once, with no
// route (a route search from the navigator's segment would send it on past the goal and back);
// without the trail the same request is searched and routed.
TEST(PathFinder, AGoalOnTheNavigatorsTrailNeedsNoRoute)
{
    // Nodes 0 (0, 0), 1 (200, 0), 2 (200, -100): the street 0-1 and the street 1-2 on from it.
    RoadPack pack;
    pack.profiles = {TwoWay()};
    pack.nodes = {{0, 0, 0, 0, {}}, {200, 0, 0, 0, {}}, {200, 0, -100, 0, {}}};
    AddSegment(pack, 0, 1);
    AddSegment(pack, 1, 2);
    RoadNetworkScope scope;
    scope.Load(pack);
    FinderScope finder;
    const bVector3 east{1, 0, 0};
    for (const bool trail : {true, false}) {
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.SetCookieTrail(trail);
        nav.PlaceOnSegment(0, 0.1f, {20, 0, 0}, east, true);
        nav.Advance(190.0f, east);
        ASSERT_EQ(nav.GetSegment(), 1) << "trail " << trail;
        const bool routed = nav.FindPathNow({100, 0, 0}, nullptr, nullptr);
        EXPECT_EQ(nav.GetPathGoal(), 0) << "trail " << trail;
        EXPECT_EQ(routed, !trail) << "trail " << trail;
        EXPECT_EQ(nav.HasPath(), !trail) << "trail " << trail;
        EXPECT_FALSE(nav.IsPathSearchPending()) << "trail " << trail;
    }
}

// The routes found and the nodes expanded for them over jittered grids with one-way, restricted
// and barred streets, in every branch mode, from both headings: a digest of every trip's path, its
// expansions and whether it was found, as the search gave them when its open list was first
// written (a change in how the search is run must find the same routes by the same expansions).
TEST(PathFinder, RoutesAndExpansionsOverTheGridsAreTheRecordedOnes)
{
    uint32_t digest = 2166136261u;
    auto mix = [&](uint32_t v) {
        for (int k = 0; k < 4; ++k) {
            digest ^= (v >> (8 * k)) & 0xFFu;
            digest *= 16777619u;
        }
    };
    int found = 0;
    for (uint32_t seed : {5u, 29u}) {
        RoadNetworkScope scope;
        uint16_t unused;
        scope.Load(Grid(seed, 14, &unused));
        ASSERT_TRUE(WRoadNetwork::IsValid());
        MarkBarriers(seed);
        FinderScope finder;
        uint32_t rng = seed * 131u + 7u;
        for (int branch : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
            for (int trial = 0; trial < 8; ++trial) {
                const int startSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
                const int goalSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
                bVector3 p, heading, goal, tangent;
                WRoadNetwork::GetSegmentPointAndTangent(startSeg, 0.5f, &p, &heading);
                if (trial % 2 == 1)
                    heading = {-heading.x, -heading.y, -heading.z};
                WRoadNetwork::GetSegmentPointAndTangent(goalSeg, 0.5f, &goal, &tangent);
                WRoadNav nav;
                nav.SetBranchMode(branch);
                nav.SetNavMode(kNavHeading);
                nav.PlaceOnSegment(startSeg, 0.5f, p, heading, true);
                const bool ok = nav.FindPathNow(goal, trial % 4 == 2 ? &tangent : nullptr, nullptr);
                found += ok;
                mix(ok ? 1u : 0u);
                mix(uint32_t(PathFinder::Get()->GetExpansions()));
                for (uint16_t s : nav.GetPath())
                    mix(s);
            }
        }
    }
    EXPECT_GT(found, 60);
    EXPECT_EQ(digest, 0x1ECBB554u) << std::hex << digest;
}

namespace {

// A grid of long streets (every street its own road, some one-way), each street's length its
// chord times a factor drawn from [low, high): below 1 the street is shorter than the straight
// line between its ends, so the straight-line estimate overstates what is left and the costs of
// the nodes taken from the open list rise and fall.
RoadPack LongStreets(uint32_t seed, int n, float spacing, float low, float high)
{
    uint32_t rng = seed;
    RoadPack pack;
    pack.profiles = {TwoWay()};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            pack.nodes.push_back({float(c) * spacing, 0.0f, float(r) * spacing, 0, {}});
    auto add = [&](int a, int b) {
        AddSegment(pack, uint16_t(a), uint16_t(b), uint16_t(bRandomWithSeed(9, &rng) == 0 ? kSegOneWay : 0));
        pack.segments.back().length = spacing * (low + bRandomFloatWithSeed(high - low, &rng));
    };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
            add(r * n + c, r * n + c + 1);
    for (int c = 0; c < n; ++c)
        for (int r = 0; r + 1 < n; ++r)
            add(r * n + c, (r + 1) * n + c);
    return pack;
}

} // namespace

// The routes found and the nodes expanded over cities many kilometres across, whose open lists
// hold costs tens of kilometres apart, and over streets shorter than their chords, whose costs
// fall below the start's: a digest of every trip's path, its expansions and whether it was found,
// as the search gave them with its open list kept as one binary heap.
TEST(PathFinder, RoutesAndExpansionsOverWideAndUnevenCitiesAreTheRecordedOnes)
{
    const struct {
        const char* name;
        uint32_t seed;
        float spacing, low, high;
        uint32_t digest;
    } cases[] = {
        {"20 km across, lengths the chords", 11u, 700.0f, 1.0f, 1.0f, 0x90119EF1u},
        {"20 km across, lengths 0.3 to 1.4 chords", 12u, 700.0f, 0.3f, 1.4f, 0xB7E2E364u},
        {"2 km across, lengths 0.2 to 1.0 chords", 13u, 70.0f, 0.2f, 1.0f, 0xD2497F98u},
    };
    for (const auto& c : cases) {
        uint32_t digest = 2166136261u;
        auto mix = [&](uint32_t v) {
            for (int k = 0; k < 4; ++k) {
                digest ^= (v >> (8 * k)) & 0xFFu;
                digest *= 16777619u;
            }
        };
        RoadNetworkScope scope;
        scope.Load(LongStreets(c.seed, 24, c.spacing, c.low, c.high));
        ASSERT_TRUE(WRoadNetwork::IsValid()) << c.name;
        FinderScope finder;
        uint32_t rng = c.seed * 97u + 3u;
        int found = 0;
        long expansions = 0;
        for (int branch : {0, 1, 8}) {
            for (int trial = 0; trial < 10; ++trial) {
                const int startSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
                const int goalSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
                bVector3 p, heading, goal, tangent;
                WRoadNetwork::GetSegmentPointAndTangent(startSeg, 0.5f, &p, &heading);
                if (trial % 2 == 1)
                    heading = {-heading.x, -heading.y, -heading.z};
                WRoadNetwork::GetSegmentPointAndTangent(goalSeg, 0.5f, &goal, &tangent);
                WRoadNav nav;
                nav.SetBranchMode(branch);
                nav.SetNavMode(kNavHeading);
                nav.PlaceOnSegment(startSeg, 0.5f, p, heading, true);
                const bool ok = nav.FindPathNow(goal, trial % 4 == 2 ? &tangent : nullptr, nullptr);
                found += ok;
                expansions += PathFinder::Get()->GetExpansions();
                mix(ok ? 1u : 0u);
                mix(uint32_t(PathFinder::Get()->GetExpansions()));
                for (uint16_t s : nav.GetPath())
                    mix(s);
            }
        }
        EXPECT_GT(found, 20) << c.name;
        EXPECT_GT(expansions, 300) << c.name;
        EXPECT_EQ(digest, c.digest) << c.name << ": " << std::hex << digest;
    }
}

// A navigator that follows the race route while the network's route is set keeps to the streets
// on it, in every branch mode that may turn round: here the route takes the diagonal where the
// way back round the rectangle is shorter, and a route with a gap gives no way at all.
TEST(PathFinder, ANavigatorFollowingTheRaceRouteKeepsToTheStreetsOnIt)
{
    // Nodes 0 (0, 0), 1 (400, 0), 2 (400, 600), 3 (0, 600): the rectangle's sides 0-1, 1-2, 2-3
    // and 3-0 (segments 0 to 3) and the diagonal 0-2 (segment 4).
    RoadPack pack;
    pack.profiles = {TwoWay()};
    pack.nodes = {{0, 0, 0, 0, {}}, {400, 0, 0, 0, {}}, {400, 0, 600, 0, {}}, {0, 0, 600, 0, {}}};
    AddSegment(pack, 0, 1);
    AddSegment(pack, 1, 2);
    AddSegment(pack, 2, 3);
    AddSegment(pack, 3, 0);
    AddSegment(pack, 0, 2);
    MakeRoads(pack);
    const struct {
        const char* name;
        bool follow, routeSet;
        std::vector<int> onRoute;
        std::vector<uint16_t> path; // empty: no way
    } cases[] = {
        {"following the route", true, true, {3, 4, 1}, {3, 4, 1}},
        {"following a route with a gap", true, true, {3, 1}, {}},
        {"following, but no route is set", true, false, {3, 4, 1}, {3, 2, 1}},
        {"not following", false, true, {3, 4, 1}, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        for (int branch : {0, 1, 3, 4, 6, 8}) {
            RoadNetworkScope scope;
            scope.Load(pack);
            for (int s : c.onRoute)
                WRoadNetwork::GetSegment(s)->flags |= kSegOnRoute;
            WRoadNetwork::SetRaceRouteFlag(c.routeSet);
            FinderScope finder;
            WRoadNav nav;
            nav.SetBranchMode(branch);
            nav.SetNavMode(kNavHeading);
            nav.SetFollowRaceRoute(c.follow);
            // On the west side near node 0, heading for it; the goal lies on the east side near
            // node 1, so the way round by node 3 (the rectangle's far corner) costs the least.
            nav.PlaceOnSegment(3, 0.8f, {0, 0, 120}, {0, 0, -1}, true);
            const bool found = nav.FindPathNow({400, 0, 100}, nullptr, nullptr);
            WRoadNetwork::SetRaceRouteFlag(false);
            EXPECT_EQ(found, !c.path.empty()) << c.name << ", branch mode " << branch;
            EXPECT_EQ(std::vector<uint16_t>(nav.GetPath().begin(), nav.GetPath().end()), c.path)
                << c.name << ", branch mode " << branch;
        }
    }
}

namespace {

// A jittered grid whose crossings carry, here and there, a loop (a road leaving the crossing and
// coming back to it over two corner nodes), a dead-end spur, and whose streets are now and then
// junction links, one-way, restricted or barred: road walks that end where they began, walks that
// end nowhere and junction-link steps all occur.
RoadPack LoopedGrid(uint32_t seed, int n)
{
    uint32_t rng = seed;
    RoadPack pack;
    pack.profiles = {TwoWay()};
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const float x = float(c) * 60.0f + bRandomFloatWithSeed(10.0f, &rng) - 5.0f;
            const float z = float(r) * 60.0f + bRandomFloatWithSeed(10.0f, &rng) - 5.0f;
            pack.nodes.push_back({x, 0.0f, z, 0, {}});
        }
    auto flags = [&]() -> uint16_t {
        const int k = bRandomWithSeed(16, &rng);
        return k == 0 ? kSegOneWay : k == 1 ? kSegRestricted : k == 2 ? kSegJunctionLink : 0;
    };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
            if (bRandomWithSeed(9, &rng) != 0)
                AddSegment(pack, uint16_t(r * n + c), uint16_t(r * n + c + 1), flags());
    for (int c = 0; c < n; ++c)
        for (int r = 0; r + 1 < n; ++r)
            if (bRandomWithSeed(9, &rng) != 0)
                AddSegment(pack, uint16_t(r * n + c), uint16_t((r + 1) * n + c), flags());
    const int crossings = n * n;
    for (int j = 0; j < crossings; ++j) {
        const int k = bRandomWithSeed(5, &rng);
        const RoadPackNode at = pack.nodes[size_t(j)];
        if (k == 0 && at.segments.size() <= 5) {
            // A loop through two corners 12 and 17 m away, its streets now and then winding far
            // longer than their chords (80 m each); now and then one way round.
            const uint16_t a = uint16_t(pack.nodes.size());
            pack.nodes.push_back({at.x + 12.0f, 0.0f, at.z + 3.0f, 0, {}});
            pack.nodes.push_back({at.x + 14.0f, 0.0f, at.z + 17.0f, 0, {}});
            const bool winding = bRandomWithSeed(2, &rng) == 0;
            const uint16_t oneWay = bRandomWithSeed(3, &rng) == 0 ? kSegOneWay : 0;
            AddSegment(pack, uint16_t(j), a, oneWay);
            AddSegment(pack, a, uint16_t(a + 1), oneWay);
            AddSegment(pack, uint16_t(a + 1), uint16_t(j), oneWay);
            if (winding)
                for (size_t k = pack.segments.size() - 3; k < pack.segments.size(); ++k)
                    pack.segments[k].length = 80.0f;
        } else if (k == 1 && at.segments.size() <= 6) {
            const uint16_t d = uint16_t(pack.nodes.size());
            pack.nodes.push_back({at.x - 9.0f, 0.0f, at.z + 21.0f, 0, {}});
            AddSegment(pack, uint16_t(j), d);
        }
    }
    MakeRoads(pack);
    return pack;
}

// Routes `trips` requests between streets drawn from `rng` over the loaded network, in each of
// the branch modes, from both headings, with and without a goal heading, and mixes each trip's
// outcome, expansions and path into `mix`.
template <typename Mix>
int RouteTrips(uint32_t rng, std::initializer_list<int> branches, int trips, Mix&& mix)
{
    int found = 0;
    for (int branch : branches) {
        for (int trial = 0; trial < trips; ++trial) {
            const int startSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
            const int goalSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
            bVector3 p, heading, goal, tangent;
            WRoadNetwork::GetSegmentPointAndTangent(startSeg, 0.5f, &p, &heading);
            if (trial % 2 == 1)
                heading = {-heading.x, -heading.y, -heading.z};
            WRoadNetwork::GetSegmentPointAndTangent(goalSeg, 0.5f, &goal, &tangent);
            WRoadNav nav;
            nav.SetBranchMode(branch);
            nav.SetNavMode(kNavHeading);
            nav.PlaceOnSegment(startSeg, 0.5f, p, heading, true);
            const bool ok = nav.FindPathNow(goal, trial % 3 == 2 ? &tangent : nullptr, nullptr);
            found += ok;
            mix(ok ? 1u : 0u);
            mix(uint32_t(PathFinder::Get()->GetExpansions()));
            for (uint16_t s : nav.GetPath())
                mix(s);
        }
    }
    return found;
}

struct Digest {
    uint32_t value = 2166136261u;
    void operator()(uint32_t v)
    {
        for (int k = 0; k < 4; ++k) {
            value ^= (v >> (8 * k)) & 0xFFu;
            value *= 16777619u;
        }
    }
};

} // namespace

// Many requests over the generated city (every street a road of its own, four search nodes a
// crossing, some streets one-way or barred) and over a grid with loops, spurs and junction links:
// the routes, the ties between equal costs and the expansions of every request are the ones the
// search gave before it learnt to pass over the road ends of a crossing already expanded at a
// cost no higher.
TEST(PathFinder, RoutesAndExpansionsOverTheGeneratedCityAndLoopedGridsAreTheRecordedOnes)
{
    const std::initializer_list<int> branches = {0, 1, 2, 3, 4, 5, 7, 8};
    {
        RoadNetworkScope scope;
        uint32_t draw = 20000;
        scope.Load(nrtools::GridCityPack(36, 40.0f, TwoWay(), [&] {
            return uint16_t(bRandomWithSeed(12, &draw) == 0 ? kSegOneWay : 0);
        }));
        ASSERT_TRUE(WRoadNetwork::IsValid());
        MarkBarriers(31);
        FinderScope finder;
        Digest digest;
        const int found = RouteTrips(71u, branches, 24, digest);
        EXPECT_GT(found, 150);
        EXPECT_EQ(digest.value, 0xE077D7B5u) << "generated city: " << std::hex << digest.value;
    }
    const struct {
        uint32_t seed, digest;
    } grids[] = {{8u, 0xB4C7D371u}, {44u, 0x7F099592u}};
    for (const auto& [seed, recorded] : grids) {
        RoadNetworkScope scope;
        scope.Load(LoopedGrid(seed, 18));
        ASSERT_TRUE(WRoadNetwork::IsValid());
        MarkBarriers(seed);
        FinderScope finder;
        Digest digest;
        const int found = RouteTrips(seed * 13u + 5u, branches, 24, digest);
        EXPECT_GT(found, 100) << seed;
        EXPECT_EQ(digest.value, recorded) << "looped grid " << seed << ": " << std::hex << digest.value;
    }
}

// A search sliced over many ticks while its rules change between the slices (barriers put up and
// taken down, the navigator's branch mode switched) expands and routes as it did before the search
// remembered what it had expanded: nothing learnt in one slice is trusted in the next.
TEST(PathFinder, ASlicedSearchWhoseRulesChangeBetweenSlicesIsTheRecordedOne)
{
    RoadNetworkScope scope;
    uint32_t draw = 777;
    scope.Load(nrtools::GridCityPack(30, 40.0f, TwoWay(), [&] {
        return uint16_t(bRandomWithSeed(10, &draw) == 0 ? kSegOneWay : 0);
    }));
    ASSERT_TRUE(WRoadNetwork::IsValid());
    FinderScope finder;
    gNow = 0.0;
    PathFinder::SetClock(SteppedClock);
    Digest digest;
    uint32_t rng = 4242;
    int found = 0, slices = 0;
    for (int trip = 0; trip < 8; ++trip) {
        const int startSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
        const int goalSeg = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
        bVector3 p, heading, goal, tangent;
        WRoadNetwork::GetSegmentPointAndTangent(startSeg, 0.5f, &p, &heading);
        WRoadNetwork::GetSegmentPointAndTangent(goalSeg, 0.5f, &goal, &tangent);
        WRoadNav nav;
        nav.SetBranchMode(3);
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(startSeg, 0.5f, p, heading, true);
        ASSERT_TRUE(nav.RequestPath(goal, nullptr, nullptr));
        for (int slice = 0; nav.IsPathSearchPending() && slice < 100000; ++slice) {
            PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
            ++slices;
            for (int k = 0; k < 40; ++k) {
                RoadSegment* s = WRoadNetwork::GetSegment(bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng));
                s->flags ^= kSegRaceBarrier;
            }
            if (slice % 7 == 6)
                nav.SetBranchMode(nav.GetBranchMode() == 3 ? 1 : 3);
        }
        found += nav.HasPath();
        digest(nav.HasPath() ? 1u : 0u);
        digest(uint32_t(PathFinder::Get()->GetExpansions()));
        for (uint16_t s : nav.GetPath())
            digest(s);
    }
    EXPECT_GT(found, 3);
    EXPECT_GT(slices, 200);
    EXPECT_EQ(digest.value, 0xB0E1843Du) << std::hex << digest.value;
}

// A crossing J whose junction link leads on into a loop that comes back to the crossing M at the
// link's far end (the link far shorter than the straight line, so M's node is taken out early).
// Expanded, M's loop node reaches itself round the loop and goes back on the open list at a higher
// cost; a later node at J, come by the longer way through X2, then offers it a lower cost than
// that and takes it over, which costs one more expansion before the goal is reached (the route
// through the link and the loop is one the path building cannot follow, so none is written):
// the search expands what it did before it learnt to pass over road ends already expanded at a
// crossing.
TEST(PathFinder, ANodePutBackAtAHigherCostByALoopIsTakenOverByALaterCheaperWay)
{
    RoadPack pack;
    pack.profiles = {TwoWay()};
    // X0, X1, X2, J, M, A, B, E, F.
    pack.nodes = {{-100, 0, 0, 0, {}}, {0, 0, 0, 0, {}},  {0, 0, 100, 0, {}}, {50, 0, 0, 0, {}}, {250, 0, 0, 0, {}},
                  {260, 0, 60, 0, {}}, {240, 0, 60, 0, {}}, {450, 0, 0, 0, {}}, {500, 0, 0, 0, {}}};
    const struct {
        uint16_t a, b, flags;
        float length;
    } streets[] = {
        {0, 1, 0, 100.0f}, {1, 3, 0, 50.0f},  {1, 2, 0, 100.0f}, {2, 3, 0, 100.0f}, {3, 4, kSegJunctionLink, 0.1f},
        {4, 7, 0, 400.0f}, {4, 5, 0, 100.0f}, {5, 6, 0, 100.0f}, {6, 4, 0, 100.0f}, {7, 8, 0, 50.0f},
    };
    for (const auto& s : streets) {
        AddSegment(pack, s.a, s.b, s.flags);
        pack.segments.back().length = s.length;
    }
    MakeRoads(pack);
    RoadNetworkScope scope;
    scope.Load(pack);
    ASSERT_TRUE(WRoadNetwork::IsValid());
    FinderScope finder;
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.5f, {-50, 0, 0}, {1, 0, 0}, true);
    ASSERT_EQ(nav.GetNodeAhead(), 1);
    EXPECT_FALSE(nav.FindPathNow({475, 0, 0}, nullptr, nullptr));
    EXPECT_EQ(PathFinder::Get()->GetExpansions(), 9);
    EXPECT_TRUE(nav.GetPath().empty());
}

// One finder kept while the network is unloaded and another of the same size is loaded into the
// same bytes (so the tables lie at the same addresses and hold the same counts): the second
// network's streets are longer here and there, run the other way (their ends swapped, so that
// every one-way street may now be entered only from its other end), or both. The kept
// finder routes and expands over it exactly as a finder made for it does, and differently from
// the first network: nothing the finder kept of the first network's layout is used on the second.
TEST(PathFinder, AFinderKeptWhileAnotherNetworkIsLoadedIntoTheSameBytesRoutesOverTheNewOne)
{
    auto city = [](uint32_t draw) {
        return nrtools::GridCityPack(16, 40.0f, TwoWay(), [&] {
            return uint16_t(bRandomWithSeed(12, &draw) == 0 ? kSegOneWay : 0);
        });
    };
    const RoadPack first = city(515u);
    const struct {
        const char* name;
        bool longer, swapped;
    } cases[] = {{"longer streets", true, false}, {"swapped ends", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        RoadPack second = first;
        uint32_t rng = 99u;
        for (RoadPackSegment& s : second.segments) {
            const int k = bRandomWithSeed(4, &rng);
            if (c.longer && k == 0)
                s.length = 40.0f * 2.5f;
            if (c.swapped && (k == 1 || (s.flags & kSegOneWay) != 0))
                std::swap(s.node0, s.node1);
        }
        const std::vector<uint8_t> firstBytes = nrtools::WriteRoadPackChunk(first);
        const std::vector<uint8_t> secondBytes = nrtools::WriteRoadPackChunk(second);
        ASSERT_EQ(firstBytes.size(), secondBytes.size()) << c.name;
        LoadedChunk chunk(firstBytes);
        auto load = [&](const std::vector<uint8_t>& bytes) {
            std::memcpy(chunk.Bytes(), bytes.data(), bytes.size());
            WRoadNetwork::LoadChunk(chunk.Chunk());
            WRoadNetwork::Init(0);
        };
        auto route = [] {
            Digest digest;
            EXPECT_GT(RouteTrips(404u, {0, 3, 8}, 16, digest), 30);
            return digest.value;
        };
        RoadNetworkScope scope; // resets the network's service around the case
        load(firstBytes);
        ASSERT_TRUE(WRoadNetwork::IsValid()) << c.name;
        const RoadSegment* firstSegments = WRoadNetwork::GetSegment(0);
        PathFinder::Create();
        const uint32_t overFirst = route();
        WRoadNetwork::UnloadChunk(chunk.Chunk());
        load(secondBytes);
        ASSERT_TRUE(WRoadNetwork::IsValid()) << c.name;
        ASSERT_EQ(WRoadNetwork::GetSegment(0), firstSegments) << c.name;
        const uint32_t kept = route();
        PathFinder::Destroy();
        PathFinder::Create();
        const uint32_t fresh = route();
        PathFinder::Destroy();
        WRoadNetwork::UnloadChunk(chunk.Chunk());
        EXPECT_NE(fresh, overFirst) << c.name;
        EXPECT_EQ(kept, fresh) << c.name << std::hex << ": kept " << kept << ", fresh " << fresh;
    }
}

// Over streets much shorter than their chords a node taken from the open list can add one of lower
// cost than its own, which is taken next and may reach, at a lower cost, a node still open in the
// list of the first one's cost and now first in it: that node leaves the list from its head. The
// routes and expansions of trips over cities where this happens are the recorded ones.
TEST(PathFinder, NodesLoweredWhileFirstInTheirCostsListRouteAsRecorded)
{
    const struct {
        uint32_t seed;
        float low;
        uint32_t digest;
    } cases[] = {{2u, 0.5f, 0xBC2B0A27u}, {6u, 0.05f, 0xFA7DD16Cu}, {10u, 0.2f, 0x5F30056Au}};
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        scope.Load(LongStreets(c.seed, 12, 60.0f, c.low, 1.0f));
        ASSERT_TRUE(WRoadNetwork::IsValid()) << c.seed;
        FinderScope finder;
        Digest digest;
        const int found = RouteTrips(c.seed * 7u + 1u, {0, 1}, 30, digest);
        EXPECT_GT(found, 40) << c.seed;
        EXPECT_EQ(digest.value, c.digest) << c.seed << ": " << std::hex << digest.value;
    }
}
