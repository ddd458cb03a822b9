// The road search on the small generated city: which road a vehicle is on and the two points
// ahead of it, the branches its walk explores, what each score term costs, the restricted mode,
// the hint, and the limits of a search.
#include "AICityTestSupport.h"

#include "game/ai/AIRoadFinder.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The road search's figures (fractions of 150 m streets, evaluation counts) are laid on the small
// city whose junctions are single nodes where the streets meet.
struct SmallCityScope : aitest::SmallCityScope {
    SmallCityScope() : aitest::SmallCityScope(nrtools::MakeDemoSmallCity()) {}
};

constexpr float kRfTolerance = 1e-3f;
// Segment lengths are stored in steps of 1000/65535 m: points found by distance along a road lie
// within a few millimetres.
constexpr float kRfPlaceTolerance = 1e-2f;
const bVector3 kRfEast{1.0f, 0.0f, 0.0f};
const bVector3 kRfWest{-1.0f, 0.0f, 0.0f};
const bVector3 kRfNorth{0.0f, 0.0f, 1.0f};
const bVector3 kRfSouth{0.0f, 0.0f, -1.0f};

struct RfQuery {
    bVector3 start;
    bVector3 direction;
    float nearDistance;
    float farDistance;
    int16_t hint = -1;
    bool hintForward = true;
    bool restricted = false;
};

struct RfResult {
    bool found;
    AIRoadPosition start, nearPos, farPos;
    float score;
    int walkCalls, evaluations;
};

RfResult RfRun(const RfQuery& q)
{
    AIRoadFinder finder(q.restricted);
    RfResult r;
    r.found = finder.Search(q.start, q.direction, q.nearDistance, q.farDistance, q.hint, q.hintForward);
    r.start = finder.GetBestStart();
    r.nearPos = finder.GetBestNear();
    r.farPos = finder.GetBestFar();
    r.score = finder.GetBestScore();
    r.walkCalls = finder.GetWalkCalls();
    r.evaluations = finder.GetEvaluations();
    return r;
}

// Eastbound on the loop's first street (A-B, z = 0), in its lane (right of the middle, z < 0).
RfQuery RfOnFirstStreet(float x, float nearDistance, float farDistance)
{
    return {{x, 0.0f, -1.75f}, kRfEast, nearDistance, farDistance};
}

TEST(AIRoadFinder, VehicleOnAStraightRoadFindsItWithBothPointsOnTheSameSegment)
{
    SmallCityScope city;
    RfQuery q = RfOnFirstStreet(40.0f, 10.0f, 90.0f);
    q.hint = int16_t(city.ids.ab);
    const RfResult r = RfRun(q);
    ASSERT_TRUE(r.found);
    // With the hint on its own road nothing but the candidate's own score is left: near 0.
    EXPECT_NEAR(r.score, 0.0f, kRfTolerance);
    EXPECT_EQ(r.start.segment, city.ids.ab);
    EXPECT_TRUE(r.start.forward);
    EXPECT_NEAR(r.start.fraction, 40.0f / 150.0f, kRfTolerance);
    EXPECT_EQ(r.nearPos.segment, city.ids.ab);
    EXPECT_TRUE(r.nearPos.forward);
    EXPECT_NEAR(r.nearPos.fraction, 50.0f / 150.0f, kRfTolerance);
    EXPECT_EQ(r.farPos.segment, city.ids.ab);
    EXPECT_TRUE(r.farPos.forward);
    EXPECT_NEAR(r.farPos.fraction, 130.0f / 150.0f, kRfTolerance);
    EXPECT_NEAR(r.nearPos.laneOffset, 1.75f, kRfTolerance);
    EXPECT_EQ(r.evaluations, 1);

    // The caller's navigators placed at the answer stand where the vehicle is and ahead of it.
    WRoadNav nav;
    AIRoadFinder::PlaceNav(nav, r.start, q.start);
    ASSERT_TRUE(nav.IsValid());
    EXPECT_NEAR(nav.GetPosition().x, 40.0f, kRfTolerance);
    EXPECT_NEAR(nav.GetPosition().z, -1.75f, kRfTolerance);
    AIRoadFinder::PlaceNav(nav, r.farPos, q.start);
    EXPECT_NEAR(nav.GetPosition().x, 130.0f, kRfPlaceTolerance);

    // Without a hint the near navigator's road is neither hint nor neighbour: 2 more.
    q.hint = -1;
    EXPECT_NEAR(RfRun(q).score, 2.0f, kRfTolerance);
}

