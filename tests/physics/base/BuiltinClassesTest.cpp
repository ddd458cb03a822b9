// The built-in class records: their lists, their layouts for 4-byte-pointer rules and for the
// running program, and the registries the base system fills from them.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkBuiltinTypeRegistry.h"
#include "physics/base/reflection/hkStructureLayout.h"
#include "physics/base/system/hkBaseSystem.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace physics_test;

namespace {

// One row of the expected 4-byte-pointer layout. The members are compared with the record by
// index, so their order must be the record's declaration order, and each number is a byte offset.
// The id only labels failures, while klass is the running record whose address finds its copy.
struct ExpectedLayout {
    const char* id;
    const hkClass* klass;
    int size;
    std::vector<std::pair<const char*, int>> members;
};

const std::vector<ExpectedLayout>& expectedLayouts()
{
    // Built on the first call and kept, so the returned reference and the rows behind it stay
    // valid for the rest of the run.
    static const std::vector<ExpectedLayout> table = {
#include "BuiltinClassLayout32.inc"
    };
    return table;
}

// Deep copies of a set of records with their references redirected to the copies, so a layout
// for other rules leaves the running records alone.
struct RecordCopies {
    // Holds the copies by value. The map below points into this vector, so it must not grow past
    // its reserved capacity once the first address is taken.
    std::vector<hkClass> classes;
    std::vector<std::vector<hkClassMember>> members;
    std::map<const hkClass*, hkClass*> byOriginal;

    // Works in two passes. The first copies every record and fills the map; the second redirects
    // parents and member classes. One pass would not do, because a record may refer to another
    // that stands later in the list and has no copy yet.
    explicit RecordCopies(const std::vector<const hkClass*>& originals)
    {
        // Without this, a push_back could move the vector's elements and leave the pointers
        // already stored in byOriginal dangling.
        classes.reserve(originals.size());
        members.reserve(originals.size());
        for (const hkClass* c : originals) {
            classes.push_back(*c);
            members.emplace_back(c->m_declaredMembers, c->m_declaredMembers + c->m_numDeclaredMembers);
            byOriginal[c] = &classes.back();
        }
        for (size_t i = 0; i < classes.size(); ++i) {
            hkClass& c = classes[i];
            // From here on, an offset written through the copied class lands in this vector and
            // not in the running record's member array.
            c.m_declaredMembers = members[i].data();
            c.m_parent = redirect(c.m_parent);
            for (hkClassMember& m : members[i]) {
                m.m_class = redirect(m.m_class);
            }
        }
    }
    // Maps an original to its copy. Null stays null, for a class without a parent or a member
    // without a class. The input set therefore has to be closed: each parent and member class must
    // be in it too. A record that is missing fails the test but is returned unchanged, so
    // construction can finish.
    const hkClass* redirect(const hkClass* c)
    {
        if (!c) {
            return nullptr;
        }
        auto it = byOriginal.find(c);
        EXPECT_NE(it, byOriginal.end()) << c->getName();
        return it == byOriginal.end() ? c : it->second;
    }
};

// Joins the table's records with the built-in class list. The list alone is not closed under
// parents: it has hkpShape but not its parent hkReferencedObject, which redirect would report if
// the table did not supply it.
std::vector<const hkClass*> allDescribedRecords()
{
    std::vector<const hkClass*> out;
    for (const ExpectedLayout& e : expectedLayouts()) {
        out.push_back(e.klass);
    }
    // The list ends with a null pointer, not with a count.
    for (hkClass* const* c = hkBuiltinClasses::getClassList(); *c; ++c) {
        bool seen = false;
        for (const hkClass* o : out) {
            seen |= o == *c;
        }
        // A record already taken from the table is skipped; a second copy would replace the first
        // one's entry in byOriginal, and references would then lead to only one of the two.
        if (!seen) {
            out.push_back(*c);
        }
    }
    return out;
}

} // namespace

TEST(BuiltinClasses, TablesLaidOutForFourBytePointersGiveTheirOffsets)
{
    ScopedThreadMemory tm;
    std::vector<const hkClass*> originals = allDescribedRecords();
    RecordCopies copies(originals);
    hkStructureLayout layout(hkStructureLayout::Rules4101);
    // The same map goes into each call, so a later call sees what earlier ones entered.
    hkStructureLayout::LayoutDoneMap done;
    for (hkClass& c : copies.classes) {
        layout.computeMemberOffsetsIfNeeded(c, done);
    }
    int checked = 0;
    for (const ExpectedLayout& e : expectedLayouts()) {
        // The lookup cannot miss, since allDescribedRecords starts with the table's own records.
        const hkClass& c = *copies.byOriginal.at(e.klass);
        EXPECT_EQ(c.getObjectSize(), e.size) << e.id;
        // Has to stop the test on a mismatch, because the loop below indexes the expected members
        // by the record's count.
        ASSERT_EQ(c.getNumDeclaredMembers(), int(e.members.size())) << e.id;
        for (int i = 0; i < c.getNumDeclaredMembers(); ++i) {
            EXPECT_STREQ(c.getDeclaredMember(i).getName(), e.members[i].first) << e.id;
            EXPECT_EQ(c.getDeclaredMember(i).getOffset(), e.members[i].second) << e.id << "::" << e.members[i].first;
            ++checked;
        }
    }
    // Keeps the test from passing on an empty or badly shortened table, where the loops above
    // would compare little or nothing.
    EXPECT_GT(checked, 400);
}

