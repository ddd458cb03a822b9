// The race's shortcut tables over the generated loop with marks of its own: which route segments
// give a shortcut entry (both shortcut marks and a fork node), the entry's id (the road of the
// shortcut's entrance) and whether it lies behind the fork, the last shortcut; a human racer on the
// entrance reveals it and opens its node, so that a route search that stops at barriers takes the
// shortcut; nearing a marked shortcut whose entrance lies across a junction link approaches it;
// of two shortcuts in a row the entrance that meets the other's at its far end is linked to it.
#include "game/gameplay/racestatus/GRaceRoute.h"
#include "game/gameplay/racestatus/GRaceRouteUpkeep.h"
#include "game/gameplay/public/IGameplay.h"
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/gameplay/racestatus/GRaceStatus.h"
#include "game/world/WPathFinder.h"
#include "game/world/WRoadNav.h"
#include "tests/game/engine/ScopedSeam.h"
#include "tests/game/gameplay/GRaceRouteTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace routetest;
using Edit = std::function<void(nrtools::RoadPack&)>;

// A loop segment moved onto a road of its own (roads are added up to it).
void PutOnRoad(nrtools::RoadPack& pack, int segment, int16_t road)
{
    while (pack.roads.size() <= size_t(road))
        pack.roads.push_back({});
    pack.segments[size_t(segment)].road = road;
}

void Mark(nrtools::RoadPack& pack, int segment, uint16_t flags) { pack.segments[size_t(segment)].flags |= flags; }

// The shortcut marks itself as its entrance.
void ShortcutIsItsEntrance(nrtools::RoadPack& pack) { Mark(pack, kShortcutSegment, kSegRouteEntry | kSegBypassed); }

bool Holds(std::span<const uint16_t> path, int segment)
{
    return std::find(path.begin(), path.end(), uint16_t(segment)) != path.end();
}

// A track with one player barrier line, 14 m long, across the middle of the shortcut (the 2-D
// points are (z, -x)).
struct ShortcutBarrierTrack : WRoadTrackInfo {
    int GetBarrierLineCount() override { return 1; }
    WBarrierLine GetBarrierLine(int) override { return {{197.5f, -132.5f}, {207.5f, -142.5f}, true, true}; }
    bool IsInZone(const bVector2&, int) override { return false; }
};

struct TableCase {
    const char* what;
    Edit edit;
    std::function<void()> afterLoad; // marks the network writes at run time
    int index;                       // the entry expected filled, -1 none
    int16_t id;
    int behindFork;
};

} // namespace

TEST(GRaceRouteShortcuts, EntriesComeFromMarkedRouteSegmentsAtTheirFork)
{
    const TableCase cases[] = {
        {"the shortcut is its own entrance", ShortcutIsItsEntrance, {}, 0, 1, 0},
        {"the entrance lies behind the fork, beyond the way on from the join",
         [](nrtools::RoadPack& p) {
             Mark(p, kShortcutSegment, kSegRouteEntry);
             PutOnRoad(p, 11, 2);
             Mark(p, 11, kSegBypassed);
         },
         {}, 0, 2, 1},
        {"the way to the entrance is blocked",
         [](nrtools::RoadPack& p) {
             Mark(p, kShortcutSegment, kSegRouteEntry);
             PutOnRoad(p, 11, 2);
             Mark(p, 11, kSegBypassed);
         },
         [] { WRoadNetwork::GetSegment(10)->flags |= kSegPlayerBarrier; }, -1, -1, 0},
        {"an entrance without the entry mark", [](nrtools::RoadPack& p) { Mark(p, kShortcutSegment, kSegBypassed); },
         {}, -1, -1, 0},
        {"both marks on a shortcut road between two plain nodes",
         [](nrtools::RoadPack& p) {
             PutOnRoad(p, 4, 3);
             Mark(p, 4, kSegRouteEntry | kSegBypassed);
         },
         [] {
             WRoadNetwork::GetRoad(3)->shortcut = 1;
             WRoadNetwork::MarkShortcutSegments();
         },
         -1, -1, 0},
    };
    for (const TableCase& c : cases) {
        LoopNetwork network(0, c.edit);
        if (c.afterLoad)
            c.afterLoad();
        GRaceRoute route;
        route.Build(LoopCircuit(2));
        ASSERT_TRUE(route.IsRouteSegment(kShortcutSegment)) << c.what;
        for (int i = 0; i < kRaceMaxShortcuts; ++i) {
            const GRaceShortcut& e = route.GetShortcutEntry(i);
            if (i != c.index) {
                EXPECT_EQ(e.id, -1) << c.what << ": entry " << i;
                EXPECT_EQ(e.revealed, 1) << c.what << ": entry " << i;
                continue;
            }
            EXPECT_EQ(e.id, c.id) << c.what;
            EXPECT_EQ(e.behindFork, c.behindFork) << c.what;
            EXPECT_EQ(e.revealed, 0) << c.what << ": not a boss race in career play";
            EXPECT_EQ(route.FindShortcut(c.id), i) << c.what;
        }
        // The fork of the entries is the join of the shortcut with the loop, the only fork here.
        EXPECT_EQ(route.GetLastShortcut(), c.index < 0 ? 255 : c.index) << c.what;
    }
}

