// The road navigator: settings, placement, the lane-class masks, advancing through nodes by the
// main-road and heading choices, dead ends, and random walks over a generated network.
#include "RoadFixtures.h"

#include "game/core/math/bRandom.h"
#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

using namespace roadtest;
using nrtools::RoadPack;
using nrtools::RoadPackNode;
using nrtools::RoadPackProfile;
using nrtools::RoadPackSegment;

namespace {

RoadPackNode Node(float x, float z, int16_t profile = 0)
{
    return {x, 0.0f, z, profile, {}};
}

// Nodes 0 (0, 0), 1 (100, 0), 2 (200, 0): segment 0 = 0-1, segment 1 = 1-2; both ends dead ends.
RoadPack Line()
{
    RoadPack pack;
    pack.profiles = {TwoWayProfile(2)};
    pack.nodes = {Node(0, 0), Node(100, 0), Node(200, 0)};
    pack.roads = {{}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, 0);
    return pack;
}

// Road 0 arrives from the west at junction node 1 (100, 0). Two junction links leave it to far
// nodes 2 (north-east) and 3 (south-east), each continuing in a road of its own to nodes 4 and 5.
// The far nodes' profiles are given.
RoadPack Fork(int16_t profileNorth, int16_t profileSouth, uint16_t linkFlagsNorth = 0, uint16_t linkFlagsSouth = 0)
{
    RoadPack pack;
    pack.profiles = {TwoWayProfile(1), TwoWayProfile(2)};
    pack.nodes = {Node(0, 0), Node(100, 0), Node(110, 10, profileNorth), Node(110, -10, profileSouth),
                  Node(200, 100), Node(200, -100)};
    pack.roads = {{}, {}, {}};
    AddStraightSegment(pack, 0, 1, 0);                                        // 0
    AddStraightSegment(pack, 1, 2, -1, uint16_t(kSegJunctionLink | linkFlagsNorth)); // 1
    AddStraightSegment(pack, 1, 3, -1, uint16_t(kSegJunctionLink | linkFlagsSouth)); // 2
    AddStraightSegment(pack, 2, 4, 1);                                        // 3
    AddStraightSegment(pack, 3, 5, 2);                                        // 4
    return pack;
}

const bVector3 kEast{1, 0, 0};
const bVector3 kNone{0, 0, 0};

} // namespace

TEST(RoadNav, NavModeSetsTheCookieSpacing)
{
    WRoadNav nav;
    EXPECT_FLOAT_EQ(nav.GetCookieSpacing(), 3.0f);
    const struct {
        int mode;
        float spacing;
    } cases[] = {{3, 4.2f}, {0, 3.0f}, {3, 4.2f}, {1, 3.0f}, {3, 4.2f}, {2, 3.0f}, {4, 3.0f}, {5, 3.0f}};
    for (const auto& c : cases) {
        nav.SetNavMode(c.mode);
        EXPECT_EQ(nav.GetNavMode(), c.mode);
        EXPECT_FLOAT_EQ(nav.GetCookieSpacing(), c.spacing) << "mode " << c.mode;
    }
    nav.SetNavMode(3);
    nav.Reset();
    EXPECT_EQ(nav.GetNavMode(), 0);
    EXPECT_FLOAT_EQ(nav.GetCookieSpacing(), 3.0f);
    EXPECT_EQ(nav.GetBranchMode(), 1);
    EXPECT_FALSE(nav.IsValid());
}

TEST(RoadNav, LaneClassMasks)
{
    // Allowed lane types per class, as sets: mask A, then mask B.
    auto all = [](std::initializer_list<int> except) {
        uint16_t m = 0xFFFF;
        for (int t : except)
            m = uint16_t(m & ~(1u << t));
        return m;
    };
    auto only = [](std::initializer_list<int> types) {
        uint16_t m = 0;
        for (int t : types)
            m = uint16_t(m | (1u << t));
        return m;
    };
    const uint16_t expected[kLaneClassCount][2] = {
        {all({2, 3, 7, 13}), only({1, 10})},
        {only({1}), only({1})},
        {all({7, 13}), all({2, 5, 7, 13})},
        {all({2, 7, 13}), only({1, 4, 5, 6, 10})},
        {all({7, 13}), all({7, 13})},
        {only({1, 10}), only({1, 10})},
        {all({7, 13}), only({1, 10})},
        {0xFFFF, 0xFFFF},
    };
    for (int c = 0; c < kLaneClassCount; ++c)
        for (int mask = 0; mask < 2; ++mask)
            for (int type = 0; type < 16; ++type)
                EXPECT_EQ(WLaneClassAllows(c, mask, type), ((expected[c][mask] >> type) & 1) != 0)
                    << "class " << c << " mask " << mask << " type " << type;
    // A lane word's type field is signed; its low 4 bits are the type.
    EXPECT_EQ(WLaneClassAllows(1, 0, -15), true);
    EXPECT_FALSE(WLaneClassAllows(8, 0, 1));
}

