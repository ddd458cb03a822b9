// The navigator's queries for traffic cars: lane modes carried by the lane-change request and the
// corridor they give, re-planning lanes at the car, the first lane of a travel side, room ahead in
// the neighbour lane, points on the route, the obstacle record's stationary flag, kind and radius,
// and the dead end.
#include "RoadFixtures.h"
#include "VehicleAIStandIn.h"

#include "game/world/WRoadNav.h"
#include "game/world/WRoadTables.h"
#include "tests/game/engine/events/SimableStandIn.h"
#include "game/core/ucom/UCOMObject.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace roadtest;

namespace {

const bVector3 kTrafficEast{1, 0, 0};
const bVector3 kTrafficWest{-1, 0, 0};

// A straight two-way road of three 3.5 m lanes each way from (0, 0) to (200, 0) and on to
// (400, 0), ending there (a dead end). Eastbound lanes lie at z = -1.75, -5.25, -8.75.
nrtools::RoadPack TrafficRoad()
{
    nrtools::RoadPack pack;
    pack.profiles = {TwoWayProfile(3)};
    pack.nodes = {{0, 0, 0, 0, {}}, {200, 0, 0, 0, {}}, {400, 0, 0, 0, {}}};
    pack.roads = {{}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, 0);
    return pack;
}

constexpr float kTrafficLaneZ[3] = {-1.75f, -5.25f, -8.75f};

// An object with a body that is no vehicle.
struct TrafficCrate final : UCOM::Object, simtest::RegisteredSimable {
    TrafficCrate() : simtest::RegisteredSimable(this) {}
    IRigidBody* GetRigidBody() override { return &body; }
    StandInBody body;
};

// A car in the eastbound lane `lane` at x with its traffic navigator placed at the car and run
// 30 m ahead.
void PlaceTrafficCar(StandInCar& car, WRoadNavWithCookies& nav, int lane, float x)
{
    car.body.position = {x, 0.0f, kTrafficLaneZ[lane]};
    car.body.velocity = {10, 0, 0};
    car.body.forward = kTrafficEast;
    car.driverClass = 1;
    car.roadNav = &nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavTraffic);
    nav.PlaceAtPoint(car.body.position, kTrafficEast, false, 1.0f);
    nav.Advance(30.0f, kTrafficEast);
}

float NarrowestCookieWidth(const WRoadNav& nav)
{
    const WRoadCookieTrail& trail = *nav.GetCookieTrail();
    float w = 1e9f;
    for (int i = 0; i < trail.count; ++i)
        w = std::fmin(w, trail.At(i).Width());
    return w;
}

} // namespace

TEST(TrafficLanes, LaneModesRideOnTheLaneChangeRequestAndWidenTheCorridor)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    StandInCar car;
    WRoadNavWithCookies nav;
    PlaceTrafficCar(car, nav, 1, 20.0f);
    EXPECT_EQ(nav.GetLaneMode(), 0);
    EXPECT_FALSE(nav.SetLaneMode(0));
    struct ModeCase {
        int mode;
        bool changes;
        int reads;
    };
    const ModeCase cases[] = {{1, true, 1}, {1, false, 1}, {2, true, 2}, {7, false, 2}, {-3, true, 0}, {0, false, 0}};
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(nav.SetLaneMode(c.mode), c.changes);
        EXPECT_EQ(nav.GetLaneMode(), c.reads);
    }
    // The corridor after re-planning at the car: the car's width in mode 0, more in mode 1, the
    // whole carriageway and more in mode 2.
    float widths[3];
    for (int mode = 0; mode < 3; ++mode) {
        nav.SetLaneMode(mode);
        nav.ReplanLanes(nav.GetSegment(), car.body.position, kTrafficEast);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_NEAR(nav.GetPosition().z, kTrafficLaneZ[1], 0.05f) << "re-planned in the car's lane";
        EXPECT_NEAR(nav.GetPosition().x, 20.0f, 0.05f);
        nav.Advance(30.0f, kTrafficEast);
        widths[mode] = NarrowestCookieWidth(nav);
    }
    EXPECT_NEAR(widths[0], nav.GetWidth(), 0.05f);
    EXPECT_GT(widths[1], widths[0] + 3.0f);
    EXPECT_GT(widths[2], widths[1] + 3.0f);
    // An unknown segment changes nothing.
    const bVector3 before = nav.GetPosition();
    nav.ReplanLanes(99, {300, 0, -5}, kTrafficEast);
    EXPECT_EQ(nav.GetPosition().x, before.x);
}

