// Binary packfiles section by section: sections loaded from a seekable stream in any order,
// pointers into sections left out, sections unloaded (their objects cleaned up, their memory
// freed, pointers into them cleared), the loaded-object list as the objects reachable from the
// contents, and the class registry of a loaded file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "HomogeneousArraySupport.h"
#include "TestSupport.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/reflection/hkClassNameRegistry.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

using namespace physics_test;

namespace {

// Addresses in the order their clean-up ran. Global because the clean-up is a plain function with
// no context argument, so tests must clear it between the phases they compare.
std::vector<const void*> g_cleaned;

void recordCleanup(void* object)
{
    g_cleaned.push_back(object);
}

// The built-in type infos, each with a clean-up that records the object it was given.
struct RecordingRegistries {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    // The type registry is given the addresses of these elements, so they must not move once
    // registered.
    std::vector<hkTypeInfo> recording;
    RecordingRegistries()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        int n = 0;
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            ++n;
        }
        // Room for every element up front: growth during the loop below would reallocate and leave
        // the addresses registered so far dangling.
        recording.reserve(size_t(n));
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            // Name, finish function and vtable are those of the built-in entry, so objects are
            // matched and finished as usual and only the clean-up is replaced.
            recording.emplace_back((*t)->m_typeName, (*t)->m_finishLoadedObjectFunction, recordCleanup,
                                   (*t)->getVtable());
            types.registerTypeInfo(&recording.back());
        }
        g_cleaned.clear();
    }
};

// A list of a box and a sphere; the sphere optionally in a section of its own, exported.
struct SectionGraph {
    // Members initialise in declaration order, which this relies on: children takes the addresses
    // of box and sphere, and list is built from children. A copied graph would still point at the
    // shapes of its source, so pass it by reference.
    hkpBoxShape box{hkVector4(1, 2, 3), 0.0f};
    hkpSphereShape sphere{0.5f};
    const hkpShape* children[2] = {&box, &sphere};
    hkpListShape list{children, 2};
};

// Writes the graph to memory and returns the bytes as a vector that tests can patch or cut. With
// sphereApart the sphere goes to a section tagged "apart" and is exported as "ball"; both must be
// declared before the file is written.
std::vector<char> writeSectionFile(const SectionGraph& g, const RecordingRegistries& r, bool sphereApart)
{
    hkBinaryPackfileWriter w;
    if (sphereApart) {
        w.placeObjectInSection(&g.sphere, "apart");
        w.declareExport(&g.sphere, "ball");
    }
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_EQ(w.writePackfile(&stream, {}), HK_SUCCESS);
    return std::vector<char>(bytes.begin(), bytes.end());
}

// Word at byte offset o from the start of the file, in the byte order of the host. Copied with
// memcpy so o need not be aligned; the caller keeps o + 4 within the file.
int32_t at_(const std::vector<char>& f, int o)
{
    int32_t v;
    std::memcpy(&v, f.data() + o, 4);
    return v;
}

// Overwrites four bytes in place. The size never changes, so every other offset in the file stays
// valid.
void putWord(std::vector<char>& f, int o, int32_t v)
{
    std::memcpy(f.data() + o, &v, 4);
}

// {section, offset} of the stored object of the class and of its class name, from the file's
// virtual fixups.
struct Stored {
    // All -1 means no stored object of the class was found, which callers test through section.
    int section = -1, offset = -1, nameSection = -1, nameOffset = -1;
};
// Walks the virtual fixups of every section and compares the class name each one points to. The
// search does not stop at a match, so with several objects of one class the last one is returned.
Stored findStored(const std::vector<char>& f, const char* className)
{
    Stored s;
    const int n = at_(f, 20);
    // Word k after the tag of section header i. Headers start at byte 64, take 48 bytes each and
    // begin with a 20-byte tag. Word 0 is where the section's data starts in the file, words 3 and
    // 4 bound its virtual fixups relative to that start. For example field(2, 3) reads byte 64 +
    // 96 + 20 + 12 = 192.
    auto field = [&](int i, int k) { return at_(f, 64 + 48 * i + 20 + 4 * k); };
    for (int i = 0; i < n; ++i) {
        const int base = field(i, 0);
        // Each entry is three words: object offset, section of the class name, offset of the class
        // name. The bound on o + 12 leaves out a remainder too short for an entry.
        for (int o = field(i, 3); o + 12 <= field(i, 4); o += 12) {
            const int from = at_(f, base + o);
            const int ns = at_(f, base + o + 4);
            const int no = at_(f, base + o + 8);
            // An entry starting with -1 describes no object. It has to be ruled out first, because
            // ns is then used to index the section headers.
            if (from != -1 && std::strcmp(f.data() + field(ns, 0) + no, className) == 0) {
                s = {i, from, ns, no};
            }
        }
    }
    return s;
}

