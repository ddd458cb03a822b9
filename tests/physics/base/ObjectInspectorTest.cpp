// Object inspection through reflection records: pointer records, graph walks, reflected
// statistics, the default statistics of referenced objects, and section tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkObjectInspector.h"
#include "physics/base/reflection/hkReflectedStatistics.h"
#include "physics/base/reflection/hkTypeInfoRegistry.h"

using namespace physics_test;
using M = hkClassMember;

namespace {

// A node with a pointer, an array of pointers, an array of reals, a variant and a string.
struct GraphNode {
    GraphNode* next = nullptr;
    hkArray<GraphNode*> children;
    hkArray<float> reals;
    hkVariant variant = {nullptr, nullptr};
    const char* names[3] = {nullptr, nullptr, nullptr};
};

// Declared ahead of its definition because the member records below store its address, while the
// class itself is built from that member array.
extern hkClass g_nodeClass;
// The order of the records matters: the pointer test expects next, then the children, then the
// variant. Pointer members name their class here, whereas the variant leaves it null because each
// variant value carries its own. The 3 in the names record is the length of the C array and must
// match names[3].
hkClassMember g_nodeMembers[] = {
    {"next", &g_nodeClass, nullptr, M::TYPE_POINTER, M::TYPE_STRUCT, 0, 0, uint16_t(offsetof(GraphNode, next)), nullptr},
    {"children", &g_nodeClass, nullptr, M::TYPE_ARRAY, M::TYPE_POINTER, 0, 0, uint16_t(offsetof(GraphNode, children)),
     nullptr},
    {"reals", nullptr, nullptr, M::TYPE_ARRAY, M::TYPE_REAL, 0, 0, uint16_t(offsetof(GraphNode, reals)), nullptr},
    {"variant", nullptr, nullptr, M::TYPE_VARIANT, 0, 0, 0, uint16_t(offsetof(GraphNode, variant)), nullptr},
    {"names", nullptr, nullptr, M::TYPE_CSTRING, 0, 3, 0, uint16_t(offsetof(GraphNode, names)), nullptr},
};
// The count 5 is written by hand and must follow the number of records in g_nodeMembers.
hkClass g_nodeClass("GraphNode", nullptr, int(sizeof(GraphNode)), nullptr, 0, nullptr, 0, g_nodeMembers, 5, nullptr);

struct Collecting : hkObjectInspector::ObjectListener {
    std::vector<const void*> seen;
    int stopAfter = -1;
    hkResult objectCallback(const void* object, const hkClass&, hkArray<hkObjectInspector::Pointer>&) override
    {
        seen.push_back(object);
        // The object is recorded before the check, so with stopAfter = 2 the second object is in
        // the list when the failure is returned. The default of -1 disables the limit.
        return (stopAfter >= 0 && int(seen.size()) >= stopAfter) ? HK_FAILURE : HK_SUCCESS;
    }
};

// Flattens each collector call into one string, so that a test can compare order and content
// together. A null name is written as "-" in the begin, chunk and child entries.
struct RecordingCollector : hkStatisticsCollector {
    std::vector<std::string> calls;
    void beginObject(const char* name, uint32_t c, const hkReferencedObject*) override
    {
        calls.push_back(std::string("begin ") + (name ? name : "-") + " " + std::to_string(c));
    }
    // Keeps the used byte count only; the last size is ignored, so expectations on chunks say
    // nothing about reserved capacity.
    void addChunk(const char* name, uint32_t, const void*, int used, int) override
    {
        calls.push_back(std::string("chunk ") + (name ? name : "-") + " " + std::to_string(used));
    }
    void addChildObject(const char* name, uint32_t, const hkReferencedObject*) override
    {
        calls.push_back(std::string("child ") + (name ? name : "-"));
    }
    void pushDir(const char* name) override { calls.push_back(std::string("push ") + name); }
    void popDir() override { calls.push_back("pop"); }
    void endObject() override { calls.push_back("end"); }
};

} // namespace

