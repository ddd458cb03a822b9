/*
 * Runs the commands that create, remove, price and rate single cars against a scripted car-data
 * source. The fixture writes cars straight into the player database and puts prices, presets and
 * performance tables into the scripted source, so a command draws on both. A test builds a
 * command, calls Execute and then checks its public result fields or the database records. Several
 * tests preset a marker value to show that a command with nothing to work on leaves its result
 * alone. The two career-car tests also go through stored rows and a replaced interface 7.
 */
#include "DalTestSupport.h"
#include "game/data/commands/CarDataScripted.h"
#include "game/data/commands/CarFigureCommands.h"
#include "game/data/commands/CarGarage.h"

#include <cmath>

namespace {

using namespace DALVehicleCommands;

class CarFigureCmdTest : public DalWorld {
protected:
    void SetUp() override
    {
        DalWorld::SetUp();
        Seam<IDALCarData>::Install(&cars);
    }
    void TearDown() override
    {
        // The seam holds the address of a fixture member, so it is cleared before the fixture is
        // destroyed.
        Seam<IDALCarData>::Install(nullptr);
        DalWorld::TearDown();
    }
    // Fills the record at `index` directly, without asking the database for a free one. Index 2
    // gets front-end key 0x102 and vehicle key 0x902; the price is stored under the front-end key,
    // so cars at different indices keep separate prices.
    FECarRecord& AddCar(int index, int32_t handle, uint32_t flags, int32_t price = 1000)
    {
        FECarRecord& car = carDb->cars[index];
        car.handle = handle;
        car.frontEndKey = 0x100u + static_cast<uint32_t>(index);
        car.vehicleKey = 0x900u + static_cast<uint32_t>(index);
        car.flags = flags;
        cars.cars[car.frontEndKey].price = price;
        return car;
    }
    // `count` customisable career cars, each with its customisation and tuning records.
    void FillCareer(int first, int count)
    {
        for (int i = 0; i < count; ++i) {
            FECarRecord& car = AddCar(first + i, 1000 + i, 0xF0002);
            // The car stores an index and not a pointer, so the record's position in the array
            // comes from subtraction. The cast keeps eight bits, enough for positions up to 255.
            car.customizationIndex = static_cast<uint8_t>(carDb->AllocateCustomization() - carDb->customizations);
            car.careerIndex = carDb->AllocateCareerRecord()->ownIndex;
        }
    }
    int InUse() const
    {
        int n = 0;
        for (const FECarRecord& car : carDb->cars)
            n += car.InUse() ? 1 : 0;
        return n;
    }

    DALScriptedCarData cars;
};

} // namespace

TEST_F(CarFigureCmdTest, CreateCopiesTheSourceIntoANewCareerCar)
{
    FECarRecord& source = AddCar(0, 7, 0xF0010);
    source.presetKey = 0x5151;
    cars.presets[0x5151] = DALPresetRide{false, false, 2};
    // The preset's parts are expected from slot 10 on with rising keys: 0xAB00 in slot 10, 0xAB01
    // in slot 11.
    cars.buildCarPartSlot = 10;
    cars.buildCarPartKey = 0xAB00;
    CreateCustomizableCar create(7, 1, 1, 4);
    create.Execute();
    FECarRecord* car = carDb->GetCarRecord(create.newHandle);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(create.newHandle, 7);
    EXPECT_EQ(car->vehicleKey, source.vehicleKey);
    // 0xF0042 is the group bits 0xF0000 with 0x40 and 0x02. The source's 0x10 is gone, so the kind
    // is replaced and not merged in.
    EXPECT_EQ(car->flags, 0xF0042u);   // career kind, second group
    EXPECT_EQ(car->flagByte, 1);
    FECustomizationRecord* record = carDb->GetCarCustomization(*car);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(carDb->GetCarCareerRecord(*car), nullptr);
    // The preset ride's parts are installed in the new customisation.
    EXPECT_EQ(record->data.installedParts[10].collectionKey, 0xAB00u);
    EXPECT_EQ(record->data.installedParts[11].collectionKey, 0xAB01u);
    EXPECT_EQ(cars.appliedAttributes, 0);

    CreateCustomizableCar typed(7, 0, 0, 3);
    typed.Execute();
    FECarRecord* second = carDb->GetCarRecord(typed.newHandle);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(carDb->GetCarCustomization(*second)->data.carType, 3u);
    EXPECT_EQ(cars.appliedAttributes, 1);
    EXPECT_EQ(second->flags & 0x40u, 0u);
}

