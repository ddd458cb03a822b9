// The road search of a perpetrator's AI (the player's car and the racers are perpetrators) on the
// small city: in free roam no race route is marked, and the car is placed on the street it drives;
// while gameplay has marked a race route, the search keeps to the route's segments.
#include "game/ai/AISystem.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace aipursuitcity {
namespace {

struct RoadInfoCase {
    const char* name;
    bool routeMarked;      // gameplay has marked a race route
    bool streetOnRoute;    // the car's street is on it
    bool found;            // the car's road navigator stands on its street
};

TEST(AIVehicleRoadInfo, APerpetratorFindsItsStreetInFreeRoamAndKeepsToAMarkedRoute)
{
    const RoadInfoCase cases[] = {
        {"free roam, no race route", false, false, true},
        {"a race route elsewhere", true, false, false},
        {"a race route along the street", true, true, true},
    };
    for (const RoadInfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        PursuitCity city(7);
        ASSERT_TRUE(city.loaded);
        const nrtools::DemoSmallCityIds& ids = city.city->ids;
        // Northbound up the west street (H-A runs along x = 0 from z = 100 to z = 0), 40 m from A.
        AIVehicle* suspect =
            city.AddSuspect(bVector3{ids.streetLane, kCityHalfHeight, 40.0f}, bVector3{0, 0, 1}, 40.0f);
        ASSERT_NE(suspect, nullptr);
        // As when the car's behaviours are built: the AI finds its perpetrator interface.
        suspect->OnBehaviorChange(0);
        WRoadNetwork::ResetRaceRoute();
        if (c.routeMarked) {
            WRoadNetwork::SetRaceRouteFlag(true);
            if (c.streetOnRoute) {
                const std::vector<int> route = {int(ids.ha), int(ids.gh)};
                WRoadNetwork::MarkRouteFromPath(route);
            }
        }
        // A few ticks: the AI's thinks run and it knows its interfaces.
        for (int i = 0; i < 4; ++i)
            city.Tick();
        const WRoadNav* nav = suspect->GetRoadNav();
        ASSERT_NE(nav, nullptr);
        EXPECT_EQ(nav->IsValid(), c.found);
        if (c.found && nav->IsValid()) {
            EXPECT_EQ(nav->GetSegment(), int(ids.ha));
            // Facing north along the street, beside the car.
            EXPECT_GT(nav->GetForward().z, 0.9f);
            EXPECT_NEAR(nav->GetPosition().z, 40.0f, 3.0f);
            const WRoadNav* ahead = suspect->GetRoadNavAhead();
            ASSERT_TRUE(ahead->IsValid());
            EXPECT_GE(ahead->GetPosition().z, nav->GetPosition().z);
            EXPECT_GT(suspect->GetFarRoadPoint()->z, 40.0f + 60.0f) << "the far point lies up the street";
        }
        WRoadNetwork::ResetRaceRoute();
    }
}

} // namespace
} // namespace aipursuitcity

