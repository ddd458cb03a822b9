// The loader keeps every loaded file's data until it goes, cleans up objects only it holds, and
// the root-level container finds objects by type and name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "physics/base/memory/hkThreadMemory.h"
#include "physics/base/reflection/hkBuiltinClasses.h"
#include "physics/base/serialize/hkBinaryPackfileReader.h"
#include "physics/base/serialize/hkBinaryPackfileWriter.h"
#include "physics/base/serialize/hkLoader.h"
#include "physics/base/serialize/hkRootLevelContainer.h"
#include "physics/base/stream/hkArrayStreamWriter.h"
#include "physics/base/stream/hkMemoryStreamReader.h"
#include "physics/collide/shape/hkpBoxShape.h"
#include "physics/collide/shape/hkpListShape.h"
#include "physics/collide/shape/hkpSphereShape.h"

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

using namespace physics_test;

namespace {

// Shared by the tests in this file, so each one that counts sets it to zero first.
int g_sphereCleanups = 0;
// Counts the call and then passes it on to the built-in cleanup, so the loaded sphere is still
// taken down as usual.
void countSphereCleanup(void* p)
{
    ++g_sphereCleanups;
    hkBuiltinClasses::getTypeInfo("hkpSphereShape")->cleanupLoadedObject(p);
}

// Supplies what writing and loading need: the vtable registry tells the writer the class of each
// object, and the type registry serves the loader. The sphere's entry is replaced by one whose
// cleanup is counted.
struct LoaderRegistries {
    hkVtableClassRegistry vtables;
    hkTypeInfoRegistry types;
    hkTypeInfo sphereInfo{"hkpSphereShape", nullptr, &countSphereCleanup, nullptr};
    LoaderRegistries()
    {
        vtables.registerTypeInfoList(hkBuiltinClasses::getTypeInfoList(), hkBuiltinClasses::getClassList());
        // The list ends with a null pointer. The built-in entries go in first so that the counting
        // entry, registered under the same name afterwards, is the one in effect.
        for (const hkTypeInfo* const* t = hkBuiltinClasses::getTypeInfoList(); *t; ++t) {
            types.registerTypeInfo(*t);
        }
        const hkTypeInfo* real = hkBuiltinClasses::getTypeInfo("hkpSphereShape");
        // Only the cleanup differs from the real entry; the finish function and vtable are taken
        // over so that loaded spheres work normally.
        sphereInfo.m_finishLoadedObjectFunction = real->m_finishLoadedObjectFunction;
        sphereInfo.m_vtable = real->m_vtable;
        types.registerTypeInfo(&sphereInfo);
    }
};

// A container naming a list of a box and a sphere, and the sphere again.
struct Scene {
    hkpBoxShape box{hkVector4(1, 1, 1), 0.0f};
    hkpSphereShape sphere{0.5f};
    const hkpShape* children[2] = {&box, &sphere};
    hkpListShape list{children, 2};
    hkRootLevelContainerNamedVariant variants[2];
    hkRootLevelContainer container;
    Scene()
    {
        variants[0].set("scene", &list, &hkpListShapeClass);
        variants[1].set("ball", &sphere, &hkpSphereShapeClass);
        container.m_namedVariants = variants;
        container.m_numNamedVariants = 2;
    }
};

// Returns the file as a plain vector, because the array that the stream writes into is gone when
// the function ends. A failed write is reported but doesn't stop the caller.
std::vector<char> writeContainer(const hkRootLevelContainer& c, const hkVtableClassRegistry& vtables)
{
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(&c, hkRootLevelContainerClass, &vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter stream(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    EXPECT_EQ(w.writePackfile(&stream, hkPackfileWriter::Options()), HK_SUCCESS);
    return std::vector<char>(bytes.begin(), bytes.end());
}

} // namespace

// The tests read loaded containers through the native structs, so the reflected sizes and the
// variant's offset must agree with what the compiler laid out.
TEST(Loader, ContainerRecordMatchesTheNativeTypes)
{
    ScopedThreadMemory tm;
    EXPECT_EQ(hkRootLevelContainerClass.getObjectSize(), int(sizeof(hkRootLevelContainer)));
    EXPECT_EQ(hkRootLevelContainerNamedVariantClass.getObjectSize(), int(sizeof(hkRootLevelContainerNamedVariant)));
    EXPECT_EQ(hkRootLevelContainerNamedVariantClass.getMemberByName("variant")->m_offset,
              offsetof(hkRootLevelContainerNamedVariant, m_variant));
}

// The same file loaded twice gives two independent copies; both go with the loader, their
// objects cleaned up first.
TEST(Loader, SameFileTwiceKeepsTwoCopies)
{
    // Declared first so that it is destroyed last, after everything that may still return memory
    // to it.
    ScopedThreadMemory tm;
    LoaderRegistries r;
    Scene s;
    const std::vector<char> f = writeContainer(s.container, r.vtables);
    // Cached blocks would blur the count, so the cache is emptied before both readings of
    // liveBlocks.
    hkThreadMemory::getInstance().releaseCachedMemory();
    const int before = tm.main.liveBlocks;
    g_sphereCleanups = 0;
    {
        hkLoader loader;
        // Both readers only borrow the bytes, so the vector has to outlive them.
        hkMemoryStreamReader a(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkMemoryStreamReader b(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
        hkRootLevelContainer* first = loader.loadContainer(&a, &r.types);
        hkRootLevelContainer* second = loader.loadContainer(&b, &r.types);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_EQ(loader.getNumLoaded(), 2);
        auto* list = static_cast<const hkpListShape*>(first->findObjectByName("scene"));
        ASSERT_NE(list, nullptr);
        EXPECT_NE(list, second->findObjectByName("scene"));
        // The sphere is named by the container and is also the list's second child. Both paths
        // must lead to one object, not to two copies.
        EXPECT_EQ(first->findObjectByType("hkpSphereShape"), list->getChildShape(1, nullptr));
        EXPECT_STREQ(first->m_namedVariants[1].m_name, "ball");
        hkpShapeRayCastInput in;
        in.m_from = hkVector4(0.1f, 5, 0.2f);
        in.m_to = hkVector4(0.1f, -5, 0.2f);
        hkpShapeRayCastOutput x, y;
        ASSERT_TRUE(s.list.castRay(in, x));
        ASSERT_TRUE(list->castRay(in, y));
        // Exact equality is intended: the loaded list must give the same hit as the original, to
        // the bit.
        EXPECT_EQ(x.m_hitFraction, y.m_hitFraction);
        EXPECT_EQ(g_sphereCleanups, 0);
    }
    // One cleanup for each loaded copy, even though each file reaches its sphere by two paths.
    EXPECT_EQ(g_sphereCleanups, 2);
    hkThreadMemory::getInstance().releaseCachedMemory();
    EXPECT_EQ(tm.main.liveBlocks, before);
}

TEST(Loader, UnknownStreamsAndOtherClassesKeepNothing)
{
    ScopedThreadMemory tm;
    ScopedErrorHandler errors;
    LoaderRegistries r;
    Scene s;
    hkLoader loader;
    const std::string text(200, 'x');
    hkMemoryStreamReader stream(text.data(), int(text.size()), hkMemoryStreamReader::BUFFER_BORROW);
    EXPECT_EQ(loader.load(&stream, nullptr, &r.types), nullptr);
    EXPECT_EQ(stream.tell(), 0); // given back after the first 64 bytes
    const std::vector<char> f = writeContainer(s.container, r.vtables);
    hkMemoryStreamReader other(f.data(), int(f.size()), hkMemoryStreamReader::BUFFER_BORROW);
    // The file does contain a list, but its top-level object is the container, so asking for a
    // list is refused and nothing is kept.
    EXPECT_EQ(loader.load(&other, &hkpListShapeClass, &r.types), nullptr);
    EXPECT_EQ(loader.getNumLoaded(), 0);
    EXPECT_EQ(loader.loadContainerFile("/nonexistent/scene.hkx", &r.types), nullptr);
}

// A resource also held elsewhere is not cleaned up by the loader; its last holder does it.
TEST(Loader, SharedDataIsCleanedUpByItsLastHolder)
{
    ScopedThreadMemory tm;
    LoaderRegistries r;
    hkpSphereShape sphere(1.0f);
    hkBinaryPackfileWriter w;
    w.setContentsWithRegistry(&sphere, hkpSphereShapeClass, &r.vtables);
    hkArray<char> bytes;
    hkArrayStreamWriter out(&bytes, hkArrayStreamWriter::ARRAY_BORROW);
    ASSERT_EQ(w.writePackfile(&out, hkPackfileWriter::Options()), HK_SUCCESS);
    g_sphereCleanups = 0;
    // Created on the heap because the reference count decides its lifetime: removeReference below
    // lets it go.
    hkBinaryPackfileReader* reader = hkCreateObject<hkBinaryPackfileReader>();
    hkMemoryStreamReader in(bytes.begin(), bytes.getSize(), hkMemoryStreamReader::BUFFER_BORROW);
    ASSERT_EQ(reader->loadWholeFile(&in), HK_SUCCESS);
    ASSERT_NE(reader->getTopLevelObject("hkpSphereShape", &r.types), nullptr);
    hkPackfileData* data = reader->packfileData();
    // This reference must be taken before the reader is released, or the data could go with it and
    // the pointer would dangle.
    data->addReference();
    reader->removeReference();
    EXPECT_EQ(g_sphereCleanups, 0);
    // The last reference goes here, and only now is the sphere cleaned up, exactly once.
    data->removeReference();
    EXPECT_EQ(g_sphereCleanups, 1);
}

TEST(Loader, ContainerLooksUpByRecordNameAndAfterPrevious)
{
    ScopedThreadMemory tm;
    int a = 0, b = 0, c = 0;
    hkRootLevelContainerNamedVariant v[3];
    v[0].set("first", &a, &hkpSphereShapeClass);
    v[0].m_className = "Other"; // the record's name wins
    // With no class record, the stored class name is what the search by type compares.
    v[1].set("second", &b, nullptr);
    v[1].m_className = "hkpSphereShape";
    v[2].set("first", &c, &hkpBoxShapeClass);
    hkRootLevelContainer container;
    container.m_namedVariants = v;
    container.m_numNamedVariants = 3;
    EXPECT_EQ(container.findObjectByType("hkpSphereShape"), &a);
    // A search with a previous object resumes after that object's entry: after the first match
    // comes the second, and after the second only a box is left, so the result is null.
    EXPECT_EQ(container.findObjectByType("hkpSphereShape", &a), &b);
    EXPECT_EQ(container.findObjectByType("hkpSphereShape", &b), nullptr);
    EXPECT_EQ(container.findObjectByName("first", &a), &c);
    int stranger = 0;
    // A previous object that isn't in the container gives null; the search doesn't start over from
    // the beginning.
    EXPECT_EQ(container.findObjectByName("first", &stranger), nullptr);
    // The stored name "Other" is ignored because that entry has a record.
    EXPECT_EQ(container.findObjectByType("Other"), nullptr);
}