TEST(RoadNav, PlacementDirectionFollowsTheHeadingAndAPerpendicularOneCountsAsForward)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    const struct {
        bVector3 heading;
        uint8_t direction;
        float t;
    } cases[] = {
        {{0, 0, 1}, 1, 0.25f},  // perpendicular: dot = 0 counts as forward
        {{0, 0, -1}, 1, 0.25f}, // the other perpendicular too
        {{1, 0, 0}, 1, 0.25f},
        {{-1, 0, 0.5f}, 0, 0.75f},
    };
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.PlaceOnSegment(0, 0.25f, {25, 0, 0}, c.heading, false);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.GetDirection(), c.direction);
        EXPECT_FLOAT_EQ(nav.GetT(), c.t);
        EXPECT_NEAR(nav.GetPosition().x, 25.0f, 1e-3f);
        EXPECT_FALSE(nav.IsStuck());
    }
}

// Segment 1 of the line is the race route, run towards node 1. A navigator that follows the route
// is placed on it in the route's way whatever its heading; one that takes route segments only is
// placed on it in the way of its heading, in a lane of that way, and turns only where that way has
// no traffic lane; one with neither option takes the nearest segment. Both options refuse the
// nearer segment 0, which is off the route.
TEST(RoadNav, RouteOnlyPlacementKeepsTheHeadingsWayOnTheRoute)
{
    RoadNetworkScope scope;
    RoadPack pack = Line();
    // The one-sided case puts at node 1 a profile whose two lanes both run towards node 2: at the
    // end of segment 1 that placement examines, the way to node 1 has no traffic lane.
    RoadPackProfile oneSided;
    oneSided.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 5.25f}};
    oneSided.split = 0;
    pack.profiles.push_back(oneSided);
    const struct {
        const char* what;
        bool oneSidedRoute;
        bVector3 point, heading;
        bool follow, routeOnly;
        int segment;
        uint8_t direction;
    } cases[] = {
        {"against the route, following it", false, {150, 0, 0}, {-1, 0, 0}, true, false, 1, 1},
        {"against the route, route only", false, {150, 0, 0}, {-1, 0, 0}, false, true, 1, 0},
        {"against the route, no option", false, {150, 0, 0}, {-1, 0, 0}, false, false, 1, 0},
        {"with the route, route only", false, {150, 0, 0}, {1, 0, 0}, false, true, 1, 1},
        {"off the route, following it", false, {60, 0, 0}, {-1, 0, 0}, true, false, 1, 1},
        {"off the route, route only", false, {60, 0, 0}, {-1, 0, 0}, false, true, 1, 0},
        {"off the route, no option", false, {60, 0, 0}, {-1, 0, 0}, false, false, 0, 0},
        {"one-sided route, route only", true, {150, 0, 0}, {-1, 0, 0}, false, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pack.nodes[1].profile = c.oneSidedRoute ? 1 : 0;
        scope.Load(pack);
        RoadSegment* route = WRoadNetwork::GetSegment(1);
        ASSERT_NE(route, nullptr);
        route->flags |= kSegOnRoute | kSegRouteForward;
        WRoadNetwork::SetRaceRouteFlag(true);
        WRoadNav nav;
        nav.SetNavMode(kNavTraffic);
        nav.SetFollowRaceRoute(c.follow);
        nav.SetRouteOnly(c.routeOnly);
        nav.PlaceAtPoint(c.point, c.heading, false, 1.0f);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.GetSegment(), c.segment);
        EXPECT_EQ(int(nav.GetDirection()), int(c.direction));
        // Facing its way, in that way's lane nearest the point: 1.75 m from the middle, on the
        // south side (z < 0) travelling east and on the north side travelling west.
        const bVector3 f = nav.GetForward();
        EXPECT_GT(f.x * (c.direction == 1 ? 1.0f : -1.0f), 0.99f);
        const float side = c.direction == 1 ? -1.0f : 1.0f;
        EXPECT_NEAR(nav.GetPosition().z, side * 1.75f, 0.01f) << nav.GetPosition().z;
        WRoadNetwork::ResetRaceRoute();
    }
}

TEST(RoadNav, OnlyTravelFromNodeOneToNodeZeroOfAOneWaySegmentIsAgainstItsWay)
{
    RoadNetworkScope scope;
    RoadPack pack = Line();
    pack.segments[1].flags = kSegOneWay; // segment 1 (100, 0) -> (200, 0) may be entered at node 0 only
    scope.Load(pack);
    const struct {
        int segment;
        bVector3 heading;
        bool against;
    } cases[] = {
        {1, kEast, false},
        {1, {-1, 0, 0}, true},
        {0, kEast, false},
        {0, {-1, 0, 0}, false},
    };
    for (const auto& c : cases) {
        WRoadNav nav;
        EXPECT_FALSE(nav.IsAgainstOneWay()); // not placed
        nav.PlaceOnSegment(c.segment, 0.5f, {50.0f + 100.0f * float(c.segment), 0, 0}, c.heading, false);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.IsAgainstOneWay(), c.against) << c.segment << " " << c.heading.x;
    }
}

