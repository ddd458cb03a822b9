// A bully and a standing car, in full physics: two demo player cars (driver class 3, their AI the
// one the behaviour table gives racers) on a flat collision ground under the small generated
// city. The target stands with no goal; the bully is parked at rest 40 m from it and given the
// goal "AIGoalBully", then the target, in the order the encounter manager gives them (so its ram
// begins from rest: no launch). From each of three starts (behind the target, head-on to it, and
// ahead of it facing away) the bully drives off, closes and hits the target hard enough to shove
// it, within a bounded time.
//
// And a bully spawned through the encounter manager, cars made by the vehicle factory, against the
// local player's car standing and driving on: its ram begins as it is placed, at the launch
// speed, before its first think, and it hits the player's car.
#include "demo/DemoAttributes.h"
#include "game/ai/AIEncounterManager.h"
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
#include "game/world/WVehicleFactory.h"
#include "tests/game/ai/AICityTestSupport.h"
#include "tests/game/ai/AICopTestSupport.h"
#include "tests/game/ai/AIFullPhysicsCityTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Where the bully is at a tick, how fast it goes and wants to go, and what it does.
std::string BullyState(int tick, PVehicle* car, const IVehicleAI* ai)
{
    char text[200];
    std::snprintf(text, sizeof text, "at %.0f s the bully at (%.1f, %.1f) %.1f m/s wanting %.1f m/s, %s",
                  double(tick) * double(kBullyDt), double(car->GetPosition().x), double(car->GetPosition().z),
                  double(car->GetSpeed()), double(ai->GetDesiredSpeed()), ai->GetActionName());
    return text;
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
            if (tick % 60 == 0)
                last = BullyState(tick, bullyCar, bully);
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

// The encounter manager spawns the bully 40 m behind the player's car (the player stands, or drives
// on at 8 m/s), by an immediate borrow or by an order the vehicle factory fills on its tick.
TEST_F(AIBullyFullPhysics, AnEncounterBullyLaunchesAsItIsPlacedAndRamsThePlayer)
{
    const float lane = city->ids.streetLane;
    const struct {
        const char* name;
        float playerSpeed; // the speed the player's car holds
        bool immediate;    // borrowed at once, or ordered from the factory
    } cases[] = {
        {"a standing player, borrowed at once", 0.0f, true},
        {"a standing player, ordered from the factory", 0.0f, false},
        {"a player driving on, ordered from the factory", 8.0f, false},
    };
    const uint32_t bullyKey = UCrc32::HashString(AIGoalBully::kName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AIVehicle* playerAI = AddCar(bVector3{kTargetX, 1.0f, -lane}, bVector3{1.0f, 0.0f, 0.0f});
        ASSERT_NE(playerAI, nullptr);
        PVehicle* playerCar = vehicles.back();
        playerAI->SetGoal(UCrc32::HashString("AIGoalNone"));
        coptest::LocalPlayer player(playerCar);
        // The manager and the factory go before the cars, however the case ends.
        struct Activities {
            ~Activities()
            {
                if (manager != nullptr) {
                    manager->Flush(AIEncounterManager::kFlushEncounters);
                    delete manager;
                }
                Sim::Activity::Garbage().Flush();
                factory->DeleteAttachments();
                delete factory;
                VehicleCache::Entries().clear();
            }
            VehicleFactory* factory = new VehicleFactory;
            AIEncounterManager* manager = AIEncounterManager::Create();
        };
        auto activities = std::make_unique<Activities>();
        AIEncounterManager* manager = activities->manager;
        ASSERT_NE(manager, nullptr);
        // The player holds its speed, straight on, by its own pedals.
        const auto tick = [&] {
            const float v = playerCar->GetSpeed();
            playerAI->SetControlSteering(0.0f);
            playerAI->SetControlGas(c.playerSpeed > 0.0f ? std::clamp((c.playerSpeed - v) * 0.5f, 0.0f, 1.0f) : 0.0f);
            playerAI->SetControlBrake(c.playerSpeed > 0.0f ? 0.0f : 1.0f);
            physics.Tick(kBullyDt);
        };
        for (int i = 0; i < int(4.0f / kBullyDt); ++i)
            tick();
        ASSERT_NEAR(playerCar->GetSpeed(), c.playerSpeed, 1.0f) << "the player's car never got to its speed";
        const float playerX = playerCar->GetPosition().x;

        ASSERT_TRUE(manager->CreateEncounter("bully", bullyKey, 0, Attrib::StringToKey(nrtools::kDemoPlayerCar),
                                             bVector3{playerX - 40.0f, 0.0f, -lane}, bVector3{1.0f, 0.0f, 0.0f},
                                             playerCar, c.immediate));
        const uint32_t name = UCrc32::HashString("bully");
        IVehicle* bullyVehicle = manager->GetEncounterVehicle(name);
        for (int i = 0; i < 10 && bullyVehicle == nullptr; ++i) {
            tick();
            bullyVehicle = manager->GetEncounterVehicle(name);
        }
        ASSERT_NE(bullyVehicle, nullptr) << "the encounter was never placed";
        auto* bullyCar = dynamic_cast<PVehicle*>(bullyVehicle);
        ASSERT_NE(bullyCar, nullptr);
        vehicles.push_back(bullyCar);
        VehicleList::Add(VEHICLE_LIST_RACING, bullyCar);
        IVehicleAI* bully = bullyVehicle->GetVehicleAI();
        ASSERT_NE(bully, nullptr);
        // Placed and targeted: the ram has begun, at the launch speed, before any think.
        EXPECT_TRUE(bully->IsGoal(bullyKey));
        EXPECT_STREQ(bully->GetActionName(), "AIActionRam");
        EXPECT_NEAR(bullyCar->GetSpeed(), 26.8218f, 0.5f) << "the ram began without its launch (60 mph)";

        // Within 10 s it closes on the player's car and knocks it off its course.
        float nearest = 1e30f, knocked = 0.0f;
        bool rammed = false;
        std::string last;
        for (int i = 0; i < int(10.0f / kBullyDt) && !rammed; ++i) {
            tick();
            nearest = std::fmin(nearest, Flat(bullyCar->GetPosition(), playerCar->GetPosition()));
            // Hit: the player's car pushed to well past the speed it holds.
            knocked = std::fmax(knocked, std::fabs(playerCar->GetSpeed()) - c.playerSpeed);
            rammed = nearest < 6.0f && knocked > 1.5f;
            if (i % 60 == 0)
                last = BullyState(i, bullyCar, bully);
        }
        EXPECT_LT(nearest, 6.0f) << "the bully never closed on the player; " << last;
        EXPECT_TRUE(rammed) << "the player's car was never knocked (at most " << knocked << " m/s over its speed); "
                            << last;

        VehicleList::Remove(VEHICLE_LIST_RACING, bullyCar);
        activities.reset();
        for (PVehicle* v : vehicles)
            delete v;
        vehicles.clear();
        PhysicsObject::Garbage().DestroyAll();
    }
}

} // namespace aibullyfp
