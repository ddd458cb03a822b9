// The car part collections read from the demo's attribute vault: a car type's slot lists, the
// part collection records, and the car part lookups that stand on them.
#include "demo/DemoAttributes.h"
#include "demo/DemoCarParts.h"
#include "demo/DemoCarPlates.h"
#include "demo/DemoCars.h"
#include "demo/DemoCarSkins.h"
#include "demo/DemoFrontEndDriveGarage.h"
#include "formats/CarPartDatabaseWriter.h"
#include "formats/ChunkWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Vault.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/file/bFile.h"
#include "game/core/string/bStringHash.h"
#include "game/engine/services/AttribServices.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/frontend/garage/FEDebugCarTestStateManager.h"
#include "game/frontend/garage/SelectablePart.h"
#include "game/frontend/garage/VinylScreens.h"
#include "game/frontend/garage/VinylSelectablePart.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarPresets.h"
#include "game/render/cars/CarSlotNames.h"
#include "game/render/cars/RideInfo.h"
#include "tests/packages/zt/filesys/FileSystemFixture.h"
#include "tests/game/frontend/GarageCarPartSupport.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class GarageCarParts : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(nrtools::WriteDemoAttributesPack())) << Attrib::GetLastVaultError();
        InitCarSlotNameKeys();
        mDatabase.Load();
        mPrevious = Seam<ICarPartCollections>::Install(&mParts);
    }
    void TearDown() override
    {
        Seam<ICarPartCollections>::Install(mPrevious);
        mDatabase.Unload();
        VaultFixture::TearDown();
    }

    static uint32_t Car(const char* name) { return bStringHash(name); }

    CarPartAttributes mParts;
    ICarPartCollections* mPrevious = nullptr;
    garagetest::DemoCarPartChunks mDatabase;
};

} // namespace

TEST_F(GarageCarParts, ThePlayerCarListsItsSpoilerAndTheDatabaseHandsItOut)
{
    const uint32_t car = Car(nrtools::kDemoPlayerCar);
    const uint32_t spoiler = Attrib::StringToKey(nrtools::kDemoSpoilerPart);
    std::vector<uint32_t> list;
    ASSERT_TRUE(mParts.GetSlotCollections(car, "SPOILER", &list));
    EXPECT_EQ(list, std::vector<uint32_t>{spoiler});

    CarPartCollectionRecord record;
    ASSERT_TRUE(mParts.ReadPartCollection(spoiler, &record));
    EXPECT_EQ(record.kind, 2);
    EXPECT_EQ(record.defaultKit, 0);
    ASSERT_NE(record.group, nullptr);
    EXPECT_STREQ(record.group, "SPOILER");
    EXPECT_FALSE(record.hasKit);

    // Through the car part database: the spoiler slot gives the part with its collection; no
    // other slot lists one.
    CarPart part;
    ASSERT_TRUE(CarPartDatabase::GetPartByCollection(&part, "test", car, CarSlot::kSpoiler, 0, nullptr));
    EXPECT_EQ(part.valid, 1);
    EXPECT_EQ(part.GetCollectionKey(), spoiler);
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(car, CarSlot::kSpoiler, 0), spoiler);
    // The list holds one collection: none follows it.
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(car, CarSlot::kSpoiler, spoiler), 0u);
    EXPECT_FALSE(CarPartDatabase::GetPartByCollection(&part, "test", car, CarSlot::kHood, 0, nullptr));
    EXPECT_EQ(part.valid, 0);
}

TEST_F(GarageCarParts, TheCarTestBrowsesTheSlotListsPositions)
{
    // The car-test screen's parts of a slot are the positions of the car's list for the slot.
    IDebugCarTestParts& parts = GetDebugCarTestParts();
    const uint32_t car = Car(nrtools::kDemoPlayerCar);
    const uint32_t spoiler = Attrib::StringToKey(nrtools::kDemoSpoilerPart);
    EXPECT_EQ(parts.PartCount(car, CarSlot::kSpoiler), 1);
    EXPECT_EQ(parts.PartId(car, CarSlot::kSpoiler, 0), spoiler);
    EXPECT_EQ(parts.PartId(car, CarSlot::kSpoiler, 1), 0u) << "a position equal to the list's length";
    EXPECT_EQ(parts.PartId(car, CarSlot::kSpoiler, -1), 0u) << "below the first part: no part";
    EXPECT_EQ(parts.KitCount(car, CarSlot::kSpoiler, 0), 1);
    CarPart part;
    ASSERT_TRUE(parts.FindPart(&part, "FEDebugCarTestStateManager::JumpToFirstKit", car, spoiler, 0, CarSlot::kSpoiler));
    EXPECT_EQ(part.GetCollectionKey(), spoiler);
    EXPECT_FALSE(parts.FindPart(&part, "test", car, 0, 0, CarSlot::kSpoiler)) << "part id 0 finds nothing";
    EXPECT_EQ(parts.PartCount(car, CarSlot::kHood), 0);
    EXPECT_EQ(parts.KitCount(car, CarSlot::kHood, 0), 0);
}