TEST(ObjectInspector, PointerRecordsOfOneObject)
{
    // Declared first so that it is destroyed last, after the nodes and arrays of this scope.
    ScopedThreadMemory tm;
    GraphNode a, b, c;
    a.next = &b;
    a.children.pushBack(&b);
    a.children.pushBack(&c);
    a.reals.pushBack(1.0f);
    hkArray<hkObjectInspector::Pointer> pointers;
    ASSERT_EQ(hkObjectInspector::getPointers(&a, g_nodeClass, pointers), HK_SUCCESS);
    // next, two children, the variant (null object and class still give a record).
    ASSERT_EQ(pointers.getSize(), 4);
    EXPECT_EQ(pointers[0].location, reinterpret_cast<void**>(&a.next));
    // Index 2 is the second child, since next takes 0 and the first child 1. The location is the
    // slot that holds the pointer, hence the dereference.
    EXPECT_EQ(*pointers[2].location, &c);
    EXPECT_EQ(pointers[2].klass, &g_nodeClass);
    EXPECT_EQ(pointers[3].location, &a.variant.m_object);
    EXPECT_EQ(pointers[3].klass, nullptr);

    ScopedErrorHandler errors;
    // A class whose single member has type void, which getPointers has no way to handle; it must
    // fail and report exactly one error.
    hkClassMember bad[] = {{"v", nullptr, nullptr, M::TYPE_VOID, 0, 0, 0, 0, nullptr}};
    hkClass badClass("Bad", nullptr, 8, nullptr, 0, nullptr, 0, bad, 1, nullptr);
    EXPECT_EQ(hkObjectInspector::getPointers(&a, badClass, pointers), HK_FAILURE);
    ASSERT_EQ(errors.handler.reports.size(), 1u);
    EXPECT_EQ(errors.handler.reports[0].id, 0x641E3E03);
    EXPECT_EQ(errors.handler.reports[0].text, "Unknown class member found during write of data.");
}

TEST(ObjectInspector, GraphWalkVisitsReachableObjectsAndEndsOnCycles)
{
    ScopedThreadMemory tm;
    GraphNode a, b, c;
    a.next = &b;
    b.next = &a; // cycle
    b.children.pushBack(&c);
    // The variant supplies the class for its target, so this closes a second cycle, through a
    // variant instead of a typed pointer.
    c.variant = {&a, &g_nodeClass};
    Collecting listener;
    EXPECT_EQ(hkObjectInspector::walkPointers(&a, g_nodeClass, &listener), HK_SUCCESS);
    // Starting at a, next leads to b; b leads back to a, which is not reported again, and on to c,
    // whose variant also ends at a.
    EXPECT_EQ(listener.seen, (std::vector<const void*>{&a, &b, &c}));
    Collecting stopping;
    stopping.stopAfter = 2;
    EXPECT_EQ(hkObjectInspector::walkPointers(&a, g_nodeClass, &stopping), HK_FAILURE);
    EXPECT_EQ(stopping.seen.size(), 2u);
}

TEST(ReflectedStatistics, OwnedArraysStringsAndPointedObjects)
{
    ScopedThreadMemory tm;
    GraphNode a, b;
    a.next = &b;
    // Capacity is made larger than the size on purpose: two floats in use give the 8 bytes
    // expected below, while the reserved room for eight would be 32.
    a.reals.reserve(8);
    a.reals.pushBack(1.0f);
    a.reals.pushBack(2.0f);
    // names[1] stays null and yields no chunk. The other two count their terminator: "ab" is 3
    // bytes and "xyz" is 4.
    a.names[0] = "ab";
    a.names[2] = "xyz";
    float stored[2] = {0, 0};
    // Constructs over the existing array without destroying it, which relies on b.reals still
    // being empty here.
    new (&b.reals) hkArray<float>(stored, 2, 2); // storage not owned: left out
    RecordingCollector rec;
    hkStatisticsCollectorClassListener listener;
    hkReflectedStatistics::walkReflectedMembers(&a, g_nodeClass, &rec, &listener);
    std::vector<std::string> got = rec.calls;
    // b has no virtual table: a chunk of its size, then its own members (its loaned reals are
    // left out); then a's owned reals and its two strings.
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ(got[0], "chunk next " + std::to_string(sizeof(GraphNode)));
    EXPECT_NE(std::find(got.begin(), got.end(), "chunk reals 8"), got.end());
    EXPECT_EQ(std::count(got.begin(), got.end(), "chunk names 3"), 1);
    EXPECT_EQ(std::count(got.begin(), got.end(), "chunk names 4"), 1);
    // rfind with position 0 matches only at the start, so this is a prefix test. It counts reals
    // chunks of whatever size, so one for b's loaned array would show up.
    int realsChunks = int(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("chunk reals", 0) == 0; }));
    EXPECT_EQ(realsChunks, 1);
}

