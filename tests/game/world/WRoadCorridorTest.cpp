// The driving corridor: the vehicle's place in the trail and the corridor sample, the funnel walk
// and its corner targets, corridor queries, the planned-line smoothing, the junction turn signal
// and the recording vehicle AI that receives the corridor.
#include "RoadFixtures.h"
#include "VehicleAIStandIn.h"

#include "game/core/math/bRandom.h"
#include "game/world/WRoadCorridor.h"
#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roadtest;
using nrtools::RoadPack;
using nrtools::RoadPackNode;
using nrtools::RoadPackProfile;
using nrtools::RoadPackSegment;

namespace {

RoadPackNode GroundNode(float x, float z)
{
    return {x, 0.0f, z, 0, {}};
}

// East from (0, 0) to (100, 0), then north-east... an L: north from (100, 0) to (100, 100).
RoadPack Bend()
{
    RoadPack pack;
    pack.profiles = {TwoWayProfile(2)};
    pack.nodes = {GroundNode(0, 0), GroundNode(100, 0), GroundNode(100, 100)};
    pack.roads = {{}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, 0);
    return pack;
}

// Road 0 from the west to junction node 1 (100, 0); links to (110, 10) and (110, -10), each
// continuing in a road of its own.
RoadPack Fork()
{
    RoadPack pack;
    pack.profiles = {TwoWayProfile(1)};
    pack.nodes = {GroundNode(0, 0), GroundNode(100, 0), GroundNode(110, 10), GroundNode(110, -10),
                  GroundNode(200, 100), GroundNode(200, -100)};
    pack.roads = {{}, {}, {}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, -1, kSegJunctionLink);
    AddStraightSegment(pack, 1, 3, -1, kSegJunctionLink);
    AddStraightSegment(pack, 2, 4, 1);
    AddStraightSegment(pack, 3, 5, 2);
    return pack;
}

const bVector3 kCorridorEast{1, 0, 0};

// The car at 71 m on the bend's first segment at 15 m/s eastwards, its navigator 60 m further on
// with a trail of cookies behind it.
void DriveIntoTheBend(StandInCar& car, WRoadNavWithCookies& nav)
{
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.7f, {70, 0, 0}, kCorridorEast, true);
    nav.Advance(60.0f, kCorridorEast);
    car.body.position = {71.0f, 0.0f, 0.0f};
    car.body.velocity = {15, 0, 0};
}

const bVector3 kNoHeading{0, 0, 0};

// A navigator whose trail the test writes directly.
struct ScriptedTrail : WRoadNavWithCookies {
    void Push(float x, float z)
    {
        WRoadCookie c{};
        c.left[0] = x;
        c.left[1] = -2.0f;
        c.right[0] = x;
        c.right[1] = 2.0f;
        c.forward[0] = 1.0f;
        c.centre[0] = x;
        c.centre[2] = z;
        c.leftOffset = -2.0f;
        c.rightOffset = 2.0f;
        c.fraction = 0.5f;
        mTrail->Push(c);
    }
    void Clear() { mTrail->Clear(); }
};

// A straight corridor along x with cookies every 3 m, 4 m wide, fractions as given.
void StraightCookies(WRoadCookie* c, int n, const float* fractions)
{
    for (int i = 0; i < n; ++i) {
        c[i] = WRoadCookie{};
        const float x = 3.0f * float(i + 1);
        c[i].left[0] = c[i].right[0] = c[i].centre[0] = x;
        c[i].left[1] = -2.0f;
        c[i].right[1] = 2.0f;
        c[i].forward[0] = 1.0f;
        c[i].leftOffset = -2.0f;
        c[i].rightOffset = 2.0f;
        c[i].fraction = fractions[i];
    }
}

float Bending(const WRoadCookie* c, int n, float x, float z, float dx, float dz)
{
    float total = 0.0f;
    float px = x, pz = z, ax = dx, az = dz;
    for (int i = 0; i <= n; ++i) {
        float bx, bz;
        if (i < n) {
            bx = c[i].PlannedX() - px;
            bz = c[i].PlannedZ() - pz;
        } else {
            bx = c[n - 1].forward[0];
            bz = c[n - 1].forward[1];
        }
        const float cross = ax * bz - az * bx;
        const float sx = ax + bx, sz = az + bz;
        const float d = (sx * sx + sz * sz) * (ax * ax + az * az) * (bx * bx + bz * bz);
        total += d > 0.0f ? cross * cross / d : 0.0f;
        if (i < n) {
            px = c[i].PlannedX();
            pz = c[i].PlannedZ();
        }
        ax = bx;
        az = bz;
    }
    return total;
}

} // namespace

