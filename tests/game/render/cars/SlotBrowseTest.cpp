// Browsing a car type's slot part lists in the attribute database: attribute iteration with
// inheritance, the part collection at a list position and the level count of a part.
#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Instance.h"
#include "game/render/cars/CarRenderData.h"
#include "game/render/cars/SlotPartBrowse.h"
#include "tests/game/render/cars/data/CarDataTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

constexpr uint32_t kBrowseListClass = 0x6001;
constexpr uint32_t kBrowsePartClass = 0x6002;
constexpr uint32_t kBrowseValueA = 0x7001, kBrowseValueB = 0x7002, kBrowseValueD = 0x7003;

// The key is made from the exact text, so SPOILER and spoiler name different attributes.
uint32_t BrowseKey(const char* name) { return Attrib::StringToKey(name); }

// The car CARX: its `car` collection refers to a list collection (whose parent holds the BODY
// list), and part collections carry their level range at layout bytes 12 and 16.
class SlotBrowseTest : public ::testing::Test {
protected:
    // The order matters: the allocator must be in place before the database takes memory, a class
    // must exist before its collections, and a parent before the child that names it.
    void SetUp() override
    {
        CarPartDatabase::Reset();
        InitCarSlotNameKeys();
        stream = std::make_unique<cardatatest::CarDataStream>(cardatatest::LookupPack({"CARX"}).Bytes());
        mPrevious = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"BrowseRef", 12}, {"BrowseInt", 4}};
        mDatabase = Attrib::Database::Create(16, types, 2);
        ASSERT_NE(mDatabase, nullptr);
        const uint32_t ref = BrowseKey("BrowseRef"), word = BrowseKey("BrowseInt");
        constexpr uint8_t kArray = Attrib::Definition::kArray;
        AddClass(Attrib::Gen::car::kClassKey, {}, 60);
        AddClass(kBrowseListClass,
                 {{BrowseKey("SPOILER"), ref, 0, 12, 16, kArray, 0}, {BrowseKey("BODY"), ref, 0, 12, 16, kArray, 0},
                  {BrowseKey("HOOD"), ref, 0, 12, 16, kArray, 0}, {BrowseKey("spoiler"), ref, 0, 12, 16, kArray, 0},
                  {kBrowseValueA, word, 0, 4, 0, 0, 0}, {kBrowseValueB, word, 0, 4, 0, 0, 0},
                  {kBrowseValueD, word, 0, 4, 0, 0, 0}},
                 8);
        AddClass(kBrowsePartClass, {}, 24);
        parent = AddCollection(kBrowseListClass, 0x8001, nullptr);
        lists = AddCollection(kBrowseListClass, 0x8002, parent);
        Attrib::Collection* car = AddCollection(Attrib::Gen::car::kClassKey, CarAttributesKey("CARX"), nullptr);
        // The car's layout holds its list reference at bytes 12 to 19, class key first and
        // collection key second. It names the child 0x8002, so a list added to the parent is
        // reached only through inheritance.
        const uint32_t refWords[2] = {kBrowseListClass, 0x8002};
        std::memcpy(static_cast<uint8_t*>(car->GetLayout()) + 12, refWords, sizeof refWords);
        // The three parts start with levels 0..0. The two calls below overwrite the range of the
        // first two, and 0x9003 keeps 0..0.
        for (uint32_t key : {0x9001u, 0x9002u, 0x9003u})
            Part(key, 0, 0);
        Part(0x9001, 2, 5);
        Part(0x9002, 1, 1);
    }
    void TearDown() override
    {
        // Collections go before their classes, with a garbage collection between. The old
        // allocator comes back only after the last collection, so that blocks from Allocate are
        // returned through Free.
        for (Attrib::Collection* c : mCollections)
            c->Release();
        mDatabase->CollectGarbage();
        for (Attrib::Class* c : mClasses)
            c->Release();
        mDatabase->MarkExportUnbound();
        mDatabase->CollectGarbage();
        Attrib::SetAllocator(mPrevious);
        stream.reset();
        CarPartDatabase::Reset();
    }
    void AddClass(uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        // Several keys are made from names, so the order the definitions are written in is not
        // their key order; this sorts them by ascending mKey.
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // The class setup gets a raw pointer to these definitions. Map nodes do not move when
        // other classes are added, so the pointer holds for the fixture's life as long as no class
        // key is added twice.
        std::vector<Attrib::Definition>& stored = mDefinitions[key] = std::move(defs);
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 16;
        s.definitions = stored.data();
        s.numDefinitions = uint16_t(stored.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(stored.size() + 1);
        Attrib::Class* cls = Attrib::Class::Create(s);
        ASSERT_NE(cls, nullptr);
        ASSERT_TRUE(mDatabase->AddClass(cls));
        mClasses.push_back(cls);
    }
    Attrib::Collection* AddCollection(uint32_t classKey, uint32_t key, Attrib::Collection* parentCollection)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(mDatabase->GetClass(classKey), parentCollection, key, 8);
        // EXPECT and not ASSERT, which would return without a value from a function that has to
        // give a pointer.
        EXPECT_NE(c, nullptr);
        mCollections.push_back(c);
        return c;
    }
    // A part collection (made on first use) with its level range.
    void Part(uint32_t key, uint32_t low, uint32_t high)
    {
        // Looking the key up first lets a second call change the range of an existing part. Levels
        // count both ends: 2 and 5 give 5 - 2 + 1 = 4.
        Attrib::Collection* c = Attrib::FindCollection(kBrowsePartClass, key);
        if (c == nullptr)
            c = AddCollection(kBrowsePartClass, key, nullptr);
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + 12, &low, 4);
        std::memcpy(static_cast<uint8_t*>(c->GetLayout()) + 16, &high, 4);
    }
    static void List(Attrib::Collection* c, const char* slotName, const std::vector<uint32_t>& parts)
    {
        const uint32_t key = BrowseKey(slotName);
        // Add must come first, since it makes the elements that the pointers below lead to. Each
        // element is three words: the part's class key, its collection key and 0.
        ASSERT_TRUE(c->Add(key, uint32_t(parts.size())));
        const Attrib::Instance in(c, nullptr);
        const Attrib::Attribute a = in.Get(key);
        for (size_t i = 0; i < parts.size(); ++i) {
            const uint32_t words[3] = {kBrowsePartClass, parts[i], 0};
            std::memcpy(a.GetElementPointer(uint32_t(i)), words, sizeof words);
        }
    }
    static void Value(Attrib::Collection* c, uint32_t key, int32_t v)
    {
        ASSERT_TRUE(c->Add(key, 1));
        const Attrib::Instance in(c, nullptr);
        std::memcpy(in.Get(key).GetElementPointer(0), &v, 4);
    }

    const uint32_t car = cardatatest::H("CARX");
    std::unique_ptr<cardatatest::CarDataStream> stream;
    cardatatest::RecordedCollections data;
    // Declared after data, whose address it takes: members are destroyed in reverse order, so the
    // seam ends before the object it was given.
    cardatatest::ScopedSeam<ICarPartCollections> seam{&data};
    Attrib::Collection* parent = nullptr;
    Attrib::Collection* lists = nullptr;

