// The player car database's preset rides read from the attribute database: the rides of class
// "presetride" under the player-car parent, each naming an existing vehicle by its "CarType".
#include "demo/DemoAttributes.h"
#include "demo/DemoCarFrontEnd.h"
#include "demo/DemoCars.h"
#include "demo/DemoFrontEnd.h"
#include "demo/DemoFrontEndDriveShop.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Vault.h"
#include "game/core/attrib/presetride.h"
#include "game/core/string/bStringHash.h"
#include "game/data/commands/CarListCommands.h"
#include "game/data/commands/PackageParts.h"
#include "game/data/dal/FEPlayerCarDB.h"
#include "game/engine/Seam.h"
#include "game/frontend/public/IFrontEnd.h"
#include "game/gameplay/datalink/DataLinkCarSource.h"
#include "game/gameplay/race/GSkipFERace.h"
#include "tests/game/core/attrib/DbVaultUnload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

uint32_t CarSourceKey(const char* name) { return Attrib::StringToKey(name); }

struct CarSourceRide {
    const char* name;
    uint32_t parent;      // collection key of the parent (0: none)
    const char* vehicle;  // the CarType's vehicle (null: no reference)
    int32_t handle;       // -2: no handle attribute
    int32_t type;         // -1: no type attribute
};

// One vault "db": the vehicle class with "car_a" and "car_b", the preset-ride class with the
// parent collection and the rides.
std::vector<uint8_t> CarSourcePack(const std::vector<CarSourceRide>& rides)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"Attrib::RefSpec", 12}});
    nrtools::VaultClass vehicles;
    vehicles.key = CarSourceKey("pvehicle");
    vehicles.collectionSlots = 4;
    vehicles.definitions = {{CarSourceKey("enabled"), CarSourceKey("int32_t"), 0, 4, 0, 0x00}};
    w.AddClass(vehicles);
    for (const char* car : {"car_a", "car_b"}) {
        nrtools::VaultCollection c;
        c.key = CarSourceKey(car);
        c.classKey = vehicles.key;
        c.nodes.push_back({CarSourceKey("enabled"), 1, CarSourceKey("int32_t"), 0x40});
        w.AddCollection(c);
    }
    nrtools::VaultClass presets;
    presets.key = Attrib::Gen::presetride::kClassKey;
    presets.collectionSlots = 8;
    presets.definitions = {{CarSourceKey("CarType"), CarSourceKey("Attrib::RefSpec"), 0, 12, 0, 0x20},
                           {DataLinkCarSource::kPresetHandleKey, CarSourceKey("int32_t"), 0, 4, 0, 0x00},
                           {DataLinkCarSource::kTypeKey, CarSourceKey("int32_t"), 0, 4, 0, 0x00}};
    w.AddClass(presets);
    for (uint32_t parent : {DataLinkCarSource::kPresetParentKey, CarSourceKey("other_parent")}) {
        nrtools::VaultCollection c;
        c.key = parent;
        c.classKey = presets.key;
        w.AddCollection(c);
    }
    for (const CarSourceRide& ride : rides) {
        nrtools::VaultCollection c;
        c.key = CarSourceKey(ride.name);
        c.classKey = presets.key;
        c.parentKey = ride.parent;
        if (ride.vehicle != nullptr) {
            const uint32_t ref[3] = {vehicles.key, CarSourceKey(ride.vehicle), 0};
            c.nodes.push_back({CarSourceKey("CarType"), w.AddData(ref, sizeof ref), CarSourceKey("Attrib::RefSpec"), 0x00});
        }
        if (ride.handle != -2)
            c.nodes.push_back({DataLinkCarSource::kPresetHandleKey, uint32_t(ride.handle), CarSourceKey("int32_t"), 0x40});
        if (ride.type != -1)
            c.nodes.push_back({DataLinkCarSource::kTypeKey, uint32_t(ride.type), CarSourceKey("int32_t"), 0x40});
        w.AddCollection(c);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

} // namespace

TEST(DataLinkCarSourceTest, CarTypeIsThePresetRidesCarReference)
{
    EXPECT_EQ(CarSourceKey("CarType"), Attrib::Gen::presetride::kCarReferenceKey);
}