TEST(Corridor, WithoutVehicleOrCookiesTheUpdateLeavesTheTargets)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    EXPECT_EQ(nav.UpdateCorridor(false, false), 0); // no vehicle
    nav.SetVehicle(&car);
    EXPECT_FLOAT_EQ(nav.GetWidth(), 1.0f); // the body's half width
    EXPECT_EQ(nav.GetCookieCount(), 0);
    EXPECT_EQ(nav.UpdateCorridor(false, false), 0); // no cookies
    EXPECT_EQ(car.corridorCalls, 0);
    EXPECT_FALSE(nav.IsCornering());
}

TEST(Corridor, TheVehicleIsFoundBetweenCookiesAndTheStraightCorridorHasNoCorner)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.1f, {10, 0, 0}, kCorridorEast, true);
    nav.Advance(30.2f, kCorridorEast);
    ASSERT_GE(nav.GetCookieCount(), 10);
    car.body.position = {14.5f, 0.0f, 0.5f};
    car.body.velocity = {10, 0, 0};
    EXPECT_EQ(nav.UpdateCorridor(false, false), 1);
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    const int current = nav.GetCurrentCookie();
    EXPECT_EQ(current, 1);
    EXPECT_LE(trail.At(current).centre[0], 14.5f);
    EXPECT_GT(trail.At(current + 1).centre[0], 14.5f);
    EXPECT_NEAR(nav.GetCorridorSample().centre[0], 14.5f, 1e-3f);
    EXPECT_NEAR(nav.GetCorridorMargin(), 1.0f + 0.5f - nav.GetCorridorSample().rightOffset, 1e-3f);
    EXPECT_EQ(car.corridorCalls, 1);
    EXPECT_EQ(car.corridorCount, trail.count);
    EXPECT_EQ(car.corridorCurrent, 1);
    EXPECT_NEAR(car.corridor[1].centre[0], trail.At(1).centre[0], 1e-6f);
    EXPECT_FALSE(nav.IsCornering());
    EXPECT_EQ(nav.GetSteeringTarget().x, nav.GetPosition().x);

    // The lane-count flag in traffic mode plans from two more cookies on, update after update,
    // while the car stands: the cookies handed to the AI start there, and the current cookie stays
    // the first one the car has not passed.
    WRoadNavWithCookies traffic;
    traffic.SetVehicle(&car);
    traffic.SetNavMode(kNavTraffic);
    traffic.PlaceOnLane(0, 2, 0.1f);
    traffic.Advance(30.2f, kCorridorEast);
    car.laneCountFlag = true;
    car.body.position = {14.5f, 0.0f, 1.75f};
    car.body.velocity = {0, 0, 0};
    for (int update = 0; update < 4; ++update) {
        SCOPED_TRACE(update);
        traffic.UpdateCorridor(false, false);
        EXPECT_EQ(traffic.GetCurrentCookie(), 1);
        EXPECT_EQ(car.corridorCurrent, 3);
        EXPECT_LE(traffic.GetCookieTrail()->At(car.corridorCurrent - 2).centre[0], 14.5f);
    }
}