TEST(AIRoadFinder, PlaceNavPutsTheNavigatorAtTheRoadPositionInEitherDirection)
{
    SmallCityScope city;
    WRoadNav nav;
    nav.SetNavMode(kNavTraffic);
    nav.SetBranchMode(2);
    nav.SetLaneClass(3);
    // Westbound on A-B, a quarter of the way from B: the fraction counts in the direction of travel.
    AIRoadFinder::PlaceNav(nav, {int16_t(city.ids.ab), false, 0.25f, 1.75f}, {100.0f, 0.0f, 0.0f});
    ASSERT_TRUE(nav.IsValid());
    EXPECT_EQ(nav.GetSegment(), city.ids.ab);
    EXPECT_EQ(nav.GetDirection(), 0);
    EXPECT_NEAR(nav.GetT(), 0.25f, kRfTolerance);
    EXPECT_EQ(nav.GetNavMode(), kNavHeading);
    EXPECT_EQ(nav.GetBranchMode(), 0);
    EXPECT_EQ(nav.GetLaneClass(), 0);
    EXPECT_NEAR(nav.GetLaneOffset(), 1.75f, kRfTolerance);
    EXPECT_NEAR(nav.GetPosition().x, 112.5f, kRfTolerance);
    EXPECT_NEAR(nav.GetPosition().z, 1.75f, kRfTolerance); // the westbound lane lies north
    EXPECT_LT(nav.GetForward().x, -0.99f);

    // The second form takes the navigator's own lane offset for the reference point: its lateral
    // place kept within the lanes of the travel side.
    AIRoadFinder::PlaceNavOwnLane(nav, {int16_t(city.ids.ab), true, 0.5f, 99.0f}, {75.0f, 0.0f, -1.0f});
    ASSERT_TRUE(nav.IsValid());
    EXPECT_EQ(nav.GetDirection(), 1);
    EXPECT_NEAR(nav.GetPosition().x, 75.0f, kRfPlaceTolerance);
    EXPECT_NEAR(nav.GetPosition().z, -1.0f, kRfTolerance);
    AIRoadFinder::PlaceNavOwnLane(nav, {int16_t(city.ids.ab), true, 0.5f, 0.0f}, {75.0f, 0.0f, -20.0f});
    EXPECT_LT(nav.GetPosition().z, -1.75f);
    EXPECT_GT(nav.GetPosition().z, -3.5f);

    // A segment outside the network leaves the navigator invalid.
    AIRoadFinder::PlaceNav(nav, {int16_t(30000), true, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f});
    EXPECT_FALSE(nav.IsValid());
}

// Eastbound on A-B 30 m before the junction B, the far point 30 m beyond it: one branch goes on
// east (B-C), the other turns north (B-J).
TEST(AIRoadFinder, FarPointBeyondAJunctionExploresEachPermittedBranch)
{
    struct Case {
        const char* name;
        uint16_t flag;        // set on the blocked branch; 0: none
        bool blockEast;       // which branch carries it
        int evaluations;
        bool farEast;         // where the best far point lies
    };
    const Case cases[] = {
        {"both branches", 0, false, 2, true},
        {"race barrier north", kSegRaceBarrier, false, 1, true},
        {"player barrier north", kSegPlayerBarrier, false, 1, true},
        {"race barrier east", kSegRaceBarrier, true, 1, false},
        {"player barrier east", kSegPlayerBarrier, true, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallCityScope city;
        if (c.flag)
            SmallCityScope::Flags(c.blockEast ? city.ids.bc : city.ids.bj) |= c.flag;
        const RfResult r = RfRun(RfOnFirstStreet(120.0f, 10.0f, 60.0f));
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.evaluations, c.evaluations);
        EXPECT_EQ(r.start.segment, city.ids.ab);
        EXPECT_EQ(r.nearPos.segment, city.ids.ab);
        EXPECT_NEAR(r.nearPos.fraction, 130.0f / 150.0f, kRfTolerance);
        EXPECT_EQ(r.farPos.segment, c.farEast ? city.ids.bc : city.ids.bj);
        EXPECT_TRUE(r.farPos.forward);
        EXPECT_NEAR(r.farPos.fraction, 30.0f / (c.farEast ? 150.0f : 100.0f), kRfTolerance);
    }
}

