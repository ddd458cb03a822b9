// A racer's start on the small city: the drive-to navigator is put at the car, planned to a target
// that carries a heading, and moved on ahead of the car.
#include "game/ai/AIVehicleRacer.h"
#include "game/ai/public/AITarget.h"
#include "game/world/WPathFinder.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "tests/game/ai/AIPursuitCityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace aipursuitcity {
namespace {

// Facing north up the west street (H-A) with its target on the south street (B-C), eastbound: with
// the target's heading the start plans the way there (back south by A and east, the short way) and
// the navigator runs 60 m along it; a target point without a heading leaves the navigator
// following the street it faces.
TEST(AIVehicleRacerStart, TheStartPlansTheWayToATargetThatCarriesAHeading)
{
    struct Case {
        const char* name;
        bVector3 heading;
        bool planned;
    };
    const Case cases[] = {
        {"a target with a heading", bVector3{1.0f, 0.0f, 0.0f}, true},
        {"a target point without a heading", bVector3{0.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PursuitCity city(7);
        ASSERT_TRUE(city.loaded);
        ASSERT_NE(PathFinder::Create(), nullptr);
        const nrtools::DemoSmallCityIds& ids = city.city->ids;
        const bVector3 at{ids.streetLane, kCityHalfHeight, 40.0f};
        AIVehicle* ai = city.AddSuspect(at, bVector3{0, 0, 1}, 40.0f);
        ASSERT_NE(ai, nullptr);
        ai->OnBehaviorChange(0);
        auto* racer = dynamic_cast<AIVehicleRacer*>(ai);
        ASSERT_NE(racer, nullptr);
        const RoadNode* b = WRoadNetwork::GetNode(ids.nodeB);
        const RoadNode* cNode = WRoadNetwork::GetNode(ids.nodeC);
        ASSERT_NE(b, nullptr);
        ASSERT_NE(cNode, nullptr);
        const bVector3 goal = (b->Position() + cNode->Position()) * 0.5f;
        racer->GetTarget()->SetTargetPoint(goal, c.heading, false);
        racer->StartRace(0);
        const WRoadNav* nav = racer->GetDriveToNav();
        ASSERT_NE(nav, nullptr);
        ASSERT_TRUE(nav->IsValid());
        EXPECT_EQ(nav->HasPath(), c.planned);
        if (c.planned) {
            const std::span<const uint16_t> path = nav->GetPath();
            ASSERT_FALSE(path.empty());
            EXPECT_EQ(int(path.back()), int(ids.bc)) << "the path ends on the target's street";
            // 60 m along the path: back south to A and on east along A-B.
            EXPECT_EQ(nav->GetSegment(), int(ids.ab));
            EXPECT_GT(nav->GetPosition().x, 10.0f);
        } else {
            // 60 m on up the street it faces, at H.
            EXPECT_NEAR(nav->GetPosition().x, ids.streetLane, 0.5f);
            EXPECT_NEAR(nav->GetPosition().z, 100.0f, 2.0f);
        }
        PathFinder::Destroy();
    }
}

} // namespace
} // namespace aipursuitcity