TEST_F(GarageCarParts, MissingCarsSlotsAndCollectionsReadAsAbsent)
{
    const uint32_t player = Car(nrtools::kDemoPlayerCar);
    struct Case {
        const char* what;
        uint32_t car;
        const char* slot;
    } cases[] = {
        {"a car type the database does not know", Car("no_such_car"), "SPOILER"},
        {"a known car type whose car collection names no part table", Car(nrtools::DemoCarTypes().back().name), "SPOILER"},
        {"a slot the part table does not list", player, "HOOD"},
        {"no slot name", player, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> list = {7};
        EXPECT_FALSE(mParts.GetSlotCollections(c.car, c.slot, &list)) << c.what;
    }
    CarPartCollectionRecord record;
    EXPECT_FALSE(mParts.ReadPartCollection(0, &record));
    // The car's own collection and its part table are not part collections.
    EXPECT_FALSE(mParts.ReadPartCollection(Attrib::StringToKey(nrtools::kDemoPlayerCar), &record));
    EXPECT_FALSE(mParts.ReadPartCollection(Attrib::StringToKey("no_such_part"), &record));
}

namespace {

// A second part pack for the player's car type: vinyls of the vector-vinyl slot's group whose part
// ids carry the catalogue group 3, the byte 0xFF and 40 below it, and a part of another group.
std::vector<uint8_t> ExtraVinylPack()
{
    nrtools::CarPartPackWriter pack;
    pack.SetCarTypeKeys({bStringHash(nrtools::kDemoPlayerCar)});
    const uint32_t id = bStringHash("PARTID_UPGRADE_GROUP");
    const uint32_t vinylGroup = nrtools::kDemoVectorVinylGroup << 8;
    const std::pair<uint32_t, const char*> parts[] = {
        {vinylGroup | 3, "EXTRA_VINYL_3"}, {vinylGroup | 0xFF, "EXTRA_VINYL_FF"}, {vinylGroup | 40, "EXTRA_VINYL_40"},
        {(8u << 8) | 5, "EXTRA_BODY_5"}};
    uint16_t index = 0;
    for (const auto& [value, name] : parts)
        pack.AddPart({1, 0, pack.AddAttributeList({{id, value}}), 0, index++, 0, bStringHash(name)});
    nrtools::ChunkWriter bundle;
    pack.Write(bundle);
    return bundle.Bytes();
}

} // namespace

// A vinyl's catalogue category is the signed low byte of its part id: the byte above it is the
// part group the vinyl slot's lookup matches (100 for every vector vinyl). The demo vinyl (byte 0)
// falls into group 0, which the demo's "customization" collection records; a category of 40 or
// more, or below 0, is left out of the catalogue, and a group without a record is not shown.
TEST_F(GarageCarParts, AVinylsCategoryIsTheLowByteOfItsPartId)
{
    const std::vector<uint8_t> bytes = ExtraVinylPack();
    const size_t size = bytes.size();
    auto* memory = static_cast<uint8_t*>(std::aligned_alloc(16, (size + 15) / 16 * 16 + 16));
    std::memcpy(memory, bytes.data(), size);
    std::vector<bChunk*> chunks;
    for (size_t at = 0; at < size; at += bChunkStep(memory, size, at))
        if (bChunk::At(memory + at)->GetID() != BCHUNK_NULL)
            chunks.push_back(bChunk::At(memory + at));
    for (bChunk* c : chunks)
        CarPartDatabase::LoadChunk(c);

    IVinylData data;
    std::vector<CarPart> vinyls;
    data.GetVinyls(Car(nrtools::kDemoPlayerCar), &vinyls);
    std::vector<std::pair<uint32_t, int>> categories;
    for (const CarPart& v : vinyls)
        categories.emplace_back(v.partKey, data.GetCategory(v));
    const std::vector<std::pair<uint32_t, int>> expected = {{nrtools::DemoStockVinylPartKey(), 0},
                                                            {bStringHash("EXTRA_VINYL_3"), 3},
                                                            {bStringHash("EXTRA_VINYL_FF"), -1},
                                                            {bStringHash("EXTRA_VINYL_40"), 40}};
    EXPECT_EQ(categories, expected);

    VinylGroupRecord record{};
    ASSERT_TRUE(data.GetGroupRecord(0, &record));
    EXPECT_EQ(record.hidden, 0);
    EXPECT_EQ(record.unlockLevel, 0);
    EXPECT_EQ(record.price, nrtools::kDemoVinylPrice);
    EXPECT_FALSE(data.GetGroupRecord(3, &record));

    SelectablePartList list;
    for (const CarPart& v : vinyls)
        list.Append(new VinylSelectablePart(0, v));
    VinylCatalogue::Catalogue catalogue;
    VinylCatalogue::Build(list, &catalogue);
    EXPECT_EQ(list.Count(), 2u) << "the vinyls of categories 40 and -1 are deleted";
    EXPECT_EQ(catalogue.order, std::vector<int>{0});
    ASSERT_EQ(catalogue.groups[0].size(), 1u);
    EXPECT_EQ(catalogue.groups[0][0]->GetCarPart()->partKey, nrtools::DemoStockVinylPartKey());
    EXPECT_EQ(catalogue.groups[3].size(), 1u) << "listed in its group, which has no record to show it by";
    list.Clear();

    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        CarPartDatabase::UnloadChunk(*it);
    std::free(memory);
}

// The engine package: the player's car lists its part collection under the slot's attribute
// name, and the slot's parts are its three levels, each made at its level.
TEST_F(GarageCarParts, TheEnginePackageOffersItsThreeLevels)
{
    const uint32_t car = Car(nrtools::kDemoPlayerCar);
    const uint32_t engine = Attrib::StringToKey(nrtools::kDemoEnginePart);
    std::vector<uint32_t> list;
    ASSERT_TRUE(mParts.GetSlotCollections(car, nrtools::kDemoEngineSlotName, &list));
    EXPECT_EQ(list, std::vector<uint32_t>{engine});
    CarPartCollectionRecord record;
    ASSERT_TRUE(mParts.ReadPartCollection(engine, &record));
    ASSERT_NE(record.group, nullptr);
    EXPECT_STREQ(record.group, nrtools::kDemoEngineSlotName);
    EXPECT_FALSE(record.hasKit);
    for (int level = 1; level <= nrtools::kDemoEngineLevels; ++level) {
        CarPart part;
        ASSERT_TRUE(CarPartDatabase::GetPart(&part, "test", car, engine, level, 105)) << level;
        EXPECT_EQ(part.upgradeLevel, level);
        EXPECT_EQ(part.GetCollectionKey(), engine);
    }
}

// What the garage charges for the demo's kit and engine, read back from the written records: the
// stock body kit's economy record at kit 0 (through the kit's layout reference) and each engine
// level's record, on sale at its price for every car variant and unlocked.
TEST_F(GarageCarParts, TheDemoKitAndEngineLevelsAreOnSaleAtTheirPrices)
{
    CarPart kit;
    kit.valid = 1;
    kit.collectionKey = Attrib::StringToKey(nrtools::kDemoStockKit);
    kit.collection = Attrib::FindCollection(CarPartAttributes::PartClassKey(), kit.collectionKey);
    ASSERT_NE(kit.collection, nullptr);
    const StandardSelectablePart body(kit, SelectableSlot::kBody);
    const PartEconomyRecord* record = body.GetEconomyRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->price, nrtools::kDemoBodyKitPrice);
    EXPECT_EQ(record->unlockLevel, 0);
    EXPECT_EQ(body.IsPurchasable(), 1);
    EXPECT_FALSE(body.IsFree());

    const uint32_t car = Car(nrtools::kDemoPlayerCar);
    const uint32_t engine = Attrib::StringToKey(nrtools::kDemoEnginePart);
    for (int level = 1; level <= nrtools::kDemoEngineLevels; ++level) {
        SCOPED_TRACE(level);
        CarPart part;
        ASSERT_TRUE(CarPartDatabase::GetPart(&part, "test", car, engine, level, 105));
        // As the performance shop's lists make it: the level is the part index of its group.
        part.collection = Attrib::FindCollection(CarPartAttributes::PartClassKey(), engine);
        part.partIndex = uint16_t(level);
        const StandardSelectablePart offered(part, 105);
        const PartEconomyRecord* levelRecord = offered.GetEconomyRecord();
        ASSERT_NE(levelRecord, nullptr);
        EXPECT_EQ(levelRecord->price, nrtools::kDemoEnginePrices[level - 1]);
        for (int variant = 0; variant < 4; ++variant)
            EXPECT_EQ(levelRecord->variantPrice[variant], nrtools::kDemoEnginePrices[level - 1]);
        EXPECT_EQ(levelRecord->unlockLevel, 0);
        EXPECT_EQ(offered.IsPurchasable(), 1);
    }
}

