// Finding parts: the slot's group and search list, part keys and upgrade levels, resuming after a
// part, kit part names and the lookups that go through a car's attributes.
#include "demo/DemoCarPlates.h"
#include "demo/DemoCars.h"
#include "game/core/UCrc32.h"
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using cardatatest::H;

// Looks parts up in packs that are built in memory, loaded through a CarDataStream and then
// searched by the static CarPartDatabase. A slot is turned into a group, and the records of the
// searched car types are compared by group, part key and upgrade level; a search that goes on
// needs the part found before it. Kit parts take another way: the recorded collections supply the
// pieces of a name, and the hash of that name is the part key to look for. As the database is
// shared state, the tests that load a pack reset it before and after.
constexpr int kLookupBodySlot = 8;     // BODY, group 8
constexpr int kLookupSpoilerSlot = 91; // SPOILER

// Gives each test empty part and preset databases, with recorded collections behind the seam. The
// seam holds the address of data, so data is declared first and is destroyed last.
class CarPartLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CarPartDatabase::Reset();
        CarPresets::Reset();
        InitCarSlotNameKeys();
    }
    void TearDown() override
    {
        CarPartDatabase::Reset();
        CarPresets::Reset();
    }
    cardatatest::RecordedCollections data;
    cardatatest::ScopedSeam<ICarPartCollections> seam{&data};
};

TEST(CarPartGroups, SlotsMapToTheirGroupsByNameAndByTheTable)
{
    struct Row {
        int slot;
        const char* group;
    };
    // Several slots can share a group: 10 and 11 both give BRAKE, 41 gives BODY just as 8 does,
    // and 111 and 113 both give TIRE.
    const Row rows[] = {{8, "BODY"},          {10, "BRAKE"},        {11, "BRAKE"},     {12, "BRAKEROTOR"},
                        {40, "TRUNK"},        {41, "BODY"},         {44, "DOOR_LEFT"}, {49, "FENDER_FRONT_RIGHT"},
                        {79, "PLATES"},       {85, "SEAT"},         {86, "SEAT"},      {95, "WHEEL"},
                        {96, "WHEEL_REAR"},   {111, "TIRE"},        {113, "TIRE"},     {114, "VECTORVINYL"},
                        {69, "EXHAUST_TIPS_CENTER"}};
    for (const Row& r : rows)
        EXPECT_STREQ(GetCarPartGroupName(GetCarPartGroup(r.slot)), r.group) << r.slot;
    // A group number is not a slot number. Slot 10 happens to be group 10, but 95 gives 82 and 111
    // gives 98, and the kit test below stores its part under group 16 for slot 18. Parts are
    // stored by group and asked for by slot, so mixing the two finds the wrong part or none.
    EXPECT_EQ(GetCarPartGroup(10), 10);
    EXPECT_EQ(GetCarPartGroup(95), 82);
    EXPECT_EQ(GetCarPartGroup(111), 98);
    // Slot 114 above still has a group; 115 and -1 have none and give -1 rather than an index that
    // could be used.
    EXPECT_EQ(GetCarPartGroup(115), -1);
    EXPECT_EQ(GetCarPartGroup(-1), -1);
    EXPECT_EQ(GetCarPartGroupName(101), nullptr);
    // This is a plain TEST without the fixture's SetUp, so the name keys are prepared here, before
    // GetCarPartGroupKey reads one.
    InitCarSlotNameKeys();
    EXPECT_EQ(GetCarPartGroupKey(8), UCrc32::HashString("BODY"));
    // The attribute name can differ from the group name: slot 114 is vinyl_vector here but
    // VECTORVINYL as a group, while slot 8 has the same text for both.
    EXPECT_STREQ(GetCarSlotAttributeName(87), "side_mirror_left");
    EXPECT_STREQ(GetCarSlotAttributeName(114), "vinyl_vector");
    EXPECT_STREQ(GetCarSlotAttributeName(8), "BODY");
    EXPECT_EQ(GetCarSlotAttributeName(115), nullptr);
}

