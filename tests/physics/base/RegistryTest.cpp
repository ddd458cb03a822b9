// Name map, class-name registries, type-info and virtual-table registries.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"

using namespace physics_test;
using M = hkClassMember;

TEST(NameMap, HashGrowthAndReplacement)
{
    ScopedThreadMemory tm;
    EXPECT_EQ(hkNameMap::hashName(""), 0u);
    // The hash starts at 0 and does hash * 31 + character, so "ab" is 97 * 31 + 98 = 3105.
    EXPECT_EQ(hkNameMap::hashName("ab"), uint32_t('a' * 31 + 'b'));
    // Characters are signed bytes.
    EXPECT_EQ(hkNameMap::hashName("\xFF"), 0x7FFFFFFFu);

    hkNameMap map;
    EXPECT_EQ(map.getCapacity(), 16);
    static const char* names[] = {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"};
    // Eight names fill half of the 16 slots without growth. The ninth doubles the table to 32, and
    // the loop after it checks that the entries survived the move.
    for (int i = 0; i < 8; ++i) {
        map.insert(names[i], uintptr_t(i));
    }
    EXPECT_EQ(map.getCapacity(), 16);
    map.insert(names[8], 8);
    EXPECT_EQ(map.getCapacity(), 32);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(map.get(names[i], uintptr_t(99)), uintptr_t(i));
    }
    std::string copy = "n3";
    // Same text at another address: the value is replaced and the size stays 9. The map stores the
    // key pointer itself, now that of copy, so key text has to outlive its entry.
    map.insert(copy.c_str(), 33);
    EXPECT_EQ(map.getSize(), 9);
    EXPECT_EQ(map.get("n3", uintptr_t(0)), 33u);
    EXPECT_EQ(map.getKey(map.findKey("n3")), copy.c_str());
    uintptr_t v = 0;
    EXPECT_EQ(map.get("absent", &v), HK_FAILURE);
    // The capacity serves as the "not found" index, and as the iterator's end on an empty map.
    EXPECT_EQ(map.findKey("absent"), map.getCapacity());
    map.clear();
    EXPECT_EQ(map.getSize(), 0);
    EXPECT_EQ(map.getIterator(), map.getCapacity());
}

TEST(NameMap, RemovalKeepsCollidingChainsReachable)
{
    ScopedThreadMemory tm;
    // Names colliding in a 16-slot table (same hash & 15), gathered by search.
    std::vector<std::string> pool;
    // Five names that start at slot 13 of 16 cannot fit before the end of the table if slots are
    // taken in sequence, so the chain has to wrap to the front. With one more name the map holds 6
    // entries, below the 9 that trigger growth, so the mask of 15 stays valid.
    for (int i = 0; pool.size() < 5 && i < 10000; ++i) {
        std::string s = "c" + std::to_string(i);
        if ((hkNameMap::hashName(s.c_str()) & 15) == 13) {
            pool.push_back(s);
        }
    }
    ASSERT_EQ(pool.size(), 5u);
    // Starts at slot 15, inside the run of the five, and is inserted last. Removing one of them
    // must not cut it off either.
    std::string other = "x";
    for (int i = 0; i < 1000; ++i) {
        other = "x" + std::to_string(i);
        if ((hkNameMap::hashName(other.c_str()) & 15) == 15) {
            break;
        }
    }
    // Takes out a different link of the chain in a fresh map per round. Values start at 1 so that
    // the fallback 0 can mean "absent".
    for (size_t removed = 0; removed < pool.size(); ++removed) {
        hkNameMap map;
        for (size_t i = 0; i < pool.size(); ++i) {
            map.insert(pool[i].c_str(), i + 1);
        }
        map.insert(other.c_str(), 100);
        map.remove(map.findKey(pool[removed].c_str()));
        // Five names plus the other one, less the removed one, is again five.
        EXPECT_EQ(map.getSize(), int(pool.size()));
        for (size_t i = 0; i < pool.size(); ++i) {
            EXPECT_EQ(map.get(pool[i].c_str(), uintptr_t(0)), i == removed ? 0u : i + 1) << removed << " " << i;
        }
        EXPECT_EQ(map.get(other.c_str(), uintptr_t(0)), 100u);
    }
}

