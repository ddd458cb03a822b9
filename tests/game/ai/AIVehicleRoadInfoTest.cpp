// The road search of a perpetrator's AI (the player's car and the racers are perpetrators) on the
// small city: in free roam no race route is marked, and the car is placed on the street it drives;
// while gameplay has marked a race route, the search keeps to the route's segments.
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace aipursuitcity