// Index of the section header with this tag, or -1 if there is none.
int sectionIndex(const std::vector<char>& f, const char* tag)
{
    for (int i = 0; i < at_(f, 20); ++i) {
        if (std::strcmp(f.data() + 64 + 48 * i, tag) == 0) {
            return i;
        }
    }
    return -1;
}

// Casts a vertical ray 20 units long from y = 10 to y = -10 at the given x. A surface at height y
// is hit at fraction (10 - y) / 20, so y = 2 gives 0.4.
hkpShapeRayCastOutput castDown(const hkpShape& shape, float x)
{
    hkpShapeRayCastInput in;
    in.m_from = hkVector4(x, 10, 0);
    in.m_to = hkVector4(x, -10, 0);
    hkpShapeRayCastOutput out;
    shape.castRay(in, out);
    return out;
}

// Header and section headers from a stream whose file starts 16 bytes in.
struct PiecewiseLoad {
    // The stream borrows this buffer, so bytes is declared first: it is built before the stream
    // and destroyed after it.
    std::vector<char> bytes;
    hkMemoryStreamReader stream;
    hkBinaryPackfileReader reader;
    explicit PiecewiseLoad(const std::vector<char>& file)
        : bytes(PrefixedBy16(file)), stream(bytes.data(), int(bytes.size()), hkMemoryStreamReader::BUFFER_BORROW)
    {
        // The packfile does not begin at stream position 0, so section offsets only lead to the
        // right bytes if they are counted from where the header was read.
        stream.seek(16, SEEK_FROM_START);
        EXPECT_EQ(reader.readHeader(&stream), HK_SUCCESS);
        EXPECT_EQ(reader.readSectionHeaders(&stream), HK_SUCCESS);
    }
    static std::vector<char> PrefixedBy16(const std::vector<char>& file)
    {
        // Filled with 'x' rather than zeros, so that reading from the wrong start gives bytes that
        // do not look like an empty field.
        std::vector<char> b(16 + file.size(), 'x');
        std::copy(file.begin(), file.end(), b.begin() + 16);
        return b;
    }
};

} // namespace

// The list holds the objects reachable from the contents, each once, depth first in member
// order, with the class each was stored as.
TEST(BinaryPackfileSections, LoadedObjectsAreThoseReachableFromTheContents)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    SectionGraph g;
    // Both children are the same box, so the loaded list has two pointers to one object and must
    // still report it once.
    const hkpShape* twice[2] = {&g.box, &g.box};
    hkpListShape shared(twice, 2);

    struct Case {
        const char* name;
        const hkpListShape* list;
        const char* contentsClass; // the contents moved to the stored object of this class
        std::vector<const hkClass*> expected;
    };
    // The expected classes follow the walk: the list first, then its children in order. In the
    // last case the walk starts at the box, which leads to neither the list nor the sphere, so one
    // object remains.
    const Case cases[] = {
        {"whole graph", &g.list, nullptr, {&hkpListShapeClass, &hkpBoxShapeClass, &hkpSphereShapeClass}},
        {"shared child once", &shared, nullptr, {&hkpListShapeClass, &hkpBoxShapeClass}},
        {"contents is a child", &g.list, "hkpBoxShape", {&hkpBoxShapeClass}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hkBinaryPackfileWriter w;
        w.setContentsWithRegistry(c.list, hkpListShapeClass, &r.vtables);
        hkArray<char> bytes;
        hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
        ASSERT_EQ(w.writePackfile(&out, {}), HK_SUCCESS);
        std::vector<char> f(bytes.begin(), bytes.end());
        // Redirects the contents by patching the header: words 24 and 28 hold the section and
        // offset of the object, words 32 and 36 the section and offset of its class name. All four
        // must change together, or the object would be read as another class.
        if (c.contentsClass) {
            const Stored s = findStored(f, c.contentsClass);
            ASSERT_GE(s.section, 0);
            putWord(f, 24, s.section);
            putWord(f, 28, s.offset);
            putWord(f, 32, s.nameSection);
            putWord(f, 36, s.nameOffset);
        }
        hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkBinaryPackfileReader reader;
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
        hkArray<hkVariant>& objects = reader.listLoadedObjects();
        ASSERT_EQ(objects.getSize(), int(c.expected.size()));
        for (int i = 0; i < objects.getSize(); ++i) {
            EXPECT_EQ(objects[i].m_class, c.expected[size_t(i)]) << i;
        }
        // the first is the top-level object; every object once
        EXPECT_EQ(objects[0].m_object, reader.getTopLevelObject(nullptr, &r.types));
        for (int i = 0; i < objects.getSize(); ++i) {
            for (int j = i + 1; j < objects.getSize(); ++j) {
                EXPECT_NE(objects[i].m_object, objects[j].m_object);
            }
        }
    }
}

