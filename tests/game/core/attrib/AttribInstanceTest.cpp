// Instances, references, accessors and run-time (dynamic) collections.
#include "game/core/attrib/Instance.h"
#include "game/core/attrib/Vault.h"
#include "tests/game/core/attrib/AttribTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace Attrib;
using attribtest::Def;
using attribtest::Key;

namespace {

// Checks how instances and references share counted collections, when an instance may change data,
// and what it reads from a parent or class. Each test starts from a "car" class and one
// vault-backed collection, "base", which tests reach through mBase or by key. Modify gives an
// instance a dynamic copy that accepts additions, while "base" itself stays static. Many
// expectations are exact reference counts, so handles have to be bound, copied and dropped in the
// order written. TearDown ends by checking that only the fixture still holds the vault.
class AttribInstanceTest : public attribtest::AttribFixture {
protected:
    void SetUp() override
    {
        AttribFixture::SetUp();
        mDb = MakeDatabase();
        // "mass" and "gears" sit in the layout at offsets 0 and 8, so a collection has them
        // without an Add. "speed", "name", "rival" and "parts" exist in a collection only once a
        // node has been added for them.
        mCar = MakeClass("car",
                         attribtest::Sorted({Def("mass", "float", 0, 4, 0x02), Def("gears", "int32_t", 8, 4, 0x03, 6),
                                             Def("speed", "int32_t", 0, 4, 0x00), Def("name", "Big", 0, 24, 0x00),
                                             Def("rival", "Attrib::RefSpec", 0, 12, 0x20),
                                             Def("parts", "int32_t", 0, 4, 0x01)}),
                         60);
        // "base" comes from a vault (so instances of it are static): "speed" 250 inline, a
        // layout with "mass" 1500 and an empty "gears" array of capacity 6.
        mVault = NewObject<Vault>("Attrib::Vault");
        // This reference belongs to the fixture and outlives mBase, which lets TearDown still read
        // the vault's count after everything else is gone.
        mVault->AddRef();
        const float mass = 1500.0f;
        std::memcpy(mLayout, &mass, 4);
        // The header goes to offset 8, where the definition of "gears" places it. mAlloc repeats
        // the definition's capacity of 6 and mSize is the four bytes of an int32_t; the count is
        // left untouched, so the array reads as length 0.
        Array gears;
        gears.mAlloc = 6;
        gears.mSize = 4;
        std::memcpy(mLayout + 8, &gears, sizeof(gears));
        mBase = Collection::CreateFromVault(mCar, Key("base"), 0, 4, 0, mLayout, mVault, nullptr);
        // "speed" has no place in the layout and needs a node; kNodeInline means that 250 is the
        // value itself, not a pointer to it.
        ASSERT_TRUE(mBase->AddNode(Key("speed"), mDb->GetTypeIndex(Key("int32_t")), 250, kNodeInline, true));
        mBase->PrepareBoundValues();
    }
    void TearDown() override
    {
        // The collection made from the vault goes first, then whatever the test left behind. Only
        // then does a count of 1 show that nothing else holds the vault.
        mBase->Release();
        DropEverything();
        EXPECT_EQ(mVault->GetRefCount(), 1u);
        mVault->Release();
        AttribFixture::TearDown();
    }
    static void SetInt(Collection* c, const char* attribute, int32_t value)
    {
        // A failed ASSERT in this helper leaves only the helper: the test is marked failed but its
        // caller carries on.
        if (!c->Contains(Key(attribute))) {
            ASSERT_TRUE(c->Add(Key(attribute), 1));
        }
        std::memcpy(c->GetAttributePointer(Key(attribute), 0), &value, 4);
    }
    static int32_t ReadInt(const Instance& i, const char* attribute)
    {
        const Attribute a = i.Get(Key(attribute));
        // -1 is what callers get when the attribute has no value, so a test value of -1 could not
        // be told from an absent one.
        int32_t v = -1;
        if (a.GetValue())
            std::memcpy(&v, a.GetValue(), 4);
        return v;
    }
    // No Add is needed first, because "mass" is part of the layout.
    static void SetMass(Collection* c, float mass) { std::memcpy(c->GetAttributePointer(Key("mass"), 0), &mass, 4); }