TEST_F(CarFigureCmdTest, CreateAtTheCareerLimitMakesNothing)
{
    FillCareer(1, 60);
    AddCar(0, 7, 0xF0010);      // a stock car
    AddCar(200, 8, 0x10001);    // a car of the lot
    // An equal count after the refused creations shows that they left no half-made record behind.
    const int before = InUse();
    for (int32_t source : {7, 8}) {
        CreateCustomizableCar create(source, 0, 1, 4);
        create.Execute();
        EXPECT_EQ(create.newHandle, 0) << source;
    }
    EXPECT_EQ(InUse(), before);
    // One car fewer leaves room for exactly one more.
    RemoveCustomizableCar remove(1000);
    remove.Execute();
    EXPECT_EQ(carDb->GetCarRecord(1000), nullptr);
    CreateCustomizableCar create(8, 0, 1, 4);
    create.Execute();
    EXPECT_NE(create.newHandle, 0);
    CreateCustomizableCar full(8, 0, 1, 4);
    full.Execute();
    EXPECT_EQ(full.newHandle, 0);
}

TEST_F(CarFigureCmdTest, CreateWithoutSourceOrDatabaseKeepsTheDefault)
{
    CreateCustomizableCar missing(55, 0, 0, 4);
    missing.Execute();
    EXPECT_EQ(missing.newHandle, 0);
    SetPlayerCarDB(nullptr);
    CreateCustomizableCar none(55, 0, 0, 4);
    none.Execute();
    EXPECT_EQ(none.newHandle, 0);
}

TEST_F(CarFigureCmdTest, RemoveTakesOnlyCustomisableCarsAndFreesTheirRecords)
{
    FillCareer(0, 1);
    FECustomizationRecord* record = carDb->GetCarCustomization(carDb->cars[0]);
    // The part takes a node from the pool. The free count is read after that, so removing the car
    // must raise it by exactly one.
    ASSERT_TRUE(carDb->AddPart(*record, 77, 3, false));
    const int freeNodes = carDb->FreePartNodes();
    const int tuning = carDb->cars[0].careerIndex;
    AddCar(1, 9, 0x10001);
    RemoveCustomizableCar stock(9);
    stock.Execute();
    EXPECT_NE(carDb->GetCarRecord(9), nullptr);
    RemoveCustomizableCar career(1000);
    career.Execute();
    EXPECT_EQ(carDb->GetCarRecord(1000), nullptr);
    EXPECT_EQ(carDb->FreePartNodes(), freeNodes + 1);
    EXPECT_EQ(carDb->GetTuning(tuning), nullptr);
}

TEST_F(CarFigureCmdTest, ResaleValueAddsThreeTermsAtThirtyPercent)
{
    FillCareer(0, 1);
    FECarRecord& car = carDb->cars[0];
    cars.cars[car.frontEndKey].price = 10000;
    FECustomizationRecord* record = carDb->GetCarCustomization(car);
    carDb->AddPart(*record, 1, 1, false);
    carDb->AddPart(*record, 2, 2, false);
    cars.partPrice = 500;
    record->data.kitType = 0x44;
    record->data.kitLevel = 2;
    cars.packagePrices[{0x44, 2}] = 3000;
    GetResaleValue resale(1000);
    resale.Execute();
    // In round numbers 3000 + 300 + 900 = 4200. The factor is 0.3f widened to double, and each
    // partial sum is rounded back to float; the exact comparison below relies on the command
    // rounding in the same places.
    const float expected = static_cast<float>(
        static_cast<float>(static_cast<float>(10000 * 0.30000001192092896) + 1000 * 0.30000001192092896) +
        3000 * 0.30000001192092896);
    EXPECT_EQ(resale.resaleValue, expected);
    // Flag bit 0x20: no base price.
    car.flags |= 0x20;
    // Running the same object again replaces the result instead of adding to it, which leaves 300
    // + 900.
    resale.Execute();
    EXPECT_NEAR(resale.resaleValue, 1200.0f, 0.01f);
    // Without a customisation record every term is 0.
    AddCar(1, 5, 0xF0002, 9999);
    GetResaleValue bare(5);
    // The marker separates two outcomes: a car without a customisation record writes 0 despite its
    // price of 9999, while an unknown handle leaves 77 in place.
    bare.resaleValue = 77.0f;
    bare.Execute();
    EXPECT_EQ(bare.resaleValue, 0.0f);
    GetResaleValue missing(404);
    missing.resaleValue = 77.0f;
    missing.Execute();
    EXPECT_EQ(missing.resaleValue, 77.0f);
}