namespace {

const hkClassMember g_innerMembers[] = {{"x", nullptr, nullptr, M::TYPE_INT32, 0, 0, 0, 0, nullptr}};
hkClass g_inner("Inner", nullptr, 4, nullptr, 0, nullptr, 0, g_innerMembers, 1, nullptr);
hkClass g_pointee("Pointee", nullptr, 4, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass g_element("Element", nullptr, 4, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass g_classRecord("hkClass", nullptr, 80, nullptr, 0, nullptr, 0, nullptr, 0, nullptr);
hkClass g_base("Base", nullptr, 16, nullptr, 1, nullptr, 0, nullptr, 0, nullptr);
// Reaches classes in the different ways a member can: embedded struct, pointer and array element.
// The last member points to the record named "hkClass", which validation is expected to leave out.
const hkClassMember g_derivedMembers[] = {
    {"s", &g_inner, nullptr, M::TYPE_STRUCT, 0, 0, 0, 8, nullptr},
    {"p", &g_pointee, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 16, nullptr},
    {"a", &g_element, nullptr, M::TYPE_ARRAY, M::TYPE_STRUCT, 0, 0, 24, nullptr},
    {"k", &g_classRecord, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, 40, nullptr},
};
hkClass g_derived("Derived", &g_base, 48, nullptr, 0, nullptr, 0, g_derivedMembers, 4, nullptr);

// Collects the classes' own names, not the names they were registered under, so a class registered
// as "Alias" shows up here as "Pointee". The set makes comparisons independent of order.
std::set<std::string> namesOf(const hkClassNameRegistry& r)
{
    hkArray<const hkClass*> classes;
    r.getClasses(classes);
    std::set<std::string> out;
    for (const hkClass* c : classes) {
        out.insert(c->getName());
    }
    return out;
}

} // namespace

TEST(ClassNameRegistry, DynamicChainedRenamedAndValidated)
{
    ScopedThreadMemory tm;
    hkDynamicClassNameRegistry* dyn = hkCreateObject<hkDynamicClassNameRegistry>("v1");
    dyn->registerClass(&g_inner);
    // With an explicit name the class is found under that name and no longer under its own.
    dyn->registerClass(&g_pointee, "Alias");
    EXPECT_EQ(dyn->getClassByName("Inner"), &g_inner);
    EXPECT_EQ(dyn->getClassByName("Alias"), &g_pointee);
    EXPECT_EQ(dyn->getClassByName("Pointee"), nullptr);
    // Registering a name again replaces the class behind it. The renamed look-up further down
    // relies on this and ends at g_element.
    dyn->registerClass(&g_element, "Inner");
    EXPECT_EQ(dyn->getClassByName("Inner"), &g_element);

    {
        hkChainedClassNameRegistry alone(nullptr);
        alone.registerClass(&g_base);
        EXPECT_EQ(alone.getClassByName("Base"), &g_base);
        EXPECT_EQ(alone.getClassByName("Alias"), nullptr);
        // Takes a reference on the next registry, raising its count to 2. Setting the next one to
        // null gives the reference back and ends the fallback to its names.
        hkChainedClassNameRegistry chained(dyn);
        EXPECT_EQ(dyn->getReferenceCount(), 2);
        EXPECT_EQ(chained.getClassByName("Alias"), &g_pointee);
        chained.setNextRegistry(nullptr);
        EXPECT_EQ(dyn->getReferenceCount(), 1);
        EXPECT_EQ(chained.getClassByName("Alias"), nullptr);
    }
    {
        // The list ends with a pair of nulls. "OldInner" is translated to "Inner" and then looked
        // up in the wrapped registry, while names not listed pass through unchanged.
        static const hkRenamedClassNameRegistry::Rename renames[] = {{"OldInner", "Inner"}, {nullptr, nullptr}};
        hkRenamedClassNameRegistry renamed(renames, dyn);
        EXPECT_STREQ(renamed.getName(), "v1");
        EXPECT_EQ(renamed.getClassByName("OldInner"), &g_element);
        EXPECT_EQ(renamed.getClassByName("Alias"), &g_pointee);
        EXPECT_EQ(namesOf(renamed), namesOf(*dyn));
        // Without a wrapped registry the name is null and look-ups find nothing, even for a listed
        // rename.
        hkRenamedClassNameRegistry empty(renames, nullptr);
        EXPECT_EQ(empty.getName(), nullptr);
        EXPECT_EQ(empty.getClassByName("OldInner"), nullptr);
    }
    // The wrappers have left their scopes and hold nothing any more, so the release below is the
    // last one.
    EXPECT_EQ(dyn->getReferenceCount(), 1);
    dyn->removeReference();

    ValidatedClassNameRegistry validated;
    validated.registerClass(&g_derived);
    // Registering Derived pulls in its parent and the classes its members refer to.
    EXPECT_EQ(namesOf(validated), (std::set<std::string>{"Derived", "Base", "Inner", "Pointee", "Element"}));
}

TEST(ClassNameRegistry, StaticRegistryUpdatesOnceWhenNotReady)
{
    ScopedThreadMemory tm;
    // An older record: its enum storage is a flag bit and its offsets are unset.
    hkClassMember members[] = {{"b", nullptr, nullptr, M::TYPE_BOOL, 0, 0, 0, 0xFFFF, nullptr},
                               {"e", nullptr, nullptr, M::TYPE_ENUM, 0, 0, 32, 0xFFFF, nullptr}};
    hkClass old("Old", nullptr, 0, nullptr, 0, nullptr, 0, members, 2, nullptr);
    hkClass* list[] = {&old, nullptr};
    // Built without the NotReady tag, the registry takes the records as they are: the look-up
    // leaves the unset offset 0xFFFF in place.
    hkStaticClassNameRegistry ready(list, 5, "ready");
    EXPECT_EQ(ready.getClassByName("Old"), &old);
    EXPECT_EQ(members[1].m_offset, 0xFFFF);

    // The tag puts the update off until the first look-up. Even a look-up that finds nothing
    // triggers it, as the next checks show.
    hkStaticClassNameRegistry lazy(list, 4, "lazy", hkStaticClassNameRegistry::NotReady{});
    EXPECT_FALSE(lazy.isReady());
    EXPECT_EQ(lazy.getClassByName("Nope"), nullptr);
    EXPECT_TRUE(lazy.isReady());
    // The old storage flag 32 becomes the subtype TYPE_UINT32. Layout then puts the bool at 0 and
    // the 4-byte enum at the next multiple of 4, so the object size is 4 + 4 = 8.
    EXPECT_EQ(members[1].m_subtype, M::TYPE_UINT32);
    EXPECT_EQ(members[1].m_offset, 4);
    EXPECT_EQ(old.getObjectSize(), 8);
    // A deliberately odd offset: a second update would set it back to 4, so finding 77 afterwards
    // shows that the update ran once.
    members[1].m_offset = 77;
    EXPECT_EQ(namesOf(lazy), std::set<std::string>{"Old"});
    EXPECT_EQ(members[1].m_offset, 77);
}

namespace {

struct Finishable : hkReferencedObject {
    explicit Finishable(int v) : value(v) {}
    explicit Finishable(hkFinishLoadedObjectFlag f) : hkReferencedObject(f) {}
    int value; // left as loaded by the finishing constructor
};

int g_registryCleanups = 0;
// The registry works with plain functions taking void*, so the concrete type is put back here.
void finishFinishable(void* p)
{
    hkReferencedObject::finishLoaded<Finishable>(p);
}
// Runs the destructor without freeing, because the image lives in storage that the caller owns.
void cleanupFinishable(void* p)
{
    ++g_registryCleanups;
    static_cast<Finishable*>(p)->~Finishable();
}

} // namespace

TEST(TypeInfoRegistry, FinishesAndCleansUpByName)
{
    ScopedThreadMemory tm;
    Finishable live(5);
    // The vtable address serves as the identity of the class: finishing must restore it in the
    // image, and the class registry below finds the record by it.
    const void* vtable = hkVtableOf(&live);
    hkTypeInfo info("Finishable", &finishFinishable, &cleanupFinishable, vtable);
    hkTypeInfo bare("Bare", nullptr, nullptr, nullptr);
    hkTypeInfoRegistry types;
    types.registerTypeInfo(&info);
    types.registerTypeInfo(&bare);

    // A "loaded" image: the bytes of a live object with its vtable word cleared.
    alignas(16) unsigned char image[sizeof(Finishable)];
    std::memcpy(image, static_cast<void*>(&live), sizeof(image));
    std::memset(image, 0, sizeof(void*));
    // A count that finishing has to replace with 1, while value must keep its 5.
    reinterpret_cast<Finishable*>(image)->referenceCount = 7;
    unsigned char before[sizeof(image)];
    // Snapshot to show that an unknown name and a type without a finish function both leave the
    // bytes alone. They differ in the result: null for the unknown name, the record for "Bare".
    std::memcpy(before, image, sizeof(image));
    EXPECT_EQ(types.finishLoadedObject(image, "Unknown"), nullptr);
    EXPECT_EQ(std::memcmp(before, image, sizeof(image)), 0);
    EXPECT_EQ(types.finishLoadedObject(image, "Bare"), &bare);
    EXPECT_EQ(std::memcmp(before, image, sizeof(image)), 0);
    EXPECT_EQ(types.finishLoadedObject(image, "Finishable"), &info);
    EXPECT_EQ(hkVtableOf(image), vtable);
    EXPECT_EQ(reinterpret_cast<Finishable*>(image)->value, 5);
    EXPECT_EQ(reinterpret_cast<Finishable*>(image)->referenceCount, 1);
    EXPECT_EQ(types.cleanupLoadedObject(image, "Finishable"), &info);
    EXPECT_EQ(g_registryCleanups, 1);

    hkTypeInfoRegistry merged;
    merged.merge(types);
    // Merging carries over the pointers and does not copy the records, so they must outlive both
    // registries.
    EXPECT_EQ(merged.getTypeInfo("Bare"), &bare);

    hkClass record("Finishable", nullptr, int(sizeof(Finishable)), nullptr, 1, nullptr, 0, nullptr, 0, nullptr);
    hkVtableClassRegistry vtables;
    // Two parallel lists ended by null: entry i of one belongs to entry i of the other, so they
    // have to be kept in the same order.
    const hkTypeInfo* infos[] = {&bare, &info, nullptr};
    const hkClass* classes[] = {&record, &record, nullptr};
    vtables.registerTypeInfoList(infos, classes);
    EXPECT_EQ(vtables.getClassFromVirtualInstance(&live), &record);
    // Serves as an object whose class was not registered, for which the look-up returns null.
    hkTypeInfoRegistry unregistered;
    EXPECT_EQ(vtables.getClassFromVirtualInstance(&unregistered), nullptr);
    hkVtableClassRegistry merged2;
    merged2.merge(vtables);
    EXPECT_EQ(merged2.getClassFromVirtualInstance(&live), &record);
}