TEST(DataLinkCarSourceTest, ListsRidesUnderTheParentThatNameAVehicle)
{
    attribtest::OwnDatabaseScope scope;
    const uint32_t parent = DataLinkCarSource::kPresetParentKey;
    ASSERT_TRUE(scope.Load(CarSourcePack({
        {"ride_plain", parent, "car_a", -2, -1},             // listed: next free record, type 0
        {"ride_handle", parent, "car_b", 7, 1},              // listed under handle 7, type 1
        {"ride_type3", parent, "car_a", -2, 3},              // type 3: never listed
        {"ride_elsewhere", CarSourceKey("other_parent"), "car_a", -2, -1}, // another parent
        {"ride_orphan", 0, "car_a", -2, -1},                 // no parent
        {"ride_no_car", parent, nullptr, -2, -1},            // no car reference
        {"ride_bad_car", parent, "car_missing", -2, -1},     // names no vehicle
    })));
    DataLinkCarSource source;
    EXPECT_EQ(source.CarCount(IFECarSource::kStock), 0);
    EXPECT_EQ(source.CarCount(IFECarSource::kCareer), 0);
    ASSERT_EQ(source.CarCount(IFECarSource::kPreset), 2);
    std::vector<FEGarageCar> cars(2);
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(source.GetCar(IFECarSource::kPreset, i, &cars[size_t(i)]));
    // Collection order is the class's slot order: find each by its key.
    const FEGarageCar* plain = nullptr;
    const FEGarageCar* handled = nullptr;
    for (const FEGarageCar& car : cars) {
        if (car.presetKey == CarSourceKey("ride_plain"))
            plain = &car;
        if (car.presetKey == CarSourceKey("ride_handle"))
            handled = &car;
    }
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(handled, nullptr);
    EXPECT_EQ(plain->vehicleKey, CarSourceKey("car_a"));
    EXPECT_EQ(plain->frontEndKey, FECarRecord::kFrontEndKeyFromVehicle);
    EXPECT_EQ(plain->handle, -1);
    EXPECT_EQ(plain->stockType, 0);
    EXPECT_EQ(handled->vehicleKey, CarSourceKey("car_b"));
    EXPECT_EQ(handled->handle, 7);
    EXPECT_EQ(handled->stockType, 1);
    FEGarageCar none;
    EXPECT_FALSE(source.GetCar(IFECarSource::kPreset, 2, &none));
    EXPECT_FALSE(source.GetCar(IFECarSource::kPreset, -1, &none));
    EXPECT_FALSE(source.GetCar(IFECarSource::kStock, 0, &none));
}

TEST(DataLinkCarSourceTest, DemoCarBuildsThePlayerCarDatabase)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    DataLinkCarSource source;
    DataLinkCarSource::Install(&source);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Build();
    DataLinkCarSource::Install(nullptr);
    int inUse = 0;
    const FECarRecord* demo = nullptr;
    for (const FECarRecord& car : db->cars)
        if (car.InUse()) {
            ++inUse;
            demo = &car;
        }
    ASSERT_EQ(inUse, 1);
    EXPECT_EQ(demo->presetKey, CarSourceKey(nrtools::kDemoPlayerCar));
    EXPECT_EQ(demo->vehicleKey, CarSourceKey(nrtools::kDemoPlayerCar));
    EXPECT_EQ(demo->handle, 0);
}

TEST(DataLinkCarSourceTest, UnknownModelHasNoCarType)
{
    DataLinkCarData data;
    EXPECT_EQ(data.CarTypeFromHash(0x12345678u), -1);
}

TEST(DataLinkCarSourceTest, TierIsTheVehiclesInheritedTierAttribute)
{
    DataLinkCarData data;
    FECarRecord car{};
    {
        attribtest::OwnDatabaseScope scope;
        ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
        // The demo vehicles inherit tier 1 from the default vehicle.
        car.vehicleKey = CarSourceKey(nrtools::kDemoPlayerCar);
        EXPECT_EQ(data.Tier(car), 1);
        car.vehicleKey = CarSourceKey("no_such_vehicle");
        EXPECT_EQ(data.Tier(car), 0);
    }
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(CarSourcePack({})));
    car.vehicleKey = CarSourceKey("car_a"); // a vehicle without the attribute
    EXPECT_EQ(data.Tier(car), 0);
}