// On the city with linked junctions the walk crosses B through its straight link: eastbound on
// A-B 30 m before B's west node, the near point 10 m ahead on A-B and the far point 60 m ahead,
// across the 20 m link, 10 m along B-C.
TEST(AIRoadFinder, FarPointBeyondALinkedJunctionLiesAcrossItsLink)
{
    aitest::SmallCityScope city{nrtools::MakeDemoSmallCity(0.0f, 0.0f, 0.0f, true)};
    const RfResult r = RfRun(RfOnFirstStreet(110.0f, 10.0f, 60.0f));
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.start.segment, city.ids.ab);
    EXPECT_EQ(r.nearPos.segment, city.ids.ab);
    EXPECT_NEAR(r.nearPos.fraction, 120.0f / 140.0f, kRfTolerance);
    EXPECT_EQ(r.farPos.segment, city.ids.bc);
    EXPECT_TRUE(r.farPos.forward);
    EXPECT_NEAR(r.farPos.fraction, 10.0f / 140.0f, kRfTolerance);
}

TEST(AIRoadFinder, BarrierSegmentsAreNeverWalkedIntoEvenWhereTheRoadSimplyGoesOn)
{
    // C joins only B-C and C-D: a barrier on C-D stops a walk from B-C there (C-D lies more than
    // 25 m away and is no candidate).
    for (const uint16_t flag : {uint16_t(kSegRaceBarrier), uint16_t(kSegPlayerBarrier)}) {
        SmallCityScope city;
        const RfQuery q{{200.0f, 0.0f, -1.75f}, kRfEast, 10.0f, 130.0f};
        const RfResult open = RfRun(q);
        ASSERT_TRUE(open.found);
        EXPECT_EQ(open.farPos.segment, city.ids.cd);
        SmallCityScope::Flags(city.ids.cd) |= flag;
        const RfResult r = RfRun(q);
        EXPECT_FALSE(r.found);
        EXPECT_EQ(r.evaluations, 0);
    }
}

TEST(AIRoadFinder, WalkOverASegmentWhoseBits1And5DifferCostsFive)
{
    struct Case {
        const char* name;
        bool onStartStreet; // else on the branch the best far point lies on (B-C)
        uint16_t flags;
        float extra;
    };
    const Case cases[] = {
        {"bit 1 on the start street", true, kSegRestricted, 5.0f},
        {"bit 5 on the start street", true, kSegRestrictedPair, 5.0f},
        {"both bits on the start street", true, uint16_t(kSegRestricted | kSegRestrictedPair), 0.0f},
        {"bit 1 beyond the junction", false, kSegRestricted, 5.0f},
        {"bit 5 beyond the junction", false, kSegRestrictedPair, 5.0f},
    };
    SmallCityScope city;
    const RfQuery q = RfOnFirstStreet(120.0f, 10.0f, 60.0f);
    const RfResult plain = RfRun(q);
    ASSERT_TRUE(plain.found);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t& flags = SmallCityScope::Flags(c.onStartStreet ? city.ids.ab : city.ids.bc);
        const uint16_t saved = flags;
        flags |= c.flags;
        const RfResult r = RfRun(q);
        flags = saved;
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.farPos.segment, city.ids.bc);
        EXPECT_NEAR(r.score - plain.score, c.extra, kRfTolerance);
    }
}

// On the highway (a straight road of three lanes each way, nothing else within 25 m): the score of
// a vehicle above or below the road grows three times as fast per metre as one beside it.
TEST(AIRoadFinder, VehicleAboveOrBelowARoadIsPenalisedThreeTimesAsMuchPerMetreAsBesideIt)
{
    SmallCityScope city;
    const float lane = -100.0f - city.ids.highwayLanes[0]; // the eastbound inner lane's z
    auto score = [&](float y, float z) {
        const RfResult r = RfRun({{300.0f, y, z}, kRfEast, 10.0f, 90.0f, int16_t(city.ids.highway[2])});
        EXPECT_TRUE(r.found);
        EXPECT_EQ(r.start.segment, city.ids.highway[2]);
        return r.score;
    };
    const float onRoad = score(0.0f, lane);
    EXPECT_NEAR(onRoad, 0.0f, kRfTolerance);
    // Within 2 m nothing is counted.
    EXPECT_NEAR(score(1.9f, lane), onRoad, kRfTolerance);
    EXPECT_NEAR(score(-1.9f, lane), onRoad, kRfTolerance);
    // Above and below: 3 per metre beyond the first 2.
    EXPECT_NEAR(score(5.0f, lane), 9.0f, kRfTolerance);
    EXPECT_NEAR(score(8.0f, lane) - score(5.0f, lane), 9.0f, kRfTolerance);
    EXPECT_NEAR(score(-8.0f, lane) - score(-5.0f, lane), 9.0f, kRfTolerance);
    // Beside, south of the road's outer edge: 1 per metre.
    EXPECT_NEAR(score(0.0f, -116.0f) - score(0.0f, -113.0f), 3.0f, kRfTolerance);
}