TEST(Corridor, TheFunnelWalkSteersRoundTheInsideCornerOfABend)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.7f, {70, 0, 0}, kCorridorEast, true);
    nav.Advance(60.0f, kCorridorEast); // round the bend to (100, 30)
    ASSERT_EQ(nav.GetSegment(), 1);
    car.body.position = {71.0f, 0.0f, 0.0f};
    car.body.velocity = {15, 0, 0};
    nav.UpdateCorridor(false, false);
    ASSERT_TRUE(nav.IsCornering());
    EXPECT_TRUE(nav.IsRoadCorner());
    EXPECT_FALSE(nav.IsObstacleCorner());
    // The corner is an edge point on the inside (north-west) of the bend, before the navigator.
    const bVector3& corner = nav.GetCornerTarget();
    EXPECT_GT(corner.z, 0.0f);
    EXPECT_LT(corner.x, 100.0f);
    EXPECT_GT(corner.x, 71.0f);
    // The look-ahead target lies off the corner into the corridor (along the bisector of the ways
    // in and out), by no more than the corridor's width.
    const bVector3& look = nav.GetLookAheadTarget();
    EXPECT_GT(look.x, corner.x);
    EXPECT_LT(look.z, corner.z);
    const float moved = std::hypot(look.x - corner.x, look.z - corner.z);
    EXPECT_GT(moved, 0.0f);
    EXPECT_LE(moved, 11.25f);
    EXPECT_EQ(nav.GetSteeringTarget().x, look.x);
    // The lanes are straight on both roads: no trail curvature, so none to steer by.
    EXPECT_EQ(nav.GetSteeringCurvature(car.body.position, car.body.velocity), 0.0f);
}

// East along x to (100, 0), a quarter turn of 15 m radius about (100, 15) to (115, 15), then north
// along z to (115, 115): one lane each way.
RoadPack QuarterTurn(float r)
{
    RoadPack pack;
    pack.profiles = {TwoWayProfile(1)};
    pack.nodes = {GroundNode(0, 0), GroundNode(100, 0), GroundNode(100 + r, r), GroundNode(100 + r, 100 + r)};
    pack.roads = {{}, {}, {}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, 1, kSegCurved);
    // Handles along both streets, 0.5523 of the radius: the cubic that follows the quarter circle.
    RoadPackSegment& turn = pack.segments.back();
    const float h = 0.5523f * r;
    turn.handle0[0] = h, turn.handle0[1] = 0.0f, turn.handle0[2] = 0.0f;
    turn.handle1[0] = 0.0f, turn.handle1[1] = 0.0f, turn.handle1[2] = -h;
    AddStraightSegment(pack, 2, 3, 2);
    return pack;
}