TEST(TrafficLanes, TheFirstLaneIsTheInnermostOfTheTravelSideAndLanesCountFromIt)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    EXPECT_EQ(WRoadNav::CountTravelLanes(0, 1), 3);
    EXPECT_EQ(WRoadNav::CountTravelLanes(0, 0), 3);
    EXPECT_EQ(WRoadNav::CountTravelLanes(42, 1), 0);
    EXPECT_EQ(WRoadNav::GetFirstLane(42, 1), -1);
    // The profile lists side 0's lanes first: their innermost is the last of them.
    EXPECT_EQ(WRoadNav::GetFirstLane(0, 1), 3);
    EXPECT_EQ(WRoadNav::GetFirstLane(0, 0), 2);
    StandInCar car;
    WRoadNavWithCookies nav;
    for (int lane = 0; lane < 3; ++lane) {
        SCOPED_TRACE(lane);
        PlaceTrafficCar(car, nav, lane, 50.0f);
        EXPECT_EQ(nav.GetLaneFromFirst(), lane);
        EXPECT_EQ(std::abs(nav.GetLaneIndex() - WRoadNav::GetFirstLane(nav.GetSegment(), nav.GetDirection())), lane);
    }
    // Westbound the same from the other side.
    car.body.position = {150.0f, 0.0f, 5.25f};
    nav.PlaceAtPoint(car.body.position, kTrafficWest, false, 1.0f);
    ASSERT_EQ(nav.GetDirection(), 0);
    EXPECT_EQ(nav.GetLaneFromFirst(), 1);
}

TEST(TrafficLanes, RoomAheadInTheNeighbourLane)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    struct RoomCase {
        const char* name;
        int lane;      // the car's lane
        int side;      // asked
        int otherLane; // -1: nothing there
        float along;   // the other car, metres ahead of ours
        bool room;
    };
    const RoomCase cases[] = {
        {"empty road", 1, -1, -1, 0.0f, true},
        {"a car 10 m ahead on the left", 1, -1, 0, 10.0f, false},
        {"a car beside on the left", 1, -1, 0, 0.0f, false},
        {"a car 30 m ahead on the left", 1, -1, 0, 30.0f, true},
        {"a car 9 m behind on the left", 1, -1, 0, -9.0f, true},
        {"a car ahead in our lane", 1, -1, 1, 8.0f, true},
        {"a car ahead on the right, asking left", 1, -1, 2, 8.0f, true},
        {"a car ahead on the right", 1, 1, 2, 8.0f, false},
        {"no lane left of the first", 0, -1, -1, 0.0f, false},
        {"no lane right of the last", 2, 1, -1, 0.0f, false},
        {"no side", 1, 0, -1, 0.0f, false},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        StandInCar car, other;
        WRoadNavWithCookies nav;
        PlaceTrafficCar(car, nav, c.lane, 50.0f);
        if (c.otherLane >= 0) {
            other.body.position = {50.0f + c.along, 0.0f, kTrafficLaneZ[c.otherLane]};
            other.body.dimensions = {1.0f, 0.7f, 2.2f}; // half extents
            car.avoidables[0] = &car;
            car.avoidables[1] = &other;
            car.avoidableCount = 2;
        }
        EXPECT_EQ(nav.IsLaneClearAhead(c.side, 15.0f), c.room);
    }
    // An invalid navigator has no room anywhere.
    WRoadNav unplaced;
    EXPECT_FALSE(unplaced.IsLaneClearAhead(-1, 15.0f));
}

TEST(TrafficLanes, PointsOnTheRouteAreThoseInTheCorridorAhead)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    StandInCar car;
    WRoadNavWithCookies nav;
    PlaceTrafficCar(car, nav, 1, 20.0f);
    nav.UpdateCorridor(false, false);
    for (const bVector3& p : {bVector3{35, 0, -5.25f}, bVector3{35, 0, 5.25f}, bVector3{5, 0, -5.25f},
                              bVector3{35, 9, -5.25f}, bVector3{35, 0, -8.0f}}) {
        SCOPED_TRACE(p.x + p.y + p.z);
        EXPECT_EQ(nav.IsPointOnRoute(p, 0.5f), nav.IsPointInCorridor(p, 0.5f));
    }
    EXPECT_TRUE(nav.IsPointOnRoute({35, 0, -5.25f}, 0.0f));
    EXPECT_FALSE(nav.IsPointOnRoute({35, 0, 5.25f}, 0.0f)); // the other side of the road
    EXPECT_FALSE(nav.IsPointOnRoute({5, 0, -5.25f}, 0.0f)); // behind
}