namespace {

struct ShortcutGameplay : IGameplay {
    IRaceStatus* RaceStatus() override { return race; }
    IRaceStatus* race = nullptr;
};

} // namespace

// The road an entry is named by is the one the network's navigators ask the race status about:
// a navigator on the bypassed road behind the fork learns which shortcut bypasses it.
TEST(GRaceRouteShortcuts, TheBypassedRoadBehindTheForkAnswersItsShortcut)
{
    LoopNetwork network(0, [](nrtools::RoadPack& p) {
        Mark(p, kShortcutSegment, kSegRouteEntry);
        PutOnRoad(p, 11, 2);
        Mark(p, 11, kSegBypassed);
    });
    GRaceStatus race;
    ShortcutGameplay gameplay;
    gameplay.race = &race;
    ScopedSeam<IGameplay> seam(&gameplay);
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(11)), 255);
    race.Route().Build(LoopCircuit(2));
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(11)), 0);
    EXPECT_EQ(WRoadNetwork::GetBypassShortcutIndex(*WRoadNetwork::GetSegment(12)), 255); // no bypass road
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(11, 0.5f, LoopPoint(460.0f), LoopDirection(460.0f), true);
    EXPECT_EQ(nav.GetBypassShortcutIndex(), 0);
}

TEST(GRaceRouteShortcuts, AHumanOnTheEntranceRevealsItAndOpensItsNodeToRouteSearches)
{
    LoopNetwork network(0, ShortcutIsItsEntrance);
    GRaceRoute route;
    route.Build(LoopCircuit(2));
    ASSERT_EQ(route.FindShortcut(1), 0);
    ASSERT_FALSE(route.IsShortcutRevealed(0));
    // A player barrier stands across the middle of the shortcut, and only there.
    ShortcutBarrierTrack track;
    WRoadNetwork::SetTrackInfo(&track);
    WRoadNetwork::MarkBarriers();
    ASSERT_TRUE(WRoadNetwork::GetSegment(kShortcutSegment)->Has(kSegPlayerBarrier));

    PathFinder::Create();
    // A racer's search from before the fork to beyond the join, stopping at barriers.
    auto search = [] {
        WRoadNav nav;
        nav.SetBranchMode(3);
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(7, 0.5f, LoopPoint(320.0f), LoopDirection(320.0f), true);
        EXPECT_TRUE(nav.FindPathNow(LoopPoint(415.0f), nullptr, nullptr));
        const std::span<const uint16_t> path = nav.GetPath();
        return std::vector<uint16_t>(path.begin(), path.end());
    };
    std::vector<uint16_t> path = search();
    EXPECT_FALSE(Holds(path, kShortcutSegment));
    EXPECT_TRUE(Holds(path, 8) && Holds(path, 9));

    // A human on the loop beside the shortcut: nothing changes.
    GRacerRoadPlace place;
    place.onSegment = true;
    place.segment = 9;
    place.t = 0.5f;
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_FALSE(route.IsShortcutRevealed(0));
    EXPECT_FALSE(Holds(search(), kShortcutSegment));

    // On the shortcut's entrance: revealed, and the search goes through the shortcut.
    place.segment = kShortcutSegment;
    place.t = 0.2f;
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_TRUE(route.IsShortcutRevealed(0));
    path = search();
    EXPECT_TRUE(Holds(path, kShortcutSegment));
    EXPECT_FALSE(Holds(path, 8) || Holds(path, 9));
    // The barrier marks written again leave the open node open; a new route closes it.
    WRoadNetwork::MarkBarriers();
    EXPECT_TRUE(Holds(search(), kShortcutSegment));
    route.Build(LoopCircuit(2));
    WRoadNetwork::MarkBarriers();
    EXPECT_FALSE(Holds(search(), kShortcutSegment));
    PathFinder::Destroy();
    WRoadNetwork::SetTrackInfo(nullptr);
}