TEST_F(CarPartLookupTest, FindPartMatchesGroupKeyAndLevelInSearchOrder)
{
    cardatatest::LookupPack p({"CARX", "CARY"});
    // CARX gets body parts at levels 0 and 2, and none at level 1. The spoiler between them shows
    // that an index within a slot skips parts of other groups: CARX_BODY_B is the third record of
    // the pack but has index 1 in the body slot.
    p.Part(0, 8, 0, "CARX_BODY_A");
    p.Part(0, GetCarPartGroup(kLookupSpoilerSlot), 0, "CARX_SPOILER");
    p.Part(0, 8, 2, "CARX_BODY_B");
    p.Part(1, 8, 0, "CARY_BODY");
    // The spoiler slot of CARX searches CARY first, then CARX itself.
    nrtools::SlotOverrideSpec o;
    // Only entries 3 and 5 are filled, so the zero entries must be passed over. The order of the
    // keys decides, not that of the pack, where CARX's spoiler comes before CARY's.
    o.nameKey = H("CARX");
    o.slot = kLookupSpoilerSlot;
    o.keys.fill(0);
    o.keys[3] = H("CARY");
    o.keys[5] = H("CARX");
    p.Part(1, GetCarPartGroup(kLookupSpoilerSlot), 0, "CARY_SPOILER");
    cardatatest::CarDataStream stream(p.Bytes({o}));
    const uint32_t carX = H("CARX");

    // Key 0 and level -1 match anything, so the first body record wins. With level 2 the search
    // passes over CARX_BODY_A, which has level 0, and returns CARX_BODY_B.
    const CarPart* any = CarPartDatabase::FindPart("test", carX, kLookupBodySlot, 0, nullptr, -1);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->partKey, H("CARX_BODY_A"));
    EXPECT_EQ(any->valid, 1);
    EXPECT_EQ(any->upgradeLevel, 0);
    const CarPart* levelled = CarPartDatabase::FindPart("test", carX, kLookupBodySlot, 0, nullptr, 2);
    ASSERT_NE(levelled, nullptr);
    EXPECT_EQ(levelled->partKey, H("CARX_BODY_B"));
    // Key and level must both match: CARX_BODY_B exists, but at level 2, so level 1 finds nothing.
    EXPECT_EQ(CarPartDatabase::FindPart("test", carX, kLookupBodySlot, H("CARX_BODY_B"), nullptr, 1), nullptr);
    EXPECT_EQ(CarPartDatabase::FindPart("test", carX, kLookupBodySlot, H("CARY_BODY"), nullptr, -1), nullptr)
        << "the body slot searches CARX only";
    const CarPart* spoiler = CarPartDatabase::FindPart("test", carX, kLookupSpoilerSlot, 0, nullptr, -1);
    ASSERT_NE(spoiler, nullptr);
    EXPECT_EQ(spoiler->partKey, H("CARY_SPOILER")) << "the override searches CARY first";

    // Successive results walk the list, then end.
    std::vector<uint32_t> walked;
    CarPart previous;
    // FindPart starts the walk and FindPartFrom goes on from the copy in previous, which the body
    // fills before the loop's step reads it. The limit of 10 ends the loop if a search keeps
    // returning the same part.
    for (const CarPart* f = CarPartDatabase::FindPart("test", carX, kLookupSpoilerSlot, 0, nullptr, -1);
         f != nullptr && walked.size() < 10; f = CarPartDatabase::FindPartFrom("test", &previous, carX, kLookupSpoilerSlot, 0, -1)) {
        walked.push_back(f->partKey);
        previous = *f;
    }
    EXPECT_EQ(walked, (std::vector<uint32_t>{H("CARY_SPOILER"), H("CARX_SPOILER")}));
    // The count starts from the recorded slot list and not from the pack, so it is 0 although the
    // walk has just found two parts.
    EXPECT_EQ(CarPartDatabase::GetNumCarPartsNew(carX, kLookupSpoilerSlot, 0, -1), 0) << "no list for the slot";
    EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(carX, kLookupBodySlot, H("CARX_BODY_B")), 1);
    EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(carX, kLookupBodySlot, H("NOPE")), -1);
    EXPECT_EQ(CarPartDatabase::FindPart("test", carX, 115, 0, nullptr, -1), nullptr);
    EXPECT_EQ(CarPartDatabase::FindPart("test", carX, -1, 0, nullptr, -1), nullptr);
}