private:
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }
    Attrib::AllocatorHooks mPrevious;
    Attrib::Database* mDatabase = nullptr;
    std::map<uint32_t, std::vector<Attrib::Definition>> mDefinitions;
    std::vector<Attrib::Class*> mClasses;
    std::vector<Attrib::Collection*> mCollections;
};

TEST_F(SlotBrowseTest, AnOverriddenAttributeIsVisitedOnceWithTheChildsValue)
{
    Value(parent, kBrowseValueA, 1);
    Value(parent, kBrowseValueB, 2);
    Value(lists, kBrowseValueB, 20);
    Value(lists, kBrowseValueD, 4);
    std::map<uint32_t, int32_t> seen;
    int visits = 0;
    InheritedAttributeIterator it(lists);
    // The bound ends the loop even if the iterator never does. GetCollection gives the holder of
    // the current attribute, the parent for A and the child for B and D, so reading through it
    // tells 20 from the overridden 2.
    while (it.Next() && visits < 16) {
        ++visits;
        const Attrib::Instance holder(const_cast<Attrib::Collection*>(it.GetCollection()), nullptr);
        int32_t v = 0;
        std::memcpy(&v, holder.Get(it.GetKey()).GetElementPointer(0), 4);
        seen[it.GetKey()] = v;
    }
    // Counted apart from the map, which would hide a second visit to B: four values are stored
    // under three distinct keys.
    EXPECT_EQ(visits, 3);
    EXPECT_EQ(seen, (std::map<uint32_t, int32_t>{{kBrowseValueA, 1}, {kBrowseValueB, 20}, {kBrowseValueD, 4}}));
    EXPECT_FALSE(it.Next()) << "the iteration stays ended";
    InheritedAttributeIterator none(nullptr);
    EXPECT_FALSE(none.Next());
}