TEST(TrafficLanes, TheObstacleRecordTellsWhetherItStandsWhatItIsAndItsRadius)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    struct ObstacleCase {
        const char* name;
        bool vehicle;
        float speed;  // along the road
        float turned; // 1: the obstacle stands across the road
        bool stationary;
        int kind;
        float radius;
        float reach; // its half extent along the road
    };
    const ObstacleCase cases[] = {
        {"a standing car", true, 0.0f, 0.0f, true, WRoadNav::kObstacleVehicle, 1.0f, 2.2f},
        {"a creeping car", true, 0.3f, 0.0f, true, WRoadNav::kObstacleVehicle, 1.0f, 2.2f},
        {"a slow car", true, 3.0f, 0.0f, false, WRoadNav::kObstacleVehicle, 1.0f, 2.2f},
        {"a car across the road", true, 0.0f, 1.0f, true, WRoadNav::kObstacleVehicle, 2.2f, 1.0f},
        {"a crate", false, 0.0f, 0.0f, true, WRoadNav::kObstacleObject, 1.0f, 2.2f},
    };
    for (const ObstacleCase& c : cases) {
        SCOPED_TRACE(c.name);
        StandInCar car, other;
        TrafficCrate crate;
        WRoadNavWithCookies nav;
        PlaceTrafficCar(car, nav, 1, 20.0f);
        StandInBody& body = c.vehicle ? other.body : crate.body;
        body.position = {36.0f, 0.0f, kTrafficLaneZ[1]};
        body.velocity = {c.speed, 0.0f, 0.0f};
        body.forward = c.turned > 0.0f ? bVector3{0, 0, 1} : kTrafficEast;
        body.dimensions = {1.0f, 0.7f, 2.2f};
        car.body.dimensions = {1.0f, 0.7f, 2.2f};
        car.avoidables[0] = c.vehicle ? static_cast<ISimable*>(&other) : static_cast<ISimable*>(&crate);
        car.avoidableCount = 1;
        nav.UpdateCorridor(true, false);
        ASSERT_TRUE(nav.HasObstacleAhead());
        const WRoadNav::ObstacleAhead& ob = nav.GetObstacleAhead();
        EXPECT_EQ(ob.stationary, c.stationary);
        EXPECT_EQ(ob.kind, c.kind);
        EXPECT_NEAR(ob.radius, c.radius, 1e-4f);
        EXPECT_NEAR(ob.reach, c.reach, 1e-4f);
        EXPECT_NEAR(ob.position.x, 36.0f, 1e-4f);
        // Gone: the next update clears the record.
        car.avoidableCount = 0;
        nav.UpdateCorridor(true, false);
        EXPECT_FALSE(nav.HasObstacleAhead());
        // An update without avoidance clears it too.
        car.avoidableCount = 1;
        nav.UpdateCorridor(true, false);
        ASSERT_TRUE(nav.HasObstacleAhead());
        nav.UpdateCorridor(false, false);
        EXPECT_FALSE(nav.HasObstacleAhead());
    }
}

