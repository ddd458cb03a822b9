// A car type's kit lists read from a kit table of the test's own: the kit of each type and level,
// the part collections it lists (a single reference counting as a list of one) and its upgrade
// level from the table's byte arrays.
#include "demo/DemoCars.h"
#include "formats/ChunkWriter.h"
#include "formats/VaultWriter.h"
#include "game/core/attrib/AttribKey.h"
#include "game/core/chunk/bChunk.h"
#include "game/core/string/bStringHash.h"
#include "game/frontend/garage/CarPartAttributes.h"
#include "game/render/cars/CarPartDatabase.h"
#include "game/render/cars/CarSlotNames.h"
#include "tests/game/frontend/GarageCarPartSupport.h"
#include "tests/game/frontend/GarageVaultSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t K(const char* name) { return Attrib::StringToKey(name); }

// The car with kits and the one whose car collection names no kit table (both demo car types).
const char* KitCar() { return nrtools::DemoRacingCars()[1]->name; }
const char* PlainCar() { return nrtools::DemoRacingCars()[2]->name; }

std::vector<uint8_t> KitVaultPack()
{
    nrtools::VaultWriter w("db");
    w.AddDatabase(16, 64, {{"int32_t", 4}, {"Attrib::RefSpec", 12}, {"uint8_t", 1}, {"Qv::Reflection::Text", 4}});
    nrtools::VaultClass car;
    car.key = K("car");
    car.collectionSlots = 2;
    car.layoutSize = 60;
    car.definitions = {{K("horsepower"), K("int32_t"), 0, 4, 0, 0x00}};
    w.AddClass(car);
    nrtools::VaultClass part;
    part.key = CarPartAttributes::PartClassKey();
    part.collectionSlots = 8;
    part.definitions = {{K("group"), K("Qv::Reflection::Text"), 0, 4, 0, 0x00},
                        {K(CarPartAttributes::kKitPartsName), K("Attrib::RefSpec"), 0, 12, 0, 0x20}};
    w.AddClass(part);
    nrtools::VaultClass table;
    table.key = K("car_kits");
    table.collectionSlots = 1;
    table.definitions = {{K(CarPartAttributes::kKitListNames[0]), K("Attrib::RefSpec"), 0, 12, 0, 0x01},
                         {K(CarPartAttributes::kKitListNames[2]), K("Attrib::RefSpec"), 0, 12, 0, 0x01},
                         {CarPartAttributes::kRadazevidiLevelsKey, K("uint8_t"), 0, 1, 0, 0x01}};
    w.AddClass(table);

    for (const auto& [name, group] : {std::pair{"kit_body", "BODY"}, std::pair{"kit_spoiler", "SPOILER"}}) {
        nrtools::VaultCollection c;
        c.key = K(name);
        c.classKey = part.key;
        c.nodes.push_back({K("group"), w.AddText(group), K("Qv::Reflection::Text"), 0x00});
        w.AddCollection(c);
    }
    // The kits: each lists one part by a single reference.
    for (const auto& [name, listed] : {std::pair{"base0", "kit_body"}, std::pair{"rad0", "kit_spoiler"},
                                        std::pair{"rad1", "kit_body"}, std::pair{"rad2", "kit_spoiler"}}) {
        nrtools::VaultCollection c;
        c.key = K(name);
        c.classKey = part.key;
        const uint32_t ref[3] = {part.key, K(listed), 0};
        c.nodes.push_back({K(CarPartAttributes::kKitPartsName), w.AddData(ref, sizeof ref, 4), K("Attrib::RefSpec"), 0x00});
        w.AddCollection(c);
    }
    auto references = [&](const std::vector<const char*>& names) {
        std::vector<uint8_t> bytes(8 + 12 * names.size(), 0);
        const uint16_t header[4] = {uint16_t(names.size()), uint16_t(names.size()), 12, 0};
        std::memcpy(bytes.data(), header, sizeof header);
        for (size_t i = 0; i < names.size(); ++i) {
            const uint32_t ref[3] = {part.key, K(names[i]), 0};
            std::memcpy(bytes.data() + 8 + 12 * i, ref, sizeof ref);
        }
        return w.AddData(bytes.data(), bytes.size(), 4);
    };
    nrtools::VaultCollection kits;
    kits.key = K("test_kits");
    kits.classKey = table.key;
    kits.nodes.push_back({K(CarPartAttributes::kKitListNames[0]), references({"base0"}), K("Attrib::RefSpec"), 0x02});
    kits.nodes.push_back({K(CarPartAttributes::kKitListNames[2]), references({"rad0", "rad1", "rad2"}), K("Attrib::RefSpec"), 0x02});
    // Upgrade levels of the first two radazevidi kits only: the third is past the array's end.
    const uint8_t levels[10] = {2, 0, 2, 0, 1, 0, 0, 0, 3, 5};
    kits.nodes.push_back({CarPartAttributes::kRadazevidiLevelsKey, w.AddData(levels, sizeof levels, 4), K("uint8_t"), 0x02});
    w.AddCollection(kits);

    for (const char* name : {KitCar(), PlainCar()}) {
        std::vector<uint8_t> layout(60, 0);
        if (name == KitCar()) {
            const uint32_t ref[3] = {table.key, kits.key, 0};
            std::memcpy(&layout[CarPartAttributes::kKitTableReferenceAt], ref, sizeof ref);
        }
        nrtools::VaultCollection c;
        c.key = Attrib::StringToLowerCaseKey(name);
        c.classKey = car.key;
        c.hasLayout = true;
        c.layoutOffset = w.AddData(layout.data(), layout.size());
        w.AddCollection(c);
    }
    return nrtools::WriteVaultPack({{"db", w.Build()}});
}

