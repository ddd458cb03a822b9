// The drive-to navigator of a car that follows a path of streets is moved on so that it runs the
// asked distance ahead of the car along the path: the road from the car to the next node of the
// path, the streets from node to node, and from the last node to where the navigator stands.
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace aipursuitcity {
namespace {

TEST(AIVehicleDriveToNav, AlongAPathTheNavigatorRunsTheDistanceAheadOfTheCarByTheRoadNodeToNode)
{
    struct Case {
        const char* name;
        bool throughB;     // the path goes on from A-B up B-J (else it ends on A-B)
        float navAt;       // the navigator's place: metres from A along A-B, or from B up B-J
        float distance;    // asked for, ahead of the car
        float expected;    // where the navigator stands afterwards, measured like navAt
    };
    // The car stands 30 m north of A on the west street, heading south to A; its path runs east
    // along A-B (150 m) and then north up B-J. By the road the navigator is 30 m to A, then along.
    const Case cases[] = {
        {"round the corner at A", false, 20.0f, 60.0f, 30.0f},
        {"not as far as the navigator already is", false, 20.0f, 40.0f, 20.0f},
        {"round the corners at A and B", true, 20.0f, 210.0f, 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The distances are laid on the city whose junction B is one node where A-B meets B-J.
        PursuitCity city(7, false);
        ASSERT_TRUE(city.loaded);
        const nrtools::DemoSmallCityIds& ids = city.city->ids;
        const float lane = ids.streetLane;
        AIVehicle* ai = city.AddSuspect(bVector3{-lane, kCityHalfHeight, 30.0f}, bVector3{0, 0, -1}, 40.0f);
        ASSERT_NE(ai, nullptr);
        ai->OnBehaviorChange(0);
        WRoadNav* nav = ai->GetDriveToNav();
        ASSERT_NE(nav, nullptr);
        std::vector<uint16_t> path = {ids.ha, ids.ab};
        if (c.throughB)
            path.push_back(ids.bj);
        ASSERT_TRUE(nav->SetPath(path));
        nav->SetNavMode(kNavPath);
        if (c.throughB)
            nav->PlaceOnSegment(ids.bj, c.navAt / 100.0f, bVector3{150.0f + lane, 0.0f, c.navAt}, bVector3{0, 0, 1},
                                false);
        else
            nav->PlaceOnSegment(ids.ab, c.navAt / 150.0f, bVector3{c.navAt, 0.0f, -lane}, bVector3{1, 0, 0}, false);
        ASSERT_TRUE(nav->IsValid());
        nav->SetNavMode(kNavPath);
        ai->AdvanceDriveToNav(c.distance, nav->GetForward(), false, true);
        ASSERT_TRUE(nav->IsValid());
        const bVector3 at = nav->GetPosition();
        if (c.throughB) {
            EXPECT_EQ(nav->GetSegment(), int(ids.bj));
            EXPECT_NEAR(at.z, c.expected, 0.3f);
        } else {
            EXPECT_EQ(nav->GetSegment(), int(ids.ab));
            EXPECT_NEAR(at.x, c.expected, 0.3f);
        }
    }
}

// Where the road doubles back, a navigator the distance ahead of the car in a straight line lies
// much further on along the road than that. The car on the bridge heading east: its navigator runs
// down the east ramp to the dead end at its foot and back, and on each drive step further. Its
// trail, a ring of cookies, still holds the road at the car after every step, so the car stays
// inside the corridor it steers through and its look-ahead starts where it is.
TEST(AIVehicleDriveToNav, WhereTheRoadDoublesBackTheNavigatorsTrailStillHoldsTheRoadAtTheCar)
{
    PursuitCity city(7);
    ASSERT_TRUE(city.loaded);
    const nrtools::DemoSmallCityIds& ids = city.city->ids;
    const bVector3 at{120.0f, ids.bridgeHeight + kCityHalfHeight, 50.0f - ids.streetLane};
    AIVehicle* ai = city.AddSuspect(at, bVector3{1, 0, 0}, 40.0f);
    ASSERT_NE(ai, nullptr);
    ai->OnBehaviorChange(0);
    WRoadNav* nav = ai->GetDriveToNav();
    ASSERT_NE(nav, nullptr);
    nav->SetNavMode(kNavHeading);
    nav->SetCookieTrail(true);
    ai->ResetDriveToNav(2, false);
    nav->ResetCookieTrail();
    ASSERT_TRUE(nav->IsValid());
    ASSERT_EQ(nav->GetSegment(), int(ids.bridge));
    bool turned = false;
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(testing::Message() << "drive step " << step);
        ai->AdvanceDriveToNav(175.0f, bVector3{1, 0, 0}, false, true);
        ASSERT_TRUE(nav->IsValid());
        turned = turned || nav->GetForward().x < 0.0f;
        EXPECT_TRUE(nav->IsPointInCorridor(at, 0.5f))
            << "the navigator at " << nav->GetPosition().x << ", " << nav->GetPosition().z << " on segment "
            << nav->GetSegment() << ", its trail's oldest cookie at " << nav->GetCookieTrail()->At(0).centre[0];
    }
    EXPECT_TRUE(turned) << "the navigator came back from the dead end";
}

} // namespace
} // namespace aipursuitcity
