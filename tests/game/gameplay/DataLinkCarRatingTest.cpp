// The car figures the garage's data commands read from the attribute database: a part's upgrade
// list (the stat boosts of the part_physics its "physics" array names at its kit number), a ride
// rated between the car as it stands and the best of the game, the performance bars that a part's
// upgrades move, and a car's ride taken from its customisation record.
#include "demo/DemoAttributes.h"
#include "game/core/attrib/AttribKey.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/Seam.h"
#include "game/gameplay/datalink/DataLinkCarSource.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

uint32_t RatingKey(const char* name) { return Attrib::StringToKey(name); }

// Installs the car data for the scope (the commands reach it through the seam).
struct CarDataInstalled {
    DataLinkCarData data;
    IDALCarData* previous = Seam<IDALCarData>::Install(&data);
    ~CarDataInstalled() { Seam<IDALCarData>::Install(previous); }
};

} // namespace

TEST(DataLinkCarRating, APartsUpgradeListIsTheStatBoostListOfItsKitsPhysics)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    DataLinkCarData data;
    const uint32_t engine = RatingKey(nrtools::kDemoEnginePart);
    for (int level = 1; level <= nrtools::kDemoEngineLevels; ++level) {
        SCOPED_TRACE(level);
        DALUpgrade list[4];
        ASSERT_EQ(data.PartUpgrades(engine, uint16_t(level), list, 4), 2);
        EXPECT_EQ(list[0].index, 39);
        EXPECT_FLOAT_EQ(list[0].amount, nrtools::kDemoEngineBoost39[level - 1]);
        EXPECT_EQ(list[1].index, 37);
        EXPECT_FLOAT_EQ(list[1].amount, nrtools::kDemoEngineBoost37[level - 1]);
    }
    DALUpgrade list[4];
    EXPECT_EQ(data.PartUpgrades(engine, 1, list, 1), 1) << "no more than the room given";
    EXPECT_EQ(data.PartUpgrades(engine, 0, list, 4), 0) << "kit 0 names no physics";
    EXPECT_EQ(data.PartUpgrades(engine, 4, list, 4), 0) << "past the physics array";
    EXPECT_EQ(data.PartUpgrades(RatingKey(nrtools::kDemoSpoilerPart), 0, list, 4), 0) << "a part without physics";
    EXPECT_EQ(data.PartUpgrades(RatingKey("no_such_part"), 1, list, 4), 0);
    EXPECT_EQ(data.PartUpgrades(0, 1, list, 4), 0);
}

TEST(DataLinkCarRating, ARideIsRatedBetweenTheCarAsItStandsAndTheBestOfTheGame)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    DataLinkCarData data;
    const uint32_t car = RatingKey(nrtools::kDemoPlayerCar);
    DALCorrectedPerformance rating;
    data.RateRide(car, 0, DALRide{}, &rating);
    EXPECT_GT(rating.a[10], 0.0f) << "the car's top speed was measured";
    DALRatingTable tuning;
    data.RateTuning(car, DALRide{}, &tuning);
    for (int k = 0; k < DALRatingTable::kEntries; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rating.r1.b[k], rating.b[k]) << "the first bound table is the car itself";
        EXPECT_EQ(rating.r1.a[k], rating.a[k]);
        EXPECT_EQ(rating.r2.b[k], 1.0f) << "the second is the top of every range";
        EXPECT_EQ(tuning.b[k], rating.b[k]) << "the tuning rating rates the same physics";
    }
    // A key that names no vehicle rates nothing.
    DALCorrectedPerformance none;
    none.a[10] = 5.0f;
    data.RateRide(RatingKey("no_such_vehicle"), 0, DALRide{}, &none);
    EXPECT_EQ(none.a[10], 0.0f);
    EXPECT_EQ(none.r2.b[37], 0.0f);
}

// With nothing rated between them the car's figures start at its own rating; the engine's level-2
// part moves the first bar (rating 39) and the second (rating 37) the fraction of its boosts of the
// way to the top, and leaves the third (rating 38, no boost).
TEST(DataLinkCarRating, TheEnginesBoostsMoveTheSliderStatsTheirFractionOfTheWay)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    CarDataInstalled installed;
    const uint32_t car = RatingKey(nrtools::kDemoPlayerCar);
    DALCorrectedPerformance rating;
    installed.data.RateRide(car, 0, DALRide{}, &rating);
    auto expected = [&](int k, float boost) {
        const float base = rating.r1.b[k];
        return DALVehicleCommands::GetSliderStats::Bar(base + (1.0f - base) * boost);
    };
    DALRide stock;
    DALVehicleCommands::GetSliderStats before(&stock, car);
    before.Execute();
    EXPECT_FLOAT_EQ(before.bar1, expected(39, 0.0f));
    EXPECT_FLOAT_EQ(before.bar2, expected(37, 0.0f));
    EXPECT_FLOAT_EQ(before.bar3, expected(38, 0.0f));

    DALRide tuned;
    tuned.parts[105] = RatingKey(nrtools::kDemoEnginePart);
    tuned.kits[105] = 2;
    DALVehicleCommands::GetSliderStats after(&tuned, car);
    after.Execute();
    EXPECT_FLOAT_EQ(after.bar1, expected(39, nrtools::kDemoEngineBoost39[1]));
    EXPECT_FLOAT_EQ(after.bar2, expected(37, nrtools::kDemoEngineBoost37[1]));
    EXPECT_FLOAT_EQ(after.bar3, before.bar3);
    EXPECT_GT(after.bar1, before.bar1);
}

TEST(DataLinkCarRating, ACarsRideComesFromItsCustomisationRecord)
{
    auto db = std::make_unique<FEPlayerCarDB>();
    FEPlayerCarDB* previous = SetPlayerCarDB(db.get());
    DataLinkCarData data;
    FECarRecord stock{};
    stock.customizationIndex = 255;
    DALRide ride;
    ride.parts[3] = 7;
    EXPECT_TRUE(data.FillRide(stock, &ride)) << "a stock car rides without parts";
    EXPECT_EQ(ride.parts[3], 0u);
    EXPECT_EQ(ride.carType, -1);

    FECustomizationRecord& record = db->customizations[0];
    record = FECustomizationRecord{};
    record.data.carType = 4;
    record.data.installedParts[105] = {0xE1u, 2};
    record.data.installedParts[114] = {0xE2u, 0};
    FECarRecord custom{};
    custom.customizationIndex = 0;
    ASSERT_EQ(db->GetCarCustomization(custom), &record);
    ASSERT_TRUE(data.FillRide(custom, &ride));
    EXPECT_EQ(ride.carType, 4);
    EXPECT_EQ(ride.parts[105], 0xE1u);
    EXPECT_EQ(ride.kits[105], 2);
    EXPECT_EQ(ride.parts[114], 0xE2u);
    EXPECT_EQ(ride.parts[3], 0u);
    SetPlayerCarDB(previous);
}