TEST_F(CarFigureCmdTest, VehicleKeyAndCarStats)
{
    AddCar(0, 3, 0xF0002).vehicleKey = 0xCAFE;
    GetPVehicleKey key(3);
    key.Execute();
    EXPECT_EQ(key.vehicleKey, 0xCAFEu);
    GetPVehicleKey missing(4);
    missing.vehicleKey = 9;
    missing.Execute();
    EXPECT_EQ(missing.vehicleKey, 9u);

    // Each entry holds its own index plus a half, so a result names the entry it came from: stat0
    // at 30.5 is entry 30, topSpeed at 10.5 is entry 10.
    for (int i = 0; i < 40; ++i)
        cars.performance.a[i] = static_cast<float>(i) + 0.5f;
    cars.vehicleNames[0xCAFE] = "gto";
    GetCarStats stats(0xCAFE);
    stats.Execute();
    EXPECT_EQ(stats.stat0, 30.5f);
    EXPECT_EQ(stats.stat3, 33.5f);
    EXPECT_EQ(stats.topSpeed, 10.5f);
    // 10.5 becomes about 4.694 and then about 16.9. The first product is rounded to float before
    // the second multiplication, and the exact comparison depends on that.
    const float mph = static_cast<float>(10.5 * 0.4470300078392029);
    EXPECT_EQ(stats.topSpeedKmh, static_cast<float>(static_cast<double>(mph) * 3.5999999046325684));
    EXPECT_EQ(stats.stat6, 1.5f);
    EXPECT_EQ(stats.stat7, 4.5f);
    EXPECT_EQ(stats.stat8, 0.5f);
    // The temporary attribute collection is released.
    EXPECT_EQ(cars.openCollections, 0);
    EXPECT_EQ(cars.nextCollection, 2);
}

TEST_F(CarFigureCmdTest, VehiclePerformanceReadsEntry37OfTableB)
{
    cars.performance.b[37] = 0.625f;
    DALRide ride;
    GetVehiclePerformance performance(&ride, 0x1234, 2);
    performance.Execute();
    EXPECT_EQ(performance.rating, 0.625f);
}