// The demo's kits: every car type (the player's, the racing opponents', the traffic's and the
// police's) refers to the one kit table, whose base kit (level 0) lists the body, the hood, the
// windscreen and the licence plate collections. A ride's stock parts are then the car type's own
// kit 0 parts: its "<car type>_KIT00_BODY" and "<car type>_KIT00_LICENSE_PLATE" and, where the car
// part database has them (only the player's car), its "<car type>_KIT00_HOOD" and
// "<car type>_KIT00_WINDOW_FRONT".
TEST_F(GarageCarParts, EveryCarTypeWearsItsKitBodyAsItsStockParts)
{
    const uint32_t body = Attrib::StringToKey(nrtools::kDemoBodyPart);
    const uint32_t hood = Attrib::StringToKey(nrtools::kDemoHoodPart);
    const uint32_t windscreen = Attrib::StringToKey(nrtools::kDemoWindscreenPart);
    const uint32_t plate = Attrib::StringToKey(nrtools::kDemoPlatePart);
    for (const nrtools::DemoCarType& type : nrtools::DemoCarTypes()) {
        SCOPED_TRACE(type.name);
        const uint32_t car = Car(type.name);
        const bool player = std::strcmp(type.name, nrtools::kDemoPlayerCar) == 0;
        ASSERT_TRUE(mParts.HasCarKits(car));
        CarKitList list;
        list.upgradeLevel = 77;
        ASSERT_TRUE(mParts.GetKitList(car, 0, 0, &list));
        RideInfo ride;
        ride.Init(car, 1, 0, 0, false, nullptr);
        CarKits::SetStockParts(ride);
        EXPECT_EQ(list.partCollections, (std::vector<uint32_t>{body, hood, windscreen, plate}));
        EXPECT_EQ(list.upgradeLevel, 0);
        // Only kit 0 of the base kits exists; no other kit type is listed.
        for (const auto& [kitType, kitLevel] : {std::pair{0, 1}, {1, 0}, {2, 0}, {3, 0}, {-1, 0}, {4, 0}, {0, -1}})
            EXPECT_FALSE(mParts.GetKitList(car, kitType, kitLevel, &list)) << kitType << "/" << kitLevel;
        EXPECT_TRUE(mParts.PartFitsKit(car, body, CarSlot::kBody, 0));
        EXPECT_FALSE(mParts.PartFitsKit(car, body, CarSlot::kBody, 1));
        EXPECT_FALSE(mParts.PartFitsKit(car, Attrib::StringToKey(nrtools::kDemoSpoilerPart), CarSlot::kSpoiler, 0));

        const CarPart* installed = ride.GetInstalledPart(CarSlot::kBody);
        ASSERT_NE(installed, nullptr);
        EXPECT_EQ(installed->partKey, bStringHash((std::string(type.name) + "_KIT00_BODY").c_str()));
        EXPECT_EQ(installed->GetCollectionKey(), body);
        const CarPart* bonnet = ride.GetInstalledPart(CarSlot::kHood);
        if (player) {
            ASSERT_NE(bonnet, nullptr);
            EXPECT_EQ(bonnet->partKey, bStringHash((std::string(type.name) + "_KIT00_HOOD").c_str()));
        } else {
            EXPECT_EQ(bonnet, nullptr);
        }
        const CarPart* pane = ride.GetInstalledPart(97);
        if (player) {
            ASSERT_NE(pane, nullptr);
            EXPECT_EQ(pane->partKey, bStringHash((std::string(type.name) + "_KIT00_WINDOW_FRONT").c_str()));
        } else {
            EXPECT_EQ(pane, nullptr);
        }
        // Every car wears its plate (the shared plate's models; the helicopter has no plate
        // markers, so it shows none).
        const CarPart* licence = ride.GetInstalledPart(CarSlot::kLicensePlate);
        ASSERT_NE(licence, nullptr);
        EXPECT_EQ(licence->partKey, bStringHash((std::string(type.name) + "_KIT00_LICENSE_PLATE").c_str()));
        EXPECT_EQ(licence->GetCollectionKey(), plate);
        EXPECT_EQ(licence->GetModelNameHash(0, 0, 0), bStringHash(nrtools::kDemoPlateModelNames[0]));
        EXPECT_EQ(ride.KitType, 0u);
        EXPECT_EQ(ride.KitLevel, 0u);
    }
}
