// The database: classes and collections by key, inheritance, types, arrays, reference counts
// and the deferred destruction of garbage.
#include "game/core/attrib/Database.h"
#include "game/core/attrib/RefSpec.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace Attrib;
using attribtest::Def;
using attribtest::Key;

namespace {

// A class "vehicle" with a 32-byte layout: "mass" (float, offset 0), "wheels" (int32 array of
// at most 4, offset 8) in the layout; "speed", "name", "target" and "list" added at run time.
class AttribDatabaseTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        mDb = MakeDatabase();
        // The Def arguments run name, type, offset, size, flags and, for "wheels", the element
        // limit. Bit 0x02 is set on the two layout attributes and bit 0x01 on the two arrays, so
        // "wheels" has 0x03. An int32_t array has an 8-byte header, so "wheels" covers 8 + 4 * 4 =
        // 24 bytes from offset 8 and ends exactly at the 32-byte layout size. Raising its limit or
        // adding a layout attribute means raising that size too.
        mVehicle = MakeClass("vehicle",
                             attribtest::Sorted({Def("mass", "float", 0, 4, 0x02),
                                                 Def("wheels", "int32_t", 8, 4, 0x03, 4),
                                                 Def("speed", "int32_t", 0, 4, 0x00),
                                                 Def("name", "Big", 0, 24, 0x00),
                                                 Def("target", "Attrib::RefSpec", 0, 12, 0x20),
                                                 Def("list", "int32_t", 0, 4, 0x01)}),
                             32);
    }

    // The collection comes back with one reference, which the calling test owns and gives up with
    // Release.
    Collection* Make(const char* name, Collection* parent)
    {
        return Collection::CreateDynamic(mVehicle, parent, Key(name), 4);
    }
    // Add comes first because it gives the collection a value of its own. The pointer lookup also
    // searches parents, so without Add the write would land in an ancestor's value. A failed
    // ASSERT_TRUE leaves just this helper, and the calling test goes on.
    static void SetInt(Collection* c, const char* attribute, int32_t value)
    {
        ASSERT_TRUE(c->Add(Key(attribute), 1));
        std::memcpy(c->GetAttributePointer(Key(attribute), 0), &value, 4);
    }
    // Reads through inheritance: the value may come from the collection itself or from an
    // ancestor.
    static int32_t GetInt(const Collection* c, const char* attribute)
    {
        const void* p = c->GetAttributePointer(Key(attribute), 0);
        int32_t v = -1;
        // With no value anywhere in the chain the result stays -1, so tests should not store -1 as
        // a real value.
        if (p)
            std::memcpy(&v, p, 4);
        return v;
    }
    // Needs no Add, unlike SetInt: "mass" lives in the layout block that each collection gets at
    // creation, and Add refuses it.
    static void SetMass(Collection* c, float mass) { std::memcpy(c->GetAttributePointer(Key("mass"), 0), &mass, 4); }
    static float GetMass(const Collection* c)
    {
        float v;
        std::memcpy(&v, c->GetAttributePointer(Key("mass"), 0), 4);
        return v;
    }

    Database* mDb = nullptr;
    Class* mVehicle = nullptr;
};

