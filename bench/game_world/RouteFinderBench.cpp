// Route searches over a generated city: a 100 x 100 grid of crossings 40 m apart (19,800 streets,
// each its own road, a few one-way) loaded as a road pack. A step is 30 route requests from
// scattered streets to scattered goals: ours queues them on navigators and runs the route finder's
// queue to its end (A* over road ends, quarter-metre costs, each route rebuilt into the
// navigator's path); when Boost.Graph is present its astar_search runs the same 30 searches on the
// same graph (one vertex per crossing, one edge per street and direction allowed, the streets'
// lengths, the straight-line distance to the goal as heuristic), in the same program, in
// alternation. Counters: microseconds per step each side, the ratio boost/ours (above 1: ours is
// faster), the routes found, and each side's nodes expanded with the time per node.
//
// Our search stands on road ends, not crossings: a search node is a street's end reached along that
// street (four at a crossing of four streets), from which every other street of the crossing is
// taken, never the one it came by, and a one-way street only from its node 0. The second pair runs
// astar_search over that same space: a vertex per street end, an edge from each to every other
// street of its crossing that may be entered there, leading to that street's far end, with the
// street's length, and the straight-line distance from the end's crossing to the goal as heuristic;
// it starts at the start street's node-1 end, as the first pair starts at its node-1 crossing, and
// stops when it examines an end standing at the crossing nearest the goal point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/RoadPackWriter.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/math/bRandom.h"
#include "game/world/WPathFinder.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"

#if __has_include(<boost/graph/astar_search.hpp>)
#define NR_BENCH_WITH_BOOST_GRAPH 1
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#else
#define NR_BENCH_WITH_BOOST_GRAPH 0
#endif

namespace {

constexpr int kSide = 100;
constexpr float kSpacing = 40.0f;
constexpr int kRequests = 30;

struct City {
    std::unique_ptr<uint8_t[]> storage;
    bool loaded = false;
};

City& LoadCity()
{
    static City city;
    if (city.loaded)
        return city;
    nrtools::RoadPackProfile p;
    p.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    p.split = 1;
    // A few streets are one-way, from a seeded draw per street.
    uint32_t rng = 20000;
    const nrtools::RoadPack pack = nrtools::GridCityPack(
        kSide, kSpacing, p, [&] { return uint16_t(bRandomWithSeed(12, &rng) == 0 ? kSegOneWay : 0); });
    const std::vector<uint8_t> bytes = nrtools::WriteRoadPackChunk(pack);
    city.storage.reset(new uint8_t[bytes.size() + 16]);
    uint8_t* at = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(city.storage.get()) + 15) & ~uintptr_t(15));
    std::memcpy(at, bytes.data(), bytes.size());
    WRoadNetwork::LoadChunk(bChunk::At(at));
    WRoadNetwork::Init(0);
    city.loaded = WRoadNetwork::IsValid();
    PathFinder::Create();
    return city;
}

struct Trip {
    int startSegment;
    bVector3 start, heading, goal;
};

std::vector<Trip> Trips()
{
    std::vector<Trip> trips;
    uint32_t rng = 30;
    for (int i = 0; i < kRequests; ++i) {
        Trip t;
        t.startSegment = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
        WRoadNetwork::GetSegmentPointAndTangent(t.startSegment, 0.5f, &t.start, &t.heading);
        const int goal = bRandomWithSeed(WRoadNetwork::GetSegmentCount(), &rng);
        bVector3 tangent;
        WRoadNetwork::GetSegmentPointAndTangent(goal, 0.5f, &t.goal, &tangent);
        trips.push_back(t);
    }
    return trips;
}

// Each request is queued and served to its end in turn, so that every search's node expansions
// can be added up.
int RunOurs(std::vector<std::unique_ptr<WRoadNav>>& navs, const std::vector<Trip>& trips, long* expansions)
{
    PathFinder* finder = PathFinder::Get();
    for (size_t i = 0; i < trips.size(); ++i) {
        navs[i]->SetNavMode(kNavHeading);
        navs[i]->PlaceOnSegment(trips[i].startSegment, 0.5f, trips[i].start, trips[i].heading, true);
        navs[i]->RequestPath(trips[i].goal, nullptr, nullptr);
        while (!finder->IsEmpty())
            finder->Service(1000.0);
        *expansions += finder->GetExpansions();
    }
    int found = 0;
    for (auto& nav : navs)
        found += nav->HasPath();
    return found;
}

