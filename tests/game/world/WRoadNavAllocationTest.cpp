// Navigators advancing and route searches running their slices allocate nothing once warm.
#include "RoadFixtures.h"
#include "VehicleAIStandIn.h"

#include "game/world/WPathFinder.h"
#include "game/world/WRoadNav.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Every heap allocation of the program is counted.
#include "tests/support/CountingAllocator.h"

using namespace roadtest;
using nrtools::RoadPack;
using nrtools::RoadPackNode;
using nrtools::RoadPackSegment;

namespace {

// A grid of two-way streets, one road per street between crossings.
RoadPack Streets(int n)
{
    nrtools::RoadPackProfile p;
    // Each lane centre lies half a lane width, 1.75 m, from the middle, so the two lanes meet
    // there. With split 1, lane 0 runs one way and lane 1 the other.
    p.lanes = {{1, 3.5f, 1.75f}, {1, 3.5f, 1.75f}};
    p.split = 1;
    return nrtools::GridCityPack(n, 40.0f, p);
}

} // namespace

TEST(RoadNavAllocation, AdvancingAndSearchSlicesAllocateNothing)
{
    RoadNetworkScope scope;
    scope.Load(Streets(8));
    PathFinder::Create();
    WRoadNav navs[5];
    for (int m = 0; m < 5; ++m) {
        // Modes 1 to 5, so navs[4] is the one in path mode, and the path calls below go to it.
        navs[m].SetNavMode(m + 1);
        navs[m].PlaceAtPoint({20, 0, 1}, {1, 0, 0}, false, 0.0f);
    }
    // Warm up: the path buffer and the nearest-segment search's list are made on first use.
    ASSERT_TRUE(navs[4].FindPathNow({260, 0, 260}, nullptr, nullptr));

    int64_t advancing = 0, placing = 0, searching = 0;
    for (int tick = 0; tick < 400; ++tick) {
        // The counter covers the whole program, so it is read right before and after the measured
        // calls, with no test assertion between the two reads.
        int64_t at = gAllocations.load();
        for (int m = 0; m < 5; ++m)
            navs[m].Advance(1.7f, {0.3f, 0, 1});
        advancing += gAllocations.load() - at;
        if (tick % 50 == 0) {
            at = gAllocations.load();
            navs[4].PlaceAtPoint(navs[4].GetPosition(), navs[4].GetForward(), true, 0.0f);
            // The goal moves with each request: at tick 100, 100 % 7 = 2 puts x at 80.
            navs[4].RequestPath({float(tick % 7) * 40.0f, 0, 280 - float(tick % 5) * 40.0f}, nullptr, nullptr);
            placing += gAllocations.load() - at;
        }
        at = gAllocations.load();
        // The search task is stepped by hand, once per tick, leaving 50 steps between one request
        // and the next.
        PathFinder::Get()->OnTask(PathFinder::Get()->TaskHandle(), 1.0f / 60.0f);
        searching += gAllocations.load() - at;
    }
    // Separate totals show which phase allocated.
    EXPECT_EQ(advancing, 0);
    EXPECT_EQ(placing, 0);
    EXPECT_EQ(searching, 0);
    PathFinder::Destroy();
}

TEST(RoadNavAllocation, CookieTrailsAndCorridorUpdatesAllocateNothing)
{
    RoadNetworkScope scope;
    scope.Load(Streets(8));
    // Declared before the navigators that receive their addresses, so the cars are destroyed after
    // them.
    StandInCar cars[3];
    WRoadNavWithCookies navs[3];
    for (int i = 0; i < 3; ++i) {
        navs[i].SetVehicle(&cars[i]);
        navs[i].SetNavMode(i == 0 ? kNavTraffic : (i == 1 ? kNavMainRoadWide : kNavHeading));
        navs[i].PlaceAtPoint({20, 0, 1}, {1, 0, 0}, false, 0.0f);
    }
    int64_t count = 0;
    for (int tick = 0; tick < 300; ++tick) {
        const int64_t at = gAllocations.load();
        for (int i = 0; i < 3; ++i) {
            navs[i].Advance(2.3f, {0.3f, 0, 1});
            // The car trails its navigator by about 20 m.
            const WRoadCookieTrail& trail = *navs[i].GetCookieTrail();
            // With 10 cookies this reads index 3; up to a count of 7 it stays at index 0, so the
            // index cannot go negative.
            const WRoadCookie& c = trail.At(trail.count > 7 ? trail.count - 7 : 0);
            cars[i].body.position = {c.centre[0], c.centre[1], c.centre[2]};
            // A cookie's forward is a horizontal pair, so its second component becomes z.
            cars[i].body.velocity = {c.forward[0] * 12.0f, 0.0f, c.forward[1] * 12.0f};
            // The second argument alternates so that both of its values are measured.
            navs[i].UpdateCorridor(false, tick % 2 == 0);
            navs[i].GetSteeringCurvature(cars[i].body.position, cars[i].body.velocity);
            navs[i].GetPathCurvatureAhead(cars[i].body.velocity);
        }
        count += gAllocations.load() - at;
    }
    EXPECT_EQ(count, 0);
    // A zero count would also result if no corridor work ran, so each car must have received
    // corridor calls.
    for (int i = 0; i < 3; ++i)
        EXPECT_GT(cars[i].corridorCalls, 0);
}
