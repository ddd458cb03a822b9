/*
 * Builds a small attribute database in memory, then checks which settings keys PhysicsSpecs reads
 * from an owner's references and which collection its accessors bind to. The fixture installs its
 * own allocation hooks, creates the database and two classes, and hands out collections whose
 * layouts the tests fill with raw reference words. Each test constructs the fixture first, because
 * the lookups need its database, and the destructor releases everything before it puts the
 * previous hooks back.
 */
#include "game/physics/BehaviorSpecs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <list>
#include <vector>

#include "game/core/attrib/AttribKey.h"
#include "game/core/attrib/AttribMemory.h"
#include "game/core/attrib/Database.h"
#include "game/core/attrib/Node.h"

namespace {

// An attribute database of two classes: an owner class whose layout holds a reference array
// (rigidbodyspecs, room for 4), a scalar reference (damagespecs) and nothing for car_tuning; and
// the rigidbodyspecs class with one float.
class SpecDatabase {
public:
    static constexpr uint32_t kOwnerClass = 0x0A11CE;
    // The four 12-byte array elements take 48 bytes, so 64 leaves 16 for what the array keeps
    // besides them. The scalar ends at 64 + 12 = 76, inside the 80-byte layout.
    static constexpr uint16_t kScalarOffset = 64;

    SpecDatabase()
    {
        // The hooks go in before the database is created, so that its blocks are allocated and
        // freed by the same pair.
        previous = Attrib::SetAllocator(Attrib::AllocatorHooks{&Allocate, &Free, nullptr});
        static const Attrib::TypeSetup types[] = {{"float", 4}, {"RefSpec", 12}};
        database = Attrib::Database::Create(16, types, 2);
        EXPECT_NE(database, nullptr);
        const uint32_t refType = Attrib::StringToKey("RefSpec");
        const auto& keys = PhysicsSpecs::GetKeys();
        AddClass(kOwnerClass,
                 {{keys.rigidbodyspecs, refType, 0, 12, 4, Attrib::Definition::kInLayout | Attrib::Definition::kArray, 0},
                  {keys.damagespecs, refType, kScalarOffset, 12, 0, Attrib::Definition::kInLayout, 0}},
                 80);
        AddClass(keys.rigidbodyspecs,
                 {{Attrib::StringToKey("mass"), Attrib::StringToKey("float"), 0, 4, 0, Attrib::Definition::kInLayout, 0}}, 4);
    }
    ~SpecDatabase()
    {
        // Teardown runs from user to used: collections, then their classes, then the database. The
        // hooks are restored last, since the releases before them may still free blocks.
        for (Attrib::Collection* c : collections)
            c->Release();
        if (Attrib::Database* db = Attrib::Database::Get()) {
            db->CollectGarbage();
            for (Attrib::Class* c : classes)
                c->Release();
            db->MarkExportUnbound();
            db->CollectGarbage();
        }
        Attrib::SetAllocator(previous);
    }
    // Returns void because the ASSERT macros leave the function with a plain return.
    void AddClass(uint32_t key, std::vector<Attrib::Definition> defs, uint16_t layoutSize)
    {
        std::sort(defs.begin(), defs.end(), [](const auto& a, const auto& b) { return a.mKey < b.mKey; });
        // The setup receives a pointer into this vector, so the fixture keeps it. Members are
        // destroyed after the destructor's body, so the definitions outlast the release of the
        // classes.
        std::vector<Attrib::Definition>& kept = definitions.emplace_back(std::move(defs));
        Attrib::ClassSetup s;
        s.key = key;
        s.collectionSlots = 8;
        s.definitions = kept.data();
        s.numDefinitions = uint16_t(kept.size());
        s.layoutSize = layoutSize;
        s.defaultSlots = uint16_t(kept.size() + 1);
        Attrib::Class* cls = Attrib::Class::Create(s);
        ASSERT_NE(cls, nullptr);
        ASSERT_TRUE(database->AddClass(cls));
        classes.push_back(cls);
    }
    // The fixture keeps the pointer and releases it in its destructor; callers must not release it
    // themselves.
    Attrib::Collection* Add(uint32_t classKey, uint32_t key)
    {
        Attrib::Collection* c = Attrib::Collection::CreateDynamic(database->GetClass(classKey), nullptr, key, 8);
        EXPECT_NE(c, nullptr);
        collections.push_back(c);
        return c;
    }
    // The array sits at offset 0 of the layout, as its definition says. Each element is three
    // words: class key, collection key and zero. For {0xAAA, 0xBBB}, the second element starts 12
    // bytes into the data and its key is at byte 16.
    static void SetReferences(Attrib::Collection* owner, const std::vector<uint32_t>& keys)
    {
        auto* a = reinterpret_cast<Attrib::Array*>(static_cast<uint8_t*>(owner->GetLayout()));
        ASSERT_TRUE(a->SetCount(uint32_t(keys.size())));
        for (size_t i = 0; i < keys.size(); ++i) {
            const uint32_t words[3] = {PhysicsSpecs::GetKeys().rigidbodyspecs, keys[i], 0};
            std::memcpy(a->Data() + 12 * i, words, 12);
        }
    }
    // A scalar has no count to set, so the same three words go straight to offset 64, with the key
    // at byte 68.
    static void SetScalarReference(Attrib::Collection* owner, uint32_t key)
    {
        const uint32_t words[3] = {PhysicsSpecs::GetKeys().damagespecs, key, 0};
        std::memcpy(static_cast<uint8_t*>(owner->GetLayout()) + kScalarOffset, words, 12);
    }

private:
    static void* Allocate(void*, size_t size, const char*) { return std::calloc(1, size); }
    static void Free(void*, void* block, size_t) { std::free(block); }