TEST_F(AttribDatabaseTest, GrandparentsAnswerForMissingAttributesAndLayoutsStayOwn)
{
    Collection* grand = Make("grand", nullptr);
    Collection* parent = Make("parent", grand);
    Collection* child = Make("child", parent);
    // "speed" is set on the top collection alone, while all three get a different "mass", so each
    // later read shows which collection answered.
    SetInt(grand, "speed", 300);
    SetMass(grand, 1.0f);
    SetMass(parent, 2.0f);
    SetMass(child, 3.0f);

    const Collection* foundIn = nullptr;
    const Node* n = child->FindNode(Key("speed"), &foundIn);
    ASSERT_NE(n, nullptr);
    // The second result names the collection that holds the value, two levels up here, not the one
    // the search began with.
    EXPECT_EQ(foundIn, grand);
    EXPECT_EQ(GetInt(child, "speed"), 300);
    // The nearest ancestor wins: with 200 on the parent, the grandparent's 300 is hidden from the
    // child.
    SetInt(parent, "speed", 200);
    EXPECT_EQ(GetInt(child, "speed"), 200);

    // A layout attribute is reported with the starting collection and read from its block.
    n = child->FindNode(Key("mass"), &foundIn);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(foundIn, child);
    EXPECT_TRUE(n->IsLayout());
    EXPECT_EQ(GetMass(child), 3.0f);
    EXPECT_EQ(GetMass(parent), 2.0f);

    EXPECT_EQ(child->FindNode(Key("nothing"), &foundIn), nullptr);
    // Contains looks at the own table and the class defaults, never at parents.
    EXPECT_TRUE(child->Contains(Key("mass")));
    // The child reads 200 for "speed" and still does not contain it, so Contains cannot tell
    // whether a read will succeed.
    EXPECT_FALSE(child->Contains(Key("speed")));
    EXPECT_TRUE(parent->Contains(Key("speed")));

    // The static accessors accept a null collection and answer 0 or null, so callers may walk up
    // past the last parent without a check.
    EXPECT_EQ(Collection::GetKey(nullptr), 0u);
    EXPECT_EQ(Collection::GetParent(nullptr), nullptr);
    EXPECT_EQ(Collection::GetParent(child), parent);
    child->Release();
    parent->Release();
    grand->Release();
}

TEST_F(AttribDatabaseTest, CollectionsAreFoundByClassAndKeyWithTheDefaultFallback)
{
    EXPECT_EQ(kDefaultCollectionKey, Key("default"));
    Collection* other = Make("other", nullptr);
    // A second class shows that the fallback stays within one class: "bare" gets no "default",
    // even after "vehicle" has one.
    Class* bare = MakeClass("bare", {}, 0);
    Collection* lone = Collection::CreateDynamic(bare, nullptr, Key("lone"), 0);
    struct Case {
        const char* cls;
        const char* collection;
        Collection* plain;
        Collection* withDefault;
    };
    // Without a "default" collection the fallback finds nothing.
    const Case before[] = {{"vehicle", "other", other, other},
                           {"vehicle", "missing", nullptr, nullptr},
                           {"nosuchclass", "other", nullptr, nullptr},
                           {"bare", "lone", lone, lone}};
    for (const Case& c : before) {
        EXPECT_EQ(FindCollection(Key(c.cls), Key(c.collection)), c.plain) << c.cls << "/" << c.collection;
        EXPECT_EQ(FindCollectionWithDefault(Key(c.cls), Key(c.collection)), c.withDefault) << c.collection;
    }
    // From here a missing "vehicle" key gives this collection in the fallback lookup, while the
    // plain lookup still gives null. An unknown class gives null in both.
    Collection* def = Make("default", nullptr);
    const Case after[] = {{"vehicle", "missing", nullptr, def},
                          {"vehicle", "other", other, other},
                          {"nosuchclass", "missing", nullptr, nullptr},
                          {"bare", "missing", nullptr, nullptr}};
    for (const Case& c : after) {
        EXPECT_EQ(FindCollection(Key(c.cls), Key(c.collection)), c.plain) << c.cls << "/" << c.collection;
        EXPECT_EQ(FindCollectionWithDefault(Key(c.cls), Key(c.collection)), c.withDefault) << c.collection;
    }
    EXPECT_EQ(mDb->GetClass(Key("vehicle")), mVehicle);
    EXPECT_EQ(mDb->GetClass(Key("nosuchclass")), nullptr);
    def->Release();
    other->Release();
    lone->Release();
}

TEST_F(AttribDatabaseTest, TypeKeysOutsideTheTableGiveTheEmptyType)
{
    // The extra entry is the empty type at index 0, which stands in for every key that is not in
    // the table.
    EXPECT_EQ(mDb->GetNumTypes(), attribtest::TestTypes().size() + 1);
    struct Case {
        const char* name;
        uint32_t size;
        bool handler;
    } cases[] = {{"int32_t", 4, false}, {"Attrib::RefSpec", 12, true}, {"Big", 24, false}, {"unknown", 0, false}};
    for (const Case& c : cases) {
        const uint16_t index = mDb->GetTypeIndex(Key(c.name));
        const TypeDesc& t = mDb->GetTypeDesc(index);
        EXPECT_EQ(t.GetSize(), c.size) << c.name;
        EXPECT_EQ(t.HasHandler(), c.handler) << c.name;
        if (c.size)
            EXPECT_STREQ(t.name, c.name);
        else
            EXPECT_EQ(index, 0);
    }
    // The low byte 0x0C is 12, the size GetSize reports for this type. Size and flags share one
    // word, so the raw word must not be used as a size.
    EXPECT_EQ(mDb->GetTypeDesc(mDb->GetTypeIndex(Key("Attrib::RefSpec"))).sizeAndFlags, 0x0E00000Cu);
    EXPECT_EQ(mDb->GetTypeDesc(0).key, 0u);
    // The addresses are compared, so an index past the end must give the very same empty entry,
    // not a copy of it.
    EXPECT_EQ(&mDb->GetTypeDesc(9999), &mDb->GetTypeDesc(0));
}