TEST(AIRoadFinder, OnTheBridgeTheBridgeIsFoundAndUnderItTheStreetBelow)
{
    SmallCityScope city;
    const float h = city.ids.bridgeHeight;
    // Eastbound on the bridge, right over the middle street.
    const RfResult over = RfRun({{150.0f, h, 48.25f}, kRfEast, 10.0f, 30.0f});
    ASSERT_TRUE(over.found);
    EXPECT_EQ(over.start.segment, city.ids.bridge);
    EXPECT_EQ(over.farPos.segment, city.ids.bridge);
    // Northbound on the middle street, under the bridge.
    const RfResult under = RfRun({{151.75f, 0.0f, 48.25f}, kRfNorth, 10.0f, 30.0f});
    ASSERT_TRUE(under.found);
    EXPECT_EQ(under.start.segment, city.ids.bj);
    EXPECT_EQ(under.farPos.segment, city.ids.bj);
}

// Westbound on E-F 30 m before F, the far point 30 m beyond it: F-G goes on west; the one-way
// street J-F would be walked from its end, against its way.
TEST(AIRoadFinder, OneWayStreetWalkedAgainstItsWayEndsTheWalk)
{
    SmallCityScope city;
    const RfQuery q{{180.0f, 0.0f, 201.75f}, kRfWest, 10.0f, 60.0f};
    const RfResult oneWay = RfRun(q);
    ASSERT_TRUE(oneWay.found);
    EXPECT_EQ(oneWay.evaluations, 1);
    EXPECT_EQ(oneWay.farPos.segment, city.ids.fg);
    // The same street two-way is walked southwards too.
    SmallCityScope::Flags(city.ids.jf) &= uint16_t(~kSegOneWay);
    const RfResult twoWay = RfRun(q);
    ASSERT_TRUE(twoWay.found);
    EXPECT_EQ(twoWay.evaluations, 2);
    EXPECT_EQ(twoWay.farPos.segment, city.ids.fg);
}

TEST(AIRoadFinder, VehicleFacingAgainstAOneWayStreetStartsAlongItsWay)
{
    SmallCityScope city;
    // Southbound on the one-way street J-F: the candidate is turned round, its heading costs 4.
    const RfResult r = RfRun({{148.25f, 0.0f, 150.0f}, kRfSouth, 10.0f, 30.0f});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.start.segment, city.ids.jf);
    EXPECT_TRUE(r.start.forward);
    EXPECT_EQ(r.farPos.segment, city.ids.jf);
    EXPECT_TRUE(r.farPos.forward);
    EXPECT_GE(r.score, 4.0f);
}

