// The demo content's police: every cop car and helicopter the cop manager and the pursuit levels
// ask for is a car type with a vehicle record, its model, its AI tuning and its budget; and the
// vehicle budget holds the race's eight racers, eight traffic cars and five police vehicles at once.
#include "demo/DemoAITuning.h"
#include "demo/DemoAttributes.h"
#include "demo/DemoCars.h"
#include "demo/DemoPursuitData.h"
#include "demo/DemoVehicleSpecs.h"
#include "game/core/UCrc32.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/RefSpec.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

namespace {

uint32_t PoliceKey(const char* name) { return Attrib::StringToKey(name); }

// The text a vehicle record's attribute points at (null without one).
const char* PoliceText(const Attrib::Instance& record, const char* attribute)
{
    const void* value = record.GetAttributePointer(PoliceKey(attribute), 0);
    if (value == nullptr)
        return nullptr;
    const char* text = nullptr;
    std::memcpy(&text, value, sizeof text);
    return text;
}

uint32_t PoliceWord(const Attrib::Instance& record, uint32_t attribute)
{
    const void* value = record.GetAttributePointer(attribute, 0);
    uint32_t word = 0;
    if (value != nullptr)
        std::memcpy(&word, value, sizeof word);
    return word;
}

// The collection key a reference attribute names (0 without one).
uint32_t PoliceReference(const Attrib::Instance& record, uint32_t attribute)
{
    const auto* ref = static_cast<const Attrib::RefSpec*>(record.GetAttributePointer(attribute, 0));
    return ref != nullptr ? ref->GetCollectionKey() : 0;
}

const nrtools::DemoCarType* PoliceCarType(const char* name)
{
    for (const nrtools::DemoCarType& t : nrtools::DemoCarTypes())
        if (std::string_view(t.name) == name)
            return &t;
    return nullptr;
}

} // namespace

// Every vehicle the police send: the patrol car, the pursuit levels' kinds (cars and helicopter).
TEST(DemoPoliceContent, EveryPoliceVehicleHasItsCarTypeRecordTuningAndBudget)
{
    std::set<std::string> wanted = {nrtools::kDemoPatrolCopCar, nrtools::kDemoCopHelicopter};
    for (const auto* levels : {&nrtools::DemoCityPursuit().levels, &nrtools::DemoCityPursuit().roamLevels})
        for (const nrtools::DemoPursuitLevelSpec& level : *levels)
            for (const nrtools::DemoPursuitKind& kind : level.kinds)
                wanted.insert(kind.vehicle);
    EXPECT_EQ(wanted.size(), nrtools::kDemoCopVehicles);

    attribtest::OwnDatabaseScope database;
    ASSERT_TRUE(database.Load(nrtools::WriteDemoAttributesPack()));
    constexpr uint32_t kClassAttribute = 0x0EF6DDF2;
    constexpr uint32_t kAITuningReference = 0x22515733;
    for (const std::string& name : wanted) {
        SCOPED_TRACE(name);
        const nrtools::DemoCarType* type = PoliceCarType(name.c_str());
        ASSERT_NE(type, nullptr) << "no car type";
        EXPECT_EQ(type->typeClass, nrtools::kDemoCopTypeClass); // a cop's car: the cop driver class
        EXPECT_EQ(type->carClass, nullptr);                      // never on a race's grid
        Attrib::Collection* vehicle = Attrib::FindCollection(PoliceKey("pvehicle"), PoliceKey(name.c_str()));
        ASSERT_NE(vehicle, nullptr) << "no vehicle record";
        const Attrib::Instance record(vehicle, nullptr);
        ASSERT_NE(PoliceText(record, "MODEL"), nullptr);
        EXPECT_STREQ(PoliceText(record, "MODEL"), name.c_str());
        EXPECT_EQ(PoliceReference(record, kAITuningReference), PoliceKey(nrtools::kDemoAITuningCop));
        const bool helicopter = name == nrtools::kDemoCopHelicopter;
        EXPECT_EQ(PoliceWord(record, kClassAttribute) == UCrc32::HashString("CHOPPER"), helicopter);
        if (!helicopter) {
            EXPECT_EQ(PoliceReference(record, PoliceKey("car_tuning")), PoliceKey(nrtools::DemoCarTuningName(*type).c_str()));
        }
        // The budget the vehicle factory charges comes from its car_visuals record.
        Attrib::Collection* visuals =
            Attrib::FindCollection(nrtools::kDemoCarVisualsClass, Attrib::StringToLowerCaseKey(name.c_str()));
        ASSERT_NE(visuals, nullptr) << "no budget record";
        EXPECT_EQ(int32_t(PoliceWord(Attrib::Instance(visuals, nullptr), PoliceKey("Budget"))), type->budget);
    }
    // Only the cars take the racers' damage images; the helicopter has its own damage behaviour.
    for (const nrtools::DemoCarType* cop : nrtools::DemoCopCars())
        EXPECT_NE(std::string_view(cop->name), nrtools::kDemoCopHelicopter);
    EXPECT_EQ(nrtools::DemoCopCars().size(), nrtools::kDemoCopCars);
}

// The vehicle budget of 1000 units, with the dearest police cars: eight racers, eight traffic cars
// (the traffic car's model "default") and four cop cars with the helicopter.
TEST(DemoPoliceContent, TheBudgetHoldsEightRacersEightTrafficCarsAndFivePolice)
{
    constexpr int kVehicleBudget = 1000, kSmallestCost = 33;
    int units = 0;
    for (const nrtools::DemoCarType* car : nrtools::DemoRacingCars())
        units += std::max(car->budget, kSmallestCost);
    const nrtools::DemoCarType* traffic = PoliceCarType("default");
    ASSERT_NE(traffic, nullptr);
    units += 8 * std::max(traffic->budget, kSmallestCost);
    int dearest = 0;
    for (const nrtools::DemoCarType* cop : nrtools::DemoCopCars())
        dearest = std::max(dearest, cop->budget);
    units += 4 * std::max(dearest, kSmallestCost);
    const nrtools::DemoCarType* helicopter = PoliceCarType(nrtools::kDemoCopHelicopter);
    ASSERT_NE(helicopter, nullptr);
    units += std::max(helicopter->budget, kSmallestCost);
    EXPECT_LE(units, kVehicleBudget);
}
