/*
 * Exercises the player's car database as one block of fixed record pools: its checksum, allocation
 * and lookups, part lists, saving and loading, and the build from a car source. Part lists are
 * chains of node indices into a shared pool, so walks need an end marker and a step limit. The
 * build tests install a CarDbSource through a Seam, build, and remove it before it goes out of
 * scope. The build also leaves a checksum in the DALManager singleton, so the test that reads it
 * resets the manager before and after.
 */
#include "game/data/dal/DALManager.h"
#include "game/data/dal/FEPlayerCarDB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Reset is what makes the records read as free; a newly made object is all zero bytes instead,
// which only the checksum test wants.
std::unique_ptr<FEPlayerCarDB> CarDbFresh()
{
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Reset();
    return db;
}

// Answers the build from a fixed list of cars; front-end types from the key's low byte.
class CarDbSource final : public IFECarSource {
public:
    std::vector<FEGarageCar> stock, presets, career;
    int32_t CarCount(int32_t kind) override { return static_cast<int32_t>(List(kind).size()); }
    bool GetCar(int32_t kind, int32_t index, FEGarageCar* car) override
    {
        const auto& list = List(kind);
        // Refuses indexes outside the list, so the build can't read past it.
        if (index < 0 || index >= static_cast<int32_t>(list.size()))
            return false;
        *car = list[index];
        return true;
    }
    // Unpacks what the tests put in the front-end key: 0x101 is type 1 and selectable, 0x001 is
    // type 1 and not selectable.
    bool FrontEndInfo(uint32_t frontEndKey, uint32_t, int32_t* type, bool* selectable) override
    {
        *type = static_cast<int32_t>(frontEndKey & 0xFF);
        *selectable = (frontEndKey & 0x100) != 0;
        return true;
    }

private:
    std::vector<FEGarageCar>& List(int32_t kind)
    {
        return kind == kStock ? stock : kind == kPreset ? presets : career;
    }
};

// With handle left at -1 the build assigns one, the index of the record it fills; a handle given
// here, such as 500, is kept.
FEGarageCar CarDbCar(uint32_t frontEndKey, uint32_t vehicleKey, int32_t type = 0, int32_t handle = -1)
{
    FEGarageCar car;
    car.frontEndKey = frontEndKey;
    car.vehicleKey = vehicleKey;
    car.stockType = type;
    car.handle = handle;
    return car;
}

} // namespace

TEST(CarDb, ChecksumSkipsZeroBytesAndFollowsOrder)
{
    auto db = std::make_unique<FEPlayerCarDB>(); // every byte zero
    EXPECT_EQ(db->ComputeChecksum(), 0xFFFFFFFFu);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(db.get());
    bytes[1000] = 1;
    // In 32-bit wraparound 0xFFFFFFFF is -1, so the step gives -33 + 1 = -32, which is 0xFFFFFFE0.
    EXPECT_EQ(db->ComputeChecksum(), 0xFFFFFFE0u); // 0xFFFFFFFF * 33 + 1
    bytes[2000] = 2;
    const uint32_t ordered = db->ComputeChecksum();
    // Swapping the two values keeps their sum but not the checksum: 1 then 2 gives -32 * 33 + 2 =
    // -1054, while 2 then 1 gives -31 * 33 + 1 = -1022.
    bytes[1000] = 2;
    bytes[2000] = 1;
    EXPECT_NE(db->ComputeChecksum(), ordered);
    // The last byte of the block counts too.
    const uint32_t before = db->ComputeChecksum();
    bytes[FEPlayerCarDB::kSize - 1] = 7;
    EXPECT_NE(db->ComputeChecksum(), before);
}

TEST(CarDb, RecordLookupsStopAtTheirCounts)
{
    auto db = CarDbFresh();
    EXPECT_EQ(db->GetCustomization(70), nullptr);
    EXPECT_EQ(db->GetCustomization(-1), nullptr);
    // GetCustomization answers for any index in range, used or not, while GetTuning also needs the
    // record to be in use.
    EXPECT_NE(db->GetCustomization(69), nullptr);
    EXPECT_EQ(db->GetTuning(70), nullptr);
    EXPECT_EQ(db->GetTuning(0), nullptr); // free
    EXPECT_EQ(db->GetCarByIndex(330), nullptr);
    EXPECT_NE(db->GetCarByIndex(329), nullptr);
    for (int i = 0; i < FEPlayerCarDB::kCareerRecords; ++i) {
        FECareerRecord* record = db->AllocateCareerRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->ownIndex, i);
        EXPECT_EQ(record->strikeLimit, 3);
        EXPECT_EQ(record->byte12, 1);
    }
    EXPECT_EQ(db->AllocateCareerRecord(), nullptr);
    // Answers now because allocating the career records claimed tuning records too.
    EXPECT_NE(db->GetTuning(69), nullptr);
    EXPECT_EQ(db->GetTuning(70), nullptr);
    EXPECT_EQ(db->GetCarRecord(-1), nullptr);
}

