// Binary packfiles read back: collide graphs written for the running layout load (from a stream
// or in place), finish and answer as the graphs they were written from; corrupt files are
// refused without reading or writing outside the bytes present.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpHeightFieldShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"
#include "physics/collide/shape/hkpStorageMeshShape.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace physics_test;

namespace {

struct Registries {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    Registries()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
    }
};

std::vector<char> writeFile(const void* object, const hkClass& klass, const hkVtableClassRegistry& vtables,
                            hkPackfileWriter::Options options = {})
{
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(object, klass, &vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(w.writePackfile(&stream, options), HK_SUCCESS);
    return std::vector<char>(bytes.begin(), bytes.end());
}

// The section-relative offsets of a written file, for editing it.
struct Layout {
    const std::vector<char>& f;
    int32_t at(int o) const
    {
        int32_t v;
        std::memcpy(&v, f.data() + o, 4);
        return v;
    }
    int numSections() const { return at(20); }
    int section(int s, int field) const { return at(64 + 48 * s + 20 + 4 * field); }
    int dataSection() const { return at(24); }
    int dataStart() const { return section(dataSection(), 0); }
};

void put(std::vector<char>& f, int at, int32_t v)
{
    std::memcpy(f.data() + at, &v, 4);
}

hkpShapeRayCastInput ray(float x, float z)
{
    hkpShapeRayCastInput in;
    in.m_from = hkVector4(x, 10, z);
    in.m_to = hkVector4(x, -10, z);
    return in;
}

void expectSameHits(const hkpShape& a, const hkpShape& b, float lo, float hi)
{
    int hits = 0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 10; ++j) {
            const float x = lo + (hi - lo) * float(i) / 40.0f;
            const float z = lo + (hi - lo) * float(j) / 10.0f;
            hkpShapeRayCastOutput oa, ob;
            const bool ha = a.castRay(ray(x, z), oa);
            ASSERT_EQ(ha, b.castRay(ray(x, z), ob)) << x << " " << z;
            if (ha) {
                ++hits;
                EXPECT_EQ(oa.m_hitFraction, ob.m_hitFraction);
                EXPECT_EQ(oa.m_shapeKeys[0], ob.m_shapeKeys[0]);
            }
        }
    }
    EXPECT_GT(hits, 0);
}

struct Graph {
    hkpBoxShape box{hkVector4(1, 2, 3), 0.0f};
    hkpSphereShape sphere{0.5f};
    const hkpShape* children[2] = {&box, &sphere};
    hkpListShape list{children, 2};
    Graph() { list.setCollisionFilterInfo(1, 0x42); }
};

void* load(hkBinaryPackfileReader& reader, const std::vector<char>& f, const Registries& r, const char* expected)
{
    hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
    if (reader.loadWholeFile(&stream) != HK_SUCCESS) {
        return nullptr;
    }
    return reader.getTopLevelObject(expected, &r.types);
}

} // namespace

TEST(BinaryPackfileReader, ListGraphLoadsAndCastsAsWritten)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    Graph g;
    const std::vector<char> f = writeFile(&g.list, hkpListShapeClass, r.vtables);
    hkBinaryPackfileReader first, second;
    auto* a = static_cast<const hkpListShape*>(load(first, f, r, "hkpListShape"));
    auto* b = static_cast<const hkpListShape*>(load(second, f, r, nullptr));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b); // two independent copies
    EXPECT_NE(a->getChildShape(0, nullptr), b->getChildShape(0, nullptr));
    EXPECT_EQ(a->getCollisionFilterInfo(1), 0x42u);
    EXPECT_EQ(static_cast<const hkpBoxShape*>(a->getChildShape(0, nullptr))->getHalfExtents().v[1], 2.0f);
    expectSameHits(g.list, *a, -3, 3);
    EXPECT_STREQ(first.getTopLevelClassName(), "hkpListShape");
    EXPECT_STREQ(first.contentsVersionString(), "Rudar-5.5.0-r1");
    EXPECT_TRUE(errors.handler.reports.empty());
    // the loaded objects with their classes; an unexpected class gives null
    hkArray<hkVariant>& objects = first.listLoadedObjects();
    EXPECT_EQ(objects.getSize(), 3);
    hkBinaryPackfileReader third;
    EXPECT_EQ(load(third, f, r, "hkpBoxShape"), nullptr);
}