// A car standing in the next lane is in the way exactly when its side (1 m from its middle: the
// body answers half extents) reaches into the corridor of the car's lane.
TEST(TrafficLanes, ACarStandingInTheNextLaneIsInTheWayWhenItsSideReachesIntoTheLane)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    struct ReachCase {
        const char* name;
        float reachesIn; // how far its side lies inside the corridor's edge
        bool inTheWay;
    };
    const ReachCase cases[] = {
        {"its side 0.3 m inside the lane", 0.3f, true},
        {"its side 0.7 m inside the lane", 0.7f, true},
        {"its side 0.3 m outside the lane", -0.3f, false},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.name);
        StandInCar car, other;
        WRoadNavWithCookies nav;
        PlaceTrafficCar(car, nav, 1, 20.0f);
        car.body.dimensions = {1.0f, 0.7f, 2.2f};
        nav.UpdateCorridor(true, false);
        // The corridor's edge on the side of the outer lane (towards -z), 16 m ahead.
        const WRoadCookieTrail& trail = *nav.GetCookieTrail();
        ASSERT_GT(trail.count, 0);
        int at = 0;
        for (int i = 0; i < trail.count; ++i)
            if (std::fabs(trail.At(i).centre[0] - 36.0f) < std::fabs(trail.At(at).centre[0] - 36.0f))
                at = i;
        const WRoadCookie& cookie = trail.At(at);
        const float edgeZ = std::fmin(cookie.left[1], cookie.right[1]);
        ASSERT_LT(edgeZ, kTrafficLaneZ[1]);
        other.body.position = {36.0f, 0.0f, edgeZ - (1.0f - c.reachesIn)};
        other.body.velocity = {0.0f, 0.0f, 0.0f};
        other.body.forward = kTrafficEast;
        other.body.dimensions = {1.0f, 0.7f, 2.2f};
        car.avoidables[0] = &other;
        car.avoidableCount = 1;
        nav.UpdateCorridor(true, false);
        EXPECT_EQ(nav.HasObstacleAhead(), c.inTheWay);
    }
}

// A traffic car of a real car's size (its body answers a half width of 1 m) drives in the middle
// of its lane on a street of one 3.5 m lane each way, on the street it was placed on and past the
// next node: its lane does not creep towards the road's middle line to keep the car's side far
// from the edge of the road.
TEST(TrafficLanes, ACarOfARealSizeDrivesInTheMiddleOfAStreetLane)
{
    RoadNetworkScope scope;
    nrtools::RoadPack pack;
    pack.profiles = {TwoWayProfile(1)};
    pack.nodes = {{0, 0, 0, 0, {}}, {200, 0, 0, 0, {}}, {400, 0, 0, 0, {}}};
    pack.roads = {{}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, 0);
    scope.Load(pack);
    StandInCar car;
    car.body.dimensions = {1.0f, 0.7f, 2.2f};
    car.body.position = {20.0f, 0.0f, -1.75f};
    car.body.forward = kTrafficEast;
    car.driverClass = 1;
    WRoadNavWithCookies nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavTraffic);
    nav.PlaceAtPoint(car.body.position, kTrafficEast, false, 1.0f);
    nav.SnapToLane(); // as a traffic car's navigator is put on the road
    ASSERT_TRUE(nav.IsValid());
    EXPECT_NEAR(nav.GetPosition().z, -1.75f, 0.02f) << "where it was placed";
    nav.Advance(30.0f, kTrafficEast);
    EXPECT_NEAR(nav.GetPosition().z, -1.75f, 0.02f) << "on along its street";
    nav.Advance(200.0f, kTrafficEast);
    ASSERT_EQ(nav.GetSegment(), 1);
    EXPECT_NEAR(nav.GetPosition().z, -1.75f, 0.02f) << "past the node";
}

// Where the road's lane count changes along a segment (three lanes each way at its west end, one at
// its east end), a traffic car put on the road in the outer lane keeps that lane as it runs into
// the narrower road's: its navigator does not jump across the road to the lane of the far end.
TEST(TrafficLanes, ACarPutInTheOuterLaneWhereTheRoadNarrowsKeepsThatLane)
{
    RoadNetworkScope scope;
    nrtools::RoadPack pack;
    pack.profiles = {TwoWayProfile(3), TwoWayProfile(1)};
    pack.nodes = {{0, 0, 0, 0, {}}, {100, 0, 0, 1, {}}};
    pack.roads = {{}};
    AddStraightSegment(pack, 0, 1, 0);
    scope.Load(pack);
    StandInCar car;
    car.body.dimensions = {1.0f, 0.7f, 2.2f};
    // At x = 10 the outer lane runs from z = -8.75 (west end) to -1.75 (east end): z = -8.05.
    car.body.position = {10.0f, 0.0f, -8.05f};
    car.body.forward = kTrafficEast;
    car.driverClass = 1;
    WRoadNavWithCookies nav;
    nav.SetVehicle(&car);
    nav.SetNavMode(kNavTraffic);
    nav.PlaceAtPoint(car.body.position, kTrafficEast, false, 1.0f);
    ASSERT_NEAR(nav.GetPosition().z, -8.05f, 0.05f) << "placed in the outer lane";
    nav.SnapToLane();
    EXPECT_NEAR(nav.GetPosition().z, -8.05f, 0.05f) << "at the car";
    nav.Advance(40.0f, kTrafficEast);
    EXPECT_NEAR(nav.GetPosition().z, -8.75f + 7.0f * 0.5f, 0.05f) << "half way along the narrowing lane";
    nav.Advance(45.0f, kTrafficEast);
    EXPECT_NEAR(nav.GetPosition().z, -8.75f + 7.0f * 0.95f, 0.05f) << "near the end, in the street's lane";
}