TEST(BinaryPackfileSections, SectionsLoadFromTheStreamInAnyOrder)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    SectionGraph g;
    PiecewiseLoad load(writeSectionFile(g, r, true));
    const int n = load.reader.getNumSections();
    ASSERT_GE(n, 4);
    // From last to first, so no section can depend on a lower-numbered one being present. Pointers
    // between sections wait for resolveGlobalFixups below.
    for (int i = n - 1; i >= 0; --i) {
        ASSERT_EQ(load.reader.loadSectionFromStream(&load.stream, i), HK_SUCCESS) << i;
    }
    EXPECT_EQ(load.reader.loadSectionFromStream(&load.stream, 0), HK_FAILURE); // loaded already
    // n is one past the last valid index.
    EXPECT_EQ(load.reader.loadSectionFromStream(&load.stream, n), HK_FAILURE);
    EXPECT_EQ(load.reader.loadSectionFromStream(&load.stream, -1), HK_FAILURE);
    ASSERT_EQ(load.reader.resolveGlobalFixups(), HK_SUCCESS);
    auto* list = static_cast<const hkpListShape*>(load.reader.getTopLevelObject("hkpListShape", &r.types));
    ASSERT_NE(list, nullptr);
    // The sphere has radius 0.5, so the rays at -0.9 and 0.9 pass beside it while those at 0 and
    // 0.3 go through its extent too. Equal shape keys show that the same child is hit first in
    // both lists.
    for (float x : {-0.9f, 0.0f, 0.3f, 0.9f}) {
        const hkpShapeRayCastOutput a = castDown(g.list, x), b = castDown(*list, x);
        // Compared exactly, without a tolerance: loading has to reproduce the shapes bit for bit.
        EXPECT_EQ(a.m_hitFraction, b.m_hitFraction) << x;
        EXPECT_EQ(a.m_shapeKeys[0], b.m_shapeKeys[0]) << x;
    }
    EXPECT_EQ(load.reader.packfileData()->exports().getSize(), 1);
    // the objects are in use: no more sections come in
    ASSERT_EQ(load.reader.unloadSection(n - 1), HK_SUCCESS);
    // The section was just unloaded, so this is not the "loaded already" refusal from above. It is
    // refused because getTopLevelObject has already handed out objects.
    EXPECT_EQ(load.reader.loadSectionFromStream(&load.stream, n - 1), HK_FAILURE);
}