TEST(AIRoadFinder, RestrictedModeUsesOnlyRouteSegmentsThatAreNoShortcut)
{
    struct Case {
        const char* name;
        bool restricted;
        bool shortcutEast; // B-C also marked as a shortcut road
        bool shortcutStart;
        bool found;
        int evaluations;
    };
    const Case cases[] = {
        {"unrestricted ignores the marks", false, true, true, true, 2},
        {"restricted keeps to the route", true, false, false, true, 1},
        {"restricted refuses a shortcut beyond the junction", true, true, false, false, 0},
        {"restricted refuses a shortcut candidate", true, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallCityScope city;
        // The route runs east along A-B and B-C; B-J is off it.
        SmallCityScope::Flags(city.ids.ab) |= kSegOnRoute;
        SmallCityScope::Flags(city.ids.bc) |= kSegOnRoute;
        if (c.shortcutEast)
            SmallCityScope::Flags(city.ids.bc) |= kSegShortcut;
        if (c.shortcutStart)
            SmallCityScope::Flags(city.ids.ab) |= kSegShortcut;
        RfQuery q = RfOnFirstStreet(120.0f, 10.0f, 60.0f);
        q.restricted = c.restricted;
        const RfResult r = RfRun(q);
        EXPECT_EQ(r.found, c.found);
        EXPECT_EQ(r.evaluations, c.evaluations);
        if (c.found) {
            EXPECT_EQ(r.farPos.segment, city.ids.bc);
        }
    }
    // Next to a street off the route a restricted search finds nothing.
    SmallCityScope city;
    SmallCityScope::Flags(city.ids.ab) |= kSegOnRoute;
    RfQuery q{{151.75f, 0.0f, 60.0f}, kRfNorth, 10.0f, 30.0f};
    q.restricted = true;
    EXPECT_FALSE(RfRun(q).found);
    q.restricted = false;
    EXPECT_TRUE(RfRun(q).found);
}

// Northbound on C-D: whether the near point's road counts as the hint's.
TEST(AIRoadFinder, HintSegmentAndItsNeighbourSaveTheTwoPoints)
{
    SmallCityScope city;
    struct Case {
        const char* name;
        int hint;
        bool forward;
        float score;
    };
    const Case cases[] = {
        {"no hint", -1, true, 2.0f},
        {"hint on the road itself", city.ids.cd, true, 0.0f},
        {"hint before it, its end at C", city.ids.bc, true, 0.0f},
        {"hint before it, its end at the junction B", city.ids.bc, false, 2.0f},
        {"hint after it, its end at D", city.ids.de, false, 0.0f},
        {"hint after it, its end at E", city.ids.de, true, 2.0f},
        {"hint outside the network", 30000, true, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RfQuery q{{301.75f, 0.0f, 20.0f}, kRfNorth, 10.0f, 60.0f};
        q.hint = int16_t(c.hint);
        q.hintForward = c.forward;
        const RfResult r = RfRun(q);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.nearPos.segment, city.ids.cd);
        EXPECT_NEAR(r.score, c.score, kRfTolerance);
    }
}

TEST(AIRoadFinder, FindsNothingWithoutNetworkRoadNearbyOrUsableInput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    {
        SmallCityScope city;
        EXPECT_FALSE(RfRun({{5000.0f, 0.0f, 5000.0f}, kRfEast, 10.0f, 90.0f}).found);
        EXPECT_FALSE(RfRun({{40.0f, 0.0f, -1.75f}, {0.0f, 0.0f, 0.0f}, 10.0f, 90.0f}).found);
        EXPECT_FALSE(RfRun({{40.0f, 0.0f, -1.75f}, kRfEast, 10.0f, 0.0f}).found);
        EXPECT_FALSE(RfRun({{nan, 0.0f, -1.75f}, kRfEast, 10.0f, 90.0f}).found);
        EXPECT_FALSE(RfRun({{40.0f, 0.0f, -1.75f}, {nan, 0.0f, 0.0f}, 10.0f, 90.0f}).found);
        // Direction need not be a unit vector.
        EXPECT_TRUE(RfRun({{40.0f, 0.0f, -1.75f}, {5.0f, 0.0f, 0.0f}, 10.0f, 90.0f}).found);
    }
    // The scope is gone: no network.
    const RfResult r = RfRun(RfOnFirstStreet(40.0f, 10.0f, 90.0f));
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.walkCalls, 0);
}

// At the dense junction every road near the vehicle is a candidate and every node a fork.
TEST(AIRoadFinder, DenseJunctionKeepsTheWalkAndEvaluationLimits)
{
    SmallCityScope city;
    // Westbound on the first spoke, 10 m from the hub.
    const bVector3 start{city.ids.hubX + 10.0f, 0.0f, city.ids.hubZ + 1.75f};
    // The far point lies on the outer spokes: every one of them is a far position.
    const RfResult evaluating = RfRun({start, kRfWest, 10.0f, 50.0f});
    EXPECT_TRUE(evaluating.found);
    EXPECT_EQ(evaluating.evaluations, AIRoadFinder::kMaxEvaluations);
    EXPECT_LE(evaluating.walkCalls, AIRoadFinder::kMaxWalkCalls);
    // Beyond the tips: no walk ever reaches the far distance.
    const RfResult walking = RfRun({start, kRfWest, 10.0f, 100.0f});
    EXPECT_FALSE(walking.found);
    EXPECT_EQ(walking.evaluations, 0);
    EXPECT_EQ(walking.walkCalls, AIRoadFinder::kMaxWalkCalls);
}