TEST(BuiltinClasses, RecordsDescribeTheRunningProgramsObjects)
{
    // The reflection records describe the records themselves, so they must match them exactly.
    struct Case {
        // Expected values come from sizeof and offsetof, so they follow the running build. Members
        // are looked up by name here, so a row may list just some of them; an empty list, as for
        // hkBaseObject, checks the size alone.
        const hkClass* klass;
        size_t size;
        std::vector<std::pair<const char*, size_t>> members;
    } cases[] = {
        {&hkClassClass,
         sizeof(hkClass),
         {{"name", offsetof(hkClass, m_name)},
          {"parent", offsetof(hkClass, m_parent)},
          {"objectSize", offsetof(hkClass, m_objectSize)},
          {"numImplementedInterfaces", offsetof(hkClass, m_numImplementedInterfaces)},
          {"declaredEnums", offsetof(hkClass, m_declaredEnums)},
          {"declaredMembers", offsetof(hkClass, m_declaredMembers)},
          {"defaults", offsetof(hkClass, m_defaults)},
          {"attributes", offsetof(hkClass, m_attributes)},
          {"flags", offsetof(hkClass, m_flags)},
          {"describedVersion", offsetof(hkClass, m_describedVersion)}}},
        {&hkClassMemberClass,
         sizeof(hkClassMember),
         {{"name", offsetof(hkClassMember, m_name)},
          {"class", offsetof(hkClassMember, m_class)},
          {"enum", offsetof(hkClassMember, m_enum)},
          {"type", offsetof(hkClassMember, m_type)},
          {"subtype", offsetof(hkClassMember, m_subtype)},
          {"cArraySize", offsetof(hkClassMember, m_cArraySize)},
          {"flags", offsetof(hkClassMember, m_flags)},
          {"offset", offsetof(hkClassMember, m_offset)},
          {"attributes", offsetof(hkClassMember, m_attributes)}}},
        {&hkClassEnumClass,
         sizeof(hkClassEnum),
         {{"name", offsetof(hkClassEnum, m_name)},
          {"items", offsetof(hkClassEnum, m_items)},
          {"attributes", offsetof(hkClassEnum, m_attributes)},
          {"flags", offsetof(hkClassEnum, m_flags)}}},
        {&hkClassEnumItemClass,
         sizeof(hkClassEnumItem),
         {{"value", offsetof(hkClassEnumItem, m_value)}, {"name", offsetof(hkClassEnumItem, m_name)}}},
        {&hkCustomAttributesClass, sizeof(hkCustomAttributes), {{"attributes", 0}}},
        {&hkCustomAttributesAttributeClass,
         sizeof(hkCustomAttributesAttribute),
         {{"name", offsetof(hkCustomAttributesAttribute, m_name)},
          {"value", offsetof(hkCustomAttributesAttribute, m_value)}}},
        {&hkBaseObjectClass, sizeof(hkBaseObject), {}},
        {&hkReferencedObjectClass,
         sizeof(hkReferencedObject),
         {{"memSizeAndFlags", offsetof(hkReferencedObject, memSizeAndFlags)},
          {"referenceCount", offsetof(hkReferencedObject, referenceCount)}}},
    };
    // No layout is computed in this test: the records must already hold the running program's
    // offsets.
    for (const Case& c : cases) {
        EXPECT_EQ(c.klass->getObjectSize(), int(c.size)) << c.klass->getName();
        for (const auto& [name, offset] : c.members) {
            const hkClassMember* m = c.klass->getMemberByName(name);
            ASSERT_NE(m, nullptr) << name;
            EXPECT_EQ(m->getOffset(), int(offset)) << c.klass->getName() << "::" << name;
        }
    }
    // Member offsets are described as unsigned 16-bit values, so the largest one a record can hold
    // is 65535.
    const hkClassMember* offset = hkClassMemberClass.getMemberByName("offset");
    EXPECT_EQ(offset->getType(), hkClassMember::TYPE_UINT16);
}