TEST(CarDb, CustomizationIsFreeWhenNoCarNamesIt)
{
    auto db = CarDbFresh();
    FECustomizationRecord* first = db->AllocateCustomization();
    ASSERT_EQ(first, db->GetCustomization(0));
    ASSERT_TRUE(db->AddPart(*first, 1, 1, false)); // an empty list no longer, still unnamed
    // Allocation reserves nothing by itself. A record counts as taken once a car names it, so the
    // caller must store the index before allocating again.
    db->cars[0].handle = 0;
    db->cars[0].customizationIndex = 0;
    EXPECT_FALSE(db->IsCustomizationFree(0));
    FECustomizationRecord* second = db->AllocateCustomization();
    EXPECT_EQ(second, db->GetCustomization(1));
    EXPECT_EQ(second->partListHead, FEPartNode::kEnd);
    // With car 0 on record 0, this leaves every customization named by a car, so the next
    // allocation has to fail.
    for (int i = 1; i < FEPlayerCarDB::kCustomizationRecords; ++i) {
        db->cars[i].handle = i;
        db->cars[i].customizationIndex = static_cast<uint8_t>(i);
    }
    EXPECT_EQ(db->AllocateCustomization(), nullptr);
    // An index past the records counts as not free, so nobody is handed it.
    EXPECT_FALSE(db->IsCustomizationFree(70));
}