TEST(ReflectedStatistics, UnregisteredObjectsOpenOnceAsEngine)
{
    ScopedThreadMemory tm;
    hkReferencedObject object;
    RecordingCollector rec;
    object.calcStatistics(&rec);
    // With no class found for the object, the name arrives null and the category is 4; after
    // registration below, the same call gives the class name and category 1.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"begin - 4", "end"}));

    // Registered with a virtual table: opened under its class with the listener's category.
    hkVtableClassRegistry* vtables = hkCreateObject<hkVtableClassRegistry>();
    hkVtableClassRegistry::replaceInstance(vtables);
    // The key is the virtual table pointer read from a live object, so the object has to exist
    // before its class can be registered.
    vtables->registerVtable(hkVtableOf(&object), &hkReferencedObjectClass);
    RecordingCollector rec2;
    object.calcStatistics(&rec2);
    EXPECT_EQ(rec2.calls, (std::vector<std::string>{"begin hkReferencedObject 1", "end"}));
    // The registry is a global instance; clearing it keeps this registration from reaching later
    // tests.
    hkVtableClassRegistry::replaceInstance(nullptr);
}

TEST(PackfileTables, ExportsAndImportsWithinBounds)
{
    ScopedThreadMemory tm;
    char section[64] = {};
    // {offset 8, "ab"} padded to 8 bytes, {offset 16, "object"} padded to 12, then -1.
    std::vector<char> table;
    // Appends the value in the byte order of the machine running the test.
    auto put32 = [&](int32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        table.insert(table.end(), b, b + 4);
    };
    put32(8);
    // Offset, text and terminator make 4 + 2 + 1 = 7 bytes, so one more zero reaches 8. For
    // "object" the sum is 11, again one short of a multiple of 4.
    table.insert(table.end(), {'a', 'b', 0, 0});
    put32(16);
    table.insert(table.end(), {'o', 'b', 'j', 'e', 'c', 't', 0, 0});
    put32(-1);
    hkArray<hkPackfileTableEntry> out;
    EXPECT_EQ(hkPackfileReadTable(table.data(), int(table.size()), section, 64, out), HK_SUCCESS);
    ASSERT_EQ(out.getSize(), 2);
    EXPECT_STREQ(out[0].name, "ab");
    EXPECT_EQ(out[0].address, section + 8);
    EXPECT_STREQ(out[1].name, "object");
    EXPECT_EQ(out[1].address, section + 16);

    struct Case {
        std::vector<char> bytes;
    } bad[] = {
        {{8, 0, 0, 0, 'a', 'b'}},          // name without terminator inside the table
        {{100, 0, 0, 0, 'a', 0, 0, 0}},    // offset past the section
        {{8, 0, 0}},                       // cut offset
    };
    for (const Case& c : bad) {
        // A fresh array for each case, so that a size of 0 shows the failed read added no entry.
        hkArray<hkPackfileTableEntry> o;
        EXPECT_EQ(hkPackfileReadTable(c.bytes.data(), int(c.bytes.size()), section, 64, o), HK_FAILURE);
        EXPECT_EQ(o.getSize(), 0);
    }
}