// The benchmark run's race: the configured name finds the car as a vehicle, as a preset ride or
// through the vehicle named before its last underscore; the players' controller entries follow the
// player count, and the car found is copied into a customisable car.
TEST(DataLinkCarSourceTest, SkipFERaceFindsTheConfiguredCarAndCopiesIt)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    DataLinkCarSource source;
    DataLinkCarSource::Install(&source);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Build();
    DataLinkCarSource::Install(nullptr);
    FEPlayerCarDB* previous = SetPlayerCarDB(db.get());
    const std::string car = nrtools::kDemoPlayerCar;
    const struct {
        std::string name;
        int32_t found;
    } cases[] = {{car, 0}, {car + "_spare", 0}, {"no_such_car", -1}, {"", -1}, {"_", -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GSkipFEFindCar(c.name.c_str()), c.found) << c.name;

    struct Ports : IFrontEnd {
        void SetControllerPort(int player, int port) override { ports[player] = port; }
        int ports[4] = {-1, -1, -1, -1};
    } frontEnd;
    IFrontEnd* before = Seam<IFrontEnd>::Install(&frontEnd);
    GSkipFESettings settings;
    settings.carName = car + "_spare";
    settings.playerCount = 2;
    const GSkipFEOutcome outcome = GSkipFEPrepare(settings);
    Seam<IFrontEnd>::Install(before);
    EXPECT_EQ(std::vector<int>(frontEnd.ports, frontEnd.ports + 4), (std::vector<int>{0, 1, 255, 255}));
    EXPECT_EQ(outcome.carId, 0);
    ASSERT_NE(outcome.playerCar, 0);
    const FECarRecord* made = db->GetCarRecord(outcome.playerCar);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->vehicleKey, CarSourceKey(nrtools::kDemoPlayerCar));
    EXPECT_EQ(db->CountCustomizableCars(), 1);
    SetPlayerCarDB(previous);
}

namespace {

// A preset ride's part list entry as stored: {slot, part reference (12 bytes), level word}.
constexpr uint32_t kCarSourcePartListKey = 0x5c44f2d1;
struct CarSourcePartEntry {
    int32_t slot;
    uint32_t refClassKey;
    uint32_t refCollectionKey;
    uint32_t refHandle;
    int32_t level;
};
static_assert(sizeof(CarSourcePartEntry) == 20);

// A preset ride with a part list of two entries.
std::vector<uint8_t> CarSourcePartsPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}, {"PresetInstalledPart", 20}});
    nrtools::VaultClass presets;
    presets.key = Attrib::Gen::presetride::kClassKey;
    presets.collectionSlots = 4;
    presets.definitions = {{kCarSourcePartListKey, CarSourceKey("PresetInstalledPart"), 0, 20, 0, 0x01}};
    w.AddClass(presets);
    std::vector<uint8_t> list(16 + 2 * sizeof(CarSourcePartEntry), 0);
    const uint16_t header[4] = {2, 2, 20, 0x8000};
    std::memcpy(list.data(), header, sizeof header);
    const CarSourcePartEntry entries[2] = {{91, 0x11, 0x5001, 0, 2}, {8, 0x11, 0x6001, 0, 0x103}};
    std::memcpy(list.data() + 16, entries, sizeof entries);
    nrtools::VaultCollection ride;
    ride.key = CarSourceKey("ride_with_parts");
    ride.classKey = presets.key;
    ride.nodes.push_back({kCarSourcePartListKey, w.AddData(list.data(), list.size(), 16),
                          CarSourceKey("PresetInstalledPart"), 0x02});
    w.AddCollection(ride);
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

struct CarSourceBuilt {
    uint32_t collectionKey;
    int32_t partIndex;
    uint32_t carType;
};
std::vector<CarSourceBuilt> gCarSourceBuilt;

bool CarSourceRecordingBuilder(uint32_t collectionKey, int32_t partIndex, uint32_t carType, FEInstalledPart* part,
                               int32_t* slot)
{
    gCarSourceBuilt.push_back({collectionKey, partIndex, carType});
    *part = FEInstalledPart{collectionKey, uint32_t(partIndex)};
    *slot = 42;
    return collectionKey != 0x6001;
}

} // namespace