TEST_F(CarFigureCmdTest, SliderBarsClampTheirValues)
{
    struct CarFigureBarCase {
        float value;
        float bar;
    };
    // The range runs from 0 to 0.99: 1.2 comes down to 0.99 and -0.1 goes up to 0, while 0.98999
    // passes unchanged.
    const CarFigureBarCase cases[] = {
        {1.2f, 0.99f}, {-0.1f, 0.0f}, {0.99f, 0.99f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {0.98999f, 0.98999f},
    };
    for (const CarFigureBarCase& c : cases)
        EXPECT_EQ(GetSliderStats::Bar(c.value), c.bar) << c.value;
}

TEST_F(CarFigureCmdTest, SliderBarsCombineBoundsUpgradesAndTuning)
{
    FillCareer(0, 1);
    // R1 and R2 bound the bars; part 0xA1 raises entry 39 by half the span and entry 38 fully.
    cars.performance.r1.b[39] = 0.2f;
    cars.performance.r2.b[39] = 0.6f;
    cars.performance.r1.b[37] = 1.2f;
    cars.performance.r2.b[37] = 1.2f;
    cars.performance.r1.b[38] = -0.1f;
    cars.performance.r2.b[38] = -0.1f;
    // Each pair is a table entry and a fraction of the span from r1 to r2. Entry 39 gains half of
    // 0.4; entry 38 has equal bounds, so its full upgrade adds nothing; entry 99 feeds none of the
    // three bars.
    cars.upgrades[0xA1] = {{39, 0.5f}, {38, 1.0f}, {99, 5.0f}};
    cars.tuningRating.b[39] = 0.0f;
    cars.tunedRating.b[39] = 0.1f;
    GetSliderStats slider(1000);
    EXPECT_EQ(slider.bar1, 0.0f);
    slider.Execute();
    // No part is fitted to the stored car, so bar1 rests at r1's 0.2. The other two show the
    // clamp: 1.2 becomes 0.99 and -0.1 becomes 0.
    EXPECT_FLOAT_EQ(slider.bar1, 0.2f);
    EXPECT_EQ(slider.bar2, 0.99f);
    EXPECT_EQ(slider.bar3, 0.0f);
    // The player tries a part after the baseline was taken: its upgrade and the tuning
    // difference both count.
    DALRide ride;
    GetSliderStats tried(&ride, 0x900);
    ride.parts[0] = 0xA1;
    tried.Execute();
    // 0.2 + 0.2 + 0.1 = 0.5 lies inside the range, so the clamp cannot hide a wrong term.
    EXPECT_FLOAT_EQ(tried.bar1, 0.2f + 0.4f * 0.5f + 0.1f);
    EXPECT_EQ(tried.bar3, 0.0f);
}

namespace {

constexpr uint32_t kCareerCarRowKey = 813535782u;   // the current car (value 6003)
constexpr uint32_t kCareerEnteredRowKey = 1989593639u; // value 6007

// The front end's chosen car (value 7006) as the vehicle interface answers it; -1 answers nothing.
class CareerCarChosenVehicle final : public DALInterface {
public:
    explicit CareerCarChosenVehicle(int32_t chosen) : DALInterface(7), mChosen(chosen) {}
    // `out` is written only on success, so the caller's starting value survives a refusal. Handle
    // 0 would count as a chosen car.
    bool GetInt(int32_t id, int32_t* out, int32_t, int32_t, int32_t) override
    {
        if (id != 7006 || mChosen < 0)
            return false;
        *out = mChosen;
        return true;
    }

private:
    int32_t mChosen;
};

} // namespace

// The career's car as the career is entered: a customisable copy of the chosen car (value 7006,
// not the current car), its car type kept, stored as the current car (6003) with 6007 set to 1.
TEST_F(CarFigureCmdTest, TheCareerCarIsACopyOfTheChosenCarStoredAsTheCurrentCar)
{
    AddCar(0, 3, 0xF0010);                  // the player's ride, the current car before
    FECarRecord& chosen = AddCar(1, 7, 0xF0010);
    chosen.presetKey = 0x5151;
    cars.presets[0x5151] = DALPresetRide{false, false, 1};
    cars.buildCarPartSlot = 10;
    cars.buildCarPartKey = 0xAB00;
    // Car 3 is current and car 7 is chosen, so copying the wrong one would show: its vehicle key
    // is 0x900, against 0x901 for the chosen car.
    Row(kCareerCarRowKey, "3");
    Row(kCareerEnteredRowKey, "0");
    Manager().SetInterface(7, new CareerCarChosenVehicle(7));
    CreateCareerCar create;
    create.Execute();
    EXPECT_EQ(create.chosenHandle, 7);
    ASSERT_NE(create.newHandle, 0);
    EXPECT_NE(create.newHandle, 7);
    EXPECT_NE(create.newHandle, 3);
    const FECarRecord* car = carDb->GetCarRecord(create.newHandle);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->vehicleKey, chosen.vehicleKey);
    EXPECT_EQ(car->flags & 0x40u, 0u) << "not the second group";
    const FECustomizationRecord* record = carDb->GetCarCustomization(*car);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->data.installedParts[10].collectionKey, 0xAB00u) << "the chosen car's preset parts";
    EXPECT_EQ(Raw(kCareerCarRowKey), std::to_string(create.newHandle));
    EXPECT_EQ(Raw(kCareerEnteredRowKey), "1");
}

// Without a chosen car, or with the career's cars at their limit, no car is made and the current
// car and 6007 stay as they were.
TEST_F(CarFigureCmdTest, NoCareerCarWithoutAChosenCarOrRoomKeepsTheCurrentCar)
{
    Row(kCareerCarRowKey, "3");
    Row(kCareerEnteredRowKey, "0");
    AddCar(0, 3, 0xF0010);
    Manager().SetInterface(7, new CareerCarChosenVehicle(-1));
    CreateCareerCar none;
    none.Execute();
    EXPECT_EQ(none.newHandle, 0);
    EXPECT_EQ(none.chosenHandle, -1);
    // Fills records 1 to 60 beside the car at index 0. Handle 3 does exist, so the limit is what
    // stops the creation this time.
    FillCareer(1, 60);
    Manager().SetInterface(7, new CareerCarChosenVehicle(3));
    CreateCareerCar full;
    full.Execute();
    EXPECT_EQ(full.newHandle, 0);
    EXPECT_EQ(full.chosenHandle, 3);
    EXPECT_EQ(Raw(kCareerCarRowKey), "3");
    EXPECT_EQ(Raw(kCareerEnteredRowKey), "0");
}