TEST(BinaryPackfileReader, StorageMeshAndHeightFieldLoadInPlace)
{
    ScopedThreadMemory tm;
    Registries r;
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (int z = 0; z <= 4; ++z) {
        for (int x = 0; x <= 4; ++x) {
            vertices.insert(vertices.end(), {float(x), float((x * 7 + z * 3) % 5) * 0.1f, float(z)});
        }
    }
    for (int z = 0; z < 4; ++z) {
        for (int x = 0; x < 4; ++x) {
            const uint16_t a = uint16_t(z * 5 + x), b = uint16_t(a + 1), c = uint16_t(a + 5), d = uint16_t(c + 1);
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    }
    hkpMeshShapeSubpart part;
    part.m_vertexBase = vertices.data();
    part.m_vertexStriding = 12;
    part.m_numVertices = 25;
    part.m_indexBase = indices.data();
    part.m_stridingType = hkpMeshShapeSubpart::INDICES_INT16;
    part.m_indexStriding = 6;
    part.m_numTriangles = 32;
    hkpStorageMeshShape mesh;
    mesh.addSubpart(part);

    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 6;
    ci.m_zRes = 5;
    std::vector<float> heights(30);
    for (int i = 0; i < 30; ++i) {
        heights[size_t(i)] = float((i * 13) % 7) * 0.2f;
    }
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 30);

    struct Case {
        const hkpShape* shape;
        const hkClass* klass;
    } cases[] = {{&mesh, &hkpStorageMeshShapeClass}, {&field, &hkpStorageSampledHeightFieldShapeClass}};
    for (const Case& c : cases) {
        const std::vector<char> f = writeFile(c.shape, *c.klass, r.vtables);
        void* block = ::operator new(f.size(), std::align_val_t(16));
        std::memcpy(block, f.data(), f.size());
        {
            hkBinaryPackfileReader reader;
            ASSERT_EQ(reader.loadWholeFileInPlace(block, int(f.size())), HK_SUCCESS) << c.klass->getName();
            auto* loaded = static_cast<const hkpShape*>(reader.getTopLevelObject(c.klass->getName(), &r.types));
            ASSERT_NE(loaded, nullptr) << c.klass->getName();
            EXPECT_EQ(loaded->getType(), c.shape->getType());
            expectSameHits(*c.shape, *loaded, 0.1f, 3.9f);
            // the reader's data cleans the objects up without freeing the caller's block
        }
        ::operator delete(block, std::align_val_t(16));
    }
}