TEST(RoadNav, PlacementSnapsLaterallyToThePointOnTheTravelSideAxis)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    WRoadNav east, west;
    // Lateral axis of eastward travel is (0, 0, -1): a point at z = -3 lies at +3.
    east.PlaceOnSegment(0, 0.5f, {50, 0, -3}, kEast, false);
    EXPECT_NEAR(east.GetLaneOffset(), 3.0f, 1e-4f);
    EXPECT_NEAR(east.GetPosition().z, -3.0f, 1e-4f);
    west.PlaceOnSegment(0, 0.5f, {50, 0, -3}, {-1, 0, 0}, false);
    EXPECT_NEAR(west.GetLaneOffset(), -3.0f, 1e-4f);
    EXPECT_NEAR(west.GetPosition().z, -3.0f, 1e-4f);
    WRoadNav kept;
    kept.PlaceOnSegment(0, 0.5f, {50, 0, -3}, kEast, true);
    EXPECT_FLOAT_EQ(kept.GetLaneOffset(), 0.0f);

    // Without a network nothing changes; nothing within reach marks the navigator invalid.
    WRoadNav far;
    far.PlaceAtPoint({50, 0, 1000}, kEast, false, 0.0f);
    EXPECT_FALSE(far.IsValid());
    far.PlaceAtPoint({50, 0, 1}, kEast, false, 0.0f);
    EXPECT_TRUE(far.IsValid());
    EXPECT_EQ(far.GetSegment(), 0);
}

TEST(RoadNav, PlaceOnLaneTravelsWithTheLaneSide)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    const struct {
        int lane;
        uint8_t direction;
        float offset;
    } cases[] = {{0, 0, 5.25f}, {1, 0, 1.75f}, {2, 1, 1.75f}, {3, 1, 5.25f}};
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.PlaceOnLane(0, c.lane, 0.5f);
        EXPECT_EQ(nav.GetDirection(), c.direction) << c.lane;
        // Lane offsets are stored in units of 100/8191 m.
        EXPECT_NEAR(nav.GetLaneOffset(), c.offset, 0.01f) << c.lane;
        // Lanes of the travel side lie at negative z when driving towards +x.
        EXPECT_NEAR(nav.GetPosition().z, c.direction == 1 ? -c.offset : c.offset, 0.01f) << c.lane;
    }
}

TEST(RoadNav, TurnAroundTwiceAndCopyFromItselfKeepTheNavigator)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    WRoadNav nav;
    nav.PlaceOnSegment(1, 0.3f, {130, 0, 0}, kEast, true);
    const float t = nav.GetT();
    EXPECT_EQ(nav.TurnAround(), 0);
    EXPECT_EQ(nav.GetDirection(), 0);
    EXPECT_EQ(nav.TurnAround(), 0);
    EXPECT_EQ(nav.GetDirection(), 1);
    EXPECT_EQ(nav.GetT(), 1.0f - (1.0f - t));
    nav.CopyFrom(nav, true);
    EXPECT_EQ(nav.GetDirection(), 1);
    WRoadNav copy;
    copy.CopyFrom(nav, true);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetDirection(), 0);
    EXPECT_NEAR(copy.GetPosition().x, nav.GetPosition().x, 1e-3f);
}

TEST(RoadNav, AdvanceCrossesSeveralSegmentsInOneCall)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    WRoadNav nav;
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.1f, {10, 0, 0}, kEast, true);
    nav.Advance(150.0f, kEast);
    EXPECT_EQ(nav.GetSegment(), 1);
    EXPECT_NEAR(nav.GetPosition().x, 160.0f, 1e-3f);
    EXPECT_FALSE(nav.IsStuck());
}

TEST(RoadNav, DeadEndsByMode)
{
    // Mode 3 stops short of the dead end and never passes it; mode 2 ends at its node; mode 4
    // reverses and runs back.
    const struct {
        int mode;
        float endX;
        uint8_t direction;
        bool stuck;
    } cases[] = {{3, -1.0f, 1, true}, {2, 200.0f, 1, true}, {4, 152.0f, 0, false}};
    RoadNetworkScope scope;
    scope.Load(Line());
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.SetNavMode(c.mode);
        nav.PlaceOnSegment(0, 0.5f, {50, 0, 0}, kEast, true);
        float maxX = 0.0f;
        for (int i = 0; i < 60; ++i) {
            nav.Advance(3.3f, kNone);
            maxX = std::max(maxX, nav.GetPosition().x);
            ASSERT_LE(nav.GetPosition().x, 200.0f + 1e-3f) << "mode " << c.mode;
        }
        EXPECT_EQ(nav.GetSegment(), 1) << "mode " << c.mode;
        EXPECT_EQ(nav.GetDirection(), c.direction) << "mode " << c.mode;
        EXPECT_EQ(nav.IsStuck(), c.stuck) << "mode " << c.mode;
        if (c.endX >= 0.0f) {
            EXPECT_NEAR(nav.GetPosition().x, c.endX, 1e-2f) << "mode " << c.mode;
        }
        if (c.mode == 3) {
            EXPECT_LT(maxX, 200.0f);
            EXPECT_GT(maxX, 190.0f);
        }
    }
}

