// The road shortcut under a racer as the race's services read it from the car's vehicle AI: the
// shortcut road's id on the shortcut, -1 on an ordinary road, and nothing for a car whose AI has
// no navigator on the network (the race then reports no passing move for it).
#include "game/gameplay/racestatus/GRaceServices.h"
#include "game/world/WRoadNav.h"
#include "tests/game/gameplay/GRaceRouteTestSupport.h"
#include "tests/game/world/VehicleAIStandIn.h"

#include <gtest/gtest.h>

namespace {

struct ShortcutLookupCase {
    const char* where;
    bVector3 position;
    bVector3 heading;
    int16_t expected;
};

TEST(GRaceServicesShortcut, TheCarsAINavigatorGivesTheRoadShortcutUnderIt)
{
    routetest::LoopNetwork network;
    GRaceServices services;
    // Half way along the shortcut's diagonal from the fork (150, 190) to the join (125, 215), and
    // on the loop's first straight.
    const ShortcutLookupCase cases[] = {
        {"on the shortcut", {137.5f, 0.0f, 202.5f}, {-0.7071f, 0.0f, 0.7071f}, 1},
        {"on the loop", {60.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, -1},
    };
    for (const ShortcutLookupCase& c : cases) {
        roadtest::StandInCar car;
        WRoadNav nav;
        nav.SetNavMode(kNavHeading);
        nav.PlaceAtPoint(c.position, c.heading, false, 1.0f);
        ASSERT_TRUE(nav.IsValid()) << c.where;
        car.roadNav = &nav;
        int16_t shortcut = 99;
        ASSERT_TRUE(services.GetRoadShortcut(&car, &shortcut)) << c.where;
        EXPECT_EQ(shortcut, c.expected) << c.where;
    }
    // Without a navigator, or with one off the network, there is no road under the car.
    roadtest::StandInCar lost;
    int16_t shortcut = 99;
    EXPECT_FALSE(services.GetRoadShortcut(&lost, &shortcut));
    WRoadNav unplaced;
    lost.roadNav = &unplaced;
    EXPECT_FALSE(services.GetRoadShortcut(&lost, &shortcut));
    EXPECT_FALSE(services.GetRoadShortcut(nullptr, &shortcut));
    EXPECT_EQ(shortcut, 99);
}

} // namespace