// Corrupt files: each edit is refused (the load or the finish) without reaching outside the
// file's bytes; the sanitizer build checks the reads.
TEST(BinaryPackfileReader, CorruptFilesAreRefused)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    Graph g;
    const std::vector<char> good = writeFile(&g.list, hkpListShapeClass, r.vtables);
    const Layout L{good};
    const int data = L.dataStart();
    const int s = L.dataSection();
    const int local = data + L.section(s, 1);
    const int global = data + L.section(s, 2);
    const int virtuals = data + L.section(s, 3);
    const int childInfo = data + int(offsetof(hkpListShape, m_childInfo));
    ASSERT_EQ(L.section(s, 1) % 8, 0); // the end of the data is a place a pointer could be aligned to
    // where the list's child records lie, section-relative
    int childStorage = -1;
    for (int o = local; o + 8 <= global; o += 8) {
        if (L.at(o) == int(offsetof(hkpListShape, m_childInfo))) {
            childStorage = L.at(o + 4);
        }
    }
    ASSERT_GE(childStorage, 0);
    // the second object of the section (a child) moved to another object's or an array's bytes,
    // the pointers to it following: finishing it would write its table over those bytes
    const int secondObject = virtuals + 12;
    ASSERT_NE(L.at(secondObject), 0);
    auto moveObject = [&](std::vector<char>& f, int entry, int to) {
        const int was = Layout{f}.at(entry);
        put(f, entry, to);
        for (int o = global; o + 12 <= virtuals; o += 12) {
            if (Layout{f}.at(o + 4) == s && Layout{f}.at(o + 8) == was) {
                put(f, o + 8, to);
            }
        }
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> edit;
    } cases[] = {
        {"magic", [](std::vector<char>& f) { f[0] ^= 1; }},
        {"file version after the current one", [](std::vector<char>& f) { put(f, 12, 6); }},
        {"negative file version", [](std::vector<char>& f) { put(f, 12, -1); }},
        {"4-byte pointer layout", [](std::vector<char>& f) { f[16] = 4; }},
        {"no sections", [](std::vector<char>& f) { put(f, 20, 0); }},
        {"too many sections", [](std::vector<char>& f) { put(f, 20, 5000); }},
        {"section start moved", [](std::vector<char>& f) { put(f, 64 + 48 * 2 + 20, Layout{f}.section(2, 0) + 16); }},
        {"tables out of order", [&](std::vector<char>& f) { put(f, 64 + 48 * s + 28, 0); }},
        {"section end past the file", [&](std::vector<char>& f) { put(f, 64 + 48 * s + 44, 1 << 20); }},
        {"local fixup outside the data", [&](std::vector<char>& f) { put(f, local, L.section(s, 1) + 64); }},
        // a pointer written at the end of the data would cover the first fixup entry
        {"local fixup source at the end of the data", [&](std::vector<char>& f) { put(f, local, L.section(s, 1)); }},
        {"global fixup source at the end of the data", [&](std::vector<char>& f) { put(f, global, L.section(s, 1)); }},
        {"local fixup misaligned", [&](std::vector<char>& f) { put(f, local, Layout{f}.at(local) + 4); }},
        {"local target outside the data", [&](std::vector<char>& f) { put(f, local + 4, 1 << 24); }},
        {"global fixup section", [&](std::vector<char>& f) { put(f, global + 4, 7); }},
        {"global fixup offset", [&](std::vector<char>& f) { put(f, global + 8, 1 << 24); }},
        {"virtual fixup name offset", [&](std::vector<char>& f) { put(f, virtuals + 8, 1 << 24); }},
        {"virtual fixup object outside", [&](std::vector<char>& f) { put(f, virtuals, L.section(s, 1) - 16); }},
        {"contents section", [](std::vector<char>& f) { put(f, 24, 9); }},
        {"contents class name", [](std::vector<char>& f) { put(f, 36, 1 << 20); }},
        {"array count past the data", [&](std::vector<char>& f) { put(f, childInfo + 8, 1000); put(f, childInfo + 12, int32_t(0xC0000000u | 1000)); }},
        {"array owning its storage", [&](std::vector<char>& f) { put(f, childInfo + 12, 2); }},
        {"negative array count", [&](std::vector<char>& f) { put(f, childInfo + 8, -1); }},
        {"object inside another object", [&](std::vector<char>& f) { moveObject(f, secondObject, 16); }},
        {"object over the list's array", [&](std::vector<char>& f) { moveObject(f, secondObject, childInfo - data); }},
        {"object inside an array's storage", [&](std::vector<char>& f) { moveObject(f, secondObject, childStorage); }},
    };
    for (const Case& c : cases) {
        std::vector<char> f = good;
        c.edit(f);
        hkBinaryPackfileReader reader;
        EXPECT_EQ(load(reader, f, r, nullptr), nullptr) << c.what;
        if (f.size() % 16 == 0) {
            void* block = ::operator new(f.size(), std::align_val_t(16));
            std::memcpy(block, f.data(), f.size());
            {
                hkBinaryPackfileReader inPlace;
                const bool loaded = inPlace.loadWholeFileInPlace(block, int(f.size())) == HK_SUCCESS &&
                                    inPlace.getTopLevelObject(nullptr, &r.types) != nullptr;
                EXPECT_FALSE(loaded) << c.what;
            }
            ::operator delete(block, std::align_val_t(16));
        }
    }
    // every cut of the file fails cleanly
    for (size_t n = 0; n < good.size(); n += 7) {
        std::vector<char> cut(good.begin(), good.begin() + long(n));
        hkBinaryPackfileReader reader;
        EXPECT_EQ(load(reader, cut, r, nullptr), nullptr) << n;
    }
}

// A version text of 16 characters has no terminator in the file; it is read bounded.
TEST(BinaryPackfileReader, ContentsVersionIsReadBounded)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    hkpSphereShape sphere(1.0f);
    hkPackfileWriter::Options options;
    options.m_contentsVersion = "ABCDEFGHIJKLMNOPQRSTU";
    const std::vector<char> f = writeFile(&sphere, hkpSphereShapeClass, r.vtables, options);
    hkBinaryPackfileReader reader;
    EXPECT_NE(load(reader, f, r, "hkpSphereShape"), nullptr);
    EXPECT_STREQ(reader.contentsVersionString(), "ABCDEFGHIJKLMNOP");
    ASSERT_EQ(errors.handler.reports.size(), 1u); // not the current version: a warning
    EXPECT_EQ(errors.handler.reports[0].id, 0x7aef6c06);
}

