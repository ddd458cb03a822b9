// The packfile writers' object collection: which objects are written, in which section, with
// duplicate class records merged, listener replacements, skipped objects, exports and imports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkPackfileWriter.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;

namespace {

// Collection only.
class CollectingWriter : public hkPackfileWriter {
public:
    // Collection happens entirely in setContentsWithRegistry(), so the tests never need a stream
    // and this is never called.
    hkResult writePackfile(hkStreamWriter*, const Options&) override { return HK_FAILURE; }
};

struct VtableRegistries {
    hkVtableClassRegistry vtables;
    // The registry leads from an object's virtual table to its class record. Collection needs it
    // because a child is declared only as a shape, and its actual class has to be found from the
    // object.
    VtableRegistries() { vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList()); }
};

// A box, a sphere and a list holding the box twice and the sphere once.
struct SharedBoxGraph {
    hkpBoxShape box{hkVector4(1, 1, 1), 0.0f};
    hkpSphereShape sphere{0.5f};
    // The members' order matters: the array takes the addresses of the two shapes and the list
    // takes the array, so each must be declared after what it refers to.
    const hkpShape* children[3] = {&box, &sphere, &box};
    hkpListShape list{children, 3};
};

// Turns an object's placement into text. A negative index or section is printed as its code in
// angle brackets, so an object that was not collected gives "<-1>" and a mismatch shows the
// reason.
std::string sectionOf(const hkPackfileWriter& w, const void* object)
{
    const int i = w.getObjectIndex(object);
    if (i < 0) {
        return "<" + std::to_string(i) + ">";
    }
    const int s = w.m_pendingWrites[i].m_sectionIndex;
    return s < 0 ? "<" + std::to_string(s) + ">" : w.getSectionTag(s);
}

// Acts on one object, matched by address. Both arguments are references, so writing to them
// changes what the writer goes on to collect: a null object drops it, another class record stands
// in for its own. Dropping takes precedence over replacing.
class ReplaceClass : public hkPackfileWriter::AddObjectListener {
public:
    const void* target = nullptr;
    const hkClass* replacement = nullptr;
    bool drop = false;
    void addObjectCallback(const void*& object, const hkClass*& klass) override
    {
        if (object == target) {
            if (drop) {
                object = nullptr;
            } else {
                klass = replacement;
            }
        }
    }
};

} // namespace

TEST(PackfileWriter, CollectsEachObjectOnceWithItsClassRecords)
{
    ScopedThreadMemory tm;
    VtableRegistries r;
    SharedBoxGraph g;
    CollectingWriter w;
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    EXPECT_EQ(w.m_contentsIndex, 0);
    EXPECT_GE(w.m_contentsClassIndex, 0);
    EXPECT_EQ(w.m_pendingWrites[w.m_contentsClassIndex].m_origPointer, &hkpListShapeClass);
    // The list, the box and the sphere: the second pointer to the box adds no entry.
    EXPECT_EQ(w.m_objectCount, 3);
    EXPECT_EQ(w.m_pendingWrites[w.getObjectIndex(&g.box)].m_origClass, &hkpBoxShapeClass);
    // The declared class comes from the pointer that led to the box, the original class from the
    // box's virtual table; both are kept.
    EXPECT_EQ(w.m_pendingWrites[w.getObjectIndex(&g.box)].m_declaredClass, &hkpShapeClass);
    EXPECT_EQ(sectionOf(w, &g.list), "__data__");
    EXPECT_EQ(sectionOf(w, &g.sphere), "__data__");
    EXPECT_EQ(sectionOf(w, &hkpBoxShapeClass), "__types__");
    EXPECT_EQ(sectionOf(w, &hkpShapeClass), "__types__"); // parents and member classes too
    EXPECT_EQ(sectionOf(w, &hkpListShapeChildInfoClass), "__types__");
    // The records that describe class records themselves are not collected, so the lookup gives
    // -1.
    EXPECT_EQ(w.getObjectIndex(&hkClassClass), -1);
    EXPECT_EQ(w.getObjectIndex(&hkClassMemberClass), -1);
    EXPECT_EQ(w.getObjectIndex(&hkClassEnumClass), -1);
    int classes = 0;
    for (const hkPackfileWriter::PendingWrite& p : w.m_pendingWrites) {
        classes += p.m_origClass == &hkClassClass;
        // Sizes stay at -1 after collection alone.
        EXPECT_EQ(p.m_dataSize, -1);
    }
    EXPECT_EQ(classes, w.m_classCount);
    // Every entry is either an object or a class record, so the two counts must add up to the
    // whole list.
    EXPECT_EQ(w.m_objectCount + w.m_classCount, w.m_pendingWrites.getSize());
}