// Keyed look-ups over a pack whose keys repeat across cars, groups and levels (and within one car
// and group): each answer is the first record in index order that matches, and the successive
// results of a key walk every matching record in index order, as a plain walk over the records
// finds them.
TEST_F(CarPartLookupTest, KeyedLookupsAgreeWithAPlainWalkOverTheRecords)
{
    const std::vector<std::string> cars = {"CARA", "CARB", "CARC"};
    // The three slots belong to three different groups. Comparing slots in the plain walk
    // therefore gives the same matches as the database's comparison of groups.
    const int slots[] = {kLookupBodySlot, kLookupSpoilerSlot, 95};
    struct Record {
        int car;
        int slot;
        int level;
        uint32_t key;
    };
    std::mt19937 rng(4242);
    cardatatest::LookupPack keyed(cars);
    std::vector<Record> records;
    // There are 3 * 3 * 40 = 360 combinations of car, slot and key, so 900 records put about 2.5
    // on each and repeated keys are common.
    for (int i = 0; i < 900; ++i) {
        // Braces evaluate their items from left to right, so the four draws have a fixed order and
        // the seed gives the same records on each run.
        const Record r{int(rng() % 3), slots[rng() % 3], int(rng() % 4), H("KEY" + std::to_string(rng() % 40))};
        // Group and level share one word, with the level in the low byte: body group 8 at level 2
        // gives 8 << 8 | 2 = 0x802.
        const uint16_t list = keyed.pack.AddAttributeList(
            {{CarPartKeys::PartIdUpgradeGroup(), uint32_t(GetCarPartGroup(r.slot)) << 8 | uint32_t(r.level)}});
        // The part index rises by one with each record, in step with records. That is why a
        // position in records can be compared with partIndex below.
        keyed.pack.AddPart({1, uint8_t(r.car), list, 0, uint16_t(keyed.partIndex++), 0, r.key});
        records.push_back(r);
    }
    cardatatest::CarDataStream stream(keyed.Bytes());
    int found = 0;
    for (int q = 0; q < 3000; ++q) {
        const int car = int(rng() % 3);
        const int slot = slots[rng() % 3];
        const uint32_t key = H("KEY" + std::to_string(rng() % 44)); // a few keys no record has
        // The range is -1 to 3, where -1 asks for any level.
        const int level = int(rng() % 5) - 1;
        std::vector<int> want;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].car == car && records[i].slot == slot && records[i].key == key &&
                (level == -1 || records[i].level == level))
                want.push_back(int(i));
        const CarPart* f = CarPartDatabase::FindPart("test", H(cars[size_t(car)]), slot, key, nullptr, level);
        if (want.empty()) {
            EXPECT_EQ(f, nullptr) << "query " << q;
            continue;
        }
        ASSERT_NE(f, nullptr) << "query " << q;
        EXPECT_EQ(f->partIndex, want[0]) << "query " << q;
        ++found;
        // Only queries for any level are walked to their end; for a fixed level the first match is
        // all that is compared.
        if (level != -1)
            continue;
        std::vector<int> walked;
        CarPart previous;
        // The bound is <= and not <, so one result too many is still stored and makes the two
        // lists differ, while a search that never ends is stopped.
        for (; f != nullptr && walked.size() <= want.size(); f = CarPartDatabase::FindPartFrom("test", &previous, H(cars[size_t(car)]), slot, key, -1)) {
            walked.push_back(f->partIndex);
            previous = *f;
        }
        EXPECT_EQ(walked, want) << "query " << q;
    }
    // Keeps the test from passing on empty answers alone: over a third of the 3000 queries must
    // have found a part.
    EXPECT_GT(found, 1000);
}

TEST_F(CarPartLookupTest, AfterAPartOfACarTypeNotSearchedThereIsNone)
{
    cardatatest::LookupPack p({"CARX", "CARY"});
    p.Part(0, 8, 0, "CARX_BODY");
    p.Part(1, 8, 0, "CARY_BODY");
    cardatatest::CarDataStream stream(p.Bytes());
    const CarPart* y = CarPartDatabase::FindPart("test", H("CARY"), kLookupBodySlot, 0, nullptr, -1);
    ASSERT_NE(y, nullptr);
    // The body slot of CARX searches CARX only, so a part of CARY gives no place to go on from.
    // The answer is none, not a fresh start at CARX_BODY.
    const CarPart after = *y;
    EXPECT_EQ(CarPartDatabase::FindPart("test", H("CARX"), kLookupBodySlot, 0, &after, -1), nullptr);
    CarPart stranger = after;
    // Car type and key are still those of a real part; the index alone is wrong, and that is
    // enough to end the search.
    stranger.partIndex = 77; // in no pack
    EXPECT_EQ(CarPartDatabase::FindPart("test", H("CARY"), kLookupBodySlot, 0, &stranger, -1), nullptr);
}