// Without contents fields the top-level object is the first of "__data__"; the update tracker
// knows every pointer of the file.
TEST(BinaryPackfileReader, ContentsFallBackToTheDataSection)
{
    ScopedThreadMemory tm;
    Registries r;
    Graph g;
    std::vector<char> f = writeFile(&g.list, hkpListShapeClass, r.vtables);
    put(f, 24, -1);
    hkBinaryPackfileReader reader;
    hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
    ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
    hkPackfileObjectUpdateTracker& tracker = reader.obtainUpdateTracker();
    void* top = reader.getTopLevelObject("hkpListShape", &r.types);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top, reader.sectionDataAt(reader.findSectionIndex("__data__"), 0));
    auto* list = static_cast<hkpListShape*>(top);
    void* child = const_cast<hkpShape*>(list->m_childInfo[0].m_shape);
    EXPECT_EQ(tracker.m_pointers.firstEntry(child) >= 0, true);
    int replacement = 0;
    tracker.swapObject(child, &replacement, nullptr);
    EXPECT_EQ(static_cast<const void*>(list->m_childInfo[0].m_shape), &replacement);
    tracker.swapObject(&replacement, child, nullptr);
}

// Without a contents class name in the header, the class asked for is still checked against the
// object's own class: a box is never handed back as a list.
TEST(BinaryPackfileReader, TopLevelObjectComesOnlyUnderItsOwnClass)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    Graph g;
    std::vector<char> f = writeFile(&g.box, hkpBoxShapeClass, r.vtables);
    put(f, 24, -1); // no contents: the first object of the data section
    put(f, 32, -1); // and no contents class name
    hkBinaryPackfileReader asList, asBox;
    EXPECT_EQ(load(asList, f, r, "hkpListShape"), nullptr);
    auto* box = static_cast<const hkpBoxShape*>(load(asBox, f, r, "hkpBoxShape"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getHalfExtents().v[2], 3.0f);
}

// A collide object whose counts name missing storage refuses the whole load: nothing finished.
TEST(BinaryPackfileReader, CollideLoadChecksRefuseTheLoad)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    hkpSampledHeightFieldBaseCinfo ci;
    ci.m_xRes = 4;
    ci.m_zRes = 4;
    std::vector<float> heights(16, 0.5f);
    hkpStorageSampledHeightFieldShape field(ci, heights.data(), 16);
    std::vector<char> f = writeFile(&field, hkpStorageSampledHeightFieldShapeClass, r.vtables);
    const Layout L{f};
    put(f, L.dataStart() + int(offsetof(hkpSampledHeightFieldShape, m_zRes)), 5); // 20 heights named, 16 stored
    hkBinaryPackfileReader reader;
    EXPECT_EQ(load(reader, f, r, nullptr), nullptr);
    EXPECT_FALSE(reader.packfileData()->isFinished());
}

// A stored allocation size (never written by the writers) would let a reference release free
// the loader's memory: loaded objects own no allocation.
TEST(BinaryPackfileReader, LoadedObjectsOwnNoAllocation)
{
    ScopedThreadMemory tm;
    Registries r;
    Graph g;
    std::vector<char> f = writeFile(&g.list, hkpListShapeClass, r.vtables);
    const Layout L{f};
    // every object of the data section claims 48 allocated bytes and a count of 1
    const int s = L.dataSection();
    for (int o = L.section(s, 3); o + 12 <= L.section(s, 4); o += 12) {
        const int from = L.at(L.dataStart() + o);
        if (from >= 0) {
            put(f, L.dataStart() + from + 8, 0x00010030);
        }
    }
    const hkBinaryPackfileReader* kept = nullptr;
    {
        hkBinaryPackfileReader reader;
        auto* list = static_cast<const hkpListShape*>(load(reader, f, r, "hkpListShape"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getMemorySize(), 0);
        EXPECT_EQ(list->getChildShape(0, nullptr)->getMemorySize(), 0);
        kept = &reader;
    } // the list's clean-up releases its children: nothing may be freed
    (void)kept;
    hkpSphereShape after(1.0f); // the thread memory still works
    EXPECT_EQ(after.getRadius(), 1.0f);
}

// A list whose child is the list itself would never end a query; a child pointer at an object of
// no shape class would be used as a shape: both refuse the load.
TEST(BinaryPackfileReader, ShapeCyclesAndForeignTargetsAreRefused)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    Graph g;
    const std::vector<char> good = writeFile(&g.list, hkpListShapeClass, r.vtables);
    const Layout L{good};
    const int s = L.dataSection();
    const int globals = L.dataStart() + L.section(s, 2);
    ASSERT_EQ(L.at(globals + 4), s);
    {
        std::vector<char> f = good;
        put(f, globals + 8, L.at(28)); // the first child: the list itself
        hkBinaryPackfileReader reader;
        EXPECT_EQ(load(reader, f, r, nullptr), nullptr);
    }
    {
        // the first child at the child-info array inside the list: not an object start
        std::vector<char> f = good;
        put(f, globals + 8, L.at(28) + 16);
        hkBinaryPackfileReader reader;
        EXPECT_EQ(load(reader, f, r, nullptr), nullptr);
    }
    hkBinaryPackfileReader reader;
    EXPECT_NE(load(reader, good, r, nullptr), nullptr);
}