// Pointers into a section that is not loaded are null; loading it later and resolving again
// fills them.
TEST(BinaryPackfileSections, PointersIntoSectionsNotLoadedAreNull)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    SectionGraph g;
    const std::vector<char> file = writeSectionFile(g, r, true);
    const int apart = sectionIndex(file, "apart");
    ASSERT_GE(apart, 0);
    // Makes sure the sphere really is in the section left out; otherwise the null pointer checked
    // below would prove nothing.
    ASSERT_EQ(findStored(file, "hkpSphereShape").section, apart);
    PiecewiseLoad load(file);
    for (int i = 0; i < load.reader.getNumSections(); ++i) {
        if (i != apart) {
            ASSERT_EQ(load.reader.loadSectionFromStream(&load.stream, i), HK_SUCCESS);
        }
    }
    // A missing target section is not an error here: resolving succeeds and leaves the pointers
    // into it null.
    ASSERT_EQ(load.reader.resolveGlobalFixups(), HK_SUCCESS);
    const Stored list = findStored(file, "hkpListShape");
    const void* stored = load.reader.sectionDataAt(list.section, list.offset);
    ASSERT_NE(stored, nullptr);
    // the list is not finished yet: its children are read through its record, not as a list
    auto child = [&](int k) {
        // Member offsets come from the reflection record, so the raw bytes can be read without
        // treating them as a live hkpListShape.
        const hkClassMember* info = hkpListShapeClass.getMemberByName("childInfo");
        const char* data;
        // The array member begins with the pointer to its elements.
        std::memcpy(&data, static_cast<const char*>(stored) + info->m_offset, sizeof(data));
        const void* shape;
        // Element k starts k element sizes into the array, and its shape pointer lies at the
        // member's offset within it. With k = 1 this is the sphere's slot, with k = 0 the box's.
        std::memcpy(&shape,
                    data + k * info->m_class->getObjectSize() + info->m_class->getMemberByName("shape")->m_offset,
                    sizeof(shape));
        return shape;
    };
    EXPECT_EQ(load.reader.sectionDataAt(apart, 0), nullptr);
    EXPECT_EQ(child(1), nullptr);
    EXPECT_NE(child(0), nullptr);

    ASSERT_EQ(load.reader.loadSectionFromStream(&load.stream, apart), HK_SUCCESS);
    // Loading a section makes the earlier resolve out of date, so no object is handed out until
    // resolveGlobalFixups has run again.
    EXPECT_EQ(load.reader.getTopLevelObject(nullptr, &r.types), nullptr); // not resolved yet
    ASSERT_EQ(load.reader.resolveGlobalFixups(), HK_SUCCESS);
    const Stored sphere = findStored(file, "hkpSphereShape");
    EXPECT_EQ(child(1), load.reader.sectionDataAt(sphere.section, sphere.offset));
    // The object is finished where it was loaded, so its address is that of the raw record read
    // earlier.
    EXPECT_EQ(load.reader.getTopLevelObject("hkpListShape", &r.types), stored);
}

// Unloading cleans up exactly the section's finished objects, forgets its exports, frees its
// memory (not memory the caller gave) and clears the pointers other sections held into it.
TEST(BinaryPackfileSections, UnloadingASectionCleansUpItsObjectsAndClearsPointersIntoIt)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    SectionGraph g;
    const std::vector<char> file = writeSectionFile(g, r, true);
    const int apart = sectionIndex(file, "apart");
    const Stored listAt = findStored(file, "hkpListShape");
    // Both kinds of ownership: in place the data lies in the caller's block, from a stream the
    // reader allocates it.
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "from a stream");
        g_cleaned.clear();
        // Loading in place works directly in this block, so it is 16-byte aligned and is released
        // only after the scope holding the reader has ended.
        void* block = ::operator new(file.size(), std::align_val_t(16));
        std::memcpy(block, file.data(), file.size());
        {
            hkBinaryPackfileReader reader;
            hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
            ASSERT_EQ(inPlace ? reader.loadWholeFileInPlace(block, int(file.size())) : reader.loadWholeFile(&stream),
                      HK_SUCCESS);
            // This call finishes the objects. It has to come before the unloads, since only
            // finished objects are cleaned up.
            auto* list = static_cast<const hkpListShape*>(reader.getTopLevelObject("hkpListShape", &r.types));
            ASSERT_NE(list, nullptr);
            // Remembered now because unloading sets the list's own pointer to null.
            const void* sphere = list->m_childInfo[1].m_shape;
            const void* box = list->m_childInfo[0].m_shape;
            ASSERT_EQ(reader.listLoadedObjects().getSize(), 3);
            const int allocations = reader.packfileData()->getNumAllocations();

            ASSERT_EQ(reader.unloadSection(apart), HK_SUCCESS);
            EXPECT_EQ(g_cleaned, std::vector<const void*>{sphere});
            EXPECT_EQ(list->m_childInfo[1].m_shape, nullptr);
            EXPECT_EQ(list->m_childInfo[0].m_shape, box);
            EXPECT_EQ(reader.sectionDataAt(apart, 0), nullptr);
            // From a stream, the section's buffer is the one allocation given back. In place there
            // was none for it, so the count stays the same.
            EXPECT_EQ(reader.packfileData()->getNumAllocations(), allocations - (inPlace ? 0 : 1));
            ASSERT_EQ(reader.listLoadedObjects().getSize(), 2);
            if (!inPlace) {
                EXPECT_EQ(reader.packfileData()->exports().getSize(), 0);
            }
            EXPECT_EQ(reader.unloadSection(apart), HK_FAILURE);

            g_cleaned.clear();
            // The box shares the list's section, so both are cleaned up here. The sphere is
            // already gone and must not be recorded again.
            ASSERT_EQ(reader.unloadSection(listAt.section), HK_SUCCESS);
            std::vector<const void*> expected = {list, box};
            // Sorted on both sides because the order of clean-up within a section is not part of
            // what is tested.
            std::sort(g_cleaned.begin(), g_cleaned.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(g_cleaned, expected);
            EXPECT_EQ(reader.listLoadedObjects().getSize(), 0);
            // Emptied so that anything recorded by the reader's destructor shows up in the check
            // after the scope.
            g_cleaned.clear();
        }
        EXPECT_TRUE(g_cleaned.empty()); // nothing cleaned up twice at destruction
        ::operator delete(block, std::align_val_t(16));
    }
}

