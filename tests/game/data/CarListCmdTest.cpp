/*
 * Checks the commands that list, count and limit the player's cars, with the car details coming
 * from a scripted source. Each car is a database record whose flags decide which lists it can
 * enter, and its front-end key leads to the scripted name, price, tier and class. Pink slips live
 * apart from the records, as stored rows that hold a car's handle. The tests compare the handles
 * in list order, then look at single entry fields. Some run one command object repeatedly, because
 * lists start afresh while the career count keeps adding.
 */
#include "DalTestSupport.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarDataScripted.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/dal/FECarInfo.h"

#include <string>
#include <vector>

namespace {

using namespace DALVehicleCommands;

// Every car is in the open showroom (6001 answers 1).
class CarListShowroomGameplay : public DalScriptedGameplay {
public:
    bool CarShowroomNumber(uint32_t, int32_t* showroom) override
    {
        *showroom = 0;
        return true;
    }
};

class CarListCmdTest : public DalWorld {
protected:
    void SetUp() override
    {
        DalWorld::SetUp();
        Seam<IDALCarData>::Install(&cars);
        // Each of the six slots gets a row holding -1, the empty mark, so a test sets just the
        // slips it needs.
        for (int slot = 1; slot <= 6; ++slot)
            PinkSlip(slot, -1);
    }
    void TearDown() override
    {
        Seam<IDALCarData>::Install(nullptr);
        DalWorld::TearDown();
    }
    // Record `index` in use with `handle`, front-end key 0x100 + index, and `flags`.
    FECarRecord& AddCar(int index, int32_t handle, uint32_t flags, int32_t price = 1000, int32_t tier = 1)
    {
        FECarRecord& car = carDb->cars[index];
        car.handle = handle;
        car.frontEndKey = 0x100u + static_cast<uint32_t>(index);
        car.vehicleKey = 0x900u + static_cast<uint32_t>(index);
        car.flags = flags;
        DALScriptedCarData::Car& data = cars.cars[car.frontEndKey];
        data.manufacturer = "MAKER";
        data.model = "MODEL" + std::to_string(index);
        data.price = price;
        data.tier = tier;
        return car;
    }
    // Slots count from 1, and the row key is the hash of the slot's name: slot 4 uses
    // PINK_SLIP_CAR_4. The handle is stored as decimal text.
    void PinkSlip(int slot, int32_t handle)
    {
        Row(bStringHash(("PINK_SLIP_CAR_" + std::to_string(slot)).c_str()), std::to_string(handle));
    }
    // Keeps the order of the list, so comparing with an expected vector checks order as well as
    // membership.
    static std::vector<int32_t> Handles(const DLResultVector<CarListEntry>& list)
    {
        std::vector<int32_t> handles;
        for (const CarListEntry& entry : list)
            handles.push_back(entry.handle);
        return handles;
    }

    DALScriptedCarData cars;
};

} // namespace

TEST_F(CarListCmdTest, SecondGroupBitSeparatesTheTwoCustomisableMasks)
{
    AddCar(0, 10, 0xF0002);          // career car
    AddCar(1, 11, 0xF0042);          // career kind with the second-group bit
    AddCar(2, 12, 0x10040);          // second group only
    AddCar(3, 13, 0x00042);          // no group bit: never listed
    struct CarListMaskCase {
        uint32_t mask;
        std::vector<int32_t> handles;
    };
    // The 0x40 bit must agree with the mask. Car 11 (0xF0042) also carries 0x02, yet it is kept
    // out of the 0xF0002 list and appears under 0xF0040. Car 12 (0x10040) shows that one bit out
    // of 0xF0000 is enough for the group part, and car 13 has none.
    const CarListMaskCase cases[] = {
        {0xF0002, {10}},
        {0xF0040, {11, 12}},
    };
    for (const CarListMaskCase& c : cases) {
        GetCustomizableCars list(GetCustomizableCars::kAllTypes);
        list.flagMask = c.mask;
        list.Execute();
        EXPECT_EQ(Handles(list.results), c.handles) << std::hex << c.mask;
    }
}