TEST_F(CarPartLookupTest, VinylIndexComesFromTheSortedVinylTable)
{
    // Each row is a key and one more word, so six words are 3 rows and the count passed is in
    // rows. Key 20 is found at row 1, not at word 2.
    const uint32_t rows[] = {10, 0, 20, 0, 30, 0};
    CarPartDatabase::SetVinylTable(rows, 3);
    // Slot 114 is answered from this table without a pack: none is loaded here, and the car type
    // is 0.
    EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(0, 114, 20), 1);
    EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(0, 114, 30), 2);
    EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(0, 114, 25), -1);
    // The count stays 3 while the table is null, so the null has to be noticed before any row is
    // read.
    CarPartDatabase::SetVinylTable(nullptr, 3);
    EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(0, 114, 20), -1);
}

TEST_F(CarPartLookupTest, KitPartNamesCarryTheKitLettersAndNumber)
{
    cardatatest::LookupPack p({"CARX"});
    cardatatest::CarDataStream stream(p.Bytes());
    CarPartCollectionRecord plain;
    plain.suffixName = "BUMPER_FRONT";
    plain.defaultKit = 3;
    // Each variant starts from a copy, so only the fields set after it explain its result. With
    // hasKit, kitKind 1 turns KIT into KITW. With kind 1, baseName takes the place of the car's
    // name and is also hashed for the key, unless group is set, as it is for wheel.
    CarPartCollectionRecord wide = plain;
    wide.hasKit = true;
    wide.kitKind = 1;
    CarPartCollectionRecord shared = plain;
    shared.kind = 1;
    shared.baseName = "SHARED_SET";
    shared.hasKit = true;
    CarPartCollectionRecord wheel = plain;
    wheel.kind = 1;
    wheel.baseName = "WHEEL";
    wheel.group = "RIM_GROUP";
    data.parts = {{1, plain}, {2, wide}, {3, shared}, {4, wheel}};
    struct Case {
        uint32_t collection;
        int kit;
        const char* name;
        uint32_t key;
        bool hasKit;
    };
    // The kit is written with at least two digits, so 1 becomes 01 and 11 stays 11. A kit of -1
    // falls back on defaultKit, here 3. A name is built whether or not the record has hasKit; the
    // flag is only passed on to the caller.
    const Case cases[] = {
        {1, 5, "CARX_KIT05_BUMPER_FRONT", H("CARX"), false},
        {1, -1, "CARX_KIT03_BUMPER_FRONT", H("CARX"), false},
        {2, 1, "CARX_KITW01_BUMPER_FRONT", H("CARX"), true},
        {3, 11, "SHARED_SET_KIT11_BUMPER_FRONT", H("SHARED_SET"), true},
        {4, 0, "WHEEL_KIT00_BUMPER_FRONT", H("RIM_GROUP"), false},
    };
    for (const Case& c : cases) {
        char name[64];
        uint32_t key = 0;
        // Starts as true so that the cases expecting false fail if the call leaves it unwritten.
        bool hasKit = true;
        ASSERT_TRUE(CarPartDatabase::BuildKitPartName(c.collection, H("CARX"), c.kit, name, sizeof name, &key, &hasKit));
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(hasKit, c.hasKit) << c.name;
    }
    // Collection 9 is not recorded, so the call fails, and on that path it gets by without a
    // buffer or outputs.
    EXPECT_FALSE(CarPartDatabase::BuildKitPartName(9, H("CARX"), 0, nullptr, 0, nullptr, nullptr));
    // A long suffix stays inside the caller's buffer.
    data.parts[5].suffixName = "A_SUFFIX_FAR_LONGER_THAN_THE_SIXTY_FOUR_BYTES_THE_NAME_BUFFER_HOLDS_FOR_IT";
    char small[64];
    // With the buffer full of 'x', strlen can give 63 only if the call put a zero in the last
    // byte: 63 characters of the cut name, then the terminator.
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(CarPartDatabase::BuildKitPartName(5, H("CARX"), 0, small, sizeof small, nullptr, nullptr));
    EXPECT_EQ(std::strlen(small), 63u);
}