// The data layer builds a new car's package parts from the preset ride's part list: the count is
// the list's length and each entry goes to the package part builder with its collection and level.
TEST(DataLinkCarSourceTest, PresetRidePartEntriesGoToThePackagePartBuilder)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(CarSourcePartsPack()));
    DataLinkCarData data;
    DALPresetRide ride;
    ASSERT_TRUE(data.PresetRide(CarSourceKey("ride_with_parts"), &ride));
    EXPECT_EQ(ride.partCount, 2);
    EXPECT_FALSE(data.PresetRide(CarSourceKey("no_such_ride"), &ride));

    FEInstalledPart part{};
    int32_t slot = -1;
    SetPackagePartBuilder(nullptr); // nothing is built without a builder
    EXPECT_FALSE(data.BuildCarPart(CarSourceKey("ride_with_parts"), 0, 77, &part, &slot));
    gCarSourceBuilt.clear();
    SetPackagePartBuilder(&CarSourceRecordingBuilder);
    ASSERT_TRUE(data.BuildCarPart(CarSourceKey("ride_with_parts"), 0, 77, &part, &slot));
    EXPECT_EQ(part.collectionKey, 0x5001u);
    EXPECT_EQ(part.upgradeLevel, 2u);
    EXPECT_EQ(slot, 42);
    EXPECT_FALSE(data.BuildCarPart(CarSourceKey("ride_with_parts"), 1, 77, &part, &slot)); // builds nothing
    EXPECT_FALSE(data.BuildCarPart(CarSourceKey("ride_with_parts"), 2, 77, &part, &slot)); // past the list
    EXPECT_FALSE(data.BuildCarPart(CarSourceKey("ride_with_parts"), -1, 77, &part, &slot));
    SetPackagePartBuilder(nullptr);
    ASSERT_EQ(gCarSourceBuilt.size(), 2u);
    EXPECT_EQ(gCarSourceBuilt[0].collectionKey, 0x5001u);
    EXPECT_EQ(gCarSourceBuilt[0].carType, 77u);
    EXPECT_EQ(gCarSourceBuilt[1].partIndex, 0x103);
}

namespace {

// One vault "db" holding the class "frontend" with a layout of `layoutSize` bytes and, when it
// holds the price (8 bytes or more), the collections "car_a" at 45000 and "fe_only" at 12345.
std::vector<uint8_t> CarSourceFrontEndPack(uint16_t layoutSize)
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(8, 64, {{"int32_t", 4}});
    nrtools::VaultClass frontend;
    frontend.key = CarSourceKey("frontend");
    frontend.collectionSlots = 4;
    frontend.layoutSize = layoutSize;
    if (layoutSize >= 8)
        frontend.definitions = {{CarSourceKey("price"), CarSourceKey("int32_t"), 4, 4, 0, 0x02}};
    w.AddClass(frontend);
    const std::pair<const char*, int32_t> cars[] = {{"car_a", 45000}, {"fe_only", 12345}};
    for (const auto& [name, price] : cars) {
        std::vector<uint8_t> layout(layoutSize, 0);
        if (layoutSize >= 8)
            std::memcpy(&layout[4], &price, 4);
        nrtools::VaultCollection c;
        c.key = CarSourceKey(name);
        c.classKey = frontend.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        w.AddCollection(c);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

} // namespace

// A car's front-end price is the integer at +4 of its "frontend" collection's layout: found by the
// front-end key, or by the vehicle key when the front-end key is the vehicle's own.
TEST(DataLinkCarSourceTest, FrontEndPriceIsTheIntegerAtFourOfTheCarsFrontEndLayout)
{
    EXPECT_EQ(DataLinkCarData::kFrontEndClassKey, CarSourceKey("frontend"));
    DataLinkCarData data;
    struct Case {
        uint32_t frontEndKey;
        const char* vehicle;
        int32_t price;
    };
    const Case cases[] = {
        {FECarRecord::kFrontEndKeyFromVehicle, "car_a", 45000}, // the vehicle's own record
        {CarSourceKey("fe_only"), "car_a", 12345},              // its own front-end key wins
        {CarSourceKey("car_a"), nullptr, 45000},
        {FECarRecord::kFrontEndKeyFromVehicle, "car_b", 0},     // no record for that vehicle
        {FECarRecord::kFrontEndKeyFromVehicle, nullptr, 0},     // no vehicle
        {CarSourceKey("no_such_car"), "car_a", 0},
        {0, nullptr, 0},
    };
    FECarRecord car{};
    EXPECT_EQ(data.FrontEndPrice(car), 0) << "no database";
    {
        attribtest::OwnDatabaseScope scope;
        ASSERT_TRUE(scope.Load(CarSourceFrontEndPack(8)));
        for (const Case& c : cases) {
            car.frontEndKey = c.frontEndKey;
            car.vehicleKey = c.vehicle != nullptr ? CarSourceKey(c.vehicle) : 0;
            EXPECT_EQ(data.FrontEndPrice(car), c.price) << std::hex << c.frontEndKey << " " << (c.vehicle ? c.vehicle : "-");
        }
    }
    // Content whose class layout ends before the price: no price, and nothing read past it.
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(CarSourceFrontEndPack(4)));
    car.frontEndKey = FECarRecord::kFrontEndKeyFromVehicle;
    car.vehicleKey = CarSourceKey("car_a");
    EXPECT_EQ(data.FrontEndPrice(car), 0);
}