TEST(TrafficLanes, ADeadEndHaltsTheNavigatorUntilItIsReplanned)
{
    RoadNetworkScope scope;
    scope.Load(TrafficRoad());
    StandInCar car;
    WRoadNavWithCookies nav;
    PlaceTrafficCar(car, nav, 1, 350.0f);
    EXPECT_FALSE(nav.IsDeadEnd());
    nav.Advance(100.0f, kTrafficEast);
    EXPECT_TRUE(nav.IsDeadEnd());
    EXPECT_LT(nav.GetPosition().x, 400.0f);
    nav.ReplanLanes(1, car.body.position, kTrafficEast);
    EXPECT_FALSE(nav.IsDeadEnd());
    EXPECT_NEAR(nav.GetPosition().x, 350.0f, 0.05f);
}

namespace {

// A two-way street of one 3.5 m lane each way from (0, 0) east to (100, 0), where it bends by
// `degrees` (positive: to the left, towards +z) and runs on for 100 m to its end.
nrtools::RoadPack BendingStreet(float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f;
    nrtools::RoadPack pack;
    pack.profiles = {TwoWayProfile(1)};
    pack.nodes = {{0, 0, 0, 0, {}}, {100, 0, 0, 0, {}}, {100.0f + 100.0f * std::cos(a), 0, 100.0f * std::sin(a), 0, {}}};
    pack.roads = {{}};
    AddStraightSegment(pack, 0, 1, 0);
    AddStraightSegment(pack, 1, 2, 0);
    return pack;
}

} // namespace

// A traffic car's navigator that runs on past a bend of its street leads the car along the lane of
// its direction on the street after the bend: 1.75 m right of that street's middle from the bend
// on, not on the middle line or between the middle and the lane (the lane the street before the
// bend ends in lies off the new street's lane by up to 2.5 m at a right angle).
TEST(TrafficLanes, PastABendTheNavigatorRunsInTheLaneOfTheStreetAfterIt)
{
    const float bends[] = {0.0f, 90.0f, -90.0f, 30.0f, -45.0f};
    const float pastTheBend[] = {3.0f, 10.0f, 25.0f, 60.0f};
    for (const float bend : bends) {
        SCOPED_TRACE(testing::Message() << "bend of " << bend << " degrees");
        RoadNetworkScope scope;
        scope.Load(BendingStreet(bend));
        const float a = bend * 3.14159265f / 180.0f;
        const float dx = std::cos(a), dz = std::sin(a); // along the street after the bend
        for (const float past : pastTheBend) {
            SCOPED_TRACE(testing::Message() << past << " m past the bend");
            StandInCar car;
            WRoadNavWithCookies nav;
            car.body.position = {60.0f, 0.0f, -1.75f};
            car.body.velocity = {10, 0, 0};
            car.body.forward = kTrafficEast;
            car.driverClass = 1;
            car.roadNav = &nav;
            nav.SetVehicle(&car);
            nav.SetNavMode(kNavTraffic);
            nav.PlaceAtPoint(car.body.position, kTrafficEast, false, 1.0f);
            ASSERT_TRUE(nav.IsValid());
            nav.Advance(40.0f + past, kTrafficEast);
            ASSERT_EQ(nav.GetSegment(), 1);
            // Where it stands against the street after the bend: how far along it, and how far to
            // the right of its middle line (the right of (dx, dz) is (dz, -dx)).
            const bVector3 p = nav.GetPosition();
            const float along = (p.x - 100.0f) * dx + p.z * dz;
            const float right = (p.x - 100.0f) * dz - p.z * dx;
            EXPECT_NEAR(right, 1.75f, 0.05f) << "at (" << p.x << ", " << p.z << ")";
            EXPECT_NEAR(along, past, 2.0f);
            // Its corridor lies about its lane: the car's middle is kept within it.
            const bVector3 l = nav.GetLeftEdge(), r = nav.GetRightEdge();
            const float leftRight = (l.x - 100.0f) * dz - l.z * dx, rightRight = (r.x - 100.0f) * dz - r.z * dx;
            EXPECT_GT(std::fmin(leftRight, rightRight), 0.5f) << "the corridor reaches over the middle line";
            EXPECT_LT(std::fmax(leftRight, rightRight), 3.5f) << "the corridor reaches off the street";
        }
    }
}