TEST_F(CarPartLookupTest, GetPartResolvesKitPartsThroughTheDatabase)
{
    cardatatest::LookupPack p({"CARX"});
    // The record is stored at level 0 under group 16, and GetPart asks for it by slot 18. The key
    // it must build is the hash of car name, kit 2 and suffix.
    p.Part(0, 16, 0, "CARX_KIT02_BUMPER_FRONT"); // BUMPER_FRONT is group 16
    cardatatest::CarDataStream stream(p.Bytes());
    CarPartCollectionRecord kit;
    kit.suffixName = "BUMPER_FRONT";
    kit.hasKit = true;
    CarPartCollectionRecord none;
    data.parts = {{0x100, kit}, {0x200, none}};
    CarPart out;
    ASSERT_TRUE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x100, 2, 18));
    EXPECT_EQ(out.partKey, H("CARX_KIT02_BUMPER_FRONT"));
    // The level is the kit that was asked for, not the level 0 the record was stored with.
    EXPECT_EQ(out.upgradeLevel, 2);
    EXPECT_EQ(out.collectionKey, 0x100u);
    EXPECT_EQ(out.valid, 1);
    EXPECT_FALSE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x100, 3, 18)) << "no KIT03 part";
    // The same out was filled by the call before, so a failure has to clear valid or the old part
    // would still look usable.
    EXPECT_EQ(out.valid, 0);
    ASSERT_TRUE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x200, 4, 18));
    EXPECT_EQ(out.partKey, 0u) << "no kit reference: no part record";
    EXPECT_EQ(out.collectionKey, 0x200u);
    // A kit collection that names no slot text takes the slot's name.
    CarPartCollectionRecord unnamed;
    unnamed.hasKit = true;
    unnamed.suffixName = "";
    data.parts[0x400] = unnamed;
    ASSERT_TRUE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x400, 2, 18));
    EXPECT_EQ(out.partKey, H("CARX_KIT02_BUMPER_FRONT"));
    // An empty suffix takes the slot's name, so slot 19 builds another key than slot 18, and the
    // pack has no part under it.
    EXPECT_FALSE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x400, 2, 19)) << "no such part in that slot";
    data.parts.erase(0x400);
    // Collection and kit are the ones that worked with slot 18, so the slot of -1 alone causes
    // this failure. In the next call the slot is good but collection 0x300 is not recorded.
    EXPECT_FALSE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x100, 2, -1));
    EXPECT_FALSE(CarPartDatabase::GetPart(&out, "test", H("CARX"), 0x300, 2, 18));

    // The slot's list: the first non-null collection, then the one after a given one.
    data.slotLists[{H("CARX"), "BUMPER_FRONT"}] = {0, 0x100, 0x200};
    // Zero as the last argument asks for the start of the list, and zero as a result means there
    // is no more. A slot without a list gives the same 0 as the end of one.
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(H("CARX"), 18, 0), 0x100u);
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(H("CARX"), 18, 0x100), 0x200u);
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(H("CARX"), 18, 0x200), 0u);
    EXPECT_EQ(CarPartDatabase::GetSlotCollection(H("CARX"), 19, 0), 0u);
    ASSERT_TRUE(CarPartDatabase::GetPartByCollection(&out, "test", H("CARX"), 18, 2, nullptr));
    EXPECT_EQ(out.collectionKey, 0x100u);
    // A copy is needed because the next call writes to out while it reads the part to go on from.
    const CarPart current = out;
    ASSERT_TRUE(CarPartDatabase::GetPartByCollection(&out, "test", H("CARX"), 18, 2, &current));
    EXPECT_EQ(out.collectionKey, 0x200u);
    // The count is the length of the list with its null entry: 0, 0x100 and 0x200 make 3, although
    // GetSlotCollection hands out only two of them.
    EXPECT_EQ(CarPartDatabase::GetNumCarPartsNew(H("CARX"), 18, 0, -1), 3);
    data.parts[0x100].kind = 3;
    data.slotLists[{H("CARX"), "BUMPER_FRONT"}] = {0x100};
    EXPECT_EQ(CarPartDatabase::GetNumCarPartsNew(H("CARX"), 18, 0, -1), 1) << "kind 3 counts the database's parts";
    // A part the lookup finds carries the slot's collection.
    EXPECT_EQ(CarPartDatabase::FindPart("test", H("CARX"), 18, 0, nullptr, -1)->collectionKey, 0x100u);
}