TEST(AIRoadFinder, SegmentsWithoutLengthCannotHoldAWalkForever)
{
    // A ring of three zero-length segments on one spot, next to nothing else.
    nrtools::RoadPack pack;
    pack.profiles = {nrtools::MakeDemoSmallCity().pack.profiles[0]};
    for (int i = 0; i < 3; ++i)
        pack.nodes.push_back({10.0f, 0.0f, 10.0f, 0, {}});
    for (int i = 0; i < 3; ++i) {
        nrtools::RoadPackSegment s;
        s.node0 = uint16_t(i);
        s.node1 = uint16_t((i + 1) % 3);
        s.length = 0.0f;
        s.road = int16_t(i);
        pack.segments.push_back(s);
        pack.roads.push_back({});
        pack.nodes[size_t(i)].segments.push_back(uint16_t(i));
        pack.nodes[size_t((i + 1) % 3)].segments.push_back(uint16_t(i));
    }
    SmallCityScope city;
    city.Load(pack);
    ASSERT_TRUE(WRoadNetwork::IsValid());
    const RfResult r = RfRun({{10.0f, 0.0f, 10.0f}, kRfEast, 10.0f, 90.0f});
    EXPECT_FALSE(r.found);
    EXPECT_LE(r.walkCalls, AIRoadFinder::kMaxWalkCalls);
}

// The demo content appends the small city to the demo town's network: appended beside another
// network, far from it, its streets keep their shape and links with ids moved past the others.
TEST(AIRoadFinder, SmallCityAppendedToAnotherNetworkIsSearchedTheSame)
{
    nrtools::RoadPackProfile street;
    street.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    street.split = 1;
    nrtools::RoadPack pack = nrtools::GridCityPack(3, 100.0f, street);
    const int segments = int(pack.segments.size());
    const nrtools::DemoSmallCity city = nrtools::MakeDemoSmallCity(2000.0f, 0.0f);
    nrtools::AppendRoadPack(pack, city.pack);
    SmallCityScope scope;
    scope.Load(pack);
    ASSERT_EQ(WRoadNetwork::GetSegmentCount(), segments + int(city.pack.segments.size()));
    const RfResult r = RfRun({{2120.0f, 0.0f, -1.75f}, kRfEast, 10.0f, 60.0f});
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.start.segment, segments + city.ids.ab);
    EXPECT_EQ(r.farPos.segment, segments + city.ids.bc);
    EXPECT_EQ(r.evaluations, 2);
}

// The small city's streets carry lanes a navigator places on and follows through its nodes.
TEST(AIRoadFinder, SmallCityNavigatorsPlaceAndAdvanceAlongItsStreets)
{
    SmallCityScope city;
    struct Case {
        const char* name;
        bVector3 start, heading;
        float distance;
        int segment;      // where the navigator ends
        bVector3 arrival; // and its point there
        float tolerance;  // round a corner and over the ramp's bend the lane is cut short
    };
    const float h = city.ids.bridgeHeight;
    // The ramp climbs 8 m over 50 m: 40.5 m of it from x = 70, the rest of the way on the bridge.
    const float onBridge = 90.0f - 0.8f * std::sqrt(50.0f * 50.0f + h * h);
    const Case cases[] = {
        {"east through the junction B", {40.0f, 0.0f, -1.75f}, kRfEast, 160.0f, city.ids.bc, {200.0f, 0.0f, -1.75f}, 0.1f},
        {"north round the corner C", {280.0f, 0.0f, -1.75f}, kRfEast, 70.0f, city.ids.cd, {301.75f, 0.0f, 50.0f}, 2.0f},
        {"up the ramp onto the bridge", {70.0f, 0.0f, 48.25f}, kRfEast, 90.0f, city.ids.bridge,
         {110.0f + onBridge, h, 48.25f}, 0.5f},
        {"along the highway", {-150.0f, 0.0f, -101.75f}, kRfEast, 300.0f, city.ids.highway[1], {150.0f, 0.0f, -101.75f},
         0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.PlaceAtPoint(c.start, c.heading, false, 1.0f);
        ASSERT_TRUE(nav.IsValid());
        nav.Advance(c.distance, c.heading);
        EXPECT_EQ(nav.GetSegment(), c.segment);
        EXPECT_NEAR(nav.GetPosition().x, c.arrival.x, c.tolerance);
        EXPECT_NEAR(nav.GetPosition().y, c.arrival.y, c.tolerance);
        EXPECT_NEAR(nav.GetPosition().z, c.arrival.z, c.tolerance);
    }
}

} // namespace