TEST(RoadNav, MainRoadChoiceTakesTheJunctionExitWithMostLanesAhead)
{
    const struct {
        int16_t north, south;
        int segment;
        float offset; // the second traffic lane from the inside (the last when there is one)
    } cases[] = {
        {0, 1, 2, 5.25f}, // more lanes south
        {1, 0, 1, 5.25f}, // more lanes north
        {0, 0, 1, 1.75f}, // equal: the earlier candidate
        {1, 1, 1, 5.25f},
    };
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        scope.Load(Fork(c.north, c.south));
        WRoadNav nav;
        nav.SetNavMode(kNavMainRoad);
        nav.PlaceOnSegment(0, 0.9f, {90, 0, 0}, kEast, true);
        nav.Advance(12.0f, kNone);
        EXPECT_EQ(nav.GetSegment(), c.segment);
        EXPECT_EQ(nav.GetDirection(), 1);
        EXPECT_NEAR(nav.GetLaneOffset(), c.offset, 0.01f);
        EXPECT_FALSE(nav.IsStuck());
    }
}

TEST(RoadNav, HeadingChoiceAtAJunction)
{
    const struct {
        const char* name;
        bVector3 heading;
        uint16_t northFlags, southFlags;
        bool avoidRestricted;
        int segment;
        uint8_t direction;
    } cases[] = {
        {"towards north-east", {1, 0, 1}, 0, 0, false, 1, 1},
        {"towards south-east", {1, 0, -1}, 0, 0, false, 2, 1},
        {"equal deviation: earlier in the node's list", {1, 0, 0}, 0, 0, false, 1, 1},
        {"north restricted", {1, 0, 1}, kSegRestricted, 0, true, 2, 1},
        {"all rejected: reverses", {1, 0, 0}, kSegRestricted, kSegRestricted, true, 0, 0},
        {"race barrier in branch mode 1", {1, 0, 1}, kSegRaceBarrier, 0, false, 2, 1},
        {"player barrier in branch mode 1", {1, 0, 1}, kSegPlayerBarrier, 0, false, 1, 1},
    };
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        scope.Load(Fork(0, 0, c.northFlags & ~(kSegRaceBarrier | kSegPlayerBarrier), c.southFlags));
        // Barrier marks are written at run time.
        WRoadNetwork::GetSegment(1)->flags |= uint16_t(c.northFlags & (kSegRaceBarrier | kSegPlayerBarrier));
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.SetAvoidRestricted(c.avoidRestricted);
        nav.PlaceOnSegment(0, 0.9f, {90, 0, 0}, kEast, true);
        nav.Advance(12.0f, c.heading);
        EXPECT_EQ(nav.GetSegment(), c.segment) << c.name;
        EXPECT_EQ(nav.GetDirection(), c.direction) << c.name;
    }
}

TEST(RoadNav, PathModeWithoutPathFallsBackOrStaysByBranchMode)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    WRoadNav stays, falls;
    stays.SetNavMode(kNavPath);
    stays.SetBranchMode(3);
    falls.SetNavMode(kNavPath);
    for (WRoadNav* nav : {&stays, &falls}) {
        nav->PlaceOnSegment(0, 0.9f, {90, 0, 0}, kEast, true);
        nav->Advance(20.0f, kEast);
    }
    EXPECT_TRUE(stays.IsStuck());
    EXPECT_EQ(stays.GetNavMode(), kNavPath);
    EXPECT_NEAR(stays.GetPosition().x, 100.0f, 1e-3f);
    EXPECT_FALSE(falls.IsStuck());
    EXPECT_EQ(falls.GetNavMode(), kNavHeading);
    EXPECT_FLOAT_EQ(falls.GetCookieSpacing(), 3.0f);
    EXPECT_EQ(falls.GetSegment(), 1);
    EXPECT_NEAR(falls.GetPosition().x, 110.0f, 1e-3f);
}

TEST(RoadNav, ShortcutDecisionByBranchMode)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    ScriptedRace race;
    WRoadNav nav;
    EXPECT_TRUE(nav.ShouldTakeShortcut(3, nullptr, nullptr)); // no race status
    InstallRace(&race);
    for (int mode : {1, 2, 3, 5, 6, 7, 8}) {
        nav.SetBranchMode(mode);
        EXPECT_TRUE(nav.ShouldTakeShortcut(255, nullptr, nullptr)) << mode;
    }
    // Branch mode 2 with bit s decided answers bit s of the taken mask.
    nav.SetBranchMode(2);
    uint32_t decided = 1u << 3, taken = 0;
    EXPECT_FALSE(nav.ShouldTakeShortcut(3, &decided, &taken));
    taken = 1u << 3;
    EXPECT_TRUE(nav.ShouldTakeShortcut(3, &decided, &taken));
    // Branch mode 4: only the navigator's own shortcut (none here).
    nav.SetBranchMode(4);
    EXPECT_FALSE(nav.ShouldTakeShortcut(3, nullptr, nullptr));
}