TEST_F(CarListCmdTest, CustomisableListFiltersTypeOwnerTierAndPresetRides)
{
    AddCar(0, 10, 0xF0002, 1000, 1);
    AddCar(1, 11, 0xF0002, 2000, 3).vehicleKey = 0x777;
    FECarRecord& typed = AddCar(2, 12, 0xF0002, 3000, 2);
    FECustomizationRecord* record = carDb->AllocateCustomization();
    record->data.carType = 7;
    typed.customizationIndex = static_cast<uint8_t>(record - carDb->customizations);
    FECarRecord& locked = AddCar(3, 13, 0xF0002);
    locked.presetKey = 0x5001;
    cars.presets[0x5001] = DALPresetRide{true, false, 0};       // needs the code flag 6031
    FECarRecord& excluded = AddCar(4, 14, 0xF0002);
    excluded.presetKey = 0x5002;
    cars.presets[0x5002] = DALPresetRide{false, true, 0};
    FECarRecord& coded = AddCar(5, 15, 0xF0002);
    coded.presetKey = 0x5003;
    cars.presets[0x5003] = DALPresetRide{};
    // A ride in this set stays out of the list even after 6031 is set below, unlike car 13, whose
    // preset merely needs that flag.
    cars.codeLocked.insert(0x5003);
    FECareerRecord* tuning = carDb->AllocateCareerRecord();
    tuning->level = 2.5f;
    carDb->cars[0].careerIndex = tuning->ownIndex;

    GetCustomizableCars all(GetCustomizableCars::kAllTypes);
    all.Execute();
    EXPECT_EQ(Handles(all.results), (std::vector<int32_t>{10, 11, 12, 14}));
    EXPECT_EQ(all.results[0].price, 1000);
    EXPECT_FLOAT_EQ(all.results[0].tuning, 2.5f);
    EXPECT_EQ(all.results[0].entryKind, 4);
    EXPECT_EQ(all.results[1].tuning, 0.0f);

    GetCustomizableCars ofType(7);
    ofType.Execute();
    EXPECT_EQ(Handles(ofType.results), (std::vector<int32_t>{12}));

    GetCustomizableCars owned(GetCustomizableCars::kAllTypes);
    owned.owner = 0x777;
    owned.Execute();
    EXPECT_EQ(Handles(owned.results), (std::vector<int32_t>{11}));

    // With exactTier set, minTier is the one tier accepted: car 12 has tier 2, while car 11 with
    // tier 3 is too high and the tier 1 cars too low.
    GetCustomizableCars exact(GetCustomizableCars::kAllTypes);
    exact.minTier = 2;
    exact.exactTier = 1;
    exact.excludeFlagged = 1;
    exact.Execute();
    EXPECT_EQ(Handles(exact.results), (std::vector<int32_t>{12}));

    Manager().SetInt(6031, 1);
    all.Execute(); // running again gives the list afresh, now with the code-flagged ride
    EXPECT_EQ(Handles(all.results), (std::vector<int32_t>{10, 11, 12, 13, 14}));
}

TEST_F(CarListCmdTest, EntriesCarryNameAndLogoKeys)
{
    AddCar(0, 10, 0xF0002);
    cars.cars[0x100].model = "GTO";
    // Logo keys are hashed from a prefix and the scripted maker or model name. An entry carries
    // such a key while a texture is registered under it.
    const uint32_t makerLogo = FECarInfo::HashUpper("CARSELECT_MANUFACTURER_MAKER");
    cars.textures.insert(makerLogo);
    cars.textures.insert(FECarInfo::HashUpper("SECONDARY_LOGO_GTO"));
    const uint32_t nameKey = bStringHash("CARNAME_MAKER_GTO");
    cars.strings.insert(nameKey);
    GetCustomizableCars list(GetCustomizableCars::kAllTypes);
    list.Execute();
    ASSERT_EQ(list.results.size(), 1u);
    EXPECT_EQ(list.results[0].manufacturerLogo, makerLogo);
    EXPECT_EQ(list.results[0].modelLogo, FECarInfo::HashUpper("SECONDARY_LOGO_GTO"));
    // Without textures the generic logos stand in.
    cars.textures.clear();
    list.Execute();
    EXPECT_EQ(list.results[0].manufacturerLogo, FECarInfo::HashUpper("GENERIC_LOGO_128"));
    EXPECT_EQ(list.results[0].modelLogo, FECarInfo::HashUpper("GENERIC_LOGO_256"));
}

TEST_F(CarListCmdTest, StockListGivesClassFlagsAndWithholdsSomePrices)
{
    AddCar(0, 10, 0x10001, 5000).frontEndKey = 0x100;
    cars.cars[0x100].carClass = 2;
    AddCar(1, 11, 0x20001, 6000);
    cars.cars[0x101].specialUnlock = true;
    cars.cars[0x101].carClass = 9;
    AddCar(2, 12, 0x00001, 7000);    // no group bit
    AddCar(3, 13, 0x10002, 8000);    // not a stock kind
    GetStockCars stock;
    stock.Execute();
    ASSERT_EQ(Handles(stock.results), (std::vector<int32_t>{10, 11}));
    // Class 2 gives 0x40000, which equals 0x10000 shifted left by two; class 9 has no flag and
    // gives -1.
    EXPECT_EQ(stock.results[0].classFlag, 0x40000);
    EXPECT_EQ(stock.results[0].price, 5000);
    EXPECT_EQ(stock.results[1].classFlag, -1);
    EXPECT_EQ(stock.results[1].price, 0);  // a special-unlock car shows no price
}