TEST(BinaryPackfileSections, PiecewiseCallsOutOfOrderAreRefused)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    SectionGraph g;
    const std::vector<char> file = writeSectionFile(g, r, false);
    hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkBinaryPackfileReader reader;
    EXPECT_EQ(reader.readSectionHeaders(&stream), HK_FAILURE); // no header yet
    EXPECT_EQ(reader.loadSectionFromStream(&stream, 0), HK_FAILURE);
    EXPECT_EQ(reader.resolveGlobalFixups(), HK_FAILURE);
    EXPECT_EQ(reader.unloadSection(0), HK_FAILURE);
    ASSERT_EQ(reader.readHeader(&stream), HK_SUCCESS);
    EXPECT_EQ(reader.readHeader(&stream), HK_FAILURE);
    ASSERT_EQ(reader.readSectionHeaders(&stream), HK_SUCCESS);
    // objects whose class names were not loaded
    const Stored list = findStored(file, "hkpListShape");
    // The steps below need the class names in a section of their own, so that the list can be
    // loaded without them.
    ASSERT_NE(list.section, list.nameSection);
    ASSERT_EQ(reader.loadSectionFromStream(&stream, list.section), HK_SUCCESS);
    // Unlike a missing pointer target, a missing class name fails the resolve, as the loaded
    // object would have no known class.
    EXPECT_EQ(reader.resolveGlobalFixups(), HK_FAILURE);
    // The failed resolve does not spoil the reader: supplying the missing section and resolving
    // again succeeds, even though other sections may still be out.
    ASSERT_EQ(reader.loadSectionFromStream(&stream, list.nameSection), HK_SUCCESS);
    EXPECT_EQ(reader.resolveGlobalFixups(), HK_SUCCESS);
    EXPECT_NE(reader.getTopLevelObject("hkpListShape", &r.types), nullptr);
    // a section cut short keeps nothing
    std::vector<char> cut(file.begin(), file.end() - 8);
    hkMemoryStreamReader shortStream(cut.data(), int(cut.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkBinaryPackfileReader second;
    ASSERT_EQ(second.readHeader(&shortStream), HK_SUCCESS);
    ASSERT_EQ(second.readSectionHeaders(&shortStream), HK_SUCCESS);
    const int last = second.getNumSections() - 1;
    const int before = second.packfileData()->getNumAllocations();
    EXPECT_EQ(second.loadSectionFromStream(&shortStream, last), HK_FAILURE);
    EXPECT_EQ(second.sectionDataAt(last, 0), nullptr);
    // The count is back at its earlier value, so no buffer for the failed section remains.
    EXPECT_EQ(second.packfileData()->getNumAllocations(), before);
}

// The registry of a loaded file: its own map holds the running records named by the file's class
// records and the meta classes, and it falls back to the registry of the contents version.
TEST(BinaryPackfileSections, ClassRegistryChainsToTheContentsVersion)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    SectionGraph g;
    const std::vector<char> file = writeSectionFile(g, r, false);
    hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkBinaryPackfileReader reader;
    ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
    // The caller receives a reference and gives it back with removeReference.
    hkClassNameRegistry* classes = reader.buildClassNameRegistry();
    ASSERT_NE(classes, nullptr);
    EXPECT_NE(dynamic_cast<hkChainedClassNameRegistry*>(classes), nullptr);
    // Compared by address: the answer has to be the record compiled into the program, not a copy
    // read from the file.
    EXPECT_EQ(classes->getClassByName("hkpListShape"), &hkpListShapeClass);
    EXPECT_EQ(classes->getClassByName("hkpSphereShape"), &hkpSphereShapeClass);
    EXPECT_NE(classes->getClassByName("hkClassMember"), nullptr);
    // not in the file: answered by the next registry
    EXPECT_EQ(classes->getClassByName("hkpCapsuleShape"), &hkpCapsuleShapeClass);
    EXPECT_EQ(classes->getClassByName("noSuchClass"), nullptr);
    classes->removeReference();

    // a file without class records gets the version's registry itself
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(&g.list, hkpListShapeClass, &r.vtables);
    hkArray<char> bare;
    hkArrayStreamWriter out(&bare, hkArrayStreamWriter::ARRAY_BORROW);
    hkPackfileWriter::Options options;
    // Leaves the class records out of the file, so there is nothing to fill a map of the file's
    // own and no chained registry is expected.
    options.m_writeMetaInfo = false;
    ASSERT_EQ(w.writePackfile(&out, options), HK_SUCCESS);
    hkMemoryStreamReader bareStream(bare.begin(), bare.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    hkBinaryPackfileReader bareReader;
    ASSERT_EQ(bareReader.loadWholeFile(&bareStream), HK_SUCCESS);
    hkClassNameRegistry* version = bareReader.buildClassNameRegistry();
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(dynamic_cast<hkChainedClassNameRegistry*>(version), nullptr);
    EXPECT_EQ(version->getClassByName("hkpListShape"), &hkpListShapeClass);
    version->removeReference();
}

// An array of objects of a class named by the array: loaded with the running record of that
// class; a class pointer aimed at anything but a running record refuses the file.
TEST(BinaryPackfileSections, HomogeneousArraysNameARunningClass)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    ScopedRunningClasses running;
    const Box boxes[2] = {{{1, 2, 3, 0}, {4, 5, 6, 0}}, {{-7, 8, 9, 0}, {10, 11, 12.5f, 0}}};
    VertexBuffer vb;
    vb.set(&hkAabbClass, boxes, 2);
    hkBinaryPackfileWriter w;
    // The vertex buffer is written from raw bytes together with the class record that describes
    // them, not from a C++ type.
    w.setContentsWithRegistry(vb.bytes, vb.klass, &r.vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    ASSERT_EQ(w.writePackfile(&out, {}), HK_SUCCESS);
    const std::vector<char> file(bytes.begin(), bytes.end());
    // Byte offset of the array member within the object, used both to read the loaded object and
    // to find the member's fixups in the file.
    const int at = vb.at("vertexData");
    {
        hkMemoryStreamReader stream(file.data(), int(file.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkBinaryPackfileReader reader;
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
        const void* loaded = reader.getTopLevelObject("hkxVertexBuffer", &r.types);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(VertexBuffer::elementClass(loaded, at), &hkAabbClass);
        ASSERT_EQ(VertexBuffer::count(loaded, at), 2);
        EXPECT_EQ(std::memcmp(VertexBuffer::elements(loaded, at), boxes, sizeof(boxes)), 0);
        // The two elements belong to the array and do not count as objects; only the vertex buffer
        // is listed.
        EXPECT_EQ(reader.listLoadedObjects().getSize(), 1);
    }
    // the class pointer's global fixup aimed at the vertex buffer itself
    const Stored object = findStored(file, "hkxVertexBuffer");
    std::vector<char> bad = file;
    const int base = at_(bad, 64 + 48 * object.section + 20);
    bool aimed = false;
    // Header bytes 28 and 32 bound the section's global fixups, relative to its data start. Each
    // is three words: offset of the pointer, target section, target offset.
    for (int o = at_(bad, 64 + 48 * object.section + 28); o + 12 <= at_(bad, 64 + 48 * object.section + 32); o += 12) {
        // The class pointer is the first thing in the array member, so its fixup starts from the
        // object's offset plus the member's.
        if (at_(bad, base + o) == object.offset + at) {
            putWord(bad, base + o + 4, object.section);
            putWord(bad, base + o + 8, object.offset);
            aimed = true;
        }
    }
    // Without this, a file in which no fixup matched would go on unpatched.
    ASSERT_TRUE(aimed);
    hkMemoryStreamReader stream(bad.data(), int(bad.size()), hkMemoryStreamReader::BUFFER_BORROW);
    hkBinaryPackfileReader reader;
    // Reading the file still succeeds. The bad class pointer only shows when objects are asked
    // for: the list is empty and there is no top-level object.
    ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS);
    EXPECT_EQ(reader.listLoadedObjects().getSize(), 0);
    EXPECT_EQ(reader.getTopLevelObject(nullptr, &r.types), nullptr);
}

// The elements of an array of objects of a named class share no byte with an object: elements
// stored over the vertex buffer itself, or starting inside it, refuse the file; the elements where
// they were written load.
TEST(BinaryPackfileSections, NamedClassArrayElementsOverAnObjectAreRefused)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    RecordingRegistries r;
    ScopedRunningClasses running;
    const Box boxes[2] = {{{1, 2, 3, 0}, {4, 5, 6, 0}}, {{-7, 8, 9, 0}, {10, 11, 12.5f, 0}}};
    VertexBuffer vb;
    vb.set(&hkAabbClass, boxes, 2);
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(vb.bytes, vb.klass, &r.vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    ASSERT_EQ(w.writePackfile(&out, {}), HK_SUCCESS);
    const std::vector<char> file(bytes.begin(), bytes.end());
    const Stored object = findStored(file, "hkxVertexBuffer");
    const int base = at_(file, 64 + 48 * object.section + 20);
    // The pointer to the elements follows the class pointer, hence one pointer size past the start
    // of the member.
    const int slot = object.offset + vb.at("vertexData") + int(sizeof(void*));
    int fixup = -1;
    // Header bytes 24 and 28 bound the local fixups, which join two places in the same section.
    // Each is two words, the offset of the pointer and the offset it points to, so the step is 8
    // rather than 12.
    for (int o = at_(file, 64 + 48 * object.section + 24); o + 8 <= at_(file, 64 + 48 * object.section + 28); o += 8) {
        if (at_(file, base + o) == slot) {
            fixup = base + o;
        }
    }
    ASSERT_GE(fixup, 0);
    // The target as the writer stored it. It serves as the control case, showing that patching the
    // fixup does not by itself make the file fail.
    const int written = at_(file, fixup + 4);
    // Targets are offsets within the section. The two bad ones put the elements at the first byte
    // of the vertex buffer and 16 bytes into it, so a check for equal start addresses alone would
    // miss the second.
    const struct {
        const char* what;
        int target;
        bool loads;
    } cases[] = {
        {"as written", written, true},
        {"over the object", object.offset, false},
        {"starting inside the object", object.offset + 16, false},
    };
    for (const auto& c : cases) {
        std::vector<char> f = file;
        putWord(f, fixup + 4, c.target);
        hkMemoryStreamReader stream(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkBinaryPackfileReader reader;
        // Loading succeeds in all three cases; the overlap is only refused by getTopLevelObject.
        ASSERT_EQ(reader.loadWholeFile(&stream), HK_SUCCESS) << c.what;
        EXPECT_EQ(reader.getTopLevelObject("hkxVertexBuffer", &r.types) != nullptr, c.loads) << c.what;
    }
}