namespace {

// A grid of streets (every second crossing a junction of links), with random flags.
RoadPack RandomGrid(uint32_t seed)
{
    uint32_t rng = seed;
    RoadPack pack;
    pack.profiles = {TwoWayProfile(1), TwoWayProfile(2)};
    constexpr int n = 6;
    constexpr float spacing = 60.0f;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            pack.nodes.push_back(Node(float(c) * spacing, float(r) * spacing, int16_t(bRandomWithSeed(3, &rng) - 1)));
    pack.roads.resize(2 * n);
    const uint16_t flagChoices[] = {0, 0, 0, kSegOneWay, kSegRestricted, kSegRestrictedPair, kSegJunctionLink, kSegInZone};
    auto flags = [&] { return flagChoices[bRandomWithSeed(8, &rng)]; };
    for (int r = 0; r < n; ++r)
        for (int c = 0; c + 1 < n; ++c)
            if (bRandomWithSeed(6, &rng) != 0)
                AddStraightSegment(pack, uint16_t(r * n + c), uint16_t(r * n + c + 1), int16_t(r), flags());
    for (int c = 0; c < n; ++c)
        for (int r = 0; r + 1 < n; ++r)
            if (bRandomWithSeed(6, &rng) != 0)
                AddStraightSegment(pack, uint16_t(r * n + c), uint16_t((r + 1) * n + c), int16_t(n + c), flags());
    // Junctions of links: a small square of nodes around some crossings, linked to the streets.
    for (int k = 0; k < 4; ++k) {
        const float x = float(bRandomWithSeed(n, &rng)) * spacing + 30.0f;
        const float z = float(bRandomWithSeed(n, &rng)) * spacing + 30.0f;
        const uint16_t base = uint16_t(pack.nodes.size());
        pack.nodes.push_back(Node(x - 5, z, 0));
        pack.nodes.push_back(Node(x + 5, z, 1));
        pack.nodes.push_back(Node(x, z + 5, 0));
        AddStraightSegment(pack, base, uint16_t(base + 1), -1, kSegJunctionLink);
        AddStraightSegment(pack, base, uint16_t(base + 2), -1, kSegJunctionLink);
        AddStraightSegment(pack, uint16_t(base + 1), uint16_t(base + 2), -1, kSegJunctionLink);
        AddStraightSegment(pack, base, uint16_t(bRandomWithSeed(n * n, &rng)), int16_t(k), 0);
        AddStraightSegment(pack, uint16_t(base + 1), uint16_t(bRandomWithSeed(n * n, &rng)), int16_t(k), 0);
    }
    return pack;
}

} // namespace

TEST(RoadNav, RandomWalksStayOnValidSegments)
{
    for (uint32_t seed : {1u, 7u, 48u, 1234u}) {
        RoadNetworkScope scope;
        const RoadPack pack = RandomGrid(seed);
        scope.Load(pack);
        ASSERT_TRUE(WRoadNetwork::IsValid()) << WRoadNetwork::GetLastError();
        // Barrier marks are written at run time.
        for (int i = 0; i < WRoadNetwork::GetSegmentCount(); ++i)
            WRoadNetwork::GetSegment(i)->flags |=
                uint16_t((i % 7 == 3 ? kSegRaceBarrier : 0) | (i % 11 == 5 ? kSegPlayerBarrier : 0));
        uint32_t rng = seed * 31u + 5u;
        for (int mode = 0; mode <= 5; ++mode)
            for (int branch = 0; branch <= 8; ++branch) {
                WRoadNav nav;
                nav.SetNavMode(mode);
                nav.SetBranchMode(branch);
                nav.SetAvoidRestricted(branch % 2 == 0);
                const int start = bRandomWithSeed(int(pack.segments.size()), &rng);
                nav.PlaceOnSegment(start, bRandomFloatWithSeed(1.0f, &rng), {0, 0, 0},
                                   {bRandomFloatWithSeed(2.0f, &rng) - 1.0f, 0, bRandomFloatWithSeed(2.0f, &rng) - 1.0f},
                                   true);
                for (int step = 0; step < 60; ++step) {
                    const bVector3 h{bRandomFloatWithSeed(2.0f, &rng) - 1.0f, 0, bRandomFloatWithSeed(2.0f, &rng) - 1.0f};
                    nav.Advance(bRandomFloatWithSeed(150.0f, &rng), step % 3 == 0 ? kNone : h);
                    ASSERT_TRUE(nav.IsValid());
                    ASSERT_GE(nav.GetSegment(), 0);
                    ASSERT_LT(nav.GetSegment(), int(pack.segments.size()));
                    ASSERT_GE(nav.GetT(), 0.0f);
                    ASSERT_LE(nav.GetT(), 1.0f);
                    ASSERT_TRUE(std::isfinite(nav.GetPosition().x) && std::isfinite(nav.GetPosition().z));
                    // The navigator lies on its segment's lane, within reach of its chord.
                    const RoadSegment* s = WRoadNetwork::GetSegment(nav.GetSegment());
                    bVector3 closest;
                    WRoadNetwork::ProjectOnChord(*s, nav.GetPosition(), &closest, true);
                    const bVector3 d = closest - nav.GetPosition();
                    ASSERT_LT(std::sqrt(d.x * d.x + d.z * d.z), 12.0f)
                        << "seed " << seed << " mode " << mode << " branch " << branch << " step " << step;
                }
            }
    }
}

namespace {

// A race whose shortcuts carry flags, pairs and chance attributes.
class ShortcutRace : public ScriptedRace {
public:
    uint32_t flags = 0;
    int pairOf[32];
    uint32_t byChance = 0;
    float chanceA = 0.0f, chanceB = 0.0f;
    bool hasA = true, hasB = true;
    ShortcutRace()
    {
        for (int& p : pairOf)
            p = 255;
    }
    bool GetShortcutFlag(int s) override { return (flags >> s) & 1u; }
    int GetLinkedShortcut(int s) override { return pairOf[s]; }
    bool IsShortcutByChance(int s) override { return (byChance >> s) & 1u; }
    bool GetShortcutChance(int, uint32_t key, float* value) override
    {
        if (key == 0x4EFB950A && hasA)
            *value = chanceA;
        else if (key == 0x16FABA11 && hasB)
            *value = chanceB;
        else
            return false;
        return true;
    }
};

} // namespace

