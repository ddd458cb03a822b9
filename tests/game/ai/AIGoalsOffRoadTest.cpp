// Goals whose cars stand off the road: a car of the generated city whose goal is set while it stands
// 28-34 m inside the loop's block (a traffic car, a patrolling or investigating police car, a police
// car searching for a lost suspect or pursuing, following or ramming one on the street, a bully after
// its mark) has an action that starts where it stands and drives it onto the road; none is left
// standing for want of a road under its wheels.
#include "game/ai/public/AIInterfaces.h"
#include "game/ai/public/AITarget.h"
#include "game/core/UCrc32.h"
#include "game/engine/events/targets/VehicleInterfaces.h"
#include "game/world/WRoadNav.h"
#include "game/world/WRoadNetwork.h"
#include "game/world/WRoadTables.h"
#include "tests/game/ai/AIRaceActionTestSupport.h"
#include "tests/game/ai/AITrafficTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {


// A pursuit of one suspect, under way.
struct OffRoadPursuit : IPursuit {
    bool IsActive() const override { return true; }
    void EndPursuit() override {}
    ISimable* GetTarget() const override { return target; }
    ISimable* target = nullptr;
};

enum class Mark { kNone, kPoint, kCar, kPursuedCar };

struct OffRoadGoal {
    const char* goal;
    int driverClass;
    Mark mark;            // what the car's target is set to before its goal
    const char* starting; // the action the goal chooses where the car stands (the mark, on no
                          // think yet, is not known to be in sight)
};

// Inside the loop's block (the streets run at x = 0 and 300, z = 0 and 200), facing along a street,
// towards it and away from it.
struct OffRoadSpot {
    const char* name;
    bVector3 at, heading;
};
constexpr OffRoadSpot kSpots[] = {
    {"along the street", bVector3{225.0f, 0.7f, 88.0f}, bVector3{1, 0, 0}},
    {"facing the street", bVector3{185.0f, 0.7f, 130.0f}, bVector3{-1, 0, 0}},
    {"facing away", bVector3{225.0f, 0.7f, 168.0f}, bVector3{0, 0, -1}},
};

class AIGoalOffRoad : public ::testing::TestWithParam<OffRoadGoal> {
protected:
    airacetest::RaceScope scope;
    // The city's traffic speed (12 m/s), which the traffic actions drive at.
    traffictest::SpeedManager speeds;
};

INSTANTIATE_TEST_SUITE_P(
    Goals, AIGoalOffRoad,
    ::testing::Values(OffRoadGoal{"AIGoalTraffic", IVehicle::kDriverTraffic, Mark::kNone, "AIActionTraffic"},
                      OffRoadGoal{"AIGoalPatrol", IVehicle::kDriverCop, Mark::kNone, "AIActionTraffic"},
                      OffRoadGoal{"AIGoalInvestigate", IVehicle::kDriverCop, Mark::kPoint, "AIActionInvestigate"},
                      OffRoadGoal{"AIGoalSearch", IVehicle::kDriverCop, Mark::kNone, "AIActionSearch"},
                      OffRoadGoal{"AIGoalPursuit", IVehicle::kDriverCop, Mark::kPursuedCar, "AIActionRaceChase"},
                      OffRoadGoal{"AIGoalFollow", IVehicle::kDriverCop, Mark::kPursuedCar, "AIActionRace"},
                      OffRoadGoal{"AIGoalRam", IVehicle::kDriverCop, Mark::kPursuedCar, "AIActionRaceChase"},
                      OffRoadGoal{"AIGoalBully", IVehicle::kDriverRacer, Mark::kCar, "AIActionChase"}),
    [](const ::testing::TestParamInfo<OffRoadGoal>& info) { return std::string(info.param.goal); });

TEST_P(AIGoalOffRoad, ACarWhoseGoalIsSetOffTheRoadDrivesOntoIt)
{
    ASSERT_TRUE(scope.loaded);
    const OffRoadGoal& c = GetParam();
    const float lane = scope.city->ids.streetLane;
    // The mark stands on the loop's street at z = 0, 180-240 m from the spots.
    const bVector3 street{60.0f, 0.7f, -lane};
    airacetest::RaceAI* mark = scope.AddCar(street, bVector3{1, 0, 0}, true, nullptr);
    AITarget::RegisterTargetable(mark->GetSimable());
    OffRoadPursuit pursuit;
    pursuit.target = mark->GetSimable();
    for (const OffRoadSpot& spot : kSpots) {
        const float off = airacetest::RaceOffRoad(spot.at);
        ASSERT_GT(off, 25.0f) << spot.name;
        ASSERT_LT(off, 40.0f) << spot.name;
        airacetest::RaceAI* ai = scope.AddCar(spot.at, spot.heading, true, nullptr);
        airacetest::RaceCar* car = scope.cars.back();
        car->vehicle.driverClass = c.driverClass;
        if (c.mark == Mark::kPoint)
            ai->GetTarget()->SetTargetPosition(street);
        else if (c.mark != Mark::kNone)
            ai->GetTarget()->SetTarget(mark->GetSimable());
        if (c.mark == Mark::kPursuedCar)
            ai->SetPursuit(&pursuit);
        ai->SetGoal(UCrc32::HashString(c.goal));
        EXPECT_STREQ(ai->GetActionName(), c.starting) << spot.name;
        float nearest = off, travelled = 0.0f;
        for (int tick = 0; tick < 60 * 20; ++tick) {
            const bVector3 before = car->body.position;
            scope.Tick();
            const bVector3 p = car->body.position;
            travelled += std::hypot(p.x - before.x, p.z - before.z);
            nearest = std::fmin(nearest, airacetest::RaceOffRoad(p));
        }
        EXPECT_GT(travelled, off) << spot.name;
        EXPECT_LT(nearest, 0.5f) << spot.name << ": the car never reached the road";
        // Parked out of the way of the next spot's car.
        ai->SetPursuit(nullptr);
        ai->SetGoal(0);
        car->body.position = bVector3{-1500.0f, 0.7f, -1500.0f};
    }
    AITarget::UnregisterTargetable(mark->GetSimable());
}

} // namespace