TEST(CarDb, LevelIsClampedBothWays)
{
    // Values outside 1 to 5.999 move to the nearer end. NaN fails every comparison, so a plain
    // pair of less-than and greater-than tests would let it through; it has to read as 1.
    const struct {
        float set;
        float read;
    } cases[] = {{7.0f, 5.999f}, {6.0f, 5.999f}, {5.999f, 5.999f}, {3.5f, 3.5f},
                 {1.0f, 1.0f},   {0.5f, 1.0f},   {-4.0f, 1.0f},     {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
    FECareerRecord record{};
    for (const auto& c : cases) {
        record.SetLevel(c.set);
        EXPECT_FLOAT_EQ(record.GetLevel(), c.read) << c.set;
    }
    // Written straight to the field, past SetLevel, to show that GetLevel clamps on its own, as a
    // loaded value would need.
    record.level = 0.0f; // a stored 0
    EXPECT_FLOAT_EQ(record.GetLevel(), 1.0f);
    record.level = 9.0f;
    EXPECT_FLOAT_EQ(record.GetLevel(), 5.999f);
}

TEST(CarDb, SamePartTwiceLeavesOneNode)
{
    auto db = CarDbFresh();
    FECustomizationRecord& record = *db->GetCustomization(3);
    EXPECT_TRUE(db->AddPart(record, 0x1234, 17, false));
    // Adding a part that is already listed succeeds but takes no node from the pool.
    EXPECT_TRUE(db->AddPart(record, 0x1234, 17, false));
    EXPECT_EQ(db->PartListLength(record), 1);
    EXPECT_EQ(db->FreePartNodes(), FEPlayerCarDB::kPartNodes - 1);
    // Another flag bit or another value is another part; the value keeps 14 bits.
    EXPECT_TRUE(db->AddPart(record, 0x1234, 17, true));
    EXPECT_TRUE(db->AddPart(record, 0x1234, 18, false));
    // Bit 14 is cut off, which leaves 17 again. That part is already listed, so the length stays
    // at 3.
    EXPECT_TRUE(db->AddPart(record, 0x1234, 17 | 0x4000, false));
    EXPECT_EQ(db->PartListLength(record), 3);
    // The result is not a position: 0 means found with bit 1 of the node's flags clear, 1 found
    // with it set, and -1 not found.
    EXPECT_EQ(db->FindPart(record, 0x1234, 18, false), 0);
    EXPECT_EQ(db->FindPart(record, 0x9999, 18, false), -1);
    // The head is still the first part added, 17 without the flag, so new nodes go behind it.
    // Setting its bit 1 turns its answer to 1 and drops it from the price: of 17, 17 and 18, one
    // 17 and the 18 remain.
    db->parts[record.partListHead].flags |= 2;
    EXPECT_EQ(db->FindPart(record, 0x1234, 17, false), 1);
    // Priced without the nodes whose bit 1 is set.
    const int price = db->PartListPrice(record, [](int32_t, uint16_t value) { return static_cast<int>(value); });
    EXPECT_EQ(price, 17 + 18);
    db->FreePartList(record);
    EXPECT_EQ(record.partListHead, FEPartNode::kEnd);
    EXPECT_EQ(db->FreePartNodes(), FEPlayerCarDB::kPartNodes);
}

TEST(CarDb, FullPoolRefusesAPart)
{
    auto db = CarDbFresh();
    FECustomizationRecord& record = *db->GetCustomization(0);
    for (FEPartNode& node : db->parts)
        node.key = 1; // every node in use elsewhere
    EXPECT_FALSE(db->AddPart(record, 5, 1, false));
    // A refused part must leave the list as it was, here still empty.
    EXPECT_EQ(record.partListHead, FEPartNode::kEnd);
}

TEST(CarDb, LoadRefusesOtherSizesAndWalksStayBounded)
{
    auto db = CarDbFresh();
    // The handle differs from the record's index, so the lookups below must match on the stored
    // handle.
    db->cars[0].handle = 9;
    db->cars[0].customizationIndex = 4;
    // Planted so that the zero read back after loading proves the field was cleared on the way.
    db->customizations[4].data.presetName = 0xDEADBEEF;
    FECustomizationRecord& record = db->customizations[4];
    ASSERT_TRUE(db->AddPart(record, 7, 1, false));
    ASSERT_TRUE(db->AddPart(record, 8, 1, false));
    std::vector<uint8_t> block(FEPlayerCarDB::kSize);
    db->Save(block.data());
    auto loaded = CarDbFresh();
    EXPECT_FALSE(loaded->Load(block.data(), block.size() - 1));
    EXPECT_FALSE(loaded->Load(block.data(), block.size() + 1));
    // The refused loads must not have touched the target: the saved car is not there yet.
    EXPECT_EQ(loaded->GetCarRecord(9), nullptr);
    ASSERT_TRUE(loaded->Load(block.data(), block.size()));
    ASSERT_NE(loaded->GetCarRecord(9), nullptr);
    EXPECT_EQ(loaded->customizations[4].data.presetName, 0u); // never a pointer in the block
    EXPECT_EQ(loaded->PartListLength(loaded->customizations[4]), 2);
    // A damaged block: an index past the records and a list that loops on itself.
    FEPlayerCarDB* image = reinterpret_cast<FEPlayerCarDB*>(block.data());
    // The size is still right, so Load accepts the damaged block. The bad values stay in the
    // records, and the methods that use them have to check: 200 is past the last customization, so
    // that lookup gives null.
    image->cars[0].customizationIndex = 200;
    image->parts[image->customizations[4].partListHead].next = image->customizations[4].partListHead;
    ASSERT_TRUE(loaded->Load(block.data(), block.size()));
    EXPECT_EQ(loaded->GetCarCustomization(*loaded->GetCarRecord(9)), nullptr);
    // The looping walk stops after as many steps as the pool has nodes, since no sound list can be
    // longer.
    EXPECT_EQ(loaded->PartListLength(loaded->customizations[4]), FEPlayerCarDB::kPartNodes);
    EXPECT_EQ(loaded->FindPart(loaded->customizations[4], 99, 1, false), -1);
    EXPECT_TRUE(loaded->AddPart(loaded->customizations[4], 7, 1, false)); // found, nothing added
    // Node indices beyond the pool end a list.
    loaded->customizations[5].partListHead = 9600;
    EXPECT_EQ(loaded->PartListLength(loaded->customizations[5]), 0);
}

TEST(CarDb, LookupsByKeyNeedTheirFlags)
{
    auto db = CarDbFresh();
    FECarRecord& car = db->cars[2];
    car.handle = 2;
    car.frontEndKey = 0x10;
    car.vehicleKey = 0x20;
    car.presetKey = 0x30;
    // A class bit alone is enough for the front-end key lookup, but not for the two lookups by
    // vehicle and preset key.
    car.flags = 0x10000;
    EXPECT_EQ(db->FindCarByFrontEndKey(0x10), &car);
    EXPECT_EQ(db->FindCarByKey(0x20), nullptr);
    EXPECT_EQ(db->FindCarByKeyFlags(0x30), nullptr);
    car.flags |= FECarRecord::kFlagLookup | FECarRecord::kFlagStockKind1;
    EXPECT_EQ(db->FindCarByKey(0x20), &car);
    EXPECT_EQ(db->FindCarByKeyFlags(0x30), &car);
    // A mask must share a bit with the flags in its upper half and in its lower half. 0xF0001
    // meets 0x10000 and 1; 0xF0000 has no lower bits and 0x0FFFF no upper ones, so both fail.
    EXPECT_TRUE(FEPlayerCarDB::IsClass(car.flags, 0xF0001));
    EXPECT_FALSE(FEPlayerCarDB::IsClass(car.flags, 0xF0000));
    EXPECT_FALSE(FEPlayerCarDB::IsClass(car.flags, 0x0FFFF));
    // The two flags added above supply the low bits 1 and 8; bit 2 is not set, so the next mask
    // counts nothing.
    EXPECT_EQ(db->CountCarsOfMask(0xF0008), 1);
    EXPECT_EQ(db->CountCarsOfMask(0xF0002), 0);
}

TEST(CarDb, BuildFillsTheGarageAndTakesTheReferenceChecksumOnce)
{
    // The build stores its checksum only while word 12010 is zero, so a value left by an earlier
    // test would break the comparison below.
    DALManager::Get().Reset();
    DALManager::Get().Init();
    CarDbSource source;
    source.stock = {CarDbCar(0x100 | 0, 0xA0, 0), CarDbCar(0x000 | 1, 0xA1, 1)};
    source.presets = {CarDbCar(0x102, 0xB0, 0, 500)};
    source.career = {CarDbCar(0x101, 0xC0)};
    Seam<IFECarSource>::Install(&source);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Build();
    // The source is a local object, so it must not stay installed. The second build further down
    // therefore runs without one.
    Seam<IFECarSource>::Install(nullptr);

    EXPECT_FALSE(db->IsBusy());
    // The stock cars fill the table from its end, keeping their recomputed flags (class of their
    // front-end type, selectable or not) under their stock kind.
    const int32_t last = FEPlayerCarDB::kCarRecords - 1;
    ASSERT_NE(db->GetCarRecord(last), nullptr);
    EXPECT_EQ(db->GetCarRecord(last) - db->cars, last);
    EXPECT_EQ(db->GetCarRecord(last)->vehicleKey, 0xA0u);
    // 0xF0000 already covers the class bits 0x10000 and 0x20000, so the stock cars differ here by
    // kind and by the lookup or not-selectable flag. The career car below shows its class bit
    // alone.
    EXPECT_EQ(db->GetCarRecord(last)->flags,
              0xF0000u | FECarRecord::kFlagStockKind0 | 0x10000u | FECarRecord::kFlagLookup);
    ASSERT_NE(db->GetCarRecord(last - 1), nullptr);
    EXPECT_EQ(db->GetCarRecord(last - 1)->vehicleKey, 0xA1u);
    EXPECT_EQ(db->GetCarRecord(last - 1)->flags,
              0xF0000u | FECarRecord::kFlagStockKind1 | 0x20000u | FECarRecord::kFlagNotSelectable);
    // The preset ride takes the first record under its own handle, the career car the next.
    ASSERT_NE(db->GetCarRecord(500), nullptr);
    EXPECT_EQ(db->GetCarRecord(500) - db->cars, 0);
    EXPECT_EQ(db->GetCarRecord(500)->flags, 0xF0000u | FECarRecord::kFlagStockKind0);
    // The career car's flags are recomputed: class of type 1, selectable.
    FECarRecord* career = db->GetCarRecord(1);
    ASSERT_NE(career, nullptr);
    EXPECT_EQ(career->flags, (0x10000u << 1) | FECarRecord::kFlagLookup);
    // A career car starts without a customization record, marked by kNoIndex rather than 0, which
    // is a valid index.
    EXPECT_EQ(career->customizationIndex, FEPlayerCarDB::kNoIndex);
    EXPECT_EQ(db->totals.word40, -1);
    EXPECT_EQ(db->GetCarRecord(2), nullptr);
    EXPECT_EQ(db->GetCarRecord(4), nullptr);

    int32_t word = 0;
    ASSERT_TRUE(DALManager::Get().GetInt(12010, &word));
    const uint32_t reference = static_cast<uint32_t>(word);
    EXPECT_NE(reference, 0u);
    // Taken with the busy byte set, as the build stores it before clearing that byte.
    db->busy = 1;
    EXPECT_EQ(reference, db->ComputeChecksum());
    db->busy = 0;
    // A second build leaves a non-zero word alone.
    db->cars[100].handle = 100;
    // Building starts the table over, so the car put in record 100 by hand is gone afterwards,
    // while the stored checksum stays.
    db->Build();
    ASSERT_TRUE(DALManager::Get().GetInt(12010, &word));
    EXPECT_EQ(static_cast<uint32_t>(word), reference);
    EXPECT_EQ(db->GetCarRecord(100), nullptr);
    DALManager::Get().Reset();
}

TEST(CarDb, BuildStopsAt180Cars)
{
    CarDbSource source;
    // More cars than the limit but fewer than the table's 330 records, so the stop at 180 can't
    // come from running out of room.
    for (uint32_t i = 0; i < 200; ++i)
        source.stock.push_back(CarDbCar(0x100, 0x1000 + i));
    Seam<IFECarSource>::Install(&source);
    auto db = std::make_unique<FEPlayerCarDB>();
    db->Build();
    Seam<IFECarSource>::Install(nullptr);
    int used = 0;
    for (const FECarRecord& car : db->cars)
        used += car.InUse() ? 1 : 0;
    EXPECT_EQ(used, 180);
}