TEST(RoadNav, ShortcutChanceAttributesAboveOneArePercentages)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    ShortcutRace race;
    race.byChance = 1u << 4;
    InstallRace(&race);
    WRoadNav nav;
    nav.SetBranchMode(2);
    // Flag clear, no vehicle (chance factor 0): taken when r < a.
    const struct {
        float a;
        float threshold;
    } cases[] = {{75.0f, 0.75f}, {0.75f, 0.75f}, {1.0f, 1.0f}, {100.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        race.chanceA = c.a;
        for (uint32_t seed = 1; seed < 400; seed += 7) {
            bSetRandomSeed(seed * 2654435761u);
            uint32_t copy = bGetRandomSeed();
            const float r = bRandomFloatWithSeed(1.0f, &copy);
            uint32_t decided = 0, taken = 0;
            EXPECT_EQ(nav.ShouldTakeShortcut(4, &decided, &taken), r < c.threshold) << c.a << " r " << r;
            EXPECT_EQ(decided, 1u << 4);
            EXPECT_EQ(taken, r < c.threshold ? 1u << 4 : 0u);
        }
    }
    // With the flag set the other attribute decides; a missing one reads as 0.
    race.flags = 1u << 4;
    race.hasB = false;
    race.chanceA = 1.0f;
    uint32_t decided = 0, taken = 0;
    EXPECT_FALSE(nav.ShouldTakeShortcut(4, &decided, &taken));
    // Without race parameters a chance shortcut is taken and nothing is recorded.
    race.hasParameters = false;
    decided = taken = 0;
    EXPECT_TRUE(nav.ShouldTakeShortcut(4, &decided, &taken));
    EXPECT_EQ(decided, 0u);
}

TEST(RoadNav, PairedShortcutsCopyOrInvertTheDecidedPartner)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    ShortcutRace race;
    race.pairOf[2] = 6;
    InstallRace(&race);
    WRoadNav nav;
    nav.SetBranchMode(2);
    const struct {
        bool partnerTaken;
        bool sameFlags;
        bool answer;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, true}};
    for (const auto& c : cases) {
        race.flags = c.sameFlags ? 0u : (1u << 2);
        uint32_t decided = 1u << 6, taken = c.partnerTaken ? 1u << 6 : 0u;
        EXPECT_EQ(nav.ShouldTakeShortcut(2, &decided, &taken), c.answer);
        EXPECT_TRUE(decided & (1u << 2));
        EXPECT_EQ((taken >> 2) & 1u, c.answer ? 1u : 0u);
    }
    // Branch mode 5 answers the opposite of the flag and records nothing.
    nav.SetBranchMode(5);
    race.flags = 1u << 3;
    uint32_t decided = 0, taken = 0;
    EXPECT_FALSE(nav.ShouldTakeShortcut(3, &decided, &taken));
    EXPECT_TRUE(nav.ShouldTakeShortcut(1, &decided, &taken));
    EXPECT_EQ(decided, 0u);
}

TEST(RoadNav, TrafficKeepsItsLaneRankAlongARoad)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    // Lane 3 is the second traffic lane from the inside of side 1 (travel towards node 1).
    WRoadNav nav;
    nav.SetNavMode(kNavTraffic);
    nav.PlaceOnLane(0, 3, 0.9f);
    nav.Advance(20.0f, kNone);
    EXPECT_EQ(nav.GetSegment(), 1);
    EXPECT_EQ(nav.GetLaneIndex(), 3);
    EXPECT_NEAR(nav.GetLaneOffset(), 5.25f, 0.01f);
    EXPECT_NEAR(nav.GetPosition().x, 110.0f, 1e-3f);
    EXPECT_NEAR(nav.GetPosition().z, -5.25f, 0.01f);
    // It stops short of the dead end at node 2.
    nav.Advance(95.0f, kNone);
    EXPECT_TRUE(nav.IsStuck());
    EXPECT_NEAR(nav.GetPosition().x, 110.0f, 1e-3f);
}

TEST(RoadNav, TrafficChoiceAtAJunction)
{
    const struct {
        const char* name;
        bVector3 heading;
        uint16_t northFlags;
        int segment;
    } cases[] = {
        {"no heading, no trail: the first qualifying candidate", kNone, 0, 1},
        {"heading north-east", {1, 0, 1}, 0, 1},
        {"heading south-east", {1, 0, -1}, 0, 2},
        {"equal scores: the later link", {1, 0, 0}, 0, 2},
        {"restricted link does not qualify", kNone, kSegRestricted, 2},
        {"one-way link does not qualify without heading", kNone, kSegOneWay, 2},
        {"one-way link qualifies with a heading", {1, 0, 1}, kSegOneWay, 1},
    };
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        scope.Load(Fork(0, 0, c.northFlags));
        for (uint32_t seed : {1u, 2u, 3u, 99u}) {
            bSetRandomSeed(seed);
            WRoadNav nav;
            nav.SetNavMode(kNavTraffic);
            nav.PlaceOnLane(0, 1, 0.9f);
            nav.Advance(12.0f, c.heading);
            EXPECT_EQ(nav.GetSegment(), c.segment) << c.name;
            EXPECT_EQ(nav.GetDirection(), 1) << c.name;
            EXPECT_FALSE(nav.IsStuck()) << c.name;
        }
    }
}