// A traffic car standing at the end of a street, its path turning at a square corner onto the
// street after it, reports a car close behind it on the street it leaves as no obstacle ahead,
// though that car stands off to the side of the turn, in front of the direction the path takes
// past the corner (two cars at a corner each reporting the other would both stand for good). A car
// on the street after the corner is reported.
TEST(TrafficLanes, ACarCloseBehindOnTheStreetBeforeASquareCornerIsNoObstacleAhead)
{
    struct CornerCase {
        const char* name;
        float bend;     // degrees, positive to the left
        float back;     // how far the other car stands behind along the street before the corner
        float toTurn;   // how far it stands off the car towards the side the street turns to
        float afterAt;  // > 0: it stands instead this far along the street after the corner
        bool reported;
    };
    const CornerCase cases[] = {
        {"3 m behind, 0.5 m towards a left turn", 90.0f, 3.0f, 0.5f, 0.0f, false},
        {"4.5 m behind, 1.5 m towards a left turn", 90.0f, 4.5f, 1.5f, 0.0f, false},
        {"3 m behind, 0.5 m towards a right turn", -90.0f, 3.0f, 0.5f, 0.0f, false},
        {"5 m behind, 1 m towards a right turn", -90.0f, 5.0f, 1.0f, 0.0f, false},
        {"8 m along the street after a left turn", 90.0f, 0.0f, 0.0f, 8.0f, true},
        {"8 m along the street after a right turn", -90.0f, 0.0f, 0.0f, 8.0f, true},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoadNetworkScope scope;
        scope.Load(BendingStreet(c.bend));
        const float side = c.bend > 0.0f ? 1.0f : -1.0f; // +z towards a left turn
        StandInCar car, other;
        WRoadNavWithCookies nav;
        car.body.position = {80.0f, 0.0f, -1.75f};
        car.body.velocity = {0, 0, 0};
        car.body.forward = kTrafficEast;
        car.driverClass = 1;
        car.roadNav = &nav;
        nav.SetVehicle(&car);
        nav.SetNavMode(kNavTraffic);
        nav.PlaceAtPoint(car.body.position, kTrafficEast, false, 1.0f);
        ASSERT_TRUE(nav.IsValid());
        nav.Advance(50.0f, kTrafficEast);
        // The car stands on the last cookie of the street before the corner; the next turns.
        const WRoadCookieTrail& trail = *nav.GetCookieTrail();
        int last = -1;
        for (int i = 0; i + 1 < trail.count && trail.At(i + 1).forward[0] > 0.99f; ++i)
            last = i + 1;
        ASSERT_GT(last, 0);
        ASSERT_LT(last + 1, trail.count);
        ASSERT_GT(std::fabs(trail.At(last + 1).forward[1]), 0.99f);
        const WRoadCookie& end = trail.At(last);
        car.body.position = {end.PlannedX(), 0.0f, end.PlannedZ()};
        nav.UpdateCorridor(false, false);
        ASSERT_EQ(nav.GetCurrentCookie(), last);

        other.body.dimensions = car.body.dimensions;
        if (c.afterAt > 0.0f) {
            const float dx = std::cos(c.bend * 3.14159265f / 180.0f), dz = std::sin(c.bend * 3.14159265f / 180.0f);
            // In the car's lane of the street after the corner: 1.75 m right of its middle.
            other.body.position = {100.0f + dx * c.afterAt + dz * 1.75f, 0.0f, dz * c.afterAt - dx * 1.75f};
            other.body.forward = {dx, 0.0f, dz};
        } else {
            other.body.position = {car.body.position.x - c.back, 0.0f, car.body.position.z + side * c.toTurn};
            other.body.forward = kTrafficEast;
        }
        car.avoidables[0] = &other;
        car.avoidableCount = 1;
        nav.UpdateCorridor(true, false);
        EXPECT_EQ(nav.HasObstacleAhead(), c.reported)
            << "the other car at (" << other.body.position.x << ", " << other.body.position.z << "), this one at ("
            << car.body.position.x << ", " << car.body.position.z << ")";
    }
}