namespace aipursuitcity {
namespace {

// A car that drives off the streets, farther than the road search reaches, keeps the road
// navigators of the street it left; its point ahead is where it stands and it is not on its
// road. (The point ahead walked on along the street it had left, so the police chased the corner
// where a suspect had left the streets and never came near where it stood.)
TEST(AIVehicleRoadInfo, ACarThatLeftTheStreetsHasItsPointAheadWhereItIs)
{
    PursuitCity city(7);
    ASSERT_TRUE(city.loaded);
    const nrtools::DemoSmallCityIds& ids = city.city->ids;
    AIVehicle* suspect = city.AddSuspect(bVector3{ids.streetLane, kCityHalfHeight, 40.0f}, bVector3{0, 0, 1}, 40.0f);
    ASSERT_NE(suspect, nullptr);
    suspect->OnBehaviorChange(0);
    WRoadNetwork::ResetRaceRoute();
    for (int i = 0; i < 4; ++i)
        city.Tick();
    ASSERT_TRUE(suspect->GetRoadNav()->IsValid());
    EXPECT_TRUE(suspect->IsOnItsRoad());
    const bVector3 onStreet = *suspect->GetPointAhead(2.0f, 8.0f);
    EXPECT_NEAR(onStreet.x, ids.streetLane, 3.0f) << "on the street the point ahead lies on the street";

    // Parked 150 m west of the west street, in open ground.
    CityCar* car = city.SuspectCar();
    car->body.position = bVector3{-150.0f, kCityHalfHeight, 60.0f};
    car->body.velocity = bVector3{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 30; ++i)
        city.Tick();
    EXPECT_FALSE(suspect->IsOnItsRoad());
    EXPECT_TRUE(suspect->GetRoadNav()->IsValid()) << "the navigators of the street it left are kept";
    const bVector3 ahead = *suspect->GetPointAhead(8.0f, 8.0f);
    EXPECT_NEAR(ahead.x, car->body.position.x, 0.5f);
    EXPECT_NEAR(ahead.z, car->body.position.z, 0.5f);
}

// A race route marked while a racer drives: its road navigators walk the route with cookies from
// the next road update on, not only from the next full road search a third of a second later.
TEST(AIVehicleRoadInfo, ARouteMarkedBetweenRoadSearchesTurnsTheRoadNavigatorsCookiesOn)
{
    PursuitCity city(7);
    ASSERT_TRUE(city.loaded);
    const nrtools::DemoSmallCityIds& ids = city.city->ids;
    const bVector3 start{ids.streetLane, kCityHalfHeight, 20.0f};
    AIVehicle* suspect = city.AddSuspect(start, bVector3{0, 0, 1}, 40.0f);
    ASSERT_NE(suspect, nullptr);
    suspect->OnBehaviorChange(0);
    WRoadNetwork::ResetRaceRoute();
    CityCar* car = city.SuspectCar();
    const bVector3 velocity{0.0f, 0.0f, 10.0f};
    auto drive = [&](int i) {
        car->body.position = start + velocity * (float(i) * kCityDt);
        car->body.velocity = velocity;
        city.Tick();
        car->body.position = start + velocity * (float(i + 1) * kCityDt);
    };
    drive(0);
    ASSERT_TRUE(suspect->GetRoadNav()->IsValid());
    EXPECT_FALSE(suspect->GetRoadNav()->IsCookieTrailOn()) << "no route: no cookies";
    WRoadNetwork::SetRaceRouteFlag(true);
    const std::vector<int> route = {int(ids.ha), int(ids.gh)};
    WRoadNetwork::MarkRouteFromPath(route);
    for (int i = 1; i < 4; ++i)
        drive(i);
    const WRoadNav* nav = suspect->GetRoadNav();
    ASSERT_TRUE(nav->IsValid());
    EXPECT_TRUE(nav->IsCookieTrailOn());
    EXPECT_TRUE(suspect->GetRoadNavAhead()->IsCookieTrailOn());
    WRoadNetwork::ResetRaceRoute();
}

// The point ahead of a car that is not a racer keeps to roads like the one it is on: from a street
// whose restricted flag and its pair agree it does not walk into a segment where they differ. A
// racer's point ahead walks on, and so does a car already on such a segment.
TEST(AIVehicleRoadInfo, APoliceCarsPointAheadKeepsOffARoadWhoseRestrictionFlagsDisagree)
{
    struct Case {
        const char* name;
        bool cop;           // a police car (else the racer)
        bool ownMismatched; // the car's own street has the restricted flag without its pair
        bool turns;         // the point ahead turns east at A, along A-B
    };
    const Case cases[] = {
        {"police car, A-B differs", true, false, false},
        {"racer, A-B differs", false, false, true},
        {"police car on a street that differs too", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A-B made a junction link needs a street on at its far end: the city whose junction B is
        // one node where A-B meets B-C and B-J.
        PursuitCity city(7, false);
        ASSERT_TRUE(city.loaded);
        const nrtools::DemoSmallCityIds& ids = city.city->ids;
        // South down the west street (H-A, A at z = 0): at A the walk turns east along A-B; the
        // link road runs on south to the highway.
        RoadSegment* east = WRoadNetwork::GetSegment(ids.ab);
        RoadSegment* south = WRoadNetwork::GetSegment(ids.link);
        RoadSegment* own = WRoadNetwork::GetSegment(ids.ha);
        ASSERT_NE(east, nullptr);
        ASSERT_NE(south, nullptr);
        ASSERT_NE(own, nullptr);
        // A's two ways on are made junction links, so the walk chooses between them by heading
        // and by their flags (a plain street beyond a node is taken as it comes).
        east->flags = uint16_t((east->flags | kSegRestricted | kSegJunctionLink) & ~kSegRestrictedPair);
        south->flags = uint16_t(south->flags | kSegJunctionLink);
        if (c.ownMismatched)
            own->flags = uint16_t((own->flags | kSegRestricted) & ~kSegRestrictedPair);
        const bVector3 at{-ids.streetLane, kCityHalfHeight, 60.0f};
        AIVehicle* ai = c.cop ? city.AddCop(at, bVector3{0, 0, -1}, 40.0f)
                              : city.AddSuspect(at, bVector3{0, 0, -1}, 40.0f);
        ASSERT_NE(ai, nullptr);
        ai->OnBehaviorChange(0);
        WRoadNetwork::ResetRaceRoute();
        for (int i = 0; i < 4; ++i)
            city.Tick();
        ASSERT_TRUE(ai->GetRoadNav()->IsValid());
        ASSERT_EQ(ai->GetRoadNav()->GetSegment(), int(ids.ha));
        // 100 m on from z = 60: 40 m past A.
        const bVector3 ahead = *ai->GetPointAhead(0.0f, 100.0f);
        if (c.turns) {
            EXPECT_GT(ahead.x, 30.0f) << "east along A-B";
        } else {
            EXPECT_LT(ahead.x, 5.0f) << "not along A-B";
        }
    }
}

} // namespace
} // namespace aipursuitcity

namespace aipursuitcity {
namespace {

// Whether a car is on its road is measured from the road navigator's segment, the nearest point of
// the segment (its middle line, or its curve) to the car: beside the middle of a street 15 m from
// its middle line the car is on its road though both of the street's ends lie far off; on the line
// of a dead-end street but 40 m past its end it has left the road, and its point ahead is where
// it stands.
TEST(AIVehicleRoadInfo, ACarIsOnItsRoadWithinReachOfTheNearestPointOfItsSegment)
{
    struct Case {
        const char* name;
        bool deadEnd;   // on a dead-end spoke of the dense junction, else on the west street
        float sideways; // from the street's middle line, metres
        float along;    // past the dead end (or from the west street's middle), metres
        bool onRoad;
    };
    const Case cases[] = {
        {"beside the middle of the west street", false, 15.0f, 0.0f, true},
        {"on the dead end's line, 40 m past its end", true, 0.0f, 40.0f, false},
        {"at the dead end", true, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PursuitCity city(7);
        ASSERT_TRUE(city.loaded);
        const nrtools::DemoSmallCityIds& ids = city.city->ids;
        // The west street runs along x = 0 from z = 100 down to z = 0. The dead end: the fourth
        // street fanning out of the dense junction's first spoke (at angle 0 from the hub), from
        // the spoke's end 30 m east of the hub, 30 m out at 0.225 rad towards +z.
        bVector3 origin{0.0f, kCityHalfHeight, 50.0f}, dir{0.0f, 0.0f, 1.0f}, side{1.0f, 0.0f, 0.0f};
        float startAlong = -10.0f; // where the car first drives, on the street
        if (c.deadEnd) {
            const float b = 0.225f;
            dir = bVector3{std::cos(b), 0.0f, std::sin(b)};
            side = bVector3{dir.z, 0.0f, -dir.x};
            // The dead end's tip.
            origin = bVector3{ids.hubX + ids.spokeLength, kCityHalfHeight, ids.hubZ} + dir * ids.spokeLength;
            startAlong = -8.0f;
        }
        AIVehicle* suspect = city.AddSuspect(origin + dir * startAlong, dir, 40.0f);
        ASSERT_NE(suspect, nullptr);
        suspect->OnBehaviorChange(0);
        WRoadNetwork::ResetRaceRoute();
        for (int i = 0; i < 4; ++i)
            city.Tick();
        ASSERT_TRUE(suspect->GetRoadNav()->IsValid());
        ASSERT_TRUE(suspect->IsOnItsRoad());
        if (c.deadEnd)
            ASSERT_EQ(suspect->GetRoadNav()->GetSegment(), int(ids.firstSpoke) + 4);
        else
            ASSERT_EQ(suspect->GetRoadNav()->GetSegment(), int(ids.ha));
        // Put where the case says, standing; a second of ticks lets the road search run.
        CityCar* car = city.SuspectCar();
        const bVector3 at = origin + dir * c.along + side * c.sideways;
        for (int i = 0; i < 60; ++i) {
            car->body.position = at;
            car->body.velocity = bVector3{0.0f, 0.0f, 0.0f};
            city.Tick();
        }
        car->body.position = at;
        EXPECT_EQ(suspect->IsOnItsRoad(), c.onRoad);
        const bVector3 ahead = *suspect->GetPointAhead(2.0f, 20.0f);
        const float dx = ahead.x - at.x, dz = ahead.z - at.z;
        if (c.onRoad)
            EXPECT_GT(std::sqrt(dx * dx + dz * dz), 5.0f) << "the point ahead lies on along the road";
        else
            EXPECT_LT(std::sqrt(dx * dx + dz * dz), 0.5f) << "the point ahead is where the car stands";
    }
}

// Between road searches the road navigators move on with the car and stand beside it across the
// road too: their lateral offset is the car's, measured across the way the car travels. A car
// driving a metre towards the kerb from its lane's centre has both navigators abreast of it, up
// the west street (against the segment's node order) and down it (along it).
TEST(AIVehicleRoadInfo, TheRoadNavigatorsStandAtTheCarsLateralPlaceBothWaysAlongAStreet)
{
    struct Case {
        const char* name;
        float heading; // +1 north (z growing), -1 south
    };
    const Case cases[] = {{"northbound", 1.0f}, {"southbound", -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PursuitCity city(7);
        ASSERT_TRUE(city.loaded);
        const nrtools::DemoSmallCityIds& ids = city.city->ids;
        // The travel lane's centre lies on the right of the way of travel: x = +streetLane going
        // north, x = -streetLane going south; one metre further right is nearer the kerb.
        const float x = c.heading * (ids.streetLane + 1.0f);
        const bVector3 start{x, kCityHalfHeight, c.heading > 0.0f ? 20.0f : 80.0f};
        AIVehicle* suspect = city.AddSuspect(start, bVector3{0, 0, c.heading}, 40.0f);
        ASSERT_NE(suspect, nullptr);
        suspect->OnBehaviorChange(0);
        WRoadNetwork::ResetRaceRoute();
        CityCar* car = city.SuspectCar();
        const bVector3 velocity{0.0f, 0.0f, 10.0f * c.heading};
        int checked = 0;
        bool searchedBefore = false;
        for (int i = 0; i < 60; ++i) {
            // The car rolls on at a steady speed in a straight line, a tick's way each tick.
            car->body.position = start + velocity * (float(i) * kCityDt);
            car->body.velocity = velocity;
            const uint64_t searches = GetAIRunCounts().roadSearches;
            city.Tick();
            car->body.position = start + velocity * (float(i + 1) * kCityDt);
            const WRoadNav* nav = suspect->GetRoadNav();
            const WRoadNav* ahead = suspect->GetRoadNavAhead();
            ASSERT_TRUE(nav->IsValid());
            ASSERT_TRUE(ahead->IsValid());
            ASSERT_EQ(nav->GetSegment(), int(ids.ha));
            // A full search (in the tick or in the look-ups after it) places the navigators in the
            // lane it finds, and they stay there until the car has moved on from where the search
            // saw it (the next tick); the ticks between follow the car.
            const bool searched = GetAIRunCounts().roadSearches != searches;
            const bool justSearched = searchedBefore;
            searchedBefore = searched;
            if (searched || justSearched)
                continue;
            ++checked;
            const float carX = car->body.position.x;
            EXPECT_NEAR(nav->GetPosition().x, carX, 0.2f) << "tick " << i;
            EXPECT_NEAR(nav->GetPosition().z, car->body.position.z, 0.5f) << "tick " << i;
            EXPECT_NEAR(ahead->GetPosition().x, carX, 0.2f) << "tick " << i;
            EXPECT_GT((ahead->GetPosition().z - car->body.position.z) * c.heading, 1.0f) << "tick " << i;
        }
        EXPECT_GT(checked, 30) << "most ticks fall between searches";
        WRoadNetwork::ResetRaceRoute();
    }
}

} // namespace
} // namespace aipursuitcity