// The demo's front-end vault prices each racing car; the player's car, as the player car database
// builds it from its preset ride, costs what the demo gives an exotic.
TEST(DataLinkCarSourceTest, TheDemoPlayerCarHasItsFrontEndPrice)
{
    ASSERT_EQ(nrtools::DemoRacingCars().size(), size_t(nrtools::kDemoCarFrontEndCollections));
    const int32_t expected = nrtools::DemoCarFrontEndPrice(nrtools::DemoCarTypeNamed(nrtools::kDemoPlayerCar));
    EXPECT_EQ(expected, 60000);
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    DataLinkCarSource source;
    DataLinkCarSource::Install(&source);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Build();
    DataLinkCarSource::Install(nullptr);
    const FECarRecord* player = db->GetCarRecord(0);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(player->frontEndKey, FECarRecord::kFrontEndKeyFromVehicle);
    DataLinkCarData data;
    EXPECT_EQ(data.FrontEndPrice(*player), 0) << "the front end's vault is not loaded yet";
    DALCarNames unnamed;
    EXPECT_FALSE(data.Names(*player, &unnamed)) << "no names without the front end's vault";

    std::vector<uint8_t> pack = nrtools::WriteDemoFrontEndVaultPack();
    Attrib::Vault* vault = Attrib::LoadVaultPack(pack.data(), pack.size(), "frontend", nullptr, 0, 0, false);
    ASSERT_NE(vault, nullptr) << Attrib::GetLastVaultError();
    EXPECT_EQ(data.FrontEndPrice(*player), expected);
    FECarRecord opponent{};
    opponent.frontEndKey = FECarRecord::kFrontEndKeyFromVehicle;
    for (const nrtools::DemoCarType* racer : nrtools::DemoRacingCars()) {
        opponent.vehicleKey = CarSourceKey(racer->name);
        EXPECT_EQ(data.FrontEndPrice(opponent), nrtools::DemoCarFrontEndPrice(*racer)) << racer->name;
        EXPECT_GT(data.FrontEndPrice(opponent), 0) << racer->name;
    }
    vault->Unbind(0);
    Attrib::CollectGarbage();
    vault->Release();
    Attrib::UnregisterMemoryFile("frontend.bin");
    Attrib::UnregisterVault("frontend.vlt");
    Attrib::CollectGarbage();
}

