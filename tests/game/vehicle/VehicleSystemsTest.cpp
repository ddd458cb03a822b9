// The vehicles' named systems: a simulation whose system settings list "VehicleSystem" runs the
// vehicle pass (the rating of every car's tuning levels) once as it starts, and "RigidBodySystem"
// is a known name that starts and stops nothing.
#include "game/core/UCrc32.h"
#include "game/engine/TestAttributeDatabase.h"
#include "game/engine/sim/SimSystem.h"
#include "game/physics/PerformanceRating.h"
#include "game/vehicle/PerformanceMeasure.h"
#include "game/vehicle/VehicleSystems.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

int gPasses = 0;
int CountingPass() { return ++gPasses, 7; }

constexpr uint32_t kSystemClass = 0x4E8DCE05;      // attribute class "system"
constexpr uint32_t kDefaultCollection = 0xEEC2271A; // "default"
constexpr uint32_t kSystemList = 0x0DFC2418;

struct Case {
    std::vector<const char*> listed;
    int passes;
};

TEST(VehicleSystems, AListedVehicleSystemRunsTheVehiclePassOnceAsTheSimulationStarts)
{
    const Case cases[] = {
        {{"RigidBodySystem", "VehicleSystem"}, 1},
        {{"VehicleSystem"}, 1},
        {{"RigidBodySystem"}, 0}, // a known name that does nothing
        {{}, 0},
    };
    // Naming the start links in the unit that registers the systems, as the game program has it.
    void (*volatile start)() = &VehicleSystems::StartVehicleSystem;
    ASSERT_NE(start, nullptr);
    Physics::Info::SetBootRatingPass(&CountingPass);
    for (const Case& c : cases) {
        gPasses = 0;
        {
            TestAttributeDatabase attributes;
            attributes.AddClass(kSystemClass, {{kSystemList, 0, 8}});
            Attrib::Collection* settings = attributes.AddCollection(kSystemClass, kDefaultCollection);
            ASSERT_NE(settings, nullptr);
            std::vector<float> words;
            for (const char* name : c.listed)
                words.push_back(std::bit_cast<float>(UCrc32::HashString(name)));
            TestAttributeDatabase::SetArray(settings, 0, words);
            ASSERT_TRUE(Sim::Start(0, 0));
            EXPECT_EQ(gPasses, c.passes) << c.listed.size();
            if (c.passes > 0) {
                EXPECT_EQ(Physics::Info::GetBootRatingCount(), 7);
            }
            Sim::Stop();
            EXPECT_EQ(gPasses, c.passes) << "stopping runs no pass";
        }
    }
    Physics::Info::SetBootRatingPass(&Physics::Info::RateAllCars);
}

} // namespace