TEST_F(AttribDatabaseTest, ArraysFillTheirBlockToTheNextMultipleOf64Bytes)
{
    // For three int32_t, 8 + 3 * 4 = 20 rounds up to 64, and (64 - 8) / 4 = 14 elements fit.
    // Fifteen need 68 bytes, which rounds to 128 and gives 30. Three "Big" need 16 + 72 = 88, also
    // 128, and 112 / 24 leaves room for 4 whole elements. A count of 0 still gets a 64-byte block
    // for its header. The unknown type has size 0 but gets 4-byte elements, hence 56 / 4 = 14.
    struct Case {
        const char* type;
        uint32_t count;
        uint32_t capacity;
        uint32_t header;
    } cases[] = {{"int32_t", 3, 14, 8},      {"int32_t", 0, 14, 8},    {"Attrib::Types::Vector4", 1, 3, 16},
                 {"Big", 3, 4, 16},          {"Attrib::RefSpec", 0, 4, 8}, {"int32_t", 14, 14, 8},
                 {"int32_t", 15, 30, 8},     {"unknown", 2, 14, 8}};
    for (const Case& c : cases) {
        Array* a = Array::Create(mDb->GetTypeIndex(Key(c.type)), c.count);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetCapacity(), c.capacity) << c.type << " x" << c.count;
        EXPECT_EQ(a->HeaderSize(), c.header) << c.type;
        EXPECT_EQ(a->GetCount(), c.count);
        // The capacity is the most elements that fit the wanted size rounded up to 64 bytes.
        const size_t rounded = (c.header + size_t(c.count) * a->mSize + 63) / 64 * 64;
        // Together the two checks pin the capacity: the block fits, and one more element would
        // not. For "Big" x3 that is 16 + 4 * 24 = 112 <= 128 and 112 + 24 = 136 > 128.
        EXPECT_LE(a->BlockSize(), rounded);
        EXPECT_GT(a->BlockSize() + a->mSize, rounded);
        EXPECT_FALSE(a->SetCount(c.capacity + 1));
        // A count equal to the capacity is allowed, one more is refused. Raising it here also
        // brings elements 0 and 1 into use for the cases created with fewer, which the stride
        // check below needs.
        EXPECT_TRUE(a->SetCount(c.capacity));
        EXPECT_EQ(a->GetElement(c.capacity), nullptr);
        EXPECT_EQ(static_cast<uint8_t*>(a->GetElement(1)) - static_cast<uint8_t*>(a->GetElement(0)), a->mSize);
        Array::Destroy(a, true);
    }
}

TEST_F(AttribDatabaseTest, ArrayElementsAreReachedBelowTheCountOnly)
{
    Collection* c = Make("c", nullptr);
    // For an array attribute the second argument of Add is the element count, so indexes 0 to 2
    // exist and 3 gives null.
    ASSERT_TRUE(c->Add(Key("list"), 3));
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_NE(c->GetAttributePointer(Key("list"), i), nullptr) << i;
    EXPECT_EQ(c->GetAttributePointer(Key("list"), 3), nullptr);
    // Layout array: capacity from the definition, count 0 in a fresh layout.
    EXPECT_EQ(c->GetAttributePointer(Key("wheels"), 0), nullptr);
    const Collection* in = nullptr;
    const Node* n = c->FindNode(Key("wheels"), &in);
    // The address is asked of the collection that FindNode reported, since that is the one whose
    // block holds the value.
    auto* wheels = static_cast<Array*>(in->GetValueAddress(n));
    EXPECT_EQ(wheels->GetCapacity(), 4u);
    EXPECT_EQ(wheels->mSize, 4u);
    // The count is the limit, not the capacity: index 0 gave null above although 4 elements fit,
    // and index 1 becomes reachable once the count is 2.
    EXPECT_TRUE(wheels->SetCount(2));
    EXPECT_NE(c->GetAttributePointer(Key("wheels"), 1), nullptr);
    // A scalar ignores the index.
    ASSERT_TRUE(c->Add(Key("speed"), 1));
    EXPECT_EQ(c->GetAttributePointer(Key("speed"), 5), c->GetAttributePointer(Key("speed"), 0));
    c->Release();
}