TEST_F(CarListCmdTest, PinkSlipsSkipEmptyAndStaleSlots)
{
    AddCar(0, 10, 0xF0002);
    AddCar(1, 11, 0xF0002);
    // Slots 4 and 6 are empty from SetUp. The result follows slot order, not database order: car
    // 11 in slot 3 comes before car 10 in slot 5.
    PinkSlip(1, -1);
    PinkSlip(2, 99);      // no such car any more
    PinkSlip(3, 11);
    PinkSlip(5, 10);
    GetPinkSlipCars slips;
    slips.Execute();
    EXPECT_EQ(Handles(slips.results), (std::vector<int32_t>{11, 10}));
    EXPECT_EQ(slips.results[0].price, 0);
}

TEST_F(CarListCmdTest, CheapestStockCarIsZeroWithAPinkSlipHeld)
{
    AddCar(0, 10, 0x10001, 50000);
    AddCar(1, 11, 0x10001, 70000);
    AddCar(2, 12, 0xF0002);
    GetCheapestStockCar cheapest;
    cheapest.Execute();
    // 6001 answers 0 without a career model: no car is in a showroom.
    EXPECT_EQ(cheapest.cheapestPrice, GetCheapestStockCar::kNoPrice);
    CarListShowroomGameplay showrooms;
    Seam<IGameplay>::Install(&showrooms);
    cheapest.Execute();
    EXPECT_EQ(cheapest.cheapestPrice, 50000);
    // A special-unlock car counts only with the code flag, and lists at price 0.
    cars.cars[0x101].specialUnlock = true;
    cheapest.Execute();
    EXPECT_EQ(cheapest.cheapestPrice, 50000);
    Manager().SetInt(6031, 1);
    cheapest.Execute();
    EXPECT_EQ(cheapest.cheapestPrice, 0);
    cars.cars[0x101].specialUnlock = false;
    // While car 12 is held as a pink slip the answer is 0 whatever the prices are. With the slot
    // empty again the lower of the two prices wins: 1, then 50000, then 70000 once the first car
    // costs 2000000000.
    for (int32_t price : {1, 50000, 2000000000}) {
        cars.cars[0x100].price = price;
        PinkSlip(4, 12);
        cheapest.Execute();
        EXPECT_EQ(cheapest.cheapestPrice, 0) << price;
        PinkSlip(4, -1);
        cheapest.Execute();
        EXPECT_EQ(cheapest.cheapestPrice, price < 70000 ? price : 70000) << price;
    }
    // `showrooms` is a local object, so the fixture's gameplay must be back in the seam before the
    // test returns. The checks above are EXPECTs, which do not end the test early, so this line is
    // reached.
    Seam<IGameplay>::Install(&gameplay);
}

TEST_F(CarListCmdTest, CheapestStockCarWithoutDatabaseKeepsTheMarker)
{
    SetPlayerCarDB(nullptr);
    GetCheapestStockCar cheapest;
    cheapest.Execute();
    // The marker is two below the largest int32_t, so a real price is expected to be lower.
    EXPECT_EQ(cheapest.cheapestPrice, 2147483645);
    GetCustomizableCars list(GetCustomizableCars::kAllTypes);
    list.Execute();
    EXPECT_TRUE(list.results.empty());
}

TEST_F(CarListCmdTest, CountsAndLimits)
{
    AddCar(0, 10, 0xF0002);
    AddCar(1, 11, 0xF0002).flagByte = 1;      // bought through the car lot's marker
    AddCar(2, 12, 0xF0002);
    cars.cars[0x102].specialUnlock = true;
    AddCar(3, 13, 0xF0042);
    AddCar(4, 14, 0x10001);
    PinkSlip(2, 14);

    // Car 11 is left out for its flagByte, car 12 for its special unlock and car 13 for the 0x40
    // bit. Car 14 is a stock car and counts through its pink slip.
    GetNumCareerCars count;
    count.Execute();
    EXPECT_EQ(count.count, 2);                 // car 10 and the pink slip
    count.Execute();
    EXPECT_EQ(count.count, 4);                 // Execute adds

    // The limit test sees 3 cars where the count above gave 2: a limit of 3 is reached and a limit
    // of 4 is not.
    MaximumCareerCarsReached career(3);
    career.Execute();
    EXPECT_EQ(career.reached, 1);
    MaximumCareerCarsReached careerRoom(4);
    careerRoom.Execute();
    EXPECT_EQ(careerRoom.reached, 0);
    MaximumMyCarsReached mine(1);
    mine.Execute();
    EXPECT_EQ(mine.reached, 1);

    // Model names differ by index, so this key matches car 13 alone. Its 0x40 bit puts it in the
    // second group, and the search of the career cars misses it.
    const uint32_t key = CarDisplayNameKey(carDb->cars[3]);
    IsCustomizableCar inCareer(key, 0);
    inCareer.Execute();
    EXPECT_EQ(inCareer.found, 0);
    IsCustomizableCar inSecond(key, 1);
    inSecond.Execute();
    EXPECT_EQ(inSecond.found, 1);
}