// A quarter turn driven both ways: the navigator on the turn reads its lane's curvature (one sign
// turning left round the outside, the other turning right round the inside), its cookies keep it,
// and the steering curvature that the traffic's speed for a curve reads turns the same way, by no
// more than the turn's curvature. Its target term and its trail term must agree in sign for it to
// be anything but 0.
TEST(Corridor, TheSteeringCurvatureOfAQuarterTurnTurnsTheWayTheLaneDoes)
{
    const float r = 15.0f, lane = 1.75f;
    RoadNetworkScope scope;
    scope.Load(QuarterTurn(r));
    struct Case {
        const char* name;
        int street;
        bVector3 start, heading;
        float laneRadius, sign;
    } cases[] = {
        {"eastbound, turning left", 0, {70.0f, 0, -lane}, {1, 0, 0}, r + lane, 1.0f},
        {"southbound, turning right", 2, {100.0f + r - lane, 0, r + 30.0f}, {0, 0, -1}, r - lane, -1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInCar car;
        WRoadNavWithCookies nav;
        nav.SetVehicle(&car);
        nav.SetNavMode(kNavHeading);
        bVector3 p0, p1;
        WRoadNetwork::GetSegmentPoint(*WRoadNetwork::GetSegment(c.street), 0.0f, &p0);
        WRoadNetwork::GetSegmentPoint(*WRoadNetwork::GetSegment(c.street), 1.0f, &p1);
        const float t = std::hypot(c.start.x - p0.x, c.start.z - p0.z) / std::hypot(p1.x - p0.x, p1.z - p0.z);
        nav.PlaceOnSegment(c.street, t, c.start, c.heading, true);
        ASSERT_EQ(nav.GetSegment(), c.street);
        EXPECT_EQ(nav.GetCurvature(), 0.0f);
        // 30 m to the turn, then 40 % of the way round it.
        nav.Advance(30.0f + 0.4f * 1.5708f * c.laneRadius, c.heading);
        ASSERT_EQ(nav.GetSegment(), 1);
        // (A cubic's quarter turn bends a little more in its middle than the circle it follows.)
        EXPECT_NEAR(nav.GetCurvature(), c.sign / c.laneRadius, 0.15f / c.laneRadius);
        const WRoadCookieTrail* trail = nav.GetCookieTrail();
        ASSERT_NE(trail, nullptr);
        ASSERT_GT(trail->count, 4);
        EXPECT_NEAR(trail->At(trail->count - 1).curvature, c.sign / c.laneRadius, 0.15f / c.laneRadius);
        EXPECT_EQ(trail->At(0).curvature, 0.0f) << "the first cookie lies on the straight street";
        // The car at 16 m/s along its lane to where the turn starts, the corridor following it.
        car.body.velocity = {c.heading.x * 16.0f, 0.0f, c.heading.z * 16.0f};
        for (float d = 0.0f; d <= 30.0f; d += 1.0f) {
            car.body.position = {c.start.x + c.heading.x * d, 0.0f, c.start.z + c.heading.z * d};
            nav.UpdateCorridor(false, false);
        }
        const float k = c.sign * nav.GetSteeringCurvature(car.body.position, car.body.velocity);
        EXPECT_GT(k, 0.15f / c.laneRadius);
        EXPECT_LE(k, 1.15f / c.laneRadius);
    }
}

TEST(Corridor, PointsInTheCorridor)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.1f, {10, 0, 0}, kCorridorEast, true);
    nav.Advance(30.2f, kCorridorEast);
    car.body.position = {14.5f, 0.0f, 0.0f};
    nav.UpdateCorridor(false, false);
    const float right = nav.GetCookieTrail()->At(2).rightOffset;
    const struct {
        bVector3 point;
        float margin;
        bool inside;
    } cases[] = {
        {{20, 0, 0}, 0.0f, true},
        {{20, 0, right - 0.01f}, 0.0f, true},
        {{20, 0, right + 0.5f}, 0.0f, false},
        {{20, 0, right + 0.5f}, 0.6f, true},
        {{20, 5.5f, 0}, 0.0f, false},  // more than 5 m above
        {{12, 0, 0}, 0.0f, false},     // behind the current cookie
        {{80, 0, 0}, 0.0f, false},     // beyond the trail
    };
    for (const auto& c : cases)
        EXPECT_EQ(nav.IsPointInCorridor(c.point, c.margin), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
    EXPECT_TRUE(nav.IsGoalOnTrail(0, false));
    EXPECT_FALSE(nav.IsGoalOnTrail(1, true));
}