TEST(BuiltinClasses, ListsHoldEveryClassInOrder)
{
    hkClass* const* list = hkBuiltinClasses::getClassList();
    const hkTypeInfo* const* infos = hkBuiltinClasses::getTypeInfoList();
    int n = 0;
    while (list[n]) {
        ++n;
    }
    int k = 0;
    while (infos[k]) {
        ++k;
    }
    EXPECT_EQ(n, hkBuiltinClasses::NUM_CLASSES);
    EXPECT_EQ(k, hkBuiltinClasses::NUM_TYPE_INFOS);
    // The two lists run in parallel: type info i belongs to class i. Classes from index k onward
    // have no type info.
    for (int i = 0; i < k; ++i) {
        EXPECT_STREQ(infos[i]->getTypeName(), list[i]->getName()) << i;
    }
    // Fixed positions pin the order, so a class inserted or removed before one of them fails here
    // even if the counts are updated.
    EXPECT_STREQ(list[7]->getName(), "hkpBoxShape");
    EXPECT_STREQ(list[n - 1]->getName(), "hkpWorldObject");
    EXPECT_STREQ(list[17]->getName(), "hkpCylinderShape");
    // Of the SDK's classes with type infos, 102 have a virtual table (the rest of the 103 lies in
    // the game's places, which the game fills).
    int withVtable = 0;
    for (int i = hkBuiltinClasses::NUM_GAME_CLASSES; i < k; ++i) {
        withVtable += list[i]->hasVtable() ? 1 : 0;
    }
    EXPECT_EQ(withVtable, 102);
    bool hasShape = false;
    bool hasReferencedObject = false;
    for (int i = 0; i < n; ++i) {
        hasShape |= list[i] == &hkpShapeClass;
        hasReferencedObject |= list[i] == &hkReferencedObjectClass;
    }
    EXPECT_TRUE(hasShape);
    // A parent need not be listed itself; hkReferencedObject is reached through hkpShape's parent
    // pointer, as the next check shows.
    EXPECT_FALSE(hasReferencedObject);
    EXPECT_EQ(hkpShapeClass.getParent(), &hkReferencedObjectClass);
    EXPECT_TRUE(hkpShapeClass.hasVtable());
    EXPECT_EQ(hkBaseObjectClass.getNumDeclaredInterfaces(), 1);

    // Defaults: an enum stored in 8 bits and a real.
    hkTypedValue v;
    int welding = hkpTriangleShapeClass.getMemberIndexByName("weldingType");
    ASSERT_GE(welding, 0);
    // Zero is the success result here, and the value is then read from v.
    ASSERT_EQ(hkpTriangleShapeClass.getDefault(welding, v), 0);
    EXPECT_EQ(v.getEnumValue(), 6);
    int factor = hkpCylinderShapeClass.getMemberIndexByName("cylBaseRadiusFactorForHeightFieldCollisions");
    ASSERT_EQ(hkpCylinderShapeClass.getDefault(factor, v), 0);
    float f;
    // Copies the real's raw four bytes. Comparing exactly is right, since 0.8f is the same float
    // on both sides and no arithmetic comes between.
    std::memcpy(&f, v.m_value, 4);
    EXPECT_EQ(f, 0.8f);
}

TEST(BuiltinClasses, BaseSystemFillsTheRegistries)
{
    ScopedThreadMemory tm;
    // Must come before getInstance; the registries are filled by the time this returns.
    ASSERT_EQ(hkBaseSystem::initSingletons(), HK_SUCCESS);
    ASSERT_TRUE(hkBuiltinTypeRegistry::hasInstance());
    hkBuiltinTypeRegistry& builtin = hkBuiltinTypeRegistry::getInstance();
    hkDynamicClassNameRegistry* names = builtin.getClassNameRegistry();
    EXPECT_STREQ(names->getName(), "Rudar-5.5.0-r1");
    EXPECT_EQ(names->getClassByName("hkpSphereShape"), &hkpSphereShapeClass);
    EXPECT_EQ(names->getClassByName("hkReferencedObject"), nullptr);
    hkArray<const hkClass*> all;
    names->getClasses(all);
    // Counted before LiveThing is added below, which would raise the number by one.
    EXPECT_EQ(all.getSize(), hkBuiltinClasses::NUM_CLASSES);
    const hkTypeInfo* info = builtin.getTypeInfoRegistry()->getTypeInfo("hkpListShape");
    ASSERT_NE(info, nullptr);
    // hkpWorldObject is last in the class list and has no type info, so the name registry counts
    // it while this registry answers null.
    EXPECT_EQ(builtin.getTypeInfoRegistry()->getTypeInfo("hkpWorldObject"), nullptr);

    // A type added at run time is found by name and by a live object.
    hkReferencedObject live;
    // Static, like the type info below, because the registries are handed their addresses and the
    // tests expect those same addresses back.
    static hkClass liveClass("LiveThing", &hkReferencedObjectClass, int(sizeof(hkReferencedObject)), nullptr, 0,
                             nullptr, 0, nullptr, 0, nullptr);
    // Takes its virtual table from a live object, so that object must exist first. The table is
    // that of a plain hkReferencedObject, which is why looking up the live instance gives
    // liveClass.
    static hkTypeInfo liveInfo("LiveThing", nullptr, nullptr, hkVtableOf(&live));
    builtin.addType(&liveInfo, &liveClass);
    EXPECT_EQ(names->getClassByName("LiveThing"), &liveClass);
    EXPECT_EQ(builtin.getVtableClassRegistry()->getClassFromVirtualInstance(&live), &liveClass);
    // Pairs with initSingletons and destroys the registry instance, so builtin and names must not
    // be used after it.
    hkBaseSystem::quitSingletons();
    EXPECT_FALSE(hkBuiltinTypeRegistry::hasInstance());
}