TEST_F(CarPartLookupTest, PaintabilityKeepabilityAndTheSkinImage)
{
    cardatatest::LookupPack p({"PAV_ZEN_F_06"});
    p.Part(0, 18, 0, "PAV_ZEN_F_06_KIT00_BUMPER_FRONT");
    p.Part(0, 18, 0, "PAV_ZEN_F_06_KIT01_BUMPER_FRONT", {{H("KITNOTPAINT01"), 1}});
    p.Part(0, 18, 0, "PAV_ZEN_F_06_KIT02_BUMPER_FRONT");
    cardatatest::CarDataStream stream(p.Bytes());
    // These are copies, so levels and collection keys can be changed without altering the loaded
    // records.
    CarPart fixed = *CarPartDatabase::GetPart(0);
    CarPart flagged = *CarPartDatabase::GetPart(1);
    CarPart plain = *CarPartDatabase::GetPart(2);
    // The first part has no paint attribute and is refused for its key alone. For the second the
    // level picks the attribute name: at level 0 it looks for KITNOTPAINT00 and finds nothing, at
    // level 1 for KITNOTPAINT01, which it has.
    EXPECT_TRUE(fixed.IsNotPaintable());
    EXPECT_FALSE(flagged.IsNotPaintable()) << "KITNOTPAINT00 is absent, the key is not fixed";
    flagged.upgradeLevel = 1;
    EXPECT_TRUE(flagged.IsNotPaintable());
    EXPECT_FALSE(plain.IsNotPaintable());

    CarPartCollectionRecord kind2;
    kind2.kind = 2;
    data.parts = {{0x50, kind2}};
    plain.collectionKey = 0x50;
    // The kind is read from the recorded collection on each call, so changing the record from 2 to
    // 1 turns the answer while plain stays the same.
    EXPECT_FALSE(plain.IsKind1());
    data.parts[0x50].kind = 1;
    EXPECT_TRUE(plain.IsKind1());
    uint32_t key = 0;
    uint16_t index = 0;
    EXPECT_TRUE(plain.GetCollectionName(&key, &index));
    EXPECT_EQ(key, 0x50u);
    EXPECT_EQ(index, 2);

    // The image: the file layout with the collection key and the upgrade level, nothing else.
    const auto image = plain.Image();
    CarPart copy = plain;
    EXPECT_EQ(copy.Image(), image);
    // Wider values are stored low byte first. Bytes 4 to 7 hold the collection key, so 0x50
    // becomes 50 00 00 00, and the last four bytes hold the part key.
    const uint8_t expected[16] = {1, 0, uint8_t(plain.attributeList), uint8_t(plain.attributeList >> 8),
                                  0x50, 0, 0, 0, 0, 0, 0, 0,
                                  uint8_t(plain.partKey), uint8_t(plain.partKey >> 8), uint8_t(plain.partKey >> 16),
                                  uint8_t(plain.partKey >> 24)};
    EXPECT_EQ(std::memcmp(image.data(), expected, 16), 0);
    // Each pass changes one field of a fresh copy, so a field left out of the image is reported by
    // its number. Flipping a bit of partKey is certain to give a different value, whatever the
    // hash was.
    for (int field = 0; field < 5; ++field) {
        CarPart changed = plain;
        switch (field) {
        case 0: changed.collectionKey = 0x51; break;
        case 1: changed.upgradeLevel = 3; break;
        case 2: changed.materialOptions = 1; break;
        case 3: changed.partKey ^= 1; break;
        case 4: changed.carType = 1; break;
        }
        EXPECT_NE(changed.Image(), image) << field;
    }
}