// A file that names an object by an abstract class of the right family (the sphere as a plain
// "hkpShape"): the pointer to it passes the class check, but nothing can make the object, so
// its table would stay raw bytes. The file is refused instead of handing out the list.
TEST(BinaryPackfileReader, ObjectsOfClassesThatCannotBeMadeRefuseTheFile)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    Registries r;
    Graph g;
    std::vector<char> f = writeFile(&g.list, hkpListShapeClass, r.vtables);
    const std::string name = "hkpSphereShape";
    auto at = std::search(f.begin(), f.end(), name.begin(), name.end());
    ASSERT_NE(at, f.end());
    std::memcpy(&*at, "hkpShape", 9); // the name ends after "hkpShape" now
    hkBinaryPackfileReader reader;
    EXPECT_EQ(load(reader, f, r, nullptr), nullptr);
    EXPECT_FALSE(errors.handler.reports.empty());
}

// A child pointer whose fixup is well formed but lands on the wrong bytes: misaligned, inside
// another object, inside the list's own child records, or at the end of the section. The load
// is refused before anything is finished, and the report names where the pointer is stored.
TEST(BinaryPackfileReader, ChildPointersLandOnTheStartOfAnObjectOfTheirClass)
{
    ScopedThreadMemory tm;
    Registries r;
    Graph g;
    const std::vector<char> good = writeFile(&g.list, hkpListShapeClass, r.vtables);
    const Layout L{good};
    const int s = L.dataSection();
    const int globals = L.dataStart() + L.section(s, 2);
    const int slot = L.at(globals);
    const int box = L.at(globals + 8);
    const int list = L.at(28);
    struct Case {
        const char* what;
        int target;
        bool named; // refused by the pointer check, which names the place
    } cases[] = {
        {"misaligned", box + 2, true},
        {"inside the box", box + 16, true},
        {"inside the list", list + 16, true},
        {"at the end of the section's data", L.section(s, 1), false},
    };
    for (const Case& c : cases) {
        std::vector<char> f = good;
        put(f, globals + 8, c.target);
        ScopedErrorHandler errors;
        hkBinaryPackfileReader reader;
        EXPECT_EQ(load(reader, f, r, nullptr), nullptr) << c.what;
        EXPECT_EQ(reader.getTopLevelObject("hkpListShape", &r.types), nullptr) << c.what;
        EXPECT_EQ(reader.listLoadedObjects().getSize(), 0) << c.what;
        if (c.named) {
            const std::string at = "section " + std::to_string(s);
            const std::string from = at + " \"__data__\" offset " + std::to_string(slot);
            const std::string to = at + " \"__data__\" offset " + std::to_string(c.target);
            bool found = false;
            for (const auto& report : errors.handler.reports) {
                found = found || (report.text.find(from) != std::string::npos && report.text.find(to) != std::string::npos);
            }
            EXPECT_TRUE(found) << c.what << ": " << (errors.handler.reports.empty() ? "" : errors.handler.reports[0].text);
        } else {
            EXPECT_FALSE(errors.handler.reports.empty()) << c.what;
        }
    }
    hkBinaryPackfileReader reader;
    EXPECT_NE(load(reader, good, r, "hkpListShape"), nullptr);
}