TEST_F(AttribDatabaseTest, GarbageIsListedOnceAndCollectedOnlyAtCountZero)
{
    Collection* c = Make("c", nullptr);
    EXPECT_EQ(c->GetRefCount(), 1u);
    c->Release();
    c->Release(); // already 0: stays 0, listed once
    EXPECT_EQ(c->GetRefCount(), 0u);
    EXPECT_EQ(mDb->GetNumGarbage(), 1u);
    // Taken again before the collection: it survives and leaves the list.
    c->AddRef();
    // The count is looked at again here, not just when the collection was listed, so a reference
    // taken in between saves it.
    mDb->CollectGarbage();
    EXPECT_EQ(mDb->GetNumGarbage(), 0u);
    EXPECT_EQ(FindCollection(Key("vehicle"), Key("c")), c);
    c->Release();
    // Having left the list, the collection can be listed again by a later drop to 0.
    EXPECT_EQ(mDb->GetNumGarbage(), 1u);
    EXPECT_EQ(FindCollection(Key("vehicle"), Key("c")), c); // destruction waits for the collection
    mDb->CollectGarbage();
    // The pointer c is dangling after the collection, so the check goes by key and does not touch
    // it.
    EXPECT_EQ(FindCollection(Key("vehicle"), Key("c")), nullptr);
}

TEST_F(AttribDatabaseTest, DestroyingAChildReleasesItsParentInTheSameCollection)
{
    Collection* grand = Make("grand", nullptr);
    Collection* parent = Make("parent", grand);
    Collection* child = Make("child", parent);
    // One reference belongs to the test and one to "parent", because a child holds its parent.
    EXPECT_EQ(grand->GetRefCount(), 2u);
    EXPECT_EQ(mVehicle->GetRefCount(), 4u); // its creation plus three collections
    // Both counts go from 2 to 1, not to 0, so the collection that follows finds nothing to
    // destroy.
    grand->Release();
    parent->Release();
    mDb->CollectGarbage();
    EXPECT_EQ(mVehicle->GetNumCollections(), 3u); // the child holds the chain
    child->Release();
    // Destroying the child takes "parent" from 1 to 0, and destroying that takes "grand" to 0.
    // Garbage that appears during the run is handled in the same call, which is why one call
    // empties the class.
    mDb->CollectGarbage();
    EXPECT_EQ(mVehicle->GetNumCollections(), 0u);
    // Each destroyed collection gave back its reference on the class, leaving the one from the
    // class's creation.
    EXPECT_EQ(mVehicle->GetRefCount(), 1u);
}

TEST_F(AttribDatabaseTest, CleaningDropsCachedReferences)
{
    Collection* target = Make("target", nullptr);
    Collection* holder = Make("holder", nullptr);
    ASSERT_TRUE(holder->Add(Key("target"), 1));
    auto* ref = static_cast<RefSpec*>(holder->GetAttributePointer(Key("target"), 0));
    ASSERT_NE(ref, nullptr);
    ref->SetKeys(Key("vehicle"), Key("target"));
    // The first call resolves the two keys and keeps the result together with a reference, which
    // takes the target from 1 to 2.
    EXPECT_EQ(ref->GetCollection(), target);
    EXPECT_EQ(target->GetRefCount(), 2u);
    // Clean gives up the kept pointer and its reference but leaves the keys, so the next
    // GetCollection can resolve again.
    holder->Clean();
    EXPECT_EQ(ref->GetCached(), nullptr);
    EXPECT_EQ(target->GetRefCount(), 1u);
    EXPECT_EQ(ref->GetCollectionKey(), Key("target"));
    // Resolved again, the cache is released when the holder is destroyed.
    EXPECT_EQ(ref->GetCollection(), target);
    holder->Release();
    // The RefSpec lies in the holder's storage, so ref must not be used after this call. The
    // target's count alone shows that the reference was returned.
    mDb->CollectGarbage();
    EXPECT_EQ(target->GetRefCount(), 1u);
    target->Release();
}