TEST(RoadNav, ExtremeTurn)
{
    // Node 0 at the origin with R arriving from the west (segment 0) and exits north (1), east (2)
    // and south (3); every node with one traffic lane each way.
    RoadPack pack;
    pack.profiles = {TwoWayProfile(1)};
    pack.nodes = {Node(0, 0), Node(-100, 0), Node(0, 100), Node(100, 0), Node(0, -100)};
    pack.roads = {{}, {}, {}, {}};
    AddStraightSegment(pack, 1, 0, 0);
    AddStraightSegment(pack, 0, 2, 1);
    AddStraightSegment(pack, 0, 3, 2);
    AddStraightSegment(pack, 0, 4, 3);
    RoadNetworkScope scope;
    scope.Load(pack);
    const int turn = WRoadNav::FindExtremeTurn(0, 0);
    EXPECT_EQ(turn, 1); // north: the sharpest turn to the side of R's lanes
    // Fewer than three segments at the node: none.
    EXPECT_EQ(WRoadNav::FindExtremeTurn(1, 0), -1);
    EXPECT_EQ(WRoadNav::FindExtremeTurn(99, 0), -1);
}

TEST(RoadNav, PathModeFollowsItsPathAndReversesWhenTheNextEntryIsElsewhere)
{
    RoadNetworkScope scope;
    scope.Load(Fork(0, 0));
    const struct {
        const char* name;
        std::vector<uint16_t> path;
        int segment;
        uint8_t direction;
    } cases[] = {
        {"next entry south", {0, 2, 4}, 2, 1},
        {"next entry north", {0, 1, 3}, 1, 1},
        {"next entry does not touch the node ahead: reverses", {0, 4}, 0, 0},
    };
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.SetNavMode(kNavPath);
        nav.PlaceOnSegment(0, 0.9f, {90, 0, 0}, kEast, true);
        ASSERT_TRUE(nav.SetPath(c.path));
        EXPECT_TRUE(nav.IsOnPath(c.path[1]));
        EXPECT_EQ(nav.IsNextPathSegmentConnected(), c.direction == 1) << c.name;
        nav.Advance(12.0f, {1, 0, 1});
        EXPECT_EQ(nav.GetSegment(), c.segment) << c.name;
        EXPECT_EQ(nav.GetDirection(), c.direction) << c.name;
        EXPECT_EQ(nav.GetNavMode(), kNavPath) << c.name;
    }
}

TEST(RoadNav, PathBufferHoldsAtMost510Entries)
{
    WRoadNav nav;
    std::vector<uint16_t> path(kNavPathCapacity, 7);
    EXPECT_TRUE(nav.SetPath(path));
    EXPECT_EQ(nav.GetPathCount(), kNavPathCapacity);
    path.push_back(7);
    EXPECT_FALSE(nav.SetPath(path));
    EXPECT_EQ(nav.GetPathCount(), 0);
    EXPECT_FALSE(nav.HasPath());
    int at = -1;
    EXPECT_FALSE(nav.FindInPath(7, &at));
}

TEST(RoadNav, RemainingPathLength)
{
    RoadNetworkScope scope;
    RoadPack pack = Line();
    pack.roads.push_back({});
    pack.segments[1].road = 1;
    scope.Load(pack);
    // The race marks write these at run time: road 1 a shortcut with distance weight 2.
    WRoadNetwork::GetSegment(1)->flags |= kSegShortcut;
    WRoadNetwork::GetRoad(1)->distanceWeight = 512;
    WRoadNav nav;
    nav.PlaceOnSegment(0, 0.25f, {25, 0, 0}, kEast, true);
    const std::vector<uint16_t> path{0, 1};
    nav.SetPath(path);
    EXPECT_FLOAT_EQ(nav.GetRemainingPathLength(false), 0.0f); // not in mode 5
    nav.SetNavMode(kNavPath);
    nav.SetPathGoal(1, 0.5f);
    EXPECT_NEAR(nav.GetRemainingPathLength(false), 75.0f + 50.0f, 0.05f);
    EXPECT_NEAR(nav.GetRemainingPathLength(true), 75.0f + 100.0f, 0.1f);
    nav.SetPathGoal(0, 0.75f);
    EXPECT_NEAR(nav.GetRemainingPathLength(false), 50.0f, 0.05f);
    nav.SetPathGoal(0, 0.1f); // behind: clamped at 0
    EXPECT_FLOAT_EQ(nav.GetRemainingPathLength(false), 0.0f);
}