class GarageCarKits : public garagetest::VaultFixture {
protected:
    void SetUp() override
    {
        VaultFixture::SetUp();
        ASSERT_TRUE(LoadVault(KitVaultPack())) << Attrib::GetLastVaultError();
        mDatabase.Load();
    }
    void TearDown() override
    {
        mDatabase.Unload();
        VaultFixture::TearDown();
    }

    CarPartAttributes mParts;
    garagetest::DemoCarPartChunks mDatabase;
};

} // namespace

TEST_F(GarageCarKits, EachKitListsItsPartsWithTheUpgradeLevelOfItsKitLevel)
{
    const uint32_t car = bStringHash(KitCar());
    EXPECT_TRUE(mParts.HasCarKits(car));
    EXPECT_FALSE(mParts.HasCarKits(bStringHash(PlainCar()))) << "a car collection naming no kit table";
    EXPECT_FALSE(mParts.HasCarKits(bStringHash("no_such_car")));
    EXPECT_FALSE(mParts.HasCarKits(bStringHash(nrtools::DemoRacingCars()[3]->name))) << "no car collection";

    const uint32_t body = K("kit_body"), spoiler = K("kit_spoiler");
    struct Case {
        int type, level;
        bool found;
        uint32_t part;
        int upgrade;
    } cases[] = {
        {0, 0, true, body, 0},       // a base kit: upgrade level 0
        {2, 0, true, spoiler, 3},    // the radazevidi kits' levels from the byte array
        {2, 1, true, body, 5},
        {2, 2, true, spoiler, 255},  // past the byte array's end
        {2, 3, false, 0, 0},         // past the kit list's end
        {0, 1, false, 0, 0},
        {1, 0, false, 0, 0},         // a kit type the table does not list
        {3, 0, false, 0, 0},
        {4, 0, false, 0, 0},
        {-1, 0, false, 0, 0},
        {2, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.level));
        CarKitList list;
        list.upgradeLevel = 77;
        ASSERT_EQ(mParts.GetKitList(car, c.type, c.level, &list), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(list.partCollections, std::vector<uint32_t>{c.part});
        EXPECT_EQ(list.upgradeLevel, c.upgrade);
    }
    // Each listed part goes into the slot its group names.
    CarPartCollectionRecord record;
    ASSERT_TRUE(mParts.ReadPartCollection(spoiler, &record));
    ASSERT_NE(record.slotName, nullptr);
    EXPECT_EQ(FindCarSlotByName(record.slotName), CarSlot::kSpoiler);

    // A part fits a kit type when any of its levels lists it.
    EXPECT_TRUE(mParts.PartFitsKit(car, spoiler, CarSlot::kSpoiler, 2));
    EXPECT_TRUE(mParts.PartFitsKit(car, body, CarSlot::kBody, 2));
    EXPECT_TRUE(mParts.PartFitsKit(car, body, CarSlot::kBody, 0));
    EXPECT_FALSE(mParts.PartFitsKit(car, spoiler, CarSlot::kSpoiler, 0));
    EXPECT_FALSE(mParts.PartFitsKit(car, spoiler, CarSlot::kSpoiler, 1));
    EXPECT_FALSE(mParts.PartFitsKit(bStringHash(PlainCar()), body, CarSlot::kBody, 0));
}