    Attrib::AllocatorHooks previous;
    Attrib::Database* database = nullptr;
    std::list<std::vector<Attrib::Definition>> definitions;
    std::vector<Attrib::Class*> classes;
    std::vector<Attrib::Collection*> collections;
};

} // namespace

// Three outcomes are covered: a null or unbound owner gives the default collection key, a
// reference that exists gives its own key, and a bound owner without that reference gives the
// owner's key, 0x0E1.
TEST(BehaviorSpecs, SettingsKeysFollowTheOwnersReferences)
{
    SpecDatabase db;
    Attrib::Collection* owner = db.Add(SpecDatabase::kOwnerClass, 0x0E1);
    SpecDatabase::SetReferences(owner, {0xAAA, 0xBBB});
    SpecDatabase::SetScalarReference(owner, 0xCCC);
    const Attrib::Instance bound(owner, nullptr);
    const Attrib::Instance unbound;
    struct Case {
        const Attrib::Instance* owner;
        uint32_t (*find)(const Attrib::Instance*, uint32_t);
        uint32_t index;
        uint32_t expected;
    };
    const Case cases[] = {
        {nullptr, PhysicsSpecs::FindRigidBodySpecKey, 0, Attrib::kDefaultCollectionKey},
        {&unbound, PhysicsSpecs::FindDamageSpecKey, 0, Attrib::kDefaultCollectionKey},
        {&bound, PhysicsSpecs::FindRigidBodySpecKey, 0, 0xAAA},
        {&bound, PhysicsSpecs::FindRigidBodySpecKey, 1, 0xBBB},
        {&bound, PhysicsSpecs::FindRigidBodySpecKey, 2, 0x0E1}, // no such element: the owner's own key
        {&bound, PhysicsSpecs::FindDamageSpecKey, 0, 0xCCC},
        {&bound, PhysicsSpecs::FindDamageSpecKey, 1, 0x0E1},    // index 1 of a scalar
        {&bound, PhysicsSpecs::FindCarTuningSpecKey, 0, 0x0E1}, // the record has no such reference
        {&bound, PhysicsSpecs::FindChopperSpecKey, 0, 0x0E1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].find(cases[i].owner, cases[i].index), cases[i].expected) << "case " << i;
}

TEST(BehaviorSpecs, AccessorsFallBackToTheDefaultCollection)
{
    SpecDatabase db;
    const uint32_t cls = PhysicsSpecs::GetKeys().rigidbodyspecs;
    // Without any collection: the all-zero default block.
    PhysicsSpecs::SpecAccessor empty(cls, PhysicsSpecs::kRigidBodySpecsLayoutSize, 0x123);
    // This must run before the default collection is added, or the accessor would bind to that.
    // Offset 176 lies far beyond this class's 4-byte layout, so the read relies on the size passed
    // to the accessor.
    EXPECT_EQ(empty.GetCollection(), nullptr);
    EXPECT_EQ(empty.Field<float>(176), 0.0f);

    Attrib::Collection* fallback = db.Add(cls, Attrib::kDefaultCollectionKey);
    Attrib::Collection* own = db.Add(cls, 0x123);
    PhysicsSpecs::SpecAccessor found(cls, PhysicsSpecs::kRigidBodySpecsLayoutSize, 0x123);
    EXPECT_EQ(found.GetCollection(), own);
    PhysicsSpecs::SpecAccessor missing(cls, PhysicsSpecs::kRigidBodySpecsLayoutSize, 0x456);
    EXPECT_EQ(missing.GetCollection(), fallback);
    // Rebinding replaces the fallback chosen for the absent 0x456 with the collection that does
    // exist under 0x123.
    PhysicsSpecs::BindWithDefault(missing, 0x123);
    EXPECT_EQ(missing.GetCollection(), own);

    const Attrib::Instance instance(own, nullptr);
    // A scalar attribute counts as one element, and a key the class does not define counts as
    // none.
    EXPECT_EQ(PhysicsSpecs::CountElements(instance, Attrib::StringToKey("mass")), 1u);
    EXPECT_EQ(PhysicsSpecs::CountElements(instance, 0x999), 0u);
}