// A second record of the same name maps to the first; a different signature is reported once.
TEST(PackfileWriter, DuplicateClassRecordsMerge)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    VtableRegistries r;
    for (bool conflicting : {false, true}) {
        SharedBoxGraph g;
        // The sphere's record under the box's name: equal names but different contents, which
        // makes the signatures differ.
        hkClass duplicate = hkpSphereShapeClass;
        duplicate.m_name = "hkpBoxShape";
        // An exact copy, which differs from the box's record only in its address.
        hkClass sameAsBox = hkpBoxShapeClass;
        ReplaceClass listener;
        listener.target = &g.sphere;
        listener.replacement = conflicting ? &duplicate : &sameAsBox;
        // The handler keeps its reports across both rounds, so each round counts only what it
        // added.
        const size_t before = errors.handler.reports.size();
        CollectingWriter w;
        w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables, &listener);
        const int first = w.getObjectIndex(&hkpBoxShapeClass);
        ASSERT_GE(first, 0);
        EXPECT_EQ(w.getObjectIndex(listener.replacement), first);
        // The box comes before the sphere among the children, so its genuine record is met first
        // and is the one that stays.
        EXPECT_EQ(w.m_replacements.getWithDefault(listener.replacement, nullptr), &hkpBoxShapeClass);
        EXPECT_EQ(errors.handler.reports.size() - before, conflicting ? 1u : 0u);
        if (conflicting) {
            EXPECT_EQ(errors.handler.reports.back().id, 0x2518721c);
        }
    }
}

TEST(PackfileWriter, UnregisteredTablesAreSkippedAndDroppedObjectsAreNot)
{
    ScopedThreadMemory tm;
    SharedBoxGraph g;
    // The sphere's table is left out on purpose, so its class cannot be found.
    hkVtableClassRegistry onlyList;
    onlyList.registerVtable(hkVtableOf(&g.list), &hkpListShapeClass);
    onlyList.registerVtable(hkVtableOf(&g.box), &hkpBoxShapeClass);
    ReplaceClass dropBox;
    dropBox.target = &g.box;
    dropBox.drop = true;
    CollectingWriter w;
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &onlyList, &dropBox);
    EXPECT_EQ(w.m_contentsIndex, 0);
    EXPECT_EQ(w.getObjectIndex(&g.sphere), -1);
    EXPECT_EQ(w.getObjectIndex(&g.box), -1);
    // Both shapes give index -1, and only this list tells them apart: the sphere was skipped for
    // want of a class, while the box was dropped by the listener and leaves no trace.
    ASSERT_EQ(w.m_skipped.getSize(), 1);
    EXPECT_EQ(w.m_skipped[0].m_object, &g.sphere);
    EXPECT_EQ(w.m_skipped[0].m_declaredClass, &hkpShapeClass);
    EXPECT_EQ(w.m_objectCount, 1);
}

// Placement: the object's own first, then the closest placed class along the declared class's
// parents, else the default section.
TEST(PackfileWriter, SectionsFollowPlacements)
{
    ScopedThreadMemory tm;
    VtableRegistries r;
    SharedBoxGraph g;
    CollectingWriter w;
    EXPECT_EQ(w.sectionIndexForTag("__classnames__"), 0);
    // Placements are made before the contents are set, since collection is what assigns the
    // sections.
    w.placeClassInSection(&hkReferencedObjectClass, "X");
    w.placeClassInSection(&hkpShapeCollectionClass, "Lists");
    w.placeObjectInSection(&g.sphere, "Y");
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    // The shape collection class is nearer to the list's class than the referenced object class,
    // so "Lists" wins over "X".
    EXPECT_EQ(sectionOf(w, &g.list), "Lists");
    // No nearer class is placed for the box, so the search climbs from its declared shape class to
    // the referenced object class.
    EXPECT_EQ(sectionOf(w, &g.box), "X");
    EXPECT_EQ(sectionOf(w, &g.sphere), "Y");
    EXPECT_EQ(sectionOf(w, &hkpBoxShapeClass), "__types__");
    // The class name section already holds index 0, so the first tag placed gets 1.
    EXPECT_EQ(w.sectionIndexForTag("X"), 1);
    EXPECT_STREQ(w.getSectionTag(0), "__classnames__");
}

TEST(PackfileWriter, ImportsAndExportsAreKept)
{
    ScopedThreadMemory tm;
    VtableRegistries r;
    SharedBoxGraph g;
    CollectingWriter w;
    w.declareImport(&g.sphere, "theSphere");
    w.declareExport(&g.list, "theList");
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    // An import gives -2, distinct from the -1 of an object that was never collected.
    EXPECT_EQ(w.getObjectIndex(&g.sphere), -2);
    EXPECT_STREQ(w.m_exportNames.getWithDefault(&g.list, nullptr), "theList");
    // The box already has an entry by now. It stays in the list and is only marked as imported
    // through its section index.
    w.declareImport(&g.box, "theBox"); // after collection
    EXPECT_EQ(w.getObjectIndex(&g.box), -2);
    bool boxImported = false;
    // The lookup now answers -2 instead of a position, so the box's entry has to be searched for
    // by its address.
    for (const hkPackfileWriter::PendingWrite& p : w.m_pendingWrites) {
        boxImported |= p.m_origPointer == &g.box && p.m_sectionIndex == -2;
    }
    EXPECT_TRUE(boxImported);
}