namespace {

// Takes the shortcut road out of the pack and adds a node 5 m along its line from the fork, where
// the tests lay the pieces they cut it into; returns that node.
uint16_t SplitShortcutAtFiveMetres(nrtools::RoadPack& pack)
{
    pack.segments.pop_back();
    for (int node : {kForkNode, kJoinNode}) {
        std::vector<uint16_t>& list = pack.nodes[size_t(node)].segments;
        list.erase(std::remove(list.begin(), list.end(), uint16_t(kShortcutSegment)), list.end());
    }
    const bVector3 fork = LoopPoint(kLoopNodes[kForkNode]);
    const bVector3 join = LoopPoint(kLoopNodes[kJoinNode]);
    nrtools::RoadPackNode node;
    const float f = 5.0f / kShortcutLength;
    node.x = fork.x + (join.x - fork.x) * f, node.y = 0.0f, node.z = fork.z + (join.z - fork.z) * f;
    node.profile = 0;
    pack.nodes.push_back(node);
    return uint16_t(pack.nodes.size() - 1);
}

// The shortcut starts with a junction link at the fork (to a node 5 m along it) and the loop
// segment before the fork carries the entry mark.
void ShortcutBehindAJunctionLink(nrtools::RoadPack& pack)
{
    const uint16_t x = SplitShortcutAtFiveMetres(pack);
    AddLoopSegment(pack, kForkNode, x, -1);
    Mark(pack, kShortcutSegment, kSegJunctionLink);
    AddLoopSegment(pack, x, kJoinNode, 1);
    Mark(pack, kShortcutSegment + 1, kSegRouteEntry | kSegBypassed);
    Mark(pack, kForkNode - 1, kSegRouteEntry);
}

} // namespace

TEST(GRaceRouteShortcuts, NearingAMarkedShortcutAcrossAJunctionLinkApproachesIt)
{
    LoopNetwork network(0, ShortcutBehindAJunctionLink);
    GRaceRoute route;
    route.Build(LoopCircuit(2));
    ASSERT_TRUE(route.IsRouteSegment(kShortcutSegment));
    ASSERT_EQ(route.FindShortcut(1), 0);
    GRacerRoadPlace place;
    place.onSegment = true;
    place.segment = kForkNode - 1;
    place.t = 0.8f;
    // Not marked yet: not approached.
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_FALSE(route.IsShortcutApproached(0));
    route.MarkShortcut(0);
    // Without the entry mark on the racer's segment, or with the link blocked: not approached.
    place.segment = kForkNode - 2;
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_FALSE(route.IsShortcutApproached(0));
    place.segment = kForkNode - 1;
    WRoadNetwork::GetSegment(kShortcutSegment)->flags |= kSegRaceBarrier;
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_FALSE(route.IsShortcutApproached(0));
    WRoadNetwork::GetSegment(kShortcutSegment)->flags &= uint16_t(~kSegRaceBarrier);
    // A barrier across the entrance itself beyond the link: not approached either.
    WRoadNetwork::GetSegment(kShortcutSegment + 1)->flags |= kSegRaceBarrier;
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_FALSE(route.IsShortcutApproached(0));
    WRoadNetwork::GetSegment(kShortcutSegment + 1)->flags &= uint16_t(~kSegRaceBarrier);
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_TRUE(route.IsShortcutApproached(0));
    EXPECT_FALSE(route.IsShortcutRevealed(0));
    // On the entrance beyond the link: revealed.
    place.segment = kShortcutSegment + 1;
    place.t = 0.3f;
    GRaceRouteUpkeep::DiscoverShortcuts(route, place);
    EXPECT_TRUE(route.IsShortcutRevealed(0));
}

namespace {

// The corner cut by two shortcuts one after the other, each its own entrance: from the fork a
// first piece (road 2, table index 1) runs 5 m to a node of its own, laid from that node back to
// the fork, so that the route travels it against its direction; from there the second piece
// (road 1, table index 0) runs on to the join.
void TwoShortcutsInARow(nrtools::RoadPack& pack)
{
    const uint16_t x = SplitShortcutAtFiveMetres(pack);
    AddLoopSegment(pack, x, kForkNode, 2);
    Mark(pack, kShortcutSegment, kSegRouteEntry | kSegBypassed);
    AddLoopSegment(pack, x, kJoinNode, 1);
    Mark(pack, kShortcutSegment + 1, kSegRouteEntry | kSegBypassed);
    PutOnRoad(pack, kShortcutSegment, 2);
}

} // namespace