    Database* mDb = nullptr;
    Class* mCar = nullptr;
    Collection* mBase = nullptr;
    Vault* mVault = nullptr;
    // 64 bytes cover the class's 60-byte layout, and the zero fill gives the bytes that SetUp does
    // not write a known value.
    alignas(16) uint8_t mLayout[64] = {};
};

TEST_F(AttribInstanceTest, InstancesHoldAReferenceAndCacheTheLayout)
{
    EXPECT_EQ(mBase->GetRefCount(), 1u);
    {
        Instance a(mBase, nullptr);
        EXPECT_EQ(mBase->GetRefCount(), 2u);
        EXPECT_EQ(a.GetLayout(), mBase->GetLayout());
        EXPECT_FALSE(a.IsDynamic()); // bound to vault data
        Instance b(a);
        Instance c;
        c = b;
        // Four holders: the fixture, a, b and c. Construction, copy and assignment each took one
        // reference.
        EXPECT_EQ(mBase->GetRefCount(), 4u);
        EXPECT_EQ(c.GetCollectionKey(), Key("base"));
        EXPECT_EQ(c.GetClassKey(), Key("car"));
        EXPECT_EQ(c.GetParentKey(), 0u);
        // Binding to null gives c's reference back at once. Lookups on the unbound instance then
        // yield zero keys, an invalid attribute and null pointers.
        c.SetCollection(nullptr);
        EXPECT_EQ(mBase->GetRefCount(), 3u);
        EXPECT_EQ(c.GetCollectionKey(), 0u);
        EXPECT_FALSE(c.Get(Key("speed")).IsValid());
        EXPECT_EQ(c.GetAttributePointer(Key("speed"), 0), nullptr);
        EXPECT_FALSE(c.Contains(Key("speed")));
    }
    EXPECT_EQ(mBase->GetRefCount(), 1u);
}

TEST_F(AttribInstanceTest, ModifyCopiesOnWriteOnceAndReadsThroughToTheOriginal)
{
    // Occupies the key "stock" so that the first Modify below is refused. It is made before the
    // collections are counted, so that count includes it.
    Collection* stock = Collection::CreateDynamic(mCar, mBase, Key("stock"), 0);
    const uint32_t before = mCar->GetNumCollections();

    Instance tuned(FindCollection(Key("car"), Key("base")), nullptr);
    tuned.SetOwner(&tuned);
    // A refused Modify leaves the instance bound to "base".
    EXPECT_FALSE(tuned.Modify(Key("car"), Key("stock"), 2)); // the class has that key
    EXPECT_EQ(tuned.GetCollectionKey(), Key("base"));
    ASSERT_TRUE(tuned.Modify(Key("car"), Key("mine"), 2));
    EXPECT_EQ(mCar->GetNumCollections(), before + 1);
    EXPECT_TRUE(tuned.Modify(Key("car"), Key("another"), 2)); // already dynamic: nothing made
    EXPECT_EQ(mCar->GetNumCollections(), before + 1);
    EXPECT_EQ(tuned.GetCollectionKey(), Key("mine"));
    EXPECT_EQ(tuned.GetParentKey(), Key("base"));

    // Values not held by the copy come from the collection it was made from.
    EXPECT_EQ(ReadInt(tuned, "speed"), 250);
    // The copy gets its own "speed" before the write, so 320 lands there and "base" keeps 250, as
    // the second instance confirms.
    ASSERT_TRUE(tuned.Add(Key("speed"), 1));
    int32_t fast = 320;
    std::memcpy(tuned.GetAttributePointer(Key("speed"), 0), &fast, 4);
    EXPECT_EQ(ReadInt(tuned, "speed"), 320);
    EXPECT_EQ(mBase->GetAttributePointer(Key("speed"), 0) != nullptr, true);
    Instance check(mBase, nullptr);
    EXPECT_EQ(ReadInt(check, "speed"), 250);
    // The layout was copied from the parent.
    float mass;
    std::memcpy(&mass, tuned.Get(Key("mass")).GetValue(), 4);
    EXPECT_EQ(mass, 1500.0f);

    // Unmodify binds the instance to the parent again and returns the collection it left. That
    // pointer is good for reading the key here, but not after CollectGarbage, which removes
    // "mine".
    Collection* released = tuned.Unmodify();
    EXPECT_EQ(released->GetKey(), Key("mine"));
    EXPECT_EQ(tuned.GetCollectionKey(), Key("base"));
    EXPECT_FALSE(tuned.IsDynamic());
    mDb->CollectGarbage();
    EXPECT_EQ(FindCollection(Key("car"), Key("mine")), nullptr);
    EXPECT_FALSE(tuned.Add(Key("parts"), 1)); // static again
    stock->Release();
}

TEST_F(AttribInstanceTest, OnlyDynamicInstancesAcceptChanges)
{
    Instance plain(mBase, nullptr);
    EXPECT_FALSE(plain.IsDynamic());
    EXPECT_EQ(plain.Unmodify(), nullptr);
    EXPECT_FALSE(plain.Add(Key("parts"), 2));
    // A length of 1 is well within the capacity of 6, so the refusal comes from the array being
    // vault data, not from its size.
    EXPECT_FALSE(plain.Get(Key("gears")).SetLength(1)); // vault arrays are not resized
    EXPECT_FALSE(plain.Get(Key("speed")).IsDynamic());
    Instance none;
    EXPECT_FALSE(none.Add(Key("parts"), 2));
    EXPECT_FALSE(none.CopyFrom(plain));
    EXPECT_EQ(none.Unmodify(), nullptr);
    EXPECT_EQ(none.MakeUniqueKey("x"), 0u);
}

TEST_F(AttribInstanceTest, ReferencesResolveLazilyAndRetryAfterAFailure)
{
    RefSpec none(Key("car"), 0);
    EXPECT_EQ(none.GetCollection(), nullptr);
    // Neither class nor collection exists yet. The failure leaves the cache empty, which is what
    // allows the later call to look again.
    RefSpec later(Key("truck"), Key("hauler"));
    EXPECT_EQ(later.GetCollection(), nullptr);
    EXPECT_EQ(later.GetCached(), nullptr);
    Class* truck = MakeClass("truck", {}, 0);
    Collection* hauler = Collection::CreateDynamic(truck, nullptr, Key("hauler"), 0);
    EXPECT_EQ(later.GetCollection(), hauler); // retried
    // One reference from creation and one held by the cache of the resolved RefSpec. Copying a
    // resolved RefSpec adds another, as the next counts show.
    EXPECT_EQ(hauler->GetRefCount(), 2u);
    {
        RefSpec copy(later);
        EXPECT_EQ(hauler->GetRefCount(), 3u);
        RefSpec assigned;
        assigned = copy;
        EXPECT_EQ(hauler->GetRefCount(), 4u);
        assigned = none; // releases the old cache
        EXPECT_EQ(hauler->GetRefCount(), 3u);
    }
    EXPECT_EQ(hauler->GetRefCount(), 2u);
    RefSpec fallback(Key("truck"), Key("missing"));
    EXPECT_EQ(fallback.GetCollectionWithDefault(), nullptr);
    Collection* def = Collection::CreateDynamic(truck, nullptr, kDefaultCollectionKey, 0);
    EXPECT_EQ(fallback.GetCollectionWithDefault(), def);
    Instance viaRef(later, nullptr);
    EXPECT_EQ(viaRef.GetCollection(), hauler);
    viaRef.SetRefSpec(RefSpec(Key("truck"), 0));
    EXPECT_EQ(viaRef.GetCollection(), nullptr);
    viaRef.SetRefSpecWithDefault(RefSpec(Key("truck"), Key("nope")));
    EXPECT_EQ(viaRef.GetCollection(), def);
    // The instance and both references let go first, so the creation references released below are
    // the last ones this test holds.
    viaRef.SetCollection(nullptr);
    fallback.Clean();
    later.Clean();
    hauler->Release();
    def->Release();
}

TEST_F(AttribInstanceTest, AttributesReportLengthsAndElementPointers)
{
    Instance i(mBase, nullptr);
    ASSERT_TRUE(i.Modify(Key("car"), Key("mine"), 0));
    ASSERT_TRUE(i.Add(Key("parts"), 3));
    // Validity, length and elements are separate facts: "gears" is valid with length 0 and no
    // element 0, while a scalar such as "speed" has length 1 and no element 1.
    struct Case {
        const char* name;
        bool valid;
        uint32_t length;
        bool element0;
        bool element1;
    } cases[] = {{"speed", true, 1, true, false},
                 {"parts", true, 3, true, true},
                 {"gears", true, 0, false, false},
                 {"absent", false, 0, false, false}};
    for (const Case& c : cases) {
        const Attribute a = i.Get(Key(c.name));
        EXPECT_EQ(a.IsValid(), c.valid) << c.name;
        EXPECT_EQ(a.GetKey(), c.valid ? Key(c.name) : 0u) << c.name;
        EXPECT_EQ(a.GetLength(), c.length) << c.name;
        EXPECT_EQ(a.GetElementPointer(0) != nullptr, c.element0) << c.name;
        EXPECT_EQ(a.GetElementPointer(1) != nullptr, c.element1) << c.name;
    }
    const Attribute speed = i.Get(Key("speed"));
    EXPECT_EQ(speed.GetElementPointer(0), speed.GetValue());
    EXPECT_EQ(speed.GetType(), Key("int32_t"));
    EXPECT_FALSE(speed.IsDynamic()); // read through from the vault collection
    // Only an attribute fetched after this Add refers to the instance's own value; the one fetched
    // above came from "base".
    ASSERT_TRUE(i.Add(Key("speed"), 1));
    EXPECT_TRUE(i.Get(Key("speed")).IsDynamic());

    // Owned arrays grow; layout arrays keep the capacity of their definition.
    Attribute parts = i.Get(Key("parts"));
    EXPECT_TRUE(parts.SetLength(40));
    // Fetching the attribute again shows that the new length is stored in the collection, not just
    // in the handle that set it.
    EXPECT_EQ(i.Get(Key("parts")).GetLength(), 40u);
    Attribute gears = i.Get(Key("gears"));
    // This instance has a dynamic copy, so its layout array may be resized up to 6. The refused 7
    // leaves the length at 6.
    EXPECT_TRUE(gears.SetLength(6));
    EXPECT_FALSE(gears.SetLength(7));
    EXPECT_EQ(i.Get(Key("gears")).GetLength(), 6u);
    EXPECT_FALSE(speed.GetTypeDesc().HasHandler());
}

TEST_F(AttribInstanceTest, IterationVisitsOwnKeysThenTheClassDefaults)
{
    Instance i(mBase, nullptr);
    ASSERT_TRUE(i.Modify(Key("car"), Key("mine"), 0));
    ASSERT_TRUE(i.Add(Key("speed"), 1));
    ASSERT_TRUE(i.Add(Key("parts"), 1));
    // A multiset keeps repeats, so a key visited twice, such as "speed" from both the copy and its
    // parent, would fail the comparison.
    std::multiset<uint32_t> seen;
    std::vector<uint32_t> order;
    AttributeIterator it = i.IterateAttributes();
    // The iterator already stands on its first attribute, and key 0 means there is none. Hence the
    // test before a do-while: calling Next first would skip an entry.
    if (it.GetKey()) {
        do {
            seen.insert(it.GetKey());
            order.push_back(it.GetKey());
        } while (it.Next());
    }
    EXPECT_EQ(seen, (std::multiset<uint32_t>{Key("speed"), Key("parts"), Key("mass"), Key("gears")}));
    // Own keys first.
    std::set<uint32_t> own(order.begin(), order.begin() + 2);
    // Compared as a set because the order among the two own keys does not matter, only that they
    // precede "mass" and "gears".
    EXPECT_EQ(own, (std::set<uint32_t>{Key("speed"), Key("parts")}));
    Instance none;
    EXPECT_EQ(none.IterateAttributes().GetKey(), 0u);
}

TEST_F(AttribInstanceTest, CopyFromTakesTheSourcesOwnAndLayoutValuesAndParent)
{
    Collection* other = Collection::CreateDynamic(mCar, mBase, Key("other"), 4);
    SetInt(other, "speed", 99);
    ASSERT_TRUE(other->Add(Key("parts"), 2));
    int32_t part = 7;
    std::memcpy(other->GetAttributePointer(Key("parts"), 1), &part, 4);
    ASSERT_TRUE(other->Add(Key("name"), 1));
    // 23 characters and the terminating zero fill the 24 bytes of "Big" exactly, so a copy that
    // stops short shows up.
    std::memcpy(other->GetAttributePointer(Key("name"), 0), "twenty-three characters", 24);
    SetMass(other, 900.0f);
    Instance source(other, nullptr);
    // From here the source instance keeps the collection alive.
    other->Release();

    Instance target(mBase, nullptr);
    ASSERT_TRUE(target.Modify(Key("car"), Key("target"), 0));
    // Present only in the target, so its absence after CopyFrom shows that old values are dropped
    // rather than merged.
    ASSERT_TRUE(target.Add(Key("rival"), 1));
    ASSERT_TRUE(target.CopyFrom(source));
    EXPECT_FALSE(target.Contains(Key("rival")));
    EXPECT_EQ(ReadInt(target, "speed"), 99);
    EXPECT_EQ(target.Get(Key("parts")).GetLength(), 2u);
    EXPECT_EQ(*static_cast<int32_t*>(target.GetAttributePointer(Key("parts"), 1)), 7);
    EXPECT_EQ(std::memcmp(target.GetAttributePointer(Key("name"), 0), "twenty-three characters", 24), 0);
    float mass;
    std::memcpy(&mass, target.Get(Key("mass")).GetValue(), 4);
    // The target's layout began with 1500 from "base"; 900 can only have come from the source.
    EXPECT_EQ(mass, 900.0f);
    EXPECT_EQ(target.GetParentKey(), Key("base"));
    target.SetParent(0);
    EXPECT_EQ(target.GetParentKey(), 0u);
    target.SetParent(Key("base"));
    EXPECT_EQ(target.GetParentKey(), Key("base"));
}

TEST_F(AttribInstanceTest, GeneratedAccessorsReadZerosWithoutALayout)
{
    EXPECT_EQ(Gen::car::kClassKey, Key("car"));
    Gen::car unbound;
    for (uint32_t at = 0; at < Gen::car::kLayoutSize; at += 4)
        EXPECT_EQ(unbound.Field<uint32_t>(at), 0u) << at;
    Gen::car bound(Key("base"), nullptr);
    EXPECT_EQ(bound.Field<float>(0), 1500.0f);
    Gen::car missing(Key("nothing"), nullptr);
    EXPECT_EQ(missing.GetCollection(), nullptr);
    // Offset 56 is the last four-byte word of the 60-byte layout.
    EXPECT_EQ(missing.Field<uint32_t>(56), 0u);
    // A class without layout gives default data too.
    Class* bare = MakeClass("bare", {}, 0);
    Collection* lone = Collection::CreateDynamic(bare, nullptr, Key("lone"), 0);
    // The reference does resolve, so the zeros come from the class's layout size of 0, not from a
    // failed lookup.
    Gen::RefAccessor40 viaRef(RefSpec(Key("bare"), Key("lone")), nullptr);
    EXPECT_EQ(viaRef.GetCollection(), lone);
    EXPECT_EQ(viaRef.Field<uint32_t>(36), 0u);
    viaRef.SetCollection(nullptr);
    lone->Release();
}

} // namespace