TEST(Corridor, FindCrossedCookieTakesTheCookieJustAhead)
{
    WRoadCookie c[5];
    const float half[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    StraightCookies(c, 5, half); // at x = 3, 6, 9, 12, 15
    EXPECT_EQ(WRoadNav::FindCrossedCookie({1, 0, 0}, c, 5), 0);
    EXPECT_EQ(WRoadNav::FindCrossedCookie({7, 0, 1}, c, 5), 2);
    EXPECT_EQ(WRoadNav::FindCrossedCookie({9, 0, 0}, c, 5), 3); // on a cookie is not behind it
    EXPECT_EQ(WRoadNav::FindCrossedCookie({16, 0, 0}, c, 5), -1);
    EXPECT_EQ(WRoadNav::FindCrossedCookie({1, 0, 0}, c, 0), -1);
}

TEST(Corridor, SmoothingStraightensAZigzagWithinTheEdges)
{
    const float zigzag[8] = {0.2f, 0.8f, 0.2f, 0.8f, 0.2f, 0.8f, 0.2f, 0.8f};
    for (bool full : {false, true}) {
        WRoadCookie c[8];
        StraightCookies(c, 8, zigzag);
        float before = Bending(c, 8, 0, 0, 1, 0);
        for (int pass = 0; pass < 6; ++pass) {
            WRoadCorridorSmooth(c, 8, 0, 0, 1, 0, full);
            const float after = Bending(c, 8, 0, 0, 1, 0);
            EXPECT_LE(after, before * 1.0001f) << full << " pass " << pass;
            before = after;
            for (const WRoadCookie& k : c) {
                EXPECT_GE(k.fraction, 0.0f);
                EXPECT_LE(k.fraction, 1.0f);
            }
        }
        EXPECT_LT(before, 0.05f * Bending([&] {
                      static WRoadCookie z[8];
                      StraightCookies(z, 8, zigzag);
                      return z;
                  }(), 8, 0, 0, 1, 0)) << full;
    }
    // The banded solve moves each fraction by at most 0.15 at a time.
    WRoadCookie c[8];
    StraightCookies(c, 8, zigzag);
    WRoadCookie relaxed[8];
    StraightCookies(relaxed, 8, zigzag);
    WRoadCorridorSmooth(relaxed, 8, 0, 0, 1, 0, false);
    WRoadCorridorSmooth(c, 8, 0, 0, 1, 0, true);
    for (int i = 0; i < 8; ++i) {
        if (c[i].fraction > 0.0f && c[i].fraction < 1.0f) {
            EXPECT_LE(std::fabs(c[i].fraction - relaxed[i].fraction), 0.15f + 1e-5f) << i;
        }
    }
}

TEST(Corridor, SmoothingRunsOnEveryUpdateAndWritesTheFractionsBack)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    DriveIntoTheBend(car, nav);
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    auto planned = [&] {
        float b = 0.0f;
        WRoadCookie c[kCookieCapacity];
        int n = 0;
        for (int i = nav.GetCurrentCookie() + 1; i < trail.count; ++i)
            c[n++] = trail.At(i);
        b = Bending(c, n, 71.0f, 0.0f, 1.0f, 0.0f);
        return b;
    };
    nav.UpdateCorridor(false, true);
    EXPECT_EQ(nav.GetAvoidanceCount(), 1);
    EXPECT_EQ(nav.GetSmoothingWindowStart(), nav.GetCurrentCookie() + 1);
    EXPECT_FALSE(nav.IsCornering());
    const float first = planned();
    for (int i = 0; i < 5; ++i)
        nav.UpdateCorridor(false, true);
    EXPECT_EQ(nav.GetAvoidanceCount(), 6);
    EXPECT_LT(planned(), first);
    for (int i = 0; i < trail.count; ++i) {
        EXPECT_GE(trail.At(i).fraction, 0.0f);
        EXPECT_LE(trail.At(i).fraction, 1.0f);
    }
    // The inside of a left bend: the planned line cuts towards the left edge near the corner.
    float lowest = 1.0f;
    for (int i = nav.GetCurrentCookie() + 1; i < trail.count; ++i)
        lowest = std::min(lowest, trail.At(i).fraction);
    EXPECT_LT(lowest, 0.45f);
    EXPECT_NE(nav.GetPathCurvatureAhead(car.body.velocity), 0.0f);
}

// The smoothing runs the relaxation pass on every update and adds the banded solve on every second
// one (when the count of updates so far is odd): each update's fractions equal those of the
// smoothing alone on the trail as it stood, with or without the solve by the update's parity.
TEST(Corridor, TheBandedSolveRunsOnEverySecondUpdate)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    DriveIntoTheBend(car, nav);
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    int solvesThatMoved = 0;
    for (int update = 0; update < 4; ++update) {
        const int start = nav.GetCurrentCookie() + 1;
        WRoadCookie relaxed[kCookieCapacity], solved[kCookieCapacity];
        const int n = trail.count - start;
        ASSERT_GT(n, 3);
        for (int i = 0; i < n; ++i)
            relaxed[i] = solved[i] = trail.At(start + i);
        WRoadCorridorSmooth(relaxed, n, 71.0f, 0.0f, 1.0f, 0.0f, false);
        WRoadCorridorSmooth(solved, n, 71.0f, 0.0f, 1.0f, 0.0f, true);
        const bool full = (nav.GetAvoidanceCount() & 1) != 0;
        ASSERT_EQ(full, update % 2 == 1);
        nav.UpdateCorridor(false, true);
        ASSERT_EQ(nav.GetSmoothingWindowStart(), start);
        const WRoadCookie* expected = full ? solved : relaxed;
        float apart = 0.0f;
        for (int i = 0; i < n; ++i) {
            EXPECT_NEAR(trail.At(start + i).fraction, expected[i].fraction, 1e-4f) << "update " << update << " cookie " << i;
            apart = std::max(apart, std::fabs(relaxed[i].fraction - solved[i].fraction));
        }
        solvesThatMoved += full && apart > 1e-3f;
    }
    EXPECT_GT(solvesThatMoved, 0) << "the solve must change something for the test to tell the updates apart";
}