// Both pieces are entries of the tables: the first piece's fork is the node at its start, the
// route running it against its direction (its end is no fork); the entrance that meets another
// entrance at its far end is linked to that one.
TEST(GRaceRouteShortcuts, TwoShortcutsInARowAreBothEntriesAndTheOneAtTheJoinIsLinkedToTheOther)
{
    LoopNetwork network(0, TwoShortcutsInARow);
    WRoadNetwork::GetRoad(2)->shortcut = 1;
    WRoadNetwork::MarkShortcutSegments();
    GRaceRoute route;
    route.Build(LoopCircuit(2));
    ASSERT_TRUE(route.IsRouteSegment(kShortcutSegment));
    ASSERT_TRUE(route.IsRouteSegment(kShortcutSegment + 1));
    ASSERT_FALSE(WRoadNetwork::GetSegment(kShortcutSegment)->Has(kSegRouteForward)) << "travelled against its direction";
    ASSERT_TRUE(WRoadNetwork::GetSegment(kShortcutSegment + 1)->Has(kSegRouteForward));
    EXPECT_EQ(GRaceRoute::ForkNodeOf(kShortcutSegment), kForkNode);
    EXPECT_EQ(GRaceRoute::ForkNodeOf(kShortcutSegment + 1), kJoinNode);
    EXPECT_EQ(GRaceRoute::ForkNodeOf(kForkNode - 2), -1) << "a loop segment between two plain nodes";
    ASSERT_EQ(route.FindShortcut(1), 0);
    ASSERT_EQ(route.FindShortcut(2), 1);
    const GRaceShortcut& atJoin = route.GetShortcutEntry(0);
    const GRaceShortcut& atFork = route.GetShortcutEntry(1);
    EXPECT_EQ(atJoin.id, 1);
    EXPECT_EQ(atFork.id, 2);
    EXPECT_EQ(atJoin.behindFork, 0);
    EXPECT_EQ(atFork.behindFork, 0);
    EXPECT_EQ(atJoin.linked, 1);
    EXPECT_EQ(atFork.linked, kRaceNoShortcut);
    for (int i = 2; i < kRaceMaxShortcuts; ++i)
        EXPECT_EQ(route.GetShortcutEntry(i).id, -1) << i;
}

// A racer's navigator decides the route's shortcut by the race status: while the shortcut is not
// allowed its route search keeps to the loop, once a human has revealed it the search takes it.
TEST(GRaceRouteShortcuts, ARacersSearchTakesTheShortcutOnlyOnceItIsRevealed)
{
    LoopNetwork network(0, ShortcutIsItsEntrance);
    GRaceStatus race;
    ShortcutGameplay gameplay;
    gameplay.race = &race;
    ScopedSeam<IGameplay> seam(&gameplay);
    race.Route().Build(LoopCircuit(2));
    ASSERT_EQ(race.Route().FindShortcut(1), 0);
    ASSERT_EQ(WRoadNetwork::GetRoad(1)->shortcut, 0);
    PathFinder::Create();
    auto search = [] {
        WRoadNav nav;
        nav.SetBranchMode(2);
        nav.SetNavMode(kNavHeading);
        nav.PlaceOnSegment(7, 0.5f, LoopPoint(320.0f), LoopDirection(320.0f), true);
        EXPECT_TRUE(nav.FindPathNow(LoopPoint(415.0f), nullptr, nullptr));
        const std::span<const uint16_t> path = nav.GetPath();
        return std::vector<uint16_t>(path.begin(), path.end());
    };
    EXPECT_FALSE(race.GetShortcutFlag(0));
    std::vector<uint16_t> path = search();
    EXPECT_FALSE(Holds(path, kShortcutSegment));
    EXPECT_TRUE(Holds(path, 8) && Holds(path, 9));

    race.RevealShortcut(0);
    EXPECT_TRUE(race.GetShortcutFlag(0));
    path = search();
    EXPECT_TRUE(Holds(path, kShortcutSegment));
    EXPECT_FALSE(Holds(path, 8) || Holds(path, 9));

    // Shortcuts the tables do not hold are never taken, and none is decided by chance without a
    // chance for it; above the tables every one is.
    EXPECT_FALSE(race.GetShortcutFlag(1));
    EXPECT_FALSE(race.GetShortcutFlag(40));
    EXPECT_FALSE(race.IsShortcutByChance(0));
    EXPECT_TRUE(race.IsShortcutByChance(40));
    PathFinder::Destroy();
}

// The race allows the segments of its route, and every segment while it has none.
TEST(GRaceRouteShortcuts, TheRaceAllowsTheSegmentsOfItsRoute)
{
    LoopNetwork network(0, ShortcutIsItsEntrance);
    GRaceStatus race;
    EXPECT_TRUE(race.IsSegmentAllowed(kShortcutSegment));
    EXPECT_TRUE(race.IsSegmentAllowed(-1));
    race.Route().Build(LoopCircuit(2));
    ASSERT_GT(race.Route().GetRouteSegmentCount(), 0u);
    for (int s = 0; s < int(WRoadNetwork::GetSegmentCount()); ++s)
        EXPECT_EQ(race.IsSegmentAllowed(s), race.Route().IsRouteSegment(s)) << s;
    EXPECT_TRUE(race.IsSegmentAllowed(7));
    EXPECT_FALSE(race.IsSegmentAllowed(-1));
    EXPECT_FALSE(race.IsSegmentAllowed(70000));
}
