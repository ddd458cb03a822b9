// A bully and a standing car, in full physics: two demo player cars (driver class 3, their AI the
// one the behaviour table gives racers) on a flat collision ground under the small generated
// city. The target stands with no goal; the bully is parked at rest 40 m from it and given the
// goal "AIGoalBully", then the target, in the order the encounter manager gives them (so its ram
// begins from rest: no launch). From each of three starts (behind the target, head-on to it, and
// ahead of it facing away) the bully drives off, closes and hits the target hard enough to shove
// it, within a bounded time.
#include "demo/DemoAttributes.h"
#include "game/ai/AIGoal.h"
#include "game/ai/AIGoalBully.h"
#include "game/ai/public/AITarget.h"
#include "game/ai/AIVehicle.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/engine/events/targets/ListableSet.h"
#include "game/physics/PVehicle.h"
#include "game/physics/PhysicsObject.h"
#include "game/physics/VehicleParams.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AIFullPhysicsCityTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace aibullyfp {

constexpr float kBullyDt = 1.0f / 60.0f;
// Where the target stands (on the loop's south street, facing east).
constexpr float kTargetX = 100.0f;

float Flat(const bVector3& a, const bVector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

class AIBullyFullPhysics : public ::testing::Test {
protected:
    void SetUp() override
    {
        physics.SetUp();
        if (HasFatalFailure())
            return;
        city = std::make_unique<aitest::SmallCityScope>();
        physics.LoadGround();
    }
    void TearDown() override
    {
        for (PVehicle* v : vehicles)
            delete v;
        vehicles.clear();
        PhysicsObject::Garbage().DestroyAll();
        city.reset(); // the road network outlives the vehicles' navigators
        physics.TearDown();
    }
    // A demo player car as a racer at `at` facing `heading`, active, and its AI.
    AIVehicle* AddCar(const bVector3& at, const bVector3& heading)
    {
        VehicleParams params(&physics.requester, 3, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar), at, heading,
                             static_cast<const RideInfo*>(nullptr), 0);
        PVehicle* vehicle = dynamic_cast<PVehicle*>(CreatePhysicsObject(VehicleParams::kVehicleClass, &params));
        EXPECT_NE(vehicle, nullptr) << params.resultFlags;
        if (vehicle == nullptr)
            return nullptr;
        vehicle->Activate();
        vehicles.push_back(vehicle);
        Behavior* b = vehicle->FindBehavior(GetBehaviorMechanics().ai);
        EXPECT_NE(b, nullptr);
        if (b != nullptr) {
            EXPECT_EQ(b->GetImplementation(), UCrc32::HashString("AIVehicleRacecar"));
        }
        return b != nullptr ? dynamic_cast<AIVehicle*>(b) : nullptr;
    }

    aitest::FullPhysicsWorld physics;
    std::unique_ptr<aitest::SmallCityScope> city;
    std::vector<PVehicle*> vehicles;
};

TEST_F(AIBullyFullPhysics, ABullyAtRestClosesOnAStandingCarAndRamsIt)
{
    const float lane = city->ids.streetLane;
    const struct {
        const char* name;
        float bullyX;
        float heading; // +1 east, -1 west
    } starts[] = {
        {"behind the target, facing its back", kTargetX - 40.0f, 1.0f},
        {"head-on to the target", kTargetX + 40.0f, -1.0f},
        {"ahead of the target, facing away from it", kTargetX + 40.0f, 1.0f},
    };
    for (const auto& start : starts) {
        SCOPED_TRACE(start.name);
        AIVehicle* standing = AddCar(bVector3{kTargetX, 1.0f, -lane}, bVector3{1.0f, 0.0f, 0.0f});
        AIVehicle* bully = AddCar(bVector3{start.bullyX, 1.0f, -lane}, bVector3{start.heading, 0.0f, 0.0f});
        ASSERT_NE(standing, nullptr);
        ASSERT_NE(bully, nullptr);
        PVehicle* targetCar = vehicles[vehicles.size() - 2];
        PVehicle* bullyCar = vehicles.back();
        VehicleList::Add(VEHICLE_LIST_RACING, bullyCar);
        // A racer starts on the racer's goal: both are stopped first.
        for (AIVehicle* ai : {standing, bully})
            ai->SetGoal(UCrc32::HashString("AIGoalNone"));
        // Both settle on the ground at rest first.
        for (int i = 0; i < 120; ++i)
            physics.Tick(kBullyDt);
        const bVector3 stoodAt = targetCar->GetPosition();
        ASSERT_LT(std::fabs(bullyCar->GetSpeed()), 0.2f) << "the bully starts at rest";
        // The goal, then the target, as the encounter manager gives them.
        bully->SetGoal(UCrc32::HashString(AIGoalBully::kName));
        ASSERT_TRUE(bully->IsGoal(UCrc32::HashString(AIGoalBully::kName)));
        bully->GetTarget()->SetTarget(targetCar);
        ASSERT_TRUE(bully->GetTarget()->IsValid());

        // Within 20 s the bully drives off, closes to a car length and knocks the target into motion.
        float fastest = 0.0f, nearest = 1e30f, shoved = 0.0f, knocked = 0.0f;
        bool rammed = false;
        std::string last;
        const int bound = int(20.0f / kBullyDt);
        for (int tick = 0; tick < bound && !rammed; ++tick) {
            physics.Tick(kBullyDt);
            fastest = std::fmax(fastest, std::fabs(bullyCar->GetSpeed()));
            nearest = std::fmin(nearest, Flat(bullyCar->GetPosition(), targetCar->GetPosition()));
            shoved = Flat(targetCar->GetPosition(), stoodAt);
            knocked = std::fmax(knocked, std::fabs(targetCar->GetSpeed()));
            // Hit: the standing car (which drifts at a few cm/s on its own) knocked into motion.
            rammed = nearest < 6.0f && knocked > 1.5f;
            if (tick % 60 == 0) {
                char text[200];
                std::snprintf(text, sizeof text, "at %.0f s the bully at (%.1f, %.1f) %.1f m/s wanting %.1f m/s, %s",
                              double(tick) * double(kBullyDt), double(bullyCar->GetPosition().x),
                              double(bullyCar->GetPosition().z), double(bullyCar->GetSpeed()),
                              double(bully->GetDesiredSpeed()), bully->GetActionName());
                last = text;
            }
        }
        EXPECT_GT(fastest, 5.0f) << "the bully never got going; " << last;
        EXPECT_LT(nearest, 6.0f) << "the bully never closed on the target; " << last;
        EXPECT_TRUE(rammed) << "the target was never knocked into motion (at most " << knocked << " m/s, moved " << shoved
                            << " m, nearest " << nearest << " m); "
                            << last;

        VehicleList::Remove(VEHICLE_LIST_RACING, bullyCar);
        for (PVehicle* v : vehicles)
            delete v;
        vehicles.clear();
        PhysicsObject::Garbage().DestroyAll();
    }
}

} // namespace aibullyfp