TEST_F(CarPartLookupTest, MalformedIndicesInPartsGiveNothing)
{
    nrtools::CarPartPackWriter pack;
    pack.SetCarTypeKeys({H("CARX")});
    // The list is shared by parts A and C. The word 8 << 8 puts both in the body group at level 0,
    // so C can fail only for its car type and A only for its model table.
    const uint16_t list = pack.AddAttributeList({{CarPartKeys::ModelTableOffset(), 9}, {CarPartKeys::PartIdUpgradeGroup(), 8 << 8}});
    pack.AddPart({1, 0, list, 0, 0, 0, H("A")});
    pack.AddPart({1, 7, 0x7000, 0, 1, 0, H("B")}); // a car type and a list past their tables
    pack.AddPart({1, 7, list, 0, 2, 0, H("C")});      // a car type past the key table, in BODY's group
    nrtools::ChunkWriter w;
    pack.Write(w);
    cardatatest::CarDataStream stream(w.Take());
    const CarPart* a = CarPartDatabase::GetPart(0);
    const CarPart* b = CarPartDatabase::GetPart(1);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetModelNameHash(0, 0, 0), 0u) << "model table 9 is not loaded";
    // The key table has a single entry and B asks for number 7. The getters answer with 0 or null
    // instead of reading past a table.
    EXPECT_EQ(b->GetCarTypeKey(), 0u);
    EXPECT_EQ(b->FindAttribute(0), nullptr);
    EXPECT_EQ(b->GetModelNameHash(0, 0, 0), 0u);
    // The bad model table does not keep A from being found by its key. B has neither a car type
    // key nor a readable group, so no search for CARX can match it.
    EXPECT_NE(CarPartDatabase::FindPart("test", H("CARX"), kLookupBodySlot, H("A"), nullptr, -1), nullptr);
    EXPECT_EQ(CarPartDatabase::FindPart("test", H("CARX"), kLookupBodySlot, H("B"), nullptr, -1), nullptr);
    const CarPart c = *CarPartDatabase::GetPart(2);
    EXPECT_EQ(CarPartDatabase::FindPart("test", H("CARX"), kLookupBodySlot, 0, &c, -1), nullptr)
        << "resuming after a part whose car type has no key";
}

} // namespace

namespace {

TEST(CarPartLookupDemo, EveryDemoCarFindsItsBodyInTheBodySlot)
{
    CarPartDatabase::Reset();
    nrtools::ChunkWriter w;
    nrtools::WriteDemoCarPartDatabase(w);
    {
        // The stream has a block of its own and is destroyed before the last Reset.
        cardatatest::CarDataStream stream(w.Take());
        for (const nrtools::DemoCarType& car : nrtools::DemoCarTypes()) {
            // Keyed as kit 0's body part; its own name is "<car>_BODY".
            const std::string key = std::string(car.name) + "_KIT00_BODY";
            const CarPart* found = CarPartDatabase::FindPart("demo", H(car.name), 8, H(key), nullptr, -1);
            ASSERT_NE(found, nullptr) << car.name;
            EXPECT_EQ(found->GetPartNameHash(), H(std::string(car.name) + "_BODY"));
            // The index counts within one car and slot, so each car's body is number 0 wherever it
            // stands in the pack.
            EXPECT_EQ(CarPartDatabase::FindPartIndexInSlot(H(car.name), 8, H(key)), 0);
        }
    }
    CarPartDatabase::Reset();
}

// The demo's pack lists its part records by car type, so the database bisects to a car type's
// parts; a search by slot alone (no part key) then finds each car's own plate, the part of its
// type that comes first in the plates' group.
TEST(CarPartLookupDemo, TheDemoPackIsSortedByCarTypeAndEachCarFindsItsOwnPlate)
{
    CarPartDatabase::Reset();
    nrtools::ChunkWriter w;
    nrtools::WriteDemoCarPartDatabase(w);
    {
        cardatatest::CarDataStream stream(w.Take());
        // With exactly one pack loaded, a sorted count of 1 can only mean this pack.
        ASSERT_EQ(CarPartDatabase::PackCount(), 1u);
        EXPECT_EQ(CarPartDatabase::SortedPackCount(), 1u);
        const int plates = FindCarSlotByName(nrtools::kDemoPlateSlotName);
        // Stops here if the name is unknown; a negative slot has no group and would make each car
        // below fail for a misleading reason.
        ASSERT_GE(plates, 0);
        for (const nrtools::DemoCarType& car : nrtools::DemoCarTypes()) {
            const CarPart* found = CarPartDatabase::FindPart("demo", H(car.name), plates, 0, nullptr, -1);
            ASSERT_NE(found, nullptr) << car.name;
            EXPECT_EQ(found->partKey, H(std::string(car.name) + "_KIT00_LICENSE_PLATE")) << car.name;
            // Going on after the plate must find nothing, which shows that the car has a single
            // part in that slot.
            const CarPart first = *found;
            EXPECT_EQ(CarPartDatabase::FindPart("demo", H(car.name), plates, 0, &first, -1), nullptr) << car.name;
        }
    }
    CarPartDatabase::Reset();
}

} // namespace