#if NR_BENCH_WITH_BOOST_GRAPH
using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

Graph BuildGraph()
{
    Graph g(size_t(WRoadNetwork::GetNodeCount()));
    for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i) {
        const RoadSegment* s = WRoadNetwork::GetSegment(i);
        boost::add_edge(s->node[0], s->node[1], s->Length(), g);
        if (!s->Has(kSegOneWay))
            boost::add_edge(s->node[1], s->node[0], s->Length(), g);
    }
    return g;
}

struct Found {};
class GoalVisitor : public boost::default_astar_visitor {
public:
    GoalVisitor(Vertex goal, long* examined) : mGoal(goal), mExamined(examined) {}
    void examine_vertex(Vertex u, const Graph&)
    {
        ++*mExamined;
        if (u == mGoal)
            throw Found();
    }

private:
    Vertex mGoal;
    long* mExamined;
};

// Both searches' heuristic: the straight line from a crossing to the goal point.
float StraightLineToGoal(const RoadNode* n, const bVector3& goal)
{
    const float dx = n->x - goal.x, dy = n->y - goal.y, dz = n->z - goal.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class Distance : public boost::astar_heuristic<Graph, float> {
public:
    explicit Distance(const bVector3& goal) : mGoal(goal) {}
    float operator()(Vertex v) const
    {
        return StraightLineToGoal(WRoadNetwork::GetNode(int(v)), mGoal);
    }

private:
    bVector3 mGoal;
};

// The road-end graph: vertex 2 s + e stands at node e of street s, reached along s.
Graph BuildRoadEndGraph()
{
    const int segments = WRoadNetwork::GetSegmentCount();
    Graph g(size_t(2 * segments));
    for (int s = 0; s < segments; ++s) {
        const RoadSegment* from = WRoadNetwork::GetSegment(s);
        for (int e = 0; e < 2; ++e) {
            const RoadNode* at = WRoadNetwork::GetNode(from->node[e]);
            for (int k = 0; k < at->SegmentCount(); ++k) {
                const int t = at->segments[k];
                if (t == s)
                    continue;
                const RoadSegment* to = WRoadNetwork::GetSegment(t);
                const int entered = to->node[0] == from->node[e] ? 0 : 1;
                if (entered == 1 && to->Has(kSegOneWay))
                    continue;
                boost::add_edge(Vertex(2 * s + e), Vertex(2 * t + (1 - entered)), to->Length(), g);
            }
        }
    }
    return g;
}

// Stops at the first examined road end that stands at the goal crossing.
class RoadEndGoalVisitor : public boost::default_astar_visitor {
public:
    RoadEndGoalVisitor(int goalNode, long* examined) : mGoalNode(goalNode), mExamined(examined) {}
    void examine_vertex(Vertex u, const Graph&)
    {
        ++*mExamined;
        if (WRoadNetwork::GetSegment(int(u / 2))->node[u % 2] == mGoalNode)
            throw Found();
    }

private:
    int mGoalNode;
    long* mExamined;
};

class RoadEndDistance : public boost::astar_heuristic<Graph, float> {
public:
    explicit RoadEndDistance(const bVector3& goal) : mGoal(goal) {}
    float operator()(Vertex v) const
    {
        return StraightLineToGoal(WRoadNetwork::GetNode(WRoadNetwork::GetSegment(int(v / 2))->node[v % 2]), mGoal);
    }

private:
    bVector3 mGoal;
};

int RunBoostRoadEnds(const Graph& g, const std::vector<Trip>& trips, std::vector<Vertex>& pred, std::vector<float>& dist,
                     long* examined)
{
    int found = 0;
    for (const Trip& t : trips) {
        const int goal = int(std::lround(t.goal.z / kSpacing)) * kSide + int(std::lround(t.goal.x / kSpacing));
        try {
            boost::astar_search(g, Vertex(2 * t.startSegment + 1), RoadEndDistance(t.goal),
                                boost::predecessor_map(&pred[0]).distance_map(&dist[0]).visitor(RoadEndGoalVisitor(goal, examined)));
        } catch (const Found&) {
            ++found;
        }
    }
    return found;
}

int RunBoost(const Graph& g, const std::vector<Trip>& trips, std::vector<Vertex>& pred, std::vector<float>& dist,
             long* examined)
{
    int found = 0;
    for (const Trip& t : trips) {
        const RoadSegment* s = WRoadNetwork::GetSegment(t.startSegment);
        // The goal vertex: the crossing nearest the goal point (the middle of a street).
        const int goal = int(std::lround(t.goal.z / kSpacing)) * kSide + int(std::lround(t.goal.x / kSpacing));
        try {
            boost::astar_search(g, Vertex(s->node[1]), Distance(t.goal),
                                boost::predecessor_map(&pred[0]).distance_map(&dist[0]).visitor(GoalVisitor(Vertex(goal), examined)));
        } catch (const Found&) {
            ++found;
        }
    }
    return found;
}
#endif

// Ours against Boost's astar_search over the crossing graph, or over the road-end graph (the
// space ours searches).
void RunRoutePair(benchmark::State& state, bool overRoadEnds)
{
    if (!LoadCity().loaded) {
        state.SkipWithError("the city did not load");
        return;
    }
    const std::vector<Trip> trips = Trips();
    std::vector<std::unique_ptr<WRoadNav>> navs;
    for (int i = 0; i < kRequests; ++i)
        navs.push_back(std::make_unique<WRoadNav>());
#if NR_BENCH_WITH_BOOST_GRAPH
    const Graph g = overRoadEnds ? BuildRoadEndGraph() : BuildGraph();
    std::vector<Vertex> pred(boost::num_vertices(g));
    std::vector<float> dist(boost::num_vertices(g));
#endif
    double oursSeconds = 0.0, peerSeconds = 0.0;
    int oursFound = 0, peerFound = 0;
    long oursExpansions = 0, peerExamined = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        oursFound = RunOurs(navs, trips, &oursExpansions);
        auto t1 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
#if NR_BENCH_WITH_BOOST_GRAPH
        t0 = std::chrono::steady_clock::now();
        peerFound = overRoadEnds ? RunBoostRoadEnds(g, trips, pred, dist, &peerExamined)
                                 : RunBoost(g, trips, pred, dist, &peerExamined);
        t1 = std::chrono::steady_clock::now();
        peerSeconds += std::chrono::duration<double>(t1 - t0).count();
#endif
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = benchmark::Counter(oursSeconds * 1e6 / n);
    state.counters["ours_found"] = oursFound;
    // Our search has a node per road end (four per crossing of this city, where every street is
    // a road of its own), Boost's one per crossing: the time per node expanded compares the work
    // per step of the two searches.
    state.counters["ours_expansions"] = double(oursExpansions) / n;
    state.counters["ours_ns_per_expansion"] = oursSeconds * 1e9 / double(std::max(oursExpansions, 1L));
#if NR_BENCH_WITH_BOOST_GRAPH
    state.counters["boost_us"] = benchmark::Counter(peerSeconds * 1e6 / n);
    state.counters["boost/ours"] = benchmark::Counter(peerSeconds / oursSeconds);
    state.counters["boost_found"] = peerFound;
    state.counters["boost_examined"] = double(peerExamined) / n;
    state.counters["boost_ns_per_examined"] = peerSeconds * 1e9 / double(std::max(peerExamined, 1L));
#else
    (void)overRoadEnds;
    (void)peerSeconds;
    (void)peerFound;
    (void)peerExamined;
#endif
}
void BM_RouteRequestsVersusBoostAStar(benchmark::State& state) { RunRoutePair(state, false); }
BENCHMARK(BM_RouteRequestsVersusBoostAStar)->Unit(benchmark::kMillisecond);

// The same 30 trips, ours against astar_search over the road-end graph (the space ours searches).
void BM_RouteRequestsVersusBoostAStarOverRoadEnds(benchmark::State& state) { RunRoutePair(state, true); }
BENCHMARK(BM_RouteRequestsVersusBoostAStarOverRoadEnds)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