TEST(RoadNav, PlaceOnPathTakesTheNearestPathEntryAndThePathsDirection)
{
    RoadNetworkScope scope;
    scope.Load(Fork(0, 0));
    const std::vector<uint16_t> east{0, 2, 4}; // node 0 -> 1 -> 3 -> 5
    const std::vector<uint16_t> west{4, 2, 0}; // node 5 -> 3 -> 1 -> 0
    const struct {
        const char* name;
        const std::vector<uint16_t>* path;
        bVector3 point;
        int segment;
        uint8_t direction;
        float t; // along the travel direction
    } cases[] = {
        {"first entry, eastwards", &east, {30, 0, 2}, 0, 1, 0.3f},
        {"last entry, westwards", &west, {30, 0, 2}, 0, 0, 0.7f},
        {"first entry, westwards", &west, {155, 0, -55}, 4, 0, 0.5f},
        {"last entry, eastwards, off to the side", &east, {160, 0, -20}, 4, 1, 0.333f},
    };
    for (const auto& c : cases) {
        WRoadNav nav;
        ASSERT_TRUE(nav.SetPath(*c.path));
        int segment = -1;
        float t = -1.0f;
        bVector3 tangent{};
        EXPECT_GE(nav.ProjectOnPath(c.point, &segment, &t, &tangent), 0) << c.name;
        nav.PlaceOnPath(c.point, true);
        ASSERT_TRUE(nav.IsValid()) << c.name;
        EXPECT_EQ(nav.GetSegment(), c.segment) << c.name;
        EXPECT_EQ(nav.GetDirection(), c.direction) << c.name;
        EXPECT_NEAR(nav.GetT(), c.t, 0.02f) << c.name;
    }
    // Without a path the navigator becomes invalid, whatever it was.
    WRoadNav nav;
    nav.PlaceOnSegment(0, 0.5f, {50, 0, 0}, kEast, true);
    ASSERT_TRUE(nav.IsValid());
    int segment = -1;
    float t = 0.0f;
    bVector3 tangent{};
    EXPECT_EQ(nav.ProjectOnPath({50, 0, 0}, &segment, &t, &tangent), -1);
    nav.PlaceOnPath({50, 0, 0}, false);
    EXPECT_FALSE(nav.IsValid());
}

TEST(RoadNav, ChangeLanesAndRandomTrafficLane)
{
    RoadNetworkScope scope;
    RoadPack pack = Line();
    pack.profiles = {TwoWayProfile(3)};
    scope.Load(pack);
    WRoadNav nav;
    nav.PlaceOnLane(0, 3, 0.2f); // side 1 from the inside: lanes 3, 4, 5
    EXPECT_EQ(nav.GetDirection(), 1);
    EXPECT_FLOAT_EQ(nav.ChangeLanes(-1, 20.0f), 20.0f);
    EXPECT_EQ(nav.GetLaneIndex(), 4);
    // While the blend runs nothing changes.
    EXPECT_FLOAT_EQ(nav.ChangeLanes(-1, 30.0f), 20.0f);
    EXPECT_EQ(nav.GetLaneIndex(), 4);
    nav.Advance(10.0f, kNone);
    EXPECT_NEAR(nav.GetLaneOffset(), 1.75f + 0.5f * 3.5f, 0.02f);
    nav.Advance(10.0f, kNone);
    EXPECT_NEAR(nav.GetLaneOffset(), 5.25f, 0.02f);
    // Beyond the outermost lane: nothing.
    EXPECT_FLOAT_EQ(nav.ChangeLanes(-2, 10.0f), 0.0f);
    EXPECT_FLOAT_EQ(nav.ChangeLanes(1, 0.0f), 0.0f);
    EXPECT_EQ(nav.GetLaneIndex(), 3);
    EXPECT_NEAR(nav.GetLaneOffset(), 1.75f, 0.02f);

    for (uint32_t seed : {3u, 4u, 5u, 6u}) {
        bSetRandomSeed(seed);
        ASSERT_TRUE(nav.PickRandomTrafficLane());
        EXPECT_GE(nav.GetLaneIndex(), 3);
        EXPECT_NEAR(nav.GetLaneOffset(), 1.75f + 3.5f * float(nav.GetLaneIndex() - 3), 0.02f);
    }
    WRoadNav invalid;
    EXPECT_FALSE(invalid.PickRandomTrafficLane());
}

TEST(RoadNav, TrafficSnapsToTheNearestTrafficLaneOfItsSide)
{
    RoadNetworkScope scope;
    scope.Load(Line());
    const struct {
        float z; // of the point, driving towards +x (travel-side offsets are -z)
        int lane;
        float offset;
    } cases[] = {{-1.0f, 2, 1.75f}, {-4.0f, 3, 5.25f}, {-20.0f, 3, 5.25f}, {3.0f, 2, 1.75f}, {-3.4f, 2, 1.75f}, {-3.6f, 3, 5.25f}};
    for (const auto& c : cases) {
        WRoadNav nav;
        nav.SetNavMode(kNavTraffic);
        nav.PlaceOnSegment(0, 0.5f, {50, 0, c.z}, kEast, false);
        EXPECT_EQ(nav.GetLaneIndex(), c.lane) << c.z;
        EXPECT_NEAR(nav.GetLaneOffset(), c.offset, 0.01f) << c.z;
        EXPECT_NEAR(nav.GetPosition().z, -c.offset, 0.01f) << c.z;
    }
}