TEST_F(AttribDatabaseTest, DefinitionsAreSearchedByKey)
{
    const Definition* defs = mVehicle->GetDefinitions();
    const uint32_t n = mVehicle->GetNumDefinitions();
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(mVehicle->GetFirstDefinitionKey(), defs[0].mKey);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(mVehicle->GetDefinition(defs[i].mKey), &defs[i]);
        // The last definition answers 0, which ends a walk, so 0 cannot serve as a definition key.
        EXPECT_EQ(mVehicle->GetNextDefinitionKey(defs[i].mKey), i + 1 < n ? defs[i + 1].mKey : 0u);
    }
    EXPECT_EQ(mVehicle->GetDefinition(Key("nothing")), nullptr);
    // Only layout definitions with a default node are in the default table.
    EXPECT_EQ(mVehicle->GetDefaults().mNumEntries, 2u);
    EXPECT_EQ(mVehicle->GetDefaults().Find(Key("wheels"))->mFlags, kNodeInUse | kNodeLayout | kNodeArray);
}

TEST_F(AttribDatabaseTest, CollectionTablesCanBeWalkedResizedAndMovedToCallerStorage)
{
    std::vector<Collection*> made;
    const char* names[] = {"a", "b", "c", "d", "e", "f"};
    for (const char* n : names)
        made.push_back(Make(n, nullptr));
    std::set<uint32_t> seen;
    for (uint32_t k = mVehicle->GetFirstCollection(); k; k = mVehicle->GetNextCollection(k))
        seen.insert(k);
    // The set drops repeats, so six distinct keys mean that the walk met each collection and did
    // not return one twice in place of another.
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(mVehicle->GetNumCollections(), 6u);

    mVehicle->ReserveCollections(10);
    EXPECT_EQ(mVehicle->GetCollectionTable().GetNumSlots(), 16u);
    // Reserving 0 shrinks the table to its entries: six collections in six slots, with none free.
    mVehicle->ReserveCollections(0);
    EXPECT_EQ(mVehicle->GetCollectionTable().GetNumSlots(), 6u);

    // Room for nine entries gives nine slots, and the six collections must still be found after
    // the move. The caller owns this buffer and must keep it alive while the table uses it.
    std::vector<uint8_t> buffer(Class::GetCollectionEntrySize() * 9);
    mVehicle->SetCollectionStorage(buffer.data(), buffer.size());
    EXPECT_TRUE(mVehicle->GetCollectionTable().IsExternal());
    EXPECT_EQ(mVehicle->GetCollectionTable().GetNumSlots(), 9u);
    for (const char* n : names)
        EXPECT_NE(mVehicle->GetCollection(Key(n)), nullptr) << n;
    // Null storage makes the table go back to memory of its own. This has to happen before the
    // local buffer goes away at the end of the test.
    mVehicle->SetCollectionStorage(nullptr, Class::GetCollectionEntrySize() * 8);
    EXPECT_FALSE(mVehicle->GetCollectionTable().IsExternal());
    for (Collection* c : made)
        c->Release();
    mDb->CollectGarbage();
    mVehicle->ReserveCollections(0); // an empty table frees its storage
    EXPECT_EQ(mVehicle->GetCollectionTable().GetNumSlots(), 0u);
}

TEST_F(AttribDatabaseTest, TheClassTableGrowsAndKeepsEveryClass)
{
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back("class" + std::to_string(i));
    for (const std::string& n : names)
        MakeClass(n.c_str(), {}, 0);
    // The 40 classes made here plus "vehicle" from SetUp.
    EXPECT_EQ(mDb->GetNumClasses(), 41u);
    for (const std::string& n : names)
        EXPECT_NE(mDb->GetClass(Key(n.c_str())), nullptr) << n;
    uint32_t walked = 0;
    for (uint32_t k = mDb->GetFirstClass(); k; k = mDb->GetNextClass(k))
        ++walked;
    EXPECT_EQ(walked, 41u);
}