TEST_F(AttribInstanceTest, ShrinkingAnArrayDestroysTheDroppedElementsAndGrowingStartsAfresh)
{
    // An array of references that hold the collection they resolved: dropping elements must
    // release them, and elements brought back must not resurrect the old references.
    MakeClass("team", {Def("members", "Attrib::RefSpec", 0, 12, 0x21)}, 0);
    Instance team(mBase, nullptr);
    ASSERT_TRUE(team.Modify(Key("car"), Key("team_car"), 0));
    Instance roster(Collection::CreateDynamic(mDb->GetClass(Key("team")), nullptr, Key("roster"), 1), nullptr);
    roster.GetCollection()->Release(); // the instance holds the only reference
    ASSERT_TRUE(roster.Add(Key("members"), 3));
    const uint32_t before = team.GetCollection()->GetRefCount();
    for (uint32_t i = 0; i < 3; ++i) {
        auto* ref = static_cast<RefSpec*>(roster.Get(Key("members")).GetElementPointer(i));
        ref->SetKeys(Key("car"), Key("team_car"));
        // GetCollection is what resolves the element and takes the reference; setting the keys
        // alone would not raise the count.
        ASSERT_EQ(ref->GetCollection(), team.GetCollection());
    }
    EXPECT_EQ(team.GetCollection()->GetRefCount(), before + 3);
    ASSERT_TRUE(roster.Get(Key("members")).SetLength(1));
    // Elements 1 and 2 gave their references back and element 0 keeps its own: before + 3 becomes
    // before + 1.
    EXPECT_EQ(team.GetCollection()->GetRefCount(), before + 1);
    ASSERT_TRUE(roster.Get(Key("members")).SetLength(3));
    for (uint32_t i = 1; i < 3; ++i) {
        const auto* ref = static_cast<const RefSpec*>(roster.Get(Key("members")).GetElementPointer(i));
        // A zero key and an empty cache show that the regrown elements were constructed anew, not
        // uncovered with their old contents.
        EXPECT_EQ(ref->GetCollectionKey(), 0u);
        EXPECT_EQ(ref->GetCached(), nullptr);
    }
    EXPECT_EQ(team.GetCollection()->GetRefCount(), before + 1);
}