TEST_F(SlotBrowseTest, PositionsWithinTheListGiveTheirCollectionsAndTheLengthGivesZero)
{
    List(lists, "SPOILER", {0x9001, 0x9002});
    List(parent, "BODY", {0x9003});
    // This list holds a different part, so a match that ignored case could show 0x9003 for slot
    // 91.
    List(lists, "spoiler", {0x9003}); // names compare exactly
    // Slot 91 looks up SPOILER, slot 8 BODY and slot 78 HOOD, for which this test adds no list.
    EXPECT_EQ(GetSlotPartCollectionKey(car, 91, 0), 0x9001u);
    EXPECT_EQ(GetSlotPartCollectionKey(car, 91, 1), 0x9002u);
    EXPECT_EQ(GetSlotPartCollectionKey(car, 91, 2), 0u) << "a position equal to the length";
    EXPECT_EQ(GetSlotPartCollectionKey(car, 91, -1), 0u);
    EXPECT_EQ(GetSlotPartCollectionKey(car, 8, 0), 0x9003u) << "the parent's list";
    EXPECT_EQ(GetSlotPartLevelCount(car, 91, 0), 4) << "levels 2..5";
    EXPECT_EQ(GetSlotPartLevelCount(car, 91, 1), 1);
    EXPECT_EQ(GetSlotPartLevelCount(car, 91, 2), 0);
    // No list for the slot's name, a slot outside the table, an unknown car type.
    EXPECT_EQ(GetSlotPartCollectionKey(car, 78, 0), 0u);
    EXPECT_EQ(GetSlotPartLevelCount(car, 78, 0), 0);
    EXPECT_EQ(GetSlotPartCollectionKey(car, 115, 0), 0u);
    EXPECT_EQ(GetSlotPartCollectionKey(cardatatest::H("CARZ"), 91, 0), 0u);
    EXPECT_EQ(GetSlotPartLevelCount(cardatatest::H("CARZ"), 91, 0), 0);
}

TEST_F(SlotBrowseTest, AListWhoseFirstPartIsSearchedByTheDatabaseCountsOneLevelEverywhere)
{
    List(lists, "HOOD", {0x9002, 0x9001});
    CarPartCollectionRecord searched;
    searched.kind = 3;
    data.parts[0x9002] = searched;
    // Position 0 would give one level anyway, from the range 1..1. Position 1 holds 0x9001 with
    // levels 2..5 and would give 4, and position 7 lies past the end and would give 0; the first
    // part's record of kind 3 makes them 1 as well.
    for (int position : {0, 1, 7})
        EXPECT_EQ(GetSlotPartLevelCount(car, 78, position), 1) << position;
}

} // namespace