TEST(Corridor, AJunctionTurnSignalsOnlyAboveAScoreOf20)
{
    // The score is the far node's side of the line through the third- and second-newest cookies:
    // with them 2 m apart along x and the far nodes 10 m either side it is exactly +-20.
    const struct {
        float spacing;
        bool signals;
    } cases[] = {{2.0f, false}, {2.001f, true}};
    for (const auto& c : cases) {
        RoadNetworkScope scope;
        scope.Load(Fork());
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
            bSetRandomSeed(seed);
            StandInCar car;
            ScriptedTrail nav;
            nav.SetVehicle(&car);
            nav.SetNavMode(kNavTraffic);
            nav.PlaceOnLane(0, 1, 0.99f);
            nav.Clear();
            nav.Push(0.0f, 0.0f);
            nav.Push(c.spacing, 0.0f);
            nav.Push(99.0f, 0.0f);
            nav.Advance(2.0f, kNoHeading);
            ASSERT_NE(nav.GetSegment(), 0);
            if (c.signals) {
                ASSERT_EQ(car.signalCount, 1) << seed;
                // North (z = 10) scores -20.01: left; south scores +20.01: right.
                EXPECT_EQ(car.signals[0], nav.GetSegment() == 1 ? 1 : 2) << seed;
            } else {
                EXPECT_EQ(car.signalCount, 0) << seed;
            }
        }
    }
}

TEST(GapPlanner, ChainsMustOverlapByMoreThanOneMetre)
{
    using Interval = WRoadGapPlanner::Interval;
    const struct {
        const char* name;
        Interval sets[3];
        bool found;
    } cases[] = {
        {"consecutive gaps overlap by exactly 1 m", {{0, 4}, {3, 7}, {2.5f, 8}}, false},
        {"overlaps of 1.1 m and 1.5 m with the grandparent", {{0, 4}, {2.9f, 7}, {2.5f, 8}}, true},
        {"the third gap misses the first by more than it overlaps", {{0, 4}, {2.9f, 7}, {3.5f, 8}}, false},
    };
    WRoadGapPlanner& planner = WRoadGapPlanner::Get();
    for (const auto& c : cases) {
        planner.Prepare(3);
        for (int i = 0; i < 3; ++i)
            planner.SetSingle(i, c.sets[i].lo, c.sets[i].hi);
        Interval chosen[3] = {{-1, -1}, {-1, -1}, {-1, -1}};
        EXPECT_EQ(planner.Search(1.0f, chosen), c.found) << c.name;
        if (c.found) {
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(chosen[i].lo, c.sets[i].lo) << c.name;
        }
    }
    // Removing an obstacle's extent splits a gap; the search follows the wider side.
    planner.Prepare(2);
    planner.SetSingle(0, -5, 5);
    planner.SetSingle(1, -5, 5);
    planner.Remove(1, -1, 2);
    ASSERT_EQ(planner.intervalCount[1], 2);
    Interval chosen[2];
    ASSERT_TRUE(planner.Search(0.0f, chosen));
    EXPECT_TRUE((chosen[1].lo == -5.0f && chosen[1].hi == -1.0f) || (chosen[1].lo == 2.0f && chosen[1].hi == 5.0f));
    // Sixteen queued nodes at most: 15 gaps in the first set, one wide one after it and three
    // more in the last set under the chosen first gap need 17.
    planner.Prepare(3);
    planner.SetSingle(0, -100, 100);
    for (int i = 0; i < 14; ++i)
        planner.Remove(0, float(-90 + 12 * i), float(-89 + 12 * i));
    ASSERT_EQ(planner.intervalCount[0], 15);
    planner.SetSingle(1, -100, 100);
    // (the first gap chosen is [-100, -90]; the last set's three gaps lie under it)
    planner.SetSingle(2, -100, -90);
    planner.Remove(2, -97, -96);
    planner.Remove(2, -94, -93);
    ASSERT_EQ(planner.intervalCount[2], 3);
    Interval three[3];
    EXPECT_FALSE(planner.Search(0.0f, three));
    planner.Remove(2, -100, -96.5f); // two left: 16 queued at most
    EXPECT_TRUE(planner.Search(0.0f, three));
    EXPECT_LE(planner.largestQueue, WRoadGapPlanner::kQueue);
}