TEST_F(AttribDatabaseTest, RemovedAttributesFreeTheirValuesAndLayoutsFallBackToTheParent)
{
    Collection* parent = Make("parent", nullptr);
    SetMass(parent, 5.0f);
    Collection* child = Make("child", parent);
    EXPECT_EQ(GetMass(child), 5.0f); // copied at creation
    SetMass(child, 8.0f);
    ASSERT_TRUE(child->Add(Key("name"), 1));
    ASSERT_TRUE(child->Add(Key("list"), 20));
    SetInt(child, "speed", 3);
    // A 24-byte value, a 20-element array and a 4-byte scalar are removed in turn. FindOwnNode
    // skips the parents, so null means the child's own entry is gone.
    for (const char* n : {"name", "list", "speed"}) {
        EXPECT_TRUE(child->RemoveAttribute(Key(n))) << n;
        EXPECT_EQ(child->FindOwnNode(Key(n)), nullptr) << n;
    }
    EXPECT_TRUE(child->GetTable().CheckInvariants());
    // A layout attribute can be removed as well: the child's own 8 no longer answers and the read
    // gives the parent's 5.
    EXPECT_TRUE(child->RemoveAttribute(Key("mass")));
    EXPECT_EQ(GetMass(child), 5.0f);
    EXPECT_FALSE(child->RemoveAttribute(Key("nothing")));
    EXPECT_FALSE(child->Add(Key("nothing"), 1)); // no definition
    EXPECT_FALSE(child->Add(Key("mass"), 1));    // held by the class defaults
    child->Release();
    parent->Release();
}

TEST_F(AttribDatabaseTest, MemoryIsAccountedWithAHighWaterMark)
{
    EXPECT_EQ(AllocMemory(0, "none"), nullptr);
    FreeMemory(nullptr, 16);
    // The fixture has already allocated memory, so the checks work with differences from this
    // starting value.
    const int64_t before = GetTrackedMemory();
    void* a = AllocMemory(1000, "a");
    void* b = AllocMemory(500, "b");
    EXPECT_EQ(GetTrackedMemory(), before + 1500);
    EXPECT_GE(GetTrackedMemoryHighWater(), before + 1500);
    // The caller passes the size again, and it has to match the allocation, or the total would not
    // return to its starting value.
    FreeMemory(a, 1000);
    FreeMemory(b, 500);
    EXPECT_EQ(GetTrackedMemory(), before);
    // Freeing does not lower the high-water mark. The check uses "at least" because an earlier
    // peak may have been higher.
    EXPECT_GE(GetTrackedMemoryHighWater(), before + 1500);
    const auto* zeros = static_cast<const uint8_t*>(DefaultData(kDefaultDataSize));
    ASSERT_NE(zeros, nullptr);
    EXPECT_EQ(zeros[0] | zeros[kDefaultDataSize - 1], 0);
    EXPECT_EQ(DefaultData(kDefaultDataSize + 1), nullptr);
}

TEST_F(AttribDatabaseTest, UniqueKeysCountUpFromOneAndSkipTakenKeys)
{
    // The counter is shared by the whole run; this is the only test that draws from it.
    EXPECT_EQ(mDb->MakeUniqueKey(Key("vehicle"), "GRuntimeInstance"), Key("GRuntimeInstance_00000001"));
    // Takes the key for number 3 in advance: the next call still gives 2, and the one after it
    // passes over 3 and gives 4.
    Collection* taken = Make("GRuntimeInstance_00000003", nullptr);
    EXPECT_EQ(mDb->MakeUniqueKey(Key("vehicle"), "GRuntimeInstance"), Key("GRuntimeInstance_00000002"));
    EXPECT_EQ(mDb->MakeUniqueKey(Key("vehicle"), "GRuntimeInstance"), Key("GRuntimeInstance_00000004"));
    // A name too long for the 48-byte text is cut at 38 characters.
    const std::string longName(60, 'x');
    // 38 characters, the 9 of "_00000005" and the closing zero fill the 48 bytes exactly. The
    // counter goes on from 4 although the name is different, so it is not kept per name.
    EXPECT_EQ(mDb->MakeUniqueKey(Key("vehicle"), longName.c_str()),
              Key((std::string(38, 'x') + "_00000005").c_str()));
    taken->Release();
}

} // namespace