// The demo's dealer: the stock cars of the attribute database, built into the player car database
// once the front end's vault gives their front-end attributes, are listed by the dealer's stock
// command in the three tiers their front-end type names, each at its price and unlocked; the first
// tier holds a car a new career's cash buys. Built before that vault is there, the garage holds no
// stock car (its cars could not be told apart from those the front end cannot show).
TEST(DataLinkCarSourceTest, TheDemoDealerStocksEveryTierAndANewCareerCanBuyInTheFirst)
{
    attribtest::OwnDatabaseScope scope;
    ASSERT_TRUE(scope.Load(nrtools::WriteDemoAttributesPack()));
    DataLinkCarSource source;
    DataLinkCarSource::Install(&source);
    DataLinkCarData data;
    DataLinkCarData::Install(&data);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Build();
    FEPlayerCarDB* previous = SetPlayerCarDB(db.get());
    {
        DALVehicleCommands::GetStockCars stock;
        stock.Execute();
        EXPECT_TRUE(stock.results.empty()) << "no front-end attributes yet";
    }

    std::vector<uint8_t> pack = nrtools::WriteDemoFrontEndVaultPack();
    Attrib::Vault* vault = Attrib::LoadVaultPack(pack.data(), pack.size(), "frontend", nullptr, 0, 0, false);
    ASSERT_NE(vault, nullptr) << Attrib::GetLastVaultError();
    db->Build();
    DALVehicleCommands::GetStockCars stock;
    stock.Execute();
    // Every racing car but the player's own is sold, in the tier of its class.
    EXPECT_EQ(stock.results.size(), nrtools::DemoRacingCars().size() - 1);
    int perTier[3] = {};
    int32_t cheapestFirstTier = INT32_MAX;
    for (const CarListEntry& entry : stock.results) {
        const FECarRecord* car = db->GetCarRecord(entry.handle);
        ASSERT_NE(car, nullptr);
        const nrtools::DemoCarType* type = nullptr;
        for (const nrtools::DemoCarType* racer : nrtools::DemoRacingCars())
            if (CarSourceKey(racer->name) == car->vehicleKey)
                type = racer;
        ASSERT_NE(type, nullptr) << std::hex << car->vehicleKey;
        EXPECT_STRNE(type->name, nrtools::kDemoPlayerCar);
        const int tier = nrtools::DemoCarFrontEndType(*type);
        ASSERT_GE(tier, 0);
        ASSERT_LE(tier, 2);
        EXPECT_EQ(entry.classFlag, int32_t(0x10000u << tier)) << type->name;
        EXPECT_EQ(entry.price, nrtools::DemoCarFrontEndPrice(*type)) << type->name;
        // Named by its make and model, the language key the demo's pack holds its name under.
        const nrtools::DemoCarName* name = nrtools::DemoCarNameOf(type->name);
        ASSERT_NE(name, nullptr) << type->name;
        EXPECT_EQ(entry.nameKey, bStringHash((std::string("CARNAME_") + name->manufacturer + "_" + name->model).c_str()))
            << type->name;
        DALCarNames names;
        ASSERT_TRUE(data.Names(*car, &names)) << type->name;
        EXPECT_STREQ(names.manufacturer, name->manufacturer);
        EXPECT_STREQ(names.model, name->model);
        EXPECT_NE(car->flags & FECarRecord::kFlagLookup, 0u) << type->name;
        EXPECT_EQ(car->flags & FECarRecord::kFlagCustomizable, 0u) << "a stock car is not owned";
        int32_t showroom = -1;
        EXPECT_TRUE(DataLinkCarData::FrontEndInt(car->frontEndKey, car->vehicleKey,
                                                 DataLinkCarData::kFrontEndShowroomOffset, &showroom));
        EXPECT_EQ(showroom, 0) << "in every showroom: unlocked from the start";
        ++perTier[tier];
        if (tier == 0)
            cheapestFirstTier = std::min(cheapestFirstTier, entry.price);
    }
    for (int tier = 0; tier < 3; ++tier)
        EXPECT_GE(perTier[tier], 1) << "tier " << tier + 1;
    EXPECT_LE(cheapestFirstTier, nrtools::kDemoStartingCash);
    // The player's preset ride is not stock.
    for (const FECarRecord& car : db->cars) {
        if (car.InUse() && car.vehicleKey == CarSourceKey(nrtools::kDemoPlayerCar)) {
            EXPECT_EQ(car.flags & FECarRecord::kFlagLookup, 0u);
        }
    }

    SetPlayerCarDB(previous);
    DataLinkCarData::Install(nullptr);
    DataLinkCarSource::Install(nullptr);
    vault->Unbind(0);
    Attrib::CollectGarbage();
    vault->Release();
    Attrib::UnregisterMemoryFile("frontend.bin");
    Attrib::UnregisterVault("frontend.vlt");
    Attrib::CollectGarbage();
}