TEST(Avoidance, AStoppedCarAheadNarrowsTheCorridorOnItsSide)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car, parked;
    car.avoidables[0] = &car; // itself: skipped
    car.avoidables[1] = &parked;
    car.avoidableCount = 2;
    parked.body.position = {30.0f, 0.0f, -1.0f}; // 1 m right of the centre line
    WRoadNavWithCookies nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavHeading);
    nav.PlaceOnSegment(0, 0.1f, {10, 0, 0}, kCorridorEast, true);
    nav.Advance(40.2f, kCorridorEast);
    car.body.position = {14.5f, 0.0f, 0.0f};
    car.body.velocity = {15, 0, 0};
    nav.UpdateCorridor(true, false);
    int narrowed = 0;
    for (int i = car.corridorCurrent; i < car.corridorCount; ++i) {
        const WRoadCookie& c = car.corridor[i];
        const bool beside = c.centre[0] > 24.0f && c.centre[0] < 36.0f;
        if (c.flags & kCookieNarrowed) {
            ++narrowed;
            EXPECT_TRUE(beside) << c.centre[0];
            // Passing on the left: the right edge pulled in to 1.7 m, where the car's side (its
            // half width of 1 m) keeps the 0.7 m margin from the parked car's side at 0; the left
            // edge stays 1.4 m (the half width and 0.4 m) inside the road's edge at 7 m.
            EXPECT_NEAR(c.right[1], 1.7f, 0.05f) << c.centre[0];
            EXPECT_NEAR(c.left[1], 5.6f, 0.05f) << c.centre[0];
            EXPECT_NEAR(c.leftOffset, -c.rightOffset, 1e-5f); // re-centred
        }
    }
    EXPECT_GT(narrowed, 0);
    // The trail itself keeps its edges.
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    for (int i = 0; i < trail.count; ++i)
        EXPECT_EQ(trail.At(i).flags, 0u);
    EXPECT_TRUE(nav.IsObstacleCorner());
    EXPECT_FALSE(nav.IsRoadCorner());
    EXPECT_EQ(nav.GetObstacleSpeed(), 0.0f);
}

TEST(Avoidance, YieldRequests)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar ours, theirs;
    WRoadNavWithCookies otherNav;
    otherNav.SetNavMode(kNavTraffic);
    theirs.roadNav = &otherNav;
    ours.yield.enabled = true;
    ours.yield.range = 20.0f;
    WRoadNav::RequestYield(&ours, &theirs, 20.0f);
    EXPECT_TRUE(theirs.yield.enabled);

    theirs.yield.enabled = false;
    WRoadNav::RequestYield(&ours, &theirs, 20.5f); // out of range
    EXPECT_FALSE(theirs.yield.enabled);
    otherNav.SetNavMode(kNavHeading);
    WRoadNav::RequestYield(&ours, &theirs, 5.0f); // their navigator in the wrong mode
    EXPECT_FALSE(theirs.yield.enabled);
    otherNav.SetNavMode(kNavMainRoadWide);
    ours.yield.enabled = false;
    WRoadNav::RequestYield(&ours, &theirs, 5.0f); // ours not active
    EXPECT_FALSE(theirs.yield.enabled);
}

TEST(Corridor, StraightTargetStopsWhereTheBendTurnsAway)
{
    RoadNetworkScope scope;
    scope.Load(Bend());
    StandInCar car;
    WRoadNavWithCookies nav;
    DriveIntoTheBend(car, nav);
    bVector3 target{};
    EXPECT_FALSE(nav.FindStraightTarget(car.body.position, kCorridorEast, &target)); // no smoothing yet
    nav.UpdateCorridor(false, true);
    ASSERT_TRUE(nav.FindStraightTarget(car.body.position, kCorridorEast, &target));
    // Along the straight to about the corner; the first steps north end the walk.
    EXPECT_GT(target.x, 90.0f);
    EXPECT_LT(target.z, 10.0f);
}
